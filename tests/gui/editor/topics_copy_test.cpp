// Copying and pasting topic subtrees through the clipboard and the real project server:
// the payload as Python splits it, the paste cases as sqlite3 finds them after a save and
// the pasted contents as cbor2 reads them.
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTopicsCopy.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/MlrTopicClipboard.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "tests/libs/content/library/LibraryWorld.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/EditControls.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <iostream>
#include <unistd.h>

using namespace mlr::richtext;

namespace {

// A picture library item of one colour, stored as PNG.
QString AddPicture(libtest::LibraryWorld& w, const QString& aCaption, const QColor& aColor)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(aColor);
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes straight into png, so the array holds the encoded file as soon as save
    // returns.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString id = w.AddItem(likPicture, aCaption);
    // Extension and content are set on the id that AddItem hands back, so the item has to be added
    // first.
    w.items->SetItemExtension(id, QStringLiteral("png"));
    w.items->SetItemContent(id, png);
    return id;
}

// The item has no text of its own: its name carries the library item's id, which is how a stored
// picture is found again in StoredItems as "=id=".
RichItem PictureItem(const QString& anItemId)
{
    RichItem pic;
    pic.kind = RichItemKind::Picture;
    pic.styleNo = kPictureStyleNo;
    pic.name = anItemId;
    return pic;
}

// Topics under the project topic: Chapter (help id chapter, context 20) with A (a, 21) and
// B (b, 22), B linking to A, to Chapter and to Outside; then Outside (outside, 30). A holds
// a library picture, B a keyword and a meta row.
class TopicsCopy : public mlrtest::RealLibraryTest {
protected:
    // Builds the topics, gives them help data, contents, a keyword and a meta row, then saves and
    // closes so that the snapshot in before is taken from the file. The project is opened again at
    // the end, because the tests start by copying from the running server.
    void SetUp() override
    {
        project = dir.filePath(QStringLiteral("copy.mlr"));
        ASSERT_FALSE(w.projects->NewProject(project).isEmpty());
        RegisterMlrRVItems();
        editor = w.objects.Make<TMlrEditor>(&MlrEditor);
        helper = w.objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
        keywords = w.objects.Make<TMlrKeywords>(&MlrKeywords, &w.Clone(QStringLiteral("tbl_keywords")));
        topicsKeywords = w.objects.Make<TMlrTopicsKeywords>(&MlrTopicsKeywords, &w.Clone(QStringLiteral("tbl_topics_keywords")));
        meta = w.objects.Make<TMlrTopicsMeta>(&MlrTopicsMeta, &w.Clone(QStringLiteral("tbl_topicsmeta")));
        QStringList ids;
        // A leading tab puts a caption one level below the one before it, and the ids come back in
        // the order of the captions. That is why ids[1] and ids[2] are Chapter's children and
        // ids[3] is its sibling.
        w.topics->CreateMultipleTopics({QStringLiteral("Chapter"), QStringLiteral("\tA"), QStringLiteral("\tB"), QStringLiteral("Outside")},
                                       w.topics->GetProjectTopic(), &ids);
        chapter = ids[0], a = ids[1], b = ids[2], outside = ids[3];
        // Counts up through the loop: Chapter gets 20, A 21 and B 22. The cut test sorts by these
        // numbers and expects them unchanged.
        int context = 20;
        for (const auto& [id, help] : std::vector<std::pair<QString, QString>>{{chapter, "chapter"}, {a, "a"}, {b, "b"}}) {
            w.topics->SetTopicHelpId(id, help);
            w.topics->SetTopicHelpContext(id, context++);
        }
        w.topics->SetTopicHelpId(outside, QStringLiteral("outside"));
        w.topics->SetTopicHelpContext(outside, 30);

        picture = AddPicture(w, QStringLiteral("Green"), QColor(0x20, 0x90, 0x30));
        const RichItem pic = PictureItem(picture);
        SetContent(a, {Text(QStringLiteral("Topic A ")), pic});
        // Two of B's links point into the subtree that the tests copy and one points out of it. A
        // pasted copy must redirect the first two to its new topics and leave the third alone, so
        // one topic covers both cases.
        SetContent(b, {Text(QStringLiteral("to A"), QStringLiteral("topiclink,%1,,").arg(a)),
                       Text(QStringLiteral("to Chapter"), QStringLiteral("topiclink,%1,,").arg(chapter)),
                       Text(QStringLiteral("to Outside"), QStringLiteral("topiclink,%1,,").arg(outside))});
        keyword = keywords->CreateKeyword();
        ASSERT_TRUE(topicsKeywords->AssociateTopicWithKeyword(b, keyword));
        // A refused cut must leave this row in place, while a cut that is pasted leaves none for
        // B. It therefore shows whether a refused paste had already begun to remove the original.
        meta->SetItemMetaStringValue(b, QStringLiteral("note"), QStringLiteral("kept here"));
        // The server holds the file exclusively while it is open: sqlite3 reads it closed.
        SaveAndClose();
        before = Topics();
        ASSERT_FALSE(w.projects->OpenProject(project, false).isEmpty());
    }
    void SaveAndClose()
    {
        w.projects->SaveProject();
        w.projects->CloseProject();
    }

