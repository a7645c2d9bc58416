/*
 * Converts between date-times and fractional day counts, in local time and to the millisecond.
 */
#include "libs/common/MlrDayCount.h"

#include <cmath>

namespace mlr {

namespace {
const QDate kDayZero(1899, 12, 30);
}

double DateTimeToDays(const QDateTime& value)
{
    const QDateTime local = value.toLocalTime();
    return static_cast<double>(kDayZero.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime DaysToDateTime(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDateTime();
    // Floor rather than truncation keeps the time of day from going negative before day zero:
    // -0.25 gives day -1 and 0.75, which is 18:00 on 1899-12-29.
    const double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * 86400000.0);
    qint64 shift = static_cast<qint64>(whole);
    if (ms >= 86400000) {  // rounding reached midnight of the next day
        ms -= 86400000;
        ++shift;
    }
    return QDateTime(kDayZero.addDays(shift), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

} // namespace mlr
