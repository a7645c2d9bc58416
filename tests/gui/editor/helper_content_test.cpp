// What the editor helper does to a view's content: plain pictures become picture library
// items, topic links follow copied topics (read back from the saved stream with cbor2),
// and pictures are supplied by name.
#include "HelperWorld.h"

#include "libs/editor/TMlrGeneratorGraphic.h"
#include "tests/libs/platform/html/HtmlUtilsTestUtil.h"

#include <QFile>
#include <QPainter>
#include <QTextCursor>

using namespace mlr::richtext;
using namespace editortest;

namespace {

// The fixture holds one editor set up by the helper and counts its Changed signals. Tests append
// items with Insert, let the helper rework the content, then read the result back with Pictures or
// from the saved stream. Since items go in at the end, their order in the document is the order of
// insertion, and the tests rely on that when they index the results.
class HelperContent : public HelperWorld {
protected:
    HelperContent()
    {
        helper->SetupEditorProperties(&edit);
        QObject::connect(&edit, &MlrRichView::Changed, [this] { ++changes; });
    }
    std::vector<RichItem> Pictures()
    {
        std::vector<RichItem> out;
        RichItems items = edit.Items();
        for (int i = 0; i < items.Count(); ++i)
            if (items.Item(i).kind == RichItemKind::Picture)
                out.push_back(items.Item(i));
        return out;
    }
    void Insert(const RichItem& anItem)
    {
        // A new cursor starts at the beginning of the document, so it has to be moved to the end
        // to keep the insertion order.
        QTextCursor cursor(&edit.Document());
        cursor.movePosition(QTextCursor::End);
        InsertItem(edit.Style(), cursor, anItem, false);
    }

    QTemporaryDir dir;
    MlrRichEdit edit;
    int changes = 0;
};

TEST_F(HelperContent, PlainPicturesBecomeLibraryItems)
{
    const QString bmp = dir.filePath("shot one.bmp");
    ASSERT_TRUE(MapPicture().save(bmp, "BMP"));
    // Added before the library is counted below, so it isn't one of the two new items.
    const QString existing = AddPicture(likPicture, QStringLiteral("Kept"), MapPicture());
    RichItem fromFile;
    fromFile.kind = RichItemKind::Picture;
    fromFile.styleNo = kPictureStyleNo;
    // Given as a file URL here, while the test without compression gives a plain path; the import
    // has to take both.
    fromFile.picture.imageFileName = QUrl::fromLocalFile(bmp).toString();
    RichItem ownBytes = fromFile;
    ownBytes.picture.imageFileName.clear();
    ownBytes.picture.data = BytesOf(MapPicture(), "JPEG");
    // This one has a library name and bytes of its own. The name must win, so no second item is
    // made from the bytes.
    RichItem known = ownBytes;
    known.name = existing;
    RichItem missing = fromFile;
    missing.picture.imageFileName = dir.filePath("none.png");
    for (const RichItem& item : {fromFile, ownBytes, known, missing})
        Insert(item);
    // Forgets whatever the insertions signalled, so only the import is counted.
    changes = 0;
    const std::size_t before = w.items->GetItemList({likPicture}).size();

    helper->ImportImagesToLibrary(&edit);

    EXPECT_EQ(changes, 1) << "one change notification";
    // The file and the unnamed bytes each make an item; the known picture and the missing file
    // make none.
    EXPECT_EQ(w.items->GetItemList({likPicture}).size(), before + 2);
    const std::vector<RichItem> pictures = Pictures();
    ASSERT_EQ(pictures.size(), 4u);
    const QString shot = pictures[0].name, jpeg = pictures[1].name;
    EXPECT_EQ(w.items->GetItemCaption(shot), QStringLiteral("shot one"));
    EXPECT_EQ(w.items->GetItemExtension(shot), QStringLiteral("png")) << "the BMP optimised";
    EXPECT_EQ(w.items->GetItemSource(shot), lisEmbedded);
    EXPECT_TRUE(w.items->GetItemContent(shot).Content.startsWith("\x89PNG"));
    EXPECT_TRUE(pictures[0].picture.imageFileName.isEmpty());
    EXPECT_EQ(w.items->GetItemExtension(jpeg), QStringLiteral("jpg"));
    EXPECT_TRUE(pictures[1].picture.data.isEmpty()) << "known by name from now on";
    EXPECT_EQ(pictures[2].name, existing);
    EXPECT_TRUE(pictures[3].name.isEmpty());
    // A file that can't be read leaves the picture as it was, still pointing to its path.
    EXPECT_EQ(pictures[3].picture.imageFileName, dir.filePath("none.png"));
}

TEST_F(HelperContent, WithoutCompressionPicturesKeepTheirFormat)
{
    // The setting belongs to the project. With it off the BMP stays a BMP, where the test above
    // gets a PNG.
    w.projectsMeta->SetItemMetaBoolValue(w.projects->GetProjectId(), QStringLiteral("CompressIncludedPics"), false);
    const QString bmp = dir.filePath("raw.bmp");
    ASSERT_TRUE(MapPicture().save(bmp, "BMP"));
    RichItem fromFile;
    fromFile.kind = RichItemKind::Picture;
    fromFile.styleNo = kPictureStyleNo;
    fromFile.picture.imageFileName = bmp;
    Insert(fromFile);
    helper->ImportImagesToLibrary(&edit);
    EXPECT_EQ(w.items->GetItemExtension(Pictures().at(0).name), QStringLiteral("bmp"));
}

TEST_F(HelperContent, TopicLinksFollowTheirCopiedTopics)
{
    RichItem link;
    link.text = QStringLiteral("Go");
    link.linkTarget = QStringLiteral("#sec");
    // The topic id is the second field of the tag. It comes back as "topiclink,NEWALPHA,sec,"
    // because a rewritten link is saved with its fourth field, here empty.
    link.tag = "topiclink," + alpha + ",sec";
    Insert(link);
    RichItem web = link;
    web.linkTarget = QStringLiteral("http://x/");
    web.tag = QStringLiteral("urltopic,http://x/,,");
    Insert(web);
    RichItem other = link;
    // Beta isn't in the map of replacements, so this tag must come back unchanged.
    other.tag = "topiclink," + beta + ",,";
    Insert(other);
    RichItem variableLink = Made<TMlrRVItemLibVariable>(variable);
    // A library item keeps its own id in front of "#/" and the link behind it. Only the id within
    // the link may change, and the closing backslash and "#" must survive.
    variableLink.tag = variable + "#/topiclink," + alpha + ",,\\#";
    Insert(variableLink);
    Insert(Made<TMlrRVItemLibVariable>(variable)); // no tail: no link
    changes = 0;

    // No link points to alpha2, so its entry has nothing to replace; two links to alpha change,
    // yet only one notification is expected.
    helper->ReplaceHyperlinksToTopicIds(&edit, {{alpha, QStringLiteral("NEWALPHA")}, {alpha2, QStringLiteral("NEW2")}});
    EXPECT_EQ(changes, 1);

    QFile stream(dir.filePath("content.mlrdoc"));
    ASSERT_TRUE(stream.open(QIODevice::WriteOnly));
    stream.write(edit.SaveToStream());
    stream.close();
    const auto r = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral("-c"),
                                        QStringLiteral("import cbor2, sys, json\n"
                                                       "d = cbor2.loads(open(sys.argv[1], 'rb').read())\n"
                                                       "print(json.dumps([i.get('tag', '') for i in d['items']]))\n"),
                                        stream.fileName()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The tags appear in insertion order. JSON doubles the backslash, so the one in the tag is
    // written as four in this literal.
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(),
              QStringLiteral("[\"topiclink,NEWALPHA,sec,\", \"urltopic,http://x/,,\", \"topiclink,%1,,\", "
                             "\"%2#/topiclink,NEWALPHA,,\\\\#\", \"%2\"]")
                  .arg(beta, variable));
}

