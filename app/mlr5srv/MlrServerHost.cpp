#include "app/mlr5srv/MlrServerHost.h"

#include "core/common/MlrUtils.h"
#include "data/contract/MlrLocalCredentials.h"
#include "data/contract/u_Svr_LibMlr5.h"
#include "platform/dataset/DataStreams.h"
#include "platform/rpc/RpcCodec.h"
#include "platform/rpc/RpcServer.h"
#include "platform/rpc/tcp/RpcFrames.h"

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

QByteArray ExceptionBytes(const Message& request, const std::exception& e)
{
    return rpc::Encode(rpc::Dispatcher::ExceptionAnswer(request, e), false);
}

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

constexpr qint64 kPreLoginByteLimit = 64 * 1024;
constexpr qint64 kFailureMemoryMs = 10 * 60 * 1000;
constexpr qint64 kMaxLoginDelayMs = 30 * 1000;

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool IsLogin(const Message& m)
{
    return m.kind == MessageKind::Request && m.interface == contract::SvcLoginName && m.name == QLatin1String("Login");
}

} // namespace

MlrServerHost::MlrServerHost(ServerSettings settings, QString libraryPath, std::function<void(const QString&)> log)
    : m_settings(std::move(settings)), m_library(std::move(libraryPath)), m_log(std::move(log))
{
}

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
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tls = new QSslConfiguration(config);
    m_server = new Listener(this, [this](qintptr d) { OnIncoming(d); });
    if (!m_server->listen(address, port))
        throw Exception(QStringLiteral("Can't listen on %1:%2: %3").arg(address.toString()).arg(port).arg(m_server->errorString()));
}

quint16 MlrServerHost::ServingPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void MlrServerHost::OnIncoming(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return;
    }
    const QString address = socket->peerAddress().toString();
    int fromAddress = 0;
    for (const auto& [s, c] : m_connections)
        fromAddress += c.address == address ? 1 : 0;
    if (fromAddress >= m_settings.maxConnectionsPerAddress) {
        m_log(QStringLiteral("connection from %1 refused: %2 connections from that address are open").arg(address).arg(fromAddress));
        socket->abort();
        socket->deleteLater();
        return;
    }
    Connection& c = m_connections[socket];
    c.socket = socket;
    c.serial = m_nextSerial++;
    c.address = address;
    m_log(QStringLiteral("connection from %1:%2").arg(address).arg(socket->peerPort()));
    socket->setSslConfiguration(*m_tls);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        it->second.encrypted = true;
        ArmDeadline(it->second, m_settings.idleTimeoutMs, QStringLiteral("nothing was sent before a login"));
        OnReadyRead(socket);
    });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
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

MlrServerHost::Connection* MlrServerHost::Find(QSslSocket* socket, quint64 serial)
{
    auto it = m_connections.find(socket);
    return it != m_connections.end() && it->second.serial == serial ? &it->second : nullptr;
}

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
}

void MlrServerHost::OnReadyRead(QSslSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection& c = it->second;
    if (!c.encrypted)
        return;
    const QByteArray bytes = socket->readAll();
    c.buffer += bytes;
    if (!c.loggedIn) {
        // Before a login only small requests are read, and not many: nobody unknown makes
        // the host hold large buffers.
        c.receivedBeforeLogin += bytes.size();
        if (c.buffer.size() >= 4 && qFromLittleEndian<quint32>(c.buffer.constData()) > kPreLoginByteLimit) {
            Drop(socket, QStringLiteral("a request too large before a login"));
            return;
        }
        if (c.receivedBeforeLogin > kPreLoginByteLimit) {
            Drop(socket, QStringLiteral("too many bytes before a login"));
            return;
        }
        if (!bytes.isEmpty() && c.deadline && !c.busy)
            ArmDeadline(c, m_settings.idleTimeoutMs, QStringLiteral("nothing was sent before a login"));
    }
    ProcessFrames(c);
}

void MlrServerHost::ProcessFrames(Connection& c)
{
    QSslSocket* socket = c.socket;
    const quint64 serial = c.serial;
    try {
        while (!c.busy && !c.scheduled) {
            auto frame = rpc::TakeFrame(c.buffer);
            if (!frame)
                return;
            const bool wasLoggedIn = c.loggedIn;
            Message m;
            bool decoded = true;
            try {
                m = rpc::Decode(*frame);
            } catch (const std::exception&) {
                decoded = false;
            }
            if (decoded && IsLogin(m)) {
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
            if (!wasLoggedIn && !c.buffer.isEmpty()) {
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
            const int doublings = std::min(f->second.count - 1, 20);
            delay = std::max<qint64>(0, std::min<qint64>(250LL << doublings, kMaxLoginDelayMs) - since);
        }
    }
    const Value* user = m.Find(QStringLiteral("aUserID"));
    const Value* pass = m.Find(QStringLiteral("aPassword"));
    QString userName, password;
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
        if (!Find(socket, serial))
            return;
        const ServerSettings settings = m_settings;
        QThreadPool::globalInstance()->start([this, socket, serial, m, userName, password, readable, settings] {
            const bool ok = readable && settings.Accepts(userName, password);
            QMetaObject::invokeMethod(this, [this, socket, serial, m, ok] { FinishLogin(socket, serial, m, ok); },
                                      Qt::QueuedConnection);
        });
    });
}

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
    socket->write(rpc::Frame(answer));
    if (!c->loggedIn && c->deadline)
        ArmDeadline(*c, m_settings.idleTimeoutMs, QStringLiteral("nothing was sent before a login"));
    else if (c->deadline)
        c->deadline->stop();
    ProcessFrames(*c);
}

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
    } catch (const std::exception& e) {
        return ExceptionBytes(m, e);
    }
    if (!changed.isEmpty())
        Broadcast(c, changed);
    return answer;
}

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

std::optional<QString> MlrServerHost::ProjectPath(const QString& name) const
{
    try {
        return ConfinedPath(m_settings.projectsFolder, name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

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
        if (answer.size() > 4 && static_cast<MessageKind>(answer.at(4)) != MessageKind::Response)
            return answer;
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

void MlrServerHost::Broadcast(const Connection& from, const QStringList& tables)
{
    for (auto& [socket, c] : m_connections) {
        if (&c == &from || c.clientId.isNull())
            continue;
        for (const QString& table : tables) {
            Message event;
            event.kind = MessageKind::Event;
            event.clientId = c.clientId;
            event.library = contract::LibraryName;
            event.interface = contract::DataUpdateEventName;
            event.name = QStringLiteral("OnDataUpdate");
            event.Add(QStringLiteral("TableName"), Value::WideString(table));
            socket->write(rpc::Frame(rpc::Encode(event, false)));
        }
    }
}

} // namespace mlr::srv
