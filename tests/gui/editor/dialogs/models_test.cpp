// The dialog models on the sample project through the real server library: hyperlink
// round trips split by Python's csv reader, the condition and build tag rules read back
// with sqlite3.
#include "DialogsWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTopics.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/editor/dialogs/TMlrConditionModel.h"
#include "gui/editor/dialogs/TMlrHyperlinkModel.h"

#include <QFile>

using namespace dialogstest;

namespace {

// The fields Python's csv reader finds in each line.
QList<QStringList> CsvFields(const QStringList& aLines, const QString& aFolder)
{
    // Each target becomes one line of the file, so row n read back belongs to target n. That holds
    // as long as no target is empty or contains a line break.
    const QString path = aFolder + QStringLiteral("/targets.txt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aLines.join('\n').toUtf8() + '\n');
    // Closing flushes the buffered text to disk. Without it the Python process could open a file
    // that is still empty or cut short.
    f.close();
    // The fields are joined with the control character 0x1f because a comma can be part of a
    // field. "Hi, there" must come back as one field, not two. newline='' hands the line ends to
    // the csv reader untouched.
    const auto r = mlrtest::RunProgram("python3", {"-c",
                                                   "import csv, sys\n"
                                                   "for row in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')):\n"
                                                   "  print('\\x1f'.join(row))\n",
                                                   path});
    // This check does not stop the function. After a failed run the rows found so far are
    // returned, and the caller's row count check catches the difference.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QList<QStringList> out;
    // SkipEmptyParts drops the empty piece after the last line break. The inner split keeps empty
    // parts, so "topiclink,ID,," still yields four fields, the last two empty.
    for (const QString& line : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts))
        out << line.split(QChar(0x1f));
    return out;
}

// One way of filling the page and the target it must give. fill receives a model that is already
// prepared, and name only labels a failure.
struct LinkCase {
    const char* name;
    std::function<void(TMlrHyperlinkModel&)> fill; // as a new user fills the page
    QString expected;                              // %1 stands for the topic id
};

} // namespace

class HyperlinkModel : public DialogsTest {};

