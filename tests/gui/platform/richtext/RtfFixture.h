#pragma once
// RTF fixtures for the RTF tests: a help-file topic source as a decompiler gives it.

#include <QByteArray>

namespace mlr::richtext::test {

// Two topics, each opened by its "#" (id), "$" (title) and "K" (keywords) notes, the second
// after a page break; the first has a jump (double underlined text followed by the hidden
// id of the topic it leads to).
inline const QByteArray kHelpTopicsRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n"
    "\\pard\\plain\\f0\\fs20 #{\\footnote # SETUP}\n"
    "${\\footnote $ Setting up}\n"
    "K{\\footnote K setup;installing}\n"
    "{\\b Setting up}\\par\n"
    "See {\\uldb the second topic}{\\v SECOND>main} for more.\\par\n"
    "\\page\n"
    "#{\\footnote # SECOND}\n"
    "${\\footnote $ Second topic}\n"
    "{\\b Second topic}\\par\n"
    "The end.\\par\n"
    "}\n";

} // namespace mlr::richtext::test
