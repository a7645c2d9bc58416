/*
 * Edits the current topic: its rich text, or for the other topic kinds a page with a URL or a file
 * path. UpdateContent moves from topic to topic; it stores the old document under FCurrentTopicId,
 * takes the new id from the host and reloads document, fields and labels. FContentModified decides
 * whether a store writes, and IsBusy, FHiding and FCodeChanges keep changes made by code from
 * setting it. The ribbon, the actions and the current topic are reached through FHost. Logged
 * wraps the loading and storing steps and passes exceptions on, while Guarded ends them with a
 * message to the user.
 */
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/platform/richtext/RichLiveSpell.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrTables.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/MlrRVUtils.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/shell/editorframe/TMlrBreadCrumb.h"
#include "gui/shell/editorframe/TMlrRuler.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/dataset/MemTable.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichTextFormats.h"
#include "gui/shell/TMlrUI.h"

#include <QDesktopServices>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTextBlock>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace mlr::richtext;

namespace {

using mlr::di::Service;

// Serves two purposes: it is the first filter of the file dialog, and DropFiles uses it to decide
// whether a single dropped file is inserted as a document. An extension added here changes both.
const QString kAllDocumentsFilter = QStringLiteral("All documents|*.doc;*.docx;*.htm;*.html;*.rtf;*.txt");

// Compares the place of two items, not their contents. An index is counted within a frame and
// cell, so two cells can hold the same index and the other three numbers are needed. The hint
// cache relying on this has to be emptied when the document is replaced.
bool SameItem(const RichItemRef& a, const RichItemRef& b)
{
    return a.index == b.index && a.data.frame == b.data.frame && a.data.row == b.data.row && a.data.column == b.data.column;
}

// Labels wrap by default, and callers that need a single line switch that off. A point delta of 0
// leaves the inherited font size alone.
QLabel* Text(const QString& aText, QWidget* aParent, int aPointDelta = 0, bool aBold = false)
{
    auto* l = new QLabel(aText, aParent);
    l->setWordWrap(true);
    QFont f = l->font();
    if (aPointDelta)
        f.setPointSizeF(f.pointSizeF() + aPointDelta);
    f.setBold(aBold);
    l->setFont(f);
    return l;
}

void Fill(QWidget* aWidget, const QColor& aBackground, const QColor& aText = QColor())
{
    // A plain child widget doesn't paint its Window colour without this flag, so the palette
    // change below would not show.
    aWidget->setAutoFillBackground(true);
    QPalette pal = aWidget->palette();
    pal.setColor(QPalette::Window, aBackground);
    // Without a valid text colour the inherited one stays.
    if (aText.isValid())
        pal.setColor(QPalette::WindowText, aText);
    aWidget->setPalette(pal);
}

// A link-like label: blue, underlined under the mouse, a click calls back.
class TClickLabel : public QLabel {
public:
    TClickLabel(const QString& aText, QWidget* aParent, std::function<void(QLabel*)> aClick)
        : QLabel(aText, aParent), FClick(std::move(aClick))
    {
        setCursor(Qt::PointingHandCursor);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, QColor(0x1F, 0x5F, 0xB0));
        setPalette(pal);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The click counts on release and inside the label, so pressing and then dragging off
        // cancels it. The label passes itself along, which lets a handler place a menu below it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && FClick)
            FClick(this);
    }
    void enterEvent(QEnterEvent*) override
    {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }
    void leaveEvent(QEvent*) override
    {
        QFont f = font();
        f.setUnderline(false);
        setFont(f);
    }

private:
    std::function<void(QLabel*)> FClick;
};

// An edit bound to a field of the current topic: it shows the field's value and writes what
// was typed when editing ends, or when the frame posts it before a store.
class TTopicFieldEdit : public QLineEdit, public IMlrPostableEdit {
public:
    TTopicFieldEdit(QWidget* aParent, std::function<void(const QString&)> aWrite) : QLineEdit(aParent), FWrite(std::move(aWrite))
    {
        // Qt sends this signal for Return and again when the focus leaves. The first post clears
        // the modified flag, so the second signal writes nothing.
        connect(this, &QLineEdit::editingFinished, this, [this] {
            if (CanPostEditValue())
                PostEditValue();
        });
    }
    // Typing sets the modified flag and setText clears it, so a value put in by code doesn't count
    // as something to post.
    bool CanPostEditValue() const override { return isModified() && !isReadOnly(); }
    void PostEditValue() override
    {
        // Cleared before the write, because the write can change the topics table, which leads
        // back to Show. A message box raised by the write may also take the focus, and the
        // editingFinished that follows then finds nothing left to post.
        setModified(false);
        if (FWrite)
            FWrite(text());
    }
    void Show(const QString& aValue)
    {
        // Setting an equal text would still move the cursor to the end and drop the edit's undo
        // history.
        if (aValue != text())
            setText(aValue);
        // The field now shows the stored value, so text typed but not posted is given up here.
        setModified(false);
    }

private:
    std::function<void(const QString&)> FWrite;
};

} // namespace

// The edits follow the current row of the topics table.
struct TfrmTopicEditor::EditLink : mlr::data::TMlrDataLink {
    // Called without a test for empty, so it has to be set before a data set is attached. Field
    // changes, resets and moves to another row all end in this one callback.
    std::function<void()> changed;
    void RowChanged(uint64_t, const std::vector<int>&) override { changed(); }
    void DataSetReset() override { changed(); }
    void CurrentRowMoved(uint64_t) override { changed(); }
};

// A null host means the frame works with the main window. The controls are built before the event
// subscriptions, because the handlers use them, and before the breadcrumb and editor set-up.
TfrmTopicEditor::TfrmTopicEditor(QWidget* aOwner, std::unique_ptr<IMlrTopicEditorHost> aHost)
    : TfrmBase(aOwner), FHost(aHost ? std::move(aHost) : MakeMainWindowTopicEditorHost())
{
    setObjectName(QStringLiteral("frmTopicEditor"));
    // Makes IsBusy true until the constructor ends, so signals sent while the controls are set up
    // are not taken for edits of the author. The guard clears it on an exception as well.
    FCreating = true;
    const auto created = qScopeGuard([this] { FCreating = false; });
    FOptionsSettings = Service<IMlrCliOptionsSettings>();
    FSvcDebugLogging = Service<IMlrCliServiceDebugLogging>();
    FSvcEvents = Service<IMlrCliServiceEvents>();
    FSvcStrings = Service<IMlrCliServiceStrings>();
    FSvcUserNotification = Service<IMlrCliServiceUserNotification>();
    FSvcUtils = Service<IMlrCliServiceUtils>();
    FHiding = false;
    FNeedChangeStyleTemplates = false;
    FReloadingEditorContent = false;
    // A negative start or length means that no selection is asked for. ReloadTopicContent uses the
    // pair once and sets both back to -1.
    FSelStartOnNextChange = -1;
    FSelLengthOnNextChange = -1;
    BuildControls();
    pcTopicKind->setCurrentWidget(pcTabNormalTopic);
    if (FSvcEvents) {
        auto& e = *FSvcEvents;
        FSubscriptions += e.OnAddWordToKeywords().Subscribe([this](QObject*, QString) {
            Guarded(QStringLiteral("TfrmTopicEditor.DoOnAddWordToKeywords"), [this] { FHost->ExecuteAction(QStringLiteral("actnTopicAddToKeywords")); });
        });
        FSubscriptions += e.OnAutoCompletionNeeded().Subscribe([this](QObject* s, QString t) { DoOnAutoCompletionNeeded(s, t); });
        FSubscriptions += e.OnSettingsChanged().Subscribe([this] { DoOnSettingsChanged(); });
        FSubscriptions += e.OnStyleTemplatesChanged().Subscribe([this] { DoOnStyleTemplatesChanged(); });
        // Events about other topics are ignored; their kind is read when UpdateContent shows them.
        // The lambda is copied into each subscription, since this local one ends with the
        // constructor.
        auto current = [this](const QString& id) { return !IsBusy() && id == FHost->CurrentTopicId(); };
        FSubscriptions += e.OnTopicKindChanged().Subscribe([this, current](QString id, int, int n) {
            if (current(id))
                UpdateTopicKindPage(n);
        });
        FSubscriptions += e.OnTopicFooterKindChanged().Subscribe([this, current](QString id, int, int n) {
            if (current(id))
                UpdateTopicFooterKindLabel(n);
        });
        FSubscriptions += e.OnTopicHeaderKindChanged().Subscribe([this, current](QString id, int, int n) {
            if (current(id))
                UpdateTopicHeaderKindLabel(n);
        });
        // The parameter is a reference, so whoever raised the event finds the editor in its own
        // variable.
        FSubscriptions += e.OnTopicEditorRvEditorNeeded().Subscribe([this](QObject*& anEditor) { anEditor = rvTopicContent; });
        // The ruler's texts are its own and need no localizing yet.
        FSubscriptions += e.OnLocalizationNeeded().Subscribe([] {});
        FSubscriptions += e.OnLibraryItemCaptionChanged().Subscribe([this](QString id, QString caption) { DoOnLibraryItemCaptionChanged(id, caption); });
    }
    SetupBreadCrumb();
    SetupRVDefaults();
}