TEST_F(HyperlinkModel, EachPageFilledAsANewUserRoundTrips)
{
    const QString topic = Topic("Company files");
    const QString caption = QStringLiteral("Company files");
    // The order counts: i == 1, fields[4] and fields[5] below point at the anchor, comma and mail
    // cases. A new case belongs at the end, or those indexes must move with it. The lambdas that
    // capture by reference use topic and caption, which therefore have to outlive this list.
    const std::vector<LinkCase> cases = {
        {"topic", [&](TMlrHyperlinkModel& m) { m.FocusTopic(topic, caption); }, "topiclink,%1,,"},
        {"topic with anchor",
         [&](TMlrHyperlinkModel& m) {
             m.FocusTopic(topic, caption);
             // FocusTopic has to come first because it fills anchors for the chosen topic. The
             // index is a position in that list, which starts with the entry for no anchor.
             m.anchorIndex = m.anchors.indexOf("details");
         },
         "topiclink,%1,details,"},
        {"previous sibling",
         [](TMlrHyperlinkModel& m) {
             m.page = TMlrHyperlinkModel::pgNavigation;
             m.SetNavigation("previous", "Previous topic");
             m.previousSibling = true;
             m.nextSibling = true; // ignored for previous
         },
         "navigation,previous,sibling,"},
        {"url in new window",
         [](TMlrHyperlinkModel& m) {
             m.page = TMlrHyperlinkModel::pgInternet;
             m.SetUrl("https://example.com/a");
             m.newWindow = true;
         },
         "urltopic,https://example.com/a,blank,"},
        {"url with a comma",
         [](TMlrHyperlinkModel& m) {
             m.page = TMlrHyperlinkModel::pgInternet;
             // The comma inside the address forces quotes around that field in the target.
             // Unquoted, it would read back as five fields instead of four.
             m.SetUrl("https://example.com/a,b");
         },
         "urltopic,\"https://example.com/a,b\",,"},
        {"mail with subject",
         [](TMlrHyperlinkModel& m) {
             m.page = TMlrHyperlinkModel::pgInternet;
             // This switches the Internet page from an address to mail. The second field then
             // becomes "mailto:" plus the address, and the third holds the subject where a web
             // link has "blank".
             m.SetInternetLink(false);
             m.SetEmail("ann@example.com");
             m.subject = "Hi, there";
         },
         "urltopic,mailto:ann@example.com,\"Hi, there\","},
        {"relative file",
         [](TMlrHyperlinkModel& m) {
             m.page = TMlrHyperlinkModel::pgFile;
             m.SetFilePath("docs/manual.pdf");
             m.relative = true;
         },
         "filelink,docs/manual.pdf,relative,"},
    };
    QStringList targets;
    // A copy of each model after OK, kept as the reference for the reopening loop below.
    std::vector<TMlrHyperlinkModel> filled;
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMlrHyperlinkModel m;
        m.InsertNew = true;
        m.Prepare();
        c.fill(m);
        // No case types a displayed text, so it must have come from the chosen topic, direction,
        // address or path. CloseOk refuses an empty one.
        EXPECT_FALSE(m.displayedText.isEmpty()) << "the automatic text";
        // CloseOk returns the error text, and an empty string means that the values were accepted
        // and Target was written.
        EXPECT_EQ(m.CloseOk(), QString());
        // Only the topic cases contain %1, so arg is called for those alone. QString::arg warns
        // when there is no place marker to replace.
        EXPECT_EQ(m.Target, c.expected.contains("%1") ? c.expected.arg(topic) : c.expected);
        targets << m.Target;
        filled.push_back(m);
    }
    const QList<QStringList> fields = CsvFields(targets, dir.path());
    // A fatal check, since the lines below index fields by fixed position and would run past the
    // end of a shorter list.
    ASSERT_EQ(fields.size(), int(cases.size()));
    // Every kind of link has exactly four fields, with unused ones left empty but still separated
    // by commas.
    for (int i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i].size(), 4) << targets[i].toStdString();
    EXPECT_EQ(fields[5][2], "Hi, there");
    EXPECT_EQ(fields[4][1], "https://example.com/a,b");

    // Reopened on each target: the same page and values.
    for (size_t i = 0; i < filled.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const TMlrHyperlinkModel& was = filled[i];
        TMlrHyperlinkModel m;
        m.InsertNew = false;
        m.Text = was.Text;
        m.Target = was.Target;
        // Prepare comes after InsertNew, Text and Target are set because it works out the page and
        // the values from them.
        m.Prepare();
        EXPECT_EQ(m.caption, "Edit hyperlink");
        EXPECT_FALSE(m.displayedTextEnabled);
        EXPECT_EQ(m.displayedText, was.Text);
        EXPECT_EQ(m.page, was.page);
        if (m.page == TMlrHyperlinkModel::pgTopic) {
            // Prepare only records which topic and anchor to focus. Selecting them is left to the
            // window, which this test stands in for further down.
            EXPECT_EQ(m.nodeToFocus, topic);
            EXPECT_EQ(m.anchorToFocus, i == 1 ? QString("details") : QString());
        }
        EXPECT_EQ(m.navigation, was.navigation);
        EXPECT_EQ(m.previousSibling, was.previousSibling);
        EXPECT_EQ(m.internetLink, was.internetLink);
        EXPECT_EQ(m.url, was.url);
        EXPECT_EQ(m.newWindow, was.newWindow);
        EXPECT_EQ(m.email, was.email);
        EXPECT_EQ(m.subject, was.subject);
        EXPECT_EQ(m.filePath, was.filePath);
        EXPECT_EQ(m.relative, was.relative);
        // OK unchanged gives the same target again.
        if (m.page == TMlrHyperlinkModel::pgTopic) {
            m.FocusTopic(m.nodeToFocus, caption);
            // FocusTopic starts again at the entry for no anchor, so the anchor has to be looked
            // up once more. With an empty anchorToFocus indexOf gives -1, and max turns that into
            // 0, the entry for no anchor.
            m.anchorIndex = std::max(0, int(m.anchors.indexOf(m.anchorToFocus)));
        }
        EXPECT_EQ(m.CloseOk(), QString());
        EXPECT_EQ(m.Target, was.Target);
    }
}

