#pragma once
// HTML import into a rich-text document, on gumbo's HTML5 parser.
//
// The bytes are decoded by their byte-order mark, else the charset a `meta` element names,
// else the encoding libuchardet detects, else as UTF-8. What is read:
// - blocks: p, div, h1-h6, blockquote, pre (blanks and line ends kept),
//   li of nested ol/ul (list styles with the lists' types and starts), tables (col- and
//   rowspan, border, cellpadding, cellspacing, width, background, cell alignment), br,
//   hr (an empty paragraph with a bottom border);
// - inline: b, strong, i, em, u, s, strike, del, ins, sub, sup, font, span, code, tt, kbd,
//   samp, a, img;
// - style attributes and <style> rules whose selectors are simple (element, .class,
//   element.class, #id, *): font, font-family, font-size, font-weight, font-style,
//   text-decoration, vertical-align, color, background(-color), text-align, margins,
//   text-indent, line-height, borders, page-break-before. Rules with combinators and at-rules
//   are skipped.
// - `a href` goes to the read-hyperlink hook with the href as Target and the `target`
//   attribute without its leading "_" as Extras ("_blank" gives "blank"); link targets stay
//   as written (relative ones too: what they name is the hook's business). `a name` and
//   any `id` become checkpoints of the next item.
// - script, style, head and template give no text.
//
// Headings: h1 to h6 take the style template "heading 1" to "heading 6" of the target's
// style set where it has one (kind paragraph or both), so they read as the author's own
// headings: the template gives their look, and only what the heading element itself says
// (its style attribute, the sheet's rules for it, the formatting inside it) stays as local
// changes; what the page's outer blocks gave their text doesn't reach into them. Without
// such a template a heading is bold text of the browsers' sizes with its outline level.
//
// Pictures, each decoding as a picture of at most 64 MiB:
// - a data: URL;
// - an http or https address, through the remotePicture hook (none: left out); the picture
//   records the address as its image file name. At most kMaxRemotePictures addresses are
//   asked for per page, each once, and none after kRemoteBudgetMs spent asking;
// - a local file (a relative src resolved against the base folder, or a file: address) that
//   lies inside the root; the picture records its path as image file name. Absolute paths,
//   file: addresses outside the root and ".." leading out of it are never read, except that
//   with fileUrls a file: address names the one file it reads wherever it lies (a page from
//   the clipboard has no folder of its own, and its pictures are the files it names).
// A localFile hook, when set, names the file of every src that is no data: or web address
// instead. A picture that can't be had is left out, with a warning in the log and an entry
// in LeftOut() that says why.
//
// Reading goes into a scratch document with a copy of the target's styles and is inserted
// only when complete, as the scratch document's native stream would be (RichContent: the
// styles no item uses dropped, the others merged); a failure leaves the target as it was.

#include "libs/platform/richtext/RichHooks.h"
#include "libs/platform/richtext/RichStream.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>
#include <vector>

class QTextCursor;

namespace mlr::richtext {

struct HtmlReadOptions {
    QString baseFolder; // relative references resolve against it
    QString root;       // no file outside it is read; empty: the base folder
    bool fileUrls = false; // a file: address reads the file it names, wherever it lies
    // Tested as the page is read; once set, reading ends as a failure.
    const std::atomic<bool>* stop = nullptr;
};

// A page read and not yet inserted: its content with the styles it uses (and the files
// its pictures came from).
struct HtmlReadPage {
    RichContent content;
    bool empty = true; // nothing at all was read (no text, picture, table or line)
};

// A picture of a page that isn't in the document: its src as written (a data: URL cut
// short) and why.
struct RichPictureLeftOut {
    QString source;
    QString reason;
};

inline constexpr int kMaxRemotePictures = 64;
inline constexpr int kRemoteBudgetMs = 30000;

class HtmlReader {
public:
    explicit HtmlReader(const RichHooks& hooks, HtmlReadOptions options = {});

    // Inserts the page at the cursor; false (and the document unchanged) when it can't
    // be read, with Error() saying why.
    bool Insert(const QByteArray& bytes, QTextCursor& cursor, RichStyle& style);
    // The two halves of Insert. Read touches no document but one of its own, so it may run
    // on any thread while the target's thread waits (the hooks are called on Read's
    // thread); Insert puts what it read in at the cursor.
    std::optional<HtmlReadPage> Read(const QByteArray& bytes, const RichStyle& style);
    static void Insert(const HtmlReadPage& page, QTextCursor& cursor, RichStyle& style);

    // The references to pictures that were not read, as written in the page.
    const QStringList& Skipped() const { return m_skipped; }
    // The same with the reasons.
    const std::vector<RichPictureLeftOut>& LeftOut() const { return m_leftOut; }
    const QString& Error() const { return m_error; }

private:
    RichHooks m_hooks;
    HtmlReadOptions m_options;
    QStringList m_skipped;
    std::vector<RichPictureLeftOut> m_leftOut;
    QString m_error;
};

// The text of HTML bytes, decoded as described above.
QString DecodeHtml(const QByteArray& bytes);

} // namespace mlr::richtext
