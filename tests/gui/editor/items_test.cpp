// The program's own rich-text items: tags, registration and streaming, captions after
// loading, hints, sizes and painting, in the editor and in report context.
#include "EditorWorld.h"
#include "libs/editor/MlrRVUtils.h"
#include "tests/support/TestArtifacts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

using namespace mlr::richtext;
using namespace editortest;

namespace {

const QString kId = QStringLiteral("9F1C2D3E4A5B6C7D8E9FA0B1C2D3E4F5");

struct TagCase {
    const char* name;
    QString tag;
    QString id;     // what GetTagAsString gives
    QString target; // what GetTargetAsString gives
};

// A tag is an id, optionally followed by #/, a target and a closing backslash and hash. Both marks
// are needed: with the closing pair the other way round, the whole string counts as the id, the
// target is empty and the item is no jump. The split is at the first #/, which is why the target
// in the fourth row may hold another one.
TEST(ItemTags, ReadersTakeTheIdAndTheTargetApart)
{
    const QString target = QStringLiteral("topic|0A1B|anchor|");
    const TagCase cases[] = {
        {"id alone", kId, kId, QString()},
        {"id with a tail", kId + "#/" + target + "\\#", kId, target},
        {"tail ending #\\ is no tail", kId + "#/" + target + "#\\", kId + "#/" + target + "#\\", QString()},
        {"target holding #/", kId + "#/url|http://x/#/y||\\#", kId, QStringLiteral("url|http://x/#/y||")},
        {"empty tag", QString(), QString(), QString()},
    };
    for (const TagCase& c : cases) {
        TMlrRVItemLibVariable v(QStringLiteral("Name"), 0);
        v.item.tag = c.tag;
        EXPECT_EQ(v.GetTagAsString(), c.id) << c.name;
        EXPECT_EQ(v.GetTargetAsString(), c.target) << c.name;
        EXPECT_EQ(v.IsJump(), !c.target.isEmpty()) << c.name;
    }
}

TEST(ItemClasses, ConditionalUpperCasesOperationAndCondition)
{
    TMlrRVItemConditional marker(QStringLiteral("if"), 0);
    marker.SetCondition(QStringLiteral("pdf,Word"));
    EXPECT_EQ(marker.Operation(), QStringLiteral("IF"));
    EXPECT_EQ(marker.Condition(), QStringLiteral("PDF,WORD"));
    marker.SetOperation(QStringLiteral("endif"));
    // The operation lands in the item's text, and the hint joins it to the condition with one
    // space, giving ENDIF PDF,WORD.
    EXPECT_EQ(marker.item.text, QStringLiteral("ENDIF"));
    EXPECT_EQ(marker.GetHintText(), QStringLiteral("ENDIF PDF,WORD"));
}

TEST(ItemClasses, TocNumberAssignCopiesItsFieldsOnlyFromItsOwnKind)
{
    TMlrRVTocNumberItem source(QStringLiteral("12"), 0);
    source.SetTopicId(QStringLiteral("T1"));
    source.SetTopicHelpId(QStringLiteral("intro"));
    source.SetPageNumber(QStringLiteral("12"));
    TMlrRVTocNumberItem copy;
    copy.Assign(source);
    EXPECT_EQ(copy.TopicId(), QStringLiteral("T1"));
    EXPECT_EQ(copy.TopicHelpId(), QStringLiteral("intro"));
    EXPECT_EQ(copy.PageNumber(), QStringLiteral("12"));
    EXPECT_EQ(copy.item.styleNo, kMlrStyleTocNumber);

    TMlrRVItemLegacyV2Anchor other(QStringLiteral("x"), 0);
    // Assign still has to take over this item's text, but a topic id is accepted only from another
    // contents number, so T9 must not appear in the copy even though it is stored under the key
    // mlrtopicid.
    other.item.extra.insert(QStringLiteral("mlrtopicid"), QStringLiteral("T9"));
    TMlrRVTocNumberItem fromOther;
    fromOther.Assign(other);
    EXPECT_EQ(fromOther.item.text, QStringLiteral("x"));
    EXPECT_TRUE(fromOther.TopicId().isEmpty());
}

TEST(ItemClasses, ZigZagAlternatesEveryTwoPixelsAndEndsAtTheRightEdge)
{
    // In a rectangle 20 high the last row is 19, so the points swing between 17 and 19 at every
    // second column. The step after x 8 would be 10, outside the rectangle, whose last column is
    // 9, so the final point is pulled back to 9.
    const QPolygon small = TMlrRVItemLibVariable::ZigZag(QRect(0, 0, 10, 20));
    EXPECT_EQ(small, QPolygon(QList<QPoint>{{0, 17}, {2, 19}, {4, 17}, {6, 19}, {8, 17}, {9, 19}}));
    // At two pixels a step, 5000 columns would need about 2500 points. The line is capped at 1024
    // points, and its last one still has to sit on the last column, 4999.
    const QPolygon wide = TMlrRVItemLibVariable::ZigZag(QRect(0, 0, 5000, 20));
    EXPECT_EQ(wide.size(), 1024);
    EXPECT_EQ(wide.last().x(), 4999);
}

// Each style number makes its class, both from the stream and with the label constructor.
TEST(ItemRegistry, EveryStyleNumberMakesItsClass)
{
    // Create can find these classes only after the registration. Several tests call it so that
    // each can run alone, and a repeated call in one process must therefore do no harm.
    RegisterMlrRVItems();
    struct Case {
        int styleNo;
        std::function<bool(const RichCustomItem*)> isClass;
        RichItem made;
    };
    // The null pointer passed in only carries a type: decltype reads it and nothing dereferences
    // it. The returned function tests with dynamic_cast, which an object of a class derived from
    // the expected one would pass too.
    auto is = [](auto* typed) { return [](const RichCustomItem* o) { return dynamic_cast<decltype(typed)>(o) != nullptr; }; };
    // The numbers are written out instead of using the named constants. They are stored in saved
    // documents, so a constant that changed its value would no longer match existing ones, and
    // this table would show it.
    const Case cases[] = {
        {-210, is((const TMlrRVItemLibVariable*)nullptr), TMlrRVItemLibVariable(QStringLiteral("t"), 0).item},
        {-120, is((const TMlrRVItemLibMovie*)nullptr), TMlrRVItemLibMovie(QStringLiteral("t"), 0).item},
        {-90, is((const TMlrRVItemLibDocument*)nullptr), TMlrRVItemLibDocument(QStringLiteral("t"), 0).item},
        {-50, is((const TMlrRVItemLibHtmlCode*)nullptr), TMlrRVItemLibHtmlCode(QStringLiteral("t"), 0).item},
        {-230, is((const TMlrRVItemLibSnippet*)nullptr), TMlrRVItemLibSnippet(QStringLiteral("t"), 0).item},
        {-270, is((const TMlrRVItemInvisible*)nullptr), TMlrRVItemInvisible(QStringLiteral("t"), 0).item},
        {-280, is((const TMlrRVItemInvisibleTopicBeginner*)nullptr), TMlrRVItemInvisibleTopicBeginner(QStringLiteral("t"), 0).item},
        {-290, is((const TMlrRVItemInvisibleTopicSeparator*)nullptr), TMlrRVItemInvisibleTopicSeparator(QStringLiteral("t"), 0).item},
        {-170, is((const TMlrRVItemConditional*)nullptr), TMlrRVItemConditional(QStringLiteral("t"), 0).item},
        {-310, is((const TMlrRVTocNumberItem*)nullptr), TMlrRVTocNumberItem(QStringLiteral("t"), 0).item},
        {-330, is((const TMlrRVPageNumberItem*)nullptr), TMlrRVPageNumberItem(QStringLiteral("t"), 0).item},
        {-350, is((const TMlrRVTotalPagesNumberItem*)nullptr), TMlrRVTotalPagesNumberItem(QStringLiteral("t"), 0).item},
        {-390, is((const TMlrRVItemImageMap*)nullptr), TMlrRVItemImageMap(QStringLiteral("t")).item},
        {-250, is((const TMlrRVItemLegacyV2Anchor*)nullptr), TMlrRVItemLegacyV2Anchor(QStringLiteral("t"), 0).item},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.made.styleNo, c.styleNo);
        EXPECT_EQ(c.made.kind, RichItemKind::Custom) << c.styleNo;
        // Only the kind and the style number are set, with no text or tag: that has to be enough
        // for the registry to pick the class.
        RichItem stored;
        stored.kind = RichItemKind::Custom;
        stored.styleNo = c.styleNo;
        const auto object = RichItemRegistry::Global().Create(stored);
        ASSERT_TRUE(object) << c.styleNo;
        EXPECT_TRUE(c.isClass(object.get())) << c.styleNo;
    }
    // The old movie number makes a movie of the new one; the HTML separator is known to
    // the registry (the HTML writer asks it for the separator's break).
    RichItem old;
    old.kind = RichItemKind::Custom;
    old.styleNo = kMlrStyleLibMovieOld;
    const auto movie = RichItemRegistry::Global().Create(old);
    ASSERT_TRUE(dynamic_cast<const TMlrRVItemLibMovie*>(movie.get()));
    EXPECT_EQ(movie->item.styleNo, kMlrStyleLibMovie);
    RichItem separ;
    separ.kind = RichItemKind::Custom;
    separ.styleNo = kMlrStyleHtmlSepar;
    EXPECT_TRUE(dynamic_cast<const TMlrRVItemHtmlSepar*>(RichItemRegistry::Global().Create(separ).get()));
}

