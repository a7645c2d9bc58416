// The library item merge over the in-memory project: every kind of reference redirected,
// a hyperlink tail kept, only the topics concerned stored back, the builds' picture
// settings redirected, and nothing deleted until every topic was walked.
#include "AnalyzerWorld.h"
#include "editor/MlrRVUtils.h"
#include "import/TMlrAnalyzerModifiers.h"
#include "import/TwinAnalyzerMerge.h"
#include "tests/import/ImportWorld.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

namespace analyzertest {
namespace {

// Fixture for the merge tests: its constructor stores two topics and one build that refer to
// library items, and its helpers read the stored result back. Each test merges some of those items
// and compares what the helpers return.
class Merge : public AnalyzerWorld {
protected:
    Merge()
    {
        for (const QString& id : {alpha, alpha1, alpha2, beta})
            w.topics->SetTopicKind(id, tkEmpty);
        // The three pictures share the same image data, so only their ids tell them apart in the
        // checks below.
        a = AddPicture(likPicture, QStringLiteral("A"), editortest::MapPicture());
        b = AddPicture(likPicture, QStringLiteral("B"), editortest::MapPicture());
        c = AddPicture(likPicture, QStringLiteral("C"), editortest::MapPicture());
        twin = w.AddItem(likVariable, QStringLiteral("ProductName copy"));
        system = w.items->GetItemList({likSystemVariable}).front().Id;
        map2 = AddPicture(likImageMap, QStringLiteral("Other map"), editortest::MapPicture());
        w.cache->InvalidateItems({});

        // Pictures: A, B, a hot C in a table cell; the twin variable linked to a site; the
        // system variable; the second image map.
        first = AddTopic(QStringLiteral("First"));
        MlrRichEdit& v = NewEditor();
        Add(v, Run(QStringLiteral("Pictures ")), true);
        Add(v, Picture(a));
        Add(v, Picture(b));
        QTextTable* table = AddTable(v, 1, 1);
        RichItem hot = Picture(c);
        // A link target is what makes this picture hot. It sits on the item itself, apart from the
        // picture's id, so a merge has to change the id and leave the target alone.
        hot.linkTarget = QStringLiteral("navigation,next,,");
        AddToCell(v, table, 0, 0, hot);
        RichItem linked = Made<TMlrRVItemLibVariable>(twin, QStringLiteral("ProductName copy"));
        // The tag is the item's id followed by a link tail that begins at "#/". A merge replaces
        // the id in front and must carry the rest over character for character, the escaped "\\#"
        // at the end included.
        linked.tag = twin + QStringLiteral("#/urltopic,http://example.com/,,blank,\\#");
        Add(v, linked, true);
        Add(v, Made<TMlrRVItemLibVariable>(system, QStringLiteral("System")));
        Add(v, TMlrRVItemImageMap(map2).item);
        Store(v, first);
        // Only B and the variable that stays.
        untouched = AddTopic(QStringLiteral("Untouched"));
        MlrRichEdit& u = NewEditor();
        Add(u, Picture(b), true);
        Add(u, Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName")));
        Store(u, untouched);

        AddTemplate(QStringLiteral("html"), QStringLiteral("default"), QStringLiteral("Default"));
        build = builds->CreateBuild();
        builds->SetBuildKind(build, QStringLiteral("html"));
        buildsMeta->SetItemMetaStringValue(build, QStringLiteral("logo"), a);
        buildsMeta->SetItemMetaStringValue(build, QStringLiteral("title"), a); // not a picture setting
        // Flushes the content stored above. Without this, both topics would still count as pending
        // and HasPendingContent could not show which of them the merge itself wrote.
        w.topicsContent->_ApplyUpdates();
        w.server->calls.clear();
    }
    // The items of the topic as the store has it now.
    std::vector<RichItem> ItemsOf(const QString& aTopic)
    {
        // Loads the topic into a fresh editor, so the items come from stored content and not from
        // the editor that built it.
        MlrRichEdit& v = NewEditor();
        EXPECT_TRUE(editor->SetContent(&v, w.topics->GetTopicContent(aTopic).Content));
        std::vector<RichItem> out;
        IterateRVItems(v.Style(), RichData::Of(v.Document()), [&](RichItems& items, int i) {
            // The walk runs from the last item to the first, so inserting at the front puts the
            // items back in document order. Returning true keeps the walk going to the end.
            out.insert(out.begin(), items.Item(i));
            return true;
        });
        return out;
    }
    QStringList PicturesOf(const QString& aTopic)
    {
        QStringList out;
        for (const RichItem& item : ItemsOf(aTopic))
            if (item.kind == RichItemKind::Picture)
                out << item.name;
        return out;
    }
    QStringList CustomTagsOf(const QString& aTopic)
    {
        QStringList out;
        // Variables and image maps are both custom items, so for the first topic this gives three
        // entries in document order: the twin variable, the system variable, the image map. Each
        // has the form "tag|name".
        for (const RichItem& item : ItemsOf(aTopic))
            if (item.kind == RichItemKind::Custom)
                out << item.tag + QLatin1Char('|') + item.name;
        return out;
    }
    // An id the library no longer knows has the kind likUnset, which is how a deleted item is
    // recognised.
    bool Exists(const QString& anId) { return w.items->GetItemKind(anId) != likUnset; }

    QString a, b, c, twin, system, map2, first, untouched, build;
};

TEST_F(Merge, PicturesRedirectedToTheFinalItemAndTheOthersDeletedAfterTheWalk)
{
    // Starts with an entry in it, so the empty list expected afterwards proves that the merge
    // resets the list and doesn't merely leave it alone.
    QStringList failed{QStringLiteral("not set")};
    // The list is unsorted, names a twice and contains the final item b itself. The merge has to
    // cope with the repeat and must not delete b along with the others.
    ASSERT_TRUE(MlrMergeLibraryItems({c, a, b, a}, b, &failed)) << w.debugLog->exceptions.join("; ").toStdString();
    EXPECT_TRUE(failed.isEmpty());
    // Walked from the last item: the hot picture in the cell comes before its table.
    EXPECT_EQ(PicturesOf(first), (QStringList{b, b, b}));
    QStringList hot;
    for (const RichItem& item : ItemsOf(first))
        if (item.kind == RichItemKind::Picture && !item.linkTarget.isEmpty())
            hot << item.name + QLatin1Char(' ') + item.linkTarget;
    EXPECT_EQ(hot, QStringList{b + QStringLiteral(" navigation,next,,")}) << "a hot picture stays hot";
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(c));
    EXPECT_TRUE(Exists(b));
    EXPECT_TRUE(w.topicsContent->HasPendingContent(first));
    // This topic holds only picture b and a variable outside the merge, so nothing in it changes
    // and it must not be written back.
    EXPECT_FALSE(w.topicsContent->HasPendingContent(untouched));
    // The build's picture setting follows; a string setting that happens to hold the id
    // is not a picture.
    EXPECT_EQ(buildsMeta->GetItemMetaStringValue(build, QStringLiteral("logo"), QString()), b);
    EXPECT_EQ(buildsMeta->GetItemMetaStringValue(build, QStringLiteral("title"), QString()), a);
}

TEST_F(Merge, VariablesKeepTheirTailAndASystemVariableIsNotDeleted)
{
    ASSERT_TRUE(MlrMergeLibraryItems({twin, system, variable}, variable));
    const QStringList tags = CustomTagsOf(first);
    ASSERT_EQ(tags.size(), 3);
    // The twin's id is replaced in front of the tail, and the name, "ProductName copy" before,
    // becomes the final id as well.
    EXPECT_EQ(tags[0], variable + QStringLiteral("#/urltopic,http://example.com/,,blank,\\#|") + variable);
    // The system variable had no tail, so its tag becomes the bare final id. Its references are
    // redirected even though the item itself stays in the library.
    EXPECT_EQ(tags[1], variable + QLatin1Char('|') + variable);
    EXPECT_FALSE(Exists(twin));
    EXPECT_TRUE(Exists(system)) << "system variables are never deleted";
    EXPECT_TRUE(Exists(variable));
}

TEST_F(Merge, AnImageMapTakesTheFinalIdAsTagAndName)
{
    ASSERT_TRUE(MlrMergeLibraryItems({map2, imageMap}, imageMap));
    // The image map was added last to the topic, so it is the last custom entry.
    EXPECT_EQ(CustomTagsOf(first).last(), imageMap + QLatin1Char('|') + imageMap);
    EXPECT_FALSE(Exists(map2));
}

TEST_F(Merge, TheWaitWindowAndTheControlsAreUndoneOnEveryPath)
{
    importtest::RecordingWait wait;
    MlrImportWait() = &wait;
    // The global pointer refers to a local object. The guard is declared after that object and so
    // runs before it is destroyed, which leaves no dangling pointer for later tests.
    const auto restore = qScopeGuard([] { MlrImportWait() = nullptr; });
    const QStringList expected{QStringLiteral("create"), QStringLiteral("show Merging / Merging selected library items"),
                               QStringLiteral("close"), QStringLiteral("free")};
    w.server->fail = [](const QString& op) { return op == QLatin1String("GetTopicContent"); };
    EXPECT_FALSE(MlrMergeLibraryItems({a, b}, b));
    w.server->fail = nullptr;
    EXPECT_EQ(wait.calls, expected);
    EXPECT_FALSE(wait.Exists());
    EXPECT_FALSE(w.connection->GetTable(QStringLiteral("tbl_topics"))->ControlsDisabled());
    // Emptied so that the successful run is compared on its own; it must record the same four
    // calls as the failed one.
    wait.calls.clear();
    EXPECT_TRUE(MlrMergeLibraryItems({a, b}, b));
    EXPECT_EQ(wait.calls, expected);
    EXPECT_FALSE(w.connection->GetTable(QStringLiteral("tbl_libraryitems"))->ControlsDisabled());
}

TEST_F(Merge, AFailedWalkDeletesNothing)
{
    const QString third = AddTopic(QStringLiteral("Third"));
    // Gives the third topic its content directly in the server's store, not through an editor as
    // the fixture does for its own topics.
    w.server->Open().contents[third] = w.server->Open().contents[untouched];
    w.server->fail = [](const QString& op) { return op == QLatin1String("GetTopicContent"); };
    EXPECT_FALSE(MlrMergeLibraryItems({a, b, c}, b));
    w.server->fail = nullptr;
    EXPECT_TRUE(Exists(a));
    EXPECT_TRUE(Exists(c));
    // The build's picture setting still names a: a failed walk leaves the settings as they were,
    // just as it leaves the items.
    EXPECT_EQ(buildsMeta->GetItemMetaStringValue(build, QStringLiteral("logo"), QString()), a);
    EXPECT_FALSE(w.connection->GetTable(QStringLiteral("tbl_libraryitems"))->ControlsDisabled());
}

// The merge dialog over the same project: Enter cancels, a merge with nothing chosen or
// whose walk fails keeps the dialog open with its error and deletes nothing.
class MergeDialog : public Merge {
protected:
    QStringList Messages() const
    {
        QStringList out;
        // Prepending reverses the history, which has the newest message first, so last() on the
        // result is the latest message shown.
        for (const auto& n : w.notification->history)
            out.prepend(n.Msg);
        return out;
    }
};

TEST_F(MergeDialog, EnterCancels)
{
    TwinAnalyzerMerge dialog;
    // Four ids with a repeated go in, and three come out in id order, whatever order they were
    // given in.
    dialog.Fill({c, a, b, a});
    QStringList sorted{a, b, c};
    sorted.sort();
    EXPECT_EQ(dialog.MergedItems(), sorted) << "sorted, each once";
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // With a row current, Enter could be taken as choosing that row; the test shows that it still
    // rejects the dialog.
    dialog.tlItems->setCurrentItem(dialog.tlItems->topLevelItem(0));
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(Exists(a) && Exists(b) && Exists(c));
    EXPECT_FALSE(w.topicsContent->HasPendingContent(first));
}

TEST_F(MergeDialog, ChoiceAndFailures)
{
    // One dialog goes through all the stages in turn: nothing chosen, a row without an id, a
    // failed walk, then a successful merge. Each stage relies on the state the one before left
    // behind.
    TwinAnalyzerMerge dialog;
    dialog.Fill({a, b, c});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.tlItems->topLevelItemCount(), 3);
    // Sorted by caption, the id hidden.
    EXPECT_EQ(dialog.tlItems->topLevelItem(0)->text(0), QStringLiteral("A"));
    EXPECT_TRUE(dialog.tlItems->isColumnHidden(1));
    QTest::mouseClick(dialog.btnMerge, Qt::LeftButton);
    EXPECT_EQ(Messages().last(), QStringLiteral("No item has been selected. Select an item to merge to."));
    // Checking one row selects it and unchecks the others.
    dialog.tlItems->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // Checked after row 0, so this row, picture C, becomes the single choice and the merge target
    // for the rest of the test.
    dialog.tlItems->topLevelItem(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(dialog.tlItems->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(dialog.tlItems->selectedItems(), QList<QTreeWidgetItem*>{dialog.tlItems->topLevelItem(2)});
    // A row whose id can't be read.
    dialog.tlItems->topLevelItem(2)->setText(1, QString());
    QTest::mouseClick(dialog.btnMerge, Qt::LeftButton);
    EXPECT_EQ(Messages().last(), QStringLiteral("Unable to get item's ID. Select an item to merge to."));
    // Puts the id back in the hidden column, so the next click gets past the id check and reaches
    // the walk.
    dialog.tlItems->topLevelItem(2)->setText(1, c);
    // The server fails a content read: the walk fails, nothing is deleted.
    w.server->Open().contents[first] = w.server->Open().contents[untouched];
    int reads = 0;
    // The counter goes up only for content reads, because && stops at other operations. Only the
    // first read fails, which is enough to fail the whole merge. The lambda holds a reference to a
    // local, so it has to be cleared before the test returns.
    w.server->fail = [&reads](const QString& op) { return op == QLatin1String("GetTopicContent") && ++reads == 1; };
    QTest::mouseClick(dialog.btnMerge, Qt::LeftButton);
    w.server->fail = nullptr;
    EXPECT_EQ(Messages().last(), QStringLiteral("An error occurred while analyzing this project"));
    EXPECT_TRUE(dialog.isVisible());
    // Both buttons must be usable after the failure, or the user could neither try again nor
    // leave.
    EXPECT_TRUE(dialog.btnMerge->isEnabled() && dialog.btnCancel->isEnabled());
    EXPECT_TRUE(Exists(a) && Exists(b));
    // Chosen again, it works and closes.
    QTest::mouseClick(dialog.btnMerge, Qt::LeftButton);
    EXPECT_EQ(Messages().last(), QStringLiteral("Items have been merged throughout the project."));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_TRUE(Exists(c));
}

} // namespace
} // namespace analyzertest
