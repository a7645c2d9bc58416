/*
 * Runs the external CHM compiler on the project the templates write and decides whether the result
 * can be trusted as this run's work. The base calls the overrides in turn: the remembered output
 * is cleared, the project's first write is noticed, the compiled file's name is read from the
 * project, and its time is taken before the tool starts. Afterwards that time and the project's
 * own file list are checked against what the tool left on disk. FProjectFile, filled by the base,
 * and FCompiledFile link these steps, so DoBeforeRunCompiler has to come before CompilerSucceeded.
 */
#include "libs/generation/html/TMlrGeneratorChm.h"

#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/generation/MlrHelpCompilerVariables.h"
#include "libs/generation/html/MlrChmDirectory.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrGeneratorChm", aText); }

} // namespace

void TMlrGeneratorChm::AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const
{
    TMlrGeneratorHelpCompiler::AddCustomVariables(aVariableList);
    AddChmVariables(aVariableList);
}

bool TMlrGeneratorChm::DoBeforeCompile()
{
    const QString name = FileName();
    // Control characters count too, apart from CR and LF: "é" (233) or a tab (9) in the path gives
    // the warning, 127 does not. The build goes on either way.
    const bool nonAscii = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c != QLatin1Char('\r') && c != QLatin1Char('\n') && (c.unicode() < 32 || c.unicode() > 127);
    });
    if (nonAscii)
        Log(Tr("The Microsoft HTML help compiler has known problems with non ASCII paths. You may consider exporting your CHM "
               "documentation elsewhere."),
            ltWarning);
    // StagedProducts hands this name out, so the file of an earlier run must be forgotten before
    // the base starts a new one.
    FCompiledFile.clear();
    return TMlrGeneratorHelpCompiler::DoBeforeCompile();
}

void TMlrGeneratorChm::WriteToFile(const QString& aFileName, const QString& aContent)
{
    // The base call is what fills FProjectFile. Comparing before and after finds the one write
    // that named the project, so the log is listed once and not again for the files written later.
    const bool first = FProjectFile.isEmpty();
    TMlrGeneratorHelpCompiler::WriteToFile(aFileName, aContent);
    if (first && !FProjectFile.isEmpty()) {
        const QFileInfo project(FProjectFile);
        // completeBaseName() drops the last suffix alone: "Help.v2.hhp" gives "Help.v2.log".
        GeneratorInfo().GeneratedFiles().append(project.absolutePath() + QLatin1Char('/') + project.completeBaseName() + QStringLiteral(".log"));
    }
}

QString TMlrGeneratorChm::CompiledFileOfProject(const QString& aProjectFile)
{
    const QFileInfo project(aProjectFile);
    QString compiled;
    QFile f(aProjectFile);
    if (f.open(QIODevice::ReadOnly)) {
        // An INI-like file in the project's code page; only the ASCII key matters here and
        // the value is taken byte for byte as the system's file name.
        bool inOptions = false;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            // Splitting at "\n" leaves the "\r" of Windows line ends on the line; trimming removes
            // it before the comparisons.
            const QByteArray line = raw.trimmed();
            if (line.startsWith('[')) {
                inOptions = line.compare("[OPTIONS]", Qt::CaseInsensitive) == 0;
                continue;
            }
            const qsizetype eq = line.indexOf('=');
            // Blanks around the key and the value are dropped and the first match wins: "Compiled
            // file = out\Help.chm" gives "out/Help.chm".
            if (inOptions && eq > 0 && line.left(eq).trimmed().compare("Compiled file", Qt::CaseInsensitive) == 0) {
                compiled = QFile::decodeName(line.mid(eq + 1).trimmed()).replace(QLatin1Char('\\'), QLatin1Char('/'));
                break;
            }
        }
    }
    // Also reached when the project can't be opened or the value is empty, so the caller gets a
    // path in any case.
    if (compiled.isEmpty())
        compiled = project.completeBaseName() + QStringLiteral(".chm");
    // A relative name counts from the project's folder, not the working directory: "../Help.chm"
    // in /out/chm/Help.hhp gives /out/Help.chm. An absolute one is kept.
    return QDir::cleanPath(project.dir().absoluteFilePath(compiled));
}

QString TMlrGeneratorChm::CompilerMissingMessage()
{
    return Tr("The required Microsoft HTML HelpWorkshop CHM compiler hasn't been found on this system. Download and install it or set "
              "its path in the options dialog.");
}

TMlrGeneratorHelpCompiler::TMlrHelpCompilerTexts TMlrGeneratorChm::CompilerTexts() const
{
    return {Tr("The CHM template didn't generate any HHP project file. The CHM generator can't continue."),
            CompilerMissingMessage(),
            Tr("Running the CHM compiler: %1"), Tr("An error occurred while generating the CHM documentation: %1.")};
}

QString TMlrGeneratorChm::CompilerPath()
{
    return FOptionsSettings ? FOptionsSettings->GetChmCompilerUserPath() : QString();
}

void TMlrGeneratorChm::DoBeforeRunCompiler()
{
    // Reads the project from disk, so the templates must have written it by now.
    FCompiledFile = CompiledFileOfProject(FProjectFile);
    const QFileInfo before(FCompiledFile);
    FCompiledFileTime = before.exists() ? before.lastModified() : QDateTime();
}

bool TMlrGeneratorChm::CompilerSucceeded(int anExitCode, QString& anOutput)
{
    if (anExitCode != 0)
        return false;
    const QFileInfo after(FCompiledFile);
    // An unchanged time means the tool left an older file alone. Without an earlier file, the new
    // one's presence is enough. This test precedes the whole-file check because mending the
    // listing there can change the file's time.
    if (!after.isFile() || (FCompiledFileTime.isValid() && after.lastModified() == FCompiledFileTime))
        return false;
    return CompiledFileIsWhole();
}

QStringList TMlrGeneratorChm::FilesOfProject(const QString& aProjectFile)
{
    QStringList files;
    QFile f(aProjectFile);
    if (!f.open(QIODevice::ReadOnly))
        return files;
    bool inFiles = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inFiles = line.compare("[FILES]", Qt::CaseInsensitive) == 0;
            continue;
        }
        // Blank lines and lines starting with ";" name no file and would otherwise be reported as
        // missing.
        if (inFiles && !line.isEmpty() && !line.startsWith(';'))
            files << QFile::decodeName(line).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return files;
}

bool TMlrGeneratorChm::CompiledFileIsWhole()
{
    // chmcmd's directory header hides the first listing chunk of a larger file: mended
    // first, then every file the project names must be listed and readable.
    QString reason;
    if (!RepairChmListing(FCompiledFile, reason)) {
        Log(Tr("The compiled help file \"%1\" can't be checked: %2.").arg(FCompiledFile, reason), ltError);
        return false;
    }
    const QStringList files = FilesOfProject(FProjectFile);
    const QStringList missing = ChmNamesNotReadable(FCompiledFile, files);
    if (missing.isEmpty())
        return true;
    // With 12 files of which 11 are missing, the line says 1 of 12, names ten and ends with "...".
    Log(Tr("The compiled help file \"%1\" lists and reads %2 of its %3 files; missing: %4")
            .arg(FCompiledFile)
            .arg(files.size() - missing.size())
            .arg(files.size())
            .arg(QStringList(missing.mid(0, 10)).join(QStringLiteral(", ")) + (missing.size() > 10 ? QStringLiteral(", ...") : QString())),
        ltError);
    return false;
}
