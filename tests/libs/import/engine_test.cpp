// The analyzer's walk: order, stops, registration, progress, storing back, and the states
// it leaves behind.
#include "AnalyzerWorld.h"

#include <QTextTable>
#include <QTimer>

namespace analyzertest {
namespace {

// The tests build their own topics with these helpers, attach reporters to an analyzer, run it and
// compare the calls that were recorded.
class Engine : public AnalyzerWorld {
protected:
    Engine()
    {
        // The world's own topics take no part: only the topics of each test are walked.
        SetWorldTopicsKind(tkEmpty);
    }
    // "one", a table whose first row is one merged cell ("a"), whose second row holds "b"
    // with a table of its own ("c") and "d", then "two".
    QString AddWalkTopic()
    {
        const QString id = AddTopic(QStringLiteral("Walk"));
        MlrRichEdit& v = NewEditor();
        Add(v, Run(QStringLiteral("one")), true);
        QTextTable* table = AddTable(v, 2, 2);
        // From row 0, column 0, one row high and two columns wide: cell (0, 1) becomes part of (0,
        // 0), which leaves three cells to walk.
        table->mergeCells(0, 0, 1, 2);
        AddToCell(v, table, 0, 0, Run(QStringLiteral("a")));
        AddToCell(v, table, 1, 0, Run(QStringLiteral("b")));
        // The nested table goes in after "b", so a walk from the end of the cell meets the table
        // before the text.
        QTextTable* nested = AddNestedTable(v, table, 1, 0, true);
        AddToCell(v, nested, 0, 0, Run(QStringLiteral("c")));
        AddToCell(v, table, 1, 1, Run(QStringLiteral("d")));
        Add(v, Run(QStringLiteral("two")));
        Store(v, id);
        return id;
    }
    QString AddTextTopic(const QString& aCaption, const QStringList& aRuns)
    {
        const QString id = AddTopic(aCaption);
        MlrRichEdit& v = NewEditor();
        for (const QString& run : aRuns)
            Add(v, Run(run), true);
        Store(v, id);
        return id;
    }
    // The calls about items of one topic, by item name.
    static QStringList ItemsOf(const RecordingReporter& aReporter, const QString& aTopicId)
    {
        QStringList out;
        // The space after the id keeps out "Starting", "SaveBack" and ids that merely begin alike.
        // For the id "T1", "T1 two" gives "two", "T10 two" is skipped and "T1 " gives an empty
        // name.
        for (const QString& call : aReporter.calls)
            if (call.startsWith(aTopicId + QLatin1Char(' ')))
                out << call.mid(aTopicId.size() + 1);
        return out;
    }
};

TEST_F(Engine, CellsComeBeforeTheirTableAndTheLastItemFirst)
{
    const QString walk = AddWalkTopic();
    TMlrAnalyzer analyzer;
    // A reporter joins the analyzer in its constructor, so it has to be built before Analyze runs.
    RecordingReporter recorder(&analyzer);
    // Cells are taken row by row from the first, the items inside a cell from the last. After
    // "two", cell (0, 0) gives "a"; cell (1, 0) gives the empty paragraph, "c", the nested table
    // and "b"; cell (1, 1) gives "d"; then come the outer table and "one".
    ASSERT_TRUE(analyzer.Analyze());
    // The merged-away cell (0, 1) is not walked; the nested table's cell keeps the empty
    // paragraph that follows the table in it.
    EXPECT_EQ(ItemsOf(recorder, walk), (QStringList{"two", "a", "", "c", "table", "b", "d", "table", "one"}));
    EXPECT_EQ(recorder.calls.first(), QStringLiteral("Starting"));
    EXPECT_EQ(recorder.calls.mid(1, 1), QStringList{QStringLiteral("Document ") + walk});
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("SaveBack"));
}

TEST_F(Engine, AStopInANestedCellEndsThatTopicOnly)
{
    const QString walk = AddWalkTopic();
    const QString next = AddTextTopic(QStringLiteral("Next"), {QStringLiteral("x"), QStringLiteral("y")});
    TMlrAnalyzer analyzer;
    // The order of construction is the order of the calls: stopper is asked before later.
    RecordingReporter stopper(&analyzer);
    RecordingReporter later(&analyzer);
    stopper.stopAt = QStringLiteral("c");
    ASSERT_TRUE(analyzer.Analyze());
    // "c" sits two tables deep. Its stop has to pass through both levels, or the nested table,
    // "b", "d", the outer table and "one" would follow.
    EXPECT_EQ(ItemsOf(stopper, walk), (QStringList{"two", "a", "", "c"}));
    // The reporters after the one that stopped don't see its item.
    EXPECT_EQ(ItemsOf(later, walk), (QStringList{"two", "a", ""}));
    EXPECT_EQ(ItemsOf(stopper, next), (QStringList{"y", "x"}));
    EXPECT_EQ(ItemsOf(later, next), (QStringList{"y", "x"}));
    // The topic that stopped is still asked whether to store it.
    EXPECT_EQ(stopper.calls.count(QStringLiteral("SaveBack")), 2);
}

TEST_F(Engine, ReportersRegisterOnceAndFreedOnesAreGone)
{
    const QString topic = AddTextTopic(QStringLiteral("T"), {QStringLiteral("x")});
    TMlrAnalyzer analyzer;
    RecordingReporter kept(&analyzer);
    // The constructor has registered it already. This second call must change nothing, or the
    // count below would be three.
    analyzer.RegisterReporter(&kept);
    auto freed = std::make_unique<RecordingReporter>(&analyzer);
    EXPECT_EQ(analyzer.Reporters().size(), 2u);
    // The end of a reporter has to take it off the list while the analyzer lives on, since Analyze
    // would otherwise call a freed object.
    freed.reset();
    ASSERT_EQ(analyzer.Reporters(), std::vector<TMlrAnalyzerReporter*>{&kept});
    ASSERT_TRUE(analyzer.Analyze());
    EXPECT_EQ(ItemsOf(kept, topic), QStringList{QStringLiteral("x")});
    EXPECT_EQ(kept.calls.count(QStringLiteral("Starting")), 1);
    analyzer.UnregisterReporter(&kept);
    EXPECT_TRUE(analyzer.Reporters().empty());
    // A reporter may outlive its analyzer.
    auto outliving = std::make_unique<RecordingReporter>(new TMlrAnalyzer);
    // Deleting the analyzer clears the reporter's pointer to it, so the reporter isn't left
    // holding a freed parent.
    delete outliving->Parent();
    EXPECT_EQ(outliving->Parent(), nullptr);
}

TEST_F(Engine, ExternalLinkTopicsOnlyGiveEmptyResultsAndFullProgress)
{
    // Undoes the constructor's choice: the world's topics take part as link topics, and with the
    // one added next they make five.
    SetWorldTopicsKind(tkLinkUrl);
    AddTopic(QStringLiteral("Elsewhere"), tkLinkUrl);
    FiveReporters r;
    auto& [analyzer, counter, links, libraryItems, keywordsReporter, words] = r;
    RecordingReporter recorder(&analyzer);
    std::vector<std::pair<int, int>> progress;
    analyzer.OnProgress = [&](TMlrAnalyzer& sender, int aPosition, int aMax) {
        EXPECT_EQ(&sender, &analyzer);
        progress.emplace_back(aPosition, aMax);
    };
    ASSERT_TRUE(analyzer.Analyze());
    // Six reports for five topics: 0 of 5 comes first, then one step per topic up to 5 of 5.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    // There is no "Document" and no "SaveBack": a link topic counts in the progress, but its
    // content is neither walked nor stored.
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("Starting")});
    EXPECT_EQ(analyzer.TopicList().size(), 5);
    EXPECT_TRUE(links.FLinks.empty());
    EXPECT_TRUE(links.FAnchors.empty());
    EXPECT_TRUE(keywordsReporter.FKeywordsList.empty());
    EXPECT_TRUE(words.FMisspelledWordList.empty());
    for (qint32 count : {counter.FCharacterCount, counter.FParagraphCount, counter.FLinkCount, counter.FKeywordCount,
                         counter.FWordCount, counter.FLibItemDocumentCount, counter.FLibItemHtmlCodeCount,
                         counter.FLibItemMovieCount, counter.FLibItemPictureCount, counter.FLibItemVariableCount, words.FWordCount})
        EXPECT_EQ(count, 0);
    // The list has entries although no topic was walked, so it can't depend on finding an item in
    // use; the places of use stay empty.
    EXPECT_FALSE(libraryItems.FLibItemList.empty());
    for (const auto& [id, entry] : libraryItems.FLibItemList)
        EXPECT_TRUE(entry.UsedInPlaces.isEmpty()) << entry.Caption.toStdString();
}

