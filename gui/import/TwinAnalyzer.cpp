/*
 * Runs the project analysis and shows its results on six tabs: counts, a topic chart and four
 * tables. One TMlrAnalyzer feeds five reporters; Analyze runs it, and the Fill methods then copy
 * what the reporters hold into item models. A table's rows pass from its model through a
 * TMlrAnalyzerFilter to its view, so a view row must be mapped back to a model row before its
 * cells are read. Commands are actions run under Guarded, and they take the ids they work on from
 * the table cells. The window is kept in winAnalyzer and shown again on later calls.
 */
#include "gui/import/TwinAnalyzer.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/data/TmodDataConnection.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/import/TMlrAnalyzerChart.h"
#include "gui/import/TwinAnalyzerMerge.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/import/IMlrImportHost.h"
#include "gui/shell/TMlrUI.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

// Turns null by itself when the window is deleted, so Execute then creates a new one.
QPointer<TwinAnalyzer> winAnalyzer;

namespace {

// The context is named so that the free functions and this table of labels find the same
// translations as the class.
QString Tr(const char* aText) { return QCoreApplication::translate("TwinAnalyzer", aText); }

// PageGeneral is used as a tab number and the grid pages' values select their entry in FPages, so
// the order must match the addTab calls in the constructor.
enum { PageGeneral, PageCharts, PageHyperlinks, PageLibrary, PageKeywords, PageSpelling };
// Column numbers. Their order must match both the headings given to MakeGridPage and the cells the
// Fill method appends; LibPlace, for example, is the column headed "Topic Id". The same holds for
// the three enums below.
enum { LibId, LibKind, LibCaption, LibSource, LibPlace, LibUsedBy };
enum { LinkKind, LinkCaption, LinkAction, LinkExtra, LinkTopic, LinkTopicId, LinkPos };
enum { KeyId, KeyCaption, KeyTopics };
enum { SpellWord, SpellTopic, SpellTopicId, SpellStart, SpellLength };
// The code behind a described cell (kinds, sources).
constexpr int CodeRole = Qt::UserRole + 1;

// These texts are also the keys of FGeneralValues, so FillGeneral has to spell them exactly the
// same way.
const char* const kGeneralLabels[] = {"Project title :",       "Number of topics :",    "Number of paragraphs :",
                                      "Number of words :",     "Number of characters :", "Number of Hyperlinks :",
                                      "Number of keywords :",  "Number of documents :", "Number of HTML codes :",
                                      "Number of movies :",    "Number of pictures :",  "Number of variables :"};
// Labels 0 to 6 go to the project grid, 7 to 11 to the box of library items.
constexpr int kLibraryLabelsFrom = 7;

// The value of a count before an analysis: "<unknown>" when there is no translation.
QString Unknown() { return QLatin1Char('<') + QCoreApplication::translate("TMlrAnalyzer", "Unknown").toLower() + QLatin1Char('>'); }

QStandardItem* Cell(const QString& aText)
{
    // The item has no owner until it is appended to a model or to another item, which then deletes
    // it.
    auto* cell = new QStandardItem(aText);
    cell->setEditable(false);
    // Lets the user read a text that is wider than its column.
    cell->setToolTip(aText);
    // The broken text stands out.
    if (aText == MlrAnalyzerBrokenText())
        cell->setForeground(QColor(Qt::red));
    return cell;
}

QStandardItem* Number(int aValue)
{
    auto* cell = new QStandardItem;
    // Stored as a number, not as text, so that sorting goes by value: as text, "10" would come
    // before "9".
    cell->setData(aValue, Qt::DisplayRole);
    cell->setEditable(false);
    return cell;
}

QStandardItem* Coded(const QString& aText, int aCode)
{
    QStandardItem* cell = Cell(aText);
    // The filters and the merge check read this number, so they don't depend on the wording shown
    // in the cell.
    cell->setData(aCode, CodeRole);
    return cell;
}

// A row without text: what makes a keyword expandable until its detail is asked for.
QList<QStandardItem*> Placeholder()
{
    // Two cells, like the detail rows that take its place: topic id and caption.
    return {Cell(QString()), Cell(QString())};
}

void Reset(QStandardItemModel* aModel)
{
    // Removes the rows only; the model's own clear would take the column headings with it.
    aModel->removeRows(0, aModel->rowCount());
}

// A row or column outside the model gives an invalid index and so an empty string.
QString Text(const QAbstractItemModel& aModel, int aRow, int aColumn) { return aModel.index(aRow, aColumn).data().toString(); }

} // namespace

void TMlrAnalyzerFilter::SetPredicate(TPredicate aPredicate)
{
    // Without invalidateFilter the rows would stay as the previous predicate left them. An empty
    // predicate lets all rows through.
    FPredicate = std::move(aPredicate);
    invalidateFilter();
}

bool TMlrAnalyzerFilter::filterAcceptsRow(int aSourceRow, const QModelIndex& aSourceParent) const
{
    // Only top-level rows are tested. Child rows, the topics under a keyword, have other columns
    // than the predicate expects and are accepted with their parent.
    return aSourceParent.isValid() || !FPredicate || FPredicate(*sourceModel(), aSourceRow);
}

