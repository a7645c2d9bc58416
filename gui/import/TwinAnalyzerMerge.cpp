/*
 * Shows a dialog that lists library items and merges them all into the one the user picks.
 * MergeItems fills the list and runs the dialog; the merge itself happens while it is still open,
 * when the merge button calls MergeQuery. Two tree signals keep the check mark, the current row
 * and the selection on the same item, and MergeQuery reads the selection. The dialog is accepted
 * only after the merge has succeeded; a failure leaves it open with its list intact.
 */
#include "gui/import/TwinAnalyzerMerge.h"

#include "libs/content/TMlrLibraryItems.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "libs/import/TMlrAnalyzerModifiers.h"
#include "gui/import/TwinImport.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/MlrShellPictures.h"
#include "gui/import/IMlrImportHost.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TwinAnalyzerMerge", aText); }

enum { ColCaption, ColId };

// Check boxes of the list drawn as radio buttons: one item is chosen.
class RadioChecks : public QProxyStyle {
public:
    // Swaps only the look of the item check box; every other element is drawn as before. That just
    // one row stays checked is the work of ItemChanged, not of this style.
    void drawPrimitive(PrimitiveElement anElement, const QStyleOption* anOption, QPainter* aPainter,
                       const QWidget* aWidget) const override
    {
        QProxyStyle::drawPrimitive(anElement == PE_IndicatorItemViewItemCheck ? PE_IndicatorRadioButton : anElement, anOption,
                                   aPainter, aWidget);
    }
};

} // namespace

