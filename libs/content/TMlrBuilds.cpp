/*
 * Reads, writes and orders the rows of a project's builds and derives from them what a generation
 * needs, such as template names, output paths and CHM window flags. Single columns go through
 * ReadColumn and WriteColumn, which locate the row by id, while lists and neighbours come from
 * ReadOrdered, which copies the rows in sort order. The order column decides the sequence; the
 * move methods renumber it and don't close gaps. Overrides of project settings are kept per build
 * as prefixed metadata keys, driven by tables that the get, set and reset methods share.
 */
#include "libs/content/TMlrBuilds.h"
#include "libs/common/MlrUtils.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>
#include <algorithm>

TMlrBuilds* MlrBuilds = nullptr;
TMlrBuildsEx* MlrBuildsEx = nullptr;
TMlrBuildsMeta* MlrBuildsMeta = nullptr;
TMlrBuildsMetaEx* MlrBuildsMetaEx = nullptr;

namespace bd = mlr::schema::builds;
using mlr::data::LocateOptions;
using mlr::data::MemTable;

QStringList MlrBuildKinds()
{
    return {QStringLiteral("chm"), QStringLiteral("code"), QStringLiteral("epub"), QStringLiteral("html"),
            QStringLiteral("mobi"), QStringLiteral("pdf"), QStringLiteral("qthelp"), QStringLiteral("word")};
}

namespace {
const QString IdField = QStringLiteral("idbuilds");

// The name as the client rules give it (an unnamed build has a name made from its kind).
QString RowName(const MemTable& t)
{
    if (auto* rules = t.As<IAdvancedBuilds>())
        return rules->GetnameValue();
    // Without those rules on the table, the stored column is used as it stands.
    return t.Value(bd::name).toString();
}

// Copies the table's current row, so the caller must have positioned the table first. The result
// stays valid when the table moves on or changes.
TMlrBuildInfo RowInfo(const MemTable& t)
{
    TMlrBuildInfo b;
    b.Id = t.Value(bd::idbuilds).toString();
    b.Kind = t.Value(bd::kind).toString();
    b.Name = RowName(t);
    const QVariant enabled = t.Value(bd::enabled);
    // A missing value counts as disabled. Any number but 0 is enabled, which covers the -1 that
    // SetBuildEnabled stores.
    b.Enabled = enabled.isValid() && enabled.toInt() != 0;
    b.Order = t.Value(bd::order).toInt();
    b.Output = t.Value(bd::output).toString();
    b.Template = t.Value(bd::template_).toString();
    return b;
}

// Position of the build in a list from ReadOrdered, or -1 when the id isn't there. Callers must
// test for -1 before they cast the result to size_t.
int IndexOf(const TMlrBuildInfoArray& list, const QString& id)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Id == id)
            return static_cast<int>(i);
    return -1;
}
} // namespace

// Takes a snapshot of all builds by their order number. It changes the table's state: the filter
// is off, the sort is by order and the cursor stands past the last row afterwards. MoveBuildLast
// relies on that sort.
TMlrBuildInfoArray TMlrBuilds::ReadOrdered()
{
    FDataTable->SetFiltered(false);
    // Sorting is skipped when the table already has this sort.
    if (FDataTable->SortFieldNames() != QStringList{QStringLiteral("order")})
        FDataTable->SetSort({QStringLiteral("order")});
    TMlrBuildInfoArray list;
    for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
        list.push_back(RowInfo(*FDataTable));
    return list;
}

QString TMlrBuilds::CreateBuild()
{
    return Logged("CreateBuild", {}, [&] {
        return Within(QString(), [&] {
            const QString id = mlr::NewShortGuid(32);
            // The row has to be posted before MoveBuildLast runs, because that method locates it
            // by id to write its order number.
            mlr::content::AppendAndPost(*FDataTable, [&] {
                FDataTable->SetValue(bd::idbuilds, id);
                FDataTable->SetValue(bd::name, QCoreApplication::translate("TMlrBuilds", "New build"));
            });
            MoveBuildLast(id);
            return id;
        });
    });
}

