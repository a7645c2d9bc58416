/*
 * Forms the program's command layer: it builds the actions from a table, attaches handlers by
 * name, decides when commands are enabled, and runs the project, clipboard, history and style
 * commands. A triggered action passes through ExecuteAction, which guards the handler and marks
 * the state dirty; before the event loop next sleeps, UpdateActions gathers one PassState and
 * applies RuleHolds. New, open and close ask CanCloseCurrentProject first, then work through
 * MlrProjects. Windows and pickers are registered from outside, and a window command without its
 * window stays disabled.
 */
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/MlrHelp.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrStyles.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceLocalization.h"
#include "libs/core/IMlrCliServiceLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/TMlrCliServiceUserNotification.h"
#include "libs/core/MlrStringRes.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrTables.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrDictionaries.h"
#include "libs/platform/dataset/MemTable.h"
#include "gui/platform/forms/TMlrForm.h"
#include "libs/platform/rpc/RpcClient.h"
#include "libs/platform/spell/SpellWords.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/MlrErrorDisplay.h"
#include "gui/shell/MlrShellGuards.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/MlrRichActionBinding.h"
#include "gui/platform/richactions/RichActionDialogs.h"
#include "gui/platform/richactions/RichActions.h"
#include "gui/shell/MlrShellPictures.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TwinMain.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <unistd.h>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextOption>
#include <QTimer>
#include "libs/platform/container/MlrContainer.h"

#include <utility>

using namespace mlr::contract;

// The destructor resets it when it names the dying instance, so code that can run later, such as
// the large-image hook, tests it first.
TmodGeneral* modGeneral = nullptr;

namespace {

using mlr::di::Service;

// The focused widget as the clipboard commands see it: an editable combo box stands for
// its edit.
QWidget* FocusedControl()
{
    QWidget* w = QApplication::focusWidget();
    // QComboBox has no cut, copy or paste slot; Copy and Paste invoke those by name and need the
    // inner line edit.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        return combo->lineEdit();
    return w;
}

// Null while the main window or its trees don't exist. The clipboard code compares it with a
// focused widget already known to be non-null, so a null here matches nothing.
QTreeView* TocView() { return winMain && winMain->Trees() ? winMain->Trees()->tvToc : nullptr; }

// A plain text edit box of any kind (not the program's rich-text controls).
bool IsEditBox(QWidget* w)
{
    // Has to come first: a rich view that is also a QTextEdit would otherwise pass the test below
    // as a plain box.
    if (qobject_cast<mlr::richtext::MlrRichView*>(w))
        return false;
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

bool EditBoxHasSelection(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->hasSelectedText();
    if (auto* e = qobject_cast<QTextEdit*>(w))
        return e->textCursor().hasSelection();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return e->textCursor().hasSelection();
    return false;
}

// ToggleSpecialChars sets and clears these flags as a group, which is why ShowsSpecialChars can
// read the state from ShowTabsAndSpaces alone.
constexpr QTextOption::Flags kSpecialCharFlags =
    QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators | QTextOption::ShowDocumentTerminator;

bool ShowsSpecialChars(mlr::richtext::MlrRichView* anEditor)
{
    // A null editor counts as not showing them, so the action is unchecked while no editor is
    // attached.
    return anEditor && (anEditor->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
}

// The French locale ids whose writing keeps apostrophes inside words.
bool IsFrenchLcid(int anLcid) { return anLcid == 1036 || anLcid == 2060 || anLcid == 3084 || anLcid == 4108 || anLcid == 5132; }

} // namespace

// The rule values of one update pass.
struct TmodGeneral::PassState {
    // True while the topics table is active. The topic, keyword and library values below are read
    // when this holds and the main window exists; otherwise they keep their defaults.
    bool projectOpen = false;
    bool topic = false;         // there is a current topic (the project node included)
    bool topicBelowTop = false; // ... not the project node
    // A selection in the contents tree, which is asked separately from the current topic.
    bool tocSelected = false;
    // The current keyword has a parent, so the top node of the keyword tree doesn't count.
    bool keywordBelowTop = false;
    // A library item is current and it isn't the project's root item.
    bool libraryNotRoot = false;
    // Stays -1 until the library reports a kind, and so equals neither of the kinds that RuleHolds
    // excludes.
    int libraryKind = -1;
    // An editor is attached, whether or not it has the keyboard focus.
    bool editorAttached = false;
    // Copy and paste are worked out for the focused control: the contents tree, a rich view and a
    // plain edit box have a test of their own.
    bool copy = false;
    bool paste = false;
};

// Publishes the style templates and converters before the rest of the set-up, so code called from
// DataModuleCreate can already find them. The structure points to members of this object, which is
// why the destructor withdraws it.
TmodGeneral::TmodGeneral()
{
    FEditorComponents = {&RVStyleTemplates, &RVHTMLViewImporter, &RVOfficeConverter};
    MlrEditorComponents = &FEditorComponents;
    DataModuleCreate();
}

// The order of the steps counts. The keyword pictures are taken from the lists built just before
// them, and the actions must exist before handlers are attached, because SetHandler passes over a
// name it can't find without a word.
void TmodGeneral::DataModuleCreate()
{
    // 1. Services.
    FOptionsSettings = Service<IMlrCliOptionsSettings>();
    FSvcDebugLogging = Service<IMlrCliServiceDebugLogging>();
    FSvcEvents = Service<IMlrCliServiceEvents>();
    FSvcLocalization = Service<IMlrCliServiceLocalization>();
    FSvcUserNotification = Service<IMlrCliServiceUserNotification>();
    // 2. Events.
    if (FSvcEvents) {
        // The handlers capture this, so the subscriptions kept in FSubscriptions must not outlast
        // the module.
        FSubscriptions += FSvcEvents->OnAfterProjectOpen().Subscribe([this] { DoOnAfterProjectOpen(); });
        FSubscriptions += FSvcEvents->OnBeforeProjectSave().Subscribe([this] { DoOnBeforeProjectSave(); });
        FSubscriptions += FSvcEvents->OnBeforeProjectNew().Subscribe([this] { DoOnBeforeProjectNew(); });
        FSubscriptions += FSvcEvents->OnAfterProjectNew().Subscribe([this] { DoOnAfterProjectNew(); });
        // Of the three arguments the handler needs the last, the new value; the two kind events
        // and the visibility event are alike in this.
        FSubscriptions += FSvcEvents->OnTopicFooterKindChanged().Subscribe([this](const QString&, int, int aNew) { DoOnTopicFooterKindChanged(aNew); });
        FSubscriptions += FSvcEvents->OnTopicHeaderKindChanged().Subscribe([this](const QString&, int, int aNew) { DoOnTopicHeaderKindChanged(aNew); });
        FSubscriptions += FSvcEvents->OnTopicVisibilityChanged().Subscribe([this](const QString&, int, int aNew) { DoOnTopicVisibilityChanged(aNew); });
        FSubscriptions += FSvcEvents->OnActiveDictionariesChange().Subscribe([this] { DoOnActiveDictionariesChange(); });
        FSubscriptions += FSvcEvents->OnLocalizationNeeded().Subscribe([this] { DoOnLocalizationNeeded(); });
    }
    // 3. Fields (the members' initial values: first open or save of the session, text
    // black and the other colours none, no history action, the standard hyperlink
    // handling off); the style set plays no sounds.
    FFirstOpenSaveInSession = true;
    // 4. Pictures and the keyword tree's pictures.
    const bool widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    // Pixmaps and styles need a QApplication. Under a plain QCoreApplication the picture lists
    // stay empty while the actions and their handlers are still made.
    if (widgets) {
        BuildImageLists();
        BuildKeywordIcons();
    }
    BuildActions();
    BindRichActions(*this);
    ConnectExecuteHandlers();
    ConnectContentHandlers();
    UpdateWaiting();

    // The program's windows find their sizes, the message registry and header pictures here.
    auto& hooks = mlr::forms::FormHooks();
    hooks.sizeLoad = [](const QString& aForm) {
        auto s = Service<IMlrCliOptionsSettings>();
        // QSize() is the invalid size (-1, -1), so without the settings service no usable size is
        // reported.
        return s ? s->FormSizeLoad(aForm) : QSize();
    };
    hooks.sizeSave = [](const QString& aForm, const QSize& aSize) {
        // Runs in close handlers inside Qt's event loop: a settings file that can't be
        // written loses the size, never the close.
        try {
            if (auto s = Service<IMlrCliOptionsSettings>())
                s->FormSizeSave(aForm, aSize);
        } catch (const std::exception& e) {
            if (auto d = Service<IMlrCliServiceDebugLogging>())
                d->LogException(e, QStringLiteral("TMlrForm.FormSizeSave"));
        }
    };
    hooks.registerForm = [](QObject* aForm, bool unregister) { mlr::RegisterForm(aForm, unregister); };
    hooks.largeImage = [](int anIndex) { return modGeneral ? modGeneral->ilLargeImages.Pixmap(anIndex) : QPixmap(); };
    hooks.help = [](QWidget* aForm) { MlrGuarded(QStringLiteral("TMlrForm.FormHelp"), [aForm] { MlrShowHelpFor(aForm); }); };

    if (widgets) {
        // Installed on the application object, the filter sees the events of the program's
        // widgets; eventFilter uses this to notice modal windows being shown and hidden.
        qApp->installEventFilter(this);
        if (QClipboard* c = QGuiApplication::clipboard()) {
            connect(c, &QClipboard::dataChanged, this, &TmodGeneral::ClipboardChanged);
            // Called once by hand, since dataChanged reports later changes and not what the
            // clipboard already holds.
            ClipboardChanged();
        }
    }
    if (auto* d = QAbstractEventDispatcher::instance()) {
        // Waking marks the state dirty and the pass runs when the loop is about to sleep again, so
        // a burst of events handled in between costs one pass.
        connect(d, &QAbstractEventDispatcher::awake, this, [this] { FIdleDirty = true; });
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TmodGeneral::IdleAboutToBlock);
    }
}

TmodGeneral::~TmodGeneral()
{
    // The application object may already be gone when the module is destroyed; qApp is null then.
    if (qApp)
        qApp->removeEventFilter(this);
    // The form hooks stay: they reach the settings and the registry through the container
    // and the free functions, and a form that outlives the module still unregisters.
    if (modGeneral == this)
        modGeneral = nullptr;
    // Withdrawn only while it still points to this object's member, so a set published by another
    // instance stays in place.
    if (MlrEditorComponents == &FEditorComponents)
        MlrEditorComponents = nullptr;
}

// Pictures.

void TmodGeneral::BuildImageLists()
{
    // Each list as long as its highest index; an index in between that names no picture
    // holds a null one.
    // Each count once: it looks through the whole picture table.
    for (int i = 0, n = MlrPictureCount(TMlrPictureList::Image); i < n; ++i) {
        // One small pixmap serves two lists. Index i names the same picture in ilSmallImages,
        // ilLargeImages and ilChmIcons, so a null picture has to be added too: skipping it would
        // shift those after it.
        const QPixmap small = MlrShellPicture(i, 16);
        ilSmallImages.Add(small);
        ilLargeImages.Add(MlrShellPicture(i, 32));
        ilChmIcons.Add(small);
    }
    for (int i = 0, n = MlrPictureCount(TMlrPictureList::Topic); i < n; ++i)
        ilTopicIcons.Add(MlrTopicPicture(i, 16));
    for (int i = 0, n = MlrPictureCount(TMlrPictureList::Library); i < n; ++i)
        ilLibraryIcons.Add(MlrLibraryPicture(i, 16));
}

// Keywords and library have lists of their own; other tree values fall through to the topic
// pictures.
QIcon TmodGeneral::TreeNodeIcon(TMlrContentTree aTree, int anIndex) const
{
    const mlr::forms::TMlrImageList& list = aTree == TMlrContentTree::Keywords ? ilKeywordIcons
                                            : aTree == TMlrContentTree::Library ? ilLibraryIcons
                                                                                : ilTopicIcons;
    return list.Icon(anIndex);
}

// Leaves four pictures with fixed indices: 0 is small picture 56, 1 an unchecked box, 2 a checked
// box, 3 small picture 23. It reads ilSmallImages, so BuildImageLists must have run, and it clears
// its list first so that a repeated call keeps these indices.
void TmodGeneral::BuildKeywordIcons()
{
    ilKeywordIcons.Clear();
    ilKeywordIcons.Add(ilSmallImages.Pixmap(56));
    QStyle* style = QApplication::style();
    for (const bool checked : {false, true}) {
        QPixmap box(16, 16);
        box.fill(Qt::transparent);
        QPainter p(&box);
        QStyleOptionButton option;
        // The box is drawn by the current style at its own indicator size, capped by the pixmap: a
        // style with a 20-pixel indicator is drawn at 16, one with 13 stays at 13 in the upper
        // left corner.
        const int w = qMin(16, style->pixelMetric(QStyle::PM_IndicatorWidth));
        const int h = qMin(16, style->pixelMetric(QStyle::PM_IndicatorHeight));
        option.rect = QRect(0, 0, w, h);
        option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p);
        // Painting has to end before the pixmap is stored in the list, as the painter still works
        // on it until then.
        p.end();
        ilKeywordIcons.Add(box);
    }
    ilKeywordIcons.Add(ilSmallImages.Pixmap(23));
}

