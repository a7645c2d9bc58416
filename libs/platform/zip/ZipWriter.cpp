/*
 * Builds a zip archive in a libzip memory buffer and puts it on disk in one step. The constructor
 * opens the archive over that buffer, Add hands it private copies of the entries, and Commit
 * closes it, reads the buffer back and saves the bytes. The first error is kept and makes later
 * Add and Commit calls fail, and after a successful close the writer takes no more entries.
 */
#include "libs/platform/zip/ZipWriter.h"

#include "libs/common/MlrInterrupt.h"
#include "libs/common/MlrUtils.h"

#include <QSaveFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace mlr::zip {

ZipWriter::ZipWriter(QString target) : m_target(std::move(target))
{
    // The archive is built in memory and written out in one piece by Commit.
    zip_error_t error;
    zip_error_init(&error);
    m_buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (m_buffer) {
        // The archive takes over one reference and drops it when it closes; this second one keeps
        // the buffer alive for Commit to read.
        zip_source_keep(m_buffer);
        m_archive = zip_open_from_source(m_buffer, ZIP_TRUNCATE, &error);
    }
    if (!m_archive)
        m_error = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter()
{
    if (m_archive)
        zip_discard(m_archive);
    if (m_buffer)
        zip_source_free(m_buffer);
}

bool ZipWriter::Fail(const QString& what)
{
    if (m_error.isEmpty())
        m_error = what;
    return false;
}

bool ZipWriter::Add(const QString& name, const QByteArray& data, bool compress)
{
    if (!m_archive || !m_error.isEmpty())
        return Fail(QStringLiteral("The archive could not be created."));
    // libzip reads entry data only at zip_close, when the caller's array may be gone, hence the
    // copy. At least one byte is asked for, since malloc(0) may return null and an empty entry
    // would look like lack of memory.
    void* copy = std::malloc(static_cast<size_t>(std::max<qsizetype>(data.size(), 1)));
    if (!copy)
        return Fail(QStringLiteral("Out of memory."));
    std::memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
    // The final 1 makes the source free the copy itself, so from here on freeing the source is
    // enough.
    zip_source_t* source = zip_source_buffer(m_archive, copy, static_cast<zip_uint64_t>(data.size()), 1);
    if (!source) {
        std::free(copy);
        return Fail(QString::fromUtf8(zip_strerror(m_archive)));
    }
    // Success passes the source to the archive. Without an overwrite flag a name already present
    // is an error.
    const zip_int64_t index = zip_file_add(m_archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return Fail(QString::fromUtf8(zip_strerror(m_archive)));
    }
    zip_set_file_compression(m_archive, static_cast<zip_uint64_t>(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    return true;
}

bool ZipWriter::Commit()
{
    if (!m_archive || !m_error.isEmpty())
        return Fail(QStringLiteral("The archive could not be created."));
    // Compressing a large book takes its time: a run that is being stopped ends it, and
    // nothing is written.
    zip_register_cancel_callback_with_state(
        m_archive, [](zip_t*, void*) { return mlr::InterruptRequested() ? 1 : 0; }, nullptr, nullptr);
    // A failed close leaves the archive open, so its error text can still be read and the
    // destructor discards it.
    if (zip_close(m_archive) != 0) {
        if (mlr::InterruptRequested())
            throw mlr::Interrupted{};
        return Fail(QString::fromUtf8(zip_strerror(m_archive)));
    }
    // zip_close has freed the archive; the null keeps the destructor from discarding it again.
    m_archive = nullptr;
    if (mlr::InterruptRequested())
        throw mlr::Interrupted{};
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(m_buffer, &st) != 0 || zip_source_open(m_buffer) != 0)
        return Fail(QStringLiteral("The archive could not be read back."));
    QByteArray bytes(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(m_buffer, bytes.data(), st.size);
    zip_source_close(m_buffer);
    if (read < 0 || static_cast<zip_uint64_t>(read) != st.size)
        return Fail(QStringLiteral("The archive could not be read back."));

    QSaveFile file(m_target);
    errno = 0;
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    // The last moment a stop can keep the file from being taken for a whole one.
    if (written && mlr::InterruptRequested())
        throw mlr::Interrupted{};
    if (!written || !file.commit()) {
        return Fail(QStringLiteral("\"%1\" could not be written: %2").arg(m_target, mlr::FileErrorReason(file)));
    }
    return true;
}

} // namespace mlr::zip
