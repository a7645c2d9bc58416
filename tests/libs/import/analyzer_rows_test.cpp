// The project analyzer's rows made from the reporters' results, without widgets: links with
// their action and extra texts, one library row per place, keyword and spelling rows, the
// similar-items rule and the merge and delete preconditions.
#include "AnalyzerWorld.h"
#include "libs/import/TMlrAnalyzerRows.h"

namespace analyzertest {
namespace {

// Checks the functions that turn an analyzer's results into plain rows, and the id rules for
// similar, merged and deleted items. The fixture stores two linked topics, library pictures and a
// build, deletes a third topic, and runs the analysis once while it is constructed. Tests then
// pass the lists held by the reporters in `r` to the row functions and compare texts, order and
// places. A test that changes keywords has to analyze again before it makes rows, while the
// similar-items and keyword deletion rules are called with ids alone. The merge rule needs no
// project at all.
class Rows : public AnalyzerWorld {
protected:
    Rows()
    {
        SetWorldTopicsKind(tkEmpty);
        // Logo and its twin get the same picture under two ids, while the two images below differ
        // in size, so neither can match Logo or the other by content.
        logo = AddPicture(likPicture, QStringLiteral("Logo"), editortest::MapPicture());
        twin = AddPicture(likPicture, QStringLiteral("Logo twin"), editortest::MapPicture());
        other = AddPicture(likPicture, QStringLiteral("Other"), QImage(3, 3, QImage::Format_RGB32));
        unused = AddPicture(likPicture, QStringLiteral("Unused"), QImage(5, 5, QImage::Format_RGB32));
        w.cache->InvalidateItems({});
        // The similar-items rule reads stored contents.
        w.items->_ApplyUpdates();
        main = AddTopic(QStringLiteral("Main"));
        second = AddTopic(QStringLiteral("Second"));
        gone = AddTopic(QStringLiteral("Gone"));
        MlrRichEdit& v = NewEditor();
        const int link = LinkStyle(v);
        // The fields after the link kind are the topic id and the anchor. "details" exists in
        // Second, where the anchored picture below carries it, and "nowhere" exists in no topic,
        // so the two links differ only in whether the anchor is found.
        Add(v, LinkRun(link, QStringLiteral("to second"), QStringLiteral("topiclink,%1,details,").arg(second)), true);
        Add(v, LinkRun(link, QStringLiteral("to nowhere"), QStringLiteral("topiclink,%1,nowhere,").arg(second)));
        Add(v, LinkRun(link, QStringLiteral("to gone"), QStringLiteral("topiclink,%1,,").arg(gone)));
        Add(v, LinkRun(link, QStringLiteral("mail"), QStringLiteral("urltopic,mailto:a@example.com,Hello,,")));
        Add(v, LinkRun(link, QStringLiteral("site"), QStringLiteral("urltopic,http://example.com/,blank,,")));
        Add(v, LinkRun(link, QStringLiteral("next"), QStringLiteral("navigation,next,,")));
        Add(v, Picture(logo), true);
        Add(v, Picture(missing));
        Store(v, main);
        MlrRichEdit& s = NewEditor();
        Add(s, Anchored(Picture(logo), QStringLiteral("details")), true);
        Add(s, Run(QStringLiteral("Speling")));
        Store(s, second);
        // Deleted only after Main is stored, so that Main's link still holds the id of a topic
        // that no longer exists when the analysis runs.
        w.topics->DeleteTopic(gone);
        AddTemplate(QStringLiteral("html"), QStringLiteral("default"), QStringLiteral("Default"));
        build = builds->CreateBuild();
        builds->SetBuildKind(build, QStringLiteral("html"));
        builds->SetBuildName(build, QStringLiteral("Web"));
        // Gives Logo a place outside the topics; with the pictures in Main and Second that makes
        // three.
        buildsMeta->SetItemMetaStringValue(build, QStringLiteral("logo"), logo);
        // A constructor can't use ASSERT, which returns from the function, so a failed analysis is
        // reported here with the logged exceptions and the test body still runs.
        EXPECT_TRUE(r.analyzer.Analyze()) << w.debugLog->exceptions.join("; ").toStdString();
    }
    // Makes the rows anew from the reporter's current list at each call and keeps their order,
    // which the tests rely on.
    std::vector<TMlrAnalyzerLibraryRow> RowsOf(const QString& anId)
    {
        std::vector<TMlrAnalyzerLibraryRow> out;
        for (const TMlrAnalyzerLibraryRow& row : MlrAnalyzerLibraryRows(r.analyzer, r.libraryItems.FLibItemList))
            if (row.Id == anId)
                out.push_back(row);
        return out;
    }
    // Built after the base world and before the constructor's body, so the reporters are there
    // when the body analyzes; destroyed before the world.
    FiveReporters r;
    QString logo, twin, other, unused, main, second, gone, build;
};

TEST_F(Rows, HyperlinkRowsNameTheirTargets)
{
    const std::vector<TMlrAnalyzerLinkRow> rows = MlrAnalyzerLinkRows(r.analyzer, r.links.FLinks, r.links.FAnchors);
    // Must stop the test on a mismatch, as the loop below indexes `expected` by the row number.
    ASSERT_EQ(rows.size(), 6u);
    // The walk goes from the last item: navigation first.
    struct Expected {
        int kind;
        const char* caption;
        QString action, extra;
    };
    const Expected expected[] = {
        {1, "next", QStringLiteral("next"), QString()},
        {2, "site", QStringLiteral("http://example.com/"), QStringLiteral("Target: blank")},
        {2, "mail", QStringLiteral("mailto:a@example.com"), QStringLiteral("Subject: Hello")},
        {0, "to gone", QStringLiteral("<Broken>"), QString()},
        {0, "to nowhere", QStringLiteral("Second"), QStringLiteral("Anchor: nowhere <Broken>")},
        {0, "to second", QStringLiteral("Second"), QStringLiteral("Anchor: details")},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].caption);
        EXPECT_EQ(rows[i].Kind, expected[i].kind);
        EXPECT_EQ(rows[i].Caption, QLatin1String(expected[i].caption));
        EXPECT_EQ(rows[i].Action, expected[i].action);
        EXPECT_EQ(rows[i].Extra, expected[i].extra);
        // True only for "to nowhere": its topic exists but the anchor doesn't. With "to gone" the
        // action is broken and the extra text stays empty.
        EXPECT_EQ(rows[i].AnchorMissing, expected[i].extra.endsWith(MlrAnalyzerBrokenText()));
        EXPECT_EQ(rows[i].Topic, QStringLiteral("Main"));
        EXPECT_EQ(rows[i].TopicId, main);
    }
    // The last row is the first link of Main, at the very start of the document.
    EXPECT_EQ(rows.back().LinearPos, 0);
    EXPECT_EQ(MlrHyperlinkKindText(2), QStringLiteral("Internet/E-Mail"));
}