// Adds a log entry and raises the same exception again, so the caller still has to deal with the
// failure.
void TmodGeneral::ImageListImageToCxImage(const mlr::forms::TMlrImageList* anImageList, int anImageIndex, QLabel* aCxImage)
{
    try {
        mlr::forms::ImageListImageToCxImage(anImageList, anImageIndex, aCxImage);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral.ImageListImageToCxImage"));
        throw;
    }
}

// The action list.

void TmodGeneral::BuildActions()
{
    // Keeps the same pointer in three places with different uses: ActionList, which FindAction
    // searches and which may gain further actions; FActions, the table's own rows, which
    // UpdateActions walks; and FActionsByName, for the lookup in Action(). This object is the Qt
    // parent and deletes the actions.
    for (const TMlrActionDef& def : MlrActionTable()) {
        auto* a = new TMlrAction(def, this);
        const QString name = a->Name();
        if (name == QLatin1String("actnTopicVisibility") || name == QLatin1String("actnShowSpecialChars"))
            a->setCheckable(true);
        // BindRichActions enables the rows whose ready-made class exists.
        if (!a->ReadyMadeClass.isEmpty())
            a->setEnabled(false);
        // A menu click or shortcut arrives here by signal and the welcome page calls ExecuteAction
        // directly, so both get the same guard and the same refresh.
        connect(a, &TMlrAction::Execute, this, &TmodGeneral::ExecuteAction);
        ActionList.push_back(a);
        FActions.push_back(a);
        FActionsByName[name] = a;
    }
}

QAction* TmodGeneral::FindAction(const QString& aName) const
{
    // The latest of that name: one added later stands in for the table's.
    for (auto it = ActionList.rbegin(); it != ActionList.rend(); ++it)
        if (*it && (*it)->objectName() == aName)
            return *it;
    return nullptr;
}

// Knows the table's actions alone, unlike FindAction. An unknown name gives null, which callers
// have to test.
TMlrAction* TmodGeneral::Action(const QString& aName) const
{
    const auto it = FActionsByName.find(aName);
    return it == FActionsByName.end() ? nullptr : it->second;
}

// A name missing from the table is passed over. A later call for the same name replaces the
// earlier handler, so the order of the calls in ConnectExecuteHandlers counts.
void TmodGeneral::SetHandler(const char* aName, std::function<void()> aHandler)
{
    if (TMlrAction* a = Action(QLatin1String(aName)))
        a->OnExecute = [h = std::move(aHandler)](TMlrAction&) { h(); };
}

void TmodGeneral::OpenFindAndReplace(const QString& anOpener)
{
    // The topic editor writes its content first, so the search sees what was typed.
    if (winMain && frmTopicEditor && winMain->CurrentFrame() == frmTopicEditor)
        frmTopicEditor->SaveContentToDb();
    // Falls back on the opener for find and replace when none is registered under the given name,
    // so Ctrl+H works without an opener of its own. With neither registered nothing opens.
    auto it = FWindowOpeners.find(anOpener);
    if (it == FWindowOpeners.end())
        it = FWindowOpeners.find(QStringLiteral("actnSearchFindAndReplace"));
    if (it != FWindowOpeners.end())
        it->second();
}

// The window is what lets the generation commands be enabled; null takes it away. The dirty flag
// makes the next pass look at this again.
void TmodGeneral::SetGenerateWindow(IMlrGenerateWindow* aWindow)
{
    FGenerateWindow = aWindow;
    FIdleDirty = true;
}

// An empty function removes the opener. UpdateWaiting looks for the name in this map, so the
// command's enabled state follows in the next pass.
void TmodGeneral::SetWindowOpener(const QString& anActionName, std::function<void()> anOpener)
{
    if (anOpener)
        FWindowOpeners[anActionName] = std::move(anOpener);
    else
        FWindowOpeners.erase(anActionName);
    FIdleDirty = true;
}

namespace {

// The one-format generation commands and the build kind of each.
const std::pair<const char*, const char*> kGenerateActions[] = {
    {"actnGenerateChmDoc", "chm"},   {"actnGenerateHtmlDoc", "html"}, {"actnGenerateWordDoc", "word"},
    {"actnGeneratePdfDoc", "pdf"},   {"actnGenerateEpubDoc", "epub"}, {"actnGenerateMobiDoc", "mobi"},
    {"actnGenerateQtHelp", "qthelp"},
};

} // namespace

