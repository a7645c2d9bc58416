/*
 * Reads RTF bytes into a rich-text document. A parser walks the bytes once with a stack of groups,
 * whose top holds the formatting in force, and gathers a tree of blocks: paragraphs with their
 * items, and tables whose cells hold blocks again. The tree is then built into a scratch document
 * with a copy of the target's style, saved as a native stream, and that stream is inserted into
 * the target, so RTF that can't be parsed leaves the target as it was. Failures on the way are
 * thrown, and reach the caller as a false return with an error text.
 */
#include "libs/platform/richtext/RichRtfReader.h"

#include <QRegularExpression>

#include "libs/platform/richtext/RichRtfCommon.h"
#include "libs/platform/richtext/RichStream.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unicode/ucnv.h>
#include <unordered_map>

namespace mlr::richtext {

namespace {

using namespace rtf;

// Thrown from parsing and from table building, and caught in ReadToStream, which hands the message
// on as the reader's error text. The message is therefore a whole phrase for the user.
struct RtfFailure {
    QString message;
};

// What a document holds at most: columns and rows of a table, lengths in pixels.
constexpr int kMaxIndent = 100000;
constexpr int kMaxBorder = 1000;
// 65536 * 16 = 1048576 pixels. FinishPicture holds both shown sides to it after its 64-bit
// scaling.
constexpr int kMaxPictureSide = (1 << 16) * 16;

// Pixels of a length in twips, kept to an int's range (a product of RTF's parameters, such
// as a goal size and its scale, can lie beyond it).
int Px(long long twips)
{
    // Rounds to the nearest pixel, halves away from zero: 1440 twips give 96, 100 twips (6.67)
    // give 7 and -100 give -7.
    return static_cast<int>(std::clamp<long long>(std::llround(double(twips) / kTwipsPerPixel), INT_MIN, INT_MAX));
}

// Code pages through ICU, one converter per page for the whole read.
class CodePages {
public:
    // The map owns its converters. A page that ICU couldn't open is in it as null, hence the
    // check.
    ~CodePages()
    {
        for (auto& [page, converter] : m_converters)
            if (converter)
                ucnv_close(converter);
    }

    // Gives back text even for a page ICU doesn't know or bytes it fails on: these are read as
    // Latin-1, one character for each byte, so a strange code page costs wrong letters but not the
    // whole read.
    QString Decode(int page, const QByteArray& bytes)
    {
        UConverter* converter = Converter(page);
        if (!converter)
            return QString::fromLatin1(bytes);
        // Two UTF-16 units for each byte and four to spare. If a conversion needed more, ICU would
        // report the overflow as a failure, and the Latin-1 fallback below would apply.
        std::vector<UChar> out(static_cast<size_t>(bytes.size()) * 2 + 4);
        UErrorCode error = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        const int32_t n = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), bytes.constData(),
                                        static_cast<int32_t>(bytes.size()), &error);
        if (U_FAILURE(error))
            return QString::fromLatin1(bytes);
        return QString(reinterpret_cast<const QChar*>(out.data()), n);
    }

private:
    UConverter* Converter(int page)
    {
        const auto hit = m_converters.find(page);
        if (hit != m_converters.end())
            return hit->second;
        UConverter* converter = nullptr;
        std::vector<std::string> names;
        if (page == 65001)
            names = {"UTF-8"};
        else if (page == 10000)
            names = {"macintosh"};
        else if (page == 28591)
            names = {"ISO-8859-1"};
        else
            names = {"windows-" + std::to_string(page), "cp" + std::to_string(page), "ibm-" + std::to_string(page)};
        // The names are tried in order and the first that opens wins: page 1252 is asked for as
        // windows-1252, then cp1252, then ibm-1252.
        for (const std::string& name : names) {
            UErrorCode error = U_ZERO_ERROR;
            converter = ucnv_open(name.c_str(), &error);
            if (U_SUCCESS(error) && converter)
                break;
            converter = nullptr;
        }
        // A failure is remembered too, as null, so that a page ICU lacks isn't looked up again for
        // each run of text.
        return m_converters[page] = converter;
    }

    std::map<int, UConverter*> m_converters;
};

// The Windows code page of a font's character set.
int CodePageOfCharset(int charset, int ansi)
{
    // Charset 0 is fixed to 1252, while 1 (default) and values without a case, such as the -1 of a
    // font that names no charset, follow the document's \ansicpg page.
    switch (charset) {
    case 0:
        return 1252;
    case 1:
        return ansi;
    case 2:
        return 28591; // symbol fonts: the byte is the glyph
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return ansi;
    }
}

// Where the text of a group goes. Push copies the value to inner groups, so whatever is nested in
// a skipped group is skipped too: ControlWord ignores the words there that could change it, and
// only the closing brace ends it.
enum class Dest {
    Normal,
    Skip,
    FontTable,
    ColorTable,
    StyleSheet,
    ListTable,
    ListOverrideTable,
    LevelText,
    LevelNumbers,
    Pict,
    FldInst,
    Bookmark,
    Footnote,
    ShapeName,
    ShapeValue,
    NoText, // containers whose own text is nothing (shape instructions, picture properties)
};

// What is finished when a group closes.
enum class Closer { None, List, ListLevel, Pict, Footnote, Bookmark, ShapeValue, Pn };

// The character formatting in force, copied with its group. Font, colours and style are numbers
// into the RTF's own tables and are looked up in TextStyleNo, when a run is finished. The size is
// in half-points, so the default of 24 is 12 points.
struct CharState {
    int font = -1; // -1: the default font
    int fs = 24;
    bool bold = false, italic = false, underline = false, strike = false, hidden = false, prot = false;
    int color = 0, back = 0;
    VShift vshift = VShift::None;
    int charStyle = -1;
    bool operator==(const CharState&) const = default;
    // The key of the cache from formatting to style number (m_textNos). It has to list every
    // field: one left out would let two runs that differ in it share the style number of whichever
    // came first.
    auto Key() const
    {
        return std::tuple(font, fs, bold, italic, underline, strike, hidden, prot, color, back, static_cast<int>(vshift), charStyle);
    }
};

enum class Side { None, Top, Left, Bottom, Right, Box };
enum class BorderOwner { None, Para, Row, Cell };

// The paragraph formatting in force, reset by \pard. It is read when a paragraph ends, not when it
// starts, so words that come after the first text of a paragraph still apply to all of it.
struct ParaState {
    ParaStyle style;
    // Set by the first border word of a paragraph, which clears all four sides so that the sides
    // named from then on are the ones drawn.
    bool borderSeen = false;
    bool inTable = false;
    // The table depth that \intbl refers to; it starts at 1 because \intbl without \itap means the
    // outermost table.
    int itap = 1;
    int ls = -1, ilvl = 0;
    bool pagebb = false;
    int styleNo = -1;
    // Alignment and leader come before the \tx they belong to and hold for that one stop; \tx puts
    // both back.
    TabAlignment tabAlign = TabAlignment::Left;
    QString tabLeader;
    // An old-style (\pn) list paragraph.
    bool pn = false;
    ListLevel pnLevel;
    QString pnBefore, pnAfter;
};

// What "{" saves and "}" brings back. Push copies the whole of it, so a group starts with the
// formatting around it, and Pop throws the changes away. Anything that must outlive the group is
// kept in the parser's own members or handed over by Close.
struct Group {
    Dest dest = Dest::Normal;
    Closer closer = Closer::None;
    CharState chr;
    ParaState para;
    int uc = 1;
    int field = -1; // the field whose instruction or result this is
    int link = -1;  // the link whose result runs this group writes
    // The depth of the row that \trowd, \cellx and their like define: 1, or inside \nesttableprops
    // the depth of the nested table.
    int rowDepth = 1;
    BorderOwner borderOwner = BorderOwner::None;
    Side side = Side::None;
};

// A link as the readHyperlink hook left it. A styleNo below 0 leaves a run with the style made
// from its own formatting.
struct Link {
    QString target, tag, name;
    int styleNo = -1;
};

struct Field {
    QString instruction;
};

// A paragraph being gathered or finished. While it is gathered only the items and pageBreak are
// filled in; TakeParagraph adds the style, list and pagebb when it ends.
struct Para {
    ParaStyle style;
    RichListMark list;
    bool pageBreak = false; // \page before it
    bool pagebb = false;    // \pagebb
    std::vector<RichItem> items;
};

struct Table;
// Either a table or a paragraph: when table is set, para means nothing. The pointer is needed
// because a table's cells hold blocks again.
struct Block {
    Para para;
    std::unique_ptr<Table> table;
};

// One cell of a row definition. x is its right edge as \cellx gives it, in twips and not rounded,
// so that equal edges in different rows compare equal in BuildTable.
struct CellDef {
    int x = 0;
    RichCellProps props;
    bool hasBorder = false;
    int borderWidth = 0;
    bool vFirst = false, vMerged = false, hFirst = false, hMerged = false;
};

// A row's properties, filled from \trowd on. The cell words come before the \cellx that ends their
// cell, so they gather in pending and \cellx moves it to cells. A gap, padding or spacing of -1
// means not given.
struct RowDef {
    std::vector<CellDef> cells;
    CellDef pending;
    bool keep = false;
    int gap = -1, padding = -1, spacing = -1;
    int borderWidth = 0;
    RichColor borderColor = 0x000000;
    RichColor back;
    int width = 0, widthUnit = 0;
};

struct Cell {
    std::vector<Block> blocks;
};

struct Row {
    RowDef def;
    std::vector<Cell> cells;
};

struct Table {
    std::vector<Row> rows;
    bool pageBreakBefore = false;
};

// A table that is still being read: its finished rows, the finished cells of the current row and
// the blocks of the current cell. m_open[0] is the outermost table, and the last one is the
// innermost.
struct OpenTable {
    std::unique_ptr<Table> table = std::make_unique<Table>();
    Row row;
    Cell cell;
};

struct FontEntry {
    QString name;
    int charset = -1;
    int codePage = -1;
};

// The four vectors run parallel, one entry a level: \listlevel adds to all of them at once, and
// ListStyleOf reads them with one index.
struct ListDef {
    std::vector<ListLevel> levels;
    std::vector<QString> texts;   // per level: the \leveltext
    std::vector<QString> numbers; // per level: the \levelnumbers
    std::vector<int> nfc;
    int id = 0;
};

// Ties the number a paragraph gives with \ls to the id of a list, with the levels that start at
// another number. lfoLevel is the level whose \lfolevel was read last, -1 before the first.
struct OverrideDef {
    int listId = 0;
    int ls = 0;
    std::map<int, int> startAt; // level -> number
    int lfoLevel = -1;
};

// A picture as its group is read. nibble holds the first hex digit of a byte until the second
// comes, and is -1 in between.
struct Picture {
    QByteArray kind;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    QByteArray data;
    int nibble = -1;
    QString alt;
    int bitsPixel = 1, planes = 1, widthBytes = 0; // of a \wbitmap
};

// One value for a control word, or for several that are handled alike. The switch in Parser::Word
// has no default, so a new value needs a case there as well as its entry in Keywords.
enum class K {
    Unknown,
    Rtf, Ansicpg, Deff, Uc, U, Bin,
    Fonttbl, Colortbl, Stylesheet, Info, SkipDest, Listtable, Listoverridetable, List, Listlevel, Listid,
    Leveltext, Levelnumbers, Levelnfc, Levelstartat, Listoverride, Lfolevel, Listoverridestartat, Ls, Ilvl,
    F, Fcharset, Cpg, Red, Green, Blue, S, Cs,
    Plain, B, I, Ul, Ulnone, Strike, Striked, Fs, Cf, Cb, Highlight, Chcbpat, Super, Sub, Nosupersub, Up, Dn, V, Protect,
    Pard, Ql, Qr, Qc, Qj, Li, Ri, Fi, Sb, Sa, Sl, Slmult, Cbpat, Keepn, Keep, Pagebb, Outlinelevel,
    Tqr, Tqc, Tqdec, Tldot, Tlhyph, Tlul, Tlth, Tleq, Tlmdot, Tx,
    Brdrt, Brdrl, Brdrb, Brdrr, Box, Brdrs, Brdrdb, Brdrdot, Brdrdash, Brdrnone, Brdrw, Brdrcf, Brsp,
    Par, Sect, Line, Tab, Page, Cell, Nestcell, Row, Nestrow, Intbl, Itap, Nesttableprops, Nonesttables,
    Trowd, Trgaph, Trpaddl, Trspdl, Trcbpat, Trkeep, TrwWidth, TrftsWidth, Trbrdrt, Trbrdrl, Trbrdrb, Trbrdrr,
    Cellx, Clcbpat, Clvertalt, Clvertalc, Clvertalb, Clbrdrt, Clbrdrl, Clbrdrb, Clbrdrr, Clvmgf, Clvmrg, Clmgf, Clmrg,
    ClwWidth, ClftsWidth,
    Pict, Pngblip, Jpegblip, Emfblip, Wmetafile, Dibitmap, Wbitmap, Macpict, Wbmbitspixel, Wbmplanes, Wbmwidthbytes, Picw, Pich, Picwgoal, Pichgoal, Picscalex,
    Picscaley, Shppict, Nonshppict, Picprop, Shp, Shpinst, Shprslt, Sp, Sn, Sv,
    Field, Fldinst, Fldrslt, Bkmkstart, Bkmkend, Footnote, Chftn,
    Pn, Pnlvlblt, Pnlvlbody, Pnlvl, Pndec, Pnucrm, Pnlcrm, Pnucltr, Pnlcltr, Pnstart, Pnindent, Pntxta, Pntxtb,
    Emdash, Endash, Bullet, Lquote, Rquote, Ldblquote, Rdblquote, Emspace, Enspace, Zwj, Zwnj,
};

