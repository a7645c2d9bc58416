// The WinHelp importer on a project of the real server library, read back from the saved
// file with sqlite3 and Python: the parse steps on hand-written project, RTF and bitmap
// files (the edge cases of pictures, content files, keywords, context numbers, jumps and a
// last pop-up), a halibut manual through the decoder program, and damaged files that give
// the decoder's reason and leave the project as it was.
#include "ImportWorld.h"

#include "libs/content/TMlrKeywords.h"
#include "libs/import/TMlrImporterHlp.h"
#include "tests/libs/platform/winhelp/HlpFixture.h"
#include "tests/libs/platform/winhelp/WinHelpTestSupport.h"

#include "libs/common/MlrUtils.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QImage>

using namespace importtest;

namespace {

// The parse steps alone, on a work folder written by the test.
class HlpSteps : public TMlrImporterHlp {
public:
    using TMlrImporterHlp::TMlrImporterHlp;
    void Parse()
    {
        FTopicList.Clear();
        FRtfFiles.clear();
        DoParseHPJFile();
        DoParseRTFFiles();
    }
};

QByteArray Bitmap(int aWidth, int aHeight, QRgb aColor)
{
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(aColor);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Three topics: "setup" (title, keywords, jumps forward and nowhere, three pictures),
// "second" (a jump back by a hidden text with a window, a picture) and a last pop-up of one
// footnote.
const QByteArray kGuideRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n"
    "#{\\footnote # setup}${\\footnote $ Setting up}K{\\footnote K printing;paper, size}\n"
    "\\pard Setting up\\par\n"
    "\\pard See {\\uldb the second}{\\v SECOND>main} and {\\uldb nowhere}{\\v missing}.\\par\n"
    "\\pard \\{bmc logo.bmp\\} and \\{bml arrow.bmp\\}\\par\n"
    "\\page\n"
    "#{\\footnote # second}${\\footnote $ Second topic}\n"
    "\\pard Second topic\\par\n"
    "\\pard Back to {\\uldb setup}{\\v SETUP>second}. \\{bmc logo.bmp\\}{\\v popup}\\par\n"
    "\\page\n"
    "#{\\footnote # popup}\n"
    "\\pard A pop-up\\par\n"
    "\\pard without a title.\\par\n"
    "}\n";

class HlpImport : public ImportWorld {
protected:
    HlpImport() { MakeKeywords(); }
    void MakeKeywords()
    {
        world->objects.Make<TMlrKeywords>(&MlrKeywords, &world->Clone(QStringLiteral("tbl_keywords")));
        world->objects.Make<TMlrTopicsKeywords>(&MlrTopicsKeywords, &world->Clone(QStringLiteral("tbl_topics_keywords")));
    }
    // Writes the work folder of guide.hlp: the project file, the content file and two bitmaps.
    QString WriteWork(const QByteArray& aHpj)
    {
        const QString work = dir.filePath(QStringLiteral("work"));
        WriteFile(work + QStringLiteral("/guide.hpj"), aHpj);
        WriteFile(work + QStringLiteral("/guide.rtf"), kGuideRtf);
        WriteFile(work + QStringLiteral("/logo.bmp"), Bitmap(8, 6, qRgb(200, 0, 0)));
        WriteFile(work + QStringLiteral("/arrow.bmp"), Bitmap(4, 4, qRgb(0, 0, 200)));
        return work;
    }
    std::unique_ptr<HlpSteps> RunSteps(const QByteArray& aHpj)
    {
        NewProject();
        auto steps = std::make_unique<HlpSteps>(dir.filePath(QStringLiteral("guide.hlp")));
        steps->SetOutputPath(WriteWork(aHpj));
        steps->Parse();
        return steps;
    }
    QString Sql(const QString& aSql) const { return mlrtest::SqliteShell(project, aSql); }
    // Keyword paths "parent/child=topic caption" below the root keyword, sorted.
    QString KeywordLinks() const
    {
        return Sql(QStringLiteral("SELECT coalesce(p.caption || '/', '') || k.caption || '=' || t.caption FROM keywords k"
                                  " LEFT JOIN keywords p ON p.idkeywords = k.idparent AND p.idkeywords <> '%1'"
                                  " JOIN topics_keywords tk ON tk.idkeyword = k.idkeywords"
                                  " JOIN topics t ON t.idtopics = tk.idtopic ORDER BY 1;")
                       .arg(ProjectKeywordId));
    }
    // "caption|helpid|helpcontext" of the topics under the project topic, in order.
    QString TopLevel() const
    {
        return Sql(QStringLiteral("SELECT caption, helpid, helpcontext FROM topics WHERE idparent = '%1' ORDER BY \"order\";")
                       .arg(ProjectTopicId));
    }
    // Python over the stored contents: "caption=n" pictures, each topic in caption order.
    QString Pictures() const
    {
        return Contents(QStringLiteral("    print(caption + '=' + str(sum(1 for i in items if i.get('kind') == 'picture')))\n"));
    }
};

const QByteArray kHpj = "[OPTIONS]\nTITLE=The Guide\nCOPYRIGHT=Copyright 2026 Us\n\n[FILES]\nguide.rtf\n\n"
                        "[MAP]\nsetup 10\nsecond  20\npopup 30\n";

} // namespace

TEST_F(HlpImport, ParseStepsOnHandWrittenFiles)
{
    const auto steps = RunSteps(kHpj);
    // Listed and default content file are the same: parsed once.
    EXPECT_EQ(steps->RtfFiles(), QStringList{QStringLiteral("guide.rtf")});
    const TMlrImporterHlpTopicInfoList& list = steps->TopicList();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[list.GetTopicIndex(QStringLiteral("SETUP"))].Help_TopicContextNb, 10);
    EXPECT_EQ(list[list.GetTopicIndex(QStringLiteral("second"))].Help_TopicContextNb, -1); // two spaces
    EXPECT_EQ(list[list.GetTopicIndex(QStringLiteral("setup"))].Help_TopicKeywords,
              (QStringList{QStringLiteral("printing"), QStringLiteral("paper, size")}));
    const QString setupId = list[list.GetTopicIndex(QStringLiteral("setup"))].MLR_TopicId;
    const QString secondId = list[list.GetTopicIndex(QStringLiteral("second"))].MLR_TopicId;
    Save();

