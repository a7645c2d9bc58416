#pragma once
// Asks for the name of a new project on the remote server.
#include "gui/platform/forms/TMlrForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class TwinServerNewProject : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinServerNewProject(QWidget* anOwner = nullptr);

    // Shows the window modally; on "Create project" true with the trimmed name and the
    // box's state, else false with an empty name.
    static bool RequestNewProjectName(QString& aNewProjectName, bool& doOpenProject);
    // For tests: called with the window instead of running it modally.
    static inline std::function<int(TwinServerNewProject&)> RunDialog;

    // The close query with OK: a name that is empty or no valid file name is refused.
    bool CanClose() override;

    QLineEdit* edNewProjectName = nullptr;
    QCheckBox* cbOpenProject = nullptr;
    QPushButton* btnCreate = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int r) override;

private:
    bool FClosingWithOk = false;
};