TEST_F(Engine, ResultsAreResetByEachAnalysis)
{
    AddTextTopic(QStringLiteral("T"), {QStringLiteral("Helo"), QStringLiteral("world")});
    TMlrAnalyzer analyzer;
    TMlrAnalyzerReporterCounter counter(&analyzer);
    TMlrAnalyzerReporterWordsAndSpelling words(&analyzer);
    ASSERT_TRUE(analyzer.Analyze());
    ASSERT_TRUE(analyzer.Analyze());
    // "Helo" has 4 characters and "world" 5, in two paragraphs. Sums carried over from the first
    // run would give 18, 4 and 4 here.
    EXPECT_EQ(counter.FCharacterCount, 9);
    EXPECT_EQ(counter.FParagraphCount, 2);
    EXPECT_EQ(words.FWordCount, 2);
    EXPECT_EQ(words.FMisspelledWordList.size(), 1u);
}

// Changes the run "one" to "ONE" and asks to store the topic it changed.
class Upcaser : public TMlrAnalyzerReporter {
public:
    using TMlrAnalyzerReporter::TMlrAnalyzerReporter;
    void CallBack(const QString&, RichItems& RVData, const RichItem& Item, int ItemNo, bool&) override
    {
        if (Item.kind != RichItemKind::Text || Item.text != QLatin1String("one"))
            return;
        RichItem changed = Item;
        changed.text = QStringLiteral("ONE");
        RVData.SetItem(ItemNo, changed);
        FChanged = true;
    }
    // The flag is handed out and cleared for the next topic. Without the reset, the yes for the
    // first topic would be repeated for "Other", which would then be stored without the recorder
    // being asked.
    bool DoSaveBack() override { return std::exchange(FChanged, false); }

private:
    bool FChanged = false;
};

