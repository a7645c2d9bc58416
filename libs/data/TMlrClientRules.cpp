/*
 * Supplies the rules that adjust or refuse changes to client table rows and report them to the
 * rest of the program. RegisterClientRules files a factory for each rules class under a text id,
 * and the hooks of a rules object then act on its own table as a row is posted, deleted or
 * refreshed. Calls that leave the data layer go through one shared set of functions, which the
 * rules look up at the moment of use. Most tables need nothing but the project stamp and share a
 * template; the others have a class of their own.
 */
#include "libs/data/TMlrClientRules.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/MlrStrings.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>

using mlr::data::MemTable;
using mlr::data::TableState;
namespace sc = mlr::schema;

// The single instance is made on the first call and lives until the program ends. Callers get a
// reference, so an entry filled in after RegisterClientRules still takes effect at the next rule
// that runs.
TMlrClientRulesEnvironment& ClientRulesEnvironment()
{
    static TMlrClientRulesEnvironment env;
    return env;
}

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("MlrClientRules", text); }

// Without a hook the id is empty, and the rules that stamp a row still write it, replacing
// whatever the column held.
QString OpenProjectId()
{
    const auto& f = ClientRulesEnvironment().projectId;
    return f ? f() : QString();
}

// A hook takes the place of the events service: when it is set, the service is not told as well.
// With neither present the event is dropped silently.
void FireCacheEvent(bool deletion, const QString& id)
{
    auto& env = ClientRulesEnvironment();
    const auto& f = deletion ? env.libraryItemCacheDeletionNeeded : env.libraryItemCacheInvalidationNeeded;
    if (f) {
        f({id});
        return;
    }
    if (auto events = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>()) {
        if (deletion)
            events->OnLibraryItemCacheDeletionNeeded().Invoke(QStringList{id});
        else
            events->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList{id});
    }
}

// Before-post rules test this first, because they write into the current row and may do so only
// while it is being edited or inserted.
bool Editing(const MemTable& t) { return t.State() == TableState::Edit || t.State() == TableState::Insert; }

// Sets the caption column to its cleaned form when it changed in this edit; a new row
// always counts as changed.
void CleanCaption(MemTable& t, int column, const QString& current)
{
    // The validity test catches a change the text comparison misses: an invalid value and an empty
    // text both read as "".
    const bool changed = t.State() == TableState::Insert || t.OldValue(column).toString() != current
        || t.OldValue(column).isValid() != t.Value(column).isValid();
    // An untouched caption stays as stored, even if cleaning would alter it, so editing another
    // column does not rewrite it.
    if (changed)
        t.SetValue(column, mlr::SanitizeCaption(current));
}

// Rules whose only before-post step is the owner stamp.
template <class Base, class IAdvanced, int OwnerColumn>
class TOwnerStampRules : public Base, public IAdvanced {
public:
    void BeforePost() override
    {
        // The stamp replaces any project id the caller set.
        if (Editing(this->Table()))
            this->Table().SetValue(OwnerColumn, OpenProjectId());
    }
};

class TBizMlrMetaClientRules : public TmlrmetaDataTableRules, public IAdvancedMlrMeta {
public:
    void BeforePost() override
    {
        // Whatever value the caller gave this key, the running program's version is what gets
        // posted.
        if (Editing(Table()) && GetkeyValue() == QLatin1String("MlrVersion"))
            SetvalueValue(MlrStrings::ProgramVersion());
    }
    void BeforeDelete() override
    {
        // Both keys are compared case-sensitively. The exception leaves BeforeDelete before the
        // row is removed.
        const QString key = GetkeyValue();
        if (key == QLatin1String("MlrVersion") || key == QLatin1String("SchemaVersion"))
            throw mlr::Exception(Tr("This Manulore system key can't be deleted."));
    }
};

class TBizKeywordsClientRules : public TkeywordsDataTableRules, public IAdvancedKeywords {
public:
    void BeforePost() override
    {
        MemTable& t = Table();
        if (!Editing(t))
            return;
        SetidprojectValue(OpenProjectId());
        // The fixed keyword keeps its translated caption: a rename is undone at the next post. It
        // returns early, so this caption does not go through CleanCaption.
        if (GetidkeywordsValue() == ProjectKeywordIdText) {
            const QString fixed = Tr("Project keywords");
            if (GetcaptionValue() != fixed || GetcaptionIsNull())
                SetcaptionValue(fixed);
            return;
        }
        CleanCaption(t, sc::keywords::caption, GetcaptionValue());
    }
};

