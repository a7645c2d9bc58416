#pragma once
#include "libs/common/MlrException.h"
// Conversion of a version-4 project file (schema version below 5000) to the current layout.
//
// Every table is rebuilt with the statements of TMlrSvrMigrations (so it gets exactly the
// layout and index of a new project), its rows carried over, and the version-4 way of
// keeping builds and tags in key/value rows turned into the tables builds, buildsmeta,
// tags, builds_tags and topics_tags. Duplicate and orphaned meta rows are dropped.
//
// All of it runs in one transaction: any failure rolls back and leaves the file exactly as
// it was. After the commit the file is compacted (VACUUM); a failure there travels to the
// caller but the file stays migrated.
//
// Version-4 tables have no primary keys. Where that matters:
//   - meta rows that repeat (same key, value and owner) keep the first-inserted row; meta
//     rows whose owner is missing (NULL or no such row) are dropped;
//   - link rows that repeat (a tag list naming a tag twice, a topic/keyword pair stored
//     twice) are stored once;
//   - libraryitemscontent is kept in place when it already has a unique key on its id;
//     otherwise it is rebuilt keeping the last row of each id, so that later
//     "INSERT OR REPLACE" by id replaces instead of appending.
// Two meta rows with the same key and owner but different values, or an mlrmeta key stored
// twice with different values, fail the migration: which one is meant can't be told.
// A file without mlrmeta or projects, or whose projects table holds no row or more than one,
// is refused before anything is written: the result would open as no project or the wrong
// one. Topic parents that run in a cycle are cut (the project topic becomes the root again,
// any other cycle hangs below it) and each cut is logged as a warning.
//
// Entry point for the project service: TMlrSvrMigrations_V4ToV5::ApplyMigration(db, version),
// called with the schema version read from the file (versions of 5000 and above are left
// alone; refusing newer files is the caller's).

#include "libs/server/TMlrSvrMigrations.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace mlr::server {

// One build as version 4 kept it: a group of projectsmeta rows "build_<id>_<property>".
struct TMlrV4BuildInfo {
    QString Id;
    QString Kind;
    QString Name;
    bool Enabled = false;
    int Order = 0;
    QString Output;
    QString Template;
    QString IdProject;
};
using TMlrV4BuildInfoArray = QList<TMlrV4BuildInfo>;

// Splits a version-4 tag list: cut at each `delimiter` only (blanks stay), a piece that
// begins with a double quote read as quoted text ("" for one quote), names that repeat an
// earlier one without regard to case dropped, the rest sorted ascending without regard to case.
QStringList SplitV4TagList(const QString& text, QChar delimiter);

// Any failure of a migration, as OpenProject answers it: a plain Exception whose message
// names the step that failed and why.
class EMigrationFailed : public mlr::Exception {
public:
    using mlr::Exception::Exception;
};

class TMlrSvrMigrations_V4ToV5 : public TMlrSvrMigration {
public:
    // ---- entry point: the one call the project service makes ----
    // Migrates when `schemaVersion` is below 5000; does nothing otherwise. On failure
    // `failedStep` (when given) gets the name of the step that failed.
    static void ApplyMigration(sqlite::Database& db, int schemaVersion, QString* failedStep = nullptr);

    // The steps, in the order ApplyMigration runs them (each expects the ones before it).
    static void Migrate_Table_MlrMeta(sqlite::Database& db);
    static void Migrate_Table_Project(sqlite::Database& db);
    static void Migrate_Table_ProjectMeta(sqlite::Database& db);
    static void Migrate_Table_Keywords(sqlite::Database& db);
    static void Migrate_Table_KeywordsMeta(sqlite::Database& db);
    static void Migrate_Table_Library(sqlite::Database& db);
    static void Migrate_Table_LibraryMeta(sqlite::Database& db);
    static void Migrate_Table_LibraryContent(sqlite::Database& db);
    static void Migrate_Table_Status(sqlite::Database& db);
    static void Migrate_Table_Topics(sqlite::Database& db);
    static void Migrate_Table_TopicsMeta(sqlite::Database& db);
    static void Migrate_Table_TopicsKeywords(sqlite::Database& db);

    // Readers of projectsmeta_old (exists only inside Migrate_Table_ProjectMeta).
    // The builds of the "build_<id>_<property>" keys, sorted by Order (stable).
    static void GetBuildListFromV4(sqlite::Database& db, TMlrV4BuildInfoArray& list);
    // The names of the first "BuildTags" row and, in `projectId`, its idproject.
    static QStringList GetTagListFromV4(sqlite::Database& db, QString& projectId);
    // buildsmeta "TagList" rows to builds_tags rows; the TagList rows are removed.
    static void DoMigrateBuildTags(sqlite::Database& db);
};

} // namespace mlr::server
