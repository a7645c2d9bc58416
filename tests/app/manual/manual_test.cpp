// The manual the build wrote into build/bin: "Manulore User Manual.chm" and manual/.
#include "app/manual/ManualSource.h"
#include "gui/shell/MlrActionTable.h"
#include "gui/shell/MlrHelp.h"
#include "tests/libs/generation/search/SearchPage.h"
#include "tests/support/ChromiumFrames.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QString Bin(const QString& aRelative) { return QDir(mlrtest::BinDir()).filePath(aRelative); }
QString Chm() { return Bin(QStringLiteral("Manulore User Manual.chm")); }
QString Web() { return Bin(QStringLiteral("manual")); }

// Reads the manual's source on the first call and hands the same object to each later caller, so
// the tree is parsed once. If the read throws, the static stays unset and the next call tries
// again.
const mlr::manual::ManualSource& Source()
{
    static const mlr::manual::ManualSource source = mlr::manual::ReadManualSource(mlrtest::SourceDir() + QStringLiteral("/app/manual"));
    return source;
}

QString Text(const QString& aFile) { return QString::fromUtf8(mlrtest::ReadFile(aFile)); }

// The words of a caption as the comparison takes them: lower case, a plural "s" dropped.
QSet<QString> Words(const QString& aText)
{
    // A set, so neither word order nor repeats count: "Project Options" becomes {project, option}.
    QSet<QString> words;
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9]+"));
    for (auto it = word.globalMatch(aText); it.hasNext();) {
        QString w = it.next().captured().toLower();
        // Words of up to three letters keep their s, so "css" stays whole while "tags" becomes
        // "tag". The cut knows no grammar ("address" gives "addres"), which doesn't matter as both
        // sides of the comparison go through it.
        if (w.size() > 3 && w.endsWith(QLatin1Char('s')))
            w.chop(1);
        words.insert(w);
    }
    return words;
}

// The captions of the CHM's table of contents, unpacked by chmlib's extract_chmLib.
QStringList ChmContents()
{
    QTemporaryDir dir;
    const auto r = mlrtest::RunProgram(QStringLiteral("extract_chmLib"), {Chm(), dir.path()});
    if (r.exitCode != 0)
        return {};
    QStringList captions;
    QDirIterator it(dir.path(), {QStringLiteral("*.hhc")}, QDir::Files, QDirIterator::Subdirectories);
    // Takes the value of each param whose name is "Name"; an entry's other params, such as
    // "Local", are passed over.
    static const QRegularExpression name(QStringLiteral("<param\\s+name=\"Name\"\\s+value=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    while (it.hasNext())
        for (auto m = name.globalMatch(Text(it.next())); m.hasNext();)
            captions << m.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return captions;
}

} // namespace

TEST(BuiltManual, TheBuildWroteTheChmAndTheWebSiteWithAPagePerTopic)
{
    ASSERT_TRUE(QFileInfo(Chm()).isFile()) << Chm().toStdString();
    ASSERT_TRUE(QFileInfo(Web() + QStringLiteral("/index.html")).isFile());
    // A floor, so that a source that lost its topics can't pass by giving the loops nothing to
    // check.
    EXPECT_GE(Source().topics.size(), 60u);
    for (const auto& t : Source().topics) {
        const QString page = Text(Web() + QLatin1Char('/') + t.helpId + QStringLiteral(".html"));
        EXPECT_TRUE(page.contains(t.caption.toHtmlEscaped())) << t.helpId.toStdString();
    }

    // chmlib lists every topic's page.
    const auto listing = mlrtest::RunProgram(QStringLiteral("enum_chmLib"), {Chm()});
    ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    QSet<QString> listed;
    // Only what follows the last slash is kept, trimmed of blanks and a carriage return: a line
    // ending in "/vacuum.html" gives "vacuum.html". Lines without a slash are passed over.
    for (const QString& line : QString::fromUtf8(listing.out).split(QLatin1Char('\n')))
        if (const qsizetype slash = line.lastIndexOf(QLatin1Char('/')); slash >= 0)
            listed.insert(line.mid(slash + 1).trimmed());
    for (const auto& t : Source().topics)
        EXPECT_TRUE(listed.contains(t.helpId + QStringLiteral(".html"))) << t.helpId.toStdString() << " not in the CHM";
}

// Every href and src of every page that stays on the disk leads to a file that is there,
// and a fragment to an id or a name on that page.
TEST(BuiltManual, TheWebManualHasNoBrokenLocalLink)
{
    // Works in two passes: the first parses all the .html files and gathers their ids and links,
    // since a link may lead to a page read later; the second resolves each link against its page's
    // folder. Links with a scheme or a leading // are skipped, and an empty path, as in "#top",
    // means the page itself. A fragment is checked only when the target is one of the parsed
    // pages. A broken link is printed and makes the exit code 1.
    const char* script = R"PY(
import os, sys, urllib.parse
from html.parser import HTMLParser
root = sys.argv[1]
class Page(HTMLParser):
    def __init__(self):
        super().__init__(); self.links = []; self.ids = set()
    def handle_starttag(self, tag, attrs):
        for k, v in attrs:
            if k in ('id', 'name') and v: self.ids.add(v)
            if k in ('href', 'src') and v: self.links.append(v)
pages = {}
for folder, _, files in os.walk(root):
    for f in files:
        if f.endswith('.html'):
            p = Page(); p.feed(open(os.path.join(folder, f), encoding='utf-8').read())
            pages[os.path.normpath(os.path.join(folder, f))] = p
checked = broken = 0
for path, page in sorted(pages.items()):
    for link in page.links:
        u = urllib.parse.urlsplit(link)
        if u.scheme or link.startswith('//'): continue
        target = os.path.normpath(os.path.join(os.path.dirname(path), urllib.parse.unquote(u.path))) if u.path else path
        checked += 1
        if not os.path.exists(target) or (u.fragment and target in pages and u.fragment not in pages[target].ids):
            broken += 1; print('broken: %s -> %s' % (os.path.relpath(path, root), link))
print('checked %d' % checked)
sys.exit(1 if broken else 0)
)PY";
    const auto r = mlrtest::RunProgram(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), Web()});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("checked ")) << r.out.toStdString();
    // An empty folder has no broken link either, so a run that checked nothing counts as a
    // failure.
    EXPECT_FALSE(r.out.contains("checked 0\n"));
}

