// Local time through the zone loaded once, against date(1) (instant to local text) and
// Qt's own local time (local text to instant), in zones with and without summer time,
// around their changes of offset and far from them.
#include "core/common/MlrLocalTime.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <time.h>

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
        // A wall time the change of offset skips: as Qt has it.
        const QDateTime skipped(QDate(2024, 3, 31), QTime(2, 30));
        EXPECT_EQ(mlr::LocalToUtcMs(skipped.date(), skipped.time()).has_value(), skipped.isValid());
        if (skipped.isValid())
            EXPECT_EQ(*mlr::LocalToUtcMs(skipped.date(), skipped.time()), skipped.toMSecsSinceEpoch());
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
