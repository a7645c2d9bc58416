// Pictures: their graphics from the picture-needed hook and the cache, sizes, drawing, and
// the seven placements (inline alignments and floats) as Qt lays them out.
#include "RichFixture.h"

#include "libs/platform/richtext/RichGraphic.h"
#include "tests/support/TestArtifacts.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// A graphic of a known size that counts what is asked of it and fills its target.
struct Counts {
    // Kept outside the graphic, so the counts cover every graphic that shares them and can still
    // be read after the cache has dropped one.
    int draws = 0, bytes = 0;
    // The rectangle of the latest Draw, from which the tests learn where a picture landed. It
    // covers the graphic alone, without spacing, border or padding.
    QRectF lastTarget;
};

class CountingGraphic : public RichGraphic {
public:
    CountingGraphic(QSize size, Counts& counts, QColor color = Qt::green) : m_size(size), m_counts(counts), m_color(color) {}
    QSize Size() const override { return m_size; }
    void Draw(QPainter& painter, const QRectF& target) const override
    {
        // Allowed in a const method because m_counts is a reference: constness stops at the
        // reference and doesn't reach the Counts behind it.
        ++m_counts.draws;
        m_counts.lastTarget = target;
        painter.fillRect(target, m_color);
    }
    QByteArray Bytes() const override
    {
        // Counted so that tests can assert layout and painting get by without the file's bytes.
        ++m_counts.bytes;
        return {};
    }
    QString Extension() const override { return QStringLiteral("png"); }

private:
    QSize m_size;
    // Not owned, so the Counts must outlive every call to the graphic. In PictureDocument, counts
    // is declared after doc and so is destroyed before it; a graphic must therefore not touch its
    // counts while being destroyed.
    Counts& m_counts;
    QColor m_color;
};

// Builds an item without bytes of its own, so its graphic has to come from the hook, by name. With
// an empty name the hook isn't asked either and the placeholder is left.
RichItem Picture(const QString& name, PicturePlacement placement = PicturePlacement::Baseline)
{
    RichItem item;
    item.kind = RichItemKind::Picture;
    item.styleNo = kPictureStyleNo;
    item.name = name;
    item.picture.placement = placement;
    return item;
}

// Both the document's text width and the width of the painted image, so a float on the right is
// expected to end exactly at this column.
constexpr int kTextWidth = 400;

// A document wired to a counting hook. The hook captures this, so the object has to stay where it
// was built. Layout and Paint drive the code under test; asked and counts record what it did.
struct PictureDocument {
    RichStyle style;
    QTextDocument doc;
    // Built from doc, so it has to stay declared after it.
    QTextCursor cursor{&doc};
    std::map<QString, int> asked; // how often the hook was asked, by name
    Counts counts;

    PictureDocument()
    {
        InstallObjectHandler(doc);
        // With no margin, line coordinates within the first block equal image coordinates, which
        // lets tests compare QTextLine positions with counts.lastTarget directly.
        doc.setDocumentMargin(0);
        doc.setTextWidth(kTextWidth);
        // "big" is 40 x 20, "none" has no graphic.
        SetPictureNeeded(doc, [this](const RichItem& item) -> RichGraphicPtr {
            // Counted before the name is looked at, so a question answered with null counts too.
            ++asked[item.name];
            if (item.name == QLatin1String("none"))
                return nullptr;
            // A new graphic for each question, all reporting to the same counts.
            return std::make_shared<CountingGraphic>(QSize(40, 20), counts);
        });
    }

    void Add(const RichItem& item) { InsertItem(style, cursor, item, false); }
    void AddText(const QString& text) { Add(TextRun(text, 0)); }

    // Asking for the size makes Qt finish any outstanding layout; the size itself isn't needed.
    void Layout() { doc.documentLayout()->documentSize(); }

