/*
 * Fits the help compiler run to Qt's collection format. Compile settles the output name first,
 * because CompilerArguments later passes FileName() as the target. DoBeforeCompile then puts the
 * icons into the output folder, where the compiler can find them, and StagedProducts names the
 * results to be kept.
 */
#include "libs/generation/html/TMlrGeneratorQtHelp.h"

#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/generation/MlrHelpCompilerVariables.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrGeneratorQtHelp", aText); }

} // namespace

void TMlrGeneratorQtHelp::AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const
{
    TMlrGeneratorHelpCompiler::AddCustomVariables(aVariableList);
    AddQtHelpVariables(aVariableList);
}

// Changes only the name and leaves the rest to the base class: "manual.QCH" loses its last four
// characters and becomes "manual.qhc". Other extensions pass through as given, apart from trimmed
// blanks.
bool TMlrGeneratorQtHelp::Compile(const QString& aFileName, const QString& aTemplatePath)
{
    QString fileName = aFileName.trimmed();
    if (QFileInfo(fileName).suffix().compare(QLatin1String("qch"), Qt::CaseInsensitive) == 0) {
        fileName.chop(4);
        fileName += QStringLiteral(".qhc");
        Log(Tr("\"%1\" is taken as the compressed help; the collection is \"%2\".").arg(aFileName.trimmed(), fileName), ltInfo);
    }
    return TMlrGeneratorHelpCompiler::Compile(fileName, aTemplatePath);
}

// The compressed files are looked up in the folder because their names aren't known here. Only its
// top level is searched, so one in a subfolder isn't listed.
QStringList TMlrGeneratorQtHelp::StagedProducts() const
{
    QStringList products{FileName()};
    for (const QFileInfo& file : QDir(OutputPath()).entryInfoList({QStringLiteral("*.qch")}, QDir::Files, QDir::Name))
        products << file.absoluteFilePath();
    return products;
}

TMlrGeneratorHelpCompiler::TMlrHelpCompilerTexts TMlrGeneratorQtHelp::CompilerTexts() const
{
    // The texts fill the struct by position, so their order must follow its fields. The last two
    // need their "%1", which the base class fills in.
    return {Tr("The QtHelp template didn't generate any QHCP project file. The QtHelp generator can't continue."),
            Tr("The required QtHelp compiler hasn't been found on this system. Download and install it or set its path in the options "
               "dialog."),
            Tr("Running the QtHelp compiler: %1"), Tr("An error occurred while generating the QtHelp documentation: %1.")};
}

QString TMlrGeneratorQtHelp::CompilerPath()
{
    // PATH isn't searched: without a setting the path is empty, and RunCompiler logs the missing
    // compiler and fails.
    return FOptionsSettings ? FOptionsSettings->GetQtCompilerUserPath() : QString();
}

bool TMlrGeneratorQtHelp::DoBeforeCompile()
{
    // The icons are saved whatever the base class returned, and a failed icon doesn't alter the
    // result passed on.
    const bool result = TMlrGeneratorHelpCompiler::DoBeforeCompile();
    SaveIcon(QStringLiteral("ApplicationIcon"), QStringLiteral("application-icon"));
    SaveIcon(QStringLiteral("AboutIcon"), QStringLiteral("about-icon"));
    return result;
}

// An unset variable, or an item without content, is passed over silently, as icons are optional;
// only a failed write is logged.
void TMlrGeneratorQtHelp::SaveIcon(const QString& aVariable, const QString& aName)
{
    const QString item = GeneratorInfo().GetCustomSettingValue(aVariable).toString();
    if (item.isEmpty() || !MlrLibraryItems)
        return;
    const TMlrLibraryItemContent content = MlrLibraryItems->GetItemContent(item);
    if (!content.HasContent() || content.Content.isEmpty())
        return;
    // The extension comes from the library item: a "png" item gives "application-icon.png".
    const QString path = QDir(OutputPath()).absoluteFilePath(aName + QLatin1Char('.') + MlrLibraryItems->GetItemExtension(item));
    QFile f(path);
    // A write only fills QFile's buffer: a full disk shows at flush or close.
    const bool written = f.open(QIODevice::WriteOnly) && f.write(content.Content) == content.Content.size() && f.flush();
    // close() returns nothing, so a failure there shows only in error(), which is why that is read
    // afterwards.
    f.close();
    if (!written || f.error() != QFileDevice::NoError) {
        Log(QStringLiteral("Couldn't write to file: \"%1\": %2").arg(path, f.errorString()), ltError);
        return;
    }
    // Only a completely written icon is entered among the run's files.
    GeneratorInfo().GeneratedFiles().append(path);
}
