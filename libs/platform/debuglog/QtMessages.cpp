/*
 * Receives Qt's messages and passes them to a debug log sink that may be set later. Handler queues
 * messages in the shared Routing state until RouteQtMessagesTo is first called, which replays the
 * queue. From then on messages go straight to the sink, or are dropped when it is null. One mutex
 * guards that state.
 */
#include "libs/platform/debuglog/QtMessages.h"
#include "libs/platform/debuglog/DebugLogSink.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace mlr::debuglog {
namespace {

struct Pending {
    Level level;
    QString text;
};

struct Routing {
    std::mutex mutex;
    std::shared_ptr<Sink> sink;
    QString session;
    bool routed = false;
    std::vector<Pending> pending;
};

Routing& State()
{
    static Routing* routing = new Routing; // outlives every static that might still log
    return *routing;
}

// Once the queue is full, later messages are dropped and the earliest stay.
constexpr size_t kMaxPending = 256;

Level LevelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return Level::Debug;
    case QtInfoMsg: return Level::Message;
    case QtWarningMsg: return Level::Warning;
    case QtCriticalMsg: return Level::Error;
    case QtFatalMsg: return Level::Fatal;
    }
    return Level::Message;
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    try {
        QString text = message;
        // Qt's "default" category adds nothing and is left out; another one becomes a prefix, as
        // in "qt.qpa: text".
        if (context.category && qstrcmp(context.category, "default") != 0)
            text = QString::fromUtf8(context.category) + QStringLiteral(": ") + text;
        const Level level = LevelOf(type);
        {
            Routing& r = State();
            std::lock_guard lock(r.mutex);
            if (!r.routed) {
                if (r.pending.size() < kMaxPending)
                    r.pending.push_back({level, text});
            } else if (r.sink) {
                r.sink->Write(level, r.session, QStringLiteral("Qt"), text);
            }
        }
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            std::fflush(stderr);
        }
    } catch (...) {
    }
}

} // namespace

QtMessageHandler InstallQtMessageHandler() noexcept
{
    return qInstallMessageHandler(Handler);
}

void RouteQtMessagesTo(std::shared_ptr<Sink> sink, const QString& session) noexcept
{
    try {
        Routing& r = State();
        std::lock_guard lock(r.mutex);
        r.sink = std::move(sink);
        r.session = session;
        r.routed = true;
        // Replayed under the lock, so new messages land after the queued ones. Write stamps them
        // with the time of the replay.
        if (r.sink)
            for (const Pending& p : r.pending)
                r.sink->Write(p.level, r.session, QStringLiteral("Qt"), p.text);
        r.pending.clear();
    } catch (...) {
    }
}

} // namespace mlr::debuglog
