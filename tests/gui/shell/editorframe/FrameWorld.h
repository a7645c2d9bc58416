#pragma once
// The topic editor frame as the GUI run has it: in the main window's central pane, on a
// copy of the sample project opened through the real project server library, with a host
// that records what the frame asks of the ribbon and the action module.
#include "gui/shell/IMlrTopicEditorHost.h"
#include "tests/gui/shell/ShellWorld.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class TfrmTopicEditor;

namespace frametest {

// Receives the desktop launches the frame asks for.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& anUrl) { urls << anUrl; }
};

class RecordingHost : public IMlrTopicEditorHost {
public:
    QString CurrentTopicId() override;
    bool MainWindowExists() override { return true; }
    bool ActionModuleExists() override { return true; }
    void ShowCurrentFont(const QString& aName, double aSize) override { font = aName + QStringLiteral(" %1").arg(aSize); }
    void ShowTableTools(bool v) override { tableTools = v; }
    void ShowPictureTools(bool v) override { pictureTools = v; }
    void UpdatePictureInfo() override { ++pictureInfos; }
    void PopupGallery(Gallery g, const QPoint&) override { calls << QStringLiteral("gallery %1").arg(int(g)); }
    // With mainWindowMenu the main window's own host opens its menu, as in the program.
    void PopupRVMenu(QWidget* anEditor, const QPoint& aGlobalPos) override;
    bool ExecuteAction(const QString& aName) override
    {
        calls << aName;
        return !execute || execute(aName);
    }
    void SetCurrentStyleTemplateId(int anId) override { styleTemplateId = anId; }
    void SetRichCommandsEditor(QWidget* e) override { commandsEditor = e; }
    QWidget* RichCommandsEditor() override { return commandsEditor; }
    void SetStyleInspectorEditor(QWidget*) override {}
    QString ExecuteOpenDialog(const QString&, const QString& aFilter, int) override
    {
        calls << QStringLiteral("open ") + aFilter;
        return openAnswer;
    }
    bool IsLibraryTreeDrag(const QMimeData* aMime) override;

    QStringList calls;
    // Set, the actions named run as the main window's host runs them.
    std::function<bool(const QString& aName)> execute;
    QString font;
    bool tableTools = false, pictureTools = false;
    int styleTemplateId = -2;
    int pictureInfos = 0;
    QWidget* commandsEditor = nullptr;
    QString openAnswer;
    bool mainWindowMenu = false;
};

class FrameWorld {
public:
    // Opens a copy of the sample (or the file given) with the frame in the main window.
    explicit FrameWorld(const QString& aFolder, const QString& aFile = {});
    ~FrameWorld();
    bool ok = false;
    QString file;
    std::unique_ptr<shelltest::ShellWorld> w;
    TfrmTopicEditor* frame = nullptr;
    RecordingHost* host = nullptr;
    // Makes the topic current as a click in the table of contents does, and lets the main
    // window switch its frame.
    void Select(const QString& aTopicId);
    QString Topic(const QString& aCaption);
};

} // namespace frametest
