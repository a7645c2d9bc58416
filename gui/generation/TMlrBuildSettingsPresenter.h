#pragma once
// The state and rules of the "Generate documentation" window's build list and settings
// pages, without widgets: TwinGenerator binds its controls to this. Every write goes at
// once to the build rows (TMlrBuilds), the build meta (TMlrBuildsMeta), the build tags or
// the build's overrides; nothing is kept to be confirmed later. Errors of the content
// layer propagate to the caller (the window's handlers show them).
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/content/TMlrTopics.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The settings pages in the order the window shows them.
enum class TMlrSettingsPage { Template, Tags, Options, Variables, Chm, Pdf };
constexpr int MlrSettingsPageCount = 6;

// One row of the "Template settings" page.
struct TMlrTemplateSettingRow {
    int VariableIndex = -1; // in the template's variable order
    QString Id;
    QString Kind;           // lower case: string, memo, int, bool, color, enum, libpicture
    QString Caption;        // in the user-interface language
    QString Default;
    QString Value;          // the stored value, else the default; a picture row: its caption
    QStringList Items;      // enum: the choices (sorted unless "notsorted"); libpicture: "" then captions
    QString DescriptionLine; // "description (default: value)"
};

struct TMlrTagItem {
    QString Name;
    bool Checked = false;
    bool Enabled = true;
};

struct TMlrVariableOverrideRow {
    QString Id;      // the variable library item
    QString Caption;
    QString Value;   // empty: no override
};

// A choice of a list (text and the value it stands for).
struct TMlrChoice {
    QString Text;
    QString Value;
};

struct TMlrMetaBoolKey {
    const char* Key;
    bool Default;
    const char* Caption;
};
struct TMlrMetaStringKey {
    const char* Key;
    const char* Default;
    const char* Caption;
};

// The CHM page: the eleven buttons of the "Visible buttons" bar, then the other switches,
// the texts and the numbers (stored as text) with their defaults and captions.
extern const TMlrMetaBoolKey MlrChmButtonKeys[11];
extern const TMlrMetaBoolKey MlrChmSwitchKeys[5]; // caption visible, save position, three tabs
extern const TMlrMetaStringKey MlrChmTextKeys[6];  // home URL, jumps, font name
extern const TMlrMetaStringKey MlrChmNumberKeys[6]; // left, top, right, bottom, panel width, font size
// The PDF page's check lists, in their item order.
extern const TMlrMetaBoolKey MlrPdfViewerKeys[5];
extern const TMlrMetaBoolKey MlrPdfModifyKeys[4];

enum class TMlrChmResetGroup { Buttons, Position, Tabs };

class TMlrBuildSettingsPresenter {
public:
    TMlrBuildSettingsPresenter();

    // The user-interface language's primary id (7, 9, 12); by default the localization
    // service's, asked with 9.
    std::function<int()> ActiveLangId;
    // The names of the tags of the build in the included tags list are compared A to Z
    // without regard to case.

    // --- build list
    TMlrBuildInfoArray Builds() const;
    // A build of the kind named "Build <kind> documentation", enabled; answers its row.
    int AddBuild(const QString& aKind);
    void DeleteBuild(const QString& aBuildId);
    // The row to select after the move; the same row when there was nothing to pass.
    int MoveUp(int aRow);
    int MoveDown(int aRow);
    void SetEnabled(const QString& aBuildId, bool anEnabled);
    void EnableAll();
    void EnableNone();
    void EnableInvert();
    void EnableOnlySelected(const QString& aBuildId);
    void RenameBuild(const QString& aBuildId, const QString& aName);

    // --- the build shown
    QString CurrentBuild() const { return FCurrentBuild; }
    // False when the id is the one shown already.
    bool SetCurrentBuild(const QString& aBuildId);
    bool CustomizeSettings() const { return FCustomizeSettings; }
    bool SetCustomizeSettings(bool aValue);
    // Forgets the build shown and the cached topics (the window's FormShow).
    void Reset();
    // Reads all topics in tree order without the project topic, once per showing.
    void CacheTopicList();
    const TMlrTopicsInfoArray& CachedTopics() const { return FCachedTopicList; }

