#pragma once
// The console build run's overrides, applied to the project as loaded for the run (never
// saved): outputs and templates before the builds are selected, variables and tags after.
#include <QString>
#include <functional>

class IMlrCliOptionsBuild;

// An output or template override that names no build is ignored, one without a value after
// its colon leaves the build to its default; both are told to `warn` by name, since a
// mistyped option would otherwise go unnoticed.
void ApplyOutputAndTemplateOverrides(IMlrCliOptionsBuild& options, const std::function<void(const QString&)>& warn);
void ApplyVariableAndTagOverrides(IMlrCliOptionsBuild& options);
