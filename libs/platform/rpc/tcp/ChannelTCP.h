#pragma once
// The channel to a project server on the network: the messages of the in-process channel,
// each framed with its length first (RpcFrames.h), over TLS. There is no plain-TCP mode:
// a login sends a password.
//
// One call at a time, synchronously on the thread that owns the channel (the main
// thread): Dispatch connects first when the channel is not active. Automatic reconnection
// is off: after a failure the channel stays inactive until it is activated again.
//
// The server's certificate must be trusted by the system, or be the one whose SHA-256
// fingerprint the user chose to trust (TrustedFingerprint). With none kept, onTrustCertificate
// is asked once with the fingerprint; a certificate that differs from the kept one is
// refused. Nothing is sent before the certificate is accepted.
//
// Events (all on the owning thread):
//   onConnected / onDisconnected   the channel became active / inactive
//   onLoginNeeded                  the server refused a call for want of a session; true
//                                  lets the channel send the call once more
//   onFailure                      a call or the connection failed (ESocketError for the
//                                  socket's failures; the call also raises it). A host
//                                  that refuses the connection or a request says why
//                                  (ERpcConnectionRefused): that text is the failure's
//                                  message, code ConnectionAborted.
//   onEvent                        an event message the server pushed (kind Event)

#include "libs/platform/rpc/RpcClient.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QSslSocket;

namespace mlr::rpc {

// A failure of the socket. ErrorCode() follows the codes that the user's messages are
// chosen by: 10061 refused, 10060 timed out and 10053 aborted while connecting, 10054
// reset by the peer; anything else another code.
class ESocketError : public mlr::Exception {
public:
    ESocketError(int code, QString message) : Exception(std::move(message)), m_code(code) {}
    QString ClassName() const override { return QStringLiteral("ESocketError"); }
    int ErrorCode() const { return m_code; }

    static constexpr int ConnectionAborted = 10053;
    static constexpr int ConnectionReset = 10054;
    static constexpr int TimedOut = 10060;
    static constexpr int ConnectionRefused = 10061;
    static constexpr int Other = 10000;

private:
    int m_code;
};

class ChannelTCP : public QObject, public IChannel {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 8095;
    static QString DefaultHost() { return QStringLiteral("127.0.0.1"); }

    explicit ChannelTCP(QObject* parent = nullptr);
    ~ChannelTCP() override;

    QString Host() const { return m_host; }
    quint16 Port() const { return m_port; }
    void SetHost(const QString& host) { m_host = host; }
    void SetPort(quint16 port) { m_port = port; }
    // "supertcp://HOST:PORT/"
    QString TargetUrl() const;
    // How long connecting and each answer may take.
    int TimeoutMs = 30000;

    // SHA-256 of the certificate the user chose to trust, lowercase hex; empty: none.
    QString TrustedFingerprint;
    // Asked when the system does not trust the certificate and none is kept: true trusts
    // it (TrustedFingerprint then holds it, and onCertificateTrusted is told).
    std::function<bool(const QString& host, const QString& fingerprint)> onTrustCertificate;
    std::function<void(const QString& fingerprint)> onCertificateTrusted;

    bool Active() const;
    // Connects (raising ESocketError after onFailure when it can't) or disconnects.
    void SetActive(bool active);

    QByteArray Dispatch(const QByteArray& request) override;

    // Sees every request and answer as they cross (tests, diagnostics).
    std::function<void(const QByteArray& request, const QByteArray& answer)> WireTap;

    std::function<void()> onConnected;
    std::function<void()> onDisconnected;
    std::function<bool(const QString& serverMessage)> onLoginNeeded;
    std::function<void(const std::exception& e)> onFailure;
    std::function<void(const Message& event)> onEvent;

    static QString Fingerprint(const QByteArray& derCertificate);

private:
    void Connect();
    void Drop(bool notify);
    [[noreturn]] void Fail(int code, const QString& message);
    QByteArray ReadAnswer();
    void DeliverEvents();
    void OnReadyRead();
    void OnSocketGone();
    bool TakeEvent(const QByteArray& message);
    // The reason of a host that refused this connection, when it sent one.
    std::optional<QString> TakeRefusal();

    QString m_host = DefaultHost();
    quint16 m_port = DefaultPort;
    QSslSocket* m_socket = nullptr;
    QByteArray m_buffer;
    std::vector<Message> m_events;
    QString m_refusal;
    bool m_inCall = false;
    bool m_active = false;
};

} // namespace mlr::rpc