TEST_F(Engine, TheFirstReporterThatAsksStoresTheDocumentBack)
{
    const QString walk = AddWalkTopic();
    const QString other = AddTextTopic(QStringLiteral("Other"), {QStringLiteral("x")});
    const QByteArray otherBefore = w.topics->GetTopicContent(other).Content;
    TMlrAnalyzer analyzer;
    Upcaser upcaser(&analyzer);
    RecordingReporter recorder(&analyzer);
    // A yes from the recorder would have "Other" stored as well, and the byte comparison at the
    // end needs it left alone.
    recorder.saveBack = false;
    ASSERT_TRUE(analyzer.Analyze());
    // Asked for the topic nobody changed, not for the one the first reporter stored.
    EXPECT_EQ(recorder.calls.count(QStringLiteral("SaveBack")), 1);
    MlrRichEdit& loaded = NewEditor();
    ASSERT_TRUE(editor->SetContent(&loaded, w.topics->GetTopicContent(walk).Content));
    EXPECT_EQ(editor->GetContentAsText(&loaded).split(QStringLiteral("\r\n")).first(), QStringLiteral("ONE"));
    EXPECT_EQ(Texts(loaded).last(), QStringLiteral("two"));
    EXPECT_EQ(w.topics->GetTopicContent(other).Content, otherBefore);
}

TEST_F(Engine, ControlsStayDetachedAndEventsAreProcessed)
{
    AddTextTopic(QStringLiteral("T"), {QStringLiteral("x")});
    mlr::data::MemTable* topicsTable = w.connection->GetTable(QStringLiteral("tbl_topics"));
    TMlrAnalyzer analyzer;
    RecordingReporter recorder(&analyzer);
    bool detachedInWalk = false, fired = false, firedBeforeFirstTopic = false;
    recorder.onCall = [&] { detachedInWalk = topicsTable->ControlsDisabled(); };
    analyzer.OnProgress = [&](TMlrAnalyzer&, int aPosition, int) {
        if (aPosition == 1)
            firedBeforeFirstTopic = fired;
    };
    // A zero timer fires when events are processed. The test runs no event loop itself, so the
    // timer depends on Analyze to process them.
    QTimer::singleShot(0, [&] { fired = true; });
    ASSERT_TRUE(analyzer.Analyze());
    EXPECT_TRUE(detachedInWalk);
    EXPECT_FALSE(topicsTable->ControlsDisabled());
    EXPECT_TRUE(firedBeforeFirstTopic);
    EXPECT_TRUE(recorder.editor.isNull()); // the temporary editor is gone
    EXPECT_EQ(analyzer.CurrentEditor(), nullptr);
}

// Asks the editor for the graphic of every picture it is shown.
class PictureAsker : public TMlrAnalyzerReporter {
public:
    using TMlrAnalyzerReporter::TMlrAnalyzerReporter;
    void CallBack(const QString&, RichItems&, const RichItem& Item, int, bool&) override
    {
        // CurrentEditor is null again after the run, so the graphic has to be asked for during the
        // walk.
        if (Item.kind == RichItemKind::Picture)
            sizes.push_back(GraphicOf(Parent()->CurrentEditor()->Document(), Item)->Size());
    }
    std::vector<QSize> sizes;
};

TEST_F(Engine, PicturesAreNeverDecoded)
{
    const QString picture = AddPicture(likPicture, QStringLiteral("Big"), editortest::MapPicture());
    const QString topic = AddTopic(QStringLiteral("Pictures"));
    MlrRichEdit& v = NewEditor();
    Add(v, Picture(picture), true);
    Add(v, TMlrRVItemImageMap(imageMap).item);
    Add(v, Run(QStringLiteral("text")));
    Store(v, topic);
    w.projects->SaveProject(); // the pictures' bytes are on the server now, read only when asked
    // A picture still in the cache could be read without a server call, and the last check would
    // then prove nothing.
    w.cache->InvalidateItems({});
    w.server->calls.clear();
    TMlrAnalyzer analyzer;
    PictureAsker asker(&analyzer);
    ASSERT_TRUE(analyzer.Analyze());
    // One entry, because the image map is an item of another kind. The picture answers with 1 x 1,
    // and the next check shows that its bytes weren't fetched for it.
    EXPECT_EQ(asker.sizes, std::vector<QSize>{QSize(1, 1)});
    EXPECT_TRUE(w.server->calls.filter(QStringLiteral("GetLibraryItemContent")).isEmpty()) << w.server->calls.join(' ').toStdString();
}

} // namespace
} // namespace analyzertest
