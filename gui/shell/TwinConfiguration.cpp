/*
 * Builds the options window and moves its values between the controls and a presenter, which
 * loads, applies and resets them. The constructor creates four tab pages; each showing then loads
 * the values into the controls, and closing with OK reads them back and applies them, while Cancel
 * leaves them unapplied. The browse buttons and reset links in between change just the edit
 * fields. Tools and folders are handled by index, so the caption tables, the control arrays and
 * the presenter's enumerations must keep the same order.
 */
#include "gui/shell/TwinConfiguration.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/shell/MlrErrorDisplay.h"
#include "gui/shell/TmodGeneral.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLabel* Link(const QString& aText, const QString& aName, QWidget* aParent)
{
    // The target is a mere placeholder: QLabel emits linkActivated on a click, and the handler
    // connected to that does the work. The text is escaped because it is put into markup.
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(aText.toHtmlEscaped()), aParent);
    label->setObjectName(aName);
    // The link can be reached by keyboard as well as by mouse.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

QPushButton* BrowseButton(const QString& aName, QWidget* aParent)
{
    auto* b = new QPushButton(QStringLiteral("..."), aParent);
    b->setObjectName(aName);
    b->setFixedWidth(32);
    return b;
}

QCheckBox* Check(const QString& aText, const QString& aName, QWidget* aParent)
{
    auto* c = new QCheckBox(aText, aParent);
    c->setObjectName(aName);
    return c;
}

// One line of the paths page: the label's text and the object name of its edit field.
struct FolderRow {
    const char* caption;
    const char* edit;
};
// The row number is cast to TMlrConfigurationFolder for a reset and indexes the folder values, so
// rows can't be reordered here alone.
const FolderRow kFolderRows[MlrConfigurationFolderCount] = {
    {"Default output path :", "edPathOutput"},     {"Dictionaries path :", "edPathDictionaries"},
    {"Projects path :", "edPathProjects"},         {"Styles path :", "edPathStyles"},
    {"Templates path :", "edPathTemplates"},       {"Scripts path :", "edPathScripts"},
    {"Syntax highlighters path :", "edPathSyntaxHighlighters"},
};

struct ToolRow {
    const char* caption;
    const char* edit;
};
// The row number is cast to TMlrConfigurationTool for the download page. CompilersPage and
// ToolEdit also tie rows 0, 1 and 2 to particular fields.
const ToolRow kToolRows[MlrConfigurationToolCount] = {
    {"CHM compiler path (chmcmd) :", "edChmCompilerPath"},
    {"Amazon Kindle Gen (kindlegen) :", "edKindleGenPath"},
    {"QtHelp Generator (qhelpgenerator) :", "edQtHelpPath"},
};

} // namespace

// One picker is shared by all windows of this class. It is returned by reference so that it can be
// replaced from outside; while it is empty, BrowseFolder uses the system's dialog.
TwinConfiguration::TFolderPicker& TwinConfiguration::FolderPicker()
{
    static TFolderPicker picker;
    return picker;
}

