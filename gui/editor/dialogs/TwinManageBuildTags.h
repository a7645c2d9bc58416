#pragma once
// The modal window that adds and deletes the project's custom build tags; OK commits the
// list (TMlrBuildTagsModel), Cancel changes nothing.
#include "gui/editor/dialogs/TMlrConditionModel.h"
#include "gui/platform/forms/TMlrForm.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TwinManageBuildTags : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinManageBuildTags(QWidget* anOwner = nullptr);
    void done(int r) override;

    TMlrBuildTagsModel model;
    QListWidget* lbTagList = nullptr;
    QLabel* lblDeleteTag = nullptr;
    QLineEdit* edAddTag = nullptr;
    QPushButton* btnAddTag = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void AddTag();
    void DeleteTag();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowList();
};
