#include "gui/generation/TwinGenerator.h"

#include "libs/common/MlrInterrupt.h"

#include "libs/content/TMlrBuilds.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/core/MlrStrings.h"
#include "libs/common/MlrUtils.h"
#include "libs/content/TMlrTemplates.h"
#include "gui/generation/TwinHttpServer.h"
#include "gui/generation/TwinHttpServerWarning.h"
#include "gui/generation/TMlrColorCombo.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDesktopServices>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QWindow>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <climits>
#include <optional>

TwinGenerator* winGenerator = nullptr;

TwinGeneratorHooks& GeneratorHooks()
{
    static TwinGeneratorHooks hooks;
    return hooks;
}

namespace {

const char* const kKinds[8] = {"chm", "html", "word", "pdf", "epub", "mobi", "qthelp", "code"};
const char* const kAddCaptions[8] = {"CHM documentation", "HTML documentation", "Word documentation", "PDF documentation",
                                     "EPub documentation", "Kindle documentation", "Qt Help documentation", "Code generation"};
const char* const kAddNames[8] = {"actnAddChm", "actnAddHtml", "actnAddWord", "actnAddPdf",
                                  "actnAddEpub", "actnAddKindle", "actnAddQtHelp", "actnAddCode"};
// The options page's text edits and the fields they override.
const char* const kOverrideFields[5] = {"caption", "author", "version", "copyright", "summary"};

QLabel* Link(const QString& aText, QWidget* aParent)
{
    auto* label = new QLabel(aParent);
    label->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(aText.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

QString LinkText(const QLabel* aLabel)
{
    QString t = aLabel->text();
    t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return t;
}

// A spin edit over the whole 32-bit range: no text reaches an integer key.
QSpinBox* IntSpin(QWidget* aParent)
{
    auto* spin = new QSpinBox(aParent);
    spin->setRange(INT_MIN, INT_MAX);
    spin->setKeyboardTracking(false);
    return spin;
}

// Long items (the PDF modes, topic captions) don't widen the page: the list pops up wider.
void NarrowCombo(QComboBox* aCombo)
{
    aCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    aCombo->setMinimumContentsLength(16);
}

void FillChoices(QComboBox* aCombo, const std::vector<TMlrChoice>& aChoices)
{
    aCombo->clear();
    for (const auto& c : aChoices)
        aCombo->addItem(c.Text, c.Value);
}

// A settings page whose groups scroll: answers the page, its inner widget and layout.
QWidget* ScrollingPage(QWidget* aParent, const QString& aName, QWidget*& anInner, QVBoxLayout*& aLayout)
{
    auto* page = new QWidget(aParent);
    page->setObjectName(aName);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    anInner = new QWidget();
    aLayout = new QVBoxLayout(anInner);
    scroll->setWidget(anInner);
    return page;
}

// A form whose rows keep their heights at the top of a taller page.
QFormLayout* TopAlignedForm(QWidget* aParent)
{
    auto* column = new QVBoxLayout(aParent);
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addLayout(form);
    column->addStretch(1);
    return form;
}

// The header line of a page.
QLabel* Header(const QString& aText, QWidget* aParent)
{
    auto* label = new QLabel(aText, aParent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// --- TMlrExpandGroup

TMlrExpandGroup::TMlrExpandGroup(const QString& aTitle, QWidget* aParent) : QGroupBox(aTitle, aParent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    FContent = new QWidget(this);
    layout->addWidget(FContent);
    FButton = new QToolButton(this);
    FButton->setObjectName(QStringLiteral("btnExpand"));
    FButton->setAutoRaise(true);
    FButton->setArrowType(Qt::UpArrow);
    FButton->setFixedSize(16, 16);
    FButton->setToolTip(QStringLiteral("Collapse"));
    connect(FButton, &QToolButton::clicked, this, [this] { SetExpanded(!Expanded()); });
}

bool TMlrExpandGroup::Expanded() const { return !FContent->isHidden(); }

void TMlrExpandGroup::SetExpanded(bool anExpanded)
{
    FContent->setVisible(anExpanded);
    FButton->setArrowType(anExpanded ? Qt::UpArrow : Qt::DownArrow);
    FButton->setToolTip(anExpanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
}

void TMlrExpandGroup::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The top border is the title's band.
    if (event->position().y() <= fontMetrics().height() + 2) {
        SetExpanded(!Expanded());
        event->accept();
        return;
    }
    QGroupBox::mouseDoubleClickEvent(event);
}

void TMlrExpandGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    FButton->move(width() - FButton->width() - 4, 0);
    FButton->raise();
}

// --- TMlrCheckList

TMlrCheckList::TMlrCheckList(const QStringList& anItems, const QString& anEmptyText, QWidget* aParent)
    : QPushButton(aParent), FMenu(new QMenu(this)), FEmptyText(anEmptyText)
{
    for (int i = 0; i < anItems.size(); ++i) {
        QAction* a = FMenu->addAction(anItems[i]);
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, [this, i](bool on) {
            UpdateText();
            emit ItemToggled(i, on);
        });
    }
    setMenu(FMenu);
    setStyleSheet(QStringLiteral("text-align: left; padding: 3px 6px;"));
    UpdateText();
}

QList<QAction*> TMlrCheckList::Items() const { return FMenu->actions(); }

bool TMlrCheckList::Checked(int anIndex) const { return Items().value(anIndex) && Items()[anIndex]->isChecked(); }

void TMlrCheckList::SetChecked(int anIndex, bool aChecked)
{
    if (QAction* a = Items().value(anIndex)) {
        const QSignalBlocker block(a);
        a->setChecked(aChecked);
    }
    UpdateText();
}

void TMlrCheckList::UpdateText()
{
    QStringList names;
    for (QAction* a : Items())
        if (a->isChecked())
            names << a->text();
    setText(names.isEmpty() ? FEmptyText : names.join(QStringLiteral(", ")));
}

// --- TwinGenerator

TwinGenerator::TwinGenerator(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winGenerator"))
{
    setWindowTitle(QStringLiteral("Generate documentation"));
    SetHeader(QStringLiteral("Generate documentation"), QStringLiteral("Manage the builds of the project and their settings."), 20);
    Confirm = [](const QString& aQuestion) {
        auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>();
        return n && n->NotifyUser(aQuestion, mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo)) == mrYes;
    };
    const qreal dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch() : 96.0;

    pcMain = new QStackedWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    auto* generation = new QWidget(pcMain);
    generation->setObjectName(QStringLiteral("tsGeneration"));
    auto* output = new QWidget(pcMain);
    output->setObjectName(QStringLiteral("tsOutput"));
    pcMain->addWidget(generation);
    pcMain->addWidget(output);
    Body()->addWidget(pcMain, 1);
    auto* outputLayout = new QVBoxLayout(output);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    tbLog = new QTextBrowser(output);
    tbLog->setObjectName(QStringLiteral("tbLog"));
    tbLog->setReadOnly(true);
    tbLog->setOpenLinks(false);
    tbLog->setOpenExternalLinks(false);
    outputLayout->addWidget(tbLog);
    Log = std::make_unique<TMlrGenerationLog>(tbLog->document());
    Log->SetDotsPerInch(dpi);
    Log->OnWritten = [this](bool aForce) { LogWritten(aForce); };
    connect(tbLog, &QTextBrowser::anchorClicked, this, [this](const QUrl& aLink) {
        const QString tag = Log->TagOfLink(aLink);
        if (!tag.isEmpty())
            LogLinkClicked(tag);
    });

    auto* genLayout = new QHBoxLayout(generation);
    genLayout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Horizontal, generation);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    genLayout->addWidget(Splitter);
    BuildList(Splitter);
    BuildModel->RowHeight = qRound(30 * dpi / 96.0);
    BuildSettings(Splitter);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({FDesignedListWidth, 600});

    auto* footer = new QHBoxLayout();
    pbGeneration = new QProgressBar(this);
    pbGeneration->setObjectName(QStringLiteral("pbGeneration"));
    pbGeneration->setVisible(false);
    footer->addWidget(pbGeneration, 1);
    footer->addStretch(1);
    btnGenerate = new QPushButton(QStringLiteral("Generate"), this);
    btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
    footer->addWidget(btnGenerate);
    btnClose = new QPushButton(QStringLiteral("Cancel"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    footer->addWidget(btnClose);
    Body()->addLayout(footer);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnGenerate, &QPushButton::clicked, this, [this] { GenerateOrBack(); });
    // Application-modal: nothing else of the program runs beside a generation.
    setWindowModality(Qt::ApplicationModal);
    // Enter commits the edit it is typed in; it never closes the window.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    setMinimumSize(1000, 720);
}

TwinGenerator::~TwinGenerator()
{
    FormSizeSave();
    if (winGenerator == this)
        winGenerator = nullptr;
}

void TwinGenerator::Guarded(const QString& aTitle, const std::function<void()>& aWork)
{
    try {
        aWork();
    } catch (const std::exception& e) {
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            log->LogException(e, aTitle);
        if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
            n->NotifyUser(QString::fromUtf8(e.what()), mtError, MlrButton(mbOK));
    }
}

// --- the build list

void TwinGenerator::BuildList(QWidget* aParent)
{
    auto* box = new QGroupBox(QStringLiteral("Build list"), aParent);
    box->setObjectName(QStringLiteral("grpBuildList"));
    auto* layout = new QVBoxLayout(box);
    // Two rows, so every command stays in sight beside a narrow list.
    auto* bar = new QToolBar(box);
    bar->setObjectName(QStringLiteral("tbBuild"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    auto* bar2 = new QToolBar(box);
    bar2->setObjectName(QStringLiteral("tbBuildOrder"));
    bar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar2);

    mnuAdd = new QMenu(QStringLiteral("Add"), this);
    mnuAdd->setObjectName(QStringLiteral("mnuAdd"));
    for (int i = 0; i < 8; ++i) {
        if (i == 7)
            mnuAdd->addSeparator();
        actnAdd[i] = mnuAdd->addAction(QLatin1String(kAddCaptions[i]));
        actnAdd[i]->setObjectName(QLatin1String(kAddNames[i]));
        actnAdd[i]->setIcon(TMlrBuildListModel::KindIcon(QLatin1String(kKinds[i])));
        const QString kind = QLatin1String(kKinds[i]);
        connect(actnAdd[i], &QAction::triggered, this, [this, kind] { AddBuild(kind); });
    }
    const auto action = [this](const char* aName, const QString& aCaption, auto aSlot) {
        auto* a = new QAction(aCaption, this);
        a->setObjectName(QLatin1String(aName));
        connect(a, &QAction::triggered, this, aSlot);
        return a;
    };
    actnRename = action("actnRename", QStringLiteral("Rename"), [this] { RenameSelected(); });
    actnDelete = action("actnDelete", QStringLiteral("Delete"), [this] { DeleteSelected(); });
    actnBuildMoveUp = action("actnBuildMoveUp", QStringLiteral("Move up"), [this] { MoveSelected(true); });
    actnBuildMoveDown = action("actnBuildMoveDown", QStringLiteral("Move down"), [this] { MoveSelected(false); });
    const auto enable = [this](auto aWork) {
        return [this, aWork] {
            Guarded(QStringLiteral("TwinGenerator.actnEnable"), [&] { aWork(); });
            ++FLoading;
            BuildModel->Refill();
            --FLoading;
            if (const int row = BuildModel->RowOf(CurrentBuild()); row >= 0)
                tvBuild->setCurrentIndex(BuildModel->index(row));
        };
    };
    actnEnableAll = action("actnEnableAll", QStringLiteral("Enable All"), enable([this] { Presenter.EnableAll(); }));
    actnEnableNone = action("actnEnableNone", QStringLiteral("Enable None"), enable([this] { Presenter.EnableNone(); }));
    actnEnableInvert = action("actnEnableInvert", QStringLiteral("Invert"), enable([this] { Presenter.EnableInvert(); }));
    actnEnableOnlySelected = action("actnEnableOnlySelected", QStringLiteral("Only selected"),
                                    enable([this] { Presenter.EnableOnlySelected(CurrentBuild()); }));
    mnuEnable = new QMenu(QStringLiteral("Enable builds"), this);
    mnuEnable->setObjectName(QStringLiteral("mnuEnable"));
    mnuEnable->addActions({actnEnableAll, actnEnableNone, actnEnableInvert, actnEnableOnlySelected});

    const auto addMenuButton = [](QToolBar* aBar, QMenu* aMenu) {
        auto* button = new QToolButton(aBar);
        button->setText(aMenu->title());
        button->setMenu(aMenu);
        button->setPopupMode(QToolButton::InstantPopup);
        aBar->addWidget(button);
    };
    addMenuButton(bar, mnuAdd);
    bar->addActions({actnRename, actnDelete});
    bar2->addActions({actnBuildMoveUp, actnBuildMoveDown});
    bar2->addSeparator();
    addMenuButton(bar2, mnuEnable);

    mnuContext = new QMenu(this);
    mnuContext->setObjectName(QStringLiteral("pmBuild"));
    mnuContext->addMenu(mnuAdd);
    mnuContext->addActions({actnRename, actnDelete});
    mnuContext->addSeparator();
    mnuContext->addActions({actnBuildMoveUp, actnBuildMoveDown});
    mnuContext->addSeparator();
    mnuContext->addMenu(mnuEnable);

    tvBuild = new QTreeView(box);
    tvBuild->setObjectName(QStringLiteral("tvBuild"));
    BuildModel = new TMlrBuildListModel(Presenter, this);
    BuildModel->Guard = [this](const QString& aTitle, const std::function<void()>& aWork) { Guarded(aTitle, aWork); };
    tvBuild->setModel(BuildModel);
    tvBuild->setHeaderHidden(true);
    tvBuild->setRootIsDecorated(false);
    tvBuild->setSelectionMode(QAbstractItemView::SingleSelection);
    tvBuild->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tvBuild->setIconSize(QSize(24, 24));
    tvBuild->setContextMenuPolicy(Qt::CustomContextMenu);
    tvBuild->header()->setStretchLastSection(true);
    layout->addWidget(tvBuild, 1);
    connect(tvBuild, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { mnuContext->popup(tvBuild->viewport()->mapToGlobal(p)); });
    connect(tvBuild->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FocusedRowChanged(); });
    // A click makes the row current before it selects it: the commands follow the selection.
    connect(tvBuild->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    connect(BuildModel, &TMlrBuildListModel::Renamed, this, [this](const QString& anId) {
        // The default output depends on the build's name.
        if (anId == CurrentBuild() && MlrBuilds->GetBuildOutput(anId).trimmed().isEmpty()) {
            ++FLoading;
            edOutput->setText(Presenter.ValidOutput());
            --FLoading;
        }
    });
    UpdateActions();
}

int TwinGenerator::SelectedRow() const
{
    const QModelIndex current = tvBuild->currentIndex();
    return current.isValid() && tvBuild->selectionModel()->isSelected(current) ? current.row() : -1;
}

void TwinGenerator::UpdateActions()
{
    const bool selected = SelectedRow() >= 0;
    for (QAction* a : {actnRename, actnDelete, actnBuildMoveUp, actnBuildMoveDown})
        a->setEnabled(selected);
}

void TwinGenerator::RefillBuildList()
{
    ++FLoading;
    BuildModel->Refill();
    --FLoading;
    if (FNodeIndexToSelect >= 0 && FNodeIndexToSelect < BuildModel->rowCount()) {
        tvBuild->setCurrentIndex(BuildModel->index(FNodeIndexToSelect));
        tvBuild->setFocus();
    } else {
        SetCurrentBuild(QString());
    }
    FNodeIndexToSelect = -1;
    UpdateActions();
}

void TwinGenerator::FocusedRowChanged()
{
    UpdateActions();
    if (FLoading)
        return;
    SetCurrentBuild(BuildModel->Id(tvBuild->currentIndex().row()));
}

void TwinGenerator::AddBuild(const QString& aKind)
{
    Guarded(QStringLiteral("TwinGenerator.actnAdd"), [&] {
        const int row = Presenter.AddBuild(aKind);
        FNodeIndexToSelect = row;
        RefillBuildList();
    });
}

void TwinGenerator::RenameSelected()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    tvBuild->setFocus();
    tvBuild->edit(BuildModel->index(row));
}

void TwinGenerator::DeleteSelected()
{
    const int row = SelectedRow();
    if (row < 0 || !Confirm || !Confirm(QStringLiteral("Delete this build ? This action can't be undone.")))
        return;
    Guarded(QStringLiteral("TwinGenerator.actnDelete"), [&] {
        Presenter.DeleteBuild(BuildModel->Id(row));
        RefillBuildList();
        SetCurrentBuild(QString());
    });
}

void TwinGenerator::MoveSelected(bool anUp)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    Guarded(QStringLiteral("TwinGenerator.actnBuildMove"), [&] {
        const int target = anUp ? Presenter.MoveUp(row) : Presenter.MoveDown(row);
        FNodeIndexToSelect = target;
        RefillBuildList();
    });
}

// --- the right side

void TwinGenerator::BuildSettings(QWidget* aParent)
{
    auto* box = new QGroupBox(QStringLiteral("Build settings"), aParent);
    box->setObjectName(QStringLiteral("grpBuildSettings"));
    auto* layout = new QVBoxLayout(box);
    lblHint = new QLabel(QStringLiteral("Select a build to customize its settings."), box);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblHint);

    grpOutput = new QWidget(box);
    grpOutput->setObjectName(QStringLiteral("grpOutput"));
    auto* outputRow = new QHBoxLayout(grpOutput);
    outputRow->setContentsMargins(0, 0, 0, 0);
    outputRow->addWidget(new QLabel(QStringLiteral("Output file :"), grpOutput));
    edOutput = new QLineEdit(grpOutput);
    edOutput->setObjectName(QStringLiteral("edOutput"));
    btnOutput = new QToolButton(grpOutput);
    btnOutput->setObjectName(QStringLiteral("btnOutput"));
    btnOutput->setText(QStringLiteral("..."));
    outputRow->addWidget(edOutput, 1);
    outputRow->addWidget(btnOutput);
    layout->addWidget(grpOutput);
    connect(edOutput, &QLineEdit::editingFinished, this, [this] {
        if (FLoading || CurrentBuild().isEmpty() || !edOutput->isModified())
            return;
        edOutput->setModified(false);
        Guarded(QStringLiteral("TwinGenerator.edOutput"), [&] { Presenter.SetOutput(edOutput->text()); });
    });
    connect(btnOutput, &QToolButton::clicked, this, [this] { ChooseOutputFile(); });

    grpTemplate = new QWidget(box);
    grpTemplate->setObjectName(QStringLiteral("grpTemplate"));
    auto* templateRow = new QHBoxLayout(grpTemplate);
    templateRow->setContentsMargins(0, 0, 0, 0);
    templateRow->addWidget(new QLabel(QStringLiteral("Template :"), grpTemplate));
    lblTemplateName = Link(QString(), grpTemplate);
    lblTemplateName->setObjectName(QStringLiteral("lblTemplateName"));
    templateRow->addWidget(lblTemplateName);
    lnkEdit = Link(QStringLiteral("Edit"), grpTemplate);
    lnkEdit->setObjectName(QStringLiteral("lnkEdit"));
    templateRow->addWidget(lnkEdit);
    templateRow->addStretch(1);
    lnkCustomize = Link(QStringLiteral("Customize"), grpTemplate);
    lnkCustomize->setObjectName(QStringLiteral("lnkCustomize"));
    templateRow->addWidget(lnkCustomize);
    layout->addWidget(grpTemplate);
    mnuTemplates = new QMenu(this);
    mnuTemplates->setObjectName(QStringLiteral("pmTemplates"));
    connect(lblTemplateName, &QLabel::linkActivated, this, [this] { ShowTemplatePopup(); });
    connect(lnkEdit, &QLabel::linkActivated, this, [this] {
        if (GeneratorHooks().editTemplate)
            Guarded(QStringLiteral("TwinGenerator.lnkEdit"), [&] {
                GeneratorHooks().editTemplate(Presenter.TemplateName(), Presenter.Kind());
                RefreshSettings();
            });
    });
    connect(lnkCustomize, &QLabel::linkActivated, this, [this] { SetCustomizeSettings(!CustomizeSettings()); });

    pcSettings = new QTabWidget(box);
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    pcSettings->addTab(BuildTemplatePage(), QStringLiteral("Template settings"));
    pcSettings->addTab(BuildTagsPage(), QStringLiteral("Included tags"));
    pcSettings->addTab(BuildOptionsPage(), QStringLiteral("Options overrides"));
    pcSettings->addTab(BuildVariablesPage(), QStringLiteral("Variables overrides"));
    pcSettings->addTab(BuildChmPage(), QStringLiteral("CHM settings"));
    pcSettings->addTab(BuildPdfPage(), QStringLiteral("PDF settings"));
    layout->addWidget(pcSettings, 1);
    layout->addStretch(0);
}

void TwinGenerator::ChooseOutputFile()
{
    mlr::forms::TMlrFileDialog* dialog = GeneratorHooks().saveDialog;
    if (!dialog || CurrentBuild().isEmpty())
        return;
    const mlr::forms::TMlrFileDialogState keep(*dialog);
    const QFileInfo current(edOutput->text());
    dialog->InitialDir = current.absolutePath();
    dialog->FileName = current.fileName();
    dialog->Filter = Presenter.OutputFilter();
    dialog->FilterIndex = 1;
    dialog->DefaultExt = Presenter.OutputExtension();
    if (!dialog->Execute(this))
        return;
    edOutput->setText(dialog->FileName);
    Guarded(QStringLiteral("TwinGenerator.btnOutput"), [&] { Presenter.SetOutput(dialog->FileName); });
}

void TwinGenerator::ShowTemplatePopup()
{
    mnuTemplates->clear();
    const QString shown = LinkText(lblTemplateName);
    for (const QString& name : Presenter.TemplatesOfKind()) {
        QAction* a = mnuTemplates->addAction(name);
        a->setCheckable(true);
        a->setChecked(name == shown);
        connect(a, &QAction::triggered, this, [this, name] { ChooseTemplate(name); });
    }
    mnuTemplates->popup(lblTemplateName->mapToGlobal(QPoint(0, lblTemplateName->height())));
}

void TwinGenerator::ChooseTemplate(const QString& aName)
{
    Guarded(QStringLiteral("TwinGenerator.pmTemplates"), [&] {
        Presenter.ChooseTemplate(aName);
        RefreshSettings();
    });
}

void TwinGenerator::SetCurrentBuild(const QString& aBuildId)
{
    if (Presenter.SetCurrentBuild(aBuildId))
        RefreshSettings();
}

void TwinGenerator::SetCustomizeSettings(bool aValue)
{
    if (Presenter.SetCustomizeSettings(aValue))
        UpdateCustomizeLink();
}

void TwinGenerator::RefreshSettings()
{
    Guarded(QStringLiteral("TwinGenerator.RefreshSettings"), [&] {
        ++FLoading;
        const bool hasBuild = !CurrentBuild().isEmpty();
        lblHint->setVisible(!hasBuild);
        grpOutput->setVisible(hasBuild);
        grpTemplate->setVisible(hasBuild);
        edOutput->setText(Presenter.ValidOutput());
        edOutput->setModified(false);
        lblTemplateName->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(Presenter.TemplateName().toHtmlEscaped()));
        lnkEdit->setVisible(Presenter.EditLinkVisible());
        const int active = pcSettings->currentIndex();
        RefreshTemplatePage();
        RefreshTagsPage();
        RefreshOptionsPage();
        RefreshVariablesPage();
        RefreshChmPage();
        RefreshPdfPage();
        for (int i = 0; i < MlrSettingsPageCount; ++i)
            pcSettings->setTabVisible(i, Presenter.PageVisible(TMlrSettingsPage(i)));
        if (const int page = Presenter.PageToShow(active); page >= 0)
            pcSettings->setCurrentIndex(page);
        --FLoading;
        UpdateCustomizeLink();
    });
}