class TBizTopicsClientRules : public TtopicsDataTableRules, public IAdvancedTopics {
public:
    void BeforePost() override
    {
        MemTable& t = Table();
        if (!Editing(t))
            return;
        SetidprojectValue(OpenProjectId());
        // Only a null caption gets the default text; one that is empty but not null goes to
        // CleanCaption instead.
        if (GetcaptionIsNull())
            SetcaptionValue(Tr("New topic"));
        else
            CleanCaption(t, sc::topics::caption, GetcaptionValue());
        if (GetkindIsNull())
            SetkindValue(0);
        // -1 is the lowest index kept: null and -5 both become -1, while 3 stays 3.
        if (GeticonindexIsNull() || GeticonindexValue() < -1)
            SeticonindexValue(-1);
        // The project's own topic is posted with visibility 0, whatever was set before.
        if (GetidtopicsValue() == ProjectTopicIdText)
            SetvisibilityValue(0);
    }
    void BeforeDelete() override
    {
        if (GetidtopicsIsNull())
            return;
        // The id is read while the row still exists and serves both hooks. Pending content goes
        // first, then the meta rows; without the second hook nothing here removes those.
        const QString id = GetidtopicsValue();
        auto& env = ClientRulesEnvironment();
        if (env.dropTopicContent)
            env.dropTopicContent(id);
        if (env.deleteTopicMeta)
            env.deleteTopicMeta(id);
    }
};

class TBizLibraryItemsClientRules : public TlibraryitemsDataTableRules, public IAdvancedLibraryItems {
public:
    void BeforePost() override
    {
        MemTable& t = Table();
        if (!Editing(t))
            return;
        SetidprojectValue(OpenProjectId());
        // ".HTML" is stored as "html". Only one leading dot goes, so "..x" becomes ".x"; null and
        // empty extensions are left alone.
        if (!GetextensionIsNull() && !GetextensionValue().isEmpty()) {
            QString ext = mlr::AsciiLowerCase(GetextensionValue());
            if (ext.startsWith(QLatin1Char('.')))
                ext.remove(0, 1);
            SetextensionValue(ext);
        }
        // Kind 4 marks the system variables. Their caption comes from the hook and their source is
        // forced to 1, so edits to either do not survive a post.
        if (GetkindValue() == 4 && !GetkindIsNull()) {
            const auto& f = ClientRulesEnvironment().systemVariableCaption;
            const QString caption = f ? f(GetidlibraryitemsValue()) : QString();
            // The null test matters when the caption found is empty: a null caption would
            // otherwise look equal and stay null. Writing only on a difference spares the row
            // needless changes.
            if (GetcaptionValue() != caption || GetcaptionIsNull())
                SetcaptionValue(caption);
            if (GetsourceValue() != 1 || GetsourceIsNull())
                SetsourceValue(1);
        } else {
            CleanCaption(t, sc::libraryitems::caption, GetcaptionValue());
        }
    }
    void AfterPost() override { Invalidate(); }
    void AfterRefresh() override { Invalidate(); }
    void BeforeDelete() override
    {
        if (GetkindValue() == 4 && !GetkindIsNull())
            throw mlr::Exception(Tr("System variables can't be deleted."));
        // Fired before the delete, while the row's id can still be read; AfterPost and
        // AfterRefresh report the opposite case, a row that stays but may have changed.
        if (!GetidlibraryitemsIsNull())
            FireCacheEvent(true, GetidlibraryitemsValue());
    }

private:
    void Invalidate()
    {
        // A refresh can leave the table empty, and then there is no row whose id could be
        // reported.
        if (Table().Active() && Table().RecordCount() > 0 && !GetidlibraryitemsIsNull())
            FireCacheEvent(false, GetidlibraryitemsValue());
    }
};

class TBizBuildsClientRules : public TbuildsDataTableRules, public IAdvancedBuilds {
public:
    // A build without a name reads as "Build <kind> documentation".
    QVariant GetColumnValue(int column) const override
    {
        // Reads through the base class to get the stored value, which this override does not
        // alter: the made-up name exists only for the reader.
        QVariant v = TbuildsDataTableRules::GetColumnValue(column);
        // With an empty name and a kind that reads "PDF" the caller sees "Build PDF
        // documentation". Null and empty names are treated alike.
        if (column == sc::builds::name && v.toString().isEmpty())
            return Tr("Build %1 documentation").arg(TbuildsDataTableRules::GetColumnValue(sc::builds::kind).toString());
        return v;
    }
    void BeforePost() override
    {
        MemTable& t = Table();
        if (!Editing(t))
            return;
        SetidprojectValue(OpenProjectId());
        CleanCaption(t, sc::builds::name, GetnameValue());
    }
};

