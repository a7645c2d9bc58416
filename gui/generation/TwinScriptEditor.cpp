/*
 * Builds the script window and joins its widgets to a presenter that does the script work. The
 * presenter reaches the code editor through a small adapter and fills the message list through
 * callbacks, while the script actions call it inside Guarded. Showing the window chooses between
 * two set-ups: a template's script with the name box, Save and the HTML lexer, or free scripting
 * with the Pascal lexer and a new script. The presenter's template mode must therefore be set
 * before the window is shown, and it is switched off again when the window has closed.
 */
#include "gui/generation/TwinScriptEditor.h"

#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/platform/container/MlrContainer.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

// One set of hooks serves the whole program. It is returned by reference so that the opener can
// fill it in, which has to happen before a window is constructed for the dialogs to arrive.
TwinScriptEditorHooks& ScriptEditorHooks()
{
    static TwinScriptEditorHooks hooks;
    return hooks;
}

// The code editor as the presenter sees it; QScintilla counts lines and columns from 0.
class TwinScriptEditor::TEditorControl : public IMlrScriptEditorControl {
public:
    explicit TEditorControl(QsciScintilla* anEditor) : FEditor(anEditor) {}
    QString Text() const override { return FEditor->text(); }
    void SetText(const QString& aText) override { FEditor->setText(aText); }
    bool Modified() const override { return FEditor->isModified(); }
    void SetUnmodified() override { FEditor->setModified(false); }
    void Caret(int& aLine, int& aColumn) const override
    {
        FEditor->getCursorPosition(&aLine, &aColumn);
        // The presenter counts from 1: the editor's 0, 0 becomes 1, 1. SetCaret subtracts the
        // same, so a position read here can be handed back unchanged.
        ++aLine;
        ++aColumn;
    }
    void SetCaret(int aLine, int aColumn) override { FEditor->setCursorPosition(aLine - 1, aColumn - 1); }

private:
    // Not owned: the editor is a child widget of the window. The window's members are destroyed
    // before its child widgets, so the pointer outlives its use here.
    QsciScintilla* FEditor;
};

namespace {

QAction* MakeAction(QObject* aParent, const char* aName, const QString& aCaption, const QString& aHint)
{
    auto* action = new QAction(aCaption, aParent);
    action->setObjectName(QLatin1String(aName));
    action->setToolTip(aHint);
    action->setStatusTip(aHint);
    return action;
}

} // namespace

