#pragma once
// The ruler above the topic editor: the left, first-line and right indents and the tab
// stops of the caret's paragraph, and the column borders of the table that holds the
// caret. Dragging a marker is one undoable change: indents and tabs go through the
// editor's paragraph-style conversion (so the paragraph keeps a style number of the style
// table), a column border through the table's cell widths.
//
// Positions are 96-dpi pixels of the document, shown in inches (a number at each inch,
// ticks at each eighth). A click on an empty place of the scale adds a left tab stop; a
// tab dragged off the ruler is removed.
#include <QPointer>
#include <functional>
#include <QWidget>
#include <vector>

namespace mlr::richtext {
class MlrRichView;
struct ParaStyle;
} // namespace mlr::richtext

class TMlrRuler : public QWidget {
    Q_OBJECT
public:
    explicit TMlrRuler(QWidget* parent = nullptr);

    void SetEditor(mlr::richtext::MlrRichView* anEditor);
    mlr::richtext::MlrRichView* Editor() const { return FEditor; }
    // Reads the caret's paragraph and table again and repaints.
    void UpdateRulerIndents();

    // What the ruler shows, in document pixels from the paragraph's (cell's) left edge;
    // column borders in document pixels from the document's left edge.
    struct Marks {
        int left = 0, first = 0, right = 0; // first: the first line's start
        int width = 0;                      // of the text area the paragraph lays out in
        std::vector<int> tabs;
        std::vector<int> columns;           // borders of the caret's table, left to right
        bool inTable = false;
    };
    const Marks& CurrentMarks() const { return FMarks; }

    // The changes a drag ends with (tests call them too): each one undo step.
    void SetLeftIndent(int aPixels);
    void SetFirstIndent(int aPixels);
    void SetRightIndent(int aPixels);
    void MoveTab(int anIndex, int aPixels); // a position < 0 removes the tab
    void AddTab(int aPixels);
    // Moves border anIndex (0 the table's left edge) to the document x; the column to its
    // left gets the difference, the one to its right gives it up.
    void MoveColumnBorder(int anIndex, int aDocumentX);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Left, First, Right, Tab, Column };
    // The x of the ruler where document x 0 of the paragraph's frame is.
    int Origin() const;
    int ParagraphOrigin() const;
    void ReadMarks();
    Drag HitTest(const QPoint& p, int& anIndex) const;
    void ChangeParagraph(const std::function<void(mlr::richtext::ParaStyle&)>& aChange);

    QPointer<mlr::richtext::MlrRichView> FEditor;
    Marks FMarks;
    int FParagraphX = 0; // document x of the paragraph's left edge
    Drag FDrag = Drag::None;
    int FDragIndex = -1;
    int FDragX = 0;
    bool FDragOff = false;
};