void TwinGenerator::UpdateCustomizeLink()
{
    const bool any = Presenter.AnyPageVisible();
    lnkCustomize->setVisible(any);
    lnkCustomize->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(Presenter.CustomizeCaption()));
    pcSettings->setVisible(any && CustomizeSettings());
    if (any && CustomizeSettings()) {
        const int page = Presenter.PageToShow(pcSettings->currentIndex());
        if (page >= 0)
            pcSettings->setCurrentIndex(page);
    }
}

// --- template settings

QWidget* TwinGenerator::BuildTemplatePage()
{
    pgTemplate = new QWidget(this);
    pgTemplate->setObjectName(QStringLiteral("tsTemplateSettings"));
    auto* layout = new QVBoxLayout(pgTemplate);
    auto* scroll = new QScrollArea(pgTemplate);
    scroll->setObjectName(QStringLiteral("sbTemplateSettings"));
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);
    lblVariableDescription = new QLabel(pgTemplate);
    lblVariableDescription->setObjectName(QStringLiteral("lblVariableDescription"));
    lblVariableDescription->setWordWrap(true);
    lblVariableDescription->setMinimumHeight(lblVariableDescription->fontMetrics().height() * 2 + 6);
    lblVariableDescription->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(lblVariableDescription);
    return pgTemplate;
}