TfrmTopicEditor::~TfrmTopicEditor()
{
    // The handlers hold a pointer to this frame, so they go before the controls they use.
    FSubscriptions.DisconnectAll();
    // The link's callback reads into the edits, so it is taken off the table while the frame is
    // being destroyed.
    if (FEditLink)
        FEditLink->SetDataSet(nullptr);
}

TfrmTopicEditor* CreateTopicEditorFrame() { return new TfrmTopicEditor(); }

TfrmTopicEditor* TopicEditorFrame() { return qobject_cast<TfrmTopicEditor*>(frmTopicEditor); }

QString TfrmTopicEditor::Caption() const { return tr("Topic Editor"); }

// ---------------------------------------------------------------- controls

QLabel* TfrmTopicEditor::ChangeLabel(QWidget* aParent, IMlrTopicEditorHost::Gallery aGallery, const QString& aHint)
{
    // The gallery is captured by value because the click comes long after this method has
    // returned. The menu opens at the label's lower left corner.
    auto* l = new TClickLabel(tr("Change..."), aParent, [this, aGallery](QLabel* label) {
        Guarded(QStringLiteral("TfrmTopicEditor.lblChangeClick"),
                [&] { FHost->PopupGallery(aGallery, label->mapToGlobal(QPoint(0, label->height()))); });
    });
    l->setToolTip(aHint);
    return l;
}

// Builds the page of a topic kind without rich text: title, explanation, an optional field with
// its button, and links to the other kinds. anEdit is the address of the frame member that
// receives the field, or null for a page without one.
QWidget* TfrmTopicEditor::BuildKindPage(const QString& aName, const QString& aTitle, const QString& aSubtitle,
                                        const QString& aDescription, const QList<QPair<QString, int>>& aConversions,
                                        QLineEdit** anEdit, const QString& anEditLabel)
{
    auto* page = new QWidget(pcTopicKind);
    page->setObjectName(aName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(8);
    auto* head = new QHBoxLayout();
    QLabel* title = Text(aTitle, page, 4, true);
    title->setWordWrap(false);
    head->addWidget(title);
    head->addSpacing(8);
    head->addWidget(ChangeLabel(page, IMlrTopicEditorHost::Gallery::ChangeTopicKind, tr("Change topic kind")));
    head->addStretch(1);
    layout->addLayout(head);
    layout->addWidget(Text(aSubtitle, page, 0, true));
    layout->addWidget(Text(aDescription, page));
    if (anEdit) {
        layout->addSpacing(8);
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(anEditLabel, page));
        // The address of the member is captured, not its value, as the member is filled a few
        // lines further down. At posting time the pointer is compared with edSpecifyUrl, which
        // tells the URL page from the file page.
        auto* edit = new TTopicFieldEdit(page, [this, anEdit](const QString& value) {
            Guarded(QStringLiteral("TfrmTopicEditor.PostEdit"), [&] {
                // Asked for at the moment of posting, so the value goes to the topic that is
                // current then. Without a topic nothing is written.
                const QString id = FHost->CurrentTopicId();
                if (!MlrTopics || id.isEmpty())
                    return;
                if (*anEdit == edSpecifyUrl)
                    MlrTopics->SetTopicUrlLink(id, value);
                else
                    MlrTopics->SetTopicUrlFile(id, value);
            });
        });
        *anEdit = edit;
        auto* button = new QToolButton(page);
        button->setText(QStringLiteral("..."));
        row->addWidget(edit, 1);
        row->addWidget(button);
        layout->addLayout(row);
        // The same comparison picks the button's job. On the URL page the text is opened as it
        // stands in the field, on the other page a file is chosen.
        connect(button, &QToolButton::clicked, this, [this, anEdit] {
            if (*anEdit == edSpecifyUrl)
                Guarded(QStringLiteral("TfrmTopicEditor.edSpecifyUrlButtonClick"), [this] {
                    if (FSvcUtils)
                        FSvcUtils->OpenWebBrowser(edSpecifyUrl->text());
                });
            else
                Guarded(QStringLiteral("TfrmTopicEditor.edFilePathButtonClick"), [this] { EditFilePath(); });
        });
    }
    layout->addSpacing(12);
    // The numbers are those UpdateTopicKindPage understands: 0 text, 1 empty, 2 URL, 3 file. The
    // init capture below copies the number, because a structured binding can't be captured
    // directly in C++17.
    for (const auto& [text, kind] : aConversions) {
        auto* l = new TClickLabel(text, page, [this, kind = kind](QLabel*) {
            Guarded(QStringLiteral("TfrmTopicEditor.lblConvertClick"), [&] {
                const QString id = FHost->CurrentTopicId();
                // The page is not switched here; that is left to the subscription to the topic
                // kind event.
                if (MlrTopics && !id.isEmpty())
                    MlrTopics->SetTopicKind(id, kind);
            });
        });
        layout->addWidget(l);
    }
    // Takes up the spare height, so the contents stay at the top of the page.
    layout->addStretch(1);
    return page;
}

void TfrmTopicEditor::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BreadCrumbTopic = new TMlrBreadCrumb(this);
    layout->addWidget(BreadCrumbTopic);
    pcTopicKind = new QStackedWidget(this);
    pcTopicKind->setObjectName(QStringLiteral("pcTopicKind"));
    layout->addWidget(pcTopicKind, 1);

    // The normal page: the header strip, the notice of an unreadable content, ruler, editor.
    pcTabNormalTopic = new QWidget(pcTopicKind);
    pcTabNormalTopic->setObjectName(QStringLiteral("pcTabNormalTopic"));
    auto* normal = new QVBoxLayout(pcTabNormalTopic);
    normal->setContentsMargins(0, 0, 0, 0);
    normal->setSpacing(0);
    auto* strip = new QWidget(pcTabNormalTopic);
    strip->setObjectName(QStringLiteral("pnlTopicHeader"));
    Fill(strip, QColor(0xFA, 0xFA, 0xFA));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(8, 4, 8, 4);
    QLabel* kindText = Text(tr("This is a normal topic with content."), strip, 0, true);
    kindText->setWordWrap(false);
    stripLayout->addWidget(kindText);
    stripLayout->addWidget(ChangeLabel(strip, IMlrTopicEditorHost::Gallery::ChangeTopicKind, tr("Change topic kind")));
    stripLayout->addStretch(1);
    // Created without text. UpdateTopicHeaderKindLabel and its footer counterpart fill the two
    // labels when a topic is shown or its kind changes.
    lblTopicHeaderKind = new TClickLabel(QString(), strip, [this](QLabel* l) {
        Guarded(QStringLiteral("TfrmTopicEditor.lblTopicHeaderKindClick"),
                [&] { FHost->PopupGallery(IMlrTopicEditorHost::Gallery::TopicHeader, l->mapToGlobal(QPoint(0, l->height()))); });
    });
    lblTopicHeaderKind->setObjectName(QStringLiteral("lblTopicHeaderKind"));
    lblTopicHeaderKind->setToolTip(tr("Change topic header"));
    lblTopicFooterKind = new TClickLabel(QString(), strip, [this](QLabel* l) {
        Guarded(QStringLiteral("TfrmTopicEditor.lblTopicFooterKindClick"),
                [&] { FHost->PopupGallery(IMlrTopicEditorHost::Gallery::TopicFooter, l->mapToGlobal(QPoint(0, l->height()))); });
    });
    lblTopicFooterKind->setObjectName(QStringLiteral("lblTopicFooterKind"));
    lblTopicFooterKind->setToolTip(tr("Change topic footer"));
    stripLayout->addWidget(lblTopicHeaderKind);
    stripLayout->addSpacing(16);
    stripLayout->addWidget(lblTopicFooterKind);
    normal->addWidget(strip);
    lblContentNotice = new QLabel(pcTabNormalTopic);
    lblContentNotice->setObjectName(QStringLiteral("lblContentNotice"));
    lblContentNotice->setWordWrap(true);
    lblContentNotice->setMargin(6);
    Fill(lblContentNotice, QColor(0xF8, 0xD7, 0xDA), QColor(0x72, 0x1C, 0x24));
    // Shown by ReloadTopicContent when it has something to report, and hidden again by the next
    // reload that has not.
    lblContentNotice->hide();
    normal->addWidget(lblContentNotice);
    RVRuler = new TMlrRuler(pcTabNormalTopic);
    normal->addWidget(RVRuler);
    rvTopicContent = new TMlrRichViewEdit(pcTabNormalTopic);
    rvTopicContent->setObjectName(QStringLiteral("rvTopicContent"));
    // OnSpellingCheck: the dictionaries' checker decides, except while busy.
    rvTopicContent->LiveSpell().isMisspelled = [this](const QString& aWord) {
        // During a load or store, or without the action module, no word is marked as misspelled.
        if (IsBusy() || !FHost->ActionModuleExists())
            return false;
        // The checker is asked for at each word, so one that appears or goes away later is
        // noticed. Without a checker a word counts as correct.
        IMlrSpellChecker* s = TopicEditorFactories().Dictionaries ? TopicEditorFactories().Dictionaries() : nullptr;
        return s && s->IsMisspelled(aWord);
    };
    // OnItemResize: the ribbon's picture fields follow a picture's new size.
    rvTopicContent->itemResize = [this](const mlr::richtext::RichItemRef& aRef) {
        if (IsBusy() || !FHost->MainWindowExists() || !aRef.IsValid())
            return;
        // Other resizable items have no fields in the ribbon that would need an update.
        if (rvTopicContent->Item(aRef).kind == mlr::richtext::RichItemKind::Picture)
            FHost->UpdatePictureInfo();
    };
    normal->addWidget(rvTopicContent, 1);
    // The ruler was created first to stand above the editor in the layout, so it can be given the
    // editor only here.
    RVRuler->SetEditor(rvTopicContent);
    pcTopicKind->addWidget(pcTabNormalTopic);

    const QString keptNote =
        tr("Note: The associated content hasn't been deleted and will be saved with the project. You can still convert this topic to a normal topic.");
    pcTabEmptyTopic = BuildKindPage(QStringLiteral("pcTabEmptyTopic"), tr("This is an empty topic."),
                                    tr("This topic's kind has been set to an empty chapter topic."),
                                    tr("No content will be associated with this topic once exported. ") + keptNote,
                                    {{tr("Convert this topic to a topic with text"), 0},
                                     {tr("Convert this topic to a link to a URL"), 2},
                                     {tr("Convert this topic to a link to an external file"), 3}},
                                    nullptr, QString());
    // The address of edSpecifyUrl is passed so that BuildKindPage can fill it. The conversion list
    // leaves out the page's own kind, here 2.
    pcTabLinkedToUrl = BuildKindPage(QStringLiteral("pcTabLinkedToUrl"), tr("This is a URL topic."),
                                     tr("This topic has been set to display a URL when viewed."),
                                     tr("The URL below will be displayed in place of this topic's content once exported. ") + keptNote,
                                     {{tr("Convert this topic to a topic with text"), 0},
                                      {tr("Convert this topic to a link to an empty topic"), 1},
                                      {tr("Convert this topic to a link to an external file"), 3}},
                                     &edSpecifyUrl, tr("Specify URL :"));
    pcTabLinkedToFile = BuildKindPage(QStringLiteral("pcTabLinkedToFile"), tr("This is an external file topic."),
                                      tr("This topic has been set to import an external file when generated."),
                                      tr("The file below will be imported in place of this topic's content once generated. ") + keptNote,
                                      {{tr("Convert this topic to a topic with text"), 0},
                                       {tr("Convert this topic to a link to an empty topic"), 1},
                                       {tr("Convert this topic to a link to a URL"), 2}},
                                      &edFilePath, tr("Specify file path :"));
    // Possible only after the pages are built, because BuildKindPage creates both fields.
    edSpecifyUrl->setObjectName(QStringLiteral("edSpecifyUrl"));
    edFilePath->setObjectName(QStringLiteral("edFilePath"));
    for (QWidget* p : {pcTabEmptyTopic, pcTabLinkedToUrl, pcTabLinkedToFile})
        pcTopicKind->addWidget(p);
    // Focus given to the frame goes on to the editor, whose focus event then runs
    // rvTopicContentEnter and attaches it.
    setFocusProxy(rvTopicContent);
}

