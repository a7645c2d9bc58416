/*
 * Exercises the life cycle of a project (new, open, save, copy, move, close and delete), its
 * properties and its formats against a fake server. A test builds a ContentWorld, gives its server
 * a project file where it needs one, drives the content objects and compares what is left behind:
 * the events raised, the calls the server received and the state the objects report. The hooks
 * openRefusal and fail and the login's accept flag make a chosen step fail. After such a failure
 * the tests look at ids, progress flags and pending contents, which must not stay half changed.
 */
#include "ContentWorld.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/common/MlrException.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/platform/container/MlrContainer.h"

#include <gtest/gtest.h>

using namespace contenttest;
namespace sc = mlr::schema;

namespace {

// Closing with nothing open raises no NameChanged, because the name was empty before and stays so.
// Closing an open project has that event between BeforeClose and Modified.
const QStringList kCloseNoProject = {"BeforeClose", "Modified", "AfterClose"};

} // namespace

// Each case runs one operation in a world of its own and compares the complete list of events, so
// an additional, missing or misplaced event fails.
TEST(Projects, EventOrderOfTheLifeCycle)
{
    struct Case {
        const char* name;
        std::function<void(ContentWorld&)> prepare;
        std::function<void(ContentWorld&)> run;
        QStringList events;
    };
    const QString file = "/projects/p.mlr";
    // New and open close the current project after their own Before event, so the close events sit
    // inside theirs. Copying raises only the name and modified events when the copy is opened, and
    // none otherwise. A refused login stops the operation after its Before event, and no After
    // event follows.
    const Case cases[] = {
        {"new without a project open", {}, [](ContentWorld& w) { w.projects->NewProject("/projects/new.mlr"); },
         QStringList{"BeforeNew"} + kCloseNoProject + QStringList{"NameChanged", "Modified", "AfterNew"}},
        {"open a second project",
         [](ContentWorld& w) { w.OpenWith(NewProjectFile("FIRST"), "/projects/first.mlr"); },
         [](ContentWorld& w) {
             w.server->files["/projects/second.mlr"] = NewProjectFile("SECOND");
             w.projects->OpenProject("/projects/second.mlr", false);
         },
         {"BeforeOpen", "BeforeClose", "NameChanged", "Modified", "AfterClose", "NameChanged", "Modified", "AfterOpen"}},
        {"save", [&](ContentWorld& w) { w.OpenWith(NewProjectFile("P1"), file); },
         [](ContentWorld& w) { w.projects->SaveProject(); }, {"BeforeSave", "Modified", "AfterSave"}},
        {"close", [&](ContentWorld& w) { w.OpenWith(NewProjectFile("P1"), file); },
         [](ContentWorld& w) { w.projects->CloseProject(); }, {"BeforeClose", "NameChanged", "Modified", "AfterClose"}},
        {"copy and open the copy", [&](ContentWorld& w) { w.OpenWith(NewProjectFile("P1"), file); },
         [](ContentWorld& w) { EXPECT_TRUE(w.projects->CopyProject("/projects/copy.mlr", true)); },
         {"NameChanged", "Modified"}},
        {"copy without opening it", [&](ContentWorld& w) { w.OpenWith(NewProjectFile("P1"), file); },
         [](ContentWorld& w) { EXPECT_TRUE(w.projects->CopyProject("/projects/copy.mlr", false)); }, {}},
        {"new when the login is refused", [](ContentWorld& w) { w.login->accept = false; },
         [](ContentWorld& w) { EXPECT_EQ(w.projects->NewProject("/x.mlr"), ""); }, {"BeforeNew"}},
        {"close when the login is refused", [](ContentWorld& w) { w.login->accept = false; },
         [](ContentWorld& w) { w.projects->CloseProject(); }, {"BeforeClose"}},
    };
    for (const Case& c : cases) {
        ContentWorld w;
        // A case may leave prepare empty, and calling an empty std::function would throw.
        if (c.prepare)
            c.prepare(w);
        // Events raised while preparing, such as those of opening the first project, are not part
        // of the case.
        w.events.clear();
        c.run(w);
        EXPECT_EQ(w.events, c.events) << c.name;
        // The busy flag must be down again after refused operations too.
        EXPECT_FALSE(w.projects->GetProjectBusy()) << c.name;
    }
}

