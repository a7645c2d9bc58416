#pragma once
// The program's own rich-text items: placeholders of library items (variables, movies,
// documents, HTML code, snippets, image maps), conditional section markers, page number
// fields and the invisible topic markers of merged documents. Each class is a behaviour
// over the item state the document holds (RichItem); the style number is what the native
// stream stores, so documents of every version load with the same classes.
//
// Item tag of library-based items: the library item id, optionally followed by a
// hyperlink tail "#/" + target + "\#". Only variables receive a tail.
//
// Inside a report (a report view's document, or while a report generator runs) the
// placeholders and markers take no room and paint nothing.
//
// HTML: HTML code items their content verbatim, movies and image maps their elements
// (through the editor helper, which decides where their files go), the HTML export's
// separator its break; variables, documents and snippets their label; invisible,
// conditional and number items nothing. RTF and DOCX come with those writers.

#include "libs/content/MlrLibraryItemFrame.h"
#include "libs/platform/richtext/RichDocument.h"

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;

// Style numbers.
constexpr int kMlrStyleLibVariable = -210;
constexpr int kMlrStyleLibMovie = -120;
constexpr int kMlrStyleLibMovieOld = -130; // stored movies of older documents
constexpr int kMlrStyleLibDocument = -90;
constexpr int kMlrStyleLibHtmlCode = -50;
constexpr int kMlrStyleLibSnippet = -230;
constexpr int kMlrStyleInvisible = -270;
constexpr int kMlrStyleInvisibleTopicBeginner = -280;
constexpr int kMlrStyleInvisibleTopicSeparator = -290;
constexpr int kMlrStyleConditional = -170;
constexpr int kMlrStyleTocNumber = -310;
constexpr int kMlrStylePageNumber = -330;
constexpr int kMlrStyleTotalPagesNumber = -350;
constexpr int kMlrStyleImageMap = -390;
constexpr int kMlrStyleLegacyV2Anchor = -250;
// The HTML export's separator lives only in its temporary document and is never stored.
constexpr int kMlrStyleHtmlSepar = -5;

// The hint of an item whose library item no longer exists.
QString MlrDeletedItemHint();

class TMlrRVItemBase : public mlr::richtext::RichCustomItem {
public:
    // Create: the state comes from the stream. CreateEx: a new item with its label.
    TMlrRVItemBase();
    TMlrRVItemBase(const QString& aText, int aTextStyleNo);

    virtual QString GetHintText() const { return QString(); }
    virtual QString GetHintDescription() const { return QString(); }
    // The placeholder box of a library item; nothing when the width or height is 0.
    static void DrawFrame(QPainter& aCanvas, const QString& aTitle, const QString& aDescription, int X, int Y,
                          int aWidth, int anHeight, int anImgIdx, const QColor& aBackColor, const QColor& aLineColor,
                          TMlrFrameDrawStyle aDrawStyle);

    // The library item id: the tag without its hyperlink tail.
    QString GetTagAsString() const;
    // The hyperlink target of the tail; empty without one.
    QString GetTargetAsString() const;
    static QString TagAsString(const QString& aTag);
    static QString TargetAsString(const QString& aTag);

    // Copies the label: text, tag, name, text style and link.
    virtual void Assign(const TMlrRVItemBase& aSource);

protected:
    void SetStyle(int aStyleNo);
};

class TMlrRVItemFromLib : public TMlrRVItemBase {
public:
    using TMlrRVItemBase::TMlrRVItemBase;
    // The label shows the library item's current caption. An item whose library item is
    // gone keeps its stored text: the deleted-item hint marks it, and the text is the only
    // sign of what it was.
    void AfterLoading() override;
    QString GetHintText() const override;
    QString GetHintDescription() const override;
    bool IsDeleted() const;
};

class TMlrRVItemLibVariable : public TMlrRVItemFromLib {
public:
    TMlrRVItemLibVariable();
    TMlrRVItemLibVariable(const QString& aText, int aTextStyleNo);
    void Draw(QPainter& painter, const QRectF& rect, const QFont& font) const override;
    // The variable's value: its content as text (system variables: their current value).
    QString GetVariableValue() const;
    // The item behaves as a hyperlink exactly when its tag has a target.
    bool IsJump() const { return !GetTargetAsString().isEmpty(); }
    // The underline's points along the bottom of a text rectangle.
    static QPolygon ZigZag(const QRect& aTextRect);
};

