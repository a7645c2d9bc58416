/*
 * Fills a QTextDocument with varied content and the RichStyle that content refers to, and offers
 * small makers for runs, image bytes and flat item lists. FixtureDocument::Write registers the
 * test item type, fills the style tables, then inserts from top to bottom, so that every style
 * number exists before an item uses it. The numbers it obtains stay in the struct's fields, and
 * they mean something only together with the struct's own style. Text cursors carry the position
 * from one insertion to the next, which makes the order of the statements the order of the
 * document.
 */
#pragma once
// A document with one item of each kind, shared by the item and stream tests.
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QBuffer>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <vector>

namespace mlr::richtext::test {

constexpr int kMovieStyleNo = -120;

// A label item that counts how often loading handed it over.
class MovieItem : public RichCustomItem {
public:
    // Static, so the count is shared by all instances and runs on from one test to the next in the
    // same process. Nothing here sets it back to 0; a test has to do so itself or compare with an
    // earlier reading.
    static inline int loaded = 0;
    void AfterLoading() override { ++loaded; }
};

// Writes to the process-wide registry and is called repeatedly, by each Write and by the set-up of
// each control test.
inline void RegisterTestItems()
{
    RichItemRegistry::Global().Register(kMovieStyleNo, [] { return std::make_unique<MovieItem>(); });
    // A second number for the same item type: -130 leads to what is registered under
    // kMovieStyleNo, -120.
    RichItemRegistry::Global().RegisterAlias(-130, kMovieStyleNo);
}

inline QByteArray PngBytes(int width = 3, int height = 2, const char* format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    // QImage leaves the pixels of a new image uninitialised, so without the fill the encoded bytes
    // could differ from run to run.
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore holds the encoded image once save
    // returns. The format argument goes to save, so the same helper gives other encodings too.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Every item of a document in walking order.
inline std::vector<RichItem> View(const RichStyle& style, QTextDocument& doc)
{
    // Holds the items by value, in the order the walk hands them over.
    std::vector<RichItem> all;
    IterateItems(style, RichData::Of(doc), [&](RichItems& items, int i) {
        all.push_back(items.Item(i));
        return true;
    });
    return all;
}

// Sets three fields and leaves the rest at their defaults, so a caller adds a paragraph style,
// link or list to the result before inserting it.
inline RichItem TextRun(const QString& text, int styleNo, bool newParagraph = false)
{
    RichItem item;
    item.text = text;
    item.styleNo = styleNo;
    item.newParagraph = newParagraph;
    return item;
}

struct FixtureDocument {
    RichStyle style;
    QTextDocument doc;
    // All 0 until Write has run. Write keeps here the numbers FindOrAdd returned, for tests to
    // look up or compare.
    int bold = 0, italic = 0, heading = 0, hidden = 0, bullets = 0, numbers = 0;

    // Runs of three styles in two paragraphs (the second after a page break), a checkpoint,
    // a linked picture, a custom item, a 2x2 table holding a nested table, a bulleted and
    // a numbered list of two levels, and a hidden run. The heading and the bold runs come
    // from style templates.
    void Write()
    {
        RegisterTestItems();
        // Must come before the lookups below: the template ids put into the styles are those of
        // the set held by this style. FindByName is dereferenced directly, so both names have to
        // exist in the built-in set.
        style.AssignStyleTemplates(StyleTemplateSet::BuiltIn());
        const StyleTemplateSet& templates = style.StyleTemplates();
        TextStyle b;
        b.bold = true;
        b.styleTemplateId = templates.FindByName(QStringLiteral("Strong"))->id;
        bold = style.FindOrAddText(b);
        TextStyle i;
        i.italic = true;
        i.textColor = 0x336699;
        i.backColor = 0xFFFF00;
        i.vshift = VShift::Superscript;
        i.localProps = PropBit(RichProp::Italic) | PropBit(RichProp::TextColor);
        italic = style.FindOrAddText(i);
        TextStyle hid;
        hid.hidden = true;
        hid.isProtected = true;
        hidden = style.FindOrAddText(hid);
        ParaStyle h;
        h.outlineLevel = 1;
        h.spaceAfter = 6;
        h.styleTemplateId = templates.FindByName(QStringLiteral("heading 1"))->id;
        h.border.style = BorderStyle::Dotted;
        // One right-aligned tab stop with a leader, so that a tab list is not empty in at least
        // one paragraph style.
        h.tabs = {{200, TabAlignment::Right, QStringLiteral(".")}};
        heading = style.FindOrAddPara(h);
        ListStyle bulletList;
        // The position in this vector is the level an item names: level 0 takes the default entry,
        // level 1 the "o" entry. Both lists need two entries because listItem below uses levels 0
        // and 1.
        bulletList.levels = {ListLevel{}, ListLevel{ListType::Bullet, QStringLiteral("o"), QStringLiteral("Courier New"), 18, 48, 24, 0, 1}};
        bullets = style.FindOrAddList(bulletList);
        ListStyle numberList;
        numberList.numbered = true;
        numberList.levels = {ListLevel{ListType::Decimal, QStringLiteral("%d."), QStringLiteral("Arial"), 20, 24, 0, -12, 3},
                             ListLevel{ListType::LowerRoman, QStringLiteral("(%d)"), QStringLiteral("Arial"), 20, 48, 24, -12, 1}};
        numbers = style.FindOrAddList(numberList);

        QTextCursor c(&doc);
        RichItem first = TextRun(QStringLiteral("Title "), bold, true);
        first.paraStyleNo = heading;
        // The last argument asks for a new text block. It is false here because an empty document
        // already has one block, which the heading takes over; true would leave an empty paragraph
        // in front.
        InsertItem(style, c, first, false);
        TextStyle link;
        link.jump = true;
        link.underline = true;
        link.strike = true;
        link.fontFamily = QStringLiteral("Courier New");
        link.sizeHalfPoints = 24;
        link.textColor = 0x0000FF;
        link.vshift = VShift::Subscript;
        RichItem marked = TextRun(QStringLiteral("plain"), style.FindOrAddText(link));
        marked.linkTarget = QStringLiteral("https://example.org/");
        marked.checkpoint = RichCheckpoint{QStringLiteral("intro"), QStringLiteral("cp-tag"), true};
        InsertItem(style, c, marked, false);
        RichItem second = TextRun(QStringLiteral("italic"), italic, true);
        second.pageBreakBefore = true;
        second.clearFloats = true;
        InsertItem(style, c, second, true);
        RichItem picture;
        picture.kind = RichItemKind::Picture;
        picture.styleNo = kPictureStyleNo;
        picture.name = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        picture.linkTarget = QStringLiteral("topic://42");
        picture.picture.width = 30;
        picture.picture.placement = PicturePlacement::Right;
        picture.picture.padding = 2;
        picture.picture.borderWidth = 1;
        picture.picture.borderColor = 0x112233;
        picture.picture.altText = QStringLiteral("A red box");
        picture.picture.graphicClass = QStringLiteral("PNG");
        // The encoded image is 3 by 2 pixels while the width set above is 30, so the displayed
        // width differs from the natural one.
        picture.picture.data = PngBytes();
        InsertItem(style, c, picture, false);
        RichItem movie;
        movie.kind = RichItemKind::Custom;
        movie.styleNo = kMovieStyleNo;
        movie.text = QStringLiteral("[movie]");
        movie.textStyleNo = bold;
        movie.tag = movie.name = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
        movie.extra = {{QStringLiteral("autoplay"), true}, {QStringLiteral("width"), 640}};
        InsertItem(style, c, movie, false);

        RichItem tableItem;
        tableItem.kind = RichItemKind::Table;
        tableItem.styleNo = kTableStyleNo;
        tableItem.newParagraph = true;
        tableItem.tag = QStringLiteral("outer");
        RichTableProps& props = tableItem.table;
        props.bestWidth = -100;
        props.borderWidth = 2;
        props.borderColor = 0x0000FF;
        props.cellBorderWidth = 0;
        // No colour at all, which differs from the colour 0.
        props.cellBorderColor = std::nullopt;
        props.cellPadding = 5;
        props.cellSpacing = 1;
        props.backColor = 0xF0F0F0;
        props.rows = {RichRowProps{true, true}, RichRowProps{false, false}};
        // Two row entries and four cell entries match the 2 by 2 passed to InsertItem below. Cell
        // 0 stays at its defaults, beside three changed ones.
        props.cells.resize(4);
        props.cells[1] = RichCellProps{0xFFCC00, 0x00FF00, false, true, true, false, CellVAlign::Middle, 120};
        props.cells[2].vAlign = CellVAlign::Bottom;
        props.cells[3].bestWidth = -40;
        QTextTable* table = InsertItem(style, c, tableItem, false, 2, 2);
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col) {
                QTextCursor cell = table->cellAt(r, col).firstCursorPosition();
                // The row replaces %1 and the column %2, so row 1, column 0 reads "cell 10". The
                // text goes in through a plain cursor, with CharFormatOf supplying the style.
                cell.insertText(QStringLiteral("cell %1%2").arg(r).arg(col), CharFormatOf(style, italic));
            }
        // The last position of the cell lies behind its text "cell 11", so the nested table
        // follows that text.
        QTextCursor inner = table->cellAt(1, 1).lastCursorPosition();
        RichItem innerTable = tableItem;
        innerTable.tag = QStringLiteral("inner");
        // Drops the copied properties, whose row and cell lists are sized for 2 by 2, not for the
        // 1 by 2 inserted next.
        innerTable.table = {};
        QTextTable* nested = InsertItem(style, inner, innerTable, false, 1, 2);
        // The other nested cell stays empty, so the document also has a cell without text.
        nested->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("deep"), CharFormatOf(style, bold));
        // A fresh cursor at the document's end gets out of both tables. Qt keeps a block after a
        // table, and "after" fills it, hence the false below.
        QTextCursor end(&doc);
        end.movePosition(QTextCursor::End);
        InsertItem(style, end, TextRun(QStringLiteral("after"), 0, true), false);
        // Lists: two bullets, then numbers 1, 2 with a deeper item between, restarted at 7.
        const auto listItem = [&](const QString& text, int listNo, int level, int start = -1) {
            RichItem item = TextRun(text, 0, true);
            // A start of -1 goes on with the running count; 7 in the last list call restarts it.
            item.list = {listNo, level, start};
            InsertItem(style, end, item, true);
        };
        listItem(QStringLiteral("bullet one"), bullets, 0);
        listItem(QStringLiteral("bullet deeper"), bullets, 1);
        listItem(QStringLiteral("number one"), numbers, 0);
        listItem(QStringLiteral("number one.i"), numbers, 1);
        listItem(QStringLiteral("number two"), numbers, 0);
        listItem(QStringLiteral("number seven"), numbers, 0, 7);
        InsertItem(style, end, TextRun(QStringLiteral("secret"), hidden, true), true);
        RichItem note;
        note.kind = RichItemKind::Custom;
        note.styleNo = kFootnoteStyleNo;
        note.text = QStringLiteral("# setup");
        InsertItem(style, end, note, false);
    }

    // Static, so it needs no document. The margins and the header and footer distances are six
    // different values, and some sizes have fractions, so swapped or rounded fields show up in a
    // comparison.
    static RichDocParams Params()
    {
        RichDocParams p;
        p.title = QStringLiteral("The manual");
        p.author = QStringLiteral("A. Writer");
        p.pageWidth = 793.7;
        p.pageHeight = 1122.5;
        p.orientation = PageOrientation::Landscape;
        p.leftMargin = 70;
        p.topMargin = 60.5;
        p.rightMargin = 50;
        p.bottomMargin = 40;
        p.headerY = 30;
        p.footerY = 20;
        p.titlePage = true;
        p.facingPages = true;
        return p;
    }
};

} // namespace mlr::richtext::test
