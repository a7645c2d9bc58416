// The program's own "code" template (C constants) and code builds run by the program on
// real template folders: the sample's header checked with the C compiler against the
// project file read by sqlite3, template inheritance, and output names that try to leave
// the output folder.
#include "GenWorld.h"
#include "tests/libs/server/ServerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDirIterator>
#include <QMap>

using namespace gentest;

namespace {

// The program's temporary folders go to the given one; Qt's runtime folder is a separate one.
QStringList Environment(const QString& tmp)
{
    static QTemporaryDir runtime;
    return {"TMPDIR=" + tmp, "XDG_RUNTIME_DIR=" + runtime.path(), "QT_QPA_PLATFORM="};
}

QStringList Files(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// "#define NAME VALUE" lines of a preprocessor listing or a header, in their order.
QList<std::pair<QString, QString>> Defines(const QString& text, const QString& prefix)
{
    QList<std::pair<QString, QString>> result;
    static const QRegularExpression define(R"(^#define (\S+) (\S+))", QRegularExpression::MultilineOption);
    for (auto it = define.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1).startsWith(prefix))
            result.append({m.captured(1), m.captured(2)});
    }
    return result;
}

// The help contexts of the topics that the build generates, in reading order, as the
// project file holds them: a topic is left out when it is hidden (visibility 2), when it
// carries tags none of which is a tag of the build or the build's kind, or when one of its
// ancestors is left out.
QStringList GeneratedHelpContexts(const QString& project, const QString& buildName)
{
    const QString sql = QStringLiteral(R"(
WITH RECURSIVE
  build(id, kind) AS (SELECT idbuilds, kind FROM builds WHERE name = '%1'),
  btags(t) AS (SELECT lower(tagName) FROM builds_tags WHERE idbuild = (SELECT id FROM build)
               UNION SELECT lower(kind) FROM build),
  taken(id) AS (SELECT idtopics FROM topics t
                WHERE coalesce(visibility, 0) <> 2
                  AND (NOT EXISTS (SELECT 1 FROM topics_tags WHERE idtopic = t.idtopics)
                       OR EXISTS (SELECT 1 FROM topics_tags WHERE idtopic = t.idtopics AND lower(tagName) IN btags))),
  walk(id, path) AS (SELECT idtopics, '' FROM topics WHERE idparent NOT IN (SELECT idtopics FROM topics)
                     UNION ALL
                     SELECT t.idtopics, walk.path || printf('%08d.', t.`order`) FROM topics t JOIN walk ON t.idparent = walk.id
                     WHERE t.idtopics IN taken)
SELECT helpcontext FROM walk JOIN topics ON topics.idtopics = walk.id WHERE walk.path <> '' ORDER BY walk.path;)")
                            .arg(buildName);
    return mlrtest::Lines(mlrtest::Sqlite3(project, sql));
}

} // namespace

