#pragma once
// Which topic and keyword the user interface has selected, for code that is not a window
// (the action module, the topic editor, find and replace, the analyzer, template scripts).
// It reads and moves the cursors of the client tables tbl_topics and tbl_keywords, which
// the main window's trees follow, and carries a text range or an anchor over to the
// moment the topic editor has loaded the newly selected topic (OnTopicEditorReady).
//
// Ranges are linear positions of the editor's document (QTextCursor positions). A pending
// range or anchor serves the next ready editor only, once; it is dropped when the topic
// asked for does not exist, so that it never marks text in a topic loaded later.
#include "libs/platform/events/MlrEvent.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;
class QTextEdit;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceEvents;
namespace mlr::data {
class MemTable;
}
namespace mlr::script {
class Library;
}

class TMlrUI {
public:
    TMlrUI();
    ~TMlrUI();
    TMlrUI(const TMlrUI&) = delete;
    TMlrUI& operator=(const TMlrUI&) = delete;

    QString GetCurrentTopic();
    QString GetCurrentKeyword();
    bool SetCurrentTopic(const QString& aTopicId);
    bool SetCurrentKeyword(const QString& aKeywordId);
    void SetCurrentTopicAndSelect(const QString& aTopicId, int aSelectionStart, int aSelectionLength);
    void SetCurrentTopicAndShowCheckpoint(const QString& aTopicId, const QString& aCheckpointName);

    // The handler of OnTopicEditorReady: applies what is pending to the editor control.
    void OnTopicEditorReady(QObject* anEditor);

    // The vertical position of the named anchor in the editor control, 0 when it has none.
    // Unset, the editor services answer (MlrEditor.GetAnchorPosY); a test sets its own.
    using AnchorPosY = std::function<int(QTextEdit* anEditor, const QString& anAnchorName)>;
    static AnchorPosY& AnchorPosYLookup();

    // What is pending (tests, diagnostics).
    QString NextCheckpointToShow() const { return FNextCheckpointToShow; }
    int NextSelectionStart() const { return FNextSelectionStart; }
    int NextSelectionLength() const { return FNextSelectionLength; }

private:
    void ApplyPendingSelection(QObject* anEditor);
    void ClearPending();
    QObject* EditorNeeded();
    static mlr::data::MemTable* Table(const char* aName);
    QString CurrentValue(const char* aTable, const char* aField);
    bool Locate(const char* aTable, const char* aField, const QString& anId);

    QString FNextCheckpointToShow;
    int FNextSelectionStart = -1;
    int FNextSelectionLength = -1;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    mlr::events::ConnectionGroup FSubscriptions;
};

extern TMlrUI* MlrUI;

// TMlrUI and its one instance MlrUI in the template script API; the start-up hands it to the
// scripter's registration.
void RegisterMlrUIScriptApi(mlr::script::Library& lib);
