/*
 * Reads and writes the settings of one build, the one whose id is in FCurrentBuild, and manages
 * the list of builds around it. Build values are not kept here: getters ask the global managers
 * again and setters write to them at once. The presenter's own state is the current build, the
 * customize switch and the cached topic list, which Reset clears together. The setters for the
 * build's settings pass FCurrentBuild on untested, so SetCurrentBuild must have chosen a build
 * before them. The template's variables decide which template rows exist and whether their page is
 * visible.
 */
#include "gui/generation/TMlrBuildSettingsPresenter.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTags.h"
#include "libs/core/IMlrCliServiceLocalization.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"
#include "libs/generation/report/TMlrGeneratorPdf.h"
#include "libs/platform/container/MlrContainer.h"

#include <algorithm>

// MetaBool reads with the key and the default of an entry, and ResetChm writes that same default
// back, so both follow from one place.
const TMlrMetaBoolKey MlrChmButtonKeys[11] = {
    {"WinBtnShowHideVisible", true, "Show / Hide"}, {"WinBtnLocateVisible", false, "Locate"},
    {"WinBtnPreviousVisible", true, "Previous"},    {"WinBtnNextVisible", true, "Next"},
    {"WinBtnStopVisible", false, "Stop"},           {"WinBtnRefreshVisible", false, "Refresh"},
    {"WinBtnHomeVisible", true, "Home"},            {"WinBtnPrintVisible", true, "Print"},
    {"WinBtnOptionsVisible", true, "Options"},      {"WinBtnJump1Visible", false, "Jump 1"},
    {"WinBtnJump2Visible", false, "Jump 2"},
};
// ResetChm picks these by position: entry 0 belongs to the buttons, entry 1 to the position and
// entries 2 to 4 to the tabs. A new or moved entry needs the index ranges there changed too.
const TMlrMetaBoolKey MlrChmSwitchKeys[5] = {
    {"WinBtnCaptionVisible", true, "Show text on toolbar buttons"},
    {"WinPosSave", true, "Save user-defined size and position"},
    {"WinTabNavVisible", true, "Navigation tab visible"},
    {"WinTabSearchVisible", true, "Search tab visible"},
    {"WinTabFavoriteVisible", true, "Favorite tab visible"},
};
// The first five are reset with the buttons, the sixth with the tabs.
const TMlrMetaStringKey MlrChmTextKeys[6] = {
    {"WinHomeUrl", "", "Home URL :"},           {"WinJump1Caption", "", "Jump 1 caption :"},
    {"WinJump1Url", "", "Jump 1 URL :"},        {"WinJump2Caption", "", "Jump 2 caption :"},
    {"WinJump2Url", "", "Jump 2 URL :"},        {"WinTabFontName", "Arial", "Font :"},
};
// Entries 0 to 3 are reset with the position, 4 and 5 with the tabs. The defaults are text because
// ResetChm writes them through SetMetaString.
const TMlrMetaStringKey MlrChmNumberKeys[6] = {
    {"WinPosLeft", "-1", "Left :"},   {"WinPosTop", "-1", "Top :"},
    {"WinPosRight", "-1", "Right :"}, {"WinPosBottom", "-1", "Bottom :"},
    {"WinTabNavWidth", "200", "Panel width :"}, {"WinTabFontSize", "8", "Size :"},
};
// ResetPdfViewer writes false to these instead of their defaults; the two agree as long as each
// default here is false.
const TMlrMetaBoolKey MlrPdfViewerKeys[5] = {
    {"PdfCenterWindow", false, "Center Window"}, {"PdfFitWindow", false, "Fit Window"},
    {"PdfHideMenu", false, "Hide Menu Bar"},     {"PdfHideToolbar", false, "Hide Toolbar"},
    {"PdfHideWindowUI", false, "Hide Windows UI"},
};
const TMlrMetaBoolKey MlrPdfModifyKeys[4] = {
    {"PdfPermModify", true, "Modify"}, {"PdfPermFormFill", true, "Form Fill"},
    {"PdfPermAnnotation", true, "Annotation"}, {"PdfPermDocAssembly", true, "Document Assembly"},
};

