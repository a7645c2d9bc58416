#pragma once
// "Project analyzer": a modeless window, one instance (winAnalyzer) made by the analyze
// command on first use and shown and focused at every use. "Analyze" (then "Refresh") runs
// the analyzer with its five reporters and fills six pages: general information, a chart
// of the topic tree, hyperlinks, library items, keywords and spelling. From the grids the
// user locates topics, keywords and library items in the main window, filters broken or
// unused entries, selects library items with the same content, merges them (the merge
// dialog) and deletes library items or keywords.
//
// The rows come from TMlrAnalyzerRows.h; the grids are tree views over item models with a
// filter proxy whose filter is a predicate over the model's rows. Every handler catches
// what it raises, writes it to the debug log and shows an error: nothing reaches Qt's
// event loop.
#include "libs/import/TMlrAnalyzerReporters.h"
#include "libs/import/TMlrAnalyzerRows.h"
#include "gui/platform/forms/TMlrForm.h"

#include <QPointer>
#include <QSortFilterProxyModel>
#include <functional>
#include <map>
#include <memory>

class IMlrCliOptionsSettings;
class IMlrImportHost;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceEvents;
class IMlrCliServiceUserNotification;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTreeView;
class TMlrAnalyzerChart;

// The window's private message: the keyword grid asks for the detail rows of a keyword
// row (payload: the row's QPersistentModelIndex in the keyword model).
inline constexpr int CMsg_Analyzer_SecondLevelGridRequired = 0x8042;

// A filter over the top-level rows of a model; detail rows always pass.
class TMlrAnalyzerFilter : public QSortFilterProxyModel {
public:
    using TPredicate = std::function<bool(const QAbstractItemModel& aModel, int aRow)>;
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetPredicate(TPredicate aPredicate);
    bool HasPredicate() const { return static_cast<bool>(FPredicate); }

protected:
    bool filterAcceptsRow(int aSourceRow, const QModelIndex& aSourceParent) const override;

private:
    TPredicate FPredicate;
};

class TwinAnalyzer : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    // The host (null: none) runs the program's commands the window offers; it outlives the window.
    explicit TwinAnalyzer(QWidget* anOwner = nullptr, IMlrImportHost* aHost = nullptr);
    ~TwinAnalyzer() override;

    // The analyze command: makes the window owned by the main window on first use, then
    // shows and focuses it.
    static void Execute(IMlrImportHost* aHost);

    // "Analyze" / "Refresh".
    void Analyze();
    // The value shown beside a label of the general information page ("Number of topics :").
    QString GeneralValue(const QString& aLabel) const;

    // The library items page's commands, also for tests.
    void SelectSimilarItems();
    void MergeSelectedItems();
    void DeleteSelectedItems();
    void DeleteSelectedKeywords();

    // Pages, in order: general information, charts, hyperlinks, library items, keywords,
    // spelling.
    QTabWidget* pcPages = nullptr;
    QPushButton* btnAnalyze = nullptr;
    QProgressBar* ProgressBar = nullptr;
    TMlrAnalyzerChart* ocChart = nullptr;
    QTreeView* tvHyperlinks = nullptr;
    QTreeView* tvLibraryItems = nullptr;
    QTreeView* tvKeywords = nullptr;
    QTreeView* tvSpelling = nullptr;
    QStandardItemModel* mdHyperlinks = nullptr;
    QStandardItemModel* mdLibraryItems = nullptr;
    QStandardItemModel* mdKeywords = nullptr;
    QStandardItemModel* mdSpelling = nullptr;
    TMlrAnalyzerFilter* flHyperlinks = nullptr;
    TMlrAnalyzerFilter* flLibraryItems = nullptr;
    TMlrAnalyzerFilter* flKeywords = nullptr;
    TMlrAnalyzerFilter* flSpelling = nullptr;

    QAction* actnLibShowUnused = nullptr;
    QAction* actnLibShowBroken = nullptr;
    QAction* actnLibClearFilter = nullptr;
    QAction* actnLibSelectSimilar = nullptr;
    QAction* actnLibMerge = nullptr;
    QAction* actnLibDelete = nullptr;
    QAction* actnLibLocate = nullptr;
    QAction* actnLinkShowBroken = nullptr;
    QAction* actnLinkClearFilter = nullptr;
    QAction* actnLinkLocate = nullptr;
    QAction* actnKeyShowUnused = nullptr;
    QAction* actnKeyClearFilter = nullptr;
    QAction* actnKeyLocate = nullptr;
    QAction* actnKeyManageTopics = nullptr;
    QAction* actnSpellSelect = nullptr;
    QAction* actnSpellClearFilter = nullptr;
    QAction* actnSpellOptions = nullptr;

    // The "Filter..." and "Action..." labels of a page (2 to 5), and their menus.
    QPushButton* FilterLabel(int aPage) const { return FPages.at(aPage).filterLabel; }
    QPushButton* ActionLabel(int aPage) const { return FPages.at(aPage).actionLabel; }
    QMenu* FilterMenu(int aPage) const { return FPages.at(aPage).filterMenu; }
    QMenu* ActionMenu(int aPage) const { return FPages.at(aPage).actionMenu; }

    const TMlrAnalyzer& Analyzer() const { return *FAnalyzer; }

    bool CanClose() override;

