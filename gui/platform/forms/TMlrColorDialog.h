#pragma once
// The more-colours dialog of the colour pickers (ColorDialog of the action module) on
// QColorDialog, with the user's custom colours.
//
// CustomColors is the settings' text of the sixteen custom colours: lines "ColorA=RRGGBB"
// to "ColorP=RRGGBB"; a missing or unreadable line leaves that colour white. Tests script
// the dialog through Runner(): it gets the configured QColorDialog and answers whether it
// was accepted.
#include <QColor>
#include <QString>
#include <functional>

class QColorDialog;
class QWidget;

namespace mlr::forms {

class TMlrColorDialog {
public:
    QColor Color = Qt::black;
    QString CustomColors;
    // Runs after every close, accepted or not (the program stores the custom colours).
    std::function<void(TMlrColorDialog& aDialog)> OnClose;

    bool Execute(QWidget* aParent = nullptr);

    // Between the settings' text and Qt's process-wide custom colours.
    static void ApplyCustomColors(const QString& aText);
    static QString ReadCustomColors();

    using TRunner = std::function<bool(QColorDialog& aDialog)>;
    static TRunner& Runner();
};

} // namespace mlr::forms
