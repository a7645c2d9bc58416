#pragma once
// The please-wait window that long operations on the GUI thread show while they run
// (project migration, imports, merging library items). The user can't close it: Esc, the
// close button and Alt+F4 are refused until the operation calls ForceClose and closes it.
//
// The operation keeps the GUI thread busy, so what SetLog changes is painted at once.
#include "gui/platform/forms/TMlrForm.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TwinWait : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinWait(QWidget* anOwner = nullptr);

    // Sets the title and message and shows the window without modality, centred on its
    // owner.
    void ShowMessage(const QString& aTitle, const QString& aMessage);
    // The status line (an empty text reads "Please wait...") and the bar: a marquee when
    // aPos or aMax is negative or aPos is beyond aMax, else aPos of aMax.
    void SetLog(const QString& aText, int aPos, int aMax);
    // Lets the window close; the caller then closes and frees it.
    void ForceClose();
    // Shows "Cancel" under the bar (hidden by default) for an operation that can stop; a
    // click asks it to, and the operation reads the request with CancelRequested. Called
    // before the window shows, it makes the window modal, so that the click reaches it
    // above the operation's own modal window.
    void SetCancellable(bool aValue);
    bool CancelRequested() const { return FCancelRequested; }

    bool CanClose() override { return FCanClose; }
    // Whether the bar runs as a marquee now.
    bool IsMarquee() const;

    QLabel* lblTitle = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CentreOnOwner();
    bool FCanClose = false;
    bool FCancelRequested = false;
};

// The one wait window of the moment: its creator sets and frees it.
extern TwinWait* winWait;
