// Pictures in a report template's parts (header, footer, cover) as outside readers find
// them in the three outputs: pdfimages (PDF), Python's zipfile (which part of the DOCX
// refers to which media file) and the groups of the RTF.
#include "tests/libs/generation/report/ReportWorld.h"
#include "tests/support/TestSupport.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>

using namespace gentest;
using namespace mlr::richtext;

namespace {

// Each part's picture has its own size, so a reader's list tells which part it came from.
const QSize kHeaderPicture(40, 20);
const QSize kFooterPicture(30, 12);
const QSize kCoverPicture(50, 50);
const QSize kTopicPicture(60, 30); // a topic's own, with its bytes and no library item

QByteArray Png(QSize aSize)
{
    QImage image(aSize, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    image.save(&bytes, "PNG");
    return bytes.data();
}

// A part document as the template editor stores it: a line of text and a picture that
// carries its own bytes (no library item).
QByteArray PartWithPicture(const QString& aText, QSize aSize)
{
    QTextDocument doc;
    RichStyle style;
    QTextCursor c(&doc);
    RichItem text;
    text.text = aText;
    text.newParagraph = true;
    InsertItem(style, c, text, false);
    RichItem picture;
    picture.kind = RichItemKind::Picture;
    picture.styleNo = kPictureStyleNo;
    picture.picture.data = Png(aSize);
    picture.newParagraph = true;
    InsertItem(style, c, picture, true);
    return SaveStream(doc, style, RichStreamOptions{true});
}

// The pixel sizes of the pictures each part of the output refers to, as JSON:
// {"header": [[w, h], ...], "footer": [...], "body": [...]}.
const char* kPictures = R"py(
import json, re, struct, sys, zipfile, xml.etree.ElementTree as ET
def size(png):
    if png[:8] != b'\x89PNG\r\n\x1a\n':
        return None
    return list(struct.unpack('>II', png[16:24]))
path = sys.argv[1]
found = {'header': [], 'footer': [], 'body': []}
data = open(path, 'rb').read()
if data[:2] == b'PK':
    R = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
    z = zipfile.ZipFile(path)
    for name in z.namelist():
        m = re.fullmatch(r'word/(header|footer|document)\d*\.xml', name)
        if not m:
            continue
        rels = {}
        relName = 'word/_rels/' + name[5:] + '.rels'
        if relName in z.namelist():
            for r in ET.fromstring(z.read(relName)):
                rels[r.get('Id')] = r.get('Target')
        where = 'body' if m.group(1) == 'document' else m.group(1)
        for e in ET.fromstring(z.read(name)).iter():
            ref = e.get(R + 'embed')
            if ref:
                found[where].append(size(z.read('word/' + rels[ref])))
else:
    text = data.decode('latin-1')
    def pictures(t):
        out = []
        for m in re.finditer(r'\{\\pict((?:\\[a-z]+-?\d* ?)*)([0-9a-fA-F\s]*)\}', t):
            if '\\pngblip' in m.group(1):
                out.append(size(bytes.fromhex(re.sub(r'\s', '', m.group(2)))))
        return out
    # A header or footer group holds what its pictures are.
    rest = text
    for kind, _, g in rtf_parts(text):
        found[kind] += pictures(g)
        rest = rest.replace(g, '')
    found['body'] = pictures(rest)
print(json.dumps(found))
)py";

QJsonObject Pictures(const QString& file)
{
    const auto r = mlrtest::RunProgram("python3", {"-c", QString::fromLatin1(kPyRtfParts) + kPictures, file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

// The pixel sizes pdfimages lists on that page.
QJsonArray PdfPictures(const QString& pdf, int page)
{
    const auto r = mlrtest::RunProgram("pdfimages", {"-list", "-f", QString::number(page), "-l", QString::number(page), pdf});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonArray sizes;
    const QStringList lines = QString::fromUtf8(r.out).split('\n');
    for (const QString& line : lines.mid(2)) {
        const QStringList cells = line.simplified().split(' ');
        if (cells.size() > 4 && cells[2] == QLatin1String("image"))
            sizes.append(QJsonArray{cells[3].toInt(), cells[4].toInt()});
    }
    return sizes;
}

bool Holds(const QJsonArray& sizes, QSize aSize)
{
    return sizes.contains(QJsonArray{aSize.width(), aSize.height()});
}

QString Shown(const QJsonArray& sizes) { return QString::fromUtf8(QJsonDocument(sizes).toJson(QJsonDocument::Compact)); }

struct TallCase {
    const char* name;
    int headerFromTop;
};
const TallCase kTallCases[] = {{"Tall", 72}, {"Deep", 300}};

// The box of the first word of that text on the page (points): {yMin, yMax}, {-1, -1} when
// it isn't there.
std::pair<double, double> WordBox(const QString& pdf, int page, const QString& word)
{
    const auto r = mlrtest::RunProgram("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QRegularExpression re(R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">)re" +
                                QRegularExpression::escape(word) + "</word>");
    const auto m = re.match(QString::fromUtf8(r.out));
    return m.hasMatch() ? std::pair{m.captured(1).toDouble(), m.captured(2).toDouble()} : std::pair{-1.0, -1.0};
}

class ReportParts : public ReportBuildTest {
protected:
    static void SetUpTestSuite()
    {
        ReportBuildTest::SetUpTestSuite();
        s_keep = new QTemporaryDir();
        const QString user = s_keep->filePath("user");
        for (const char* kind : {"pdf", "word"}) {
            const QByteArray extension = kind == QLatin1String("pdf") ? "pdf" : "docx";
            const QString folder = user + "/" + kind + "/logo";
            WriteFile(folder + "/template.info", "[config]\nname=Logo\nextension=" + extension + "\nPageSize=A4\n[level1]\nPageBreakBefore=1\nSize=14\n");
            WriteFile(folder + "/cover.mlc", PartWithPicture("COVER PAGE", kCoverPicture));
            WriteFile(folder + "/header-default.mlc", PartWithPicture("LOGO HEADER", kHeaderPicture));
            WriteFile(folder + "/footer-default.mlc", PartWithPicture("LOGO FOOTER", kFooterPicture));
            // Headers of three lines that start 8 px above the 80 px margin, or below it.
            for (const TallCase& c : kTallCases) {
                const QString tall = user + "/" + kind + "/" + QString::fromLatin1(c.name).toLower();
                WriteFile(tall + "/template.info", "[config]\nname=" + QByteArray(c.name) + "\nextension=" + extension +
                                                       "\nPageSize=A4\nMarginTop=80\nHeaderFromTop=" + QByteArray::number(c.headerFromTop) + "\n");
                WriteFile(tall + "/header-default.mlc", Content({{"Header first line"}, {"Header second line"}, {"Header HEADEREND"}}));
            }
        }
        GenWorld w;
        s_project = s_keep->filePath("Logo.mlr");
        EXPECT_TRUE(w.projects->CopyProject(s_project, true));
        w.projects->SetProjectTitle("Logo Book");
        const QString intro = w.AddTopic("Intro");
        w.topics->SetTopicContent(intro, PartWithPicture("Intro text.", kTopicPicture));
        for (const char* caption : {"Alphaheading", "Betaheading"})
            w.topics->SetTopicContent(w.AddTopic(caption), Content({{"Some text."}}));
        const auto build = [&](const QString& id, const QString& kind, const QString& file, bool rtf, const QString& tmpl = "Logo") {
            w.builds->SetBuildKind(id, kind);
            w.builds->SetBuildName(id, QFileInfo(file).fileName());
            w.builds->SetBuildTemplate(id, tmpl);
            w.builds->SetBuildOutput(id, s_keep->filePath("out/" + file));
            if (rtf)
                w.buildsMeta->SetItemMetaStringValue(id, "GenerateRTFFormat", "1");
        };
        build(w.build, "pdf", "LogoPdf.pdf", false);
        build(w.builds->CreateBuild(), "word", "LogoDocx.docx", false);
        build(w.builds->CreateBuild(), "word", "LogoRtf.rtf", true);
        for (const TallCase& c : kTallCases) {
            build(w.builds->CreateBuild(), "pdf", QString("%1.pdf").arg(c.name), false, c.name);
            build(w.builds->CreateBuild(), "word", QString("%1.docx").arg(c.name), false, c.name);
        }
        w.projects->SaveProject();
        w.projects->CloseProject();
        w.settings->SetTemplatesUserPath(user);
        w.settings->SaveToRegistry();
        const auto r = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {s_project, "build", "-s"}, {"QT_QPA_PLATFORM="});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    }
    static QString Out(const QString& name) { return s_keep->filePath("out/" + name); }
};

} // namespace

TEST_F(ReportParts, PicturesWithTheirBytesReachEveryFormatFromEveryPart)
{
    struct Case {
        const char* part; // "header", "footer" or "body" (the cover)
        QSize size;
        int pdfPage; // the cover is page 1; the header and footer are on the contents page
    };
    const Case cases[] = {
        {"header", kHeaderPicture, 2}, {"footer", kFooterPicture, 2}, {"body", kCoverPicture, 1}, {"body", kTopicPicture, 3}};
    const QJsonObject docx = Pictures(Out("LogoDocx.docx"));
    const QJsonObject rtf = Pictures(Out("LogoRtf.rtf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const QJsonArray pdf = PdfPictures(Out("LogoPdf.pdf"), c.pdfPage);
        EXPECT_TRUE(Holds(pdf, c.size)) << "PDF page " << c.pdfPage << ": " << Shown(pdf).toStdString();
        EXPECT_TRUE(Holds(docx[c.part].toArray(), c.size)) << "DOCX: " << Shown(docx[c.part].toArray()).toStdString();
        EXPECT_TRUE(Holds(rtf[c.part].toArray(), c.size)) << "RTF: " << Shown(rtf[c.part].toArray()).toStdString();
    }
    // Every page after the cover carries the header's and the footer's picture once.
    const QJsonArray later = PdfPictures(Out("LogoPdf.pdf"), 4);
    EXPECT_EQ(later.size(), 2) << Shown(later).toStdString();
}

// The body starts below a header that reaches past the top margin, in our PDF and in
// LibreOffice's layout of our DOCX.
TEST_F(ReportParts, TheBodyStartsBelowAHeaderPastTheMargin)
{
    QStringList docx;
    for (const TallCase& c : kTallCases)
        docx << Out(QString("%1.docx").arg(c.name));
    const bool office = !QStandardPaths::findExecutable("soffice").isEmpty();
    if (office) {
        const auto r = mlrtest::RunOffice(QStringList{"--convert-to", "pdf", "--outdir", s_keep->filePath("office")} + docx);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    for (const TallCase& c : kTallCases) {
        QStringList pdfs{Out(QString("%1.pdf").arg(c.name))};
        if (office)
            pdfs << s_keep->filePath(QString("office/%1.pdf").arg(c.name));
        for (const QString& pdf : pdfs) {
            SCOPED_TRACE(pdf.toStdString());
            // Page 1: the contents under the default header (no cover).
            const auto header = WordBox(pdf, 1, "HEADEREND");
            const auto body = WordBox(pdf, 1, "Table");
            EXPECT_GT(header.first, 0) << "the header's last line isn't on the page";
            EXPECT_GT(body.first, 0);
            // pdftotext's boxes are the font's ascent and descent: the lines of a paragraph
            // without added spacing overlap by a point or two.
            EXPECT_LE(header.second, body.first + 2);
            // The header starts where the template puts it: its distance, or the margin.
            const auto first = WordBox(pdf, 1, "first");
            EXPECT_GE(first.first, std::min(c.headerFromTop, 80) * 0.75 - 1);
        }
    }
}

// "heading 1" carries the look of the level's headings: restyled in styles.xml to 20 pt
// red, every level-1 heading is 20 pt red in LibreOffice's layout.
TEST_F(ReportParts, RestylingHeadingOneRestylesEveryLevelOneHeading)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty() || QStandardPaths::findExecutable("pdftocairo").isEmpty())
        GTEST_SKIP() << "LibreOffice or poppler missing";
    const char* kRestyle = R"py(
import re, sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
zin = zipfile.ZipFile(src)
zout = zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename)
    if item.filename == 'word/styles.xml':
        text = data.decode('utf-8')
        m = re.search(r'<w:style [^>]*w:styleId="Heading1".*?</w:style>', text, re.S)
        style = re.sub(r'<w:rPr>.*?</w:rPr>', '', m.group(0), flags=re.S)
        style = style.replace('</w:style>', '<w:rPr><w:color w:val="FF0000"/><w:sz w:val="40"/><w:szCs w:val="40"/></w:rPr></w:style>')
        data = text.replace(m.group(0), style).encode('utf-8')
    zout.writestr(item, data)
zout.close()
)py";
    // The RTF's "heading 1" holds the level's 14 pt too, as its headings' runs repeat it.
    const QString rtf = QString::fromLatin1(mlrtest::ReadFile(Out("LogoRtf.rtf")));
    const QRegularExpression headingOne(R"(\{\\s1\\outlinelevel0[^;{}]*\\fs28[^;{}]* heading 1;\})");
    EXPECT_TRUE(headingOne.match(rtf).hasMatch()) << rtf.left(rtf.indexOf("\\viewkind")).toStdString();

    const QString restyled = s_keep->filePath("restyle/Restyled.docx");
    QDir().mkpath(s_keep->filePath("restyle"));
    const auto py = mlrtest::RunProgram("python3", {"-c", kRestyle, Out("LogoDocx.docx"), restyled});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    const auto office = mlrtest::RunOffice({"--convert-to", "pdf", "--outdir", s_keep->filePath("restyle"), restyled});
    ASSERT_EQ(office.exitCode, 0) << office.err.toStdString();
    const QString pdf = s_keep->filePath("restyle/Restyled.pdf");
    // Page 1 is the cover, 2 the contents (which name the headings too); each topic has a page.
    for (int page = 3; page <= 5; ++page) {
        const QString caption = page == 3 ? "Intro" : page == 4 ? "Alphaheading" : "Betaheading";
        SCOPED_TRACE(caption.toStdString());
        const auto [top, bottom] = WordBox(pdf, page, caption);
        ASSERT_GT(top, 0);
        // Boxes are the font's ascent to descent: against the 10 pt text below it the
        // heading's is twice as tall.
        const auto [textTop, textBottom] = WordBox(pdf, page, "text.");
        ASSERT_GT(textTop, 0);
        EXPECT_NEAR((bottom - top) / (textBottom - textTop), 2.0, 0.15);
        const QString png = s_keep->filePath(QString("restyle/page%1").arg(page));
        const auto r = mlrtest::RunProgram("pdftocairo", {"-png", "-r", "72", "-singlefile", "-f", QString::number(page), "-l",
                                                          QString::number(page), pdf, png});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QImage image(png + ".png");
        int red = 0, dark = 0;
        for (int y = int(top); y <= int(bottom); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
                dark += c.red() < 90 && c.green() < 90 && c.blue() < 90;
            }
        EXPECT_GT(red, 20);
        EXPECT_LT(dark, red / 10) << "the heading isn't red throughout";
    }
}
