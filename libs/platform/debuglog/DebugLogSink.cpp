/*
 * Turns a small configuration into an append-only log file and writes one text entry per call.
 * FromConfigFile reads the settings and hands the resolved path to ToFile, which opens the file. A
 * sink whose file pointer is null is the switched-off state, so Write returns at once on it.
 * Exceptions end inside these functions, and the factories then fall back to Disabled.
 */
#include "libs/platform/debuglog/DebugLogSink.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace mlr::debuglog {

QString LevelName(Level level)
{
    switch (level) {
    case Level::Debug: return QStringLiteral("Debug");
    case Level::Verbose: return QStringLiteral("Verbose");
    case Level::Message: return QStringLiteral("Message");
    case Level::Warning: return QStringLiteral("Warning");
    case Level::Error: return QStringLiteral("Error");
    case Level::Fatal: return QStringLiteral("Fatal");
    }
    return {};
}

std::shared_ptr<Sink> Sink::Disabled() noexcept
{
    try {
        return std::shared_ptr<Sink>(new Sink(QString(), nullptr));
    } catch (...) {
        // Reached when even the empty sink can't be allocated, so a caller can get a null pointer
        // here.
        return nullptr;
    }
}

std::shared_ptr<Sink> Sink::ToFile(const QString& logPath, const QString& appName) noexcept
{
    try {
        // Append mode keeps earlier entries. A failed open gives null, which makes the sink a
        // switched-off one.
        std::FILE* f = std::fopen(QFile::encodeName(logPath).constData(), "ae");
        return std::shared_ptr<Sink>(new Sink(appName, f));
    } catch (...) {
        return Disabled();
    }
}

std::shared_ptr<Sink> Sink::FromConfigFile(const QString& configPath, const QString& appName) noexcept
{
    try {
        QFile cfg(configPath);
        if (!cfg.open(QIODevice::ReadOnly | QIODevice::Text))
            return std::shared_ptr<Sink>(new Sink(appName, nullptr));
        bool enabled = false;
        QString file;
        while (!cfg.atEnd()) {
            const QString line = QString::fromUtf8(cfg.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            // Only the first '=' splits the line, so a value may contain more of them. A key given
            // twice takes its last value.
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = line.left(eq).trimmed().toLower();
            const QString value = line.mid(eq + 1).trimmed();
            if (key == QLatin1String("enabled"))
                enabled = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1");
            else if (key == QLatin1String("file"))
                file = value;
        }
        if (!enabled || file.isEmpty())
            return std::shared_ptr<Sink>(new Sink(appName, nullptr));
        // A relative path counts from the configuration file's folder, not the working directory:
        // "a.log" in /etc/x/log.conf becomes /etc/x/a.log.
        if (QFileInfo(file).isRelative())
            file = QFileInfo(configPath).absolutePath() + QLatin1Char('/') + file;
        return ToFile(file, appName);
    } catch (...) {
        return Disabled();
    }
}

Sink::~Sink()
{
    if (m_file)
        std::fclose(m_file);
}

void Sink::Write(Level level, const QString& session, const QString& title, const QString& detail) noexcept
{
    if (!m_file)
        return;
    try {
        QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            + QStringLiteral(" [") + LevelName(level) + QStringLiteral("] [") + session + QStringLiteral("] ") + title;
        if (!detail.isEmpty())
            line += QStringLiteral(": ") + detail;
        line += QLatin1Char('\n');
        const QByteArray bytes = line.toUtf8();
        // The line is built before locking; the lock covers write and flush, so entries of several
        // threads don't mix.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_file);
        std::fflush(m_file);
    } catch (...) {
        // The debug log never changes the outcome of what it records.
    }
}

} // namespace mlr::debuglog