TwinAnalyzer::TwinAnalyzer(QWidget* anOwner, IMlrImportHost* aHost)
    : TMlrForm(anOwner, QStringLiteral("winAnalyzer")), FHost(aHost),
      FOptionsSettings(mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>()),
      FSvcDebugLogging(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>()),
      FSvcEvents(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>()),
      FSvcUserNotification(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
{
    // The window works without the services resolved above: each is tested for null where it is
    // used.
    setWindowTitle(Tr("Project analyzer"));
    setModal(false);
    SetHeader(Tr("Project analyzer"), QString(), 174);

    auto* top = new QHBoxLayout;
    btnAnalyze = new QPushButton(Tr("Analyze"), this);
    btnAnalyze->setObjectName(QStringLiteral("btnAnalyze"));
    // Keeps Enter from starting an analysis when the focus is elsewhere in the window.
    btnAnalyze->setAutoDefault(false);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setVisible(false);
    top->addWidget(btnAnalyze);
    top->addWidget(ProgressBar, 1);
    Body()->addLayout(top);

    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    Body()->addWidget(pcPages, 1);
    pcPages->addTab(MakeGeneralPage(), Tr("General information"));
    ocChart = new TMlrAnalyzerChart(this);
    // Stays disabled until Analyze has loaded the topic tree.
    ocChart->setEnabled(false);
    pcPages->addTab(ocChart, Tr("Charts"));
    // MakeGridPage fills the view, model and filter members through its reference parameters, so
    // these calls must come before the actions and connections below, which use those members.
    pcPages->addTab(MakeGridPage(PageHyperlinks, tvHyperlinks, mdHyperlinks, flHyperlinks,
                                 {Tr("Kind"), Tr("Caption"), Tr("Action"), Tr("Extra"), Tr("Topic"), Tr("Topic ID"), Tr("Linear Pos")}),
                    Tr("Hyperlinks"));
    pcPages->addTab(MakeGridPage(PageLibrary, tvLibraryItems, mdLibraryItems, flLibraryItems,
                                 {Tr("Id"), Tr("Kind"), Tr("Caption"), Tr("Source"), Tr("Topic Id"), Tr("Used by")}),
                    Tr("Library items"));
    pcPages->addTab(MakeGridPage(PageKeywords, tvKeywords, mdKeywords, flKeywords, {Tr("Id"), Tr("Caption"), Tr("Associated topics")}),
                    Tr("Keywords"));
    // Sits in the spelling page's row of links and only triggers actnSpellOptions, which is
    // created further down.
    auto* spellingOptions = new QPushButton(Tr("Spelling options..."), this);
    spellingOptions->setFlat(true);
    spellingOptions->setCursor(Qt::PointingHandCursor);
    pcPages->addTab(MakeGridPage(PageSpelling, tvSpelling, mdSpelling, flSpelling,
                                 {Tr("Misspelled word"), Tr("Topic"), Tr("Topic Id"), Tr("Selection start"), Tr("Selection length")},
                                 spellingOptions),
                    Tr("Spelling"));

    // Both helpers return a handler that holds a copy of the filter pointer, so the page must
    // exist when they are called.
    const auto filterBy = [](TMlrAnalyzerFilter* aFilter, TMlrAnalyzerFilter::TPredicate aPredicate) {
        return [aFilter, aPredicate] { aFilter->SetPredicate(aPredicate); };
    };
    const auto clear = [](TMlrAnalyzerFilter* aFilter) { return [aFilter] { aFilter->SetPredicate({}); }; };
    // The predicate gets the source model and a source row, so the column numbers of the enums
    // apply directly.
    actnLinkShowBroken = AddAction(PageHyperlinks, true, Tr("Show broken items only"),
                                   filterBy(flHyperlinks, [](const QAbstractItemModel& m, int r) {
                                       return Text(m, r, LinkAction) == MlrAnalyzerBrokenText();
                                   }),
                                   QStringLiteral("actnLinkShowBroken"));
    actnLinkClearFilter = AddAction(PageHyperlinks, true, Tr("Clear filter"), clear(flHyperlinks), QStringLiteral("actnLinkClearFilter"));
    actnLinkLocate = AddAction(PageHyperlinks, false, Tr("Locate topic"), [this] { LocateTopicOfLink(); }, QStringLiteral("actnLinkLocate"));

    actnLibShowUnused = AddAction(PageLibrary, true, Tr("Show un-used items only"),
                                  filterBy(flLibraryItems, [](const QAbstractItemModel& m, int r) {
                                      // System variables are never listed as un-used, even when
                                      // nothing refers to them. They are recognised by the stored
                                      // code, not by the translated kind.
                                      return m.index(r, LibKind).data(CodeRole).toInt() != likSystemVariable &&
                                             Text(m, r, LibUsedBy).isEmpty();
                                  }),
                                  QStringLiteral("actnLibShowUnused"));
    actnLibShowBroken = AddAction(PageLibrary, true, Tr("Show broken items only"),
                                  filterBy(flLibraryItems, [](const QAbstractItemModel& m, int r) {
                                      return Text(m, r, LibCaption) == MlrAnalyzerBrokenText();
                                  }),
                                  QStringLiteral("actnLibShowBroken"));
    actnLibClearFilter = AddAction(PageLibrary, true, Tr("Clear filter"), clear(flLibraryItems), QStringLiteral("actnLibClearFilter"));
    actnLibSelectSimilar = AddAction(PageLibrary, false, Tr("Select similar items"), [this] { SelectSimilarItems(); },
                                     QStringLiteral("actnLibSelectSimilar"));
    actnLibMerge = AddAction(PageLibrary, false, Tr("Merge selected items"), [this] { MergeSelectedItems(); },
                             QStringLiteral("actnLibMerge"));
    actnLibDelete = AddAction(PageLibrary, false, Tr("Delete selected items"), [this] { DeleteSelectedItems(); },
                              QStringLiteral("actnLibDelete"));
    actnLibLocate = AddAction(PageLibrary, false, Tr("Locate item"), [this] { LocateLibraryItem(); }, QStringLiteral("actnLibLocate"));

    actnKeyShowUnused = AddAction(PageKeywords, true, Tr("Show un-used items only"),
                                  filterBy(flKeywords, [](const QAbstractItemModel& m, int r) {
                                      // The cell holds an integer (see Number), so the count is
                                      // compared with 0 directly.
                                      return m.index(r, KeyTopics).data().toInt() == 0;
                                  }),
                                  QStringLiteral("actnKeyShowUnused"));
    actnKeyClearFilter = AddAction(PageKeywords, true, Tr("Clear filter"), clear(flKeywords), QStringLiteral("actnKeyClearFilter"));
    actnKeyLocate = AddAction(PageKeywords, false, Tr("Locate keyword"), [this] { LocateKeyword(); }, QStringLiteral("actnKeyLocate"));
    // The keyword's place in the main window first: the association window works on the
    // keyword focused there.
    actnKeyManageTopics = AddAction(PageKeywords, false, Tr("Manage associated topics"), [this] {
        LocateKeyword();
        if (FHost)
            FHost->RunCommand(QStringLiteral("actnKeywordAssociatedTopics"));
    }, QStringLiteral("actnKeyManageTopics"));

    actnSpellSelect = AddAction(PageSpelling, false, Tr("Select in topic"), [this] { SelectInTopic(); }, QStringLiteral("actnSpellSelect"));
    actnSpellClearFilter = AddAction(PageSpelling, true, Tr("Clear filter"), clear(flSpelling), QStringLiteral("actnSpellClearFilter"));
    // Not made with AddAction, so it appears in no page's menu; it is reached through the button
    // in the link row.
    actnSpellOptions = new QAction(Tr("Spelling options..."), this);
    actnSpellOptions->setObjectName(QStringLiteral("actnSpellOptions"));
    connect(actnSpellOptions, &QAction::triggered, this, [this] {
        Guarded(QStringLiteral("TwinAnalyzer.lnkSpellingOptionsClick"), Tr("An error occurred while analyzing this project"), [this] {
            if (FHost)
                FHost->RunCommand(QStringLiteral("actnSpellOptions"));
        });
    });
    connect(spellingOptions, &QPushButton::clicked, actnSpellOptions, &QAction::trigger);
    // The button follows the action, whose state UpdateActionStates sets from what the host can
    // run.
    connect(actnSpellOptions, &QAction::changed, spellingOptions, [this, spellingOptions] {
        spellingOptions->setEnabled(actnSpellOptions->isEnabled());
    });

    connect(btnAnalyze, &QPushButton::clicked, this, &TwinAnalyzer::Analyze);
    // Double-clicks go through the actions, so a disabled command does nothing and an error is
    // caught by Guarded.
    connect(tvHyperlinks, &QTreeView::doubleClicked, this, [this] { actnLinkLocate->trigger(); });
    connect(tvLibraryItems, &QTreeView::doubleClicked, this, [this] { actnLibLocate->trigger(); });
    connect(tvSpelling, &QTreeView::doubleClicked, this, [this] { actnSpellSelect->trigger(); });
    // The selection models exist because MakeGridPage has given the views their model. Calling
    // setModel on a view again would replace its selection model and cut the connections made
    // here.
    connect(tvHyperlinks->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& aCurrent) { HyperlinkFocused(aCurrent); });
    connect(tvKeywords, &QTreeView::expanded, this, &TwinAnalyzer::KeywordExpanded);
    connect(tvKeywords, &QTreeView::collapsed, this, &TwinAnalyzer::KeywordCollapsed);
    // Ctrl+Delete on the keyword table is handled in eventFilter.
    tvKeywords->installEventFilter(this);
    for (QTreeView* view : {tvHyperlinks, tvLibraryItems, tvKeywords, tvSpelling})
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TwinAnalyzer::UpdateActionStates);
    // Only keywords have child rows, so the other tables need no room for expand marks.
    tvHyperlinks->setRootIsDecorated(false);
    tvLibraryItems->setRootIsDecorated(false);
    tvSpelling->setRootIsDecorated(false);

    FAnalyzer = std::make_unique<TMlrAnalyzer>();
    // The first step (position 0) shows the bar and reaching the maximum hides it. With nothing to
    // do, 0 of 0, both tests hold and the bar ends hidden.
    FAnalyzer->OnProgress = [this](TMlrAnalyzer&, int aPosition, int aMax) {
        ProgressBar->setMaximum(aMax);
        ProgressBar->setValue(aPosition);
        if (aPosition == 0)
            ProgressBar->setVisible(true);
        if (aPosition >= aMax)
            ProgressBar->setVisible(false);
    };
    // Each reporter is given the analyzer's address, so none may outlive it; the destructor takes
    // them down in the reverse order.
    FReporterCounter = std::make_unique<TMlrAnalyzerReporterCounter>(FAnalyzer.get());
    FReporterLinks = std::make_unique<TMlrAnalyzerReporterLinks>(FAnalyzer.get());
    FReporterLibraryItems = std::make_unique<TMlrAnalyzerReporterLibraryItems>(FAnalyzer.get());
    FReporterKeywords = std::make_unique<TMlrAnalyzerReporterKeywords>(FAnalyzer.get());
    FReporterWordsAndSpelling = std::make_unique<TMlrAnalyzerReporterWordsAndSpelling>(FAnalyzer.get());

    resize(900, 620);
    setMinimumSize(size());
    // Comes last because it uses the chart, the filters and the actions created above.
    ResetPages();
}

