#include "libs/platform/richtext/RichGraphic.h"

#include "libs/common/MlrInterrupt.h"

#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichPager.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QTextDocument>
#include <QVariant>
#include <optional>
#include <unordered_map>

namespace mlr::richtext {

namespace {

// The extension writers give a file of the format Qt's reader names.
QString ExtensionOf(const QByteArray& format)
{
    const QString f = QString::fromLatin1(format).toLower();
    return f == QLatin1String("jpeg") ? QStringLiteral("jpg") : f;
}

// A paged surface (PDF) stores the pixels as they come only when asked for lossless: a
// JPEG stays JPEG there, any other picture keeps every pixel.
void DrawImage(QPainter& painter, const QRectF& target, const QImage& image, bool lossless = true)
{
    if (image.isNull() || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != QSizeF(image.size()));
    painter.setRenderHint(QPainter::LosslessImageRendering, lossless);
    painter.drawImage(target, image);
    painter.restore();
}

// A picture file's bytes. Its size comes from the file's header where the format tells it
// there, so a layout reads a few bytes; the pixels are decoded once, on the first need.
// Graphics live on the GUI thread, so the lazy members need no lock.
class BytesGraphic final : public RichGraphic {
public:
    BytesGraphic(QByteArray bytes, QString extension) : m_bytes(std::move(bytes)), m_extension(std::move(extension)) {}

    QSize Size() const override
    {
        if (m_image)
            return m_image->size();
        if (!m_headerSize) {
            QBuffer buffer;
            QImageReader reader(Open(buffer));
            m_headerSize = reader.size();
        }
        if (m_headerSize->isValid())
            return *m_headerSize;
        return Image().size(); // the format keeps its size with the pixels
    }

    void Draw(QPainter& painter, const QRectF& target) const override
    {
        DrawImage(painter, target, Image(), Extension() != QLatin1String("jpg"));
    }
    QByteArray Bytes() const override { return m_bytes; }

    QString Extension() const override
    {
        if (m_extension.isEmpty()) {
            QBuffer buffer;
            m_extension = ExtensionOf(QImageReader::imageFormat(Open(buffer)));
        }
        return m_extension;
    }

private:
    // A reading device over the bytes (sharing them, not copying).
    QIODevice* Open(QBuffer& buffer) const
    {
        buffer.setData(m_bytes);
        buffer.open(QIODevice::ReadOnly);
        return &buffer;
    }

    const QImage& Image() const
    {
        if (!m_image) {
            QBuffer buffer;
            QImageReader reader(Open(buffer));
            m_image = reader.read(); // a damaged file stays a null image: nothing drawn
        }
        return *m_image;
    }

    const QByteArray m_bytes;
    mutable QString m_extension;
    mutable std::optional<QSize> m_headerSize;
    mutable std::optional<QImage> m_image;
};

class ImageGraphic final : public RichGraphic {
public:
    explicit ImageGraphic(QImage image) : m_image(std::move(image)) {}
    QSize Size() const override { return m_image.size(); }
    void Draw(QPainter& painter, const QRectF& target) const override { DrawImage(painter, target, m_image); }

    QByteArray Bytes() const override
    {
        if (m_bytes.isEmpty() && !m_image.isNull()) {
            QBuffer buffer(&m_bytes);
            buffer.open(QIODevice::WriteOnly);
            m_image.save(&buffer, "PNG");
        }
        return m_bytes;
    }
    QString Extension() const override { return QStringLiteral("png"); }

private:
    QImage m_image;
    mutable QByteArray m_bytes;
};

// What a document knows of its pictures' graphics; a child of the document, so it goes
// with it.
class PictureState final : public QObject {
    static constexpr const char* kProperty = "_mlr_picture_state";

public:
    // Found through a dynamic property of the document rather than among its children:
    // every frame and table of a document is a child of it too.
    explicit PictureState(QTextDocument& doc) : QObject(&doc)
    {
        doc.setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    }

    static PictureState* Find(const QTextDocument& doc)
    {
        return static_cast<PictureState*>(doc.property(kProperty).value<QObject*>());
    }
    static PictureState& Of(QTextDocument& doc)
    {
        PictureState* state = Find(doc);
        return state ? *state : *new PictureState(doc);
    }

