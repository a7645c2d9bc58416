#include "libs/server/TMlrSvrMigrationV4.h"

#include "libs/server/MlrProjectIds.h"
#include "libs/server/MlrSvrDebugLog.h"

#include <QHash>

#include <algorithm>

namespace mlr::server {

namespace {

using sqlite::Database;
using sqlite::Statement;

const QString kClass = QStringLiteral("TMlrSvrMigrations_V4ToV5.");

// Runs `body`; a failure is logged under "TMlrSvrMigrations_V4ToV5.<routine>" and raised again.
template <typename F>
auto LoggedV4(const char* routine, F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception& e) {
        SvrLogException(kClass + QString::fromLatin1(routine), e);
        throw;
    }
}

void Exec(Database& db, const QString& sql)
{
    TMlrSvrMigration::ExecuteSql(db, sql);
}

QString Quoted(const QString& name)
{
    return QLatin1Char('`') + name + QLatin1Char('`');
}

QString ColumnList(const QStringList& columns)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted << Quoted(c);
    return quoted.join(QStringLiteral(", "));
}

QString TableName(ProjectTable table)
{
    return QString::fromLatin1(ProjectTableInfo(table).name);
}

QString OldName(ProjectTable table)
{
    return TableName(table) + QStringLiteral("_old");
}

// Renames t to t_old and drops t's index, which stays with the renamed table but whose
// name the new table needs. A t_old left from elsewhere makes the rename fail: nothing of
// ours is then in the way of the rollback.
void MoveAside(Database& db, ProjectTable table)
{
    const QString name = TableName(table);
    Exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quoted(name), Quoted(OldName(table))));
    Exec(db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(Quoted(name + QStringLiteral("Index"))));
}

void DropOld(Database& db, ProjectTable table)
{
    Exec(db, QStringLiteral("DROP TABLE %1").arg(Quoted(OldName(table))));
}

enum class OnRepeat { Fail, KeepFirst };

// Copies every row of t_old into t; `from` are the source expressions for `into`
// (by default the same columns). With KeepFirst, rows that repeat the first `keyColumns`
// of `into` are taken once, the first-inserted one (rows that break any other rule of
// the new table still fail the copy).
void CopyFromOld(Database& db, ProjectTable table, const QStringList& into, const QStringList& from = {},
                 OnRepeat repeat = OnRepeat::Fail, int keyColumns = 0)
{
    const QString old = Quoted(OldName(table));
    QString where;
    if (repeat == OnRepeat::KeepFirst)
        where = QStringLiteral(" WHERE rowid IN (SELECT min(rowid) FROM %1 GROUP BY %2)")
                    .arg(old, ColumnList(into.mid(0, keyColumns)));
    Exec(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4%5 ORDER BY rowid")
                 .arg(Quoted(TableName(table)), ColumnList(into), ColumnList(from.isEmpty() ? into : from), old, where));
}

// The usual rebuild: aside, create with the current layout, copy, drop the old one.
void Rebuild(Database& db, ProjectTable table, const QStringList& columns, OnRepeat repeat = OnRepeat::Fail,
             int keyColumns = 0)
{
    MoveAside(db, table);
    TMlrSvrMigrations::CreateTable(db, table);
    CopyFromOld(db, table, columns, {}, repeat, keyColumns);
    DropOld(db, table);
}

// Keeps the first-inserted row of each group of rows equal in `columns`.
void RemoveDuplicates(Database& db, const QString& table, const QStringList& columns)
{
    Exec(db, QStringLiteral("DELETE FROM %1 WHERE rowid NOT IN (SELECT min(rowid) FROM %1 GROUP BY %2)")
                 .arg(Quoted(table), ColumnList(columns)));
}

