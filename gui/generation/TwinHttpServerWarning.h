#pragma once
#include "gui/platform/forms/TMlrForm.h"

#include <memory>

class IMlrCliOptionsSettings;
class QCheckBox;
class QLabel;
class QPushButton;

// "Use built-in web-server ?": offered before generated HTML is opened from disk. Its
// result is mrYes when the author chose the built-in server; the state of "Show again
// next time ?" is stored whenever it closes.
class TwinHttpServerWarning : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinHttpServerWarning(QWidget* anOwner = nullptr);

    void done(int r) override;

    QLabel* lytLinkLaunchServer = nullptr;
    QPushButton* btnClose = nullptr;
    QCheckBox* cbShowAgain = nullptr;

private:
    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
};