    // Whatever lies below the height is cut off, so a longer document needs a larger value than
    // the default.
    QImage Paint(int height = 200)
    {
        QImage image(kTextWidth, height, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        doc.drawContents(&painter);
        return image;
    }

    // The laid-out size of a picture as the object handler gives it.
    QSizeF SizeOf(const RichItem& item)
    {
        // Replaces whatever the document held and leaves the item in it afterwards, so anything
        // added later follows that item.
        doc.clear();
        cursor = QTextCursor(&doc);
        Add(item);
        const QTextFragment fragment = doc.begin().begin().fragment();
        // Asks the handler directly, so the result is the object's whole box, spacing included,
        // whatever the line around it measures.
        return doc.documentLayout()->handlerForObject(kRichObjectType)->intrinsicSize(&doc, 0, fragment.charFormat());
    }

    // The char format of the document's first object, as stored (its object index kept).
    QTextCharFormat ObjectFormat() const
    {
        // Walks the blocks in document order and reads the stored format rather than a rebuilt
        // one, since the object index is what ties a float to its frame.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().objectType() == kRichObjectType)
                    return it.fragment().charFormat();
        // Without an object the result is a default format, which refers to no frame.
        return {};
    }
};

// Ends in a space, so that repeated() copies don't run their words together.
const QString kLorem = QStringLiteral(
    "Text flows around the picture beside it, line after line, until the lines pass the "
    "picture's bottom and take the full width again. ");

} // namespace

TEST(RichPictures, HookIsAskedOncePerNameUntilTheCacheIsCleared)
{
    PictureDocument d;
    for (const char* name : {"big", "big", "none", "big", "none"})
        d.Add(Picture(QString::fromLatin1(name)));
    // Layout and painting both need the graphics of five pictures, yet each name is asked for
    // once. The null answer for "none" has to be cached as well, or its count would rise with
    // every use.
    d.Layout();
    d.Paint();
    EXPECT_EQ(d.asked, (std::map<QString, int>{{"big", 1}, {"none", 1}}));

    // Layout() does nothing on a finished layout, so the count of 2 also requires that clearing
    // leads to the picture being asked for again. "none" keeps its cached answer.
    ClearPictureCache(d.doc, QStringLiteral("big"));
    d.Layout();
    EXPECT_EQ(d.asked, (std::map<QString, int>{{"big", 2}, {"none", 1}}));

    ClearPictureCache(d.doc);
    d.Layout();
    EXPECT_EQ(d.asked, (std::map<QString, int>{{"big", 3}, {"none", 2}}));

    // A new hook starts from an empty cache; a nameless picture never asks.
    int askedNew = 0;
    // Replacing the hook must drop the old answers: "big" and "none" are each asked for once more,
    // giving 2, and the nameless picture adds nothing.
    SetPictureNeeded(d.doc, [&](const RichItem&) {
        ++askedNew;
        return RichGraphicPtr();
    });
    d.Add(Picture({}));
    d.Layout();
    EXPECT_EQ(askedNew, 2);
    EXPECT_EQ(GraphicOf(d.doc, Picture({})), nullptr);
    EXPECT_EQ(askedNew, 2);
}