// Drops meta rows whose owner is missing: NULL, or no row of the owner table has it. The
// NULL case matters: `NULL NOT IN (...)` is not true, and the row would then fail the copy
// into the NOT NULL owner column of the new table.
void RemoveOrphans(Database& db, const QString& table, const QString& ownerColumn, const QString& ownerTable,
                   const QString& ownerIdColumn)
{
    Exec(db, QStringLiteral("DELETE FROM %1 WHERE %2 IS NULL OR %2 NOT IN (SELECT %3 FROM %4 WHERE %3 IS NOT NULL)")
                 .arg(Quoted(table), Quoted(ownerColumn), Quoted(ownerIdColumn), Quoted(ownerTable)));
}

// The meta tables owned by a row of another table: drops the rows that repeat another in
// every column read (the first-inserted one stays) and the orphans. Returns those columns.
QStringList CleanOwnedMeta(Database& db, const QString& table, const QString& ownerColumn, const QString& ownerTable,
                           const QString& ownerIdColumn)
{
    const QStringList columns = {QStringLiteral("key"), QStringLiteral("value"), ownerColumn, QStringLiteral("idproject")};
    RemoveDuplicates(db, table, columns);
    RemoveOrphans(db, table, ownerColumn, ownerTable, ownerIdColumn);
    return columns;
}

// The projectsmeta keys a migrated project keeps (compared exactly).
const QStringList kSurvivingProjectKeys = {
    QStringLiteral("ActiveDictionaryList"), QStringLiteral("StyleTemplates"), QStringLiteral("StatusToc"),
    QStringLiteral("StatusKw"), QStringLiteral("StatusLib"), QStringLiteral("SynchronizeHelpId"),
    QStringLiteral("CompressIncludedPics")};

// "build_", any run, "_cstm_", any run: the custom settings of a build. In a LIKE pattern
// "_" is any one character, and LIKE ignores ASCII case.
const QString kCustomBuildKeyPattern = QStringLiteral("build_%_cstm_%");

// Delphi-style Boolean reading: True/False words (any case) or a number, 0 being false.
bool ReadBoolDef(const QString& text, bool fallback)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    return ok ? number != 0 : fallback;
}

int ReadIntDef(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool NonEmpty(const Statement& st, int column)
{
    return !st.IsNull(column) && !st.Text(column).isEmpty();
}

// Inserts one link row per name of each owner's list (the owner's key, value and project in
// columns 0, 1, 2 of `rows`). A name the owner already has is stored once.
void InsertLinkRows(Database& db, Statement& rows, const QString& linkTable, const QString& ownerColumn,
                    QChar delimiter)
{
    Statement insert = db.Prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (%2, `tagName`, `idproject`) "
                                                 "VALUES (:owner, :tagName, :idproject)")
                                      .arg(Quoted(linkTable), Quoted(ownerColumn)));
    while (rows.Step()) {
        if (!NonEmpty(rows, 0) || !NonEmpty(rows, 1) || !NonEmpty(rows, 2))
            continue;
        for (const QString& name : SplitV4TagList(rows.Text(1), delimiter)) {
            insert.Bind(QStringLiteral("owner"), rows.Text(0))
                .Bind(QStringLiteral("tagName"), name)
                .Bind(QStringLiteral("idproject"), rows.Text(2));
            insert.Execute();
        }
    }
}

// True when `table` has a unique index on exactly `column` (its primary key included); a
// partial index guarantees nothing for the rows it leaves out.
bool HasUniqueKeyOn(Database& db, const QString& table, const QString& column)
{
    Statement indexes = db.Prepare(QStringLiteral("SELECT name FROM pragma_index_list(:table) WHERE `unique` = 1 AND `partial` = 0"));
    indexes.Bind(QStringLiteral("table"), table);
    while (indexes.Step()) {
        Statement columns = db.Prepare(QStringLiteral("SELECT name FROM pragma_index_info(:index)"));
        columns.Bind(QStringLiteral("index"), indexes.Text(0));
        QStringList names;
        while (columns.Step())
            names << columns.Text(0);
        if (names == QStringList{column})
            return true;
    }
    return false;
}

bool HasColumn(Database& db, const QString& table, const QString& column)
{
    Statement st = db.Prepare(QStringLiteral("SELECT 1 FROM pragma_table_info(:table) WHERE name = :column"));
    st.Bind(QStringLiteral("table"), table).Bind(QStringLiteral("column"), column);
    return st.Step();
}

