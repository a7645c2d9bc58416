#pragma once
// The project options page: the content frame the main window shows while the project's
// root topic is focused. Title, default topic, language and charset go through the
// projects object at each change; author, version, copyright, summary and comment are
// data-aware edits on the projects table, posted as the user types; the two switches are
// project meta values. Showing the page reloads it with the controls' signals blocked, so
// viewing it never changes (or marks modified) the project.
//
// "Customize..." edits the project's eleven date/time formats (TwinDateTimeFormat) and
// then invalidates the previews of the eleven date and time variables, also when storing
// the formats failed.
#include "gui/shell/TfrmBase.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TMlrDbLineEdit;
class TMlrDbMemo;
class TwinDateTimeFormat;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceEvents;
class IMlrCliServiceUserNotification;
class IMlrCliServiceUtils;

class TfrmProjectOptions : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmProjectOptions(QWidget* aOwner = nullptr);

    QString Caption() const override;
    int ImageIndex() const override { return 23; }
    void OnFirstTimeShown() override;
    void OnHide() override;
    void UpdateContent() override;

    QLineEdit* edProjectTitle = nullptr;
    QComboBox* cmbProjectDefaultTopic = nullptr;
    TMlrDbLineEdit* edProjectAuthor = nullptr;
    TMlrDbLineEdit* edProjectVersion = nullptr;
    TMlrDbLineEdit* edProjectCopyright = nullptr;
    TMlrDbLineEdit* edProjectSummary = nullptr;
    TMlrDbMemo* edProjectComment = nullptr;
    QComboBox* cbProjectLanguage = nullptr;
    QLabel* lblUpdateDictionary = nullptr;
    QComboBox* cbProjectLanguageCharset = nullptr;
    QLabel* lblDateTimeFormatCustomize = nullptr;
    QCheckBox* cbProjectHelpIdSynchronize = nullptr;
    QLabel* lblHelpIdSynchronizeNow = nullptr;
    QCheckBox* cbProjectCompressIncludedPictures = nullptr;

    // The clickable labels' work.
    void lblDateTimeFormatCustomizeClick();
    void lblHelpIdSynchronizeNowClick();
    void lblUpdateDictionaryClick();

protected:
    bool event(QEvent* e) override;

private:
    void SetupFields();
    void LoadProjectOptions();
    void ShowUpdateDictionary();
    void BindEdits();

    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    std::shared_ptr<IMlrCliServiceUtils> FSvcUtils;
    bool FLoading = false;
};

TfrmProjectOptions* CreateProjectOptionsFrame();
