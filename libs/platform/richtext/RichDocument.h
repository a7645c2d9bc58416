#pragma once
// The items of a rich-text document: a view computed over a QTextDocument, never a copy
// kept beside it. A "data" is the document's root frame or one table cell; its items are,
// in order, text runs (one per fragment, style number >= 0), objects (pictures, style
// kPictureStyleNo, and custom items by their negative style number; one object character
// each) and tables (their cells are datas of their own). An empty paragraph is one empty
// text run, so every paragraph has at least one item.
//
// What an item carries lives in its QTextCharFormat (user properties below); paragraph
// flags live in the block format of the paragraph the item starts. A checkpoint belongs to
// the item it precedes and is kept in that item's format.
//
// RichItems computes the list of a data once; changes through it (SetItem, DeleteItem)
// leave the items before the changed one valid, so walks from the last item to the first
// cost one pass. Items after a change are recomputed when next asked for.

#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichStyle.h"
#include "libs/platform/richtext/RichTables.h"

#include <QByteArray>
#include <QObject>
#include <QSizeF>
#include <QTextCharFormat>
#include <QTextObjectInterface>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextDocument;
class QTextFrame;
class QTextTable;
class QTextCursor;

namespace mlr::richtext {

constexpr int kLineStyleNo = -1; // a horizontal line across its paragraph
constexpr int kPictureStyleNo = -3;
constexpr int kTableStyleNo = -60;
// A footnote the RTF reader kept: a custom item whose text is the note's text, registered
// by this layer itself.
constexpr int kFootnoteStyleNo = -203;
// The object type of every object character this layer makes (pictures and custom items).
constexpr int kRichObjectType = QTextFormat::UserObject + 1;

// Properties of an item's char format; kept well apart from the style numbers'.
enum RichItemProperty : int {
    kItemStyleNoProperty = QTextFormat::UserProperty + 0x100,
    kItemTagProperty,
    kItemNameProperty,
    kCheckpointNameProperty,
    kCheckpointTagProperty,
    kCheckpointRaiseProperty,
    kItemLinkProperty,
    kPictureWidthProperty,
    kPictureHeightProperty,
    kPicturePlacementProperty,
    kPictureSpacingProperty,
    kPicturePaddingProperty,
    kPictureBorderWidthProperty,
    kPictureBorderColorProperty,
    kPictureBackColorProperty,
    kPictureAltTextProperty,
    kPictureClassProperty,
    kPictureDataProperty,
    kCustomLabelProperty,
    kCustomExtraProperty,
    kPictureVSpacingProperty,
    kPictureFileNameProperty,
    kLineColorProperty,
    kLineWidthProperty,
    kItemPropertyEnd,
};
// Property of a block format: floats are cleared before the paragraph. Kept for the
// writers (which clear there) and the stream; Qt's layout (6.4) has no clearing of its own:
// it flows a block's lines around every float that reaches down to them, and only an
// in-flow frame too wide for the room beside a float is moved below it. So on screen and
// on report pages such a paragraph still flows around a float above it.
constexpr int kClearFloatsProperty = QTextFormat::UserProperty + 0x180;

enum class RichItemKind { Text, Picture, Table, Custom, Line };
// Where a picture sits, in this order: its bottom on the text's base line, its middle on the
// base line, its top at the line's top, its bottom at the line's bottom, its middle at the
// line's middle, floating at the left or the right side with the text flowing around it.
//
// As Qt lays them out, through the picture's QTextCharFormat::verticalAlignment:
// - Baseline: AlignNormal, Qt's default for objects: the bottom on the base line.
// - AbsTop: AlignTop (the top at the line's top); AbsBottom: AlignBottom (the bottom at the
//   line's bottom); AbsMiddle: AlignMiddle (Qt draws the object in the middle of the line).
// - Middle: Qt has no value for the middle on the base line; laid out as AbsMiddle.
// - Left, Right: the object character refers (by its format's object index) to a frame of
//   its own, positioned QTextFrameFormat::FloatLeft or FloatRight, which Qt's layout floats
//   at the side from the line the character is on; the lines beside it are shortened. The
//   frame holds no characters, so the items view and its walks never meet it: the picture
//   stays one item, and setting an inline placement (or deleting the item) drops the frame
//   with the character it belonged to.
enum class PicturePlacement { Baseline, Middle, AbsTop, AbsBottom, AbsMiddle, Left, Right };

struct RichCheckpoint {
    QString name;
    QString tag;
    bool raiseEvent = false;
    bool operator==(const RichCheckpoint&) const = default;
};

struct RichPicture {
    int width = 0;       // 0: the picture's natural size
    int height = 0;
    PicturePlacement placement = PicturePlacement::Baseline;
    int hSpacing = 0;    // outside the border: left and right
    int vSpacing = 0;    //                     top and bottom
    int padding = 0;
    int borderWidth = 0;
    RichColor borderColor;
    RichColor backColor;
    QString altText;
    QString graphicClass;
    QByteArray data;     // the picture's file bytes, empty when it is known by name only
    // The file a reader took the picture from (RTF, HTML); kept in memory only, never
    // streamed, so that a later step can make a library item of it.
    QString imageFileName;
    bool operator==(const RichPicture&) const = default;
};

// A horizontal line: one object character, as wide as its paragraph allows.
struct RichLine {
    RichColor color = 0x000000;
    int width = 1; // its thickness
    bool operator==(const RichLine&) const = default;
};

struct RichItem {
    RichItemKind kind = RichItemKind::Text;
    int styleNo = 0;      // text style of a run, kPictureStyleNo, kTableStyleNo or a custom number
    int textStyleNo = 0;  // of a custom item's label
    QString text;         // a run's text, a custom item's label
    QString tag;
    QString name;         // a picture's library item id
    QString linkTarget;   // a hyperlink run's target; a picture with one is a hypertext picture
    // Paragraph flags; the others apply only when newParagraph is set.
    bool newParagraph = false;
    int paraStyleNo = 0;
    bool pageBreakBefore = false;
    bool clearFloats = false;
    RichListMark list;    // the paragraph's list, not for tables
    std::optional<RichCheckpoint> checkpoint;
    RichPicture picture;
    QVariantMap extra;    // a custom item's named properties
    RichTableProps table; // a table's, with its rows and cells
    RichLine line;
    bool operator==(const RichItem&) const = default;
};

// The picture class names that load as one registered class: "PNG" for "TPNGObject",
// "TPNGImage", "TdxPNGImage", "GIF" for "TJvGifImage" (any case); others stay as they are.
QString CanonicalGraphicClass(const QString& className);

// A data of a document: its root frame, or a cell of a table.
struct RichData {
    QTextFrame* frame = nullptr; // the root frame or the table
    int row = -1, column = -1;   // the cell when frame is a table
    static RichData Of(QTextDocument& doc);
    static RichData Cell(QTextTable* table, int row, int column);
};

class RichItems {
public:
    RichItems(const RichStyle& style, RichData data);

