#pragma once
// The base of the content frames the main window shows in its central pane (welcome page,
// project options, topic editor): a caption and an image for the pane, hooks for the
// first show, every show and every hide, storing pending edits, and registration as a
// receiver of the application-range message broadcasts.
//
// The hooks run from setVisible, before the visibility flips and only when it changes:
// the first show runs OnFirstTimeShown then OnShow, every later show OnShow, every hide
// OnHide. Descendants skip their show and hide work while CreationMode is true.
#include <QString>
#include <memory>
#include <QWidget>

class IMlrCliServiceDebugLogging;

// A data-aware edit that can hold a half-typed value: posting writes it into its field.
class IMlrPostableEdit {
public:
    virtual ~IMlrPostableEdit() = default;
    virtual bool CanPostEditValue() const = 0;
    virtual void PostEditValue() = 0;
};

class TfrmBase : public QWidget {
    Q_OBJECT
public:
    explicit TfrmBase(QWidget* aOwner = nullptr);
    ~TfrmBase() override;

    virtual QString Caption() const { return {}; }
    virtual int ImageIndex() const { return -1; }
    virtual void OnFirstTimeShown() {}
    virtual void OnHide() {}
    // The base reloads the content.
    virtual void OnShow();
    // The base posts the focused data-aware edit inside the frame.
    virtual void SaveContentToDb();
    virtual void UpdateContent() {}

    // True while the constructor runs.
    bool CreationMode() const { return FCreationMode; }
    // The top-level window holding the frame, nullptr when it has none.
    QWidget* ParentForm() const;
    bool AlreadyShown() const { return FAlreadyShown; }

    void setVisible(bool visible) override;

protected:
    // A descendant that builds its controls after the base constructor holds the mode
    // while it does.
    void SetCreationMode(bool aValue) { FCreationMode = aValue; }

private:
    void VisibleChanging(bool aShowing);
    bool FAlreadyShown = false;
    bool FCreationMode = true;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
};

// The three content frames, made by the global object loader in a GUI run (nullptr until
// then and in a console run). A frame that goes away clears its name.
extern TfrmBase* frmWelcome;
extern TfrmBase* frmProjectOptions;
extern TfrmBase* frmTopicEditor;
