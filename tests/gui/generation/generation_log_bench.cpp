// A build that logs one line per topic of a generated 20,000-topic project (every fourth
// one volatile), run in the generate window: the whole run and the cost of the first and
// the last 1,000 lines, which must not grow with the log. Then the project's code build
// (one constant per topic) in the window against the same build run by
// `mlr5 ... build -verysilent`.
#include "GenWindowWorld.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdio>

namespace {

// Logs a line per topic and notes when each line was written.
class TLineGenerator : public TMlrGeneratorBase {
public:
    TLineGenerator() { FKind = QStringLiteral("code"); }
    static inline std::vector<qint64> Stamps; // nanoseconds since the first line
protected:
    bool DoCompile() override
    {
        const TMlrTopicsInfoArray topics = MlrTopics->GetTopicList(false);
        Stamps.clear();
        QElapsedTimer t;
        t.start();
        int i = 0;
        for (const TMlrTopicsInfo& topic : topics) {
            Log(QStringLiteral("Topic %1: %2").arg(i).arg(topic.Caption), i % 4 == 3 ? ltVolatile : ltText);
            Stamps.push_back(t.nsecsElapsed());
            ++i;
        }
        return true;
    }
};

double Ms(qint64 aNs) { return aNs / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    return shelltest::RunOnLargeProject(argc, argv, "bench_generation_log", [](const QString& file) {
        QTemporaryDir dir;
        genwintest::GenWindowWorld w;
        if (!w.world.Open(file))
            throw std::runtime_error("the project can't be opened");
        for (const TMlrBuildInfo& b : MlrBuilds->GetBuildList())
            MlrBuilds->DeleteBuild(b.Id);
        const QString code = MlrBuilds->CreateBuild();
        MlrBuilds->SetBuildKind(code, "code");
        MlrBuilds->SetBuildName(code, "Code");
        MlrBuilds->SetBuildEnabled(code, true);
        MlrBuilds->SetBuildOutput(code, dir.filePath("out/Help.h"));
        w.win = std::make_unique<TwinGenerator>();
        w.win->resize(1000, 720);
        w.win->show();
        QCoreApplication::processEvents();

        // The logging build in the window.
        const auto realCode = TMlrGeneratorBase::GetGeneratorClassFromBuildKind("code");
        TMlrGeneratorBase::RegisterGeneratorClass("code", [] { return std::make_unique<TLineGenerator>(); });
        QElapsedTimer t;
        t.start();
        w.win->GenerateOrBack();
        const qint64 window = t.elapsed();
        const auto& s = TLineGenerator::Stamps;
        const size_t n = s.size();
        if (n < 2000)
            throw std::runtime_error("too few lines logged");
        std::printf("logging build: %zu lines in the window %lld ms (%d paragraphs in the log); first 1,000 lines %.1f ms, last 1,000 lines %.1f ms\n", n,
                    static_cast<long long>(window), w.win->tbLog->document()->blockCount(), Ms(s[999]), Ms(s[n - 1] - s[n - 1001]));
        w.win->GenerateOrBack(); // back
        // The same build with nobody reading its lines.
        {
            TLineGenerator silent;
            silent.SetFileName(dir.filePath("out/silent.h"));
            silent.GeneratorInfo().SetCurrentBuildId(code);
            t.restart();
            silent.Compile();
            std::printf("logging build without a log view: %lld ms\n", static_cast<long long>(t.elapsed()));
        }

        // The real code build: the window against the console.
        TMlrGeneratorBase::RegisterGeneratorClass("code", realCode);
        t.restart();
        w.win->GenerateOrBack();
        const qint64 codeWindow = t.elapsed();
        w.win->hide();
        w.world.Save();
        w.world.Close();
        t.restart();
        QProcess run;
        run.start(mlrtest::BinDir() + "/mlr5", {file, "build", "-verysilent", "-only=Code"});
        run.waitForFinished(600000);
        const qint64 console = t.elapsed();
        std::printf("code build (20,000 constants): in the window %lld ms, mlr5 build -verysilent %lld ms (exit %d, program start included)\n",
                    static_cast<long long>(codeWindow), static_cast<long long>(console), run.exitCode());
    });
}
