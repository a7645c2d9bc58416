#pragma once
// The server-connection window ("Remote Server..."): connects the program to a remote
// project server over TCP in place of the in-process server library, lists the server's
// projects, creates and opens one. Also the "Connect to Server" and "Disconnect" commands
// and the reset of the channel when a project closes.
#include "libs/data/IMlrServerLoginPrompt.h"
#include "gui/platform/forms/TMlrForm.h"

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TwinServerConnection : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinServerConnection(QWidget* anOwner = nullptr);
    ~TwinServerConnection() override;

    // Binds "Connect to Server", "Disconnect" and the reset after "Close" (the loader calls
    // it once the action module exists).
    static void RegisterCommands();
    // "Connect to Server": asks to close the open project, closes it and shows the window.
    static void actnServerConnectExecute();
    // "Disconnect": saves the project, deactivates the channel and goes back to the
    // in-process server.
    static void actnServerDisconnectExecute();
    // Back to the in-process server (Cancel, Disconnect, Close).
    static void ResetToLibraryChannel();
    // For tests: called with the window instead of running it modally.
    static inline std::function<void(TwinServerConnection&)> RunDialog;

    // The port field's text as a port; text that is no port number gives 8095.
    static quint16 PortFromText(const QString& aText);

    void actnServerConnectExecuteInWindow();
    void Refresh();
    void NewProject();
    void OpenProject();
    // Deletes the chosen project on the server after the user's Yes (refused by the server
    // while another client has it open); the list is refreshed afterwards.
    void DeleteProject();
    void Cancel();
    // The connection state changed (connected: the gallery refreshes; not: it empties).
    void ServerConnectionChanged(bool aConnected);
    void UpdateActions();
    QStringList ProjectNames() const;

    QLineEdit* edServerAddress = nullptr;
    QLineEdit* edServerPort = nullptr;
    QPushButton* btnConnect = nullptr;
    QListWidget* lstProjects = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction* actnProjectsRefresh = nullptr;
    QAction* actnProjectsNew = nullptr;
    QAction* actnProjectsOpen = nullptr;
    QAction* actnProjectsDelete = nullptr;
    QAction* actnServerConnect = nullptr;

protected:
    void reject() override;
};

// The connection module's questions answered by the user: the login dialog (TwinLogin) and
// a message box for a certificate the system does not trust.
class TMlrServerLoginPrompt : public IMlrServerLoginPrompt {
public:
    bool Login(QString& aUserName, QString& aPassword, bool& doRemember) override;
    bool TrustCertificate(const QString& aHost, const QString& aFingerprint) override;
};