    // The last topic of one footnote is made too; a context number only where [MAP] gave one.
    EXPECT_EQ(TopLevel(), QStringLiteral("Setting up|setup|10\nSecond topic|second|0\n|popup|30"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT caption FROM topics WHERE idtopics = '%1';").arg(ProjectTopicId)), QStringLiteral("The Guide"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT copyright FROM projects;")), QStringLiteral("Copyright 2026 Us"));
    // "printing;paper, size": printing, and size under paper.
    EXPECT_EQ(KeywordLinks(), QStringLiteral("paper/size=Setting up\nprinting=Setting up"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM keywords WHERE caption = 'paper';")), QStringLiteral("1"));
    // {bmc logo.bmp} twice and {bml arrow.bmp} once: two PNG items, three pictures.
    EXPECT_EQ(Sql(QStringLiteral("SELECT caption || '.' || extension FROM libraryitems WHERE kind = 1 ORDER BY caption;")),
              QStringLiteral("arrow.png\nlogo.png"));
    EXPECT_EQ(Pictures(), QStringLiteral("=0\nSecond topic=1\nSetting up=2"));
    // The title paragraph is not content; the jumps' words stay, with their hidden targets.
    EXPECT_EQ(Texts(), QStringLiteral("=without a title.\n"
                                      "Second topic=Back to setupSETUP>second. popup\n"
                                      "Setting up=See the secondSECOND>main and nowheremissing./ and"));
    // SECOND>main and SETUP>second link to their topics (ids compared without case); the jump
    // to an undefined id stays text.
    const QString popupId = list[list.GetTopicIndex(QStringLiteral("popup"))].MLR_TopicId;
    EXPECT_EQ(Tags(), QStringLiteral("=\nSecond topic=topiclink,%1|topiclink,%3\nSetting up=topiclink,%2").arg(setupId, secondId, popupId));
    // The picture before a hidden target is a hot picture.
    EXPECT_EQ(Contents(QStringLiteral("    print(caption + '=' + '|'.join(i['link'] for i in items if i.get('kind') == 'picture' and 'link' in i))\n")),
              QStringLiteral("=\nSecond topic=topiclink,%1\nSetting up=").arg(popupId));
}

TEST_F(HlpImport, ContentFileListOfTheProjectFile)
{
    struct Case {
        const char* name;
        QByteArray files;    // [FILES] lines
        QStringList extra;   // further content files written (copies of the guide)
        int topics;          // top-level topics made
    };
    const std::vector<Case> cases{
        {"listed under the default name, parsed once", "guide.rtf\n", {}, 3},
        {"no list: the default file", "", {}, 3},
        {"another file, then the default", "more.rtf\n", {QStringLiteral("more.rtf")}, 6},
        {"a missing listed file ends the list, the default too", "gone.rtf\nguide.rtf\n", {}, 0},
        {"a name leaving the work folder is no file", "../guide.rtf\n", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        MakeKeywords();
        NewProject();
        HlpSteps steps(dir.filePath(QStringLiteral("guide.hlp")));
        const QString work = WriteWork("[FILES]\n" + c.files);
        for (const QString& extra : c.extra)
            WriteFile(work + QLatin1Char('/') + extra, kGuideRtf);
        steps.SetOutputPath(work);
        steps.Parse();
        Save();
        EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topics WHERE idparent = '%1';").arg(ProjectTopicId)).toInt(), c.topics);
        // However many content files: one library item per bitmap.
        EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM libraryitems WHERE kind = 1;")).toInt(), c.topics ? 2 : 0);
        QDir(work).removeRecursively();
    }
}

TEST(HlpImporter, ValidLinkAndTopicList)
{
    const std::vector<std::pair<QString, QString>> links{
        {QStringLiteral("SETUP>main"), QStringLiteral("SETUP")}, {QStringLiteral(" name@file.hlp "), QStringLiteral("name@file.hlp")},
        {QStringLiteral("a#b>c"), QStringLiteral("b")},          {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral(">window"), QString()},
    };
    for (const auto& [text, want] : links)
        EXPECT_EQ(TMlrImporterHlp::DoGetValidLink(text), want) << text.toStdString();

    TMlrImporterHlpTopicInfoList list;
    list.SetTopic_Help_TopicKeywords(QStringLiteral("Intro"), QStringLiteral(" a ; ;b;"));
    list.SetTopic_Help_TopicName(QStringLiteral("INTRO"), QStringLiteral("Introduction"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].Help_TopicKeywords, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(list[0].Help_TopicName, QStringLiteral("Introduction"));
    EXPECT_EQ(list[0].Help_TopicContextNb, -1);
    EXPECT_EQ(list[0].RVF_Title_StartItemNo, -1);
    EXPECT_EQ(list.GetTopicIndex(QStringLiteral("other")), -1);
}

namespace {

// A halibut manual (chapters, sections, cross-references, index terms, "Printing, Margins")
// made into a help file, then imported through the decoder program.
class HlpHalibut : public HlpImport {
protected:
    void SetUp() override
    {
        hlp = winhelptest::MakeHalibutHelp(dir.path(), winhelptest::ManualSource(), QStringLiteral("manual"));
        if (hlp.isEmpty())
            GTEST_SKIP() << "halibut is not installed";
    }
    bool Import(const QString& aFile, const QString& aWork)
    {
        TMlrImporterHlp importer(aFile);
        importer.SetOutputPath(aWork);
        return importer.Import();
    }
    QString hlp;
};

} // namespace

TEST_F(HlpHalibut, ManualBecomesTopicsKeywordsAndTopicLinks)
{
    NewProject();
    ASSERT_TRUE(Import(hlp, dir.filePath(QStringLiteral("work")))) << Messages().join('\n').toStdString();
    Save();
    // One top-level topic per help topic, in order, captioned with its title.
    EXPECT_EQ(Sql(QStringLiteral("SELECT caption, helpid FROM topics WHERE idparent = '%1' ORDER BY \"order\";").arg(ProjectTopicId)),
              QStringLiteral("Contents|CTX_00010959\n"
                                         "Chapter 1: Introduction|CTX_4EF9C604\n"
                                         "Section 1.1: Parts of the widget|CTX_4EF9C5FB\n"
                                         "Section 1.2: Caring for the widget|CTX_4EF9C5FC\n"
                                         "Chapter 2: Printing|CTX_4EF9C5FD\n"
                                         "Section 2.1: Setting margins|CTX_4EF9C5FE"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT caption FROM topics WHERE idtopics = '%1';").arg(ProjectTopicId)),
              QStringLiteral("The Widget Manual"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT copyright FROM projects;")), QStringLiteral("Copyright 2026 Example Widgets Ltd."));
    EXPECT_EQ(KeywordLinks(), QStringLiteral("Printing/Margins=Section 2.1: Setting margins\n"
                                             "device=Chapter 1: Introduction\n"
                                             "print=Chapter 2: Printing\n"
                                             "spring=Section 1.2: Caring for the widget"));
    // Cross-references and the contents' entries link to their topics.
    const QString id = IdOf(QStringLiteral("Chapter 1: Introduction")), printing = IdOf(QStringLiteral("Chapter 2: Printing"));
    const QString parts = IdOf(QStringLiteral("Section 1.1: Parts of the widget")), margins = IdOf(QStringLiteral("Section 2.1: Setting margins"));
    const QString tags = Tags();
    EXPECT_TRUE(tags.contains(QStringLiteral("Chapter 1: Introduction=topiclink,%1|topiclink,%2|topiclink,%3")
                                  .arg(printing, parts, IdOf(QStringLiteral("Section 1.2: Caring for the widget")))))
        << tags.toStdString();
    EXPECT_TRUE(tags.contains(QStringLiteral("Section 1.1: Parts of the widget=topiclink,%1|topiclink,%2").arg(id, margins)))
        << tags.toStdString();
    // The body under the title, the title paragraph left out.
    const QString texts = Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Section 1.2: Caring for the widget=Keep the widget dry. A damp spring rusts within a week.")))
        << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Section 2.1: Setting margins=Margins are set in the page dialog, before printing starts./"
                                              "Narrow margins save paper; wide margins leave room for notes.")))
        << texts.toStdString();
}

TEST_F(HlpHalibut, WorkFolderIsEmptiedFirstAndMadeWhenNone)
{
    NewProject();
    const QString work = dir.filePath(QStringLiteral("deep/work"));
    WriteFile(work + QStringLiteral("/stale.bmp"), Bitmap(2, 2, qRgb(0, 0, 0)));
    WriteFile(work + QStringLiteral("/old/file.txt"), "x");
    ASSERT_TRUE(Import(hlp, work));
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"manual.hpj", "manual.rtf"}));
    // Without an output path: a folder of its own in the volatile folder, stored.
    TMlrImporterHlp importer(hlp);
    ASSERT_TRUE(importer.Import());
    EXPECT_TRUE(importer.OutputPath().startsWith(mlr::GetVolatileTempFolder())) << importer.OutputPath().toStdString();
    EXPECT_TRUE(QFileInfo(importer.OutputPath() + QStringLiteral("/manual.rtf")).isFile());
    Save();
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM libraryitems WHERE kind = 1;")), QStringLiteral("0"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topics WHERE idparent = '%1';").arg(ProjectTopicId)), QStringLiteral("12"));
}