namespace {

// Prefixes keep overrides apart from the build's other metadata. The language override, for
// example, is written under "ProjectSettingsOverride_language", and a variable's under
// "VarOverride_" followed by its id.
const QString kOverridePrefix = QStringLiteral("ProjectSettingsOverride_");
const QString kVarOverridePrefix = QStringLiteral("VarOverride_");

QString Key(const char* aKey) { return QLatin1String(aKey); }

// The variable kinds that get a row on the template settings page; others get none.
bool IsRowKind(const QString& aKind)
{
    // Case is ignored because PageVisible passes the kind as the template spells it, while
    // TemplateRows passes it in lower case.
    static const QStringList kinds = {"string", "memo", "int", "bool", "color", "enum", "libpicture"};
    return kinds.contains(aKind, Qt::CaseInsensitive);
}

int RowOf(const TMlrBuildInfoArray& aBuilds, const QString& anId)
{
    for (size_t i = 0; i < aBuilds.size(); ++i)
        if (aBuilds[i].Id == anId)
            return int(i);
    return -1;
}

} // namespace

QString MlrUseDefaultValueText() { return QStringLiteral("<use default value>"); }

TMlrBuildSettingsPresenter::TMlrBuildSettingsPresenter()
{
    // The service is looked up on each call, not once here, so a language changed later takes
    // effect. 9 makes LangText choose English and is also the answer without a service.
    ActiveLangId = [] {
        auto localization = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceLocalization>();
        return localization ? localization->GetActiveLangId(9) : 9;
    };
}

// --- build list

TMlrBuildInfoArray TMlrBuildSettingsPresenter::Builds() const
{
    return MlrBuilds ? MlrBuilds->GetBuildList() : TMlrBuildInfoArray();
}

int TMlrBuildSettingsPresenter::AddBuild(const QString& aKind)
{
    // CreateBuild returns an id, not a position, so the row is searched in a list read after the
    // build is complete. For the kind "pdf" the name becomes "Build pdf documentation".
    const QString id = MlrBuilds->CreateBuild();
    MlrBuilds->SetBuildKind(id, aKind);
    MlrBuilds->SetBuildName(id, QStringLiteral("Build %1 documentation").arg(aKind));
    MlrBuilds->SetBuildEnabled(id, true);
    return RowOf(Builds(), id);
}

void TMlrBuildSettingsPresenter::DeleteBuild(const QString& aBuildId)
{
    MlrBuilds->DeleteBuild(aBuildId);
    // Otherwise the getters would go on asking for a build that no longer exists; with an empty id
    // they return empty values.
    if (aBuildId == FCurrentBuild)
        FCurrentBuild.clear();
}

int TMlrBuildSettingsPresenter::MoveUp(int aRow)
{
    const auto builds = Builds();
    if (aRow < 0 || aRow >= int(builds.size()))
        return aRow;
    // The result is the row the build has afterwards: row 2 gives 1, while the first build has no
    // previous one and keeps its row. A row outside the list comes back unchanged.
    const QString previous = MlrBuilds->GetBuildPrevious(builds[aRow].Id);
    if (previous.isEmpty())
        return aRow;
    MlrBuilds->MoveBuildBefore(builds[aRow].Id, previous);
    return aRow - 1;
}

int TMlrBuildSettingsPresenter::MoveDown(int aRow)
{
    const auto builds = Builds();
    if (aRow < 0 || aRow >= int(builds.size()))
        return aRow;
    // The mirror of MoveUp: in a list of three, row 0 gives 1 and row 2 stays 2 because nothing
    // follows it.
    const QString next = MlrBuilds->GetBuildNext(builds[aRow].Id);
    if (next.isEmpty())
        return aRow;
    MlrBuilds->MoveBuildAfter(builds[aRow].Id, next);
    return aRow + 1;
}

