// The find and replace engine on the sample project through the real server library: the
// request checks, the result lines, replacement by text and by a library item read back
// with sqlite3 and md5sum, a project closed in the middle of Replace All, and Find All's
// scan of the stored streams against the loaded documents' own find, over the sample's
// topics and contents written by cbor2 (find_contents.py).
#include "DialogsWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/editor/dialogs/TMlrFindReplaceEngine.h"
#include "gui/platform/richtext/RichControls.h"
#include "libs/platform/richtext/RichStream.h"
#include "tests/support/TestPaths.h"
#include "tests/support/EditControls.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTextTable>
#include <tuple>

using namespace dialogstest;

namespace {

// A normal topic at the end of the tree holding these paragraphs.
QString AddTopic(const QString& aCaption, const QStringList& aParagraphs)
{
    const QString id = MlrTopics->CreateTopic();
    MlrTopics->SetTopicCaption(id, aCaption);
    mlr::richtext::MlrRichEdit* e = mlrtest::NewEditControl();
    QTextCursor c(&e->Document());
    for (int i = 0; i < aParagraphs.size(); ++i) {
        if (i)
            c.insertBlock();
        c.insertText(aParagraphs[i]);
    }
    MlrEditor->SetAsTopicContent(e, id);
    delete e;
    return id;
}

// The items of the stored content whose name is the library item.
int ItemsNamed(const QString& aTopicId, const QString& anItemId)
{
    mlr::richtext::MlrRichEdit* e = mlrtest::NewEditControl();
    MlrEditor->InsertTopicContent(e, aTopicId);
    int n = 0;
    mlr::richtext::RichItems items = e->Items();
    for (int i = 0; i < items.Count(); ++i)
        if (items.Item(i).name == anItemId)
            ++n;
    delete e;
    return n;
}

QString TopicText(const QString& aTopicId)
{
    mlr::richtext::MlrRichEdit* e = mlrtest::NewEditControl();
    MlrEditor->InsertTopicContent(e, aTopicId);
    const QString text = e->Document().toPlainText();
    delete e;
    return text;
}

// A result as the results list shows and locates it.
using Hit = std::tuple<QString, int, int, int, int>; // topic, start, length, line, column

QList<Hit> Hits(const TMlrFindResults& aResults)
{
    QList<Hit> hits;
    for (const TMlrFindResult& r : aResults)
        hits << Hit{r.NodeId, r.SelStart, r.SelLength, r.SelLine, r.SelColumn};
    return hits;
}

// The matches of the document's own find, one after the other from its start.
QList<Hit> DocumentHits(const QString& aTopicId, QTextDocument& aDoc, const QString& aText, QTextDocument::FindFlags aFlags)
{
    QList<Hit> hits;
    for (QTextCursor at(&aDoc);;) {
        at = aDoc.find(aText, at, aFlags);
        if (at.isNull())
            break;
        int line = 0, column = 0;
        TMlrFindReplaceEngine::CaretLineAndColumn(at, line, column);
        hits << Hit{aTopicId, at.selectionStart(), at.selectionEnd() - at.selectionStart(), line, column};
        at.clearSelection();
    }
    return hits;
}

// What Find All gave before it scanned streams: each normal topic loaded into a hidden
// editor, searched by its document.
QList<Hit> LoadedHits(const QStringList& anIds, const TMlrFindReplaceEngine& anEngine)
{
    QList<Hit> hits;
    mlr::richtext::MlrRichEdit* edit = mlrtest::NewEditControl();
    for (const QString& id : anIds) {
        if (MlrTopics->GetTopicKind(id) != tkNormal)
            continue;
        MlrEditor->Clear(edit);
        MlrEditor->InsertTopicContent(edit, id);
        hits += DocumentHits(id, edit->Document(), anEngine.FindText, anEngine.Flags(true));
    }
    delete edit;
    return hits;
}

// The hits only one list has, each with its topic's name: empty when the lists are equal.
std::string Differences(const QList<Hit>& aFound, const QList<Hit>& anExpected, const QHash<QString, QString>& aNames)
{
    std::string out;
    const auto name = [&](const Hit& h) {
        return QStringLiteral("%1 at %2+%3 line %4 column %5")
            .arg(aNames.value(std::get<0>(h)), QString::number(std::get<1>(h)), QString::number(std::get<2>(h)),
                 QString::number(std::get<3>(h)), QString::number(std::get<4>(h)))
            .toStdString();
    };
    for (const Hit& h : aFound)
        if (!anExpected.contains(h))
            out += "\n  only found: " + name(h);
    for (const Hit& h : anExpected)
        if (!aFound.contains(h))
            out += "\n  only expected: " + name(h);
    if (out.empty() && aFound != anExpected)
        out = "\n  the same hits in another order";
    return out;
}

QStringList Lines(const TMlrFindResults& aResults)
{
    QStringList out{TMlrFindReplaceEngine::HeaderLine(aResults.size())};
    for (const TMlrFindResult& r : aResults)
        out << TMlrFindReplaceEngine::ResultLine(r);
    return out;
}

} // namespace

