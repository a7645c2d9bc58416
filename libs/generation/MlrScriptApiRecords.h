/*
 * Maps two project records between their C++ structs and the script language. Each Conv
 * specialization lists the struct's members for RecordConv and gives the matching record text in
 * kDeclaration. The two lists run in the same field order, so a field added, removed or moved in
 * one has to change in the other too.
 */
#pragma once
// Records that more than one family of the script API passes.
#include "libs/content/TMlrProjects.h"
#include "libs/generation/MlrScriptApiBinder.h"

namespace mlr::scriptapi {

template <>
struct Conv<TMlrProjectSettings>
    : RecordConv<TMlrProjectSettings, &TMlrProjectSettings::Title, &TMlrProjectSettings::Author,
                 &TMlrProjectSettings::DefaultTopic, &TMlrProjectSettings::Version, &TMlrProjectSettings::Copyright,
                 &TMlrProjectSettings::Summary, &TMlrProjectSettings::Comment, &TMlrProjectSettings::Language,
                 &TMlrProjectSettings::Charset> {
    // The types here follow the C++ members one by one: seven string fields, then Language and
    // Charset as Integer at the end.
    static constexpr const char* kDeclaration =
        "TMlrProjectSettings = record Title: string; Author: string; DefaultTopic: string; Version: string; "
        "Copyright: string; Summary: string; Comment: string; Language: Integer; Charset: Integer; end;";
};

// All eleven fields are strings, so the types cannot reveal two swapped members; only the order
// and the names tell Date from DateLong.
template <>
struct Conv<TMlrProjectDateTimeFormat>
    : RecordConv<TMlrProjectDateTimeFormat, &TMlrProjectDateTimeFormat::CurrentDateTime, &TMlrProjectDateTimeFormat::Date,
                 &TMlrProjectDateTimeFormat::DateLong, &TMlrProjectDateTimeFormat::Day, &TMlrProjectDateTimeFormat::DayLong,
                 &TMlrProjectDateTimeFormat::Month, &TMlrProjectDateTimeFormat::MonthLong, &TMlrProjectDateTimeFormat::Time,
                 &TMlrProjectDateTimeFormat::TimeLong, &TMlrProjectDateTimeFormat::Year, &TMlrProjectDateTimeFormat::YearLong> {
    static constexpr const char* kDeclaration =
        "TMlrProjectDateTimeFormat = record CurrentDateTime: string; Date: string; DateLong: string; Day: string; "
        "DayLong: string; Month: string; MonthLong: string; Time: string; TimeLong: string; Year: string; "
        "YearLong: string; end;";
};

} // namespace mlr::scriptapi
