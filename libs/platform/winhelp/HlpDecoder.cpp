// From internal files to topics: |SYSTEM, phrases, |FONT, the |TOPIC walk with its formatting
// commands, the context, title and keyword trees, |CTXOMAP and the pictures.
#include "libs/platform/winhelp/HlpPicture.h"
#include "libs/platform/winhelp/HlpReader.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <map>

namespace mlr::winhelp {

namespace {

// Caps the expanded size of one topic link's text. ExpandPhrases checks it before reserving its
// output, so a length declared in the file cannot ask for more memory than this.
constexpr qsizetype kMaxTextSize = 16 * 1024 * 1024;
// Caps the declared unpacked size of the phrase text in both phrase layouts, and is checked before
// anything is decompressed.
constexpr qsizetype kMaxPhraseBytes = 16 * 1024 * 1024;
// Compared with the block count times the unpacked size of a block, so an oversized |TOPIC is
// refused before its first block is unpacked.
constexpr qsizetype kMaxTopicData = 512 * 1024 * 1024;
// What all topics' text and all pictures may come to together, however well they were packed.
constexpr qsizetype kMaxTotalText = 128 * 1024 * 1024;
// Counts embedded pictures and the |bmN files against one running sum, TopicDecoder::pictureBytes.
constexpr qsizetype kMaxTotalPictures = 512 * 1024 * 1024;

using Files = QHash<QByteArray, QByteArray>;

// What |SYSTEM says about the rest of the file. The minor version picks the layout almost
// everywhere: 16 and below means plain 2048-byte blocks, topic links stored as distances and jumps
// by topic number; above it, links are absolute positions and jumps carry hashes.
struct SystemInfo {
    int minor = 0;
    bool lz77 = false;
    qsizetype blockSize = 4096;
    QByteArray title;
    QByteArray copyright;
    int codePage = 1252;
    // Kept in the order of their records, because a jump inside the file names its window by index
    // into this list.
    QList<QByteArray> windows;
};

// Returns 0 for a charset without a code page of its own here, which lets ReadSystem fall back to
// the locale and then to 1252.
int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

int CodePageOfLcid(int lcid)
{
    // The low ten bits of a locale id are its primary language, so 0x0419 gives 0x19 and code page
    // 1251 whatever the sublanguage in the bits above.
    switch (lcid & 0x3FF) {
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: return 1251;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24: return 1250;
    case 0x08: return 1253;
    case 0x1F: return 1254;
    case 0x0D: return 1255;
    case 0x01: return 1256;
    case 0x25: case 0x26: case 0x27: return 1257;
    case 0x2A: return 1258;
    case 0x11: return 932;
    case 0x12: return 949;
    // Chinese is the one language here that needs its sublanguage: 0x0404 >> 10 is 1 and gives
    // 950, 0x0804 >> 10 is 2 and gives 936.
    case 0x04: return (lcid >> 10) == 1 ? 950 : 936;
    case 0x1E: return 874;
    default: return 0;
    }
}

[[noreturn]] void Unsupported(int version)
{
    throw HlpError(QStringLiteral("unsupported help file version %1").arg(version));
}

// Has to run before the other readers, since the phrases, the block size and the topic links are
// all read according to its result. The old layout ends with a bare title; the later one is a run
// of typed records.
SystemInfo ReadSystem(const Files& files)
{
    if (!files.contains("|SYSTEM"))
        throw HlpError(QStringLiteral("no |SYSTEM file"));
    const QByteArray& data = files["|SYSTEM"];
    HlpReader r(data, QStringLiteral("|SYSTEM"));
    SystemInfo sys;
    if (r.U16() != 0x036C)
        r.Fail(QStringLiteral("not a system header"));
    sys.minor = r.U16();
    const int major = r.U16();
    r.U32(); // generation date
    const int flags = r.U16();
    // Only minor versions 15, 21 and 33 get past this point, so every later test for "<= 16" means
    // 15 and every other branch means 21 or 33.
    if (major != 1 || (sys.minor != 15 && sys.minor != 21 && sys.minor != 33))
        Unsupported(sys.minor);
    // The old layout has no records: the title is all that follows the header. The flags are not
    // used, so compression stays off and the code page stays at 1252.
    if (sys.minor <= 16) {
        sys.blockSize = 2048;
        sys.title = r.AtEnd() ? QByteArray() : r.CString();
        return sys;
    }
    // Either of two flag bits means LZ77 blocks, and 0x08 also halves the block size. Flags 0x04
    // give compressed blocks of 4096 bytes, 0x08 compressed blocks of 2048, and 0 plain blocks of
    // 4096.
    sys.lz77 = (flags & 0x0C) != 0;
    sys.blockSize = (flags & 0x08) ? 2048 : 4096;
    int charsetPage = 0;
    int lcidPage = 0;
    // Each record is a type word, a size word and its data. Fewer than four bytes at the end
    // cannot hold a record header and are ignored.
    while (r.Remaining() >= 4) {
        const int type = r.U16();
        const int size = r.U16();
        // Each record gets a reader confined to its own bytes. Its end is clipped to what is left
        // in the file, and Need then holds the declared size against that.
        HlpReader rec(data, QStringLiteral("|SYSTEM record %1").arg(type), r.Pos(), r.Pos() + qMin<qsizetype>(size, r.Remaining()));
        rec.Need(size);
        // The outer reader moves past the whole record here, so a case below may read only part of
        // it, or none, without upsetting where the next record starts.
        r.Skip(size);
        auto text = [&] { return rec.FixedString(size); };
        switch (type) {
        case 1: sys.title = text(); break;
        case 2: sys.copyright = text(); break;
        case 6:
            // The name is the nine bytes after the first twelve, hence the minimum of 21. A
            // shorter record adds no window.
            if (size >= 21) {
                rec.Skip(12);
                sys.windows.append(rec.FixedString(9));
            }
            break;
        case 9:
            if (size >= 2)
                lcidPage = CodePageOfLcid(rec.U16());
            break;
        case 11:
            if (size >= 2)
                charsetPage = CodePageOfCharset(rec.U16());
            break;
        default: break;
        }
    }
    // The charset record outranks the locale record in whichever order they came, which is why
    // both pages are kept until the loop is over.
    sys.codePage = charsetPage ? charsetPage : lcidPage ? lcidPage : 1252;
    return sys;
}

// --- Phrases ----------------------------------------------------------------------------

struct Phrases {
    QList<QByteArray> list;
    // Chooses between the two code schemes of ExpandPhrases: set for |PhrIndex with |PhrImage,
    // clear for |Phrases.
    bool hall = false;
    // Tells a file without phrase tables from one whose table is empty. The lack of one is no
    // error until some text needs expanding.
    bool present = false;
};

// Cuts the text at consecutive offsets, so n + 1 offsets give n phrases: 0, 3, 7 give the bytes 0
// to 2 and 3 to 6. Equal neighbours give an empty phrase; offsets that fall back or pass the end
// of the text raise HlpError.
QList<QByteArray> SplitPhrases(const QList<qsizetype>& offsets, const QByteArray& text, const QString& where)
{
    QList<QByteArray> out;
    out.reserve(offsets.size());
    for (qsizetype i = 0; i + 1 < offsets.size(); ++i) {
        if (offsets[i + 1] < offsets[i] || offsets[i + 1] > text.size())
            throw HlpError(where + QStringLiteral(": phrase %1 beyond the phrase text").arg(i));
        out.append(text.mid(offsets[i], offsets[i + 1] - offsets[i]));
    }
    return out;
}

// Reads whichever phrase layout the file has into one list. |Phrases wins when both are there, and
// with neither the result comes back with `present` false.
Phrases ReadPhrases(const Files& files, const SystemInfo& sys)
{
    Phrases p;
    if (files.contains("|Phrases")) {
        const QString where = QStringLiteral("|Phrases");
        const QByteArray& data = files["|Phrases"];
        HlpReader r(data, where);
        const int count = r.U16();
        if (count == 0x0800 && r.Remaining() >= 2 && r.U16() != 0x0100)
            Unsupported(sys.minor); // the phrase table of Multimedia Viewer titles
        // The check above may have read the word after the count, so the reader goes back to it
        // and reads it again for the test that applies to every count.
        r.Seek(2);
        if (r.U16() != 0x0100)
            r.Fail(QStringLiteral("unknown layout"));
        // Stays -1 for old files, whose phrase text is stored plain. Later files give the unpacked
        // size here, and their text goes through LZ77 below.
        qsizetype size = -1;
        if (sys.minor > 16) {
            size = r.U32();
            if (size > kMaxPhraseBytes)
                r.Fail(QStringLiteral("phrase text of %1 bytes beyond the cap").arg(size));
        }
        QList<qsizetype> offsets;
        int first = -1;
        // There is one offset more than there are phrases, the last being the end of the final
        // phrase. Offsets count from the start of the offset table, so the first must equal the
        // table's own size: 3 phrases make 4 words, and the first offset is 8. Subtracting it
        // makes them relative to the text.
        for (int i = 0; i <= count; ++i) {
            const int off = r.U16();
            if (i == 0) {
                first = off;
                if (first != 2 * (count + 1))
                    r.Fail(QStringLiteral("first phrase offset %1 does not match %2 phrases").arg(first).arg(count));
            }
            if (off < first)
                r.Fail(QStringLiteral("phrase offset %1 before the phrase text").arg(off));
            offsets.append(off - first);
        }
        QByteArray rest = r.Bytes(r.Remaining());
        QByteArray text = size < 0 ? rest : Lz77Decompress(rest, size, where);
        p.list = SplitPhrases(offsets, text, where);
        p.present = true;
    } else if (files.contains("|PhrIndex") || files.contains("|PhrImage")) {
        if (!files.contains("|PhrIndex") || !files.contains("|PhrImage"))
            throw HlpError(QStringLiteral("|PhrIndex: without its |PhrImage"));
        const QString where = QStringLiteral("|PhrIndex");
        const QByteArray& index = files["|PhrIndex"];
        HlpReader r(index, where);
        if (r.U32() != 1)
            r.Fail(QStringLiteral("unknown layout"));
        const uint32_t count = r.U32();
        r.U32(); // compressed size
        const uint32_t imageSize = r.U32();
        const uint32_t imageCompressed = r.U32();
        r.U32();
        const int bitCount = r.U16() & 0x0F;
        r.U16();
        if (imageSize > kMaxPhraseBytes)
            r.Fail(QStringLiteral("phrase image of %1 bytes beyond the cap").arg(imageSize));
        // A phrase is at least one byte long in this coding, so more phrases than image bytes
        // cannot be right. The test also bounds the reserve for the offsets below.
        if (count > imageSize)
            r.Fail(QStringLiteral("%1 phrases in %2 bytes").arg(count).arg(imageSize));
        const qsizetype bitsStart = r.Pos();
        // Counts only whole 32-bit words; odd bytes after the last one are not used.
        const qsizetype bitsTotal = (index.size() - bitsStart) / 4 * 32;
        qsizetype bit = 0;
        // Hands out the bits of each little-endian word from the lowest up, so bit 33 is bit 1 of
        // the second word. The word is put together from bytes, which keeps the result independent
        // of the host's byte order and alignment.
        auto nextBit = [&]() -> bool {
            if (bit >= bitsTotal)
                r.Fail(QStringLiteral("phrase lengths cut off"));
            const qsizetype word = bitsStart + (bit / 32) * 4;
            const auto* w = reinterpret_cast<const uint8_t*>(index.constData() + word);
            const uint32_t v = uint32_t(w[0]) | (uint32_t(w[1]) << 8) | (uint32_t(w[2]) << 16) | (uint32_t(w[3]) << 24);
            return (v >> (bit++ % 32)) & 1;
        };
        QList<qsizetype> offsets{0};
        offsets.reserve(count + 1);
        for (uint32_t i = 0; i < count; ++i) {
            // A length starts at 1. Each leading 1 bit adds 2^bitCount, a 0 ends that run, and the
            // low bits follow. With bitCount 2, the bits 1, 0, 1, 1 give 1 + 4 + 1 + 2 = 8.
            qsizetype n = 1;
            while (nextBit()) {
                n += qsizetype(1) << bitCount;
                // Tested inside the run, so a long stretch of 1 bits stops as soon as the length
                // passes the image.
                if (n > qsizetype(imageSize))
                    r.Fail(QStringLiteral("phrase %1 longer than the phrase image").arg(i));
            }
            if (nextBit())
                n += 1;
            // The lowest bit was read above whatever bitCount is; this loop reads the others, up
            // to five low bits in all.
            for (int b = 1; b < bitCount && b < 5; ++b)
                if (nextBit())
                    n += qsizetype(1) << b;
            // Lengths are summed into offsets, so this layout can share SplitPhrases with the
            // other one.
            offsets.append(offsets.last() + n);
        }
        const QByteArray& imageFile = files["|PhrImage"];
        QByteArray image;
        // Equal sizes mean that the image is stored plain. If the plain image is shorter than
        // declared, left() returns what there is and SplitPhrases raises for the first phrase that
        // reaches beyond it.
        if (imageCompressed != imageSize) {
            if (imageCompressed > uint32_t(imageFile.size()))
                throw HlpError(QStringLiteral("|PhrImage: %1 bytes beyond its %2").arg(imageCompressed).arg(imageFile.size()));
            image = Lz77Decompress(imageFile.left(imageCompressed), imageSize, QStringLiteral("|PhrImage"));
        } else {
            image = imageFile.left(imageSize);
        }
        p.list = SplitPhrases(offsets, image, QStringLiteral("|PhrImage"));
        p.hall = true;
        p.present = true;
    }
    return p;
}

// Replaces phrase codes by their phrases until `expected` bytes are out or the input ends, so the
// result can be shorter than `expected` but not longer. Codes that are cut off and phrase numbers
// outside the table raise HlpError.
QByteArray ExpandPhrases(const QByteArray& in, qsizetype expected, const Phrases& phrases, const QString& where)
{
    if (!phrases.present)
        throw HlpError(where + QStringLiteral(": compressed text without phrases"));
    if (expected > kMaxTextSize)
        throw HlpError(where + QStringLiteral(": text of %1 bytes beyond the cap").arg(expected));
    QByteArray out;
    out.reserve(expected);
    const auto* s = reinterpret_cast<const uint8_t*>(in.constData());
    const qsizetype n = in.size();
    auto phrase = [&](qsizetype number) {
        if (number < 0 || number >= phrases.list.size())
            throw HlpError(where + QStringLiteral(": phrase number %1 out of range (%2 phrases)").arg(number).arg(phrases.list.size()));
        out.append(phrases.list[number]);
    };
    auto need = [&](qsizetype i, qsizetype k) {
        if (n - i < k)
            throw HlpError(where + QStringLiteral(": compressed text cut off"));
    };
    for (qsizetype i = 0; i < n && out.size() < expected;) {
        const uint8_t c = s[i++];
        if (!phrases.hall) {
            // In the old scheme the bytes 1 to 15 open a two-byte code and all others stand for
            // themselves.
            if (c == 0 || c > 15) {
                out.append(char(c));
                continue;
            }
            need(i, 1);
            // Half the code is the phrase number and its low bit asks for a blank after the
            // phrase. The bytes 2, 7 make 256 * 1 + 7 = 263: phrase 131 and a blank.
            const qsizetype code = 256 * (c - 1) + s[i++];
            phrase(code / 2);
            if (code & 1)
                out.append(' ');
        } else if ((c & 1) == 0) {
            // In the other scheme the low bits of the first byte tell the kind. An even byte is a
            // whole code for phrases 0 to 127: 0x0A is phrase 5.
            phrase(c / 2);
        } else if ((c & 3) == 1) {
            need(i, 1);
            // Two-byte codes go on where the one-byte ones end: 0x01 followed by 0x00 is 64 + 64 +
            // 0 = 128, and each step of 4 in the first byte adds 256.
            phrase(qsizetype(c) * 64 + 64 + s[i++]);
        } else if ((c & 7) == 3) {
            // A run of literal bytes, 1 to 32 long: 0x13 is 19, and 19 / 8 + 1 copies the next 3
            // bytes unchanged.
            const qsizetype k = c / 8 + 1;
            need(i, k);
            out.append(reinterpret_cast<const char*>(s + i), k);
            i += k;
        } else if ((c & 15) == 7) {
            // A run of 1 to 16 blanks: 0x27 gives 39 / 16 + 1 = 3.
            out.append(c / 16 + 1, ' ');
        } else {
            // What remains are bytes whose low four bits are all set: a run of NULs. These matter
            // as much as the text, because TextRecord pairs NUL-terminated strings with formatting
            // commands.
            out.append(c / 16 + 1, '\0');
        }
    }
    // The last phrase or run may carry the output past the wanted size.
    if (out.size() > expected)
        out.truncate(expected);
    return out;
}

// --- Fonts --------------------------------------------------------------------------------

struct Font {
    // Index into the face names, written as the \f number, so it has to follow the order of the
    // font table.
    int face = 0;
    int halfPoints = 20;
    int attributes = 0;
    int color = 0; // index into the colour table, 0 for automatic
};

struct Fonts {
    QList<Font> list;
    QByteArray fontTable;
    QByteArray colorTable;
};

// Builds the RTF font and colour tables and the font list that TextRecord looks up by number. The
// \f and \cf numbers in the topic bodies are positions in these two tables, so entries must not be
// reordered or dropped.
Fonts ReadFonts(const Files& files)
{
    Fonts fonts;
    QList<QByteArray> faces;
    QList<int> families;
    QList<uint32_t> colors;
    if (files.contains("|FONT")) {
        const QByteArray& data = files["|FONT"];
        HlpReader r(data, QStringLiteral("|FONT"));
        const int faceCount = r.U16();
        const int descCount = r.U16();
        const int facesOffset = r.U16();
        const int descOffset = r.U16();
        if (facesOffset >= 12)
            Unsupported(33); // the descriptors of Multimedia Viewer titles
        if (faceCount > 0) {
            if (descOffset < facesOffset)
                r.Fail(QStringLiteral("descriptors before the face names"));
            // Every face name takes bytes of the file: a count of thousands of names in none
            // would make as many fonts of nothing.
            const int faceLen = (descOffset - facesOffset) / faceCount;
            if (faceLen == 0)
                r.Fail(QStringLiteral("%1 face names in %2 bytes").arg(faceCount).arg(descOffset - facesOffset));
            for (int i = 0; i < faceCount; ++i) {
                // Face names sit in slots of equal width, found by dividing the space before the
                // descriptors: offsets 8 and 72 with 2 faces give 32 bytes each.
                r.Seek(facesOffset + qsizetype(i) * faceLen);
                faces.append(r.FixedString(faceLen));
                families.append(0);
            }
        }
        // Needed because the division above may leave bytes over, and because without faces the
        // reader is still at the header.
        r.Seek(descOffset);
        for (int i = 0; i < descCount; ++i) {
            Font f;
            f.attributes = r.U8();
            f.halfPoints = r.U8();
            const int family = r.U8();
            f.face = r.U16();
            const uint32_t rgb = uint32_t(r.U8()) | (uint32_t(r.U8()) << 8) | (uint32_t(r.U8()) << 16);
            r.Skip(3);
            // A descriptor that points past the names falls back to face 0. The family is stored
            // with the descriptors, not the names, so each face takes the first non-zero family
            // found among its descriptors.
            if (f.face >= faces.size())
                f.face = 0;
            else if (families[f.face] == 0)
                families[f.face] = family;
            // Equal colours share one entry. The stored index is one higher than the list position
            // because the colour table opens with an empty entry, number 0, for automatic.
            qsizetype c = colors.indexOf(rgb);
            if (c < 0) {
                colors.append(rgb);
                c = colors.size() - 1;
            }
            f.color = int(c) + 1;
            fonts.list.append(f);
        }
    }
    // Keeps \f0 defined when the file names no face, since descriptors that found no face were
    // pointed at 0.
    if (faces.isEmpty()) {
        faces.append("Arial");
        families.append(3);
    }
    static const char* const kFamilies[] = {"\\fnil", "\\fmodern", "\\froman", "\\fswiss", "\\fscript", "\\fdecor"};
    fonts.fontTable = "{\\fonttbl";
    for (qsizetype i = 0; i < faces.size(); ++i) {
        // The family indexes kFamilies, so a value outside 0 to 5 is written as \fnil.
        const int fam = families[i] >= 0 && families[i] <= 5 ? families[i] : 0;
        fonts.fontTable += "{\\f" + QByteArray::number(i) + kFamilies[fam] + ' ' + RtfText(faces[i]) + ";}";
    }
    fonts.fontTable += '}';
    fonts.colorTable = "{\\colortbl;";
    for (uint32_t rgb : colors)
        fonts.colorTable += "\\red" + QByteArray::number(rgb & 0xFF) + "\\green" + QByteArray::number((rgb >> 8) & 0xFF)
                            + "\\blue" + QByteArray::number((rgb >> 16) & 0xFF) + ';';
    fonts.colorTable += '}';
    return fonts;
}

// --- Topics -----------------------------------------------------------------------------

struct RawTopic {
    HlpTopic topic;
    uint32_t offset = 0;      // the topic offset of its header (3.1 on)
    qsizetype position = 0;   // the position of its header link (3.0 topic numbers map to it)
};

struct Jump {
    // An index into TopicDecoder::topics. Jumps are added while their topic is the last one, so
    // these indexes never decrease along the list; DecodeHelpFile relies on that.
    qsizetype topic;          // the topic whose body holds it
    // The offset of the opening brace of the hidden group "{\v "; the name itself goes in four
    // characters later.
    qsizetype at;             // where its name goes in the body
    uint32_t hash;            // or, in WinHelp 3.0, the topic number
    bool external;            // into another help file: its hash means nothing here
};

// Turns |TOPIC into topics with RTF and plain text. It keeps references to everything passed in,
// so those objects must outlive it, and appends embedded pictures straight to the caller's list.
// Run is called once; afterwards the public lists hold the topics and the jumps still waiting for
// their names.
class TopicDecoder {
public:
    TopicDecoder(const Files& files, const SystemInfo& sys, const Phrases& phrases, const Fonts& fonts,
                 QList<HlpPicture>& pictures)
        : m_files(files), m_sys(sys), m_phrases(phrases), m_fonts(fonts), m_pictures(pictures) {}