TwinAnalyzerMerge::TwinAnalyzerMerge(QWidget* anOwner, IMlrImportHost* aHost)
    : TMlrForm(anOwner, QStringLiteral("winAnalyzerMerge")),
      FSvcUserNotification(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
{
    InstallImportWaitWindow(aHost);
    setWindowTitle(Tr("Merge library items"));
    SetHeader(Tr("Merge multiple library items into one"), Tr("All the listed library items will be replaced by the selected one."),
              177);
    lblSelect = new QLabel(Tr("Select the final library item to merge to:"), this);
    Body()->addWidget(lblSelect);
    tlItems = new QTreeWidget(this);
    tlItems->setObjectName(QStringLiteral("tlItems"));
    tlItems->setColumnCount(2);
    tlItems->setHeaderLabels({Tr("Caption"), Tr("ID")});
    tlItems->setHeaderHidden(true);
    // The hidden column carries the ID, so a row keeps its identity when sorted by caption or when
    // two captions are equal.
    tlItems->setColumnHidden(ColId, true);
    tlItems->setRootIsDecorated(false);
    tlItems->setSelectionMode(QAbstractItemView::SingleSelection);
    tlItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlItems->setSortingEnabled(true);
    tlItems->sortByColumn(ColCaption, Qt::AscendingOrder);
    auto* radio = new RadioChecks;
    // setStyle does not take ownership, so the tree is made the parent and deletes the style.
    radio->setParent(tlItems);
    tlItems->setStyle(radio);
    Body()->addWidget(tlItems, 1);
    auto* warning = new QHBoxLayout;
    imgWarning = new QLabel(this);
    imgWarning->setPixmap(aHost ? aHost->LargePicture(190) : MlrShellPicture(190, 32));
    imgWarning->setAlignment(Qt::AlignTop);
    lblWarning = new QLabel(Tr("Only the selected item will remain in the project: merged library items will be removed and "
                               "replaced in the library and topics' contents. This action can't be undone."),
                            this);
    lblWarning->setWordWrap(true);
    warning->addWidget(imgWarning);
    warning->addWidget(lblWarning, 1);
    Body()->addLayout(warning);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnMerge = new QPushButton(Tr("Merge items"), this);
    btnCancel = new QPushButton(Tr("Cancel"), this);
    // With auto-default off, focus on this button does not make it the default one, so Enter goes
    // to Cancel and an irreversible merge needs a deliberate press.
    btnMerge->setAutoDefault(false);
    btnCancel->setDefault(true);
    buttons->addWidget(btnMerge);
    buttons->addWidget(btnCancel);
    Body()->addLayout(buttons);
    resize(440, 400);
    setMinimumSize(size());

    connect(btnMerge, &QPushButton::clicked, this, [this] {
        if (MergeQuery())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Moving to a row by mouse or keyboard checks it, which in turn fires itemChanged and unchecks
    // the others. The current item is null when the list is cleared.
    connect(tlItems, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* aCurrent) {
        if (aCurrent && aCurrent->checkState(ColCaption) != Qt::Checked)
            aCurrent->setCheckState(ColCaption, Qt::Checked);
    });
    connect(tlItems, &QTreeWidget::itemChanged, this, &TwinAnalyzerMerge::ItemChanged);
}

TwinAnalyzerMerge::~TwinAnalyzerMerge() = default;

// Without a notification service the message is dropped; callers get no sign of it.
void TwinAnalyzerMerge::Notify(const QString& aText, int aType)
{
    if (FSvcUserNotification)
        FSvcUserNotification->NotifyUser(aText, static_cast<TMlrMsgDlgType>(aType), MlrButton(mbOK));
}

// Acts only on a row that has just become checked. With rows A, B and C and A checked, checking C
// unchecks A and makes C current and selected.
void TwinAnalyzerMerge::ItemChanged(QTreeWidgetItem* anItem, int aColumn)
{
    if (FChecking || aColumn != ColCaption || anItem->checkState(ColCaption) != Qt::Checked)
        return;
    // The setCheckState calls below emit itemChanged again; the flag makes those nested calls
    // return at once.
    FChecking = true;
    for (int i = 0; i < tlItems->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* other = tlItems->topLevelItem(i); other != anItem)
            other->setCheckState(ColCaption, Qt::Unchecked);
    tlItems->setCurrentItem(anItem);
    anItem->setSelected(true);
    FChecking = false;
}

void TwinAnalyzerMerge::Fill(const QStringList& anIdList)
{
    // Sorting comes first and duplicates are then dropped: "b", "a", "b" becomes "a", "b", giving
    // two rows. This list, which includes the item later chosen, is what MergeQuery passes on.
    FMergedItems = anIdList;
    FMergedItems.sort();
    FMergedItems.removeDuplicates();
    FSelectedItem.clear();
    tlItems->clear();
    FChecking = true;
    for (const QString& id : FMergedItems) {
        auto* node = new QTreeWidgetItem;
        // Without the library the caption is empty and the kind is 0, but the row still gets its
        // ID.
        const QString caption = MlrLibraryItems ? MlrLibraryItems->GetItemCaption(id) : QString();
        node->setText(ColCaption, caption);
        node->setText(ColId, id);
        node->setToolTip(ColCaption, caption);
        node->setIcon(ColCaption, QIcon(MlrLibraryPicture(MlrLibraryItems ? MlrLibraryItems->GetItemKind(id) : 0, 16)));
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        node->setCheckState(ColCaption, Qt::Unchecked);
        tlItems->addTopLevelItem(node);
    }
    FChecking = false;
    tlItems->setCurrentItem(nullptr);
    FitCaptionColumn();
}

// Returns the dialog's result: accepted means the merge is already done, so the caller has nothing
// left to apply.
int TwinAnalyzerMerge::MergeItems(const QStringList& anIdList)
{
    Fill(anIdList);
    return exec();
}

bool TwinAnalyzerMerge::MergeQuery()
{
    try {
        const QList<QTreeWidgetItem*> selected = tlItems->selectedItems();
        if (selected.isEmpty()) {
            Notify(Tr("No item has been selected. Select an item to merge to."), mtError);
            return false;
        }
        const QString id = selected.first()->text(ColId);
        if (id.isEmpty()) {
            Notify(Tr("Unable to get item's ID. Select an item to merge to."), mtError);
            return false;
        }
        FSelectedItem = id;
        // Neither button can be clicked while the merge runs.
        btnMerge->setEnabled(false);
        btnCancel->setEnabled(false);
        bool merged = false;
        {
            // The destructor enables the buttons again on every way out of this block, an
            // exception included, and before any message below is shown.
            struct Enable {
                TwinAnalyzerMerge* w;
                ~Enable()
                {
                    w->btnMerge->setEnabled(true);
                    w->btnCancel->setEnabled(true);
                }
            } enable{this};
            merged = MlrMergeLibraryItems(FMergedItems, FSelectedItem);
        }
        if (!merged) {
            Notify(Tr("An error occurred while analyzing this project"), mtError);
            return false;
        }
        // Reached only after a successful merge, which may have changed the contents of the topic
        // on show.
        if (IMlrDialogHost* host = DialogHost())
            host->UpdateShownTopicEditor();
        Notify(Tr("Items have been merged throughout the project."), mtInformation);
        return true;
    } catch (const std::exception& e) {
        // The exception stops here, and returning false keeps the dialog open.
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            log->LogException(e, QStringLiteral("TwinAnalyzerMerge.FormCloseQuery"));
        Notify(Tr("An error occurred while analyzing this project"), mtError);
        return false;
    }
}

// Makes the column as wide as its longest caption but never narrower than the view: with a view of
// 420, contents of 300 give 420, while contents of 600 stay at 600 and scroll.
void TwinAnalyzerMerge::FitCaptionColumn()
{
    tlItems->resizeColumnToContents(ColCaption);
    if (tlItems->columnWidth(ColCaption) < tlItems->viewport()->width())
        tlItems->setColumnWidth(ColCaption, tlItems->viewport()->width());
}

void TwinAnalyzerMerge::resizeEvent(QResizeEvent* anEvent)
{
    TMlrForm::resizeEvent(anEvent);
    // The width set by Fill depends on the view's size at that moment, so it is worked out again
    // after each resize.
    FitCaptionColumn();
}