TwinScriptEditor::TwinScriptEditor(QWidget* anOwner) : TMlrApprovedCloseForm(anOwner, QStringLiteral("winScriptEditor"))
{
    setWindowTitle(QStringLiteral("Script authoring and execution"));
    SetHeader(QStringLiteral("Create and execute Manulore scripts"), QStringLiteral("Load, edit and execute scripts using the Manulore API"));

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tbScript"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actnScriptNew = MakeAction(this, "actnScriptNew", QStringLiteral("New script"), QStringLiteral("New script"));
    actnScriptLoad = MakeAction(this, "actnScriptLoad", QStringLiteral("Load script"), QStringLiteral("Load script"));
    actnScriptSave = MakeAction(this, "actnScriptSave", QStringLiteral("Save script"), QStringLiteral("Save script"));
    actnScriptBuild = MakeAction(this, "actnScriptBuild", QStringLiteral("Build script"), QStringLiteral("Build script"));
    actnScriptRun = MakeAction(this, "actnScriptRun", QStringLiteral("Run script"), QStringLiteral("Run script"));
    actnScriptHelp = MakeAction(this, "actnScriptHelp", QStringLiteral("Help"), QStringLiteral("Help on script syntax"));
    mnuOpenScripts = new QMenu(this);
    mnuOpenScripts->setObjectName(QStringLiteral("mnuOpenScripts"));
    actnScriptLoad->setMenu(mnuOpenScripts);
    for (QAction* a : {actnScriptNew, actnScriptLoad, actnScriptSave, actnScriptBuild, actnScriptRun, actnScriptHelp})
        tools->addAction(a);
    // The button exists only once the action is on the tool bar, so this follows addAction. With
    // this mode a click on the button still triggers Load, and only its arrow opens the gallery.
    if (auto* load = qobject_cast<QToolButton*>(tools->widgetForAction(actnScriptLoad)))
        load->setPopupMode(QToolButton::MenuButtonPopup);
    auto* nameBox = new QWidget(tools);
    nameBox->setObjectName(QStringLiteral("pnlScriptName"));
    auto* nameLayout = new QHBoxLayout(nameBox);
    nameLayout->setContentsMargins(8, 0, 0, 0);
    lblScriptName = new QLabel(QStringLiteral("Script name :"), nameBox);
    edScriptName = new QLineEdit(nameBox);
    edScriptName->setObjectName(QStringLiteral("edScriptName"));
    edScriptName->setMinimumWidth(220);
    lblScriptName->setBuddy(edScriptName);
    nameLayout->addWidget(lblScriptName);
    nameLayout->addWidget(edScriptName, 1);
    // A widget on a tool bar is shown and hidden through the action returned here, not through the
    // widget itself, so FormShow needs it.
    FNameBoxAction = tools->addWidget(nameBox);
    Body()->addWidget(tools);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    synEditor = new QsciScintilla(Splitter);
    synEditor->setObjectName(QStringLiteral("synEditor"));
    synEditor->setUtf8(true);
    // Sets the line ending for newly typed lines; text that is loaded keeps the endings it came
    // with.
    synEditor->setEolMode(QsciScintilla::EolUnix);
    synEditor->setMarginType(0, QsciScintilla::NumberMargin);
    synEditor->setMarginLineNumbers(0, true);
    synEditor->setMarginWidth(0, QStringLiteral("00000"));
    synEditor->setAutoIndent(true);
    synEditor->setTabWidth(2);
    synEditor->setIndentationsUseTabs(false);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FPascalLexer = new QsciLexerPascal(synEditor);
    FHtmlLexer = new QsciLexerHTML(synEditor);
    for (QsciLexer* lexer : {FPascalLexer, FHtmlLexer})
        lexer->setFont(fixed, -1); // every style, the script islands too
    // The editor's own font counts only while no lexer is attached, which is why both lexers were
    // given the same font above.
    synEditor->setFont(fixed);
    synEditor->setMarginsFont(fixed);
    lbDebug = new QListWidget(Splitter);
    lbDebug->setObjectName(QStringLiteral("lbDebug"));
    lbDebug->setFont(fixed);
    // Selecting each new line would otherwise lay out every line again at each one (a run
    // printing 20,000 lines took minutes).
    lbDebug->setUniformItemSizes(true);
    lbDebug->setLayoutMode(QListView::Batched);
    Splitter->addWidget(synEditor);
    Splitter->addWidget(lbDebug);
    // Extra height is shared 3 to 1, the same proportion as the starting sizes of 420 and 140.
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({420, 140});
    Body()->addWidget(Splitter, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    footer->addWidget(btnSave);
    footer->addWidget(btnClose);
    Body()->addLayout(footer);
    // Enter belongs to the code editor: no footer button is the default.
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    // The code editor takes every key, Esc included, so the window would never see it.
    synEditor->installEventFilter(this);

    // The presenter is given a reference to the adapter, so the adapter is made first. It is also
    // declared first in the class, so it is destroyed after the presenter.
    FEditorControl = std::make_unique<TEditorControl>(synEditor);
    FPresenter = std::make_unique<TMlrScriptEditorPresenter>(*FEditorControl);
    // The two dialog pointers are copied once, so later changes to the hooks do not reach this
    // window. The help hook is read at each click instead.
    FPresenter->OpenDialog = ScriptEditorHooks().openDialog;
    FPresenter->SaveDialog = ScriptEditorHooks().saveDialog;
    FPresenter->NameBoxText = [this] { return edScriptName->text(); };
    FPresenter->OnMessagesCleared = [this] { lbDebug->clear(); };
    FPresenter->OnMessageAdded = [this](const QString& aLine) {
        lbDebug->addItem(aLine);
        // The selected line is the newest: it stays in view.
        lbDebug->setCurrentRow(lbDebug->count() - 1);
        lbDebug->scrollToItem(lbDebug->currentItem());
    };

    connect(actnScriptNew, &QAction::triggered, this, [this] {
        Guarded(QStringLiteral("TwinScriptEditor.actnScriptNewExecute"), [this] {
            // A new script replaces the text, so it starts only if the check on unsaved changes
            // agrees.
            if (FPresenter->ModifiedCheck(false))
                FPresenter->NewScript();
        });
    });
    connect(actnScriptLoad, &QAction::triggered, this,
            [this] { Guarded(QStringLiteral("TwinScriptEditor.actnScriptLoadExecute"), [this] { FPresenter->Load(); }); });
    connect(actnScriptSave, &QAction::triggered, this,
            [this] { Guarded(QStringLiteral("TwinScriptEditor.actnScriptSaveExecute"), [this] { FPresenter->Save(); }); });
    connect(actnScriptBuild, &QAction::triggered, this,
            [this] { Guarded(QStringLiteral("TwinScriptEditor.actnScriptBuildExecute"), [this] { FPresenter->Build(); }); });
    connect(actnScriptRun, &QAction::triggered, this,
            [this] { Guarded(QStringLiteral("TwinScriptEditor.actnScriptRunExecute"), [this] { FPresenter->Run(); }); });
    connect(actnScriptHelp, &QAction::triggered, this, [] {
        // The help hook is optional: without it the action does nothing, whereas calling an empty
        // std::function would throw.
        if (ScriptEditorHooks().showHelp)
            ScriptEditorHooks().showHelp(32);
    });
    // Filling the menu just before it opens makes it show the gallery as the presenter reports it
    // at that moment.
    connect(mnuOpenScripts, &QMenu::aboutToShow, this, &TwinScriptEditor::RebuildGallery);
    connect(edScriptName, &QLineEdit::textChanged, this, &TwinScriptEditor::ValidateNameBox);
    // Both slots are virtual, so an override in a class between QDialog and this one runs although
    // QDialog is named here.
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    resize(820, 640);
    setMinimumSize(640, 480);
}

// Defined here because the unique_ptr members need the complete TEditorControl to delete it, and
// the header only declares that class.
TwinScriptEditor::~TwinScriptEditor() = default;

// Without a ShowError callback on the presenter the message is dropped.
void TwinScriptEditor::ShowGuardError(const QString& aMessage)
{
    if (FPresenter->ShowError)
        FPresenter->ShowError(aMessage);
}

// StartTemplateEdit comes first because both the name check, run when the box's text changes, and
// FormShow, run from exec, ask the presenter for its mode. With any result other than Accepted,
// the edited values are not copied back.
int TwinScriptEditor::EditTemplateScript(QString& aScriptName, QString& aScriptContent, TScriptEditorCheckUniqueName aCheckUniqueNameMethod)
{
    FPresenter->StartTemplateEdit(aScriptName, aScriptContent, std::move(aCheckUniqueNameMethod));
    edScriptName->setText(aScriptName);
    const int result = exec();
    if (result == QDialog::Accepted) {
        aScriptName = FPresenter->TemplateScriptName();
        aScriptContent = FPresenter->TemplateScriptContent();
    }
    return result;
}

// A lexer is first attached in FormShow, so the result is empty until the window has been shown.
QString TwinScriptEditor::LexerLanguage() const { return synEditor->lexer() ? QString::fromLatin1(synEditor->lexer()->language()) : QString(); }

void TwinScriptEditor::FormShow()
{
    const bool templateEdit = FPresenter->TemplateEditMode();
    // Build and Help are not in this list, so they stay available while a template's script is
    // edited.
    for (QAction* a : {actnScriptNew, actnScriptLoad, actnScriptSave, actnScriptRun}) {
        a->setEnabled(!templateEdit);
        a->setVisible(!templateEdit);
    }
    FNameBoxAction->setVisible(templateEdit);
    btnSave->setVisible(templateEdit);
    synEditor->setLexer(templateEdit ? FHtmlLexer : FPascalLexer);
    // Setting the name box to the text it already holds sends no textChanged, for instance an
    // empty name in a new window. The explicit call makes sure that such a name is checked too.
    if (templateEdit)
        ValidateNameBox();
    else
        FPresenter->NewScript();
    synEditor->setFocus();
}

// An empty error means the name is accepted and removes the earlier marking; outside template mode
// it is always empty. This only marks the box with a property, a tool tip and a red border, and
// does not disable Save.
void TwinScriptEditor::ValidateNameBox()
{
    const QString error = FPresenter->TemplateEditMode() ? FPresenter->NameError(edScriptName->text()) : QString();
    edScriptName->setProperty("validationError", error);
    edScriptName->setToolTip(error);
    edScriptName->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("QLineEdit { border: 1px solid #c00000; }"));
}