TEST(BuiltManual, ItsSearchFindsTheTopicsOfAWord)
{
    const struct {
        const char* word;
        const char* page;
    } cases[] = {{"tags", "build-tags.html"}, {"vacuum", "vacuum.html"}};
    for (const auto& c : cases) {
        // Starts as true so that the check below fails unless the search clears it.
        bool none = true;
        const QString listed = searchtest::Listed(Web() + QStringLiteral("/search.html"), QStringLiteral("q=") + QLatin1String(c.word), none);
        EXPECT_FALSE(none) << c.word;
        EXPECT_TRUE(listed.split(QLatin1Char(' ')).contains(QLatin1String(c.page))) << c.word << ": " << listed.toStdString();
    }
}

// The captions of the windows: those of the commands that open one and every title a
// window of the program sets; each is in the contents (all its words in one entry).
TEST(BuiltManual, ItsContentsHoldEveryWindowCaption)
{
    QStringList captions;
    QStringList actions{QStringLiteral("actnNewProject"), QStringLiteral("actnProjectOptions"), QStringLiteral("actnGenerate")};
    for (const char* name : MlrWindowActionNames())
        actions << QLatin1String(name);
    for (const TMlrActionDef& def : MlrActionTable())
        if (actions.contains(QLatin1String(def.name)))
            captions << QString::fromUtf8(def.caption);
    // Each table row whose name is wanted adds one caption, so a name without a row leaves the
    // captions one short. This has to come before the window titles are added to the same list.
    EXPECT_EQ(captions.size(), actions.size()) << "a window command is missing from the action table";
    // Matches only a title given as one plain literal that closes the call:
    // setWindowTitle(tr("Import")) yields Import, while a variable or a literal followed by
    // .arg(...) is passed over, having no fixed caption to look up.
    static const QRegularExpression title(QStringLiteral("setWindowTitle\\((?:tr|Tr|QStringLiteral)\\(\"([^\"]+)\"\\)\\)"));
    for (const char* folder : {"gui/shell", "gui/generation", "gui/editor/dialogs", "gui/import"}) {
        QDirIterator it(mlrtest::SourceDir() + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            for (auto m = title.globalMatch(Text(it.next())); m.hasNext();)
                captions << m.next().captured(1);
    }
    EXPECT_GT(captions.size(), 40);
    const QStringList contents = ChmContents();
    // One entry per topic. This also stops the test when ChmContents gave back its empty list
    // after a failed unpacking, rather than reporting each caption as missing.
    ASSERT_EQ(contents.size(), static_cast<int>(Source().topics.size()));
    for (const QString& caption : captions) {
        const QSet<QString> words = Words(caption);
        // Asks for a superset: the entry may have more words than the caption, but words spread
        // over two entries don't count.
        const bool found = std::any_of(contents.begin(), contents.end(), [&](const QString& entry) { return Words(entry).contains(words); });
        EXPECT_TRUE(found) << "no entry of the contents for \"" << caption.toStdString() << "\"";
    }
}

// The help contexts the program opens are those the manual's topics carry, both ways, and
// each has its page.
TEST(BuiltManual, TheProgramsHelpContextsAreTheManuals)
{
    std::map<int, QString> manual;
    for (const auto& t : Source().topics)
        if (t.helpContext > 0)
            manual[t.helpContext] = t.helpId;
    std::map<int, QString> program;
    for (const TMlrHelpTopic& t : MlrHelpTopics())
        program[t.context] = QString::fromLatin1(t.helpId);
    // Comparing whole maps covers both directions at once: a context known to one side only fails,
    // and so does one that leads to two different help ids.
    EXPECT_EQ(program, manual);
    for (const TMlrWindowHelp& w : MlrWindowHelpContexts())
        EXPECT_TRUE(program.count(w.context)) << w.objectName;
    // The folder outlives this call and decides where MlrHelpWebPage looks, so it is set before
    // the pages are asked for and taken out again at the end, for the sake of later tests in the
    // same process.
    MlrSetHelpFolder(mlrtest::BinDir());
    for (const auto& [context, helpId] : program)
        EXPECT_EQ(QFileInfo(MlrHelpWebPage(context)).fileName(), helpId + QStringLiteral(".html")) << context;
    EXPECT_EQ(MlrHelpWebPage(0), QDir(mlrtest::BinDir()).filePath(QStringLiteral("manual/index.html")));
    MlrSetHelpFolder(QString());
}

// The console chapter quotes the program's own usage text, and the README's Running
// section names every option of the build command.
TEST(BuiltManual, TheConsoleChapterAndTheReadmeAgreeWithTheUsageText)
{
    // A home of its own for the run, to keep it away from the settings of whoever runs the test.
    QTemporaryDir home;
    const QStringList env{QStringLiteral("HOME=") + home.path(), QStringLiteral("XDG_CONFIG_HOME=") + home.path()};
    const auto usage = mlrtest::RunProgram(Bin(QStringLiteral("mlr5")), {QStringLiteral("build"), QStringLiteral("-h")}, env);
    ASSERT_EQ(usage.exitCode, 0);
    // The page keeps the text's blanks as no-break spaces, so the columns stay aligned.
    const QString page = Text(Web() + QStringLiteral("/console-build-options.html")).replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    const QString readme = Text(mlrtest::SourceDir() + QStringLiteral("/README.md"));
    // mid takes a start and a length, and the length is the distance between the two headings, so
    // "## What works today" has to stay behind "## Running" in the README.
    const QString running = readme.mid(readme.indexOf(QStringLiteral("## Running")), readme.indexOf(QStringLiteral("## What works today")) -
                                                                                         readme.indexOf(QStringLiteral("## Running")));
    // Turned on by the "command options" line; options listed above it are compared with the
    // manual but not with the README.
    bool commandOptions = false;
    int options = 0;
    // One blank, then the dash: a line that starts an option matches, a deeper indented one
    // doesn't. " -only=" gives "-only".
    static const QRegularExpression option(QStringLiteral("^ (-[a-z]+)\\b"));
    for (const QString& line : QString::fromUtf8(usage.out).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("command options")))
            commandOptions = true;
        if ((line.startsWith(QLatin1String("usage :")) || line.startsWith(QLatin1Char(' '))) && !line.trimmed().isEmpty()) {
            // The line must fill the whole text between a > and a <, so its leading blanks and
            // columns have to agree too, not just its words.
            EXPECT_TRUE(page.contains(QLatin1Char('>') + line.toHtmlEscaped() + QLatin1Char('<')))
                << "the manual doesn't quote \"" << line.toStdString() << "\"";
        }
        const QRegularExpressionMatch m = option.match(line);
        if (m.hasMatch() && commandOptions && m.captured(1) != QLatin1String("-help")) { // "-h" in the README
            ++options;
            // The character after the name is part of the match, so that a longer option with the
            // same beginning can't stand in for it: "-logs" in the README wouldn't do for "-log".
            EXPECT_TRUE(running.contains(m.captured(1) + QLatin1Char('=')) || running.contains(m.captured(1) + QLatin1Char(' ')) ||
                        running.contains(m.captured(1) + QLatin1Char('`')))
                << "the README's Running section doesn't name " << m.captured(1).toStdString();
        }
    }
    EXPECT_GT(options, 5);
    EXPECT_TRUE(running.contains(QStringLiteral("manual/index.html")));
}

