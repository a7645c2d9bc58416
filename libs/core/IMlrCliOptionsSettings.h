#pragma once
// The user's program settings: folders of the program and of the user, paths of outside
// tools, three recent lists, interface switches, the preview server's default port and
// the sizes of resizable windows. Read from the settings file when the object is made,
// written back when it is destroyed and when the options window confirms.
#include "libs/core/IMlrCliOptions.h"

#include <QList>
#include <QSize>
#include <QString>
#include <functional>


struct TMlrCliOptionsSettingsRecentItem {
    QString name; // the text shown: file or folder name
    QString path; // full path
    bool operator==(const TMlrCliOptionsSettingsRecentItem&) const = default;
};
// Most recent first, at most 9 entries, no two with the same path.
using TMlrCliOptionsSettingsRecentList = QList<TMlrCliOptionsSettingsRecentItem>;

class IMlrCliOptionsSettings : public IMlrCliOptions {
public:
    virtual bool GetChmDecompilerUseSystem() const = 0;
    virtual void SetChmDecompilerUseSystem(bool value) = 0;
    // The system's CHM decompiler that the setting above chooses (called as
    // "<tool> <chm file> <folder>", as chmlib's extract_chmLib): the stored path when it names a
    // file, else extract_chmLib on the search path, else ''.
    virtual QString GetChmDecompilerSystemPath() const = 0;
    virtual void SetChmDecompilerSystemPath(const QString& value) = 0;
    virtual QString GetCustomColors() const = 0;
    virtual void SetCustomColors(const QString& value) = 0;
    virtual int GetHttpServerPortDefault() const = 0;
    virtual void SetHttpServerPortDefault(int value) = 0;
    // Read and written in the settings file at once (never cached).
    virtual bool GetLanguageChangedSinceLastRun() const = 0;
    virtual void SetLanguageChangedSinceLastRun(bool value) = 0;

    // Folders of the installation; each ends with "/".
    virtual QString GetBaseSystemPath() const = 0;
    virtual QString GetDictionariesSystemPath() const = 0;
    virtual QString GetScriptsSystemPath() const = 0;
    virtual QString GetStylesSystemPath() const = 0;
    virtual QString GetSyntaxHighlightersSystemPath() const = 0;
    virtual QString GetTemplatesSystemPath() const = 0;
    virtual QString GetVendorsSystemPath() const = 0;

    // The folder proposed by open and save dialogs.
    virtual QString GetLastProjectOpenSavePath() const = 0;

    // Tool paths. The CHM compiler is looked for when the stored path names no file.
    virtual QString GetChmCompilerUserPath() = 0;
    virtual void SetChmCompilerUserPath(const QString& value) = 0;
    virtual QString GetKindleGenUserPath() const = 0;
    virtual void SetKindleGenUserPath(const QString& value) = 0;
    virtual QString GetQtCompilerUserPath() const = 0;
    virtual void SetQtCompilerUserPath(const QString& value) = 0;

    // User folders; each ends with "/"; an empty stored path means
    // <documents>/Manulore/<Name>/.
    virtual QString GetDictionariesUserPath() const = 0;
    virtual void SetDictionariesUserPath(const QString& value) = 0;
    virtual QString GetScriptsUserPath() const = 0;
    virtual void SetScriptsUserPath(const QString& value) = 0;
    virtual QString GetStylesUserPath() const = 0;
    virtual void SetStylesUserPath(const QString& value) = 0;
    virtual QString GetSyntaxHighlightersUserPath() const = 0;
    virtual void SetSyntaxHighlightersUserPath(const QString& value) = 0;
    virtual QString GetTemplatesUserPath() const = 0;
    virtual void SetTemplatesUserPath(const QString& value) = 0;
    virtual QString GetOutputUserPath() const = 0;
    virtual void SetOutputUserPath(const QString& value) = 0;
    virtual QString GetProjectsUserPath() const = 0;
    virtual void SetProjectsUserPath(const QString& value) = 0;

    // Recent lists.
    virtual void AddRecentHttpServerPaths(const QString& value) = 0;
    virtual void AddRecentPlace(const QString& value) = 0;
    // A local project also goes to the desktop's list of recent documents
    // ($XDG_DATA_HOME/recently-used.xbel).
    virtual void AddRecentProject(const QString& value) = 0;
    // Empties all three lists.
    virtual void ClearRecentPlacesAndProjects() = 0;
    virtual const TMlrCliOptionsSettingsRecentList& GetRecentHttpServerPaths() const = 0;
    virtual const TMlrCliOptionsSettingsRecentList& GetRecentPlaces() const = 0;
    virtual const TMlrCliOptionsSettingsRecentList& GetRecentProjects() const = 0;

    // Switches.
    virtual bool GetAutoHideScrollbars() const = 0;
    virtual void SetAutoHideScrollbars(bool value) = 0;
    virtual int GetBuildSplitterPos() const = 0;
    virtual void SetBuildSplitterPos(int value) = 0;
    virtual bool GetHideGenerationCustomization() const = 0;
    virtual void SetHideGenerationCustomization(bool value) = 0;
    virtual bool GetShowAgainHttpServerWarning() const = 0;
    virtual void SetShowAgainHttpServerWarning(bool value) = 0;
    virtual bool GetShowBreadcrumb() const = 0;
    virtual void SetShowBreadcrumb(bool value) = 0;
    virtual bool GetShowRss() const = 0;
    virtual void SetShowRss(bool value) = 0;
    virtual bool GetShowRuler() const = 0;
    virtual void SetShowRuler(bool value) = 0;
    virtual bool GetShowSpecialChars() const = 0;
    virtual void SetShowSpecialChars(bool value) = 0;

    // A window's size under its object name (subkey "Forms", "<name>Width"/"<name>Height"):
    // 0 for a side never kept, and 0 by 0 while the settings are being reset.
    virtual QSize FormSizeLoad(const QString& aFormName) = 0;
    virtual void FormSizeSave(const QString& aFormName, const QSize& aSize) = 0;

    virtual void LoadFromRegistry() = 0;
    // Raises EFileError when the file can't be written.
    virtual void SaveToRegistry() = 0;
    // The warning about the settings file that the run couldn't give yet (it can't be
    // written, so this run keeps its settings aside), handed out once; empty when none.
    virtual QString TakeStoreWarning() { return QString(); }

    // What a changed dictionaries or templates folder must reload (the dictionary manager
    // and the template list install these when they exist).
    virtual void SetDictionariesReloadHandler(std::function<void()> handler) = 0;
    virtual void SetTemplateListReloadHandler(std::function<void()> handler) = 0;
};
