/*
 * Produces a PDF in two passes. Begin opens the output as a save file and a temporary page file,
 * on which QPdfWriter and a QPainter draw the pages; links and outline items are only collected
 * meanwhile, with page numbers and pixel positions. End closes the page file and calls Finish,
 * which loads it into libqpdf, adds links, outline, viewer settings and document information,
 * merges equal pictures, mends or removes fonts, and writes the result into the save file. The
 * target file is replaced only by the commit at the very end, so a failure at an earlier step
 * leaves it as it was.
 */
#include "libs/platform/pdf/PdfWriter.h"

#include "libs/common/MlrInterrupt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QPageSize>
#include <QRawFont>
#include <QRegularExpression>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

namespace mlr::pdf {

namespace {

using Obj = QPDFObjectHandle;

// windows-1252 where it differs from Latin-1 (0x80 to 0x9F); 0 marks the unused codes.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A password as libqpdf takes it: bytes ending at the first NUL, so a NUL can't be in it.
std::optional<std::string> ToWindows1252(const QString& text)
{
    std::string bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0)
            return std::nullopt;
        // These ranges are the same in Unicode and windows-1252 and pass through as one byte.
        // Anything else must be in the table: the euro sign U+20AC is at index 0 and becomes 0x80,
        // while U+0081 is found nowhere and makes the whole text fail.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes += static_cast<char>(u);
            continue;
        }
        int code = -1;
        // The zero entries for unused codes can't match by accident, since a NUL character was
        // refused above.
        for (int i = 0; i < 32 && code < 0; ++i)
            if (kCp1252High[i] == u)
                code = 0x80 + i;
        if (code < 0)
            return std::nullopt;
        bytes += static_cast<char>(code);
    }
    return bytes;
}

bool IsAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// A PDF text string: ASCII as it is, anything else UTF-16BE behind its byte order mark.
Obj TextString(const QString& text)
{
    if (IsAscii(text))
        return Obj::newString(text.toStdString());
    // The length is given because the bytes are raw data rather than text. An "é" (U+00E9) becomes
    // FE FF 00 E9; a character beyond the Basic Multilingual Plane is written as its two
    // surrogates, one after the other, as UTF-16 wants it.
    std::string bytes("\xFE\xFF", 2);
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() >> 8);
        bytes += static_cast<char>(c.unicode() & 0xFF);
    }
    return Obj::newString(bytes);
}

// Gives the address as pure ASCII. QUrl yields nothing for text it can't parse; then the text is
// percent-encoded as it stands. The reserved characters are left alone, and so is "%", so that an
// escape such as "%20" isn't turned into "%2520".
Obj UriString(const QString& uri)
{
    QByteArray ascii = QUrl(uri, QUrl::TolerantMode).toEncoded();
    if (ascii.isEmpty() && !uri.isEmpty())
        ascii = QUrl::toPercentEncoding(uri, ":/?#[]@!$&'()*+,;=%");
    return Obj::newString(ascii.toStdString());
}

// Coordinates are written with at most two decimals, a hundredth of a point.
Obj Real(double value) { return Obj::newReal(value, 2); }

// Writes libqpdf's output into the save file.
class SaveFilePipeline final : public Pipeline {
public:
    explicit SaveFilePipeline(QSaveFile& file) : Pipeline("output", nullptr), m_file(file) {}
    void write(unsigned char const* data, size_t len) override
    {
        // Pipeline::write returns nothing, so a short or failed write (a full disk, say) has to
        // leave as an exception. It passes through QPDFWriter::write and Finish to End, which
        // turns it into the error text.
        if (m_file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(len)) != static_cast<qint64>(len))
            throw std::runtime_error(m_file.errorString().toStdString());
    }
    void finish() override
    {
        // Bytes still in the file's buffer can fail to be written as well, so they are pushed out
        // here, while an exception can still stop the commit.
        if (!m_file.flush())
            throw std::runtime_error(m_file.errorString().toStdString());
    }

private:
    QSaveFile& m_file;
};

// libqpdf's deflate level is one for the process; put the default back afterwards.
struct FlateLevel {
    explicit FlateLevel(int level) { Pl_Flate::setCompressionLevel(level); }
    ~FlateLevel() { Pl_Flate::setCompressionLevel(-1); }
};

// The default case shares the return after the switch, so a value outside the enumeration also
// gives "/OneColumn" instead of no name at all. ModeName is built the same way.
const char* LayoutName(PdfPageLayout layout)
{
    switch (layout) {
    case PdfPageLayout::SinglePage:
        return "/SinglePage";
    case PdfPageLayout::TwoColumnLeft:
        return "/TwoColumnLeft";
    case PdfPageLayout::TwoColumnRight:
        return "/TwoColumnRight";
    case PdfPageLayout::OneColumn:
        break;
    }
    return "/OneColumn";
}

const char* ModeName(PdfPageMode mode)
{
    switch (mode) {
    case PdfPageMode::UseOutlines:
        return "/UseOutlines";
    case PdfPageMode::UseThumbs:
        return "/UseThumbs";
    case PdfPageMode::FullScreen:
        return "/FullScreen";
    case PdfPageMode::UseNone:
        break;
    }
    return "/UseNone";
}

// A PostScript name without a subset tag ("ABCDEF+") and style ("-Bold"), blanks gone and
// in lower case: what an excluded family name is compared with.
QString PostScriptFamily(const QString& name)
{
    // A subset tag is six characters and a "+", so the seventh character decides.
    // "ABCDEF+LiberationSans-Bold" gives "liberationsans", and so does the family name "Liberation
    // Sans", which makes the two comparable.
    QString family = name;
    if (family.size() > 7 && family[6] == QLatin1Char('+'))
        family = family.mid(7);
    return family.section(QLatin1Char('-'), 0, 0).remove(QLatin1Char(' ')).toLower();
}

