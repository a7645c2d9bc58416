// The editor helper's hyperlink targets: the codec, the descriptions, what each output
// writes for a target, links read from RTF and HTML and written back, and the control
// set-up with its colour conversions.
#include "HelperWorld.h"

#include "libs/platform/richtext/RichHtml.h"
#include "libs/platform/richtext/RichHtmlReader.h"
#include "libs/platform/richtext/RichRtfReader.h"

#include <QTextCursor>

using namespace mlr::richtext;
using namespace editortest;

namespace {

// One codec example: a name for failure messages, the decoded record and its text. The first codec
// test checks the pair in both directions, the second only from text to record, because its texts
// are not in the form the encoder writes.
struct CodecCase {
    const char* name;
    TMlrHyperlinkInfo info;
    QString text;
};

TEST(HyperlinkCodec, EncodesAndDecodesEveryKind)
{
    const CodecCase cases[] = {
        {"topic without anchor", {mlkTopic, "T1", "", ""}, "topiclink,T1,,"},
        {"topic with anchor", {mlkTopic, "T1", "My anchor", ""}, "topiclink,T1,My anchor,"},
        {"comma in a URL", {mlkInternetMail, "http://x/a,b", "blank", ""}, "urltopic,\"http://x/a,b\",blank,"},
        {"quote in a URL", {mlkInternetMail, "http://x/\"q\"", "", ""}, "urltopic,\"http://x/\"\"q\"\"\",,"},
        {"mail with subject", {mlkInternetMail, "mailto:me@x.org", "Hi there", ""}, "urltopic,mailto:me@x.org,Hi there,"},
        {"navigation", {mlkNavigation, "previous", "sibling", ""}, "navigation,previous,sibling,"},
        {"file", {mlkFile, "C:\\a b\\c.pdf", "relative", ""}, "filelink,C:\\a b\\c.pdf,relative,"},
        {"blanks kept", {mlkFile, " x ", "", ""}, "filelink, x ,,"},
    };
    TMlrEditorHelper helper;
    for (const CodecCase& c : cases) {
        // Encoding and decoding must be exact inverses here, since links are stored as this text
        // and a field changed by one pass would change the link.
        EXPECT_EQ(helper.SetHyperlinkInfoToString(c.info), c.text) << c.name;
        EXPECT_EQ(helper.GetHyperlinkInfoFromString(c.text), c.info) << c.name;
    }
}

TEST(HyperlinkCodec, DecodesEmptyTextsAndUnknownWordsToTheDefaults)
{
    // Two different defaults apply: an empty text decodes to an Internet link, while an unknown
    // kind word decodes to a topic link that still takes its fields from the text. Fields missing
    // at the end come back empty, so a bare "filelink" is valid input.
    const CodecCase cases[] = {
        {"empty text", {mlkInternetMail, "", "", ""}, ""},
        {"unknown kind word", {mlkTopic, "x", "y", ""}, "weblink,x,y"},
        {"kind word in any case", {mlkNavigation, "next", "", ""}, "NaviGation,next"},
        {"word alone", {mlkFile, "", "", ""}, "filelink"},
    };
    TMlrEditorHelper helper;
    for (const CodecCase& c : cases)
        EXPECT_EQ(helper.GetHyperlinkInfoFromString(c.text), c.info) << c.name;
}

struct TextCase {
    QString target;
    QString text;
};

// The expected targets below rest on the topic tree of the base fixture: alpha (help id a-b) holds
// alpha1 (a1) and alpha2 (a2), and beta (b) follows as the last topic. A change to that tree or to
// the help ids changes the navigation results throughout this file.
class HelperLinks : public HelperWorld {};

TEST_F(HelperLinks, DescriptionsNameTheTarget)
{
    // The option words match in any case, so BLANK gives "(New Window)". A subject made of blanks
    // is dropped together with its label. An unknown navigation word keeps the bare "Navigation: "
    // label, while an unknown kind word gives no description at all.
    const TextCase cases[] = {
        {"topiclink," + alpha + ",,", "Topic: Alpha"},
        {"topiclink," + alpha + ",sec,", "Topic: Alpha - Anchor: sec"},
        {"navigation,previous,sibling,", "Navigation: Previous topic (Sibling)"},
        {"navigation,default,,", "Navigation: Default topic"},
        {"navigation,sideways,,", "Navigation: "},
        {"urltopic,mailto:me@x.org,Hi,", "E-Mail: me@x.org - Subject: Hi"},
        {"urltopic,mailto:me@x.org, ,", "E-Mail: me@x.org"},
        {"urltopic,http://x,BLANK,", "Internet: http://x (New Window)"},
        {"filelink,a.pdf,Relative,", "File: a.pdf (Relative)"},
        {"weblink,a,b,", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(helper->GetHyperlinkDetailedTextFromString(c.target), c.text) << c.target.toStdString();
}

// One link resolved under one output. Navigation targets depend on the current topic, and
// wantExtras holds the additional attribute text that goes with the target, empty in the plain
// cases.
struct ResolveCase {
    const char* kind;
    QString current; // the generator's current topic
    QString target;
    QString wantTarget;
    QString wantExtras;
};

TEST_F(HelperLinks, EachOutputResolvesTargetsItsWay)
{
    // The common start of the topic links; a case adds ",," for no anchor or ",sec," for one.
    const QString T = "topiclink," + alpha;
    // Page outputs build a file name from the help id and append the anchor. Word and PDF jump
    // inside one document, so an anchor replaces the topic bookmark; Word also turns blanks and
    // hyphens into underscores. Plain previous and next walk the tree in reading order, so alpha1
    // goes back to its parent, while "sibling" stays on one level and finds nothing there. A mail
    // subject is entity-encoded for HTML but percent-encoded as UTF-8 for PDF. In the CHM script
    // link, the entity after the backslash decodes to an escaped apostrophe, which keeps the
    // script string from ending early.
    const ResolveCase cases[] = {
        {"html", alpha1, T + ",,", "a-b.html", ""},
        {"html", alpha1, T + ",sec,", "a-b.html#sec", ""},
        {"epub", alpha1, T + ",,", "a-b.html", ""},
        {"chm", alpha1, T + ",My anchor,", "a-b.html#My anchor", ""},
        {"word", alpha1, T + ",My anchor,", "#My_anchor", ""},
        {"word", alpha1, T + ",,", "#_topic_a_b", ""},
        {"pdf", alpha1, T + ",My anchor,", "#My anchor", ""},
        {"pdf", alpha1, T + ",,", "#_topic_a-b", ""},
        {"html", alpha1, "topiclink,0000,,", "", ""},
        {"html", alpha1, "navigation,default,,", "b.html", ""},
        {"html", alpha1, "navigation,first,,", "a-b.html", ""},
        {"html", alpha1, "navigation,last,,", "b.html", ""},
        {"html", alpha1, "navigation,parent,,", "a-b.html", ""},
        {"html", alpha1, "navigation,previous,,", "a-b.html", ""},
        {"html", alpha1, "navigation,next,,", "a2.html", ""},
        {"html", alpha1, "navigation,previous,sibling,", "", ""},
        {"html", alpha1, "navigation,next,sibling,", "a2.html", ""},
        {"html", alpha, "navigation,next,sibling,", "b.html", ""},
        {"word", alpha2, "navigation,previous,,", "#_topic_a1", ""},
        {"pdf", alpha2, "navigation,parent,,", "#_topic_a-b", ""},
        {"word", alpha2, "navigation,parent,,", "#_topic_a_b", ""},
        {"html", alpha, "navigation,previous,,", "", ""},
        {"html", alpha, "navigation,parent,,", "", ""},
        {"html", alpha1, "urltopic,mailto:me@x.org,Café & co,", "mailto:me@x.org?subject=Caf&eacute; &amp; co", ""},
        {"pdf", alpha1, "urltopic,mailto:me@x.org,Café & co,", "mailto:me@x.org?subject=Caf%C3%A9%20%26%20co", ""},
        {"html", alpha1, "urltopic,mailto:me@x.org,,", "mailto:me@x.org", ""},
        {"html", alpha1, "urltopic,http://x.org/,blank,", "http://x.org/", "target=\"_blank\""},
        {"pdf", alpha1, "urltopic,http://x.org/,,", "http://x.org/", ""},
        {"html", alpha1, "filelink,C:\\docs\\a.pdf,,", "file:///C:/docs/a.pdf", ""},
        {"html", alpha1, "filelink,/home/u/a.pdf,,", "file:///home/u/a.pdf", ""},
        {"html", alpha1, "filelink,docs\\a b.pdf,relative,", "docs/a b.pdf", ""},
        {"chm", alpha1, "filelink,docs\\it's.pdf,relative,", "",
         "onclick=\"relativelnk('docs/it\\&#39;s.pdf')\" style=\"cursor: hand\""},
    };
    for (const ResolveCase& c : cases) {
        // A new generator for each case keeps warnings and the current topic from carrying over.
        // The run scope is declared after the generator, so it ends before the generator it refers
        // to is destroyed.
        auto generator = KindGenerator::Of(QLatin1String(c.kind));
        TMlrGeneratorBase::TRunScope run(*generator);
        generator->GeneratorInfo().SetCurrentTopic(c.current);
        // These start empty in each round because the helper may leave its output arguments
        // untouched; strings shared between rounds could show the result of the previous case.
        QString target, extras;
        helper->GetHyperlinkTargetExtraFromString(c.target, target, extras);
        EXPECT_EQ(target, c.wantTarget) << c.kind << " " << c.target.toStdString();
        EXPECT_EQ(extras, c.wantExtras) << c.kind << " " << c.target.toStdString();
        EXPECT_TRUE(generator->Warnings.isEmpty()) << c.kind << " " << c.target.toStdString();
    }
}

TEST_F(HelperLinks, NothingBeforeTheFirstGeneratedTopicNorForTheProjectTopic)
{
    auto generator = KindGenerator::Of(QStringLiteral("html"));
    TMlrGeneratorBase::TRunScope run(*generator);
    generator->GeneratorInfo().SetCurrentTopic(alpha);
    // Filled beforehand to tell "left untouched" from "emptied": without a result the helper does
    // not write to its arguments. Callers therefore have to initialise both strings themselves.
    QString target = QStringLiteral("kept"), extras = QStringLiteral("kept too");
    helper->GetHyperlinkTargetExtraFromString(QStringLiteral("navigation,previous,,"), target, extras);
    EXPECT_EQ(target, QStringLiteral("kept"));
    EXPECT_EQ(extras, QStringLiteral("kept too"));
    // The strings still hold their first values at this point, so this checks a second way of
    // finding no target with the same arguments.
    helper->GetHyperlinkTargetExtraFromString("topiclink," + w.topics->GetProjectTopic() + ",,", target, extras);
    EXPECT_EQ(target, QStringLiteral("kept")) << "the project topic has no help id";
}

// Such a link would lead to a page or bookmark the output lacks: the words are written
// without it, in every output.
TEST_F(HelperLinks, LinksToTopicsTheBuildLeavesOutOrThatAreGoneWriteNoTarget)
{
    // Two kinds of hiding are compared: tvHidden takes beta out of the output, while tvHiddenInToc
    // leaves alpha2 with a page of its own, so links to it must go on working.
    w.topics->SetTopicVisibility(beta, tvHidden);
    const QString hiddenInToc = alpha2;
    w.topics->SetTopicVisibility(hiddenInToc, tvHiddenInToc);
    // Navigation to the last topic lands on the hidden beta and gives nothing; it does not fall
    // back to the last visible topic. The id in braces belongs to no topic of the project and is
    // treated like a hidden one.
    const struct {
        const char* kind;
        QString target;
        QString want;
    } cases[] = {
        {"html", "topiclink," + beta + ",,", ""},
        {"html", "topiclink," + beta + ",sec,", ""},
        {"pdf", "topiclink," + beta + ",,", ""},
        {"word", "topiclink," + beta + ",,", ""},
        {"html", "navigation,last,,", ""},
        {"html", "topiclink,{6C1E0000-0000-0000-0000-00000000DEAD},,", ""},
        {"html", "topiclink," + hiddenInToc + ",,", "a2.html"},
    };
    for (const auto& c : cases) {
        auto generator = KindGenerator::Of(QLatin1String(c.kind));
        TMlrGeneratorBase::TRunScope run(*generator);
        generator->GeneratorInfo().SetCurrentTopic(alpha1);
        QString target, extras;
        helper->GetHyperlinkTargetExtraFromString(c.target, target, extras);
        EXPECT_EQ(target, c.want) << c.kind << " " << c.target.toStdString();
        EXPECT_TRUE(extras.isEmpty()) << c.kind << " " << c.target.toStdString();

        // The same link again through the write hook. Its target starts as the raw tag, so an
        // empty result proves that the hook cleared it; otherwise the internal "topiclink,..."
        // text would end up in the output as an address.
        RichHyperlinkWrite link;
        link.item.tag = c.target;
        link.target = link.item.tag;
        helper->DoOnWriteHyperlink(link);
        EXPECT_EQ(link.target, c.want) << "written " << c.kind << " " << c.target.toStdString();
    }
    // A plain address carried as the run's own link is no topic link: it stays.
    auto generator = KindGenerator::Of(QStringLiteral("html"));
    TMlrGeneratorBase::TRunScope run(*generator);
    // The tag stays empty here and only linkTarget is filled, which is how the hook can tell an
    // ordinary address from a link in the helper's own text form.
    RichHyperlinkWrite plain;
    plain.item.linkTarget = QStringLiteral("https://example.org/a");
    plain.target = plain.item.linkTarget;
    helper->DoOnWriteHyperlink(plain);
    EXPECT_EQ(plain.target, QStringLiteral("https://example.org/a"));
}

TEST_F(HelperLinks, HtmlLinkFormatsTakeTheirPatternsInAnyCase)
{
    auto generator = KindGenerator::Of(QStringLiteral("html"));
    // The topic format serves links without an anchor, and %TopicID% stands for the topic's
    // internal id, not its help id. For alpha the result is that id followed by "/a-b.htm".
    generator->TopicFormat = QStringLiteral("%TopicID%/%HelpId%.htm");
    // The anchor pattern appears twice in different case, and both places must be filled: the
    // anchor "sec" gives "#sec-sec".
    generator->AnchorFormat = QStringLiteral("%HELPID%.htm#%AnchorName%-%anchorname%");
    TMlrGeneratorBase::TRunScope run(*generator);
    generator->GeneratorInfo().SetCurrentTopic(alpha1);
    QString target, extras;
    helper->GetHyperlinkTargetExtraFromString("topiclink," + alpha + ",,", target, extras);
    EXPECT_EQ(target, alpha + QStringLiteral("/a-b.htm"));
    helper->GetHyperlinkTargetExtraFromString("topiclink," + alpha + ",sec,", target, extras);
    EXPECT_EQ(target, QStringLiteral("a-b.htm#sec-sec"));
    // Navigation goes through the same topic format: from alpha1 the next topic is alpha2, so the
    // page is named by alpha2's id and its help id a2.
    helper->GetHyperlinkTargetExtraFromString(QStringLiteral("navigation,next,,"), target, extras);
    EXPECT_EQ(target, alpha2 + QStringLiteral("/a2.htm"));
}

TEST_F(HelperLinks, ChmWarnsOfServerPathsThatClimbUp)
{
    auto generator = KindGenerator::Of(QStringLiteral("chm"));
    TMlrGeneratorBase::TRunScope run(*generator);
    generator->GeneratorInfo().SetCurrentTopic(alpha1);
    QString target, extras;
    // With the C++ escapes resolved, the address is \\srv\..\x.htm. The link is still written
    // unchanged; the climbing part only adds a warning, which names the current topic by its
    // title.
    helper->GetHyperlinkTargetExtraFromString(QStringLiteral("urltopic,\\\\srv\\..\\x.htm,,"), target, extras);
    EXPECT_EQ(target, QStringLiteral("\\\\srv\\..\\x.htm"));
    EXPECT_EQ(generator->Warnings,
              QStringList{QStringLiteral("A link contained in the topic \"Alpha one\" might cause the Microsoft HTML Help "
                                         "Compiler to crash: \\\\srv\\..\\x.htm")});
    // The generator is the same as before, so a count that stays at 1 means that this second
    // address added nothing.
    helper->GetHyperlinkTargetExtraFromString(QStringLiteral("urltopic,\\\\srv\\x.htm,,"), target, extras);
    EXPECT_EQ(generator->Warnings.size(), 1) << "no climbing, no warning";
}

TEST_F(HelperLinks, RtfLinkToAnAnchorBecomesATopicLinkOfTheCurrentTopic)
{
    // A link that names only an anchor carries no topic, so the read hook takes the project's
    // current topic. It has to be set before the text is loaded, because the id is written into
    // the tag at that time.
    w.topics->SetCurrentTopic(alpha1);
    MlrRichEdit edit;
    // The set-up installs the hooks that the reader below receives from the control; without them
    // the links would be read with no tags in the helper's form.
    helper->SetupEditorProperties(&edit);
    // The first field has only a bookmark (the \l switch), the second a full address with a comma
    // in it, which forces the quoted form in the tag.
    const QByteArray rtf = "{\\rtf1\\ansi{\\field{\\*\\fldinst HYPERLINK \\\\l \"intro\"}{\\fldrslt Intro}}"
                           " {\\field{\\*\\fldinst HYPERLINK \"http://x/a,b\"}{\\fldrslt Web}}\\par}";
    RtfReader reader(edit.Style(), edit.hooks);
    ASSERT_TRUE(reader.Load(rtf, edit.Document())) << reader.Error().toStdString();
    QStringList tags;
    // The items are copied into a vector, which the loop keeps alive until it ends, so the loop
    // variable never refers to an item of a list that is already gone.
    for (const RichItem& item : [&] {
             std::vector<RichItem> v;
             RichItems items = edit.Items();
             for (int i = 0; i < items.Count(); ++i)
                 v.push_back(items.Item(i));
             return v;
         }())
        if (!item.linkTarget.isEmpty())
            tags << item.tag;
    // Tags made on reading have two fields after the kind word, one fewer than the encoder writes.
    // The decoder takes the missing third field as empty, so both lengths are valid in stored
    // text.
    EXPECT_EQ(tags, (QStringList{"topiclink," + alpha1 + ",intro", "urltopic,\"http://x/a,b\","}));
    EXPECT_EQ(helper->GetHyperlinkInfoFromString(tags.value(1)).Param1, QStringLiteral("http://x/a,b"));

    // Written back by a generator: the anchor link resolves, the address comes back whole.
    auto generator = KindGenerator::Of(QStringLiteral("html"));
    // No current topic is set on the generator: the tag already names alpha1, so the anchor link
    // resolves to a1.html without one.
    TMlrGeneratorBase::TRunScope run(*generator);
    const QString html = HtmlWriter(edit.Document(), edit.Style(), edit.hooks).Html();
    EXPECT_TRUE(html.contains(QLatin1String("href=\"a1.html#intro\""))) << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String("href=\"http://x/a,b\""))) << html.toStdString();
}

TEST_F(HelperLinks, HtmlLinksReadWithoutCommasStayPlain)
{
    w.topics->SetCurrentTopic(beta);
    // The target "_blank" is stored as the word "blank". In the last case the reader first turns
    // the entities into plain quotes, and the codec then doubles them and quotes the whole field,
    // although the address has no comma.
    const struct {
        QString html;
        QString tag;
    } cases[] = {
        {"<a href=\"#top\">a</a>", "topiclink," + beta + ",top"},
        {"<a href=\"http://x/\" target=\"_blank\">a</a>", "urltopic,http://x/,blank"},
        {"<a href=\"http://x/?q=&quot;a&quot;\">a</a>", "urltopic,\"http://x/?q=\"\"a\"\"\","},
    };
    for (const auto& c : cases) {
        RichHyperlinkRead read;
        // A new view for each case, so that only the links of the current text are found below.
        MlrRichView view;
        helper->SetupEditorProperties(&view);
        QTextCursor cursor(&view.Document());
        ASSERT_TRUE(HtmlReader(view.hooks).Insert(c.html.toUtf8(), cursor, view.Style()));
        QString tag;
        RichItems items = view.Items();
        for (int i = 0; i < items.Count(); ++i)
            if (!items.Item(i).linkTarget.isEmpty())
                tag = items.Item(i).tag;
        EXPECT_EQ(tag, c.tag) << c.html.toStdString();
    }
}

TEST_F(HelperLinks, WritingOnlyWhileAGeneratorRunsAndOwnItemsByTheirTail)
{
    RichHyperlinkWrite link;
    link.item.kind = RichItemKind::Text;
    link.item.tag = "topiclink," + alpha + ",,";
    // The target begins as the tag itself. Outside a run it must stay so; once a run is active,
    // the same unchanged link object is resolved for the PDF.
    link.target = link.item.tag;
    helper->DoOnWriteHyperlink(link);
    EXPECT_EQ(link.target, link.item.tag) << "outside a run the target is left alone";

    auto generator = KindGenerator::Of(QStringLiteral("pdf"));
    TMlrGeneratorBase::TRunScope run(*generator);
    helper->DoOnWriteHyperlink(link);
    EXPECT_EQ(link.target, QStringLiteral("#_topic_a-b"));

    RichHyperlinkWrite own;
    // A library item's tag starts with the library id, and the link sits between "#/" and "\#".
    // The hook has to cut out that tail before decoding, unlike for text, where the whole tag is
    // the link.
    own.item = Made<TMlrRVItemLibVariable>(variable);
    // The address is percent-encoded twice: a%2520b decodes to a%20b and then to "a b". A single
    // pass would leave %20 in the target.
    own.item.tag = variable + "#/urltopic,http://x/a%2520b,,\\#";
    helper->DoOnWriteHyperlink(own);
    EXPECT_EQ(own.target, QStringLiteral("http://x/a b")) << "decoded until it no longer changes";
}

TEST_F(HelperLinks, SetupGivesViewsTheirOptionsAndEditsTheirConversions)
{
    MlrRichView view;
    MlrRichEdit edit;
    // Neither a view nor an edit: the set-up has to accept such a widget, and the call only needs
    // to return.
    QWidget other;
    helper->SetupEditorProperties(&view);
    helper->SetupEditorProperties(&edit);
    helper->SetupEditorProperties(&other);
    const RichOptions all = RichOption::AllowSelection | RichOption::ScrollToEnd | RichOption::ClientTextWidth |
                            RichOption::ShowAnchors | RichOption::ShowPageBreaks | RichOption::CopyUnicodeText |
                            RichOption::CopyNative | RichOption::CopyPictures | RichOption::CopyRtf |
                            RichOption::DoubleClickSelectsWord | RichOption::RightClickDeselects | RichOption::ShowItemHints |
                            RichOption::ShowGridLines | RichOption::FastFormatting | RichOption::AssignImageFileNames;
    // Compared for equality, so an option added to or dropped from the set-up fails here and this
    // list must change with it.
    EXPECT_EQ(view.Options(), all);
    EXPECT_TRUE(view.Delimiters().endsWith(QChar(0x2019)));
    helper->SetupEditorProperties(&view);
    // The set-up may run more than once on the same control, so it must not append the typographic
    // apostrophe to the delimiters again.
    EXPECT_EQ(view.Delimiters().count(QChar(0x2019)), 1) << "set up twice, added once";
    EXPECT_TRUE(view.hooks.readHyperlink && view.hooks.writeHyperlink && view.hooks.htmlPicture && view.PictureNeeded());
    EXPECT_FALSE(view.hooks.textConversion) << "a view is not edited";
    EXPECT_EQ(edit.UndoLimit(), 0);
    ASSERT_TRUE(edit.hooks.textConversion && edit.hooks.paraConversion);

    // The conversion hooks have no colour argument. They read these helper fields at the time of
    // the call, so a caller sets the field first and then applies the conversion.
    helper->CurrentTextColor = 0x112233;
    helper->CurrentHighlightColor = 0x445566;
    helper->CurrentParaColor = 0x778899;
    RichStyle& style = edit.Style();
    // The last argument picks the change: 999 sets the text colour, 1000 the highlight, and 1001,
    // through the paragraph hook, the paragraph background. The result is the index of the style
    // to use, not a colour.
    const int text = style.ApplyStyleConversion(0, edit.hooks.textConversion, 999);
    EXPECT_EQ(style.Text(text).textColor, RichColor(0x112233));
    const int high = style.ApplyStyleConversion(0, edit.hooks.textConversion, 1000);
    EXPECT_EQ(style.Text(high).backColor, RichColor(0x445566));
    EXPECT_EQ(style.ApplyStyleConversion(0, edit.hooks.textConversion, 5), 0) << "other values change nothing";
    const int para = style.ApplyParaStyleConversion(0, edit.hooks.paraConversion, 1001);
    EXPECT_EQ(style.Para(para).backColor, RichColor(0x778899));
    // The call finds the style made by the first 999 conversion and returns its index, so
    // repeating a colour does not make the style table grow.
    EXPECT_EQ(style.ApplyStyleConversion(0, edit.hooks.textConversion, 999), text) << "an equal style is reused";
}

TEST_F(HelperLinks, CurrentStyleTemplateIsTheTextsElseTheParagraphs)
{
    MlrRichEdit edit;
    RichStyle& style = edit.Style();
    style.AssignStyleTemplates(StyleTemplateSet::BuiltIn());
    const StyleTemplate* heading = style.StyleTemplates().FindByName(QStringLiteral("heading 2"));
    const StyleTemplate* strong = style.StyleTemplates().FindByName(QStringLiteral("Strong"));
    ASSERT_TRUE(heading && strong);
    RichItem plain;
    // This run opens a paragraph with the heading template but has no text template of its own.
    // The next run continues the same paragraph with the Strong template, so the two runs differ
    // only in where their template comes from.
    plain.text = QStringLiteral("Plain ");
    plain.newParagraph = true;
    plain.paraStyleNo = style.ApplyParaTemplate(0, heading->id);
    RichItem bold;
    bold.text = QStringLiteral("bold");
    bold.styleNo = style.ApplyTextTemplate(0, strong->id);
    QTextCursor cursor(&edit.Document());
    InsertItem(style, cursor, plain, false);
    InsertItem(style, cursor, bold, false);

    // Start values that differ from the expected ones, to prove that both outputs are overwritten:
    // for a widget without styles the id becomes -1 and the name empty.
    int id = 0;
    QString name = QStringLiteral("x");
    QWidget other;
    helper->GetCurrentStyleTemplateInfo(&other, id, name);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(name, QString());
    QTextCursor caret(&edit.Document());
    // Position 3 lies inside "Plain ", away from the border between the two runs, where it would
    // be unclear which run counts.
    caret.setPosition(3);
    edit.setTextCursor(caret);
    helper->GetCurrentStyleTemplateInfo(&edit, id, name);
    EXPECT_EQ(name, QStringLiteral("heading 2")) << "a run without its own template: the paragraph's";
    EXPECT_EQ(id, heading->id);
    caret.movePosition(QTextCursor::End);
    edit.setTextCursor(caret);
    helper->GetCurrentStyleTemplateInfo(&edit, id, name);
    EXPECT_EQ(name, QStringLiteral("Strong"));
}

} // namespace