    void Run();

    QList<RawTopic> topics;
    QList<Jump> jumps;          // hashes resolved once the contexts are known
    // From the position of a topic's header link to its index in `topics`; |TOMAP refers to topics
    // this way.
    QHash<qsizetype, qsizetype> topicAtPosition;

private:
    void LoadBlocks();
    qsizetype Linear(uint32_t pos, const QString& where) const;
    void TextRecord(int type, const QByteArray& data1, const QByteArray& data2, const QString& where);
    void Picture(HlpReader& r, int command, HlpTopic& t);

    const Files& m_files;
    const SystemInfo& m_sys;
    const Phrases& m_phrases;
    const Fonts& m_fonts;
    QList<HlpPicture>& m_pictures;

    // The contents of all blocks back to back without their 12-byte headers, so that a link
    // running over a block's end reads as one piece.
    QByteArray m_linear;
    // Where each block begins in m_linear, by block number; m_blockLength holds how many bytes it
    // really gave.
    QList<qsizetype> m_blockStart;
    QList<qsizetype> m_blockLength;
    // The step that turns a topic position into a block number. It can be larger than what a block
    // holds, so Linear checks offsets against m_blockLength instead.
    qsizetype m_decompressSize = 0;
    int m_embedded = 0;
    qsizetype m_totalText = 0;

public:
    // Public because DecodeHelpFile goes on adding the |bmN pictures to the same sum.
    qsizetype pictureBytes = 0;
};

void TopicDecoder::LoadBlocks()
{
    if (!m_files.contains("|TOPIC"))
        throw HlpError(QStringLiteral("no |TOPIC file"));
    const QByteArray& data = m_files["|TOPIC"];
    const qsizetype bs = m_sys.blockSize;
    m_decompressSize = m_sys.lz77 ? 16384 : bs - 12;
    // Rounded up, as the last block may be short.
    const qsizetype blocks = (data.size() + bs - 1) / bs;
    if (blocks * m_decompressSize > kMaxTopicData)
        throw HlpError(QStringLiteral("|TOPIC: %1 blocks beyond the cap").arg(blocks));
    for (qsizetype b = 0; b < blocks; ++b) {
        const QString where = QStringLiteral("|TOPIC block %1").arg(b);
        const qsizetype begin = b * bs;
        const qsizetype end = qMin(begin + bs, data.size());
        if (end - begin < 12)
            throw HlpError(where + QStringLiteral(": header cut off"));
        QByteArray body = data.mid(begin + 12, end - begin - 12);
        if (m_sys.lz77)
            body = Lz77Decompress(body, m_decompressSize, where);
        m_blockStart.append(m_linear.size());
        m_blockLength.append(body.size());
        m_linear += body;
    }
    // Plain blocks count their positions either by what they hold or, as some compilers write
    // them, in 16 KB steps like compressed ones: the second block's first link tells which.
    if (!m_sys.lz77 && m_sys.minor > 16 && blocks >= 2 && data.size() >= bs + 8) {
        HlpReader second(data, QStringLiteral("|TOPIC block 1"), bs + 4, bs + 8);
        const uint32_t first = second.U32();
        // With 4096-byte blocks, a first link at 4096 gives 4084 / 16384 = 0 and the step stays
        // 4084. A first link at 16396 gives 16384 / 16384 = 1, which only fits positions counted
        // in 16 KB steps.
        if (first != 0xFFFFFFFFu && first >= 12 && (first - 12) / 16384 == 1)
            m_decompressSize = 16384;
    }
}

// Maps a topic position from the file to an index into m_linear, raising HlpError for one that
// falls into a header or outside a block's real contents.
qsizetype TopicDecoder::Linear(uint32_t pos, const QString& where) const
{
    qsizetype block;
    qsizetype offset;
    if (m_sys.minor <= 16) {
        block = pos / m_sys.blockSize;
        // Old positions count the block headers in: with 2048-byte blocks, 2060 is block 1, offset
        // 12 - 12 = 0. A position inside a header turns negative and is refused below.
        offset = qsizetype(pos % m_sys.blockSize) - 12;
    } else {
        if (pos < 12)
            throw HlpError(where + QStringLiteral(": topic position %1 before the first block").arg(pos));
        // Later positions count only the first header: with a step of 4084, position 4096 is block
        // 1, offset 0.
        block = (pos - 12) / m_decompressSize;
        offset = (pos - 12) % m_decompressSize;
    }
    if (block >= m_blockStart.size() || offset < 0 || offset >= m_blockLength[block])
        throw HlpError(where + QStringLiteral(": topic position %1 beyond the topic data").arg(pos));
    return m_blockStart[block] + offset;
}

// Follows the chain of topic links from the first block. A header link opens a new topic; text and
// table links are added to the topic opened last. Other link types are passed over.
void TopicDecoder::Run()
{
    LoadBlocks();
    const bool old = m_sys.minor <= 16;
    // The first byte after the first block's header, which Linear maps to 0 in both ways of
    // counting.
    uint32_t pos = 12;
    qsizetype lastBlock = -1;
    uint32_t characters = 0;
    qsizetype previousLinear = -1;
    while (true) {
        const QString where = QStringLiteral("|TOPIC link at %1").arg(pos);
        const qsizetype at = Linear(pos, where);
        // Every link must lie further on than the one before it, so a chain that loops cannot keep
        // the walk going.
        if (at <= previousLinear)
            throw HlpError(where + QStringLiteral(": topic links run backwards"));
        previousLinear = at;
        HlpReader link(m_linear, where, at);
        const int32_t blockSize = link.I32();
        const int32_t dataLen2 = link.I32();
        link.U32(); // previous
        // In old files this is the distance from this link to the next one, in later files the
        // next link's position.
        const uint32_t next = link.U32();
        const int32_t dataLen1 = link.I32();
        const int type = link.U8();
        // The last link closes the chain and holds nothing to show.
        if (old ? int32_t(next) <= 0 : (next == 0 || next == 0xFFFFFFFFu))
            break;
        // The link header takes 21 bytes and is counted in both sizes: a block of 100 with
        // dataLen1 40 holds 19 bytes of commands and 60 of text. Testing first keeps the
        // subtractions below from going negative.
        if (dataLen1 < 21 || blockSize < dataLen1 || blockSize - 21 > link.Remaining() || dataLen2 < 0)
            link.Fail(QStringLiteral("sizes %1, %2 and %3 beyond the topic data").arg(blockSize).arg(dataLen1).arg(dataLen2));
        const QByteArray data1 = link.Bytes(dataLen1 - 21);
        QByteArray data2 = link.Bytes(blockSize - dataLen1);
        // Text meant to be longer than its stored bytes is phrase-compressed: 60 bytes stored for
        // a length of 90 are expanded, while 60 for 50 are plain and cut to 50.
        if (dataLen2 > data2.size())
            data2 = ExpandPhrases(data2, dataLen2, m_phrases, where);
        else
            data2.truncate(dataLen2);
        m_totalText += data2.size() + data1.size();
        if (m_totalText > kMaxTotalText)
            link.Fail(QStringLiteral("the topics' text grows beyond %1 bytes").arg(kMaxTotalText));

        const qsizetype block = old ? pos / m_sys.blockSize : (pos - 12) / m_decompressSize;
        // Characters are counted afresh in every block, going by the block in which a link starts.
        if (block != lastBlock) {
            lastBlock = block;
            characters = 0;
        }
        if (type == 2) {
            RawTopic t;
            // Topic offsets combine block and character count: a header in block 2 after 150
            // characters has 2 * 32768 + 150 = 65686. The context, title and keyword trees refer
            // to topics by such offsets.
            t.offset = uint32_t(block) * 0x8000 + characters;
            t.position = pos;
            // The title ends at the first NUL; whatever follows it in the header's text is not
            // kept.
            const qsizetype nul = data2.indexOf('\0');
            t.topic.title = nul < 0 ? data2 : data2.left(nul);
            topicAtPosition.insert(pos, topics.size());
            topics.append(t);
        } else if (type == 1 || type == 0x20 || type == 0x23) {
            // TextRecord writes to the last topic, so there has to be one.
            if (topics.isEmpty())
                throw HlpError(where + QStringLiteral(": text before the first topic header"));
            // Type 1 text carries no character count, so it does not advance the offsets.
            if (type != 1) {
                HlpReader r(data1, where);
                r.CompressedU32();
                characters += r.CompressedU16();
            }
            TextRecord(type, data1, data2, where);
        }
        if (old) {
            // Added in 64 bits, because the 32-bit position would wrap round unnoticed.
            if (qsizetype(pos) + next > 0xFFFFFFFFLL)
                link.Fail(QStringLiteral("next topic link beyond the topic data"));
            pos += next;
        } else {
            if (next <= pos)
                link.Fail(QStringLiteral("next topic link %1 not after this one").arg(next));
            pos = next;
        }
        // The last link of a file ends the walk even when the compiler left the next position set.
        if (!old && (next - 12) / m_decompressSize >= qsizetype(m_blockStart.size()))
            break;
    }
}

// Writes a reference such as \{bmc bm3.bmp\} into the topic. A picture kept in its own |bmN file
// is only named here and decoded later by DecodeHelpFile; an embedded one is decoded now and
// appended to the pictures.
void TopicDecoder::Picture(HlpReader& r, int command, HlpTopic& t)
{
    const int type = r.U8();
    const uint32_t size = r.CompressedU32();
    if (type == 0x22)
        r.CompressedU16(); // hotspot count
    if (qsizetype(size) > r.Remaining())
        r.Fail(QStringLiteral("picture of %1 bytes beyond the record").arg(size));
    // Taken before the type is looked at, so the command reader moves past the data even when the
    // object is ignored.
    const QByteArray body = r.Bytes(size);
    if (type != 3 && type != 0x22)
        return; // embedded windows and buttons have no picture of their own
    HlpReader p(body, r.Where() + QStringLiteral(" picture"));
    const int embedded = p.I16();
    QString file;
    if (embedded == 0) {
        const int number = p.I16();
        if (number < 0)
            p.Fail(QStringLiteral("picture number %1").arg(number));
        file = QStringLiteral("bm%1.bmp").arg(number);
    } else {
        // The picture itself follows, after one more word in some files.
        qsizetype start = 2;
        if (body.size() >= 6 && body[4] == 'l' && (body[5] == 'P' || body[5] == 'p'))
            start = 4;
        const QString name = QStringLiteral("embedded%1.bmp").arg(++m_embedded);
        const DecodedPicture pic = DecodePicture(body.mid(start), r.Where() + QStringLiteral(" picture"));
        pictureBytes += pic.bmp.size() + pic.metafile.size();
        if (pictureBytes > kMaxTotalPictures)
            r.Fail(QStringLiteral("the pictures grow beyond %1 bytes").arg(kMaxTotalPictures));
        m_pictures.append(HlpPicture{name, pic.bmp, pic.metafile});
        file = name;
    }
    const char* kind = command == 0x86 ? "bmc" : command == 0x87 ? "bml" : "bmr";
    // The braces are escaped in the RTF, so the reference stays visible text there and does not
    // become a group.
    t.rtf += QByteArray("\\{") + kind + ' ' + file.toLatin1() + "\\}";
    t.text += QByteArray("{") + kind + ' ' + file.toLatin1() + '}';
}

// Reads two streams side by side: data1 holds paragraph settings and formatting commands, data2
// the strings, one before each command. Missing a single string or operand would shift everything
// after it. A table record becomes one RTF row, any other record one run of paragraphs.
void TopicDecoder::TextRecord(int type, const QByteArray& data1, const QByteArray& data2, const QString& where)
{
    HlpTopic& t = topics.last().topic;
    HlpReader r(data1, where);
    HlpReader s(data2, where + QStringLiteral(" text"));
    // The sizes at the front were used by Run already; they are read again only to get past them.
    r.CompressedU32();
    QList<int> cellRight;
    if (type != 1)
        r.CompressedU16();
    if (type == 0x23) {
        const int columns = r.U8();
        const int tableType = r.U8();
        if (tableType == 0 || tableType == 2)
            r.I16();
        int x = 0;
        for (int c = 0; c < columns; ++c) {
            const int gap = r.I16();
            const int width = r.I16();
            // Works out to gap plus width for each column, giving right edges: gaps 10 and 5 with
            // widths 50 and 40 end at 60 and 105, written as \cellx600 and \cellx1050.
            x += (c == 0 ? gap : 0) + width + (c == 0 ? 0 : gap);
            cellRight.append(x);
        }
        t.rtf += "\\trowd";
        for (int right : cellRight)
            t.rtf += "\\cellx" + QByteArray::number(qMax(1, right) * 10);
        t.rtf += '\n';
    }
    // Set while a hotspot's group is open in the RTF, and null otherwise. It also holds the
    // underline that a font change inside the hotspot has to repeat.
    const char* hotspotEnd = nullptr;
    uint32_t hotspotHash = 0;
    bool hotspotJump = false;
    bool hotspotExternal = false;
    QByteArray hotspotSuffix;
    auto closeHotspot = [&] {
        if (!hotspotEnd)
            return;
        t.rtf += '}';
        if (hotspotJump) {
            jumps.append(Jump{topics.size() - 1, t.rtf.size(), hotspotHash, hotspotExternal});
            t.rtf += "{\\v " + hotspotSuffix + '}';
        }
        hotspotEnd = nullptr;
        hotspotJump = false;
    };
    // One turn per table cell until the column number is -1; for other records a single turn.
    while (true) {
        if (type == 0x23) {
            const int column = r.I16();
            if (column == -1)
                break;
            r.I16();
            r.U8();
        }
        r.U8();
        r.I8();
        r.U16();
        const int bits = r.U16();
        // The paragraph's formatting is collected here but written by open() only once there is
        // something to show.
        QByteArray para = "\\pard";
        if (type == 0x23)
            para += "\\intbl";
        // The values follow in the order of their flag bits, and each must be read when its flag
        // is set, even this one, which is not used. Distances are multiplied by 10 for RTF.
        if (bits & 0x0001) r.CompressedI32();
        if (bits & 0x0002) para += "\\sb" + QByteArray::number(r.CompressedI16() * 10);
        if (bits & 0x0004) para += "\\sa" + QByteArray::number(r.CompressedI16() * 10);
        if (bits & 0x0008) para += "\\sl" + QByteArray::number(r.CompressedI16() * 10);
        if (bits & 0x0010) para += "\\li" + QByteArray::number(r.CompressedI16() * 10);
        if (bits & 0x0020) para += "\\ri" + QByteArray::number(r.CompressedI16() * 10);
        if (bits & 0x0040) para += "\\fi" + QByteArray::number(r.CompressedI16() * 10);
        if (bits & 0x0100) {
            const int border = r.U8();
            r.I16();
            if (border & 0x01) para += "\\box\\brdrs";
            if (border & 0x02) para += "\\brdrt\\brdrs";
            if (border & 0x04) para += "\\brdrl\\brdrs";
            if (border & 0x08) para += "\\brdrb\\brdrs";
            if (border & 0x10) para += "\\brdrr\\brdrs";
        }
        if (bits & 0x0200) {
            const int tabs = r.CompressedI16();
            if (tabs < 0)
                r.Fail(QStringLiteral("negative tab count"));
            for (int i = 0; i < tabs; ++i) {
                const int stop = r.CompressedU16();
                int kind = 0;
                // The 0x4000 bit says that a word with the alignment follows. 0x4064 with kind 1
                // gives \tqr\tx1000; the alignment has to come before its \tx.
                if (stop & 0x4000)
                    kind = r.CompressedU16();
                para += kind == 1 ? "\\tqr" : kind == 2 ? "\\tqc" : "";
                para += "\\tx" + QByteArray::number((stop & 0x3FFF) * 10);
            }
        }
        if (bits & 0x0400) para += "\\qr";
        if (bits & 0x0800) para += "\\qc";
        para += ' ';
        bool paragraphOpen = false;
        // Writes the paragraph formatting ahead of the first content. After a \par the flag is
        // cleared, so the next paragraph of the same record gets the same formatting again.
        auto open = [&] {
            if (!paragraphOpen) {
                t.rtf += para;
                paragraphOpen = true;
            }
        };
        while (true) {
            if (!s.AtEnd()) {
                // The last string may end with the text itself.
                const QByteArray str = data2.indexOf('\0', s.Pos()) >= 0 ? s.CString() : s.Bytes(s.Remaining());
                if (!str.isEmpty()) {
                    open();
                    t.rtf += RtfText(str);
                    t.text += str;
                }
            }
            const int cmd = r.U8();
            if (cmd == 0xFF)
                break;
            switch (cmd) {
            // No output for this command or the next, but their operands must be read to reach the
            // following command.
            case 0x20: r.I32(); break;
            case 0x21: r.I16(); break;
            case 0x80: {
                const int n = r.I16();
                open();
                // A font number outside the list changes nothing.
                if (n >= 0 && n < m_fonts.list.size()) {
                    const Font& f = m_fonts.list[n];
                    QByteArray fmt = "\\plain\\f" + QByteArray::number(f.face) + "\\fs" + QByteArray::number(f.halfPoints);
                    if (f.attributes & 0x01) fmt += "\\b";
                    if (f.attributes & 0x02) fmt += "\\i";
                    if (f.attributes & 0x04) fmt += "\\ul";
                    if (f.attributes & 0x08) fmt += "\\strike";
                    if (f.attributes & 0x10) fmt += "\\uldb";
                    if (f.attributes & 0x20) fmt += "\\scaps";
                    fmt += "\\cf" + QByteArray::number(f.color);
                    // \plain above clears the underline too, so inside a hotspot it is put back.
                    if (hotspotEnd)
                        fmt += hotspotEnd;
                    t.rtf += fmt + ' ';
                }
                break;
            }
            case 0x81: open(); t.rtf += "\\line\n"; t.text += '\n'; break;
            case 0x82:
                // A hotspot's group must not stay open across the end of a paragraph.
                closeHotspot();
                open();
                t.rtf += "\\par\n";
                t.text += '\n';
                paragraphOpen = false;
                break;
            case 0x83: open(); t.rtf += "\\tab "; t.text += '\t'; break;
            case 0x86: case 0x87: case 0x88: open(); Picture(r, cmd, t); break;
            case 0x89: closeHotspot(); break;
            case 0x8B: open(); t.rtf += "\\~"; t.text += ' '; break;
            case 0x8C: break;
            case 0xC8: case 0xCC: {
                const int len = r.I16();
                if (len < 3)
                    r.Fail(QStringLiteral("macro of length %1").arg(len));
                // The length counts the command byte and the length word itself, three bytes
                // already read: a length of 10 leaves 7 to skip.
                r.Skip(len - 3);
                break;
            }
            case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE6: case 0xE7: {
                closeHotspot();
                open();
                // In old files this is a topic number, not a hash; jumpName in DecodeHelpFile
                // tells them apart by the version.
                hotspotHash = r.U32();
                const bool popup = cmd == 0xE0 || cmd == 0xE2 || cmd == 0xE6;
                hotspotEnd = popup ? "\\ul" : "\\uldb";
                hotspotJump = true;
                hotspotExternal = false;
                hotspotSuffix.clear();
                t.rtf += QByteArray("{") + hotspotEnd + ' ';
                break;
            }
            case 0xEA: case 0xEB: case 0xEE: case 0xEF: {
                closeHotspot();
                open();
                const int size = r.I16();
                if (size < 5 || size > r.Remaining())
                    r.Fail(QStringLiteral("jump of %1 bytes beyond the record").arg(size));
                // The jump is read inside its declared size while the main reader skips all of it,
                // so kinds not handled below do no harm to the commands after it.
                HlpReader j(data1, where + QStringLiteral(" jump"), r.Pos(), r.Pos() + size);
                r.Skip(size);
                const int kind = j.U8();
                hotspotHash = j.U32();
                hotspotSuffix.clear();
                hotspotExternal = false;
                if (kind == 1) {
                    const int window = j.U8();
                    // A window number without a matching |SYSTEM record leaves the jump without a
                    // window.
                    if (window < m_sys.windows.size())
                        hotspotSuffix = ">" + RtfText(m_sys.windows[window]);
                } else if (kind == 4 || kind == 6) {
                    // Written as WinHelp writes them: name@file>window.
                    const QByteArray file = j.CString();
                    const QByteArray window = kind == 6 && !j.AtEnd() ? j.CString() : QByteArray();
                    if (!file.isEmpty())
                        hotspotSuffix += "@" + RtfText(file);
                    if (!window.isEmpty())
                        hotspotSuffix += ">" + RtfText(window);
                    // With no file named, the hash belongs to this help file and is looked up like
                    // any other.
                    hotspotExternal = !file.isEmpty();
                }
                const bool popup = cmd == 0xEA || cmd == 0xEB;
                hotspotEnd = popup ? "\\ul" : "\\uldb";
                hotspotJump = true;
                t.rtf += QByteArray("{") + hotspotEnd + ' ';
                break;
            }
            default:
                // The operand length of an unknown command is not known, so the rest of the record
                // could not be read correctly.
                r.Fail(QStringLiteral("unknown formatting command 0x%1").arg(cmd, 2, 16, QLatin1Char('0')));
            }
        }
        closeHotspot();
        if (type == 0x23) {
            // \cell ends the cell's last paragraph itself; a \par left before it would add an
            // empty line. The five characters are "\par" and the line feed.
            if (t.rtf.endsWith("\\par\n"))
                t.rtf.chop(5);
            t.rtf += "\\cell\n";
            continue;
        }
        if (paragraphOpen)
            t.rtf += '\n';
        break;
    }
    if (type == 0x23)
        t.rtf += "\\row\n";
}

} // namespace

// Text for RTF: the control characters escaped, bytes beyond ASCII as \'xx in the code page.
QByteArray RtfText(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    static const char kHex[] = "0123456789abcdef";
    for (char ch : text) {
        // Char may be signed; without the conversion, bytes from 0x80 up would compare as negative
        // and index kHex wrongly.
        const auto c = uint8_t(ch);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x80) {
            // For example, the byte 0xE4 becomes \'e4, and a control character such as 0x09
            // becomes \'09.
            out += "\\'";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// Always eight upper-case digits, so 0x1A2B gives CTX_00001A2B. Topics and unresolved jumps both
// get their names here, which keeps the two spellings alike.
QString ContextName(uint32_t hash)
{
    return QStringLiteral("CTX_") + QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0')).toUpper();
}

// Decodes a whole help file, raising HlpError when it cannot. The order matters: |SYSTEM governs
// every later step, the topics must exist before the trees can point at them, and every topic
// needs its name before the map and the jumps copy it.
HlpDocument DecodeHelpFile(const QByteArray& helpFile)
{
    Files files;
    QList<HlpInternalFile> internal = ReadInternalFiles(helpFile);
    // When two internal files share a name the later one replaces the earlier here, while
    // `internal` keeps both.
    for (HlpInternalFile& f : internal)
        files.insert(f.name, f.data);
    HlpDocument doc;
    const SystemInfo sys = ReadSystem(files);
    doc.version = sys.minor;
    doc.title = sys.title;
    doc.copyright = sys.copyright;
    doc.codePage = sys.codePage;
    const Phrases phrases = ReadPhrases(files, sys);
    const Fonts fonts = ReadFonts(files);
    doc.fontTable = fonts.fontTable;
    doc.colorTable = fonts.colorTable;

    TopicDecoder decoder(files, sys, phrases, fonts, doc.pictures);
    decoder.Run();
    QList<RawTopic>& topics = decoder.topics;

    // Topic offsets to topics: a position inside a topic belongs to it.
    std::map<uint32_t, qsizetype> byOffset;
    // Where two topics have the same offset, emplace keeps the first.
    for (qsizetype i = 0; i < topics.size(); ++i)
        byOffset.emplace(topics[i].offset, i);
    auto topicAt = [&](uint32_t offset) -> qsizetype {
        // Finds the last topic starting at or before the offset: with topics at 0 and 150, offset
        // 149 is in the first and 150 in the second. An offset before the first topic gives -1.
        auto it = byOffset.upper_bound(offset);
        if (it == byOffset.begin())
            return -1;
        return std::prev(it)->second;
    };

    QHash<uint32_t, qsizetype> hashTopic;
    if (files.contains("|CONTEXT")) {
        WalkBTree(files["|CONTEXT"], QStringLiteral("|CONTEXT"), [&](HlpReader& page) {
            const uint32_t hash = page.U32();
            const uint32_t offset = page.U32();
            const qsizetype t = topicAt(offset);
            // The first entry for a hash counts. A topic takes its name from the first hash that
            // reaches it; further hashes still lead to the topic, and jumps through them use that
            // same name.
            if (t < 0 || hashTopic.contains(hash))
                return;
            hashTopic.insert(hash, t);
            if (topics[t].topic.name.isEmpty())
                topics[t].topic.name = ContextName(hash);
        });
    }
    for (qsizetype i = 0; i < topics.size(); ++i)
        if (topics[i].topic.name.isEmpty())
            topics[i].topic.name = QStringLiteral("TOPIC_%1").arg(i);

    if (files.contains("|TTLBTREE")) {
        WalkBTree(files["|TTLBTREE"], QStringLiteral("|TTLBTREE"), [&](HlpReader& page) {
            const uint32_t offset = page.U32();
            const QByteArray title = page.CString();
            const qsizetype t = topicAt(offset);
            // The tree only fills in for topics whose header gave no title.
            if (t >= 0 && topics[t].topic.title.isEmpty())
                topics[t].topic.title = title;
        });
    }

    if (files.contains("|KWBTREE")) {
        // Remembers what each topic has, so that a keyword listed twice for it is added once while
        // the list keeps the tree's order.
        QHash<qsizetype, QSet<QByteArray>> keywordsOf;
        // Empty when the file has no |KWDATA; a keyword with any references then fails the range
        // check below.
        const QByteArray data = files.value("|KWDATA");
        WalkBTree(files["|KWBTREE"], QStringLiteral("|KWBTREE"), [&](HlpReader& page) {
            const QByteArray keyword = page.CString();
            const int count = page.I16();
            const uint32_t at = page.U32();
            // Widened before multiplying and adding, so a large offset cannot wrap round and pass
            // the test. Each reference takes four bytes.
            if (count < 0 || qsizetype(at) + qsizetype(count) * 4 > data.size())
                page.Fail(QStringLiteral("keyword \"%1\": %2 references beyond |KWDATA").arg(QString::fromLatin1(keyword)).arg(count));
            HlpReader refs(data, QStringLiteral("|KWDATA"), at, at + qsizetype(count) * 4);
            for (int k = 0; k < count; ++k) {
                const qsizetype t = topicAt(refs.U32());
                if (t >= 0 && !keywordsOf[t].contains(keyword)) {
                    keywordsOf[t].insert(keyword);
                    topics[t].topic.keywords.append(keyword);
                }
            }
        });
    }

    if (files.contains("|CTXOMAP")) {
        HlpReader r(files["|CTXOMAP"], QStringLiteral("|CTXOMAP"));
        const int count = r.U16();
        r.Need(qsizetype(count) * 8);
        for (int i = 0; i < count; ++i) {
            const int32_t number = r.I32();
            const qsizetype t = topicAt(r.U32());
            // Map numbers that lead to no topic are left out.
            if (t >= 0)
                doc.map.append(HlpMapEntry{topics[t].topic.name, number});
        }
    }

    // WinHelp 3.0 jumps name topics by number; |TOMAP gives each number its topic's position.
    QHash<uint32_t, qsizetype> numberTopic;
    if (sys.minor <= 16 && files.contains("|TOMAP")) {
        const QByteArray& tomap = files["|TOMAP"];
        HlpReader r(tomap, QStringLiteral("|TOMAP"));
        // The number is the entry's place in |TOMAP, so n advances for entries without a topic
        // too.
        for (uint32_t n = 0; r.Remaining() >= 4; ++n) {
            const qsizetype t = decoder.topicAtPosition.value(r.U32(), -1);
            if (t >= 0)
                numberTopic.insert(n, t);
        }
    }
    // A jump into another file keeps the hash's own name even if the same hash exists here,
    // because it means a topic of that file.
    auto jumpName = [&](const Jump& jump) {
        if (sys.minor <= 16) {
            const qsizetype t = numberTopic.value(jump.hash, -1);
            return t >= 0 ? topics[t].topic.name : QStringLiteral("TOPIC_NUMBER_%1").arg(jump.hash);
        }
        const qsizetype target = jump.external ? -1 : hashTopic.value(jump.hash, -1);
        return target >= 0 ? topics[target].topic.name : ContextName(jump.hash);
    };

    // Jumps name the topic their hash reaches; one that reaches none keeps the hash's name. Each
    // body is put together once, so many jumps cost no more than the text they sit in.
    QList<qsizetype> firstJump(topics.size() + 1, decoder.jumps.size());
    // Going backwards leaves each topic with its lowest jump index. Jumps in topics 0, 0 and 2 of
    // three turn 3, 3, 3, 3 into 0, 3, 2, 3.
    for (qsizetype j = decoder.jumps.size() - 1; j >= 0; --j)
        firstJump[decoder.jumps[j].topic] = j;
    // Topics without jumps take the start of the next topic's, so 0, 3, 2, 3 becomes 0, 2, 2, 3,
    // and topic t owns the jumps from firstJump[t] up to firstJump[t + 1].
    for (qsizetype t = topics.size() - 1; t >= 0; --t)
        firstJump[t] = qMin(firstJump[t], firstJump[t + 1]);
    for (qsizetype t = 0; t < topics.size(); ++t) {
        if (firstJump[t] == firstJump[t + 1])
            continue;
        const QByteArray body = topics[t].topic.rtf;
        QByteArray out;
        qsizetype from = 0;
        for (qsizetype j = firstJump[t]; j < firstJump[t + 1]; ++j) {
            const Jump& jump = decoder.jumps[j];
            // Copies up to and including the four characters "{\v ", so the name lands before any
            // suffix such as >window. All offsets refer to the unchanged body, which is why the
            // result is built apart from it.
            out += QByteArrayView(body).sliced(from, jump.at + 4 - from);
            out += jumpName(jump).toLatin1();
            from = jump.at + 4;
        }
        out += QByteArrayView(body).sliced(from);
        topics[t].topic.rtf = out;
    }

    // Moves the topics out of the decoder, so anything that looks at their names has to come
    // before this.
    for (RawTopic& t : topics)
        doc.topics.append(std::move(t.topic));

    // Pictures of the file system: the first picture of each |bmN.
    QList<std::pair<int, QByteArray>> bitmaps;
    for (const HlpInternalFile& f : internal) {
        QByteArray name = f.name;
        if (name.startsWith('|'))
            name.remove(0, 1);
        // Allows "bm" and one to five digits.
        if (!name.startsWith("bm") || name.size() < 3 || name.size() > 7)
            continue;
        bool ok = false;
        const int number = name.mid(2).toInt(&ok);
        // Writing the number back and comparing rejects other spellings: bm07 gives "7", which is
        // not "07".
        if (ok && number >= 0 && QByteArray::number(number) == name.mid(2))
            bitmaps.append({number, f.data});
    }
    // Sorted by number, so bm2 comes before bm10.
    std::sort(bitmaps.begin(), bitmaps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, data] : bitmaps) {
        const QString where = QStringLiteral("|bm%1").arg(number);
        const DecodedPicture pic = DecodePicture(data, where);
        decoder.pictureBytes += pic.bmp.size() + pic.metafile.size();
        if (decoder.pictureBytes > kMaxTotalPictures)
            throw HlpError(where + QStringLiteral(": the pictures grow beyond %1 bytes").arg(kMaxTotalPictures));
        // The same name that Picture writes into the topics for this number, which ties the
        // references to their pictures.
        doc.pictures.append(HlpPicture{QStringLiteral("bm%1.bmp").arg(number), pic.bmp, pic.metafile});
    }
    return doc;
}

} // namespace mlr::winhelp
