// String routines and the PChar routines mapped onto strings.
#include "libs/generation/rtl/sysutils/RtlSysUtilsInternal.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace mlr::rtl {

using namespace mlr::script;

namespace {

// --- comparison -----------------------------------------------------------------------------

QChar asciiUpper(QChar c) { return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c; }

// The difference of the first differing code units, else of the lengths.
int compareOrdinal(const QString& a, const QString& b, bool ignoreAsciiCase)
{
    // Only the shared length is compared by character, so a longer text with the same start falls
    // through to the size difference: 'ab' against 'abcd' gives -2, while 'abc' against 'abd'
    // gives -1.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Folding goes to upper case, which moves letters below the signs that lie between Z and
        // a: 'a' against '_' gives 97 - 95 = 2 exactly, but 65 - 95 = -30 with case ignored.
        const QChar x = ignoreAsciiCase ? asciiUpper(a[i]) : a[i];
        const QChar y = ignoreAsciiCase ? asciiUpper(b[i]) : b[i];
        if (x != y) return int(x.unicode()) - int(y.unicode());
    }
    return int(a.size() - b.size());
}

// The locale-aware comparisons use one fixed collation (English, the settings' language), so
// a template sorts the same on every machine. -1, 0 or 1, as the system's comparison gives.
int compareLinguistic(const QString& a, const QString& b, bool ignoreCase)
{
    // Case sensitivity is a setting of the collator object, so there is one object for each mode.
    // Both are built on a thread's first call and kept for later ones; being thread_local, they
    // are not shared between threads and need no lock.
    thread_local QCollator exact = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator folded = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    int r = (ignoreCase ? folded : exact).compare(a, b);
    // Equal under the collation but different code units: order them by code unit so that
    // only identical texts compare equal case-sensitively.
    if (r == 0 && !ignoreCase) r = QString::compare(a, b);
    // Callers are promised -1, 0 or 1, while the comparisons above promise only a sign, so the
    // size of r is dropped here.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Unicode case mapping one character at a time, so the length never changes.
QString mapCase(const QString& s, bool upper)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A surrogate without its partner stays a single unit with its own code and goes through
        // the unpaired branch below.
        char32_t cp = s[i].unicode();
        // The test of i + 1 comes before s[i + 1] is read, so a high surrogate at the very end of
        // the text is not paired with anything.
        bool pair = s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
        if (pair) cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
        char32_t mapped = upper ? QChar::toUpper(cp) : QChar::toLower(cp);
        // A pair must map to a pair and a single unit to a single unit; where the mapping would
        // cross that border, the character is left as it was. As one code point also gives just
        // one, a letter such as ß can't grow into SS.
        if (QChar::requiresSurrogates(mapped) != pair) mapped = cp;   // keep the length
        if (pair) {
            out += QChar(QChar::highSurrogate(mapped));
            out += QChar(QChar::lowSurrogate(mapped));
            // The low surrogate was consumed together with the high one; without this extra step
            // the loop would map and append it a second time.
            ++i;
        } else {
            out += QChar(char16_t(mapped));
        }
    }
    return out;
}

// A blank is any code unit up to 32, so tabs, line breaks and #0 go too, but a no-break space
// (160) stays. A text of blanks only moves b to the size, and mid then gives ''.
QString trimLeft(const QString& s)
{
    qsizetype b = 0;
    while (b < s.size() && s[b].unicode() <= ' ') ++b;
    return s.mid(b);
}

QString trimRight(const QString& s)
{
    // e is one past the last character kept. The test e > 0 comes first, so a text of blanks only
    // ends at e = 0 and gives '' without reading before the start.
    qsizetype e = s.size();
    while (e > 0 && s[e - 1].unicode() <= ' ') --e;
    return s.left(e);
}

// The inner quotes are doubled before the outer ones are added, so the outer ones stay single:
// it's becomes 'it''s', and an empty text becomes two quotes. extractQuoted reverses this.
QString quoted(const QString& s, QChar quote)
{
    QString doubled = s;
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}