TEST_F(HlpHalibut, ThroughTheImportRunsExtensionTable)
{
    NewProject();
    ASSERT_TRUE(TMlrImportRun().Run({hlp}, {})) << Messages().join('\n').toStdString();
    Save();
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topics WHERE idparent = '%1';").arg(ProjectTopicId)), QStringLiteral("6"));
}

TEST_F(HlpHalibut, DamagedFilesGiveTheDecodersReasonAndMakeNothing)
{
    const QByteArray whole = winhelptest::Slurp(hlp);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray badMagic = whole;
    badMagic[0] = 'X';
    const std::vector<Case> cases{
        {"not a help file", badMagic},
        {"cut inside the directory", whole.left(300)},
        {"cut inside |TOPIC", whole.left(whole.size() * 3 / 4)},
        {"empty", QByteArray()},
    };
    NewProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world->notification->history.clear();
        const QString file = Fixture(QStringLiteral("bad.hlp"), c.bytes);
        EXPECT_FALSE(Import(file, dir.filePath(QStringLiteral("badwork"))));
        const QStringList messages = Messages();
        ASSERT_EQ(messages.size(), 1);
        const QStringList lines = messages[0].split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 2) << messages[0].toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("Error importing HLP file - Can't decompile the HLP file"));
        // The reason is the decoder's own, as it gives it in this process.
        QString reason;
        try {
            mlr::winhelp::DecodeHelpFile(c.bytes);
        } catch (const mlr::winhelp::HlpError& e) {
            reason = e.Reason();
        }
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(lines[1], reason);
    }
    Save();
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topics WHERE idparent = '%1';").arg(ProjectTopicId)), QStringLiteral("0"));
}

