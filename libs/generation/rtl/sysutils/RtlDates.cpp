// Dates and times: TDateTime arithmetic, the texts of the format settings, and the clock
// (libs/common's, so tests and the program read the same "now").
#include "libs/generation/rtl/sysutils/RtlSysUtilsInternal.h"

#include <cmath>

namespace mlr::rtl {

using namespace mlr::script;

namespace {
// Converts between a TDateTime, a count of days with the time of day as its fraction, and calendar
// fields, and reads dates and times from text. Most conversions pass through a TimeStamp, a day
// number and the milliseconds within that day, so rounding happens in one place. Below zero the
// fraction still counts forward from midnight: -1.25 is day -1 at 06:00, which is why several
// functions subtract the time when the day is negative. The text scanners report failure as an
// empty optional, and the script bindings at the end turn that into EConvertError.
constexpr qint64 kJulianDayOfDay0 = 1721425;   // the Julian day before 0001-01-01 (proleptic Gregorian)

// Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
bool isLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }
// The month must be from 1 to 12, as it indexes the table unchecked. EncodeDate tests the month
// before it calls this, and IncMonth computes one within the range.
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}
} // namespace

TimeStamp ToTimeStamp(double dateTime)
{
    // Rounding to whole milliseconds comes before splitting into day and time, so a value just
    // short of midnight carries over: 0.9999999999 gives the next day at 0 ms, not a time of 24
    // hours.
    const double ms = std::round(dateTime * kMSecsPerDay);
    TimeStamp ts;
    // Casting an infinite, NaN or too large double to an integer is undefined, so such values
    // become 0 or are clamped first.
    const int64_t total = std::isfinite(ms) ? int64_t(std::clamp(ms, -9.2e18, 9.2e18)) : 0;
    ts.date = int(kDateDelta + total / kMSecsPerDay);
    // The division above rounds toward zero and the time uses the absolute value, which fits the
    // way negative values are read: -1.25 gives day -1 and 21600000 ms, or 06:00. It also makes
    // -0.25 and 0.25 the same moment.
    ts.time = int(std::llabs(total) % kMSecsPerDay);
    return ts;
}

double FromTimeStamp(const TimeStamp& ts)
{
    const double days = double(ts.date) - kDateDelta;
    const double frac = double(ts.time) / kMSecsPerDay;
    // Reverses the split: day -1 with 06:00 gives -1 - 0.25 = -1.25. Adding the fraction would
    // give -0.75, a time on day 0.
    return days < 0 ? days - frac : days + frac;
}

std::optional<double> EncodeDate(int year, int month, int day)
{
    // The order of the tests matters: the month is known to be valid before daysInMonth uses it as
    // an index. February 29 passes in 2000 but not in 1900.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    return double(QDate(year, month, day).toJulianDay() - kJulianDayOfDay0 - kDateDelta);
}

std::optional<double> EncodeTime(int hour, int min, int sec, int msec)
{
    // 24:00 and a sixtieth second are refused, so the result is always from 0 to just below 1.
    // 12:30 gives 45000000 ms, about 0.5208.
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return std::nullopt;
    return double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / kMSecsPerDay;
}

QDateTime ToQDateTime(double dateTime)
{
    // Turns away values far outside the calendar before ToTimeStamp narrows the day to an int. The
    // years 1 to 9999 lie well within this limit and are checked exactly below.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6) return QDateTime();
    const TimeStamp ts = ToTimeStamp(dateTime);
    const QDate d = QDate::fromJulianDay(kJulianDayOfDay0 + ts.date);
    if (!d.isValid() || d.year() < 1 || d.year() > 9999) return QDateTime();
    // UTC: a wall-clock time that a daylight-saving change skips still exists here.
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(ts.time), Qt::UTC);
}

// Takes the date and clock time as they read in the value's own time zone, with no conversion.
// NowUTC therefore converts to UTC before calling this.
double FromQDateTime(const QDateTime& at)
{
    TimeStamp ts;
    ts.date = int(at.date().toJulianDay() - kJulianDayOfDay0);
    ts.time = at.time().msecsSinceStartOfDay();
    return FromTimeStamp(ts);
}

namespace {

// --- scanning the texts of the settings ---------------------------------------------------

struct Scanner {
    // A reference, so the scanned text must outlive the scanner. A step that fails may still have
    // skipped blanks, but consumes nothing else.
    const QString& s;
    qsizetype pos = 0;