void TfrmTopicEditor::SetupBreadCrumb()
{
    Logged(QStringLiteral("TfrmTopicEditor.SetupBreadCrumb"), [this] {
        BreadCrumbTopic->RootValue = NoParentId;
        // A click asks MlrUI for the other topic and leaves FCurrentTopicId alone. The old id is
        // still needed by UpdateContent to store the document under the topic it belongs to.
        BreadCrumbTopic->OnSelectTopic = [this](const QString& id) {
            Guarded(QStringLiteral("TfrmTopicEditor.BreadCrumbTopicClick"), [&] {
                if (MlrUI)
                    MlrUI->SetCurrentTopic(id);
            });
        };
    });
}

void TfrmTopicEditor::SetupRVDefaults()
{
    Logged(QStringLiteral("TfrmTopicEditor.SetupRVDefaults"), [this] {
        TMlrRichViewEdit* rv = rvTopicContent;
        if (MlrEditorHelper)
            MlrEditorHelper->SetupEditorProperties(rv);
        // Added to the options the helper has just set, so those are kept. ItemHint supplies the
        // texts of the hints.
        rv->SetOptions(rv->Options() | RichOption::ShowItemHints);
        ApplySpecialChars();
        rv->setFrameShape(QFrame::NoFrame);
        rv->SetUndoLimit(-1);
        rv->itemHint = [this](const RichItemRef& ref) { return ItemHint(ref); };
        rv->OnAfterPaste = [this](QObject*) { rvTopicContentAfterPaste(); };
        connect(rv, &MlrRichView::Changed, this, [this] { rvTopicContentChange(); });
        connect(rv, &QTextEdit::currentCharFormatChanged, this, [this] { rvTopicContentCurTextStyleChanged(); });
        // Both signals are needed: the caret can move without a selection changing, and a
        // selection can change without the caret moving.
        connect(rv, &QTextEdit::cursorPositionChanged, this, [this] { rvTopicContentSelect(); });
        connect(rv, &QTextEdit::selectionChanged, this, [this] { rvTopicContentSelect(); });
        // Focus events arrive at the editor itself, mouse and drag events at its viewport. The
        // filter therefore sits on both, and eventFilter tests which of them was meant.
        rv->installEventFilter(this);
        rv->viewport()->installEventFilter(this);
        rv->setAcceptDrops(true);
        // The right button opens the main window's editor menu on release; the edit
        // control's stock menu would open on the press and swallow the release.
        rv->setContextMenuPolicy(Qt::PreventContextMenu);
    });
}

// Runs at set-up and again whenever the settings change. Without the settings service the marks
// are off.
void TfrmTopicEditor::ApplySpecialChars()
{
    // Non-printing characters: spaces, tabs and paragraph ends shown as marks.
    const bool show = FOptionsSettings && FOptionsSettings->GetShowSpecialChars();
    QTextOption o = rvTopicContent->document()->defaultTextOption();
    const QTextOption::Flags marks = QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators;
    // Other flags of the text option are kept; just the two mark flags are added or taken out.
    o.setFlags(show ? (o.flags() | marks) : (o.flags() & ~marks));
    rvTopicContent->document()->setDefaultTextOption(o);
}

// ---------------------------------------------------------------- failures

void TfrmTopicEditor::Logged(const QString& aTitle, const std::function<void()>& aWork)
{
    // For steps whose caller has to know about a failure. The bare throw passes on the original
    // exception with its own type, after it was logged under the title.
    try {
        aWork();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, aTitle);
        throw;
    }
}

// For handlers of clicks, keys and events, where an exception must not run on into Qt's event
// loop. It is logged under the title, shown to the user and ends here.
void TfrmTopicEditor::Guarded(const QString& aTitle, const std::function<void()>& aWork)
{
    try {
        aWork();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, aTitle);
        if (FSvcUserNotification)
            FSvcUserNotification->NotifyUser(mlr::ExceptionMessage(e), mtError, MlrButton(mbOK));
    }
}

// ---------------------------------------------------------------- state

bool TfrmTopicEditor::IsBusy() const
{
    // While this is true the handlers of the editor return early. It covers a project being worked
    // on, creation of the application or this frame, and a running reload, but not a store or the
    // clearing on hide; for those there are FCodeChanges and FHiding.
    return (MlrProjects && MlrProjects->GetProjectBusy()) || CreationMode() || FCreating || FReloadingEditorContent;
}

TMlrRichViewEdit* TfrmTopicEditor::CurrentRichEdit() const { return rvTopicContent; }
// Attached is not the same as focused: while a ribbon menu is open the focus is elsewhere but the
// editor remains attached.
bool TfrmTopicEditor::IsEditorAttached() const { return FHost->RichCommandsEditor() == rvTopicContent; }
bool TfrmTopicEditor::IsEditorFocused() const { return rvTopicContent->hasFocus(); }

// Detaching passes null, so the host lets go of whatever editor it holds.
void TfrmTopicEditor::AttachEditor(bool anAttach)
{
    FHost->SetRichCommandsEditor(anAttach ? rvTopicContent : nullptr);
    FHost->SetStyleInspectorEditor(anAttach ? rvTopicContent : nullptr);
}

void TfrmTopicEditor::ClearLiveSpell()
{
    // The factory may be unset and may also return null, so both are tested. The checker is used
    // through a plain pointer and not freed here.
    if (auto& f = TopicEditorFactories().Dictionaries)
        if (IMlrSpellChecker* s = f())
            s->ClearLiveSpell(rvTopicContent);
}

void TfrmTopicEditor::UpdateLiveSpell(const QString& aTitle)
{
    // A failure is logged and goes no further. Spelling marks are an extra, and the topic has to
    // open without them too.
    try {
        if (auto& f = TopicEditorFactories().Dictionaries)
            if (IMlrSpellChecker* s = f())
                s->UpdateLiveSpell();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, aTitle);
    }
}

// ---------------------------------------------------------------- loading and storing