TEST(RichPictures, TheHookAndCacheGoWithTheDocument)
{
    // The use count shows who still holds the hook: one for this variable and one for the copy
    // captured in the stored lambda. A second stored copy would make it 3, and state outliving the
    // document would keep it at 2 after the scope.
    const auto token = std::make_shared<int>(0);
    {
        QTextDocument doc;
        SetPictureNeeded(doc, [token](const RichItem&) { return RichGraphicPtr(); });
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_EQ(token.use_count(), 1);
}

TEST(RichPictures, OwnBytesAreDecodedOnceAndNeverAskTheHook)
{
    PictureDocument d;
    // The name is one the hook would answer with a 40 x 20 graphic, so a size of 3 x 2 and an
    // empty asked map show that the item's bytes take precedence.
    RichItem own = Picture(QStringLiteral("big"));
    own.picture.data = PngBytes();
    d.Add(own);
    d.Add(own);
    RichItem copy = own;
    // This constructor copies the bytes into a new buffer. The cache must therefore match by
    // content, not by buffer address, for the third item to share the first one's graphic.
    copy.picture.data = QByteArray(own.picture.data.constData(), own.picture.data.size()); // equal bytes, own buffer
    d.Add(copy);
    d.Layout();
    EXPECT_TRUE(d.asked.empty());

    RichItems items(d.style, RichData::Of(d.doc));
    ASSERT_EQ(items.Count(), 3);
    const RichGraphicPtr first = GraphicOf(d.doc, items.Item(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Size(), QSize(3, 2));
    EXPECT_EQ(first->Extension(), QStringLiteral("png"));
    EXPECT_EQ(first->Bytes(), own.picture.data);
    EXPECT_EQ(GraphicOf(d.doc, items.Item(1)), first);
    EXPECT_EQ(GraphicOf(d.doc, items.Item(2)), first);

    ClearPictureCache(d.doc);
    // first is still held here, so its address can't be reused and a different pointer really
    // means a newly decoded graphic.
    EXPECT_NE(GraphicOf(d.doc, items.Item(0)), first);
}

TEST(RichPictures, GraphicsFromBytesAndImages)
{
    const RichGraphicPtr png = GraphicFromBytes(PngBytes());
    EXPECT_EQ(png->Size(), QSize(3, 2));
    EXPECT_EQ(png->Extension(), QStringLiteral("png"));

    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const RichGraphicPtr fromImage = GraphicFromImage(image);
    EXPECT_EQ(fromImage->Size(), QSize(5, 4));
    EXPECT_EQ(fromImage->Extension(), QStringLiteral("png"));
    EXPECT_EQ(QImage::fromData(fromImage->Bytes()).size(), QSize(5, 4));

    // The size comes from the header alone: a file cut before its pixels still tells it.
    const QByteArray file = PngBytes();
    // Cuts right after the name of the first pixel chunk. The PNG header chunk, which holds width
    // and height, comes before it and is complete.
    EXPECT_EQ(GraphicFromBytes(file.left(file.indexOf("IDAT") + 4))->Size(), QSize(3, 2));

    // Damaged bytes: no size, nothing drawn, no crash; the layout shows the placeholder.
    const RichGraphicPtr damaged = GraphicFromBytes(PngBytes().left(30), QStringLiteral("png"));
    // Thirty bytes end inside the header chunk: 8 of signature, 4 of length, 4 of type and 13 of
    // data make 29, so only one of the four checksum bytes is left.
    EXPECT_TRUE(damaged->Size().isEmpty());
    QImage canvas(10, 10, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    damaged->Draw(painter, QRectF(0, 0, 10, 10));
    painter.end();
    EXPECT_EQ(canvas.pixel(5, 5), QColor(Qt::white).rgb());
    PictureDocument d;
    RichItem item = Picture({});
    item.picture.data = PngBytes().left(30);
    EXPECT_EQ(d.SizeOf(item), QSizeF(50, 50));
}

TEST(RichPictures, SizesFollowStoredSidesAndAddPaddingBorderAndSpacing)
{
    struct Case {
        const char* name;
        // A side of 0 means not stored: it follows from the other side, or from the graphic when
        // both are 0. Width 80 gives height 80 * 20 / 40 = 40. Padding, border and spacing are
        // then added on both sides, so "none" at width 100 with padding 1 becomes 102 x 102.
        int width, height, padding, border, hSpacing, vSpacing;
        QSizeF expected;
    };
    const Case cases[] = {
        {"big", 0, 0, 0, 0, 0, 0, {40, 20}},      // natural
        {"big", 80, 0, 0, 0, 0, 0, {80, 40}},     // width only keeps proportions
        {"big", 0, 10, 0, 0, 0, 0, {20, 10}},     // height only
        {"big", 30, 30, 0, 0, 0, 0, {30, 30}},    // both
        {"big", 0, 0, 2, 1, 3, 4, {52, 34}},      // 40 + 2*(2+1) + 2*3, 20 + 6 + 2*4
        {"none", 0, 0, 0, 0, 0, 0, {50, 50}},     // placeholder
        {"none", 100, 0, 1, 0, 0, 0, {102, 102}}, // the placeholder's proportions
    };
    PictureDocument d;
    for (const Case& c : cases) {
        RichItem item = Picture(QString::fromLatin1(c.name));
        item.picture.width = c.width;
        item.picture.height = c.height;
        item.picture.padding = c.padding;
        item.picture.borderWidth = c.border;
        item.picture.hSpacing = c.hSpacing;
        item.picture.vSpacing = c.vSpacing;
        EXPECT_EQ(d.SizeOf(item), c.expected) << c.name << " " << c.width << "x" << c.height;
    }
}

TEST(RichPictures, AFailingHookOrGraphicNeverUnwindsThroughQt)
{
    // Only Draw fails. Size still answers, so the layout succeeds and the exception first appears
    // while Qt is painting.
    class Failing : public CountingGraphic {
    public:
        using CountingGraphic::CountingGraphic;
        void Draw(QPainter&, const QRectF&) const override { throw std::runtime_error("no pixels"); }
    };
    PictureDocument d;
    SetPictureNeeded(d.doc, [&](const RichItem& item) -> RichGraphicPtr {
        if (item.name == QLatin1String("throws"))
            throw std::runtime_error("library unreachable");
        return std::make_shared<Failing>(QSize(40, 20), d.counts);
    });
    RichItem throws = Picture(QStringLiteral("throws"));
    throws.picture.padding = 1;
    // A direct caller gets the exception. The same failure reached through the object handler must
    // be caught there, because Qt's layout and painting code isn't made for exceptions passing
    // through it; the picture then measures as a placeholder, 50 + 2 * 1 on each side.
    EXPECT_THROW(GraphicOf(d.doc, throws), std::runtime_error);
    EXPECT_EQ(d.SizeOf(throws), QSizeF(52, 52));
    // SizeOf left the throwing picture in the document, so this one follows it and a single Paint
    // meets both failures, the hook's and Draw's. The pixel checked below belongs to the first
    // picture, whose padding of 1 puts its outline at (1, 1).
    d.Add(Picture(QStringLiteral("fails to draw")));
    const QImage image = d.Paint();
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::gray)); // the placeholder's outline
}

TEST(RichPictures, AGraphicThatKnowsItsSizeIsLaidOutWithoutItsPixels)
{
    PictureDocument d;
    d.AddText(QStringLiteral("before "));
    d.Add(Picture(QStringLiteral("big")));
    d.Add(Picture(QStringLiteral("big"), PicturePlacement::Left));
    d.Layout();
    // The inline picture and the float have both been placed by now, from Size() alone.
    EXPECT_EQ(d.counts.draws, 0);
    EXPECT_EQ(d.counts.bytes, 0);
    EXPECT_GE(d.doc.documentLayout()->documentSize().height(), 20);
    d.Paint();
    // One draw for each picture: the float must not be painted a second time through its frame.
    EXPECT_EQ(d.counts.draws, 2);
    EXPECT_EQ(d.counts.bytes, 0);
}

TEST(RichPictures, DrawsBorderPaddingBackgroundAndThePlaceholder)
{
    PictureDocument d;
    RichItem framed = Picture(QStringLiteral("big"));
    framed.picture.hSpacing = 5;
    framed.picture.vSpacing = 5;
    framed.picture.borderWidth = 2;
    framed.picture.borderColor = 0xFF0000;
    framed.picture.padding = 3;
    framed.picture.backColor = 0x0000FF;
    // Top alignment puts both pictures at y 0 although their heights differ, 40 and 50, so the
    // pixel rows below can be worked out without the font's metrics.
    framed.picture.placement = PicturePlacement::AbsTop;
    d.Add(framed);
    d.Add(Picture(QStringLiteral("none"), PicturePlacement::AbsTop));
    const QImage image = d.Paint();
    mlrtest::SaveArtifact(image, QStringLiteral("richtext-picture-frame"));
    // The framed picture at x 0: spacing 0-5, border 5-7, padding 7-10, graphic 10-50.
    const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
    EXPECT_EQ(at(2, 15), QColor(Qt::white));
    // Spacing lies outside the border and stays unpainted; the background starts inside the border
    // and shows only in the padding, as the graphic covers the rest.
    EXPECT_EQ(at(6, 15), QColor(Qt::red));
    EXPECT_EQ(at(8, 15), QColor(Qt::blue));
    EXPECT_EQ(at(30, 6), QColor(Qt::red));
    EXPECT_EQ(at(30, 8), QColor(Qt::blue));
    EXPECT_EQ(at(30, 20), QColor(Qt::green));
    EXPECT_EQ(d.counts.lastTarget.size(), QSizeF(40, 20));
    // The placeholder after it (x 60 to 110): a grey outline with nothing inside.
    EXPECT_EQ(at(60, 25), QColor(Qt::gray));
    EXPECT_EQ(at(85, 0), QColor(Qt::gray));
    EXPECT_EQ(at(85, 25), QColor(Qt::white));
    // The outline stays within the 50 pixels: 60 + 50 = 110, so the last column is 109.
    EXPECT_EQ(at(109, 25), QColor(Qt::gray));
}

TEST(RichPictures, PlacementsReadBackAndMapToQtFormats)
{
    struct Case {
        PicturePlacement placement;
        QTextCharFormat::VerticalAlignment alignment;
        QTextFrameFormat::Position position; // of the frame a float refers to
    };
    // The order matters: Right comes last, and the undo at the end expects to return to it.
    const Case cases[] = {
        {PicturePlacement::Baseline, QTextCharFormat::AlignNormal, QTextFrameFormat::InFlow},
        {PicturePlacement::Middle, QTextCharFormat::AlignMiddle, QTextFrameFormat::InFlow},
        {PicturePlacement::AbsTop, QTextCharFormat::AlignTop, QTextFrameFormat::InFlow},
        {PicturePlacement::AbsBottom, QTextCharFormat::AlignBottom, QTextFrameFormat::InFlow},
        {PicturePlacement::AbsMiddle, QTextCharFormat::AlignMiddle, QTextFrameFormat::InFlow},
        {PicturePlacement::Left, QTextCharFormat::AlignNormal, QTextFrameFormat::FloatLeft},
        {PicturePlacement::Right, QTextCharFormat::AlignNormal, QTextFrameFormat::FloatRight},
    };
    PictureDocument d;
    d.AddText(QStringLiteral("a "));
    d.Add(Picture(QStringLiteral("big")));
    d.AddText(QStringLiteral(" b"));
    RichItems items(d.style, RichData::Of(d.doc));
    // Each placement set over the one before, floats and inline ones in turn.
    for (const Case& c : cases) {
        RichItem item = items.Item(1);
        item.picture.placement = c.placement;
        // Changing the placement must replace the one picture in place, with the text on either
        // side untouched, hence the count of 3 each time.
        items.SetItem(1, item);
        ASSERT_EQ(items.Count(), 3) << int(c.placement);
        EXPECT_EQ(items.Item(1), item) << int(c.placement);
        EXPECT_EQ(items.Item(2).text, QStringLiteral(" b"));
        const QTextCharFormat format = d.ObjectFormat();
        EXPECT_EQ(format.verticalAlignment(), c.alignment) << int(c.placement);
        // A float's char format refers to a QTextFrame through its object index. Inline pictures
        // refer to none, so the cast gives null and the position is taken as InFlow.
        auto* frame = qobject_cast<QTextFrame*>(d.doc.objectForFormat(format));
        EXPECT_EQ(frame ? frame->frameFormat().position() : QTextFrameFormat::InFlow, c.position) << int(c.placement);
        // Only the float's frame is in the document; setting an inline placement drops it.
        EXPECT_EQ(d.doc.rootFrame()->childFrames().size(), frame ? 1 : 0) << int(c.placement);
    }
    // Goes from the Right float of the last case to an inline picture, which has to remove the
    // float's frame.
    items.SetItem(1, Picture(QStringLiteral("big")));
    EXPECT_TRUE(d.doc.rootFrame()->childFrames().isEmpty());
    EXPECT_EQ(d.doc.toPlainText(), QStringLiteral("a \uFFFC b"));
    // Undo brings the float back with its frame.
    d.doc.undo();
    // One undo has to revert the whole SetItem, character format and frame together. The items are
    // read anew because the document changed behind the earlier RichItems.
    EXPECT_EQ(RichItems(d.style, RichData::Of(d.doc)).Item(1).picture.placement, PicturePlacement::Right);
    EXPECT_EQ(d.doc.rootFrame()->childFrames().size(), 1);
}

TEST(RichPictures, TextTypedAfterAPictureKeepsNoneOfItsPlacement)
{
    for (const PicturePlacement placement : {PicturePlacement::AbsTop, PicturePlacement::Left}) {
        PictureDocument d;
        d.Add(Picture(QStringLiteral("big"), placement));
        // Qt gives text inserted at a cursor the format of the character before it. Here that is
        // the picture's, with its vertical alignment and, for a float, its frame's object index,
        // so typing has to strip both.
        InsertTypedText(d.cursor, QStringLiteral("typed"));
        RichItems items(d.style, RichData::Of(d.doc));
        ASSERT_EQ(items.Count(), 2);
        EXPECT_EQ(items.Item(1).text, QStringLiteral("typed"));
        auto fragment = d.doc.begin().begin();
        // The first fragment is the picture itself; the typed text must form one of its own.
        ++fragment;
        ASSERT_EQ(fragment.fragment().text(), QStringLiteral("typed"));
        const QTextCharFormat typed = fragment.fragment().charFormat();
        EXPECT_EQ(typed.verticalAlignment(), QTextCharFormat::AlignNormal);
        EXPECT_EQ(d.doc.objectForFormat(typed), nullptr);
        // Stripping the text's format must leave the picture's own frame in place.
        EXPECT_EQ(d.doc.rootFrame()->childFrames().size(), placement == PicturePlacement::Left ? 1 : 0);
    }
}

TEST(RichPictures, InlinePlacementsSitOnTheLineAsNamed)
{
    // A picture 20 high in a line of 40-pixel text; where its edges are, against the line
    // (its top and bottom) and the base line.
    PictureDocument d;
    QFont font;
    // Makes the line clearly taller than the 20-pixel picture; in a line of the picture's own
    // height, top, bottom and middle would coincide.
    font.setPixelSize(40);
    d.doc.setDefaultFont(font);
    for (const PicturePlacement placement : {PicturePlacement::Baseline, PicturePlacement::AbsTop,
                                             PicturePlacement::AbsBottom, PicturePlacement::AbsMiddle,
                                             PicturePlacement::Middle}) {
        d.doc.clear();
        d.cursor = QTextCursor(&d.doc);
        d.AddText(QStringLiteral("Xy "));
        d.Add(Picture(QStringLiteral("big"), placement));
        // Lays the document out and records the target, so it has to come before both the line and
        // lastTarget are read.
        d.Paint();
        const QTextLine line = d.doc.begin().layout()->lineAt(0);
        const QRectF drawn = d.counts.lastTarget;
        ASSERT_EQ(drawn.height(), 20);
        const qreal baseline = line.y() + line.ascent();
        switch (placement) {
        case PicturePlacement::Baseline:
            EXPECT_NEAR(drawn.bottom(), baseline, 1);
            break;
        case PicturePlacement::AbsTop:
            EXPECT_NEAR(drawn.top(), line.y(), 1);
            break;
        case PicturePlacement::AbsBottom:
            EXPECT_NEAR(drawn.bottom(), line.y() + line.height(), 1);
            break;
        // Middle and AbsMiddle share a check because both map to Qt's AlignMiddle, which centres
        // on the line.
        default: // both middles
            EXPECT_NEAR(drawn.center().y(), line.y() + line.height() / 2, 1) << int(placement);
            break;
        }
    }
}

TEST(RichPictures, TextFlowsBesideAFloatingPicture)
{
    for (const PicturePlacement side : {PicturePlacement::Left, PicturePlacement::Right}) {
        PictureDocument d;
        RichItem item = Picture(QStringLiteral("big"), side);
        item.picture.width = 100; // 100 x 50
        d.Add(item);
        d.AddText(kLorem.repeated(3));
        // Starts a second paragraph, so the first block's layout below holds only the text meant
        // to flow around the picture.
        InsertItem(d.style, d.cursor, TextRun(QStringLiteral("next paragraph"), 0, true), true);
        d.Paint();
        RichItems items(d.style, RichData::Of(d.doc));
        EXPECT_EQ(items.Count(), 3);
        const QTextLayout* layout = d.doc.begin().layout();
        ASSERT_GT(layout->lineCount(), 5);
        int beside = 0, below = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // The float starts at the top of the block and is 50 high, so a line starting above y
            // 50 has to make room for it, and one starting at 50 or lower gets the full width.
            if (line.y() < 50) {
                ++beside;
                if (side == PicturePlacement::Left)
                    EXPECT_GE(line.x(), 100) << i;
                else
                    EXPECT_LE(line.x() + line.naturalTextWidth(), kTextWidth - 100) << i;
            } else {
                ++below;
                EXPECT_EQ(line.x(), 0) << i;
                if (i + 1 < layout->lineCount()) { // the last line may be short
                    EXPECT_GT(line.naturalTextWidth(), kTextWidth - 100) << i;
                }
            }
        }
        EXPECT_GE(beside, 2);
        EXPECT_GE(below, 2);
        // Drawn once, at its side.
        EXPECT_EQ(d.counts.draws, 1);
        // On the right the picture starts at 400 - 100 = 300.
        EXPECT_EQ(d.counts.lastTarget.left(), side == PicturePlacement::Left ? 0 : kTextWidth - 100);
    }
}