// Movies, documents, HTML code and snippets: a box with the item's hint.
class TMlrRVItemLibBox : public TMlrRVItemFromLib {
public:
    using TMlrRVItemFromLib::TMlrRVItemFromLib;
    bool IsLabel() const override { return false; }
    QSizeF Size(const QFont& font) const override;
    void Draw(QPainter& painter, const QRectF& rect, const QFont& font) const override;
    void DrawAs(QPainter& painter, const QRectF& rect, TMlrFrameDrawStyle aStyle) const;
    virtual QSize BoxSize() const { return {320, 100}; }
    virtual QColor LineColor() const = 0;
    virtual QColor FillColor() const = 0;
    virtual int IconIndex() const = 0;
    // A placeholder stands for content it doesn't hold: no plain text.
    QString Text() const override { return QString(); }
};

class TMlrRVItemLibMovie : public TMlrRVItemLibBox {
public:
    TMlrRVItemLibMovie();
    TMlrRVItemLibMovie(const QString& aText, int aTextStyleNo);
    // The cached movie size, 320 x 200 when the item isn't cached.
    QSize BoxSize() const override;
    QColor LineColor() const override { return QColor(0xC0, 0xC0, 0xC0); }
    QColor FillColor() const override { return QColor(0xEE, 0xEE, 0xEE); }
    int IconIndex() const override { return 33; }
    // The movie element, only while an HTML-based generator runs.
    std::optional<QString> Html(bool xhtml) const override;
};

class TMlrRVItemLibDocument : public TMlrRVItemLibBox {
public:
    TMlrRVItemLibDocument();
    TMlrRVItemLibDocument(const QString& aText, int aTextStyleNo);
    QColor LineColor() const override { return QColor(0x9B, 0xB3, 0xF1); }
    QColor FillColor() const override { return QColor(0xE8, 0xED, 0xF3); }
    int IconIndex() const override { return 29; }
};

class TMlrRVItemLibHtmlCode : public TMlrRVItemLibBox {
public:
    TMlrRVItemLibHtmlCode();
    TMlrRVItemLibHtmlCode(const QString& aText, int aTextStyleNo);
    QColor LineColor() const override { return QColor(0xD4, 0xDC, 0xB0); }
    QColor FillColor() const override { return QColor(0xF5, 0xF6, 0xDE); }
    int IconIndex() const override { return 31; }
    std::optional<QString> Html(bool xhtml) const override;
};

class TMlrRVItemLibSnippet : public TMlrRVItemLibBox {
public:
    TMlrRVItemLibSnippet();
    TMlrRVItemLibSnippet(const QString& aText, int aTextStyleNo);
    QColor LineColor() const override { return QColor(0xD9, 0x9B, 0xF1); }
    QColor FillColor() const override { return QColor(0xEE, 0xE8, 0xF3); }
    int IconIndex() const override { return 25; }
};

// A marker of no size that paints nothing and has no plain text.
class TMlrRVItemInvisible : public TMlrRVItemBase {
public:
    TMlrRVItemInvisible();
    TMlrRVItemInvisible(const QString& aText, int aTextStyleNo);
    QSizeF Size(const QFont& font) const override { return {0, 0}; }
    void Draw(QPainter&, const QRectF&, const QFont&) const override {}
    QString Text() const override { return QString(); }
    std::optional<QString> Html(bool) const override { return QString(); }
    std::optional<QByteArray> Rtf() const override { return QByteArray(); }
    std::optional<DocxRun> Docx() const override { return DocxRun{}; }
};

// The start of a topic in a merged report document; its text is the topic id.
class TMlrRVItemInvisibleTopicBeginner : public TMlrRVItemInvisible {
public:
    TMlrRVItemInvisibleTopicBeginner();
    TMlrRVItemInvisibleTopicBeginner(const QString& aText, int aTextStyleNo);
};

// The end of a topic in a merged document; its text is the topic id.
class TMlrRVItemInvisibleTopicSeparator : public TMlrRVItemInvisible {
public:
    TMlrRVItemInvisibleTopicSeparator();
    TMlrRVItemInvisibleTopicSeparator(const QString& aText, int aTextStyleNo);
};

// A conditional section marker: the operation is the label, the condition the tag, both
// upper case.
class TMlrRVItemConditional : public TMlrRVItemBase {
public:
    enum class TState { Normal, Hot, Selected };
    TMlrRVItemConditional();
    TMlrRVItemConditional(const QString& aText, int aTextStyleNo);
    QString Operation() const { return item.text; }
    void SetOperation(const QString& aValue) { item.text = aValue.toUpper(); }
    QString Condition() const { return item.tag; }
    void SetCondition(const QString& aValue) { item.tag = aValue.toUpper(); }
    // The operation, a space and the condition.
    QString GetHintText() const override;
    QSizeF Size(const QFont& font) const override;
    void Draw(QPainter& painter, const QRectF& rect, const QFont& font) const override;
    void DrawAs(QPainter& painter, const QRectF& rect, TState aState) const;
    // Arial 10 regular, whatever the text style says.
    static QFont MarkerFont();
    // A marker has no text of its own in plain-text output.
    QString Text() const override { return QString(); }
    void Print(QPainter&, const QRectF&, const QFont&) const override {}
    std::optional<QString> Html(bool) const override { return QString(); }
    std::optional<QByteArray> Rtf() const override { return QByteArray(); }
    std::optional<DocxRun> Docx() const override { return DocxRun{}; }
};

