// "mlr5 sample.mlr build -only=CHM" and "-only=QtHelp" with the program's own templates and
// the real tools, read back by independent readers; then the generators' judgement of the
// tools' results with stand-in compilers.
#include "libs/core/TMlrCliOptionsSettings.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <csignal>
#include <QThread>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QHelpEngineCore>
#include <QHelpLink>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

void WriteText(const QString& aPath, const QByteArray& aText, bool anExecutable = false)
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aText);
    f.close();
    if (anExecutable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QString RunTool(const QString& aProgram, const QStringList& anArgs)
{
    const auto r = mlrtest::RunProgram(aProgram, anArgs);
    EXPECT_EQ(r.exitCode, 0) << aProgram.toStdString() << ' ' << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

QString Sqlite(const QString& aFile, const QString& aSql) { return RunTool(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), aFile, aSql}); }

QStringList Entries(const QString& aFolder)
{
    return QDir(aFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A sample project in a folder of its own, the program run on it with the tool paths and
// the user template folder given for the run.
struct SampleWorld {
    QTemporaryDir keep, tmp, runtime;
    QString project = keep.filePath(QStringLiteral("sample.mlr"));
    QString user = keep.filePath(QStringLiteral("templates"));
    QStringList env;

    SampleWorld()
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(), QStringLiteral("QT_QPA_PLATFORM=")};
        const auto made = mlrtest::MakeSample(project);
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    void SetOutput(const QString& aBuild, const QString& anOutput, const QString& aTemplate = QString())
    {
        Sqlite(project, QStringLiteral("UPDATE builds SET output = '%1', template = '%2' WHERE name = '%3';").arg(anOutput, aTemplate, aBuild));
    }
    void SetVariable(const QString& aBuild, const QString& anId, const QString& aValue)
    {
        Sqlite(project, QStringLiteral("INSERT OR REPLACE INTO buildsmeta (key, value, idbuild, idproject) SELECT '%1', '%2', idbuilds, "
                                       "idproject FROM builds WHERE name = '%3';")
                            .arg(anId, aValue, aBuild));
    }
    // The user template folder and the compilers' paths as the program reads them, until
    // ClearTools.
    void StoreTools(const QString& aChmPath, const QString& aQtPath, const QString& aUser)
    {
        TMlrCliOptionsSettings s(nullptr, nullptr);
        s.SetTemplatesUserPath(aUser);
        s.SetChmCompilerUserPath(aChmPath);
        s.SetQtCompilerUserPath(aQtPath);
        s.SaveToRegistry();
    }
    void StoreTools(const QString& aChmPath, const QString& aQtPath) { StoreTools(aChmPath, aQtPath, user); }
    void ClearTools() { StoreTools(QString(), QString(), QString()); }
    // "mlr5 <project> build -s -only=<build>"; the compilers' paths are stored for the run.
    mlrtest::ProcessResult Build(const QString& aBuild, const QString& aChm = QString(), const QString& aQt = QString(),
                                 const QStringList& anEnv = {})
    {
        StoreTools(aChm, aQt);
        auto result = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")),
                                          {project, QStringLiteral("build"), QStringLiteral("-s"), QStringLiteral("-only=") + aBuild}, env + anEnv,
                                          300000);
        ClearTools();
        return result;
    }
};

