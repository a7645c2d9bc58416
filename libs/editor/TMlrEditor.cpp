/*
 * Gives the program one object for editing, converting and exporting rich text: callers pass a
 * QObject, and the helpers at the top find the document behind it. Insertions and picture changes
 * go through AsEditDoc and do nothing when the target can't be edited, while readers also accept a
 * viewer. Many operations run inside Impl::Guard, which logs a failure and raises it again. Files,
 * library items and topics are turned into document content by the shared Impl helpers for RTF,
 * native streams, HTML and plain text. During an export run the same object appends topics,
 * replaces library items by their content and drops conditional sections, using the running export
 * context and the current topic held by MlrTopics.
 */
#include "libs/editor/TMlrEditor.h"
#include "libs/common/MlrInterrupt.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/content/TMlrGeneratorInfo.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceGraphics.h"
#include "libs/core/IMlrCliServiceSyntaxHighlighter.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/MlrRVUtils.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/richtext/RichCommands.h"
#include "libs/platform/richtext/RichHtml.h"
#include "libs/platform/richtext/RichRtfReader.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichText.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUuid>
#include <functional>
#include <set>

using namespace mlr::richtext;

TMlrEditor* MlrEditor = nullptr;
// Stays null until the program sets it. The code here tests it before each use and then does
// without the shared importer, converter or style templates.
TMlrEditorComponents* MlrEditorComponents = nullptr;

namespace {

// The ids of two library variables that ReplaceLibraryItems treats apart: their value depends on
// the page, so they become page number items and not fixed text.
const QString kPageNumberVariable = QStringLiteral("F8E10321CC6B4D6D981EB13776E2AA16");
const QString kPageCountVariable = QStringLiteral("0A564A207AD24A2C8FA189CD7D5094E5");

// The context "MlrEditor" is part of the lookup key, so changing it would detach the existing
// translations of these messages.
QString Tr(const char* text) { return QCoreApplication::translate("MlrEditor", text); }

// The document of a view or a document itself.
MlrRichDocument* AsDoc(QObject* o) { return DocumentOf(o); }
// The document of an edit control, or a document that may be edited: a viewer gets nothing.
MlrRichDocument* AsEditDoc(QObject* o)
{
    // Once a view is found, its own ViewEdits decides, and the Editable flag of the document isn't
    // asked. A document passed directly is judged by that flag.
    if (RichDocumentView* view = ViewOf(o))
        return view->ViewEdits() ? DocumentOf(o) : nullptr;
    auto* doc = qobject_cast<MlrRichDocument*>(o);
    return doc && doc->Editable() ? doc : nullptr;
}

// Null when no export is running, so callers test the result before they log or read settings.
IMlrExportContext* Generator() { return RunningExportContext(); }

// Builds the name under which a failure is logged. Callers wrap it in a lambda, so the text is put
// together when something fails and not on each call.
QString Title(const char* method, std::initializer_list<mlr::TitleArg> args = {})
{
    return mlr::DebugTitle(QStringLiteral("TMlrEditor.") + QLatin1String(method), args);
}
// Stands in a title for the editor argument, whose pointer value would say nothing in a log.
constexpr auto OBJECT = mlr::TitlePlaceholder::Object;

// The temporary report helpers, freed at the end when their callers left them.
std::set<ReportHelper*>& ReportHelpers()
{
    // Created on the first call. CreateTemporaryReportHelper adds to the set,
    // DestroyTemporaryReportHelper takes out, and the post routine deletes what remains.
    static std::set<ReportHelper*> helpers;
    return helpers;
}

// Runs an edit at the caret as one undo step; false when the editor can't change.
template <class F>
bool EditAtCaret(MlrRichDocument& v, F&& f)
{
    // The result tells whether the edit was run, not whether it succeeded. Callers that need the
    // outcome set a flag of their own inside the function, and that flag keeps its initial value
    // when the document can't change.
    if (!v.CanChange())
        return false;
    // The edit works on a copy of the caret. The document's own caret follows through SetCaret
    // once the edit block is closed, and stays where it was if the function throws.
    QTextCursor c = v.Caret();
    {
        c.beginEditBlock();
        // Closes the block on an exception too; an open edit block would hold back the document's
        // change signals and swallow later edits into the same step.
        const auto end = qScopeGuard([&c] { c.endEditBlock(); });
        f(c);
    }
    v.SetCaret(c);
    return true;
}

// A change that no undo step records (the stack is emptied, as after any direct change).
struct NoUndo {
    // Switching undo off makes Qt empty the undo stack, so earlier steps are gone after this scope
    // as well. They couldn't be replayed anyway once positions have moved without being recorded.
    explicit NoUndo(QTextDocument& d) : doc(d), was(d.isUndoRedoEnabled())
    {
        if (was)
            doc.setUndoRedoEnabled(false);
    }
    ~NoUndo()
    {
        if (was)
            doc.setUndoRedoEnabled(true);
    }
    QTextDocument& doc;
    // Remembers the state on entry, so scopes can nest: an inner one finds undo already off, does
    // nothing, and leaves it off for the rest of the outer one.
    bool was;
};

// Pairs BeginUpdate with EndUpdate on every way out of a block, including early returns and
// exceptions.
struct UpdateScope {
    explicit UpdateScope(MlrRichDocument& v) : view(v) { view.BeginUpdate(); }
    ~UpdateScope() { view.EndUpdate(); }
    MlrRichDocument& view;
};

// True suspends and false resumes, for all control groups. The two calls must come in pairs, which
// InsertFile ensures with a scope guard.
void SuspendDataControls(bool begin)
{
    if (modDataConnection)
        begin ? modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups)
              : modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
}

// False means the file couldn't be opened, and aBytes is then unchanged. An empty file is a
// success with no bytes.
bool ReadFile(const QString& aFileName, QByteArray& aBytes)
{
    QFile in(aFileName);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    aBytes = in.readAll();
    return true;
}

// Tests for an explicit value, so a setting has three states: " TRUE " is true, "0" is false, and
// something like "yes" gives false for both questions. A caller therefore picks the wanted value
// that should switch its option on.
bool SettingIs(const QVariant& aValue, bool aWanted)
{
    const QString s = aValue.toString().trimmed().toLower();
    return aWanted ? (s == QLatin1String("1") || s == QLatin1String("true")) : (s == QLatin1String("0") || s == QLatin1String("false"));
}

// The text style an item gives what is inserted after it.
int TextStyleOf(const RichItem& anItem)
{
    if (anItem.kind == RichItemKind::Text)
        return anItem.styleNo;
    // A custom item may carry a negative text style, which is raised to 0. Pictures, tables and
    // other kinds have no text style and give 0 too.
    if (anItem.kind == RichItemKind::Custom)
        return std::max(0, anItem.textStyleNo);
    return 0;
}

// Run after RTF, native or HTML content went in, so that pictures which came with it are handed to
// the helper for the library. Without a helper they stay as inserted.
void ImportImages(MlrRichDocument& aView)
{
    if (MlrEditorHelper)
        MlrEditorHelper->ImportImagesToLibrary(&aView);
}