    RichGraphicPtr ForBytes(const QByteArray& bytes)
    {
        // A picture's format shares one byte buffer with every copy read from it, so the
        // buffer's address finds it again without reading the bytes. The entry keeps a copy
        // of the array: the buffer can't be freed and its address reused while cached.
        const auto hit = byBuffer.find(bytes.constData());
        if (hit != byBuffer.end() && hit->second.bytes.size() == bytes.size())
            return hit->second.graphic;
        // Equal bytes in another buffer (the same picture inserted twice) share the graphic.
        RichGraphicPtr graphic;
        const size_t hash = qHash(bytes);
        const auto [first, last] = byContent.equal_range(hash);
        for (auto it = first; it != last && !graphic; ++it)
            if (byBuffer.at(it->second).bytes == bytes)
                graphic = byBuffer.at(it->second).graphic;
        if (!graphic) {
            graphic = GraphicFromBytes(bytes);
            byContent.emplace(hash, bytes.constData());
        }
        byBuffer[bytes.constData()] = {bytes, graphic};
        return graphic;
    }

    bool Empty() const { return byName.isEmpty() && byBuffer.empty(); }

    void Clear(const QString& name)
    {
        if (name.isEmpty()) {
            byName.clear();
            byBuffer.clear();
            byContent.clear();
        } else {
            byName.remove(name);
        }
    }

    PictureNeededHook hook;
    QHash<QString, RichGraphicPtr> byName; // null answers too: the hook is asked once
    struct BytesEntry {
        QByteArray bytes;
        RichGraphicPtr graphic;
    };
    std::unordered_map<const char*, BytesEntry> byBuffer;
    std::unordered_multimap<size_t, const char*> byContent;
};

// Sizes laid out from graphics that are gone must be measured again.
void Relayout(QTextDocument& doc) { doc.markContentsDirty(0, doc.characterCount()); }

} // namespace

QSizeF PictureContentSize(const RichPicture& p, const RichGraphic* graphic)
{
    return PictureContentSize(p, graphic ? graphic->Size() : QSize());
}

QSizeF PictureContentSize(const RichPicture& p, QSize known)
{
    const QSizeF natural = known.isEmpty() ? QSizeF(kPlaceholderSize, kPlaceholderSize) : QSizeF(known);
    if (p.width <= 0 && p.height <= 0)
        return natural;
    if (p.height <= 0)
        return {qreal(p.width), natural.height() * p.width / natural.width()};
    if (p.width <= 0)
        return {natural.width() * p.height / natural.height(), qreal(p.height)};
    return {qreal(p.width), qreal(p.height)};
}

RichGraphicPtr GraphicFromBytes(QByteArray bytes, QString extension)
{
    return std::make_shared<BytesGraphic>(std::move(bytes), std::move(extension));
}

RichGraphicPtr GraphicFromImage(const QImage& image) { return std::make_shared<ImageGraphic>(image); }

void SetPictureNeeded(QTextDocument& doc, PictureNeededHook hook)
{
    PictureState& state = PictureState::Of(doc);
    state.hook = std::move(hook);
    state.Clear({});
    Relayout(doc);
}

RichGraphicPtr GraphicOf(QTextDocument& doc, const RichItem& item)
{
    if (item.kind != RichItemKind::Picture)
        return nullptr;
    // A report is drawn page by page, each picture once: kept graphics would hold every
    // picture of the report by the end.
    const bool keep = !doc.property(kReportViewProperty).toBool();
    // Decoding is what a layout of many pictures spends its time on; work that is being
    // stopped lays them out at their stored size and keeps nothing.
    if (mlr::InterruptRequested())
        return nullptr;
    if (!item.picture.data.isEmpty())
        return keep ? PictureState::Of(doc).ForBytes(item.picture.data) : GraphicFromBytes(item.picture.data);
    PictureState* state = PictureState::Find(doc);
    if (item.name.isEmpty() || !state || !state->hook)
        return nullptr;
    if (!keep)
        return state->hook(item);
    const auto hit = state->byName.constFind(item.name);
    if (hit != state->byName.constEnd())
        return *hit;
    RichGraphicPtr graphic = state->hook(item);
    state->byName.insert(item.name, graphic);
    return graphic;
}

void ClearPictureCache(QTextDocument& doc, const QString& name)
{
    PictureState* state = PictureState::Find(doc);
    if (!state || state->Empty())
        return;
    state->Clear(name);
    Relayout(doc);
}

} // namespace mlr::richtext
