/*
 * Moves the options window's values between a plain struct and the settings service, and carries
 * out its immediate actions. Load fills the struct, rebuilds the language list and remembers the
 * code of the active language; Apply stores the struct and compares the chosen language with that
 * code. Load therefore has to run before each Apply, since the chosen language is an index into
 * the list Load built and Apply empties it. Every service may be null, and each use is guarded by
 * a check.
 */
#include "gui/shell/TMlrConfigurationPresenter.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceLocalization.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/core/MlrStrings.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/common/MlrRegistry.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/MlrShellMessages.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

using Settings = IMlrCliOptionsSettings;
using Getter = QString (Settings::*)() const;
using Setter = void (Settings::*)(const QString&);

// The folder settings in the order of TMlrConfigurationFolder.
const std::pair<Getter, Setter> kFolders[MlrConfigurationFolderCount] = {
    {&Settings::GetOutputUserPath, &Settings::SetOutputUserPath},
    {&Settings::GetDictionariesUserPath, &Settings::SetDictionariesUserPath},
    {&Settings::GetProjectsUserPath, &Settings::SetProjectsUserPath},
    {&Settings::GetStylesUserPath, &Settings::SetStylesUserPath},
    {&Settings::GetTemplatesUserPath, &Settings::SetTemplatesUserPath},
    {&Settings::GetScriptsUserPath, &Settings::SetScriptsUserPath},
    {&Settings::GetSyntaxHighlightersUserPath, &Settings::SetSyntaxHighlightersUserPath},
};

QString CapitalFirst(QString aText)
{
    if (!aText.isEmpty())
        aText[0] = aText[0].toUpper();
    return aText;
}

using mlr::di::Service;

// Why the settings file can't be written, as the system says it.
QString WriteReason()
{
    const QString file = mlr::TMlrRegistry::UserFileName();
    // Tested first so that the message names the real obstacle.
    if (QFileInfo(file).isDir())
        return QStringLiteral("\"%1\" is a folder").arg(file);
    QFile f(file);
    // Append mode tries write access without truncating what the file holds. An empty result means
    // the file could be opened now, so the failure had some other cause.
    if (!f.open(QIODevice::Append))
        return f.errorString();
    return QString();
}

} // namespace

TMlrConfigurationPresenter::TMlrConfigurationPresenter()
    : FOptionsSettings(Service<IMlrCliOptionsSettings>()), FSvcEvents(Service<IMlrCliServiceEvents>()),
      FSvcLocalization(Service<IMlrCliServiceLocalization>()), FSvcUserNotification(Service<IMlrCliServiceUserNotification>()),
      FSvcUtils(Service<IMlrCliServiceUtils>())
{
}

TMlrConfigurationPresenter::~TMlrConfigurationPresenter() = default;

QString TMlrConfigurationPresenter::LanguageText(const QString& aNativeName, const QString& anEnglishName)
{
    return QStringLiteral("%1 (%2)").arg(CapitalFirst(aNativeName), CapitalFirst(anEnglishName));
}

QString TMlrConfigurationPresenter::ToolDialogFilter()
{
    // Programs on this platform carry no extension.
    return QStringLiteral("Application file  (*)|*|All Files  (*.*)|*.*");
}

QString TMlrConfigurationPresenter::DownloadAddress(TMlrConfigurationTool aTool)
{
    switch (aTool) {
    case TMlrConfigurationTool::ChmCompiler:
        return MlrStrings::ChmCompilerDownloadAddress();
    case TMlrConfigurationTool::KindleGen:
        return QStringLiteral("https://www.amazon.com/gp/feature.html?docId=1000765211");
    case TMlrConfigurationTool::QtHelp:
        return QStringLiteral("https://www.qt.io/download");
    }
    return QString();
}

TMlrConfigurationValues TMlrConfigurationPresenter::Load()
{
    TMlrConfigurationValues v;
    if (FOptionsSettings) {
        Settings& s = *FOptionsSettings;
        v.ShowRss = s.GetShowRss();
        v.ShowRuler = s.GetShowRuler();
        v.ShowBreadcrumb = s.GetShowBreadcrumb();
        v.AutoHideScrollbars = s.GetAutoHideScrollbars();
        v.UseSystemChmDecompiler = s.GetChmDecompilerUseSystem();
        // Same order as TMlrConfigurationTool; Apply reads the array back by these positions.
        v.Tools = {s.GetChmCompilerUserPath(), s.GetKindleGenUserPath(), s.GetQtCompilerUserPath()};
        for (int i = 0; i < MlrConfigurationFolderCount; ++i)
            v.Folders[static_cast<size_t>(i)] = (s.*kFolders[i].first)();
        v.Port = s.GetHttpServerPortDefault();
    }

    FLanguages.clear();
    // Without the localization service an entry shows its bare code and keeps Locale 0.
    auto entry = [this](const QString& aCode) {
        TMlrLanguageListItem item;
        item.Code = aCode;
        if (FSvcLocalization) {
            item.Locale = FSvcLocalization->ExtensionToLocale(aCode);
            item.Name = CapitalFirst(FSvcLocalization->GetWindowsLocaleName(item.Locale, true, aCode));
            item.Text = LanguageText(item.Name, FSvcLocalization->GetWindowsLocaleName(item.Locale, false, aCode));
        } else {
            item.Name = aCode;
            item.Text = aCode;
        }
        FLanguages.push_back(item);
    };
    // The built-in language is added by hand; the service's resource list supplies the others.
    entry(QStringLiteral("en"));
    if (FSvcLocalization)
        for (const QString& code : FSvcLocalization->GetLanguageResourceList())
            entry(code);
    // Sorted before the active language is looked up, because v.Language is a position in the
    // sorted list. Entries with equal text keep the order they were added in.
    std::stable_sort(FLanguages.begin(), FLanguages.end(),
                     [](const auto& a, const auto& b) { return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0; });

    // Without the service this is 9 while the only entry has Locale 0, so nothing matches:
    // Language stays -1 and the initial code stays empty.
    FInitialLangId = FSvcLocalization ? FSvcLocalization->GetActiveLangId(9) : 9;
    FInitialLangCode.clear();
    for (size_t i = 0; i < FLanguages.size(); ++i)
        if (FLanguages[i].Locale == FInitialLangId) {
            v.Language = static_cast<int>(i);
            FInitialLangCode = FLanguages[i].Code;
            break;
        }
    return v;
}