void TwinGenerator::RefreshTemplatePage()
{
    auto* scroll = pgTemplate->findChild<QScrollArea*>();
    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("grdTemplateSettings"));
    auto* form = TopAlignedForm(grid);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    TemplateEditors.clear();
    lblVariableDescription->clear();
    FTemplateRows = CurrentBuild().isEmpty() ? std::vector<TMlrTemplateSettingRow>() : Presenter.TemplateRows();
    for (size_t i = 0; i < FTemplateRows.size(); ++i) {
        const auto& row = FTemplateRows[i];
        QWidget* editor = nullptr;
        const auto write = [this, i](const QString& aText) {
            if (!FLoading)
                Guarded(QStringLiteral("TwinGenerator.TemplateSettings"), [&] { Presenter.SetTemplateValue(FTemplateRows[i], aText); });
        };
        if (row.Kind == QLatin1String("string")) {
            auto* edit = new QLineEdit(row.Value, grid);
            connect(edit, &QLineEdit::editingFinished, this, [edit, write] {
                if (edit->isModified()) {
                    edit->setModified(false);
                    write(edit->text());
                }
            });
            editor = edit;
        } else if (row.Kind == QLatin1String("memo")) {
            auto* memo = new QPlainTextEdit(row.Value, grid);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 3 + 2 * memo->frameWidth() + 8);
            connect(memo->document(), &QTextDocument::contentsChanged, this, [memo, write] { write(memo->toPlainText()); });
            editor = memo;
        } else if (row.Kind == QLatin1String("int")) {
            auto* spin = IntSpin(grid);
            spin->setValue(row.Value.toInt());
            connect(spin, &QSpinBox::valueChanged, this, [write](int v) { write(QString::number(v)); });
            editor = spin;
        } else if (row.Kind == QLatin1String("bool")) {
            auto* check = new QCheckBox(grid);
            check->setChecked(row.Value == QLatin1String("1"));
            connect(check, &QCheckBox::toggled, this, [write](bool on) { write(on ? QStringLiteral("1") : QStringLiteral("0")); });
            editor = check;
        } else if (row.Kind == QLatin1String("color")) {
            auto* combo = new TMlrColorCombo(row.Default, grid);
            combo->SetColorText(row.Value);
            connect(combo, &TMlrColorCombo::ColorChosen, this, [write](const QString& t) { write(t); });
            editor = combo;
        } else {
            // enum and libpicture: a fixed list.
            auto* combo = new QComboBox(grid);
            combo->addItems(row.Items);
            combo->setCurrentIndex(std::max(0, int(row.Items.indexOf(row.Value))));
            if (row.Kind == QLatin1String("enum") && !row.Items.contains(row.Value))
                combo->setCurrentIndex(-1);
            connect(combo, &QComboBox::activated, this, [combo, write](int i) { write(combo->itemText(i)); });
            editor = combo;
        }
        editor->setProperty("mlrRow", int(i));
        editor->installEventFilter(this);
        TemplateEditors.push_back(editor);
        form->addRow(row.Caption + QStringLiteral(" :"), editor);
    }
    scroll->setWidget(grid); // deletes the previous grid
}

