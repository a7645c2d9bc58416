#pragma once
// The find and replace tool window: not modal, above the main window, one instance
// (winFindAndReplace) for the run. Find Next and Replace work in the topic editor; Find
// All and Replace All on the stored contents (TMlrFindReplaceEngine), the results going to
// the main window's find results pane.
//
// While Find All, Replace All or a Find Next across topics runs, the window's commands are
// disabled; the loop ends cleanly when the project closes or the window is closed during
// the messages it lets through.
//
// The scope "Selection" keeps every command to the stretch of the current topic that was
// selected when the search began. Find Next and Replace select the matches in turn, so the
// window remembers that stretch: it holds while the editor shows what the last command left
// there (the match selected, or the caret after a replacement); any other selection starts
// a new stretch, and a caret moved elsewhere leaves none.
#include "gui/editor/dialogs/TMlrFindReplaceEngine.h"
#include "gui/platform/forms/TMlrForm.h"

#include <QPointer>
#include <optional>

class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextDocument;
class TMlrTreeCopyView;

class TwinFindAndReplace : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinFindAndReplace(QWidget* anOwner = nullptr);

    QPlainTextEdit* edFind = nullptr;
    QTabWidget* pcReplace = nullptr;
    QPlainTextEdit* edReplace = nullptr;
    TMlrTreeCopyView* tvLibraryItems = nullptr;
    QCheckBox* cbMatchCase = nullptr;
    QCheckBox* cbMatchWord = nullptr;
    QCheckBox* cbSearchForward = nullptr;
    QRadioButton* rbCurrentDocument = nullptr;
    QRadioButton* rbSelection = nullptr;
    QRadioButton* rbEntireProject = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnFindNext = nullptr;
    QPushButton* btnFindAll = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnReplaceAll = nullptr;
    QPushButton* btnClose = nullptr;
    int FSizeText = 0;
    int FSizeLibItem = 0;

    enum class TScope { CurrentDocument, Selection, EntireProject };
    TScope Scope() const;

    // Shows the window, to find (Ctrl+F) or to replace (Ctrl+H): both on the replace text's
    // page; to replace, Replace is the default button and, once there is a text to find,
    // the replace text takes the focus.
    void Open(bool toReplace);

    void FindAll(bool doReplace);
    void FindNext(bool doReplace);
    // The engine as the controls set it.
    TMlrFindReplaceEngine Engine() const;
    // Fills the main window's find results list and shows its pane.
    static void ShowResults(const TMlrFindResults& aResults);
    bool Busy() const { return FBusy; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetBusy(bool aBusy);
    // The engine for the request, with its replacement and, in the scope "Selection", its
    // range (isFresh: just taken from the editor's selection); false after an error was shown.
    bool CheckRequest(TMlrFindReplaceEngine& anEngine, bool doReplace, bool* isFresh = nullptr);
    // The stretch searched in the scope "Selection" and how the last command left the editor.
    struct TStretch {
        QString topicId;
        QPointer<QTextDocument> document;
        TMlrFindRange range;
        std::optional<QString> text; // the stretch's text then, to tell that it is still there
        int selStart = -1, selEnd = -1;
    };
    bool TakeStretch(TMlrFindReplaceEngine& anEngine, bool& isFresh);
    void KeepStretch(const TMlrFindReplaceEngine& anEngine);
    TStretch FStretch;
    bool FBusy = false;
    bool FStop = false;
};

extern TwinFindAndReplace* winFindAndReplace;