TEST(Projects, StateAfterEachStepOfTheLifeCycle)
{
    ContentWorld w;
    EXPECT_TRUE(w.projects->GetProjectNeverSaved());
    // Without a file name the server picks the file, and the project counts as modified and never
    // saved until it is stored under a name.
    const QString id = w.projects->NewProject("");
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(w.projects->GetProjectId(), id);
    EXPECT_EQ(w.projects->GetProjectName(), "") << "the server chose the file";
    EXPECT_TRUE(w.projects->GetProjectModified());
    EXPECT_TRUE(w.projects->GetProjectNeverSaved());
    EXPECT_TRUE(w.Clone("tbl_topics").Active());
    EXPECT_EQ(w.projects->GetProjectTitle(), "My project");

    // Save-as: copy under the new name and open it, then save.
    EXPECT_TRUE(w.projects->CopyProject("/projects/saved.mlr", true));
    // The author is changed after the copy was opened, so finding it in the stored row below
    // proves that the save went to the new file.
    w.projects->SetProjectAuthor("Bea");
    w.projects->SaveProject();
    EXPECT_EQ(w.projects->GetProjectName(), "/projects/saved.mlr");
    EXPECT_FALSE(w.projects->GetProjectModified());
    EXPECT_FALSE(w.projects->GetProjectNeverSaved());
    // Reads the server's stored rows and not the client's tables, which would show the change even
    // without a save.
    const auto& stored = w.server->files["/projects/saved.mlr"].rows["projects"];
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][sc::projects::author].toString(), "Bea");

    // Any change marks the project modified through the connection.
    w.projects->SetProjectVersion("1.0");
    EXPECT_TRUE(w.projects->GetProjectModified());

    w.projects->CloseProject();
    EXPECT_EQ(w.projects->GetProjectName(), "");
    EXPECT_FALSE(w.projects->GetProjectModified());
    // Closing takes the saved and modified flags back to what they were before any project
    // existed, while the id stays.
    EXPECT_TRUE(w.projects->GetProjectNeverSaved());
    EXPECT_EQ(w.projects->GetProjectId(), id) << "closing keeps the id";
    EXPECT_FALSE(w.Clone("tbl_topics").Active());
    EXPECT_EQ(w.server->open, "");
    EXPECT_EQ(w.projects->GetProjectVersion(), "") << "no project open";
}

TEST(Projects, OpenFailuresReleaseTheServerSide)
{
    {
        // The server refuses: its exception reaches the caller unchanged, the id is cleared.
        ContentWorld w;
        // This first open succeeds, so there is an id that the refused open has to clear.
        w.OpenWith(NewProjectFile("P1"), "/projects/a.mlr");
        w.server->openRefusal = [] {
            throw mlr::contract::EMlrProjectIsLockedException(
                "This project is already opened by another software or instance of Manulore. Please close the project first.");
        };
        EXPECT_THROW(w.projects->OpenProject("/projects/a.mlr", false), mlr::contract::EMlrProjectIsLockedException);
        EXPECT_EQ(w.projects->GetProjectId(), "");
        // The flag has to be reset while the exception passes through, or later code would still
        // see an open in progress.
        EXPECT_FALSE(w.projects->GetProjectOpenning());
    }
    {
        // The server opened the file, then an after-open handler fails: the open is given
        // back (the server closes it, releasing the lock) and the result is empty.
        ContentWorld w;
        w.server->files["/projects/b.mlr"] = NewProjectFile("P2");
        auto sub = mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>()->OnAfterProjectOpen().Subscribe(
            [] { throw mlr::Exception("handler failed"); });
        // Unlike a refusal by the server, a failure after the file was opened does not reach the
        // caller: it is logged and the returned id is empty.
        EXPECT_EQ(w.projects->OpenProject("/projects/b.mlr", false), "");
        // The first CloseProject comes before the open; the last one gives the newly opened file
        // back.
        EXPECT_EQ(w.server->calls, (QStringList{"CloseProject", "OpenProject", "GetData", "CloseProject"}));
        EXPECT_EQ(w.server->open, "");
        EXPECT_FALSE(w.Clone("tbl_topics").Active());
        EXPECT_EQ(w.projects->GetProjectName(), "");
        EXPECT_EQ(w.projects->GetProjectId(), "");
        // The log entry names the method with its arguments. value(0) yields an empty string if
        // nothing was logged, so the check fails instead of reading past the end.
        EXPECT_EQ(w.debugLog->exceptions.value(0), "TMlrProjects.OpenProject(\"/projects/b.mlr\", False)");
    }
}

