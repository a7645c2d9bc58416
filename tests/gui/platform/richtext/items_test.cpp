// The items view over a document: enumeration, walks, changes by index, typing next to objects.
#include "RichFixture.h"

#include "libs/platform/richtext/RichLists.h"

#include <QTextBlock>
#include <QTextList>
#include <QFontMetricsF>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <gtest/gtest.h>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// A short description of an item: its text, or its kind for objects and tables.
QString Label(const RichItem& item)
{
    // Objects have no wording of their own that tells them apart, so a table shows its tag and a
    // custom item its style number. Text leaves the switch and returns the item's text as it is,
    // so an empty paragraph or cell shows as "" in the expected lists.
    switch (item.kind) {
    case RichItemKind::Picture:
        return QStringLiteral("<picture>");
    case RichItemKind::Table:
        return QStringLiteral("<table %1>").arg(item.tag);
    case RichItemKind::Custom:
        return QStringLiteral("<custom %1>").arg(item.styleNo);
    case RichItemKind::Line:
        return QStringLiteral("<line>");
    case RichItemKind::Text:
        break;
    }
    return item.text;
}

// Lists one data only, in document order. A table counts as a single item here and its cells are
// not entered; they are read by passing a cell's own data.
QStringList Labels(const RichStyle& style, RichData data)
{
    RichItems items(style, data);
    QStringList out;
    for (int i = 0; i < items.Count(); ++i)
        out << Label(items.Item(i));
    return out;
}

class RichItemsTest : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so the item indices used below start out the
    // same in every test, whatever another test changed.
    void SetUp() override { f.Write(); }
    FixtureDocument f;
};

} // namespace

