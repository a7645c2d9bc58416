// Local time through the zone loaded once, against date(1) (instant to local text) and
// Qt's own local time (local text to instant), in zones with and without summer time,
// around their changes of offset and far from them.
#include "libs/common/MlrLocalTime.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <time.h>
#include <unicode/ucal.h>

namespace {

// Runs the test body with TZ set to a zone, and puts the old setting back.
class InZone {
public:
    explicit InZone(const QByteArray& zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~InZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// Instants (ms) a day either side of both of this year's changes, every 10 minutes, and
// some far ones.
std::vector<qint64> Samples(const std::vector<qint64>& changesUtcSeconds)
{
    std::vector<qint64> out = {-2208988800000LL + 250, 0, 951782400123LL, 4102444800999LL};
    for (qint64 change : changesUtcSeconds)
        for (qint64 s = change - 86400; s <= change + 86400; s += 600)
            out.push_back(s * 1000 + 250);
    return out;
}

// date(1)'s local text of each instant (seconds; milliseconds appended by the caller).
QStringList DateTexts(const QByteArray& zone, const std::vector<qint64>& ms)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("instants")));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (qint64 m : ms)
        f.write("@" + QByteArray::number(m >= 0 ? m / 1000 : -((-m + 999) / 1000)) + "\n");
    f.close();
    const auto r = mlrtest::RunProgram(QStringLiteral("date"), {QStringLiteral("-f"), f.fileName(), QStringLiteral("+%Y-%m-%d %H:%M:%S")},
                                       {QStringLiteral("TZ=") + QString::fromLatin1(zone)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed().split(QLatin1Char('\n'));
}

TEST(LocalTime, AgreesWithDateAndQtInEveryKindOfZone)
{
    const struct {
        const char* zone;
        std::vector<qint64> changes;  // this year's changes of offset, UTC seconds
    } zones[] = {
        {"Europe/Berlin", {1711846800, 1729990800}},          // 2024-03-31 01:00Z, 2024-10-27 01:00Z
        {"America/New_York", {1710054000, 1730613600}},       // 2024-03-10 07:00Z, 2024-11-03 06:00Z
        {"Australia/Lord_Howe", {1712415600, 1728142200}},    // half-hour summer time
        {"Asia/Kolkata", {1711846800}},                       // +05:30, none
        {"UTC", {1711846800}},
    };
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        const std::vector<qint64> ms = Samples(z.changes);
        const QStringList expected = DateTexts(z.zone, ms);
        ASSERT_EQ(expected.size(), static_cast<qsizetype>(ms.size()));
        InZone zone(z.zone);
        for (size_t i = 0; i < ms.size(); ++i) {
            const qint64 u = ms[i];
            const QString text = mlr::LocalDateTimeText(u);
            ASSERT_EQ(text, expected[static_cast<qsizetype>(i)] + QStringLiteral(".") + QString::number(((u % 1000) + 1000) % 1000).rightJustified(3, QLatin1Char('0')))
                << u;
            const QDateTime local = mlr::LocalDateTimeFromUtcMs(u);
            EXPECT_EQ(local.toMSecsSinceEpoch(), u);
            EXPECT_EQ(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), text);
            EXPECT_EQ(local, QDateTime::fromMSecsSinceEpoch(u));
            // Back from the text: what Qt's local time makes of it (the same instant, except
            // for a repeated wall time, where both take the same one of the two).
            QDate d;
            QTime t;
            ASSERT_TRUE(mlr::ParseLocalDateTimeText(text, &d, &t));
            EXPECT_EQ(mlr::LocalToUtcMs(d, t), QDateTime(d, t).toMSecsSinceEpoch()) << text.toStdString();
        }
    }
}