    // An item with a tag becomes a link by also getting "#" as its target; without a tag both stay
    // empty and the item is plain text.
    static RichItem Text(const QString& aText, const QString& aLink = {})
    {
        RichItem item;
        item.text = aText;
        item.tag = aLink;
        item.linkTarget = aLink.isEmpty() ? QString() : QStringLiteral("#");
        return item;
    }
    // Stores contents the way the editor does: the items are inserted into a real edit control,
    // which is then saved as the topic's content. The control belongs to this method, which
    // deletes it once the content is stored.
    void SetContent(const QString& aTopic, const std::vector<RichItem>& anItems)
    {
        MlrRichEdit* edit = mlrtest::NewEditControl();
        QTextCursor c(&edit->Document());
        c.beginEditBlock();
        for (const RichItem& item : anItems)
            InsertItem(edit->Style(), c, item, false);
        c.endEditBlock();
        editor->SetAsTopicContent(edit, aTopic);
        delete edit;
    }
    QString Sql(const QString& aQuery) { return mlrtest::SqliteShell(project, aQuery); }
    // "name=tag" of every item of a topic's stored content, as cbor2 reads it.
    QString StoredItems(const QString& aTopic)
    {
        // The topic's id is part of the file name, so reading A and B in one test doesn't
        // overwrite either file. The script prints text, name and tag of an item with "=" between
        // them and "|" between items: a link reads "to A==topiclink,id,," and a picture "=id=".
        const QString file = dir.filePath(QStringLiteral("content-%1.bin").arg(aTopic));
        Sql(QStringLiteral("SELECT writefile('%1', content) FROM topicscontent WHERE idtopics = '%2'").arg(file, aTopic));
        const auto r = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                           {QStringLiteral("-c"),
                                            QStringLiteral("import cbor2, sys\n"
                                                           "d = cbor2.loads(open(sys.argv[1], 'rb').read())\n"
                                                           "print('|'.join(i.get('text', '') + '=' + i.get('name', '') + '=' + i.get('tag', '') for i in d['items']))\n"),
                                            file});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    }
    // A snapshot of the topics table as one string, for comparing before and after. The rows are
    // sorted by id to make two snapshots comparable, and ifnull is needed because joining a NULL
    // makes the whole row NULL, which group_concat would drop silently. Contents, keywords, meta
    // rows and the order among siblings are not in it.
    QString Topics()
    {
        return Sql(QStringLiteral("SELECT group_concat(idtopics || ':' || ifnull(idparent, '') || ':' || caption || ':' || "
                                  "ifnull(helpid, '') || ':' || ifnull(helpcontext, '') || ':' || ifnull(headertext, ''), ';') "
                                  "FROM (SELECT * FROM topics ORDER BY idtopics)"));
    }
    QByteArray Payload()
    {
        // A missing payload is reported with EXPECT, since ASSERT can't be used in a method that
        // returns a value. The caller then goes on with an empty array.
        const std::optional<QByteArray> p = MlrTopicClipboard();
        EXPECT_TRUE(p.has_value());
        return p.value_or(QByteArray());
    }
    // The clipboard's payload read back.
    TMlrTopicsCopyInfo Copied()
    {
        TMlrTopicsCopyInfo info;
        QBuffer buffer;
        buffer.setData(Payload());
        buffer.open(QIODevice::ReadOnly);
        info.ReadFromStream(buffer);
        return info;
    }
    // Looks at direct children only and returns the first with that caption, or an empty string if
    // there is none.
    QString ChildId(const QString& aParent, const QString& aCaption)
    {
        for (const TMlrTopicsInfo& t : w.topics->GetTopicDirectChildrenList(aParent))
            if (t.Caption == aCaption)
                return t.Id;
        return QString();
    }

    // Declared before w, so it is destroyed after it: the world is gone by the time the folder
    // with the project file is removed.
    QTemporaryDir dir;
    QString project;
    libtest::LibraryWorld w{nullptr, nullptr};
    // These are made through w.objects in SetUp, and the fixture never deletes them itself.
    TMlrEditor* editor = nullptr;
    TMlrEditorHelper* helper = nullptr;
    TMlrKeywords* keywords = nullptr;
    TMlrTopicsKeywords* topicsKeywords = nullptr;
    TMlrTopicsMeta* meta = nullptr;
    QString chapter, a, b, outside, picture, keyword;
    QString before; // the topics as saved by SetUp
};