void TfrmTopicEditor::ChangeStyleTemplates()
{
    if (!MlrEditorComponents || !MlrEditorComponents->RVStyleTemplates)
        return;
    // A counter and not a flag, because the calls nest: DoubleClickItem raises it, calls
    // ReloadTopicContent, which raises it again and may call this method. The end of an inner call
    // must not end the protection of the outer one.
    ++FCodeChanges;
    const auto done = qScopeGuard([this] { --FCodeChanges; });
    rvTopicContent->Style().ChangeStyleTemplates(MlrEditorComponents->RVStyleTemplates->StyleTemplates());
    // Re-deriving the formats is no edit of the author's, and the author's history stays;
    // one edit block, so the document lays itself out once, not once per paragraph.
    TMlrRichViewEdit* rv = rvTopicContent;
    // The templates were exchanged above, but the text still has the formats derived from the old
    // ones. RefreshFormats derives them again from the new.
    rv->RestyleKeepingHistory([rv] { RefreshFormats(rv->Style(), *rv->document()); });
}

void TfrmTopicEditor::ReloadTopicContent()
{
    Logged(QStringLiteral("TfrmTopicEditor.ReloadTopicContent"), [this] {
        TMlrRichViewEdit* rv = rvTopicContent;
        // The hint cache knows an item by its place, and the same place in the next document is a
        // different item.
        FPreviousItem = RichItemRef();
        FPreviousHint.clear();
        FReloadingEditorContent = true;
        ++FCodeChanges;
        rv->BeginUpdate();
        // Declared first, so it runs last, after the inner guard and the ruler, and also when the
        // load throws. EndUpdate comes before the counter goes down, so a change notice it sends
        // still counts as code's. The busy flag is cleared before the event, so that its receivers
        // find the editor ready for use.
        const auto ready = qScopeGuard([this, rv] {
            rv->EndUpdate();
            --FCodeChanges;
            FReloadingEditorContent = false;
            if (FSvcEvents)
                FSvcEvents->OnTopicEditorReady().Invoke(rv);
        });
        QString notice;
        {
            // Runs at the end of the inner block whether the content was loaded, was empty or
            // failed. The order inside matters: layout and late style templates come first, then
            // the caret is placed, and the undo history is emptied last.
            const auto finish = qScopeGuard([&] {
                lblContentNotice->setText(notice);
                lblContentNotice->setVisible(!notice.isEmpty());
                rv->Format();
                // Set when templates changed while the frame was busy; the change is made up for
                // here.
                if (FNeedChangeStyleTemplates) {
                    ChangeStyleTemplates();
                    FNeedChangeStyleTemplates = false;
                }
                QTextCursor c(rv->document());
                // Without a requested selection the caret goes to the start of the topic.
                if (FSelStartOnNextChange < 0 || FSelLengthOnNextChange < 0)
                    c.setPosition(0);
                else {
                    // The character count includes the final paragraph end, so the last valid
                    // position is one less. With 8 characters of text the count is 9 and end is 8;
                    // a request for start 5 and length 10 then selects 5 to 8.
                    const int end = rv->document()->characterCount() - 1;
                    c.setPosition(qMin(FSelStartOnNextChange, end));
                    c.setPosition(qMin(FSelStartOnNextChange + FSelLengthOnNextChange, end), QTextCursor::KeepAnchor);
                }
                rv->setTextCursor(c);
                // The focus is taken just for a requested selection, so an ordinary change of
                // topic leaves it where the user works, for example in a tree.
                if (FSelStartOnNextChange >= 0 && FSelLengthOnNextChange >= 0 && rv->isVisible() && rv->isEnabled())
                    rv->setFocus();
                FSelStartOnNextChange = -1;
                FSelLengthOnNextChange = -1;
                // Otherwise undo would step back through the load into the empty document or the
                // previous topic.
                rv->document()->clearUndoRedoStacks();
            });
            // A clean document and style: the defaults, no lists, the shared templates.
            if (MlrEditor)
                MlrEditor->Clear(rv);
            else
                rv->LoadFromStream(SaveStream(*std::make_unique<QTextDocument>(), RichStyle()));
            // Styles, lists and templates of the previous topic are removed before the shared
            // templates are assigned, so nothing of them passes into this document.
            rv->Style().ResetStyles();
            rv->Style().ClearListStyles();
            rv->Style().AssignStyleTemplates({});
            // The previous topic may have been unreadable and left the editor read-only.
            rv->setReadOnly(false);
            FContentUnreadable = false;
            if (MlrEditorComponents && MlrEditorComponents->RVStyleTemplates)
                rv->Style().AssignStyleTemplates(MlrEditorComponents->RVStyleTemplates->StyleTemplates());
            const TMlrTopicContent content = MlrTopics ? MlrTopics->GetTopicContent(FCurrentTopicId) : TMlrTopicContent();
            bool loaded = false;
            // The database reported a failure, which is not the same as a topic without content.
            // Treating it as empty would let the next store replace content that may still be
            // there.
            if (content.State == TMlrContentState::ReadFailed) {
                FContentUnreadable = true;
                rv->setReadOnly(true);
                notice = tr("The content of this topic can't be read. It is shown read-only and won't be saved over until it can be read again.");
            } else if (content.HasContent() && content.Content.size() > 0) {
                // A damaged stream is expected here and turned into a notice. Other exceptions
                // leave through Logged, after the guards have put the editor back in order.
                try {
                    rv->LoadFromStream(content.Content);
                    loaded = true;
                } catch (const RichStreamError& e) {
                    // The stored bytes stay the only copy: the control refuses to save them over.
                    FContentUnreadable = true;
                    if (FSvcDebugLogging)
                        FSvcDebugLogging->LogError(QStringLiteral("TfrmTopicEditor.ReloadTopicContent: ") + e.Detail());
                    QString reason = QString::fromUtf8(e.what()).trimmed();
                    // The reason stands inside a longer sentence, so it needs exactly this one
                    // full stop at its end.
                    if (!reason.endsWith(QLatin1Char('.')))
                        reason += QLatin1Char('.');
                    notice = tr("The content of this topic can't be read: %1 It is shown read-only and won't be saved over.").arg(reason);
                }
                if (loaded && MlrEditorComponents && MlrEditorComponents->RVStyleTemplates) {
                    // The stream brought its own templates; the project's are the ones that count.
                    ChangeStyleTemplates();
                }
            }
            // A topic without content starts with the Normal template on its empty paragraph.
            // Unreadable content is left out, because the document then stands for something that
            // couldn't be shown.
            if (!loaded && !FContentUnreadable) {
                if (const StyleTemplate* normal = rv->Style().StyleTemplates().FindByName(QStringLiteral("Normal"))) {
                    QTextCursor all(rv->document());
                    all.select(QTextCursor::Document);
                    ApplyStyleTemplate(rv->Style(), all, normal->id);
                }
            }
        }
        // After the inner block, so the ruler reads the paragraph at the final caret position.
        RVRuler->UpdateRulerIndents();
    });
}

// Writes the document to the topic it was loaded from, FCurrentTopicId, which can differ from the
// host's current topic. That is what lets UpdateContent call it after the application has moved
// on.
void TfrmTopicEditor::SaveContentToDb()
{
    Logged(QStringLiteral("TfrmTopicEditor.SaveContentToDb"), [this] {
        TfrmBase::SaveContentToDb();
        mlr::data::MemTable* topics = modDataConnection ? modDataConnection->GetTable(QStringLiteral("tbl_topics")) : nullptr;
        // An unchanged document is not written, so looking at topics doesn't touch the table.
        if (!topics || !topics->Active() || !FContentModified || FCurrentTopicId.isEmpty())
            return;
        // What couldn't be read is never written over.
        if (FContentUnreadable || rvTopicContent->ContentRefused())
            return;
        TMlrRichViewEdit* rv = rvTopicContent;
        ++FCodeChanges;
        rv->BeginUpdate();
        // Importing pictures edits the document and can move caret and view. The author goes on
        // typing after a store, so selection and scroll positions are put back.
        const QTextCursor kept = rv->textCursor();
        const int hscroll = rv->horizontalScrollBar()->value(), vscroll = rv->verticalScrollBar()->value();
        // Runs on an exception as well. The counter goes down after EndUpdate, so the notice sent
        // for the import doesn't mark the topic as modified.
        const auto restore = qScopeGuard([&] {
            rv->setTextCursor(kept);
            rv->horizontalScrollBar()->setValue(hscroll);
            rv->verticalScrollBar()->setValue(vscroll);
            rv->EndUpdate();
            --FCodeChanges;
        });
        // Pictures never stay embedded in topic content; the stream writes only the styles
        // the document uses, so unused ones are dropped with it.
        if (MlrEditorHelper)
            MlrEditorHelper->ImportImagesToLibrary(rv);
        // Gives the stream the project's current templates and not the ones this document was last
        // refreshed with.
        if (MlrEditorComponents && MlrEditorComponents->RVStyleTemplates)
            rv->Style().AssignStyleTemplates(MlrEditorComponents->RVStyleTemplates->StyleTemplates());
        const QByteArray stream = rv->SaveToStream();
        if (MlrTopics)
            MlrTopics->SetTopicContent(FCurrentTopicId, stream);
        // An exception from the import or the store skips this line. The flag then stays set and
        // the next store tries again.
        FContentModified = false;
    });
}

