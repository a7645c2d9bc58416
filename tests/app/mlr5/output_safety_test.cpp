// The console build run never writes onto the project it builds, and one bad build leaves
// the others to run. Each case works on its own copy of the sample project; md5sum tells
// whether the project file changed.
#include "tests/libs/server/ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// md5sum prints 32 hexadecimal digits and then the file's name, and only the digits are kept. If
// it fails, the result is shorter.
QByteArray Md5(const QString& path) { return mlrtest::RunProgram("md5sum", {path}).out.left(32); }

bool WriteText(const QString& path, const QByteArray& text)
{
    // QFile doesn't create missing folders, so the path is made first. The result is true only if
    // the file opened and took every byte; write gives -1 on failure, which never equals a size.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The sample and the templates are shared by the tests and only read. What a test changes is its
// own copy, made with Copy().
class OutputSafety : public ::testing::Test {
protected:
    // One sample for the whole program (make_sample takes a while), and the templates the
    // cases name, found through the user's template folder.
    static void SetUpTestSuite()
    {
        shared = new QTemporaryDir;
        sample = shared->filePath("sample.mlr");
        const auto made = mlrtest::MakeSample(sample);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        const QString user = shared->filePath("templates");
        // Such a template moves its output to `file` by setting CurrentFile, so the text after the
        // script goes there and not to the path given with -output. `name` is what -template asks
        // for, `folder` only where the template lies.
        const auto printTo = [&](const QString& folder, const QString& name, const QString& file) {
            WriteText(user + "/code/" + folder + "/template.info", ("[config]\nname=" + name + "\nextension=h\n").toUtf8());
            WriteText(user + "/code/" + folder + "/out.pas.h",
                      ("<% MlrGeneratorInfo.CurrentFile := '" + file + "'; %>not a project\n").toUtf8());
        };
        printTo("print-mlr", "Print p.mlr", "p.mlr");
        printTo("print-lck", "Print p.lck", "p.lck");
        WriteText(user + "/code/asset-mlr/template.info", "[config]\nname=Asset p.mlr\nextension=h\n");
        // An asset goes out under its own name beside the output, so this one would land on p.mlr
        // in the project's folder.
        WriteText(user + "/code/asset-mlr/assets/p.mlr", "not a project\n");
        // XDG_CONFIG_HOME has to be set for the test program itself, or this path would begin at
        // the root folder. Mlr5() passes no other settings folder to the child.
        const QString settings = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Orvane Software/Manulore/V5.ini";
        ASSERT_TRUE(WriteText(settings, ("[V5]\nUserPathTemplates=\"" + user + "\"\n").toUtf8()));
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also deletes the folder with the sample and the templates, so this
        // may happen only after the last test of the suite.
        delete shared;
        shared = nullptr;
    }

    // A fresh copy of the sample, named p.mlr, in a folder of its own.
    QString Copy(const QTemporaryDir& dir)
    {
        // The name is fixed because the case table counts on it: p.mlr, p.lck and p.mlr-wal.
        // QFile::copy doesn't overwrite, so `dir` must not hold a p.mlr yet.
        const QString project = dir.filePath("p.mlr");
        EXPECT_TRUE(QFile::copy(sample, project));
        return project;
    }

    static mlrtest::ProcessResult Mlr5(const QStringList& args)
    {
        return mlrtest::RunProgram(mlrtest::BinPath("mlr5"), args, {"QT_QPA_PLATFORM="});
    }

    // Static, because each test gets a fixture object of its own while the sample is made once.
    static inline QTemporaryDir* shared = nullptr;
    static inline QString sample;
};

} // namespace

