/*
 * Puts a window on a template editor presenter: the presenter holds the templates and does the
 * work, the form shows its state and passes on what the user does. The constructor hands the
 * presenter its dialogs and callbacks and builds the pages; the first data arrive in showEvent,
 * which calls Show. The presenter calls of the toolbar actions run inside Guarded and are followed
 * by a refill, by UpdateActions or both, and a changed template comes back through
 * OnTemplateChanged to FillPages. FFilling, shared by fill methods and change handlers, keeps
 * programmatic changes from being taken for user input.
 */
#include "gui/generation/TwinEditTemplate.h"

#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "gui/generation/TMlrReportPages.h"
#include "gui/generation/TwinEditExternalFile.h"
#include "gui/generation/TwinReportTemplateTextLayout.h"
#include "gui/generation/TwinScriptEditor.h"
#include "gui/generation/TwinTemplateDuplicate.h"
#include "gui/generation/TwinTemplateVariable.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

TwinEditTemplateHooks& EditTemplateHooks()
{
    // One set of hooks for the process, created on first use. The form looks them up at the moment
    // of each call, so a hook set after the form was built still takes effect.
    static TwinEditTemplateHooks hooks;
    return hooks;
}

namespace {

// A page: its explaining line above its tool bar and its list.
QWidget* Page(const QString& aText, QToolBar*& aBar, QVBoxLayout*& aLayout)
{
    // The page starts without a parent; pcPages takes it over when the constructor adds it. Label,
    // tool bar and the caller's list end up as direct children of the page, which is the level
    // UpdateActions enables and disables.
    auto* page = new QWidget();
    aLayout = new QVBoxLayout(page);
    auto* text = new QLabel(aText, page);
    text->setWordWrap(true);
    aLayout->addWidget(text);
    aBar = new QToolBar(page);
    aBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    aLayout->addWidget(aBar);
    return page;
}

QAction* Action(QToolBar* aBar, const char* aName, const QString& aCaption)
{
    QAction* a = aBar->addAction(aCaption);
    a->setObjectName(QLatin1String(aName));
    return a;
}

} // namespace

