// The help file's internal file system, its B+ trees and the two packings every part shares.
#include "libs/platform/winhelp/HlpReader.h"

#include <QSet>

namespace mlr::winhelp {

namespace {

constexpr uint32_t kHelpMagic = 0x00035F3F;
constexpr uint16_t kBTreeMagic = 0x293B;
// This is the sum of the fields WalkBTree reads before the first page: 2+2+2+16+4+2+2+2+2+4 = 38.
// Page 0 starts right after them, so a change to the header reads must keep this in step.
constexpr qsizetype kBTreeHeaderSize = 38;
constexpr int kMaxLevels = 16;
constexpr int kMaxDirectoryFiles = 100000;

// The weight of each byte in the context hash: letters count alike in both cases, digits and a
// few signs have small weights, the rest follows the byte value.
int8_t HashWeight(uint8_t c)
{
    // Zero has to be listed here: the range rule below would give 0x30 a weight of 0, the same as
    // a null byte, while 0x31 to 0x39 get 1 to 9 from it.
    switch (c) {
    case 0x00: return 0;
    case 0x21: return 0x0B;
    case 0x2E: return 0x0C;
    case 0x30: return 0x0A;
    case 0x5B: return 0x0B;
    case 0x5C: return 0x0C;
    case 0x5D: return 0x0D;
    case 0x5E: return 0x0E;
    case 0x5F: return 0x0D;
    case 0xA4: return 0x0B;
    default: break;
    }
    // The sum wraps into a negative weight: a space, 0x20, gives 0xF0, which is -16 as int8_t.
    if (c < 0x30)
        return int8_t(c + 0xD0);
    if (c < 0x60)
        return int8_t(c - 0x30);
    // This shift folds the cases together: 0x61 - 0x50 and 0x41 - 0x30 both give 17.
    if (c < 0x80)
        return int8_t(c - 0x50);
    return int8_t(c - 0x30);
}

} // namespace

uint32_t ContextHash(const QByteArray& name)
{
    // The loop would leave 0 for an empty name, so its hash is set apart as 1.
    if (name.isEmpty())
        return 1;
    uint32_t hash = 0;
    for (char ch : name)
        hash = hash * 43u + uint32_t(int32_t(HashWeight(uint8_t(ch))));
    return hash;
}

QByteArray Lz77Decompress(const QByteArray& data, qsizetype cap, const QString& where)
{
    QByteArray out;
    // Only a first guess at the size; the cap keeps a large input from reserving more than may be
    // produced.
    out.reserve(qMin<qsizetype>(cap, data.size() * 4));
    const auto* src = reinterpret_cast<const uint8_t*>(data.constData());
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n && out.size() < cap) {
        const uint8_t flags = src[i++];
        // Flags are used from the lowest bit up, and the last group may hold fewer than eight
        // items, so both limits are tested again for each bit.
        for (int bit = 0; bit < 8 && i < n && out.size() < cap; ++bit) {
            if ((flags & (1 << bit)) == 0) {
                out.append(char(src[i++]));
                continue;
            }
            if (n - i < 2)
                throw HlpError(where + QStringLiteral(": LZ77 reference cut off at the end"));
            const unsigned word = unsigned(src[i]) | (unsigned(src[i + 1]) << 8);
            i += 2;
            // The low 12 bits hold the distance less 1, the high 4 the length less 3. Bytes 03 20
            // make the word 0x2003: go back 4 bytes and copy 5.
            const qsizetype distance = qsizetype(word & 0x0FFF) + 1;
            qsizetype length = qsizetype(word >> 12) + 3;
            if (distance > out.size())
                throw HlpError(where + QStringLiteral(": LZ77 reference before the block start"));
            // A reference that crosses the cap is shortened, not refused, so the output never
            // exceeds the cap.
            length = qMin(length, cap - out.size());
            // Byte by byte: a reference may overlap the bytes it produces.
            for (qsizetype k = 0; k < length; ++k)
                out.append(out.at(out.size() - distance));
        }
    }
    return out;
}

QByteArray RunLenDecompress(const QByteArray& data, qsizetype cap, const QString& where)
{
    QByteArray out;
    qsizetype i = 0;
    while (i < data.size() && out.size() < cap) {
        const uint8_t n = uint8_t(data[i++]);
        // With the high bit set, the low seven bits count literal bytes: 0x83 copies the next
        // three. Otherwise the byte is a repeat count: 05 41 gives five times 0x41.
        if (n & 0x80) {
            const qsizetype count = n & 0x7F;
            // The whole run must be present in the input, even when the cap lets only part of it
            // through.
            if (data.size() - i < count)
                throw HlpError(where + QStringLiteral(": run-length copy beyond the data"));
            out.append(data.constData() + i, qMin(count, cap - out.size()));
            i += count;
        } else {
            if (i >= data.size())
                throw HlpError(where + QStringLiteral(": run-length repeat beyond the data"));
            out.append(qMin<qsizetype>(n, cap - out.size()), data[i++]);
        }
    }
    return out;
}

