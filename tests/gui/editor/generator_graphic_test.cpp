// The generators' light picture placeholder: what it records once, and that it loads the
// picture only to draw or save it.
#include "libs/core/TMlrCliServiceGraphics.h"
#include "libs/editor/TMlrGeneratorGraphic.h"
#include "libs/platform/container/MlrContainer.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The fixture swaps the static picture loader for one that counts its calls in reads, so a test
// can tell from the count when the placeholder loads and when it answers from what it recorded.
// SetUp builds the container afresh and keeps the old loader; TearDown puts both back. A test that
// sets an id starts from one read, and each later load adds one more.
class GeneratorGraphic : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& c = mlr::di::GlobalContainer();
        c.Reset();
        RegisterMlrCliServiceGraphics(c);
        c.Build();
        // Must be kept before the next assignment overwrites it. The replacement captures this, so
        // leaving it installed after the test would let it point to a destroyed fixture.
        FOriginal = TMlrGeneratorGraphic::PictureLoader();
        // A 30 x 20 PNG for "pic", nothing for any other id; every call counted.
        TMlrGeneratorGraphic::PictureLoader() = [this](const QString& id) -> std::unique_ptr<TMlrGraphic> {
            // Counted before the id is looked at, so a failed lookup counts as well.
            ++reads;
            if (id != QLatin1String("pic"))
                return nullptr;
            QImage image(30, 20, QImage::Format_RGB32);
            image.fill(QColor(0x10, 0x80, 0x30));
            return std::make_unique<TMlrGraphic>(TMlrGraphicClass::PngImage, image, TMlrPictureFormat::Png);
        };
    }
    void TearDown() override
    {
        TMlrGeneratorGraphic::PictureLoader() = FOriginal;
        mlr::di::GlobalContainer().Reset();
    }
    int reads = 0;

private:
    TMlrGeneratorGraphic::TPictureLoader FOriginal;
};

TEST_F(GeneratorGraphic, RecordsThePictureOnceWhenTheIdIsSet)
{
    TMlrGeneratorGraphic g;
    g.SetAssociatedLibItemId(QStringLiteral("pic"));
    // Setting the same id again must not load again.
    g.SetAssociatedLibItemId(QStringLiteral("pic"));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(g.Size(), QSize(30, 20));
    EXPECT_EQ(g.GraphicClass(), TMlrGraphicClass::PngImage);
    EXPECT_EQ(g.GraphicExt(), QStringLiteral("png"));
    EXPECT_EQ(g.Extension(), QStringLiteral("png"));
    EXPECT_EQ(g.GraphicKind(), TMlrRVGraphicType::Png);
    EXPECT_FALSE(g.Empty());

    TMlrGeneratorGraphic copy;
    copy.Assign(g);
    // Covers the getters above and Assign together: neither may load, so the count is still 1.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(copy.AssociatedLibItemId(), QStringLiteral("pic"));
    EXPECT_EQ(copy.Size(), QSize(30, 20));
    EXPECT_EQ(copy.GraphicKind(), TMlrRVGraphicType::Png);
}

TEST_F(GeneratorGraphic, NoIdOrNoPictureRecordsTheFallback)
{
    for (const QString& id : {QString(), QStringLiteral("gone")}) {
        TMlrGeneratorGraphic g;
        g.SetAssociatedLibItemId(QStringLiteral("pic"));
        // The id changes from a picture that was found, so a size or class left over from "pic"
        // would show up here.
        g.SetAssociatedLibItemId(id);
        EXPECT_EQ(g.Size(), QSize(50, 50)) << id.toStdString();
        EXPECT_EQ(g.GraphicClass(), TMlrGraphicClass::None);
        EXPECT_TRUE(g.GraphicExt().isEmpty());
        EXPECT_EQ(g.GraphicKind(), TMlrRVGraphicType::Other);
        EXPECT_TRUE(g.SaveToStream().isEmpty());
    }
}

TEST_F(GeneratorGraphic, DrawAndSaveLoadThePictureEachTime)
{
    TMlrGeneratorGraphic g;
    g.SetAssociatedLibItemId(QStringLiteral("pic"));
    QImage canvas(60, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    g.Draw(p, QRectF(0, 0, 60, 40));
    g.Draw(p, QRectF(0, 0, 60, 40));
    p.end();
    // One read when the id was set plus one for each of the two draws.
    EXPECT_EQ(reads, 3);
    // A 30 x 20 picture drawn unscaled would end at pixel (29, 19), so the last pixel of the
    // canvas is green only if the picture was scaled.
    EXPECT_EQ(canvas.pixel(59, 39), qRgb(0x10, 0x80, 0x30)) << "stretched into the target";

    const QByteArray bytes = g.SaveToStream();
    EXPECT_EQ(reads, 4);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.read().size(), QSize(30, 20));
    EXPECT_EQ(g.Bytes(), bytes);
}

TEST_F(GeneratorGraphic, FallbackIsACrossedOutSquare)
{
    const QImage fallback = TMlrGeneratorGraphic::FallbackPicture();
    ASSERT_EQ(fallback.size(), QSize(50, 50));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(fallback.pixel(i, i), qRgb(255, 0, 0)) << i;
    EXPECT_EQ(fallback.pixel(49, 0), qRgb(255, 255, 255));
    EXPECT_EQ(fallback.pixel(0, 49), qRgb(255, 255, 255));

    TMlrGeneratorGraphic none;
    QImage canvas(50, 50, QImage::Format_RGB32);
    // Black is in neither colour checked above, so a white area left unpainted would fail the
    // comparison.
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    none.Draw(p, QRectF(0, 0, 50, 50));
    p.end();
    // QImage equality also compares the format, hence the conversion first.
    EXPECT_EQ(canvas, fallback.convertToFormat(canvas.format()));
    EXPECT_EQ(reads, 0) << "no id, nothing to load";
}

TEST(GraphicTypes, ByExtension)
{
    // "ICO" shows that case doesn't matter; "gif" and the empty extension both end up as Other.
    const std::pair<const char*, TMlrRVGraphicType> cases[] = {
        {"bmp", TMlrRVGraphicType::Bitmap}, {"ICO", TMlrRVGraphicType::Icon},    {"emf", TMlrRVGraphicType::Metafile},
        {"wmf", TMlrRVGraphicType::Metafile}, {"jpg", TMlrRVGraphicType::Jpeg},  {"jpeg", TMlrRVGraphicType::Jpeg},
        {"png", TMlrRVGraphicType::Png},     {"gif", TMlrRVGraphicType::Other},  {"", TMlrRVGraphicType::Other},
    };
    for (const auto& [ext, type] : cases)
        EXPECT_EQ(GraphicTypeOfExtension(QString::fromLatin1(ext)), type) << ext;
}

} // namespace
