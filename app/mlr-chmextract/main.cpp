// The helper that unpacks a compiled HTML help file: "extractall <chm> <folder>", exit
// code 0 on success. On a damaged or hostile file it prints the reason and exits with 1,
// having written nothing.
//
// The names come from every listing chunk (PMGL) of the file's directory, read here, and
// not only from the chain that starts at the header's first-listing field: chmcmd writes 1
// there although chunk 0 holds entries too, which chm_enumerate then never reaches. The
// objects are fetched through chmlib by name, or from the listing entry when the name
// can't be resolved.
#include "libs/common/MlrUtils.h"
#include "libs/platform/zip/ZipReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QStringList>
#include <bit>
#include <chm_lib.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kMaxEntries = 200000;
constexpr qint64 kMaxEntryBytes = 256ll * 1024 * 1024;
constexpr qint64 kMaxTotalBytes = 2048ll * 1024 * 1024;
constexpr quint32 kMaxChunkBytes = 1024 * 1024;

struct Failure {
    QString reason;
};

quint32 U32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        throw Failure{QStringLiteral("The file's directory is damaged")};
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

quint64 U64(const QByteArray& b, qsizetype at) { return U32(b, at) | (static_cast<quint64>(U32(b, at + 4)) << 32); }

// A directory number: seven bits a byte, most significant first, the top bit set on all
// bytes but the last.
quint64 EncInt(const QByteArray& b, qsizetype& at, qsizetype end)
{
    quint64 v = 0;
    for (int n = 0; n < 10; ++n) {
        if (at >= end)
            throw Failure{QStringLiteral("The file's directory is damaged")};
        const unsigned char c = static_cast<unsigned char>(b[at++]);
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80))
            return v;
    }
    throw Failure{QStringLiteral("The file's directory is damaged")};
}

struct Listed {
    QByteArray name;
    chmUnitInfo unit{};
};