// Waiting marks a command whose window isn't registered. UpdateActions joins it with the rule, so
// such a command is disabled even where its rule holds.
void TmodGeneral::UpdateWaiting()
{
    for (const char* name : MlrWindowActionNames())
        if (TMlrAction* a = Action(QLatin1String(name)))
            a->Waiting = !FWindowOpeners.count(QLatin1String(name));
    // "Topic Stats" runs "Analyze project".
    if (TMlrAction* a = Action(QStringLiteral("actnTopicStats")))
        a->Waiting = !FWindowOpeners.count(QStringLiteral("actnAnalyze")) && !FWindowOpeners.count(QStringLiteral("actnTopicStats"));
    // The one-format commands and the general one share a single condition: whether a generation
    // window is set.
    for (const auto& [name, kind] : kGenerateActions)
        if (TMlrAction* a = Action(QLatin1String(name)))
            a->Waiting = !FGenerateWindow;
    if (TMlrAction* a = Action(QStringLiteral("actnGenerate")))
        a->Waiting = !FGenerateWindow;
}

void TmodGeneral::ConnectExecuteHandlers()
{
    for (const char* name : MlrWindowActionNames()) {
        const QString n = QLatin1String(name);
        // The opener is looked up when the command runs, not now, so a window registered later is
        // found and one removed since is no longer called.
        SetHandler(name, [this, n] {
            // "actnTopicStats" borrows the opener of "actnAnalyze" as long as it has none of its
            // own; for other names the name itself is the key. This matches the test in
            // UpdateWaiting.
            const bool analyze = n == QLatin1String("actnTopicStats") && !FWindowOpeners.count(n);
            const auto it = FWindowOpeners.find(analyze ? QStringLiteral("actnAnalyze") : n);
            if (it != FWindowOpeners.end())
                it->second();
        });
    }
    // Stands after the loop, so this handler, which writes the edited topic back first, replaces a
    // plain opener the loop may have set for the same name.
    SetHandler("actnSearchFindAndReplace", [this] { OpenFindAndReplace(QStringLiteral("actnSearchFindAndReplace")); });
    if (TMlrAction* find = Action(QStringLiteral("actnSearchFindAndReplace"))) {
        // A separate action that isn't in the table, so UpdateActions doesn't visit it. Its
        // enabled state is copied from the find action now and again at each changed signal.
        SearchReplaceShortcut = new QAction(QStringLiteral("Replace"), this);
        SearchReplaceShortcut->setObjectName(QStringLiteral("actnSearchReplace"));
        SearchReplaceShortcut->setShortcut(QKeySequence(QStringLiteral("Ctrl+H"), QKeySequence::PortableText));
        SearchReplaceShortcut->setEnabled(find->isEnabled());
        connect(find, &QAction::changed, SearchReplaceShortcut, [this, find] { SearchReplaceShortcut->setEnabled(find->isEnabled()); });
        // This action doesn't pass through ExecuteAction, so the guard and the dirty flag are
        // repeated here.
        connect(SearchReplaceShortcut, &QAction::triggered, this, [this] {
            Guarded(QStringLiteral("TmodGeneral.actnSearchReplaceExecute"),
                    [this] { OpenFindAndReplace(QStringLiteral("actnSearchReplace")); });
            FIdleDirty = true;
        });
    }
    for (const auto& [name, kind] : kGenerateActions) {
        const QString k = QLatin1String(kind);
        SetHandler(name, [this, k] { GenerateOne(k); });
    }
    SetHandler("actnGenerate", [this] {
        if (FGenerateWindow)
            FGenerateWindow->ShowGenerateWindow();
    });
    ConnectLifeCycleHandlers();
    // Opens no window: it makes the project node the current topic.
    SetHandler("actnProjectOptions", [] {
        if (MlrUI)
            MlrUI->SetCurrentTopic(ProjectTopicId);
    });
    SetHandler("actnCut", [this] { Copy(true); });
    SetHandler("actnCopy", [this] { Copy(false); });
    // The argument picks the mode: 0 is the ordinary paste, 1 text without format, 2 the paste
    // special window.
    SetHandler("actnPaste", [this] { Paste(0); });
    SetHandler("actnPasteAsText", [this] { Paste(1); });
    SetHandler("actnPasteSpecial", [this] { Paste(2); });
    SetHandler("actnHistoryPrevious", [this] { HistoryMove(HistoryPrevious, HistoryNext); });
    SetHandler("actnHistoryNext", [this] { HistoryMove(HistoryNext, HistoryPrevious); });
    SetHandler("actnSearchClearResults", [this] { ClearSearchResults(); });
    SetHandler("actnSearchLocate", [this] { LocateSearchResult(); });
    SetHandler("actnShowSpecialChars", [this] { ToggleSpecialChars(); });
    SetHandler("actnChangeStyles", [this] { ChangeStyles(); });
    // Pairs a colour command with the member that holds its current value. The member is read when
    // the command runs, so the picker is given the colour of that moment and not the one from
    // start-up.
    const std::pair<const char*, TMlrColor TmodGeneral::*> colours[] = {
        {"actnFontColor", &TmodGeneral::FCurrentTextColor},
        {"actnFontHighlight", &TmodGeneral::FCurrentHighlightColor},
        {"actnParaBackColor", &TmodGeneral::FCurrentParaColor},
        {"actnPictureBackColor", &TmodGeneral::FCurrentPictureBackColor},
    };
    for (const auto& [name, field] : colours) {
        const QString n = QLatin1String(name);
        SetHandler(name, [this, n, field = field] {
            const auto it = FColorPickers.find(n);
            if (winMain && it != FColorPickers.end())
                it->second(this->*field);
        });
    }
}

// An empty function removes the picker. Unlike a window opener, a picker has no part in enabling
// the command, so no new pass is requested.
void TmodGeneral::SetColorPicker(const QString& anActionName, std::function<void(TMlrColor aColor)> aPicker)
{
    if (aPicker)
        FColorPickers[anActionName] = std::move(aPicker);
    else
        FColorPickers.erase(anActionName);
}

void TmodGeneral::Guarded(const QString& aTitle, const std::function<void()>& aWork) { MlrGuarded(aTitle, aWork); }

// Path of the table's actions to their handlers; the name goes into the guard's title. The dirty
// flag is set afterwards because the handler may have changed what the rules look at. An action
// without a handler does nothing and requests no pass.
void TmodGeneral::ExecuteAction(TMlrAction* anAction)
{
    if (!anAction || !anAction->OnExecute)
        return;
    Guarded(QStringLiteral("TmodGeneral.%1Execute").arg(anAction->Name()), [anAction] { anAction->OnExecute(*anAction); });
    FIdleDirty = true;
}

// Enabling rules.

void TmodGeneral::IdleAboutToBlock()
{
    if (!FIdleDirty)
        return;
    // Cleared before the pass and not after it, so a change made during the pass still brings
    // about another one.
    FIdleDirty = false;
    UpdateActions();
}

// Remembers what kinds of data the clipboard holds, so the frequent idle passes needn't query it.
// Null data, or no clipboard at all, counts as holding neither kind.
void TmodGeneral::ClipboardChanged()
{
    const QMimeData* mime = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    FClipboardHasText = mime && mime->hasText();
    FClipboardHasTopics = mime && mime->hasFormat(mlr::TopicClipboardFormat());
    FIdleDirty = true;
}

// Gathers the state once and then judges the table's actions against it, so they see the same
// values. If gathering raises, what was read so far stands and the remaining values keep their
// defaults; the pass itself still goes on to the loop.
void TmodGeneral::UpdateActions()
{
    // The generation seams are plain members: who fills them doesn't tell.
    UpdateWaiting();
    PassState pass;
    try {
        auto* topics = modDataConnection ? modDataConnection->GetTable(QStringLiteral("tbl_topics")) : nullptr;
        pass.projectOpen = topics && topics->Active();
        if (pass.projectOpen && winMain) {
            const QPersistentModelIndex topic = winMain->CurrentNodeTopic();
            pass.topic = topic.isValid();
            // The project node has no parent in the tree, so a valid parent tells a real topic
            // from it.
            pass.topicBelowTop = topic.isValid() && topic.parent().isValid();
            QTreeView* toc = TocView();
            pass.tocSelected = toc && toc->selectionModel() && toc->selectionModel()->hasSelection();
            const QPersistentModelIndex keyword = winMain->CurrentNodeKeyword();
            pass.keywordBelowTop = keyword.isValid() && keyword.parent().isValid();
            const QString item = winMain->CurrentIdLibraryItem();
            pass.libraryNotRoot = !item.isEmpty() && item != mlr::server::ProjectLibraryItemId;
            if (pass.libraryNotRoot && MlrLibraryItems)
                pass.libraryKind = MlrLibraryItems->GetItemKind(item);
        }
        pass.editorAttached = FAttachedEditor != nullptr;
        QWidget* focused = FocusedControl();
        if (focused) {
            if (focused == TocView()) {
                // Copying topics needs a selection and leaves out the project node; pasting them
                // needs the topic format, mere text isn't enough. winMain needs no test here,
                // since TocView() returned a tree.
                pass.copy = pass.tocSelected && winMain->CurrentIdTopic() != ProjectTopicId;
                pass.paste = pass.projectOpen && FClipboardHasTopics;
            } else if (auto* rich = qobject_cast<mlr::richtext::MlrRichView*>(focused)) {
                pass.copy = rich->textCursor().hasSelection();
                pass.paste = rich->canPaste();
            } else if (IsEditBox(focused)) {
                pass.copy = EditBoxHasSelection(focused);
                pass.paste = FClipboardHasText;
            }
        }
    } catch (const std::exception& e) {
        // An idle pass only refreshes a display: logged, never raised.
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral.actnListUpdate"));
    }
    // Points to a local of this function for the length of the loop. RuleHolds reads it without a
    // test, so it must not be called at other times.
    FPass = &pass;
    for (TMlrAction* a : FActions) {
        // Actions with a ready-made class are left to the panel, which is updated at the end of
        // this pass.
        if (!a->ReadyMadeClass.isEmpty())
            continue;
        // The check mark is read from the attached editor's document, not from the stored setting,
        // so it stays right when another editor is attached.
        if (a->Rule == TMlrUpdateRule::ShowSpecialChars)
            a->setChecked(ShowsSpecialChars(FAttachedEditor));
        a->setEnabled(!a->Waiting && RuleHolds(a->Rule));
    }
    FPass = nullptr;
    // A control turned read-only tells nobody: the ready-made actions look at each pass.
    if (RichActionPanel)
        RichActionPanel->UpdateActions();
}