bool TwinGenerator::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    if (anEvent->type() == QEvent::FocusOut && !FLoading && !CurrentBuild().isEmpty()) {
        // The two memos are written when they are left.
        if (aWatched == mmComment && mmComment->document()->isModified()) {
            mmComment->document()->setModified(false);
            Guarded(QStringLiteral("TwinGenerator.mmComment"), [&] { Presenter.SetOverrideText(QStringLiteral("comment"), mmComment->toPlainText()); });
        } else if (aWatched == mmPdfExclude && mmPdfExclude->document()->isModified()) {
            mmPdfExclude->document()->setModified(false);
            QStringList names;
            for (const QString& line : mmPdfExclude->toPlainText().split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty())
                    names << line.trimmed();
            Guarded(QStringLiteral("TwinGenerator.mmPdfExclude"), [&] { Presenter.SetPdfExclusionList(names); });
        }
    }
    if (anEvent->type() == QEvent::FocusIn) {
        const QVariant row = aWatched->property("mlrRow");
        if (row.isValid() && row.toInt() < int(FTemplateRows.size()))
            lblVariableDescription->setText(FTemplateRows[row.toInt()].DescriptionLine);
    }
    return TMlrForm::eventFilter(aWatched, anEvent);
}

// --- included tags

QWidget* TwinGenerator::BuildTagsPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsIncludedTags"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Header(QStringLiteral("Conditional items with the following tags will be included in that build:"), page));
    lstTags = new QListWidget(page);
    lstTags->setObjectName(QStringLiteral("lstTags"));
    layout->addWidget(lstTags, 1);
    btnManageTags = new QPushButton(QStringLiteral("Manage tags"), page);
    btnManageTags->setObjectName(QStringLiteral("btnManageTags"));
    auto* row = new QHBoxLayout();
    row->addWidget(btnManageTags);
    row->addStretch(1);
    layout->addLayout(row);
    connect(lstTags, &QListWidget::itemChanged, this, [this] {
        if (FLoading)
            return;
        QStringList names;
        for (int i = 0; i < lstTags->count(); ++i)
            if ((lstTags->item(i)->flags() & Qt::ItemIsEnabled) && lstTags->item(i)->checkState() == Qt::Checked)
                names << lstTags->item(i)->text();
        Guarded(QStringLiteral("TwinGenerator.lstTags"), [&] { Presenter.SetCheckedTags(names); });
    });
    connect(btnManageTags, &QPushButton::clicked, this, [this] {
        if (GeneratorHooks().manageTags && GeneratorHooks().manageTags()) {
            ++FLoading;
            RefreshTagsPage();
            --FLoading;
        }
    });
    return page;
}

void TwinGenerator::RefreshTagsPage()
{
    lstTags->clear();
    btnManageTags->setEnabled(bool(GeneratorHooks().manageTags));
    for (const auto& tag : Presenter.TagItems()) {
        auto* item = new QListWidgetItem(tag.Name, lstTags);
        item->setFlags(tag.Enabled ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable);
        item->setCheckState(tag.Checked ? Qt::Checked : Qt::Unchecked);
    }
}

// --- options overrides

QWidget* TwinGenerator::BuildOptionsPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsOptionsOverrides"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Header(QStringLiteral("Project options can be overridden for this build only. Specify their new values:"), page));
    auto* form = new QFormLayout();
    layout->addLayout(form);
    QLineEdit** edits[5] = {&edTitle, &edAuthor, &edVersion, &edCopyright, &edSummary};
    const char* captions[5] = {"Project title :", "Author :", "Version :", "Copyright :", "Summary :"};
    const char* names[5] = {"edTitle", "edAuthor", "edVersion", "edCopyright", "edSummary"};
    for (int i = 0; i < 5; ++i) {
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QLatin1String(names[i]));
        edit->setPlaceholderText(MlrUseDefaultValueText());
        *edits[i] = edit;
        const QString field = QLatin1String(kOverrideFields[i]);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
            if (FLoading || !edit->isModified())
                return;
            edit->setModified(false);
            Guarded(QStringLiteral("TwinGenerator.OptionsOverrides"), [&] { Presenter.SetOverrideText(field, edit->text()); });
        });
        form->addRow(QLatin1String(captions[i]), edit);
        if (i == 1) {
            cbDefaultTopic = new QComboBox(page);
            cbDefaultTopic->setObjectName(QStringLiteral("cbDefaultTopic"));
    NarrowCombo(cbDefaultTopic);
            form->addRow(QStringLiteral("Default topic :"), cbDefaultTopic);
        }
    }
    mmComment = new QPlainTextEdit(page);
    mmComment->setObjectName(QStringLiteral("mmComment"));
    mmComment->setPlaceholderText(MlrUseDefaultValueText());
    mmComment->setFixedHeight(mmComment->fontMetrics().lineSpacing() * 3 + 14);
    mmComment->installEventFilter(this);
    form->addRow(QStringLiteral("Comment :"), mmComment);
    cbLanguage = new QComboBox(page);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    NarrowCombo(cbLanguage);
    form->addRow(QStringLiteral("Project language :"), cbLanguage);
    cbCharset = new QComboBox(page);
    cbCharset->setObjectName(QStringLiteral("cbCharset"));
    NarrowCombo(cbCharset);
    form->addRow(QStringLiteral("Project charset :"), cbCharset);
    auto* dateRow = new QHBoxLayout();
    btnDateTimeCustomize = new QPushButton(QStringLiteral("Customize..."), page);
    btnDateTimeCustomize->setObjectName(QStringLiteral("btnDateTimeCustomize"));
    dateRow->addWidget(btnDateTimeCustomize);
    dateRow->addStretch(1);
    form->addRow(QStringLiteral("Date / Time format :"), dateRow);
    btnOptionsReset = new QPushButton(QStringLiteral("Reset"), page);
    btnOptionsReset->setObjectName(QStringLiteral("btnOptionsReset"));
    auto* resetRow = new QHBoxLayout();
    resetRow->addStretch(1);
    resetRow->addWidget(btnOptionsReset);
    layout->addLayout(resetRow);
    layout->addStretch(1);

    FillChoices(cbLanguage, TMlrBuildSettingsPresenter::LanguageChoices());
    FillChoices(cbCharset, TMlrBuildSettingsPresenter::CharsetChoices());
    // The comment is stored when the memo is left, like the text edits.
    connect(cbDefaultTopic, &QComboBox::activated, this, [this](int i) {
        Guarded(QStringLiteral("TwinGenerator.cbDefaultTopic"), [&] { Presenter.SetOverrideDefaultTopic(cbDefaultTopic->itemData(i).toString()); });
    });
    connect(cbLanguage, &QComboBox::activated, this, [this](int i) {
        Guarded(QStringLiteral("TwinGenerator.cbLanguage"), [&] { Presenter.SetOverrideLanguage(cbLanguage->itemData(i).toInt()); });
    });
    connect(cbCharset, &QComboBox::activated, this, [this](int i) {
        Guarded(QStringLiteral("TwinGenerator.cbCharset"), [&] { Presenter.SetOverrideCharset(cbCharset->itemData(i).toInt()); });
    });
    connect(btnDateTimeCustomize, &QPushButton::clicked, this, [this] {
        if (!GeneratorHooks().customizeDateTime)
            return;
        Guarded(QStringLiteral("TwinGenerator.lytProjectOptionsDateTimeFormatCustomizeCaptionClick"), [&] {
            TMlrProjectDateTimeFormat format = Presenter.DateTimeOverrides();
            if (GeneratorHooks().customizeDateTime(format))
                Presenter.SetDateTimeOverrides(format);
        });
    });
    connect(btnOptionsReset, &QPushButton::clicked, this, [this] {
        Guarded(QStringLiteral("TwinGenerator.btnOptionsReset"), [&] {
            Presenter.ResetOverrides();
            ++FLoading;
            RefreshOptionsPage();
            --FLoading;
        });
    });
    return page;
}

void TwinGenerator::RefreshOptionsPage()
{
    btnDateTimeCustomize->setEnabled(bool(GeneratorHooks().customizeDateTime));
    if (CurrentBuild().isEmpty())
        return;
    const TMlrProjectSettings s = Presenter.Overrides();
    const QString values[5] = {s.Title, s.Author, s.Version, s.Copyright, s.Summary};
    QLineEdit* edits[5] = {edTitle, edAuthor, edVersion, edCopyright, edSummary};
    for (int i = 0; i < 5; ++i) {
        edits[i]->setText(values[i]);
        edits[i]->setModified(false);
    }
    mmComment->setPlainText(s.Comment);
    mmComment->document()->setModified(false);
    // The topics are read once per showing: the list is filled once too.
    if (!FDefaultTopicsFilled) {
        FillChoices(cbDefaultTopic, Presenter.DefaultTopicChoices());
        FDefaultTopicsFilled = true;
    }
    cbDefaultTopic->setCurrentIndex(std::max(0, cbDefaultTopic->findData(s.DefaultTopic)));
    cbLanguage->setCurrentIndex(s.Language < 0 ? 0 : std::max(0, cbLanguage->findData(QString::number(s.Language))));
    cbCharset->setCurrentIndex(s.Charset < 0 ? 0 : std::max(0, cbCharset->findData(QString::number(s.Charset))));
}

// --- variables overrides

QWidget* TwinGenerator::BuildVariablesPage()
{
    pgVariables = new QWidget(this);
    pgVariables->setObjectName(QStringLiteral("tsVariablesOverrides"));
    auto* layout = new QVBoxLayout(pgVariables);
    layout->addWidget(Header(QStringLiteral("Variables can be overridden for this build only. Specify their new value."), pgVariables));
    auto* scroll = new QScrollArea(pgVariables);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);
    return pgVariables;
}

void TwinGenerator::RefreshVariablesPage()
{
    auto* scroll = pgVariables->findChild<QScrollArea*>();
    auto* grid = new QWidget();
    auto* form = TopAlignedForm(grid);
    VariableEditors.clear();
    FVariableRows = Presenter.VariableRows();
    for (const auto& row : FVariableRows) {
        auto* edit = new QLineEdit(row.Value, grid);
        // The placeholder is drawn grey, as the empty value is.
        edit->setPlaceholderText(MlrUseDefaultValueText());
        const QString id = row.Id;
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, id] {
            if (FLoading || !edit->isModified())
                return;
            edit->setModified(false);
            Guarded(QStringLiteral("TwinGenerator.VariablesOverrides"), [&] { Presenter.SetVariableOverride(id, edit->text()); });
        });
        VariableEditors.push_back(edit);
        form->addRow(row.Caption + QStringLiteral(" :"), edit);
    }
    scroll->setWidget(grid);
}

