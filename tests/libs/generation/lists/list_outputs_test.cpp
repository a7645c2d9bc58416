// The list paragraphs of two topics as each output shows them: the topics are written by
// the outside stream writer (tests/support/stream_writer.py), the program builds the Web
// site, the EPUB, the CHM, the PDF, the DOCX and the RTF of them, and readers no one here
// wrote read back each paragraph's marker and level: Python's html.parser on the pages
// (the book's through zipfile, the CHM's unpacked by chmlib), zipfile on the DOCX counting
// its numbering as Word does, poppler's pdftotext on the PDF and on LibreOffice's layout
// of the DOCX and the RTF. Every one must show what a word processor counts.
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// Two topics added to the sample, whose own topics a tag no build has keeps out of the
// builds, and an RTF build made like its Word build. "Steps": three levels of numbers,
// a plain paragraph between, a count from 7, an item without its marker, then two levels of
// bullets. "Mixture": bullets inside numbers, a second numbered list (capitals, its first
// level counting from 3) between items of the first, and items without a marker, one of
// them the first of its level.
const char* kTopics = R"PY(import sqlite3, sys, uuid
sys.path.insert(0, sys.argv[1])
from stream_writer import Topic, add_topic, editor_level
project = sys.argv[2]

steps = Topic()
numbers, bullets = steps.list_style(numbered=True), steps.list_style(numbered=False)
for text, level in (("Alpha", 0), ("Beta", 1), ("Gamma", 2), ("Delta", 1), ("Epsilon", 2), ("Third", 0)):
    steps.item(numbers, level, text)
steps.paragraph("Between")
steps.item(numbers, 0, "Restart", start=7)
steps.item(numbers, 0, "After")
steps.item(numbers, 0, "Loose", marker=False)
steps.item(numbers, 0, "Last")
for text, level in (("Fruit", 0), ("Apple", 1), ("Pear", 1), ("Greens", 0)):
    steps.item(bullets, level, text)

mixture = Topic()
first = mixture.list_style(numbered=True)
capitals = mixture.list_style(levels=[dict(editor_level(True, 0), type="upperRoman", start=3),
                                      dict(editor_level(True, 1), type="upperAlpha")])
dots = mixture.list_style(numbered=False)
mixture.item(first, 0, "One")
mixture.item(dots, 1, "Dot")
mixture.item(dots, 1, "Spot")
mixture.item(first, 0, "Two")
mixture.item(first, 1, "Sub")
mixture.item(capitals, 0, "Cap")
mixture.item(capitals, 1, "Capsub", start=5)
mixture.item(capitals, 0, "Capnext")
mixture.item(first, 0, "Three")
mixture.item(first, 1, "Aside", marker=False)
mixture.item(first, 1, "Subagain")
mixture.item(first, 1, "Note", marker=False)
mixture.item(first, 1, "Submore")
mixture.paragraph("End")

ids = (add_topic(project, "Steps", "steps", steps.to_bytes()), add_topic(project, "Mixture", "mixture", mixture.to_bytes()))
with sqlite3.connect(project) as db:
    (idproject,) = db.execute("SELECT idproject FROM projects").fetchone()
    db.execute("DELETE FROM topics_tags")
    db.execute("INSERT INTO tags (name, idproject) VALUES ('retired', ?)", (idproject,))
    db.execute("INSERT INTO topics_tags (idtopic, tagName, idproject) SELECT idtopics, 'retired', idproject FROM topics "
               "WHERE idparent IN (SELECT idtopics FROM topics) AND idtopics NOT IN (?, ?)", ids)
    rtf = uuid.uuid4().hex.upper()
    db.execute("INSERT INTO builds (idbuilds, `order`, name, kind, enabled, output, template, idproject) SELECT ?, "
               "(SELECT MAX(`order`) + 1 FROM builds), 'Rtf', kind, enabled, output, template, idproject FROM builds "
               "WHERE name = 'Word'", (rtf,))
    db.execute("INSERT INTO builds_tags (idbuild, tagName, idproject) SELECT ?, tagName, idproject FROM builds_tags "
               "WHERE idbuild = (SELECT idbuilds FROM builds WHERE name = 'Word')", (rtf,))
    db.execute("INSERT INTO buildsmeta (key, value, idbuild, idproject) VALUES ('GenerateRTFFormat', '1', ?, ?)",
               (rtf, idproject))
)PY";