void TwinScriptEditor::RebuildGallery()
{
    mnuOpenScripts->clear();
    for (const TMlrScriptGalleryEntry& entry : FPresenter->Gallery()) {
        if (entry.Separator) {
            mnuOpenScripts->addSection(entry.Caption);
            continue;
        }
        // The menu entry keeps only this pointer and reads the path when it is clicked. The object
        // must therefore stay alive as long as the entry, that is until the next rebuild clears
        // the menu.
        TMlrStrObj* path = entry.Path;
        mnuOpenScripts->addAction(entry.Caption, this, [this, path] {
            Guarded(QStringLiteral("TwinScriptEditor.mnuOpenScriptsClick"), [this, path] { FPresenter->OpenGalleryScript(path->Value()); });
        });
    }
}

void TwinScriptEditor::showEvent(QShowEvent* event)
{
    TMlrForm::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Running FormShow for them would start a new script over the one being written.
    if (!event->spontaneous())
        FormShow();
}

bool TwinScriptEditor::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    if (aWatched == synEditor && anEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(anEvent);
        // An open completion list or call tip is the editor's: Esc closes that first.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !synEditor->isListActive()
            && !synEditor->isCallTipActive()) {
            // Esc takes the same way out as the Close button. Returning true ends the key press
            // here, so the editor does not act on it as well.
            reject();
            return true;
        }
    }
    return TMlrApprovedCloseForm::eventFilter(aWatched, anEvent);
}

// The same check guards "New script"; here the presenter is also told whether the window closes
// with OK.
bool TwinScriptEditor::ApproveClose(bool aWithOk) { return FPresenter->ModifiedCheck(aWithOk); }

// If the same window is shown again without EditTemplateScript, FormShow then sets it up for free
// scripting.
void TwinScriptEditor::Closed() { FPresenter->SetTemplateEditMode(false); }
