#include "libs/content/TMlrProjectContent.h"
#include "libs/content/TMlrStyles.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTemplates.h"

#include <gtest/gtest.h>

// The names are aliases of what the content owns: set as each object is made, cleared as it
// goes, whether freed alone or with the content. A name it never made (one a test set by
// hand) is left as it was.
TEST(ProjectContent, TheGlobalNamesFollowWhatItOwns)
{
    TMlrTags byHand(nullptr);
    MlrTags = &byHand;
    {
        TMlrProjectContent content;
        EXPECT_FALSE(content.Create("TMlrUI")) << "not one of the content objects";
        ASSERT_TRUE(content.Create("TMlrStyles"));
        ASSERT_TRUE(content.Create("TMlrTemplates"));
        ASSERT_TRUE(content.Create("TMlrTemplatesEx"));
        EXPECT_NE(MlrStyles, nullptr);
        ASSERT_NE(MlrTemplates, nullptr);
        EXPECT_NE(MlrTemplatesEx, nullptr);

        content.Free("TMlrStyles");
        EXPECT_EQ(MlrStyles, nullptr);
        EXPECT_NE(MlrTemplates, nullptr);
        content.Free("TMlrStyles"); // freeing what is gone does nothing
    }
    EXPECT_EQ(MlrTemplates, nullptr);
    EXPECT_EQ(MlrTemplatesEx, nullptr);
    EXPECT_EQ(MlrTags, &byHand);
    MlrTags = nullptr;
}
