/*
 * Serves the project library to remote clients over TLS and keeps each connection within limits on
 * time, memory and file access. An accepted socket gets an entry in m_connections, and its bytes
 * pass through OnReadyRead, ProcessFrames and ReadFrame until a whole request is there. Logins
 * then go through StartLogin, a worker thread and FinishLogin; other requests go through Handle
 * and Answer to the library. The client id ties a connection to its library session, so each way a
 * connection ends also logs that session out. Apart from the password check on the worker, the
 * work runs in the host's own thread and the connection state needs no lock. Listen must succeed
 * before clients can connect.
 */
#include "app/mlr5srv/MlrServerHost.h"

#include "libs/common/MlrUtils.h"
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/rpc/RpcCodec.h"
#include "libs/platform/rpc/RpcServer.h"
#include "libs/platform/rpc/tcp/RpcFrames.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QDateTime>
#include <QThreadPool>
#include <QTcpServer>
#include <QTimer>
#include <QSslSocket>
#include <QtEndian>

namespace mlr::srv {

namespace {

using rpc::Message;
using rpc::MessageKind;
using rpc::Value;

// The parameters of the project service that name a file or folder on the server.
const std::pair<const char*, const char*> kPathParams[] = {
    {"OpenProject", "aProjectName"},      {"NewProject", "aProjectName"},  {"CopyProject", "aNewProjectName"},
    {"MoveProject", "aNewProjectName"},   {"DeleteProject", "aProjectName"}, {"MigrateDirectory", "aDirectory"},
};

// Builds the answer for a request that the host refuses or fails on itself. The bytes carry no
// length prefix yet: whoever writes them to a socket wraps them with rpc::Frame first.
QByteArray ExceptionBytes(const Message& request, const std::exception& e)
{
    return rpc::Encode(rpc::Dispatcher::ExceptionAnswer(request, e), false);
}

// Starts a request that the host sends to the library on its own account but inside a client's
// session: the Logout of EndSession and the probe of NoteProject. The client id decides whose
// session it acts on.
Message Request(const QUuid& clientId, const QString& interface, const QString& operation)
{
    Message m;
    m.kind = MessageKind::Request;
    m.clientId = clientId;
    m.library = contract::LibraryName;
    m.interface = interface;
    m.name = operation;
    return m;
}

// Overwrites the parameter where it exists and adds it only where it is missing. Answer and
// LoginAnswer rely on the overwriting: adding alone would leave the client's own path or password
// in the message beside the host's value.
void SetParam(Message& m, const QString& name, Value v)
{
    for (auto& f : m.params)
        if (f.name == name) {
            f.value = std::move(v);
            return;
        }
    m.Add(name, std::move(v));
}

} // namespace

// A listener that hands every accepted descriptor to the host at once: nothing waits in
// QTcpServer's queue of pending connections, whose limit would otherwise stop the
// listener for good once enough handshakes failed or vanished.
class Listener : public QTcpServer {
public:
    explicit Listener(QObject* parent, std::function<void(qintptr)> onIncoming)
        : QTcpServer(parent), m_onIncoming(std::move(onIncoming))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
    std::function<void(qintptr)> m_onIncoming;
};

namespace {

// Serves as two limits: the largest single request taken before a login, and the sum of all bytes
// a connection may send before it. Exactly 65,536 bytes still pass, one more ends the connection.
constexpr qint64 kPreLoginByteLimit = 64 * 1024;
// Refused connections being told why at once; more are closed without a word.
constexpr int kMaxRefusing = 64;
// How long a refused connection is kept (its bytes read and dropped) for its client to
// read the reason before the close.
constexpr int kRefusalLingerMs = 5000;
// Bytes a connection's socket reads ahead of the host: the rest waits in the system.
constexpr qint64 kReadAhead = 256 * 1024;
// A failed login older than this no longer counts: the next attempt from that address starts with
// no delay and a fresh count.
constexpr qint64 kFailureMemoryMs = 10 * 60 * 1000;
// Upper end of the doubling delay in StartLogin, reached at the eighth failure, where 250 ms
// doubled seven times would be 32,000 ms.
constexpr qint64 kMaxLoginDelayMs = 30 * 1000;

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Picks out the requests that ProcessFrames hands to StartLogin instead of Handle, so that the
// password check does not block the event loop.
bool IsLogin(const Message& m)
{
    return m.kind == MessageKind::Request && m.interface == contract::SvcLoginName && m.name == QLatin1String("Login");
}

} // namespace

// Opens no port yet; that is left to Listen. The log function must be callable, since it is called
// throughout without a check.
MlrServerHost::MlrServerHost(ServerSettings settings, QString libraryPath, std::function<void(const QString&)> log)
    : m_settings(std::move(settings)), m_library(std::move(libraryPath)), m_log(std::move(log))
{
}

// The sockets are disconnected from the host first, so that none of their signals reaches a host
// half taken down. Sessions are ended while the library member still exists. The sockets
// themselves are children of the host and are deleted by the QObject base afterwards.
MlrServerHost::~MlrServerHost()
{
    for (auto& [socket, c] : m_connections) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        if (!c.clientId.isNull())
            EndSession(c.clientId);
    }
    m_connections.clear();
    // Logins being checked on workers come back to a host that is gone: wait for them.
    QThreadPool::globalInstance()->waitForDone();
    delete m_tls;
}