// An empty or unknown id deletes nothing. The remaining builds keep their numbers; the gap does no
// harm, as the sequence depends only on which number is larger.
void TMlrBuilds::DeleteBuild(const QString& aBuildId)
{
    Logged("DeleteBuild", {aBuildId}, [&] {
        Within([&] {
            if (!aBuildId.isEmpty() && mlr::content::LocateUnfiltered(*FDataTable, IdField, aBuildId))
                FDataTable->Delete();
        });
    });
}

void TMlrBuilds::DeleteAllBuilds()
{
    Logged("DeleteAllBuilds", {}, [&] { Within([&] { mlr::content::DeleteRows(*FDataTable, {}); }); });
}

bool TMlrBuilds::BuildExists(const QString& aBuildId)
{
    return Within(false, [&] { return mlr::content::LocateUnfiltered(*FDataTable, IdField, aBuildId); });
}

// Common path of the single-column getters; aMethod is the getter's name for the log. An unknown
// build gives aDefault, whereas a build that exists gives whatever its column holds, even an
// invalid value.
QVariant TMlrBuilds::ReadColumn(const char* aMethod, const QString& aBuildId, int aColumn, const QVariant& aDefault)
{
    return Logged(aMethod, {aBuildId}, [&] {
        return Within(aDefault, [&]() -> QVariant {
            if (!mlr::content::LocateUnfiltered(*FDataTable, IdField, aBuildId))
                return aDefault;
            // The name goes through RowName so that a getter and the build lists give the same
            // name for a build.
            if (aColumn == bd::name)
                return RowName(*FDataTable);
            return FDataTable->Value(aColumn);
        });
    });
}

// Common path of the single-column setters. An unknown id changes nothing and creates no row.
void TMlrBuilds::WriteColumn(const char* aMethod, const QString& aBuildId, int aColumn, const QVariant& aValue)
{
    Logged(aMethod, {aBuildId, aValue.toString()}, [&] {
        Within([&] {
            if (mlr::content::LocateUnfiltered(*FDataTable, IdField, aBuildId))
                mlr::content::EditAndPost(*FDataTable, [&] { FDataTable->SetValue(aColumn, aValue); });
        });
    });
}

// An unknown build reads as enabled through the default of true, but an existing build without a
// value reads as disabled, the same as in RowInfo.
bool TMlrBuilds::GetBuildEnabled(const QString& aBuildId)
{
    const QVariant v = ReadColumn("GetBuildEnabled", aBuildId, bd::enabled, true);
    return v.isValid() && v.toInt() != 0;
}

QString TMlrBuilds::GetBuildKind(const QString& aBuildId) { return ReadColumn("GetBuildKind", aBuildId, bd::kind, QString()).toString(); }
QString TMlrBuilds::GetBuildName(const QString& aBuildId) { return ReadColumn("GetBuildName", aBuildId, bd::name, QString()).toString(); }
QString TMlrBuilds::GetBuildOutput(const QString& aBuildId) { return ReadColumn("GetBuildOutput", aBuildId, bd::output, QString()).toString(); }
QString TMlrBuilds::GetBuildTemplate(const QString& aBuildId)
{
    return ReadColumn("GetBuildTemplate", aBuildId, bd::template_, QString()).toString();
}
int TMlrBuilds::GetBuildOrder(const QString& aBuildId) { return ReadColumn("GetBuildOrder", aBuildId, bd::order, 0).toInt(); }

void TMlrBuilds::SetBuildEnabled(const QString& aBuildId, bool aIsEnabled)
{
    // True is stored as -1, not 1, so readers must compare with 0 instead of testing for 1.
    WriteColumn("SetBuildEnabled", aBuildId, bd::enabled, aIsEnabled ? -1 : 0);
}
void TMlrBuilds::SetBuildKind(const QString& aBuildId, const QString& aBuildKind) { WriteColumn("SetBuildKind", aBuildId, bd::kind, aBuildKind); }
// Stores the text as given, while GetBuildName reads through the client rules. After an empty name
// is set, the getter can therefore return a name made from the kind.
void TMlrBuilds::SetBuildName(const QString& aBuildId, const QString& aName) { WriteColumn("SetBuildName", aBuildId, bd::name, aName); }
void TMlrBuilds::SetBuildOutput(const QString& aBuildId, const QString& aOutput) { WriteColumn("SetBuildOutput", aBuildId, bd::output, aOutput); }
void TMlrBuilds::SetBuildTemplate(const QString& aBuildId, const QString& aTemplateName)
{
    WriteColumn("SetBuildTemplate", aBuildId, bd::template_, aTemplateName);
}

