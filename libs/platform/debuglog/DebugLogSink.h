#pragma once
// The developer's debug log: a thread-safe sink that appends entries to a file.
//
// It is off unless a configuration file turns it on. The configuration is a small text
// file of "key = value" lines ('#' starts a comment):
//     enabled = true
//     file    = /home/me/manulore-debug.log
// A missing or unreadable configuration, or a file that cannot be opened, leaves the sink
// switched off; nothing here ever raises to its callers.
//
// Entries look like: "2026-12-15 10:11:12.345 [Error] [SiClient] <title>: <detail>"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <cstdio>

namespace mlr::debuglog {

enum class Level { Debug, Verbose, Message, Warning, Error, Fatal };

class Sink {
public:
    // A sink configured from the given file; a switched-off sink when it is missing.
    static std::shared_ptr<Sink> FromConfigFile(const QString& configPath, const QString& appName) noexcept;
    // A sink that writes to the given file (tests, explicit set-up).
    static std::shared_ptr<Sink> ToFile(const QString& logPath, const QString& appName) noexcept;
    static std::shared_ptr<Sink> Disabled() noexcept;

    ~Sink();
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    bool IsEnabled() const noexcept { return m_file != nullptr; }
    const QString& AppName() const noexcept { return m_appName; }
    void Write(Level level, const QString& session, const QString& title, const QString& detail = {}) noexcept;

private:
    Sink(QString appName, std::FILE* file) : m_appName(std::move(appName)), m_file(file) {}
    QString m_appName;
    std::FILE* m_file = nullptr;
    std::mutex m_mutex;
};

QString LevelName(Level level);

} // namespace mlr::debuglog
