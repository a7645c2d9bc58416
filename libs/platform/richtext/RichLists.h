#pragma once
// "A paragraph of a list": a block that carries a list style number, a level and whether it
// shows its marker in its block format. Its indents come from the list style's level.
//
// One numbering for every reader of a document (the editing view, report pages, the HTML,
// RTF and DOCX writers), as word processors count: paragraphs are taken in reading order,
// table cells included; each list style counts on through the whole document, over plain
// text, other lists and deeper levels; a paragraph of a level starts every deeper level of
// its list anew; a paragraph's own "start from" sets its number; a paragraph without its
// marker (Backspace at an item's start) keeps the list's indent, takes no number and
// changes no counter. ListCounter is that rule; the writers run one over their items and
// the view over its blocks (ListMarkerText), so what the author sees is what they write.
//
// No QTextList holds these blocks: Qt's lists count only their own members, from 1, and
// its editing moves blocks in and out of them behind the marks' back. Every marker is
// painted from the counter (RichPaint), bullets included.

#include "libs/platform/richtext/RichStyle.h"

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace mlr::richtext {

constexpr int kMaxListLevel = 8; // levels 0 to 8

struct RichListMark {
    int listNo = -1;    // the list style, -1 for a paragraph that isn't in a list
    int level = 0;
    int startFrom = -1; // a number to start counting from anew, -1 counting on
    bool marker = true; // false: inside the list at its level's indent, without a marker
    bool InList() const { return listNo >= 0; }
    bool operator==(const RichListMark&) const = default;
};

RichListMark ListMarkOf(const QTextBlock& block);
// The level a list paragraph's marker and indents come from, for the writers: its list
// style's level (the deepest one for a level beyond them, a default level for a style
// without levels); null outside a list.
const ListLevel* ListLevelOf(const RichStyle& style, const RichListMark& mark);
// Puts the cursor's block into a list (or out of every list), its indents re-derived.
void SetListMark(const RichStyle& style, QTextCursor& cursor, const RichListMark& mark);
// Whether the style has a level below (deeper than) the mark's.
bool HasLevelBelow(const RichStyle& style, const RichListMark& mark);

// A list style of nine levels as the Bullets and Numbering buttons make it: bullets
// "•", "◦", "▪" in turn, or numbers "1.", "a.", "i." in turn; each level 36 pixels in
// from the one above, its marker where the level above has its text.
ListStyle DefaultListStyle(bool numbered);
// The indents of a level of such a list.
int DefaultListTextIndent(int level);
int DefaultListMarkerIndent(int level);

// A list counter as its list type writes it: 4, d, D, iv, IV (a number the letters or
// numerals can't write stays a plain number).
QString ListNumberText(int n, ListType type);
// The marker of a level for a number: the bullet, or the format with the number ("4.").
QString ListMarkText(const ListLevel& level, int number);

// The rule above over paragraphs given in reading order.
class ListCounter {
public:
    explicit ListCounter(const RichStyle& style) : m_style(style) {}
    struct Marker {
        int number = 0;                 // the paragraph's number (0 where no marker shows)
        QString text;                   // empty where no marker shows
        const ListLevel* level = nullptr; // the level the indents come from; null outside lists
    };
    // Call for every paragraph, in order (plain ones may be left out).
    Marker Next(const RichListMark& mark);
    // The number the next paragraph of that list and level would get if it counted on
    // (what a writer that starts a list anew in the middle gives the levels above it).
    int NextNumber(int listNo, int level) const;

private:
    const RichStyle& m_style;
    // For each list style its counter at each level; INT_MIN for a level not yet started.
    std::vector<std::vector<int>> m_counts;
};

// The marker the view and report pages paint for a block ("4.", "•"), empty outside a
// list or for a paragraph without its marker. Counted once per change of the document
// and kept with it.
QString ListMarkerText(const RichStyle& style, const QTextBlock& block);
// Whether any block of the document is a list paragraph (as last counted).
bool DocumentHasLists(const RichStyle& style, const QTextDocument& doc);

} // namespace mlr::richtext
