/*
 * Finds, opens and closes project connections under one key per file. A path is first turned into
 * its key, through m_keys when that writing is known, and the key then selects the entry in
 * m_open. Provide tries Find and otherwise opens the file and hands it to Adopt. Writings are
 * remembered only once their connection is in m_open.
 */
#include "libs/server/TMlrSvrConnections.h"

#include "libs/server/TMlrFileLocking.h"
#include "libs/server/TMlrSvrMigrations.h"

namespace mlr::server {

QString TMlrSvrConnections::Key(const QString& projectPath)
{
    const auto known = m_keys.find(projectPath);
    return known != m_keys.end() ? known->second : TMlrFileLocking::CanonicalProjectPath(projectPath);
}

void TMlrSvrConnections::Forget(const QString& aKey)
{
    for (auto it = m_keys.begin(); it != m_keys.end();)
        it = it->second == aKey ? m_keys.erase(it) : std::next(it);
}

sqlite::Database* TMlrSvrConnections::Find(const QString& projectPath)
{
    if (projectPath.isEmpty())
        return nullptr;
    const QString key = Key(projectPath);
    const auto it = m_open.find(key);
    if (it == m_open.end())
        return nullptr;
    m_keys.emplace(projectPath, key);
    return it->second.get();
}

sqlite::Database& TMlrSvrConnections::Provide(const QString& projectPath)
{
    if (sqlite::Database* db = Find(projectPath))
        return *db;
    return Adopt(projectPath, OpenProjectDatabase(projectPath));
}

sqlite::Database& TMlrSvrConnections::Adopt(const QString& projectPath, sqlite::Database db)
{
    const QString key = Key(projectPath);
    auto& slot = m_open[key];
    // The assignment destroys a connection held before under this key, so pointers and references
    // to it end here.
    slot = std::make_unique<sqlite::Database>(std::move(db));
    m_keys.emplace(projectPath, key);
    return *slot;
}

void TMlrSvrConnections::Close(const QString& projectPath) noexcept
{
    try {
        if (projectPath.isEmpty())
            return;
        const QString key = Key(projectPath);
        const auto it = m_open.find(key);
        if (it != m_open.end())
            m_open.erase(it);
        // A writing left behind would keep leading to the old canonical path, even if a link on
        // the way changed before the next open.
        Forget(key);
    } catch (...) {
    }
}

void TMlrSvrConnections::CloseAll() noexcept
{
    m_open.clear();
    m_keys.clear();
}

} // namespace mlr::server
