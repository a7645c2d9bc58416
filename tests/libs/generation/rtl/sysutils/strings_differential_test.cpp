// String, PChar and conversion routines give what Free Pascal's SysUtils gives (Delphi mode).
#include "FpcDifferential.h"

namespace {

// Each entry is an expression that yields a string, evaluated by our script engine and by Free
// Pascal; no expected value is written down, since Free Pascal's answer is the expected one.
// Integers and booleans are turned into text by I(...) and B(...), signs by Sg(...). An entry must
// therefore compile on both sides and mean the same there. Where our result differs on purpose, as
// for StrToInt('2147483648'), the case belongs in the run-time library rules test with its result
// spelled out.
const char* const kStrings[] = {
    // comparisons
    "I(CompareStr('abc', 'abd'))", "I(CompareStr('abc', 'ab'))", "I(CompareStr('', ''))", "I(CompareStr('a', 'B'))",
    "I(CompareText('abc', 'ABD'))", "I(CompareText('HELLO', 'hello'))", "I(CompareText('a', 'ab'))",
    "B(SameText('MixEd', 'mIXeD'))", "B(SameText('a', 'b'))", "B(CompareMem(PChar('abcd'), PChar('abce'), 3))", "B(CompareMem(PChar('abcd'), PChar('abce'), 4))",
    // case
    "UpperCase('Hello, World 1')", "LowerCase('Hello, World 1')", "AnsiUpperCase('abc xyz')", "AnsiLowerCase('ABC XYZ')",
    "B(AnsiSameText('Hello', 'HELLO'))", "B(AnsiSameStr('Hello', 'Hello'))", "B(AnsiSameStr('Hello', 'hello'))",
    "I(AnsiCompareStr('abc', 'abc'))", "I(AnsiCompareText('abc', 'ABC'))",
    // trimming and quoting
    "'[' + Trim('  a b  ') + ']'", "'[' + TrimLeft(#9' a b ') + ']'", "'[' + TrimRight(' a b '#13#10) + ']'", "'[' + Trim(#1#2'x'#31) + ']'",
    "QuotedStr('it''s')", "QuotedStr('')", "AnsiQuotedStr('say \"hi\"', '\"')", "AnsiQuotedStr('plain', '*')",
    "QuotedStr('''')",
    // line breaks
    "I(Length(AdjustLineBreaks('a'#10'b'#13'c'#13#10'd', tlbsCRLF)))", "StringReplace(AdjustLineBreaks('a'#10'b'#13'c'#13#10'd', tlbsCRLF), #13#10, '|', [rfReplaceAll])",
    "StringReplace(AdjustLineBreaks('x'#13#10#13#10'y', tlbsLF), #10, '|', [rfReplaceAll])",
    // identifiers
    "B(IsValidIdent('_abc1'))", "B(IsValidIdent('1abc'))", "B(IsValidIdent('ab c'))", "B(IsValidIdent(''))",
    "B(IsValidIdent('a.b', True))", "B(IsValidIdent('a.b', False))",
    // StringReplace with its flags
    "StringReplace('aXbXc', 'X', '-', [])", "StringReplace('aXbXc', 'X', '-', [rfReplaceAll])",
    "StringReplace('aXbxc', 'x', '-', [rfReplaceAll, rfIgnoreCase])", "StringReplace('aXbxc', 'x', '-', [rfIgnoreCase])",
    "StringReplace('aaa', 'a', 'aa', [rfReplaceAll])", "StringReplace('abc', '', 'x', [rfReplaceAll])", "StringReplace('abab', 'ab', '', [rfReplaceAll])",
    // integers
    "IntToStr(-2147483648)", "IntToStr(9223372036854775807)", "I(StrToInt('123'))", "I(StrToInt('-42'))", "I(StrToInt('$FF'))",
    "I(StrToInt('0x1f'))", "I(StrToInt(''))", "I(StrToInt('12a'))", "I(StrToInt('+7'))", "I(StrToInt(' 12'))", "I(StrToInt('12 '))", "I(StrToInt('-$10'))", "I(StrToInt('$'))", "I(StrToInt('-2147483648'))", "I(StrToInt('$FFFFFFFF'))", "I(StrToInt(' -7'))", "I(StrToInt('0X1A'))", "I(StrToInt('- 5'))",
    "I(StrToIntDef('x', -1))", "I(StrToIntDef('77', -1))", "I(StrToIntDef('', 5))",
    "IntToHex(255, 4)", "IntToHex(0, 1)", "IntToHex(-1, 2)", "IntToHex(4096, 2)", "IntToHex(Int64(1) shl 40, 4)",
    // PChar routines over strings
    "I(StrLen('abc'))", "I(StrLen(''))", "StrPas('abc')", "StrNew('xyz')", "StrScan('hello', 'l')", "StrRScan('hello', 'l')",
    "StrPos('hello world', 'o w')", "StrPos('hello', 'z')",
    // Free Pascal gives only the sign where the run-time library gives the difference
    "Sg(StrComp('abc', 'abd'))", "Sg(StrComp('abc', 'ab'))", "Sg(StrIComp('ABC', 'abc'))", "Sg(StrLComp('abcX', 'abcY', 3))",
    "Sg(StrLIComp('ABCx', 'abcy', 3))", "Sg(StrLIComp('ABCx', 'abcy', 4))", "Sg(StrComp('b', 'abc'))",
    "AnsiLastChar('abc')", "AnsiStrLastChar('xyz')",
};

// Our side of the buffer helpers. The parameter is const, so each helper works on a copy D, which
// the routine changes in place, and returns it. Names and parameters must match those of the Free
// Pascal prelude below, because the same expressions are compiled against both. In LCat the number
// limits the whole result and not the added part: LCat('ab', 'cdef', 4) gives "abcd", and
// LCat('abcdef', 'x', 3) leaves the text as it was.
const char* const kPCharPrelude = R"(
function Cat(const A, B: string): string; var D: string; begin D := A; StrCat(D, B); Result := D; end;
function LCat(const A, B: string; N: Integer): string; var D: string; begin D := A; StrLCat(D, B, N); Result := D; end;
function Cpy(const A: string): string; var D: string; begin D := 'old'; StrCopy(D, A); Result := D; end;
function LCpy(const A: string; N: Integer): string; var D: string; begin D := 'old'; StrLCopy(D, A, N); Result := D; end;
function Up(const A: string): string; var D: string; begin D := A; StrUpper(D); Result := D; end;
function Dn(const A: string): string; var D: string; begin D := A; StrLower(D); Result := D; end;
)";

