/*
 * Applies the command line's build overrides to the open project's content objects. Output and
 * template overrides share one loop that looks up the build by name, warns about bad entries and
 * hands the value to a setter; variables and tags are handled separately, without warnings.
 */
#include "app/startup/MlrBuildOverrides.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTags.h"
#include "libs/core/IMlrCliOptions.h"

namespace {

// The wording that differs between the output and template overrides; it feeds the warnings only,
// while the setter is passed separately.
struct OverrideKind {
    const char* option;  // the option's name
    const char* value;   // what follows the colon, as the usage writes it
    const char* missing; // the words for an override without that value
    // Text for the warning about a blank value; nothing here chooses that default.
    const char* fallback;
};

void ApplyBuildOverrides(const IMlrCliOptionsBuild::TBuildDictionary& overrides, const OverrideKind& kind,
                         const std::function<void(const QString&, const QString&)>& apply,
                         const std::function<void(const QString&)>& warn)
{
    // For the output override this gives "-output=BUILD:PATH".
    const QString syntax = QStringLiteral("-%1=BUILD:%2").arg(QLatin1String(kind.option), QLatin1String(kind.value));
    for (const auto& [name, value] : overrides) {
        const QString id = MlrBuildsEx->GetBuildByName(name);
        if (id.isEmpty()) {
            warn(QStringLiteral("The %1 override \"%2\" names no build (%3): it is ignored.")
                     .arg(QLatin1String(kind.option), name, syntax));
            continue;
        }
        // A blank value is only warned about: it still goes to the setter, untrimmed.
        if (value.trimmed().isEmpty())
            warn(QStringLiteral("The %1 override \"%2\" gives no %3 (%4): %5 is used.")
                     .arg(QLatin1String(kind.option), name, QLatin1String(kind.missing), syntax, QLatin1String(kind.fallback)));
        apply(id, value);
    }
}

} // namespace

void ApplyOutputAndTemplateOverrides(IMlrCliOptionsBuild& options, const std::function<void(const QString&)>& warn)
{
    ApplyBuildOverrides(options.GetOutputOverrides(), {"output", "PATH", "path", "the build's default output"},
                        [](const QString& id, const QString& path) { MlrBuilds->SetBuildOutput(id, path); }, warn);
    ApplyBuildOverrides(options.GetTemplateOverrides(), {"template", "NAME", "template name", "the default template of its kind"},
                        [](const QString& id, const QString& name) { MlrBuilds->SetBuildTemplate(id, name); }, warn);
}

void ApplyVariableAndTagOverrides(IMlrCliOptionsBuild& options)
{
    // A variable name that matches none adds the variable for the run.
    const auto& variables = options.GetVariableOverrides();
    MlrLibraryItemsEx->SetVariableValuesByName({variables.begin(), variables.end()});
    for (const auto& [name, tags] : options.GetTagOverrides()) {
        const QString id = MlrBuildsEx->GetBuildByName(name);
        // Skipped silently, as this function has no way to warn.
        if (id.isEmpty())
            continue;
        // Clearing first makes the override replace the build's tags instead of adding to them; an
        // empty list leaves the build with none.
        MlrBuildsTags->DissociateAllForBuild(id);
        for (const QString& tag : tags)
            MlrBuildsTags->AssociateBuildWithTag(id, tag);
    }
}