// CID -> Unicode from a ToUnicode CMap as Qt writes it (bfchar and bfrange entries).
std::map<unsigned, char32_t> ReadToUnicode(const std::string& cmap)
{
    std::map<unsigned, char32_t> map;
    const QString text = QString::fromLatin1(cmap.data(), static_cast<qsizetype>(cmap.size()));
    const auto hex = [](const QString& h) { return h.toUInt(nullptr, 16); };
    const auto unicode = [&](const QString& h) -> char32_t {
        // UTF-16BE: a surrogate pair is two code units.
        const unsigned v = hex(h.left(4));
        // The pair D835 DC00 gives 0x10000 + (0x35 << 10) + 0 = 0x1D400. Of a destination that
        // holds several characters, only the first is kept.
        if (h.size() >= 8 && v >= 0xD800 && v < 0xDC00)
            return 0x10000 + ((v - 0xD800) << 10) + (hex(h.mid(4, 4)) - 0xDC00);
        return v;
    };
    // The back-reference makes a block end at the "end" word of its own kind, and the lazy match
    // stops at the nearest one, so that neighbouring blocks aren't read as one. The dot has to
    // match line breaks because the entries stand on lines of their own.
    static const QRegularExpression section(QStringLiteral("begin(bfchar|bfrange)(.*?)end\\1"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression pair(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    static const QRegularExpression range(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(<[0-9A-Fa-f]+>|\\[[^\\]]*\\])"));
    static const QRegularExpression element(QStringLiteral("<([0-9A-Fa-f]+)>"));
    for (auto s = section.globalMatch(text); s.hasNext();) {
        const auto m = s.next();
        if (m.captured(1) == QLatin1String("bfchar")) {
            for (auto e = pair.globalMatch(m.captured(2)); e.hasNext();) {
                const auto p = e.next();
                map[hex(p.captured(1))] = unicode(p.captured(2));
            }
            continue;
        }
        for (auto e = range.globalMatch(m.captured(2)); e.hasNext();) {
            const auto r = e.next();
            const unsigned lo = hex(r.captured(1)), hi = std::min(hex(r.captured(2)), lo + 0xFFFF);
            const QString dst = r.captured(3);
            if (dst.startsWith(QLatin1Char('<'))) {
                // A single destination counts up along the range: <0003> <0005> <0041> maps 3 to
                // A, 4 to B and 5 to C.
                const char32_t first = unicode(dst.mid(1, dst.size() - 2));
                for (unsigned cid = lo; cid <= hi; ++cid)
                    map[cid] = first + (cid - lo);
            } else {
                unsigned cid = lo;
                // The bracketed form lists one destination for each CID in turn. The loop ends
                // with the shorter of the two, so a list of the wrong length neither runs past the
                // range nor invents entries.
                for (auto d = element.globalMatch(dst); d.hasNext() && cid <= hi; ++cid)
                    map[cid] = unicode(d.next().captured(1));
            }
        }
    }
    return map;
}



// A Type 0 font of one TrueType CID font, as Qt writes every font it draws text with.
struct CidFont {
    // These are handles to objects of the document, not copies: a key replaced through them is
    // changed in the PDF that will be written.
    Obj font, cidFont, descriptor;
    QString psName; // without the subset tag
};

// Gathers the fonts named in the pages' own resources, each object once however many pages use it.
// Fonts of another build are passed over, so MendToUnicode and UnembedFonts can rely on a
// descriptor dictionary and a /BaseFont name being there.
std::vector<CidFont> CidFonts(QPDF& pdf)
{
    std::vector<CidFont> found;
    std::set<QPDFObjGen> done;
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        Obj fonts = page.getKey("/Resources").getKey("/Font");
        if (!fonts.isDictionary())
            continue;
        for (const std::string& key : fonts.getKeys()) {
            Obj font = fonts.getKey(key);
            if (!font.isDictionary() || !done.insert(font.getObjGen()).second)
                continue;
            if (!font.getKey("/Subtype").isNameAndEquals("/Type0"))
                continue;
            Obj descendants = font.getKey("/DescendantFonts");
            if (!descendants.isArray() || descendants.getArrayNItems() != 1)
                continue;
            Obj cidFont = descendants.getArrayItem(0);
            Obj descriptor = cidFont.getKey("/FontDescriptor");
            if (!cidFont.getKey("/Subtype").isNameAndEquals("/CIDFontType2") || !descriptor.isDictionary() ||
                !font.getKey("/BaseFont").isName())
                continue;
            // getName includes the leading slash, which substr drops. Only the subset tag is cut
            // off here; the style stays in the name because InstalledFont needs it to choose the
            // face.
            QString psName = QString::fromStdString(font.getKey("/BaseFont").getName().substr(1));
            if (psName.size() > 7 && psName[6] == QLatin1Char('+'))
                psName = psName.mid(7);
            found.push_back({font, cidFont, descriptor, psName});
        }
    }
    return found;
}

// The installed font a PostScript name ("LiberationSans-Bold") stands for: its family
// and style. Invalid when no installed family has that name.
QRawFont InstalledFont(const QString& psName)
{
    // Everything after the first hyphen counts as style. Only bold and italic or oblique are
    // looked for in it; other style words have no effect on the face asked for.
    const QString style = psName.section(QLatin1Char('-'), 1).toLower();
    const QString compact = psName.section(QLatin1Char('-'), 0, 0);
    const auto face = [&](const QString& family) {
        QFont f(family);
        f.setBold(style.contains(QLatin1String("bold")));
        f.setItalic(style.contains(QLatin1String("italic")) || style.contains(QLatin1String("oblique")));
        const QRawFont candidate = QRawFont::fromFont(f);
        return candidate.isValid() && PostScriptFamily(candidate.familyName()) == PostScriptFamily(compact) ? candidate : QRawFont();
    };
    // The family as the font database knows it: most are the PostScript name without the
    // style, with blanks before capitals after the first word ("LiberationSans" ->
    // "Liberation Sans"); the others ("DejaVuMathTeXGyre") are found among all families.
    QString spaced;
    // A blank goes in only where a capital follows a small letter. "LiberationSans" comes out
    // right, but "DejaVuSans" becomes "Deja Vu Sans", which isn't how that family is spelled; the
    // search through all families below covers such names, as it ignores blanks and case.
    for (qsizetype i = 0; i < compact.size(); ++i) {
        if (i > 0 && compact[i].isUpper() && compact[i - 1].isLower())
            spaced += QLatin1Char(' ');
        spaced += compact[i];
    }
    for (const QString& family : {spaced, compact})
        if (QRawFont raw = face(family); raw.isValid())
            return raw;
    for (const QString& family : QFontDatabase::families())
        if (PostScriptFamily(family) == PostScriptFamily(compact))
            return face(family);
    return QRawFont();
}

// Reads an unsigned number from a font table, high byte first: 01 02 gives 258. A read outside the
// table gives 0, so with a missing or cut-off table the callers see a count of 0 and their loops
// don't run.
quint32 BigEndian(const QByteArray& table, qsizetype at, int bytes)
{
    if (at < 0 || at + bytes > table.size())
        return 0;
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<uchar>(table[at + i]);
    return value;
}

// The characters beyond the Basic Multilingual Plane a font has, with their glyphs (its
// Unicode cmap of format 12).
std::vector<std::pair<char32_t, quint32>> SupplementaryCharacters(const QRawFont& font)
{
    std::vector<std::pair<char32_t, quint32>> found;
    const QByteArray cmap = font.fontTable("cmap");
    // The table count stands at offset 2, and the 8-byte records (platform, encoding, offset of
    // the subtable) start at offset 4.
    const quint32 tables = BigEndian(cmap, 2, 2);
    for (quint32 t = 0; t < tables; ++t) {
        const quint32 platform = BigEndian(cmap, 4 + 8 * t, 2), encoding = BigEndian(cmap, 6 + 8 * t, 2);
        const qsizetype at = BigEndian(cmap, 8 + 8 * t, 4);
        if (!(platform == 0 || (platform == 3 && encoding == 10)) || BigEndian(cmap, at, 2) != 12)
            continue;
        const quint32 groups = BigEndian(cmap, at + 12, 4);
        // The count comes from the font, so each group's 12 bytes must also lie inside the table;
        // a count too large for the data ends the loop at the table's end.
        for (quint32 g = 0; g < groups && at + 16 + 12 * qsizetype(g) + 12 <= cmap.size(); ++g) {
            const qsizetype group = at + 16 + 12 * qsizetype(g);
            // A group may start below U+10000. Its first character is then moved up and its first
            // glyph by the same distance: a group from U+FFF0 to U+1000F starting at glyph 100 is
            // taken from U+10000 with glyph 116. A group wholly below ends with last smaller than
            // first and adds nothing.
            const quint32 first = std::max<quint32>(BigEndian(cmap, group, 4), 0x10000);
            const quint32 last = std::min<quint32>(BigEndian(cmap, group + 4, 4), 0x10FFFF);
            const quint32 glyph = BigEndian(cmap, group + 8, 4) + (first - BigEndian(cmap, group, 4));
            for (quint32 c = first; c <= last && c >= first; ++c)
                found.emplace_back(c, glyph + (c - first));
        }
        // One usable subtable is enough; reading a second would list the same characters again.
        break;
    }
    return found;
}

// What tells a glyph from the others when its points were written anew (Qt's subsets
// start the contours elsewhere and split the curves otherwise): its box, advance, number
// of contours, and the area and centre of its ink, at one size.
struct GlyphShape {
    QRectF box;
    qreal advance = 0;
    int contours = 0;
    qreal area = 0;
    QPointF centre;
};

// Pixels per em at which shapes are measured, so lengths are in thousandths of an em. The embedded
// subset and the installed font must both be set to it, or their shapes can't be compared.
constexpr int kShapeSize = 1000;

GlyphShape ShapeOf(const QRawFont& font, quint32 glyph)
{
    const QPainterPath path = font.pathForGlyph(glyph);
    GlyphShape shape;
    shape.box = path.boundingRect();
    const QList<QPointF> advance = font.advancesForGlyphIndexes(QList<quint32>{glyph});
    shape.advance = advance.isEmpty() ? 0 : advance.front().x();
    // Outer contours and holes turn opposite ways: their signed areas add up to the ink.
    qreal area = 0, mx = 0, my = 0;
    for (const QPolygonF& contour : path.toSubpathPolygons()) {
        ++shape.contours;
        for (qsizetype i = 0; i < contour.size(); ++i) {
            // The sum runs over the edges of the polygon, the modulo closing it from the last
            // point to the first. For a square of side 10 at the origin the cross products add up
            // to 200, so the area is 100, and mx is 3000, so the centre's x is 3000 / (3 * 200) =
            // 5.
            const QPointF p = contour[i], q = contour[(i + 1) % contour.size()];
            const qreal cross = p.x() * q.y() - q.x() * p.y();
            area += cross;
            mx += (p.x() + q.x()) * cross;
            my += (p.y() + q.y()) * cross;
        }
    }
    shape.area = std::abs(area / 2);
    // Without ink there is nothing to divide by; the centre then stays at the origin.
    if (area != 0)
        shape.centre = QPointF(mx / (3 * area), my / (3 * area));
    return shape;
}

// How far apart two shapes are, or a negative value when they can't be one glyph.
qreal Distance(const GlyphShape& a, const GlyphShape& b)
{
    // The differences of the four sides are added up, so the limit of 0.02 em below allows 20
    // units for all four together, not for each.
    const qreal box = std::abs(a.box.left() - b.box.left()) + std::abs(a.box.top() - b.box.top()) +
                      std::abs(a.box.right() - b.box.right()) + std::abs(a.box.bottom() - b.box.bottom());
    const qreal advance = std::abs(a.advance - b.advance);
    const qreal centre = std::abs(a.centre.x() - b.centre.x()) + std::abs(a.centre.y() - b.centre.y());
    const qreal area = std::abs(a.area - b.area);
    // A glyph written anew lies within a unit or two of the em of the original.
    if (a.contours != b.contours || box > kShapeSize * 0.02 || advance > kShapeSize * 0.005 || centre > kShapeSize * 0.01 ||
        area > std::max<qreal>(a.area, b.area) * 0.02)
        return -1;
    // The area is in square units and would drown the lengths, so it is scaled down: a difference
    // of 2000 square units adds 2 to the distance.
    return box + advance + centre + area / kShapeSize;
}

// Four hex digits for each UTF-16 code unit: U+0041 gives "0041", U+1D400 gives "D835DC00". The
// zeros in front matter, as the digits are read in groups of four.
QByteArray Utf16Hex(char32_t u)
{
    const QString text = QString::fromUcs4(&u, 1);
    QByteArray hex;
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

// A ToUnicode CMap of single characters.
std::string ToUnicodeCMap(const std::map<unsigned, char32_t>& map)
{
    // The code space declares two-byte codes, which is why every CID below is padded to four hex
    // digits. ReadToUnicode can read this text back, and UnembedFonts does so for a font mended
    // earlier.
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<unsigned, char32_t>> entries(map.begin(), map.end());
    // A CMap block holds 100 entries at most.
    for (size_t i = 0; i < entries.size(); i += 100) {
        // With 250 entries the blocks hold 100, 100 and 50. Each block must announce its own
        // number of entries.
        const size_t n = std::min<size_t>(100, entries.size() - i);
        out += QByteArray::number(static_cast<qulonglong>(n)) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k)
            out += "<" + QByteArray::number(entries[k].first, 16).rightJustified(4, '0').toUpper() + "> <" +
                   Utf16Hex(entries[k].second) + ">\n";
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out.toStdString();
}

// Qt writes a picture for every image it is handed, however alike: a picture drawn on a
// hundred pages is in the file a hundred times. Pictures of the pages with the same
// dictionary (its /Length aside, which Qt writes as an object of its own) and the same
// bytes become one object; a soft mask, which a picture's dictionary names, goes first.
void WriteEachPictureOnce(QPDF& pdf)
{
    // Two lookups work together: keptFor remembers the answer for an object already seen, so its
    // data is read once, and byContent holds the first picture met with a given content.
    std::map<QPDFObjGen, Obj> keptFor;
    std::map<std::string, Obj> byContent;
    std::function<Obj(Obj)> keep = [&](Obj picture) -> Obj {
        if (const auto found = keptFor.find(picture.getObjGen()); found != keptFor.end())
            return found->second;
        Obj dictionary = picture.getDict();
        // The mask has to be settled before the key is built, because the key holds the mask as an
        // object reference. Two equal pictures whose equal masks were still separate objects would
        // give different keys and both stay.
        if (Obj mask = dictionary.getKey("/SMask"); mask.isStream() && mask.isIndirect())
            dictionary.replaceKey("/SMask", keep(mask));
        std::string key;
        for (const std::string& name : dictionary.getKeys())
            if (name != "/Length")
                key += name + ' ' + dictionary.getKey(name).unparse() + '\n';
        const std::shared_ptr<Buffer> data = picture.getRawStreamData();
        // The hash covers the stream's bytes as stored, still compressed, so nothing is inflated
        // for the comparison.
        key += QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char*>(data->getBuffer()),
                                                                 static_cast<qsizetype>(data->getSize())),
                                        QCryptographicHash::Sha256)
                   .toStdString();
        // emplace leaves an entry that exists, so the first picture with this content is returned
        // for all later ones. Duplicates aren't deleted: nothing refers to them any more, and
        // QPDFWriter writes only objects that can be reached.
        const Obj kept = byContent.emplace(std::move(key), picture).first->second;
        keptFor.emplace(picture.getObjGen(), kept);
        return kept;
    };
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        Obj pictures = page.getKey("/Resources").getKey("/XObject");
        if (!pictures.isDictionary())
            continue;
        for (const std::string& name : pictures.getKeys()) {
            Obj picture = pictures.getKey(name);
            // Other drawing objects stay untouched; only image streams with an object number of
            // their own can be swapped by reference.
            if (picture.isStream() && picture.isIndirect() && picture.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
                pictures.replaceKey(name, keep(picture));
        }
    }
}

} // namespace