TEST_F(Rows, OneLibraryRowPerPlace)
{
    const auto logoRows = RowsOf(logo);
    ASSERT_EQ(logoRows.size(), 3u);
    QStringList usedBy;
    for (const auto& row : logoRows) {
        EXPECT_EQ(row.Caption, QStringLiteral("Logo"));
        EXPECT_EQ(row.Kind, likPicture);
        usedBy << row.UsedBy;
    }
    // The build comes first, then the topics, one row for each use.
    EXPECT_EQ(usedBy, (QStringList{QStringLiteral("Build: Web"), QStringLiteral("Topic: Main"), QStringLiteral("Topic: Second")}));
    EXPECT_EQ(logoRows[0].PlaceScheme, QStringLiteral("build"));
    EXPECT_EQ(logoRows[0].PlaceId, build);
    // An item used nowhere still gets one row, with its place left empty.
    const auto unusedRows = RowsOf(unused);
    ASSERT_EQ(unusedRows.size(), 1u);
    EXPECT_TRUE(unusedRows[0].Place.isEmpty());
    EXPECT_TRUE(unusedRows[0].UsedBy.isEmpty());
    const auto missingRows = RowsOf(missing);
    ASSERT_EQ(missingRows.size(), 1u);
    EXPECT_EQ(missingRows[0].Caption, MlrAnalyzerBrokenText());
    EXPECT_EQ(MlrLibraryKindText(4), QStringLiteral("System variable"));
    EXPECT_EQ(MlrLibrarySourceText(2), QStringLiteral("External file"));
    EXPECT_TRUE(MlrLibraryKindText(10).isEmpty());
}

TEST_F(Rows, KeywordAndSpellingRows)
{
    const QString k = AddKeyword(QStringLiteral("k"));
    topicsKeywords->AssociateTopicWithKeyword(main, k);
    topicsKeywords->AssociateTopicWithKeyword(second, k);
    // The keyword was added after the fixture's analysis, so the lists must be filled again.
    ASSERT_TRUE(r.analyzer.Analyze());
    const auto keywordRows = MlrAnalyzerKeywordRows(r.keywords.FKeywordsList);
    ASSERT_EQ(keywordRows.size(), 1u);
    EXPECT_EQ(keywordRows[0].AssociatedTopics, 2);
    const auto spelling = MlrAnalyzerSpellingRows(r.analyzer, r.words.FMisspelledWordList);
    // The keyword checks stand before this, so they also run where no dictionary is installed.
    if (!MlrAnalyzerSpellChecker())
        GTEST_SKIP() << "no en_US dictionary";
    ASSERT_FALSE(spelling.empty());
    EXPECT_EQ(spelling[0].Word, QStringLiteral("Speling"));
    EXPECT_EQ(spelling[0].Topic, QStringLiteral("Second"));
    // The picture before the word takes position 0, so "Speling" starts at 1 and spans its 7
    // letters.
    EXPECT_EQ(spelling[0].SelectionStart, 1);
    EXPECT_EQ(spelling[0].SelectionLength, 7);
}

