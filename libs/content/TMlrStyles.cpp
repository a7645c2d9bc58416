/*
 * Moves a style template set between a rich-text style object, the open project's meta value and
 * style files. Loading parses the stored lines as INI text and falls back to the default set when
 * no template comes out; saving writes the object's set back the same way. FKeepStoredSet links
 * the two: loading raises it for a stored value it can't use, saving then does nothing, and a
 * reset or change notice lowers it.
 */
#include "libs/content/TMlrStyles.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/common/DebugTitle.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/ini/MlrIniFile.h"
#include "libs/platform/richtext/RichStyle.h"

#include <QFileInfo>
#include <optional>
#include <stdexcept>

using mlr::richtext::StyleTemplateSet;

TMlrStyles* MlrStyles = nullptr;

namespace {

const QString kStyleTemplatesKey = QStringLiteral("StyleTemplates");

void LogError(const QString& text)
{
    if (auto d = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
        d->LogError(text);
}

// The set of a default style file; none when the file is missing, can't be read or holds
// no template.
std::optional<StyleTemplateSet> LoadStyleFile(const QString& path)
{
    // A missing file is a normal case and passes without a log line; only a file that exists but
    // fails is logged.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    try {
        StyleTemplateSet set;
        set.LoadFromFile(path);
        if (!set.IsEmpty())
            return set;
        LogError(QStringLiteral("TMlrStyles.ResetStyleTemplates: the style file \"%1\" holds no style template").arg(path));
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TMlrStyles.ResetStyleTemplates: the style file \"%1\" can't be read: %2")
                     .arg(path, QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

// Callers use both globals without a check of their own once this is true.
bool ProjectOpen() { return MlrProjects && MlrProjectsMeta && !MlrProjects->GetProjectId().isEmpty(); }

} // namespace

TMlrStyles::TMlrStyles()
    : FOptionsSettings(mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>()),
      FSvcEvents(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>())
{
}

QString TMlrStyles::DefaultStyleFile(const QString& aFolder)
{
    // The folder must bring its own separator: "styles/" gives "styles/default.mls", but "styles"
    // gives "stylesdefault.mls".
    return QStringLiteral("%1%2.%3").arg(aFolder, QStringLiteral("default"), QStringLiteral("mls"));
}

void TMlrStyles::Fire()
{
    if (FSvcEvents)
        FSvcEvents->OnStyleTemplatesChanged().Invoke();
}

void TMlrStyles::NotifyStyleTemplatesChange(const void* /*Sender*/)
{
    // Lowered before the event, so a handler that saves at once already stores the changed set.
    FKeepStoredSet = false;
    Fire();
}

void TMlrStyles::ResetStyleTemplates(mlr::richtext::RichStyle* aStyle, bool doNotify)
{
    if (!aStyle)
        return;
    // The rich-text layer's template set has no change notifications to suspend and no
    // counter for naming new templates: what is left of the clean-up is the event, which
    // comes also after a failure.
    try {
        FKeepStoredSet = false;
        std::optional<StyleTemplateSet> set;
        if (FOptionsSettings) {
            // The user's file wins over the program's; without the settings service both are
            // skipped and the built-in set is used.
            set = LoadStyleFile(DefaultStyleFile(FOptionsSettings->GetStylesUserPath()));
            if (!set)
                set = LoadStyleFile(DefaultStyleFile(FOptionsSettings->GetStylesSystemPath()));
        }
        aStyle->ChangeStyleTemplates(set ? *set : StyleTemplateSet::BuiltIn());
    } catch (...) {
        if (doNotify)
            Fire();
        throw;
    }
    if (doNotify)
        Fire();
}

QString TMlrStyles::ChangeToStyleFile(mlr::richtext::RichStyle* aStyle, const QString& aFile)
{
    if (!aStyle)
        return {};
    // The file is read into a local set, so the style object stays untouched until the file has
    // proved readable and not empty.
    StyleTemplateSet set;
    try {
        // Caught just below, so a missing file and a failed read give the same kind of message.
        if (!QFileInfo(aFile).isFile())
            throw std::runtime_error("it is not a file");
        set.LoadFromFile(aFile);
    } catch (const std::exception& e) {
        return QStringLiteral("The style file \"%1\" can't be read: %2").arg(aFile, QString::fromUtf8(e.what()));
    }
    if (set.IsEmpty())
        return QStringLiteral("The style file \"%1\" holds no style.").arg(aFile);
    aStyle->ChangeStyleTemplates(set);
    NotifyStyleTemplatesChange(this);
    return {};
}

QString TMlrStyles::StoredValue() const
{
    return ProjectOpen() ? MlrProjectsMeta->GetItemMetaRawValue(MlrProjects->GetProjectId(), kStyleTemplatesKey) : QString();
}

void TMlrStyles::LoadFromProject(mlr::richtext::RichStyle* aStyle)
{
    if (!aStyle)
        return;
    try {
        const QString stored = StoredValue();
        mlr::ini::IniFile ini;
        // With no project open the INI stays empty, which leads to the default set below.
        if (ProjectOpen())
            ini.SetText(MlrProjectsMeta->GetItemMetaListValue(MlrProjects->GetProjectId(), kStyleTemplatesKey).join(QLatin1Char('\n')));
        StyleTemplateSet set;
        set.ReadIni(ini, mlr::richtext::kStyleFileSection);
        // Parent and next-style links are names already: the set needs nothing resolved.
        if (set.IsEmpty()) {
            ResetStyleTemplates(aStyle, true);
            // A value that isn't an empty set of ours belongs to another version: keep it.
            const bool emptySetOfOurs = ini.HasKey(mlr::richtext::kStyleFileSection, QStringLiteral("Count"));
            // Set after the reset, which clears the flag. Nothing stored gives false; a stored set
            // with a "Count" key but no templates gives false; stored text without that key gives
            // true, and SaveToProject leaves it alone.
            FKeepStoredSet = !stored.isEmpty() && !emptySetOfOurs;
        } else {
            FKeepStoredSet = false;
            aStyle->ChangeStyleTemplates(set);
        }
    } catch (const std::exception& e) {
        if (auto d = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            d->LogException(e, mlr::DebugTitle(QStringLiteral("TMlrStyles.LoadFromProject"), {mlr::TitlePlaceholder::Object}));
        // Leaves before the final Fire, so a failed load doesn't announce itself from here.
        throw;
    }
    Fire();
}

void TMlrStyles::SaveToProject(mlr::richtext::RichStyle* aStyle)
{
    if (!aStyle || !ProjectOpen() || FKeepStoredSet)
        return;
    mlr::ini::IniFile ini;
    aStyle->StyleTemplates().WriteIni(ini, mlr::richtext::kStyleFileSection);
    QStringList lines = ini.ToText().split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives "a", "b" and an empty item; empty items are dropped so that only
    // real INI lines are stored.
    lines.removeAll(QString());
    MlrProjectsMeta->SetItemMetaListValue(MlrProjects->GetProjectId(), kStyleTemplatesKey, lines);
}
