// "mlr5 sample.mlr build" of the sample's html build through a template that prints every
// piece: Python's html.parser finds each piece balanced, starting with a block of its own
// topic; every generated topic has one, the ones the build's tags leave out none. And a code
// template that reads and stores pictures through the script API.
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/platform/html/MlrHtmlUtils.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void WriteText(const QString& aPath, const QByteArray& aText)
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aText);
}

QString Sqlite(const QString& aProject, const QString& aSql)
{
    const auto r = mlrtest::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), aProject, aSql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// "mlr5 <project> build -s -only=<build> ..." with the user template folder set for the run.
mlrtest::ProcessResult RunBuild(const QString& aProject, const QStringList& aBuilds, const QString& aUserTemplates, const QStringList& anEnv)
{
    const auto userTemplates = [](const QString& aFolder) {
        TMlrCliOptionsSettings settings(nullptr, nullptr);
        settings.SetTemplatesUserPath(aFolder);
        settings.SaveToRegistry();
    };
    userTemplates(aUserTemplates);
    QStringList args = {aProject, QStringLiteral("build"), QStringLiteral("-s")};
    for (const QString& build : aBuilds)
        args << QStringLiteral("-only=") + build;
    auto result = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")), args, anEnv, 300000);
    userTemplates(QString());
    return result;
}

// The sample made by make_sample, its Web build run through a user template of one script.
struct SampleRun {
    QTemporaryDir keep, tmp, runtime;
    QString project = keep.filePath(QStringLiteral("sample.mlr"));
    QStringList env = {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(),
                       QStringLiteral("QT_QPA_PLATFORM=")};
    QString out = keep.filePath(QStringLiteral("out/web.html"));

    mlrtest::ProcessResult Make() { return mlrtest::MakeSample(project); }

    mlrtest::ProcessResult Build(const QString& aTemplate, const QByteArray& anInfo, const QString& aScriptName, const QByteArray& aScript)
    {
        const auto made = Make();
        if (made.exitCode != 0)
            return made;
        const QString user = keep.filePath(QStringLiteral("templates"));
        const QString folder = user + QStringLiteral("/html/") + aTemplate.toLower() + QLatin1Char('/');
        WriteText(folder + QStringLiteral("template.info"), anInfo);
        WriteText(folder + aScriptName, aScript);
        Sqlite(project, QStringLiteral("UPDATE builds SET template = '%1', output = '%2' WHERE name = 'Web';").arg(aTemplate, out));
        return RunBuild(project, {QStringLiteral("Web")}, user, env);
    }
};

const char* kCheck = R"PY(import glob, os, re, sys
from html.parser import HTMLParser
VOID = {'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr'}
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.stack, self.faults, self.first = [], [], None
    def handle_starttag(self, tag, attrs):
        if self.first is None: self.first = tag
        if tag not in VOID: self.stack.append(tag)
    def handle_startendtag(self, tag, attrs):
        if self.first is None: self.first = tag
    def handle_endtag(self, tag):
        if self.first is None: self.first = '/' + tag
        if tag in VOID: return
        if not self.stack or self.stack[-1] != tag: self.faults.append('</%s> with %s open' % (tag, self.stack))
        else: self.stack.pop()
pieces = sorted(glob.glob(os.path.join(sys.argv[1], '*.txt')))
for f in pieces:
    text = open(f, encoding='utf-8').read()
    p = P(); p.feed(text); p.close()
    name = os.path.basename(f)[:-4]
    if p.faults or p.stack: print('unbalanced', name, p.faults, p.stack)
    if text == '': continue # a topic without content (a link to a web page)
    if not text.startswith('<') or text.startswith('</'): print('stray start', name, repr(text[:40]))
    if p.first not in ('p', 'table', 'ul', 'ol', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6'): print('first', name, p.first)
    for href in re.findall(r'href="([^"]*)"', text):
        if href.startswith('topiclink') or (href.endswith('.html') and not href.startswith('http')): print('link', name, href)
print('pieces', len(pieces))
)PY";

