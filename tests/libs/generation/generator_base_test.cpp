// The run of a build through the generator base on real project files: defaults and
// checks, template inheritance and assets, the default topic, the output file pool and the
// overrides undone after the run.
#include "GenWorld.h"
#include "tests/support/TestSupport.h"

#include "libs/content/MlrBuiltInVariables.h"
#include "libs/common/MlrException.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QScopeGuard>
#include <unistd.h>

using namespace gentest;

TEST_F(GenerationTest, DefaultsRelativeNamesAndInvalidSetUp)
{
    GenWorld w;
    const QString first = w.AddTopic("Introduction");
    w.projects->SetProjectTitle("Team/Manual");

    // No output and no template: the kind's default template, the output folder setting,
    // the kind and the project title made a safe file name.
    {
        auto g = w.Generator();
        EXPECT_TRUE(g->Compile(QString(), QString())) << g->log.lines.join('\n').toStdString();
        EXPECT_EQ(g->FileName(), w.outputRoot + "/code/Team_Manual.h");
        EXPECT_EQ(g->TemplatePath(), w.systemRoot + "/code/c-consts/");
        EXPECT_EQ(g->GeneratorInfo().TemplateInfo().name, "Constants");
        EXPECT_TRUE(QFileInfo(w.outputRoot + "/code").isDir());
        EXPECT_EQ(g->compiled, 1);
        EXPECT_TRUE(g->log.Has("I:No inheritence information for this template"));
        EXPECT_EQ(g->GeneratorInfo().ManuloreVersion.left(9), "Manulore ");
    }
    // The project had no default topic: the first generated one is taken, for good.
    EXPECT_EQ(w.projects->GetProjectDefaultTopic(), first);

    // A relative name lands beside the project file; the line names the result.
    {
        auto g = w.Generator();
        EXPECT_TRUE(g->Compile("rel/consts.h", w.systemRoot + "/code/c-consts"));
        EXPECT_EQ(g->FileName(), w.dir.filePath("rel/consts.h"));
        EXPECT_TRUE(g->log.Has("I:Exporting to a relative path. Changed to \"" + w.dir.filePath("rel/consts.h") + "\""));
        EXPECT_EQ(g->OutputPath(), w.dir.filePath("rel") + "/");
    }

    struct Case {
        QString output, templ, error;
    };
    const Case failures[] = {
        {w.outputRoot + "/folder/", w.systemRoot + "/code/c-consts", "E:Specified output file name is invalid."},
        {w.outputRoot + "/win\\", w.systemRoot + "/code/c-consts", "E:Specified output file name is invalid."},
        {w.outputRoot + "/x.h", w.systemRoot + "/code/none",
         "E:The template folder can't be found on this system. Make sure the specified template is available."},
        {w.outputRoot + "/x.h", w.userRoot + "/code/orphan", "E:The parent code template \"Nobody\" is missing on this system"},
    };
    for (const Case& c : failures) {
        // The default topic is fixed up also when the preparation fails.
        w.projects->SetProjectDefaultTopic(w.topics->GetProjectTopic());
        auto g = w.Generator();
        EXPECT_FALSE(g->Compile(c.output, c.templ)) << c.output.toStdString();
        EXPECT_EQ(g->compiled, 0) << "a failed preparation runs no step";
        EXPECT_EQ(g->log.Errors(), QStringList{c.error}) << g->log.lines.join('\n').toStdString();
        EXPECT_EQ(g->GeneratorInfo().LogErrorCount(), 1);
        EXPECT_TRUE(g->log.Has("W:Using the first generated topic as the default one as none were specified in project options."));
        EXPECT_EQ(w.projects->GetProjectDefaultTopic(), first);
        EXPECT_FALSE(g->LastResult());
    }
    EXPECT_EQ(TMlrGeneratorBase::CurrentGenerator(), nullptr);
    EXPECT_EQ(RunningGenerator(), nullptr);
}