// Removes the quotes around the text at the start of src and undoubles the quotes inside;
// src is left after the closing quote (at its end when there is none). Nothing happens when
// src does not start with the quote.
QString extractQuoted(QString& src, QChar quote)
{
    // An empty result alone doesn't tell a missing quote from an empty quoted text; the difference
    // is that src is unchanged here, while '' in quotes is consumed.
    if (src.isEmpty() || src[0] != quote) return QString();
    QString out;
    qsizetype i = 1;
    while (i < src.size()) {
        if (src[i] == quote) {
            // Two quotes in a row stand for one and don't end the text. With src 'a''b'c, the
            // quotes at 2 and 3 add one quote, the quote at 5 is followed by c and closes, so the
            // result is a'b and src becomes c.
            if (i + 1 < src.size() && src[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            ++i;
            // From here src is the shortened text and i no longer fits it, so the function has to
            // return at once.
            src = src.mid(i);
            return out;
        }
        out += src[i++];
    }
    // The closing quote was not found: what was gathered is still returned, and src is emptied
    // because all of it was read.
    src.clear();
    return out;
}

QString adjustLineBreaks(const QString& s, int style)
{
    // The numbers are the ordinals of TTextLineBreakStyle (tlbsLF, tlbsCRLF, tlbsCR), so
    // reordering that type changes the meaning here. A value other than 0 or 2 gives CR LF.
    const QString eol = style == 0 ? QStringLiteral("\n") : style == 2 ? QStringLiteral("\r") : QStringLiteral("\r\n");
    QString out;
    // The extra sixteenth leaves room for breaks that grow from one character to two. It is only a
    // hint; out still grows when there are more of them.
    out.reserve(s.size() + s.size() / 16);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\r') {
            out += eol;
            // The LF of a CR LF pair is skipped so that the pair counts as one break. The order
            // matters: CR LF LF gives two breaks, and LF CR gives two as well.
            if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        } else if (s[i] == u'\n') {
            out += eol;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Plain ranges rather than a Unicode letter test, so a letter such as é is refused.
bool isIdentStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool isIdentChar(QChar c) { return isIdentStart(c) || (c >= u'0' && c <= u'9'); }

bool isValidIdent(const QString& s, bool allowDots)
{
    // The first character is checked apart because a digit is allowed only after it; this also
    // makes s[0] safe to skip in the loop.
    if (s.isEmpty() || !isIdentStart(s[0])) return false;
    for (qsizetype i = 1; i < s.size(); ++i) {
        if (allowDots && s[i] == u'.') {
            // Each dotted part is an identifier of its own.
            if (i + 1 >= s.size() || !isIdentStart(s[i + 1])) return false;
            // A dot is not an identifier character, so falling through to the test below would
            // refuse it. With dots allowed, 'A.B1' passes, while 'A.', 'A..B' and 'A.1' fail on
            // the character after the dot.
            continue;
        }
        if (!isIdentChar(s[i])) return false;
    }
    return true;
}

QString stringReplace(const QString& s, const QString& oldPattern, const QString& newPattern, bool all, bool ignoreCase)
{
    // An empty pattern is found at every position without moving from forward, so replacing all
    // would never end.
    if (oldPattern.isEmpty()) return s;
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString out;
    qsizetype from = 0;
    for (;;) {
        // The search runs over s and not over out, so inserted text is not searched again:
        // replacing all 'a' by 'aa' in 'aa' gives 'aaaa' and stops.
        const qsizetype at = s.indexOf(oldPattern, from, cs);
        if (at < 0) break;
        out += QStringView(s).mid(from, at - from);
        out += newPattern;
        // The next search starts behind the whole match, so matches don't overlap: 'aaa' with 'aa'
        // replaced by 'b' gives 'ba'.
        from = at + oldPattern.size();
        if (!all) break;
    }
    // Copies what follows the last replacement, which is the whole of s when nothing was found.
    out += QStringView(s).mid(from);
    return out;
}

// A value without a set object counts as the empty set. The cast is unchecked, so set must come
// from a parameter declared as a set type; element is the ordinal of the member, such as 0 for
// rfReplaceAll and 1 for rfIgnoreCase.
bool setHas(const Value& set, int element)
{
    return set.o && static_cast<SetObj*>(set.o.get())->bits.test(size_t(element));
}

// --- PChar --------------------------------------------------------------------------------
// A PChar argument is the string up to its first #0; a PChar result that would point into a
// string is the rest of that string from there, and '' where the routine would return nil.

QString pchar(const QString& s)
{
    const qsizetype z = s.indexOf(QChar(0));
    return z < 0 ? s : s.left(z);
}

// Takes the result of indexOf or lastIndexOf as it is. The test for a negative position is needed
// because mid(-1) would give the whole string instead of ''.
QString tailFrom(const QString& s, qsizetype at) { return at < 0 ? QString() : s.mid(at); }

// Compares as the C routines do: up to the first difference or the end of either text,
// whose terminator counts as #0.
int comparePChar(const QString& a0, const QString& b0, qsizetype maxLen, bool ignoreAsciiCase)
{
    // Both texts are cut first, so a #0 met in the loop can only be the end of a text. That end
    // takes part in the difference: 'ab' against 'abc' gives 0 - 99 = -99, where compareOrdinal
    // gives -1.
    const QString a = pchar(a0), b = pchar(b0);
    // With a maxLen of zero or less nothing is compared and the texts count as equal.
    for (qsizetype i = 0; i < maxLen; ++i) {
        QChar x = i < a.size() ? a[i] : QChar(0);
        QChar y = i < b.size() ? b[i] : QChar(0);
        if (ignoreAsciiCase) { x = asciiUpper(x); y = asciiUpper(y); }
        if (x != y) return int(x.unicode()) - int(y.unicode());
        // x equals y at this point, so a null x means that both texts ended together. This is what
        // stops the loop when maxLen is kUnlimited.
        if (x.isNull()) return 0;
    }
    return 0;
}

constexpr qsizetype kUnlimited = std::numeric_limits<qsizetype>::max();
constexpr int64_t kMaxString = int64_t(1) << 27;   // the engine's longest string

// --- bindings -------------------------------------------------------------------------------
void setStr(HostCall& c, QString s) { c.result().s = std::move(s); }
void setInt(HostCall& c, int64_t v) { c.result().i = v; }
// A Boolean travels in the integer field of the result, as 0 or 1.
void setBool(HostCall& c, bool v) { c.result().i = v ? 1 : 0; }
// A Char argument arrives as its code number; the cast keeps its low 16 bits, one UTF-16 code
// unit.
QChar argChar(HostCall& c, int i) { return QChar(char16_t(c.argInt(i))); }

// RegisterRoutines registers a row by its header text and skips rows whose function is empty,
// which leaves those names to the language. The numbers passed to arg, argStr and argInt count the
// header's parameters from 0, so a change to a parameter list must be matched in the function
// beside it. Headers are read as Latin-1.
const RoutineDecl kStrings[] = {
    {"function UpperCase(const S: string): string;", "A to Z only; the language's own routine.", {}},
    {"function LowerCase(const S: string): string;", "A to Z only; the language's own routine.", {}},
    {"function CompareStr(const S1, S2: string): Integer;", "By code unit: the difference of the first differing characters, else of the lengths.",
     [](HostCall& c) { setInt(c, compareOrdinal(c.argStr(0), c.argStr(1), false)); }},
    {"function CompareMem(const P1, P2: string; Length: Integer): Boolean;",
     "Pointers are strings: whether the first Length characters agree (a character past the end is #0).",
     [](HostCall& c) {
         const QString &a = c.argStr(0), &b = c.argStr(1);
         bool same = true;
         // Past the end of both texts every character reads as #0 and agrees, so the loop stops at
         // the longer size even for a huge Length. A Length of zero or less gives True. The texts
         // are not cut at #0, so characters behind one are compared too.
         for (int64_t i = 0; same && i < std::min<int64_t>(c.argInt(2), std::max(a.size(), b.size())); ++i)
             same = (i < a.size() ? a[i] : QChar(0)) == (i < b.size() ? b[i] : QChar(0));
         setBool(c, same);
     }},
    {"function CompareText(const S1, S2: string): Integer;", "Like CompareStr with a to z read as A to Z.",
     [](HostCall& c) { setInt(c, compareOrdinal(c.argStr(0), c.argStr(1), true)); }},
    {"function SameText(const S1, S2: string): Boolean;", "CompareText = 0.",
     [](HostCall& c) { setBool(c, compareOrdinal(c.argStr(0), c.argStr(1), true) == 0); }},
    {"function AnsiUpperCase(const S: string): string;", "Unicode letters, one character at a time.",
     [](HostCall& c) { setStr(c, mapCase(c.argStr(0), true)); }},
    {"function AnsiLowerCase(const S: string): string;", "Unicode letters, one character at a time.",
     [](HostCall& c) { setStr(c, mapCase(c.argStr(0), false)); }},
    {"function AnsiCompareStr(const S1, S2: string): Integer;", "Linguistic order of English (United States): -1, 0 or 1.",
     [](HostCall& c) { setInt(c, compareLinguistic(c.argStr(0), c.argStr(1), false)); }},
    {"function AnsiSameStr(const S1, S2: string): Boolean;", "AnsiCompareStr = 0.",
     [](HostCall& c) { setBool(c, compareLinguistic(c.argStr(0), c.argStr(1), false) == 0); }},
    {"function AnsiCompareText(const S1, S2: string): Integer;", "Linguistic order without regard to case: -1, 0 or 1.",
     [](HostCall& c) { setInt(c, compareLinguistic(c.argStr(0), c.argStr(1), true)); }},
    {"function AnsiSameText(const S1, S2: string): Boolean;", "AnsiCompareText = 0.",
     [](HostCall& c) { setBool(c, compareLinguistic(c.argStr(0), c.argStr(1), true) == 0); }},
    {"function AnsiLastChar(const S: string): PChar;", "The last character as a string; '' for an empty string.",
     [](HostCall& c) { setStr(c, c.argStr(0).right(1)); }},
    {"function Trim(const S: string): string;", "The language's own routine.", {}},
    {"function TrimLeft(const S: string): string;", "Removes leading blanks and control characters.",
     [](HostCall& c) { setStr(c, trimLeft(c.argStr(0))); }},
    {"function TrimRight(const S: string): string;", "Removes trailing blanks and control characters.",
     [](HostCall& c) { setStr(c, trimRight(c.argStr(0))); }},
    {"function QuotedStr(const S: string): string;", "",
     [](HostCall& c) { setStr(c, quoted(c.argStr(0), u'\'')); }},
    {"function AnsiQuotedStr(const S: string; Quote: Char): string;", "",
     [](HostCall& c) { setStr(c, quoted(c.argStr(0), argChar(c, 1))); }},
    {"function AnsiExtractQuotedStr(var Src: PChar; Quote: Char): string;", "Src is left after the closing quote.",
     [](HostCall& c) { setStr(c, extractQuoted(c.arg(0).s, argChar(c, 1))); }},
    {"function AdjustLineBreaks(const S: string; Style: TTextLineBreakStyle = tlbsCRLF): string;",
     "CR, LF and CR LF become the Style's line break; CR LF by default, as WriteLn prints.",
     [](HostCall& c) { setStr(c, adjustLineBreaks(c.argStr(0), int(c.argInt(1)))); }},
    {"function IsValidIdent(const Ident: string; AllowDots: Boolean = False): Boolean;", "ASCII letters, digits and underscores.",
     [](HostCall& c) { setBool(c, isValidIdent(c.argStr(0), c.argBool(1))); }},
    {"function StringReplace(const S, OldPattern, NewPattern: string; Flags: TReplaceFlags): string;",
     "rfIgnoreCase compares with Unicode case folding.",
     [](HostCall& c) { setStr(c, stringReplace(c.argStr(0), c.argStr(1), c.argStr(2), setHas(c.arg(3), 0), setHas(c.arg(3), 1))); }},
    {"function LoadStr(Ident: Integer): string;", "There are no string resources on Linux: raises an error.",
     [](HostCall& c) { c.raise(QStringLiteral("Exception"), QStringLiteral("LoadStr is not supported on this platform")); }},
};

// Var parameters are changed by assigning to c.arg(0).s; the result is set separately. StrMove and
// StrBufSize read the raw string instead of passing it through pchar, because a buffer from
// StrAlloc holds nothing but #0 and would look empty after the cut.
const RoutineDecl kPChars[] = {
    {"function AnsiStrComp(S1, S2: PChar): Integer;", "AnsiCompareStr of the two texts.",
     [](HostCall& c) { setInt(c, compareLinguistic(pchar(c.argStr(0)), pchar(c.argStr(1)), false)); }},
    {"function AnsiStrIComp(S1, S2: PChar): Integer;", "AnsiCompareText of the two texts.",
     [](HostCall& c) { setInt(c, compareLinguistic(pchar(c.argStr(0)), pchar(c.argStr(1)), true)); }},
    {"function AnsiStrLComp(S1, S2: PChar; MaxLen: Cardinal): Integer;", "AnsiCompareStr of the first MaxLen characters.",
     [](HostCall& c) { setInt(c, compareLinguistic(pchar(c.argStr(0)).left(c.argInt(2)), pchar(c.argStr(1)).left(c.argInt(2)), false)); }},
    {"function AnsiStrLIComp(S1, S2: PChar; MaxLen: Cardinal): Integer;", "AnsiCompareText of the first MaxLen characters.",
     [](HostCall& c) { setInt(c, compareLinguistic(pchar(c.argStr(0)).left(c.argInt(2)), pchar(c.argStr(1)).left(c.argInt(2)), true)); }},
    {"function AnsiStrLower(var Str: PChar): PChar;", "Lower-cases Str in place and returns it.",
     [](HostCall& c) { c.arg(0).s = mapCase(pchar(c.arg(0).s), false); setStr(c, c.arg(0).s); }},
    {"function AnsiStrUpper(var Str: PChar): PChar;", "Upper-cases Str in place and returns it.",
     [](HostCall& c) { c.arg(0).s = mapCase(pchar(c.arg(0).s), true); setStr(c, c.arg(0).s); }},
    {"function AnsiStrLastChar(P: PChar): PChar;", "The last character as a string; '' for an empty text.",
     [](HostCall& c) { setStr(c, pchar(c.argStr(0)).right(1)); }},
    {"function StrLen(const Str: PChar): Cardinal;", "Characters before the first #0.",
     [](HostCall& c) { setInt(c, pchar(c.argStr(0)).size()); }},
    {"function StrEnd(const Str: PChar): PChar;", "The end of the text: always ''.",
     [](HostCall& c) { setStr(c, QString()); }},
    {"function StrMove(var Dest: PChar; const Source: PChar; Count: Cardinal): PChar;",
     "The first Count characters of Dest become those of Source (#0 beyond its end).",
     [](HostCall& c) {
         QString& d = c.arg(0).s;
         const QString& s = c.argStr(1);
         if (c.argInt(2) > kMaxString) c.raise(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
         // A negative Count becomes 0, which leaves Dest as it is.
         const qsizetype n = qsizetype(std::max<int64_t>(c.argInt(2), 0));
         // Dest only grows, since writing d[i] needs an existing character; it is not shortened.
         // Dest 'abcdef', Source 'xy' and Count 3 give 'xy', one #0, then 'def'.
         if (d.size() < n) d.resize(n, QChar(0));
         for (qsizetype i = 0; i < n; ++i) d[i] = i < s.size() ? s[i] : QChar(0);
         setStr(c, d);
     }},
    {"function StrCopy(var Dest: PChar; const Source: PChar): PChar;", "Dest := Source; returns Dest.",
     [](HostCall& c) { c.arg(0).s = pchar(c.argStr(1)); setStr(c, c.arg(0).s); }},
    {"function StrECopy(var Dest: PChar; const Source: PChar): PChar;", "Dest := Source; returns its end ('').",
     [](HostCall& c) { c.arg(0).s = pchar(c.argStr(1)); setStr(c, QString()); }},
    {"function StrLCopy(var Dest: PChar; const Source: PChar; MaxLen: Cardinal): PChar;", "Dest := at most MaxLen characters of Source.",
     [](HostCall& c) { c.arg(0).s = pchar(c.argStr(1)).left(c.argInt(2)); setStr(c, c.arg(0).s); }},
    {"function StrPCopy(var Dest: PChar; const Source: string): PChar;", "Dest := Source; returns Dest.",
     [](HostCall& c) { c.arg(0).s = pchar(c.argStr(1)); setStr(c, c.arg(0).s); }},
    {"function StrPLCopy(var Dest: PChar; const Source: string; MaxLen: Cardinal): PChar;", "Dest := at most MaxLen characters of Source.",
     [](HostCall& c) { c.arg(0).s = pchar(c.argStr(1)).left(c.argInt(2)); setStr(c, c.arg(0).s); }},
    {"function StrCat(var Dest: PChar; const Source: PChar): PChar;", "Appends Source to Dest; returns Dest.",
     [](HostCall& c) { c.arg(0).s = pchar(c.arg(0).s) + pchar(c.argStr(1)); setStr(c, c.arg(0).s); }},
    {"function StrLCat(var Dest: PChar; const Source: PChar; MaxLen: Cardinal): PChar;",
     "Appends Source to Dest up to MaxLen characters in all; returns Dest.",
     [](HostCall& c) {
         QString d = pchar(c.arg(0).s);
         // MaxLen limits the joined text, not the part added: 'abc' plus 'defg' with 5 leaves room
         // for 2 and gives 'abcde'. A Dest already over the limit is kept whole. The lower bound
         // of 0 is needed because left with a negative count returns the entire string.
         const qsizetype room = std::max<qsizetype>(qsizetype(c.argInt(2)) - d.size(), 0);
         c.arg(0).s = d + pchar(c.argStr(1)).left(room);
         setStr(c, c.arg(0).s);
     }},
    {"function StrComp(const Str1, Str2: PChar): Integer;", "The difference of the first differing characters.",
     [](HostCall& c) { setInt(c, comparePChar(c.argStr(0), c.argStr(1), kUnlimited, false)); }},
    {"function StrIComp(const Str1, Str2: PChar): Integer;", "StrComp with a to z read as A to Z.",
     [](HostCall& c) { setInt(c, comparePChar(c.argStr(0), c.argStr(1), kUnlimited, true)); }},
    {"function StrLComp(const Str1, Str2: PChar; MaxLen: Cardinal): Integer;", "StrComp of the first MaxLen characters.",
     [](HostCall& c) { setInt(c, comparePChar(c.argStr(0), c.argStr(1), qsizetype(c.argInt(2)), false)); }},
    {"function StrLIComp(const Str1, Str2: PChar; MaxLen: Cardinal): Integer;", "StrIComp of the first MaxLen characters.",
     [](HostCall& c) { setInt(c, comparePChar(c.argStr(0), c.argStr(1), qsizetype(c.argInt(2)), true)); }},
    {"function StrScan(const Str: PChar; Chr: Char): PChar;", "The text from the first Chr on; '' when there is none.",
     [](HostCall& c) { const QString s = pchar(c.argStr(0)); setStr(c, tailFrom(s, s.indexOf(argChar(c, 1)))); }},
    {"function StrRScan(const Str: PChar; Chr: Char): PChar;", "The text from the last Chr on; '' when there is none.",
     [](HostCall& c) { const QString s = pchar(c.argStr(0)); setStr(c, tailFrom(s, s.lastIndexOf(argChar(c, 1)))); }},
    {"function StrPos(const Str1, Str2: PChar): PChar;", "Str1 from the first Str2 on; '' when there is none.",
     [](HostCall& c) {
         const QString s = pchar(c.argStr(0)), t = pchar(c.argStr(1));
         // indexOf finds an empty text at position 0, which would return all of Str1; the test
         // makes the answer '' instead. Otherwise 'hello' and 'l' give 'llo'.
         setStr(c, t.isEmpty() ? QString() : tailFrom(s, s.indexOf(t)));
     }},
    {"function StrUpper(var Str: PChar): PChar;", "Upper-cases a to z of Str in place and returns it.",
     [](HostCall& c) { QString s = pchar(c.arg(0).s); for (QChar& ch : s) ch = asciiUpper(ch); c.arg(0).s = s; setStr(c, s); }},
    {"function StrLower(var Str: PChar): PChar;", "Lower-cases A to Z of Str in place and returns it.",
     [](HostCall& c) {
         // Works on a copy cut at the first #0, so anything Str held behind it is gone once the
         // copy is stored back.
         QString s = pchar(c.arg(0).s);
         // Only A to Z move, by the fixed distance of 32 (A is 65, a is 97). Letters such as É
         // stay as they are, unlike in AnsiStrLower, which goes through mapCase.
         for (QChar& ch : s) if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + 32);
         c.arg(0).s = s;
         setStr(c, s);
     }},
    {"function StrPas(const Str: PChar): string;", "The text before the first #0.",
     [](HostCall& c) { setStr(c, pchar(c.argStr(0))); }},
    {"function StrAlloc(Size: Cardinal): PChar;", "An empty buffer: Size - 1 #0 characters (StrBufSize gives Size back).",
     [](HostCall& c) {
         if (c.argInt(0) > kMaxString) c.raise(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
         // One character is taken off for the terminator that StrBufSize adds again: Size 10 gives
         // 9 characters, and StrBufSize returns 10. The bound keeps a Size of 0 from asking for a
         // negative length. StrLen of the new buffer is 0, as its first character is already #0.
         setStr(c, QString(qsizetype(std::max<int64_t>(c.argInt(0) - 1, 0)), QChar(0)));
     }},
    {"function StrBufSize(const Str: PChar): Cardinal;", "Length(Str) + 1: the string with its terminator.",
     [](HostCall& c) { setInt(c, c.argStr(0).size() + 1); }},
    {"function StrNew(const Str: PChar): PChar;", "A copy of the text.",
     [](HostCall& c) { setStr(c, pchar(c.argStr(0))); }},
    {"procedure StrDispose(Str: PChar);", "Nothing to do: strings are released when no longer used.",
     [](HostCall&) {}},
};

} // namespace

// The span is a view and copies nothing; it stays valid because the tables are constants that live
// as long as the program. RegisterSysUtils hands both tables to RegisterRoutines.
std::span<const RoutineDecl> StringRoutines() { return kStrings; }
std::span<const RoutineDecl> PCharRoutines() { return kPChars; }

} // namespace mlr::rtl
