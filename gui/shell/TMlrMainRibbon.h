#pragma once
// The main window's ribbon: the tabs "Home", "Write", "Insert", "Tools" and the two
// contexts (picture tools: "Format"; table tools: "Layout"), their groups with every
// button bound by name to the action module's list, the backstage view behind "File",
// the font combos, the galleries the window fills at run time (styles, topic icons, table
// sizes, colours), the menus rebuilt on every opening, the topic property controls and the
// picture tools, and the editor's pop-up menu.
//
// The window makes it at its creation, before the action module exists: the buttons are
// placeholders (the action table's captions) until FinishLoading binds them, and the quick
// access toolbar read from the settings subkey "Bars" waits for the actions the same way.
#include "gui/platform/ribbon/TMlrRibbon.h"
#include "gui/shell/IMlrActionModuleRoles.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QFontComboBox;
class QMainWindow;
class TMlrDevExColorPicker;
class TMlrItemGallery;
class TMlrStrObj;
class IMlrSpellChecker;
class IMlrCliOptionsSettings;

namespace mlr::ribbon {
class TMlrRibbonGallery;
class TMlrRibbonMenu;
class TMlrBackstageSheet;
} // namespace mlr::ribbon

// The sub-items whose menus list the library items of some kinds.
struct TMlrLibraryItemsMenu {
    const char* button;
    std::vector<int> kinds;
    int fixedEntries;
};
const std::vector<TMlrLibraryItemsMenu>& MlrLibraryItemsMenus();

// The action module's ribbon state (IMlrRibbonState) from FinishLoading on.
class TMlrMainRibbon : public QObject, public IMlrRibbonState {
    Q_OBJECT
public:
    explicit TMlrMainRibbon(QMainWindow* aWindow);
    ~TMlrMainRibbon() override;

    mlr::ribbon::TMlrRibbon* barRibbon = nullptr;
    mlr::ribbon::TMlrRibbonTab* tabHome = nullptr;
    mlr::ribbon::TMlrRibbonTab* tabWrite = nullptr;
    mlr::ribbon::TMlrRibbonTab* tabInsert = nullptr;
    mlr::ribbon::TMlrRibbonTab* tabTools = nullptr;
    mlr::ribbon::TMlrRibbonTab* tabFormat = nullptr;
    mlr::ribbon::TMlrRibbonTab* tabLayout = nullptr;
    static constexpr int PictureToolsContext = 0;
    static constexpr int TableToolsContext = 1;

    QFontComboBox* barComboFontName = nullptr;
    QComboBox* barComboFontSize = nullptr;
    mlr::ribbon::TMlrRibbonEdit* edBarTopicId = nullptr;
    mlr::ribbon::TMlrRibbonEdit* edBarHelpContext = nullptr;
    mlr::ribbon::TMlrRibbonEdit* edBarTopicHeaderCustomText = nullptr;
    mlr::ribbon::TMlrRibbonEdit* edBarTopicFooterCustomText = nullptr;
    mlr::ribbon::TMlrRibbonEdit* barEdPictureWidth = nullptr;
    mlr::ribbon::TMlrRibbonEdit* barEdPictureHeight = nullptr;
    mlr::ribbon::TMlrRibbonEdit* barEdAltText = nullptr;
    mlr::ribbon::TMlrRibbonEdit* barEdPicturePadding = nullptr;
    mlr::ribbon::TMlrRibbonEdit* barEdPictureMarginsLeftRight = nullptr;
    mlr::ribbon::TMlrRibbonEdit* barEdPictureMarginsTopBottom = nullptr;

    mlr::ribbon::TMlrRibbonGallery* barGroupGalleryStyles = nullptr;
    mlr::ribbon::TMlrRibbonGallery* barGalTopicIcon = nullptr;
    mlr::ribbon::TMlrRibbonGallery* barGalTable = nullptr;
    // The colour galleries: font colour, font highlight, paragraph and picture background.
    mlr::ribbon::TMlrRibbonGallery* galFontColor = nullptr;
    mlr::ribbon::TMlrRibbonGallery* galFontHighlight = nullptr;
    mlr::ribbon::TMlrRibbonGallery* galParaColor = nullptr;
    mlr::ribbon::TMlrRibbonGallery* galPictureBackColor = nullptr;
    // The colour pickers made of them (the font colour's reads "&Automatic").
    std::unique_ptr<TMlrDevExColorPicker> FFontColorPicker;
    std::unique_ptr<TMlrDevExColorPicker> FFontBackColorPicker;
    std::unique_ptr<TMlrDevExColorPicker> FParaColorPicker;
    std::unique_ptr<TMlrDevExColorPicker> FPictureBackColorPicker;

