/*
 * Gives the program's own rich-text items their sizes, painting, hints and HTML, RTF and DOCX
 * output, over the RichItem state that the document holds. RegisterMlrRVItems ties style numbers
 * to factories and has to run before the registry can create these items. A library placeholder
 * reduces its tag to an id, then asks the cache for caption, hint and movie size, and the library
 * or the editor helper for content. Page number items ask the running report generator on each
 * call instead of storing a number. The cache, library and helper globals may be null and are
 * tested before use, and IsReportContext() switches off the editor-only painting.
 */
#include "libs/editor/MlrRVItems.h"

#include "libs/content/MlrContentSeams.h"
#include "libs/content/TMlrGeneratorInfo.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/editor/MlrRVUtils.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/editor/TMlrGeneratorGraphic.h"
#include "libs/platform/html/MlrHtmlUtils.h"
#include "libs/platform/richtext/RichDocxWriter.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPolygon>
#include <QRegularExpression>

// Resource initialisers are declared at global scope, so this stays outside any namespace.
static void InitEditorIcons() { Q_INIT_RESOURCE(MlrEditorIcons); }

using mlr::richtext::RichItemKind;
using mlr::richtext::RichItemRegistry;

namespace {

// Texts are looked up in the translation context "MlrEditor", so the entries in the translation
// files must stand under that name.
QString Tr(const char* text) { return QCoreApplication::translate("MlrEditor", text); }

// "#/", as much as possible, then "\#".
const QRegularExpression& TailPattern()
{
    // The match is greedy and needs both ends: "42#/top\#" leaves "42" once the match is removed,
    // while "42#/top" without the closing "\#" doesn't match and stays whole as the id.
    static const QRegularExpression pattern(QStringLiteral("#/.*\\\\#"));
    return pattern;
}

// Captures what stands between the same two delimiters as TailPattern, through lookarounds, so
// capture 0 is the bare target: "42#/top\#" gives "top". The two patterns must change together, or
// the id and the target would be cut at different places.
const QRegularExpression& TargetPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?<=#/).*(?=\\\\#)"));
    return pattern;
}

// These names are the keys in item.extra under which the stream stores the table-of-contents
// fields. With a renamed key the values of documents already saved would no longer be found.
const QString kTopicIdProperty = QStringLiteral("mlrtopicid");
const QString kTopicHelpIdProperty = QStringLiteral("mlrtopichelpid");
const QString kPageNumberProperty = QStringLiteral("mlrpagenb");

// Null stands both for an id without an entry and for no cache at all; callers handle the two
// alike. The entry belongs to the cache, so the callers here use it at once and don't keep it.
const TMlrLibraryItemsCacheInfo* CacheEntry(const QString& anId)
{
    return MlrLibraryItemsCache ? MlrLibraryItemsCache->GetItemFromCache(anId) : nullptr;
}

// The icons of the placeholder boxes, until the action module's image list exists.
QPixmap Icon(int anIndex)
{
    // A QPixmap needs a running GUI application, so without one the icon is null and DrawFrame
    // paints the frame alone.
    if (QGuiApplication::instance() == nullptr)
        return {};
    // The static's initialiser runs the resource registration once, at the first icon; the comma
    // expression only turns that void call into a value that can be stored.
    static const bool initialised = (InitEditorIcons(), true);
    (void)initialised;
    // The index becomes part of the resource name: 33 gives ":/mlr/editor/icon33.png". A name that
    // isn't in the resources gives a null pixmap, which DrawFrame tests for.
    return QPixmap(QStringLiteral(":/mlr/editor/icon%1.png").arg(anIndex));
}

// The running report generator, or null.
const IMlrExportContext* RunningReportGenerator()
{
    // An export of another family counts as no report here, so page number items stay empty during
    // an HTML export, for example.
    const IMlrExportContext* generator = RunningExportContext();
    return generator && generator->Family() == TMlrGeneratorFamily::Report ? generator : nullptr;
}

// The factory uses the default constructor, so T needs one, and that constructor has to set the
// same style number as the one registered here.
template <class T>
void RegisterClass(int aStyleNo)
{
    RichItemRegistry::Global().Register(aStyleNo, [] { return std::make_unique<T>(); });
}

} // namespace