TMlrBuildInfoArray TMlrBuilds::GetBuildList()
{
    return Logged("GetBuildList", {}, [&] { return Within(TMlrBuildInfoArray(), [&] { return ReadOrdered(); }); });
}

QString TMlrBuilds::GetBuildFirst()
{
    const TMlrBuildInfoArray list = GetBuildList();
    return list.empty() ? QString() : list.front().Id;
}

QString TMlrBuilds::GetBuildLast()
{
    const TMlrBuildInfoArray list = GetBuildList();
    return list.empty() ? QString() : list.back().Id;
}

QString TMlrBuilds::GetBuildNext(const QString& aBuildId)
{
    const TMlrBuildInfoArray list = GetBuildList();
    const int i = IndexOf(list, aBuildId);
    // Empty both for an unknown build and for the last one, so a caller can't tell the two apart
    // by this result.
    return i < 0 || i + 1 >= static_cast<int>(list.size()) ? QString() : list[static_cast<size_t>(i + 1)].Id;
}

QString TMlrBuilds::GetBuildPrevious(const QString& aBuildId)
{
    const TMlrBuildInfoArray list = GetBuildList();
    const int i = IndexOf(list, aBuildId);
    // One test covers two cases: -1 for an unknown build and 0 for the first one, which has no
    // predecessor.
    return i <= 0 ? QString() : list[static_cast<size_t>(i - 1)].Id;
}

// Walks the builds in their order, so with several of one kind the one placed first wins. Case is
// ignored; no match gives an empty id.
QString TMlrBuilds::GetBuildFirstOfKind(const QString& aBuildKind)
{
    for (const TMlrBuildInfo& b : GetBuildList())
        if (b.Kind.compare(aBuildKind, Qt::CaseInsensitive) == 0)
            return b.Id;
    return {};
}

QString TMlrBuilds::GetBuildWithName(const QString& aBuildName)
{
    // The one rule for build names, that of the console build's selection too: a name
    // given for an override names the builds its selection would.
    for (const TMlrBuildInfo& b : GetBuildList())
        if (mlr::SameTextAscii(b.Name, aBuildName))
            return b.Id;
    return {};
}

// Writes one number without touching the other builds, so keeping the numbers distinct is up to
// the caller. It has no logging or Within of its own; the move methods call it inside theirs.
void TMlrBuilds::SetOrder(const QString& aBuildId, int anOrder)
{
    if (mlr::content::LocateUnfiltered(*FDataTable, IdField, aBuildId))
        mlr::content::EditAndPost(*FDataTable, [&] { FDataTable->SetValue(bd::order, anOrder); });
}

// The ids are taken from the sorted view before any number changes: renumbering while
// walking a view sorted by that number reorders the walk.
void TMlrBuilds::MoveBuildAfter(const QString& aBuildId, const QString& aAfterBuildId)
{
    Logged("MoveBuildAfter", {aBuildId, aAfterBuildId}, [&] {
        Within([&] {
            // Without this the build would be its own anchor and get a new number for no change of
            // place.
            if (aBuildId == aAfterBuildId)
                return;
            const TMlrBuildInfoArray list = ReadOrdered();
            const int moved = IndexOf(list, aBuildId);
            const int anchor = IndexOf(list, aAfterBuildId);
            if (moved < 0 || anchor < 0)
                return;
            // Example: A0 B1 C2 D3, moving D after A. a is 0, so B gets 2 and C gets 3, D is
            // skipped in the loop and then takes the free number 1, which gives A0 D1 B2 C3.
            // Builds before the anchor keep their numbers.
            const int a = list[static_cast<size_t>(anchor)].Order;
            int next = a + 2;
            for (size_t i = static_cast<size_t>(anchor) + 1; i < list.size(); ++i)
                if (list[i].Id != aBuildId)
                    SetOrder(list[i].Id, next++);
            SetOrder(aBuildId, a + 1);
        });
    });
}