TwinAnalyzer::~TwinAnalyzer()
{
    // The reporters go first, then their analyzer.
    FReporterWordsAndSpelling.reset();
    FReporterKeywords.reset();
    FReporterLibraryItems.reset();
    FReporterLinks.reset();
    FReporterCounter.reset();
    FAnalyzer.reset();
}

void TwinAnalyzer::Execute(IMlrImportHost* aHost)
{
    // The host is taken only when the window is created; a later call with another host shows the
    // window with the first one.
    if (!winAnalyzer)
        winAnalyzer = new TwinAnalyzer(MlrDialogParent(), aHost);
    winAnalyzer->show();
    winAnalyzer->raise();
    winAnalyzer->activateWindow();
}

QWidget* TwinAnalyzer::MakeGeneralPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* project = new QGridLayout;
    auto* library = new QGroupBox(Tr("Library items used"), page);
    auto* libraryGrid = new QGridLayout(library);
    int row = 0;
    for (int i = 0; i < int(std::size(kGeneralLabels)); ++i) {
        const QString caption = Tr(kGeneralLabels[i]);
        QGridLayout* grid = i < kLibraryLabelsFrom ? project : libraryGrid;
        // The project rows are counted up, while the library rows are derived from the index:
        // label 7 gets row 0 of its own grid and label 11 gets row 4.
        const int at = i < kLibraryLabelsFrom ? row++ : i - kLibraryLabelsFrom;
        auto* value = new QLabel(page);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(new QLabel(caption, page), at, 0);
        grid->addWidget(value, at, 1);
        // The key is the untranslated label, so lookups work in any language.
        FGeneralValues[QLatin1String(kGeneralLabels[i])] = value;
    }
    project->setColumnStretch(1, 1);
    libraryGrid->setColumnStretch(1, 1);
    layout->addLayout(project);
    layout->addWidget(library);
    layout->addStretch(1);
    return page;
}