// The payload is one leading line and then 17 lines for each topic, so four topics give 1 + 4 * 17
// = 69. The script also requires that there is no byte order mark, that every line feed belongs to
// a CR LF pair and that the last line is ended too, which leaves one empty string after the split.
TEST_F(TopicsCopy, PayloadHasSeventeenLinesATopicAsPythonSplitsIt)
{
    // A grandchild, so the tree is the two children and a grandchild of the copied topic.
    QStringList more;
    w.topics->CreateMultipleTopics({QStringLiteral("A one")}, a, &more);
    w.topics->CopyTopicToClipboard(chapter, false);
    const QString file = dir.filePath(QStringLiteral("payload.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Payload());
    f.close();
    const auto r = mlrtest::RunProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\n"
                        "data = open(sys.argv[1], 'rb').read()\n"
                        "assert not data.startswith(b'\\xef\\xbb\\xbf')\n"
                        "assert data.count(b'\\n') == data.count(b'\\r\\n')\n"
                        "lines = data.decode('utf-8').split('\\r\\n')\n"
                        "assert lines[-1] == ''\n"
                        "lines = lines[:-1]\n"
                        "blocks = [lines[1 + 17 * i: 18 + 17 * i] for i in range((len(lines) - 1) // 17)]\n"
                        "print(len(lines), lines[0], ','.join(b[4] for b in blocks), ','.join(str(len(b[7]) > 0) for b in blocks),"
                        " ','.join(b[16] for b in blocks))\n"),
         file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Chapter first, the grandchild right after its parent; only A and B hold content.
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), QStringLiteral("69 False Chapter,A,A one,B False,True,False,True ,,,"));
}

TEST_F(TopicsCopy, AMultiLineHeaderTextRoundTrips)
{
    // Holds both a CR LF and a lone line feed, because the two must come back as they were and not
    // be turned into one kind.
    const QString header = QStringLiteral("First line\r\nSecond line\nThird line");
    w.topics->SetTopicHeaderText(a, header);
    w.topics->CopyTopicToClipboard(a, false);
    // One topic without children has 1 + 17 line ends. A header break written as it stands would
    // add a nineteenth and shift the fields behind it.
    EXPECT_EQ(Payload().count("\r\n"), 17 + 1);
    const TMlrTopicsCopyInfo info = Copied();
    ASSERT_EQ(info.aTopicList.size(), 1);
    EXPECT_EQ(info.aTopicList[0].headertext, header);
    w.topics->PasteTopicFromClipboard(outside);
    EXPECT_EQ(w.topics->GetTopicHeaderText(ChildId(outside, QStringLiteral("A"))), header);
}