TEST(Projects, AFailedCloseKeepsThePendingContents)
{
    ContentWorld w;
    FakeProjectFile f = NewProjectFile("P1");
    f.rows["topics"].push_back(TopicRow("T1", ProjectTopicId, 0));
    w.OpenWith(f);
    // The content is only held as pending on the client; the server receives it with a save.
    w.topics->SetTopicContent("T1", "pending");
    ASSERT_EQ(w.topicsContent->PendingCount(), 1);
    // Only the close call fails, so the save further down can use the same server once the hook is
    // removed.
    w.server->fail = [](const QString& op) { return op == "CloseProject"; };
    EXPECT_THROW(w.projects->CloseProject(), mlr::Exception);
    EXPECT_EQ(w.topicsContent->PendingCount(), 1) << "the server still holds the project: nothing is lost";
    EXPECT_FALSE(w.projects->GetProjectClosing());

    // The next save writes them.
    w.server->fail = nullptr;
    w.server->calls.clear();
    w.projects->SaveProject();
    // The content is the only call: no row has changed since the open, so no UpdateData is sent.
    EXPECT_EQ(w.server->calls, QStringList{"SetTopicContent:T1"});
    EXPECT_EQ(w.server->Open().contents["T1"], "pending");
    EXPECT_EQ(w.topicsContent->PendingCount(), 0);

    // Closing for good, or without a login, drops what is pending.
    ContentWorld w2;
    w2.OpenWith(f);
    w2.topics->SetTopicContent("T1", "pending");
    // Logged out and with the login refused, the close cannot reach the server. It must still end
    // without an exception and leave nothing pending.
    w2.connection->Logout();
    w2.login->accept = false;
    w2.projects->CloseProject();
    EXPECT_EQ(w2.topicsContent->PendingCount(), 0);
}

TEST(Projects, SaveSendsRowsBeforeContents)
{
    ContentWorld w;
    w.OpenWith(NewProjectFile("P1"));
    const QString t = w.topics->CreateTopic();
    w.topics->SetTopicContent(t, "body");
    w.projects->SaveProject();
    // The topic is new, so its row has to reach the server before the content that belongs to it.
    EXPECT_EQ(w.server->calls, (QStringList{"UpdateData", "SetTopicContent:" + t}));
    EXPECT_EQ(w.server->Open().contents[t], "body");
    EXPECT_EQ(w.topicsContent->PendingCount(), 0);

    // A refused content keeps every content pending and fails the save.
    w.topics->SetTopicContent(t, "second");
    w.topics->SetTopicContent(ProjectTopicId, "root");
    // The operation name carries the topic id after a colon, hence the comparison by prefix.
    w.server->fail = [](const QString& op) { return op.startsWith("SetTopicContent"); };
    EXPECT_THROW(w.projects->SaveProject(), mlr::Exception);
    // Both contents stay pending, so a later save can send the complete set again.
    EXPECT_EQ(w.topicsContent->PendingCount(), 2);
    EXPECT_FALSE(w.projects->GetProjectSaving());
}

TEST(Projects, MoveAndDeleteLetTheServerCloseTheProject)
{
    ContentWorld w;
    w.OpenWith(NewProjectFile("P1"), "/projects/a.mlr");
    EXPECT_TRUE(w.projects->MoveProject("/projects/b.mlr"));
    // MoveProject is the only call: the client doesn't close the project first, since the server
    // needs it open to know which one to move.
    EXPECT_EQ(w.server->calls, QStringList{"MoveProject"}) << "the session still knew its project";
    EXPECT_TRUE(w.server->files.count("/projects/b.mlr"));
    EXPECT_FALSE(w.server->files.count("/projects/a.mlr"));
    EXPECT_EQ(w.projects->GetProjectName(), "/projects/b.mlr");
    EXPECT_FALSE(w.projects->GetProjectModified());
    EXPECT_FALSE(w.projects->GetProjectNeverSaved());

    w.OpenWith(NewProjectFile("P2"), "/projects/c.mlr");
    EXPECT_TRUE(w.projects->DeleteProject());
    // The move no longer appears in the list because OpenWith starts it anew. Deleting, like
    // moving, sends no CloseProject of its own.
    EXPECT_EQ(w.server->calls, QStringList{"DeleteProject:"});
    EXPECT_FALSE(w.server->files.count("/projects/c.mlr"));
    EXPECT_EQ(w.projects->GetProjectName(), "");
}

