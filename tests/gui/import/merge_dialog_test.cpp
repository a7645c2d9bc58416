// The merge dialog over the library item merge's project (MergeWorld.h).
#include "tests/libs/import/MergeWorld.h"
#include "gui/import/TwinAnalyzerMerge.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace analyzertest {
namespace {

// The merge dialog over the same project: Enter cancels, a merge with nothing chosen or
// whose walk fails keeps the dialog open with its error and deletes nothing.
class MergeDialog : public Merge {
protected:
    QStringList Messages() const
    {
        QStringList out;
        for (const auto& n : w.notification->history)
            out.prepend(n.Msg);
        return out;
    }
};

TEST_F(MergeDialog, EnterCancels)
{
    TwinAnalyzerMerge dialog;
    dialog.Fill({c, a, b, a});
    QStringList sorted{a, b, c};
    sorted.sort();
    EXPECT_EQ(dialog.MergedItems(), sorted) << "sorted, each once";
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.tlItems->setCurrentItem(dialog.tlItems->topLevelItem(0));
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(Exists(a) && Exists(b) && Exists(c));
    EXPECT_FALSE(w.topicsContent->HasPendingContent(first));
}

TEST_F(MergeDialog, ChoiceAndFailures)
{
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
    dialog.tlItems->topLevelItem(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(dialog.tlItems->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(dialog.tlItems->selectedItems(), QList<QTreeWidgetItem*>{dialog.tlItems->topLevelItem(2)});
    // A row whose id can't be read.
    dialog.tlItems->topLevelItem(2)->setText(1, QString());
    QTest::mouseClick(dialog.btnMerge, Qt::LeftButton);
    EXPECT_EQ(Messages().last(), QStringLiteral("Unable to get item's ID. Select an item to merge to."));
    dialog.tlItems->topLevelItem(2)->setText(1, c);
    // The server fails a content read: the walk fails, nothing is deleted.
    w.server->Open().contents[first] = w.server->Open().contents[untouched];
    int reads = 0;
    w.server->fail = [&reads](const QString& op) { return op == QLatin1String("GetTopicContent") && ++reads == 1; };
    QTest::mouseClick(dialog.btnMerge, Qt::LeftButton);
    w.server->fail = nullptr;
    EXPECT_EQ(Messages().last(), QStringLiteral("An error occurred while analyzing this project"));
    EXPECT_TRUE(dialog.isVisible());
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
