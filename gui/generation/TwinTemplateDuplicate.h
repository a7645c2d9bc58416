#pragma once
// "Duplicate template": the name of a copy of a template and, for a report template, its
// kind ("PDF" or "Word"). It changes nothing on disk: the template editor makes the copy.
#include "libs/content/TMlrTemplates.h"
#include "gui/generation/TMlrCheckedForm.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TwinTemplateDuplicate : public TMlrCheckedForm {
    Q_OBJECT
public:
    explicit TwinTemplateDuplicate(QWidget* anOwner = nullptr);

    // Shows the dialog modally; on mrOk the new name (filtered, spaces kept) and kind.
    int DuplicateTemplate(const TMlrTemplateInfo& aTemplate, QString& aNewTemplateName, QString& aNewTemplateKind);
    // The dialog set up on the template without showing it (DuplicateTemplate's first step).
    void Prepare(const TMlrTemplateInfo& aTemplate);
    // The kind the radio buttons choose; the template's own kind when they are hidden.
    QString ChosenKind() const;

    QLineEdit* edName = nullptr;
    QGroupBox* grpKind = nullptr;
    QRadioButton* rbPdf = nullptr;
    QRadioButton* rbWord = nullptr;
    QPushButton* btnDuplicate = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    QString OkError() const override;

private:
    TMlrTemplateInfo FCurrentTemplate;
};
