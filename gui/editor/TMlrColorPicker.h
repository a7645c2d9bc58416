#pragma once
// An office-style colour picker made of a ribbon gallery and its drop-down menu: the menu
// holds the no-colour button ("&Transparent", or "&Automatic" with ClNoneIsBlack), the
// gallery ("Theme Colors", the tints and shades, "Standard Colors" and "Custom Colors",
// whose header shows once a custom colour exists) and "&More Colors...". The picker only
// reports a colour: OnColorChanged runs when a click changes it and on every
// ColorChanged. A new picker starts with no colour, as if its no-colour button had been
// clicked. The menu entries and groups belong to the gallery and its menu.
#include "libs/editor/TMlrColorPickerModel.h"

#include <QIcon>
#include <functional>

class QAction;
class QWidget;

namespace mlr::forms { class TMlrColorDialog; }
namespace mlr::ribbon {
class TMlrRibbonGallery;
class TMlrRibbonMenu;
} // namespace mlr::ribbon

class TMlrDevExColorPicker {
public:
    // aFontColorPopupMenu: the menu the gallery drops down in (normally its own); aRibbon
    // gives the swatch size (its font's text height).
    TMlrDevExColorPicker(mlr::ribbon::TMlrRibbonGallery* AColorItem, mlr::ribbon::TMlrRibbonMenu* AFontColorPopupMenu, QWidget* ARibbon);
    TMlrDevExColorPicker(const TMlrDevExColorPicker&) = delete;
    TMlrDevExColorPicker& operator=(const TMlrDevExColorPicker&) = delete;

    int Color() const { return FModel.Color(); }
    // Sets the field only: nothing is selected and nothing fires.
    void SetColor(int aColor) { FModel.SetColor(aColor); }
    // The more-colours dialog; when none is set a temporary one is used.
    mlr::forms::TMlrColorDialog* ColorDialog = nullptr;
    bool ClNoneIsBlack() const { return FModel.ClNoneIsBlack; }
    void SetClNoneIsBlack(bool aValue);
    std::function<void(TMlrDevExColorPicker& aSender)> OnColorChanged;
    void ColorChanged() { FModel.ColorChanged(); }

    // The parts, as the menu and the tests reach them.
    mlr::ribbon::TMlrRibbonGallery* ColorItem() const { return FColorItem; }
    QAction* NoColorButton() const { return FNoColorButton; }
    QAction* MoreColorsButton() const { return FMoreColorsButton; }
    int ThemeColorsGroup() const { return FThemeColorsGroup; }
    int AccentColorsGroup() const { return FAccentColorsGroup; }
    int StandardColorsGroup() const { return FStandardColorsGroup; }
    int CustomColorsGroup() const { return FCustomColorsGroup; }
    int ColorGlyphSize() const { return FColorGlyphSize; }
    const TMlrColorPickerModel& Model() const { return FModel; }

    // The swatch of a colour: filled, framed in 221, 221, 221; a no-colour swatch stays
    // transparent inside its frame.
    static QPixmap Swatch(int aColor, int aSize);

    // What the menu entries do.
    void NoColorClick();
    void MoreColorsClick();

private:
    void BuildThemeAndAccentGroups();
    void BuildStandardGroup();
    void AddSwatch(int aGroup, int aColor);
    void SwatchClick(int aGroup, int anItem);

    TMlrColorPickerModel FModel;
    mlr::ribbon::TMlrRibbonGallery* FColorItem;
    QWidget* FRibbon;
    int FColorGlyphSize = 16;
    int FThemeColorsGroup = -1;
    int FAccentColorsGroup = -1;
    int FStandardColorsGroup = -1;
    int FCustomColorsGroup = -1;
    QAction* FMoreColorsButton = nullptr;
    QAction* FNoColorButton = nullptr;
};
