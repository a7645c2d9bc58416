// What Word documents need of the DOCX and report RTF writers: one bookmark name form for
// bookmarks and the links to them, each bookmark once, no link to a place the document
// lacks, floating pictures anchored at their side, bitmaps kept as bitmaps. Read back with
// Python's zipfile and xml.etree.
#include "libs/platform/richtext/RichDocxWriter.h"
#include "libs/platform/richtext/RichRtfWriter.h"

#include "tests/gui/platform/richtext/PagerFixture.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// Every XML and relationship part is parsed before anything is counted, so a malformed part
// raises, Python exits nonzero and the exit code check in WriteAndRead fails the test. A hyperlink
// without a w:anchor attribute gives None, which arrives in the JSON as null.
const char* kFacts = R"py(
import json, sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
WP = '{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}'
z = zipfile.ZipFile(sys.argv[1])
for n in z.namelist():
    if n.endswith('.xml') or n.endswith('.rels'):
        ET.fromstring(z.read(n))
doc = ET.fromstring(z.read('word/document.xml'))
anchors = []
for a in doc.iter(WP + 'anchor'):
    h = a.find(WP + 'positionH/' + WP + 'align')
    anchors.append([h.text if h is not None else '', a.find(WP + 'wrapSquare') is not None])
print(json.dumps({
    'media': [n for n in z.namelist() if n.startswith('word/media/')],
    'bookmarks': [b.get(W + 'name') for b in doc.iter(W + 'bookmarkStart')],
    'links': [h.get(W + 'anchor') for h in doc.iter(W + 'hyperlink')],
    'floating': anchors,
    'inline': len(list(doc.iter(WP + 'inline'))),
    'types': z.read('[Content_Types].xml').decode(),
}))
)py";

// A document with the same checkpoint twice, links to it, to a place it lacks and to the
// web, a picture at each side and a BMP inline.
void Fill(PagedDocument& d)
{
    // The name holds a hyphen and spaces on purpose: neither belongs in a Word bookmark name, so
    // the writers have to turn it into Step_1_of_2, here and in the link below.
    d.Paragraph(QStringLiteral("First place."), 0, false, QStringLiteral("Step-1 of 2"));
    d.Paragraph(QStringLiteral("Again the same name."), 0, false, QStringLiteral("Step-1 of 2"));
    d.Paragraph(QStringLiteral("Links: "));
    // The leading # makes the target a place in this document. The link gives the name as it was
    // entered, so it works only if it is converted the same way as the bookmark.
    d.Run(QStringLiteral("there"), 0, QStringLiteral("#Step-1 of 2"));
    d.Run(QStringLiteral(" nowhere"), 0, QStringLiteral("#Missing"));
    d.Run(QStringLiteral(" web"), 0, QStringLiteral("https://example.org/"));
    d.Picture(40, 30, true, {}, PicturePlacement::Left);
    d.Paragraph(QStringLiteral("Beside the pictures."));
    d.Picture(40, 30, false, {}, PicturePlacement::Right);
    // Built by hand so that the picture data is a BMP. No placement is set, which makes this the
    // one picture that stays in the text line.
    RichItem bmp;
    bmp.kind = RichItemKind::Picture;
    bmp.styleNo = kPictureStyleNo;
    bmp.picture.data = PngBytes(7, 5, "BMP");
    d.Add(bmp, true);
}

// Python reads what the writer wrote into the fixture's folder.
class DocxForWord : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests never start an
    // empty program name.
    void SetUp() override
    {
        python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            GTEST_SKIP() << "python3 missing";
    }
    // Writes the view's document; what the script prints about it.
    QByteArray WriteAndRead(const char* script, const char* name)
    {
        // EXPECT is used because ASSERT macros need a function returning void. After a failed
        // write or script the caller therefore still gets whatever was printed, and its own
        // comparisons fail as well. With -c the script finds the path in sys.argv[1].
        const RichHooks none;
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(DocxWriter(view.Document(), view.Style(), none, {}).Write(path));
        const auto r = mlrtest::RunProgram(python, {"-c", QString::fromUtf8(script), path});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out;
    }
    QString python;
    // Each test gets its own fixture and so its own folder, which is deleted with the fixture.
    QTemporaryDir dir;
    // WriteAndRead writes this view's document, so a test fills it through a PagedDocument before
    // calling.
    ReportHelper view;
};

} // namespace

TEST(WordBookmarkName, LettersDigitsAndUnderscoresWithinForty)
{
    // Each character that is not a letter, digit or underscore becomes one underscore, and
    // neighbours are not merged: the space and the bracket in "1 (ü" give two. Letters outside
    // ASCII stay, and a name of exactly 40 characters is not shortened.
    const struct {
        QString name, expected;
    } cases[] = {
        {"My anchor", "My_anchor"},
        {"_topic_install-steps", "_topic_install_steps"},
        {QString::fromUtf8("Étape 2.1 (ü)"), QString::fromUtf8("Étape_2_1__ü_")},
        {QString(40, 'a'), QString(40, 'a')},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordBookmarkName(c.name), c.expected) << c.name.toStdString();
    // Longer names keep their start, stay 40 long and stay apart when only their ends differ.
    const QString a = QString(50, 'x') + "-one", b = QString(50, 'x') + "-two";
    EXPECT_EQ(WordBookmarkName(a).size(), kWordBookmarkMax);
    // Both names are 54 characters long and differ only after the 51st, so a plain cut at 40 would
    // make them equal. Asking for just 30 characters of the start leaves ten for whatever tells
    // them apart.
    EXPECT_TRUE(WordBookmarkName(a).startsWith(QString(30, 'x')));
    EXPECT_NE(WordBookmarkName(a), WordBookmarkName(b));
    // Equal text must give an equal result, or a link would miss its bookmark.
    EXPECT_EQ(WordBookmarkName(a), WordBookmarkName(QString(a)));
    EXPECT_EQ(WordBookmarkName(WordBookmarkName(a)).size(), kWordBookmarkMax);
}