    void blanks() { while (pos < s.size() && s[pos] == u' ') ++pos; }
    bool atEnd() const { return pos >= s.size(); }
    // Up to four digits, as the run-time library reads date and time fields.
    bool number(int& value, int& length)
    {
        blanks();
        const qsizetype start = pos;
        value = 0;
        while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9' && value < 1000) value = value * 10 + (s[pos++].unicode() - '0');
        // The length counts leading zeros, which lets scanDate tell the year "05" (length 2, moved
        // to a nearby century) from "0005" (length 4, taken as year 5).
        length = int(pos - start);
        return length > 0;
    }
    bool text(const QString& what)
    {
        blanks();
        // An empty setting never matches; otherwise an empty AM text, for example, would count as
        // found everywhere.
        if (what.isEmpty() || s.mid(pos, what.size()).compare(what, Qt::CaseInsensitive) != 0) return false;
        pos += what.size();
        return true;
    }
};

enum class DateOrder { MDY, DMY, YMD };

DateOrder dateOrder(const QString& shortDateFormat)
{
    // The first of the letters D, Y or M decides, in either case: "M/d/yyyy" is month first,
    // "yyyy-MM-dd" year first. A format with none of them counts as month first.
    for (QChar c : shortDateFormat) {
        const QChar u = c.toUpper();
        if (u == u'D') return DateOrder::DMY;
        if (u == u'Y') return DateOrder::YMD;
        if (u == u'M') return DateOrder::MDY;
    }
    return DateOrder::MDY;
}

int currentYear() { return mlr::CurrentDateTime().date().year(); }

std::optional<double> scanDate(Scanner& sc, const mlr::TMlrFormatSettings& fs)
{
    int n1, n2, n3, l1, l2, l3;
    // Two numbers with a separator between them are the least that counts as a date. "10:30" fails
    // here when the separator is "/", which is how ScanDateTimeText comes to try it as a time.
    if (!sc.number(n1, l1) || !sc.text(fs.DateSeparator) || !sc.number(n2, l2)) return std::nullopt;
    const DateOrder order = dateOrder(fs.ShortDateFormat);
    int y, m, d;
    if (sc.text(fs.DateSeparator)) {
        if (!sc.number(n3, l3)) return std::nullopt;
        int yearLength;
        // The numbers are assigned by position only; a month of 13 is not swapped with the day but
        // refused by EncodeDate at the end.
        switch (order) {
        case DateOrder::MDY: y = n3; yearLength = l3; m = n1; d = n2; break;
        case DateOrder::DMY: y = n3; yearLength = l3; m = n2; d = n1; break;
        default: y = n1; yearLength = l1; m = n2; d = n3; break;
        }
        // Two digits name the year within fifty years of now.
        if (yearLength <= 2) {
            // The window starts fifty years back. If the current year is 2024, base is 1974: 80
            // becomes 1980, while 30 first becomes 1930, lies below base and moves on to 2030.
            const int base = currentYear() - 50;
            y += base / 100 * 100;
            if (y < base) y += 100;
        }
    } else {
        // With two numbers the year is the current one. "3/4" is 3 April in day-first order and 4
        // March in the other two.
        y = currentYear();
        if (order == DateOrder::DMY) { d = n1; m = n2; }
        else { m = n1; d = n2; }
    }
    // One more separator after the third number is accepted, as in "2024.1.2." with "." as the
    // separator. Skipping the blanks lets the callers' atEnd test succeed.
    sc.text(fs.DateSeparator);
    sc.blanks();
    return EncodeDate(y, m, d);
}

std::optional<double> scanTime(Scanner& sc, const mlr::TMlrFormatSettings& fs)
{
    // Returns the hours to add, 0 or 12, or -1 when no marker is found. The texts of the settings
    // are tried first, then plain AM and PM.
    auto marker = [&]() -> int {
        if (sc.text(fs.TimeAMString) || sc.text(QStringLiteral("AM"))) return 0;
        if (sc.text(fs.TimePMString) || sc.text(QStringLiteral("PM"))) return 12;
        return -1;
    };
    int base = marker();
    int hour, min = 0, sec = 0, msec = 0, len;
    if (!sc.number(hour, len)) return std::nullopt;
    if (sc.text(fs.TimeSeparator)) {
        if (!sc.number(min, len)) return std::nullopt;
        if (sc.text(fs.TimeSeparator)) {
            if (!sc.number(sec, len)) return std::nullopt;
            // The digits are a number of milliseconds, not a decimal fraction: ".5" is 5 ms. Four
            // digits above 999 are refused by EncodeTime.
            if (sc.text(fs.DecimalSeparator) && !sc.number(msec, len)) return std::nullopt;
        }
    }
    // The marker is looked for after the time only if none stood before it.
    if (base < 0) base = marker();
    if (base >= 0) {
        // With a marker the hour must be from 1 to 12. 12 becomes 0 before the marker's hours are
        // added, so 12 AM is 0, 12 PM is 12 and 3 PM is 15.
        if (hour == 0 || hour > 12) return std::nullopt;
        if (hour == 12) hour = 0;
        hour += base;
    }
    sc.blanks();
    return EncodeTime(hour, min, sec, msec);
}

} // namespace