// Also serves as a marker value: the variable's Draw compares its hint with this text to recognise
// a deleted item. Both sides must therefore get it from this function.
QString MlrDeletedItemHint() { return Tr("Associated library item has been deleted"); }

// ---------------------------------------------------------------------------------------

TMlrRVItemBase::TMlrRVItemBase() { item.kind = RichItemKind::Custom; }

// Delegates to the default constructor first, so the item kind is Custom before the label is
// filled in. The style number is left to the derived class, which calls SetStyle in its own
// constructor.
TMlrRVItemBase::TMlrRVItemBase(const QString& aText, int aTextStyleNo) : TMlrRVItemBase()
{
    item.text = aText;
    item.textStyleNo = aTextStyleNo;
}

// The number written here is what the native stream stores and what the registry looks up on
// loading, so a derived constructor must end with its own number; a base constructor has already
// set another where classes are nested.
void TMlrRVItemBase::SetStyle(int aStyleNo) { item.styleNo = aStyleNo; }

QString TMlrRVItemBase::TagAsString(const QString& aTag)
{
    // QString::remove changes the string in place, hence the copy. A tag without a tail comes back
    // unchanged.
    QString result = aTag;
    return result.remove(TailPattern());
}

QString TMlrRVItemBase::TargetAsString(const QString& aTag)
{
    const QRegularExpressionMatch match = TargetPattern().match(aTag);
    // An empty result means either no tail or a tail with an empty target, as in "42#/\#"; IsJump
    // treats both as no hyperlink.
    return match.hasMatch() ? match.captured(0) : QString();
}

QString TMlrRVItemBase::GetTagAsString() const { return TagAsString(item.tag); }
QString TMlrRVItemBase::GetTargetAsString() const { return TargetAsString(item.tag); }

// The kind, the style number and item.extra aren't copied, so the receiver remains an item of its
// own class. A class that keeps more state in item.extra has to override this, as the
// table-of-contents item does.
void TMlrRVItemBase::Assign(const TMlrRVItemBase& aSource)
{
    item.text = aSource.item.text;
    item.tag = aSource.item.tag;
    item.name = aSource.item.name;
    item.textStyleNo = aSource.item.textStyleNo;
    item.linkTarget = aSource.item.linkTarget;
}

void TMlrRVItemBase::DrawFrame(QPainter& aCanvas, const QString& aTitle, const QString& aDescription, int X, int Y,
                               int aWidth, int anHeight, int anImgIdx, const QColor& aBackColor, const QColor& aLineColor,
                               TMlrFrameDrawStyle aDrawStyle)
{
    // Only an exact 0 is stopped here. The box's DrawAs passes its width and height less 1, so a
    // box 1 pixel wide paints nothing.
    if (aWidth == 0 || anHeight == 0)
        return;
    DrawLibraryItemFrame(aCanvas, aTitle, aDescription, X, Y, aWidth, anHeight, anImgIdx, aBackColor, aLineColor, aDrawStyle);
    // The icon is painted after the frame, so that the frame's fill can't cover it, and centred in
    // it: with a width of 319 and an icon 16 wide it starts at X + 151.
    const QPixmap icon = Icon(anImgIdx);
    if (!icon.isNull())
        aCanvas.drawPixmap(X + (aWidth - icon.width()) / 2, Y + (anHeight - icon.height()) / 2, icon);
}

// ---------------------------------------------------------------------------------------

void TMlrRVItemFromLib::AfterLoading()
{
    TMlrRVItemBase::AfterLoading();
    // The tag may carry a hyperlink tail, and the cache and the library know only the bare id.
    const QString id = GetTagAsString();
    QString caption;
    // The cache is asked first, and the library only for an id that the cache doesn't have. When
    // neither knows the id, the method returns before the text is touched, which keeps the stored
    // label.
    if (const TMlrLibraryItemsCacheInfo* entry = CacheEntry(id))
        caption = entry->Caption;
    else if (MlrLibraryItems && MlrLibraryItems->GetItemKind(id) != likUnset)
        caption = MlrLibraryItems->GetItemCaption(id);
    else
        return;
    if (caption != item.text)
        item.text = caption;
}

