// The file and document importers and the import run on a project of the real server
// library, read back from the saved file with sqlite3 and Python: Word documents and the
// RTF LibreOffice writes of them split by outline level, RTF split by font size, the
// split cases, single-topic imports, a new project made on the way, and bad input that
// leaves the project as it was.
#include "ImportWorld.h"

#include "libs/import/MlrImportLoad.h"
#include "gui/platform/richtext/RichControls.h"
#include "tests/support/EditControls.h"

#include <QStandardPaths>
#include <QTextTable>

using namespace importtest;

namespace {

const QByteArray kManualHtml = "<html><body><p>Preface text</p><h1>Intro</h1><p>Intro body</p>"
                               "<h2>Setup</h2><p>Setup body</p><h1>Use</h1><p>Use body</p></body></html>";
const QString kManualTree = QStringLiteral("Intro\n.Setup\nUse");
const QString kManualTexts = QStringLiteral("Intro=Intro body\nSetup=Setup body\nUse=Use body");

// The DOCX LibreOffice writes from the page and the RTF it writes from that DOCX, made once
// for the test program; empty paths without LibreOffice.
struct OfficeFixtures {
    QString docx, rtf, error;
};
const OfficeFixtures& Office()
{
    static const OfficeFixtures fixtures = [] {
        OfficeFixtures f;
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty()) {
            f.error = QStringLiteral("soffice is not installed");
            return f;
        }
        static QTemporaryDir folder;
        const QString page = WriteFile(folder.filePath(QStringLiteral("manual.html")), kManualHtml);
        auto convert = [&](const QString& aTo, const QString& aFrom, const QString& anOut) {
            const auto r =
                mlrtest::RunOffice({QStringLiteral("--convert-to"), aTo, QStringLiteral("--outdir"), folder.filePath(anOut), aFrom}, 180000);
            if (r.exitCode != 0)
                f.error = QString::fromUtf8(r.err);
        };
        convert(QStringLiteral("docx:MS Word 2007 XML"), page, QStringLiteral("docx"));
        f.docx = folder.filePath(QStringLiteral("docx/manual.docx"));
        convert(QStringLiteral("rtf"), f.docx, QStringLiteral("rtf"));
        f.rtf = folder.filePath(QStringLiteral("rtf/manual.rtf"));
        if (!QFileInfo(f.docx).isFile() || !QFileInfo(f.rtf).isFile())
            f.error = QStringLiteral("LibreOffice wrote no fixtures: ") + f.error;
        return f;
    }();
    return fixtures;
}

class Importers : public ImportWorld {
protected:
    // One document split; the run's result.
    bool SplitRun(const QString& aFile, TMlrImporterDocumentSplitMode aMode, std::vector<TMlrImporterDocumentSplitLevel> aLevels)
    {
        TMlrImportOptions options;
        options.Split = true;
        options.SplitMode = aMode;
        options.SplitLevels = std::move(aLevels);
        return TMlrImportRun().Run({aFile}, options);
    }
};

TEST_F(Importers, WordDocumentsFromLibreOfficeSplitByOutlineLevel)
{
    const OfficeFixtures& office = Office();
    if (!office.error.isEmpty())
        GTEST_SKIP() << office.error.toStdString();
    for (const QString& file : {office.docx, office.rtf}) {
        SCOPED_TRACE(file.toStdString());
        Renew();
        NewProject();
        ASSERT_TRUE(SplitRun(file, smOutlineLevel, Levels(smOutlineLevel, {1, 2}))) << Messages().join('\n').toStdString();
        Save();
        EXPECT_EQ(Tree(), kManualTree);
        EXPECT_EQ(Texts(), kManualTexts) << "each topic holds its body only, the preface none";
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    }
}

TEST_F(Importers, RtfSplitByFontSize)
{
    NewProject();
    const QString rtf = Fixture(QStringLiteral("sizes.rtf"),
                                "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Preface text\\par\n"
                                "\\pard\\fs40 Intro\\par\\pard\\fs24 Intro body with a \\fs40 big\\fs24  word\\par\n"
                                "\\pard\\fs32 Setup\\par\\pard\\fs24 Setup body\\par\n"
                                "\\pard\\fs40 Use\\par\\pard\\fs24 Use body}");
    ASSERT_TRUE(SplitRun(rtf, smFontSize, Levels(smFontSize, {20, 16}))) << Messages().join('\n').toStdString();
    Save();
    EXPECT_EQ(Tree(), kManualTree);
    EXPECT_EQ(Texts(), QStringLiteral("Intro=Intro body with a big word\nSetup=Setup body\nUse=Use body"))
        << "a 20-point word inside a paragraph doesn't split";
}