// Throws on the first setting that does not hold, and checks files, certificate, key, folder and
// TLS support before a port is opened. A caller that gets no exception has a listening server.
void MlrServerHost::Listen(const QHostAddress& address, quint16 port)
{
    QFile certFile(m_settings.certificateFile);
    QFile keyFile(m_settings.keyFile);
    if (!certFile.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("The certificate file \"%1\" can't be read").arg(m_settings.certificateFile));
    if (!keyFile.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("The key file \"%1\" can't be read").arg(m_settings.keyFile));
    const QSslCertificate cert(&certFile, QSsl::Pem);
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    // The key is tried as RSA first and then as an elliptic curve key. The first try has read the
    // file to its end, so it is rewound before the second; without that the second try would see
    // no data.
    QSslKey usedKey = key.isNull() ? QSslKey(keyFile.seek(0) ? keyFile.readAll() : QByteArray(), QSsl::Ec, QSsl::Pem) : key;
    if (cert.isNull())
        throw Exception(QStringLiteral("The certificate file \"%1\" holds no PEM certificate").arg(m_settings.certificateFile));
    if (usedKey.isNull())
        throw Exception(QStringLiteral("The key file \"%1\" holds no PEM private key").arg(m_settings.keyFile));
    if (m_settings.projectsFolder.isEmpty() || !QFileInfo(m_settings.projectsFolder).isDir())
        throw EFileError(QStringLiteral("The projects folder \"%1\" is not a folder").arg(m_settings.projectsFolder));
    if (!QSslSocket::supportsSsl())
        throw Exception(QStringLiteral("TLS is not available (no TLS backend for Qt Network)"));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(cert);
    config.setPrivateKey(usedKey);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are not asked for a certificate: who they are is settled by the login, not by TLS.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tls = new QSslConfiguration(config);
    m_server = new Listener(this, [this](qintptr d) { OnIncoming(d); });
    if (!m_server->listen(address, port))
        throw Exception(QStringLiteral("Can't listen on %1:%2: %3").arg(address.toString()).arg(port).arg(m_server->errorString()));
}

// Gives the port really in use, which matters when Listen was called with port 0 and the system
// chose one. Before Listen it is 0.
quint16 MlrServerHost::ServingPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

// Sets up one accepted connection: counts what its address has open, records the entry, connects
// the signals and starts the handshake. A connection over the limit still goes through the
// handshake, because the reason can only be sent to the client over the encrypted channel.
void MlrServerHost::OnIncoming(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return;
    }
    const QString address = socket->peerAddress().toString();
    int fromAddress = 0;
    int refusing = 0;
    // The new socket is not in the map yet, so the count covers the earlier ones only: with a
    // limit of 4, the fifth connection finds 4 and is refused. Connections already refused don't
    // count against their address, but are counted apart for kMaxRefusing.
    for (const auto& [s, c] : m_connections) {
        refusing += c.refusal.isEmpty() ? 0 : 1;
        fromAddress += c.address == address && c.refusal.isEmpty() ? 1 : 0;
    }
    QString refusal;
    if (fromAddress >= m_settings.maxConnectionsPerAddress) {
        m_log(QStringLiteral("connection from %1 refused: %2 connections from that address are open").arg(address).arg(fromAddress));
        if (refusing >= kMaxRefusing) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        refusal = QStringLiteral("The server serves at most %1 connections from one address, and %2 are open from "
                                 "%3: close one of them, or ask the server's administrator to raise "
                                 "MaxConnectionsPerAddress.")
                      .arg(m_settings.maxConnectionsPerAddress)
                      .arg(fromAddress)
                      .arg(address);
    }
    Connection& c = m_connections[socket];
    c.socket = socket;
    // A socket's memory address can be used again after its deletion. The serial tells the new
    // connection from the old one when a timer or worker comes back late with the pointer; see
    // Find.
    c.serial = m_nextSerial++;
    c.address = address;
    c.refusal = refusal;
    if (refusal.isEmpty())
        m_log(QStringLiteral("connection from %1:%2").arg(address).arg(socket->peerPort()));
    socket->setReadBufferSize(kReadAhead);
    socket->setSslConfiguration(*m_tls);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        Connection& c = it->second;
        c.encrypted = true;
        if (!c.refusal.isEmpty()) {
            const QString why = c.refusal;
            Refuse(c, why);
            return;
        }
        // Replaces the handshake deadline with the idle one. OnReadyRead is then called directly
        // because it ignores data until encrypted is set, and a request that came in together with
        // the end of the handshake may raise no further signal.
        ArmDeadline(c, m_settings.idleTimeoutMs, QStringLiteral("nothing was sent before a login"));
        OnReadyRead(socket);
    });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    // Answers that drain let held connections be read again.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] { ResumeHeld(); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] { OnGone(socket); });
    // Before the handshake ends, any failure ends the connection: nothing else would.
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        auto it = m_connections.find(socket);
        if (it != m_connections.end() && !it->second.encrypted)
            Drop(socket, socket->errorString());
    });
    connect(socket, &QSslSocket::sslErrors, this, [this, socket](const QList<QSslError>& errors) {
        Drop(socket, errors.isEmpty() ? QStringLiteral("TLS error") : errors.first().errorString());
    });
    ArmDeadline(c, m_settings.handshakeTimeoutMs, QStringLiteral("the TLS handshake did not end in time"));
    socket->startServerEncryption();
}