// Counterpart of MoveBuildAfter, with the same snapshot taken before any number changes. Here the
// anchor itself is renumbered too, since the moved build takes over its number.
void TMlrBuilds::MoveBuildBefore(const QString& aBuildId, const QString& aBeforeBuildId)
{
    Logged("MoveBuildBefore", {aBuildId, aBeforeBuildId}, [&] {
        Within([&] {
            if (aBuildId == aBeforeBuildId)
                return;
            const TMlrBuildInfoArray list = ReadOrdered();
            const int moved = IndexOf(list, aBuildId);
            const int anchor = IndexOf(list, aBeforeBuildId);
            if (moved < 0 || anchor < 0)
                return;
            // Example: A0 B1 C2 D3, moving D before B. b is 1, so B gets 2 and C gets 3, and D
            // takes 1, which gives A0 D1 B2 C3. Moving A before C instead gives B1 A2 C3 D4, and
            // number 0 stays unused.
            const int b = list[static_cast<size_t>(anchor)].Order;
            int next = b + 1;
            for (size_t i = static_cast<size_t>(anchor); i < list.size(); ++i)
                if (list[i].Id != aBuildId)
                    SetOrder(list[i].Id, next++);
            SetOrder(aBuildId, b);
        });
    });
}

// Reuses MoveBuildBefore with the first build as the anchor. A build that is already first is left
// alone, so no numbers are written.
void TMlrBuilds::MoveBuildFirst(const QString& aBuildId)
{
    Logged("MoveBuildFirst", {aBuildId}, [&] {
        Within([&] {
            const TMlrBuildInfoArray list = ReadOrdered();
            if (list.empty())
                SetOrder(aBuildId, 0);
            else if (list.front().Id != aBuildId)
                MoveBuildBefore(aBuildId, list.front().Id);
        });
    });
}

void TMlrBuilds::MoveBuildLast(const QString& aBuildId)
{
    Logged("MoveBuildLast", {aBuildId}, [&] {
        Within([&] {
            // The list itself serves only the check for emptiness. The call also removes the
            // filter and sorts by order, without which Last() below could land on a row that isn't
            // the last build.
            const TMlrBuildInfoArray list = ReadOrdered();
            if (list.empty())
                return;
            FDataTable->Last();
            const QVariant last = FDataTable->Value(bd::order);
            // Only the moved build is written: with last number 3 it gets 4, and the others keep
            // theirs. A build that is already last merely goes up by one. When the last row has no
            // number, counting starts at 0.
            SetOrder(aBuildId, last.isValid() ? last.toInt() + 1 : 0);
        });
    });
}

// TMlrBuildsEx.

TMlrBuildsEx::TMlrBuildsEx(MemTable* aDataTable)
    : TMlrBuilds(aDataTable), FOptionsSettings(mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>())
{
}

// Selects builds by name and keeps their order. An empty list sets no restriction, so two empty
// lists give all builds. A name in both lists is left out, because the exceptions are tested after
// the inclusions.
TMlrBuildInfoArray TMlrBuildsEx::GetBuildListFilteredByName(const QStringList& aOnlyBuildsNamed, const QStringList& aExceptBuildsNamed)
{
    auto named = [](const QStringList& names, const QString& name) {
        return std::any_of(names.begin(), names.end(), [&](const QString& n) { return mlr::SameTextAscii(n, name); });
    };
    TMlrBuildInfoArray result;
    for (const TMlrBuildInfo& b : GetBuildList()) {
        if (!aOnlyBuildsNamed.isEmpty() && !named(aOnlyBuildsNamed, b.Name))
            continue;
        if (!aExceptBuildsNamed.isEmpty() && named(aExceptBuildsNamed, b.Name))
            continue;
        result.push_back(b);
    }
    return result;
}