struct SplitCase {
    const char* name;
    QByteArray html;
    std::vector<int> levels; // outline levels
    QString tree;
    QString texts;
};

TEST_F(Importers, SplitCases)
{
    const SplitCase cases[] = {
        {"two one-item headings in a row give one topic named after the second",
         "<h1>First</h1><h1>Second</h1><p>Body</p>", {1}, QStringLiteral("Second"), QStringLiteral("Second=Body")},
        {"a heading that is the last paragraph gets an empty content",
         "<h1>A</h1><p>Body A</p><h1>B</h1>", {1}, QStringLiteral("A\nB"), QStringLiteral("A=Body A\nB=")},
        {"a level not chosen stays in the text of its section",
         "<h1>A</h1><p>a</p><h2>B</h2><p>b</p><h3>C</h3><p>c</p>", {1, 2}, QStringLiteral("A\n.B"),
         QStringLiteral("A=a\nB=b/C/c")},
        {"a heading of only blanks is a new topic",
         "<h1>A</h1><p>a</p><h1>&nbsp;</h1><p>b</p>", {1}, QStringLiteral("A\nNew topic"), QStringLiteral("A=a\nNew topic=b")},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        NewProject();
        std::vector<TMlrImporterDocumentSplitLevel> levels;
        for (int l : c.levels)
            levels.push_back({0, l});
        const QString file = Fixture(QStringLiteral("case.html"), "<html><body>" + c.html + "</body></html>");
        ASSERT_TRUE(SplitRun(file, smOutlineLevel, levels)) << Messages().join('\n').toStdString();
        Save();
        EXPECT_EQ(Tree(), c.tree);
        EXPECT_EQ(Texts(), c.texts);
    }
}

TEST_F(Importers, SameSectionAndLaterSectionAnchorLinksPointAtTheirTopics)
{
    NewProject();
    const QString file = Fixture(QStringLiteral("links.html"),
                                 "<html><body><h1>One</h1><p><a href=\"#later\">to two</a> <a href=\"#here\">to one</a>"
                                 " <a href=\"#nowhere\">to none</a></p><p id=\"here\">here</p>"
                                 "<h1 id=\"later\">Two</h1><p>Two body</p></body></html>");
    ASSERT_TRUE(SplitRun(file, smOutlineLevel, Levels(smOutlineLevel, {1}))) << Messages().join('\n').toStdString();
    Save();
    const QString one = IdOf(QStringLiteral("One")), two = IdOf(QStringLiteral("Two"));
    ASSERT_FALSE(one.isEmpty());
    EXPECT_EQ(Tags(), QStringLiteral("One=topiclink,%2,,|topiclink,%1,here,|topiclink,%1,,\nTwo=").arg(one, two))
        << "the anchor on a heading is its section's top (the heading is the caption); an unknown one the top of the link's own topic";
}

} // namespace

namespace {

// A failed import takes away what it made: the saved project's tables are byte for byte
// those before it, as sqlite3 dumps them, and the message says so.
TEST_F(Importers, FailedImportLeavesTheProjectAsItWas)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("pic.png"))));
    const QString page = Fixture(QStringLiteral("flat.html"), "<html><body><p>No heading <img src=\"pic.png\"> here</p>"
                                                              "<p><img src=\"pic.png\" alt=\"Other\"></p></body></html>");
    const auto dump = [&] {
        const auto r = mlrtest::RunProgram(QStringLiteral("sqlite3"), {project, QStringLiteral(".dump")});
        EXPECT_EQ(r.exitCode, 0);
        return r.out;
    };
    Renew();
    NewProject();
    ASSERT_TRUE(TMlrImportRun().Run({Fixture(QStringLiteral("kept.html"), kManualHtml)}, {}));
    Save();
    const QByteArray before = dump();
    ASSERT_FALSE(world->projects->OpenProject(project, false).isEmpty());
    EXPECT_FALSE(SplitRun(page, smOutlineLevel, {{0, 1}}));
    Save();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(Messages().value(0), QStringLiteral("Error importing file - No heading of the chosen split levels was found"));
    EXPECT_EQ(Messages().value(1),
              QStringLiteral("The topics and library items the failed import made were removed: the project is as it was before."));
}

} // namespace

