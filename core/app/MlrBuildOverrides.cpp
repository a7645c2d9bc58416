/*
 * Applies the overrides given for a build run to the loaded builds, variables and tags. Builds are
 * named by the user, so each name is first turned into the build's id.
 */
#include "core/app/MlrBuildOverrides.h"
#include "content/TMlrBuilds.h"
#include "content/TMlrLibraryItems.h"
#include "content/TMlrTags.h"
#include "core/IMlrCliOptions.h"

void ApplyOutputAndTemplateOverrides(IMlrCliOptionsBuild& options)
{
    // A name that matches no build is skipped.
    for (const auto& [name, path] : options.GetOutputOverrides()) {
        const QString id = MlrBuildsEx->GetBuildByName(name);
        if (!id.isEmpty())
            MlrBuilds->SetBuildOutput(id, path);
    }
    for (const auto& [name, templateName] : options.GetTemplateOverrides()) {
        const QString id = MlrBuildsEx->GetBuildByName(name);
        if (!id.isEmpty())
            MlrBuilds->SetBuildTemplate(id, templateName);
    }
}

void ApplyVariableAndTagOverrides(IMlrCliOptionsBuild& options)
{
    // A variable name that matches none adds the variable for the run.
    const auto& variables = options.GetVariableOverrides();
    // Handed over as one collection of name and value pairs, not one by one.
    MlrLibraryItemsEx->SetVariableValuesByName({variables.begin(), variables.end()});
    for (const auto& [name, tags] : options.GetTagOverrides()) {
        const QString id = MlrBuildsEx->GetBuildByName(name);
        if (id.isEmpty())
            continue;
        // The override replaces the build's tags instead of adding to them; with an empty tag list
        // the build ends up with none.
        MlrBuildsTags->DissociateAllForBuild(id);
        for (const QString& tag : tags)
            MlrBuildsTags->AssociateBuildWithTag(id, tag);
    }
}
