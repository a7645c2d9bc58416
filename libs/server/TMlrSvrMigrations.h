#pragma once
// Creation of a project database: its 19 tables with their indexes, the rows every new
// project starts with, and reading the schema version and the project id of a file.
//
// The CREATE statements are part of the file format: SQLite keeps their text verbatim in
// sqlite_master, so they are written here exactly as every project file has them.
//
// Every routine runs on the connection it is given; failures are written to the server's
// debug log under the routine's name and raised again (ESqliteError from the database).
// Values always travel as bound parameters.

#include "libs/platform/sqlite/SqliteDatabase.h"

#include <QString>
#include <functional>

namespace mlr::server {

// The tables of a project file, in creation order.
enum class ProjectTable {
    MlrMeta, Projects, ProjectsMeta, Builds, BuildsMeta, BuildsStatus, BuildsTags, Keywords, KeywordsMeta,
    LibraryItems, LibraryItemsMeta, LibraryItemsContent, Status, Tags, Topics, TopicsMeta, TopicsContent,
    TopicsTags, TopicsKeywords
};
constexpr int ProjectTableCount = 19;

struct ProjectTableSchema {
    ProjectTable table;
    const char* name;         // "topics"
    const char* routine;      // "CreateTable_Topics", the debug-log name of its creation
    const char* createTable;  // the CREATE TABLE text
    const char* createIndex;  // the CREATE INDEX text
};
// The 19 tables in creation order.
const ProjectTableSchema* ProjectTables();
const ProjectTableSchema& ProjectTableInfo(ProjectTable table);

// The version text the server writes as MlrVersion ("5.0.0.1").
QString ServerProgramVersion();

// Statement routines shared with the migration of older files.
class TMlrSvrMigration {
public:
    static void ExecuteSql(sqlite::Database& db, const QString& sql);
    // Inserts or replaces the mlrmeta row SchemaVersion.
    static void SaveSchemaVersion(sqlite::Database& db, int version);
    static void VacuumDb(sqlite::Database& db);
};

class TMlrSvrMigrations {
public:
    // The 19 tables and their indexes, in creation order. No transaction of its own:
    // callers that want all or nothing run it inside one (see CreateProjectDatabase).
    static void CreateSchema(sqlite::Database& db);
    // One table: its CREATE TABLE, then its CREATE INDEX.
    static void CreateTable(sqlite::Database& db, ProjectTable table);
    static void CreateTable_MlrMeta(sqlite::Database& db) { CreateTable(db, ProjectTable::MlrMeta); }
    static void CreateTable_Projects(sqlite::Database& db) { CreateTable(db, ProjectTable::Projects); }
    static void CreateTable_ProjectsMeta(sqlite::Database& db) { CreateTable(db, ProjectTable::ProjectsMeta); }
    static void CreateTable_Builds(sqlite::Database& db) { CreateTable(db, ProjectTable::Builds); }
    static void CreateTable_BuildsMeta(sqlite::Database& db) { CreateTable(db, ProjectTable::BuildsMeta); }
    static void CreateTable_BuildsStatus(sqlite::Database& db) { CreateTable(db, ProjectTable::BuildsStatus); }
    static void CreateTable_BuildsTags(sqlite::Database& db) { CreateTable(db, ProjectTable::BuildsTags); }
    static void CreateTable_Keywords(sqlite::Database& db) { CreateTable(db, ProjectTable::Keywords); }
    static void CreateTable_KeywordsMeta(sqlite::Database& db) { CreateTable(db, ProjectTable::KeywordsMeta); }
    static void CreateTable_LibraryItems(sqlite::Database& db) { CreateTable(db, ProjectTable::LibraryItems); }
    static void CreateTable_LibraryItemsMeta(sqlite::Database& db) { CreateTable(db, ProjectTable::LibraryItemsMeta); }
    static void CreateTable_LibraryItemsContent(sqlite::Database& db) { CreateTable(db, ProjectTable::LibraryItemsContent); }
    static void CreateTable_Status(sqlite::Database& db) { CreateTable(db, ProjectTable::Status); }
    static void CreateTable_Tags(sqlite::Database& db) { CreateTable(db, ProjectTable::Tags); }
    static void CreateTable_Topics(sqlite::Database& db) { CreateTable(db, ProjectTable::Topics); }
    static void CreateTable_TopicsMeta(sqlite::Database& db) { CreateTable(db, ProjectTable::TopicsMeta); }
    static void CreateTable_TopicsContent(sqlite::Database& db) { CreateTable(db, ProjectTable::TopicsContent); }
    static void CreateTable_TopicsTags(sqlite::Database& db) { CreateTable(db, ProjectTable::TopicsTags); }
    static void CreateTable_TopicsKeywords(sqlite::Database& db) { CreateTable(db, ProjectTable::TopicsKeywords); }

    // The rows of a new project; returns the fresh project id.
    static QString InsertInitialContent(sqlite::Database& db);
    static void InsertContent_MlrMeta(sqlite::Database& db);
    static QString InsertContent_Projects(sqlite::Database& db);
    static void InsertContent_Builds(sqlite::Database& db, const QString& projectId);
    static void InsertContent_Keywords(sqlite::Database& db, const QString& projectId);
    static void InsertContent_Library(sqlite::Database& db, const QString& projectId);
    static void InsertContent_Status(sqlite::Database& db, const QString& projectId);
    static void InsertContent_Topics(sqlite::Database& db, const QString& projectId);

    // The mlrmeta SchemaVersion as a number; -1 when missing, NULL or not a number.
    static int GetSchemaVersionFromDb(sqlite::Database& db);
    // The same, telling a missing row (-1 with True: a version-4 file has none) from a
    // value that is no version at all (NULL, empty, not a whole number, negative: False).
    // `stored` gets the value as found ("NULL" for NULL).
    static bool ReadSchemaVersion(sqlite::Database& db, int& version, QString& stored);
    // SQLite's "PRAGMA quick_check": empty when the database is sound, else its first
    // complaint. A database too damaged to be checked raises ESqliteError.
    static QString QuickCheck(sqlite::Database& db);
    // The idproject of the first projects row; empty when there is none.
    static QString GetProjectIdFromDb(sqlite::Database& db);
    // True when a version-4 file lacks the projectsmeta marker row that makes it migratable.
    static bool IsMigrationFromV4Needed(sqlite::Database& db);
};

// Opens an existing project database for the server: read-write, never creating a file,
// in exclusive locking mode, and reads from it at once so that from here on no other
// connection can write it.
// Read-only: opened read-only (never written, the shared lock kept from the first read).
sqlite::Database OpenProjectDatabase(const QString& path, bool readOnly = false);

// True for SQLite's result codes of a damaged file or one that is no database.
bool IsDamagedDatabaseError(int extendedCode);

// Creates a new project database at `path` (which must not exist), in exclusive locking
// mode, with the schema and initial content written in one transaction; returns the open
// connection and sets `projectId`. On any failure the file this call created is removed
// and the failure raised; an existing file raises "The specified file already exists".
// `created` (when given) runs once the empty file exists, before SQLite opens it; a
// failure it raises fails the creation.
sqlite::Database CreateProjectDatabase(const QString& path, QString& projectId,
                                       const std::function<void()>& created = {});

} // namespace mlr::server