// Looks a connection up again after a delay or a call that may have ended it. Null means that it
// is gone, even if another socket now has the same address. The pointer is only compared as a key,
// so a deleted socket does no harm here.
MlrServerHost::Connection* MlrServerHost::Find(QSslSocket* socket, quint64 serial)
{
    auto it = m_connections.find(socket);
    return it != m_connections.end() && it->second.serial == serial ? &it->second : nullptr;
}

// Each connection has one such timer, used in turn for the handshake, the idle time and the
// refusal. The old timeout handler is disconnected before the new one is added; otherwise both
// would fire and the connection would be logged with the outdated reason. The timer is a child of
// the socket and goes with it.
void MlrServerHost::ArmDeadline(Connection& c, int ms, const QString& why)
{
    if (!c.deadline) {
        c.deadline = new QTimer(c.socket);
        c.deadline->setSingleShot(true);
    }
    QObject::disconnect(c.deadline, nullptr, this, nullptr);
    QSslSocket* socket = c.socket;
    connect(c.deadline, &QTimer::timeout, this, [this, socket, why] { Drop(socket, why); });
    c.deadline->start(ms);
}

// Ends a connection at once, and does nothing if it is already gone. The signals are cut before
// abort, which would otherwise call OnGone for the same socket, and the id is copied before the
// entry is erased. The socket is deleted later because this often runs inside one of its own
// signals. Any Connection reference a caller holds is invalid afterwards, so callers return right
// away.
void MlrServerHost::Drop(QSslSocket* socket, const QString& why)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    m_log(QStringLiteral("connection from %1 closed: %2").arg(it->second.address, why));
    // Its session goes with it (OnGone), whether or not the socket still says goodbye.
    QObject::disconnect(socket, nullptr, this, nullptr);
    const QUuid id = it->second.clientId;
    m_connections.erase(it);
    socket->abort();
    socket->deleteLater();
    if (!id.isNull())
        EndSession(id);
    ResumeHeld();
}

// Tells the client why it is turned away and keeps the entry until the client leaves or the linger
// time is over. Resetting frame and frameSize gives the request's bytes back to the memory budget.
// A non-empty refusal is the mark that stops ProcessFrames and makes OnReadyRead throw data away,
// so the reason must not be empty.
void MlrServerHost::Refuse(Connection& c, const QString& reason)
{
    m_log(QStringLiteral("connection from %1 refused: %2").arg(c.address, reason));
    // From now on its bytes are read and dropped: a client still sending its request
    // reads the reason instead of a reset connection.
    c.refusal = reason;
    c.frame = QByteArray();
    c.frameSize = -1;
    c.pending.clear();
    c.held = false;
    if (c.frameDeadline)
        c.frameDeadline->stop();
    c.socket->write(rpc::RefusalFrame(reason));
    ArmDeadline(c, kRefusalLingerMs, QStringLiteral("refused"));
    c.socket->readAll();
    // Its session ends now, not when the client has read why: its project is let go.
    const QUuid id = c.clientId;
    // Cleared before EndSession, so that the later Drop or OnGone finds no id and does not log the
    // session out a second time. The id is also free for another connection from here on.
    c.clientId = QUuid();
    c.loggedIn = false;
    c.project.clear();
    c.projectKey.clear();
    if (!id.isNull())
        EndSession(id);
}

// Adds both stages an answer waits in: plain bytes not yet encrypted, and encrypted bytes not yet
// taken by the system. Counting only one would miss answers that sit in the other.
qint64 MlrServerHost::Unsent(const Connection& c)
{
    return c.socket->bytesToWrite() + c.socket->encryptedBytesToWrite();
}

// Sums the memory use of all connections that memoryLimit is compared with. A request counts with
// its full announced size from its header on: one of 1,000,000 bytes of which 10,000 have arrived
// counts as 1,000,000. A frameSize of -1 means no request is being read and counts as 0.
qint64 MlrServerHost::Holding() const
{
    qint64 total = 0;
    for (const auto& [socket, c] : m_connections)
        total += std::max<qint64>(c.frameSize, 0) + Unsent(c);
    return total;
}

// Tells whether a connection must wait before its next request is read, because its client is slow
// to read answers or the host's total is used up. The bytes then stay unread until ResumeHeld lets
// the connection go on.
bool MlrServerHost::MustHold(const Connection& c) const
{
    // A request already counted is read on: its bytes are in the budget.
    if (c.frameSize >= 0)
        return false;
    return Unsent(c) >= m_settings.answerBacklog || Holding() >= m_settings.memoryLimit;
}