TEST(CodeTemplate, SampleHeaderHoldsOneValidUniqueConstantPerGeneratedTopic)
{
    QTemporaryDir keep, tmp;
    const QString project = keep.filePath("sample.mlr");
    const auto made = mlrtest::MakeSample(project);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // Project data that a header must survive: a hidden chapter with children, a caption
    // that would end a comment, help ids that are no identifiers, that collide once made
    // into one, or that are empty, and a negative help context.
    const auto edited = mlrtest::Sqlite3(project, R"(
UPDATE topics SET visibility = 2 WHERE helpid = 'invoicing';
UPDATE topics SET caption = 'Sizes */ and /* comments \ end' WHERE helpid = 'glossary';
UPDATE topics SET helpid = 'MENU_FILE' WHERE helpid = 'menu-edit';
UPDATE topics SET helpid = 'menus.reports (old)' WHERE helpid = 'menu-reports';
UPDATE topics SET helpid = 'über-größe' WHERE helpid = 'import-formats';
UPDATE topics SET helpid = '' WHERE helpid = 'keyboard-shortcuts';
UPDATE topics SET helpcontext = -7 WHERE helpid = 'faq';)");
    ASSERT_EQ(edited.exitCode, 0) << edited.err.toStdString();
    const QByteArray before = mlrtest::Sqlite3(project, ".dump").out;

    const auto run = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {project, "build", "-s", "-only=Code"}, Environment(tmp.path()));
    const QString console = QString::fromUtf8(run.out);
    ASSERT_EQ(run.exitCode, 0) << console.toStdString();
    // The build's output is relative: beside the project.
    const QString header = keep.filePath("Code/HarborLedgerHelp.h");
    EXPECT_TRUE(console.contains("Generation successful: " + header)) << console.toStdString();
    EXPECT_EQ(Files(keep.filePath("Code")), QStringList{"HarborLedgerHelp.h"});

    // The C compiler accepts it, strictly, in a program that includes it.
    const QString program = keep.filePath("main.c");
    WriteFile(program, "#include \"Code/HarborLedgerHelp.h\"\nint main(void) { return IDH_WELCOME != 1000; }\n");
    const auto syntax = mlrtest::RunProgram("cc", {"-fsyntax-only", "-std=c99", "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
                                                   "-I", keep.path(), program});
    EXPECT_EQ(syntax.exitCode, 0) << syntax.err.toStdString();
    const auto cxx = mlrtest::RunProgram("c++", {"-fsyntax-only", "-std=c++17", "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
                                                "-I", keep.path(), "-x", "c++", program});
    EXPECT_EQ(cxx.exitCode, 0) << cxx.err.toStdString();
    // The constants as the preprocessor sees them (a name defined twice would be one entry).
    const auto macros = mlrtest::RunProgram("cc", {"-dM", "-E", "-x", "c", header});
    ASSERT_EQ(macros.exitCode, 0) << macros.err.toStdString();
    QMap<QString, QString> defined;
    for (const auto& [name, value] : Defines(QString::fromUtf8(macros.out), "IDH_"))
        defined[name] = value;
    const QString text = QString::fromUtf8(ReadFile(header));
    const auto inOrder = Defines(text, "IDH_");

    const QStringList expected = GeneratedHelpContexts(project, "Code");
    ASSERT_GT(expected.size(), 30);
    QStringList values;
    for (const auto& [name, value] : inOrder) {
        values << QString(value).remove('(').remove(')');
        EXPECT_EQ(defined.value(name), value) << name.toStdString();
    }
    EXPECT_EQ(values, expected) << text.toStdString();
    EXPECT_EQ(defined.size(), expected.size()) << "every name is unique";

    // Names come from the help ids.
    const QStringList plain = mlrtest::Lines(mlrtest::Sqlite3(
        project, "SELECT 'IDH_' || upper(replace(helpid, '-', '_')) || '=' || helpcontext FROM topics "
                 "WHERE helpid GLOB 'getting-started' OR helpid GLOB 'ts-*' OR helpid = 'legal-notices';"));
    ASSERT_EQ(plain.size(), 6);
    for (const QString& pair : plain)
        EXPECT_EQ(defined.value(pair.section('=', 0, 0)), pair.section('=', 1)) << pair.toStdString();
    EXPECT_EQ(defined.value("IDH_MENU_FILE"), "5110");
    EXPECT_EQ(defined.value("IDH_MENU_FILE_2"), "5120");
    EXPECT_EQ(defined.value("IDH_MENUS_REPORTS_OLD_"), "5130");
    EXPECT_EQ(defined.value("IDH_BER_GR_E"), "5400");
    EXPECT_FALSE(text.contains("__")) << "names C++ reserves";
    EXPECT_EQ(defined.value("IDH_TOPIC_5200"), "5200");
    EXPECT_EQ(defined.value("IDH_FAQ"), "(-7)");
    // Left out: the hidden chapter and its children, topics of tags the build lacks; kept:
    // the topic that is only hidden in the table of contents.
    for (const char* gone : {"IDH_INVOICING", "IDH_CREATING_INVOICE", "IDH_INSTALLING_SILENT", "IDH_BETA_CLOUD_SYNC"})
        EXPECT_FALSE(defined.contains(gone)) << gone;
    EXPECT_TRUE(defined.contains("IDH_LEGAL_NOTICES"));
    EXPECT_TRUE(text.contains("/* Sizes * / and / * comments \\ end */")) << text.toStdString();
    EXPECT_TRUE(text.startsWith("/* Help context constants of \"Harbor Ledger 4 User Guide\".")) << text.toStdString();

    EXPECT_EQ(mlrtest::Sqlite3(project, ".dump").out, before) << "a build never changes the project";
}