// The build's own template name comes first, then the default for its kind. The result is empty
// when the build has no kind, as for an unknown id, or when there is no template object.
QString TMlrBuildsEx::GetBuildTemplateOrDefault(const QString& aBuildId)
{
    const QString name = GetBuildTemplate(aBuildId);
    if (!name.isEmpty())
        return name;
    const QString kind = GetBuildKind(aBuildId);
    if (kind.isEmpty() || !MlrTemplates)
        return {};
    return MlrTemplates->GetDefaultTemplateFor(kind).name;
}

namespace {
// One path component from project data: no delimiter, no NUL, never "." or "..".
QString SafePathComponent(QString s)
{
    // The slash is replaced, not removed, so "a/b" becomes "a_b" and stays a single folder or file
    // name.
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    s.replace(QChar(0), QLatin1Char('_'));
    // Only a component that is exactly one of these is changed, and it keeps its length: ".."
    // becomes "__". Dots within a longer name, such as the one before an extension, stay.
    if (s == QLatin1String(".") || s == QLatin1String(".."))
        s.fill(QLatin1Char('_'));
    return s;
}
} // namespace

// An output that isn't blank is returned trimmed and otherwise unchanged. For a blank one a
// default path is made from the build's name, the project title and the template's extension: name
// "Web/Help", title "Guide" and extension "html" give "Web_Help/Guide.html" below the user's
// output folder.
QString TMlrBuildsEx::GetValidBuildOutput(const QString& aBuildId, const QString& aBuildOutput)
{
    return Logged("GetValidBuildOutput", {aBuildId, aBuildOutput}, [&] {
        const QString given = aBuildOutput.trimmed();
        if (!given.isEmpty())
            return given;
        const QString kind = GetBuildKind(aBuildId);
        QString name = GetBuildName(aBuildId).trimmed();
        if (name.isEmpty())
            name = kind;
        name = SafePathComponent(name);
        // A project without a title, or no project object at all, falls back to the build's name
        // for the file as well, giving a path such as "Web/Web.html".
        QString title = MlrProjects ? MlrProjects->GetProjectTitle().trimmed() : QString();
        if (title.isEmpty())
            title = name;
        const QString templateName = GetBuildTemplateOrDefault(aBuildId);
        QString extension;
        if (MlrTemplates) {
            // A template name that finds nothing leaves generation to the kind's default
            // template, so the default name takes that template's extension too.
            TMlrTemplateInfo chosen = MlrTemplates->GetTemplateFromName(templateName, kind);
            if (chosen.folder.isEmpty())
                chosen = MlrTemplates->GetDefaultTemplateFor(kind);
            extension = chosen.extension;
        }
        const QString folder = FOptionsSettings ? FOptionsSettings->GetOutputUserPath() : QString();
        // The folder is put in front as it stands, with no delimiter added. The title is cleaned
        // together with its extension, so a slash in either can't add a folder level.
        return folder + name + QLatin1Char('/') + SafePathComponent(title + QLatin1Char('.') + extension);
    });
}

// TMlrBuildsMetaEx.

