#pragma once
// Builds: one output configuration each (name, kind, output file, template, order among
// the builds, enabled flag) in the client table builds, and any number of per-build
// settings in the key/value store buildsmeta. TMlrBuilds keeps the rows and their order;
// TMlrBuildsEx adds lookups by name, the only/except selection of the console build
// command and the default template and output path; TMlrBuildsMeta is the per-build store
// and TMlrBuildsMetaEx reads and writes what a build overrides (project properties,
// date/time formats) and the CHM window flag words for template scripts.
//
// Build order is the order column ascending; its values need not be contiguous. Names are
// read through the table's client rules (an unnamed build reads as "Build <kind>
// documentation"). With no project open nothing changes and the answers are the defaults.

#include "libs/content/MlrContentRows.h"
#include "libs/content/TMlrProjects.h"

#include <memory>
#include <vector>

class IMlrCliOptionsSettings;

// The build kinds, one per generator class.
QStringList MlrBuildKinds();

struct TMlrBuildInfo {
    QString Id;
    QString Kind;
    QString Name;
    bool Enabled = false;
    int Order = 0;
    QString Output;
    QString Template;
    bool operator==(const TMlrBuildInfo&) const = default;
};
using TMlrBuildInfoArray = std::vector<TMlrBuildInfo>;

class TMlrBuilds : public TMlrContentRowsBase {
public:
    using TMlrContentRowsBase::TMlrContentRowsBase;
    QString ClassName() const override { return QStringLiteral("TMlrBuilds"); }

    QString CreateBuild();
    void DeleteBuild(const QString& aBuildId);
    void DeleteAllBuilds();
    bool BuildExists(const QString& aBuildId);

    bool GetBuildEnabled(const QString& aBuildId); // true for a build that no row has
    QString GetBuildKind(const QString& aBuildId);
    QString GetBuildName(const QString& aBuildId);
    QString GetBuildOutput(const QString& aBuildId);
    QString GetBuildTemplate(const QString& aBuildId);
    int GetBuildOrder(const QString& aBuildId);
    void SetBuildEnabled(const QString& aBuildId, bool aIsEnabled);
    void SetBuildKind(const QString& aBuildId, const QString& aBuildKind);
    void SetBuildName(const QString& aBuildId, const QString& aName);
    void SetBuildOutput(const QString& aBuildId, const QString& aOutput);
    void SetBuildTemplate(const QString& aBuildId, const QString& aTemplateName);

    TMlrBuildInfoArray GetBuildList();
    QString GetBuildFirst();
    QString GetBuildLast();
    QString GetBuildNext(const QString& aBuildId);
    QString GetBuildPrevious(const QString& aBuildId);
    QString GetBuildFirstOfKind(const QString& aBuildKind);
    // Names compared without regard to the case of the letters A to Z alone, as the
    // console build's selection compares them.
    QString GetBuildWithName(const QString& aBuildName);

    // Renumber the builds from the anchor on; the builds before it keep their numbers.
    void MoveBuildAfter(const QString& aBuildId, const QString& aAfterBuildId);
    void MoveBuildBefore(const QString& aBuildId, const QString& aBeforeBuildId);
    void MoveBuildFirst(const QString& aBuildId);
    void MoveBuildLast(const QString& aBuildId);

protected:
    // The builds in build order (state saved by the caller).
    TMlrBuildInfoArray ReadOrdered();
    QVariant ReadColumn(const char* aMethod, const QString& aBuildId, int aColumn, const QVariant& aDefault);
    void WriteColumn(const char* aMethod, const QString& aBuildId, int aColumn, const QVariant& aValue);
    void SetOrder(const QString& aBuildId, int anOrder);
};

class TMlrBuildsEx : public TMlrBuilds {
public:
    explicit TMlrBuildsEx(mlr::data::MemTable* aDataTable);
    QString ClassName() const override { return QStringLiteral("TMlrBuildsEx"); }

    QString GetBuildByName(const QString& aBuildName) { return GetBuildWithName(aBuildName); }
    // All builds in build order, less those no entry of the only-list names (when it has
    // entries) and those an entry of the except-list names. Names compared whole, the
    // letters A to Z without regard to case, nothing trimmed.
    TMlrBuildInfoArray GetBuildListFilteredByName(const QStringList& aOnlyBuildsNamed, const QStringList& aExceptBuildsNamed);
    QString GetBuildTemplateOrDefault(const QString& aBuildId);
    // The trimmed output when it isn't blank; else <output folder>/<build name>/<project
    // title>.<template extension>, both names made safe as single path components (no "/",
    // NUL, "." or ".."), an empty title replaced by the build name, so project data can't
    // point outside the output folder.
    QString GetValidBuildOutput(const QString& aBuildId, const QString& aBuildOutput);

private:
    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
};

class TMlrBuildsMeta : public TMlrFuncBaseMetaWithId {
public:
    using TMlrFuncBaseMetaWithId::TMlrFuncBaseMetaWithId;
    QString ClassName() const override { return QStringLiteral("TMlrBuildsMeta"); }
    QString GetIdFieldName() const override { return QStringLiteral("idbuild"); }
};

class TMlrBuildsMetaEx : public TMlrBuildsMeta {
public:
    using TMlrBuildsMeta::TMlrBuildsMeta;
    QString ClassName() const override { return QStringLiteral("TMlrBuildsMetaEx"); }

    // The HTML Help window definition's button and navigation-pane style words ("0x304E").
    QString GetChmButtonVisibilityHex(const QString& aBuildId);
    QString GetChmNavigationPaneStyleHex(const QString& aBuildId);

    TMlrProjectSettings GetProjectSettingsOverrides(const QString& aBuildId, bool doIncludeDefaultProjectSettings);
    void SetProjectSettingsOverrides(const QString& aBuildId, const TMlrProjectSettings& aProjectSettings);
    void ResetProjectSettingsOverrides(const QString& aBuildId);
    TMlrProjectDateTimeFormat GetProjectDateTimeFormatOverrides(const QString& aBuildId, bool doIncludeDefaultProjectFormat);
    void SetProjectDateTimeOverrides(const QString& aBuildId, const TMlrProjectDateTimeFormat& aDateTimeFormat);
    void ResetProjectDateTimeFormatOverrides(const QString& aBuildId);
};

extern TMlrBuilds* MlrBuilds;
extern TMlrBuildsEx* MlrBuildsEx;
extern TMlrBuildsMeta* MlrBuildsMeta;
extern TMlrBuildsMetaEx* MlrBuildsMetaEx;