// Rules about the trees and the focused control read the gathered state; those about saving,
// history, search results and the server ask their objects here.
bool TmodGeneral::RuleHolds(TMlrUpdateRule aRule)
{
    const PassState& p = *FPass;
    using R = TMlrUpdateRule;
    switch (aRule) {
    case R::None:
        return true;
    case R::ProjectIsOpen:
        return p.projectOpen;
    case R::ProjectIsOpenAndTopicSelected:
    case R::TocDelete:
        return p.projectOpen && p.topicBelowTop;
    case R::ProjectIsOpenAndTopicOrProjectSelected:
        return p.projectOpen && p.topic;
    case R::TocRename:
        return p.projectOpen && p.tocSelected;
    case R::ProjectIsOpenAndKeywordSelected:
        return p.projectOpen && p.keywordBelowTop;
    case R::ProjectIsOpenAndTopicAndKeywordSelected:
        return p.projectOpen && p.topicBelowTop && p.keywordBelowTop;
    // The kind is -1 when the library table can't tell it, so such an item passes this test and
    // the one for kind 8 below.
    case R::ProjectIsOpenAndLibraryItemSelectedNotSystem:
        return p.projectOpen && p.libraryNotRoot && p.libraryKind != 4;
    case R::ProjectIsOpenAndTopicAndLibraryItemSelected:
        return p.projectOpen && p.topicBelowTop && p.libraryNotRoot && p.libraryKind != 8;
    case R::RichViewEditIsFocused:
    // Both rules test attachment and not the keyboard focus: the commands stay enabled while the
    // user is in another control, as long as the editor isn't detached.
    case R::ShowSpecialChars:
        return p.editorAttached;
    case R::Copy:
        return p.copy;
    case R::Paste:
        return p.paste;
    case R::Save:
        return p.projectOpen && MlrProjects && MlrProjects->GetProjectModified();
    case R::SaveAs:
        return p.projectOpen;
    case R::HistoryPrevious:
        return !HistoryPrevious.isEmpty();
    case R::HistoryNext:
        return !HistoryNext.isEmpty();
    case R::SearchClearResults:
        // The heading counts as a line, so a list holding nothing else can still be cleared.
        return winMain && winMain->lbFindResults && winMain->lbFindResults->count() > 0;
    case R::SearchLocate:
        // Row 0 is the heading and -1 means no current row, so the command needs row 1 or higher.
        return winMain && winMain->lbFindResults && winMain->lbFindResults->currentRow() > 0;
    case R::ServerIsConnected:
        return modDataConnection && modDataConnection->ServicesUseTCP() && modDataConnection->ChannelTCP().Active();
    case R::ServerIsDisconnected:
        // The exact opposite of the rule above: no data connection, or one that doesn't use TCP,
        // counts as disconnected.
        return !(modDataConnection && modDataConnection->ServicesUseTCP() && modDataConnection->ChannelTCP().Active());
    }
    // Reached by a rule value without a case, which thus keeps its command disabled.
    return false;
}

// The attached editor and the modal windows.

void TmodGeneral::AttachEditor(TMlrRichViewEdit* anEditor, std::function<void()> anExitHandler)
{
    // Editor and exit handler are replaced together; a null editor drops the handler too, so none
    // is left over without its editor. DoOnModalBegin is what calls it.
    FAttachedEditor = anEditor;
    FAttachedEditorExit = anEditor ? std::move(anExitHandler) : std::function<void()>();
    FIdleDirty = true;
    if (RichActionPanel)
        RichActionPanel->SetDefaultControl(anEditor);
}

void TmodGeneral::DetachEditor(TMlrRichViewEdit* anEditor)
{
    // Ignores an editor that is no longer the attached one: if B was attached before A detaches,
    // A's late call must not take B away.
    if (FAttachedEditor != anEditor)
        return;
    FAttachedEditor = nullptr;
    FAttachedEditorExit = {};
    FIdleDirty = true;
    if (RichActionPanel)
        RichActionPanel->SetDefaultControl(nullptr);
}

// Called when a modal window is being shown. Taking the focus from the widget in the main window
// gives it its focus-out event, after which the editor's exit handler runs; the widget is
// remembered so that DoOnModalEnd can give the focus back.
void TmodGeneral::DoOnModalBegin()
{
    // Taken first: the editor's owner may detach it when it loses the focus.
    const std::function<void()> exit = FAttachedEditor ? FAttachedEditorExit : std::function<void()>();
    if (winMain) {
        QWidget* focused = QApplication::focusWidget();
        // With a modal window opened over another, the focus lies in the first of them and not in
        // the main window, so the widget remembered earlier isn't overwritten.
        if (focused && winMain->isAncestorOf(focused)) {
            FFocusBeforeModal = focused;
            focused->clearFocus();
        }
    }
    if (exit)
        Guarded(QStringLiteral("TmodGeneral.ApplicationEventsModalBegin"), exit);
}

// Waits until no modal window is active, so with nested windows the last one to close brings the
// focus back.
void TmodGeneral::DoOnModalEnd()
{
    // The focus was taken away on purpose, so the window system has nothing to give back:
    // without this the editor's commands stay disabled until it is clicked again.
    if (QApplication::activeModalWidget() || !FFocusBeforeModal || !winMain)
        return;
    // Takes the widget out of the memory at once: if the tests below refuse it, a later modal
    // window doesn't restore a stale focus.
    QWidget* target = std::exchange(FFocusBeforeModal, nullptr);
    if (target->window() != winMain || !target->isVisible() || !target->isEnabled())
        return;
    // setFocus takes effect when the widget's window is active, so the main window is activated
    // first if no window of the program is.
    if (!QApplication::activeWindow())
        winMain->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
}

bool TmodGeneral::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    // isWidgetType() justifies the static_cast, which checks nothing itself. Popups and child
    // widgets are sorted out by the window and modality tests.
    if (anEvent->type() == QEvent::Show && aWatched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(aWatched);
        if (w->isWindow() && w->isModal())
            DoOnModalBegin();
    } else if (anEvent->type() == QEvent::Hide && aWatched->isWidgetType()) {
        // The deferred call below has this object as its context, so Qt drops it if the module is
        // destroyed before it runs.
        auto* w = static_cast<QWidget*>(aWatched);
        // Queued: the modal loop has ended and the window left the modal stack by then.
        if (w->isWindow() && w->isModal() && FFocusBeforeModal)
            QTimer::singleShot(0, this, [this] { Guarded(QStringLiteral("TmodGeneral.ApplicationEventsModalEnd"), [this] { DoOnModalEnd(); }); });
    }
    // The filter only watches: events go on to their widgets as the base class decides, and none
    // is held back here.
    return QObject::eventFilter(aWatched, anEvent);
}

// Clipboard.

void TmodGeneral::SaveCurrentFrameToDB()
{
    if (winMain)
        winMain->SaveCurrentFrameToDB();
}

// The focused widget decides what is copied: topics from the contents tree, the selection of a
// rich view, or whatever another widget's own slot does. Without a focused widget nothing happens.
void TmodGeneral::Copy(bool isCut)
{
    QWidget* focused = FocusedControl();
    if (!focused)
        return;
    if (focused == TocView()) {
        if (!MlrTopics || !winMain)
            return;
        // Lasts to the end of this block, so the suspension covers both the write-back and the
        // copying, and it ends as well if one of them raises.
        DataControlsSuspension suspension;
        // A cut writes the pending edits too: the pasted topics come from the stored
        // content, and the paste removes the source with what was typed into it.
        SaveCurrentFrameToDB();
        MlrTopics->CopyTopicToClipboard(winMain->CurrentIdTopic(), isCut);
    } else if (auto* rich = qobject_cast<mlr::richtext::MlrRichView*>(focused)) {
        if (isCut)
            rich->cut();
        else
            rich->copy();
    } else {
        // Called by slot name because the edit classes share no base with these slots. A widget
        // without such a slot, a button for example, makes the call fail and nothing is copied.
        QMetaObject::invokeMethod(focused, isCut ? "cut" : "copy");
    }
    // Renews the remembered clipboard kinds at once, without relying on the change signal, and
    // asks for a pass so that the paste command follows.
    ClipboardChanged();
}

