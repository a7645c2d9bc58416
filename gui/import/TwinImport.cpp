/*
 * Builds the window's two pages and turns what is entered there into a file list and options for
 * TMlrImportRun. The split rows are a view of FSplitLevels: a change by the user goes into it and
 * ShowLevels draws it back, with FUpdatingCheck and blocked spin box signals breaking the loop. On
 * the folder page Refresh fills the list of ticked files, and typing another path empties it.
 * ImportClicked collects the input through FileList and Options, runs the import with the window
 * disabled and closes or refocuses by the result.
 */
#include "gui/import/TwinImport.h"

#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/import/IMlrImportHost.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The context is fixed here, so static methods and the helpers below find their texts in the same
// place as the window does.
QString Tr(const char* aText) { return QCoreApplication::translate("TwinImport", aText); }

// A flat button that reads like a link.
QPushButton* Link(const QString& aCaption, const QString& aName, QWidget* aParent)
{
    // palette(link) follows the palette in force, so the text keeps the theme's link colour.
    auto* link = new QPushButton(aCaption, aParent);
    link->setObjectName(aName);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); text-align: left; border: none; padding: 0 }"));
    return link;
}

// A path box with its ellipsis button.
QHBoxLayout* PathRow(QLineEdit*& aBox, QToolButton*& aButton, const QString& aBoxName, const QString& aButtonName,
                     const QString& aCaption, const QString& aHint, QWidget* aParent)
{
    // aBox and aButton are references to the window's members, which point to real widgets only
    // after this call. The row has no parent yet; the caller's addLayout takes it over.
    aBox = new QLineEdit(aParent);
    aBox->setObjectName(aBoxName);
    aButton = new QToolButton(aParent);
    aButton->setObjectName(aButtonName);
    aButton->setText(QStringLiteral("..."));
    aButton->setToolTip(aCaption + QStringLiteral(": ") + aHint);
    auto* row = new QHBoxLayout;
    row->addWidget(aBox, 1);
    row->addWidget(aButton);
    return row;
}

} // namespace

