/*
 * Leads from a widget to a help context and from a context to a page of the manual by two constant
 * tables, then opens the manual in whichever form is usable. MlrShowHelp tries the configured
 * viewer with the CHM, then the web form, then the CHM through the desktop, and last tells the
 * user that nothing was found. The paths are built from the help folder at each call, so a changed
 * folder takes effect at once.
 */
#include "gui/shell/MlrHelp.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/MlrRegistry.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/desktop/MlrDesktopLaunch.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

namespace {

// The getter and the setter share this one value by reference; it starts empty, which
// MlrHelpFolder reads as the program's folder.
QString& HelpFolderSetting()
{
    static QString folder;
    return folder;
}

void Tell(const QString& aMessage)
{
    if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        n->NotifyUser(aMessage, mtError, MlrButton(mbOK));
}

// The CHM viewer the settings name; empty for none (or unreadable settings).
QString ChmViewer()
{
    // A failed read must not stop the help: it counts as no viewer named. Because of the trimming,
    // a value of blanks does too.
    try {
        return mlr::TMlrRegistry().ReadString(QStringLiteral("Help"), QStringLiteral("ChmViewer")).trimmed();
    } catch (...) {
        return QString();
    }
}

} // namespace

// MlrHelpWebPage takes the first row that matches, so a context must stay unique here.
const std::vector<TMlrHelpTopic>& MlrHelpTopics()
{
    // Each context is that of one topic of the manual (app/manual/topics/*.txt, "context:").
    static const std::vector<TMlrHelpTopic> topics = {
        {1, "getting-started"},
        {10, "welcome"},
        {38, "hyperlink-dialog"},
        {97, "date-time-formats"},
        {158, "locked-project"},
        {159, "old-project"},
        {160, "damaged-project"},
        {500, "generate-window"},
        {520, "template-editor"},
        {521, "report-templates"},
        {530, "script-editor"},
        {540, "web-server"},
        {610, "conditional-sections"},
        {620, "build-tags"},
        {630, "find-and-replace"},
        {640, "library-item-window"},
        {650, "library-import"},
        {660, "keyword-association"},
        {670, "image-map-editor"},
        {680, "content-editor"},
        {690, "spelling"},
        {691, "installing-dictionaries"},
        {700, "program-options"},
        {710, "new-project-window"},
        {720, "remote-server"},
        {730, "project-options"},
        {800, "import-window"},
        {810, "project-analyzer"},
        {811, "merge-library-items"},
    };
    return topics;
}

// Windows may share a context, as four do with 520. The names are compared exactly with
// objectName(), so a window renamed without its row loses its own context.
const std::vector<TMlrWindowHelp>& MlrWindowHelpContexts()
{
    static const std::vector<TMlrWindowHelp> windows = {
        {"winGenerator", 500},
        {"winEditTemplate", 520},
        {"winTemplateDuplicate", 520},
        {"winTemplateVariable", 520},
        {"winEditExternalFile", 520},
        {"winReportTemplateTextLayout", 521},
        {"winScriptEditor", 530},
        {"winHttpServer", 540},
        {"winHttpServerWarning", 540},
        {"winHyperlink", 38},
        {"winCondition", 610},
        {"winManageBuildTags", 620},
        {"winFindAndReplace", 630},
        {"winLibraryItem", 640},
        {"winLibraryImport", 650},
        {"winKeywordAssociation", 660},
        {"winImageMap", 670},
        {"winEditorPopup", 680},
        {"winSpellingOptions", 690},
        {"winInstallDictionaries", 691},
        {"winConfiguration", 700},
        {"winNewProject", 710},
        {"winDateTimeFormat", 97},
        {"winServerConnection", 720},
        {"winLogin", 720},
        {"winServerNewProject", 720},
        {"winImport", 800},
        {"winAnalyzer", 810},
        {"winAnalyzerMerge", 811},
    };
    return windows;
}

QString MlrHelpFolder()
{
    const QString& set = HelpFolderSetting();
    return set.isEmpty() ? QCoreApplication::applicationDirPath() : set;
}

void MlrSetHelpFolder(const QString& aFolder) { HelpFolderSetting() = aFolder; }

QString MlrHelpFile() { return QDir(MlrHelpFolder()).filePath(QStringLiteral("Manulore User Manual.chm")); }

QString MlrHelpWebFile() { return QDir(MlrHelpFolder()).filePath(QStringLiteral("manual/index.html")); }

QString MlrHelpWebPage(int aContext)
{
    // A context with a row but no page on disk falls back to the start page, as an unknown one
    // does. For example, 38 gives "manual/hyperlink-dialog.html" if that file exists and
    // "manual/index.html" otherwise.
    for (const TMlrHelpTopic& t : MlrHelpTopics())
        if (t.context == aContext && aContext > 0) {
            // Help ids of the manual are already safe page names.
            const QString page = QFileInfo(MlrHelpWebFile()).dir().filePath(QString::fromLatin1(t.helpId) + QStringLiteral(".html"));
            if (QFileInfo(page).isFile())
                return page;
        }
    return MlrHelpWebFile();
}

bool MlrShowHelp(int aContext)
{
    const QString chm = MlrHelpFile();
    const QString viewer = ChmViewer();
    // A viewer that can't be started ends the call with its own message; the other forms are tried
    // only when no viewer is named or the CHM is missing.
    if (!viewer.isEmpty() && QFileInfo(chm).isFile()) {
        QString error;
        if (mlr::desktop::LaunchProgram(viewer, chm, error))
            return true;
        Tell(QStringLiteral("The help viewer \"%1\" can't be started: %2").arg(viewer, error));
        return false;
    }
    if (QFileInfo(MlrHelpWebFile()).isFile())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(MlrHelpWebPage(aContext)));
    if (QFileInfo(chm).isFile())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(chm));
    Tell(QStringLiteral("The help file \"%1\" can't be found.").arg(QDir::toNativeSeparators(chm)));
    return false;
}

int MlrHelpContextOf(const QWidget* aWidget)
{
    // The walk starts at the widget itself, so the innermost match wins: a button inside
    // "winCondition" gives 610. It goes on past window borders, so a dialog without a row takes
    // the context of its parent window. A null widget gives 0.
    for (const QWidget* w = aWidget; w; w = w->parentWidget())
        for (const TMlrWindowHelp& h : MlrWindowHelpContexts())
            if (w->objectName() == QLatin1String(h.objectName))
                return h.context;
    return 0;
}

bool MlrShowHelpFor(const QWidget* aWidget) { return MlrShowHelp(MlrHelpContextOf(aWidget)); }
