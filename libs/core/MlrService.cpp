/*
 * Makes a service's log name by cutting the matching prefix from its class name:
 * "TMlrSvrServicePreview" gives "Preview", while "TMlrService" alone leaves nothing and gives
 * "Global".
 */
#include "libs/core/MlrService.h"

QString TMlrService::ServiceNameFromClassName(const QString& className)
{
    static const char* const prefixes[] = {"TMlrService", "TMlrCliService", "TMlrSvrService"};
    for (const char* p : prefixes) {
        const QLatin1String prefix(p);
        if (className.startsWith(prefix, Qt::CaseInsensitive)) {
            const QString rest = className.mid(prefix.size());
            return rest.isEmpty() ? QStringLiteral("Global") : rest;
        }
    }
    return QStringLiteral("Global");
}