void TMlrBuildSettingsPresenter::SetEnabled(const QString& aBuildId, bool anEnabled)
{
    MlrBuilds->SetBuildEnabled(aBuildId, anEnabled);
}

void TMlrBuildSettingsPresenter::EnableAll()
{
    for (const auto& b : Builds())
        SetEnabled(b.Id, true);
}

void TMlrBuildSettingsPresenter::EnableNone()
{
    for (const auto& b : Builds())
        SetEnabled(b.Id, false);
}

void TMlrBuildSettingsPresenter::EnableInvert()
{
    // The loop runs over a copy of the list taken before the first write, so each flag is inverted
    // from its old state.
    for (const auto& b : Builds())
        SetEnabled(b.Id, !b.Enabled);
}

void TMlrBuildSettingsPresenter::EnableOnlySelected(const QString& aBuildId)
{
    // Writes the flag of each build, so an id that is not in the list disables them all.
    for (const auto& b : Builds())
        SetEnabled(b.Id, b.Id == aBuildId);
}

void TMlrBuildSettingsPresenter::RenameBuild(const QString& aBuildId, const QString& aName)
{
    MlrBuilds->SetBuildName(aBuildId, aName);
}

// --- the build shown

bool TMlrBuildSettingsPresenter::SetCurrentBuild(const QString& aBuildId)
{
    // False tells the caller that nothing changed and the pages need no refill.
    if (aBuildId == FCurrentBuild)
        return false;
    FCurrentBuild = aBuildId;
    return true;
}

bool TMlrBuildSettingsPresenter::SetCustomizeSettings(bool aValue)
{
    if (aValue == FCustomizeSettings)
        return false;
    FCustomizeSettings = aValue;
    return true;
}

void TMlrBuildSettingsPresenter::Reset()
{
    FCurrentBuild.clear();
    FCustomizeSettings = false;
    // Until CacheTopicList runs again, DefaultTopicChoices offers just its default entry.
    FCachedTopicList.clear();
}

void TMlrBuildSettingsPresenter::CacheTopicList()
{
    // A snapshot: topics added or renamed later appear among the choices only after another call.
    FCachedTopicList = MlrTopics ? MlrTopics->GetTopicList(false) : TMlrTopicsInfoArray();
}

QString TMlrBuildSettingsPresenter::Kind() const
{
    return FCurrentBuild.isEmpty() ? QString() : MlrBuilds->GetBuildKind(FCurrentBuild);
}

QString TMlrBuildSettingsPresenter::TemplateName() const
{
    return FCurrentBuild.isEmpty() ? QString() : MlrBuildsEx->GetBuildTemplateOrDefault(FCurrentBuild);
}

TMlrTemplateInfo TMlrBuildSettingsPresenter::TemplateInfo() const
{
    if (FCurrentBuild.isEmpty() || !MlrTemplates)
        return {};
    // The name is looked up together with the kind. Callers read an empty name in the result as no
    // template.
    return MlrTemplates->GetTemplateFromName(TemplateName(), Kind());
}

QString TMlrBuildSettingsPresenter::ValidOutput() const
{
    if (FCurrentBuild.isEmpty())
        return {};
    return MlrBuildsEx->GetValidBuildOutput(FCurrentBuild, MlrBuilds->GetBuildOutput(FCurrentBuild));
}

void TMlrBuildSettingsPresenter::SetOutput(const QString& anOutput)
{
    MlrBuilds->SetBuildOutput(FCurrentBuild, anOutput);
}

QString TMlrBuildSettingsPresenter::OutputExtension() const
{
    TMlrTemplateInfo t = TemplateInfo();
    // With no template found, the default template of the kind supplies the extension;
    // OutputFilter falls back the same way.
    if (t.name.isEmpty() && MlrTemplates)
        t = MlrTemplates->GetDefaultTemplateFor(Kind());
    return t.extension;
}

