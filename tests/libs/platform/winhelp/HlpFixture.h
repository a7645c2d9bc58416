/*
 * Builds complete WinHelp files in memory from a description of topics, pictures and tables. Write
 * turns the topics into a chain of links in one byte stream, cuts the stream into blocks, and only
 * then fills in the links' positions and works out the topic offsets, since both depend on where
 * the blocks begin. The lookup files are made from those offsets, mostly through BTree, and
 * FileSystem puts the internal files behind a directory that is itself such a tree. The small
 * writers at the top append low byte first to a buffer, and nearly everything else is built on
 * them.
 */
#pragma once
// A small writer of WinHelp files for the tests, written from the format's public description:
// the file system with its B+ trees, |SYSTEM of 3.0, 3.1 and 4.0, |TOPIC in LZ77 or plain
// blocks, phrase tables of both kinds, |CONTEXT, |TTLBTREE, |KWBTREE with |KWDATA, |CTXOMAP and
// |bmN pictures. It writes what the decoder must read; no Debian tool makes these files.
#include "libs/platform/winhelp/WinHelp.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <algorithm>
#include <cstdint>
#include <utility>

namespace hlpfixture {

// Keeps the low 8 bits only, so the wider writers can pass shifted values, and -1 given to U16
// comes out as 0xFFFF.
inline void U8(QByteArray& o, unsigned v) { o += char(v & 0xFF); }
inline void U16(QByteArray& o, unsigned v) { U8(o, v); U8(o, v >> 8); }
inline void U32(QByteArray& o, uint32_t v) { U16(o, v & 0xFFFF); U16(o, v >> 16); }
// A number of one or two bytes whose lowest bit tells the length: even for one byte, odd for two.
// 100 becomes C8, 200 becomes 401, stored as 91 01. Values must stay below 32768 or the top bit is
// lost.
inline void CU16(QByteArray& o, unsigned v) { if (v < 128) U8(o, v * 2); else U16(o, v * 2 + 1); }
// The same scheme with two or four bytes: 32767 is stored as FE FF, 32768 as 01 00 01 00. Values
// must stay below 2^31.
inline void CU32(QByteArray& o, uint32_t v) { if (v < 32768) U16(o, v * 2); else U32(o, v * 2 + 1); }

// Greedy LZ77 of help files: the longest match of 3 to 18 bytes within the last 4096. With
// `maxOut` it fills exactly that many bytes (or takes all the input): near the end, references
// give way to literals and a last lone flag byte stands for nothing, so no padding is ever read
// as text. `consumed` says how much input it took. Bytes marked in `fixed` are always literals
// and never the source of a match, so their values do not change the layout.
inline QByteArray Lz77Compress(const QByteArray& in, qsizetype maxOut = -1, qsizetype* consumed = nullptr,
                               const QByteArray& fixed = {})
{
    // Positions past the end of the mask count as free, so the default empty mask fixes nothing.
    auto isFixed = [&](qsizetype k) { return k < fixed.size() && fixed[k]; };
    QByteArray out;
    qsizetype i = 0;
    // Without a limit a huge number stands for the room, so the loops need only one kind of test.
    auto room = [&] { return maxOut < 0 ? qsizetype(1) << 40 : maxOut - out.size(); };
    while (i < in.size() && room() > 0) {
        // The flag byte goes out before the up to eight items it describes and is filled in after
        // them. A set bit means a two-byte reference, a clear one a literal. Its place is kept as
        // an index because `out` grows meanwhile.
        const qsizetype flagAt = out.size();
        out += '\0';
        uint8_t flags = 0;
        for (int bit = 0; bit < 8 && i < in.size() && room() > 0; ++bit) {
            qsizetype best = 0;
            qsizetype bestDistance = 0;
            for (qsizetype d = 1; d <= 4096 && d <= i; ++d) {
                if (in[i] != in[i - d])
                    continue;
                qsizetype n = 0;
                // The source may run into the bytes being matched, since a reader copies byte by
                // byte: "aaaaa" becomes one literal and a reference of length 4 at distance 1. A
                // fixed byte on either side ends the match.
                while (n < 18 && i + n < in.size() && in[i + n] == in[i - d + n] && !isFixed(i + n) && !isFixed(i - d + n))
                    ++n;
                // Among matches of equal length the nearest wins, so the same input gives the same
                // output.
                if (n > best) {
                    best = n;
                    bestDistance = d;
                }
            }
            // A reference takes two bytes and its length field starts at 3, so shorter matches go
            // out as literals. So does a longer one when only one byte of room is left.
            if (best >= 3 && room() >= 2) {
                flags |= uint8_t(1 << bit);
                // The upper 4 bits hold length - 3, the lower 12 distance - 1. Length 5 at
                // distance 10 gives 0x2009; length 18 at distance 4096 gives 0xFFFF.
                U16(out, unsigned((best - 3) << 12) | unsigned(bestDistance - 1));
                i += best;
            } else {
                out += in[i++];
            }
        }
        out[flagAt] = char(flags);
    }
    // Less than in.size() when the limit stopped the loop; Write's split uses this to find where
    // the next block begins.
    if (consumed)
        *consumed = i;
    return out;
}

// Run-length packing: runs of three or more repeat a byte, the rest is copied in chunks.
inline QByteArray RunLenCompress(const QByteArray& in)
{
    QByteArray out;
    qsizetype i = 0;
    while (i < in.size()) {
        // Runs and chunks end at 127 because the count's high bit tells a copied chunk from a run.
        qsizetype run = 1;
        while (i + run < in.size() && run < 127 && in[i + run] == in[i])
            ++run;
        if (run >= 3) {
            U8(out, unsigned(run));
            out += in[i];
            i += run;
            continue;
        }
        qsizetype n = 0;
        while (i + n < in.size() && n < 127) {
            // A chunk stops where three equal bytes begin, so the next round can pack them. This
            // can't hit at n = 0, as such a run was taken above, so a chunk has at least one byte
            // and the loop moves on.
            if (i + n + 2 < in.size() && in[i + n] == in[i + n + 1] && in[i + n] == in[i + n + 2])
                break;
            ++n;
        }
        // "aaaab" comes out as 04 'a' 81 'b'.
        U8(out, 0x80 | unsigned(n));
        out += in.mid(i, n);
        i += n;
    }
    return out;
}

// One leaf entry, both parts already encoded as they stand in the page, closing zeros included.
// BTree does not sort: the caller has to pass entries in key order.
struct Entry {
    QByteArray key;
    QByteArray value;
};

// A B+ tree: leaves filled in order, one index page above them when there are several.
inline QByteArray BTree(const QList<Entry>& entries, int pageSize, const char* structure, bool directory = false)
{
    QList<QByteArray> leaves;
    QList<QByteArray> firstKeys;
    QList<int> counts;
    QByteArray page;
    int count = 0;
    for (const Entry& e : entries) {
        const QByteArray item = e.key + e.value;
        // The 8 bytes are the leaf header written below. An entry is not split over pages, so key
        // and value together must fit in pageSize - 8.
        if (count > 0 && 8 + page.size() + item.size() > pageSize) {
            leaves.append(page);
            counts.append(count);
            page.clear();
            count = 0;
        }
        if (count == 0)
            firstKeys.append(e.key);
        page += item;
        ++count;
    }
    // Closes the last page. A tree without entries still gets one empty leaf, so that root page 0
    // exists.
    if (count > 0 || leaves.isEmpty()) {
        leaves.append(page);
        counts.append(count);
    }
    const int leafCount = int(leaves.size());
    const bool index = leafCount > 1;
    QByteArray pages;
    for (int i = 0; i < leafCount; ++i) {
        QByteArray p;
        // The leaf header: unused bytes, number of entries, previous leaf, next leaf. With 100
        // bytes of entries in a 1024-byte page, 916 are unused. The missing neighbours of the
        // first and last leaf are written as 0xFFFF.
        U16(p, unsigned(pageSize - 8 - leaves[i].size()));
        U16(p, unsigned(counts[i]));
        U16(p, unsigned(i == 0 ? -1 : i - 1));
        U16(p, unsigned(i + 1 == leafCount ? -1 : i + 1));
        p += leaves[i];
        // Pages are filled up to their full size, so a page is found by multiplying its number by
        // pageSize.
        p.append(pageSize - p.size(), '\0');
        pages += p;
    }
    // There is one index level at most, so the first keys of the leaves after the first must fit
    // in a single page.
    if (index) {
        QByteArray body;
        // Leaf 0 has no key here: it is the leftmost child, named in the page header below, and
        // takes what sorts before the first key listed.
        for (int i = 1; i < leafCount; ++i) {
            body += firstKeys[i];
            U16(body, unsigned(i));
        }
        QByteArray p;
        // The index header has 6 bytes, as it has no neighbour fields: unused bytes, number of
        // keys, leftmost child.
        U16(p, unsigned(pageSize - 6 - body.size()));
        U16(p, unsigned(leafCount - 1));
        U16(p, 0);
        p += body;
        p.append(pageSize - p.size(), '\0');
        pages += p;
    }
    QByteArray h;
    U16(h, 0x293B);
    U16(h, directory ? 0x0402 : 0x0002);
    U16(h, unsigned(pageSize));
    // The structure string describes the form of keys and values and fills a field of 16 bytes; it
    // must not be longer.
    QByteArray s(structure);
    s.append(16 - s.size(), '\0');
    h += s;
    U16(h, 0);
    U16(h, 0);
    // The index page comes after the leaves, so its number is leafCount. Three leaves give root 3,
    // 4 pages and 2 levels; a single leaf gives root 0, 1 page and 1 level.
    U16(h, unsigned(index ? leafCount : 0)); // root
    U16(h, 0xFFFF);
    U16(h, unsigned(leafCount + (index ? 1 : 0)));
    U16(h, index ? 2 : 1);
    U32(h, uint32_t(entries.size()));
    return h + pages;
}

// `ranges` gives start and length of a file's own bytes within `file`, past the 9-byte header in
// front of them.
struct Built {
    QByteArray file;
    QMap<QByteArray, std::pair<qsizetype, qsizetype>> ranges; // where each internal file's bytes lie
    qsizetype directoryAt = 0;
};

// The file system: header, directory (first, so a cut inside any file is that file's fault) and
// the files in directory order.
inline Built FileSystem(QList<std::pair<QByteArray, QByteArray>> files, int directoryPageSize = 1024)
{
    // The directory is a B+ tree and needs its keys in order. The list is a copy, so the caller's
    // order stays as it was.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The directory's size does not depend on the offsets it holds: lay out twice.
    Built b;
    QList<Entry> entries;
    // Four zero bytes hold the place of an offset. Only the lengths of the entries decide how many
    // pages the tree takes.
    for (const auto& f : files)
        entries.append(Entry{f.first + '\0', QByteArray(4, '\0')});
    qsizetype directorySize = BTree(entries, directoryPageSize, "z4", true).size();
    // The 16 bytes of the file's header, then the 9-byte header of the directory, then the
    // directory. With one 1024-byte page the directory has 38 + 1024 bytes, so the first file
    // starts at 1087.
    qsizetype at = 16 + 9 + directorySize;
    entries.clear();
    for (const auto& f : files) {
        QByteArray off;
        U32(off, uint32_t(at));
        entries.append(Entry{f.first + '\0', off});
        // The directory entry points at the file's 9-byte header, the range at the content after
        // it: 1087 and 1096 in the case above.
        b.ranges.insert(f.first, {at + 9, f.second.size()});
        at += 9 + f.second.size();
    }
    const QByteArray directory = BTree(entries, directoryPageSize, "z4", true);
    QByteArray& o = b.file;
    U32(o, 0x00035F3F);
    U32(o, 16);
    U32(o, 0xFFFFFFFF);
    // After the loop `at` stands behind the last file, so it is the size of the whole.
    U32(o, uint32_t(at));
    U32(o, uint32_t(9 + directory.size()));
    U32(o, uint32_t(directory.size()));
    U8(o, 4);
    o += directory;
    // Must go in the same order, and with the same 9 bytes a header, as the loop that worked out
    // the offsets.
    for (const auto& f : files) {
        // The header of an internal file: the space it takes with this header, the size of its
        // content, and a flag byte.
        U32(o, uint32_t(9 + f.second.size()));
        U32(o, uint32_t(f.second.size()));
        U8(o, 0);
        o += f.second;
    }
    return b;
}

struct Bitmap;

// A piece of a paragraph; `kind` decides which fields Write reads. `text` is the visible text,
// also for jumps, popups, macros and external jumps. A Cells span must come first in its paragraph
// and then stands for all of it: the spans after it are not written.
struct Span {
    enum Kind { Text, Jump, Popup, Picture, Macro, External, Embedded, Cells };
    Kind kind = Text;
    QByteArray text;
    QByteArray target;      // the context string of a jump, a macro
    int picture = 0;        // |bmN of a picture
    QByteArray file;        // an external jump's help file
    QByteArray window;      // and its window
    QByteArray embedded;    // the picture file of an embedded picture
    QList<QByteArray> cells; // one table row: the text of each cell
};

// A topic with an empty `context` gets no |CONTEXT entry. Several topics may share a keyword.
struct Topic {
    QByteArray context;
    QByteArray title;
    QList<QList<Span>> paragraphs;
    QList<QByteArray> keywords;
};

// When `wmf` is not empty it is written and `pixels` and `palette` are left out. `pixels` must
// already have its row order and padding, as nothing here rearranges it.
struct Bitmap {
    int number = 0;
    int width = 0;
    int height = 0;
    int bitCount = 8;
    int packing = 0;   // 0 none, 1 run-length, 2 LZ77, 3 both
    bool ddb = false;  // a device-dependent bitmap: rows top-down on word boundaries, no colours
    QByteArray pixels; // as stored: DIB rows bottom-up on 32-bit boundaries, DDB rows as above
    QByteArray palette;
    QByteArray wmf;    // a metafile instead (its records, no placeable header), sized in 0.01 mm
};

// Plain and Lz77 store the phrases in |Phrases and differ only in the packing of that table. Hall
// uses |PhrIndex and |PhrImage and other codes in the text.
enum class Phrasing { None, Plain, Lz77, Hall };

struct Help {
    int minor = 21;
    int flags = 4;       // 4: LZ77 in 4 KB blocks, 8: LZ77 in 2 KB blocks, 0: plain 4 KB blocks
    Phrasing phrasing = Phrasing::None;
    QList<QByteArray> phrases;
    QByteArray title = "Fixture Help";
    QByteArray copyright = "(c) Fixture";
    QList<Topic> topics;
    QList<Bitmap> bitmaps;
    // The index must be that of an existing topic, as it is looked up without a check.
    QList<std::pair<int32_t, int>> map; // number, topic index
    // -1 stores them all. The text is encoded with the full list regardless, so a smaller number
    // gives codes that point past the end of the table.
    int phrasesStored = -1;             // fewer phrases in the table than the text uses
    int charset = 0;                    // a |SYSTEM character set record when not 0
    QList<QByteArray> windows;          // |SYSTEM window records, by name
    QList<std::pair<QByteArray, QByteArray>> files; // further internal files, as they stand
};

// Phrase compression of one text: the longest phrase at each place, else the byte itself.
inline QByteArray PhraseEncode(const QByteArray& text, const Help& h)
{
    QByteArray out;
    QByteArray literal;
    // In Hall text plain bytes need a lead byte that gives their number, so they are collected and
    // written as runs: up to 16 spaces or zeros in one byte, up to 32 others behind one.
    auto flushLiteral = [&] {
        for (qsizetype i = 0; i < literal.size();) {
            const char c = literal[i];
            if (c == ' ' || c == '\0') {
                qsizetype n = 1;
                while (i + n < literal.size() && literal[i + n] == c && n < 16)
                    ++n;
                // The number less one sits above the low four bits: three spaces give 0x27, a
                // single zero byte 0x0F.
                U8(out, unsigned(((n - 1) << 4) | (c == ' ' ? 7 : 15)));
                i += n;
                continue;
            }
            qsizetype n = 1;
            while (i + n < literal.size() && n < 32 && literal[i + n] != ' ' && literal[i + n] != '\0')
                ++n;
            // "abc" gives 0x13 and then the three letters. The low bits 011 keep this apart from
            // phrase codes, which are even or end in 01.
            U8(out, unsigned(((n - 1) << 3) | 3));
            out += literal.mid(i, n);
            i += n;
        }
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        int best = -1;
        // The first of equally long phrases wins. Phrases must not be empty: an empty one matches
        // everywhere and `i` would stand still.
        for (int p = 0; p < h.phrases.size(); ++p)
            if (text.mid(i).startsWith(h.phrases[p]) && (best < 0 || h.phrases[p].size() > h.phrases[best].size()))
                best = p;
        if (best < 0) {
            if (h.phrasing == Phrasing::Hall)
                literal += text[i];
            else
                out += text[i];
            ++i;
            continue;
        }
        i += h.phrases[best].size();
        if (h.phrasing == Phrasing::Hall) {
            // The bytes collected so far come before the phrase in the text, so they have to go
            // out first.
            flushLiteral();
            // The first 128 phrases take one even byte, the later ones two. Phrase 500 gives k =
            // 372, so 05 and then 74.
            if (best < 128) {
                U8(out, unsigned(best * 2));
            } else {
                const int k = best - 128;
                U8(out, unsigned((k >> 8) * 4 + 1));
                U8(out, unsigned(k & 0xFF));
            }
        } else {
            // The code is twice the phrase number, plus one when a space follows, which is then
            // taken in too. The lead byte is one more than the high part: phrase 3 with a space
            // gives 01 07, phrase 200 without one gives 02 90.
            int code = best * 2;
            if (i < text.size() && text[i] == ' ') {
                ++code;
                ++i;
            }
            U8(out, unsigned((code >> 8) + 1));
            U8(out, unsigned(code & 0xFF));
        }
    }
    flushLiteral();
    return out;
}

// Makes a picture file holding one picture. Write stores it as a |bmN file; an Embedded span takes
// bytes of this kind directly.
inline QByteArray PictureFile(const Bitmap& b)
{
    QByteArray data = b.wmf.isEmpty() ? b.pixels : b.wmf;
    // With packing 3 the run-length result is what LZ77 packs, so a reader has to undo LZ77 first.
    if (b.packing == 1 || b.packing == 3)
        data = RunLenCompress(data);
    if (b.packing == 2 || b.packing == 3)
        data = Lz77Compress(data);
    QByteArray head;
    if (!b.wmf.isEmpty()) {
        U8(head, 8);
        U8(head, unsigned(b.packing));
        CU16(head, 8); // anisotropic
        U16(head, unsigned(b.width));
        U16(head, unsigned(b.height));
        // First the unpacked size, then the packed one.
        CU32(head, uint32_t(b.wmf.size()));
        CU32(head, uint32_t(data.size()));
        CU32(head, 0);
        // Where the data starts, counted from the picture's first byte. The 8 covers this field
        // and the one after it, which are not in `head` yet.
        U32(head, uint32_t(head.size() + 8));
        U32(head, 0);
        QByteArray out;
        U16(out, 0x506C);
        U16(out, 1);
        // The picture begins behind the 8 bytes of this file header: signature, number of pictures
        // and this one offset.
        U32(out, 8);
        return out + head + data;
    }
    U8(head, b.ddb ? 5 : 6);
    U8(head, unsigned(b.packing));
    CU32(head, 96);
    CU32(head, 96);
    CU16(head, 1);
    CU16(head, unsigned(b.bitCount));
    CU32(head, uint32_t(b.width));
    CU32(head, uint32_t(b.height));
    // A palette entry has 4 bytes. A device-dependent bitmap gets a count of 0 and no palette,
    // even if one was given.
    CU32(head, b.ddb ? 0 : uint32_t(b.palette.size() / 4));
    CU32(head, 0);
    CU32(head, uint32_t(data.size()));
    CU32(head, 0);
    // The palette lies between the header and the pixels, so the offset has to step over it.
    const qsizetype offset = head.size() + 8 + (b.ddb ? 0 : b.palette.size());
    U32(head, uint32_t(offset));
    U32(head, 0);
    if (!b.ddb)
        head += b.palette;
    QByteArray out;
    U16(out, 0x506C);
    U16(out, 1);
    U32(out, 8);
    return out + head + data;
}

// Goes from links to stream, blocks, positions, offsets and at last the other internal files. The
// order matters: each stage reads what the one before it settled.
inline Built Write(const Help& h)
{
    const bool old = h.minor <= 16;
    const bool lz77 = !old && (h.flags & 0x0C);
    const qsizetype blockSize = old || (h.flags & 8) ? 2048 : 4096;
    // How many decompressed bytes a block can stand for: 16 KB with LZ77, otherwise the block less
    // its 12-byte header, 4084 of 4096. Positions in files newer than 3.0 advance by this much per
    // block.
    const qsizetype ds = lz77 ? 16384 : blockSize - 12;
    const bool phrased = h.phrasing != Phrasing::None;

    // The links, laid out in one stream of decompressed block contents.
    struct Link {
        int type;
        QByteArray data1;
        QByteArray data2;
    };
    QList<Link> links;
    // Which entry of `links` opens each topic; the offsets and |TOMAP are found through it.
    QList<qsizetype> topicLink;
    for (const Topic& t : h.topics) {
        topicLink.append(links.size());
        QByteArray d1;
        if (old) {
            U32(d1, 0); U32(d1, 0xFFFFFFFF); U32(d1, 0xFFFFFFFF);
        } else {
            // The topic's own number comes fourth; its index was appended just above, hence the -
            // 1. The seven fields make 28 bytes, the three old ones 12, and the closing link has
            // the same sizes.
            U32(d1, 0); U32(d1, 0xFFFFFFFF); U32(d1, 0xFFFFFFFF); U32(d1, uint32_t(topicLink.size() - 1));
            U32(d1, 0xFFFFFFFF); U32(d1, 0); U32(d1, 0);
        }
        links.append(Link{2, d1, t.title + '\0'});
        for (const QList<Span>& para : t.paragraphs) {
            // The two buffers run in step: a zero byte in `text` is the place where the next
            // command of `cmds` applies. A span must add as many zeros as commands, or the later
            // formatting and jumps shift.
            QByteArray cmds;
            QByteArray text;
            for (const Span& s : para) {
                switch (s.kind) {
                case Span::Text: text += s.text; break;
                case Span::Jump:
                case Span::Popup:
                    // This zero belongs to the command that opens the hotspot, the one after the
                    // visible text to the 0x89 that closes it.
                    text += '\0';
                    if (old) {
                        // WinHelp 3.0 jumps by topic number: the first topic is 16.
                        qsizetype n = 0;
                        // A target no topic has leaves n at the number of topics, which gives a
                        // jump to a number past the last one.
                        while (n < h.topics.size() && h.topics[n].context != s.target)
                            ++n;
                        U8(cmds, s.kind == Span::Jump ? 0xE1 : 0xE0);
                        U32(cmds, uint32_t(16 + n));
                    } else {
                        U8(cmds, s.kind == Span::Jump ? 0xE3 : 0xE2);
                        U32(cmds, mlr::winhelp::ContextHash(s.target));
                    }
                    text += s.text + '\0';
                    U8(cmds, 0x89);
                    break;
                case Span::Macro:
                    text += '\0';
                    U8(cmds, 0xC8);
                    // The length counts the command byte, its own two bytes and the closing zero
                    // besides the macro: CloseWindow() has 13 characters and gives 17.
                    U16(cmds, unsigned(s.target.size() + 4));
                    cmds += s.target + '\0';
                    text += s.text + '\0';
                    U8(cmds, 0x89);
                    break;
                case Span::Picture:
                    text += '\0';
                    U8(cmds, 0x86);
                    U8(cmds, 3);
                    // The size of what follows: two bytes for the kind and two for the picture's
                    // number.
                    CU32(cmds, 4);
                    U16(cmds, 0);
                    U16(cmds, unsigned(s.picture));
                    break;
                case Span::Embedded:
                    text += '\0';
                    U8(cmds, 0x87);
                    U8(cmds, 3);
                    CU32(cmds, uint32_t(2 + s.embedded.size()));
                    // 1 says that the picture itself follows, where the 0 above announces the
                    // number of a |bmN file.
                    U16(cmds, 1);
                    cmds += s.embedded;
                    break;
                case Span::External: {
                    text += '\0';
                    QByteArray j;
                    if (s.file.isEmpty()) {
                        // A window of this file, by its number among the |SYSTEM windows.
                        U8(j, 1);
                        U32(j, mlr::winhelp::ContextHash(s.target));
                        // A name that isn't in `windows` has index -1 and is written as 0xFF.
                        U8(j, unsigned(h.windows.indexOf(s.window)));
                    } else {
                        U8(j, s.window.isEmpty() ? 4 : 6);
                        U32(j, mlr::winhelp::ContextHash(s.target));
                        j += s.file + '\0';
                        if (!s.window.isEmpty())
                            j += s.window + '\0';
                    }
                    U8(cmds, 0xEF);
                    // Counts only the bytes after this field, unlike the length of a macro.
                    U16(cmds, unsigned(j.size()));
                    cmds += j;
                    text += s.text + '\0';
                    U8(cmds, 0x89);
                    break;
                }
                case Span::Cells: break;
                }
            }
            // Only the first span is looked at; what the loop gathered for the paragraph is
            // dropped by the `continue`.
            if (!para.isEmpty() && para[0].kind == Span::Cells) {
                // One table row: each cell a paragraph of its own setting, then the row's end.
                const QList<QByteArray>& cells = para[0].cells;
                QByteArray d1;
                QByteArray d2;
                QByteArray cellData;
                for (qsizetype c = 0; c < cells.size(); ++c) {
                    U16(cellData, unsigned(c));
                    U16(cellData, 0);
                    U8(cellData, 0);
                    U8(cellData, 0); U8(cellData, 0x80); U16(cellData, 0); U16(cellData, 0);
                    // Two zeros a cell, one for the 0x82 that ends its paragraph and one for the
                    // 0xFF that ends its commands.
                    d2 += cells[c] + '\0';
                    U8(cellData, 0x82);
                    d2 += '\0';
                    U8(cellData, 0xFF);
                }
                // Stands where the next cell's column number would be and so ends the row.
                U16(cellData, 0xFFFF);
                CU32(d1, uint32_t(d2.size()));
                CU16(d1, unsigned(d2.size()));
                U8(d1, unsigned(cells.size()));
                U8(d1, 1);
                for (qsizetype c = 0; c < cells.size(); ++c) {
                    U16(d1, c == 0 ? 10 : 20);
                    U16(d1, 150);
                }
                links.append(Link{0x23, d1 + cellData, d2});
                continue;
            }
            text += '\0';
            U8(cmds, 0x82);
            text += '\0';
            U8(cmds, 0xFF);
            QByteArray d1;
            CU32(d1, uint32_t(text.size()));
            // Paragraphs of 3.0 carry one length, later ones a second as well. The second is a
            // CU16, so a paragraph's text must stay below 32768 bytes.
            if (!old)
                CU16(d1, unsigned(text.size()));
            U8(d1, 0); U8(d1, 0x80); U16(d1, 0); U16(d1, 0);
            links.append(Link{old ? 1 : 0x20, d1 + cmds, text});
        }
    }
    // It has no title and isn't in `topicLink`, so no topic offset refers to it. Thanks to it
    // there is a link even without topics.
    links.append(Link{2, QByteArray(old ? 12 : 28, '\0'), QByteArray()}); // the closing link

    QByteArray stream;
    QList<qsizetype> at;
    QList<qsizetype> sizes;
    for (const Link& l : links) {
        QByteArray d2 = phrased ? PhraseEncode(l.data2, h) : l.data2;
        // The link header gives the stored and the unpacked length, so equal lengths show that the
        // text is not compressed.
        if (d2.size() >= l.data2.size())
            d2 = l.data2; // stored as it is when compression would not make it shorter
        at.append(stream.size());
        sizes.append(21 + l.data1.size() + d2.size());
        QByteArray b;
        // The header's 21 bytes are five 32-bit fields and the type. In order: the whole link, the
        // unpacked size of data2, two positions, where data2 begins, and the type.
        U32(b, uint32_t(21 + l.data1.size() + d2.size()));
        U32(b, uint32_t(l.data2.size()));
        U32(b, 0);
        U32(b, 0); // next, patched below
        U32(b, uint32_t(21 + l.data1.size()));
        U8(b, unsigned(l.type));
        stream += b + l.data1 + d2;
    }
    // Blocks: plain ones hold a fixed share of the stream, LZ77 ones as much as fits in their
    // bytes (at most 16 KB); positions count from each block's start either way.
    QByteArray fixed(stream.size(), '\0');
    // Marks the next-position field, 12 bytes into a link, so that the compressor writes it as
    // literals whatever it holds.
    for (qsizetype a : at)
        fixed.replace(a + 12, 4, QByteArray(4, '\1'));
    QList<qsizetype> blockStart{0};
    auto split = [&] {
        QList<qsizetype> starts{0};
        // Plain blocks are cut at fixed distances, so a link may run over from one block into the
        // next.
        if (!lz77) {
            for (qsizetype b = ds; b < stream.size(); b += ds)
                starts.append(b);
            return starts;
        }
        for (qsizetype from = 0;;) {
            qsizetype took = 0;
            // Offers up to 16 KB and learns how much went into one block; the next block starts
            // there. The mask is cut at the same place, so it still lines up with the bytes.
            Lz77Compress(stream.mid(from, ds), blockSize - 12, &took, fixed.mid(from, ds));
            from += took;
            if (from >= stream.size())
                return starts;
            starts.append(from);
        }
    };
    // The last block that starts at or before the position: with starts 0 and 4084, 4083 is in
    // block 0 and 4084 in block 1.
    auto blockOf = [&](qsizetype linear) {
        return qsizetype(std::upper_bound(blockStart.begin(), blockStart.end(), linear) - blockStart.begin()) - 1;
    };
    // Turns a place in the stream into the position a file stores. Old files count real bytes of
    // |TOPIC: 3000 is 964 into block 1, so 2048 + 12 + 964 = 3024. Newer ones count decompressed
    // bytes: with plain 4 KB blocks 5000 becomes 12 + 4084 + 916 = 5012. With LZ77 a block counts
    // as 16384 even if it holds less.
    auto raw = [&](qsizetype linear) {
        const qsizetype b = blockOf(linear);
        return old ? b * blockSize + 12 + (linear - blockStart[b]) : 12 + b * ds + (linear - blockStart[b]);
    };
    // Overwrites in place and leaves the length alone, so the positions in `at` stay valid.
    auto patch = [&](qsizetype where, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            stream[where + k] = char((v >> (8 * k)) & 0xFF);
    };
    // The links' next positions depend on the blocks: kept out of the matches, they cannot move
    // the blocks when they are filled in.
    blockStart = split();
    for (qsizetype i = 0; i < links.size(); ++i) {
        const bool lastLink = i + 1 == links.size();
        // Old files store the distance to the next link, newer ones its position. 0xFFFFFFFF marks
        // the last link in both.
        if (old)
            patch(at[i] + 12, lastLink ? 0xFFFFFFFF : uint32_t(raw(at[i + 1]) - raw(at[i])));
        else
            patch(at[i] + 12, lastLink ? 0xFFFFFFFF : uint32_t(raw(at[i + 1])));
    }
    // Topic offsets: the block and the characters of the block's text records before the link.
    QList<uint32_t> offsets;
    {
        qsizetype block = -1;
        uint32_t chars = 0;
        qsizetype next = 0;
        for (qsizetype i = 0; i < links.size(); ++i) {
            const qsizetype b = blockOf(at[i]);
            // A link counts for the block it starts in, with its whole text, even when it runs on
            // into the next.
            if (b != block) {
                block = b;
                chars = 0;
            }
            if (next < topicLink.size() && topicLink[next] == i) {
                // A topic that starts in block 2 after 300 characters gets 2 * 32768 + 300 =
                // 65836. The offset is taken before the topic's own text is counted.
                offsets.append(uint32_t(b) * 0x8000 + chars);
                ++next;
            }
            // Topic headers are left out, so titles don't count. The length is that of the
            // unpacked text.
            if (links[i].type != 2)
                chars += uint32_t(links[i].data2.size());
        }
    }
    QByteArray topic;
    for (qsizetype b = 0; b < blockStart.size(); ++b) {
        const qsizetype end = b + 1 < blockStart.size() ? blockStart[b + 1] : stream.size();
        QByteArray body = stream.mid(blockStart[b], end - blockStart[b]);
        if (lz77) {
            // The same call as the split made, so the block ends where the split said.
            qsizetype took = 0;
            body = Lz77Compress(stream.mid(blockStart[b], ds), blockSize - 12, &took, fixed.mid(blockStart[b], ds));
        }
        QByteArray header;
        U32(header, 0xFFFFFFFF);
        U32(header, uint32_t(12 + b * ds));
        U32(header, 0xFFFFFFFF);
        QByteArray block = header + body;
        Q_ASSERT(block.size() <= blockSize);
        // Blocks before the last are filled up, so that block b starts at b * blockSize; the last
        // one ends with its content.
        if (b + 1 < blockStart.size())
            block.append(blockSize - block.size(), '\0');
        topic += block;
    }

    QList<std::pair<QByteArray, QByteArray>> files;
    files.append({"|TOPIC", topic});
    QByteArray sys;
    U16(sys, 0x036C);
    U16(sys, unsigned(h.minor));
    U16(sys, 1);
    U32(sys, 0);
    U16(sys, old ? 0 : unsigned(h.flags));
    if (old) {
        sys += h.title + '\0';
    } else {
        // Newer |SYSTEM files are a row of records, each with type, length and data; the old one
        // has just the title after the header.
        auto record = [&](int type, const QByteArray& d) {
            U16(sys, unsigned(type));
            U16(sys, unsigned(d.size()));
            sys += d;
        };
        record(1, h.title + '\0');
        record(2, h.copyright + '\0');
        for (const QByteArray& w : h.windows) {
            QByteArray rec;
            U16(rec, 0x0002); // the name is valid
            rec += QByteArray(10, '\0');
            // Cut to 8 characters and filled to 9, so a zero ends the name. The order of these
            // records gives the numbers that External spans store.
            rec += w.left(8).leftJustified(9, '\0');
            rec += QByteArray(51, '\0');
            rec += QByteArray(10 + 8, '\0');
            record(6, rec);
        }
        if (h.charset) {
            QByteArray c;
            U16(c, unsigned(h.charset));
            record(11, c);
        }
    }
    files.append({"|SYSTEM", sys});

    // Only the table is shortened; the text above was encoded with all of `h.phrases`.
    const QList<QByteArray> stored = h.phrasesStored < 0 ? h.phrases : h.phrases.mid(0, h.phrasesStored);
    if (h.phrasing == Phrasing::Plain || h.phrasing == Phrasing::Lz77) {
        QByteArray p;
        U16(p, unsigned(stored.size()));
        U16(p, 0x0100);
        QByteArray text;
        for (const QByteArray& ph : stored)
            text += ph;
        if (h.phrasing == Phrasing::Lz77)
            U32(p, uint32_t(text.size()));
        // Offsets count from the start of the offset table, which has one entry more than there
        // are phrases, the last marking the end. The sample's five phrases give 12, 22, 26, 32, 39
        // and 47.
        qsizetype off = 2 * (stored.size() + 1);
        U16(p, unsigned(off));
        for (const QByteArray& ph : stored) {
            off += ph.size();
            U16(p, unsigned(off));
        }
        // Only the phrase text is packed; the counts and offsets before it stay plain.
        p += h.phrasing == Phrasing::Lz77 ? Lz77Compress(text) : text;
        files.append({"|Phrases", p});
    } else if (h.phrasing == Phrasing::Hall) {
        const int bc = 4;
        QList<bool> bits;
        QByteArray image;
        for (const QByteArray& ph : stored) {
            // Stores length - 1 as a row of ones for the multiples of 16, a zero, and the 4 low
            // bits, lowest first. Length 20 gives 19, so 1, 0, then 1 1 0 0. A phrase needs at
            // least one byte.
            const int n = int(ph.size()) - 1;
            for (int q = 0; q < n >> bc; ++q)
                bits.append(true);
            bits.append(false);
            for (int b = 0; b < bc; ++b)
                bits.append(((n & ((1 << bc) - 1)) >> b) & 1);
            image += ph;
        }
        // The bits fill whole 32-bit words from the lowest bit up. The sample's five lengths take
        // 5 bits each, 25 in all, so one word.
        QByteArray words((bits.size() + 31) / 32 * 4, '\0');
        for (qsizetype i = 0; i < bits.size(); ++i)
            if (bits[i])
                words[(i / 32) * 4 + (i % 32) / 8] = char(words[(i / 32) * 4 + (i % 32) / 8] | (1 << (i % 8)));
        const QByteArray packed = Lz77Compress(image);
        QByteArray idx;
        U32(idx, 1);
        U32(idx, uint32_t(stored.size()));
        U32(idx, uint32_t(words.size()));
        U32(idx, uint32_t(image.size()));
        U32(idx, uint32_t(packed.size()));
        U32(idx, 0);
        // A reader needs this to know how many low bits follow the zero of each length.
        U16(idx, bc);
        U16(idx, 0x4A00);
        files.append({"|PhrIndex", idx + words});
        files.append({"|PhrImage", packed});
    }

    if (old) {
        QByteArray tomap;
        // Entry 0 is the position of the first topic. Without topics value(0) gives 0, which is
        // the closing link.
        U32(tomap, uint32_t(raw(at[topicLink.value(0)])));
        // Fills entries 1 to 15, so that topic i has entry 16 + i, the number the jumps of old
        // files use.
        for (int n = 1; n < 16; ++n)
            U32(tomap, 0);
        for (qsizetype i = 0; i < h.topics.size(); ++i)
            U32(tomap, uint32_t(raw(at[topicLink[i]])));
        files.append({"|TOMAP", tomap});
    } else {
        QList<Entry> context;
        QList<std::pair<uint32_t, uint32_t>> pairs;
        for (qsizetype i = 0; i < h.topics.size(); ++i)
            if (!h.topics[i].context.isEmpty())
                pairs.append({mlr::winhelp::ContextHash(h.topics[i].context), offsets[i]});
        // The tree needs its hashes in order as numbers; comparing the stored keys as bytes would
        // not do, as they have the low byte first.
        std::sort(pairs.begin(), pairs.end());
        for (const auto& [hash, off] : pairs) {
            QByteArray k, v;
            U32(k, hash);
            U32(v, off);
            context.append(Entry{k, v});
        }
        files.append({"|CONTEXT", BTree(context, 2048, "L4")});

        QList<Entry> titles;
        // Topics were laid out in this order, so their offsets already ascend and need no sorting.
        for (qsizetype i = 0; i < h.topics.size(); ++i) {
            QByteArray k;
            U32(k, offsets[i]);
            titles.append(Entry{k, h.topics[i].title + '\0'});
        }
        files.append({"|TTLBTREE", BTree(titles, 2048, "Lz")});

        // The map puts the keywords in byte order, capitals before small letters, and collects the
        // offsets in topic order.
        QMap<QByteArray, QList<uint32_t>> keywords;
        for (qsizetype i = 0; i < h.topics.size(); ++i)
            for (const QByteArray& k : h.topics[i].keywords)
                keywords[k].append(offsets[i]);
        // Without keywords neither of the two files is written.
        if (!keywords.isEmpty()) {
            QList<Entry> kw;
            QByteArray data;
            for (auto it = keywords.cbegin(); it != keywords.cend(); ++it) {
                QByteArray v;
                U16(v, unsigned(it.value().size()));
                // The byte position in |KWDATA, taken before this keyword's offsets are added. In
                // the sample "Printing, Margins" has 1 offset at 0, "device" 1 at 4 and "widget" 2
                // at 8.
                U32(v, uint32_t(data.size()));
                for (uint32_t off : it.value())
                    U32(data, off);
                kw.append(Entry{it.key() + '\0', v});
            }
            files.append({"|KWBTREE", BTree(kw, 2048, "F24")});
            files.append({"|KWDATA", data});
        }
        if (!h.map.isEmpty()) {
            QByteArray m;
            U16(m, unsigned(h.map.size()));
            for (const auto& [number, t] : h.map) {
                U32(m, uint32_t(number));
                U32(m, offsets[t]);
            }
            files.append({"|CTXOMAP", m});
        }
    }
    for (const Bitmap& b : h.bitmaps)
        files.append({(old ? "bm" : "|bm") + QByteArray::number(b.number), PictureFile(b)});
    files += h.files;
    return FileSystem(files);
}

inline Topic MakeTopic(const QByteArray& context, const QByteArray& title, QList<QList<Span>> paragraphs,
                            QList<QByteArray> keywords = {})
{
    // The values go in by position, so their order has to match the fields of Topic.
    return Topic{context, title, std::move(paragraphs), std::move(keywords)};
}

inline Span T(const QByteArray& s) { return Span{Span::Text, s, {}, 0}; }

// Three topics that jump to each other, with words the phrase tables can take.
inline Help SampleHelp()
{
    // `phrasing` stays None, so the phrases have no effect until a caller picks another kind.
    Help h;
    // "the widget" overlaps the two phrases after it, so the rule of the longest match comes into
    // play. Case counts: "The widget" only takes "widget".
    h.phrases = {"the widget", "the ", "widget", "margins", "printing"};
    h.topics = {
        MakeTopic("intro", "Introduction",
                  {{T("Introduction")},
                   {T("The widget is small. See "), Span{Span::Jump, "printing", "printing", 0}, T(" for the margins.")},
                   {T("A "), Span{Span::Popup, "glossary term", "glossary", 0}, T(" and "),
                    Span{Span::Macro, "a macro", "CloseWindow()", 0}, T(" end here.")}},
                  {"widget", "device"}),
        MakeTopic("printing", "Printing",
                  {{T("Printing")}, {T("Printing the widget needs paper; margins are set before printing.")}},
                  {"Printing, Margins", "widget"}),
        MakeTopic("glossary", "Glossary", {{T("Glossary")}, {T("A glossary term is a term of the glossary.")}}),
    };
    // Number 10 leads to the topic Printing and 20 to Glossary.
    h.map = {{10, 1}, {20, 2}};
    return h;
}

} // namespace hlpfixture
