// Pictures as scripts see them: TGraphic and the picture kinds the program tells apart,
// each holding one decoded picture. A template meets them through
// MlrLibraryItemsEx.GetItemContentGraphic (a new picture the script frees) and hands one
// back to SetItemContentGraphic; it can also make, size, load and save its own.
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/rtl/classes/RtlClassesInternal.h"

#include "libs/core/MlrGraphic.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <iterator>

namespace mlr::scriptapi {

namespace {

using namespace mlr::rtl::classes;

// Gives scripts picture objects: a generic class and one descendant for each row of the kind
// table, with every instance holding one TMlrGraphic. Loading passes the bytes of a file or stream
// through Decode, saving passes the image through Encode, and the size members end in Resize. The
// kind of an object picks the format it is saved in, not what it can load. RegisterGraphics must
// run before NewGraphicValue, which picks its script class from the pointers filled there;
// GraphicOfValue goes the other way, from a script value to the picture inside it.
struct GraphicObj : RtlObject {
    using RtlObject::RtlObject;
    TMlrGraphic graphic;
    // Frees the pixels at once, even if references still keep the C++ object itself in memory. The
    // kind and format are left as they were.
    void destroy() override { graphic.Image = QImage(); }
    bool assignFrom(HostCall&, Instance* source) override
    {
        // The cast also fails for a null source, so nil and objects that are not pictures both
        // return false and leave this picture unchanged.
        auto* other = dynamic_cast<GraphicObj*>(source);
        if (!other)
            return false;
        // QImage shares its pixels until one side is modified, so this is cheap and the two
        // pictures still change independently.
        graphic.Image = other->graphic.Image;
        // A kind of its own keeps its kind; the generic base takes the source's.
        if (graphic.GraphicClass == TMlrGraphicClass::None) {
            // After this the object is no longer None. A base object that took PngImage from its
            // first source therefore keeps PngImage when a TJPEGImage is assigned next, and
            // receives just the pixels.
            graphic.GraphicClass = other->graphic.GraphicClass;
            graphic.Format = other->graphic.Format;
        }
        return true;
    }
};

// The script classes of the picture kinds, and the writer format of each.
struct Kind {
    const char* name;
    TMlrGraphicClass graphicClass;
    TMlrPictureFormat format;
    // The name handed to QImageWriter, which may differ from the format column: a TGIFImage keeps
    // the format Gif but is saved as PNG data, since Qt reads GIF and does not write it.
    const char* writerFormat;
};
constexpr Kind kKinds[] = {
    {"TBitmap", TMlrGraphicClass::Bitmap, TMlrPictureFormat::Bmp, "bmp"},
    {"TPngImage", TMlrGraphicClass::PngImage, TMlrPictureFormat::Png, "png"},
    {"TJPEGImage", TMlrGraphicClass::JpegImage, TMlrPictureFormat::Jpeg, "jpeg"},
    {"TGIFImage", TMlrGraphicClass::GifImage, TMlrPictureFormat::Gif, "png"},
    {"TIcon", TMlrGraphicClass::Icon, TMlrPictureFormat::Icon, "ico"},
    {"TMetafile", TMlrGraphicClass::Metafile, TMlrPictureFormat::Emf, "png"},
    {"TWICImage", TMlrGraphicClass::WicImage, TMlrPictureFormat::Png, "png"},
};
ClassInfo* gGraphicClass = nullptr;
// Runs parallel to kKinds: the class at index i belongs to the row at index i, so both are walked
// with the same index.
ClassInfo* gKindClasses[std::size(kKinds)] = {};

// The result points into the constant table and stays valid for good. None has no row, so a
// generic picture gives null here and Encode falls back to PNG.
const Kind* KindOf(TMlrGraphicClass graphicClass)
{
    for (const Kind& k : kKinds)
        if (k.graphicClass == graphicClass)
            return &k;
    return nullptr;
}

GraphicObj* Graphic(HostCall& c) { return self<GraphicObj>(c); }

// Pictures beyond this many megabytes of pixels are refused, as everywhere pictures are read.
constexpr int kAllocationLimitMb = 256;

// The last parameter is worked into the error text: a quoted file name gives 'The picture "a.png"
// can't be read', and the stream caller passes "of the stream".
QImage Decode(HostCall& c, const QByteArray& bytes, const QString& where)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // This is a static function in Qt, so the limit applies to the whole process and not just to
    // this reader. At four bytes a pixel, 8192 x 8192 pixels come to exactly 256 MB.
    reader.setAllocationLimit(kAllocationLimitMb);
    // No format is given to the reader, so Qt detects it from the bytes. One read takes one frame,
    // which for an animation is the first.
    QImage image = reader.read();
    if (image.isNull())
        c.raise(QStringLiteral("EInvalidGraphic"), QStringLiteral("The picture %1 can't be read: %2").arg(where, reader.errorString()));
    return image;
}

QByteArray Encode(HostCall& c, const GraphicObj& g)
{
    const Kind* kind = KindOf(g.graphic.GraphicClass);
    QByteArray format = kind ? QByteArray(kind->writerFormat) : QByteArray("png");
    // The writers available depend on the installed Qt plugins. If "ico" is not among them, an
    // icon is saved as PNG instead of failing.
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = "png";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // An empty image is caught before the writer is tried, and the message then gives its own
    // reason, because the writer has no error to report yet.
    if (g.graphic.Image.isNull() || !writer.write(g.graphic.Image))
        c.raise(QStringLiteral("EInvalidGraphic"), QStringLiteral("The picture can't be written: %1")
                                                       .arg(g.graphic.Image.isNull() ? QStringLiteral("it is empty") : writer.errorString()));
    return bytes;
}

// A new size keeps what fits of the old picture; what is new is white.
void Resize(GraphicObj& g, int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // One zero side is enough: 100 x 0 drops the picture, as does -5 x 40 after the clamping
    // above.
    if (width == 0 || height == 0) {
        g.graphic.Image = QImage();
        return;
    }
    QImage sized(width, height, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the fill has to come before the drawing.
    // Transparent parts of the old picture are blended onto this white.
    sized.fill(Qt::white);
    if (!g.graphic.Image.isNull()) {
        // The old picture is drawn unscaled at the top left. Going from 100 x 50 to 60 x 80 keeps
        // the left 60 columns and leaves rows 50 to 79 white. The painter ends with this block,
        // before the image is handed over.
        QPainter painter(&sized);
        painter.drawImage(0, 0, g.graphic.Image);
    }
    g.graphic.Image = sized;
}

} // namespace

void RegisterGraphics(Library& lib)
{
    gGraphicClass = defineClass(lib, "TGraphic", "TPersistent", make<GraphicObj>, {
        {"constructor Create;", [](HostCall&) {}},
        {"property Width: Integer;", [](HostCall& c) { c.result() = Value::fromInt(Graphic(c)->graphic.Image.width()); },
         [](HostCall& c) { Resize(*Graphic(c), int(c.argInt(0)), Graphic(c)->graphic.Image.height()); }},
        {"property Height: Integer;", [](HostCall& c) { c.result() = Value::fromInt(Graphic(c)->graphic.Image.height()); },
         [](HostCall& c) { Resize(*Graphic(c), Graphic(c)->graphic.Image.width(), int(c.argInt(0))); }},
        {"property Empty: Boolean;", [](HostCall& c) { c.result() = Value::fromBool(Graphic(c)->graphic.Image.isNull()); }},
        {"procedure SetSize(AWidth, AHeight: Integer);", [](HostCall& c) { Resize(*Graphic(c), int(c.argInt(0)), int(c.argInt(1))); }},
        {"procedure LoadFromFile(const Filename: string);", [](HostCall& c) {
             // Loading replaces the image but not the kind. A TPngImage that loads a JPEG file
             // remains a PngImage, and SaveToFile then writes PNG whatever extension the file name
             // has.
             Graphic(c)->graphic.Image = Decode(c, StreamAccess::readFile(c, c.argStr(0)), QStringLiteral("\"%1\"").arg(c.argStr(0)));
         }},
        {"procedure SaveToFile(const Filename: string);", [](HostCall& c) { StreamAccess::writeFile(c, c.argStr(0), Encode(c, *Graphic(c))); }},
        {"procedure LoadFromStream(Stream: TStream);", [](HostCall& c) {
             Instance* stream = argObject(c, 0);
             Graphic(c)->graphic.Image = Decode(c, StreamAccess::readAll(c, stream), QStringLiteral("of the stream"));
         }},
        {"procedure SaveToStream(Stream: TStream);", [](HostCall& c) { StreamAccess::writeAll(c, argObject(c, 0), Encode(c, *Graphic(c))); }},
    });
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        // The factory outlives this loop, so it captures the row by value. The member list it is
        // registered with is empty because the kinds inherit the members of TGraphic, which is why
        // the base is defined first.
        const Kind kind = kKinds[i];
        gKindClasses[i] = defineClass(lib, kind.name, "TGraphic", [kind](ClassInfo* cls) {
            auto* g = new GraphicObj(cls);
            g->graphic.GraphicClass = kind.graphicClass;
            g->graphic.Format = kind.format;
            return Ref<Instance>(g);
        }, {});
    }
    lib.registerTypes(QStringLiteral("TGraphicClass = class of TGraphic;"));
}

Value NewGraphicValue(const TMlrGraphic& aGraphic)
{
    // The generic class is the fallback for a picture whose kind has no row in the table.
    ClassInfo* cls = gGraphicClass;
    for (size_t i = 0; i < std::size(kKinds); ++i)
        if (kKinds[i].graphicClass == aGraphic.GraphicClass)
            cls = gKindClasses[i];
    Ref<Instance> instance = newInstanceOf(cls);
    // Copies the whole picture, including its kind and format, over the values the factory has
    // just set.
    if (auto* g = dynamic_cast<GraphicObj*>(instance.get()))
        g->graphic = aGraphic;
    return Value::fromObj(Ref<Obj>(instance.get()));
}

// Gives null for a value that holds no picture. Otherwise the pointer leads into the script
// object, so use it only while the value keeps that object alive.
const TMlrGraphic* GraphicOfValue(HostCall& c, const Value& v)
{
    auto* g = dynamic_cast<GraphicObj*>(v.o.get());
    if (!g)
        return nullptr;
    // A freed picture still passes the cast while something refers to it, so being alive is
    // checked separately.
    checkAlive(c, g);
    return &g->graphic;
}

} // namespace mlr::scriptapi