TEST_F(HelperContent, PicturesComeFromTheLibraryOrAPlaceholder)
{
    RichItem picture;
    picture.kind = RichItemKind::Picture;
    picture.name = imageMap;
    const RichGraphicPtr graphic = helper->DoOnRVFPictureNeeded(picture);
    ASSERT_TRUE(graphic);
    EXPECT_EQ(graphic->Size(), QSize(120, 80));
    EXPECT_EQ(graphic->Extension(), QStringLiteral("png"));

    picture.name = missing;
    EXPECT_EQ(helper->DoOnRVFPictureNeeded(picture)->Size(), QSize(320, 200)) << "the library's deleted-item picture";
    // Without a library to ask, the red diagonal.
    TMlrLibraryItemsEx* library = MlrLibraryItemsEx;
    MlrLibraryItemsEx = nullptr;
    const RichGraphicPtr none = helper->DoOnRVFPictureNeeded(picture);
    // Put back before anything is asserted, because a failed ASSERT leaves the test at once and
    // later tests would find no library.
    MlrLibraryItemsEx = library;
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Size(), QSize(50, 50));
    QImage drawn(50, 50, QImage::Format_RGB32);
    drawn.fill(Qt::black);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&drawn);
        none->Draw(painter, QRectF(0, 0, 50, 50));
    }
    EXPECT_EQ(drawn.pixelColor(25, 25), QColor(0xFF, 0, 0)) << "the red diagonal";
    EXPECT_EQ(drawn.pixelColor(40, 5), QColor(Qt::white));

    auto generator = KindGenerator::Of(QStringLiteral("pdf"));
    // While this scope lives, the same call that gave the real 120 x 80 picture gives a
    // placeholder that carries the id. Declared after the generator, it is also destroyed before
    // it.
    TMlrGeneratorBase::TRunScope run(*generator);
    picture.name = imageMap;
    const auto placeholder = std::dynamic_pointer_cast<const TMlrGeneratorGraphic>(helper->DoOnRVFPictureNeeded(picture));
    ASSERT_TRUE(placeholder) << "while generating, the generator's placeholder";
    EXPECT_EQ(placeholder->AssociatedLibItemId(), imageMap);
}

} // namespace
