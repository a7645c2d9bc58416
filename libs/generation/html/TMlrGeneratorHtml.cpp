/*
 * Ties each HTML-based build kind to the class that makes it, and checks a web site's output name
 * for a clash before the build starts.
 */
#include "libs/generation/html/TMlrGeneratorHtml.h"
#include "libs/generation/html/TMlrGeneratorChm.h"
#include "libs/generation/html/TMlrGeneratorQtHelp.h"
#include "libs/generation/html/TMlrGeneratorMobi.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"

#include <QCoreApplication>
#include <QFileInfo>

bool TMlrGeneratorHtml::DoBeforeCompile()
{
    // completeBaseName() cuts only the last extension: "guide.v2.html" is looked up as "guide.v2".
    const QString name = QFileInfo(FileName()).completeBaseName();
    // The clash is only reported; the build goes on and the base class alone decides the result.
    if (!name.isEmpty() && MlrTopicsEx && !MlrTopicsEx->FindTopicWithHelpId(name).isEmpty())
        Log(QCoreApplication::translate("TMlrGeneratorHtml",
                                        "The output file name is the same as one of the topics' help id: this could cause problems."),
            ltWarning);
    return TMlrGeneratorBaseScriptHtml::DoBeforeCompile();
}

// Registers factories, not objects: each call of one makes a new generator.
void RegisterHtmlGeneratorClasses()
{
    TMlrGeneratorBase::RegisterGeneratorClass(QStringLiteral("html"), [] { return std::make_unique<TMlrGeneratorHtml>(); });
    TMlrGeneratorBase::RegisterGeneratorClass(QStringLiteral("chm"), [] { return std::make_unique<TMlrGeneratorChm>(); });
    TMlrGeneratorBase::RegisterGeneratorClass(QStringLiteral("qthelp"), [] { return std::make_unique<TMlrGeneratorQtHelp>(); });
    // TMlrGeneratorEPub is known here through the Mobi header, which includes its base class.
    TMlrGeneratorBase::RegisterGeneratorClass(QStringLiteral("epub"), [] { return std::make_unique<TMlrGeneratorEPub>(); });
    TMlrGeneratorBase::RegisterGeneratorClass(QStringLiteral("mobi"), [] { return std::make_unique<TMlrGeneratorMobi>(); });
}