void TfrmTopicEditor::UpdateContent()
{
    Logged(QStringLiteral("TfrmTopicEditor.UpdateContent"), [this] {
        TfrmBase::UpdateContent();
        DoOnSettingsChanged();
        // Has to come before the new id is taken. One line later the old document would be stored
        // under the new topic.
        SaveContentToDb();
        FCurrentTopicId = FHost->CurrentTopicId();
        // From here on FCurrentTopicId is the new topic, and the reload reads its content by that
        // id.
        ReloadTopicContent();
        BreadCrumbTopic->SetTopic(FCurrentTopicId);
        ReadEdits();
        // The -1 asks the three update methods to look the kind up themselves, as no event brought
        // it.
        UpdateTopicKindPage(-1);
        UpdateTopicHeaderKindLabel(-1);
        UpdateTopicFooterKindLabel(-1);
        UpdateLiveSpell(QStringLiteral("TfrmTopicEditor.UpdateContent.MlrDictionaries.UpdateLiveSpell"));
    });
}

void TfrmTopicEditor::OnShow()
{
    Logged(QStringLiteral("TfrmTopicEditor.OnShow"), [this] {
        if (CreationMode())
            return;
        TfrmBase::OnShow();
        // The document was emptied on hide and is not loaded until UpdateContent, so there is
        // nothing yet that could be stored.
        FContentModified = false;
        FCurrentTopicId = FHost->CurrentTopicId();
    });
}

void TfrmTopicEditor::OnHide()
{
    Logged(QStringLiteral("TfrmTopicEditor.OnHide"), [this] {
        if (CreationMode())
            return;
        // IsBusy is not true while hiding, so this flag tells the change and selection handlers to
        // ignore what happens to the document.
        FHiding = true;
        const auto done = qScopeGuard([this] { FHiding = false; });
        // The store reads the live document, so it comes before the clearing below.
        SaveContentToDb();
        ClearLiveSpell();
        AttachEditor(false);
        // The document exists only while the frame is shown. Clearing is no edit: the next
        // show must not store an empty document over the topic left.
        ++FCodeChanges;
        const auto cleared = qScopeGuard([this] { --FCodeChanges; });
        if (MlrEditor)
            MlrEditor->Clear(rvTopicContent);
        FContentModified = false;
    });
}

void TfrmTopicEditor::OnFirstTimeShown()
{
    Logged(QStringLiteral("TfrmTopicEditor.OnFirstTimeShown"), [this] {
        TfrmBase::OnFirstTimeShown();
        BindEdits();
    });
}

// Binds fields and breadcrumb to the topics table once; a second call returns at once. Without a
// data connection nothing is bound and FEditLink stays empty, so a later call can still do it.
void TfrmTopicEditor::BindEdits()
{
    if (FEditLink || !modDataConnection)
        return;
    FEditLink = std::make_unique<EditLink>();
    FEditLink->changed = [this] { ReadEdits(); };
    FEditLink->SetDataSet(modDataConnection->GetTable(QStringLiteral("tbl_topics")));
    BreadCrumbTopic->SetDataSet(modDataConnection->GetTable(QStringLiteral("tbl_topics")));
}

// Called on each change in the topics table and on each change of topic. The fields are declared
// as plain line edits, but BuildKindPage creates both as TTopicFieldEdit, which is what makes the
// casts valid.
void TfrmTopicEditor::ReadEdits()
{
    const QString id = FHost->CurrentTopicId();
    const bool known = MlrTopics && !id.isEmpty();
    static_cast<TTopicFieldEdit*>(edSpecifyUrl)->Show(known ? MlrTopics->GetTopicUrlLink(id) : QString());
    static_cast<TTopicFieldEdit*>(edFilePath)->Show(known ? MlrTopics->GetTopicUrlFile(id) : QString());
}

void TfrmTopicEditor::EditFilePath()
{
    const QString filter = mlr::BuildDialogFilter({kAllDocumentsFilter, QStringLiteral("HTML file  (*.html;*.htm)|*.html;*.htm"),
                                              QStringLiteral("Text file  (*.txt)|*.txt"),
                                              QStringLiteral("Word document  (*.doc;*.docx;*.rtf)|*.doc;*.docx;*.rtf"),
                                              QStringLiteral("All Files  (*.*)|*.*")});
    const QString file = FHost->ExecuteOpenDialog(QStringLiteral("txt"), filter, 1);
    // Cancelling the dialog returns an empty name and leaves the field as it is.
    if (file.isEmpty())
        return;
    // Text set by code sends no editingFinished, so the value is posted by hand below.
    edFilePath->setText(file);
    edFilePath->setModified(true);
    static_cast<TTopicFieldEdit*>(edFilePath)->PostEditValue();
}

// ---------------------------------------------------------------- events

void TfrmTopicEditor::DoOnSettingsChanged()
{
    // Without the settings service both the breadcrumb and the ruler are hidden.
    const bool crumbs = FOptionsSettings && FOptionsSettings->GetShowBreadcrumb();
    BreadCrumbTopic->setVisible(crumbs);
    BreadCrumbTopic->setEnabled(crumbs);
    RVRuler->setVisible(FOptionsSettings && FOptionsSettings->GetShowRuler());
    ApplySpecialChars();
}

void TfrmTopicEditor::DoOnStyleTemplatesChanged()
{
    // The same conditions as in IsBusy. Reformatting a half loaded document is put off, and
    // ReloadTopicContent does it at its end when it finds the flag.
    if ((MlrProjects && MlrProjects->GetProjectBusy()) || FReloadingEditorContent || CreationMode() || FCreating) {
        FNeedChangeStyleTemplates = true;
        return;
    }
    ChangeStyleTemplates();
}

void TfrmTopicEditor::rvTopicContentChange()
{
    // Reloads, stores, the clear on hide and other changes of code are not the author's.
    if (IsBusy() || FHiding || FCodeChanges > 0)
        return;
    // Read by SaveContentToDb, which writes nothing without it. The project is marked as well,
    // since the new text so far exists just in this editor.
    FContentModified = true;
    if (MlrProjects)
        MlrProjects->SetProjectModified(true);
}

void TfrmTopicEditor::UpdateCurrentStyleTemplate()
{
    if (IsBusy() || !FHost->ActionModuleExists())
        return;
    // Stays -1 when no helper fills it in, and is passed on like that.
    int id = -1;
    QString name;
    if (MlrEditorHelper)
        MlrEditorHelper->GetCurrentStyleTemplateInfo(rvTopicContent, id, name);
    FHost->SetCurrentStyleTemplateId(id);
}

void TfrmTopicEditor::rvTopicContentCurTextStyleChanged()
{
    if (IsBusy())
        return;
    UpdateCurrentStyleTemplate();
    if (!FHost->MainWindowExists())
        return;
    // The character format under the caret is traced back to its entry in the style table, and the
    // font is read from there.
    const int no = TextStyleNoOf(rvTopicContent->Style(), rvTopicContent->currentCharFormat());
    const TextStyle& s = rvTopicContent->Style().Text(no);
    // Sizes are kept in half points: 23 becomes 11.5 points.
    FHost->ShowCurrentFont(s.fontFamily, s.sizeHalfPoints / 2.0);
}

void TfrmTopicEditor::rvTopicContentSelect()
{
    if (IsBusy() || FHiding)
        return;
    // Runs at each caret movement, so an exception is logged without a message box, which would
    // otherwise appear again and again.
    try {
        // The current item is looked up only beside an object character: walking the items
        // of a large document at every keystroke would cost more than the keystroke.
        const QTextCursor c = rvTopicContent->textCursor();
        QTextDocument* doc = rvTopicContent->document();
        // At position 0 there is no character before the caret, and a null character stands in for
        // it.
        const QChar before = c.position() > 0 ? doc->characterAt(c.position() - 1) : QChar();
        const QChar at = doc->characterAt(c.position());
        // Pictures and custom items take up one object character in the text. The caret can stand
        // on either side of it, so both neighbours are looked at.
        const bool besideObject = before == QChar::ObjectReplacementCharacter || at == QChar::ObjectReplacementCharacter;
        RichItem item;
        if (besideObject) {
            const RichItemRef current = rvTopicContent->CurrentItem();
            if (current.IsValid())
                item = rvTopicContent->Item(current);
        }
        const bool inTable = rvTopicContent->InnermostCell().has_value() || c.currentTable() != nullptr;
        // Both calls are made with true or false each time, so the tool tabs also disappear when
        // the caret leaves the table or picture.
        FHost->ShowTableTools(inTable);
        FHost->ShowPictureTools(besideObject && item.kind == RichItemKind::Picture);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TfrmTopicEditor.rvTopicContentSelect"));
    }
}

// Runs when the editor gets the focus. The editor is attached first, so the style and font shown
// next belong to the editor the commands act on. The spelling marks are then cleared and set up
// afresh.
void TfrmTopicEditor::rvTopicContentEnter()
{
    if (IsBusy())
        return;
    FPreviousItem = RichItemRef();
    AttachEditor(true);
    UpdateCurrentStyleTemplate();
    rvTopicContentCurTextStyleChanged();
    ClearLiveSpell();
    UpdateLiveSpell(QStringLiteral("TfrmTopicEditor.rvTopicContentEnter"));
}

// Runs when the focus leaves for good, and also from the host's callback before a modal window
// opens. The content is not stored here; a caller that wants that calls SaveContentToDb itself.
void TfrmTopicEditor::rvTopicContentExit()
{
    if (IsBusy())
        return;
    AttachEditor(false);
    ClearLiveSpell();
    UpdateLiveSpell(QStringLiteral("TfrmTopicEditor.rvTopicContentExit"));
}