// The items of a document, by style number.
std::vector<RichItem> Customs(const RichStyle& style, QTextDocument& doc)
{
    // Whatever is not a text run is returned, in document order. That includes pictures, despite
    // the function's name, and the GIF test relies on it for its second entry.
    std::vector<RichItem> out;
    RichItems items(style, RichData::Of(doc));
    for (int i = 0; i < items.Count(); ++i)
        if (items.Item(i).kind != RichItemKind::Text)
            out.push_back(items.Item(i));
    return out;
}

TEST(ItemStream, OldMoviesLoadAsMoviesAndSaveUnderTheNewNumber)
{
    RegisterMlrRVItems();
    RichStyle style;
    QTextDocument doc;
    QTextCursor c(&doc);
    RichItem old = TMlrRVItemLibMovie(QStringLiteral("Old movie"), 0).item;
    old.styleNo = kMlrStyleLibMovieOld;
    InsertItem(style, c, old, false);
    // Saving does not convert the number: this stream still has to hold the old one, or the load
    // would have nothing to translate.
    const QByteArray stored = SaveStream(doc, style);

    QTextDocument loaded;
    RichStyle loadedStyle;
    LoadStream(stored, loaded, loadedStyle);
    ASSERT_EQ(Customs(loadedStyle, loaded).size(), 1u);
    EXPECT_EQ(Customs(loadedStyle, loaded)[0].styleNo, kMlrStyleLibMovie);
    // In CBOR -130 is 38 81 and -120 is 38 77.
    const QByteArray again = SaveStream(loaded, loadedStyle);
    // CBOR stores a negative number v as -1 - v after the byte 38: -130 becomes 129, hex 81, and
    // -120 becomes 119, hex 77. The search covers the whole stream, so the same two bytes in any
    // other place would count as well.
    EXPECT_TRUE(stored.contains(QByteArray::fromHex("3881")));
    EXPECT_TRUE(again.contains(QByteArray::fromHex("3877")));
    EXPECT_FALSE(again.contains(QByteArray::fromHex("3881")));
}

