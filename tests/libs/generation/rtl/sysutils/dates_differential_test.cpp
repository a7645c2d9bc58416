// Date routines give what Free Pascal's SysUtils gives (Delphi mode), with the same format
// settings: encoding and decoding, time stamps, months, week days and the date texts.
#include "FpcDifferential.h"

namespace {

// Has date expressions, written as Pascal source text, evaluated by both fpc and the engine and
// compares the printed lines. No expected values are stored: fpc's answer is the reference.
// Routines that hand results back through parameters, such as DecodeDate and ReplaceTime, cannot
// be a single string expression, so the preludes wrap them in functions returning text. The test
// joins the shared helpers with each side's own Sys and passes both preludes on with the table.
const char* const kPrelude = R"(
function YMD(D: TDateTime): string;
var Y, M, Dd: Word;
begin
  DecodeDate(D, Y, M, Dd);
  Result := IntToStr(Y) + '-' + IntToStr(M) + '-' + IntToStr(Dd);
end;
function HNSZ(D: TDateTime): string;
var H, N, Sec, Z: Word;
begin
  DecodeTime(D, H, N, Sec, Z);
  Result := IntToStr(H) + ':' + IntToStr(N) + ':' + IntToStr(Sec) + '.' + IntToStr(Z);
end;
function TS(D: TDateTime): string;
var T: TTimeStamp;
begin
  T := DateTimeToTimeStamp(D);
  Result := IntToStr(T.Date) + '/' + IntToStr(T.Time);
end;
function FromTS(ADate, ATime: Integer): string;
var T: TTimeStamp;
begin
  T.Date := ADate; T.Time := ATime;
  Result := FloatToStr(TimeStampToDateTime(T));
end;
function RT(D, T: TDateTime): string;
var X: TDateTime;
begin
  X := D; ReplaceTime(X, T); Result := FloatToStr(X);
  X := T; ReplaceDate(X, D); Result := Result + ' ' + FloatToStr(X);
end;
)";

// Sys needs one version per side, but both must print the same fields in the same order, since the
// lines are compared as plain text. The part after "=" converts the record back to a TDateTime, so
// one expression checks both directions.
const char* const kOurSystemTime = R"(
function Sys(D: TDateTime): string;
var St: TSystemTime;
begin
  DateTimeToSystemTime(D, St);
  Result := IntToStr(St.wYear) + ' ' + IntToStr(St.wMonth) + ' ' + IntToStr(St.wDay) + ' ' + IntToStr(St.wDayOfWeek) + ' '
    + IntToStr(St.wHour) + ' ' + IntToStr(St.wMinute) + ' ' + IntToStr(St.wSecond) + ' ' + IntToStr(St.wMilliSecond);
  Result := Result + ' = ' + FloatToStr(SystemTimeToDateTime(St));
end;
)";

// Free Pascal names the fields without the "w".
const char* const kFpcSystemTime = R"(
function Sys(D: TDateTime): string;
var St: TSystemTime;
begin
  DateTimeToSystemTime(D, St);
  Result := IntToStr(St.Year) + ' ' + IntToStr(St.Month) + ' ' + IntToStr(St.Day) + ' ' + IntToStr(St.DayOfWeek) + ' '
    + IntToStr(St.Hour) + ' ' + IntToStr(St.Minute) + ' ' + IntToStr(St.Second) + ' ' + IntToStr(St.MilliSecond);
  Result := Result + ' = ' + FloatToStr(SystemTimeToDateTime(St));
end;
)";

