/*
 * Unpacks a zip archive into a folder that must already exist, in two passes over its entries. The
 * first pass reads only what the archive states about them: it checks names, refuses links and
 * encrypted entries, holds the stated sizes to the limits and collects what passed. The second
 * pass makes folders and writes files from that collected list, counting the bytes that really
 * come out. If it fails, the files and folders made so far are removed again. A failure in either
 * pass returns false with one message for the user.
 */
#include "libs/platform/zip/ZipReader.h"

#include "libs/common/MlrUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace mlr::zip {

namespace {

// What the first pass keeps of an entry for the second, which opens it by index and writes it by
// its checked name.
struct Entry {
    zip_uint64_t index = 0;
    QString name;     // as written in the archive, for messages
    QString relative; // checked, "/"-separated
    bool folder = false;
};

// zip_discard closes the archive without writing any change back. The unique_ptr doesn't call this
// when zip_open returned null.
struct ArchiveCloser {
    void operator()(::zip* z) const { zip_discard(z); }
};

QString Quoted(const QString& aName) { return QStringLiteral("\"%1\"").arg(aName); }

} // namespace

// Returns the name with "/" between its parts and empty parts dropped, so "a//b/" becomes "a/b".
// An empty result means the name is refused, and only then is aWhy set.
QString CheckedEntryName(const QString& aName, QString& aWhy)
{
    QString name = aName;
    // This comes before the tests, because a name with backslashes would otherwise count as one
    // part and a ".." inside it would go unnoticed.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(QLatin1Char('/'))) {
        aWhy = QStringLiteral("The entry %1 has an absolute path").arg(Quoted(aName));
        return {};
    }
    // Catches "C:x" as well as "C:/x", neither of which begins with a slash.
    if (drive.match(name).hasMatch()) {
        aWhy = QStringLiteral("The entry %1 names a drive").arg(Quoted(aName));
        return {};
    }
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            aWhy = QStringLiteral("The entry %1 has a \".\" or \"..\" in its path").arg(Quoted(aName));
            return {};
        }
        if (part.contains(QChar(0))) {
            aWhy = QStringLiteral("The entry %1 has a zero character in its name").arg(Quoted(aName));
            return {};
        }
        parts << part;
    }
    if (parts.isEmpty()) {
        aWhy = QStringLiteral("The entry %1 has no name").arg(Quoted(aName));
        return {};
    }
    return parts.join(QLatin1Char('/'));
}

// One object serves the whole program, so a change made through the reference holds for later
// callers too.
ExtractLimits& DefaultExtractLimits()
{
    static ExtractLimits limits;
    return limits;
}

