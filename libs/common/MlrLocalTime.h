#pragma once
// Local time of this process's time zone, converted without asking the C library to check
// the zone again on every call.
//
// Qt's local-time conversions call tzset() each time; when the process has no TZ set, the
// C library then looks at /etc/localtime again on every call, which made reading the dates
// of a large project several times slower. Whoever hosts the server library (the program,
// a server host, a test) may or may not have TZ set, so the project's dates go through
// here: the zone is loaded once (the first call) and every conversion after that asks the
// C library's loaded zone only (localtime_r, which never reloads it).
//
// Instants are milliseconds since 1970-01-01 00:00 UTC. The QDateTimes made here are at
// the local offset of their instant (Qt::OffsetFromUTC; UTC where the offset is 0): their
// date() and time() are the local date and time, they compare as the instant, and reading
// their instant back is plain arithmetic. A local time within a day of a change of the
// zone's offset (where a wall time can be missing or ambiguous) is left to Qt, so those
// resolve exactly as Qt's local time does.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace mlr {

// Offset of local time from UTC, in seconds, at the instant (seconds since 1970 UTC).
int LocalOffsetAtUtc(qint64 utcSeconds);

// The instant as a local date and time (see above).
QDateTime LocalDateTimeFromUtcMs(qint64 utcMs);

// The instant of a local date and time; nothing for an invalid date or time. A wall time
// the clock skipped is read at the offset before the gap (02:30 in 02:00-03:00 is 03:30).
std::optional<qint64> LocalToUtcMs(const QDate& date, const QTime& time);

// The local date and time (an invalid date or time gives an invalid QDateTime).
QDateTime LocalDateTime(const QDate& date, const QTime& time);

// The current local date and time.
QDateTime CurrentLocalDateTime();

// The instant as local text "yyyy-MM-dd HH:mm:ss.zzz".
QString LocalDateTimeText(qint64 utcMs);
// The same for any QDateTime (of any time spec); empty for an invalid one.
QString LocalDateTimeText(const QDateTime& value);

// Reads local text "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd HH:mm"
// ("T" may stand for the blank) exactly as written, digits in their places; false for any
// other text or an impossible date or time.
bool ParseLocalDateTimeText(QStringView text, QDate* date, QTime* time);

} // namespace mlr