// ICU's instant of a local wall time in the zone (its lenient calendar: a skipped wall
// time is read at the offset before the gap).
qint64 IcuInstant(const char* zone, const QDate& d, const QTime& t)
{
    UErrorCode err = U_ZERO_ERROR;
    const QString z = QString::fromLatin1(zone);
    UCalendar* cal = ucal_open(reinterpret_cast<const UChar*>(z.utf16()), static_cast<int32_t>(z.size()), "en_US",
                               UCAL_GREGORIAN, &err);
    EXPECT_TRUE(U_SUCCESS(err));
    ucal_clear(cal);
    ucal_setDateTime(cal, d.year(), d.month() - 1, d.day(), t.hour(), t.minute(), t.second(), &err);
    ucal_set(cal, UCAL_MILLISECOND, t.msec());
    const UDate ms = ucal_getMillis(cal, &err);
    EXPECT_TRUE(U_SUCCESS(err));
    ucal_close(cal);
    return static_cast<qint64>(ms);
}

// A stored date inside a spring change of the clock reads as the local time ICU makes of
// it (never as nothing, which a client writing the row back would store as Null); the
// hours either side of the gap stay as they were.
TEST(LocalTime, AWallTimeTheClockSkipsReadsAsIcuReadsIt)
{
    const struct {
        const char* zone;
        QDate day;
        QTime time;
        const char* local; // the local text of the instant read
    } cases[] = {
        {"Europe/Berlin", QDate(2026, 3, 29), QTime(2, 30), "2026-03-29 03:30:00.000"},
        {"Europe/Berlin", QDate(2026, 3, 29), QTime(2, 0), "2026-03-29 03:00:00.000"},
        {"Europe/Berlin", QDate(2026, 3, 29), QTime(2, 59, 59, 999), "2026-03-29 03:59:59.999"},
        {"Europe/Berlin", QDate(2026, 3, 29), QTime(1, 59, 59), "2026-03-29 01:59:59.000"},
        {"Europe/Berlin", QDate(2026, 3, 29), QTime(3, 0), "2026-03-29 03:00:00.000"},
        {"America/New_York", QDate(2026, 3, 8), QTime(2, 15, 30, 250), "2026-03-08 03:15:30.250"},
        {"Australia/Lord_Howe", QDate(2026, 10, 4), QTime(2, 10), "2026-10-04 02:40:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString() + " " + c.time.toString().toStdString());
        InZone zone(c.zone);
        const std::optional<qint64> ms = mlr::LocalToUtcMs(c.day, c.time);
        ASSERT_TRUE(ms.has_value());
        EXPECT_EQ(*ms, IcuInstant(c.zone, c.day, c.time));
        EXPECT_EQ(mlr::LocalDateTimeText(*ms), QString::fromLatin1(c.local));
        EXPECT_TRUE(mlr::LocalDateTime(c.day, c.time).isValid());
    }
}

TEST(LocalTime, OnlyTheTextsWrittenAreReadAndImpossibleDatesAreNot)
{
    const struct {
        const char* text;
        bool ok;
        QDateTime expected;
    } cases[] = {
        {"2024-01-02 03:04:05.006", true, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6))},
        {"2024-01-02T03:04:05", true, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))},
        {"2024-01-02 03:04", true, QDateTime(QDate(2024, 1, 2), QTime(3, 4))},
        {"2024-02-30 03:04:05", false, {}},
        {"2024-01-02 24:00:00", false, {}},
        {"2024-01-02 03:04:05.6", false, {}},  // other forms are the caller's to try
        {"2024-1-02 03:04:05", false, {}},
        {"2024-01-02 03:04:0x", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        QDate d;
        QTime t;
        EXPECT_EQ(mlr::ParseLocalDateTimeText(QString::fromLatin1(c.text), &d, &t), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(QDateTime(d, t), c.expected) << c.text;
    }
    EXPECT_FALSE(mlr::LocalToUtcMs(QDate(), QTime(1, 0)).has_value());
    EXPECT_TRUE(mlr::LocalDateTimeText(QDateTime()).isEmpty());
    EXPECT_FALSE(mlr::LocalDateTime(QDate(2024, 1, 1), QTime()).isValid());
}

} // namespace