void PostToFormsAndFrames(int message)
{
    const auto& f = ClientRulesEnvironment().postMessageToFormsAndFrames;
    if (f)
        f(message);
}

// Shared by five columns of the projects table. The message does not say which column changed, so
// a receiver cannot tell them apart.
class TProjectPropertyRules : public mlr::data::FieldRules {
public:
    void OnChange(MemTable&, int, const QVariant&) override { PostToFormsAndFrames(CMsg_Field_ProjectProperties_Changed); }
};

class TBizFldTopicsCaptionClientRules : public mlr::data::FieldRules {
public:
    void OnChange(MemTable& t, int, const QVariant&) override
    {
        // The rule sees caption changes of any topic, so it checks the row's id; a new row whose
        // id is still null sends nothing.
        const int id = t.FieldIndex(QStringLiteral("idtopics"));
        if (!t.IsNull(id) && t.Value(id).toString() == ProjectTopicIdText)
            PostToFormsAndFrames(CMsg_Field_ProjectTitle_Changed);
    }
};

template <class Rules>
void Register(const char* id)
{
    // The registry receives a factory, not an object, and each call of it makes a new Rules. The
    // class must therefore be default-constructible.
    mlr::data::RulesRegistry::RegisterTableRules(QLatin1String(id), [] { return std::make_unique<Rules>(); });
}

} // namespace

// Sixteen table rules: five classes of their own and eleven uses of the owner stamp. The
// template's last argument is that table's idproject column, so a wrong schema name there would
// stamp another column. The mlrmeta table gets no stamp.
void RegisterClientRules()
{
    using namespace mlr::schema;
    Register<TBizMlrMetaClientRules>("ClientRules.MlrMeta");
    Register<TBizBuildsClientRules>("ClientRules.Builds");
    Register<TOwnerStampRules<TbuildsmetaDataTableRules, IAdvancedBuildsMeta, buildsmeta::idproject>>("ClientRules.BuildsMeta");
    Register<TOwnerStampRules<Tbuilds_tagsDataTableRules, IAdvancedBuildsTags, builds_tags::idproject>>("ClientRules.BuildsTags");
    Register<TBizKeywordsClientRules>("ClientRules.Keywords");
    Register<TOwnerStampRules<TkeywordsmetaDataTableRules, IAdvancedKeywordsMeta, keywordsmeta::idproject>>("ClientRules.KeywordsMeta");
    Register<TBizLibraryItemsClientRules>("ClientRules.LibraryItems");
    Register<TOwnerStampRules<TlibraryitemsmetaDataTableRules, IAdvancedLibraryItemsMeta, libraryitemsmeta::idproject>>(
        "ClientRules.LibraryItemsMeta");
    Register<TOwnerStampRules<TprojectsDataTableRules, IAdvancedProjects, projects::idproject>>("ClientRules.Projects");
    Register<TOwnerStampRules<TprojectsmetaDataTableRules, IAdvancedProjectsMeta, projectsmeta::idproject>>("ClientRules.ProjectsMeta");
    Register<TOwnerStampRules<TstatusDataTableRules, IAdvancedstatus, status::idproject>>("ClientRules.Status");
    Register<TOwnerStampRules<TtagsDataTableRules, IAdvancedTags, tags::idproject>>("ClientRules.Tags");
    Register<TBizTopicsClientRules>("ClientRules.Topics");
    Register<TOwnerStampRules<TtopicsmetaDataTableRules, IAdvancedTopicsMeta, topicsmeta::idproject>>("ClientRules.TopicsMeta");
    Register<TOwnerStampRules<Ttopics_keywordsDataTableRules, IAdvancedTopicsKeywords, topics_keywords::idproject>>(
        "ClientRules.Topics_Keywords");
    Register<TOwnerStampRules<Ttopics_tagsDataTableRules, IAdvancedTopicsTags, topics_tags::idproject>>("ClientRules.Topics_Tags");

    // These five ids share one class, the topic caption below has its own, which makes six column
    // rules.
    for (const char* id : {"ClientRules.Projects.Author", "ClientRules.Projects.Comment", "ClientRules.Projects.Copyright",
                           "ClientRules.Projects.Summary", "ClientRules.Projects.Version"})
        mlr::data::RulesRegistry::RegisterFieldRules(QLatin1String(id), [] { return std::make_unique<TProjectPropertyRules>(); });
    mlr::data::RulesRegistry::RegisterFieldRules(QStringLiteral("ClientRules.Topics.Caption"),
                                                 [] { return std::make_unique<TBizFldTopicsCaptionClientRules>(); });
}