// Gives held connections another try once answers have drained or a connection was dropped. Many
// signals in a row lead to one pass only, through m_resumeScheduled.
void MlrServerHost::ResumeHeld()
{
    if (m_resumeScheduled)
        return;
    bool any = false;
    for (const auto& [socket, c] : m_connections)
        any = any || c.held;
    if (!any)
        return;
    // Later, in a turn of its own: this runs from inside socket signals and drops.
    m_resumeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_resumeScheduled = false;
        // The held connections are listed first because ProcessFrames can drop entries and so
        // change the map during the loop. MustHold is asked again for each one, since those
        // resumed before it may have used up the budget.
        std::vector<std::pair<QSslSocket*, quint64>> held;
        for (const auto& [socket, c] : m_connections)
            if (c.held)
                held.emplace_back(socket, c.serial);
        for (const auto& [socket, serial] : held)
            if (Connection* c = Find(socket, serial); c && !MustHold(*c)) {
                c->held = false;
                ProcessFrames(*c);
            }
    });
}

// Hands out up to max bytes in the order they arrived: first those OnReadyRead put aside in
// pending before the login, then those still in the socket. A read error (-1) counts as no bytes,
// so the result is never negative.
qint64 MlrServerHost::Take(Connection& c, char* into, qint64 max)
{
    const qint64 fromPending = std::min<qint64>(max, c.pending.size());
    if (fromPending > 0) {
        memcpy(into, c.pending.constData(), static_cast<size_t>(fromPending));
        c.pending.remove(0, static_cast<qsizetype>(fromPending));
    }
    const qint64 fromSocket = fromPending < max ? c.socket->read(into + fromPending, max - fromPending) : 0;
    return fromPending + std::max<qint64>(fromSocket, 0);
}

// Reads one request: a length of four bytes, lowest byte first, then that many bytes of body. The
// bytes 00 01 00 00 announce 256. Either part may arrive in pieces, so header, frame and
// frameReceived keep the progress between calls. Wait means more bytes are needed; Gone means the
// connection was dropped or refused, and the caller must not go on with it. A length of 0 gives an
// empty frame at once.
MlrServerHost::Read MlrServerHost::ReadFrame(Connection& c, QByteArray& frame)
{
    QSslSocket* socket = c.socket;
    if (c.frameSize < 0) {
        char bytes[4];
        const qint64 got = Take(c, bytes, 4 - c.header.size());
        c.header.append(bytes, static_cast<qsizetype>(got));
        if (c.header.size() < 4)
            return Read::Wait;
        const qint64 n = qFromLittleEndian<quint32>(c.header.constData());
        c.header.clear();
        // OnReadyRead checks only a length at the front of pending; requests that follow it in the
        // same data are checked here.
        if (!c.loggedIn && n > kPreLoginByteLimit) {
            Drop(socket, QStringLiteral("a request too large before a login"));
            return Read::Gone;
        }
        if (n > rpc::MaxFrameSize()) {
            Drop(socket, QStringLiteral("Malformed message: a frame of %1 bytes is over the limit").arg(n));
            return Read::Gone;
        }
        const qint64 ownAnswers = Unsent(c);
        const qint64 holding = Holding();
        // With a share of 100 bytes, 40 bytes of unread answers and a request of 70 make 110 and
        // are refused; a request of 60 just fits. The check comes before the buffer is allocated,
        // so a large announced length costs no memory.
        if (ownAnswers + n > m_settings.connectionMemory) {
            Refuse(c, QStringLiteral("The server refuses a request of %1 bytes: with the %2 bytes of its answers not yet "
                                     "read, this connection would hold more than its share of %3 bytes.")
                          .arg(n)
                          .arg(ownAnswers)
                          .arg(m_settings.connectionMemory));
            return Read::Gone;
        }
        // The frameSize of this connection is still -1 here, so holding does not contain n yet and
        // it is added exactly once.
        if (holding + n > m_settings.memoryLimit) {
            Refuse(c, QStringLiteral("The server is too busy to take a request of %1 bytes now: its memory for requests "
                                     "and answers (%2 bytes) is in use. Try again later.")
                          .arg(n)
                          .arg(m_settings.memoryLimit));
            return Read::Gone;
        }
        // Counted from here on, before a byte of it is read.
        c.frameSize = n;
        c.frameReceived = 0;
        c.frame = QByteArray(static_cast<qsizetype>(n), Qt::Uninitialized);
        // The handler is connected only once because its reason stays the same. The timer covers
        // the whole request and is not restarted as bytes come in, so a request sent in a slow
        // trickle ends the connection too.
        if (!c.frameDeadline) {
            c.frameDeadline = new QTimer(socket);
            c.frameDeadline->setSingleShot(true);
            connect(c.frameDeadline, &QTimer::timeout, this, [this, socket, ms = m_settings.requestTimeoutMs] {
                Drop(socket, QStringLiteral("a request did not arrive whole within %1 seconds").arg(ms / 1000.0));
            });
        }
        c.frameDeadline->start(m_settings.requestTimeoutMs);
    }
    if (c.frameReceived < c.frameSize)
        c.frameReceived += Take(c, c.frame.data() + c.frameReceived, c.frameSize - c.frameReceived);
    if (c.frameReceived < c.frameSize)
        return Read::Wait;
    c.frameDeadline->stop();
    frame = std::move(c.frame);
    c.frame = QByteArray();
    c.frameSize = -1;
    return Read::Frame;
}

