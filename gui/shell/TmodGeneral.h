#pragma once
// The general action module: every user command and the project life cycle. The console
// build run creates it without owner; the GUI run after the main window.
//
// The action list (actnList) holds one TMlrAction per row of the action table. Their
// enabling rules run when the program is idle: once per turn of the event loop that is
// about to wait, and only when something happened since the last pass (UpdateActions runs
// one pass at once). A trigger runs the action's execute handler; what it raises is
// written to the debug log and shown as an error notification, after the suspensions of
// the data controls it opened were undone: nothing reaches Qt's event loop.
//
// The ready-made rich-text actions run the pack's actions (MlrRichActionBinding.h); a row
// whose class the pack lacks stays a disabled placeholder. Commands whose window is not
// built yet wait for it: the code that builds the window fills the opener
// (SetWindowOpener), and the action stays disabled until then.
//
// The editor the rich-text actions act on (the control panel's default control) is
// attached by the topic editor when its edit control gets the focus and detached when it
// loses it (AttachEditor, DetachEditor); its exit handler runs before any modal window
// opens.
#include "libs/editor/MlrEditorComponents.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/generation/TMlrGeneratorBase.h"
#include "libs/platform/events/MlrEvent.h"
#include "gui/platform/forms/TMlrColorDialog.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/platform/forms/TMlrImageList.h"
#include "libs/platform/richtext/RichStyle.h"
#include "gui/shell/IMlrActionModuleRoles.h"
#include "gui/shell/MlrActionTable.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class TMlrAction;
enum class TMlrContentTree;
class IMlrCliOptionsSettings;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceEvents;
class IMlrCliServiceLocalization;
class IMlrCliServiceUserNotification;
namespace mlr::richtext {
class MlrRichView;
}
namespace mlr::richactions {
class TMlrRichActionPanel;
}

// A colour value of the rich-text component: 0x00BBGGRR, or "no colour".
using TMlrColor = int;
inline constexpr TMlrColor clNone = 0x1FFFFFFF;
inline constexpr TMlrColor clBlack = 0;

// The settings the rich-text actions share (the control panel of the action pack).
struct TMlrRVAControlPanel {
    QString DialogFontName = QStringLiteral("Tahoma");
    int DefaultMargin = 10;
    QString Language = QStringLiteral("English (US)");
    QString Header = QStringLiteral("- &p -");
    QString HeaderFontName = QStringLiteral("Arial");
    int HeaderFontSize = 10;
    // The native document type, set at the second start-up stage.
    QString DefaultExt;
    bool NativeFormatLocalized = true;
    QString DefaultFilter;
    QString FormatTitle;
    QString StyleFileExt;
    QString StyleFilter;
};

class TmodGeneral : public QObject {
    Q_OBJECT
public:
    TmodGeneral();
    ~TmodGeneral() override;
    TmodGeneral(const TmodGeneral&) = delete;
    TmodGeneral& operator=(const TmodGeneral&) = delete;

    // Finishes the module's set-up once the global objects exist.
    void _DoFinishLoading();
    // Opens a project; true when it is open. Reports why it could not through the
    // notification service.
    bool OpenProject(const QString& aFileName, bool alreadyClosed, bool applyMigrations);
    // Asks whether a modified project may be closed (saving it first on Yes).
    bool CanCloseCurrentProject();
    bool SaveCurrentProject();