// --- CHM settings

QWidget* TwinGenerator::BuildChmPage()
{
    QWidget* inner = nullptr;
    QVBoxLayout* layout = nullptr;
    QWidget* page = ScrollingPage(this, QStringLiteral("tsChmSettings"), inner, layout);

    const auto resetButton = [this](QWidget* aParent, const QString& aHint, TMlrChmResetGroup aGroup) {
        auto* b = new QToolButton(aParent);
        b->setText(QStringLiteral("Reset"));
        b->setToolTip(aHint);
        connect(b, &QToolButton::clicked, this, [this, aGroup] {
            Guarded(QStringLiteral("TwinGenerator.ChmReset"), [&] {
                Presenter.ResetChm(aGroup);
                ++FLoading;
                RefreshChmPage();
                --FLoading;
            });
        });
        return b;
    };

    // Visible buttons.
    auto* buttons = new TMlrExpandGroup(QStringLiteral("Visible buttons"), inner);
    buttons->setObjectName(QStringLiteral("grpChmButtons"));
    auto* bl = new QGridLayout(buttons->Content());
    // The buttons in two rows: all eleven stay in sight with their captions.
    auto* bar = new QWidget(buttons->Content());
    bar->setObjectName(QStringLiteral("tbChmButtons"));
    auto* barLayout = new QGridLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(2);
    static const QStyle::StandardPixmap icons[11] = {
        QStyle::SP_TitleBarShadeButton, QStyle::SP_FileDialogContentsView, QStyle::SP_ArrowBack, QStyle::SP_ArrowForward,
        QStyle::SP_BrowserStop, QStyle::SP_BrowserReload, QStyle::SP_DirHomeIcon, QStyle::SP_DialogSaveButton,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_CommandLink, QStyle::SP_CommandLink,
    };
    for (int i = 0; i < 11; ++i) {
        auto* b = new QToolButton(bar);
        b->setCheckable(true);
        b->setText(QLatin1String(MlrChmButtonKeys[i].Caption));
        b->setIcon(style()->standardIcon(icons[i]));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        ChmButtons[i] = b;
        barLayout->addWidget(b, i / 6, i % 6);
        connect(b, &QToolButton::toggled, this, [this] {
            if (FLoading)
                return;
            Guarded(QStringLiteral("TwinGenerator.ChmButtons"), [&] {
                for (int k = 0; k < 11; ++k)
                    Presenter.SetMetaBool(MlrChmButtonKeys[k].Key, ChmButtons[k]->isChecked());
            });
        });
    }
    bl->addWidget(bar, 0, 0, 1, 3);
    btnChmReset[0] = resetButton(buttons->Content(), QStringLiteral("Reset buttons settings"), TMlrChmResetGroup::Buttons);
    bl->addWidget(btnChmReset[0], 0, 3, Qt::AlignTop | Qt::AlignRight);
    const auto check = [this](int anIndex, QWidget* aParent) {
        auto* c = new QCheckBox(QLatin1String(MlrChmSwitchKeys[anIndex].Caption), aParent);
        ChmSwitches[anIndex] = c;
        const char* key = MlrChmSwitchKeys[anIndex].Key;
        connect(c, &QCheckBox::clicked, this, [this, c, key] {
            Guarded(QStringLiteral("TwinGenerator.ChmSwitch"), [&] { Presenter.SetMetaBool(key, c->isChecked()); });
        });
        connect(c, &QCheckBox::toggled, this, [this, anIndex](bool on) {
            if (anIndex == 0)
                for (auto* b : ChmButtons)
                    b->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        });
        return c;
    };
    bl->addWidget(check(0, buttons->Content()), 1, 0, 1, 4);
    const auto text = [this](int anIndex, QWidget* aParent) {
        auto* e = new QLineEdit(aParent);
        ChmTexts[anIndex] = e;
        const char* key = MlrChmTextKeys[anIndex].Key;
        connect(e, &QLineEdit::editingFinished, this, [this, e, key] {
            if (FLoading || !e->isModified())
                return;
            e->setModified(false);
            Guarded(QStringLiteral("TwinGenerator.ChmText"), [&] { Presenter.SetMetaString(key, e->text()); });
        });
        return e;
    };
    bl->addWidget(new QLabel(QLatin1String(MlrChmTextKeys[0].Caption)), 2, 0);
    bl->addWidget(text(0, buttons->Content()), 2, 1, 1, 3);
    for (int j = 0; j < 2; ++j) {
        bl->addWidget(new QLabel(QLatin1String(MlrChmTextKeys[1 + 2 * j].Caption)), 3 + j, 0);
        bl->addWidget(text(1 + 2 * j, buttons->Content()), 3 + j, 1);
        bl->addWidget(new QLabel(QLatin1String(MlrChmTextKeys[2 + 2 * j].Caption)), 3 + j, 2);
        bl->addWidget(text(2 + 2 * j, buttons->Content()), 3 + j, 3);
    }
    bl->setColumnStretch(1, 1);
    bl->setColumnStretch(3, 2);
    layout->addWidget(buttons);

    const auto number = [this](int anIndex, QWidget* aParent) {
        auto* s = IntSpin(aParent);
        ChmNumbers[anIndex] = s;
        const char* key = MlrChmNumberKeys[anIndex].Key;
        connect(s, &QSpinBox::editingFinished, this, [this, s, key] {
            if (FLoading)
                return;
            Guarded(QStringLiteral("TwinGenerator.ChmNumber"), [&] { Presenter.SetMetaString(key, QString::number(s->value())); });
        });
        return s;
    };
    // Window size and position.
    auto* position = new TMlrExpandGroup(QStringLiteral("Window size and position"), inner);
    position->setObjectName(QStringLiteral("grpChmPosition"));
    auto* pl = new QGridLayout(position->Content());
    for (int i = 0; i < 4; ++i) {
        pl->addWidget(new QLabel(QLatin1String(MlrChmNumberKeys[i].Caption)), i / 2, (i % 2) * 2);
        pl->addWidget(number(i, position->Content()), i / 2, (i % 2) * 2 + 1);
    }
    pl->addWidget(check(1, position->Content()), 2, 0, 1, 4);
    btnChmReset[1] = resetButton(position->Content(), QStringLiteral("Reset size and position settings"), TMlrChmResetGroup::Position);
    pl->addWidget(btnChmReset[1], 0, 4, Qt::AlignTop | Qt::AlignRight);
    pl->setColumnStretch(1, 1);
    pl->setColumnStretch(3, 1);
    layout->addWidget(position);

    // Tab settings.
    auto* tabs = new TMlrExpandGroup(QStringLiteral("Tab settings"), inner);
    tabs->setObjectName(QStringLiteral("grpChmTabs"));
    auto* tl = new QGridLayout(tabs->Content());
    tl->addWidget(new QLabel(QLatin1String(MlrChmNumberKeys[4].Caption)), 0, 0);
    tl->addWidget(number(4, tabs->Content()), 0, 1);
    tl->addWidget(new QLabel(QLatin1String(MlrChmTextKeys[5].Caption)), 1, 0);
    // An editable box that keeps the name as typed: a font box would put a font of this
    // machine in place of a name it doesn't have ("Arial" on Linux).
    cbChmFont = new QComboBox(tabs->Content());
    cbChmFont->setObjectName(QStringLiteral("cbChmFont"));
    cbChmFont->setEditable(true);
    cbChmFont->setInsertPolicy(QComboBox::NoInsert);
    cbChmFont->addItems({QStringLiteral("Arial"), QStringLiteral("Tahoma"), QStringLiteral("Verdana"), QStringLiteral("MS Sans Serif"),
                         QStringLiteral("Segoe UI"), QStringLiteral("Times New Roman"), QStringLiteral("Courier New")});
    tl->addWidget(cbChmFont, 1, 1);
    connect(cbChmFont->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!FLoading)
            Guarded(QStringLiteral("TwinGenerator.cbChmFont"), [&] { Presenter.SetMetaString(MlrChmTextKeys[5].Key, cbChmFont->currentText()); });
    });
    connect(cbChmFont, &QComboBox::activated, this, [this](int i) {
        if (!FLoading)
            Guarded(QStringLiteral("TwinGenerator.cbChmFont"), [&] { Presenter.SetMetaString(MlrChmTextKeys[5].Key, cbChmFont->itemText(i)); });
    });
    tl->addWidget(new QLabel(QLatin1String(MlrChmNumberKeys[5].Caption)), 1, 2);
    tl->addWidget(number(5, tabs->Content()), 1, 3);
    for (int i = 2; i < 5; ++i)
        tl->addWidget(check(i, tabs->Content()), i, 0, 1, 4);
    btnChmReset[2] = resetButton(tabs->Content(), QStringLiteral("Reset tab settings"), TMlrChmResetGroup::Tabs);
    tl->addWidget(btnChmReset[2], 0, 4, Qt::AlignTop | Qt::AlignRight);
    tl->setColumnStretch(1, 1);
    tl->setColumnStretch(3, 1);
    layout->addWidget(tabs);
    layout->addStretch(1);
    return page;
}