// The damage sits in the second topic or the leading line, so in three of the cases Chapter's own
// block is intact. A paste that created topics while still reading would leave a copy of Chapter
// behind, which the comparison at the end would show.
TEST_F(TopicsCopy, BadPayloadsRaiseAndChangeNothing)
{
    w.topics->CopyTopicToClipboard(chapter, false);
    const QStringList good = QString::fromUtf8(Payload()).split(QStringLiteral("\r\n"));
    // Returns the good payload with a single line replaced. Index 1 + 17 + n is line n of the
    // second topic, A: 20 is its order and 25 its content.
    const auto with = [&](int aLine, const QString& aText) {
        QStringList lines = good;
        lines[aLine] = aText;
        return lines.join(QStringLiteral("\r\n")).toUtf8();
    };
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"first line", with(0, QStringLiteral("Perhaps"))},
        {"order", with(1 + 17 + 2, QStringLiteral("second"))},
        {"truncated", good.mid(0, 1 + 17 + 9).join(QStringLiteral("\r\n")).toUtf8()},
        {"content", with(1 + 17 + 7, QStringLiteral("QUJD"))}, // Base64, but no content
    };
    for (const auto& [what, payload] : cases) {
        MlrSetTopicClipboard(payload);
        EXPECT_ANY_THROW(w.topics->PasteTopicFromClipboard(outside)) << what;
    }
    // One check after the loop is enough for the four cases, as a change made by any of them would
    // still be there.
    SaveAndClose();
    EXPECT_EQ(Topics(), before);
}

TEST_F(TopicsCopy, ACopyPastedUnderItselfMakesNewTopicsLinkedAmongThemselves)
{
    // Passing false makes a copy and true a cut. The copy gets new ids, help ids and contexts,
    // while the cut tests below expect the old ones.
    w.topics->CopyTopicToClipboard(chapter, false);
    w.topics->PasteTopicFromClipboard(chapter);
    SaveAndClose();
    const QString copy = Sql(QStringLiteral("SELECT idtopics FROM topics WHERE idparent = '%1' AND caption = 'Chapter'").arg(chapter));
    // An id has 32 characters, so this also proves that exactly one row was found: none would give
    // an empty string and two a longer one.
    ASSERT_EQ(copy.size(), 32);
    // The copy is placed behind the existing children, and as "chapter" is taken as a help id it
    // becomes "chapter1". In the same way the copies of A and B get "a1" and "b1".
    EXPECT_EQ(Sql(QStringLiteral("SELECT group_concat(caption || ':' || helpid, ',') FROM (SELECT * FROM topics WHERE "
                                 "idparent = '%1' ORDER BY \"order\")").arg(chapter)),
              QStringLiteral("A:a,B:b,Chapter:chapter1"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT group_concat(caption || ':' || helpid, ',') FROM (SELECT * FROM topics WHERE "
                                 "idparent = '%1' ORDER BY \"order\")").arg(copy)),
              QStringLiteral("A:a1,B:b1"));
    // Four topics had a context from SetUp and the three copies add one each, so 7 distinct values
    // mean that no copy shares a context with another topic.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(DISTINCT helpcontext) FROM topics WHERE helpcontext IS NOT NULL AND helpcontext <> 0")),
              QStringLiteral("7"));
    const QString copyA = Sql(QStringLiteral("SELECT idtopics FROM topics WHERE idparent = '%1' AND caption = 'A'").arg(copy));
    const QString copyB = Sql(QStringLiteral("SELECT idtopics FROM topics WHERE idparent = '%1' AND caption = 'B'").arg(copy));
    // The links to A and Chapter name the copies now, and the one to Outside still names the
    // original, which wasn't copied.
    EXPECT_EQ(StoredItems(copyB), QStringLiteral("to A==topiclink,%1,,|to Chapter==topiclink,%2,,|to Outside==topiclink,%3,,")
                                      .arg(copyA, copy, outside));
    // The picture is this project's: the copy names the same library item.
    EXPECT_EQ(StoredItems(copyA), QStringLiteral("Topic A ==|=%1=").arg(picture));
    // The original B has a keyword; a copy doesn't take the association along.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topics_keywords WHERE idtopic = '%1'").arg(copyB)), QStringLiteral("0"));
}