    // ---- Project life cycle: new, open, save, save as, close, vacuum (TmodGeneral.cpp) ----
    // The project file dialogs' filter: "Manulore project  (*.mlr)|*.mlr|All Files  (*.*)|*.*".
    static QString ProjectDialogFilter();
    // Shows the open dialog (from the folder the caller set) and opens the chosen file
    // without a second save question; false when nothing was opened.
    bool OpenProject();
    // Creates a project: an empty title keeps the default one, a negative language means
    // 1033, an empty file name a never-saved project in the server's session folder;
    // anInitialTopicList (may be null) holds tab-indented topic lines.
    bool NewProject(const QString& aProjectTitle, int aProjectLanguageId, bool doMarkAsSaved,
                    const QString& aProjectFileName, const QStringList* anInitialTopicList);
    // Asks for a new file and saves the project there; false when nothing was saved.
    bool SaveCurrentProjectAs();
    // Points the open dialog at the projects folder on the first open or save of the run,
    // else at the last open/save folder.
    void SetOpenSaveStartFolder(mlr::forms::TMlrFileDialog& aDialog);
    bool FirstOpenSaveInSession() const { return FFirstOpenSaveInSession; }
    void actnNewProjectExecute();
    void actnOpenExecute();
    void actnSaveExecute();
    void actnSaveAsExecute();
    void actnCloseExecute();
    void actnVacuumProjectExecute();
    void actnExitExecute();
    using TMlrNewProjectAnswer = ::TMlrNewProjectAnswer;
    // The roles of the parts built after the module (IMlrActionModuleRoles.h), each handed in
    // by its part (null takes it back); the module doesn't own them.
    void SetNewProjectWindow(IMlrNewProjectWindow* aWindow) { FNewProjectWindow = aWindow; }
    IMlrNewProjectWindow* NewProjectWindow() const { return FNewProjectWindow; }
    void SetServerChannel(IMlrServerChannel* aChannel) { FServerChannel = aChannel; }

private:
    void DoOnAfterProjectNew();
    void ConnectLifeCycleHandlers();
    // The open dialog and the opening of its choice, the save question already asked.
    bool OpenChosenProject();

public:
    // ---- end of the project life cycle ----

    // The style set of the open project, which its topics and its generation use: reset at
    // start-up and for a new project, loaded when a project opens, stored before a save.
    mlr::richtext::RichStyle RVStyleTemplates;
    // The HTML importer and the office converter of the editor services, published to them
    // with the style set while the module lives.
    TMlrHtmlViewImporter RVHTMLViewImporter;
    TMlrOfficeConverter RVOfficeConverter;

    // The action list: commands found by their object name (nullptr for none).
    QAction* FindAction(const QString& aName) const;
    TMlrAction* Action(const QString& aName) const;
    std::vector<QAction*> ActionList;
    // One pass over every enabling rule now.
    void UpdateActions();
    // Runs the action's execute handler under the error display.
    void ExecuteAction(TMlrAction* anAction);

    // Topic history: ids visited before (last on top) and after the current one; set while
    // a back or forward command moves the focus, so that the move is not recorded.
    QStringList HistoryPrevious;
    QStringList HistoryNext;
    bool IsHistoryAction = false;

    // Image lists (pictures drawn at start-up, by index).
    mlr::forms::TMlrImageList ilSmallImages{QSize(16, 16)};
    mlr::forms::TMlrImageList ilLargeImages{QSize(32, 32)};
    mlr::forms::TMlrImageList ilTopicIcons{QSize(16, 16)};
    mlr::forms::TMlrImageList ilKeywordIcons{QSize(16, 16)};
    mlr::forms::TMlrImageList ilLibraryIcons{QSize(16, 16)};
    mlr::forms::TMlrImageList ilChmIcons{QSize(16, 16)};
    // The keyword tree's four pictures: picture 56, an unchecked and a checked check box,
    // picture 23.
    void BuildKeywordIcons();
    // A tree node's picture from the tree's image list (what the main window's trees show).
    QIcon TreeNodeIcon(TMlrContentTree aTree, int anIndex) const;
    // Copies the picture into the image label; logs and raises what fails.
    void ImageListImageToCxImage(const mlr::forms::TMlrImageList* anImageList, int anImageIndex, QLabel* aCxImage);

    mlr::forms::TMlrFileDialog OpenDialog{mlr::forms::TMlrFileDialog::Kind::Open};
    mlr::forms::TMlrFileDialog SaveDialog{mlr::forms::TMlrFileDialog::Kind::Save};
    mlr::forms::TMlrColorDialog ColorDialog;
    TMlrRVAControlPanel RVAControlPanel;
    // The ready-made rich-text actions behind the rows that name their class
    // (MlrRichActionBinding.h); its default control is the attached editor.
    std::unique_ptr<mlr::richactions::TMlrRichActionPanel> RichActionPanel;

    // The editor the rich-text actions act on, with the exit handler of its owner.
    void AttachEditor(TMlrRichViewEdit* anEditor, std::function<void()> anExitHandler = {});
    // Detaches that editor (nothing when another one is attached).
    void DetachEditor(TMlrRichViewEdit* anEditor);
    TMlrRichViewEdit* AttachedEditor() const { return FAttachedEditor.data(); }
    // What runs before a modal window opens: the main window loses its active control and
    // the attached editor's exit handler runs.
    void DoOnModalBegin();
    // After the last modal window closed: the control that lost the focus gets it back.
    void DoOnModalEnd();