void TwinGenerator::RefreshChmPage()
{
    if (Presenter.Kind() != QLatin1String("chm"))
        return;
    for (int i = 0; i < 11; ++i)
        ChmButtons[i]->setChecked(Presenter.MetaBool(MlrChmButtonKeys[i]));
    for (int i = 0; i < 5; ++i)
        ChmSwitches[i]->setChecked(Presenter.MetaBool(MlrChmSwitchKeys[i]));
    for (int i = 0; i < 5; ++i) {
        ChmTexts[i]->setText(Presenter.MetaString(MlrChmTextKeys[i]));
        ChmTexts[i]->setModified(false);
    }
    cbChmFont->setEditText(Presenter.MetaString(MlrChmTextKeys[5]));
    for (int i = 0; i < 6; ++i)
        ChmNumbers[i]->setValue(Presenter.MetaString(MlrChmNumberKeys[i]).toInt());
}

// --- PDF settings

QWidget* TwinGenerator::BuildPdfPage()
{
    QWidget* inner = nullptr;
    QVBoxLayout* layout = nullptr;
    QWidget* page = ScrollingPage(this, QStringLiteral("tsPdfSettings"), inner, layout);

    const auto combo = [this](QWidget* aParent, const QStringList& anItems, const char* aName, auto aWrite) {
        auto* c = new QComboBox(aParent);
        c->setObjectName(QLatin1String(aName));
        NarrowCombo(c);
        c->addItems(anItems);
        connect(c, &QComboBox::currentIndexChanged, this, [this, aWrite](int i) {
            if (!FLoading && i >= 0)
                Guarded(QStringLiteral("TwinGenerator.PdfSettings"), [&] { aWrite(i); });
        });
        return c;
    };
    const auto intWriter = [this](const char* aKey) { return [this, aKey](int i) { Presenter.SetMetaInt(aKey, i); }; };

    // Viewer settings.
    auto* viewer = new TMlrExpandGroup(QStringLiteral("Viewer settings"), inner);
    viewer->setObjectName(QStringLiteral("grpPdfViewer"));
    auto* vl = new QGridLayout(viewer->Content());
    cbPdfPageLayout = combo(viewer->Content(),
                            {QStringLiteral("Single page - Display one page at a time"), QStringLiteral("One Column - Display the pages in one column"),
                             QStringLiteral("Two Columns Left - Display the pages in two columns, with oddnumbered pages on the left"),
                             QStringLiteral("Two Columns Right - Display the pages in two columns, with oddnumbered pages on the right")},
                            "cbPdfPageLayout", intWriter("PdfPageLayout"));
    cbPdfPageMode = combo(viewer->Content(),
                          {QStringLiteral("None - Neither document outline not thumbnail images visible"), QStringLiteral("Outlines - Document outline visible"),
                           QStringLiteral("Thumbs - Thumbnail images visible"),
                           QStringLiteral("Full Screen - Fullscreen mode, with no menu bar, window controls, or any other window visible")},
                          "cbPdfPageMode", intWriter("PdfPageMode"));
    QStringList viewerItems;
    for (const auto& k : MlrPdfViewerKeys)
        viewerItems << QLatin1String(k.Caption);
    clPdfViewer = new TMlrCheckList(viewerItems, QStringLiteral("Use default settings"), viewer->Content());
    clPdfViewer->setObjectName(QStringLiteral("clPdfViewer"));
    connect(clPdfViewer, &TMlrCheckList::ItemToggled, this, [this](int i, bool on) {
        if (!FLoading)
            Guarded(QStringLiteral("TwinGenerator.clPdfViewer"), [&] { Presenter.SetMetaBool(MlrPdfViewerKeys[i].Key, on); });
    });
    vl->addWidget(new QLabel(QStringLiteral("Page layout :")), 0, 0);
    vl->addWidget(cbPdfPageLayout, 0, 1);
    vl->addWidget(new QLabel(QStringLiteral("Page mode :")), 1, 0);
    vl->addWidget(cbPdfPageMode, 1, 1);
    vl->addWidget(new QLabel(QStringLiteral("Viewer mode :")), 2, 0);
    vl->addWidget(clPdfViewer, 2, 1);
    btnPdfViewerReset = new QToolButton(viewer->Content());
    btnPdfViewerReset->setObjectName(QStringLiteral("btnPdfViewerReset"));
    btnPdfViewerReset->setText(QStringLiteral("Reset"));
    btnPdfViewerReset->setToolTip(QStringLiteral("Reset viewer settings"));
    vl->addWidget(btnPdfViewerReset, 0, 2, Qt::AlignTop);
    vl->setColumnStretch(1, 1);
    connect(btnPdfViewerReset, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("TwinGenerator.btnPdfViewerReset"), [&] {
            Presenter.ResetPdfViewer();
            ++FLoading;
            RefreshPdfPage();
            --FLoading;
        });
    });
    layout->addWidget(viewer);

    const auto radios = [this](QWidget* aParent, const QString& aTitle, const QStringList& anItems, const char* aKey) {
        auto* box = new QGroupBox(aTitle, aParent);
        auto* l = new QHBoxLayout(box);
        auto* group = new QButtonGroup(box);
        for (int i = 0; i < anItems.size(); ++i) {
            auto* r = new QRadioButton(anItems[i], box);
            group->addButton(r, i);
            l->addWidget(r);
        }
        l->addStretch(1);
        connect(group, &QButtonGroup::idClicked, this, [this, aKey](int id) {
            Guarded(QStringLiteral("TwinGenerator.PdfSettings"), [&] { Presenter.SetMetaInt(aKey, id); });
        });
        return std::pair{box, group};
    };
    auto [compressionBox, compression] = radios(inner, QStringLiteral("Compression level"),
                                                {QStringLiteral("None"), QStringLiteral("Fastest"), QStringLiteral("Normal"), QStringLiteral("Maximum")},
                                                "PdfCompressionLevel");
    rgPdfCompression = compression;
    layout->addWidget(compressionBox);

    // Security.
    auto* security = new TMlrExpandGroup(QStringLiteral("Security"), inner);
    security->setObjectName(QStringLiteral("grpPdfSecurity"));
    auto* sl = new QGridLayout(security->Content());
    cbPdfEncrypted = new QCheckBox(QStringLiteral("Encrypt document"), security->Content());
    cbPdfEncrypted->setObjectName(QStringLiteral("cbPdfEncrypted"));
    connect(cbPdfEncrypted, &QCheckBox::toggled, this, [this](bool on) {
        UpdatePdfEncryption();
        if (!FLoading)
            Guarded(QStringLiteral("TwinGenerator.cbPdfEncrypted"), [&] { Presenter.SetMetaBool("PdfEncrypted", on); });
    });
    sl->addWidget(cbPdfEncrypted, 0, 0, 1, 2);
    cbPdfEncryptionLevel = combo(security->Content(), {QStringLiteral("40 Bit"), QStringLiteral("128 Bit")}, "cbPdfEncryptionLevel",
                                 intWriter("PdfEncryptionLevel"));
    sl->addWidget(new QLabel(QStringLiteral("Level :")), 0, 2);
    sl->addWidget(cbPdfEncryptionLevel, 0, 3);
    const auto password = [this](QWidget* aParent, const char* aName, const char* aKey) {
        auto* e = new QLineEdit(aParent);
        e->setObjectName(QLatin1String(aName));
        e->setEchoMode(QLineEdit::Password);
        connect(e, &QLineEdit::editingFinished, this, [this, e, aKey] {
            if (FLoading || !e->isModified())
                return;
            e->setModified(false);
            // The failure's title names the key; the value never reaches the debug log.
            Guarded(QStringLiteral("TwinGenerator.%1").arg(QLatin1String(aKey)), [&] { Presenter.SetMetaString(aKey, e->text()); });
        });
        return e;
    };
    edPdfOwnerPwd = password(security->Content(), "edPdfOwnerPwd", "PdfOwnerPwd");
    edPdfUserPwd = password(security->Content(), "edPdfUserPwd", "PdfUserPwd");
    sl->addWidget(new QLabel(QStringLiteral("Owner password :")), 1, 0);
    sl->addWidget(edPdfOwnerPwd, 1, 1);
    sl->addWidget(new QLabel(QStringLiteral("User password :")), 1, 2);
    sl->addWidget(edPdfUserPwd, 1, 3);
    grpPdfPermissions = new QGroupBox(QStringLiteral("User permissions"), security->Content());
    grpPdfPermissions->setObjectName(QStringLiteral("grpPdfPermissions"));
    auto* ul = new QFormLayout(grpPdfPermissions);
    cbPdfPrint = combo(grpPdfPermissions, {QStringLiteral("Not Allowed"), QStringLiteral("Low Resolution (150 dpi)"), QStringLiteral("High Resolution")},
                       "cbPdfPrint", [this](int i) { Presenter.SetPdfPrintIndex(i); });
    cbPdfCopy = combo(grpPdfPermissions,
                      {QStringLiteral("Disabled"), QStringLiteral("Enable text access for screen read devices for the visually impaired"),
                       QStringLiteral("Enable copying of text, images, and other content")},
                      "cbPdfCopy", [this](int i) { Presenter.SetPdfCopyIndex(i); });
    QStringList modifyItems;
    for (const auto& k : MlrPdfModifyKeys)
        modifyItems << QLatin1String(k.Caption);
    clPdfModify = new TMlrCheckList(modifyItems, QString(), grpPdfPermissions);
    clPdfModify->setObjectName(QStringLiteral("clPdfModify"));
    connect(clPdfModify, &TMlrCheckList::ItemToggled, this, [this](int i, bool on) {
        if (!FLoading)
            Guarded(QStringLiteral("TwinGenerator.clPdfModify"), [&] { Presenter.SetMetaBool(MlrPdfModifyKeys[i].Key, on); });
    });
    ul->addRow(QStringLiteral("Printing:"), cbPdfPrint);
    ul->addRow(QStringLiteral("Copying:"), cbPdfCopy);
    ul->addRow(QStringLiteral("Modifying:"), clPdfModify);
    sl->addWidget(grpPdfPermissions, 2, 0, 1, 4);
    sl->setColumnStretch(1, 1);
    sl->setColumnStretch(3, 1);
    layout->addWidget(security);

    auto [embedBox, embed] = radios(inner, QStringLiteral("True type font embedding"),
                                    {QStringLiteral("None (Smallest)"), QStringLiteral("Subset"), QStringLiteral("Full (Largest)")}, "PdfFontEmbed");
    rgPdfFontEmbed = embed;
    layout->addWidget(embedBox);
    // What the PDF writer can't do, said where it is chosen.
    lblPdfFontEmbedNote = new QLabel(QStringLiteral("\"Full\" embeds subsets too: the PDF engine writes only the characters a "
                                                    "document uses. A font that isn't embedded is drawn with the reader's "
                                                    "installed font of that name; one the build machine doesn't have stays embedded."),
                                     inner);
    lblPdfFontEmbedNote->setObjectName(QStringLiteral("lblPdfFontEmbedNote"));
    lblPdfFontEmbedNote->setWordWrap(true);
    layout->addWidget(lblPdfFontEmbedNote);
    auto* excludeBox = new QGroupBox(QStringLiteral("Font embedding exclusion list"), inner);
    auto* el = new QVBoxLayout(excludeBox);
    mmPdfExclude = new QPlainTextEdit(excludeBox);
    mmPdfExclude->setObjectName(QStringLiteral("mmPdfExclude"));
    mmPdfExclude->setFixedHeight(mmPdfExclude->fontMetrics().lineSpacing() * 5 + 14);
    mmPdfExclude->installEventFilter(this);
    el->addWidget(mmPdfExclude);
    layout->addWidget(excludeBox);
    layout->addStretch(1);
    return page;
}

