// "mlr5 PROJECT build" on a code build: a template that writes a C header accepted by the
// C compiler, and a template whose script doesn't compile failing the run.
#include "GenWorld.h"
#include "tests/support/TestSupport.h"

using namespace gentest;

TEST_F(GenerationTest, ConsoleCodeBuildWritesItsFilesAndFailsOnAScriptError)
{
    QString project, out;
    QTemporaryDir keep;
    const QString user = keep.filePath("user");
    {
        GenWorld w;
        project = keep.filePath("Console.mlr");
        out = keep.filePath("output");
        ASSERT_TRUE(w.projects->CopyProject(project, true));
        w.AddTopic("Getting started");
        WriteFile(user + "/code/c-consts/template.info", "[config]\nname=Constants\nextension=h\n");
        WriteFile(user + "/code/c-consts/consts.pas.h",
                  "/* <%= 'generated' %> */\n<% var i: Integer; for i := 1 to 3 do begin %>#define TOPIC_<%= i %> <%= 100 + i %>\n<% end; %>");
        WriteFile(user + "/code/broken/template.info", "[config]\nname=Broken\n");
        WriteFile(user + "/code/broken/x.pas.h", "<% printf('x', [1] %>");
        w.builds->SetBuildName(w.build, "Consts");
        // By name: the program's own templates come first, its "C constants" would be the default.
        w.builds->SetBuildTemplate(w.build, "Constants");
        w.builds->SetBuildOutput(w.build, out + "/consts.h");
        const QString broken = w.builds->CreateBuild();
        w.builds->SetBuildKind(broken, "code");
        w.builds->SetBuildName(broken, "Broken");
        w.builds->SetBuildTemplate(broken, "Broken");
        w.builds->SetBuildOutput(broken, out + "/broken/x.h");
        w.projects->SaveProject();
        w.projects->CloseProject();
        // The program finds the templates through the user's settings.
        w.settings->SetTemplatesUserPath(user);
        w.settings->SaveToRegistry();
    }
    auto mlr5 = [&](const QString& only) {
        return mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {project, "build", "-s", "-only=" + only}, {"QT_QPA_PLATFORM="});
    };
    const auto ok = mlr5("Consts");
    EXPECT_EQ(ok.exitCode, 0) << ok.out.toStdString();
    EXPECT_EQ(ReadFile(out + "/consts.h"), "/* generated */\n#define TOPIC_1 101\n#define TOPIC_2 102\n#define TOPIC_3 103\n");
    // An independent reader of the result: the C compiler.
    const auto cc = mlrtest::RunProgram("cc", {"-fsyntax-only", "-x", "c", out + "/consts.h"});
    EXPECT_EQ(cc.exitCode, 0) << cc.err.toStdString();

    const auto bad = mlr5("Broken");
    EXPECT_EQ(bad.exitCode, 1);
    const QString console = QString::fromUtf8(bad.out);
    EXPECT_TRUE(console.contains("[X] [GLOBAL] - 1 errors occurred while building the Templates\n")) << console.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(\[X\] \[GLOBAL\] - \[Error\] x\.pas\.h\(\d+, \d+\): \S.*\n)").match(console).hasMatch())
        << console.toStdString();
    EXPECT_TRUE(console.contains("An error occurred while generating the documentation."));

    TMlrCliOptionsSettings settings(nullptr, nullptr);
    settings.SetTemplatesUserPath(QString());
    settings.SaveToRegistry();
}
