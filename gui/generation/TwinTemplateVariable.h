#pragma once
// "Template Variable": creates or edits one variable of an HTML template in the caller's
// in-memory model. The id can be set only for a new variable; "Options :" (the choices,
// separated by "|") is shown only while the kind is "enum".
#include "libs/generation/templates/TMlrHtmlBasedTemplates.h"
#include "gui/generation/TMlrCheckedForm.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TwinTemplateVariable : public TMlrCheckedForm {
    Q_OBJECT
public:
    explicit TwinTemplateVariable(QWidget* anOwner = nullptr);

    // A new variable owned by the caller, null when cancelled.
    static std::unique_ptr<TMlrHtmlBasedTemplateVariable> NewVariable(TMlrHtmlBasedTemplateVariableList& aVariableList,
                                                                      QWidget* anOwner = nullptr);
    // True when the variable was changed (OK).
    static bool EditVariable(TMlrHtmlBasedTemplateVariableList& aVariableList, TMlrHtmlBasedTemplateVariable& aVariable,
                             QWidget* anOwner = nullptr);

    // The fields loaded from the variable; the id editable or not.
    void Load(TMlrHtmlBasedTemplateVariableList& aVariableList, TMlrHtmlBasedTemplateVariable& aVariable, bool isNew);
    // The fields written to the variable.
    void Store();

    QLineEdit* edId = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edDescription = nullptr;
    QComboBox* cbKind = nullptr;
    QLineEdit* edDefault = nullptr;
    QLabel* lblOptions = nullptr;
    QLineEdit* edOptions = nullptr;
    QLineEdit* edNameDE = nullptr;
    QLineEdit* edDescriptionDE = nullptr;
    QLineEdit* edNameFR = nullptr;
    QLineEdit* edDescriptionFR = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    QString OkError() const override;

private:
    void KindChanged();

    TMlrHtmlBasedTemplateVariableList* FCurrentVariableList = nullptr;
    TMlrHtmlBasedTemplateVariable* FCurrentVariable = nullptr;
    bool FNew = false;
};