TwinConfiguration::TwinConfiguration(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winConfiguration"))
{
    setWindowTitle(QStringLiteral("Manulore Options"));
    SetHeader(QStringLiteral("Manulore options and settings"), QStringLiteral("Specify global options for the Manulore application."),
              8);
    pgcOptions = new QTabWidget(this);
    pgcOptions->setObjectName(QStringLiteral("pgcOptions"));
    // Each page method creates the controls that ValuesToControls later fills, so all four pages
    // must exist before the window is shown.
    pgcOptions->addTab(GeneralPage(), QStringLiteral("General Settings"));
    pgcOptions->addTab(CompilersPage(), QStringLiteral("Compilers"));
    pgcOptions->addTab(PathsPage(), QStringLiteral("Custom paths"));
    pgcOptions->addTab(ServerPage(), QStringLiteral("HTTP Server"));
    Body()->addWidget(pgcOptions, 1);

    auto* buttons = new QHBoxLayout();
    btnClearHistory = new QPushButton(QStringLiteral("Clear history"), this);
    btnClearHistory->setObjectName(QStringLiteral("btnClearHistory"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Enter in a field confirms the window.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnClearHistory);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    Body()->addLayout(buttons);
    // accept and reject both end in done, which is where the values are applied or left alone.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The history is cleared on the click, not on OK, so Cancel afterwards doesn't hold it back.
    connect(btnClearHistory, &QPushButton::clicked, this,
            [this] { MlrGuarded(QStringLiteral("TwinConfiguration.btnClearHistoryClick"), [this] { FPresenter.ClearHistory(); }); });

    resize(560, 440);
    // The starting size is also the smallest one.
    setMinimumSize(size());
}

TwinConfiguration::~TwinConfiguration() = default;

void TwinConfiguration::Execute(QWidget* anOwner)
{
    // The window lives on the stack for the length of the modal exec, so each call starts with
    // fresh controls.
    TwinConfiguration window(anOwner);
    window.exec();
}

QWidget* TwinConfiguration::GeneralPage()
{
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    cbShowRss = Check(QStringLiteral("Load and display RSS news in the welcome page (may trigger firewall warning)"),
                      QStringLiteral("cbShowRss"), page);
    cbShowRuler = Check(QStringLiteral("Show the ruler in the topic editor"), QStringLiteral("cbShowRuler"), page);
    cbShowBreadCrumb = Check(QStringLiteral("Show the navigation bar with breadcrumb editor"), QStringLiteral("cbShowBreadCrumb"), page);
    cbAutoHideScrollBars = Check(QStringLiteral("Automatically hide scroll bars"), QStringLiteral("cbAutoHideScrollBars"), page);
    for (QCheckBox* c : {cbShowRss, cbShowRuler, cbShowBreadCrumb, cbAutoHideScrollBars})
        l->addWidget(c);
    l->addSpacing(12);
    l->addWidget(new QLabel(QStringLiteral("Application language :"), page));
    // Left empty here; ValuesToControls fills the list from the presenter.
    cmbLanguages = new QComboBox(page);
    cmbLanguages->setObjectName(QStringLiteral("cmbLanguages"));
    l->addWidget(cmbLanguages);
    l->addStretch(1);
    return page;
}

QWidget* TwinConfiguration::CompilersPage()
{
    auto* page = new QWidget(this);
    auto* l = new QGridLayout(page);
    // Each tool takes two grid rows: caption and download link, then edit field and browse button.
    // Tool 1, for instance, takes rows 2 and 3.
    int row = 0;
    for (int i = 0; i < MlrConfigurationToolCount; ++i) {
        l->addWidget(new QLabel(QLatin1String(kToolRows[i].caption), page), row, 0, 1, 2);
        ToolDownload[static_cast<size_t>(i)] = Link(QStringLiteral("Download"), QStringLiteral("lblDownload%1").arg(i), page);
        l->addWidget(ToolDownload[static_cast<size_t>(i)], row++, 2, Qt::AlignRight);
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QLatin1String(kToolRows[i].edit));
        l->addWidget(edit, row, 0, 1, 2);
        ToolBrowse[static_cast<size_t>(i)] = BrowseButton(QStringLiteral("btnBrowseTool%1").arg(i), page);
        l->addWidget(ToolBrowse[static_cast<size_t>(i)], row++, 2);
        // The index is captured by value, since the loop variable is gone by the time of the
        // click.
        connect(ToolBrowse[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] {
            MlrGuarded(QStringLiteral("TwinConfiguration.BrowseTool"), [this, i] { BrowseTool(i); });
        });
        connect(ToolDownload[static_cast<size_t>(i)], &QLabel::linkActivated, this, [this, i] {
            MlrGuarded(QStringLiteral("TwinConfiguration.Download"),
                       [this, i] { FPresenter.OpenDownloadPage(static_cast<TMlrConfigurationTool>(i)); });
        });
        // Ties the rows of kToolRows to the named fields; ToolEdit repeats the same mapping and
        // must change with it.
        if (i == 0)
            edChmCompilerPath = edit;
        else if (i == 1)
            edKindleGenPath = edit;
        else
            edQtHelpPath = edit;
    }
    cbUseSystemChmDecompiler = Check(QStringLiteral("Use system's CHM decompiler"), QStringLiteral("cbUseSystemChmDecompiler"), page);
    cbUseSystemChmDecompiler->setToolTip(
        QStringLiteral("Some properties such as the Help Context won't be imported when using the system's CHM decompiler"));
    l->addWidget(cbUseSystemChmDecompiler, row++, 0, 1, 3);
    // The row after the last control takes the spare height and keeps the rest at the top.
    l->setRowStretch(row, 1);
    l->setColumnStretch(0, 1);
    return page;
}

QWidget* TwinConfiguration::PathsPage()
{
    auto* page = new QWidget(this);
    auto* l = new QGridLayout(page);
    for (int i = 0; i < MlrConfigurationFolderCount; ++i) {
        const auto n = static_cast<size_t>(i);
        l->addWidget(new QLabel(QLatin1String(kFolderRows[i].caption), page), i, 0);
        FolderEdits[n] = new QLineEdit(page);
        FolderEdits[n]->setObjectName(QLatin1String(kFolderRows[i].edit));
        l->addWidget(FolderEdits[n], i, 1);
        FolderBrowse[n] = BrowseButton(QStringLiteral("btnBrowseFolder%1").arg(i), page);
        l->addWidget(FolderBrowse[n], i, 2);
        FolderReset[n] = Link(QStringLiteral("Reset"), QStringLiteral("lblReset%1").arg(i), page);
        l->addWidget(FolderReset[n], i, 3);
        connect(FolderBrowse[n], &QPushButton::clicked, this, [this, i] {
            MlrGuarded(QStringLiteral("TwinConfiguration.BrowseFolder"), [this, i] { BrowseFolder(i); });
        });
        connect(FolderReset[n], &QLabel::linkActivated, this, [this, i, n] {
            MlrGuarded(QStringLiteral("TwinConfiguration.Reset"), [this, i, n] {
                // A reset changes just the text in the field; it is applied with the other values
                // on OK.
                FolderEdits[n]->setText(FPresenter.ResetFolder(static_cast<TMlrConfigurationFolder>(i)));
            });
        });
    }
    l->setRowStretch(MlrConfigurationFolderCount, 1);
    l->setColumnStretch(1, 1);
    return page;
}

QWidget* TwinConfiguration::ServerPage()
{
    auto* page = new QWidget(this);
    auto* l = new QGridLayout(page);
    l->addWidget(new QLabel(QStringLiteral("Default port:"), page), 0, 0);
    edHttpServerPort = new QSpinBox(page);
    edHttpServerPort->setObjectName(QStringLiteral("edHttpServerPort"));
    // The valid TCP ports without 0. The spin box limits whatever it is given to this range.
    edHttpServerPort->setRange(1, 65535);
    edHttpServerPort->setValue(8080);
    l->addWidget(edHttpServerPort, 0, 1);
    l->setColumnStretch(2, 1);
    l->setRowStretch(1, 1);
    return page;
}

// Turns a tool's index into its field. Anything but 0 and 1 gives the last one, so callers must
// pass an index below MlrConfigurationToolCount.
QLineEdit* TwinConfiguration::ToolEdit(int aTool) const
{
    return aTool == 0 ? edChmCompilerPath : aTool == 1 ? edKindleGenPath : edQtHelpPath;
}

// The counterpart of ControlsToValues: a value added to one has to be added to the other, or it is
// shown without being saved, or saved without having been shown.
void TwinConfiguration::ValuesToControls(const TMlrConfigurationValues& v)
{
    cbShowRss->setChecked(v.ShowRss);
    cbShowRuler->setChecked(v.ShowRuler);
    cbShowBreadCrumb->setChecked(v.ShowBreadcrumb);
    cbAutoHideScrollBars->setChecked(v.AutoHideScrollbars);
    cbUseSystemChmDecompiler->setChecked(v.UseSystemChmDecompiler);
    // Long paths show from their start.
    for (int i = 0; i < MlrConfigurationToolCount; ++i) {
        ToolEdit(i)->setText(v.Tools[static_cast<size_t>(i)]);
        ToolEdit(i)->setCursorPosition(0);
    }
    for (size_t i = 0; i < FolderEdits.size(); ++i) {
        FolderEdits[i]->setText(v.Folders[i]);
        FolderEdits[i]->setCursorPosition(0);
    }
    // A port outside the range is pulled to its nearest end, so 0 would show as 1, and OK would
    // then apply that 1.
    edHttpServerPort->setValue(v.Port);
    // Cleared first because the values are loaded on each showing, and the languages would
    // otherwise be listed twice.
    cmbLanguages->clear();
    for (const TMlrLanguageListItem& item : FPresenter.Languages())
        cmbLanguages->addItem(item.Text, item.Code);
    // The language is a position in the list, so it can be selected just after the items are in.
    cmbLanguages->setCurrentIndex(v.Language);
}

TMlrConfigurationValues TwinConfiguration::ControlsToValues() const
{
    // Reads the controls as they stand, without checking paths; the language goes back as a
    // position in the presenter's list.
    TMlrConfigurationValues v;
    v.ShowRss = cbShowRss->isChecked();
    v.ShowRuler = cbShowRuler->isChecked();
    v.ShowBreadcrumb = cbShowBreadCrumb->isChecked();
    v.AutoHideScrollbars = cbAutoHideScrollBars->isChecked();
    v.UseSystemChmDecompiler = cbUseSystemChmDecompiler->isChecked();
    for (int i = 0; i < MlrConfigurationToolCount; ++i)
        v.Tools[static_cast<size_t>(i)] = ToolEdit(i)->text();
    for (size_t i = 0; i < FolderEdits.size(); ++i)
        v.Folders[i] = FolderEdits[i]->text();
    v.Port = edHttpServerPort->value();
    v.Language = cmbLanguages->currentIndex();
    return v;
}

void TwinConfiguration::showEvent(QShowEvent* event)
{
    MlrGuarded(QStringLiteral("TwinConfiguration.FormShow"), [this] {
        // Each showing starts on the first page with newly loaded values, so edits dropped with
        // Cancel don't come back.
        pgcOptions->setCurrentIndex(0);
        ValuesToControls(FPresenter.Load());
    });
    TMlrForm::showEvent(event);
}

void TwinConfiguration::done(int r)
{
    // Applied before the base class closes the window, while the controls still hold the user's
    // input. Any other result skips this.
    if (r == QDialog::Accepted)
        MlrGuarded(QStringLiteral("TwinConfiguration.FormCloseQuery"), [this] { FPresenter.Apply(ControlsToValues()); });
    TMlrForm::done(r);
}

void TwinConfiguration::BrowseTool(int aTool)
{
    // The open dialog belongs to the general module; without that module there is nothing to
    // browse with.
    if (!modGeneral)
        return;
    mlr::forms::TMlrFileDialog& dialog = modGeneral->OpenDialog;
    // Takes the shared dialog's state before the lines below change it, so this must stay ahead of
    // them.
    const mlr::forms::TMlrFileDialogState keep(dialog);
    dialog.Filter = TMlrConfigurationPresenter::ToolDialogFilter();
    dialog.FilterIndex = 1;
    // Emptied so that a default extension left by another command isn't added to the tool's name.
    dialog.DefaultExt.clear();
    // A cancelled dialog leaves the field as it was.
    if (dialog.Execute(this))
        ToolEdit(aTool)->setText(dialog.FileName);
}

void TwinConfiguration::BrowseFolder(int aFolder)
{
    QLineEdit* edit = FolderEdits[static_cast<size_t>(aFolder)];
    const QString caption = QStringLiteral("Select a directory");
    // Either way the dialog starts from the path now in the field, which may be one the user typed
    // and hasn't applied yet.
    const QString folder = FolderPicker() ? FolderPicker()(this, caption, edit->text())
                                          : QFileDialog::getExistingDirectory(this, caption, edit->text());
    // An empty result means the choice was cancelled, and the old path stays.
    if (!folder.isEmpty())
        edit->setText(folder);
}