TEST(HelpCompilerPaths, TheQtToolIsTheStoredOneElseQtsOwn)
{
    QTemporaryDir dir;
    const QString stored = dir.filePath(QStringLiteral("qhelpgenerator"));
    WriteText(stored, "#!/bin/sh\n", true);
    TMlrCliOptionsSettings s(nullptr, nullptr);
    s.SetQtCompilerUserPath(stored);
    EXPECT_EQ(s.GetQtCompilerUserPath(), stored);
    s.SetQtCompilerUserPath(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(s.GetQtCompilerUserPath(), QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/qhelpgenerator"));
}

const char* const kChmName = "Harbor Ledger 4 User Guide.chm";

// What html5lib finds wrong in the pages of a folder or a Qt help file: "errors 0 pages P"
// when nothing, else each error first.
QString Html5Errors(const QString& aPages)
{
    return RunTool(QStringLiteral("/usr/bin/python3"), {mlrtest::SourceDir() + QStringLiteral("/tests/support/html5_errors.py"), aPages});
}

TEST(ChmBuild, TheSampleCompilesToAChmThatChmlibReads)
{
    SampleWorld w;
    // A family emoji and a Persian word, whose joiners the code page of the contents and the
    // index has no byte for.
    Sqlite(w.project, QStringLiteral("UPDATE topics SET caption = 'Menus \U0001F469\u200D\U0001F467' WHERE helpid = 'menus';"
                                     "UPDATE keywords SET caption = '\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645' WHERE caption = 'locked';"));
    struct Case {
        const char* folder;
        bool keep;
    };
    // Unless work files are kept, the compiler works in the run's own folder: only a kept
    // build in a folder of such a name meets the compiler's known problem.
    for (const Case& c : {Case{"out", false}, Case{"sortie-é", false}, Case{"gardé", true}}) {
        const QString folder = w.keep.filePath(QString::fromUtf8(c.folder));
        const QString chm = folder + QLatin1Char('/') + QLatin1String(kChmName);
        w.SetOutput(QStringLiteral("CHM"), chm);
        w.SetVariable(QStringLiteral("CHM"), QStringLiteral("KeepTemporaryFiles"), c.keep ? QStringLiteral("-1") : QStringLiteral("0"));
        const auto run = w.Build(QStringLiteral("CHM"));
        const std::string where = c.folder;
        const QString log = QString::fromUtf8(run.out);
        ASSERT_EQ(run.exitCode, 0) << where << log.toStdString() << run.err.toStdString();
        EXPECT_EQ(log.contains(QStringLiteral("known problems with non ASCII paths")), c.keep) << where;

        const QString listed = RunTool(QStringLiteral("enum_chmLib"), {chm});
        for (const char* name : {"/welcome.html", "/toc.hhc", "/index.hhk", "/style.css", "/lib/Logo.png"})
            EXPECT_TRUE(listed.contains(QLatin1String(name))) << where << name;
        EXPECT_FALSE(listed.contains(QStringLiteral("/beta-cloud-sync.html"))) << where; // the build's tags leave it out
        EXPECT_FALSE(listed.contains(QStringLiteral("/installing-silent.html"))) << where;

        if (c.keep) {
            EXPECT_TRUE(log.contains(QStringLiteral("Keeping temporary files. Location: ") + folder)) << where;
            for (const char* name : {"project.hhp", "toc.hhc", "index.hhk", "welcome.html", "style.css"})
                EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(name))) << where << name;
        } else
            EXPECT_EQ(Entries(folder), QStringList{QLatin1String(kChmName)}) << where;
    }

    QTemporaryDir extracted;
    RunTool(QStringLiteral("extract_chmLib"), {w.keep.filePath(QStringLiteral("out/")) + QLatin1String(kChmName), extracted.path()});
    const QByteArray toc = mlrtest::ReadFile(extracted.filePath(QStringLiteral("toc.hhc")));
    const qsizetype contact = toc.indexOf("<param name=\"Name\" value=\"Contact support online\">");
    ASSERT_GE(contact, 0);
    EXPECT_EQ(toc.indexOf("<param name=\"Local\" value=\"https://support.harborledger.example/contact\">", contact),
              toc.indexOf("<param name=\"Local\"", contact));
    EXPECT_FALSE(toc.contains("legal-notices.html")); // hidden in the table of contents
    EXPECT_TRUE(toc.contains("<param name=\"Name\" value=\"Menus &#128105;&#8205;&#128103;\">")) << toc.toStdString();
    const QByteArray index = mlrtest::ReadFile(extracted.filePath(QStringLiteral("index.hhk")));
    EXPECT_TRUE(index.contains("<param name=\"Name\" value=\"invoices\">"));
    EXPECT_TRUE(index.contains("<param name=\"Name\" value=\"&#1605;&#1740;&#8204;&#1582;&#1608;&#1575;&#1607;&#1605;\">")) << index.toStdString();
    const QByteArray welcome = mlrtest::ReadFile(extracted.filePath(QStringLiteral("welcome.html")));
    EXPECT_TRUE(welcome.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(welcome.contains("Welcome to Harbor Ledger"));
    // Each paragraph takes the direction of its own script.
    EXPECT_TRUE(welcome.contains("<h1 class=\"topic-title\" dir=\"auto\">"));
    EXPECT_TRUE(welcome.contains("<p dir=\"auto\""));
    const QString errors = Html5Errors(extracted.path());
    EXPECT_TRUE(errors.startsWith(QStringLiteral("errors 0 pages "))) << errors.toStdString();

    // The window the viewer opens: its properties (tri-pane, search and favourites tabs, the
    // position kept) and its buttons as the build's defaults say, read from #WINDOWS (a count,
    // an entry size, then the entries; the words at 0x10 and 0x70 of an entry).
    const QByteArray windows = mlrtest::ReadFile(extracted.filePath(QStringLiteral("#WINDOWS")));
    ASSERT_GE(windows.size(), 8 + 0x74);
    const auto word = [&](int anOffset) { return qFromLittleEndian<quint32>(windows.constData() + 8 + anOffset); };
    EXPECT_EQ(word(0x10), 0x61520u);
    EXPECT_EQ(word(0x70), 0x304Eu);
}

// The help file and the collection read back: the collection through sqlite3, the help's
// pages and keywords by Python from the .qch (an SQLite file whose pages are zlib streams
// after a four-byte length).
const char* kQchCheck = R"PY(import sqlite3, sys, zlib
db = sqlite3.connect(sys.argv[1])
ns = db.execute("SELECT Name FROM NamespaceTable").fetchone()[0]
folder = db.execute("SELECT Name FROM FolderTable").fetchone()[0]
row = db.execute("SELECT d.Data FROM FileNameTable n JOIN FileDataTable d ON d.Id = n.FileId WHERE n.Name = 'welcome.html'").fetchone()
page = zlib.decompress(row[0][4:]).decode('utf-8')
keywords = [r[0] for r in db.execute("SELECT Name FROM IndexTable")]
print('qthelp://%s/%s/welcome.html' % (ns, folder), 'Welcome to Harbor Ledger' in page, 'invoices' in keywords, '<p dir="auto"' in page)
)PY";

