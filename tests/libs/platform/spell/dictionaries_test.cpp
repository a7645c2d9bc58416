// The spell checker over several dictionary items: loading on the worker, the rule for a
// misspelled word (agreeing with the hunspell program on a long text), the user word list,
// the ignore list, suggestions and language names.
#include "libs/platform/spell/SpellDictionaries.h"
#include "libs/platform/spell/SpellWords.h"
#include "HunspellProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mlr::spell::SpellDictionaries;

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kDebian = QStringLiteral("/usr/share/hunspell/");

// Runs the event loop until the newest load has finished.
bool WaitLoaded(SpellDictionaries& aChecker, int aMs = 30000)
{
    QDeadlineTimer deadline(aMs);
    while (aChecker.IsLoading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !aChecker.IsLoading();
}

int AddEnglish(SpellDictionaries& aChecker, bool anEnabled = true, int aLanguage = 1033)
{
    return aChecker.AddHunspellDictionary(kDebian + "en_US.dic", kDebian + "en_US.aff", aLanguage, anEnabled);
}

// A text of about 2,000 words from the English word list with 40 planted misspellings.
QString PlantedText(QStringList& aPlanted)
{
    QFile f(kDebian + "en_US.dic");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList stems;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n').mid(1)) {
        const QString stem = line.section('/', 0, 0);
        if (stem.size() > 3 && stem.at(0).isLower() && stem.toLower() == stem && !stem.contains('\''))
            stems << stem;
    }
    QRandomGenerator random(49);
    QStringList words;
    for (int i = 0; i < 2000; ++i) {
        QString w = stems.at(random.bounded(stems.size()));
        if (i % 50 == 7) {
            // A doubled letter and a swapped pair rarely leave a word.
            w.insert(w.size() / 2, QStringLiteral("qx"));
            aPlanted << w;
        }
        words << w + (i % 13 == 12 ? QStringLiteral(".") : i % 17 == 16 ? QStringLiteral(",") : QString());
    }
    // Paragraphs of 25 words: the hunspell program reads a line in pieces of 8 KB and would
    // cut a word at a piece's end.
    QString text;
    for (int i = 0; i < words.size(); i += 25)
        text += words.mid(i, 25).join(' ') + '\n';
    return text;
}

} // namespace

TEST(SpellDictionaries, MisspelledWordsOfALongTextAreTheHunspellProgramsOnes)
{
    SpellDictionaries checker;
    AddEnglish(checker);
    checker.LoadEnabledDictionaries();
    ASSERT_TRUE(WaitLoaded(checker));
    ASSERT_TRUE(checker.IsLoaded(0)) << checker.LoadErrors().join('\n').toStdString();
    QStringList planted;
    const QString text = PlantedText(planted);
    ASSERT_EQ(planted.size(), 40);
    QStringList ours;
    for (const QString& w : mlr::spell::Words(text))
        if (checker.IsMisspelled(w))
            ours << w;
    for (const QString& p : planted)
        EXPECT_TRUE(ours.contains(p)) << p.toStdString();
    MLR_REQUIRE_HUNSPELL_PROGRAM();
    const QStringList theirs = spelltest::HunspellList(QStringLiteral("en_US"), text);
    for (const QString& w : ours)
        EXPECT_TRUE(theirs.contains(w)) << "only ours: " << w.toStdString();
    for (const QString& w : theirs)
        EXPECT_TRUE(ours.contains(w)) << "only hunspell's: " << w.toStdString();
    EXPECT_EQ(ours, theirs);
}

