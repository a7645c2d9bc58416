// Benchmark (not a test; run by hand, build/bench/bench_content): bulk work of the content
// objects on a project of the real server library, each at several sizes, so that the time
// per item can be compared across sizes (linear work keeps it flat).
//
//   bench_content [topics|multiple|moves|variables|templates] [N...]
//
// - topics:    N topics made one by one (CreateTopic, then a caption), then one save;
// - multiple:  N topics from indented lines (CreateMultipleTopics: chapters, sections, topics);
// - moves:     N topics in chapters of ten, each moved once into the next chapter and once up;
// - variables: N distinct -variable overrides through the console build's routine;
// - templates: discovery of N user templates with 100 variables each, all but the first
//              inheriting from the first;
// - sections:  discovery of one template with N variables.
// Without a size the defaults of each are used (1000 5000 20000; 500 5000; 100; 1000 8000).
#include "LibraryWorld.h"
#include "tests/support/TestPaths.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/core/TMlrCliOptions.h"
#include "app/startup/MlrBuildOverrides.h"
#include "libs/common/MlrUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

using namespace libtest;

namespace {

double Ms(QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void Report(const char* what, int n, double ms, const char* unit, double extra = -1)
{
    std::printf("%-10s %7d  %10.1f ms  %9.2f us/%s", what, n, ms, ms * 1000.0 / n, unit);
    if (extra >= 0)
        std::printf("   save %8.1f ms", extra);
    std::printf("\n");
    std::fflush(stdout);
}

// A new project of the real library in the folder, with the work done on it timed (the
// save after it too).
void OnNewProject(const QString& folder, int k, const std::function<void(LibraryWorld&)>& work, double& workMs, double& saveMs)
{
    LibraryWorld w(nullptr, nullptr);
    w.projects->NewProject(QDir(folder).filePath(QStringLiteral("bench%1.mlr").arg(k)));
    QElapsedTimer t;
    t.start();
    work(w);
    workMs = Ms(t);
    t.restart();
    w.projects->SaveProject();
    saveMs = Ms(t);
    w.projects->CloseProject();
}

// Chapters of ten lines: "Chapter c", then its topics one TAB deeper.
QStringList ChapterLines(int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 0)
            lines << QStringLiteral("Chapter %1").arg(i / 10);
        else
            lines << QStringLiteral("\tTopic %1").arg(i);
    }
    return lines;
}

// Three levels: a chapter per 100 lines, a section per 10.
QStringList LevelLines(int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i) {
        if (i % 100 == 0)
            lines << QStringLiteral("Chapter %1").arg(i / 100);
        else if (i % 10 == 0)
            lines << QStringLiteral("\tSection %1").arg(i / 10);
        else
            lines << QStringLiteral("\t\tTopic %1").arg(i);
    }
    return lines;
}

