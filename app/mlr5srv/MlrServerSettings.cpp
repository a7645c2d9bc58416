/*
 * Turns the host's ini file into a ServerSettings, and stores and checks the one login the host
 * accepts. StoreCredentials hashes a password with a fresh salt and writes salt, hash and
 * iteration count; ReadServerSettings loads them back, and Accepts hashes the offered password
 * with the same salt and count and compares the results. Both directions go through HashPassword,
 * so a change to what it returns makes stored credentials useless. Numbers that are missing or out
 * of range keep the defaults, while missing credentials stay empty and no login is accepted.
 */
#include "app/mlr5srv/MlrServerSettings.h"

#include "libs/common/MlrException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlr::srv {

namespace {

// Used only when credentials are stored. Checking uses the count saved in the file, so a new value
// here leaves existing credentials valid.
constexpr int kIterations = 200000;

// Gathers the differences of all bytes in diff instead of returning at the first one, so the time
// doesn't tell how much of a guess was right.
bool BytesEqual(const QByteArray& x, const QByteArray& y)
{
    // Unequal lengths already set bits here; the loop then runs over the longer array and takes 0
    // for bytes past the shorter one's end.
    unsigned diff = static_cast<unsigned>(x.size() ^ y.size());
    const qsizetype n = std::max(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i)
        diff |= static_cast<unsigned>((i < x.size() ? static_cast<unsigned char>(x[i]) : 0) ^
                                      (i < y.size() ? static_cast<unsigned char>(y[i]) : 0));
    return diff == 0;
}

} // namespace

// Only builds the name: reading accepts a file that doesn't exist, and storing creates the folder.
QString DefaultSettingsFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Orvane Software/Manulore/mlr5srv.ini");
}

// OpenSSL derives the key, and Qt's implementation of the same function takes over if that call
// fails, so both give the same 32 bytes. Digest and key length are not stored in the file, unlike
// salt and iterations.
QByteArray HashPassword(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(key.size()),
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret, salt, iterations, 32);
    return key;
}

bool ServerSettings::Accepts(const QString& user, const QString& password) const
{
    // Keeps an iteration count of 0 or an empty salt from reaching the hash function.
    if (!HasCredentials())
        return false;
    // Both always computed, so a wrong user name takes as long as a wrong password.
    const bool userOk = BytesEqual(user.toUtf8(), userName.toUtf8());
    const bool passOk = BytesEqual(HashPassword(password, salt, iterations), hash);
    return userOk & passOk;
}

ServerSettings ReadServerSettings(const QString& fileName)
{
    ServerSettings s;
    const QFileInfo info(fileName);
    // A missing file passes and yields the defaults; a folder or an unreadable file raises.
    if (info.exists() && (!info.isFile() || !info.isReadable()))
        throw EFileError(QStringLiteral("The settings file \"%1\" can't be read").arg(fileName));
    QSettings ini(fileName, QSettings::IniFormat);
    s.address = ini.value(QStringLiteral("Server/Address"), s.address).toString();
    bool ok = false;
    const uint port = ini.value(QStringLiteral("Server/Port"), s.port).toUInt(&ok);
    // A port such as 70000 is ignored rather than cut to 16 bits, and 8095 stays.
    if (ok && port <= 65535)
        s.port = static_cast<quint16>(port);
    // Seconds, fractions allowed; a value that is not a positive number keeps the default.
    auto millis = [&](const char* key, int fallback) {
        bool isNumber = false;
        const double seconds = ini.value(QLatin1String(key)).toDouble(&isNumber);
        // 1.5 gives 1500 ms. A day or more also falls back, which keeps the product far within
        // int.
        return isNumber && seconds > 0 && seconds < 86400 ? static_cast<int>(seconds * 1000) : fallback;
    };
    s.handshakeTimeoutMs = millis("Server/HandshakeTimeout", s.handshakeTimeoutMs);
    s.idleTimeoutMs = millis("Server/IdleTimeout", s.idleTimeoutMs);
    s.requestTimeoutMs = millis("Server/RequestTimeout", s.requestTimeoutMs);
    // MiB, fractions allowed; a value that is not a positive number keeps the default.
    auto bytes = [&](const char* key, qint64 fallback) {
        bool isNumber = false;
        const double mib = ini.value(QLatin1String(key)).toDouble(&isNumber);
        // 0.5 gives 524288 bytes; 1048576 MiB (1 TiB) and above fall back.
        return isNumber && mib > 0 && mib < 1024.0 * 1024 ? static_cast<qint64>(mib * 1024 * 1024) : fallback;
    };
    s.memoryLimit = bytes("Server/MemoryLimit", s.memoryLimit);
    s.connectionMemory = bytes("Server/ConnectionMemory", s.connectionMemory);
    s.answerBacklog = bytes("Server/AnswerBacklog", s.answerBacklog);
    const int perAddress = ini.value(QStringLiteral("Server/MaxConnectionsPerAddress")).toInt(&ok);
    if (ok && perAddress > 0)
        s.maxConnectionsPerAddress = perAddress;
    const QString base = info.absolutePath();
    auto path = [&](const char* key) {
        const QString v = ini.value(QLatin1String(key)).toString();
        // Relative paths start at the settings file's folder, not the working directory:
        // "tls/key.pem" beside /srv/a/mlr5srv.ini becomes /srv/a/tls/key.pem. An empty value stays
        // empty, or it would turn into that folder itself.
        return v.isEmpty() || QDir::isAbsolutePath(v) ? v : QDir::cleanPath(base + QLatin1Char('/') + v);
    };
    s.projectsFolder = path("Server/ProjectsFolder");
    s.certificateFile = path("Server/Certificate");
    s.keyFile = path("Server/Key");
    s.userName = ini.value(QStringLiteral("Credentials/UserName")).toString();
    s.salt = QByteArray::fromHex(ini.value(QStringLiteral("Credentials/Salt")).toString().toLatin1());
    s.hash = QByteArray::fromHex(ini.value(QStringLiteral("Credentials/Hash")).toString().toLatin1());
    // A missing or non-numeric count becomes 0, which HasCredentials takes as no credentials.
    s.iterations = ini.value(QStringLiteral("Credentials/Iterations")).toInt();
    return s;
}

void StoreCredentials(const QString& fileName, const QString& user, const QString& password)
{
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        throw EFileError(QStringLiteral("The folder of \"%1\" can't be created").arg(fileName));
    // Made private before anything is written into it.
    const QByteArray native = QFile::encodeName(fileName);
    // No O_TRUNC, so the keys already in the file survive. The mode given to open counts only for
    // a new file; fchmod narrows one that exists.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw EFileError(QStringLiteral("The settings file \"%1\" can't be written").arg(fileName));
    }
    ::close(fd);
    QByteArray salt(16, Qt::Uninitialized);
    // fillRange counts 32-bit words, so the 16 bytes are 4 of them; a salt size that is no
    // multiple of 4 would leave its last bytes unset.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    QSettings ini(fileName, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Credentials/UserName"), user);
    ini.setValue(QStringLiteral("Credentials/Salt"), QString::fromLatin1(salt.toHex()));
    ini.setValue(QStringLiteral("Credentials/Hash"), QString::fromLatin1(HashPassword(password, salt, kIterations).toHex()));
    ini.setValue(QStringLiteral("Credentials/Iterations"), kIterations);
    // Writes now instead of in the destructor, so that status() can report a failed write.
    ini.sync();
    ::chmod(native.constData(), 0600);
    if (ini.status() != QSettings::NoError)
        throw EFileError(QStringLiteral("The settings file \"%1\" can't be written").arg(fileName));
}

} // namespace mlr::srv