TEST_F(OutputSafety, NoOutputLandsOnTheProjectOrItsFiles)
{
    struct Case {
        const char* what;
        // Prepares the copy in `dir` and gives the run's options.
        std::function<QStringList(const QString& dir, const QString& project)> prepare;
        const char* named; // the file the error names, relative to the folder
    };
    // The ways to the project are an option, a path stored in the project, another name of the
    // same file, a template and an asset. In the last three cases the -output path itself, ./x.h,
    // is harmless, and the refusal must come from the file the template wants to write. The
    // write-ahead log counts as the project's file even if it doesn't exist yet.
    const Case cases[] = {
        {"-output relative to the project", [](auto&, auto&) { return QStringList{"-output=Code:p.mlr"}; }, "p.mlr"},
        {"-output absolute", [](auto& dir, auto&) { return QStringList{"-output=Code:" + dir + "/p.mlr"}; }, "p.mlr"},
        {"-output on the write-ahead log", [](auto&, auto&) { return QStringList{"-output=Code:p.mlr-wal"}; }, "p.mlr-wal"},
        {"output stored in the build",
         [](auto&, auto& project) {
             // No option is given in this case: the relative path comes from the project itself
             // and means the project's own folder.
             EXPECT_EQ(mlrtest::Sqlite3(project, "UPDATE builds SET output = 'p.mlr' WHERE kind = 'code';").exitCode, 0);
             return QStringList{};
         },
         "p.mlr"},
        {"-output on a hard link of the project",
         [](auto& dir, auto& project) {
             // The path differs from the project's, so comparing names wouldn't find it. The error
             // names link.h, the path that was asked for.
             EXPECT_EQ(mlrtest::RunProgram("ln", {project, dir + "/link.h"}).exitCode, 0);
             return QStringList{"-output=Code:" + dir + "/link.h"};
         },
         "link.h"},
        {"CurrentFile := 'p.mlr'", [](auto&, auto&) { return QStringList{"-template=Code:Print p.mlr", "-output=Code:./x.h"}; },
         "p.mlr"},
        {"CurrentFile := 'p.lck'", [](auto&, auto&) { return QStringList{"-template=Code:Print p.lck", "-output=Code:./x.h"}; },
         "p.lck"},
        {"an asset named p.mlr", [](auto&, auto&) { return QStringList{"-template=Code:Asset p.mlr", "-output=Code:./x.h"}; },
         "p.mlr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        const QString project = Copy(tmp);
        // This may edit the project or link to it, so it has to run before the digest is taken.
        const QStringList options = c.prepare(dir, project);
        const QByteArray before = Md5(project);
        // Two failed md5sum calls would both give an empty result and compare as equal. The length
        // check rules that out.
        ASSERT_EQ(before.size(), 32);
        const auto r = Mlr5(QStringList{project, "build", "-s", "-only=Code"} + options);
        ASSERT_TRUE(r.finished);
        const QString out = QString::fromUtf8(r.out);
        EXPECT_EQ(r.exitCode, 1) << out.toStdString();
        EXPECT_TRUE(out.contains("[X] [GLOBAL] - The output file \"" + dir + "/" + c.named
                                 + "\" is the project or one of its files\n"))
            << out.toStdString();
        EXPECT_FALSE(out.contains("Generation successful")) << out.toStdString();
        EXPECT_EQ(Md5(project), before);
        // The digest covers p.mlr alone. This reads the project through SQLite, which also looks
        // at a log lying beside it.
        EXPECT_EQ(mlrtest::Sqlite3Value(project, "PRAGMA integrity_check;"), "ok");
    }
}

TEST_F(OutputSafety, BuildsGoOnPastABadOne)
{
    QTemporaryDir tmp;
    const QString project = Copy(tmp);
    // The CHM build comes first in build order: the code build after it still runs.
    ASSERT_EQ(mlrtest::Sqlite3(project, "UPDATE builds SET kind = 'exe', name = 'Setup' WHERE kind = 'chm';").exitCode, 0);
    const QString header = tmp.filePath("out/help.h");
    struct Case {
        QStringList options;
        int exitCode;
        QStringList lines;    // each on the console, in this order
        QString successRegex; // the file the run reports as generated
    };
    // Both cases use the same project, changed above, in turn. In the first, the skipped build
    // makes the exit code 1 though the code build succeeds. In the second, only Code is selected,
    // and the bad overrides are mere warnings, so it is 0.
    const Case cases[] = {
        {{"-only=Setup", "-only=Code", "-output=Code:" + header},
         1,
         {"[X] [GLOBAL] - Invalid build kind \"exe\": the build \"Setup\" is skipped.", "(i) [GLOBAL] - [Generating \"Code\"]"},
         QRegularExpression::escape(header)},
        // A missing template and an output without a path: told by name, then the defaults.
        {{"-only=Code", "-template=Code:No such template", "-output=Code", "-output=Nobody:/x.h"},
         0,
         {"/!\\ [GLOBAL] - The output override \"Code\" gives no path (-output=BUILD:PATH): the build's default output is used.",
          "/!\\ [GLOBAL] - The output override \"Nobody\" names no build (-output=BUILD:PATH): it is ignored.",
          "(i) [GLOBAL] - [Generating \"Code\"]",
          "/!\\ [GLOBAL] - The template \"No such template\" of the build \"Code\" can't be found: the default code template is used."},
         "/Code/Harbor Ledger 4 User Guide\\.h"},
    };
    for (const Case& c : cases) {
        const std::string where = c.options.join(' ').toStdString();
        const auto r = Mlr5(QStringList{project, "build", "-s"} + c.options);
        const QString out = QString::fromUtf8(r.out);
        EXPECT_EQ(r.exitCode, c.exitCode) << where << "\n" << out.toStdString();
        qsizetype at = 0;
        for (const QString& line : c.lines) {
            // Each search starts where the last line was found, which checks the order. The
            // newline makes the line end there.
            const qsizetype found = out.indexOf(line + "\n", at);
            EXPECT_GE(found, 0) << where << ": " << line.toStdString() << "\n" << out.toStdString();
            // A line that is missing leaves the position as it was, so the lines after it are
            // still checked.
            at = found < 0 ? at : found;
        }
        // `successRegex` is a pattern, so a plain path has to be escaped by the case. The dot
        // doesn't match a newline, so the captured path stays within one line.
        const QRegularExpressionMatch success =
            QRegularExpression("\\(i\\) \\[GLOBAL\\] - Generation successful: (.*" + c.successRegex + ")\n").match(out);
        ASSERT_TRUE(success.hasMatch()) << where << "\n" << out.toStdString();
        // The file is read from the path the run reported, so a success message without a real
        // file behind it fails. For the missing template it also shows that the default one wrote
        // constants.
        EXPECT_TRUE(mlrtest::ReadFile(success.captured(1)).contains("#define")) << success.captured(1).toStdString();
    }
}
