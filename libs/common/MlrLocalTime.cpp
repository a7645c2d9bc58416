#include "libs/common/MlrLocalTime.h"

#include <mutex>
#include <time.h>

namespace mlr {

namespace {

constexpr qint64 kDaySeconds = 86400;
constexpr qint64 kDayMs = kDaySeconds * 1000;
constexpr qint64 kJulianDayOf1970 = 2440588;

qint64 FloorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Dates the text form and QDate agree on (four-digit years).
bool TextYear(int year) { return year >= 1 && year <= 9999; }

QDateTime AtOffset(qint64 utcMs, int offset)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, offset);
}

// Seconds of a local date and time as if it were UTC.
qint64 WallSeconds(const QDate& date, const QTime& time)
{
    return (date.toJulianDay() - kJulianDayOf1970) * kDaySeconds + time.msecsSinceStartOfDay() / 1000;
}

int Digits(QStringView s, int at, int count, bool* ok)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s[at + i].unicode();
        if (c < u'0' || c > u'9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c - u'0');
    }
    return v;
}

void PutDigits(QChar* out, int value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
}

} // namespace

int LocalOffsetAtUtc(qint64 utcSeconds)
{
    // Loads the zone once; localtime_r itself never looks at it again.
    static std::once_flag loaded;
    std::call_once(loaded, [] { ::tzset(); });
    const time_t t = static_cast<time_t>(utcSeconds);
    struct tm local {};
    if (!::localtime_r(&t, &local))
        return 0;
    return static_cast<int>(local.tm_gmtoff);
}

QDateTime LocalDateTimeFromUtcMs(qint64 utcMs)
{
    return AtOffset(utcMs, LocalOffsetAtUtc(FloorDiv(utcMs, 1000)));
}

std::optional<qint64> LocalToUtcMs(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (TextYear(date.year())) {
        const qint64 wall = WallSeconds(date, time);
        // The instant whose offset gives this wall time; accepted when the offset is the same
        // a day either side, so it is the only one.
        const int guess = LocalOffsetAtUtc(wall - LocalOffsetAtUtc(wall));
        const qint64 utc = wall - guess;
        if (LocalOffsetAtUtc(utc) == guess && LocalOffsetAtUtc(utc - kDaySeconds) == guess
            && LocalOffsetAtUtc(utc + kDaySeconds) == guess)
            return utc * 1000 + time.msec();
    }
    // Near a change of offset: Qt decides what a repeated wall time means.
    const QDateTime qt(date, time);
    if (qt.isValid())
        return qt.toMSecsSinceEpoch();
    // A wall time the clock skipped (spring forward): read at the offset before the gap,
    // which lands as far after the gap as it lies in it (02:30 in a gap from 02:00 to
    // 03:00 is 03:30), as ICU and later Qt read it. A stored date is never lost to Null.
    if (!TextYear(date.year()))
        return std::nullopt;
    const qint64 wall = WallSeconds(date, time);
    const int before = LocalOffsetAtUtc(wall - kDaySeconds / 2);
    return (wall - before) * 1000 + time.msec();
}

QDateTime LocalDateTime(const QDate& date, const QTime& time)
{
    const std::optional<qint64> ms = LocalToUtcMs(date, time);
    return ms ? LocalDateTimeFromUtcMs(*ms) : QDateTime();
}

QDateTime CurrentLocalDateTime()
{
    return LocalDateTimeFromUtcMs(QDateTime::currentMSecsSinceEpoch());
}

QString LocalDateTimeText(qint64 utcMs)
{
    const qint64 localMs = utcMs + qint64(LocalOffsetAtUtc(FloorDiv(utcMs, 1000))) * 1000;
    const QDate date = QDate::fromJulianDay(FloorDiv(localMs, kDayMs) + kJulianDayOf1970);
    const int ms = static_cast<int>(localMs - FloorDiv(localMs, kDayMs) * kDayMs);
    if (!TextYear(date.year()))
        return QDateTime::fromMSecsSinceEpoch(utcMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QString text(23, Qt::Uninitialized);
    QChar* p = text.data();
    PutDigits(p, date.year(), 4);
    p[4] = QLatin1Char('-');
    PutDigits(p + 5, date.month(), 2);
    p[7] = QLatin1Char('-');
    PutDigits(p + 8, date.day(), 2);
    p[10] = QLatin1Char(' ');
    PutDigits(p + 11, ms / 3600000, 2);
    p[13] = QLatin1Char(':');
    PutDigits(p + 14, ms / 60000 % 60, 2);
    p[16] = QLatin1Char(':');
    PutDigits(p + 17, ms / 1000 % 60, 2);
    p[19] = QLatin1Char('.');
    PutDigits(p + 20, ms % 1000, 3);
    return text;
}

QString LocalDateTimeText(const QDateTime& value)
{
    return value.isValid() ? LocalDateTimeText(value.toMSecsSinceEpoch()) : QString();
}

bool ParseLocalDateTimeText(QStringView s, QDate* date, QTime* time)
{
    // yyyy-MM-dd HH:mm[:ss[.zzz]]
    const qsizetype n = s.size();
    if (n != 16 && n != 19 && n != 23)
        return false;
    if (s[4] != u'-' || s[7] != u'-' || (s[10] != u' ' && s[10] != u'T') || s[13] != u':')
        return false;
    if (n >= 19 && s[16] != u':')
        return false;
    if (n == 23 && s[19] != u'.')
        return false;
    bool ok = true;
    const int y = Digits(s, 0, 4, &ok), mo = Digits(s, 5, 2, &ok), d = Digits(s, 8, 2, &ok);
    const int h = Digits(s, 11, 2, &ok), mi = Digits(s, 14, 2, &ok);
    const int sec = n >= 19 ? Digits(s, 17, 2, &ok) : 0;
    const int ms = n == 23 ? Digits(s, 20, 3, &ok) : 0;
    if (!ok || !QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, sec, ms))
        return false;
    *date = QDate(y, mo, d);
    *time = QTime(h, mi, sec, ms);
    return true;
}

} // namespace mlr