// Goes by the cache alone, without the fallback to the library that AfterLoading has, so it also
// answers true while no cache exists.
bool TMlrRVItemFromLib::IsDeleted() const { return CacheEntry(GetTagAsString()) == nullptr; }

// The report test comes before the lookup, so inside a report even an item without a cache entry
// gives no deleted-item hint.
QString TMlrRVItemFromLib::GetHintText() const
{
    if (IsReportContext())
        return QString();
    const TMlrLibraryItemsCacheInfo* entry = CacheEntry(GetTagAsString());
    return entry ? entry->HintTitle : MlrDeletedItemHint();
}

// Follows the same order as GetHintText, so title and description belong together: both come from
// the entry, or both are the texts for a deleted item.
QString TMlrRVItemFromLib::GetHintDescription() const
{
    if (IsReportContext())
        return QString();
    const TMlrLibraryItemsCacheInfo* entry = CacheEntry(GetTagAsString());
    return entry ? entry->HintDescription : Tr("This item can safely be removed or replaced by another one");
}

// ---------------------------------------------------------------------------------------

TMlrRVItemLibVariable::TMlrRVItemLibVariable() { SetStyle(kMlrStyleLibVariable); }
TMlrRVItemLibVariable::TMlrRVItemLibVariable(const QString& aText, int aTextStyleNo) : TMlrRVItemFromLib(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleLibVariable);
}

// Steps 2 pixels at a time, switching between bottom - 2 and bottom, then adds a last point
// exactly at the right edge. For left 0, right 9 and bottom 19 the points are (0,17), (2,19),
// (4,17), (6,19), (8,17) and (9,19).
QPolygon TMlrRVItemLibVariable::ZigZag(const QRect& aTextRect)
{
    constexpr int kMaxPoints = 1024;
    const int bottom = aTextRect.bottom();
    const int left = aTextRect.left();
    const int right = aTextRect.right();
    QPolygon points;
    // The loop stops at 1023 points, which leaves room for the closing one, so there are at most
    // 1024. In a wider rectangle the closing point is joined by one straight line. With right not
    // beyond left the loop adds nothing and only the closing point remains.
    for (int x = left, i = 0; x < right && points.size() < kMaxPoints - 1; x += 2, ++i)
        points << QPoint(x, i % 2 == 0 ? bottom - 2 : bottom);
    // The parity of the points so far continues the alternation, so the last stroke goes up or
    // down as the next one in the loop would have.
    points << QPoint(right, points.size() % 2 == 0 ? bottom - 2 : bottom);
    return points;
}

