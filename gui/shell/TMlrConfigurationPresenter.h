#pragma once
// What the program options window does, without its widgets: the values its controls
// show, read from the settings service; the user-interface languages it lists; the
// actions that take effect at once ("Reset" of a folder, "Clear history"); and what OK
// stores. Nothing reaches the settings between Load and Apply except those two actions.
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class IMlrCliOptionsSettings;
class IMlrCliServiceEvents;
class IMlrCliServiceLocalization;
class IMlrCliServiceUserNotification;
class IMlrCliServiceUtils;

// One entry of the language list.
struct TMlrLanguageListItem {
    QString Code;   // "en" for the built-in language, else the translation's code
    int Locale = 0; // what the localization service gives for the code
    QString Name;   // the native name, first letter upper-cased
    QString Text;   // "<native> (<English>)", both with a capital first letter
};

// The seven user folders, in the order of the "Custom paths" page.
enum class TMlrConfigurationFolder { Output, Dictionaries, Projects, Styles, Templates, Scripts, SyntaxHighlighters };
inline constexpr int MlrConfigurationFolderCount = 7;

// The three outside tools of the "Compilers" page.
enum class TMlrConfigurationTool { ChmCompiler, KindleGen, QtHelp };
inline constexpr int MlrConfigurationToolCount = 3;

// What the window's controls hold.
struct TMlrConfigurationValues {
    bool ShowRss = false;
    bool ShowRuler = false;
    bool ShowBreadcrumb = true;
    bool AutoHideScrollbars = true;
    bool UseSystemChmDecompiler = false;
    std::array<QString, MlrConfigurationToolCount> Tools;
    std::array<QString, MlrConfigurationFolderCount> Folders;
    int Port = 8080;
    // Index into Languages(); -1 when none is selected.
    int Language = -1;
};

class TMlrConfigurationPresenter {
public:
    // Resolves the services from the container; a missing one makes its part do nothing.
    TMlrConfigurationPresenter();
    ~TMlrConfigurationPresenter();

    // Steps 2 to 4 of showing: the values from the settings, the language list rebuilt and
    // the active language selected (none when it has no entry).
    TMlrConfigurationValues Load();
    const std::vector<TMlrLanguageListItem>& Languages() const { return FLanguages; }
    QString InitialLanguageCode() const { return FInitialLangCode; }

    // Stores an empty value for the folder at once and gives the folder that the settings
    // now report (its default).
    QString ResetFolder(TMlrConfigurationFolder aFolder);
    // Asks; on Yes empties the recent lists at once and tells the welcome page. True on Yes.
    bool ClearHistory();
    // Opens the tool's download page in the browser.
    void OpenDownloadPage(TMlrConfigurationTool aTool);

    // OK: stores every value, writes the settings file (a file that can't be written is
    // an error with its reason; the values stay for this run), tells the welcome page,
    // stores a changed language for the next start, fires the settings-changed event and
    // tells the user about a changed language. True when the language changed.
    bool Apply(const TMlrConfigurationValues& aValues);

    // The list text of a language: "%s (%s)" of both names with a capital first letter.
    static QString LanguageText(const QString& aNativeName, const QString& anEnglishName);
    // The browse dialog's filter of the tool paths.
    static QString ToolDialogFilter();
    static QString DownloadAddress(TMlrConfigurationTool aTool);

private:
    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    std::shared_ptr<IMlrCliServiceLocalization> FSvcLocalization;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    std::shared_ptr<IMlrCliServiceUtils> FSvcUtils;
    std::vector<TMlrLanguageListItem> FLanguages;
    int FInitialLangId = 9;
    QString FInitialLangCode;
};
