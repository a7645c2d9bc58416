#pragma once
// The modal dialog that chooses a conditional section marker's operation (IF, IF NOT,
// ELSE, END) and its build tags. TMlrConditionModel holds what it edits.
#include "gui/editor/dialogs/TMlrConditionModel.h"
#include "gui/platform/forms/TMlrForm.h"

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TMlrRVItemConditional;

class TwinCondition : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinCondition(QWidget* anOwner = nullptr);

    // The modal result (QDialog::Accepted for OK) with the chosen operation and condition.
    int InsertOperation(QString& anOperation, QString& aCondition);
    // No item: rejected at once. On OK the item takes the chosen operation and condition.
    int EditCondition(TMlrRVItemConditional* anItem);
    void FillTagList(const QString& aTagsToCheck);
    void done(int r) override;

    TMlrConditionModel model;
    QListWidget* galOperations = nullptr;
    QStackedWidget* pcOperations = nullptr;
    QRadioButton* rbIf = nullptr;
    QRadioButton* rbIfNot = nullptr;
    QListWidget* lbConditions = nullptr;
    QLabel* lblManageTags = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void ShowPage(int aPage);
    // "Manage tags": the build tag window, then the list refilled with the checked tags kept.
    void ManageTags();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReadControls();
    void ShowModel();
};
