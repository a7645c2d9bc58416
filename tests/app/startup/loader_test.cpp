/*
 * Runs the program's start and shutdown in the test process and checks what they set up and take
 * down. The order is fixed: the utilities first, then the two modules, then CreateGlobalObjects,
 * and on the way out FreeGlobalObjects before the modules are deleted. The loader records the
 * class names it creates and frees, and the first test compares those lists with the orders wanted
 * and looks at the global pointers on both sides. The second looks at the item registry and
 * graphic handler after loading. Both use the same process-wide globals, so each has to free what
 * it made.
 */
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "app/startup/MlrGlobalObjects.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/MlrRVUtils.h"
#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TmodGeneral.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(Loader, CreatesAndFreesInItsOrders)
{
    mlr::InitializeUtils();
    // The path is kept in a variable because the folder is looked for again at the end, once the
    // objects are freed.
    const QString temp = mlr::GetTempRoot();
    ASSERT_TRUE(QDir(temp).exists());
    modGeneral = new TmodGeneral();
    modDataConnection = new TmodDataConnection();
    CreateGlobalObjects();
    const QStringList created = GlobalObjectsCreated();
    // The objects that exist today, in the creation order of the full table.
    const QStringList want = {"TMlrUI", "TMlrStyles", "TMlrMeta", "TMlrProjects", "TMlrProjectsEx", "TMlrProjectsMeta", "TMlrProjectsMetaEx",
                              "TMlrBuilds", "TMlrBuildsEx", "TMlrBuildsMeta", "TMlrBuildsMetaEx", "TMlrBuildsTags",
                              "TMlrBuildsTagsEx", "TMlrTemplates", "TMlrTemplatesEx", "TMlrEditor", "TMlrEditorHelper", "TMlrTopics", "TMlrTopicsEx",
                              "TMlrTopicsContent", "TMlrTopicsMeta", "TMlrTopicsTags", "TMlrDictionaries", "TMlrJsSearchEngine", "TMlrKeywords", "TMlrTopicsKeywords",
                              "TMlrLibraryItems", "TMlrLibraryItemsEx", "TMlrLibraryItemsCache", "TMlrLibraryItemsMeta",
                              "TMlrStatus", "TMlrTags"};
    // Only the beginning of the list is compared, so objects added after TMlrTags do not break the
    // test. The size is checked first to give a clear failure for a short list.
    ASSERT_GE(created.size(), want.size());
    EXPECT_EQ(created.mid(0, want.size()), want);
    EXPECT_NE(MlrProjects, nullptr);
    EXPECT_NE(MlrBuilds, nullptr);
    EXPECT_NE(MlrEditorHelper, nullptr);
    EXPECT_NE(MlrUI, nullptr);
    EXPECT_NE(MlrEditor, nullptr);
    // The module's second stage gave it the default style set.
    EXPECT_EQ(modGeneral->RVStyleTemplates.StyleTemplates().Count(), 44);
    ASSERT_NE(MlrEditorComponents, nullptr) << "the module publishes its components to the editor services";
    EXPECT_EQ(MlrEditorComponents->RVStyleTemplates, &modGeneral->RVStyleTemplates);

    FreeGlobalObjects();
    const QStringList freed = GlobalObjectsLastFreeOrder();
    // As many objects are freed as were created; the checks after this one deal with their order.
    EXPECT_EQ(freed.size(), created.size());
    // Freeing is not creation backwards: TMlrUI comes first in both lists. The pairs below pin the
    // places where one object must go before another.
    EXPECT_EQ(freed.mid(0, 5), (QStringList{"TMlrUI", "TMlrMeta", "TMlrProjects", "TMlrProjectsEx", "TMlrProjectsMetaEx"}));
    EXPECT_LT(freed.indexOf("TMlrBuildsTags"), freed.indexOf("TMlrBuilds")) << "build tags before builds";
    EXPECT_LT(freed.indexOf("TMlrTemplatesEx"), freed.indexOf("TMlrTopics"));
    EXPECT_EQ(freed.back(), "TMlrTags");
    EXPECT_EQ(freed.indexOf("TMlrStyles"), freed.indexOf("TMlrStatus") - 1);
    EXPECT_LT(freed.indexOf("TMlrLibraryItemsCache"), freed.indexOf("TMlrLibraryItems")) << "the cache before its items";
    EXPECT_EQ(MlrProjects, nullptr);
    EXPECT_EQ(MlrBuilds, nullptr);
    EXPECT_EQ(MlrEditorHelper, nullptr);
    EXPECT_EQ(MlrUI, nullptr);
    EXPECT_EQ(MlrEditor, nullptr);
    EXPECT_LT(freed.indexOf("TMlrEditorHelper"), freed.indexOf("TMlrTopics")) << "the helper before the topics it reads";
    EXPECT_EQ(freed.indexOf("TMlrEditor"), freed.indexOf("TMlrEditorHelper") + 1) << "the editor right after its helper";
    EXPECT_FALSE(QDir(temp).exists()) << "the run's temporary folder is gone";
    // The modules go last and in the reverse of their creation, after the objects that were loaded
    // on top of them.
    delete modDataConnection;
    delete modGeneral;
}

// After the loader every stored style number of the program's items has its class, the old
// movie number loads as a movie, and the graphic handler answers for pictures.
TEST(Loader, RegistersTheRichTextItemsAndTheGraphicHandler)
{
    mlr::InitializeUtils();
    modGeneral = new TmodGeneral();
    modDataConnection = new TmodDataConnection();
    CreateGlobalObjects();
    // A number that has a class of its own resolves to itself.
    for (int styleNo : {-210, -120, -90, -50, -230, -270, -280, -290, -170, -310, -330, -350, -390, -250})
        EXPECT_EQ(mlr::richtext::RichItemRegistry::Global().Resolve(styleNo), styleNo);
    // -130 has no class of its own and is led to -120. The item created below from -130 must
    // therefore be the movie class.
    EXPECT_EQ(mlr::richtext::RichItemRegistry::Global().Resolve(-130), -120);
    mlr::richtext::RichItem old;
    old.kind = mlr::richtext::RichItemKind::Custom;
    old.styleNo = -130;
    // Create's result is a temporary that lives to the end of this statement, long enough for the
    // cast. The cast gives null for an item of a different class.
    EXPECT_TRUE(dynamic_cast<TMlrRVItemLibMovie*>(mlr::richtext::RichItemRegistry::Global().Create(old).get()));
    ASSERT_NE(MlrRVGraphicHandler(), nullptr);
    EXPECT_EQ(MlrRVGraphicHandler()->GetGraphicClass(QStringLiteral("TPNGObject")), QStringLiteral("PNG"));
    FreeGlobalObjects();
    delete modDataConnection;
    delete modGeneral;
}
