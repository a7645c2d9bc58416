/*
 * Lets scripts read and move the current topic and keyword, which are the current records of two
 * data tables, and select text or show a checkpoint in the topic editor. A request for another
 * topic is stored as pending, then the table is moved, and the selection is applied when the
 * editor-ready event arrives. If the topic is already current, the editor is asked for through an
 * event and the request is applied at once. Pending values are dropped when the record isn't found
 * or once they have been applied.
 */
#include "gui/shell/TMlrUI.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/MlrScriptApiBinder.h"
#include "libs/platform/container/MlrContainer.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

TMlrUI* MlrUI = nullptr;

void RegisterMlrUIScriptApi(mlr::script::Library& lib)
{
    using namespace mlr::scriptapi;
    using U = TMlrUI;
    // Registration takes the address of the global pointer, not its present value, which may still
    // be null here.
    auto* ui = RegisterGlobalClass<U>(lib, "TMlrUI", "TObject", "MlrUI", &MlrUI);
    // Each script declaration is paired with the method bound to it, so a changed signature has to
    // be changed in both.
    RegisterMembers(lib, ui, {
        {"function GetCurrentKeyword: string;", Bind(&U::GetCurrentKeyword)},
        {"function GetCurrentTopic: string;", Bind(&U::GetCurrentTopic)},
        {"function SetCurrentKeyword(const aKeywordId: string): Boolean;", Bind(&U::SetCurrentKeyword)},
        {"function SetCurrentTopic(const aTopicId: string): Boolean;", Bind(&U::SetCurrentTopic)},
        {"procedure SetCurrentTopicAndSelect(const aTopicId: string; aSelectionStart: Integer; aSelectionLength: Integer);",
         Bind(&U::SetCurrentTopicAndSelect)},
        {"procedure SetCurrentTopicAndShowCheckpoint(const aTopicId: string; const aCheckpointName: string);",
         Bind(&U::SetCurrentTopicAndShowCheckpoint)},
    });
}

TMlrUI::TMlrUI()
    : FSvcDebugLogging(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>()),
      FSvcEvents(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>())
{
    ClearPending();
    // The handler captures this, so the subscription held in FSubscriptions must not outlive the
    // object.
    if (FSvcEvents)
        FSubscriptions += FSvcEvents->OnTopicEditorReady().Subscribe([this](QObject* editor) { OnTopicEditorReady(editor); });
}

TMlrUI::~TMlrUI()
{
    // Another instance may have been made the global one meanwhile; its pointer is left alone.
    if (MlrUI == this)
        MlrUI = nullptr;
}

TMlrUI::AnchorPosY& TMlrUI::AnchorPosYLookup()
{
    static AnchorPosY lookup;
    return lookup;
}

mlr::data::MemTable* TMlrUI::Table(const char* aName)
{
    return modDataConnection ? modDataConnection->GetTable(QLatin1String(aName)) : nullptr;
}

// Gives an empty string when the table is missing, closed or has no records, so callers can't tell
// these cases apart.
QString TMlrUI::CurrentValue(const char* aTable, const char* aField)
{
    auto* t = Table(aTable);
    if (!t || !t->Active() || t->IsEmpty())
        return {};
    return t->AsString(QLatin1String(aField));
}

bool TMlrUI::Locate(const char* aTable, const char* aField, const QString& anId)
{
    auto* t = Table(aTable);
    const bool found = t && t->Active() && t->Locate(QLatin1String(aField), anId);
    // Nothing pending may reach a topic loaded later for another reason.
    if (!found)
        ClearPending();
    return found;
}

namespace {

// Runs f and passes on its result. A std::exception is logged under the title, if there is a log,
// and rethrown, so the caller still sees it; other exceptions pass through unlogged. Nested calls
// log the same exception once per level, the inner title first.
template <class F>
auto Logged(const std::shared_ptr<IMlrCliServiceDebugLogging>& log, const QString& title, F&& f)
{
    try {
        return f();
    } catch (const std::exception& e) {
        if (log)
            log->LogException(e, title);
        throw;
    }
}

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

} // namespace

QString TMlrUI::GetCurrentTopic()
{
    return Logged(FSvcDebugLogging, QStringLiteral("TMlrUI.GetCurrentTopic"), [&] { return CurrentValue("tbl_topics", "idtopics"); });
}

QString TMlrUI::GetCurrentKeyword()
{
    return Logged(FSvcDebugLogging, QStringLiteral("TMlrUI.GetCurrentKeyword"),
                  [&] { return CurrentValue("tbl_keywords", "idkeywords"); });
}

bool TMlrUI::SetCurrentTopic(const QString& aTopicId)
{
    return Logged(FSvcDebugLogging, QStringLiteral("TMlrUI.SetCurrentTopic(%1)").arg(Quoted(aTopicId)),
                  [&] { return Locate("tbl_topics", "idtopics", aTopicId); });
}