TEST(ItemStream, TocNumberKeepsItsTopicFieldsAndGifAliasLoadsAsGif)
{
    RegisterMlrRVItems();
    RichStyle style;
    QTextDocument doc;
    QTextCursor c(&doc);
    TMlrRVTocNumberItem toc(QStringLiteral("7"), 0);
    toc.SetTopicId(QStringLiteral("T7"));
    toc.SetTopicHelpId(QStringLiteral("setup"));
    toc.SetPageNumber(QStringLiteral("7"));
    InsertItem(style, c, toc.item, false);
    RichItem gif;
    gif.kind = RichItemKind::Picture;
    gif.styleNo = kPictureStyleNo;
    gif.name = kId;
    // No picture data is set, so the format has to be settled from this name alone.
    gif.picture.graphicClass = QStringLiteral("TJvGifImage");
    InsertItem(style, c, gif, false);

    QTextDocument loaded;
    RichStyle loadedStyle;
    LoadStream(SaveStream(doc, style), loaded, loadedStyle);
    const std::vector<RichItem> items = Customs(loadedStyle, loaded);
    ASSERT_EQ(items.size(), 2u);
    TMlrRVTocNumberItem back;
    // The loaded item is put into an empty wrapper, whose getters then find the topic fields. This
    // shows that the fields travel in the item and not in the object around it.
    back.item = items[0];
    EXPECT_EQ(back.TopicId(), QStringLiteral("T7"));
    EXPECT_EQ(back.TopicHelpId(), QStringLiteral("setup"));
    EXPECT_EQ(back.PageNumber(), QStringLiteral("7"));
    EXPECT_EQ(items[1].picture.graphicClass, QStringLiteral("GIF"));
}

using ItemsInLibrary = EditorWorld;

