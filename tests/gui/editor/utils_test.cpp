// The walk over every item of a document, and the picture answers of the graphic handler.
#include "EditorWorld.h"
#include "libs/editor/MlrRVUtils.h"
#include "tests/gui/platform/richtext/RichFixture.h"

#include <QTextTable>

using namespace mlr::richtext;
using namespace editortest;
using mlr::richtext::test::TextRun;

namespace {

// "first", a 2 x 2 table with "c<row><column>" in its cells, "last".
struct TableDocument {
    RichStyle style;
    QTextDocument doc;
    TableDocument()
    {
        QTextCursor c(&doc);
        InsertItem(style, c, TextRun(QStringLiteral("first"), 0, true), false);
        RichItem table;
        table.kind = RichItemKind::Table;
        table.styleNo = kTableStyleNo;
        table.newParagraph = true;
        table.tag = QStringLiteral("table");
        QTextTable* t = InsertItem(style, c, table, true, 2, 2);
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col) {
                QTextCursor cell = t->cellAt(r, col).firstCursorPosition();
                InsertItem(style, cell, TextRun(QStringLiteral("c%1%2").arg(r).arg(col), 0), false);
            }
        // The cells were filled through cursors of their own, so c is moved behind the table
        // before "last" is added.
        c.movePosition(QTextCursor::End);
        InsertItem(style, c, TextRun(QStringLiteral("last"), 0, true), true);
    }
    // Returns the visited items in order, a run by its text and a table by its tag in angle
    // brackets. After each item extra, when given, decides whether the walk goes on; result
    // receives what IterateRVItems returned.
    QStringList Walk(const std::function<bool(RichItems&, int)>& extra = {}, bool* result = nullptr)
    {
        QStringList seen;
        const bool r = IterateRVItems(style, RichData::Of(doc), [&](RichItems& items, int i) {
            const RichItem item = items.Item(i);
            // Noted before extra runs, so an item that extra changes, deletes or stops at is still
            // listed, with its old text.
            seen << (item.kind == RichItemKind::Table ? QStringLiteral("<%1>").arg(item.tag) : item.text);
            return extra ? extra(items, i) : true;
        });
        if (result)
            *result = r;
        return seen;
    }
};

TEST(IterateRVItems, VisitsEveryItemOnceCellsBeforeTheirTable)
{
    TableDocument d;
    bool result = false;
    const QStringList seen = d.Walk({}, &result);
    EXPECT_TRUE(result);
    // Qt keeps an empty paragraph between a table and what follows; its empty run is an item.
    QStringList withoutEmpty = seen;
    withoutEmpty.removeAll(QString());
    // The document level runs backwards, from "last" to "first", while the cells come forwards,
    // row by row, just before their table.
    EXPECT_EQ(withoutEmpty, (QStringList{"last", "c00", "c01", "c10", "c11", "<table>", "first"})) << seen.join('|').toStdString();
    QStringList distinct = seen;
    // removeDuplicates returns how many strings it removed. With n empty runs and no other repeats
    // that is n - 1, so one empty run gives 0 on both sides; a second visit to "c00" would make
    // the left side one too large.
    EXPECT_EQ(distinct.removeDuplicates(), seen.count(QString()) - 1) << "each item once";
}

TEST(IterateRVItems, FalseEndsTheWholeWalk)
{
    struct Case {
        QString stopAt;
        QStringList seen;
    };
    const Case cases[] = {
        {QStringLiteral("last"), {"last"}},
        {QStringLiteral("c01"), {"last", "c00", "c01"}},
        {QStringLiteral("<table>"), {"last", "c00", "c01", "c10", "c11", "<table>"}},
    };
    for (const Case& c : cases) {
        TableDocument d;
        bool result = true;
        QStringList seen = d.Walk(
            [&](RichItems& items, int i) {
                const RichItem item = items.Item(i);
                // False only at the item named by stopAt. Walk has noted it by then, so each
                // expected list ends with it: stopping at "c01" inside the table must also keep
                // the table and "first" from being visited.
                return (item.kind == RichItemKind::Table ? QStringLiteral("<table>") : item.text) != c.stopAt;
            },
            &result);
        seen.removeAll(QString());
        EXPECT_FALSE(result) << c.stopAt.toStdString();
        EXPECT_EQ(seen, c.seen) << c.stopAt.toStdString();
    }
}

TEST(IterateRVItems, ACallbackMayChangeOrDeleteItsItem)
{
    TableDocument d;
    QTextCursor c(&d.doc);
    c.movePosition(QTextCursor::Start);
    // The end of the first paragraph, so both new runs stand behind "first" and before the table.
    c.movePosition(QTextCursor::EndOfBlock);
    // Runs of their own styles stay items of their own.
    TextStyle bold, italic;
    bold.bold = true;
    italic.italic = true;
    RichItem drop = TextRun(QStringLiteral(" drop"), 0);
    drop.styleNo = d.style.FindOrAddText(bold);
    RichItem keep = TextRun(QStringLiteral(" keep"), 0);
    keep.styleNo = d.style.FindOrAddText(italic);
    InsertItem(d.style, c, drop, false);
    InsertItem(d.style, c, keep, false);
    const QStringList seen = d.Walk([](RichItems& items, int i) {
        RichItem item = items.Item(i);
        if (item.text == QStringLiteral(" drop"))
            items.DeleteItem(i);
        else if (item.text.startsWith(QLatin1Char('c'))) {
            item.text = item.text.toUpper();
            items.SetItem(i, item);
        }
        // The walk must go on after a deletion, because "first", which stands before the deleted
        // run, is still to come.
        return true;
    });
    QStringList visible = seen;
    visible.removeAll(QString());
    EXPECT_EQ(visible, (QStringList{"last", "c00", "c01", "c10", "c11", "<table>", " keep", " drop", "first"}));
    // Checks the document itself, where the run is gone and the cells are in capitals.
    // simplified() turns the paragraph breaks into single spaces, so all the text compares as one
    // line.
    EXPECT_EQ(d.doc.toPlainText().remove(QChar::Nbsp).simplified(), QStringLiteral("first keep C00 C01 C10 C11 last"));
}

