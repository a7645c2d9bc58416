/*
 * Works out the screen scale and names the clipboard format; until InitializeStringRes runs, the
 * scale is that of 96 pixels per inch.
 */
#include "libs/core/MlrStringRes.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"

#include <QGuiApplication>
#include <QScreen>

namespace mlr {

double ScreenPixelsPerPoint = 96.0 / 72.0;

const QString& TopicClipboardFormat()
{
    static const QString format = QStringLiteral("application/x-mlr-CF_Mlr3Topic");
    return format;
}

void InitializeStringRes()
{
    int ppi = 96;
    // A plain QCoreApplication has no screens, so the screen is asked only under a
    // QGuiApplication.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = QGuiApplication::primaryScreen())
            ppi = qRound(screen->logicalDotsPerInch());
    if (ppi <= 0)
        ppi = 96;
    ScreenPixelsPerInch = ppi;
    ScreenPixelsPerPoint = ppi / 72.0;
    BuildLanguageList();
}

} // namespace mlr