// The items of a data in document order, each table's cells (rows from the top, cells
// from the left) after the table item itself.
void WalkForward(const RichStyle& aStyle, RichData aData, const std::function<void(RichData, RichItems&, int)>& aVisit)
{
    RichItems items(aStyle, aData);
    for (int i = 0; i < items.Count(); ++i) {
        // The visit comes before the descent into the cells, so a visitor sees a table before its
        // content. The index is valid for the RichItems passed along with it and for no other
        // cell.
        aVisit(aData, items, i);
        if (QTextTable* table = items.Table(i))
            for (int r = 0; r < table->rows(); ++r)
                for (int col = 0; col < table->columns(); ++col) {
                    // For a merged cell Qt returns the same cell at each position it covers, while
                    // row() and column() name its top left corner. A cell spanning columns 0 and 1
                    // of row 0 is thus entered at column 0 and skipped at column 1, where column()
                    // is still 0.
                    const QTextTableCell cell = table->cellAt(r, col);
                    if (cell.row() == r && cell.column() == col)
                        WalkForward(aStyle, RichData::Cell(table, r, col), aVisit);
                }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------

struct TMlrEditor::Impl {
    // Runs an operation under the failure convention: a failure goes to the debug log
    // under the title and is raised again.
    template <class F>
    static auto Guard(TMlrEditor& self, const std::function<QString()>& aTitle, F&& f) -> decltype(f())
    {
        // An operation that calls another guarded one logs a failure at both levels on its way
        // out, the inner title first. Exceptions not derived from std::exception pass through
        // without a log entry.
        try {
            return f();
        } catch (const std::exception& e) {
            // The service is resolved with TryResolve and may be missing; the failure is then
            // still raised, just not logged.
            if (self.FSvcDebugLogging)
                self.FSvcDebugLogging->LogException(e, aTitle());
            // The bare throw passes on the original exception object, so callers can still catch
            // its exact type.
            throw;
        }
    }

    // For the places that absorb a failure: it logs and returns, where Guard logs and raises
    // again.
    static void DebugException(TMlrEditor& self, const std::exception& e, const QString& aTitle)
    {
        if (self.FSvcDebugLogging)
            self.FSvcDebugLogging->LogException(e, aTitle);
    }

    // A temporary document lays nothing out until it is formatted (or a position is asked
    // for): a merged manual is appended topic by topic without a layout per change.
    static void DeferLayout(MlrRichDocument& aView) { aView.Document().setPageSize(QSizeF(0, 0)); }

    // Applies the helper's settings to a new control or document; without a helper it keeps its
    // defaults.
    static void SetUp(QObject* aControl)
    {
        if (MlrEditorHelper)
            MlrEditorHelper->SetupEditorProperties(aControl);
    }

    // What precedes an insertion of a file or stream: a report run gets an empty paragraph
    // at the end of its document and the caret there.
    static void Prepare(TMlrEditor& self, MlrRichDocument& aView)
    {
        // Outside a report run nothing is prepared, and the insertion goes to the present caret.
        IMlrExportContext* generator = Generator();
        if (!generator || generator->Family() != TMlrGeneratorFamily::Report)
            return;
        QTextDocument& doc = aView.Document();
        {
            // The inner block ends before the caret is moved, so undo recording is back in its
            // former state by then.
            NoUndo pause(doc);
            QTextCursor c(&doc);
            c.movePosition(QTextCursor::End);
            RichItem empty;
            empty.newParagraph = true;
            // The last argument is false for an empty document, which already consists of one
            // empty block in Qt.
            InsertItem(aView.Style(), c, empty, !doc.isEmpty());
        }
        self.MoveCarretToEnd(&aView);
    }

    static bool InsertRtf(MlrRichDocument& aView, const QByteArray& aRtf)
    {
        // Stays false when the document can't change, because the lambda is then not run. A reader
        // that rejects the bytes gives false the same way.
        bool ok = false;
        EditAtCaret(aView, [&](QTextCursor& c) {
            RtfReader reader(aView.Style(), aView.hooks);
            ok = reader.Insert(aRtf, c);
        });
        return ok;
    }

    static bool InsertNative(MlrRichDocument& aView, const QByteArray& aBytes)
    {
        // An empty stream is refused here, before the reader sees it.
        if (aBytes.isEmpty())
            return false;
        try {
            // A malformed stream becomes a plain false for the caller. Other exceptions aren't
            // caught here and reach the Guard of the calling operation.
            return aView.InsertStreamAtCaret(aBytes);
        } catch (const RichStreamError&) {
            return false;
        }
    }

    static bool InsertPlainText(MlrRichDocument& aView, const QByteArray& aBytes)
    {
        // True whenever the document can change, even for a file without content, since text
        // decoding has no failure result here.
        return EditAtCaret(aView, [&](QTextCursor& c) { InsertText(c, mlr::DecodeTextFile(aBytes)); });
    }

    // HTML import; exceptions are absorbed into False (debug log and generator log).
    static bool ImportHtml(TMlrEditor& self, MlrRichDocument& aView, const QString& aFileName, const QByteArray* aStream)
    {
        // An existing file wins over the stream. If the file doesn't exist, the name still serves
        // to find the base folder while the content comes from the stream; with neither there is
        // nothing to import.
        const bool exists = !aFileName.isEmpty() && QFileInfo(aFileName).isFile();
        if (!exists && !aStream)
            return false;
        try {
            // The corrected path is used for the base folder alone. The file itself is read under
            // the name the caller gave.
            const QString fixed = self.FSvcUtils ? self.FSvcUtils->FixHttpPath(aFileName) : aFileName;
            const QString baseFolder = fixed.isEmpty() ? QString() : QFileInfo(fixed).absolutePath();
            QByteArray bytes;
            if (exists) {
                if (!ReadFile(aFileName, bytes))
                    return false;
            } else {
                bytes = *aStream;
            }
            // The shared importer is preferred because it carries the program's settings; the
            // local one with its defaults serves when no components are set.
            TMlrHtmlViewImporter own;
            TMlrHtmlViewImporter& importer =
                MlrEditorComponents && MlrEditorComponents->RVHTMLViewImporter ? *MlrEditorComponents->RVHTMLViewImporter : own;
            bool ok = false;
            EditAtCaret(aView, [&](QTextCursor& c) { ok = importer.Import(bytes, c, aView.Style(), aView.hooks, baseFolder); });
            // Pictures are taken into the library after a successful import only, when they are
            // already items of the document.
            if (ok)
                ImportImages(aView);
            return ok;
        } catch (const std::exception& e) {
            // Reported to both logs and then turned into false, so a page that can't be imported
            // doesn't stop a running export.
            DebugException(self, e, QStringLiteral("Insert HTML exception"));
            LogRunningExportException(e);
            return false;
        }
    }

    // Tries the office converters whose filter names the extension; true when one of
    // them converted the file and its RTF went in. An exception of a converter ends the
    // search when asked to absorb it, else reaches the caller.
    static bool TryConverters(TMlrEditor& self, MlrRichDocument& aView, const QString& aFile, const QString& anExtension, bool absorb,
                              bool prepare)
    {
        // No converter component or no extension means no conversion, and the caller falls back to
        // plain text.
        TMlrOfficeConverter* converter = MlrEditorComponents ? MlrEditorComponents->RVOfficeConverter : nullptr;
        if (!converter || anExtension.isEmpty())
            return false;
        const auto& list = converter->ImportConverters();
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            // A substring test on the lower-case filter, so the extension must come in lower case.
            // InsertFile passes it with its dot and InsertFileFromLibraryItem without; both forms
            // occur in a filter such as "*.doc".
            if (!list[static_cast<size_t>(i)].Filter.toLower().contains(anExtension))
                continue;
            QByteArray rtf;
            try {
                // The index is the position in the converter list. A converter that declines the
                // file returns false, and the next one that names the extension gets its turn.
                if (!converter->ImportRtf(i, aFile, rtf))
                    continue;
            } catch (const std::exception& e) {
                // InsertFile absorbs the exception and goes on to insert the file as text.
                // InsertFileFromLibraryItem doesn't, so there the exception ends the operation.
                if (!absorb)
                    throw;
                DebugException(self, e, QStringLiteral("InsertFile OfficeConverter exception"));
                LogRunningExportException(e);
                return false;
            }
            // Done after the conversion has worked, so a converter that declines the file doesn't
            // add an empty paragraph to a report.
            if (prepare)
                Prepare(self, aView);
            if (!InsertRtf(aView, rtf))
                continue;
            ImportImages(aView);
            return true;
        }
        return false;
    }

    // The item holds the library id as its name and no picture data; the graphic is looked up by
    // that name when needed. InsertLibraryItem also uses such an item to ask whether the graphic
    // exists at all.
    static RichItem PictureItem(const QString& anId)
    {
        RichItem item;
        item.kind = RichItemKind::Picture;
        item.styleNo = kPictureStyleNo;
        item.name = anId;
        item.picture.placement = PicturePlacement::Baseline;
        return item;
    }

    // The picture at the caret of an editor, else nullopt.
    static std::optional<RichItem> CurrentPicture(QObject* anEditor, MlrRichDocument** anEdit = nullptr)
    {
        // Requires an editable target, so the picture getters return their defaults for a viewer
        // even when its caret is on a picture.
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit)
            return std::nullopt;
        const RichItemRef ref = edit->CurrentItem();
        if (!ref.IsValid())
            return std::nullopt;
        // A copy of the item: changing it doesn't touch the document. Changes go through
        // ChangePicture.
        RichItem item = edit->Item(ref);
        if (item.kind != RichItemKind::Picture)
            return std::nullopt;
        // Set on success and left alone otherwise, so callers may use the pointer once they have
        // checked that a picture came back.
        if (anEdit)
            *anEdit = edit;
        return item;
    }

    // Computes the size the picture is shown at, in whole pixels, from its stored size and its
    // graphic. The stored sides alone wouldn't do, as a side of 0 means that it follows from the
    // other.
    static QSize DisplayedSize(MlrRichDocument& aView, const RichItem& aPicture)
    {
        RichGraphicPtr graphic;
        try {
            graphic = GraphicOf(aView.Document(), aPicture);
        } catch (const std::exception&) {
            graphic = nullptr; // the placeholder's size stands in
        }
        return PictureContentSize(aPicture.picture, graphic.get()).toSize();
    }

    static void ChangePicture(QObject* anEditor, const std::function<void(MlrRichDocument&, RichItem&)>& aChange)
    {
        MlrRichDocument* edit = nullptr;
        // The picture is fetched just to test the kind and to get the document. The change itself
        // is applied to the item that ChangeCurrentItem hands over, so other kinds of items are
        // never altered by a picture setter.
        if (!CurrentPicture(anEditor, &edit))
            return;
        edit->ChangeCurrentItem([&](RichItem& item) { aChange(*edit, item); });
    }
};


// ---------------------------------------------------------------------------------------

TMlrEditor::TMlrEditor()
    : FSvcDebugLogging(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>()),
      FSvcGraphics(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceGraphics>()),
      FSvcUtils(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUtils>())
{
}

TMlrEditor::~TMlrEditor() = default;

// ---------------------------------------------------------------- temporary documents

MlrRichDocument* TMlrEditor::CreateTemporaryDocument()
{
    return Impl::Guard(*this, [] { return Title("CreateTemporaryDocument"); }, [&] {
        // The unique_ptr frees the document if the setup or the style templates throw. After
        // release the caller owns it and gives it back through DestroyTemporaryDocument.
        auto doc = std::make_unique<MlrRichDocument>();
        Impl::SetUp(doc.get());
        UpdateStylesFromTemplate(doc.get());
        // The zero page size set here is also the mark by which GetAnchorPosY recognises a
        // document that still has to be laid out.
        Impl::DeferLayout(*doc);
        return doc.release();
    });
}

ReportHelper* TMlrEditor::CreateTemporaryReportHelper()
{
    return Impl::Guard(*this, [] { return Title("CreateTemporaryReportHelper"); }, [&] {
        auto helper = std::make_unique<ReportHelper>();
        // The lambda reads the global helper at the time a picture is needed and doesn't keep the
        // pointer seen here. The helper must therefore still exist while the report is being
        // formatted.
        if (MlrEditorHelper)
            SetPictureNeeded(helper->Document(), [](const RichItem& item) { return MlrEditorHelper->DoOnRVFPictureNeeded(item); });
        helper->metafileCompatibility = true;
        helper->showAnchors = false;
        if (MlrEditorComponents && MlrEditorComponents->RVStyleTemplates)
            helper->Style().AssignStyleTemplates(MlrEditorComponents->RVStyleTemplates->StyleTemplates());
        // A static initialiser runs once, so the clean-up is registered with the first helper and
        // not again. Qt calls post routines when the application object is destroyed, which frees
        // the remaining helpers before static objects go.
        static const bool cleanup = [] {
            qAddPostRoutine([] {
                for (ReportHelper* h : ReportHelpers())
                    delete h;
                ReportHelpers().clear();
            });
            return true;
        }();
        (void)cleanup;
        // Registered while the unique_ptr still owns the helper, so it isn't lost if the insertion
        // into the set throws.
        ReportHelpers().insert(helper.get());
        return helper.release();
    });
}

void TMlrEditor::DestroyTemporaryDocument(MlrRichDocument* aDocument)
{
    // Deleting a null pointer does nothing, so no test is needed.
    Impl::Guard(*this, [] { return Title("DestroyTemporaryDocument", {OBJECT}); }, [&] { delete aDocument; });
}

void TMlrEditor::DestroyTemporaryReportHelper(ReportHelper* aReportHelper)
{
    Impl::Guard(*this, [] { return Title("DestroyTemporaryReportHelper", {OBJECT}); }, [&] {
        if (!aReportHelper)
            return;
        // Taken out of the set before it is deleted; a pointer left there would be deleted a
        // second time when the application ends.
        ReportHelpers().erase(aReportHelper);
        delete aReportHelper;
    });
}

// ---------------------------------------------------------------- whole documents

