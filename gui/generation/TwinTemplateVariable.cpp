/*
 * Moves one template variable between the caller's object and a form of input fields. NewVariable
 * and EditVariable run the same steps: Load points the dialog at the list and the variable and
 * fills the fields, exec shows it, and Store copies the fields back only after mrOk. Until then
 * the variable is untouched, so a cancelled dialog leaves the model as it was. OkError passes the
 * id and name on screen to the shared rules, together with the list that Load remembered.
 */
#include "gui/generation/TwinTemplateVariable.h"

#include "gui/generation/TMlrTemplateDialogRules.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace rules = mlr::templatedialogs;

namespace {

// The object name lets the field be found by name, for instance with findChild; the parent widget
// owns it.
QLineEdit* Edit(QWidget* aParent, const char* aName)
{
    auto* e = new QLineEdit(aParent);
    e->setObjectName(QLatin1String(aName));
    return e;
}

// A translation group: "Name :" and "Description :".
QGroupBox* Translation(QWidget* aParent, const QString& aTitle, QLineEdit*& aName, QLineEdit*& aDescription, const char* aNameId,
                       const char* aDescriptionId)
{
    // The two new fields go back through the reference parameters, so the form's members point at
    // children of this group box, which deletes them.
    auto* box = new QGroupBox(aTitle, aParent);
    auto* form = new QFormLayout(box);
    aName = Edit(box, aNameId);
    aDescription = Edit(box, aDescriptionId);
    form->addRow(QStringLiteral("Name :"), aName);
    form->addRow(QStringLiteral("Description :"), aDescription);
    return box;
}

} // namespace

