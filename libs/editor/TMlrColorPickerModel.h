#pragma once
// What the ribbon's colour pickers show and report, without widgets: colours as Windows
// colour values (red in the lowest byte, kNoColor for none), the ten theme colours with
// their 5 x 10 grid of tints and shades, the ten standard colours, the custom colours
// chosen in this run, the swatches' hints, and the picker's colour with its event.
//
// A tint step makes each channel lighter (255 - (255 - c) x P / 100) or darker
// (c x P / 100), truncated; the five rows of a theme colour's column are chosen by the
// integer mean of its channels.
#include <QList>
#include <QString>
#include <array>
#include <functional>

class TMlrColorPickerModel {
public:
    static constexpr int kNoColor = 0x1FFFFFFF;
    static constexpr int kColumns = 10;
    static constexpr int kRows = 5;

    static int Rgb(int aRed, int aGreen, int aBlue) { return aRed | (aGreen << 8) | (aBlue << 16); }
    static int Red(int aColor) { return aColor & 0xFF; }
    static int Green(int aColor) { return (aColor >> 8) & 0xFF; }
    static int Blue(int aColor) { return (aColor >> 16) & 0xFF; }

    // Steps 0 to 12 of the tint table.
    static int ApplyStep(int aColor, int aStep);
    // The steps of rows 1 to 5 for a base colour.
    static std::array<int, kRows> RowSteps(int aColor);
    // The theme colours; the first two are the window background and the window text of
    // the application palette, given resolved.
    static QList<int> ThemeColors(int aWindowColor, int aWindowTextColor);
    static QList<int> StandardColors();
    // The accent grid row by row (ten swatches a row): column i holds theme colour i's rows.
    static QList<int> AccentGrid(const QList<int>& aThemeColors);
    // The swatch's hint: its CSS name in CamelCase, else "$" and the six hexadecimal
    // digits of the Windows value ("$0000C0" for red 192).
    static QString Hint(int aColor);

    // The colour; setting it sets the field only.
    int Color() const { return FColor; }
    void SetColor(int aColor) { FColor = aColor; }
    // The no-colour button reads "&Automatic" (a black glyph) instead of "&Transparent".
    bool ClNoneIsBlack = false;
    QString NoColorCaption() const;

    // Runs after a picked colour changed, and on every ColorChanged.
    std::function<void()> OnColorChanged;
    // Fires OnColorChanged whether the colour changed or not.
    void ColorChanged();
    // A colour picked by a click: stored and announced when it differs from the colour;
    // an equal one changes nothing and fires nothing.
    void Pick(int aColor);

    // The colours chosen through the colour dialog during the run, in order.
    const QList<int>& CustomColors() const { return FCustomColors; }
    void AddCustomColor(int aColor) { FCustomColors << aColor; }

private:
    int FColor = kNoColor;
    QList<int> FCustomColors;
};