TEST_F(HyperlinkModel, MailtoWithoutAWellFormedAddressOpensAsAnInternetLink)
{
    TMlrHyperlinkModel m;
    m.InsertNew = false;
    // The text after "mailto:" has spaces and is no address, so the whole second field stays a
    // URL. The third field is then read as the window option, which makes "blank" set newWindow
    // instead of becoming a subject.
    m.Target = "urltopic,mailto:not an address,blank,";
    m.Prepare();
    EXPECT_EQ(m.page, TMlrHyperlinkModel::pgInternet);
    EXPECT_TRUE(m.internetLink);
    EXPECT_EQ(m.url, "mailto:not an address");
    EXPECT_TRUE(m.newWindow);
}

TEST_F(HyperlinkModel, CloseChecksAndTheTopicRules)
{
    // A way of leaving the page incomplete and the exact message CloseOk must return for it.
    struct Check {
        const char* name;
        std::function<void(TMlrHyperlinkModel&)> fill;
        QString error;
    };
    const QString topic = Topic("Company files");
    // The displayed text is checked before the page's own fields: the first case lacks both a text
    // and a topic, yet reports the text. The other cases therefore type "x" first. The project
    // case needs no typing because FocusTopic supplies "Project" as the text.
    const std::vector<Check> checks = {
        {"no displayed text", [](TMlrHyperlinkModel&) {},
         "The displayed text field is empty. Please enter a text to be displayed for the new link."},
        {"no topic", [](TMlrHyperlinkModel& m) { m.TypeDisplayedText("x"); },
         "No topic or invalid topic selection. Please select a topic to link to."},
        {"project topic", [](TMlrHyperlinkModel& m) { m.FocusTopic(ProjectTopicId, "Project"); },
         "No topic or invalid topic selection. Please select a topic to link to."},
        {"empty url",
         [](TMlrHyperlinkModel& m) {
             m.TypeDisplayedText("x");
             m.page = TMlrHyperlinkModel::pgInternet;
         },
         "The Internet link provided is empty. Please specify an Internet link."},
        {"empty address",
         [](TMlrHyperlinkModel& m) {
             m.TypeDisplayedText("x");
             m.page = TMlrHyperlinkModel::pgInternet;
             m.SetInternetLink(false);
         },
         "The e-mail address provided is empty. Please specify an e-mail address."},
        {"empty path",
         [](TMlrHyperlinkModel& m) {
             m.TypeDisplayedText("x");
             m.page = TMlrHyperlinkModel::pgFile;
         },
         "The file path specified is empty. Please specify a file path."},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        TMlrHyperlinkModel m;
        // A marker value that no page would produce, so any write to Target by a refused CloseOk
        // shows up.
        m.Target = "old";
        m.Prepare();
        c.fill(m);
        EXPECT_EQ(m.CloseOk(), c.error);
        EXPECT_EQ(m.Target, "old") << "unchanged while the dialog stays open";
    }

    TMlrHyperlinkModel m;
    m.Prepare();
    // The project node can be focused but is not a valid link target. Its anchor list holds a
    // single notice and is disabled.
    m.FocusTopic(ProjectTopicId, "Project");
    EXPECT_EQ(m.anchors, QStringList{"No anchors in this topic"});
    EXPECT_FALSE(m.anchorsEnabled);

    // For a real topic entry 0 means no anchor, so the topic's own anchors start at index 1.
    m.FocusTopic(topic, "Company files");
    EXPECT_EQ(m.anchors.value(0), "Do not link to any anchor");
    EXPECT_TRUE(m.anchors.contains("details"));
    EXPECT_EQ(m.anchorIndex, 0);
    EXPECT_TRUE(m.anchorsEnabled);
    EXPECT_EQ(m.displayedText, "Company files");
    // Typing ends the automatic text for this model. The FocusTopic and SetUrl calls that follow
    // would otherwise each replace it.
    m.TypeDisplayedText("My words");
    m.FocusTopic(Topic("Tax codes"), "Tax codes");
    // The page is still the topic page, so the address set here does not reach the target. CloseOk
    // writes the link from the current page, not from the field changed last.
    m.SetUrl("https://example.com");
    EXPECT_EQ(m.displayedText, "My words") << "typed text is no longer overwritten";
    EXPECT_EQ(m.CloseOk(), QString());
    EXPECT_EQ(m.Target, QStringLiteral("topiclink,%1,,").arg(Topic("Tax codes")));
    EXPECT_EQ(m.Text, "My words");
}