bool TableExists(Database& db, const QString& table)
{
    Statement st = db.Prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :name"));
    st.Bind(QStringLiteral("name"), table);
    return st.Step();
}

// What the migration needs of a file, checked before anything is written: a file it can't
// convert into one that opens is refused while it is still as it was.
void CheckBeforeMigration(Database& db)
{
    LoggedV4("CheckBeforeMigration", [&] {
        for (const char* table : {"mlrmeta", "projects"})
            if (!TableExists(db, QLatin1String(table)))
                throw EMigrationFailed(QStringLiteral("the file has no table \"%1\"").arg(QLatin1String(table)));
        Statement st = db.Prepare(QStringLiteral("SELECT count(*), sum(`idproject` IS NULL OR `idproject` = '') FROM `projects`"));
        st.Step();
        const int projects = st.Int(0);
        // Every row of the file names its project by id, and the file opens as one project:
        // with none, or with two, the migrated file would show none of its topics.
        if (projects == 0)
            throw EMigrationFailed(QStringLiteral("the file holds no project (its table \"projects\" has no row)"));
        if (projects > 1)
            throw EMigrationFailed(
                QStringLiteral("the file holds %1 projects (rows of its table \"projects\"), where a project file holds one")
                    .arg(projects));
        if (st.Int(1) != 0)
            throw EMigrationFailed(QStringLiteral("the project of the file has no id"));
    });
}

// Version 4 let the topic tree's parents form a cycle; every walk up or down the tree
// (builds, the contents view) then never ends. A cycle through the project topic is cut
// above it, which makes it the root again; any other cycle is cut at its first topic (by
// id), which goes below the project topic. Each topic moved is logged.
void MendTopicCycles(Database& db)
{
    QHash<QString, QString> parentOf;
    QStringList ids;
    {
        Statement st = db.Prepare(QStringLiteral("SELECT `idtopics`, `idparent` FROM `topics` ORDER BY `idtopics`"));
        while (st.Step()) {
            ids << st.Text(0);
            if (!st.IsNull(1))
                parentOf.insert(st.Text(0), st.Text(1));
        }
    }
    Statement move = db.Prepare(QStringLiteral("UPDATE `topics` SET `idparent` = :parent WHERE `idtopics` = :id"));
    enum State { Unseen, OnPath, Done };
    QHash<QString, State> state;
    for (const QString& start : ids) {
        QStringList path;
        QString at = start;
        while (!at.isEmpty() && state.value(at, Unseen) == Unseen && parentOf.contains(at)) {
            state[at] = OnPath;
            path << at;
            at = parentOf.value(at);
        }
        if (!at.isEmpty() && state.value(at, Unseen) == OnPath) {
            const QStringList cycle = path.mid(path.indexOf(at));
            const QString cut = cycle.contains(ProjectTopicId) ? ProjectTopicId : *std::min_element(cycle.cbegin(), cycle.cend());
            const QString parent = cut == ProjectTopicId ? NoParentId : ProjectTopicId;
            move.Bind(QStringLiteral("parent"), parent).Bind(QStringLiteral("id"), cut);
            move.Execute();
            move.Reset();
            parentOf.insert(cut, parent);
            SvrLogWarning(QStringLiteral("The topic tree had a cycle (%1): the topic \"%2\" was moved below \"%3\"")
                              .arg(cycle.join(QStringLiteral(" -> ")), cut, parent));
        }
        for (const QString& id : path)
            state[id] = Done;
    }
}

} // namespace

