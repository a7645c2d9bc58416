/*
 * Edits one rich-text document, from a file or a byte array, in a modal window with its own tool
 * bars. Loading fills the editor and resets the changed mark, the window runs, and done decides
 * whether to save before it lets the window close. The dialog host is given the editor when focus
 * enters it, and is told to let go when focus leaves both the editor and the bars. FLoading and
 * FUpdatingFontCombo keep changes made by the code from being taken for the user's.
 */
#include "gui/editor/dialogs/TwinEditorPopup.h"
#include "gui/platform/richtext/RichLiveSpell.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/common/MlrException.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/IMlrTopicEditorWindows.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/platform/richactions/RichActionForms.h"
#include "gui/platform/richactions/RichActions.h"
#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

using namespace mlr::richtext;

namespace {

// Null without a dialog host, so each caller tests the result and can do without the command.
QAction* Command(const QString& aName) { return DialogHost() ? DialogHost()->FindAction(aName) : nullptr; }

// The factory is asked again on each call, and the answer is null when none is set; callers must
// test it and treat spelling as switched off.
IMlrSpellChecker* SpellChecker()
{
    auto& f = TopicEditorFactories().Dictionaries;
    return f ? f() : nullptr;
}

// The word under a point of the editor's viewport, selected by the returned cursor.
QTextCursor WordAt(TMlrRichViewEdit& anEditor, const QPoint& aViewportPoint)
{
    QTextCursor c = anEditor.cursorForPosition(aViewportPoint);
    c.select(QTextCursor::WordUnderCursor);
    return c;
}

} // namespace

