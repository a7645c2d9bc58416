/*
 * Lets the user serve a file or folder over HTTP from a dialog with an options page and a running
 * page. Both LaunchServer overloads fill the boxes, set FLaunchAtShow and call exec(); showEvent
 * then reads that flag and either starts serving at once or stays on the options page. Launch
 * turns the boxes into an address and a root, hands root and port to the server service and
 * switches pages, while a failure leads back to the options. CanClose and the destructor stop the
 * service; UpdateLaunch keeps the launch action in step with its state.
 */
#include "gui/generation/TwinHttpServer.h"

#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceHttpServer.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/platform/container/MlrContainer.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>

namespace {

const char* const kStartError = "An error occurred while starting the local web-server. Please make sure you authorize access to "
                                "Manulore's web-server on your firewall, or try another port. Error details: \"%1\"";

// Opens an address when the label is clicked.
class TAddressClick : public QObject {
public:
    using QObject::QObject;
    // Reads the address from the label at click time, so a new address set by Launch needs no
    // change here. The event is passed on, not consumed.
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override
    {
        if (anEvent->type() == QEvent::MouseButtonRelease)
            if (auto* label = qobject_cast<QLabel*>(aWatched))
                if (auto utils = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUtils>())
                    utils->OpenWebBrowser(label->text());
        return QObject::eventFilter(aWatched, anEvent);
    }
};

} // namespace

