/*
 * Declares the settings object behind IMlrCliOptionsSettings: folders, tool paths, recent lists
 * and display switches, held in fields that are tied to a settings file. Most setters change
 * memory only, and SaveToRegistry or the destructor carries the change to the file. User folder
 * getters fill in a default for an empty field, while some tool getters test the stored file and
 * search elsewhere. Reload handlers can be supplied after construction and run when the
 * dictionaries or templates folder changes.
 */
#pragma once
#include "libs/core/IMlrCliOptionsSettings.h"

#include <memory>
#include <utility>

class IMlrCliServiceDebugLogging;
namespace mlr::di { class Container; }

// Meant to exist once per process: each instance writes all its stored fields when destroyed, so
// with two alive the last to go would overwrite the other's changes. The fields have no lock, so
// callers must keep calls from different threads apart.
class TMlrCliOptionsSettings : public IMlrCliOptionsSettings {
public:
    // Sets the defaults and loads the settings file. When that file can't be written, the
    // run goes on with a private copy in its temporary folder (a warning says so).
    TMlrCliOptionsSettings(std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal,
                           std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging);
    // Saves; a failure goes to the debug log (a destructor must not throw).
    ~TMlrCliOptionsSettings() override;

    bool GetChmDecompilerUseSystem() const override { return FChmDecompilerUseSystem; }
    void SetChmDecompilerUseSystem(bool value) override { FChmDecompilerUseSystem = value; }
    QString GetChmDecompilerSystemPath() const override;
    void SetChmDecompilerSystemPath(const QString& value) override { FChmDecompilerSystemPath = value; }
    QString GetCustomColors() const override { return FCustomColors; }
    void SetCustomColors(const QString& value) override { FCustomColors = value; }
    int GetHttpServerPortDefault() const override { return FHttpServerPortDefault; }
    void SetHttpServerPortDefault(int value) override { FHttpServerPortDefault = value; }
    // Goes to the store on each call; no field holds this value.
    bool GetLanguageChangedSinceLastRun() const override;
    void SetLanguageChangedSinceLastRun(bool value) override;

    QString GetBaseSystemPath() const override;
    // The system folders are derived from the program's folder on each call and can't be set. They
    // end with a delimiter, so a file name can be appended directly, as GetChmCompilerUserPath
    // does.
    QString GetDictionariesSystemPath() const override { return SystemFolder(QStringLiteral("Dictionaries")); }
    QString GetScriptsSystemPath() const override { return SystemFolder(QStringLiteral("Scripts")); }
    QString GetStylesSystemPath() const override { return SystemFolder(QStringLiteral("Styles")); }
    QString GetSyntaxHighlightersSystemPath() const override { return SystemFolder(QStringLiteral("Syntax")); }
    QString GetTemplatesSystemPath() const override { return SystemFolder(QStringLiteral("Templates")); }
    QString GetVendorsSystemPath() const override { return SystemFolder(QStringLiteral("Vendors")); }

    QString GetLastProjectOpenSavePath() const override;

    // Not const, because a compiler it finds is put into the field and so into the next save.
    QString GetChmCompilerUserPath() override;
    void SetChmCompilerUserPath(const QString& value) override { FChmCompilerUserPath = value; }
    QString GetKindleGenUserPath() const override { return FKindleGenUserPath; }
    void SetKindleGenUserPath(const QString& value) override { FKindleGenUserPath = value; }
    QString GetQtCompilerUserPath() const override;
    void SetQtCompilerUserPath(const QString& value) override { FQtCompilerUserPath = value; }

    // User folder getters return an absolute path with a trailing delimiter, while the field keeps
    // the text as it was set. After SetStylesUserPath("x") the getter gives the full path of x,
    // but the file stores "x".
    QString GetDictionariesUserPath() const override { return UserFolder(FDictionariesUserPath, QStringLiteral("Dictionaries")); }
    void SetDictionariesUserPath(const QString& value) override;
    QString GetScriptsUserPath() const override { return UserFolder(FScriptsUserPath, QStringLiteral("Scripts")); }
    void SetScriptsUserPath(const QString& value) override { FScriptsUserPath = value; }
    QString GetStylesUserPath() const override { return UserFolder(FStylesUserPath, QStringLiteral("Styles")); }
    void SetStylesUserPath(const QString& value) override { FStylesUserPath = value; }
    QString GetSyntaxHighlightersUserPath() const override { return UserFolder(FSyntaxHighlightersUserPath, QStringLiteral("Syntax")); }
    void SetSyntaxHighlightersUserPath(const QString& value) override { FSyntaxHighlightersUserPath = value; }
    QString GetTemplatesUserPath() const override { return UserFolder(FTemplatesUserPath, QStringLiteral("Templates")); }
    void SetTemplatesUserPath(const QString& value) override;
    QString GetOutputUserPath() const override { return UserFolder(FOutputUserPath, QStringLiteral("Output")); }
    void SetOutputUserPath(const QString& value) override { FOutputUserPath = value; }
    QString GetProjectsUserPath() const override { return UserFolder(FProjectsUserPath, QStringLiteral("Projects")); }
    void SetProjectsUserPath(const QString& value) override { FProjectsUserPath = value; }

    // The add methods ignore a blank path and make others absolute. The newest entry is at index
    // 0.
    void AddRecentHttpServerPaths(const QString& value) override;
    void AddRecentPlace(const QString& value) override;
    void AddRecentProject(const QString& value) override;
    void ClearRecentPlacesAndProjects() override;
    // A reference to the live list: adding, clearing or loading changes it under the caller, so
    // take a copy before doing any of these inside a loop over it.
    const TMlrCliOptionsSettingsRecentList& GetRecentHttpServerPaths() const override { return FRecentHttpServerPaths; }
    const TMlrCliOptionsSettingsRecentList& GetRecentPlaces() const override { return FRecentPlaces; }
    const TMlrCliOptionsSettingsRecentList& GetRecentProjects() const override { return FRecentProjects; }

