#include "libs/server/TMlrSvrBizRules.h"
#include "libs/server/MlrProjectIds.h"
#include "libs/server/TMlrSvrMigrations.h"
#include "libs/common/MlrLocalTime.h"
#include "libs/common/MlrUtils.h"

#include <QDateTime>

namespace mlr::server {

using mlr::data::ChangeType;
namespace sc = mlr::schema;

QVariant TBusinessProcessorRules::GetColumnValue(int column) const
{
    // A delete carries the deleted row's values only: the rules judge it by those.
    const mlr::data::Row& row = m_change->type == ChangeType::Delete ? m_change->oldValues : m_change->newValues;
    return column >= 0 && column < row.size() ? row[column] : QVariant();
}

void TBusinessProcessorRules::SetColumnValue(int column, const QVariant& value)
{
    if (m_change->type == ChangeType::Delete)
        return; // a delete locates its row by the key alone
    if (column >= 0 && column < m_change->newValues.size())
        m_change->newValues[column] = value;
}

QVariant TBusinessProcessorRules::GetOldColumnValue(int column) const
{
    const mlr::data::Row& row = m_change->oldValues;
    return column >= 0 && column < row.size() ? row[column] : QVariant();
}

namespace {

bool InsertOrUpdate(ChangeType t) { return t == ChangeType::Insert || t == ChangeType::Update; }

// A refused change fails the whole save: the delta's changes are written together or not
// at all, so the file keeps every row it had and the client learns why.
[[noreturn]] void Refuse(const QString& why)
{
    throw mlr::Exception(why);
}

// Of a change, the value a column had before: nothing for an insert.
QString OldText(const TBusinessProcessorRules& rules, ChangeType type, int column)
{
    return type == ChangeType::Insert ? QString() : rules.GetOldColumnValue(column).toString();
}

class TBizTopicsServerRules : public TBusinessProcessorRules, public Itopics {
public:
    void BeforeProcessChange(ChangeType type, bool&) override
    {
        // Every topic hangs below the project topic: without it the whole tree is cut off.
        if (type == ChangeType::Delete && GetidtopicsValue() == ProjectTopicId)
            Refuse(QStringLiteral("The project topic can't be deleted"));
        if (type == ChangeType::Update && OldText(*this, type, sc::topics::idtopics) == ProjectTopicId
            && GetidtopicsValue() != ProjectTopicId)
            Refuse(QStringLiteral("The id of the project topic can't be changed"));
        if (!InsertOrUpdate(type))
            return;
        SetidprojectValue(ProjectId());
        if (GetcaptionIsNull())
            SetcaptionValue(QStringLiteral("New topic"));
        if (GetkindIsNull())
            SetkindValue(0);
        if (GeticonindexIsNull() || GeticonindexValue() < -1)
            SeticonindexValue(-1);
        if (GetidtopicsValue() == ProjectTopicId)
            SetvisibilityValue(0);
        if (type == ChangeType::Insert)
            SetdatecreatedValue(CurrentLocalDateTime());
        else
            SetdatemodifiedValue(CurrentLocalDateTime());
    }
};

class TBizKeywordsServerRules : public TBusinessProcessorRules, public Ikeywords {
public:
    void BeforeProcessChange(ChangeType type, bool&) override
    {
        if (!InsertOrUpdate(type))
            return;
        SetidprojectValue(ProjectId());
        const QString root = QStringLiteral("Project keywords");
        if (GetidkeywordsValue() == ProjectKeywordId && (GetcaptionValue() != root || GetcaptionIsNull()))
            SetcaptionValue(root);
    }
};

class TBizLibraryItemsServerRules : public TBusinessProcessorRules, public Ilibraryitems {
public:
    void BeforeProcessChange(ChangeType type, bool& apply) override
    {
        const bool builtIn = !GetkindIsNull() && GetkindValue() == 4;
        if (type == ChangeType::Delete) {
            if (builtIn)
                apply = false; // a built-in variable is never deleted
            return;
        }
        SetidprojectValue(ProjectId());
        if (!GetextensionIsNull() && !GetextensionValue().isEmpty()) {
            QString ext = mlr::AsciiLowerCase(GetextensionValue());
            if (ext.startsWith(QLatin1Char('.')))
                ext.remove(0, 1);
            SetextensionValue(ext);
        }
        if (builtIn) {
            QString caption = BuiltInVariableCaption(GetidlibraryitemsValue());
            if (caption.isNull())
                caption = QString(QLatin1String(""));
            if (GetcaptionValue() != caption || GetcaptionIsNull())
                SetcaptionValue(caption);
            if (GetsourceIsNull() || GetsourceValue() != 1)
                SetsourceValue(1);
        }
    }
};

class TBizMlrMetaServerRules : public TBusinessProcessorRules, public Imlrmeta {
public:
    void BeforeProcessChange(ChangeType type, bool& apply) override
    {
        const QString schemaKey = QStringLiteral("SchemaVersion");
        const QString versionKey = QStringLiteral("MlrVersion");
        const QString oldKey = OldText(*this, type, sc::mlrmeta::key);
        // The schema version decides whether and how the file opens at all: a client
        // never changes it, and the server writes it itself when it converts a file.
        if (GetkeyValue() == schemaKey || oldKey == schemaKey) {
            if (type == ChangeType::Delete)
                Refuse(QStringLiteral("The schema version of the project file can't be deleted"));
            if (GetkeyValue() != schemaKey)
                Refuse(QStringLiteral("The schema version of the project file can't be renamed"));
            if (GetvalueIsNull() || GetvalueValue() != QString::number(CurrentSchemaVersion))
                Refuse(QStringLiteral("The schema version of the project file can't be changed from %1")
                           .arg(CurrentSchemaVersion));
            return;
        }
        // Renaming the row away would delete it by another way.
        if (type == ChangeType::Update && oldKey == versionKey && GetkeyValue() != versionKey)
            Refuse(QStringLiteral("The program version of the project file can't be renamed"));
        if (GetkeyValue() != versionKey)
            return;
        if (type == ChangeType::Delete)
            apply = false;
        else
            SetvalueValue(ServerProgramVersion());
    }
};

// A project file holds one project, and every row names it by its id: another row, none,
// or a new id would leave the file's rows belonging to no project the file opens as.
class TBizProjectsServerRules : public TBusinessProcessorRules, public Iprojects {
public:
    void BeforeProcessChange(ChangeType type, bool&) override
    {
        switch (type) {
        case ChangeType::Insert: Refuse(QStringLiteral("A project file holds one project: no other can be added to it"));
        case ChangeType::Delete: Refuse(QStringLiteral("The project of a project file can't be deleted"));
        case ChangeType::Update:
            if (GetidprojectValue() != OldText(*this, type, sc::projects::idproject))
                Refuse(QStringLiteral("The id of a project can't be changed"));
            break;
        }
    }
};

class TBizStatusServerRules : public TBusinessProcessorRules, public Istatus {
public:
    void BeforeProcessChange(ChangeType type, bool&) override
    {
        if (InsertOrUpdate(type))
            SetidprojectValue(ProjectId());
    }
};

} // namespace

std::unique_ptr<TBusinessProcessorRules> CreateServerRules(sc::Table table)
{
    switch (table) {
    case sc::Table::topics: return std::make_unique<TBizTopicsServerRules>();
    case sc::Table::keywords: return std::make_unique<TBizKeywordsServerRules>();
    case sc::Table::libraryitems: return std::make_unique<TBizLibraryItemsServerRules>();
    case sc::Table::mlrmeta: return std::make_unique<TBizMlrMetaServerRules>();
    case sc::Table::projects: return std::make_unique<TBizProjectsServerRules>();
    case sc::Table::status: return std::make_unique<TBizStatusServerRules>();
    default: return nullptr;
    }
}

} // namespace mlr::server