void TMlrEditor::Clear(QObject* anEditor)
{
    Impl::Guard(*this, [] { return Title("Clear", {OBJECT}); }, [&] {
        MlrRichDocument* view = AsDoc(anEditor);
        if (!view)
            return;
        QTextDocument& doc = view->Document();
        // Clearing the text wouldn't lift the refused state, so this case takes the way of a load.
        if (view->ContentRefused()) {
            // A load was refused: the control starts over empty and may save again.
            QTextDocument empty;
            // An empty document written with default styles is a valid stream, so this load goes
            // through and replaces the refused one.
            view->LoadFromStream(SaveStream(empty, RichStyle()));
            return;
        }
        {
            // Clearing can't be undone. The edit block opened below is destroyed before this
            // object, so it is closed when undo comes back on.
            NoUndo pause(doc);
            QTextCursor c(&doc);
            c.beginEditBlock();
            const auto close = qScopeGuard([&c] { c.endEditBlock(); });
            c.select(QTextCursor::Document);
            c.removeSelectedText();
            // Removing the text leaves one block that keeps its old formats. Paragraph style 0 and
            // text style 0 are put back, or the next text typed would look like the removed one.
            c.setBlockFormat(BlockFormatOf(view->Style(), 0));
            c.setBlockCharFormat(CharFormatOf(view->Style(), 0));
            c.setCharFormat(CharFormatOf(view->Style(), 0));
        }
        // Outside the block above, so the layout is made from the finished change with the undo
        // state restored.
        view->Format();
    });
}

bool TMlrEditor::SetContent(QObject* anEditor, const QByteArray& aContentStream)
{
    return Impl::Guard(*this, [] { return Title("SetContent", {OBJECT, mlr::TitlePlaceholder::Stream}); }, [&] {
        MlrRichDocument* view = AsDoc(anEditor);
        // An empty stream is a failure and leaves the present content as it is; Clear is the way
        // to empty a document.
        if (!view || aContentStream.isEmpty())
            return false;
        try {
            // Only an unreadable stream is turned into false. Other failures go through Guard and
            // reach the caller as exceptions.
            view->LoadFromStream(aContentStream);
        } catch (const RichStreamError& e) {
            // The detail from the reader is added to the title, so the log shows where in the
            // stream the reading stopped.
            Impl::DebugException(*this, e, Title("SetContent", {OBJECT, mlr::TitlePlaceholder::Stream}) + QStringLiteral(": ") + e.Detail());
            return false;
        }
        return true;
    });
}

void TMlrEditor::GetContentAsStream(QObject* anEditor, QByteArray& aStream)
{
    Impl::Guard(*this, [] { return Title("GetContentAsStream", {OBJECT, mlr::TitlePlaceholder::Stream}); }, [&] {
        MlrRichDocument* view = AsDoc(anEditor);
        if (!view)
            return;
        // Reading has a side effect: the document first takes over the current style templates, so
        // the saved stream carries them. Without a document aStream keeps what the caller had in
        // it.
        UpdateStylesFromTemplate(view);
        aStream.clear();
        aStream = view->SaveToStream();
    });
}

void TMlrEditor::SetAsTopicContent(QObject* anEditor, const QString& aTopicId)
{
    Impl::Guard(*this, [&] { return Title("SetAsTopicContent", {OBJECT, aTopicId}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        // A viewer's content isn't stored. The styles are saved as the document has them, without
        // the template update that GetContentAsStream makes first.
        if (!edit || !MlrTopics)
            return;
        MlrTopics->SetTopicContent(aTopicId, edit->SaveToStream());
    });
}

namespace {

HtmlWriteOptions HtmlOptionsOf(IMlrExportContext* aGenerator)
{
    HtmlWriteOptions options;
    // Outside an export run the writer's own default options apply.
    if (aGenerator) {
        TMlrGeneratorInfo& info = aGenerator->Info();
        options.markersAsText = SettingIs(info.GetCustomSettingValue(QStringLiteral("NumberingAsText")), true);
        // Works the other way round than the line above: this option is switched on by an explicit
        // "0" or "false". A project that lacks the setting keeps it off.
        options.textStyle0AsDefault = SettingIs(info.GetCustomSettingValue(QStringLiteral("NormalStyleExport")), false);
        options.xhtml = aGenerator->IsXhtmlOutput();
    }
    return options;
}

} // namespace

QString TMlrEditor::GetContentAsHtml(QObject* anEditor, QString& aCssContent)
{
    return Impl::Guard(*this, [] { return Title("GetContentAsHtml", {OBJECT}); }, [&] {
        // Cleared first, so a caller without a document gets neither HTML nor the CSS of an
        // earlier call.
        aCssContent.clear();
        MlrRichDocument* view = AsDoc(anEditor);
        if (!view)
            return QString();
        UpdateStylesFromTemplate(view);
        IMlrExportContext* generator = Generator();
        const HtmlWriteOptions options = HtmlOptionsOf(generator);
        // The hooks belong to the view and outlive this call, while the callback set below holds a
        // pointer to the running generator. The guard puts the former callback back even when the
        // writer throws, so no later export reports to a generator that is gone.
        const auto previous = view->hooks.progress;
        const auto detach = qScopeGuard([&] { view->hooks.progress = previous; });
        if (generator) {
            view->hooks.progress = [generator](RichProgressStage aStage, int aPercent) {
                // Starting and Ending have counterparts; a stage other than these two counts as
                // Running.
                generator->Progress(aStage == RichProgressStage::Starting  ? TMlrProgressStage::Starting
                                    : aStage == RichProgressStage::Ending ? TMlrProgressStage::Ending
                                                                          : TMlrProgressStage::Running,
                                    aPercent);
            };
        }
        HtmlWriter writer(view->Document(), view->Style(), view->hooks, options);
        const QString html = writer.Html();
        // Taken from the same writer as the HTML, since the class names in one must fit the rules
        // in the other.
        aCssContent = writer.Css();
        return html;
    });
}

std::unique_ptr<HtmlWriter> TMlrEditor::CreateHtmlWriter(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("CreateHtmlWriter", {OBJECT}); }, [&]() -> std::unique_ptr<HtmlWriter> {
        MlrRichDocument* view = AsDoc(anEditor);
        if (!view)
            return nullptr;
        UpdateStylesFromTemplate(view);
        // A copy, so removing the progress callback doesn't change the view. The writer handed out
        // may be used long after this call, and the one who drives it reports progress in its own
        // way.
        RichHooks hooks = view->hooks;
        hooks.progress = nullptr;
        return std::make_unique<HtmlWriter>(view->Document(), view->Style(), hooks, HtmlOptionsOf(Generator()));
    });
}

QString TMlrEditor::GetContentAsText(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetContentAsText", {OBJECT}); }, [&] {
        MlrRichDocument* view = AsDoc(anEditor);
        return view ? TextOf(view->Document(), view->Style()) : QString();
    });
}

void TMlrEditor::ConvertToUnicode(QObject* aView)
{
    // Documents hold UTF-16 text and styles carry no code page: every item and style is
    // Unicode already.
    (void)aView;
}

void TMlrEditor::UpdateStylesFromTemplate(QObject* aView)
{
    Impl::Guard(*this, [] { return Title("UpdateStylesFromTemplate", {OBJECT}); }, [&] {
        MlrRichDocument* view = AsDoc(aView);
        if (!view || !MlrEditorComponents || !MlrEditorComponents->RVStyleTemplates)
            return;
        const StyleTemplateSet& set = MlrEditorComponents->RVStyleTemplates->StyleTemplates();
        // Compared first, because this runs before each save and HTML export here and assigning an
        // equal set would be work for nothing.
        if (!(view->Style().StyleTemplates() == set))
            view->Style().AssignStyleTemplates(set);
    });
}