protected:
    bool event(QEvent* anEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;
    void showEvent(QShowEvent* anEvent) override;
    void hideEvent(QHideEvent* anEvent) override;

private:
    struct Page {
        QPushButton* filterLabel = nullptr;
        QPushButton* actionLabel = nullptr;
        QMenu* filterMenu = nullptr;
        QMenu* actionMenu = nullptr;
    };
    QWidget* MakeGeneralPage();
    QWidget* MakeGridPage(int aPage, QTreeView*& aView, QStandardItemModel*& aModel, TMlrAnalyzerFilter*& aFilter,
                          const QStringList& aColumns, QWidget* anExtra = nullptr);
    QAction* AddAction(int aPage, bool aFilter, const QString& aCaption, std::function<void()> aHandler, const QString& aName);
    void Guarded(const QString& aMethod, const QString& anError, const std::function<void()>& aWork);
    void Notify(const QString& aText, int aType);
    int Ask(const QString& aText);
    void AskSaveFirst();
    void UpdateActionStates();
    void ResetPages();
    void Refill(QStandardItemModel* aModel, TMlrAnalyzerFilter* aFilter, QTreeView* aView, const std::function<void()>& aFill);
    void FillGeneral();
    void FillHyperlinks();
    void FillLibraryItems();
    void FillKeywords();
    void FillSpelling();
    void KeywordExpanded(const QModelIndex& aProxyIndex);
    void KeywordCollapsed(const QModelIndex& aProxyIndex);
    void FillKeywordDetail(const QVariant& aPayload);
    void HyperlinkFocused(const QModelIndex& aProxyIndex);
    void LocateTopicOfLink();
    void LocateLibraryItem();
    void LocateKeyword();
    void SelectInTopic();
    // Source rows of the selected rows of a grid, in the view's order; the focused one.
    std::vector<int> SelectedRows(QTreeView* aView, TMlrAnalyzerFilter* aFilter) const;
    int FocusedRow(QTreeView* aView, TMlrAnalyzerFilter* aFilter) const;

    IMlrImportHost* FHost = nullptr;
    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    std::unique_ptr<TMlrAnalyzer> FAnalyzer;
    std::unique_ptr<TMlrAnalyzerReporterCounter> FReporterCounter;
    std::unique_ptr<TMlrAnalyzerReporterLinks> FReporterLinks;
    std::unique_ptr<TMlrAnalyzerReporterLibraryItems> FReporterLibraryItems;
    std::unique_ptr<TMlrAnalyzerReporterKeywords> FReporterKeywords;
    std::unique_ptr<TMlrAnalyzerReporterWordsAndSpelling> FReporterWordsAndSpelling;
    std::map<QString, QLabel*> FGeneralValues;
    std::map<int, Page> FPages;
};

// The one project analyzer window; null until the analyze command first runs.
extern QPointer<TwinAnalyzer> winAnalyzer;