// Sorts arriving bytes by the state of the connection: ignored during the handshake, thrown away
// after a refusal, collected in pending before the login. After the login they stay in the socket
// until ReadFrame asks for them, so its limited read buffer slows down a client that sends faster
// than it is served.
void MlrServerHost::OnReadyRead(QSslSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection& c = it->second;
    if (!c.encrypted)
        return;
    if (!c.refusal.isEmpty()) {
        socket->readAll();
        return;
    }
    if (!c.loggedIn) {
        // Before a login only small requests are read, and not many: nobody unknown makes
        // the host hold large buffers.
        const QByteArray bytes = socket->readAll();
        c.pending += bytes;
        c.receivedBeforeLogin += bytes.size();
        // The first four bytes of pending are a length only if no header and no body is half read;
        // the two conditions make sure of that. In the middle of a request they would be ordinary
        // content.
        if (c.pending.size() >= 4 && c.frameSize < 0 && c.header.isEmpty()
            && qFromLittleEndian<quint32>(c.pending.constData()) > kPreLoginByteLimit) {
            Drop(socket, QStringLiteral("a request too large before a login"));
            return;
        }
        if (c.receivedBeforeLogin > kPreLoginByteLimit) {
            Drop(socket, QStringLiteral("too many bytes before a login"));
            return;
        }
        // While a login is being checked the deadline stays stopped; FinishLogin starts it again
        // if needed.
        if (!bytes.isEmpty() && c.deadline && !c.busy)
            ArmDeadline(c, m_settings.idleTimeoutMs, QStringLiteral("nothing was sent before a login"));
    }
    ProcessFrames(c);
}

// Answers the complete requests of a connection one after the other, so answers keep the order of
// the requests. It stops while a login is checked (busy), a later turn is already planned
// (scheduled) or the connection is refused. Each of the places that clears busy, scheduled or held
// calls it again, or the waiting requests would lie there until new bytes arrive.
void MlrServerHost::ProcessFrames(Connection& c)
{
    QSslSocket* socket = c.socket;
    const quint64 serial = c.serial;
    try {
        while (!c.busy && !c.scheduled && c.refusal.isEmpty()) {
            if (MustHold(c)) {
                c.held = true;
                return;
            }
            QByteArray bytes;
            const Read r = ReadFrame(c, bytes);
            if (r != Read::Frame)
                return;
            const std::optional<QByteArray> frame = std::move(bytes);
            const bool wasLoggedIn = c.loggedIn;
            Message m;
            bool decoded = true;
            try {
                m = rpc::Decode(*frame);
            } catch (const std::exception&) {
                // Not an error for the connection: Handle passes bytes that can't be decoded to
                // the library, whose answer goes back to the client.
                decoded = false;
            }
            if (decoded && IsLogin(m)) {
                // The client id is checked before the password, so a login under the id of another
                // connection is answered at once and takes no worker.
                if (const auto refused = Bind(c, m)) {
                    socket->write(rpc::Frame(*refused));
                } else {
                    StartLogin(c, m);
                    return;
                }
            } else {
                const QByteArray answer = Handle(c, *frame);
                // Handle may end the connection (a session refused): look again.
                Connection* still = Find(socket, serial);
                if (!still)
                    return;
                socket->write(rpc::Frame(answer));
            }
            // Before a login every request gets a turn of the loop of its own, so a client
            // that sends many at once can't hold the host.
            if (!wasLoggedIn && (!c.pending.isEmpty() || socket->bytesAvailable() > 0)) {
                c.scheduled = true;
                QTimer::singleShot(0, this, [this, socket, serial] {
                    if (Connection* again = Find(socket, serial)) {
                        again->scheduled = false;
                        ProcessFrames(*again);
                    }
                });
                return;
            }
        }
    } catch (const std::exception& e) {
        Drop(socket, ExceptionMessage(e));
    }
}