void TMlrEditor::ApplyStyleToSelection(QObject* anEditor, int aStyleId)
{
    Impl::Guard(*this, [&] { return Title("ApplyStyleToSelection", {OBJECT, aStyleId}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        // An id without a template is ignored, so a style deleted meanwhile does no harm to the
        // text.
        if (!edit || !edit->Style().StyleTemplates().FindById(aStyleId))
            return;
        EditAtCaret(*edit, [&](QTextCursor& c) { ApplyStyleTemplate(edit->Style(), c, aStyleId); });
    });
}

void TMlrEditor::ConvertParagraphBreaksToLineBreaks(QObject* anEditor, bool doProcessSelectionOnly)
{
    Impl::Guard(*this, [&] { return Title("ConvertParagraphBreaksToLineBreaks", {OBJECT, doProcessSelectionOnly}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit) {
            // The one operation here that warns about a wrong target and doesn't just return,
            // since its caller would otherwise see no effect and no reason.
            if (FSvcDebugLogging)
                FSvcDebugLogging->LogWarning(QStringLiteral("EDITOR must be a TCustomRichViewEdit to use this method"));
            return;
        }
        if (!edit->CanChange())
            return;
        // Works in one container: the innermost table cell being edited, else the top level of the
        // document. Cells of tables inside that container aren't entered.
        const RichData data = edit->InnermostCell().value_or(RichData::Of(edit->Document()));
        RichItems items = edit->Items(data);
        int first = 0, last = items.Count() - 1;
        const QTextCursor sel = edit->Caret();
        if (doProcessSelectionOnly && sel.hasSelection()) {
            // Finds the items the selection touches. With ranges 0-5, 6-10 and 11-15 and a
            // selection from 7 to 12, item 0 ends too early, item 1 becomes first, and item 2
            // becomes last because it starts before 12. An item that starts exactly at the end of
            // the selection is left out.
            first = last = -1;
            for (int i = 0; i < items.Count(); ++i) {
                const auto [start, end] = items.Range(i);
                if (first < 0 && end >= sel.selectionStart())
                    first = i;
                if (first >= 0 && start < sel.selectionEnd())
                    last = i;
            }
            if (first < 0 || last < 0)
                return;
        }
        // Item 0 has no paragraph before it to be joined with, and the loop looks at item i - 1.
        // With a single item first is then above last, and nothing happens.
        first = std::max(first, 1);
        // The separate replacements become one undo step. The guard closes the group before it
        // lays the document out.
        edit->BeginUndoGroup();
        const auto after = qScopeGuard([&] {
            edit->EndUndoGroup();
            edit->Format();
        });
        QTextCursor c(&edit->Document());
        // Backwards, so the items still to be visited lie before the place that was changed.
        for (int i = last; i >= first; --i) {
            const RichItem item = items.Item(i);
            // Skips what has no break to convert, and also list items and tables, which can't be
            // continued as a line of the paragraph before.
            if (!item.newParagraph || item.list.InList() || item.kind == RichItemKind::Table)
                continue;
            // Text can't be joined to a table or a horizontal line either, so the break after one
            // of these stays.
            const RichItemKind before = items.Item(i - 1).kind;
            if (before == RichItemKind::Table || before == RichItemKind::Line)
                continue;
            const int start = items.Range(i).first;
            // The character before a paragraph's first position is its separator: for an item
            // starting at 12 the selection is 11 to 12. Exchanging that one character for a line
            // separator joins the paragraphs and leaves the text length unchanged.
            c.setPosition(start - 1);
            c.setPosition(start, QTextCursor::KeepAnchor);
            c.insertText(QString(QChar::LineSeparator));
        }
    });
}

// ---------------------------------------------------------------- inserting

bool TMlrEditor::InsertFile(QObject* anEditor, const QString& aFile)
{
    return Impl::Guard(*this, [&] { return Title("InsertFile", {OBJECT, aFile}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit)
            return false;
        QString file = aFile.trimmed();
        // A name that isn't found as given is tried again relative to the project's folder. An
        // absolute path comes out of this unchanged.
        if (!QFileInfo(file).isFile() && MlrProjects) {
            const QString folder = QFileInfo(MlrProjects->GetProjectName()).absolutePath();
            file = QFileInfo(QDir(folder), file).absoluteFilePath();
        }
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return false;
        // Taken in lower case with its dot, the form that the comparisons below use.
        const QString ext = QLatin1Char('.') + QFileInfo(file).suffix().toLower();

        // A picture isn't put into the document directly: it becomes an embedded library item
        // first, and the document then refers to that item by its id.
        if (mlr::IsImageExtension(ext)) {
            if (!MlrLibraryItems)
                return false;
            QString id;
            {
                // Keeps the data controls still while the new item is filled in field by field.
                // The scope ends before the insertion below, so they are live again by then.
                SuspendDataControls(true);
                const auto resume = qScopeGuard([] { SuspendDataControls(false); });
                QByteArray bytes;
                if (!ReadFile(file, bytes))
                    return false;
                QString extension = ext.mid(1);
                if (TMlrEditorHelper::CompressIncludedPics() && FSvcGraphics) {
                    // The optimizer works on a copy, so a failure halfway can't leave damaged
                    // bytes in what goes to the library.
                    QByteArray optimized = bytes;
                    try {
                        // Optimizing may change the picture's format, which is why the extension
                        // is taken from the result along with the bytes.
                        extension = FSvcGraphics->OptimizePicture(extension, optimized);
                        bytes = optimized;
                    } catch (const std::exception& e) {
                        Impl::DebugException(*this, e, QStringLiteral("Picture compression exception"));
                        LogRunningExportException(e);
                        ReadFile(file, bytes);
                        // The picture goes in uncompressed when compression fails, so it must keep
                        // the extension of the file.
                        extension = ext.mid(1);
                    }
                }
                // The library gets extensions without a dot, whatever form the optimizer returned.
                while (extension.startsWith(QLatin1Char('.')))
                    extension.remove(0, 1);
                id = MlrLibraryItems->CreateItem();
                // An empty id means that no item was created, so there is nothing to fill in or
                // insert.
                if (id.isEmpty())
                    return false;
                // The file name without its last suffix: "plan.large.png" gives the caption
                // "plan.large".
                MlrLibraryItems->SetItemCaption(id, QFileInfo(file).completeBaseName());
                MlrLibraryItems->SetItemExtension(id, extension.toLower());
                MlrLibraryItems->SetItemKind(id, likPicture);
                // The bytes are stored with the item, so the file on disk isn't needed after this.
                MlrLibraryItems->SetItemSource(id, lisEmbedded);
                MlrLibraryItems->SetItemContent(id, bytes);
            }
            UpdateScope update(*edit);
            // False asks for a new picture at the caret and leaves a picture that is selected
            // there in place.
            InsertLibraryItem(edit, id, false);
            return true;
        }

        QByteArray bytes;
        if (ext == QLatin1String(".rtf") || ext == QLatin1String(".rvf") || ext == QLatin1String(".txt")) {
            // Read before the document is prepared, so a file that can't be opened leaves no empty
            // paragraph behind.
            if (!ReadFile(file, bytes))
                return false;
            Impl::Prepare(*this, *edit);
            if (ext == QLatin1String(".txt"))
                return Impl::InsertPlainText(*edit, bytes);
            const bool ok = ext == QLatin1String(".rtf") ? Impl::InsertRtf(*edit, bytes) : Impl::InsertNative(*edit, bytes);
            // Plain text has returned above; RTF and native streams can bring pictures along.
            if (ok)
                ImportImages(*edit);
            return ok;
        }
        if (ext == QLatin1String(".htm") || ext == QLatin1String(".html") || ext == QLatin1String(".xhtml")) {
            Impl::Prepare(*this, *edit);
            // The path is passed and not the bytes, so relative references in the page are
            // resolved from the file's folder.
            return Impl::ImportHtml(*this, *edit, file, nullptr);
        }
        // For other extensions the converters are asked first, with their exceptions absorbed. If
        // none of them delivers, the file goes in as plain text below.
        if (Impl::TryConverters(*this, *edit, file, ext, true, true))
            return true;
        if (!ReadFile(file, bytes))
            return false;
        Impl::Prepare(*this, *edit);
        return Impl::InsertPlainText(*edit, bytes);
    });
}

bool TMlrEditor::InsertFileFromLibraryItem(QObject* anEditor, const QString& aLibraryItem)
{
    return Impl::Guard(*this, [&] { return Title("InsertFileFromLibraryItem", {OBJECT, aLibraryItem}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit || !MlrLibraryItems)
            return false;
        const int source = MlrLibraryItems->GetItemSource(aLibraryItem);
        // Filled for a linked item only. It stays empty for an embedded one, which the conversion
        // further down relies on.
        const QString linked = source == lisExternalFile ? MlrLibraryItems->GetItemUrlFileAbsolute(aLibraryItem) : QString();
        const bool linkedExists = !linked.isEmpty() && QFileInfo(linked).isFile();
        // Brought to lower case without leading dots, so "RTF" and ".rtf" are treated alike.
        QString ext = MlrLibraryItems->GetItemExtension(aLibraryItem).toLower();
        while (ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        // The item's bytes: its linked file or its content; nullopt when it has none.
        const auto bytesOf = [&]() -> std::optional<QByteArray> {
            // A linked item depends on its file: when that is missing or can't be read there is no
            // content, and the stored content isn't tried in its place.
            if (source == lisExternalFile) {
                QByteArray bytes;
                if (linkedExists && ReadFile(linked, bytes))
                    return bytes;
                return std::nullopt;
            }
            if (source == lisEmbedded) {
                const TMlrLibraryItemContent content = MlrLibraryItems->GetItemContent(aLibraryItem);
                if (content.HasContent())
                    return content.Content;
            }
            return std::nullopt;
        };
        // Used for items marked as text and as the last resort at the end. It fails when the item
        // has no bytes to give.
        const auto asText = [&] {
            const std::optional<QByteArray> bytes = bytesOf();
            return bytes && Impl::InsertPlainText(*edit, *bytes);
        };

        if (ext == QLatin1String("rtf") || ext == QLatin1String("rvf")) {
            const std::optional<QByteArray> bytes = bytesOf();
            if (!bytes || bytes->isEmpty())
                return false;
            const bool ok = ext == QLatin1String("rtf") ? Impl::InsertRtf(*edit, *bytes) : Impl::InsertNative(*edit, *bytes);
            if (ok)
                ImportImages(*edit);
            return ok;
        }
        if (ext == QLatin1String("txt"))
            return asText();
        if (ext == QLatin1String("htm") || ext == QLatin1String("html") || ext == QLatin1String("xhtml")) {
            // A linked page is imported from its path, which gives its relative references a base
            // folder. An embedded page is passed as bytes with no name and so has none.
            if (source == lisExternalFile)
                return linkedExists && Impl::ImportHtml(*this, *edit, linked, nullptr);
            const std::optional<QByteArray> bytes = bytesOf();
            return bytes && Impl::ImportHtml(*this, *edit, QString(), &*bytes);
        }

        // Other formats go through the office converters, which read files: an embedded
        // item's content goes to a file of its own for the time of the conversion.
        QString file = linked;
        QString temporary;
        // Set up before the file is written, so the file is removed on each way out, also when a
        // converter throws.
        const auto removeTemporary = qScopeGuard([&temporary] {
            if (!temporary.isEmpty())
                QFile::remove(temporary);
        });
        if (source == lisEmbedded) {
            const std::optional<QByteArray> bytes = bytesOf();
            if (bytes) {
                // A fresh UUID keeps runs from overwriting each other's files. The item's
                // extension is added so that a converter that goes by the file name finds the
                // right format.
                temporary = QDir(mlr::GetVolatileTempFolder())
                                .filePath(QUuid::createUuid().toString(QUuid::Id128).toUpper() +
                                          (ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
                QFile out(temporary);
                // The file counts only if the whole content was written; after a short write the
                // path stays empty and the conversion is skipped. Closing it first flushes the
                // data and lets the converter open it.
                if (out.open(QIODevice::WriteOnly) && out.write(*bytes) == bytes->size()) {
                    out.close();
                    file = temporary;
                }
            }
        }
        // Without preparation, because the content belongs at the caret: ReplaceLibraryItems has
        // put it where the item stood. Exceptions of a converter aren't absorbed on this way.
        if (!file.isEmpty() && QFileInfo(file).isFile() && Impl::TryConverters(*this, *edit, file, ext, false, false))
            return true;
        // Tells the author of the project why raw text may appear in the output; outside an export
        // run the fallback happens without a message.
        if (IMlrExportContext* generator = Generator())
            generator->Log(Tr("The format of the \"%1\" library item is unknown. Importing it as a text file instead.")
                               .arg(MlrLibraryItems->GetItemCaption(aLibraryItem)),
                           ltWarning);
        return asText();
    });
}

bool TMlrEditor::InsertFileFromLibraryItem(QObject* anEditor, const QString& aFileName, const QByteArray* aStream)
{
    return Impl::Guard(*this, [&] { return Title("InsertFileFromLibraryItem", {OBJECT, aFileName, mlr::TitlePlaceholder::Stream}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        // In spite of the shared name this overload takes HTML alone, from a file or, when that
        // doesn't exist, from the stream.
        return edit && Impl::ImportHtml(*this, *edit, aFileName, aStream);
    });
}

bool TMlrEditor::InsertStream(QObject* anEditor, const QByteArray& aStream)
{
    return Impl::Guard(*this, [] { return Title("InsertStream", {OBJECT, mlr::TitlePlaceholder::Stream}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        // Refused before the document is prepared, so an empty stream doesn't add a paragraph to a
        // report.
        if (!edit || aStream.isEmpty())
            return false;
        Impl::Prepare(*this, *edit);
        if (!Impl::InsertNative(*edit, aStream))
            return false;
        ImportImages(*edit);
        return true;
    });
}

// Null tells the common method to fetch the content from MlrTopics itself; the two variants below
// save that step for content already at hand.
void TMlrEditor::InsertTopicContent(QObject* anEditor, const QString& aTopicId) { InsertTopicContentRead(anEditor, aTopicId, nullptr); }

void TMlrEditor::InsertReadTopicContent(QObject* anEditor, const QString& aTopicId, const TMlrTopicContent& aContent)
{
    InsertTopicContentRead(anEditor, aTopicId, &aContent);
}

void TMlrEditor::InsertReadTopicContent(QObject* anEditor, const QString& aTopicId, const TMlrTopicContent& aContent,
                                        const RichContent& aParsed)
{
    InsertTopicContentRead(anEditor, aTopicId, &aContent, &aParsed);
}

// Does the work of the topic insertions. A null aRead means the content is fetched here, and a
// null aParsed means the stream is parsed here. Parsed content must come from the same stream as
// aRead, since aRead decides whether the topic has content at all.
void TMlrEditor::InsertTopicContentRead(QObject* anEditor, const QString& aTopicId, const TMlrTopicContent* aRead,
                                        const RichContent* aParsed)
{
    Impl::Guard(*this, [&] { return Title("InsertTopicContent", {OBJECT, aTopicId}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit || !MlrTopics)
            return;
        const int kind = MlrTopics->GetTopicKind(aTopicId);
        // A topic that stands for a file brings that file in through InsertFile, with its rules
        // for paths and formats. A blank file name is skipped without a message, while a file that
        // can't be included is logged as an error.
        if (kind == tkLinkFile) {
            const QString file = MlrTopics->GetTopicUrlFile(aTopicId);
            if (!file.trimmed().isEmpty() && !InsertFile(edit, file))
                if (IMlrExportContext* generator = Generator())
                    generator->Log(Tr("The file \"%1\" of the topic \"%2\" couldn't be included.")
                                       .arg(file, MlrTopics->GetTopicCaption(aTopicId)),
                                   ltError);
            return;
        }
        // Topics of other kinds have no text of their own and add nothing.
        if (kind != tkNormal)
            return;
        const TMlrTopicContent content = aRead ? *aRead : MlrTopics->GetTopicContent(aTopicId);
        const auto failed = [&](const QString& aReason) {
            if (IMlrExportContext* generator = Generator())
                generator->Log(Tr("The content of the topic \"%1\" couldn't be read: %2").arg(MlrTopics->GetTopicCaption(aTopicId), aReason),
                               ltError);
        };
        // Kept apart from an empty topic: a failed read is reported as an error, whereas a topic
        // without content is normal and passes without a message.
        if (content.State == TMlrContentState::ReadFailed) {
            failed(Tr("the project server didn't answer"));
            return;
        }
        if (!content.HasContent() || content.Content.isEmpty())
            return;
        QTextDocument& doc = edit->Document();
        NoUndo pause(doc);
        QTextCursor c(&doc);
        // Topics are appended at the end of the document, wherever the caret is.
        c.movePosition(QTextCursor::End);
        c.beginEditBlock();
        // Declared after the undo pause and so run before it ends: the block closes first, then
        // undo recording returns.
        const auto close = qScopeGuard([&c] { c.endEditBlock(); });
        // The content starts a paragraph of its own unless the document ends in an empty one.
        const bool open = c.block().length() > 1;
        // The length of an empty block is 1, its separator, so "open" means that the last
        // paragraph has text. This position is where the document ended before and marks what has
        // to be removed if reading fails.
        const int before = c.position();
        try {
            // Without this paragraph the topic's first line would run on from the last line of the
            // topic before.
            if (open) {
                RichItem paragraph;
                paragraph.newParagraph = true;
                InsertItem(edit->Style(), c, paragraph, true);
            }
            // Content parsed ahead by ReadTopicForExport goes in directly; the stream isn't read a
            // second time.
            if (aParsed)
                mlr::richtext::InsertContent(*aParsed, c, edit->Style());
            else
                mlr::richtext::InsertStream(content.Content, c, edit->Style());
        } catch (const RichStreamError& e) {
            // Nothing of a stream that can't be read goes in, not even the paragraph.
            QTextCursor undo(&doc);
            // Undo is off here, so the insertion is taken back by hand: if the document ended at
            // 120, the text from 120 to the new end is removed.
            undo.setPosition(before);
            undo.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            undo.removeSelectedText();
            // The detail says where the stream went wrong, for the writer of the stream.
            failed(QString::fromUtf8(e.what()) + QStringLiteral(" (") + e.Detail() + QLatin1Char(')'));
        }
    });
}

void TMlrEditor::InsertLibraryItem(QObject* anEditor, const QString& aLibraryItem, bool OnlyReplaceContent)
{
    Impl::Guard(*this, [&] { return Title("InsertLibraryItem", {OBJECT, aLibraryItem, OnlyReplaceContent}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit || !MlrLibraryItems)
            return;
        const int kind = MlrLibraryItems->GetItemKind(aLibraryItem);
        const RichItemRef ref = edit->CurrentItem();
        // The item at the caret serves two purposes below: it gives its text style to what is
        // inserted, and it may be the picture whose content is replaced.
        const std::optional<RichItem> current = ref.IsValid() ? std::optional<RichItem>(edit->Item(ref)) : std::nullopt;
        const int textStyle = current ? TextStyleOf(*current) : 0;
        const QString caption = MlrLibraryItems->GetItemCaption(aLibraryItem);
        // Asks the helper for the graphic of this id. Without a helper, or when it has none, a
        // picture or image map isn't inserted, so no empty frame appears in the text.
        const auto hasGraphic = [&] {
            return MlrEditorHelper && MlrEditorHelper->DoOnRVFPictureNeeded(Impl::PictureItem(aLibraryItem)) != nullptr;
        };
        // Writes the library id to both the tag and the name of the item. UpdateLibraryItem and
        // ReplaceLibraryItems later read the id back from the tag.
        const auto insert = [&](auto object) {
            object.item.tag = object.item.name = aLibraryItem;
            edit->InsertItemAtCaret(object.item);
        };
        switch (kind) {
        case likPicture:
            if (!hasGraphic())
                return;
            // Replacing needs a picture at the caret; if there is none, the call falls back to
            // inserting a new one.
            if (OnlyReplaceContent && current && current->kind == RichItemKind::Picture) {
                // Drops a cached graphic under the new id, so that the picture is drawn from the
                // library's present content.
                ClearPictureCache(edit->Document(), aLibraryItem);
                edit->ChangeCurrentItem([&](RichItem& item) {
                    item.name = aLibraryItem;
                    // The stored data belongs to the former picture. Once it is cleared the
                    // graphic comes from the library by name, while size, margins and alignment
                    // stay as the user set them.
                    item.picture.data.clear();
                });
            } else {
                edit->InsertItemAtCaret(Impl::PictureItem(aLibraryItem));
            }
            return;
        case likMovie:
            insert(TMlrRVItemLibMovie(caption, textStyle));
            return;
        case likDocument:
            insert(TMlrRVItemLibDocument(caption, textStyle));
            return;
        // System variables and the project's own are the same kind of item in the document; the id
        // tells them apart.
        case likSystemVariable:
        case likVariable:
            insert(TMlrRVItemLibVariable(caption, textStyle));
            return;
        case likHtmlCode:
            insert(TMlrRVItemLibHtmlCode(caption, textStyle));
            return;
        case likSnippet:
            insert(TMlrRVItemLibSnippet(caption, textStyle));
            return;
        case likImageMap:
            // The caret's data is the innermost cell being edited, if any.
            if (hasGraphic())
                edit->InsertItemAtCaret(TMlrRVItemImageMap(aLibraryItem).item);
            return;
        default:
            return;
        }
    });
}

namespace {

// Inserts a text as a hyperlink run: the caret's text style made a link.
void InsertLink(MlrRichDocument& anEdit, const QString& aText, const QString& aTarget)
{
    // A link without text would be in the document but couldn't be seen or clicked.
    if (aText.isEmpty())
        return;
    const RichItemRef ref = anEdit.CurrentItem();
    const int base = ref.IsValid() ? TextStyleOf(anEdit.Item(ref)) : 0;
    // A copy of the style around the caret, so the link keeps the font of its surroundings.
    // FindOrAddText reuses an equal link style and adds one if there is none.
    TextStyle style = anEdit.Style().Text(base);
    style.jump = true;
    RichItem run;
    run.styleNo = anEdit.Style().FindOrAddText(style);
    run.text = aText;
    // The target travels in the tag of the run, in the string form the helper made of it.
    run.tag = aTarget;
    anEdit.InsertItemAtCaret(run);
}

} // namespace

void TMlrEditor::InsertHyperLinkToTopicId(QObject* anEditor, const QString& aText, const QString& aLinkedTopicId)
{
    Impl::Guard(*this, [&] { return Title("InsertHyperLinkToTopicId", {OBJECT, aText, aLinkedTopicId}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit || !MlrEditorHelper)
            return;
        TMlrHyperlinkInfo info;
        info.Kind = mlkTopic;
        info.Param1 = aLinkedTopicId;
        // The helper encodes the kind and the topic id in one string. Without a helper the target
        // couldn't be written, so the insertion is skipped above.
        InsertLink(*edit, aText, MlrEditorHelper->SetHyperlinkInfoToString(info));
    });
}

void TMlrEditor::InsertHyperLinkToUrl(QObject* anEditor, const QString& aText, const QString& anUrl)
{
    Impl::Guard(*this, [&] { return Title("InsertHyperLinkToUrl", {OBJECT, aText, anUrl}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit || !MlrEditorHelper)
            return;
        TMlrHyperlinkInfo info;
        info.Kind = mlkInternetMail;
        info.Param1 = anUrl;
        InsertLink(*edit, aText, MlrEditorHelper->SetHyperlinkInfoToString(info));
    });
}

void TMlrEditor::InsertAnchorBeforeCurrentItem(QObject* anEditor, const QString& aName)
{
    Impl::Guard(*this, [&] { return Title("InsertAnchorBeforeCurrentItem", {OBJECT, aName}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit || aName.isEmpty())
            return;
        // An anchor isn't an item of its own but a property of the one at the caret. An item has
        // room for one, so an anchor already there is replaced.
        edit->ChangeCurrentItem([&](RichItem& item) { item.checkpoint = RichCheckpoint{aName, QString(), false}; });
    });
}

void TMlrEditor::InsertPageBreakBeforeCurrentItem(QObject* anEditor)
{
    Impl::Guard(*this, [] { return Title("InsertPageBreakBeforeCurrentItem", {OBJECT}); }, [&] {
        if (MlrRichDocument* edit = AsEditDoc(anEditor))
            InsertPageBreak(*edit);
    });
}

void TMlrEditor::InsertCondition(QObject* anEditor, const QString& anOperation, const QString& aCondition)
{
    Impl::Guard(*this, [&] { return Title("InsertCondition", {OBJECT, anOperation, aCondition}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit)
            return;
        // ProcessConditionalsForCurrentBuild later reads the operation from the item's text and
        // the tags from its tag. The name set below holds both in readable form, such as "IF web".
        TMlrRVItemConditional marker(anOperation.toUpper(), 0);
        marker.SetOperation(anOperation);
        marker.SetCondition(aCondition);
        marker.item.name = anOperation + QLatin1Char(' ') + aCondition;
        edit->InsertItemAtCaret(marker.item);
    });
}

void TMlrEditor::SyntaxHighlightSelection(QObject* anEditor, const QString& aLanguageCode)
{
    Impl::Guard(*this, [&] { return Title("SyntaxHighlightSelection", {OBJECT, aLanguageCode}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit || !edit->CanChange())
            return;
        auto highlighter = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceSyntaxHighlighter>();
        if (!highlighter)
            return;
        // Joins the selected paragraphs into one with line breaks first, so the code block stays a
        // single paragraph. The caret is read after this, when the selection has its final form.
        ConvertParagraphBreaksToLineBreaks(edit, true);
        QString code = edit->Caret().selectedText();
        // Qt marks line and paragraph breaks in a selection with Unicode separators, which a
        // highlighter wouldn't take for line ends.
        code.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        QByteArray html;
        QBuffer buffer(&html);
        buffer.open(QIODevice::WriteOnly);
        // When the language can't be highlighted, the text stays and no HTML is imported.
        if (!highlighter->HighlightCodeToHTMLStream(code, aLanguageCode, buffer))
            return;
        // Closing the buffer completes the byte array before it is read.
        buffer.close();
        Impl::ImportHtml(*this, *edit, QString(), &html);
    });
}

// ---------------------------------------------------------------- anchors and the caret

QStringList TMlrEditor::GetAnchorList(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetAnchorList", {OBJECT}); }, [&] {
        QStringList names;
        MlrRichDocument* view = AsDoc(anEditor);
        if (!view)
            return names;
        // Names come in document order with those in table cells at their place, and a name used
        // twice is listed twice.
        WalkForward(view->Style(), RichData::Of(view->Document()), [&](RichData, RichItems& items, int index) {
            const RichItem item = items.Item(index);
            if (item.checkpoint && !item.checkpoint->name.isEmpty())
                names << item.checkpoint->name;
        });
        return names;
    });
}

int TMlrEditor::GetAnchorPosY(QObject* anEditor, const QString& anAnchorName)
{
    return Impl::Guard(*this, [&] { return Title("GetAnchorPosY", {OBJECT, anAnchorName}); }, [&] {
        MlrRichDocument* view = AsDoc(anEditor);
        if (!view)
            return 0;
        std::optional<RichItemRef> found;
        WalkForward(view->Style(), RichData::Of(view->Document()), [&](RichData data, RichItems& items, int index) {
            // The walk can't be stopped from inside, so after the first hit the other visits
            // return at once. If a name occurs twice, the first one in document order counts.
            if (found)
                return;
            const RichItem item = items.Item(index);
            if (item.checkpoint && item.checkpoint->name == anAnchorName)
                found = RichItemRef{data, index};
        });
        // 0 is also the position of an anchor at the very top, so the result doesn't tell whether
        // the anchor exists.
        if (!found)
            return 0;
        // Asking for a position lays out a control that deferred its layout; one laid out
        // already answers from its layout.
        if (view->Document().pageSize().isNull())
            view->Format();
        return qRound(view->ItemTop(*found));
    });
}

QString TMlrEditor::GetCurrentAnchorName(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetCurrentAnchorName", {OBJECT}); }, [&] {
        MlrRichDocument* view = AsDoc(anEditor);
        if (!view)
            return QString();
        const RichItemRef ref = view->CurrentItem();
        if (!ref.IsValid())
            return QString();
        const RichItem item = view->Item(ref);
        return item.checkpoint ? item.checkpoint->name : QString();
    });
}

void TMlrEditor::RemoveCurrentAnchor(QObject* anEditor)
{
    Impl::Guard(*this, [] { return Title("RemoveCurrentAnchor", {OBJECT}); }, [&] {
        if (MlrRichDocument* edit = AsEditDoc(anEditor))
            edit->ChangeCurrentItem([](RichItem& item) { item.checkpoint.reset(); });
    });
}

RichItemRef TMlrEditor::GetCurrentItem(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetCurrentItem", {OBJECT}); }, [&] {
        MlrRichDocument* view = AsDoc(anEditor);
        return view ? view->CurrentItem() : RichItemRef{};
    });
}