namespace {
// One yes/no metadata key, the value it has when the build stores none, and the bit it adds to the
// window's flag word.
struct FlagKey {
    const char* key;
    bool aDefault;
    unsigned bit;
};
// The bits must stay distinct, because GetChmButtonVisibilityHex adds them up: a bit listed twice
// would carry into the next one.
const FlagKey ButtonKeys[] = {
    {"WinBtnShowHideVisible", true, 0x2},   {"WinBtnLocateVisible", false, 0x800}, {"WinBtnPreviousVisible", true, 0x4},
    {"WinBtnNextVisible", true, 0x8},       {"WinBtnStopVisible", false, 0x10},    {"WinBtnRefreshVisible", false, 0x20},
    {"WinBtnHomeVisible", true, 0x40},      {"WinBtnPrintVisible", true, 0x2000},  {"WinBtnOptionsVisible", true, 0x1000},
    {"WinBtnJump1Visible", false, 0x40000}, {"WinBtnJump2Visible", false, 0x80000},
};

// Only the digits are put in upper case; the prefix is added before them and stays "0x", as in
// "0x304E".
QString Hex(unsigned v) { return QStringLiteral("0x") + QString::number(v, 16).toUpper(); }

// Pairs a metadata key with the member that holds its value. Get, set and reset all loop over
// these tables, so a new setting needs just one new entry. Changing a key's text cuts the link to
// values already stored under it.
const std::pair<const char*, QString TMlrProjectSettings::*> SettingsStringKeys[] = {
    {"caption", &TMlrProjectSettings::Title},         {"author", &TMlrProjectSettings::Author},
    {"iddefaulttopic", &TMlrProjectSettings::DefaultTopic}, {"version", &TMlrProjectSettings::Version},
    {"copyright", &TMlrProjectSettings::Copyright}, {"summary", &TMlrProjectSettings::Summary},
    {"comment", &TMlrProjectSettings::Comment},
};
// Kept apart from the strings because the mark for "no override" differs: -1 here, an empty text
// there.
const std::pair<const char*, int TMlrProjectSettings::*> SettingsIntKeys[] = {
    {"language", &TMlrProjectSettings::Language},
    {"charset", &TMlrProjectSettings::Charset},
};
const std::pair<const char*, QString TMlrProjectDateTimeFormat::*> FormatKeys[] = {
    {"CurrentDateTime", &TMlrProjectDateTimeFormat::CurrentDateTime}, {"Date", &TMlrProjectDateTimeFormat::Date},
    {"DateLong", &TMlrProjectDateTimeFormat::DateLong},               {"Day", &TMlrProjectDateTimeFormat::Day},
    {"DayLong", &TMlrProjectDateTimeFormat::DayLong},                 {"Month", &TMlrProjectDateTimeFormat::Month},
    {"MonthLong", &TMlrProjectDateTimeFormat::MonthLong},             {"Time", &TMlrProjectDateTimeFormat::Time},
    {"TimeLong", &TMlrProjectDateTimeFormat::TimeLong},               {"Year", &TMlrProjectDateTimeFormat::Year},
    {"YearLong", &TMlrProjectDateTimeFormat::YearLong},
};
// The prefixes keep the two groups of keys apart within one build's metadata: "language" is stored
// as "ProjectSettingsOverride_language", "Date" as "DateTimeOverride_Date".
QString SettingsKey(const char* field) { return QStringLiteral("ProjectSettingsOverride_") + QLatin1String(field); }
QString OverrideKey(const char* field) { return QStringLiteral("DateTimeOverride_") + QLatin1String(field); }
} // namespace

// Adds the bits of the buttons that are visible. A build that stores none of these keys gets 0x2 +
// 0x4 + 0x8 + 0x40 + 0x2000 + 0x1000, which is "0x304E".
QString TMlrBuildsMetaEx::GetChmButtonVisibilityHex(const QString& aBuildId)
{
    unsigned word = 0;
    for (const FlagKey& k : ButtonKeys)
        if (GetItemMetaBoolValue(aBuildId, QLatin1String(k.key), k.aDefault))
            word += k.bit;
    return Hex(word);
}

// Starts from the styles that are always on and adds the optional ones. With no keys stored the
// result is 0x20120 + 0x40000 + 0x400 + 0x1000, which is "0x61520".
QString TMlrBuildsMetaEx::GetChmNavigationPaneStyleHex(const QString& aBuildId)
{
    unsigned word = 0x20120; // advanced search tab, auto-synchronize, tri-pane
    if (GetItemMetaBoolValue(aBuildId, QStringLiteral("WinPosSave"), true))
        word += 0x40000;
    if (GetItemMetaBoolValue(aBuildId, QStringLiteral("WinTabSearchVisible"), true))
        word += 0x400;
    if (GetItemMetaBoolValue(aBuildId, QStringLiteral("WinTabFavoriteVisible"), true))
        word += 0x1000;
    // The test is reversed here: this bit is added when the captions are hidden, so the default of
    // true leaves it out.
    if (!GetItemMetaBoolValue(aBuildId, QStringLiteral("WinBtnCaptionVisible"), true))
        word += 0x40;
    return Hex(word);
}

