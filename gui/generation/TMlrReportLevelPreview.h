#pragma once
// The preview of report template levels: paragraphs laid out with QTextLayout in their
// level's text and paragraph styles (font, size, bold, italic, underline, colour,
// background, alignment, indents, space before and after, borders with their offsets).
// A line with a page number ends with a right tab at the document width less the right
// indent; Qt's text layout has no tab leaders, so the leader between the text and the
// number is drawn here.
//
// A click on a paragraph reports its level; a click elsewhere is ignored. The widget is as
// high as its paragraphs at its width (put it in a scroll area for long previews).
#include "gui/generation/TMlrReportPreviewLine.h"

#include <QWidget>
#include <memory>
#include <vector>

class QTextLayout;

class TMlrReportLevelPreview : public QWidget {
    Q_OBJECT
public:
    explicit TMlrReportLevelPreview(QWidget* aParent = nullptr);
    ~TMlrReportLevelPreview() override;

    // Replaces the paragraphs and lays them out again.
    void SetLines(std::vector<TMlrReportPreviewLine> aLines);
    const std::vector<TMlrReportPreviewLine>& Lines() const { return FLines; }
    // The level of the paragraph at that point; -1 outside every paragraph.
    int LevelAt(const QPoint& aPoint) const;
    // Where the paragraph of that index lies (its background and border box).
    QRect ParagraphRect(int anIndex) const;
    // How many leader characters the line of that index shows before its number.
    int LeaderCount(int anIndex) const;
    QSize sizeHint() const override;

signals:
    void LevelClicked(int aLevel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Laid;
    void Relayout();

    std::vector<TMlrReportPreviewLine> FLines;
    std::vector<std::unique_ptr<Laid>> FLaid;
    int FContentHeight = 0;
};
