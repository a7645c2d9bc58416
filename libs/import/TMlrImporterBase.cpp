#include "libs/import/TMlrImporterBase.h"

#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <exception>
#include <thread>

IMlrImportWait*& MlrImportWait()
{
    static IMlrImportWait* wait = nullptr;
    return wait;
}

void MlrImportCheckCancel()
{
    if (IMlrImportWait* wait = MlrImportWait(); wait && wait->Exists() && wait->CancelRequested())
        throw TMlrImportCancelled{};
}

void MlrImportOnGuiThread(const std::function<void()>& aCall)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        aCall();
        return;
    }
    // The GUI thread waits for the worker in an event loop, which delivers this call.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                aCall();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void MlrImportOnWorker(const QString& aStep, const std::function<void(const std::atomic<bool>& aStop)>& aWork)
{
    IMlrImportWait* wait = MlrImportWait();
    // Without a step of its own the work goes on under the importer's line (the page being
    // read and its number), which an empty line would wipe for as long as the reading takes.
    if (wait && wait->Exists() && !aStep.isEmpty())
        wait->SetLog(aStep, -1, -1);
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            aWork(stop);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (wait && wait->Exists() && wait->CancelRequested())
            stop = true;
    });
    tick.start();
    // The quit may come before the loop runs: it is queued, and done says it came.
    if (!done)
        loop.exec();
    worker.join();
    if (stop)
        throw TMlrImportCancelled{};
    if (failure)
        std::rethrow_exception(failure);
    MlrImportCheckCancel();
}

TMlrImporterBase::TMlrImporterBase(const QString& aFileName)
    : FSvcUserNotification(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>()), FFileName(aFileName)
{
}

TMlrImporterBase::~TMlrImporterBase() = default;

bool TMlrImporterBase::Import()
{
    FActive = true;
    bool result = false;
    try {
        DoLog(QCoreApplication::translate("TMlrImporterBase", "Importing file %1").arg(FFileName), -1, -1);
        result = DoImport();
    } catch (...) {
        FActive = false;
        // The import's own exception is the one the caller gets.
        try {
            DoComplete();
        } catch (...) {
        }
        throw;
    }
    FActive = false;
    DoComplete();
    return result;
}

void TMlrImporterBase::DoLog(const QString& aText, int aPos, int aMax)
{
    QCoreApplication::processEvents();
    IMlrImportWait* wait = MlrImportWait();
    if (wait && wait->Exists()) {
        wait->SetLog(aText, aPos, aMax);
        QCoreApplication::processEvents();
    }
    MlrImportCheckCancel();
}

void TMlrImporterBase::DoComplete()
{
    if (OnComplete)
        OnComplete(*this);
}

void TMlrImporterBase::DoError(const QString& aText)
{
    IMlrImportWait* wait = MlrImportWait();
    if (wait && wait->Exists())
        wait->ForceClose();
    if (FSvcUserNotification)
        FSvcUserNotification->NotifyUser(aText, mtError, MlrButton(mbOK));
}
