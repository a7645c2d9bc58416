#pragma once
// "Install dictionaries...": the path of a local OpenOffice.org dictionary extension, the
// button that installs it through the dictionaries (which report their own failures) and
// the link to the extension site's dictionary search. Closes after a successful install.
#include "gui/platform/forms/TMlrForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TwinInstallDictionaries : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinInstallDictionaries(QWidget* anOwner = nullptr);

    QLineEdit* edDictionaryPath = nullptr;
    QToolButton* btnBrowse = nullptr;
    QPushButton* btnCreateProject = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lblInformation = nullptr;

    // The path box's button: the shared open dialog for ".oxt" files.
    void BrowseDictionary();
    // "Install dictionary"; true when installed (the window then closes).
    bool InstallDictionary();
    // The information label's link.
    void OpenDownloadPage();
    // The address of the extension site's dictionary search (its host is the setting
    // "Dictionaries\ExtensionSiteHost").
    static QString DownloadPage();
};
