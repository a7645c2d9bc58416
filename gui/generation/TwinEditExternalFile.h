#pragma once
// "Edit file...": a template asset edited in another program. The file is copied to a
// working copy in the session's temporary folder, the other program is started on the copy
// (the desktop's edit or open-with verb) and the dialog waits for the author: "Finish
// Editing" copies the working copy back over the file, "Cancel Editing" leaves the file as
// it was. The working copy is deleted whenever the dialog closes, except when copying it
// back failed: then it is kept and named in the message, so the edits aren't lost.
#include "gui/platform/forms/TMlrForm.h"

#include <functional>

class QCommandLinkButton;

// How the other program is started; tests put their own in.
struct TMlrExternalLauncher {
    std::function<bool(const QString& aFile, QString& anError)> edit;
    std::function<bool(QWidget* aParent, const QString& aFile, QString& anError, bool& aCancelled)> openWith;
};

class TwinEditExternalFile : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinEditExternalFile(QWidget* anOwner = nullptr);
    ~TwinEditExternalFile() override;

    // mrOk when the file was replaced by the edited copy, mrCancel when not (also when no
    // program could be started), 0 when no working copy could be made.
    int EditFile(const QString& aFilePath);
    int EditFileWith(const QString& aFilePath);

    // The desktop's verbs unless replaced.
    static TMlrExternalLauncher& Launcher();

    QString TempFilePath() const { return FTempFilePath; }

    QCommandLinkButton* btnFinish = nullptr;
    QCommandLinkButton* btnCancel = nullptr;

private:
    int Edit(const QString& aFilePath, bool aChooseProgram);
    void Error(const QString& aMessage);
    void DeleteWorkingCopy();

    QString FInitialFilePath;
    QString FTempFilePath;
};
