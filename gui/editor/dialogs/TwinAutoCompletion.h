#pragma once
// The topic editor's auto-completion pop-up: for the word typed in an editor it lists the
// topics to link to, the library items to insert or the one internet link to insert
// (TwinAutoCompletionModel), and hands the chosen row back through a callback.
//
// A sizable tool window centred on its owner, made once (by the main window, or a test)
// and kept: each ShowAutoCompleteFor replaces the editor and the callback, sets the mode
// and reads the mode's rows again, and returns at once. The filter box keeps the focus:
// Down and Up move the selection (wrapping), Enter accepts, Escape closes; a click on a
// row accepts it. Accepting calls back and closes; closing hides the window and gives the
// focus back to the editor. When another window is activated (a click outside) the
// pop-up only hides, without calling back.
#include "gui/editor/dialogs/TwinAutoCompletionModel.h"
#include "gui/platform/forms/TMlrForm.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QTreeWidget;

class TwinAutoCompletion : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinAutoCompletion(QWidget* anOwner = nullptr);

    void ShowAutoCompleteFor(QWidget* aRve, const QString& aWord, TwinAutoCompletionDone aDoneMethod);
    TwinAutoCompletionMode Mode() const { return model.Mode(); }
    // Enter: the selected row goes to the callback, then the window closes.
    void Accept();
    // Hides the window and focuses the editor again.
    void Close();

    TwinAutoCompletionModel model;
    QLabel* lblFilter = nullptr;
    QLineEdit* edFilter = nullptr;
    // Columns "Id" (hidden) and "Caption"; the rows that pass the filter.
    QTreeWidget* grdItems = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;
    void changeEvent(QEvent* anEvent) override;
    void reject() override;

private:
    void ShowRows();
    void ShowSelection();
    void FilterChanged(const QString& aText);

    TwinAutoCompletionDone FDoneMethode;
    QPointer<QWidget> FRve;
    bool FWasActive = false;
};

// Makes the program's one pop-up, owned by the main window, and lets the topic editor
// frame open it.
TwinAutoCompletion* InstallAutoCompletion(QWidget* aMainWindow);
