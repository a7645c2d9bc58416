/*
 * Collects files in a grid, lets the user choose how each is imported and into which folder, and
 * runs the import on OK. The model owns the rows, folders and options; edits in the widgets are
 * written to it, and ShowRows and ShowFolders redraw from it. Showing the window resets the model,
 * then fills the folders, then adds the files handed to ShowImportForFiles. The import runs inside
 * done(), before the window closes, with a progress bar fed by a callback. The end of the code
 * wraps the dialog in an interface and registers it with the topic editor's factories.
 */
#include "gui/editor/dialogs/TwinLibraryImport.h"

#include "libs/content/TMlrLibraryItems.h"
#include "libs/common/MlrException.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/IMlrTopicEditorWindows.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/editor/dialogs/TwinLibraryItem.h"
#include "gui/platform/forms/TMlrFileDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

namespace {

// The grid, with its invitation while it has no rows.
class TMlrImportGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    void paintEvent(QPaintEvent* anEvent) override
    {
        QTableWidget::paintEvent(anEvent);
        if (rowCount() > 0)
            return;
        // Opened on the viewport, the surface a table paints on, and after the base class has
        // painted, so the text lies on top of the empty grid.
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect(), Qt::AlignCenter,
                   QCoreApplication::translate("TwinLibraryImport", "<Add or Drag-and-drop files / folders to import>"));
    }
};

// A drop-down of the values the row allows; the choice goes to the model.
class TMlrChoiceDelegate : public QStyledItemDelegate {
public:
    using TChoices = std::function<QList<int>(int aRow)>;
    using TText = std::function<QString(int aValue)>;
    using TChosen = std::function<void(int aRow, int aValue)>;
    // The three functions are all the delegate knows of the dialog: which values a row allows, how
    // a value reads, and where a choice goes. That lets one class serve both the kind and the
    // source column.
    TMlrChoiceDelegate(QObject* aParent, TChoices aChoices, TText aText, TChosen aChosen)
        : QStyledItemDelegate(aParent), FChoices(std::move(aChoices)), FText(std::move(aText)), FChosen(std::move(aChosen))
    {
    }
    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem&, const QModelIndex& anIndex) const override
    {
        auto* box = new QComboBox(aParent);
        // The list is asked for when the editor opens, so it fits the row as it is then. The
        // number travels as item data, which keeps the choice independent of the translated text.
        for (int v : FChoices(anIndex.row()))
            box->addItem(FText(v), v);
        return box;
    }
    void setEditorData(QWidget* anEditor, const QModelIndex& anIndex) const override
    {
        auto* box = static_cast<QComboBox*>(anEditor);
        // findData gives -1 when the row's value is not among the choices; the first choice is
        // then shown instead.
        box->setCurrentIndex(std::max(0, box->findData(anIndex.data(Qt::UserRole))));
    }
    // The table's own model argument is left unused: the value goes to FChosen, and the cell's
    // text follows when the dialog redraws its rows.
    void setModelData(QWidget* anEditor, QAbstractItemModel*, const QModelIndex& anIndex) const override
    {
        auto* box = static_cast<QComboBox*>(anEditor);
        // A box without choices has index -1 and reports nothing.
        if (box->currentIndex() >= 0)
            FChosen(anIndex.row(), box->currentData().toInt());
    }

private:
    TChoices FChoices;
    TText FText;
    TChosen FChosen;
};

