#pragma once
// A pull tokenizer of HTML that keeps the markup exactly as written: each call hands out
// the next piece of the input (text, a comment, a PHP block, a start, end or self-closing
// tag, a declaration or another processing instruction) as a view of the source, with
// nothing decoded, reordered or repaired. There is no tree: a tag stays where it stands
// and text keeps every character reference as written. (gumbo, which builds an HTML5
// tree, moves misplaced content and drops PHP blocks, serves where a tree is wanted.)
//
// Pieces, in the order they stand; the views point into the input, which must outlive them:
// - Text: every character up to the next piece of markup; a "<" that starts none (a blank
//   or a digit after it, the end of the input) is text.
// - Comment: "<!--" up to the first "-->". Data: what lies between, without one blank at
//   each end.
// - Php: "<?php" (any case, then white space or the end) up to the first "?>". Data: what
//   lies between, without one blank at each end.
// - StartTag, EndTag, SelfClosingTag: "<name" or "</name" (name starting with an ASCII
//   letter) up to the ">" that ends it; a ">" inside a quoted attribute value doesn't. A
//   tag whose last character before ">" is "/" is self-closing. Name: as written.
// - Declaration: "<!" (not a comment) up to the next ">", and "<![CDATA[" up to "]]>".
// - ProcessingInstruction: "<?" (not PHP) up to the next ">".
// After a start tag of script or style, everything up to its end tag ("</script" or
// "</style", any case) is one Text piece: their content is never read as markup.
// A piece the input ends in before its closing sequence is handed out up to the end of
// the input with `closed` false.
//
// Linear in the input; nothing is copied.

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace mlr::htmlparser {

enum class HtmlTokenKind { Text, Comment, Php, StartTag, EndTag, SelfClosingTag, Declaration, ProcessingInstruction };

struct HtmlAttribute {
    QStringView name;   // as written
    QStringView value;  // as written, without its quotes; empty without a value
    QChar quote;        // '"' or '\'' around the value; a null character when unquoted
    bool hasValue = false;
};

struct HtmlToken {
    HtmlTokenKind kind = HtmlTokenKind::Text;
    QStringView code; // the source of the piece
    QStringView name; // of a tag
    QStringView data; // of text (all of it), a comment or a PHP block
    bool closed = true;

    bool IsTag() const
    {
        return kind == HtmlTokenKind::StartTag || kind == HtmlTokenKind::EndTag || kind == HtmlTokenKind::SelfClosingTag;
    }
    // The tag's name compared without regard to case of the letters A to Z.
    bool NameIs(QLatin1StringView aName) const;
    // The tag's source between "<" and ">" without a closing "/" and the blanks before it:
    // "br class=\"x\"" for <br class="x"/>.
    QStringView Source() const;
};

class HtmlTokenizer {
public:
    explicit HtmlTokenizer(QStringView aHtml) : m_html(aHtml) {}

    // The next piece; false at the end of the input.
    bool Next(HtmlToken& aToken);
    // Where the next piece starts.
    qsizetype Position() const { return m_pos; }

    // The attributes of a tag, in the order written (none for other pieces). A name may
    // stand more than once: each is listed.
    static std::vector<HtmlAttribute> Attributes(const HtmlToken& aTag);
    // The first attribute of that name (A to Z without regard to case).
    static std::optional<HtmlAttribute> Attribute(const HtmlToken& aTag, QLatin1StringView aName);

private:
    bool ReadMarkup(HtmlToken& aToken);
    void ReadTag(HtmlToken& aToken, qsizetype aStart, bool isEnd);
    void ReadUntil(HtmlToken& aToken, qsizetype aStart, QLatin1StringView aEnd, HtmlTokenKind aKind, qsizetype aDataFrom,
                   bool trimData);

    QStringView m_html;
    qsizetype m_pos = 0;
    // The end tag name that ends the raw text after a script or style start tag.
    QLatin1StringView m_rawTextEnd;
};

} // namespace mlr::htmlparser
