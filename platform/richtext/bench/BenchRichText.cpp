// Benchmark of the native rich-text stream beside QTextDocument's HTML on the same
// documents: one large topic, and many small ones. Not a test; run by hand, on one core:
//   taskset -c 7 build/bench/bench_richtext
// Prints, best of 5 runs, the time per topic and the throughput over each format's own bytes.

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichStream.h"
#include "platform/richtext/RichTextFormats.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cstdio>
#include <memory>
#include <vector>

using namespace mlr::richtext;

namespace {

// Shared by both timing loops, Best for saves and loadBest for loads, so the two columns are
// minimums over the same number of runs.
constexpr int kRuns = 5;
constexpr int kSmallTopics = 10000;

// A fixed word sequence, so every run and build of the benchmark sees the same text.
class Words {
public:
    // Each call carries on from the state the last one left, so the text depends on the order of
    // calls. Adding or moving a call changes the words of everything written after it.
    QString Next(int count)
    {
        static const char* const kWords[] = {
            "the", "topic", "window", "shows", "a", "list", "of", "entries", "select", "one",
            "and", "press", "Enter", "to", "open", "it", "in", "editor", "where", "changes",
            "are", "saved", "when", "you", "close", "project", "settings", "help", "file", "index"};
        QString s;
        for (int i = 0; i < count; ++i) {
            // A linear congruential step; quint32 wraps modulo 2^32, which is well defined for
            // unsigned types. The word is picked from the upper 16 bits because the low bits of
            // such a generator repeat after short cycles. From state 1 the first step gives
            // 1103527590, shifted right 16 is 16838, and 16838 % 30 words = 8, "select".
            m_state = m_state * 1103515245u + 12345u;
            if (i)
                s += QLatin1Char(' ');
            s += QLatin1String(kWords[(m_state >> 16) % std::size(kWords)]);
        }
        return s;
    }

private:
    quint32 m_state = 1;
};

// Style numbers handed out by one RichStyle. They mean something only together with that object,
// so each writer builds its own Styles from the topic it fills.
struct Styles {
    int bold = 0, italic = 0, code = 0, link = 0, big = 0;
    int heading1 = 0, heading2 = 0, body = 0, note = 0;

