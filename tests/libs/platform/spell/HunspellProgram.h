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

// The program's suggestions for one word, in its order (empty when it knows the word).
inline QStringList HunspellSuggestions(const QString& aDictionary, const QString& aWord)
{
    QTemporaryFile text;
    EXPECT_TRUE(text.open());
    text.write(aWord.toUtf8() + "\n");
    text.close();
    const auto r = mlrtest::RunProgram(QStringLiteral("hunspell"), {QStringLiteral("-i"), QStringLiteral("UTF-8"), QStringLiteral("-d"),
                                                                     aDictionary, QStringLiteral("-a"), text.fileName()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // "& word count offset: one, two, ..."
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("& ")) && line.contains(QLatin1String(": ")))
            return line.mid(line.indexOf(QLatin1String(": ")) + 2).split(QStringLiteral(", "));
    return {};
}

} // namespace spelltest

#define MLR_REQUIRE_HUNSPELL_PROGRAM()                                                                \
    if (!spelltest::HaveHunspellProgram())                                                             \
    GTEST_SKIP() << "the hunspell program is not installed (scripts/setup installs it)"
