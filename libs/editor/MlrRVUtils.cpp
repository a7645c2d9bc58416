/*
 * Decides whether content is laid out for a report, and answers which extension and type a picture
 * has. Both picture queries ask a generator placeholder first, then let the graphics service look
 * at the bytes, and last fall back on the graphic's own Extension(). One handler is held here for
 * the program and reached through MlrRVGraphicHandler().
 */
#include "libs/editor/MlrRVUtils.h"

#include "libs/content/MlrContentSeams.h"
#include "libs/core/IMlrCliServiceGraphics.h"
#include "libs/platform/container/MlrContainer.h"

#include <QTextDocument>

bool IsReportContext(const QTextDocument* anItemOwner)
{
    // The property alone settles it, so a report view's document counts even while nothing is
    // being exported.
    if (anItemOwner && anItemOwner->property(kMlrReportViewProperty).toBool())
        return true;
    const IMlrExportContext* generator = RunningExportContext();
    return generator && generator->Family() == TMlrGeneratorFamily::Report;
}

bool IterateRVItems(const mlr::richtext::RichStyle& aStyle, mlr::richtext::RichData aRVData,
                    const TMlrRVItemCallback& aCallback)
{
    return mlr::richtext::IterateItems(aStyle, aRVData, aCallback);
}

TMlrRVGraphicHandler::TMlrRVGraphicHandler() : FSvcGraphics(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceGraphics>())
{
}

QString TMlrRVGraphicHandler::FindExtension(const mlr::richtext::RichGraphic& aGraphic) const
{
    if (!FSvcGraphics)
        return {};
    const QByteArray bytes = aGraphic.Bytes();
    TMlrGraphicClass graphicClass = TMlrGraphicClass::None;
    QString extension;
    if (bytes.isEmpty() || !FSvcGraphics->FindGraphicClass(bytes.constData(), bytes.size(), graphicClass, extension))
        return {};
    TMlrGraphic graphic(graphicClass);
    graphic.DefaultExtension = extension;
    const QString found = FSvcGraphics->FindGraphicExtension(graphic);
    // Only the detected extension is lowered: with "PNG" detected and nothing found for the class
    // the answer is "png", while a non-empty found is returned as it came.
    return found.isEmpty() ? extension.toLower() : found;
}

QString TMlrRVGraphicHandler::GetGraphicExt(const mlr::richtext::RichGraphic& aGraphic) const
{
    if (const auto* placeholder = dynamic_cast<const TMlrGeneratorGraphic*>(&aGraphic))
        return placeholder->GraphicExt();
    const QString found = FindExtension(aGraphic);
    return found.isEmpty() ? aGraphic.Extension() : found;
}

TMlrRVGraphicType TMlrRVGraphicHandler::GetGraphicType(const mlr::richtext::RichGraphic& aGraphic) const
{
    if (const auto* placeholder = dynamic_cast<const TMlrGeneratorGraphic*>(&aGraphic))
        return placeholder->GraphicKind();
    const QString found = FindExtension(aGraphic);
    return GraphicTypeOfExtension(found.isEmpty() ? aGraphic.Extension() : found);
}

QString TMlrRVGraphicHandler::GetGraphicClass(const QString& aClassName) const
{
    return mlr::richtext::CanonicalGraphicClass(aClassName);
}

namespace {
std::unique_ptr<TMlrRVGraphicHandler>& Installed()
{
    static std::unique_ptr<TMlrRVGraphicHandler> handler;
    return handler;
}
} // namespace

TMlrRVGraphicHandler* MlrRVGraphicHandler() { return Installed().get(); }

// Installing destroys the previous handler, so pointers taken earlier from MlrRVGraphicHandler()
// must not be used afterwards. Passing null leaves none installed.
void InstallMlrRVGraphicHandler(std::unique_ptr<TMlrRVGraphicHandler> aHandler) { Installed() = std::move(aHandler); }
