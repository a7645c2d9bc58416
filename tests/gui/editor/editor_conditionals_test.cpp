// Preparing content for export: conditional sections removed for the running build (html
// and pdf test generators, builds with tags) and library items replaced by what they stand
// for, the result read back as HTML by Python's html.parser.
#include "ServicesWorld.h"

#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <QTextTable>

using namespace mlr::richtext;
using namespace editortest;

namespace {

// Checks two steps that change an editor's document in place: removing conditional sections and
// replacing library items. A test fills an editor, from short tokens or item by item, opens a
// Build so that a generator with the wanted kind and tags is running, and calls the editor
// service. The service takes the build from the running generator, not from an argument, so the
// Build must be alive during the call. Results are read back as item texts, plain text or HTML.
// Replacing adds library content on top of the same setup.
class Conditionals : public ServicesWorld {
protected:
    Conditionals()
    {
        // Both tags exist before a test names them in a build or a condition; NOSUCH in the cases
        // below is left out on purpose.
        tags->CreateTag(QStringLiteral("A"));
        tags->CreateTag(QStringLiteral("B"));
    }
    // A generator of the kind running a build with these tags, for the life of the scope.
    struct Build {
        // Creates a build, ties each tag to it and makes it the generator's current build. The run
        // scope is opened last, so the generator is already complete when it becomes the running
        // one.
        Build(Conditionals& aWorld, const QString& aKind, const QStringList& aTags) : generator(KindGenerator::Of(aKind))
        {
            const QString build = aWorld.builds->CreateBuild();
            for (const QString& tag : aTags)
                aWorld.buildsTags->AssociateBuildWithTag(build, tag);
            generator->GeneratorInfo().SetCurrentBuildId(build);
            // Each message is kept as its type number, a colon and the text, the form in which a
            // test looks it up. The handler holds a pointer to this Build, so the Build has to
            // stay where it was made.
            generator->OnLog = [this](TMlrGeneratorBase&, const QString& aText, TMlrGeneratorLogType aType) {
                lines << QStringLiteral("%1:%2").arg(int(aType)).arg(aText);
            };
            scope.emplace(*generator);
        }
        std::unique_ptr<KindGenerator> generator;
        // Optional because it can only be opened once the constructor body has set up the
        // generator. It is declared after the generator, so it is destroyed first and never
        // outlives what it refers to.
        std::optional<TMlrGeneratorBase::TRunScope> scope;
        QStringList lines;
    };
    // One paragraph per token: "IF:HTML" is a marker, anything else a run.
    void Fill(MlrRichEdit& anEdit, const QStringList& aTokens)
    {
        for (const QString& token : aTokens) {
            // The part before the colon is the operation, the part after it the condition: "IF
            // NOT:A,B" gives "IF NOT" and "A,B". END and ELSE have no colon and get an empty
            // condition. A token that starts with a colon stays a run.
            const qsizetype colon = token.indexOf(QLatin1Char(':'));
            const bool marker = token == QLatin1String("END") || token == QLatin1String("ELSE") || colon > 0;
            Add(anEdit, marker ? Marker(colon > 0 ? token.left(colon) : token, colon > 0 ? token.mid(colon + 1) : QString())
                               : Run(token),
                true);
        }
    }
};

TEST_F(Conditionals, SectionsFollowTheBuildTags)
{
    // A section whose condition fails loses its opening marker and its content, but the ELSE or
    // END that closes it stays. For "IF NOT:PDF", x, ELSE, y, END a pdf build drops the first two
    // and keeps ELSE, y, END; an html build keeps the first two and END, and drops ELSE and y.
    // With no END, as in the last case, the removal runs to the end of the document.
    struct Case {
        const char* name;
        QString kind;
        // A list such as A,B is met by one matching tag, so IF NOT A,B keeps its section only when
        // the build has neither A nor B. The generator kind counts as well: HTML and PDF match
        // with no build tag set.
        QStringList buildTags;
        QStringList document;
        QStringList kept; // run texts and marker operations
    } cases[] = {
        {"IF HTML in an html build", "html", {}, {"a", "IF:HTML", "b", "END", "c"}, {"a", "IF", "b", "END", "c"}},
        {"IF HTML in a pdf build", "pdf", {}, {"a", "IF:HTML", "b", "END", "c"}, {"a", "END", "c"}},
        {"IF NOT PDF / ELSE in a pdf build", "pdf", {}, {"IF NOT:PDF", "x", "ELSE", "y", "END"}, {"ELSE", "y", "END"}},
        {"IF NOT PDF / ELSE in an html build", "html", {}, {"IF NOT:PDF", "x", "ELSE", "y", "END"}, {"IF NOT", "x", "END"}},
        {"IF NOT A,B with a build tagged A", "html", {"A"}, {"IF NOT:A,B", "s", "END", "t"}, {"END", "t"}},
        {"IF NOT A,B with a build tagged B", "html", {"B"}, {"IF NOT:A,B", "s", "END", "t"}, {"END", "t"}},
        {"IF NOT A,B with an untagged build", "html", {}, {"IF NOT:A,B", "s", "END", "t"}, {"IF NOT", "s", "END", "t"}},
        {"IF A or B with a build tagged B", "pdf", {"B"}, {"IF:A,B", "s", "END"}, {"IF", "s", "END"}},
        {"a condition naming no tag", "html", {}, {"t", "IF:NOSUCH", "s"}, {"t"}},
    };
    for (const Case& c : cases) {
        MlrRichEdit& edit = NewEditor();
        Fill(edit, c.document);
        {
            // The inner block ends the run before the results are read and before the next case
            // starts its own.
            Build run(*this, c.kind, c.buildTags);
            editor->ProcessConditionalsForCurrentBuild(&edit);
        }
        EXPECT_EQ(Texts(edit), c.kept) << c.name;
        // Each token got its own paragraph, so an emptied paragraph left behind would make this
        // count too high.
        EXPECT_EQ(edit.Document().blockCount(), c.kept.size()) << c.name << ": whole paragraphs go";
    }
}

// The condition in the cell fails for an html build, so the cell's text would vanish if markers in
// tables were obeyed.
TEST_F(Conditionals, MarkersInCellsAndWithoutARunChangeNothing)
{
    MlrRichEdit& edit = NewEditor();
    Fill(edit, {"before"});
    QTextTable* t = AddTable(edit, 1, 1);
    AddToCell(edit, t, 0, 0, Marker(QStringLiteral("IF"), QStringLiteral("PDF")));
    AddToCell(edit, t, 0, 0, Run(QStringLiteral("in the cell")));
    Add(edit, Run(QStringLiteral("after"))); // in the paragraph that follows every table

    editor->ProcessConditionalsForCurrentBuild(&edit); // no generator: nothing
    {
        Build run(*this, QStringLiteral("html"), {});
        editor->ProcessConditionalsForCurrentBuild(&edit);
        // A widget that isn't an editor and a null pointer must both be accepted and leave the
        // document alone.
        QWidget plain;
        editor->ProcessConditionalsForCurrentBuild(&plain);
        editor->ProcessConditionalsForCurrentBuild(nullptr);
    }
    EXPECT_EQ(editor->GetContentAsText(&edit), QStringLiteral("before\r\nin the cell\r\nafter"));
}

// A merging caller puts END before and after each topic: a section the first topic leaves
// open ends with it and doesn't hide the next topic.
TEST_F(Conditionals, AnUnterminatedSectionEndsWithItsTopic)
{
    MlrRichEdit& source = NewEditor();
    Fill(source, {"IF:PDF", "printed only"});
    // The topics are stored as streams, since InsertTopicContent below gets only a topic id and
    // reads the content itself.
    w.topics->SetTopicContent(alpha, source.SaveToStream());
    MlrRichEdit& next = NewEditor();
    Fill(next, {"second topic"});
    w.topics->SetTopicContent(beta, next.SaveToStream());

    MlrRichEdit& merged = NewEditor();
    for (const QString& topic : {alpha, beta}) {
        Add(merged, Marker(QStringLiteral("END")), true);
        editor->InsertTopicContent(&merged, topic);
        Add(merged, Marker(QStringLiteral("END")), true);
    }
    Build run(*this, QStringLiteral("html"), {});
    editor->ProcessConditionalsForCurrentBuild(&merged);
    // Merged, the items are END, IF, "printed only", END, END, "second topic", END. The failed IF
    // takes only itself and "printed only" with it, up to the first topic's closing END. An END
    // with no open section is left in place, which gives the five items expected.
    EXPECT_EQ(Texts(merged), (QStringList{"END", "END", "END", "second topic", "END"}));
}

class Replacing : public Conditionals {
protected:
    Replacing()
    {
        // The snippet gets plain text, so that its replacement can be recognised in the HTML.
        w.items->SetItemExtension(snippet, QStringLiteral("txt"));
        w.items->SetItemContent(snippet, QByteArray("Keep the receipts."));
        w.items->SetItemExtension(document, QStringLiteral("rtf")); // and no content: it can't go in
        // Comes after the changes above, so that item data cached earlier isn't used in their
        // place.
        w.cache->InvalidateItems({});
    }
};

TEST_F(Replacing, VariablesBecomeTextLinksAndNumbersWhileADocumentFails)
{
    MlrRichEdit& edit = NewEditor();
    Add(edit, Run(QStringLiteral("Product: ")), true);
    Add(edit, Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName")));
    Add(edit, Run(QStringLiteral(". More: ")));
    RichItem linked = Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName"));
    // The tag holds the variable's id and, after it, a link to the second topic. Replacing the
    // variable must keep that link on the new text; the HTML check finds it as b.html.
    linked.tag = variable + QStringLiteral("#/topiclink,") + beta + QStringLiteral(",,\\#");
    Add(edit, linked);
    Add(edit, Run(QStringLiteral(". Page ")), true);
    // This variable must turn into a page number item and not into text; the loop below counts it.
    Add(edit, Made<TMlrRVItemLibVariable>(QStringLiteral("F8E10321CC6B4D6D981EB13776E2AA16"), QStringLiteral("Page")));
    // Placed before the snippet and the separator, so the test also shows that a failed item
    // doesn't stop the ones after it.
    Add(edit, Made<TMlrRVItemLibDocument>(document), true);
    Add(edit, Made<TMlrRVItemLibSnippet>(snippet), true);
    TMlrRVItemInvisibleTopicSeparator separator(alpha, 0);
    Add(edit, separator.item);

    Build run(*this, QStringLiteral("html"), {});
    // One failed item is enough for false, although the others have been replaced.
    EXPECT_FALSE(editor->ReplaceLibraryItems(&edit)) << "the document item has no content to insert";
    EXPECT_EQ(w.topics->GetCurrentTopic(), alpha) << "the separator made its topic current";
    EXPECT_TRUE(run.lines.contains(QStringLiteral("%1:Updating topic \"Alpha\"").arg(int(ltVolatile)))) << run.lines.join("\n").toStdString();

    RichItems items = edit.Items();
    int numbers = 0, placeholders = 0;
    for (int i = 0; i < items.Count(); ++i) {
        const RichItem item = items.Item(i);
        numbers += item.styleNo == kMlrStylePageNumber;
        // Only variables and snippets are counted: none may be left, while the document item
        // failed and isn't part of this check.
        placeholders += item.styleNo == kMlrStyleLibVariable || item.styleNo == kMlrStyleLibSnippet;
    }
    EXPECT_EQ(numbers, 1);
    EXPECT_EQ(placeholders, 0);

    QString css;
    const QString html = editor->GetContentAsHtml(&edit, css);
    QTemporaryDir dir;
    QFile out(dir.filePath("page.html"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(html.toUtf8());
    // Closing writes out what is still buffered, before another process reads the file.
    out.close();
    // The script prints the link targets joined by a bar, then the text on a single line. Text
    // pieces are joined without a separator, so a sentence that runs across a link is still found
    // whole.
    const auto r = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral("-c"),
                                        QStringLiteral("import sys\n"
                                                       "from html.parser import HTMLParser\n"
                                                       "class P(HTMLParser):\n"
                                                       "    links, text = [], []\n"
                                                       "    def handle_starttag(self, tag, attrs):\n"
                                                       "        if tag == 'a': self.links.append(dict(attrs).get('href'))\n"
                                                       "    def handle_data(self, data): self.text.append(data)\n"
                                                       "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                                                       "print('|'.join(p.links)); print(''.join(p.text).replace('\\n', ' '))\n"),
                                        out.fileName()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
    // An exact match, so there is one link in the page and the plain variable got none.
    EXPECT_EQ(lines.value(0), QStringLiteral("b.html")) << html.toStdString();
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral("Product: Harbor Ledger. More: Harbor Ledger"))) << lines.value(1).toStdString();
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral("Keep the receipts."))) << lines.value(1).toStdString();
}

// With no editor there is no item that could fail, so the answer is true, unlike the false for the
// document item above.
TEST_F(Replacing, ANonEditorIsTrue)
{
    QWidget plain;
    EXPECT_TRUE(editor->ReplaceLibraryItems(&plain));
    EXPECT_TRUE(editor->ReplaceLibraryItems(nullptr));
}

} // namespace
