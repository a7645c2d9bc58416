// The HTML export pipeline through the real writer: topics exported one by one and cut
// into pieces that a template prints, with the edge cases of links, pictures, style sheets,
// conditional sections, link formats and HTML code items that write markup verbatim.
#include "HtmlWorld.h"

#include "libs/content/TMlrTemplates.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace htmltest {
namespace {

using gentest::LogLines;

// An empty subclass, so the tests here get a suite name of their own while they share the
// HtmlPipelineTest fixture. The tests create their HtmlWorld themselves, and do so inside the case
// loop where a case changes variables, templates or item content.
class HtmlPipeline : public HtmlPipelineTest {};

// Two topics are hidden in the table of contents and two are not; all four must come out as
// pieces, since hiding a topic there does not take it out of the export.
TEST_F(HtmlPipeline, HiddenInTocTopicsEachGetAPieceAndTheRunLogsItsSteps)
{
    HtmlWorld w;
    const QString a = w.AddContentTopic(QStringLiteral("Alpha"), QStringLiteral("alpha"), {Para(QStringLiteral("First hidden."))});
    const QString b = w.AddContentTopic(QStringLiteral("Beta"), QStringLiteral("beta"), {Para(QStringLiteral("Second hidden."))});
    // Pieces are kept narrow where they can be: one with characters beyond Latin-1 and
    // one with Latin-1 letters come back as they were.
    const QString wide = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.");
    // Both accented letters lie below U+0100, so this text fits one byte per character. The text
    // above it does not: it has CJK characters and an emoji, which a QString holds as a surrogate
    // pair.
    const QString narrow = QString::fromUtf8("Caf\xc3\xa9 \xc3\xa0 la carte.");
    const QString c = w.AddContentTopic(QStringLiteral("Gamma"), QStringLiteral("gamma"), {Para(wide)});
    const QString d = w.AddContentTopic(QStringLiteral("Delta"), QStringLiteral("delta"), {Para(narrow)});
    w.topics->SetTopicVisibility(a, tvHiddenInToc);
    w.topics->SetTopicVisibility(b, tvHiddenInToc);
    LogLines log;
    ASSERT_TRUE(w.Run(log)) << log.lines.join('\n').toStdString();
    // The exact comparison, with only outer whitespace trimmed, also shows that nothing of a
    // neighbouring topic or of the separators was cut into the piece.
    EXPECT_EQ(w.Piece(a).trimmed(), QStringLiteral("<p>First hidden.</p>"));
    EXPECT_EQ(w.Piece(b).trimmed(), QStringLiteral("<p>Second hidden.</p>"));
    EXPECT_TRUE(w.Piece(c).contains(wide)) << w.Piece(c).toStdString();
    EXPECT_TRUE(w.Piece(d).contains(narrow)) << w.Piece(d).toStdString();
    // The steps once each, at the first topic that reaches them, the topics' volatile lines
    // as each topic goes in.
    const QStringList steps = log.lines.filter(QRegularExpression(QStringLiteral("^(I:Preparing topics|-:Preparing |I:Replacing|I:Extracting)")));
    // The filter lets other log lines come and go, but the order and number of these are fixed.
    // Replacing and extracting stand between Alpha and Beta because the first topic asked for sets
    // them off, and the later topics find them done.
    EXPECT_EQ(steps, (QStringList{"I:Preparing topics...", "-:Preparing Alpha", "I:Replacing library items",
                                  "I:Extracting HTML content...", "-:Preparing Beta", "-:Preparing Gamma", "-:Preparing Delta"}));
    // No variable is set in this test, so the normal style's rule opens the sheet by default; the
    // discovery test at the end lists the matching NormalStyleExport=1.
    EXPECT_TRUE(w.Css().startsWith(QLatin1String("body {"))) << w.Css().toStdString();
}

TEST_F(HtmlPipeline, AConditionalSectionLeftOpenEndsWithItsTopic)
{
    HtmlWorld w;
    // The IF has no closing condition item after it, so the text that follows is inside a section
    // for another output kind up to the end of the topic.
    const QString a = w.AddContentTopic(QStringLiteral("Alpha"), QStringLiteral("alpha"),
                                        {Para(QStringLiteral("Kept.")), Para(QString()), Cond(QStringLiteral("IF"), QStringLiteral("pdf")),
                                         Text(QStringLiteral("Only in PDF."))});
    const QString b = w.AddContentTopic(QStringLiteral("Beta"), QStringLiteral("beta"), {Para(QStringLiteral("Next topic."))});
    LogLines log;
    ASSERT_TRUE(w.Run(log)) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(w.Piece(a).contains(QLatin1String("Kept."))) << w.Piece(a).toStdString();
    EXPECT_FALSE(w.Piece(a).contains(QLatin1String("Only in PDF."))) << w.Piece(a).toStdString();
    // Beta has no condition of its own. Were the open IF carried over from Alpha, this paragraph
    // would be dropped with it and the piece would be empty.
    EXPECT_EQ(w.Piece(b).trimmed(), QStringLiteral("<p>Next topic.</p>"));
}

TEST_F(HtmlPipeline, FontSizesAsPercentOfTheFirstTextStyle)
{
    struct Case {
        bool percent, normal;
        QStringList present, absent;
    } cases[] = {
        // The normal style's size is the base and stays in points; 12 points on 10 are 120%.
        {true, true, {"body { font-family: 'Arial'; font-size: 10pt;", "font-size: 120%;"}, {"font-size: 12pt;"}},
        // Without the normal style's rule the first size met is converted too.
        {true, false, {"font-size: 120%;"}, {"pt;"}},
        {false, true, {"font-size: 10pt;", "font-size: 12pt;"}, {"%;"}},
    };
    for (const Case& c : cases) {
        HtmlWorld w;
        TextStyle big;
        // The size is counted in half points, so 24 is 12 points, which on the 10 points of the
        // normal style makes 12 / 10 = 120%.
        big.sizeHalfPoints = 24;
        MlrRichEdit edit;
        w.helper->SetupEditorProperties(&edit);
        // The topic starts without content because its document is built by hand below: a second
        // text style has to be added to the editor's style before a run can refer to it by number.
        const QString a = w.AddTopic(QStringLiteral("Sizes"));
        {
            QTextCursor cursor(&edit.Document());
            RichItem run;
            // This run keeps its default style number and so stands for the normal text. The same
            // object is used again for the second run, where just the text and the style number
            // change.
            run.text = QStringLiteral("normal ");
            InsertItem(edit.Style(), cursor, run, false);
            run.text = QStringLiteral("big");
            run.styleNo = edit.Style().FindOrAddText(big);
            InsertItem(edit.Style(), cursor, run, false);
        }
        w.topics->SetTopicContent(a, edit.SaveToStream());
        w.SetVariable(QStringLiteral("FontSizeAsPercent"), c.percent);
        w.SetVariable(QStringLiteral("NormalStyleExport"), c.normal);
        LogLines log;
        ASSERT_TRUE(w.Run(log)) << log.lines.join('\n').toStdString();
        const QString css = w.Css();
        for (const QString& s : c.present)
            EXPECT_TRUE(css.contains(s)) << c.percent << c.normal << " " << s.toStdString() << "\n" << css.toStdString();
        // The forbidden strings are as broad as each case allows. With the base rule written, 10pt
        // is legitimate and just 12pt is banned; without it no point size may be left in the whole
        // sheet; with percent off no percentage may appear.
        for (const QString& s : c.absent)
            EXPECT_FALSE(css.contains(s)) << c.percent << c.normal << " " << s.toStdString() << "\n" << css.toStdString();
        // The log line must be there when percent is on and missing when it is off, so a
        // conversion that runs needlessly fails too.
        EXPECT_EQ(log.Has(QStringLiteral("I:Converting font sizes to percent...")), c.percent);
    }
}

TEST_F(HtmlPipeline, LinkTargetsAreDecodedOnceAndEncodedAgain)
{
    // In the first case one decoding turns %2520 into %20, and that is what the href holds; %2520
    // there would mean that the target was not decoded or its percent sign was escaped again.
    // Letters beyond ASCII become their UTF-8 bytes, so é gives %C3%A9, while the # before a
    // fragment stays as it is.
    struct Case {
        const char* target; // the hyperlink target string of the run
        const char* href;   // as the piece has it
    } cases[] = {
        {"urltopic,a%2520b.html,", "a%20b.html"},
        {"urltopic,a b.html,", "a%20b.html"},
        // "+" is no blank in a link.
        {"urltopic,C++.html,", "C++.html"},
        {"urltopic,mailto:a+b@example.org,", "mailto:a+b@example.org"},
        // What HTMLDecode undid goes back as a reference.
        {"urltopic,a.html?x=1&y=2,", "a.html?x=1&amp;y=2"},
        {"urltopic,caf\xc3\xa9.html#sp\xc3\xa4t,", "caf%C3%A9.html#sp%C3%A4t"},
    };
    // One world serves all cases: each becomes a topic of its own in a single export. The ids are
    // collected with the expected hrefs because the pieces can be read after the run.
    HtmlWorld w;
    std::vector<std::pair<QString, QString>> topics;
    for (const Case& c : cases) {
        const QString id = w.AddContentTopic(QString::fromUtf8(c.target), QString(), {Para(QStringLiteral("See ")), LinkTo(QStringLiteral("there"), QString::fromUtf8(c.target))});
        topics.emplace_back(id, QString::fromUtf8(c.href));
    }
    LogLines log;
    ASSERT_TRUE(w.Run(log)) << log.lines.join('\n').toStdString();
    for (const auto& [id, href] : topics)
        EXPECT_TRUE(w.Piece(id).contains(QStringLiteral("href=\"%1\"").arg(href))) << href.toStdString() << "\n" << w.Piece(id).toStdString();
}

TEST_F(HtmlPipeline, LinkFormatsComeFromTheMergedTemplate)
{
    // Without a template.info, or with the formats left blank, links fall back to the help id, and
    // Beta's gives beta.html. The last case replaces both formats and spells the placeholder in
    // lower and in upper case, so its case must not matter. "<id>" stands for Beta's id, which is
    // known once the topic exists.
    struct Case {
        const char* folder;
        QByteArray info; // null: no template.info
        const char* topicLink;
        const char* anchorLink;
    } cases[] = {
        {"noinfo", QByteArray(), "beta.html", "beta.html#part"},
        {"empty", "[config]\nname=Empty\nlinkformattopic=\nlinkformatanchor=\n", "beta.html", "beta.html#part"},
        {"own", "[config]\nname=Own\nlinkformattopic=%topicid%.htm\nlinkformatanchor=%TOPICID%.htm?at=%anchorname%\n", "<id>.htm",
         "<id>.htm?at=part"},
    };
    for (const Case& c : cases) {
        HtmlWorld w;
        const QString folder = w.userRoot + QStringLiteral("/html/") + QLatin1String(c.folder) + QLatin1Char('/');
        HtmlWorld::WritePiecesTemplate(folder, c.info);
        // The list has to be read again after the template's files are written and before the run,
        // which takes the link formats from it.
        w.templates->UpdateTemplateList();
        const QString beta = w.AddContentTopic(QStringLiteral("Beta"), QStringLiteral("beta"), {Para(QStringLiteral("B"))});
        // Beta is added first because both targets contain its id. The field after the id is the
        // anchor: blank in the first link, which uses the topic format, and "part" in the second,
        // which uses the anchor format.
        const QString a = w.AddContentTopic(QStringLiteral("Alpha"), QStringLiteral("alpha"),
                                            {Para(QString()), LinkTo(QStringLiteral("to beta"), QStringLiteral("topiclink,%1,,").arg(beta)),
                                             Para(QString()), LinkTo(QStringLiteral("to part"), QStringLiteral("topiclink,%1,part,").arg(beta))});
        LogLines log;
        ASSERT_TRUE(w.Run(log, QStringLiteral("html"), folder)) << log.lines.join('\n').toStdString();
        const QString piece = w.Piece(a);
        for (const char* link : {c.topicLink, c.anchorLink}) {
            const QString href = QStringLiteral("href=\"%1\"").arg(QString::fromLatin1(link).replace(QLatin1String("<id>"), beta));
            EXPECT_TRUE(piece.contains(href)) << c.folder << " " << href.toStdString() << "\n" << piece.toStdString();
        }
    }
}

TEST_F(HtmlPipeline, PicturesGoToLibAndChmWritesTheirSizesInInches)
{
    struct Case {
        const char* kind;
        bool inches;
        const char* present;
        // The string width=" matches the attribute but not the style text, where width is followed
        // by a colon, so the inch case can forbid the one and require the other.
        const char* absent;
    } cases[] = {
        {"html", true, "width=\"96\" height=\"48\"", "in;"},
        {"chm", false, "width=\"96\" height=\"48\"", "in;"},
        // 96 pixels are an inch; the pixel attributes go.
        {"chm", true, "style=\"width:1.000in;height:0.500in;\"", "width=\""},
    };
    for (const Case& c : cases) {
        HtmlWorld w;
        // The template declares the variable itself, so the html case can switch it on as well and
        // show that it changes nothing there; discovery adds it for chm templates alone.
        HtmlWorld::WritePiecesTemplate(w.piecesTemplate,
                                       "[config]\nname=Pieces\n[var_SaveImgSizeAsInches]\nname=Inches\nkind=bool\ndefault=0\n");
        w.templates->UpdateTemplateList();
        const QString picture = w.AddPicture(QStringLiteral("Band"), 96, 48);
        const QString a = w.AddContentTopic(QStringLiteral("Alpha"), QStringLiteral("alpha"), {Para(QStringLiteral("Look: ")), Pic(picture)});
        w.SetVariable(QStringLiteral("SaveImgSizeAsInches"), c.inches);
        LogLines log;
        ASSERT_TRUE(w.Run(log, QLatin1String(c.kind))) << log.lines.join('\n').toStdString();
        const QString piece = w.Piece(a);
        EXPECT_TRUE(piece.contains(QLatin1String(c.present))) << c.kind << c.inches << "\n" << piece.toStdString();
        EXPECT_FALSE(piece.contains(QLatin1String(c.absent))) << c.kind << c.inches << "\n" << piece.toStdString();
        const QString lib = QFileInfo(w.output).absolutePath() + QStringLiteral("/lib/Band.png");
        EXPECT_TRUE(piece.contains(QLatin1String("src=\"lib/Band.png\""))) << piece.toStdString();
        // The copied file is decoded, not just looked for: a missing or damaged picture loads as a
        // null QImage of size 0x0 and fails the comparison.
        EXPECT_TRUE(QImage(lib).size() == QSize(96, 48)) << lib.toStdString();
        EXPECT_TRUE(w.generatedFiles.contains(lib)) << w.generatedFiles.join('\n').toStdString();
    }
}

TEST_F(HtmlPipeline, AnOutputNamedLikeAHelpIdIsWarnedAboutAndGenerated)
{
    HtmlWorld w;
    const QString a = w.AddContentTopic(QStringLiteral("Alpha"), QStringLiteral("alpha"), {Para(QStringLiteral("A"))});
    // The base name "alpha" equals the help id of the topic above. This is a warning and not an
    // error, so the run must succeed and the piece must be written beside this output.
    const QString named = w.outputRoot + QStringLiteral("/named/alpha.html");
    LogLines log;
    ASSERT_TRUE(w.Run(log, QStringLiteral("html"), QString(), named)) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.Has(QStringLiteral("W:The output file name is the same as one of the topics' help id: this could cause problems.")));
    EXPECT_EQ(w.Piece(a, named).trimmed(), QStringLiteral("<p>A</p>"));