TEST_F(RichItemsTest, DocumentItemsCarryTheirProperties)
{
    // The indices used throughout this fixture come from this list: 0 is "Title ", 1 the linked
    // "plain", 3 the picture, 4 the movie, 5 the outer table, 7 to 12 the list paragraphs and 14
    // the last custom item. An item added to the fixture in between shifts all that follow it.
    EXPECT_EQ(Labels(f.style, RichData::Of(f.doc)),
              (QStringList{"Title ", "plain", "italic", "<picture>", "<custom -120>", "<table outer>", "after", "bullet one",
                           "bullet deeper", "number one", "number one.i", "number two", "number seven", "secret", "<custom -203>"}));
    RichItems items(f.style, RichData::Of(f.doc));
    const RichItem title = items.Item(0);
    EXPECT_TRUE(title.newParagraph);
    EXPECT_EQ(title.styleNo, f.bold);
    EXPECT_EQ(title.paraStyleNo, f.heading);
    EXPECT_FALSE(title.checkpoint);

    const RichItem plain = items.Item(1);
    EXPECT_FALSE(plain.newParagraph);
    // ASSERT rather than EXPECT, since the next check dereferences the checkpoint and must not run
    // without one.
    ASSERT_TRUE(plain.checkpoint);
    EXPECT_EQ(*plain.checkpoint, (RichCheckpoint{"intro", "cp-tag", true}));
    EXPECT_EQ(plain.linkTarget, "https://example.org/");

    const RichItem italic = items.Item(2);
    EXPECT_TRUE(italic.newParagraph && italic.pageBreakBefore && italic.clearFloats);

    const RichItem picture = items.Item(3);
    EXPECT_EQ(picture.styleNo, kPictureStyleNo);
    EXPECT_EQ(picture.name, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(picture.linkTarget, "topic://42");
    EXPECT_EQ(picture.picture.width, 30);
    EXPECT_EQ(picture.picture.placement, PicturePlacement::Right);
    EXPECT_EQ(picture.picture.borderColor, RichColor(0x112233));
    EXPECT_EQ(picture.picture.data, PngBytes());

    const RichItem movie = items.Item(4);
    EXPECT_EQ(movie.text, "[movie]");
    EXPECT_EQ(movie.textStyleNo, f.bold);
    EXPECT_EQ(movie.extra.value("width").toInt(), 640);

    // Linear positions: a paragraph end and each object count one.
    EXPECT_EQ(items.Range(3), std::make_pair(18, 19));
    // "Title " and "plain" take 6 + 5 positions, the paragraph end one more, and "italic" the next
    // 6, so the picture starts at 12 + 6 = 18 and this item at 19. Both share a paragraph with
    // "italic", or another paragraph end would be counted in between.
    EXPECT_EQ(items.Range(4), std::make_pair(19, 20));
}

// A paragraph's list is read back as set, and a level counts on over deeper items, from the
// level's start (3 here), and anew where a paragraph gives its own start; the number shown
// is the one the painting draws.
TEST_F(RichItemsTest, ListParagraphsKeepTheirListAndCount)
{
    RichItems items(f.style, RichData::Of(f.doc));
    // The mark holds the list, the level from 0 and the paragraph's own start, where -1 means it
    // has none and counts on. The left margin grows by 24 for each level: 24 at level 0, 48 at
    // level 1, 0 outside a list.
    struct Case {
        int index;
        RichListMark mark;
        const char* marker; // as the view shows it
        int leftMargin;
    } cases[] = {
        {6, {}, "", 0},
        {7, {f.bullets, 0, -1}, "\u2022", 24},
        {8, {f.bullets, 1, -1}, "o", 48},
        {9, {f.numbers, 0, -1}, "3.", 24},
        {10, {f.numbers, 1, -1}, "(i)", 48},
        {11, {f.numbers, 0, -1}, "4.", 24},
        {12, {f.numbers, 0, 7}, "7.", 24},
        {13, {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const RichItem item = items.Item(c.index);
        EXPECT_EQ(item.list, c.mark);
        // The first position of an item's range lies in its own paragraph, which is how an index
        // is turned into a text block here.
        const QTextBlock block = f.doc.findBlock(items.Range(c.index).first);
        EXPECT_EQ(block.textList(), nullptr) << "no Qt list draws or counts it";
        EXPECT_EQ(ListMarkerText(f.style, block), c.marker);
        EXPECT_EQ(block.blockFormat().leftMargin(), c.leftMargin);
    }
    // Out of the list again.
    RichItem item = items.Item(9);
    // An empty mark takes the paragraph out of its list. Item 11 then has no earlier paragraph of
    // its level to count on from, so it drops from "4." to the level's start, "3.", although the
    // deeper item 10 still stands before it.
    item.list = {};
    items.SetItem(9, item);
    EXPECT_FALSE(ListMarkOf(f.doc.findBlock(items.Range(9).first)).InList());
    EXPECT_EQ(ListMarkerText(f.style, f.doc.findBlock(items.Range(11).first)), "3.");
}

TEST_F(RichItemsTest, TablePropertiesReadBackAsSet)
{
    RichItems items(f.style, RichData::Of(f.doc));
    const RichTableProps props = items.Item(5).table;
    // A negative width is a percentage: -100 comes out below as a Qt percentage length of 100,
    // while the cell's positive 120 becomes a fixed column width of 120.
    EXPECT_EQ(props.bestWidth, -100);
    EXPECT_EQ(props.cellBorderColor, std::nullopt);
    EXPECT_EQ(props.rows, (std::vector<RichRowProps>{{true, true}, {false, false}}));
    // Cells are stored row by row, so in this table of two columns index 1 is row 0, column 1, the
    // cell that cellAt(0, 1) reads below.
    EXPECT_EQ(props.cells[1], (RichCellProps{0xFFCC00, 0x00FF00, false, true, true, false, CellVAlign::Middle, 120}));
    // What Qt lays out from them.
    const QTextTable* table = items.Table(5);
    EXPECT_EQ(table->format().width(), QTextLength(QTextLength::PercentageLength, 100));
    EXPECT_EQ(table->format().columnWidthConstraints().at(1), QTextLength(QTextLength::FixedLength, 120));
    const QTextTableCellFormat cell = table->cellAt(0, 1).format().toTableCellFormat();
    EXPECT_EQ(cell.leftBorder(), 0);
    EXPECT_EQ(cell.verticalAlignment(), QTextCharFormat::AlignMiddle);
    EXPECT_EQ(cell.background().color(), QColor(0xFF, 0xCC, 0x00));
    // A table item set without rows and cells keeps theirs.
    RichItem item = items.Item(5);
    item.table.rows.clear();
    item.table.cells.clear();
    item.table.cellPadding = 9;
    items.SetItem(5, item);
    // Compared with the properties read before the change, so this shows that setting the item
    // left the cell alone while the padding did change.
    EXPECT_EQ(items.Item(5).table.cells[1], props.cells[1]);
    EXPECT_EQ(items.Item(5).table.cellPadding, 9);
}

TEST_F(RichItemsTest, TableCellsAreDatasOfTheirOwn)
{
    RichItems items(f.style, RichData::Of(f.doc));
    QTextTable* outer = items.Table(5);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(Labels(f.style, RichData::Cell(outer, 0, 1)), QStringList{"cell 01"});
    // The inner table is one item of this cell, and its own cells are not listed. The empty label
    // at the end is the paragraph that Qt keeps after a table.
    EXPECT_EQ(Labels(f.style, RichData::Cell(outer, 1, 1)), (QStringList{"cell 11", "<table inner>", ""}));
}

TEST_F(RichItemsTest, WalkVisitsEveryItemOnceCellsBeforeTheirTable)
{
    // Items are visited from last to first, but a table's cells from first to last, each cell
    // again backwards. In cell 11 that gives the empty last paragraph, then the inner table's
    // cells "" and "deep", then the inner table itself and at last the text "cell 11".
    QStringList seen;
    EXPECT_TRUE(IterateItems(f.style, RichData::Of(f.doc), [&](RichItems& items, int i) {
        seen << Label(items.Item(i));
        return true;
    }));
    EXPECT_EQ(seen, (QStringList{"<custom -203>", "secret", "number seven", "number two", "number one.i", "number one", "bullet deeper",
                                 "bullet one", "after", "cell 00", "cell 01", "cell 10", "", "", "deep", "<table inner>", "cell 11",
                                 "<table outer>", "<custom -120>", "<picture>", "italic", "plain", "Title "}));

    int visits = 0;
    // The callback's result says whether to go on. It returns true for visits 1 and 2 and false
    // for the third, which ends the walk at once and makes IterateItems return false as well.
    EXPECT_FALSE(IterateItems(f.style, RichData::Of(f.doc), [&](RichItems&, int) { return ++visits < 3; }));
    EXPECT_EQ(visits, 3);
}

TEST_F(RichItemsTest, ChangesDuringAWalkKeepTheEarlierItemsValid)
{
    // The walk goes backwards, so deleting item i or making it longer moves only items already
    // visited, and the indices still to come stay right. The items passed in belong to the data
    // being walked, which inside a table is the cell's, so i must be used with them and not with
    // the document's.
    IterateItems(f.style, RichData::Of(f.doc), [&](RichItems& items, int i) {
        RichItem item = items.Item(i);
        if (item.kind == RichItemKind::Picture || item.kind == RichItemKind::Custom) {
            items.DeleteItem(i);
        } else if (item.kind == RichItemKind::Text && !item.text.isEmpty()) {
            // Item gives a copy, so the new text reaches the document only through SetItem.
            // Everything else in the copy goes back unchanged, which is why the checkpoint and the
            // style are still there at the end.
            item.text = item.text.toUpper() + QStringLiteral("!");
            items.SetItem(i, item);
        }
        return true;
    });
    // Three of the fifteen items are gone, the picture and both custom items, and twelve remain.
    // With two of the three deleted before it, the outer table moves from index 5 to 3.
    EXPECT_EQ(Labels(f.style, RichData::Of(f.doc)),
              (QStringList{"TITLE !", "PLAIN!", "ITALIC!", "<table outer>", "AFTER!", "BULLET ONE!", "BULLET DEEPER!",
                           "NUMBER ONE!", "NUMBER ONE.I!", "NUMBER TWO!", "NUMBER SEVEN!", "SECRET!"}));
    RichItems items(f.style, RichData::Of(f.doc));
    EXPECT_EQ(items.Item(1).checkpoint->name, "intro");
    EXPECT_EQ(items.Item(2).styleNo, f.italic);
    EXPECT_EQ(Labels(f.style, RichData::Cell(items.Table(3), 0, 0)), QStringList{"CELL 00!"});
}

TEST_F(RichItemsTest, SetItemRefusesABadIndex)
{
    RichItems items(f.style, RichData::Of(f.doc));
    // Count() is the first index past the end. Setting an item there throws and does not append.
    EXPECT_THROW(items.SetItem(items.Count(), TextRun("x", 0)), std::out_of_range);
    EXPECT_THROW(items.Item(-1), std::out_of_range);
}

TEST_F(RichItemsTest, TypedTextAfterAnObjectOrCheckpointHasNoIdentity)
{
    // Typing at the end of items 1 (checkpoint), 3 (picture) and 4 (custom item), through
    // the typing format or, after an object, through a plain cursor as a text edit does.
    const std::pair<int, bool> cases[] = {{4, true}, {4, false}, {3, true}, {3, false}, {1, true}};
    for (const auto& [index, typingFormat] : cases) {
        SCOPED_TRACE(testing::Message() << index << (typingFormat ? " typing format" : " plain cursor"));
        // Each case writes the document anew, since the "x" typed by the case before would shift
        // the items behind it.
        f.doc.clear();
        f.Write();
        RichItems items(f.style, RichData::Of(f.doc));
        QTextCursor c(&f.doc);
        // The end of an item's range is the position just behind it. For the picture, 18 to 19,
        // the cursor stands at 19, between the picture and the movie.
        c.setPosition(items.Range(index).second);
        if (typingFormat)
            InsertTypedText(c, QStringLiteral("x"));
        else
            c.insertText(QStringLiteral("x"));
        RichItems after(f.style, RichData::Of(f.doc));
        // The typed text must be an item of its own right behind the old one. Had it taken over
        // the object's or the checkpoint's format, it would have joined that item or carried its
        // name, tag or link.
        const RichItem typed = after.Item(index + 1);
        EXPECT_EQ(typed.kind, RichItemKind::Text);
        EXPECT_EQ(typed.text, "x");
        EXPECT_TRUE(typed.name.isEmpty());
        EXPECT_TRUE(typed.tag.isEmpty());
        EXPECT_TRUE(typed.linkTarget.isEmpty());
        EXPECT_FALSE(typed.checkpoint);
        EXPECT_EQ(after.Item(index).kind, items.Item(index).kind);
    }
}

// Typed inside the link run with the checkpoint, the text joins the run: one item, one
// checkpoint, the whole run linked.
TEST_F(RichItemsTest, TypedTextInsideALinkExtendsIt)
{
    RichItems items(f.style, RichData::Of(f.doc));
    const int count = items.Count();
    QTextCursor c(&f.doc);
    // "plain" starts at position 6, so the cursor stands at 8, between "pl" and "ain".
    c.setPosition(items.Range(1).first + 2);
    InsertTypedText(c, QStringLiteral("x"));
    RichItems after(f.style, RichData::Of(f.doc));
    EXPECT_EQ(after.Count(), count);
    const RichItem run = after.Item(1);
    EXPECT_EQ(run.text, "plxain");
    EXPECT_EQ(run.linkTarget, "https://example.org/");
    ASSERT_TRUE(run.checkpoint);
    EXPECT_EQ(run.checkpoint->name, "intro");
}

TEST(RichItemClasses, PictureClassAliases)
{
    // Aliases match whatever their case, as the all-lowercase name shows. A class without an alias
    // comes back under its own name.
    const std::pair<const char*, const char*> cases[] = {
        {"TPNGObject", "PNG"}, {"TPNGImage", "PNG"}, {"tdxpngimage", "PNG"},
        {"TJvGifImage", "GIF"}, {"TJPEGImage", "TJPEGImage"},
    };
    for (const auto& [name, canonical] : cases)
        EXPECT_EQ(CanonicalGraphicClass(name), canonical) << name;
}

TEST(RichItemClasses, AnAliasResolvesToItsClass)
{
    // The registry is global to the process, so the test classes have to be registered before a
    // number can be resolved.
    RegisterTestItems();
    EXPECT_EQ(RichItemRegistry::Global().Resolve(-130), kMovieStyleNo);
    EXPECT_EQ(RichItemRegistry::Global().Resolve(kMovieStyleNo), kMovieStyleNo);
    // An unknown number resolves to nothing rather than to itself, so a caller has to test the
    // result before using it.
    EXPECT_FALSE(RichItemRegistry::Global().Resolve(-999));
    RichItem stored;
    stored.kind = RichItemKind::Custom;
    stored.styleNo = -130;
    const auto object = RichItemRegistry::Global().Create(stored);
    ASSERT_NE(object, nullptr);
    // The object takes the number of the class it resolved to, not the alias -130 it was stored
    // with.
    EXPECT_EQ(object->item.styleNo, kMovieStyleNo);
}

TEST_F(RichItemsTest, TheObjectHandlerSizesAndDrawsObjects)
{
    // The layout finds a handler by object type, so without this call handlerForObject has nothing
    // to return for the rich objects.
    InstallObjectHandler(f.doc);
    QTextObjectInterface* handler = f.doc.documentLayout()->handlerForObject(kRichObjectType);
    ASSERT_NE(handler, nullptr);
    RichItems items(f.style, RichData::Of(f.doc));
    QTextCursor c(&f.doc);
    // A cursor's character format is that of the character before it. Standing at the end of an
    // object's range therefore gives the object's own format.
    const auto formatOf = [&](int index) {
        c.setPosition(items.Range(index).second);
        return c.charFormat();
    };
    // The fixture's picture: 3 x 2, stored 30 wide, padding 2 and a border of 1 around it.
    QTextCharFormat picture = formatOf(3);
    // Padding and border add 2 x (2 + 1) = 6 each way. The stored width 30 gives 36; the missing
    // height follows the picture's proportions, 30 x 2 / 3 = 20, and gives 26. The changes below
    // are made to a copy of the format and leave the document as it is.
    EXPECT_EQ(handler->intrinsicSize(&f.doc, 0, picture), QSizeF(36, 26));
    picture.setProperty(kPictureHeightProperty, 10);
    EXPECT_EQ(handler->intrinsicSize(&f.doc, 0, picture), QSizeF(36, 16));
    picture.clearProperty(kPictureWidthProperty);
    // With only the height 10 stored, the width follows from it: 10 x 3 / 2 = 15, plus 6.
    EXPECT_EQ(handler->intrinsicSize(&f.doc, 0, picture), QSizeF(21, 16));
    picture.clearProperty(kPictureHeightProperty);
    // With neither stored, the picture's own 3 x 2 counts, plus 6 each way.
    EXPECT_EQ(handler->intrinsicSize(&f.doc, 0, picture), QSizeF(9, 8));
    picture.clearProperty(kPictureDataProperty);
    // Without picture data there is no size to go by, and a fixed 50 x 50 stands in, plus the same
    // 6.
    EXPECT_EQ(handler->intrinsicSize(&f.doc, 0, picture), QSizeF(56, 56));
    const QTextCharFormat movie = formatOf(4);
    RichCustomItem label;
    label.item.text = QStringLiteral("[movie]");
    // A label stands on the base line with its descent below it, as text does.
    const QSizeF labelSize = label.Size(movie.font());
    EXPECT_EQ(handler->intrinsicSize(&f.doc, 0, movie),
              QSizeF(labelSize.width(), labelSize.height() - QFontMetricsF(movie.font()).descent()));

    // No pixel is compared: this part only takes the handler's drawing code through every object
    // in the document. The canvas is declared before the painter so that it outlives it.
    QImage canvas(400, 400, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    f.doc.drawContents(&painter);
}