QString TMlrConfigurationPresenter::ResetFolder(TMlrConfigurationFolder aFolder)
{
    if (!FOptionsSettings)
        return QString();
    // The getter is called after the empty value is stored, so it gives the folder now in effect.
    // Apply later stores aValues.Folders over this, so the caller must put the returned folder
    // into its values or the reset is undone.
    const auto& [get, set] = kFolders[static_cast<int>(aFolder)];
    ((*FOptionsSettings).*set)(QString());
    return ((*FOptionsSettings).*get)();
}

bool TMlrConfigurationPresenter::ClearHistory()
{
    // Returns before anything is cleared when a service is missing or the answer is anything but
    // Yes.
    if (!FSvcUserNotification || !FOptionsSettings
        || FSvcUserNotification->NotifyUser(QStringLiteral("Do you want to clear the recent projects, places and web server history ?"),
                                            mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo))
               != mrYes)
        return false;
    // Cleared before the message goes out, so that a receiver rebuilding its lists finds them
    // already empty.
    FOptionsSettings->ClearRecentPlacesAndProjects();
    mlr::PostMessageToFormsAndFrames(CM_RefreshHistory, 0, 0);
    return true;
}

void TMlrConfigurationPresenter::OpenDownloadPage(TMlrConfigurationTool aTool)
{
    if (FSvcUtils)
        FSvcUtils->OpenWebBrowser(DownloadAddress(aTool));
}

// The order matters: settings are stored first, then the language, and only then does the event
// fire, so its handlers read the new values. The language notice comes last.
bool TMlrConfigurationPresenter::Apply(const TMlrConfigurationValues& aValues)
{
    if (FOptionsSettings) {
        Settings& s = *FOptionsSettings;
        s.SetShowRss(aValues.ShowRss);
        s.SetShowRuler(aValues.ShowRuler);
        s.SetShowBreadcrumb(aValues.ShowBreadcrumb);
        s.SetAutoHideScrollbars(aValues.AutoHideScrollbars);
        // The positions match the order in which Load filled Tools.
        s.SetChmCompilerUserPath(aValues.Tools[0]);
        s.SetKindleGenUserPath(aValues.Tools[1]);
        s.SetQtCompilerUserPath(aValues.Tools[2]);
        s.SetChmDecompilerUseSystem(aValues.UseSystemChmDecompiler);
        for (int i = 0; i < MlrConfigurationFolderCount; ++i)
            (s.*kFolders[i].second)(aValues.Folders[static_cast<size_t>(i)]);
        s.SetHttpServerPortDefault(aValues.Port);
        // A failed save is caught here so that the messages, the language change and the event
        // below still happen.
        try {
            s.SaveToRegistry();
        } catch (const std::exception& e) {
            // The values stay in this run's settings; the user learns why they weren't kept.
            const QString reason = WriteReason();
            if (FSvcUserNotification)
                FSvcUserNotification->NotifyUser(QStringLiteral("The settings could not be saved: %1%2")
                                                     .arg(QString::fromUtf8(e.what()),
                                                          reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)),
                                                 mtError, MlrButton(mbOK));
        }
    }
    mlr::PostMessageToFormsAndFrames(CM_RefreshRssFeedDisplay, 0, 0);
    // An index outside the list, such as -1 for no selection, gives an empty code. That equals the
    // initial code only when Load found no entry for the active language. With "en" active,
    // choosing the entry "de" makes changed true.
    const bool selected = aValues.Language >= 0 && aValues.Language < static_cast<int>(FLanguages.size());
    const QString code = selected ? FLanguages[static_cast<size_t>(aValues.Language)].Code : QString();
    const bool changed = code != FInitialLangCode;
    if (changed && FSvcLocalization)
        FSvcLocalization->SaveAppLocaleToRegistry(code);
    // The code was copied out above, so the list can go. Indexes from Languages() mean nothing
    // after this until Load runs again.
    FLanguages.clear();
    if (FSvcEvents)
        FSvcEvents->OnSettingsChanged().Invoke();
    if (changed && FSvcUserNotification)
        FSvcUserNotification->NotifyUser(QStringLiteral("Language will be changed next time Manulore is restarted."), mtInformation,
                                         MlrButton(mbOK));
    return changed;
}