    bool GetAutoHideScrollbars() const override { return FAutoHideScrollBars; }
    void SetAutoHideScrollbars(bool value) override { FAutoHideScrollBars = value; }
    int GetBuildSplitterPos() const override { return FBuildSplitterPos; }
    void SetBuildSplitterPos(int value) override { FBuildSplitterPos = value; }
    bool GetHideGenerationCustomization() const override { return FHideGenerationCustomization; }
    void SetHideGenerationCustomization(bool value) override { FHideGenerationCustomization = value; }
    bool GetShowAgainHttpServerWarning() const override { return FShowAgainHttpServerWarning; }
    void SetShowAgainHttpServerWarning(bool value) override { FShowAgainHttpServerWarning = value; }
    bool GetShowBreadcrumb() const override { return FShowBreadcrumb; }
    void SetShowBreadcrumb(bool value) override { FShowBreadcrumb = value; }
    bool GetShowRss() const override { return FShowRss; }
    void SetShowRss(bool value) override { FShowRss = value; }
    bool GetShowRuler() const override { return FShowRuler; }
    void SetShowRuler(bool value) override { FShowRuler = value; }
    bool GetShowSpecialChars() const override { return FShowSpecialChars; }
    void SetShowSpecialChars(bool value) override { FShowSpecialChars = value; }

    QSize FormSizeLoad(const QString& aFormName) override;
    void FormSizeSave(const QString& aFormName, const QSize& aSize) override;

    // Calling this again discards unsaved changes: the lists are replaced, and so is any field
    // that has a stored value.
    void LoadFromRegistry() override;
    void SaveToRegistry() override;
    // Gives the warning out once: the exchange empties the field, so a second call returns an
    // empty text.
    QString TakeStoreWarning() override { return std::exchange(FStoreWarning, QString()); }

    // Runs only when the setter changes the folder. LoadFromRegistry assigns the fields directly
    // and triggers no reload. Whatever the handler captures has to live as long as the handler
    // stays set; an empty function removes it.
    void SetDictionariesReloadHandler(std::function<void()> handler) override { FReloadDictionaries = std::move(handler); }
    void SetTemplateListReloadHandler(std::function<void()> handler) override { FReloadTemplates = std::move(handler); }

private:
    void UseWritableStore();
    QString SystemFolder(const QString& name) const;
    QString UserFolder(const QString& stored, const QString& name) const;
    static QString DefaultUserFolder(const QString& name);
    // An empty value stores the default folder; a change reloads what depends on it.
    static void SetFolderAndReload(QString& field, const QString& value, const QString& name,
                                   const std::function<void()>& reload);
    // Static and given its list, so the three recent lists follow one rule for order, duplicates
    // and length.
    static void AddRecent(TMlrCliOptionsSettingsRecentList& list, const QString& name, const QString& path);
    // The desktop's list of recent documents (recently-used.xbel), the last path the most
    // recent; a failure goes to the debug log.
    void AddToDesktopRecentDocuments(const QStringList& paths);

    // Shared ownership keeps both services alive as long as this object, whose destructor may
    // still need to log.
    std::shared_ptr<IMlrCliOptionsGlobal> FOptionsGlobal;
    std::shared_ptr<IMlrCliServiceDebugLogging> FDebugLogging;
    std::function<void()> FReloadDictionaries;
    std::function<void()> FReloadTemplates;

    // An empty folder field means the default folder. The text is made absolute in UserFolder, not
    // when it is stored.
    QString FDictionariesUserPath;
    QString FProjectsUserPath;
    QString FStylesUserPath;
    QString FSyntaxHighlightersUserPath;
    QString FTemplatesUserPath;
    QString FOutputUserPath;
    // The initial values given to fields here are also the defaults for keys missing from the
    // store, since LoadFromRegistry passes them as fallbacks.
    int FHttpServerPortDefault = 8080;
    QString FChmCompilerUserPath;
    // Returned as stored, without the file test and search that the compiler paths beside it get.
    QString FKindleGenUserPath;
    QString FQtCompilerUserPath;
    bool FChmDecompilerUseSystem = false;
    QString FChmDecompilerSystemPath;
    // The recent lists stay newest first and unique by path because entries enter only through
    // AddRecent.
    TMlrCliOptionsSettingsRecentList FRecentHttpServerPaths;
    TMlrCliOptionsSettingsRecentList FRecentPlaces;
    TMlrCliOptionsSettingsRecentList FRecentProjects;
    bool FAutoHideScrollBars = true;
    bool FShowAgainHttpServerWarning = true;
    bool FShowBreadcrumb = true;
    bool FShowRss = false;
    bool FShowRuler = false;
    bool FShowSpecialChars = false;
    QString FCustomColors;
    bool FHideGenerationCustomization = true;
    int FBuildSplitterPos = -1;
    QString FScriptsUserPath; // for the running process only
    // Filled by UseWritableStore when the run moves to a private store; empty means there is
    // nothing to tell.
    QString FStoreWarning;
    // While the stored projects are read: the paths for the desktop's list, added at once.
    QStringList* FDesktopRecentBatch = nullptr;
};

// The container also needs the global options and the debug logging by the time the settings are
// first resolved.
void RegisterMlrCliOptionsSettings(mlr::di::Container& c);
