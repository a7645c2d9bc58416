// Code builds: the scripts of the merged template folder, in name order, each printing
// into the output file named after it.
#include "GenWorld.h"
#include "libs/generation/TMlrGeneratorCode.h"

using namespace gentest;

namespace {

// Unlike GenWorld::Generator, this takes the program's real class for the kind. The handler keeps
// a reference to log, so the log must outlive the generator's runs.
std::unique_ptr<TMlrGeneratorBase> CodeGenerator(GenWorld& w, LogLines& log)
{
    // Asked for as "Code" while the generator calls itself "code", so the lookup has to ignore
    // case.
    auto make = TMlrGeneratorBase::GetGeneratorClassFromBuildKind("Code");
    EXPECT_TRUE(make);
    auto g = make();
    EXPECT_EQ(g->Kind(), "code");
    g->OnLog = [&log](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
        const char* p = type == ltError ? "E:" : type == ltWarning ? "W:" : type == ltInfo ? "I:" : "-:";
        log.lines << QString::fromLatin1(p) + text;
    };
    g->GeneratorInfo().SetCurrentBuildId(w.build);
    return g;
}

} // namespace

TEST(CodeGeneratorNames, OutputNameDropsTheFirstPas)
{
    // An empty result means the file is no script. A name needs a lower-case ".pas" with an
    // extension after it, which leaves out A.PAS.HTML and notes.pas; of two only the first goes,
    // so a.pas.pas.txt prints into a.pas.txt.
    const std::pair<const char*, const char*> cases[] = {
        {"index.pas.html", "index.html"}, {"a.pas.pas.txt", "a.pas.txt"}, {"toc.pas.hhc", "toc.hhc"},
        {"A.PAS.HTML", ""}, {"notes.pas", ""}, {"readme.txt", ""},
    };
    for (const auto& [script, output] : cases)
        EXPECT_EQ(TMlrGeneratorBaseScript::ScriptOutputName(script), output) << script;
}

TEST_F(GenerationTest, ScriptsRunInNameOrderIntoTheirFilesWithInheritedPages)
{
    GenWorld w;
    w.AddTopic("One");
    // The child inherits base's scripts and overrides one of them.
    WriteFile(w.systemRoot + "/code/base/b.pas.txt", "base b <%= 2 * 3 %>\n");
    // Text between the code parts is printed each time the loop passes it, so "a" and three rounds
    // of "-" and i give "a-1-2-3".
    WriteFile(w.systemRoot + "/code/base/a.pas.pas.txt", "a<% var i: Integer; for i := 1 to 3 do begin %>-<%= i %><% end; %>");
    WriteFile(w.userRoot + "/code/child/b.pas.txt", "child b\n");
    WriteFile(w.userRoot + "/code/child/UPPER.PAS.TXT", "not a script");
    // GenWorld read the list before these files existed.
    w.templates->UpdateTemplateList();
    const QString out = w.outputRoot + "/code-child/";
    LogLines log;
    auto g = CodeGenerator(w, log);
    // The scripts' files go into the folder of the first argument and are named after the scripts,
    // not after x.md.
    ASSERT_TRUE(g->Compile(out + "x.md", w.userRoot + "/code/child")) << log.lines.join('\n').toStdString();
    EXPECT_EQ(ReadFile(out + "a.pas.txt"), "a-1-2-3");
    EXPECT_EQ(ReadFile(out + "b.txt"), "child b\n");
    EXPECT_FALSE(QFileInfo::exists(out + "UPPER.TXT"));
    // Keeps only the lines that announce a script, so other messages don't disturb the comparison
    // of the order.
    const QStringList order = log.lines.filter(QRegularExpression("^-:Running "));
    EXPECT_EQ(order, (QStringList{"-:Running a.pas.pas.txt", "-:Running b.pas.txt"}));
    EXPECT_TRUE(g->GeneratorInfo().GeneratedFiles().contains(out + "b.txt"));

    // A second run into the same folder warns that it isn't empty.
    LogLines again;
    // A new generator with its own log, so that the warning can't come from the first run. The
    // folder now holds that run's files.
    auto second = CodeGenerator(w, again);
    // The warning alone doesn't fail the build.
    EXPECT_TRUE(second->Compile(out + "x.md", w.userRoot + "/code/child"));
    EXPECT_TRUE(again.Has("W:Output directory is not empty: this can cause files to be overwritten and generation problems."));
    EXPECT_EQ(ReadFile(out + "b.txt"), "child b\n") << "each run replaces the file";
}