TEST_F(TopicsCopy, ACutPastedElsewhereKeepsIdsHelpIdsContextsAndKeywords)
{
    const QString contentB = StoredItems(b);
    w.topics->CopyTopicToClipboard(chapter, true);
    w.topics->PasteTopicFromClipboard(outside);
    SaveAndClose();
    // The ids are the ones from before the cut, and of the three only Chapter has a new parent,
    // Outside. A and B still hang below Chapter.
    EXPECT_EQ(Sql(QStringLiteral("SELECT group_concat(idtopics || ':' || idparent || ':' || helpid || ':' || helpcontext, ',') FROM "
                                 "(SELECT * FROM topics WHERE helpid IN ('chapter', 'a', 'b') ORDER BY helpcontext)")),
              QStringLiteral("%1:%2:chapter:20,%3:%1:a:21,%4:%1:b:22").arg(chapter, outside, a, b));
    // The project topic and the four from SetUp: the cut moved the subtree and left no second one
    // behind.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topics")), QStringLiteral("5"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT idkeyword FROM topics_keywords WHERE idtopic = '%1'").arg(b)), keyword);
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topicsmeta WHERE idtopic = '%1'").arg(b)), QStringLiteral("0"));
    // With the ids kept, B's links are still right, so its content must be the same as before,
    // where a copy has its links rewritten.
    EXPECT_EQ(StoredItems(b), contentB);
    EXPECT_EQ(StoredItems(a), QStringLiteral("Topic A ==|=%1=").arg(picture));
}

TEST_F(TopicsCopy, AContentOfAForeignFormatIsCopiedAsStored)
{
    const QByteArray foreign("-8 1 0\r\n{\\rtf1 an older editor's document}");
    // Set directly as bytes, past the editor, so the content isn't in the form the editor stores.
    // The payload carries it in Base64, and decoding that must give the same bytes back.
    w.topics->SetTopicContent(outside, foreign);
    w.topics->CopyTopicToClipboard(outside, false);
    const TMlrTopicsCopyInfo info = Copied();
    ASSERT_EQ(info.aTopicList.size(), 1);
    EXPECT_EQ(QByteArray::fromBase64(info.aTopicList[0].content.toLatin1()), foreign);
}

TEST_F(TopicsCopy, AMissingTargetPastesUnderTheProjectTopic)
{
    w.topics->CopyTopicToClipboard(a, false);
    // An id of the usual length that no topic in the project has. The paste falls back to the
    // project topic and adds the copy as its last child, after Outside.
    w.topics->PasteTopicFromClipboard(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    SaveAndClose();
    EXPECT_EQ(Sql(QStringLiteral("SELECT group_concat(caption, ',') FROM (SELECT * FROM topics WHERE idparent = '%1' ORDER BY \"order\")")
                      .arg(ProjectTopicId)),
              QStringLiteral("Chapter,Outside,A"));
}

TEST_F(TopicsCopy, ACutIntoItsOwnSubtreeIsRefused)
{
    w.topics->CopyTopicToClipboard(chapter, true);
    // Covers the cut topic itself and a topic below it. The second round pastes the same
    // clipboard, which the first refusal must not have used up.
    for (const QString& target : {chapter, a}) {
        try {
            w.topics->PasteTopicFromClipboard(target);
            // Reached only if the paste didn't throw. An exception of another type isn't caught
            // here and fails the test as well.
            ADD_FAILURE() << "pasted";
        } catch (const mlr::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("A topic can't be pasted into its own subtree."));
        }
    }
    SaveAndClose();
    EXPECT_EQ(Topics(), before);
    // The snapshot says nothing about meta rows, so B's is counted separately; a cut that had gone
    // through would have removed it.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topicsmeta WHERE idtopic = '%1'").arg(b)), QStringLiteral("1"));
}

} // namespace