    int Count();
    // The item as the document holds it now.
    RichItem Item(int index);
    // The kind Item(index) gives, without reading the item out of the document: walks that
    // act on a few kinds skip the text runs of a large document at no cost.
    RichItemKind Kind(int index);
    // The table of a table item, else null.
    QTextTable* Table(int index);
    // The document range of an item.
    std::pair<int, int> Range(int index);

    // Replaces what item `index` holds in place: its kind may change between run, picture
    // and custom item, not to or from a table (std::invalid_argument); a table item takes
    // the paragraph flags, tag and table properties (RichTableProps: rows and cells only
    // when their vectors fit the table), its cells' content stays. Paragraph flags apply when the item
    // starts its paragraph. A run set to empty text is gone. Throws std::out_of_range for a
    // bad index. The change goes through a plain cursor, so a document with undo enabled
    // records it like any other edit.
    void SetItem(int index, const RichItem& item);
    // Removes the item's characters (a table with its cells); the empty run of an empty
    // paragraph stays, since the paragraph does.
    void DeleteItem(int index);

private:
    struct Entry {
        int start, end; // end excluded
        RichItemKind kind;
        QTextTable* table;
        bool newParagraph;
    };
    void Rebuild();
    const Entry& At(int index);

    const RichStyle& m_style;
    RichData m_data;
    std::vector<Entry> m_entries;
    bool m_stale = true;
    int m_validBefore = 0; // entries before this index still describe the document
};

// Calls visit for every item of a data and of its tables: the items from last to first,
// each table's cells (rows from the top, cells from the left) before the table item itself.
// A false result ends the walk and makes the result false.
bool IterateItems(const RichStyle& style, RichData data,
                  const std::function<bool(RichItems& items, int index)>& visit);

// Whether a text holds what can't stay inside one run: a paragraph end ("\n", "\r",
// U+2029) or the object character.
bool BreaksRun(QStringView text);

// Inserts an item at the cursor, opening a new paragraph first when asked (the paragraph
// flags of an item that starts one are set either way). A table item becomes an empty
// table of rows x columns, returned, with the cursor in its first cell.
QTextTable* InsertItem(const RichStyle& style, QTextCursor& cursor, const RichItem& item, bool openParagraph,
                       int rows = 1, int columns = 1);

// The target an item links to when written: its own link, or the tag of a run in a
// hyperlink text style.
QString LinkTargetOf(const RichStyle& style, const RichItem& item);

// The format text typed at a cursor gets: the format before it without the identity of a
// checkpoint, picture or custom item (name, tag, object type, item properties, a picture's
// vertical alignment). Text typed inside a link or tagged run keeps its target and tag,
// so it extends the link; typed at its end it is plain text. Given the style, text typed at
// a link's end also leaves the link's look: it takes the format of the text before the link
// (after it, when the link starts the paragraph; else text style 0), as word processors do.
QTextCharFormat TypingFormat(const QTextCursor& cursor, const RichStyle* style = nullptr);
void InsertTypedText(QTextCursor& cursor, const QString& text, const RichStyle* style = nullptr);

// A custom item's behaviour. Its state is what RichItem holds; the class gives it size,
// look and plain text. One handler draws all objects of a document (InstallObjectHandler).
// How a view shows an item: the mouse over it (hot) or the selection holding it.
enum class RichItemState { Normal, Hot, Selected };

// The document properties through which a view tells the object handler which item is
// hot (its position, int) and what is selected (a QPoint of start and end).
inline constexpr const char* kHotItemProperty = "mlrHotItem";
inline constexpr const char* kSelectionProperty = "mlrSelection";

class RichCustomItem {
public:
    virtual ~RichCustomItem() = default;
    RichItem item;
    // Set by the object handler before Draw.
    RichItemState state = RichItemState::Normal;
    virtual QSizeF Size(const QFont& font) const;
    virtual void Draw(QPainter& painter, const QRectF& rect, const QFont& font) const;
    // Drawing on a printed or paged surface; as on the screen unless a class says otherwise.
    virtual void Print(QPainter& painter, const QRectF& rect, const QFont& font) const { Draw(painter, rect, font); }
    // A label's text sits on the line's base line like the text around it (its size's
    // height is the font's, drawn from the top); a box sits with its bottom on it.
    virtual bool IsLabel() const { return true; }
    // The item's text in plain-text output.
    virtual QString Text() const { return item.text; }
    // Called on each item a load created, before the document is shown.
    virtual void AfterLoading() {}

