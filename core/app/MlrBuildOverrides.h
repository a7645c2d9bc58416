#pragma once
// The console build run's overrides, applied to the project as loaded for the run (never
// saved): outputs and templates before the builds are selected, variables and tags after.
class IMlrCliOptionsBuild;

void ApplyOutputAndTemplateOverrides(IMlrCliOptionsBuild& options);
void ApplyVariableAndTagOverrides(IMlrCliOptionsBuild& options);