TEST_F(HlpHalibut, MissingDecoderOrSourceFails)
{
    NewProject();
    {
        QTemporaryDir noPrograms;
        qputenv("MLR_PROGRAM_FOLDER", noPrograms.path().toUtf8());
        const auto restore = qScopeGuard([] { qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8()); });
        EXPECT_FALSE(Import(hlp, dir.filePath(QStringLiteral("work"))));
    }
    EXPECT_FALSE(Import(dir.filePath(QStringLiteral("none.hlp")), dir.filePath(QStringLiteral("work"))));
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Error importing HLP file - Can't decompile the HLP file\r\n"),
                                       QStringLiteral("Error importing file - Input file doesn't exist")}));
}

TEST_F(HlpImport, FixtureHelpFileWithPicturesPhrasesAndContextNumbers)
{
    using namespace hlpfixture;
    Help h = SampleHelp();
    h.phrasing = Phrasing::Lz77;
    hlpfixture::Bitmap b;
    b.number = 3;
    b.width = 5;
    b.height = 3;
    for (int y = 0; y < b.height; ++y)
        b.pixels += QByteArray(8, char(y));
    for (int i = 0; i < 256; ++i)
        b.palette += QByteArray(1, char(i)) + QByteArray(1, char(255 - i)) + QByteArray(2, '\0');
    h.bitmaps = {b};
    h.topics[0].paragraphs.append({T("Look: "), Span{Span::Picture, {}, {}, 3}, T(" there.")});
    h.topics[1].paragraphs.append({T("Again "), Span{Span::Picture, {}, {}, 3}});
    const QString file = Fixture(QStringLiteral("fixture.hlp"), Write(h).file);

    NewProject();
    TMlrImporterHlp importer(file);
    importer.SetOutputPath(dir.filePath(QStringLiteral("work")));
    ASSERT_TRUE(importer.Import()) << Messages().join('\n').toStdString();
    Save();
    const auto hash = [](const char* aContext) { return mlr::winhelp::ContextName(mlr::winhelp::ContextHash(aContext)); };
    EXPECT_EQ(Sql(QStringLiteral("SELECT caption, helpid, helpcontext FROM topics WHERE idparent = '%1' ORDER BY \"order\";")
                      .arg(ProjectTopicId)),
              QStringLiteral("Introduction|%1|0\nPrinting|%2|10\nGlossary|%3|20").arg(hash("intro"), hash("printing"), hash("glossary")));
    // One bitmap, one PNG item, a picture at each place the text showed it.
    EXPECT_EQ(Sql(QStringLiteral("SELECT caption || '.' || extension FROM libraryitems WHERE kind = 1;")), QStringLiteral("bm3.png"));
    EXPECT_EQ(Pictures(), QStringLiteral("Glossary=0\nIntroduction=1\nPrinting=1"));
    // A jump and a pop-up, both topic links; the macro's words stay plain.
    EXPECT_EQ(Tags(), QStringLiteral("Glossary=\nIntroduction=topiclink,%1|topiclink,%2\nPrinting=")
                          .arg(IdOf(QStringLiteral("Printing")), IdOf(QStringLiteral("Glossary"))));
    EXPECT_EQ(KeywordLinks(), QStringLiteral("Printing/Margins=Printing\ndevice=Introduction\nwidget=Introduction\nwidget=Printing"));
}

TEST_F(HlpImport, ContentFileThatIsNoRtfIsReportedAndRaised)
{
    NewProject();
    HlpSteps steps(dir.filePath(QStringLiteral("guide.hlp")));
    const QString work = dir.filePath(QStringLiteral("work"));
    WriteFile(work + QStringLiteral("/guide.rtf"), "this is no RTF");
    steps.SetOutputPath(work);
    EXPECT_THROW(steps.Parse(), std::exception);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Error importing HLP file - RTF content file couldn't be loaded: \"")))
        << Messages()[0].toStdString();
    // Each step on the way logs the exception with its name and arguments.
    EXPECT_EQ(world->debugLog->exceptions,
              (QStringList{QStringLiteral("TMlrImporterHlp.DoParseRTFFile(\"%1/guide.rtf\")").arg(work),
                           QStringLiteral("TMlrImporterHlp.DoParseRTFFiles")}));
    Save();
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topics WHERE idparent = '%1';").arg(ProjectTopicId)), QStringLiteral("0"));
}