    mlr::ribbon::TMlrRibbonMenu* mnuTopicHeader = nullptr;
    mlr::ribbon::TMlrRibbonMenu* mnuTopicFooter = nullptr;
    mlr::ribbon::TMlrRibbonMenu* mnuChangeTopicKind = nullptr;
    mlr::ribbon::TMlrRibbonMenu* mnuGenerateHelp = nullptr;
    mlr::ribbon::TMlrRibbonMenu* mnuHttpServerRecentPlaces = nullptr;
    mlr::ribbon::TMlrRibbonMenu* RVPopupMenu = nullptr;
    // Its markers: the entries after them are rebuilt.
    QAction* mnuGenerateHelpCodeSeparator = nullptr;
    QAction* mnuHttpServerRecentPlacesSeparator = nullptr;

    // The backstage's recent lists.
    TMlrItemGallery* backViewRecentProjects = nullptr;
    TMlrItemGallery* backViewRecentPlaces = nullptr;
    QWidget* bsVersionMemo = nullptr;

    // A button by its name ("barBtnInsertSnippet"), null for none.
    mlr::ribbon::TMlrRibbonButton* Button(const QString& aName) const;
    mlr::ribbon::TMlrRibbonMenu* Menu(const QString& aButtonName) const;
    // Every group's name and caption, in tab order.
    QStringList GroupCaptions() const;

    // Creation steps 8 to 11, 13 and 14 (the window's creation runs them in order).
    void LoadBars();
    void AttachContexts();
    void ResetGroups();
    void ActivateStart();
    void PrepareGalleries();
    // Saves the quick access toolbar to "Bars".
    void SaveBars();
    // Binds the buttons and the quick access toolbar to the action module's actions.
    void BindActions();
    // The second start-up stage's part: galleries filled, colour bars painted.
    void FinishLoading();

    // ---- what the action module refreshes (IMlrRibbonState)
    void HeaderCustomTextEnabled(bool anEnabled) override;
    void FooterCustomTextEnabled(bool anEnabled) override;
    void AllBuildsPressed() override;
    void CurrentColorsChanged(const QString& aPropertyName) override;

    // ---- operations of the Part's interface
    void UpdatePictureInfo() override;
    void ShowPictureTools(bool bShow);
    void ShowTableTools(bool bShow);
    void HideContexts();
    void SelectStyleTemplateWithId(int anId);
    void RepaintTextColorButton();
    void RepaintHighlightColorButton();
    void RepaintParagraphColorButton();
    void RepaintPictureBackColorButton();
    void InitIconGallery();
    void FillStylesGallery();
    void UpdateTopicRibbonState();
    void UpdateTopicStatsCaption();
    void UpdateCurrentTopicTags();
    // Shows a help id change when it is the current topic's.
    void OnTopicHelpIdChanged(const QString& aTopicId, const QString& aNewHelpId);
    void ServerConnectionChanged(bool aConnected);
    // Selects the topic icon gallery's item of the current topic's icon.
    void SelectCurrentTopicIcon();

    // Paints the colour bar of a button's small (rows 13 to 15) and large (rows 28 to 31)
    // image: the colour, or an empty bar (RGB 238, 238, 238 framed by RGB 187, 187, 187)
    // for no colour unless aNoneIsBlack. The images are kept by button name.
    void PaintColorButton(const QString& aButtonName, int aColor, bool aNoneIsBlack);
    QPixmap ColorButtonImage(const QString& aButtonName, bool aLarge) const;

    // ---- the run-time parts
    void FillLibraryItemsMenu(mlr::ribbon::TMlrRibbonMenu& aMenu, const std::vector<int>& aKinds, int aFixedEntries);
    void FillHighlightersMenu(mlr::ribbon::TMlrRibbonMenu& aMenu);
    void FillDictionariesMenu(mlr::ribbon::TMlrRibbonMenu& aMenu);
    void FillTopicBuildsMenu(mlr::ribbon::TMlrRibbonMenu& aMenu);
    void FillGenerateMenu(mlr::ribbon::TMlrRibbonMenu& aMenu);
    void FillHttpServerMenu(mlr::ribbon::TMlrRibbonMenu& aMenu);
    // The editor's pop-up menu: the appended entries, and the spelling entries for a
    // misspelled word at the caret.
    void FillRVPopupMenu(QWidget* anEditor, const QString& aMisspelledWord);
    void PopupRVMenu(QWidget* anEditor, const QPoint& aGlobalPos);
    // The backstage's lists, rebuilt at every opening.
    void FillBackstage();
    // The memo's two lines.
    static QString VersionMemo();