// The callbacks are installed before the widgets exist, and some of them, such as
// OnTemplateChanged, use widgets built further down. The presenter must therefore not load a
// template until the constructor is done; Show is called from showEvent, after that point.
TwinEditTemplate::TwinEditTemplate(QWidget* anOwner, TMlrTemplates* aTemplates)
    : TMlrApprovedCloseForm(anOwner, QStringLiteral("winEditTemplate")), FPresenter(std::make_unique<TMlrTemplateEditorPresenter>(aTemplates)),
      FReportPresenter(std::make_unique<TMlrReportPagesPresenter>(*FPresenter))
{
    setWindowTitle(QStringLiteral("Edit template"));
    auto& p = *FPresenter;
    p.InputBox = [this](const QString& aTitle, const QString& aPrompt, QString& aValue) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, aTitle, aPrompt, QLineEdit::Normal, aValue, &ok);
        if (ok)
            aValue = text;
        return ok;
    };
    p.DuplicateDialog = [this](const TMlrTemplateInfo& aTemplate, QString& aName, QString& aKind) {
        TwinTemplateDuplicate dialog(this);
        return dialog.DuplicateTemplate(aTemplate, aName, aKind);
    };
    p.NewVariableDialog = [this](TMlrHtmlBasedTemplateVariableList& aList) { return TwinTemplateVariable::NewVariable(aList, this); };
    p.EditVariableDialog = [this](TMlrHtmlBasedTemplateVariableList& aList, TMlrHtmlBasedTemplateVariable& aVariable) {
        return TwinTemplateVariable::EditVariable(aList, aVariable, this);
    };
    p.ScriptEditor = [this](QString& aName, QString& aContent, std::function<bool(const QString&)> aCheck) {
        TwinScriptEditor editor(this);
        // The script editor answers with QDialog codes while this callback hands out mr codes, so
        // anything but Accepted becomes mrCancel.
        return editor.EditTemplateScript(aName, aContent, std::move(aCheck)) == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    };
    p.ExternalFileDialog = [this](const QString& aFile, bool aChooseProgram) {
        TwinEditExternalFile dialog(this);
        return aChooseProgram ? dialog.EditFileWith(aFile) : dialog.EditFile(aFile);
    };
    p.ChooseImportFile = [this] { return ChooseImportFile(); };
    FReportPresenter->EditDocument = [this](QByteArray& aDocument) {
        const auto& edit = EditTemplateHooks().editDocument;
        return edit ? edit(this, aDocument) : int(mrCancel);
    };
    FReportPresenter->EditTextLayout = [this](TMlrReportTemplateFontInfo& anInfo, TTextLayoutMode aMode) {
        TwinReportTemplateTextLayout dialog(this);
        return dialog.EditFontInfo(anInfo, aMode);
    };
    // Must exist before the page loop below, because BuildPage asks it for the page ids that have
    // no builder in this class.
    FReportPages = new TMlrReportPages(*FReportPresenter, this);
    FReportPages->Guard = [this](const QString& aTitle, const std::function<void()>& aWork) { Guarded(aTitle, aWork); };
    p.OnTemplateChanged = [this] { FillPages(); };
    p.OnAssetFocused = [this](TMlrTemplateAssetNode* aNode, bool anEditName) {
        // The presenter speaks of nodes, the view of indexes. The node is made current first, so
        // that the name editor opens on a visible row and UpdateActions finds the node through
        // FocusedAsset.
        const QModelIndex i = FPresenter->AssetModel().IndexOf(aNode);
        tvAssets->scrollTo(i);
        tvAssets->setCurrentIndex(i);
        if (anEditName)
            tvAssets->edit(i);
        UpdateActions();
    };
    QStyle* style = QApplication::style();
    p.AssetModel().Icon = [style](bool isFolder, bool isExpanded) {
        return QVariant(style->standardIcon(!isFolder ? QStyle::SP_FileIcon : isExpanded ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
    };

    // The template row.
    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Template :"), this));
    cmbTemplate = new QComboBox(this);
    cmbTemplate->setObjectName(QStringLiteral("cmbTemplate"));
    cmbTemplate->setMinimumWidth(260);
    top->addWidget(cmbTemplate, 1);
    tbTemplate = new QToolBar(this);
    tbTemplate->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnTemplateNew = new QToolButton(this);
    btnTemplateNew->setObjectName(QStringLiteral("actnTemplateNew"));
    btnTemplateNew->setText(QStringLiteral("New template"));
    btnTemplateNew->setPopupMode(QToolButton::InstantPopup);
    auto* newMenu = new QMenu(btnTemplateNew);
    for (const auto& [kind, caption] : TMlrTemplateEditorPresenter::NewTemplateKinds()) {
        QAction* a = newMenu->addAction(caption);
        // Each menu action needs its own kind after the loop has moved on, so the string is copied
        // and captured by value.
        const QString k = kind;
        connect(a, &QAction::triggered, this, [this, k] { Operation(QStringLiteral("TwinEditTemplate.actnNewTemplate"), [this, k] { FPresenter->CreateTemplate(k); }); });
        actnNewTemplate[kind] = a;
    }
    btnTemplateNew->setMenu(newMenu);
    tbTemplate->addWidget(btnTemplateNew);
    actnTemplateRename = Action(tbTemplate, "actnTemplateRename", QStringLiteral("Rename template"));
    actnTemplateDelete = Action(tbTemplate, "actnTemplateDelete", QStringLiteral("Delete template"));
    actnTemplateDuplicate = Action(tbTemplate, "actnTemplateDuplicate", QStringLiteral("Duplicate"));
    actnTemplateOpenLocation = Action(tbTemplate, "actnTemplateOpenLocation", QStringLiteral("Open location"));
    Body()->addLayout(top);
    Body()->addWidget(tbTemplate);
    lblStandard = new QLabel(QStringLiteral("Standard template can't be modified. Duplicate it first."), this);
    lblStandard->setObjectName(QStringLiteral("lblStandard"));
    lblStandard->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
    Body()->addWidget(lblStandard);

    // The gallery and the pages.
    auto* splitter = new QSplitter(this);
    auto* galleryBox = new QWidget(splitter);
    auto* galleryLayout = new QVBoxLayout(galleryBox);
    galleryLayout->setContentsMargins(0, 0, 0, 0);
    galleryLayout->addWidget(new QLabel(QStringLiteral("Edit template..."), galleryBox));
    lbGallery = new QListWidget(galleryBox);
    lbGallery->setObjectName(QStringLiteral("lbGallery"));
    lbGallery->setSpacing(3);
    lbGallery->setTextElideMode(Qt::ElideNone);
    lbGallery->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbGallery->setMinimumWidth(320);
    galleryLayout->addWidget(lbGallery);
    pcPages = new QStackedWidget(splitter);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    pcPages->addWidget(new QWidget(pcPages)); // a group without pages
    splitter->addWidget(galleryBox);
    splitter->addWidget(pcPages);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 660});
    Body()->addWidget(splitter, 1);
    for (TMlrTemplatePageId id : {TMlrTemplatePageId::tpGeneral, TMlrTemplatePageId::tpVariables, TMlrTemplatePageId::tpScripts,
                                  TMlrTemplatePageId::tpAssets, TMlrTemplatePageId::tpPageSettings, TMlrTemplatePageId::tpCoverPage,
                                  TMlrTemplatePageId::tpHeadersFooters, TMlrTemplatePageId::tpTocLevels,
                                  TMlrTemplatePageId::tpTitleLevels}) {
        FPages[id] = BuildPage(id);
        pcPages->addWidget(FPages[id]);
    }

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    footer->addWidget(btnSave);
    footer->addWidget(btnCancel);
    Body()->addLayout(footer);

    connect(cmbTemplate, &QComboBox::currentIndexChanged, this, [this](int anIndex) {
        // The clear(), addItem() and setCurrentIndex() calls in FillList fire this signal too;
        // without the test a refill would switch templates.
        if (FFilling)
            return;
        Guarded(QStringLiteral("TwinEditTemplate.cmbTemplate"), [&] {
            // The combo box has already moved when this runs. If the presenter declines the
            // choice, the box goes back to what CurrentIndex() reports, say from 4 to 2, with
            // FFilling set so that the step back isn't taken for another choice.
            if (!FPresenter->SetCurrentIndex(anIndex)) {
                FFilling = true;
                cmbTemplate->setCurrentIndex(FPresenter->CurrentIndex());
                FFilling = false;
            }
        });
        UpdateActions();
    });
    connect(actnTemplateRename, &QAction::triggered, this,
            [this] { Operation(QStringLiteral("TwinEditTemplate.actnTemplateRename"), [this] { FPresenter->RenameTemplate(); }); });
    connect(actnTemplateDelete, &QAction::triggered, this,
            [this] { Operation(QStringLiteral("TwinEditTemplate.actnTemplateDelete"), [this] { FPresenter->DeleteTemplate(); }); });
    connect(actnTemplateDuplicate, &QAction::triggered, this,
            [this] { Operation(QStringLiteral("TwinEditTemplate.actnTemplateDuplicate"), [this] { FPresenter->DuplicateTemplate(); }); });
    connect(actnTemplateOpenLocation, &QAction::triggered, this, [this] {
        // The answer is noted inside the guarded work and acted on after it, so the form isn't
        // closed in the middle of a presenter call. It stays false if the call ends before giving
        // a result.
        bool close = false;
        Guarded(QStringLiteral("TwinEditTemplate.actnTemplateOpenLocation"), [&] { close = FPresenter->OpenLocation(); });
        if (close)
            CloseApproved(mrCancel);
    });
    connect(lbGallery, &QListWidget::currentRowChanged, this, [this](int aRow) {
        // FillPages adds one gallery item per entry of Pages(), in the same order, so a row is an
        // index into that list. The row is -1 when the gallery is cleared, and then the page on
        // show stays.
        const auto pages = FPresenter->Pages();
        if (aRow >= 0 && aRow < static_cast<int>(pages.size()))
            pcPages->setCurrentWidget(FPages[pages[static_cast<size_t>(aRow)].Id]);
    });
    connect(btnSave, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    resize(1000, 620);
}

