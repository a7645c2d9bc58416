// "mlr5 PROJECT build" on pdf builds, judged by independent readers: pdftotext (text per
// page), pdfinfo (information, page size, encryption), pdfimages (picture sizes) and
// qpdf's JSON (outline, link annotations, viewer settings).
#include "tests/libs/generation/report/ReportWorld.h"
#include "tests/support/TestSupport.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <map>
#include <set>

using namespace gentest;
using namespace mlr::richtext;

namespace {

// Runs a reader and hands back its standard output as text. A non-zero exit is a non-fatal
// failure, so the caller goes on with whatever was printed, perhaps nothing, and its own checks
// may then fail as well.
QString Tool(const QString& program, const QStringList& args)
{
    const auto r = mlrtest::RunProgram(program, args);
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << " " << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

// Pages count from 1; the same number for -f and -l limits the output to that page. -layout keeps
// the visual lines together, so a contents line comes out as caption, dots and page number in one
// row, which TocLines needs.
QString PageText(const QString& pdf, int page)
{
    return Tool("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
}

// The top of the first word of that text on the page (points), -1 when it isn't there.
double WordTop(const QString& pdf, int page, const QString& word)
{
    // With -bbox pdftotext writes one element per word with its box, so the argument must be a
    // single word: a phrase with a space would not match.
    const QString xml = Tool("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    // The closing tag right behind the escaped text makes it match a whole word, so "Intro"
    // doesn't match a longer word that starts with it.
    const QRegularExpression re(R"re(<word xMin="[\d.]+" yMin="([\d.]+)"[^>]*>)re" + QRegularExpression::escape(word) + "</word>");
    const auto m = re.match(xml);
    // -1 can't be told from a position by a comparison of two results: two missing words would
    // look equally high. The caller therefore also checks that the value is above 0.
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}


// The outline, links and catalog of a PDF as qpdf's JSON gives them.
struct PdfFacts {
    // The outline tree is stored flat, a parent before its children; depth (0 at the top) is what
    // keeps the nesting.
    struct Bookmark {
        int depth = 0;
        QString title;
        int page = 0;
    };
    // A link whose target isn't found as a page array or a URI keeps destPage 0 and an empty uri.
    struct Link {
        int page = 0;     // where the area lies
        int destPage = 0; // 0 for a URI
        QString uri;
    };
    std::vector<Bookmark> outline;
    std::vector<Link> links;
    QJsonObject catalog;
    int pages = 0;

    // qpdf's JSON marks text strings with "u:", so "u:1 Intro" becomes "1 Intro". Values without
    // the mark, such as names and the outline's titles, pass unchanged.
    static QString Str(const QJsonValue& v) { return v.toString().startsWith("u:") ? v.toString().mid(2) : v.toString(); }

    explicit PdfFacts(const QString& pdf)
    {
        const QJsonObject j = QJsonDocument::fromJson(Tool("qpdf", {"--json=2", pdf}).toUtf8()).object();
        // In version 2 of the JSON the "qpdf" entry is a pair: a header first, then the map of the
        // file's objects.
        const QJsonObject objects = j["qpdf"].toArray()[1].toObject();
        // Follows a reference: "7 0 R" is looked up under the key "obj:7 0 R". An unknown
        // reference gives an empty object, so the reads after it give empty values and nothing
        // crashes.
        const auto value = [&](const QString& ref) { return objects["obj:" + ref].toObject()["value"].toObject(); };
        // Destinations name a page by its object reference; this turns the reference into the page
        // number, from 1.
        std::map<QString, int> pageOf;
        for (const QJsonValue& p : j["pages"].toArray())
            pageOf[p["object"].toString()] = p["pageposfrom1"].toInt();
        // Counted before the links are read, because the pageOf[...] lookup there adds an entry
        // for a reference it doesn't know and would raise the count.
        pages = static_cast<int>(pageOf.size());
        // A std::function because the lambda calls itself for the children. Pushing the item
        // before walking its kids gives the reading order the tests compare with.
        std::function<void(const QJsonArray&, int)> walk = [&](const QJsonArray& items, int depth) {
            for (const QJsonValue& o : items) {
                outline.push_back({depth, Str(o["title"]), o["destpageposfrom1"].toInt()});
                walk(o["kids"].toArray(), depth + 1);
            }
        };
        walk(j["outlines"].toArray(), 0);
        for (const QJsonValue& p : j["pages"].toArray()) {
            const QJsonObject page = value(p["object"].toString());
            for (const QJsonValue& a : page["/Annots"].toArray()) {
                // PDF allows an annotation, and its action below, to be written in place or as a
                // reference to another object; a string here is such a reference.
                const QJsonObject annot = a.isString() ? value(a.toString()) : a.toObject();
                if (annot["/Subtype"].toString() != "/Link")
                    continue;
                Link link{p["pageposfrom1"].toInt()};
                const QJsonObject action = annot["/A"].isString() ? value(annot["/A"].toString()) : annot["/A"].toObject();
                // An internal link holds its target either directly in /Dest or in the /D of its
                // action, so the second is tried when the first is empty and the action isn't a
                // URI.
                QJsonArray dest = annot["/Dest"].toArray();
                if (action["/S"].toString() == "/URI")
                    link.uri = Str(action["/URI"]);
                else if (dest.isEmpty())
                    dest = action["/D"].toArray();
                // The first element of a destination array is the page's reference; the rest is
                // the position on that page, which is not kept.
                if (!dest.isEmpty())
                    link.destPage = pageOf[dest[0].toString()];
                links.push_back(link);
            }
        }
        // The trailer sits in the same map under its own key without "obj:", so it is read
        // directly; its /Root leads to the catalog with the viewer settings.
        const QJsonObject trailer = objects["trailer"].toObject()["value"].toObject();
        catalog = value(trailer["/Root"].toString());
    }
};

// The expectations rest on these values: the numbering formats give "2", "2.2" and "2.2.1", the
// page break starts a level 1 topic on a new page, and the 0 for the first and even footers lets
// their own parts be used instead of the default one.
const char* kBookInfo = "[config]\nname=Book\nextension=pdf\nPageSize=A4\n"
                        "[level1]\nNumberingFormat=n\nPageBreakBefore=1\nSize=20\nBold=1\n"
                        "[level2]\nNumberingFormat=n.n\nSize=16\n[level3]\nNumberingFormat=n.n.n\nSize=13\n"
                        "[toclevel1]\nNumberingFormat=n\n[toclevel2]\nNumberingFormat=n.n\nIndentLeft=20\n"
                        "[toclevel3]\nNumberingFormat=n.n.n\nIndentLeft=40\n"
                        "[HeadersAndFooters]\nheader-FirstAsDefault=1\nheader-EvenAsDefault=1\n"
                        "footer-FirstAsDefault=0\nfooter-EvenAsDefault=0\n";

// One project with a build per case, made once for the suite. The tests run the program on a build
// by name and read the file it leaves, so a test has to run the build it looks at itself; the
// output folder is shared between them.
class PdfBuild : public ReportBuildTest {
protected:
    static void SetUpTestSuite()
    {
        // The base sets up the generation world first; s_keep must exist before the paths below
        // are made from it, and the base's teardown deletes it.
        ReportBuildTest::SetUpTestSuite();
        s_keep = new QTemporaryDir();
        const QString user = s_keep->filePath("user");
        WriteFile(user + "/pdf/book/template.info", kBookInfo);
        WriteFile(user + "/pdf/book/cover.mlc", Part("COVER PAGE"));
        WriteFile(user + "/pdf/book/footer-default.mlc", Part("DEFAULT FOOTER"));
        WriteFile(user + "/pdf/book/footer-first.mlc", Part("FIRST FOOTER"));
        WriteFile(user + "/pdf/book/footer-even.mlc", Part("EVEN FOOTER"));
        WriteFile(user + "/pdf/wide/template.info", "[config]\nname=Wide\nLandscape=1\nPageSize=A4\n");
        // Breaks before level 3 alone: Deep Step is the one topic that deep, so its heading is the
        // one to look for at the top of a page.
        WriteFile(user + "/pdf/breaks/template.info", "[config]\nname=Breaks\n[level3]\nPageBreakBefore=1\n");
        WriteFile(user + "/pdf/noroom/template.info", "[config]\nname=NoRoom\nMarginLeft=500\nMarginRight=500\n");

        GenWorld w;
        s_project = s_keep->filePath("Book.mlr");
        EXPECT_TRUE(w.projects->CopyProject(s_project, true));
        w.projects->SetProjectTitle("Fixture Book");
        w.projects->SetProjectAuthor("Fixture Author");
        w.projects->SetProjectSummary("Fixture Summary");
        // Five times as wide as high and far wider than a page at its natural size, so the build
        // has to scale it. The 2000 x 400 pixels are also how the picture is found again in
        // pdfimages' list.
        const QString picture = AddPicture(w, QSize(2000, 400), "Wide picture");
        EXPECT_FALSE(picture.isEmpty());
        // The tree gives the numbers the tests expect: Intro 1, Setup 2, Hidden Part 2.1, Install
        // 2.2, Deep Step 2.2.1, Empty Topic 3, Web Topic 4, Last Words 5. Adding or moving a topic
        // here changes them.
        const QString intro = w.AddTopic("Intro");
        const QString setup = w.AddTopic("Setup");
        const QString hidden = w.AddTopic("Hidden Part", setup);
        const QString install = w.AddTopic("Install", setup);
        const QString deep = w.AddTopic("Deep Step", install);
        const QString empty = w.AddTopic("Empty Topic");
        const QString url = w.AddTopic("Web Topic");
        const QString last = w.AddTopic("Last Words");
        w.topics->SetTopicVisibility(hidden, tvHiddenInToc);
        w.topics->SetTopicKind(empty, tkEmpty);
        w.topics->SetTopicKind(url, tkLinkUrl);
        w.topics->SetTopicUrlLink(url, "https://example.org/web");
        // The false values keep the linked runs in the first paragraph. The third field of a
        // topiclink is the anchor: Inst exists in Install, Missing doesn't, so of the three linked
        // runs two must become links. The last piece is the picture alone.
        w.topics->SetTopicContent(intro, Content({{"Intro text. "},
                                                 {"Go to the anchor", "topiclink," + install + ",Inst,", {}, {}, false},
                                                 {" or nowhere", "topiclink," + install + ",Missing,", {}, {}, false},
                                                 {" or the web", "urltopic,https://example.org/page,,", {}, {}, false},
                                                 {{}, {}, {}, picture}}));
        w.topics->SetTopicContent(setup, Content({{"Setup text."}}));
        w.topics->SetTopicContent(hidden, Content({{"Hidden from the table of contents."}}));
        // Sixty paragraphs stand between the heading and the anchor, so once a page break lies
        // between them a link to the topic's start can be told from one to the anchor.
        std::vector<Piece> installText;
        for (int i = 0; i < 60; ++i)
            installText.push_back({QString("Install paragraph %1 with some words to fill the page.").arg(i)});
        // The third value is the checkpoint's name and must be the same as in the link from Intro.
        installText.push_back({"The install anchor.", {}, "Inst"});
        w.topics->SetTopicContent(install, Content(installText));
        w.topics->SetTopicContent(deep, Content({{"Deep text."}}));
        w.topics->SetTopicContent(last, Content({{"Last text."}}));
        w.builds->SetBuildKind(w.build, "pdf");
        w.builds->SetBuildName(w.build, "Plain");
        w.builds->SetBuildTemplate(w.build, "Book");
        w.builds->SetBuildOutput(w.build, s_keep->filePath("out/Plain.pdf"));
        // One build per case; the settings go to its build meta.
        const auto build = [&](const QString& name, const QString& tmpl, const std::map<QString, QString>& meta) -> QString {
            // The output is named after the build, which is what Out() counts on. The id is
            // returned for a caller that wants to change the build afterwards.
            const QString id = w.builds->CreateBuild();
            w.builds->SetBuildKind(id, "pdf");
            w.builds->SetBuildName(id, name);
            w.builds->SetBuildTemplate(id, tmpl);
            w.builds->SetBuildOutput(id, s_keep->filePath("out/" + name + ".pdf"));
            for (const auto& [k, v] : meta)
                w.buildsMeta->SetItemMetaStringValue(id, k, v);
            return id;
        };
        build("Default", "Default", {});
        build("BothHidden", "Book", {{"HideToc", "1"}, {"HideCoverPage", "1"}});
        build("NoCover", "Book", {{"HideCoverPage", "1"}});
        build("OneLevel", "Book", {{"TocMaxLevels", "1"}});
        // Page layout and page mode are set together with the missing bookmarks to see that the
        // layout still reaches the catalog while the mode gives way.
        build("NoBookmarks", "Book", {{"DoNotGenerateBkm", "1"}, {"PdfPageLayout", "2"}, {"PdfPageMode", "1"}});
        build("Wide", "Wide", {});
        build("Breaks", "Breaks", {});
        build("NoRoom", "NoRoom", {});
        build("Locked", "Book", {{"PdfEncrypted", "1"}, {"PdfUserPwd", "u1"}, {"PdfOwnerPwd", "Own3rSecret"}, {"PdfPermPrint", "0"}});
        // The characters of this password are the reason the build has to fail; the rest of its
        // settings are ordinary.
        const QString japanese = build("Japanese", "Book", {{"PdfEncrypted", "1"}, {"PdfUserPwd", "日本"}});
        // A failing build over the output of another: the earlier file must stay whole.
        w.builds->SetBuildOutput(japanese, s_keep->filePath("out/Plain.pdf"));
        // The builds run in a separate process that opens the project from disk, so it must be
        // saved and closed before the first one.
        w.projects->SaveProject();
        w.projects->CloseProject();
        // The program learns of the template folder through the saved settings, not through an
        // argument; the suite's teardown clears the path again.
        w.settings->SetTemplatesUserPath(user);
        w.settings->SaveToRegistry();
    }
    // The exit code is left for the caller to judge, since some cases expect the build to fail.
    static mlrtest::ProcessResult Build(const QString& only)
    {
        return mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {s_project, "build", "-s", "-only=" + only}, {"QT_QPA_PLATFORM="});
    }
    // The Japanese build is the exception: its output was redirected to Plain's file.
    static QString Out(const QString& name) { return s_keep->filePath("out/" + name + ".pdf"); }
};

// The table of contents: "number caption ..... page" lines.
struct TocLine {
    // The caption includes the number in front, such as "2.2 Install".
    QString caption;
    int page = 0;
};
std::vector<TocLine> TocLines(const QString& text)
{
    std::vector<TocLine> lines;
    // The caption ends at the first run of three or more dots, so the single dots of "2.2.1 Deep
    // Step ...... 5" stay in the caption and 5 is the page. Lines without a leader and a number at
    // the end, such as the title, don't match.
    static const QRegularExpression line(R"(^\s*(\S.*?)\s*\.{3,}\s*(\d+)\s*$)", QRegularExpression::MultilineOption);
    for (auto m = line.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        lines.push_back({match.captured(1), match.captured(2).toInt()});
    }
    return lines;
}

} // namespace

// Reads the contents from the second page, then checks the headings, links and bookmarks against
// it. The steps build on each other: toc gives the pages to look at, and its first line tells
// where Intro is.
TEST_F(PdfBuild, TheBookHasItsContentsLinksOutlineAndFooters)
{
    const auto r = Build("Plain");
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QString pdf = Out("Plain");
    EXPECT_EQ(mlrtest::RunProgram("qpdf", {"--check", pdf}).exitCode, 0);
    const QString info = Tool("pdfinfo", {pdf});
    for (const char* expected : {"Fixture Book", "Fixture Author", "Fixture Summary", "Manulore 5", "(A4)"})
        EXPECT_TRUE(info.contains(expected)) << expected << "\n" << info.toStdString();
    const PdfFacts facts(pdf);

    // Every line's page holds its heading (numbered as the line), and its link goes there.
    EXPECT_TRUE(PageText(pdf, 1).contains("COVER PAGE"));
    // The cover takes page 1, so the contents are on page 2; the project is small enough for them
    // to fit there.
    const std::vector<TocLine> toc = TocLines(PageText(pdf, 2));
    ASSERT_FALSE(toc.empty());
    // The leaders are in the lines' own font, the first line's too (its leader once took
    // the title's larger font): every run of dots is as tall as the others.
    const QString boxes = Tool("pdftotext", {"-bbox", "-f", "2", "-l", "2", pdf, "-"});
    // Matches words made of dots alone and takes their top and bottom, the height being the
    // difference.
    static const QRegularExpression dots(R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">\.{5,}</word>)re");
    std::vector<double> heights;
    for (auto m = dots.globalMatch(boxes); m.hasNext();) {
        const auto match = m.next();
        heights.push_back(match.captured(2).toDouble() - match.captured(1).toDouble());
    }
    // One leader for each line found, or the comparison would skip some. As toc isn't empty, it
    // also keeps the iterators dereferenced below valid.
    ASSERT_EQ(heights.size(), toc.size());
    EXPECT_LT(*std::max_element(heights.begin(), heights.end()) - *std::min_element(heights.begin(), heights.end()), 0.5);
    QStringList captions;
    for (const TocLine& l : toc) {
        captions << l.caption;
        if (l.caption != "3 Empty Topic") // no heading, only its place
            EXPECT_TRUE(PageText(pdf, l.page).contains(l.caption)) << l.caption.toStdString() << " on page " << l.page;
        // Looks for some link on page 2 with the right target page; captions that start on one
        // page can be satisfied by the same link.
        EXPECT_TRUE(std::any_of(facts.links.begin(), facts.links.end(), [&](const auto& k) { return k.page == 2 && k.destPage == l.page; }))
            << l.caption.toStdString();
    }
    // The hidden topic has no line but keeps its heading and number; URL topics have no
    // line, empty topics have one (and no heading).
    EXPECT_EQ(captions, QStringList({"1 Intro", "2 Setup", "2.2 Install", "2.2.1 Deep Step", "3 Empty Topic", "5 Last Words"}));
    // Starts behind the cover and the contents, because the contents do name Empty Topic and would
    // spoil the check that the body doesn't.
    QString body;
    for (int p = 3; p <= facts.pages; ++p)
        body += PageText(pdf, p);
    EXPECT_TRUE(body.contains("2.1 Hidden Part"));
    EXPECT_FALSE(body.contains("Empty Topic"));
    EXPECT_FALSE(body.contains("Web Topic"));

    // Bookmarks: one per topic shown in the table of contents, nested, on its start page.
    std::vector<std::pair<int, QString>> outline;
    for (const auto& b : facts.outline) {
        outline.emplace_back(b.depth, b.title);
        // Empty and URL topics have a bookmark but no heading, so there is no title to find on the
        // page.
        if (b.title != "3 Empty Topic" && b.title != "4 Web Topic")
            EXPECT_TRUE(PageText(pdf, b.page).contains(b.title)) << b.title.toStdString();
    }
    // URL and empty topics are in the tree of bookmarks, at the place of their separator.
    const std::vector<std::pair<int, QString>> expected = {{0, "1 Intro"}, {0, "2 Setup"}, {1, "2.2 Install"}, {2, "2.2.1 Deep Step"},
                                                           {0, "3 Empty Topic"}, {0, "4 Web Topic"}, {0, "5 Last Words"}};
    // Hidden Part has no bookmark, yet Install keeps 2.2: the numbers come from the tree and not
    // from what is shown.
    EXPECT_EQ(outline, expected);

    // Links in the text: to the anchor's page, none for a missing anchor, one URI.
    int anchorPage = 0;
    // The anchor's page is found by its text rather than fixed, so a change of font or spacing
    // doesn't break the test.
    for (int p = 1; p <= facts.pages; ++p)
        if (PageText(pdf, p).contains("The install anchor."))
            anchorPage = p;
    int introPage = toc[0].page;
    std::vector<PdfFacts::Link> introLinks;
    for (const auto& k : facts.links)
        if (k.page == introPage)
            introLinks.push_back(k);
    // Three runs carry a link, but the one to the missing anchor must leave no area. The count is
    // asserted because the elements are indexed next.
    ASSERT_EQ(introLinks.size(), 2u) << introPage;
    EXPECT_EQ(introLinks[0].destPage, anchorPage);
    EXPECT_EQ(introLinks[1].uri, "https://example.org/page");
    EXPECT_FALSE(QString::fromUtf8(r.out).contains("[Warning]")) << r.out.toStdString();

    // Footers: the first page's on the cover, the even one on 2, 4, ...
    EXPECT_TRUE(PageText(pdf, 1).contains("FIRST FOOTER"));
    // Parity goes by the physical page with the cover as 1, so the contents on page 2 get the even
    // footer and Intro on page 3 the default one.
    for (int p = 2; p <= facts.pages; ++p)
        EXPECT_TRUE(PageText(pdf, p).contains(p % 2 == 0 ? "EVEN FOOTER" : "DEFAULT FOOTER")) << p;

    // The picture is scaled into the column, its proportions kept: the same resolution
    // both ways, above the 96 dpi of its natural size.
    const QStringList images = Tool("pdfimages", {"-list", pdf}).split('\n').filter(QRegularExpression(R"(\b2000\s+400\b)"));
    ASSERT_EQ(images.size(), 1) << Tool("pdfimages", {"-list", pdf}).toStdString();
    // Columns 12 and 13 of the list, counted from 0, are the horizontal and vertical resolution;
    // equal values mean the proportions were kept.
    const QStringList f = images[0].simplified().split(' ');
    EXPECT_EQ(f[12], f[13]);
    // A4 is about 8.27 inches wide, so 2000 pixels within that width give at least 2000 / 8.27,
    // about 241 ppi. At 96 dpi the picture would be nearly 21 inches wide and run off the page.
    EXPECT_GT(f[12].toInt(), 200);
}

TEST_F(PdfBuild, DefaultTemplateHasNoPartsOnTheCoverAndPageNumbersAfter)
{
    ASSERT_EQ(Build("Default").exitCode, 0);
    const QString pdf = Out("Default");
    const PdfFacts facts(pdf);
    ASSERT_GE(facts.pages, 3);
    EXPECT_FALSE(PageText(pdf, 1).contains("Page "));
    // The cover has no number but is counted: the second page says "Page 2", and the total is the
    // file's full page count.
    for (int p = 2; p <= facts.pages; ++p) {
        const QString text = PageText(pdf, p);
        EXPECT_TRUE(text.contains(QString("Page %1 of %2").arg(p).arg(facts.pages))) << text.toStdString();
        EXPECT_TRUE(text.contains("Fixture Book")) << p;
    }
}

// Each case names a build and a check that gets the path of its file and the facts read from it. A
// failed build ends the whole test, while an ASSERT inside a check leaves just that check.
TEST_F(PdfBuild, SettingsOfTheBuildShapeTheDocument)
{
    struct Case {
        const char* build;
        std::function<void(const QString& pdf, const PdfFacts& facts)> check;
    };
    const std::vector<Case> cases = {
        {"BothHidden",
         [](const QString& pdf, const PdfFacts&) {
             const QString first = PageText(pdf, 1);
             EXPECT_TRUE(first.trimmed().startsWith("1 Intro")) << first.toStdString();
             EXPECT_TRUE(first.contains("FIRST FOOTER"));
             // The heading is at the top of the text, as on a page it starts after a
             // break: the markers before it take no line of their own.
             const QString plain = Out("Plain");
             // Built here again for the comparison, so that the case also works when the test runs
             // alone.
             ASSERT_EQ(Build("Plain").exitCode, 0);
             // In Plain the cover and the contents come first, so Intro is on page 3; here it is
             // on page 1. Both tops are in points and may differ by half a point.
             EXPECT_NEAR(WordTop(pdf, 1, "Intro"), WordTop(plain, 3, "Intro"), 0.5);
             EXPECT_GT(WordTop(pdf, 1, "Intro"), 0);
         }},
        {"NoCover",
         [](const QString& pdf, const PdfFacts&) {
             EXPECT_TRUE(PageText(pdf, 1).contains("Table of contents"));
             // The first footer goes with the first page of the document, whatever is on it:
             // without a cover the contents get it.
             EXPECT_TRUE(PageText(pdf, 1).contains("FIRST FOOTER"));
             EXPECT_TRUE(PageText(pdf, 2).contains("1 Intro"));
         }},
        {"OneLevel",
         [](const QString& pdf, const PdfFacts& facts) {
             QStringList captions;
             for (const TocLine& l : TocLines(PageText(pdf, 2)))
                 captions << l.caption;
             EXPECT_EQ(captions, QStringList({"1 Intro", "2 Setup", "3 Empty Topic", "5 Last Words"}));
             EXPECT_EQ(facts.outline.size(), 7u); // deeper topics keep their bookmarks
         }},
        {"NoBookmarks",
         [](const QString&, const PdfFacts& facts) {
             EXPECT_TRUE(facts.outline.empty());
             EXPECT_EQ(facts.catalog["/PageLayout"].toString(), "/TwoColumnLeft");
             // The bookmarks panel was asked for, but there is no outline to show.
             EXPECT_EQ(facts.catalog["/PageMode"].toString(), "/UseNone");
         }},
        {"Wide", [](const QString& pdf, const PdfFacts&) { EXPECT_TRUE(Tool("pdfinfo", {pdf}).contains("842 x 595")); }},
        {"Breaks",
         [](const QString& pdf, const PdfFacts& facts) {
             bool found = false;
             for (int p = 1; p <= facts.pages; ++p) {
                 // Empty lines are dropped so that the first entry is the first text on the page.
                 // This template sets no numbering, hence the bare caption.
                 const QStringList lines = PageText(pdf, p).split('\n', Qt::SkipEmptyParts);
                 if (!lines.isEmpty() && lines[0].trimmed() == "Deep Step")
                     found = true;
             }
             EXPECT_TRUE(found);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        const auto r = Build(c.build);
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
        c.check(Out(c.build), PdfFacts(Out(c.build)));
    }
}

// First a locked build with both logs on, then two builds that must fail: one over an existing
// file, which has to stay as it was, and one with no earlier file, which must leave none.
TEST_F(PdfBuild, EncryptionAndFailuresLeaveNoPasswordAndNoBrokenFile)
{
    // The run's log file and the developer's debug log are both on: neither may hold a
    // password, nor may the console.
    QTemporaryDir home;
    const QString runLog = home.filePath("run.log");
    const QString debugLog = home.filePath("debug.log");
    ASSERT_TRUE(QDir().mkpath(home.filePath("Documents/Manulore/Log")));
    {
        // The block closes the file, and so writes it out, before the program starts and reads it.
        QFile sic(home.filePath("Documents/Manulore/Log/ConfigClient.sic"));
        ASSERT_TRUE(sic.open(QIODevice::WriteOnly));
        sic.write("enabled = true\nfile = " + debugLog.toUtf8() + "\n");
    }
    // HOME and the documents folder point into the temporary folder, so the program finds the log
    // configuration written above and the user's own is not touched.
    const auto locked = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {s_project, "-log=" + runLog, "build", "-only=Locked"},
                                            {"QT_QPA_PLATFORM=", "HOME=" + home.path(), "XDG_DOCUMENTS_DIR=" + home.filePath("Documents")});
    ASSERT_EQ(locked.exitCode, 0) << locked.out.toStdString();
    const QString info = Tool("pdfinfo", {"-upw", "u1", Out("Locked")});
    EXPECT_TRUE(info.contains("print:no")) << info.toStdString();
    EXPECT_TRUE(info.contains("algorithm:AES")) << info.toStdString();
    // The user password is so short that it could turn up by chance inside a longer word or
    // number; the word boundaries rule that out.
    const QRegularExpression userPassword(QStringLiteral("\\bu1\\b"));
    const struct {
        const char* what;
        QString text;
    } places[] = {
        {"console", QString::fromUtf8(locked.out + locked.err)},
        {"run log", QString::fromUtf8(mlrtest::ReadFile(runLog))},
        {"debug log", QString::fromUtf8(mlrtest::ReadFile(debugLog))},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.what);
        EXPECT_FALSE(place.text.isEmpty()) << "nothing was written, so nothing was checked";
        EXPECT_FALSE(place.text.contains("Own3rSecret"));
        EXPECT_FALSE(place.text.contains(userPassword)) << place.text.toStdString();
    }

    // Plain is built first so that there is a good file at the path the failing build writes to;
    // the hashes before and after show whether a byte of it changed.
    ASSERT_EQ(Build("Plain").exitCode, 0);
    const QByteArray before = QCryptographicHash::hash(ReadFile(Out("Plain")), QCryptographicHash::Md5);
    const auto japanese = Build("Japanese");
    EXPECT_EQ(japanese.exitCode, 1);
    EXPECT_EQ(QCryptographicHash::hash(ReadFile(Out("Plain")), QCryptographicHash::Md5), before);
    EXPECT_TRUE(QString::fromUtf8(japanese.out).contains("The PDF password contains characters that PDF encryption can't hold."))
        << japanese.out.toStdString();

    const auto noRoom = Build("NoRoom");
    EXPECT_EQ(noRoom.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(noRoom.out).contains("The page settings of the template leave no room for text."));
    EXPECT_FALSE(QFileInfo::exists(Out("NoRoom")));
}

TEST_F(PdfBuild, AnOutputThatIsAFolderFails)
{
    // An earlier case of the suite may have built the file there.
    QFile::remove(Out("Wide"));
    // Makes a folder with the very name of the output file, so the program can't open it for
    // writing.
    ASSERT_TRUE(QDir().mkpath(Out("Wide")));
    const auto r = Build("Wide");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains("An error occurred while starting the PDF generator. Make sure the file is not already in use."))
        << r.out.toStdString();
    EXPECT_TRUE(QFileInfo(Out("Wide")).isDir());
    // Cleared away so that another build of Wide, in a repeated or reordered run, can write its
    // file there.
    QDir(Out("Wide")).removeRecursively();
}
