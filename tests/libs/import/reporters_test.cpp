// The reporters on a fixture project made through the content objects: every count, link
// and anchor record, library item place and keyword, against a table made by hand.
#include "AnalyzerWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextTable>

namespace analyzertest {

namespace {

QString TopicTarget(const QString& anId, const QString& anAnchor = QString())
{
    return QStringLiteral("topiclink,%1,%2,").arg(anId, anAnchor);
}

const QString kWeb = QStringLiteral("urltopic,http://example.com/a,b,blank,");

// Main (t1): three paragraphs, a table whose cells hold a nested table, the four link
// kinds, a picture three times, every own item kind, two anchors; Second (t2): a topic link
// to Main's anchor and a variable; Web site (t3): an external link. Keywords alpha (t1, t2)
// with its child gamma (t2) and beta (none); a build on a template whose "libpicture"
// setting names a deleted picture, one on the kind's default naming the logo.
class FixtureProject : public AnalyzerWorld {
protected:
    FixtureProject()
    {
        logo = AddPicture(likPicture, QStringLiteral("Logo"), editortest::MapPicture());
        button = AddPicture(likPicture, QStringLiteral("Button"), editortest::MapPicture());
        deleted = AddPicture(likPicture, QStringLiteral("Old logo"), editortest::MapPicture());
        EXPECT_TRUE(w.items->DeleteItem(deleted));
        w.cache->InvalidateItems({});
        t1 = AddTopic(QStringLiteral("Main"));
        t2 = AddTopic(QStringLiteral("Second"));
        t3 = AddTopic(QStringLiteral("Web site"), tkLinkUrl);

        MlrRichEdit& v = NewEditor();
        const int link = LinkStyle(v);
        Add(v, Anchored(Run(QStringLiteral("Hello ")), QStringLiteral("top"), QStringLiteral("t-tag")), true); // 0
        Add(v, LinkRun(link, QStringLiteral("next"), TopicTarget(t2)));                                       // 6
        Add(v, Run(QStringLiteral(" end")));                                                                   // 10, end 14
        RichItem linkedVariable = Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName"));
        linkedVariable.tag = variable + QStringLiteral("#/") + kWeb + QStringLiteral("\\#");
        Add(v, linkedVariable, true);                         // 15
        Add(v, Run(QStringLiteral(" and\tmore")));            // 16
        Add(v, Picture(logo));                                // 25
        Add(v, Picture(logo));                                // 26, end 27
        RichItem hot = Picture(button);
        hot.linkTarget = QStringLiteral("navigation,next,,");
        Add(v, hot, true);                                                                    // 28
        Add(v, Run(QStringLiteral(" see ")));                                                 // 29
        Add(v, LinkRun(link, QStringLiteral("notes"), QStringLiteral("filelink,notes.txt,relative,"))); // 34
        Add(v, Marker(QStringLiteral("IF"), QStringLiteral("PDF")));                          // 39, end 40
        table = AddTable(v, 2, 2);
        AddToCell(v, table, 0, 0, Run(QStringLiteral("alpha cell")));
        nested = AddNestedTable(v, table, 0, 1, false);
        AddToCell(v, nested, 0, 0, Run(QStringLiteral("inner")));
        AddToCell(v, nested, 0, 0, Picture(logo));
        AddToCell(v, table, 1, 0, Anchored(Made<TMlrRVItemLibMovie>(movie, QStringLiteral("Intro video")), QStringLiteral("film")));
        AddToCell(v, table, 1, 1, Made<TMlrRVItemLibDocument>(document));
        AddToCell(v, table, 1, 1, Made<TMlrRVItemLibHtmlCode>(html));
        AddToCell(v, table, 1, 1, Made<TMlrRVItemLibSnippet>(snippet));
        AddToCell(v, table, 1, 1, TMlrRVItemImageMap(imageMap).item);
        Add(v, Run(QStringLiteral("Bye.")));
        Store(v, t1);
        main = &v;

        MlrRichEdit& v2 = NewEditor();
        Add(v2, Run(QStringLiteral("Back to ")), true);                                                     // 0
        Add(v2, LinkRun(LinkStyle(v2), QStringLiteral("the start"), TopicTarget(t1, QStringLiteral("top")))); // 8
        Add(v2, Run(QStringLiteral(" of it ")));
        Add(v2, Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName")));
        Store(v2, t2);

        alpha = AddKeyword(QStringLiteral("alpha"));
        beta = AddKeyword(QStringLiteral("beta"));
        gamma = AddKeyword(QStringLiteral("gamma"), alpha);
        topicsKeywords->AssociateTopicWithKeyword(t1, alpha);
        topicsKeywords->AssociateTopicWithKeyword(t2, alpha);
        topicsKeywords->AssociateTopicWithKeyword(t2, gamma);

        AddTemplate(QStringLiteral("html"), QStringLiteral("fancy"), QStringLiteral("Fancy"));
        AddTemplate(QStringLiteral("html"), QStringLiteral("default"), QStringLiteral("Default"));
        fancyBuild = builds->CreateBuild();
        builds->SetBuildKind(fancyBuild, QStringLiteral("html"));
        builds->SetBuildTemplate(fancyBuild, QStringLiteral("Fancy"));
        buildsMeta->SetItemMetaStringValue(fancyBuild, QStringLiteral("logo"), deleted);
        buildsMeta->SetItemMetaStringValue(fancyBuild, QStringLiteral("title"), logo); // not a picture setting
        defaultBuild = builds->CreateBuild();
        builds->SetBuildKind(defaultBuild, QStringLiteral("html"));
        buildsMeta->SetItemMetaStringValue(defaultBuild, QStringLiteral("logo"), logo);
    }

    QString logo, button, deleted, t1, t2, t3, alpha, beta, gamma, fancyBuild, defaultBuild;
    QTextTable* table = nullptr;
    QTextTable* nested = nullptr;
    MlrRichEdit* main = nullptr;
};

TEST_F(FixtureProject, ReportersGiveTheHandMadeTable)
{
    FiveReporters r;
    auto& [analyzer, counter, links, libraryItems, keywordsReporter, words] = r;
    libraryItems.IncludeOnly({1, 2, 3, 4, 5, 6, 7, 9});
    ASSERT_TRUE(analyzer.Analyze()) << w.debugLog->exceptions.join(QStringLiteral("; ")).toStdString();

    // Counts: characters of the runs ("\t" one), paragraph starts, the four link kinds of
    // Main and Second's topic link, the linked variable once as a link and once as a variable.
    EXPECT_EQ(counter.FCharacterCount, 14 + 9 + 10 + 10 + 5 + 4 + 8 + 9 + 7);
    EXPECT_EQ(counter.FLinkCount, 5);
    EXPECT_EQ(counter.FKeywordCount, 3);
    EXPECT_EQ(counter.FWordCount, 0);
    EXPECT_EQ(counter.FLibItemDocumentCount, 1);
    EXPECT_EQ(counter.FLibItemHtmlCodeCount, 1);
    EXPECT_EQ(counter.FLibItemMovieCount, 1);
    EXPECT_EQ(counter.FLibItemPictureCount, 4);
    EXPECT_EQ(counter.FLibItemVariableCount, 2);
    // Paragraphs: the world's four topics without content have one each; Main has its three,
    // the table, "Bye.", one per cell (the nested table's cell keeps its empty first
    // paragraph before the table), the nested table, "inner" and the empty paragraph after
    // the nested table; Second one.
    EXPECT_EQ(counter.FParagraphCount, 4 + (3 + 1 + 1 + 4 + 2 + 1) + 1);

    // Links in walk order (last item first), with their linear positions.
    const int film = table->cellAt(1, 0).firstPosition();
    const std::vector<TMlrAnalyzerReporterLinkInfo> expectedLinks{
        {QStringLiteral("notes"), QStringLiteral("filelink,notes.txt,relative,"), t1, 34},
        {button, QStringLiteral("navigation,next,,"), t1, 28}, // a picture's text is its library item id
        {QStringLiteral("ProductName"), kWeb, t1, 15},
        {QStringLiteral("next"), TopicTarget(t2), t1, 6},
        {QStringLiteral("the start"), TopicTarget(t1, QStringLiteral("top")), t2, 8},
    };
    EXPECT_EQ(links.FLinks, expectedLinks);
    const std::vector<TMlrAnalyzerReporterLinkInfo> expectedAnchors{
        {QStringLiteral("film"), QString(), t1, film},
        {QStringLiteral("top"), QStringLiteral("t-tag"), t1, 0},
    };
    EXPECT_EQ(links.FAnchors, expectedAnchors);

    // Library items: one entry per listed item, places per occurrence, build settings first.
    const QString inT1 = QStringLiteral("topic://") + t1;
    std::map<QString, QStringList> places{
        {logo, {QStringLiteral("build://") + defaultBuild, inT1, inT1, inT1}},
        {button, {inT1}},
        {variable, {inT1, QStringLiteral("topic://") + t2}},
        {movie, {inT1}},
        {document, {inT1}},
        {html, {inT1}},
        {snippet, {inT1}},
        {imageMap, {inT1}},
    };
    const TMlrLibraryItemsInfoArray listed = w.items->GetItemList({1, 2, 3, 4, 5, 6, 7, 9});
    EXPECT_EQ(libraryItems.FLibItemList.size(), listed.size() + 1);
    for (const TMlrLibraryItemsInfo& item : listed) {
        const TMlrAnalyzerReporterLibItemInfo expected{item.Id, item.Caption, item.Extension, item.Kind, item.Source, places[item.Id]};
        EXPECT_EQ(libraryItems.FLibItemList[item.Id], expected) << item.Caption.toStdString();
    }
    const TMlrAnalyzerReporterLibItemInfo broken{QString(), QStringLiteral("<Broken>"), QString(), 0, 0,
                                                 {QStringLiteral("build://") + fancyBuild}};
    EXPECT_EQ(libraryItems.FLibItemList[deleted], broken);

    // Keywords without the root, with their topics.
    const std::map<QString, TMlrAnalyzerReporterKeywordsInfo> expectedKeywords{
        {alpha, {alpha, QStringLiteral("alpha"), {t1, t2}}},
        {beta, {beta, QStringLiteral("beta"), {}}},
        {gamma, {gamma, QStringLiteral("gamma"), {t2}}},
    };
    EXPECT_EQ(keywordsReporter.FKeywordsList, expectedKeywords);

    // Words: Main's eleven and Second's six, all spelled right.
    EXPECT_EQ(words.FWordCount, 17);
    EXPECT_TRUE(words.FMisspelledWordList.empty());

    // An item of a kind left out is broken where it is used.
    libraryItems.IncludeOnly({likPicture});
    ASSERT_TRUE(analyzer.Analyze());
    const TMlrAnalyzerReporterLibItemInfo brokenVariable{QString(), QStringLiteral("<Broken>"), QString(), 0, 0,
                                                         {inT1, QStringLiteral("topic://") + t2}};
    EXPECT_EQ(libraryItems.FLibItemList[variable], brokenVariable);
    EXPECT_EQ(libraryItems.FLibItemList[logo].UsedInPlaces.size(), 4);
    EXPECT_EQ(libraryItems.FLibItemList.size(), w.items->GetItemList({likPicture}).size() + 7);

    EXPECT_EQ(analyzer.GetTopicCaptionForTopicId(t3), QStringLiteral("Web site"));
    EXPECT_EQ(analyzer.GetBuildCaptionForBuildId(fancyBuild), builds->GetBuildName(fancyBuild));
    EXPECT_EQ(analyzer.GetTopicCaptionForTopicId(QStringLiteral("nope")), QString());
}

} // namespace
} // namespace analyzertest