TEST(QtHelpBuild, TheSampleMakesACollectionWithItsHelp)
{
    SampleWorld w;
    const QString folder = w.keep.filePath(QStringLiteral("qt"));
    const QString qhc = folder + QStringLiteral("/Harbor Ledger 4 User Guide.qhc");
    w.SetOutput(QStringLiteral("QtHelp"), qhc);
    const auto run = w.Build(QStringLiteral("QtHelp"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(Sqlite(qhc, QStringLiteral("SELECT Name, FilePath FROM NamespaceTable")),
              QStringLiteral("manulore.harborledger4userguide|Harbor Ledger 4 User Guide.qch"));
    EXPECT_EQ(Sqlite(qhc, QStringLiteral("SELECT Value FROM SettingsTable WHERE Key = 'WindowTitle'")), QStringLiteral("Harbor Ledger 4 User Guide"));
    EXPECT_EQ(Entries(folder), (QStringList{QStringLiteral("Harbor Ledger 4 User Guide.qch"), QStringLiteral("Harbor Ledger 4 User Guide.qhc")}));
    EXPECT_EQ(RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kQchCheck), folder + QStringLiteral("/Harbor Ledger 4 User Guide.qch")}),
              QStringLiteral("qthelp://manulore.harborledger4userguide/doc/welcome.html True True True"));
    {
        // Qt's help engine, as Qt Assistant opens the collection, finds the page and the keyword.
        QHelpEngineCore engine(qhc);
        engine.setReadOnly(true);
        ASSERT_TRUE(engine.setupData()) << engine.error().toStdString();
        const QByteArray page = engine.fileData(QUrl(QStringLiteral("qthelp://manulore.harborledger4userguide/doc/welcome.html")));
        EXPECT_TRUE(page.contains("Welcome to Harbor Ledger")) << page.left(300).toStdString();
        EXPECT_FALSE(engine.documentsForKeyword(QStringLiteral("invoices")).isEmpty());
    }
    EXPECT_EQ(Entries(folder), (QStringList{QStringLiteral("Harbor Ledger 4 User Guide.qch"), QStringLiteral("Harbor Ledger 4 User Guide.qhc")}));
    const QString errors = Html5Errors(folder + QStringLiteral("/Harbor Ledger 4 User Guide.qch"));
    EXPECT_TRUE(errors.startsWith(QStringLiteral("errors 0 pages "))) << errors.toStdString();

    // Qt Assistant's settings from the variables; the icons' pictures go into the collection.
    const QString logo = Sqlite(w.project, QStringLiteral("SELECT idlibraryitems FROM libraryitems WHERE caption = 'Logo';"));
    w.SetVariable(QStringLiteral("QtHelp"), QStringLiteral("ApplicationIcon"), logo);
    w.SetVariable(QStringLiteral("QtHelp"), QStringLiteral("AboutIcon"), logo);
    w.SetVariable(QStringLiteral("QtHelp"), QStringLiteral("AboutMenuText"), QStringLiteral("About the guide"));
    w.SetVariable(QStringLiteral("QtHelp"), QStringLiteral("AddressBarEnabled"), QStringLiteral("-1"));
    w.SetVariable(QStringLiteral("QtHelp"), QStringLiteral("VirtualFolder"), QStringLiteral("guide"));
    const auto again = w.Build(QStringLiteral("QtHelp"));
    ASSERT_EQ(again.exitCode, 0) << again.out.toStdString();
    EXPECT_EQ(Sqlite(qhc, QStringLiteral("SELECT hex(substr(Value, 1, 8)) FROM SettingsTable WHERE Key IN ('ApplicationIcon', 'AboutIcon')")),
              QStringLiteral("89504E470D0A1A0A\n89504E470D0A1A0A"));
    EXPECT_EQ(Sqlite(qhc, QStringLiteral("SELECT Value FROM SettingsTable WHERE Key = 'EnableAddressBar'")), QStringLiteral("1"));
    EXPECT_EQ(Sqlite(qhc, QStringLiteral("SELECT Value FROM SettingsTable WHERE Key = 'LastShownPages'")),
              QStringLiteral("qthelp://manulore.harborledger4userguide/guide/welcome.html"));
    EXPECT_TRUE(Sqlite(qhc, QStringLiteral("SELECT length(Value) > 0 FROM SettingsTable WHERE Key = 'AboutMenuTexts'")) == QStringLiteral("1"));
    EXPECT_EQ(Entries(folder), (QStringList{QStringLiteral("Harbor Ledger 4 User Guide.qch"), QStringLiteral("Harbor Ledger 4 User Guide.qhc")}));
}

