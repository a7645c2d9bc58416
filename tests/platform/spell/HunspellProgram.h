#pragma once
// The hunspell program as the independent reader of spelling: the misspelled words of a
// text, one per occurrence, in text order.
#include "tests/support/TestSupport.h"

#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace spelltest {

inline bool HaveHunspellProgram() { return !QStandardPaths::findExecutable(QStringLiteral("hunspell")).isEmpty(); }

// aDictionary: a name of the system's folder ("en_US") or a path without extension.
inline QStringList HunspellList(const QString& aDictionary, const QString& aText)
{
    QTemporaryFile text;
    EXPECT_TRUE(text.open());
    text.write(aText.toUtf8());
    text.close();
    const auto r = mlrtest::RunProgram(QStringLiteral("hunspell"), {QStringLiteral("-i"), QStringLiteral("UTF-8"), QStringLiteral("-d"),
                                                                     aDictionary, QStringLiteral("-l"), text.fileName()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace spelltest

#define MLR_REQUIRE_HUNSPELL_PROGRAM()                                                                \
    if (!spelltest::HaveHunspellProgram())                                                             \
    GTEST_SKIP() << "the hunspell program is not installed (scripts/setup installs it)"