void TfrmTopicEditor::rvTopicContentAfterPaste()
{
    TMlrRichViewEdit* rv = rvTopicContent;
    {
        // The inner block ends the update and restores the caret before the message below appears.
        rv->BeginUpdate();
        const QTextCursor kept = rv->textCursor();
        const auto done = qScopeGuard([&] {
            rv->setTextCursor(kept);
            rv->EndUpdate();
        });
        // Pasted pictures go into the library at once, not just at the next store.
        if (MlrEditorHelper)
            MlrEditorHelper->ImportImagesToLibrary(rv);
    }
    // Told once the editor shows what went in, each picture by the address the page gave it.
    const std::vector<RichPictureLeftOut>& leftOut = rv->PasteLeftOut();
    if (leftOut.empty() || !FSvcUserNotification)
        return;
    // Keeps the message short: with 13 pictures left out it lists 10 and adds a line for the other
    // 3.
    constexpr size_t kListed = 10;
    QStringList lines;
    for (size_t i = 0; i < leftOut.size() && i < kListed; ++i)
        lines << tr("%1 (%2)").arg(leftOut[i].source, leftOut[i].reason);
    if (leftOut.size() > kListed)
        lines << tr("and %n more", nullptr, int(leftOut.size() - kListed));
    FSvcUserNotification->NotifyUser(tr("These pictures of the pasted content couldn't be had and were left out:\n%1")
                                         .arg(lines.join(QLatin1Char('\n'))),
                                     mtWarning, MlrButton(mbOK));
}

// Shows the page for a topic kind. -1 has the kind read from the current topic, and without a
// topic it counts as 0. Numbers other than 1, 2 and 3 lead to the page with the text editor.
void TfrmTopicEditor::UpdateTopicKindPage(int aKind)
{
    const QString id = FHost->CurrentTopicId();
    const int kind = aKind == -1 ? (MlrTopics && !id.isEmpty() ? MlrTopics->GetTopicKind(id) : 0) : aKind;
    switch (kind) {
    case 1: pcTopicKind->setCurrentWidget(pcTabEmptyTopic); break;
    case 2: pcTopicKind->setCurrentWidget(pcTabLinkedToUrl); break;
    case 3: pcTopicKind->setCurrentWidget(pcTabLinkedToFile); break;
    default:
        pcTopicKind->setCurrentWidget(pcTabNormalTopic);
        // Attached without waiting for the focus, so ribbon commands can act on the text before
        // the author has clicked into it.
        AttachEditor(true);
        break;
    }
}

void TfrmTopicEditor::UpdateTopicHeaderKindLabel(int aKind)
{
    const QString id = FHost->CurrentTopicId();
    const int kind = aKind == -1 ? (MlrTopics && !id.isEmpty() ? MlrTopics->GetTopicHeaderKind(id) : 0) : aKind;
    // 1 is a custom title and 2 a hidden header. 0, an unknown number and a missing topic give the
    // standard text.
    lblTopicHeaderKind->setText(kind == 1 ? tr("Header displays a custom title.")
                                : kind == 2 ? tr("Header is hidden.")
                                            : tr("Header displays the topic's title."));
}

void TfrmTopicEditor::UpdateTopicFooterKindLabel(int aKind)
{
    const QString id = FHost->CurrentTopicId();
    // -1 reads the footer kind of the current topic; an event passes the new kind directly.
    const int kind = aKind == -1 ? (MlrTopics && !id.isEmpty() ? MlrTopics->GetTopicFooterKind(id) : 0) : aKind;
    lblTopicFooterKind->setText(kind == 1 ? tr("Footer displays a custom title.")
                                : kind == 2 ? tr("Footer is hidden.")
                                            : tr("Footer displays the project's copyright."));
}

// ---------------------------------------------------------------- links

void TfrmTopicEditor::RefuseLink(const QString& aTarget)
{
    if (FSvcUserNotification)
        FSvcUserNotification->NotifyUser(tr("The link can't be opened: \"%1\".").arg(aTarget), mtWarning, MlrButton(mbOK));
}

void TfrmTopicEditor::OpenFileLink(const QString& aTarget)
{
    // Resolved as inserted files are: a name that doesn't exist is taken relative to the
    // project file's folder.
    QString file = aTarget.trimmed();
    if (file.startsWith(QLatin1String("file:")))
        file = QUrl(file).toLocalFile();
    // A relative name is first tried against the working directory of the process. If docs/a.pdf
    // isn't found there and the project lies in /home/guide, it becomes /home/guide/docs/a.pdf.
    if (!QFileInfo(file).isFile() && MlrProjects && QFileInfo(file).isRelative())
        file = QFileInfo(MlrProjects->GetProjectName()).absoluteDir().filePath(file);
    // Only what a viewer shows: an existing regular file (a link is judged by what it
    // points at), never a program or a launcher.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    // The canonical path has its symbolic links resolved and is empty when the file doesn't exist,
    // which the test below makes use of.
    const QFileInfo real(canonical);
    // One of these bits is enough to refuse the file, whoever it allows to run it.
    const QFile::Permissions exec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser;
    // Launchers are told by their suffix, since a desktop file can be one without an executable
    // bit.
    const bool viewable = !canonical.isEmpty() && real.isFile() && !(real.permissions() & exec) &&
                          real.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) != 0;
    // The canonical path is opened, so it is the same file that was tested. A viewer that can't be
    // started is reported like a refused file, with the target as the link gives it.
    if (!viewable || !QDesktopServices::openUrl(QUrl::fromLocalFile(canonical)))
        RefuseLink(aTarget);
}

void TfrmTopicEditor::FollowLink(const QString& aTarget)
{
    if (!MlrEditorHelper)
        return;
    const TMlrHyperlinkInfo info = MlrEditorHelper->GetHyperlinkInfoFromString(aTarget);
    const TMlrDataCtrlGroups groups = AllDataCtrlGroups;
    // Data controls are held until the jump is finished. The guard releases them on each of the
    // returns below.
    if (modDataConnection)
        modDataConnection->BeginUpdateDataControls(groups);
    const auto done = qScopeGuard([&] {
        if (modDataConnection)
            modDataConnection->EndUpdateDataControls(groups);
    });
    const QString current = FHost->CurrentTopicId();
    switch (info.Kind) {
    case mlkTopic:
        if (!MlrUI)
            return;
        // A second parameter names a place inside the topic, which is shown after the switch.
        if (!info.Param2.isEmpty())
            MlrUI->SetCurrentTopicAndShowCheckpoint(info.Param1, info.Param2);
        else
            MlrUI->SetCurrentTopic(info.Param1);
        return;
    case mlkNavigation: {
        QString found;
        const QString& word = info.Param1;
        // Matters for previous and next only: it keeps the walk among topics with the same parent.
        const bool sibling = info.Param2 == QLatin1String("sibling");
        if (word == QLatin1String("default")) {
            found = MlrProjects ? MlrProjects->GetProjectDefaultTopic() : QString();
            // A project without a default topic leaves the reader on the current one.
            if (found.isEmpty())
                found = current;
        } else if (word == QLatin1String("first"))
            found = MlrTopics ? MlrTopics->GetTopicFirst() : QString();
        else if (word == QLatin1String("last"))
            found = MlrTopics ? MlrTopics->GetTopicLast() : QString();
        else if (word == QLatin1String("parent"))
            found = MlrTopics ? MlrTopics->GetTopicParent(current) : QString();
        else if (word == QLatin1String("previous") && MlrTopicsEx)
            found = sibling ? MlrTopicsEx->GetTopicPreviousSibblingGenerated(current, true) : MlrTopicsEx->GetTopicPreviousGenerated(current, true);
        else if (word == QLatin1String("next") && MlrTopicsEx)
            found = sibling ? MlrTopicsEx->GetTopicNextSibblingGenerated(current, true) : MlrTopicsEx->GetTopicNextGenerated(current, true);
        // The project topic is no generated topic: the walk answers it before the first one.
        if (!found.isEmpty() && found != ProjectTopicId && MlrUI)
            MlrUI->SetCurrentTopic(found);
        return;
    }
    case mlkInternetMail:
        // Mail addresses take the same way as web addresses, and a failure to open one is
        // reported.
        if (!FSvcUtils || !FSvcUtils->OpenWebBrowser(info.Param1))
            RefuseLink(info.Param1);
        return;
    case mlkFile: OpenFileLink(info.Param1); return;
    }
}

// ---------------------------------------------------------------- library items

