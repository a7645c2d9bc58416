#pragma once
#include "libs/core/MlrService.h"
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

enum class TMlrDebugLevel { Debug, Verbose, Message, Warning, Error, Fatal };

// Records entering a method when made and leaving it when destroyed.
class IMlrDebugMethodTracker {
public:
    virtual ~IMlrDebugMethodTracker() = default;
};

// The developer's debug log. Never raises; does nothing unless configured.
class IMlrCliServiceDebugLogging : public virtual IMlrService {
public:
    virtual void EnterThread(const QString& name, TMlrDebugLevel level = TMlrDebugLevel::Message) = 0;
    virtual void LeaveThread(const QString& name, TMlrDebugLevel level = TMlrDebugLevel::Message) = 0;
    virtual void LogBoolean(const QString& name, bool value, TMlrDebugLevel level = TMlrDebugLevel::Debug) = 0;
    virtual void LogDebug(const QString& title) = 0;
    virtual void LogError(const QString& title) = 0;
    // Records the exception being handled (call inside a catch block).
    virtual void LogException(const QString& title) = 0;
    virtual void LogException(const std::exception& e, const QString& title) = 0;
    virtual void LogInteger(const QString& name, long long value, bool includeHex = false,
                            TMlrDebugLevel level = TMlrDebugLevel::Debug) = 0;
    virtual void LogStringList(const QString& title, const QStringList& strings,
                               TMlrDebugLevel level = TMlrDebugLevel::Debug) = 0;
    virtual void LogWarning(const QString& title) = 0;
    virtual std::unique_ptr<IMlrDebugMethodTracker> TrackMethod(const QString& methodName,
                                                                TMlrDebugLevel level = TMlrDebugLevel::Debug) = 0;
};