namespace {

// The Word documents of one run are converted by one LibreOffice: one soffice start for
// the documents of different names, one more for each further document of a name already
// taken (soffice names its output after the input), and every document still whole.
TEST_F(Importers, TheWordDocumentsOfARunAreConvertedTogether)
{
    const OfficeFixtures& office = Office();
    if (!office.error.isEmpty())
        GTEST_SKIP() << office.error.toStdString();
    const QByteArray docx = mlrtest::ReadFile(office.docx);
    const QStringList files{Fixture(QStringLiteral("a/manual.docx"), docx), Fixture(QStringLiteral("b/manual.docx"), docx),
                            Fixture(QStringLiteral("guide.docx"), docx)};
    NewProject();
    const int before = converter.Runs();
    TMlrImportOptions options;
    options.Split = true;
    options.SplitLevels = Levels(smOutlineLevel, {1});
    ASSERT_TRUE(TMlrImportRun().Run(files, options)) << Messages().join('\n').toStdString();
    Save();
    EXPECT_EQ(converter.Runs() - before, 2);
    EXPECT_EQ(Tree(), QStringLiteral("Intro\nUse\nIntro\nUse\nIntro\nUse"));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

} // namespace

namespace {

// Content the stream can't hold is stored as its text, never as a stream the editor and
// the builds refuse, and the run's warning names the topic: a table whose merge Qt lost,
// as a reader that gave a cell's first paragraph a whole character format left it.
TEST_F(Importers, ContentTheStreamRefusesIsStoredAsItsTextWithAWarning)
{
    using namespace mlr::richtext;
    Renew();
    NewProject();
    const QString topic = MlrTopics->CreateTopic();
    MlrTopics->SetTopicCaption(topic, QStringLiteral("Broken table"));
    QWidget* editor = mlrtest::NewEditControl();
    auto* view = qobject_cast<MlrRichView*>(editor);
    ASSERT_NE(view, nullptr);
    QTextCursor c(&view->Document());
    c.insertText(QStringLiteral("Before"));
    RichItem tableItem;
    tableItem.kind = RichItemKind::Table;
    tableItem.newParagraph = true;
    QTextTable* table = InsertItem(view->Style(), c, tableItem, true, 2, 2);
    table->mergeCells(0, 0, 1, 2);
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("Cell"));
    table->cellAt(0, 0).firstCursorPosition().setBlockCharFormat(QTextCharFormat());
    MlrImportTakeWarnings();
    MlrImportStoreContent(topic, editor);
    delete editor;
    const QStringList warnings = MlrImportTakeWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("The topic \"Broken table\" was imported as plain text"))) << warnings[0].toStdString();
    Save();
    EXPECT_EQ(Texts(), QStringLiteral("Broken table=Before///Cell/")) << "the text of every cell, a paragraph each";
}

} // namespace

namespace {

// One picture shown twenty times in a page, and again in the run's other page, is one
// library item, named after its file; every picture of the pages shows it.
TEST_F(Importers, OnePictureShownManyTimesIsOneLibraryItem)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("_static"))));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("_static/minus.png"))));
    const QString many = Fixture(QStringLiteral("many.html"),
                                 "<html><body>" + QByteArray("<p><img src=\"_static/minus.png\"> item</p>").repeated(20) + "</body></html>");
    const QString again = Fixture(QStringLiteral("again.html"), "<html><body><p><img src=\"_static/minus.png\" alt=\"Other\"></p></body></html>");
    NewProject();
    ASSERT_TRUE(TMlrImportRun().Run({many, again}, {})) << Messages().join('\n').toStdString();
    Save();
    EXPECT_EQ(mlrtest::SqliteShell(project, QStringLiteral("SELECT caption FROM libraryitems WHERE kind = 1;")), QStringLiteral("minus"));
    const QString id = mlrtest::SqliteShell(project, QStringLiteral("SELECT idlibraryitems FROM libraryitems WHERE kind = 1;"));
    EXPECT_EQ(Contents(QStringLiteral("    print(caption + '=' + ' '.join(sorted(set(i.get('name', '') for i in items if i.get('kind') == 'picture'))))\n")),
              QStringLiteral("again.html=%1\nmany.html=%1").arg(id));
    EXPECT_EQ(Contents(QStringLiteral("    print(sum(1 for i in items if i.get('kind') == 'picture'))\n")), QStringLiteral("1\n20"));
}

} // namespace