QString TMlrBuildSettingsPresenter::OutputFilter() const
{
    TMlrTemplateInfo t = TemplateInfo();
    if (t.name.isEmpty() && MlrTemplates)
        t = MlrTemplates->GetDefaultTemplateFor(Kind());
    // Pairs of label and pattern separated by bars. A category "Help" with the extension "chm"
    // gives "Help file  (*.chm)|*.chm|All Files  (*.*)|*.*"; the extension fills both places of
    // %2.
    return QStringLiteral("%1 file  (*.%2)|*.%2").arg(t.category, t.extension) + QStringLiteral("|")
           + QStringLiteral("All Files  (*.*)|*.*");
}

QStringList TMlrBuildSettingsPresenter::TemplatesOfKind() const
{
    QStringList names;
    if (!MlrTemplates)
        return names;
    // Kinds are compared exactly here, case included, unlike the variable kinds in IsRowKind.
    const QString kind = Kind();
    for (const auto& t : MlrTemplates->GetTemplateList())
        if (t.kind == kind)
            names << t.name;
    return names;
}

void TMlrBuildSettingsPresenter::ChooseTemplate(const QString& aName)
{
    MlrBuilds->SetBuildTemplate(FCurrentBuild, aName);
}

bool TMlrBuildSettingsPresenter::EditLinkVisible() const
{
    return !FCurrentBuild.isEmpty() && Kind() != QLatin1String("code");
}

bool TMlrBuildSettingsPresenter::PageVisible(TMlrSettingsPage aPage) const
{
    if (FCurrentBuild.isEmpty())
        return false;
    switch (aPage) {
    case TMlrSettingsPage::Template: {
        // The same test TemplateRows applies to each variable, so the page is hidden exactly when
        // it would have no rows.
        const auto variables = TemplateInfo().variables;
        return std::any_of(variables.begin(), variables.end(), [](const TMlrTemplateVariableInfo& v) { return IsRowKind(v.kind); });
    }
    case TMlrSettingsPage::Chm:
        return Kind() == QLatin1String("chm");
    case TMlrSettingsPage::Pdf:
        return Kind() == QLatin1String("pdf");
    default:
        return true;
    }
}

// The argument is only a preference: PageToShow searches all pages before it returns -1.
bool TMlrBuildSettingsPresenter::AnyPageVisible() const { return PageToShow(0) >= 0; }

int TMlrBuildSettingsPresenter::PageToShow(int anActivePage) const
{
    // The range test must come before the cast to the enum. The active page is kept while the
    // build offers it; moving from a pdf build with the Pdf page open to a chm build falls through
    // to the first visible page.
    if (anActivePage >= 0 && anActivePage < MlrSettingsPageCount && PageVisible(TMlrSettingsPage(anActivePage)))
        return anActivePage;
    for (int i = 0; i < MlrSettingsPageCount; ++i)
        if (PageVisible(TMlrSettingsPage(i)))
            return i;
    return -1;
}

QString TMlrBuildSettingsPresenter::CustomizeCaption() const
{
    return FCustomizeSettings ? QStringLiteral("Hide customization") : QStringLiteral("Customize");
}

// --- template settings

QString TMlrBuildSettingsPresenter::LangText(const QString& anEnglish, const QString& aGerman, const QString& aFrench) const
{
    QString text;
    // 7 is German and 12 French; other ids, and an unset ActiveLangId, take the English text.
    switch (ActiveLangId ? ActiveLangId() : 9) {
    case 7:
        text = aGerman;
        break;
    case 12:
        text = aFrench;
        break;
    default:
        text = anEnglish;
    }
    // A template may lack a translation: id 12 with an empty French text still gives the English
    // one.
    return text.isEmpty() ? anEnglish : text;
}

