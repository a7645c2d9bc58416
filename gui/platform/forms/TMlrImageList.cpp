/*
 * Keeps pictures at one common size and hands them out by index, answering a bad index with a null
 * picture or no change.
 */
#include "gui/platform/forms/TMlrImageList.h"

#include <QLabel>

namespace mlr::forms {

int TMlrImageList::Add(const QPixmap& aPicture)
{
    // A null picture still takes an index. Proportions are kept: 32 by 16 goes into a 16 by 16
    // list as 16 by 8.
    FImages << (aPicture.size() == FSize || aPicture.isNull()
                    ? aPicture
                    : aPicture.scaled(FSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return FImages.size() - 1;
}

QPixmap TMlrImageList::Pixmap(int anIndex) const
{
    return anIndex >= 0 && anIndex < FImages.size() ? FImages[anIndex] : QPixmap();
}

void ImageListImageToCxImage(const TMlrImageList* anImageList, int anImageIndex, QLabel* aCxImage)
{
    if (!anImageList || !aCxImage || anImageIndex < 0 || anImageIndex >= anImageList->Count())
        return;
    aCxImage->setPixmap(anImageList->Pixmap(anImageIndex));
}

} // namespace mlr::forms
