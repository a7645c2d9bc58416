#pragma once
// What the shell's own parts (the action module, the dialogs' host) ask of the topic editor
// frame. The frame stands above the shell, on its frame base and its main window, so the
// shell reaches it through this and never by its class.
#include "gui/shell/TfrmBase.h"

class TMlrRichViewEdit;

class IMlrTopicEditorFrame {
public:
    virtual ~IMlrTopicEditorFrame() = default;
    // The topic's content editor, and the editor that has the caret (the content, a header
    // or a footer).
    virtual TMlrRichViewEdit* ContentEditor() const = 0;
    virtual TMlrRichViewEdit* CurrentRichEdit() const = 0;
    virtual void SaveContentToDb() = 0;
    // Loads the current topic into the editor again.
    virtual void ReloadTopicContent() = 0;
};

// The run's topic editor frame (frmTopicEditor); null when there is none.
inline IMlrTopicEditorFrame* TopicEditorFrameOfRun() { return dynamic_cast<IMlrTopicEditorFrame*>(frmTopicEditor); }
// frmTopicEditor while the main window shows it; null otherwise.
TfrmBase* ShownTopicEditorFrame();
