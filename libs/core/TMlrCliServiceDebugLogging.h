#pragma once
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include <memory>

namespace mlr::debuglog { class Sink; }
namespace mlr::di { class Container; }

// The developer's debug log of the program: session "SiClient" on a sink configured by
// "<documents>/Manulore/Log/ConfigClient.sic"; without that file it records nothing.
class TMlrCliServiceDebugLogging : public TMlrService, public IMlrCliServiceDebugLogging {
public:
    TMlrCliServiceDebugLogging();
    // For tests and the server library: a session of its own on a given sink.
    TMlrCliServiceDebugLogging(std::shared_ptr<mlr::debuglog::Sink> sink, QString sessionName);
    ~TMlrCliServiceDebugLogging() override;
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceDebugLogging"); }

    static QString ConfigFilePath();

    void EnterThread(const QString& name, TMlrDebugLevel level) override;
    void LeaveThread(const QString& name, TMlrDebugLevel level) override;
    void LogBoolean(const QString& name, bool value, TMlrDebugLevel level) override;
    void LogDebug(const QString& title) override;
    void LogError(const QString& title) override;
    void LogException(const QString& title) override;
    void LogException(const std::exception& e, const QString& title) override;
    void LogInteger(const QString& name, long long value, bool includeHex, TMlrDebugLevel level) override;
    void LogStringList(const QString& title, const QStringList& strings, TMlrDebugLevel level) override;
    void LogWarning(const QString& title) override;
    std::unique_ptr<IMlrDebugMethodTracker> TrackMethod(const QString& methodName, TMlrDebugLevel level) override;

private:
    void Write(TMlrDebugLevel level, const QString& title, const QString& detail = QString()) const noexcept;

    std::shared_ptr<mlr::debuglog::Sink> FSmartInspect;
    QString FSessionName;
};

void RegisterMlrCliServiceDebugLogging(mlr::di::Container& c);
