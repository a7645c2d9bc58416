#pragma once
// The client side of our remote-procedure layer.
//
//   IChannel       carries one encoded request to a server and brings its answer back.
//   DllChannel     the in-process channel: the server library, loaded with QLibrary on the
//                  first call and kept until the channel is destroyed. A library without
//                  DLLProcessMessage is refused. One call passes at a time.
//   Client         encodes a call (requests of 4096 body bytes or more compressed), sends
//                  it through a channel and decodes the answer; an exception answer is
//                  raised as the exception class registered under its class name, or as
//                  ERemoteException keeping that name. A request that can't be encoded or
//                  an answer that can't be decoded raises ERpcMessageError naming the call
//                  and the value ("The call u_Svr_SvcMlr5.SetTopicContent can't be sent:
//                  A value of N bytes is too large to be sent (...) ("aTopicContent" of
//                  SetTopicContent)").
//
// See libs/platform/rpc/WIRE-FORMAT.md for the bytes and the library's entry points.

#include "libs/platform/rpc/RpcMessage.h"

#include <QLibrary>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace mlr::rpc {

// A failure the server reported with a class this client does not know: ClassName() is
// the server's class name.
class ERemoteException : public mlr::Exception {
public:
    ERemoteException(QString className, QString message)
        : Exception(std::move(message)), m_className(std::move(className)) {}
    QString ClassName() const override { return m_className; }

private:
    QString m_className;
};

// The channel can't reach the server (library missing, no entry point, no answer).
MLR_DECLARE_EXCEPTION(ERpcChannelError, mlr::Exception);

class IChannel {
public:
    virtual ~IChannel() = default;
    virtual QByteArray Dispatch(const QByteArray& request) = 0;
};

class DllChannel : public IChannel {
public:
    // `libraryPath` empty: DefaultLibraryPath().
    explicit DllChannel(QString libraryPath = QString());
    ~DllChannel() override;
    DllChannel(const DllChannel&) = delete;
    DllChannel& operator=(const DllChannel&) = delete;

    // The server library in the program's folder (GetProgramFolder).
    static QString DefaultLibraryPath();

    QByteArray Dispatch(const QByteArray& request) override;
    bool IsLoaded() const;
    // What the library answered when asked once, at load, whether it delivers events.
    bool SupportsEvents() const;
    const QString& LibraryPath() const { return m_path; }

    // Sees every request and answer as they cross (tests, diagnostics).
    void SetWireTap(std::function<void(const QByteArray& request, const QByteArray& answer)> tap);

    std::function<void()> onLoaded;
    std::function<void()> onUnloaded;

private:
    using ProcessFn = unsigned char* (*)(const unsigned char*);
    using RegisterFn = int (*)(const unsigned char*, void*);
    using UnregisterFn = int (*)(const unsigned char*);
    void Load();
    QString m_path;
    QLibrary m_library;
    ProcessFn m_process = nullptr;
    bool m_supportsEvents = false;
    std::function<void(const QByteArray&, const QByteArray&)> m_tap;
    mutable std::recursive_mutex m_mutex;
};

// Turns exception answers into exceptions.
class ExceptionRegistry {
public:
    // Raises the exception of the class from the answer's message and fields.
    using Raiser = std::function<void(const Message& answer)>;
    void Register(const QString& className, Raiser raiser);
    // Raises the registered class, or ERemoteException; always raises.
    [[noreturn]] void Raise(const Message& answer) const;

private:
    std::map<QString, Raiser> m_raisers;
};

class Client {
public:
    // `exceptions` may be null (every failure then arrives as ERemoteException). The
    // client id is fresh unless given.
    Client(IChannel& channel, QString library, const ExceptionRegistry* exceptions = nullptr,
           QUuid clientId = QUuid::createUuid());

    const QUuid& ClientId() const { return m_clientId; }
    // Sends a request and returns the response; raises the server's failures.
    Message Call(const QString& interface, const QString& operation, std::vector<Field> params);

private:
    IChannel& m_channel;
    QString m_library;
    const ExceptionRegistry* m_exceptions;
    QUuid m_clientId;
};

// The message of the latest call of this thread that failed (the channel, a value that
// could not be sent or read, or the server's exception) since ClearLastCallFailure; a
// successful call does not clear it. For a caller whose callee swallowed a failure and
// only tells that something went wrong: it can still name the reason.
QString LastCallFailure();
void ClearLastCallFailure();

} // namespace mlr::rpc