class FindEngine : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        one = AddTopic("Zebra one", {"A zebrafish swims.", "Two Zebrafish and zebrafishes here."});
        two = AddTopic("Zebra two", {"No match here.", "", "end zebrafish"});
    }
    QString one, two;
};

TEST_F(FindEngine, RequestChecks)
{
    TMlrFindReplaceEngine e;
    EXPECT_EQ(e.CheckRequest(true, one), "The text to find is empty. Specify which text to find.");
    e.FindText = "zebrafish";
    const QString noTopic = "No topic is currently selected or the topic does not contain any content. Select a topic with content "
                            "to perform the search.";
    EXPECT_EQ(e.CheckRequest(true, QString()), noTopic);
    EXPECT_EQ(e.CheckRequest(true, ProjectTopicId), noTopic);
    EXPECT_EQ(e.CheckRequest(true, Topic("Contact support online")), noTopic) << "a URL topic";
    EXPECT_EQ(e.CheckRequest(true, one), QString());
    EXPECT_EQ(e.CheckRequest(false, ProjectTopicId), QString()) << "the whole project needs no current topic";
}

TEST_F(FindEngine, FindAllResultLinesAndOptions)
{
    struct Case {
        const char* name;
        bool matchCase, wholeWord;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {"any case, parts of words", false, false,
         {"Search results: 4 items found...", "... in topic \"Zebra one\" at Line: 1 - Column: 12",
          "... in topic \"Zebra one\" at Line: 2 - Column: 14", "... in topic \"Zebra one\" at Line: 2 - Column: 28",
          "... in topic \"Zebra two\" at Line: 3 - Column: 14"}},
        {"match case", true, false,
         {"Search results: 3 items found...", "... in topic \"Zebra one\" at Line: 1 - Column: 12",
          "... in topic \"Zebra one\" at Line: 2 - Column: 28", "... in topic \"Zebra two\" at Line: 3 - Column: 14"}},
        {"whole words", false, true,
         {"Search results: 3 items found...", "... in topic \"Zebra one\" at Line: 1 - Column: 12",
          "... in topic \"Zebra one\" at Line: 2 - Column: 14", "... in topic \"Zebra two\" at Line: 3 - Column: 14"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMlrFindReplaceEngine e;
        e.FindText = "zebrafish";
        e.MatchCase = c.matchCase;
        e.MatchWholeWord = c.wholeWord;
        e.SearchForward = false; // Find All lists in document order all the same
        const TMlrFindResults results = e.SearchTopics(TMlrFindReplaceEngine::ProjectTopicIds());
        EXPECT_EQ(Lines(results), c.lines);
    }
    TMlrFindReplaceEngine e;
    e.FindText = "zebrafish";
    const TMlrFindResults r = e.SearchTopic(one);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].NodeId, one);
    EXPECT_EQ(r[0].SelStart, 2);
    EXPECT_EQ(r[0].SelLength, 9);
    EXPECT_EQ(r[1].SelStart, 19 + 4) << "the paragraph end counts one";
    EXPECT_TRUE(e.SearchTopic(Topic("Contact support online")).isEmpty()) << "not a normal topic";
}