QStringList SplitV4TagList(const QString& text, QChar delimiter)
{
    const QChar quote = QLatin1Char('"');
    QStringList pieces;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        QString piece;
        if (text[i] == quote) {
            // Quoted text up to its closing quote; "" stands for one quote. What follows the
            // closing quote up to the delimiter starts the next piece.
            ++i;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        piece += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                piece += text[i++];
            }
        } else {
            const int start = i;
            while (i < n && text[i] != delimiter)
                ++i;
            piece = text.mid(start, i - start);
        }
        pieces << piece;
        if (i < n && text[i] == delimiter) {
            ++i;
            if (i == n)
                pieces << QString();  // a trailing delimiter ends with an empty piece
        }
    }

    QStringList names;
    for (const QString& p : pieces) {
        const bool repeated = std::any_of(names.cbegin(), names.cend(), [&](const QString& earlier) {
            return earlier.compare(p, Qt::CaseInsensitive) == 0;
        });
        if (!repeated)
            names << p;
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// --- the readers ----------------------------------------------------------------------------

void TMlrSvrMigrations_V4ToV5::GetBuildListFromV4(Database& db, TMlrV4BuildInfoArray& list)
{
    LoggedV4("GetBuildListFromV4", [&] {
        list.clear();
        static const char* const kEndings[] = {"_order", "_name", "_enabled", "_kind", "_output", "_template"};
        // Custom settings become buildsmeta rows; one whose own key happens to end like a
        // property ("..._cstm_Caption_name") would otherwise make up a build of its own.
        Statement st = db.Prepare(QStringLiteral("SELECT `key`, `value`, `idproject` FROM `projectsmeta_old` "
                                                 "WHERE `key` LIKE 'build_%' AND `key` NOT LIKE :custom ORDER BY rowid"));
        st.Bind(QStringLiteral("custom"), kCustomBuildKeyPattern);
        while (st.Step()) {
            if (st.IsNull(0) || st.IsNull(1) || st.IsNull(2))
                continue;
            const QString key = st.Text(0);
            const QString value = st.Text(1);
            int ending = -1;
            for (int e = 0; e < 6 && ending < 0; ++e)
                if (key.endsWith(QLatin1String(kEndings[e]), Qt::CaseInsensitive))
                    ending = e;
            if (ending < 0)
                continue;
            QString id = key.left(key.size() - int(qstrlen(kEndings[ending])));
            if (id.startsWith(QLatin1String("build_"), Qt::CaseInsensitive))
                id = id.mid(6);

            auto it = std::find_if(list.begin(), list.end(), [&](const TMlrV4BuildInfo& b) { return b.Id == id; });
            if (it == list.end()) {
                TMlrV4BuildInfo info;
                info.Id = id;
                info.IdProject = st.Text(2);
                list.append(info);
                it = list.end() - 1;
            }
            switch (ending) {
            case 0: it->Order = ReadIntDef(value, 0); break;
            case 1: it->Name = value; break;
            case 2: it->Enabled = ReadBoolDef(value, true); break;
            case 3: it->Kind = value; break;
            case 4: it->Output = value; break;
            case 5: it->Template = value; break;
            }
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const TMlrV4BuildInfo& a, const TMlrV4BuildInfo& b) { return a.Order < b.Order; });
    });
}

QStringList TMlrSvrMigrations_V4ToV5::GetTagListFromV4(Database& db, QString& projectId)
{
    return LoggedV4("GetTagListFromV4", [&] {
        projectId.clear();
        Statement st = db.Prepare(QStringLiteral("SELECT `value`, `idproject` FROM `projectsmeta_old` "
                                                 "WHERE `key` = 'BuildTags' ORDER BY rowid LIMIT 1"));
        if (!st.Step())
            return QStringList();
        projectId = st.Text(1);
        return SplitV4TagList(st.Text(0), QLatin1Char('|'));
    });
}

void TMlrSvrMigrations_V4ToV5::DoMigrateBuildTags(Database& db)
{
    LoggedV4("DoMigrateBuildTags", [&] {
        {
            Statement rows = db.Prepare(QStringLiteral("SELECT `idbuild`, `value`, `idproject` FROM `buildsmeta` "
                                                       "WHERE `key` = 'TagList' ORDER BY rowid"));
            InsertLinkRows(db, rows, QStringLiteral("builds_tags"), QStringLiteral("idbuild"), QLatin1Char(','));
        }
        Exec(db, QStringLiteral("DELETE FROM `buildsmeta` WHERE `key` = 'TagList'"));
    });
}

