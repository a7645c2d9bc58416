#pragma once
// The documents the rich-text benchmarks measure: one large topic and many small ones,
// made from a fixed word sequence so every run and build sees the same text; the
// best-of-runs timer, the peak memory and LibreOffice's conversion as a yardstick.

#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <iterator>
#include <sys/resource.h>

namespace mlr::richtext::bench {

constexpr int kRuns = 5;
constexpr int kSmallTopics = 10000;

// A fixed word sequence, so every run and build of the benchmark sees the same text.
class Words {
public:
    QString Next(int count)
    {
        static const char* const kWords[] = {
            "the", "topic", "window", "shows", "a", "list", "of", "entries", "select", "one",
            "and", "press", "Enter", "to", "open", "it", "in", "editor", "where", "changes",
            "are", "saved", "when", "you", "close", "project", "settings", "help", "file", "index"};
        QString s;
        for (int i = 0; i < count; ++i) {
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

inline RichItem Run(const QString& text, int styleNo, bool newParagraph = false, int paraStyleNo = 0)
{
    return RichItem{.styleNo = styleNo, .text = text, .newParagraph = newParagraph, .paraStyleNo = paraStyleNo};
}

// A PNG picture known by name only (a library item id made of the number).
inline RichItem PictureByName(int number, int width, int height)
{
    RichItem picture;
    picture.kind = RichItemKind::Picture;
    picture.styleNo = kPictureStyleNo;
    picture.name = QStringLiteral("%1").arg(number, 32, 16, QLatin1Char('0')).toUpper();
    picture.picture.width = width;
    picture.picture.height = height;
    picture.picture.graphicClass = QStringLiteral("PNG");
    return picture;
}

struct Topic {
    RichStyle style;
    QTextDocument doc;
};

// Paragraphs of mixed runs under a heading every 20, a checkpoint before each heading,
// a picture by name every 50 and a table in the middle.
inline void WriteLarge(Topic& t, int paragraphs)
{
    Styles s(t.style);
    Words words;
    QTextCursor c(&t.doc);
    bool first = true;
    auto paragraph = [&](int i) {
        bool open = !first;
        first = false;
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
        if (i % 50 == 25) {
            RichItem picture = PictureByName(i, 120, 80);
            picture.picture.altText = words.Next(3);
            InsertItem(t.style, c, picture, false);
        }
        InsertItem(t.style, c, Run(QStringLiteral("."), 0), false);
    };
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
            QTextCursor cell = table->cellAt(r, col).firstCursorPosition();
            cell.insertText(words.Next(3), CharFormatOf(t.style, r == 0 ? s.bold : 0));
        }
    c = QTextCursor(&t.doc);
    c.movePosition(QTextCursor::End);
    first = true; // the paragraph after the table is there already
    for (; i < paragraphs; ++i)
        paragraph(i);
}

// A small topic written at the cursor, in a paragraph of its own when `open`.
inline void WriteSmall(RichStyle& style, QTextCursor& c, Words& words, bool open)
{
    Styles s(style);
    InsertItem(style, c, Run(words.Next(3), s.big, true, s.heading1), open);
    InsertItem(style, c, Run(words.Next(10) + QLatin1Char(' '), 0, true, s.body), true);
    InsertItem(style, c, Run(words.Next(2), s.bold), false);
    InsertItem(style, c, Run(QLatin1Char(' ') + words.Next(6) + QLatin1Char('.'), 0), false);
    InsertItem(style, c, Run(words.Next(12) + QLatin1Char('.'), 0, true, s.body), true);
}

inline void WriteSmall(Topic& t, Words& words)
{
    QTextCursor c(&t.doc);
    WriteSmall(t.style, c, words, false);
}

// The best of kRuns of `work` over all topics, in microseconds.
template <typename Work>
inline double Best(Work work)
{
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e3);
    }
    return best;
}

inline long PeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Seconds LibreOffice takes to convert a file (with a private profile in dir), -1 when it
// is missing or fails.
inline double LibreOffice(const QString& file, const char* format, const QTemporaryDir& dir)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        return -1;
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath("profile"), "--headless",
                      "--convert-to", format, "--outdir", dir.filePath("lo"), file});
    if (!p.waitForFinished(3600000) || p.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

} // namespace mlr::richtext::bench