// Checks a login without blocking the other clients: it waits out the delay earned by earlier
// failures, then lets a worker compare the password and continues in FinishLogin. The idle
// deadline is stopped because the delay may last longer than it.
void MlrServerHost::StartLogin(Connection& c, const Message& m)
{
    c.busy = true;
    if (c.deadline)
        c.deadline->stop();
    QSslSocket* socket = c.socket;
    const quint64 serial = c.serial;
    qint64 delay = 0;
    auto f = m_failures.find(c.address);
    if (f != m_failures.end()) {
        const qint64 since = NowMs() - f->second.lastMs;
        if (since > kFailureMemoryMs) {
            m_failures.erase(f);
        } else {
            // The delay doubles with each failure from the address and is counted from the last
            // one. After the third it is 250 << 2 = 1000 ms; an attempt 400 ms later waits the
            // remaining 600. The shift is capped at 20 so that a high count can't overflow.
            const int doublings = std::min(f->second.count - 1, 20);
            delay = std::max<qint64>(0, std::min<qint64>(250LL << doublings, kMaxLoginDelayMs) - since);
        }
    }
    const Value* user = m.Find(QStringLiteral("aUserID"));
    const Value* pass = m.Find(QStringLiteral("aPassword"));
    QString userName, password;
    // A login without user or password is not answered early: it takes the same way as a wrong
    // password, with its delay and its count as a failure.
    bool readable = user && pass;
    try {
        if (readable) {
            userName = user->AsString();
            password = pass->AsString();
        }
    } catch (const std::exception& e) {
        c.busy = false;
        socket->write(rpc::Frame(ExceptionBytes(m, e)));
        ProcessFrames(c);
        return;
    }
    QTimer::singleShot(static_cast<int>(delay), this, [this, socket, serial, m, userName, password, readable] {
        // The client may have left during the delay; then no worker is spent on it.
        if (!Find(socket, serial))
            return;
        // The worker gets a copy of the settings, so it reads none of the host's members. Its
        // result is queued to the host's thread, where the connections may be touched.
        const ServerSettings settings = m_settings;
        QThreadPool::globalInstance()->start([this, socket, serial, m, userName, password, readable, settings] {
            const bool ok = readable && settings.Accepts(userName, password);
            QMetaObject::invokeMethod(this, [this, socket, serial, m, ok] { FinishLogin(socket, serial, m, ok); },
                                      Qt::QueuedConnection);
        });
    });
}

// Completes a login in the host's thread, if the connection is still there. Failures are counted
// by address, not by connection, so reconnecting does not shorten the delay; an accepted login
// clears the count.
void MlrServerHost::FinishLogin(QSslSocket* socket, quint64 serial, Message m, bool accepted)
{
    Connection* c = Find(socket, serial);
    if (!c)
        return;
    QString userName;
    try {
        userName = m.Get(QStringLiteral("aUserID")).AsString();
    } catch (const std::exception&) {
    }
    m_log(QStringLiteral("login of \"%1\" %2").arg(userName, accepted ? QStringLiteral("accepted") : QStringLiteral("refused")));
    if (accepted) {
        m_failures.erase(c->address);
    } else {
        Failures& f = m_failures[c->address];
        ++f.count;
        f.lastMs = NowMs();
    }
    QByteArray answer;
    try {
        answer = LoginAnswer(c->clientId, m, accepted);
        NoteLogin(*c, answer, m);
    } catch (const std::exception& e) {
        answer = ExceptionBytes(m, e);
    }
    c->busy = false;
    // A login ends the session's earlier one, and with it its project.
    c->project.clear();
    c->projectKey.clear();
    socket->write(rpc::Frame(answer));
    // Only connections without a login have an idle deadline. Once logged in, a client may stay
    // silent as long as it likes.
    if (!c->loggedIn && c->deadline)
        ArmDeadline(*c, m_settings.idleTimeoutMs, QStringLiteral("nothing was sent before a login"));
    else if (c->deadline)
        c->deadline->stop();
    ProcessFrames(*c);
}

// Runs when the socket reports its end by itself; Drop disconnects this signal first, so a
// connection is cleaned up by one of the two only.
void MlrServerHost::OnGone(QSslSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const QUuid id = it->second.clientId;
    m_connections.erase(it);
    socket->deleteLater();
    if (!id.isNull())
        EndSession(id);
    m_log(QStringLiteral("connection closed"));
}

// Logs the session out in the client's name. It lets no standard exception out, which the
// destructor depends on.
void MlrServerHost::EndSession(const QUuid& clientId)
{
    // The library closes the session's project (releasing this session's hold on its
    // lock) as the session ends.
    try {
        m_library.Dispatch(rpc::Encode(Request(clientId, contract::SvcLoginName, QStringLiteral("Logout")), false));
    } catch (const std::exception&) {
        // The library answers failures; a channel failure leaves nothing to close.
    }
}

// Ties a connection to the client id of its first request. The library tells sessions apart by
// that id, so an id in use by another connection is refused, as is a change of id later on.
// Returns the refusal to send, or nothing if the request may go on.
std::optional<QByteArray> MlrServerHost::Bind(Connection& c, const Message& m)
{
    if (c.clientId.isNull()) {
        for (const auto& [s, other] : m_connections)
            if (&other != &c && other.clientId == m.clientId)
                return ExceptionBytes(m, Exception(QStringLiteral("This client id belongs to another connection")));
        c.clientId = m.clientId;
    } else if (m.clientId != c.clientId) {
        return ExceptionBytes(m, Exception(QStringLiteral("This connection belongs to another client id")));
    }
    return std::nullopt;
}

// Takes the login state from the library's answer, not from the request. A Login answered with
// Result false clears it, while one answered with an exception leaves it as it was.
void MlrServerHost::NoteLogin(Connection& c, const QByteArray& answer, const Message& m)
{
    if (m.interface != contract::SvcLoginName)
        return;
    const Message a = rpc::Decode(answer);
    if (m.name == QLatin1String("Logout"))
        c.loggedIn = false;
    else if (m.name == QLatin1String("Login") && a.kind == MessageKind::Response)
        c.loggedIn = a.Get(QStringLiteral("Result")).AsBool();
}

