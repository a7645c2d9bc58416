/*
 * Fills a combo box with colour swatches and keeps each colour's RGB value in kRgbRole; the last
 * entry, "Custom...", has none, and that is how the code knows it. A user's pick runs the
 * activated handler and emits ColorChosen, while SetColorText() selects without that signal. Both
 * keep FLastIndex on the last real colour.
 */
#include "gui/generation/TMlrColorCombo.h"

#include "gui/platform/forms/TMlrColorDialog.h"
#include "libs/platform/html/MlrCssColor.h"

#include <QPainter>
#include <QPixmap>

namespace {

const std::pair<const char*, quint32> kHtml4Colors[16] = {
    {"Black", 0x000000}, {"Silver", 0xC0C0C0}, {"Gray", 0x808080},   {"White", 0xFFFFFF},
    {"Maroon", 0x800000}, {"Red", 0xFF0000},   {"Purple", 0x800080}, {"Fuchsia", 0xFF00FF},
    {"Green", 0x008000}, {"Lime", 0x00FF00},   {"Olive", 0x808000},  {"Yellow", 0xFFFF00},
    {"Navy", 0x000080},  {"Blue", 0x0000FF},   {"Teal", 0x008080},   {"Aqua", 0x00FFFF},
};
constexpr int kRgbRole = Qt::UserRole + 1;

QIcon Swatch(quint32 aRgb)
{
    QPixmap p(16, 12);
    p.fill(QColor::fromRgb(aRgb));
    QPainter painter(&p);
    painter.setPen(Qt::darkGray);
    // The one-pixel outline reaches one pixel past the given size, so 15 by 11 follows the edge of
    // the 16 by 12 swatch.
    painter.drawRect(0, 0, 15, 11);
    return QIcon(p);
}

} // namespace

TMlrColorCombo::TMlrColorCombo(const QString& aDefault, QWidget* aParent) : QComboBox(aParent)
{
    // Has to be the first entry: SetColorText() goes back to index 0 for a text that isn't a
    // colour.
    AddColor(QStringLiteral("Default color"), ReadColor(aDefault).value_or(0));
    for (const auto& [name, rgb] : kHtml4Colors)
        AddColor(QLatin1String(name), rgb);
    addItem(QStringLiteral("Custom..."));
    connect(this, &QComboBox::activated, this, [this](int anIndex) {
        if (itemData(anIndex, kRgbRole).isValid()) {
            FLastIndex = anIndex;
            emit ColorChosen(ColorText());
            return;
        }
        mlr::forms::TMlrColorDialog dialog;
        dialog.Color = QColor::fromRgb(itemData(FLastIndex, kRgbRole).toUInt());
        if (dialog.Execute(this)) {
            // QColor::rgb() sets the alpha byte to FF; without the mask the stored value would
            // never equal one read from a text.
            const quint32 rgb = dialog.Color.rgb() & 0xFFFFFF;
            setCurrentIndex(AddColor(Description(rgb), rgb));
            FLastIndex = currentIndex();
            emit ColorChosen(ColorText());
        } else {
            // The box shows "Custom..." by now, so a cancelled dialog puts the former colour back.
            setCurrentIndex(FLastIndex);
        }
    });
}

std::optional<quint32> TMlrColorCombo::ReadColor(const QString& aValue) { return mlr::ReadCssColor(aValue); }

QString TMlrColorCombo::Description(quint32 aRgb)
{
    // Pads to six digits: 0x80 gives "#000080".
    return QStringLiteral("#%1").arg(aRgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

int TMlrColorCombo::AddColor(const QString& aName, quint32 aRgb)
{
    // Custom colours go before "Custom...".
    const int at = itemData(count() - 1, kRgbRole).isValid() || count() == 0 ? count() : count() - 1;
    // With 17 fixed colours, "Custom..." stands at 17; the first custom colour takes 17 and moves
    // it to 18.
    insertItem(at, Swatch(aRgb), aName);
    setItemData(at, aRgb, kRgbRole);
    setItemData(at, Description(aRgb), Qt::ToolTipRole);
    return at;
}

void TMlrColorCombo::SetColorText(const QString& aValue)
{
    const auto rgb = ReadColor(aValue);
    if (!rgb) {
        setCurrentIndex(0);
        FLastIndex = 0;
        return;
    }
    int found = -1;
    // The first match wins: a value equal to the default selects "Default color", not the named
    // entry of the same RGB.
    for (int i = 0; i < count() && found < 0; ++i)
        if (itemData(i, kRgbRole).isValid() && itemData(i, kRgbRole).toUInt() == *rgb)
            found = i;
    if (found < 0)
        found = AddColor(Description(*rgb), *rgb);
    setCurrentIndex(found);
    FLastIndex = found;
}

QString TMlrColorCombo::ColorText() const { return Description(itemData(currentIndex(), kRgbRole).toUInt()); }