// Every entry of every listing chunk, in chunk order.
std::vector<Listed> ReadListing(const QString& aFile)
{
    QFile f(aFile);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure{QStringLiteral("The file can't be read")};
    const QByteArray head = f.read(0x60);
    if (head.size() < 0x58 || !head.startsWith("ITSF"))
        throw Failure{QStringLiteral("The file is no compiled HTML help file")};
    const quint64 dirOffset = U64(head, 0x48);
    const quint64 dirLength = U64(head, 0x50);
    if (dirOffset > static_cast<quint64>(f.size()) || dirLength > static_cast<quint64>(f.size()) - dirOffset)
        throw Failure{QStringLiteral("The file's directory lies outside the file")};
    f.seek(static_cast<qint64>(dirOffset));
    const QByteArray dir = f.read(static_cast<qint64>(dirLength));
    if (dir.size() < 0x54 || !dir.startsWith("ITSP"))
        throw Failure{QStringLiteral("The file's directory is damaged")};
    const quint32 headerLength = U32(dir, 0x08);
    const quint32 chunkLength = U32(dir, 0x10);
    if (chunkLength < 20 || chunkLength > kMaxChunkBytes || headerLength > static_cast<quint32>(dir.size()))
        throw Failure{QStringLiteral("The file's directory is damaged")};
    // chmlib doesn't go by the directory's count of chunks (a file may give none and still
    // have chmlib find its compression data): every chunk the directory holds is read, and
    // the chunks chmlib starts its look-ups from, or an index chunk leads to, must be among
    // them, so that what it reads is what was checked here.
    const qint64 chunks = (dir.size() - headerLength) / chunkLength;
    // The index's root (-1: none) and the first listing chunk.
    for (const qsizetype field : {0x1C, 0x20})
        if (const qint32 no = static_cast<qint32>(U32(dir, field)); no < -1 || no >= chunks)
            throw Failure{QStringLiteral("The file's directory is damaged")};
    // Where a chunk's entries start and end: behind its header, up to its free space.
    const auto entries = [&](qsizetype aStart, quint32 aHeaderBytes) -> std::pair<qsizetype, qsizetype> {
        const quint32 freeSpace = U32(dir, aStart + 4);
        if (freeSpace > chunkLength - aHeaderBytes)
            throw Failure{QStringLiteral("The file's directory is damaged")};
        return {aStart + aHeaderBytes, aStart + chunkLength - freeSpace};
    };
    std::vector<Listed> listed;
    std::map<qint64, std::vector<qint64>> index; // the chunks each index chunk leads to
    for (qint64 c = 0; c < chunks; ++c) {
        const qsizetype start = static_cast<qsizetype>(headerLength) + static_cast<qsizetype>(c) * chunkLength;
        if (std::memcmp(dir.constData() + start, "PMGI", 4) == 0) {
            auto [at, end] = entries(start, 8);
            while (at < end) {
                const quint64 nameLength = EncInt(dir, at, end);
                if (nameLength > static_cast<quint64>(end - at))
                    throw Failure{QStringLiteral("The file's directory is damaged")};
                at += static_cast<qsizetype>(nameLength);
                const quint64 no = EncInt(dir, at, end);
                if (no >= static_cast<quint64>(chunks))
                    throw Failure{QStringLiteral("The file's directory is damaged")};
                index[c].push_back(static_cast<qint64>(no));
            }
            continue;
        }
        if (std::memcmp(dir.constData() + start, "PMGL", 4) != 0)
            continue;
        auto [at, end] = entries(start, 20);
        while (at < end) {
            const quint64 nameLength = EncInt(dir, at, end);
            if (nameLength == 0 || nameLength > CHM_MAX_PATHLEN || at + static_cast<qsizetype>(nameLength) > end)
                throw Failure{QStringLiteral("The file's directory is damaged")};
            Listed l;
            l.name = dir.mid(at, static_cast<qsizetype>(nameLength));
            at += static_cast<qsizetype>(nameLength);
            l.unit.space = static_cast<int>(EncInt(dir, at, end));
            l.unit.start = static_cast<LONGUINT64>(EncInt(dir, at, end));
            l.unit.length = static_cast<LONGUINT64>(EncInt(dir, at, end));
            std::memcpy(l.unit.path, l.name.constData(), static_cast<size_t>(l.name.size()));
            l.unit.path[l.name.size()] = 0;
            listed.push_back(l);
            if (static_cast<qint64>(listed.size()) > kMaxEntries)
                throw Failure{QStringLiteral("The file lists more than %1 entries").arg(kMaxEntries)};
        }
    }
    // chmlib walks down the index from its root without noting where it has been: an index
    // chunk that leads back to itself, however far round, would have it look up a name for
    // ever.
    std::map<qint64, int> walked; // 1: on the way down, 2: everything below it seen
    for (const auto& [top, unused] : index) {
        std::vector<std::pair<qint64, size_t>> path{{top, 0}};
        while (!path.empty()) {
            auto& [chunk, next] = path.back();
            int& state = walked[chunk];
            const auto children = index.find(chunk);
            if (state == 2 || children == index.end() || next == children->second.size()) {
                state = 2;
                path.pop_back();
                continue;
            }
            state = 1;
            const qint64 child = children->second[next++];
            const auto seen = walked.find(child);
            if (seen != walked.end() && seen->second == 1)
                throw Failure{QStringLiteral("The file's directory is damaged")};
            path.emplace_back(child, 0);
        }
    }
    return listed;
}

// chmlib reads the LZX control data and reset table in chm_open and divides by the window
// size and the block length they give, without checking for a record it couldn't read or
// for zero: such a file would end this program with a division by zero. They are read here
// first, from the uncompressed section as chmlib reads them, and refused when chmlib would
// divide by zero. Each record is checked by its own size: the control data is a few words,
// while the reset table holds 8 bytes for every 32 KB block after its 0x28-byte header, so
// it grows with the content.
constexpr qint64 kControlDataMaxBytes = 0x100; // chmlib's buffer; it won't open a file with more
constexpr qint64 kResetTableHeaderBytes = 0x28;
constexpr quint64 kLzxFrameBytes = 0x8000;

