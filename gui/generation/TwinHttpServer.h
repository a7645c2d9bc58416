#pragma once
// "Built-in Web Server": serves a file's folder (or a folder) on a loopback port with the
// window's own server instance, and can open the browser on it. The options page asks for
// the path and port; the running page shows the address and the root. Closing the window
// in any way stops the server.
//
// The file name in the address is percent-encoded, so a name with a blank, "#" or "?"
// names that file and no other. When the server service can't be made the error is shown
// and "Launch..." stays disabled.
#include "gui/platform/forms/TMlrForm.h"

#include <memory>

class IMlrCliOptionsSettings;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceHttpServer;
class IMlrCliServiceUserNotification;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

class TwinHttpServer : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinHttpServer(QWidget* anOwner = nullptr);
    ~TwinHttpServer() override;

    // The options page on the most recently served path and the default port.
    int LaunchServer();
    // Serves at once (aPort -1: the default port).
    int LaunchServer(const QString& aFileOrDirectory, int aPort, bool doLaunchWebBrowser);

    // The address and the served root of a path box's text on a port.
    static QString AddressOf(const QString& aFileOrDirectory, int aPort);
    static QString RootOf(const QString& aFileOrDirectory);

    // actnLaunch: starts serving what the boxes name.
    void Launch();
    bool CanClose() override;
    IMlrCliServiceHttpServer* Server() const { return FSvcHttpServer.get(); }

    QStackedWidget* pcServer = nullptr;
    QWidget* tabOptions = nullptr;
    QWidget* tabRunning = nullptr;
    QLineEdit* edFileOrDirectory = nullptr;
    QLineEdit* edPort = nullptr;
    QCheckBox* cbLaunchWebBrowser = nullptr;
    QLabel* edAddress = nullptr;
    QLabel* edRoot = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnLaunch = nullptr;
    QAction* actnLaunch = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowPage(QWidget* aPage);
    void UpdateLaunch();
    int DefaultPort() const;

    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    std::shared_ptr<IMlrCliServiceHttpServer> FSvcHttpServer;
    bool FLaunchAtShow = false;
};