TEST_F(HyperlinkModel, ClearLinkAsksAndNoKeepsTheDialog)
{
    TMlrHyperlinkModel m;
    m.InsertNew = false;
    m.Text = "words";
    m.Target = "urltopic,https://example.com,,";
    m.Prepare();
    EXPECT_TRUE(m.clearLinkEnabled);
    // The answer the test gives to the confirmation question. ClearLink returns true only for yes,
    // which tells the caller to close the dialog.
    answer = mrNo;
    EXPECT_FALSE(m.ClearLink());
    EXPECT_EQ(messages, QStringList{"Are you sure you want to clear the link associated with the selected text ?"});
    EXPECT_EQ(m.CloseOk(), QString());
    EXPECT_EQ(m.Target, "urltopic,https://example.com,,");
    answer = mrYes;
    EXPECT_TRUE(m.ClearLink());
    // After a confirmed clearing CloseOk accepts the model and writes an empty target, which
    // stands for no link.
    EXPECT_EQ(m.CloseOk(), QString());
    EXPECT_EQ(m.Target, QString());
}

class ConditionModel : public DialogsTest {};

TEST_F(ConditionModel, OperationsAndConditions)
{
    TMlrConditionModel m;
    // An empty list of chosen tags leaves every entry unchecked, which is why the first CloseOk
    // below is refused.
    m.FillTagList({});
    // Eight system tags come first, so nine entries mean that the project has at least one tag of
    // its own.
    ASSERT_GE(m.tags.size(), 9);
    EXPECT_EQ(m.tags.mid(0, 8), TMlrTags::GetTagListSystem()) << "system tags first";
    EXPECT_TRUE(m.tags.contains("internal"));
    EXPECT_FALSE(m.checked.contains(true));
    EXPECT_EQ(m.CloseOk(), "At least one build tag must be checked.");
    m.SetChecked("html", true);
    m.SetChecked("chm", true);
    EXPECT_EQ(m.CloseOk(), QString());
    EXPECT_EQ(m.Operation(), "IF");
    // The names come out in upper case and not in the order of checking: html was checked before
    // chm, yet the result is "CHM,HTML".
    EXPECT_EQ(m.Condition(), "CHM,HTML");
    m.ifNot = true;
    EXPECT_EQ(m.Operation(), "IF NOT");
    // html and chm are still checked and ifNot is still true here. ELSE and END must ignore both
    // and give an empty condition.
    for (auto [page, op] : {std::pair{TMlrConditionModel::pgElse, "ELSE"}, std::pair{TMlrConditionModel::pgEnd, "END"}}) {
        m.page = page;
        EXPECT_EQ(m.CloseOk(), QString()) << op;
        EXPECT_EQ(m.Operation(), op);
        EXPECT_EQ(m.Condition(), QString()) << op;
    }

    // A marker naming a deleted tag: the others checked, the missing one dropped on OK.
    TMlrConditionModel edit;
    // The marker's upper case names match tags listed in lower case, such as internal. GONE
    // matches nothing, so Condition leaves it out before any OK.
    edit.Load("IF NOT", "PDF,GONE,INTERNAL");
    EXPECT_EQ(edit.page, TMlrConditionModel::pgIf);
    EXPECT_TRUE(edit.ifNot);
    EXPECT_EQ(edit.Condition(), "PDF,INTERNAL");
    edit.Load("ELSE", "");
    EXPECT_EQ(edit.page, TMlrConditionModel::pgElse);
}