// A stand-in compiler: logs its arguments and working folder, prints a text, writes the
// compiled file or not and exits with the code asked for. The file it writes is a real one
// that chmcmd compiled from one page, or bytes no reader takes for one.
QString StandIn(const QString& aFolder, const QString& aText, bool aWrites, int anExitCode, bool aGarbage = false)
{
    WriteText(aFolder + QStringLiteral("/real/page.html"), "<html><body><p>page</p></body></html>");
    WriteText(aFolder + QStringLiteral("/real/real.hhp"), "[OPTIONS]\nCompiled file=real.chm\nDefault topic=page.html\n\n[FILES]\npage.html\n");
    QProcess chmcmd;
    chmcmd.setWorkingDirectory(aFolder + QStringLiteral("/real"));
    chmcmd.start(QStringLiteral("chmcmd"), {QStringLiteral("real.hhp")});
    EXPECT_EQ(mlrtest::Finish(chmcmd).exitCode, 0);
    // The CHM project names stub.chm; the Qt help compiler is told its collection by -o.
    const QString write = (aGarbage ? QStringLiteral("echo x > stub.chm\n") : QStringLiteral("cp '%1/real/real.chm' stub.chm\n").arg(aFolder))
        + QStringLiteral("if [ \"$2\" = -o ]; then echo collection > \"$3\"; fi\n");
    const QString script = aFolder + QStringLiteral("/compiler.sh");
    WriteText(script,
              QStringLiteral("#!/bin/sh\necho \"$*\" > '%1/args.txt'\npwd >> '%1/args.txt'\necho \"%2\"\n%3exit %4\n")
                  .arg(aFolder, aText, aWrites ? write : QString(), QString::number(anExitCode))
                  .toUtf8(),
              true);
    return script;
}

