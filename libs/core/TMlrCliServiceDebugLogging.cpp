/*
 * Forwards debug messages, values, exceptions and method tracking to a shared sink under one
 * session name. The logging methods format their text and pass through Write, which does nothing
 * without a sink. Method tracking instead hands the sink to a small object that logs when it is
 * created and destroyed.
 */
#include "libs/core/TMlrCliServiceDebugLogging.h"
#include "libs/common/MlrException.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/debuglog/DebugLogSink.h"
#include "libs/platform/debuglog/QtMessages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

mlr::debuglog::Level ToSinkLevel(TMlrDebugLevel l)
{
    switch (l) {
    case TMlrDebugLevel::Debug: return mlr::debuglog::Level::Debug;
    case TMlrDebugLevel::Verbose: return mlr::debuglog::Level::Verbose;
    case TMlrDebugLevel::Message: return mlr::debuglog::Level::Message;
    case TMlrDebugLevel::Warning: return mlr::debuglog::Level::Warning;
    case TMlrDebugLevel::Error: return mlr::debuglog::Level::Error;
    case TMlrDebugLevel::Fatal: return mlr::debuglog::Level::Fatal;
    }
    // Reached only by a value outside the enumeration, which is logged as Debug.
    return mlr::debuglog::Level::Debug;
}

QString ProgramFileName()
{
    // Qt knows the file path only once the application object exists; before that the fixed name
    // is used.
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return path.isEmpty() ? QStringLiteral("mlr5") : QFileInfo(path).fileName();
}

// Logs the entry on construction and the exit on destruction, so the exit is recorded on early
// returns and exceptions too. It shares ownership of the sink, which therefore outlives the
// tracker. With a null sink it stays silent.
class Tracker : public IMlrDebugMethodTracker {
public:
    Tracker(std::shared_ptr<mlr::debuglog::Sink> sink, QString session, QString method, mlr::debuglog::Level level)
        : m_sink(std::move(sink)), m_session(std::move(session)), m_method(std::move(method)), m_level(level)
    {
        if (m_sink)
            m_sink->Write(m_level, m_session, QStringLiteral("Enter ") + m_method);
    }
    ~Tracker() override
    {
        if (m_sink)
            m_sink->Write(m_level, m_session, QStringLiteral("Leave ") + m_method);
    }

private:
    std::shared_ptr<mlr::debuglog::Sink> m_sink;
    QString m_session, m_method;
    mlr::debuglog::Level m_level;
};

} // namespace

QString TMlrCliServiceDebugLogging::ConfigFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/Manulore/Log/ConfigClient.sic");
}

TMlrCliServiceDebugLogging::TMlrCliServiceDebugLogging()
    : FSmartInspect(mlr::debuglog::Sink::FromConfigFile(ConfigFilePath(), ProgramFileName())),
      FSessionName(QStringLiteral("SiClient"))
{
    // The program's own debug log also keeps what Qt says (main installs the handler).
    mlr::debuglog::RouteQtMessagesTo(FSmartInspect, FSessionName);
}

// Takes the sink as given, null included, and leaves Qt's messages where they are; only the
// default constructor routes them.
TMlrCliServiceDebugLogging::TMlrCliServiceDebugLogging(std::shared_ptr<mlr::debuglog::Sink> sink, QString sessionName)
    : FSmartInspect(std::move(sink)), FSessionName(std::move(sessionName))
{
}

TMlrCliServiceDebugLogging::~TMlrCliServiceDebugLogging() = default;

void TMlrCliServiceDebugLogging::Write(TMlrDebugLevel level, const QString& title, const QString& detail) const noexcept
{
    if (FSmartInspect)
        FSmartInspect->Write(ToSinkLevel(level), FSessionName, title, detail);
}

void TMlrCliServiceDebugLogging::EnterThread(const QString& name, TMlrDebugLevel level)
{
    Write(level, QStringLiteral("Enter thread ") + name);
}

void TMlrCliServiceDebugLogging::LeaveThread(const QString& name, TMlrDebugLevel level)
{
    Write(level, QStringLiteral("Leave thread ") + name);
}

void TMlrCliServiceDebugLogging::LogBoolean(const QString& name, bool value, TMlrDebugLevel level)
{
    Write(level, name + QStringLiteral(" = ") + (value ? QStringLiteral("True") : QStringLiteral("False")));
}

void TMlrCliServiceDebugLogging::LogDebug(const QString& title) { Write(TMlrDebugLevel::Debug, title); }
void TMlrCliServiceDebugLogging::LogError(const QString& title) { Write(TMlrDebugLevel::Error, title); }
void TMlrCliServiceDebugLogging::LogWarning(const QString& title) { Write(TMlrDebugLevel::Warning, title); }

// Meant for use inside a catch block: it rethrows the current exception to learn its type.
// Standard exceptions go to the other overload, anything else is logged as unknown. With no
// exception in flight only the title is written.
void TMlrCliServiceDebugLogging::LogException(const QString& title)
{
    try {
        if (auto current = std::current_exception())
            std::rethrow_exception(current);
        Write(TMlrDebugLevel::Error, title);
    } catch (const std::exception& e) {
        LogException(e, title);
    } catch (...) {
        Write(TMlrDebugLevel::Error, title, QStringLiteral("unknown exception"));
    }
}

void TMlrCliServiceDebugLogging::LogException(const std::exception& e, const QString& title)
{
    Write(TMlrDebugLevel::Error, title, mlr::ExceptionClassName(e) + QStringLiteral(": ") + mlr::ExceptionMessage(e));
}

void TMlrCliServiceDebugLogging::LogInteger(const QString& name, long long value, bool includeHex, TMlrDebugLevel level)
{
    QString text = name + QStringLiteral(" = ") + QString::number(value);
    // With the hex form, 255 under the name n reads "n = 255 ($FF)".
    if (includeHex)
        text += QStringLiteral(" ($") + QString::number(value, 16).toUpper() + QLatin1Char(')');
    Write(level, text);
}

void TMlrCliServiceDebugLogging::LogStringList(const QString& title, const QStringList& strings, TMlrDebugLevel level)
{
    // The strings go into the detail as one line, such as "a | b"; an empty list gives an empty
    // detail.
    Write(level, title, strings.join(QStringLiteral(" | ")));
}

std::unique_ptr<IMlrDebugMethodTracker> TMlrCliServiceDebugLogging::TrackMethod(const QString& methodName, TMlrDebugLevel level)
{
    // A disabled sink is replaced by null, so callers still get a tracker, just a silent one. The
    // choice is made once: enabling the sink later doesn't make this tracker log its exit.
    return std::make_unique<Tracker>(FSmartInspect && FSmartInspect->IsEnabled() ? FSmartInspect : nullptr, FSessionName,
                                     methodName, ToSinkLevel(level));
}

void RegisterMlrCliServiceDebugLogging(mlr::di::Container& c)
{
    // One instance per container, so its users share the same sink and session.
    c.RegisterType<IMlrCliServiceDebugLogging>(mlr::di::Lifetime::Singleton,
                                               [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceDebugLogging>(); });
}