TEST_F(GenerationTest, DefaultTopicSkipsHiddenTopicsAndKeepsAChosenOne)
{
    GenWorld w;
    const QString hidden = w.AddTopic("Hidden in the contents");
    w.topics->SetTopicVisibility(hidden, 1);
    const QString gone = w.AddTopic("Not generated");
    w.topics->SetTopicVisibility(gone, 2);
    const QString shown = w.AddTopic("Shown");
    {
        auto g = w.Generator();
        EXPECT_TRUE(g->Compile(w.outputRoot + "/a.h", QString()));
    }
    EXPECT_EQ(w.projects->GetProjectDefaultTopic(), shown);

    w.projects->SetProjectDefaultTopic(hidden);
    auto g = w.Generator();
    EXPECT_TRUE(g->Compile(w.outputRoot + "/a.h", QString()));
    EXPECT_EQ(w.projects->GetProjectDefaultTopic(), hidden) << "a chosen default topic stays";
    EXPECT_EQ(g->GeneratorInfo().LogWarningCount(), 0);
}

TEST_F(GenerationTest, InheritanceMergesTheParentUnderTheTemplateAndCopiesAssets)
{
    GenWorld w;
    w.AddTopic("One");
    const QString out = w.outputRoot + "/child/manual.md";
    const QString child = w.userRoot + "/code/child";
    QString merged;
    auto g = w.Generator();
    g->onCompile = [&](TestGenerator& gen) {
        merged = gen.TemplatePath();
        return true;
    };
    ASSERT_TRUE(g->Compile(out, child)) << g->log.lines.join('\n').toStdString();
    // The merged folder is a fresh one in the session folder; the info keeps the chosen template.
    EXPECT_TRUE(merged.startsWith(mlr::GetSessionTempFolder())) << merged.toStdString();
    EXPECT_EQ(merged.size(), mlr::GetSessionTempFolder().size() + 33);
    EXPECT_EQ(g->GeneratorInfo().TemplateInfo().name, "Child");
    EXPECT_EQ(g->GeneratorInfo().TemplateInfo().folder, child);
    EXPECT_EQ(ReadFile(merged + "page.txt"), "child page");
    EXPECT_EQ(ReadFile(merged + "only-base.txt"), "from base");
    // template.info as Python's INI reader sees it: the child's keys win, the parent's own stay.
    const auto py = mlrtest::RunProgram("python3", {"-c", R"(
import configparser, sys
c = configparser.ConfigParser(); c.read(sys.argv[1])
print(c['config']['name'], c['config']['extension'], c['config']['inherits'], c['config']['category'], c['var_Width']['default'])
)", merged + "template.info"});
    EXPECT_EQ(QString::fromUtf8(py.out).trimmed(), "Child md BASE Plain 3") << py.err.toStdString();
    // The assets: the tree into the output folder, ".svn" folders left out.
    EXPECT_TRUE(g->log.Has("I:Assets found for this template. Copying assets to the output folder."));
    EXPECT_EQ(ReadFile(w.outputRoot + "/child/css/site.css"), "body{}");
    EXPECT_FALSE(QFileInfo::exists(w.outputRoot + "/child/old.svn"));
    EXPECT_EQ(g->GeneratorInfo().AssetsList(), QStringList{"css/site.css"});
    EXPECT_EQ(g->GeneratorInfo().GeneratedFiles(), QStringList{w.outputRoot + "/child/css/site.css"});
    // The chosen template's own folder is untouched.
    EXPECT_FALSE(QFileInfo::exists(child + "/only-base.txt"));
}

TEST_F(GenerationTest, OutputPoolAppendsMarksEncodesAndConfinesNames)
{
    GenWorld w;
    w.AddTopic("One");
    const QString out = w.outputRoot + "/pool/";
    QDir().mkpath(out + "blocked.txt"); // a folder where a file should go: it can't be created
    const QString outside = w.dir.filePath("escape.txt");
    // Larger than a piece written at a time, a pair of surrogates across the first edge and
    // a half of one alone at the end.
    QString large = QString(1 << 20, QLatin1Char('a'));
    large[(1 << 20) - 1] = QChar(0xD83D);
    large += QChar(0xDE00) + QString::fromUtf8("é") + QString(1 << 20, QLatin1Char('b')) + QChar(0xD83D);
    auto g = w.Generator();
    g->onCompile = [&](TestGenerator& gen) {
        gen.WriteToFile(gen.OutputPath() + "Notes.txt", "first ");
        gen.WriteToFile(gen.OutputPath() + "notes.TXT", "second");
        gen.GeneratorInfo().BOMOutput = true;
        gen.WriteToFile(gen.OutputPath() + "sub\\marked.txt", QString::fromUtf8("é"));
        gen.GeneratorInfo().ForceOutputEncoding = true;
        gen.WriteToFile(gen.OutputPath() + "latin.txt", QString::fromUtf8("é€"));
        gen.GeneratorInfo().BOMOutput = false;
        gen.GeneratorInfo().ForceOutputEncoding = false;
        for (int i = 0; i < 3; ++i)
            gen.WriteToFile(gen.OutputPath() + "blocked.txt", "x");
        for (const QString& bad : {gen.OutputPath() + "../escape.txt", gen.OutputPath() + "/tmp/escape.txt", outside,
                                   gen.OutputPath() + "a\\..\\..\\escape.txt", QString("../../escape.txt")})
            gen.WriteToFile(bad, "x");
        gen.WriteToFile("relative.txt", "inside");
        // Links made in a folder already written to: each still leads out of the folder.
        QFile::link(outside, gen.OutputPath() + "sub/link.txt");
        QDir().mkpath(w.dir.filePath("elsewhere"));
        QFile::link(w.dir.filePath("elsewhere"), gen.OutputPath() + "sub/linked");
        gen.WriteToFile(gen.OutputPath() + "sub/link.txt", "x");
        gen.WriteToFile(gen.OutputPath() + "sub/linked/through.txt", "x");
        gen.WriteToFile(gen.OutputPath() + "large.txt", large);
        return true;
    };
    EXPECT_FALSE(g->Compile(out + "index.txt", QString()));
    EXPECT_EQ(ReadFile(out + "Notes.txt"), "first second");
    EXPECT_FALSE(QFileInfo::exists(out + "notes.TXT"));
    EXPECT_EQ(ReadFile(out + "sub/marked.txt"), "\xEF\xBB\xBF\xC3\xA9");
    // The project's character set (Western European) when forced; a code page has no mark.
    EXPECT_EQ(ReadFile(out + "latin.txt"), "\xE9\x80");
    EXPECT_EQ(ReadFile(out + "relative.txt"), "inside");
    EXPECT_TRUE(ReadFile(out + "large.txt") == large.toUtf8());
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(w.dir.filePath("elsewhere/through.txt")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/escape.txt") && ReadFile("/tmp/escape.txt") == "x");
    const QStringList errors = g->log.Errors();
    EXPECT_EQ(errors.size(), 8) << errors.join('\n').toStdString();
    EXPECT_EQ(errors.filter("blocked.txt").size(), 1) << "one line however often it was written";
    EXPECT_TRUE(errors.contains("E:Couldn't write to file: \"" + outside + "\". The name leaves the output folder"));
    // The system's reason, not a guess at rights.
    EXPECT_EQ(errors.filter(QRegularExpression("blocked\\.txt\": Is a directory$")).size(), 1) << errors.join('\n').toStdString();
    EXPECT_EQ(g->GeneratorInfo().GeneratedFiles().filter("Notes.txt", Qt::CaseInsensitive).size(), 1);

    // Outside a run nothing is written.
    g->WriteToFile(out + "late.txt", "x");
    EXPECT_FALSE(QFileInfo::exists(out + "late.txt"));
}

TEST_F(GenerationTest, NothingTheRunWritesLandsOnTheProject)
{
    GenWorld w;
    w.AddTopic("One");
    w.projects->SaveProject();
    const QString folder = QFileInfo(w.projectFile).absolutePath() + "/";
    const auto md5 = [&] { return mlrtest::RunProgram("md5sum", {w.projectFile}).out.left(32); };
    const QByteArray before = md5();
    const QString refused = "E:The output file \"%1\" is the project or one of its files";

    // As the output file, by its own name or through one of the companions: the run stops
    // before anything is written.
    for (const QString& output : {w.projectFile, w.projectFile + "-journal", folder + "Manual.lck"}) {
        SCOPED_TRACE(output.toStdString());
        auto g = w.Generator();
        bool ran = false;
        g->onCompile = [&](TestGenerator&) { return ran = true; };
        EXPECT_FALSE(g->Compile(output, QString()));
        EXPECT_FALSE(ran);
        EXPECT_EQ(g->log.Errors(), QStringList{refused.arg(output)});
    }

    // As a file the run prints to, in the project's folder, also under another name (a hard
    // link): refused once each, the rest written.
    ASSERT_EQ(mlrtest::RunProgram("ln", {w.projectFile, folder + "linked.txt"}).exitCode, 0);
    auto g = w.Generator();
    g->onCompile = [&](TestGenerator& gen) {
        for (const char* name : {"Manual.mlr", "Manual.mlr-wal", "Manual.lck", "fine.txt", "linked.txt", "Manual.mlr"})
            gen.WriteToFile(gen.OutputPath() + name, "not a project");
        return true;
    };
    EXPECT_FALSE(g->Compile(folder + "index.txt", QString()));
    EXPECT_EQ(g->log.Errors(), (QStringList{refused.arg(folder + "linked.txt"), refused.arg(folder + "Manual.lck"), refused.arg(folder + "Manual.mlr"),
                                            refused.arg(folder + "Manual.mlr-wal")}));
    EXPECT_EQ(ReadFile(folder + "fine.txt"), "not a project");
    EXPECT_EQ(g->GeneratorInfo().GeneratedFiles(), QStringList{folder + "fine.txt"});
    EXPECT_EQ(md5(), before);
}

TEST_F(GenerationTest, OverridesHoldForTheRunAndAreUndoneAfterItEvenWhenItRaises)
{
    GenWorld w;
    w.AddTopic("One");
    w.itemsEx->SetVariableValueByName("Edition", "Standard");
    w.itemsEx->SetVariableValueByName("Audience", "Everyone");
    const QString edition = w.items->GetItemByCaption("Edition");
    const QString audience = w.items->GetItemByCaption("Audience");
    w.buildsMeta->SetItemMetaStringValue(w.build, "VarOverride_" + edition, "Deluxe");
    w.buildsMeta->SetItemMetaStringValue(w.build, "VarOverride_" + audience, ""); // empty: no override
    w.buildsMeta->SetItemMetaStringValue(w.build, "ProjectSettingsOverride_author", "Build Author");
    w.buildsMeta->SetItemMetaStringValue(w.build, "DateTimeOverride_Date", "yyyy/mm");
    w.projects->SetProjectAuthor("Project Author");
    const TMlrProjectDateTimeFormat formats = w.projectsMetaEx->GetProjectDateTimeFormat();
    const size_t itemCount = w.items->GetItemList().size();

    for (const bool raise : {false, true}) {
        auto g = w.Generator();
        QStringList seen;
        g->onCompile = [&](TestGenerator& gen) -> bool {
            seen << w.items->GetItemContentAsText(edition) << w.items->GetItemContentAsText(audience)
                 << w.projects->GetProjectAuthor() << w.projectsMetaEx->GetProjectDateTimeFormat().Date;
            EXPECT_EQ(TMlrGeneratorBase::CurrentGenerator(), &gen);
            EXPECT_EQ(RunningGenerator(), &gen);
            const QString temp = w.items->CreateItem();
            w.items->SetItemKind(temp, likVariable);
            if (raise)
                throw mlr::EFileError("the disk went away");
            return true;
        };
        if (raise)
            EXPECT_THROW(g->Compile(w.outputRoot + "/o.h", QString()), mlr::EFileError);
        else
            EXPECT_TRUE(g->Compile(w.outputRoot + "/o.h", QString()));
        EXPECT_EQ(seen, (QStringList{"Deluxe", "Everyone", "Build Author", "yyyy/mm"})) << raise;
        EXPECT_EQ(w.items->GetItemContentAsText(edition), "Standard") << raise;
        EXPECT_EQ(w.items->GetItemContentAsText(audience), "Everyone") << raise;
        EXPECT_EQ(w.projects->GetProjectAuthor(), "Project Author") << raise;
        EXPECT_EQ(w.projectsMetaEx->GetProjectDateTimeFormat(), formats) << raise;
        EXPECT_EQ(w.items->GetItemList().size(), itemCount) << "items made by the run are gone";
        EXPECT_EQ(TMlrGeneratorBase::CurrentGenerator(), nullptr);
        EXPECT_EQ(RunningGenerator(), nullptr);
    }

    // A run that raised before anything was remembered puts nothing "back".
    const TMlrProjectSettings settings = w.projectsEx->GetProjectSettings();
    auto early = w.Generator();
    early->raiseBeforeCompile = true;
    EXPECT_THROW(early->Compile(w.outputRoot + "/o.h", QString()), std::runtime_error);
    EXPECT_EQ(w.projectsEx->GetProjectSettings(), settings);
    EXPECT_EQ(w.projectsMetaEx->GetProjectDateTimeFormat(), formats);
    EXPECT_EQ(w.items->GetItemContentAsText(edition), "Standard");
}

// A run gives the project back exactly as stored: formats that were never stored stay
// unstored, a null language stays null, the project topic gets no help id from the title;
// and the dates of the run follow the build's language.
TEST_F(GenerationTest, ARunGivesBackWhatWasStoredAndItsDatesFollowTheBuild)
{
    GenWorld w;
    mlr::SetClock([] { return QDateTime(QDate(2026, 12, 16), QTime(2, 31, 5)); });
    auto clock = qScopeGuard([] { mlr::SetClock({}); });
    w.projects->SetProjectTitle("Outside Manual");
    const QString topic = w.AddTopic("Outside Manual");
    const QString projectId = w.projects->GetProjectId();
    w.projectsMeta->SetItemMetaStringValue(projectId, "DayLong", "dddd!");
    mlr::data::MemTable& projectRow = *w.connection->GetAPITable("tbl_projects");
    ASSERT_TRUE(projectRow.Locate("idproject", projectId));
    projectRow.Edit();
    projectRow.SetValue("language", QVariant());
    projectRow.Post();
    w.buildsMeta->SetItemMetaIntValue(w.build, "ProjectSettingsOverride_language", 1036);
    w.projects->SaveProject();

    auto g = w.Generator();
    QStringList seen;
    g->onCompile = [&](TestGenerator&) {
        for (const char* id : {"6B1CCA8480784B0DA83E2D173605ACEC", "CA58D6C455B54579BB715B5963A94A82", "D0BCC520090046CB9857363166EEB75C",
                               "476707ED1F624EE48FF896D15DD5211A"})
            seen << GetSystemVariableValue(QLatin1String(id));
        return true;
    };
    ASSERT_TRUE(g->Compile(w.outputRoot + "/o.h", QString()));
    EXPECT_EQ(seen, (QStringList{"16/12/2026", "02:31", QString::fromUtf8("décembre"), "mercredi!"}))
        << "date, time, month and the stored day format, in the build's French";
    EXPECT_EQ(w.topics->GetTopicHelpId(ProjectTopicId), "");
    w.projects->SaveProject();
    w.projects->CloseProject();

    auto sql = [&](const QString& query) { return mlrtest::Sqlite3Value(w.projectFile, query).toStdString(); };
    EXPECT_EQ(sql("SELECT group_concat(key || '=' || value) FROM projectsmeta WHERE key IN ('CurrentDateTime', 'Date', "
                  "'DateLong', 'Day', 'DayLong', 'Month', 'MonthLong', 'Time', 'TimeLong', 'Year', 'YearLong')"),
              "DayLong=dddd!");
    EXPECT_EQ(sql("SELECT (language IS NULL) || '|' || charset FROM projects"), "1|0");
    EXPECT_EQ(sql("SELECT caption || '|' || (helpid IS NULL) FROM topics WHERE idtopics = '" + ProjectTopicId + "'"),
              "Outside Manual|1");
    EXPECT_EQ(sql("SELECT helpid FROM topics WHERE idtopics = '" + topic + "'"), "OutsideManual");
}

TEST_F(GenerationTest, KindsLogCountersAndExceptionsOfOtherCode)
{
    for (const char* kind : {"chm", "CHM", "Html", "code", "epub", "mobi", "pdf", "qthelp", "word"})
        EXPECT_TRUE(TMlrGeneratorBase::GetGeneratorClassFromBuildKind(kind)) << kind;
    for (const char* kind : {"", "htm", "chm "})
        EXPECT_FALSE(TMlrGeneratorBase::GetGeneratorClassFromBuildKind(kind)) << kind;

    GenWorld w;
    w.AddTopic("One");
    // Exceptions handled outside the generators become error lines of the running build only.
    TMlrGeneratorBase::LogException(mlr::EFileError("before"));
    auto g = w.Generator();
    g->onCompile = [&](TestGenerator& gen) {
        TMlrGeneratorBase::LogException(mlr::EFileError("disk full"));
        gen.Log("note", ltInfo);
        gen.Log("careful", ltWarning);
        gen.Log("debug", ltDebug);
        gen.DoOnRvProgress(TMlrProgressStage::Running, 40);
        gen.DoOnRvProgress(TMlrProgressStage::Ending, 40);
        // A template merge that fails reports through the content objects' seam.
        EXPECT_FALSE(w.templatesEx->CopyAndMergeTemplateToFolder(TMlrTemplateInfo(), w.dir.filePath("merge")));
        return true;
    };
    EXPECT_TRUE(g->Compile(w.outputRoot + "/o.h", QString()));
    EXPECT_TRUE(g->log.Has("E:An exception occurred: [ EFileError: disk full ]")) << g->log.lines.join('\n').toStdString();
    EXPECT_TRUE(g->log.Has("-:Progress: 40%"));
    EXPECT_TRUE(g->log.Has("-:Progress: 100%"));
    EXPECT_EQ(g->log.Errors().size(), 2) << g->log.lines.join('\n').toStdString();
    EXPECT_EQ(g->GeneratorInfo().LogErrorCount(), 2);
    EXPECT_EQ(g->GeneratorInfo().LogWarningCount(), 2); // careful + the default topic line
    EXPECT_EQ(g->GeneratorInfo().LogInfoCount(), g->log.lines.filter(QRegularExpression("^I:")).size());
    // A second run starts its counters again.
    g->onCompile = nullptr;
    EXPECT_TRUE(g->Compile(w.outputRoot + "/o.h", QString()));
    EXPECT_EQ(g->GeneratorInfo().LogErrorCount(), 0);
}

TEST_F(GenerationTest, AnOutputFolderThatCantBeMadeFallsBackToTheVolatileFolder)
{
    GenWorld w;
    w.AddTopic("One");
    WriteFile(w.dir.filePath("plain-file"), "x");
    auto g = w.Generator();
    g->onCompile = [](TestGenerator& gen) {
        gen.WriteToFile(gen.OutputPath() + "x.h", "made");
        return true;
    };
    EXPECT_TRUE(g->Compile(w.dir.filePath("plain-file/sub/x.h"), QString()));
    EXPECT_TRUE(g->log.Has("W:Can't create the specified output directory. Using a temporary output directory instead."));
    EXPECT_EQ(g->FileName(), mlr::GetVolatileTempFolder() + "x.h");
    EXPECT_EQ(g->GeneratorInfo().OutputDir, mlr::GetVolatileTempFolder());
    EXPECT_EQ(ReadFile(g->FileName()), "made");
}

// A build into the folder of an earlier one rewrites its plain files; a second name of a
// file elsewhere (a hard link) is replaced by a file of its own, and that file keeps its
// text. A symbolic link leading out of the folder and a folder where the file should be
// are errors.
TEST_F(GenerationTest, EarlierFilesAreRewrittenAndLinksAmongThemReplaced)
{
    GenWorld w;
    w.AddTopic("One");
    const QString out = w.outputRoot + "/again/";
    const QString elsewhere = w.dir.filePath("elsewhere.txt");
    WriteFile(out + "plain.txt", "from an earlier run, longer than the new text");
    WriteFile(elsewhere, "not the build's");
    ASSERT_TRUE(QFile::link(elsewhere, out + "symbolic.txt"));
    ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(out + "hard.txt").constData()), 0);
    ASSERT_TRUE(QDir().mkpath(out + "folder.txt"));
    auto g = w.Generator();
    g->onCompile = [](TestGenerator& gen) {
        for (const char* name : {"plain.txt", "symbolic.txt", "hard.txt", "folder.txt", "new/sub/made.txt"})
            gen.WriteToFile(gen.OutputPath() + QLatin1String(name), "new");
        return true;
    };
    EXPECT_FALSE(g->Compile(out + "index.txt", QString()));
    for (const char* name : {"plain.txt", "hard.txt", "new/sub/made.txt"})
        EXPECT_EQ(ReadFile(out + QLatin1String(name)), "new") << name;
    EXPECT_EQ(ReadFile(elsewhere), "not the build's");
    // A symbolic link out of the folder names a file outside it: refused.
    EXPECT_TRUE(QFileInfo(out + "symbolic.txt").isSymLink());
    EXPECT_TRUE(QFileInfo(out + "folder.txt").isDir());
    for (const char* name : {"symbolic.txt", "folder.txt"})
        EXPECT_EQ(g->log.Errors().filter(QLatin1String(name)).size(), 1) << name << g->log.lines.join('\n').toStdString();
}