void WriteTemplates(const QString& root, int count, int variables)
{
    for (int t = 0; t < count; ++t) {
        const QString folder = QDir(root).filePath(QStringLiteral("html/t%1").arg(t, 3, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        QString text = QStringLiteral("[config]\nname=Template %1\ncategory=Group %2\nextension=html\n").arg(t).arg(t % 7);
        // Every template but the first builds on the first, as a family of templates does.
        if (t > 0)
            text += QStringLiteral("inherits=Template 0\n");
        for (int v = 0; v < variables; ++v)
            text += QStringLiteral("\n[var_v%1_%2]\nname=Variable %2 of %1\nname.de=Variable %2\ndescription=What %2 is for\n"
                                   "kind=string\ndefault=value %2\n")
                        .arg(t)
                        .arg(v);
        QFile f(folder + QStringLiteral("/template.info"));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    mlrtest::UsePrivateFolders(tmp.path());
    mlr::PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    mlr::InitializeUtils();

    const QString what = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    auto sizesOr = [&](std::vector<int> fallback) { return sizes.empty() ? fallback : sizes; };
    auto wanted = [&](const char* name) { return what.isEmpty() || what == QLatin1String(name); };
    int k = 0;

    if (wanted("topics"))
        for (int n : sizesOr({1000, 5000, 20000})) {
            double ms = 0, save = 0;
            OnNewProject(tmp.path(), ++k, [n](LibraryWorld& w) {
                for (int i = 0; i < n; ++i)
                    w.topics->SetTopicCaption(w.topics->CreateTopic(), QStringLiteral("Topic %1").arg(i));
            }, ms, save);
            Report("topics", n, ms, "topic", save);
        }
    if (wanted("multiple"))
        for (int n : sizesOr({1000, 5000, 20000})) {
            double ms = 0, save = 0;
            OnNewProject(tmp.path(), ++k, [n](LibraryWorld& w) {
                QStringList ids;
                w.topics->CreateMultipleTopics(LevelLines(n), w.topics->GetProjectTopic(), &ids);
                if (ids.size() != n)
                    std::printf("unexpected: %d topics\n", static_cast<int>(ids.size()));
            }, ms, save);
            Report("multiple", n, ms, "topic", save);
        }
    if (wanted("moves"))
        for (int n : sizesOr({1000, 5000, 20000})) {
            double ms = 0, save = 0;
            OnNewProject(tmp.path(), ++k, [&](LibraryWorld& w) {
                QStringList ids;
                w.topics->CreateMultipleTopics(ChapterLines(n), w.topics->GetProjectTopic(), &ids);
                QStringList chapters, topics;
                for (int i = 0; i < ids.size(); ++i)
                    (i % 10 == 0 ? chapters : topics) << ids[i];
                QElapsedTimer t;
                t.start();
                for (int i = 0; i < topics.size(); ++i) {
                    const QString& chapter = chapters[(i / 9 + 1) % chapters.size()];
                    w.topics->MoveTopic(topics[i], chapter, mtamAddChild);
                    w.topics->MoveTopicUp(topics[i]);
                }
                Report("moves", static_cast<int>(topics.size()) * 2, Ms(t), "move");
            }, ms, save);
        }
    if (wanted("variables"))
        for (int n : sizesOr({500, 5000})) {
            double ms = 0, save = 0;
            OnNewProject(tmp.path(), ++k, [n](LibraryWorld& w) {
                TMlrCliOptionsBuild options;
                for (int i = 0; i < n; ++i)
                    options.AddVariableOverride(QStringLiteral("Var%1:value %1").arg(i));
                QElapsedTimer t;
                t.start();
                ApplyVariableAndTagOverrides(options);
                const double apply = Ms(t);
                if (w.items->GetItemList({likVariable}).size() != static_cast<size_t>(n))
                    std::printf("unexpected variable count\n");
                Report("variables", n, apply, "name");
            }, ms, save);
        }
    // Discovery of `count` templates of `variables` each, the best of three.
    auto discover = [&](const char* name, int count, int variables, int n, const char* unit) {
        const QString root = QDir(tmp.path()).filePath(QStringLiteral("templates%1").arg(++k));
        WriteTemplates(root + QStringLiteral("/user"), count, variables);
        QDir().mkpath(root + QStringLiteral("/sys"));
        double best = 1e300;
        for (int r = 0; r < 3; ++r) {
            QElapsedTimer t;
            t.start();
            TMlrTemplates templates(root + QStringLiteral("/sys"), root + QStringLiteral("/user"));
            best = std::min(best, Ms(t));
            if (templates.GetTemplateList().size() != static_cast<size_t>(count))
                std::printf("unexpected template count\n");
        }
        Report(name, n, best, unit);
    };
    if (wanted("templates"))
        for (int n : sizesOr({100}))
            discover("templates", n, 100, n, "template");
    if (wanted("sections"))
        for (int n : sizesOr({1000, 8000}))
            discover("sections", 1, n, n, "section");
    mlr::DeleteSessionTempDirectory();
    return 0;
}