TEST_F(ItemsInLibrary, LoadingShowsCurrentCaptionsAndKeepsTheTextOfDeletedItems)
{
    RichStyle style;
    QTextDocument doc;
    QTextCursor c(&doc);
    // The captions stored for the first and fourth items, Old name and x, differ from the
    // library's ProductName, so a caption merely read back from the stream would fail below. The
    // third item's id has no library item, so its stored text is all there is to show.
    InsertItem(style, c, Made<TMlrRVItemLibVariable>(variable, QStringLiteral("Old name")), false);
    InsertItem(style, c, Made<TMlrRVItemLibSnippet>(snippet, QStringLiteral("Warning note")), false);
    InsertItem(style, c, Made<TMlrRVItemLibVariable>(missing, QStringLiteral("Gone variable")), false);
    // An item with a hyperlink tail looks its library item up by the id alone.
    InsertItem(style, c, Made<TMlrRVItemLibVariable>(variable + "#/topic|T1||\\#", QStringLiteral("x")), false);
    const QByteArray stream = SaveStream(doc, style);

    QTextDocument loaded;
    RichStyle loadedStyle;
    LoadStream(stream, loaded, loadedStyle);
    const std::vector<RichItem> items = Customs(loadedStyle, loaded);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, QStringLiteral("ProductName"));
    EXPECT_EQ(items[1].text, QStringLiteral("Warning note"));
    EXPECT_EQ(items[2].text, QStringLiteral("Gone variable"));
    EXPECT_EQ(items[3].text, QStringLiteral("ProductName"));

    // Not in the cache but still a row: the library gives the caption.
    w.cache->DeleteItems({variable});
    QTextDocument again;
    LoadStream(stream, again, loadedStyle);
    EXPECT_EQ(Customs(loadedStyle, again)[0].text, QStringLiteral("ProductName"));
}

TEST_F(ItemsInLibrary, HintsComeFromTheCacheAndMarkDeletedItems)
{
    TMlrRVItemLibVariable present;
    present.item = Made<TMlrRVItemLibVariable>(variable);
    EXPECT_EQ(present.GetHintText(), w.cache->GetItemFromCache(variable)->HintTitle);
    EXPECT_EQ(present.GetHintDescription(), QStringLiteral("Harbor Ledger"));
    EXPECT_EQ(present.GetVariableValue(), QStringLiteral("Harbor Ledger"));

    TMlrRVItemLibVariable gone;
    gone.item = Made<TMlrRVItemLibVariable>(missing);
    EXPECT_EQ(gone.GetHintText(), QStringLiteral("Associated library item has been deleted"));
    EXPECT_EQ(gone.GetHintDescription(), QStringLiteral("This item can safely be removed or replaced by another one"));

    FamilyGenerator report(TMlrGeneratorFamily::Report);
    // From here to the end of the test the report generator is the running one. The object that
    // announced the deletion a moment ago now gives no hints, so the context has to be looked up
    // at each call. The scope is declared after the generator and so ends before it.
    const TMlrGeneratorBase::TRunScope running(report);
    EXPECT_TRUE(gone.GetHintText().isEmpty());
    EXPECT_TRUE(gone.GetHintDescription().isEmpty());
}

