/*
 * Connects the program to a project server over TCP and lets the user list, create, open and
 * delete the projects there. The connection belongs to modDataConnection, not to the window:
 * connecting switches its services to the TCP channel, and the change handler set by the
 * constructor fills or empties the list. Opening or creating a project closes the window with that
 * channel still in use, while cancelling goes through ResetToLibraryChannel. UpdateActions derives
 * the buttons' state from the channel and the selection.
 */
#include "gui/shell/TwinServerConnection.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"
#include "gui/shell/MlrShellPictures.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinLogin.h"
#include "gui/shell/TwinServerNewProject.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void NotifyError(const QString& message)
{
    if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        n->NotifyUser(message, mtError, MlrButton(mbOK));
}

void LogException(const QString& title)
{
    if (auto d = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
        d->LogException(title);
}

// An open TCP channel counts only while the services use it; the order of the checks keeps
// ChannelTCP from being asked before that is known.
bool ChannelActive()
{
    return modDataConnection && modDataConnection->ServicesUseTCP() && modDataConnection->ChannelTCP().Active();
}

} // namespace

TwinServerConnection::TwinServerConnection(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winServerConnection"))
{
    setWindowTitle(tr("Remote Server..."));
    SetHeader(tr("Connect to remote server"), tr("Access and manage shared projects on a remote Manulore Server"), 210);
    setSizeGripEnabled(true);

    auto* settings = new QGroupBox(tr("Server Settings"), this);
    auto* form = new QFormLayout(settings);
    edServerAddress = new QLineEdit(QStringLiteral("127.0.0.1"), settings);
    edServerAddress->setObjectName(QStringLiteral("edServerAddress"));
    edServerPort = new QLineEdit(QStringLiteral("8095"), settings);
    edServerPort->setObjectName(QStringLiteral("edServerPort"));
    form->addRow(tr("Address :"), edServerAddress);
    form->addRow(tr("Port :"), edServerPort);
    actnServerConnect = new QAction(tr("Connect to Server..."), this);
    actnServerConnect->setObjectName(QStringLiteral("actnServerConnect"));
    btnConnect = new QPushButton(actnServerConnect->text(), settings);
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    form->addRow(QString(), btnConnect);
    Body()->addWidget(settings);

    auto* manage = new QGroupBox(tr("Manage projects"), this);
    auto* manageLayout = new QVBoxLayout(manage);
    auto* toolbar = new QHBoxLayout;
    // Each tool button follows its action's text and enabled state, so UpdateActions need only
    // switch the actions. btnConnect is a plain push button and has to be switched separately.
    auto makeAction = [&](QAction*& a, const char* name, const QString& caption, const QString& hint) {
        a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        auto* b = new QToolButton(manage);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        toolbar->addWidget(b);
    };
    makeAction(actnProjectsRefresh, "actnProjectsRefresh", tr("Refresh"), tr("Refresh projects"));
    makeAction(actnProjectsNew, "actnProjectsNew", tr("New"), tr("New project"));
    makeAction(actnProjectsOpen, "actnProjectsOpen", tr("Open"), tr("Open project"));
    makeAction(actnProjectsDelete, "actnProjectsDelete", tr("Delete"), tr("Delete project"));
    toolbar->addStretch(1);
    manageLayout->addLayout(toolbar);
    auto* group = new QLabel(tr("Projects"), manage);
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);
    manageLayout->addWidget(group);
    lstProjects = new QListWidget(manage);
    lstProjects->setObjectName(QStringLiteral("lstProjects"));
    lstProjects->setViewMode(QListView::IconMode);
    lstProjects->setResizeMode(QListView::Adjust);
    lstProjects->setIconSize(QSize(32, 32));
    lstProjects->setGridSize(QSize(120, 64));
    lstProjects->setEnabled(false);
    manageLayout->addWidget(lstProjects, 1);
    Body()->addWidget(manage, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    Body()->addLayout(buttons);

    connect(btnConnect, &QPushButton::clicked, actnServerConnect, &QAction::trigger);
    connect(actnServerConnect, &QAction::triggered, this, [this] { actnServerConnectExecuteInWindow(); });
    connect(actnProjectsRefresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(actnProjectsNew, &QAction::triggered, this, [this] { NewProject(); });
    connect(actnProjectsOpen, &QAction::triggered, this, [this] { OpenProject(); });
    connect(actnProjectsDelete, &QAction::triggered, this, [this] { DeleteProject(); });
    connect(lstProjects, &QListWidget::itemDoubleClicked, this, [this] { OpenProject(); });
    connect(lstProjects, &QListWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    // Assigning replaces any handler already there, and the lambda holds a bare this; the
    // destructor has to take it out again or a later connection change would call into a destroyed
    // window.
    if (modDataConnection)
        modDataConnection->OnServerConnectionChanged = [this](bool c) { ServerConnectionChanged(c); };
    resize(560, 460);
    UpdateActions();
}

TwinServerConnection::~TwinServerConnection()
{
    if (modDataConnection)
        modDataConnection->OnServerConnectionChanged = nullptr;
}

void TwinServerConnection::UpdateActions()
{
    const bool active = ChannelActive();
    actnProjectsRefresh->setEnabled(active);
    actnProjectsNew->setEnabled(active);
    // A list can keep a current item that is no longer selected, so both are checked.
    actnProjectsOpen->setEnabled(active && lstProjects->currentItem() && lstProjects->currentItem()->isSelected());
    actnProjectsDelete->setEnabled(actnProjectsOpen->isEnabled());
    actnServerConnect->setEnabled(!active);
    btnConnect->setEnabled(!active);
}

// Text that isn't a whole number from 1 to 65535 falls back to the default port without a message:
// " 8095 " gives 8095, while "0", "70000" and an empty field give DefaultPort.
quint16 TwinServerConnection::PortFromText(const QString& aText)
{
    bool ok = false;
    const uint port = aText.trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : mlr::rpc::ChannelTCP::DefaultPort;
}

void TwinServerConnection::actnServerConnectExecuteInWindow()
{
    if (!modDataConnection)
        return;
    mlr::rpc::ChannelTCP& channel = modDataConnection->ChannelTCP();
    try {
        channel.SetActive(false);
        channel.SetHost(edServerAddress->text().trimmed());
        channel.SetPort(PortFromText(edServerPort->text()));
        // The services switch before the channel opens, so a change handler running during
        // SetActive(true) already finds them on TCP.
        modDataConnection->UseChannelTCP();
        // The channel's failure handler tells the user about socket errors itself.
        const auto onFailure = std::move(channel.onFailure);
        channel.onFailure = nullptr;
        try {
            channel.SetActive(true);
        } catch (...) {
            // The handler must go back on this path too, or the channel would stay without one;
            // the rethrow leaves the message to the outer catch.
            channel.onFailure = onFailure;
            throw;
        }
        channel.onFailure = onFailure;
    } catch (const std::exception& e) {
        LogException(QStringLiteral("TwinServerConnection.actnServerConnectExecute"));
        NotifyError(QStringLiteral("An error occurred while connecting to the server: %1").arg(mlr::ExceptionMessage(e)));
        // Leaves the channel closed so that UpdateActions offers Connect again; the services stay
        // on TCP until another attempt or a cancel.
        channel.SetActive(false);
    }
    UpdateActions();
}

void TwinServerConnection::ServerConnectionChanged(bool aConnected)
{
    lstProjects->setEnabled(aConnected);
    if (aConnected)
        Refresh();
    else
        lstProjects->clear();
    UpdateActions();
}

void TwinServerConnection::Refresh()
{
    try {
        // Fetched before the list is cleared, so a failed call keeps the names shown so far.
        const mlr::contract::AMlrProjectInfo projects = TMlrCliFuncServer::ListProjects();
        // A second refresh shows the list once, not twice.
        lstProjects->clear();
        const QIcon icon = QIcon(MlrShellPicture(13, 32));
        for (const auto& p : projects)
            new QListWidgetItem(icon, p.FileName, lstProjects);
    } catch (const std::exception& e) {
        LogException(QStringLiteral("TwinServerConnection.actnProjectsRefreshExecute"));
        // Socket errors are only logged here, as the channel's failure handler reports them.
        if (!dynamic_cast<const mlr::rpc::ESocketError*>(&e))
            NotifyError(mlr::ExceptionMessage(e));
    }
    UpdateActions();
}

QStringList TwinServerConnection::ProjectNames() const
{
    QStringList names;
    for (int i = 0; i < lstProjects->count(); ++i)
        names << lstProjects->item(i)->text();
    return names;
}

void TwinServerConnection::NewProject()
{
    QString name;
    bool open = true;
    if (!TwinServerNewProject::RequestNewProjectName(name, open) || !modGeneral)
        return;
    // The server lists its projects by the extension.
    const QString file = name.endsWith(QLatin1String(".mlr"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".mlr");
    // Only the file argument carries the added extension: "Demo" is passed on as typed with the
    // file "Demo.mlr", and "Demo.MLR" is kept as it is. accept() bypasses Cancel, so the new
    // project stays on the server channel.
    if (modGeneral->NewProject(name, -1, true, file, nullptr))
        accept();
}

void TwinServerConnection::OpenProject()
{
    QListWidgetItem* item = lstProjects->currentItem();
    if (!item || !modGeneral)
        return;
    if (modGeneral->OpenProject(item->text(), true, true))
        accept();
}

// Repeats the checks behind the action's enabled state, since the connection may have dropped
// after UpdateActions last ran.
void TwinServerConnection::DeleteProject()
{
    QListWidgetItem* item = lstProjects->currentItem();
    if (!item || !item->isSelected() || !modDataConnection || !ChannelActive())
        return;
    // Copied before the question, because a lost connection can clear the list and delete the item
    // while the message is open.
    const QString name = item->text();
    auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>();
    // Without a notification service nobody can confirm, so nothing is deleted.
    if (!n || n->NotifyUser(tr("Are you sure you want to delete the project \"%1\" from the server ? This action can't be undone.").arg(name),
                            mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo)) != mrYes)
        return;
    try {
        if (TMlrCliFuncServer::EnforceLogin())
            modDataConnection->ServiceMlr5().DeleteProject(name);
    } catch (const std::exception& e) {
        LogException(QStringLiteral("TwinServerConnection.actnProjectsDeleteExecute"));
        if (!dynamic_cast<const mlr::rpc::ESocketError*>(&e))
            NotifyError(mlr::ExceptionMessage(e));
    }
    // Runs after a refused login or a failed call as well, so the list is asked from the server
    // again.
    Refresh();
}

// Does nothing when the services already use the library, so it can be called repeatedly and
// without a window.
void TwinServerConnection::ResetToLibraryChannel()
{
    if (!modDataConnection || !modDataConnection->ServicesUseTCP())
        return;
    modDataConnection->ChannelTCP().SetActive(false);
    modDataConnection->UseChannelDLL();
}

void TwinServerConnection::Cancel()
{
    ResetToLibraryChannel();
    // Calls the base directly: this class's reject() leads back to Cancel and would recurse
    // without end.
    TMlrForm::reject();
}

// Esc and the title bar's close button arrive here through QDialog, so they drop the connection
// just as the Cancel button does.
void TwinServerConnection::reject()
{
    Cancel();
}

void TwinServerConnection::actnServerConnectExecute()
{
    // The current project is closed before the window opens, because connecting moves the services
    // to another channel. If the user then cancels, no project is open.
    if (modGeneral && !modGeneral->CanCloseCurrentProject())
        return;
    if (MlrProjects)
        MlrProjects->CloseProject();
    TwinServerConnection w(nullptr);
    if (RunDialog)
        RunDialog(w);
    else
        w.exec();
}

void TwinServerConnection::actnServerDisconnectExecute()
{
    try {
        // Saved while the services still use the server; the reset below would switch them away. A
        // failed save is reported and the disconnect goes on.
        if (MlrProjects && modDataConnection && modDataConnection->GetTable(QStringLiteral("tbl_projects"))->Active())
            MlrProjects->SaveProject();
    } catch (const std::exception& e) {
        LogException(QStringLiteral("TmodGeneral.actnServerDisconnectExecute"));
        NotifyError(mlr::ExceptionMessage(e));
    }
    ResetToLibraryChannel();
}

bool TMlrServerLoginPrompt::Login(QString& aUserName, QString& aPassword, bool& doRemember)
{
    return TwinLogin::Login(aUserName, aPassword, doRemember);
}

bool TMlrServerLoginPrompt::TrustCertificate(const QString& aHost, const QString& aFingerprint)
{
    auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>();
    // Only an explicit Yes trusts the certificate; without a notification service the answer is
    // no. Both placeholders are filled in one pass, so a percent sign in the host name cannot
    // shift the fingerprint.
    return n && n->NotifyUser(TwinServerConnection::tr("The server %1 presents a certificate that this computer does not trust.\n\n"
                                                       "SHA-256 fingerprint:\n%2\n\nTrust this certificate for this server?")
                                  .arg(aHost, aFingerprint),
                              mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo)) == mrYes;
}

void TwinServerConnection::RegisterCommands()
{
    if (!modGeneral)
        return;
    modGeneral->SetWindowOpener(QStringLiteral("actnServerConnect"), &TwinServerConnection::actnServerConnectExecute);
    modGeneral->SetWindowOpener(QStringLiteral("actnServerDisconnect"), &TwinServerConnection::actnServerDisconnectExecute);
    // It keeps nothing, so one serves the process.
    static struct : IMlrServerChannel {
        // The class name is needed: unqualified, the call would find this override and recurse.
        void ResetToLibraryChannel() override { TwinServerConnection::ResetToLibraryChannel(); }
    } channel;
    // modGeneral is given only a pointer, so the object must outlive this call, which static
    // storage ensures.
    modGeneral->SetServerChannel(&channel);
}
