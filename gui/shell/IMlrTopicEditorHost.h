#pragma once
// What the topic editor frame needs of the windows and the module around it, and of the
// windows that open from it. The main window, the ribbon and the action module answer
// through IMlrTopicEditorHost; the dialogs (auto-completion, library item, library import)
// and the spell checker come from TMlrTopicEditorFactories (gui/editor/dialogs). Without a host
// or a factory the frame skips what it would have asked for: no gallery opens, no window
// shows, nothing is misspelled. Tests give their own.
#include "gui/editor/dialogs/IMlrTopicEditorWindows.h"

#include <QPoint>
#include <QString>
#include <memory>

class QWidget;
class QMimeData;

class IMlrTopicEditorHost {
public:
    virtual ~IMlrTopicEditorHost() = default;

    // The main window's current topic id (empty when none).
    virtual QString CurrentTopicId() = 0;
    // Whether the main window and the action module exist (some handlers need them).
    virtual bool MainWindowExists() = 0;
    virtual bool ActionModuleExists() = 0;

    // The main window's font name and size combos show the caret's font; the host holds
    // its font-combo update flag while it sets them, so their own change handlers ignore it.
    virtual void ShowCurrentFont(const QString& aFontName, double aSizeInPoints) = 0;
    virtual void ShowTableTools(bool aVisible) = 0;
    virtual void ShowPictureTools(bool aVisible) = 0;
    virtual void UpdatePictureInfo() = 0;
    // The ribbon's drop-down galleries, opened at a screen point.
    enum class Gallery { TopicHeader, TopicFooter, ChangeTopicKind };
    virtual void PopupGallery(Gallery aGallery, const QPoint& aGlobalPos) = 0;
    // The main window's rich-text pop-up menu for the editor.
    virtual void PopupRVMenu(QWidget* anEditor, const QPoint& aGlobalPos) = 0;
    // Runs an action of the action module ("actnLibraryInsert", "actnTopicAddToKeywords")
    // when it exists and is enabled; false otherwise.
    virtual bool ExecuteAction(const QString& anActionName) = 0;
    // The action module's CurrentStyleTemplateId (selects the style in the ribbon gallery).
    virtual void SetCurrentStyleTemplateId(int anId) = 0;
    // The editor the rich-text commands act on (the control panel's default control) and
    // the one the style inspector shows; null detaches.
    virtual void SetRichCommandsEditor(QWidget* anEditor) = 0;
    virtual QWidget* RichCommandsEditor() = 0;
    virtual void SetStyleInspectorEditor(QWidget* anEditor) = 0;
    // The action module's shared open dialog with these settings, its own restored after;
    // the chosen file, empty when cancelled.
    virtual QString ExecuteOpenDialog(const QString& aDefaultExt, const QString& aFilter, int aFilterIndex) = 0;
    // Whether a drag comes from the main window's library tree (its ids are in the data).
    virtual bool IsLibraryTreeDrag(const QMimeData* aMime) = 0;
};

// The host over the main window and the action module as they exist today.
std::unique_ptr<IMlrTopicEditorHost> MakeMainWindowTopicEditorHost();
