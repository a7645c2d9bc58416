#include "libs/generation/TMlrGeneratorBase.h"
#include "libs/generation/MlrGeneratorVariables.h"
#include "libs/generation/TMlrGeneratorCode.h"
#include "libs/generation/TMlrCliServiceScripter.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/MlrStrings.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrInterrupt.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrProjectFiles.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/html/MlrHtmlUtils.h"
#include "libs/platform/script/Script.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What the registered generator classes add to the templates of their kind (below).
static void AddRegisteredCustomVariables(const QString& aKind, TMlrTemplateVariableInfoArray& aVariables);

namespace {

const char* const kKinds[] = {"chm", "code", "epub", "html", "mobi", "pdf", "qthelp", "word"};

TMlrGeneratorBase* gCurrentGenerator = nullptr;

// A known kind whose family isn't linked into this program (the generator base on its
// own, as its tests link it): every run fails with a line that says so.
class TMlrGeneratorUnavailable : public TMlrGeneratorBase {
public:
    explicit TMlrGeneratorUnavailable(QString kind) { FKind = std::move(kind); }
    bool Compile(const QString&, const QString&) override
    {
        Log(QStringLiteral("The \"%1\" generator is not available in this version of Manulore.").arg(FKind), ltError);
        return false;
    }
};

// The shared helpers ask the generation subsystem whether the running output wants the
// Central European code page; it answers through this probe, filled in once for the program.
const bool gSeamsInstalled = [] {
    // The Central European letters are moved into code page 1250 only while a generator runs
    // that forces its output into the project's code page, and that is 1250 (charset 238).
    mlr::SetEastEuropeOutputProbe([] {
        TMlrGeneratorBase* generator = TMlrGeneratorBase::CurrentGenerator();
        return generator && generator->GeneratorInfo().ForceOutputEncoding && MlrProjects &&
               MlrProjects->GetProjectCharset() == 238;
    });
    // Template discovery lists the generator classes' own variables: those of the static
    // per-kind table, then those a registered class adds.
    if (!TemplateSeams().addCustomVariables)
        TemplateSeams().addCustomVariables = [](const QString& aKind, TMlrTemplateVariableInfoArray& aVariables) {
            AddGeneratorCustomVariables(aKind, aVariables);
            AddRegisteredCustomVariables(aKind, aVariables);
        };
    return true;
}();

// One path component made from project data: no delimiter, no NUL, never "." or "..".
QString SafeFileName(QString s)
{
    for (QChar& c : s)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32)
            c = QLatin1Char('_');
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
        s = QStringLiteral("output") + s;
    return s;
}

// A name Qt's converters know for a Windows code page.
QByteArray EncodingNameForCodePage(int aCodePage)
{
    const QByteArray candidates[] = {"windows-" + QByteArray::number(aCodePage), "cp" + QByteArray::number(aCodePage)};
    for (const QByteArray& name : candidates)
        if (QStringEncoder(name.constData()).isValid())
            return name;
    for (const auto& row : mlr::CharsetTable)
        if (row.CodePage == aCodePage && QStringEncoder(row.HtmlName).isValid())
            return row.HtmlName;
    return "ISO-8859-1";
}

QString FoldKey(const QString& aName) { return aName.toCaseFolded(); }

// The same text; a name handed on from write to write is mostly the very same string.
bool SameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Writing onto the open project, its SQLite companions or its lock file would destroy the
// project the run reads from: no output may resolve to one of them.
bool IsOpenProjectFile(const QString& aPath)
{
    return MlrProjects && mlr::IsProjectOrCompanionFile(aPath, MlrProjects->GetProjectName());
}

QString ProjectFileRefusal(const QString& aPath)
{
    return QStringLiteral("The output file \"%1\" is the project or one of its files").arg(aPath);
}

} // namespace

TMlrGeneratorBase::TMlrGeneratorBase()
{
    (void)gSeamsInstalled;
    auto& c = mlr::di::GlobalContainer();
    FOptionsSettings = c.TryResolve<IMlrCliOptionsSettings>();
    FSvcDebugLogging = c.TryResolve<IMlrCliServiceDebugLogging>();
}

TMlrGeneratorBase::~TMlrGeneratorBase()
{
    // A run always closes its files; the writer of one given up in the middle closes what
    // it holds.
    FPoolWriter.reset();
    if (gCurrentGenerator == this)
        gCurrentGenerator = nullptr;
}

TMlrGeneratorBase* TMlrGeneratorBase::CurrentGenerator() { return gCurrentGenerator; }

TMlrGeneratorBase::TRunScope::TRunScope(TMlrGeneratorBase& aGenerator) : FRunning(aGenerator, aGenerator), FPrevious(gCurrentGenerator)
{
    gCurrentGenerator = &aGenerator;
}

TMlrGeneratorBase::TRunScope::~TRunScope() { gCurrentGenerator = FPrevious; }

void TMlrGeneratorBase::LogException(const std::exception& e) { LogRunningExportException(e); }

void TMlrGeneratorBase::LogException(const QString& aClassName, const QString& aMessage)
{
    LogRunningExportException(aClassName, aMessage);
}

namespace {

struct TMlrGeneratorKindRow {
    TMlrGeneratorBase::TMlrGeneratorClass Class;
    TMlrGeneratorBase::TMlrAddCustomVariables AddCustomVariables;
};

// Kind (lower case) -> its registered generator.
std::map<QString, TMlrGeneratorKindRow>& GeneratorKindTable()
{
    static std::map<QString, TMlrGeneratorKindRow> table;
    return table;
}

} // namespace

void TMlrGeneratorBase::RegisterGeneratorClass(const QString& aKind, TMlrGeneratorClass aClass, TMlrAddCustomVariables anAddCustomVariables)
{
    GeneratorKindTable()[aKind.toLower()] = {std::move(aClass), std::move(anAddCustomVariables)};
}

static void AddRegisteredCustomVariables(const QString& aKind, TMlrTemplateVariableInfoArray& aVariables)
{
    const auto row = GeneratorKindTable().find(aKind.toLower());
    if (row != GeneratorKindTable().end() && row->second.AddCustomVariables)
        row->second.AddCustomVariables(aVariables);
}

TMlrGeneratorBase::TMlrGeneratorClass TMlrGeneratorBase::GetGeneratorClassFromBuildKind(const QString& aKind)
{
    if (const auto row = GeneratorKindTable().find(aKind.toLower()); row != GeneratorKindTable().end() && row->second.Class)
        return row->second.Class;
    for (const char* k : kKinds)
        if (mlr::SameTextAscii(aKind, QLatin1String(k))) {
            const QString kind = QLatin1String(k);
            if (kind == QLatin1String("code"))
                return [] { return std::make_unique<TMlrGeneratorCode>(); };
            // The other kinds register from their families' libraries.
            return [kind] { return std::make_unique<TMlrGeneratorUnavailable>(kind); };
        }
    return {};
}