void CheckCompressionData(const QString& aFile, const std::vector<Listed>& aListed)
{
    QFile f(aFile);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure{QStringLiteral("The file can't be read")};
    const QByteArray head = f.read(0x60);
    // Version 3 headers name where the content starts; older ones end at the directory.
    const quint64 dataOffset = U32(head, 4) >= 3 && head.size() >= 0x60 ? U64(head, 0x58) : U64(head, 0x48) + U64(head, 0x50);
    const quint64 fileSize = static_cast<quint64>(f.size());
    // The first aRead bytes of the record, which must lie whole inside the file.
    const auto record = [&](const Listed& l, qint64 aRead) {
        const quint64 length = l.unit.length;
        if (l.unit.space != 0 || dataOffset > fileSize || l.unit.start > fileSize - dataOffset ||
            length > fileSize - dataOffset - l.unit.start || static_cast<quint64>(aRead) > length)
            throw Failure{QStringLiteral("The file's compression data is damaged")};
        QByteArray bytes;
        if (f.seek(static_cast<qint64>(dataOffset + l.unit.start)))
            bytes = f.read(aRead);
        if (bytes.size() != aRead)
            throw Failure{QStringLiteral("The file's compression data is damaged")};
        return bytes;
    };
    // Without a reset table chmlib reads no compressed object.
    quint64 compressedContent = 0;
    for (const Listed& l : aListed) {
        if (qstricmp(l.name.constData(), "::DataSpace/Storage/MSCompressed/ControlData") == 0) {
            if (l.unit.length > static_cast<quint64>(kControlDataMaxBytes))
                throw Failure{QStringLiteral("The file's compression data is damaged")};
            const QByteArray c = record(l, static_cast<qint64>(l.unit.length));
            if (c.size() < 0x18)
                throw Failure{QStringLiteral("The file's compression data is damaged")};
            // Version 2 counts in 32 KB units; chmlib multiplies in 32 bits, as here.
            const quint32 unit = U32(c, 0x08) == 2 ? 0x8000 : 1;
            const quint32 resetInterval = U32(c, 0x0C) * unit, windowSize = U32(c, 0x10) * unit;
            // chmlib takes the window's lowest set bit as its size and has no decoder (and
            // then writes through a null one) for a window outside 2^15 to 2^21.
            const int windowBits = std::countr_zero(windowSize);
            if (windowBits < 15 || windowBits > 21)
                throw Failure{QStringLiteral("The file's compression data is damaged")};
            // A reset interval it takes (a multiple of half the window) gives the blocks
            // between resets as interval / (window / 2) * windows per reset, by which it
            // divides a block's number: a count of zero (none per reset, or a product that
            // wraps) ends the program.
            const quint32 halfWindow = windowSize / 2;
            if (resetInterval != 0 && resetInterval % halfWindow == 0 && resetInterval / halfWindow * U32(c, 0x14) == 0)
                throw Failure{QStringLiteral("The file's compression data is damaged")};
        } else if (qstricmp(l.name.constData(), "::DataSpace/Storage/MSCompressed/Transform/"
                                                "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable") == 0) {
            // chmlib ignores a reset table it can't read or of another version.
            if (l.unit.space != 0 || l.unit.length < static_cast<quint64>(kResetTableHeaderBytes))
                continue;
            const QByteArray r = record(l, kResetTableHeaderBytes);
            if (U32(r, 0) != 2)
                continue;
            // chmlib looks a block's start up at table offset + 8 * block in the record.
            const quint64 blocks = U32(r, 4), tableOffset = U32(r, 0x0C);
            if (U64(r, 0x20) == 0 || tableOffset + 8 * blocks > l.unit.length)
                throw Failure{QStringLiteral("The file's compression data is damaged")};
            // LZX in a CHM decodes 32 KB frames. chmlib takes the block length as written and
            // decodes every block from the last reset up to the one an object starts in: a
            // length of a few bytes (and an object far into the content) has it decode
            // thousands of blocks for one page, 13 s for a 9 KB file. The content the table
            // covers is its blocks, and no object may lie beyond it.
            if (U64(r, 0x20) != kLzxFrameBytes || U64(r, 0x10) > blocks * kLzxFrameBytes)
                throw Failure{QStringLiteral("The file's compression data is damaged")};
            compressedContent = U64(r, 0x10);
        }
    }
    for (const Listed& l : aListed)
        if (l.unit.space == 1 && l.unit.length > 0 &&
            (l.unit.start > compressedContent || l.unit.length > compressedContent - l.unit.start))
            throw Failure{QStringLiteral("The entry \"%1\" lies beyond the file's compressed content").arg(QString::fromUtf8(l.name))};
}