namespace {

// A project with code builds, saved where the program finds it, and the user template
// folder named in the settings; the program's own templates are those of the output folder.
class ConsoleProject {
public:
    struct Build {
        QString name, templateName, output;
        QMap<QString, QString> meta;
    };

    QTemporaryDir keep;
    QString project = keep.filePath("Console.mlr");
    QString user = keep.filePath("user");

    void Make(const QList<Build>& builds)
    {
        GenWorld w;
        ASSERT_TRUE(w.projects->CopyProject(project, true));
        w.AddTopic("Getting started");
        for (const Build& b : builds) {
            const QString id = w.builds->CreateBuild();
            w.builds->SetBuildKind(id, "code");
            w.builds->SetBuildName(id, b.name);
            w.builds->SetBuildTemplate(id, b.templateName);
            w.builds->SetBuildOutput(id, b.output);
            for (auto it = b.meta.begin(); it != b.meta.end(); ++it)
                w.buildsMeta->SetItemMetaStringValue(id, it.key(), it.value());
        }
        w.projects->SaveProject();
        w.projects->CloseProject();
        w.settings->SetTemplatesUserPath(user);
        w.settings->SaveToRegistry();
    }

    mlrtest::ProcessResult Run(const QString& buildName) const
    {
        return mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {project, "build", "-s", "-only=" + buildName}, Environment(tmp.path()));
    }

    ~ConsoleProject()
    {
        TMlrCliOptionsSettings settings(nullptr, nullptr);
        settings.SetTemplatesUserPath(QString());
        settings.SaveToRegistry();
    }

private:
    QTemporaryDir tmp;
};

} // namespace

TEST_F(GenerationTest, ChildTemplatesOverrideTheirParentsFilesAndKeysAndNeedTheirParent)
{
    ConsoleProject c;
    const QString out = c.keep.filePath("out");
    // A parent of two pages and a variable; the child replaces one page and the variable's default.
    WriteFile(c.user + "/code/base-pages/template.info",
              "[config]\nname=Base pages\nextension=txt\n[var_Greeting]\nname=Greeting\nkind=string\ndefault=parent greeting\n");
    WriteFile(c.user + "/code/base-pages/a.pas.txt", "a: <%= MlrGeneratorInfo.GetCustomSettingValue('Greeting') %>");
    WriteFile(c.user + "/code/base-pages/b.pas.txt", "b: parent");
    WriteFile(c.user + "/code/child-pages/template.info",
              "[config]\nname=Child pages\ninherits=Base pages\nextension=md\n[var_Greeting]\nkind=string\ndefault=child greeting\n");
    WriteFile(c.user + "/code/child-pages/b.pas.txt", "b: child");
    // A child of the program's own C header template that only changes the prefix.
    WriteFile(c.user + "/code/my-consts/template.info",
              "[config]\nname=My constants\ninherits=C constants\n[var_Prefix]\nkind=string\ndefault=HELP_\n");
    WriteFile(c.user + "/code/orphan/template.info", "[config]\nname=Orphan\ninherits=Nobody\n");
    WriteFile(c.user + "/code/orphan/x.pas.txt", "never");
    c.Make({{"Child", "Child pages", out + "/child/index.txt", {}},
            {"Child default", "Child pages", "", {}},
            {"Consts", "My constants", out + "/consts/help.h", {}},
            {"Orphan", "Orphan", out + "/orphan/x.txt", {}}});

    const auto child = c.Run("Child");
    EXPECT_EQ(child.exitCode, 0) << child.out.toStdString();
    EXPECT_EQ(ReadFile(out + "/child/a.txt"), "a: child greeting");
    EXPECT_EQ(ReadFile(out + "/child/b.txt"), "b: child");
    // Without an output file the build is named after the child's extension, not the parent's.
    const auto named = c.Run("Child default");
    EXPECT_EQ(named.exitCode, 0) << named.out.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(Generation successful: /\S.*/Child default/[^/]+\.md\n)").match(QString::fromUtf8(named.out)).hasMatch())
        << named.out.toStdString();

    const auto consts = c.Run("Consts");
    EXPECT_EQ(consts.exitCode, 0) << consts.out.toStdString();
    const QString header = QString::fromUtf8(ReadFile(out + "/consts/help.h"));
    EXPECT_TRUE(header.contains("#define HELP_") && !header.contains("#define IDH_")) << header.toStdString();
    const auto syntax = mlrtest::RunProgram("cc", {"-fsyntax-only", "-x", "c", out + "/consts/help.h"});
    EXPECT_EQ(syntax.exitCode, 0) << syntax.err.toStdString();

    const auto orphan = c.Run("Orphan");
    EXPECT_EQ(orphan.exitCode, 1);
    const QString console = QString::fromUtf8(orphan.out);
    EXPECT_TRUE(console.contains("The parent code template \"Nobody\" is missing on this system\n")) << console.toStdString();
    EXPECT_TRUE(console.contains("An error occurred while generating the documentation."));
    EXPECT_TRUE(Files(out + "/orphan").isEmpty());
}