void TMlrGeneratorBase::SetFileName(const QString& aFileName)
{
    if (aFileName == FFileName)
        return;
    FFileName = aFileName;
    if (!FFileName.isEmpty() && QFileInfo(FFileName).isRelative()) {
        const QString project = MlrProjects ? MlrProjects->GetProjectName() : QString();
        const QString base = project.isEmpty() ? QDir::currentPath() : QFileInfo(project).absolutePath();
        FFileName = QDir::cleanPath(QDir(base).absoluteFilePath(FFileName)) + (FFileName.endsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString());
        Log(QStringLiteral("Exporting to a relative path. Changed to \"%1\"").arg(FFileName), ltInfo);
    }
    if (FFileName.isEmpty())
        FOutputPath.clear();
    else if (FFileName.endsWith(QLatin1Char('/')))
        FOutputPath = FFileName;
    else
        FOutputPath = QFileInfo(FFileName).absolutePath() + QLatin1Char('/');
}

void TMlrGeneratorBase::SetTemplatePath(const QString& aTemplatePath)
{
    const QString value = mlr::AddTrailingDelimiter(aTemplatePath);
    if (value != FTemplatePath)
        FTemplatePath = value;
}

void TMlrGeneratorBase::Log(const QString& aLogText, TMlrGeneratorLogType aType)
{
    switch (aType) {
    case ltInfo: FGeneratorInfo.SetLogInfoCount(FGeneratorInfo.LogInfoCount() + 1); break;
    case ltWarning: FGeneratorInfo.SetLogWarningCount(FGeneratorInfo.LogWarningCount() + 1); break;
    case ltError: FGeneratorInfo.SetLogErrorCount(FGeneratorInfo.LogErrorCount() + 1); break;
    default: break;
    }
    if (OnLog)
        OnLog(*this, aLogText, aType);
}

void TMlrGeneratorBase::DoOnRvProgress(TMlrProgressStage aStage, int aPercentDone)
{
    const int percent = aStage == TMlrProgressStage::Starting ? 0 : aStage == TMlrProgressStage::Ending ? 100 : aPercentDone;
    Log(QStringLiteral("Progress: %1%").arg(percent), ltVolatile);
}

void TMlrGeneratorBase::DebugLogException(const std::exception& e, const QString& aTitle) const
{
    if (FSvcDebugLogging)
        FSvcDebugLogging->LogException(e, aTitle);
}

bool TMlrGeneratorBase::Compile() { return Compile(FFileName, FTemplatePath); }

void TMlrGeneratorBase::RequestStop()
{
    FStopRequested = true;
    // Only the script of this run: the host that runs it is the running one while this
    // generator is the current one.
    if (gCurrentGenerator == this)
        if (TMlrCliServiceScripter_Pax* host = TMlrCliServiceScripter_Pax::RunningHost())
            host->StopScript();
}

bool TMlrGeneratorBase::StopRequested() const { return FStopRequested || mlr::script::stopAllRunsRequested(); }

bool TMlrGeneratorBase::Compile(const QString& aFileName, const QString& aTemplatePath)
{
    FGeneratorInfo.SetLogInfoCount(0);
    FGeneratorInfo.SetLogWarningCount(0);
    FGeneratorInfo.SetLogErrorCount(0);
    FUnreadableTopicCount = 0;
    // The scope names this generator to the content objects and ends on every way out, so
    // nothing keeps acting "as during generation" after a failed run.
    try {
        FWroteIntoOutput = FStagedRun = false;
        const TRunScope running(*this);
        // The long calls on whole documents and files end early once the run is to stop.
        const mlr::InterruptScope stopping([this] { return StopRequested(); });
        const bool prepared = Prepare(aFileName, aTemplatePath);
        FixDefaultTopic();
        const bool result = EndStaging(prepared && RunSteps());
        FLastResult = result;
        NameIncompleteOutput(result);
        return result;
    } catch (const mlr::Interrupted&) {
        // A stopped run: what it had built is thrown away, and nothing went wrong.
        EndStaging(false);
        FLastResult = false;
        NameIncompleteOutput(false);
        return false;
    } catch (const std::exception& e) {
        EndStaging(false);
        FLastResult = false;
        NameIncompleteOutput(false);
        DebugLogException(e, mlr::DebugTitle(QStringLiteral("TMlrGeneratorBase.Compile"), {aFileName, aTemplatePath}));
        throw;
    }
}

bool TMlrGeneratorBase::Prepare(const QString& aFileName, const QString& aTemplatePath)
{
    QString templatePath = aTemplatePath.trimmed();
    if (templatePath.isEmpty() && MlrTemplates)
        templatePath = MlrTemplates->GetDefaultTemplateFor(Kind()).folder;
    const TMlrTemplateInfo chosen = MlrTemplatesEx ? MlrTemplatesEx->GetTemplateInfoFromPath(templatePath) : TMlrTemplateInfo();
    QString fileName = aFileName.trimmed();
    if (fileName.isEmpty()) {
        const QString folder = FOptionsSettings ? FOptionsSettings->GetOutputUserPath() : QString();
        const QString title = MlrProjects ? MlrProjects->GetProjectTitle().trimmed() : QString();
        fileName = mlr::AddTrailingDelimiter(folder) + Kind() + QLatin1Char('/')
            + SafeFileName(title + QLatin1Char('.') + chosen.extension);
    }
    SetFileName(fileName);
    SetTemplatePath(templatePath);

    if (QFileInfo(FFileName).fileName().trimmed().isEmpty() || FFileName.endsWith(QLatin1Char('/'))
        || FFileName.endsWith(QLatin1Char('\\'))) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogError(QStringLiteral("Invalid FileName"));
        Log(QStringLiteral("Specified output file name is invalid."), ltError);
        return false;
    }
    if (!RefuseProjectOutput())
        return false;
    if (FTemplatePath.isEmpty() || !QFileInfo(FTemplatePath).isDir()) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogError(QStringLiteral("Template Not Found"));
        Log(QStringLiteral("The template folder can't be found on this system. Make sure the specified template is available."),
            ltError);
        return false;
    }

    if (!QDir().mkpath(FOutputPath)) {
        Log(QStringLiteral("Can't create the specified output directory. Using a temporary output directory instead."), ltWarning);
        SetFileName(mlr::GetVolatileTempFolder() + QFileInfo(FFileName).fileName());
        if (!RefuseProjectOutput())
            return false;
    }
    try {
        if (mlr::IsFileLocked(FFileName))
            Log(QStringLiteral("The file to generate seems to be in use by another application. This might cause the generation to fail."),
                ltWarning);
    } catch (const std::exception&) {
        Log(QStringLiteral("Couldn't check if the file is already in use. The output directory might not be valid or accessible at this time."),
            ltWarning);
    }
    DoCheckOutputDirectory();

    FGeneratorInfo.AssetsList().clear();
    FGeneratorInfo.BOMOutput = false;
    FGeneratorInfo.ForceOutputEncoding = false;
    FGeneratorInfo.GeneratedFiles().clear();
    FGeneratorInfo.ManuloreVersion = QStringLiteral("Manulore ") + MlrStrings::ProgramVersion();
    FGeneratorInfo.OutputFile = FFileName;
    FGeneratorInfo.OutputDir = FOutputPath;
    FGeneratorInfo.SetTemplateInfo(chosen);

    if (!TemplateUpdateWithInheritance())
        return false;
    // After the inheritance: a template's variables say whether work files are kept.
    if (StagesOutput() && !BeginStaging())
        return false;
    return TemplateCopyAssets();
}