TEST(HelpCompilerRun, TheToolsResultDecidesAndTheFirstProjectIsCompiled)
{
    SampleWorld w;
    // A first project in a sub-folder, a second one beside the pages.
    WriteText(w.user + QStringLiteral("/chm/stub/template.info"), "[config]\nname=Stub\nextension=chm\n");
    WriteText(w.user + QStringLiteral("/chm/stub/a.pas.txt"),
              "<% MlrGeneratorInfo.CurrentFile := 'sub/first.hhp'; %>[OPTIONS]\nCompiled file=stub.chm\n"
              "<% MlrGeneratorInfo.CurrentFile := 'second.hhp'; %>[OPTIONS]\nCompiled file=other.chm\n");
    WriteText(w.user + QStringLiteral("/qthelp/stub/template.info"), "[config]\nname=Stub\nextension=qhc\n");
    WriteText(w.user + QStringLiteral("/qthelp/stub/a.pas.txt"),
              "<% MlrGeneratorInfo.CurrentFile := 'sub/first.qhcp'; %>first<% MlrGeneratorInfo.CurrentFile := 'second.qhcp'; %>second");
    struct Case {
        const char* build;
        const char* text;
        bool writes;
        int exitCode;
        bool success;
        bool garbage = false; // a compiled file chmlib can't read
    };
    const Case cases[] = {
        {"CHM", "Compiled fine", true, 0, true},
        {"CHM", "Can't find project file", false, 0, false},
        {"CHM", "Broken", true, 217, false},
        {"CHM", "Compiled nonsense", true, 0, false, true},
        {"QtHelp", "Collection made", true, 0, true},
        {"QtHelp", "Bad collection", true, 1, false},
        {"QtHelp", "Exit 0 and no collection", false, 0, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir tools;
        const QString build = QString::fromLatin1(c.build);
        const bool chm = build == QLatin1String("CHM");
        const QString folder = w.keep.filePath(QStringLiteral("stub-") + build);
        QDir(folder).removeRecursively();
        const QString output = folder + (chm ? QStringLiteral("/help.chm") : QStringLiteral("/help.qhc"));
        w.SetOutput(build, output, QStringLiteral("Stub"));
        const QString compiler = StandIn(tools.path(), QString::fromLatin1(c.text), c.writes, c.exitCode, c.garbage);
        const auto run = chm ? w.Build(build, compiler) : w.Build(build, QString(), compiler);
        const std::string where = std::string(c.build) + " " + c.text;
        const QString log = QString::fromUtf8(run.out);
        EXPECT_EQ(run.exitCode, c.success ? 0 : 1) << where << log.toStdString();
        // A Qt help compiler that says nothing wrong and makes nothing fails after it.
        const bool madeNothing = !chm && !c.writes;
        EXPECT_TRUE(log.contains((c.success || madeNothing ? QStringLiteral("(i) [GLOBAL] - ") : QStringLiteral("[X] [GLOBAL] - ")) + QLatin1String(c.text)))
            << where << log.toStdString();
        if (madeNothing)
            EXPECT_TRUE(log.contains(QStringLiteral("[X] [GLOBAL] - The build made no file \"%1\".").arg(output))) << where << log.toStdString();
        if (c.garbage)
            EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral(
                "\\[X\\] \\[GLOBAL\\] - The compiled help file \"[^\"]*/sub/stub.chm\" can't be checked: its directory is damaged."))))
                << where << log.toStdString();
        const QStringList args = QString::fromUtf8(mlrtest::ReadFile(tools.filePath(QStringLiteral("args.txt")))).trimmed().split(QLatin1Char('\n'));
        // The compiler runs in the build's own folder, outside the output's.
        ASSERT_EQ(args.size(), 2) << where;
        const QString stage = args[1].chopped(4);
        EXPECT_TRUE(args[1].endsWith(QStringLiteral("/sub")) && !stage.startsWith(folder)) << where << args[1].toStdString();
        const QString project = stage + (chm ? QStringLiteral("/sub/first.hhp") : QStringLiteral("/sub/first.qhcp"));
        EXPECT_EQ(args[0], chm ? project : project + QStringLiteral(" -o ") + stage + QStringLiteral("/help.qhc")) << where;
        // Only what the compiler made leaves that folder, and only after a good run.
        const QStringList made = !c.success ? QStringList{} : chm ? QStringList{QStringLiteral("sub")} : QStringList{QStringLiteral("help.qhc")};
        EXPECT_EQ(Entries(folder), made) << where;
        EXPECT_FALSE(QFileInfo::exists(stage)) << where;
    }
}