// The paragraphs whose text is one of KEYS, in reading order, as [text, marker, level]:
// the marker as shown ("1.", "iv.", "" for none; any bullet as "bullet", since a page
// leaves its glyph to the browser), the level 0 to 8, -1 outside every list.
//   pages FOLDER PAGES | book EPUB PAGES | chm CHM PAGES | docx FILE | pdf FILE
const char* kRead = R"PY(import html, html.parser, json, os, re, subprocess, sys, tempfile, zipfile
import xml.etree.ElementTree as ET

kind, keys, path, pages = sys.argv[1], set(sys.argv[2].split(',')), sys.argv[3], sys.argv[4:]


def number(n, fmt):
    if n <= 0:
        return str(n)  # no letter or numeral writes it
    if fmt in ('a', 'A', 'lowerLetter', 'upperLetter'):
        text = ''
        while n > 0:
            n, r = divmod(n - 1, 26)
            text = chr(ord('a') + r) + text
    elif fmt in ('i', 'I', 'lowerRoman', 'upperRoman'):
        text = ''
        for value, letters in ((1000, 'm'), (900, 'cm'), (500, 'd'), (400, 'cd'), (100, 'c'), (90, 'xc'), (50, 'l'),
                               (40, 'xl'), (10, 'x'), (9, 'ix'), (5, 'v'), (4, 'iv'), (1, 'i')):
            while n >= value:
                text, n = text + letters, n - value
    else:
        text = str(n)
    return text.upper() if fmt in ('A', 'I', 'upperLetter', 'upperRoman') else text


def label(marker):
    marker = marker.strip()
    return 'bullet' if marker and not any(c.isalnum() for c in marker) else marker


