// make_manual [--force] [--pictures] [--program=MLR5] SOURCE_FOLDER FILE.mlr
//
// Writes the program's own user manual (app/manual/ManualSource.h: a tree file and one text
// file per topic) into a new project file through the program's services, data modules
// and global content objects, with the real project server library loaded from the
// program's folder. With --pictures the windows the manual shows are first drawn offscreen
// (app/manual/ManualPictures.h) and put into the library. The usage texts the manual quotes
// are the program's own: "MLR5 [COMMAND] -h" is run for each, so the manual's console
// chapter can't fall behind the program. The file is made under a temporary
// name and moved into place once complete (app/samples/ProjectMaker.h).
//
// Exit code 0 when the file was written, 1 otherwise (the reason on the standard error,
// with the file and line of a fault in the source).

#include "app/manual/ManualPictures.h"
#include "app/manual/ManualSource.h"
#include "libs/platform/debuglog/QtMessages.h"
#include "app/samples/ProjectMaker.h"

#include "libs/common/MlrException.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

namespace {

const char* const Tool = "make_manual";
const char* const Usage = "Usage: make_manual [--force] [--pictures] [--program=MLR5] SOURCE_FOLDER FILE.mlr\n"
                          "Writes the user manual kept in SOURCE_FOLDER (tree.txt, topics/*.txt) into FILE.\n"
                          "  -f, --force      replace FILE when it exists\n"
                          "  -p, --pictures   draw the windows the manual shows and put them in\n"
                          "  --program=MLR5   the program whose usage texts the manual quotes\n"
                          "  -h, --help       show this text\n";

struct Arguments {
    QString source, file, program;
    bool force = false, pictures = false, help = false;
    QString error;
};

Arguments ParseArguments(int argc, char* argv[])
{
    Arguments a;
    QStringList plain;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("-f") || arg == QLatin1String("--force"))
            a.force = true;
        else if (arg == QLatin1String("-p") || arg == QLatin1String("--pictures"))
            a.pictures = true;
        else if (arg.startsWith(QLatin1String("--program=")))
            a.program = arg.mid(10);
        else if (arg == QLatin1String("-h") || arg == QLatin1String("--help"))
            a.help = true;
        else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
            a.error = QStringLiteral("unknown option \"%1\"").arg(arg);
        else
            plain << arg;
    }
    if (plain.size() == 2) {
        a.source = plain[0];
        a.file = plain[1];
    } else if (a.error.isEmpty() && !a.help)
        a.error = QStringLiteral("a source folder and a file are needed");
    return a;
}

// The usage text "PROGRAM [COMMAND] -h" prints, from its "usage :" line on; empty with
// the reason in anError when the program didn't give one.
QStringList UsageOf(const QString& aProgram, const QString& aCommand, QString& anError)
{
    QStringList arguments;
    if (!aCommand.isEmpty())
        arguments << aCommand;
    arguments << QStringLiteral("-h");
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(aProgram, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        anError = QStringLiteral("\"%1 %2\" gave no usage text: %3").arg(aProgram, arguments.join(QLatin1Char(' ')), p.errorString());
        return {};
    }
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    qsizetype start = 0;
    while (start < lines.size() && !lines[start].startsWith(QLatin1String("usage :")))
        ++start;
    lines = lines.mid(start);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        anError = QStringLiteral("\"%1 %2\" printed no \"usage :\" line").arg(aProgram, arguments.join(QLatin1Char(' ')));
    return lines;
}

} // namespace

int main(int argc, char* argv[])
{
    mlr::debuglog::InstallQtMessageHandler();
    const Arguments args = ParseArguments(argc, argv);
    int exitCode = 0;
    if (mlr::sample::ToolArgumentsHandled(Tool, Usage, args.help, args.error, exitCode))
        return exitCode;
    // Windows are drawn offscreen; none is ever shown on a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Manulore"));

    mlr::manual::ManualSource source;
    try {
        source = mlr::manual::ReadManualSource(args.source);
    } catch (const std::exception& e) {
        mlr::sample::ToolFailure(Tool, mlr::ExceptionMessage(e));
        return 1;
    }
    mlr::manual::ManualUsages usages;
    for (const QString& command : mlr::manual::UsagesNamed(source)) {
        QString error = args.program.isEmpty() ? QStringLiteral("the manual quotes usage texts: --program is needed") : QString();
        if (error.isEmpty())
            usages[command] = UsageOf(args.program, command, error);
        if (!error.isEmpty()) {
            mlr::sample::ToolFailure(Tool, error);
            return 1;
        }
    }
    std::map<QString, QImage> pictures;
    if (args.pictures) {
        // Under the same name (the windows show it), in a folder of its own beside the target.
        const QFileInfo target(QDir::current().absoluteFilePath(args.file));
        const QString draftFolder = target.absolutePath() + QStringLiteral("/.pictures-") + target.completeBaseName();
        QDir(draftFolder).removeRecursively();
        QDir().mkpath(draftFolder);
        const QString draft = draftFolder + QLatin1Char('/') + target.fileName();
        QString error;
        // The windows are shown on the manual itself, written once without its pictures.
        if (mlr::sample::MakeProjectFile(Tool, draft, true, [&](const QString& aFile) { mlr::manual::WriteManualProject(aFile, source, {}, usages); }) != 0)
            return 1;
        pictures = mlr::manual::DrawWindowPictures(draft, mlr::manual::PicturesNamed(source), error);
        QDir(draftFolder).removeRecursively();
        if (!error.isEmpty()) {
            mlr::sample::ToolFailure(Tool, error);
            return 1;
        }
    }
    const int result = mlr::sample::MakeProjectFile(Tool, args.file, args.force,
                                                    [&](const QString& aFile) { mlr::manual::WriteManualProject(aFile, source, pictures, usages); });
    if (result == 0)
        std::printf("User manual written: %s (%d topics, %d pictures)\n", qPrintable(QDir::current().absoluteFilePath(args.file)),
                    static_cast<int>(source.topics.size()), static_cast<int>(pictures.size()));
    return result;
}