class BuildTagsModel : public DialogsTest {};

TEST_F(BuildTagsModel, AddDeleteCommitAndCancel)
{
    TMlrBuildTagsModel m;
    m.Load();
    EXPECT_EQ(m.list, MlrTags->GetTagListCustom());
    const int before = m.list.size();
    // Add returns an error text, or an empty string when there is nothing to report. The blank
    // name also gets an empty string but adds no entry, so four calls make the list only three
    // longer.
    EXPECT_EQ(m.Add("  draft "), QString());
    EXPECT_EQ(m.Add("draft"), QString());
    EXPECT_EQ(m.Add("pdf"), QString());
    EXPECT_EQ(m.Add("   "), QString());
    EXPECT_EQ(m.list.size(), before + 3) << "no duplicate check while listing";
    // The limits of a name: 33 characters are refused while 32 pass below, and a comma or a double
    // quote is refused. The comma separates the names in a condition.
    for (const QString& bad : {QString(33, 'a'), QString("a,b"), QString("say \"x\"")})
        EXPECT_EQ(m.Add(bad), TMlrBuildTagsModel::InvalidNameText()) << bad.toStdString();
    EXPECT_EQ(m.Add(QString(32, 'b')), QString());
    EXPECT_EQ(m.Delete(-1), "No tag selected. Select a tag to be deleted.");
    // Commit carries the list over to MlrTags and settles what Add let through: the two draft
    // entries become one tag, and pdf does not become a custom tag.
    m.Commit();
    QStringList custom = MlrTags->GetTagListCustom();
    EXPECT_EQ(custom.count("draft"), 1);
    EXPECT_FALSE(custom.contains("pdf"));
    EXPECT_TRUE(custom.contains(QString(32, 'b')));

    // Cancel: a deleted entry that is never committed keeps its tag.
    TMlrBuildTagsModel cancelled;
    cancelled.Load();
    // If the tag were missing, indexOf would give -1 and Delete would return its message, so this
    // check also guards against a test that deletes nothing.
    ASSERT_EQ(cancelled.Delete(cancelled.list.indexOf("internal")), QString());
    EXPECT_TRUE(MlrTags->GetTagListCustom().contains("internal"));

    // Deleted and saved: neither the tag nor its links to topics and builds are left.
    ASSERT_NE(Sql("select count(*) from topics_tags where tagName='internal'"), "0");
    ASSERT_NE(Sql("select count(*) from builds_tags where tagName='internal'"), "0");
    TMlrBuildTagsModel del;
    del.Load();
    ASSERT_EQ(del.Delete(del.list.indexOf("internal")), QString());
    // Commit changes the tags in memory, Save writes the project, and only then do the queries
    // after reopening show the deletion. The draft tag committed earlier is in del's list too, so
    // it has to survive this second Commit.
    del.Commit();
    ASSERT_TRUE(world->w->Save());
    Reopen([&] {
        EXPECT_EQ(Sql("select count(*) from tags where name='internal'"), "0");
        EXPECT_EQ(Sql("select count(*) from topics_tags where tagName='internal'"), "0");
        EXPECT_EQ(Sql("select count(*) from builds_tags where tagName='internal'"), "0");
        EXPECT_EQ(Sql("select count(*) from tags where name='draft'"), "1");
    });
}
