/*
 * Carries framed calls over one TLS socket and turns each way the socket can fail into an
 * ESocketError. Dispatch writes a frame and ReadAnswer blocks until a frame that is not an event
 * arrives; between calls the socket's signals feed the same m_buffer through OnReadyRead and
 * OnSocketGone. m_inCall decides which side owns the buffer, so the signal handlers stand back
 * while it is set. Failures end in Drop, which clears the socket, buffer and active flag before
 * the owner's callbacks are told. Events are collected in m_events and delivered later from the
 * event loop.
 */
#include "libs/platform/rpc/tcp/ChannelTCP.h"

#include "libs/platform/rpc/RpcCodec.h"
#include "libs/platform/rpc/tcp/RpcFrames.h"

#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslSocket>

namespace mlr::rpc {

namespace {

// Used only while connecting, where a host that closes or fails the handshake counts as aborted
// (10053). Once the channel is active, a lost peer is reported as reset (10054) instead.
int ConnectCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ESocketError::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError:
        return ESocketError::TimedOut;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::SslHandshakeFailedError:
        return ESocketError::ConnectionAborted;
    default:
        return ESocketError::Other;
    }
}

// The kind byte at offset 4 is looked at first, so ordinary answers are not decoded twice. An
// answer that can't be decoded counts as no refusal and goes to the caller as it is.
bool IsSessionRefusal(const QByteArray& answer, QString& serverMessage)
{
    if (answer.size() <= 4 || static_cast<MessageKind>(answer.at(4)) != MessageKind::Exception)
        return false;
    try {
        const Message m = Decode(answer);
        if (m.name != QLatin1String("ESessionNotFound"))
            return false;
        serverMessage = m.exceptionMessage;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

ChannelTCP::ChannelTCP(QObject* parent) : QObject(parent) {}

ChannelTCP::~ChannelTCP()
{
    // No handlers run while the channel goes away.
    onDisconnected = nullptr;
    onFailure = nullptr;
    Drop(false);
}

QString ChannelTCP::TargetUrl() const
{
    return QStringLiteral("supertcp://%1:%2/").arg(m_host).arg(m_port);
}

QString ChannelTCP::Fingerprint(const QByteArray& derCertificate)
{
    return QString::fromLatin1(QCryptographicHash::hash(derCertificate, QCryptographicHash::Sha256).toHex());
}

bool ChannelTCP::Active() const
{
    return m_active;
}

void ChannelTCP::SetActive(bool active)
{
    if (active == m_active)
        return;
    if (active)
        Connect();
    else
        Drop(true);
}

void ChannelTCP::Connect()
{
    // Clears what an earlier connection left, so that old bytes can't be read as the start of a
    // new frame.
    Drop(false);
    m_refusal.clear();
    m_socket = new QSslSocket(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(config);
    // Runs inside waitForEncrypted below. ignoreSslErrors has to be called before this handler
    // returns; leaving without it makes the handshake fail, and m_refusal then explains why.
    connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        const QString fingerprint = Fingerprint(m_socket->peerCertificate().toDer());
        if (!TrustedFingerprint.isEmpty()) {
            if (TrustedFingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0) {
                m_socket->ignoreSslErrors(errors);
                return;
            }
            m_refusal = tr("The server's certificate has changed since it was trusted (SHA-256 fingerprint %1, trusted "
                           "%2). The connection was refused.")
                            .arg(fingerprint, TrustedFingerprint.toLower());
            return;
        }
        if (onTrustCertificate && onTrustCertificate(m_host, fingerprint)) {
            TrustedFingerprint = fingerprint;
            if (onCertificateTrusted)
                onCertificateTrusted(fingerprint);
            m_socket->ignoreSslErrors(errors);
            return;
        }
        QStringList reasons;
        for (const QSslError& e : errors)
            reasons << e.errorString();
        m_refusal = tr("The server's certificate is not trusted (%1; SHA-256 fingerprint %2).")
                        .arg(reasons.join(QStringLiteral("; ")), fingerprint);
    });
    m_socket->connectToHostEncrypted(m_host, m_port);
    if (!m_socket->waitForEncrypted(TimeoutMs)) {
        const QAbstractSocket::SocketError error = m_socket->error();
        const QString message = !m_refusal.isEmpty() ? m_refusal : m_socket->errorString();
        // A refused certificate comes first, as 10053. A socket that is still not unconnected and
        // names no error is taken for one whose wait ran out, 10060. The rest goes through
        // ConnectCode, so a refused port gives 10061.
        const int code = !m_refusal.isEmpty() ? ESocketError::ConnectionAborted
                         : (m_socket->state() != QAbstractSocket::UnconnectedState && error == QAbstractSocket::UnknownSocketError)
                             ? ESocketError::TimedOut
                             : ConnectCode(error);
        Fail(code, message);
    }
    connect(m_socket, &QSslSocket::readyRead, this, &ChannelTCP::OnReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, &ChannelTCP::OnSocketGone);
    connect(m_socket, &QSslSocket::errorOccurred, this, &ChannelTCP::OnSocketGone);
    m_active = true;
    if (onConnected)
        onConnected();
}

void ChannelTCP::Drop(bool notify)
{
    if (m_socket) {
        QSslSocket* s = m_socket;
        m_socket = nullptr;
        // Signals are cut before abort, which would otherwise emit disconnected and enter
        // OnSocketGone again. The deletion is deferred because Drop may be running inside one of
        // this socket's own signals.
        QObject::disconnect(s, nullptr, this, nullptr);
        s->abort();
        s->deleteLater();
    }
    m_buffer.clear();
    // onDisconnected is told only when the channel really was active, so a failed connection
    // attempt reports through onFailure alone. The flag is cleared first, so the handler already
    // sees an inactive channel.
    const bool was = m_active;
    m_active = false;
    if (was && notify && onDisconnected)
        onDisconnected();
}

void ChannelTCP::Fail(int code, const QString& message)
{
    // The state is settled before the callbacks run, so a handler may activate the channel again.
    // The exception is still thrown to the caller afterwards.
    const ESocketError e(code, message);
    m_inCall = false;
    Drop(true);
    if (onFailure)
        onFailure(e);
    throw e;
}

QByteArray ChannelTCP::Dispatch(const QByteArray& request)
{
    // Answers are matched to requests only by their order, so a second call started during the
    // first could take its answer.
    if (m_inCall)
        throw ERpcChannelError(QStringLiteral("The channel is busy with another call"));
    if (!m_active)
        Connect();
    for (int attempt = 0;; ++attempt) {
        m_inCall = true;
        m_socket->write(Frame(request));
        while (m_socket && m_socket->bytesToWrite() > 0)
            if (!m_socket->waitForBytesWritten(TimeoutMs)) {
                // A host that refused the request said why before it closed.
                if (const auto reason = TakeRefusal())
                    Fail(ESocketError::ConnectionAborted, *reason);
                Fail(m_socket->error() == QAbstractSocket::SocketTimeoutError ? ESocketError::Other : ESocketError::ConnectionReset,
                     m_socket->errorString());
            }
        const QByteArray answer = ReadAnswer();
        // Cleared before onLoginNeeded, so that the handler can log in with a call on this same
        // channel.
        m_inCall = false;
        if (WireTap)
            WireTap(request, answer);
        QString serverMessage;
        // Only the first attempt may lead to a login, so a second refusal is returned to the
        // caller as the answer. m_active is tested last because the handler may have lost the
        // connection.
        if (attempt == 0 && IsSessionRefusal(answer, serverMessage) && onLoginNeeded && onLoginNeeded(serverMessage) && m_active)
            continue;
        DeliverEvents();
        return answer;
    }
}

QByteArray ChannelTCP::ReadAnswer()
{
    for (;;) {
        std::optional<QByteArray> frame;
        try {
            frame = TakeFrame(m_buffer);
        } catch (const std::exception& e) {
            Fail(ESocketError::Other, ExceptionMessage(e));
        }
        if (frame) {
            // TakeEvent also claims an event it can't decode, so a damaged one is never returned
            // as the answer.
            if (TakeEvent(*frame))
                continue;
            if (const auto reason = RefusalReason(*frame))
                Fail(ESocketError::ConnectionAborted, *reason);
            return *frame;
        }
        if (!m_socket->waitForReadyRead(TimeoutMs)) {
            // A silent but connected host gives Other, not TimedOut, which is kept for connecting.
            // With TimeoutMs at 30000 the text says 30 seconds.
            if (m_socket->error() == QAbstractSocket::SocketTimeoutError && m_socket->state() == QAbstractSocket::ConnectedState)
                Fail(ESocketError::Other, tr("The server did not answer within %1 seconds").arg(TimeoutMs / 1000));
            if (const auto reason = TakeRefusal())
                Fail(ESocketError::ConnectionAborted, *reason);
            Fail(ESocketError::ConnectionReset, m_socket->errorString());
        }
        m_buffer += m_socket->readAll();
    }
}

// Frames that are not refusals are consumed and lost here, so call it only when the connection is
// about to be dropped.
std::optional<QString> ChannelTCP::TakeRefusal()
{
    if (!m_socket)
        return std::nullopt;
    m_buffer += m_socket->readAll();
    try {
        while (auto frame = TakeFrame(m_buffer))
            if (auto reason = RefusalReason(*frame))
                return reason;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

bool ChannelTCP::TakeEvent(const QByteArray& message)
{
    if (message.size() <= 4 || static_cast<MessageKind>(message.at(4)) != MessageKind::Event)
        return false;
    try {
        m_events.push_back(Decode(message));
    } catch (const std::exception&) {
        // A damaged event is dropped: it carries nothing the client must have.
    }
    return true;
}

void ChannelTCP::DeliverEvents()
{
    // Queued delivery lets the current call return before onEvent runs, so the handler can make
    // calls of its own.
    std::vector<Message> events;
    events.swap(m_events);
    for (Message& m : events)
        QMetaObject::invokeMethod(
            this, [this, m = std::move(m)] {
                if (onEvent)
                    onEvent(m);
            },
            Qt::QueuedConnection);
}

void ChannelTCP::OnReadyRead()
{
    if (m_inCall || !m_socket)
        return;
    m_buffer += m_socket->readAll();
    try {
        while (auto frame = TakeFrame(m_buffer)) {
            if (const auto reason = RefusalReason(*frame)) {
                // No caller is waiting here, so the failure goes to onFailure and is not thrown.
                // The loop must end, since Drop has emptied the buffer.
                const ESocketError failure(ESocketError::ConnectionAborted, *reason);
                Drop(true);
                if (onFailure)
                    onFailure(failure);
                return;
            }
            TakeEvent(*frame); // an answer nobody waits for is dropped
        }
    } catch (const std::exception& e) {
        const ESocketError failure(ESocketError::Other, ExceptionMessage(e));
        Drop(true);
        if (onFailure)
            onFailure(failure);
        return;
    }
    DeliverEvents();
}

void ChannelTCP::OnSocketGone()
{
    if (m_inCall || !m_active || !m_socket)
        return;
    const auto reason = TakeRefusal();
    // Built before Drop, which sets m_socket to null. Drop also disconnects the signals, so
    // errorOccurred and disconnected for one loss give one report.
    const ESocketError failure(reason ? ESocketError::ConnectionAborted : ESocketError::ConnectionReset,
                               reason ? *reason : m_socket->errorString());
    Drop(true);
    if (onFailure)
        onFailure(failure);
}

} // namespace mlr::rpc