// In a folder the run made and found empty, a name that something bears by the time its
// file is made (a file made another way, a link planted since) goes the way of a name in a
// folder with earlier files: a plain file is written over and cut to the new text, a link
// out of the folder is refused and left alone, and neither a refused name nor what the
// link leads to is among the generated files.
TEST_F(GenerationTest, NamesTakenInTheRunsOwnFolderGoTheFullWay)
{
    GenWorld w;
    w.AddTopic("One");
    const QString out = w.outputRoot + "/taken/";
    const QString elsewhere = w.dir.filePath("elsewhere.txt");
    WriteFile(elsewhere, "not the build's");
    auto g = w.Generator();
    g->onCompile = [&](TestGenerator& gen) {
        gen.WriteToFile(gen.OutputPath() + "first.txt", "made first");
        WriteFile(gen.OutputPath() + "plain.txt", "made another way, longer than the new text");
        QFile::link(elsewhere, gen.OutputPath() + "link.txt");
        for (const char* name : {"plain.txt", "link.txt"})
            gen.WriteToFile(gen.OutputPath() + QLatin1String(name), "new");
        // Written again after many other files: the refused name stays refused.
        for (int i = 0; i < 100; ++i)
            gen.WriteToFile(gen.OutputPath() + QStringLiteral("f%1.txt").arg(i), "x");
        gen.WriteToFile(gen.OutputPath() + "link.txt", " again");
        return true;
    };
    EXPECT_FALSE(g->Compile(out + "index.txt", QString()));
    EXPECT_EQ(ReadFile(out + "first.txt"), "made first");
    EXPECT_EQ(ReadFile(out + "plain.txt"), "new");
    EXPECT_EQ(ReadFile(elsewhere), "not the build's");
    EXPECT_TRUE(QFileInfo(out + "link.txt").isSymLink());
    EXPECT_EQ(g->log.Errors(), QStringList{"E:Couldn't write to file: \"" + out + "link.txt\". The name leaves the output folder"});
    const QStringList generated = g->GeneratorInfo().GeneratedFiles();
    EXPECT_TRUE(generated.contains(out + "plain.txt"));
    EXPECT_FALSE(generated.contains(out + "link.txt"));
    EXPECT_EQ(generated.size(), 102);
}

TEST_F(GenerationTest, ARunWritingManyFilesAppendsToFilesItClosedMeanwhile)
{
    GenWorld w;
    w.AddTopic("One");
    const QString out = w.outputRoot + "/many/";
    WriteFile(out + "f7.txt", "from an earlier run");
    auto g = w.Generator();
    g->onCompile = [](TestGenerator& gen) {
        for (const char* piece : {"a", "b", "c"})
            for (int i = 0; i < 300; ++i)
                gen.WriteToFile(gen.OutputPath() + QStringLiteral("f%1.txt").arg(i), piece);
        return true;
    };
    ASSERT_TRUE(g->Compile(out + "index.txt", QString())) << g->log.Errors().join('\n').toStdString();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(ReadFile(out + QStringLiteral("f%1.txt").arg(i)), "abc") << i;
    EXPECT_EQ(g->GeneratorInfo().GeneratedFiles().size(), 300);
}
