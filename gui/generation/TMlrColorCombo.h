#pragma once
// The colour box of the template settings: the template's default colour first ("Default
// color"), the sixteen HTML 4 colours by name, the custom colours chosen so far and
// "Custom..." for the colour dialog. Each colour's description reads "#RRGGBB"; that is
// the text the box gives as its value.
#include <QComboBox>
#include <optional>

class TMlrColorCombo : public QComboBox {
    Q_OBJECT
public:
    // The default is read as an HTML colour value (black when it isn't one).
    TMlrColorCombo(const QString& aDefault, QWidget* aParent = nullptr);
    // Selects the colour of the value, adding it as a custom colour when it isn't listed.
    void SetColorText(const QString& aValue);
    QString ColorText() const;
    // "#RRGGBB" of a colour value 0xRRGGBB.
    static QString Description(quint32 aRgb);
    // A colour value as the template defaults write it ("#rrggbb", a colour name); none for
    // anything else.
    static std::optional<quint32> ReadColor(const QString& aValue);

signals:
    void ColorChosen(const QString& aColorText);

private:
    int AddColor(const QString& aName, quint32 aRgb);
    int FLastIndex = 0;
};