// Completes the map from glyphs to text, on which searching and copying in the finished PDF
// depend. For each font it lists the embedded glyphs without a character, compares their shapes
// with the supplementary characters of the installed font of the same name, and writes a new map
// when at least one was recognised. A font is left as it is when a stream is missing, the embedded
// font can't be loaded or no installed font matches. It has to run while the font files are still
// embedded, so before UnembedFonts.
void PdfWriter::MendToUnicode(QPDF& pdf)
{
    for (CidFont& f : CidFonts(pdf)) {
        Obj toUnicode = f.font.getKey("/ToUnicode");
        Obj file = f.descriptor.getKey("/FontFile2");
        if (!toUnicode.isStream() || !file.isStream())
            continue;
        const std::shared_ptr<Buffer> cmapData = toUnicode.getStreamData(qpdf_dl_generalized);
        std::map<unsigned, char32_t> unicode =
            ReadToUnicode(std::string(reinterpret_cast<const char*>(cmapData->getBuffer()), cmapData->getSize()));
        const std::shared_ptr<Buffer> fontData = file.getStreamData(qpdf_dl_generalized);
        const QRawFont subset(QByteArray(reinterpret_cast<const char*>(fontData->getBuffer()), static_cast<qsizetype>(fontData->getSize())),
                              kShapeSize);
        if (!subset.isValid())
            continue;
        // Qt maps a glyph only to a character of the Basic Multilingual Plane; a glyph drawn
        // for one beyond it is left out. Those are found in the installed font by their shape.
        const unsigned glyphs = BigEndian(subset.fontTable("maxp"), 4, 2);
        std::vector<std::pair<unsigned, GlyphShape>> missing;
        // Glyph 0 is the "missing character" glyph and has no text, so the count starts at 1. The
        // CID is used directly as the glyph's index in the embedded font.
        for (unsigned cid = 1; cid < glyphs; ++cid) {
            const auto known = unicode.find(cid);
            if (known != unicode.end() && known->second != 0)
                continue;
            const GlyphShape shape = ShapeOf(subset, cid);
            // A glyph without contours, such as a blank, has no shape to recognise and isn't
            // searched for.
            if (shape.contours > 0)
                missing.emplace_back(cid, shape);
        }
        if (missing.empty())
            continue;
        QRawFont installed = InstalledFont(f.psName);
        if (!installed.isValid())
            continue;
        installed.setPixelSize(kShapeSize);
        // Glyphs drawn alike (a bold A and a bold Alpha) can't be told apart: the first
        // character in code order is taken.
        std::vector<std::pair<char32_t, GlyphShape>> shapes;
        std::set<quint32> seen;
        // Several characters may share a glyph. Only the first one in the font's order is
        // measured, which saves work and settles which character the glyph stands for.
        for (const auto& [c, glyph] : SupplementaryCharacters(installed))
            if (seen.insert(glyph).second)
                shapes.emplace_back(c, ShapeOf(installed, glyph));
        bool added = false;
        for (const auto& [cid, shape] : missing) {
            char32_t best = 0;
            qreal nearest = -1;
            for (const auto& [c, candidate] : shapes) {
                const qreal d = Distance(shape, candidate);
                // A later candidate must be closer by more than 0.01 to replace the one found.
                // Without the margin, rounding could decide between two glyphs drawn alike: after
                // a distance of 3.000, one of 2.995 leaves the earlier character in place.
                if (d >= 0 && (nearest < 0 || d < nearest - 0.01)) {
                    nearest = d;
                    best = c;
                }
            }
            if (best != 0) {
                unicode[cid] = best;
                added = true;
            }
        }
        if (!added)
            continue;
        // A zero marks a glyph without a character. It was useful for finding the gaps above, but
        // written out it would claim that the glyph stands for U+0000.
        std::erase_if(unicode, [](const auto& entry) { return entry.second == 0; });
        f.font.replaceKey("/ToUnicode", pdf.newStream(ToUnicodeCMap(unicode)));
    }
}