TEST_F(FindEngine, ReplaceAllByTextAndByALibraryItem)
{
    TMlrFindReplaceEngine text;
    text.FindText = "zebrafish";
    text.MatchWholeWord = true;
    text.ReplaceWith = TMlrReplaceWith::Text;
    text.ReplaceText = "zebrafish zebrafish"; // holds the word itself: the search goes on after it
    EXPECT_EQ(text.SearchTopic(two).size(), 1);
    EXPECT_EQ(TopicText(two), QString("No match here.\n\nend zebrafish zebrafish"));

    const TMlrLibraryItemsInfoArray variables = MlrLibraryItems->GetItemList({likVariable});
    ASSERT_FALSE(variables.empty());
    const QString item = variables.front().Id;
    const QString others = "select * from topics where kind<>0 order by idtopics";
    const QString othersContent =
        "select idtopics, hex(content) from topicscontent where idtopics in (select idtopics from topics where kind<>0) order by idtopics";
    ASSERT_TRUE(world->w->Save());
    QString before;
    Reopen([&] { before = SqlMd5(others) + SqlMd5(othersContent); });
    ASSERT_NE(before.left(32), "d41d8cd98f00b204e9800998ecf8427e") << "the other kinds' rows were read";

    TMlrFindReplaceEngine lib;
    lib.FindText = "zebrafish";
    lib.ReplaceWith = TMlrReplaceWith::LibraryItem;
    lib.LibraryItemId = item;
    const TMlrFindResults results = lib.SearchTopics(TMlrFindReplaceEngine::ProjectTopicIds());
    EXPECT_EQ(results.size(), 5);
    EXPECT_EQ(ItemsNamed(one, item), 3);
    EXPECT_EQ(ItemsNamed(two, item), 2) << "the text replacement doubled the last one";
    EXPECT_FALSE(TopicText(one).contains("ebrafish", Qt::CaseInsensitive));
    ASSERT_TRUE(world->w->Save());
    Reopen([&] {
        EXPECT_EQ(SqlMd5(others) + SqlMd5(othersContent), before) << "the other kinds' rows are unchanged";
        EXPECT_NE(Sql(QStringLiteral("select count(*) from topicscontent where idtopics='%1'").arg(one)), "0");
    });
    EXPECT_EQ(ItemsNamed(one, item), 3) << "stored";
}