void TwinGenerator::UpdatePdfEncryption()
{
    const bool on = cbPdfEncrypted->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{cbPdfEncryptionLevel, edPdfOwnerPwd, edPdfUserPwd, grpPdfPermissions})
        w->setEnabled(on);
}

void TwinGenerator::RefreshPdfPage()
{
    if (Presenter.Kind() != QLatin1String("pdf"))
        return;
    cbPdfPageLayout->setCurrentIndex(Presenter.MetaInt("PdfPageLayout", 1));
    cbPdfPageMode->setCurrentIndex(Presenter.MetaInt("PdfPageMode", 0));
    for (int i = 0; i < 5; ++i)
        clPdfViewer->SetChecked(i, Presenter.MetaBool(MlrPdfViewerKeys[i]));
    if (auto* b = rgPdfCompression->button(Presenter.MetaInt("PdfCompressionLevel", 3)))
        b->setChecked(true);
    cbPdfEncrypted->setChecked(Presenter.MetaBool({"PdfEncrypted", false, ""}));
    UpdatePdfEncryption();
    cbPdfEncryptionLevel->setCurrentIndex(Presenter.MetaInt("PdfEncryptionLevel", 1));
    edPdfOwnerPwd->setText(Presenter.MetaString({"PdfOwnerPwd", "", ""}));
    edPdfUserPwd->setText(Presenter.MetaString({"PdfUserPwd", "", ""}));
    cbPdfPrint->setCurrentIndex(Presenter.PdfPrintIndex());
    cbPdfCopy->setCurrentIndex(Presenter.PdfCopyIndex());
    for (int i = 0; i < 4; ++i)
        clPdfModify->SetChecked(i, Presenter.MetaBool(MlrPdfModifyKeys[i]));
    if (auto* b = rgPdfFontEmbed->button(Presenter.MetaInt("PdfFontEmbed", 1)))
        b->setChecked(true);
    mmPdfExclude->setPlainText(Presenter.PdfExclusionList().join(QLatin1Char('\n')));
    mmPdfExclude->document()->setModified(false);
}

// --- showing and closing

void TwinGenerator::showEvent(QShowEvent* event)
{
    TMlrForm::showEvent(event);
    if (GeneratorHooks().saveCurrentFrame)
        GeneratorHooks().saveCurrentFrame();
    Presenter.Reset();
    FNodeIndexToSelect = -1;
    auto options = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsGlobal>();
    auto settings = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>();
    if (settings && !(options && options->GetResetSettings())) {
        Presenter.SetCustomizeSettings(!settings->GetHideGenerationCustomization());
        const int pos = settings->GetBuildSplitterPos();
        const int minimum = 100;
        if (pos >= minimum && pos <= width() - minimum)
            Splitter->setSizes({pos, width() - pos});
    }
    Guarded(QStringLiteral("TwinGenerator.FormShow"), [&] {
        if (MlrTemplates)
            MlrTemplates->UpdateTemplateList();
        Presenter.CacheTopicList();
        FDefaultTopicsFilled = false;
        RefillBuildList();
        RefreshSettings();
    });
    pcMain->setCurrentIndex(FLogMode ? 1 : 0);
    btnGenerate->setVisible(!FLogMode);
    btnGenerate->setEnabled(true);
    UpdateCaptions();
    Log->Clear();
    FAlreadyActivated = false;
    if (QWindow* window = windowHandle()) {
        Log->SetDotsPerInch(window->screen() ? window->screen()->logicalDotsPerInch() : 96.0);
        if (FScreenWatched != window) {
            FScreenWatched = window;
            connect(window, &QWindow::screenChanged, this, [this](QScreen* aScreen) {
                if (aScreen)
                    Log->SetDotsPerInch(aScreen->logicalDotsPerInch());
            });
        }
    }
    // The quick run starts from here: a window shown headless may never be activated.
    if (FLogMode && FWaitingGenerator)
        QMetaObject::invokeMethod(this, [this] { RunQuick(); }, Qt::QueuedConnection);
}

void TwinGenerator::done(int r)
{
    if (!CanClose())
        return;
    // The edit that has the focus is committed, as leaving it would.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    TMlrForm::done(r);
    if (auto settings = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>()) {
        settings->SetHideGenerationCustomization(!CustomizeSettings());
        settings->SetBuildSplitterPos(Splitter->sizes().value(0));
    }
    if (GeneratorHooks().repaintProjectOptions)
        GeneratorHooks().repaintProjectOptions();
}

void TwinGenerator::closeEvent(QCloseEvent* event)
{
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    TMlrForm::closeEvent(event);
}

// --- the run

namespace {

const char* const kStoppedByUser = "Generation stopped by the user.";

bool StartsWithAscii(const QString& aText, const QString& aPrefix)
{
    return aText.size() >= aPrefix.size() && mlr::SameTextAscii(aText.left(aPrefix.size()), aPrefix);
}

} // namespace

void TwinGenerator::SetLogMode(bool aValue)
{
    if (aValue == FLogMode)
        return;
    FLogMode = aValue;
    btnGenerate->setVisible(!FLogMode);
    pcMain->setCurrentIndex(FLogMode ? 1 : 0);
    UpdateCaptions();
}

void TwinGenerator::UpdateCaptions()
{
    const bool output = pcMain->currentIndex() == 1;
    btnGenerate->setText(output ? QStringLiteral("Back") : QStringLiteral("Generate"));
    btnClose->setText(output ? QStringLiteral("Close") : QStringLiteral("Cancel"));
}

bool TwinGenerator::CanClose()
{
    if (!FRunning)
        return true;
    // A close during the run is a stop request; the run closes the window when it ends.
    FStopRequested = true;
    if (FCurrentGenerator)
        FCurrentGenerator->RequestStop();
    return false;
}

void TwinGenerator::SetScrollBarsShown(bool aShown)
{
    const Qt::ScrollBarPolicy policy = aShown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    tbLog->setVerticalScrollBarPolicy(policy);
    tbLog->setHorizontalScrollBarPolicy(policy);
}

void TwinGenerator::LogWritten(bool aForce)
{
    QScrollBar* bar = tbLog->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The run holds the GUI thread: pending events (painting, the close button) are let
    // through at each line, at most every 50 ms.
    if (aForce || !FSinceEvents.isValid() || FSinceEvents.elapsed() >= 50) {
        // What the events run (an editor's timers, painting) is not the run's work: a stop
        // must not end it.
        const mlr::InterruptScope outsideTheRun({});
        QCoreApplication::processEvents();
        FSinceEvents.restart();
    }
}

void TwinGenerator::BindLog(TMlrGeneratorBase& aGenerator)
{
    aGenerator.OnLog = [this](TMlrGeneratorBase&, const QString& aText, TMlrGeneratorLogType aType) { Log->WriteLine(aText, aType); };
}

void TwinGenerator::LogMissingTemplate(const QString& aTemplateName, const QString& aKind)
{
    if (aTemplateName.isEmpty())
        return;
    if (MlrTemplates && !MlrTemplates->GetTemplateFromName(aTemplateName, aKind).folder.isEmpty())
        return;
    Log->WriteLine(QStringLiteral("Template \"%1\" couldn't be found on this system. Using default template instead.").arg(aTemplateName),
                   ltWarning);
}

