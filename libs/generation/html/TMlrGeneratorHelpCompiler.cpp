/*
 * Turns a template's output into compiled help by watching the files as they are written and then
 * running an outside program on one of them. DoBeforeCompile empties FProjectFile, WriteToFile
 * fills it during the run, and DoAfterCompile passes control to RunCompiler once the base class
 * has succeeded. What differs between tools comes from the virtual methods of the derived class:
 * extension, texts, program, arguments and the test for success.
 */
#include "libs/generation/html/TMlrGeneratorHelpCompiler.h"

#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"

#include <QDir>
#include <QFileInfo>

TMlrGeneratorHelpCompiler::TMlrGeneratorHelpCompiler()
{
    // Can stay null when no settings service is registered, so test it before use.
    FOptionsSettings = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>();
}

TMlrGeneratorHelpCompiler::~TMlrGeneratorHelpCompiler() = default;

void TMlrGeneratorHelpCompiler::WriteToFile(const QString& aFileName, const QString& aContent)
{
    // suffix() carries no dot, hence mid(1): ".qhcp" is compared as "qhcp". The first match wins
    // because later ones find FProjectFile filled.
    if (FProjectFile.isEmpty() && QFileInfo(aFileName).suffix().toLower() == ProjectExtension().mid(1)) {
        // With the output folder "/out", "sub\book.qhcp" becomes "/out/sub/book.qhcp"; an absolute
        // name keeps its own folder.
        FProjectFile = QDir::cleanPath(QDir(OutputPath()).absoluteFilePath(QString(aFileName).replace(QLatin1Char('\\'), QLatin1Char('/'))));
        DoProjectFileFound(FProjectFile);
    }
    TMlrGeneratorBaseScriptHtml::WriteToFile(aFileName, aContent);
}

bool TMlrGeneratorHelpCompiler::DoBeforeCompile()
{
    // Without this a second run of the same object would keep the earlier project.
    FProjectFile.clear();
    return TMlrGeneratorBaseScriptHtml::DoBeforeCompile();
}

bool TMlrGeneratorHelpCompiler::DoAfterCompile()
{
    // A file that couldn't be written: the compiler would work on a broken project. The
    // files stay for a look at what went wrong where work files are kept (StagesOutput).
    if (!TMlrGeneratorBaseScriptHtml::DoAfterCompile())
        return false;
    const TMlrHelpCompilerTexts texts = CompilerTexts();
    bool result = false;
    try {
        // The path is remembered before the file is written, so its existence has to be checked
        // here.
        if (FProjectFile.isEmpty() || !QFileInfo(FProjectFile).isFile())
            Log(texts.NoProjectFile, ltError);
        else
            result = RunCompiler();
    } catch (const std::exception& e) {
        Log(texts.Exception.arg(QString::fromUtf8(e.what())), ltError);
        result = false;
    }
    // Reached after a success, a missing project and an exception alike.
    DeleteTemporaryFiles();
    return result;
}

bool TMlrGeneratorHelpCompiler::RunCompiler()
{
    const TMlrHelpCompilerTexts texts = CompilerTexts();
    const QString compiler = CompilerPath();
    if (compiler.isEmpty() || !QFileInfo(compiler).isFile()) {
        Log(texts.NoCompiler, ltError);
        return false;
    }
    // The program actually run, whichever the settings named.
    Log(texts.Running.arg(QFileInfo(compiler).fileName()), ltInfo);
    DoBeforeRunCompiler();
    // Stays -1 if the callback never runs, which the default CompilerSucceeded counts as failure.
    int exitCode = -1;
    QString output;
    mlr::RunProcessAndCaptureOutput(QFileInfo(FProjectFile).absolutePath(), compiler, CompilerArguments(), output,
                                    [&exitCode](int aCode) {
                                        exitCode = aCode;
                                        return aCode == 0;
                                    });
    // Has to come before the logging, since it may change the output and also decides the
    // message's level.
    const bool ok = CompilerSucceeded(exitCode, output);
    if (!output.isEmpty())
        Log(output, ok ? ltInfo : ltError);
    return ok;
}
