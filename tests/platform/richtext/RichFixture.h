/*
 * Builds a QTextDocument together with the style table that its items refer to by number. Write
 * first registers the custom item type and adds the styles, then inserts runs, picture, custom
 * item and tables in reading order through InsertItem. The numbers of the added styles stay in the
 * fixture, so a test can compare them with what it reads back. The item registry and the load
 * counter are shared by the whole process, while style and doc belong to one fixture.
 */
#pragma once
// A document with one item of each kind, shared by the item and stream tests.
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichTextFormats.h"

#include <QBuffer>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace mlr::richtext::test {

constexpr int kMovieStyleNo = -120;

// A label item that counts how often loading handed it over.
class MovieItem : public RichCustomItem {
public:
    // Shared by all instances and not reset here, so a test should compare the value before and
    // after a load.
    static inline int loaded = 0;
    void AfterLoading() override { ++loaded; }
};

// The factory makes a new MovieItem on each call. The number -130 is registered as an alias, so
// data carrying it can be tested against the same type.
inline void RegisterTestItems()
{
    RichItemRegistry::Global().Register(kMovieStyleNo, [] { return std::make_unique<MovieItem>(); });
    RichItemRegistry::Global().RegisterAlias(-130, kMovieStyleNo);
}

// Width and height differ, so swapping them would show. The format is named because a buffer has
// no file suffix to derive it from.
inline QByteArray PngBytes()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline RichItem TextRun(const QString& text, int styleNo, bool newParagraph = false)
{
    RichItem item;
    item.text = text;
    item.styleNo = styleNo;
    item.newParagraph = newParagraph;
    return item;
}

// Keep style and doc together: a style number in doc means nothing without this table. Write
// inserts from the start of doc and so expects it to be empty.
struct FixtureDocument {
    RichStyle style;
    QTextDocument doc;
    // These hold 0 until Write has run.
    int bold = 0, italic = 0, heading = 0;

    // Runs of three styles in two paragraphs (the second after a page break), a checkpoint,
    // a linked picture, a custom item and a 2x2 table holding a nested table.
    void Write()
    {
        RegisterTestItems();
        TextStyle b;
        b.bold = true;
        // The returned number is what items carry, so the styles are added before the first item
        // is built.
        bold = style.FindOrAddText(b);
        TextStyle i;
        i.italic = true;
        i.textColor = 0x336699;
        italic = style.FindOrAddText(i);
        ParaStyle h;
        h.outlineLevel = 1;
        h.spaceAfter = 6;
        heading = style.FindOrAddPara(h);

        QTextCursor c(&doc);
        RichItem first = TextRun(QStringLiteral("Title "), bold, true);
        first.paraStyleNo = heading;
        InsertItem(style, c, first, false);
        RichItem marked = TextRun(QStringLiteral("plain"), 0);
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
        // The item is 30 wide while its PNG is 3 wide, so a size taken from the image data by
        // mistake would be noticed.
        picture.picture.width = 30;
        picture.picture.placement = PicturePlacement::Right;
        picture.picture.padding = 2;
        picture.picture.borderWidth = 1;
        picture.picture.borderColor = 0x112233;
        picture.picture.altText = QStringLiteral("A red box");
        picture.picture.graphicClass = QStringLiteral("PNG");
        picture.picture.data = PngBytes();
        InsertItem(style, c, picture, false);
        RichItem movie;
        movie.kind = RichItemKind::Custom;
        movie.styleNo = kMovieStyleNo;
        movie.text = QStringLiteral("[movie]");
        // styleNo already holds the number of the item type, so the look of the text needs a field
        // of its own.
        movie.textStyleNo = bold;
        movie.tag = movie.name = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
        // One boolean and one number, so more than one value type has to survive.
        movie.extra = {{QStringLiteral("autoplay"), true}, {QStringLiteral("width"), 640}};
        InsertItem(style, c, movie, false);

        RichItem tableItem;
        tableItem.kind = RichItemKind::Table;
        tableItem.styleNo = kTableStyleNo;
        tableItem.newParagraph = true;
        tableItem.tag = QStringLiteral("outer");
        QTextTable* table = InsertItem(style, c, tableItem, false, 2, 2);
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col) {
                QTextCursor cell = table->cellAt(r, col).firstCursorPosition();
                cell.insertText(QStringLiteral("cell %1%2").arg(r).arg(col), CharFormatOf(style, italic));
            }
        // The last position puts the nested table behind the text "cell 11" in the same cell.
        QTextCursor inner = table->cellAt(1, 1).lastCursorPosition();
        RichItem innerTable = tableItem;
        innerTable.tag = QStringLiteral("inner");
        QTextTable* nested = InsertItem(style, inner, innerTable, false, 1, 2);
        // Only the second cell gets text; the first stays empty, which makes it the empty cell
        // case.
        nested->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("deep"), CharFormatOf(style, bold));
        // A new cursor at the end of the document lies outside both tables, because Qt keeps a
        // text block after a table.
        QTextCursor end(&doc);
        end.movePosition(QTextCursor::End);
        InsertItem(style, end, TextRun(QStringLiteral("after"), 0, true), false);
    }
};

} // namespace mlr::richtext::test