// Kind 0 is the ordinary paste, 1 text without format, 2 paste special. The contents tree and
// plain widgets know kind 0 and ignore the others; a rich view takes the three.
void TmodGeneral::Paste(int aKind)
{
    QWidget* focused = FocusedControl();
    if (!focused)
        return;
    if (focused == TocView()) {
        if (aKind != 0 || !MlrTopics || !winMain)
            return;
        DataControlsSuspension suspension;
        MlrTopics->PasteTopicFromClipboard(winMain->CurrentIdTopic());
    } else if (auto* rich = qobject_cast<mlr::richtext::MlrRichView*>(focused)) {
        // The control's own paste stands in for the rich-text action pack's until it exists;
        // paste special is the pack's own action, made for this one run on the editor.
        if (aKind == 0) {
            DataControlsSuspension suspension;
            if (auto* edit = qobject_cast<TMlrRichViewEdit*>(rich))
                edit->Paste();
            else
                rich->paste();
        } else if (aKind == 1 && QGuiApplication::clipboard()) {
            DataControlsSuspension suspension;
            // Inserts the clipboard's text alone, so the formatting of the source is left behind.
            rich->insertPlainText(QGuiApplication::clipboard()->text());
        } else if (aKind == 2 && RichActionPanel && RichActionPanel->DefaultControl() == rich) {
            // The action works on the panel's default control, so that has to be the focused view;
            // otherwise the paste would land in another editor.
            mlr::richactions::TrvActionPasteSpecial(*RichActionPanel).trigger();
        }
    } else if (aKind == 0) {
        QMetaObject::invokeMethod(focused, "paste");
    }
}

// History.

void TmodGeneral::HistoryMove(QStringList& aFrom, QStringList& aTo)
{
    // Serves both directions by swapping the two stacks. With HistoryPrevious {A, B} and C on
    // show, going back puts C on HistoryNext, takes B off and shows it, and leaves {A}. An empty
    // source stack changes nothing.
    if (aFrom.isEmpty() || !MlrUI)
        return;
    // Raised before the topic changes, so that it is already set for whatever reacts to
    // SetCurrentTopic.
    IsHistoryAction = true;
    aTo << MlrUI->GetCurrentTopic();
    MlrUI->SetCurrentTopic(aFrom.takeLast());
}

// Search results: line 0 is the heading; each further line carries its result as a
// QVariantMap under Qt::UserRole (NodeId, NodeCaption, SelLine, SelColumn, SelStart,
// SelLength).

void TmodGeneral::ClearSearchResults()
{
    if (!winMain || !winMain->lbFindResults)
        return;
    QListWidget* list = winMain->lbFindResults;
    // Runs from the end so that the remaining rows keep their numbers. takeItem hands the line
    // over to the caller, hence the delete.
    for (int i = list->count() - 1; i >= 0; --i)
        delete list->takeItem(i);
}

void TmodGeneral::LocateSearchResult()
{
    if (!winMain || !winMain->lbFindResults || !MlrUI)
        return;
    QListWidgetItem* line = winMain->lbFindResults->currentItem();
    const QVariantMap result = line ? line->data(Qt::UserRole).toMap() : QVariantMap();
    // The heading carries no map and a missing current line gives an empty one, so both end here.
    if (result.isEmpty())
        return;
    const QString topic = result.value(QStringLiteral("NodeId")).toString();
    // Compared before the call below, after which the two would be equal in any case.
    const bool current = topic == MlrUI->GetCurrentTopic();
    MlrUI->SetCurrentTopicAndSelect(topic, result.value(QStringLiteral("SelStart")).toInt(), result.value(QStringLiteral("SelLength")).toInt());
    // Selected at once in the shown topic: the editor (the frame's focus proxy) gets the focus.
    if (current && frmTopicEditor && winMain->CurrentFrame() == frmTopicEditor)
        frmTopicEditor->setFocus();
}

// Generation.

void TmodGeneral::GenerateOne(const QString& aKind)
{
    if (!FGenerateWindow)
        return;
    // Turns a build kind such as "pdf" from kGenerateActions into the generator class the window
    // expects. The suspension that follows covers the whole generation and ends when it returns or
    // raises.
    const TMlrGeneratorBase::TMlrGeneratorClass generatorClass = TMlrGeneratorBase::GetGeneratorClassFromBuildKind(aKind);
    DataControlsSuspension suspension;
    FGenerateWindow->QuickGenerate(generatorClass, QString());
}

// Non-printing characters.

void TmodGeneral::ToggleSpecialChars()
{
    if (!FAttachedEditor)
        return;
    // Turns round what the attached document shows, not the stored setting, so a click has a
    // visible effect even where the two differ.
    const bool show = !ShowsSpecialChars(FAttachedEditor);
    if (FOptionsSettings)
        FOptionsSettings->SetShowSpecialChars(show);
    // Table cells are part of the editor's document here: one option covers them.
    QTextOption option = FAttachedEditor->document()->defaultTextOption();
    // Adds or removes the flags of the group and leaves the document's other option flags as they
    // are.
    option.setFlags(show ? option.flags() | kSpecialCharFlags : option.flags() & ~kSpecialCharFlags);
    FAttachedEditor->document()->setDefaultTextOption(option);
    FAttachedEditor->Format();
}

// Properties.

void TmodGeneral::SetValue(int& aField, int aValue, const char* aName)
{
    // An unchanged value tells nobody. That also stops a loop when the listener answers the notice
    // by setting the same value again.
    if (aField == aValue)
        return;
    aField = aValue;
    if (FRibbonState)
        FRibbonState->CurrentColorsChanged(QLatin1String(aName));
}

void TmodGeneral::SetCurrentTextColor(TMlrColor aValue) { SetValue(FCurrentTextColor, aValue, "CurrentTextColor"); }
void TmodGeneral::SetCurrentHighlightColor(TMlrColor aValue) { SetValue(FCurrentHighlightColor, aValue, "CurrentHighlightColor"); }
void TmodGeneral::SetCurrentParaColor(TMlrColor aValue) { SetValue(FCurrentParaColor, aValue, "CurrentParaColor"); }
void TmodGeneral::SetCurrentPictureBackColor(TMlrColor aValue) { SetValue(FCurrentPictureBackColor, aValue, "CurrentPictureBackColor"); }
// Uses the colour notice as well; the name passed along tells the listener that it is the style
// that changed.
void TmodGeneral::SetCurrentStyleTemplateId(int aValue) { SetValue(FCurrentStyleTemplateId, aValue, "CurrentStyleTemplateId"); }

void TmodGeneral::SetHyperlinkUseStandardAction(bool aValue)
{
    if (FHyperlinkUseStandardAction == aValue)
        return;
    FHyperlinkUseStandardAction = aValue;
    // The program's own hooks and the standard handling exclude each other, hence the negation.
    AttachHyperlinkHooks(*this, !aValue);
}

// Spelling.

// Another style set for the project, from a style file: the user's styles folder is where
// the Styles window saves them.
void TmodGeneral::ChangeStyles()
{
    if (!MlrStyles)
        return;
    // The open dialog is shared with the project commands, so its state is kept and put back on
    // return; otherwise their next dialog would start from the style filter and folder.
    mlr::forms::TMlrFileDialogState keep(OpenDialog);
    OpenDialog.Filter = QStringLiteral("Manulore style file  (*.mls)|*.mls");
    OpenDialog.FilterIndex = 1;
    OpenDialog.DefaultExt = QStringLiteral("mls");
    if (FOptionsSettings) {
        OpenDialog.InitialDir = FOptionsSettings->GetStylesUserPath();
        // Makes the folder if it isn't there yet, so the dialog has an existing place to start in.
        QDir().mkpath(OpenDialog.InitialDir);
    }
    OpenDialog.FileName.clear();
    if (!OpenDialog.Execute(winMain))
        return;
    // An empty text means success; otherwise it is the reason, which is shown to the user as it
    // stands.
    const QString error = MlrStyles->ChangeToStyleFile(&RVStyleTemplates, OpenDialog.FileName);
    if (!error.isEmpty() && FSvcUserNotification)
        FSvcUserNotification->NotifyUser(error, mtError, MlrButton(mbOK));
}

// The caption of the spelling command doubles as a display of the enabled dictionaries: A and B
// give "A; B", none gives the fixed notice.
void TmodGeneral::UpdateActiveDictionaryList()
{
    try {
        QStringList names;
        if (FActiveDictionarySource)
            for (const TMlrActiveDictionary& d : FActiveDictionarySource->ActiveDictionaries())
                names << d.Name;
        if (TMlrAction* a = Action(QStringLiteral("actnSpellLanguage")))
            a->setText(names.isEmpty() ? QStringLiteral("No dictionaries enabled") : names.join(QStringLiteral("; ")));
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral.UpdateActiveDictionaryList"));
        throw;
    }
}