TEST_F(Rows, SimilarItemsShareTheirContentOrTheirLink)
{
    // The result includes the item asked about, and both sides are sorted because the order of ids
    // isn't part of the rule.
    QStringList similar = MlrSimilarLibraryItems(logo);
    similar.sort();
    // The world's image map holds the same picture: content decides, not the kind.
    QStringList expected{logo, twin, imageMap};
    expected.sort();
    EXPECT_EQ(similar, expected);
    EXPECT_EQ(MlrSimilarLibraryItems(other), QStringList{other});
    // Linked files: the same file of the same kind and extension, whatever the content.
    const QString f1 = w.AddItem(likDocument, QStringLiteral("F1"), lisExternalFile);
    const QString f2 = w.AddItem(likDocument, QStringLiteral("F2"), lisExternalFile);
    const QString f3 = w.AddItem(likDocument, QStringLiteral("F3"), lisExternalFile);
    for (const QString& id : {f1, f2, f3})
        w.items->SetItemExtension(id, QStringLiteral("pdf"));
    w.items->SetItemUrlFile(f1, QStringLiteral("/docs/a.pdf"));
    w.items->SetItemUrlFile(f2, QStringLiteral("/docs/a.pdf"));
    w.items->SetItemUrlFile(f3, QStringLiteral("/docs/b.pdf"));
    similar = MlrSimilarLibraryItems(f1);
    similar.sort();
    expected = QStringList{f1, f2};
    expected.sort();
    EXPECT_EQ(similar, expected);
}

TEST(AnalyzerChecks, MergeSelection)
{
    struct Case {
        std::vector<std::pair<QString, int>> rows;
        TMlrMergeCheck check;
        QStringList ids;
    };
    // In turn: one id is too few; a repeated id and an empty one are dropped, leaving a and b;
    // kinds 1 and 5 don't mix; and two items of kind 4, system variables, are refused although
    // their kinds agree.
    const Case cases[] = {
        {{{"a", 1}}, TMlrMergeCheck::NotEnough, {}},
        {{{"a", 1}, {"a", 1}, {"b", 1}, {"", 1}}, TMlrMergeCheck::Ok, {"a", "b"}},
        {{{"a", 1}, {"b", 5}}, TMlrMergeCheck::MixedKinds, {}},
        {{{"a", 4}, {"b", 4}}, TMlrMergeCheck::SystemVariables, {"a", "b"}},
    };
    for (const Case& c : cases) {
        const TMlrMergeSelection s = MlrCheckMergeSelection(c.rows);
        EXPECT_EQ(s.Check, c.check);
        if (c.check == TMlrMergeCheck::Ok)
            EXPECT_EQ(s.Ids, c.ids);
    }
    EXPECT_EQ(MlrMergeCheckMessage(TMlrMergeCheck::MixedKinds),
              QStringLiteral("Only items of the same kind can be merged. Please select items of the same kind only."));
    // Ids keep the order in which they first appear.
    EXPECT_EQ(MlrDistinctIds({"a", "", "b", "a"}), (QStringList{"a", "b"}));
}

TEST_F(Rows, KeywordsUnderAChosenAncestorAreLeftToIt)
{
    const QString top = AddKeyword(QStringLiteral("top"));
    const QString child = AddKeyword(QStringLiteral("child"), top);
    const QString grandchild = AddKeyword(QStringLiteral("grandchild"), child);
    const QString alone = AddKeyword(QStringLiteral("alone"));
    // "grandchild" is dropped though it comes before "top" and its parent "child" isn't chosen: an
    // ancestor at any distance counts. The second "top" is dropped as a duplicate.
    EXPECT_EQ(MlrKeywordsToDelete({grandchild, top, alone, top}), (QStringList{top, alone}));
    // Here "child" stays, since its own parent isn't among the chosen.
    EXPECT_EQ(MlrKeywordsToDelete({grandchild, child}), QStringList{child});
}

} // namespace
} // namespace analyzertest
