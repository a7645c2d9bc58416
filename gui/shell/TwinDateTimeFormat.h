#pragma once
// The editor of the eleven date/time formats the date and time system variables use, with
// a live preview in the project language: either the project's own formats, or a build's
// overrides of them, where an empty value means "the project's format applies".
//
// EditDateTimeFormat shows the window modally and, when it ends with OK (or with Yes to
// the save question of a cancelled edit), copies the edited formats back. The caller
// creates and frees the window.
#include "libs/content/TMlrProjects.h"
#include "gui/platform/forms/TMlrForm.h"

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class IMlrCliServiceUserNotification;

class TwinDateTimeFormat : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinDateTimeFormat(QWidget* anOwner = nullptr);

    bool EditDateTimeFormat(TMlrProjectDateTimeFormat& aDateTimeFormat, bool isOverridenEdit);

    // The eleven edits in the record's field order.
    static constexpr int FormatCount = 11;
    std::array<QLineEdit*, FormatCount> Edits{};
    QLineEdit* edCurrentDateTime = nullptr;
    QLineEdit* edDate = nullptr;
    QLineEdit* edDateLong = nullptr;
    QLineEdit* edDay = nullptr;
    QLineEdit* edDayLong = nullptr;
    QLineEdit* edMonth = nullptr;
    QLineEdit* edMonthLong = nullptr;
    QLineEdit* edTime = nullptr;
    QLineEdit* edTimeLong = nullptr;
    QLineEdit* edYear = nullptr;
    QLineEdit* edYearLong = nullptr;
    QLabel* lblPreview = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnReset = nullptr;

    // The captions of the eleven edits ("Current Date/Time", ...), in field order.
    static QStringList FormatCaptions();
    // The moment formatted with the pattern in the project language's conventions.
    static QString Preview(const QString& aPattern, int aLcid);

    void done(int r) override;

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    void ShowPreview(QObject* aSender);
    void Reset();
    void EditsToRecord();
    void RecordToEdits();
    int Language() const;

    TMlrProjectDateTimeFormat FDateTimeFormat;
    bool FIsOverridenEdit = false;
    bool FModified = false;
    bool FLoading = false;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
};