TEST_F(DocxForWord, BookmarksOnceLinksOnlyToThemFloatingAndBitmapPictures)
{
    PagedDocument d(view);
    Fill(d);
    // If the script printed nothing usable, this is an empty object and the checks below fail
    // without crashing.
    const QJsonObject facts = QJsonDocument::fromJson(WriteAndRead(kFacts, "word.docx")).object();
    // Two paragraphs carry the name but Word needs bookmark names to be unique, so one bookmark is
    // expected.
    EXPECT_EQ(facts["bookmarks"].toArray(), QJsonArray({"Step_1_of_2"}));
    // The link to the missing place is plain text; the web link has no anchor.
    EXPECT_EQ(facts["links"].toArray(), QJsonArray({"Step_1_of_2", QJsonValue()}));
    // Each pair is the horizontal alignment and whether text wraps around the picture in a square.
    EXPECT_EQ(facts["floating"].toArray(), QJsonArray({QJsonArray({"left", true}), QJsonArray({"right", true})}));
    EXPECT_EQ(facts["inline"].toInt(), 1);
    QStringList media;
    for (const QJsonValue& m : facts["media"].toArray())
        media << m.toString();
    // The number counts on across file types, in document order: left picture, right picture, then
    // the bitmap.
    EXPECT_EQ(media, QStringList({"word/media/image1.png", "word/media/image2.png", "word/media/image3.bmp"}));
    // A package part needs a content type, so storing a .bmp file also means declaring its
    // extension.
    EXPECT_TRUE(facts["types"].toString().contains("Extension=\"bmp\" ContentType=\"image/bmp\""));
}

TEST(RtfForWord, ReportBookmarksOnceLinksOnlyToThemAndBitmapsAsDib)
{
    ReportHelper view;
    PagedDocument d(view);
    Fill(d);
    const RichHooks none;
    // The same document is written twice; only the treatment of the bitmap may differ between the
    // passes.
    for (const bool dib : {false, true}) {
        RtfWriteOptions options;
        options.section = true;
        options.bitmapsAsDib = dib;
        const QByteArray rtf = RtfWriter(view.Document(), view.Style(), none, options).Write();
        EXPECT_EQ(rtf.count("{\\*\\bkmkstart Step_1_of_2}"), 1);
        // After C++ unescaping the text is \\l, the RTF spelling of the field switch \l, which
        // marks a target inside the document.
        EXPECT_TRUE(rtf.contains("HYPERLINK \\\\l \"Step_1_of_2\""));
        // The visible text of that run is "nowhere", so the word "Missing" could only come from a
        // link that was written after all.
        EXPECT_FALSE(rtf.contains("Missing"));
        EXPECT_TRUE(rtf.contains("HYPERLINK \"https://example.org/\""));
        EXPECT_EQ(rtf.contains("\\dibitmap0"), dib);
        // Without the option all three pictures are PNG. With it the bitmap leaves that count and
        // two remain.
        EXPECT_EQ(rtf.count("\\pngblip"), dib ? 2 : 3);
    }
    // Outside a report the names stay as they are.
    const QByteArray plain = RtfWriter(view.Document(), view.Style(), none, {}).Write();
    // With default options nothing is renamed or dropped, so both paragraphs keep their bookmark.
    EXPECT_EQ(plain.count("{\\*\\bkmkstart Step-1 of 2}"), 2);
}

TEST_F(DocxForWord, StyleTemplatesInUseAreStylesByName)
{
    // The templates must be in place before the lookups by name, whose ids the two styles then
    // refer to.
    view.Style().AssignStyleTemplates(StyleTemplateSet::BuiltIn());
    const StyleTemplate* quote = view.Style().StyleTemplates().FindByName("Quote");
    const StyleTemplate* strong = view.Style().StyleTemplates().FindByName("Strong");
    ASSERT_TRUE(quote && strong);
    ParaStyle quoted;
    quoted.styleTemplateId = quote->id;
    TextStyle bold;
    bold.bold = true;
    bold.styleTemplateId = strong->id;
    PagedDocument d(view);
    d.Paragraph("A quote.", view.Style().FindOrAddPara(quoted));
    d.Run(" Strong words.", view.Style().FindOrAddText(bold));
    d.Paragraph("Plain.");
    // References are looked up among the styles defined in styles.xml, so an id without a
    // definition raises KeyError and fails the run. Printing type and name keeps the test
    // independent of the ids the writer picks.
    const char* read = R"py(
import sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
styles = {s.get(W + 'styleId'): (s.get(W + 'type'), s.find(W + 'name').get(W + 'val'))
          for s in ET.fromstring(z.read('word/styles.xml')).iter(W + 'style')}
doc = ET.fromstring(z.read('word/document.xml'))
for p in doc.iter(W + 'p'):
    ps = p.find(W + 'pPr/' + W + 'pStyle')
    rs = [r.get(W + 'val') for r in p.iter(W + 'rStyle')]
    print(styles[ps.get(W + 'val')] if ps is not None else None, [styles[r] for r in rs])
)py";
    // One line per paragraph: the run shares the first paragraph with the quote, and the plain one
    // has neither a paragraph style nor a character style.
    EXPECT_EQ(WriteAndRead(read, "styles.docx").trimmed().toStdString(), "('paragraph', 'Quote') [('character', 'Strong')]\nNone []");
}