void TfrmTopicEditor::DoOnLibraryItemCaptionChanged(const QString& anItemId, const QString& aNewCaption)
{
    TMlrRichViewEdit* rv = rvTopicContent;
    if (!rv)
        return;
    int changed = 0;
    ++FCodeChanges;
    rv->BeginUpdate();
    // Runs on the early return for a read-only document too. Layout and repaint are left out when
    // no item matched, which spares a large document the work.
    const auto done = qScopeGuard([&] {
        rv->EndUpdate();
        --FCodeChanges;
        if (changed > 0) {
            rv->viewport()->update();
            rv->Format();
        }
    });
    // Content that may not be changed is left alone, labels included.
    if (!rv->CanChange())
        return;
    // The walk changes items in place; the undo stack doesn't record a refresh of labels.
    QTextDocument* doc = rv->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    const auto undoBack = qScopeGuard([&] { doc->setUndoRedoEnabled(undo); });
    IterateRVItems(rv->Style(), RichData::Of(*doc), [&](RichItems& items, int index) {
        RichItem item = items.Item(index);
        const bool isPicture = item.kind == RichItemKind::Picture;
        if (item.kind == RichItemKind::Custom) {
            // The tag holds the id of the library item. The walk goes on after a match, because an
            // item can be inserted in several places.
            if (TMlrRVItemBase::TagAsString(item.tag) != anItemId)
                return true;
            auto object = RichItemRegistry::Global().Create(item);
            // Other kinds of custom items are passed over even with a matching tag. An unchanged
            // caption isn't written again and doesn't count as a change.
            if (!dynamic_cast<TMlrRVItemFromLib*>(object.get()) || item.text == aNewCaption)
                return true;
            item.text = aNewCaption;
            items.SetItem(index, item);
            ++changed;
        } else if (isPicture && (item.name == anItemId || item.tag == anItemId)) {
            // The graphic comes again from the library, through the picture-needed hook, at
            // the next layout; name, alignment and tag stay.
            ClearPictureCache(*doc, item.name);
            // The item itself stays the same, but it has to count: the layout that fetches the
            // graphic again runs only when something was counted.
            ++changed;
        }
        return true;
    });
}

QString TfrmTopicEditor::ItemHint(const RichItemRef& anItem)
{
    // The document may be half loaded at this moment, so the last text is given without looking at
    // it.
    if (IsBusy())
        return FPreviousHint;
    if (!anItem.IsValid()) {
        FPreviousHint.clear();
        FPreviousItem = RichItemRef();
        return FPreviousHint;
    }
    // The hint is asked for again and again while the mouse rests on an item. The answer is kept
    // so the library isn't searched each time.
    if (SameItem(anItem, FPreviousItem))
        return FPreviousHint;
    const RichItem item = rvTopicContent->Item(anItem);
    QString hint;
    if (item.kind == RichItemKind::Custom) {
        auto object = RichItemRegistry::Global().Create(item);
        // Title and description stand on lines of their own. A custom item that isn't one of the
        // editor's own classes gets no text here.
        if (auto* own = dynamic_cast<TMlrRVItemBase*>(object.get()))
            hint = own->GetHintText() + QStringLiteral("\r\n") + own->GetHintDescription();
    } else if (item.kind == RichItemKind::Picture && MlrLibraryItemsCache) {
        if (const TMlrLibraryItemsCacheInfo* cached = MlrLibraryItemsCache->GetItemFromCache(item.name))
            hint = cached->HintTitle + QStringLiteral("\r\n") + cached->HintDescription;
    }
    // An anchor is added below the item's own hint, or stands alone if there is none; an item that
    // carries the anchor intro then shows Anchor: intro.
    if (item.checkpoint) {
        if (!hint.isEmpty())
            hint += QStringLiteral("\r\n");
        hint += QStringLiteral("%1: %2").arg(tr("Anchor"), item.checkpoint->name);
    }
    FPreviousHint = hint;
    FPreviousItem = anItem;
    return FPreviousHint;
}

void TfrmTopicEditor::DoubleClickItem(const RichItemRef& anItem)
{
    if (!anItem.IsValid())
        return;
    const RichItem item = rvTopicContent->Item(anItem);
    QString id;
    // A picture has its library id in its name, a custom item in its tag.
    if (item.kind == RichItemKind::Picture)
        id = item.name;
    else if (item.kind == RichItemKind::Custom) {
        auto object = RichItemRegistry::Global().Create(item);
        // Image maps are known by their style number, the others by their class. Anything else
        // leaves the id empty and the double click without effect.
        if (item.styleNo == kMlrStyleImageMap || dynamic_cast<TMlrRVItemFromLib*>(object.get()))
            id = TMlrRVItemBase::TagAsString(item.tag);
    }
    if (id.isEmpty())
        return;
    auto& factory = TopicEditorFactories().LibraryItem;
    std::unique_ptr<IMlrLibraryItemWindow> window = factory ? factory() : nullptr;
    // A cancelled or failed edit leaves the document as it is, with no store and no reload.
    if (!window || !window->EditLibraryItem(id))
        return;
    TMlrRichViewEdit* rv = rvTopicContent;
    // The reload's change notification comes at the outer end of the update: still code's.
    ++FCodeChanges;
    rv->BeginUpdate();
    const int hscroll = rv->horizontalScrollBar()->value(), vscroll = rv->verticalScrollBar()->value();
    // Kept as numbers, because the reload replaces the whole text and a cursor held across it
    // would lose its place.
    const int anchor = rv->textCursor().anchor(), position = rv->textCursor().position();
    const auto done = qScopeGuard([&] {
        const int end = rv->document()->characterCount() - 1;
        QTextCursor c(rv->document());
        // The anchor is set first and the position after it, so a selection made backwards stays
        // backwards. Both are limited to the end, as the reloaded text can be shorter.
        c.setPosition(qMin(anchor, end));
        c.setPosition(qMin(position, end), QTextCursor::KeepAnchor);
        rv->setTextCursor(c);
        rv->horizontalScrollBar()->setValue(hscroll);
        rv->verticalScrollBar()->setValue(vscroll);
        rv->EndUpdate();
        --FCodeChanges;
    });
    // The reload reads from the table, so text typed since the last store has to be written first
    // or it would be lost.
    SaveContentToDb();
    ReloadTopicContent();
}

void TfrmTopicEditor::DoOnAutoCompletionNeeded(QObject* aSender, const QString& aTypedText)
{
    // The event reaches each subscriber, and typing in another editor is not meant for this one.
    if (aSender != rvTopicContent)
        return;
    Guarded(QStringLiteral("TfrmTopicEditor.DoOnAutoCompletionNeeded"), [&] {
        auto& factory = TopicEditorFactories().AutoCompletion;
        std::unique_ptr<IMlrAutoCompletionWindow> window = factory ? factory() : nullptr;
        if (!window)
            return;
        // The callback runs when the user picks an entry. By then the editor may have been
        // destroyed, and the guarded pointer is null.
        QPointer<TMlrRichViewEdit> rv = rvTopicContent;
        window->ShowAutoCompleteFor(rv, aTypedText, [this, rv](const TwinAutoCompletionAction& anAction) {
            if (!rv || !MlrEditor)
                return;
            if (!rv->textCursor().hasSelection()) {
                // The typed word is replaced: only the space delimits it.
                const QString delimiters = rv->Delimiters();
                rv->SetDelimiters(QStringLiteral(" "));
                const auto back = qScopeGuard([&] { rv->SetDelimiters(delimiters); });
                QTextCursor c = rv->textCursor();
                const int pos = c.position();
                const QString text = c.block().text();
                // Offsets are counted within the paragraph. In "see install now" with the caret at
                // 9 the loops stop at 4 and 11, so "install" is selected and the insertion
                // replaces it. A caret between two spaces selects nothing.
                int start = pos - c.block().position(), end = start;
                while (start > 0 && text.at(start - 1) != QLatin1Char(' '))
                    --start;
                while (end < text.size() && text.at(end) != QLatin1Char(' '))
                    ++end;
                c.setPosition(c.block().position() + start);
                c.setPosition(c.block().position() + end, QTextCursor::KeepAnchor);
                rv->setTextCursor(c);
            }
            switch (anAction.Mode) {
            // A topic link needs a text and an id. For a web link the text is both what is shown
            // and where it leads.
            case amInsertTopicLink: MlrEditor->InsertHyperLinkToTopicId(rv, anAction.Text, anAction.Id); break;
            case amInsertLibraryItem: MlrEditor->InsertLibraryItem(rv, anAction.Id, false); break;
            case amInsertHyperlink: MlrEditor->InsertHyperLinkToUrl(rv, anAction.Text, anAction.Text); break;
            }
            if (anAction.Mode != amInsertLibraryItem) {
                // The space after a link is plain text, not more of the link.
                RichStyle& style = rv->Style();
                // The current style without its link mark is looked up in the style table or added
                // to it, so the format set below belongs to a numbered style.
                TextStyle plain = style.Text(TextStyleNoOf(style, rv->currentCharFormat()));
                plain.jump = false;
                rv->setCurrentCharFormat(CharFormatOf(style, style.FindOrAddText(plain)));
            }
            // Follows each kind of insertion, so the author can go on typing the next word.
            rv->insertPlainText(QStringLiteral(" "));
        });
    });
}

