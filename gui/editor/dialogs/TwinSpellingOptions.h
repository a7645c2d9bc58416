#pragma once
// "Spelling options": the installed dictionaries, each with a check box that says whether
// it is active. OK switches those whose box changed; the caller then announces the change
// of the active dictionaries.
#include "gui/platform/forms/TMlrForm.h"

#include <QList>

class QListWidget;
class QPushButton;

class TwinSpellingOptions : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinSpellingOptions(QWidget* anOwner = nullptr);
    void done(int r) override;

    QListWidget* lbDictionaries = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    // The locale and the state each row started with.
    QList<std::pair<quint32, bool>> FRows;
};
