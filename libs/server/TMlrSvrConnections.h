#pragma once
// The open project databases of the server library, one connection per project file,
// kept between calls so that a call does not reopen the file. Every session that has the
// same file open works on the same connection.
//
// Files are told apart by their canonical path (two writings of one file are one entry),
// resolved once per writing while the file's connection is open.
// Connections are opened in exclusive locking mode (OpenProjectDatabase): while one is
// here, no other process can write the file.
//
// Not thread-safe: the project service uses it one call at a time.

#include "libs/platform/sqlite/SqliteDatabase.h"

#include <QString>
#include <map>
#include <memory>

namespace mlr::server {

class TMlrSvrConnections {
public:
    TMlrSvrConnections() = default;
    ~TMlrSvrConnections() { CloseAll(); }
    TMlrSvrConnections(const TMlrSvrConnections&) = delete;
    TMlrSvrConnections& operator=(const TMlrSvrConnections&) = delete;

    // The connection of the project file, or nullptr when none is open.
    sqlite::Database* Find(const QString& projectPath);
    // The connection of the project file, opened when there is none (raises ESqliteError
    // when the file can't be opened).
    sqlite::Database& Provide(const QString& projectPath);
    // Keeps an already open connection as the file's (replacing and closing an older one).
    sqlite::Database& Adopt(const QString& projectPath, sqlite::Database db);
    // Closes the file's connection, if any (ending its exclusive lock). Never raises.
    void Close(const QString& projectPath) noexcept;
    void CloseAll() noexcept;
    int Count() const { return static_cast<int>(m_open.size()); }

private:
    QString Key(const QString& projectPath);
    void Forget(const QString& aKey);
    std::map<QString, std::unique_ptr<sqlite::Database>> m_open;
    // The canonical path of each writing met for an open connection: resolving a path
    // costs a system call per folder, and every call of the service names its file.
    std::map<QString, QString> m_keys;
};

} // namespace mlr::server