    LogLines other;
    // The same project goes to its usual output, so the warning must depend on the file name of
    // the run and not on the topics.
    ASSERT_TRUE(w.Run(other));
    EXPECT_TRUE(other.lines.filter(QStringLiteral("help id")).isEmpty()) << other.lines.join('\n').toStdString();
}

TEST_F(HtmlPipeline, HtmlCodeThatLeavesMarkupOpenStaysInItsTopic)
{
    struct Case {
        const char* code;     // the HTML code item's content, written verbatim
        const char* kept;     // what the topic's piece holds of it
        const char* warning;  // the warning's start, empty for none
    } cases[] = {
        {"<!-- open", "<!-- open", "W:An HTML comment was left open in the topic \"Alpha\""},
        {"<?php echo 1;", "<?php echo 1;", "W:A PHP block was left open in the topic \"Alpha\""},
        // Text imitating the next topic's separators splits nothing.
        {"<br class=\"_MlrHtmlSepar\" id=\"@B-CE\"/></p><p><br class=\"_MlrHtmlSepar\" id=\"@C-CS\"/>", "id=\"@C-CS\"/>", ""},
        // Nor its own topic's end separator.
        {"<br class=\"_MlrHtmlSepar\" id=\"@A-CE\"/>", "id=\"@A-CE\"/>", ""},
    };
    for (const Case& c : cases) {
        HtmlWorld w;
        // The item and the topics need each other's ids: Alpha refers to the item, while the
        // item's markup names Alpha, Beta and Gamma. A placeholder breaks the circle, and the real
        // content is set once all ids exist.
        const QString code = w.AddHtmlCode(QStringLiteral("Raw"), QStringLiteral("placeholder"));
        const QString a = w.AddContentTopic(QStringLiteral("Alpha"), QStringLiteral("alpha"),
                                            {Para(QStringLiteral("Before ")), Code(code), Para(QStringLiteral("After in Alpha."))});
        const QString b = w.AddContentTopic(QStringLiteral("Beta"), QStringLiteral("beta"), {Para(QStringLiteral("Beta text."))});
        const QString cc = w.AddContentTopic(QStringLiteral("Gamma"), QStringLiteral("gamma"), {Para(QStringLiteral("Gamma text."))});
        QString content = QString::fromUtf8(c.code);
        content.replace(QLatin1String("@A"), a).replace(QLatin1String("@B"), b).replace(QLatin1String("@C"), cc);
        w.items->SetItemContentFromText(code, content);
        LogLines log;
        ASSERT_TRUE(w.Run(log)) << log.lines.join('\n').toStdString();
        QString kept = QString::fromUtf8(c.kept);
        kept.replace(QLatin1String("@A"), a).replace(QLatin1String("@C"), cc);
        EXPECT_TRUE(w.Piece(a).contains(kept)) << c.code << "\n" << w.Piece(a).toStdString();
        // This paragraph follows the code item. It would be lost if the cut ended Alpha at the
        // imitated separator, or if the open comment or PHP block hid the real one.
        EXPECT_TRUE(w.Piece(a).contains(QLatin1String("After in Alpha."))) << c.code << "\n" << w.Piece(a).toStdString();
        // Beta and Gamma are compared exactly, since markup left open in Alpha could swallow their
        // text and an imitated separator could shift where they start.
        EXPECT_EQ(w.Piece(b).trimmed(), QStringLiteral("<p>Beta text.</p>")) << c.code;
        EXPECT_EQ(w.Piece(cc).trimmed(), QStringLiteral("<p>Gamma text.</p>")) << c.code;
        const QStringList warnings = log.lines.filter(QRegularExpression(QStringLiteral("^W:(An HTML comment|A PHP block)")));
        if (*c.warning) {
            ASSERT_EQ(warnings.size(), 1) << log.lines.join('\n').toStdString();
            EXPECT_TRUE(warnings[0].startsWith(QLatin1String(c.warning))) << warnings[0].toStdString();
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
    }
}

TEST_F(HtmlPipeline, PiecesLiveForTheRunOnlyAndNeedAnEditor)
{
    HtmlWorld w;
    const QString a = w.AddContentTopic(QStringLiteral("Alpha"), QStringLiteral("alpha"), {Para(QStringLiteral("A"))});
    // The generator is driven directly here, so that the same object can be asked for pieces after
    // Compile has returned. The build id has to be set first.
    TMlrGeneratorHtml generator;
    generator.GeneratorInfo().SetCurrentBuildId(w.build);
    ASSERT_TRUE(generator.Compile(w.output, w.piecesTemplate));
    // A piece is asked for by the topic's id with "-C" added, and the style sheet by "_Style".
    // After the run both give an empty string, while the link format below can still be read.
    EXPECT_TRUE(generator.GetHtmlPieceFromTopicPart(a + QStringLiteral("-C")).isEmpty());
    EXPECT_TRUE(generator.GetHtmlPieceFromTopicPart(QStringLiteral("_Style")).isEmpty());
    EXPECT_EQ(generator.LinkFormatTopic(), QStringLiteral("%helpid%.html"));

    // MlrEditor is a global. It is put back right after the run, with the result kept in a
    // variable, so that the checks and whatever follows find the editor in place again.
    TMlrEditor* editor = MlrEditor;
    MlrEditor = nullptr;
    LogLines log;
    const bool ok = w.Run(log);
    MlrEditor = editor;
    EXPECT_FALSE(ok);
    EXPECT_FALSE(log.Errors().isEmpty()) << log.lines.join('\n').toStdString();
}

TEST_F(HtmlPipeline, TemplateDiscoveryListsTheHtmlExportsVariables)
{
    HtmlWorld w;
    gentest::WriteFile(w.systemRoot + QStringLiteral("/html/site/template.info"), "[config]\nname=Site\n");
    gentest::WriteFile(w.systemRoot + QStringLiteral("/chm/help/template.info"), "[config]\nname=Help\n");
    // A template's own declaration stays the one listed.
    gentest::WriteFile(w.userRoot + QStringLiteral("/html/own/template.info"),
                       "[config]\nname=Own\n[var_NumberingAsText]\nname=Numbers\nkind=bool\ndefault=1\n");
    w.templates->UpdateTemplateList();
    int html = 0;
    for (const TMlrTemplateInfo& t : w.templates->GetTemplateList()) {
        if (t.kind == QLatin1String("code"))
            continue;
        QStringList listed;
        for (const TMlrTemplateVariableInfo& v : t.variables)
            if (v.kind == QLatin1String("bool"))
                listed << v.id + QLatin1Char('=') + v.default_;
        // Both lists are sorted, so the order of declaration does not count. A variable listed
        // twice would still fail, which matters for Own: its default of 1 must replace the
        // generator's 0, not stand beside it.
        listed.sort();
        const QString numbering = t.name == QLatin1String("Own") ? QStringLiteral("NumberingAsText=1") : QStringLiteral("NumberingAsText=0");
        QStringList expected{"FontSizeAsPercent=0", "NormalStyleExport=1", numbering};
        if (t.kind == QLatin1String("chm"))
            expected << QStringLiteral("KeepTemporaryFiles=0") << QStringLiteral("SaveImgSizeAsInches=0");
        expected.sort();
        EXPECT_EQ(listed, expected) << t.name.toStdString();
        ++html;
    }
    // Without this count the test would pass on an empty template list, as the loop would check
    // nothing.
    EXPECT_EQ(html, 4); // pieces, site, help, own
    TMlrTemplateVariableInfoArray own;
    TMlrGeneratorHtml().AddCustomVariables(own);
    // A plain HTML generator adds the same three variables that the html templates list above.
    // Here the order does count, as the checks below pick the second by its index.
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[1].name, QStringLiteral("Export normal style"));
    EXPECT_EQ(own[1].description,
              QStringLiteral("Exports the normal style as the CSS base style if checked. Rely on browser's default style if not."));
}

} // namespace
} // namespace htmltest