TwinHttpServer::TwinHttpServer(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winHttpServer"))
{
    setWindowTitle(QStringLiteral("Built-in Web Server"));
    SetHeader(QStringLiteral("Manulore's built-in Web Server"),
              QStringLiteral("Use Manulore's built-in Web Server to serve local files and directories."));
    auto& container = mlr::di::GlobalContainer();
    FOptionsSettings = container.TryResolve<IMlrCliOptionsSettings>();
    FSvcDebugLogging = container.TryResolve<IMlrCliServiceDebugLogging>();
    FSvcUserNotification = container.TryResolve<IMlrCliServiceUserNotification>();
    // Resolve reports failure by throwing, unlike the lookups above, which the catch block needs
    // already done. After a failure FSvcHttpServer stays null and the window is still built.
    try {
        FSvcHttpServer = container.Resolve<IMlrCliServiceHttpServer>();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinHttpServer.FormCreate HTTP Server initialization failed"));
        if (FSvcUserNotification)
            FSvcUserNotification->NotifyUser(QString::fromLatin1(kStartError).arg(QString::fromUtf8(e.what())), mtError, MlrButton(mbOK));
    }

    pcServer = new QStackedWidget(this);
    pcServer->setObjectName(QStringLiteral("pcServer"));
    tabOptions = new QWidget(pcServer);
    tabOptions->setObjectName(QStringLiteral("tabOptions"));
    auto* options = new QFormLayout(tabOptions);
    edFileOrDirectory = new QLineEdit(tabOptions);
    edFileOrDirectory->setObjectName(QStringLiteral("edFileOrDirectory"));
    edPort = new QLineEdit(tabOptions);
    edPort->setObjectName(QStringLiteral("edPort"));
    cbLaunchWebBrowser = new QCheckBox(QStringLiteral("Launch web-browser"), tabOptions);
    cbLaunchWebBrowser->setObjectName(QStringLiteral("cbLaunchWebBrowser"));
    cbLaunchWebBrowser->setChecked(true);
    options->addRow(QStringLiteral("File or Directory :"), edFileOrDirectory);
    options->addRow(QStringLiteral("Port to listen to :"), edPort);
    options->addRow(QString(), cbLaunchWebBrowser);
    tabRunning = new QWidget(pcServer);
    tabRunning->setObjectName(QStringLiteral("tabRunning"));
    auto* running = new QFormLayout(tabRunning);
    edAddress = new QLabel(tabRunning);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edAddress->setTextFormat(Qt::PlainText);
    edAddress->setCursor(Qt::PointingHandCursor);
    // A plain-text label has no link of its own, so colour and underline imitate one and the event
    // filter handles the click.
    QPalette linkColours = edAddress->palette();
    linkColours.setColor(QPalette::WindowText, linkColours.color(QPalette::Link));
    edAddress->setPalette(linkColours);
    QFont underlined = edAddress->font();
    underlined.setUnderline(true);
    edAddress->setFont(underlined);
    // The label is the filter's parent and deletes it.
    edAddress->installEventFilter(new TAddressClick(edAddress));
    edRoot = new QLabel(tabRunning);
    edRoot->setObjectName(QStringLiteral("edRoot"));
    edRoot->setTextFormat(Qt::PlainText);
    edRoot->setTextInteractionFlags(Qt::TextSelectableByMouse);
    running->addRow(QStringLiteral("Web Server listening at:"), edAddress);
    running->addRow(QStringLiteral("Root directory:"), edRoot);
    pcServer->addWidget(tabOptions);
    pcServer->addWidget(tabRunning);
    Body()->addWidget(pcServer, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    actnLaunch = new QAction(QStringLiteral("Launch..."), this);
    actnLaunch->setObjectName(QStringLiteral("actnLaunch"));
    connect(actnLaunch, &QAction::triggered, this, [this] { Launch(); });
    btnLaunch = new QPushButton(actnLaunch->text(), this);
    btnLaunch->setObjectName(QStringLiteral("btnLaunch"));
    connect(btnLaunch, &QPushButton::clicked, actnLaunch, &QAction::trigger);
    // Carries the action's enabled state over to the button, which a plain QPushButton doesn't do
    // by itself.
    connect(actnLaunch, &QAction::changed, btnLaunch, [this] { btnLaunch->setEnabled(actnLaunch->isEnabled()); });
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(btnLaunch);
    footer->addWidget(btnCancel);
    Body()->addLayout(footer);
    setMinimumSize(640, 260);
    // Has to come last, since ShowPage uses the pages, both buttons and the action.
    ShowPage(tabOptions);
}

// The service is shared, so dropping this pointer need not end it; it is stopped explicitly.
TwinHttpServer::~TwinHttpServer()
{
    if (FSvcHttpServer)
        FSvcHttpServer->Stop();
}

int TwinHttpServer::DefaultPort() const { return FOptionsSettings ? FOptionsSettings->GetHttpServerPortDefault() : 8080; }

int TwinHttpServer::LaunchServer()
{
    // With no recent path the box keeps its text; first() must not be called on an empty list.
    if (FOptionsSettings && !FOptionsSettings->GetRecentHttpServerPaths().isEmpty())
        edFileOrDirectory->setText(FOptionsSettings->GetRecentHttpServerPaths().first().path);
    edPort->setText(QString::number(DefaultPort()));
    FLaunchAtShow = false;
    ShowPage(tabOptions);
    return exec();
}

int TwinHttpServer::LaunchServer(const QString& aFileOrDirectory, int aPort, bool doLaunchWebBrowser)
{
    edFileOrDirectory->setText(aFileOrDirectory);
    edPort->setText(QString::number(aPort == -1 ? DefaultPort() : aPort));
    cbLaunchWebBrowser->setChecked(doLaunchWebBrowser);
    // Must be set before exec(), which shows the window and so leads to showEvent.
    FLaunchAtShow = true;
    return exec();
}

QString TwinHttpServer::AddressOf(const QString& aFileOrDirectory, int aPort)
{
    const QString name = aFileOrDirectory.mid(aFileOrDirectory.lastIndexOf(QLatin1Char('/')) + 1);
    return QStringLiteral("http://localhost:%1/").arg(aPort) + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// Splits at the same place as AddressOf, so the address is relative to this root: "/docs/a.html"
// gives "/docs/", and "/docs/" is returned as it stands.
QString TwinHttpServer::RootOf(const QString& aFileOrDirectory)
{
    if (aFileOrDirectory.endsWith(QLatin1Char('/')))
        return aFileOrDirectory;
    QString root = QFileInfo(aFileOrDirectory).absolutePath();
    // The file system root already ends in a slash and must not get a second one.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

void TwinHttpServer::showEvent(QShowEvent* event)
{
    TMlrForm::showEvent(event);
    // The flag isn't cleared here, because CanClose uses it to tell the two ways of opening apart.
    if (FLaunchAtShow)
        Launch();
    else
        ShowPage(tabOptions);
}

void TwinHttpServer::Launch()
{
    // Also makes a repeated call harmless while the server runs.
    if (!FSvcHttpServer || FSvcHttpServer->IsActive())
        return;
    const QString path = edFileOrDirectory->text().trimmed();
    const QString portText = edPort->text();
    bool isNumber = false;
    int port = portText.trimmed().toInt(&isNumber);
    // Empty or non-numeric text such as "80a" falls back to the default port; " 8081 " is trimmed
    // and gives 8081.
    if (!isNumber)
        port = DefaultPort();
    const QString address = AddressOf(path, port);
    const QString root = RootOf(path);
    if (FOptionsSettings)
        FOptionsSettings->AddRecentHttpServerPaths(path);
    try {
        // Root and port are set before Start, and the browser is opened only once Start has
        // returned without an exception.
        FSvcHttpServer->SetBasePath(root);
        FSvcHttpServer->SetPort(port);
        FSvcHttpServer->Start();
        if (cbLaunchWebBrowser->isChecked())
            if (auto utils = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUtils>())
                utils->OpenWebBrowser(address);
        edAddress->setText(address);
        edRoot->setText(root);
        ShowPage(tabRunning);
    } catch (const std::exception& e) {
        ShowPage(tabOptions);
        // Logs the port as typed, not the parsed number. The two-argument arg() fills both places
        // in one pass, so a "%2" inside the path is left alone.
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinHttpServer.actnLaunchExecute(\"%1\", %2)").arg(path, portText));
        if (FSvcUserNotification)
            FSvcUserNotification->NotifyUser(QString::fromLatin1(kStartError).arg(QString::fromUtf8(e.what())), mtError, MlrButton(mbOK));
        // Clears up after a start that got only part of the way.
        FSvcHttpServer->Stop();
    }
    // Needed after the Stop above, since ShowPage updated the action while the server could still
    // be active.
    UpdateLaunch();
}

void TwinHttpServer::ShowPage(QWidget* aPage)
{
    pcServer->setCurrentWidget(aPage);
    const bool options = aPage == tabOptions;
    btnCancel->setText(options ? QStringLiteral("Cancel") : QStringLiteral("Stop Server"));
    btnLaunch->setVisible(options);
    UpdateLaunch();
}

void TwinHttpServer::UpdateLaunch()
{
    actnLaunch->setEnabled(FSvcHttpServer && !FSvcHttpServer->IsActive());
    // QAction emits changed only when its state really changes, so the button is also set
    // directly.
    btnLaunch->setEnabled(actnLaunch->isEnabled());
}

// A window that launched at show closes at once. Otherwise the first close on the running page
// only returns to the options and gives false, and the next one closes. The server is stopped in
// each case.
bool TwinHttpServer::CanClose()
{
    bool close = true;
    if (FLaunchAtShow)
        FLaunchAtShow = false;
    else if (pcServer->currentWidget() == tabRunning) {
        ShowPage(tabOptions);
        close = false;
    }
    if (FSvcHttpServer)
        FSvcHttpServer->Stop();
    // Repeats the update made through ShowPage, which ran before the server was stopped.
    UpdateLaunch();
    return close;
}