// Paints the label first and the editor's marks over it. In a report only the label remains, so
// the variable looks like ordinary text there.
void TMlrRVItemLibVariable::Draw(QPainter& painter, const QRectF& rect, const QFont& font) const
{
    if (state == mlr::richtext::RichItemState::Selected && !IsReportContext()) {
        // A label is no text to Qt, which highlights only text: the label does it itself.
        const QPalette palette = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
        // The pen and font are changed for this item only; without the save and restore they would
        // carry over to whatever is painted next with the same painter.
        painter.save();
        painter.fillRect(rect, palette.color(QPalette::Highlight));
        painter.setPen(palette.color(QPalette::HighlightedText));
        painter.setFont(font);
        painter.drawText(rect, Qt::AlignCenter, Text());
        painter.restore();
    } else {
        TMlrRVItemFromLib::Draw(painter, rect, font);
    }
    if (IsReportContext())
        return;
    painter.save();
    // A rectangle drawn with a 1 pixel pen reaches one pixel past its width and height. Taking 1
    // off both keeps the red frame inside the item, where a repaint of the item also clears it.
    const QRect r = rect.toAlignedRect().adjusted(0, 0, -1, -1);
    painter.setPen(QPen(QColor(0x99, 0x00, 0x99), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(ZigZag(r));
    // The red frame goes over the zigzag and marks a variable whose id has no cache entry.
    if (GetHintText() == MlrDeletedItemHint()) {
        painter.setPen(QPen(QColor(0xFF, 0x00, 0x00), 1));
        painter.drawRect(r);
    }
    painter.restore();
}

// The value comes from the library and not from the cache or the label, so it can differ from the
// text shown. Without a library it is empty.
QString TMlrRVItemLibVariable::GetVariableValue() const
{
    return MlrLibraryItems ? MlrLibraryItems->GetItemContentAsText(GetTagAsString()) : QString();
}

// ---------------------------------------------------------------------------------------

QSizeF TMlrRVItemLibBox::Size(const QFont&) const
{
    // The box takes no room in a report, so the text around it closes up. DrawAs makes the same
    // test, and the two must agree, or a box would be painted over its neighbours.
    if (IsReportContext())
        return {0, 0};
    return BoxSize();
}

// The hint texts double as the title and description in the frame, so a deleted item shows its
// notice in the box itself. The colours and icon come from the derived class.
void TMlrRVItemLibBox::DrawAs(QPainter& painter, const QRectF& rect, TMlrFrameDrawStyle aStyle) const
{
    if (IsReportContext())
        return;
    const QRect r = rect.toRect();
    // The box's right and bottom lines lie on its last pixel.
    DrawFrame(painter, GetHintText(), GetHintDescription(), r.x(), r.y(), r.width() - 1, r.height() - 1, IconIndex(),
              FillColor(), LineColor(), aStyle);
}

void TMlrRVItemLibBox::Draw(QPainter& painter, const QRectF& rect, const QFont&) const
{
    // Boxes have no look of their own for the hot state: it is painted as normal.
    DrawAs(painter, rect, state == mlr::richtext::RichItemState::Selected ? TMlrFrameDrawStyle::Selected : TMlrFrameDrawStyle::Normal);
}

TMlrRVItemLibMovie::TMlrRVItemLibMovie() { SetStyle(kMlrStyleLibMovie); }
TMlrRVItemLibMovie::TMlrRVItemLibMovie(const QString& aText, int aTextStyleNo) : TMlrRVItemLibBox(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleLibMovie);
}

QSize TMlrRVItemLibMovie::BoxSize() const
{
    const TMlrLibraryItemsCacheInfo* entry = CacheEntry(GetTagAsString());
    return entry ? QSize(entry->Width, entry->Height) : QSize(320, 200);
}

std::optional<QString> TMlrRVItemLibMovie::Html(bool) const
{
    // Without the helper the result is an empty string and not an empty optional, so the item
    // still gives an answer of its own: no markup.
    return MlrEditorHelper ? MlrEditorHelper->MovieHtml(GetTagAsString()) : QString();
}

TMlrRVItemLibDocument::TMlrRVItemLibDocument() { SetStyle(kMlrStyleLibDocument); }
TMlrRVItemLibDocument::TMlrRVItemLibDocument(const QString& aText, int aTextStyleNo) : TMlrRVItemLibBox(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleLibDocument);
}

TMlrRVItemLibHtmlCode::TMlrRVItemLibHtmlCode() { SetStyle(kMlrStyleLibHtmlCode); }
TMlrRVItemLibHtmlCode::TMlrRVItemLibHtmlCode(const QString& aText, int aTextStyleNo) : TMlrRVItemLibBox(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleLibHtmlCode);
}

// The content is passed on as it is stored, without escaping, because it is markup already;
// escaping it would show the tags as text on the page.
std::optional<QString> TMlrRVItemLibHtmlCode::Html(bool) const
{
    return MlrLibraryItems ? MlrLibraryItems->GetItemContentAsText(GetTagAsString()) : QString();
}

TMlrRVItemLibSnippet::TMlrRVItemLibSnippet() { SetStyle(kMlrStyleLibSnippet); }
TMlrRVItemLibSnippet::TMlrRVItemLibSnippet(const QString& aText, int aTextStyleNo) : TMlrRVItemLibBox(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleLibSnippet);
}

// ---------------------------------------------------------------------------------------

TMlrRVItemInvisible::TMlrRVItemInvisible() { SetStyle(kMlrStyleInvisible); }
TMlrRVItemInvisible::TMlrRVItemInvisible(const QString& aText, int aTextStyleNo) : TMlrRVItemBase(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleInvisible);
}

TMlrRVItemInvisibleTopicBeginner::TMlrRVItemInvisibleTopicBeginner() { SetStyle(kMlrStyleInvisibleTopicBeginner); }
TMlrRVItemInvisibleTopicBeginner::TMlrRVItemInvisibleTopicBeginner(const QString& aText, int aTextStyleNo)
    : TMlrRVItemInvisible(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleInvisibleTopicBeginner);
}

