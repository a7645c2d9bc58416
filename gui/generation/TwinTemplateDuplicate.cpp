/*
 * Asks for the name and kind of a template's copy and hands them back; the copying itself is left
 * to the caller. Prepare stores the template and sets the controls, and must run before ChosenKind
 * or OkError, which read both. The shared dialog rules decide whether a kind is offered, what is
 * wrong with the input and what the final name is.
 */
#include "gui/generation/TwinTemplateDuplicate.h"

#include "gui/generation/TMlrTemplateDialogRules.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace rules = mlr::templatedialogs;

TwinTemplateDuplicate::TwinTemplateDuplicate(QWidget* anOwner) : TMlrCheckedForm(anOwner, QStringLiteral("winTemplateDuplicate"))
{
    setWindowTitle(QStringLiteral("Duplicate template"));
    SetHeader(QStringLiteral("Duplicate a template"), QStringLiteral("Specify the new template's properties"));
    auto* form = new QFormLayout();
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    form->addRow(QStringLiteral("New template name :"), edName);
    Body()->addLayout(form);
    grpKind = new QGroupBox(QStringLiteral("New template kind :"), this);
    grpKind->setObjectName(QStringLiteral("grpKind"));
    auto* kinds = new QHBoxLayout(grpKind);
    rbPdf = new QRadioButton(QStringLiteral("PDF"), grpKind);
    rbPdf->setObjectName(QStringLiteral("rbPdf"));
    rbWord = new QRadioButton(QStringLiteral("Word"), grpKind);
    rbWord->setObjectName(QStringLiteral("rbWord"));
    kinds->addWidget(rbPdf);
    kinds->addWidget(rbWord);
    kinds->addStretch(1);
    Body()->addWidget(grpKind);
    Body()->addStretch(1);
    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    btnDuplicate = new QPushButton(QStringLiteral("Duplicate"), this);
    btnDuplicate->setObjectName(QStringLiteral("btnDuplicate"));
    btnDuplicate->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    footer->addWidget(btnDuplicate);
    footer->addWidget(btnCancel);
    Body()->addLayout(footer);
    connect(btnDuplicate, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    resize(420, 240);
}

void TwinTemplateDuplicate::Prepare(const TMlrTemplateInfo& aTemplate)
{
    FCurrentTemplate = aTemplate;
    edName->clear();
    const bool report = rules::DuplicateOffersKind(aTemplate);
    grpKind->setVisible(report);
    // Case does not matter, so "WORD" selects Word; every other kind, an empty one included,
    // selects PDF.
    const bool word = aTemplate.kind.compare(QLatin1String("word"), Qt::CaseInsensitive) == 0;
    rbWord->setChecked(word);
    // A checked radio button in an exclusive group ignores setChecked(false). Going from Word to
    // PDF, the call above leaves Word on, and checking PDF here is what clears it.
    rbPdf->setChecked(!word);
}

QString TwinTemplateDuplicate::ChosenKind() const
{
    // Where no choice is offered the group is hidden, so its buttons are ignored and the copy
    // keeps the template's kind.
    if (!rules::DuplicateOffersKind(FCurrentTemplate))
        return FCurrentTemplate.kind;
    return rbPdf->isChecked() ? QStringLiteral("pdf") : rbWord->isChecked() ? QStringLiteral("word") : QString();
}

int TwinTemplateDuplicate::DuplicateTemplate(const TMlrTemplateInfo& aTemplate, QString& aNewTemplateName, QString& aNewTemplateKind)
{
    // Cleared before the dialog runs, so a cancelled dialog leaves both results empty.
    aNewTemplateName.clear();
    aNewTemplateKind.clear();
    Prepare(aTemplate);
    const int result = exec();
    if (result == mrOk) {
        aNewTemplateName = rules::DuplicateName(edName->text());
        aNewTemplateKind = ChosenKind();
    }
    return result;
}

// Uses the same ChosenKind as the result, so the kind checked is the kind handed back.
QString TwinTemplateDuplicate::OkError() const { return rules::DuplicateError(FCurrentTemplate, edName->text(), ChosenKind()); }