    // Colours of the editor's selection (set by the main window) and the style the editor
    // is in; a setter does nothing for an unchanged value and otherwise tells the ribbon
    // state (CurrentColorsChanged: the ribbon's colour buttons repaint).
    TMlrColor CurrentTextColor() const { return FCurrentTextColor; }
    TMlrColor CurrentHighlightColor() const { return FCurrentHighlightColor; }
    TMlrColor CurrentParaColor() const { return FCurrentParaColor; }
    TMlrColor CurrentPictureBackColor() const { return FCurrentPictureBackColor; }
    int CurrentStyleTemplateId() const { return FCurrentStyleTemplateId; }
    void SetCurrentTextColor(TMlrColor aValue);
    void SetCurrentHighlightColor(TMlrColor aValue);
    void SetCurrentParaColor(TMlrColor aValue);
    void SetCurrentPictureBackColor(TMlrColor aValue);
    void SetCurrentStyleTemplateId(int aValue);
    bool HyperlinkUseStandardAction() const { return FHyperlinkUseStandardAction; }
    void SetHyperlinkUseStandardAction(bool aValue);

    // Spelling. The active dictionaries come from the source handed in (none without it).
    void SetActiveDictionarySource(IMlrActiveDictionarySource* aSource) { FActiveDictionarySource = aSource; }
    IMlrActiveDictionarySource* ActiveDictionarySource() const { return FActiveDictionarySource; }
    void UpdateActiveDictionaryList();
    // "Change Styles": the project takes the set of a style file the author picks.
    void ChangeStyles();
    void UpdateActiveDictionarySettings();

    // Openers of the windows the commands show, by action name, filled by the parts that
    // build those windows; an action whose opener is missing stays disabled.
    void SetWindowOpener(const QString& anActionName, std::function<void()> anOpener);
    // Ctrl+H: find and replace shown ready to replace, through the opener of
    // "actnSearchReplace" (the find command's when it has none). It is no row of the action
    // list, which keeps the commands the list names; it is enabled with the find command.
    QAction* SearchReplaceShortcut = nullptr;
    // The generate window; "Generate help" and the one-format commands stay disabled without it.
    void SetGenerateWindow(IMlrGenerateWindow* aWindow);
    IMlrGenerateWindow* GenerateWindow() const { return FGenerateWindow; }

    // The main window's colour pickers, by the colour command that sets them; a picker
    // takes the colour and announces it, and the main window applies it to the editor. A
    // command without its picker does nothing.
    void SetColorPicker(const QString& anActionName, std::function<void(TMlrColor aColor)> aPicker);

    // Where a command writes the current frame's pending edits (the main window's
    // SaveCurrentFrameToDB when it exists).
    void SaveCurrentFrameToDB();

    // ---- Content commands (TmodGeneralContent.cpp): the table of contents, topic
    // properties, keywords, library items and the edited topic, on the main window's trees
    // and selection. Without the main window or a selection they do nothing. Before a
    // selection-wide command changes a tree, the tree's in-place editor is cancelled (the
    // cancel-edit broadcast), so a half-typed caption is never written into a row that moves
    // or goes. Several selected topics or keywords move as a block: up and right in tree
    // order, down and left in reverse tree order, so the block keeps its order. A selected
    // node below another selected one goes with that one's deletion and is skipped.

    // Creates a keyword for the current topic: under the root keyword, or under the current
    // keyword with doAddAsChild, captioned with the trimmed caption ("New keyword" when
    // blank), made unique among its siblings; the keywords table moves to its row. Logs and
    // raises what fails.
    void AddKeyword(const QString& aCaption, bool doAddAsChild);

    using TMlrLibraryItemCreation = ::TMlrLibraryItemCreation;
    // The library item and keyword association windows; without them the commands that
    // create library items or associate topics do nothing.
    void SetContentDialogs(IMlrContentDialogs* aDialogs) { FContentDialogs = aDialogs; }
    IMlrContentDialogs* ContentDialogs() const { return FContentDialogs; }
    // The ribbon's parts the commands refresh; nothing is refreshed without it.
    void SetRibbonState(IMlrRibbonState* aRibbon) { FRibbonState = aRibbon; }
    IMlrRibbonState* RibbonState() const { return FRibbonState; }

