// Hunspell dictionaries: words checked in the dictionary's own encoding, the answers
// compared with the hunspell program on the same dictionary.
#include "libs/platform/spell/SpellChecker.h"
#include "HunspellProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using mlr::spell::HunspellDictionary;
using spelltest::HunspellList;

// The ASSERT leaves only this helper, so after a failed open the calling test still goes on. The
// file is closed when `f` goes out of scope, so its bytes are on disk before a dictionary opens
// it.
void Write(const QString& aPath, const QByteArray& aBytes)
{
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aBytes);
}

TEST(HunspellDictionary, EnglishWordsAgreeWithTheHunspellProgram)
{
    auto dictionary = mlr::spell::OpenDebianDictionary(QStringLiteral("en_US"));
    ASSERT_TRUE(dictionary) << "hunspell-en-us is not installed";
    EXPECT_EQ(dictionary->Encoding(), QStringLiteral("UTF-8"));
    const QStringList words{"quick", "Teh", "brwn", "Monday", "monday", "NASA", "café", "naïve", "résumé", "recieve",
                            "3rd-rate", "10", "e", "isn", "Qt's", "it's", "definately", "okay", "well-known", "Zürich"};
    QStringList ours;
    for (const QString& word : words)
        if (!dictionary->IsCorrect(word))
            ours << word;
    // An empty word counts as correct.
    EXPECT_TRUE(dictionary->IsCorrect(QString()));
    // The skip comes after the checks that need no outside program, so those run on machines
    // without it too.
    MLR_REQUIRE_HUNSPELL_PROGRAM();
    // Both lists keep the order of `words`, so comparing them also checks the order and the number
    // of reports.
    EXPECT_EQ(ours, HunspellList(QStringLiteral("en_US"), words.join(QLatin1Char('\n'))));
}

TEST(HunspellDictionary, WordsGoToAnEightBitDictionaryInItsEncoding)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("fr_TEST"));
    // The affix file names the encoding and the word list is written in it: toLatin1 makes é the
    // single byte 0xE9. The list's first line is its number of words.
    Write(base + ".aff", "SET ISO8859-1\nTRY esaitnrulo\n");
    Write(base + ".dic", QStringLiteral("3\ncafé\nnaïve\nélève\n").toLatin1());
    HunspellDictionary dictionary(base + ".aff", base + ".dic");
    EXPECT_EQ(dictionary.Encoding(), QStringLiteral("ISO8859-1"));
    EXPECT_TRUE(dictionary.IsCorrect(QStringLiteral("café")));
    EXPECT_TRUE(dictionary.IsCorrect(QStringLiteral("élève")));
    EXPECT_FALSE(dictionary.IsCorrect(QStringLiteral("cafe")));
    // A character the encoding can't hold can't be in the dictionary, and never turns into
    // a substitute that spells a word.
    EXPECT_FALSE(dictionary.IsCorrect(QStringLiteral("caf\u0113")));
    // If the last character were merely dropped, the rest would be café, which the list holds.
    EXPECT_FALSE(dictionary.IsCorrect(QStringLiteral("café\u4E00")));
    MLR_REQUIRE_HUNSPELL_PROGRAM();
    // The text goes to the program as UTF-8 although the dictionary is Latin-1. `base` is the path
    // without extension.
    EXPECT_EQ(HunspellList(base, QStringLiteral("café cafe naïve naive élève")), (QStringList{"cafe", "naive"}));
}

TEST(HunspellDictionary, MissingOrUnreadableFilesAreRefused)
{
    QTemporaryDir dir;
    EXPECT_THROW(HunspellDictionary(dir.filePath("none.aff"), dir.filePath("none.dic")), mlr::spell::SpellDictionaryError);
    const QString base = dir.filePath(QStringLiteral("odd"));
    // Both files exist here, so what gets refused is the encoding name.
    Write(base + ".aff", "SET NO-SUCH-ENCODING\n");
    Write(base + ".dic", "1\nword\n");
    EXPECT_THROW(HunspellDictionary(base + ".aff", base + ".dic"), mlr::spell::SpellDictionaryError);
    // A dictionary that isn't installed gives a null pointer here, while the constructor above
    // throws.
    EXPECT_EQ(mlr::spell::OpenDebianDictionary(QStringLiteral("xx_NONE")), nullptr);
}

} // namespace
