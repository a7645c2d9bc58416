// The importer protocol and the import run on the real server library: progress and
// completion on every path, topics of whole files captioned with their names, a project
// made when none is open, and bad input, each with its message, the run false and the saved
// project as it was.
#include "ImportWorld.h"

#include <QImage>
#include <QStandardPaths>

using namespace importtest;

namespace {

// Most tests here go through Run and read the outcome from three places: the project saved and
// read back, the messages shown, and the calls the recording wait window logged.
// ProgressAndCompletionOnEveryPath calls an importer directly instead.
class ImportRun : public ImportWorld {
protected:
    // Goes in through Confirm, while the split tests on importers call TMlrImportRun().Run. A
    // fresh run object for each call means no state passes from one import to the next inside it.
    bool Run(const QStringList& aFiles, bool isFilePage = true, TMlrImportOptions anOptions = {})
    {
        return TMlrImportRun().Confirm(aFiles, isFilePage, anOptions);
    }
};

class Throwing : public TMlrImporterBase {
public:
    using TMlrImporterBase::TMlrImporterBase;
    // The text of this exception matters: AnImporterExceptionEndsTheRunWithAnErrorAndCleansUp
    // expects it after "Error importing file - ".
    bool DoImport() override { throw std::runtime_error("the source broke"); }
};

// A page is captioned by its title, else its first heading, without the permalink mark a
// documentation tool ends it with; other files by their names.
TEST_F(ImportRun, WholeFilesBecomeTopicsCaptionedWithTheirNamesOrTitles)
{
    NewProject();
    const QString rtf = Fixture(QStringLiteral("in/manual.rtf"), "{\\rtf1\\ansi Manual text\\par Second line}");
    const QString txt = Fixture(QStringLiteral("in/notes.txt"), "Notes text \xe2\x80\x93 UTF-8");
    const QString html = Fixture(QStringLiteral("in/page.html"),
                                 "<html><head><meta charset=\"utf-8\"></head><body><h1>Page<a class=\"headerlink\" href=\"#\">\xc2\xb6</a></h1><p>Page text</p></body></html>");
    // The title wins over the h1 here. Its entity is decoded, its inner tags are dropped and the
    // trailing # goes, which leaves "Guide & more".
    const QString titled = Fixture(QStringLiteral("in/titled.html"), "<html><head><title>Guide &amp; <b>more</b> #</title></head>"
                                                                     "<body><h1>Heading</h1></body></html>");
    for (const QString& file : {rtf, txt, html, titled})
        EXPECT_TRUE(Run({file})) << file.toStdString() << Messages().join('\n').toStdString();
    // The log runs on over all four imports. Its first five entries are the whole first run, and
    // the sixth, "create", already belongs to the second, so each run has to close and free its
    // own window before the next opens one.
    EXPECT_EQ(wait.calls.mid(0, 6),
              QStringList({QStringLiteral("create"),
                           QStringLiteral("show Importing a file / Manulore is currently importing a file. This can take some time."),
                           QStringLiteral("log Importing file %1 -1 -1").arg(rtf), QStringLiteral("close"), QStringLiteral("free"),
                           QStringLiteral("create")}));
    Save();
    EXPECT_EQ(Tree(), QStringLiteral("manual.rtf\nnotes.txt\nPage\nGuide & more"));
    // Only the caption loses the permalink mark: the text of Page still holds it. A slash stands
    // between paragraphs, and the topics come sorted by caption with capitals first, unlike the
    // import order in Tree.
    EXPECT_EQ(Texts(), QStringLiteral("Guide & more=Heading\nPage=Page\u00b6/Page text\nmanual.rtf=Manual text/Second line\n"
                                      "notes.txt=Notes text \u2013 UTF-8"));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

TEST_F(ImportRun, WithNoProjectOpenTheImportMakesOne)
{
    ASSERT_TRUE(world->projects->GetProjectId().isEmpty());
    const QString html = Fixture(QStringLiteral("guide.html"), "<html><body><h1>A</h1><p>a</p><h1>B</h1><p>b</p></body></html>");
    TMlrImportOptions split;
    split.Split = true;
    // With level 1 chosen, each of the two h1 headings starts a topic, so one file gives A and B.
    split.SplitLevels = Levels(smOutlineLevel, {1});
    ASSERT_TRUE(Run({html}, true, split)) << Messages().join('\n').toStdString();
    EXPECT_FALSE(world->projects->GetProjectId().isEmpty());
    QStringList captions;
    for (const auto& t : world->topics->GetTopicList(false))
        captions << t.Caption;
    EXPECT_EQ(captions, QStringList({QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(ImportRun, ProgressAndCompletionOnEveryPath)
{
    NewProject();
    const QString file = Fixture(QStringLiteral("x.txt"), "x");
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "DoImport throws" : "DoImport returns");
        std::unique_ptr<TMlrImporterBase> importer =
            throws ? std::unique_ptr<TMlrImporterBase>(std::make_unique<Throwing>(file)) : std::make_unique<TMlrImporterBase>(file);
        std::vector<bool> activeAtComplete;
        // Active is read inside the callback because the rule is about that moment: the importer
        // must already count as finished when it reports completion.
        importer->OnComplete = [&](TMlrImporterBase& anImporter) { activeAtComplete.push_back(anImporter.Active()); };
        wait.Create();
        // Drops the "create" just logged, so that the comparison below sees only what the importer
        // itself sends to the window.
        wait.calls.clear();
        // Import hands the exception on to its caller. It is the run, tested below, that turns it
        // into a message.
        if (throws)
            EXPECT_THROW(importer->Import(), std::runtime_error);
        else
            EXPECT_TRUE(importer->Import());
        // A list with the single value false: completion came exactly once, also when DoImport
        // threw, and the importer was no longer active.
        EXPECT_EQ(activeAtComplete, std::vector<bool>{false});
        EXPECT_EQ(wait.calls, QStringList{QStringLiteral("log Importing file %1 -1 -1").arg(file)});
        wait.Free();
    }
}

TEST_F(ImportRun, AnImporterExceptionEndsTheRunWithAnErrorAndCleansUp)
{
    NewProject();
    // This is a reference to the list the run looks its importers up in, so the kind added here
    // would still be there for later tests.
    auto& kinds = MlrImporterKinds();
    kinds.push_back({{QStringLiteral(".boom")},
                     [](const QString& aFile, const TMlrImportOptions&) -> std::unique_ptr<TMlrImporterBase> {
                         return std::make_unique<Throwing>(aFile);
                     },
                     {}});
    // Takes off the last entry on every way out of the test. This is right only while nothing else
    // is appended after .boom.
    const auto restore = qScopeGuard([&] { kinds.pop_back(); });
    EXPECT_FALSE(Run({Fixture(QStringLiteral("a.boom"), "x")}));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Error importing file - the source broke")});
    EXPECT_EQ(wait.calls.mid(wait.calls.size() - 2), QStringList({QStringLiteral("close"), QStringLiteral("free")}));
    EXPECT_FALSE(wait.Exists());
}

// One row of the bad input table. The file is a function so that it is made only when its case
// runs, after the new project is set up, and so that a case can also change the converter. A null
// string from it means the case can't run here.
struct BadInput {
    const char* name;
    std::function<QString()> file; // the file to pick
    bool split;
    QString message; // the start of it
};

TEST_F(ImportRun, BadInputIsAnErrorAndLeavesTheProjectAsItWas)
{
    // Only the truncated document needs a real LibreOffice. Without it docx stays empty and that
    // one case is skipped.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // A Word document LibreOffice writes, for the truncated one.
    QString docx;
    if (!soffice.isEmpty()) {
        const QString page = Fixture(QStringLiteral("src/w.html"), "<html><body><p>Word text</p></body></html>");
        mlrtest::RunOffice({QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("--outdir"),
                            dir.filePath(QStringLiteral("src")), page},
                           180000);
        docx = dir.filePath(QStringLiteral("src/w.docx"));
    }
    // Declared outside the cases because components keeps a bare pointer to it: the converter must
    // still exist when the run starts, after the case's file function has returned.
    std::unique_ptr<TMlrOfficeConverter> none;
    const BadInput cases[] = {
        {"a picked PDF", [&] { return Fixture(QStringLiteral("paper.pdf"), "%PDF-1.4\n%%EOF\n"); }, false,
         QStringLiteral("Error importing file - Unknown file type: ")},
        {"a missing path", [&] { return dir.filePath(QStringLiteral("gone.rtf")); }, false,
         QStringLiteral("Error importing file. No file specified or file doesn't exist. Please specify a valid file to import.")},
        {"an empty path", [&] { return QStringLiteral("  "); }, false,
         QStringLiteral("Error importing file. No file specified or file doesn't exist. Please specify a valid file to import.")},
        {"a truncated Word document",
         [&] { return docx.isEmpty() ? QString() : Fixture(QStringLiteral("cut.docx"), [&] {
                                 QFile f(docx);
                                 f.open(QIODevice::ReadOnly);
                                 // A .docx is a ZIP archive with its directory at the end, so the
                                 // first 1500 bytes still look like one but can't be opened.
                                 return f.readAll().left(1500);
                             }()); },
         false, QStringLiteral("Error importing file - The document couldn't be read: LibreOffice couldn't convert it: ")},
        {"a Word document without LibreOffice",
         [&] {
             const QByteArray path = qgetenv("PATH");
             // The PATH names a folder without soffice only while the converter is constructed,
             // and is put back at once. The case therefore relies on the converter looking for
             // soffice in its constructor.
             qputenv("PATH", dir.filePath(QStringLiteral("no-tools")).toUtf8());
             none = std::make_unique<TMlrOfficeConverter>();
             qputenv("PATH", path);
             components.RVOfficeConverter = none.get();
             return Fixture(QStringLiteral("report.docx"), "PK not really");
         },
         false,
         QStringLiteral("Error importing file - The document couldn't be read: LibreOffice (soffice) wasn't found on the PATH")},
        {"damaged RTF", [&] { return Fixture(QStringLiteral("bad.rtf"), "{\\rtf1 {{{ unbalanced"); }, false,
         QStringLiteral("Error importing file - The document couldn't be read: ")},
        {"a foreign native stream", [&] { return Fixture(QStringLiteral("old.rvf"), "-8 1 0\r\nold format"); }, false,
         QStringLiteral("Error importing file - The document couldn't be read: ")},
        {"a document without matching headings",
         [&] { return Fixture(QStringLiteral("flat.html"), "<html><body><p>Only text</p><h3>Deep</h3></body></html>"); },
         true, QStringLiteral("Error importing file - No heading of the chosen split levels was found")},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own world: the check for exactly one message below would otherwise
        // count those of earlier cases.
        Renew();
        NewProject();
        // A topic that was there before the run, so that the checks at the end notice a lost topic
        // as well as an added one.
        world->topics->SetTopicCaption(world->topics->CreateTopic(), QStringLiteral("Existing"));
        Save();
        const int before = TopicCount();
        ASSERT_TRUE(world->projects->OpenProject(project, false).size() > 0);
        const QString file = c.file();
        // Tests for null, not empty: the blank path of "an empty path" must go on to the run. Only
        // the truncated document gives a null string, and continue lets the other cases still run.
        if (file.isNull()) {
            std::cout << "  (skipped without LibreOffice: " << c.name << ")\n";
            continue;
        }
        TMlrImportOptions options;
        options.Split = c.split;
        options.SplitLevels = Levels(smOutlineLevel, {1, 2});
        // The window's list: the trimmed path when not empty.
        EXPECT_FALSE(Run(MlrImportFileList(true, file, QString(), {}), true, options));
        ASSERT_EQ(Messages().size(), 1) << Messages().join('\n').toStdString();
        EXPECT_TRUE(Messages().front().startsWith(c.message)) << Messages().front().toStdString();
        EXPECT_NE(Messages().front(), c.message + QStringLiteral(": ")) << "a reason is given";
        // Puts the usual converter back after the case that replaced it, before the next case
        // starts.
        components.RVOfficeConverter = &converter;
        Save();
        EXPECT_EQ(TopicCount(), before);
        EXPECT_EQ(Tree(), QStringLiteral("Existing"));
    }
}

} // namespace

namespace {

// "Cancel" of a running import takes away all the run made, the files imported before too:
// the saved project's tables are byte for byte those before the run, as sqlite3 dumps them.
// The click comes while a large page is read on the worker, or at the progress line of the
// second file.
TEST_F(ImportRun, CancelOfARunningImportLeavesTheProjectAsItWas)
{
    // 60,000 paragraphs of about 80 bytes make nearly 5 MB, enough for the read to be still going
    // when the second query comes.
    QByteArray large = "<html><body>";
    for (int p = 0; p < 60000; ++p)
        large += "<p>Paragraph " + QByteArray::number(p) + " of the large page, read on the worker <a href=\"#x\">link</a>.</p>";
    large += "</body></html>";
    // The first page shows this picture, so the cancelled run has a library item to take away
    // besides its topics.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("pic.png"))));
    const QString first = Fixture(QStringLiteral("first.html"), "<html><body><h1>First</h1><p>Text <img src=\"pic.png\"></p></body></html>");
    const QString second = Fixture(QStringLiteral("large.html"), large);
    // EXPECT and not ASSERT, since the lambda returns a value and a fatal check can only return
    // from a void function.
    const auto dump = [&] {
        const auto r = mlrtest::RunProgram(QStringLiteral("sqlite3"), {project, QStringLiteral(".dump")});
        EXPECT_EQ(r.exitCode, 0);
        return r.out;
    };
    NewProject();
    // Gives the project content of its own, so that undoing the run by emptying the project would
    // show in the dump.
    ASSERT_TRUE(Run({Fixture(QStringLiteral("kept.txt"), "Kept text")}));
    Save();
    const QByteArray before = dump();
    struct Case {
        const char* name;
        int queries; // the queries after the second file's progress line until the click
    };
    for (const Case c : {Case{"while the page is read on the worker", 2}, Case{"at the second file's progress line", 1}}) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(world->projects->OpenProject(project, false).isEmpty());
        int queries = 0;
        // While the log lacks the second file's line, && stops before the increment and the count
        // stays at 0. With queries 2 the first counted query answers false and the second true;
        // with 1 the first is already the click.
        wait.cancelWhen = [&] {
            return wait.calls.contains(QStringLiteral("log Importing file %1 -1 -1").arg(second)) && ++queries >= c.queries;
        };
        EXPECT_FALSE(Run({first, second}, false));
        // The function holds this pass's queries and c by reference, so it must not outlive the
        // pass.
        wait.cancelWhen = {};
        Save();
        // By now first.html had been imported in full, so equal dumps mean its topic and picture
        // are gone too.
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(Messages().value(0), QStringLiteral("The import was cancelled: the project is as it was before."));
        EXPECT_EQ(wait.calls.back(), QStringLiteral("free"));
        // More than one query means the run kept asking after the progress line, which the first
        // case is there to show.
        if (c.queries > 1)
            EXPECT_GT(queries, 1) << "the click came while the worker read";
        // Both passes share one world, so the first pass's message must not be left to satisfy the
        // check of the second.
        world->notification->history.clear();
    }
}

} // namespace
