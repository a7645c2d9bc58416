/*
 * Works out the swatches, hints and captions of a colour picker and keeps the picked colour.
 * AccentGrid lets RowSteps choose entries of the step table for each base colour and ApplyStep
 * compute them channel by channel.
 */
#include "libs/editor/TMlrColorPickerModel.h"

#include "libs/platform/html/MlrCssColor.h"

namespace {

// The percent is what remains: of the distance to 255 when lighter, of the channel itself when
// darker. Lighter 80 turns 0 into 51; darker 75 turns 200 into 150.
struct Step {
    bool lighter;
    int percent;
};

// RowSteps refers to these entries by position, so their order must hold: 0 to 7 lighten, 8 to 12
// darken.
const Step kSteps[] = {
    {true, 80}, {true, 60}, {true, 50}, {true, 40}, {true, 35}, {true, 25}, {true, 15},
    {true, 5},  {false, 90}, {false, 75}, {false, 50}, {false, 25}, {false, 10},
};

int Channel(int c, const Step& s)
{
    // Worked out in fractions and truncated: lighter 50 of black is 127, not 128.
    const double v = s.lighter ? 255.0 - (255 - c) * s.percent / 100.0 : c * s.percent / 100.0;
    return static_cast<int>(v);
}

} // namespace

int TMlrColorPickerModel::ApplyStep(int aColor, int aStep)
{
    if (aStep < 0 || aStep >= int(std::size(kSteps)))
        return aColor;
    const Step& s = kSteps[aStep];
    return Rgb(Channel(Red(aColor), s), Channel(Green(aColor), s), Channel(Blue(aColor), s));
}

std::array<int, TMlrColorPickerModel::kRows> TMlrColorPickerModel::RowSteps(int aColor)
{
    // Dark bases get only lighter steps, very light ones only darker steps, the rest a mix. Pure
    // red has the mean 255 / 3 = 85 and takes the middle set.
    const int brightness = (Red(aColor) + Green(aColor) + Blue(aColor)) / 3;
    if (brightness < 20)
        return {2, 4, 5, 6, 7};
    if (brightness < 230)
        return {0, 1, 1, 9, 10};
    return {8, 9, 10, 11, 12};
}

QList<int> TMlrColorPickerModel::ThemeColors(int aWindowColor, int aWindowTextColor)
{
    return {aWindowColor,         aWindowTextColor, Rgb(140, 180, 210), Rgb(139, 0, 0),   Rgb(255, 0, 0),
            Rgb(0, 0, 255),       Rgb(47, 107, 85), Rgb(128, 0, 128),   Rgb(0, 255, 255), Rgb(0, 165, 255)};
}

QList<int> TMlrColorPickerModel::StandardColors()
{
    return {Rgb(192, 0, 0),  Rgb(255, 0, 0),   Rgb(255, 192, 0), Rgb(255, 255, 0), Rgb(146, 208, 80),
            Rgb(0, 176, 80), Rgb(0, 176, 240), Rgb(0, 112, 192), Rgb(0, 32, 96),   Rgb(112, 48, 160)};
}

QList<int> TMlrColorPickerModel::AccentGrid(const QList<int>& aThemeColors)
{
    QList<int> grid;
    // Rows are the outer loop, so with ten theme colours row 1, column 2 lands at index 12.
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < aThemeColors.size(); ++column) {
            const int base = aThemeColors[column];
            grid << ApplyStep(base, RowSteps(base)[row]);
        }
    return grid;
}

QString TMlrColorPickerModel::Hint(int aColor)
{
    // Red moves to the high byte for the name lookup, the reverse of its place in aColor.
    const quint32 rgb = (quint32(Red(aColor)) << 16) | (quint32(Green(aColor)) << 8) | quint32(Blue(aColor));
    if (aColor != kNoColor && !(aColor & 0xFF000000)) {
        const QString name = mlr::CssColorName(rgb);
        if (!name.isEmpty())
            return name;
    }
    return QLatin1Char('$') + QStringLiteral("%1").arg(aColor & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString TMlrColorPickerModel::NoColorCaption() const
{
    return ClNoneIsBlack ? QStringLiteral("&Automatic") : QStringLiteral("&Transparent");
}

void TMlrColorPickerModel::ColorChanged()
{
    if (OnColorChanged)
        OnColorChanged();
}

void TMlrColorPickerModel::Pick(int aColor)
{
    if (aColor == FColor)
        return;
    // Stored before the event, so a listener that reads Color() gets the new value.
    FColor = aColor;
    ColorChanged();
}