std::optional<double> ScanDateText(const QString& text, const mlr::TMlrFormatSettings& fs)
{
    Scanner sc{text};
    auto d = scanDate(sc, fs);
    // The whole text must be used up: a valid date with anything but blanks or a separator after
    // it is refused.
    return d && sc.atEnd() ? d : std::nullopt;
}

std::optional<double> ScanTimeText(const QString& text, const mlr::TMlrFormatSettings& fs)
{
    Scanner sc{text};
    auto t = scanTime(sc, fs);
    return t && sc.atEnd() ? t : std::nullopt;
}

std::optional<double> ScanDateTimeText(const QString& text, const mlr::TMlrFormatSettings& fs)
{
    Scanner sc{text};
    if (auto d = scanDate(sc, fs)) {
        if (sc.atEnd()) return d;
        // The time is taken away from a negative date, so day -2 at 06:00 becomes -2.25. If the
        // rest is no valid time, the whole text is scanned again from its start as a time alone.
        if (auto t = scanTime(sc, fs); t && sc.atEnd()) return *d < 0 ? *d - *t : *d + *t;
    }
    return ScanTimeText(text, fs);   // a time alone
}

namespace {

// --- bindings -------------------------------------------------------------------------------

Value record(std::initializer_list<int64_t> fields)
{
    // A script record is an array of its fields by position, so the order of the values must match
    // the record's declaration: time then date for TTimeStamp; year, month, day of week, day,
    // hour, minute, second and millisecond for TSystemTime.
    auto* r = new ArrayObj;
    for (int64_t f : fields) r->items.push_back(Value::fromInt(f));
    Value v;
    v.o = Ref<Obj>(r);
    return v;
}

int64_t field(const Value& rec, size_t i)
{
    // A missing record or field reads as 0. For a month or day the date encoding then refuses it,
    // rather than a wrong date passing through. The cast is not checked, so the value must hold a
    // record.
    auto* r = static_cast<ArrayObj*>(rec.o.get());
    return r && i < r->items.size() ? r->items[i].i : 0;
}

double encodeDateOrRaise(HostCall& c, int64_t y, int64_t m, int64_t d)
{
    const auto v = EncodeDate(int(y), int(m), int(d));
    if (!v) c.raise(QStringLiteral("EConvertError"), QStringLiteral("Invalid argument to date encode"));
    return *v;
}

double encodeTimeOrRaise(HostCall& c, int64_t h, int64_t n, int64_t s, int64_t ms)
{
    const auto v = EncodeTime(int(h), int(n), int(s), int(ms));
    if (!v) c.raise(QStringLiteral("EConvertError"), QStringLiteral("Invalid argument to time encode"));
    return *v;
}

// Uses the size of the time and lets the date's sign decide the direction, so both parts survive
// for dates below zero.
double combine(double date, double time) { return date < 0 ? date - std::fabs(time) : date + std::fabs(time); }

// The date part of a TDateTime, as the run-time library reads it (from the rounded stamp).
QDate dateOf(double dt) { return QDate::fromJulianDay(kJulianDayOfDay0 + ToTimeStamp(dt).date); }

double replaceTime(double dateTime, double newTime)
{
    // Keeps the whole day and puts in the other value's fraction: -1.25 with a new time of 0.5
    // gives -1.5. ReplaceDate calls this with its arguments the other way round.
    const double day = std::trunc(dateTime);
    const double frac = std::fabs(newTime - std::trunc(newTime));
    return day >= 0 ? day + frac : day - frac;
}

QString formatDateTime(const QString& format, double dt)
{
    return mlr::FormatDateTime(format, ToQDateTime(dt), FormatSettings());
}

double now() { return FromQDateTime(mlr::CurrentDateTime()); }

void scanned(HostCall& c, std::optional<double> v, const char* what)
{
    // The message quotes the script's first argument, so this suits only routines whose text comes
    // first.
    if (!v) c.raise(QStringLiteral("EConvertError"), QStringLiteral("'%1' is not a valid %2").arg(c.argStr(0), QLatin1String(what)));
    c.result().d = *v;
}

// One entry for each routine: its declaration as scripts see it, a help text and the code. The
// lambdas read arguments by position, so a change to a declaration's parameters must be matched in
// its lambda.
const RoutineDecl kDates[] = {
    {"function DateTimeToTimeStamp(DateTime: TDateTime): TTimeStamp;", "Rounded to the millisecond.",
     [](HostCall& c) { const TimeStamp ts = ToTimeStamp(c.argReal(0)); c.result() = record({ts.time, ts.date}); }},
    {"function TimeStampToDateTime(const TimeStamp: TTimeStamp): TDateTime;", "EConvertError for a negative time or a date before day 1.",
     [](HostCall& c) {
         TimeStamp ts;
         ts.time = int(field(c.arg(0), 0));
         ts.date = int(field(c.arg(0), 1));
         // Checked before converting, as FromTimeStamp itself accepts any numbers.
         if (ts.time < 0 || ts.date <= 0)
             c.raise(QStringLiteral("EConvertError"), QStringLiteral("'%1.%2' is not a valid timestamp").arg(ts.date).arg(ts.time));
         c.result().d = FromTimeStamp(ts);
     }},
    {"function EncodeDate(Year, Month, Day: Word): TDateTime;", "Years 1 to 9999; EConvertError otherwise.",
     [](HostCall& c) { c.result().d = encodeDateOrRaise(c, c.argInt(0), c.argInt(1), c.argInt(2)); }},
    {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;", "EConvertError beyond 23:59:59.999.",
     [](HostCall& c) { c.result().d = encodeTimeOrRaise(c, c.argInt(0), c.argInt(1), c.argInt(2), c.argInt(3)); }},
    {"procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word);", "",
     [](HostCall& c) {
         const QDate d = dateOf(c.argReal(0));
         c.arg(1).i = d.year(); c.arg(2).i = d.month(); c.arg(3).i = d.day();
     }},
    {"procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);", "",
     [](HostCall& c) {
         // Splits the milliseconds of the day: 45296789 gives 12 hours, 754 % 60 = 34 minutes,
         // 45296 % 60 = 56 seconds and 789 ms.
         const int t = ToTimeStamp(c.argReal(0)).time;
         c.arg(1).i = t / 3600000; c.arg(2).i = t / 60000 % 60; c.arg(3).i = t / 1000 % 60; c.arg(4).i = t % 1000;
     }},
    {"procedure DateTimeToSystemTime(const DateTime: TDateTime; var SystemTime: TSystemTime);", "wDayOfWeek 0 is Sunday.",
     [](HostCall& c) {
         const double dt = c.argReal(0);
         const QDate d = dateOf(dt);
         const int t = ToTimeStamp(dt).time;
         // Qt numbers the days from Monday 1 to Sunday 7; the remainder by 7 turns Sunday into 0
         // and leaves the others.
         c.arg(1) = record({d.year(), d.month(), d.dayOfWeek() % 7, d.day(), t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000});
     }},
    {"function SystemTimeToDateTime(const SystemTime: TSystemTime): TDateTime;", "wDayOfWeek is not read; EConvertError for an invalid date or time.",
     [](HostCall& c) {
         const Value& st = c.arg(0);
         const double date = encodeDateOrRaise(c, field(st, 0), field(st, 1), field(st, 3));
         c.result().d = combine(date, encodeTimeOrRaise(c, field(st, 4), field(st, 5), field(st, 6), field(st, 7)));
     }},
    {"function DayOfWeek(const DateTime: TDateTime): Word;", "1 is Sunday, 7 Saturday.",
     [](HostCall& c) { c.result().i = ToTimeStamp(c.argReal(0)).date % 7 + 1; }},
    {"function Date: TDateTime;", "Today, from the program's clock.", [](HostCall& c) { c.result().d = std::trunc(now()); }},
    {"function Time: TDateTime;", "The time of day, from the program's clock.",
     [](HostCall& c) { const double n = now(); c.result().d = n - std::trunc(n); }},
    {"function Now: TDateTime;", "The local date and time, from the program's clock.", [](HostCall& c) { c.result().d = now(); }},
    {"function NowUTC: TDateTime;", "The date and time in UTC, from the program's clock.",
     [](HostCall& c) { c.result().d = FromQDateTime(mlr::CurrentDateTime().toUTC()); }},
    {"function IncMonth(const DateTime: TDateTime; NumberOfMonths: Integer = 1): TDateTime;",
     "The day is kept, or the month's last day when it has fewer; the time is kept.",
     [](HostCall& c) {
         const double dt = c.argReal(0);
         const QDate d = dateOf(dt);
         // Counts months from zero so that a plain addition crosses years. 31 January 2024 plus
         // one month gives 24289, which is year 2024 and month 2, and the day is cut to 29.
         int64_t months = int64_t(d.year()) * 12 + (d.month() - 1) + c.argInt(1);
         // Rounds down for negative totals too, where plain division would round toward zero. A
         // total of -1 gives year -1 and month 12, so the month stays within 1 to 12.
         const int64_t y = months >= 0 ? months / 12 : -((-months + 11) / 12);
         const int m = int(months - y * 12) + 1;
         // For a year out of range the day limit is simply 31; encodeDateOrRaise then raises
         // because of the year.
         const double date = encodeDateOrRaise(c, y, m, std::min(d.day(), y >= 1 && y <= 9999 ? daysInMonth(int(y), m) : 31));
         c.result().d = replaceTime(date, dt);
     }},
    {"procedure ReplaceTime(var DateTime: TDateTime; const NewTime: TDateTime);", "", [](HostCall& c) { c.arg(0).d = replaceTime(c.arg(0).d, c.argReal(1)); }},
    {"procedure ReplaceDate(var DateTime: TDateTime; const NewDate: TDateTime);", "", [](HostCall& c) { c.arg(0).d = replaceTime(c.argReal(1), c.arg(0).d); }},
    {"function IsLeapYear(Year: Word): Boolean;", "", [](HostCall& c) { c.result().i = isLeapYear(int(c.argInt(0))); }},
    {"function DateToStr(const DateTime: TDateTime): string;", "The short date format (M/d/yyyy).",
     [](HostCall& c) { c.result().s = formatDateTime(QStringLiteral("ddddd"), c.argReal(0)); }},
    {"function TimeToStr(const DateTime: TDateTime): string;", "The long time format (h:mm:ss AMPM).",
     [](HostCall& c) { c.result().s = formatDateTime(QStringLiteral("tt"), c.argReal(0)); }},
    {"function DateTimeToStr(const DateTime: TDateTime): string;", "The short date, and the long time when it is not midnight.",
     [](HostCall& c) { c.result().s = formatDateTime(QStringLiteral("c"), c.argReal(0)); }},
    {"function StrToDate(const S: string): TDateTime;",
     "Numbers in the short date format's order (month, day, year) separated by the date separator; without a year, this year; two-digit years within 50 years of now.",
     [](HostCall& c) { scanned(c, ScanDateText(c.argStr(0), FormatSettings()), "date"); }},
    {"function StrToTime(const S: string): TDateTime;", "h[:mm[:ss[.zzz]]] with an optional AM or PM before or after.",
     [](HostCall& c) { scanned(c, ScanTimeText(c.argStr(0), FormatSettings()), "time"); }},
    {"function StrToDateTime(const S: string): TDateTime;", "A date, a date and a time, or a time alone.",
     [](HostCall& c) { scanned(c, ScanDateTimeText(c.argStr(0), FormatSettings()), "date and time"); }},
    {"function FormatDateTime(const Format: string; DateTime: TDateTime): string;",
     "The program's own Delphi-pattern formatter, with the settings above; '' for a date outside the years 1 to 9999.",
     [](HostCall& c) { c.result().s = formatDateTime(c.argStr(0), c.argReal(1)); }},
};

} // namespace

// The span refers to the table itself, which has static storage, so it stays valid as long as the
// program runs.
std::span<const RoutineDecl> DateRoutines() { return kDates; }

} // namespace mlr::rtl
