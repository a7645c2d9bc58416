#pragma once
// Report-like documents built item by item in a report view, shared by the pager and
// the page writers' tests.
#include "libs/platform/richtext/RichPager.h"
#include "libs/platform/richtext/RichTextFormats.h"
#include "tests/gui/platform/richtext/RichFixture.h"
#include "tests/support/TestSupport.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextTable>
#include <QXmlStreamReader>
#include <vector>

namespace mlr::richtext::test {

// Fields of the page being drawn: the test sets the numbers before each page.
constexpr int kPageFieldStyleNo = -933;
constexpr int kPagesFieldStyleNo = -935;
struct PageFields {
    static inline int page = 0;
    static inline int pages = 0;
};
// A field drawn as text on the line's base line, as a page number is: it places itself
// (only its ascent above the line), so it isn't laid out as a label.
class FieldItem : public RichCustomItem {
public:
    bool IsLabel() const override { return false; }
    QSizeF Size(const QFont& font) const override
    {
        const QFontMetricsF m(font);
        return {m.horizontalAdvance(Text()), m.ascent()};
    }
    void Draw(QPainter& painter, const QRectF& rect, const QFont& font) const override
    {
        painter.save();
        painter.setFont(font);
        painter.drawText(rect.bottomLeft(), Text());
        painter.restore();
    }
};
class PageFieldItem : public FieldItem {
public:
    QString Text() const override { return QString::number(PageFields::page); }
};
class PagesFieldItem : public FieldItem {
public:
    QString Text() const override { return QString::number(PageFields::pages); }
};
inline void RegisterPageFields()
{
    RichItemRegistry::Global().Register(kPageFieldStyleNo, [] { return std::make_unique<PageFieldItem>(); });
    RichItemRegistry::Global().Register(kPagesFieldStyleNo, [] { return std::make_unique<PagesFieldItem>(); });
}

struct PagedDocument {
    ReportHelper& view;
    QTextCursor cursor;
    bool first = true;

    explicit PagedDocument(ReportHelper& v) : view(v), cursor(&v.Document()) {}

    int Para(const ParaStyle& p) { return view.Style().FindOrAddPara(p); }
    int Text(const TextStyle& t) { return view.Style().FindOrAddText(t); }

    // Appends an item; newParagraph opens a paragraph of paraNo (the first one fills the
    // document's empty paragraph).
    void Add(RichItem item, bool newParagraph, int paraNo = 0, bool pageBreak = false,
             const QString& checkpoint = {})
    {
        item.newParagraph = newParagraph;
        if (newParagraph) {
            item.paraStyleNo = paraNo;
            item.pageBreakBefore = pageBreak;
        }
        if (!checkpoint.isEmpty())
            item.checkpoint = RichCheckpoint{checkpoint, {}, false};
        InsertItem(view.Style(), cursor, item, newParagraph && !first);
        if (newParagraph)
            first = false;
    }
    void Paragraph(const QString& text, int paraNo = 0, bool pageBreak = false, const QString& checkpoint = {},
                   int textNo = 0)
    {
        RichItem run;
        run.text = text;
        run.styleNo = textNo;
        Add(run, true, paraNo, pageBreak, checkpoint);
    }
    void Run(const QString& text, int textNo = 0, const QString& link = {})
    {
        RichItem run;
        run.text = text;
        run.styleNo = textNo;
        run.linkTarget = link;
        Add(run, false);
    }
    void Field(int styleNo)
    {
        RichItem field;
        field.kind = RichItemKind::Custom;
        field.styleNo = styleNo;
        field.text = QStringLiteral("#");
        Add(field, false);
    }
    void Picture(int width, int height, bool newParagraph, const QString& checkpoint = {},
                 PicturePlacement placement = PicturePlacement::Baseline, int paraNo = 0)
    {
        RichItem p;
        p.kind = RichItemKind::Picture;
        p.styleNo = kPictureStyleNo;
        p.picture.width = width;
        p.picture.height = height;
        p.picture.placement = placement;
        p.picture.graphicClass = QStringLiteral("PNG");
        p.picture.data = PngBytes(width, height);
        Add(p, newParagraph, paraNo, false, checkpoint);
    }
    // A table of one column whose row r holds lines[r] lines (one paragraph with line
    // breaks) and the checkpoint "rowN" (from 1) at its start; the cursor goes on after it.
    QTextTable* Table(const std::vector<int>& lines, const std::vector<RichRowProps>& rows)
    {
        RichItem t;
        t.kind = RichItemKind::Table;
        t.styleNo = kTableStyleNo;
        t.newParagraph = true;
        QTextTable* table = InsertItem(view.Style(), cursor, t, !first, static_cast<int>(lines.size()), 1);
        first = false;
        for (size_t r = 0; r < lines.size(); ++r) {
            QTextCursor c = table->cellAt(static_cast<int>(r), 0).firstCursorPosition();
            QStringList text;
            for (int l = 0; l < lines[r]; ++l)
                text << QStringLiteral("Row %1 line %2").arg(r + 1).arg(l + 1);
            RichItem run;
            run.text = text.join(QChar::LineSeparator);
            run.checkpoint = RichCheckpoint{QStringLiteral("row%1").arg(r + 1), {}, false};
            InsertItem(view.Style(), c, run, false);
        }
        RichTableProps props = TablePropsOf(table);
        props.rows = rows;
        SetTableProps(table, props);
        cursor.movePosition(QTextCursor::End);
        return table;
    }
};

struct Word {
    QString text;
    QRectF box; // points
};

// The words of a PDF page as pdftotext -bbox finds them.
inline std::vector<Word> BboxWords(const QString& pdf, int page)
{
    const auto r = mlrtest::RunProgram(QStringLiteral("pdftotext"),
                                       {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    std::vector<Word> words;
    QXmlStreamReader xml(r.out);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"word") {
            const auto a = xml.attributes();
            const QRectF box(QPointF(a.value("xMin").toDouble(), a.value("yMin").toDouble()),
                             QPointF(a.value("xMax").toDouble(), a.value("yMax").toDouble()));
            words.push_back({xml.readElementText(), box});
        }
    }
    return words;
}

} // namespace mlr::richtext::test