TEST_F(ItemsInLibrary, SizesInTheEditorAndNoneInReports)
{
    const QFont font;
    struct Case {
        const char* name;
        RichItem item;
        QSizeF editor;
    };
    // The marker is measured in its own font, not in the one passed to Size, so the expected size
    // is worked out from this font's metrics.
    const QFont marker = TMlrRVItemConditional::MarkerFont();
    const QFontMetricsF m(marker);
    RichItem conditional = TMlrRVItemConditional(QStringLiteral("IF"), 0).item;
    conditional.tag = QStringLiteral("PDF");
    RichItem uncachedMovie = Made<TMlrRVItemLibMovie>(missing);
    // The conditional's box is as wide as IF PDF, the operation and the condition with a space
    // between, plus 6, and as high as the line plus 6. The movie that is not in the cache falls
    // back on 320 by 200. The invisible markers take no room even in the editor.
    const Case cases[] = {
        {"document", Made<TMlrRVItemLibDocument>(document), {320, 100}},
        {"HTML code", Made<TMlrRVItemLibHtmlCode>(html), {320, 100}},
        {"snippet", Made<TMlrRVItemLibSnippet>(snippet), {320, 100}},
        {"cached movie", Made<TMlrRVItemLibMovie>(movie), {240, 135}},
        {"movie not cached", uncachedMovie, {320, 200}},
        {"conditional", conditional, {m.horizontalAdvance(QStringLiteral("IF PDF")) + 6, m.height() + 6}},
        {"invisible", TMlrRVItemInvisible(QStringLiteral("T1"), 0).item, {0, 0}},
        {"topic beginner", TMlrRVItemInvisibleTopicBeginner(QStringLiteral("T1"), 0).item, {0, 0}},
        {"topic separator", TMlrRVItemInvisibleTopicSeparator(QStringLiteral("T1"), 0).item, {0, 0}},
        {"image map", TMlrRVItemImageMap(imageMap).item, {120, 80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Object(c.item)->Size(font), c.editor) << c.name;

    FamilyGenerator report(TMlrGeneratorFamily::Report);
    // Started only after the loop above, because it lasts until the end of the test and would turn
    // the editor sizes to zero.
    const TMlrGeneratorBase::TRunScope running(report);
    for (const Case& c : cases) {
        if (c.item.styleNo == kMlrStyleImageMap)
            continue; // a picture, shown in reports too
        EXPECT_EQ(Object(c.item)->Size(font), QSizeF(0, 0)) << c.name;
    }
}

TEST_F(ItemsInLibrary, OtherFamiliesAreNoReportContext)
{
    FamilyGenerator html(TMlrGeneratorFamily::Html);
    // A generator is running, but of the HTML family: a running generator alone must not be taken
    // for a report.
    const TMlrGeneratorBase::TRunScope running(html);
    EXPECT_FALSE(IsReportContext());
    EXPECT_EQ(Object(Made<TMlrRVItemLibDocument>(document))->Size(QFont()), QSizeF(320, 100));
    QTextDocument shownByReportView;
    // The HTML generator is still running here, so the property on the document is enough by
    // itself to make a report context.
    shownByReportView.setProperty(kMlrReportViewProperty, true);
    EXPECT_TRUE(IsReportContext(&shownByReportView));
}

// A failure here points to the fonts or the fontconfig rules of the machine rather than to the
// item code.
TEST(ItemFonts, ArialAndTahomaAreWhatFontconfigResolves)
{
    // The set-up installs Liberation Sans, Arial's metric-compatible face.
    EXPECT_TRUE(QFontInfo(TMlrRVItemConditional::MarkerFont()).family().startsWith(QStringLiteral("Liberation Sans")));
    EXPECT_EQ(QFontInfo(TMlrRVItemConditional::MarkerFont()).pointSize(), 10);
    EXPECT_TRUE(QFontInfo(QFont(QStringLiteral("Tahoma"))).family().startsWith(QStringLiteral("DejaVu Sans")));
}

TEST(NumberItems, ShowTheRunningReportGeneratorsPages)
{
    // The text given to the constructor must not be shown: the value comes from the running report
    // generator, and with none running the text is empty, not stale.
    TMlrRVPageNumberItem page(QStringLiteral("stale"), 0);
    TMlrRVTotalPagesNumberItem total(QStringLiteral("stale"), 0);
    EXPECT_TRUE(page.Text().isEmpty());
    EXPECT_TRUE(total.Text().isEmpty());
    {
        FamilyGenerator html(TMlrGeneratorFamily::Html);
        const TMlrGeneratorBase::TRunScope running(html);
        EXPECT_TRUE(page.Text().isEmpty());
    }
    // The page is counted from zero and the total is a plain count, so 4 and 9 are shown as page 5
    // of 9.
    FamilyGenerator report(TMlrGeneratorFamily::Report, 4, 9);
    const TMlrGeneratorBase::TRunScope running(report);
    EXPECT_EQ(page.Text(), QStringLiteral("5"));
    EXPECT_EQ(total.Text(), QStringLiteral("9"));
    const QFontMetricsF m{QFont()};
    // The width is that of the shown 5 in the font passed in, plus 4, so it follows the current
    // page and not the text stored in the item.
    EXPECT_EQ(page.Size(QFont()).width(), m.horizontalAdvance(QStringLiteral("5")) + 4);
}

// What the number items write to RTF and DOCX, as fields that show the running report's
// values; the invisible and conditional markers write nothing.
TEST(NumberItems, WriteTheirFieldsToRtfAndDocx)
{
    FamilyGenerator report(TMlrGeneratorFamily::Report, 4, 9);
    const TMlrGeneratorBase::TRunScope running(report);
    TMlrRVTocNumberItem toc(QStringLiteral("12"), 0);
    toc.SetTopicHelpId(QStringLiteral("intro"));
    toc.SetPageNumber(QStringLiteral("12"));
    const struct {
        const char* what;
        // The first two rows bind this reference to a temporary. Because the rows are
        // brace-initialised aggregates, those temporaries live as long as cases does; giving the
        // struct a constructor would end that and leave the references dangling.
        const mlr::richtext::RichCustomItem& item;
        const char* rtf;
        const char* instruction;
        const char* shown;
    } cases[] = {
        {"page", TMlrRVPageNumberItem(QString(), 0), "{\\field{\\*\\fldinst PAGE}{\\fldrslt 5}}", "PAGE  \\* Arabic  \\* MERGEFORMAT", "5"},
        {"total", TMlrRVTotalPagesNumberItem(QString(), 0), "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}",
         "NUMPAGES  \\* Arabic  \\* MERGEFORMAT", "9"},
        {"contents", toc, "{\\field{\\*\\fldinst PAGEREF _topic_intro \\\\h }{\\fldrslt 12}}",
         "PAGEREF _topic_intro \\h  \\* MERGEFORMAT ", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The RTF field pairs an instruction, which a word processor can evaluate again, with the
        // result shown until it does: PAGE with 5. The contents entry points to a bookmark whose
        // name is _topic_ followed by the help id.
        EXPECT_EQ(c.item.Rtf(), QByteArray(c.rtf));
        const auto docx = c.item.Docx();
        ASSERT_TRUE(docx);
        // The DOCX field comes in three parts: before opens it, carries the instruction and ends
        // with the separator, run is the text shown as its result, and after closes it. They form
        // a valid field only in this order.
        EXPECT_EQ(docx->before, QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\" /></w:r><w:r><w:instrText "
                                               "xml:space=\"preserve\">%1</w:instrText></w:r><w:r><w:fldChar "
                                               "w:fldCharType=\"separate\" /></w:r>")
                                    .arg(QLatin1String(c.instruction)));
        EXPECT_EQ(docx->run, QLatin1String(c.shown));
        EXPECT_EQ(docx->after, QStringLiteral("<w:r><w:fldChar w:fldCharType=\"end\" /></w:r>"));
    }
    EXPECT_EQ(TMlrRVItemInvisible(QStringLiteral("T1"), 0).Rtf(), QByteArray());
    EXPECT_EQ(TMlrRVItemConditional(QStringLiteral("IF"), 0).Rtf(), QByteArray());
    EXPECT_EQ(TMlrRVItemConditional(QStringLiteral("IF"), 0).Docx()->run, QString());
}

QImage Blank(int w, int h)
{
    // This format has no transparency, so pixel() gives opaque colours that can be compared with
    // qRgb directly. The fill is needed because a new QImage has undefined contents.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TEST_F(ItemsInLibrary, BoxesAreFramedAndFilledInTheirColours)
{
    struct Case {
        const char* name;
        RichItem item;
        QRgb line, fill;
    };
    // A deleted document differs from a present one in its frame alone; both have the same fill.
    const Case cases[] = {
        {"movie", Made<TMlrRVItemLibMovie>(movie), qRgb(0xC0, 0xC0, 0xC0), qRgb(0xEE, 0xEE, 0xEE)},
        {"document", Made<TMlrRVItemLibDocument>(document), qRgb(0x9B, 0xB3, 0xF1), qRgb(0xE8, 0xED, 0xF3)},
        {"HTML code", Made<TMlrRVItemLibHtmlCode>(html), qRgb(0xD4, 0xDC, 0xB0), qRgb(0xF5, 0xF6, 0xDE)},
        {"snippet", Made<TMlrRVItemLibSnippet>(snippet), qRgb(0xD9, 0x9B, 0xF1), qRgb(0xEE, 0xE8, 0xF3)},
        {"deleted document", Made<TMlrRVItemLibDocument>(missing), qRgb(0xF2, 0xB2, 0xB2), qRgb(0xE8, 0xED, 0xF3)},
    };
    for (const Case& c : cases) {
        const auto object = Object(c.item);
        const QSize size = object->Size(QFont()).toSize();
        QImage image = Blank(size.width() + 20, size.height() + 20);
        QPainter p(&image);
        object->Draw(p, QRectF(QPointF(10, 10), QSizeF(size)), QFont());
        p.end();
        // The box includes its last column and row: a document of 320 by 100 drawn at 10 reaches
        // to 329 and 109. The points sampled are two opposite corners and the middle of three
        // sides, so a right edge that is one pixel off is noticed.
        const int right = 10 + size.width() - 1, bottom = 10 + size.height() - 1;
        for (const QPoint& at : {QPoint(10, 10), QPoint(right, bottom), QPoint(10 + size.width() / 2, 10), QPoint(10, 10 + size.height() / 2),
                                 QPoint(right, 10 + size.height() / 2)})
            EXPECT_EQ(image.pixel(at), c.line) << c.name << " at " << at.x() << "," << at.y();
        EXPECT_EQ(image.pixel(14, 10 + size.height() / 2), c.fill) << c.name;
        EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255)) << c.name << ": nothing outside the box";
    }
}

TEST_F(ItemsInLibrary, DeletedVariableGetsTheRedFrameAndTheUnderlineStays)
{
    const auto gone = Object(Made<TMlrRVItemLibVariable>(missing, QStringLiteral("Gone")));
    const auto present = Object(Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName")));
    for (const auto* object : {gone.get(), present.get()}) {
        const QSize size = object->Size(QFont()).toSize();
        QImage image = Blank(size.width() + 10, size.height() + 10);
        QPainter p(&image);
        object->Draw(p, QRectF(QPointF(5, 5), QSizeF(size)), QFont());
        p.end();
        const bool deleted = object == gone.get();
        mlrtest::SaveArtifact(image, deleted ? QStringLiteral("editor_variable_deleted") : QStringLiteral("editor_variable"));
        // Comparing with deleted checks both directions: the corner is red for the missing
        // variable and must not be red for the present one.
        EXPECT_EQ(image.pixel(5, 5) == qRgb(255, 0, 0), deleted);
        // The zig-zag runs along the bottom of the text, in the three rows above its edge.
        const int bottom = 5 + size.height() - 1;
        int underline = 0, above = 0;
        for (int y = 5; y <= bottom; ++y)
            for (int x = 5; x < 5 + size.width(); ++x)
                if (image.pixel(x, y) == qRgb(0x99, 0x00, 0x99))
                    ++(y >= bottom - 3 ? underline : above);
        // The line runs over the whole width, so about one pixel for each column is expected. Half
        // of that leaves room for how the painter draws the slopes.
        EXPECT_GE(underline, size.width() / 2) << deleted;
        // Fails if the line is drawn too high, or if the text itself is painted in the underline's
        // colour.
        EXPECT_EQ(above, 0) << deleted;
    }
    EXPECT_EQ(dynamic_cast<TMlrRVItemBase*>(gone.get())->GetHintText(), QStringLiteral("Associated library item has been deleted"));
}

TEST_F(ItemsInLibrary, ConditionalMarkerColoursByState)
{
    TMlrRVItemConditional marker(QStringLiteral("IF"), 0);
    marker.SetCondition(QStringLiteral("PDF"));
    const QSize size = marker.Size(QFont()).toSize();
    const QRgb grey = qRgb(0x80, 0x80, 0x80);
    struct Case {
        TMlrRVItemConditional::TState state;
        QRgb pen, fill;
    };
    const QPalette palette = QGuiApplication::palette();
    // Hot changes the pen alone and Selected the fill alone; each keeps the other colour of the
    // normal state. The highlight is read from the palette because it depends on the desktop.
    const Case cases[] = {
        {TMlrRVItemConditional::TState::Normal, grey, qRgb(0xEE, 0xEE, 0xEE)},
        {TMlrRVItemConditional::TState::Hot, palette.color(QPalette::Highlight).rgb(), qRgb(0xEE, 0xEE, 0xEE)},
        {TMlrRVItemConditional::TState::Selected, grey, palette.color(QPalette::Highlight).rgb()},
    };
    for (const Case& c : cases) {
        QImage image = Blank(size.width() + 10, size.height() + 10);
        QPainter p(&image);
        marker.DrawAs(p, QRectF(QPointF(5, 5), QSizeF(size)), c.state);
        p.end();
        // The middle of the top edge belongs to the frame. The next sample, one column inside the
        // left edge and two rows above the last, is background beside the text.
        EXPECT_EQ(image.pixel(5 + size.width() / 2, 5), c.pen);
        EXPECT_EQ(image.pixel(6, 5 + size.height() - 3), c.fill);
        if (c.state == TMlrRVItemConditional::TState::Normal) {
            // One pixel in the exact colour is enough, since smoothing can blend the edges of the
            // letters with the background.
            bool red = false;
            for (int y = 5; y < 5 + size.height(); ++y)
                for (int x = 5; x < 5 + size.width(); ++x)
                    red = red || image.pixel(x, y) == qRgb(0xD5, 0x00, 0x36);
            EXPECT_TRUE(red) << "the text in #D50036";
        }
    }
}

// A document holding every item type, drawn as the editor lays it out; kept as an artefact.
TEST_F(ItemsInLibrary, DocumentWithEveryItemRendersOffscreen)
{
    RichStyle style;
    QTextDocument doc;
    // Has to be in place before the layout, as a text document asks the handler for the size and
    // the drawing of its embedded objects.
    InstallObjectHandler(doc);
    doc.setTextWidth(760);
    QTextCursor c(&doc);
    // Adds a run of text, by default in a new paragraph. The first run is the exception: an empty
    // document already has a paragraph, and another one would leave a blank line on top.
    auto text = [&](const QString& t, bool para = true) {
        RichItem run;
        run.text = t;
        run.newParagraph = para;
        InsertItem(style, c, run, para && !doc.isEmpty());
    };
    RichItem conditional = TMlrRVItemConditional(QStringLiteral("IF"), 0).item;
    conditional.tag = QStringLiteral("PDF,WORD");
    RichItem endif = TMlrRVItemConditional(QStringLiteral("ENDIF"), 0).item;
    TMlrRVTocNumberItem toc(QStringLiteral("12"), 0);
    text(QStringLiteral("Variables: "));
    InsertItem(style, c, Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName")), false);
    text(QStringLiteral(" and a deleted one: "), false);
    InsertItem(style, c, Made<TMlrRVItemLibVariable>(missing, QStringLiteral("Gone")), false);
    text(QStringLiteral("Conditional: "));
    InsertItem(style, c, conditional, false);
    text(QStringLiteral(" only in PDF and Word "), false);
    InsertItem(style, c, endif, false);
    text(QStringLiteral("Page "));
    InsertItem(style, c, TMlrRVPageNumberItem(QString(), 0).item, false);
    text(QStringLiteral(" of "), false);
    InsertItem(style, c, TMlrRVTotalPagesNumberItem(QString(), 0).item, false);
    text(QStringLiteral(", contents entry "), false);
    InsertItem(style, c, toc.item, false);
    text(QStringLiteral(", markers ["), false);
    InsertItem(style, c, TMlrRVItemInvisible(QStringLiteral("T1"), 0).item, false);
    InsertItem(style, c, TMlrRVItemInvisibleTopicBeginner(QStringLiteral("T1"), 0).item, false);
    InsertItem(style, c, TMlrRVItemInvisibleTopicSeparator(QStringLiteral("T1"), 0).item, false);
    InsertItem(style, c, TMlrRVItemLegacyV2Anchor(QStringLiteral("anchor"), 0).item, false);
    text(QStringLiteral("]"), false);
    // An empty run, used only for the paragraph it starts, so that the boxes begin on a line of
    // their own.
    text(QString());
    InsertItem(style, c, Made<TMlrRVItemLibMovie>(movie), false);
    InsertItem(style, c, Made<TMlrRVItemLibDocument>(document), false);
    InsertItem(style, c, Made<TMlrRVItemLibHtmlCode>(html), false);
    InsertItem(style, c, Made<TMlrRVItemLibSnippet>(snippet), false);
    InsertItem(style, c, Made<TMlrRVItemLibDocument>(missing), false);
    InsertItem(style, c, TMlrRVItemImageMap(imageMap).item, false);

    const QSize size = doc.size().toSize();
    QImage image = Blank(size.width(), size.height());
    QPainter p(&image);
    doc.drawContents(&p);
    p.end();
    EXPECT_FALSE(mlrtest::SaveArtifact(image, QStringLiteral("editor_items")).isEmpty());

    int found = 0;
    // The first five are the frame colours from the box test, in the same order, the fifth being
    // that of the deleted document. The sixth is the underline of the variables.
    for (QRgb colour : {qRgb(0xC0, 0xC0, 0xC0), qRgb(0x9B, 0xB3, 0xF1), qRgb(0xD4, 0xDC, 0xB0), qRgb(0xD9, 0x9B, 0xF1),
                        qRgb(0xF2, 0xB2, 0xB2), qRgb(0x99, 0x00, 0x99), qRgb(0x20, 0x40, 0xC0)}) {
        bool seen = false;
        for (int y = 0; y < image.height() && !seen; ++y)
            for (int x = 0; x < image.width() && !seen; ++x)
                seen = image.pixel(x, y) == colour;
        found += seen;
        EXPECT_TRUE(seen) << std::hex << colour;
    }
    // This number has to follow the length of the list above when a colour is added or removed.
    EXPECT_EQ(found, 7);
}

} // namespace
