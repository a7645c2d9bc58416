#pragma once
// A small modal dialog whose OK is refused while its fields don't hold: closing with mrOk
// shows OkError() as an error message and keeps the dialog open; any other close goes.
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "gui/platform/forms/TMlrForm.h"

class TMlrCheckedForm : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    using TMlrForm::TMlrForm;

    bool CanClose() override;
    void done(int r) override;

protected:
    // Empty when the fields may be taken.
    virtual QString OkError() const = 0;

private:
    int FClosingResult = 0;
};
