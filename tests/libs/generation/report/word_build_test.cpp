// "mlr5 PROJECT build" on word builds, judged by independent readers: Python's zipfile
// and xml.etree (the package and its parts), LibreOffice (the document laid out again,
// converted to PDF), pdftotext and pdfimages.
#include "tests/libs/generation/report/ReportWorld.h"
#include "tests/support/TestSupport.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <map>

using namespace gentest;
using namespace mlr::richtext;

namespace {

// What a DOCX holds, as Python reads it: every XML part parsed, then the facts as JSON.
const char* kInspect = R"py(
import json, re, sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
R = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
z = zipfile.ZipFile(sys.argv[1])
parts = {}
for name in z.namelist():
    if name.endswith('.xml') or name.endswith('.rels'):
        parts[name] = ET.fromstring(z.read(name))
doc = parts['word/document.xml']
body = doc.find(W + 'body')
sect = body.find(W + 'sectPr')
styles = {s.get(W + 'styleId'): s for s in parts['word/styles.xml'].iter(W + 'style')}
def level(p):
    ppr = p.find(W + 'pPr')
    if ppr is None:
        return None
    o = ppr.find(W + 'outlineLvl')
    if o is not None:
        return int(o.get(W + 'val'))
    s = ppr.find(W + 'pStyle')
    if s is not None and s.get(W + 'val') in styles:
        o = styles[s.get(W + 'val')].find(W + 'pPr/' + W + 'outlineLvl')
        if o is not None:
            return int(o.get(W + 'val'))
    return None
headings = []
toc = 0
for p in body.iter(W + 'p'):
    text = ''.join(t.text or '' for t in p.iter(W + 't'))
    instr = ''.join(t.text or '' for t in p.iter(W + 'instrText'))
    if 'PAGEREF' in instr:
        toc += 1
    lv = level(p)
    if lv is not None:
        headings.append([lv, text])
pgsz = sect.find(W + 'pgSz')
pgmar = sect.find(W + 'pgMar')
refs = sorted(('%s:%s' % (e.tag[len(W):-len('Reference')], e.get(W + 'type'))) for e in sect
              if e.tag.endswith('Reference'))
core = parts['docProps/core.xml']
print(json.dumps({
    'names': z.namelist(),
    'bookmarks': [b.get(W + 'name') for b in doc.iter(W + 'bookmarkStart')],
    'anchors': [h.get(W + 'anchor') for h in doc.iter(W + 'hyperlink') if h.get(W + 'anchor') is not None],
    'external': len([h for h in doc.iter(W + 'hyperlink') if h.get(R + 'id') is not None]),
    'pagerefs': re.findall(r'PAGEREF (\S+)', ''.join(t.text or '' for t in doc.iter(W + 'instrText'))),
    'toc': toc,
    'headings': headings,
    'pgSz': [int(pgsz.get(W + 'w')), int(pgsz.get(W + 'h'))],
    'pgMar': [int(pgmar.get(W + k)) for k in ('top', 'right', 'bottom', 'left', 'header', 'footer')],
    'refs': refs,
    'titlePg': sect.find(W + 'titlePg') is not None,
    'evenAndOdd': parts['word/settings.xml'].find(W + 'evenAndOddHeaders') is not None,
    'title': ''.join(e.text or '' for e in core if e.tag.endswith('title')),
    'creator': ''.join(e.text or '' for e in core if e.tag.endswith('creator')),
}))
)py";

// Runs a reader and hands back its standard output as text. The exit code is checked with EXPECT,
// since a gtest ASSERT can't stand in a function that returns a value: after a failure the caller
// goes on with whatever was printed, often an empty string.
QString Tool(const QString& program, const QStringList& args)
{
    const auto r = mlrtest::RunProgram(program, args);
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << " " << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

// The path after the script is its sys.argv[1]. kInspect prints once, at its very end, so a script
// that breaks off midway leaves no JSON and the result is an empty object. Tests that need the
// facts assert that it isn't empty.
QJsonObject Inspect(const QString& docx) { return QJsonDocument::fromJson(Tool("python3", {"-c", kInspect, docx}).toUtf8()).object(); }

// A key that is missing or holds no array gives an empty list, as toArray() falls back to an empty
// array.
QStringList Strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& s : v.toArray())
        out << s.toString();
    return out;
}

