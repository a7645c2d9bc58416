#pragma once
// What the connection module asks the user while it reaches a remote project server: the
// login, and whether to trust a certificate the system does not. The shell answers it with
// its dialogs; the start-up hands the answer to the module, so a run without windows (or a
// test) asks no one: the login counts as cancelled and the certificate as untrusted.
#include <QString>

class IMlrServerLoginPrompt {
public:
    virtual ~IMlrServerLoginPrompt() = default;
    // The user name, the password and whether to remember it for the run, shown and given
    // back; false (the arguments untouched) when the user cancels.
    virtual bool Login(QString& aUserName, QString& aPassword, bool& doRemember) = 0;
    // Asked once for a server whose certificate the system does not trust: true trusts it.
    virtual bool TrustCertificate(const QString& aHost, const QString& aFingerprint) = 0;
};
