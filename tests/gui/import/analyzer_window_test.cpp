// The project analyzer window over the in-memory project: the keyword detail message and
// its three debug-log texts, the merge command's refusals, deleting library items (each id
// once, a system variable refused) and keywords (Ctrl+Delete, children left to their
// deleted ancestor), and the "Filter..." and "Action..." labels opening their menus just
// below.
#include "tests/libs/import/AnalyzerWorld.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/import/TMlrImporterBase.h"
#include "gui/import/IMlrImportHost.h"
#include "gui/import/TwinAnalyzer.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

namespace analyzertest {
namespace {

// Builds a small project in memory, analyses it in a real window, and checks what the grids, menus
// and actions then do. The fixture's constructor fills the project and runs the analysis, so a
// test starts with grids already populated. Tests find rows by the id in column 0, select them,
// trigger an action or post a message, and read the outcome from the notification history, the
// debug log or the project objects. One further test gives a second window a recording host and
// compares the commands that reach it.
class WindowOverMemory : public AnalyzerWorld {
protected:
    WindowOverMemory()
    {
        SetWorldTopicsKind(tkEmpty);
        picture = AddPicture(likPicture, QStringLiteral("Pic"), editortest::MapPicture());
        system = w.items->GetItemList({likSystemVariable}).front().Id;
        w.cache->InvalidateItems({});
        t1 = AddTopic(QStringLiteral("One"));
        t2 = AddTopic(QStringLiteral("Two"));
        // Both topics hold the same picture and the same system variable, so either id has two
        // rows in the library grid. The merge and delete tests depend on that second row.
        for (const QString& t : {t1, t2}) {
            MlrRichEdit& v = NewEditor();
            Add(v, Picture(picture), true);
            Add(v, Made<TMlrRVItemLibVariable>(system, QStringLiteral("System")));
            Store(v, t);
        }
        top = AddKeyword(QStringLiteral("top"));
        // A child of top with no topics of its own; the delete test selects it together with its
        // parent.
        child = AddKeyword(QStringLiteral("child"), top);
        other = AddKeyword(QStringLiteral("other"));
        topicsKeywords->AssociateTopicWithKeyword(t1, top);
        topicsKeywords->AssociateTopicWithKeyword(t2, top);
        window.show();
        // Runs last because the analysis must find the topics, keywords and associations made
        // above.
        window.Analyze();
    }
    QStringList Messages() const
    {
        QStringList out;
        // The history is read newest first, so prepending turns it round: last() is the latest
        // message and mid(size - 2) gives the latest two in the order they were shown.
        for (const auto& n : w.notification->history)
            out.prepend(n.Msg);
        return out;
    }
    // Searches top-level rows only and returns -1 when the id isn't found. Passing the previous
    // hit plus one as aFrom finds the next row of the same id.
    static int RowOf(QTreeView* aView, const QString& anId, int aFrom = 0)
    {
        for (int r = aFrom; r < aView->model()->rowCount(); ++r)
            if (aView->model()->index(r, 0).data().toString() == anId)
                return r;
        return -1;
    }
    // aRows must not be empty, since its first row becomes the current one.
    static void Select(QTreeView* aView, const std::vector<int>& aRows)
    {
        aView->selectionModel()->clearSelection();
        for (int r : aRows)
            aView->selectionModel()->select(aView->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current index without touching the selection just built.
        aView->selectionModel()->setCurrentIndex(aView->model()->index(aRows.front(), 0), QItemSelectionModel::NoUpdate);
    }
    void Post(const QVariant& aPayload)
    {
        // The event must be on the heap: Qt's queue takes ownership and deletes it after delivery.
        // Processing events straight away lets the caller check the result on its next line.
        QCoreApplication::postEvent(&window, new mlr::TMlrMessageEvent(CMsg_Analyzer_SecondLevelGridRequired, 0, 0, aPayload));
        QCoreApplication::processEvents();
    }

    QString picture, system, t1, t2, top, child, other;
    // Constructed after the base class has set up the world and destroyed before it, so the
    // project objects outlive the window.
    TwinAnalyzer window;
};

TEST_F(WindowOverMemory, KeywordDetailsComeByTheirMessage)
{
    const int row = RowOf(window.tvKeywords, top);
    ASSERT_GE(row, 0);
    const QModelIndex master = window.tvKeywords->model()->index(row, 0);
    // Column 2 holds the number of associated topics: One and Two give 2.
    EXPECT_EQ(window.tvKeywords->model()->index(row, 2).data().toInt(), 2);
    window.tvKeywords->expand(master);
    // Expanding only queues the request, so no topic id can be read under the keyword until events
    // are processed.
    EXPECT_EQ(window.tvKeywords->model()->index(0, 0, master).data().toString(), QString()) << "not before the message";
    QCoreApplication::processEvents();
    ASSERT_EQ(window.tvKeywords->model()->rowCount(master), 2);
    QStringList captions{window.tvKeywords->model()->index(0, 1, master).data().toString(),
                         window.tvKeywords->model()->index(1, 1, master).data().toString()};
    // Sorted so that the test doesn't depend on the order of the detail rows.
    captions.sort();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_FALSE(window.tvKeywords->model()->hasChildren(window.tvKeywords->model()->index(RowOf(window.tvKeywords, other), 0)));

    // Bad messages are logged and change nothing.
    w.debugLog->errors.clear();
    Post(QStringLiteral("not a row"));
    // The message carries an index of the source model, not of the filtered model the view shows,
    // so the row is mapped back first.
    const int masterRow = window.flKeywords->mapToSource(master).row();
    window.mdKeywords->item(masterRow, 0)->setText(QString());
    Post(QVariant::fromValue(QPersistentModelIndex(window.mdKeywords->index(masterRow, 0))));
    // An id that is present but belongs to no keyword, which takes a different path from the empty
    // one above.
    window.mdKeywords->item(masterRow, 0)->setText(QStringLiteral("ABCDEF"));
    Post(QVariant::fromValue(QPersistentModelIndex(window.mdKeywords->index(masterRow, 0))));
    EXPECT_EQ(w.debugLog->errors,
              (QStringList{QStringLiteral("Invalid message parameters in TwinAnalyzer.CMsg_Analyzer_SecondLevelGridRequired"),
                           QStringLiteral("Invalid keyword id in TwinAnalyzer.CMsg_Analyzer_SecondLevelGridRequired"),
                           QStringLiteral("Unknown keyword id in TwinAnalyzer.CMsg_Analyzer_SecondLevelGridRequired")}));
    // The failures go to the debug log alone; the user is shown nothing.
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(WindowOverMemory, MergeRefusals)
{
    struct Case {
        std::vector<QString> ids;
        const char* message;
    };
    // Each case passes the checks of the ones before it: one row fails on the count, two rows of
    // different kinds fail on the kind, and two system variable rows pass both and fail on being
    // system variables.
    const Case cases[] = {
        {{picture}, "Not enough items selected. Select at least two items."},
        {{picture, system}, "Only items of the same kind can be merged. Please select items of the same kind only."},
        {{system, system}, "System variables can't be merged. Please select other library items to merge."},
    };
    for (const Case& c : cases) {
        std::vector<int> rows;
        // A repeated first id is searched for below its previous hit, other ids from the top. For
        // {system, system} the second search starts one past the first hit and finds the second
        // topic's row.
        for (const QString& id : c.ids)
            rows.push_back(RowOf(window.tvLibraryItems, id, rows.empty() || id != c.ids.front() ? 0 : rows.back() + 1));
        Select(window.tvLibraryItems, rows);
        window.MergeSelectedItems();
        EXPECT_EQ(Messages().last(), QLatin1String(c.message));
    }
}

TEST_F(WindowOverMemory, DeletingLibraryItemsAndKeywords)
{
    // The picture has a row per topic, the system variable is read-only.
    const int first = RowOf(window.tvLibraryItems, picture);
    const int second = RowOf(window.tvLibraryItems, picture, first + 1);
    ASSERT_GE(second, 0);
    // Three rows but two ids: the picture twice and the system variable once.
    Select(window.tvLibraryItems, {first, second, RowOf(window.tvLibraryItems, system)});
    EXPECT_TRUE(window.actnLibDelete->isEnabled());
    window.actnLibDelete->trigger();
    // The count of 1 is the system variable alone; the picture's second row adds no failure.
    EXPECT_EQ(Messages().mid(Messages().size() - 2),
              (QStringList{QStringLiteral("Are you sure you want to delete the selected library items ? This action can't be undone."),
                           QStringLiteral("1 library items couldn't be deleted. Some items such as the system variables are read-only.")}));
    // A deleted item's kind reads as likUnset.
    EXPECT_EQ(w.items->GetItemKind(picture), likUnset);
    EXPECT_EQ(w.items->GetItemKind(system), likSystemVariable);

    // The child is selected ahead of its parent, so the deletion has to cope with a keyword whose
    // ancestor is also selected.
    Select(window.tvKeywords, {RowOf(window.tvKeywords, child), RowOf(window.tvKeywords, top)});
    window.tvKeywords->setFocus();
    QTest::keyClick(window.tvKeywords, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Messages().last(),
              QStringLiteral("Are you sure you want to delete the selected keywords and their children ? This action can't be undone."));
    EXPECT_TRUE(keywords->GetKeywordCaption(top).isEmpty());
    EXPECT_TRUE(keywords->GetKeywordCaption(child).isEmpty());
    EXPECT_EQ(keywords->GetKeywordCaption(other), QStringLiteral("other"));
}

TEST_F(WindowOverMemory, LabelsOpenTheirMenusJustBelow)
{
    // The page index is also the number passed to FilterLabel, FilterMenu and ActionMenu below.
    window.pcPages->setCurrentIndex(3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPushButton* label = window.FilterLabel(3);
    QTest::mouseClick(label, Qt::LeftButton);
    QMenu* menu = window.FilterMenu(3);
    EXPECT_TRUE(menu->isVisible());
    // The point (0, height) is the label's bottom left corner, so the menu's top left corner must
    // meet it on the screen.
    EXPECT_EQ(menu->pos(), label->mapToGlobal(QPoint(0, label->height())));
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Show un-used items only"), QStringLiteral("Show broken items only"),
                                     QStringLiteral("Clear filter")}));
    menu->hide();
    QStringList actions;
    for (QAction* a : window.ActionMenu(3)->actions())
        actions << a->text();
    EXPECT_EQ(actions, (QStringList{QStringLiteral("Select similar items"), QStringLiteral("Merge selected items"),
                                    QStringLiteral("Delete selected items"), QStringLiteral("Locate item")}));
    // This window was built without a host and no keyword is selected, so neither program command
    // is offered.
    EXPECT_FALSE(window.actnKeyManageTopics->isEnabled());
    EXPECT_FALSE(window.actnSpellOptions->isEnabled());
}

// Runs no command: records the ones asked for, answers whether one can run with `canRun`.
class RecordingHost : public IMlrImportHost {
public:
    bool canRun = true;
    QStringList ran;
    int saves = 0;
    // Counts the call and reports success: the first call makes saves 1, and 1 > 0 is true.
    bool SaveProject() override { return ++saves > 0; }
    bool CanRunCommand(const QString&) override { return canRun; }
    void RunCommand(const QString& anActionName) override { ran << anActionName; }
    QPixmap LargePicture(int) override { return {}; }
    // Hands out a reference to the member below, valid for as long as the host lives.
    IMlrImportWait& WaitWindow() override { return wait; }
    struct : IMlrImportWait {
        void Create() override {}
        void Free() override {}
        bool Exists() const override { return false; }
        void ShowMessage(const QString&, const QString&) override {}
        void SetLog(const QString&, int, int) override {}
        void ForceClose() override {}
    } wait;
};

// The program's commands the window offers run through the host it was handed: spelling
// options (enabled while the host can run it) and the keyword's associated topics.
TEST_F(WindowOverMemory, TheProgramsCommandsRunThroughTheHost)
{
    // Declared before the window that keeps a pointer to it, so it is destroyed after that window.
    RecordingHost host;
    TwinAnalyzer hosted(nullptr, &host);
    hosted.show();
    hosted.Analyze();
    EXPECT_TRUE(hosted.actnSpellOptions->isEnabled());
    hosted.actnSpellOptions->trigger();
    // The topics command needs a selected keyword, so the row is chosen before the action is
    // checked.
    Select(hosted.tvKeywords, {RowOf(hosted.tvKeywords, top)});
    ASSERT_TRUE(hosted.actnKeyManageTopics->isEnabled());
    hosted.actnKeyManageTopics->trigger();
    // The host receives the program's command names in the order triggered; the second differs
    // from the name of the window's own action.
    EXPECT_EQ(host.ran, (QStringList{QStringLiteral("actnSpellOptions"), QStringLiteral("actnKeywordAssociatedTopics")}));
    host.canRun = false;
    // The action's state is checked after a new analysis, once the host has begun to refuse.
    hosted.Analyze();
    EXPECT_FALSE(hosted.actnSpellOptions->isEnabled()) << "the command is waiting";
}

} // namespace
} // namespace analyzertest
