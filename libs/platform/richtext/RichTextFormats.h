#pragma once
// Qt formats derived from the style tables (RichStyle.h), and style changes applied to a
// QTextDocument. The document is the only truth: each run's QTextCharFormat and each
// block's QTextBlockFormat carry their style number in a user property, and every other
// property of those formats is derived from the entry of that number.
//
// Derived: font family, point size (half-points / 2), weight, italic, underline, strike
// out, foreground, background, vertical alignment, anchor (jump); alignment, margins and
// first-line indent (pixels), line height (proportional), background, tab positions,
// heading level (outline level), "keep lines together" as a non-breakable block. What Qt
// has no format for (hidden, protected, borders, keep with next) stays in the table only;
// writers read it from there through the number.
//
// Every change below walks the selection once, runs (fragments) or blocks, and converts
// each distinct old number once, so it is linear in the number of runs.

#include "libs/platform/richtext/RichStyle.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextCursor;
class QTextDocument;

namespace mlr::richtext {

// User properties of the formats that hold the style numbers.
constexpr int kTextStyleNoProperty = QTextFormat::UserProperty + 1;
constexpr int kParaStyleNoProperty = QTextFormat::UserProperty + 2;
// A paragraph of a list (RichLists.h): the list style number, the level, a new start.
constexpr int kListNoProperty = QTextFormat::UserProperty + 3;
constexpr int kListLevelProperty = QTextFormat::UserProperty + 4;
constexpr int kListStartProperty = QTextFormat::UserProperty + 5;
// Set (true) on a list paragraph that shows no marker; absent on one that does.
constexpr int kListNoMarkerProperty = QTextFormat::UserProperty + 6;

QTextCharFormat CharFormatOf(const RichStyle& style, int textStyleNo);
// A paragraph of a list takes its left and first-line indents from its list level.
QTextBlockFormat BlockFormatOf(const RichStyle& style, int paraStyleNo, QTextBlockFormat base = {});

// The number a format carries; 0 when it carries none or one outside the table.
int TextStyleNoOf(const RichStyle& style, const QTextFormat& format);
int ParaStyleNoOf(const RichStyle& style, const QTextFormat& format);

// Converts the style of every run in the selection (the typing format at a caret) and
// every block that the selection touches; returns nothing, the new numbers are in the
// formats.
void ApplyStyleConversion(RichStyle& style, QTextCursor& cursor, const TextConversion& handler, int userValue);
void ApplyParaStyleConversion(RichStyle& style, QTextCursor& cursor, const ParaConversion& handler, int userValue);

// Applies a template to the selection: a text template to its runs; a paragraph or
// both-kind template to the blocks it touches and to all runs of those blocks.
void ApplyStyleTemplate(RichStyle& style, QTextCursor& cursor, int templateId);

// Re-derives every run's and block's format from its number, e.g. after
// RichStyle::ChangeStyleTemplates.
void RefreshFormats(const RichStyle& style, QTextDocument& document);

} // namespace mlr::richtext