TEST(RichPictures, AFloatInATableCellIsOneItemOfTheCell)
{
    PictureDocument d;
    RichItem tableItem;
    tableItem.kind = RichItemKind::Table;
    tableItem.styleNo = kTableStyleNo;
    QTextTable* table = InsertItem(d.style, d.cursor, tableItem, false, 1, 2);
    // A cursor of the cell's own; d.cursor isn't used for the cell's content.
    QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
    InsertItem(d.style, cell, Picture(QStringLiteral("big"), PicturePlacement::Right), false);
    cell.insertText(QStringLiteral("beside"));
    RichItems items(d.style, RichData::Cell(table, 0, 1));
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item(0).picture.placement, PicturePlacement::Right);
    EXPECT_EQ(items.Item(1).text, QStringLiteral("beside"));
    // Nothing has been painted so far, so the zero draws below show that deleting the item leaves
    // no float behind to be painted.
    items.DeleteItem(0);
    EXPECT_EQ(items.Count(), 1);
    d.Paint();
    EXPECT_EQ(d.counts.draws, 0);
}

TEST(RichPictures, ParagraphWithPicturesFloatingLeftAndRightArtifact)
{
    PictureDocument d;
    d.doc.setDocumentMargin(10);
    QImage left(120, 80, QImage::Format_RGB32);
    left.fill(QColor(0x4080C0));
    QImage right(90, 120, QImage::Format_RGB32);
    right.fill(QColor(0xC06040));
    // Replaces the counting hook of the constructor. It holds both images by reference, so they
    // have to live until painting is done.
    SetPictureNeeded(d.doc, [&](const RichItem& item) {
        return GraphicFromImage(item.name == QLatin1String("left") ? left : right);
    });
    RichItem l = Picture(QStringLiteral("left"), PicturePlacement::Left);
    l.picture.hSpacing = l.picture.vSpacing = 4;
    // Margin 10, spacing 4 and border 1 put the graphic at 15, so it covers x 15 to 135 and y 15
    // to 95, around the pixel checked at (70, 50).
    l.picture.borderWidth = 1;
    RichItem r = Picture(QStringLiteral("right"), PicturePlacement::Right);
    r.picture.hSpacing = r.picture.vSpacing = 4;
    r.picture.padding = 3;
    r.picture.backColor = 0xFFFFC0;
    d.Add(l);
    d.Add(r);
    d.AddText(kLorem.repeated(5));
    // size() finishes the layout first, so the image is tall enough for all of the text.
    const QImage image = d.Paint(static_cast<int>(std::ceil(d.doc.size().height())) + 10);
    EXPECT_FALSE(mlrtest::SaveArtifact(image, QStringLiteral("richtext-floating-pictures")).isEmpty());
    // Both pictures at their sides (inside the document margin and their spacing).
    EXPECT_EQ(QColor(image.pixel(70, 50)), QColor(0x4080C0));
    // The right edge of the content is 400 - 10 = 390. Less 4 of spacing and 3 of padding, the
    // graphic covers x 293 to 383 and y 17 to 137, so (340, 60) lies inside it.
    EXPECT_EQ(QColor(image.pixel(kTextWidth - 60, 60)), QColor(0xC06040));
}