TEST(Projects, PropertiesAndTheirDefaults)
{
    ContentWorld w;
    // No project open: defaults, and setters change nothing.
    EXPECT_EQ(w.projects->GetProjectLanguage(), 1033);
    EXPECT_EQ(w.projects->GetProjectCharset(), 0);
    EXPECT_EQ(w.projects->GetProjectAuthor(), "");
    EXPECT_EQ(w.projects->GetProjectTitle(), "");
    w.projects->SetProjectAuthor("nobody");

    // A projects row of another project is not ours.
    FakeProjectFile f = NewProjectFile("P1");
    // The row now carries another id than the open project. Getters must return their defaults and
    // setters must leave the row alone.
    f.rows["projects"][0][sc::projects::idproject] = "OTHER";
    w.OpenWith(f);
    EXPECT_EQ(w.projects->GetProjectLanguage(), 1033);
    EXPECT_EQ(w.projects->GetProjectAuthor(), "");
    w.projects->SetProjectAuthor("x");
    // Looks at the table directly: the getter returns an empty author for a foreign row, whatever
    // the setter did to it.
    EXPECT_EQ(w.Clone("tbl_projects").AsString("author"), "Ann");

    ContentWorld v;
    v.OpenWith(NewProjectFile("P1"));
    v.projects->SetProjectTitle("Guide\tBook");
    // The tab is removed and not replaced by a space, so the two words run together.
    EXPECT_EQ(v.projects->GetProjectTitle(), "GuideBook") << "the caption rules clean the title";
    v.projects->SetProjectDefaultTopic("T1");
    EXPECT_EQ(v.projects->GetProjectDefaultTopic(), "T1");
    v.projects->SetProjectDefaultTopic("");
    // An empty topic id is stored as null, not as an empty text.
    EXPECT_TRUE(v.Clone("tbl_projects").IsNull("iddefaulttopic"));

    // The fields are filled by position; the last two are the language 1031 and the charset 238,
    // which the HTML name below is derived from.
    TMlrProjectSettings s{"Title", "Author", "", "2.0", "(c) Us", "Sum", "Comment", 1031, 238};
    v.projectsEx->SetProjectSettings(s);
    EXPECT_EQ(v.projectsEx->GetProjectSettings(), s);
    EXPECT_EQ(v.projects->GetProjectCopyright(), "(c) Us");
    EXPECT_EQ(v.projects->GetProjectCharsetAsHtml(), "windows-1250");
}

TEST(Projects, CharsetAndLanguageLookUps)
{
    struct Case {
        int charset;
        int lcid;
        const char* html;
        const char* code;
        const char* htmlLong;
        const char* htmlShort;
    };
    // The two language codes come from different look-ups: 1044 gives no-no in one and nb-no in
    // the other. The short form is the part before the "-", so nb-no becomes nb. An unknown
    // charset falls back to windows-1252, and an unknown language to en-us in one look-up and
    // plain en in the other.
    const Case cases[] = {
        {0, 1033, "windows-1252", "en-us", "en-us", "en"},
        {2, 1031, "windows-1252", "de-de", "de-de", "de"},
        {204, 1049, "windows-1251", "ru", "ru-ru", "ru"},
        {238, 1044, "windows-1250", "no-no", "nb-no", "nb"},
        {999, 99999, "windows-1252", "en-us", "en", "en"},
        {0, 7, "windows-1252", "en-us", "de", "de"}, // a neutral locale: its name has no "-"
    };
    ContentWorld w;
    w.OpenWith(NewProjectFile("P1"));
    for (const Case& c : cases) {
        w.projects->SetProjectCharset(c.charset);
        w.projects->SetProjectLanguage(c.lcid);
        EXPECT_EQ(w.projects->GetProjectCharsetAsHtml(), c.html) << c.charset;
        EXPECT_EQ(w.projects->GetProjectLanguageCode(), c.code) << c.lcid;
        EXPECT_EQ(w.projects->GetProjectLanguageCodeAsHtml(false), c.htmlLong) << c.lcid;
        EXPECT_EQ(w.projects->GetProjectLanguageCodeAsHtml(true), c.htmlShort) << c.lcid;
    }
}

