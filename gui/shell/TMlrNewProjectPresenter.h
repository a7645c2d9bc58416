#pragma once
// What the new-project window does, without its widgets: the values each showing starts
// from, the indenting of a table-of-contents line, the lines an imported table of contents
// gives, and the two hooks to parts that come later or sit above the shell (the spelling
// dictionaries, the CHM importer).
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// One entry of an imported table of contents: its level (0 for the top) and its title.
using TMlrTocEntry = std::pair<int, QString>;

struct TMlrNewProjectHooks {
    // Enables the spell-check dictionary of the locale and disables the others.
    std::function<void(int aLcid)> enableDictionary;
    // Decompiles a compiled help file and gives its table of contents in tree order;
    // false when it can't.
    std::function<bool(const QString& aFile, std::vector<TMlrTocEntry>& anEntries)> importChmToc;
};

class TMlrNewProjectPresenter {
public:
    static TMlrNewProjectHooks& Hooks();

    static QString DefaultTitle();
    static constexpr int DefaultLcid = 1033;
    // The six lines each showing starts with.
    static QStringList DefaultTocLines();

    // Tab (or, with anUnindent, Shift+Tab) on a line with the caret at aColumn: Tab puts a
    // tab in front of the line and moves the caret right; Shift+Tab takes away a leading
    // tab and moves the caret left, and changes nothing on a line without one. True when
    // the line changed.
    static bool IndentLine(QString& aLine, int& aColumn, bool anUnindent);

    // One line per entry: as many tabs as its level, then its title.
    static QStringList TocLines(const std::vector<TMlrTocEntry>& anEntries);

    // The locale was chosen: its dictionary is enabled at once (when the hook is there).
    static void LanguageChosen(int aLcid);
    // Runs the importer on the file; false (lines untouched) when it failed.
    static bool ImportToc(const QString& aFile, QStringList& aLines);

    static QString ImportDialogFilter();
    static QString ImportFailedMessage();
};
