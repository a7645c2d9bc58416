// The console build run never writes onto the project it builds, and one bad build leaves
// the others to run. Each case works on its own copy of the sample project; md5sum tells
// whether the project file changed.
#include "tests/server/ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// md5sum prints 32 hex digits and then the file name, which is cut off here. If it fails, the
// result is shorter, which the length check in the test catches.
QByteArray Md5(const QString& path) { return mlrtest::RunProgram("md5sum", {path}).out.left(32); }

// Makes the missing parent folders and replaces a file that is already there. False means the file
// could not be opened or not all the bytes were taken.
bool WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

class OutputSafety : public ::testing::Test {
protected:
    // One sample for the whole program (make_sample takes a while), and the templates the
    // cases name, found through the user's template folder.
    static void SetUpTestSuite()
    {
        // The folder has to exist first: both the sample and the templates are put into it.
        shared = new QTemporaryDir;
        sample = shared->filePath("sample.mlr");
        const auto made = mlrtest::RunProgram(mlrtest::BinPath("make_sample"), {sample}, {"QT_QPA_PLATFORM="});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        const QString user = shared->filePath("templates");
        // Writes a template of two files. The name in template.info is what -template=Code:
        // selects, and the script switches the output to `file` while it runs. So "Print p.mlr"
        // starts with a harmless output path and then turns to p.mlr.
        const auto printTo = [&](const QString& folder, const QString& name, const QString& file) {
            WriteText(user + "/code/" + folder + "/template.info", ("[config]\nname=" + name + "\nextension=h\n").toUtf8());
            WriteText(user + "/code/" + folder + "/out.pas.h",
                      ("<% MlrGeneratorInfo.CurrentFile := '" + file + "'; %>not a project\n").toUtf8());
        };
        printTo("print-mlr", "Print p.mlr", "p.mlr");
        printTo("print-lck", "Print p.lck", "p.lck");
        WriteText(user + "/code/asset-mlr/template.info", "[config]\nname=Asset p.mlr\nextension=h\n");
        // This template has no script that names a file. The name comes from the asset itself,
        // which would be copied next to the output and land on the project.
        WriteText(user + "/code/asset-mlr/assets/p.mlr", "not a project\n");
        const QString settings = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Orvane Software/Manulore/V5.ini";
        // The mlr5 runs find the templates through this setting, so it must be written before the
        // first of them. XDG_CONFIG_HOME has to be set, as the path is built from it.
        ASSERT_TRUE(WriteText(settings, ("[V5]\nUserPathTemplates=\"" + user + "\"\n").toUtf8()));
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    // A fresh copy of the sample, named p.mlr, in a folder of its own.
    QString Copy(const QTemporaryDir& dir)
    {
        const QString project = dir.filePath("p.mlr");
        // QFile::copy does not overwrite, so the folder must not hold a p.mlr yet. This is a
        // non-fatal check because gtest's fatal ones can't be used in a function that returns a
        // value.
        EXPECT_TRUE(QFile::copy(sample, project));
        return project;
    }

    static mlrtest::ProcessResult Mlr5(const QStringList& args)
    {
        return mlrtest::RunProgram(mlrtest::BinPath("mlr5"), args, {"QT_QPA_PLATFORM="});
    }

    // Static, because gtest makes a new fixture object for each test while the sample is made once
    // for all of them.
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
    // The ways a file name reaches a build: the option, the output stored in the project, a second
    // name for the same file, and a template. In the template cases -output itself is harmless, so
    // checking the options before the run would not be enough.
    const Case cases[] = {
        {"-output relative to the project", [](auto&, auto&) { return QStringList{"-output=Code:p.mlr"}; }, "p.mlr"},
        {"-output absolute", [](auto& dir, auto&) { return QStringList{"-output=Code:" + dir + "/p.mlr"}; }, "p.mlr"},
        {"-output on the write-ahead log", [](auto&, auto&) { return QStringList{"-output=Code:p.mlr-wal"}; }, "p.mlr-wal"},
        {"output stored in the build",
         [](auto&, auto& project) {
             // This changes the project file itself. No options are returned, so the build falls
             // back on the output just stored.
             EXPECT_EQ(mlrtest::Sqlite3(project, "UPDATE builds SET output = 'p.mlr' WHERE kind = 'code';").exitCode, 0);
             return QStringList{};
         },
         "p.mlr"},
        {"-output on a hard link of the project",
         [](auto& dir, auto& project) {
             // A hard link is the same file under a path that has nothing in common with p.mlr, so
             // comparing paths would not find it. The error names the link, as that is the path
             // the user gave.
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
        const QStringList options = c.prepare(dir, project);
        // Taken after prepare, because one case edits the project there and an earlier sum would
        // differ even if the build wrote nothing.
        const QByteArray before = Md5(project);
        ASSERT_EQ(before.size(), 32);
        const auto r = Mlr5(QStringList{project, "build", "-s", "-only=Code"} + options);
        ASSERT_TRUE(r.finished);
        const QString out = QString::fromUtf8(r.out);
        EXPECT_EQ(r.exitCode, 1) << out.toStdString();
        // The message gives the full path even for a relative option: "-output=Code:p.mlr" is
        // reported as p.mlr inside the case's folder.
        EXPECT_TRUE(out.contains("[X] [GLOBAL] - The output file \"" + dir + "/" + c.named
                                 + "\" is the project or one of its files\n"))
            << out.toStdString();
        EXPECT_FALSE(out.contains("Generation successful")) << out.toStdString();
        EXPECT_EQ(Md5(project), before);
        // The sum covers p.mlr alone. SQLite also reads a write-ahead log lying beside it, so this
        // check opens the project as a database, and it comes after the sum so that opening it
        // can't affect that.
        EXPECT_EQ(mlrtest::Sqlite3Value(project, "PRAGMA integrity_check;"), "ok");
    }
}
