#pragma once
// Shared parts of the system-utilities registration: the declaration tables, the format
// settings every routine reads, the TDateTime arithmetic and the Delphi-style formatters and
// scanners that more than one routine (or a test) needs.

#include "libs/common/MlrFormatDateTime.h"
#include "libs/platform/script/Script.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace mlr::rtl {

// One routine scripts can call, as the API reference lists it: the header scripts compile
// against, a note where the routine departs from the run-time library it is named after (or
// is mapped onto what the engine can express), and the C++ binding. An empty binding marks a
// routine the language itself provides: the engine's version is the one implementation and
// the row only documents it.
struct RoutineDecl {
    const char* header;
    const char* note;
    mlr::script::HostFn fn;
};

// Registers every row with a binding.
void RegisterRoutines(mlr::script::Library& lib, std::span<const RoutineDecl> table);

// The tables of each area.
std::span<const RoutineDecl> StringRoutines();
std::span<const RoutineDecl> PCharRoutines();
std::span<const RoutineDecl> NumberRoutines();
std::span<const RoutineDecl> FileRoutines();
std::span<const RoutineDecl> DateRoutines();

// The format settings scripts run with: the English (United States) conventions that
// libs/common's FormatDateTime defaults to. GetFormatSettings, the date and time texts and
// the number routines all read them from here.
const mlr::TMlrFormatSettings& FormatSettings();

// --- TDateTime: days since 1899-12-30 as a Double ----------------------------------------
constexpr int kSecsPerDay = 86400;
constexpr int kMSecsPerDay = 86400000;
constexpr int kDateDelta = 693594;   // days from 0001-01-01 (day 1) to 1899-12-30

struct TimeStamp {
    int time = 0;   // milliseconds since midnight
    int date = 0;   // day 1 is 0001-01-01
};
// Rounded to the millisecond, as the run-time library does (so 23:59:59.9999 is the next day).
TimeStamp ToTimeStamp(double dateTime);
double FromTimeStamp(const TimeStamp& ts);
std::optional<double> EncodeDate(int year, int month, int day);
std::optional<double> EncodeTime(int hour, int min, int sec, int msec);
// The date and time of a TDateTime (time zone free); invalid beyond the years 1 to 9999.
QDateTime ToQDateTime(double dateTime);
double FromQDateTime(const QDateTime& at);

// StrToDate, StrToTime and StrToDateTime with the settings' short date order and separators.
std::optional<double> ScanDateText(const QString& text, const mlr::TMlrFormatSettings& fs);
std::optional<double> ScanTimeText(const QString& text, const mlr::TMlrFormatSettings& fs);
std::optional<double> ScanDateTimeText(const QString& text, const mlr::TMlrFormatSettings& fs);

// --- numbers -------------------------------------------------------------------------------
QString FormatFloat(const QString& format, double value, const mlr::TMlrFormatSettings& fs);
std::optional<double> TextToFloat(const QString& text, const mlr::TMlrFormatSettings& fs);

// --- file names (both "/" and "\" separate folders, as templates written elsewhere use both) --
QString ChangeFileExt(const QString& fileName, const QString& extension);
QString ExtractFilePath(const QString& fileName);
QString ExtractFileDir(const QString& fileName);
QString ExtractFileDrive(const QString& fileName);
QString ExtractFileName(const QString& fileName);
QString ExtractFileExt(const QString& fileName);
QString ExpandFileName(const QString& fileName);
QString ExtractRelativePath(const QString& baseName, const QString& destName);

// The file-attribute bits of a path from its POSIX mode and name; -1 when it doesn't exist.
int FileAttributes(const QString& fileName);

} // namespace mlr::rtl