// Gets the answer to one request and brings the connection's state up to date with it. The project
// is noted before Broadcast runs, because Broadcast picks the receivers by the sender's
// projectKey.
QByteArray MlrServerHost::Handle(Connection& c, const QByteArray& request)
{
    Message m;
    try {
        m = rpc::Decode(request);
    } catch (const std::exception&) {
        return m_library.Dispatch(request); // the library answers the malformed message
    }
    if (const auto refused = Bind(c, m))
        return *refused;
    QStringList changed;
    QByteArray answer;
    try {
        answer = Answer(c.clientId, request, &changed);
        NoteLogin(c, answer, m);
        NoteProject(c, m, answer);
    } catch (const std::exception& e) {
        return ExceptionBytes(m, e);
    }
    if (!changed.isEmpty())
        Broadcast(c, changed);
    return answer;
}

// A refused login is answered here and never reaches the library. For an accepted one the client's
// user and password, which are checked against the server's settings, are replaced by those the
// library itself expects.
QByteArray MlrServerHost::LoginAnswer(const QUuid& clientId, Message m, bool accepted)
{
    m.clientId = clientId;
    if (!accepted) {
        Message answer;
        answer.kind = MessageKind::Response;
        answer.clientId = clientId;
        answer.library = m.library;
        answer.interface = m.interface;
        answer.name = QStringLiteral("LoginResponse");
        answer.Add(QStringLiteral("Result"), Value::Boolean(false));
        answer.Add(QStringLiteral("aUserInfo"), contract::UserInfo{}.ToValue());
        return rpc::Encode(answer, false);
    }
    // The library's own credentials open the session; they stay on this machine.
    const contract::LocalCredentials local = contract::ReadLocalCredentials();
    SetParam(m, QStringLiteral("aUserID"), Value::Utf8String(local.userName.toUtf8()));
    SetParam(m, QStringLiteral("aPassword"), Value::Utf8String(local.password.toUtf8()));
    return m_library.Dispatch(rpc::Encode(m, false));
}