// Entries carry no length that this walk knows of, so the callback must read exactly one entry
// from the reader it gets; the next call continues where it stopped.
void WalkBTree(const QByteArray& file, const QString& where, const std::function<void(HlpReader&)>& entry)
{
    HlpReader header(file, where);
    if (header.U16() != kBTreeMagic)
        header.Fail(QStringLiteral("not a B+ tree"));
    header.U16(); // flags
    const int pageSize = header.U16();
    header.Skip(16); // structure
    header.Skip(4);  // must be zero, page splits
    const int rootPage = header.I16();
    header.Skip(2);
    const int totalPages = header.I16();
    const int levels = header.I16();
    header.I32(); // total entries, not trusted
    if (pageSize < 16)
        header.Fail(QStringLiteral("page size %1 too small").arg(pageSize));
    // The product is taken in qsizetype so that it can't overflow an int. Once this holds, any
    // page number below totalPages lies wholly inside the file: 3 pages of 1024 bytes need 38 +
    // 3072 = 3110.
    if (totalPages < 0 || qsizetype(totalPages) * pageSize > file.size() - kBTreeHeaderSize)
        header.Fail(QStringLiteral("%1 pages of %2 bytes beyond the file").arg(totalPages).arg(pageSize));
    // An empty tree ends here, before its root page number is used.
    if (totalPages == 0 || levels == 0)
        return;
    if (levels < 0 || levels > totalPages || levels > kMaxLevels)
        header.Fail(QStringLiteral("%1 levels in %2 pages").arg(levels).arg(totalPages));

    // Shared by the descent and the leaf chain. Without it, a next link pointing back to an
    // earlier leaf would loop forever; with it, a walk reads at most totalPages pages.
    QSet<int> visited;
    auto pageReader = [&](int page) {
        if (page < 0 || page >= totalPages)
            header.Fail(QStringLiteral("page %1 outside its %2 pages").arg(page).arg(totalPages));
        if (visited.contains(page))
            header.Fail(QStringLiteral("page %1 reached twice").arg(page));
        visited.insert(page);
        const qsizetype begin = kBTreeHeaderSize + qsizetype(page) * pageSize;
        return HlpReader(file, where + QStringLiteral(" page %1").arg(page), begin, begin + pageSize);
    };

    int page = rootPage;
    // The level count includes the leaves: with 1 the root is itself a leaf and the loop is
    // skipped, with 3 two index pages are read.
    for (int level = 1; level < levels; ++level) {
        HlpReader index = pageReader(page);
        index.U16();
        index.I16();
        // Keys are ignored, since following the first child at each level leads to the start of
        // the leaf chain, from which the leaves are reached by their links.
        page = index.I16(); // the first child
    }
    while (page != -1) {
        HlpReader leaf = pageReader(page);
        leaf.U16();
        const int count = leaf.I16();
        leaf.I16();
        // The link is taken before the entries because it precedes them in the page; -1 ends the
        // chain.
        const int next = leaf.I16();
        if (count < 0)
            leaf.Fail(QStringLiteral("negative entry count"));
        for (int k = 0; k < count; ++k)
            entry(leaf);
        page = next;
    }
}

QList<HlpInternalFile> ReadInternalFiles(const QByteArray& helpFile)
{
    HlpReader header(helpFile, QStringLiteral("file header"));
    if (header.U32() != kHelpMagic)
        header.Fail(QStringLiteral("not a WinHelp file"));
    const uint32_t directoryStart = header.U32();

    // One internal file: its header's used size must fit in what the help file holds.
    auto internalFile = [&](uint32_t offset, const QString& name) {
        // The 9 bytes are the header read below, 4 + 4 + 1. The comparison is signed, so a help
        // file shorter than that gives a negative limit and is refused.
        if (offset < 16 || qsizetype(offset) > helpFile.size() - 9)
            throw HlpError(name + QStringLiteral(": offset %1 beyond the file").arg(offset));
        HlpReader fh(helpFile, name, offset);
        fh.U32(); // reserved space
        const uint32_t used = fh.U32();
        fh.U8();
        // Needed because mid() would quietly return fewer bytes if the size ran past the end.
        if (qsizetype(used) > fh.Remaining())
            fh.Fail(QStringLiteral("size %1 beyond the end of the file (%2 bytes left)").arg(used).arg(fh.Remaining()));
        return helpFile.mid(fh.Pos(), used);
    };

    // The directory is stored as an internal file too, so it passes the same checks before its
    // tree is walked.
    const QByteArray directory = internalFile(directoryStart, QStringLiteral("directory"));
    QList<HlpInternalFile> files;
    // Files never share bytes: a directory naming one place many times would copy it as often.
    qsizetype total = directory.size();
    WalkBTree(directory, QStringLiteral("directory"), [&](HlpReader& page) {
        if (files.size() >= kMaxDirectoryFiles)
            page.Fail(QStringLiteral("more than %1 files").arg(kMaxDirectoryFiles));
        HlpInternalFile f;
        f.name = page.CString();
        const uint32_t offset = page.U32();
        f.data = internalFile(offset, QString::fromLatin1(f.name));
        total += f.data.size();
        // Tested after each copy, so at most one file is copied past the limit before the walk
        // stops.
        if (total > helpFile.size())
            page.Fail(QStringLiteral("internal files larger together than the file"));
        files.append(std::move(f));
    });
    return files;
}

} // namespace mlr::winhelp
