// The ePub importer on books written here (LibreOffice's own EPUB export, Python's zipfile
// checked by epubcheck), on books without what the import needs, and on hostile archives
// and XML: each refused with its message, nothing written outside the work folder and no
// topic holding an outside file's text.
#include "HelpFixtures.h"

#include "libs/common/MlrUtils.h"
#include "libs/import/TMlrImporterChm.h"
#include "libs/import/TMlrImporterEPub.h"
#include "libs/platform/zip/ZipReader.h"

#include <QStandardPaths>

using namespace importtest;

namespace {

using Entries = std::vector<std::pair<QString, QByteArray>>;

// The package path has to be read from full-path: the package here is called package.opf, not
// content.opf as in the LibreOffice export. Tests that need a different container change a copy.
const QByteArray kContainer = "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                              "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                              "<rootfile full-path=\"EPUB/package.opf\" media-type=\"application/oebps-package+xml\"/>"
                              "</rootfiles></container>\n";

QByteArray Xhtml(const QString& aTitle, const QString& aBody)
{
    // Both values go in with one arg call. aBody may hold "%20", as in "chapter%201.xhtml", and a
    // further arg call would take that for a place marker. Nothing is escaped, so a caller writes
    // "&amp;" itself.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                          "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                          "<head><title>%1</title></head><body>%2</body></html>\n")
        .arg(aTitle, aBody)
        .toUtf8();
}

QByteArray NavPoint(const QString& anId, int anOrder, const QString& aLabel, const QString& aSrc, const QByteArray& anInner = {})
{
    // The source goes in with the last arg call, so no later one scans its "%20" for a marker.
    // anInner is added as bytes before the end tag, which makes a NavPoint passed there a child of
    // this one.
    return QStringLiteral("<navPoint id=\"%1\" playOrder=\"%2\"><navLabel><text>%3</text></navLabel><content src=\"%4\"/>")
               .arg(anId)
               .arg(anOrder)
               .arg(aLabel, aSrc)
               .toUtf8() +
           anInner + "</navPoint>";
}

// An EPUB 2 book: package EPUB/package.opf, navigation points three deep, an absolute web
// source, a source with an anchor and one percent-encoded.
Entries Book()
{
    // The manifest says "chapter%201.xhtml" where the archive entry is "chapter 1.xhtml", so the
    // two match only after percent-decoding. The spine's toc attribute names the manifest id of
    // the contents, "ncx".
    const QByteArray opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
        "unique-identifier=\"uid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Book</dc:title>"
        "<dc:identifier id=\"uid\">urn:uuid:1b4e28ba-2fa1-11d2-883f-0016d3cca427</dc:identifier><dc:language>en</dc:language>"
        "</metadata><manifest><item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
        "<item id=\"ch1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"ch2\" href=\"chapter%201.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"deep\" href=\"deep.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
        "<spine toc=\"ncx\"><itemref idref=\"ch1\"/><itemref idref=\"ch2\"/><itemref idref=\"deep\"/></spine></package>\n";
    // The nested calls put n3 inside n2 inside n1. n1 and n2 share ch1.xhtml, n2 starting at the
    // anchor part2. dtb:uid repeats the identifier of the package, which epubcheck compares.
    const QByteArray ncx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
        "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">"
        "<head><meta name=\"dtb:uid\" content=\"urn:uuid:1b4e28ba-2fa1-11d2-883f-0016d3cca427\"/><meta name=\"dtb:depth\" content=\"3\"/>"
        "<meta name=\"dtb:totalPageCount\" content=\"0\"/><meta name=\"dtb:maxPageNumber\" content=\"0\"/></head>"
        "<docTitle><text>Book</text></docTitle><navMap>" +
        NavPoint(QStringLiteral("n1"), 1, QStringLiteral("One"), QStringLiteral("ch1.xhtml"),
                 NavPoint(QStringLiteral("n2"), 2, QStringLiteral("Part two"), QStringLiteral("ch1.xhtml#part2"),
                          NavPoint(QStringLiteral("n3"), 3, QStringLiteral("Deep"), QStringLiteral("deep.xhtml")))) +
        NavPoint(QStringLiteral("n4"), 4, QStringLiteral("Two"), QStringLiteral("chapter%201.xhtml")) +
        NavPoint(QStringLiteral("n5"), 5, QStringLiteral("Site"), QStringLiteral("https://example.org/book")) +
        "</navMap></ncx>\n";
    // The order matters: the EPUB format wants mimetype as the first entry, and tests reach the
    // package as book[2] and the NCX as book[3].
    return {{QStringLiteral("mimetype"), "application/epub+zip"},
            {QStringLiteral("META-INF/container.xml"), kContainer},
            {QStringLiteral("EPUB/package.opf"), opf},
            {QStringLiteral("EPUB/toc.ncx"), ncx},
            {QStringLiteral("EPUB/ch1.xhtml"),
             Xhtml(QStringLiteral("One"), QStringLiteral("<p>One text <a href=\"chapter%201.xhtml\">next</a></p>"
                                                         "<p id=\"part2\">Part two text</p>"))},
            {QStringLiteral("EPUB/chapter 1.xhtml"), Xhtml(QStringLiteral("Two"), QStringLiteral("<p>Two text</p>"))},
            {QStringLiteral("EPUB/deep.xhtml"),
             Xhtml(QStringLiteral("Deep"), QStringLiteral("<p>Deep text <a href=\"ch1.xhtml#part2\">back</a></p>"))}};
}

Entries With(Entries anEntries, const QString& aName, const QByteArray& aBytes)
{
    // A known name gets its new bytes in place, so the entries that tests reach by index stay
    // where they are; a new name goes to the end. The list is a copy, so the caller's own stays as
    // it was.
    for (auto& e : anEntries)
        if (e.first == aName) {
            e.second = aBytes;
            return anEntries;
        }
    anEntries.emplace_back(aName, aBytes);
    return anEntries;
}

Entries Without(Entries anEntries, const QString& aName)
{
    // A name that isn't in the list changes nothing. Entries behind a removed one move up, so an
    // index from Book() no longer fits them.
    std::erase_if(anEntries, [&](const auto& e) { return e.first == aName; });
    return anEntries;
}

// Returns a document type declaration to put before the root element, whose name is aRoot. The
// caller adds the reference to lol9 that would set the expansion off.
QByteArray Laughs(const QByteArray& aRoot)
{
    QByteArray dtd = "<!DOCTYPE " + aRoot + " [<!ENTITY lol \"lol\">";
    // lol1 is ten times &lol;, lol2 ten times &lol1;, and so on up to lol9. One &lol9; would
    // expand to 1,000,000,000 copies of "lol", or 3,000,000,000 characters, from a declaration
    // shorter than a kilobyte.
    for (int i = 1; i < 10; ++i)
        dtd += QStringLiteral("<!ENTITY lol%1 \"%2\">")
                   .arg(i)
                   .arg(QString(QStringLiteral("&lol%1;").arg(i == 1 ? QString() : QString::number(i - 1))).repeated(10))
                   .toUtf8();
    return dtd + "]>";
}

using EPubImport = HelpImportWorld;

TEST_F(EPubImport, PythonBookCheckedByEpubcheck)
{
    const QString epub = PythonZip(dir.filePath(QStringLiteral("book.epub")), Book());
    // The book is checked before it is imported, so a failure further down points at the import
    // and not at a malformed book.
    const auto check = mlrtest::RunEpubCheck(epub, 180000);
    ASSERT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    ASSERT_TRUE(ImportAndSave(epub)) << Messages().join('\n').toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    // One dot stands for one level, so the three nested navigation points give "One", ".Part two"
    // and "..Deep".
    EXPECT_EQ(Tree(), QStringLiteral("One\n.Part two\n..Deep\nTwo\nSite"));
    // An absolute web source isn't looked up in the archive: the topic stores the address in
    // urllink. It has no page text, so "Site" is absent from the list of texts below.
    EXPECT_EQ(mlrtest::SqliteShell(project, QStringLiteral("SELECT kind || '|' || urllink FROM topics WHERE caption = 'Site';")),
              QStringLiteral("2|https://example.org/book"));
    EXPECT_EQ(Texts(), QStringLiteral("Deep=Deep text back\nOne=One text next\nPart two=Part two text\nTwo=Two text"))
        << "the page two entries point into is cut at the second one's anchor, a percent-encoded source decoded";
    // Links lead to topics instead of files: ch1.xhtml#part2 becomes a link to "Part two", the
    // topic that starts at that anchor, and chapter%201.xhtml a link to "Two". %1 takes the id of
    // the former, %2 of the latter.
    EXPECT_EQ(Tags(), QStringLiteral("Deep=topiclink,%1,part2,\nOne=topiclink,%2,,\nPart two=\nTwo=")
                          .arg(IdOf(QStringLiteral("Part two")), IdOf(QStringLiteral("Two"))));
}

// Pages of the reading order that the contents don't list come in after the page before
// them, captioned by their title; the navigation document stays out.
TEST_F(EPubImport, SpinePagesTheContentsDontListImportedAfterThePageBefore)
{
    Entries book = Book();
    QByteArray opf = book[2].second;
    // Both new pages enter the manifest and the spine, while the NCX stays as Book() made it. That
    // is what leaves them out of the contents.
    opf.replace("<item id=\"deep\"", "<item id=\"extra\" href=\"extra.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                     "<item id=\"split\" href=\"ch1_split.xhtml\" media-type=\"application/xhtml+xml\"/><item id=\"deep\"");
    // The spine now reads split, ch1, extra, ch2, deep.
    opf.replace("<itemref idref=\"ch1\"/>", "<itemref idref=\"split\"/><itemref idref=\"ch1\"/><itemref idref=\"extra\"/>");
    book = With(With(With(book, QStringLiteral("EPUB/package.opf"), opf), QStringLiteral("EPUB/extra.xhtml"),
                     Xhtml(QStringLiteral("Extra &amp; more"), QStringLiteral("<p>Extra text</p>"))),
                QStringLiteral("EPUB/ch1_split.xhtml"), Xhtml(QString(), QStringLiteral("<p>Split text</p>")));
    ASSERT_TRUE(ImportAndSave(PythonZip(dir.filePath(QStringLiteral("spine.epub")), book))) << Messages().join('\n').toStdString();
    // The split page has no page before it, so it comes first; its title is empty, and the file
    // name without extension becomes the caption. The extra page follows ch1 in the spine and
    // becomes the last child of "One", behind "Part two" and what lies below it.
    EXPECT_EQ(Tree(), QStringLiteral("ch1_split\nOne\n.Part two\n..Deep\n.Extra & more\nTwo\nSite"));
    const QString texts = Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Extra & more=Extra text"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("ch1_split=Split text"))) << texts.toStdString();
}

TEST_F(EPubImport, LibreOfficeExportFoundThroughTheTocFallback)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    const QString page = Fixture(QStringLiteral("lo/book.html"),
                                 "<html><body><h1>Chapter One</h1><p>First text</p>"
                                 "<h1 style=\"page-break-before: always\">Chapter Two</h1><p>Second text</p></body></html>");
    // The order counts: the first step turns the page into an odt, and the second reads that odt
    // to make the epub. The file check below stops the test if no book came out.
    for (const auto& [to, from, out] : {std::tuple{QStringLiteral("odt"), page, QStringLiteral("lo/odt")},
                                        std::tuple{QStringLiteral("epub"), dir.filePath("lo/odt/book.odt"), QStringLiteral("lo/epub")}})
        mlrtest::RunOffice({QStringLiteral("--convert-to"), to, QStringLiteral("--outdir"), dir.filePath(out), from}, 180000);
    const QString epub = dir.filePath(QStringLiteral("lo/epub/book.epub"));
    ASSERT_TRUE(QFileInfo(epub).isFile());
    // The navigation labels as Python reads them from the book's NCX.
    const QString labels = Python(QStringLiteral("import sys, zipfile, xml.etree.ElementTree as E\n"
                                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                                 "opf = E.fromstring(z.read('OEBPS/content.opf'))\n"
                                                 "ids = [i.get('id') for i in opf.iter('{http://www.idpf.org/2007/opf}item')]\n"
                                                 "assert 'ncx' not in ids and 'toc.ncx' in ids\n"
                                                 "ncx = E.fromstring(z.read('OEBPS/toc.ncx'))\n"
                                                 "ns = '{http://www.daisy.org/z3986/2005/ncx/}'\n"
                                                 "print('\\n'.join(t.text for t in ncx.iter(ns + 'text') if t.text))\n"),
                                  {epub});
    // The script prints after its asserts, which pin down the case under test: the manifest item
    // of the contents has the id "toc.ncx", not "ncx" as in Book(). Empty labels are left out.
    ASSERT_FALSE(labels.isEmpty());
    ASSERT_TRUE(ImportAndSave(epub)) << Messages().join('\n').toStdString();
    // The labels are printed without level dots, so a match also means that the topics lie side by
    // side on one level.
    EXPECT_EQ(Tree(), labels);
    const QString texts = Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("First text"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Second text"))) << texts.toStdString();
}

TEST_F(EPubImport, BooksWithoutWhatTheImportNeeds)
{
    // This package lists a nav document and no NCX. With toc.ncx taken out of the archive as well,
    // no contents are left in the form the import reads.
    const QByteArray navOnlyOpf = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
                                  "unique-identifier=\"uid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                                  "<dc:identifier id=\"uid\">x</dc:identifier></metadata><manifest>"
                                  "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
                                  "</manifest><spine><itemref idref=\"nav\"/></spine></package>";
    const QByteArray noManifest = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"><metadata/></package>";
    struct Case {
        const char* what;
        Entries entries;
        QStringList messages;
    };
    // A package without a manifest gives two messages, the precise one before the general one. A
    // container path that leads out of the book is answered like a missing package. The container
    // is copied first because replace changes the array it is called on.
    const std::vector<Case> cases{
        {"no container.xml", Without(Book(), QStringLiteral("META-INF/container.xml")),
         {QStringLiteral("Error importing ePub file: Can't find the content.opf file")}},
        {"an EPUB 3 with only a nav document",
         Without(Without(With(Book(), QStringLiteral("EPUB/package.opf"), navOnlyOpf), QStringLiteral("EPUB/toc.ncx")),
                 QStringLiteral("EPUB/ch1.xhtml")),
         {QStringLiteral("Error importing ePub file: Can't process the table of contents file")}},
        {"a package without manifest", With(Book(), QStringLiteral("EPUB/package.opf"), noManifest),
         {QStringLiteral("Error importing ePub file: Content.opf file is malformed"),
          QStringLiteral("Error importing ePub file: Can't process the content.opf file")}},
        {"the container names a package outside", With(Book(), QStringLiteral("META-INF/container.xml"),
                                                        QByteArray(kContainer).replace("EPUB/package.opf", "../../package.opf")),
         {QStringLiteral("Error importing ePub file: Can't find the content.opf file")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the case afresh, so that the messages and the topic count compared below belong
        // to this book alone.
        Renew();
        const QString epub = PythonZip(dir.filePath(QStringLiteral("bad.epub")), c.entries);
        EXPECT_FALSE(ImportAndSave(epub));
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(TopicCount(), 1) << "only the project topic";
    }
}

// Hostile books and help files: the message, nothing written outside the work folder, no
// topic with an outside file's text and no outside picture imported.
TEST_F(EPubImport, HostileInputsRefusedAndNothingLeavesTheWorkFolder)
{
    // Both beginnings end with a line break, because the reason for the refusal follows on a line
    // of its own; the cases append it.
    const QString decompile = QStringLiteral("Error importing ePub file: Can't decompile the ePub file\r\n");
    const QString chmDecompile = QStringLiteral("Error importing CHM file - Can't decompile the CHM file\r\n");
    // A reference to the shared default limits: a value written through it applies to the
    // extraction done inside the import. The next line keeps a copy of the old values.
    mlr::zip::ExtractLimits& limits = mlr::zip::DefaultExtractLimits();
    const mlr::zip::ExtractLimits saved = limits;
    // Runs also when an ASSERT leaves the test early, so the small caps of one case can't reach
    // the tests that follow.
    const auto restore = qScopeGuard([&] { limits = saved; });

    // The temporary root of the run: the work folders are fresh folders of its volatile one,
    // and two levels above a work folder lies the root itself.
    const QString root = QDir::cleanPath(mlr::GetVolatileTempFolder() + QStringLiteral("/.."));
    // The files that the inputs aim at do exist. A followed "../../outside.txt" would bring this
    // text into a topic, whereas a missing file would let the checks pass for the wrong reason.
    WriteFile(root + QStringLiteral("/outside.txt"), "OUTSIDE SECRET");
    WriteFile(root + QStringLiteral("/outside.png"), Png());

    // Book() has 7 entries; 30 more make the 37 that the expected message names against a cap of
    // 20.
    Entries many = Book();
    for (int i = 0; i < 30; ++i)
        many.emplace_back(QStringLiteral("EPUB/extra%1.txt").arg(i), "x");
    // The plain document type gives way to one that declares entities, and the label "One" to a
    // reference to lol9, so reading that label would start the expansion.
    const QByteArray badNcx = QByteArray(Book()[3].second).replace("<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
                                                                    "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">",
                                                                    Laughs("ncx"))
                                  .replace("<text>One</text>", "<text>&lol9;</text>");
    // The 5,000 start tags have no end tags. The expected message speaks of the depth, so reading
    // has to stop on the way down, before the missing end tags matter.
    const QByteArray deepNcx = QByteArray(Book()[3].second).replace("<navMap>", "<navMap>" + QByteArray("<navPoint>").repeated(5000));
    // A container is refused for having a document type at all, an NCX for declaring entities: the
    // NCX of Book() has a plain document type and is imported. Hence the different messages
    // expected for the two cases.
    const QByteArray badContainer = QByteArray(kContainer).replace("<container", Laughs("container") + "<container")
                                        .replace("EPUB/package.opf", "EPUB/package.opf&lol9;");

    // A CHM whose listing names "/../../x1.html": the entry "/aa/bb/x1.html" patched.
    const QString chmSource = dir.filePath(QStringLiteral("hostile-chm"));
    const QString patched = dir.filePath(QStringLiteral("patched.chm"));
    {
        // Both paths are 14 characters long, so the patch shifts no byte, and the offsets and
        // lengths recorded in the file still fit.
        QByteArray bytes = mlrtest::ReadFile(CompileChm(chmSource, {{QStringLiteral("toc.hhc"), Sitemap({QStringLiteral("X|aa/bb/x1.html")})},
                                                                     {QStringLiteral("aa/bb/x1.html"), Page(QStringLiteral("x"))}}));
        // If the path weren't in the file in this form, the replacement would change nothing and
        // the case would import an ordinary CHM.
        ASSERT_TRUE(bytes.contains("/aa/bb/x1.html"));
        WriteFile(patched, bytes.replace("/aa/bb/x1.html", "/../../x1.html"));
    }
    // The contents entry and the image point two levels up, at the files written above; those
    // files aren't packed into the CHM.
    const QString outsideLocal = CompileChm(dir.filePath(QStringLiteral("local-chm")),
                                            {{QStringLiteral("toc.hhc"), Sitemap({QStringLiteral("Out|../../outside.txt"),
                                                                                  QStringLiteral("Pic|pic.htm")})},
                                             {QStringLiteral("pic.htm"), Page(QStringLiteral("<p>Pic page <img src=\"../../outside.png\"></p>"))}});

    // make is a function so that an archive can be built when the turn of its case comes. Each
    // case brings both caps; one that isn't about a cap passes the saved values.
    struct Case {
        const char* what;
        std::function<QString()> make; // the file to import
        qint64 maxEntries, maxEntryBytes;
        QString message; // empty: the import succeeds
    };
    // The "@" at the end of a name has PythonZip write a link, with the bytes as its target. The
    // 5,000 equal bytes shrink to very few when compressed, so the cap of 4096 has to apply to the
    // inflated size. In the last case the outside names bring nothing in, and the import still
    // succeeds.
    const std::vector<Case> cases{
        {"an entry \"../x\"", [&] { return PythonZip(dir.filePath("h1.epub"), With(Book(), QStringLiteral("../x"), "evil")); },
         saved.maxEntries, saved.maxEntryBytes, decompile + QStringLiteral("The entry \"../x\" has a \".\" or \"..\" in its path")},
        {"an entry \"/x\"", [&] { return PythonZip(dir.filePath("h2.epub"), With(Book(), QStringLiteral("/x"), "evil")); },
         saved.maxEntries, saved.maxEntryBytes, decompile + QStringLiteral("The entry \"/x\" has an absolute path")},
        {"a link", [&] { return PythonZip(dir.filePath("h3.epub"), With(Book(), QStringLiteral("EPUB/link.xhtml@"), "/etc/passwd")); },
         saved.maxEntries, saved.maxEntryBytes, decompile + QStringLiteral("The entry \"EPUB/link.xhtml\" is a link")},
        {"an entry inflating past the cap",
         [&] { return PythonZip(dir.filePath("h4.epub"), With(Book(), QStringLiteral("EPUB/big.txt"), QByteArray(5000, 'a'))); },
         saved.maxEntries, 4096,
         decompile + QStringLiteral("The entry \"EPUB/big.txt\" inflates to 5000 bytes, more than the 4096 allowed")},
        {"too many entries", [&] { return PythonZip(dir.filePath("h5.epub"), many); }, 20, saved.maxEntryBytes,
         decompile + QStringLiteral("The archive has 37 entries, more than the 20 allowed")},
        {"billion laughs in container.xml",
         [&] { return PythonZip(dir.filePath("h6.epub"), With(Book(), QStringLiteral("META-INF/container.xml"), badContainer)); },
         saved.maxEntries, saved.maxEntryBytes,
         QStringLiteral("Error importing ePub file: Can't find the content.opf file\r\n"
                        "The file \"container.xml\" has a document type declaration")},
        {"billion laughs in the NCX",
         [&] { return PythonZip(dir.filePath("h7.epub"), With(Book(), QStringLiteral("EPUB/toc.ncx"), badNcx)); },
         saved.maxEntries, saved.maxEntryBytes,
         QStringLiteral("Error importing ePub file: Can't process the table of contents file\r\nThe file \"toc.ncx\" declares entities")},
        {"a navMap 5,000 deep",
         [&] { return PythonZip(dir.filePath("h7b.epub"), With(Book(), QStringLiteral("EPUB/toc.ncx"), deepNcx)); },
         saved.maxEntries, saved.maxEntryBytes,
         QStringLiteral("Error importing ePub file: Can't process the table of contents file\r\n"
                        "The file \"toc.ncx\" nests elements more than 256 deep")},
        {"a CHM listing \"/../../x1.html\"", [&] { return patched; }, saved.maxEntries, saved.maxEntryBytes,
         chmDecompile + QStringLiteral("The entry \"/../../x1.html\" has a \".\" or \"..\" in its path")},
        {"a Local \"../../outside.txt\" and a picture \"../../outside.png\"", [&] { return outsideLocal; }, saved.maxEntries,
         saved.maxEntryBytes, QString()},
    };
    // Taken once the outside files and both CHMs are written, so that these don't count as new.
    const QStringList before = FilesBelow(root);
    const QStringList testBefore = FilesBelow(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Renew();
        const QString file = c.make();
        // Taken after make, which writes an archive into this very folder; an earlier list would
        // report the archive itself as a stray file.
        const QStringList testFolder = FilesBelow(dir.path());
        // The caps hold for the import alone. The saved values are back before the checks start
        // and before the next case runs.
        limits.maxEntries = c.maxEntries;
        limits.maxEntryBytes = c.maxEntryBytes;
        const bool ok = ImportAndSave(file);
        limits = saved;
        EXPECT_EQ(ok, c.message.isEmpty());
        // A refusal has to give exactly one message, and a success none.
        EXPECT_EQ(Messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Nothing new anywhere but in work folders of the volatile folder (and the project).
        QStringList added;
        // The work folders lie below volatile/, where new files are expected, so that folder is
        // left out here and searched by name further down.
        for (const QString& f : FilesBelow(root))
            if (!before.contains(f) && !f.startsWith(QLatin1String("volatile/")) && !f.startsWith(QLatin1String("session")))
                added << f;
        EXPECT_TRUE(added.isEmpty()) << added.join(' ').toStdString();
        QStringList addedInTest;
        // Names that begin with "import.mlr" belong to the project being saved, which this folder
        // also holds.
        for (const QString& f : FilesBelow(dir.path()))
            if (!testFolder.contains(f) && !f.startsWith(QLatin1String("import.mlr")))
                addedInTest << f;
        EXPECT_TRUE(addedInTest.isEmpty()) << addedInTest.join(' ').toStdString();
        // An entry "../x" written from a work folder would land here as "x". The paths are
        // relative to the folder, so a file directly in it has no slash before its name, and both
        // forms are tested.
        for (const QString& f : FilesBelow(mlr::GetVolatileTempFolder()))
            EXPECT_FALSE(f.endsWith(QLatin1String("x1.html")) || f.endsWith(QLatin1String("/x")) || f == QLatin1String("x"))
                << f.toStdString();
        EXPECT_FALSE(Texts().contains(QStringLiteral("SECRET"))) << Texts().toStdString();
        // The pattern matches an extension stored with or without its dot.
        EXPECT_EQ(mlrtest::SqliteShell(project, QStringLiteral("SELECT count(*) FROM libraryitems WHERE extension LIKE '%png';")),
                  QStringLiteral("0"));
    }
    // This last look covers the whole root, the volatile folder included: the two files written at
    // the start are still there, and no copy of them has turned up under such a name.
    EXPECT_EQ(FilesBelow(root).filter(QStringLiteral("outside")), (QStringList{"outside.png", "outside.txt"}));
    (void)testBefore;
}

} // namespace

namespace {

// A book whose contents name a page again as its own first entry, with no anchor, as
// Sphinx's do for every section page: each page imported once, so the words of the
// imported topics are the words of the pages (html.parser), within 1 %; checked by epubcheck.
TEST_F(EPubImport, AParentAndChildOnOnePageImportItOnce)
{
    QString prose;
    // 11 words a sentence make 440 words of prose. Two pages hold it twice each, so the book has
    // about 1,766 words, and importing either page a second time would add about 880, far more
    // than 1 %.
    for (int i = 0; i < 40; ++i)
        prose += QStringLiteral("Sentence %1 of the chapter tells the reader one more thing. ").arg(i);
    Entries book = Book();
    QByteArray ncx = book[3].second;
    // "<navMap>" is 8 characters long, so the range starts behind the tag and ends before the
    // closing one. Both tags stay, and only the entries between them are exchanged.
    const int from = ncx.indexOf("<navMap>") + 8, to = ncx.indexOf("</navMap>");
    // Entries with the same target share a playOrder, as the NCX rules ask: 1 for both "One"
    // entries, 3 for both "Two" entries. "Two part" has an anchor and so a number of its own.
    ncx.replace(from, to - from,
                NavPoint(QStringLiteral("n1"), 1, QStringLiteral("One"), QStringLiteral("ch1.xhtml"),
                         NavPoint(QStringLiteral("n2"), 1, QStringLiteral("One again"), QStringLiteral("ch1.xhtml")) +
                             NavPoint(QStringLiteral("n3"), 2, QStringLiteral("Deep"), QStringLiteral("deep.xhtml"))) +
                    NavPoint(QStringLiteral("n4"), 3, QStringLiteral("Two"), QStringLiteral("chapter%201.xhtml"),
                             NavPoint(QStringLiteral("n5"), 3, QStringLiteral("Two again"), QStringLiteral("chapter%201.xhtml")) +
                                 NavPoint(QStringLiteral("n6"), 4, QStringLiteral("Two part"), QStringLiteral("chapter%201.xhtml#part"))));
    book = With(book, QStringLiteral("EPUB/toc.ncx"), ncx);
    // One arg call fills both %1 places with the prose. The id part2 has to stay although the new
    // contents don't use it, because deep.xhtml still links to it.
    book = With(book, QStringLiteral("EPUB/ch1.xhtml"), Xhtml(QStringLiteral("One"), QStringLiteral("<h1>One</h1><p>%1</p><p id=\"part2\">%1</p>").arg(prose)));
    // The anchor "part" stands between the two copies of the prose, so the page can be divided:
    // "Two" takes what comes before it, "Two part" the rest.
    book = With(book, QStringLiteral("EPUB/chapter 1.xhtml"),
                Xhtml(QStringLiteral("Two"), QStringLiteral("<h1>Two</h1><p>%1</p><h2 id=\"part\">Part</h2><p>%1</p>").arg(prose)));
    const QString epub = PythonZip(dir.filePath(QStringLiteral("again.epub")), book);
    const auto check = mlrtest::RunEpubCheck(epub, 180000);
    ASSERT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    // Counts the words of the three pages as Python's parser reads them. Text inside head is
    // skipped, since a page title isn't part of the topic text.
    const int source = Python(QStringLiteral("import re, sys, zipfile\n"
                                             "from html.parser import HTMLParser\n"
                                             "class P(HTMLParser):\n"
                                             "    def __init__(s): super().__init__(); s.skip = 0; s.words = 0\n"
                                             "    def handle_starttag(s, t, a): s.skip += t in ('head', 'title')\n"
                                             "    def handle_endtag(s, t): s.skip -= t in ('head', 'title')\n"
                                             "    def handle_data(s, d): s.words += 0 if s.skip else len(re.findall(r'\\w+', d))\n"
                                             "z = zipfile.ZipFile(sys.argv[1]); n = 0\n"
                                             "for f in ('EPUB/ch1.xhtml', 'EPUB/chapter 1.xhtml', 'EPUB/deep.xhtml'):\n"
                                             "    p = P(); p.feed(z.read(f).decode()); n += p.words\n"
                                             "print(n)\n"),
                              {epub})
                           .trimmed()
                           .toInt();
    ASSERT_TRUE(ImportAndSave(epub)) << Messages().join('\n').toStdString();
    // An entry that repeats a page still becomes a topic in its place; what it must not get is a
    // second copy of the text.
    EXPECT_EQ(Tree(), QStringLiteral("One\n.One again\n.Deep\nTwo\n.Two again\n.Two part"));
    // Prints one word count per topic. The item texts are joined with a space, so that words on
    // either side of an item border aren't counted as one.
    const QString perTopic = Contents(QStringLiteral("    print(len(__import__('re').findall(r'\\w+', ' '.join(i.get('text', '') for i in items))))\n"));
    int imported = 0;
    for (const QString& line : perTopic.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        imported += line.toInt();
    // toInt gives 0 when the script printed no number. Without this check, a source of 0 words and
    // an import of 0 words would agree.
    EXPECT_GT(source, 1000);
    // At about 1,766 words the tolerance is about 17 words, room for small differences in counting
    // but not for a lost or doubled copy of the prose.
    EXPECT_NEAR(imported, source, source * 0.01) << "source " << source << " words, imported " << imported;
    const QString texts = Texts();
    // The sentences of the prose start with "S", so a repeated entry whose text began with it
    // would show up as "=S".
    EXPECT_FALSE(texts.contains(QStringLiteral("One again=S"))) << texts.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Two again=S"))) << texts.toStdString();
}

} // namespace
