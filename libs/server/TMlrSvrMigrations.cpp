/*
 * Creates new project databases from a fixed table of CREATE statements and a set of starting
 * rows, and opens, checks and identifies existing ones. CreateProjectDatabase drives creation: it
 * claims the file on disk, then runs CreateSchema and InsertInitialContent inside one transaction,
 * so the inserts find their tables ready. The id made by InsertContent_Projects is handed to the
 * later inserts, which stamp it on their rows. The routines work on the connection they are given,
 * and those wrapped in Logged report a failure at each level it passes on its way up.
 */
#include "libs/server/TMlrSvrMigrations.h"

#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/server/MlrProjectIds.h"
#include "libs/server/MlrSvrDebugLog.h"
#include "libs/server/MlrSvrPaths.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifndef MLR_SERVER_VERSION
// Stands in only when the build defines no version. A definition from the build must itself be a
// string literal, because ServerProgramVersion wraps it in QStringLiteral.
#define MLR_SERVER_VERSION "x.x.x.x"
#endif

namespace mlr::server {

namespace {

using sqlite::Database;
using sqlite::Statement;

// Rows must stay in the order of the ProjectTable enum: ProjectTableInfo uses the enum value as
// the index, and CreateSchema walks the array from top to bottom. With the size fixed at
// ProjectTableCount, a surplus row does not compile, but a missing one does and leaves a last
// entry with null texts. SQLite does not enforce lengths such as NVARCHAR(32); the type name only
// sets the affinity, which is text for names containing CHAR or TEXT.
const ProjectTableSchema kTables[ProjectTableCount] = {
    {ProjectTable::MlrMeta, "mlrmeta", "CreateTable_MlrMeta",
     "CREATE TABLE `mlrmeta` (`key` NVARCHAR(255) NOT NULL ,`value` NTEXT NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`key`) )",
     "CREATE INDEX mlrmetaIndex ON mlrmeta(`key` collate NOCASE)"},
    {ProjectTable::Projects, "projects", "CreateTable_Projects",
     "CREATE TABLE `projects` (`idproject` NVARCHAR(32) NOT NULL ,`author` NVARCHAR(255) NULL ,`summary` NVARCHAR(255) NULL ,`copyright` NVARCHAR(255) NULL ,`comment` NTEXT NULL ,`version` NVARCHAR(20) NULL ,`language` INT NULL DEFAULT 1033,`charset` INT NULL DEFAULT 0,`iddefaulttopic` NVARCHAR(32) NULL ,`datecreated` DATETIME NULL ,`datemodified` DATETIME NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idproject`) )",
     "CREATE INDEX projectsIndex ON projects(`idproject`)"},
    {ProjectTable::ProjectsMeta, "projectsmeta", "CreateTable_ProjectsMeta",
     "CREATE TABLE `projectsmeta` (`key` NVARCHAR(255) NOT NULL ,`value` NTEXT NULL ,`idproject` NVARCHAR(32) NOT NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`key`, `idproject`) )",
     "CREATE INDEX projectsmetaIndex ON projectsmeta(`key` collate NOCASE, `idproject`)"},
    {ProjectTable::Builds, "builds", "CreateTable_Builds",
     "CREATE TABLE `builds` (`idbuilds` NVARCHAR(32) NOT NULL ,`order` INT NULL ,`name` NVARCHAR(255) NULL ,`kind` NVARCHAR(16) NULL ,`enabled` TINYINT NULL DEFAULT 0 ,`output` NVARCHAR(1024) NULL ,`template` NVARCHAR(1024) NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idbuilds`) )",
     "CREATE INDEX buildsIndex ON builds(`idbuilds`, `order`, `name` collate NOCASE, `kind`, `enabled`, `idproject`)"},
    {ProjectTable::BuildsMeta, "buildsmeta", "CreateTable_BuildsMeta",
     "CREATE TABLE `buildsmeta` (`key` NVARCHAR(255) NOT NULL ,`value` NTEXT NULL ,`idbuild` NVARCHAR(32) NOT NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`key`, `idbuild`) )",
     "CREATE INDEX buildsmetaIndex ON buildsmeta(`key` collate NOCASE, `idbuild`, `idproject`)"},
    {ProjectTable::BuildsStatus, "builds_status", "CreateTable_BuildsStatus",
     "CREATE TABLE `builds_status` (`idbuild` NVARCHAR(32) NOT NULL ,`idstatus` NVARCHAR(32) NOT NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idbuild`, `idstatus`) )",
     "CREATE INDEX builds_statusIndex ON builds_status(`idbuild`, `idstatus`, `idproject`)"},
    {ProjectTable::BuildsTags, "builds_tags", "CreateTable_BuildsTags",
     "CREATE TABLE `builds_tags` (`idbuild` NVARCHAR(32) NOT NULL ,`tagName` NVARCHAR(32) NOT NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idbuild`, `tagName`) )",
     "CREATE INDEX builds_tagsIndex ON builds_tags(`idbuild`, `tagName` collate NOCASE, `idproject`)"},
    {ProjectTable::Keywords, "keywords", "CreateTable_Keywords",
     "CREATE TABLE `keywords` (`idkeywords` NVARCHAR(32) NOT NULL ,`idparent` NVARCHAR(32) NULL ,`caption` NVARCHAR(255) NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idkeywords`) )",
     "CREATE INDEX keywordsIndex ON keywords(`idkeywords`, `idparent`, `idproject`, `caption` collate NOCASE)"},
    {ProjectTable::KeywordsMeta, "keywordsmeta", "CreateTable_KeywordsMeta",
     "CREATE TABLE `keywordsmeta` (`key` NVARCHAR(255) NOT NULL ,`value` NTEXT NULL ,`idkeywords` NVARCHAR(32) NOT NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`key`, `idkeywords`) )",
     "CREATE INDEX keywordsmetaIndex ON keywordsmeta(`key` collate NOCASE, `idkeywords`, `idproject`)"},
    {ProjectTable::LibraryItems, "libraryitems", "CreateTable_LibraryItems",
     "CREATE TABLE `libraryitems` (`idlibraryitems` NVARCHAR(32) NOT NULL ,`idparent` NVARCHAR(32) NULL ,`caption` NVARCHAR(45) NULL ,`extension` NVARCHAR(16) NULL ,`urllink` NVARCHAR(512) NULL ,`urlfile` NVARCHAR(512) NULL ,`kind` TINYINT NULL DEFAULT -1,`source` TINYINT NULL DEFAULT -1,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idlibraryitems`) )",
     "CREATE INDEX libraryitemsIndex ON libraryitems(`idlibraryitems`, `idparent`, `kind`, `idproject`, `caption` collate NOCASE)"},
    {ProjectTable::LibraryItemsMeta, "libraryitemsmeta", "CreateTable_LibraryItemsMeta",
     "CREATE TABLE `libraryitemsmeta` (`key` NVARCHAR(255) NOT NULL ,`value` NTEXT NULL ,`idlibraryitem` NVARCHAR(32) NOT NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`key`, `idlibraryitem`) )",
     "CREATE INDEX libraryitemsmetaIndex ON libraryitemsmeta(`key` collate NOCASE, `idlibraryitem`, `idproject`)"},
    {ProjectTable::LibraryItemsContent, "libraryitemscontent", "CreateTable_LibraryItemsContent",
     "CREATE TABLE `libraryitemscontent` (`idlibraryitems` NVARCHAR(32) NOT NULL ,`content` BLOB NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idlibraryitems`) )",
     "CREATE INDEX libraryitemscontentIndex ON libraryitemscontent(`idlibraryitems`, `idproject`)"},
    {ProjectTable::Status, "status", "CreateTable_Status",
     "CREATE TABLE `status` (`idstatus` NVARCHAR(32) NOT NULL ,`caption` NVARCHAR(255) NULL ,`order` INT NULL ,`color` INT NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idstatus`) )",
     "CREATE INDEX statusIndex ON status(`idstatus`, `caption` collate NOCASE, `order`, `idproject`)"},
    {ProjectTable::Tags, "tags", "CreateTable_Tags",
     "CREATE TABLE `tags` (`name` NVARCHAR(255) NOT NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`name`) )",
     "CREATE INDEX tagsIndex ON tags(`name` collate NOCASE, `idproject`)"},
    {ProjectTable::Topics, "topics", "CreateTable_Topics",
     "CREATE TABLE `topics` (`idtopics` NVARCHAR(32) NOT NULL ,`idparent` NVARCHAR(32) NULL ,`order` INT NULL ,`kind` TINYINT NULL DEFAULT 0,`caption` NVARCHAR(255) NULL ,`urllink` NVARCHAR(1024) NULL ,`urlfile` NVARCHAR(1024) NULL ,`urlcontent` NVARCHAR(1024) NULL ,`headertext` NTEXT NULL ,`headerkind` TINYINT NULL DEFAULT 0,`footertext` NTEXT NULL ,`footerkind` TINYINT NULL DEFAULT 0,`helpid` NVARCHAR(32) NULL ,`helpcontext` INT NULL ,`visibility` TINYINT NULL DEFAULT 0,`iconindex` INT NULL DEFAULT -1,`idstatus` NVARCHAR(32) NULL ,`datecreated` DATETIME NULL ,`datemodified` DATETIME NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idtopics`) )",
     "CREATE INDEX topicsIndex ON topics(`idtopics`, `idparent`, `order`, `kind`, `helpid`, `helpcontext`, `visibility`, `idstatus`, `idproject`)"},
    {ProjectTable::TopicsMeta, "topicsmeta", "CreateTable_TopicsMeta",
     "CREATE TABLE `topicsmeta` (`key` NVARCHAR(255) NOT NULL ,`value` NTEXT NULL ,`idtopic` NVARCHAR(32) NOT NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`key`, `idtopic`) )",
     "CREATE INDEX topicsmetaIndex ON topicsmeta(`key` collate NOCASE, `idtopic`, `idproject`)"},
    {ProjectTable::TopicsContent, "topicscontent", "CreateTable_TopicsContent",
     "CREATE TABLE `topicscontent` (`idtopics` NVARCHAR(32) NOT NULL ,`content` BLOB NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idtopics`) )",
     "CREATE INDEX topicscontentIndex ON topicscontent(`idtopics`, `idproject`)"},
    {ProjectTable::TopicsTags, "topics_tags", "CreateTable_TopicsTags",
     "CREATE TABLE `topics_tags` (`idtopic` NVARCHAR(32) NOT NULL ,`tagName` NVARCHAR(32) NOT NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idtopic`, `tagName`) )",
     "CREATE INDEX topics_tagsIndex ON topics_tags(`idtopic`, `tagName` collate NOCASE, `idproject`)"},
    {ProjectTable::TopicsKeywords, "topics_keywords", "CreateTable_TopicsKeywords",
     "CREATE TABLE `topics_keywords` (`idtopic` NVARCHAR(32) NOT NULL ,`idkeyword` NVARCHAR(32) NOT NULL ,`idproject` NVARCHAR(32) NULL ,`lockedby` NVARCHAR(32) NULL ,PRIMARY KEY (`idtopic`, `idkeyword`) )",
     "CREATE INDEX topics_keywordsIndex ON topics_keywords(`idtopic`, `idkeyword`, `idproject`)"},
};

// Joined with the routine name in Logged, giving for example
// "TMlrSvrMigrations.CreateTable_Topics".
const QString kClass = QStringLiteral("TMlrSvrMigrations.");

// Runs `body`; a failure is logged under "TMlrSvrMigrations.<routine>" and raised again.
template <typename F>
auto Logged(const char* routine, F&& body) -> decltype(body())
{
    // Nested routines each log the same failure. A bad CREATE TABLE for topics is reported by
    // ExecuteSql, then under CreateTable_Topics, then under CreateSchema when that was the caller.
    // Something thrown that does not derive from std::exception passes through without a log
    // entry.
    try {
        return body();
    } catch (const std::exception& e) {
        SvrLogException(kClass + QString::fromLatin1(routine), e);
        // A bare throw keeps the original exception object, so callers can still catch the
        // specific type.
        throw;
    }
}

// The kinds of the seven builds of a new project, in their order.
const char* const kInitialBuildKinds[] = {"chm", "html", "word", "pdf", "epub", "mobi", "qthelp"};

} // namespace

const ProjectTableSchema* ProjectTables()
{
    // The pointer carries no length; callers must stop after ProjectTableCount entries.
    return kTables;
}

const ProjectTableSchema& ProjectTableInfo(ProjectTable table)
{
    // Direct indexing without a range check: ProjectTable::Topics is 14 and picks the fifteenth
    // row. This holds only while kTables and the enum list the tables in the same order.
    return kTables[static_cast<int>(table)];
}

QString ServerProgramVersion()
{
    return QStringLiteral(MLR_SERVER_VERSION);
}

QString BuiltInVariableCaption(const QString& id)
{
    // A linear scan with an exact, case-sensitive comparison; the first matching entry wins.
    for (const auto& v : BuiltInVariables)
        if (id == QLatin1String(v.id))
            return QString::fromUtf8(v.caption);
    // The null string means "not found", and IsBuiltInVariableId depends on that. Returning some
    // placeholder text here would make every id look built in.
    return QString();
}

bool IsBuiltInVariableId(const QString& id)
{
    // Tests for null rather than empty, so a variable would still be recognised if its caption
    // were an empty text.
    return !BuiltInVariableCaption(id).isNull();
}

// --- TMlrSvrMigration -------------------------------------------------------------------

void TMlrSvrMigration::ExecuteSql(Database& db, const QString& sql)
{
    try {
        db.Execute(sql);
    } catch (const std::exception& e) {
        // The whole statement goes into the log entry, so a failure in a long series of CREATE
        // statements can be traced to the exact one.
        SvrLogException(QStringLiteral("TMlrSvrMigration.ExecuteSql(CONNECTION, \"%1\")").arg(sql), e);
        throw;
    }
}

void TMlrSvrMigration::SaveSchemaVersion(Database& db, int version)
{
    try {
        // The primary key on `key` is what makes this replace an existing row instead of adding a
        // second one. SQLite deletes the old row first, so a `lockedby` value it held is lost and
        // becomes NULL. The number is stored as text because the column has text affinity.
        db.Prepare(QStringLiteral("INSERT OR REPLACE INTO `mlrmeta` (`key`, `value`) VALUES (:key, :value)"))
            .Bind(QStringLiteral("key"), QStringLiteral("SchemaVersion"))
            .Bind(QStringLiteral("value"), version)
            .Execute();
    } catch (const std::exception& e) {
        SvrLogException(QStringLiteral("TMlrSvrMigration.SaveSchemaVersion(CONNECTION, %1)").arg(version), e);
        throw;
    }
}

void TMlrSvrMigration::VacuumDb(Database& db)
{
    // SQLite refuses VACUUM while a transaction is open on the connection, so call this only
    // outside one.
    ExecuteSql(db, QStringLiteral("VACUUM"));
}

// --- TMlrSvrMigrations: schema ------------------------------------------------------------

void TMlrSvrMigrations::CreateTable(Database& db, ProjectTable table)
{
    const ProjectTableSchema& t = ProjectTableInfo(table);
    // The log name comes from the table's own row, so a failure here reads like one from the
    // matching CreateTable_ wrapper in the header.
    Logged(t.routine, [&] {
        // The table has to come first, as its index refers to it. Neither statement says IF NOT
        // EXISTS, so running this for a table that is already there raises an error instead of
        // being skipped.
        TMlrSvrMigration::ExecuteSql(db, QString::fromUtf8(t.createTable));
        TMlrSvrMigration::ExecuteSql(db, QString::fromUtf8(t.createIndex));
    });
}

void TMlrSvrMigrations::CreateSchema(Database& db)
{
    Logged("CreateSchema", [&] {
        // Goes through the array itself, so a table added to kTables is created here without
        // further changes.
        for (const auto& t : kTables)
            CreateTable(db, t.table);
    });
}

// --- TMlrSvrMigrations: initial content ---------------------------------------------------

void TMlrSvrMigrations::InsertContent_MlrMeta(Database& db)
{
    Logged("InsertContent_MlrMeta", [&] {
        // One prepared statement serves both rows, with the second pair of binds taking the place
        // of the first. It is a plain INSERT, so a second run on the same file fails on the
        // primary key; SaveSchemaVersion is the routine that changes an existing version.
        Statement st = db.Prepare(QStringLiteral("INSERT INTO `mlrmeta` (`key`, `value`) VALUES (:key, :value)"));
        // The column's text affinity stores the number as the text "5000".
        st.Bind(QStringLiteral("key"), QStringLiteral("SchemaVersion")).Bind(QStringLiteral("value"), CurrentSchemaVersion);
        st.Execute();
        // Records which program version created the file, separately from the schema version that
        // the reading routines below look up.
        st.Bind(QStringLiteral("key"), QStringLiteral("MlrVersion")).Bind(QStringLiteral("value"), ServerProgramVersion());
        st.Execute();
    });
}

QString TMlrSvrMigrations::InsertContent_Projects(Database& db)
{
    return Logged("InsertContent_Projects", [&] {
        // SQLite would accept an id of any length in an NVARCHAR(32) column, so the length is
        // checked here before anything is stored. An id of 31 characters, for example, raises an
        // exception and the project row is not written.
        const QString id = NewShortGuid(32);
        if (id.size() != 32)
            throw mlr::Exception(QStringLiteral("Couldn't make a project id"));
        // Columns left out of the list take their defaults from the CREATE TABLE text: language
        // becomes 1033 and charset 0, while author, summary and both dates stay NULL.
        db.Prepare(QStringLiteral("INSERT INTO `projects` (`idproject`, `copyright`, `version`) "
                                  "VALUES (:idproject, :copyright, :version)"))
            .Bind(QStringLiteral("idproject"), id)
            .Bind(QStringLiteral("copyright"), QStringLiteral("Copyright \u00A9 <Dates> by <Authors>. All Rights Reserved."))
            .Bind(QStringLiteral("version"), QStringLiteral("1.0"))
            .Execute();
        // InsertInitialContent passes this id to the inserts that follow, so it must be the very
        // value bound above.
        return id;
    });
}

void TMlrSvrMigrations::InsertContent_Builds(Database& db, const QString& projectId)
{
    Logged("InsertContent_Builds", [&] {
        Statement st = db.Prepare(QStringLiteral(
            "INSERT INTO `builds` (`idbuilds`, `order`, `name`, `kind`, `enabled`, `idproject`) "
            "VALUES (:idbuilds, :order, :name, :kind, :enabled, :idproject)"));
        // Counts from 0 in the order of kInitialBuildKinds: chm gets 0, html 1 and so on up to
        // qthelp with 6. Reordering that array therefore changes the stored order of the builds in
        // new projects.
        int order = 0;
        for (const char* kind : kInitialBuildKinds) {
            const QString id = NewShortGuid(32);
            // The same length check as for the project id. A failure at, say, the third build
            // leaves two rows already inserted, and only the caller's transaction takes them back.
            if (id.size() != 32)
                throw mlr::Exception(QStringLiteral("Couldn't make a build id"));
            // All six parameters are bound again for each row, so nothing carries over from the
            // previous build. The enabled value -1 is written explicitly because the column
            // default is 0.
            st.Bind(QStringLiteral("idbuilds"), id)
                .Bind(QStringLiteral("order"), order++)
                .Bind(QStringLiteral("name"), QStringLiteral(""))
                .Bind(QStringLiteral("kind"), QString::fromLatin1(kind))
                .Bind(QStringLiteral("enabled"), -1)
                .Bind(QStringLiteral("idproject"), projectId);
            st.Execute();
        }
    });
}

void TMlrSvrMigrations::InsertContent_Keywords(Database& db, const QString& projectId)
{
    Logged("InsertContent_Keywords", [&] {
        // The root of the keyword tree. Its id is the constant ProjectKeywordId rather than a
        // fresh one, so it can be found without a search, and a second insert into the same file
        // fails on the primary key.
        db.Prepare(QStringLiteral("INSERT INTO `keywords` (`idkeywords`, `idparent`, `caption`, `idproject`) "
                                  "VALUES (:idkeywords, :idparent, :caption, :idproject)"))
            .Bind(QStringLiteral("idkeywords"), ProjectKeywordId)
            .Bind(QStringLiteral("idparent"), NoParentId)
            .Bind(QStringLiteral("caption"), QStringLiteral("Project keywords"))
            .Bind(QStringLiteral("idproject"), projectId)
            .Execute();
    });
}

void TMlrSvrMigrations::InsertContent_Library(Database& db, const QString& projectId)
{
    Logged("InsertContent_Library", [&] {
        Statement st = db.Prepare(QStringLiteral(
            "INSERT INTO `libraryitems` (`idlibraryitems`, `idparent`, `caption`, `kind`, `source`, `idproject`) "
            "VALUES (:idlibraryitems, :idparent, :caption, :kind, :source, :idproject)"));
        // The root item comes first, as the parent that the built-in variables below refer to. It
        // too has a constant id, ProjectLibraryItemId.
        st.Bind(QStringLiteral("idlibraryitems"), ProjectLibraryItemId)
            .Bind(QStringLiteral("idparent"), NoParentId)
            .Bind(QStringLiteral("caption"), QStringLiteral("Library items"))
            .Bind(QStringLiteral("kind"), -1)
            .Bind(QStringLiteral("source"), -1)
            .Bind(QStringLiteral("idproject"), projectId);
        st.Execute();
        // Adds one child of the root for each built-in variable, under the variable's own constant
        // id. These are the ids that IsBuiltInVariableId recognises, so the rows and that check
        // draw on the same list.
        for (const auto& v : BuiltInVariables) {
            // Every parameter is set again here, because the statement still belongs to the root
            // row's shape: parent, kind and source all differ from it.
            st.Bind(QStringLiteral("idlibraryitems"), QString::fromLatin1(v.id))
                .Bind(QStringLiteral("idparent"), ProjectLibraryItemId)
                .Bind(QStringLiteral("caption"), QString::fromUtf8(v.caption))
                .Bind(QStringLiteral("kind"), 4)
                .Bind(QStringLiteral("source"), 1)
                .Bind(QStringLiteral("idproject"), projectId);
            st.Execute();
        }
    });
}

void TMlrSvrMigrations::InsertContent_Status(Database&, const QString&)
{
    // A new project has no statuses.
}

void TMlrSvrMigrations::InsertContent_Topics(Database& db, const QString& projectId)
{
    Logged("InsertContent_Topics", [&] {
        // The root topic, with the constant id ProjectTopicId. Its order of -9999 puts it ahead of
        // topics with ordinary orders in an ascending sort. Columns not named take their defaults,
        // such as kind 0 and iconindex -1.
        db.Prepare(QStringLiteral("INSERT INTO `topics` (`idtopics`, `idparent`, `order`, `caption`, `idproject`) "
                                  "VALUES (:idtopics, :idparent, :order, :caption, :idproject)"))
            .Bind(QStringLiteral("idtopics"), ProjectTopicId)
            .Bind(QStringLiteral("idparent"), NoParentId)
            .Bind(QStringLiteral("order"), -9999)
            .Bind(QStringLiteral("caption"), QStringLiteral("Title of this help project"))
            .Bind(QStringLiteral("idproject"), projectId)
            .Execute();
    });
}

QString TMlrSvrMigrations::InsertInitialContent(Database& db)
{
    return Logged("InsertInitialContent", [&] {
        // The tables must exist by now, and the project row must precede the calls that take
        // projectId. There is no transaction here: if a later insert fails, the earlier rows
        // remain unless the caller rolls back.
        InsertContent_MlrMeta(db);
        const QString projectId = InsertContent_Projects(db);
        InsertContent_Builds(db, projectId);
        InsertContent_Keywords(db, projectId);
        InsertContent_Library(db, projectId);
        InsertContent_Status(db, projectId);
        InsertContent_Topics(db, projectId);
        return projectId;
    });
}

// --- TMlrSvrMigrations: reading a file ----------------------------------------------------

int TMlrSvrMigrations::GetSchemaVersionFromDb(Database& db)
{
    return Logged("GetSchemaVersionFromDb", [&] {
        // A file without an mlrmeta table raises an error at this query and does not give -1; that
        // result is kept for a table that can be read but holds no usable version.
        Statement st = db.Prepare(QStringLiteral("SELECT `value` FROM `mlrmeta` WHERE `key` = :key LIMIT 1"));
        st.Bind(QStringLiteral("key"), QStringLiteral("SchemaVersion"));
        if (!st.Step())
            return -1;
        const QString text = st.Text(0);
        if (text.isEmpty())
            return -1;
        bool ok = false;
        // Text such as "abc" or a number too large for an int clears ok and gives -1. A signed
        // text is still converted, so "-5" comes back as -5, whereas ReadSchemaVersion rejects it.
        const int version = text.toInt(&ok);
        return ok ? version : -1;
    });
}

bool TMlrSvrMigrations::ReadSchemaVersion(Database& db, int& version, QString& stored)
{
    return Logged("ReadSchemaVersion", [&] {
        // Both outputs are reset before the first database call, so a caller never sees leftovers
        // from an earlier file, even when the query raises.
        version = -1;
        stored.clear();
        Statement st = db.Prepare(QStringLiteral("SELECT `value` FROM `mlrmeta` WHERE `key` = :key LIMIT 1"));
        st.Bind(QStringLiteral("key"), QStringLiteral("SchemaVersion"));
        // No row counts as a valid answer: the result is true, version stays -1 and stored stays
        // empty.
        if (!st.Step())
            return true;
        if (st.IsNull(0)) {
            // The word is put in by hand so that a message built from stored can tell a NULL from
            // an empty text.
            stored = QStringLiteral("NULL");
            return false;
        }
        stored = st.Text(0);
        // At most nine digits are accepted, so the conversion below cannot overflow: 999999999
        // fits in an int, while the ten digits of 5000000000 are refused. A sign or a decimal
        // point fails as well. The expression is static and so is built only once.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        if (!digits.match(stored).hasMatch())
            return false;
        version = stored.toInt();
        return true;
    });
}

QString TMlrSvrMigrations::QuickCheck(Database& db)
{
    return Logged("QuickCheck", [&] {
        // The argument 1 makes SQLite stop at the first problem, which is enough here since one
        // complaint is returned. It also skips the comparison of index content with the tables
        // that a full integrity_check makes.
        Statement st = db.Prepare(QStringLiteral("PRAGMA quick_check(1)"));
        // No row at all is reported as a complaint, because an empty result would tell the caller
        // that the database is sound.
        if (!st.Step())
            return QStringLiteral("the check gave no answer");
        QString answer = st.Text(0);
        if (answer == QLatin1String("ok"))
            return QString();
        // One line, without the heading that names the schema.
        answer.remove(QStringLiteral("*** in database main ***"));
        // Turns line breaks and runs of blanks into single spaces, so a heading line followed by
        // "Page 7: never used" becomes just "Page 7: never used".
        answer = answer.simplified();
        // If nothing is left after the clean-up, a general text is returned, since empty is
        // reserved for a sound database.
        return answer.isEmpty() ? QStringLiteral("the integrity check failed") : answer;
    });
}

QString TMlrSvrMigrations::GetProjectIdFromDb(Database& db)
{
    return Logged("GetProjectIdFromDb", [&] {
        // There is no ORDER BY, so with several project rows the one SQLite happens to visit first
        // is used. A file made by InsertInitialContent has exactly one.
        Statement st = db.Prepare(QStringLiteral("SELECT `idproject` FROM `projects` LIMIT 1"));
        if (!st.Step() || st.IsNull(0))
            return QString();
        return st.Text(0);
    });
}

bool TMlrSvrMigrations::IsMigrationFromV4Needed(Database& db)
{
    return Logged("IsMigrationFromV4Needed", [&] {
        // Looks only for the marker row and not at the schema version, so the caller has to know
        // already that the file is version 4. A newly created project has no projectsmeta rows and
        // would answer true as well.
        Statement st = db.Prepare(QStringLiteral("SELECT `key` FROM `projectsmeta` WHERE `key` = :key LIMIT 1"));
        st.Bind(QStringLiteral("key"), QStringLiteral("MlrMig_LH42"));
        return !st.Step();
    });
}

// --- Project databases ----------------------------------------------------------------------

bool IsDamagedDatabaseError(int extendedCode)
{
    // SQLite keeps the primary code in the low byte of an extended one. For example 267 is 11 +
    // 256, and masking gives 11, so the detailed variants of a corruption error are recognised
    // too.
    const int primary = extendedCode & 0xFF;
    return primary == 11 /* SQLITE_CORRUPT */ || primary == 26 /* SQLITE_NOTADB */;
}

Database OpenProjectDatabase(const QString& path, bool readOnly)
{
    Database db(path, readOnly ? Database::Mode::ReadOnly : Database::Mode::ReadWrite);
    // Has to come before the reading query below. Setting the mode takes no lock by itself; it
    // makes SQLite hold on to the locks it takes afterwards.
    db.SetExclusiveLocking();
    // No memory map: a file shortened while it is open (a sync client, a restored backup)
    // would end the whole process with SIGBUS on the next read of a mapped page, every
    // other session of the server with it; read calls give that session an error instead.
    // A large build pays for the copies into SQLite's cache (about a tenth of its time).
    db.QueryValue(QStringLiteral("PRAGMA mmap_size = 0"));
    // The first read takes the lock that exclusive mode then keeps.
    db.QueryValue(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // The header and schema have been read by now, so a file that is not a database, or one locked
    // by another writer, has already raised inside this function.
    return db;
}

Database CreateProjectDatabase(const QString& path, QString& projectId, const std::function<void()>& created)
{
    const QString absolute = AbsoluteProjectPath(path);
    if (absolute.isEmpty())
        throw mlr::Exception(QStringLiteral("No project file was named"));
    // The POSIX call needs the path as bytes in the file system's encoding, while the Qt calls
    // further down take the QString.
    const QByteArray native = QFile::encodeName(absolute);
    // Created here, exclusively: a file that appears meanwhile is never taken over, and on
    // failure only the file this call made is removed.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // O_EXCL gives EEXIST for a symbolic link as well, even one whose target is missing, so a
        // link at this path is also reported as an existing file.
        if (errno == EEXIST)
            throw mlr::Exception(QStringLiteral("The specified file already exists"));
        throw EFileError(QStringLiteral("Cannot create the project file \"%1\": %2")
                             .arg(absolute, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(fd);
    // From here on the file belongs to this call, and the outer handler deletes it on failure.
    // Errors raised above this point must stay outside the block, or somebody else's existing file
    // would be removed.
    try {
        if (created)
            created();
        // SQLite treats the empty file just made as a valid database without tables, so it can be
        // opened read-write without asking SQLite to create it.
        Database db(absolute, Database::Mode::ReadWrite);
        // The inner block exists for the order of clean-up: the transaction object goes first as
        // the stack unwinds, then the connection is closed, and only then does the outer handler
        // delete the files.
        try {
            db.SetExclusiveLocking();
            // Covers schema and content together, so the file holds either everything or nothing
            // of them. The two routines called below open no transaction of their own.
            sqlite::Transaction tx(db);
            TMlrSvrMigrations::CreateSchema(db);
            QString id = TMlrSvrMigrations::InsertInitialContent(db);
            tx.Commit();
            // Set only after the commit, so a failed creation leaves the caller's variable as it
            // was.
            projectId = id;
            return db;
        } catch (...) {
            db.Close();
            throw;
        }
    } catch (...) {
        // SQLite names the rollback journal after the database, and one left behind could be taken
        // to belong to a later file of the same name, so it goes first. The results are ignored:
        // often there is no journal, and the original failure is what the caller needs to see.
        QFile::remove(absolute + QStringLiteral("-journal"));
        QFile::remove(absolute);
        throw;
    }
}

} // namespace mlr::server
