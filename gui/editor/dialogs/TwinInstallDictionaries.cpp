/*
 * Builds a small form with a path box, a browse button, a link label and the install and cancel
 * buttons, and wires them to the methods below. The path box is the one piece of state: browsing
 * fills it, typing can change it, and installing reads it at that moment. Installing hands the
 * path to the dictionaries service and closes the window on success, while the link opens a
 * browser at an address built from a registry setting. The services used here may be null, and the
 * actions then end quietly.
 */
#include "gui/editor/dialogs/TwinInstallDictionaries.h"

#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/common/MlrRegistry.h"
#include "libs/editor/TMlrDictionaries.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TwinInstallDictionaries::TwinInstallDictionaries(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winInstallDictionaries"))
{
    setWindowTitle(tr("Install dictionaries..."));
    SetHeader(tr("Install new OpenOffice.org dictionaries"), tr("Specify a valid local OpenOffice.org dictionary file to install."));
    Body()->addWidget(new QLabel(tr("Local OpenOffice.org dictionary file:"), this));
    auto* pathRow = new QHBoxLayout();
    edDictionaryPath = new QLineEdit(this);
    edDictionaryPath->setObjectName(QStringLiteral("edDictionaryPath"));
    btnBrowse = new QToolButton(this);
    btnBrowse->setText(QStringLiteral("..."));
    pathRow->addWidget(edDictionaryPath, 1);
    pathRow->addWidget(btnBrowse);
    // The row is made without a parent; adding it here hands it to the body layout, which then
    // owns it.
    Body()->addLayout(pathRow);
    lblInformation = new QLabel(this);
    lblInformation->setWordWrap(true);
    lblInformation->setText(tr("Download any dictionary from the OpenOffice.org web page and save it locally. Then specify the local file above for "
                               "Manulore to be able to install it. <a href=\"download\">Click here to download dictionaries...</a>"));
    Body()->addWidget(lblInformation);
    Body()->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnCreateProject = new QPushButton(tr("Install dictionary"), this);
    btnCreateProject->setObjectName(QStringLiteral("btnCreateProject"));
    // As the default button it also answers Enter pressed in the path box.
    btnCreateProject->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(btnCreateProject);
    buttons->addWidget(btnCancel);
    Body()->addLayout(buttons);
    // As tall as the content needs at the narrowest width: a fixed taller size left the
    // lower half of the window empty.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(460) : sizeHint().height();
    // Measured after all rows are in place, or the height would miss some. 460 is the minimum
    // width, where the wrapped label needs the most lines, so the same height is enough at the
    // opening width of 520.
    setMinimumSize(460, height);
    resize(520, height);
    connect(btnBrowse, &QToolButton::clicked, this, [this] { MlrDialogGuarded(QStringLiteral("TwinInstallDictionaries.edDictionaryPathButtonClick"), [this] { BrowseDictionary(); }); });
    connect(btnCreateProject, &QPushButton::clicked, this, [this] { MlrDialogGuarded(QStringLiteral("TwinInstallDictionaries.btnCreateProjectClick"), [this] { InstallDictionary(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The label doesn't open links itself, so the "download" in its text is no address, merely
    // something to click. The real one is built in DownloadPage.
    connect(lblInformation, &QLabel::linkActivated, this, [this] { MlrDialogGuarded(QStringLiteral("TwinInstallDictionaries.lblInformationClick"), [this] { OpenDownloadPage(); }); });
}

void TwinInstallDictionaries::BrowseDictionary()
{
    // The dialog belongs to the host and is shared with other callers, so it may be missing and
    // must not be deleted here.
    mlr::forms::TMlrFileDialog* shared = DialogHost() ? DialogHost()->OpenDialog() : nullptr;
    if (!shared)
        return;
    mlr::forms::TMlrFileDialog& dialog = *shared;
    // Lives to the end of the method, so the file name is read before its destructor runs.
    const mlr::forms::TMlrFileDialogState restore(dialog);
    dialog.Filter = QStringLiteral("OpenOffice.org dictionary file  (*.oxt)|*.oxt|All Files  (*.*)|*.*");
    dialog.FilterIndex = 1;
    dialog.DefaultExt = QStringLiteral("oxt");
    // On cancel the box keeps the path it had.
    if (dialog.Execute(this))
        edDictionaryPath->setText(dialog.FileName);
}

bool TwinInstallDictionaries::InstallDictionary()
{
    // The text is passed on as typed, even when empty. On failure the window stays open with the
    // path still in the box, ready to be corrected.
    if (!MlrDictionaries || !MlrDictionaries->InstallOOoDictionay(edDictionaryPath->text()))
        return false;
    // Shown before accept(), so the window is still there behind the message.
    MlrDialogNotify(tr("The specified dictionary has been installed."), mtInformation, MlrButton(mbOK));
    accept();
    return true;
}

QString TwinInstallDictionaries::DownloadPage()
{
    const QString host = mlr::TMlrRegistry().ReadString(QStringLiteral("Dictionaries"), QStringLiteral("ExtensionSiteHost"),
                                                        QStringLiteral("extensions.openoffice.org"));
    // Joined with + because arg() would take the %5 and %3 of the escaped query for place markers.
    return QStringLiteral("https://") + host + QStringLiteral("/search?f%5B0%5D=field_project_tags%3A157");
}

void TwinInstallDictionaries::OpenDownloadPage()
{
    // Without the service a click on the link does nothing.
    if (auto utils = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUtils>())
        utils->OpenWebBrowser(DownloadPage());
}
