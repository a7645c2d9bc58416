#pragma once
// The local-client credentials: the user name and password with which the program logs in
// to its in-process server. Both sides read the same setting, in the user's settings file
// (section "LocalServer", values "UserName" and "Password").
//
// There is no built-in password: when none is stored, the first reader generates a random
// one and writes it to the settings file, which is kept at mode 0600 (created so before
// anything is written into it). The password is never logged or shown.

#include <QString>

namespace mlr::contract {

struct LocalCredentials {
    QString userName;
    QString password;
};

inline const QString LocalServerSection = QStringLiteral("LocalServer");
inline const QString DefaultLocalUserName = QStringLiteral("mlr5");

// Reads the credentials from the settings file `fileName` (empty: the user's settings
// file), generating and storing a password when there is none and a user name when that
// is empty. Raises EFileError when a generated password can't be stored.
LocalCredentials ReadLocalCredentials(const QString& fileName = QString());

// The stored credentials as they are, read without QSettings and never written: what the
// server library uses (the program stores them before its first login). Empty values
// when none are stored.
LocalCredentials ReadStoredLocalCredentials(const QString& fileName = QString());

// Equal texts, compared in time that doesn't depend on where they differ.
bool CredentialsEqual(const QString& a, const QString& b);

} // namespace mlr::contract