struct Planned {
    Listed entry;
    QString relative;
};

void ExtractAll(const QString& aFile, const QString& aFolder)
{
    if (!QFileInfo(aFolder).isDir())
        throw Failure{QStringLiteral("The folder \"%1\" doesn't exist").arg(aFolder)};
    // Every name and size is checked before anything is written.
    std::vector<Planned> plan;
    qint64 total = 0;
    const std::vector<Listed> listed = ReadListing(aFile);
    CheckCompressionData(aFile, listed);
    for (const Listed& l : listed) {
        const QString name = QString::fromUtf8(l.name);
        // "::DataSpace/..." and the like are the file's own storage; folders end with "/".
        if (!name.startsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('/')))
            continue;
        QString why;
        const QString relative = mlr::zip::CheckedEntryName(name.mid(1), why);
        if (relative.isEmpty())
            throw Failure{why.replace(QStringLiteral("\"") + name.mid(1) + QStringLiteral("\""), QStringLiteral("\"") + name + QStringLiteral("\""))};
        if (static_cast<qint64>(l.unit.length) > kMaxEntryBytes)
            throw Failure{QStringLiteral("The entry \"%1\" is larger than %2 bytes").arg(name).arg(kMaxEntryBytes)};
        total += static_cast<qint64>(l.unit.length);
        if (total > kMaxTotalBytes)
            throw Failure{QStringLiteral("The entries up to \"%1\" are larger than %2 bytes").arg(name).arg(kMaxTotalBytes)};
        try {
            mlr::ConfinedPath(aFolder, relative);
        } catch (const std::exception&) {
            throw Failure{QStringLiteral("The entry \"%1\" leaves the folder").arg(name)};
        }
        plan.push_back({l, relative});
    }

    std::unique_ptr<chmFile, void (*)(chmFile*)> chm(chm_open(QFile::encodeName(aFile).constData()), chm_close);
    if (!chm)
        throw Failure{QStringLiteral("The file can't be opened as a compiled HTML help file")};
    // Pages share compressed blocks: keeping more of them decoded saves decoding them again.
    chm_set_param(chm.get(), CHM_PARAM_MAX_BLOCKS_CACHED, 64);
    QStringList made;
    QSet<QString> folders;
    try {
        for (const Planned& p : plan) {
            chmUnitInfo unit{};
            if (chm_resolve_object(chm.get(), p.entry.name.constData(), &unit) != CHM_RESOLVE_SUCCESS)
                unit = p.entry.unit;
            QByteArray bytes;
            if (unit.length > 0) {
                if (static_cast<qint64>(unit.length) > kMaxEntryBytes)
                    throw Failure{QStringLiteral("The entry \"%1\" is larger than %2 bytes").arg(p.entry.name).arg(kMaxEntryBytes)};
                bytes.resize(static_cast<qsizetype>(unit.length));
                const LONGINT64 got = chm_retrieve_object(chm.get(), &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                                          static_cast<LONGINT64>(unit.length));
                if (got != static_cast<LONGINT64>(unit.length))
                    throw Failure{QStringLiteral("The entry \"%1\" can't be read").arg(QString::fromUtf8(p.entry.name))};
            }
            // Checked above; this extraction makes only plain files and folders, no links.
            const QString path = QDir(aFolder).absoluteFilePath(p.relative);
            const QString parent = QFileInfo(path).absolutePath();
            if (!folders.contains(parent)) {
                QDir().mkpath(parent);
                folders.insert(parent);
            }
            QFile out(path);
            if (QFileInfo(path).isSymLink() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                out.write(bytes) != bytes.size())
                throw Failure{QStringLiteral("The entry \"%1\" can't be written").arg(QString::fromUtf8(p.entry.name))};
            made << path;
        }
    } catch (...) {
        for (const QString& f : made)
            QFile::remove(f);
        throw;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "extractall") != 0) {
        std::fputs("usage: mlr-chmextract extractall <chm file> <folder>\n", stderr);
        return 2;
    }
    try {
        ExtractAll(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    } catch (const Failure& f) {
        std::fprintf(stdout, "%s\n", f.reason.toUtf8().constData());
        std::fflush(stdout);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stdout, "%s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
