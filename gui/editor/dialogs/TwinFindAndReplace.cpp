/*
 * Runs find and replace requests typed into a tool window, either step by step in the topic editor
 * or over whole topics at once. Each command builds a new engine from the controls through
 * CheckRequest, which also adds the replacement and the stretch to search. FindNext selects
 * matches in the editor and can walk from topic to topic; FindAll hands its result list to the
 * host, reloads the editor and closes the window. Both let events through while they cross topics,
 * so FBusy bars a second command and FStop, set by a close or hide, ends the loop.
 */
#include "gui/editor/dialogs/TwinFindAndReplace.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/editor/dialogs/TMlrTreeCopyView.h"
#include "gui/platform/dataaware/TMlrDbTreeModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

TwinFindAndReplace* winFindAndReplace = nullptr;

namespace {

TMlrRichViewEdit* TopicEditor() { return DialogHost() ? DialogHost()->TopicEditor() : nullptr; }

QString CurrentTopic() { return DialogHost() ? DialogHost()->CurrentTopicId() : QString(); }

// The text of a stretch of the document; none when the document no longer reaches so far.
std::optional<QString> StretchText(QTextDocument& aDocument, const TMlrFindRange& aRange)
{
    // characterCount includes the closing paragraph mark, so a document holding "abc" counts 4 and
    // its last cursor position is 3. A negative End means up to that position.
    const int last = aDocument.characterCount() - 1;
    const int end = aRange.End < 0 ? last : aRange.End;
    if (aRange.Start < 0 || aRange.Start > end || end > last)
        return std::nullopt;
    QTextCursor c(&aDocument);
    c.setPosition(aRange.Start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    return c.selectedText();
}

} // namespace

TwinFindAndReplace::TwinFindAndReplace(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winFindAndReplace"))
{
    setWindowTitle(tr("Find and Replace..."));
    setWindowFlag(Qt::Tool, true);
    setModal(false);
    SetHeader(tr("Find and replace text"), tr("Specify the find and replace options"), 30);
    Body()->addWidget(new QLabel(tr("Find text :"), this));
    edFind = new QPlainTextEdit(this);
    edFind->setFixedHeight(52);
    Body()->addWidget(edFind);
    pcReplace = new QTabWidget(this);
    auto* textPage = new QWidget(pcReplace);
    auto* tl = new QVBoxLayout(textPage);
    tl->addWidget(new QLabel(tr("Replace with :"), textPage));
    edReplace = new QPlainTextEdit(textPage);
    tl->addWidget(edReplace);
    pcReplace->addTab(textPage, tr("Text"));
    tvLibraryItems = new TMlrTreeCopyView(pcReplace);
    pcReplace->addTab(tvLibraryItems, tr("Library item"));
    Body()->addWidget(pcReplace, 1);

    auto* options = new QHBoxLayout();
    auto* optionBox = new QGroupBox(tr("Options"), this);
    auto* ol = new QVBoxLayout(optionBox);
    cbMatchCase = new QCheckBox(tr("Match case"), optionBox);
    cbMatchWord = new QCheckBox(tr("Match whole word"), optionBox);
    cbSearchForward = new QCheckBox(tr("Search forward"), optionBox);
    cbSearchForward->setChecked(true);
    ol->addWidget(cbMatchCase);
    ol->addWidget(cbMatchWord);
    ol->addWidget(cbSearchForward);
    auto* scopeBox = new QGroupBox(tr("Scope"), this);
    auto* sl = new QVBoxLayout(scopeBox);
    rbCurrentDocument = new QRadioButton(tr("Current Document"), scopeBox);
    rbSelection = new QRadioButton(tr("Selection"), scopeBox);
    rbEntireProject = new QRadioButton(tr("Entire Project"), scopeBox);
    rbCurrentDocument->setChecked(true);
    sl->addWidget(rbCurrentDocument);
    sl->addWidget(rbSelection);
    sl->addWidget(rbEntireProject);
    sl->addStretch();
    options->addWidget(optionBox);
    options->addWidget(scopeBox);
    Body()->addLayout(options);
    pbProgress = new QProgressBar(this);
    pbProgress->setVisible(false);
    Body()->addWidget(pbProgress);

    auto* buttons = new QHBoxLayout();
    btnFindNext = new QPushButton(tr("Find Next"), this);
    btnFindAll = new QPushButton(tr("Find All"), this);
    btnReplace = new QPushButton(tr("Replace"), this);
    btnReplaceAll = new QPushButton(tr("Replace All"), this);
    btnClose = new QPushButton(tr("Close"), this);
    for (QPushButton* b : {btnFindNext, btnFindAll, btnReplace, btnReplaceAll, btnClose})
        buttons->addWidget(b);
    Body()->addLayout(buttons);

    // The height is the window's size hint with the tabs' part replaced by 110, but at least 360:
    // a hint of 500 with 200 for the tabs gives 410, and the library page then gets 530.
    FSizeText = std::max(sizeHint().height() - pcReplace->sizeHint().height() + 110, 360);
    FSizeLibItem = FSizeText + 120;
    resize(520, FSizeText);
    setMinimumWidth(480);

    connect(pcReplace, &QTabWidget::currentChanged, this, [this](int page) { resize(width(), page == 1 ? FSizeLibItem : FSizeText); });
    connect(btnFindNext, &QPushButton::clicked, this, [this] { FindNext(false); });
    connect(btnReplace, &QPushButton::clicked, this, [this] { FindNext(true); });
    connect(btnFindAll, &QPushButton::clicked, this, [this] { FindAll(false); });
    connect(btnReplaceAll, &QPushButton::clicked, this, [this] { FindAll(true); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

TMlrFindReplaceEngine TwinFindAndReplace::Engine() const
{
    TMlrFindReplaceEngine e;
    e.FindText = edFind->toPlainText();
    e.MatchCase = cbMatchCase->isChecked();
    e.MatchWholeWord = cbMatchWord->isChecked();
    e.SearchForward = cbSearchForward->isChecked();
    return e;
}

TwinFindAndReplace::TScope TwinFindAndReplace::Scope() const
{
    if (rbEntireProject->isChecked())
        return TScope::EntireProject;
    return rbSelection->isChecked() ? TScope::Selection : TScope::CurrentDocument;
}

void TwinFindAndReplace::Open(bool toReplace)
{
    // show() runs showEvent only for a window that was hidden; one already open needs its page set
    // back here. The focus is set last because showEvent puts it in edFind.
    show();
    raise();
    activateWindow();
    pcReplace->setCurrentIndex(0);
    btnFindNext->setDefault(!toReplace);
    btnReplace->setDefault(toReplace);
    QPlainTextEdit* focus = toReplace && !edFind->toPlainText().isEmpty() ? edReplace : edFind;
    focus->selectAll();
    focus->setFocus();
}

// Sets the engine's range from the remembered stretch or from a new selection. With 10 to 50
// selected, a first search may select a match at 14 to 17; the next call finds just that
// selection, so it goes on in 10 to 50. Had the user selected 20 to 30 meanwhile, that would
// become the stretch.
bool TwinFindAndReplace::TakeStretch(TMlrFindReplaceEngine& anEngine, bool& isFresh)
{
    isFresh = false;
    TMlrRichViewEdit* rv = TopicEditor();
    QTextDocument* doc = rv ? &rv->Document() : nullptr;
    const QTextCursor c = rv ? rv->textCursor() : QTextCursor();
    // The editor's one document serves every topic, and a reload of the same topic may bring
    // the same text: only a selection (or caret) just as the last command left it, over the
    // same text, goes on with the stretch.
    const bool kept = doc && FStretch.document == doc && FStretch.topicId == CurrentTopic() && FStretch.text &&
                      c.selectionStart() == FStretch.selStart && c.selectionEnd() == FStretch.selEnd &&
                      StretchText(*doc, FStretch.range) == FStretch.text;
    if (doc && c.hasSelection() && !kept) {
        // The -1 positions match no real selection, so a stretch counts as kept only after
        // KeepStretch has noted how the command left the editor.
        FStretch = TStretch{CurrentTopic(), doc, TMlrFindRange{c.selectionStart(), c.selectionEnd()}, std::nullopt, -1, -1};
        FStretch.text = StretchText(*doc, FStretch.range);
        isFresh = true;
    } else if (!kept) {
        MlrDialogError(tr("No text is selected in the topic. Select the text to search in, or choose another scope."));
        return false;
    }
    anEngine.Range = FStretch.range;
    return true;
}

// Has to follow each step-by-step search in a selection, found or not. The range is taken back
// from the engine and the text read anew, since a replacement can change both length and content.
void TwinFindAndReplace::KeepStretch(const TMlrFindReplaceEngine& anEngine)
{
    TMlrRichViewEdit* rv = TopicEditor();
    if (!rv || FStretch.document != &rv->Document())
        return;
    FStretch.range = anEngine.Range;
    FStretch.text = StretchText(rv->Document(), FStretch.range);
    FStretch.selStart = rv->textCursor().selectionStart();
    FStretch.selEnd = rv->textCursor().selectionEnd();
}

// Fills anEngine afresh, so nothing of an earlier request stays in it. The general check comes
// before TakeStretch, so a request refused there leaves the remembered stretch as it was.
bool TwinFindAndReplace::CheckRequest(TMlrFindReplaceEngine& anEngine, bool doReplace, bool* isFresh)
{
    anEngine = Engine();
    if (MlrRefuseClose(anEngine.CheckRequest(Scope() != TScope::EntireProject, CurrentTopic())))
        return false;
    bool fresh = false;
    if (Scope() == TScope::Selection && !TakeStretch(anEngine, fresh))
        return false;
    if (isFresh)
        *isFresh = fresh;
    if (doReplace) {
        anEngine.ReplaceWith = pcReplace->currentIndex() == 0 ? TMlrReplaceWith::Text : TMlrReplaceWith::LibraryItem;
        anEngine.ReplaceText = edReplace->toPlainText();
        anEngine.LibraryItemId = tvLibraryItems->FocusedId();
    }
    return true;
}

// Close stays enabled during a run: it is how the user stops it.
void TwinFindAndReplace::SetBusy(bool aBusy)
{
    FBusy = aBusy;
    for (QPushButton* b : {btnFindNext, btnFindAll, btnReplace, btnReplaceAll})
        b->setEnabled(!aBusy);
}

void TwinFindAndReplace::FindAll(bool doReplace)
{
    TMlrFindReplaceEngine e;
    // FBusy is tested besides the disabled buttons because FindAll and FindNext are public and
    // could be called from elsewhere while events are processed.
    if (FBusy || !CheckRequest(e, doReplace))
        return;
    // The search works on stored contents, so text still being edited has to be stored first.
    if (IMlrDialogHost* host = DialogHost())
        host->SaveCurrentFrame();
    FStop = false;
    SetBusy(true);
    // Covers the early return below as well, so the buttons can't stay disabled.
    const auto done = qScopeGuard([this] {
        pbProgress->setVisible(false);
        SetBusy(false);
    });
    TMlrFindResults results;
    if (Scope() != TScope::EntireProject) {
        // The editor is reloaded below: the stretch searched is gone with its selection.
        FStretch = {};
        results = e.SearchTopic(CurrentTopic());
    } else {
        const QStringList ids = TMlrFindReplaceEngine::ProjectTopicIds();
        pbProgress->setRange(0, int(ids.size()));
        pbProgress->setValue(0);
        pbProgress->setVisible(true);
        // Processing events lets a click on Close arrive here; closeEvent then sets FStop, and the
        // false result tells the engine to stop.
        results = e.SearchTopics(ids, [this](int aDone, int) {
            pbProgress->setValue(aDone);
            QApplication::processEvents();
            return !FStop;
        });
    }
    // The project can have been closed by those events; the results would then name topics that
    // are gone.
    if (!TMlrFindReplaceEngine::ProjectOpen())
        return;
    ShowResults(results);
    // Replace All changes the stored contents, not the editor, so the shown topic has to be loaded
    // again.
    if (IMlrDialogHost* host = DialogHost())
        host->ReloadShownTopicEditor();
    close();
}

void TwinFindAndReplace::ShowResults(const TMlrFindResults& aResults)
{
    if (!DialogHost())
        return;
    // The callback holds aResults by reference and so must run before this method returns. The
    // first entry is the header and carries no UserRole data, which sets it apart from the
    // results.
    DialogHost()->ShowFindResults([&aResults](QListWidget& aList) {
        aList.addItem(TMlrFindReplaceEngine::HeaderLine(int(aResults.size())));
        for (const TMlrFindResult& r : aResults) {
            auto* line = new QListWidgetItem(TMlrFindReplaceEngine::ResultLine(r), &aList);
            line->setData(Qt::UserRole, QVariantMap{{QStringLiteral("NodeId"), r.NodeId},
                                                    {QStringLiteral("NodeCaption"), r.NodeCaption},
                                                    {QStringLiteral("SelLine"), r.SelLine},
                                                    {QStringLiteral("SelColumn"), r.SelColumn},
                                                    {QStringLiteral("SelStart"), r.SelStart},
                                                    {QStringLiteral("SelLength"), r.SelLength}});
        }
    });
}

void TwinFindAndReplace::FindNext(bool doReplace)
{
    TMlrFindReplaceEngine e;
    bool fresh = false;
    if (FBusy || !CheckRequest(e, doReplace, &fresh))
        return;
    FStop = false;
    SetBusy(true);
    const auto done = qScopeGuard([this] { SetBusy(false); });
    const auto searchHere = [&](bool fromRangeEdge) -> bool {
        TMlrRichViewEdit* rv = TopicEditor();
        if (!rv || !MlrTopics || MlrTopics->GetTopicKind(CurrentTopic()) != tkNormal)
            return false;
        if (!e.FindInEditor(*rv, doReplace, fromRangeEdge))
            return false;
        rv->setFocus();
        return true;
    };
    // The flag is true only for a stretch just taken; a kept stretch and the other scopes pass
    // false.
    bool found = searchHere(fresh);
    if (Scope() == TScope::Selection)
        KeepStretch(e);
    // Project, topics and host are tested on each pass, since the events processed in the loop can
    // take any of them away.
    while (!found && Scope() == TScope::EntireProject && !FStop && TMlrFindReplaceEngine::ProjectOpen() && MlrTopics && DialogHost()) {
        const QString here = CurrentTopic();
        const QString next = e.SearchForward ? MlrTopics->GetTopicNext(here) : MlrTopics->GetTopicPrevious(here);
        if (next.isEmpty() || next == ProjectTopicId || next == NoParentId || next == here || !DialogHost()->SetCurrentTopic(next))
            break;
        QApplication::processEvents();
        TMlrRichViewEdit* rv = TopicEditor();
        // Backwards, the search has to start behind the last character; from the start of the new
        // topic there would be nothing before the caret to find.
        if (!e.SearchForward && rv && MlrEditor && MlrTopics->GetTopicKind(next) == tkNormal)
            MlrEditor->MoveCarretToEnd(rv);
        else if (rv)
            rv->moveCursor(QTextCursor::Start);
        found = searchHere(false);
    }
    // A replace that finds nothing, or a run the user stopped, ends without a message.
    if (!found && !doReplace && !FStop)
        MlrDialogNotify(tr("%1 has finished searching the project.").arg(QStringLiteral("Manulore")), mtInformation, MlrButton(mbOK));
}

void TwinFindAndReplace::showEvent(QShowEvent* event)
{
    TMlrForm::showEvent(event);
    IMlrDialogHost* host = DialogHost();
    const mlr::dataaware::TMlrDbTreeModel* source = host ? host->TreeModel(IMlrDialogHost::Tree::Library) : nullptr;
    // The number stored with each copied row is its kind, which NodeIcon later turns into the
    // picture.
    tvLibraryItems->CopyFrom(source, mlr::dataaware::TMlrDbTreeModel::IdRole, [source](const QModelIndex& i) {
        return source->FieldValue(i, QStringLiteral("kind")).toInt();
    });
    if (auto icons = host ? host->TreeIcons(IMlrDialogHost::Tree::Library) : nullptr)
        tvLibraryItems->NodeIcon = [this, icons](const QModelIndex& i) { return icons(tvLibraryItems->NumberOf(i)); };
    tvLibraryItems->Model().sort(0);
    tvLibraryItems->expandAll();
    pcReplace->setCurrentIndex(0);
    edFind->selectAll();
    edFind->setFocus();
}

void TwinFindAndReplace::closeEvent(QCloseEvent* event)
{
    // Only a flag is set: the running loop sees it after its processEvents call and ends by
    // itself.
    FStop = true;
    TMlrForm::closeEvent(event);
}

void TwinFindAndReplace::hideEvent(QHideEvent* event)
{
    // Hiding the window by another way than a close, such as hide(), has to stop a run too.
    FStop = true;
    TMlrForm::hideEvent(event);
}