TMlrRVItemInvisibleTopicSeparator::TMlrRVItemInvisibleTopicSeparator() { SetStyle(kMlrStyleInvisibleTopicSeparator); }
TMlrRVItemInvisibleTopicSeparator::TMlrRVItemInvisibleTopicSeparator(const QString& aText, int aTextStyleNo)
    : TMlrRVItemInvisible(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleInvisibleTopicSeparator);
}

// ---------------------------------------------------------------------------------------

TMlrRVItemConditional::TMlrRVItemConditional() { SetStyle(kMlrStyleConditional); }
// The base gets an empty text because the operation goes in through SetOperation, which turns it
// to upper case: "if" is kept as "IF". The condition isn't set here; it needs a SetCondition call
// of its own.
TMlrRVItemConditional::TMlrRVItemConditional(const QString& aText, int aTextStyleNo) : TMlrRVItemBase(QString(), aTextStyleNo)
{
    SetStyle(kMlrStyleConditional);
    SetOperation(aText);
}

// Size and DrawAs both take their metrics from this font. If only one of them changed, the text
// would no longer fit the box measured for it.
QFont TMlrRVItemConditional::MarkerFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    return font;
}

// This is also the text painted in the marker, so its length decides the marker's width. With no
// condition set it still ends in the space.
QString TMlrRVItemConditional::GetHintText() const { return Operation() + QLatin1Char(' ') + Condition(); }

QSizeF TMlrRVItemConditional::Size(const QFont&) const
{
    if (IsReportContext())
        return {0, 0};
    const QFontMetricsF metrics(MarkerFont());
    // The 6 extra pixels are the margins around the text, 3 of them to its left: a text 50 wide
    // and 16 high gives a box of 56 by 22.
    return {metrics.horizontalAdvance(GetHintText()) + 6, metrics.height() + 6};
}

// Hot changes only the border colour, while selected changes fill and text and keeps the grey
// border. The state is a parameter, so a caller can paint a state other than the item's own.
void TMlrRVItemConditional::DrawAs(QPainter& painter, const QRectF& rect, TState aState) const
{
    if (IsReportContext())
        return;
    painter.save();
    const QPalette palette = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
    const QColor grey(0x80, 0x80, 0x80);
    QColor pen = grey, fill(0xEE, 0xEE, 0xEE), text(0xD5, 0x00, 0x36);
    if (aState == TState::Selected) {
        fill = palette.color(QPalette::Highlight);
        text = palette.color(QPalette::HighlightedText);
    } else if (aState == TState::Hot) {
        pen = palette.color(QPalette::Highlight);
    }
    const QFont font = MarkerFont();
    painter.setFont(font);
    painter.setPen(pen);
    painter.setBrush(fill);
    // One pixel comes off the right and bottom, so that the outline's pen stays inside the item's
    // rectangle.
    const QRectF box = rect.adjusted(0, 0, -1, -1);
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(text);
    const QFontMetricsF metrics(font);
    // Drawing at a point places the baseline there, so the ascent is added to get from the top of
    // the box to it. The 3 pixels on the left match the margin that Size allows for.
    painter.drawText(QPointF(rect.x() + 3, rect.y() + 2 + metrics.ascent()), GetHintText());
    painter.restore();
}

void TMlrRVItemConditional::Draw(QPainter& painter, const QRectF& rect, const QFont&) const
{
    using mlr::richtext::RichItemState;
    DrawAs(painter, rect, state == RichItemState::Selected ? TState::Selected : state == RichItemState::Hot ? TState::Hot : TState::Normal);
}

// ---------------------------------------------------------------------------------------

TMlrRVTocNumberItem::TMlrRVTocNumberItem() { SetStyle(kMlrStyleTocNumber); }
TMlrRVTocNumberItem::TMlrRVTocNumberItem(const QString& aText, int aTextStyleNo) : TMlrRVNumberItem(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleTocNumber);
}

