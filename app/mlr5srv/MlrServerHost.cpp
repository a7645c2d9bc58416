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
#include <QSslServer>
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
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(config);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &MlrServerHost::OnNewConnection);
    connect(m_server, &QSslServer::errorOccurred, this, [this](QSslSocket* s, QAbstractSocket::SocketError) {
        m_log(QStringLiteral("connection from %1 refused: %2").arg(s->peerAddress().toString(), s->errorString()));
    });
    if (!m_server->listen(address, port))
        throw Exception(QStringLiteral("Can't listen on %1:%2: %3").arg(address.toString()).arg(port).arg(m_server->errorString()));
}

quint16 MlrServerHost::ServingPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void MlrServerHost::OnNewConnection()
{
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        m_connections[socket].socket = socket;
        m_log(QStringLiteral("connection from %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] { OnGone(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void MlrServerHost::OnReadyRead(QSslSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection& c = it->second;
    c.buffer += socket->readAll();
    // Before a login only small requests are read: nobody unknown makes the host hold
    // large buffers.
    constexpr quint32 kLoginFrameLimit = 64 * 1024;
    if (!c.loggedIn && c.buffer.size() >= 4 && qFromLittleEndian<quint32>(c.buffer.constData()) > kLoginFrameLimit) {
        m_log(QStringLiteral("connection from %1 closed: a request too large before a login").arg(socket->peerAddress().toString()));
        socket->disconnectFromHost();
        return;
    }
    try {
        while (auto frame = rpc::TakeFrame(c.buffer)) {
            const QByteArray answer = Handle(c, *frame);
            socket->write(rpc::Frame(answer));
        }
    } catch (const std::exception& e) {
        m_log(QStringLiteral("connection from %1 closed: %2").arg(socket->peerAddress().toString(), ExceptionMessage(e)));
        socket->disconnectFromHost();
    }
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
    // The session's project is closed (its lock released) before the session ends.
    for (const auto& [interface, op] : {std::pair{contract::SvcMlr5Name, QStringLiteral("CloseProject")},
                                        std::pair{contract::SvcLoginName, QStringLiteral("Logout")}}) {
        try {
            m_library.Dispatch(rpc::Encode(Request(clientId, interface, op), false));
        } catch (const std::exception&) {
            // The library answers failures; a channel failure leaves nothing to close.
        }
    }
}

QByteArray MlrServerHost::Handle(Connection& c, const QByteArray& request)
{
    Message m;
    try {
        m = rpc::Decode(request);
    } catch (const std::exception&) {
        return m_library.Dispatch(request); // the library answers the malformed message
    }
    if (c.clientId.isNull()) {
        for (const auto& [s, other] : m_connections)
            if (&other != &c && other.clientId == m.clientId)
                return ExceptionBytes(m, Exception(QStringLiteral("This client id belongs to another connection")));
        c.clientId = m.clientId;
    } else if (m.clientId != c.clientId) {
        return ExceptionBytes(m, Exception(QStringLiteral("This connection belongs to another client id")));
    }
    QStringList changed;
    QByteArray answer;
    try {
        answer = Answer(c.clientId, request, &changed);
        if (m.interface == contract::SvcLoginName) {
            const Message a = rpc::Decode(answer);
            if (m.name == QLatin1String("Logout"))
                c.loggedIn = false;
            else if (m.name == QLatin1String("Login") && a.kind == MessageKind::Response)
                c.loggedIn = a.Get(QStringLiteral("Result")).AsBool();
        }
    } catch (const std::exception& e) {
        return ExceptionBytes(m, e);
    }
    if (!changed.isEmpty())
        Broadcast(c, changed);
    return answer;
}

QByteArray MlrServerHost::Answer(const QUuid& clientId, const QByteArray& request, QStringList* changedTables)
{
    Message m = rpc::Decode(request);
    m.clientId = clientId;
    if (m.kind != MessageKind::Request)
        return m_library.Dispatch(request);
    if (m.interface == contract::SvcLoginName && m.name == QLatin1String("Login")) {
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
        if (!ok) {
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
    if (m.interface == contract::SvcMlr5Name) {
        for (const auto& [op, param] : kPathParams) {
            if (m.name != QLatin1String(op))
                continue;
            const QString name = m.Get(QLatin1String(param)).AsString();
            try {
                if (name.trimmed().isEmpty())
                    throw EFileError(QStringLiteral("%1: no project name was given").arg(m.name));
                SetParam(m, QLatin1String(param), Value::WideString(ConfinedPath(m_settings.projectsFolder, name)));
            } catch (const std::exception&) {
                m_log(QStringLiteral("%1 refused: \"%2\" is outside the projects folder").arg(m.name, name));
                return ExceptionBytes(m, EFileError(QStringLiteral("%1: the project name \"%2\" is not inside the server's "
                                                                   "projects folder")
                                                        .arg(m.name, name)));
            }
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