    QString Kind() const;
    QString TemplateName() const;           // stored, else the kind's default
    TMlrTemplateInfo TemplateInfo() const;  // empty record for a template that no longer exists
    QString ValidOutput() const;
    void SetOutput(const QString& anOutput);
    QString OutputFilter() const;           // "<category> file  (*.<ext>)|*.<ext>|All Files  (*.*)|*.*"
    QString OutputExtension() const;
    QStringList TemplatesOfKind() const;
    void ChooseTemplate(const QString& aName);
    bool EditLinkVisible() const;

    bool PageVisible(TMlrSettingsPage aPage) const;
    bool AnyPageVisible() const;
    // The page to show: the active one when still visible, else the first visible; -1 none.
    int PageToShow(int anActivePage) const;
    QString CustomizeCaption() const;

    // --- template settings
    std::vector<TMlrTemplateSettingRow> TemplateRows() const;
    // Writes the text under the row's variable id; a picture row takes a caption and
    // stores the id of the picture with that caption (empty when none).
    void SetTemplateValue(const TMlrTemplateSettingRow& aRow, const QString& aText);

    // --- included tags: the kind first (checked, disabled), then the custom tags
    std::vector<TMlrTagItem> TagItems() const;
    // Links the build again to exactly the checked names (the kind is never linked).
    void SetCheckedTags(const QStringList& aNames);

    // --- options overrides (field: caption, author, version, copyright, summary, comment)
    TMlrProjectSettings Overrides() const;
    void SetOverrideText(const QString& aField, const QString& aValue);
    void SetOverrideDefaultTopic(const QString& aTopicId);
    void SetOverrideLanguage(int aLcid);  // -1: use the project's
    void SetOverrideCharset(int aCharset);
    void ResetOverrides();
    TMlrProjectDateTimeFormat DateTimeOverrides() const;
    void SetDateTimeOverrides(const TMlrProjectDateTimeFormat& aFormat);
    // First entry "<use default value>" (value "-1" or "") then the list.
    std::vector<TMlrChoice> DefaultTopicChoices() const;
    static std::vector<TMlrChoice> LanguageChoices();
    static std::vector<TMlrChoice> CharsetChoices(); // sorted by name after the first

    // --- variables overrides
    std::vector<TMlrVariableOverrideRow> VariableRows() const;
    void SetVariableOverride(const QString& aVariableId, const QString& aValue);

    // --- CHM and PDF pages: typed reads with the page's defaults, writes as typed
    bool MetaBool(const TMlrMetaBoolKey& aKey) const;
    void SetMetaBool(const char* aKey, bool aValue);
    QString MetaString(const TMlrMetaStringKey& aKey) const;
    void SetMetaString(const char* aKey, const QString& aValue);
    int MetaInt(const char* aKey, int aDefault) const;
    void SetMetaInt(const char* aKey, int aValue);
    // The reset buttons of the CHM page and the PDF viewer settings.
    void ResetChm(TMlrChmResetGroup aGroup);
    void ResetPdfViewer();

    int PdfPrintIndex() const;
    void SetPdfPrintIndex(int anIndex);
    int PdfCopyIndex() const;
    void SetPdfCopyIndex(int anIndex);
    QStringList PdfExclusionList() const;
    void SetPdfExclusionList(const QStringList& aNames);
    static QStringList DefaultFontExclusionList();

private:
    int PermissionIndex(const char* aLowerKey, const char* aHigherKey) const;
    void SetPermissionIndex(const char* aLowerKey, const char* aHigherKey, int anIndex);
    QString LangText(const QString& anEnglish, const QString& aGerman, const QString& aFrench) const;
    QString FCurrentBuild;
    bool FCustomizeSettings = false;
    TMlrTopicsInfoArray FCachedTopicList;
};

// The "<use default value>" text of the override pages.
QString MlrUseDefaultValueText();
