#pragma once
// Plain text routines for writing HTML, JavaScript, URLs and colours: the HTML export
// rewrites link targets with them, the search index and the editor's rich-text items
// encode texts with them, and templates call most of them by the same names. None keeps
// state; all take and give UTF-16 text. QtCore and gumbo only, so the HTML export, the
// search index, the editor and the importers can all use them.

#include "libs/common/MlrException.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mlr {

namespace html {
// What HTMLDecode raises for an ampersand that starts no known reference; scripts see it
// under the run-time library's class name.
MLR_DECLARE_EXCEPTION(EConvertError, mlr::Exception);
} // namespace html

// "&quot;", "&amp;", "&lt;", "&gt;"; U+00A1 to U+00FF as their HTML 4 named entities
// (except the not sign and the pilcrow, which stay); a fixed set of Central European
// letters as decimal references; the euro sign and the trade mark sign by name; everything
// else as it is. The result reads the same in any output encoding.
QString HTMLEncode(const QString& AStr);
// Decodes "&amp;", "&lt;", "&gt;", "&quot;" and numeric references, decimal "&#n;" or
// hexadecimal "&#xh;" (above U+FFFF as a surrogate pair; 0, surrogates and values beyond
// U+10FFFF are refused). Any other ampersand raises html::EConvertError
// "Invalid HTML encoded character (&x) at position n": the ampersand with the character
// after it, and the ampersand's position counted from 1.
QString HTMLDecode(const QString& AStr);
// The double quote, ampersand, apostrophe, less-than and greater-than signs as references;
// nothing else changes.
QString HTMLEscape(const QString& S);
// Only the double quote, as "&#34;" (attribute values of image maps).
QString HTMLEscapeQuote(const QString& S);
// The invisible format characters as decimal references: the joiners that make one emoji
// of several people or shape a Persian word, direction marks and isolates, variation
// selectors, the word joiner and the byte order mark. A text written in a code page keeps
// them so (an encoder drops what it has no byte for without a trace).
QString HTMLMarkInvisibles(const QString& S);
// Each start tag of a paragraph, list item or heading that has no direction gets
// dir="auto": it reads in the direction of its own first letters, an Arabic or a Hebrew
// one from the right on a page in another language.
QString HTMLDirAuto(const QString& S);
// The plain text of an HTML fragment or page: blanks collapsed, references decoded, one
// CR LF for a line break tag, an empty line between blocks (div, headings, hr, p, pre, tr);
// link tags are dropped like other inline tags, scripts, styles and the page head give no
// text.
QString HTMLToText(const QString& HtmlInput);

// HTMLToText's text of markup read with the program's own tokenizer, without the tree an
// HTML parser builds (the HTML export's topic pieces are read so), and the same as
// HTMLToText gives. Only the plain markup the export writes is taken (a known set of
// elements, properly nested or closed as an HTML parser closes them, a few references):
// anything by which an HTML parser could move text, merge it or read it otherwise (foster
// parenting around tables, misnested formatting, script, pre, unknown entities, stray
// "<"...) leaves no result, and HTMLToText decides.
std::optional<QString> HTMLToTextOfPlainMarkup(QStringView aHtml);
// JavaScript escape encoding: A-Z, a-z, 0-9 and "/" stay, other code units below 128
// become "%XX", the others "%uXXXX" (upper-case hexadecimal).
QString JSEncode(const QString& S);
// Makes the text safe inside a JavaScript string literal in single or double quotes: a
// backslash before each quote and each backslash; CR and LF as "\r" and "\n".
QString JSEscapeQuote(const QString& S);
// The same written at anOut (room for JSEscapeQuoteLength characters), giving the end:
// for a writer that makes room for many texts at once.
qsizetype JSEscapeQuoteLength(QStringView S);
QChar* JSEscapeQuoteTo(QChar* anOut, QStringView S);

// "#RRGGBB" or "RRGGBB" (two hexadecimal digits each, anything after them ignored) as a
// colour value red + green * 256 + blue * 65536; 0 for a text that doesn't start so.
int HexToTColor(const QString& sColor);
// The colour's red, green and blue bytes as six upper-case hexadecimal digits, no "#".
QString TColorToHex(int Color);
// The decimal text (0 when it is no 32-bit integer) as above.
QString TColorToHex(const QString& Color);

// Percent-encoding of the text's UTF-8 form: ASCII letters, digits and
// ! # $ & ' ( ) * + , - . / : ; = ? @ [ ] _ ~ stay, every other byte becomes "%XX".
QString URLEncode(const QString& S);
// One pass of percent-decoding: runs of "%XX" are read as UTF-8, "+" becomes a blank; an
// encoded CR or LF and bytes that are no valid UTF-8 stay as written; a text of at most
// two characters comes back unchanged.
QString URLDecodeOnce(const QString& S);
// URLDecodeOnce until the text no longer changes.
QString URLDecodeFull(const QString& S);
// Percent sequences alone decoded as URLDecodeOnce reads them, until the text no longer
// changes; "+" stays a plus sign (link targets such as "C++.html" or
// "mailto:a+b@example.org" keep it).
QString PercentDecodeFull(const QString& S);
// Percent sequences read as UTF-8 and "+" as a blank; a "%" without two hexadecimal digits
// and bytes that are no valid UTF-8 stay as written.
QString URLDecode(const QString& S);
// The text before the first "#" (all of it without one).
QString RemoveUrlAnchor(const QString& S);

// Links that came from outside (an imported page, pasted HTML) may only reach the web (http,
// https, ftp), a mail address, a page of the same help (no scheme) or one of anOwnSchemes:
// any other scheme (a script, data, a file elsewhere on the author's disk) would be
// published as a live link by every build. A target is read as a browser reads it: tabs and
// line breaks inside it don't count, nor blanks and control characters at its ends, so
// "java\tscript:" is javascript:.
QString LinkTargetAsRead(const QString& aTarget);
// The scheme in lower case; empty when there is none (a single letter before ":" is a drive).
QString LinkScheme(const QString& aTarget);
bool IsKeptOutsideLink(const QString& aTarget, const QStringList& anOwnSchemes = {});
// Blanks up to and including the first "#" become "%20"; after it "%20" becomes a blank.
QString FixChmLinkTarget(const QString& S);
// aCode with the value of its first href="..." (or href='...') replaced by aNewValue; only
// the lower-case "href=" directly followed by a quote counts. Without a closing quote the
// value runs up to the last character of aCode, which is kept. aCode unchanged without
// such an attribute.
QString ReplaceHrefValue(const QString& aCode, const QString& aNewValue);

// While the running output is forced into the Central European code page (1250), each
// letter of that code page listed in the implementation becomes the character whose code
// is its byte there, for writers that put out one byte per character; otherwise the text
// as it is.
QString ConvertToEastEuropeCharset(const QString& S);
// Tells ConvertToEastEuropeCharset whether the running output is forced into code page
// 1250. The generators install it (a running generator whose information forces the
// output encoding, in a project whose character set is 238); unset means never.
void SetEastEuropeOutputProbe(std::function<bool()> probe);

} // namespace mlr