    // The font combos' handling (the chosen text of each).
    void FontNameChosen(const QString& aText);
    void FontSizeChosen(const QString& aText);
    bool UpdatingFontCombo = false;
    // The caret's font shown in the combos (the font-combo guard held meanwhile).
    void ShowCurrentFont(const QString& aFontName, double aSizeInPoints);

    // Table gallery: hovering and clicking a cell index (0 to 79).
    void TableGalleryHover(int anIndex);
    void TableGalleryClick(int anIndex);

    // Seams: the system beep; the spell-check dictionaries (their list, a switch by locale
    // id, the one spell checker); the built-in web server window.
    std::function<void()> Beep;
    struct TDictionaryEntry {
        QString Name;
        int Lcid = 0;
        bool Active = false;
    };
    std::function<QList<TDictionaryEntry>()> DictionariesList;
    std::function<void(int aLcid)> SwitchDictionaryStatus;
    std::function<IMlrSpellChecker*()> SpellChecker;
    std::function<void(const QString& aPath, int aPort, bool doLaunchWebBrowser)> LaunchHttpServer;
    int AbsoluteIndexOfCurrentTopic() const;
    // The settings the recent lists come from (null: the container's).
    std::shared_ptr<IMlrCliOptionsSettings> Settings;
    QStringList FCurrentTopicTagList;
    QList<QAction*> CurrentTopicTagButtons;
    int FOldBarGroupGalleryStylesColumnCount = -1;
    bool FSelectingTableItem = false;
    bool FUpdatingPictureTools = false;

private:
    void BuildTabs();
    void BuildHome();
    void BuildWrite();
    void BuildInsert();
    void BuildTools();
    void BuildFormat();
    void BuildLayout();
    void BuildBackstage();
    void BuildPopupMenus();
    void ConnectControls();
    mlr::ribbon::TMlrRibbonMenu* NewMenu(const QString& aName);
    mlr::ribbon::TMlrRibbonButton* Large(mlr::ribbon::TMlrRibbonGroup* aGroup, const QString& aName, const QString& anAction,
                                         mlr::ribbon::TMlrRibbonButtonKind aKind = mlr::ribbon::TMlrRibbonButtonKind::Button,
                                         mlr::ribbon::TMlrRibbonMenu* aMenu = nullptr);
    mlr::ribbon::TMlrRibbonButton* Small(mlr::ribbon::TMlrRibbonGroup* aGroup, const QString& aName, const QString& anAction,
                                         mlr::ribbon::TMlrRibbonButtonKind aKind = mlr::ribbon::TMlrRibbonButtonKind::Button,
                                         mlr::ribbon::TMlrRibbonMenu* aMenu = nullptr);
    // A menu of actions by name, bound when the actions exist.
    mlr::ribbon::TMlrRibbonMenu* ActionMenu(const QString& aName, const QStringList& anActions);
    mlr::ribbon::TMlrRibbonGallery* ColorGallery(mlr::ribbon::TMlrRibbonGroup* aGroup, const QString& aButton, const QString& anAction,
                                                const QString& aCaption, int aColorKind);
    TMlrDevExColorPicker* ColorPicker(int aColorKind) const;
    void ApplyPickedColor(int aColorKind, int aColor);
    void ApplyFont(bool aName, const QString& aFontName, int aHalfPoints);
    void TopicPropertyConfirmed(const QString& anEdit, const QString& aText);
    void PictureControlConfirmed(const QString& anEdit, const QString& aText);
    void OpenStylesDialog();
    void InsertLibraryItemFromMenu(const QString& anId);

    QMainWindow* FWindow;
    QHash<QString, QStringList> FActionMenus;
    QHash<QString, mlr::ribbon::TMlrRibbonMenu*> FMenusByName;
    QHash<QString, QPair<QPixmap, QPixmap>> FColorImages;
    QStringList FStoredQuickAccess;
    bool FQuickAccessRead = false;
    const void* FPreviouslySelectedItemInTopicEditor = nullptr;
    int FPreviousItemKey = -1;
    QString FShownHelpIdTopic;
};
