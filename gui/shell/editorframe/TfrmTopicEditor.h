#pragma once
// The content frame in which the author edits the current topic, and the one place where
// the edited document travels between the editor and the project: it loads the current
// topic's content when the topic changes and stores the document as the topic's pending
// content whenever it could otherwise be lost or read stale (before a change of topic, on
// hide, before a save and before commands that read topic content).
//
// Topics without content of their own (empty, URL and file topics) get a page of their
// own instead of the editor. The breadcrumb above shows the path to the topic; the ruler
// above the editor the caret's paragraph and table.
//
// Changes made by code (clearing, loading, re-mapping styles, refreshing captions) never
// count as the author's: they set neither FContentModified nor the project's modified
// flag. A content that can't be read (a failed read, an old or damaged stream) is shown
// read-only with a notice and never stored over until a later reload succeeds.
//
// Following a link never runs a program: internet and e-mail targets go to the web
// browser by its address rule; a file target opens in the desktop's viewer only when it
// is an existing regular file without execute permission and not a .desktop file.
//
// What it asks of the main window, the ribbon and the action module goes through its host
// (IMlrTopicEditorHost); the dialogs and the spell checker come from the factories. One
// instance, frmTopicEditor, made by the global object loader in a GUI run.
#include "gui/shell/IMlrTopicEditorHost.h"
#include "libs/platform/events/MlrEvent.h"
#include "gui/platform/richtext/RichControls.h"
#include "gui/shell/IMlrTopicEditorFrame.h"
#include "gui/shell/TfrmBase.h"

#include <QString>
#include <QStringList>
#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;
class TMlrBreadCrumb;
class TMlrRichViewEdit;
class TMlrRuler;
class IMlrCliOptionsSettings;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceEvents;
class IMlrCliServiceStrings;
class IMlrCliServiceUserNotification;
class IMlrCliServiceUtils;

class TfrmTopicEditor : public TfrmBase, public IMlrTopicEditorFrame {
    Q_OBJECT
public:
    // Without a host, the one over the main window and the action module.
    explicit TfrmTopicEditor(QWidget* aOwner = nullptr, std::unique_ptr<IMlrTopicEditorHost> aHost = nullptr);
    ~TfrmTopicEditor() override;

    QString Caption() const override;
    int ImageIndex() const override { return 25; }
    void OnFirstTimeShown() override;
    void OnHide() override;
    void OnShow() override;
    void SaveContentToDb() override;
    void UpdateContent() override;

    // Loads the current topic into the editor and fires OnTopicEditorReady (always).
    void ReloadTopicContent() override;
    // The project is busy, the frame is being made or the content is reloading.
    bool IsBusy() const;

    // What the action module needs: the editor's exit processing (before a modal window
    // opens, before Cut and Copy), whether the editor is the one the rich-text commands act
    // on, whether it has the focus, and the control itself.
    void rvTopicContentExit();
    void rvTopicContentEnter();
    bool IsEditorAttached() const;
    bool IsEditorFocused() const;
    TMlrRichViewEdit* CurrentRichEdit() const override;
    TMlrRichViewEdit* ContentEditor() const override { return rvTopicContent; }

    // The pages and labels.
    void UpdateTopicKindPage(int aKind);
    void UpdateTopicHeaderKindLabel(int aKind);
    void UpdateTopicFooterKindLabel(int aKind);

    // The editor's events, public for the code that raises them.
    // Ctrl+click on a link: the item's hyperlink target.
    void FollowLink(const QString& aTarget);
    // The files dropped on the editor; false after the warning was shown.
    bool DropFiles(const QStringList& aFiles);
    // The hint of an item (an item of another data than the document gives none).
    QString ItemHint(const mlr::richtext::RichItemRef& anItem);
    // A double-click on the item: edits its library item and reloads on OK.
    void DoubleClickItem(const mlr::richtext::RichItemRef& anItem);
    void DoOnLibraryItemCaptionChanged(const QString& anItemId, const QString& aNewCaption);
    void DoOnAutoCompletionNeeded(QObject* aSender, const QString& aTypedText);
    void DoOnStyleTemplatesChanged();
    void DoOnSettingsChanged();
    // The undo-aware paste notification: pasted pictures become library items at once, and
    // the author hears of the pictures of a pasted page that couldn't be had.
    void rvTopicContentAfterPaste();

