#pragma once
// The new-project window ("New project" command): the title, the language and the first
// table of contents as tab-indented lines, which may also come from a compiled help
// file. Every showing starts from the defaults of TMlrNewProjectPresenter. In the table
// of contents, Tab and Shift+Tab indent and unindent the caret's line and are always
// consumed; Esc anywhere cancels.
#include "gui/platform/forms/TMlrForm.h"
#include "gui/shell/TmodGeneral.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TwinNewProject : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinNewProject(QWidget* anOwner = nullptr);
    ~TwinNewProject() override;

    // Shows the window modally and gives what it was closed with.
    TmodGeneral::TMlrNewProjectAnswer Run();
    // What the controls hold, with the button of the modal result.
    TmodGeneral::TMlrNewProjectAnswer Answer() const;

    QLineEdit* edNewProjectTitle = nullptr;
    QComboBox* cbNewProjectLanguage = nullptr;
    QPlainTextEdit* edNewProjectToc = nullptr;
    QLabel* lytLblImportExistingToc = nullptr;
    QPushButton* btnCreateProject = nullptr;
    QPushButton* btnEmptyProject = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    void ResetControls();
    void IndentCaretLine(bool anUnindent);
    void ImportExistingToc();
};