TEST_F(GenerationTest, AScriptCannotPrintOutsideTheOutputFolder)
{
    ConsoleProject c;
    const QString out = c.keep.filePath("out");
    const QString outside = c.keep.filePath("outside");
    QDir().mkpath(outside);
    // The script prints into the file the build's template variable names.
    WriteFile(c.user + "/code/escape/template.info", "[config]\nname=Escape\n[var_Target]\nkind=string\ndefault=inside.txt\n");
    WriteFile(c.user + "/code/escape/page.pas.txt",
              "<% MlrGeneratorInfo.CurrentFile := MlrGeneratorInfo.GetCustomSettingValue('Target'); %>escaped");
    const QStringList targets = {"../escape.txt", outside + "/absolute.txt", "sub/../../escape.txt", "a\\..\\..\\escape.txt",
                                 "link/escape.txt"};
    QList<ConsoleProject::Build> builds;
    for (int i = 0; i < targets.size(); ++i)
        builds.append({QString("Escape %1").arg(i), "Escape", QString("%1/%2/result.txt").arg(out).arg(i), {{"Target", targets[i]}}});
    builds.append({"Inside", "Escape", out + "/inside/result.txt", {}});
    c.Make(builds);
    // A link inside the output folder that leads out of it.
    QDir().mkpath(out + "/4");
    ASSERT_TRUE(QFile::link(outside, out + "/4/link"));

    for (int i = 0; i < targets.size(); ++i) {
        const auto r = c.Run(QString("Escape %1").arg(i));
        const QString console = QString::fromUtf8(r.out);
        EXPECT_EQ(r.exitCode, 1) << targets[i].toStdString() << "\n" << console.toStdString();
        EXPECT_TRUE(console.contains(". The name leaves the output folder")) << console.toStdString();
        EXPECT_TRUE(console.contains("An error occurred while generating the documentation."));
    }
    EXPECT_TRUE(Files(outside).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(c.keep.filePath("escape.txt")));
    EXPECT_FALSE(QFileInfo::exists(out + "/escape.txt"));
    // The same template with a name inside the folder writes there.
    const auto inside = c.Run("Inside");
    EXPECT_EQ(inside.exitCode, 0) << inside.out.toStdString();
    EXPECT_EQ(ReadFile(out + "/inside/inside.txt"), "escaped");
}

TEST_F(GenerationTest, AScriptFailingAtRunTimeFailsTheBuildWithItsPlace)
{
    ConsoleProject c;
    const QString out = c.keep.filePath("out");
    WriteFile(c.user + "/code/raising/template.info", "[config]\nname=Raising\n");
    WriteFile(c.user + "/code/raising/a.pas.txt", "before\n<% raise Exception.Create('no topics today'); %>after");
    WriteFile(c.user + "/code/raising/b.pas.txt", "never");
    c.Make({{"Raising", "Raising", out + "/x.txt", {}}});
    const auto r = c.Run("Raising");
    const QString console = QString::fromUtf8(r.out);
    EXPECT_EQ(r.exitCode, 1) << console.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(\[X\] \[GLOBAL\] - \[Error\] a\.pas\.txt\(2, \d+\): no topics today\n)").match(console).hasMatch())
        << console.toStdString();
    EXPECT_TRUE(console.contains("An error occurred while generating the documentation."));
    EXPECT_EQ(ReadFile(out + "/a.txt"), "before\n");
    EXPECT_FALSE(QFileInfo::exists(out + "/b.txt"));
}
