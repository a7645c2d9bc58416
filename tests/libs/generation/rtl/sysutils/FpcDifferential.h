#pragma once
// Differential checks of the system utilities against Free Pascal in Delphi mode: a table of
// string expressions becomes ONE program (a line "n|value" per expression, or "n|!EClass"
// when it raises), compiled once by fpc and run, and run by our engine; each line must agree.
//
// Free Pascal's defaults are not Delphi's (its date separator is "-", its short date
// "d-m-yy"): the program uses a unit, MlrPin, that only fpc reads (our engine ignores "uses")
// and that sets fpc's FormatSettings to the settings scripts run with, so both sides format
// and scan with the same conventions.

#include "libs/generation/rtl/sysutils/RtlSysUtils.h"
#include "libs/generation/rtl/sysutils/RtlSysUtilsInternal.h"
#include "libs/platform/script/Script.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <span>

namespace rtltest {

inline mlr::script::Library& SysUtilsLibrary()
{
    static mlr::script::Library* lib = [] {
        auto* l = new mlr::script::Library;
        mlr::rtl::RegisterSysUtils(*l);
        return l;
    }();
    return *lib;
}

inline QString PascalString(const QString& s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The unit that pins fpc's settings to ours.
inline QString PinUnit()
{
    const mlr::TMlrFormatSettings& fs = mlr::rtl::FormatSettings();
    QString u = QStringLiteral("unit MlrPin;\n{$mode delphi}\ninterface\nimplementation\nuses SysUtils;\ninitialization\n");
    auto set = [&](const char* field, const QString& value) {
        u += QStringLiteral("  FormatSettings.%1 := %2;\n").arg(QLatin1String(field), value);
    };
    set("ShortDateFormat", PascalString(fs.ShortDateFormat));
    set("LongDateFormat", PascalString(fs.LongDateFormat));
    set("ShortTimeFormat", PascalString(fs.ShortTimeFormat));
    set("LongTimeFormat", PascalString(fs.LongTimeFormat));
    set("DateSeparator", PascalString(fs.DateSeparator));
    set("TimeSeparator", PascalString(fs.TimeSeparator));
    set("TimeAMString", PascalString(fs.TimeAMString));
    set("TimePMString", PascalString(fs.TimePMString));
    set("DecimalSeparator", PascalString(fs.DecimalSeparator));
    set("ThousandSeparator", PascalString(fs.ThousandSeparator));
    set("CurrencyString", PascalString(fs.CurrencyString));
    set("CurrencyFormat", QString::number(fs.CurrencyFormat));
    set("NegCurrFormat", QString::number(fs.NegCurrFormat));
    set("CurrencyDecimals", QString::number(fs.CurrencyDecimals));
    set("TwoDigitYearCenturyWindow", QStringLiteral("50"));
    for (int i = 0; i < 7; ++i) {
        u += QStringLiteral("  FormatSettings.ShortDayNames[%1] := %2;\n").arg(i + 1).arg(PascalString(fs.ShortDayNames[i]));
        u += QStringLiteral("  FormatSettings.LongDayNames[%1] := %2;\n").arg(i + 1).arg(PascalString(fs.LongDayNames[i]));
    }
    for (int i = 0; i < 12; ++i) {
        u += QStringLiteral("  FormatSettings.ShortMonthNames[%1] := %2;\n").arg(i + 1).arg(PascalString(fs.ShortMonthNames[i]));
        u += QStringLiteral("  FormatSettings.LongMonthNames[%1] := %2;\n").arg(i + 1).arg(PascalString(fs.LongMonthNames[i]));
    }
    return u + QStringLiteral("end.\n");
}

// Helpers every table may use: B, I and F turn Booleans, integers and reals into text.
inline const char* kCommonPrelude = R"(
function B(X: Boolean): string; begin if X then Result := 'True' else Result := 'False'; end;
function I(X: Int64): string; begin Result := IntToStr(X); end;
function F(X: Double): string; begin Result := FloatToStr(X); end;
)";

// AnsiExtractQuotedStr on a PChar that is a string: the text taken out, "|", what is left.
inline const char* kExtractQuoted = R"(
function Extract(const A: string; Q: Char): string;
var P: string;
begin
  P := A;
  Result := AnsiExtractQuotedStr(P, Q);
  Result := Result + '|' + P;
end;
)";