TEST_F(GenerationTest, AScriptErrorFailsTheBuildAndStopsTheLaterScripts)
{
    GenWorld w;
    w.AddTopic("One");
    WriteFile(w.userRoot + "/code/broken/template.info", "[config]\nname=Broken\nextension=txt\n");
    WriteFile(w.userRoot + "/code/broken/a.pas.txt", "ok");
    // The missing parenthesis is a syntax error in the second of three scripts: a.pas.txt has
    // printed by then, and c.pas.txt must not run.
    WriteFile(w.userRoot + "/code/broken/b.pas.txt", "<% printf('x', [1] %>");
    WriteFile(w.userRoot + "/code/broken/c.pas.txt", "never");
    WriteFile(w.userRoot + "/code/empty/template.info", "[config]\nname=Empty\n");
    w.templates->UpdateTemplateList();
    const QString out = w.outputRoot + "/broken/";
    LogLines log;
    auto g = CodeGenerator(w, log);
    EXPECT_FALSE(g->Compile(out + "x.txt", w.userRoot + "/code/broken"));
    const QStringList errors = log.Errors();
    // Fatal because both entries are read below: the summary with the count comes first, then the
    // error with its place.
    ASSERT_EQ(errors.size(), 2) << log.lines.join('\n').toStdString();
    EXPECT_EQ(errors[0], "E:1 errors occurred while building the Templates");
    EXPECT_TRUE(errors[1].startsWith("E:[Error] b.pas.txt(")) << errors[1].toStdString();
    // Checks the form of the place, two numbers in parentheses and then a message, without fixing
    // the numbers.
    EXPECT_TRUE(QRegularExpression(R"(^E:\[Error\] b\.pas\.txt\(\d+, \d+\): .+)").match(errors[1]).hasMatch());
    EXPECT_EQ(ReadFile(out + "a.txt"), "ok");
    EXPECT_FALSE(QFileInfo::exists(out + "c.txt"));
    // A failed run must also give up its place as the current generator.
    EXPECT_EQ(TMlrGeneratorBase::CurrentGenerator(), nullptr);

    // A template without scripts makes nothing and succeeds.
    LogLines quiet;
    auto empty = CodeGenerator(w, quiet);
    EXPECT_TRUE(empty->Compile(w.outputRoot + "/empty/x.txt", w.userRoot + "/code/empty"));
    // Also true when the folder was never made.
    EXPECT_TRUE(QDir(w.outputRoot + "/empty").isEmpty());
}

namespace {
// A generator whose real output would be made from its files by an outside tool: it
// cleans up after its run.
class CleaningGenerator : public TMlrGeneratorCode {
protected:
    // The base's step runs first and its result is passed on, so the cleanup doesn't change
    // whether the build succeeds.
    bool DoAfterCompile() override
    {
        const bool result = TMlrGeneratorCode::DoAfterCompile();
        DeleteTemporaryFiles();
        return result;
    }
};
} // namespace

TEST_F(GenerationTest, TemporaryFilesAreDeletedUnlessTheBuildKeepsThem)
{
    GenWorld w;
    w.AddTopic("One");
    WriteFile(w.userRoot + "/code/packed/template.info",
              "[config]\nname=Packed\n[var_KeepTemporaryFiles]\nname=Keep\nkind=bool\ndefault=0\n");
    WriteFile(w.userRoot + "/code/packed/page.pas.txt", "page");
    // The content of assets lands directly in the output folder, so this file is looked for as
    // deep/er/pic.txt.
    WriteFile(w.userRoot + "/code/packed/assets/deep/er/pic.txt", "asset");
    w.templates->UpdateTemplateList();
    const QString out = w.outputRoot + "/packed/";
    // Puts a foreign file into a folder the run also writes to: deleting deep/er must not take
    // deep along.
    WriteFile(out + "deep/mine.txt", "not from the run");
    for (const bool keep : {false, true}) {
        // The value set on the build decides over the template's default of 0. The second round
        // makes again what the first one deleted.
        w.buildsMeta->SetItemMetaBoolValue(w.build, "KeepTemporaryFiles", keep);
        CleaningGenerator g;
        LogLines log;
        g.OnLog = [&log](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            // The prefix here is the number of the log type, not a letter, which is why the last
            // check builds its line from ltInfo.
            log.lines << QString::number(type) + ":" + text;
        };
        g.GeneratorInfo().SetCurrentBuildId(w.build);
        ASSERT_TRUE(g.Compile(out + "result.bin", w.userRoot + "/code/packed")) << log.lines.join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(out + "page.txt"), keep);
        EXPECT_EQ(QFileInfo::exists(out + "deep/er/pic.txt"), keep);
        // The emptied folder goes; one that holds something else stays.
        EXPECT_EQ(QFileInfo::exists(out + "deep/er"), keep);
        EXPECT_EQ(ReadFile(out + "deep/mine.txt"), "not from the run");
        // The message must appear when the files are kept and be absent when they are deleted.
        EXPECT_EQ(log.Has(QString::number(ltInfo) + ":Keeping temporary files. Location: " + out), keep);
    }
}
