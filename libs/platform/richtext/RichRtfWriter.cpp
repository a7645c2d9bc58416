#include "libs/platform/richtext/RichRtfWriter.h"

#include "libs/common/MlrInterrupt.h"
#include "libs/platform/richtext/RichPrintForms.h"

#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichRtfCommon.h"

#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichDocxWriter.h"

#include <QBuffer>
#include <QImage>
#include <QSet>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace mlr::richtext {

namespace {

using namespace rtf;

// The text width a table without a width of its own is laid out in: the 6.5 inches of a
// Letter page with one-inch margins.
constexpr int kDefaultTableTwips = 9360;
constexpr int kMinColumnTwips = 360;
constexpr int kBmpFileHeader = 14;

QByteArray Num(const char* word, long long n) { return QByteArray(word) + QByteArray::number(n); }

QByteArray BorderWords(BorderStyle style)
{
    switch (style) {
    case BorderStyle::Double:
        return "\\brdrdb";
    case BorderStyle::Dotted:
        return "\\brdrdot";
    case BorderStyle::Dashed:
        return "\\brdrdash";
    case BorderStyle::Single:
    case BorderStyle::None:
        break;
    }
    return "\\brdrs";
}

QByteArray LeaderWord(const QString& leader)
{
    if (leader == QLatin1String("."))
        return "\\tldot";
    if (leader == QLatin1String("-"))
        return "\\tlhyph";
    if (leader == QLatin1String("_"))
        return "\\tlul";
    if (leader == QLatin1String("="))
        return "\\tleq";
    if (leader == QStringLiteral("\u00B7"))
        return "\\tlmdot";
    return {};
}

int LevelNfc(ListType t)
{
    switch (t) {
    case ListType::Decimal:
        return 0;
    case ListType::UpperRoman:
        return 1;
    case ListType::LowerRoman:
        return 2;
    case ListType::UpperAlpha:
        return 3;
    case ListType::LowerAlpha:
        return 4;
    case ListType::Bullet:
        break;
    }
    return 23;
}

// A paragraph's runs as they are written, grouped so that a run of items sharing a link
// sits in one field.
class RtfDocWriter {
public:
    RtfDocWriter(QTextDocument& doc, const RichStyle& style, const RichHooks& hooks, RtfWriteOptions options)
        : m_doc(&doc), m_style(&style), m_hooks(hooks), m_options(options)
    {
        Font(TextStyle{}.fontFamily); // \f0, the default font
    }

    QByteArray Write()
    {
        Progress(RichProgressStage::Starting, 0);
        if (m_options.section)
            m_known = WordBookmarksOf(*m_doc, *m_style);
        if (m_options.partStarting)
            m_options.partStarting(false, -1);
        QByteArray body = Data(RichData::Of(*m_doc), 0, {});
        QByteArray info;
        if (m_options.section) {
            const RichDocParams p = ParamsOf(*m_doc);
            const auto tw = [](double px) { return static_cast<long long>(std::llround(px * kTwipsPerPixel)); };
            double w = p.pageWidth, h = p.pageHeight;
            const bool landscape = p.orientation == PageOrientation::Landscape;
            if (landscape && w < h)
                std::swap(w, h);
            info = "{\\info{\\title " + Escape(p.title) + "}{\\author " + Escape(p.author) + "}}\n" + Num("\\paperw", PaperTwips(w)) +
                   Num("\\paperh", PaperTwips(h)) + Num("\\margl", tw(p.leftMargin)) + Num("\\margr", tw(p.rightMargin)) +
                   Num("\\margt", tw(p.topMargin)) + Num("\\margb", tw(p.bottomMargin)) + (landscape ? "\\landscape" : "") +
                   (p.facingPages ? "\\facingp" : "") + "\n";
            QByteArray section = "\\sectd" + Num("\\headery", tw(p.headerY)) + Num("\\footery", tw(p.footerY)) +
                                 (p.titlePage ? "\\titlepg" : "") + "\n";
            for (const auto& [group, parts] : {std::pair{QByteArray("\\header"), &m_options.headers},
                                               std::pair{QByteArray("\\footer"), &m_options.footers}})
                for (int kind = 0; kind < 3; ++kind) {
                    const RichPartDocument& part = (*parts)[static_cast<size_t>(kind)];
                    if (!part.doc || !part.style || (kind == 2 && !p.facingPages))
                        continue;
                    const QByteArray suffix = kind == 1 ? "f" : kind == 2 ? "l" : p.facingPages ? "r" : "";
                    if (m_options.partStarting)
                        m_options.partStarting(group == "\\header", kind);
                    section += "{" + group + suffix + " " + Part(part) + "\\par}\n";
                }
            body = section + body;
        }
        const QByteArray lists = ListTables();
        // Before the tables: the sheet's looks add their fonts and colours to them.
        const QByteArray sheet = StyleSheet();
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i)
            out += "{" + Num("\\f", i) + FontFamilyWord(m_fonts[i]) + "\\fcharset0 " + Escape(m_fonts[i]) + ";}";
        out += "}\n{\\colortbl;";
        for (quint32 c : m_colors)
            out += Num("\\red", (c >> 16) & 0xFF) + Num("\\green", (c >> 8) & 0xFF) + Num("\\blue", c & 0xFF) + ";";
        out += "}\n" + sheet + lists + "{\\*\\generator Manulore;}" + info + "\\viewkind4\\uc1\n" + body + "}\n";
        Progress(RichProgressStage::Ending, 100);
        return out;
    }

private:
    // Headings are paragraphs of the styles "heading 1" to "heading 9" (\\s1 to \\s9),
    // with their outline levels: word processors make their outline and contents of them.
    // Each style holds its look (Normal the base text style's, a heading the first run of
    // its level's): a word processor takes runs that repeat it as in the style, and
    // restyling the style restyles them.
    QByteArray StyleSheet()
    {
        QByteArray sheet = "{\\stylesheet{\\s0\\ql" + (m_style ? LookWords(m_style->Text(0)) : QByteArray()) +
                           " Normal;}";
        for (int level = 1; level <= 9; ++level) {
            const std::optional<TextStyle>& look = m_headingLooks[static_cast<size_t>(level)];
            sheet += "{" + Num("\\s", level) + Num("\\outlinelevel", level - 1) + "\\keepn" + (look ? LookWords(*look) : QByteArray()) +
                     "\\sbasedon0\\snext0 heading " + QByteArray::number(level) + ";}";
        }
        return sheet + "}\n";
    }