void TMlrEditor::MoveCaretTo(QObject* anEditor, int X, int Y)
{
    Impl::Guard(*this, [&] { return Title("MoveCaretTo", {OBJECT, X, Y}); }, [&] {
        // A point of a view's viewport: a document has none.
        RichDocumentView* view = ViewOf(anEditor);
        MlrRichDocument* doc = AsDoc(anEditor);
        if (!view || !doc)
            return;
        view->ViewTakeFocus();
        // The vertical scroll step is one pixel: the scroll positions are document pixels.
        const QPointF point = QPointF(X, Y) + view->ViewScrollOffset();
        // The layout must be up to date before the hit test, or the point would be looked up in an
        // older arrangement of the text.
        view->ViewFormat();
        // The fuzzy test gives the nearest text position for a point beside a line or below the
        // text. A negative result means there is no position, and the caret stays.
        const int hit = doc->Document().documentLayout()->hitTest(point, Qt::FuzzyHit);
        if (hit < 0)
            return;
        QTextCursor c(&doc->Document());
        c.setPosition(hit);
        doc->SetCaret(c);
        view->ViewRepaint();
    });
}

void TMlrEditor::MoveCarretToEnd(QObject* anEditor)
{
    Impl::Guard(*this, [] { return Title("MoveCarretToEnd", {OBJECT}); }, [&] {
        // Accepts a viewer too, as moving the caret changes no content. Prepare calls this with a
        // bare document, for which focus and repainting have no meaning.
        MlrRichDocument* doc = AsDoc(anEditor);
        if (!doc)
            return;
        RichDocumentView* view = ViewOf(anEditor);
        // The focus is taken before the test for an empty document, so the user can start typing
        // there as well.
        if (view)
            view->ViewTakeFocus();
        if (doc->Document().isEmpty())
            return;
        QTextCursor c(&doc->Document());
        c.movePosition(QTextCursor::End);
        doc->SetCaret(c);
        if (view)
            view->ViewRepaint();
    });
}

