#pragma once
// The native stream of a rich-text document: CBOR, deterministic (the same document and
// styles give the same bytes), described in STREAM-FORMAT.md beside this file.
//
// Loading parses and checks the whole stream before it touches the document; a stream it
// can't read leaves the document empty and the styles reset, and throws RichStreamError.

#include "libs/platform/richtext/RichDocument.h"

#include <QByteArray>
#include <QMetaType>
#include <memory>
#include <optional>
#include <stdexcept>

class QTextCursor;
class QTextDocument;

namespace mlr::richtext {

constexpr int kStreamVersion = 1;
constexpr int kMaxTableNesting = 64;
// The largest table a stream holds; the readers of other formats make no larger one.
constexpr int kMaxTableRows = 10000;
constexpr int kMaxTableColumns = 1000;

class RichStreamError : public std::runtime_error {
public:
    // `detail` says for the developer's log where the stream went wrong; what() is the
    // message for the user.
    explicit RichStreamError(QString detail);
    const QString& Detail() const { return m_detail; }

private:
    QString m_detail;
};

enum class PageOrientation { Portrait, Landscape };

// The document parameters the stream holds; lengths in 96-dpi pixels (the defaults: US
// Letter, one-inch margins, header and footer half an inch from the edges).
struct RichDocParams {
    QString title;
    QString author;
    double pageWidth = 816;
    double pageHeight = 1056;
    PageOrientation orientation = PageOrientation::Portrait;
    double leftMargin = 96, topMargin = 96, rightMargin = 96, bottomMargin = 96;
    double headerY = 48; // from the top edge of the page
    double footerY = 48; // from the bottom edge
    bool titlePage = false;   // the first page has a header and footer of its own
    bool facingPages = false; // left and right pages differ
    bool operator==(const RichDocParams&) const = default;
};
RichDocParams ParamsOf(const QTextDocument& doc);
void SetParams(QTextDocument& doc, const RichDocParams& params);

struct RichStreamOptions {
    bool savePictureData = false; // pictures are otherwise stored by name only
};

QByteArray SaveStream(QTextDocument& doc, const RichStyle& style, RichStreamOptions options = {});
// Replaces the document's content and parameters and the style tables.
void LoadStream(const QByteArray& bytes, QTextDocument& doc, RichStyle& style);
// Inserts a stream's items at the cursor (as one edit block), merging its styles into
// `style`: an equal entry is reused, others are appended, and the items take the numbers
// they got; numbered list styles are always appended, so an inserted list counts on its
// own. The document's parameters stay. Refuses like LoadStream, then inserts nothing.
void InsertStream(const QByteArray& bytes, QTextCursor& cursor, RichStyle& style);

// A document's content to insert elsewhere: what InsertStream reads off the document's
// stream (the pictures' data included, the style entries the items use) and the files
// the pictures came from, taken without writing the stream and reading it back; a reader
// that builds into a scratch document inserts it so. Plain data, shared when copied: taken on one thread, it may be inserted
// on another. The stream's checks are for bytes from outside: content taken from a
// document goes in as the document holds it.
struct StreamForExport;
class RichContent {
public:
    struct Data;

private:
    friend StreamForExport ReadStreamForExport(const QByteArray& bytes, RichStyle& style);
    friend RichContent TakeContent(QTextDocument& doc, const RichStyle& style);
    friend void InsertContent(const RichContent& content, QTextCursor& cursor, RichStyle& style);
    std::shared_ptr<const Data> m_data;
};
RichContent TakeContent(QTextDocument& doc, const RichStyle& style);
// Inserts the content as InsertStream inserts the content's stream, styles merged alike.
void InsertContent(const RichContent& content, QTextCursor& cursor, RichStyle& style);

// The characters of the document a stream loads into (a QTextDocument's, at its positions),
// read off the stream without building one: each run's text as it stands, U+FFFC for a
// picture, line or custom item, and where the document ends a block, a separator:
// U+2029 where an item opens a paragraph, Qt's frame marks U+FDD0 before each table cell
// and U+FDD1 after a table's last, and a run's own U+FDD0 or U+FDD1, which the document
// turns into a paragraph end. The stream is walked, not checked: std::nullopt when it
// can't be walked; a stream that LoadStream refuses may still give a text.
std::optional<QString> StreamText(const QByteArray& bytes);
// Whether LoadStream would take the stream: the same reading, no document.
bool StreamReadable(const QByteArray& bytes);

// A stream read once for an export that takes plain paragraphs without a document. For
// plain paragraphs (text runs outside lists, the first item opening a paragraph): the
// top-level items the content becomes when InsertStream puts it into an empty paragraph, as
// the document gives them back (RichItems), its styles merged into `style` as InsertStream's
// would be. For any other content: the content to insert with InsertContent, as InsertStream
// would insert the stream, `style` untouched until then. Refuses what InsertStream refuses,
// with the same error.
struct StreamForExport {
    std::optional<std::vector<RichItem>> plain;
    RichContent content; // when not plain
};
StreamForExport ReadStreamForExport(const QByteArray& bytes, RichStyle& style);

} // namespace mlr::richtext

Q_DECLARE_METATYPE(mlr::richtext::RichDocParams)