// Takes the font file out of the excluded fonts and refers to them by name. The embedded subset
// numbers its glyphs in its own way, so each CID is led through its Unicode character to the glyph
// of the installed font. A font for which this can't be done, because its text map is missing or
// empty or the font isn't installed, is skipped and stays embedded.
void PdfWriter::UnembedFonts(QPDF& pdf) const
{
    QStringList excluded;
    // The names are brought to the form PostScriptFamily gives, without blanks and in lower case;
    // otherwise "Times New Roman" would never match.
    for (const QString& name : m_excludedFonts)
        excluded << QString(name).remove(QLatin1Char(' ')).toLower();
    const auto isExcluded = [&](const QString& family) {
        if (m_embedding == PdfFontEmbedding::None)
            return true;
        // PostScript names of some families carry an ending the family name lacks: "Arial" must
        // also catch "ArialMT", and "Times New Roman" "TimesNewRomanPSMT". An empty name in the
        // list excludes nothing.
        for (const QString& name : excluded)
            if (!name.isEmpty() && (family == name || family == name + QLatin1String("mt") || family == name + QLatin1String("psmt")))
                return true;
        return false;
    };
    for (CidFont& f : CidFonts(pdf)) {
        if (!f.descriptor.hasKey("/FontFile2") || !isExcluded(PostScriptFamily(f.psName)))
            continue;
        Obj toUnicode = f.font.getKey("/ToUnicode");
        if (!toUnicode.isStream())
            continue;
        const std::shared_ptr<Buffer> cmapData = toUnicode.getStreamData(qpdf_dl_generalized);
        const std::map<unsigned, char32_t> unicode =
            ReadToUnicode(std::string(reinterpret_cast<const char*>(cmapData->getBuffer()), cmapData->getSize()));
        // The installed font the reader will take; without it nothing maps the glyphs, and
        // the font stays embedded.
        const QRawFont raw = InstalledFont(f.psName);
        if (!raw.isValid() || unicode.empty())
            continue;
        unsigned maxCid = unicode.rbegin()->first;
        // Two bytes for each CID from 0 to the highest one used, all starting at glyph 0. If CID
        // 36 belongs to glyph 0x0124, bytes 72 and 73 become 01 and 24.
        std::string map(static_cast<size_t>(maxCid + 1) * 2, '\0');
        for (const auto& [cid, u] : unicode) {
            const QString text = QString::fromUcs4(&u, 1);
            const QList<quint32> glyphs = raw.glyphIndexesForString(text);
            // Only an unambiguous answer of one glyph is used; otherwise the CID stays at glyph 0.
            const quint32 gid = glyphs.size() == 1 ? glyphs.front() : 0;
            map[static_cast<size_t>(cid) * 2] = static_cast<char>((gid >> 8) & 0xFF);
            map[static_cast<size_t>(cid) * 2 + 1] = static_cast<char>(gid & 0xFF);
        }
        f.cidFont.replaceKey("/CIDToGIDMap", pdf.newStream(map));
        f.descriptor.removeKey("/FontFile2");
        // The subset tag has to go, since the font is no longer a subset and is looked up by its
        // name. The three places that hold the name are kept the same.
        const Obj name = Obj::newName("/" + f.psName.toStdString());
        f.font.replaceKey("/BaseFont", name);
        f.cidFont.replaceKey("/BaseFont", name);
        f.descriptor.replaceKey("/FontName", name);
    }
}