TEST(HtmlSampleBuild, EveryPieceOfTheSampleIsBalancedAndItsOwnTopics)
{
    SampleRun sample;
    const QString& project = sample.project;
    const QString& out = sample.out;
    const auto run = sample.Build(QStringLiteral("Pieces"), "[config]\nname=Pieces\nextension=html\nlinkformattopic=%topicid%.htm\n",
              QStringLiteral("pieces.pas.txt"),
              "<% var t: string;\nbegin\n  MlrGeneratorInfo.CurrentFile := 'style.css';\n  Write(MlrProjects.GetProjectCssContent);\n"
              "  t := MlrTopicsEx.GetTopicNextGenerated(MlrTopics.GetProjectTopic, false);\n  while t <> '' do\n  begin\n"
              "    MlrGeneratorInfo.CurrentFile := t + '.txt';\n    Write(MlrTopics.GetTopicContentAsHtml(t));\n"
              "    t := MlrTopicsEx.GetTopicNextGenerated(t, false);\n  end;\nend; %>");
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QString folder = QFileInfo(out).absolutePath();

    const auto checked = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kCheck), folder});
    ASSERT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    const QString report = QString::fromUtf8(checked.out).trimmed();
    // Topics the Web build's tags (online, beta) leave out: those whose tags are all others.
    const QString expected = Sqlite(project, QStringLiteral(
        "SELECT COUNT(*) FROM topics t WHERE t.idparent IN (SELECT idtopics FROM topics) AND (NOT EXISTS (SELECT 1 FROM topics_tags x "
        "WHERE x.idtopic = t.idtopics) OR EXISTS (SELECT 1 FROM topics_tags x WHERE x.idtopic = t.idtopics AND x.tagName IN ('online', "
        "'beta')));"));
    EXPECT_EQ(report.toStdString(), ("pieces " + expected).toStdString());

    const QString silent = Sqlite(project, QStringLiteral("SELECT idtopics FROM topics WHERE helpid = 'installing-silent';"));
    const QString legal = Sqlite(project, QStringLiteral("SELECT idtopics FROM topics WHERE helpid = 'legal-notices';"));
    const QString whatsNew = Sqlite(project, QStringLiteral("SELECT idtopics FROM topics WHERE helpid = 'whats-new';"));
    ASSERT_EQ(silent.size(), 32);
    EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + silent + QStringLiteral(".txt")));
    EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + legal + QStringLiteral(".txt"))); // hidden in the TOC
    // Topic links in the template's format, pictures beside the pages.
    QFile welcome(folder + QLatin1Char('/') + Sqlite(project, QStringLiteral("SELECT idtopics FROM topics WHERE helpid = 'welcome';")) +
                  QStringLiteral(".txt"));
    ASSERT_TRUE(welcome.open(QIODevice::ReadOnly));
    EXPECT_TRUE(welcome.readAll().contains(QStringLiteral("href=\"%1.htm\"").arg(whatsNew).toUtf8()));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/lib/Logo.png")).size() > 0);
    QFile css(folder + QStringLiteral("/style.css"));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    EXPECT_TRUE(css.readAll().startsWith("body {"));
}

// The text templates get from HTMLToText for the pieces of the sample, which the cut takes
// from the tokens it read: the same as gumbo's text of the piece (the search index is fed
// that text, so its search.js stays as it was). Most pieces are plain markup whose text
// was kept; a piece changed by the script is read again.
TEST(HtmlSampleBuild, TheTextOfEachPieceIsTheParsersText)
{
    SampleRun sample;
    const auto run = sample.Build(QStringLiteral("Texts"), "[config]\nname=Texts\nextension=html\n", QStringLiteral("texts.pas.txt"),
              "<% var t, piece: string;\nbegin\n"
              "  t := MlrTopicsEx.GetTopicNextGenerated(MlrTopics.GetProjectTopic, false);\n  while t <> '' do\n  begin\n"
              "    piece := MlrTopics.GetTopicContentAsHtml(t);\n"
              "    MlrGeneratorInfo.CurrentFile := t + '.piece';\n    Write(piece);\n"
              "    MlrGeneratorInfo.CurrentFile := t + '.text';\n    Write(HTMLToText(piece));\n"
              "    MlrGeneratorInfo.CurrentFile := t + '.changed';\n    Write(HTMLToText('<p>x</p>' + piece));\n"
              "    t := MlrTopicsEx.GetTopicNextGenerated(t, false);\n  end;\nend; %>");
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QString& out = sample.out;

    const auto read = [](const QString& aPath) {
        QFile f(aPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QFileInfoList pieces = QDir(QFileInfo(out).absolutePath()).entryInfoList({QStringLiteral("*.piece")});
    ASSERT_GT(pieces.size(), 20);
    int plain = 0;
    for (const QFileInfo& piece : pieces) {
        const QString html = read(piece.filePath());
        const QString base = piece.path() + QLatin1Char('/') + piece.completeBaseName();
        EXPECT_EQ(read(base + QStringLiteral(".text")).toStdString(), mlr::HTMLToText(html).toStdString()) << piece.fileName().toStdString();
        EXPECT_EQ(read(base + QStringLiteral(".changed")).toStdString(), mlr::HTMLToText(QStringLiteral("<p>x</p>") + html).toStdString());
        plain += mlr::HTMLToTextOfPlainMarkup(html).has_value() ? 1 : 0;
    }
    EXPECT_GT(plain, pieces.size() * 3 / 4) << "pieces whose text the cut could keep";
}

// Pictures through the template script API, in one "mlr5 sample.mlr build": a code template
// reads the sample's logo with MlrLibraryItemsEx.GetItemContentGraphic and prints its size,
// which Python reads from the stored PNG itself; it then stores a new picture with
// SetItemContentGraphic, and the Web build of the same run shows that one: html.parser finds
// the img, and the file it names decodes as a PNG of the new size.
QString Python(const char* aScript, const QStringList& anArgs)
{
    const auto r = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(aScript)} + anArgs);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// "<width>x<height>" of a PNG file after inflating its pixel rows, which must be as many
// bytes as the header's size and colour type ask for.
const char* kPngSize = R"PY(import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
at, idat, size = 8, b'', None
while at < len(data):
    n, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + n]
    if kind == b'IHDR':
        w, h, depth, colour = struct.unpack('>IIBB', body[:10])
        size = (w, h, depth, colour)
    elif kind == b'IDAT':
        idat += body
    at += 12 + n