std::vector<TMlrTemplateSettingRow> TMlrBuildSettingsPresenter::TemplateRows() const
{
    std::vector<TMlrTemplateSettingRow> rows;
    const TMlrTemplateInfo t = TemplateInfo();
    for (size_t i = 0; i < t.variables.size(); ++i) {
        const auto& v = t.variables[i];
        TMlrTemplateSettingRow row;
        row.Kind = v.kind.toLower();
        if (!IsRowKind(row.Kind))
            continue;
        // Skipped kinds make row numbers and variable numbers differ. If the second of three
        // variables gets no row, the two rows carry the indexes 0 and 2.
        row.VariableIndex = int(i);
        row.Id = v.id;
        row.Caption = LangText(v.name, v.name_de, v.name_fr);
        row.Default = v.default_;
        // The template's default is passed along as the value for a build that has none of its
        // own.
        row.Value = MlrBuildsMeta->GetItemMetaStringValue(FCurrentBuild, v.id, v.default_);
        if (row.Kind == QLatin1String("enum")) {
            // The values "b|a|c" are offered as a, b, c; a template whose order matters says
            // "notsorted" in the variable's extra text.
            row.Items = v.values.split(QLatin1Char('|'));
            if (!v.extra.contains(QLatin1String("notsorted"), Qt::CaseInsensitive))
                row.Items.sort();
        } else if (row.Kind == QLatin1String("libpicture")) {
            QStringList captions;
            // The build stores the id of a library item, but the row shows its caption. The id is
            // saved before Value is cleared, and Value stays empty when no picture has that id any
            // more.
            const QString stored = row.Value;
            row.Value.clear();
            for (const auto& item : MlrLibraryItems->GetItemList({likPicture})) {
                captions << item.Caption;
                if (item.Id == stored)
                    row.Value = item.Caption;
            }
            captions.sort();
            // The empty entry is added after sorting; choosing it stores an empty value in
            // SetTemplateValue.
            row.Items = QStringList{QString()} + captions;
        }
        // Only the default "1" reads as checked; any other text, an empty one included, reads as
        // unchecked. The line then ends in, for example, "(default: checked)".
        const QString shownDefault = row.Kind == QLatin1String("bool")
                                         ? (v.default_ == QLatin1String("1") ? QStringLiteral("checked") : QStringLiteral("unchecked"))
                                         : v.default_;
        row.DescriptionLine = QStringLiteral("%1 (%2: %3)")
                                  .arg(LangText(v.description, v.description_de, v.description_fr), QStringLiteral("default"), shownDefault);
        rows.push_back(row);
    }
    return rows;
}

void TMlrBuildSettingsPresenter::SetTemplateValue(const TMlrTemplateSettingRow& aRow, const QString& aText)
{
    QString value = aText;
    // Undoes the caption shown by TemplateRows: the id is what gets stored. Of several pictures
    // with the same caption the first in the list is taken, and a caption without a picture stores
    // an empty value.
    if (aRow.Kind == QLatin1String("libpicture")) {
        value.clear();
        if (!aText.isEmpty())
            for (const auto& item : MlrLibraryItems->GetItemList({likPicture}))
                if (item.Caption == aText) {
                    value = item.Id;
                    break;
                }
    }
    MlrBuildsMeta->SetItemMetaStringValue(FCurrentBuild, aRow.Id, value);
}

// --- included tags

std::vector<TMlrTagItem> TMlrBuildSettingsPresenter::TagItems() const
{
    std::vector<TMlrTagItem> items;
    if (FCurrentBuild.isEmpty())
        return items;
    // The build's own kind heads the list and is checked whatever tags are linked; its last flag
    // is false, where the custom tags have true.
    items.push_back({Kind(), true, false});
    const QStringList linked = MlrBuildsTags->GetTagsAssociatedWithBuild(FCurrentBuild);
    for (const QString& tag : MlrTags->GetTagListCustom()) {
        const bool checked = std::any_of(linked.begin(), linked.end(), [&](const QString& l) { return mlr::SameTextAscii(l, tag); });
        items.push_back({tag, checked, true});
    }
    return items;
}

