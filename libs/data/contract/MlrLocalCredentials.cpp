/*
 * Keeps the user name and password of the local login in a settings file and compares such texts.
 * ReadLocalCredentials returns a complete stored pair at once; otherwise it makes sure the file
 * exists, reads again and fills in only what is still empty. ReadStoredLocalCredentials just
 * reports what is there, so it has to run after the pair was stored to find one.
 */
#include "libs/data/contract/MlrLocalCredentials.h"

#include "libs/common/MlrException.h"
#include "libs/common/MlrRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

namespace mlr::contract {

namespace {

const QString kUserName = QStringLiteral("UserName");
const QString kPassword = QStringLiteral("Password");

QString NewPassword()
{
    // Eight 32-bit words from the system's random source make 32 bytes, so the hex text has 64
    // characters, all of them plain ASCII.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

// A settings file that doesn't exist yet is created empty with mode 0600, so that the
// password written into it is never readable by others, not even for a moment.
void EnsurePrivateFile(const QString& fileName)
{
    if (QFileInfo::exists(fileName))
        return;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // With O_EXCL the call fails when another process has created the file since the check above;
    // that file is then left as it is.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

LocalCredentials ReadStoredLocalCredentials(const QString& fileName)
{
    const QString file = fileName.isEmpty() ? TMlrRegistry::UserFileName() : fileName;
    LocalCredentials c;
    c.userName = TMlrRegistry::ReadStringUncached(file, LocalServerSection, kUserName);
    c.password = TMlrRegistry::ReadStringUncached(file, LocalServerSection, kPassword);
    return c;
}

LocalCredentials ReadLocalCredentials(const QString& fileName)
{
    const QString file = fileName.isEmpty() ? TMlrRegistry::UserFileName() : fileName;
    LocalCredentials c;
    {
        TMlrRegistry reg(file);
        c.userName = reg.ReadString(LocalServerSection, kUserName);
        c.password = reg.ReadString(LocalServerSection, kPassword);
    }
    if (!c.userName.isEmpty() && !c.password.isEmpty())
        return c;
    EnsurePrivateFile(file);
    TMlrRegistry reg(file);
    // Read again: another process may have stored them meanwhile.
    c.userName = reg.ReadString(LocalServerSection, kUserName);
    c.password = reg.ReadString(LocalServerSection, kPassword);
    // Name and password are filled in separately, so a stored name survives when only the password
    // was missing.
    if (c.userName.isEmpty()) {
        c.userName = DefaultLocalUserName;
        reg.WriteString(LocalServerSection, kUserName, c.userName);
    }
    if (c.password.isEmpty()) {
        c.password = NewPassword();
        reg.WriteString(LocalServerSection, kPassword, c.password);
    }
    reg.Sync();
    return c;
}

bool CredentialsEqual(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // The lengths go into the result too: 3 and 5 bytes give 6, so a text never equals itself plus
    // trailing zero characters.
    unsigned diff = static_cast<unsigned>(x.size() ^ y.size());
    const qsizetype n = std::max(x.size(), y.size());
    // No early exit: each position of the longer text is visited, with 0 standing in past the
    // shorter one's end.
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char cx = i < x.size() ? static_cast<unsigned char>(x[i]) : 0;
        const unsigned char cy = i < y.size() ? static_cast<unsigned char>(y[i]) : 0;
        diff |= static_cast<unsigned>(cx ^ cy);
    }
    return diff == 0;
}

} // namespace mlr::contract