void TMlrEditor::TogglePageBreak(QObject* anEditor)
{
    Impl::Guard(*this, [] { return Title("TogglePageBreak", {OBJECT}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit)
            return;
        bool has = false;
        try {
            has = HasPageBreak(*edit);
        } catch (const std::exception&) {
            has = false; // an error while testing counts as no page break
        }
        has ? RemovePageBreak(*edit) : InsertPageBreak(*edit);
    });
}

void TMlrEditor::SetCurrentCellsAlignment(QObject* anEditor, TMlrHVAlignment anHVAlignment)
{
    Impl::Guard(*this, [&] { return Title("SetCurrentCellsAlignment", {OBJECT, int(anHVAlignment)}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        // Outside a table there are no cells to align; without this test the paragraph at the
        // caret would be changed.
        if (!edit || !edit->Caret().currentTable())
            return;
        namespace a = mlr::richtext;
        // Groups the horizontal and the vertical change, so a single undo takes both back.
        edit->BeginUndoGroup();
        const auto end = qScopeGuard([&] { edit->EndUndoGroup(); });
        // The value holds both directions as vertical times 3 plus horizontal. For 5 the remainder
        // is 2, right, and the quotient is 1, middle; for 7 they give centre and bottom. The order
        // of the enumeration must keep to this.
        switch (int(anHVAlignment) % 3) {
        case 0:
            a::AlignLeft(*edit);
            break;
        case 1:
            a::AlignCenter(*edit);
            break;
        default:
            a::AlignRight(*edit);
            break;
        }
        switch (int(anHVAlignment) / 3) {
        case 0:
            a::TableCellVAlignTop(*edit);
            break;
        case 1:
            a::TableCellVAlignMiddle(*edit);
            break;
        default:
            a::TableCellVAlignBottom(*edit);
            break;
        }
    });
}

// ---------------------------------------------------------------- picture properties

QString TMlrEditor::GetCurrentPictureAltText(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetCurrentPictureAltText", {OBJECT}); }, [&] {
        const auto p = Impl::CurrentPicture(anEditor);
        return p ? p->picture.altText : QString();
    });
}

void TMlrEditor::SetCurrentPictureAltText(QObject* anEditor, const QString& anAltText)
{
    Impl::Guard(*this, [&] { return Title("SetCurrentPictureAltText", {OBJECT, anAltText}); },
                [&] { Impl::ChangePicture(anEditor, [&](MlrRichDocument&, RichItem& item) { item.picture.altText = anAltText; }); });
}

RichColor TMlrEditor::GetCurrentPictureBackColor(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetCurrentPictureBackColor", {OBJECT}); }, [&] {
        const auto p = Impl::CurrentPicture(anEditor);
        // A default RichColor stands for no colour, and is also the answer when no picture is at
        // the caret.
        return p ? p->picture.backColor : RichColor();
    });
}

void TMlrEditor::SetCurrentPictureBackColor(QObject* anEditor, RichColor aColor)
{
    // The fallback number goes to the log title alone. The picture gets the colour as passed, so
    // one without a value removes the background.
    Impl::Guard(*this, [&] { return Title("SetCurrentPictureBackColor", {OBJECT, int(aColor.value_or(0x1FFFFFFF))}); },
                [&] { Impl::ChangePicture(anEditor, [&](MlrRichDocument&, RichItem& item) { item.picture.backColor = aColor; }); });
}

int TMlrEditor::GetCurrentPictureWidth(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetCurrentPictureWidth", {OBJECT}); }, [&] {
        MlrRichDocument* edit = nullptr;
        const auto p = Impl::CurrentPicture(anEditor, &edit);
        // The size on display and not the stored one, which may be 0. The document pointer is set
        // whenever a picture was found.
        return p ? Impl::DisplayedSize(*edit, *p).width() : 0;
    });
}

int TMlrEditor::GetCurrentPictureHeight(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetCurrentPictureHeight", {OBJECT}); }, [&] {
        MlrRichDocument* edit = nullptr;
        const auto p = Impl::CurrentPicture(anEditor, &edit);
        return p ? Impl::DisplayedSize(*edit, *p).height() : 0;
    });
}

namespace {

// Sets one side of a picture's displayed size, the other following when asked:
// new x other / current, in integer arithmetic, and only when above 0.
void Resize(RichItem& anItem, QSize aShown, int aNewValue, bool isWidth, bool doConstrain)
{
    // Both sides are taken from the size on display before the change, so the proportions are
    // those the user sees.
    const int current = isWidth ? aShown.width() : aShown.height();
    const int other = isWidth ? aShown.height() : aShown.width();
    (isWidth ? anItem.picture.width : anItem.picture.height) = aNewValue;
    // A stored side of 0 follows the other one's proportions: it is fixed at what it shows
    // unless it is to follow.
    int& otherStored = isWidth ? anItem.picture.height : anItem.picture.width;
    // A shown side of 0 can't be divided by; in that case the other side is treated as if no
    // proportions were asked for.
    if (doConstrain && current >= 1) {
        // For a picture shown at 200 x 100 a new width of 50 gives 50 * 100 / 200 = 25. The
        // product is computed in 64 bits, as two large sizes could overflow an int. A picture of
        // 1000 x 1 set to width 10 gives 0, so the stored height isn't overwritten by it and a
        // stored 0 becomes the shown 1.
        const int follow = static_cast<int>(static_cast<long long>(aNewValue) * other / current);
        if (follow > 0)
            otherStored = follow;
        else if (otherStored == 0)
            otherStored = other;
    } else if (otherStored == 0) {
        // Pins the other side at what it shows now; left at 0 it would follow the new value
        // although that wasn't asked for.
        otherStored = other;
    }
}

} // namespace

