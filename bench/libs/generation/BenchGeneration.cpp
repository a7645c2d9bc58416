// Benchmark (not a test): a code-kind run over a generated project of 20,000 topics in
// four levels, timing each part: the project, the run's set-up and clean-up, a walk of the
// generated topics printing one constant per topic into one file through the output pool,
// and the same walk writing one file per topic; then a code build with the program's own C
// header template (its script compiled and run by the script host), with the time of each
// of its phases taken from the run's log lines.
#include "tests/support/TestPaths.h"
#include "tests/libs/generation/GenWorld.h"
#include "libs/generation/TMlrGeneratorCode.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>

using namespace gentest;

namespace {

void Report(const char* what, QElapsedTimer& t)
{
    std::printf("%-52s %8lld ms\n", what, static_cast<long long>(t.restart()));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    mlrtest::UsePrivateFolders(tmp.path());
    QGuiApplication app(argc, argv);
    mlr::InitializeUtils();
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    // "bench_generation N template" runs only the template build (for a profiler).
    const bool onlyTemplate = argc > 2 && QByteArray(argv[2]) == "template";
    {
        QElapsedTimer t;
        t.start();
        GenWorld w;
        Report("new project", t);
        // The rows go straight into the file: creating topics one by one through the
        // content objects is not what is measured here.
        w.projects->SaveProject();
        w.projects->CloseProject();
        const int perSection = std::max(1, count / 200);
        const QString sql = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1),"
            " root AS (SELECT idtopics AS id, idproject AS p FROM topics WHERE idparent NOT IN (SELECT idtopics FROM topics))"
            " INSERT INTO topics (idtopics, idparent, `order`, kind, caption, helpid, helpcontext, visibility, idproject)"
            " SELECT printf('C%031X', i), root.id, i, 0, 'Chapter ' || i, 'chapter_' || i, 10000000 + i, 0, root.p FROM n, root WHERE i <= 20"
            " UNION ALL SELECT printf('S%031X', i), printf('C%031X', (i - 1) / 10 + 1), i, 0, 'Section ' || i, 'section_' || i, 20000000 + i, 0, root.p"
            "   FROM n, root WHERE i <= 200"
            " UNION ALL SELECT printf('T%031X', i), printf('S%031X', (i - 1) / %2 + 1), i, 0, 'Topic ' || i, 'topic_' || i, i, 0, root.p"
            "   FROM n, root;").arg(200 * perSection).arg(perSection);
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {w.projectFile, sql});
        sqlite.waitForFinished(-1);
        if (sqlite.exitCode() != 0)
            std::printf("sqlite3: %s\n", sqlite.readAllStandardError().constData());
        Report(qPrintable(QStringLiteral("%1 topic rows written with sqlite3").arg(220 + 200 * perSection)), t);
        w.projects->OpenProject(w.projectFile, false);
        Report(qPrintable(QStringLiteral("project opened (%1 topics)").arg(w.topics->GetTopicCount())), t);

        auto g = w.Generator();
        auto files = w.Generator();
        if (!onlyTemplate) {
            qint64 walk = 0, list = 0;
            g->onCompile = [&](TestGenerator& gen) {
                QElapsedTimer inner;
                inner.start();
                const TMlrTopicsInfoArray topics = w.topicsEx->GetTopicListGenerated(false, false);
                list = inner.elapsed();
                for (const TMlrTopicsInfo& topic : topics)
                    gen.WriteToFile(gen.OutputPath() + "consts.h",
                                    QStringLiteral("#define %1 %2\n").arg(topic.HelpId.toUpper().replace(' ', '_')).arg(topic.HelpContext));
                walk = inner.elapsed();
                return true;
            };
            g->Compile(w.outputRoot + "/bench/consts.h", QString());
            std::printf("%-52s %8lld ms\n", "  of which: topic list (build's tags checked)", static_cast<long long>(list));
            std::printf("%-52s %8lld ms\n", "  of which: topic list and one-file writes", static_cast<long long>(walk));
            Report("run: set-up, walk into one file, clean-up", t);

            files->onCompile = [&](TestGenerator& gen) {
                for (const TMlrTopicsInfo& topic : w.topicsEx->GetTopicListGenerated(false, false))
                    gen.WriteToFile(gen.OutputPath() + "topics/" + topic.Id + ".h", QStringLiteral("%1\n").arg(topic.HelpContext));
                return true;
            };
            files->Compile(w.outputRoot + "/bench-files/index.h", QString());
            Report("run: one file per topic", t);
        }

        // The real template, as the program's own template folder holds it.
        const QString real = mlrtest::BinDir() + QStringLiteral("/Templates/code/c-consts/");
        for (const QString& f : QDir(real).entryList(QDir::Files)) {
            QFile::remove(w.systemRoot + "/code/c-consts/" + f);
            QFile::copy(real + f, w.systemRoot + "/code/c-consts/" + f);
        }
        w.templates->UpdateTemplateList();
        TMlrGeneratorCode code;
        code.GeneratorInfo().SetCurrentBuildId(w.build);
        QStringList codeErrors;
        QElapsedTimer phase;
        QString current = QStringLiteral("set-up: output checks, template, overrides");
        std::vector<std::pair<QString, qint64>> phases;
        code.OnLog = [&](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            if (type == ltError)
                codeErrors << text;
            const bool step = type == ltVolatile
                && (text.startsWith(QLatin1String("Reading ")) || text.startsWith(QLatin1String("Building "))
                    || text.startsWith(QLatin1String("Running ")));
            if (step) {
                phases.emplace_back(current, phase.restart());
                current = text.startsWith(QLatin1String("Reading ")) ? QStringLiteral("script read")
                    : text.startsWith(QLatin1String("Building ")) ? QStringLiteral("script compiled")
                                                                  : QStringLiteral("script run (topic list, names, writes)");
            }
        };
        phase.start();
        const bool built = code.Compile(w.outputRoot + "/bench-code/help.h", w.systemRoot + "/code/c-consts");
        phases.emplace_back(current + QStringLiteral(" + clean-up"), phase.restart());
        for (const auto& [what, ms] : phases)
            std::printf("  %-50s %8lld ms\n", qPrintable(what), static_cast<long long>(ms));
        QFile header(w.outputRoot + "/bench-code/help.h");
        const qint64 size = header.size();
        Report(qPrintable(QStringLiteral("run: C constants template (%1, %2 bytes)").arg(built ? "ok" : "FAILED").arg(size)), t);
        if (!codeErrors.isEmpty())
            std::printf("errors:\n%s\n", qPrintable(codeErrors.join('\n')));

        const auto errors = g->log.Errors() + files->log.Errors();
        if (!errors.isEmpty())
            std::printf("errors:\n%s\n", qPrintable(errors.join('\n')));
    }
    mlr::DeleteSessionTempDirectory();
    return 0;
}
