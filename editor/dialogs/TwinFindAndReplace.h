#pragma once
// The find and replace tool window: not modal, above the main window, one instance
// (winFindAndReplace) for the run. Find Next and Replace work in the topic editor; Find
// All and Replace All on the stored contents (TMlrFindReplaceEngine), the results going to
// the main window's find results pane.
//
// While Find All, Replace All or a Find Next across topics runs, the window's commands are
// disabled; the loop ends cleanly when the project closes or the window is closed during
// the messages it lets through.
#include "editor/dialogs/TMlrFindReplaceEngine.h"
#include "platform/forms/TMlrForm.h"

class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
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
    QRadioButton* rbEntireProject = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnFindNext = nullptr;
    QPushButton* btnFindAll = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnReplaceAll = nullptr;
    QPushButton* btnClose = nullptr;
    int FSizeText = 0;
    int FSizeLibItem = 0;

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
    // The engine for the request, with its replacement; false after an error was shown.
    bool CheckRequest(TMlrFindReplaceEngine& anEngine, bool doReplace);
    bool FBusy = false;
    bool FStop = false;
};

extern TwinFindAndReplace* winFindAndReplace;
