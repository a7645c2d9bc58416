/*
 * Lays out styled paragraphs one below the other, paints them and turns a click on one into the
 * level it stands for. Relayout does the measuring: it turns each entry of FLines into a Laid at
 * the same index of FLaid, and painting, hit testing and the index queries read that result.
 * SetLines and resizeEvent both call it, since new text and a new width both move the line breaks.
 * As paintEvent and LevelAt use one index for both vectors, FLines must not change without a
 * Relayout.
 */
#include "gui/generation/TMlrReportLevelPreview.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace mlr::richtext;

namespace {

// Free margin in pixels around the column of paragraphs.
constexpr int kPad = 8;

Qt::Alignment AlignmentOf(ParaAlignment anAlignment)
{
    switch (anAlignment) {
    case ParaAlignment::Right:
        return Qt::AlignRight;
    case ParaAlignment::Center:
        return Qt::AlignHCenter;
    case ParaAlignment::Justify:
        return Qt::AlignJustify;
    case ParaAlignment::Left:
        break;
    }
    return Qt::AlignLeft;
}

// An unset colour gives aDefault. The mask drops what lies above the 24 bits of red, green and
// blue, so 0xFF336699 becomes 0x336699.
QColor ColorOf(const RichColor& aColor, const QColor& aDefault) { return aColor ? QColor::fromRgb(*aColor & 0xFFFFFF) : aDefault; }

} // namespace

// The measured form of one paragraph, in widget coordinates, except that the layout's lines are
// placed relative to textOrigin. QTextLayout can't be copied, so FLaid holds these by pointer.
struct TMlrReportLevelPreview::Laid {
    QTextLayout layout;
    QFont font;
    QColor color;
    std::optional<QColor> back;
    QPointF textOrigin;
    QRectF box; // background, and the border around it
    ParaBorder border;
    QPointF numberOrigin; // baseline start of the page number
    QString leaderText;
    QPointF leaderOrigin;
    int leaderCount = 0;
};

