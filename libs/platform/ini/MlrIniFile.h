#pragma once
// An INI text kept in memory as written: sections and keys stay in their order, names are
// found without regard to case (Unicode folding), and values are raw: the text after the
// first "=" with the blanks around it removed, no quotes, escapes or list splitting
// (QSettings would escape, split at commas and reorder, which template descriptions can't
// bear).
//
// Reading: UTF-8 with an optional byte-order mark; lines end with LF or CR LF; blank lines
// and lines starting with ";" or "#" are skipped; "[name]" opens a section (blanks inside
// the brackets trimmed); a key line outside any section, or a line without "=", is
// skipped. A section or key named twice is one: the first value found wins, its place is
// that of its first appearance.
// Writing: UTF-8 without a byte-order mark, LF line ends, "key=value", one blank line
// between sections.

#include "libs/common/MlrException.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace mlr::ini {

MLR_DECLARE_EXCEPTION(EIniError, mlr::Exception);

class IniFile {
public:
    IniFile() = default;

    // Replaces the content with the parsed text.
    void SetText(const QString& text);
    QString ToText() const;
    // A missing file reads as empty; a file that exists and can't be read, or whose bytes
    // aren't UTF-8, raises EIniError.
    void LoadFromFile(const QString& path);
    // Raises EIniError when the file can't be written.
    void SaveToFile(const QString& path) const;

    void Clear()
    {
        m_sections.clear();
        m_sectionIndex.clear();
    }
    QStringList Sections() const;
    bool HasSection(const QString& section) const { return FindSection(section) >= 0; }
    QStringList Keys(const QString& section) const;
    bool HasKey(const QString& section, const QString& key) const;
    QString Value(const QString& section, const QString& key, const QString& aDefault = QString()) const;
    // Adds the section and key when missing (at the end), else replaces the value in place.
    void SetValue(const QString& section, const QString& key, const QString& value);
    void RemoveKey(const QString& section, const QString& key);
    void RemoveSection(const QString& section);

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    int FindSection(const QString& name) const;
    int AddSection(const QString& name);
    static int FindKey(const Section& s, const QString& key);
    std::vector<Section> m_sections;
    // Sections by their names folded code point by code point, as the comparison of names
    // folds them: a description of thousands of sections is looked up without a scan.
    QHash<QString, int> m_sectionIndex;
};

} // namespace mlr::ini