// The three fields live in item.extra and not in members, so they go with the item state into the
// stream. A field that was never set reads as an empty string.
QString TMlrRVTocNumberItem::TopicId() const { return item.extra.value(kTopicIdProperty).toString(); }
void TMlrRVTocNumberItem::SetTopicId(const QString& aValue) { item.extra.insert(kTopicIdProperty, aValue); }
QString TMlrRVTocNumberItem::TopicHelpId() const { return item.extra.value(kTopicHelpIdProperty).toString(); }
void TMlrRVTocNumberItem::SetTopicHelpId(const QString& aValue) { item.extra.insert(kTopicHelpIdProperty, aValue); }
QString TMlrRVTocNumberItem::PageNumber() const { return item.extra.value(kPageNumberProperty).toString(); }
void TMlrRVTocNumberItem::SetPageNumber(const QString& aValue) { item.extra.insert(kPageNumberProperty, aValue); }

void TMlrRVTocNumberItem::Assign(const TMlrRVItemBase& aSource)
{
    TMlrRVNumberItem::Assign(aSource);
    // The three fields exist only on this class. From any other source just the label is taken
    // over, and the values already here are kept, not cleared.
    if (const auto* toc = dynamic_cast<const TMlrRVTocNumberItem*>(&aSource)) {
        SetTopicId(toc->TopicId());
        SetTopicHelpId(toc->TopicHelpId());
        SetPageNumber(toc->PageNumber());
    }
}

TMlrRVPageNumberItem::TMlrRVPageNumberItem() { SetStyle(kMlrStylePageNumber); }
TMlrRVPageNumberItem::TMlrRVPageNumberItem(const QString& aText, int aTextStyleNo) : TMlrRVNumberItem(aText, aTextStyleNo)
{
    SetStyle(kMlrStylePageNumber);
}

// Measuring and painting go through the text, so both always show the current page.
QString TMlrRVPageNumberItem::Text() const
{
    // The generator counts pages from 0 and the reader from 1: a current page of 0 shows as "1".
    const IMlrExportContext* generator = RunningReportGenerator();
    return generator ? QString::number(generator->CurrentPageNumber() + 1) : QString();
}

TMlrRVTotalPagesNumberItem::TMlrRVTotalPagesNumberItem() { SetStyle(kMlrStyleTotalPagesNumber); }
TMlrRVTotalPagesNumberItem::TMlrRVTotalPagesNumberItem(const QString& aText, int aTextStyleNo)
    : TMlrRVNumberItem(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleTotalPagesNumber);
}

QString TMlrRVTotalPagesNumberItem::Text() const
{
    // The total is a count and not an index, so it gets no + 1 as the current page does.
    const IMlrExportContext* generator = RunningReportGenerator();
    return generator ? QString::number(generator->TotalPageNumber()) : QString();
}

namespace {

// RTF text in ASCII: the RTF specials escaped, anything beyond ASCII as \uN with "?".
QByteArray RtfText(const QString& aText)
{
    QByteArray out;
    for (const QChar c : aText) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}')
            out += '\\' + QByteArray(1, char(u));
        else if (u >= 0x20 && u < 0x80)
            out += char(u);
        else
            out += "\\u" + QByteArray::number(static_cast<short>(u)) + '?';
    }
    return out;
}

// Only the result is escaped here. The instruction goes in as it is, because it may hold RTF of
// its own, so the caller must escape names and double the backslashes of field switches.
QByteArray RtfField(const QByteArray& anInstruction, const QString& aResult)
{
    return "{\\field{\\*\\fldinst " + anInstruction + "}{\\fldrslt " + RtfText(aResult) + "}}";
}

// A field in WordprocessingML: its begin, instruction and separator before the run that
// shows the result, its end after it.
mlr::richtext::RichCustomItem::DocxRun DocxField(const QString& anInstruction, const QString& aResult)
{
    // The instruction is escaped for XML here, so callers pass it plain, with single backslashes
    // in its switches.
    return {QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\" /></w:r>"
                           "<w:r><w:instrText xml:space=\"preserve\">%1</w:instrText></w:r>"
                           "<w:r><w:fldChar w:fldCharType=\"separate\" /></w:r>")
                .arg(anInstruction.toHtmlEscaped()),
            aResult, QStringLiteral("<w:r><w:fldChar w:fldCharType=\"end\" /></w:r>")};
}

