#pragma once
// The program's shared open and save dialogs (OpenDialog, SaveDialog of the action
// module) on QFileDialog.
//
// Filter is written "description|patterns|description|patterns", patterns separated by
// ";" ("Manulore project (*.mlr)|*.mlr|All files (*.*)|*.*"); FilterIndex counts from 1.
// A save without an extension gets DefaultExt. Windows that borrow a shared dialog put
// back what they changed with TMlrFileDialogState.
//
// Tests script the dialog through Runner(): when set, it gets the configured QFileDialog
// instead of the user and answers whether it was accepted (after selectFile and
// selectNameFilter on it as a user would).
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

namespace mlr::forms {

class TMlrFileDialog {
public:
    enum class Kind { Open, Save };
    explicit TMlrFileDialog(Kind aKind) : FKind(aKind) {}

    Kind DialogKind() const { return FKind; }
    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString DefaultExt;
    QString InitialDir;
    QString FileName;
    // Open only: several files may be chosen; Files then holds them all.
    bool AllowMultiSelect = false;
    QStringList Files;

    // True when the user chose a file; FileName, Files and FilterIndex then say what.
    bool Execute(QWidget* aParent = nullptr);

    // The Qt name filters of a "description|patterns" filter text.
    static QStringList QtNameFilters(const QString& aFilter);

    using TRunner = std::function<bool(QFileDialog& aDialog)>;
    static TRunner& Runner();

private:
    Kind FKind;
};

// The four settings a borrower of a shared dialog changes, put back on destruction.
class TMlrFileDialogState {
public:
    explicit TMlrFileDialogState(TMlrFileDialog& aDialog);
    ~TMlrFileDialogState();
    TMlrFileDialogState(const TMlrFileDialogState&) = delete;
    TMlrFileDialogState& operator=(const TMlrFileDialogState&) = delete;

private:
    TMlrFileDialog& FDialog;
    QString FFilter;
    int FFilterIndex;
    QString FDefaultExt;
    QString FInitialDir;
};

} // namespace mlr::forms