class Page(html.parser.HTMLParser):
    """Each <li> a paragraph at its depth of lists, with the marker its list draws for it; a
    further block inside an item one without a marker at the item's level; any other block
    a paragraph outside the lists."""
    BLOCKS = ('p', 'div', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6')

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.lists, self.open = [], [], []  # open: [tag, its row or None]

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ('ol', 'ul'):
            self.lists.append({'ordered': tag == 'ol', 'type': a.get('type') or '1', 'next': int(a.get('start') or 1)})
            self.open.append([tag, None])
        elif tag == 'li' and self.lists:
            l = self.lists[-1]
            marker = 'bullet'
            if l['ordered']:
                # An item without a value takes the one after the item before it.
                n = int(a['value']) if a.get('value') is not None else l['next']
                l['next'] = n + 1
                marker = number(n, l['type']) + '.'
            if 'list-style-type:none' in (a.get('style') or '').replace(' ', ''):
                marker = ''
            row = ['', marker, len(self.lists) - 1]
            self.rows.append(row)
            self.open.append([tag, row])
        elif tag in self.BLOCKS:
            item = next((o for o in reversed(self.open) if o[0] in ('li', 'ol', 'ul')), None)
            if item is not None and item[0] == 'li' and not item[1][0].strip():
                row = item[1]  # the item's own text in a block of its own
            else:
                row = ['', '', len(self.lists) - 1 if item is not None else -1]
                self.rows.append(row)
            self.open.append([tag, row])

    def handle_endtag(self, tag):
        if not any(o[0] == tag for o in self.open):
            return
        while self.open:
            o = self.open.pop()
            if o[0] in ('ol', 'ul'):
                self.lists.pop()
            if o[0] == tag:
                break

    def handle_data(self, data):
        row = next((o[1] for o in reversed(self.open) if o[1] is not None), None)
        if row is not None:
            row[0] += data


def page_rows(text):
    p = Page()
    p.feed(text)
    p.close()
    rows = [[' '.join(r[0].split()), label(r[1]), r[2]] for r in p.rows]
    return [r for r in rows if r[0] in keys]


def docx_rows(path):
    W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
    z = zipfile.ZipFile(path)
    body = ET.fromstring(z.read('word/document.xml')).find(W + 'body')
    numbering = ET.fromstring(z.read('word/numbering.xml')) if 'word/numbering.xml' in z.namelist() else ET.Element('none')
    val = lambda e, name='val': None if e is None else e.get(W + name)
    abstract = {val(a, 'abstractNumId'): {int(val(l, 'ilvl')): l for l in a.findall(W + 'lvl')}
                for a in numbering.findall(W + 'abstractNum')}
    nums = {}
    for n in numbering.findall(W + 'num'):
        aid = val(n.find(W + 'abstractNumId'))
        levels, starts = dict(abstract.get(aid, {})), {}
        for o in n.findall(W + 'lvlOverride'):
            k = int(val(o, 'ilvl'))
            if o.find(W + 'lvl') is not None:
                levels[k] = o.find(W + 'lvl')
            if o.find(W + 'startOverride') is not None:
                starts[k] = int(val(o.find(W + 'startOverride')))
        nums[val(n, 'numId')] = (aid, levels, starts)

    def left(ppr):
        ind = None if ppr is None else ppr.find(W + 'ind')
        v = val(ind, 'left') or val(ind, 'start')
        return int(v) if v is not None else 0

    def start(levels, k):
        return int(val(levels[k].find(W + 'start')) or 1) if k in levels and levels[k].find(W + 'start') is not None else 1

    def fmt(levels, k):
        return (val(levels[k].find(W + 'numFmt')) if k in levels else None) or 'decimal'

    # A paragraph without a number stands in a list at the indent of one of its levels.
    indents = {}
    for _, levels, _ in nums.values():
        for k, l in sorted(levels.items()):
            if left(l.find(W + 'pPr')):
                indents.setdefault(left(l.find(W + 'pPr')), k)
    # As Word counts: the instances of one abstract numbering share its counters; an
    # instance's start override counts its level anew where the instance first uses it;
    # a level starts anew after any level above it unless its lvlRestart says otherwise.
    counters, overridden, rows = {}, set(), []
    for p in body.iter(W + 'p'):
        text = ''.join((t.text or '') if t.tag == W + 't' else ' ' for t in p.iter() if t.tag in (W + 't', W + 'tab'))
        key = re.sub(r'^\d+ ', '', ' '.join(text.split()))  # the print layouts number the captions
        ppr = p.find(W + 'pPr')
        numpr = None if ppr is None else ppr.find(W + 'numPr')
        num_id = val(numpr.find(W + 'numId')) if numpr is not None else None
        marker = ''
        if num_id in nums and num_id != '0':
            aid, levels, starts = nums[num_id]
            level = int(val(numpr.find(W + 'ilvl')) or 0)
            counts = counters.setdefault(aid, {})
            if level in starts and (num_id, level) not in overridden:
                overridden.add((num_id, level))
                counts[level] = starts[level]
            else:
                counts[level] = counts[level] + 1 if level in counts else start(levels, level)
            for k in [k for k in counts if k > level]:
                restart = levels[k].find(W + 'lvlRestart') if k in levels else None
                if restart is None or (int(val(restart)) != 0 and level < int(val(restart))):
                    del counts[k]
            if level in levels and fmt(levels, level) != 'none':
                shown = val(levels[level].find(W + 'lvlText')) or ''
                if fmt(levels, level) != 'bullet':
                    shown = re.sub(r'%([1-9])', lambda m: number(counts.get(int(m.group(1)) - 1, start(levels, int(m.group(1)) - 1)),
                                                                 fmt(levels, int(m.group(1)) - 1)), shown)
                marker = shown
        else:
            level = indents.get(left(ppr), -2) if left(ppr) else -1
        if key in keys:
            rows.append([key, label(marker), level])
    return rows


def pdf_rows(path):
    out = subprocess.run(['pdftotext', '-bbox', path, '-'], capture_output=True, text=True, check=True).stdout
    rows = []
    for page in re.findall(r'<page[^>]*>(.*?)</page>', out, re.S):
        lines = []
        # A word is on a line when either's middle lies within the other's height (a
        # caption's words are taller than a marker beside them).
        for m in re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">(.*?)</word>', page):
            top, bottom = float(m[1]), float(m[2])
            line = next((l for l in lines if l[0] <= (top + bottom) / 2 <= l[1] or top <= (l[0] + l[1]) / 2 <= bottom), None)
            if line is None:
                line = [top, bottom, []]
                lines.append(line)
            line[2].append((float(m[0]), html.unescape(m[3])))
        for _, _, words in sorted(lines):
            words.sort()
            if words[-1][1] not in keys:
                continue
            # The texts are single words and the markers end with a dot or are bullets: a
            # bare number before a text is the number the print layouts give a caption.
            text = len(words) - 1
            if text > 0 and words[text - 1][1].isdigit():
                text -= 1
            rows.append([words[-1][1], label(' '.join(w for _, w in words[:text])), words[text][0]])
    # Levels by indent: the least indented texts stand outside the lists, each further
    # indent one level deeper.
    steps = []
    for x in sorted(r[2] for r in rows):
        if not steps or x - steps[-1] > 1.5:
            steps.append(x)
    for r in rows:
        r[2] = max(i for i, s in enumerate(steps) if s <= r[2] + 1.5) - 1
    return rows


if kind == 'pages':
    rows = [r for p in pages for r in page_rows(open(os.path.join(path, p + '.html'), encoding='utf-8').read())]
elif kind == 'book':
    z = zipfile.ZipFile(path)
    rows = [r for p in pages for r in page_rows(z.read(next(n for n in z.namelist() if n.endswith('/' + p + '.xhtml'))).decode('utf-8'))]
elif kind == 'chm':
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(['extract_chmLib', path, folder], capture_output=True, check=True)
        rows = [r for p in pages for r in page_rows(open(os.path.join(folder, p + '.html'), encoding='utf-8', errors='replace').read())]
elif kind == 'docx':
    rows = docx_rows(path)
else:
    rows = pdf_rows(path)
print(json.dumps(rows))
)PY";