// In the form the writers give the bookmark, so the field finds it.
QString TopicBookmark(const QString& aHelpId) { return mlr::richtext::WordBookmarkName(QStringLiteral("_topic_") + aHelpId); }

} // namespace

std::optional<QByteArray> TMlrRVTocNumberItem::Rtf() const
{
    // The four backslashes in the source are two in the RTF, which a reader takes as one literal
    // backslash, so the field gets the switch \h. The shown result is the stored page number,
    // which stands until the word processor updates the field.
    return RtfField("PAGEREF " + RtfText(TopicBookmark(TopicHelpId())) + " \\\\h ", PageNumber());
}

std::optional<TMlrRVItemBase::DocxRun> TMlrRVTocNumberItem::Docx() const
{
    // The switch has a single backslash here, since XML doesn't treat it specially. The bookmark
    // name comes from the same function as in Rtf, so both formats point to the same topic.
    return DocxField(QStringLiteral("PAGEREF %1 \\h  \\* MERGEFORMAT ").arg(TopicBookmark(TopicHelpId())), PageNumber());
}

// Text() is empty when no report generator runs; the field is still written, and the word
// processor fills in its own page number when it updates it.
std::optional<QByteArray> TMlrRVPageNumberItem::Rtf() const { return RtfField("PAGE", Text()); }
std::optional<TMlrRVItemBase::DocxRun> TMlrRVPageNumberItem::Docx() const
{
    return DocxField(QStringLiteral("PAGE  \\* Arabic  \\* MERGEFORMAT"), Text());
}

std::optional<QByteArray> TMlrRVTotalPagesNumberItem::Rtf() const { return RtfField("NUMPAGES", Text()); }
std::optional<TMlrRVItemBase::DocxRun> TMlrRVTotalPagesNumberItem::Docx() const
{
    return DocxField(QStringLiteral("NUMPAGES  \\* Arabic  \\* MERGEFORMAT"), Text());
}

// ---------------------------------------------------------------------------------------

TMlrRVItemImageMap::TMlrRVItemImageMap() { SetStyle(kMlrStyleImageMap); }
TMlrRVItemImageMap::TMlrRVItemImageMap(const QString& anItemId)
{
    SetStyle(kMlrStyleImageMap);
    // The tag serves the picture lookup through GetTagAsString. The label text isn't set, and
    // Text() is empty for this class anyway.
    item.tag = item.name = anItemId;
}

// The picture is the library item's, through the generator's placeholder: it records the
// size once and loads the pixels only to draw them.
QSizeF TMlrRVItemImageMap::Size(const QFont&) const
{
    TMlrGeneratorGraphic graphic;
    graphic.SetAssociatedLibItemId(GetTagAsString());
    return graphic.Size();
}

