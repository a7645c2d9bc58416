/*
 * Replaces the packaging step of the EPUB build with a run of an outside converter. PackageFiles
 * takes the program from ConverterPath, builds its arguments with the help of CompressionLevel,
 * and judges the result by the process and by the file it left. The template's files,
 * "content.opf" among them, must already be in the output folder by then.
 */
#include "libs/generation/html/TMlrGeneratorMobi.h"

#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrGeneratorMobi", aText); }

} // namespace

TMlrGeneratorMobi::TMlrGeneratorMobi() { FKind = QStringLiteral("mobi"); }

// PATH is searched only when the setting is empty. A setting that names a file that doesn't exist
// gives an empty result, not the program from PATH.
QString TMlrGeneratorMobi::ConverterPath()
{
    const auto settings = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>();
    QString path = settings ? settings->GetKindleGenUserPath() : QString();
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("ebook-convert"));
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

// Tests the known texts in turn after trimming: " no compression " gives 0,
// "Kindle-Huffdic-Komprimierung" gives 2, and an empty or unknown text falls through to 1.
int TMlrGeneratorMobi::CompressionLevel(const QString& aStoredValue)
{
    const QString value = aStoredValue.trimmed();
    // The current interface language's texts, then the English, German and French ones.
    const auto is = [&](const char* aText, std::initializer_list<const char*> aTranslations) {
        // The current language's text must match exactly; the fixed texts are compared without
        // regard to case.
        if (value == Tr(aText) || value.compare(QLatin1String(aText), Qt::CaseInsensitive) == 0)
            return true;
        for (const char* t : aTranslations)
            if (value.compare(QString::fromUtf8(t), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (is("No compression", {"Keine Komprimierung", "Aucune compression"}))
        return 0;
    if (is("Kindle huffdic compression", {"Kindle-Huffdic-Komprimierung", "Compression Kindle huffdic"}))
        return 2;
    return 1;
}

bool TMlrGeneratorMobi::PackageFiles()
{
    Log(Tr("Building Mobipocket file") + QStringLiteral("..."), ltInfo);
    const QString converter = ConverterPath();
    if (converter.isEmpty()) {
        Log(Tr("The required Amazon Kindle Generator hasn't been found on this system. Download and install it or set its path in the "
               "options dialog."),
            ltError);
        return false;
    }
    Log(Tr("Running the Kindle book converter: %1").arg(QFileInfo(converter).fileName()), ltInfo);
    // The name is joined on without a separator, so this relies on OutputPath() ending with one.
    QStringList arguments = {OutputPath() + QStringLiteral("content.opf"), FileName()};
    // calibre writes MOBI 6 alone unless asked: both parts, KF8 for the readers of today and
    // MOBI 6 for the older ones. Another converter set in the options gets no calibre option.
    if (QFileInfo(converter).fileName().startsWith(QLatin1String("ebook-convert")))
        arguments << QStringLiteral("--mobi-file-type") << QStringLiteral("both");
    // Only level 0 adds an argument. Level 2 warns and then runs just as level 1 does, so a stored
    // huffdic choice doesn't stop the build.
    switch (CompressionLevel(GeneratorInfo().GetCustomSettingValue(QStringLiteral("MobiCompressionLvl")).toString())) {
    case 0: arguments << QStringLiteral("--dont-compress"); break;
    case 2: Log(Tr("Kindle huffdic compression is not available: standard compression is used."), ltWarning); break;
    default: break;
    }
    QString output;
    try {
        const bool ran = mlr::RunProcessAndCaptureOutput(QFileInfo(converter).absolutePath(), converter, arguments, output);
        // An older book may already lie at this path, so its existence alone proves nothing: it
        // must also be dated no earlier than RunStart(). As that lies a second early, a build
        // begun at 12:00:05 accepts a file stamped 12:00:04 or later, which leaves room for file
        // systems with coarse times.
        const bool ok = ran && QFileInfo(FileName()).isFile() && QFileInfo(FileName()).lastModified() >= RunStart();
        if (!output.isEmpty())
            Log(output, ok ? ltInfo : ltError);
        // The converter's own output has already been logged as the error; this text stands in
        // when it printed nothing.
        if (!ok && output.isEmpty())
            Log(Tr("An error occurred while generating the Mobipocket/Kindle documentation: %1.").arg(FileName()), ltError);
        return ok;
    } catch (const std::exception& e) {
        Log(Tr("An error occurred while generating the Mobipocket/Kindle documentation: %1.").arg(QString::fromUtf8(e.what())), ltError);
        return false;
    }
}