// Turns a project name from a client into a path inside the projects folder. Nothing is returned
// where ConfinedPath throws, and callers treat that as a name outside the folder.
std::optional<QString> MlrServerHost::ProjectPath(const QString& name) const
{
    try {
        return ConfinedPath(m_settings.projectsFolder, name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Passes a request to the library after replacing what a client must not decide: the client id,
// the login data and the paths. Fills changedTables only for an UpdateData whose changes were all
// resolved.
QByteArray MlrServerHost::Answer(const QUuid& clientId, const QByteArray& request, QStringList* changedTables)
{
    Message m = rpc::Decode(request);
    m.clientId = clientId;
    if (m.kind != MessageKind::Request)
        return m_library.Dispatch(request);
    if (IsLogin(m)) {
        const Value* user = m.Find(QStringLiteral("aUserID"));
        const Value* pass = m.Find(QStringLiteral("aPassword"));
        QString userName;
        bool ok = false;
        try {
            userName = user ? user->AsString() : QString();
            ok = user && pass && m_settings.Accepts(userName, pass->AsString());
        } catch (const std::exception& e) {
            return ExceptionBytes(m, e);
        }
        m_log(QStringLiteral("login of \"%1\" %2").arg(userName, ok ? QStringLiteral("accepted") : QStringLiteral("refused")));
        return LoginAnswer(clientId, m, ok);
    }
    if (m.interface == contract::SvcMlr5Name) {
        // The library gets the resolved path in place of the client's name, so it must be set
        // before the request is encoded again. An operation that takes a path and is missing in
        // kPathParams would pass the client's text on unchecked.
        for (const auto& [op, param] : kPathParams) {
            if (m.name != QLatin1String(op))
                continue;
            const QString name = m.Get(QLatin1String(param)).AsString();
            if (name.trimmed().isEmpty())
                return ExceptionBytes(m, EFileError(QStringLiteral("%1: no project name was given").arg(m.name)));
            const auto path = ProjectPath(name);
            if (!path) {
                m_log(QStringLiteral("%1 refused: \"%2\" is outside the projects folder").arg(m.name, name));
                return ExceptionBytes(m, EFileError(QStringLiteral("%1: the project name \"%2\" is not inside the server's "
                                                                   "projects folder")
                                                        .arg(m.name, name)));
            }
            SetParam(m, QLatin1String(param), Value::WideString(*path));
        }
        const QByteArray answer = m_library.Dispatch(rpc::Encode(m, false));
        // The kind of an encoded message is its fifth byte, so an exception can be recognized and
        // passed on without decoding the whole answer.
        if (answer.size() > 4 && static_cast<MessageKind>(answer.at(4)) != MessageKind::Response)
            return answer;
        // The library's list is replaced by the .mlr files directly in the projects folder, as
        // bare names that a client can give back to OpenProject. They are sorted by character
        // code, so "B.mlr" comes before "a.mlr".
        if (m.name == QLatin1String("ListProjects")) {
            Message a = rpc::Decode(answer);
            contract::AMlrProjectInfo list;
            QStringList names = QDir(m_settings.projectsFolder).entryList({QStringLiteral("*.mlr")}, QDir::Files, QDir::NoSort);
            std::sort(names.begin(), names.end());
            for (const QString& n : names)
                if (ProjectPath(n))
                    list.push_back({n});
            SetParam(a, QStringLiteral("Result"), contract::ProjectInfoArrayToValue(list));
            return rpc::Encode(a, false);
        }
        if (m.name == QLatin1String("UpdateData") && changedTables) {
            try {
                const Message a = rpc::Decode(answer);
                // One unresolved change is enough to announce nothing: if table A has two resolved
                // changes and table B one that is not, neither name is reported. Tables without
                // changes are left out.
                bool all = true;
                QStringList tables;
                for (const data::Delta& d : data::ReadDeltaList(a.Get(QStringLiteral("Result")).AsBinary())) {
                    for (const auto& change : d.changes)
                        all = all && change.status == data::ChangeStatus::Resolved;
                    if (!d.changes.empty())
                        tables << d.tableName;
                }
                if (all)
                    *changedTables = tables;
            } catch (const std::exception&) {
                // An answer the host can't read is passed on as it is, announcing nothing.
            }
        }
        return answer;
    }
    return m_library.Dispatch(rpc::Encode(m, false));
}

// Keeps track of which project file the session has open, for Broadcast to compare. Only calls
// that can open, close or replace a project are looked at, and the library is asked afterwards
// rather than the outcome being guessed from the call.
void MlrServerHost::NoteProject(Connection& c, const Message& m, const QByteArray& answer)
{
    if (m.interface == contract::SvcLoginName) {
        if (m.name == QLatin1String("Login") || m.name == QLatin1String("Logout")) {
            c.project.clear();
            c.projectKey.clear();
        }
        return;
    }
    static const QStringList kProjectCalls = {QStringLiteral("OpenProject"),   QStringLiteral("NewProject"),
                                              QStringLiteral("CopyProject"),   QStringLiteral("MoveProject"),
                                              QStringLiteral("DeleteProject"), QStringLiteral("MigrateDirectory"),
                                              QStringLiteral("CloseProject")};
    if (m.interface != contract::SvcMlr5Name || !kProjectCalls.contains(m.name))
        return;
    // Whether any project is open after the call: a content read fails without one.
    Message probe = Request(c.clientId, contract::SvcMlr5Name, QStringLiteral("GetTopicContent"));
    probe.Add(QStringLiteral("aTopicId"), Value::WideString(QString()));
    const QByteArray probed = m_library.Dispatch(rpc::Encode(probe, false));
    const bool open = probed.size() > 4 && static_cast<MessageKind>(probed.at(4)) == MessageKind::Response;
    const bool succeeded = answer.size() > 4 && static_cast<MessageKind>(answer.at(4)) == MessageKind::Response;
    if (!open) {
        c.project.clear();
        c.projectKey.clear();
        return;
    }
    // Open: the one the call named when it opened it, else (a refusal, a copy that keeps
    // the original) the one open before.
    QString named;
    try {
        // Only a successful call changes the name. A copy counts only if OpenNewOne asked for the
        // new project to be opened; otherwise named stays empty and the earlier project is kept.
        if (succeeded && (m.name == QLatin1String("OpenProject") || m.name == QLatin1String("NewProject")))
            named = m.Get(QStringLiteral("aProjectName")).AsString();
        else if (succeeded && m.name == QLatin1String("MoveProject"))
            named = m.Get(QStringLiteral("aNewProjectName")).AsString();
        else if (succeeded && m.name == QLatin1String("CopyProject") && m.Get(QStringLiteral("OpenNewOne")).AsBool())
            named = m.Get(QStringLiteral("aNewProjectName")).AsString();
    } catch (const std::exception&) {
        return; // the library answered the malformed call; nothing was opened
    }
    if (named.isEmpty())
        return;
    const auto path = ProjectPath(named);
    if (!path)
        return;
    // The canonical path resolves links, so two clients that reach the same file by different
    // names get the same key. It is empty for a file that does not exist, and then the plain path
    // is used.
    const QString canonical = QFileInfo(*path).canonicalFilePath();
    c.project = named;
    c.projectKey = canonical.isEmpty() ? *path : canonical;
}

// Tells the other logged-in connections with the same project file which tables changed, one event
// per table. The sender is left out, as it has the answer to its own update. Each event carries
// the receiver's own client id and the project name it used itself, which may differ from the
// sender's. The bytes count as unsent data of the receiver, so one that does not read them is held
// in time.
void MlrServerHost::Broadcast(const Connection& from, const QStringList& tables)
{
    if (from.projectKey.isEmpty())
        return;
    for (auto& [socket, c] : m_connections) {
        if (&c == &from || c.clientId.isNull() || !c.loggedIn || c.projectKey != from.projectKey)
            continue;
        for (const QString& table : tables) {
            Message event;
            event.kind = MessageKind::Event;
            event.clientId = c.clientId;
            event.library = contract::LibraryName;
            event.interface = contract::DataUpdateEventName;
            event.name = QStringLiteral("OnDataUpdate");
            event.Add(QStringLiteral("TableName"), Value::WideString(table));
            event.Add(QStringLiteral("ProjectName"), Value::WideString(c.project));
            socket->write(rpc::Frame(rpc::Encode(event, false)));
        }
    }
}

} // namespace mlr::srv
