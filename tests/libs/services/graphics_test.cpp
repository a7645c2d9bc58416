// The graphics service: the signature table, conversions checked with `file` and
// ImageMagick's `identify`, and metafiles drawn through the platform's readers.
#include "libs/core/TMlrCliServiceGraphics.h"
#include "libs/platform/metafile/Metafile.h"
#include "tests/libs/services/PictureFixtures.h"

#include <QBuffer>
#include <QColor>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Feeds small pictures, made once with `convert`, and hand-built metafiles to the graphics service
// and checks detection, conversion to JPEG or PNG, metafile drawing and extension lookup. The
// pictures are static and shared by the tests, so a test copies one before a call that rewrites
// its bytes in place. Results are judged by outside programs or by single pixels. A failed
// metafile drawing is judged twice, by the returned false and by a bitmap that must stay as it
// was.
class GraphicsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One set of pictures for the suite: convert is slow to start.
        dir = new QTemporaryDir;
        png = MakeWithConvert(*dir, {"-size", "4x3", "xc:red"}, "a.png");
        // Only the pixel at 0,0 is painted; the opposite corner 5,4 stays transparent and is read
        // back later to see what JPEG made of it.
        alphaPng = MakeWithConvert(*dir, {"-size", "6x5", "xc:none", "-fill", "blue", "-draw", "point 0,0"}, "alpha.png");
        bmp = MakeWithConvert(*dir, {"-size", "5x4", "xc:green"}, "a.bmp");
        jpeg = MakeWithConvert(*dir, {"-size", "8x8", "xc:yellow"}, "a.jpg");
        gif = MakeWithConvert(*dir, {"-size", "7x7", "xc:blue"}, "a.gif");
        tiffLe = MakeWithConvert(*dir, {"-size", "9x6", "xc:red", "-define", "tiff:endian=lsb"}, "le.tif");
        tiffBe = MakeWithConvert(*dir, {"-size", "9x6", "xc:red", "-define", "tiff:endian=msb"}, "be.tif");
        ico = MakeWithConvert(*dir, {"-size", "16x16", "xc:red"}, "a.ico");
    }
    static void TearDownTestSuite() { delete dir; }

    static inline QTemporaryDir* dir = nullptr;
    static inline QByteArray png, alphaPng, bmp, jpeg, gif, tiffLe, tiffBe, ico;
    TMlrCliServiceGraphics graphics;
};

// Fills a short header with zero bytes up to 44, the shortest length at which the signature table
// accepts a picture. A head longer than size comes back unchanged, since a QByteArray of negative
// length is empty.
QByteArray Padded(QByteArray head, int size = 44)
{
    head.append(QByteArray(size - head.size(), '\0'));
    return head;
}