// Built at the first call and kept. The look-up minds case, as RTF does. A word that isn't listed
// becomes K::Unknown, which Word ignores. \listtext and \pntext hold a list marker as plain text;
// they are skipped because the marker comes from the list style instead.
const std::unordered_map<std::string, K>& Keywords()
{
    static const std::unordered_map<std::string, K> map = {
        {"rtf", K::Rtf}, {"ansicpg", K::Ansicpg}, {"deff", K::Deff}, {"uc", K::Uc}, {"u", K::U}, {"bin", K::Bin},
        {"fonttbl", K::Fonttbl}, {"colortbl", K::Colortbl}, {"stylesheet", K::Stylesheet}, {"info", K::Info},
        {"header", K::SkipDest}, {"headerl", K::SkipDest}, {"headerr", K::SkipDest}, {"headerf", K::SkipDest},
        {"footer", K::SkipDest}, {"footerl", K::SkipDest}, {"footerr", K::SkipDest}, {"footerf", K::SkipDest},
        {"listtext", K::SkipDest}, {"pntext", K::SkipDest}, {"annotation", K::SkipDest}, {"xe", K::SkipDest},
        {"tc", K::SkipDest}, {"txe", K::SkipDest}, {"object", K::SkipDest}, {"do", K::SkipDest}, {"shptxt", K::SkipDest},
        {"revtbl", K::SkipDest}, {"listname", K::SkipDest}, {"atnid", K::SkipDest}, {"atnauthor", K::SkipDest},
        {"listtable", K::Listtable}, {"listoverridetable", K::Listoverridetable}, {"list", K::List},
        {"listlevel", K::Listlevel}, {"listid", K::Listid}, {"leveltext", K::Leveltext}, {"levelnumbers", K::Levelnumbers},
        {"levelnfc", K::Levelnfc}, {"levelnfcn", K::Levelnfc}, {"levelstartat", K::Levelstartat},
        {"listoverride", K::Listoverride}, {"lfolevel", K::Lfolevel}, {"listoverridestartat", K::Listoverridestartat},
        {"ls", K::Ls}, {"ilvl", K::Ilvl}, {"f", K::F}, {"fcharset", K::Fcharset}, {"cpg", K::Cpg}, {"red", K::Red},
        {"green", K::Green}, {"blue", K::Blue}, {"s", K::S}, {"cs", K::Cs}, {"plain", K::Plain}, {"b", K::B},
        {"i", K::I}, {"ul", K::Ul}, {"uld", K::Ul}, {"uldb", K::Ul}, {"uldash", K::Ul}, {"ulw", K::Ul}, {"ulth", K::Ul},
        {"ulwave", K::Ul}, {"uldashd", K::Ul}, {"ulnone", K::Ulnone}, {"strike", K::Strike}, {"striked", K::Striked},
        {"fs", K::Fs}, {"cf", K::Cf}, {"cb", K::Cb}, {"highlight", K::Highlight}, {"chcbpat", K::Chcbpat},
        {"super", K::Super}, {"sub", K::Sub}, {"nosupersub", K::Nosupersub}, {"up", K::Up}, {"dn", K::Dn}, {"v", K::V},
        {"protect", K::Protect}, {"pard", K::Pard}, {"ql", K::Ql}, {"qr", K::Qr}, {"qc", K::Qc}, {"qj", K::Qj},
        {"li", K::Li}, {"lin", K::Li}, {"ri", K::Ri}, {"rin", K::Ri}, {"fi", K::Fi}, {"sb", K::Sb}, {"sa", K::Sa},
        {"sl", K::Sl}, {"slmult", K::Slmult}, {"cbpat", K::Cbpat}, {"keepn", K::Keepn}, {"keep", K::Keep},
        {"pagebb", K::Pagebb}, {"outlinelevel", K::Outlinelevel}, {"tqr", K::Tqr}, {"tqc", K::Tqc}, {"tqdec", K::Tqdec},
        {"tldot", K::Tldot}, {"tlhyph", K::Tlhyph}, {"tlul", K::Tlul}, {"tlth", K::Tlth}, {"tleq", K::Tleq},
        {"tlmdot", K::Tlmdot}, {"tx", K::Tx}, {"brdrt", K::Brdrt}, {"brdrl", K::Brdrl}, {"brdrb", K::Brdrb},
        {"brdrr", K::Brdrr}, {"box", K::Box}, {"brdrs", K::Brdrs}, {"brdrth", K::Brdrs}, {"brdrsh", K::Brdrs},
        {"brdrdb", K::Brdrdb}, {"brdrdot", K::Brdrdot}, {"brdrdash", K::Brdrdash}, {"brdrnone", K::Brdrnone},
        {"brdrw", K::Brdrw}, {"brdrcf", K::Brdrcf}, {"brsp", K::Brsp}, {"par", K::Par}, {"sect", K::Sect},
        {"line", K::Line}, {"tab", K::Tab}, {"page", K::Page}, {"cell", K::Cell}, {"nestcell", K::Nestcell},
        {"row", K::Row}, {"nestrow", K::Nestrow}, {"intbl", K::Intbl}, {"itap", K::Itap},
        {"nesttableprops", K::Nesttableprops}, {"nonesttables", K::Nonesttables}, {"trowd", K::Trowd},
        {"trgaph", K::Trgaph}, {"trpaddl", K::Trpaddl}, {"trspdl", K::Trspdl}, {"trcbpat", K::Trcbpat},
        {"trkeep", K::Trkeep}, {"trwWidth", K::TrwWidth}, {"trftsWidth", K::TrftsWidth}, {"trbrdrt", K::Trbrdrt},
        {"trbrdrl", K::Trbrdrl}, {"trbrdrb", K::Trbrdrb}, {"trbrdrr", K::Trbrdrr}, {"cellx", K::Cellx},
        {"clcbpat", K::Clcbpat}, {"clvertalt", K::Clvertalt}, {"clvertalc", K::Clvertalc}, {"clvertalb", K::Clvertalb},
        {"clbrdrt", K::Clbrdrt}, {"clbrdrl", K::Clbrdrl}, {"clbrdrb", K::Clbrdrb}, {"clbrdrr", K::Clbrdrr},
        {"clvmgf", K::Clvmgf}, {"clvmrg", K::Clvmrg}, {"clmgf", K::Clmgf}, {"clmrg", K::Clmrg},
        {"clwWidth", K::ClwWidth}, {"clftsWidth", K::ClftsWidth}, {"pict", K::Pict}, {"pngblip", K::Pngblip},
        {"jpegblip", K::Jpegblip}, {"emfblip", K::Emfblip}, {"wmetafile", K::Wmetafile}, {"dibitmap", K::Dibitmap},
        {"wbitmap", K::Wbitmap}, {"macpict", K::Macpict},
        {"wbmbitspixel", K::Wbmbitspixel}, {"wbmplanes", K::Wbmplanes}, {"wbmwidthbytes", K::Wbmwidthbytes}, {"picw", K::Picw}, {"pich", K::Pich},
        {"picwgoal", K::Picwgoal}, {"pichgoal", K::Pichgoal}, {"picscalex", K::Picscalex}, {"picscaley", K::Picscaley},
        {"shppict", K::Shppict}, {"nonshppict", K::Nonshppict}, {"picprop", K::Picprop}, {"shp", K::Shp},
        {"shpinst", K::Shpinst}, {"shprslt", K::Shprslt}, {"sp", K::Sp}, {"sn", K::Sn}, {"sv", K::Sv},
        {"field", K::Field}, {"fldinst", K::Fldinst}, {"fldrslt", K::Fldrslt}, {"bkmkstart", K::Bkmkstart},
        {"bkmkend", K::Bkmkend}, {"footnote", K::Footnote}, {"chftn", K::Chftn}, {"pn", K::Pn},
        {"pnlvlblt", K::Pnlvlblt}, {"pnlvlbody", K::Pnlvlbody}, {"pnlvl", K::Pnlvl}, {"pndec", K::Pndec},
        {"pnucrm", K::Pnucrm}, {"pnlcrm", K::Pnlcrm}, {"pnucltr", K::Pnucltr}, {"pnlcltr", K::Pnlcltr},
        {"pnstart", K::Pnstart}, {"pnindent", K::Pnindent}, {"pntxta", K::Pntxta}, {"pntxtb", K::Pntxtb},
        {"emdash", K::Emdash}, {"endash", K::Endash}, {"bullet", K::Bullet}, {"lquote", K::Lquote},
        {"rquote", K::Rquote}, {"ldblquote", K::Ldblquote}, {"rdblquote", K::Rdblquote}, {"emspace", K::Emspace},
        {"enspace", K::Enspace}, {"zwj", K::Zwj}, {"zwnj", K::Zwnj},
    };
    return map;
}

// The destinations a "\*" may introduce that are read rather than skipped.
bool KnownStarred(K k)
{
    switch (k) {
    case K::Listtable:
    case K::Listoverridetable:
    case K::Fldinst:
    case K::Bkmkstart:
    case K::Bkmkend:
    case K::Nesttableprops:
    case K::Shppict:
    case K::Picprop:
    case K::Shpinst:
    case K::Pn:
    // A style sheet marks its character styles with "\*", as in {\*\cs10 Name;}; without this
    // their names would be skipped.
    case K::Cs:
    case K::Footnote:
        return true;
    default:
        return false;
    }
}

// Number formats without a counterpart here become bullets, as does 23, RTF's own code for a
// bullet.
ListType ListTypeOfNfc(int nfc)
{
    switch (nfc) {
    case 0:
        return ListType::Decimal;
    case 1:
        return ListType::UpperRoman;
    case 2:
        return ListType::LowerRoman;
    case 3:
        return ListType::UpperAlpha;
    case 4:
        return ListType::LowerAlpha;
    default:
        return ListType::Bullet;
    }
}

// The marker a bullet level shows: symbol-font bullets as the characters they stand for.
QString BulletText(QChar c)
{
    // Symbol fonts put their glyphs at U+F000 to U+F0FF, with the glyph's byte in the low half:
    // U+F0B7 becomes B7 and then a round bullet, U+F0A7 becomes A7 and then a small square. Other
    // characters pass as they are.
    const char16_t u = c.unicode() >= 0xF000 && c.unicode() <= 0xF0FF ? c.unicode() - 0xF000 : c.unicode();
    if (u == 0xB7)
        return QStringLiteral("\u2022");
    if (u == 0xA7)
        return QStringLiteral("\u25AA");
    return QString(QChar(u));
}

// Good for one read: Parse fills body and warnings. It holds references to the data, style and
// hooks, which have to outlive it. Text passes three stages: raw bytes in m_bytes, decoded text in
// m_run, and items in m_para. Each stage is flushed before something that would change the meaning
// or the order of what waits in it.
class Parser {
public:
    Parser(const QByteArray& data, RichStyle& style, const RichHooks& hooks, RtfReadOptions options)
        : m_data(data), m_style(style), m_hooks(hooks), m_options(options)
    {
    }

    // What was read without being refused but left out, in words for the user.
    QStringList warnings;

    // Walks the bytes by their first character: braces open and close groups, a backslash starts a
    // control word, bare line breaks mean nothing, and the rest is text. The brace that closes the
    // outermost group is the one regular way out; the others throw.
    void Parse()
    {
        qsizetype start = 0;
        while (start < m_data.size() && (m_data[start] == ' ' || m_data[start] == '\r' || m_data[start] == '\n' || m_data[start] == '\t'))
            ++start;
        if (!m_data.mid(start, 5).startsWith("{\\rtf"))
            throw RtfFailure{QStringLiteral("The text is not RTF: it doesn't start with \"{\\rtf\"")};
        m_pos = start;
        Progress(RichProgressStage::Starting, 0);
        // Reports progress about every tenth of the data. The step is at least one byte, so data
        // shorter than ten bytes still moves it on.
        qsizetype nextReport = m_data.size() / 10;
        while (m_pos < m_data.size()) {
            if (m_pos >= nextReport && m_data.size() > 0) {
                Progress(RichProgressStage::Running, static_cast<int>(m_pos * 100 / m_data.size()));
                nextReport += std::max<qsizetype>(1, m_data.size() / 10);
            }
            const char c = m_data[m_pos];
            if (c == '{') {
                // The waiting bytes belong to the group that is on top now, so they are decoded
                // into its destination before the stack changes.
                FlushBytes();
                Push();
                ++m_pos;
            } else if (c == '}') {
                FlushBytes();
                ++m_pos;
                // The outermost group stays on the stack for Finish, which may still have a
                // paragraph to end and reads its properties from the top group.
                if (m_groups.size() > 1) {
                    Pop();
                    continue;
                }
                Finish();
                m_groups.clear();
                // White space and zero bytes may follow the last brace; anything else means that a
                // brace closed the document too early.
                for (; m_pos < m_data.size(); ++m_pos)
                    if (!std::isspace(static_cast<unsigned char>(m_data[m_pos])) && m_data[m_pos] != 0)
                        throw RtfFailure{QStringLiteral("The RTF goes on after its end: its braces are unbalanced")};
                Progress(RichProgressStage::Ending, 100);
                return;
            } else if (c == '\\') {
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                ++m_pos;
            } else {
                PlainChars();
            }
        }
        throw RtfFailure{QStringLiteral("The RTF ends inside a group: its braces are unbalanced")};
    }

    std::vector<Block> body;

private:
    void Progress(RichProgressStage stage, int percent)
    {
        if (m_hooks.progress)
            m_hooks.progress(stage, percent);
    }

    Group& Top() { return m_groups.back(); }

    void Push()
    {
        // Each group is a full copy of the state, so the limit also bounds the memory that a long
        // row of opening braces can take.
        if (static_cast<int>(m_groups.size()) >= kMaxRtfGroupNesting)
            throw RtfFailure{QStringLiteral("The RTF nests its groups more than %1 deep").arg(kMaxRtfGroupNesting)};
        Group g = m_groups.empty() ? Group{} : Top();
        g.closer = Closer::None;
        m_groups.push_back(std::move(g));
        m_starred = false;
        m_ucSkip = 0;
    }

    void Pop()
    {
        if (m_groups.empty())
            return;
        // The group leaves the stack before Close sees it. In Close and in what it calls, Top() is
        // therefore the surrounding group, the one that takes over a picture, a note or list
        // properties.
        Group g = std::move(m_groups.back());
        m_groups.pop_back();
        m_starred = false;
        m_ucSkip = 0;
        Close(g);
        // Paragraph properties set inside a group (Word's {\pard ... \par}) belong to the
        // paragraph they ended; the table state of the outer group is what follows.
    }

    // --- text -------------------------------------------------------------------------

    int CodePage()
    {
        // The page of the current font, from the most to the least specific source: the font's
        // \cpg, its \fcharset, then \ansicpg. A font that isn't in the table gives \ansicpg at
        // once.
        const int font = Top().chr.font < 0 ? m_deff : Top().chr.font;
        const auto it = m_fonts.find(font);
        if (it == m_fonts.end())
            return m_ansi;
        if (it->second.codePage > 0)
            return it->second.codePage;
        return CodePageOfCharset(it->second.charset, m_ansi);
    }