// Three pages as a browser shows them, kept for a person to look at (the start page only
// leads on to the welcome page), from one Chromium run.
TEST(BuiltManual, ThreePagesInChromium)
{
    const char* const names[] = {"welcome", "generate-window", "keyboard-shortcuts"};
    QList<mlrtest::Frame> frames;
    for (const char* name : names)
        frames << mlrtest::Frame{QUrl::fromLocalFile(Web() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".html")).toString(), 1280, 900};
    QTemporaryDir dir;
    const mlrtest::FramedRun r = mlrtest::ScreenshotFrames(frames, {QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile"))});
    // Stops here when the shot doesn't have the window's size, since the loop below indexes
    // r.pages by frame.
    ASSERT_EQ(r.shot.size(), r.window) << r.run.err.toStdString();
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QImage& image = r.pages[i];
        const char* name = names[i];
        EXPECT_EQ(image.size(), QSize(1280, 900));
        // A page that shows something: more than one colour.
        QSet<QRgb> colours;
        // Every seventh pixel in both directions is enough to tell: 183 by 129 samples for 1280 by
        // 900, instead of over a million reads.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 10) << name;
        EXPECT_FALSE(mlrtest::SaveArtifact(image, QStringLiteral("manual_") + QLatin1String(name)).isEmpty());
    }
}