    explicit Styles(RichStyle& style)
    {
        bold = style.FindOrAddText({.bold = true});
        italic = style.FindOrAddText({.italic = true, .textColor = 0x336699});
        code = style.FindOrAddText({.fontFamily = QStringLiteral("Courier New"), .backColor = 0xEEEEEE});
        link = style.FindOrAddText({.underline = true, .textColor = 0x0000FF, .jump = true});
        big = style.FindOrAddText({.sizeHalfPoints = 32, .bold = true});
        heading1 = style.FindOrAddPara({.spaceAfter = 8, .outlineLevel = 1});
        heading2 = style.FindOrAddPara({.spaceBefore = 6, .spaceAfter = 8, .outlineLevel = 2});
        body = style.FindOrAddPara({.firstIndent = 12, .spaceAfter = 4});
        note = style.FindOrAddPara({.leftIndent = 24, .backColor = 0xFFFFE0, .border = {.style = BorderStyle::Single}});
    }
};

// paraStyleNo is passed only along with newParagraph = true here; runs that continue a paragraph
// leave both at their defaults.
RichItem Run(const QString& text, int styleNo, bool newParagraph = false, int paraStyleNo = 0)
{
    return RichItem{.styleNo = styleNo, .text = text, .newParagraph = newParagraph, .paraStyleNo = paraStyleNo};
}

// A document and the style table its items were inserted with, saved and loaded as a pair.
// QTextDocument can be neither copied nor moved, so the vectors hold topics through unique_ptr.
struct Topic {
    RichStyle style;
    QTextDocument doc;
};

// Paragraphs of mixed runs under a heading every 20, a checkpoint before each heading,
// a picture by name every 50 and a table in the middle.
void WriteLarge(Topic& t, int paragraphs)
{
    Styles s(t.style);
    Words words;
    QTextCursor c(&t.doc);
    bool first = true;
    // Writes paragraph i; its kind follows from i alone, apart from the words. `open` is false for
    // the first paragraph because a new QTextDocument already holds one empty block, which that
    // paragraph fills.
    auto paragraph = [&](int i) {
        bool open = !first;
        first = false;
        // The heading test comes first and returns, so it wins over the others: 140 is a multiple
        // of 7 but becomes a heading, not a note. Levels alternate: 0 and 40 get heading1, 20 and
        // 60 get heading2, and 60 carries the checkpoint "section3".
        if (i % 20 == 0) {
            RichItem h = Run(words.Next(4), s.big, true, i % 40 == 0 ? s.heading1 : s.heading2);
            h.checkpoint = RichCheckpoint{QStringLiteral("section%1").arg(i / 20), QString(), false};
            InsertItem(t.style, c, h, open);
            return;
        }
        int para = i % 7 == 0 ? s.note : s.body;
        InsertItem(t.style, c, Run(words.Next(12) + QLatin1Char(' '), 0, true, para), open);
        InsertItem(t.style, c, Run(words.Next(2), i % 2 ? s.bold : s.italic), false);
        InsertItem(t.style, c, Run(QLatin1Char(' ') + words.Next(8) + QLatin1Char(' '), 0), false);
        if (i % 5 == 0) {
            RichItem link = Run(words.Next(2), s.link);
            link.linkTarget = QStringLiteral("topic://%1").arg(i);
            InsertItem(t.style, c, link, false);
        } else {
            InsertItem(t.style, c, Run(words.Next(1), s.code), false);
        }
        // These numbers are odd, so they never meet the heading branch. With 800 paragraphs they
        // are 25, 75 up to 775, 16 pictures.
        if (i % 50 == 25) {
            RichItem picture;
            picture.kind = RichItemKind::Picture;
            picture.styleNo = kPictureStyleNo;
            // The number as 32 hex digits padded with zeros, so each picture has its own name: 75
            // ends in 4B.
            picture.name = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper();
            picture.picture.width = 120;
            picture.picture.height = 80;
            picture.picture.altText = words.Next(3);
            picture.picture.graphicClass = QStringLiteral("PNG");
            InsertItem(t.style, c, picture, false);
        }
        InsertItem(t.style, c, Run(QStringLiteral("."), 0), false);
    };
    // Declared outside the loops so the second half carries on the numbering: with 800 paragraphs,
    // 0 to 399 come before the table and 400 to 799 after it.
    int i = 0;
    for (; i < paragraphs / 2; ++i)
        paragraph(i);

    RichItem tableItem;
    tableItem.kind = RichItemKind::Table;
    tableItem.styleNo = kTableStyleNo;
    tableItem.newParagraph = true;
    const int rows = 8, columns = 3;
    QTextTable* table = InsertItem(t.style, c, tableItem, false, rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < columns; ++col) {
            // Cells are filled through their own cursors, leaving `c` out of it. Row 0 is bold, as
            // a header row.
            QTextCursor cell = table->cellAt(r, col).firstCursorPosition();
            cell.insertText(words.Next(3), CharFormatOf(t.style, r == 0 ? s.bold : 0));
        }
    // Take a fresh cursor at the end of the document, so that the second half lands after the
    // table wherever the insertion left `c`.
    c = QTextCursor(&t.doc);
    c.movePosition(QTextCursor::End);
    first = true; // the paragraph after the table is there already
    for (; i < paragraphs; ++i)
        paragraph(i);
}

// Three paragraphs of 33 words in all: a heading, a body with a bold run in the middle, and a
// plain body. The generator comes from the caller, so successive topics get different text.
void WriteSmall(Topic& t, Words& words)
{
    Styles s(t.style);
    QTextCursor c(&t.doc);
    InsertItem(t.style, c, Run(words.Next(3), s.big, true, s.heading1), false);
    InsertItem(t.style, c, Run(words.Next(10) + QLatin1Char(' '), 0, true, s.body), true);
    InsertItem(t.style, c, Run(words.Next(2), s.bold), false);
    InsertItem(t.style, c, Run(QLatin1Char(' ') + words.Next(6) + QLatin1Char('.'), 0), false);
    InsertItem(t.style, c, Run(words.Next(12) + QLatin1Char('.'), 0, true, s.body), true);
}

// The best of kRuns of `work` over all topics, in microseconds.
template <typename Work>
double Best(Work work)
{
    // Larger than any real time, so the first run always replaces it.
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e3);
    }
    return best;
}

struct Row {
    const char* what;
    const char* format;
    qint64 bytes;  // over all topics
    double saveUs; // over all topics
    double loadUs;
};

