// bench_dictionaries: the spell checker's dictionaries and live spelling.
// 1. Loading Debian's en_US and de_DE on the worker: the time until the end-of-loading call
//    arrives, and the GUI thread's longest stall meanwhile (a 1 ms timer's largest gap).
// 2. Live spelling a 50,000-word topic (2,000 paragraphs, 1 word in 100 misspelled): the
//    time for the paragraphs in view, the time until every paragraph is checked with the
//    longest idle slice, and the marked words against `hunspell -l` on the same text (its
//    own time too).
#include "gui/platform/richtext/RichControls.h"
#include "gui/platform/richtext/RichLiveSpell.h"
#include "libs/platform/spell/SpellDictionaries.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdio>

namespace {

const QString kDebian = QStringLiteral("/usr/share/hunspell/");

// Runs the event loop until aDone, with a 1 ms timer on the GUI thread; the longest gap
// between its ticks in ms.
template <class F>
double LongestStall(F&& aDone)
{
    QElapsedTimer since;
    since.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed());
        since.restart();
    });
    tick.start();
    while (!aDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    longest = std::max(longest, since.nsecsElapsed());
    return double(longest) / 1e6;
}

QString Text(int aWords)
{
    QFile f(kDebian + "en_US.dic");
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QStringList stems;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n').mid(1)) {
        const QString stem = line.section('/', 0, 0);
        if (stem.size() > 2 && stem.toLower() == stem && !stem.contains('\''))
            stems << stem;
    }
    QRandomGenerator random(50000);
    QString text;
    for (int i = 0; i < aWords; ++i) {
        QString w = stems.at(random.bounded(stems.size()));
        if (i % 100 == 42)
            w.insert(w.size() / 2, QStringLiteral("qx"));
        text += w;
        text += (i % 25 == 24) ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // 1. Loading on the worker.
    mlr::spell::SpellDictionaries checker;
    checker.AddHunspellDictionary(kDebian + "en_US.dic", kDebian + "en_US.aff", 1033, true);
    checker.AddHunspellDictionary(kDebian + "de_DE.dic", kDebian + "de_DE.aff", 1031, true);
    bool loaded = false;
    checker.OnEnabledDictionariesLoaded = [&] { loaded = true; };
    QElapsedTimer t;
    t.start();
    checker.LoadEnabledDictionaries();
    const double startMs = double(t.nsecsElapsed()) / 1e6;
    const double loadStall = LongestStall([&] { return loaded; });
    const double loadMs = double(t.nsecsElapsed()) / 1e6;
    if (!checker.IsLoaded(0) || !checker.IsLoaded(1)) {
        std::fprintf(stderr, "the dictionaries didn't load: %s\n", qPrintable(checker.LoadErrors().join("; ")));
        return 1;
    }
    std::printf("loading en_US and de_DE on the worker: %.0f ms until loaded (%.2f ms to start it), GUI thread's longest stall %.1f ms\n",
                loadMs, startMs, loadStall);
    checker.SetEnabled(1, false);

    // 2. Live spelling of a 50,000-word topic.
    const QString text = Text(50000);
    mlr::richtext::MlrRichEdit editor;
    editor.resize(900, 700);
    editor.setPlainText(text.chopped(1));
    editor.show();
    QCoreApplication::processEvents();
    editor.LiveSpell().isMisspelled = [&](const QString& aWord) { return checker.IsMisspelled(aWord); };
    t.restart();
    editor.LiveSpell().Start();
    const double visibleMs = double(t.nsecsElapsed()) / 1e6;
    const int visibleMarks = int(editor.LiveSpell().Marks().size());
    const double sliceStall = LongestStall([&] { return editor.LiveSpell().IsComplete(); });
    const double allMs = double(t.nsecsElapsed()) / 1e6;
    QStringList ours;
    for (const auto& m : editor.LiveSpell().Marks())
        ours << m.word;

    QTemporaryFile file;
    if (!file.open())
        return 1;
    file.write(text.toUtf8());
    file.close();
    t.restart();
    const auto r = mlrtest::RunProgram("hunspell", {"-i", "UTF-8", "-d", "en_US", "-l", file.fileName()});
    const double hunspellMs = double(t.nsecsElapsed()) / 1e6;
    const QStringList theirs = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    std::printf("live spelling 50,000 words in 2,000 paragraphs: %.1f ms for the paragraphs in view (%d marks), %.0f ms until all are checked, "
                "longest idle slice %.1f ms; %lld marks, hunspell -l %lld words in %.0f ms, %s\n",
                visibleMs, visibleMarks, allMs, sliceStall, qlonglong(ours.size()), qlonglong(theirs.size()), hunspellMs,
                ours == theirs ? "the same words" : "DIFFERENT words");
    std::fflush(stdout);
    return ours == theirs ? 0 : 1;
}
