#pragma once
// The graphic of a picture item. A document stores a picture by name (a library item id)
// and, only when asked, its file bytes; the graphic that shows it comes from the
// document's picture-needed hook and is cached per document by name, so one picture used
// a thousand times is decoded once. A graphic that knows its size (a placeholder of the
// generators) is laid out without loading its pixels; Draw and Bytes may load them.
//
// A picture that holds its own bytes takes its graphic from them, cached by the bytes'
// buffer (shared by every copy read from the document, so the look-up reads no bytes) and
// shared between pictures of equal bytes. The cache keeps the graphics (and those bytes)
// until it is cleared or the document is destroyed; its state is a child of the document.
// A report view's document (RichPager.h) keeps none: its pictures are asked for (the hook
// asked, the bytes decoded) each time they are measured or drawn, so a report of a
// thousand pictures never holds a thousand images.
// Graphics are made and used on the GUI thread.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QRectF;
class QTextDocument;

namespace mlr::richtext {

struct RichItem;
struct RichPicture;

class RichGraphic {
public:
    virtual ~RichGraphic() = default;
    // The natural size in pixels; an empty size when it isn't known, then the layout
    // uses a 50 x 50 box.
    virtual QSize Size() const = 0;
    virtual void Draw(QPainter& painter, const QRectF& target) const = 0;
    // The picture file's bytes and their extension ("png", "jpg", ...), for writers.
    virtual QByteArray Bytes() const = 0;
    virtual QString Extension() const = 0;
};
using RichGraphicPtr = std::shared_ptr<const RichGraphic>;

// A graphic made from a picture file's bytes; decodes on first need.
RichGraphicPtr GraphicFromBytes(QByteArray bytes, QString extension = {});
RichGraphicPtr GraphicFromImage(const QImage& image);

// Asked for the graphic of a picture item whose bytes the document doesn't hold; a null
// answer shows the 50 x 50 placeholder box.
using PictureNeededHook = std::function<RichGraphicPtr(const RichItem& item)>;

// Sets the hook of a document (replacing one set before) and empties its cache. This and
// ClearPictureCache mark the document for layout again, as its pictures' sizes may change.
void SetPictureNeeded(QTextDocument& doc, PictureNeededHook hook);
// The graphic a picture item of the document shows: from its own bytes, else from the
// cache, else from the hook (and cached by the item's name, a null answer too, so the hook
// is asked once per name); null when there is none, for a nameless picture without bytes
// and without a hook. An exception of the hook reaches the caller (nothing is cached);
// the layout shows such a picture as the placeholder.
RichGraphicPtr GraphicOf(QTextDocument& doc, const RichItem& item);
// The size a picture's graphic is shown at, inside its padding: its stored size, a side of
// 0 taking the proportions of the graphic's natural size, both 0 the natural size. A picture
// without a graphic, or with one that doesn't know its size, has the natural size
// kPlaceholderSize x kPlaceholderSize.
constexpr int kPlaceholderSize = 50;
QSizeF PictureContentSize(const RichPicture& picture, const RichGraphic* graphic);
// The same from the graphic's natural size (empty: none known).
QSizeF PictureContentSize(const RichPicture& picture, QSize known);

// Forgets the cached graphics (all, or of one name), e.g. after a library item changed.
void ClearPictureCache(QTextDocument& doc, const QString& name = {});

} // namespace mlr::richtext