TMlrReportLevelPreview::TMlrReportLevelPreview(QWidget* aParent) : QWidget(aParent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hand cursor
    // would not follow the mouse.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

// Defined here because deleting a Laid needs its complete type, which the header only declares.
TMlrReportLevelPreview::~TMlrReportLevelPreview() = default;

void TMlrReportLevelPreview::SetLines(std::vector<TMlrReportPreviewLine> aLines)
{
    FLines = std::move(aLines);
    Relayout();
    update();
}

void TMlrReportLevelPreview::Relayout()
{
    FLaid.clear();
    const double docLeft = kPad;
    const double docWidth = std::max(60, width() - 2 * kPad);
    double y = kPad;
    for (const TMlrReportPreviewLine& line : FLines) {
        auto laid = std::make_unique<Laid>();
        const TextStyle& t = line.TextStyle;
        const ParaStyle& p = line.ParaStyle;
        QFont font(t.fontFamily);
        // Sizes come in half points: 23 gives 11.5 pt. The lower bound keeps out zero and negative
        // sizes, which QFont rejects.
        font.setPointSizeF(std::max(1.0, t.sizeHalfPoints / 2.0));
        font.setBold(t.bold);
        font.setItalic(t.italic);
        font.setUnderline(t.underline);
        laid->font = font;
        laid->color = ColorOf(t.textColor, Qt::black);
        if (p.backColor)
            laid->back = ColorOf(p.backColor, Qt::white);
        laid->border = p.border;
        const ParaBorder& b = p.border;
        const bool bordered = b.style != BorderStyle::None;
        const int bw = std::max(0, b.width);
        // Room between the text and the box edge on one side. With offset 4 and width 2 it is 6
        // for a shown side, 4 for a side left out, and 0 when the paragraph has no border style.
        const auto side = [&](bool aShown, int anOffset) { return bordered ? std::max(0, anOffset) + (aShown ? bw : 0) : 0; };

        const double x0 = docLeft + std::max(0, p.leftIndent);
        // Indents wider than the widget would turn the column inside out, so it keeps at least 20
        // pixels.
        const double x1 = std::max(x0 + 20, docLeft + docWidth - std::max(0, p.rightIndent));
        y += std::max(0, p.spaceBefore);
        const double top = y;
        const double textTop = top + side(b.top, b.offsetTop);
        const QFontMetricsF fm(font);
        const bool tab = !line.PageNumber.isEmpty();
        const double numberWidth = tab ? fm.horizontalAdvance(line.PageNumber) : 0;
        // A tab line keeps room for a little leader before its number.
        const double lineWidth = std::max(10.0, x1 - x0 - (tab ? numberWidth + 2 * fm.horizontalAdvance(QLatin1Char(' ')) : 0));

        // A tab line ignores the style's alignment: its number sits at the right edge, and the
        // leader fills the gap after left-aligned text.
        QTextOption option(tab ? Qt::AlignLeft : AlignmentOf(p.alignment));
        option.setWrapMode(QTextOption::WordWrap);
        laid->layout.setText(line.Text);
        laid->layout.setFont(font);
        laid->layout.setTextOption(option);
        laid->layout.beginLayout();
        double h = 0;
        for (QTextLine l = laid->layout.createLine(); l.isValid(); l = laid->layout.createLine()) {
            l.setLineWidth(lineWidth);
            l.setPosition(QPointF(0, h));
            h += l.height();
        }
        laid->layout.endLayout();
        // A paragraph without text still takes the height of one line.
        h = std::max(h, fm.height());
        laid->textOrigin = QPointF(x0, textTop);

        if (tab) {
            const int count = laid->layout.lineCount();
            const QTextLine last = count > 0 ? laid->layout.lineAt(count - 1) : QTextLine();
            // The number shares the baseline of the last wrapped line, not of the first.
            const double baseline = textTop + (last.isValid() ? last.y() + last.ascent() : fm.ascent());
            const double textEnd = x0 + (last.isValid() ? last.x() + last.naturalTextWidth() : 0);
            laid->numberOrigin = QPointF(x1 - numberWidth, baseline);
            if (!line.Leader.isEmpty()) {
                const double cw = fm.horizontalAdvance(line.Leader);
                // Example: text ending at 100, number at 150 and a leader 4 wide give a gap of 46,
                // so 11 leaders (44 pixels) from 104 to 148. Counting back from the number keeps
                // the leaders of lines with equal right edges and number widths aligned.
                const double gap = laid->numberOrigin.x() - textEnd - cw; // half a leader free at each end
                laid->leaderCount = cw > 0 ? std::max(0, static_cast<int>(std::floor(gap / cw))) : 0;
                laid->leaderText = line.Leader.repeated(laid->leaderCount);
                laid->leaderOrigin = QPointF(laid->numberOrigin.x() - cw / 2 - laid->leaderCount * cw, baseline);
            }
        }
        const double bottom = textTop + h + side(b.bottom, b.offsetBottom);
        // The box grows outwards from the indents, so a border never narrows the text.
        const double left = x0 - side(b.left, b.offsetLeft);
        const double right = x1 + side(b.right, b.offsetRight);
        laid->box = QRectF(left, top, right - left, bottom - top);
        y = bottom + std::max(0, p.spaceAfter);
        FLaid.push_back(std::move(laid));
    }
    FContentHeight = static_cast<int>(std::ceil(y)) + kPad;
    // A new minimum can resize the widget and so come back here through resizeEvent. At an
    // unchanged width the second pass finds the same height and stops.
    if (minimumHeight() != FContentHeight)
        setMinimumHeight(FContentHeight);
    updateGeometry();
}

void TMlrReportLevelPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

QSize TMlrReportLevelPreview::sizeHint() const { return QSize(420, std::max(FContentHeight, 60)); }

void TMlrReportLevelPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (size_t i = 0; i < FLaid.size(); ++i) {
        const Laid& laid = *FLaid[i];
        if (laid.back)
            painter.fillRect(laid.box, *laid.back);
        const ParaBorder& b = laid.border;
        if (b.style != BorderStyle::None && b.width > 0 && (b.left || b.top || b.right || b.bottom)) {
            QPen pen(ColorOf(b.color, Qt::black), b.width);
            // Square caps run half a pen width past each end, which closes the corners where two
            // sides meet.
            pen.setCapStyle(Qt::SquareCap);
            if (b.style == BorderStyle::Dotted)
                pen.setStyle(Qt::DotLine);
            else if (b.style == BorderStyle::Dashed)
                pen.setStyle(Qt::DashLine);
            painter.setPen(pen);
            const double half = b.width / 2.0;
            // A pen paints half its width to each side of the line; moving in by that half keeps
            // the stroke inside the box that was measured for it.
            const QRectF r = laid.box.adjusted(half, half, -half, -half);
            if (b.top)
                painter.drawLine(r.topLeft(), r.topRight());
            if (b.bottom)
                painter.drawLine(r.bottomLeft(), r.bottomRight());
            if (b.left)
                painter.drawLine(r.topLeft(), r.bottomLeft());
            if (b.right)
                painter.drawLine(r.topRight(), r.bottomRight());
        }
        painter.setPen(laid.color);
        laid.layout.draw(&painter, laid.textOrigin);
        if (!FLines[i].PageNumber.isEmpty()) {
            // The layout carries its own font, but drawText uses the painter's, which still has to
            // be set for leader and number.
            painter.setFont(laid.font);
            if (!laid.leaderText.isEmpty())
                painter.drawText(laid.leaderOrigin, laid.leaderText);
            painter.drawText(laid.numberOrigin, FLines[i].PageNumber);
        }
    }
}

// Gives the Tag of the line, not its index. The space before and after a paragraph lies outside
// its box and gives -1.
int TMlrReportLevelPreview::LevelAt(const QPoint& aPoint) const
{
    for (size_t i = 0; i < FLaid.size(); ++i)
        if (FLaid[i]->box.contains(aPoint))
            return FLines[i].Tag;
    return -1;
}

QRect TMlrReportLevelPreview::ParagraphRect(int anIndex) const
{
    return anIndex >= 0 && anIndex < static_cast<int>(FLaid.size()) ? FLaid[static_cast<size_t>(anIndex)]->box.toAlignedRect() : QRect();
}

int TMlrReportLevelPreview::LeaderCount(int anIndex) const
{
    return anIndex >= 0 && anIndex < static_cast<int>(FLaid.size()) ? FLaid[static_cast<size_t>(anIndex)]->leaderCount : 0;
}

void TMlrReportLevelPreview::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Looked up before the signal goes out, because a receiver may call SetLines, which rebuilds
    // FLaid.
    const int level = LevelAt(event->position().toPoint());
    if (level >= 0 && level <= 8)
        emit LevelClicked(level);
}

void TMlrReportLevelPreview::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // The lines are links to their levels.
    if (LevelAt(event->position().toPoint()) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}