// A stop signal while the compiler runs ends the compiler and what it started within a
// moment (not when it is done), and the output's folder keeps nothing of the build.
TEST(HelpCompilerRun, AStopSignalEndsTheCompilerAndWhatItStarted)
{
    SampleWorld w;
    QTemporaryDir tools;
    const QString pids = tools.filePath(QStringLiteral("child.pid"));
    const QString compiler = tools.filePath(QStringLiteral("slow.sh"));
    WriteText(compiler, QStringLiteral("#!/bin/sh\nsleep 60 &\necho $! > '%1'\nwait\n").arg(pids).toUtf8(), true);
    for (const QString build : {QStringLiteral("CHM"), QStringLiteral("QtHelp")}) {
        SCOPED_TRACE(build.toStdString());
        const QString folder = w.keep.filePath(QStringLiteral("stop-") + build);
        w.SetOutput(build, folder + (build == QLatin1String("CHM") ? QStringLiteral("/help.chm") : QStringLiteral("/help.qhc")));
        QFile::remove(pids);
        w.StoreTools(compiler, compiler);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : w.env)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(mlrtest::BinPath(QStringLiteral("mlr5")), {w.project, QStringLiteral("build"), QStringLiteral("-s"), QStringLiteral("-only=") + build});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(pids) && p.state() != QProcess::NotRunning && t.elapsed() < 120000) {
            p.waitForReadyRead(50);
            out += p.readAll();
        }
        ASSERT_TRUE(QFileInfo::exists(pids)) << out.toStdString();
        QThread::msleep(200);
        t.restart();
        ::kill(pid_t(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_LT(t.elapsed(), 2000);
        out += p.readAll();
        w.ClearTools();
        EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
        EXPECT_TRUE(out.contains("The build was stopped.")) << out.toStdString();
        // What the compiler started is gone (or only waits for its parent to reap it).
        const QByteArray stat = mlrtest::ReadFile(QStringLiteral("/proc/%1/stat").arg(QString::fromUtf8(mlrtest::ReadFile(pids)).trimmed()));
        EXPECT_TRUE(stat.isEmpty() || stat.contains(") Z ")) << stat.toStdString();
        EXPECT_TRUE(Entries(folder).isEmpty()) << Entries(folder).join(' ').toStdString();
    }
}