bool ExtractAll(const QString& archive, const QString& target, QString& error, const ExtractLimits& limits)
{
    error.clear();
    int code = 0;
    std::unique_ptr<::zip, ArchiveCloser> z(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!z) {
        // zip_open gives only a code here, which a zip_error_t turns into text. The text must be
        // copied into the message before zip_error_fini releases it.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = QStringLiteral("The file is no zip archive that can be read: %1").arg(QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        return false;
    }
    if (!QFileInfo(target).isDir()) {
        error = QStringLiteral("The folder %1 doesn't exist").arg(Quoted(target));
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    if (count < 0 || count > limits.maxEntries) {
        error = QStringLiteral("The archive has %1 entries, more than the %2 allowed").arg(count).arg(limits.maxEntries);
        return false;
    }

    // Everything is checked before the first byte is written.
    std::vector<Entry> entries;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // With ZIP_FL_ENC_GUESS libzip converts the name to UTF-8 from the encoding it detects, so
        // fromUtf8 fits below.
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            error = QStringLiteral("The entry number %1 can't be read").arg(i + 1);
            return false;
        }
        Entry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        entry.name = QString::fromUtf8(st.name);
        QString why;
        entry.relative = CheckedEntryName(entry.name, why);
        if (entry.relative.isEmpty()) {
            error = why;
            return false;
        }
        // A trailing separator marks a folder. It is looked for in the name as written, since
        // CheckedEntryName has dropped it from the relative one.
        entry.folder = entry.name.endsWith(QLatin1Char('/')) || entry.name.endsWith(QLatin1Char('\\'));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            error = QStringLiteral("The entry %1 is encrypted").arg(Quoted(entry.name));
            return false;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // For entries made on Unix the upper 16 bits of the attributes hold the file mode. Without
        // this test the link's target text would be written out as an ordinary file.
        if (zip_file_get_external_attributes(z.get(), entry.index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
            S_ISLNK(attributes >> 16)) {
            error = QStringLiteral("The entry %1 is a link").arg(Quoted(entry.name));
            return false;
        }
        // An entry that states no size counts as 0 here. The write loop holds the real bytes to
        // the same limits.
        const qint64 size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
        if (size > limits.maxEntryBytes) {
            error = QStringLiteral("The entry %1 inflates to %2 bytes, more than the %3 allowed")
                        .arg(Quoted(entry.name))
                        .arg(size)
                        .arg(limits.maxEntryBytes);
            return false;
        }
        total += size;
        if (total > limits.maxTotalBytes) {
            error = QStringLiteral("The entries up to %1 inflate to more than the %2 bytes allowed")
                        .arg(Quoted(entry.name))
                        .arg(limits.maxTotalBytes);
            return false;
        }
        try {
            ConfinedPath(target, entry.relative);
        } catch (const std::exception&) {
            error = QStringLiteral("The entry %1 leaves the folder").arg(Quoted(entry.name));
            return false;
        }
        entries.push_back(entry);
    }

    // What this extraction made, removed again when it fails half-way.
    QStringList madeFiles, madeFolders;
    // Files go first and folders in reverse order of making, so that inner folders go before outer
    // ones. rmdir leaves a folder that still holds something.
    auto undo = [&] {
        for (const QString& f : madeFiles)
            QFile::remove(f);
        for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
            QDir().rmdir(*it);
    };
    // Climbs from the path to the first folder that exists, then makes the missing ones from the
    // top down: for t/a/b with only t present, t/a and then t/a/b. Each is listed as soon as it is
    // made, so undo also covers a chain that broke off in the middle.
    auto makeFolder = [&](const QString& aPath) {
        QStringList missing;
        for (QString p = aPath; !QFileInfo::exists(p); p = QFileInfo(p).absolutePath())
            missing.prepend(p);
        for (const QString& p : missing) {
            if (!QDir().mkdir(p))
                return false;
            madeFolders << p;
        }
        // When a plain file already has this path nothing is missing, and only this test refuses
        // it.
        return QFileInfo(aPath).isDir();
    };
    qint64 inflated = 0;
    std::vector<char> buffer(64 * 1024);
    for (const Entry& entry : entries) {
        QString path;
        try {
            // Again now: an earlier entry may have made a part of this path.
            path = ConfinedPath(target, entry.relative);
        } catch (const std::exception&) {
            error = QStringLiteral("The entry %1 leaves the folder").arg(Quoted(entry.name));
            undo();
            return false;
        }
        if (entry.folder) {
            if (!makeFolder(path)) {
                error = QStringLiteral("The folder of the entry %1 can't be made").arg(Quoted(entry.name));
                undo();
                return false;
            }
            continue;
        }
        // An archive may hold a file without an entry for its folder, so the parent is made here
        // too. A link already at the path is refused because opening it would write to its target.
        if (!makeFolder(QFileInfo(path).absolutePath()) || QFileInfo(path).isSymLink() || QFileInfo(path).isDir()) {
            error = QStringLiteral("The entry %1 can't be written").arg(Quoted(entry.name));
            undo();
            return false;
        }
        zip_file_t* in = zip_fopen_index(z.get(), entry.index, 0);
        QFile out(path);
        // Asked before the open, which would itself create the file.
        const bool existed = out.exists();
        // The entry is tested first, so one that can't be opened neither creates nor empties the
        // file at this path.
        if (!in || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            if (in)
                zip_fclose(in);
            error = QStringLiteral("The entry %1 can't be written").arg(Quoted(entry.name));
            undo();
            return false;
        }
        // Only a file that wasn't there is listed, so undo doesn't delete one from before this
        // run. A name that comes twice in the archive is listed once.
        if (!existed)
            madeFiles << path;
        qint64 own = 0;
        QString failure;
        for (;;) {
            const zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
            if (n < 0) {
                failure = QStringLiteral("The entry %1 is damaged: %2")
                              .arg(Quoted(entry.name), QString::fromUtf8(zip_error_strerror(zip_file_get_error(in))));
                break;
            }
            if (n == 0)
                break;
            own += n;
            inflated += n;
            // Tested before the write, so the block that breaks a limit doesn't reach the file.
            if (own > limits.maxEntryBytes || inflated > limits.maxTotalBytes) {
                failure = QStringLiteral("The entry %1 inflates to more bytes than allowed").arg(Quoted(entry.name));
                break;
            }
            if (out.write(buffer.data(), n) != n) {
                failure = QStringLiteral("The entry %1 can't be written").arg(Quoted(entry.name));
                break;
            }
        }
        // Both are closed before undo runs, so the file is no longer open when it is removed. The
        // message was copied from the entry's error before this.
        zip_fclose(in);
        out.close();
        if (!failure.isEmpty()) {
            error = failure;
            undo();
            return false;
        }
    }
    return true;
}

} // namespace mlr::zip
