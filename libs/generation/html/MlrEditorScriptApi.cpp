/*
 * Gives scripts a global MlrEditor object through which they make, fill and change rich text
 * documents without a widget. Register declares the script classes and binds Pascal signatures to
 * TMlrEditor methods; documents and report helpers travel through scripts as ControlHandle
 * instances, which WidgetOf turns back into objects. What a script makes is also recorded in gMade
 * with the current run depth. The run handlers raise that depth at the start and, at the end,
 * destroy what the finished run left before lowering it.
 */
#include "libs/generation/html/MlrEditorScriptApi.h"

#include "libs/editor/TMlrEditor.h"
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/MlrScriptApiBinder.h"
#include "libs/generation/rtl/classes/RtlClassesInternal.h"
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/script/Script.h"

#include <QCoreApplication>
#include <QPointer>
#include <vector>

using namespace mlr::richtext;
using mlr::script::ClassInfo;
using mlr::script::HostCall;
using mlr::script::Library;
using mlr::script::Value;

namespace {

// The integer that stands for "no colour" in scripts; the picture colour functions below turn it
// into an empty RichColor and back.
constexpr int64_t kClNone = 0x1FFFFFFF;

// What a script variable holds for a document or a report helper; one of the two pointers is set,
// depending on the constructor. The QPointer becomes null by itself when the document is deleted,
// while the plain report pointer has to be cleared by hand when the helper is destroyed.
struct ControlHandle : mlr::script::Instance {
    ControlHandle(ClassInfo* aClass, QObject* aWidget) : Instance(aClass), widget(aWidget) {}
    ControlHandle(ClassInfo* aClass, ReportHelper* aReport) : Instance(aClass), report(aReport) {}
    QPointer<QObject> widget;
    ReportHelper* report = nullptr;
};

// Null until Register has run; the Create functions need them to give a handle its script class.
ClassInfo* gViewClass = nullptr;
ClassInfo* gEditClass = nullptr;
ClassInfo* gReportClass = nullptr;

// The documents and report helpers scripts made, with the depth of the run that made them.
struct Made {
    // The value of gRunDepth when the object was made: 1 in an outer script, 2 in a run started
    // from inside it, 0 outside a run.
    int depth;
    QPointer<QObject> widget;
    ReportHelper* report;
};
// An entry does not keep its object alive. It only lets the end of a run find what the script
// didn't destroy itself.
std::vector<Made> gMade;
int gRunDepth = 0;

// Null for nil, for an object of another class, for a report helper's handle and for a document
// already deleted, so callers need no separate tests.
QObject* WidgetOf(const Value& v)
{
    auto* h = dynamic_cast<ControlHandle*>(v.o.get());
    return h ? h->widget.data() : nullptr;
}

// Wraps a newly made object and records it for the clean-up. When nothing could be made the script
// gets an empty value, and no entry is added.
Value HandleOf(ClassInfo* aClass, QObject* aWidget, ReportHelper* aReport)
{
    if (!aWidget && !aReport)
        return {};
    gMade.push_back({gRunDepth, aWidget, aReport});
    auto* h = aWidget ? new ControlHandle(aClass, aWidget) : new ControlHandle(aClass, aReport);
    return Value::fromObj(mlr::script::Ref<mlr::script::Obj>(h));
}

TMlrEditor& Editor(HostCall& c) { return *mlr::scriptapi::Self<TMlrEditor>(c); }

// Raises a script exception for nil and for an object that is no stream. Functions that accept nil
// as "no data" test the argument before they call this.
mlr::script::Instance* StreamArg(HostCall& c, int i)
{
    auto* s = dynamic_cast<mlr::script::Instance*>(c.arg(i).o.get());
    if (!s || !mlr::rtl::classes::StreamAccess::isStream(s))
        c.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: the stream is nil"));
    return s;
}

// Destroys what was made at aDepth or deeper and keeps the rest. When an inner run at depth 2
// ends, the outer script's objects of depth 1 stay usable.
void DestroyLeftOvers(int aDepth)
{
    for (auto it = gMade.begin(); it != gMade.end();) {
        if (it->depth < aDepth) {
            ++it;
            continue;
        }
        // The try is inside the loop so that one object that fails to go doesn't keep the others
        // from being destroyed.
        try {
            // Without an editor the entries are just dropped. The same happens to a document the
            // script destroyed already, whose QPointer is null by now.
            if (MlrEditor) {
                if (it->widget)
                    MlrEditor->DestroyTemporaryDocument(qobject_cast<MlrRichDocument*>(it->widget.data()));
                else if (it->report)
                    MlrEditor->DestroyTemporaryReportHelper(it->report);
            }
        } catch (const std::exception&) {
            // Freeing what a script left is best effort: the run is over either way.
        }
        // erase returns the entry after the removed one, so the loop must not advance the iterator
        // on this path.
        it = gMade.erase(it);
    }
}

// Takes a helper off the list before it is destroyed. Its entry holds a plain pointer that doesn't
// become null, so the end of the run would otherwise destroy it a second time. Returning right
// after the erase also avoids using the invalidated iterator.
void Forget(ReportHelper* aReport)
{
    for (auto it = gMade.begin(); it != gMade.end(); ++it)
        if (it->report == aReport) {
            gMade.erase(it);
            return;
        }
}

// What a script's "temporary editor" or "temporary viewer" is: a document with the hooks
// and styles an editor's gets, a viewer's read-only, so a build that runs scripts makes no
// widget. MoveCaretTo, a point of a control's viewport, leaves it as it is. It belongs to
// the application object as well, so one that outlives every run still goes when the
// program ends.
MlrRichDocument* ScriptDocument(TMlrEditor& anEditor, bool anEditable)
{
    MlrRichDocument* doc = anEditor.CreateTemporaryDocument();
    if (!doc)
        return nullptr;
    doc->SetEditable(anEditable);
    doc->setParent(QCoreApplication::instance());
    return doc;
}

// Serves editors and viewers alike, since both are documents here. The gMade entry needs no
// removal: its QPointer turns null with the document's deletion. The cast gives null for an object
// that isn't a MlrRichDocument.
void DestroyScriptDocument(HostCall& c)
{
    Editor(c).DestroyTemporaryDocument(qobject_cast<MlrRichDocument*>(WidgetOf(c.arg(0))));
}

} // namespace