TwinEditTemplate::~TwinEditTemplate() = default;

void TwinEditTemplate::ShowGuardError(const QString& aMessage)
{
    if (FPresenter->Notify)
        FPresenter->Notify(aMessage, mtError, MlrButton(mbOK));
}

// For work that can change the list of templates or the chosen one. The combo box is rebuilt from
// Entries() afterwards even if the work changed nothing, so that it can't drift away from the
// presenter.
void TwinEditTemplate::Operation(const QString& aTitle, const std::function<void()>& aWork)
{
    Guarded(aTitle, aWork);
    FillList();
    UpdateActions();
}

int TwinEditTemplate::EditTemplates(const QString& anInitialTemplateName, const QString& anInitialTemplateKind)
{
    // The names wait in fields because loading happens in showEvent, which exec() brings about, so
    // they have to be set before exec().
    FInitialTemplateName = anInitialTemplateName;
    FInitialTemplateKind = anInitialTemplateKind;
    return exec();
}

void TwinEditTemplate::showEvent(QShowEvent* event)
{
    TMlrForm::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Without this return the presenter would get a second Show in the middle of an
    // edit.
    if (event->spontaneous())
        return;
    FInitialized = true;
    setResult(0);
    Guarded(QStringLiteral("TwinEditTemplate.FormShow"), [this] { FPresenter->Show(FInitialTemplateName, FInitialTemplateKind); });
    FInitialTemplateName.clear();
    FInitialTemplateKind.clear();
    FillList();
    UpdateActions();
}