// Pages count from 1. With -layout a contents line keeps its caption, dots and page number on one
// line of text, which TocLines depends on; "-" sends the text to standard output.
QString PageText(const QString& pdf, int page)
{
    return Tool("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
}

// Returns 0 when pdfinfo prints no page count, so the callers' lower bounds on the number of pages
// fail before a page is read.
int Pages(const QString& pdf)
{
    static const QRegularExpression pages(R"(Pages:\s+(\d+))");
    return pages.match(Tool("pdfinfo", {pdf})).captured(1).toInt();
}

// Asks for all five tools at once, whichever of them the calling test uses; the tests skip
// themselves when it returns false.
bool HaveReaders()
{
    for (const char* tool : {"python3", "soffice", "pdftotext", "pdfinfo", "pdfimages"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

// LibreOffice turns the files into PDFs beside them (one run for all, it starts slowly);
// the PDFs' paths.
QStringList ToPdf(const QStringList& files, const QString& folder)
{
    // The PDF is named after its source without the last extension, out/EvenRtf.rtf giving
    // EvenRtf.pdf in the folder. Files converted together therefore need different base names:
    // None.docx and None.rtf would both become None.pdf. The paths come back in the order of the
    // files, and callers index them by it.
    const auto r = mlrtest::RunOffice(QStringList{"--convert-to", "pdf", "--outdir", folder} + files);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList pdfs;
    for (const QString& f : files)
        pdfs << folder + "/" + QFileInfo(f).completeBaseName() + ".pdf";
    return pdfs;
}

// Which header and footer sets have a first page or even pages of their own.
struct Flags {
    // Names the template and its DOCX build alike; in lower case it is the template's folder, and
    // with "Rtf" added it is the RTF build.
    const char* name;
    bool headerFirst, footerFirst, headerEven, footerEven;
};
// Covers a first page of the header's own, one of the footer's own, an even page for the header
// and no special page at all. The template "None" also serves the builds Plain, NoToc and Folder,
// so its page size, margins and numbering are what those tests measure.
const Flags kFlagCases[] = {
    {"HeaderFirst", true, false, false, false},
    {"FooterFirst", false, true, false, false},
    {"Even", false, false, true, false},
    {"None", false, false, false, false},
};

// Writes the template.info of one flag case; the cases differ in their name and the four flags at
// the end. The four margins are all different, so a test that reads them back notices two sides
// swapped.
QByteArray TemplateInfo(const Flags& f)
{
    // The keys say "as default", the opposite of the fields in Flags, so a part with a page of its
    // own is written as 0. HeaderFirst gives header-FirstAsDefault=0 and 1 for the other three.
    const auto flag = [](bool own) { return own ? "0" : "1"; };
    return QByteArray("[config]\nname=") + f.name + "\nextension=docx\nPageSize=A4\nMarginLeft=72\nMarginRight=48\n"
                                                    "MarginTop=96\nMarginBottom=120\n"
                                                    "[level1]\nNumberingFormat=n\nPageBreakBefore=1\nSize=20\nBold=1\n"
                                                    "[level2]\nNumberingFormat=n.n\nSize=16\n"
                                                    "[toclevel1]\nNumberingFormat=n\n[toclevel2]\nNumberingFormat=n.n\nIndentLeft=20\n"
                                                    "[HeadersAndFooters]\nheader-FirstAsDefault=" +
           flag(f.headerFirst) + "\nheader-EvenAsDefault=" + flag(f.headerEven) + "\nfooter-FirstAsDefault=" + flag(f.footerFirst) +
           "\nfooter-EvenAsDefault=" + flag(f.footerEven) + "\n";
}

// The values are put straight after the [config] lines that the suite writes, so the keys before
// the first section header belong to [config]. The first two templates must make the build fail,
// the last two must still build.
const std::pair<const char*, const char*> kHostileTemplates[] = {
    {"NegativeHeading", "PageSize=A4\n[level1]\nSize=-4\n"},
    {"HugePage", "PageSize=Custom\nPageWidth=2000\nPageHeight=3000\n"},
    {"NoSuchFont", "PageSize=A4\n[level1]\nFont=No Such Font Anywhere\nSize=20\n"},
    {"EmptyFont", "PageSize=A4\n[level1]\nFont=\nSize=20\n"},
};

// Builds one project and its templates once for the suite. Each test then runs mlr5 as a separate
// process on the saved project, picks its builds with -only and reads the files they leave in the
// kept folder.
class WordBuild : public ReportBuildTest {
protected:
    // This static function hides the base class's one of the same name, so the base setup has to
    // be called by hand, before anything else. The templates, the project and the saved settings
    // follow, and all must be on disk before the first Build().
    static void SetUpTestSuite()
    {
        ReportBuildTest::SetUpTestSuite();
        s_keep = new QTemporaryDir();
        const QString user = s_keep->filePath("user");
        for (const Flags& f : kFlagCases) {
            // The folder's name is in lower case while the name inside template.info keeps its
            // capitals; the builds below ask for the template by the latter form.
            const QString folder = user + "/word/" + QString::fromLatin1(f.name).toLower();
            WriteFile(folder + "/template.info", TemplateInfo(f));
            WriteFile(folder + "/cover.mlc", Part("COVER PAGE"));
            // Every template gets all six parts, whatever its flags, so a text such as "EVEN
            // HEADER" on a page shows what the flags chose and not which files exist. Kind "first"
            // and part "header" make header-first.mlc with the text FIRST HEADER.
            for (const char* kind : {"default", "first", "even"})
                for (const char* part : {"header", "footer"})
                    WriteFile(folder + "/" + part + "-" + kind + ".mlc", Part(QString("%1 %2").arg(kind, part).toUpper()));
        }

        // Templates with values no page or font can have.
        for (const auto& [name, values] : kHostileTemplates)
            WriteFile(user + "/word/" + QString::fromLatin1(name).toLower() + "/template.info",
                      QByteArray("[config]\nname=") + name + "\nextension=docx\n" + values);

        GenWorld w;
        s_project = s_keep->filePath("Book.mlr");
        EXPECT_TRUE(w.projects->CopyProject(s_project, true));
        // The characters <, > and & must be escaped in the XML of docProps/core.xml; the first
        // test compares the title after parsing, so it has to come back exactly as set here.
        w.projects->SetProjectTitle("Fixture <Book> & Co");
        w.projects->SetProjectAuthor("Fixture Author");
        // Stored as an explicit false so that the bitmap stays a BMP in the outputs. The picture
        // test deletes this very key from a copy of the project to get the other behaviour.
        w.projectsMeta->SetItemMetaBoolValue(w.projects->GetProjectId(), "CompressIncludedPics", false);
        // The size of 120 by 80 pixels is what the picture test later looks for in the list
        // pdfimages prints.
        const QString picture = AddPicture(w, QSize(120, 80), "Red bitmap", "BMP");
        EXPECT_FALSE(picture.isEmpty());
        w.itemsEx->SetVariableValueByName("Product", "Harbor Tool");
        const QString variable = w.items->GetItemByCaption("Product");
        EXPECT_FALSE(variable.isEmpty());
        // All topics are made before any content is set, because the links in the contents carry
        // the topics' ids. Install is a child of Setup, which gives the numbers 1, 2, 2.1 and 3
        // that the heading checks expect.
        const QString intro = w.AddTopic("Intro");
        const QString setup = w.AddTopic("Setup");
        const QString install = w.AddTopic("Install", setup);
        const QString last = w.AddTopic("Last Words");
        // The help id holds a hyphen on purpose for the bookmark check: it must turn up as
        // _topic_install_steps.
        w.topics->SetTopicHelpId(install, "install-steps");
        // Two links go to Install, one to its named anchor and one with that field empty for the
        // topic itself. The web address is the document's one external link, and the last piece
        // holds the picture without text.
        w.topics->SetTopicContent(intro, Content({{"Intro text. "},
                                                 {"Go to the anchor", "topiclink," + install + ",My anchor,", {}, {}, false},
                                                 {" or the install topic", "topiclink," + install + ",,", {}, {}, false},
                                                 {" or the web", "urltopic,https://example.org/page,,", {}, {}, false},
                                                 {{}, {}, {}, picture}}));
        w.topics->SetTopicContent(setup, Content({{"Setup text."}}));
        // The seventy paragraphs stand before the anchor, so the page of the topic after Install
        // follows from the layout and not from the number of topics.
        std::vector<Piece> installText;
        for (int i = 0; i < 70; ++i)
            installText.push_back({QString("Install paragraph %1 with some words to fill the page.").arg(i)});
        installText.push_back({"The install anchor.", {}, "My anchor"});
        w.topics->SetTopicContent(install, Content(installText));
        // The linked piece is the variable Product, not plain text: its value "Harbor Tool" has to
        // appear in the output inside the link to Setup.
        w.topics->SetTopicContent(last, Content({{"Last text, see "}, {"Product", "topiclink," + setup + ",,", {}, {}, false, variable}}));
        w.builds->SetBuildKind(w.build, "word");
        w.builds->SetBuildName(w.build, "Plain");
        w.builds->SetBuildTemplate(w.build, "None");
        w.builds->SetBuildOutput(w.build, Out("Plain"));
        // Adds a Word build whose name also decides its output file through Out(), so a name
        // ending in "Rtf" gets an .rtf file. The map holds further settings as key and string
        // value.
        const auto build = [&](const QString& name, const QString& tmpl, const std::map<QString, QString>& meta) {
            const QString id = w.builds->CreateBuild();
            w.builds->SetBuildKind(id, "word");
            w.builds->SetBuildName(id, name);
            w.builds->SetBuildTemplate(id, tmpl);
            w.builds->SetBuildOutput(id, Out(name));
            for (const auto& [k, v] : meta)
                w.buildsMeta->SetItemMetaStringValue(id, k, v);
        };
        // Each flag case gets a DOCX and an RTF build from the same template, so the two formats
        // can be held against each other page by page.
        for (const Flags& f : kFlagCases) {
            build(f.name, f.name, {});
            build(QString(f.name) + "Rtf", f.name, {{"GenerateRTFFormat", "1"}});
        }
        for (const auto& [name, values] : kHostileTemplates)
            build(name, name, {});
        // The same template as Plain, with the table of contents switched off.
        build("NoToc", "None", {{"HideToc", "1"}});
        build("Folder", "None", {});
        // The tests read the project in another process, so it must be saved and closed here
        // first. The templates folder reaches that process through the saved settings in the same
        // way.
        w.projects->SaveProject();
        w.projects->CloseProject();
        w.settings->SetTemplatesUserPath(user);
        w.settings->SaveToRegistry();
    }
    // Doesn't check the exit code, because some tests expect a failure. The default project is
    // evaluated at each call, so it is the path the suite setup stored and not the value at
    // program start.
    static mlrtest::ProcessResult Build(const QStringList& options, const QString& project = s_project)
    {
        return mlrtest::RunProgram(mlrtest::BinPath("mlr5"), QStringList{project, "build", "-s"} + options, {"QT_QPA_PLATFORM="});
    }
    // The RTF builds' outputs are named .rtf: the extension chooses the format.
    static QString Out(const QString& name)
    {
        return s_keep->filePath("out/" + name + (name.endsWith("Rtf") ? ".rtf" : ".docx"));
    }
};

// The table of contents: "caption ..... page" lines.
std::map<QString, int> TocLines(const QString& text)
{
    // The map is sorted by caption, not by page, and a caption that occurs twice keeps the page of
    // its last line.
    std::map<QString, int> lines;
    // The caption is matched as short as possible and ends before a run of at least three dots, so
    // single dots inside it survive: "  2.1 Install ........ 4" gives "2.1 Install" and 4.
    static const QRegularExpression line(R"(^\s*(\S.*?)\s*\.{3,}\s*(\d+)\s*$)", QRegularExpression::MultilineOption);
    for (auto m = line.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        lines[match.captured(1)] = match.captured(2).toInt();
    }
    return lines;
}

} // namespace

// Looks at the package itself through kInspect: its parts, properties, link targets, headings,
// page geometry and media.
TEST_F(WordBuild, TheDocumentHoldsItsPartsBookmarksAndPageGeometry)
{
    if (!HaveReaders())
        GTEST_SKIP() << "python3, LibreOffice or poppler missing";
    const auto r = Build({"-only=Plain"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    // The fixture's links all have targets and its template names usable values, so the log of
    // this build must hold no warning.
    EXPECT_FALSE(QString::fromUtf8(r.out).contains("[Warning]")) << r.out.toStdString();
    const QJsonObject facts = Inspect(Out("Plain"));
    ASSERT_FALSE(facts.isEmpty());
    const QStringList names = Strings(facts["names"]);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml", "word/document.xml",
                             "word/styles.xml", "word/settings.xml", "word/numbering.xml", "word/_rels/document.xml.rels"})
        EXPECT_TRUE(names.contains(part)) << part;
    EXPECT_EQ(facts["title"].toString(), "Fixture <Book> & Co");
    EXPECT_EQ(facts["creator"].toString(), "Fixture Author");

    // One name form for bookmarks, links and fields: every link and every PAGEREF finds
    // its bookmark, the anchor with a blank and the help id with "-" too.
    const QStringList bookmarks = Strings(facts["bookmarks"]);
    // Putting the names in a set drops repeats, so equal sizes mean that each bookmark name occurs
    // once.
    EXPECT_EQ(bookmarks.size(), QSet<QString>(bookmarks.begin(), bookmarks.end()).size()) << "a bookmark written twice";
    const QStringList anchors = Strings(facts["anchors"]);
    const QStringList pagerefs = Strings(facts["pagerefs"]);
    EXPECT_TRUE(anchors.contains("My_anchor")) << anchors.join(' ').toStdString();
    EXPECT_TRUE(anchors.contains("_topic_install_steps")) << anchors.join(' ').toStdString();
    // One PAGEREF for each contents line: Intro, Setup, Install and Last Words.
    EXPECT_EQ(pagerefs.size(), 4);
    for (const QString& name : anchors + pagerefs)
        EXPECT_TRUE(bookmarks.contains(name)) << name.toStdString();
    // External links are told from internal ones by their relationship id, where an internal link
    // has w:anchor; only the web address in Intro is one.
    EXPECT_EQ(facts["external"].toInt(), 1);

    // Numbered headings with their outline levels.
    QStringList headings;
    // Outline levels count from 0, so Install, one level below Setup, reads "1:2.1 Install".
    for (const QJsonValue& h : facts["headings"].toArray())
        headings << QString("%1:%2").arg(h[0].toInt()).arg(h[1].toString());
    // The contents' title takes the level-1 heading's style, its outline level too.
    EXPECT_EQ(headings.join('|').toStdString(), "0:Table of contents|0:1 Intro|0:2 Setup|1:2.1 Install|0:3 Last Words");

    // A4 and the template's margins (pixels of 1/96 inch, 15 twips each).
    EXPECT_EQ(facts["pgSz"].toArray(), QJsonArray({11906, 16838}));
    // kInspect lists the margins as top, right, bottom, left, header, footer, and the first four
    // are compared here. MarginTop=96 becomes 96 * 15 = 1440 twips, which is one inch.
    EXPECT_EQ(facts["pgMar"].toArray().at(0).toInt(), 96 * 15);
    EXPECT_EQ(facts["pgMar"].toArray().at(1).toInt(), 48 * 15);
    EXPECT_EQ(facts["pgMar"].toArray().at(2).toInt(), 120 * 15);
    EXPECT_EQ(facts["pgMar"].toArray().at(3).toInt(), 72 * 15);

    // The picture library item is a BMP and stays one (pictures are not compressed).
    EXPECT_EQ(names.filter(QRegularExpression("^word/media/.*\\.bmp$")).size(), 1) << names.join(' ').toStdString();
}

// Builds every flag case in both formats, converts all eight files in one LibreOffice run, then
// compares the flags in the files with what the pages show.
TEST_F(WordBuild, FlagsOfHeadersAndFootersInDocxAndRtfAsLibreOfficeShowsThem)
{
    if (!HaveReaders())
        GTEST_SKIP() << "python3, LibreOffice or poppler missing";
    QStringList files;
    for (const Flags& f : kFlagCases) {
        const auto r = Build({QString("-only=") + f.name, QString("-only=") + f.name + "Rtf"});
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
        // The DOCX goes in before its RTF; the index i * 2 + format below relies on this order.
        // For Even, case 2, the DOCX is file 4 and the RTF file 5.
        files << Out(f.name) << Out(QString(f.name) + "Rtf");
    }
    const QStringList pdfs = ToPdf(files, s_keep->filePath("lo"));
    for (size_t i = 0; i < std::size(kFlagCases); ++i) {
        const Flags& f = kFlagCases[i];
        SCOPED_TRACE(f.name);
        // Header and footer share one switch for the first page and one for even pages.
        // FooterFirst therefore sets titlePg and needs a first header too, and that header must
        // show the default text on page 1.
        const bool titlePg = f.headerFirst || f.footerFirst;
        const bool facing = f.headerEven || f.footerEven;

        const QJsonObject facts = Inspect(Out(f.name));
        QStringList refs = {"footer:default", "header:default"};
        if (titlePg)
            refs << "footer:first" << "header:first";
        if (facing)
            refs << "footer:even" << "header:even";
        // kInspect sorts its references, so the expected list is sorted the same way before the
        // two are compared.
        refs.sort();
        EXPECT_EQ(Strings(facts["refs"]), refs);
        EXPECT_EQ(facts["titlePg"].toBool(), titlePg);
        EXPECT_EQ(facts["evenAndOdd"].toBool(), facing);

        const QByteArray rtf = ReadFile(Out(QString(f.name) + "Rtf"));
        EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
        EXPECT_EQ(rtf.contains("\\titlepg"), titlePg);
        EXPECT_EQ(rtf.contains("\\facingp"), facing);

        // Pages 1 (cover), 2 (contents) and 3 in both formats.
        for (int format = 0; format < 2; ++format) {
            SCOPED_TRACE(format == 0 ? "docx" : "rtf");
            const QString pdf = pdfs[static_cast<int>(i) * 2 + format];
            // Guards the reads below, which ask for pages 1 to 3.
            ASSERT_GE(Pages(pdf), 4);
            const auto expect = [&](int page, const char* header, const char* footer) {
                const QString text = PageText(pdf, page);
                EXPECT_TRUE(text.contains(header)) << page << "\n" << text.toStdString();
                EXPECT_TRUE(text.contains(footer)) << page << "\n" << text.toStdString();
            };
            // The cover is the first page, the contents page is the first even one, and page 3 is
            // neither, so it must show the defaults in every case. In the case Even, page 2 has
            // EVEN HEADER above DEFAULT FOOTER, as its footer has no even page.
            expect(1, f.headerFirst ? "FIRST HEADER" : "DEFAULT HEADER", f.footerFirst ? "FIRST FOOTER" : "DEFAULT FOOTER");
            expect(2, f.headerEven ? "EVEN HEADER" : "DEFAULT HEADER", f.footerEven ? "EVEN FOOTER" : "DEFAULT FOOTER");
            expect(3, "DEFAULT HEADER", "DEFAULT FOOTER");
            EXPECT_TRUE(PageText(pdf, 1).contains("COVER PAGE"));
            // The table of contents with its page numbers; each heading, numbered, on
            // the page its line gives.
            const std::map<QString, int> toc = TocLines(PageText(pdf, 2));
            ASSERT_EQ(toc.size(), 4u) << PageText(pdf, 2).toStdString();
            // The captions include their numbers, as in "2.1 Install", and must fill a whole line
            // of the page, so a mention within running text doesn't count. They are escaped
            // because the dots would otherwise match any character.
            for (const auto& [caption, page] : toc)
                EXPECT_TRUE(PageText(pdf, page).contains(QRegularExpression("^\\s*" + QRegularExpression::escape(caption) + "\\s*$",
                                                                            QRegularExpression::MultilineOption)))
                    << caption.toStdString() << " on " << page;
        }
    }
}

// Runs the same builds on two projects that differ in one setting, in DOCX and in RTF, which makes
// four outputs.
TEST_F(WordBuild, PicturesAsBitmapsOrPngAsTheProjectAsks)
{
    if (!HaveReaders())
        GTEST_SKIP() << "python3, LibreOffice or poppler missing";
    // A copy of the project without CompressIncludedPics: missing counts as true.
    const QString compressed = s_keep->filePath("Compressed.mlr");
    // QFile::copy doesn't overwrite, so a copy that is already there has to go first.
    QFile::remove(compressed);
    ASSERT_TRUE(QFile::copy(s_project, compressed));
    // The project file is an SQLite database. Deleting the row makes the setting absent, which is
    // a different case from storing true.
    const auto removed = mlrtest::RunProgram("sqlite3", {compressed, "DELETE FROM projectsmeta WHERE key = 'CompressIncludedPics';"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    const QString folder = s_keep->filePath("pictures");
    QDir(folder).removeRecursively();
    // The name becomes the output's base name and so the PDF's, which is why the RTF cases have
    // names of their own. One of docxMedia and rtfWord is set in each row.
    const struct {
        const char* name;
        QString project;
        const char* build;
        const char* docxMedia; // the media file's extension, or nullptr for RTF
        const char* rtfWord;
    } cases[] = {
        {"bitmap", s_project, "None", "bmp", nullptr},
        {"png", compressed, "None", "png", nullptr},
        {"bitmapRtf", s_project, "NoneRtf", nullptr, "\\dibitmap0"},
        {"pngRtf", compressed, "NoneRtf", nullptr, "\\pngblip"},
    };
    QStringList files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = folder + "/" + c.name + (c.docxMedia ? ".docx" : ".rtf");
        // The option -output sends a build's result to another path for this run, so the build
        // None can write bitmap.docx from one project and png.docx from the other.
        const auto r = Build({QString("-only=") + c.build, QString("-output=%1:%2").arg(c.build, out)}, c.project);
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
        if (c.docxMedia) {
            const QStringList media = Strings(Inspect(out)["names"]).filter(QRegularExpression("^word/media/"));
            // Comparing the whole list checks the extension and also that the picture is stored
            // just once.
            EXPECT_EQ(media, QStringList({QString("word/media/image1.%1").arg(c.docxMedia)}));
        } else {
            EXPECT_TRUE(ReadFile(out).contains(c.rtfWord));
        }
        files << out;
    }
    // LibreOffice shows the picture at its own size in every case.
    for (const QString& pdf : ToPdf(files, folder)) {
        SCOPED_TRACE(pdf.toStdString());
        // pdfimages lists one image per row with width and height side by side, so a row holding
        // "120   80" is the picture at its full pixel size.
        const QStringList images = Tool("pdfimages", {"-list", pdf}).split('\n').filter(QRegularExpression(R"(\b120\s+80\b)"));
        EXPECT_EQ(images.size(), 1) << Tool("pdfimages", {"-list", pdf}).toStdString();
    }
}

TEST_F(WordBuild, WithoutContentsNoFieldsAndTheVariableLinksInside)
{
    // The build and its log are checked before the test for Python, so this much is covered on a
    // machine without it.
    const auto r = Build({"-only=NoToc"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_FALSE(QString::fromUtf8(r.out).contains("Updating the table of contents"));
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "python3 missing";
    const QJsonObject facts = Inspect(Out("NoToc"));
    // Counts the paragraphs with a PAGEREF field, which is how kInspect recognises a contents
    // line.
    EXPECT_EQ(facts["toc"].toInt(), 0);
    EXPECT_TRUE(Strings(facts["pagerefs"]).isEmpty());
    for (const QJsonValue& h : facts["headings"].toArray())
        EXPECT_NE(h[1].toString(), "Table of contents");
    // The variable, replaced by its value, links to the Setup topic's bookmark.
    const QStringList anchors = Strings(facts["anchors"]);
    const QStringList bookmarks = Strings(facts["bookmarks"]);
    for (const QString& name : anchors)
        EXPECT_TRUE(bookmarks.contains(name)) << name.toStdString();
    const QString document = Tool("python3", {"-c", "import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode())",
                                              Out("NoToc")});
    // The lookahead keeps the match from passing a closing hyperlink tag. Without it the match
    // could start at one of Intro's links and run on to the value further down, and the wrong
    // anchor would be captured.
    static const QRegularExpression linkedValue(R"re(<w:hyperlink w:anchor="([^"]+)">(?:(?!</w:hyperlink>).)*Harbor Tool)re");
    const auto m = linkedValue.match(document);
    ASSERT_TRUE(m.hasMatch()) << "the variable's value is no link: "
                              << document.mid(document.indexOf("Last text"), 1500).toStdString();
    // The prefix tells a link to a topic from one to a named anchor such as My_anchor.
    EXPECT_TRUE(m.captured(1).startsWith("_topic_")) << m.captured(1).toStdString();
    EXPECT_TRUE(bookmarks.contains(m.captured(1)));
}

// A folder stands where the build wants to write its file. The build must fail with a message,
// leave the folder's content alone and clear away its own temporary files.
TEST_F(WordBuild, AnOutputThatIsAFolderFailsAndStaysAsItWas)
{
    // Out() adds the extension, so the folder is called Folder.docx, exactly the output path of
    // this build.
    const QString folder = Out("Folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFile(folder + "/inside.txt", "kept");
    const auto r = Build({"-only=Folder"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains("Folder.docx\" could not be written: Filename refers to a directory\"."))
        << r.out.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(ReadFile(folder + "/inside.txt"), "kept");
    // Hidden entries are listed too, so a leftover inside the folder would show up beside
    // inside.txt; the next check does the same for the folder around it.
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList({"inside.txt"}));
    EXPECT_EQ(QDir(QFileInfo(folder).absolutePath()).entryList({"*.tmp", ".*"}, QDir::Files | QDir::Hidden), QStringList())
        << "a temporary file is left beside the output";
    QDir(folder).removeRecursively();
}

// Impossible sizes stop the build with one message for each bad value, while a font that is
// missing or empty lets it finish.
TEST_F(WordBuild, TemplateValuesOutOfRangeNameTheTemplateTheKeyAndTheValue)
{
    // Each entry is the middle of a message, to which the loop adds the template's path before and
    // a full stop after. HugePage has two bad values and must report both, not stop at the first.
    const struct {
        const char* build;
        QStringList told;
    } cases[] = {
        {"NegativeHeading", {"the value -4 of \"Size\" in [level1] is out of range (1 to 1638)"}},
        {"HugePage",
         {"the value 2000 of \"PageWidth\" in [config] is out of range (0.1 to 200)",
          "the value 3000 of \"PageHeight\" in [config] is out of range (0.1 to 200)"}},
    };
    for (const auto& c : cases) {
        const auto r = Build({QString("-only=") + c.build});
        const QString out = QString::fromUtf8(r.out);
        EXPECT_EQ(r.exitCode, 1) << out.toStdString();
        const QString info = QDir::toNativeSeparators(s_keep->filePath("user/word/" + QString(c.build).toLower() + "/template.info"));
        for (const QString& t : c.told)
            EXPECT_TRUE(out.contains("[X] [GLOBAL] - The template info file \"" + info + "\": " + t + "."))
                << c.build << "\n" << out.toStdString();
        // Makes sure that the exit code 1 comes from the template and not from a rejected command
        // line.
        EXPECT_FALSE(out.contains("Invalid command line")) << out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Out(c.build)));
    }
    // A font the machine lacks is no error: it is named once, with the one drawn instead; an
    // empty one keeps the document's font, so no run names none.
    const auto missing = Build({"-only=NoSuchFont"});
    const QString log = QString::fromUtf8(missing.out);
    EXPECT_EQ(missing.exitCode, 0) << log.toStdString();
    // The log is searched for every occurrence, because three topics have level 1 headings that
    // use the font and the message must still come once.
    EXPECT_EQ(log.count("The font \"No Such Font Anywhere\" of the template isn't installed on this system: \""), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("The font \"Arial\"")) << log.toStdString();
    const auto empty = Build({"-only=EmptyFont"});
    EXPECT_EQ(empty.exitCode, 0) << empty.out.toStdString();
    // Collects the distinct w:ascii font names in the document. The pattern also matches an empty
    // name, so a run without a font name would show as '' beside 'Arial' and fail the comparison.
    const auto fonts = mlrtest::RunProgram("python3", {"-c", "import re, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                                             "print(sorted(set(re.findall(r'w:ascii=\"([^\"]*)\"', z.read('word/document.xml').decode()))))",
                                                       Out("EmptyFont")});
    EXPECT_EQ(QString::fromUtf8(fonts.out).trimmed().toStdString(), "['Arial']") << fonts.err.toStdString();
}

// The sample manual's Word build, as the README runs it: the contents with page numbers,
// numbered headings, the header and the "Page i of N" footer after the cover.
TEST(WordSampleBuild, LibreOfficeShowsContentsHeadingsHeaderAndFooter)
{
    // This test doesn't use the WordBuild fixture, so the project, the output and the settings
    // folders below are its own.
    if (!HaveReaders())
        GTEST_SKIP() << "python3, LibreOffice or poppler missing";
    QTemporaryDir keep, tmp, runtime, config;
    const QString project = keep.filePath("sample.mlr");
    // Fresh folders for temporary, runtime and configuration files keep the user's stored
    // settings, such as a templates path, out of this run.
    const QStringList env = {"TMPDIR=" + tmp.path(), "XDG_RUNTIME_DIR=" + runtime.path(), "XDG_CONFIG_HOME=" + config.path(),
                             "QT_QPA_PLATFORM="};
    const auto made = mlrtest::MakeSample(project);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString docx = keep.filePath("out/Sample.docx");
    const auto run = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {project, "build", "-s", "-only=Word", "-output=Word:" + docx}, env);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QJsonObject facts = Inspect(docx);
    ASSERT_FALSE(facts.isEmpty());
    const QStringList bookmarks = Strings(facts["bookmarks"]);
    // The same rule as for the small project, on a larger document: each internal link and page
    // reference must have its bookmark.
    for (const QString& name : Strings(facts["anchors"]) + Strings(facts["pagerefs"]))
        EXPECT_TRUE(bookmarks.contains(name)) << name.toStdString();

    const QString pdf = ToPdf({docx}, keep.path()).value(0);
    const int pages = Pages(pdf);
    ASSERT_GT(pages, 5);
    const QString cover = PageText(pdf, 1);
    EXPECT_FALSE(cover.contains("Page 1 of")) << cover.toStdString();
    // The contents may take more than one page: its lines until the first heading.
    std::map<QString, int> toc;
    // After the loop, page is the first page of the body, or pages + 1 if no page has a line
    // starting with "1 " and a word. In that case body stays empty and the count at the end fails.
    int page = 2;
    // The captions on these contents lines carry no numbers, so a line starting with "1 " belongs
    // to a heading. merge() keeps the entry already there when a caption comes up again, so the
    // first page found for it stays.
    for (; page <= pages && !PageText(pdf, page).contains(QRegularExpression(R"(^\s*1 \S)", QRegularExpression::MultilineOption)); ++page)
        toc.merge(TocLines(PageText(pdf, page)));
    // Keeps the checks on the contents from passing on a handful of lines that happened to match.
    ASSERT_GT(toc.size(), 20u);
    QString body;
    for (int p = 2; p <= pages; ++p) {
        const QString text = PageText(pdf, p);
        EXPECT_TRUE(text.contains(QString("Page %1 of %2").arg(p).arg(pages))) << p << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains("Harbor Ledger 4 User Guide")) << p;
        // The pages of the contents are left out, so that a heading is looked for in the body
        // alone.
        if (p >= page)
            body += text;
    }
    // Every line's heading, with its number, on the page the line gives.
    int numbered = 0;
    for (const auto& [caption, at] : toc) {
        // Stops before pdftotext is asked for a page the PDF doesn't have.
        ASSERT_LE(at, pages) << caption.toStdString();
        // The number is put in front of the caption here because the contents line lacks it:
        // "Setup" would match a line "2 Setup" or "2.1 Setup" but not "Setup" alone.
        const QRegularExpression heading("^\\s*[\\d.]+ " + QRegularExpression::escape(caption) + "\\s*$", QRegularExpression::MultilineOption);
        EXPECT_TRUE(PageText(pdf, at).contains(heading)) << caption.toStdString() << " on " << at;
        numbered += body.contains(heading);
    }
    // Each caption adds 1 when its numbered heading stands somewhere in the body, so the sum
    // reaches the size of the map when none is missing.
    EXPECT_EQ(numbered, static_cast<int>(toc.size()));
}
