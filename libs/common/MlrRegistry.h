#pragma once
// The per-user settings store ("registry"): one INI file,
// $XDG_CONFIG_HOME/Orvane Software/Manulore/V5.ini (default ~/.config), read and written
// through QSettings with a format of our own:
//   - key names are compared without regard to case;
//   - the root key is the section [V5]; a subkey "Forms" or "Bars\Dock" is the section
//     of that name (written with "\"), and in code a group path with "/" or "\";
//   - values keep their type: strings are written in double quotes (with \\, \", \n, \r
//     and \t escapes), 32-bit integers as dword:0000abcd, binary values as hex:01,ab;
//     an unquoted hand-written value reads as a string.
// Readers of integers and Booleans accept both forms: a number value or its text.
// Writes reach the file at Sync(), which merges with what other processes wrote.
// QtCore only: the server library reads its settings from the same file.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace mlr {

class TMlrRegistry {
public:
    // Opens the user's settings file (created at the first Sync).
    TMlrRegistry();
    // Opens another file in the same format (tests, tools).
    explicit TMlrRegistry(const QString& fileName);
    ~TMlrRegistry();
    TMlrRegistry(const TMlrRegistry&) = delete;
    TMlrRegistry& operator=(const TMlrRegistry&) = delete;

    // The path of the user's settings file.
    static QString UserFileName();
    // One text value read straight from the file, without QSettings: QtCore keeps what a
    // QSettings object read in a process-wide cache, and values the server library put
    // there would outlive the library's code once it is unloaded. Empty when missing.
    static QString ReadStringUncached(const QString& fileName, const QString& section, const QString& name);
    QString FileName() const;

    // `section` is "" for the root key, else a subkey path ("Forms", "Bars\Dock").
    bool ValueExists(const QString& section, const QString& name) const;
    bool SectionExists(const QString& section) const;
    QString ReadString(const QString& section, const QString& name, const QString& def = QString()) const;
    int ReadInteger(const QString& section, const QString& name, int def) const;
    bool ReadBool(const QString& section, const QString& name, bool def) const;
    QByteArray ReadBinary(const QString& section, const QString& name) const;

    void WriteString(const QString& section, const QString& name, const QString& value);
    // Written as a number, or as text when a text value of that name is there already.
    void WriteInteger(const QString& section, const QString& name, int value);
    // Written as the text "0" or "1".
    void WriteBool(const QString& section, const QString& name, bool value);
    void WriteBinary(const QString& section, const QString& name, const QByteArray& value);

    // Names of the values directly in the section, in the store's order.
    QStringList ValueNames(const QString& section) const;
    // Names of the subkeys directly below the section.
    QStringList SubKeys(const QString& section) const;
    void DeleteValue(const QString& section, const QString& name);
    // Deletes every value directly in the section (subkeys stay).
    void DeleteValues(const QString& section);

    // Writes pending changes to the file; raises EFileError when that fails.
    void Sync();

private:
    // The stored spelling of a group path and of a key (QSettings compares exactly on
    // Linux); the given spelling for what isn't stored yet.
    QString ResolveGroup(const QString& section) const;
    QString ResolveKey(const QString& section, const QString& name) const;

    std::unique_ptr<QSettings> m_settings;
};

} // namespace mlr