    // The execute handlers, each taking the sender action.
    void actnTocAddExecute(TMlrAction& aSender);
    void actnTocDeleteExecute(TMlrAction& aSender);
    void actnTocRenameExecute(TMlrAction& aSender);
    void actnTocExtendedViewExecute(TMlrAction& aSender);
    void actnKeywordAddExecute(TMlrAction& aSender);
    void actnKeywordDeleteExecute(TMlrAction& aSender);
    void actnKeywordRenameExecute(TMlrAction& aSender);
    void actnKeywordAssociationExecute(TMlrAction& aSender);
    void actnKeywordAssociatedTopicsExecute(TMlrAction& aSender);
    void actnTopicAddToKeywordsExecute(TMlrAction& aSender);
    void actnLibraryDeleteExecute(TMlrAction& aSender);
    void actnLibraryRenameExecute(TMlrAction& aSender);
    void actnLibraryEditExecute(TMlrAction& aSender);
    void actnLibraryInsertExecute(TMlrAction& aSender);
    void actnInsertDocumentInTopicExecute(TMlrAction& aSender);
    void actnPictureResetPropertiesExecute(TMlrAction& aSender);

private:
    void ConnectContentHandlers();
    void SetContentHandler(const char* aName, void (TmodGeneral::*aHandler)(TMlrAction&));
    void InsertAnotherLibraryItem(TMlrLibraryItemCreation aMode);
    // ---- end of the content commands

private:
    void DoOnBeforeProjectNew();
    void DoOnAfterProjectOpen();
    void DoOnBeforeProjectSave();
    void DoOnLocalizationNeeded();
    void DoOnActiveDictionariesChange();
    void DoOnTopicHeaderKindChanged(int aNewKind);
    void DoOnTopicFooterKindChanged(int aNewKind);
    void DoOnTopicVisibilityChanged(int aNewVisibility);
    void DataModuleCreate();
    void BuildActions();
    void BuildImageLists();
    void ConnectExecuteHandlers();
    // Stores the topic editor's content, then runs the opener of that name (the find
    // command's when it has none).
    void OpenFindAndReplace(const QString& anOpener);
    void SetHandler(const char* aName, std::function<void()> aHandler);
    void UpdateWaiting();
    bool RuleHolds(TMlrUpdateRule aRule);
    void ClipboardChanged();
    void HistoryMove(QStringList& aFrom, QStringList& aTo);
    void Copy(bool isCut);
    void Paste(int aKind);
    void ToggleSpecialChars();
    void ClearSearchResults();
    void LocateSearchResult();
    void GenerateOne(const QString& aKind);
    void Guarded(const QString& aTitle, const std::function<void()>& aWork);
    void SetValue(int& aField, int aValue, const char* aName);

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    void IdleAboutToBlock();

    mlr::events::ConnectionGroup FSubscriptions;
    TMlrEditorComponents FEditorComponents;
    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    std::shared_ptr<IMlrCliServiceLocalization> FSvcLocalization;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    std::vector<TMlrAction*> FActions;
    std::map<QString, TMlrAction*> FActionsByName;
    std::map<QString, std::function<void()>> FWindowOpeners;
    std::map<QString, std::function<void(TMlrColor)>> FColorPickers;
    QPointer<TMlrRichViewEdit> FAttachedEditor;
    std::function<void()> FAttachedEditorExit;
    IMlrNewProjectWindow* FNewProjectWindow = nullptr;
    IMlrServerChannel* FServerChannel = nullptr;
    IMlrGenerateWindow* FGenerateWindow = nullptr;
    IMlrContentDialogs* FContentDialogs = nullptr;
    IMlrRibbonState* FRibbonState = nullptr;
    IMlrActiveDictionarySource* FActiveDictionarySource = nullptr;
    // The main window's control that had the focus when the outermost modal window opened.
    QPointer<QWidget> FFocusBeforeModal;
    TMlrColor FCurrentTextColor = clBlack;
    TMlrColor FCurrentHighlightColor = clNone;
    TMlrColor FCurrentParaColor = clNone;
    TMlrColor FCurrentPictureBackColor = clNone;
    int FCurrentStyleTemplateId = 0;
    bool FHyperlinkUseStandardAction = false;
    bool FFirstOpenSaveInSession = true;
    bool FIdleDirty = true;
    bool FClipboardHasText = false;
    bool FClipboardHasTopics = false;
    // The rule values of one pass, computed once each when first asked.
    struct PassState;
    PassState* FPass = nullptr;
};

extern TmodGeneral* modGeneral;