void TMlrGeneratorBase::NameIncompleteOutput(bool aSucceeded)
{
    // Pages written straight into the output's folder stay there after a failure, beside
    // what an earlier build left: the folder is no whole site.
    if (aSucceeded || FStagedRun || !FWroteIntoOutput || FOutputPath.isEmpty())
        return;
    Log(QStringLiteral("The output folder \"%1\" holds an incomplete build: some of its files are from this failed run, others may "
                       "be older.")
            .arg(QDir::toNativeSeparators(FOutputPath)),
        ltWarning);
}

bool TMlrGeneratorBase::BeginStaging()
{
    FStage = std::make_unique<QTemporaryDir>(mlr::GetVolatileTempFolder() + QStringLiteral("stage-XXXXXX"));
    if (!FStage->isValid()) {
        Log(QStringLiteral("Couldn't create the folder the build is made in: %1").arg(FStage->errorString()), ltError);
        FStage.reset();
        return false;
    }
    FStagedRun = true;
    FFinalFileName = FFileName;
    SetFileName(mlr::AddTrailingDelimiter(FStage->path()) + QFileInfo(FFileName).fileName());
    FGeneratorInfo.OutputFile = FFileName;
    FGeneratorInfo.OutputDir = FOutputPath;
    return true;
}

bool TMlrGeneratorBase::EndStaging(bool aSucceeded)
{
    if (!FStage)
        return aSucceeded;
    const QString stage = FOutputPath;
    const QStringList products = aSucceeded ? StagedProducts() : QStringList();
    SetFileName(FFinalFileName);
    FGeneratorInfo.OutputFile = FFileName;
    FGeneratorInfo.OutputDir = FOutputPath;
    bool result = aSucceeded;
    // The last moment a stop keeps the output from being replaced.
    if (result && StopRequested())
        result = false;
    for (const QString& product : products) {
        if (!result)
            break;
        // A product a template wrote elsewhere is in its place already.
        if (!QDir::cleanPath(product).startsWith(stage))
            continue;
        const QString target = FOutputPath + QDir(stage).relativeFilePath(product);
        if (!QFileInfo(product).isFile()) {
            Log(QStringLiteral("The build made no file \"%1\".").arg(target), ltError);
            result = false;
            break;
        }
        QString reason;
        if (!QDir().mkpath(QFileInfo(target).path()) || !mlr::MoveFileIntoPlace(product, target, reason)) {
            Log(QStringLiteral("Couldn't write to file: \"%1\": %2").arg(target, reason.isEmpty() ? QStringLiteral("its folder can't be made") : reason), ltError);
            result = false;
        }
    }
    // A failed build leaves the output's folder as it was: its work goes with the stage.
    FStage.reset();
    FFinalFileName.clear();
    return result;
}

void TMlrGeneratorBase::FixDefaultTopic()
{
    if (!MlrProjects || !MlrTopics || !MlrTopicsEx)
        return;
    const QString projectTopic = MlrTopics->GetProjectTopic();
    if (projectTopic.isEmpty())
        return;
    const QString current = MlrProjects->GetProjectDefaultTopic();
    if (!current.isEmpty() && current != projectTopic)
        return;
    // A project without any generated topic keeps what it has: there is nothing to name.
    const QString first = MlrTopicsEx->GetTopicNextGenerated(projectTopic, true);
    if (first.isEmpty())
        return;
    MlrProjects->SetProjectDefaultTopic(first);
    Log(QStringLiteral("Using the first generated topic as the default one as none were specified in project options."), ltWarning);
}

bool TMlrGeneratorBase::RefuseProjectOutput()
{
    if (!IsOpenProjectFile(FFileName))
        return true;
    if (FSvcDebugLogging)
        FSvcDebugLogging->LogError(QStringLiteral("Output is the project"));
    Log(ProjectFileRefusal(FFileName), ltError);
    return false;
}