TEST(SpellDictionaries, WhatCountsAsMisspelled)
{
    QTemporaryDir dir;
    const QString user = dir.filePath("custom.dic");
    QFile f(user);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBFManulore\nhelpdesk\n");
    f.close();
    SpellDictionaries checker;
    const int english = AddEnglish(checker, false);
    const int custom = checker.AddUserDictionary(user, true);
    // No Hunspell dictionary active: nothing is misspelled.
    EXPECT_FALSE(checker.IsMisspelled("wrongg"));
    checker.SetEnabled(english, true);
    // Enabled but not loaded yet: still nothing.
    EXPECT_FALSE(checker.IsMisspelled("wrongg"));
    checker.LoadEnabledDictionaries();
    ASSERT_TRUE(WaitLoaded(checker));
    struct Case {
        const char* word;
        bool misspelled;
    } cases[] = {{"wrongg", true}, {"house", false}, {"Manulore", false}, {"manulore", true}, {"helpdesk", false}, {"Helpdesk", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(checker.IsMisspelled(QString::fromUtf8(c.word)), c.misspelled) << c.word;
    checker.Ignore("wrongg");
    EXPECT_FALSE(checker.IsMisspelled("wrongg"));
    checker.ClearIgnoreList();
    EXPECT_TRUE(checker.IsMisspelled("wrongg"));
    // The user list is asked only while it is enabled.
    checker.SetEnabled(custom, false);
    EXPECT_TRUE(checker.IsMisspelled("Manulore"));
    checker.SetEnabled(custom, true);

    // "add" appends to the file, as UTF-8, one word a line.
    checker.AddWord(QStringLiteral("Größenwahnx"));
    EXPECT_FALSE(checker.IsMisspelled(QStringLiteral("Größenwahnx")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("Manulore\nhelpdesk\nGrößenwahnx\n"));
}

TEST(SpellDictionaries, AWordThatCantBeWrittenIsNotAdded)
{
    QTemporaryDir dir;
    // The user folder is a regular file: the list can't be written.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SpellDictionaries checker;
    AddEnglish(checker);
    checker.AddUserDictionary(dir.filePath("file/custom.dic"), true);
    checker.LoadEnabledDictionaries();
    ASSERT_TRUE(WaitLoaded(checker));
    EXPECT_THROW(checker.AddWord("wrongg"), mlr::spell::SpellDictionaryError);
    EXPECT_TRUE(checker.IsMisspelled("wrongg"));
    SpellDictionaries none;
    EXPECT_THROW(none.AddWord("wrongg"), mlr::spell::SpellDictionaryError);
}

TEST(SpellDictionaries, SuggestionsComeFromTheActiveDictionariesInOrderEachOnce)
{
    SpellDictionaries checker;
    AddEnglish(checker, true, 1033);
    // A second item on the same files: one loaded dictionary, asked once.
    AddEnglish(checker, true, 2057);
    checker.LoadEnabledDictionaries();
    ASSERT_TRUE(WaitLoaded(checker));
    const QStringList s = checker.Suggestions("houze");
    ASSERT_FALSE(s.isEmpty());
    EXPECT_TRUE(s.contains("house"));
    EXPECT_EQ(QStringList(s).removeDuplicates(), 0);
    auto alone = std::make_unique<SpellDictionaries>();
    AddEnglish(*alone);
    alone->LoadEnabledDictionaries();
    ASSERT_TRUE(WaitLoaded(*alone));
    EXPECT_EQ(alone->Suggestions("houze"), s);
    EXPECT_TRUE(checker.Suggestions("").isEmpty());
}

TEST(SpellDictionaries, ALoadOvertakenByANewerOneIsDropped)
{
    SpellDictionaries checker;
    int finished = 0;
    checker.OnEnabledDictionariesLoaded = [&] { ++finished; };
    const int english = AddEnglish(checker);
    checker.LoadEnabledDictionaries();
    // Disabled again before the first load came back: the newer load has nothing to read,
    // and the earlier result never arrives.
    checker.SetEnabled(english, false);
    checker.LoadEnabledDictionaries();
    ASSERT_TRUE(WaitLoaded(checker));
    // Let a late first result come in, if it were to.
    QDeadlineTimer settle(1500);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(checker.IsLoaded(english));
    // A checker destroyed while its worker reads is left without a call back.
    {
        SpellDictionaries gone;
        AddEnglish(gone);
        gone.OnEnabledDictionariesLoaded = [&] { ++finished; };
        gone.LoadEnabledDictionaries();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
}

TEST(SpellDictionaries, AMissingWordListIsReportedAndLeavesTheOthersWorking)
{
    SpellDictionaries checker;
    checker.AddHunspellDictionary("/nonexistent/xx.dic", "/nonexistent/xx.aff", 1031, true);
    AddEnglish(checker);
    checker.LoadEnabledDictionaries();
    ASSERT_TRUE(WaitLoaded(checker));
    ASSERT_EQ(checker.LoadErrors().size(), 1);
    EXPECT_TRUE(checker.LoadErrors().first().contains("xx.dic"));
    EXPECT_FALSE(checker.IsLoaded(0));
    EXPECT_TRUE(checker.IsMisspelled("wrongg"));
}

TEST(SpellDictionaries, LanguageNamesComeFromIcu)
{
    EXPECT_EQ(SpellDictionaries::LanguageName(1033), "English (United States)");
    EXPECT_EQ(SpellDictionaries::LanguageName(1031), "German (Germany)");
    EXPECT_EQ(SpellDictionaries::LanguageName(2057), "English (United Kingdom)");
    EXPECT_EQ(SpellDictionaries::LanguageName(0x7fff), "32767");
}
