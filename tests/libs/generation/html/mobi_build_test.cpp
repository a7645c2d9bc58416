// "mlr5 sample.mlr build -only=Kindle": through calibre when it is installed (ebook-meta
// reads the book's title), and with a stand-in converter set as the KindleGen path, which
// logs its arguments: the compression levels, a failing converter, none at all.
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/generation/html/TMlrGeneratorMobi.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the sqlite3 program on the project file. Trimming drops the last newline, while a query
// with several rows keeps one row per line for the caller to split. A non-zero exit is a non-fatal
// failure, so the caller still goes on with whatever was printed.
QString Sqlite(const QString& aProject, const QString& aSql)
{
    const auto r = mlrtest::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), aProject, aSql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// The path goes through the saved settings because the build runs in another process. Call it only
// after SetUp has redirected XDG_CONFIG_HOME, or the settings of the user running the tests are
// overwritten.
void SetConverter(const QString& aPath)
{
    TMlrCliOptionsSettings settings(nullptr, nullptr);
    settings.SetKindleGenUserPath(aPath);
    settings.SaveToRegistry();
}

// Logs its arguments beside itself; exits 1 after printing when a file "fail" is there, else
// writes the book named second.
const char* kStandIn = "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$d/args.txt\"\n"
                       "if [ -f \"$d/fail\" ]; then echo 'conversion broke'; exit 1; fi\necho converted; echo book > \"$2\"\n";

// The types of the EXTH records of a MOBI file's first record.
const char* kExthTypes = R"PY(import struct, sys
d = open(sys.argv[1], 'rb').read()
record0 = d[struct.unpack_from('>I', d, 78)[0]:]
assert record0[16:20] == b'MOBI'
exth = record0[16 + struct.unpack_from('>I', record0, 20)[0]:]
assert exth[:4] == b'EXTH'
at, types = 12, []
for _ in range(struct.unpack_from('>I', exth, 8)[0]):
    kind, length = struct.unpack_from('>II', exth, at)
    types.append(str(kind))
    at += length
print(' '.join(types))
)PY";

class KindleBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = keep.filePath(QStringLiteral("sample.mlr"));
        // A settings folder of the test's own, for this process and the program alike: tests
        // running side by side set other converters.
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(keep.filePath(QStringLiteral("config"))));
        env = {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(), QStringLiteral("QT_QPA_PLATFORM="),
               QStringLiteral("XDG_CONFIG_HOME=") + keep.filePath(QStringLiteral("config"))};
        const auto made = mlrtest::MakeSample(project);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        book = keep.filePath(QStringLiteral("out/guide.mobi"));
        // The output path is set in the project itself, since the command line in Build names the
        // build but no path.
        Sqlite(project, QStringLiteral("UPDATE builds SET output = '%1' WHERE name = 'Kindle';").arg(book));
        tool = keep.filePath(QStringLiteral("tool/convert"));
        QDir().mkpath(QFileInfo(tool).absolutePath());
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kStandIn);
        // The script must be complete and closed before a build starts it: Linux refuses to
        // execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        // qgetenv gives a null array for a variable that was not set and an empty, non-null one
        // for a variable set to nothing, so each case is put back as it was. SetUp saves the value
        // before its first assertion, because googletest calls TearDown even when SetUp fails.
        if (savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    // Takes the build's and the project's ids from the row of the Kindle build, so nothing is
    // inserted if no build has that name. The level is stored as its display text, not as a
    // number.
    void SetLevel(const QString& aLevel)
    {
        Sqlite(project, QStringLiteral("INSERT OR REPLACE INTO buildsmeta (key, value, idbuild, idproject) SELECT 'MobiCompressionLvl', "
                                       "'%1', idbuilds, idproject FROM builds WHERE name = 'Kindle';")
                            .arg(aLevel));
    }
    mlrtest::ProcessResult Build(const QStringList& anEnv = {})
    {
        return mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")),
                                   {project, QStringLiteral("build"), QStringLiteral("-s"), QStringLiteral("-only=Kindle")}, env + anEnv);
    }
    QStringList Arguments()
    {
        QFile f(keep.filePath(QStringLiteral("tool/args.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The folders are deleted with the fixture. The project, the book, the tool and the settings
    // all lie under keep; tmp and runtime serve only the program's environment.
    QTemporaryDir keep, tmp, runtime;
    QString project, book, tool;
    QStringList env;
    QByteArray savedConfig;
};

// The levels run one after another on the same project. For example, "Keine Komprimierung" must
// add --dont-compress as a third argument, while the huffdic level adds no argument but prints the
// warning.
TEST_F(KindleBuild, CompressionLevelsGiveTheConvertersOptions)
{
    SetConverter(tool);
    const struct {
        const char* level;
        bool dontCompress;
        bool huffdicWarning;
    } cases[] = {
        {"No compression", true, false},
        {"Keine Komprimierung", true, false},
        {"Aucune compression", true, false},
        {"Standard compression", false, false},
        {"Kindle huffdic compression", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        SetLevel(QString::fromUtf8(c.level));
        const auto run = Build();
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
        // The converter works in the run's own folder; the book then goes into place.
        const QStringList args = Arguments();
        ASSERT_GE(args.size(), 2);
        // The run's folder is not known beforehand, so it is taken from the second argument, the
        // book. The comparison below then requires content.opf in that same folder.
        const QString stage = QFileInfo(args[1]).absolutePath();
        EXPECT_NE(stage, QFileInfo(book).absolutePath());
        QStringList expected = {stage + QStringLiteral("/content.opf"), stage + QLatin1Char('/') + QFileInfo(book).fileName()};
        if (c.dontCompress)
            expected << QStringLiteral("--dont-compress");
        EXPECT_EQ(args, expected);
        // Comparing with the flag also checks that the warning is absent at the other levels.
        EXPECT_EQ(run.out.contains("Kindle huffdic compression is not available: standard compression is used."), c.huffdicWarning);
        EXPECT_TRUE(run.out.contains("(i) [GLOBAL] - converted")) << run.out.toStdString();
    }
}

TEST_F(KindleBuild, AFailingConverterIsAnErrorWithItsOutput)
{
    SetConverter(tool);
    QFile fail(keep.filePath(QStringLiteral("tool/fail")));
    ASSERT_TRUE(fail.open(QIODevice::WriteOnly));
    fail.close();
    const auto run = Build();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("[GLOBAL] - conversion broke")) << run.out.toStdString();
    // The text checked above is also part of an "(i)" line, so this second check is what rules out
    // that the output was logged as mere information.
    EXPECT_FALSE(run.out.contains("(i) [GLOBAL] - conversion broke")) << run.out.toStdString();
}

TEST_F(KindleBuild, NoConverterAnywhereIsReported)
{
    SetConverter(QString());
    // The PATH names a folder that was never created, so no converter can be found there even on a
    // machine with calibre installed.
    const auto run = Build({QStringLiteral("PATH=") + keep.filePath(QStringLiteral("empty"))});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("The required Amazon Kindle Generator hasn't been found on this system. Download and install it or set its "
                                 "path in the options dialog."))
        << run.out.toStdString();
}

TEST_F(KindleBuild, CalibreMakesABookWithTheProjectsTitle)
{
    // Both tools are needed: ebook-convert for the build, ebook-meta for reading the title back.
    if (QStandardPaths::findExecutable(QStringLiteral("ebook-convert")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ebook-meta")).isEmpty())
        GTEST_SKIP() << "calibre is not installed";
    SetConverter(QString());
    const auto run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    const auto meta = mlrtest::RunProgram(QStringLiteral("ebook-meta"), {book});
    EXPECT_TRUE(meta.out.contains("Title               : Harbor Ledger 4 User Guide")) << meta.out.toStdString();
    // The book must be alone in its folder, with no working files left beside it.
    EXPECT_EQ(QDir(QFileInfo(book).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("guide.mobi")});
    EXPECT_TRUE(run.out.contains("Running the Kindle book converter: ebook-convert")) << run.out.toStdString();

    // The book holds a KF8 part: its first record's EXTH header has record 121, the boundary
    // between the MOBI 6 and the KF8 parts.
    const auto exth = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kExthTypes), book});
    // Splitting compares whole numbers, so a type such as 1210 would not pass for 121.
    EXPECT_TRUE(QString::fromUtf8(exth.out).split(QLatin1Char(' ')).contains(QStringLiteral("121"))) << exth.out.toStdString()
                                                                                                      << exth.err.toStdString();
    // calibre reads it back to text with the caption of every topic: in the contents and
    // as its page's heading (the untagged topics, which every build has).
    QTemporaryDir text;
    // ebook-convert chooses the output format by the file extension, here plain text.
    const QString txt = text.filePath(QStringLiteral("guide.txt"));
    const auto converted = mlrtest::RunProgram(QStringLiteral("ebook-convert"), {book, txt}, {}, 300000);
    ASSERT_EQ(converted.exitCode, 0) << converted.out.toStdString() << converted.err.toStdString();
    const QString read = QString::fromUtf8(mlrtest::ReadFile(txt));
    // Selects the captions, one per line, of topics that lie under another topic and have no row
    // in topics_tags.
    const QStringList captions = Sqlite(project, QStringLiteral("SELECT caption FROM topics t WHERE kind IN (0, 1) AND visibility = 0 AND "
                                                                "idparent IN (SELECT idtopics FROM topics) AND NOT EXISTS (SELECT 1 FROM "
                                                                "topics_tags g WHERE g.idtopic = t.idtopics);"))
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Without a minimum, a query that finds nothing would let the loop below pass with nothing
    // checked.
    ASSERT_GT(captions.size(), 30);
    // At least two, not exactly two: a caption can also occur in running text or inside a longer
    // caption.
    for (const QString& caption : captions)
        EXPECT_GE(read.count(caption), 2) << caption.toStdString();
}

// Calls the mapping directly, without a project or a build. Level 0 is no compression, 1 standard
// and 2 huffdic, whichever of the three languages the text is in; an unknown text such as
// "something else" counts as standard.
TEST(KindleCompression, StoredTextsInEachLanguage)
{
    const struct {
        const char* text;
        int level;
    } cases[] = {{"No compression", 0}, {"Keine Komprimierung", 0}, {"Aucune compression", 0}, {"Standard compression", 1},
                 {"Standardkomprimierung", 1}, {"", 1}, {"something else", 1}, {"Kindle huffdic compression", 2},
                 {"Kindle-Huffdic-Komprimierung", 2}, {"Compression Kindle huffdic", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(TMlrGeneratorMobi::CompressionLevel(QString::fromUtf8(c.text)), c.level) << c.text;
}

} // namespace