namespace {
// A minimal generator whose family can be changed, so one class plays both an HTML and a report
// run. The piece it returns repeats the key, which lets the test see what was asked for.
class HtmlRun : public IMlrRunningGenerator {
public:
    TMlrGeneratorFamily family = TMlrGeneratorFamily::Html;
    TMlrGeneratorFamily GeneratorFamily() const override { return family; }
    QString CurrentBuildId() const override { return "BUILD"; }
    QString GetHtmlPieceFromTopicPart(const QString& aKey) const override { return "piece:" + aKey; }
};
} // namespace

TEST(Projects, CssContentOnlyDuringAnHtmlGeneration)
{
    ContentWorld w;
    const QString outside =
        "/* This HTML content is not available yet: it is only available when generating an HTML related documentation. */";
    EXPECT_EQ(w.projects->GetProjectCssContent(), outside);
    HtmlRun html;
    try {
        // The scope object registers the generator for as long as it lives. The exception thrown
        // below destroys it on the way out, which is what clears the running generator.
        TMlrRunningGeneratorScope running(html);
        EXPECT_EQ(w.projects->GetProjectCssContent(), "piece:_Style");
        throw mlr::Exception("the run failed");
    } catch (const mlr::Exception&) {
    }
    EXPECT_EQ(RunningGenerator(), nullptr) << "a failed run leaves no running generator";
    EXPECT_EQ(w.projects->GetProjectCssContent(), outside);
    HtmlRun report;
    report.family = TMlrGeneratorFamily::Report;
    TMlrRunningGeneratorScope running(report);
    // A running generator is not enough: a report run gets the same notice as no run at all.
    EXPECT_EQ(w.projects->GetProjectCssContent(), outside);
}

TEST(Projects, DateTimeFormatsWithLocaleDefaults)
{
    ContentWorld w;
    w.OpenWith(NewProjectFile("P1"));
    TMlrProjectDateTimeFormat f = w.projectsMetaEx->GetProjectDateTimeFormat();
    EXPECT_EQ(f.Day, "dd");
    EXPECT_EQ(f.DayLong, "dddd");
    EXPECT_EQ(f.Month, "mm");
    EXPECT_EQ(f.MonthLong, "mmmm");
    EXPECT_EQ(f.Year, "yy");
    EXPECT_EQ(f.YearLong, "yyyy");
    // This default is put together from the two others, date first, with one space between them.
    EXPECT_EQ(f.CurrentDateTime, f.Date + " " + f.Time);
    EXPECT_TRUE(f.Date.contains("yyyy")) << f.Date.toStdString();
    EXPECT_TRUE(f.TimeLong.contains("nn") && f.TimeLong.contains("ss")) << f.TimeLong.toStdString();
    // Kept for the comparison near the end, since f is read again after the changes.
    const TMlrProjectDateTimeFormat defaults = f;

    w.projectsMeta->SetItemMetaStringValue("P1", "DayLong", "");
    w.projectsMeta->SetItemMetaStringValue("P1", "Month", "m");
    f = w.projectsMetaEx->GetProjectDateTimeFormat();
    EXPECT_EQ(f.DayLong, "dddd") << "an empty value reads as the default";
    EXPECT_EQ(f.Month, "m");

    // Default-constructed formats are written as empty values under their keys; the rows are not
    // deleted.
    w.projectsMetaEx->SetProjectDateTimeFormat({});
    mlr::data::MemTable& meta = w.Clone("tbl_projectsmeta");
    // The filter is lifted so that the walk covers the whole table and the count of keys is
    // complete.
    meta.SetFiltered(false);
    int keys = 0;
    for (meta.First(); !meta.Eof(); meta.Next()) {
        ++keys;
        EXPECT_EQ(meta.AsString("value"), "") << meta.AsString("key").toStdString();
        EXPECT_EQ(meta.AsString("idproject"), "P1");
    }
    EXPECT_EQ(keys, 11);
    // Month was stored as "m" above and reads as "mm" again, since its value is now empty.
    EXPECT_EQ(w.projectsMetaEx->GetProjectDateTimeFormat(), defaults);

    // The defaults follow the project language.
    w.projects->SetProjectLanguage(1031);
    // The stored values are still empty, so the new language shows at once in the date format.
    EXPECT_EQ(w.projectsMetaEx->GetProjectDateTimeFormat().Date, "dd.mm.yyyy");
}