void TmodGeneral::UpdateActiveDictionarySettings()
{
    try {
        // One French dictionary among the active ones is enough. The setting is a single one for
        // the whole word splitter, so "l'homme" then counts as one word in other languages' text
        // too.
        bool french = false;
        if (FActiveDictionarySource)
            for (const TMlrActiveDictionary& d : FActiveDictionarySource->ActiveDictionaries())
                french = french || IsFrenchLcid(d.Lcid);
        mlr::spell::SetApostropheInWords(french);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral.UpdateActiveDictionarySettings"));
        throw;
    }
}

void TmodGeneral::DoOnActiveDictionariesChange()
{
    // The two steps log and raise for themselves, so a failure in the first keeps the second from
    // running and is logged here once more on its way up.
    try {
        UpdateActiveDictionaryList();
        UpdateActiveDictionarySettings();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral.DoOnActiveDictionariesChange"));
        throw;
    }
}

// Events.

void TmodGeneral::DoOnLocalizationNeeded()
{
    // German (7) and French (12) switch the ready-made actions' own texts.
    const int language = FSvcLocalization ? FSvcLocalization->GetActiveLangId(9) : 9;
    // The low ten bits of a Windows language id are the primary language, so regional forms fall
    // together: 3084 & 0x3FF = 12 is French, 1031 & 0x3FF = 7 is German. Without the localization
    // service 9, English, is used.
    LocalizeRichActions(*this, language & 0x3FF);
    // Follows LocalizeRichActions, so this caption stands whatever text the localization gave the
    // action.
    if (TMlrAction* a = Action(QStringLiteral("rvActionBookmarks")))
        a->setText(QStringLiteral("Anchors") + QStringLiteral("..."));
}

void TmodGeneral::DoOnTopicHeaderKindChanged(int aNewKind)
{
    const char* names[] = {"actnTopicHeaderDefault", "actnTopicHeaderCustom", "actnTopicHeaderHidden"};
    // The kind is the index into the names: 2 checks "actnTopicHeaderHidden". A value outside 0 to
    // 2 is passed over, which also keeps the array access in range.
    if (aNewKind >= 0 && aNewKind < 3)
        if (TMlrAction* a = Action(QLatin1String(names[aNewKind])))
            a->SetChecked(true);
}

void TmodGeneral::DoOnTopicFooterKindChanged(int aNewKind)
{
    // Same scheme as for the header: the order of the names has to follow the kind values.
    const char* names[] = {"actnTopicFooterDefault", "actnTopicFooterCustom", "actnTopicFooterHidden"};
    if (aNewKind >= 0 && aNewKind < 3)
        if (TMlrAction* a = Action(QLatin1String(names[aNewKind])))
            a->SetChecked(true);
}

void TmodGeneral::DoOnTopicVisibilityChanged(int aNewVisibility)
{
    // The action has two states, so visibility 2 checks it and other values uncheck it.
    if (TMlrAction* a = Action(QStringLiteral("actnTopicVisibility")))
        a->SetChecked(aNewVisibility == 2);
}

namespace {

// Declared ahead for _DoFinishLoading. The definition stands further down in another unnamed
// namespace block, which within one source file is the same namespace.
void LogDebugException(const std::exception& e, const QString& title);

} // namespace

// Second stage of the set-up, for what needs the main window and the content objects. Called while
// winMain is null, it would leave the trees without pictures and the shortcuts without a window.
void TmodGeneral::_DoFinishLoading()
{
    try {
        // 1. The colour dialog's custom colours, stored again at each close.
        if (FOptionsSettings)
            ColorDialog.CustomColors = FOptionsSettings->GetCustomColors();
        // Looks the settings up at each close and captures nothing, so the handler doesn't depend
        // on this module.
        ColorDialog.OnClose = [](mlr::forms::TMlrColorDialog& aDialog) {
            if (auto s = Service<IMlrCliOptionsSettings>())
                s->SetCustomColors(aDialog.CustomColors);
        };
        // 2. and 3. vanish: the editor services' HTML reader needs no viewer (nor its link
        // detection).
        // 4. The rich-text actions' native document type.
        RVAControlPanel.DefaultExt = QStringLiteral("mlc");
        RVAControlPanel.NativeFormatLocalized = false;
        RVAControlPanel.DefaultFilter = QStringLiteral("Manulore content file  (*.mlc)|*.mlc");
        RVAControlPanel.FormatTitle = QStringLiteral("Manulore Format");
        RVAControlPanel.StyleFileExt = QStringLiteral("mls");
        RVAControlPanel.StyleFilter = QStringLiteral("Manulore style file  (*.mls)|*.mls");
        // 5. The spell interface is the dictionaries' spell checker (the editors reach it
        //    through the topic editor's factories).
        // 6. The default style set.
        if (MlrStyles)
            MlrStyles->ResetStyleTemplates(&RVStyleTemplates, false);
        // The trees show the image lists' pictures unless told otherwise.
        if (winMain && winMain->Trees() && !winMain->Trees()->NodeIcon)
            winMain->Trees()->NodeIcon = [this](TMlrContentTree aTree, int anIndex) { return TreeNodeIcon(aTree, anIndex); };
        // The shortcuts work wherever the main window has the focus.
        if (winMain) {
            for (QAction* a : ActionList)
                winMain->addAction(a);
            // Isn't part of ActionList, so it has to be added on its own for Ctrl+H to work.
            if (SearchReplaceShortcut)
                winMain->addAction(SearchReplaceShortcut);
        }
    } catch (const std::exception& e) {
        LogDebugException(e, QStringLiteral("TmodGeneral._DoFinishLoading"));
        throw;
    }
}

void TmodGeneral::DoOnBeforeProjectNew()
{
    if (MlrStyles)
        MlrStyles->ResetStyleTemplates(&RVStyleTemplates, true);
}

void TmodGeneral::DoOnAfterProjectNew()
{
    // An empty list: every item of the library cache.
    if (FSvcEvents)
        FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList());
}

void TmodGeneral::DoOnAfterProjectOpen()
{
    // Sent before anything of the new project is loaded below, so the library cache doesn't go on
    // showing items of the previous one.
    if (FSvcEvents)
        FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList());
    if (MlrStyles)
        MlrStyles->LoadFromProject(&RVStyleTemplates);
    // Exactly the project's dictionaries are active.
    if (MlrDictionaries && MlrProjects && MlrProjectsMeta)
        MlrDictionaries->EnableDictionaries(MlrProjectsMeta->GetItemMetaListValue(MlrProjects->GetProjectId(), QStringLiteral("ActiveDictionaryList")), true);
}

void TmodGeneral::DoOnBeforeProjectSave()
{
    // The edited topic is written back first, then the style set it may have added to.
    if (winMain)
        winMain->SaveCurrentFrameToDB();
    if (MlrStyles)
        MlrStyles->SaveToProject(&RVStyleTemplates);
}

namespace {

// A missing service isn't an error here: the answer is then -1, and callers that wait for mrYes
// before they overwrite, vacuum or migrate do nothing.
int Notify(const QString& text, TMlrMsgDlgType type, TMlrMsgDlgButtons buttons, int helpCtx = -1)
{
    if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        return n->NotifyUser(text, type, buttons, helpCtx);
    return -1;
}

bool RunningFromCommandLine()
{
    auto o = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsGlobal>();
    return o && o->GetIsRunningFromCommandLine();
}

// A report of the project opening. In a console run its reason is never lost: silent
// mode skips the final pause only, so where the notification service shows nothing
// (silent, very silent) the line goes to the log service itself (the console unless very
// silent, and the log file).
int Report(const QString& text, TMlrMsgDlgType type, TMlrMsgDlgButtons buttons, int helpCtx = -1)
{
    // Shown through the service first, whose answer is returned in any case; the extra log line
    // below doesn't change it.
    const int result = Notify(text, type, buttons, helpCtx);
    auto o = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsGlobal>();
    if (o && o->GetIsRunningFromCommandLine() && (o->GetIsSilent() || o->GetIsVerySilent()))
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceLogging>())
            log->LogRaw(TMlrCliServiceUserNotification::ConsolePrefix(type) + text);
    return result;
}