// The order of the members matters: they are destroyed from last to first, so the painter goes
// before the writer it draws on, and the writer before the page file it writes to. A save file
// destroyed without a commit discards what was written.
struct PdfWriter::State {
    std::unique_ptr<QSaveFile> output;
    std::unique_ptr<QTemporaryFile> pages;
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
};

PdfWriter::PdfWriter(QString temporaryFolder) : m_temporaryFolder(std::move(temporaryFolder)) {}

PdfWriter::~PdfWriter()
{
    // An unfinished document: the painter ends on its page file, which goes with the save
    // file's temporary file; the output is never touched.
    if (m_state && m_state->painter && m_state->painter->isActive())
        m_state->painter->end();
}

// Ends the document for good: dropping the state closes the page file and throws the uncommitted
// output away. It returns false so that callers can report and leave in one statement.
bool PdfWriter::Fail(const QString& what)
{
    m_error = what;
    m_state.reset();
    return false;
}

// Turns false as soon as End finishes the painter, not only when the state is gone. From then on
// new pages and links are ignored, and Painter throws.
bool PdfWriter::IsActive() const { return m_state && m_state->painter && m_state->painter->isActive(); }

// Starts a document and drops an unfinished one, with its links and outline. Encryption,
// preferences, document information and font settings aren't reset here, so they carry over from
// one document to the next.
bool PdfWriter::Begin(const QString& outputFile, QSizeF pageSizeInches, int pixelsPerInch)
{
    m_error.clear();
    m_links.clear();
    m_outline.clear();
    m_pageCount = 0;
    m_state.reset();
    if (pageSizeInches.isEmpty() || pixelsPerInch <= 0)
        return Fail(QStringLiteral("The page size of \"%1\" is empty.").arg(outputFile));
    // Everything is built in a local object and becomes the member only when all of it is open. A
    // failure on the way therefore releases what was opened and leaves no half-begun document
    // behind.
    auto state = std::make_unique<State>();
    state->output = std::make_unique<QSaveFile>(outputFile);
    if (!state->output->open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("\"%1\" can't be created: %2").arg(outputFile, state->output->errorString()));
    state->pages = std::make_unique<QTemporaryFile>(QDir(m_temporaryFolder).filePath(QStringLiteral("pages-XXXXXX.pdf")));
    if (!state->pages->open())
        return Fail(QStringLiteral("The page file can't be created in \"%1\": %2")
                        .arg(m_temporaryFolder, state->pages->errorString()));
    state->writer = std::make_unique<QPdfWriter>(state->pages.get());
    // From here on one painter unit is one pixel of this resolution; Finish converts links and
    // destinations with the same number.
    state->writer->setResolution(pixelsPerInch);
    // ExactMatch keeps Qt from replacing the size with a standard paper size that is nearly the
    // same.
    state->writer->setPageSize(QPageSize(pageSizeInches, QPageSize::Inch, QString(), QPageSize::ExactMatch));
    state->writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    state->painter = std::make_unique<QPainter>();
    if (!state->painter->begin(state->writer.get()))
        return Fail(QStringLiteral("The pages of \"%1\" can't be drawn.").arg(outputFile));
    // Qt stores a picture as JPEG unless asked for lossless: a PNG (a screenshot, a
    // diagram) would get JPEG's blur and fringes.
    state->painter->setRenderHint(QPainter::LosslessImageRendering);
    m_state = std::move(state);
    m_pixelsPerInch = pixelsPerInch;
    // The first page exists as soon as the painter has begun, so the count starts at 1 and NewPage
    // is called only between pages.
    m_pageCount = 1;
    return true;
}