inline QString DifferentialProgram(std::span<const char* const> exprs, const QString& prelude, const QString& setup)
{
    QString p = QStringLiteral("program diff;\nuses SysUtils, MlrPin;\nvar S: string;\n");
    p += QLatin1String(kCommonPrelude) + prelude + QStringLiteral("\nbegin\n") + setup + u'\n';
    int n = 0;
    for (const char* e : exprs) {
        p += QStringLiteral("  try S := %1; WriteLn('%2|', S); except on E: Exception do WriteLn('%2|!', E.ClassName); end;\n")
                 .arg(QString::fromUtf8(e))
                 .arg(n++);
    }
    return p + QStringLiteral("end.\n");
}

inline QString Fpc() { return QStandardPaths::findExecutable(QStringLiteral("fpc")); }

// Compiles the program with fpc and runs it in `workDir`; its lines, or why there are none.
inline QStringList RunFpc(const QString& program, const QString& workDir, QString& failure)
{
    QTemporaryDir build;
    {
        QFile src(build.filePath(QStringLiteral("diff.pas")));
        QFile pin(build.filePath(QStringLiteral("mlrpin.pas")));
        if (!src.open(QIODevice::WriteOnly) || !pin.open(QIODevice::WriteOnly)) { failure = QStringLiteral("cannot write sources"); return {}; }
        src.write(program.toUtf8());
        pin.write(PinUnit().toUtf8());
    }
    QProcess fpc;
    fpc.setProcessChannelMode(QProcess::MergedChannels);
    fpc.setWorkingDirectory(build.path());
    fpc.start(Fpc(), {QStringLiteral("-Mdelphi"), QStringLiteral("-O-"), QStringLiteral("-v0"), QStringLiteral("-FE") + build.path(),
                      build.filePath(QStringLiteral("diff.pas"))});
    fpc.waitForFinished(180000);
    if (fpc.exitStatus() != QProcess::NormalExit || fpc.exitCode() != 0) {
        failure = QStringLiteral("fpc failed:\n") + QString::fromUtf8(fpc.readAll()) + QStringLiteral("\n") + program;
        return {};
    }
    QProcess run;
    run.setWorkingDirectory(workDir);
    run.start(build.filePath(QStringLiteral("diff")), {});
    run.waitForFinished(60000);
    return QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs the program with our engine, in `workDir`.
inline QStringList RunOurs(const QString& program, const QString& workDir, QString& failure)
{
    const QString saved = QDir::currentPath();
    QDir::setCurrent(workDir);
    mlr::script::Program p(SysUtilsLibrary());
    QString text;
    p.onPrint = [&](const QString& s) { text += s; };
    if (!p.compile(QStringLiteral("diff"), program)) {
        for (const auto& m : p.compileErrors()) failure += QStringLiteral("(%1, %2): %3\n").arg(m.line).arg(m.col).arg(m.text);
    } else if (!p.run()) {
        for (const auto& m : p.runMessages()) failure += QStringLiteral("run (%1): %2 %3\n").arg(m.line).arg(m.exceptionClass, m.text);
    }
    QDir::setCurrent(saved);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One expectation per expression, naming it.
inline void ExpectSameLines(std::span<const char* const> exprs, const QStringList& ours, const QStringList& fpc)
{
    ASSERT_EQ(ours.size(), qsizetype(exprs.size()));
    ASSERT_EQ(fpc.size(), qsizetype(exprs.size()));
    for (size_t n = 0; n < exprs.size(); ++n)
        EXPECT_EQ(ours[qsizetype(n)].toStdString(), fpc[qsizetype(n)].toStdString()) << "expression: " << exprs[n];
}

// The table as one program, run by both. Where the two libraries declare a thing
// differently (a PChar buffer, the fields of TSystemTime), fpc gets its own prelude.
inline void ExpectSameAsFpc(std::span<const char* const> exprs, const QString& prelude = {}, const QString& fpcPrelude = {},
                            const QString& workDir = QDir::currentPath())
{
    if (Fpc().isEmpty()) GTEST_SKIP() << "fpc is not installed";
    QString failure;
    const QStringList fpc = RunFpc(DifferentialProgram(exprs, fpcPrelude.isEmpty() ? prelude : fpcPrelude, {}), workDir, failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QStringList ours = RunOurs(DifferentialProgram(exprs, prelude, {}), workDir, failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ExpectSameLines(exprs, ours, fpc);
}

} // namespace rtltest