// Lays the build's overrides over the project's settings, or over blank ones when the defaults
// aren't wanted or there is no project object. In the blank form, an empty text or -1 tells the
// caller that the setting isn't overridden.
TMlrProjectSettings TMlrBuildsMetaEx::GetProjectSettingsOverrides(const QString& aBuildId, bool doIncludeDefaultProjectSettings)
{
    TMlrProjectSettings s;
    if (doIncludeDefaultProjectSettings && MlrProjectsEx) {
        s = MlrProjectsEx->GetProjectSettings();
    } else {
        // 0 can be a real override, so the numbers need -1 as their mark for "not set".
        s.Language = -1;
        s.Charset = -1;
    }
    for (const auto& [field, member] : SettingsStringKeys) {
        const QString v = GetItemMetaStringValue(aBuildId, SettingsKey(field), QString());
        // An empty text means no override, so a build can't blank out a text that the project has.
        if (!v.isEmpty())
            s.*member = v;
    }
    for (const auto& [field, member] : SettingsIntKeys) {
        const int v = GetItemMetaIntValue(aBuildId, SettingsKey(field), -1);
        if (v != -1)
            s.*member = v;
    }
    return s;
}

// Stores every field, set or not. Pass settings that were read without the project's defaults:
// merged ones would be written as overrides, and later changes to the project would no longer
// reach this build.
void TMlrBuildsMetaEx::SetProjectSettingsOverrides(const QString& aBuildId, const TMlrProjectSettings& aProjectSettings)
{
    for (const auto& [field, member] : SettingsStringKeys)
        SetItemMetaStringValue(aBuildId, SettingsKey(field), aProjectSettings.*member);
    for (const auto& [field, member] : SettingsIntKeys)
        SetItemMetaIntValue(aBuildId, SettingsKey(field), aProjectSettings.*member);
}

// Writes the marks that GetProjectSettingsOverrides skips, an empty text or -1, after which the
// project's own values show through again.
void TMlrBuildsMetaEx::ResetProjectSettingsOverrides(const QString& aBuildId)
{
    for (const auto& [field, member] : SettingsStringKeys)
        SetItemMetaStringValue(aBuildId, SettingsKey(field), QString());
    for (const auto& [field, member] : SettingsIntKeys)
        SetItemMetaIntValue(aBuildId, SettingsKey(field), -1);
}

// Works like GetProjectSettingsOverrides, but all fields are texts, so an empty one is the only
// mark for "not overridden" and no starting values are needed.
TMlrProjectDateTimeFormat TMlrBuildsMetaEx::GetProjectDateTimeFormatOverrides(const QString& aBuildId, bool doIncludeDefaultProjectFormat)
{
    TMlrProjectDateTimeFormat f;
    if (doIncludeDefaultProjectFormat && MlrProjectsMetaEx)
        f = MlrProjectsMetaEx->GetProjectDateTimeFormat();
    for (const auto& [field, member] : FormatKeys) {
        const QString v = GetItemMetaStringValue(aBuildId, OverrideKey(field), QString());
        if (!v.isEmpty())
            f.*member = v;
    }
    return f;
}

// Writes all the formats, and an empty one clears its override. As with the project settings, a
// merged format would fix the project's present values in the build.
void TMlrBuildsMetaEx::SetProjectDateTimeOverrides(const QString& aBuildId, const TMlrProjectDateTimeFormat& aDateTimeFormat)
{
    for (const auto& [field, member] : FormatKeys)
        SetItemMetaStringValue(aBuildId, OverrideKey(field), aDateTimeFormat.*member);
}

void TMlrBuildsMetaEx::ResetProjectDateTimeFormatOverrides(const QString& aBuildId)
{
    // An empty text is what the getter skips, so each format falls back to the project's.
    for (const auto& [field, member] : FormatKeys)
        SetItemMetaStringValue(aBuildId, OverrideKey(field), QString());
}
