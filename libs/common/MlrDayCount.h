#pragma once
// Date-times as a day count: days since 1899-12-30 00:00 (local time), the time of day as
// the fraction (45000.5 is 2023-03-15 12:00). Older project files and the remote-call
// messages carry date-times in this form.

#include <QDateTime>

namespace mlr {

double DateTimeToDays(const QDateTime& value);
// An invalid QDateTime for a value that is not finite or lies far outside any calendar.
QDateTime DaysToDateTime(double days);

} // namespace mlr
