#pragma once
// CSS colour values as template descriptions write them (report templates keep their
// paragraph and text colours so). QtCore only.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace mlr {

// The colour of a CSS value as 0xRRGGBB: a colour name of CSS ("red", "rebeccapurple";
// letter case ignored), "#" with three or six hexadecimal digits (three are doubled, so
// "#000" is black), rgb(r, g, b) with three numbers (0 to 255) or three percentages, and
// hsl(h, s%, l%) with the hue in degrees. Blanks around the value and its parts don't
// count; numbers beyond the range are clamped, fractions rounded. Anything else (a bare
// "00ff00", four or eight digits, rgba(), "transparent", an empty text) gives none.
std::optional<quint32> ReadCssColor(const QString& value);

// The CSS name of a colour 0xRRGGBB in CamelCase ("AliceBlue"); of two names for one
// colour the first in alphabetical order ("Aqua", not "Cyan"); empty for an unnamed one.
QString CssColorName(quint32 rgb);

// "#" and six lower-case hexadecimal digits red, green, blue.
QString CssColorText(quint32 rgb);

} // namespace mlr
