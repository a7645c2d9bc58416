/*
 * Shows the dictionaries with check boxes and applies the changed ones on OK. The constructor
 * fills the list box and FRows side by side, and done compares the two row by row.
 */
#include "gui/editor/dialogs/TwinSpellingOptions.h"

#include "libs/editor/TMlrDictionaries.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TwinSpellingOptions::TwinSpellingOptions(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winSpellingOptions"))
{
    setWindowTitle(tr("Spelling options"));
    SetHeader(tr("Spelling options"), tr("Choose the dictionaries the spelling check uses."));
    Body()->addWidget(new QLabel(tr("Active dictionaries:"), this));
    lbDictionaries = new QListWidget(this);
    lbDictionaries->setObjectName(QStringLiteral("lbDictionaries"));
    Body()->addWidget(lbDictionaries, 1);
    Body()->addLayout(MlrOkCancelRow(this, btnOk, btnCancel));
    resize(420, 380);
    setMinimumSize(360, 320);
    // Without the dictionaries object the list stays empty and the window still opens.
    if (!MlrDictionaries)
        return;
    for (const TMlrDictionaryInfo& d : MlrDictionaries->GetDictionariesList()) {
        auto* item = new QListWidgetItem(d.name, lbDictionaries);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(d.active ? Qt::Checked : Qt::Unchecked);
        FRows << std::pair{d.localeid, d.active};
    }
}

void TwinSpellingOptions::done(int r)
{
    // SwitchDictionaryStatus gets a locale but no wanted state, so calling it for an unchanged row
    // would flip that row. Item i and FRows[i] match because both were appended in the same pass.
    if (r == QDialog::Accepted && MlrDictionaries)
        for (int i = 0; i < FRows.size(); ++i)
            if ((lbDictionaries->item(i)->checkState() == Qt::Checked) != FRows[i].second)
                MlrDictionaries->SwitchDictionaryStatus(FRows[i].first);
    TMlrForm::done(r);
}
