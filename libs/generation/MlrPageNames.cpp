#include "libs/generation/MlrPageNames.h"

#include <QCryptographicHash>

namespace {

bool KeptInName(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
}

// What two names are compared by: ASCII letters folded.
QString NameKey(QStringView aName)
{
    QString key = aName.toString();
    for (QChar& c : key)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return key;
}

} // namespace

QString SafePageName(const QString& aHelpId, qsizetype aMaxLength)
{
    if (aHelpId.isEmpty())
        return QStringLiteral("topic");
    // What a cut name ends in: "-" and 8 hex digits.
    constexpr qsizetype kHashLength = 9;
    const qsizetype cutLength = aMaxLength - kHashLength;
    QString name;
    name.reserve(aHelpId.size());
    // The name's length after the last whole character that leaves room for the hash.
    qsizetype cut = 0;
    for (qsizetype i = 0; i < aHelpId.size(); ++i) {
        const QChar c = aHelpId[i];
        if (KeptInName(c.unicode()) && !(i == 0 && c == QLatin1Char('.'))) {
            name += c;
        } else {
            // A surrogate pair is one character: its UTF-8 bytes go out together.
            const qsizetype length = c.isHighSurrogate() && i + 1 < aHelpId.size() && aHelpId[i + 1].isLowSurrogate() ? 2 : 1;
            for (const char byte : aHelpId.mid(i, length).toUtf8())
                name += QLatin1Char('_') + QString::number(quint8(byte), 16).rightJustified(2, QLatin1Char('0')).toUpper();
            i += length - 1;
        }
        if (name.size() <= cutLength)
            cut = name.size();
        else if (name.size() > aMaxLength)
            break;
    }
    if (name.size() <= aMaxLength)
        return name;
    const QByteArray hash = QCryptographicHash::hash(aHelpId.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return name.left(cut) + QLatin1Char('-') + QString::fromLatin1(hash);
}

void TMlrPageNames::Build(const QStringList& aTopicIds, const QStringList& aHelpIds, const QStringList& aReservedFiles)
{
    FNames.clear();
    QSet<QString> taken;
    // A page is its name and the build's page extension: a file of the build collides by its
    // name without its extension, a folder by its name.
    for (const QString& file : aReservedFiles) {
        QStringView name(file);
        const qsizetype slash = name.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            name = name.left(slash);
        else if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0)
            name = name.left(dot);
        taken.insert(NameKey(name));
    }
    for (qsizetype i = 0; i < aTopicIds.size(); ++i) {
        const QString helpId = i < aHelpIds.size() ? aHelpIds[i] : QString();
        QString name = SafePageName(helpId);
        for (int n = 2; taken.contains(NameKey(name)); ++n) {
            const QString suffix = QLatin1Char('-') + QString::number(n);
            name = SafePageName(helpId, kMaxPageNameLength - suffix.size()) + suffix;
        }
        taken.insert(NameKey(name));
        FNames.insert(aTopicIds[i], name);
    }
}

QString TMlrPageNames::Of(const QString& aTopicId, const QString& aHelpId) const
{
    const auto found = FNames.constFind(aTopicId);
    return found != FNames.constEnd() ? *found : SafePageName(aHelpId);
}