    // A header or footer document, written with its own styles into this file's tables.
    QByteArray Part(const RichPartDocument& part)
    {
        const auto saved = std::tuple{m_doc, m_style};
        m_doc = part.doc;
        m_style = part.style;
        m_charWords.clear();
        m_inPart = true;
        const RichReadingBlock reading(*m_doc);
        const QByteArray out = Data(RichData::Of(*m_doc), 0, {});
        m_inPart = false;
        std::tie(m_doc, m_style) = saved;
        m_charWords.clear();
        return out;
    }

    void Progress(RichProgressStage stage, int percent)
    {
        if (!m_inPart && m_hooks.progress)
            m_hooks.progress(stage, percent);
    }

    int Font(const QString& given)
    {
        // A table entry needs a real name: a style without one has the model's default font.
        const QString family = given.trimmed().isEmpty() ? TextStyle{}.fontFamily : given;
        const qsizetype i = m_fonts.indexOf(family);
        if (i >= 0)
            return static_cast<int>(i);
        m_fonts << family;
        return static_cast<int>(m_fonts.size()) - 1;
    }

    // The colour's index in the colour table; 0, the reader's "auto", for no colour.
    int Color(RichColor c)
    {
        if (!c)
            return 0;
        const auto it = std::find(m_colors.begin(), m_colors.end(), *c);
        if (it != m_colors.end())
            return static_cast<int>(it - m_colors.begin()) + 1;
        m_colors.push_back(*c);
        return static_cast<int>(m_colors.size());
    }

    const QByteArray& CharWords(int textNo)
    {
        const auto hit = m_charWords.find(textNo);
        if (hit != m_charWords.end())
            return hit->second;
        return m_charWords[textNo] = LookWords(m_style->Text(textNo));
    }

    QByteArray LookWords(const TextStyle& s)
    {
        QByteArray w = Num("\\f", Font(s.fontFamily)) + Num("\\fs", s.sizeHalfPoints);
        if (s.bold)
            w += "\\b";
        if (s.italic)
            w += "\\i";
        if (s.underline)
            w += "\\ul";
        if (s.strike)
            w += "\\strike";
        if (s.textColor && *s.textColor != 0)
            w += Num("\\cf", Color(s.textColor));
        // Word's highlight colours as highlight; any other stays a shading of the run.
        if (s.backColor)
            w += Num(WordHighlightName(*s.backColor) ? "\\highlight" : "\\chcbpat", Color(s.backColor));
        if (s.vshift == VShift::Superscript)
            w += "\\super";
        else if (s.vshift == VShift::Subscript)
            w += "\\sub";
        if (s.hidden)
            w += "\\v";
        if (s.isProtected)
            w += "\\protect";
        return w;
    }

