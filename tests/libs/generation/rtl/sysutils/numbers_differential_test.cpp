// Format, FormatFloat, FloatToStr and StrToFloat give what Free Pascal's SysUtils gives
// (Delphi mode), with the same format settings.
#include "FpcDifferential.h"

namespace {

// Checks number formatting and scanning by running two tables of expressions through fpc and the
// engine and comparing the text. The entries need no helpers beyond the common prelude, so both
// tests pass just their table to ExpectSameAsFpc. Separators and currency settings come from the
// pinned unit, so a difference points to the routines and not to the locale. The last entries of
// this table pair a specifier with an argument of the wrong type or with none; if such an entry
// raises, the exception's class name is what gets compared.
const char* const kFormat[] = {
    // integers: d u x with width, precision, left alignment, index and *
    "Format('%d', [42])", "Format('%5d|', [42])", "Format('%-5d|', [42])", "Format('%.5d', [42])", "Format('%.5d', [-42])",
    "Format('%8.3d|', [7])", "Format('%d', [-2147483648])", "Format('%d', [Int64(9223372036854775807)])", "Format('%u', [42])",
    "Format('%x', [255])", "Format('%X', [48879])", "Format('%.4x', [255])", "Format('%8x|', [255])", "Format('%-8x|', [255])",
    "Format('%x', [-1])", "Format('%u', [-1])",
    "Format('%*d|', [6, 12])", "Format('%-*d|', [6, 12])", "Format('%.*d', [4, 12])",
    "Format('%1:s %0:s %s', ['a', 'b'])", "Format('%0:d-%0:d', [7])",
    // strings and characters
    "Format('%s', ['abc'])", "Format('[%6s]', ['abc'])", "Format('[%-6s]', ['abc'])", "Format('[%.2s]', ['abc'])", "Format('[%6.2s]', ['abc'])",
    "Format('%s', ['x'])", "Format('%s%%', ['100'])", "Format('%%d', [])",
    // reals: f e g n m with precision
    "Format('%f', [3.14159])", "Format('%.0f', [2.5])", "Format('%.1f', [0.25])", "Format('%10.2f|', [3.14159])",
    "Format('%-10.2f|', [3.14159])", "Format('%.2f', [1234567.891])", "Format('%f', [0.0])",
    "Format('%.3e', [1234.5])", "Format('%.15e', [-0.000123])", "Format('%.4e', [1e100])", "Format('%12.4e|', [0.5])",
    "Format('%g', [1234.5])", "Format('%g', [0.0001])", "Format('%g', [0.00001])", 
    "Format('%.3g', [1234.5])", "Format('%.3g', [0.00012345])", "Format('%.10g', [1.5])", "Format('%g', [-2.5])", "Format('%8g|', [2.5])",
    "Format('%d|%s|%f', [1, 'two', 3.0])", "Format('%2:s%1:s%0:s', ['a', 'b', 'c'])", "Format('[%5s][%-5s]', ['toolong', 'x'])",
    "Format('%n', [1234567.891])", "Format('%.0n', [1234567.891])", "Format('%n', [-1234.5])", "Format('%.3n', [12.5])", "Format('%n', [999.999])",
    "Format('%m', [1234.5])", "Format('%m', [-1234.5])", "Format('%.0m', [1234.5])", "Format('%m', [0.0])", "Format('%12m|', [5.0])",
    "Format('%p', [nil])",
    // errors
    "Format('%d', ['x'])", "Format('%s', [1])", "Format('%f', [1])", "Format('%d %d', [1])", 
};

const char* const kFloats[] = {
    // FloatToStr: fifteen digits and the general form's switch to an exponent
    "F(0)", "F(1.5)", "F(-2.25)", "F(1/3)", "F(2/3)", "F(100)", "F(1e14)", "F(1e15)", "F(123456789012345)", "F(1234567890123456)",
    "F(0.0001)", "F(0.00001)", "F(1.5e-10)", "F(-1.5e20)", "F(0.1 + 0.2)", "F(1e100)", 
    // StrToFloat
    "F(StrToFloat('1.5'))", "F(StrToFloat('  -2.5  '))", "F(StrToFloat('1e3'))", "F(StrToFloat('.5'))", "F(StrToFloat('5.'))",
    "F(StrToFloat('+1.25E-2'))", "F(StrToFloat('1,5'))", "F(StrToFloat(''))", "F(StrToFloat('abc'))", "F(StrToFloat('1e'))", "F(StrToFloat('1.2.3'))",
    // FormatFloat: placeholders, grouping, sections, exponents and text
    "FormatFloat('0.00', 3.14159)", "FormatFloat('0.00', 2.5)", "FormatFloat('#.##', 0.5)", "FormatFloat('#.##', 0)", "FormatFloat('0', 2.5)",
    "FormatFloat('0', 3.5)", "FormatFloat('0', -2.5)", "FormatFloat('000.000', 1.5)", "FormatFloat('#,##0.00', 1234567.891)",
    "FormatFloat('#,##0', 999)", "FormatFloat('#,##0', 1000)", "FormatFloat('#,##0', -1234567)", "FormatFloat(',0', 12345)",
    "FormatFloat('0.###', 1.5)", "FormatFloat('0.0##', 1.23456)", "FormatFloat('#', 12345)", "FormatFloat('00', 12345)",
    "FormatFloat('0.00;(0.00)', -5.5)", "FormatFloat('0.00;(0.00)', 5.5)", "FormatFloat('0.00;(0.00);zero', 0)", "FormatFloat('0.0;-0.0;\"nil\"', 0.01)",
    "FormatFloat('\"$\"#,##0.00', -1234.5)", "FormatFloat('0.00 ''units''', 3)",
    "FormatFloat('0.00E+00', 1234.5)", "FormatFloat('0.00E+00', 0.00012345)", "FormatFloat('0.00E-00', 1234.5)", "FormatFloat('0.00e+0', -1234.5)",
    "FormatFloat('##0.0E+0', 12345)", "FormatFloat('0.000E+000', 0)",
    "FormatFloat('', 1.5)", "FormatFloat('0.00', 1e20)", "FormatFloat('0.00', 1e18)", "FormatFloat('0.00', 1e17)", "FormatFloat('0.00', 1e16)", "FormatFloat('0.00', 1e15)", "FormatFloat('0', 123456789012345.0)", "FormatFloat('0.0', 12345678901234.5)", "FormatFloat('#,##0', 123456789012345678.0)", "FormatFloat('0.00', 0.005)", "FormatFloat('0.00', 0.015)", "FormatFloat('0.0', 0.05)",
    "FormatFloat('0.00', 1.005)", "FormatFloat('0.00', -0.001)", "FormatFloat('#0.00', 12.345)",
    "FormatFloat('000-00', 12345)", "FormatFloat('#-#', 12345)", "FormatFloat('0 0', 7)", "FormatFloat('x0.0y', -2.25)", "FormatFloat('#,##0.0#', 1234.5)",
    "FormatFloat('0.00', 999.999)", "FormatFloat('#,###', 0)", "FormatFloat('0.##E+00', 0.5)", "FormatFloat('#.###E-0', 123456)", "FormatFloat('00.00E+0', 1.5)",
    "FormatFloat('#,##0.00;-#,##0.00', -0.5)", "FormatFloat('\"a;b\"0', 3)",
};

} // namespace

// The two tables are separate tests and so separate programs: an entry that one compiler rejects
// fails its own table but leaves the other's results intact.
TEST(SysUtilsDifferential, FormatSpecifiers)
{
    rtltest::ExpectSameAsFpc(kFormat);
}

TEST(SysUtilsDifferential, FloatTextConversions)
{
    // F prints through each side's own FloatToStr, so the StrToFloat entries test scanning and
    // printing together, and the values agree to the digits printed, not bit for bit.
    rtltest::ExpectSameAsFpc(kFloats);
}
