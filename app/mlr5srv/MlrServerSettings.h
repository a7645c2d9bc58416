#pragma once
// The settings of the project server host, in a file of its own (mode 0600):
//
//   [Server]       Address, Port, ProjectsFolder, Certificate, Key (PEM files),
//                  HandshakeTimeout (seconds a connection has for its TLS handshake, 10),
//                  IdleTimeout (seconds a connection may stay silent before a login, 30),
//                  MaxConnectionsPerAddress (32),
//                  MemoryLimit (MiB the host holds in all for requests being received and
//                  answers not yet sent, 1024), ConnectionMemory (MiB one connection may hold
//                  of them, 320), AnswerBacklog (MiB of unsent answers at which a connection
//                  is no longer read from until they drain, 64), RequestTimeout (seconds a
//                  request has to arrive whole once it began, 120)
//   [Credentials]  UserName, Salt, Hash, Iterations
//
// The host has no built-in credentials: the accepted user name and password are set with
// `mlr5srv --set-credentials`, which stores the user name and a salted PBKDF2-SHA256 hash
// of the password, never the password.

#include <QByteArray>
#include <QString>

namespace mlr::srv {

struct ServerSettings {
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 8095;
    QString projectsFolder;
    QString certificateFile;
    QString keyFile;
    int handshakeTimeoutMs = 10000;
    int idleTimeoutMs = 30000;
    int maxConnectionsPerAddress = 32;
    qint64 memoryLimit = 1024LL << 20;
    qint64 connectionMemory = 320LL << 20;
    qint64 answerBacklog = 64LL << 20;
    int requestTimeoutMs = 120000;
    QString userName;
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;

    bool HasCredentials() const { return !userName.isEmpty() && !salt.isEmpty() && !hash.isEmpty() && iterations > 0; }
    // Whether the user name and password are the accepted ones; the comparison takes the
    // same time wherever they differ.
    bool Accepts(const QString& user, const QString& password) const;
};

// $XDG_CONFIG_HOME/Orvane Software/Manulore/mlr5srv.ini (~/.config without it).
QString DefaultSettingsFile();

// Missing file or keys: the defaults. Raises EFileError for a file that can't be read.
ServerSettings ReadServerSettings(const QString& fileName);
// Stores the credentials (a fresh salt; the password is not kept), keeping the file's
// other keys, the file at mode 0600. Raises EFileError when it can't be written.
void StoreCredentials(const QString& fileName, const QString& user, const QString& password);

QByteArray HashPassword(const QString& password, const QByteArray& salt, int iterations);

} // namespace mlr::srv