void TMlrBuildSettingsPresenter::SetCheckedTags(const QStringList& aNames)
{
    // The links are replaced, not merged, so aNames must hold the complete set of checked tags; an
    // empty list leaves the build with no links. System tags are passed over when linking.
    MlrBuildsTags->DissociateAllForBuild(FCurrentBuild);
    for (const QString& name : aNames)
        if (!TMlrTags::IsSystemTag(name))
            MlrBuildsTags->AssociateBuildWithTag(FCurrentBuild, name);
}

// --- options overrides

TMlrProjectSettings TMlrBuildSettingsPresenter::Overrides() const
{
    return MlrBuildsMetaEx->GetProjectSettingsOverrides(FCurrentBuild, false);
}

void TMlrBuildSettingsPresenter::SetOverrideText(const QString& aField, const QString& aValue)
{
    MlrBuildsMetaEx->SetItemMetaStringValue(FCurrentBuild, kOverridePrefix + aField, aValue);
}

void TMlrBuildSettingsPresenter::SetOverrideDefaultTopic(const QString& aTopicId)
{
    SetOverrideText(QStringLiteral("iddefaulttopic"), aTopicId);
}

void TMlrBuildSettingsPresenter::SetOverrideLanguage(int aLcid)
{
    MlrBuildsMetaEx->SetItemMetaIntValue(FCurrentBuild, kOverridePrefix + QStringLiteral("language"), aLcid);
}

void TMlrBuildSettingsPresenter::SetOverrideCharset(int aCharset)
{
    MlrBuildsMetaEx->SetItemMetaIntValue(FCurrentBuild, kOverridePrefix + QStringLiteral("charset"), aCharset);
}

void TMlrBuildSettingsPresenter::ResetOverrides()
{
    // Settings and date formats are reset by separate calls; leaving one out would keep half of
    // the overrides.
    MlrBuildsMetaEx->ResetProjectSettingsOverrides(FCurrentBuild);
    MlrBuildsMetaEx->ResetProjectDateTimeFormatOverrides(FCurrentBuild);
}

TMlrProjectDateTimeFormat TMlrBuildSettingsPresenter::DateTimeOverrides() const
{
    return MlrBuildsMetaEx->GetProjectDateTimeFormatOverrides(FCurrentBuild, false);
}

void TMlrBuildSettingsPresenter::SetDateTimeOverrides(const TMlrProjectDateTimeFormat& aFormat)
{
    MlrBuildsMetaEx->SetProjectDateTimeOverrides(FCurrentBuild, aFormat);
}

std::vector<TMlrChoice> TMlrBuildSettingsPresenter::DefaultTopicChoices() const
{
    // The default entry carries an empty topic id, where the language and charset lists use "-1".
    std::vector<TMlrChoice> choices{{MlrUseDefaultValueText(), QString()}};
    for (const auto& t : FCachedTopicList)
        choices.push_back({t.Caption, t.Id});
    return choices;
}

std::vector<TMlrChoice> TMlrBuildSettingsPresenter::LanguageChoices()
{
    std::vector<TMlrChoice> choices{{MlrUseDefaultValueText(), QStringLiteral("-1")}};
    // The language table is shared and built on first need; later calls find it filled.
    if (mlr::LanguageList().isEmpty())
        mlr::BuildLanguageList();
    for (const auto& [name, lcid] : mlr::LanguageList())
        choices.push_back({name, QString::number(lcid)});
    return choices;
}