// Looks the log up by itself, so helpers such as ReadOnlyFallback can use it without a module at
// hand.
void LogDebugException(const std::exception& e, const QString& title)
{
    if (auto d = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
        d->LogException(e, title);
}

// The console build may open a project read-only when its folder refuses the lock file
// (the build never saves); set for the opening only.
class ReadOnlyFallback {
public:
    // Acts in a command-line run alone, and there only after the login succeeded. m_set records
    // that permission was given. A failure is logged and not raised: the opening then goes on
    // without the fallback.
    ReadOnlyFallback()
    {
        if (!RunningFromCommandLine() || !modDataConnection)
            return;
        try {
            if (!TMlrCliFuncServer::EnforceLogin())
                return;
            modDataConnection->ServiceMlr5().AllowReadOnlyOpen(true);
            m_set = true;
        } catch (const std::exception& e) {
            LogDebugException(e, QStringLiteral("TmodGeneral.OpenProject: allowing a read-only opening"));
        }
    }
    // Takes back just what the constructor was granted. The catch is needed because an exception
    // leaving a destructor would end the program.
    ~ReadOnlyFallback()
    {
        if (!m_set)
            return;
        try {
            modDataConnection->ServiceMlr5().AllowReadOnlyOpen(false);
        } catch (const std::exception& e) {
            LogDebugException(e, QStringLiteral("TmodGeneral.OpenProject: ending the read-only fallback"));
        }
    }
    // A copy would withdraw the permission a second time, and possibly too early.
    ReadOnlyFallback(const ReadOnlyFallback&) = delete;
    ReadOnlyFallback& operator=(const ReadOnlyFallback&) = delete;
    bool IsSet() const { return m_set; }

private:
    bool m_set = false;
};

QString CannotOpen(const QString& file, const QString& reason)
{
    // arg() with two values fills both places in one pass, so a file name that itself contains
    // "%2" isn't filled in again.
    return QStringLiteral("Manulore hasn't been able to open \"%1\". Error message: %2").arg(file, reason);
}

} // namespace

// True means the caller may go on to replace or close the project; nothing is closed here. An
// unmodified project, or none, needs no question. Yes saves first and passes on whether that
// worked, No gives up the changes, Cancel stops the caller.
bool TmodGeneral::CanCloseCurrentProject()
{
    if (!MlrProjects || !MlrProjects->GetProjectModified())
        return true;
    const int answer = Notify(QStringLiteral("The current project has been modified. Do you want to save it first ?"),
                              mtInformation, MlrButton(mbYes) | MlrButton(mbNo) | MlrButton(mbCancel));
    if (answer == mrCancel)
        return false;
    // A save that failed or was cancelled keeps the project: closing would lose the work.
    if (answer == mrYes)
        return SaveCurrentProject();
    return true;
}

namespace {

const QString kSameFileText = QStringLiteral("It is not possible to save as the same opened file. Please specify another file name to save to.");

// Reports a failed save; the "locked" test catches a lock held by another program.
void ReportSaveFailure(const mlr::Exception& e)
{
    // Goes by the word "locked" in the message, so it depends on that wording. A match replaces
    // the message by advice and adds help context 158; otherwise the message is shown as it is.
    const bool locked = e.Message().contains(QLatin1String("locked"));
    const QString reason = locked ? QStringLiteral("This project is already opened by another software or instance of Manulore. "
                                                   "Please close the project first.")
                                  : e.Message();
    Notify(QStringLiteral("Manulore hasn't been able to save the project. Error message: %1").arg(reason), mtError, MlrButton(mbOK),
           locked ? 158 : -1);
}

// The same file by identity: both canonical paths, compared exactly.
bool IsSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Resolves links and dots: with /a/link.mlr pointing to /a/b.mlr, both give /a/b.mlr. A file
    // that doesn't exist yet has an empty canonical path and so counts as different.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

} // namespace

QString TmodGeneral::ProjectDialogFilter()
{
    return mlr::BuildDialogFilter({QStringLiteral("Manulore project  (*.mlr)|*.mlr"), QStringLiteral("All Files  (*.*)|*.*")});
}

void TmodGeneral::SetOpenSaveStartFolder(mlr::forms::TMlrFileDialog& aDialog)
{
    if (!FOptionsSettings)
        return;
    // The flag is shared by opening and saving: whichever comes first in the session starts in the
    // projects folder, later dialogs in the folder last used. Without the settings the dialog's
    // folder is left as it is and the flag isn't spent.
    if (FFirstOpenSaveInSession) {
        FFirstOpenSaveInSession = false;
        aDialog.InitialDir = FOptionsSettings->GetProjectsUserPath();
    } else {
        aDialog.InitialDir = FOptionsSettings->GetLastProjectOpenSavePath();
    }
}

// Returns true when the project has really been stored. CanCloseCurrentProject relies on this: a
// failure or a cancelled dialog has to come back as false.
bool TmodGeneral::SaveCurrentProject()
{
    if (!MlrProjects)
        return false;
    DataControlsSuspension suspension;
    // A project not saved before still needs a file from the user, so this goes through the
    // dialog; the suspension stays in force meanwhile.
    if (MlrProjects->GetProjectNeverSaved())
        return SaveCurrentProjectAs();
    try {
        MlrProjects->SaveProject();
        return true;
    } catch (const mlr::Exception& e) {
        ReportSaveFailure(e);
        return false;
    }
}

// Settles the target first, then works in two steps: CopyProject makes the file at the target, and
// SaveProject writes the changes still pending. A cancelled dialog, a refused target or a failure
// in either step returns false.
bool TmodGeneral::SaveCurrentProjectAs()
{
    if (!MlrProjects)
        return false;
    const mlr::forms::TMlrFileDialogState restore(SaveDialog);
    SaveDialog.DefaultExt = QStringLiteral("mlr");
    SaveDialog.FileName.clear();
    SaveDialog.Filter = ProjectDialogFilter();
    SaveDialog.FilterIndex = 1;
    SetOpenSaveStartFolder(SaveDialog);
    if (!SaveDialog.Execute(winMain))
        return false;
    const QString target = SaveDialog.FileName;
    // A link or another spelling of the open file is the same file; a name differing
    // only in case is another one.
    if (IsSameFile(target, MlrProjects->GetProjectName())) {
        Notify(kSameFileText, mtError, MlrButton(mbOK));
        return false;
    }
    // Anything but Yes leaves the existing file untouched, including the -1 that Notify gives
    // without a service.
    if (QFileInfo::exists(target)
        && Notify(QStringLiteral("The file you are trying to save to already exists. Do you want to overwrite this file ? All "
                                 "information contained in it will be lost."),
                  mtConfirmation, MlrButton(mbYes) | MlrButton(mbCancel))
               != mrYes)
        return false;
    bool copied = false;
    try {
        copied = MlrProjects->CopyProject(target, true);
    } catch (const mlr::Exception& e) {
        ReportSaveFailure(e);
        return false;
    }
    if (!copied)
        return false;
    try {
        MlrProjects->SaveProject();
    } catch (const mlr::Exception& e) {
        // The copy cleared the flag while the changes still wait to be written.
        MlrProjects->SetProjectModified(true);
        ReportSaveFailure(e);
        return false;
    }
    return true;
}

// Puts the save question before the file dialog, so the opening that follows is told the matter is
// settled and doesn't ask again.
bool TmodGeneral::OpenProject()
{
    if (!CanCloseCurrentProject())
        return false;
    return OpenChosenProject();
}

// Sets extension, filter and name but not the start folder, which is the caller's business:
// actnOpenExecute fills it through SetOpenSaveStartFolder, and the welcome page puts the clicked
// folder there. The caller must also have asked the save question, as alreadyClosed = true is
// passed on.
bool TmodGeneral::OpenChosenProject()
{
    const mlr::forms::TMlrFileDialogState restore(OpenDialog);
    OpenDialog.DefaultExt = QStringLiteral("mlr");
    OpenDialog.Filter = ProjectDialogFilter();
    OpenDialog.FilterIndex = 1;
    OpenDialog.FileName.clear();
    if (!OpenDialog.Execute(winMain))
        return false;
    return OpenProject(OpenDialog.FileName, true, false);
}

// Makes the project and then sets its title, language and first topics. It doesn't ask about
// unsaved changes, so the caller has to do that before. An empty id from MlrProjects means that
// nothing was created, and the steps below are skipped.
bool TmodGeneral::NewProject(const QString& aProjectTitle, int aProjectLanguageId, bool doMarkAsSaved, const QString& aProjectFileName,
                             const QStringList* anInitialTopicList)
{
    if (!MlrProjects || MlrProjects->NewProject(aProjectFileName).isEmpty())
        return false;
    // Last, after the controls are back, also when the steps below raise.
    const auto focus = qScopeGuard([&] {
        if (winMain && winMain->Trees())
            winMain->Trees()->FocusFirstTopic(true);
        // Done in the guard and so after the steps below, whose changes would otherwise leave the
        // new project marked as modified.
        if (doMarkAsSaved) {
            MlrProjects->SetProjectNeverSaved(false);
            MlrProjects->SetProjectModified(false);
        }
    });
    // Locals are destroyed in reverse order: the repaint runs first, then this suspension ends,
    // and the focus guard above comes last. Moving one of these declarations changes that order.
    DataControlsSuspension suspension;
    const auto repaint = qScopeGuard([] {
        if (winMain && frmProjectOptions && winMain->CurrentFrame() == frmProjectOptions)
            frmProjectOptions->update();
    });
    if (!aProjectTitle.isEmpty())
        MlrProjects->SetProjectTitle(aProjectTitle);
    // An empty project speaks the default language, and its dictionary checks it too.
    const int language = aProjectLanguageId < 0 ? 1033 : aProjectLanguageId;
    // For an empty project, which passes -1, this is 1033; an id such as 1036 is used unchanged.
    MlrProjects->SetProjectLanguage(language);
    if (MlrDictionaries)
        MlrDictionaries->EnableDictionary(quint32(language), true);
    const QString root = MlrTopics ? MlrTopics->GetProjectTopic() : QString();
    if (anInitialTopicList && MlrTopics) {
        QStringList created;
        MlrTopics->CreateMultipleTopics(*anInitialTopicList, root, &created);
        // The first topic made from the list becomes the default one. If none was made, or it is
        // the root itself, the default topic isn't touched.
        if (!created.isEmpty() && created.first() != root)
            MlrProjects->SetProjectDefaultTopic(created.first());
    }
    return true;
}