// Builds what the four table pages share: a row of links, two menus, and the chain of model,
// filter and view. The chain is returned through the references and owned by the page. The menus
// are empty at first; AddAction fills them later.
QWidget* TwinAnalyzer::MakeGridPage(int aPage, QTreeView*& aView, QStandardItemModel*& aModel, TMlrAnalyzerFilter*& aFilter,
                                    const QStringList& aColumns, QWidget* anExtra)
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* links = new QHBoxLayout;
    Page& p = FPages[aPage];
    p.filterLabel = new QPushButton(Tr("Filter..."), page);
    p.actionLabel = new QPushButton(Tr("Action..."), page);
    p.filterMenu = new QMenu(page);
    p.actionMenu = new QMenu(page);
    // Both links get the same treatment. The lambda below copies label and menu under new captures
    // because C++17 can't capture structured bindings by name.
    for (auto [label, menu] : {std::pair{p.filterLabel, p.filterMenu}, std::pair{p.actionLabel, p.actionMenu}}) {
        label->setFlat(true);
        label->setCursor(Qt::PointingHandCursor);
        label->setAutoDefault(false);
        links->addWidget(label);
        // The menu opens just below its label.
        connect(label, &QPushButton::clicked, this, [label = label, menu = menu] {
            menu->popup(label->mapToGlobal(QPoint(0, label->height())));
        });
    }
    if (anExtra)
        links->addWidget(anExtra);
    links->addStretch(1);
    layout->addLayout(links);

    // The number of columns comes from the headings, so a new column starts with the list passed
    // in.
    aModel = new QStandardItemModel(0, int(aColumns.size()), page);
    aModel->setHorizontalHeaderLabels(aColumns);
    aFilter = new TMlrAnalyzerFilter(page);
    // The view sees only the filter. Rows it reports are filter rows, in the sorted and filtered
    // order.
    aFilter->setSourceModel(aModel);
    aView = new QTreeView(page);
    aView->setModel(aFilter);
    // Several rows can be picked with Ctrl or Shift, which merging needs.
    aView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    aView->setSelectionBehavior(QAbstractItemView::SelectRows);
    aView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows come in the reporters' order until the user sorts by a column.
    aView->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the indicator's column, so the indicator had to be set
    // to -1 first.
    aView->setSortingEnabled(true);
    aView->setAlternatingRowColors(true);
    // Lets the view measure one row and use its height for the rest, which matters for long
    // tables.
    aView->setUniformRowHeights(true);
    // Column widths from the first rows: measuring thousands would cost more than filling.
    aView->header()->setResizeContentsPrecision(200);
    aView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The pop-up menu: the page's actions, then its filters.
    connect(aView, &QWidget::customContextMenuRequested, this, [this, aPage, view = aView](const QPoint& aPos) {
        // The menu is built anew for each request and only borrows the actions; they belong to the
        // window and outlive it.
        QMenu menu(this);
        menu.addActions(FPages[aPage].actionMenu->actions());
        menu.addSeparator();
        menu.addActions(FPages[aPage].filterMenu->actions());
        menu.exec(view->viewport()->mapToGlobal(aPos));
    });
    layout->addWidget(aView, 1);
    return page;
}

// Creates a command, puts it in the page's filter or action menu and runs its handler under
// Guarded. The name also identifies it in the log: actnLibMerge is logged as
// "TwinAnalyzer.actnLibMergeExecute".
QAction* TwinAnalyzer::AddAction(int aPage, bool aFilter, const QString& aCaption, std::function<void()> aHandler,
                                 const QString& aName)
{
    auto* action = new QAction(aCaption, this);
    action->setObjectName(aName);
    Page& p = FPages[aPage];
    (aFilter ? p.filterMenu : p.actionMenu)->addAction(action);
    connect(action, &QAction::triggered, this, [this, aName, handler = std::move(aHandler)] {
        Guarded(QStringLiteral("TwinAnalyzer.") + aName + QStringLiteral("Execute"), Tr("An error occurred while analyzing this project"),
                handler);
        // Reached after a failure too, because Guarded lets no exception out.
        UpdateActionStates();
    });
    return action;
}

// Runs the work and turns an exception into a log entry and an error message, since exceptions
// must not travel through Qt's event handling. The second handler takes what isn't a
// std::exception. The caller continues either way and isn't told of the failure.
void TwinAnalyzer::Guarded(const QString& aMethod, const QString& anError, const std::function<void()>& aWork)
{
    try {
        aWork();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, aMethod);
        Notify(anError, mtError);
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(aMethod);
        Notify(anError, mtError);
    }
}

void TwinAnalyzer::Notify(const QString& aText, int aType)
{
    // Without a notification service the text is dropped.
    if (FSvcUserNotification)
        FSvcUserNotification->NotifyUser(aText, static_cast<TMlrMsgDlgType>(aType), MlrButton(mbOK));
}

