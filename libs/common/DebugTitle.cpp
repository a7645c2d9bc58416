/*
 * Turns the arguments of a call into one readable line: each value became text when its TitleArg
 * was built, and quotes are put round it only as Text() is read for joining.
 */
#include "libs/common/DebugTitle.h"

namespace mlr {

TitleArg::TitleArg(TitlePlaceholder p)
{
    // m_quoted keeps its default of false here, so a placeholder stays bare; a Secret also arrives
    // here, as Password, without its value being read.
    switch (p) {
    case TitlePlaceholder::Object: m_text = QStringLiteral("OBJECT"); break;
    case TitlePlaceholder::Editor: m_text = QStringLiteral("EDITOR"); break;
    case TitlePlaceholder::List: m_text = QStringLiteral("LIST"); break;
    case TitlePlaceholder::Stream: m_text = QStringLiteral("STREAM"); break;
    case TitlePlaceholder::AttachMode: m_text = QStringLiteral("ATTACH_MODE"); break;
    case TitlePlaceholder::Password: m_text = QStringLiteral("PASSWORD"); break;
    }
}

QString DebugTitle(const QString& classAndMethod, std::initializer_list<TitleArg> args)
{
    if (args.size() == 0)
        return classAndMethod;
    QStringList parts;
    for (const auto& a : args)
        parts << a.Text();
    return classAndMethod + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace mlr