void TwinEditTemplate::FillList()
{
    // An empty combo box selects the first item added to it by itself, so a refill passes through
    // index -1 and 0 before the real one is set. FFilling hides these steps from the
    // currentIndexChanged handler.
    FFilling = true;
    cmbTemplate->clear();
    for (const TMlrTemplateListEntry& e : FPresenter->Entries())
        cmbTemplate->addItem(e.Value);
    cmbTemplate->setCurrentIndex(FPresenter->CurrentIndex());
    FFilling = false;
}

QWidget* TwinEditTemplate::BuildPage(TMlrTemplatePageId aPage)
{
    switch (aPage) {
    case TMlrTemplatePageId::tpGeneral:
        return BuildGeneralPage();
    case TMlrTemplatePageId::tpVariables:
        return BuildVariablesPage();
    case TMlrTemplatePageId::tpScripts:
        return BuildScriptsPage();
    case TMlrTemplatePageId::tpAssets:
        return BuildAssetsPage();
    default:
        // Page ids without a case above are asked of FReportPages. If it has none either, the
        // blank widget below keeps the FPages entry from being null, which UpdateActions relies on
        // when it walks the pages.
        if (QWidget* page = FReportPages->Page(aPage))
            return page;
        break;
    }
    return new QWidget();
}

QWidget* TwinEditTemplate::BuildGeneralPage()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("tsGeneral"));
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout();
    edExtension = new QLineEdit(page);
    edExtension->setObjectName(QStringLiteral("edExtension"));
    cbInherits = new QComboBox(page);
    cbInherits->setObjectName(QStringLiteral("cbInherits"));
    edLinkTopics = new QLineEdit(page);
    edLinkTopics->setObjectName(QStringLiteral("edLinkTopics"));
    edLinkAnchors = new QLineEdit(page);
    edLinkAnchors->setObjectName(QStringLiteral("edLinkAnchors"));
    form->addRow(QStringLiteral("Default file extension :"), edExtension);
    form->addRow(QStringLiteral("Inherits from :"), cbInherits);
    form->addRow(QStringLiteral("Link format to topics :"), edLinkTopics);
    form->addRow(QStringLiteral("Link format to anchors :"), edLinkAnchors);
    layout->addLayout(form);
    auto* notes = new QFormLayout();
    notes->addRow(QStringLiteral("%topicid%"), new QLabel(QStringLiteral("Internal and unique topic id"), page));
    notes->addRow(QStringLiteral("%helpid%"), new QLabel(QStringLiteral("Topic's Help ID value"), page));
    notes->addRow(QStringLiteral("%anchorname%"), new QLabel(QStringLiteral("The name of the anchor as specified in Manulore"), page));
    layout->addLayout(notes);
    layout->addStretch(1);
    // textChanged also fires for setText(), so FFilling has to tell the values set by FillPages
    // from typing. Typing reaches the presenter at each change of the text, with no separate apply
    // step.
    auto bind = [this](QLineEdit* anEdit, void (TMlrTemplateEditorPresenter::*aSetter)(const QString&)) {
        connect(anEdit, &QLineEdit::textChanged, this, [this, aSetter](const QString& aText) {
            if (!FFilling)
                ((*FPresenter).*aSetter)(aText);
        });
    };
    bind(edExtension, &TMlrTemplateEditorPresenter::SetFileExtension);
    bind(edLinkTopics, &TMlrTemplateEditorPresenter::SetLinkFormatTopics);
    bind(edLinkAnchors, &TMlrTemplateEditorPresenter::SetLinkFormatAnchors);
    // Clearing the box and adding the choices changes its text as well; without the test FillPages
    // would write an empty or first choice into the template.
    connect(cbInherits, &QComboBox::currentTextChanged, this, [this](const QString& aText) {
        if (!FFilling)
            FPresenter->SetInheritsFrom(aText);
    });
    return page;
}