    QByteArray BorderSide(const char* side, int widthPx, RichColor color, BorderStyle style, int spacePx = -1)
    {
        QByteArray w = QByteArray(side) + BorderWords(style) + Num("\\brdrw", std::clamp(widthPx * kTwipsPerPixel, 1, 255));
        if (const int c = Color(color))
            w += Num("\\brdrcf", c);
        if (spacePx >= 0)
            w += Num("\\brsp", spacePx * kTwipsPerPixel);
        return w;
    }

    QByteArray ParaWords(const RichItem& item)
    {
        const ParaStyle& p = m_style->Para(item.paraStyleNo);
        QByteArray w;
        static const char* const kAlign[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
        if (p.outlineLevel >= 1 && p.outlineLevel <= 9)
            w += Num("\\s", p.outlineLevel);
        w += kAlign[static_cast<int>(p.alignment)];
        int left = p.leftIndent, first = p.firstIndent;
        const ListLevel* level = m_inPart ? nullptr : ListLevelOf(*m_style, item.list);
        // A paragraph without its marker stays out of the list's numbering and keeps only
        // its level's text indent; one with its marker has its first line start at the
        // marker, as the level in the list table has it.
        const int ls = m_inPart ? 0 : m_numbering.Next(item.list);
        const bool marked = ls > 0;
        if (level) {
            left = level->leftIndent;
            first = marked ? level->markerIndent - level->leftIndent : 0;
        }
        if (left)
            w += Num("\\li", left * kTwipsPerPixel);
        if (p.rightIndent)
            w += Num("\\ri", p.rightIndent * kTwipsPerPixel);
        if (first)
            w += Num("\\fi", first * kTwipsPerPixel);
        if (p.spaceBefore)
            w += Num("\\sb", p.spaceBefore * kTwipsPerPixel);
        if (p.spaceAfter)
            w += Num("\\sa", p.spaceAfter * kTwipsPerPixel);
        if (p.lineSpacingPercent != 100)
            w += Num("\\sl", 240 * p.lineSpacingPercent / 100) + "\\slmult1";
        if (p.backColor)
            w += Num("\\cbpat", Color(p.backColor));
        if (p.border.style != BorderStyle::None) {
            const ParaBorder& b = p.border;
            if (b.top)
                w += BorderSide("\\brdrt", b.width, b.color, b.style, b.offsetTop);
            if (b.left)
                w += BorderSide("\\brdrl", b.width, b.color, b.style, b.offsetLeft);
            if (b.bottom)
                w += BorderSide("\\brdrb", b.width, b.color, b.style, b.offsetBottom);
            if (b.right)
                w += BorderSide("\\brdrr", b.width, b.color, b.style, b.offsetRight);
        }
        // RTF measures tab stops from the margin, the document from the paragraph's indent.
        for (const TabStop& t : p.tabs) {
            static const char* const kTab[] = {"", "\\tqr", "\\tqc", "\\tqdec"};
            w += kTab[static_cast<int>(t.alignment)] + LeaderWord(t.leader) + Num("\\tx", (t.position + left) * kTwipsPerPixel);
        }
        if (p.keepWithNext)
            w += "\\keepn";
        if (p.keepLinesTogether)
            w += "\\keep";
        if (p.outlineLevel >= 1 && p.outlineLevel <= 9)
            w += Num("\\outlinelevel", p.outlineLevel - 1);
        if (marked)
            w += Num("\\ls", ls) + Num("\\ilvl", std::clamp(item.list.level, 0, kMaxListLevel));
        return w;
    }


    QByteArray LevelText(const ListLevel& l, int level)
    {
        QByteArray text, numbers;
        int length = 0;
        if (l.type == ListType::Bullet) {
            text = Escape(l.format.isEmpty() ? QStringLiteral("\u2022") : l.format.left(1));
            length = 1;
        } else {
            const QString format = l.format.contains(QLatin1String("%d")) ? l.format : QStringLiteral("%d.");
            for (qsizetype i = 0; i < format.size(); ++i) {
                if (format.mid(i, 2) == QLatin1String("%d")) {
                    text += HexByte(level);
                    numbers += HexByte(length + 1);
                    ++i;
                } else {
                    text += Escape(format.mid(i, 1));
                }
                ++length;
            }
        }
        return "{\\leveltext" + HexByte(length) + text + ";}{\\levelnumbers" + numbers + ";}";
    }

    // A list of its own for each list instance, the same but for the levels' starts where it
    // counts anew: readers that don't take a start from \listoverride (LibreOffice) count
    // from there too.
    QByteArray ListTables()
    {
        const std::vector<WordListNumbering::Instance>& instances = m_numbering.Instances();
        if (instances.empty())
            return {};
        QByteArray table = "{\\*\\listtable";
        for (size_t i = 0; i < instances.size(); ++i) {
            const WordListNumbering::Instance& o = instances[i];
            const int id = static_cast<int>(i) + 1;
            table += Num("{\\list\\listtemplateid", id);
            // Readers expect nine levels; those beyond the list style's are its deepest one,
            // the level a paragraph's indents come from.
            for (int level = 0; level <= kMaxListLevel; ++level) {
                const ListLevel* found = ListLevelOf(*m_style, {o.listNo, level});
                ListLevel l = found ? *found : m_defaultLevel;
                l.start = o.start[static_cast<size_t>(level)];
                const int nfc = LevelNfc(l.type);
                table += "{\\listlevel" + Num("\\levelnfc", nfc) + Num("\\levelnfcn", nfc) +
                         "\\leveljc0\\leveljcn0\\levelfollow0" + Num("\\levelstartat", l.start) + "\\levelspace0\\levelindent0" +
                         LevelText(l, level) +
                         // A marker without a font of its own is in its paragraph's.
                         (l.markerFontFamily.trimmed().isEmpty() ? QByteArray() : Num("\\f", Font(l.markerFontFamily))) + Num("\\fs", l.markerSizeHalfPoints) +
                         Num("\\fi", (l.markerIndent - l.leftIndent) * kTwipsPerPixel) + Num("\\li", l.leftIndent * kTwipsPerPixel) +
                         Num("\\lin", l.leftIndent * kTwipsPerPixel) + "}";
            }
            table += "{\\listname ;}" + Num("\\listid", id) + "}";
        }
        table += "}\n{\\*\\listoverridetable";
        for (size_t i = 0; i < instances.size(); ++i)
            table += Num("{\\listoverride\\listid", static_cast<long long>(i) + 1) + "\\listoverridecount0" +
                     Num("\\ls", static_cast<long long>(i) + 1) + "}";
        return table + "}\n";
    }

    // The blocks of a data; the last paragraph ends with `lastEnd` (a cell's end, nothing
    // at the document's end), others with \par. A cell whose last block is a table gets an
    // empty paragraph to end it.
    QByteArray Data(RichData data, int depth, const QByteArray& lastEnd)
    {
        RichItems items(*m_style, data);
        const int count = items.Count();
        QByteArray out;
        bool paragraphOpen = false;
        QString link;      // the target of the open field, empty when none
        bool field = false;
        const auto closeField = [&] {
            if (field)
                out += "}}";
            field = false;
            link.clear();
        };
        const auto endParagraph = [&](const QByteArray& end) {
            closeField();
            out += m_bookmarkEnds;
            m_bookmarkEnds.clear();
            out += end;
            paragraphOpen = false;
        };
        for (int i = 0; i < count; ++i) {
            mlr::CheckInterrupt();
            if (depth == 0 && count > 0 && (i * 10 / count) != ((i + 1) * 10 / count))
                Progress(RichProgressStage::Running, (i + 1) * 100 / count);
            const RichItem item = items.Item(i);
            bool keep = true;
            if (m_hooks.itemSave)
                m_hooks.itemSave(item, RichFormat::Rtf, keep);
            if (item.kind == RichItemKind::Table) {
                if (paragraphOpen)
                    endParagraph("\\par\n");
                if (keep)
                    out += Table(items.Table(i), item, depth + 1);
                continue;
            }
            if (item.newParagraph) {
                if (paragraphOpen)
                    endParagraph("\\par\n");
                // The break in a paragraph of its own defaults: readers (LibreOffice) give
                // the paragraph after it the list and indents of the one before otherwise.
                if (item.pageBreakBefore && depth == 0)
                    out += "\\pard\\page\n";
                const int level = m_style->Para(item.paraStyleNo).outlineLevel;
                m_level = level >= 1 && level <= 9 ? level : 0;
                out += ParaStart(depth);
                if (m_rowPageBreak || (item.pageBreakBefore && depth > 0))
                    out += "\\pagebb";
                m_rowPageBreak = false;
                out += ParaWords(item) + " ";
                paragraphOpen = true;
            }
            if (!keep)
                continue;
            if (item.checkpoint)
                out += Bookmark(item.checkpoint->name);
            const QString target = LinkTargetOf(*m_style, item);
            if (target != link || target.isEmpty())
                closeField();
            if (!field && !target.isEmpty()) {
                RichHyperlinkWrite w{item, RichFormat::Rtf, target, {}};
                if (m_hooks.writeHyperlink)
                    m_hooks.writeHyperlink(w);
                if (m_options.section && w.target.startsWith(QLatin1Char('#'))) {
                    w.target = QLatin1Char('#') + WordBookmarkName(w.target.mid(1));
                    if (!m_known.contains(w.target.mid(1)))
                        w.target.clear(); // a place the document doesn't have: plain text
                }
                if (!w.target.isEmpty()) {
                    out += "{\\field{\\*\\fldinst {HYPERLINK " + FieldTarget(w.target) + "}}{\\fldrslt ";
                    field = true;
                    link = target;
                }
            }
            out += Item(item);
        }
        if (paragraphOpen)
            endParagraph(lastEnd);
        else if (depth > 0)
            out += ParaStart(depth) + " " + lastEnd;
        out += m_bookmarkEnds; // of a bookmark that came with a table
        m_bookmarkEnds.clear();
        return out;
    }


    // A report's bookmarks take Word's form, each name once (links go to its first place).
    QByteArray Bookmark(const QString& name)
    {
        const QString written = m_options.section ? WordBookmarkName(name) : name;
        if (m_options.section && (written.isEmpty() || m_bookmarks.contains(written)))
            return {};
        m_bookmarks.insert(written);
        const QByteArray escaped = Escape(written);
        // It spans the rest of its paragraph (a heading's text), as the DOCX writer's do.
        m_bookmarkEnds += "{\\*\\bkmkend " + escaped + "}";
        return "{\\*\\bkmkstart " + escaped + "}";
    }

    static QByteArray FieldTarget(QString target)
    {
        QByteArray words;
        if (target.startsWith(QLatin1Char('#'))) {
            words = "\\\\l ";
            target = target.mid(1);
        }
        target.replace(QLatin1Char('"'), QLatin1String("%22"));
        target.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        return words + "\"" + Escape(target) + "\"";
    }

    QByteArray Run(const QString& text, int textNo)
    {
        if (text.isEmpty())
            return {};
        if (m_level > 0 && !m_inPart && !m_headingLooks[static_cast<size_t>(m_level)])
            m_headingLooks[static_cast<size_t>(m_level)] = m_style->Text(textNo);
        return "{" + CharWords(textNo) + " " + Escape(text) + "}";
    }

    QByteArray Item(const RichItem& item)
    {
        switch (item.kind) {
        case RichItemKind::Text:
            return Run(item.text, item.styleNo);
        case RichItemKind::Picture:
            return Picture(item);
        case RichItemKind::Custom:
            return Custom(item);
        case RichItemKind::Line:
            return Line(item);
        case RichItemKind::Table:
            break;
        }
        return {};
    }

    // RTF has no horizontal line: its usual stand-in is a bottom border of the paragraph
    // (a paragraph property, so written outside any group; the next paragraph's \\pard
    // ends it).
    QByteArray Line(const RichItem& item)
    {
        return BorderSide("\\brdrb", item.line.width, item.line.color, BorderStyle::Single) + " ";
    }

    QByteArray Custom(const RichItem& item)
    {
        if (item.styleNo == kFootnoteStyleNo) {
            // A note whose first character is a mark of its own ("#", "$", "K" of help files:
            // the character and a space) keeps that mark; others are numbered by the reader.
            const QString& t = item.text;
            const QByteArray body = "{" + CharWords(item.textStyleNo) + " " + Escape(t) + "}";
            if (t.size() >= 2 && t[1] == QLatin1Char(' ') && !t[0].isSpace())
                return Escape(t.left(1)) + "{\\footnote\\pard\\plain " + body + "}";
            return "{\\super\\chftn}{\\footnote\\pard\\plain {\\super\\chftn}" + body + "}";
        }
        // A field's result shows in the character format of its group: the line's.
        if (const auto object = RichItemRegistry::Global().Create(item))
            if (const std::optional<QByteArray> own = object->Rtf())
                return own->isEmpty() ? QByteArray() : "{" + CharWords(item.textStyleNo) + " " + *own + "}";
        return Run(item.text, item.textStyleNo);
    }

    // The \pict kind word, the bytes and the natural size of a graphic; empty bytes when
    // it can't be read.
    struct TPictureData {
        QByteArray kind, bytes;
        QSize natural;
    };
    TPictureData PictureData(const RichGraphic& graphic) const
    {
        QByteArray bytes = graphic.Bytes();
        const QString ext = graphic.Extension().toLower();
        QByteArray kind;
        if (ext == QLatin1String("png"))
            kind = "\\pngblip";
        else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
            kind = "\\jpegblip";
        else if (ext == QLatin1String("emf"))
            kind = "\\emfblip";
        else if (ext == QLatin1String("wmf")) {
            kind = "\\wmetafile8";
            if (bytes.startsWith(QByteArray::fromHex("d7cdc69a")))
                bytes = bytes.mid(kPlaceableWmfHeader);
        } else {
            // Any other bitmap as PNG, or as a device-independent bitmap: the BMP file
            // without its 14-byte file header.
            QImage image;
            if (!image.loadFromData(bytes))
                return {};
            bytes.clear();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (m_options.bitmapsAsDib) {
                if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP") || bytes.size() <= kBmpFileHeader)
                    return {};
                bytes = bytes.mid(kBmpFileHeader);
                kind = "\\dibitmap0";
            } else {
                image.save(&buffer, "PNG");
                kind = "\\pngblip";
            }
        }
        return {kind, bytes, graphic.Size()};
    }

    QByteArray Picture(const RichItem& item)
    {
        // A library picture met again has the data and size it had the first time: it
        // isn't asked for (nor decoded) again.
        const auto cached = item.name.isEmpty() ? m_pictureData.end() : m_pictureData.find(item.name);
        TPictureData data;
        if (cached != m_pictureData.end()) {
            data = cached->second;
        } else {
            RichGraphicPtr graphic = GraphicOf(*m_doc, item);
            if (!graphic && m_hooks.pictureNeeded)
                graphic = m_hooks.pictureNeeded(item);
            if (item.name.isEmpty() && m_hooks.pictureSave) {
                RichPictureSave save{graphic, RichFormat::Rtf, {}, {}, m_pictureSaveNo, {}, true};
                m_hooks.pictureSave(save);
                m_pictureSaveNo = save.saveNo;
                if (!save.doDefault) {
                    if (save.location.isEmpty())
                        return {};
                    return "{\\field{\\*\\fldinst {INCLUDEPICTURE \"" + Escape(QString(save.location).replace('\\', "\\\\")) +
                           "\" \\\\d}}{\\fldrslt }}";
                }
            }
            if (!graphic)
                return {};
            data = PictureData(*graphic);
            if (!item.name.isEmpty())
                m_pictureData.emplace(item.name, data);
        }
        const auto& [kind, bytes, natural] = data;
        if (bytes.isEmpty())
            return {};
        const QSizeF shown = PictureContentSize(item.picture, natural);
        const PicturePlacement placement = item.picture.placement;
        const bool floating = placement == PicturePlacement::Left || placement == PicturePlacement::Right;
        QByteArray out = "{\\pict";
        // A floating picture's description is its shape's: LibreOffice makes a shape of its
        // own of a picture property inside a shape.
        if (!item.picture.altText.isEmpty() && !floating)
            out += "{\\*\\picprop{\\sp{\\sn wzDescription}{\\sv " + Escape(item.picture.altText) + "}}}";
        out += kind;
        if (natural.isValid())
            out += Num("\\picw", natural.width()) + Num("\\pich", natural.height());
        out += Num("\\picwgoal", qRound(shown.width() * kTwipsPerPixel)) + Num("\\pichgoal", qRound(shown.height() * kTwipsPerPixel));
        if (m_options.binaryPictures)
            out += Num("\\bin", bytes.size()) + " " + bytes;
        else
            out += "\n" + bytes.toHex();
        out += "}";
        if (!floating)
            return out;
        return FloatingShape(item.picture, shown, placement == PicturePlacement::Left, out);
    }

    // A floating picture: a shape at its column's side that the text wraps around, its
    // border the shape's line, its spacing the wrap distances and its padding a crop that
    // adds room around the picture.
    QByteArray FloatingShape(const RichPicture& p, QSizeF shown, bool left, const QByteArray& pict)
    {
        constexpr int kEmuPerPixel = 9525;
        const int pad = std::max(0, p.padding), border = std::max(0, p.borderWidth);
        const long long w = qRound((shown.width() + 2 * (pad + border)) * kTwipsPerPixel);
        const long long h = qRound((shown.height() + 2 * (pad + border)) * kTwipsPerPixel);
        const auto prop = [](const char* name, long long value) {
            return "{\\sp{\\sn " + QByteArray(name) + "}{\\sv " + QByteArray::number(value) + "}}";
        };
        QByteArray shape = "{\\shp{\\*\\shpinst\\shpleft0\\shptop0" + Num("\\shpright", w) + Num("\\shpbottom", h) +
                           "\\shpfhdr0\\shpbxcolumn\\shpbxignore\\shpbypara\\shpbyignore\\shpwr2\\shpwrk0\\shpfblwtxt0\\shpz0" +
                           prop("shapeType", 75) + prop("posh", left ? 1 : 3) + prop("posrelh", 2) + prop("posv", 0) + prop("posrelv", 2) +
                           prop("dxWrapDistLeft", std::max(0, p.hSpacing) * kEmuPerPixel) +
                           prop("dxWrapDistRight", std::max(0, p.hSpacing) * kEmuPerPixel) +
                           prop("dyWrapDistTop", std::max(0, p.vSpacing) * kEmuPerPixel) +
                           prop("dyWrapDistBottom", std::max(0, p.vSpacing) * kEmuPerPixel);
        if (pad > 0 && shown.width() > 0 && shown.height() > 0) {
            const long long cropX = -qRound(pad / shown.width() * 65536), cropY = -qRound(pad / shown.height() * 65536);
            shape += prop("cropFromLeft", cropX) + prop("cropFromRight", cropX) + prop("cropFromTop", cropY) +
                     prop("cropFromBottom", cropY);
        }
        if (border > 0) {
            const quint32 c = p.borderColor ? *p.borderColor : 0;
            // Shape colours are 0x00BBGGRR.
            shape += prop("fLine", 1) + prop("lineColor", ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)) +
                     prop("lineWidth", static_cast<long long>(border) * kEmuPerPixel);
        } else {
            shape += prop("fLine", 0);
        }
        if (!p.altText.isEmpty())
            shape += "{\\sp{\\sn wzDescription}{\\sv " + Escape(p.altText) + "}}";
        if (p.backColor) {
            const quint32 c = *p.backColor;
            shape += prop("fFilled", 1) + prop("fillColor", ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
        }
        // No result group: LibreOffice would show it beside the shape, and the bytes would
        // be in the file twice.
        shape += "{\\sp{\\sn pib}{\\sv " + pict + "}}}}";
        return shape;
    }

    // A preferred width: pixels as twips (unit 3), a negative percentage in fiftieths (unit 2).
    static QByteArray WidthWords(const char* word, const char* unitWord, int width)
    {
        if (width > 0)
            return Num(word, width * kTwipsPerPixel) + unitWord + "3";
        if (width < 0)
            return Num(word, std::min(100, -width) * 50) + unitWord + "2";
        return {};
    }

    // A paragraph's start at a table depth (0 outside tables).
    static QByteArray ParaStart(int depth)
    {
        QByteArray w = "\\pard\\plain";
        if (depth > 0)
            w += depth > 1 ? Num("\\intbl\\itap", depth) : QByteArray("\\intbl");
        return w;
    }

    QByteArray CellBorder(const char* side, const RichTableProps& t, const RichCellProps& c)
    {
        return BorderSide(side, t.cellBorderWidth, c.borderColor ? c.borderColor : t.cellBorderColor, BorderStyle::Single);
    }

    QByteArray Table(QTextTable* table, const RichItem& item, int depth)
    {
        const RichTableProps& t = item.table;
        const int rows = table->rows(), columns = table->columns();
        const auto cellProps = [&](int r, int c) {
            const size_t i = static_cast<size_t>(r * columns + c);
            return i < t.cells.size() ? t.cells[i] : RichCellProps{};
        };
        // A table without a width at the widths its content took in our layout (a word
        // processor fits them again); any other as its widths ask.
        std::vector<int> widths = LaidOutColumnTwips(*m_doc, table, t);
        const bool fitted = !widths.empty();
        if (!fitted)
            widths = TableColumnWidths(table, t, kDefaultTableTwips, kTwipsPerPixel, kMinColumnTwips);

        QByteArray table0 = Num("\\trowd\\trgaph", t.cellPadding * kTwipsPerPixel) + "\\trleft0";
        if (fitted)
            table0 += "\\trautofit1";
        if (t.borderWidth > 0)
            for (const char* side : {"\\trbrdrt", "\\trbrdrl", "\\trbrdrb", "\\trbrdrr"})
                table0 += BorderSide(side, t.borderWidth, t.borderColor, BorderStyle::Single);
        for (const char* side : {"l", "t", "r", "b"})
            table0 += Num((QByteArray("\\trpadd") + side).constData(), t.cellPadding * kTwipsPerPixel) + "\\trpaddf" + side + "3";
        if (t.cellSpacing > 0)
            for (const char* side : {"l", "t", "r", "b"})
                table0 += Num((QByteArray("\\trspd") + side).constData(), t.cellSpacing * kTwipsPerPixel) + "\\trspdf" + side + "3";
        if (t.backColor)
            table0 += Num("\\trcbpat", Color(t.backColor));
        table0 += WidthWords("\\trwWidth", "\\trftsWidth", t.bestWidth);

        const QByteArray cellEnd = depth > 1 ? "\\nestcell " : "\\cell ";
        const QByteArray cellPara = ParaStart(depth) + " ";
        QByteArray out;
        if (item.pageBreakBefore && depth == 1)
            out += "\\pard\\page\n";
        for (int r = 0; r < rows; ++r) {
            const RichRowProps row = static_cast<size_t>(r) < t.rows.size() ? t.rows[static_cast<size_t>(r)] : RichRowProps{};
            QByteArray def = table0;
            if (!row.maySplit)
                def += "\\trkeep";
            QByteArray cells;
            int x = 0;
            bool firstCell = true;
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.column() != c)
                    continue; // inside a cell that spans columns
                const RichCellProps p = cellProps(cell.row(), cell.column());
                if (cell.row() != r)
                    def += "\\clvmrg";
                else if (cell.rowSpan() > 1)
                    def += "\\clvmgf";
                static const char* const kVAlign[] = {"\\clvertalt", "\\clvertalt", "\\clvertalc", "\\clvertalb"};
                def += kVAlign[static_cast<int>(p.vAlign)];
                if (t.cellBorderWidth > 0) {
                    if (p.top)
                        def += CellBorder("\\clbrdrt", t, p);
                    if (p.left)
                        def += CellBorder("\\clbrdrl", t, p);
                    if (p.bottom)
                        def += CellBorder("\\clbrdrb", t, p);
                    if (p.right)
                        def += CellBorder("\\clbrdrr", t, p);
                }
                if (p.color)
                    def += Num("\\clcbpat", Color(p.color));
                def += WidthWords("\\clwWidth", "\\clftsWidth", p.bestWidth);
                for (int k = 0; k < cell.columnSpan(); ++k)
                    x += widths[static_cast<size_t>(std::min(columns - 1, c + k))];
                def += Num("\\cellx", x);
                if (cell.row() == r) {
                    m_rowPageBreak = firstCell && row.pageBreakBefore;
                    cells += Data(RichData::Cell(table, r, c), depth, cellEnd);
                } else {
                    cells += cellPara + cellEnd;
                }
                firstCell = false;
            }
            def += "\n";
            if (depth == 1)
                out += def + cells + "\\row\n";
            else
                out += cells + "{\\*\\nesttableprops " + def + "\\nestrow}{\\nonesttables\\par}\n";
        }
        return out;
    }

    QTextDocument* m_doc;
    const RichStyle* m_style;
    const RichHooks& m_hooks;
    RtfWriteOptions m_options;
    bool m_inPart = false;
    QStringList m_fonts;
    std::vector<quint32> m_colors;
    std::map<int, QByteArray> m_charWords;
    int m_level = 0; // the heading level of the open paragraph, 0 for none
    std::array<std::optional<TextStyle>, 10> m_headingLooks;
    WordListNumbering m_numbering{*m_style}; // the body's lists; \ls n is instance n
    const ListLevel m_defaultLevel{};
    bool m_rowPageBreak = false;
    QByteArray m_bookmarkEnds; // of the bookmarks the open paragraph started
    int m_pictureSaveNo = 0;
    QSet<QString> m_bookmarks;
    QSet<QString> m_known;
    std::map<QString, TPictureData> m_pictureData; // by library item
};

} // namespace

RtfWriter::RtfWriter(QTextDocument& doc, const RichStyle& style, const RichHooks& hooks, RtfWriteOptions options)
    : m_doc(doc), m_style(style), m_hooks(hooks), m_options(options)
{
}

QByteArray RtfWriter::Write()
{
    const RichReadingBlock reading(m_doc);
    return RtfDocWriter(m_doc, m_style, m_hooks, m_options).Write();
}

} // namespace mlr::richtext
