// The capped HTML parse: documents that nest too deep are refused or cut at the cap, by
// the depth gumbo itself builds, while flat documents with many unclosed items, cells and
// paragraphs go through whole; markup that hides nesting from a simple count (ignored "/>",
// end tags a parser ignores, comments ended early, stray quotes) is measured as gumbo
// reads it.
#include "libs/platform/html/MlrHtmlParse.h"

#include <gtest/gtest.h>

using namespace mlr::html;

namespace {

// The deepest element of the tree, counted iteratively.
int TreeDepth(const GumboNode* aRoot)
{
    int deepest = 0;
    std::vector<std::pair<const GumboNode*, int>> stack{{aRoot, 1}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        deepest = std::max(deepest, depth);
        for (unsigned i = 0; i < node->v.element.children.length; ++i)
            stack.push_back({static_cast<const GumboNode*>(node->v.element.children.data[i]), depth + 1});
    }
    return deepest;
}

QString Text(const GumboNode* aRoot)
{
    QString text;
    std::vector<const GumboNode*> stack{aRoot};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT)
            text += QString::fromUtf8(node->v.text.text);
        else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
            for (unsigned i = node->v.element.children.length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode*>(node->v.element.children.data[i]));
    }
    return text;
}

} // namespace

TEST(HtmlParse, DeepDocumentsRefusedOrCutByTheDepthGumboBuilds)
{
    struct Case {
        const char* name;
        QByteArray html;
        bool tooDeep;
    };
    const Case cases[] = {
        {"contents file nesting 25,000 lists", QByteArray("<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"x\"></OBJECT>").repeated(25000), true},
        {"divs closed by an ignored slash", QByteArray("<div/>").repeated(25000), true},
        {"end tags a parser ignores behind an object", QByteArray("<div><object></div>").repeated(25000), true},
        {"nesting after an abrupt comment", "<!-->" + QByteArray("<span>").repeated(25000), true},
        {"nesting after a quote inside a value", "<p a=b\"c>" + QByteArray("<b>").repeated(25000), true},
        {"nesting in foreign content", "<svg>" + QByteArray("<g>").repeated(25000), true},
        {"a flat contents file of unclosed items",
         "<UL>" + QByteArray("<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"x\"></OBJECT>\n").repeated(20000) + "</UL>",
         false},
        {"a table whose cells leave a div open", "<table>" + QByteArray("<tr><td><div>cell").repeated(5000) + "</table>", false},
        {"unclosed paragraphs and self-closed SVG shapes",
         QByteArray("<p>text").repeated(5000) + "<svg>" + QByteArray("<path d=\"M0 0\"/>").repeated(5000) + "</svg>", false},
        {"script holding tags", "<script>" + QByteArray("<div>").repeated(25000) + "</script><p>after", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedHtml refused = ParseHtml(c.html + "<p>tail</p>", {.maxDepth = 400, .refuseTooDeep = true});
        EXPECT_EQ(refused.Ok(), !c.tooDeep);
        if (c.tooDeep)
            EXPECT_EQ(refused.Error(), QStringLiteral("The HTML nests elements more than 400 deep"));

        const ParsedHtml cut = ParseHtml(c.html + "<p>tail</p>");
        ASSERT_TRUE(cut.Ok());
        EXPECT_EQ(cut.Capped(), c.tooDeep);
        // The count a parser may reach beyond the cap: items and cells between the lists
        // and tables counted, and html, body.
        EXPECT_LE(TreeDepth(cut.Root()), 3 * 400);
        EXPECT_TRUE(Text(cut.Root()).endsWith(QLatin1String("tail"))) << "the text after the cut is kept";
    }
}

TEST(HtmlParse, ShallowDocumentComesThroughAsWritten)
{
    const QByteArray html = "<html><body><!-- a > b --><div class=\"x>y\"><p>one<p>two</div><br/><svg><rect/></svg>"
                            "<title>t</title></body></html>";
    bool tooDeep = true;
    EXPECT_EQ(CapHtmlNesting(html, 2, tooDeep), html);
    EXPECT_FALSE(tooDeep);
    const ParsedHtml parsed = ParseHtml(html);
    ASSERT_TRUE(parsed.Ok());
    EXPECT_FALSE(parsed.Capped());
    EXPECT_EQ(Text(parsed.Root()), QStringLiteral("onetwot"));
}
