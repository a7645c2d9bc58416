#pragma once
// Outside programs started on a file, the stand-in for the shell's "edit" and "open with"
// verbs. The applications are those the desktop registers (GIO's .desktop files and
// mimeapps.list); a program is started with its file as one argument, never through a
// shell, and not waited for.
//
// "Edit" starts the default application of text/plain when the file's type is text/plain
// or inherits from it (HTML, CSS and scripts open in an editor, not in a browser), else the
// default application of the file's own type. "Open with" shows TMlrOpenWithDialog: the
// applications registered for the type, and "Other program..." to choose any program.
#include <QList>
#include <QString>

class QWidget;

namespace mlr::desktop {

struct TMlrDesktopApplication {
    QString Id;   // the .desktop file's id ("org.gnome.gedit.desktop")
    QString Name; // as the desktop shows it
    QString Executable;
    bool operator==(const TMlrDesktopApplication&) const = default;
};

// The MIME type of the file by name and content.
QString MimeTypeOf(const QString& aFile);
// The type whose default application edits the file.
QString EditMimeTypeOf(const QString& aFile);
// The applications registered for the type, the default one first.
QList<TMlrDesktopApplication> ApplicationsFor(const QString& aMimeType);
// The default application of the type; an empty Id when none.
TMlrDesktopApplication DefaultApplicationFor(const QString& aMimeType);

// Each false with the reason in anError when nothing could be started.
bool LaunchApplication(const QString& anApplicationId, const QString& aFile, QString& anError);
bool LaunchProgram(const QString& aProgram, const QString& aFile, QString& anError);
// The "edit" verb.
bool EditFile(const QString& aFile, QString& anError);
// The "open with" verb: false with aCancelled set when the author chose nothing.
bool OpenFileWith(QWidget* aParent, const QString& aFile, QString& anError, bool& aCancelled);

} // namespace mlr::desktop
