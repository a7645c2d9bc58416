#pragma once
// An image list: pictures of one size found by their index, as the windows, trees and
// commands number them.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QVector>

class QLabel;

namespace mlr::forms {

class TMlrImageList {
public:
    explicit TMlrImageList(QSize aSize = QSize(16, 16)) : FSize(aSize) {}
    QSize Size() const { return FSize; }
    int Count() const { return FImages.size(); }
    // Scaled to the list's size when it has another; returns the new index.
    int Add(const QPixmap& aPicture);
    void Clear() { FImages.clear(); }
    // Null for an index outside the list.
    QPixmap Pixmap(int anIndex) const;
    QIcon Icon(int anIndex) const { return QIcon(Pixmap(anIndex)); }

private:
    QSize FSize;
    QVector<QPixmap> FImages;
};

// Copies picture anIndex of the list into the image label; nothing when either is absent
// or the index is not below the list's count.
void ImageListImageToCxImage(const TMlrImageList* anImageList, int anImageIndex, QLabel* aCxImage);

} // namespace mlr::forms
