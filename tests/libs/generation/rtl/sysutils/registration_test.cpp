// The unit registers into any library (also one where the classes unit declared the types
// both share), lists every routine of the template API in its tables, and gives scripts
// the exception classes of the run-time library.
#include "FpcDifferential.h"
#include "libs/generation/rtl/sysutils/RtlSysUtils.h"
#include "libs/generation/rtl/sysutils/RtlSysUtilsInternal.h"
#include "tests/libs/script/ScriptTestUtil.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Returns the word after the first space of a routine's header, up to the first character that is
// not a letter, digit or underscore: "function StrLen(S: PChar)" gives "StrLen". The table tests
// compare by this bare name, so parameters and result types play no part, and rows whose headers
// share a name count as one.
QString RoutineName(const char* header)
{
    const QString h = QString::fromLatin1(header);
    // With no space in the header indexOf gives -1, so the start is 0 and the first word is taken.
    const qsizetype start = h.indexOf(u' ') + 1;
    qsizetype end = start;
    while (end < h.size() && (h[end].isLetterOrNumber() || h[end] == u'_')) ++end;
    return h.mid(start, end - start);
}

} // namespace

// Two separate libraries are filled one after the other, so registration can't depend on being the
// first in the process. The third library already holds names that the unit declares too, and must
// accept it without a duplicate error.
TEST(RtlSysUtilsRegistration, RegistersIntoFreshLibrariesAndBesideTheClassesUnit)
{
    mlr::script::Library first, second;
    EXPECT_NO_THROW(mlr::rtl::RegisterSysUtils(first));
    EXPECT_NO_THROW(mlr::rtl::RegisterSysUtils(second));
    // The classes unit declares handles, buffers and open modes too, and registers first.
    mlr::script::Library withClasses;
    // Declared by hand here rather than by the classes unit, so the test needs only the clash of
    // names and not that unit.
    withClasses.registerTypes(QStringLiteral("THandle = Integer; TBytes = array of Byte; PChar = string;"));
    withClasses.registerConstants(QStringLiteral("fmOpenRead = 0; fmCreate = 65280;"));
    // Asserted, not just expected: the script below needs the routines to be there.
    ASSERT_NO_THROW(mlr::rtl::RegisterSysUtils(withClasses));
    // The script mixes both sources: THandle, TBytes and fmOpenRead were declared by hand above,
    // while FileOpen and fmShareDenyNone come from the unit.
    const ScriptRun r = runScript(QStringLiteral("var H: THandle; B: TBytes; begin H := FileOpen('/nonexistent', fmOpenRead); "
                                                 "WriteLn(H, ' ', fmShareDenyNone, ' ', Length(B)); end."),
                                  withClasses);
    ASSERT_TRUE(r.compiled) << str(r.errors);
    // A file that can't be opened gives the handle -1, fmShareDenyNone is 64, and a dynamic array
    // that was never set has length 0.
    EXPECT_EQ(str(r.output), "-1 64 0\r\n");
}

// The tables are the API reference: every routine templates may call has its row.
TEST(RtlSysUtilsRegistration, TablesListEveryRoutineOfTheTemplateApi)
{
    // Written out by hand rather than derived from the tables, so a row that gets lost shows up as
    // a missing name.
    const char* const names[] = {
        "UpperCase", "LowerCase", "CompareStr", "CompareMem", "CompareText", "SameText", "AnsiUpperCase", "AnsiLowerCase",
        "AnsiCompareStr", "AnsiSameStr", "AnsiCompareText", "AnsiSameText", "AnsiStrComp", "AnsiStrIComp", "AnsiStrLComp",
        "AnsiStrLIComp", "AnsiStrLower", "AnsiStrUpper", "AnsiLastChar", "AnsiStrLastChar", "Trim", "TrimLeft", "TrimRight",
        "QuotedStr", "AnsiQuotedStr", "AnsiExtractQuotedStr", "AdjustLineBreaks", "IsValidIdent", "IntToStr", "IntToHex",
        "StrToInt", "StrToIntDef", "LoadStr", "FileOpen", "FileCreate", "FileRead", "FileWrite", "FileSeek", "FileClose",
        "FileAge", "FileExists", "FileGetDate", "FileSetDate", "FileGetAttr", "FileSetAttr", "DeleteFile", "RenameFile",
        "ChangeFileExt", "ExtractFilePath", "ExtractFileDir", "ExtractFileDrive", "ExtractFileName", "ExtractFileExt",
        "ExpandFileName", "ExpandUNCFileName", "ExtractRelativePath", "ExtractShortPathName", "FileSearch", "GetCurrentDir",
        "SetCurrentDir", "CreateDir", "RemoveDir", "StrLen", "StrEnd", "StrMove", "StrCopy", "StrECopy", "StrLCopy", "StrPCopy",
        "StrPLCopy", "StrCat", "StrLCat", "StrComp", "StrIComp", "StrLComp", "StrLIComp", "StrScan", "StrRScan", "StrPos",
        "StrUpper", "StrLower", "StrPas", "StrAlloc", "StrBufSize", "StrNew", "StrDispose", "FloatToStr", "FormatFloat",
        "StrToFloat", "DateTimeToTimeStamp", "TimeStampToDateTime", "EncodeDate", "EncodeTime", "DecodeDate", "DecodeTime",
        "DateTimeToSystemTime", "SystemTimeToDateTime", "DayOfWeek", "Date", "Time", "Now", "IncMonth", "ReplaceTime",
        "ReplaceDate", "IsLeapYear", "DateToStr", "TimeToStr", "DateTimeToStr", "StrToDate", "StrToTime", "StrToDateTime",
        "FormatDateTime", "GetFormatSettings", "StringReplace", "FreeAndNil", "Format",
        // The EPUB package's modification time is UTC.
        "NowUTC",
    };
    // A new routine needs its name in the list above and a new count both here and in the last
    // check of the test.
    ASSERT_EQ(std::size(names), 117u);
    // A set, so overloads with rows of their own count once and the size can be compared with the
    // number of names.
    QSet<QString> listed;
    for (auto table : {mlr::rtl::StringRoutines(), mlr::rtl::PCharRoutines(), mlr::rtl::NumberRoutines(), mlr::rtl::FileRoutines(),
                       mlr::rtl::DateRoutines()})
        for (const mlr::rtl::RoutineDecl& r : table) {
            listed.insert(RoutineName(r.header));
            // Each row needs a note; an empty text would pass, a null pointer fails.
            EXPECT_TRUE(r.note != nullptr) << r.header;
        }
    for (const char* n : names) EXPECT_TRUE(listed.contains(QLatin1String(n))) << n;
    // The loop above proves that no name is missing. With 117 different names expected, the equal
    // size proves the reverse: the tables list nothing beyond them.
    EXPECT_EQ(listed.size(), 117);
}