TwinEditorPopup::TwinEditorPopup(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winEditorPopup"))
{
    setWindowTitle(tr("Content Editor"));
    SetHeader(tr("Content Editor"), tr("Edit and format the content of the field."));
    Beep = [] { QApplication::beep(); };

    tbMain = new QToolBar(tr("Main"), this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbSecondary = new QToolBar(tr("Secondary"), this);
    tbSecondary->setObjectName(QStringLiteral("tbSecondary"));
    for (QToolBar* bar : {tbMain, tbSecondary}) {
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        Body()->addWidget(bar);
    }

    cmbFontName = new QFontComboBox(tbMain);
    cmbFontName->setObjectName(QStringLiteral("cmbFontName"));
    cmbFontName->setEditable(true);
    cmbFontSize = new QComboBox(tbMain);
    cmbFontSize->setObjectName(QStringLiteral("cmbFontSize"));
    cmbFontSize->setEditable(true);
    // A size typed by hand doesn't become a new entry of the list.
    cmbFontSize->setInsertPolicy(QComboBox::NoInsert);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        cmbFontSize->addItem(QString::number(size));
    cmbFontSize->setMinimumContentsLength(4);
    tbMain->addWidget(cmbFontName);
    tbMain->addWidget(cmbFontSize);
    AddCommands(tbMain, {"rvActionFontBold", "rvActionFontItalic", "rvActionFontUnderline", "rvActionFontStrikeout",
                         "rvActionSubscript", "rvActionSuperscript", "", "rvActionFontGrowOnePoint", "rvActionFontShrinkOnePoint",
                         "rvActionFontEx", "", "rvActionTextColorStandard", "rvActionFontHighlightStandard"});
    mnuSystemVariables = new QMenu(this);
    barBtnInsertSytemVariable = new QToolButton(tbSecondary);
    barBtnInsertSytemVariable->setObjectName(QStringLiteral("barBtnInsertSytemVariable"));
    barBtnInsertSytemVariable->setPopupMode(QToolButton::InstantPopup);
    barBtnInsertSytemVariable->setMenu(mnuSystemVariables);
    // Only the text and the picture are borrowed from the command. The button doesn't run it,
    // because a click has to open the menu of variables.
    if (QAction* variable = Command(QStringLiteral("actnInsertVariable"))) {
        barBtnInsertSytemVariable->setText(variable->text());
        barBtnInsertSytemVariable->setIcon(variable->icon());
    } else {
        barBtnInsertSytemVariable->setText(tr("Insert variable"));
    }
    barBtnInsertSytemVariable->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The sub-menu leads the bar: the pack's commands have no pictures yet, so their
    // captions overflow into the bar's extension first.
    FSystemVariables = tbSecondary->addWidget(barBtnInsertSytemVariable);
    AddCommands(tbSecondary, {"rvActionAlignLeft", "rvActionAlignCenter", "rvActionAlignRight", "rvActionAlignJustify", "",
                              "rvActionParagraph", "rvActionParaBorder", "rvActionParaBullets", "rvActionParaNumbering",
                              "rvActionIndentDec", "rvActionIndentInc", "", "rvActionInsertHyperlink", "rvActionInsertTable",
                              "rvActionInsertPictureStandard", "rvActionInsertSymbol", "rvActionInsertHLine",
                              "rvActionInsertPageBreak", "", "actnSelectAll"});

    rvEditor = new TMlrRichViewEdit(this);
    rvEditor->setObjectName(QStringLiteral("rvEditor"));
    // The shared setup comes first, so that the settings below have the last word for this window.
    if (MlrEditorHelper)
        MlrEditorHelper->SetupEditorProperties(rvEditor);
    rvEditor->SetUndoLimit(-1);
    // Tabs are typed into the text; none of the view options apply.
    rvEditor->SetOptions({});
    rvEditor->setTabChangesFocus(false);
    // Qt then opens no context menu of its own; the menu of this window is opened from eventFilter
    // when the right button is released.
    rvEditor->setContextMenuPolicy(Qt::PreventContextMenu);
    rvEditor->LiveSpell().isMisspelled = [this](const QString& aWord) { return rvEditorSpellingCheck(aWord); };
    Body()->addWidget(rvEditor, 1);
    RVPopupMenu = new QMenu(this);
    RVPopupMenu->setObjectName(QStringLiteral("RVPopupMenu"));

    Body()->addLayout(MlrOkCancelRow(this, btnOk, btnCancel));
    // OK must not be the button that Enter presses: in the font boxes Enter confirms a name or a
    // size, and it shouldn't close the window as well.
    btnOk->setAutoDefault(false);
    btnOk->setDefault(false);
    resize(720, 480);

    // In a Qt text edit the mouse events go to the viewport, so a filter on the editor itself
    // wouldn't see them.
    rvEditor->viewport()->installEventFilter(this);
    // This signal reports each focus change in the whole program, not just in this window, which
    // is why FocusMoved has to sort them out. With this window as the context object, the
    // connection ends when the window is destroyed.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* aNow) { MlrDialogGuarded(QStringLiteral("TwinEditorPopup.rvEditorEnterExit"), [&] { FocusMoved(aNow); }); });
    // Loading changes the text too; without the test a freshly opened document would count as
    // modified.
    connect(rvEditor, &MlrRichView::Changed, this, [this] {
        if (!FLoading)
            FModified = true;
    });
    connect(rvEditor, &QTextEdit::currentCharFormatChanged, this, [this] { rvEditorCurTextStyleChanged(); });
    connect(cmbFontName, &QComboBox::textActivated, this,
            [this](const QString& t) { MlrDialogGuarded(QStringLiteral("TwinEditorPopup.barCmbFontNameChange"), [&] { FontNameChanged(t); }); });
    connect(cmbFontSize, &QComboBox::textActivated, this,
            [this](const QString& t) { MlrDialogGuarded(QStringLiteral("TwinEditorPopup.barCmbFontSizeChange"), [&] { FontSizeChanged(t); }); });
    FillSystemVariables();
}

// The window can be destroyed without having been closed through done, and the host must not keep
// a pointer to the editor. The editor still exists here, since child widgets are deleted later, by
// the base class.
TwinEditorPopup::~TwinEditorPopup()
{
    if (IMlrDialogHost* host = DialogHost())
        host->DetachEditor(rvEditor);
}

// An empty name stands for a separator. Names that the host doesn't know are skipped, so a bar can
// be shorter than its list.
void TwinEditorPopup::AddCommands(QToolBar* aBar, const QStringList& aNames)
{
    for (const QString& name : aNames) {
        if (name.isEmpty()) {
            aBar->addSeparator();
            continue;
        }
        if (QAction* a = Command(name))
            aBar->addAction(a);
    }
}

// ---------------------------------------------------------------- loading and saving

int TwinEditorPopup::EditFile(const QString& aDocumentFile, bool isSnippetMode)
{
    return LoadFile(aDocumentFile, isSnippetMode) ? Run() : Refused();
}

int TwinEditorPopup::EditStream(QByteArray& aDocumentStream, bool isSnippetMode)
{
    return LoadStream(aDocumentStream, isSnippetMode) ? Run() : Refused();
}

int TwinEditorPopup::Refused()
{
    // Never shown, so never closed: the hyperlink command gets the program's dialog back
    // here.
    if (IMlrDialogHost* host = DialogHost())
        host->SetHyperlinkUseStandardAction(false);
    return mrCancel;
}

bool TwinEditorPopup::LoadFile(const QString& aDocumentFile, bool isSnippetMode)
{
    // The mode changes a setting of the host even before the document is read, so a failed load
    // has to be followed by Refused, as the two edit calls do.
    SetSnippetMode(isSnippetMode);
    model.SetDocumentFile(aDocumentFile);
    return Load();
}

bool TwinEditorPopup::LoadStream(QByteArray& aDocumentStream, bool isSnippetMode)
{
    SetSnippetMode(isSnippetMode);
    // The model gets the address of the caller's array, so the array must stay alive until the
    // window is finished. EditStream meets this by returning only after the modal run.
    model.SetDocumentStream(&aDocumentStream);
    return Load();
}

int TwinEditorPopup::Run() { return exec() == QDialog::Accepted ? mrOk : mrCancel; }

bool TwinEditorPopup::Load()
{
    QByteArray bytes;
    QString error;
    // Read before the editor is touched: when reading fails, the previous content and the changed
    // mark stay as they were.
    if (!model.ReadDocument(bytes, error)) {
        MlrDialogError(error);
        return false;
    }
    FLoading = true;
    rvEditor->BeginUpdate();
    // Runs on each way out below: loaded, empty or failed. FLoading falls only after formatting,
    // so changes signalled by Format aren't counted as edits, and the changed mark is reset last.
    const auto end = qScopeGuard([this] {
        rvEditor->Format();
        rvEditor->EndUpdate();
        FLoading = false;
        FModified = false;
    });
    if (MlrEditor)
        MlrEditor->Clear(rvEditor);
    RichStyle& style = rvEditor->Style();
    // Clears the style tables as well as the text, so that styles of earlier content don't mix
    // with those of the document about to be loaded.
    style.ResetStyles();
    style.ClearListStyles();
    style.AssignStyleTemplates({});
    // No bytes means a new, empty document and is a success; the stream reader isn't asked to read
    // nothing.
    if (bytes.isEmpty())
        return true;
    try {
        rvEditor->LoadFromStream(bytes);
    } catch (const std::exception& e) {
        // The stored document stays as it is: nothing is shown, nothing written over it.
        MlrDialogError(tr("The content can't be edited: %1").arg(mlr::ExceptionMessage(e)));
        return false;
    }
    return true;
}

bool TwinEditorPopup::Save()
{
    // Pictures known by name only take their bytes along: the document may be read where
    // the name means nothing.
    QByteArray bytes;
    QString error;
    try {
        EmbedPictureData(rvEditor->Document(), rvEditor->Style(),
                         [this](const RichItem& anItem) { return GraphicOf(rvEditor->Document(), anItem); });
        // The bytes are built completely before the model writes them, so an exception on the way
        // can't leave a half-written document.
        bytes = rvEditor->SaveToStream({.savePictureData = true});
    } catch (const std::exception& e) {
        // Nothing is written: the stored document stays whole, the window open.
        MlrDialogError(mlr::ExceptionMessage(e));
        return false;
    }
    if (!model.WriteDocument(bytes, error)) {
        MlrDialogError(error);
        return false;
    }
    // Reset only once the write has succeeded; after a failure the changes still count as unsaved.
    FModified = false;
    return true;
}

// OK, Cancel, Escape and the window's close button all end up here in a Qt dialog, so this is the
// one place that decides about saving. The question is passed as a function, and appears only if
// OnClose calls it.
void TwinEditorPopup::done(int r)
{
    using Step = TwinEditorPopupModel::CloseStep;
    const Step step = TwinEditorPopupModel::OnClose(r == QDialog::Accepted, FModified, [] {
        return MlrDialogNotify(TwinEditorPopupModel::SaveQuestion(), mtConfirmation,
                               MlrButton(mbYes) | MlrButton(mbNo) | MlrButton(mbCancel));
    });
    // Save runs only for SaveAndClose. If it fails, or the step is Stay, the base class isn't
    // called, so the window stays open with its text and the focus returns to the editor.
    if (step == Step::Stay || (step == Step::SaveAndClose && !Save())) {
        rvEditor->setFocus();
        return;
    }
    // Undoes what the window changed in the host, before the base class ends the modal run and the
    // caller continues.
    if (IMlrDialogHost* host = DialogHost()) {
        host->DetachEditor(rvEditor);
        host->SetHyperlinkUseStandardAction(false);
    }
    TMlrForm::done(r);
}

// Snippet mode hides the variables button and leaves the hyperlink command on the program's
// dialog. Outside it the button shows and the command uses its standard action until done or
// Refused switches it back.
void TwinEditorPopup::SetSnippetMode(bool aValue)
{
    FSnippetMode = aValue;
    // A tool bar shows its widgets through their actions.
    FSystemVariables->setVisible(!aValue);
    if (IMlrDialogHost* host = DialogHost())
        host->SetHyperlinkUseStandardAction(!aValue);
}

void TwinEditorPopup::showEvent(QShowEvent* anEvent)
{
    TMlrForm::showEvent(anEvent);
    // Giving the editor the focus also sets off FocusMoved, which attaches the editor, so the
    // commands can serve it without a click first.
    rvEditor->setFocus();
}

// ---------------------------------------------------------------- the editor's events

bool TwinEditorPopup::Served() const { return DialogHost() && DialogHost()->AttachedEditor() == rvEditor; }

void TwinEditorPopup::rvEditorEnter()
{
    if (IMlrDialogHost* host = DialogHost())
        host->AttachEditor(rvEditor);
    if (IMlrSpellChecker* s = SpellChecker()) {
        s->ClearLiveSpell(rvEditor);
        s->UpdateLiveSpell();
    }
    // Coming back doesn't have to change the character format, so the font boxes are refreshed
    // here without waiting for that signal.
    rvEditorCurTextStyleChanged();
}

// Counts widgets at any depth, such as the line edit inside a font box. Null, meaning no focus
// widget, is not in the bars.
bool TwinEditorPopup::InBars(QWidget* aWidget) const
{
    return aWidget && (tbMain->isAncestorOf(aWidget) || tbSecondary->isAncestorOf(aWidget));
}

// aNow is null when no widget of the program has the focus, which counts as leaving. Served keeps
// focus changes elsewhere from detaching an editor that isn't this one.
void TwinEditorPopup::FocusMoved(QWidget* aNow)
{
    if (aNow == rvEditor)
        rvEditorEnter();
    // The window's own tool bars act on the editor: the focus going there doesn't end it.
    else if (!InBars(aNow) && Served())
        rvEditorExit();
}

void TwinEditorPopup::rvEditorExit()
{
    if (IMlrDialogHost* host = DialogHost())
        host->DetachEditor(rvEditor);
    if (IMlrSpellChecker* s = SpellChecker()) {
        s->ClearLiveSpell(rvEditor);
        s->UpdateLiveSpell();
    }
}

void TwinEditorPopup::rvEditorCurTextStyleChanged()
{
    // The character format at the caret is turned into a number in the style table, and the font
    // is read from that style.
    const TextStyle& s = rvEditor->Style().Text(TextStyleNoOf(rvEditor->Style(), rvEditor->currentCharFormat()));
    // While this is set, FontNameChanged and FontSizeChanged return at once, so showing the
    // caret's font can't apply it to the text. The guard resets it on each way out.
    FUpdatingFontCombo = true;
    const auto end = qScopeGuard([this] { FUpdatingFontCombo = false; });
    cmbFontName->setCurrentFont(QFont(s.fontFamily));
    // Selecting the font picks an entry of the list; writing the name afterwards shows the style's
    // own family even when it isn't listed.
    cmbFontName->setEditText(s.fontFamily);
    // Sizes are stored in half points: 21 shows as 10.5, and 24 as 12.
    cmbFontSize->setEditText(QString::number(s.sizeHalfPoints / 2.0));
}

bool TwinEditorPopup::rvEditorSpellingCheck(const QString& aWord) const
{
    IMlrSpellChecker* s = SpellChecker();
    return s && s->IsMisspelled(aWord);
}

// An empty family or a size of 0 means "leave it alone": only the properties marked in valid are
// handed over as set. FontNameChanged and FontSizeChanged each pass one of the two, so a new size
// doesn't reset the family.
void TwinEditorPopup::ApplyFont(const QString& aFamily, int aHalfPoints)
{
    mlr::richactions::TMlrRichActionPanel* panel = DialogHost() ? DialogHost()->RichActionPanel() : nullptr;
    if (!panel)
        return;
    // Looks for the font action by type and uses the first one found. Without one nothing is
    // applied, but the focus still goes back to the editor.
    for (const auto& a : panel->Actions())
        if (auto* font = qobject_cast<mlr::richactions::TrvActionFontEx*>(a.data())) {
            TextStyle values;
            RichProps valid = 0;
            if (!aFamily.isEmpty()) {
                values.fontFamily = aFamily;
                valid |= PropBit(RichProp::FontFamily);
            }
            if (aHalfPoints > 0) {
                values.sizeHalfPoints = aHalfPoints;
                valid |= PropBit(RichProp::FontSize);
            }
            font->ApplyWithoutDialog(values, valid);
            break;
        }
    rvEditor->setFocus();
}

void TwinEditorPopup::FontNameChanged(const QString& aText)
{
    // ApplyFont doesn't tell the action which editor to work on, so it is called only while the
    // host has this one attached.
    if (FUpdatingFontCombo || !Served() || aText.trimmed().isEmpty())
        return;
    ApplyFont(aText.trimmed(), 0);
}

void TwinEditorPopup::FontSizeChanged(const QString& aText)
{
    if (FUpdatingFontCombo || !Served())
        return;
    const int halfPoints = TwinEditorPopupModel::HalfPointsOf(aText);
    // Input that gives no usable size beeps and changes nothing; the typed text stays in the box
    // to be corrected. A result of 21 would go on as 10.5 points.
    if (halfPoints < 1) {
        if (Beep)
            Beep();
        return;
    }
    ApplyFont({}, halfPoints);
}

bool TwinEditorPopup::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    if (aWatched == rvEditor->viewport() && anEvent->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(anEvent);
        if (m->button() == Qt::RightButton)
            MlrDialogGuarded(QStringLiteral("TwinEditorPopup.rvEditorRVMouseUp"), [&] {
                // Two coordinate systems: the word is looked up by the viewport position, while
                // the menu opens at the screen position. The event isn't swallowed but goes on to
                // the base class.
                PrepareRVPopupMenu(m->position().toPoint());
                RVPopupMenu->popup(m->globalPosition().toPoint());
            });
    }
    return TMlrForm::eventFilter(aWatched, anEvent);
}

// ---------------------------------------------------------------- menus

void TwinEditorPopup::PrepareRVPopupMenu(const QPoint& aViewportPoint)
{
    // QMenu deletes the entries it made itself and only takes out the shared commands.
    // FSuggestions points to such entries, so it has to be emptied along with the menu.
    RVPopupMenu->clear();
    FSuggestions.clear();
    // The word under the mouse counts, not the one at the caret, so a right click needn't move the
    // caret.
    const QTextCursor word = WordAt(*rvEditor, aViewportPoint);
    const QString text = word.selectedText();
    IMlrSpellChecker* checker = SpellChecker();
    if (!text.isEmpty() && checker && rvEditorSpellingCheck(text)) {
        for (const QString& suggestion : TwinEditorPopupModel::ShownSuggestions(checker->Suggestions(text))) {
            QAction* a = RVPopupMenu->addAction(suggestion);
            // The captured cursor keeps the word selected and follows edits of the document, so
            // inserting replaces the word. The captured cursor is constant inside the function,
            // hence the copy.
            connect(a, &QAction::triggered, this, [word, suggestion] {
                QTextCursor c = word;
                c.insertText(suggestion);
            });
            FSuggestions << a;
        }
        if (!FSuggestions.isEmpty())
            RVPopupMenu->addSeparator();
        // Keeps only the word and asks for the checker again when clicked, because it may be gone
        // by then. The dictionary is changed before the live spelling is updated, so the update
        // can take the new word into account; "Ignore all" works in the same order.
        connect(RVPopupMenu->addAction(tr("Add to dictionary")), &QAction::triggered, this, [text] {
            MlrDialogGuarded(QStringLiteral("TwinEditorPopup.AddToDictionary"), [&] {
                if (IMlrSpellChecker* s = SpellChecker()) {
                    s->AddToUserDictionary(text);
                    s->UpdateLiveSpell();
                }
            });
        });
        connect(RVPopupMenu->addAction(tr("Ignore all")), &QAction::triggered, this, [text] {
            MlrDialogGuarded(QStringLiteral("TwinEditorPopup.IgnoreAll"), [&] {
                if (IMlrSpellChecker* s = SpellChecker()) {
                    s->IgnoreAll(text);
                    s->UpdateLiveSpell();
                }
            });
        });
    }
    // If nothing was added above, this separator comes first, and Qt menus don't show a leading
    // separator.
    RVPopupMenu->addSeparator();
    for (const char* name : {"actnCut", "actnCopy", "actnPaste"})
        if (QAction* a = Command(QLatin1String(name)))
            RVPopupMenu->addAction(a);
}

void TwinEditorPopup::FillSystemVariables()
{
    mnuSystemVariables->clear();
    TMlrLibraryItemsInfoArray variables;
    if (MlrLibraryItems)
        variables = MlrLibraryItems->GetItemList({likSystemVariable});
    for (const TMlrLibraryItemsInfo& v : variables) {
        QAction* a = mnuSystemVariables->addAction(v.Caption);
        a->setData(v.Id);
        // The id is captured by value, since the list it comes from is gone when this method
        // returns.
        connect(a, &QAction::triggered, this, [id = v.Id] {
            MlrDialogGuarded(QStringLiteral("TwinEditorPopup.barBtnInsertSytemVariableClick"), [&] {
                // Inserts into the editor attached to the host, and does nothing without one.
                // Opening the menu from the bar doesn't detach this window's editor, because
                // FocusMoved spares the bars.
                if (TMlrRichViewEdit* editor = DialogHost() ? DialogHost()->AttachedEditor() : nullptr; editor && MlrEditor)
                    MlrEditor->InsertLibraryItem(editor, id, true);
            });
        });
    }
    // Also reached when there is no library at all. The disabled entry keeps the button from
    // opening an empty menu.
    if (variables.empty())
        mnuSystemVariables->addAction(tr("(no item in the library)"))->setEnabled(false);
}