int TwinAnalyzer::Ask(const QString& aText)
{
    // Without a service the answer is No, so nothing is saved or deleted that the user couldn't be
    // asked about.
    return FSvcUserNotification ? FSvcUserNotification->NotifyUser(aText, mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo)) : mrNo;
}

void TwinAnalyzer::AskSaveFirst()
{
    // Tested from left to right, so the question appears only for a modified project, and the host
    // is asked to save only after a Yes.
    if (MlrProjects && MlrProjects->GetProjectModified() &&
        Ask(Tr("The project needs to be saved first. Save the project now ?")) == mrYes && FHost)
        FHost->SaveProject();
}

std::vector<int> TwinAnalyzer::SelectedRows(QTreeView* aView, TMlrAnalyzerFilter* aFilter) const
{
    std::vector<int> rows;
    // One index for each fully selected row, in no promised order, hence the sort: the result
    // follows the order on screen.
    QModelIndexList selected = aView->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // Topic rows under a keyword are left out. The rest is mapped to model rows: if an unsorted
    // table shows only model rows 4 and 9, selecting both gives view rows 0 and 1 and the answer
    // 4, 9.
    for (const QModelIndex& index : selected)
        if (!index.parent().isValid())
            rows.push_back(aFilter->mapToSource(index).row());
    return rows;
}

int TwinAnalyzer::FocusedRow(QTreeView* aView, TMlrAnalyzerFilter* aFilter) const
{
    QModelIndex current = aView->currentIndex();
    if (!current.isValid())
        return -1;
    // From a topic row under a keyword, climb to the keyword itself. The answer is a model row, or
    // -1 when no row has the focus.
    while (current.parent().isValid())
        current = current.parent();
    return aFilter->mapToSource(current).row();
}

// Enables the commands by the number of selected top-level rows. It has to be called by hand where
// the selection changes without a signal or where the host's state may have changed.
void TwinAnalyzer::UpdateActionStates()
{
    const auto count = [this](QTreeView* aView, TMlrAnalyzerFilter* aFilter) { return SelectedRows(aView, aFilter).size(); };
    const size_t libs = count(tvLibraryItems, flLibraryItems);
    actnLibSelectSimilar->setEnabled(libs >= 1);
    // Merging needs at least two items; the other library commands work from one.
    actnLibMerge->setEnabled(libs >= 2);
    actnLibDelete->setEnabled(libs >= 1);
    actnLibLocate->setEnabled(libs >= 1);
    actnLinkLocate->setEnabled(count(tvHyperlinks, flHyperlinks) >= 1);
    actnKeyLocate->setEnabled(count(tvKeywords, flKeywords) >= 1);
    actnKeyManageTopics->setEnabled(actnKeyLocate->isEnabled());
    actnSpellSelect->setEnabled(count(tvSpelling, flSpelling) >= 1);
    // Depends on the host instead of the selection, and without a host the command stays off.
    actnSpellOptions->setEnabled(FHost && FHost->CanRunCommand(QStringLiteral("actnSpellOptions")));
}

// --- analysis

void TwinAnalyzer::Analyze()
{
    Guarded(QStringLiteral("TwinAnalyzer.btnAnalyzeClick"), Tr("An error occurred while analyzing this project"), [this] {
        btnAnalyze->setEnabled(false);
        // The destructor runs on every way out, including the early return and an exception, so
        // the button can't stay disabled. Its text becomes "Refresh" after a failed run as well.
        struct Done {
            TwinAnalyzer* w;
            ~Done()
            {
                w->btnAnalyze->setEnabled(true);
                w->btnAnalyze->setText(Tr("Refresh"));
            }
        } done{this};
        FReporterLibraryItems->IncludeOnly({1, 2, 3, 4, 5, 6, 7, 9});
        // On failure nothing is filled, and the pages keep what they showed before.
        if (!FAnalyzer->Analyze()) {
            Notify(Tr("An error occurred while analyzing this project"), mtError);
            return;
        }
        FillGeneral();
        // The chart reads the topic tree from the project itself, not from the analyzer.
        ocChart->LoadFromProject();
        ocChart->setEnabled(true);
        FillHyperlinks();
        FillLibraryItems();
        FillKeywords();
        FillSpelling();
        // Refilling resets the tables' selection without a selectionChanged signal, so the
        // commands are updated explicitly.
        UpdateActionStates();
    });
}

// Takes the untranslated label, as listed in kGeneralLabels; another text gives an empty string.
QString TwinAnalyzer::GeneralValue(const QString& aLabel) const
{
    const auto it = FGeneralValues.find(aLabel);
    return it == FGeneralValues.end() ? QString() : it->second->text();
}

void TwinAnalyzer::FillGeneral()
{
    // A label that isn't in kGeneralLabels would make operator[] add a null entry, so new labels
    // must be added there first.
    const auto set = [this](const char* aLabel, const QString& aValue) { FGeneralValues[QLatin1String(aLabel)]->setText(aValue); };
    const auto number = [&set](const char* aLabel, qint32 aValue) { set(aLabel, QString::number(aValue)); };
    set("Project title :", MlrProjects ? MlrProjects->GetProjectTitle() : QString());
    // The figures have three sources: the topics come from the analyzer, the words from the
    // spelling reporter and the other counts from the counter.
    number("Number of topics :", static_cast<qint32>(FAnalyzer->TopicList().size()));
    number("Number of paragraphs :", FReporterCounter->FParagraphCount);
    number("Number of words :", FReporterWordsAndSpelling->FWordCount);
    number("Number of characters :", FReporterCounter->FCharacterCount);
    number("Number of Hyperlinks :", FReporterCounter->FLinkCount);
    number("Number of keywords :", FReporterCounter->FKeywordCount);
    number("Number of documents :", FReporterCounter->FLibItemDocumentCount);
    number("Number of HTML codes :", FReporterCounter->FLibItemHtmlCodeCount);
    number("Number of movies :", FReporterCounter->FLibItemMovieCount);
    number("Number of pictures :", FReporterCounter->FLibItemPictureCount);
    number("Number of variables :", FReporterCounter->FLibItemVariableCount);
}