TEST_F(GraphicsTest, SignatureTable)
{
    ASSERT_FALSE(png.isEmpty());
    ASSERT_TRUE(tiffBe.startsWith("MM") && tiffLe.startsWith("II"));
    // cls None with an empty ext stands for a refused row: the call must then return false. The 43
    // and 44 byte cuts of one PNG pin the shortest length accepted.
    const struct { const char* name; QByteArray data; TMlrGraphicClass cls; const char* ext; } cases[] = {
        {"png file", png, TMlrGraphicClass::PngImage, "png"},
        {"png 43 bytes", png.left(43), TMlrGraphicClass::None, ""},
        {"png 44 bytes", png.left(44), TMlrGraphicClass::PngImage, "png"},
        {"bmp", bmp, TMlrGraphicClass::Bitmap, "bmp"},
        {"jpeg", jpeg, TMlrGraphicClass::JpegImage, "jpg"},
        {"gif", gif, TMlrGraphicClass::GifImage, "gif"},
        {"GIF89a header", Padded("GIF89a"), TMlrGraphicClass::GifImage, "gif"},
        {"tiff II", tiffLe, TMlrGraphicClass::WicImage, "tif"},
        {"tiff MM", tiffBe, TMlrGraphicClass::WicImage, "tif"},
        // A failing second word of a TIFF row ends the search: no icon.
        {"II then 1", Padded(QByteArray("II\x01\x00", 4)), TMlrGraphicClass::None, ""},
        {"MM then 1", Padded(QByteArray("MM\x01\x00", 4)), TMlrGraphicClass::None, ""},
        {"icon file", ico, TMlrGraphicClass::Icon, "ico"},
        {"icon header", Padded(QByteArray("\x00\x00\x01\x00", 4)), TMlrGraphicClass::Icon, "ico"},
        {"wmf", SolidWmf(1440, 720, 0xFF), TMlrGraphicClass::Metafile, "wmf"},
        {"emf", SolidEmf(100, 50, 0xFF), TMlrGraphicClass::Metafile, "emf"},
        {"emf without signature", Padded(QByteArray("\x01\x00\x00\x00", 4)), TMlrGraphicClass::None, ""},
        {"text", Padded("hello world"), TMlrGraphicClass::None, ""},
        {"empty", QByteArray(), TMlrGraphicClass::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting values no refused row expects: a call that returned false without setting None
        // and an empty extension would leave Bitmap or "x" behind and fail.
        TMlrGraphicClass cls = TMlrGraphicClass::Bitmap;
        QString ext = QStringLiteral("x");
        EXPECT_EQ(graphics.FindGraphicClass(c.data.constData(), c.data.size(), cls, ext),
                  c.cls != TMlrGraphicClass::None);
        EXPECT_EQ(cls, c.cls);
        EXPECT_EQ(ext, QLatin1String(c.ext));
    }
}

TEST_F(GraphicsTest, StreamFormKeepsThePosition)
{
    // Four bytes of junk put the picture at offset 4. Detection must read from the current
    // position, not from the start, and go back to 4 afterwards.
    QByteArray data = "junk" + png;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(4);
    TMlrGraphicClass cls;
    QString ext;
    EXPECT_TRUE(graphics.FindGraphicClass(buffer, cls, ext));
    EXPECT_EQ(ext, QStringLiteral("png"));
    EXPECT_EQ(buffer.pos(), 4);

    // From position 2 a 20 byte file has 18 bytes left, fewer than the 44 needed; the position
    // must be restored on this failing path too.
    QFile file(WriteTemp(*dir, "short.png", png.left(20)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(2);
    EXPECT_FALSE(graphics.FindGraphicClass(file, cls, ext));
    EXPECT_EQ(file.pos(), 2);
}

TEST_F(GraphicsTest, ConvertPictureToJpeg)
{
    QByteArray same = jpeg;
    EXPECT_TRUE(graphics.ConvertPictureToJpeg(same));
    EXPECT_EQ(same, jpeg);

    QByteArray empty;
    EXPECT_FALSE(graphics.ConvertPictureToJpeg(empty));
    QByteArray garbage = Padded("not a picture at all", 200);
    EXPECT_FALSE(graphics.ConvertPictureToJpeg(garbage));
    EXPECT_EQ(garbage, Padded("not a picture at all", 200));

    // Expected width and height as identify prints them. The WMF row is 1440 by 720 units at 1440
    // per inch, so at 96 pixels per inch it becomes 96 by 48.
    const struct { const char* name; QByteArray data; const char* size; } cases[] = {
        {"png", png, "4 3"}, {"bmp", bmp, "5 4"}, {"gif", gif, "7 7"}, {"tiff", tiffBe, "9 6"},
        {"wmf", SolidWmf(1440, 720, 0xFF), "96 48"}, {"emf", SolidEmf(100, 50, 0xFF), "100 50"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data = c.data;
        ASSERT_TRUE(graphics.ConvertPictureToJpeg(data));
        EXPECT_TRUE(FileType(*dir, data).startsWith("JPEG image data")) << FileType(*dir, data).toStdString();
        EXPECT_EQ(Identify(*dir, data, "%m %w %h"), QStringLiteral("JPEG ") + QLatin1String(c.size));
    }
}

TEST_F(GraphicsTest, JpegComposesTransparencyOnWhite)
{
    QByteArray data = alphaPng;
    ASSERT_TRUE(graphics.ConvertPictureToJpeg(data));
    // The one opaque blue pixel stays blue, the transparent rest turns white (JPEG allows
    // some noise).
    const QStringList far = Identify(*dir, data, "%[fx:int(255*p{5,4}.r)] %[fx:int(255*p{5,4}.g)] %[fx:int(255*p{5,4}.b)]")
                                .split(' ');
    ASSERT_EQ(far.size(), 3);
    for (const QString& v : far)
        EXPECT_GE(v.toInt(), 235);
    // Blue has no red and white has 255, so a red of at most 120 tells the painted pixel from its
    // white surroundings even after lossy blending.
    EXPECT_LE(Identify(*dir, data, "%[fx:int(255*p{0,0}.r)]").toInt(), 120);
}

TEST_F(GraphicsTest, OptimizePicture)
{
    // The extension given decides, compared with case: ".BMP" is not taken for a bitmap and its
    // bytes stay as they are. An empty one is filled in by detection. The result has no leading
    // dot even when the bytes are kept, as ".jpg" gives "jpg".
    const struct { const char* name; QString ext; QByteArray data; const char* result; bool changed; } cases[] = {
        {"exact comparison", ".BMP", bmp, "BMP", false},
        {"detected bmp", "", bmp, "png", true},
        {"dotted bmp", ".bmp", bmp, "png", true},
        {"tif", "tif", tiffLe, "png", true},
        {"wmf", "wmf", SolidWmf(1440, 720, 0xFF), "png", true},
        {"emf", ".emf", SolidEmf(100, 50, 0xFF), "png", true},
        {"detected emf", "", SolidEmf(100, 50, 0xFF), "png", true},
        {"png kept", "png", png, "png", false},
        {"jpg kept", ".jpg", jpeg, "jpg", false},
        {"ico kept", "ico", ico, "ico", false},
        {"unknown kept", "xyz", png, "xyz", false},
        {"bad wmf kept", "wmf", Padded("junk", 100), "wmf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data = c.data;
        EXPECT_EQ(graphics.OptimizePicture(c.ext, data), QLatin1String(c.result));
        EXPECT_EQ(data != c.data, c.changed);
        if (c.changed) {
            EXPECT_TRUE(FileType(*dir, data).startsWith("PNG image data")) << FileType(*dir, data).toStdString();
        }
    }

    // Sixty bytes hold the signature but not the whole picture. A cut bitmap raises, unlike the
    // bad WMF row above, which is kept without an error.
    QByteArray broken = bmp.left(60);
    EXPECT_THROW(graphics.OptimizePicture("bmp", broken), mlr::EMlrGraphicsException);
}

TEST_F(GraphicsTest, MetafilesAreDrawnAtTheirHeaderSize)
{
    // Pixels are units / units per inch * 96: 1440 / 720 * 96 = 192 wide, 720 / 720 * 96 = 96
    // high. Metafile colours keep red in the lowest byte, so 0x000000FF is red, while BitmapWmf
    // gets its red as 0xFF0000.
    const struct { const char* name; QByteArray data; QSize size; } cases[] = {
        {"wmf", SolidWmf(1440, 720, 0x000000FF), QSize(96, 48)},
        {"wmf 720 per inch", SolidWmf(1440, 720, 0x000000FF, 720), QSize(192, 96)},
        {"emf", SolidEmf(100, 50, 0x000000FF), QSize(100, 50)},
        {"wmf holding a bitmap", BitmapWmf(0xFF0000), QSize(96, 96)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage bitmap;
        ASSERT_TRUE(graphics.EmfWmfToBitmap(c.data, bitmap));
        EXPECT_EQ(bitmap.size(), c.size);
        EXPECT_TRUE(bitmap.hasAlphaChannel());
        const QColor centre = bitmap.pixelColor(c.size.width() / 2, c.size.height() / 2);
        EXPECT_EQ(centre.red(), 255);
        EXPECT_EQ(centre.green(), 0);
        EXPECT_EQ(centre.blue(), 0);
    }
}

TEST_F(GraphicsTest, ForgedMetafileSizesFailCleanly)
{
    QImage bitmap(3, 3, QImage::Format_RGB32);
    // Each metafile is refused for its own reason. 32000 units at 100 per inch make 30720 pixels
    // of width; zero units per inch would divide by zero; 12000 by 12000 is 144 million pixels;
    // 20000 by 10 is only 200000 pixels, so a limit on the total wouldn't stop it, just one on the
    // side.
    const struct { const char* name; QByteArray data; } cases[] = {
        {"wmf wider than the cap", SolidWmf(32000, 100, 0xFF, 100)},
        {"wmf of no size", SolidWmf(0, 0, 0xFF)},
        {"wmf with no units per inch", SolidWmf(1440, 720, 0xFF, 0)},
        {"emf over the memory cap", SolidEmf(12000, 12000, 0xFF)},
        {"emf over a side", SolidEmf(20000, 10, 0xFF)},
        {"png", png},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(graphics.EmfWmfToBitmap(c.data, bitmap));
        EXPECT_EQ(bitmap.size(), QSize(3, 3));
        QByteArray data = c.data;
        if (!data.isEmpty() && c.data != png) {
            EXPECT_FALSE(graphics.ConvertPictureToJpeg(data));
        }
    }
    QString error;
    EXPECT_FALSE(mlr::metafile::HeaderSize(SolidEmf(12000, 12000, 0xFF), mlr::metafile::Kind::Emf, &error).isValid());
    EXPECT_EQ(error, QStringLiteral("The metafile is too large to draw."));
}

// Cut or scrambled records behind a sound header: the readers answer without crashing
// and a failure leaves the bitmap alone.
TEST_F(GraphicsTest, DamagedMetafilesAreSurvived)
{
    const QByteArray wmf = SolidWmf(1440, 720, 0xFF), emf = SolidEmf(100, 50, 0xFF);
    QList<QByteArray> damaged;
    for (int cut : {23, 40, 50, 60, 70})
        damaged << wmf.left(cut);
    for (int cut : {88, 100, 120, 140})
        damaged << emf.left(cut);
    // Every third byte is overwritten, from offset 40 in the WMF and 92 in the EMF; the bytes
    // before stay, so the damage falls on the records and not on the header.
    QByteArray scrambledWmf = wmf, scrambledEmf = emf;
    for (qsizetype i = 40; i < scrambledWmf.size(); i += 3)
        scrambledWmf[i] = char(0xFF);
    for (qsizetype i = 92; i < scrambledEmf.size(); i += 3)
        scrambledEmf[i] = char(0x7F);
    damaged << scrambledWmf << scrambledEmf;
    for (const QByteArray& data : damaged) {
        SCOPED_TRACE(data.size());
        QImage bitmap(2, 2, QImage::Format_RGB32);
        // No verdict on success: a reader may draw what is left of the records. Only a refusal is
        // checked, against the 2 by 2 marker.
        if (!graphics.EmfWmfToBitmap(data, bitmap)) {
            EXPECT_EQ(bitmap.size(), QSize(2, 2));
        }
    }
}

TEST_F(GraphicsTest, MetafileReadersGiveSvg)
{
    for (const auto& [kind, data] : {std::pair{mlr::metafile::Kind::Wmf, SolidWmf(1440, 720, 0xFF)},
                                     std::pair{mlr::metafile::Kind::Emf, SolidEmf(100, 50, 0xFF)}}) {
        const QByteArray svg = mlr::metafile::ToSvg(data, kind);
        EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
    }
}

TEST_F(GraphicsTest, FindGraphicExtension)
{
    auto wic = [](TMlrPictureFormat f) { return TMlrGraphic(TMlrGraphicClass::WicImage, QImage(), f); };
    // Leaves the class at its default and sets just the two names, so the lookup has to fall back
    // on them.
    auto named = [](const char* name, const char* def = "") {
        TMlrGraphic g;
        g.ClassName = QString::fromLatin1(name);
        g.DefaultExtension = QString::fromLatin1(def);
        return g;
    };
    // For WicImage the format decides, and an icon format has no extension; a Metafile gives "wmf"
    // even when its format is Emf. Among names, case is ignored and bitmap goes before png:
    // "TMyBitmapPng" gives "bmp". A registered extension is put in lower case, "PCX" to "pcx".
    const struct { const char* name; TMlrGraphic graphic; const char* ext; } cases[] = {
        {"bitmap", TMlrGraphic(TMlrGraphicClass::Bitmap), "bmp"},
        {"jpeg", TMlrGraphic(TMlrGraphicClass::JpegImage), "jpg"},
        {"wic png", wic(TMlrPictureFormat::Png), "png"},
        {"wic tiff", wic(TMlrPictureFormat::Tiff), "tif"},
        {"wic gif", wic(TMlrPictureFormat::Gif), "gif"},
        {"wic icon", wic(TMlrPictureFormat::Icon), ""},
        {"png", TMlrGraphic(TMlrGraphicClass::PngImage), "png"},
        {"enhanced metafile", TMlrGraphic(TMlrGraphicClass::Metafile, QImage(), TMlrPictureFormat::Emf), "wmf"},
        {"gif", TMlrGraphic(TMlrGraphicClass::GifImage), "gif"},
        {"icon", TMlrGraphic(TMlrGraphicClass::Icon), "ico"},
        {"registered extension", named("TSomePicture", "PCX"), "pcx"},
        {"name with png", named("TdxPNGImage"), "png"},
        {"name with bitmap", named("TMyBitmapPng"), "bmp"},
        {"name with jpeg", named("TJPEGThing"), "jpg"},
        {"name with gif", named("TJvGifImage"), "gif"},
        {"name with tif", named("TTiffPicture"), "tif"},
        {"unknown", named("TVectorDrawing"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphics.FindGraphicExtension(c.graphic), QLatin1String(c.ext));
    }
}

} // namespace