// ---------------------------------------------------------------- two instances
//
// The clipboard between two running programs needs a display: the test starts a pasting
// peer under xvfb-run (X11 through Qt's xcb platform), which starts a copying peer on the
// same display and pastes what it copied while it is still running.


namespace {

// The first variable selects which peer test a process runs, the second names the folder in which
// both peers put their projects and where the parent test later reads the result.
const char* const kRole = "MLR_PEER_ROLE";
const char* const kFolder = "MLR_PEER_DIR";

// A project of its own with the editor services, as a running program has them.
struct PeerWorld {
    explicit PeerWorld(const QString& aProject)
    {
        // A constructor can't use ASSERT, so the failure is thrown; googletest reports an
        // exception from a test body as a failed test.
        if (w.projects->NewProject(aProject).isEmpty())
            throw std::runtime_error("the peer's project doesn't open");
        RegisterMlrRVItems();
        editor = w.objects.Make<TMlrEditor>(&MlrEditor);
        w.objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
    }
    libtest::LibraryWorld w{nullptr, nullptr};
    TMlrEditor* editor = nullptr;
};

class TwoInstances : public mlrtest::RealLibraryTest {};

TEST_F(TwoInstances, ATopicCopiedInOneInstancePastesIntoAnotherProject)
{
    // Without this a process started with a role could start peers of its own.
    if (qEnvironmentVariableIsSet(kRole))
        GTEST_SKIP() << "a peer runs only its own role";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QTemporaryDir dir;
    // The -a option lets xvfb-run look for a free display number, so runs side by side don't
    // collide. The program started is this same test binary, narrowed to the pasting peer by its
    // filter.
    const auto r = mlrtest::RunProgram(
        xvfb, {QStringLiteral("-a"), QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=TwoInstancesPeer.Paste")},
        {QStringLiteral("%1=paste").arg(QLatin1String(kRole)), QStringLiteral("%1=%2").arg(QLatin1String(kFolder), dir.path()),
         QStringLiteral("MLR_TEST_PLATFORM=xcb")},
        180000);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // The exit code alone isn't enough, because a run in which the peer was skipped also ends with
    // 0. The count shows that its body really ran.
    ASSERT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.out.toStdString();
    const QString target = dir.filePath(QStringLiteral("target.mlr"));
    // Writes each topic as "caption<parent", with "project" standing for the project topic. It
    // shows that the child came along and hangs below the pasted topic, not beside it.
    EXPECT_EQ(mlrtest::SqliteShell(target, QStringLiteral("SELECT group_concat(t.caption || '<' || iif(t.idparent = '%1', 'project', "
                                                          "p.caption), ',') FROM topics t JOIN topics p ON p.idtopics = t.idparent "
                                                          "WHERE t.caption LIKE 'Shared%'").arg(ProjectTopicId)),
              QStringLiteral("Shared<project,Shared child<Shared"));
    const QString content = dir.filePath(QStringLiteral("shared.bin"));
    mlrtest::SqliteShell(target, QStringLiteral("SELECT writefile('%1', c.content) FROM topicscontent c JOIN topics t "
                                                "ON t.idtopics = c.idtopics WHERE t.caption = 'Shared'").arg(content));
    const auto py = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                        {QStringLiteral("-c"),
                                         QStringLiteral("import cbor2, sys\n"
                                                        "d = cbor2.loads(open(sys.argv[1], 'rb').read())\n"
                                                        "print('|'.join(i.get('text', '') or i.get('name', '') for i in d['items']))\n"),
                                         content});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    // The picture has no text, so the script prints its name, which is the library item's id. The
    // space at the end of "Shared text " survives trimming because the separator follows it.
    const QStringList items = QString::fromUtf8(py.out).trimmed().split(u'|');
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], QStringLiteral("Shared text "));
    // The picture came with its bytes and is a library item of the target project now.
    EXPECT_EQ(mlrtest::SqliteShell(target, QStringLiteral("SELECT kind || '|' || length(c.content) > 0 FROM libraryitems i JOIN "
                                                          "libraryitemscontent c ON c.idlibraryitems = i.idlibraryitems "
                                                          "WHERE i.idlibraryitems = '%1'").arg(items[1])),
              QStringLiteral("1"));
}