bool TMlrGeneratorBase::RunSteps()
{
    // The after-compile step undoes the run's overrides: it runs even when an earlier step
    // raised, and the first exception then goes on to the caller.
    std::exception_ptr failure;
    bool before = false, compiled = false;
    try {
        before = DoBeforeCompile();
        compiled = !StopRequested() && DoCompile();
    } catch (...) {
        failure = std::current_exception();
    }
    bool after = false;
    try {
        after = DoAfterCompile();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    // The output is whole but for the topics that couldn't be read: the build went wrong
    // all the same, and says how much of it.
    if (FUnreadableTopicCount > 0)
        Log(QStringLiteral("The content of %1 topic(s) couldn't be read: the output lacks it.").arg(FUnreadableTopicCount), ltError);
    return before && compiled && after && !StopRequested() && FUnreadableTopicCount == 0;
}

bool TMlrGeneratorBase::TemplateUpdateWithInheritance()
{
    Log(QStringLiteral("Preparing final template with inherited data") + QStringLiteral("..."), ltInfo);
    const TMlrTemplateInfo self = MlrTemplatesEx ? MlrTemplatesEx->GetTemplateInfoFromPath(FTemplatePath) : TMlrTemplateInfo();
    if (self.inherits.isEmpty()) {
        Log(QStringLiteral("No inheritence information for this template"), ltInfo);
        return true;
    }
    try {
        const TMlrTemplateInfo parent = MlrTemplates ? MlrTemplates->GetTemplateFromName(self.inherits, self.kind) : TMlrTemplateInfo();
        if (parent.folder.isEmpty()) {
            Log(QStringLiteral("The parent %1 template \"%2\" is missing on this system").arg(self.kind, self.inherits), ltError);
            return false;
        }
        const QString merged = mlr::GetSessionTempFolder() + mlr::NewShortGuid(32);
        SetTemplatePath(merged);
        if (!QDir().mkpath(FTemplatePath))
            throw mlr::EFileError(QStringLiteral("The folder \"%1\" can't be created.").arg(FTemplatePath));
        // The parent first, then the template over it: the template's files and keys win.
        const bool ok = MlrTemplatesEx->CopyAndMergeTemplateToFolder(parent, FTemplatePath)
            && MlrTemplatesEx->CopyAndMergeTemplateToFolder(self, FTemplatePath);
        if (!ok) {
            Log(QStringLiteral("Unable to merge the base template with the parent template"), ltError);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        DebugLogException(e, QStringLiteral("Merge error"));
        Log(QStringLiteral("An error occurred while preparing the final template"), ltError);
        return false;
    }
}

bool TMlrGeneratorBase::TemplateCopyAssets()
{
    const QString assets = FTemplatePath + QStringLiteral("assets/");
    if (!QFileInfo(assets).isDir()) {
        Log(QStringLiteral("No assets found for this template. Nothing will be copied."), ltInfo);
        return true;
    }
    // Copying replaces files of the same name: every place an asset would land is checked
    // before the first one is copied.
    const QDir assetsDir(assets);
    QDirIterator walk(assets, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString target = FOutputPath + assetsDir.relativeFilePath(walk.next());
        if (IsOpenProjectFile(target)) {
            Log(ProjectFileRefusal(target), ltError);
            return false;
        }
    }
    try {
        Log(QStringLiteral("Assets found for this template. Copying assets to the output folder."), ltInfo);
        QStringList copied;
        // A copy that fails part way has written into the output too.
        FWroteIntoOutput = true;
        mlr::CopyDirectory(assets, FOutputPath, &copied);
        FGeneratorInfo.GeneratedFiles() = copied;
        // Relative to the output folder (paths are compared exactly: the file system is
        // case-sensitive).
        for (QString& path : copied)
            if (path.startsWith(FOutputPath))
                path = path.mid(FOutputPath.size());
        FGeneratorInfo.AssetsList() = copied;
        return true;
    } catch (const std::exception& e) {
        DebugLogException(e, QStringLiteral("Error while copying assets"));
        Log(QStringLiteral("An error occurred while copying assets for this template: %1").arg(mlr::ExceptionMessage(e)), ltError);
        return false;
    }
}

TMlrGeneratorLiveSpellHooks& GeneratorLiveSpellHooks()
{
    static TMlrGeneratorLiveSpellHooks hooks;
    return hooks;
}

QString TMlrGeneratorBase::TopicPageName(const QString& aTopicId)
{
    if (!MlrTopics)
        return SafePageName(QString());
    if (FPageNames.IsEmpty()) {
        QStringList topics, helpIds;
        for (QString topic = MlrTopics->GetTopicFirst(); !topic.isEmpty(); topic = MlrTopics->GetTopicNext(topic)) {
            topics << topic;
            helpIds << MlrTopics->GetTopicHelpId(topic);
        }
        // Beside the pages: the output file, what the template writes and copies, and the
        // files the HTML-based builds name themselves.
        QStringList reserved = {QFileInfo(FFileName).fileName(), QStringLiteral("content.opf"), QStringLiteral("toc.ncx"),
                                QStringLiteral("nav.xhtml"), QStringLiteral("cover.xhtml"), QStringLiteral("contents.html"),
                                QStringLiteral("index.html"), QStringLiteral("search.html"), QStringLiteral("keywords.html"),
                                QStringLiteral("toc.js"), QStringLiteral("search.js"), QStringLiteral("style.css"),
                                QStringLiteral("help.qhp"), QStringLiteral("project.hhp"), QStringLiteral("mimetype"),
                                QStringLiteral("META-INF/"), QStringLiteral("OEBPS/")};
        if (!FTemplatePath.isEmpty()) {
            const QDir folder(FTemplatePath);
            for (QString name : folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
                reserved << name.remove(QStringLiteral(".pas"), Qt::CaseInsensitive);
            for (const QString& name : QDir(folder.filePath(QStringLiteral("assets"))).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
                reserved << name;
        }
        FPageNames.Build(topics, helpIds, reserved);
    }
    return FPageNames.Of(aTopicId, MlrTopics->GetTopicHelpId(aTopicId));
}

// Said once a build: a damaged tree leaves topics out, and the author should know which.
void TMlrGeneratorBase::WarnTopicsOutsideTree()
{
    if (!MlrTopics)
        return;
    const QString rootParent = MlrTopics->GetTopicParent(ProjectTopicId);
    if (!rootParent.isEmpty() && MlrTopics->GetTopicLevel(rootParent) >= 0)
        Log(QStringLiteral("The project topic is stored below the topic \"%1\", one of its own: the build takes it as the root.")
                .arg(MlrTopics->GetTopicCaption(rootParent)),
            ltWarning);
    QStringList captions;
    for (const TMlrTopicsInfo& t : MlrTopics->GetTopicsOutsideTree())
        captions << QStringLiteral("\"%1\"").arg(t.Caption);
    if (captions.isEmpty())
        return;
    const qsizetype shown = 10;
    QString list = captions.mid(0, shown).join(QStringLiteral(", "));
    if (captions.size() > shown)
        list += QStringLiteral(" and %1 more").arg(captions.size() - shown);
    Log(QStringLiteral("%1 topics are not under the project topic (their parents are missing or form a loop) and are left out: %2")
            .arg(captions.size())
            .arg(list),
        ltWarning);
}

bool TMlrGeneratorBase::DoBeforeCompile()
{
    try {
        if (GeneratorLiveSpellHooks().pause)
            GeneratorLiveSpellHooks().pause();
        FInitialTopic = MlrTopics ? MlrTopics->GetCurrentTopic() : QString();
        // The character set before the build's overrides.
        FEncodingName = EncodingNameForCodePage(mlr::CharsetToCodePage(MlrProjects ? MlrProjects->GetProjectCharset() : 0));
        FPoolWriter.reset();
        FNextPoolSlot = 0;
        FFilePool.clear();
        FLastWriteEntry = nullptr;
        FOpenOrder.clear();
        FLastMadeFolder.clear();
        FConfinedFolders.clear();
        FFoldersWithEarlierFiles.clear();
        FErrorFilePool.clear();
        MarkProjectFiles();
        FRunStateActive = true;
        WarnTopicsOutsideTree();
        FPageNames.Clear();
        FInitialLibItems.reset();
        FInitialProject.reset();
        if (MlrLibraryItems) {
            std::set<QString> ids;
            for (const TMlrLibraryItemsInfo& item : MlrLibraryItems->GetItemList())
                ids.insert(item.Id);
            FInitialLibItems = std::move(ids);
        }
        DoOverrideVariables();
        auto stored = std::make_unique<TMlrStoredProjectProperties>();
        if (stored->Remember())
            FInitialProject = std::move(stored);
        DoOverrideProjectSettings();
        return true;
    } catch (const std::exception& e) {
        DebugLogException(e, QStringLiteral("TMlrGeneratorBase.DoBeforeCompile"));
        throw;
    }
}

void TMlrGeneratorBase::DoOverrideVariables()
{
    FOverridenVariables.clear();
    if (!MlrLibraryItems || !MlrLibraryItemsEx || !MlrBuildsMetaEx)
        return;
    std::vector<std::pair<QString, QString>> overrides;
    for (const TMlrLibraryItemsInfo& item : MlrLibraryItems->GetItemList({likVariable})) {
        const QString value =
            MlrBuildsMetaEx->GetItemMetaStringValue(FGeneratorInfo.CurrentBuildId(), QStringLiteral("VarOverride_") + item.Id, QString());
        if (!value.isEmpty())
            overrides.emplace_back(item.Id, value);
    }
    if (!overrides.empty())
        FOverridenVariables = MlrLibraryItemsEx->OverrideVariables(overrides);
}

void TMlrGeneratorBase::DoOverrideProjectSettings()
{
    if (!MlrBuildsMetaEx)
        return;
    const QString build = FGeneratorInfo.CurrentBuildId();
    // The settings first: the formats a build leaves to the project then come from the
    // build's language, as every date of the run does.
    if (MlrProjectsEx)
        MlrProjectsEx->SetProjectSettings(MlrBuildsMetaEx->GetProjectSettingsOverrides(build, true));
    if (MlrProjectsMetaEx)
        MlrProjectsMetaEx->SetProjectDateTimeFormat(MlrBuildsMetaEx->GetProjectDateTimeFormatOverrides(build, true));
}

void TMlrGeneratorBase::DoRestoreVariablesValues()
{
    if (MlrLibraryItemsEx && !FOverridenVariables.empty())
        MlrLibraryItemsEx->RestoreVariables(FOverridenVariables);
    FOverridenVariables.clear();
}

bool TMlrGeneratorBase::DoAfterCompile()
{
    try {
        bool result = true;
        // Closed before the failures are told: what the system refuses at the last flush is
        // one of them.
        for (auto& [key, entry] : FFilePool)
            ClosePoolFile(entry, key);
        DrainPoolWriter();
        FPoolWriter.reset();
        for (const auto& [key, failed] : FErrorFilePool) {
            // Names come from templates and help ids: one that leaves the output folder or
            // lands on the project is the template's mistake, not a matter of rights.
            switch (failed.Reason) {
            case TMlrFailedWrite::LeavesOutput:
                Log(QStringLiteral("Couldn't write to file: \"%1\". The name leaves the output folder").arg(failed.Name), ltError);
                break;
            case TMlrFailedWrite::ProjectFile: Log(ProjectFileRefusal(failed.Name), ltError); break;
            case TMlrFailedWrite::Unwritable:
                Log(QStringLiteral("Couldn't write to file: \"%1\": %2").arg(failed.Name, failed.Detail), ltError);
                break;
            }
            result = false;
        }
        FFilePool.clear();
        FLastWriteEntry = nullptr;
        FOpenOrder.clear();
        FErrorFilePool.clear();
        FRunStateActive = false;

        if (MlrLibraryItems && FInitialLibItems)
            for (const TMlrLibraryItemsInfo& item : MlrLibraryItems->GetItemList())
                if (!FInitialLibItems->count(item.Id))
                    MlrLibraryItems->DeleteItem(item.Id);
        DoRestoreVariablesValues();
        if (FInitialProject)
            FInitialProject->Restore();
        FInitialLibItems.reset();
        FInitialProject.reset();
        if (GeneratorLiveSpellHooks().resume)
            GeneratorLiveSpellHooks().resume();
        if (MlrTopics && !FInitialTopic.isEmpty())
            MlrTopics->SetCurrentTopic(FInitialTopic);
        return result;
    } catch (const std::exception& e) {
        DebugLogException(e, QStringLiteral("TMlrGeneratorBase.DoAfterCompile"));
        throw;
    }
}

std::optional<QString> TMlrGeneratorBase::RelativeOutputName(const QString& aFileName) const
{
    QString name = aFileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString relative;
    if (!FOutputPath.isEmpty() && name.startsWith(FOutputPath))
        relative = name.mid(FOutputPath.size());
    else if (QDir::isAbsolutePath(name))
        return std::nullopt;
    else
        relative = name;
    if (relative.isEmpty() || relative.endsWith(QLatin1Char('/')) || QDir::isAbsolutePath(relative))
        return std::nullopt;
    return relative;
}

std::optional<QString> TMlrGeneratorBase::ConfinedOutputName(const QString& aRelative, struct stat& anEarlier)
{
    try {
        QString path = mlr::ConfinedPathByName(FOutputPath, aRelative);
        anEarlier = {};
        if (::lstat(QFile::encodeName(path).constData(), &anEarlier) != 0)
            anEarlier.st_mode = 0;
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
        if (S_ISLNK(anEarlier.st_mode) || !FConfinedFolders.contains(folder)) {
            path = mlr::ConfinedPath(FOutputPath, aRelative);
            FConfinedFolders.insert(folder);
        }
        if (anEarlier.st_mode != 0)
            FFoldersWithEarlierFiles.insert(folder);
        return path;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TMlrGeneratorBase::MarkProjectFiles()
{
    FProjectFileMarks = {};
    const QString project = MlrProjects ? MlrProjects->GetProjectName() : QString();
    if (project.isEmpty())
        return;
    FProjectFileMarks.Project = project;
    QStringList files = mlr::ProjectCompanionFiles(project);
    const QString real = QFileInfo(project).canonicalFilePath();
    if (!real.isEmpty() && real != project)
        files += mlr::ProjectCompanionFiles(real);
    for (const QString& file : files) {
        FProjectFileMarks.Names.insert(QFileInfo(file).fileName());
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) == 0)
            FProjectFileMarks.Inodes.insert({quint64(st.st_dev), quint64(st.st_ino)});
    }
}

bool TMlrGeneratorBase::TMlrProjectFileMarks::Holds(const QString& aPath, const struct stat& anEarlier) const
{
    if (Project.isEmpty())
        return false;
    if (!Names.contains(aPath.mid(aPath.lastIndexOf(QLatin1Char('/')) + 1))) {
        // What lstat found is the file itself unless it is a symbolic link, whose target is
        // asked for.
        struct stat st = anEarlier;
        if (S_ISLNK(anEarlier.st_mode) && ::stat(QFile::encodeName(aPath).constData(), &st) != 0)
            return false;
        if (st.st_mode == 0 || !Inodes.count({quint64(st.st_dev), quint64(st.st_ino)}))
            return false;
    }
    // The shared rule decides; the marks only spare it the files that can't be the project's.
    return mlr::IsProjectOrCompanionFile(aPath, Project);
}

QByteArray TMlrGeneratorBase::EncodeOutput(const QString& aText) const
{
    if (FGeneratorInfo.ForceOutputEncoding) {
        QStringEncoder encoder(FEncodingName.constData(), QStringConverter::Flag::Stateless);
        if (encoder.isValid()) {
            QByteArray bytes = encoder.encode(aText);
            if (!encoder.hasError() || !ReferencesOutsideCodePage())
                return bytes;
            // Character by character: what the code page lacks comes out as its substitute
            // byte, which then gives way to a numeric reference.
            bytes.clear();
            for (qsizetype i = 0; i < aText.size(); ++i) {
                const qsizetype length = aText[i].isHighSurrogate() && i + 1 < aText.size() && aText[i + 1].isLowSurrogate() ? 2 : 1;
                const QStringView one = QStringView(aText).mid(i, length);
                const QByteArray encoded = encoder.encode(one);
                const bool substituted = (encoded == "\x1a" || encoded == "?") && one != QLatin1String("\x1a") && one != QLatin1String("?");
                bytes += substituted ? "&#" + QByteArray::number(one.toUcs4().value(0)) + ';' : encoded;
                i += length - 1;
            }
            return bytes;
        }
    }
    return aText.toUtf8();
}

namespace {

// The system's text for an error number (of this thread's last call).
QString SystemReason(int anError)
{
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(anError, buffer, sizeof buffer));
}

} // namespace

// The writer of the output pool: a thread that makes the files handed to it as new ones,
// writes their bytes, cuts a file rewritten in place to its new length and closes it, in the
// order handed. It holds at most a limited number of bytes and files at a time, so the
// scripts never run far ahead of the disk; until a file is closed here its bytes are as
// unwritten as those a script left in a file the pool holds open. The thread is woken for a
// batch of work at a time (or a drain), not for each file: a wake for each page cost more
// than its writing. Files are known by the number the pool gives each opening.
class TMlrGeneratorBase::TMlrPoolWriter {
public:
    struct TFailure {
        QString Key;
        TMlrFailedWrite Write;
    };

    TMlrPoolWriter(const QString& anOutputPath, const TMlrProjectFileMarks& aMarks)
        : FOutputPath(anOutputPath), FMarks(aMarks), FThread([this] { Work(); })
    {
    }
    // What was handed is written and closed first.
    ~TMlrPoolWriter()
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FEnd = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    TMlrPoolWriter(const TMlrPoolWriter&) = delete;
    TMlrPoolWriter& operator=(const TMlrPoolWriter&) = delete;

    // A file opened by the pool, written over in place when anEarlierSize >= 0: cut to what
    // was written at its close where that is shorter.
    void Adopt(int aSlot, int aFd, qint64 anEarlierSize, const QString& aKey, const QString& aPath)
    {
        TOp op;
        op.slot = aSlot;
        op.fd = aFd;
        op.earlierSize = anEarlierSize;
        op.key = aKey;
        op.path = aPath;
        Hand(std::move(op));
    }
    // A file to make as a new one, at aPath (aRelative inside the output folder, named
    // aName by the script).
    void OpenNew(int aSlot, const QString& aKey, const QString& aName, const QString& aRelative, const QString& aPath)
    {
        TOp op;
        op.slot = aSlot;
        op.open = true;
        op.key = aKey;
        op.name = aName;
        op.relative = aRelative;
        op.path = aPath;
        Hand(std::move(op));
    }
    void Write(int aSlot, QByteArray aBytes, bool aClose)
    {
        TOp op;
        op.slot = aSlot;
        op.bytes = std::move(aBytes);
        op.close = aClose;
        Hand(std::move(op));
    }

    // Waits until everything handed is written and closed; the failures met since the last
    // drain, in the order met.
    std::vector<TFailure> Drain()
    {
        std::unique_lock<std::mutex> lock(FLock);
        FDraining = true;
        FWake.notify_one();
        FRoom.wait(lock, [&] { return FOps.empty() && !FBusy; });
        FDraining = false;
        return std::exchange(FFailures, {});
    }

private:
    // What the queued bytes hold of memory, and the files waiting to be closed; a batch.
    static constexpr qint64 kMaxBytes = qint64(16) << 20;
    static constexpr int kMaxClosing = 128;
    static constexpr qint64 kBatchBytes = qint64(1) << 20;
    static constexpr size_t kBatchOps = 32;

    struct TOp {
        int slot = -1;
        int fd = -1;           // a file the pool opened
        bool open = false;     // a file to make here
        qint64 earlierSize = -1;
        QByteArray bytes;
        bool close = false;
        QString key, name, relative, path;
    };
    struct TFile {
        int fd = -1;
        qint64 written = 0;
        qint64 earlierSize = -1;
        bool failed = false;
        QString key, path;
    };

    void Hand(TOp anOp)
    {
        std::unique_lock<std::mutex> lock(FLock);
        if (FBytes >= kMaxBytes || FClosing >= kMaxClosing) {
            FHandWaiting = true;
            FWake.notify_one();
            FRoom.wait(lock, [&] { return FBytes < kMaxBytes && FClosing < kMaxClosing; });
            FHandWaiting = false;
        }
        FBytes += anOp.bytes.capacity();
        FClosing += anOp.close ? 1 : 0;
        FOps.push_back(std::move(anOp));
        const bool wake = FWriterWaiting && BatchReady();
        lock.unlock();
        if (wake)
            FWake.notify_one();
    }

    bool BatchReady() const { return FOps.size() >= kBatchOps || FBytes >= kBatchBytes; }

    void Work()
    {
        std::deque<TOp> batch;
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            FWriterWaiting = true;
            FWake.wait(lock, [&] { return FEnd || (!FOps.empty() && (FDraining || FHandWaiting || BatchReady())); });
            FWriterWaiting = false;
            if (FOps.empty())
                return;
            batch.swap(FOps);
            FBusy = true;
            lock.unlock();
            qint64 held = 0;
            int closed = 0;
            for (TOp& op : batch) {
                held += op.bytes.capacity();
                closed += op.close ? 1 : 0;
                Do(op);
            }
            batch.clear();
            lock.lock();
            FBytes -= held;
            FClosing -= closed;
            FFailures.insert(FFailures.end(), std::make_move_iterator(FMet.begin()), std::make_move_iterator(FMet.end()));
            FMet.clear();
            FBusy = false;
            if (FHandWaiting || FDraining)
                FRoom.notify_all();
        }
    }

    void Fail(TFile& aFile, TMlrFailedWrite::TReason aReason, const QString& aDetail, const QString& aShown)
    {
        aFile.failed = true;
        FMet.push_back({aFile.key, {aShown, aReason, aDetail}});
    }

    static int OpenPath(const QString& aPath, int aFlags)
    {
        const QByteArray path = QFile::encodeName(aPath);
        int fd;
        do
            fd = ::open(path.constData(), aFlags | O_WRONLY | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        return fd;
    }

    // Makes a file as new; where something bears the name by now (a file the run made in
    // another way, or a link), the way the pool goes for a name of a folder with earlier
    // files: refused when it leads out of the folder or is the project's, written over in
    // place when it is a plain file of its own, else deleted and made again.
    void Open(const TOp& anOp, TFile& aFile)
    {
        aFile.fd = OpenPath(anOp.path, O_CREAT | O_EXCL);
        const QString folder = anOp.path.left(anOp.path.lastIndexOf(QLatin1Char('/')));
        if (aFile.fd < 0 && errno == ENOENT) {
            // The folder gone since (a script may delete it).
            QDir().mkpath(folder);
            aFile.fd = OpenPath(anOp.path, O_CREAT | O_EXCL);
        }
        if (aFile.fd >= 0 || errno != EEXIST) {
            if (aFile.fd < 0)
                Fail(aFile, TMlrFailedWrite::Unwritable, SystemReason(errno), anOp.path);
            return;
        }
        try {
            (void)mlr::ConfinedPath(FOutputPath, anOp.relative);
        } catch (const std::exception&) {
            return Fail(aFile, TMlrFailedWrite::LeavesOutput, QString(), anOp.name);
        }
        struct stat earlier {};
        if (::lstat(QFile::encodeName(anOp.path).constData(), &earlier) != 0)
            earlier.st_mode = 0;
        if (FMarks.Holds(anOp.path, earlier))
            return Fail(aFile, TMlrFailedWrite::ProjectFile, QString(), anOp.path);
        const bool ownPlainFile = S_ISREG(earlier.st_mode) && earlier.st_nlink == 1;
        if (ownPlainFile) {
            aFile.fd = OpenPath(anOp.path, O_NOFOLLOW);
            aFile.earlierSize = aFile.fd >= 0 ? qint64(earlier.st_size) : -1;
        }
        if (aFile.fd < 0) {
            QFile::remove(anOp.path);
            aFile.fd = OpenPath(anOp.path, O_CREAT | O_TRUNC);
        }
        if (aFile.fd < 0)
            Fail(aFile, TMlrFailedWrite::Unwritable, SystemReason(errno), anOp.path);
    }

    void Do(TOp& anOp)
    {
        TFile& file = FFiles[anOp.slot];
        if (anOp.open || anOp.fd >= 0) {
            file.key = anOp.key;
            file.path = anOp.path;
            file.fd = anOp.fd;
            file.earlierSize = anOp.earlierSize;
            if (anOp.open)
                Open(anOp, file);
        }
        // A file that failed takes no more bytes: its first reason is the one told.
        const qsizetype size = anOp.bytes.size();
        for (qsizetype at = 0; !file.failed && at < size;) {
            const ssize_t n = ::write(file.fd, anOp.bytes.constData() + at, size_t(size - at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                Fail(file, TMlrFailedWrite::Unwritable, SystemReason(n < 0 ? errno : ENOSPC), file.path);
            else
                at += n;
        }
        file.written += size;
        if (!anOp.close)
            return;
        if (!file.failed && file.earlierSize > file.written && ::ftruncate(file.fd, file.written) != 0)
            Fail(file, TMlrFailedWrite::Unwritable, SystemReason(errno), file.path);
        if (file.fd >= 0 && ::close(file.fd) != 0 && !file.failed && errno != EINTR)
            Fail(file, TMlrFailedWrite::Unwritable, SystemReason(errno), file.path);
        FFiles.erase(anOp.slot);
    }

    const QString FOutputPath;
    const TMlrProjectFileMarks FMarks;
    std::mutex FLock;
    std::condition_variable FWake, FRoom;
    std::deque<TOp> FOps;
    qint64 FBytes = 0;
    int FClosing = 0;
    bool FBusy = false;
    bool FEnd = false;
    bool FDraining = false;
    bool FHandWaiting = false;
    bool FWriterWaiting = false;
    std::vector<TFailure> FFailures;
    // The writer's own: the open files by their number, the failures of the batch.
    std::map<int, TFile> FFiles;
    std::vector<TFailure> FMet;
    std::thread FThread;
};

TMlrGeneratorBase::TMlrPoolWriter& TMlrGeneratorBase::PoolWriter()
{
    if (!FPoolWriter)
        FPoolWriter = std::make_unique<TMlrPoolWriter>(FOutputPath, FProjectFileMarks);
    return *FPoolWriter;
}

void TMlrGeneratorBase::TakePoolSlot(TMlrPoolFile& aEntry, const QString& aKey)
{
    constexpr size_t kMaxOpenFiles = 64;
    while (FOpenOrder.size() >= kMaxOpenFiles) {
        auto oldest = FFilePool.find(FOpenOrder.front());
        FOpenOrder.pop_front();
        if (oldest != FFilePool.end())
            ClosePoolFile(oldest->second, oldest->first);
    }
    aEntry.Slot = FNextPoolSlot++;
    FOpenOrder.push_back(aKey);
}

bool TMlrGeneratorBase::OpenPoolFile(TMlrPoolFile& aEntry, const QString& aKey, TPoolOpen aMode, qint64 anEarlierSize)
{
    FLastOpenError.clear();
    int flags = O_WRONLY | O_CLOEXEC;
    switch (aMode) {
    case TPoolOpen::Replace: flags |= O_CREAT | O_TRUNC; break;
    // Never through a link, and without emptying it first: a file emptied and written again
    // is flushed to the disk at its close by some file systems (ext4 guards against the
    // "truncate and rewrite" of programs that don't sync), which made a build into a filled
    // folder wait on every earlier file. It is cut to the new length when it is closed.
    case TPoolOpen::InPlace: flags |= O_NOFOLLOW; break;
    case TPoolOpen::Append: flags |= O_CREAT | O_APPEND; break;
    }
    const QByteArray path = QFile::encodeName(aEntry.Path);
    int fd;
    do
        fd = ::open(path.constData(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FLastOpenError = SystemReason(errno);
        return false;
    }
    TakePoolSlot(aEntry, aKey);
    PoolWriter().Adopt(aEntry.Slot, fd, aMode == TPoolOpen::InPlace ? anEarlierSize : -1, aKey, aEntry.Path);
    return true;
}

void TMlrGeneratorBase::HandOnPoolFile(TMlrPoolFile& aEntry, const QString& aKey, bool aClose)
{
    if (aEntry.Slot < 0)
        return;
    PoolWriter().Write(aEntry.Slot, std::exchange(aEntry.Pending, QByteArray()), aClose);
    if (aClose)
        aEntry.Slot = -1;
}

void TMlrGeneratorBase::DrainPoolWriter()
{
    if (!FPoolWriter)
        return;
    for (TMlrPoolWriter::TFailure& failed : FPoolWriter->Drain()) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogError(mlr::DebugTitle(QStringLiteral("TMlrGeneratorBase.WriteToFile"), {failed.Write.Name})
                                       + QStringLiteral(": ") + failed.Write.Detail);
        const auto entry = FFilePool.find(failed.Key);
        if (!TMlrFailedWrite::Generated(failed.Write.Reason) && entry != FFilePool.end())
            FGeneratorInfo.GeneratedFiles().removeOne(entry->second.Path);
        // A file refused at an earlier write keeps that first reason.
        FErrorFilePool.emplace(failed.Key, std::move(failed.Write));
    }
}

bool TMlrGeneratorBase::CreateInConfinedFolder(const QString& aFileName, const QString& aRelative, const QString& aKey,
                                               TMlrPoolFile& anEntry)
{
    QString path;
    try {
        path = mlr::ConfinedPathByName(FOutputPath, aRelative);
    } catch (const std::exception&) {
        return false;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash);
    if (!FConfinedFolders.contains(folder) || FFoldersWithEarlierFiles.contains(folder)
        || FProjectFileMarks.Names.contains(path.mid(slash + 1)))
        return false;
    anEntry.Path = path;
    TakePoolSlot(anEntry, aKey);
    PoolWriter().OpenNew(anEntry.Slot, aKey, aFileName, aRelative, path);
    FLastMadeFolder = folder;
    return true;
}

void TMlrGeneratorBase::WriteToFile(const QString& aFileName, const QString& aContent)
{
    if (!SameText(aFileName, FLastWriteName) || FLastWriteKey.isEmpty()) {
        FLastWriteKey = FoldKey(aFileName);
        FLastWriteName = aFileName;
        FLastWriteEntry = nullptr;
    }
    const QString& key = FLastWriteKey;
    auto refuse = [&](const QString& reason, TMlrFailedWrite::TReason kind = TMlrFailedWrite::Unwritable,
                      const QString& shownName = QString()) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogError(mlr::DebugTitle(QStringLiteral("TMlrGeneratorBase.WriteToFile"), {aFileName})
                                       + QStringLiteral(": ") + reason);
        FErrorFilePool.emplace(key, TMlrFailedWrite{shownName.isEmpty() ? aFileName : shownName, kind, reason});
    };
    if (!FRunStateActive)
        return refuse(QStringLiteral("no generation is running"));
    // Scripts print a file in many pieces: the entry of the last write serves the next ones
    // while its file stays open.
    TMlrPoolFile* target = FLastWriteEntry && FLastWriteEntry->Slot >= 0 ? FLastWriteEntry : nullptr;
    if (!target) {
        auto it = FFilePool.find(key);
        if (it == FFilePool.end()) {
            const std::optional<QString> relative = RelativeOutputName(aFileName);
            if (!relative)
                return refuse(QStringLiteral("the name leaves the output folder"), TMlrFailedWrite::LeavesOutput);
            TMlrPoolFile entry;
            // Where nothing of the name can be there yet (a folder of the run's own, first
            // found empty of earlier files), the writer makes the file as a new one, which
            // tells what lstat would: nothing earlier to delete, no link, and so no project
            // file. The opening, most of a page's cost to the system, is then the writer's.
            if (!CreateInConfinedFolder(aFileName, *relative, key, entry)) {
                struct stat earlier {};
                const std::optional<QString> path = ConfinedOutputName(*relative, earlier);
                if (!path)
                    return refuse(QStringLiteral("the name leaves the output folder"), TMlrFailedWrite::LeavesOutput);
                // Before the earlier file of that name is deleted: that file may be the project.
                if (FProjectFileMarks.Holds(*path, earlier))
                    return refuse(QStringLiteral("the file is the project or one of its files"), TMlrFailedWrite::ProjectFile, *path);
                FGeneratorInfo.GeneratedFiles().append(*path);
                const QString folder = path->left(path->lastIndexOf(QLatin1Char('/')));
                if (folder != FLastMadeFolder) {
                    QDir().mkpath(folder);
                    FLastMadeFolder = folder;
                }
                // An earlier file of that name is rewritten in place when it is a plain file
                // of its own (a build into the folder of the last one then costs no
                // deletions); anything else there (a symbolic link, a second name of another
                // file) is deleted first, so the build never writes through it into a file
                // elsewhere.
                const auto removeEarlier = [&] {
                    if (!QFile::remove(*path) && FSvcDebugLogging)
                        FSvcDebugLogging->LogWarning(QStringLiteral("Couldn't delete the earlier file \"%1\"").arg(*path));
                };
                const bool existed = earlier.st_mode != 0;
                const bool ownPlainFile = existed && S_ISREG(earlier.st_mode) && earlier.st_nlink == 1;
                if (existed && !ownPlainFile)
                    removeEarlier();
                entry.Path = *path;
                bool opened = OpenPoolFile(entry, key, ownPlainFile ? TPoolOpen::InPlace : TPoolOpen::Replace, qint64(earlier.st_size));
                if (!opened) {
                    // The folder gone since (a script may delete it), or an earlier file that
                    // can't be rewritten (read-only): made again, as a new file.
                    QDir().mkpath(folder);
                    if (existed)
                        removeEarlier();
                    opened = OpenPoolFile(entry, key, TPoolOpen::Replace);
                }
                if (!opened)
                    return refuse(FLastOpenError.isEmpty() ? QStringLiteral("the file can't be created") : FLastOpenError);
            } else {
                FGeneratorInfo.GeneratedFiles().append(entry.Path);
            }
            if (FGeneratorInfo.BOMOutput && !FGeneratorInfo.ForceOutputEncoding) {
                // Only the UTF encodings have a mark; the project's code pages have none.
                entry.Pending.append("\xEF\xBB\xBF", 3);
            }
            it = FFilePool.emplace(key, std::move(entry)).first;
            FWroteIntoOutput = true;
        } else if (it->second.Slot < 0) {
            // Opened again only once the writer has told whether it could make the file: a
            // name it refused (a link out of the folder, the project) stays refused.
            DrainPoolWriter();
            if (FErrorFilePool.count(key))
                return;
            if (!OpenPoolFile(it->second, key, TPoolOpen::Append))
                return refuse(FLastOpenError.isEmpty() ? QStringLiteral("the file can't be opened again") : FLastOpenError);
        }
        target = &it->second;
        FLastWriteEntry = target;
    }
    TMlrPoolFile& file = *target;
    QByteArray& pending = file.Pending;
    if (FGeneratorInfo.ForceOutputEncoding) {
        pending += EncodeOutput(aContent);
    } else {
        // UTF-8 straight into the file's pending bytes: a build writes a site's pages in many
        // small pieces, and an array for each was a tenth of the template's time. A large
        // text (a site's search index) goes out in pieces, so its bytes never stand in memory
        // whole beside it; a piece doesn't end between the two halves of a pair.
        constexpr qsizetype kPiece = 1 << 18;
        for (qsizetype at = 0; at < aContent.size();) {
            qsizetype n = std::min(kPiece, aContent.size() - at);
            if (at + n < aContent.size() && aContent[at + n - 1].isHighSurrogate() && aContent[at + n].isLowSurrogate())
                --n;
            const QStringView piece = QStringView(aContent).mid(at, n);
            const qsizetype from = pending.size();
            // Room for the piece's UTF-8 (grown as an array grows, not to each write's end).
            pending.resize(from + FUtf8Encoder.requiredSpace(piece.size()));
            char* const end = FUtf8Encoder.appendToBuffer(pending.data() + from, piece);
            pending.truncate(end - pending.constData());
            if (FUtf8Encoder.hasError()) {
                // A half of a pair alone becomes "?" as toUtf8 writes it (the encoder wrote
                // U+FFFD and counted it): such a piece takes toUtf8's way.
                FUtf8Encoder.resetState();
                pending.truncate(from);
                pending += piece.toUtf8();
            }
            at += n;
            if (pending.size() >= kPiece)
                HandOnPoolFile(file, key, false);
        }
    }
}

void TMlrGeneratorBase::InsertCountingUnreadable(const std::function<void()>& anInsert)
{
    const int errorsBefore = GeneratorInfo().LogErrorCount();
    anInsert();
    if (GeneratorInfo().LogErrorCount() > errorsBefore)
        NoteUnreadableTopic();
}