std::vector<TMlrChoice> TMlrBuildSettingsPresenter::CharsetChoices()
{
    std::vector<TMlrChoice> choices;
    for (const auto& c : mlr::CharsetTable)
        choices.push_back({QString::fromLatin1(c.DisplayName), QString::number(c.Charset)});
    // Sorted before the default entry goes in, so that entry stays on top whatever its text
    // compares to.
    std::sort(choices.begin(), choices.end(), [](const TMlrChoice& a, const TMlrChoice& b) {
        return QString::localeAwareCompare(a.Text, b.Text) < 0;
    });
    choices.insert(choices.begin(), {MlrUseDefaultValueText(), QStringLiteral("-1")});
    return choices;
}

// --- variables overrides

std::vector<TMlrVariableOverrideRow> TMlrBuildSettingsPresenter::VariableRows() const
{
    std::vector<TMlrVariableOverrideRow> rows;
    if (FCurrentBuild.isEmpty())
        return rows;
    auto items = MlrLibraryItems->GetItemList({likVariable});
    // Captions that differ only in case keep the order of the library, because the sort is stable.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.Caption, b.Caption, Qt::CaseInsensitive) < 0;
    });
    // Each variable gets a row, overridden or not. An empty value stands for no override, so an
    // override stored as empty text looks the same.
    for (const auto& item : items)
        rows.push_back({item.Id, item.Caption, MlrBuildsMeta->GetItemMetaStringValue(FCurrentBuild, kVarOverridePrefix + item.Id, QString())});
    return rows;
}

void TMlrBuildSettingsPresenter::SetVariableOverride(const QString& aVariableId, const QString& aValue)
{
    MlrBuildsMeta->SetItemMetaStringValue(FCurrentBuild, kVarOverridePrefix + aVariableId, aValue);
}

// --- CHM and PDF

bool TMlrBuildSettingsPresenter::MetaBool(const TMlrMetaBoolKey& aKey) const
{
    return MlrBuildsMeta->GetItemMetaBoolValue(FCurrentBuild, Key(aKey.Key), aKey.Default);
}

void TMlrBuildSettingsPresenter::SetMetaBool(const char* aKey, bool aValue)
{
    MlrBuildsMeta->SetItemMetaBoolValue(FCurrentBuild, Key(aKey), aValue);
}

QString TMlrBuildSettingsPresenter::MetaString(const TMlrMetaStringKey& aKey) const
{
    return MlrBuildsMeta->GetItemMetaStringValue(FCurrentBuild, Key(aKey.Key), QString::fromUtf8(aKey.Default));
}

void TMlrBuildSettingsPresenter::SetMetaString(const char* aKey, const QString& aValue)
{
    MlrBuildsMeta->SetItemMetaStringValue(FCurrentBuild, Key(aKey), aValue);
}

int TMlrBuildSettingsPresenter::MetaInt(const char* aKey, int aDefault) const
{
    return MlrBuildsMeta->GetItemMetaIntValue(FCurrentBuild, Key(aKey), aDefault);
}

void TMlrBuildSettingsPresenter::SetMetaInt(const char* aKey, int aValue)
{
    MlrBuildsMeta->SetItemMetaIntValue(FCurrentBuild, Key(aKey), aValue);
}

void TMlrBuildSettingsPresenter::ResetChm(TMlrChmResetGroup aGroup)
{
    // Each reset puts back the defaults of its group's keys.
    const auto resetBool = [this](const TMlrMetaBoolKey& k) { SetMetaBool(k.Key, k.Default); };
    // Defaults are written as values through the ordinary setters; the keys are not removed from
    // the build.
    const auto resetString = [this](const TMlrMetaStringKey& k) { SetMetaString(k.Key, QString::fromUtf8(k.Default)); };
    switch (aGroup) {
    case TMlrChmResetGroup::Buttons:
        std::for_each(std::begin(MlrChmButtonKeys), std::end(MlrChmButtonKeys), resetBool);
        // Stops before the sixth text key, the font name, which belongs to the Tabs group.
        std::for_each(MlrChmTextKeys, MlrChmTextKeys + 5, resetString);
        resetBool(MlrChmSwitchKeys[0]);
        break;
    case TMlrChmResetGroup::Position:
        // Only the four window edges, each back to "-1"; the two numbers after them belong to the
        // tabs.
        std::for_each(MlrChmNumberKeys, MlrChmNumberKeys + 4, resetString);
        resetBool(MlrChmSwitchKeys[1]);
        break;
    case TMlrChmResetGroup::Tabs:
        // Panel width 200, font Arial and size 8, then the three tab switches at positions 2 to 4.
        resetString(MlrChmNumberKeys[4]);
        resetString(MlrChmTextKeys[5]);
        resetString(MlrChmNumberKeys[5]);
        std::for_each(MlrChmSwitchKeys + 2, MlrChmSwitchKeys + 5, resetBool);
        break;
    }
}