void TMlrRVItemImageMap::Draw(QPainter& painter, const QRectF& rect, const QFont&) const
{
    // A graphic is made for each call and holds only the id, so nothing has to be refreshed here
    // when the library item changes.
    TMlrGeneratorGraphic graphic;
    graphic.SetAssociatedLibItemId(GetTagAsString());
    graphic.Draw(painter, rect);
    // The frame appears in the editor only, dotted for hot and solid for selected. The picture
    // itself is painted in reports too, unlike the library boxes.
    if (state != mlr::richtext::RichItemState::Normal && !IsReportContext()) {
        const QPalette palette = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
        painter.save();
        painter.setPen(QPen(palette.color(QPalette::Highlight), 2, state == mlr::richtext::RichItemState::Hot ? Qt::DotLine : Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its line, so an inset of 1 makes its outer edge meet
        // the item's edge without crossing it.
        painter.drawRect(rect.adjusted(1, 1, -1, -1));
        painter.restore();
    }
}

std::optional<QString> TMlrRVItemImageMap::Html(bool xhtml) const
{
    return MlrEditorHelper ? MlrEditorHelper->ImageMapHtml(item, xhtml) : QString();
}

TMlrRVItemLegacyV2Anchor::TMlrRVItemLegacyV2Anchor() { SetStyle(kMlrStyleLegacyV2Anchor); }
TMlrRVItemLegacyV2Anchor::TMlrRVItemLegacyV2Anchor(const QString& aText, int aTextStyleNo) : TMlrRVItemBase(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleLegacyV2Anchor);
}

TMlrRVItemHtmlSepar::TMlrRVItemHtmlSepar() { SetStyle(kMlrStyleHtmlSepar); }
TMlrRVItemHtmlSepar::TMlrRVItemHtmlSepar(const QString& aText, int aTextStyleNo) : TMlrRVItemBase(aText, aTextStyleNo)
{
    SetStyle(kMlrStyleHtmlSepar);
}

std::optional<QString> TMlrRVItemHtmlSepar::Html(bool) const
{
    // Both values go through a single arg call, which fills the places in one pass; with two
    // chained calls, a "%1" or "%2" inside a topic id could be taken for a place marker. The text
    // is escaped because it stands in an attribute.
    const QString html = QStringLiteral("<br class=\"%1\" id=\"%2\"/>").arg(QStringLiteral("_MlrHtmlSepar"), mlr::HTMLEscape(item.text));
    IMlrExportContext* generator = RunningExportContext();
    // Producing the HTML also changes the generator, so separators must be written in document
    // order. The last 3 characters are the marker: "T12-CS" makes "T12" the current topic, and so
    // does "T12-CE".
    if (generator && generator->Family() == TMlrGeneratorFamily::Html)
        generator->Info().SetCurrentTopic(item.text.left(item.text.size() - 3));
    return html;
}

// ---------------------------------------------------------------------------------------

void RegisterMlrRVItems()
{
    // Each number here has to be the one that the class sets in its constructor. With a mismatch,
    // a saved item would load as another class. A new item class needs its line here, or the
    // registry can't create it.
    RegisterClass<TMlrRVItemLibVariable>(kMlrStyleLibVariable);
    RegisterClass<TMlrRVItemLibMovie>(kMlrStyleLibMovie);
    RegisterClass<TMlrRVItemLibDocument>(kMlrStyleLibDocument);
    RegisterClass<TMlrRVItemLibHtmlCode>(kMlrStyleLibHtmlCode);
    RegisterClass<TMlrRVItemLibSnippet>(kMlrStyleLibSnippet);
    RegisterClass<TMlrRVItemInvisible>(kMlrStyleInvisible);
    RegisterClass<TMlrRVItemInvisibleTopicBeginner>(kMlrStyleInvisibleTopicBeginner);
    RegisterClass<TMlrRVItemInvisibleTopicSeparator>(kMlrStyleInvisibleTopicSeparator);
    RegisterClass<TMlrRVItemConditional>(kMlrStyleConditional);
    RegisterClass<TMlrRVTocNumberItem>(kMlrStyleTocNumber);
    RegisterClass<TMlrRVPageNumberItem>(kMlrStylePageNumber);
    RegisterClass<TMlrRVTotalPagesNumberItem>(kMlrStyleTotalPagesNumber);
    RegisterClass<TMlrRVItemImageMap>(kMlrStyleImageMap);
    RegisterClass<TMlrRVItemLegacyV2Anchor>(kMlrStyleLegacyV2Anchor);
    RegisterClass<TMlrRVItemHtmlSepar>(kMlrStyleHtmlSepar);
    // Older documents stored movies under -130; they load, and are saved again, as -120.
    RichItemRegistry::Global().RegisterAlias(kMlrStyleLibMovieOld, kMlrStyleLibMovie);
}

QString MlrOwnItemHint(const mlr::richtext::RichItem& anItem)
{
    // Other kinds are turned away before the registry is asked, so no object is created for
    // ordinary text or pictures.
    if (anItem.kind != mlr::richtext::RichItemKind::Custom)
        return QString();
    // The behaviour object is a temporary made from the item's state, just to ask for its hints;
    // the document's item isn't changed.
    const auto object = mlr::richtext::RichItemRegistry::Global().Create(anItem);
    const auto* own = dynamic_cast<const TMlrRVItemBase*>(object.get());
    // The cast gives null for a custom item of another family and when there is no object. An own
    // item without hints, such as an invisible marker, gives just CR LF, so a caller can't test
    // for an empty string to find out whether there is a hint.
    return own ? own->GetHintText() + QStringLiteral("\r\n") + own->GetHintDescription() : QString();
}