TEST_F(FindEngine, ProjectClosedDuringReplaceAllEndsIt)
{
    TMlrFindReplaceEngine e;
    e.FindText = "zebrafish";
    e.ReplaceWith = TMlrReplaceWith::Text;
    e.ReplaceText = "x";
    QStringList ids = TMlrFindReplaceEngine::ProjectTopicIds();
    ids.move(ids.indexOf(one), 0);
    int calls = 0;
    const TMlrFindResults results = e.SearchTopics(ids, [&](int, int) {
        if (++calls == 1)
            MlrProjects->CloseProject();
        world->w->Flush();
        return true;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(results.size(), 3);
    EXPECT_FALSE(TMlrFindReplaceEngine::ProjectOpen());
}

TEST_F(FindEngine, FindInEditorForwardAndBackward)
{
    mlr::richtext::MlrRichEdit* ed = mlrtest::NewEditControl();
    MlrEditor->InsertTopicContent(ed, one);
    ed->moveCursor(QTextCursor::Start);
    TMlrFindReplaceEngine e;
    e.FindText = "zebrafish";
    QList<int> starts;
    while (e.FindInEditor(*ed, false))
        starts << ed->textCursor().selectionStart();
    EXPECT_EQ(starts, (QList<int>{2, 23, 37}));
    e.SearchForward = false;
    starts.clear();
    while (e.FindInEditor(*ed, false))
        starts << ed->textCursor().selectionStart();
    EXPECT_EQ(starts, (QList<int>{23, 2}));
    // Replace with no selection only searches; with one, replaces and moves on.
    e.SearchForward = true;
    e.ReplaceWith = TMlrReplaceWith::Text;
    e.ReplaceText = "cod";
    QTextCursor c = ed->textCursor();
    c.setPosition(0);
    ed->setTextCursor(c);
    EXPECT_TRUE(e.FindInEditor(*ed, true));
    EXPECT_EQ(ed->textCursor().selectionStart(), 2);
    EXPECT_TRUE(e.FindInEditor(*ed, true));
    EXPECT_EQ(ed->textCursor().selectionStart(), 23 - 6);
    EXPECT_TRUE(ed->Document().toPlainText().startsWith("A cod swims."));
    delete ed;
}

// Find All scans the stored streams before it loads a topic: whatever the document's own
// find matches must still be found, a word split over runs of two formats, in a table cell,
// across a no-break space, on every topic of the sample too.
TEST_F(FindEngine, FindAllFindsWhatTheLoadedDocumentHolds)
{
    const QString split = MlrTopics->CreateTopic();
    MlrTopics->SetTopicCaption(split, "Zebra split");
    {
        mlr::richtext::MlrRichEdit* e = mlrtest::NewEditControl();
        QTextCursor c(&e->Document());
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        c.insertText("A zeb", bold);
        c.insertText("rafish in two runs, a zebra\u00A0fish held by a no-break space.", QTextCharFormat());
        c.insertBlock();
        QTextTable* table = c.insertTable(1, 2);
        QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
        cell.insertText("cell zebrafish");
        MlrEditor->SetAsTopicContent(e, split);
        delete e;
    }
    const QStringList ids = TMlrFindReplaceEngine::ProjectTopicIds();
    for (const QString needle : {"zebrafish", "zebra fish", "ZEB", "the", "e", "Harbor", "ion t"}) {
        for (const bool matchCase : {false, true}) {
            SCOPED_TRACE(needle.toStdString() + (matchCase ? " match case" : ""));
            TMlrFindReplaceEngine e;
            e.FindText = needle;
            e.MatchCase = matchCase;
            EXPECT_EQ(Hits(e.SearchTopics(ids)), LoadedHits(ids, e));
            EXPECT_EQ(e.LoadedTopics(), 0) << "every stored content scanned, none loaded";
        }
    }
    TMlrFindReplaceEngine e;
    e.FindText = "zebrafish";
    EXPECT_EQ(e.SearchTopic(split).size(), 2) << "the split word and the table cell";
}

// Contents written by an outside writer to hold what a scan of streams can get wrong: Find
// All gives for each exactly the results of the loaded document's find (start, length, line
// and column) with every option, the same as a document loaded as the topic editor loads
// it, and loads no topic but a stream it can't vouch for.
TEST_F(FindEngine, FindAllScanEqualsTheDocumentsFindOverVariedContents)
{
    QTemporaryDir out;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {mlrtest::SourceDir() + QStringLiteral("/tests/gui/editor/dialogs/find_contents.py"), out.path()});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QStringList ids;
    QHash<QString, QByteArray> streams;
    QHash<QString, QString> names;
    for (const QString& name : QDir(out.path()).entryList({QStringLiteral("*.cbor")}, QDir::Files, QDir::Name)) {
        QFile f(QDir(out.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString id = MlrTopics->CreateTopic();
        MlrTopics->SetTopicCaption(id, name);
        streams[id] = f.readAll();
        names[id] = name;
        MlrTopics->SetTopicContent(id, streams[id]);
        ids << id;
    }
    ASSERT_EQ(ids.size(), 12);
    const QStringList unsure = {ids[10], ids[11]}; // the refused stream and the bytes that are none
    ASSERT_FALSE(mlr::richtext::StreamReadable(streams[ids[10]]));
    ASSERT_FALSE(mlr::richtext::StreamText(streams[ids[11]]));

    const QStringList needles = {"quokka", "QUOKKA", "ka qu", "quokka quokka", "k", "a", "a a", " ", "\u00a0",
                                 "stra\u00dfe", "STRASSE", "\u03c3", "\u03a3\u03af", "\u03c2", "kelvin", "sun", "caf\u00e9",
                                 "istanbul", "\U0001F600", "\U0001F600\U0001F600", "\ufeffquokka", "\ufffc", "quo\ufffckka",
                                 "tail quokka", "merged quokka", "lorem ipsum dolor lorem", "quokka_", "2quokka", "-quokka-", "a-",
                                 "variable", "note", "https"};
    const struct {
        bool matchCase, wholeWord;
    } options[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    int total = 0;
    QSet<QString> topicsHit;
    for (const QString& needle : needles)
        for (const auto& o : options) {
            SCOPED_TRACE(needle.toStdString() + (o.matchCase ? ", match case" : "") + (o.wholeWord ? ", whole words" : ""));
            TMlrFindReplaceEngine e;
            e.FindText = needle;
            e.MatchCase = o.matchCase;
            e.MatchWholeWord = o.wholeWord;
            const QList<Hit> found = Hits(e.SearchTopics(ids));
            const QList<Hit> loaded = LoadedHits(ids, e);
            EXPECT_EQ(Differences(found, loaded, names), "") << "against the loaded document";
            EXPECT_LE(e.LoadedTopics(), 2) << "only the streams the scan can't vouch for are loaded";
            // A document loaded as the topic editor loads a topic finds the same.
            QList<Hit> shown;
            for (const QString& id : ids) {
                QTextDocument doc;
                mlr::richtext::RichStyle style;
                try {
                    mlr::richtext::LoadStream(streams[id], doc, style);
                } catch (const mlr::richtext::RichStreamError&) {
                    EXPECT_TRUE(unsure.contains(id)) << names[id].toStdString();
                    continue;
                }
                shown += DocumentHits(id, doc, needle, e.Flags(true));
            }
            EXPECT_EQ(Differences(found, shown, names), "") << "against the topic editor's document";
            total += int(found.size());
            for (const Hit& h : found)
                topicsHit << std::get<0>(h);
            for (const TMlrFindResult& r : e.SearchTopics(unsure))
                ADD_FAILURE() << "a result in a content that doesn't load: " << names[r.NodeId].toStdString();
        }
    EXPECT_GT(total, 500) << "the contents hold many matches";
    EXPECT_EQ(topicsHit.size(), 10) << "every content that loads has some";
}