    // Controls.
    TMlrBreadCrumb* BreadCrumbTopic = nullptr;
    QStackedWidget* pcTopicKind = nullptr;
    QWidget* pcTabNormalTopic = nullptr;
    QWidget* pcTabEmptyTopic = nullptr;
    QWidget* pcTabLinkedToUrl = nullptr;
    QWidget* pcTabLinkedToFile = nullptr;
    QLabel* lblTopicHeaderKind = nullptr;
    QLabel* lblTopicFooterKind = nullptr;
    QLabel* lblContentNotice = nullptr; // shown for a content that can't be read
    TMlrRuler* RVRuler = nullptr;
    TMlrRichViewEdit* rvTopicContent = nullptr;
    QLineEdit* edSpecifyUrl = nullptr;
    QLineEdit* edFilePath = nullptr;

    // State.
    bool FContentModified = false;
    QString FCurrentTopicId;
    bool FHiding = false;
    bool FNeedChangeStyleTemplates = false;
    QString FPreviousHint;
    mlr::richtext::RichItemRef FPreviousItem;
    bool FReloadingEditorContent = false;
    int FSelStartOnNextChange = -1;
    int FSelLengthOnNextChange = -1;
    // The loaded content couldn't be read: nothing is stored until a reload succeeds.
    bool FContentUnreadable = false;

    IMlrTopicEditorHost& Host() const { return *FHost; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildKindPage(const QString& aName, const QString& aTitle, const QString& aSubtitle, const QString& aDescription,
                           const QList<QPair<QString, int>>& aConversions, QLineEdit** anEdit, const QString& anEditLabel);
    QLabel* ChangeLabel(QWidget* aParent, IMlrTopicEditorHost::Gallery aGallery, const QString& aHint);
    void SetupBreadCrumb();
    void SetupRVDefaults();
    void ApplySpecialChars();
    void ChangeStyleTemplates();
    void UpdateCurrentStyleTemplate();
    void rvTopicContentChange();
    void rvTopicContentCurTextStyleChanged();
    void rvTopicContentSelect();
    void AttachEditor(bool anAttach);
    void ClearLiveSpell();
    void UpdateLiveSpell(const QString& aTitle);
    bool DragOver(QEvent* event);
    bool Drop(QEvent* event);
    // Moves a caret inside a word to the nearer end of it: what is dropped there goes
    // between words and never splits one.
    void SnapCaretToWordBoundary();
    void OpenFileLink(const QString& aTarget);
    void RefuseLink(const QString& aTarget);
    void EditFilePath();
    void BindEdits();
    void ReadEdits();
    // Nothing thrown may reach Qt's event loop: it is logged and shown.
    void Guarded(const QString& aTitle, const std::function<void()>& aWork);
    // Logs a failure under the title and raises it again.
    void Logged(const QString& aTitle, const std::function<void()>& aWork);

    std::unique_ptr<IMlrTopicEditorHost> FHost;
    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    std::shared_ptr<IMlrCliServiceStrings> FSvcStrings;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    std::shared_ptr<IMlrCliServiceUtils> FSvcUtils;
    mlr::events::ConnectionGroup FSubscriptions;
    // Changes made by code are running: the editor's notifications are not the author's.
    int FCodeChanges = 0;
    bool FCreating = true;
    QString FBoundTopicId;
    struct EditLink;
    std::unique_ptr<EditLink> FEditLink;
};

// The frame's creation for the global object loader (GUI runs only).
TfrmTopicEditor* CreateTopicEditorFrame();
// frmTopicEditor as the topic editor it is; nullptr while there is none (console runs).
TfrmTopicEditor* TopicEditorFrame();