void TMlrEditor::SetCurrentPictureWidth(QObject* anEditor, int aNewWidth, bool doConstrainProportions)
{
    Impl::Guard(*this, [&] { return Title("SetCurrentPictureWidth", {OBJECT, aNewWidth, doConstrainProportions}); }, [&] {
        Impl::ChangePicture(anEditor, [&](MlrRichDocument& view, RichItem& item) {
            // The displayed size is computed before Resize writes to the item, since afterwards it
            // would already reflect the new width.
            Resize(item, Impl::DisplayedSize(view, item), aNewWidth, true, doConstrainProportions);
        });
    });
}

void TMlrEditor::SetCurrentPictureHeight(QObject* anEditor, int aNewHeight, bool doConstrainProportions)
{
    Impl::Guard(*this, [&] { return Title("SetCurrentPictureHeight", {OBJECT, aNewHeight, doConstrainProportions}); }, [&] {
        Impl::ChangePicture(anEditor, [&](MlrRichDocument& view, RichItem& item) {
            Resize(item, Impl::DisplayedSize(view, item), aNewHeight, false, doConstrainProportions);
        });
    });
}

int TMlrEditor::GetCurrentPictureMarginLeftRight(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetCurrentPictureMarginLeftRight", {OBJECT}); }, [&] {
        const auto p = Impl::CurrentPicture(anEditor);
        return p ? p->picture.hSpacing : 0;
    });
}

void TMlrEditor::SetCurrentPictureMarginLeftRight(QObject* anEditor, int aNewMargin)
{
    // One value serves the left and the right side alike; they can't be set apart.
    Impl::Guard(*this, [&] { return Title("SetCurrentPictureMarginLeftRight", {OBJECT, aNewMargin}); },
                [&] { Impl::ChangePicture(anEditor, [&](MlrRichDocument&, RichItem& item) { item.picture.hSpacing = aNewMargin; }); });
}

int TMlrEditor::GetCurrentPictureMarginTopBottom(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetCurrentPictureMarginTopBottom", {OBJECT}); }, [&] {
        const auto p = Impl::CurrentPicture(anEditor);
        return p ? p->picture.vSpacing : 0;
    });
}

void TMlrEditor::SetCurrentPictureMarginTopBottom(QObject* anEditor, int aNewMargin)
{
    Impl::Guard(*this, [&] { return Title("SetCurrentPictureMarginTopBottom", {OBJECT, aNewMargin}); },
                [&] { Impl::ChangePicture(anEditor, [&](MlrRichDocument&, RichItem& item) { item.picture.vSpacing = aNewMargin; }); });
}

int TMlrEditor::GetCurrentPicturePadding(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetCurrentPicturePadding", {OBJECT}); }, [&] {
        const auto p = Impl::CurrentPicture(anEditor);
        return p ? p->picture.padding : 0;
    });
}

void TMlrEditor::SetCurrentPicturePadding(QObject* anEditor, int aNewSpacing)
{
    Impl::Guard(*this, [&] { return Title("SetCurrentPicturePadding", {OBJECT, aNewSpacing}); },
                [&] { Impl::ChangePicture(anEditor, [&](MlrRichDocument&, RichItem& item) { item.picture.padding = aNewSpacing; }); });
}

TMlrVAlign TMlrEditor::GetCurrentPictureVAlign(QObject* anEditor)
{
    return Impl::Guard(*this, [] { return Title("GetCurrentPictureVAlign", {OBJECT}); }, [&] {
        const auto p = Impl::CurrentPicture(anEditor);
        // A plain cast, so TMlrVAlign and PicturePlacement must list the same placements in the
        // same order. Without a picture the answer is the baseline, the placement new pictures
        // get.
        return p ? static_cast<TMlrVAlign>(p->picture.placement) : mlrVaBaseline;
    });
}

void TMlrEditor::SetCurrentPictureVAlign(QObject* anEditor, TMlrVAlign aNewVAlign)
{
    Impl::Guard(*this, [&] { return Title("SetCurrentPictureVAlign", {OBJECT, int(aNewVAlign)}); }, [&] {
        // The cast below would accept any number, so a value outside the enumeration is turned
        // away here and doesn't reach the document.
        if (aNewVAlign < mlrVaBaseline || aNewVAlign > mlrVaRight)
            return;
        Impl::ChangePicture(anEditor, [&](MlrRichDocument&, RichItem& item) {
            item.picture.placement = static_cast<PicturePlacement>(aNewVAlign);
        });
    });
}

// ---------------------------------------------------------------- library items

