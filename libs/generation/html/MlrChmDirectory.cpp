/*
 * Corrects the first and last listing chunk numbers in a compiled help file's directory header,
 * and tests which names can be read back through chmlib. The repair works on the whole file in
 * memory, checks offsets and sizes before following them, and rewrites the file only when a number
 * differs. The readability test opens the file by itself, so it sees a repair only if that was run
 * before.
 */
#include "libs/generation/html/MlrChmDirectory.h"
#include "libs/common/MlrUtils.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <QSet>
#include <chm_lib.h>
#include <cstring>
#include <memory>

namespace {

constexpr quint32 kMaxChunkBytes = 1024 * 1024;

// Reads four bytes, lowest first: 54 00 00 00 gives 0x54. The unsigned cast stops a byte of 0x80
// or more from being sign-extended over the others. The caller checks the range.
quint32 U32(const QByteArray& b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

void SetU32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

} // namespace

bool RepairChmListing(const QString& aChmFile, QString& aReason)
{
    QFile f(aChmFile);
    if (!f.open(QIODevice::ReadOnly)) {
        aReason = QStringLiteral("the file can't be read");
        return false;
    }
    QByteArray file = f.readAll();
    f.close();
    const auto damaged = [&] {
        aReason = QStringLiteral("its directory is damaged");
        return false;
    };
    if (file.size() < 0x58 || !file.startsWith("ITSF"))
        return damaged();
    const quint64 dirOffset = U32(file, 0x48) | (quint64(U32(file, 0x4C)) << 32);
    if (dirOffset + 0x54 > quint64(file.size()) || std::memcmp(file.constData() + dirOffset, "ITSP", 4) != 0)
        return damaged();
    const qsizetype itsp = qsizetype(dirOffset);
    const quint32 headerLength = U32(file, itsp + 0x08);
    const quint32 chunkLength = U32(file, itsp + 0x10);
    const quint32 chunks = U32(file, itsp + 0x2C);
    // A chunk's last field read below is at 16 and four bytes long, hence the minimum of 20. The
    // product is taken in 64 bits: 65536 chunks of 65536 bytes would wrap to 0 in 32.
    if (chunkLength < 20 || chunkLength > kMaxChunkBytes || quint64(itsp) + headerLength + quint64(chunks) * chunkLength > quint64(file.size()))
        return damaged();
    // The chain's ends: the listing chunk without a previous one, and the one without a next.
    qint64 first = -1, last = -1;
    for (quint32 c = 0; c < chunks; ++c) {
        const qsizetype at = itsp + qsizetype(headerLength) + qsizetype(c) * chunkLength;
        if (std::memcmp(file.constData() + at, "PMGL", 4) != 0)
            continue;
        // The lowest chunk without a previous one wins, and below the highest without a next. A
        // lone listing chunk is both.
        if (qint32(U32(file, at + 12)) == -1 && first < 0)
            first = c;
        if (qint32(U32(file, at + 16)) == -1)
            last = c;
    }
    if (first < 0 || last < 0)
        return damaged();
    if (U32(file, itsp + 0x20) == quint32(first) && U32(file, itsp + 0x24) == quint32(last))
        return true;
    SetU32(file, itsp + 0x20, quint32(first));
    SetU32(file, itsp + 0x24, quint32(last));
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file in
    // place.
    QSaveFile out(aChmFile);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit()) {
        aReason = QStringLiteral("the file can't be written: %1").arg(mlr::FileErrorReason(out));
        return false;
    }
    return true;
}

QStringList ChmNamesNotReadable(const QString& aChmFile, const QStringList& aNames)
{
    const std::unique_ptr<chmFile, void (*)(chmFile*)> chm(chm_open(QFile::encodeName(aChmFile).constData()), [](chmFile* h) {
        if (h)
            chm_close(h);
    });
    if (!chm)
        return aNames;
    QSet<QByteArray> listed;
    chm_enumerate(
        chm.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES,
        [](chmFile*, chmUnitInfo* ui, void* context) {
            // chmlib takes a plain function pointer, so the lambda can't capture and the set comes
            // in through the context argument.
            static_cast<QSet<QByteArray>*>(context)->insert(QByteArray(ui->path));
            return CHM_ENUMERATOR_CONTINUE;
        },
        &listed);
    QStringList missing;
    QByteArray buffer;
    for (const QString& name : aNames) {
        const QByteArray path = '/' + name.toUtf8();
        chmUnitInfo ui{};
        // A name must be both enumerated and resolved, since readers may use either way to find a
        // page.
        bool ok = listed.contains(path) && chm_resolve_object(chm.get(), path.constData(), &ui) == CHM_RESOLVE_SUCCESS;
        if (ok) {
            buffer.resize(qsizetype(ui.length));
            // An empty object passes without a read; otherwise the full length has to come back.
            ok = ui.length == 0
                || chm_retrieve_object(chm.get(), &ui, reinterpret_cast<unsigned char*>(buffer.data()), 0, LONGINT64(ui.length))
                    == LONGINT64(ui.length);
        }
        if (!ok)
            missing << name;
    }
    return missing;
}
