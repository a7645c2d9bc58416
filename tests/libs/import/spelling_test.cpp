// Words and spelling: the misspelled words of each topic equal what the hunspell program
// finds in the topic's plain text, words in links excepted, and each listed position
// selects exactly its word.
#include "AnalyzerWorld.h"
#include "tests/libs/platform/spell/HunspellProgram.h"

#include <QTextTable>

namespace analyzertest {
namespace {

class Spelling : public AnalyzerWorld {
protected:
    Spelling()
    {
        SetWorldTopicsKind(tkEmpty);
    }
    // A topic of paragraphs; a paragraph's runs are separated by "|", a run in brackets is
    // a link.
    QString AddParagraphs(const QString& aCaption, const QStringList& aParagraphs, int aColumns = 0, const QStringList& aCells = {})
    {
        const QString id = AddTopic(aCaption);
        MlrRichEdit& v = NewEditor();
        const int link = LinkStyle(v);
        for (const QString& paragraph : aParagraphs) {
            bool first = true;
            for (const QString& run : paragraph.split(QLatin1Char('|'))) {
                const bool isLink = run.startsWith(QLatin1Char('['));
                Add(v, isLink ? LinkRun(link, run.mid(1, run.size() - 2), QStringLiteral("urltopic,http://example.com,,")) : Run(run),
                    first);
                first = false;
            }
        }
        if (aColumns > 0) {
            QTextTable* table = AddTable(v, static_cast<int>(aCells.size()) / aColumns, aColumns);
            for (int i = 0; i < aCells.size(); ++i)
                AddToCell(v, table, i / aColumns, i % aColumns, Run(aCells[i]));
        }
        Store(v, id);
        return id;
    }
    // The topic's stored content in an editor of its own.
    MlrRichEdit& Loaded(const QString& aTopicId)
    {
        MlrRichEdit& e = NewEditor();
        EXPECT_TRUE(editor->SetContent(&e, w.topics->GetTopicContent(aTopicId).Content));
        return e;
    }
    static std::vector<TMlrRvItemSelection> Of(const std::vector<TMlrRvItemSelection>& aList, const QString& aTopicId)
    {
        std::vector<TMlrRvItemSelection> out;
        for (const TMlrRvItemSelection& s : aList)
            if (s.TopicId == aTopicId)
                out.push_back(s);
        return out;
    }
};

TEST_F(Spelling, MisspelledWordsAreWhatHunspellFindsOutsideLinks)
{
    MLR_REQUIRE_HUNSPELL_PROGRAM();
    struct Topic {
        QString id;
        QStringList linkTexts;
    };
    const std::vector<Topic> topics{
        {AddParagraphs(QStringLiteral("Fox"),
                       {QStringLiteral("Teh quick brwn fox jumps over the lazy dog."),
                        QStringLiteral("A problm: e.g. 10.5 GHz, a 3rd-rate café (naïve) resumé!"),
                        QStringLiteral("Please |[see the mispeled page]| and recieve it.")},
                       2, {QStringLiteral("Tabel cell"), QStringLiteral("wiht text")}),
         {QStringLiteral("see the mispeled page")}},
        {AddParagraphs(QStringLiteral("Widgets"),
                       {QStringLiteral("Qt's widgets are definately fine; Monday NASA okay?"),
                        QStringLiteral("Two wrds/slashes\\back [brackets] {braces} <angles> \"quotes\" teh end"),
                        QStringLiteral("Back | Nxet -- up + down")}),
         {}},
    };
    FiveReporters r;
    ASSERT_TRUE(r.analyzer.Analyze());
    // Signs between blanks ("|", "--", "+") are no words.
    EXPECT_EQ(r.words.FWordCount, 33 + 18 + 4);
    for (const Topic& topic : topics) {
        MlrRichEdit& loaded = Loaded(topic.id);
        QStringList expected = spelltest::HunspellList(QStringLiteral("en_US"), editor->GetContentAsText(&loaded));
        for (const QString& linkText : topic.linkTexts)
            for (const QString& inLink : spelltest::HunspellList(QStringLiteral("en_US"), linkText))
                expected.removeOne(inLink);
        QStringList listed;
        for (const TMlrRvItemSelection& s : Of(r.words.FMisspelledWordList, topic.id)) {
            listed << s.MisspelledWord;
            QTextCursor c(&loaded.Document());
            c.setPosition(s.SelectionStart);
            c.setPosition(s.SelectionStart + s.SelectionLength, QTextCursor::KeepAnchor);
            EXPECT_EQ(c.selectedText(), s.MisspelledWord);
        }
        EXPECT_EQ(listed, expected);
        EXPECT_FALSE(listed.isEmpty());
    }
    // The misspelled word of the link is counted, not listed.
    for (const TMlrRvItemSelection& s : r.words.FMisspelledWordList)
        EXPECT_NE(s.MisspelledWord, QStringLiteral("mispeled"));
}

TEST_F(Spelling, ARightSingleQuotationMarkEndsAWord)
{
    // The editor's delimiters have U+2019: "isn’t" is the words "isn" and "t".
    const QString topic = AddParagraphs(QStringLiteral("Quote"), {QStringLiteral("It isn\u2019t so")});
    FiveReporters r;
    ASSERT_TRUE(r.analyzer.Analyze());
    EXPECT_EQ(r.words.FWordCount, 4);
    ASSERT_EQ(r.words.FMisspelledWordList, (std::vector<TMlrRvItemSelection>{{topic, 3, 3, QStringLiteral("isn")}}));
}

} // namespace
} // namespace analyzertest