constexpr int kPlain = -1;

struct Row {
    const char* text;
    const char* marker; // "" for none
    int level;
};

// Counted by hand as a word processor counts: each list on through the whole topic over
// plain text, other lists and deeper levels; a level starts every deeper one anew; a
// paragraph without its marker takes no number. The captions come first, outside any list.
const Row kExpected[] = {
    {"Steps", "", kPlain},
    {"Alpha", "1.", 0},
    {"Beta", "a.", 1},
    {"Gamma", "i.", 2},
    {"Delta", "b.", 1},
    {"Epsilon", "i.", 2}, // Delta started level 2 anew
    {"Third", "2.", 0},
    {"Between", "", kPlain},
    {"Restart", "7.", 0},
    {"After", "8.", 0},
    {"Loose", "", 0},
    {"Last", "9.", 0}, // Loose took no number
    {"Fruit", "bullet", 0},
    {"Apple", "bullet", 1},
    {"Pear", "bullet", 1},
    {"Greens", "bullet", 0},
    {"Mixture", "", kPlain}, // the next topic's caption is in no list of the one before
    {"One", "1.", 0},
    {"Dot", "bullet", 1},
    {"Spot", "bullet", 1},
    {"Two", "2.", 0}, // counted on over the bullets
    {"Sub", "a.", 1},
    {"Cap", "III.", 0}, // the level's own start
    {"Capsub", "E.", 1},
    {"Capnext", "IV.", 0}, // a count anew of level 1 leaves level 0 alone
    {"Three", "3.", 0},    // counted on over the capitals
    {"Aside", "", 1},
    {"Subagain", "a.", 1}, // Three started level 1 anew; Aside took no number
    {"Note", "", 1},
    {"Submore", "b.", 1},
    {"End", "", kPlain},
};

std::string Shown(const QString& text, const QString& marker, int level)
{
    return QStringLiteral("%1 %2 %3")
        .arg(text, marker.isEmpty() ? QStringLiteral("-") : marker,
             level == kPlain ? QStringLiteral("plain") : QStringLiteral("L%1").arg(level))
        .toStdString();
}

std::vector<std::string> Expected()
{
    std::vector<std::string> rows;
    for (const Row& r : kExpected)
        rows.push_back(Shown(QString::fromUtf8(r.text), QString::fromUtf8(r.marker), r.level));
    return rows;
}

QString Keys()
{
    QStringList keys;
    for (const Row& r : kExpected)
        keys << QString::fromUtf8(r.text);
    return keys.join(QLatin1Char(','));
}

// One reader of one output: the tools it needs, how the reading script goes in, the file.
struct Reader {
    const char* name;
    QStringList tools;
    const char* kind;
    const char* file; // below the builds' folder
};

const Reader kReaders[] = {
    {"Web", {}, "pages", "web"},
    {"EPUB", {}, "book", "epub/book.epub"},
    {"CHM", {QStringLiteral("chmcmd"), QStringLiteral("extract_chmLib")}, "chm", "chm/help.chm"},
    {"PDF", {QStringLiteral("pdftotext")}, "pdf", "pdf/manual.pdf"},
    {"DOCX", {}, "docx", "word/manual.docx"},
    {"DOCX in LibreOffice", {QStringLiteral("soffice"), QStringLiteral("pdftotext")}, "pdf", "office/manual.pdf"},
    {"RTF in LibreOffice", {QStringLiteral("soffice"), QStringLiteral("pdftotext")}, "pdf", "office/rich.pdf"},
};

