#pragma once
// What the pdf build tests and the benchmark share: a picture library item of the project.
#include "tests/generation/GenWorld.h"

#include <QBuffer>
#include <QImage>

namespace gentest {

// An embedded PNG picture of that size, one colour; its id.
inline QString AddPicture(GenWorld& w, QSize aSize, const QString& aCaption)
{
    QImage image(aSize, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    const QString picture = w.items->CreateItem();
    w.items->SetItemKind(picture, likPicture);
    w.items->SetItemSource(picture, lisEmbedded);
    w.items->SetItemCaption(picture, aCaption);
    if (!w.items->SetItemExtension(picture, "png") || !w.items->SetItemContent(picture, png.data()))
        return QString();
    return picture;
}

} // namespace gentest