void PdfWriter::NewPage()
{
    if (!IsActive())
        return;
    m_state->writer->newPage();
    ++m_pageCount;
}

QPainter& PdfWriter::Painter()
{
    if (!IsActive())
        throw std::logic_error("PdfWriter::Painter: no document begun");
    return *m_state->painter;
}

// The link belongs to the page being drawn now. Its target may be a page not drawn yet, since the
// number is checked only in Finish. The area is normalized so that a rectangle given with negative
// width or height still has its left and top as the smaller values.
void PdfWriter::AddLinkToPage(const QRectF& area, int pageNo, double destinationTop)
{
    if (IsActive())
        m_links.push_back({m_pageCount, area.normalized(), pageNo, destinationTop, {}});
}

void PdfWriter::AddLinkToUri(const QRectF& area, const QString& uri)
{
    if (IsActive())
        m_links.push_back({m_pageCount, area.normalized(), 0, 0, uri});
}

// Returns the index that later items pass as their parent, so a parent must be added before its
// children. Items are accepted at any time, but Begin clears them, so they have to come after it.
int PdfWriter::AddOutlineItem(const QString& title, int parentIndex, int pageNo, double top)
{
    m_outline.push_back({title, parentIndex, pageNo, top, {}});
    return static_cast<int>(m_outline.size()) - 1;
}

int PdfWriter::AddOutlineUri(const QString& title, int parentIndex, const QString& uri)
{
    m_outline.push_back({title, parentIndex, 0, 0, uri});
    return static_cast<int>(m_outline.size()) - 1;
}

void PdfWriter::SetEncryption(PdfEncryption method, const QString& userPassword, const QString& ownerPassword,
                              const PdfPermissions& permissions)
{
    std::optional<std::string> user, owner;
    if (method != PdfEncryption::None) {
        user = ToWindows1252(userPassword);
        owner = ToWindows1252(ownerPassword);
        if (!user || !owner)
            throw PdfPasswordError(
                "A PDF password may hold only characters of the windows-1252 code page (and no NUL).");
    }
    // Both passwords were converted before anything is stored: when one is refused, the earlier
    // settings stay complete. Without encryption the passwords given are ignored and empty ones
    // stored.
    m_encryption = method;
    m_userPassword = user.value_or(std::string());
    m_ownerPassword = owner.value_or(std::string());
    m_permissions = permissions;
}

bool PdfWriter::End()
{
    // When Begin failed, its message is still there and is reported again rather than hidden
    // behind a general one.
    if (!IsActive())
        return Fail(m_error.isEmpty() ? QStringLiteral("No PDF document was begun.") : m_error);
    const QString output = m_state->output->fileName();
    // Ending the painter makes Qt write the rest of the page file, and the flush brings it to
    // disk. Both must happen before Finish, which opens that file anew by its name.
    m_state->painter->end();
    if (!m_state->pages->flush())
        return Fail(QStringLiteral("The pages of \"%1\" could not be written: %2").arg(output, m_state->pages->errorString()));
    try {
        Finish();
    } catch (const std::exception& e) {
        return Fail(QStringLiteral("\"%1\" could not be written: %2").arg(output, QString::fromLocal8Bit(e.what())));
    }
    // Puts the finished file in the place of the target. Returning from Finish without an
    // exception is what allows this step.
    if (!m_state->output->commit())
        return Fail(QStringLiteral("\"%1\" could not be written: %2").arg(output, m_state->output->errorString()));
    m_state.reset();
    return true;
}