// The rows without a binding are exactly the routines the language itself provides: a bare
// library (without this unit) already runs them, so there is one implementation of each.
TEST(RtlSysUtilsRegistration, RowsWithoutBindingAreTheLanguagesOwnRoutines)
{
    // A null fn marks a row that is there for reference and binds no C++ function.
    QSet<QString> unbound;
    for (auto table : {mlr::rtl::StringRoutines(), mlr::rtl::PCharRoutines(), mlr::rtl::NumberRoutines(), mlr::rtl::FileRoutines(),
                       mlr::rtl::DateRoutines()})
        for (const mlr::rtl::RoutineDecl& r : table)
            if (!r.fn) unbound.insert(RoutineName(r.header));
    // Compared as whole sets, so it fails both when one of these rows gains a binding and when
    // another row loses its own.
    EXPECT_EQ(unbound, (QSet<QString>{"IntToStr", "IntToHex", "StrToInt", "StrToIntDef", "UpperCase", "LowerCase", "Trim", "Format",
                                      "FloatToStr", "FreeAndNil"}));
    // RegisterSysUtils is deliberately not called on this library, so whatever runs below comes
    // from the language.
    mlr::script::Library bare;
    const ScriptRun r = runScript(QStringLiteral("var O: TObject; begin O := TObject.Create; FreeAndNil(O); "
                                                 "WriteLn(IntToStr(7), IntToHex(255, 4), StrToInt('1'), StrToIntDef('x', 3), UpperCase('a'), "
                                                 "LowerCase('B'), Trim(' c '), Format('%d', [9]), FloatToStr(0.5), Assigned(O)); end."),
                                  bare);
    ASSERT_TRUE(r.compiled) << str(r.errors);
    // The values run together without separators: 7, 00FF, 1, 3 (the default, as 'x' is no
    // number), A, b, c, 9, 0.5, and FALSE because FreeAndNil cleared the variable.
    EXPECT_EQ(str(r.output), "700FF13Abc90.5FALSE\r\n");
}

// The class tree is checked in two ways: with "is" on created objects, and by catching an
// exception through an ancestor. A class hung under the wrong parent prints FALSE in the first
// case and slips past its handler in the second.
TEST(RtlSysUtilsRegistration, ExceptionClassesOfTheRunTimeLibrary)
{
    const ScriptRun r = runScript(QStringLiteral(R"(
var E: Exception; C: ExceptClass; IO: EInOutError; i, z: Integer;
begin
  // every class is creatable with a message
  E := EExternalException.Create('ext'); WriteLn(E.ClassName, ' ', E.Message, ' ', E is EExternal);
  E := EPrivilege.Create('p'); WriteLn(E is EExternal);
  E := EControlC.Create('c'); WriteLn(E is EExternal);
  E := EInvalidPointer.Create('ip'); WriteLn(E.Message);
  E := EAbstractError.Create('abs'); WriteLn(E.ClassName);
  // hardware and arithmetic errors are external ones
  z := 0;
  try i := 1 div z; except on X: EExternal do WriteLn('external ', X.ClassName); end;
  try raise ERangeError.Create('r'); except on X: EIntError do WriteLn('int ', X.ClassName); end;
  try raise EZeroDivide.Create('z'); except on X: EExternal do WriteLn('math ', X.ClassName); end;
  // EInOutError carries an error code
  IO := EInOutError.Create('disk'); IO.ErrorCode := 5;
  try raise IO; except on X: EInOutError do WriteLn(X.Message, ' ', X.ErrorCode); end;
  // a class reference makes exceptions of its class
  C := EConvertError;
  try raise C.Create('by reference'); except on X: EConvertError do WriteLn(X.ClassName, ' ', X.Message); end;
  try LoadStr(1); except on X: Exception do WriteLn(X.Message); end;
end.)"),
                                  rtltest::SysUtilsLibrary());
    ASSERT_TRUE(r.compiled) << str(r.errors);
    // An exception that none of the handlers takes ends the script, so this fails with its message
    // before the output is compared.
    EXPECT_TRUE(r.ran) << str(r.errors);
    // The division by zero is raised by the script engine itself, and still arrives as the
    // library's EDivByZero under EExternal. ERangeError is caught as an EIntError, and the error
    // code 5 set before the raise is still there in the handler.
    EXPECT_EQ(str(r.output), "EExternalException ext TRUE\r\nTRUE\r\nTRUE\r\nip\r\nEAbstractError\r\nexternal EDivByZero\r\n"
                             "int ERangeError\r\nmath EZeroDivide\r\ndisk 5\r\nEConvertError by reference\r\n"
                             "LoadStr is not supported on this platform\r\n");
}
