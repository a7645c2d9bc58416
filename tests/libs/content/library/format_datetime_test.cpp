// The Delphi-pattern date/time formatter, checked against Free Pascal's SysUtils.FormatDateTime
// with the same format settings, and on the cases where the two run-time libraries differ
// against the Delphi rules themselves.
#include "libs/common/MlrFormatDateTime.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mlr::FormatDateTime;
using mlr::TMlrFormatSettings;

namespace {

struct Moment {
    int y, m, d, h, n, s, z;
};

const Moment kMoments[] = {
    {2026, 3, 5, 14, 7, 9, 45},   // afternoon, single-digit day, month, minute, second
    {1999, 12, 31, 0, 0, 0, 0},   // midnight: "c" leaves the time out
    {2000, 1, 1, 12, 30, 59, 999}, // noon is PM on the 12-hour clock
    {2024, 2, 29, 9, 5, 0, 7},    // leap day, morning
    {1905, 10, 22, 23, 59, 1, 120},
};

// Patterns whose meaning Delphi and Free Pascal agree on.
const char* const kPatterns[] = {
    "d dd ddd dddd",
    "m mm mmm mmmm",
    "yy yyyy y yyy",
    "h hh n nn s ss",
    "z zzz",
    "hh:mm:ss",
    "h:m:s",
    "hh:nn:ss.zzz",
    "dd/mm/yyyy",
    "yyyy-mm-dd\"T\"hh:nn:ss",
    "ddddd",
    "dddddd",
    "t",
    "tt",
    "c",
    "h:mm am/pm",
    "hh:nn AM/PM",
    "h a/p",
    "h:nn A/P",
    "hh ampm",
    "'It''s' h 'o''clock'",
    "\"mm\" mm 'dd' dd",
    "DD.MM.YYYY HH:NN",
    "dddd, mmmm d, yyyy",
    "mmm-yy",
    "d \"of\" mmmm",
    "ddd, dd mmm yyyy hh:nn:ss",
    "hh.mm",
    "hhmm",
};

TMlrFormatSettings TestSettings()
{
    TMlrFormatSettings s;
    s.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    s.LongDateFormat = QStringLiteral("dddd d mmmm yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.DateSeparator = QStringLiteral("-");
    s.TimeSeparator = QStringLiteral(".");
    s.TimeAMString = QStringLiteral("vorm");
    s.TimePMString = QStringLiteral("nachm");
    return s;
}

QString PascalText(const QString& s) { return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

QString PascalNames(const char* array, const QStringList& names, int first)
{
    QString out;
    for (int i = 0; i < names.size(); ++i)
        out += QStringLiteral("  FS.%1[%2] := %3;\n").arg(QLatin1String(array)).arg(i + first).arg(PascalText(names[i]));
    return out;
}

// A Pascal program printing FormatDateTime of every pattern (read from a file) for every
// moment, one result per line.
QString PascalProgram(const TMlrFormatSettings& s)
{
    QString p = QStringLiteral("program fdt;\n{$mode objfpc}{$H+}\nuses SysUtils;\nvar FS: TFormatSettings; F: Text; L: string;\n"
                               "  D: array[0..%1] of TDateTime; I: Integer;\nbegin\n  FS := DefaultFormatSettings;\n")
                    .arg(std::size(kMoments) - 1);
    p += QStringLiteral("  FS.ShortDateFormat := %1;\n  FS.LongDateFormat := %2;\n  FS.ShortTimeFormat := %3;\n"
                        "  FS.LongTimeFormat := %4;\n  FS.DateSeparator := %5;\n  FS.TimeSeparator := %6;\n"
                        "  FS.TimeAMString := %7;\n  FS.TimePMString := %8;\n")
             .arg(PascalText(s.ShortDateFormat), PascalText(s.LongDateFormat), PascalText(s.ShortTimeFormat),
                  PascalText(s.LongTimeFormat), PascalText(s.DateSeparator), PascalText(s.TimeSeparator),
                  PascalText(s.TimeAMString), PascalText(s.TimePMString));
    p += PascalNames("ShortDayNames", s.ShortDayNames, 1) + PascalNames("LongDayNames", s.LongDayNames, 1)
        + PascalNames("ShortMonthNames", s.ShortMonthNames, 1) + PascalNames("LongMonthNames", s.LongMonthNames, 1);
    int i = 0;
    for (const Moment& m : kMoments)
        p += QStringLiteral("  D[%1] := EncodeDate(%2, %3, %4) + EncodeTime(%5, %6, %7, %8);\n")
                 .arg(i++).arg(m.y).arg(m.m).arg(m.d).arg(m.h).arg(m.n).arg(m.s).arg(m.z);
    p += QStringLiteral("  Assign(F, ParamStr(1)); Reset(F);\n  while not Eof(F) do begin\n    ReadLn(F, L);\n"
                        "    for I := Low(D) to High(D) do WriteLn(FormatDateTime(L, D[I], FS));\n  end;\n  Close(F);\nend.\n");
    return p;
}

} // namespace

TEST(FormatDateTime, AgreesWithFreePascalOnSharedPatterns)
{
    if (QStandardPaths::findExecutable(QStringLiteral("fpc")).isEmpty())
        GTEST_SKIP() << "fpc is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TMlrFormatSettings settings = TestSettings();
    {
        QFile src(dir.filePath(QStringLiteral("fdt.pas")));
        ASSERT_TRUE(src.open(QIODevice::WriteOnly));
        src.write(PascalProgram(settings).toUtf8());
        QFile patterns(dir.filePath(QStringLiteral("patterns.txt")));
        ASSERT_TRUE(patterns.open(QIODevice::WriteOnly));
        for (const char* p : kPatterns)
            patterns.write(QByteArray(p) + '\n');
    }
    const auto compiled = mlrtest::RunProgram(QStringLiteral("fpc"), {QStringLiteral("-O1"), QStringLiteral("-FE") + dir.path(),
                                                                      dir.filePath(QStringLiteral("fdt.pas"))});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.out.toStdString() << compiled.err.toStdString();
    const auto run = mlrtest::RunProgram(dir.filePath(QStringLiteral("fdt")), {dir.filePath(QStringLiteral("patterns.txt"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
    int line = 0;
    for (const char* p : kPatterns)
        for (const Moment& m : kMoments) {
            const QDateTime at(QDate(m.y, m.m, m.d), QTime(m.h, m.n, m.s, m.z));
            ASSERT_LT(line, lines.size());
            EXPECT_EQ(FormatDateTime(QLatin1String(p), at, settings), lines[line])
                << "pattern " << p << " at " << at.toString(Qt::ISODateWithMs).toStdString();
            ++line;
        }
}

// Where Free Pascal parts from Delphi, the Delphi rules hold: project files carry Delphi
// patterns.
TEST(FormatDateTime, FollowsDelphiWhereFreePascalDiffers)
{
    const QDateTime at(QDate(2026, 3, 5), QTime(14, 7, 9, 45));
    const TMlrFormatSettings us;
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"hh mm", "14 07"},       // a blank doesn't end the hour: m is still minutes
        {"zz", "45"},             // two digits asked, two given
        {"mM", "33"},             // runs are of one case: two one-letter months
        {"x q!", "x q!"},         // other letters are copied as written
        {"a b", "a b"},           // a lone "a" is copied
        {"ampm h", "PM 2"},       // a marker before the hour switches the clock too
        {"h 'a/p'", "14 a/p"},    // a quoted marker doesn't
        {"\"open", "open"},       // an unterminated quote runs to the end
        {"", "3/5/2026 2:07:09 PM"}, // an empty pattern is "c"
        {"h:mm:ss AM/PM, mmmm", "2:07:09 PM, March"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QLatin1String(c.pattern), at, us), QLatin1String(c.expected)) << c.pattern;
}

TEST(FormatDateTime, NestedFormatsExpandOneLevelAndInvalidDatesGiveNothing)
{
    TMlrFormatSettings s;
    s.ShortDateFormat = QStringLiteral("ddddd|d");   // names itself
    s.LongTimeFormat = QStringLiteral("tt");
    const QDateTime at(QDate(2026, 3, 5), QTime(1, 2, 3));
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), at, s), QStringLiteral("|5"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("tt"), at, s), QString());
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd"), QDateTime(), s), QString());
}

TEST(FormatDateTime, ClockCanBeReplacedAndRestored)
{
    const QDateTime fixed(QDate(2001, 2, 3), QTime(4, 5, 6));
    mlr::SetClock([fixed] { return fixed; });
    EXPECT_EQ(mlr::CurrentDateTime(), fixed);
    mlr::SetClock({});
    EXPECT_NE(mlr::CurrentDateTime(), fixed);
}