class TwoInstancesPeer : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override
    {
        // The role is compared with the running test's name in lower case, so "copy" runs Copy and
        // "paste" runs Paste. In an ordinary run the variable is unset and both are skipped. A new
        // peer test needs a role spelled like its name.
        if (qgetenv(kRole) != QByteArray(::testing::UnitTest::GetInstance()->current_test_info()->name()).toLower())
            GTEST_SKIP() << "run by TwoInstances only";
        folder = qEnvironmentVariable(kFolder);
    }
    QString folder;
};

TEST_F(TwoInstancesPeer, Copy)
{
    PeerWorld p(folder + QStringLiteral("/source.mlr"));
    QStringList ids;
    p.w.topics->CreateMultipleTopics({QStringLiteral("Shared"), QStringLiteral("\tShared child")}, ProjectTopicId, &ids);
    // The picture exists only in the source project's library, so the pasting side can get its
    // bytes from nowhere but the clipboard.
    const QString picture = AddPicture(p.w, QStringLiteral("Red"), QColor(0xC0, 0x30, 0x30));
    MlrRichEdit* edit = mlrtest::NewEditControl();
    QTextCursor c(&edit->Document());
    RichItem text;
    text.text = QStringLiteral("Shared text ");
    InsertItem(edit->Style(), c, text, false);
    InsertItem(edit->Style(), c, PictureItem(picture), false);
    p.editor->SetAsTopicContent(edit, ids[0]);
    delete edit;
    p.w.topics->CopyTopicToClipboard(ids[0], false);
    // The line break in front puts the word on a line of its own, which is what the paster
    // searches for. The flush by endl matters because output to a pipe is buffered, and the paster
    // would otherwise keep waiting.
    std::cout << "\ncopied" << std::endl;
    // Stays alive, serving the clipboard, until the paster says it is done.
    QEventLoop loop;
    // Standard input becomes readable when the paster writes to it and also when it closes its
    // end, so the loop ends even if the paster dies early. The timer is the upper limit of two
    // minutes.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST_F(TwoInstancesPeer, Paste)
{
    QProcess copier;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The role is replaced and the rest of the environment inherited, so the copier gets the same
    // folder and the same display, without which the two wouldn't share a clipboard.
    env.insert(QString::fromLatin1(kRole), QStringLiteral("copy"));
    copier.setProcessEnvironment(env);
    copier.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TwoInstancesPeer.Copy")});
    ASSERT_TRUE(copier.waitForStarted());
    QByteArray out;
    // Collects the output and searches all of it, since the marker may arrive in pieces. The loop
    // also ends when the copier exits or stays silent for a minute; the check below then fails and
    // prints what it wrote.
    while (!out.contains("\ncopied\n") && copier.state() == QProcess::Running && copier.waitForReadyRead(60000))
        out += copier.readAllStandardOutput();
    ASSERT_TRUE(out.contains("\ncopied\n")) << out.toStdString() << copier.readAllStandardError().toStdString();
    {
        // The inner block closes the project and destroys this world while the copier is still
        // running. The project must be saved and closed here, as the parent test reads the file
        // with sqlite3 afterwards.
        PeerWorld p(folder + QStringLiteral("/target.mlr"));
        EXPECT_TRUE(MlrTopicClipboard().has_value());
        p.w.topics->PasteTopicFromClipboard(ProjectTopicId);
        p.w.projects->SaveProject();
        p.w.projects->CloseProject();
    }
    // Must come after the paste: it makes the copier leave its loop, and with its process the
    // clipboard's content would go too.
    copier.write("done\n");
    copier.closeWriteChannel();
    EXPECT_TRUE(copier.waitForFinished(60000));
    // The summary is written after the marker, so the rest is read once the copier has finished.
    // As in the parent test, the count tells a real run from a skipped one.
    out += copier.readAllStandardOutput();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace
