// make_sample [--force] FILE.mlr
//
// Writes the sample manual (app/samples/SampleManual.h) into a new project file through the
// program's services, data modules and global content objects, with the real project
// server library loaded from the program's folder. The project is made under a temporary
// name beside the target and moved into place once it is complete, so FILE is never left
// half-written; an existing FILE is refused unless --force, and a FILE that a running
// program has open (its lock is held) is never replaced.
//
// Exit code 0 when the file was written, 1 otherwise.

#include "libs/platform/debuglog/QtMessages.h"
#include "app/samples/ProjectMaker.h"
#include "app/samples/SampleManual.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

const char* const Usage = "Usage: make_sample [--force] FILE.mlr\n"
                          "Writes the sample project (a user guide of 50-odd topics with keywords, library items,\n"
                          "tags and one build of each kind) into FILE.\n"
                          "  -f, --force   replace FILE when it exists\n"
                          "  -h, --help    show this text\n";

struct Arguments {
    QString file;
    bool force = false;
    bool help = false;
    QString error;
};

Arguments ParseArguments(int argc, char* argv[])
{
    Arguments a;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (!optionsEnded && arg == QLatin1String("--"))
            optionsEnded = true;
        else if (!optionsEnded && (arg == QLatin1String("-f") || arg == QLatin1String("--force")))
            a.force = true;
        else if (!optionsEnded && (arg == QLatin1String("-h") || arg == QLatin1String("--help")))
            a.help = true;
        else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
            a.error = QStringLiteral("unknown option \"%1\"").arg(arg);
        else if (a.file.isEmpty())
            a.file = arg;
        else
            a.error = QStringLiteral("more than one file given");
    }
    if (a.error.isEmpty() && !a.help && a.file.isEmpty())
        a.error = QStringLiteral("no file given");
    return a;
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt's own chatter (no desktop session, and the like) belongs in the debug log, as in
    // the program.
    mlr::debuglog::InstallQtMessageHandler();
    const Arguments args = ParseArguments(argc, argv);
    int exitCode = 0;
    if (mlr::sample::ToolArgumentsHandled("make_sample", Usage, args.help, args.error, exitCode))
        return exitCode;
    // Pictures are drawn with Qt's painter; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Manulore"));
    const int result = mlr::sample::MakeProjectFile("make_sample", args.file, args.force, &mlr::sample::WriteSampleProject);
    if (result == 0)
        std::printf("Sample project written: %s\n", qPrintable(QDir::toNativeSeparators(QDir::current().absoluteFilePath(args.file))));
    return result;
}
