/*
 * Runs a template folder's scripts one after another and turns what they print into output files.
 * DoCompile names the current output in GeneratorInfo, loads, compiles and runs one script, and
 * the host's print event brings the text back to DoOnScriptPrint, which reads that name again for
 * each piece. GeneratorInfo is therefore the shared state between the loop, the scripts and the
 * writer. The subscription made in the constructor has to be there before a script runs, or its
 * text reaches no file.
 */
#include "libs/generation/TMlrGeneratorBaseScript.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/common/MlrException.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

// A failed resolve leaves FSvcScripter null and the object still usable; DoCompile reports the
// missing host later. The print handler captures this, so the generator must stay at its address
// while subscribed.
TMlrGeneratorBaseScript::TMlrGeneratorBaseScript()
{
    // A host of this generator's own (every resolve makes a new one).
    FSvcScripter = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceScripter_Pax>();
    // The host is given the address of this member, not of a local, because the pointer has to
    // outlive the constructor.
    FGeneratorInfoAddress = &GeneratorInfo();
    if (FSvcScripter) {
        FSvcScripter->RegisterAll();
        FSvcScripter->SetVariableAddress_GeneratorInfo(&FGeneratorInfoAddress);
        FPrintConnection = FSvcScripter->OnPrint().Subscribe([this](QString text) { DoOnScriptPrint(text); });
    }
}

TMlrGeneratorBaseScript::~TMlrGeneratorBaseScript() = default;

bool TMlrGeneratorBaseScript::Compile(const QString& aFileName, const QString& aTemplatePath)
{
    // A named local, so the controls stay detached until the base run has returned or thrown; an
    // unnamed temporary would end on this line.
    const TMlrDataControlsDetached detached;
    return TMlrGeneratorBase::Compile(aFileName, aTemplatePath);
}

QString TMlrGeneratorBaseScript::ScriptOutputName(const QString& aScriptFileName)
{
    // The dot after "pas" is kept as the start of the rest: "a.pas.b.pas.txt" has its match at 1
    // and gives "a" + ".b.pas.txt". The search is case-sensitive, and a name that merely ends in
    // ".pas" is no script.
    const int at = aScriptFileName.indexOf(QLatin1String(".pas."));
    if (at < 0)
        return QString();
    return aScriptFileName.left(at) + aScriptFileName.mid(at + 4);
}

void TMlrGeneratorBaseScript::DoCheckOutputDirectory()
{
    // The check only warns. A standard exception goes to the debug log, if there is one, and the
    // build goes on.
    try {
        const QDir out(OutputPath());
        if (out.exists() && !out.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            Log(QStringLiteral("Output directory is not empty: this can cause files to be overwritten and generation problems."),
                ltWarning);
    } catch (const std::exception& e) {
        if (auto* log = DebugLogging())
            log->LogException(e, QStringLiteral("TMlrGeneratorBaseScript.DoCheckOutputDirectory"));
    }
}

bool TMlrGeneratorBaseScript::DoCompile()
{
    if (!TMlrGeneratorBase::DoCompile())
        return false;
    Log(QStringLiteral("Processing template files") + QStringLiteral("..."), ltInfo);
    if (!FSvcScripter) {
        Log(QStringLiteral("The script host is not available."), ltError);
        return false;
    }
    // Hidden and system files count as templates too, but subfolders are not entered.
    QStringList files = QDir(TemplatePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // A fixed order, whatever the file system lists first.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    for (const QString& file : files) {
        const QString output = ScriptOutputName(file);
        if (output.isEmpty())
            continue;
        if (StopRequested())
            return false;
        // Set anew for each script, before it runs: a file name or encoding flag that one script
        // changed must not carry over to the next.
        GeneratorInfo().CurrentFile = output;
        GeneratorInfo().BOMOutput = false;
        GeneratorInfo().ForceOutputEncoding = false;
        Log(QStringLiteral("Reading") + QLatin1Char(' ') + file, ltVolatile);
        FSvcScripter->LoadFromFile(TemplatePath() + file, file);
        Log(QStringLiteral("Building") + QLatin1Char(' ') + file, ltVolatile);
        if (FSvcScripter->CompileScript(true)) {
            Log(QStringLiteral("Running") + QLatin1Char(' ') + file, ltVolatile);
            if (!FSvcScripter->RunScript(true)) {
                LogScriptMessages(FSvcScripter->GetMessagesRuntime());
                return false;
            }
        } else {
            const TMlrScriptMessageList messages = FSvcScripter->GetMessagesCompile();
            Log(QStringLiteral("%1 errors occurred while building the Templates").arg(messages.size()), ltError);
            LogScriptMessages(messages);
            return false;
        }
    }
    return true;
}

void TMlrGeneratorBaseScript::DoOnScriptPrint(const QString& aText)
{
    // The full name is made again only when the script names another file (or the output
    // folder changed), not for each of the many pieces it prints into one.
    const QString& current = GeneratorInfo().CurrentFile;
    // The empty-name test makes the first print build the name even if file and folder still equal
    // the empty initial values. Folder and file are joined without a separator, so OutputPath has
    // to end with one.
    if (current != FPrintFile || OutputPath() != FPrintFolder || FPrintName.isEmpty()) {
        FPrintFile = current;
        FPrintFolder = OutputPath();
        FPrintName = FPrintFolder + FPrintFile;
    }
    WriteToFile(FPrintName, aText);
}

void TMlrGeneratorBaseScript::LogScriptMessages(const TMlrScriptMessageList& aMessages)
{
    for (const TMlrScriptMessage& m : aMessages) {
        const QString where = QStringLiteral("%1(%2, %3): %4").arg(m.module).arg(m.line).arg(m.col).arg(m.msg);
        if (m.kind == llWarning)
            Log(QStringLiteral("[Warning] ") + where, ltWarning);
        else if (m.kind == llError)
            Log(QStringLiteral("[Error] ") + where, ltError);
        else
            Log(where, ltText);
    }
}

void TMlrGeneratorBaseScript::DeleteTemporaryFiles()
{
    if (GeneratorInfo().GetCustomSettingValue(QStringLiteral("KeepTemporaryFiles")).toBool()) {
        Log(QStringLiteral("Keeping temporary files. Location: %1").arg(OutputPath()), ltInfo);
        return;
    }
    Log(QStringLiteral("Deleting temporary files"), ltInfo);
    QStringList folders;
    for (const QString& file : GeneratorInfo().GeneratedFiles()) {
        // The folder is noted even when the file itself is already gone, so an emptied folder is
        // still removed.
        const QString folder = QFileInfo(file).absolutePath() + QLatin1Char('/');
        if (!folders.contains(folder))
            folders << folder;
        if (QFileInfo::exists(file)) {
            Log(QStringLiteral("Deleting file %1").arg(file), ltVolatile);
            if (!QFile::remove(file))
                Log(QStringLiteral("An error occurred while deleting a temporary file: %1").arg(file), ltWarning);
        }
    }
    Log(QStringLiteral("Deleting temporary directories"), ltInfo);
    // A nested path is longer than its parent's, so sorting by length puts "out/img/" (8) before
    // "out/" (4), and the parent can be empty by its turn.
    std::stable_sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : folders) {
        QDir d(folder);
        if (d.exists() && d.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            Log(QStringLiteral("Deleting directory %1").arg(folder), ltVolatile);
            if (!QDir().rmdir(folder))
                Log(QStringLiteral("An error occurred while deleting a temporary directory: %1").arg(folder), ltWarning);
        }
    }
}