void TwinGenerator::GenerateOrBack()
{
    Log->Clear();
    if (btnGenerate->text() == QLatin1String("Back")) {
        pcMain->setCurrentIndex(0);
        UpdateCaptions();
        btnGenerate->setEnabled(true);
        return;
    }
    if (!CurrentBuild().isEmpty() && edOutput->isModified()) {
        edOutput->setModified(false);
        Guarded(QStringLiteral("TwinGenerator.edOutput"), [&] { Presenter.SetOutput(edOutput->text()); });
    }
    TMlrBuildInfoArray builds;
    Guarded(QStringLiteral("TwinGenerator.btnGenerateClick"), [&] { builds = MlrBuilds->GetBuildList(); });
    pcMain->setCurrentIndex(1);
    UpdateCaptions();
    btnGenerate->setEnabled(false);
    pbGeneration->setMaximum(int(builds.size()));
    pbGeneration->setValue(0);
    pbGeneration->setVisible(true);
    std::vector<TMlrGenerationSummary> records;
    SetScrollBarsShown(false);
    FRunning = true;
    FStopRequested = false;
    Guarded(QStringLiteral("TwinGenerator.btnGenerateClick"), [&] {
        for (const TMlrBuildInfo& build : builds) {
            if (FStopRequested)
                break;
            RunBuild(build, records);
            pbGeneration->setValue(pbGeneration->value() + 1);
            LogWritten(true);
        }
        if (!FStopRequested)
            Log->DrawSummary(records);
    });
    SetScrollBarsShown(true);
    pbGeneration->setVisible(false);
    btnGenerate->setEnabled(true);
    EndOfRun();
}

void TwinGenerator::RunBuild(const TMlrBuildInfo& aBuild, std::vector<TMlrGenerationSummary>& aRecords)
{
    const TMlrGeneratorBase::TMlrGeneratorClass generatorClass = TMlrGeneratorBase::GetGeneratorClassFromBuildKind(aBuild.Kind);
    if (!generatorClass)
        throw std::runtime_error("Invalid generator class");
    TMlrGenerationSummary record;
    record.CheckPointIndex = Log->StartSection(aBuild.Name);
    if (!aBuild.Enabled) {
        Log->WriteLine(QStringLiteral("Skipping build \"%1\"").arg(aBuild.Name), ltInfo);
        return;
    }
    std::unique_ptr<TMlrGeneratorBase> generator = generatorClass();
    FCurrentGenerator = generator.get();
    struct Clear {
        TMlrGeneratorBase*& current;
        ~Clear() { current = nullptr; }
    } clear{FCurrentGenerator};
    LogMissingTemplate(aBuild.Template, aBuild.Kind);
    const TMlrTemplateInfo chosen = MlrTemplates ? MlrTemplates->GetTemplateFromName(aBuild.Template, aBuild.Kind) : TMlrTemplateInfo();
    BindLog(*generator);
    generator->SetFileName(MlrBuildsEx->GetValidBuildOutput(aBuild.Id, aBuild.Output));
    generator->SetTemplatePath(aBuild.Template.isEmpty() ? QString() : chosen.folder);
    generator->GeneratorInfo().SetCurrentBuildId(aBuild.Id);
    if (FStopRequested)
        generator->RequestStop();
    if (generator->Compile()) {
        Log->WriteSuccess(generator->FileName());
        record.Success = true;
        record.GeneratedFile = generator->FileName();
    }
    record.BuildName = aBuild.Name;
    record.Kind = generator->Kind();
    record.LogWarningCount = generator->GeneratorInfo().LogWarningCount();
    record.LogErrorCount = generator->GeneratorInfo().LogErrorCount();
    aRecords.push_back(record);
}

bool TwinGenerator::QuickGenerate(const TMlrGeneratorBase::TMlrGeneratorClass& aGeneratorClass, const QString& aTemplatePath)
{
    FTempBuild.clear();
    FQuickBuild.clear();
    FLastGenerationResult = false;
    Log->Clear();
    SetLogMode(true);
    if (!aGeneratorClass) {
        Guarded(QStringLiteral("TwinGenerator.QuickGenerate"), [] { throw std::runtime_error("Invalid generator class"); });
        return false;
    }
    bool ready = false;
    Guarded(QStringLiteral("TwinGenerator.QuickGenerate"), [&] {
        FWaitingGenerator = aGeneratorClass();
        TMlrGeneratorBase& generator = *FWaitingGenerator;
        BindLog(generator);
        generator.SetTemplatePath(aTemplatePath);
        const QString kind = generator.Kind();
        FQuickBuild = MlrBuilds->GetBuildFirstOfKind(kind);
        if (!FQuickBuild.isEmpty()) {
            generator.SetFileName(MlrBuilds->GetBuildOutput(FQuickBuild));
            if (generator.TemplatePath().isEmpty() && MlrTemplates)
                generator.SetTemplatePath(MlrTemplates->GetTemplateFromName(MlrBuilds->GetBuildTemplate(FQuickBuild), kind).folder);
            generator.GeneratorInfo().SetCurrentBuildId(FQuickBuild);
        } else {
            FTempBuild = MlrBuilds->CreateBuild();
            MlrBuilds->SetBuildKind(FTempBuild, kind);
            MlrBuilds->SetBuildName(FTempBuild, QStringLiteral("Build %1 documentation").arg(kind));
            MlrBuilds->SetBuildEnabled(FTempBuild, true);
            generator.SetFileName(QString());
            generator.GeneratorInfo().SetCurrentBuildId(FTempBuild);
        }
        ready = true;
    });
    if (!ready) {
        FWaitingGenerator.reset();
        if (!FTempBuild.isEmpty())
            Guarded(QStringLiteral("TwinGenerator.QuickGenerate"), [&] { MlrBuilds->DeleteBuild(FTempBuild); });
        FTempBuild.clear();
        return false;
    }
    if (isVisible()) {
        // Already shown: no show event starts the run.
        FAlreadyActivated = false;
        QMetaObject::invokeMethod(this, [this] { RunQuick(); }, Qt::QueuedConnection);
    }
    exec();
    // Shown and closed before the run could start: nothing was generated.
    FWaitingGenerator.reset();
    return FLastGenerationResult;
}

void TwinGenerator::RunQuick()
{
    if (!FLogMode || !FWaitingGenerator || FAlreadyActivated || !isVisible())
        return;
    FAlreadyActivated = true;
    std::unique_ptr<TMlrGeneratorBase> generator = std::move(FWaitingGenerator);
    FCurrentGenerator = generator.get();
    FRunning = true;
    FStopRequested = false;
    SetScrollBarsShown(false);
    const QString kind = generator->Kind();
    Guarded(QStringLiteral("TwinGenerator.FormActivate"), [&] {
        TMlrGenerationSummary record;
        record.CheckPointIndex = Log->StartSection(kind);
        if (!FTempBuild.isEmpty())
            Log->WriteLine(QStringLiteral("No build of this kind in the build list. Using a temporary default build."), ltWarning);
        else {
            Log->WriteLine(QStringLiteral("Using first build of kind \"%1\" named \"%2\".").arg(kind, MlrBuilds->GetBuildName(FQuickBuild)), ltInfo);
            LogMissingTemplate(MlrBuilds->GetBuildTemplate(FQuickBuild), kind);
        }
        if (FStopRequested)
            generator->RequestStop();
        FLastGenerationResult = generator->Compile();
        LogWritten(true);
        if (FStopRequested)
            return;
        record.BuildName = kind;
        record.Kind = kind;
        record.Success = FLastGenerationResult;
        record.GeneratedFile = generator->FileName();
        Log->DrawSummary({record});
    });
    SetScrollBarsShown(true);
    if (!FTempBuild.isEmpty())
        Guarded(QStringLiteral("TwinGenerator.FormActivate"), [&] { MlrBuilds->DeleteBuild(FTempBuild); });
    FTempBuild.clear();
    FCurrentGenerator = nullptr;
    generator.reset();
    EndOfRun();
}

void TwinGenerator::EndOfRun()
{
    FRunning = false;
    FCurrentGenerator = nullptr;
    if (!FStopRequested)
        return;
    Log->WriteLine(QString::fromLatin1(kStoppedByUser), ltWarning);
    FStopRequested = false;
    reject();
}

void TwinGenerator::LogLinkClicked(const QString& aTag)
{
    Guarded(QStringLiteral("TwinGenerator.rvLogJump"), [&] {
        auto utils = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUtils>();
        const auto argument = [&](const QString& aPrefix) { return StartsWithAscii(aTag, aPrefix) ? std::optional<QString>(aTag.mid(aPrefix.size())) : std::nullopt; };
        if (aTag == TMlrGenerationLog::kHtmlHelpTag) {
            if (utils)
                utils->OpenWebBrowser(MlrStrings::ChmCompilerDownloadAddress());
        } else if (const auto anchor = argument(QStringLiteral("anchor://"))) {
            bool ok = false;
            int index = anchor->toInt(&ok);
            if (!ok)
                index = 0;
            tbLog->scrollToAnchor(TMlrGenerationLog::CheckPointAnchor(index));
        } else if (const auto copy = argument(QStringLiteral("copy://"))) {
            QGuiApplication::clipboard()->setText(*copy);
        } else if (const auto folder = argument(QStringLiteral("folder://"))) {
            if (utils)
                utils->OpenFolderInExplorer(*folder);
        } else if (const auto serve = argument(QStringLiteral("serve://"))) {
            LaunchWebServer(*serve);
        } else if (const auto warn = argument(QStringLiteral("warnhttp://"))) {
            auto settings = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>();
            if (settings && settings->GetShowAgainHttpServerWarning()) {
                TwinHttpServerWarning warning(this);
                if (warning.exec() == mrYes)
                    LaunchWebServer(*warn);
                else
                    OpenFile(*warn);
            } else
                OpenFile(*warn);
        } else
            OpenFile(aTag);
    });
}

void TwinGenerator::OpenFile(const QString& aFileName)
{
    if (QFileInfo::exists(aFileName)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(aFileName));
        return;
    }
    if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        n->NotifyUser(QStringLiteral("File \"%1\" doesn't exist").arg(aFileName), mtError, MlrButton(mbOK));
}

void TwinGenerator::LaunchWebServer(const QString& aFileName)
{
    TwinHttpServer server(this);
    server.LaunchServer(aFileName, -1, true);
}
