#pragma once
// The base of every importer: one source file turned into topics of the open project.
// Protocol: create with the file name, Import once, free. Import shows "Importing file %s"
// with a running bar, runs DoImport and then, on every path (also when DoImport throws),
// clears Active and fires OnComplete.
//
// Progress and errors reach the user through the wait window of the moment, which the
// importers see only through IMlrImportWait (the program installs the one over its wait
// window; tests install their own or none). Without one, progress shows nothing.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class IMlrCliServiceUserNotification;

// The wait window as the importers and the import run use it.
class IMlrImportWait {
public:
    virtual ~IMlrImportWait() = default;
    // Creates the wait window (owned by the main window); Free closes and frees it.
    virtual void Create() = 0;
    virtual void Free() = 0;
    virtual bool Exists() const = 0;
    virtual void ShowMessage(const QString& aTitle, const QString& aMessage) = 0;
    // -1 for both position and maximum: a running bar.
    virtual void SetLog(const QString& aText, int aPos, int aMax) = 0;
    // Lets the window close and closes it, so that a message is not hidden behind it.
    virtual void ForceClose() = 0;
    // Shows or hides the window's "Cancel"; whether the user clicked it since it was shown.
    virtual void SetCancellable(bool) {}
    virtual bool CancelRequested() const { return false; }
};

// The program's wait window seam; null: none.
IMlrImportWait*& MlrImportWait();

// The user cancelled the import. Thrown where the import looks for the request (every
// progress line, the waits for a worker) and caught by the import run, which takes away
// what the run made. Not a std::exception, so that no importer's handler of failures
// reports it as one.
struct TMlrImportCancelled {};

// Throws TMlrImportCancelled when the wait window's "Cancel" was clicked.
void MlrImportCheckCancel();

// Runs aWork on a worker thread while this (the GUI) thread keeps the wait window painted
// and answers the calls aWork hands it (MlrImportOnGuiThread), processing events at most
// every 50 ms. Cancel sets aStop, which aWork should test; once aWork has returned, the
// wait throws TMlrImportCancelled. An exception of aWork reaches the caller. aStep is the
// wait window's line meanwhile; empty keeps the line it has.
void MlrImportOnWorker(const QString& aStep, const std::function<void(const std::atomic<bool>& aStop)>& aWork);

// Runs aCall on the GUI thread: at once on it, else handed to it and waited for. What a
// worker's step needs of the project (content objects, the editor) goes through it.
void MlrImportOnGuiThread(const std::function<void()>& aCall);

class TMlrImporterBase {
public:
    explicit TMlrImporterBase(const QString& aFileName);
    virtual ~TMlrImporterBase();
    TMlrImporterBase(const TMlrImporterBase&) = delete;
    TMlrImporterBase& operator=(const TMlrImporterBase&) = delete;

    bool Import();

    bool Active() const { return FActive; }
    const QString& FileName() const { return FFileName; }
    const QString& OutputPath() const { return FOutputPath; }
    void SetOutputPath(const QString& aPath) { FOutputPath = aPath; }
    std::function<void(TMlrImporterBase& aSender)> OnComplete;

protected:
    // The format's own import; the base has nothing to do.
    virtual bool DoImport() { return true; }
    // One progress line; -1 for both aPos and aMax gives a running bar.
    virtual void DoLog(const QString& aText, int aPos, int aMax);
    void DoComplete();
    // Closes the wait window first, then shows the error with an OK button.
    void DoError(const QString& aText);

    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    QString FOutputPath;

private:
    bool FActive = false;
    QString FFileName;
};
