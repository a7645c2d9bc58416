// The script editor on the sample project: a script that prints 20,000 lines into the
// message list (each new line selected), and loading then building a 20,000-line script.
#include "gui/generation/TwinScriptEditor.h"
#include "tests/gui/shell/ShellWorld.h"
#include "tests/support/TestPaths.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstdio>

// Times three steps of the script editor on an opened copy of the sample project and prints one
// line of figures per round. Each round runs a script that prints 20,000 lines, loads a generated
// script from a temporary file, then builds it. The project is opened before the window is made,
// and the build works on the text that the load left in the editor, so the steps must keep their
// order.
int main(int argc, char** argv)
{
    // Qt reads the platform name while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    const QString file = shelltest::SampleCopy(dir.path());
    shelltest::ShellWorld world;
    if (file.isEmpty() || !world.Open(file)) {
        std::fprintf(stderr, "no sample project\n");
        return 1;
    }
    TwinScriptEditor win;
    win.show();
    QCoreApplication::processEvents();

    QString big = QStringLiteral("var s: Integer;\nbegin\n  s := 0;\n");
    // The added constant cycles through 0 to 6. With three lines before the loop and one after it,
    // the file has 20,004 lines.
    for (int i = 0; i < 20000; ++i)
        big += QStringLiteral("  s := s + %1;\n").arg(i % 7);
    big += QStringLiteral("end.\n");
    const QString path = dir.filePath("big.pas");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(big.toUtf8()) < 0)
            return 1;
    }

    for (int round = 0; round < 3; ++round) {
        win.synEditor->setText(QStringLiteral("var i: Integer;\nbegin\n  for i := 1 to 20000 do\n    printfln('%s %d', [MlrProjects.GetProjectTitle, i]);\nend."));
        QElapsedTimer t;
        t.start();
        win.actnScriptRun->trigger();
        // Events posted by the run, such as repaints of the list, are handled before the clock is
        // read.
        QCoreApplication::processEvents();
        const qint64 run = t.elapsed();
        const int lines = win.lbDebug->count();

        // Clears the flag so that no question about unsaved changes can hold up the timed load.
        win.synEditor->setModified(false);
        t.restart();
        win.Presenter().LoadFile(path);
        QCoreApplication::processEvents();
        const qint64 load = t.elapsed();
        t.restart();
        const bool built = win.Presenter().Build();
        const qint64 build = t.elapsed();
        std::printf("round %d: run printing 20000 lines %lld ms (%d list lines); load of a %d-line script %lld ms; its build %lld ms (%s)\n",
                    round, static_cast<long long>(run), lines, win.synEditor->lines(), static_cast<long long>(load),
                    static_cast<long long>(build), built ? "compiled" : "failed");
    }
    return 0;
}
