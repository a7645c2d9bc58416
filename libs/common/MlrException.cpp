/*
 * Reads the class name and message by the exception's run-time type; one not derived from
 * Exception gives "Exception" and its what() read as UTF-8.
 */
#include "libs/common/MlrException.h"

namespace mlr {

QString ExceptionClassName(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->ClassName();
    return QStringLiteral("Exception");
}

QString ExceptionMessage(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

} // namespace mlr