w, h, depth, colour = size
channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
rows = zlib.decompress(idat)
assert len(rows) == h * (1 + (w * channels * depth + 7) // 8), 'pixel rows of the wrong size'
print('%dx%d' % (w, h))
)PY";

// The src of every img of the site's pages, one a line.
const char* kImages = R"PY(import os, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__()
        self.srcs = []
    def handle_starttag(self, tag, attrs):
        if tag == 'img': self.srcs.append(dict(attrs).get('src', ''))
for dirpath, _, names in os.walk(sys.argv[1]):
    for name in sorted(names):
        if name.endswith('.html'):
            p = P(); p.feed(open(os.path.join(dirpath, name), encoding='utf-8').read()); p.close()
            for src in p.srcs: print(os.path.relpath(os.path.join(dirpath, src), sys.argv[1]))
)PY";

TEST(ScriptGraphicsBuild, TemplateReadsTheLogoAndStoresAPictureTheWebBuildShows)
{
    SampleRun s;
    const auto made = s.Make();
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString logo = Sqlite(s.project, QStringLiteral("SELECT idlibraryitems FROM libraryitems WHERE caption = 'Logo';"));
    ASSERT_FALSE(logo.isEmpty());
    const QString stored = s.keep.filePath(QStringLiteral("logo.png"));
    Sqlite(s.project, QStringLiteral("SELECT writefile('%1', content) FROM libraryitemscontent WHERE idlibraryitems = '%2';").arg(stored, logo));
    const QString original = Python(kPngSize, {stored});
    ASSERT_TRUE(original.contains(QLatin1Char('x'))) << original.toStdString();
    ASSERT_NE(original, QStringLiteral("48x36"));

    const QString user = s.keep.filePath(QStringLiteral("templates"));
    WriteText(user + QStringLiteral("/code/pictures/template.info"), "[config]\nname=Pictures\nextension=txt\n");
    WriteText(user + QStringLiteral("/code/pictures/pictures.pas.txt"),
              "<% var g, n: TGraphic; id: string;\nbegin\n"
              "  id := MlrLibraryItems.GetItemByCaption('Logo');\n"
              "  g := MlrLibraryItemsEx.GetItemContentGraphic(id);\n"
              "  Write('logo ' + IntToStr(g.Width) + 'x' + IntToStr(g.Height) + #10);\n"
              "  n := TPngImage.Create;\n"
              "  n.SetSize(48, 36);\n"
              "  if MlrLibraryItemsEx.SetItemContentGraphic(id, n) then Write('stored' + #10);\n"
              "  if not MlrLibraryItemsEx.SetItemContentGraphic(id, nil) then Write('nil refused' + #10);\n"
              "  g.Free;\n  n.Free;\nend; %>");
    const QString code = s.keep.filePath(QStringLiteral("out-code/pictures.txt"));
    const QString web = s.keep.filePath(QStringLiteral("out-web/index.html"));
    Sqlite(s.project, QStringLiteral("UPDATE builds SET template = 'Pictures', output = '%1' WHERE name = 'Code';"
                                   "UPDATE builds SET template = '', output = '%2' WHERE name = 'Web';")
                        .arg(code, web));
    const auto run = RunBuild(s.project, {QStringLiteral("Code"), QStringLiteral("Web")}, user, s.env);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();

    EXPECT_EQ(mlrtest::ReadFile(code).toStdString(),
              ("logo " + original + "\nstored\nnil refused\n").toStdString());
    const QString site = QFileInfo(web).absolutePath();
    const QStringList images = Python(kImages, {site}).split(QLatin1Char('\n'));
    const QStringList logos = images.filter(QStringLiteral("Logo"));
    ASSERT_FALSE(logos.isEmpty()) << images.join(QLatin1Char(' ')).toStdString();
    for (const QString& src : logos)
        EXPECT_EQ(Python(kPngSize, {site + QLatin1Char('/') + src}), QStringLiteral("48x36")) << src.toStdString();
}

} // namespace