const char* const kDates[] = {
    // encoding
    "F(EncodeDate(1899, 12, 30))", "F(EncodeDate(2000, 1, 1))", "F(EncodeDate(1, 1, 1))", "F(EncodeDate(9999, 12, 31))", "F(EncodeDate(1800, 3, 1))",
    "F(EncodeDate(2024, 2, 29))", "F(EncodeDate(2023, 2, 29))", "F(EncodeDate(2024, 13, 1))", "F(EncodeDate(0, 1, 1))",
    "F(EncodeTime(12, 0, 0, 0))", "F(EncodeTime(23, 59, 59, 999))", "F(EncodeTime(24, 0, 0, 0))", "F(EncodeTime(1, 60, 0, 0))",
    // decoding, also of negative values and of the rounding to the millisecond
    "YMD(45000)", "YMD(-1.25)", "HNSZ(-1.25)", "YMD(0)", "YMD(2958465)", "HNSZ(0.5)", "HNSZ(0.999999999)", "YMD(0.999999999)",
    "HNSZ(EncodeTime(13, 45, 30, 250))", "YMD(EncodeDate(1600, 2, 29))",
    // time stamps
    "TS(0)", "TS(1.5)", "TS(-1.25)", "TS(EncodeDate(2024, 3, 5) + EncodeTime(6, 7, 8, 9))", "FromTS(693594, 43200000)", "FromTS(693593, 21600000)",
    "FromTS(739000, 1)",
    // system time and replacing parts
    "Sys(EncodeDate(2024, 3, 5) + EncodeTime(6, 7, 8, 9))", "Sys(EncodeDate(1900, 1, 1))", "RT(45000.25, 0.75)", "RT(-3.5, 1.25)",
    // week days, leap years, months
    "I(DayOfWeek(EncodeDate(2024, 3, 5)))", "I(DayOfWeek(EncodeDate(1899, 12, 30)))", "I(DayOfWeek(EncodeDate(1, 1, 1)))", "I(DayOfWeek(-1.5))",
    "B(IsLeapYear(2000))", "B(IsLeapYear(1900))", "B(IsLeapYear(2024))", "B(IsLeapYear(2023))",
    "YMD(IncMonth(EncodeDate(2024, 1, 31)))", "YMD(IncMonth(EncodeDate(2024, 1, 31), 13))", "YMD(IncMonth(EncodeDate(2024, 3, 31), -1))",
    "YMD(IncMonth(EncodeDate(2024, 5, 15), -17))", "YMD(IncMonth(EncodeDate(2024, 5, 15), 0))", "F(IncMonth(45000.75, 2))", "YMD(IncMonth(EncodeDate(2023, 12, 1), 1))",
    // texts with the pinned settings
    "DateToStr(EncodeDate(2024, 3, 5))", "TimeToStr(EncodeTime(13, 4, 5, 0))", "TimeToStr(EncodeTime(0, 0, 0, 0))",
    "DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 0))", "DateTimeToStr(EncodeDate(2024, 3, 5))",
    "FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 6))",
    "FormatDateTime('dddd, mmmm d, yyyy', EncodeDate(2024, 3, 5))", "FormatDateTime('ddd mmm yy', EncodeDate(1999, 12, 31))",
    "FormatDateTime('h:nn am/pm', EncodeTime(0, 5, 0, 0))", "FormatDateTime('hh:nn AMPM', EncodeTime(12, 30, 0, 0))",
    "FormatDateTime('c', EncodeDate(2024, 3, 5) + 0.5)", "FormatDateTime('ddddd t', EncodeDate(2024, 3, 5) + 0.75)",
    "FormatDateTime('\"day\" d', EncodeDate(2024, 3, 5))",
    // scanning
    "F(StrToDate('3/5/2024'))", "F(StrToDate(' 12/31/1999 '))", "F(StrToDate('2/30/2024'))", "F(StrToDate('3-5-2024'))", "F(StrToDate('abc'))",
    "F(StrToDate('3/5/2024x'))", "F(StrToDate('1/1/0001'))",
    "F(StrToTime('13:45'))", "F(StrToTime('1:45 PM'))", "F(StrToTime('12:00 AM'))", "F(StrToTime('12:30:15 pm'))", "F(StrToTime('13:45:30.5'))",
    "F(StrToTime('25:00'))", "F(StrToTime('13:00 PM'))", "F(StrToTime('x'))", "F(StrToTime('7'))",
    "F(StrToDateTime('3/5/2024 13:45:10'))", "F(StrToDateTime('3/5/2024'))", "F(StrToDateTime('3/5/2024 1:00 PM'))", "F(StrToDateTime('3/5/2024 x'))",
};

} // namespace

// The whole table is one program, so an entry that fails to compile on either side fails the test
// at once, while a differing value is reported for its own expression.
TEST(SysUtilsDifferential, Dates)
{
    // A non-empty fpc prelude replaces the first one instead of adding to it, so kPrelude has to
    // be in both arguments. With kFpcSystemTime alone, fpc would find YMD, HNSZ, TS, FromTS and RT
    // undeclared.
    rtltest::ExpectSameAsFpc(kDates, QLatin1String(kPrelude) + QLatin1String(kOurSystemTime),
                             QLatin1String(kPrelude) + QLatin1String(kFpcSystemTime));
}