void Print(const Row& row, int topics)
{
    // Totals over all topics are enough here, since the topic count would cancel out: 2,000,000
    // bytes in 10,000 µs is 200 MB/s. A time of zero prints as 0 rather than dividing by it.
    auto mbps = [&](double us) { return us > 0 ? double(row.bytes) / us : 0.0; }; // bytes per µs = MB/s
    // The column widths match the header line printed in main; change both together.
    std::printf("%-6s %-7s %7d %11.0f %12.1f %10.1f %12.1f %10.1f\n", row.what, row.format, topics,
                double(row.bytes) / topics, row.saveUs / topics, mbps(row.saveUs), row.loadUs / topics,
                mbps(row.loadUs));
}

// Measures both formats over `topics`, with a fresh document and style for every load
// (made inside the timing, as an editor opening a topic would; freed outside it).
void Measure(const char* what, std::vector<std::unique_ptr<Topic>>& topics)
{
    // `topics` must not be empty: the round-trip check below reads element 0 and Print divides by
    // the count.
    const int n = static_cast<int>(topics.size());
    std::vector<QByteArray> streams(topics.size());
    std::vector<QString> html(topics.size());
    qint64 streamBytes = 0, htmlBytes = 0;
    // An untimed pass that fixes the byte counts, and keeps the UTF-8 conversion needed for the
    // HTML size out of the timings.
    for (int i = 0; i < n; ++i) {
        streams[i] = SaveStream(topics[i]->doc, topics[i]->style);
        html[i] = topics[i]->doc.toHtml();
        streamBytes += streams[i].size();
        htmlBytes += html[i].toUtf8().size();
    }

    // A load that doesn't give back what was saved would make its time meaningless.
    {
        // Compares the bytes of a second save with the first, for the first topic only. A mismatch
        // prints a line and the measurement still goes on.
        Topic back;
        LoadStream(streams[0], back.doc, back.style);
        if (SaveStream(back.doc, back.style) != streams[0])
            std::printf("%s: the stream doesn't survive a load and save\n", what);
    }

    // Results are stored back into the vectors, which the loads below read as their input.
    double saveStream = Best([&] {
        for (int i = 0; i < n; ++i)
            streams[i] = SaveStream(topics[i]->doc, topics[i]->style);
    });
    double saveHtml = Best([&] {
        for (int i = 0; i < n; ++i)
            html[i] = topics[i]->doc.toHtml();
    });

    // Best can't be used here, because it would time the freeing too. `loaded` is declared before
    // the timer starts and dies at the end of the iteration, after the time has been taken.
    auto loadBest = [&](auto load) {
        double best = 1e300;
        for (int run = 0; run < kRuns; ++run) {
            std::vector<std::unique_ptr<Topic>> loaded(topics.size());
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < n; ++i) {
                loaded[i] = std::make_unique<Topic>();
                load(i, *loaded[i]);
            }
            best = std::min(best, double(timer.nsecsElapsed()) / 1e3);
        }
        return best;
    };
    double loadStream = loadBest([&](int i, Topic& t) { LoadStream(streams[i], t.doc, t.style); });
    // The style table stays as constructed, since setHtml fills only the document. Building the
    // Topic is timed for both formats alike.
    double loadHtml = loadBest([&](int i, Topic& t) { t.doc.setHtml(html[i]); });

    Print({what, "stream", streamBytes, saveStream, loadStream}, n);
    Print({what, "html", htmlBytes, saveHtml, loadHtml}, n);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the QGuiApplication is constructed, which is when Qt picks its platform
    // plugin. With offscreen the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    std::vector<std::unique_ptr<Topic>> large;
    large.push_back(std::make_unique<Topic>());
    WriteLarge(*large[0], 800);

    std::vector<std::unique_ptr<Topic>> small;
    // One generator for the whole set, so the small topics differ from each other yet are the same
    // in every run.
    Words words;
    for (int i = 0; i < kSmallTopics; ++i) {
        small.push_back(std::make_unique<Topic>());
        WriteSmall(*small.back(), words);
    }

    std::printf("best of %d runs; MB/s over each format's own bytes (UTF-8 for HTML)\n", kRuns);
    std::printf("%-6s %-7s %7s %11s %12s %10s %12s %10s\n", "set", "format", "topics", "bytes/topic",
                "save µs/topic", "save MB/s", "load µs/topic", "load MB/s");
    Measure("large", large);
    Measure("small", small);
    return 0;
}