TwinTemplateVariable::TwinTemplateVariable(QWidget* anOwner) : TMlrCheckedForm(anOwner, QStringLiteral("winTemplateVariable"))
{
    setWindowTitle(QStringLiteral("Template Variable"));
    SetHeader(QStringLiteral("Manage a template variable"), QStringLiteral("Setup the template variable's properties."));
    auto* form = new QFormLayout();
    edId = Edit(this, "edId");
    edName = Edit(this, "edName");
    edDescription = Edit(this, "edDescription");
    cbKind = new QComboBox(this);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    cbKind->addItems(rules::VariableKinds());
    edDefault = Edit(this, "edDefault");
    edOptions = Edit(this, "edOptions");
    form->addRow(QStringLiteral("Id :"), edId);
    form->addRow(QStringLiteral("Name :"), edName);
    form->addRow(QStringLiteral("Description :"), edDescription);
    form->addRow(QStringLiteral("Kind :"), cbKind);
    form->addRow(QStringLiteral("Default value :"), edDefault);
    lblOptions = new QLabel(QStringLiteral("Options :"), this);
    form->addRow(lblOptions, edOptions);
    Body()->addLayout(form);
    auto* translations = new QHBoxLayout();
    translations->addWidget(Translation(this, QStringLiteral("German Translation"), edNameDE, edDescriptionDE, "edNameDE", "edDescriptionDE"));
    translations->addWidget(Translation(this, QStringLiteral("French Translation"), edNameFR, edDescriptionFR, "edNameFR", "edDescriptionFR"));
    Body()->addLayout(translations);
    Body()->addStretch(1);
    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    footer->addWidget(btnSave);
    footer->addWidget(btnCancel);
    Body()->addLayout(footer);
    // The value given to done is what NewVariable and EditVariable compare with mrOk after exec.
    connect(btnSave, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Connected after the kinds were added, so filling the list doesn't call KindChanged; the two
    // setVisible calls below give the hidden start state.
    connect(cbKind, &QComboBox::currentTextChanged, this, [this] { KindChanged(); });
    lblOptions->setVisible(false);
    edOptions->setVisible(false);
    resize(560, 420);
}

void TwinTemplateVariable::KindChanged()
{
    // Hiding the field doesn't empty it: options typed for "enum" are there again after a switch
    // to another kind and back.
    const bool isEnum = cbKind->currentText() == QLatin1String("enum");
    lblOptions->setVisible(isEnum);
    edOptions->setVisible(isEnum);
}

void TwinTemplateVariable::Load(TMlrHtmlBasedTemplateVariableList& aVariableList, TMlrHtmlBasedTemplateVariable& aVariable, bool isNew)
{
    // Addresses are kept, not copies, so the list and the variable must outlive the use of this
    // dialog.
    FCurrentVariableList = &aVariableList;
    FCurrentVariable = &aVariable;
    FNew = isNew;
    edId->setText(aVariable.FId);
    edId->setReadOnly(!isNew);
    edId->setEnabled(isNew);
    edName->setText(aVariable.FName);
    edDescription->setText(aVariable.FDescription);
    // A kind the list doesn't offer ("memo") is kept as it was.
    const QString kind = aVariable.GetKindAsString();
    if (cbKind->findText(kind) < 0)
        cbKind->addItem(kind);
    // Selecting by text works only for a text in the list, which is why a missing kind is added
    // first.
    cbKind->setCurrentText(kind);
    edDefault->setText(aVariable.FDefaultValue);
    edOptions->setText(aVariable.EnumValuesText());
    edNameDE->setText(aVariable.FNameDE);
    edDescriptionDE->setText(aVariable.FDescriptionDE);
    edNameFR->setText(aVariable.FNameFR);
    edDescriptionFR->setText(aVariable.FDescriptionFR);
    // Called directly because setCurrentText sends no signal when the kind is already the current
    // one.
    KindChanged();
}

void TwinTemplateVariable::Store()
{
    // Load must have run before, since it sets the pointer written through here.
    TMlrHtmlBasedTemplateVariable& v = *FCurrentVariable;
    if (FNew)
        v.FId = edId->text();
    v.FName = edName->text();
    v.FDescription = edDescription->text();
    v.SetKindFromString(cbKind->currentText());
    v.FDefaultValue = edDefault->text();
    // For other kinds FEnumValues keeps what it had. "a|b" gives two values and "a||b" three, the
    // middle one empty; an empty field is handled apart because split would return one empty
    // string instead of no values.
    if (v.FKind == TMlrHtmlBasedTemplateVariableKind::vkEnum)
        v.FEnumValues = edOptions->text().isEmpty() ? QStringList() : edOptions->text().split(QLatin1Char('|'));
    v.FNameDE = edNameDE->text();
    v.FDescriptionDE = edDescriptionDE->text();
    v.FNameFR = edNameFR->text();
    v.FDescriptionFR = edDescriptionFR->text();
}

std::unique_ptr<TMlrHtmlBasedTemplateVariable> TwinTemplateVariable::NewVariable(TMlrHtmlBasedTemplateVariableList& aVariableList,
                                                                                 QWidget* anOwner)
{
    // The variable isn't added to the list here. On cancel it is freed on return, otherwise the
    // caller takes it over.
    auto variable = std::make_unique<TMlrHtmlBasedTemplateVariable>();
    TwinTemplateVariable dialog(anOwner);
    dialog.Load(aVariableList, *variable, true);
    if (dialog.exec() != mrOk)
        return nullptr;
    dialog.Store();
    return variable;
}

bool TwinTemplateVariable::EditVariable(TMlrHtmlBasedTemplateVariableList& aVariableList, TMlrHtmlBasedTemplateVariable& aVariable,
                                        QWidget* anOwner)
{
    TwinTemplateVariable dialog(anOwner);
    dialog.Load(aVariableList, aVariable, false);
    if (dialog.exec() != mrOk)
        return false;
    dialog.Store();
    return true;
}

// Before Load there is no list to check against, and the answer is an empty string.
QString TwinTemplateVariable::OkError() const { return FCurrentVariableList ? rules::VariableError(*FCurrentVariableList, edId->text(), edName->text(), FNew) : QString(); }