// A graphic of bytes, for the answers that don't come from a placeholder.
class BytesGraphic : public RichGraphic {
public:
    BytesGraphic(QByteArray bytes, QString ext) : FBytes(std::move(bytes)), FExt(std::move(ext)) {}
    // The size is invalid and Draw paints nothing; the tests here need only Bytes and Extension.
    QSize Size() const override { return {}; }
    void Draw(QPainter&, const QRectF&) const override {}
    QByteArray Bytes() const override { return FBytes; }
    QString Extension() const override { return FExt; }

private:
    QByteArray FBytes;
    QString FExt;
};

using GraphicHandler = EditorWorld;

TEST_F(GraphicHandler, PlaceholdersAnswerWithoutLoadingTheirPicture)
{
    int reads = 0;
    // The loader is shared by all placeholders, so a copy is kept, to pass calls on to and to put
    // back at the end.
    TMlrGeneratorGraphic::TPictureLoader original = TMlrGeneratorGraphic::PictureLoader();
    TMlrGeneratorGraphic::PictureLoader() = [&](const QString& id) {
        ++reads;
        return original(id);
    };
    TMlrGeneratorGraphic placeholder;
    placeholder.SetAssociatedLibItemId(imageMap);
    // Setting the id does the one load. The six questions in the loop and Size() must add none, so
    // the count stays at 1.
    EXPECT_EQ(reads, 1);
    TMlrRVGraphicHandler handler;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(handler.GetGraphicExt(placeholder), QStringLiteral("png"));
        EXPECT_EQ(handler.GetGraphicType(placeholder), TMlrRVGraphicType::Png);
    }
    EXPECT_EQ(placeholder.Size(), QSize(120, 80));
    EXPECT_EQ(reads, 1);

    TMlrGeneratorGraphic none;
    none.SetAssociatedLibItemId(QString());
    EXPECT_EQ(handler.GetGraphicExt(none), QString());
    EXPECT_EQ(handler.GetGraphicType(none), TMlrRVGraphicType::Other);
    EXPECT_EQ(reads, 1);
    // The replacement refers to reads and original, which end with this test, so it must not stay
    // installed.
    TMlrGeneratorGraphic::PictureLoader() = original;
}

TEST_F(GraphicHandler, OtherGraphicsAnswerFromTheirBytes)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    auto encoded = [&](const char* format) { return BytesOf(image, format); };
    struct Case {
        const char* name;
        QByteArray bytes;
        QString declared; // the graphic's own extension
        QString ext;
        TMlrRVGraphicType type;
    };
    // Known bytes win over the declared extension: PNG data declared as "gif" answers "png". The
    // declared one counts when the bytes are unknown or absent, so "xyz" comes back with type
    // Other and "ico" with type Icon.
    const Case cases[] = {
        {"PNG", encoded("PNG"), QStringLiteral("gif"), QStringLiteral("png"), TMlrRVGraphicType::Png},
        {"JPEG", encoded("JPG"), QString(), QStringLiteral("jpg"), TMlrRVGraphicType::Jpeg},
        {"BMP", encoded("BMP"), QString(), QStringLiteral("bmp"), TMlrRVGraphicType::Bitmap},
        {"unknown bytes", QByteArray("not a picture at all, not at all, not at all"), QStringLiteral("xyz"), QStringLiteral("xyz"),
         TMlrRVGraphicType::Other},
        {"nothing but a name", QByteArray(), QStringLiteral("ico"), QStringLiteral("ico"), TMlrRVGraphicType::Icon},
    };
    TMlrRVGraphicHandler handler;
    for (const Case& c : cases) {
        const BytesGraphic g(c.bytes, c.declared);
        EXPECT_EQ(handler.GetGraphicExt(g), c.ext) << c.name;
        EXPECT_EQ(handler.GetGraphicType(g), c.type) << c.name;
    }
}

TEST(GraphicHandlerClasses, PngNamesLoadAsOneClass)
{
    const TMlrRVGraphicHandler handler;
    // Three PNG class names, one of them in small letters, give the single name "PNG", while
    // "TJPEGImage" comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"TPNGObject", "PNG"}, {"TPNGImage", "PNG"}, {"tdxpngimage", "PNG"}, {"TJvGifImage", "GIF"}, {"TJPEGImage", "TJPEGImage"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(handler.GetGraphicClass(QString::fromLatin1(name)), QString::fromLatin1(expected)) << name;
}

} // namespace