// The three number fields show their text as a label, in reports too. Only the
// table-of-contents item keeps TopicId, TopicHelpId and PageNumber, as the stream
// properties "mlrtopicid", "mlrtopichelpid" and "mlrpagenb".
class TMlrRVNumberItem : public TMlrRVItemBase {
public:
    using TMlrRVItemBase::TMlrRVItemBase;
    std::optional<QString> Html(bool) const override { return QString(); }
};

class TMlrRVTocNumberItem : public TMlrRVNumberItem {
public:
    TMlrRVTocNumberItem();
    TMlrRVTocNumberItem(const QString& aText, int aTextStyleNo);
    QString TopicId() const;
    void SetTopicId(const QString& aValue);
    QString TopicHelpId() const;
    void SetTopicHelpId(const QString& aValue);
    QString PageNumber() const;
    void SetPageNumber(const QString& aValue);
    // From another table-of-contents item also the three fields.
    void Assign(const TMlrRVItemBase& aSource) override;
    // A PAGEREF field to the topic's bookmark "_topic_" + help id, showing PageNumber.
    std::optional<QByteArray> Rtf() const override;
    std::optional<DocxRun> Docx() const override;
};

// The current page of the running report generator, + 1; empty when none runs.
class TMlrRVPageNumberItem : public TMlrRVNumberItem {
public:
    TMlrRVPageNumberItem();
    TMlrRVPageNumberItem(const QString& aText, int aTextStyleNo);
    QString Text() const override;
    // A PAGE field showing the text.
    std::optional<QByteArray> Rtf() const override;
    std::optional<DocxRun> Docx() const override;
};

// The running report generator's total page count; empty when none runs.
class TMlrRVTotalPagesNumberItem : public TMlrRVNumberItem {
public:
    TMlrRVTotalPagesNumberItem();
    TMlrRVTotalPagesNumberItem(const QString& aText, int aTextStyleNo);
    QString Text() const override;
    // A NUMPAGES field showing the text.
    std::optional<QByteArray> Rtf() const override;
    std::optional<DocxRun> Docx() const override;
};

// The picture of an image map library item (its tag and name are the item id), shown at
// its own size and not resizable; the areas are the library item's "imagemap" meta value.
class TMlrRVItemImageMap : public TMlrRVItemBase {
public:
    TMlrRVItemImageMap();
    TMlrRVItemImageMap(const QString& anItemId);
    bool IsLabel() const override { return false; }
    QSizeF Size(const QFont& font) const override;
    void Draw(QPainter& painter, const QRectF& rect, const QFont& font) const override;
    QString Text() const override { return QString(); }
    // The picture element with usemap, then its map.
    std::optional<QString> Html(bool xhtml) const override;
};

// Anchors of version-2 documents, kept as they were stored.
class TMlrRVItemLegacyV2Anchor : public TMlrRVItemBase {
public:
    TMlrRVItemLegacyV2Anchor();
    TMlrRVItemLegacyV2Anchor(const QString& aText, int aTextStyleNo);
};

// The topic boundary of the HTML export's temporary document (its text: the topic id,
// "-C" and "S" or "E"); never stored.
class TMlrRVItemHtmlSepar : public TMlrRVItemBase {
public:
    TMlrRVItemHtmlSepar();
    TMlrRVItemHtmlSepar(const QString& aText, int aTextStyleNo);
    // <br class="_MlrHtmlSepar" id="text"/>; while an HTML-based generator runs the
    // generator's current topic becomes the topic id, so what follows knows its topic.
    std::optional<QString> Html(bool xhtml) const override;
};

// The hint of one of the program's own items: its hint text, CR LF and its hint
// description; empty for any other item.
QString MlrOwnItemHint(const mlr::richtext::RichItem& anItem);

// Registers the item classes with the rich-text layer, -130 loading as a movie. The HTML
// export's separator is registered too (the writer asks the registry for an item's HTML),
// under a number no stored document uses.
void RegisterMlrRVItems();