void TwinAnalyzer::Refill(QStandardItemModel* aModel, TMlrAnalyzerFilter* aFilter, QTreeView* aView, const std::function<void()>& aFill)
{
    // The proxy and the view would follow each appended row one by one: they get the
    // filled model at once.
    aFilter->setSourceModel(nullptr);
    // The predicate stays in the filter, so a filter chosen before a refresh applies to the new
    // rows too.
    Reset(aModel);
    {
        // Attaches the model again even when aFill throws; the view would otherwise stay on a
        // filter without a source.
        const auto attach = qScopeGuard([&] { aFilter->setSourceModel(aModel); });
        aFill();
    }
    // Has to wait until the model is attached, because the view measures the rows it can see.
    for (int c = 0; c < aModel->columnCount(); ++c)
        aView->resizeColumnToContents(c);
}

void TwinAnalyzer::FillHyperlinks()
{
    Refill(mdHyperlinks, flHyperlinks, tvHyperlinks, [this] {
        // The cells follow the order of the Link columns. The position is a Number because
        // HyperlinkFocused reads it back as an integer.
        for (const TMlrAnalyzerLinkRow& row : MlrAnalyzerLinkRows(*FAnalyzer, FReporterLinks->FLinks, FReporterLinks->FAnchors))
            mdHyperlinks->appendRow({Coded(MlrHyperlinkKindText(row.Kind), row.Kind), Cell(row.Caption), Cell(row.Action), Cell(row.Extra),
                                     Cell(row.Topic), Cell(row.TopicId), Number(row.LinearPos)});
    });
}

void TwinAnalyzer::FillLibraryItems()
{
    Refill(mdLibraryItems, flLibraryItems, tvLibraryItems, [this] {
        // Kind and source carry their codes next to the text. An empty UsedBy is what the
        // "un-used" filter looks for.
        for (const TMlrAnalyzerLibraryRow& row : MlrAnalyzerLibraryRows(*FAnalyzer, FReporterLibraryItems->FLibItemList))
            mdLibraryItems->appendRow({Cell(row.Id), Coded(MlrLibraryKindText(row.Kind), row.Kind), Cell(row.Caption),
                                       Coded(MlrLibrarySourceText(row.Source), row.Source), Cell(row.Place), Cell(row.UsedBy)});
    });
}

void TwinAnalyzer::FillKeywords()
{
    Refill(mdKeywords, flKeywords, tvKeywords, [this] {
        for (const TMlrAnalyzerKeywordRow& row : MlrAnalyzerKeywordRows(FReporterKeywords->FKeywordsList)) {
            QList<QStandardItem*> cells{Cell(row.Id), Cell(row.Caption), Number(row.AssociatedTopics)};
            // Only a keyword with topics gets the placeholder child, so one without topics can't
            // be expanded. The real topic rows are made when the user expands it.
            if (row.AssociatedTopics > 0)
                cells.front()->appendRow(Placeholder());
            mdKeywords->appendRow(cells);
        }
    });
}

void TwinAnalyzer::FillSpelling()
{
    Refill(mdSpelling, flSpelling, tvSpelling, [this] {
        for (const TMlrAnalyzerSpellingRow& row : MlrAnalyzerSpellingRows(*FAnalyzer, FReporterWordsAndSpelling->FMisspelledWordList))
            mdSpelling->appendRow({Cell(row.Word), Cell(row.Topic), Cell(row.TopicId), Number(row.SelectionStart), Number(row.SelectionLength)});
    });
}

// --- keyword details

void TwinAnalyzer::KeywordExpanded(const QModelIndex& aProxyIndex)
{
    // Child rows hang on the first column, whichever column the view reports.
    const QModelIndex source = flKeywords->mapToSource(aProxyIndex.siblingAtColumn(KeyId));
    // Posted instead of done at once, so the rows aren't exchanged while the view is still
    // expanding them. The persistent index follows the keyword if its row moves before the event
    // arrives and turns invalid if the row is removed. Qt deletes the event after delivery.
    QCoreApplication::postEvent(this, new mlr::TMlrMessageEvent(CMsg_Analyzer_SecondLevelGridRequired, 0, 0,
                                                                QVariant::fromValue(QPersistentModelIndex(source))));
}

void TwinAnalyzer::KeywordCollapsed(const QModelIndex& aProxyIndex)
{
    // The detail is released; a placeholder keeps the row expandable.
    QStandardItem* master = mdKeywords->itemFromIndex(flKeywords->mapToSource(aProxyIndex.siblingAtColumn(KeyId)));
    // Without children there is no detail to release, and a placeholder would make the row
    // expandable.
    if (!master || master->rowCount() == 0)
        return;
    master->removeRows(0, master->rowCount());
    master->appendRow(Placeholder());
}

void TwinAnalyzer::FillKeywordDetail(const QVariant& aPayload)
{
    const auto log = [this](const char* aText) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogError(QLatin1String(aText));
    };
    const QPersistentModelIndex index = aPayload.value<QPersistentModelIndex>();
    // Accepts only a living top-level index of the keyword model. If the table was refilled after
    // the event was posted, the index is invalid and the request ends here with a log entry.
    if (!aPayload.canConvert<QPersistentModelIndex>() || !index.isValid() || index.model() != mdKeywords || index.parent().isValid()) {
        log("Invalid message parameters in TwinAnalyzer.CMsg_Analyzer_SecondLevelGridRequired");
        return;
    }
    const QString id = mdKeywords->index(index.row(), KeyId).data().toString();
    if (id.isEmpty()) {
        log("Invalid keyword id in TwinAnalyzer.CMsg_Analyzer_SecondLevelGridRequired");
        return;
    }
    // The topics come from the last analysis, so changes made in the project since then don't show
    // until a refresh.
    const auto it = FReporterKeywords->FKeywordsList.find(id);
    if (it == FReporterKeywords->FKeywordsList.end()) {
        log("Unknown keyword id in TwinAnalyzer.CMsg_Analyzer_SecondLevelGridRequired");
        return;
    }
    QStandardItem* master = mdKeywords->item(index.row(), KeyId);
    // Removes the placeholder or an earlier detail, so a repeated request doesn't double the rows.
    master->removeRows(0, master->rowCount());
    // Only the ids come from the analysis; captions are looked up in the project now and stay
    // empty without MlrTopics.
    for (const QString& topic : it->second.UsedInTopics)
        master->appendRow({Cell(topic), Cell(MlrTopics ? MlrTopics->GetTopicCaption(topic) : QString())});
}