// The same routines where a PChar buffer is written: our PChar is a string the routine
// updates (var), Free Pascal's a buffer it writes into.
const char* const kPChar[] = {
    "Cat('ab', 'cd')", "LCat('ab', 'cdef', 4)", "LCat('abcdef', 'x', 3)", "Cpy('new')", "LCpy('abcdef', 3)",
    "Up('abc1')", "Dn('ABC1')",
    "Extract('''abc''rest', '''')", "Extract('''a''''b''', '''')", "Extract('''open', '''')",
    "Extract('\"x\"\"y\"z', '\"')",
};

// Free Pascal's PChars are real buffers; ours are strings, so the harness declares them as
// such for it.
const char* const kFpcPCharPrelude = R"(
function Cat(const A, B: string): string; var D: array[0..63] of Char; begin StrPCopy(D, A); StrCat(D, PChar(B)); Result := StrPas(D); end;
function LCat(const A, B: string; N: Integer): string; var D: array[0..63] of Char; begin StrPCopy(D, A); StrLCat(D, PChar(B), N); Result := StrPas(D); end;
function Cpy(const A: string): string; var D: array[0..63] of Char; begin StrPCopy(D, 'old'); StrCopy(D, PChar(A)); Result := StrPas(D); end;
function LCpy(const A: string; N: Integer): string; var D: array[0..63] of Char; begin StrPCopy(D, 'old'); StrLCopy(D, PChar(A), N); Result := StrPas(D); end;
function Up(const A: string): string; var D: array[0..63] of Char; begin StrPCopy(D, A); StrUpper(D); Result := StrPas(D); end;
function Dn(const A: string): string; var D: array[0..63] of Char; begin StrPCopy(D, A); StrLower(D); Result := StrPas(D); end;
function Extract(const A: string; Q: Char): string;
var P: PChar;
begin
  P := PChar(A);
  Result := AnsiExtractQuotedStr(P, Q);
  Result := Result + '|' + StrPas(P);
end;
)";

} // namespace

// Reduces a comparison result to -1, 0 or 1 so that both sides can agree: for StrComp('abc', 'ab')
// ours gives 99, the code of the extra 'c', where Free Pascal gives a plain sign, and Sg makes
// both "1". CompareStr needs no such help and is compared through I(...) with its full value.
const char* const kSignPrelude = R"(
function Sg(X: Integer): string; begin if X < 0 then Result := '-1' else if X > 0 then Result := '1' else Result := '0'; end;
)";

// The sign helper is plain Pascal that uses no PChar, so a single prelude is passed and no
// separate one for Free Pascal.
TEST(SysUtilsDifferential, StringsAndIntegers)
{
    rtltest::ExpectSameAsFpc(kStrings, QLatin1String(kSignPrelude));
}

// The expressions are shared and only the helpers differ: strings changed in place for our engine,
// arrays of characters for Free Pascal. The arrays hold 64 characters with the closing #0, so the
// texts in kPChar and the results built from them must stay within 63.
TEST(SysUtilsDifferential, PCharBuffers)
{
    // Our prelude has no Extract, so the shared kExtractQuoted is added to it; the Free Pascal one
    // brings its own version over a PChar. Both return the unquoted text, a bar and what is left
    // of the input, so "'abc'rest" gives "abc|rest".
    rtltest::ExpectSameAsFpc(kPChar, QLatin1String(kPCharPrelude) + QLatin1String(rtltest::kExtractQuoted), QLatin1String(kFpcPCharPrelude));
}
