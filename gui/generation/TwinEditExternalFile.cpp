/*
 * Lends a file out to another program and waits in a modal dialog until the user says what to do
 * with the result. Edit makes the working copy, starts the program through the process-wide
 * Launcher and runs the dialog; CopyBack then replaces the file, and only after a finish.
 * FTempFilePath carries the ownership: while it is set, DeleteWorkingCopy removes that file, from
 * Edit or from the destructor, so it must be emptied for a copy that has to survive.
 */
#include "gui/generation/TwinEditExternalFile.h"

#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/desktop/MlrDesktopLaunch.h"

#include <QCommandLinkButton>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

// The working copy over the file, through a temporary file renamed into place.
bool CopyBack(const QString& aFrom, const QString& aTo, QString& aReason)
{
    QFile in(aFrom);
    // QSaveFile writes beside the target and replaces it only in commit(), so an early return
    // below leaves aTo as it was.
    QSaveFile out(aTo);
    if (!in.open(QIODevice::ReadOnly)) {
        aReason = in.errorString();
        return false;
    }
    if (!out.open(QIODevice::WriteOnly)) {
        aReason = out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            aReason = in.errorString();
            return false;
        }
        // A failed or short write ends the copy. A file of 2.5 MiB, for instance, passes as two
        // blocks of 1048576 bytes and one of 524288.
        if (out.write(block) != block.size()) {
            aReason = out.errorString();
            return false;
        }
    }
    if (!out.commit()) {
        aReason = out.errorString();
        return false;
    }
    return true;
}

} // namespace

TMlrExternalLauncher& TwinEditExternalFile::Launcher()
{
    // Built on the first call and shared by every dialog, so an assignment through the returned
    // reference holds for later edits too.
    static TMlrExternalLauncher launcher{&mlr::desktop::EditFile, &mlr::desktop::OpenFileWith};
    return launcher;
}

TwinEditExternalFile::TwinEditExternalFile(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winEditExternalFile"))
{
    setWindowTitle(QStringLiteral("Edit file..."));
    SetHeader(QStringLiteral("Edit file using an external application"),
              QStringLiteral("A file is currently being edited by an external application."));
    btnFinish = new QCommandLinkButton(QStringLiteral("Finish Editing"),
                                       QStringLiteral("Save change made to the file by the external application."), this);
    btnFinish->setObjectName(QStringLiteral("btnFinish"));
    btnCancel = new QCommandLinkButton(QStringLiteral("Cancel Editing"),
                                       QStringLiteral("Discard any change made to the file by the external application."), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    Body()->addWidget(btnFinish);
    Body()->addWidget(btnCancel);
    Body()->addStretch(1);
    connect(btnFinish, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    resize(460, 260);
}

TwinEditExternalFile::~TwinEditExternalFile() { DeleteWorkingCopy(); }

void TwinEditExternalFile::Error(const QString& aMessage)
{
    if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        n->NotifyUser(aMessage, mtError, MlrButton(mbOK));
}

void TwinEditExternalFile::DeleteWorkingCopy()
{
    if (!FTempFilePath.isEmpty())
        QFile::remove(FTempFilePath);
    FTempFilePath.clear();
}

int TwinEditExternalFile::EditFile(const QString& aFilePath) { return Edit(aFilePath, false); }
int TwinEditExternalFile::EditFileWith(const QString& aFilePath) { return Edit(aFilePath, true); }

int TwinEditExternalFile::Edit(const QString& aFilePath, bool aChooseProgram)
{
    FInitialFilePath = aFilePath;
    const QFileInfo source(aFilePath);
    const QString extension = source.suffix();
    QString temp;
    if (source.isFile()) {
        // suffix() is what follows the last dot, so "style.min.css" gives a name ending in ".css",
        // and the desktop can still choose a program by type.
        temp = mlr::GetSessionTempFolder() + mlr::NewShortGuid() + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
        // QFile::copy refuses to overwrite, so a leftover of that name has to go first.
        QFile::remove(temp);
        if (!QFile::copy(aFilePath, temp))
            temp.clear();
    }
    if (temp.isEmpty()) {
        Error(QStringLiteral("Couldn't create temporary file for external editor."));
        return 0;
    }
    FTempFilePath = temp;
    QString reason;
    bool cancelled = false;
    const TMlrExternalLauncher& launcher = Launcher();
    // An unset launcher function counts as not started, with no reason to show.
    const bool started = aChooseProgram ? launcher.openWith && launcher.openWith(this, temp, reason, cancelled)
                                        : launcher.edit && launcher.edit(temp, reason);
    if (!started) {
        DeleteWorkingCopy();
        // Backing out of the program choice is no error, so it gets no message.
        if (!cancelled)
            Error(QStringLiteral("Couldn't start an external application to edit the file.") +
                  (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
        return mrCancel;
    }
    const int result = exec();
    if (result == mrOk && !CopyBack(FTempFilePath, FInitialFilePath, reason)) {
        Error(QStringLiteral("The edited file couldn't be copied back to \"%1\": %2. The edited copy is kept in \"%3\".")
                  .arg(FInitialFilePath, reason, FTempFilePath));
        FTempFilePath.clear(); // kept
        return mrCancel;
    }
    DeleteWorkingCopy();
    // Any other exec() result becomes mrCancel, since 0 is kept for a missing working copy.
    return result == mrOk ? mrOk : mrCancel;
}
