#pragma once
// What the import and analyzer windows need of the program around them: the project saved,
// a command of the action module run by name, a picture of the program's large image list,
// and the wait window the importers report to. The shell answers it over its action module
// and wait window (MakeShellImportHost); the start-up hands it to the windows it opens.
// Without one (a window tested on its own) a window leaves out what it would have asked.
#include <QPixmap>
#include <QString>

class IMlrImportWait;

class IMlrImportHost {
public:
    virtual ~IMlrImportHost() = default;
    // False when it wasn't saved (a failure the action module has shown, or nothing open).
    virtual bool SaveProject() = 0;
    // Whether the command exists and isn't waiting for another one to end.
    virtual bool CanRunCommand(const QString& anActionName) = 0;
    // Runs the command as its menu entry would; an unknown name does nothing.
    virtual void RunCommand(const QString& anActionName) = 0;
    // A picture of the program's 32-pixel image list by its index.
    virtual QPixmap LargePicture(int anIndex) = 0;
    // The program's wait window as the importers see it.
    virtual IMlrImportWait& WaitWindow() = 0;
};
