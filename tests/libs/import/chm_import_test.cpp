// The CHM importer on help files compiled here by chmcmd and halibut, unpacked by the
// program's own extractor, imported into a project of the real server library and read
// back with sqlite3 and Python: the tree, external-link topics, topic links with their
// anchors, pictures as library items, help contexts, and hostile files that leave nothing
// outside the work folder.
#include "HelpFixtures.h"

#include "libs/content/TMlrKeywords.h"
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/common/MlrUtils.h"
#include "libs/import/TMlrImporterChm.h"
#include "libs/import/TMlrImporterEPub.h"

#include <QStandardPaths>

using namespace importtest;

namespace {

using ChmImport = HelpImportWorld;

TEST_F(ChmImport, ContentsBecomeTopicsAndLinksTopicLinks)
{
    const QString chm = CompileChm(
        dir.filePath(QStringLiteral("src")),
        {{QStringLiteral("toc.hhc"), Sitemap({QStringLiteral("Intro|intro.htm#start"), QStringLiteral("\tDeep|sub/deep.htm"),
                                              QStringLiteral("Setup|setup.htm"), QStringLiteral("Web|https://example.org/page")})},
         {QStringLiteral("intro.htm"),
          Page(QStringLiteral("<a name=\"start\"></a><a name=\"top\"></a><p>Intro text <img src=\"pic.png\"></p>"
                              "<p><a href=\"setup.htm#cfg\">to setup</a> <a href=\"#top\">to top</a> "
                              "<a href=\"https://example.org/x,y\">away</a> <a href=\"?x=1\">query</a> <a href=\"sub/\">folder</a></p>"))},
         {QStringLiteral("setup.htm"), Page(QStringLiteral("<p><a name=\"cfg\"></a>Setup text</p>"))},
         {QStringLiteral("sub/deep.htm"), Page(QStringLiteral("<p>Deep text <a href=\"../intro.htm\">up</a></p>"))},
         {QStringLiteral("pic.png"), Png()}});
    ASSERT_TRUE(ImportAndSave(chm)) << Messages().join('\n').toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    EXPECT_EQ(Tree(), QStringLiteral("Intro\n.Deep\nSetup\nWeb"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT kind || '|' || urllink FROM topics WHERE caption = 'Web';")),
              QStringLiteral("2|https://example.org/page"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topicscontent c JOIN topics t ON t.idtopics = c.idtopics"
                                 " WHERE t.caption = 'Web';")),
              QStringLiteral("0"))
        << "an external-link topic gets no page";
    const QString intro = IdOf(QStringLiteral("Intro")), setup = IdOf(QStringLiteral("Setup"));
    EXPECT_EQ(Tags(), QStringLiteral("Deep=topiclink,%1,,\nIntro=topiclink,%2,cfg,|topiclink,%1,top,|"
                                     "urltopic,\"https://example.org/x,y\",,|urltopic,?x=1,,|urltopic,sub/,,\nSetup=")
                          .arg(intro, setup));
    EXPECT_EQ(Texts().toStdString(), "Deep=Deep text up\nIntro=\u200BIntro text /to setup to top away query folder\nSetup=Setup text");
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM libraryitems WHERE extension LIKE '%png';")), QStringLiteral("1"))
        << "the picture is a library item";
}

TEST_F(ChmImport, HalibutManualGivesTheTreePythonReadsFromTheContentsFile)
{
    const QString src = dir.filePath(QStringLiteral("halibut"));
    WriteFile(src + QStringLiteral("/manual.but"),
              "\\title A manual\n\n\\C{one} First chapter\n\nText one.\n\n\\H{one-a} A section\n\nText.\n\n"
              "\\S{one-a-i} A subsection\n\nText.\n\n\\H{one-b} Another section\n\nSee \\k{two}.\n\n"
              "\\C{two} Second chapter\n\nText two.\n\n\\A{app} An appendix\n\nText.\n");
    QProcess p;
    p.setWorkingDirectory(src);
    p.start(QStringLiteral("halibut"), {QStringLiteral("--chm=manual.chm"), QStringLiteral("manual.but")});
    mlrtest::Finish(p);
    const QString chm = src + QStringLiteral("/manual.chm");
    ASSERT_TRUE(QFileInfo(chm).isFile());
    const QString extracted = dir.filePath(QStringLiteral("extracted"));
    RunTool(QStringLiteral("extract_chmLib"), {chm, extracted}, QStringLiteral("extract_chmLib"));
    QString hhc;
    for (const QString& f : QDir(extracted).entryList({QStringLiteral("*.hhc")}, QDir::Files))
        hhc = extracted + QLatin1Char('/') + f;
    ASSERT_FALSE(hhc.isEmpty());
    const QString expected = PythonSitemapTree(hhc);
    ASSERT_TRUE(expected.count(QLatin1Char('\n')) >= 5) << expected.toStdString();
    ASSERT_TRUE(ImportAndSave(chm)) << Messages().join('\n').toStdString();
    EXPECT_EQ(Tree(), expected);
}

TEST_F(ChmImport, ThousandPagesAllFilledThoughChmlibsEnumerationMissesSome)
{
    QStringList lines;
    Files files;
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("page%1.htm").arg(i, 4, 10, QLatin1Char('0'));
        lines << QStringLiteral("Page %1|%2").arg(i).arg(name);
        files[name] = Page(QStringLiteral("<p>Body of page %1</p>").arg(i));
    }
    files[QStringLiteral("toc.hhc")] = Sitemap(lines);
    const QString chm = CompileChm(dir.filePath(QStringLiteral("big")), files);
    const QString listed = RunTool(QStringLiteral("enum_chmLib"), {chm}, QStringLiteral("enum_chmLib"));
    EXPECT_LT(listed.count(QStringLiteral(".htm\n")), 1000) << "chmlib's own enumeration misses part of the file";
    ASSERT_TRUE(ImportAndSave(chm)) << Messages().join('\n').toStdString();
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topics WHERE kind = 0 AND idtopics <> '%1';").arg(ProjectTopicId)),
              QStringLiteral("1000"));
    const QString empty = Contents(QStringLiteral("    text = ''.join(i.get('text', '') for i in items)\n"
                                                  "    if not text.startswith('Body of page'): print(caption)\n"));
    EXPECT_TRUE(empty.isEmpty()) << "topics without their page: " << empty.left(500).toStdString();
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topicscontent;")), QStringLiteral("1000"));
}

