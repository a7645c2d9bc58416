/*
 * Makes posts fail on purpose and checks what the content objects leave behind: the exception
 * reaches the caller, the pending edit or new row is gone, and the debug log holds the call with
 * its arguments. The failure comes from table rules that refuse certain texts. The tables are
 * separate from those of the world, which here serves for its debug log.
 */
#include "World.h"
#include "libs/common/MlrException.h"

#include <gtest/gtest.h>

using mlr::data::MemTable;
using namespace mlr::schema;

namespace contentbuilds {

namespace {
// Refuses to post a row whose caption or name holds "refuse".
class TRefusingRules : public mlr::data::TableRules {
public:
    void BeforePost() override
    {
        // The same rules serve keywords, builds and tags, so a column the table lacks gives a
        // negative index and is skipped.
        for (const char* column : {"caption", "name"}) {
            const int i = mlr::data::FindField(Table().GetFields(), column);
            if (i >= 0 && Table().Value(i).toString().contains("refuse"))
                throw mlr::Exception("refused");
        }
    }
};

struct RefusingTable {
    MemTable base{"tbl_refusing"}, clone{"tbl_refusing_clone"};
    explicit RefusingTable(Table t)
    {
        // The rules are registered before the table names them by id, and the clone is made once
        // the base is open.
        mlr::data::RulesRegistry::RegisterTableRules("Test.Refusing", [] { return std::make_unique<TRefusingRules>(); });
        base.SetFields(ClientFields(t));
        base.SetBusinessRulesId("Test.Refusing");
        base.Open();
        clone.CloneCursor(base);
    }
};
} // namespace

TEST(Failures, AFailedPostIsCancelledLoggedAndRaised)
{
    World w;
    RefusingTable kt(Table::keywords);
    // This table starts empty, unlike the world's, so the root that new keywords hang below is
    // added by hand.
    kt.base.Append();
    kt.base.SetValue(keywords::idkeywords, ProjectKeywordId);
    kt.base.SetValue(keywords::idparent, NoParentId);
    kt.base.Post();
    TMlrKeywords keywords(&kt.clone);
    const QString id = keywords.CreateKeyword();
    EXPECT_THROW(keywords.SetKeywordCaption(id, "refuse me"), mlr::Exception);
    EXPECT_EQ(kt.clone.State(), mlr::data::TableState::Browse) << "the edit was cancelled";
    EXPECT_EQ(keywords.GetKeywordCaption(id), "New keyword");
    EXPECT_EQ(w.debugLog->exceptions, QStringList{QString("TMlrKeywords.SetKeywordCaption(\"%1\", \"refuse me\")").arg(id)});

    RefusingTable bt(Table::builds);
    TMlrBuilds builds(&bt.clone);
    const QString b = builds.CreateBuild();
    // Emptied so that the list compared below holds just this one failure.
    w.debugLog->exceptions.clear();
    EXPECT_THROW(builds.SetBuildName(b, "refuse"), mlr::Exception);
    EXPECT_EQ(builds.GetBuildName(b), "New build");
    EXPECT_EQ(w.debugLog->exceptions, QStringList{QString("TMlrBuilds.SetBuildName(\"%1\", \"refuse\")").arg(b)});

    RefusingTable st(Table::tags);
    TMlrTags tags(&st.clone);
    w.debugLog->exceptions.clear();
    EXPECT_THROW(tags.CreateTag("refuse"), mlr::Exception);
    EXPECT_EQ(st.base.RecordCount(), 0) << "the new row was cancelled";
    EXPECT_EQ(w.debugLog->exceptions, QStringList{"TMlrTags.CreateTag(\"refuse\")"});
}

} // namespace contentbuilds