// --- the steps --------------------------------------------------------------------------------

void TMlrSvrMigrations_V4ToV5::Migrate_Table_MlrMeta(Database& db)
{
    LoggedV4("Migrate_Table_MlrMeta", [&] {
        RemoveDuplicates(db, QStringLiteral("mlrmeta"), {QStringLiteral("key"), QStringLiteral("value")});
        Rebuild(db, ProjectTable::MlrMeta, {QStringLiteral("key"), QStringLiteral("value")});
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_Project(Database& db)
{
    LoggedV4("Migrate_Table_Project", [&] {
        Rebuild(db, ProjectTable::Projects,
                {QStringLiteral("idproject"), QStringLiteral("author"), QStringLiteral("summary"),
                 QStringLiteral("copyright"), QStringLiteral("comment"), QStringLiteral("version"),
                 QStringLiteral("language"), QStringLiteral("charset"), QStringLiteral("iddefaulttopic"),
                 QStringLiteral("datecreated"), QStringLiteral("datemodified")});
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_ProjectMeta(Database& db)
{
    LoggedV4("Migrate_Table_ProjectMeta", [&] {
        RemoveDuplicates(db, QStringLiteral("projectsmeta"), {QStringLiteral("key"), QStringLiteral("idproject")});
        RemoveOrphans(db, QStringLiteral("projectsmeta"), QStringLiteral("idproject"), QStringLiteral("projects"),
                      QStringLiteral("idproject"));
        MoveAside(db, ProjectTable::ProjectsMeta);
        TMlrSvrMigrations::CreateTable(db, ProjectTable::ProjectsMeta);

        {
            Statement keep = db.Prepare(QStringLiteral(
                "INSERT INTO `projectsmeta` (`key`, `value`, `idproject`) "
                "SELECT `key`, `value`, `idproject` FROM `projectsmeta_old` WHERE `key` = :key ORDER BY rowid"));
            for (const QString& key : kSurvivingProjectKeys) {
                keep.Bind(QStringLiteral("key"), key);
                keep.Execute();
            }
        }

        Exec(db, QStringLiteral("UPDATE `projects` SET `iddefaulttopic` = (SELECT `value` FROM `projectsmeta_old` "
                                "WHERE `key` = 'DefaultTopic' ORDER BY rowid LIMIT 1)"));

        TMlrSvrMigrations::CreateTable(db, ProjectTable::Tags);
        {
            QString tagsProject;
            const QStringList tags = GetTagListFromV4(db, tagsProject);
            Statement insert = db.Prepare(QStringLiteral("INSERT INTO `tags` (`name`, `idproject`) VALUES (:name, :idproject)"));
            for (const QString& name : tags) {
                insert.Bind(QStringLiteral("name"), name).Bind(QStringLiteral("idproject"), tagsProject);
                insert.Execute();
            }
        }

        TMlrSvrMigrations::CreateTable(db, ProjectTable::Builds);
        {
            TMlrV4BuildInfoArray builds;
            GetBuildListFromV4(db, builds);
            Statement insert = db.Prepare(QStringLiteral(
                "INSERT INTO `builds` (`idbuilds`, `order`, `name`, `kind`, `enabled`, `output`, `template`, `idproject`) "
                "VALUES (:idbuilds, :order, :name, :kind, :enabled, :output, :template, :idproject)"));
            for (const TMlrV4BuildInfo& b : builds) {
                insert.Bind(QStringLiteral("idbuilds"), b.Id)
                    .Bind(QStringLiteral("order"), b.Order)
                    .Bind(QStringLiteral("name"), b.Name)
                    .Bind(QStringLiteral("kind"), b.Kind)
                    .Bind(QStringLiteral("enabled"), b.Enabled ? -1 : 0)
                    .Bind(QStringLiteral("output"), b.Output)
                    .Bind(QStringLiteral("template"), b.Template)
                    .Bind(QStringLiteral("idproject"), b.IdProject);
                insert.Execute();
            }
        }

        TMlrSvrMigrations::CreateTable(db, ProjectTable::BuildsMeta);
        // "build_" (6) + id (32) + "_cstm_" (6): the setting's own key starts at character 45.
        db.Prepare(QStringLiteral("INSERT INTO `buildsmeta` (`key`, `value`, `idbuild`, `idproject`) "
                                  "SELECT substr(`key`, 45), `value`, substr(`key`, 7, 32), `idproject` "
                                  "FROM `projectsmeta_old` WHERE `key` LIKE :custom ORDER BY rowid"))
            .Bind(QStringLiteral("custom"), kCustomBuildKeyPattern)
            .Execute();

        TMlrSvrMigrations::CreateTable(db, ProjectTable::BuildsTags);
        DoMigrateBuildTags(db);

        DropOld(db, ProjectTable::ProjectsMeta);
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_Keywords(Database& db)
{
    LoggedV4("Migrate_Table_Keywords", [&] {
        Rebuild(db, ProjectTable::Keywords,
                {QStringLiteral("idkeywords"), QStringLiteral("idparent"), QStringLiteral("caption"),
                 QStringLiteral("idproject")});
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_KeywordsMeta(Database& db)
{
    LoggedV4("Migrate_Table_KeywordsMeta", [&] {
        Rebuild(db, ProjectTable::KeywordsMeta,
                CleanOwnedMeta(db, QStringLiteral("keywordsmeta"), QStringLiteral("idkeywords"),
                               QStringLiteral("keywords"), QStringLiteral("idkeywords")));
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_Library(Database& db)
{
    LoggedV4("Migrate_Table_Library", [&] {
        db.Prepare(QStringLiteral("UPDATE `libraryitems` SET `idparent` = :root WHERE `idparent` IS NULL OR `idparent` = ''"))
            .Bind(QStringLiteral("root"), ProjectLibraryItemId)
            .Execute();
        MoveAside(db, ProjectTable::LibraryItems);
        TMlrSvrMigrations::CreateTable(db, ProjectTable::LibraryItems);
        CopyFromOld(db, ProjectTable::LibraryItems,
                    {QStringLiteral("idlibraryitems"), QStringLiteral("idparent"), QStringLiteral("caption"),
                     QStringLiteral("extension"), QStringLiteral("urllink"), QStringLiteral("urlfile"),
                     QStringLiteral("kind"), QStringLiteral("source"), QStringLiteral("idproject")});
        db.Prepare(QStringLiteral("UPDATE `libraryitems` SET `idparent` = :noparent WHERE `idlibraryitems` = :root"))
            .Bind(QStringLiteral("noparent"), NoParentId)
            .Bind(QStringLiteral("root"), ProjectLibraryItemId)
            .Execute();
        DropOld(db, ProjectTable::LibraryItems);
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_LibraryMeta(Database& db)
{
    LoggedV4("Migrate_Table_LibraryMeta", [&] {
        Rebuild(db, ProjectTable::LibraryItemsMeta,
                CleanOwnedMeta(db, QStringLiteral("libraryitemsmeta"), QStringLiteral("idlibraryitem"),
                               QStringLiteral("libraryitems"), QStringLiteral("idlibraryitems")));
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_LibraryContent(Database& db)
{
    LoggedV4("Migrate_Table_LibraryContent", [&] {
        const QString table = QStringLiteral("libraryitemscontent");
        const bool exists = TableExists(db, table);
        if (exists && !HasUniqueKeyOn(db, table, QStringLiteral("idlibraryitems"))) {
            // Without a unique id every later save by id would add a row instead of replacing
            // one. The last row of an id is the one version 4 wrote last: keep that one.
            MoveAside(db, ProjectTable::LibraryItemsContent);
            TMlrSvrMigrations::CreateTable(db, ProjectTable::LibraryItemsContent);
            Exec(db, QStringLiteral("INSERT INTO `libraryitemscontent` (`idlibraryitems`, `content`, `idproject`) "
                                    "SELECT `idlibraryitems`, `content`, `idproject` FROM `libraryitemscontent_old` "
                                    "WHERE rowid IN (SELECT max(rowid) FROM `libraryitemscontent_old` GROUP BY `idlibraryitems`) "
                                    "ORDER BY rowid"));
            DropOld(db, ProjectTable::LibraryItemsContent);
            return;
        }
        // The contents can be large: where the table is sound it keeps its rows in place.
        if (exists && HasColumn(db, table, QStringLiteral("lockedby")))
            return;
        try {
            Exec(db, QStringLiteral("ALTER TABLE `libraryitemscontent` ADD COLUMN `lockedby` NVARCHAR(32) NULL"));
        } catch (const std::exception&) {
            SvrLogWarning(QStringLiteral("Couldn't migrate libraryitemscontent table. Trying to re-create it instead..."));
            TMlrSvrMigrations::CreateTable(db, ProjectTable::LibraryItemsContent);
        }
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_Status(Database& db)
{
    LoggedV4("Migrate_Table_Status", [&] {
        MoveAside(db, ProjectTable::Status);
        TMlrSvrMigrations::CreateTable(db, ProjectTable::Status);
        TMlrSvrMigrations::CreateTable(db, ProjectTable::BuildsStatus);
        CopyFromOld(db, ProjectTable::Status,
                    {QStringLiteral("idstatus"), QStringLiteral("caption"), QStringLiteral("color"),
                     QStringLiteral("idproject")});
        DropOld(db, ProjectTable::Status);
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_Topics(Database& db)
{
    LoggedV4("Migrate_Table_Topics", [&] {
        MoveAside(db, ProjectTable::Topics);
        TMlrSvrMigrations::CreateTable(db, ProjectTable::Topics);
        TMlrSvrMigrations::CreateTable(db, ProjectTable::TopicsContent);
        QStringList into = {QStringLiteral("idtopics"), QStringLiteral("idparent"), QStringLiteral("order"),
                            QStringLiteral("kind"), QStringLiteral("caption"), QStringLiteral("urllink"),
                            QStringLiteral("urlfile"), QStringLiteral("headertext"), QStringLiteral("headerkind"),
                            QStringLiteral("footertext"), QStringLiteral("footerkind"), QStringLiteral("helpid"),
                            QStringLiteral("helpcontext"), QStringLiteral("visibility"), QStringLiteral("iconindex"),
                            QStringLiteral("datecreated"), QStringLiteral("datemodified"), QStringLiteral("idstatus"),
                            QStringLiteral("idproject")};
        QStringList from = into;
        from[into.indexOf(QStringLiteral("visibility"))] = QStringLiteral("isvisible");
        CopyFromOld(db, ProjectTable::Topics, into, from);
        // Every topic gets its content row, NULL where it had none.
        Exec(db, QStringLiteral("INSERT INTO `topicscontent` (`idtopics`, `content`, `idproject`) "
                                "SELECT `idtopics`, `content`, `idproject` FROM `topics_old` ORDER BY rowid"));
        MendTopicCycles(db);
        db.Prepare(QStringLiteral("UPDATE `topics` SET `visibility` = NULL WHERE `idtopics` = :id"))
            .Bind(QStringLiteral("id"), ProjectTopicId)
            .Execute();
        DropOld(db, ProjectTable::Topics);
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_TopicsMeta(Database& db)
{
    LoggedV4("Migrate_Table_TopicsMeta", [&] {
        const QStringList columns = CleanOwnedMeta(db, QStringLiteral("topicsmeta"), QStringLiteral("idtopic"),
                                                   QStringLiteral("topics"), QStringLiteral("idtopics"));
        MoveAside(db, ProjectTable::TopicsMeta);
        TMlrSvrMigrations::CreateTable(db, ProjectTable::TopicsTags);
        {
            Statement rows = db.Prepare(QStringLiteral("SELECT `idtopic`, `value`, `idproject` FROM `topicsmeta_old` "
                                                       "WHERE `key` = 'taglist' ORDER BY rowid"));
            InsertLinkRows(db, rows, QStringLiteral("topics_tags"), QStringLiteral("idtopic"), QLatin1Char('|'));
        }
        // A topic keeps only the tags the project defines.
        Exec(db, QStringLiteral("DELETE FROM `topics_tags` WHERE `tagName` NOT IN (SELECT `name` FROM `tags`)"));
        Exec(db, QStringLiteral("DELETE FROM `topicsmeta_old` WHERE `key` = 'taglist'"));
        TMlrSvrMigrations::CreateTable(db, ProjectTable::TopicsMeta);
        CopyFromOld(db, ProjectTable::TopicsMeta, columns);
        DropOld(db, ProjectTable::TopicsMeta);
    });
}

void TMlrSvrMigrations_V4ToV5::Migrate_Table_TopicsKeywords(Database& db)
{
    LoggedV4("Migrate_Table_TopicsKeywords", [&] {
        Rebuild(db, ProjectTable::TopicsKeywords,
                {QStringLiteral("idtopic"), QStringLiteral("idkeyword"), QStringLiteral("idproject")},
                OnRepeat::KeepFirst, 2);
    });
}

// --- the entry point ----------------------------------------------------------------------------

void TMlrSvrMigrations_V4ToV5::ApplyMigration(Database& db, int schemaVersion, QString* failedStep)
{
    try {
        if (schemaVersion >= CurrentSchemaVersion)
            return;
        try {
            CheckBeforeMigration(db);
        } catch (...) {
            if (failedStep)
                *failedStep = QStringLiteral("CheckBeforeMigration");
            throw;
        }
        {
            sqlite::Transaction tx(db);
            const char* step = "";
            try {
                const std::pair<const char*, void (*)(Database&)> steps[] = {
                    {"Migrate_Table_MlrMeta", Migrate_Table_MlrMeta},
                    {"Migrate_Table_Project", Migrate_Table_Project},
                    {"Migrate_Table_ProjectMeta", Migrate_Table_ProjectMeta},
                    {"Migrate_Table_Keywords", Migrate_Table_Keywords},
                    {"Migrate_Table_KeywordsMeta", Migrate_Table_KeywordsMeta},
                    {"Migrate_Table_Library", Migrate_Table_Library},
                    {"Migrate_Table_LibraryMeta", Migrate_Table_LibraryMeta},
                    {"Migrate_Table_LibraryContent", Migrate_Table_LibraryContent},
                    {"Migrate_Table_Status", Migrate_Table_Status},
                    {"Migrate_Table_Topics", Migrate_Table_Topics},
                    {"Migrate_Table_TopicsMeta", Migrate_Table_TopicsMeta},
                    {"Migrate_Table_TopicsKeywords", Migrate_Table_TopicsKeywords},
                };
                for (const auto& [name, migrate] : steps) {
                    step = name;
                    migrate(db);
                }
                step = "SaveSchemaVersion";
                SaveSchemaVersion(db, CurrentSchemaVersion);
                tx.Commit();
            } catch (...) {
                SvrLogError(QStringLiteral("Migration failed"));
                // The failure that stopped the migration is the one to report; should the
                // rollback fail too, closing the connection still discards the work.
                try {
                    tx.Rollback();
                } catch (const std::exception& e) {
                    SvrLogException(kClass + QStringLiteral("ApplyMigration.Rollback"), e);
                }
                if (failedStep)
                    *failedStep = QLatin1String(step);
                throw;
            }
        }
        // Outside the transaction (VACUUM can't run in one); the migration is kept even if
        // this fails.
        if (failedStep)
            *failedStep = QStringLiteral("VacuumDb");
        VacuumDb(db);
    } catch (const std::exception& e) {
        SvrLogException(QStringLiteral("TMlrSvrMigrations_V4ToV5.ApplyMigration(CONNECTION, %1)").arg(schemaVersion), e);
        throw;
    }
}

} // namespace mlr::server