// A single file with a document extension is inserted as text, anything else goes through the
// library import. One notes.docx is inserted, while a picture or two documents together open the
// import window. Returns false after telling the user that files couldn't be added.
bool TfrmTopicEditor::DropFiles(const QStringList& aFiles)
{
    bool result = false;
    const QString ext = aFiles.size() == 1 ? QFileInfo(aFiles.first()).suffix() : QString();
    if (aFiles.size() == 1 && FSvcStrings && !ext.isEmpty() && FSvcStrings->IsExtensionInDialogFilterList(QLatin1Char('.') + ext, kAllDocumentsFilter)) {
        rvTopicContent->BeginUpdate();
        const auto done = qScopeGuard([this] { rvTopicContent->EndUpdate(); });
        result = MlrEditor && MlrEditor->InsertFile(rvTopicContent, aFiles.first());
    } else {
        auto& factory = TopicEditorFactories().LibraryImport;
        std::unique_ptr<IMlrLibraryImportWindow> window = factory ? factory() : nullptr;
        if (!window)
            result = false;
        else if (!window->ShowImportForFiles(aFiles))
            result = true; // cancelled: nothing to say
        else {
            // An import that finished without a single item counts as a failure and leads to the
            // message below.
            const QStringList ids = window->LastImportedIds();
            result = !ids.isEmpty();
            // One update around the loop, so the editor redraws once for several items.
            rvTopicContent->BeginUpdate();
            const auto done = qScopeGuard([this] { rvTopicContent->EndUpdate(); });
            for (const QString& id : ids)
                if (MlrEditor)
                    MlrEditor->InsertLibraryItem(rvTopicContent, id, false);
        }
    }
    if (!result && FSvcUserNotification)
        FSvcUserNotification->NotifyUser(tr("Some imported files are not recognized by Manulore or already open by other programs. "
                                            "They couldn't be added to the topic."),
                                         mtWarning, MlrButton(mbOK));
    return result;
}

// ---------------------------------------------------------------- the editor's input

bool TfrmTopicEditor::DragOver(QEvent* event)
{
    // Used for entering and moving alike; Qt derives the enter event from the move event, so the
    // cast fits both.
    auto* e = static_cast<QDragMoveEvent*>(event);
    const QMimeData* mime = e->mimeData();
    if (FHost->IsLibraryTreeDrag(mime)) {
        if (rvTopicContent->isEnabled())
            rvTopicContent->setFocus(Qt::MouseFocusReason);
        // The caret follows the mouse, where the item would land.
        rvTopicContent->setTextCursor(rvTopicContent->cursorForPosition(e->position().toPoint()));
        // The caret jumps to the nearer edge of a word, since an item is not meant to land inside
        // one. Drop does the same, so the caret shown is where the item goes.
        SnapCaretToWordBoundary();
        e->acceptProposedAction();
        return true;
    }
    if (mime && mime->hasUrls()) {
        // One address that isn't a local file is enough to leave the whole drag to the editor.
        for (const QUrl& u : mime->urls())
            if (!u.isLocalFile())
                return false;
        e->acceptProposedAction();
        return true;
    }
    // Dragged text and the like are left to the editor's own handling.
    return false;
}

bool TfrmTopicEditor::Drop(QEvent* event)
{
    auto* e = static_cast<QDropEvent*>(event);
    const QMimeData* mime = e->mimeData();
    if (FHost->IsLibraryTreeDrag(mime)) {
        e->acceptProposedAction();
        // Taken but not carried out. Returning false would hand the drop to the editor, which
        // would try to insert it itself.
        if (IsBusy())
            return true;
        const QPoint p = e->position().toPoint();
        Guarded(QStringLiteral("TfrmTopicEditor.rvTopicContentDragDrop"), [&] {
            if (MlrEditor)
                MlrEditor->MoveCaretTo(rvTopicContent, p.x(), p.y());
            SnapCaretToWordBoundary();
            // Whatever the command inserts (each selected item) is one step to undo.
            rvTopicContent->BeginUndoGroup();
            const auto grouped = qScopeGuard([this] { rvTopicContent->EndUndoGroup(); });
            // The action reads the selection of the library tree and inserts at the caret, which
            // is why the caret was moved first.
            FHost->ExecuteAction(QStringLiteral("actnLibraryInsert"));
        });
        return true;
    }
    if (mime && mime->hasUrls()) {
        QStringList files;
        // Addresses that aren't local files are skipped here and the rest is used.
        for (const QUrl& u : mime->urls())
            if (u.isLocalFile())
                files << u.toLocalFile();
        if (files.isEmpty())
            return false;
        e->acceptProposedAction();
        Guarded(QStringLiteral("TfrmTopicEditor.rvTopicContentOleDropFiles"), [&] { DropFiles(files); });
        return true;
    }
    return false;
}

void TfrmTopicEditor::SnapCaretToWordBoundary()
{
    TMlrRichViewEdit* rv = rvTopicContent;
    QTextCursor c = rv->textCursor();
    if (c.hasSelection())
        return;
    const QTextBlock block = c.block();
    const QString text = block.text();
    const QString delimiters = rv->Delimiters();
    const int at = c.position() - block.position();
    const auto inWord = [&](int i) {
        // The range test also stops the two loops below at the ends of the paragraph.
        if (i < 0 || i >= text.size())
            return false;
        const QChar ch = text[i];
        return !ch.isSpace() && ch != QChar::ObjectReplacementCharacter && ch != QChar::LineSeparator && !delimiters.contains(ch);
    };
    // The caret is inside a word only if there are word characters on both sides. At the edge of a
    // word it stays where it is.
    if (inWord(at - 1) && inWord(at)) {
        int start = at, end = at;
        while (inWord(start - 1))
            --start;
        while (inWord(end))
            ++end;
        // The nearer edge wins and a tie goes to the start. In a word of 7 letters a caret after
        // the third moves to the start, as 3 is less than 4; after the fifth it moves to the end.
        c.setPosition(block.position() + (at - start <= end - at ? start : end));
        rv->setTextCursor(c);
    }
}

bool TfrmTopicEditor::eventFilter(QObject* watched, QEvent* event)
{
    // The editor pointer is tested because events can arrive before the controls are built. Events
    // of other widgets go to the base class.
    if (!rvTopicContent || (watched != rvTopicContent && watched != rvTopicContent->viewport()))
        return TfrmBase::eventFilter(watched, event);
    switch (event->type()) {
    // A menu or gallery dropped down from the ribbon takes the focus only while it is open,
    // and its command acts on this editor: the editor stays attached meanwhile.
    case QEvent::FocusIn:
        if (watched == rvTopicContent && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            Guarded(QStringLiteral("TfrmTopicEditor.rvTopicContentEnter"), [this] { rvTopicContentEnter(); });
        break;
    // The counterpart of FocusIn, with the same exception for menus, so each exit matches an
    // earlier enter.
    case QEvent::FocusOut:
        if (watched == rvTopicContent && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            Guarded(QStringLiteral("TfrmTopicEditor.rvTopicContentExit"), [this] { rvTopicContentExit(); });
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // True keeps the event from the editor. A drag that DragOver doesn't know goes on to the
        // editor's own handling.
        if (watched == rvTopicContent->viewport() && DragOver(event))
            return true;
        break;
    case QEvent::Drop:
        if (watched == rvTopicContent->viewport() && Drop(event))
            return true;
        break;
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (watched == rvTopicContent->viewport() && m->button() == Qt::RightButton) {
            // As in a word processor the menu is about the word clicked: a press outside
            // the selection moves the caret there, one inside keeps the selection to cut.
            const int at = rvTopicContent->cursorForPosition(m->position().toPoint()).position();
            QTextCursor c = rvTopicContent->textCursor();
            // Both ends belong to the selection, so a click right at its edge keeps it.
            if (!c.hasSelection() || at < c.selectionStart() || at > c.selectionEnd()) {
                c.setPosition(at);
                rvTopicContent->setTextCursor(c);
            }
            // The press itself goes on as usual; the menu opens on the release further down.
            break;
        }
        // A link is followed with Ctrl and the left button. A plain click has to place the caret,
        // or the text of a link couldn't be edited.
        if (watched != rvTopicContent->viewport() || m->button() != Qt::LeftButton || !(m->modifiers() & Qt::ControlModifier))
            break;
        const RichItemRef ref = rvTopicContent->ItemAt(m->position().toPoint());
        if (!ref.IsValid())
            break;
        const RichItem item = rvTopicContent->Item(ref);
        QString target = LinkTargetOf(rvTopicContent->Style(), item);
        // Custom items have no link in their text style; their target is stored in the tag.
        if (target.isEmpty() && item.kind == RichItemKind::Custom)
            target = TMlrRVItemBase::TargetAsString(item.tag);
        if (target.isEmpty())
            break;
        Guarded(QStringLiteral("TfrmTopicEditor.rvTopicContentJump"), [&] { FollowLink(target); });
        // The editor doesn't see this click, so it can't move the caret in a document the jump may
        // have replaced.
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (watched != rvTopicContent->viewport() || IsBusy())
            break;
        const RichItemRef ref = rvTopicContent->ItemAt(m->position().toPoint());
        if (!ref.IsValid())
            break;
        const RichItem item = rvTopicContent->Item(ref);
        // On ordinary text the double click stays with the editor, which selects the word.
        if (item.kind != RichItemKind::Picture && item.kind != RichItemKind::Custom)
            break;
        Guarded(QStringLiteral("TfrmTopicEditor.rvTopicContentRVMouseDown"), [&] { DoubleClickItem(ref); });
        // Keeps the editor from handling the double click as well, after the item's window has
        // closed and the topic may have been reloaded.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (watched == rvTopicContent->viewport() && m->button() == Qt::RightButton) {
            // The press has already moved the caret to the clicked word, so the menu's commands
            // refer to it.
            Guarded(QStringLiteral("TfrmTopicEditor.rvTopicContentRVMouseUp"),
                    [&] { FHost->PopupRVMenu(rvTopicContent, m->globalPosition().toPoint()); });
        }
        break;
    }
    default: break;
    }
    return TfrmBase::eventFilter(watched, event);
}
