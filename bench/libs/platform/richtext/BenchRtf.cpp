// Benchmark of RTF reading and writing, with pandoc converting the same RTF to HTML as a
// yardstick. Not a test; run by hand, on one core:
//   taskset -c 7 build/bench/bench_rtf
// Two documents: one topic of about 200 KB of RTF, and 10,000 small topics merged into one
// document (page breaks between them), both generated as RTF here. Prints, best of 3 runs,
// the time to read the RTF into a document (through the reader's scratch document and
// insertion), to write the document back, and pandoc's time for the same file.

#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichRtfReader.h"
#include "libs/platform/richtext/RichRtfWriter.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>

using namespace mlr::richtext;

namespace {

// Both the reader and writer runs and the pandoc runs loop this many times and keep the fastest.
constexpr int kRuns = 3;

// A repeatable stream of words.
class WordStream {
public:
    QByteArray Take(int count)
    {
        static const char* const kWords[] = {"select", "the", "entry", "in", "list", "and", "choose", "Open", "from",
                                             "menu", "a", "window", "shows", "its", "settings", "which", "you", "can",
                                             "change", "before", "saving", "project", "topic", "index", "help"};
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            // The unsigned seed wraps modulo 2^32, which is well defined, and it starts at 7 in
            // each new stream, so a run repeats the same words.
            m_seed = m_seed * 1664525u + 1013904223u;
            if (i)
                out += ' ';
            // The lowest bits of such a generator repeat after very few steps, so the index comes
            // from bit 12 up. The first step turns 7 into 1025555898; shifted that is 250379, and
            // modulo 25 words it is 4, "list".
            out += kWords[(m_seed >> 12) % std::size(kWords)];
        }
        return out;
    }

private:
    quint32 m_seed = 7;
};

// RTF carries picture bytes as hex text, so the PNG is encoded in memory and returned as hex,
// ready to paste into a \pict group.
QByteArray PictureHex()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toHex();
}

// This opens the outer RTF group, which LargeTopic and MergedTopics each close with their final
// brace. The lone semicolon at the start of the colour table is entry 0, the default colour, so
// \cf1 is the blue of the links.
const QByteArray kHeader = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
                           "{\\colortbl;\\red0\\green0\\blue255;\\red51\\green102\\blue153;}\n";

// One paragraph of mixed runs, every fifth with a link.
QByteArray Paragraph(WordStream& words, int i)
{
    // One space after a control word only ends it and is not text. The third run therefore has two
    // spaces after \fs20: the second is the one that separates it from the bold words.
    QByteArray p = "\\pard\\plain\\fi180\\sa60 {\\f0\\fs20 " + words.Take(12) + " }{\\f0\\fs20\\b " + words.Take(2) +
                   "}{\\f0\\fs20  " + words.Take(8) + " }";
    if (i % 5 == 0)
        p += "{\\field{\\*\\fldinst {HYPERLINK \"https://example.com/" + QByteArray::number(i) +
             "\"}}{\\fldrslt {\\f0\\fs20\\ul\\cf1 " + words.Take(2) + "}}}";
    else
        p += "{\\f1\\fs20\\cf2 " + words.Take(1) + "}";
    return p + ".\\par\n";
}

QByteArray LargeTopic()
{
    WordStream words;
    const QByteArray picture = PictureHex();
    QByteArray rtf = kHeader;
    // The size is tested before each round, so the text ends at or just past 204,800 bytes. Round
    // 0 writes a heading, and its bookmark takes the round number: s0, s20, s40.
    for (int i = 0; rtf.size() < 200 * 1024; ++i) {
        if (i % 20 == 0)
            rtf += "\\pard\\plain\\sb120\\sa60\\keepn\\outlinelevel0 {\\*\\bkmkstart s" + QByteArray::number(i) +
                   "}{\\*\\bkmkend s" + QByteArray::number(i) + "}{\\f0\\fs32\\b " + words.Take(4) + "}\\par\n";
        rtf += Paragraph(words, i);
        // Rounds 25, 75, 125 and so on get a picture. The goal size is in twips: 32 pixels at 96
        // dpi are a third of an inch, 480 twips, and 24 pixels are 360.
        if (i % 50 == 25)
            rtf += "\\pard\\plain {\\pict\\pngblip\\picw32\\pich24\\picwgoal480\\pichgoal360\n" + picture + "}\\par\n";
        if (i % 100 == 60) {
            for (int r = 0; r < 4; ++r) {
                // Each \cellx is the right edge of a cell measured from the left, not its width,
                // so 3000, 6000 and 9000 make three equal cells. Their number must match the cells
                // written by the loop below.
                rtf += "\\trowd\\trgaph60\\clbrdrt\\brdrs\\brdrw15\\cellx3000\\clbrdrt\\brdrs\\brdrw15\\cellx6000"
                       "\\clbrdrt\\brdrs\\brdrw15\\cellx9000\n";
                // \intbl has to follow \pard, because \pard resets the paragraph's properties, its
                // place in the table among them.
                for (int c = 0; c < 3; ++c)
                    rtf += "\\pard\\plain\\intbl {\\f0\\fs20 " + words.Take(3) + "}\\cell\n";
                rtf += "\\row\n";
            }
        }
    }
    return rtf + "}\n";
}