void TmodGeneral::ConnectLifeCycleHandlers()
{
    SetHandler("actnNewProject", [this] { actnNewProjectExecute(); });
    SetHandler("actnOpen", [this] { actnOpenExecute(); });
    SetHandler("actnSave", [this] { actnSaveExecute(); });
    SetHandler("actnSaveAs", [this] { actnSaveAsExecute(); });
    SetHandler("actnClose", [this] { actnCloseExecute(); });
    SetHandler("actnVacuumProject", [this] { actnVacuumProjectExecute(); });
    SetHandler("actnExit", [this] { actnExitExecute(); });
}

void TmodGeneral::actnNewProjectExecute()
{
    if (!CanCloseCurrentProject())
        return;
    TMlrNewProjectAnswer answer;
    // Without a registered window the command asks nothing and makes an empty project straight
    // away.
    if (FNewProjectWindow)
        answer = FNewProjectWindow->AskNewProject();
    else
        answer.button = TMlrNewProjectAnswer::CreateEmptyProject;
    switch (answer.button) {
    case TMlrNewProjectAnswer::CreateProject:
        NewProject(answer.Title, answer.LanguageId, false, QString(), &answer.Topics);
        break;
    case TMlrNewProjectAnswer::CreateEmptyProject:
        NewProject(QString(), -1, false, QString(), nullptr);
        break;
    case TMlrNewProjectAnswer::Cancel:
        break;
    }
}

void TmodGeneral::actnOpenExecute()
{
    // Asked before the dialog, whose first showing of the run starts in the projects folder.
    if (!CanCloseCurrentProject())
        return;
    SetOpenSaveStartFolder(OpenDialog);
    OpenChosenProject();
}

void TmodGeneral::actnSaveExecute() { SaveCurrentProject(); }

void TmodGeneral::actnSaveAsExecute() { SaveCurrentProjectAs(); }

void TmodGeneral::actnCloseExecute()
{
    if (!CanCloseCurrentProject() || !MlrProjects)
        return;
    // Runs when the function is left, so the channel is reset after the project has closed and
    // also when closing raises.
    const auto reset = qScopeGuard([this] {
        if (FServerChannel)
            FServerChannel->ResetToLibraryChannel();
    });
    MlrProjects->CloseProject();
}

void TmodGeneral::actnVacuumProjectExecute()
{
    if (!MlrProjects)
        return;
    if (Notify(QStringLiteral("This will rebuild and repack the currently opened project to minimize its file size. This can take "
                              "some time based on the project size. Do you want to continue?"),
               mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo))
        != mrYes)
        return;
    // Success is confirmed here; a false result adds no message of its own.
    if (MlrProjects->VacuumProject())
        Notify(QStringLiteral("The project has been successfully vacuumed."), mtInformation, MlrButton(mbOK));
}

void TmodGeneral::actnExitExecute()
{
    // The main window's close asks whether the project may be closed.
    if (winMain)
        winMain->close();
    else
        QCoreApplication::quit();
}

// Common end of the dialog, the drop and the recent list. Returns true once a project id came
// back, also for a read-only opening. alreadyClosed = true means the caller has settled the save
// question. Failures come in two forms: an empty id, explained by the channel's last failure or a
// general text, and an exception, whose class picks the message.
bool TmodGeneral::OpenProject(const QString& aFileName, bool alreadyClosed, bool applyMigrations)
{
    if (!alreadyClosed && !CanCloseCurrentProject())
        return false;
    if (!MlrProjects)
        return false;
    try {
        QString id;
        bool readOnly = false;
        {
            // The inner block ends the permission before any report is shown, since a report may
            // wait for the user.
            ReadOnlyFallback fallback;
            // Cleared first, so a failure read further down comes from a call made since this
            // point and not from an older one.
            mlr::rpc::ClearLastCallFailure();
            id = MlrProjects->OpenProject(aFileName, applyMigrations);
            // Asked while the service still holds the project just opened, and not at all when the
            // opening gave no id.
            readOnly = !id.isEmpty() && modDataConnection && modDataConnection->ServiceMlr5().IsProjectReadOnly();
        }
        if (readOnly) {
            // The server opens read-only a file the system won't let be written (any
            // opening), or one whose folder refuses the lock file (an opening that allows it).
            const QString folder = QDir::toNativeSeparators(QFileInfo(aFileName).absolutePath());
            // access() returns 0 when the process may write to the folder. The result picks the
            // reason: with a writable folder the obstacle is the file or its file system,
            // otherwise it is the lock file.
            const bool folderWritable = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
            Report(!folderWritable ? QStringLiteral("The folder \"%1\" doesn't let Manulore make the project's lock file: \"%2\" is opened "
                                                 "read-only for this run, and can't be saved.")
                                      .arg(folder, aFileName)
                                : QStringLiteral("The system doesn't let \"%1\" be written (a read-only file or file system): it is "
                                                 "opened read-only, and can't be saved.")
                                      .arg(aFileName),
                   mtWarning, MlrButton(mbOK));
        }
        if (!id.isEmpty())
            return true;
        // The project's own opening may have swallowed a failure of the channel (a value
        // it can't carry): its reason still reaches the user.
        const QString channelFailure = mlr::rpc::LastCallFailure();
        if (!channelFailure.isEmpty())
            Report(CannotOpen(aFileName, channelFailure), mtError, MlrButton(mbOK));
        else
            Report(QStringLiteral("Manulore hasn't been able to open \"%1\". This may be due to a non-existant or corrupted "
                                  "file, an invalid file or a file produced by a newer version of Manulore.")
                       .arg(aFileName),
                   mtError, MlrButton(mbOK));
        return false;
    } catch (const mlr::Exception& e) {
        LogDebugException(e, mlr::DebugTitle(QStringLiteral("TmodGeneral.OpenProject"), {aFileName, alreadyClosed, applyMigrations}));
        // The caught reference is of the base class, so dynamic_cast finds the actual kind. What
        // matches none of the four kinds reaches the last branch and keeps its own message.
        if (dynamic_cast<const EMlrProjectNeedsMigrationException*>(&e)) {
            // A console run never answers yes: the project stays as it is. The migration
            // runs from the message loop, once this failed open has returned.
            const int answer = Report(QStringLiteral("This project can't be opened because it needs a migration first.") + QLatin1Char(' ')
                                          + QStringLiteral("Migrate this project to the newer Manulore file format ? This action can't be undone."),
                                      mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo));
            // Qt owns the event once it is posted and deletes it after delivery; the event carries
            // the file name, so nothing has to be remembered here.
            if (answer == mrYes && winMain)
                QCoreApplication::postEvent(winMain, new mlr::TMlrMessageEvent(CM_MigrateProject, 0, 0, aFileName));
        } else if (dynamic_cast<const EMlrProjectIsTooNewException*>(&e)) {
            Report(CannotOpen(aFileName, QStringLiteral("This project can't be opened as it has been edited with a newer version of "
                                                        "Manulore. Please use a newer version of Manulore to open this project.")),
                   mtError, MlrButton(mbOK));
        } else if (auto* old = dynamic_cast<const EMlrProjectIsTooOldException*>(&e)) {
            // The version is filled in before CannotOpen builds the whole sentence: a value of 5
            // reads as "version 5.9".
            Report(CannotOpen(aFileName, QStringLiteral("This project is too old to be opened with this version of Manulore. Please "
                                                        "open it and save it using Manulore version %1.9 to convert it first.")
                                             .arg(old->VersionToUseToMigrate())),
                   mtError, MlrButton(mbOK), 159);
        } else if (dynamic_cast<const EMlrProjectIsLockedException*>(&e)) {
            // Only a lock another opener holds reads so; any other failure (a lock file
            // that can't be made, a path holding the word "locked") keeps its own reason.
            Report(CannotOpen(aFileName, QStringLiteral("This project is already opened by another software or instance of Manulore. "
                                                        "Please close the project first.")),
                   mtError, MlrButton(mbOK), 158);
        } else {
            Report(CannotOpen(aFileName, e.Message()), mtError, MlrButton(mbOK));
        }
        return false;
    }
}
