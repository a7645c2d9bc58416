// The sample manual as PDF, DOCX and RTF, built once by the program and read by outside
// readers: pdftotext, pdfimages, pdffonts, pdftoppm and qpdf on the PDFs; Python's
// zipfile on the DOCX; LibreOffice headless laying the DOCX and the RTF out again as PDF
// (one run for both, one profile for the whole binary).
#include "tests/libs/generation/report/ReportWorld.h"
#include "tests/support/PdfFonts.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <map>

using namespace gentest;

namespace {

QString Tool(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    const auto r = mlrtest::RunProgram(program, args, {}, timeoutMs);
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << " " << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

QJsonValue Python(const char* script, const QStringList& args)
{
    return QJsonDocument::fromJson(Tool("python3", QStringList{"-c", script} + args).toUtf8()).object().value("v");
}

bool HaveReaders()
{
    for (const char* tool : {"python3", "soffice", "pdftotext", "pdfinfo", "pdfimages", "pdffonts", "pdftoppm", "qpdf"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

// The words of the text area of every page (the margins cropped: headers and footers
// differ in number with the page count), without page numbers and leader dots, which
// depend on the layout; ligatures folded.
const char* kWords = R"py(
import json, re, subprocess, sys, unicodedata
pdf, left, top, right, bottom = sys.argv[1], *map(float, sys.argv[2:6])
info = subprocess.run(['pdfinfo', pdf], capture_output=True, text=True).stdout
pages = int([l for l in info.splitlines() if l.startswith('Pages:')][0].split()[1])
words = []
for p in range(1, pages + 1):
    size = subprocess.run(['pdfinfo', '-f', str(p), '-l', str(p), pdf], capture_output=True, text=True).stdout
    w, h = [float(x) for x in [l for l in size.splitlines() if 'size' in l][0].split(':')[1].split()[0:3:2]]
    text = subprocess.run(['pdftotext', '-f', str(p), '-l', str(p), '-x', str(int(left)), '-y', str(int(top)),
                           '-W', str(int(w - left - right)), '-H', str(int(h - top - bottom)), pdf, '-'],
                          capture_output=True, text=True).stdout
    for word in re.sub(r'\.{3,}', ' ', unicodedata.normalize('NFKC', text)).split():
        word = word.strip('.\u2022\u00b7\u25e6\u25aa')
        if word and not word.isdigit():
            words.append(word)
print(json.dumps({'v': words}))
)py";

// Where a PDF's words lie: page by page, [text, xMin, yMin, xMax, yMax] in points.
const char* kBoxes = R"py(
import json, re, subprocess, sys, html
out = subprocess.run(['pdftotext', '-bbox', sys.argv[1], '-'], capture_output=True, text=True).stdout
pages = []
for page in re.findall(r'<page[^>]*>(.*?)</page>', out, re.S):
    pages.append([[html.unescape(m[4]), float(m[0]), float(m[1]), float(m[2]), float(m[3])] for m in
                  re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>', page)])
print(json.dumps({'v': pages}))
)py";

// How many pictures each document places: pdfimages' image rows (a soft mask is part of
// its picture), DOCX blips, RTF \pict groups.
const char* kPictures = R"py(
import json, re, subprocess, sys, zipfile
kind, path = sys.argv[1], sys.argv[2]
if kind == 'pdf':
    rows = subprocess.run(['pdfimages', '-list', path], capture_output=True, text=True).stdout.splitlines()[2:]
    n = len([r for r in rows if r.split()[2] == 'image'])
elif kind == 'docx':
    n = len(re.findall(rb'<a:blip ', zipfile.ZipFile(path).read('word/document.xml')))
else:
    n = len(re.findall(rb'\{\\pict', open(path, 'rb').read()))
print(json.dumps({'v': n}))
)py";

class SampleReports : public GenerationTest {
protected:
    static void SetUpTestSuite()
    {
        GenerationTest::SetUpTestSuite();
        if (!HaveReaders())
            return;
        s_keep = new QTemporaryDir();
        const QString project = Path("sample.mlr");
        s_env = {"TMPDIR=" + s_tmp->path(), "XDG_CONFIG_HOME=" + Path("config"), "QT_QPA_PLATFORM="};
        const auto made = mlrtest::MakeSample(project);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        {
            // Builds beside the sample's own: the Word build as RTF, and PDFs with their
            // fonts left out or their outline panel asked for without an outline.
            GenWorld w;
            w.WithKeywordsAndTags();
            w.projects->CloseProject();
            ASSERT_FALSE(w.projects->OpenProject(project, true).isEmpty());
            const QString word = w.builds->GetBuildFirstOfKind("word");
            const QString pdf = w.builds->GetBuildFirstOfKind("pdf");
            const auto add = [&](const char* name, const QString& like, const QString& output) {
                const QString id = w.builds->CreateBuild();
                w.builds->SetBuildKind(id, w.builds->GetBuildKind(like));
                w.builds->SetBuildName(id, name);
                w.builds->SetBuildTemplate(id, w.builds->GetBuildTemplate(like));
                w.builds->SetBuildOutput(id, output);
                w.builds->SetBuildEnabled(id, true);
                for (const QString& tag : w.buildsTags->GetTagsAssociatedWithBuild(pdf))
                    w.buildsTags->AssociateBuildWithTag(id, tag);
                return id;
            };
            // The Word builds include the topics the PDF does: the same tags.
            w.buildsTags->DissociateAllForBuild(word);
            for (const QString& tag : w.buildsTags->GetTagsAssociatedWithBuild(pdf))
                w.buildsTags->AssociateBuildWithTag(word, tag);
            w.builds->SetBuildOutput(word, Path("out/SampleWord.docx"));
            w.builds->SetBuildOutput(pdf, Path("out/Sample.pdf"));
            w.buildsMeta->SetItemMetaStringValue(add("Rtf", word, Path("out/SampleRtf.rtf")), "GenerateRTFFormat", "1");
            w.buildsMeta->SetItemMetaListValue(add("PdfExclude", pdf, Path("out/Exclude.pdf")), "PdfFontEmbedExclude",
                                               {"Liberation Sans"});
            w.buildsMeta->SetItemMetaIntValue(add("PdfNoFonts", pdf, Path("out/NoFonts.pdf")), "PdfFontEmbed", 0);
            const QString bare = add("PdfNoOutline", pdf, Path("out/NoOutline.pdf"));
            w.buildsMeta->SetItemMetaStringValue(bare, "DoNotGenerateBkm", "1");
            w.buildsMeta->SetItemMetaIntValue(bare, "PdfPageMode", 1);
            w.projects->SaveProject();
            w.projects->CloseProject();
        }
        const auto built = mlrtest::RunProgram(mlrtest::BinPath("mlr5"),
                                               {project, "build", "-s", "-only=PDF", "-only=Word", "-only=Rtf", "-only=PdfExclude",
                                                "-only=PdfNoFonts", "-only=PdfNoOutline"},
                                               s_env, 600000);
        ASSERT_EQ(built.exitCode, 0) << built.out.toStdString();
        const auto lo =
            mlrtest::RunOffice({"--convert-to", "pdf", "--outdir", Path("lo"), Path("out/SampleWord.docx"), Path("out/SampleRtf.rtf")});
        ASSERT_EQ(lo.exitCode, 0) << lo.err.toStdString();
        s_ready = true;
    }
    static void TearDownTestSuite()
    {
        delete s_keep;
        s_keep = nullptr;
        GenerationTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (!HaveReaders())
            GTEST_SKIP() << "python3, LibreOffice, poppler or qpdf missing";
        ASSERT_TRUE(s_ready) << "the sample's reports weren't made";
    }
    static QString Path(const QString& relative) { return s_keep->filePath(relative); }

    // The checks, each on the reports made once for all (LibreOffice and the builds take
    // most of the time).
    void TheThreeFormatsSayTheSameWordsWithTheSamePictures();
    void ContentsPageNumbersOfEveryLevelEndAtOneX();
    void ThePdfHeaderHasItsRuleAndNoTextAboveTheTextArea();
    void FontsLeftOutAsTheBuildAsksDrawTheSameGlyphs();
    void PngPicturesStayLosslessAndThePanelNeedsAnOutline();
    void DocxPropertiesFieldsAndBookmarks();

    static inline QTemporaryDir* s_keep = nullptr;
    static inline QStringList s_env;
    static inline bool s_ready = false;
};

// The sample's text area: the default template's 80-pixel margins, in points.
constexpr double kMargin = 60;

QStringList Words(const QString& pdf)
{
    QStringList words;
    for (const QJsonValue& w : Python(kWords, {pdf, "60", "60", "60", "60"}).toArray())
        words << w.toString();
    return words;
}

// The first place two texts part, their blanks left out (where a line breaks, after the
// "/" of an address for one, is layout), with some text around it; empty when they don't.
QString FirstDifference(const QStringList& a, const QStringList& b)
{
    const QString x = a.join(QString()), y = b.join(QString());
    const qsizetype n = std::min(x.size(), y.size());
    qsizetype i = 0;
    while (i < n && x[i] == y[i])
        ++i;
    if (i == n && x.size() == y.size())
        return {};
    const qsizetype from = std::max<qsizetype>(0, i - 60);
    return QString("at %1 of %2: \"%3\" against \"%4\"").arg(i).arg(x.size()).arg(x.mid(from, 120), y.mid(from, 120));
}

} // namespace

void SampleReports::TheThreeFormatsSayTheSameWordsWithTheSamePictures()
{
    const QStringList ours = Words(Path("out/Sample.pdf"));
    ASSERT_GT(ours.size(), 1000);
    EXPECT_FALSE(ours.join(' ').contains("Support box"));
    const int pictures = Python(kPictures, {"pdf", Path("out/Sample.pdf")}).toInt();
    EXPECT_GE(pictures, 3) << "the sample's logo, the main window's map and its screenshots";
    struct Case {
        const char* kind;
        const char* file;
        const char* laidOut;
    };
    for (const Case& c : {Case{"docx", "out/SampleWord.docx", "lo/SampleWord.pdf"}, Case{"rtf", "out/SampleRtf.rtf", "lo/SampleRtf.pdf"}}) {
        SCOPED_TRACE(c.kind);
        const QStringList theirs = Words(Path(c.laidOut));
        EXPECT_EQ(FirstDifference(ours, theirs).toStdString(), "");
        EXPECT_EQ(Python(kPictures, {c.kind, Path(c.file)}).toInt(), pictures);
        EXPECT_FALSE(theirs.join(' ').contains("Support box"));
    }
    // A nested list item keeps its level: LibreOffice gives the second level its own bullet
    // in both.
    const qsizetype nested = Tool("pdftotext", {Path("lo/SampleWord.pdf"), "-"}).count(QChar(0x25E6));
    EXPECT_GT(nested, 0);
    EXPECT_EQ(Tool("pdftotext", {Path("lo/SampleRtf.pdf"), "-"}).count(QChar(0x25E6)), nested);
}

// The contents' lines end with their page numbers at one right edge, whatever their
// level's indent; the contents are the pages after the cover up to the first heading.
void SampleReports::ContentsPageNumbersOfEveryLevelEndAtOneX()
{
    for (const char* pdf : {"out/Sample.pdf", "lo/SampleWord.pdf", "lo/SampleRtf.pdf"}) {
        SCOPED_TRACE(pdf);
        const QJsonArray pages = Python(kBoxes, {Path(pdf)}).toArray();
        ASSERT_GT(pages.size(), 3);
        // Lines by their base: the last word of each line whose first word starts left of
        // others is the page number.
        std::vector<double> rightEdges, lineStarts;
        static const QRegularExpression tocLine(R"(\.{3,}\s*\d+$)");
        for (int p = 1; p < pages.size(); ++p) {
            std::map<int, std::vector<QJsonArray>> lines;
            for (const QJsonValue& w : pages[p].toArray())
                if (w[2].toDouble() > kMargin && w[4].toDouble() < 842 - kMargin)
                    lines[qRound(w[4].toDouble())].push_back(w.toArray());
            bool contents = false;
            for (auto& [y, words] : lines) {
                std::sort(words.begin(), words.end(), [](const QJsonArray& a, const QJsonArray& b) { return a[1].toDouble() < b[1].toDouble(); });
                QStringList text;
                for (const QJsonArray& w : words)
                    text << w[0].toString();
                // "caption ..... 12", the leader joined to the caption or the number or not.
                if (words.size() >= 2 && tocLine.match(text.join(' ')).hasMatch()) {
                    contents = true;
                    rightEdges.push_back(words.back()[3].toDouble());
                    lineStarts.push_back(words.front()[1].toDouble());
                }
            }
            if (!contents && !rightEdges.empty())
                break;
        }
        ASSERT_GT(rightEdges.size(), 20u);
        const auto [minRight, maxRight] = std::minmax_element(rightEdges.begin(), rightEdges.end());
        EXPECT_LT(*maxRight - *minRight, 1.0) << "page numbers end between " << *minRight << " and " << *maxRight;
        // The levels are there: lines start at more than one indent.
        const auto [minStart, maxStart] = std::minmax_element(lineStarts.begin(), lineStarts.end());
        EXPECT_GT(*maxStart - *minStart, 10.0);
    }
}

// The header's grey rule is drawn under the title (the default template's "rule"), and no
// text stands above the text area but the header's own: a line that went on to the next
// page is drawn once, on that page.
void SampleReports::ThePdfHeaderHasItsRuleAndNoTextAboveTheTextArea()
{
    const QString pdf = Path("out/Sample.pdf");
    // Page 3 at 96 dpi: the page's pixels are the layout's.
    Tool("pdftoppm", {"-f", "3", "-l", "3", "-r", "96", "-gray", "-singlefile", pdf, Path("page3")});
    const QImage page(Path("page3.pgm"));
    ASSERT_FALSE(page.isNull());
    int ruleRow = -1;
    for (int y = 40; y < 80 && ruleRow < 0; ++y) {
        int grey = 0;
        for (int x = 80; x < page.width() - 80; ++x)
            grey += qGray(page.pixel(x, y)) < 230;
        if (grey > (page.width() - 160) * 9 / 10)
            ruleRow = y;
    }
    EXPECT_GE(ruleRow, 40) << "no rule across the header";

    const QJsonArray pages = Python(kBoxes, {pdf}).toArray();
    ASSERT_GT(pages.size(), 10);
    for (int p = 1; p < pages.size(); ++p) {
        QStringList above;
        for (const QJsonValue& w : pages[p].toArray())
            if (w[2].toDouble() < kMargin - 0.5)
                above << w[0].toString();
        EXPECT_EQ(above.join(' '), QString("Harbor Ledger 4 User Guide")) << "page " << p + 1;
    }
}

// Fonts: the default embeds every font; an excluded family and "no embedding" leave the
// font file out, and the pages still draw the same glyphs from the installed fonts.
void SampleReports::FontsLeftOutAsTheBuildAsksDrawTheSameGlyphs()
{
    const auto fonts = [&](const char* file) { return mlrtest::PdfFontsEmbedded(Path(file)); };
    const auto all = fonts("out/Sample.pdf");
    ASSERT_FALSE(all.empty());
    for (const auto& [name, embedded] : all)
        EXPECT_TRUE(embedded) << name.toStdString();
    const auto excluded = fonts("out/Exclude.pdf");
    int liberationSans = 0;
    for (const auto& [name, embedded] : excluded) {
        const bool family = name.section('-', 0, 0) == "LiberationSans";
        liberationSans += family;
        EXPECT_EQ(embedded, !family) << name.toStdString();
    }
    EXPECT_GT(liberationSans, 0);
    for (const auto& [name, embedded] : fonts("out/NoFonts.pdf"))
        EXPECT_FALSE(embedded) << name.toStdString();

    // The same page drawn from the embedded and the installed fonts.
    for (const char* file : {"out/Sample.pdf", "out/NoFonts.pdf"})
        Tool("pdftoppm", {"-f", "4", "-l", "4", "-r", "72", "-gray", "-singlefile", Path(file), Path(QFileInfo(file).baseName())});
    const QImage a(Path("Sample.pgm")), b(Path("NoFonts.pgm"));
    ASSERT_EQ(a.size(), b.size());
    const auto [ink, differ] = mlrtest::InkAndDifference(a, b);
    ASSERT_GT(ink, 1000);
    EXPECT_LT(differ, ink / 20) << differ << " of " << ink << " dark pixels differ";
}

// PNG pictures keep their pixels (no JPEG), and the outline panel is asked for only when
// the document has an outline.
void SampleReports::PngPicturesStayLosslessAndThePanelNeedsAnOutline()
{
    const QStringList rows = Tool("pdfimages", {"-list", Path("out/Sample.pdf")}).split('\n').mid(2);
    int images = 0;
    for (const QString& row : rows) {
        const QStringList cells = row.simplified().split(' ');
        if (cells.size() < 10 || cells[2] != "image")
            continue;
        ++images;
        EXPECT_NE(cells[8], "jpeg") << row.toStdString();
    }
    EXPECT_GT(images, 0);
    const char* kPageMode = R"py(
import json, re, subprocess, sys
o = subprocess.run(['qpdf', '--qdf', '--object-streams=disable', sys.argv[1], '-'], capture_output=True).stdout
print(json.dumps({'v': [m.decode() for m in re.findall(rb'/PageMode /\w+', o)] + ['outline' if b'/Outlines' in o else 'none']}))
)py";
    const auto catalog = [&](const char* file) {
        QStringList found;
        for (const QJsonValue& v : Python(kPageMode, {Path(file)}).toArray())
            found << v.toString();
        return found.join(' ');
    };
    EXPECT_EQ(catalog("out/NoOutline.pdf"), "/PageMode /UseNone none");
}

// The DOCX's core properties; its fields in the format of their line; its topics'
// bookmarks over their headings' text.
void SampleReports::DocxPropertiesFieldsAndBookmarks()
{
    const char* kFacts = R"py(
import json, re, sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
core = {e.tag.split('}')[1]: e.text for e in ET.fromstring(z.read('docProps/core.xml'))}
doc = ET.fromstring(z.read('word/document.xml'))
# Bookmarks of topics that end where they start.
empty, open_ = 0, {}
for e in doc.iter():
    if e.tag == W + 'bookmarkStart' and e.get(W + 'name', '').startswith('_topic_'):
        open_[e.get(W + 'id')] = ''
    elif e.tag == W + 't':
        for k in open_: open_[k] += e.text or ''
    elif e.tag == W + 'bookmarkEnd' and e.get(W + 'id') in open_:
        empty += not open_.pop(e.get(W + 'id')).strip()
unformatted = 0
for r in doc.iter(W + 'r'):
    if r.find(W + 'fldChar') is not None and r.find(W + 'rPr/' + W + 'sz') is None:
        unformatted += 1
print(json.dumps({'v': {'core': core, 'unformatted': unformatted, 'empty': empty}}))
)py";
    const QJsonObject facts = Python(kFacts, {Path("out/SampleWord.docx")}).toObject();
    const QJsonObject core = facts["core"].toObject();
    for (const char* key : {"title", "creator", "subject", "language", "created", "modified"})
        EXPECT_FALSE(core[key].toString().isEmpty()) << key;
    EXPECT_TRUE(QDateTime::fromString(core["modified"].toString(), Qt::ISODate).isValid());
    EXPECT_EQ(facts["unformatted"].toInt(), 0) << "field runs without the line's size";

    // Each topic's bookmark holds its heading's text (a word processor's link to it
    // lands on the heading, not before it).
    EXPECT_EQ(facts["empty"].toInt(), 0) << "bookmarks that hold no text";
}

// One test: each test of its own would make the reports again.
TEST_F(SampleReports, PdfDocxAndRtfAgreeAndKeepTheirLayout)
{
    {
        SCOPED_TRACE("TheThreeFormatsSayTheSameWordsWithTheSamePictures");
        TheThreeFormatsSayTheSameWordsWithTheSamePictures();
    }
    {
        SCOPED_TRACE("ContentsPageNumbersOfEveryLevelEndAtOneX");
        ContentsPageNumbersOfEveryLevelEndAtOneX();
    }
    {
        SCOPED_TRACE("ThePdfHeaderHasItsRuleAndNoTextAboveTheTextArea");
        ThePdfHeaderHasItsRuleAndNoTextAboveTheTextArea();
    }
    {
        SCOPED_TRACE("FontsLeftOutAsTheBuildAsksDrawTheSameGlyphs");
        FontsLeftOutAsTheBuildAsksDrawTheSameGlyphs();
    }
    {
        SCOPED_TRACE("PngPicturesStayLosslessAndThePanelNeedsAnOutline");
        PngPicturesStayLosslessAndThePanelNeedsAnOutline();
    }
    {
        SCOPED_TRACE("DocxPropertiesFieldsAndBookmarks");
        DocxPropertiesFieldsAndBookmarks();
    }
}