// The help contexts the string table and the map give, on the parsing steps alone.
TEST(ChmHelpContexts, StringTableAndMapCases)
{
    auto u32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
        return b;
    };
    auto ivb = [&](std::initializer_list<std::pair<quint32, quint32>> aPairs) {
        QByteArray b = u32(0);
        for (const auto& [context, offset] : aPairs)
            b += u32(context) + u32(offset);
        return b;
    };
    struct Case {
        const char* what;
        QStringList toc;
        QByteArray strings, ivb;
        QList<int> contexts;
    };
    const QByteArray two("a.htm\0b.htm\0", 12);
    const std::vector<Case> cases{
        {"the text at offset 0", {"A|a.htm", "B|b.htm"}, two, ivb({{5, 0}, {6, 6}}), {5, 6}},
        {"an offset inside a text names nothing", {"A|a.htm", "B|b.htm"}, two, ivb({{5, 1}}), {-1, -1}},
        {"trailing bytes without a zero aren't a text", {"A|a.htm", "B|b.htm"}, QByteArray("a.htm\0b.htm", 11),
         ivb({{7, 6}, {8, 0}}), {8, -1}},
        {"a map of 4 bytes has no pairs", {"A|a.htm"}, two, u32(0), {-1}},
        {"a map of fewer than 4 bytes has none", {"A|a.htm"}, two, QByteArray("\1\0", 2), {-1}},
        {"two entries on one page: the first gets it", {"A|a.htm", "\tB|a.htm"}, two, ivb({{9, 0}}), {9, -1}},
        {"the match is exact", {"A|A.htm"}, two, ivb({{9, 0}}), {-1}},
        {"a half pair at the end is left", {"A|a.htm"}, two, ivb({{9, 0}}) + u32(3), {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMlrImporterChm importer(QStringLiteral("none.chm"));
        importer.ParseTableOfContents(Sitemap(c.toc));
        importer.ParseStrings(c.strings, 1252);
        importer.ParseHelpContexts(c.ivb);
        QList<int> got;
        for (int i : importer.TocTree().TreeOrder())
            got << importer.TocTree().Item(i).nHelpContext;
        EXPECT_EQ(got, c.contexts);
    }
}

TEST(ChmContents, DecodedByMarkDeclarationUtf8OrCodePage)
{
    const QString name = QStringLiteral("Caf\u00e9 \u0416");
    struct Case {
        const char* what;
        QByteArray bytes;
        int codePage;
        QString expected;
    };
    const QByteArray body = "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"";
    const QByteArray tail = "\"></object></ul>";
    QStringEncoder cp1251("windows-1251");
    const std::vector<Case> cases{
        {"UTF-8", body + name.toUtf8() + tail, 1252, name},
        {"byte-order mark", "\xef\xbb\xbf" + body + name.toUtf8() + tail, 1251, name},
        {"declared charset", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">" + body +
                                 QByteArray(cp1251.encode(QStringLiteral("\u0416\u0416"))) + tail,
         1252, QStringLiteral("\u0416\u0416")},
        {"the help file's code page", body + QByteArray(cp1251.encode(QStringLiteral("\u0416a"))) + tail, 1251,
         QStringLiteral("\u0416a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TMlrImporterChm::DecodeHhc(c.bytes, c.codePage).contains(c.expected), true);
    }
    QByteArray system = QByteArray(4, 0) + QByteArray("\4\0\4\0", 4) + QByteArray("\x19\x04\0\0", 4);
    EXPECT_EQ(TMlrImporterChm::CodePageOfSystemFile(system), 1251) << "Russian";
    EXPECT_EQ(TMlrImporterChm::CodePageOfSystemFile(QByteArray(2, 0)), 1252);
}

} // namespace

namespace {

TEST(ChmImportRows, HelpFilesAndBooksHaveTheirImporters)
{
    for (const char* path : {"/a/guide.chm", "/a/GUIDE.CHM", "/a/book.epub", "/a/Book.ePub"}) {
        SCOPED_TRACE(path);
        const TMlrImporterKind* kind = MlrImporterKindOf(QString::fromUtf8(path));
        ASSERT_NE(kind, nullptr);
        EXPECT_FALSE(MlrImportCanSplit(QString::fromUtf8(path)));
        const auto importer = kind->Create(QString::fromUtf8(path), {});
        const bool chm = QByteArray(path).toLower().endsWith(".chm");
        EXPECT_EQ(dynamic_cast<TMlrImporterChm*>(importer.get()) != nullptr, chm);
        EXPECT_EQ(dynamic_cast<TMlrImporterEPub*>(importer.get()) != nullptr, !chm);
        EXPECT_TRUE(kind->AfterImport) << "the table of contents is added after the import";
    }
}

} // namespace

namespace {

// A given work folder: the CHM importer empties it first, the ePub importer doesn't, and
// neither makes one that doesn't exist.
TEST_F(ChmImport, GivenWorkFolderUsedAsIs)
{
    const QString chm = CompileChm(dir.filePath(QStringLiteral("given")),
                                   {{QStringLiteral("toc.hhc"), Sitemap({QStringLiteral("Only|only.htm")})},
                                    {QStringLiteral("only.htm"), Page(QStringLiteral("<p>Only text</p>"))}});
    const QString work = dir.filePath(QStringLiteral("work"));
    WriteFile(work + QStringLiteral("/stale/old.txt"), "old");
    NewProject();
    {
        TMlrImporterChm importer(chm);
        importer.SetOutputPath(work);
        ASSERT_TRUE(importer.Import()) << Messages().join('\n').toStdString();
        EXPECT_EQ(importer.TocTree().Count(), 1);
        EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/stale"))) << "the work folder is emptied first";
        EXPECT_TRUE(QFileInfo(work + QStringLiteral("/only.htm")).isFile());
    }
    {
        TMlrImporterChm importer(chm);
        importer.SetOutputPath(dir.filePath(QStringLiteral("missing")));
        EXPECT_FALSE(importer.Import());
        EXPECT_EQ(Messages().value(0), QStringLiteral("Error importing CHM file - Can't decompile the CHM file\r\n"));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    }
    const QString epub = PythonZip(dir.filePath(QStringLiteral("b.epub")),
                                   {{QStringLiteral("META-INF/container.xml"), "<container/>"}});
    WriteFile(work + QStringLiteral("/keep.txt"), "kept");
    TMlrImporterEPub book(epub);
    book.SetOutputPath(work);
    EXPECT_FALSE(book.Import());
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/keep.txt")).isFile()) << "the ePub importer doesn't empty the folder";
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/META-INF/container.xml")).isFile());
}

} // namespace

namespace {

// Text of about aBytes bytes in paragraphs, the words numbered so that pages differ.
QByteArray Prose(qsizetype aBytes, int aSeed)
{
    QByteArray out;
    for (int i = 0; out.size() < aBytes; ++i)
        out += "Settings word" + QByteArray::number(aSeed * 100000 + i) + (i % 12 == 11 ? ".\n\n" : " ");
    return out;
}

// A CHM of about aContentBytes of pages, made by chmcmd (aTool "chmcmd") or halibut.
QString LargeChm(const QString& aFolder, const QString& aTool, qsizetype aContentBytes)
{
    const int pages = 10;
    if (aTool == QLatin1String("chmcmd")) {
        Files files;
        QStringList lines;
        for (int i = 0; i < pages; ++i) {
            const QString name = QStringLiteral("page%1.htm").arg(i);
            lines << QStringLiteral("Page %1|%2").arg(i).arg(name);
            QByteArray body = Prose(aContentBytes / pages, i);
            body.replace("\n\n", "</p><p>");
            files[name] = Page(QStringLiteral("<p>") + QString::fromUtf8(body) + QStringLiteral("</p>"));
        }
        files[QStringLiteral("toc.hhc")] = Sitemap(lines);
        return CompileChm(aFolder, files);
    }
    QByteArray but = "\\title Large manual\n\n";
    for (int i = 0; i < pages; ++i)
        but += "\\C{c" + QByteArray::number(i) + "} Chapter " + QByteArray::number(i) + "\n\n" + Prose(aContentBytes / pages, i) + "\n\n";
    WriteFile(aFolder + QStringLiteral("/manual.but"), but);
    QProcess p;
    p.setWorkingDirectory(aFolder);
    p.start(QStringLiteral("halibut"), {QStringLiteral("--chm=manual.chm"), QStringLiteral("manual.but")});
    mlrtest::Finish(p, 300000);
    return aFolder + QStringLiteral("/manual.chm");
}

// The files below a folder with their bytes, by path relative to it.
Files FilesOf(const QString& aFolder)
{
    Files files;
    for (const QString& f : FilesBelow(aFolder)) {
        QFile file(aFolder + QLatin1Char('/') + f);
        if (file.open(QIODevice::ReadOnly))
            files[f] = file.readAll();
    }
    return files;
}

// Every CHM chmlib reads is unpacked alike, however long its compression reset table (8
// bytes for every 32 KB block after a 40-byte header): each file the extractor writes is
// the one chmlib's extract_chmLib writes, and every page is there.
TEST_F(ChmImport, ChmsOfEverySizeExtractAsChmlibReadsThem)
{
    for (const QString tool : {QStringLiteral("chmcmd"), QStringLiteral("halibut")})
        for (const qsizetype size : {100 * 1024, 1024 * 1024, 10 * 1024 * 1024}) {
            SCOPED_TRACE((tool + QStringLiteral(" %1 bytes").arg(size)).toStdString());
            const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(tool).arg(size));
            const QString chm = LargeChm(folder + QStringLiteral("/src"), tool, size);
            ASSERT_TRUE(QFileInfo(chm).isFile());
            const QString own = folder + QStringLiteral("/own"), peer = folder + QStringLiteral("/peer");
            QDir().mkpath(own);
            const auto r = mlrtest::RunProgram(mlrtest::BinDir() + QStringLiteral("/Vendors/mlr-chmextract"),
                                               {QStringLiteral("extractall"), chm, own});
            ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
            RunTool(QStringLiteral("extract_chmLib"), {chm, peer}, QStringLiteral("extract_chmLib"));
            const Files ours = FilesOf(own), chmlib = FilesOf(peer);
            qsizetype pages = 0, bytes = 0;
            for (const auto& [path, content] : ours) {
                EXPECT_TRUE(chmlib.count(path) && chmlib.at(path) == content) << path.toStdString();
                if (path.endsWith(QLatin1String(".htm")) || path.endsWith(QLatin1String(".html")))
                    ++pages, bytes += content.size();
            }
            for (const auto& [path, content] : chmlib)
                if (path.endsWith(QLatin1String(".htm")) || path.endsWith(QLatin1String(".html")))
                    EXPECT_TRUE(ours.count(path)) << "missing " << path.toStdString();
            EXPECT_GE(pages, 10);
            EXPECT_GE(bytes, size);
        }
}

// A CHM of 10 MB of pages and one of the libxslt manual's 34 pages (with its pictures)
// import whole: a topic per entry, each holding its page's text.
TEST_F(ChmImport, LargeChmsImportWhole)
{
    const QString xslt = QStringLiteral("/usr/share/doc/libxslt1-dev/html");
    Files manual;
    QStringList lines;
    for (const QString& f : QDir(xslt).entryList(QDir::Files, QDir::Name)) {
        QFile file(xslt + QLatin1Char('/') + f);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        manual[f] = file.readAll();
        if (f.endsWith(QLatin1String(".html")))
            lines << QStringLiteral("%1|%2").arg(QFileInfo(f).completeBaseName(), f);
    }
    if (lines.size() != 34)
        GTEST_SKIP() << "libxslt1-dev's manual isn't installed";
    manual[QStringLiteral("toc.hhc")] = Sitemap(lines);
    struct Case {
        QString name;
        QString chm;
        int topics;
    };
    const Case cases[] = {
        {QStringLiteral("libxslt"), CompileChm(dir.filePath(QStringLiteral("xslt")), manual), 34},
        {QStringLiteral("10 MB"), LargeChm(dir.filePath(QStringLiteral("ten")), QStringLiteral("chmcmd"), 10 * 1024 * 1024), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Renew();
        ASSERT_TRUE(ImportAndSave(c.chm)) << Messages().join('\n').toStdString();
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
        EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topics WHERE kind = 0 AND idtopics <> '%1';").arg(ProjectTopicId)),
                  QString::number(c.topics));
        EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topicscontent;")), QString::number(c.topics));
        // Text in tables sits in the cells' items, below the table item.
        const QString empty = Contents(QStringLiteral("    def texts(x):\n"
                                                      "        if isinstance(x, dict): return ' '.join([x.get('text', '') if isinstance(x.get('text'), str) else '']"
                                                      " + [texts(v) for k, v in x.items() if k != 'text'])\n"
                                                      "        if isinstance(x, list): return ' '.join(texts(v) for v in x)\n"
                                                      "        return ''\n"
                                                      "    if len(texts(items).split()) < 5: print(caption)\n"));
        EXPECT_TRUE(empty.isEmpty()) << "topics without their page: " << empty.toStdString();
    }
}

// A contents file nesting a list in a list 25,000 deep is refused with the reason, at once.
TEST_F(ChmImport, ContentsNestedTooDeepRefusedWithTheReason)
{
    QByteArray hhc = "<HTML><BODY>";
    for (int i = 0; i < 25000; ++i)
        hhc += "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Level\"><param name=\"Local\" value=\"a.htm\"></OBJECT>";
    const QString chm = CompileChm(dir.filePath(QStringLiteral("deep")),
                                   {{QStringLiteral("toc.hhc"), hhc}, {QStringLiteral("a.htm"), Page(QStringLiteral("<p>A</p>"))}});
    EXPECT_FALSE(ImportAndSave(chm));
    EXPECT_EQ(Messages().join('\n'), QStringLiteral("Error importing CHM file - Can't process the table of contents file: "
                                                    "The HTML nests elements more than 400 deep"));
    EXPECT_EQ(TopicCount(), 1) << "only the project topic";
}

} // namespace

namespace {

// Every id and name of a page is an anchor of its topic, adjacent ones (as halibut and
// Sphinx write them) each their own; links into the book reach them, a link to an anchor
// the page lacks goes to the topic's top, and script and data links are dropped, their
// text kept.
TEST_F(ChmImport, AnchorsKeptAndForeignLinksDropped)
{
    const QString chm = CompileChm(
        dir.filePath(QStringLiteral("anchors")),
        {{QStringLiteral("toc.hhc"), Sitemap({QStringLiteral("One|one.htm"), QStringLiteral("Two|two.htm")})},
         {QStringLiteral("one.htm"),
          Page(QStringLiteral("<p><a href=\"two.htm#i127\">adjacent</a> <a href=\"two.htm#usage-config\">span</a> "
                              "<a href=\"two.htm#nowhere\">missing</a> <a href=\"javascript:alert(1)\">script</a> "
                              "<a href=\"data:text/html,x\">data</a> <a href=\"VBScript:x\">vb</a> "
                              "<a href=\"mailto:a@example.org\">mail</a></p>"))},
         {QStringLiteral("two.htm"), Page(QStringLiteral("<a name=\"i126\"></a><a name=\"i127\"></a><p>Two text</p>"
                                                         "<span id=\"usage-config\"></span><h2 id=\"sec\">Heading</h2>"))}});
    ASSERT_TRUE(ImportAndSave(chm)) << Messages().join('\n').toStdString();
    const QString two = IdOf(QStringLiteral("Two"));
    EXPECT_EQ(Tags(), QStringLiteral("One=topiclink,%1,i127,|topiclink,%1,usage-config,|topiclink,%1,,|"
                                     "urltopic,mailto:a@example.org,,\nTwo=")
                          .arg(two));
    // Anchors that meet hold a run of no width each before the text, all outside the word.
    EXPECT_EQ(Texts().toStdString(), "One=adjacent span missing script data vb mail\nTwo=\u200BTwo text/\u200BHeading");
    EXPECT_EQ(Contents(QStringLiteral("    print(caption + '=' + ','.join(i['checkpoint']['name'] for i in items if 'checkpoint' in i))\n")),
              QStringLiteral("One=\nTwo=i126,i127,usage-config,sec"));
    // The wait window names each page as it is read, with its number; the reading on a
    // worker keeps that line.
    EXPECT_TRUE(wait.calls.contains(QStringLiteral("log Updating topic \"Two\" (two.htm, 2 of 2) 1 2"))) << wait.calls.join('\n').toStdString();
    EXPECT_FALSE(wait.calls.contains(QStringLiteral("log  -1 -1"))) << wait.calls.join('\n').toStdString();
}

} // namespace

namespace {

// Entries that point into one page at different anchors share it: the page is cut at those
// anchors, each topic holding its part (the text before the first cut with the entry without
// an anchor), and links to an anchor reach the topic whose part holds it.
TEST_F(ChmImport, PageCutAtTheAnchorsItsEntriesPointAt)
{
    const QString chm = CompileChm(
        dir.filePath(QStringLiteral("cut")),
        {{QStringLiteral("toc.hhc"), Sitemap({QStringLiteral("Guide|guide.htm"), QStringLiteral("\tPart A|guide.htm#a"),
                                              QStringLiteral("\tPart B|guide.htm#b"), QStringLiteral("Other|other.htm")})},
         {QStringLiteral("guide.htm"),
          Page(QStringLiteral("<p>Preface words</p><h2 id=\"a\">Part A</h2><p>A words <a href=\"#b\">to b</a></p>"
                              "<p id=\"a2\">More A</p><h2><a name=\"b\"></a>Part B</h2><p>B words</p>"))},
         {QStringLiteral("other.htm"),
          Page(QStringLiteral("<p><a href=\"guide.htm#a2\">inside a</a> <a href=\"guide.htm#b\">at b</a> "
                              "<a href=\"guide.htm\">top</a></p>"))}});
    ASSERT_TRUE(ImportAndSave(chm)) << Messages().join('\n').toStdString();
    EXPECT_EQ(Tree(), QStringLiteral("Guide\n.Part A\n.Part B\nOther"));
    EXPECT_EQ(Texts().toStdString(), "Guide=Preface words\nOther=inside a at b top\nPart A=Part A/A words to b/More A\n"
                                     "Part B=Part B/B words");
    const QString guide = IdOf(QStringLiteral("Guide")), a = IdOf(QStringLiteral("Part A")), b = IdOf(QStringLiteral("Part B"));
    EXPECT_EQ(Tags(), QStringLiteral("Guide=\nOther=topiclink,%2,a2,|topiclink,%3,b,|topiclink,%1,,\nPart A=topiclink,%3,b,\nPart B=")
                          .arg(guide, a, b));
}

} // namespace

namespace {

// What chmlib would trust to its cost is refused before chmlib opens the file: a reset
// table's block length other than LZX's 32 KB frame (chmlib decodes every block from the
// last reset up to an object's, so a tiny length costs thousands of decodes a page), content
// that ends before the objects that lie in it, control data whose blocks between resets come
// to zero (chmlib divides a block's number by that count: the program would end with a
// division by zero) even where the directory counts no chunks (chmlib finds the records all
// the same), a directory whose index starts outside it, and an index chunk that leads back to
// itself (chmlib would look a name up for ever). The chmcmd CHM (a window and reset interval
// of 64 KB, one window a reset) is patched where the record or directory lies.
TEST_F(ChmImport, CompressionDataAndDirectoryChmlibWouldTripOnAreRefused)
{
    const QString chm = LargeChm(dir.filePath(QStringLiteral("reset")), QStringLiteral("chmcmd"), 100 * 1024);
    struct Patch {
        const char* where; // how the record's name ends, "ITSP" (the directory's header) or
                           // "PMGI": the first chunk made an index chunk whose one entry
                           // (an empty name, before every other) leads to itself, the root
        int field;         // offset in it
        const char* form;  // of the field, as Python's struct has it
        quint64 value;
    };
    struct Case {
        const char* name;
        std::vector<Patch> patches;
        const char* reason;
    };
    const char* const damaged = "The file's compression data is damaged";
    const Patch noWindows{"ControlData", 0x14, "<I", 0};
    const Case cases[] = {
        {"a block of one byte", {{"ResetTable", 0x20, "<Q", 1}}, damaged},
        {"a block of 64 KB", {{"ResetTable", 0x20, "<Q", 0x10000}}, damaged},
        {"content of 100 bytes", {{"ResetTable", 0x10, "<Q", 100}}, "lies beyond the file's compressed content"},
        {"no windows a reset", {noWindows}, damaged},
        {"2^31 windows a reset (two blocks each: the count wraps to zero)", {{"ControlData", 0x14, "<I", 0x80000000u}}, damaged},
        {"no windows a reset, the directory counting no chunks", {noWindows, {"ITSP", 0x2C, "<I", 0}}, damaged},
        {"the index's root beyond the directory", {{"ITSP", 0x1C, "<i", 1000}}, "The file's directory is damaged"},
        {"the first listing chunk beyond the directory", {{"ITSP", 0x20, "<i", 1000}}, "The file's directory is damaged"},
        {"an index chunk leading to itself", {{"PMGI", 0, "", 0}}, "The file's directory is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString patched = dir.filePath(QStringLiteral("patched.chm")), out = dir.filePath(QStringLiteral("out"));
        QStringList args{chm, patched};
        for (const Patch& p : c.patches)
            args << QLatin1String(p.where) << QString::number(p.field) << QLatin1String(p.form) << QString::number(p.value);
        Python(QStringLiteral("import struct, subprocess, sys\n"
                              "p = sys.argv[1]; b = bytearray(open(p, 'rb').read())\n"
                              "listing = subprocess.run(['enum_chmLib', p], capture_output=True, text=True).stdout\n"
                              "data = struct.unpack_from('<Q', b, 0x58)[0] if struct.unpack_from('<I', b, 4)[0] >= 3 else sum(struct.unpack_from('<QQ', b, 0x48))\n"
                              "for i in range(3, len(sys.argv), 4):\n"
                              "    where, field, form, value = sys.argv[i:i + 4]\n"
                              "    itsp = struct.unpack_from('<Q', b, 0x48)[0]\n"
                              "    if where == 'PMGI':\n"
                              "        chunk = itsp + struct.unpack_from('<I', b, itsp + 8)[0]; size = struct.unpack_from('<I', b, itsp + 0x10)[0]\n"
                              "        b[chunk:chunk + size] = b'PMGI' + struct.pack('<I', size - 10) + b'\\x00\\x00' + bytes(size - 10)\n"
                              "        struct.pack_into('<i', b, itsp + 0x1C, 0)\n"
                              "        continue\n"
                              "    at = itsp if where == 'ITSP' else data + int([l for l in listing.splitlines() if l.endswith(where)][0].split()[1])\n"
                              "    struct.pack_into(form, b, at + int(field), int(value))\n"
                              "open(sys.argv[2], 'wb').write(b)\n"),
               args);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const auto r = mlrtest::RunProgram(mlrtest::BinDir() + QStringLiteral("/Vendors/mlr-chmextract"),
                                           {QStringLiteral("extractall"), patched, out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.contains(c.reason)) << r.out.toStdString();
        EXPECT_TRUE(FilesBelow(out).isEmpty()) << "nothing written";
    }
}

// The setting for the system's decompiler: off, the program's own extractor unpacks the file;
// on, the decompiler the settings name runs instead (a wrapper that notes its arguments and
// hands them to chmlib's extract_chmLib), and the tree is imported as before.
TEST_F(ChmImport, SystemDecompilerRunsOnlyWhenTheSettingAsksForIt)
{
    EXPECT_FALSE(TMlrCliOptionsSettings(nullptr, nullptr).GetChmDecompilerUseSystem()) << "off by default";
    const QString decompiler = QStandardPaths::findExecutable(QStringLiteral("extract_chmLib"));
    ASSERT_FALSE(decompiler.isEmpty()) << "chmlib's extract_chmLib (libchm-bin) is needed";
    const QString chm = CompileChm(dir.filePath(QStringLiteral("sys")),
                                   {{QStringLiteral("toc.hhc"), Sitemap({QStringLiteral("First|first.htm"), QStringLiteral("\tSecond|second.htm")})},
                                    {QStringLiteral("first.htm"), Page(QStringLiteral("<p>First text</p>"))},
                                    {QStringLiteral("second.htm"), Page(QStringLiteral("<p>Second text</p>"))}});
    const QString noted = dir.filePath(QStringLiteral("noted.txt"));
    const QString wrapper = WriteFile(dir.filePath(QStringLiteral("bin/decompile")),
                                      QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\nexec '%2' \"$@\"\n").arg(noted, decompiler).toUtf8());
    QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const struct {
        bool useSystem;
        bool wrapperRuns;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        QFile::remove(noted);
        auto settings = std::make_shared<TMlrCliOptionsSettings>(nullptr, nullptr);
        settings->SetChmDecompilerUseSystem(c.useSystem);
        settings->SetChmDecompilerSystemPath(wrapper);
        Renew([settings](mlr::di::Container& container) {
            container.RegisterType<IMlrCliOptionsSettings>(mlr::di::Lifetime::Singleton, [settings](mlr::di::Container&) { return settings; });
        });
        ASSERT_TRUE(ImportAndSave(chm)) << c.useSystem << Messages().join('\n').toStdString();
        EXPECT_EQ(Tree(), QStringLiteral("First\n.Second")) << c.useSystem;
        EXPECT_EQ(Texts().toStdString(), "First=First text\nSecond=Second text");
        EXPECT_EQ(QFileInfo::exists(noted), c.wrapperRuns) << c.useSystem;
        if (c.wrapperRuns)
            EXPECT_TRUE(mlrtest::ReadFile(noted).startsWith(QFileInfo(chm).absoluteFilePath().toUtf8() + ' '));
    }
}

} // namespace

namespace {

// The index of a CHM chmcmd compiled becomes the project's keywords, a sub-keyword below its
// keyword, each with the topics of its pages (one named twice, one by an anchor).
TEST_F(ChmImport, TheIndexBecomesKeywordsWithTheirTopics)
{
    world->objects.Make<TMlrKeywords>(&MlrKeywords, &world->Clone(QStringLiteral("tbl_keywords")));
    world->objects.Make<TMlrTopicsKeywords>(&MlrTopicsKeywords, &world->Clone(QStringLiteral("tbl_topics_keywords")));
    const QByteArray index =
        "<HTML><BODY><UL>"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"install\"><param name=\"Name\" value=\"One\">"
        "<param name=\"Local\" value=\"one.htm\"><param name=\"Name\" value=\"Two\"><param name=\"Local\" value=\"two.htm#setup\">"
        "<param name=\"Local\" value=\"one.htm\"></OBJECT>"
        "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"on Linux\"><param name=\"Local\" value=\"two.htm\"></OBJECT></UL>"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"usage\"><param name=\"Local\" value=\"one.htm\"></OBJECT>"
        "</UL></BODY></HTML>";
    const QString chm = CompileChm(dir.filePath(QStringLiteral("index")),
                                   {{QStringLiteral("toc.hhc"), Sitemap({QStringLiteral("One|one.htm"), QStringLiteral("Two|two.htm")})},
                                    {QStringLiteral("index.hhk"), index},
                                    {QStringLiteral("one.htm"), Page(QStringLiteral("<p>One text</p>"))},
                                    {QStringLiteral("two.htm"), Page(QStringLiteral("<p>Two text</p><h2 id=\"setup\">Setup</h2>"))}});
    ASSERT_TRUE(ImportAndSave(chm)) << Messages().join('\n').toStdString();
    EXPECT_EQ(Sql(QStringLiteral("SELECT coalesce(p.caption || '/', '') || k.caption || '=' || t.caption FROM keywords k"
                                 " LEFT JOIN keywords p ON p.idkeywords = k.idparent AND p.idkeywords <> '%1'"
                                 " JOIN topics_keywords tk ON tk.idkeyword = k.idkeywords"
                                 " JOIN topics t ON t.idtopics = tk.idtopic ORDER BY 1;")
                      .arg(ProjectKeywordId))
                  .toStdString(),
              "install/on Linux=Two\ninstall=One\ninstall=Two\nusage=One");
}

} // namespace
