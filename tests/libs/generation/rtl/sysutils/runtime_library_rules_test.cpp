// Where Free Pascal parts from the run-time library that templates were written for, and
// where strings stand in for PChar buffers, the scripts get the run-time library's results.
#include "FpcDifferential.h"
#include "tests/libs/script/ScriptTestUtil.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* expr;     // a string expression, as in the differential tables
    const char* expected;
};

void ExpectCases(std::span<const Case> cases, const QString& prelude = {})
{
    std::vector<const char*> exprs;
    for (const Case& c : cases) exprs.push_back(c.expr);
    QString failure;
    const QStringList lines = rtltest::RunOurs(rtltest::DifferentialProgram(exprs, prelude, {}), QDir::currentPath(), failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_EQ(lines.size(), qsizetype(cases.size()));
    for (size_t n = 0; n < cases.size(); ++n)
        EXPECT_EQ(lines[qsizetype(n)].toStdString(), QStringLiteral("%1|%2").arg(n).arg(QString::fromUtf8(cases[n].expected)).toStdString())
            << cases[n].expr;
}

} // namespace

TEST(RuntimeLibraryRules, WhereFreePascalDiffers)
{
    const Case cases[] = {
        // out-of-range integers are errors, not wrapped values
        {"I(StrToInt('99999999999'))", "!EConvertError"},
        {"I(StrToInt('2147483648'))", "!EConvertError"},
        {"I(StrToInt('$100000000'))", "!EConvertError"},
        {"I(StrToIntDef('2147483648', -1))", "-1"},
        // the C comparisons give the difference of the characters
        {"I(StrComp('abc', 'ab'))", "99"},
        {"I(StrIComp('b', 'A'))", "1"},
        // a text that does not start with the quote gives nothing and stays as it was
        {"Extract('noquote', '''')", "|noquote"},
        // an empty negative section falls back to the first, with the sign
        {"FormatFloat('0.00;;zero', -1)", "-1.00"},
        {"FormatFloat('0.00;;zero', 0)", "zero"},
        // an invalid format is an error
        {"Format('%', [1])", "!EConvertError"},
        {"Format('%z', [1])", "!EConvertError"},
        // %e and %g default to fifteen significant digits (reals are Doubles)
        {"Format('%e', [1234.5])", "1.23450000000000E+003"},
        {"Format('%g', [1e15])", "1E15"},
        {"FloatToStr(0.00001)", "0.00001"},
        {"FloatToStr(0.000001)", "1E-6"},
        // file names compare with case on Linux
        {"ExtractRelativePath('/a/B/', '/a/b/f')", "../b/f"},
        // an empty name has no full name
        {"ExpandFileName('')", ""},
        // line breaks become CR LF unless told otherwise, as WriteLn prints
        {"I(Length(AdjustLineBreaks('a'#10'b')))", "4"},
    };
    ExpectCases(cases, QLatin1String(rtltest::kExtractQuoted));
}

TEST(RuntimeLibraryRules, TimeStampsBeforeDayOneAreRefused)
{
    const ScriptRun r = runScript(QStringLiteral(R"(
var T: TTimeStamp;
begin
  T.Date := 0; T.Time := 0;
  try TimeStampToDateTime(T); except on E: EConvertError do WriteLn(E.Message); end;
  T.Date := 1; T.Time := -1;
  try TimeStampToDateTime(T); except on E: EConvertError do WriteLn(E.Message); end;
end.)"),
                                  rtltest::SysUtilsLibrary());
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_EQ(str(r.output), "'0.0' is not a valid timestamp\r\n'1.-1' is not a valid timestamp\r\n");
}

// Unicode text: letters map one for one (the length never changes), and the locale-aware
// comparisons order by language, not by code.
TEST(RuntimeLibraryRules, UnicodeCaseAndLinguisticOrder)
{
    const Case cases[] = {
        {"AnsiUpperCase('éàü straße')", "ÉÀÜ STRAßE"},
        {"AnsiLowerCase('ÉÀÜ ΣΑΣ')", "éàü σασ"},
        {"UpperCase('é')", "é"},
        {"I(AnsiCompareStr('a', 'B'))", "-1"},
        {"I(CompareStr('a', 'B'))", "31"},
        {"I(AnsiCompareStr('B', 'a'))", "1"},
        {"I(AnsiCompareStr('a', 'A'))", "-1"},
        {"I(AnsiCompareText('éclair', 'ÉCLAIR'))", "0"},
        {"I(AnsiCompareText('apple', 'Banana'))", "-1"},
        {"B(AnsiSameText('Ärger', 'ärger'))", "True"},
        {"B(SameText('Ärger', 'ärger'))", "False"},
        {"I(AnsiStrLComp('abcX', 'abcY', 3))", "0"},
        {"StringReplace('Ärger ärger', 'ä', 'a', [rfReplaceAll, rfIgnoreCase])", "arger arger"},
    };
    ExpectCases(cases);
}

// A PChar is a string read up to its first #0; buffers the C routines fill are var strings.
TEST(RuntimeLibraryRules, PCharsAreStrings)
{
    const Case cases[] = {
        {"I(StrLen('ab'#0'cd'))", "2"},
        {"StrPas('ab'#0'cd')", "ab"},
        {"I(StrBufSize(StrAlloc(10)))", "10"},
        {"I(StrBufSize(StrAlloc(MaxInt)))", "!EOutOfMemory"},
        {"I(StrLen(StrAlloc(10)))", "0"},
        {"I(StrBufSize(StrNew('abc')))", "4"},
        {"StrEnd('abc')", ""},
        {"Moved('abcdef', 'XY', 2)", "XYcdef"},
        {"Moved('ab', 'XYZ', 3)", "XYZ"},
        {"ECopied('abc')", "|abc"},
        {"B(CompareMem('ab', 'ab'#0, 3))", "True"},
        {"B(CompareMem('abc', 'abd', 3))", "False"},
        {"B(CompareMem('abc', 'abd', 0))", "True"},
        {"AnsiLastChar('')", ""},
        {"Lowered('ÄBC')", "äbc"},
    };
    ExpectCases(cases, QStringLiteral(R"(
function Moved(const A, B: string; N: Integer): string; var D: string; begin D := A; StrMove(D, B, N); Result := D; end;
function ECopied(const A: string): string; var D: string; begin Result := StrECopy(D, A) + '|' + D; end;
function Lowered(const A: string): string; var D: string; begin D := A; AnsiStrLower(D); Result := D; end;
)"));
}

// Dates come from the program's clock, which tests (and the program) can set.
TEST(RuntimeLibraryRules, NowDateAndTimeReadTheProgramsClock)
{
    mlr::SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(18, 0, 0)); });
    const Case cases[] = {
        {"F(Now)", "45356.75"},
        {"F(Date)", "45356"},
        {"F(Time)", "0.75"},
        {"DateTimeToStr(Now)", "3/5/2024 6:00:00 PM"},
        // a date without a year is in this year, two-digit years within fifty years of it
        {"DateToStr(StrToDate('7/4'))", "7/4/2024"},
        {"DateToStr(StrToDate('7/4/73'))", "7/4/2073"},
        {"DateToStr(StrToDate('7/4/74'))", "7/4/1974"},
    };
    ExpectCases(cases);
    mlr::SetClock({});
}