    void PlainChars()
    {
        // Takes everything up to the next brace, backslash or line break in one go and leaves
        // m_pos there, so Parse meets that character next.
        const Dest dest = Top().dest;
        qsizetype end = m_pos;
        while (end < m_data.size()) {
            const char c = m_data[end];
            if (c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n')
                break;
            ++end;
        }
        if (m_ucSkip > 0) {
            const qsizetype skip = std::min<qsizetype>(m_ucSkip, end - m_pos);
            m_pos += skip;
            m_ucSkip -= static_cast<int>(skip);
        }
        if (dest == Dest::Skip || dest == Dest::NoText) {
            m_pos = end;
            return;
        }
        if (dest == Dest::Pict) {
            for (; m_pos < end; ++m_pos)
                HexDigit(m_data[m_pos]);
            return;
        }
        // Kept character for byte, without the code page: these strings hold a length and
        // positions rather than text, and decoding them could shift the count.
        if (dest == Dest::LevelText || dest == Dest::LevelNumbers) {
            m_raw += QString::fromLatin1(m_data.constData() + m_pos, end - m_pos);
            m_pos = end;
            return;
        }
        // The page is fixed by the first byte of a stretch. That holds for the whole stretch
        // because ControlWord, Push and Pop flush it before the font can change.
        if (m_bytes.isEmpty())
            m_bytesPage = CodePage();
        m_bytes.append(m_data.constData() + m_pos, end - m_pos);
        m_pos = end;
    }

    void FlushBytes()
    {
        // Bytes are gathered and decoded together because a character of a double-byte page comes
        // as two escapes: \'82\'a0 in page 932 is one letter, and decoding each half alone would
        // lose it.
        if (m_bytes.isEmpty())
            return;
        const QString text = m_pages.Decode(m_bytesPage, m_bytes);
        m_bytes.clear();
        Text(text);
    }

    // Decoded text in the current destination.
    void Text(const QString& text)
    {
        Group& g = Top();
        switch (g.dest) {
        case Dest::Normal:
            if (g.chr.hidden && !m_options.keepHidden)
                return;
            // Formatting words don't touch the pending run; the comparison happens here, when text
            // arrives. So "{\b a}{\b b}" stays one run of "ab", and formatting that changes and
            // changes back without text between splits nothing.
            if (!m_run.isEmpty() && !(m_runState == g.chr && m_runLink == g.link))
                FlushRun();
            m_runState = g.chr;
            m_runLink = g.link;
            m_run += text;
            return;
        case Dest::FontTable:
        case Dest::StyleSheet:
            // A semicolon ends an entry, so several entries may stand in one group. An entry's
            // name may also come in pieces, which add up in m_entryName.
            for (const QChar c : text) {
                if (c == QLatin1Char(';'))
                    g.dest == Dest::FontTable ? FinishFont() : FinishStyleEntry(g.para.style.outlineLevel);
                else
                    m_entryName += c;
            }
            return;
        case Dest::ColorTable:
            for (const QChar c : text)
                if (c == QLatin1Char(';')) {
                    // An entry without \red, \green or \blue is stored as no colour. That is how
                    // the usual lone ";" at the start of the table keeps its place as index 0, the
                    // automatic colour.
                    m_colors.push_back(m_colorSet ? RichColor(m_color) : RichColor());
                    m_color = 0;
                    m_colorSet = false;
                }
            return;
        case Dest::LevelText:
        case Dest::LevelNumbers:
            m_raw += text;
            return;
        case Dest::FldInst:
            // Appended rather than set, since an instruction may be spread over several groups and
            // runs.
            if (g.field >= 0)
                m_fields[static_cast<size_t>(g.field)].instruction += text;
            return;
        case Dest::Bookmark:
        case Dest::ShapeName:
        case Dest::ShapeValue:
            // One buffer serves these destinations in turn; the word that opens each of them
            // clears it.
            m_collect += text;
            return;
        case Dest::Footnote:
            m_note += text;
            return;
        case Dest::Pict:
        case Dest::Skip:
        case Dest::NoText:
        case Dest::ListTable:
        case Dest::ListOverrideTable:
            return;
        }
    }

    void Char(char16_t c) { Text(QString(QChar(c))); }

    void HexDigit(char c)
    {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return;
        // Two digits make a byte: "4" waits as nibble 4, and "d" then completes 0x4D. Characters
        // that aren't hex digits were left out above, so spaces in the data don't upset the
        // pairing.
        if (m_pict.nibble < 0) {
            m_pict.nibble = v;
            return;
        }
        if (m_pict.data.size() >= kMaxRtfPictureBytes)
            throw RtfFailure{QStringLiteral("A picture of the RTF is larger than 64 MiB")};
        m_pict.data.append(char((m_pict.nibble << 4) | v));
        m_pict.nibble = -1;
    }

    // --- control words ----------------------------------------------------------------

    void ControlWord()
    {
        ++m_pos; // the backslash
        if (m_pos >= m_data.size())
            return;
        const char c = m_data[m_pos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            ControlSymbol(c);
            return;
        }
        // Takes a word apart into its name, an optional signed number and one delimiting space:
        // "\fs24 Text" gives "fs", 24 and leaves "Text". Letters are counted up to 32.
        const qsizetype nameStart = m_pos;
        while (m_pos < m_data.size() && m_pos - nameStart < 32 && std::isalpha(static_cast<unsigned char>(m_data[m_pos])))
            ++m_pos;
        const std::string name(m_data.constData() + nameStart, static_cast<size_t>(m_pos - nameStart));
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        if (m_pos < m_data.size() && m_data[m_pos] == '-' && m_pos + 1 < m_data.size() &&
            std::isdigit(static_cast<unsigned char>(m_data[m_pos + 1]))) {
            negative = true;
            ++m_pos;
        }
        const qsizetype digits = m_pos;
        while (m_pos < m_data.size() && std::isdigit(static_cast<unsigned char>(m_data[m_pos]))) {
            // Digits after the tenth are passed over but not counted, which keeps the value well
            // inside 64 bits however long the number is.
            if (m_pos - digits < 10)
                param = param * 10 + (m_data[m_pos] - '0');
            ++m_pos;
        }
        hasParam = m_pos > digits;
        if (negative)
            param = -param;
        // One space after a word is its delimiter and belongs to it; a second one is text.
        if (m_pos < m_data.size() && m_data[m_pos] == ' ')
            ++m_pos;
        const auto it = Keywords().find(name);
        const K k = it == Keywords().end() ? K::Unknown : it->second;
        // Comes before the checks for skipped groups: the raw bytes after \bin may contain braces
        // and backslashes, so they have to be stepped over as a block even where the content is
        // thrown away.
        if (k == K::Bin) {
            Binary(hasParam ? param : 0);
            return;
        }
        FlushBytes();
        const bool starred = m_starred;
        m_starred = false;
        if (k == K::U) {
            m_ucSkip = 0;
            Char(static_cast<char16_t>(param < 0 ? param + 65536 : param));
            m_ucSkip = Top().uc;
            return;
        }
        m_ucSkip = 0;
        // "\*" marks a destination that a reader may ignore if it doesn't know the word, so the
        // group is skipped whole instead of its content turning up as text.
        if (starred && !KnownStarred(k)) {
            Top().dest = Dest::Skip;
            return;
        }
        if (Top().dest == Dest::Skip)
            return;
        // Held to half of an int's range, which leaves the handlers room for small sums.
        Word(k, hasParam, static_cast<int>(std::clamp<long long>(param, INT_MIN / 2, INT_MAX / 2)));
    }

    void ControlSymbol(char c)
    {
        switch (c) {
        case '\'': {
            if (m_pos + 2 > m_data.size())
                return;
            bool ok = false;
            const int byte = QByteArray(m_data.constData() + m_pos, 2).toInt(&ok, 16);
            m_pos += 2;
            if (!ok)
                return;
            if (m_ucSkip > 0) {
                --m_ucSkip;
                return;
            }
            const Dest dest = Top().dest;
            if (dest == Dest::LevelText || dest == Dest::LevelNumbers) {
                m_raw += QChar(byte);
                return;
            }
            if (dest == Dest::Skip || dest == Dest::Pict || dest == Dest::NoText)
                return;
            if (m_bytes.isEmpty())
                m_bytesPage = CodePage();
            m_bytes.append(char(byte));
            return;
        }
        case '\\':
        case '{':
        case '}':
            if (m_ucSkip > 0) {
                --m_ucSkip;
                return;
            }
            if (Top().dest == Dest::Pict || Top().dest == Dest::Skip)
                return;
            if (m_bytes.isEmpty())
                m_bytesPage = CodePage();
            m_bytes.append(c);
            return;
        case '*':
            // Holds for the next control word; ControlWord takes it back as it reads one, and a
            // brace clears it.
            m_starred = true;
            return;
        // A backslash right before a line break means the same as \par, while a bare line break
        // means nothing.
        case '\r':
        case '\n':
            FlushBytes();
            Word(K::Par, false, 0);
            return;
        default:
            break;
        }
        // What is left are the no-break space and the no-break hyphen. Other symbols, the optional
        // hyphen among them, add no text.
        FlushBytes();
        if (Top().dest == Dest::Skip)
            return;
        if (c == '~')
            Char(0x00A0);
        else if (c == '_')
            Char(0x2011);
    }

    void Binary(long long n)
    {
        FlushBytes();
        // Checked before m_pos moves, so a count larger than the rest of the data can neither read
        // nor jump past its end.
        if (n < 0 || n > m_data.size() - m_pos)
            throw RtfFailure{QStringLiteral("Binary data of the RTF runs past its end")};
        if (Top().dest == Dest::Pict) {
            if (n > kMaxRtfPictureBytes)
                throw RtfFailure{QStringLiteral("A picture of the RTF is larger than 64 MiB")};
            // Binary data takes the place of any hex digits read so far for the picture.
            m_pict.data = m_data.mid(m_pos, n);
        }
        m_pos += n;
    }

    void Word(K k, bool hasParam, int n)
    {
        // Applies one control word. Most words write into the top group, so a closing brace undoes
        // them; tables, lists, pictures and the paragraph being gathered are members of the parser
        // and go on past it. ControlWord has flushed the waiting bytes by now, so text before the
        // word keeps its old meaning.
        Group& g = Top();
        CharState& c = g.chr;
        ParaState& p = g.para;
        // A switch word without a number turns its property on, and so does any number but 0: \b
        // and \b1 set bold, \b0 clears it.
        const bool on = !hasParam || n != 0;
        // Row definitions are kept by depth outside the groups, so they last beyond braces put
        // around a row's properties.
        const auto row = [&]() -> RowDef& { return m_rowDefs[g.rowDepth]; };
        switch (k) {
        case K::Unknown:
        case K::Rtf:
        case K::Bin:
        case K::U:
            return;
        case K::Ansicpg:
            m_ansi = n;
            return;
        case K::Deff:
            m_deff = n;
            return;
        case K::Uc:
            g.uc = std::clamp(n, 0, 10);
            return;
        // Destinations.
        case K::Fonttbl:
            g.dest = Dest::FontTable;
            return;
        case K::Colortbl:
            g.dest = Dest::ColorTable;
            return;
        case K::Stylesheet:
            g.dest = Dest::StyleSheet;
            return;
        case K::Info:
        case K::SkipDest:
        case K::Nonshppict:
        case K::Shprslt:
        case K::Bkmkend:
            g.dest = Dest::Skip;
            return;
        case K::Listtable:
            g.dest = Dest::ListTable;
            return;
        case K::Listoverridetable:
            g.dest = Dest::ListOverrideTable;
            return;
        case K::List:
            if (g.dest == Dest::ListTable) {
                m_lists.push_back({});
                m_inLevel = false;
                g.closer = Closer::List;
            }
            return;
        case K::Listlevel:
            // Levels run from 0 to kMaxListLevel. A level beyond that isn't added and InLevel()
            // stays false for it, so its words fall on the group's own state, which the closing
            // brace throws away.
            if (g.dest == Dest::ListTable && !m_lists.empty() && m_lists.back().levels.size() <= kMaxListLevel) {
                ListDef& l = m_lists.back();
                l.levels.push_back({});
                l.texts.emplace_back();
                l.numbers.emplace_back();
                l.nfc.push_back(0);
                m_inLevel = true;
                g.closer = Closer::ListLevel;
            }
            return;
        case K::Listid:
            if (g.dest == Dest::ListTable && !m_lists.empty())
                m_lists.back().id = n;
            else if (g.dest == Dest::ListOverrideTable && !m_overrides.empty())
                m_overrides.back().listId = n;
            return;
        case K::Leveltext:
        case K::Levelnumbers:
            // Both parts are read as raw strings, and m_levelPart tells Close which of the two has
            // ended. Outside a level the group is skipped, as there is nothing to store it in.
            if (InLevel()) {
                g.dest = k == K::Leveltext ? Dest::LevelText : Dest::LevelNumbers;
                m_raw.clear();
                g.closer = Closer::ListLevel;
                m_levelPart = k == K::Leveltext ? 1 : 2;
            } else {
                g.dest = Dest::Skip;
            }
            return;
        case K::Levelnfc:
            if (InLevel())
                m_lists.back().nfc.back() = n;
            return;
        case K::Levelstartat:
            // The word has two homes: within an override it is the new start of the level last
            // opened by \lfolevel, within a list it is the level's ordinary start.
            if (g.dest == Dest::ListOverrideTable && !m_overrides.empty() && m_overrides.back().lfoLevel >= 0)
                m_overrides.back().startAt[m_overrides.back().lfoLevel] = n;
            else if (InLevel())
                m_lists.back().levels.back().start = n;
            return;
        case K::Listoverride:
            if (g.dest == Dest::ListOverrideTable) {
                m_overrides.push_back({});
                m_lfoCounter = 0;
            }
            return;
        case K::Lfolevel:
            if (g.dest == Dest::ListOverrideTable && !m_overrides.empty())
                m_overrides.back().lfoLevel = m_lfoCounter++;
            return;
        case K::Listoverridestartat:
            return;
        case K::Ls:
            // In the override table \ls gives the entry its number; in the text it picks an entry
            // by that number.
            if (g.dest == Dest::ListOverrideTable && !m_overrides.empty())
                m_overrides.back().ls = n;
            else
                p.ls = n;
            return;
        case K::Ilvl:
            p.ilvl = std::clamp(n, 0, kMaxListLevel);
            return;
        case K::F:
            // The same word defines a font in the font table, sets the marker's font inside a list
            // level and selects a font elsewhere. The marker's font is looked up at once, so the
            // font table has to come before the lists, as it does in RTF.
            if (g.dest == Dest::FontTable)
                m_fontNo = n;
            else if (InLevel())
                m_lists.back().levels.back().markerFontFamily = FontName(n);
            else
                c.font = n;
            return;
        case K::Fcharset:
            if (g.dest == Dest::FontTable)
                m_fontCharset = n;
            return;
        case K::Cpg:
            if (g.dest == Dest::FontTable)
                m_fontCodePage = n;
            return;
        case K::Red:
            // Replaces one channel of a 0xRRGGBB value and keeps the other two:
            // \red255\green128\blue0 ends as 0xFF8000. Text stores the value at the next
            // semicolon.
            m_color = (m_color & 0x00FFFF) | (quint32(std::clamp(n, 0, 255)) << 16), m_colorSet = true;
            return;
        case K::Green:
            m_color = (m_color & 0xFF00FF) | (quint32(std::clamp(n, 0, 255)) << 8), m_colorSet = true;
            return;
        case K::Blue:
            m_color = (m_color & 0xFFFF00) | quint32(std::clamp(n, 0, 255)), m_colorSet = true;
            return;
        case K::S:
            if (g.dest == Dest::StyleSheet)
                m_entryNo = n, m_entryChar = false;
            else
                p.styleNo = n;
            return;
        case K::Cs:
            if (g.dest == Dest::StyleSheet)
                m_entryNo = n, m_entryChar = true;
            else
                c.charStyle = n;
            return;
        // Character properties.
        case K::Plain:
            c = CharState{};
            return;
        case K::B:
            c.bold = on;
            return;
        case K::I:
            c.italic = on;
            return;
        case K::Ul:
            c.underline = on;
            return;
        case K::Ulnone:
            c.underline = false;
            return;
        case K::Strike:
        case K::Striked:
            c.strike = on;
            return;
        case K::Fs:
            if (InLevel())
                m_lists.back().levels.back().markerSizeHalfPoints = std::clamp(n, 2, 3276);
            else
                c.fs = std::clamp(hasParam ? n : 24, 2, 3276);
            return;
        case K::Cf:
            c.color = n;
            return;
        case K::Cb:
        case K::Highlight:
        case K::Chcbpat:
            c.back = n;
            return;
        case K::Super:
            c.vshift = on ? VShift::Superscript : VShift::None;
            return;
        case K::Sub:
            c.vshift = on ? VShift::Subscript : VShift::None;
            return;
        case K::Nosupersub:
            c.vshift = VShift::None;
            return;
        case K::Up:
            c.vshift = !hasParam || n > 0 ? VShift::Superscript : VShift::None;
            return;
        case K::Dn:
            c.vshift = !hasParam || n > 0 ? VShift::Subscript : VShift::None;
            return;
        case K::V:
            c.hidden = on;
            return;
        case K::Protect:
            c.prot = on;
            return;
        // Paragraph properties.
        case K::Pard:
            // This also takes the paragraph out of its table and its list, since those are
            // paragraph properties too; RTF repeats \intbl and \ls after \pard for that reason.
            p = ParaState{};
            return;
        case K::Ql:
            p.style.alignment = ParaAlignment::Left;
            return;
        case K::Qr:
            p.style.alignment = ParaAlignment::Right;
            return;
        case K::Qc:
            p.style.alignment = ParaAlignment::Center;
            return;
        case K::Qj:
            p.style.alignment = ParaAlignment::Justify;
            return;
        case K::Li:
            if (InLevel())
                m_lists.back().levels.back().leftIndent = Px(n);
            else
                p.style.leftIndent = Px(n);
            return;
        case K::Ri:
            p.style.rightIndent = Px(n);
            return;
        case K::Fi:
            if (InLevel())
                m_lists.back().levels.back().firstIndent = Px(n);
            else
                p.style.firstIndent = Px(n);
            return;
        case K::Sb:
            p.style.spaceBefore = std::max(0, Px(n));
            return;
        case K::Sa:
            p.style.spaceAfter = std::max(0, Px(n));
            return;
        case K::Sl:
            // \sl waits in m_sl for \slmult: only with \slmult1 is it a multiple of single
            // spacing, where 240 is one line. \sl360\slmult1 gives 360 * 100 / 240 = 150 percent.
            // Fixed and minimum heights stay at 100.
            m_sl = n;
            p.style.lineSpacingPercent = 100;
            return;
        case K::Slmult:
            // In 64 bits: a height near the largest parameter kept would overflow an int.
            if (n == 1 && m_sl > 0)
                p.style.lineSpacingPercent = static_cast<int>(std::clamp<long long>(m_sl * 100LL / 240, 10, 1000));
            return;
        case K::Cbpat:
            p.style.backColor = ColorAt(n);
            return;
        case K::Keepn:
            p.style.keepWithNext = on;
            return;
        case K::Keep:
            p.style.keepLinesTogether = on;
            return;
        case K::Pagebb:
            p.pagebb = on;
            return;
        case K::Outlinelevel:
            // RTF counts outline levels from 0 to 8, the document from 1 to 9; whatever lies
            // outside is body text, 0.
            p.style.outlineLevel = n >= 0 && n <= 8 ? n + 1 : 0;
            return;
        case K::Tqr:
            p.tabAlign = TabAlignment::Right;
            return;
        case K::Tqc:
            p.tabAlign = TabAlignment::Center;
            return;
        case K::Tqdec:
            p.tabAlign = TabAlignment::Decimal;
            return;
        case K::Tldot:
            p.tabLeader = QStringLiteral(".");
            return;
        case K::Tlhyph:
            p.tabLeader = QStringLiteral("-");
            return;
        case K::Tlul:
        case K::Tlth:
            p.tabLeader = QStringLiteral("_");
            return;
        case K::Tleq:
            p.tabLeader = QStringLiteral("=");
            return;
        case K::Tlmdot:
            p.tabLeader = QStringLiteral("\u00B7");
            return;
        case K::Tx: {
            // Inserted in order of position, after any stop at the same place, so the list is
            // sorted even if the RTF isn't. The position still counts from the margin here;
            // TakeParagraph makes it relative to the indent.
            TabStop t{Px(n), p.tabAlign, p.tabLeader};
            auto& tabs = p.style.tabs;
            tabs.insert(std::upper_bound(tabs.begin(), tabs.end(), t,
                                         [](const TabStop& a, const TabStop& b) { return a.position < b.position; }),
                        t);
            p.tabAlign = TabAlignment::Left;
            p.tabLeader.clear();
            return;
        }
        // Borders: the side a word names, then its style, width, colour and space.
        case K::Brdrt:
        case K::Brdrl:
        case K::Brdrb:
        case K::Brdrr:
        case K::Box:
            // Names the border that the following words (\brdrs, \brdrw, \brdrcf, \brsp) are
            // about. These words carry no side themselves, so the group remembers owner and side
            // until the next such word.
            g.borderOwner = BorderOwner::Para;
            g.side = k == K::Brdrt ? Side::Top : k == K::Brdrl ? Side::Left : k == K::Brdrb ? Side::Bottom : k == K::Brdrr ? Side::Right : Side::Box;
            if (!p.borderSeen) {
                p.borderSeen = true;
                p.style.border.left = p.style.border.top = p.style.border.right = p.style.border.bottom = false;
            }
            return;
        case K::Trbrdrt:
        case K::Trbrdrl:
        case K::Trbrdrb:
        case K::Trbrdrr:
            // No side is kept for a row: its border becomes the one frame of the table, with a
            // single width and colour.
            g.borderOwner = BorderOwner::Row;
            return;
        case K::Clbrdrt:
        case K::Clbrdrl:
        case K::Clbrdrb:
        case K::Clbrdrr:
            g.borderOwner = BorderOwner::Cell;
            g.side = k == K::Clbrdrt ? Side::Top : k == K::Clbrdrl ? Side::Left : k == K::Clbrdrb ? Side::Bottom : Side::Right;
            return;
        case K::Brdrs:
        case K::Brdrdb:
        case K::Brdrdot:
        case K::Brdrdash:
        case K::Brdrnone:
            BorderStyleWord(k == K::Brdrs ? BorderStyle::Single : k == K::Brdrdb ? BorderStyle::Double : k == K::Brdrdot ? BorderStyle::Dotted
                                                              : k == K::Brdrdash ? BorderStyle::Dashed
                                                                                 : BorderStyle::None);
            return;
        case K::Brdrw:
            // At least one pixel, so a hairline stays visible: \brdrw5 is a third of a pixel and
            // would round to 0.
            BorderWidth(std::max(1, Px(n)));
            return;
        case K::Brdrcf:
            BorderColor(ColorAt(n));
            return;
        case K::Brsp:
            if (g.borderOwner == BorderOwner::Para) {
                ParaBorder& b = p.style.border;
                const int px = Px(n);
                if (g.side == Side::Top || g.side == Side::Box)
                    b.offsetTop = px;
                if (g.side == Side::Left || g.side == Side::Box)
                    b.offsetLeft = px;
                if (g.side == Side::Bottom || g.side == Side::Box)
                    b.offsetBottom = px;
                if (g.side == Side::Right || g.side == Side::Box)
                    b.offsetRight = px;
            }
            return;
        // Special characters and breaks.
        case K::Par:
        case K::Sect:
            // A note is held as one text, so a paragraph break inside it becomes a space. Within
            // other destinations the word does nothing.
            if (g.dest == Dest::Normal)
                EndParagraph();
            else if (g.dest == Dest::Footnote)
                m_note += QLatin1Char(' ');
            return;
        case K::Line:
            Char(0x2028);
            return;
        case K::Tab:
            Char(u'\t');
            return;
        case K::Emdash:
            Char(0x2014);
            return;
        case K::Endash:
            Char(0x2013);
            return;
        case K::Bullet:
            Char(0x2022);
            return;
        case K::Lquote:
            Char(0x2018);
            return;
        case K::Rquote:
            Char(0x2019);
            return;
        case K::Ldblquote:
            Char(0x201C);
            return;
        case K::Rdblquote:
            Char(0x201D);
            return;
        case K::Emspace:
            Char(0x2003);
            return;
        case K::Enspace:
            Char(0x2002);
            return;
        case K::Zwj:
            Char(0x200D);
            return;
        case K::Zwnj:
            Char(0x200C);
            return;
        case K::Page:
            // A page break belongs to the paragraph after it. In the middle of a paragraph the
            // text so far is ended first; with nothing gathered yet the mark goes on the paragraph
            // at hand, so two \page in a row make one break.
            if (g.dest != Dest::Normal)
                return;
            if (m_para.items.empty() && m_run.isEmpty()) {
                m_para.pageBreak = true;
            } else {
                EndParagraph();
                m_para.pageBreak = true;
            }
            return;
        // Tables.
        case K::Intbl:
            p.inTable = on;
            return;
        case K::Itap:
            // Depth 0 is the body. Anything deeper than the limit ends the read, before SetDepth
            // could be asked to open that many tables.
            p.itap = std::clamp(n, 0, kMaxTableNesting + 1);
            if (n > kMaxTableNesting)
                throw RtfFailure{QStringLiteral("The RTF nests its tables more than %1 deep").arg(kMaxTableNesting)};
            return;
        case K::Cell:
            // \cell belongs to the outermost table whatever \itap says; cells of inner tables end
            // with \nestcell, which is at depth 2 or more.
            if (g.dest == Dest::Normal)
                EndCell(1);
            return;
        case K::Nestcell:
            if (g.dest == Dest::Normal)
                EndCell(std::max(2, p.itap));
            return;
        case K::Row:
            EndRow(1);
            return;
        case K::Nestrow:
            EndRow(std::max(2, p.itap));
            return;
        case K::Nesttableprops:
            // The definition of a nested row comes after its cells, in a group of its own that
            // also holds its \nestrow. rowDepth sends the definition to the inner table, so the
            // outer row's isn't overwritten.
            g.rowDepth = std::max(2, p.itap);
            g.dest = Dest::NoText;
            return;
        case K::Nonesttables:
            // This group holds content for readers that can't nest tables; read here, it would
            // repeat what the nested table already gave.
            g.dest = Dest::Skip;
            return;
        case K::Trowd: {
            // Starts the definition at this depth afresh. A row without a \trowd of its own
            // therefore keeps the definition of the row before it.
            m_rowDefs[g.rowDepth] = RowDef{};
            return;
        }
        case K::Trgaph:
            row().gap = Px(n);
            return;
        case K::Trpaddl:
            row().padding = Px(n);
            return;
        case K::Trspdl:
            row().spacing = Px(n);
            return;
        case K::Trcbpat:
            row().back = ColorAt(n);
            return;
        case K::Trkeep:
            row().keep = on;
            return;
        case K::TrwWidth:
            row().width = n;
            return;
        case K::TrftsWidth:
            row().widthUnit = n;
            return;
        case K::Cellx:
            // Ends the definition of one cell. The words before it have filled pending, which
            // starts empty again for the next cell.
            row().pending.x = n;
            row().cells.push_back(row().pending);
            row().pending = CellDef{};
            if (row().cells.size() > kMaxTableColumns)
                throw RtfFailure{QStringLiteral("A table row of the RTF has more than %1 cells").arg(kMaxTableColumns)};
            return;
        case K::Clcbpat:
            row().pending.props.color = ColorAt(n);
            return;
        case K::Clvertalt:
            row().pending.props.vAlign = CellVAlign::Top;
            return;
        case K::Clvertalc:
            row().pending.props.vAlign = CellVAlign::Middle;
            return;
        case K::Clvertalb:
            row().pending.props.vAlign = CellVAlign::Bottom;
            return;
        case K::Clvmgf:
            row().pending.vFirst = true;
            return;
        case K::Clvmrg:
            row().pending.vMerged = true;
            return;
        case K::Clmgf:
            row().pending.hFirst = true;
            return;
        case K::Clmrg:
            row().pending.hMerged = true;
            return;
        case K::ClwWidth:
            m_cellWidth = n;
            return;
        case K::ClftsWidth:
            row().pending.props.bestWidth = n == 3 ? std::clamp(Px(m_cellWidth), 0, kMaxIndent)
                                            : n == 2 ? -std::clamp(m_cellWidth / 50, 1, 100)
                                                     : 0;
            return;
        // Pictures.
        case K::Pict:
            // Starts a new picture, so nothing of an earlier one carries over. The words that
            // follow fill m_pict until Close finishes it.
            g.dest = Dest::Pict;
            g.closer = Closer::Pict;
            m_pict = Picture{};
            return;
        case K::Pngblip:
            m_pict.kind = "png";
            return;
        case K::Jpegblip:
            m_pict.kind = "jpg";
            return;
        case K::Emfblip:
            m_pict.kind = "emf";
            return;
        case K::Wmetafile:
            m_pict.kind = "wmf";
            return;
        case K::Dibitmap:
            m_pict.kind = "bmp";
            return;
        case K::Wbitmap:
            m_pict.kind = "wbitmap";
            return;
        case K::Macpict:
            m_pict.kind = "macpict";
            return;
        case K::Wbmbitspixel:
            m_pict.bitsPixel = n;
            return;
        case K::Wbmplanes:
            m_pict.planes = n;
            return;
        case K::Wbmwidthbytes:
            m_pict.widthBytes = n;
            return;
        case K::Picw:
            m_pict.picw = n;
            return;
        case K::Pich:
            m_pict.pich = n;
            return;
        case K::Picwgoal:
            m_pict.goalw = n;
            return;
        case K::Pichgoal:
            m_pict.goalh = n;
            return;
        case K::Picscalex:
            m_pict.scalex = std::clamp(n, 1, 10000);
            return;
        case K::Picscaley:
            m_pict.scaley = std::clamp(n, 1, 10000);
            return;
        case K::Shppict:
            // A picture may be given twice: here, and in \nonshppict for older readers. Reading
            // the first and skipping the second keeps it from appearing twice.
            g.dest = Dest::Normal;
            return;
        case K::Picprop:
        case K::Shpinst:
        case K::Shp:
        case K::Sp:
            // A new shape forgets the look of the one before, which may have held no picture to
            // use it up.
            if (k == K::Shp) {
                m_shapeProps.clear();
                m_shapeAlt.clear();
            }
            if (g.dest != Dest::Pict || k == K::Picprop)
                g.dest = Dest::NoText;
            return;
        case K::Sn:
            // A shape's properties come in pairs of groups, a name and then a value. Close keeps
            // the name in m_lastShapeName, and the value's group finds it there when it ends.
            g.dest = Dest::ShapeName;
            m_collect.clear();
            return;
        case K::Sv:
            g.dest = Dest::ShapeValue;
            g.closer = Closer::ShapeValue;
            m_collect.clear();
            return;
        // Fields, bookmarks, notes.
        case K::Field:
            // The instruction and the result are sibling groups within the field's group. Both
            // inherit this index, which is how the result finds the instruction read before it.
            m_fields.push_back({});
            g.field = static_cast<int>(m_fields.size()) - 1;
            return;
        case K::Fldinst:
            g.dest = Dest::FldInst;
            return;
        case K::Fldrslt:
            g.dest = Dest::Normal;
            // The instruction is complete when the result opens. If it is no hyperlink, LinkOf
            // gives back the link around the field, so a field inside a link's text doesn't
            // interrupt the link.
            if (g.field >= 0)
                g.link = LinkOf(m_fields[static_cast<size_t>(g.field)].instruction, g.link);
            return;
        case K::Bkmkstart:
            // Writes the text before the bookmark as an item of its own, since the bookmark goes
            // to the item that follows.
            FlushRun();
            g.dest = Dest::Bookmark;
            g.closer = Closer::Bookmark;
            m_collect.clear();
            return;
        case K::Footnote:
            if (g.dest == Dest::Normal) {
                // The text before the note has to be an item already, so that the note lands
                // behind it.
                FlushRun();
                g.dest = Dest::Footnote;
                g.closer = Closer::Footnote;
                m_note.clear();
            } else {
                g.dest = Dest::Skip;
            }
            return;
        case K::Chftn:
            return;
        // Old-style list paragraphs.
        case K::Pn:
            // The properties are gathered in this group's copy of the paragraph state. As its
            // brace comes before the paragraph's text, Close copies them to the surrounding group.
            p.pn = true;
            p.pnLevel = ListLevel{};
            p.pnLevel.type = ListType::Decimal;
            p.pnBefore.clear();
            p.pnAfter.clear();
            g.dest = Dest::NoText;
            g.closer = Closer::Pn;
            return;
        case K::Pnlvlblt:
            p.pnLevel.type = ListType::Bullet;
            return;
        case K::Pnlvlbody:
        case K::Pnlvl:
            return;
        case K::Pndec:
            p.pnLevel.type = ListType::Decimal;
            return;
        case K::Pnucrm:
            p.pnLevel.type = ListType::UpperRoman;
            return;
        case K::Pnlcrm:
            p.pnLevel.type = ListType::LowerRoman;
            return;
        case K::Pnucltr:
            p.pnLevel.type = ListType::UpperAlpha;
            return;
        case K::Pnlcltr:
            p.pnLevel.type = ListType::LowerAlpha;
            return;
        case K::Pnstart:
            p.pnLevel.start = n;
            return;
        case K::Pnindent:
            return;
        case K::Pntxta:
        case K::Pntxtb:
            // Borrows the buffer and closer of shape values; m_pnPart tells Close that the text
            // goes before (1) or after (2) the number instead.
            g.dest = Dest::ShapeValue;
            g.closer = Closer::ShapeValue;
            m_pnPart = k == K::Pntxta ? 2 : 1;
            m_collect.clear();
            return;
        }
    }

    // Inside a level of the list being read (and not a damaged nesting of lists).
    bool InLevel() const { return m_inLevel && !m_lists.empty() && !m_lists.back().levels.empty(); }

    QString FontName(int no) const
    {
        const auto it = m_fonts.find(no);
        return it == m_fonts.end() || it->second.name.isEmpty() ? TextStyle{}.fontFamily : it->second.name;
    }

    RichColor ColorAt(int index) const
    {
        // Index 0 is the automatic colour and gives none, like an index outside the table. Callers
        // pick their own default: TextStyleNo makes the text black and leaves the background
        // empty.
        if (index <= 0 || index >= static_cast<int>(m_colors.size()))
            return std::nullopt;
        return m_colors[static_cast<size_t>(index)];
    }

    void BorderStyleWord(BorderStyle style)
    {
        Group& g = Top();
        if (g.borderOwner == BorderOwner::Para) {
            ParaBorder& b = g.para.style.border;
            const bool on = style != BorderStyle::None;
            // A paragraph has one style for all its sides, so the last real style read wins.
            // \brdrnone only turns its side off; when no side is left, the style becomes None too
            // and nothing is drawn.
            if (on)
                b.style = style;
            if (g.side == Side::Top || g.side == Side::Box)
                b.top = on;
            if (g.side == Side::Left || g.side == Side::Box)
                b.left = on;
            if (g.side == Side::Bottom || g.side == Side::Box)
                b.bottom = on;
            if (g.side == Side::Right || g.side == Side::Box)
                b.right = on;
            if (!b.top && !b.left && !b.bottom && !b.right)
                b.style = BorderStyle::None;
        } else if (g.borderOwner == BorderOwner::Cell) {
            CellDef& cell = m_rowDefs[g.rowDepth].pending;
            // As with paragraphs, the first border word of a cell clears all four sides, so only
            // the sides named from then on show.
            if (!cell.hasBorder) {
                cell.hasBorder = true;
                cell.props.left = cell.props.top = cell.props.right = cell.props.bottom = false;
            }
            const bool on = style != BorderStyle::None;
            (g.side == Side::Top ? cell.props.top : g.side == Side::Left ? cell.props.left : g.side == Side::Bottom ? cell.props.bottom : cell.props.right) = on;
            // A style without a width still draws one pixel. A \brdrw read before the style is
            // kept.
            if (on && !cell.borderWidth)
                cell.borderWidth = 1;
        } else if (g.borderOwner == BorderOwner::Row) {
            RowDef& row = m_rowDefs[g.rowDepth];
            if (style == BorderStyle::None)
                row.borderWidth = 0;
            else if (!row.borderWidth)
                row.borderWidth = 1;
        }
    }

    // For a row the width counts only once a style has switched its border on; after \brdrnone a
    // \brdrw doesn't bring the border back. Paragraphs and cells store it regardless, as their
    // sides decide whether anything shows.
    void BorderWidth(int px)
    {
        Group& g = Top();
        if (g.borderOwner == BorderOwner::Para)
            g.para.style.border.width = px;
        else if (g.borderOwner == BorderOwner::Cell)
            m_rowDefs[g.rowDepth].pending.borderWidth = px;
        else if (g.borderOwner == BorderOwner::Row && m_rowDefs[g.rowDepth].borderWidth)
            m_rowDefs[g.rowDepth].borderWidth = px;
    }

    void BorderColor(RichColor color)
    {
        Group& g = Top();
        if (g.borderOwner == BorderOwner::Para)
            g.para.style.border.color = color;
        else if (g.borderOwner == BorderOwner::Cell)
            m_rowDefs[g.rowDepth].pending.props.borderColor = color;
        else if (g.borderOwner == BorderOwner::Row)
            m_rowDefs[g.rowDepth].borderColor = color;
    }

    // --- closing groups ---------------------------------------------------------------

    void Close(const Group& g)
    {
        switch (g.closer) {
        case Closer::None:
            break;
        case Closer::List:
            m_inLevel = false;
            break;
        case Closer::ListLevel:
            // This closer is shared by the level's own group and by its \leveltext and
            // \levelnumbers groups, told apart by their destination. Only the end of the level's
            // own group ends the level.
            if (g.dest == Dest::LevelText || g.dest == Dest::LevelNumbers) {
                if (!m_lists.empty() && !m_lists.back().texts.empty()) {
                    QString raw = m_raw;
                    if (raw.endsWith(QLatin1Char(';')))
                        raw.chop(1);
                    (m_levelPart == 1 ? m_lists.back().texts.back() : m_lists.back().numbers.back()) = raw;
                }
                m_raw.clear();
            } else {
                m_inLevel = false;
            }
            break;
        case Closer::Pict:
            FinishPicture();
            break;
        case Closer::Footnote:
            FinishFootnote();
            break;
        case Closer::Bookmark:
            // The name waits in m_checkpoint for the next item, or for the end of an empty
            // paragraph.
            m_checkpoint = m_collect.trimmed();
            break;
        case Closer::ShapeValue:
            // Text around an old-style number goes to the \pn group, which is on top again by now;
            // when that group closes, the case below passes it on to the paragraph.
            if (g.dest == Dest::ShapeValue && (m_pnPart == 1 || m_pnPart == 2) && !m_groups.empty()) {
                (m_pnPart == 1 ? Top().para.pnBefore : Top().para.pnAfter) = m_collect;
                m_pnPart = 0;
            } else if (m_lastShapeName == QLatin1String("wzDescription")) {
                // Stored twice because the description may come inside the picture or before it in
                // its shape; \pict starts a new m_pict, and only m_shapeAlt lasts through that.
                m_pict.alt = m_collect;
                m_shapeAlt = m_collect; // a shape's, before its picture
            } else if (kShapeLook.contains(m_lastShapeName)) {
                bool ok = false;
                const long long value = m_collect.trimmed().toLongLong(&ok);
                if (ok)
                    m_shapeProps[m_lastShapeName] = value;
            }
            break;
        case Closer::Pn:
            if (!m_groups.empty()) {
                // What the \pn group gathered moves to the paragraph around it, where ListMark
                // reads it when the paragraph ends.
                ParaState& outer = Top().para;
                outer.pn = true;
                outer.pnLevel = g.para.pnLevel;
                outer.pnBefore = g.para.pnBefore;
                outer.pnAfter = g.para.pnAfter;
            }
            break;
        }
        // A name group sets no closer of its own, so it is recognised by its destination.
        if (g.dest == Dest::ShapeName)
            m_lastShapeName = m_collect.trimmed();
        // For an entry whose group ends without a semicolon. One that had its semicolon left
        // m_entryName empty and isn't stored twice.
        if (g.dest == Dest::FontTable && !m_entryName.isEmpty() && (m_groups.empty() || Top().dest == Dest::FontTable))
            FinishFont();
        if (g.dest == Dest::StyleSheet && !m_entryName.isEmpty())
            FinishStyleEntry(g.para.style.outlineLevel);
        // A group opened a field's result: its link ends with it.
        if (!m_groups.empty() && g.link != Top().link && g.dest == Dest::Normal)
            FlushRun();
    }

    void FinishFont()
    {
        FontEntry& f = m_fonts[m_fontNo];
        f.name = m_entryName.trimmed();
        f.charset = m_fontCharset;
        f.codePage = m_fontCodePage;
        m_entryName.clear();
        m_fontCharset = -1;
        m_fontCodePage = -1;
    }

    // Stores the entry by the number that \s or \cs gave it, in the map of its kind. An entry
    // without a number is paragraph style 0, RTF's default style, which is why the number goes
    // back to 0 for the next one.
    void FinishStyleEntry(int anOutlineLevel)
    {
        (m_entryChar ? m_charStyleNames : m_paraStyleNames)[m_entryNo] = m_entryName.trimmed();
        if (!m_entryChar)
            m_paraStyleLevels[m_entryNo] = anOutlineLevel;
        m_entryName.clear();
        m_entryNo = 0;
        m_entryChar = false;
    }

    // A paragraph without a level of its own takes its style's: the style's \outlinelevel,
    // else a name "heading 1" to "heading 9" (LibreOffice writes the names alone).
    int StyleOutlineLevel(int no) const
    {
        if (const auto it = m_paraStyleLevels.find(no); it != m_paraStyleLevels.end() && it->second > 0)
            return it->second;
        const auto name = m_paraStyleNames.find(no);
        if (name == m_paraStyleNames.end())
            return 0;
        static const QRegularExpression heading(QStringLiteral("^heading ([1-9])$"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = heading.match(name->second);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    // A style sheet entry's name as one of the document's templates.
    int TemplateOf(const std::map<int, QString>& names, int no) const
    {
        // Matched by name and without regard to case, because the style numbers of an RTF mean
        // something only within it. Gives -1 for an unknown number or name.
        const auto it = names.find(no);
        if (it == names.end() || it->second.isEmpty())
            return -1;
        for (const StyleTemplate& t : m_style.StyleTemplates().Items())
            if (t.name.compare(it->second, Qt::CaseInsensitive) == 0)
                return t.id;
        return -1;
    }

    int LinkOf(const QString& instruction, int outer)
    {
        // HYPERLINK "url" \l "bookmark" \t "frame" \o "tip"; quoted or bare arguments.
        QStringList words;
        QString word;
        // `any` marks that a word has begun even if it has no characters, so that a quoted empty
        // argument still counts as one and the words after it keep their places.
        bool quoted = false, any = false;
        for (qsizetype i = 0; i < instruction.size(); ++i) {
            const QChar c = instruction[i];
            if (quoted) {
                // Inside quotes a backslash is dropped only before another backslash or a quote.
                // Elsewhere it stays, so the switches, such as \l, come out with their backslash.
                if (c == QLatin1Char('"'))
                    quoted = false;
                else if (c == QLatin1Char('\\') && i + 1 < instruction.size() && (instruction[i + 1] == QLatin1Char('\\') || instruction[i + 1] == QLatin1Char('"')))
                    word += instruction[++i];
                else
                    word += c;
            } else if (c == QLatin1Char('"')) {
                quoted = any = true;
            } else if (c.isSpace()) {
                if (any)
                    words << word;
                word.clear();
                any = false;
            } else {
                word += c;
                any = true;
            }
        }
        if (any)
            words << word;
        if (words.isEmpty() || words[0].compare(QLatin1String("HYPERLINK"), Qt::CaseInsensitive) != 0)
            return outer;
        QString url, bookmark, extras;
        // HYPERLINK "a.htm" \l "part2" gives the target a.htm#part2, and \l "part2" alone gives
        // #part2. The arguments of \o and \m are stepped over, as they would otherwise be taken
        // for the address.
        for (qsizetype i = 1; i < words.size(); ++i) {
            const QString& w = words[i];
            const bool next = i + 1 < words.size();
            if (w == QLatin1String("\\l") && next)
                bookmark = words[++i];
            else if (w == QLatin1String("\\t") && next)
                extras = QStringLiteral("target=\"%1\"").arg(words[++i].toHtmlEscaped());
            else if ((w == QLatin1String("\\o") || w == QLatin1String("\\m")) && next)
                ++i;
            else if (!w.startsWith(QLatin1Char('\\')) && url.isEmpty())
                url = w;
        }
        // The hook may change the target, tag, name and style, and what it leaves is stored. Runs
        // refer to the link by index, which stays valid while the vector grows.
        RichHyperlinkRead read;
        read.target = bookmark.isEmpty() ? url : url + QLatin1Char('#') + bookmark;
        if (read.target.isEmpty())
            return outer;
        read.extras = extras;
        read.format = RichFormat::Rtf;
        read.styleNo = -1;
        read.tag = read.target;
        if (m_hooks.readHyperlink)
            m_hooks.readHyperlink(read);
        m_links.push_back({read.target, read.tag, read.name, read.styleNo});
        return static_cast<int>(m_links.size()) - 1;
    }

    void FinishFootnote()
    {
        const QString note = m_note.trimmed();
        m_note.clear();
        // A note that starts with a mark of its own (the character and a space): the same
        // character just before it is that mark.
        if (note.size() >= 2 && note[1] == QLatin1Char(' ') && !note[0].isSpace()) {
            // After "word*" a note of "* Meaning" turns the text into "word" and keeps its own
            // star, so the mark doesn't show twice. An item left empty goes too, unless it carries
            // a bookmark.
            FlushRun();
            if (!m_para.items.empty()) {
                RichItem& last = m_para.items.back();
                if (last.kind == RichItemKind::Text && last.text.endsWith(note[0])) {
                    last.text.chop(1);
                    if (last.text.isEmpty() && !last.checkpoint)
                        m_para.items.pop_back();
                }
            }
        }
        // Comes after the mark was taken out of the text, so a note that is left out leaves no
        // stray mark behind.
        if (!m_options.keepFootnotes)
            return;
        RichItem item;
        item.kind = RichItemKind::Custom;
        item.styleNo = kFootnoteStyleNo;
        item.text = note;
        AddItem(std::move(item));
    }

    void FinishPicture()
    {
        Picture p = std::move(m_pict);
        m_pict = Picture{};
        // Without data or a known kind there is nothing to show, and the group leaves no item.
        if (p.data.isEmpty() || p.kind.isEmpty())
            return;
        if (p.kind == "macpict") {
            warnings << QStringLiteral("A Macintosh PICT picture was left out: this program can't show that format.");
            return;
        }
        if (p.kind == "wbitmap") {
            // The data of a device bitmap is bare rows of pixels and not a file of any format, so
            // it is decoded here and goes on as PNG.
            const QImage image = DeviceBitmap(p);
            if (image.isNull()) {
                warnings << QStringLiteral("A Windows device bitmap of %1 bits a pixel was left out: only 1, 24 and 32 bits a "
                                           "pixel can be read, in one plane, with its rows whole.")
                                .arg(p.bitsPixel);
                return;
            }
            // The image has its own copy of the pixels, so p.data can be emptied and take the PNG.
            QBuffer out(&p.data);
            p.data.clear();
            out.open(QIODevice::WriteOnly);
            image.save(&out, "PNG");
            p.kind = "png";
        }
        QByteArray bytes = p.data;
        if (p.kind == "wmf") {
            bytes = PlaceableWmf(p) + bytes;
        } else if (p.kind == "bmp") {
            // BitmapFileHeader reads fields up to byte 35 of the bitmap's own header, which is at
            // least this long in the usual form.
            if (bytes.size() < 40)
                return;
            bytes = BitmapFileHeader(bytes) + bytes;
        }
        RichItem item;
        item.kind = RichItemKind::Picture;
        item.styleNo = kPictureStyleNo;
        item.picture.data = bytes;
        item.picture.graphicClass = p.kind == "jpg" ? QStringLiteral("JPEG") : QString::fromLatin1(p.kind).toUpper();
        item.picture.altText = p.alt;
        // The size shown: the goal size scaled, in pixels; the natural size leaves it 0.
        QSize natural;
        // Only the image's header is read for the size. Metafiles have no size in pixels, and for
        // a WMF \picw isn't in pixels either, so its size comes from the goal alone.
        if (p.kind != "emf" && p.kind != "wmf") {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            natural = QImageReader(&buffer).size();
        }
        if (!natural.isValid() && p.picw > 0 && p.pich > 0 && p.kind != "wmf")
            natural = QSize(p.picw, p.pich);
        // In 64 bits: a natural side may come from the RTF's \picw or a bitmap's header, up
        // to a billion, and the scale to a hundred times.
        const auto scaled = [](int side, int scale) {
            return static_cast<int>(std::clamp<qint64>(qint64(side) * scale / 100, INT_MIN, INT_MAX));
        };
        // A goal of 2880 twips at 50 percent is 1440 twips, or 96 pixels. Without a goal the
        // natural size is scaled instead, and without either the side stays 0.
        const int w = p.goalw > 0 ? Px(qint64(p.goalw) * p.scalex / 100) : natural.isValid() ? scaled(natural.width(), p.scalex) : 0;
        const int h = p.goalh > 0 ? Px(qint64(p.goalh) * p.scaley / 100) : natural.isValid() ? scaled(natural.height(), p.scaley) : 0;
        if (!(natural.isValid() && natural == QSize(w, h))) {
            item.picture.width = std::clamp(w, 0, kMaxPictureSide);
            item.picture.height = std::clamp(h, 0, kMaxPictureSide);
        }
        ApplyShapeLook(item.picture, natural, w);
        // The picture's own group is closed already; the link is that of the group around it.
        if (Top().link >= 0)
            SetLink(item, Top().link);
        AddItem(std::move(item));
    }

    // A picture of a shape at a side of its column floats there, with the shape's line as
    // its border, its wrap distances as spacing and a crop that adds room as padding.
    void ApplyShapeLook(RichPicture& picture, QSize natural, int shownWidth)
    {
        // The picture's own description wins over the shape's. The shape's is cleared in either
        // case, so that a later picture doesn't inherit it.
        if (picture.altText.isEmpty())
            picture.altText = m_shapeAlt;
        m_shapeAlt.clear();
        if (m_shapeProps.empty())
            return;
        const auto value = [&](const char* name, long long fallback) {
            const auto it = m_shapeProps.find(QLatin1String(name));
            return it == m_shapeProps.end() ? fallback : it->second;
        };
        // Shapes measure in EMU, 914400 to the inch; at 96 pixels to the inch that is 9525 for a
        // pixel.
        constexpr long long kEmuPerPixel = 9525;
        // Shape colours have red in the lowest byte, the document has it in the highest: 255, pure
        // red, becomes 0xFF0000.
        const auto bgr = [](long long c) -> quint32 {
            return static_cast<quint32>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
        };
        // Values other than 1 (left) and 3 (right) leave the picture's placement as it was.
        const long long side = value("posh", 0);
        if (side == 1 || side == 3)
            picture.placement = side == 1 ? PicturePlacement::Left : PicturePlacement::Right;
        picture.hSpacing = static_cast<int>(std::clamp(value("dxWrapDistLeft", 0) / kEmuPerPixel, 0LL, 1000LL));
        picture.vSpacing = static_cast<int>(std::clamp(value("dyWrapDistTop", 0) / kEmuPerPixel, 0LL, 1000LL));
        if (value("fLine", 0) != 0) {
            // A width of 19050 EMU is 2 pixels. A line without a width, or thinner than a pixel,
            // gets 1, as the shape says it has a line.
            picture.borderWidth = static_cast<int>(std::clamp(value("lineWidth", kEmuPerPixel) / kEmuPerPixel, 1LL, 100LL));
            picture.borderColor = bgr(value("lineColor", 0));
        }
        if (value("fFilled", 0) != 0 && m_shapeProps.count(QStringLiteral("fillColor")))
            picture.backColor = bgr(value("fillColor", 0xFFFFFF));
        const int width = shownWidth > 0 ? shownWidth : natural.width();
        // A crop is a fraction of the width in 65536ths, and a negative one adds room: -6554 on a
        // picture 100 pixels wide is 10 pixels of padding. A positive crop is not applied.
        const long long crop = value("cropFromLeft", 0);
        if (crop < 0 && width > 0)
            picture.padding = static_cast<int>(std::clamp(-crop * width / 65536.0, 0.0, 1000.0) + 0.5);
        m_shapeProps.clear();
    }

    // A device-dependent bitmap's rows, top row first: 1 bit a pixel (a set bit white, as
    // the monochrome bitmaps of Windows have it), 24 (blue, green, red) or 32; a picture of
    // any other depth, several planes or rows the data doesn't hold gives a null image.
    static QImage DeviceBitmap(const Picture& p)
    {
        const int w = p.picw, h = p.pich, bits = p.bitsPixel;
        // 33554432 pixels of 4 bytes each. The check comes before the image is created, so a size
        // made up by a few words of RTF can't ask for more.
        constexpr qint64 kMaxPixels = 32LL * 1024 * 1024; // 128 MiB decoded
        if (w <= 0 || h <= 0 || qint64(w) * h > kMaxPixels || p.planes != 1 || (bits != 1 && bits != 24 && bits != 32))
            return {};
        const qint64 minimum = (qint64(w) * bits + 7) / 8;
        // Without \wbmwidthbytes a row is rounded up to an even number of bytes: 5 pixels of 24
        // bits need 15 bytes and take 16.
        const qint64 stride = p.widthBytes > 0 ? p.widthBytes : (minimum + 1) / 2 * 2; // rows of whole words
        // With this check each read of the loops below lies within the data, as a row holds its
        // pixels and the data holds all the rows.
        if (stride < minimum || stride * h > p.data.size())
            return {};
        QImage image(w, h, QImage::Format_RGB32);
        const auto* data = reinterpret_cast<const uchar*>(p.data.constData());
        for (int y = 0; y < h; ++y) {
            const uchar* row = data + stride * y;
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel is the highest bit: pixel 9 is bit 6 of the row's second
                // byte.
                if (bits == 1)
                    line[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
                else {
                    // The bytes are in the order blue, green, red; the fourth one of a 32-bit
                    // pixel is ignored.
                    const uchar* px = row + qint64(x) * (bits / 8);
                    line[x] = qRgb(px[2], px[1], px[0]);
                }
            }
        }
        return image;
    }

    // Lowest byte first, as both Windows file headers want it: 1440 (0x05A0) in two bytes is A0
    // 05.
    static QByteArray LittleEndian(quint32 v, int bytes)
    {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
        return out;
    }

    // The header that makes RTF's metafile bytes a .wmf file: its box in twips.
    static QByteArray PlaceableWmf(const Picture& p)
    {
        // Builds the 22 bytes a placeable metafile starts with: ten 16-bit words, the first two
        // being the format's key, and their XOR as checksum. With 1440 units to the inch the box
        // is in twips, so the goal size fits in unchanged; a missing goal counts as one inch. The
        // sides are signed 16-bit numbers in the file, hence 32767.
        const quint16 right = static_cast<quint16>(std::clamp(p.goalw > 0 ? p.goalw : 1440, 1, 32767));
        const quint16 bottom = static_cast<quint16>(std::clamp(p.goalh > 0 ? p.goalh : 1440, 1, 32767));
        const quint16 words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, right, bottom, 1440, 0, 0};
        quint16 sum = 0;
        for (quint16 w : words)
            sum ^= w;
        QByteArray out;
        for (quint16 w : words)
            out += LittleEndian(w, 2);
        return out + LittleEndian(sum, 2);
    }

    // The file header of a device-independent bitmap: where its pixels start.
    static QByteArray BitmapFileHeader(const QByteArray& dib)
    {
        const auto u32 = [&](int at) { return quint32(uchar(dib[at])) | quint32(uchar(dib[at + 1])) << 8 | quint32(uchar(dib[at + 2])) << 16 | quint32(uchar(dib[at + 3])) << 24; };
        const quint32 headerSize = u32(0);
        const int bitCount = uchar(dib[14]) | uchar(dib[15]) << 8;
        const quint32 compression = u32(16);
        quint32 colors = u32(32);
        // A colour count of 0 means a full palette for up to 8 bits: 256 entries for 8 bits. With
        // the 40-byte header the pixels then start at 14 + 40 + 256 * 4 = 1078.
        if (!colors && bitCount <= 8)
            colors = 1u << bitCount;
        quint32 offset = 14 + headerSize + colors * 4;
        // With this compression three colour masks of 4 bytes each stand between a 40-byte header
        // and the pixels; longer headers contain them and already count them in their size.
        if (headerSize == 40 && compression == 3)
            offset += 12;
        return "BM" + LittleEndian(14 + quint32(dib.size()), 4) + LittleEndian(0, 4) + LittleEndian(offset, 4);
    }

    // --- runs and paragraphs ----------------------------------------------------------

    int TextStyleNo(const CharState& c, int link)
    {
        // Runs with the same formatting share a number without another search of the style. The
        // key holds whether the run is in a link but not which one, because the target is kept in
        // the item and the style only marks it as a jump.
        const auto key = std::pair(c.Key(), link >= 0);
        const auto hit = m_textNos.find(key);
        if (hit != m_textNos.end())
            return hit->second;
        TextStyle s;
        s.fontFamily = FontName(c.font < 0 ? m_deff : c.font);
        s.sizeHalfPoints = c.fs;
        s.bold = c.bold;
        s.italic = c.italic;
        s.underline = c.underline;
        s.strike = c.strike;
        const RichColor color = ColorAt(c.color);
        s.textColor = color ? color : RichColor(0x000000);
        s.backColor = ColorAt(c.back);
        s.vshift = c.vshift;
        s.hidden = c.hidden;
        s.isProtected = c.prot;
        s.jump = link >= 0;
        if (const int t = TemplateOf(m_charStyleNames, c.charStyle); t >= 0) {
            s.styleTemplateId = t;
            s.localProps = kTextProps;
        }
        return m_textNos[key] = m_style.FindOrAddText(s);
    }

    void SetLink(RichItem& item, int link)
    {
        const Link& l = m_links[static_cast<size_t>(link)];
        item.linkTarget = l.target;
        item.tag = l.tag;
        item.name = l.name;
        // Only text takes the style chosen by the hook; a picture's number says that it is a
        // picture and has to stay.
        if (item.kind == RichItemKind::Text && l.styleNo >= 0)
            item.styleNo = l.styleNo;
    }

    void FlushRun()
    {
        if (m_run.isEmpty())
            return;
        RichItem item;
        item.text = m_run;
        // Emptied before AddItem is called, since AddItem flushes a run that is still waiting and
        // the two would otherwise call each other without end.
        m_run.clear();
        item.styleNo = TextStyleNo(m_runState, m_runLink);
        if (m_runLink >= 0)
            SetLink(item, m_runLink);
        AddItem(std::move(item));
    }

    void AddItem(RichItem item)
    {
        // Pictures and notes can arrive while text is waiting; the text came first, so it goes in
        // first.
        if (!m_run.isEmpty())
            FlushRun();
        // A waiting bookmark goes to the first item after it and to no other.
        if (!m_checkpoint.isEmpty()) {
            item.checkpoint = RichCheckpoint{m_checkpoint, {}, false};
            m_checkpoint.clear();
        }
        m_para.items.push_back(std::move(item));
    }

    // The paragraph that ends now takes the paragraph properties in force.
    Para TakeParagraph()
    {
        // Ends the current paragraph and leaves m_para empty for the next, so a page break or an
        // item can't count twice. It gives back a paragraph even if nothing was read, which is how
        // empty lines and empty cells survive.
        FlushRun();
        const ParaState& p = Top().para;
        Para para = std::move(m_para);
        m_para = Para{};
        // A copy, since the properties stay in force for later paragraphs until \pard. A stop at
        // \tx1440 with \li720 is moved from 96 to 96 - 48 = 48 pixels in the copy alone, so the
        // next paragraph starts again from 96.
        para.style = p.style;
        // RTF measures tab stops from the margin, the document from the paragraph's indent.
        for (TabStop& t : para.style.tabs)
            t.position -= para.style.leftIndent;
        para.pagebb = p.pagebb;
        if (para.style.outlineLevel == 0)
            para.style.outlineLevel = StyleOutlineLevel(p.styleNo);
        if (const int t = TemplateOf(m_paraStyleNames, p.styleNo); t >= 0) {
            para.style.styleTemplateId = t;
            para.style.localProps = kParaProps;
        }
        // Passes the state in force and not the copy: an old-style list takes its level's indents
        // from it, and the ones in the copy are cleared just below.
        para.list = ListMark(p);
        if (para.list.InList()) {
            // A list paragraph's indents are its level's.
            para.style.leftIndent = 0;
            para.style.firstIndent = 0;
        }
        // A bookmark in an empty paragraph marks its empty run; after text it waits for the
        // next paragraph's first item.
        if (para.items.empty() && !m_checkpoint.isEmpty()) {
            para.items.push_back(RichItem{});
            para.items.back().checkpoint = RichCheckpoint{m_checkpoint, {}, false};
            m_checkpoint.clear();
        }
        return para;
    }

    RichListMark ListMark(const ParaState& p)
    {
        // Goes from the paragraph's \ls to its override, from there to the list and to its number
        // in the style. An \ls of 0 means no such list, and a missing link in the chain gives a
        // plain paragraph.
        if (p.ls > 0) {
            const auto it = std::find_if(m_overrides.begin(), m_overrides.end(), [&](const OverrideDef& o) { return o.ls == p.ls; });
            if (it == m_overrides.end())
                return {};
            const int listNo = ListStyleOf(it->listId);
            if (listNo < 0)
                return {};
            RichListMark mark{listNo, p.ilvl, -1};
            // insert() leaves existing entries alone, so a start the override gives itself wins
            // over one that ListStyleOf worked out.
            std::map<int, int> starts = it->startAt;
            if (const auto restart = m_restarts.find(it->listId); restart != m_restarts.end())
                starts.insert(restart->second.begin(), restart->second.end());
            const auto start = starts.find(p.ilvl);
            // Only the first paragraph of an override's level sets the number. With a start of 5
            // it gets startFrom 5, and those after it keep -1 and count on.
            if (start != starts.end() && !m_started.count({p.ls, p.ilvl})) {
                mark.startFrom = start->second;
                m_started.insert({p.ls, p.ilvl});
            }
            return mark;
        }
        if (p.pn) {
            // An old-style paragraph describes its own numbering, so a list of one level is made
            // from it; FindOrAddList then gives equal paragraphs the same list. \li720\fi-360 puts
            // the text at 48 and the marker at 24 pixels, and the texts "(" and ")" give the
            // format "(%d)".
            ListStyle list;
            ListLevel level = p.pnLevel;
            level.leftIndent = std::clamp(p.style.leftIndent, 0, kMaxIndent);
            level.markerIndent = std::max(0, level.leftIndent + std::clamp(p.style.firstIndent, -kMaxIndent, kMaxIndent));
            level.firstIndent = 0;
            level.start = std::max(0, level.start);
            if (level.type == ListType::Bullet)
                level.format = p.pnBefore.isEmpty() ? QStringLiteral("\u2022") : BulletText(p.pnBefore[0]);
            else
                level.format = p.pnBefore + QStringLiteral("%d") + p.pnAfter;
            list.levels = {level};
            list.numbered = level.type != ListType::Bullet;
            return {m_style.FindOrAddList(list), 0, -1};
        }
        return {};
    }

    int ListStyleOf(int listId)
    {
        // An id without a list is remembered as -1, so the search isn't repeated for each
        // paragraph that names it.
        const auto known = m_listNos.find(listId);
        if (known != m_listNos.end())
            return known->second;
        const auto it = std::find_if(m_lists.begin(), m_lists.end(), [&](const ListDef& l) { return l.id == listId; });
        if (it == m_lists.end())
            return m_listNos[listId] = -1;
        ListStyle list;
        for (size_t i = 0; i < it->levels.size(); ++i) {
            ListLevel level = it->levels[i];
            level.type = ListTypeOfNfc(it->nfc[i]);
            level.leftIndent = std::clamp(level.leftIndent, -kMaxIndent, kMaxIndent);
            level.firstIndent = std::clamp(level.firstIndent, -kMaxIndent, kMaxIndent);
            level.start = std::max(0, level.start);
            const QString& text = it->texts[i];
            const QString& numbers = it->numbers[i];
            if (level.type == ListType::Bullet) {
                // The first character of the text is its length, so the bullet is the second.
                level.format = text.size() >= 2 ? BulletText(text[1]) : QStringLiteral("\u2022");
            } else {
                // The first character is the length, the rest are the marker's characters. Where
                // \levelnumbers lists a position, the character there is the number of a level
                // instead. For level 0, a text of 2, 0, "." with position 1 listed gives "%d."; a
                // placeholder for another level adds nothing. The length is held to what the text
                // really has.
                const int length = text.isEmpty() ? 0 : std::min<int>(text[0].unicode(), static_cast<int>(text.size()) - 1);
                QString format;
                for (int at = 1; at <= length; ++at) {
                    const bool placeholder = std::any_of(numbers.begin(), numbers.end(), [&](QChar n) { return n.unicode() == at; });
                    if (!placeholder)
                        format += text[at];
                    else if (text[at].unicode() == i)
                        format += QStringLiteral("%d");
                }
                // A format that ended up without its number gets it in front, so a numbered level
                // still shows one.
                level.format = format.contains(QLatin1String("%d")) ? format : QStringLiteral("%d") + format;
            }
            // \fi places the marker; the text of every line starts at \li, as Word shows it.
            level.markerIndent = std::max(0, level.leftIndent + level.firstIndent);
            level.firstIndent = 0;
            list.levels.push_back(level);
        }
        // The first level decides for the whole list whether it counts as numbered.
        list.numbered = !list.levels.empty() && list.levels[0].type != ListType::Bullet;
        // A list the same as one before it but for where levels start counts that list anew
        // (RtfWriter writes a list that counts anew so).
        for (const auto& [earlier, earlierNo] : m_converted) {
            if (earlier.levels.size() != list.levels.size() || earlier.numbered != list.numbered)
                continue;
            std::map<int, int> starts;
            bool same = true;
            for (size_t i = 0; i < list.levels.size() && same; ++i) {
                // The copy takes this list's start before the comparison, so a difference in
                // starts alone doesn't make the levels unequal; those differences are collected in
                // starts.
                ListLevel a = earlier.levels[i];
                a.start = list.levels[i].start;
                same = a == list.levels[i];
                if (earlier.levels[i].start != list.levels[i].start)
                    starts[static_cast<int>(i)] = list.levels[i].start;
            }
            // The paragraphs of such a list use the earlier list's number, and ListMark sets the
            // new start at the first of them. Lists that are equal in their starts too aren't
            // joined here.
            if (same && !starts.empty()) {
                m_restarts[listId] = starts;
                return m_listNos[listId] = earlierNo;
            }
        }
        // A numbered list gets an entry of its own even if an equal one exists, because two lists
        // with one number would count on from each other. Bullets have no count and can share.
        const int no = list.numbered ? m_style.AppendList(list) : m_style.FindOrAddList(list);
        m_converted.emplace_back(list, no);
        return m_listNos[listId] = no;
    }

    // A paragraph marked \intbl is in a table even with \itap0, hence at least 1; without \intbl
    // the depth doesn't count.
    int DepthOf(const ParaState& p) const { return p.inTable ? std::max(1, p.itap) : 0; }

    // Where blocks of a depth go: the body for 0, else the current cell of that table. The table
    // must be open, so SetDepth comes before.
    std::vector<Block>& Target(int depth) { return depth == 0 ? body : m_open[static_cast<size_t>(depth - 1)].cell.blocks; }

    // Ends the innermost table and puts it as one block into the cell around it, or into the body.
    // A cell or row that the RTF never ended is kept as if it had been.
    void CloseTable()
    {
        OpenTable open = std::move(m_open.back());
        m_open.pop_back();
        if (!open.cell.blocks.empty())
            open.row.cells.push_back(std::move(open.cell));
        if (!open.row.cells.empty()) {
            // The table has left m_open, so the size plus 1 is its own depth: closing a table
            // inside one other leaves a size of 1 and reads definition 2.
            open.row.def = m_rowDefs[static_cast<int>(m_open.size()) + 1];
            open.table->rows.push_back(std::move(open.row));
        }
        // BuildTable takes the first row for granted, so a table without rows is dropped here.
        if (open.table->rows.empty())
            return;
        Block block;
        block.table = std::move(open.table);
        Target(static_cast<int>(m_open.size())).push_back(std::move(block));
    }

    // Closes or opens tables until exactly this many are open. A paragraph of depth 0 thus ends
    // all open tables, which is how a table finds its end: RTF has no word for it. para may be
    // null when no paragraph is at hand.
    void SetDepth(int depth, Para* para)
    {
        if (depth > kMaxTableNesting)
            throw RtfFailure{QStringLiteral("The RTF nests its tables more than %1 deep").arg(kMaxTableNesting)};
        while (static_cast<int>(m_open.size()) > depth)
            CloseTable();
        while (static_cast<int>(m_open.size()) < depth) {
            m_open.emplace_back();
            // A \page before the table breaks before the table, not in its first cell.
            if (para && para->pageBreak) {
                m_open.back().table->pageBreakBefore = true;
                para->pageBreak = false;
            }
        }
    }

    void AddParagraph(Para para, int depth)
    {
        SetDepth(depth, &para);
        Block block;
        block.para = std::move(para);
        Target(depth).push_back(std::move(block));
    }

    // Adds the paragraph to the cell or body it belongs to. In a table the cell stays open for
    // more paragraphs until \cell.
    void EndParagraph()
    {
        const int depth = DepthOf(Top().para);
        AddParagraph(TakeParagraph(), depth);
    }

    void EndCell(int depth)
    {
        // The depth comes from the control word and not from \intbl, so a cell counts as one even
        // when its paragraph wasn't marked. The paragraph is added even if empty, so each cell
        // ended this way has at least one.
        AddParagraph(TakeParagraph(), depth);
        OpenTable& open = m_open[static_cast<size_t>(depth - 1)];
        open.row.cells.push_back(std::move(open.cell));
        open.cell = Cell{};
    }

    void EndRow(int depth)
    {
        // A row end without an open table at this depth has nothing to end and is ignored.
        if (static_cast<int>(m_open.size()) < depth)
            return;
        FlushRun();
        // Text after the last \cell becomes a cell of its own instead of being lost.
        if (!m_para.items.empty())
            EndCell(depth);
        SetDepth(depth, nullptr);
        OpenTable& open = m_open[static_cast<size_t>(depth - 1)];
        // Closing deeper tables just above may have put them into this cell, so it is looked at
        // only now.
        if (!open.cell.blocks.empty()) {
            open.row.cells.push_back(std::move(open.cell));
            open.cell = Cell{};
        }
        // The definition is copied at the row's end, so it may come before the cells, as in outer
        // tables, or after them, as in nested ones.
        open.row.def = m_rowDefs[depth];
        open.table->rows.push_back(std::move(open.row));
        open.row = Row{};
    }

    void Finish()
    {
        // Ends the last paragraph if the RTF did so without \par, but adds none when nothing is
        // waiting. Going to depth 0 then closes the open tables into body.
        FlushRun();
        if (!m_para.items.empty() || !m_checkpoint.isEmpty())
            EndParagraph();
        SetDepth(0, nullptr);
    }

    const QByteArray& m_data;
    RichStyle& m_style;
    const RichHooks& m_hooks;
    RtfReadOptions m_options;
    qsizetype m_pos = 0;
    std::vector<Group> m_groups;
    bool m_starred = false;
    int m_ucSkip = 0;
    CodePages m_pages;
    int m_ansi = 1252, m_deff = 0;
    QByteArray m_bytes;
    int m_bytesPage = 1252;
    QString m_run;
    CharState m_runState;
    int m_runLink = -1;
    Para m_para;
    QString m_checkpoint;
    std::map<std::pair<decltype(CharState{}.Key()), bool>, int> m_textNos;
    // Tables.
    std::map<int, FontEntry> m_fonts;
    int m_fontNo = 0, m_fontCharset = -1, m_fontCodePage = -1;
    QString m_entryName;
    int m_entryNo = 0;
    bool m_entryChar = false;
    std::map<int, QString> m_paraStyleNames, m_charStyleNames;
    std::map<int, int> m_paraStyleLevels; // a paragraph style's own \outlinelevel, 1 to 9
    std::vector<RichColor> m_colors;
    quint32 m_color = 0;
    bool m_colorSet = false;
    std::vector<ListDef> m_lists;
    std::vector<OverrideDef> m_overrides;
    std::map<int, int> m_listNos;
    // The lists converted so far with their numbers, in which ListStyleOf looks for one that
    // differs in its starts only.
    std::vector<std::pair<ListStyle, int>> m_converted;
    std::map<int, std::map<int, int>> m_restarts; // list id -> the levels it starts anew
    // Pairs of \ls number and level whose start has been set already.
    std::set<std::pair<int, int>> m_started;
    bool m_inLevel = false;
    int m_levelPart = 0;
    int m_lfoCounter = 0;
    QString m_raw;
    int m_sl = 0;
    int m_cellWidth = 0;
    // The latest row definition of each table depth, 1 being the outermost.
    std::map<int, RowDef> m_rowDefs;
    std::vector<OpenTable> m_open;
    Picture m_pict;
    std::vector<Field> m_fields;
    std::vector<Link> m_links;
    QString m_collect, m_lastShapeName, m_note;
    // The look of the shape being read (its side, line, wrap distances, crop, fill), for
    // the picture it holds.
    inline static const QStringList kShapeLook = {QStringLiteral("posh"), QStringLiteral("fLine"), QStringLiteral("lineColor"),
                                                  QStringLiteral("lineWidth"), QStringLiteral("dxWrapDistLeft"),
                                                  QStringLiteral("dyWrapDistTop"), QStringLiteral("cropFromLeft"),
                                                  QStringLiteral("fFilled"), QStringLiteral("fillColor")};
    std::map<QString, long long> m_shapeProps;
    QString m_shapeAlt;
    int m_pnPart = 0;
};

// --- building the scratch document ------------------------------------------------------

void BuildBlocks(RichStyle& style, QTextCursor cursor, std::vector<Block>& blocks);

// Lays the rows, whose cells may differ in number and width, onto one grid, then creates the
// table, merges what spans and fills the cells. It leaves the cursor behind the table. The table
// needs at least one row, which CloseTable sees to.
void BuildTable(RichStyle& style, QTextCursor& cursor, Table& table)
{
    // Columns: every cell edge of every row.
    std::vector<int> edges;
    for (const Row& row : table.rows)
        for (const CellDef& c : row.def.cells)
            edges.push_back(c.x);
    // Each distinct edge ends a column. Rows with the edges 1000, 3000 and 2000, 3000 make three
    // columns, ending at 1000, 2000 and 3000: the second cell of the first row spans two of them,
    // and so does the first cell of the second row.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    int columns = 0;
    for (const Row& row : table.rows)
        columns = std::max(columns, static_cast<int>(row.cells.size()));
    // A row may have more cells than its definition has edges, so the longest row counts as well.
    columns = std::max({1, columns, static_cast<int>(edges.size())});
    if (columns > kMaxTableColumns)
        throw RtfFailure{QStringLiteral("A table of the RTF has more than %1 columns").arg(kMaxTableColumns)};
    const int rows = static_cast<int>(table.rows.size());
    if (rows > kMaxTableRows)
        throw RtfFailure{QStringLiteral("A table of the RTF has more than %1 rows").arg(kMaxTableRows)};

    // A cell that will really stand in the table. It points into table.rows, so no row or cell may
    // be added or moved while these are in use.
    struct Placed {
        int row, column, columnSpan = 1, rowSpan = 1;
        Cell* cell;
        CellDef def;
    };
    std::vector<Placed> placed;
    std::vector<int> origin(static_cast<size_t>(rows * columns), -1); // the placed cell covering a position
    bool anyBorder = false;
    int borderWidth = 0;
    for (int r = 0; r < rows; ++r) {
        Row& row = table.rows[static_cast<size_t>(r)];
        int column = 0;
        for (size_t i = 0; i < row.cells.size() && column < columns; ++i) {
            const CellDef def = i < row.def.cells.size() ? row.def.cells[i] : CellDef{};
            int last = column;
            if (i < row.def.cells.size()) {
                // The edge is in the list, so this finds its own index, the last column the cell
                // covers. A cell without a definition takes one column, and an edge that lies
                // before the cell's start can't move it back.
                const auto at = std::lower_bound(edges.begin(), edges.end(), def.x);
                last = std::max(column, static_cast<int>(at - edges.begin()));
            }
            last = std::min(last, columns - 1);
            // The table has one width for its cell borders; the first cell with a border, row by
            // row, gives it.
            if (def.hasBorder && !anyBorder) {
                anyBorder = true;
                borderWidth = def.borderWidth;
            }
            const int above = r > 0 ? origin[static_cast<size_t>((r - 1) * columns + column)] : -1;
            const int left = column > 0 ? origin[static_cast<size_t>(r * columns + column - 1)] : -1;
            // A cell joins the one above only if that starts at the same column and is as wide,
            // which keeps the merged area a rectangle. Otherwise it stands for itself. Starting in
            // row 1 and reaching row 3, the upper cell gets a rowSpan of 3.
            if (def.vMerged && above >= 0 && placed[static_cast<size_t>(above)].column == column &&
                placed[static_cast<size_t>(above)].columnSpan == last - column + 1) {
                Placed& p = placed[static_cast<size_t>(above)];
                p.rowSpan = r - p.row + 1;
                for (int c = column; c <= last; ++c)
                    origin[static_cast<size_t>(r * columns + c)] = above;
            } else if (def.hMerged && left >= 0 && placed[static_cast<size_t>(left)].row == r) {
                // Reached only when the cell to the left begins in this very row: one that comes
                // down from a row above would stop being a rectangle if it were widened here.
                Placed& p = placed[static_cast<size_t>(left)];
                p.columnSpan = last - p.column + 1;
                for (int c = column; c <= last; ++c)
                    origin[static_cast<size_t>(r * columns + c)] = left;
            } else {
                placed.push_back({r, column, last - column + 1, 1, &row.cells[i], def});
                for (int c = column; c <= last; ++c)
                    origin[static_cast<size_t>(r * columns + c)] = static_cast<int>(placed.size()) - 1;
            }
            column = last + 1;
        }
    }

    RichItem item;
    item.kind = RichItemKind::Table;
    item.styleNo = kTableStyleNo;
    item.newParagraph = true;
    item.pageBreakBefore = table.pageBreakBefore;
    // Border, padding, spacing, background and width belong to the whole table here, while RTF
    // gives them with each row; the first row speaks for all.
    const RowDef& first = table.rows.front().def;
    RichTableProps& t = item.table;
    t.borderWidth = std::clamp(first.borderWidth, 0, kMaxBorder);
    t.borderColor = first.borderColor;
    t.cellBorderWidth = anyBorder ? std::clamp(borderWidth, 1, kMaxBorder) : 0;
    // \trpaddl wins, then the gap of \trgaph, then the document's own default; -1 marks the ones
    // not given.
    t.cellPadding = std::clamp(first.padding >= 0 ? first.padding : first.gap >= 0 ? first.gap : t.cellPadding, 0, kMaxBorder);
    t.cellSpacing = std::clamp(first.spacing, 0, kMaxBorder);
    t.backColor = first.back;
    // Unit 3 is twips and unit 2 is fiftieths of a percent. A percentage is stored as a negative
    // number: 2500 becomes -50, half of the width. Other units give 0.
    t.bestWidth = first.widthUnit == 3 ? std::clamp(Px(first.width), 0, kMaxIndent)
                  : first.widthUnit == 2 ? -std::clamp(first.width / 50, 1, 100)
                                         : 0;
    t.rows.resize(static_cast<size_t>(rows));
    t.cells.resize(static_cast<size_t>(rows * columns));
    for (int r = 0; r < rows; ++r)
        t.rows[static_cast<size_t>(r)].maySplit = !table.rows[static_cast<size_t>(r)].def.keep;
    for (Placed& p : placed) {
        RichCellProps props = p.def.props;
        if (!anyBorder)
            props.left = props.top = props.right = props.bottom = true;
        t.cells[static_cast<size_t>(p.row * columns + p.column)] = props;
        // A row's page break: \pagebb on the first paragraph of its first cell.
        if (p.column == 0 && !p.cell->blocks.empty() && p.cell->blocks.front().para.pagebb && !p.cell->blocks.front().table) {
            // The break moves from the paragraph to the row; left on the paragraph, it would be
            // asked for a second time when the cell is filled.
            t.rows[static_cast<size_t>(p.row)].pageBreakBefore = true;
            p.cell->blocks.front().para.pagebb = false;
        }
    }
    // The cells are merged while still empty and filled afterwards, so the content goes straight
    // into the cells as they end up.
    QTextTable* qt = InsertItem(style, cursor, item, false, rows, columns);
    for (const Placed& p : placed)
        if (p.rowSpan > 1 || p.columnSpan > 1)
            qt->mergeCells(p.row, p.column, p.rowSpan, p.columnSpan);
    SetTableProps(qt, t);
    for (Placed& p : placed)
        BuildBlocks(style, qt->cellAt(p.row, p.column).firstCursorPosition(), p.cell->blocks);
    // lastPosition() is still inside the table; one further is the paragraph that follows it,
    // where the next block goes.
    cursor.setPosition(qt->lastPosition() + 1);
}

// Inserts blocks one after the other, calling BuildTable for tables, which calls this for each
// cell. The cursor is a copy, so filling a cell doesn't move the cursor of the table around it.
void BuildBlocks(RichStyle& style, QTextCursor cursor, std::vector<Block>& blocks)
{
    bool fresh = true; // the cursor is in a paragraph nothing has used yet
    for (Block& block : blocks) {
        if (block.table) {
            BuildTable(style, cursor, *block.table);
            // After a table the cursor stands in a paragraph that is there already. The next block
            // uses it; starting another would leave an empty line behind each table.
            fresh = true;
            continue;
        }
        Para& para = block.para;
        // An empty paragraph still needs one item to carry its style, list and page break.
        if (para.items.empty())
            para.items.push_back(RichItem{});
        bool firstItem = true;
        for (RichItem& item : para.items) {
            // The paragraph's properties travel on its first item; the items after it continue the
            // same paragraph.
            if (firstItem) {
                item.newParagraph = true;
                item.paraStyleNo = style.FindOrAddPara(para.style);
                item.pageBreakBefore = para.pageBreak || para.pagebb;
                item.list = para.list;
            }
            InsertItem(style, cursor, item, firstItem && !fresh);
            firstItem = false;
            fresh = false;
        }
    }
}

} // namespace

RtfReader::RtfReader(RichStyle& style, const RichHooks& hooks, RtfReadOptions options)
    : m_style(style), m_hooks(hooks), m_options(options)
{
}

namespace {

// Reads into a scratch document whose style starts as a copy of the target's (so the
// hooks' style numbers and the template names are the target's), and gives back its
// native stream.
std::optional<QByteArray> ReadToStream(const QByteArray& rtf, const RichStyle& target, const RichHooks& hooks,
                                       RtfReadOptions options, QString& error, QStringList& warnings)
{
    warnings.clear();
    try {
        RichStyle scratchStyle = target;
        QTextDocument scratch;
        // Nothing in the scratch document is ever undone, so it needn't keep the steps.
        scratch.setUndoRedoEnabled(false);
        Parser parser(rtf, scratchStyle, hooks, options);
        parser.Parse();
        // Copied only when parsing succeeded; after a failure the list stays empty and the error
        // speaks alone.
        warnings = parser.warnings;
        // One edit block: Qt rescans a document's frames after every edit outside one,
        // which makes a document with many tables quadratic.
        QTextCursor block(&scratch);
        // The block's cursor is separate from the one that inserts, and both belong to the same
        // document, so all the insertions fall within the one edit.
        block.beginEditBlock();
        BuildBlocks(scratchStyle, QTextCursor(&scratch), parser.body);
        block.endEditBlock();
        error.clear();
        return SaveStream(scratch, scratchStyle, {true});
    } catch (const RtfFailure& failure) {
        // Both kinds of failure end with no stream. The target's document and style haven't been
        // touched, as all the work was done on the scratch copies.
        error = failure.message;
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("The RTF is too large to read");
    }
    return std::nullopt;
}

// The read document inserted; values the reader let through that a document can't hold
// make InsertStream refuse it before it inserts anything.
bool InsertRead(const QByteArray& stream, QTextCursor& cursor, RichStyle& style, QString& error)
{
    try {
        InsertStream(stream, cursor, style);
        return true;
    } catch (const RichStreamError& e) {
        error = QStringLiteral("The RTF holds what a document can't: %1").arg(e.Detail());
        return false;
    }
}

} // namespace

// Inserts at the cursor, in two steps that can each fail: reading the RTF into a stream and
// inserting that. In either case m_error holds the reason. The warnings of a successful read are
// kept even if the insertion is refused.
bool RtfReader::Insert(const QByteArray& rtf, QTextCursor& cursor)
{
    const std::optional<QByteArray> stream = ReadToStream(rtf, m_style, m_hooks, m_options, m_error, m_warnings);
    if (!stream)
        return false;
    return InsertRead(*stream, cursor, m_style, m_error);
}

// Replaces the document's content. Unlike Insert it has content to lose, so clearing waits until
// the stream is known to be readable and insertable.
bool RtfReader::Load(const QByteArray& rtf, QTextDocument& doc)
{
    const std::optional<QByteArray> stream = ReadToStream(rtf, m_style, m_hooks, m_options, m_error, m_warnings);
    if (!stream)
        return false;
    // InsertStream checks the stream before it inserts anything; a document with content
    // has it tried on a copy first, so that a refusal leaves that content.
    if (!doc.isEmpty()) {
        // The trial works on a copy of the style as well, so a refused stream adds no styles to
        // the real one.
        RichStyle style = m_style;
        QTextDocument check;
        QTextCursor probe(&check);
        if (!InsertRead(*stream, probe, style, m_error))
            return false;
    }
    doc.clear();
    QTextCursor cursor(&doc);
    return InsertRead(*stream, cursor, m_style, m_error);
}

} // namespace mlr::richtext