// Turns the page file into the final PDF. The page tree, outline and catalog are changed in memory
// first; streams are read from the page file when they are needed, so that file must stay until
// the write is done.
void PdfWriter::Finish()
{
    if (mlr::InterruptRequested())
        throw mlr::Interrupted{};
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(m_state->pages->fileName()).constData());
    const std::vector<Obj> pages = pdf.getAllPages();
    // Points for each pixel: at 600 pixels per inch this is 0.12.
    const double scale = 72.0 / m_pixelsPerInch;
    auto pageHeight = [&](Obj page) {
        Obj box = page.getKey("/MediaBox");
        return box.isArray() && box.getArrayNItems() == 4 ? box.getArrayItem(3).getNumericValue() : 0.0;
    };
    // Pixels count down from the top of the page, PDF points up from the bottom. At 600 pixels per
    // inch, a top of 300 on a page 842 points high gives 842 - 36 = 806. The null at the end keeps
    // the viewer's zoom. The page number must have passed validPage, as it is used as an index.
    auto destination = [&](int pageNo, double top) {
        const Obj& page = pages[static_cast<size_t>(pageNo - 1)];
        return Obj::newArray({page, Obj::newName("/XYZ"), Obj::newInteger(0), Real(pageHeight(page) - top * scale),
                              Obj::newNull()});
    };
    auto validPage = [&](int pageNo) { return pageNo >= 1 && pageNo <= static_cast<int>(pages.size()); };

    // Qt's own link annotations go; ours take their place.
    for (Obj page : pages) {
        Obj annots = page.getKey("/Annots");
        if (!annots.isArray())
            continue;
        Obj kept = Obj::newArray();
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            Obj a = annots.getArrayItem(i);
            if (!(a.isDictionary() && a.getKey("/Subtype").isName() && a.getKey("/Subtype").getName() == "/Link"))
                kept.appendItem(a);
        }
        if (kept.getArrayNItems() == 0)
            page.removeKey("/Annots");
        else
            page.replaceKey("/Annots", kept);
    }
    for (const Link& link : m_links) {
        // A link to a page that was never drawn is left out here, because destination would read
        // past the list of pages.
        if (!validPage(link.page) || (link.uri.isEmpty() && !validPage(link.destinationPage)))
            continue;
        Obj page = pages[static_cast<size_t>(link.page - 1)];
        const double h = pageHeight(page);
        Obj annot = Obj::newDictionary();
        annot.replaceKey("/Type", Obj::newName("/Annot"));
        annot.replaceKey("/Subtype", Obj::newName("/Link"));
        // The order is left, lower, right, upper, so the area's bottom comes first. At 96 pixels
        // per inch on a page 792 points high, an area from 96 down to 192 gives 792 - 144 = 648
        // and 792 - 72 = 720.
        annot.replaceKey("/Rect", Obj::newArray({Real(link.area.left() * scale), Real(h - link.area.bottom() * scale),
                                                 Real(link.area.right() * scale), Real(h - link.area.top() * scale)}));
        annot.replaceKey("/Border", Obj::newArray({Obj::newInteger(0), Obj::newInteger(0), Obj::newInteger(0)}));
        annot.replaceKey("/H", Obj::newName("/O"));
        annot.replaceKey("/P", page);
        if (link.uri.isEmpty()) {
            annot.replaceKey("/Dest", destination(link.destinationPage, link.destinationTop));
        } else {
            Obj action = Obj::newDictionary();
            action.replaceKey("/S", Obj::newName("/URI"));
            action.replaceKey("/URI", UriString(link.uri));
            annot.replaceKey("/A", action);
        }
        Obj annots = page.getKey("/Annots");
        if (!annots.isArray()) {
            annots = Obj::newArray();
            page.replaceKey("/Annots", annots);
            // The array is fetched from the page again so that the link is appended to the one the
            // page holds.
            annots = page.getKey("/Annots");
        }
        annots.appendItem(pdf.makeIndirectObject(annot));
    }

    Obj root = pdf.getRoot();
    // The outline: items whose page is gone are dropped, and their children rise to the
    // nearest ancestor that stays.
    std::vector<int> kept(m_outline.size(), -1); // index -> position among the written
    std::vector<Obj> items;
    std::vector<int> parentOf;
    for (size_t i = 0; i < m_outline.size(); ++i) {
        const OutlineItem& o = m_outline[i];
        if (o.uri.isEmpty() && !validPage(o.page))
            continue;
        int parent = o.parent;
        // With item 0 kept, item 1 on a missing page below it, and item 2 below item 1, the climb
        // goes from 1 to 0, and item 2 is written below item 0.
        while (parent >= 0 && parent < static_cast<int>(i) && kept[static_cast<size_t>(parent)] < 0)
            parent = m_outline[static_cast<size_t>(parent)].parent;
        // A parent that isn't an earlier item can't be resolved yet, so the item goes to the top
        // level. As parents are always earlier, the tree can't hold a cycle.
        if (parent >= static_cast<int>(i))
            parent = -1;
        Obj item = Obj::newDictionary();
        item.replaceKey("/Title", TextString(o.title));
        if (o.uri.isEmpty()) {
            item.replaceKey("/Dest", destination(o.page, o.top));
        } else {
            Obj action = Obj::newDictionary();
            action.replaceKey("/S", Obj::newName("/URI"));
            action.replaceKey("/URI", UriString(o.uri));
            item.replaceKey("/A", action);
        }
        kept[i] = static_cast<int>(items.size());
        // The items refer to each other as parent, previous and next, which only works with
        // objects that have numbers of their own.
        items.push_back(pdf.makeIndirectObject(item));
        parentOf.push_back(parent < 0 ? -1 : kept[static_cast<size_t>(parent)]);
    }
    if (!items.empty()) {
        Obj outlines = pdf.makeIndirectObject(Obj::newDictionary());
        outlines.replaceKey("/Type", Obj::newName("/Outlines"));
        // Children in order, per parent (-1: the root, at the end).
        std::vector<std::vector<int>> children(items.size() + 1);
        // The additional last slot collects the top-level items. Walking the items in the order
        // they were added keeps siblings in that order.
        for (size_t i = 0; i < items.size(); ++i)
            children[parentOf[i] < 0 ? items.size() : static_cast<size_t>(parentOf[i])].push_back(static_cast<int>(i));
        for (size_t p = 0; p <= items.size(); ++p) {
            const std::vector<int>& list = children[p];
            Obj parent = p == items.size() ? outlines : items[p];
            if (list.empty())
                continue;
            for (size_t k = 0; k < list.size(); ++k) {
                Obj item = items[static_cast<size_t>(list[k])];
                item.replaceKey("/Parent", parent);
                if (k > 0)
                    item.replaceKey("/Prev", items[static_cast<size_t>(list[k - 1])]);
                if (k + 1 < list.size())
                    item.replaceKey("/Next", items[static_cast<size_t>(list[k + 1])]);
            }
            parent.replaceKey("/First", items[static_cast<size_t>(list.front())]);
            parent.replaceKey("/Last", items[static_cast<size_t>(list.back())]);
            // The top level shows; deeper levels start closed (a negative count).
            const auto count = static_cast<long long>(list.size());
            // Three chapters give the root a count of 3; a chapter with two sections gets -2.
            // Counting the direct children is enough, because everything below them is closed too.
            parent.replaceKey("/Count", Obj::newInteger(p == items.size() ? count : -count));
        }
        root.replaceKey("/Outlines", outlines);
    } else {
        root.removeKey("/Outlines");
    }

    root.replaceKey("/PageLayout", Obj::newName(LayoutName(m_preferences.layout)));
    // A viewer asked to open the outline panel of a document without one shows an empty
    // panel.
    const PdfPageMode mode =
        m_preferences.mode == PdfPageMode::UseOutlines && items.empty() ? PdfPageMode::UseNone : m_preferences.mode;
    root.replaceKey("/PageMode", Obj::newName(ModeName(mode)));
    Obj viewer = Obj::newDictionary();
    viewer.replaceKey("/CenterWindow", Obj::newBool(m_preferences.centerWindow));
    viewer.replaceKey("/FitWindow", Obj::newBool(m_preferences.fitWindow));
    viewer.replaceKey("/HideMenubar", Obj::newBool(m_preferences.hideMenubar));
    viewer.replaceKey("/HideToolbar", Obj::newBool(m_preferences.hideToolbar));
    viewer.replaceKey("/HideWindowUI", Obj::newBool(m_preferences.hideWindowUI));
    root.replaceKey("/ViewerPreferences", viewer);

    Obj trailer = pdf.getTrailer();
    Obj info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        info = pdf.makeIndirectObject(Obj::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    for (const auto& [key, value] : {std::pair{"/Title", &m_information.title}, std::pair{"/Author", &m_information.author},
                                     std::pair{"/Subject", &m_information.subject},
                                     std::pair{"/Creator", &m_information.creator}}) {
        // An empty value removes the key, so that one Qt may have written itself doesn't remain in
        // the file.
        if (value->isEmpty())
            info.removeKey(key);
        else
            info.replaceKey(key, TextString(*value));
    }

    WriteEachPictureOnce(pdf);
    // The order of these two is fixed: mending needs the embedded font file, which unembedding
    // removes, and unembedding builds its glyph map from the mended text map, so supplementary
    // characters are covered as well.
    MendToUnicode(pdf);
    UnembedFonts(pdf);

    // Settings 1, 2 and 3 or more become deflate levels 1, 6 and 9. For 0 or less the library's
    // default is set, but the streams aren't compressed then.
    const int level = m_compression <= 0 ? -1 : m_compression == 1 ? 1 : m_compression == 2 ? 6 : 9;
    FlateLevel flate(level);
    // The writer keeps only a pointer to the pipeline, so the pipeline is declared first and
    // outlives it. The deflate level above must also hold until the write has ended.
    SaveFilePipeline pipeline(*m_state->output);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipeline);
    // Qt deflated the pages, pictures and font files as it wrote them: they pass as they
    // are, since inflating and deflating them again took longer than drawing the pages.
    // qpdf deflates what Qt left plain (its ToUnicode maps and CID sets) and what is made
    // here (object streams, the cross-reference stream, mended ToUnicode maps, glyph maps
    // of fonts left out). Without compression Qt's streams are inflated once, stored so.
    writer.setCompressStreams(m_compression > 0);
    writer.setDecodeLevel(m_compression > 0 ? qpdf_dl_none : qpdf_dl_generalized);
    writer.setRecompressFlate(false);
    // Packing the small objects into compressed streams saves more space but is done only from
    // setting 3 up.
    writer.setObjectStreamMode(m_compression > 2 ? qpdf_o_generate : qpdf_o_disable);
    const char* user = m_userPassword.c_str();
    const char* owner = m_ownerPassword.c_str();
    const PdfPermissions& p = m_permissions;
    switch (m_encryption) {
    case PdfEncryption::Rc4_40:
        writer.setR2EncryptionParametersInsecure(user, owner, p.print, p.modify, p.copy, p.annotation);
        break;
    case PdfEncryption::Aes128:
        // Printing has three steps here: none without the print permission, low resolution with
        // it, full when high resolution is allowed too; highResPrint alone has no effect. The two
        // closing flags encrypt the metadata and choose AES. The older method above takes just
        // four of the permissions.
        writer.setR4EncryptionParametersInsecure(user, owner, p.accessibility, p.copy, p.docAssembly, p.annotation,
                                                 p.formFill, p.modify,
                                                 !p.print ? qpdf_r3p_none : p.highResPrint ? qpdf_r3p_full : qpdf_r3p_low,
                                                 true, true);
        break;
    case PdfEncryption::None:
        break;
    }
    // Compressing and writing a large document is long: a run that is being stopped ends
    // it here, and the output is not taken.
    writer.registerProgressReporter(std::make_shared<QPDFWriter::FunctionProgressReporter>([](int) {
        // The exception leaves through the write and out of Finish, so End doesn't reach the
        // commit.
        if (mlr::InterruptRequested())
            throw mlr::Interrupted{};
    }));
    writer.write();
    // A stop requested after the last progress report would go unnoticed, so it is asked for once
    // more before the output can be committed.
    if (mlr::InterruptRequested())
        throw mlr::Interrupted{};
}

} // namespace mlr::pdf
