#pragma once
// The editable control of topic content: the program's rich-text edit with a key of its
// own and a notification after each paste.
//
// Ctrl+Shift+Space types a no-break space (U+00A0), one undoable insertion, and goes no
// further (the key handlers the editor helper installs never see it). A paste, and a drop,
// runs the inherited paste and then OnAfterPaste: the topic editor turns the pasted
// pictures into library items there.

#include "gui/platform/richtext/RichControls.h"

#include <functional>

class QKeyEvent;

class TMlrRichViewEdit : public mlr::richtext::MlrRichEdit {
    Q_OBJECT
public:
    explicit TMlrRichViewEdit(QWidget* parent = nullptr);

    // True when the key was handled here and goes no further.
    virtual bool KeyDown(QKeyEvent& event);
    // The clipboard's content at the caret.
    virtual void Paste();

    std::function<void(QObject* Sender)> OnAfterPaste;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