bool TMlrUI::SetCurrentKeyword(const QString& aKeywordId)
{
    return Logged(FSvcDebugLogging, QStringLiteral("TMlrUI.SetCurrentKeyword(%1)").arg(Quoted(aKeywordId)),
                  [&] { return Locate("tbl_keywords", "idkeywords", aKeywordId); });
}

// The editor stays null when there is no event service or no handler supplies one.
QObject* TMlrUI::EditorNeeded()
{
    QObject* editor = nullptr;
    if (FSvcEvents)
        FSvcEvents->OnTopicEditorRvEditorNeeded().Invoke(editor);
    return editor;
}

void TMlrUI::SetCurrentTopicAndSelect(const QString& aTopicId, int aSelectionStart, int aSelectionLength)
{
    Logged(FSvcDebugLogging,
           QStringLiteral("TMlrUI.SetCurrentTopicAndSelect(%1, %2, %3)").arg(Quoted(aTopicId)).arg(aSelectionStart).arg(aSelectionLength),
           [&] {
               // The request is stored before the topic changes, because the ready event may come
               // while the table is being moved. An older checkpoint is cleared, or it would be
               // used if the new selection were negative.
               FNextCheckpointToShow.clear();
               FNextSelectionStart = aSelectionStart;
               FNextSelectionLength = aSelectionLength;
               if (aTopicId != GetCurrentTopic())
                   SetCurrentTopic(aTopicId);
               else
                   ApplyPendingSelection(EditorNeeded());
           });
}

void TMlrUI::SetCurrentTopicAndShowCheckpoint(const QString& aTopicId, const QString& aCheckpointName)
{
    Logged(FSvcDebugLogging,
           QStringLiteral("TMlrUI.SetCurrentTopicAndShowCheckpoint(%1, %2)").arg(Quoted(aTopicId), Quoted(aCheckpointName)), [&] {
               // Both go back to -1 because ApplyPendingSelection tests the selection first, and
               // an old one would win over the checkpoint.
               FNextSelectionStart = FNextSelectionLength = -1;
               FNextCheckpointToShow = aCheckpointName;
               if (aTopicId != GetCurrentTopic())
                   SetCurrentTopic(aTopicId);
               else
                   ApplyPendingSelection(EditorNeeded());
           });
}

void TMlrUI::OnTopicEditorReady(QObject* anEditor) { ApplyPendingSelection(anEditor); }

void TMlrUI::ClearPending()
{
    FNextCheckpointToShow.clear();
    FNextSelectionStart = -1;
    FNextSelectionLength = -1;
}

void TMlrUI::ApplyPendingSelection(QObject* anEditor)
{
    auto* edit = qobject_cast<QTextEdit*>(anEditor);
    // Returning before the guard below exists keeps the request pending when there is no text
    // editor to apply it to.
    if (!edit)
        return;
    // Clears the request on every way out from here, exceptions included, so that it is applied
    // only once.
    struct Cleared {
        TMlrUI* ui;
        ~Cleared() { ui->ClearPending(); }
    } cleared{this};
    bool focus = false;
    // -1 means no selection is pending; a length of 0 is valid and just places the caret.
    if (FNextSelectionStart >= 0 && FNextSelectionLength >= 0) {
        QTextCursor c(edit->document());
        // Qt counts the final paragraph separator, so the last caret position is one less than the
        // count. For "Hello" the count is 6 and end is 5: start 3 with length 10 selects from 3 to
        // 5.
        const int end = c.document()->characterCount() - 1;
        c.setPosition(std::min(FNextSelectionStart, end));
        c.setPosition(std::min(FNextSelectionStart + FNextSelectionLength, end), QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        focus = true;
    } else if (!FNextCheckpointToShow.isEmpty()) {
        // A lookup that has been set takes precedence over MlrEditor; with neither, y is 0 and the
        // scroll position stays as it is, though the editor may still get the focus.
        const auto& lookup = AnchorPosYLookup();
        const int y = lookup ? lookup(edit, FNextCheckpointToShow)
                             : MlrEditor ? MlrEditor->GetAnchorPosY(edit, FNextCheckpointToShow) : 0;
        if (y > 0)
            edit->verticalScrollBar()->setValue(y);
        focus = true;
    }
    // The window is activated first, since keyboard focus only takes effect in the active window.
    // A hidden, disabled or non-focusable editor keeps its new selection without drawing the
    // window forward.
    if (focus && edit->focusPolicy() != Qt::NoFocus && edit->isEnabled() && edit->isVisible()) {
        edit->window()->activateWindow();
        edit->setFocus(Qt::OtherFocusReason);
    }
}
