/*
 * Runs Qt's colour dialog with custom colours loaded from a text beforehand and written back to it
 * afterwards. Qt keeps these colours for the whole process, so each run first overwrites them all.
 */
#include "gui/platform/forms/TMlrColorDialog.h"

#include <QColorDialog>
#include <QStringList>

namespace mlr::forms {

TMlrColorDialog::TRunner& TMlrColorDialog::Runner()
{
    static TRunner runner;
    return runner;
}

void TMlrColorDialog::ApplyCustomColors(const QString& aText)
{
    // Resets every slot first, so colours of an earlier text don't linger where this one has no
    // usable line.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, Qt::white);
    for (const QString& line : aText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString t = line.trimmed();
        if (t.size() < 8 || !t.startsWith(QLatin1String("Color")) || t[6] != QLatin1Char('='))
            continue;
        // "ColorC=FF8000" gives index 2 and the value 0xFF8000; a letter past the last slot or a
        // value above FFFFFF is dropped below.
        const int index = t[5].toUpper().unicode() - 'A';
        bool ok = false;
        const uint rgb = t.mid(7).toUInt(&ok, 16);
        if (ok && index >= 0 && index < QColorDialog::customCount() && rgb <= 0xFFFFFF)
            QColorDialog::setCustomColor(index, QColor::fromRgb(rgb));
    }
}

QString TMlrColorDialog::ReadCustomColors()
{
    QStringList lines;
    // The mask removes the alpha byte and the padding keeps six digits: pure blue in the first
    // slot gives "ColorA=0000FF".
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        lines << QStringLiteral("Color%1=%2")
                     .arg(QChar('A' + i))
                     .arg(QString::number(QColorDialog::customColor(i).rgb() & 0xFFFFFF, 16).toUpper().rightJustified(6, QLatin1Char('0')));
    return lines.join(QLatin1Char('\n'));
}

bool TMlrColorDialog::Execute(QWidget* aParent)
{
    ApplyCustomColors(CustomColors);
    QColorDialog dialog(Color, aParent);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    const bool accepted = Runner() ? Runner()(dialog) : dialog.exec() == QDialog::Accepted;
    if (accepted)
        Color = dialog.currentColor();
    // Read back even after a cancel, since custom colours may have been changed anyway; this
    // precedes OnClose so the handler sees the new text.
    CustomColors = ReadCustomColors();
    if (OnClose)
        OnClose(*this);
    return accepted;
}

} // namespace mlr::forms
