/*
 * Runs a modal dialog over a TMlrConditionModel: the controls are filled from the model, and the
 * model is read back from them before it is used. Both the insert and the edit call set up the
 * model, show it, run the dialog and read the controls again; only the edit call writes to an
 * item, and only after OK. The gallery row, the stacked page and the model's page share one
 * numbering, which ShowPage keeps in step.
 */
#include "gui/editor/dialogs/TwinCondition.h"

#include "libs/editor/MlrRVItems.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/editor/dialogs/TwinManageBuildTags.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel* WrappedLabel(const QString& aText, QWidget* aParent)
{
    auto* label = new QLabel(aText, aParent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return label;
}

} // namespace

TwinCondition::TwinCondition(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winCondition"))
{
    SetHeader(tr("Insert / Edit conditional section"), tr("Specify the kind of conditional operation and its associated condition."), 29);
    auto* middle = new QHBoxLayout();
    Body()->addLayout(middle, 1);
    auto* left = new QVBoxLayout();
    left->addWidget(new QLabel(tr("Operation"), this));
    // The order of the entries must match the pages added below (0 IF, 1 ELSE, 2 END), because the
    // row number is used as the page number.
    galOperations = MlrGallery(
        this, {{"If", "Insert a IF or IF NOT statement"}, {"Else", "Insert and ELSE statement"}, {"End", "Close the previous statement"}},
        "TwinCondition");
    left->addWidget(galOperations);
    middle->addLayout(left);

    pcOperations = new QStackedWidget(this);
    middle->addWidget(pcOperations, 1);
    auto* ifPage = new QWidget(pcOperations);
    auto* il = new QVBoxLayout(ifPage);
    rbIf = new QRadioButton(tr("IF: the following tags are included"), ifPage);
    rbIfNot = new QRadioButton(tr("IF NOT: the following tags are not included"), ifPage);
    rbIf->setChecked(true);
    il->addWidget(rbIf);
    il->addWidget(rbIfNot);
    il->addWidget(new QLabel(tr("Current build tags include:"), ifPage));
    lbConditions = new QListWidget(ifPage);
    il->addWidget(lbConditions, 1);
    lblManageTags = new QLabel(QStringLiteral("<a href=\"tags\">%1</a>").arg(tr("Manage tags")), ifPage);
    il->addWidget(lblManageTags);
    pcOperations->addWidget(ifPage);
    pcOperations->addWidget(WrappedLabel(
        tr("Follows an If operation. Content defined after an Else operation will be included only if the previous If operation is False."),
        pcOperations));
    pcOperations->addWidget(WrappedLabel(
        tr("Closes and clears any open conditional section. All content after the End operation will be included everywhere."), pcOperations));

    Body()->addLayout(MlrOkCancelRow(this, btnOk, btnCancel));
    resize(560, 440);
    setMinimumSize(520, 400);

    connect(galOperations, &QListWidget::currentRowChanged, this, [this](int r) { ShowPage(r); });
    connect(lblManageTags, &QLabel::linkActivated, this, [this] { ManageTags(); });
}

// Works from both sides: a click in the gallery arrives here through its signal, and a call from
// code moves the gallery too. That move signals again, but the second call finds the row already
// right and stops.
void TwinCondition::ShowPage(int aPage)
{
    // The gallery reports -1 when no row is current; the page then stays as it is.
    if (aPage < 0 || aPage > 2)
        return;
    pcOperations->setCurrentIndex(aPage);
    if (galOperations->currentRow() != aPage)
        galOperations->setCurrentRow(aPage);
}

void TwinCondition::FillTagList(const QString& aTagsToCheck)
{
    model.FillTagList(aTagsToCheck);
    ShowModel();
}

void TwinCondition::ShowModel()
{
    lbConditions->setUpdatesEnabled(false);
    lbConditions->clear();
    // The two lists run in parallel: checked[i] is the state of tags[i].
    for (int i = 0; i < model.tags.size(); ++i) {
        auto* item = new QListWidgetItem(model.tags[i], lbConditions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(model.checked[i] ? Qt::Checked : Qt::Unchecked);
    }
    lbConditions->setUpdatesEnabled(true);
    (model.ifNot ? rbIfNot : rbIf)->setChecked(true);
    ShowPage(model.page);
}

void TwinCondition::ReadControls()
{
    // The page number is cast to the enumeration, so its values must follow the order of the
    // pages.
    model.page = TMlrConditionModel::Page(pcOperations->currentIndex());
    model.ifNot = rbIfNot->isChecked();
    for (int i = 0; i < lbConditions->count() && i < model.checked.size(); ++i)
        model.checked[i] = lbConditions->item(i)->checkState() == Qt::Checked;
}

int TwinCondition::InsertOperation(QString& anOperation, QString& aCondition)
{
    setWindowTitle(tr("Insert conditional operation"));
    model.page = TMlrConditionModel::pgIf;
    model.ifNot = false;
    FillTagList({});
    const int result = exec();
    // Read after a cancel too, so both results are filled whatever the answer; the caller has to
    // look at the returned value before using them.
    ReadControls();
    anOperation = model.Operation();
    aCondition = model.Condition();
    return result;
}

int TwinCondition::EditCondition(TMlrRVItemConditional* anItem)
{
    if (!anItem)
        return QDialog::Rejected;
    setWindowTitle(tr("Edit conditional operation"));
    model.Load(anItem->Operation(), anItem->Condition());
    ShowModel();
    const int result = exec();
    ReadControls();
    if (result == QDialog::Accepted) {
        anItem->SetOperation(model.Operation());
        anItem->SetCondition(model.Condition());
    }
    return result;
}

void TwinCondition::ManageTags()
{
    // Refilling the list shows the whole model again, including the page and the IF or IF NOT
    // choice. Without this reading, choices made since the dialog opened would be lost. If the tag
    // window is cancelled, the list isn't touched.
    ReadControls();
    const QString keep = model.CheckedTags();
    TwinManageBuildTags tags(this);
    if (tags.exec() == QDialog::Accepted)
        FillTagList(keep);
}

void TwinCondition::showEvent(QShowEvent* event)
{
    TMlrForm::showEvent(event);
    if (IMlrDialogHost* host = DialogHost())
        host->SaveCurrentFrame();
}

void TwinCondition::done(int r)
{
    if (r == QDialog::Accepted) {
        // CloseOk judges the model, so the controls must be read first. When closing is refused,
        // the base class isn't called and the dialog stays open; a cancel skips the test.
        ReadControls();
        if (MlrRefuseClose(model.CloseOk()))
            return;
    }
    TMlrForm::done(r);
}
