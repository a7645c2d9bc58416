// The pieces of topics exported one after another as the pieces of one document holding
// them all: what the export numbers or collects across a document carries from topic to
// topic (list counters, picture names, the style sheet's rules and class numbers, the
// styles library items add), and a file-link topic's text stays in its own piece.
#include "HtmlWorld.h"

#include "libs/platform/richtext/RichStream.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

namespace htmltest {
namespace {

using gentest::LogLines;

class HtmlTopicState : public HtmlPipelineTest {};

// A topic whose content is one paragraph of runs, each in a text style of its own (entry 0
// for a default TextStyle), in the table of the editor that writes the content.
QString StyledTopic(HtmlWorld& w, const QString& aCaption, const std::vector<std::pair<QString, TextStyle>>& aRuns)
{
    MlrRichEdit edit;
    w.helper->SetupEditorProperties(&edit);
    QTextCursor c(&edit.Document());
    for (const auto& [text, style] : aRuns) {
        RichItem run;
        run.text = text;
        run.styleNo = edit.Style().FindOrAddText(style);
        InsertItem(edit.Style(), c, run, false);
    }
    const QString id = w.AddTopic(aCaption);
    w.topics->SetTopicHelpId(id, aCaption.toLower());
    w.topics->SetTopicContent(id, edit.SaveToStream());
    return id;
}

// A topic of two decimal list paragraphs; `counted` lists count on their own (a new list
// style each time the content goes in), the others share one list style with every equal one.
QString ListTopic(HtmlWorld& w, const QString& aCaption, bool counted)
{
    MlrRichEdit edit;
    w.helper->SetupEditorProperties(&edit);
    ListStyle list;
    ListLevel level;
    level.type = ListType::Decimal;
    list.levels.push_back(level);
    list.numbered = counted;
    const int no = counted ? edit.Style().AppendList(list) : edit.Style().FindOrAddList(list);
    QTextCursor c(&edit.Document());
    for (int i = 0; i < 2; ++i) {
        RichItem item;
        item.newParagraph = true;
        item.text = aCaption + QStringLiteral(" item");
        item.list.listNo = no;
        c.movePosition(QTextCursor::End);
        InsertItem(edit.Style(), c, item, i > 0);
    }
    const QString id = w.AddTopic(aCaption);
    w.topics->SetTopicContent(id, edit.SaveToStream());
    return id;
}

// A topic holding one picture whose bytes the content holds (no library item), as a
// pasted one's.
QString InlinePictureTopic(HtmlWorld& w, const QString& aCaption, Qt::GlobalColor aColor)
{
    MlrRichEdit edit;
    w.helper->SetupEditorProperties(&edit);
    QTextCursor c(&edit.Document());
    RichItem look;
    look.text = QStringLiteral("Look: ");
    InsertItem(edit.Style(), c, look, false);
    RichItem picture;
    picture.kind = RichItemKind::Picture;
    picture.styleNo = kPictureStyleNo;
    picture.picture.data = HtmlWorld::PngBytes(8, 4, aColor);
    InsertItem(edit.Style(), c, picture, false);
    const QString id = w.AddTopic(aCaption);
    RichStreamOptions withBytes;
    withBytes.savePictureData = true;
    w.topics->SetTopicContent(id, SaveStream(edit.Document(), edit.Style(), withBytes));
    return id;
}

// A topic with a library variable whose label links somewhere: its replacement asks the
// style table for the linking variant of its text style.
QString LinkedVariableTopic(HtmlWorld& w, const QString& aCaption)
{
    const QString variable = w.items->CreateItem();
    w.items->SetItemKind(variable, likVariable);
    w.items->SetItemSource(variable, lisEmbedded);
    w.items->SetItemCaption(variable, QStringLiteral("Product"));
    w.items->SetItemContentFromText(variable, QStringLiteral("Acme"));
    MlrRichEdit edit;
    w.helper->SetupEditorProperties(&edit);
    QTextCursor c(&edit.Document());
    TMlrRVItemLibVariable item(QStringLiteral("Product"), 0);
    item.item.tag = variable + QStringLiteral("#/urltopic,acme.html,\\#");
    InsertItem(edit.Style(), c, item.item, false);
    const QString id = w.AddTopic(aCaption);
    w.topics->SetTopicContent(id, edit.SaveToStream());
    return id;
}

// The number of the first "mlrtsN" class in the HTML, -1 for none.
int TextClassNo(const QString& aHtml)
{
    static const QRegularExpression cls(QStringLiteral("class=\"mlrts(\\d+)\""));
    const QRegularExpressionMatch m = cls.match(aHtml);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Where the style sheet's rule of a text style class starts, -1 for none.
qsizetype RuleAt(const QString& aCss, int aNo) { return aCss.indexOf(QStringLiteral(".mlrts%1 {").arg(aNo)); }

TEST_F(HtmlTopicState, WhatOneDocumentNumbersCarriesFromTopicToTopic)
{
    struct Case {
        const char* name;
        // Makes the topics, in tree order.
        std::function<QStringList(HtmlWorld&)> make;
        // Checks the pieces (by topic, in that order) and the style sheet.
        std::function<void(const QStringList&, const QStringList&, const QString&)> check;
    };
    TextStyle bold;
    bold.bold = true;
    TextStyle italic;
    italic.italic = true;
    const Case cases[] = {
        {"lists of their own count from their start in every topic",
         [](HtmlWorld& w) { return QStringList{ListTopic(w, QStringLiteral("One"), true), ListTopic(w, QStringLiteral("Two"), true)}; },
         [](const QStringList&, const QStringList& pieces, const QString&) {
             EXPECT_TRUE(pieces[0].contains(QLatin1String("<ol type=\"1\" start=\"1\">"))) << pieces[0].toStdString();
             EXPECT_TRUE(pieces[1].contains(QLatin1String("<ol type=\"1\" start=\"1\">"))) << pieces[1].toStdString();
         }},
        // One list style met again with only other paragraphs between counts on, as in one
        // document.
        {"a shared list style counts on into the next topic",
         [](HtmlWorld& w) { return QStringList{ListTopic(w, QStringLiteral("One"), false), ListTopic(w, QStringLiteral("Two"), false)}; },
         [](const QStringList&, const QStringList& pieces, const QString&) {
             EXPECT_TRUE(pieces[0].contains(QLatin1String("<ol type=\"1\" start=\"1\">"))) << pieces[0].toStdString();
             EXPECT_TRUE(pieces[1].contains(QLatin1String("<ol type=\"1\" start=\"3\">"))) << pieces[1].toStdString();
         }},
        {"pictures of the contents are named on from topic to topic",
         [](HtmlWorld& w) {
             return QStringList{InlinePictureTopic(w, QStringLiteral("One"), Qt::red), InlinePictureTopic(w, QStringLiteral("Two"), Qt::blue)};
         },
         [](const QStringList&, const QStringList& pieces, const QString&) {
             EXPECT_TRUE(pieces[0].contains(QLatin1String("src=\"lib/image1.png\""))) << pieces[0].left(300).toStdString();
             EXPECT_TRUE(pieces[1].contains(QLatin1String("src=\"lib/image2.png\""))) << pieces[1].toStdString();
         }},
        // Each topic's styles are in the one style sheet, in the order of their numbers.
        {"the style sheet holds every topic's styles",
         [&](HtmlWorld& w) {
             return QStringList{StyledTopic(w, QStringLiteral("One"), {{QStringLiteral("strong"), bold}}),
                                StyledTopic(w, QStringLiteral("Two"), {{QStringLiteral("slanted"), italic}})};
         },
         [](const QStringList&, const QStringList& pieces, const QString& css) {
             const int one = TextClassNo(pieces[0]), two = TextClassNo(pieces[1]);
             ASSERT_GT(one, 0) << pieces[0].toStdString();
             ASSERT_GT(two, one) << pieces[1].toStdString();
             ASSERT_GE(RuleAt(css, one), 0) << css.toStdString();
             EXPECT_GT(RuleAt(css, two), RuleAt(css, one)) << css.toStdString();
             EXPECT_TRUE(css.mid(RuleAt(css, one)).section(QLatin1Char('}'), 0, 0).contains(QLatin1String("font-weight: bold;"))) << css.toStdString();
             EXPECT_TRUE(css.mid(RuleAt(css, two)).section(QLatin1Char('}'), 0, 0).contains(QLatin1String("font-style: italic;"))) << css.toStdString();
         }},
        // In one document every topic's content goes in before any library item is
        // replaced: a style only a replacement asks for comes after the styles of the
        // topics that follow it.
        {"a style a library item adds numbers after the next topics' styles",
         [&](HtmlWorld& w) {
             return QStringList{LinkedVariableTopic(w, QStringLiteral("One")),
                                StyledTopic(w, QStringLiteral("Two"), {{QStringLiteral("strong"), bold}}),
                                StyledTopic(w, QStringLiteral("Three"), {{QStringLiteral("slanted"), italic}})};
         },
         [](const QStringList&, const QStringList& pieces, const QString& css) {
             const int link = TextClassNo(pieces[0]), two = TextClassNo(pieces[1]), three = TextClassNo(pieces[2]);
             EXPECT_TRUE(pieces[0].contains(QLatin1String("href=\"acme.html\""))) << pieces[0].toStdString();
             EXPECT_TRUE(pieces[0].contains(QLatin1String(">Acme</a>"))) << pieces[0].toStdString();
             ASSERT_GT(two, 0) << pieces[1].toStdString();
             EXPECT_EQ(three, two + 1) << pieces[2].toStdString();
             EXPECT_EQ(link, three + 1) << pieces[0].toStdString();
             for (int no : {two, three, link})
                 EXPECT_GE(RuleAt(css, no), 0) << no << "\n" << css.toStdString();
             EXPECT_TRUE(RuleAt(css, two) < RuleAt(css, three) && RuleAt(css, three) < RuleAt(css, link)) << css.toStdString();
             EXPECT_TRUE(css.mid(RuleAt(css, two)).section(QLatin1Char('}'), 0, 0).contains(QLatin1String("font-weight: bold;"))) << css.toStdString();
         }},
        // A file's text goes in at the caret: it stays in its topic's piece, and the next
        // topic's piece holds only its own.
        {"a file-link topic's text stays in its own piece",
         [](HtmlWorld& w) {
             const QString file = w.outputRoot + QStringLiteral("/in/linked.html");
             gentest::WriteFile(file, "<html><body><p>Linked words.</p></body></html>");
             const QString linked = w.AddTopic(QStringLiteral("Linked"));
             w.topics->SetTopicKind(linked, tkLinkFile);
             w.topics->SetTopicUrlFile(linked, file);
             return QStringList{linked, w.AddContentTopic(QStringLiteral("After"), QStringLiteral("after"), {Para(QStringLiteral("After text."))})};
         },
         [](const QStringList&, const QStringList& pieces, const QString&) {
             EXPECT_TRUE(pieces[0].contains(QLatin1String("Linked words."))) << pieces[0].toStdString();
             EXPECT_FALSE(pieces[0].contains(QLatin1String("After text."))) << pieces[0].toStdString();
             EXPECT_EQ(pieces[1].trimmed(), QStringLiteral("<p>After text.</p>"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlWorld w;
        const QStringList topics = c.make(w);
        LogLines log;
        ASSERT_TRUE(w.Run(log)) << log.lines.join('\n').toStdString();
        QStringList pieces;
        for (const QString& topic : topics)
            pieces << w.Piece(topic);
        c.check(topics, pieces, w.Css());
    }
}

} // namespace
} // namespace htmltest
