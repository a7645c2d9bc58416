// The library item merge over the in-memory project: every kind of reference redirected,
// a hyperlink tail kept, only the topics concerned stored back, the builds' picture
// settings redirected, and nothing deleted until every topic was walked.
#include "tests/libs/import/MergeWorld.h"
#include "libs/import/TMlrAnalyzerModifiers.h"
#include "tests/libs/import/ImportWorld.h"

#include <QScopeGuard>

namespace analyzertest {
namespace {

TEST_F(Merge, PicturesRedirectedToTheFinalItemAndTheOthersDeletedAfterTheWalk)
{
    // Filled beforehand, so that an empty list afterwards shows the merge cleared it.
    QStringList failed{QStringLiteral("not set")};
    // The list names a twice and also holds the final item b: the repeat must do no harm, and b
    // must not be deleted as one of the merged.
    ASSERT_TRUE(MlrMergeLibraryItems({c, a, b, a}, b, &failed)) << w.debugLog->exceptions.join("; ").toStdString();
    EXPECT_TRUE(failed.isEmpty());
    // Walked from the last item: the hot picture in the cell comes before its table.
    EXPECT_EQ(PicturesOf(first), (QStringList{b, b, b}));
    QStringList hot;
    // A hot picture is one with a link target. Its name must change to b while the target stays as
    // it was.
    for (const RichItem& item : ItemsOf(first))
        if (item.kind == RichItemKind::Picture && !item.linkTarget.isEmpty())
            hot << item.name + QLatin1Char(' ') + item.linkTarget;
    EXPECT_EQ(hot, QStringList{b + QStringLiteral(" navigation,next,,")}) << "a hot picture stays hot";
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(c));
    EXPECT_TRUE(Exists(b));
    // Pending content marks a topic that was stored back. The other topic refers to none of the
    // merged items and must have none.
    EXPECT_TRUE(w.topicsContent->HasPendingContent(first));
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
    // Only the id before the # is replaced; the link data after it stays, character for character.
    EXPECT_EQ(tags[0], variable + QStringLiteral("#/urltopic,http://example.com/,,blank,\\#|") + variable);
    EXPECT_EQ(tags[1], variable + QLatin1Char('|') + variable);
    EXPECT_FALSE(Exists(twin));
    EXPECT_TRUE(Exists(system)) << "system variables are never deleted";
    EXPECT_TRUE(Exists(variable));
}

TEST_F(Merge, AnImageMapTakesTheFinalIdAsTagAndName)
{
    ASSERT_TRUE(MlrMergeLibraryItems({map2, imageMap}, imageMap));
    EXPECT_EQ(CustomTagsOf(first).last(), imageMap + QLatin1Char('|') + imageMap);
    EXPECT_FALSE(Exists(map2));
}

TEST_F(Merge, TheWaitWindowAndTheControlsAreUndoneOnEveryPath)
{
    importtest::RecordingWait wait;
    MlrImportWait() = &wait;
    // The window is a local object, so the global pointer to it must be cleared before it goes.
    // Being declared later, the guard runs first.
    const auto restore = qScopeGuard([] { MlrImportWait() = nullptr; });
    const QStringList expected{QStringLiteral("create"), QStringLiteral("show Merging / Merging selected library items"),
                               QStringLiteral("close"), QStringLiteral("free")};
    // Makes only the reading of topic contents fail, so the merge breaks off after the window is
    // shown and has to tidy up on its error path.
    w.server->fail = [](const QString& op) { return op == QLatin1String("GetTopicContent"); };
    EXPECT_FALSE(MlrMergeLibraryItems({a, b}, b));
    w.server->fail = nullptr;
    EXPECT_EQ(wait.calls, expected);
    EXPECT_FALSE(wait.Exists());
    EXPECT_FALSE(w.connection->GetTable(QStringLiteral("tbl_topics"))->ControlsDisabled());
    wait.calls.clear();
    // The same merge now succeeds, and must leave the same four window calls as the failed one.
    EXPECT_TRUE(MlrMergeLibraryItems({a, b}, b));
    EXPECT_EQ(wait.calls, expected);
    EXPECT_FALSE(w.connection->GetTable(QStringLiteral("tbl_libraryitems"))->ControlsDisabled());
}

// Deleting an item while a topic still refers to it would leave a dead reference, so a walk that
// fails must come before any deletion.
TEST_F(Merge, AFailedWalkDeletesNothing)
{
    const QString third = AddTopic(QStringLiteral("Third"));
    w.server->Open().contents[third] = w.server->Open().contents[untouched];
    w.server->fail = [](const QString& op) { return op == QLatin1String("GetTopicContent"); };
    EXPECT_FALSE(MlrMergeLibraryItems({a, b, c}, b));
    w.server->fail = nullptr;
    EXPECT_TRUE(Exists(a));
    EXPECT_TRUE(Exists(c));
    // The build's logo still names a: the settings, too, are left alone when the walk fails.
    EXPECT_EQ(buildsMeta->GetItemMetaStringValue(build, QStringLiteral("logo"), QString()), a);
    EXPECT_FALSE(w.connection->GetTable(QStringLiteral("tbl_libraryitems"))->ControlsDisabled());
}

} // namespace
} // namespace analyzertest