QByteArray MergedTopics(int topics)
{
    WordStream words;
    QByteArray rtf = kHeader;
    for (int t = 0; t < topics; ++t) {
        // The break goes before every topic but the first, so 10,000 topics have 9,999 breaks and
        // no empty page at the start.
        if (t)
            rtf += "\\page\n";
        rtf += "\\pard\\plain\\sa60\\outlinelevel0 {\\f0\\fs28\\b " + words.Take(3) + "}\\par\n";
        rtf += Paragraph(words, t);
        rtf += "\\pard\\plain {\\f0\\fs20 " + words.Take(12) + ".}\\par\n";
    }
    return rtf + "}\n";
}

struct Timing {
    // Starting from a huge value lets the first finished run win the minimum.
    double readMs = 1e300, writeMs = 1e300;
    qint64 written = 0;
};

Timing Measure(const QByteArray& rtf)
{
    Timing t;
    for (int run = 0; run < kRuns; ++run) {
        // The style and the document are new in each run, so every read starts from an empty
        // document and nothing piles up between runs. Making them is left out of the time; making
        // the reader is counted.
        RichStyle style;
        QTextDocument doc;
        QElapsedTimer timer;
        timer.start();
        RtfReader reader(style, {});
        if (!reader.Load(rtf, doc)) {
            std::printf("the reader refused the RTF: %s\n", qPrintable(reader.Error()));
            // A refused document ends the measurement with whatever the earlier runs gave.
            return t;
        }
        t.readMs = std::min(t.readMs, timer.nsecsElapsed() / 1e6);
        timer.restart();
        const QByteArray out = RtfWriter(doc, style, {}).Write();
        t.writeMs = std::min(t.writeMs, timer.nsecsElapsed() / 1e6);
        t.written = out.size();
    }
    return t;
}

// pandoc's best time converting the file to HTML; negative when pandoc isn't there or fails.
double Pandoc(const QString& file, const QString& out)
{
    const QString pandoc = QStandardPaths::findExecutable("pandoc");
    if (pandoc.isEmpty())
        return -1;
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        // The time covers the whole process, pandoc's start and its file reading and writing
        // included, while Measure works on bytes already in memory.
        timer.start();
        QProcess p;
        p.start(pandoc, {"-f", "rtf", "-t", "html", file, "-o", out});
        // Each run may take up to ten minutes. One failed run drops the whole measurement, even if
        // earlier runs succeeded.
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            return -1;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void Row(const char* what, const QByteArray& rtf, const QTemporaryDir& dir)
{
    const QString file = dir.filePath(QString::fromLatin1(what) + ".rtf");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(rtf);
    // Closing flushes the buffered bytes; pandoc opens the file by its path and needs all of it
    // there.
    f.close();
    const Timing t = Measure(rtf);
    const double pandoc = Pandoc(file, dir.filePath(QString::fromLatin1(what) + ".html"));
    // Megabytes are 10^6 bytes here, and milliseconds are turned into seconds for the rate: 2 MB
    // read in 40 ms prints as 50.0 MB/s. Writing is rated over the bytes written, not those read.
    const double mb = rtf.size() / 1e6;
    std::printf("%-8s %10lld %10.1f %9.1f %10lld %10.1f %9.1f %10.1f\n", what, static_cast<long long>(rtf.size()), t.readMs,
                mb / (t.readMs / 1e3), static_cast<long long>(t.written), t.writeMs, t.written / 1e6 / (t.writeMs / 1e3), pandoc);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // must be set before that; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("best of %d runs; pandoc -f rtf -t html on the same file (-1: pandoc missing)\n", kRuns);
    std::printf("%-8s %10s %10s %9s %10s %10s %9s %10s\n", "document", "RTF bytes", "read ms", "read MB/s", "written",
                "write ms", "write MB/s", "pandoc ms");
    Row("topic", LargeTopic(), dir);
    Row("merged", MergedTopics(10000), dir);
    return 0;
}