void TMlrEditor::UpdateLibraryItem(QObject* anEditor, const QString& anItemId)
{
    Impl::Guard(*this, [&] { return Title("UpdateLibraryItem", {OBJECT, anItemId}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        if (!edit || anItemId.isEmpty())
            return;
        UpdateScope update(*edit);
        bool pictures = false;
        edit->IterateItems([&](RichItems& items, int index) {
            RichItem item = items.Item(index);
            // Items are recognised by the library id in their tag. The check for changes is made
            // per item, as a protected place may lie between others that can be edited.
            if (TMlrRVItemBase::TagAsString(item.tag) != anItemId || !edit->CanChange())
                return true;
            const bool pictureLike = item.kind == RichItemKind::Picture || item.styleNo == kMlrStyleImageMap;
            if (pictureLike) {
                // The cached graphic is dropped before the item is set again, or the layout would
                // find the old one.
                ClearPictureCache(edit->Document(), item.name);
                pictures = true;
                items.SetItem(index, item); // laid out again with the fresh graphic
            } else if (item.kind == RichItemKind::Custom && item.styleNo == kMlrStyleLibVariable && MlrLibraryItemsCache) {
                // The new caption comes from the cache of library items. If the item isn't cached
                // there, the text in the document stays as it was.
                if (const TMlrLibraryItemsCacheInfo* cached = MlrLibraryItemsCache->GetItemFromCache(anItemId)) {
                    item.text = cached->Caption;
                    items.SetItem(index, item);
                }
            }
            return true;
        });
        // The loop clears the cache under the name of each item, which may differ from its tag;
        // this clears the entry under the id itself.
        if (pictures)
            ClearPictureCache(edit->Document(), anItemId);
        edit->Format();
    });
}

bool TMlrEditor::ReplaceLibraryItems(QObject* anEditor)
{
    MlrRichDocument* edit = AsEditDoc(anEditor);
    // With nothing to work on, nothing has failed, so the result is true.
    if (!edit)
        return true;
    bool result = true;
    // Not run under Guard: a failure is logged and becomes a false result, and the caller gets no
    // exception derived from std::exception.
    try {
        IMlrExportContext* generator = Generator();
        QString lastReported;
        bool reported = false;
        RichStyle& style = edit->Style();
        QTextDocument& doc = edit->Document();
        NoUndo pause(doc);
        UpdateScope update(*edit);
        QTextCursor block(&doc);
        // One edit block around the whole walk keeps the document from handling each replacement
        // on its own. The nested edits of the insertions become part of it.
        block.beginEditBlock();
        const auto close = qScopeGuard([&block] { block.endEditBlock(); });
        // Cells are walked like the document; what fails in a cell doesn't change the
        // result of the document's walk, as the items of a cell are their own document.
        const std::function<bool(RichData, bool)> walk = [&](RichData aData, bool counts) -> bool {
            RichItems items(style, aData);
            // Backwards, because replacing an item may bring in many others: they land behind the
            // items still to be visited, whose indexes stay right. The index moves on below the
            // replaced item, so inserted content isn't searched in turn.
            for (int i = items.Count() - 1; i >= 0; --i) {
                // Checked at each item, so a long run can be cancelled between two replacements.
                mlr::CheckInterrupt();
                if (QTextTable* table = items.Table(i)) {
                    for (int r = 0; r < table->rows(); ++r)
                        for (int col = 0; col < table->columns(); ++col) {
                            // A merged cell is walked once, at its top left position, as in
                            // WalkForward; otherwise its items would be replaced through several
                            // positions.
                            const QTextTableCell cell = table->cellAt(r, col);
                            if (cell.row() == r && cell.column() == col)
                                walk(RichData::Cell(table, r, col), false);
                        }
                    continue;
                }
                // Only custom items are replaced or move the current topic.
                if (items.Kind(i) != RichItemKind::Custom)
                    continue;
                // Logs a line when the topic changes, not for each item. The separate flag makes
                // sure that the first topic is reported even if its id equals the initial value of
                // lastReported.
                if (generator && MlrTopics) {
                    const QString current = MlrTopics->GetCurrentTopic();
                    if (!reported || current != lastReported) {
                        reported = true;
                        lastReported = current;
                        generator->Log(QStringLiteral("Updating topic \"%1\"").arg(MlrTopics->GetTopicCaption(current)), ltVolatile);
                    }
                }
                const RichItem item = items.Item(i);
                if (item.kind != RichItemKind::Custom)
                    continue;
                if (item.styleNo == kMlrStyleInvisibleTopicSeparator) {
                    // The separator makes its topic the current one. As the walk runs backwards,
                    // that topic holds for the items that stand before the separator in the
                    // document.
                    if (!item.text.isEmpty() && MlrTopics)
                        MlrTopics->SetCurrentTopic(item.text);
                } else if (item.styleNo == kMlrStyleLibVariable) {
                    const QString id = TMlrRVItemBase::TagAsString(item.tag);
                    // Starting from a copy keeps what ties the item to its place, such as its
                    // paragraph start and its anchor. The fields cleared below belong to the
                    // library item and have no meaning for the replacement.
                    RichItem replaced = item;
                    replaced.extra.clear();
                    replaced.name.clear();
                    replaced.linkTarget.clear();
                    const int textStyle = std::max(0, item.textStyleNo);
                    // A page number isn't known while the text is being put together, so these two
                    // stay items of their own kind and get no value here.
                    if (id == kPageNumberVariable || id == kPageCountVariable) {
                        RichItem number = id == kPageNumberVariable ? TMlrRVPageNumberItem(QString(), textStyle).item
                                                                    : TMlrRVTotalPagesNumberItem(QString(), textStyle).item;
                        replaced.styleNo = number.styleNo;
                        replaced.textStyleNo = textStyle;
                        replaced.text = number.text;
                        replaced.tag.clear();
                    } else {
                        TMlrRVItemLibVariable variable;
                        variable.item = item;
                        const QString target = variable.GetTargetAsString();
                        int runStyle = textStyle;
                        // A variable with a link target becomes a hyperlink: its text style is
                        // copied with the jump flag set, and the target goes into the tag of the
                        // run, as InsertLink does it.
                        if (!target.isEmpty()) {
                            TextStyle jump = style.Text(textStyle);
                            jump.jump = true;
                            runStyle = style.FindOrAddText(jump);
                        }
                        // From here on the variable is ordinary text with its value fixed; a later
                        // change of the variable in the library doesn't reach this document.
                        replaced.kind = RichItemKind::Text;
                        replaced.styleNo = runStyle;
                        replaced.textStyleNo = 0;
                        replaced.text = variable.GetVariableValue();
                        replaced.tag = target;
                    }
                    items.SetItem(i, replaced);
                } else if (item.styleNo == kMlrStyleLibDocument || item.styleNo == kMlrStyleLibSnippet) {
                    // The position is taken before the item is deleted. The caret is then set
                    // there, because the insertion below works at the caret.
                    const int at = items.Range(i).first;
                    items.DeleteItem(i);
                    QTextCursor caret(&doc);
                    caret.setPosition(at);
                    edit->SetCaret(caret);
                    // The item was copied above, so its tag can still be read after the deletion.
                    // A failed insertion is noted in the result and the walk goes on, so one bad
                    // item doesn't keep the others from being replaced.
                    if (!InsertFileFromLibraryItem(edit, TMlrRVItemBase::TagAsString(item.tag)) && counts)
                        result = false;
                }
            }
            return true;
        };
        walk(RichData::Of(doc), true);
    } catch (const std::exception& e) {
        Impl::DebugException(*this, e, Title("ReplaceLibraryItems", {OBJECT}));
        result = false;
    }
    return result;
}

namespace {

// The tags a conditional section of the running build is kept for: the build's own and its kind.
QStringList BuildConditionTags(IMlrExportContext& aGenerator)
{
    QStringList tags = MlrBuildsTags ? MlrBuildsTags->GetTagsAssociatedWithBuild(aGenerator.Info().CurrentBuildId()) : QStringList();
    // The output kind counts as a tag of its own, so conditions can name it even when the build
    // has no tags assigned.
    tags << aGenerator.Kind();
    return tags;
}

// Whether a condition's comma-separated tags name one of the build's.
bool AnyConditionTagIn(const QStringList& aBuildTags, const QString& aText)
{
    // Splitting an empty text would still yield one empty entry, so it is answered here: no tags
    // named, no match.
    if (aText.isEmpty())
        return false;
    for (const QString& tag : aText.split(QLatin1Char(',')))
        for (const QString& b : aBuildTags)
            if (tag.compare(b, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

} // namespace

bool TMlrEditor::KeepsTextOutsideConditions()
{
    IMlrExportContext* generator = Generator();
    // Without a running export ProcessConditionalsForCurrentBuild removes nothing, so the text is
    // kept.
    if (!generator)
        return true;
    TMlrBuildsTagsEx own;
    // Uses the shared tag handling if it exists and a local one with its defaults otherwise.
    TMlrBuildsTagsEx& tags = MlrBuildsTagsEx ? *MlrBuildsTagsEx : own;
    // As an END marker is judged: every tag of the project stands, none is forced in or out.
    QStringList all;
    tags.ConditionReset(&all);
    // The forced lists are empty after an END, so the decision comes down to this one test:
    // whether the build has a tag among those of the project.
    return AnyConditionTagIn(BuildConditionTags(*generator), all.join(QLatin1Char(',')));
}

std::optional<StreamForExport> TMlrEditor::ReadTopicForExport(QObject* anEditor, const QString& aTopicId, const TMlrTopicContent& aContent)
{
    MlrRichDocument* edit = AsEditDoc(anEditor);
    // The same conditions under which InsertTopicContentRead adds nothing or takes another way. No
    // parsed content is a normal answer here, and messages are left to the insertion.
    if (!edit || !MlrTopics || MlrTopics->GetTopicKind(aTopicId) != tkNormal || aContent.State == TMlrContentState::ReadFailed ||
        !aContent.HasContent() || aContent.Content.isEmpty())
        return std::nullopt;
    try {
        // Parsing apart from inserting lets the caller prepare content ahead. The result is meant
        // for the InsertReadTopicContent overload that takes parsed content, with the same
        // document and stream.
        return mlr::richtext::ReadStreamForExport(aContent.Content, edit->Style());
    } catch (const RichStreamError&) {
        // InsertReadTopicContent says why, as for any content it can't read.
        return std::nullopt;
    }
}

void TMlrEditor::ProcessConditionalsForCurrentBuild(QObject* anEditor)
{
    Impl::Guard(*this, [] { return Title("ProcessConditionalsForCurrentBuild", {OBJECT}); }, [&] {
        MlrRichDocument* edit = AsEditDoc(anEditor);
        // The decision needs the tags of a build, so outside an export the markers and their
        // sections stay in the document.
        IMlrExportContext* generator = Generator();
        if (!edit || !generator)
            return;
        TMlrBuildsTagsEx own;
        TMlrBuildsTagsEx& tags = MlrBuildsTagsEx ? *MlrBuildsTagsEx : own;
        // The state that a marker sets up for the text from itself to the next marker. The lists
        // are stored as comma-separated text, in the form AnyConditionTagIn takes.
        struct TConditionPoint {
            int ItemIndex;
            QString ConditionText, ForcedExclusionList, ForcedInclusionList;
        };
        QStringList C, X, I;
        // Every tag, as a reset gives it: the same list at each marker of the document.
        QStringList all;
        tags.ConditionReset(&all);
        C = all;
        std::vector<TConditionPoint> points;
        QTextDocument& doc = edit->Document();
        RichItems items = edit->Items();
        // Collecting: the markers of the top level, each replacing the state of the one
        // before it.
        const int count = items.Count();
        for (int i = 0; i < count; ++i) {
            if (items.Kind(i) != RichItemKind::Custom)
                continue;
            const RichItem item = items.Item(i);
            if (item.styleNo != kMlrStyleConditional)
                continue;
            const QString operation = item.text.toUpper();
            const QStringList named = item.tag.split(QLatin1Char(','), Qt::KeepEmptyParts);
            // "IF a" leaves just a in C, so a build needs that tag to keep the section. Forced
            // tags of an earlier condition are cleared.
            if (operation == QLatin1String("IF")) {
                C.clear();
                for (const QString& tag : named)
                    tags.ConditionAdd(tag, &C);
                X.clear();
                I.clear();
            } else if (operation == QLatin1String("IF NOT")) {
                // "IF NOT a" in a project with a, b and c gives C = b, c and X = a. A build tagged
                // a and b matches C through b, yet X forces the section out.
                C = all;
                X.clear();
                for (const QString& tag : named) {
                    tags.ConditionRemove(tag, &C);
                    tags.ConditionAdd(tag, &X);
                }
                I.clear();
            } else if (operation == QLatin1String("ELSE")) {
                // The forced tags turn round with the condition. After "IF NOT a" the list X = a
                // moves to I, so a build tagged a keeps the ELSE part whatever C says. After "IF
                // a" the list C = a is copied to X, so a build tagged a and b doesn't get both
                // parts.
                if (!X.isEmpty()) {
                    I = X;
                    X.clear();
                } else {
                    X = C;
                    I.clear();
                }
                // Comes after the copy above, which needs the list as it was before the inversion.
                tags.ConditionInvert(&C);
            } else if (operation == QLatin1String("END")) {
                // Back to the state outside conditions, the same that KeepsTextOutsideConditions
                // judges.
                X.clear();
                I.clear();
                C = all;
            }
            // A marker with another operation changes nothing but still makes a point, which
            // carries on the state before it.
            points.push_back({i, C.join(QLatin1Char(',')), X.join(QLatin1Char(',')), I.join(QLatin1Char(','))});
        }
        // Without markers the document stays whole. Text before the first marker belongs to no
        // point and is kept as well.
        if (points.empty())
            return;

        // Evaluating, from the last point to the first, so earlier positions stay valid.
        const QStringList B = BuildConditionTags(*generator);
        const auto anyIn = [&B](const QString& aText) { return AnyConditionTagIn(B, aText); };
        struct Range {
            int from, to;
        };
        std::vector<Range> drops;
        // The last section has no marker after it and runs to the end of the document.
        const int end = doc.rootFrame()->lastPosition();
        // The test compares k before it is lowered, so the body sees the last index first and 0
        // last without the unsigned value wrapping round.
        for (size_t k = points.size(); k-- > 0;) {
            const TConditionPoint& p = points[k];
            // Exclusion is tested first and wins over both other lists. With C = b, c and X = a, a
            // build tagged b is kept, one tagged a and b is dropped, and one with none of the
            // three is dropped too.
            const bool keep = !anyIn(p.ForcedExclusionList) && (anyIn(p.ForcedInclusionList) || anyIn(p.ConditionText));
            if (keep)
                continue;
            // The range starts at the marker itself, so a dropped section takes its marker along.
            // The marker of a kept section isn't removed here.
            const int from = items.Range(p.ItemIndex).first;
            // With both markers starting a paragraph, one at 20 and the next at 50, the range is
            // 19 to 49: the separator at 19 goes and the one at 49 stays. If the first marker is
            // at 25 inside a paragraph, the range is 25 to 49. When the next marker doesn't start
            // a paragraph, the range runs straight from marker to marker.
            const bool fromStartsParagraph = items.Item(p.ItemIndex).newParagraph;
            int to = end;
            bool toStartsParagraph = true;
            if (k + 1 < points.size()) {
                to = items.Range(points[k + 1].ItemIndex).first;
                toStartsParagraph = items.Item(points[k + 1].ItemIndex).newParagraph;
            }
            // Whole paragraphs go with their separator before them, so the paragraph that
            // follows keeps its own format; a section that starts inside a paragraph keeps
            // the separator that ends it when what follows starts a paragraph.
            if (fromStartsParagraph && toStartsParagraph && from > 0)
                drops.push_back({from - 1, to - (k + 1 < points.size() ? 1 : 0)});
            else if (!fromStartsParagraph && toStartsParagraph && k + 1 < points.size())
                drops.push_back({from, to - 1});
            else
                drops.push_back({from, to});
        }
        // Begun after the evaluation, which just reads; from here on the item indexes no longer
        // fit the document, and the ranges work with text positions.
        NoUndo pause(doc);
        UpdateScope update(*edit);
        QTextCursor c(&doc);
        c.beginEditBlock();
        const auto close = qScopeGuard([&c] { c.endEditBlock(); });
        // The list was filled from the last section to the first, so a removal doesn't shift the
        // ranges that follow in it.
        for (const Range& r : drops) {
            // A section without content can give an empty range, for which there is nothing to
            // select.
            if (r.to <= r.from)
                continue;
            c.setPosition(r.from);
            c.setPosition(r.to, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
    });
}