// Paths of the dropped items that are on this computer, in the order given. Web addresses are
// skipped, and a null or URL-free drop gives an empty list, which the event filter takes as a
// refusal. Folders come through like files.
QStringList LocalFiles(const QMimeData* aMime)
{
    QStringList files;
    if (aMime && aMime->hasUrls())
        for (const QUrl& url : aMime->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

TwinLibraryImport::TwinLibraryImport(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winLibraryImport"))
{
    setWindowTitle(tr("Library item import"));
    SetHeader(tr("Import files into the library"), tr("Add the files to import, choose how each one is imported, then click OK."), 61);

    // Holds the toolbar, the grid and the options, so that SetBusy can disable them in one step.
    // The progress bar and the buttons are added to the body outside it.
    pnlLayout = new QWidget(this);
    auto* layout = new QVBoxLayout(pnlLayout);
    layout->setContentsMargins(0, 0, 0, 0);
    Body()->addWidget(pnlLayout, 1);

    tbImport = new QToolBar(tr("Import items"), this);
    tbImport->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actnAddFiles = tbImport->addAction(tr("Add files..."), this, [this] { AddFilesExecute(); });
    actnRemoveItems = tbImport->addAction(tr("Remove items"), this, [this] { RemoveItemsExecute(); });
    auto* update = new QMenu(tr("Update selection"), this);
    actnTogglePictureImageMap = update->addAction(tr("Toggle picture / image map"), this, [this] { TogglePictureImageMapExecute(); });
    actnToggleIncludedExternal = update->addAction(tr("Toggle included / external"), this, [this] { ToggleIncludedExternalExecute(); });
    actnUpdateSelection = update->menuAction();
    tbImport->addAction(actnUpdateSelection);
    // The menu's action does nothing by itself, so a plain click on the button has to open the
    // menu.
    if (auto* b = qobject_cast<QToolButton*>(tbImport->widgetForAction(actnUpdateSelection)))
        b->setPopupMode(QToolButton::InstantPopup);
    // Tool buttons show the icon text, and the one Qt derives from the text loses its "...".
    // Setting it explicitly keeps the dots.
    for (QAction* a : {actnAddFiles, actnRemoveItems})
        a->setIconText(a->text());
    layout->addWidget(tbImport);

    grdItems = new TMlrImportGrid(0, 5, this);
    grdItems->setObjectName(QStringLiteral("grdItems"));
    grdItems->setHorizontalHeaderLabels({tr("Name"), tr("Import As"), tr("Source"), tr("File Path"), tr("Initial Item Kind")});
    // This column and the next are filled by ShowRows but not shown; the path appears as the name
    // cell's tool tip.
    grdItems->setColumnHidden(colFilePath, true);
    grdItems->setColumnHidden(colInitialKind, true);
    grdItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdItems->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    grdItems->verticalHeader()->hide();
    grdItems->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    grdItems->horizontalHeader()->setSectionResizeMode(colImportAs, QHeaderView::ResizeToContents);
    grdItems->horizontalHeader()->setSectionResizeMode(colSource, QHeaderView::ResizeToContents);
    grdItems->setAcceptDrops(true);
    grdItems->viewport()->setAcceptDrops(true);
    // Drag and drop events of a table reach its viewport, so this is where they are caught before
    // the table handles them.
    grdItems->viewport()->installEventFilter(this);
    grdItems->setItemDelegateForColumn(
        colImportAs, new TMlrChoiceDelegate(
                         this, [this](int r) { return TwinLibraryImportModel::ImportAsChoices(model.Rows.at(r).InitialKind); },
                         &TwinLibraryImportModel::KindText, [this](int r, int v) {
                             // The model changes at once, but the redraw is queued: this runs from
                             // setModelData, while the editor is still handing over its value, and
                             // ShowRows rewrites the very cell being edited.
                             model.SetImportAs(r, v);
                             QMetaObject::invokeMethod(this, [this] { ShowRows(); }, Qt::QueuedConnection);
                         }));
    // What a row offers here depends on its present ImportAs, whereas the list in the other column
    // comes from its InitialKind.
    grdItems->setItemDelegateForColumn(
        colSource, new TMlrChoiceDelegate(
                       this, [this](int r) { return TwinLibraryImportModel::SourceChoices(model.Rows.at(r).ImportAs); },
                       &TwinLibraryImportModel::SourceText, [this](int r, int v) {
                           model.SetSource(r, v);
                           QMetaObject::invokeMethod(this, [this] { ShowRows(); }, Qt::QueuedConnection);
                       }));
    // Takes over names typed by the user. ShowRows changes items too and raises the same signal,
    // so FShowingRows keeps its own writes from counting as edits. The kind and source columns are
    // left out because their delegates report to the model.
    connect(grdItems, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* anItem) {
        if (!FShowingRows && anItem->column() == colName && anItem->row() < static_cast<int>(model.Rows.size()))
            model.Rows[anItem->row()].Name = anItem->text();
    });
    connect(grdItems, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    layout->addWidget(grdItems, 1);

    auto* options = new QWidget(this);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(0, 4, 0, 0);
    optionsLayout->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(tr("Import options")), this));
    cbRelativePaths = new QCheckBox(tr("Set external files' paths as relative to the project path"), this);
    cbRelativePaths->setToolTip(tr("If unchecked, file paths will be absolute. This could cause problem when moving the project to "
                                   "another computer. If the project hasn't been saved yet, this option is grayed out."));
    connect(cbRelativePaths, &QCheckBox::toggled, this, [this](bool on) { model.RelativePaths = on; });
    optionsLayout->addWidget(cbRelativePaths);
    auto* folderRow = new QHBoxLayout();
    folderRow->addWidget(new QLabel(tr("Parent folder :"), this));
    cmbParentFolder = new QComboBox(this);
    cmbParentFolder->setMinimumWidth(220);
    connect(cmbParentFolder, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 while the box has no entry; the model then keeps its folder.
        if (i >= 0)
            model.FolderIndex = i;
    });
    folderRow->addWidget(cmbParentFolder, 1);
    // The "#" leads nowhere; it makes the text a link, so that a click raises linkActivated.
    lblCreateFolder = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(tr("Create folder...").toHtmlEscaped()), this);
    connect(lblCreateFolder, &QLabel::linkActivated, this, [this] { CreateFolderExecute(); });
    folderRow->addWidget(lblCreateFolder);
    optionsLayout->addLayout(folderRow);
    layout->addWidget(options);

    pbImport = new QProgressBar(this);
    pbImport->setTextVisible(false);
    pbImport->hide();
    Body()->addWidget(pbImport);
    Body()->addLayout(MlrOkCancelRow(this, btnOk, btnCancel));

    resize(620, 460);
    setMinimumSize(560, 400);
    UpdateActions();
}

