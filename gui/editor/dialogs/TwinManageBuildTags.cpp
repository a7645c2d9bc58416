/*
 * Edits a list of build tags held in the model and writes it back only on OK. The model is loaded
 * when the window is shown; each add or delete goes to the model first, and the list box is then
 * refilled from it, so the box holds no tags of its own. Both ways out end in done, which alone
 * decides whether the list is committed.
 */
#include "gui/editor/dialogs/TwinManageBuildTags.h"

#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TwinManageBuildTags::TwinManageBuildTags(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winManageBuildTags"))
{
    setWindowTitle(tr("Manage build tags"));
    SetHeader(tr("Insert / Delete build tags"), tr("Create new tags for conditional generation or delete existing tags."), 29);
    Body()->addWidget(new QLabel(tr("Tag list :"), this));
    lbTagList = new QListWidget(this);
    Body()->addWidget(lbTagList, 1);
    lblDeleteTag = new QLabel(QStringLiteral("<a href=\"delete\">%1</a>").arg(tr("Delete tag")), this);
    Body()->addWidget(lblDeleteTag);
    Body()->addWidget(new QLabel(tr("Add a tag :"), this));
    auto* addRow = new QHBoxLayout();
    edAddTag = new QLineEdit(this);
    btnAddTag = new QPushButton(QStringLiteral("+"), this);
    btnAddTag->setFixedWidth(32);
    addRow->addWidget(edAddTag, 1);
    addRow->addWidget(btnAddTag);
    Body()->addLayout(addRow);
    Body()->addLayout(MlrOkCancelRow(this, btnOk, btnCancel));
    resize(420, 440);
    setMinimumSize(380, 400);
    connect(btnAddTag, &QPushButton::clicked, this, [this] { AddTag(); });
    // editingFinished comes on Return and also when the box loses focus, so leaving the box adds
    // the typed tag; blank text is passed over here.
    connect(edAddTag, &QLineEdit::editingFinished, this, [this] {
        if (!edAddTag->text().trimmed().isEmpty())
            AddTag();
    });
    connect(lblDeleteTag, &QLabel::linkActivated, this, [this] { DeleteTag(); });
}

void TwinManageBuildTags::ShowList()
{
    // Rows follow the order of model.list, and DeleteTag relies on this when it passes the row
    // number as the index.
    lbTagList->clear();
    lbTagList->addItems(model.list);
}

void TwinManageBuildTags::AddTag()
{
    if (!MlrRefuseClose(model.Add(edAddTag->text())))
        edAddTag->clear();
    ShowList();
    edAddTag->selectAll();
}

void TwinManageBuildTags::DeleteTag()
{
    // With no current row this passes -1 to the model.
    MlrRefuseClose(model.Delete(lbTagList->currentRow()));
    ShowList();
}

void TwinManageBuildTags::showEvent(QShowEvent* event)
{
    TMlrForm::showEvent(event);
    if (IMlrDialogHost* host = DialogHost())
        host->SaveCurrentFrame();
    model.Load();
    ShowList();
}

void TwinManageBuildTags::done(int r)
{
    // Commit comes before the base call, which closes the window.
    if (r == QDialog::Accepted)
        model.Commit();
    TMlrForm::done(r);
}