// A fault in the manual's source names its file and line, so a broken manual fails the
// build with a message its author can act on.
TEST(ManualSource, AFaultNamesItsFileAndLine)
{
    const struct {
        const char* tree;
        const char* topic; // topics/a.txt
        const char* expected;
    } cases[] = {
        {"a\n", "A\n\ntext\n", "no \"title:\" line"},
        {"title: T\na\n    b\n", "A\n\ntext\n", "tree.txt:3: \"b\" skips a level"},
        {"title: T\nA b\n", "", "tree.txt:2: a help id is lower-case letters"},
        {"title: T\na\na\n", "A\n\ntext\n", "tree.txt:3: \"a\" is named twice"},
        {"title: T\nkeywords\n", "", "tree.txt:2: \"keywords\" is the name of one of the web build's own pages"},
        {"title: T\nb\n", "A\n\ntext\n", "b.txt: can't be read"},
        {"title: T\na\n", "A\ncolour: red\n\ntext\n", "a.txt:2: unknown key \"colour\""},
        {"title: T\na\n", "A\ncontext: x\n\ntext\n", "a.txt:2: the help context is a number from 1 to 999"},
        {"title: T\na\n", "A\n\n", "a.txt: the topic has no text"},
        {"title: T\na\n", "\n\ntext\n", "a.txt:1: the first line is the topic's caption"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        // Made even when no topic is written; opening a QFile for writing doesn't create missing
        // folders.
        QDir(dir.path()).mkpath(QStringLiteral("topics"));
        // ASSERT_TRUE can be used here because the lambda returns nothing; a failure leaves only
        // the lambda, and the case goes on.
        auto write = [&](const QString& aName, const char* aText) {
            QFile f(dir.filePath(aName));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(aText);
        };
        write(QStringLiteral("tree.txt"), c.tree);
        if (*c.topic)
            write(QStringLiteral("topics/a.txt"), c.topic);
        try {
            mlr::manual::ReadManualSource(dir.path());
            ADD_FAILURE() << "accepted: " << c.tree;
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.expected))) << e.what() << " / " << c.expected;
        }
    }
}
