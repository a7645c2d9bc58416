#pragma once
// The twenty built-in (system) variables of every project: library items of kind 4 with
// fixed ids and captions whose values are computed whenever they are asked for, from the
// project's properties, the clock (in the project's date/time formats and language) and
// the current topic.

#include "libs/content/MlrLocaleFormats.h"
#include "libs/common/MlrFormatDateTime.h"

#include <QString>

// The caption (a text of the user-interface language) of a built-in variable; empty for
// any other id. Ids are compared exactly.
QString GetSystemVariableCaption(const QString& anId);
// The current value of a built-in variable; empty for any other id and "error" when
// computing it failed.
QString GetSystemVariableValue(const QString& anId);
bool IsSystemVariableId(const QString& anId);

// The format settings of a locale's conventions.
mlr::TMlrFormatSettings FormatSettingsOf(const TMlrLocaleFormats& aLocale);
