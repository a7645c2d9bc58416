#pragma once
// What the editor's dialogs (and the import windows) need of the main window and the
// action module around them. The shell answers (MakeShellDialogHost) and the global object
// loader installs it for the run; a host that has no main window or action module yet
// answers as they would be missing: null, empty, nothing done. Without a host installed (a
// tool, a test of its own) the dialogs skip what they would have asked for.
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QIcon;
class QListWidget;
class QWidget;
class TMlrRichViewEdit;
namespace mlr::dataaware {
class TMlrDbTreeModel;
}
namespace mlr::forms {
class TMlrFileDialog;
}
namespace mlr::richactions {
class TMlrRichActionPanel;
}
namespace mlr::richtext {
class RichStyle;
}

class IMlrDialogHost {
public:
    virtual ~IMlrDialogHost() = default;

    // The main window, the owner of the program's dialogs.
    virtual QWidget* MainWindow() = 0;
    // The action module's shared open and save dialogs; a dialog that changes their
    // settings puts them back (TMlrFileDialogState).
    virtual mlr::forms::TMlrFileDialog* OpenDialog() = 0;
    virtual mlr::forms::TMlrFileDialog* SaveDialog() = 0;
    // Runs aWork; what it raises is logged under aTitle and shown as an error, false then.
    virtual bool Guarded(const QString& aTitle, const std::function<void()>& aWork) = 0;
    // The user manual at a help context.
    virtual void ShowHelp(int aContext) = 0;
    // The pictures of the table of contents (42 the project) and of the library (by item
    // kind, 0 the library itself) at a size.
    virtual QPixmap TopicPicture(int anIndex, int aSize) = 0;
    virtual QPixmap LibraryPicture(int anIndex, int aSize) = 0;

    // What was typed into the main window's current frame goes to the project, before a
    // dialog reads it.
    virtual void SaveCurrentFrame() = 0;
    // The current topic (empty for none); making another current is false when nothing can.
    virtual QString CurrentTopicId() = 0;
    virtual bool SetCurrentTopic(const QString& anId) = 0;
    // The topic editor frame's editor (null without the frame); the frame, when it is the
    // one shown, reloading its topic's content, or brought up to date with the project.
    virtual TMlrRichViewEdit* TopicEditor() = 0;
    virtual void ReloadShownTopicEditor() = 0;
    virtual void UpdateShownTopicEditor() = 0;

    // While it lives, the current topic can't change: the table of contents is locked and
    // disabled, and both are undone when it goes.
    class TocLock {
    public:
        virtual ~TocLock() = default;
    };
    // Null without a main window.
    virtual std::unique_ptr<TocLock> LockTableOfContents() = 0;

    // The main window's find results, cleared, filled by aFill and shown; nothing without it.
    virtual void ShowFindResults(const std::function<void(QListWidget& aList)>& aFill) = 0;

    // The main window's trees the dialogs copy (TMlrTreeCopyView): the model (null without
    // them) and their node pictures by image index (empty: none).
    enum class Tree { Toc, Library };
    virtual const mlr::dataaware::TMlrDbTreeModel* TreeModel(Tree aTree) = 0;
    virtual std::function<QIcon(int anImageIndex)> TreeIcons(Tree aTree) = 0;

    // The action module's rich-text commands: the editor they act on (attached while it
    // has the focus), the commands by name, their panel, the style templates they apply and
    // whether insert-hyperlink uses the rich-text pack's own form.
    virtual TMlrRichViewEdit* AttachedEditor() = 0;
    virtual void AttachEditor(TMlrRichViewEdit* anEditor) = 0;
    virtual void DetachEditor(TMlrRichViewEdit* anEditor) = 0;
    virtual QAction* FindAction(const QString& aName) = 0;
    virtual mlr::richactions::TMlrRichActionPanel* RichActionPanel() = 0;
    virtual mlr::richtext::RichStyle* StyleTemplates() = 0;
    virtual void SetHyperlinkUseStandardAction(bool aValue) = 0;
};

// The host of the run (null: none).
IMlrDialogHost* DialogHost();
void SetDialogHost(std::unique_ptr<IMlrDialogHost> aHost);
// The host's main window, the owner the dialogs are made with (null without a host).
QWidget* MlrDialogParent();
// aWork through the host's guard; without a host it runs unguarded.
bool MlrDialogGuarded(const QString& aTitle, const std::function<void()>& aWork);
