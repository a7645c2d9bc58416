/*
 * Turns a list and key into a picture, by way of a text table in the resources that maps
 * "list:key" to an icon name. The table is parsed on first use and then shared by the lookups, the
 * index listing and the count. A lookup picks an SVG resource for the icon and size, renders it
 * once and keeps the pixmap for later calls.
 */
#include "gui/shell/MlrShellPictures.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <algorithm>

namespace {

const char* ListWord(TMlrPictureList aList)
{
    switch (aList) {
    case TMlrPictureList::Image: return "image";
    case TMlrPictureList::Topic: return "topic";
    case TMlrPictureList::Library: return "library";
    case TMlrPictureList::Action: return "action";
    }
    return "";
}

// "list:key" to the icon's name as the table writes it.
const QHash<QString, QString>& Table()
{
    // Filled once, on the first call. If the resource can't be opened the table stays empty for
    // the whole run, and every lookup gives no picture.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        QFile f(QStringLiteral(":/pictures/pictures.txt"));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return t;
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // A line that isn't exactly two words is skipped; of two lines with the same key the
            // later one wins.
            if (parts.size() == 2)
                t.insert(parts[0], parts[1]);
        }
        return t;
    }();
    return table;
}

QString Key(TMlrPictureList aList, const QString& aKey) { return QLatin1String(ListWord(aList)) + QLatin1Char(':') + aKey; }

// Breeze draws its icons for 16 and 32 pixels; an SVG of the nearest drawn size keeps the
// lines crisp at the sizes between.
QString Source(const QString& anIcon, int aSize)
{
    if (anIcon.startsWith(QLatin1String("own/")))
        return QStringLiteral(":/pictures/") + anIcon + QStringLiteral(".svg");
    // Sizes below 24 use the 16 pixel drawing, the rest the 32 pixel one: 20 takes 16, 24 takes
    // 32.
    return QStringLiteral(":/pictures/breeze/%1/%2.svg").arg(aSize < 24 ? 16 : 32).arg(anIcon);
}

} // namespace

QString MlrPictureSource(TMlrPictureList aList, const QString& aKey)
{
    const auto it = Table().constFind(Key(aList, aKey));
    return it == Table().cend() ? QString() : Source(*it, 16);
}

QPixmap MlrPicture(TMlrPictureList aList, const QString& aKey, int aSize)
{
    const auto it = Table().constFind(Key(aList, aKey));
    if (it == Table().cend() || aSize <= 0)
        return QPixmap();
    static QHash<QString, QPixmap> drawn;
    const QString source = Source(*it, aSize);
    // The size is part of the key because several sizes share one source: 16 and 20 both render
    // the 16 pixel drawing, but into different pixmaps.
    const QString cacheKey = source + QLatin1Char('@') + QString::number(aSize);
    if (const auto found = drawn.constFind(cacheKey); found != drawn.cend())
        return *found;
    QPixmap out(aSize, aSize);
    out.fill(Qt::transparent);
    QSvgRenderer svg(source);
    // A source that doesn't load leaves the pixmap transparent but not null, and it is cached like
    // the others.
    if (svg.isValid()) {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, aSize, aSize));
    }
    drawn.insert(cacheKey, out);
    return out;
}

QList<int> MlrPictureIndexes(TMlrPictureList aList)
{
    QList<int> out;
    const QString prefix = Key(aList, QString());
    for (auto it = Table().cbegin(); it != Table().cend(); ++it) {
        bool ok = false;
        // Keys of other lists leave ok false, as do keys that aren't numbers, so both drop out.
        // For Topic, "topic:7" gives 7.
        const int index = it.key().startsWith(prefix) ? it.key().mid(prefix.size()).toInt(&ok) : -1;
        if (ok)
            out << index;
    }
    std::sort(out.begin(), out.end());
    return out;
}

int MlrPictureCount(TMlrPictureList aList)
{
    const QList<int> indexes = MlrPictureIndexes(aList);
    // Relies on the ascending order: indexes 0, 1 and 5 give 6, so gaps are counted.
    return indexes.isEmpty() ? 0 : indexes.last() + 1;
}

QIcon MlrActionPicture(const QString& anAction)
{
    QIcon icon;
    for (const int size : {16, 32})
        if (const QPixmap p = MlrPicture(TMlrPictureList::Action, anAction, size); !p.isNull())
            icon.addPixmap(p);
    return icon;
}