    // What the item writes to the output formats; nullopt lets the writer write its label
    // as a run of its text style, an empty value writes nothing.
    struct DocxRun {
        QString before, run, after; // WordprocessingML around and inside the item's run
    };
    virtual std::optional<QString> Html(bool xhtml) const
    {
        (void)xhtml;
        return std::nullopt;
    }
    virtual std::optional<QByteArray> Rtf() const { return std::nullopt; }
    virtual std::optional<DocxRun> Docx() const { return std::nullopt; }
};

using RichCustomFactory = std::function<std::unique_ptr<RichCustomItem>()>;

// The classes of custom items by style number. An alias loads as its target's class and
// number.
class RichItemRegistry {
public:
    static RichItemRegistry& Global();
    void Register(int styleNo, RichCustomFactory factory);
    void RegisterAlias(int alias, int styleNo);
    // The number an item of this style is created with, nullopt for an unknown number.
    std::optional<int> Resolve(int styleNo) const;
    // A new object of the class, its item state filled in; null for an unknown number.
    std::unique_ptr<RichCustomItem> Create(const RichItem& item) const;

private:
    std::map<int, RichCustomFactory> m_factories;
    std::map<int, int> m_aliases;
};

// Sizes and draws every picture and custom item of the document (custom items through the
// global registry); call once per document.
//
// A picture's graphic is GraphicOf, shown at PictureContentSize (RichGraphic.h). Around it
// lie the padding, the border and the spacing (hSpacing left and right, vSpacing above and
// below), all part of the object's size. Drawn from the outside in: the spacing left free,
// the border (its colour, black when none), the padding shaded with the back colour, and
// the graphic scaled to the content; without a graphic a grey outline of the content's box.
// Sizing asks the graphic for its size only, never for its pixels.
void InstallObjectHandler(QTextDocument& doc);

} // namespace mlr::richtext