TEST(HelpCompilerRun, FailuresBeforeTheToolAreReportedAndClean)
{
    SampleWorld w;
    WriteText(w.user + QStringLiteral("/chm/nothing/template.info"), "[config]\nname=Nothing\nextension=chm\n");
    WriteText(w.user + QStringLiteral("/chm/nothing/page.pas.html"), "no project");
    WriteText(w.user + QStringLiteral("/qthelp/nothing/template.info"), "[config]\nname=Nothing\nextension=qhc\n");
    WriteText(w.user + QStringLiteral("/qthelp/nothing/page.pas.html"), "no project");
    WriteText(w.user + QStringLiteral("/chm/blocked/template.info"), "[config]\nname=Blocked\nextension=chm\n");
    WriteText(w.user + QStringLiteral("/chm/blocked/project.pas.hhp"),
              "[OPTIONS]\n<% MlrGeneratorInfo.CurrentFile := 'blocked.html'; %>text");
    QTemporaryDir tools;
    const QString compiler = StandIn(tools.path(), QStringLiteral("ran"), true, 0);
    struct Case {
        const char* build;
        const char* templ;
        const char* line;
        QStringList left; // what stays in the output folder
    };
    const Case cases[] = {
        {"CHM", "Nothing", "[X] [GLOBAL] - The CHM template didn't generate any HHP project file. The CHM generator can't continue.", {}},
        {"QtHelp", "Nothing",
         "[X] [GLOBAL] - The QtHelp template didn't generate any QHCP project file. The QtHelp generator can't continue.", {}},
        {"CHM", "Blocked", "[X] [GLOBAL] - Couldn't write to file: ", {QStringLiteral("blocked.html"), QStringLiteral("lib"), QStringLiteral("project.hhp")}},
        {"CHM", "", "[X] [GLOBAL] - The required Microsoft HTML HelpWorkshop CHM compiler hasn't been found on this system.", {}},
    };
    for (const Case& c : cases) {
        const QString build = QString::fromLatin1(c.build);
        const QString folder = w.keep.filePath(QStringLiteral("fail-%1-%2").arg(build, QLatin1String(c.templ)));
        QDir().mkpath(folder + QStringLiteral("/blocked.html")); // a folder where the page would go
        w.SetOutput(build, folder + QStringLiteral("/help.") + (build == QLatin1String("CHM") ? QStringLiteral("chm") : QStringLiteral("qhc")),
                    QString::fromLatin1(c.templ));
        // The folder in the way is met only where the build writes in the output's folder.
        w.SetVariable(build, QStringLiteral("KeepTemporaryFiles"), QLatin1String(c.templ) == QLatin1String("Blocked") ? QStringLiteral("-1") : QStringLiteral("0"));
        const bool noCompiler = *c.templ == 0;
        const auto run = noCompiler ? w.Build(build, tools.filePath(QStringLiteral("missing")), QString(), {QStringLiteral("PATH=/nonexistent")})
                                    : w.Build(build, compiler, compiler);
        const std::string where = std::string(c.build) + " " + c.templ;
        const QString log = QString::fromUtf8(run.out);
        EXPECT_EQ(run.exitCode, 1) << where;
        EXPECT_TRUE(log.contains(QLatin1String(c.line))) << where << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Running the"))) << where;
        if (!noCompiler) {
            QStringList left = c.left;
            if (!left.contains(QStringLiteral("blocked.html")))
                left.prepend(QStringLiteral("blocked.html"));
            EXPECT_EQ(Entries(folder), left) << where;
        }
    }
}

} // namespace
