#pragma once
// Writing zip archives (libzip): entries go in the order they are added (a format that
// wants a part first, as Office documents do, gets it first), names in UTF-8. Nothing
// touches the target until Commit, which writes the archive to a temporary file beside it
// and renames that over the target, so a failure leaves an older file whole.
//
// The reading half, checked extraction with caps, is ZipReader.h.

#include <QByteArray>
#include <QString>

struct zip;
struct zip_source;

namespace mlr::zip {

class ZipWriter {
public:
    explicit ZipWriter(QString target);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds an entry, deflated unless `compress` is false; false (and ErrorString) when
    // libzip refuses it or an earlier step failed.
    bool Add(const QString& name, const QByteArray& data, bool compress = true);
    // Writes the archive into place; false when it can't, the target then untouched. Under
    // an interruption that asks to stop (libs/common/MlrInterrupt.h) it ends by throwing
    // mlr::Interrupted, the target untouched too.
    bool Commit();
    const QString& ErrorString() const { return m_error; }

private:
    bool Fail(const QString& what);

    QString m_target;
    ::zip* m_archive = nullptr;
    zip_source* m_buffer = nullptr;
    QString m_error;
};

} // namespace mlr::zip