int TwinLibraryImport::ShowImportForFiles(const QStringList& aFileList)
{
    // Kept aside until the window shows, since FormShow resets the model first and rows added now
    // would come too early.
    FFileListToImport = aFileList;
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

// A null list opens no window and gives 0.
int TwinLibraryImport::ShowImportForFiles(const QStringList* aFileList) { return aFileList ? ShowImportForFiles(*aFileList) : 0; }

void TwinLibraryImport::showEvent(QShowEvent* anEvent)
{
    TMlrForm::showEvent(anEvent);
    // A window restored from the task bar is shown again by the system: it keeps its state.
    if (!anEvent->spontaneous())
        FormShow();
}

void TwinLibraryImport::FormShow()
{
    model.Reset();
    pbImport->hide();
    pbImport->setValue(0);
    {
        // Blocked so that clearing the tick doesn't run the toggled handler and write to the model
        // just after its reset.
        const QSignalBlocker block(cbRelativePaths);
        cbRelativePaths->setChecked(false);
    }
    cbRelativePaths->setEnabled(model.RelativePathsAllowed);
    // Comes after Reset, since it shows the model's folders and the folder index.
    ShowFolders();
    model.AddFiles(FFileListToImport);
    // Used up, so that showing the window again without a new list doesn't add the same files
    // twice.
    FFileListToImport.clear();
    ShowRows();
}

void TwinLibraryImport::ShowFolders()
{
    // Without the block, refilling would change the model. Adding the first entry to an empty box
    // selects index 0, so with FolderIndex at 3 the handler would store 0, and the last line would
    // then select the wrong folder.
    const QSignalBlocker block(cmbParentFolder);
    cmbParentFolder->clear();
    for (const TMlrLibraryImportFolder& f : model.Folders)
        cmbParentFolder->addItem(f.Caption, f.Id);
    cmbParentFolder->setCurrentIndex(model.FolderIndex);
}

// Redraws the whole grid from the model, to be called after any change of the rows. The selection
// is kept by row number, not by item, so a caller that removes rows has to clear it beforehand.
void TwinLibraryImport::ShowRows()
{
    FShowingRows = true;
    // Read before the row count changes, because shrinking the table also drops rows from the
    // selection.
    const QList<int> selected = SelectedRows();
    grdItems->setRowCount(static_cast<int>(model.Rows.size()));
    const auto cell = [this](int r, int c, const QString& aText, const QVariant& aValue, bool anEditable) {
        QTableWidgetItem* item = grdItems->item(r, c);
        // Existing cells are reused, and new ones are made where the table has grown. setItem
        // gives the table ownership of the item.
        if (!item) {
            item = new QTableWidgetItem();
            grdItems->setItem(r, c, item);
        }
        item->setText(aText);
        item->setData(Qt::UserRole, aValue);
        item->setFlags(anEditable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    };
    for (int r = 0; r < static_cast<int>(model.Rows.size()); ++r) {
        const TMlrLibraryImportRow& row = model.Rows[r];
        cell(r, colName, row.Name, row.Name, true);
        cell(r, colImportAs, TwinLibraryImportModel::KindText(row.ImportAs), row.ImportAs, true);
        cell(r, colSource, TwinLibraryImportModel::SourceText(row.Source), row.Source, true);
        cell(r, colFilePath, row.FilePath, row.FilePath, false);
        cell(r, colInitialKind, QString::number(row.InitialKind), row.InitialKind, false);
        grdItems->item(r, colName)->setToolTip(row.FilePath);
    }
    {
        // Clearing and reselecting would otherwise run the selection handler for steps in between.
        // The view misses these signals too, which is why the viewport update and UpdateActions
        // are called by hand below. Row numbers past the end are dropped: with rows 1 and 4
        // selected and three rows left, row 1 alone is selected again.
        const QSignalBlocker block(grdItems->selectionModel());
        grdItems->clearSelection();
        for (int r : selected)
            if (r < grdItems->rowCount())
                grdItems->selectionModel()->select(grdItems->model()->index(r, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    FShowingRows = false;
    grdItems->viewport()->update();
    UpdateActions();
}

QList<int> TwinLibraryImport::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : grdItems->selectionModel()->selectedRows())
        rows << i.row();
    // selectedRows() promises no order, so the numbers are sorted before the model gets them.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TwinLibraryImport::UpdateActions()
{
    const bool any = !grdItems->selectionModel()->selectedRows().isEmpty();
    // Disabling the menu's own action greys its toolbar button as well.
    for (QAction* a : {actnRemoveItems, actnTogglePictureImageMap, actnToggleIncludedExternal, actnUpdateSelection})
        a->setEnabled(any);
}

void TwinLibraryImport::AddFilesExecute()
{
    mlr::forms::TMlrFileDialog* shared = DialogHost() ? DialogHost()->OpenDialog() : nullptr;
    if (!shared)
        return;
    mlr::forms::TMlrFileDialog& dialog = *shared;
    QStringList chosen;
    {
        const mlr::forms::TMlrFileDialogState kept(dialog);
        const bool multiple = dialog.AllowMultiSelect;
        // Puts the shared dialog's multiple selection back, even if Execute throws. Both this
        // guard and the kept state end with the inner block, so the dialog is released before the
        // files are added.
        const auto restore = qScopeGuard([&] { dialog.AllowMultiSelect = multiple; });
        dialog.AllowMultiSelect = true;
        dialog.Filter = TwinLibraryImportModel::AddFilesFilter();
        dialog.FilterIndex = 1;
        // A single choice may come in FileName alone, with Files empty. After a cancel the list
        // stays empty and the method ends below.
        if (dialog.Execute(this))
            chosen = dialog.Files.isEmpty() ? QStringList{dialog.FileName} : dialog.Files;
    }
    if (chosen.isEmpty())
        return;
    model.AddFilesOrWarn(chosen);
    ShowRows();
}

void TwinLibraryImport::DropFiles(const QStringList& aFiles)
{
    if (aFiles.isEmpty())
        return;
    // The same path as for files picked in the dialog, so both ways of adding treat a file alike.
    model.AddFilesOrWarn(aFiles);
    ShowRows();
}

void TwinLibraryImport::RemoveItemsExecute()
{
    // When the model removes nothing, the grid and its selection stay as they are.
    if (!model.RemoveRows(SelectedRows()))
        return;
    // Must come before ShowRows, which selects the same row numbers again. After removing row 1 of
    // three, that number would belong to the former row 2, and a second click would remove it.
    grdItems->clearSelection();
    ShowRows();
}

void TwinLibraryImport::TogglePictureImageMapExecute()
{
    model.TogglePictureImageMap(SelectedRows());
    // The rows stay in place, so ShowRows keeps them selected and the same command can be used on
    // them again.
    ShowRows();
}

void TwinLibraryImport::ToggleIncludedExternalExecute()
{
    model.ToggleIncludedExternal(SelectedRows());
    ShowRows();
}

void TwinLibraryImport::CreateFolderExecute()
{
    // The folder window may not exist. It is given the currently chosen folder as parent, and any
    // result other than mrOk leaves the list alone.
    if (!winLibraryItem || winLibraryItem->InsertFolder(model.ParentId()) != mrOk)
        return;
    // The order matters: the list is read again so that it can contain the new folder, then the
    // folder is selected by its id, and last the box is refilled from the model.
    model.ReadFolders();
    model.SelectFolder(winLibraryItem->LibraryItemId());
    ShowFolders();
}

void TwinLibraryImport::SetBusy(bool aBusy)
{
    // The buttons lie outside pnlLayout and need disabling separately; otherwise OK could start a
    // second import while the first is processing events.
    btnOk->setEnabled(!aBusy);
    btnCancel->setEnabled(!aBusy);
    pnlLayout->setEnabled(!aBusy);
    pbImport->setVisible(aBusy);
}

void TwinLibraryImport::Import()
{
    pbImport->setRange(0, static_cast<int>(model.Rows.size()));
    SetBusy(true);
    // Runs on an exception too, so the window is usable again before done() shows the error.
    const auto restore = qScopeGuard([this] { SetBusy(false); });
    model.Import([this](int aRow) {
        pbImport->setValue(aRow);
        // Lets the bar repaint while the import holds the main thread. User input is held back, so
        // no click or key press can act on the rows in the middle of the loop.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

// Both buttons and Escape pass through here, and nothing is imported unless the result is
// Accepted. The base call comes last, so exec() in ShowImportForFiles returns after the import has
// ended.
void TwinLibraryImport::done(int r)
{
    if (r == QDialog::Accepted) {
        // A failure that isn't the file's own ends the import; the dialog closes all the same.
        try {
            Import();
        } catch (const std::exception& e) {
            MlrDialogError(mlr::ExceptionMessage(e));
        }
        // Asked for after an exception as well, so files that had already failed are still named.
        // An empty text means there is nothing to report.
        const QString failed = model.FailedMessage();
        if (!failed.isEmpty())
            MlrDialogNotify(failed, mtWarning, MlrButton(mbOK));
    }
    TMlrForm::done(r);
}

bool TwinLibraryImport::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    if (aWatched != grdItems->viewport())
        return TMlrForm::eventFilter(aWatched, anEvent);
    switch (anEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag-enter event is derived from the drag-move event, so this one cast fits both
        // cases.
        auto* e = static_cast<QDragMoveEvent*>(anEvent);
        if (LocalFiles(e->mimeData()).isEmpty())
            e->ignore();
        else
            e->acceptProposedAction();
        // Returning true for a refused drag as well keeps the table from applying its own drop
        // rules.
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(anEvent);
        const QStringList files = LocalFiles(e->mimeData());
        // A drop without local files is swallowed without being accepted, and the rows don't
        // change.
        if (files.isEmpty())
            return true;
        e->acceptProposedAction();
        DropFiles(files);
        return true;
    }
    default:
        return TMlrForm::eventFilter(aWatched, anEvent);
    }
}

namespace {

// The topic editor's door: a dialog made for one drop.
class TMlrLibraryImportDoor : public IMlrLibraryImportWindow {
public:
    // Blocks until the dialog closes; true means it was closed with OK, not that each file was
    // imported.
    bool ShowImportForFiles(const QStringList& aFiles) override { return FWindow.ShowImportForFiles(aFiles) == mrOk; }
    // Read from the window held here, so the caller has to ask before it lets the door go.
    QStringList LastImportedIds() const override { return FWindow.LastImportedIds(); }

private:
    // The parent is looked up when the door is made, and the window is destroyed together with it.
    TwinLibraryImport FWindow{MlrDialogParent()};
};

} // namespace

void InstallLibraryImportWindow()
{
    // Registers a maker rather than a window: a new dialog is built per request, and the caller
    // owns it through the unique_ptr.
    TopicEditorFactories().LibraryImport = []() -> std::unique_ptr<IMlrLibraryImportWindow> {
        return std::make_unique<TMlrLibraryImportDoor>();
    };
}

// Empties the factory, so no new door can be made through it. Doors already handed out belong to
// their callers and are not touched.
void FreeLibraryImportWindow() { TopicEditorFactories().LibraryImport = {}; }