void TMlrBuildSettingsPresenter::ResetPdfViewer()
{
    // These two have no table entry, so their defaults stand here. MetaInt takes its default from
    // the caller, which has to pass the same 1 and 0 for an untouched build to look like a reset
    // one.
    SetMetaInt("PdfPageLayout", 1);
    SetMetaInt("PdfPageMode", 0);
    for (const auto& k : MlrPdfViewerKeys)
        SetMetaBool(k.Key, false);
}

// A permission list of three items over two keys: 2 when the higher key is set, else 1
// when the lower one is, else 0; choosing sets the lower for index > 0, the higher for 2.
int TMlrBuildSettingsPresenter::PermissionIndex(const char* aLowerKey, const char* aHigherKey) const
{
    // Both keys default to true, so a build with neither stored reads as 2. The higher key decides
    // alone: when it is set, the lower one is not looked at.
    if (MlrBuildsMeta->GetItemMetaBoolValue(FCurrentBuild, Key(aHigherKey), true))
        return 2;
    return MlrBuildsMeta->GetItemMetaBoolValue(FCurrentBuild, Key(aLowerKey), true) ? 1 : 0;
}

void TMlrBuildSettingsPresenter::SetPermissionIndex(const char* aLowerKey, const char* aHigherKey, int anIndex)
{
    // Both keys are written each time, so lowering the choice clears the higher one: 0 stores
    // false and false, 1 true and false, 2 true and true, and PermissionIndex reads back the same
    // index.
    SetMetaBool(aLowerKey, anIndex > 0);
    SetMetaBool(aHigherKey, anIndex == 2);
}

int TMlrBuildSettingsPresenter::PdfPrintIndex() const { return PermissionIndex("PdfPermPrint", "PdfPermHighResPrint"); }
void TMlrBuildSettingsPresenter::SetPdfPrintIndex(int anIndex) { SetPermissionIndex("PdfPermPrint", "PdfPermHighResPrint", anIndex); }
int TMlrBuildSettingsPresenter::PdfCopyIndex() const { return PermissionIndex("PdfPermAccessibility", "PdfPermCopy"); }
void TMlrBuildSettingsPresenter::SetPdfCopyIndex(int anIndex) { SetPermissionIndex("PdfPermAccessibility", "PdfPermCopy", anIndex); }

QStringList TMlrBuildSettingsPresenter::PdfExclusionList() const
{
    // A build without a list of its own gets the generator's default font names, the same ones
    // DefaultFontExclusionList returns.
    return MlrBuildsMeta->GetItemMetaListValue(FCurrentBuild, QStringLiteral("PdfFontEmbedExclude"), DefaultFontExclusionList());
}

void TMlrBuildSettingsPresenter::SetPdfExclusionList(const QStringList& aNames)
{
    MlrBuildsMeta->SetItemMetaListValue(FCurrentBuild, QStringLiteral("PdfFontEmbedExclude"), aNames);
}

QStringList TMlrBuildSettingsPresenter::DefaultFontExclusionList() { return TMlrGeneratorPdf::GetDefaultFontExclusionList(); }