// Side by side, the rows that differ marked: a reader that goes wrong mostly goes wrong in
// one or two places of thirty.
std::string Compared(const std::vector<std::string>& shown, const std::vector<std::string>& expected)
{
    const auto line = [](const char* mark, const std::string& want, const std::string& got) {
        return mark + want + std::string(want.size() < 20 ? 20 - want.size() : 1, ' ') + got + '\n';
    };
    std::string out = line("   ", "expected", "shown");
    for (size_t i = 0; i < std::max(shown.size(), expected.size()); ++i) {
        const std::string want = i < expected.size() ? expected[i] : "(none)";
        const std::string got = i < shown.size() ? shown[i] : "(none)";
        out += line(want == got ? "   " : ">> ", want, got);
    }
    return out;
}

bool Installed(const QStringList& tools)
{
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

// One project and one run of the program for all six builds: the readers only read.
TEST(ListOutputs, EveryOutputShowsTheNumbersAndLevelsAWordProcessorCounts)
{
    if (!QFileInfo::exists(kPython))
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir keep, tmp, runtime;
    const QString project = keep.filePath(QStringLiteral("sample.mlr"));
    const auto made = mlrtest::MakeSample(project);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const auto added = mlrtest::RunProgram(
        kPython, {QStringLiteral("-c"), QString::fromUtf8(kTopics), mlrtest::SourceDir() + QStringLiteral("/tests/support"), project});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();

    const QDir out(keep.filePath(QStringLiteral("out")));
    QStringList args = {project, QStringLiteral("build"), QStringLiteral("-s")};
    // The CHM build needs its compiler; without it the CHM is left out with its reader.
    const bool chm = Installed({QStringLiteral("chmcmd")});
    const struct {
        const char* build;
        const char* file;
    } builds[] = {{"Web", "web/index.html"}, {"EPUB", "epub/book.epub"}, {"CHM", "chm/help.chm"},
                  {"PDF", "pdf/manual.pdf"}, {"Word", "word/manual.docx"}, {"Rtf", "rtf/rich.rtf"}};
    for (const auto& b : builds)
        if (chm || qstrcmp(b.build, "CHM") != 0)
            args << QStringLiteral("-only=%1").arg(QLatin1String(b.build))
                 << QStringLiteral("-output=%1:%2").arg(QLatin1String(b.build), out.filePath(QString::fromUtf8(b.file)));
    const QStringList env = {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(),
                             QStringLiteral("QT_QPA_PLATFORM="), QStringLiteral("HOME=") + keep.path(),
                             QStringLiteral("XDG_CONFIG_HOME=") + keep.filePath(QStringLiteral("config"))};
    const auto built = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")), args, env, 300000);
    ASSERT_EQ(built.exitCode, 0) << built.out.toStdString() << built.err.toStdString();
    for (const auto& b : builds)
        if (chm || qstrcmp(b.build, "CHM") != 0) {
            ASSERT_TRUE(QFileInfo::exists(out.filePath(QString::fromUtf8(b.file)))) << b.file << '\n' << built.out.toStdString();
        }
    if (Installed({QStringLiteral("soffice")})) {
        const auto office = mlrtest::RunOffice({QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                                                out.filePath(QStringLiteral("office")), out.filePath(QStringLiteral("word/manual.docx")),
                                                out.filePath(QStringLiteral("rtf/rich.rtf"))});
        EXPECT_EQ(office.exitCode, 0) << office.err.toStdString();
    }

    QStringList leftOut;
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        if (!Installed(reader.tools)) {
            leftOut << QString::fromUtf8(reader.name);
            continue;
        }
        const auto r = mlrtest::RunProgram(kPython, {QStringLiteral("-c"), QString::fromUtf8(kRead), QString::fromUtf8(reader.kind), Keys(),
                                                     out.filePath(QString::fromUtf8(reader.file)), QStringLiteral("steps"),
                                                     QStringLiteral("mixture")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        std::vector<std::string> shown;
        for (const QJsonValue& row : QJsonDocument::fromJson(r.out).array())
            shown.push_back(Shown(row[0].toString(), row[1].toString(), row[2].toInt()));
        EXPECT_TRUE(shown == Expected()) << reader.name << " shows them otherwise:\n" << Compared(shown, Expected());
    }
    if (!leftOut.isEmpty())
        GTEST_SKIP() << "not read, their tools aren't installed: " << leftOut.join(QStringLiteral(", ")).toStdString();
}

} // namespace