QWidget* TwinEditTemplate::BuildVariablesPage()
{
    QToolBar* bar = nullptr;
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("Manage variables which can be used by this template."), bar, layout);
    page->setObjectName(QStringLiteral("tsVariables"));
    actnNewVariable = Action(bar, "actnNewVariable", QStringLiteral("New Variable"));
    actnEditVariable = Action(bar, "actnEditVariable", QStringLiteral("Edit Variable"));
    actnDeleteVariable = Action(bar, "actnDeleteVariable", QStringLiteral("Delete Variable"));
    tvVariables = new QTreeWidget(page);
    tvVariables->setObjectName(QStringLiteral("tvVariables"));
    tvVariables->setRootIsDecorated(false);
    tvVariables->setHeaderLabels({QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Kind"), QStringLiteral("Default Value")});
    layout->addWidget(tvVariables, 1);
    // The tree is filled in VariableRows() order, so the top-level position is the variable's
    // index; -1 stands for no current row.
    auto selected = [this] { return tvVariables->currentItem() ? tvVariables->indexOfTopLevelItem(tvVariables->currentItem()) : -1; };
    // The refill throws the tree items away and the current row with them, so UpdateActions has to
    // come last: Edit and Delete then go off until a row is chosen again.
    auto changed = [this](const std::function<void()>& aWork) {
        Guarded(QStringLiteral("TwinEditTemplate.Variables"), aWork);
        FillVariables();
        UpdateActions();
    };
    connect(actnNewVariable, &QAction::triggered, this, [this, changed] { changed([this] { FPresenter->NewVariable(); }); });
    connect(actnEditVariable, &QAction::triggered, this, [this, changed, selected] { changed([this, selected] { FPresenter->EditVariable(selected()); }); });
    connect(actnDeleteVariable, &QAction::triggered, this, [this, changed, selected] { changed([this, selected] { FPresenter->DeleteVariable(selected()); }); });
    // The double click goes through the action, and a disabled QAction ignores trigger(), so a
    // template that can't be edited needs no test of its own here.
    connect(tvVariables, &QTreeWidget::itemDoubleClicked, actnEditVariable, &QAction::trigger);
    connect(tvVariables, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    return page;
}

QWidget* TwinEditTemplate::BuildScriptsPage()
{
    QToolBar* bar = nullptr;
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("Create, rename, delete and edit script files for this template."), bar, layout);
    page->setObjectName(QStringLiteral("tsScripts"));
    actnNewScript = Action(bar, "actnNewScript", QStringLiteral("New Script"));
    actnEditScript = Action(bar, "actnEditScript", QStringLiteral("Edit Script"));
    actnRenameScript = Action(bar, "actnRenameScript", QStringLiteral("Rename Script"));
    actnDeleteScript = Action(bar, "actnDeleteScript", QStringLiteral("Delete Script"));
    lbScripts = new QListWidget(page);
    lbScripts->setObjectName(QStringLiteral("lbScripts"));
    lbScripts->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the edit key starts renaming in place, which leaves the double click free for opening
    // the script.
    lbScripts->setEditTriggers(QAbstractItemView::EditKeyPressed);
    layout->addWidget(lbScripts, 1);
    auto current = [this] { return lbScripts->currentItem() ? lbScripts->currentItem()->data(Qt::UserRole).toString() : QString(); };
    auto changed = [this](const std::function<void()>& aWork) {
        Guarded(QStringLiteral("TwinEditTemplate.Scripts"), aWork);
        FillScripts();
        UpdateActions();
    };
    connect(actnNewScript, &QAction::triggered, this, [this, changed] { changed([this] { FPresenter->NewScript(); }); });
    connect(actnEditScript, &QAction::triggered, this, [this, changed, current] { changed([this, current] { FPresenter->EditScript(current()); }); });
    connect(lbScripts, &QListWidget::itemDoubleClicked, actnEditScript, &QAction::trigger);
    connect(actnRenameScript, &QAction::triggered, this, [this] {
        // With a current row, renaming starts in the list and goes on in the itemChanged handler
        // below. Without one, the presenter is called with two empty names.
        if (QListWidgetItem* item = lbScripts->currentItem())
            lbScripts->editItem(item);
        else
            Guarded(QStringLiteral("TwinEditTemplate.actnRenameScript"), [this] { FPresenter->RenameScript(QString(), QString()); });
    });
    connect(lbScripts, &QListWidget::itemChanged, this, [this, changed](QListWidgetItem* anItem) {
        if (FFilling)
            return;
        // The names are copied now because FillScripts deletes the item. After "a.js" is retyped
        // as "b.js", UserRole still says "a.js" and the text says "b.js", which gives RenameScript
        // both. If the rename doesn't happen, the refill puts the names from ScriptNames() back.
        const QString oldName = anItem->data(Qt::UserRole).toString();
        const QString newName = anItem->text();
        // The list is refilled after the edit has ended.
        QMetaObject::invokeMethod(this, [this, changed, oldName, newName] {
            changed([this, oldName, newName] { FPresenter->RenameScript(oldName, newName); });
        }, Qt::QueuedConnection);
    });
    connect(actnDeleteScript, &QAction::triggered, this, [this, changed] {
        QStringList names;
        for (QListWidgetItem* item : lbScripts->selectedItems())
            names << item->data(Qt::UserRole).toString();
        changed([this, names] { FPresenter->DeleteScripts(names); });
    });
    connect(lbScripts, &QListWidget::currentItemChanged, this, [this] { UpdateActions(); });
    return page;
}

QWidget* TwinEditTemplate::BuildAssetsPage()
{
    QToolBar* bar = nullptr;
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(QStringLiteral("Manage assets bundled with this template."), bar, layout);
    page->setObjectName(QStringLiteral("tsAssets"));
    actnImportAsset = Action(bar, "actnImportAsset", QStringLiteral("Import"));
    actnNewFolder = Action(bar, "actnNewFolder", QStringLiteral("New folder"));
    actnNewFile = Action(bar, "actnNewFile", QStringLiteral("New file"));
    actnRenameAsset = Action(bar, "actnRenameAsset", QStringLiteral("Rename asset"));
    actnDeleteAsset = Action(bar, "actnDeleteAsset", QStringLiteral("Delete asset"));
    actnEditAsset = Action(bar, "actnEditAsset", QStringLiteral("Edit asset"));
    actnEditAssetWith = Action(bar, "actnEditAssetWith", QStringLiteral("Edit asset with..."));
    tvAssets = new QTreeView(page);
    tvAssets->setObjectName(QStringLiteral("tvAssets"));
    tvAssets->setHeaderHidden(true);
    // The view only borrows the model, which stays with the presenter. setModel() also sets up a
    // new selection model, so the connections to selectionModel() have to come after it.
    tvAssets->setModel(&FPresenter->AssetModel());
    tvAssets->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvAssets->setDragDropMode(QAbstractItemView::DragDrop);
    tvAssets->setDefaultDropAction(Qt::MoveAction);
    tvAssets->setDragEnabled(true);
    tvAssets->setAcceptDrops(true);
    tvAssets->setDropIndicatorShown(true);
    tvAssets->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    layout->addWidget(tvAssets, 1);
    auto& model = FPresenter->AssetModel();
    connect(tvAssets, &QTreeView::expanded, this, [&model](const QModelIndex& i) { model.SetExpanded(i, true); });
    connect(tvAssets, &QTreeView::collapsed, this, [&model](const QModelIndex& i) { model.SetExpanded(i, false); });
    // A model reset closes every branch in the view; this opens the top level again. setModel()
    // has connected the view's own reset earlier, so the expanding comes after it and isn't
    // undone.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { tvAssets->expandToDepth(0); });
    // No refill here, unlike the variables and scripts pages: the tree is a view on the
    // presenter's model and follows its signals.
    auto run = [this](const char* aTitle, const std::function<void()>& aWork) {
        Guarded(QLatin1String(aTitle), aWork);
        UpdateActions();
    };
    connect(actnImportAsset, &QAction::triggered, this, [this, run] { run("TwinEditTemplate.actnImportAsset", [this] { FPresenter->ImportAsset(); }); });
    connect(actnNewFolder, &QAction::triggered, this, [this, run] { run("TwinEditTemplate.actnNewFolder", [this] { FPresenter->NewAssetFolder(); }); });
    connect(actnNewFile, &QAction::triggered, this, [this, run] { run("TwinEditTemplate.actnNewFile", [this] { FPresenter->NewAssetFile(); }); });
    connect(actnRenameAsset, &QAction::triggered, this, [this, run] {
        TMlrTemplateAssetNode* node = FocusedAsset();
        // Only a node with a Parent is renamed in place. One without, or no node at all, goes to
        // RenameAsset with an empty name.
        if (node && node->Parent)
            tvAssets->edit(tvAssets->currentIndex());
        else
            run("TwinEditTemplate.actnRenameAsset", [this, node] { FPresenter->RenameAsset(node, QString()); });
    });
    connect(actnDeleteAsset, &QAction::triggered, this, [this, run] {
        run("TwinEditTemplate.actnDeleteAsset", [this] { FPresenter->DeleteAssets(SelectedAssets(), FocusedAsset()); });
    });
    connect(actnEditAsset, &QAction::triggered, this, [this, run] { run("TwinEditTemplate.actnEditAsset", [this] { FPresenter->EditAsset(FocusedAsset(), false); }); });
    connect(actnEditAssetWith, &QAction::triggered, this,
            [this, run] { run("TwinEditTemplate.actnEditAssetWith", [this] { FPresenter->EditAsset(FocusedAsset(), true); }); });
    connect(tvAssets->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    connect(tvAssets->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    return page;
}

TMlrTemplateAssetNode* TwinEditTemplate::FocusedAsset() const { return FPresenter->AssetModel().NodeOf(tvAssets->currentIndex()); }

std::vector<TMlrTemplateAssetNode*> TwinEditTemplate::SelectedAssets() const
{
    std::vector<TMlrTemplateAssetNode*> nodes;
    for (const QModelIndex& i : tvAssets->selectionModel()->selectedRows())
        nodes.push_back(FPresenter->AssetModel().NodeOf(i));
    return nodes;
}

QString TwinEditTemplate::ChooseImportFile()
{
    mlr::forms::TMlrFileDialog own(mlr::forms::TMlrFileDialog::Kind::Open);
    // A dialog from the hook outlives this call, so keep is made from it before its fields are
    // overwritten, and each field used here is set afresh. An empty result means the dialog was
    // cancelled.
    mlr::forms::TMlrFileDialog& dialog = EditTemplateHooks().openDialog ? *EditTemplateHooks().openDialog : own;
    const mlr::forms::TMlrFileDialogState keep(dialog);
    dialog.Filter = QStringLiteral("All Files  (*.*)|*.*");
    dialog.FilterIndex = 1;
    dialog.DefaultExt.clear();
    dialog.FileName.clear();
    return dialog.Execute(this) ? dialog.FileName : QString();
}

void TwinEditTemplate::FillPages()
{
    FFilling = true;
    const auto pages = FPresenter->Pages();
    const int row = lbGallery->currentRow();
    lbGallery->clear();
    for (const TMlrTemplatePage& page : pages) {
        auto* item = new QListWidgetItem(page.Caption + QLatin1Char('\n') + page.Description, lbGallery);
        item->setToolTip(page.Description);
    }
    TMlrHtmlBasedTemplateGlobalSettings& settings = FPresenter->HtmlTemplate().FGlobalSettings;
    edExtension->setText(settings.FFileExtension);
    edLinkTopics->setText(settings.FLinkFormatTopics);
    edLinkAnchors->setText(settings.FLinkFormatAnchors);
    cbInherits->clear();
    cbInherits->addItems(FPresenter->InheritsChoices());
    cbInherits->setCurrentIndex(FPresenter->InheritsIndex());
    // FFilling is a plain flag, not a count, and FillScripts sets and clears it on its own. The
    // fields that need it are therefore filled before FillScripts is called.
    FFilling = false;
    FillVariables();
    FillScripts();
    FReportPages->Fill();
    tvAssets->expandToDepth(0);
    // Index 0 is the blank page. Otherwise the row from before the refill is kept if it still
    // exists: row 5 stays with nine pages but becomes 0 with four, as does -1 at the first fill.
    // clear() left no current row, so setCurrentRow() signals even for the same number and
    // switches pcPages.
    if (pages.empty())
        pcPages->setCurrentIndex(0);
    else
        lbGallery->setCurrentRow(row >= 0 && row < static_cast<int>(pages.size()) ? row : 0);
    UpdateActions();
}

void TwinEditTemplate::FillVariables()
{
    tvVariables->clear();
    for (const TMlrTemplateVariableRow& row : FPresenter->VariableRows())
        new QTreeWidgetItem(tvVariables, {row.Id, row.Name, row.Kind, row.DefaultValue});
}

void TwinEditTemplate::FillScripts()
{
    FFilling = true;
    lbScripts->clear();
    const bool editable = FPresenter->Editable();
    for (const QString& name : FPresenter->ScriptNames()) {
        auto* item = new QListWidgetItem(name, lbScripts);
        item->setData(Qt::UserRole, name);
        // List items aren't editable by default, so in a template that can't be changed the edit
        // key opens no name editor.
        if (editable)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    FFilling = false;
}

// Saving, renaming and deleting the template follow IsStandard(), while the contents of the pages
// follow Editable(). New template, Duplicate and Open location aren't touched here, so they stay
// available for a standard template, in line with the hint in lblStandard. The method reads
// widgets of the variables, scripts and assets pages, so it can run only once these are built.
void TwinEditTemplate::UpdateActions()
{
    const bool standard = FPresenter->IsStandard();
    const bool editable = FPresenter->Editable();
    lblStandard->setVisible(standard);
    btnSave->setEnabled(!standard);
    actnTemplateRename->setEnabled(!standard);
    actnTemplateDelete->setEnabled(!standard);
    for (const auto& [id, page] : FPages)
        for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            w->setEnabled(editable);
    FReportPages->UpdateEnabled(editable);
    // The actions are set one by one because disabling a tool bar doesn't disable its QActions,
    // and a double click in a list triggers them directly.
    const bool variable = editable && tvVariables->currentItem();
    actnNewVariable->setEnabled(editable);
    actnEditVariable->setEnabled(variable);
    actnDeleteVariable->setEnabled(variable);
    const bool script = editable && lbScripts->currentItem();
    actnNewScript->setEnabled(editable);
    actnEditScript->setEnabled(script);
    actnRenameScript->setEnabled(script);
    actnDeleteScript->setEnabled(script);
    const TMlrTemplateAssetNode* asset = FocusedAsset();
    // The external editor takes one file, so folders are out and so are two or more selected rows.
    // A count of 0 passes, because the current node need not be selected.
    const bool one = editable && asset && !asset->IsFolder && tvAssets->selectionModel()->selectedRows().size() <= 1;
    actnImportAsset->setEnabled(editable);
    actnNewFolder->setEnabled(editable);
    actnNewFile->setEnabled(editable);
    actnRenameAsset->setEnabled(editable && asset);
    actnDeleteAsset->setEnabled(editable && asset);
    actnEditAsset->setEnabled(one);
    actnEditAssetWith->setEnabled(one);
}

void TwinEditTemplate::ShowPage(TMlrTemplatePageId aPage)
{
    const auto pages = FPresenter->Pages();
    // Goes through the gallery so that list and page stay together: currentRowChanged switches
    // pcPages. An id that Pages() doesn't offer leaves the row as it is.
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].Id == aPage)
            lbGallery->setCurrentRow(static_cast<int>(i));
}

// Closing with OK means saving, any other way means the question about unsaved changes. The
// presenter's answer is returned as it is, so a false from Save() withholds the approval.
bool TwinEditTemplate::ApproveClose(bool aWithOk) { return aWithOk ? FPresenter->Save() : FPresenter->AskUnsavedChanges(); }
