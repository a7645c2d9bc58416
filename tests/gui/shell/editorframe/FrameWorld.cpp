/*
 * Builds a main window with a topic editor frame in it, on a sample copy or on a given file, and a
 * host that records the frame's requests. The constructor settles the file, creates frame and host
 * in the callback handed to the shell world, and only then opens the project, whose outcome lands
 * in ok. Tests switch topics through Select afterwards.
 */
#include "FrameWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/trees/TMlrContentTrees.h"

#include <QMimeData>
#include <ostream>

namespace frametest {

QString RecordingHost::CurrentTopicId() { return winMain ? winMain->CurrentIdTopic() : QString(); }

bool RecordingHost::IsLibraryTreeDrag(const QMimeData* aMime)
{
    return aMime && aMime->hasFormat(TMlrContentTrees::LibraryItemsMimeType());
}

void RecordingHost::PopupRVMenu(QWidget* anEditor, const QPoint& aGlobalPos)
{
    calls << QStringLiteral("popup");
    if (mainWindowMenu)
        MakeMainWindowTopicEditorHost()->PopupRVMenu(anEditor, aGlobalPos);
}

FrameWorld::FrameWorld(const QString& aFolder, const QString& aFile)
{
    file = aFile.isEmpty() ? shelltest::SampleCopy(aFolder) : aFile;
    // Without a file no window is built: ok stays false and w null, so a caller checks ok before
    // Select.
    if (file.isEmpty())
        return;
    w = std::make_unique<shelltest::ShellWorld>(true, [this] {
        frmProjectOptions = new TfrmBase();
        host = new RecordingHost();
        // Ownership of the host goes to the frame; the raw pointer kept here must not be used
        // after the frame is gone.
        frmTopicEditor = frame = new TfrmTopicEditor(nullptr, std::unique_ptr<IMlrTopicEditorHost>(host));
    });
    winMain->resize(1100, 720);
    // The screenshots show the ruler too.
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    settings->SetShowRuler(true);
    settings->SetShowBreadcrumb(true);
    ok = w->Open(file);
}

FrameWorld::~FrameWorld() { w.reset(); }

void FrameWorld::Select(const QString& aTopicId)
{
    MlrUI->SetCurrentTopic(aTopicId);
    w->Flush();
}

QString FrameWorld::Topic(const QString& aCaption) { return shelltest::TopicByCaption(aCaption); }

} // namespace frametest

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