namespace mlr::scriptapi {

// Editors and viewers arrive as any object; one that is gone (or another object) is null.
template <>
struct Conv<QObject*> {
    // The specialisation has to be declared before the bindings in Register first use it, which is
    // why the unnamed namespace is closed and opened again around it.
    static QObject* from(HostCall&, const Value& v) { return WidgetOf(v); }
};

} // namespace mlr::scriptapi

namespace {

void Register(Library& lib)
{
    namespace api = mlr::scriptapi;
    using api::Bind;
    using E = TMlrEditor;
    // The order of the names is part of the interface: Pascal numbers them from 0, so mlrVaAbsTop
    // is 2. Moving one changes the number that scripts pass.
    lib.registerTypes(QStringLiteral("TMlrVAlign = (mlrVaBaseline, mlrVaMiddle, mlrVaAbsTop, mlrVaAbsBottom, mlrVaAbsMiddle, "
                                     "mlrVaLeft, mlrVaRight);"));
    // Row by row from the top left, numbered from 0: mlrHVaCenter is 4 and mlrHVaBottomRight is 8.
    lib.registerTypes(QStringLiteral("TMlrHVAlignment = (mlrHVaTopLeft, mlrHVaTopCenter, mlrHVaTopRight, mlrHVaCenterLeft, "
                                     "mlrHVaCenter, mlrHVaCenterRight, mlrHVaBottomLeft, mlrHVaBottomCenter, mlrHVaBottomRight);"));
    gViewClass = lib.registerClass(QStringLiteral("TMlrRichView"), QStringLiteral("TObject"));
    // TMlrRichEdit descends from TMlrRichView, so a script can keep an editor in a viewer
    // variable.
    gEditClass = lib.registerClass(QStringLiteral("TMlrRichEdit"), QStringLiteral("TMlrRichView"));
    gReportClass = lib.registerClass(QStringLiteral("TMlrReportHelper"), QStringLiteral("TObject"));
    // A script that tries to construct one of these classes directly gets an error. An instance
    // made that way would have no document or helper behind it and would be missing from gMade.
    for (ClassInfo* cls : {gViewClass, gEditClass, gReportClass})
        cls->factory = [](ClassInfo*) -> mlr::script::Ref<mlr::script::Instance> {
            throw std::runtime_error("temporary editors and viewers are made by MlrEditor");
        };

    // The address of the global pointer is handed over, not the pointer's value at the time of
    // registration.
    ClassInfo* cls = api::RegisterGlobalClass<E>(lib, "TMlrEditor", "TObject", "MlrEditor", &MlrEditor);
    // Each row pairs a Pascal declaration with its implementation. Bind is used where the C++
    // method fits the declaration as it is; a Binding is written by hand for handles, streams, out
    // parameters and colours, and its last number is the count of declared parameters, which has
    // to be kept in step with the declaration.
    api::RegisterMembers(lib, cls, {
        {"function CreateTemporaryEditor: TMlrRichEdit;",
         api::Binding([](HostCall& c) { c.result() = HandleOf(gEditClass, ScriptDocument(Editor(c), true), nullptr); }, 0)},
        {"function CreateTemporaryViewer: TMlrRichView;",
         api::Binding([](HostCall& c) { c.result() = HandleOf(gViewClass, ScriptDocument(Editor(c), false), nullptr); }, 0)},
        {"function CreateTemporaryReportHelper: TMlrReportHelper;",
         api::Binding([](HostCall& c) { c.result() = HandleOf(gReportClass, nullptr, Editor(c).CreateTemporaryReportHelper()); }, 0)},
        {"procedure DestroyTemporaryEditor(anEditor: TObject);", api::Binding(&DestroyScriptDocument, 1)},
        {"procedure DestroyTemporaryViewer(aViewer: TObject);", api::Binding(&DestroyScriptDocument, 1)},
        {"procedure DestroyTemporaryReportHelper(aReportHelper: TObject);", api::Binding([](HostCall& c) {
             // Nil, a foreign object and a helper destroyed earlier are ignored.
             auto* h = dynamic_cast<ControlHandle*>(c.arg(0).o.get());
             if (!h || !h->report)
                 return;
             ReportHelper* report = h->report;
             // Cleared before the helper goes. Script variables that share this handle then see it
             // as destroyed, and a second call returns above.
             h->report = nullptr;
             Forget(report);
             Editor(c).DestroyTemporaryReportHelper(report);
         }, 1)},
        {"procedure Clear(anEditor: TObject);", Bind(&E::Clear)},
        {"function SetContent(anEditor: TObject; aContentStream: TStream): Boolean;", api::Binding([](HostCall& c) {
             // A nil stream means empty content here and raises nothing; StreamArg is reached only
             // for a non-nil argument.
             const QByteArray bytes = c.arg(1).o ? mlr::rtl::classes::StreamAccess::readAll(c, StreamArg(c, 1)) : QByteArray();
             c.result() = Value::fromBool(Editor(c).SetContent(WidgetOf(c.arg(0)), bytes));
         }, 2)},
        {"procedure GetContentAsStream(anEditor: TObject; aStream: TStream);", api::Binding([](HostCall& c) {
             // Checked first, so a nil stream raises before the document is asked for its content.
             mlr::script::Instance* stream = StreamArg(c, 1);
             QByteArray bytes;
             Editor(c).GetContentAsStream(WidgetOf(c.arg(0)), bytes);
             // With no document the script's stream keeps its old content instead of being
             // emptied.
             if (!WidgetOf(c.arg(0)))
                 return;
             // Truncated and rewound before the write, so the stream ends up with the new content
             // alone, even if it held a longer text before.
             mlr::rtl::classes::StreamAccess::setSize(c, stream, 0);
             mlr::rtl::classes::StreamAccess::seek(c, stream, 0);
             mlr::rtl::classes::StreamAccess::writeAll(c, stream, bytes);
         }, 2)},
        {"procedure SetAsTopicContent(anEditor: TObject; const aTopicId: string);", Bind(&E::SetAsTopicContent)},
        {"function GetContentAsHtml(anEditor: TObject; out aCssContent: string): string;", api::Binding([](HostCall& c) {
             QString css;
             c.result() = Value::fromStr(Editor(c).GetContentAsHtml(WidgetOf(c.arg(0)), css));
             // The out parameter is returned by overwriting the argument slot after the call.
             c.arg(1) = Value::fromStr(css);
         }, 2)},
        {"function GetContentAsText(anEditor: TObject): string;", Bind(&E::GetContentAsText)},
        {"procedure ApplyStyleToSelection(anEditor: TObject; aStyleId: Integer);", Bind(&E::ApplyStyleToSelection)},
        {"procedure ConvertParagraphBreaksToLineBreaks(anEditor: TObject; doProcessSelectionOnly: Boolean);",
         Bind(&E::ConvertParagraphBreaksToLineBreaks)},
        {"function InsertFile(anEditor: TObject; aFile: string): Boolean;", Bind(&E::InsertFile)},
        {"function InsertFileFromLibraryItem(anEditor: TObject; aLibraryItem: string): Boolean; overload;",
         api::Binding([](HostCall& c) { c.result() = Value::fromBool(Editor(c).InsertFileFromLibraryItem(WidgetOf(c.arg(0)), c.argStr(1))); }, 2)},
        {"function InsertFileFromLibraryItem(anEditor: TObject; aFileName: string; aStream: TStream): Boolean; overload;",
         api::Binding([](HostCall& c) {
             // Keeps nil apart from an empty stream: nil passes a null pointer to
             // InsertFileFromLibraryItem, an empty stream passes a pointer to zero bytes.
             std::optional<QByteArray> bytes;
             if (c.arg(2).o)
                 bytes = mlr::rtl::classes::StreamAccess::readAll(c, StreamArg(c, 2));
             c.result() = Value::fromBool(Editor(c).InsertFileFromLibraryItem(WidgetOf(c.arg(0)), c.argStr(1), bytes ? &*bytes : nullptr));
         }, 3)},
        {"function InsertStream(anEditor: TObject; aStream: TStream): Boolean;", api::Binding([](HostCall& c) {
             // As in SetContent, nil is passed on as empty bytes.
             const QByteArray bytes = c.arg(1).o ? mlr::rtl::classes::StreamAccess::readAll(c, StreamArg(c, 1)) : QByteArray();
             c.result() = Value::fromBool(Editor(c).InsertStream(WidgetOf(c.arg(0)), bytes));
         }, 2)},
        {"procedure InsertTopicContent(anEditor: TObject; aTopicId: string);", Bind(&E::InsertTopicContent)},
        {"procedure InsertLibraryItem(anEditor: TObject; aLibraryItem: string; OnlyReplaceContent: Boolean);", Bind(&E::InsertLibraryItem)},
        {"procedure InsertHyperLinkToTopicId(anEditor: TObject; aText: string; aLinkedTopicId: string);", Bind(&E::InsertHyperLinkToTopicId)},
        {"procedure InsertHyperLinkToUrl(anEditor: TObject; aText: string; anUrl: string);", Bind(&E::InsertHyperLinkToUrl)},
        {"procedure InsertAnchorBeforeCurrentItem(anEditor: TObject; aName: string);", Bind(&E::InsertAnchorBeforeCurrentItem)},
        {"procedure InsertPageBreakBeforeCurrentItem(anEditor: TObject);", Bind(&E::InsertPageBreakBeforeCurrentItem)},
        {"procedure InsertCondition(anEditor: TObject; anOperation: string; aCondition: string);", Bind(&E::InsertCondition)},
        {"procedure SyntaxHighlightSelection(anEditor: TObject; aLanguageCode: string);", Bind(&E::SyntaxHighlightSelection)},
        {"function GetAnchorList(anEditor: TObject): TStringList;", Bind(&E::GetAnchorList)},
        {"function GetAnchorPosY(anEditor: TObject; anAnchorName: string): Integer;", Bind(&E::GetAnchorPosY)},
        {"function GetCurrentAnchorName(anEditor: TObject): string;", Bind(&E::GetCurrentAnchorName)},
        {"procedure RemoveCurrentAnchor(anEditor: TObject);", Bind(&E::RemoveCurrentAnchor)},
        {"function GetCurrentItem(anEditor: TObject): Integer;",
         api::Binding([](HostCall& c) { c.result() = Value::fromInt(Editor(c).GetCurrentItem(WidgetOf(c.arg(0))).index); }, 1)},
        {"procedure MoveCaretTo(anEditor: TObject; X: Integer; Y: Integer);", Bind(&E::MoveCaretTo)},
        {"procedure MoveCarretToEnd(anEditor: TObject);", Bind(&E::MoveCarretToEnd)},
        {"procedure TogglePageBreak(anEditor: TObject);", Bind(&E::TogglePageBreak)},
        {"procedure SetCurrentCellsAlignment(anEditor: TObject; anHVAlignment: TMlrHVAlignment);", Bind(&E::SetCurrentCellsAlignment)},
        {"function GetCurrentPictureAltText(anEditor: TObject): string;", Bind(&E::GetCurrentPictureAltText)},
        {"procedure SetCurrentPictureAltText(anEditor: TObject; anAltText: string);", Bind(&E::SetCurrentPictureAltText)},
        {"function GetCurrentPictureBackColor(anEditor: TObject): TColor;", api::Binding([](HostCall& c) {
             const RichColor color = Editor(c).GetCurrentPictureBackColor(WidgetOf(c.arg(0)));
             // An unset colour can't be returned as 0, because 0 is a colour too (black).
             c.result() = Value::fromInt(color ? int64_t(*color) : kClNone);
         }, 1)},
        {"procedure SetCurrentPictureBackColor(anEditor: TObject; aColor: TColor);", api::Binding([](HostCall& c) {
             const int64_t value = c.argInt(1);
             // The no-colour value and negative numbers both clear the colour. Otherwise the low
             // 24 bits are kept: 0x010000FF becomes 0x0000FF.
             Editor(c).SetCurrentPictureBackColor(WidgetOf(c.arg(0)),
                                                  value == kClNone || value < 0 ? RichColor() : RichColor(quint32(value & 0xFFFFFF)));
         }, 2)},
        {"function GetCurrentPictureWidth(anEditor: TObject): Integer;", Bind(&E::GetCurrentPictureWidth)},
        {"procedure SetCurrentPictureWidth(anEditor: TObject; aNewWidth: Integer; doConstrainProportions: Boolean);",
         Bind(&E::SetCurrentPictureWidth)},
        {"function GetCurrentPictureHeight(anEditor: TObject): Integer;", Bind(&E::GetCurrentPictureHeight)},
        {"procedure SetCurrentPictureHeight(anEditor: TObject; aNewHeight: Integer; doConstrainProportions: Boolean);",
         Bind(&E::SetCurrentPictureHeight)},
        {"function GetCurrentPictureMarginLeftRight(anEditor: TObject): Integer;", Bind(&E::GetCurrentPictureMarginLeftRight)},
        {"procedure SetCurrentPictureMarginLeftRight(anEditor: TObject; aNewMargin: Integer);", Bind(&E::SetCurrentPictureMarginLeftRight)},
        {"function GetCurrentPictureMarginTopBottom(anEditor: TObject): Integer;", Bind(&E::GetCurrentPictureMarginTopBottom)},
        {"procedure SetCurrentPictureMarginTopBottom(anEditor: TObject; aNewMargin: Integer);", Bind(&E::SetCurrentPictureMarginTopBottom)},
        {"function GetCurrentPicturePadding(anEditor: TObject): Integer;", Bind(&E::GetCurrentPicturePadding)},
        {"procedure SetCurrentPicturePadding(anEditor: TObject; aNewSpacing: Integer);", Bind(&E::SetCurrentPicturePadding)},
        {"function GetCurrentPictureVAlign(anEditor: TObject): TMlrVAlign;", Bind(&E::GetCurrentPictureVAlign)},
        {"procedure SetCurrentPictureVAlign(anEditor: TObject; aNewVAlign: TMlrVAlign);", Bind(&E::SetCurrentPictureVAlign)},
        {"procedure UpdateLibraryItem(anEditor: TObject; anItemId: string);", Bind(&E::UpdateLibraryItem)},
        {"function ReplaceLibraryItems(anEditor: TObject): Boolean;", Bind(&E::ReplaceLibraryItems)},
        {"procedure ProcessConditionalsForCurrentBuild(anEditor: TObject);", Bind(&E::ProcessConditionalsForCurrentBuild)},
    });
}

} // namespace

// May be called repeatedly: the static's initialiser runs once, so the extension and the run
// handlers are added a single time. A second pair of handlers would count each run twice.
void RegisterMlrEditorScriptApi()
{
    static const bool registered = [] {
        mlr::scriptapi::AddScriptApiExtension(&Register);
        mlr::scriptapi::AddScriptRunHandlers({[] { ++gRunDepth; },
                                              [] {
                                                  // Must come before the depth is lowered, because the
                                                  // finished run's objects carry the current depth.
                                                  // Lowered first, from 2 to 1, the call would also
                                                  // destroy the outer script's objects.
                                                  DestroyLeftOvers(gRunDepth);
                                                  // An end without a matching start leaves the depth
                                                  // at 0 instead of making it negative.
                                                  gRunDepth = std::max(0, gRunDepth - 1);
                                              }});
        return true;
    }();
    (void)registered;
}