bool TwinAnalyzer::event(QEvent* anEvent)
{
    // Receives the request posted by KeywordExpanded. From gives null for other events, which go
    // on to the base class.
    if (const auto* m = mlr::TMlrMessageEvent::From(anEvent, CMsg_Analyzer_SecondLevelGridRequired)) {
        Guarded(QStringLiteral("TwinAnalyzer.CMsg_Analyzer_SecondLevelGridRequired"), Tr("An error occurred while analyzing this project"),
                [&] { FillKeywordDetail(m->Payload()); });
        return true;
    }
    return TMlrForm::event(anEvent);
}

bool TwinAnalyzer::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    if (aWatched == tvKeywords && anEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(anEvent);
        // The modifiers must be Ctrl alone, so Ctrl+Shift+Delete is passed on. While a cell editor
        // is open the key belongs to the editor.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier &&
            !tvKeywords->isPersistentEditorOpen(tvKeywords->currentIndex())) {
            Guarded(QStringLiteral("TwinAnalyzer.grdKeywordsKeyDown"), Tr("An error occurred while analyzing this project"),
                    [this] { DeleteSelectedKeywords(); });
            // The key is used up here and the tree view doesn't get it.
            return true;
        }
    }
    return TMlrForm::eventFilter(aWatched, anEvent);
}

// --- commands

void TwinAnalyzer::HyperlinkFocused(const QModelIndex& aProxyIndex)
{
    // Called on each change of the current row, by mouse or keyboard. The index is invalid when no
    // row is left to be current.
    if (!aProxyIndex.isValid() || !MlrUI)
        return;
    Guarded(QStringLiteral("TwinAnalyzer.grdHyperlinksFocusedRecordChanged"), Tr("An error occurred while analyzing this project"), [&] {
        const int row = flHyperlinks->mapToSource(aProxyIndex).row();
        // The length is 0 because a link row has a position but no length.
        MlrUI->SetCurrentTopicAndSelect(Text(*mdHyperlinks, row, LinkTopicId), mdHyperlinks->index(row, LinkPos).data().toInt(), 0);
    });
}

void TwinAnalyzer::LocateTopicOfLink()
{
    // Works on the row with the focus, even when several are selected; the test below covers the
    // case that there is none.
    const int row = FocusedRow(tvHyperlinks, flHyperlinks);
    if (row >= 0 && MlrUI)
        MlrUI->SetCurrentTopic(Text(*mdHyperlinks, row, LinkTopicId));
}

void TwinAnalyzer::LocateLibraryItem()
{
    const int row = FocusedRow(tvLibraryItems, flLibraryItems);
    if (row < 0 || !MlrUI)
        return;
    // The cell's text is split into a scheme and an id. Only a place with the scheme "topic" can
    // be opened; for others the command does nothing.
    QString scheme, id;
    MlrSplitAnalyzerPlace(Text(*mdLibraryItems, row, LibPlace), scheme, id);
    if (scheme == QLatin1String("topic"))
        MlrUI->SetCurrentTopic(id);
}

void TwinAnalyzer::LocateKeyword()
{
    // With several keywords selected, the topmost one on screen is used.
    const std::vector<int> rows = SelectedRows(tvKeywords, flKeywords);
    if (!rows.empty() && MlrUI)
        MlrUI->SetCurrentKeyword(Text(*mdKeywords, rows.front(), KeyId));
}

void TwinAnalyzer::SelectInTopic()
{
    // The row holds the topic id, the start and the length of the word, so the word can be
    // selected without searching the topic again.
    const int row = FocusedRow(tvSpelling, flSpelling);
    if (row >= 0 && MlrUI)
        MlrUI->SetCurrentTopicAndSelect(Text(*mdSpelling, row, SpellTopicId), mdSpelling->index(row, SpellStart).data().toInt(),
                                        mdSpelling->index(row, SpellLength).data().toInt());
}

void TwinAnalyzer::SelectSimilarItems()
{
    // The search starts from the one item with the focus, not from all selected rows.
    const int focused = FocusedRow(tvLibraryItems, flLibraryItems);
    if (focused < 0) {
        Notify(Tr("No item selected. Select at least one item."), mtError);
        return;
    }
    AskSaveFirst();
    const QString id = Text(*mdLibraryItems, focused, LibId);
    if (id.isEmpty()) {
        Notify(Tr("An error occurred while getting information about this item."), mtError);
        return;
    }
    QStringList similar;
    Guarded(QStringLiteral("TwinAnalyzer.actnLibSelectSimilarExecute"), Tr("An error occurred while getting information about this item."),
            [&] {
                // Lives only as long as the search; it is gone before the selection below is
                // built.
                const TMlrDataControlsDetached detached;
                similar = MlrSimilarLibraryItems(id);
            });
    // A set makes the test for each row quick and drops repeated ids, so the number in the message
    // counts distinct ids.
    const QSet<QString> ids(similar.begin(), similar.end());
    QItemSelection selection;
    // Goes through the filter's rows, because the view can select only what it shows.
    for (int r = 0; r < flLibraryItems->rowCount(); ++r) {
        const QModelIndex proxy = flLibraryItems->index(r, 0);
        // Column 0 holds the id. The range runs to the last column so that the whole row is
        // selected.
        if (ids.contains(proxy.data().toString()))
            selection.select(proxy, proxy.siblingAtColumn(flLibraryItems->columnCount() - 1));
    }
    const QModelIndex current = tvLibraryItems->currentIndex();
    tvLibraryItems->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Puts the focus back on the starting item; NoUpdate keeps the new selection as it is.
    tvLibraryItems->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    Notify(Tr("%1 similar items have been found and selected.").arg(ids.size()), mtInformation);
}

