#pragma once
// "Open with": the applications the desktop registers for a file's type, and "Other
// program..." to choose any program file. It only chooses; MlrDesktopLaunch starts.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace mlr::desktop {

class TMlrOpenWithDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMlrOpenWithDialog(QWidget* aParent = nullptr);

    // Lists the applications of the file's type.
    void SetFile(const QString& aFile);
    // After OK: the chosen application's id, or the chosen program (one of the two).
    QString ChosenApplication() const { return FApplication; }
    QString ChosenProgram() const { return FProgram; }

    QListWidget* lbApplications = nullptr;
    QPushButton* btnOther = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void ChooseOther();
    QString FApplication, FProgram;
};

} // namespace mlr::desktop