TwinImport::TwinImport(QWidget* anOwner, IMlrImportHost* aHost) : TMlrForm(anOwner, QStringLiteral("winImport"))
{
    InstallImportWaitWindow(aHost);
    setWindowTitle(Tr("Import files and folders"));
    SetHeader(Tr("Import into a Manulore project"),
              Tr("Specify the files, folders and settings to import into a new or existing project."), 61);

    auto* middle = new QHBoxLayout;
    Body()->addLayout(middle, 1);

    // The gallery: one group, two items, one chosen at a time.
    auto* gallery = new QVBoxLayout;
    auto* galleryTitle = new QLabel(Tr("Import..."), this);
    galleryTitle->setStyleSheet(QStringLiteral("font-weight: bold"));
    gallery->addWidget(galleryTitle);
    galImport = new QListWidget(this);
    galImport->setObjectName(QStringLiteral("galImport"));
    galImport->setSelectionMode(QAbstractItemView::SingleSelection);
    galImport->setFixedWidth(170);
    auto* group = new QListWidgetItem(Tr("Import"), galImport);
    // Without flags the heading can't be selected, but it still takes row 0. That is why gallery
    // rows and page indexes differ by one throughout.
    group->setFlags(Qt::NoItemFlags);
    QFont groupFont = group->font();
    groupFont.setBold(true);
    group->setFont(groupFont);
    auto* fileItem = new QListWidgetItem(Tr("File"), galImport);
    fileItem->setToolTip(Tr("Import a specific file"));
    auto* folderItem = new QListWidgetItem(Tr("Folder"), galImport);
    folderItem->setToolTip(Tr("Import all known files in a specific folder"));
    gallery->addWidget(galImport, 1);
    middle->addLayout(gallery);

    pcImport = new QStackedWidget(this);
    pcImport->setObjectName(QStringLiteral("pcImport"));
    middle->addWidget(pcImport, 1);

    // --- "File"
    auto* filePage = new QWidget(pcImport);
    filePage->setObjectName(QStringLiteral("tsFile"));
    auto* fileLayout = new QVBoxLayout(filePage);
    fileLayout->addWidget(new QLabel(Tr("Select file"), filePage));
    fileLayout->addLayout(PathRow(edtFile, btnPickFile, QStringLiteral("edtFile"), QStringLiteral("btnPickFile"), Tr("Pick file"),
                                  Tr("Pick a file to import"), filePage));
    chkSplit = new QCheckBox(Tr("Try to split document into multiple topics"), filePage);
    chkSplit->setObjectName(QStringLiteral("chkSplit"));
    // Stays disabled until FilePathChanged finds a file that can be split.
    chkSplit->setEnabled(false);
    fileLayout->addWidget(chkSplit);
    pnlSplit = new QWidget(filePage);
    pnlSplit->setObjectName(QStringLiteral("pnlSplit"));
    auto* splitLayout = new QHBoxLayout(pnlSplit);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    grpSplitMode = new QGroupBox(Tr("Split mode"), pnlSplit);
    grpSplitMode->setObjectName(QStringLiteral("rgSplitMode"));
    auto* modeLayout = new QVBoxLayout(grpSplitMode);
    rbSplitByFontSize = new QRadioButton(Tr("Split by font size"), grpSplitMode);
    rbSplitByFontSize->setObjectName(QStringLiteral("rbSplitByFontSize"));
    rbSplitByOutlineLevel = new QRadioButton(Tr("Split by outline level"), grpSplitMode);
    rbSplitByOutlineLevel->setObjectName(QStringLiteral("rbSplitByOutlineLevel"));
    // Set before the toggled connection exists, so ModeChanged doesn't run for it; FSplitLevels
    // keeps the mode it was constructed with.
    rbSplitByOutlineLevel->setChecked(true);
    modeLayout->addWidget(rbSplitByFontSize);
    modeLayout->addWidget(rbSplitByOutlineLevel);
    modeLayout->addStretch(1);
    splitLayout->addWidget(grpSplitMode);
    auto* levelsGroup = new QGroupBox(Tr("Split levels"), pnlSplit);
    auto* levelsLayout = new QVBoxLayout(levelsGroup);
    tlSplitLevels = new QTreeWidget(levelsGroup);
    tlSplitLevels->setObjectName(QStringLiteral("tlSplitLevels"));
    tlSplitLevels->setRootIsDecorated(false);
    tlSplitLevels->setColumnCount(2);
    tlSplitLevels->setHeaderLabels({Tr("Level"), FSplitLevels.ValueCaption()});
    for (int row = 0; row < TMlrImportSplitLevels::RowCount; ++row) {
        // ValueSpin and LevelChanged find a level by its position among the top-level items, so
        // the order of these rows must stay that of FSplitLevels.
        auto* item = new QTreeWidgetItem(tlSplitLevels, {Tr("Level %1").arg(row + 1)});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        auto* spin = new QSpinBox(tlSplitLevels);
        spin->setObjectName(QStringLiteral("spinLevel%1").arg(row + 1));
        spin->setRange(1, 999);
        tlSplitLevels->setItemWidget(item, 1, spin);
        // A user's edit goes straight into the model. The row is captured by value because the
        // loop variable is gone when the signal comes.
        connect(spin, &QSpinBox::valueChanged, this, [this, row](int aValue) { FSplitLevels.SetValue(row, aValue); });
    }
    tlSplitLevels->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    levelsLayout->addWidget(tlSplitLevels);
    splitLayout->addWidget(levelsGroup, 1);
    // Shown and hidden by the toggled signal of chkSplit, which starts unticked as well.
    pnlSplit->setVisible(false);
    fileLayout->addWidget(pnlSplit, 1);
    fileLayout->addStretch(0);
    pcImport->addWidget(filePage);

    // --- "Folder"
    auto* folderPage = new QWidget(pcImport);
    folderPage->setObjectName(QStringLiteral("tsFolder"));
    auto* folderLayout = new QVBoxLayout(folderPage);
    folderLayout->addWidget(new QLabel(Tr("Select folder"), folderPage));
    folderLayout->addLayout(PathRow(edtFolder, btnPickFolder, QStringLiteral("edtFolder"), QStringLiteral("btnPickFolder"),
                                    Tr("Pick Folder"), Tr("Pick a folder to import"), folderPage));
    auto* options = new QHBoxLayout;
    chkSubFolders = new QCheckBox(Tr("Include sub-folders"), folderPage);
    chkSubFolders->setObjectName(QStringLiteral("chkSubFolders"));
    lnkRefresh = Link(Tr("Refresh"), QStringLiteral("lnkRefresh"), folderPage);
    lnkRefresh->setToolTip(Tr("Refresh the list of importable files in the specified folder"));
    options->addWidget(chkSubFolders);
    options->addStretch(1);
    options->addWidget(lnkRefresh);
    folderLayout->addLayout(options);
    folderLayout->addWidget(new QLabel(Tr("Files to import"), folderPage));
    lstFiles = new QListWidget(folderPage);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    folderLayout->addWidget(lstFiles, 1);
    auto* checks = new QHBoxLayout;
    lnkCheckAll = Link(Tr("Check all"), QStringLiteral("lnkCheckAll"), folderPage);
    lnkCheckNone = Link(Tr("Check none"), QStringLiteral("lnkCheckNone"), folderPage);
    checks->addWidget(lnkCheckAll);
    checks->addWidget(lnkCheckNone);
    checks->addStretch(1);
    folderLayout->addLayout(checks);
    pcImport->addWidget(folderPage);

    // --- footer
    auto* buttons = new QDialogButtonBox(this);
    // The role only places the button: the accepted signal of the box isn't connected, so a click
    // doesn't close the window before ImportClicked knows the result.
    btnImport = buttons->addButton(Tr("Import"), QDialogButtonBox::AcceptRole);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setDefault(true);
    btnCancel = buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    Body()->addWidget(buttons);

    // Row 1 ("File") shows page 0 and row 2 ("Folder") page 1. The heading's row 0 and -1 for no
    // current row leave the page as it is.
    connect(galImport, &QListWidget::currentRowChanged, this, [this](int aRow) {
        if (aRow >= 1)
            pcImport->setCurrentIndex(aRow - 1);
    });
    connect(btnPickFile, &QToolButton::clicked, this, &TwinImport::PickFile);
    // textChanged also fires for setText, so a path set by PickFile is examined just like a typed
    // one.
    connect(edtFile, &QLineEdit::textChanged, this, &TwinImport::FilePathChanged);
    connect(chkSplit, &QCheckBox::toggled, pnlSplit, &QWidget::setVisible);
    // One connection is enough: the two radio buttons exclude each other, so this one toggles on a
    // switch in either direction.
    connect(rbSplitByOutlineLevel, &QRadioButton::toggled, this, &TwinImport::ModeChanged);
    connect(tlSplitLevels, &QTreeWidget::itemChanged, this, &TwinImport::LevelChanged);
    connect(btnPickFolder, &QToolButton::clicked, this, &TwinImport::PickFolder);
    // textEdited fires for typing only. The setText in PickFolder therefore doesn't empty the
    // list, and PickFolder calls Refresh itself.
    connect(edtFolder, &QLineEdit::textEdited, this, &TwinImport::FolderPathEdited);
    connect(lnkRefresh, &QPushButton::clicked, this, &TwinImport::Refresh);
    connect(lnkCheckAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(lnkCheckNone, &QPushButton::clicked, this, [this] { CheckAll(false); });
    connect(btnImport, &QPushButton::clicked, this, &TwinImport::ImportClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Brings the captions, ticks and values of FSplitLevels into the rows, which so far hold only
    // the widgets' own defaults.
    ShowLevels();
    ShowPage(0);
    resize(720, 480);
    setMinimumSize(size());
}

TwinImport::~TwinImport() = default;

void TwinImport::Execute(IMlrImportHost* aHost)
{
    // The window lives on the stack, and exec returns only once it was closed, so nothing is left
    // to free.
    TwinImport window(MlrDialogParent(), aHost);
    window.exec();
}

QString TwinImport::OpenDialogFilter()
{
    // The first entry unites the patterns of the specific ones below it; a new format has to be
    // added in both places.
    return QStringList{Tr("All documents|*.chm;*.doc;*.docx;*.epub;*.hlp;*.htm;*.html;*.rtf;*.txt"),
                       Tr("CHM help file  (*.chm)|*.chm"),
                       Tr("ePub eBook  (*.epub)|*.epub"),
                       Tr("WinHelp file  (*.hlp)|*.hlp"),
                       Tr("HTML file  (*.html;*.htm)|*.html;*.htm"),
                       Tr("Text file  (*.txt)|*.txt"),
                       Tr("Word document  (*.doc;*.docx;*.rtf)|*.doc;*.docx;*.rtf"),
                       Tr("All Files  (*.*)|*.*")}
        .join(QLatin1Char('|'));
}

TwinImport::TFolderPicker& TwinImport::FolderPicker()
{
    // One picker for the whole program: assigning through the returned reference changes it for
    // every window until it is assigned again.
    static TFolderPicker picker;
    return picker;
}

mlr::forms::TMlrFileDialog& TwinImport::OpenDialog()
{
    static mlr::forms::TMlrFileDialog standIn(mlr::forms::TMlrFileDialog::Kind::Open);
    // Both the host and its dialog may be absent; either case falls back to the static dialog,
    // which keeps its state between calls.
    mlr::forms::TMlrFileDialog* shared = DialogHost() ? DialogHost()->OpenDialog() : nullptr;
    return shared ? *shared : standIn;
}

void TwinImport::ShowPage(int anIndex)
{
    // The page is also set directly, because currentRowChanged doesn't fire when the row is
    // already the current one.
    galImport->setCurrentRow(anIndex + 1);
    pcImport->setCurrentIndex(anIndex);
}

int TwinImport::CurrentPage() const { return pcImport->currentIndex(); }

void TwinImport::showEvent(QShowEvent* event)
{
    // Starts every showing with the guard down, so that LevelChanged reacts to the user's ticks.
    FUpdatingCheck = false;
    TMlrForm::showEvent(event);
}

// --------------------------------------------------------------------- file page

void TwinImport::PickFile()
{
    mlr::forms::TMlrFileDialog& dialog = OpenDialog();
    // Has to be created before the filter is changed, as it keeps the state to put back. It lasts
    // to the end of the method, so FileName is read before the old state returns.
    const mlr::forms::TMlrFileDialogState keep(dialog);
    dialog.Filter = OpenDialogFilter();
    dialog.FilterIndex = 1;
    if (dialog.Execute(this))
        edtFile->setText(dialog.FileName);
}

void TwinImport::FilePathChanged()
{
    const bool can = MlrImportCanSplit(edtFile->text());
    // Unticking hides the split panel through the toggled signal and keeps Options from asking for
    // a split of a file that can't be split.
    if (!can)
        chkSplit->setChecked(false);
    chkSplit->setEnabled(can);
}

void TwinImport::ModeChanged()
{
    // Caption, ticks and values are all read from FSplitLevels again after the mode change, so the
    // rows show what it holds for the new mode.
    FSplitLevels.SetMode(rbSplitByOutlineLevel->isChecked() ? smOutlineLevel : smFontSize);
    ShowLevels();
}

void TwinImport::LevelChanged(QTreeWidgetItem* anItem, int aColumn)
{
    // ShowLevels ticks items itself, which fires this signal again; the guard ends that loop.
    // Column 1 holds the spin boxes, which report their changes on their own.
    if (FUpdatingCheck || aColumn != 0)
        return;
    FUpdatingCheck = true;
    FSplitLevels.SetChecked(tlSplitLevels->indexOfTopLevelItem(anItem), anItem->checkState(0) == Qt::Checked);
    // All rows are redrawn, not just the one ticked, so the window shows whatever the model made
    // of the change.
    ShowLevels();
    FUpdatingCheck = false;
}

QSpinBox* TwinImport::ValueSpin(int aRow) const
{
    // The cast relies on the constructor having put a QSpinBox into column 1 of each level row;
    // aRow must be below RowCount.
    return static_cast<QSpinBox*>(tlSplitLevels->itemWidget(tlSplitLevels->topLevelItem(aRow), 1));
}

void TwinImport::ShowLevels()
{
    // The former value is put back rather than false: when LevelChanged is the caller the guard is
    // already up and must stay up after this method.
    const bool was = FUpdatingCheck;
    FUpdatingCheck = true;
    tlSplitLevels->setUpdatesEnabled(false);
    tlSplitLevels->headerItem()->setText(1, FSplitLevels.ValueCaption());
    for (int row = 0; row < TMlrImportSplitLevels::RowCount; ++row) {
        tlSplitLevels->topLevelItem(row)->setCheckState(0, FSplitLevels.Checked(row) ? Qt::Checked : Qt::Unchecked);
        QSpinBox* spin = ValueSpin(row);
        // Without the blocker setValue would write back into FSplitLevels. A value outside 1 to
        // 999 is shown clipped, and the clipped number would replace the real one.
        const QSignalBlocker quiet(spin);
        spin->setValue(FSplitLevels.Value(row));
    }
    tlSplitLevels->setUpdatesEnabled(true);
    FUpdatingCheck = was;
}

// --------------------------------------------------------------------- folder page

void TwinImport::PickFolder()
{
    const QString caption = Tr("Select a folder to import");
    // An installed picker replaces Qt's dialog entirely. Both start from the folder in the box and
    // answer an empty text for a cancel, which leaves box and list untouched.
    const QString folder = FolderPicker() ? FolderPicker()(this, caption, edtFolder->text())
                                          : QFileDialog::getExistingDirectory(this, caption, edtFolder->text(),
                                                                              QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return;
    edtFolder->setText(folder);
    Refresh();
}

void TwinImport::FolderPathEdited()
{
    // The entries came from a scan of the former folder and don't belong to the path now being
    // typed. The underlined link shows that a new scan is due.
    lstFiles->clear();
    SetRefreshUnderlined(true);
}

void TwinImport::SetRefreshUnderlined(bool aValue)
{
    QFont font = lnkRefresh->font();
    font.setUnderline(aValue);
    lnkRefresh->setFont(font);
}

void TwinImport::Refresh()
{
    SetRefreshUnderlined(false);
    lstFiles->setUpdatesEnabled(false);
    lstFiles->clear();
    // The sub-folder box is read only here, so ticking it takes effect with the next refresh.
    // Every entry comes back ticked, and earlier unticking is lost.
    for (const QString& entry : MlrImportScanFolder(edtFolder->text(), chkSubFolders->isChecked())) {
        auto* item = new QListWidgetItem(entry, lstFiles);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    lstFiles->setUpdatesEnabled(true);
}

void TwinImport::CheckAll(bool aValue)
{
    for (int i = 0; i < lstFiles->count(); ++i)
        lstFiles->item(i)->setCheckState(aValue ? Qt::Checked : Qt::Unchecked);
}

// --------------------------------------------------------------------- import

QStringList TwinImport::FileList() const
{
    QStringList checked;
    for (int i = 0; i < lstFiles->count(); ++i)
        if (lstFiles->item(i)->checkState() == Qt::Checked)
            checked << lstFiles->item(i)->text();
    // The inputs of both pages are handed over, and the first argument tells which page counts.
    return MlrImportFileList(CurrentPage() == 0, edtFile->text(), edtFolder->text(), checked);
}

TMlrImportOptions TwinImport::Options() const
{
    TMlrImportOptions options;
    // These settings come from the file page whichever page is shown; ImportClicked tells the run
    // separately whether it is a single file.
    options.Split = chkSplit->isChecked();
    options.SplitMode = FSplitLevels.Mode();
    options.SplitLevels = FSplitLevels.Levels();
    return options;
}

void TwinImport::ImportClicked()
{
    // The importers let pending events through to keep the wait window painted: a second
    // click meanwhile must not start a second run.
    if (!isEnabled())
        return;
    // Collected before the window is disabled and before any importer runs, so the run works on a
    // fixed list.
    FFileList = FileList();
    bool done = false;
    setEnabled(false);
    try {
        done = TMlrImportRun().Confirm(FFileList, CurrentPage() == 0, Options());
    } catch (const std::exception& e) {
        // Confirm keeps importers' failures to itself; what is left must not reach the event loop.
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            log->LogException(e, QStringLiteral("TwinImport.ImportClicked"));
        if (auto notify = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
            notify->NotifyUser(QString::fromUtf8(e.what()), mtError, MlrButton(mbOK));
    } catch (...) {
        // An exception that isn't a std::exception carries no text to show, so it is only logged.
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            log->LogException(QStringLiteral("TwinImport.ImportClicked"));
    }
    // Reached after a failure too, since both handlers fall through to here. It must come before
    // setFocus, because a disabled window's boxes can't take the focus.
    setEnabled(true);
    if (done) {
        accept();
        return;
    }
    activateWindow();
    (CurrentPage() == 0 ? static_cast<QWidget*>(edtFile) : static_cast<QWidget*>(edtFolder))->setFocus();
}

void InstallImportWaitWindow(IMlrImportHost* aHost)
{
    // Only the address is kept, so the host's window must outlive its use by the importers. One
    // that is already installed is left alone.
    if (aHost && !MlrImportWait())
        MlrImportWait() = &aHost->WaitWindow();
}