void TwinAnalyzer::MergeSelectedItems()
{
    const std::vector<int> rows = SelectedRows(tvLibraryItems, flLibraryItems);
    // Checked here as well as in UpdateActionStates, so the method doesn't rely on the action
    // being disabled.
    if (rows.size() < 2) {
        Notify(MlrMergeCheckMessage(TMlrMergeCheck::NotEnough), mtError);
        return;
    }
    AskSaveFirst();
    // Pairs each id with the kind's code, not its text, since the check compares kinds across
    // items.
    std::vector<std::pair<QString, int>> selected;
    for (int row : rows)
        selected.emplace_back(Text(*mdLibraryItems, row, LibId), mdLibraryItems->index(row, LibKind).data(CodeRole).toInt());
    const TMlrMergeSelection check = MlrCheckMergeSelection(selected);
    if (check.Check != TMlrMergeCheck::Ok) {
        Notify(MlrMergeCheckMessage(check.Check), mtError);
        return;
    }
    // The dialog gets the ids returned by the check, not the rows themselves.
    TwinAnalyzerMerge dialog(this, FHost);
    dialog.MergeItems(check.Ids);
}

void TwinAnalyzer::DeleteSelectedItems()
{
    const std::vector<int> rows = SelectedRows(tvLibraryItems, flLibraryItems);
    if (rows.empty())
        return;
    if (Ask(Tr("Are you sure you want to delete the selected library items ? This action can't be undone.")) == mrNo)
        return;
    // The ids are collected before the first deletion, so the row numbers are no longer needed
    // once the data changes.
    QStringList ids;
    for (int row : rows)
        ids << Text(*mdLibraryItems, row, LibId);
    int failed = 0;
    {
        // The inner block ends the detached state before a message can open below.
        const TMlrDataControlsDetached detached;
        // An id selected on two rows is deleted once; a second attempt would be counted as a
        // failure.
        for (const QString& id : MlrDistinctIds(ids))
            if (!MlrLibraryItems || !MlrLibraryItems->DeleteItem(id))
                ++failed;
    }
    // One message for the whole run: a failed item doesn't stop the others. With three ids and no
    // MlrLibraryItems the count is 3.
    if (failed > 0)
        Notify(Tr("%1 library items couldn't be deleted. Some items such as the system variables are read-only.").arg(failed), mtWarning);
}

void TwinAnalyzer::DeleteSelectedKeywords()
{
    const std::vector<int> rows = SelectedRows(tvKeywords, flKeywords);
    if (rows.empty())
        return;
    if (Ask(Tr("Are you sure you want to delete the selected keywords and their children ? This action can't be undone.")) == mrNo)
        return;
    QStringList ids;
    for (int row : rows)
        ids << Text(*mdKeywords, row, KeyId);
    int failed = 0;
    // MlrKeywordsToDelete decides which of the selected ids are deleted and in what order, since
    // deleting a keyword takes its children with it.
    for (const QString& id : MlrKeywordsToDelete(ids))
        if (!MlrKeywords || !MlrKeywords->DeleteKeyword(id))
            ++failed;
    if (failed > 0)
        Notify(Tr("%1 keywords couldn't be deleted.").arg(failed), mtWarning);
}

// --- life cycle

void TwinAnalyzer::ResetPages()
{
    // The counts return to "<unknown>", so figures from an earlier analysis can't be taken for
    // current ones.
    for (auto& [label, value] : FGeneralValues)
        value->setText(Unknown());
    ocChart->Clear();
    ocChart->setEnabled(false);
    for (auto [model, filter] : {std::pair{mdHyperlinks, flHyperlinks}, std::pair{mdLibraryItems, flLibraryItems},
                                 std::pair{mdSpelling, flSpelling}}) {
        // The predicate is cleared with the rows, so that an old filter doesn't hide results of
        // the next analysis.
        filter->SetPredicate({});
        Reset(model);
    }
    UpdateActionStates();
}

void TwinAnalyzer::showEvent(QShowEvent* anEvent)
{
    TMlrForm::showEvent(anEvent);
    Guarded(QStringLiteral("TwinAnalyzer.FormShow"), Tr("An error occurred while analyzing this project"), [this] {
        // The analysis reads stored contents: the editor's pending edits go first.
        if (IMlrDialogHost* host = DialogHost())
            host->SaveCurrentFrame();
        // The window is reused, so each showing has to return to the first tab itself.
        pcPages->setCurrentIndex(PageGeneral);
        // What the host can run may have changed while the window was hidden.
        UpdateActionStates();
    });
}

void TwinAnalyzer::hideEvent(QHideEvent* anEvent)
{
    // Closing only hides the window object, so old results have to be cleared here and not in the
    // destructor.
    ResetPages();
    TMlrForm::hideEvent(anEvent);
}

bool TwinAnalyzer::CanClose()
{
    Guarded(QStringLiteral("TwinAnalyzer.FormCloseQuery"), Tr("An error occurred while analyzing this project"), [] {
        // Merges and deletions changed the project behind the editor.
        if (IMlrDialogHost* host = DialogHost())
            host->UpdateShownTopicEditor();
    });
    // The window may close even when the update failed, because Guarded has already reported the
    // error.
    return true;
}
