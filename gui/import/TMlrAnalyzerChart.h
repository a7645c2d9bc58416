#pragma once
// The project analyzer's chart: the topic tree drawn as an organisation chart, each topic a
// box coloured by its depth, with its picture and caption, children below their parent.
// Clicking a box selects it; a parent's box toggles its subtree on a double-click. With the
// chart focused, "*" expands the selected box with all its descendants and "/" collapses
// it.
#include <QGraphicsView>
#include <QString>
#include <map>
#include <vector>

class QGraphicsScene;

struct TMlrChartNode {
    QString Id;
    QString ParentId;
    QString Caption;
    int IconIndex = -1; // the topic's own picture, -1 for none
};

class TMlrAnalyzerChart : public QGraphicsView {
    Q_OBJECT
public:
    explicit TMlrAnalyzerChart(QWidget* aParent = nullptr);

    // The box colour of a depth (0 the root; 6 and deeper share one).
    static QColor DepthColor(int aDepth);
    // The picture index of a node: 42 the root, else its own, else 8 without children, 1
    // expanded, 0 collapsed.
    int ImageIndexOf(const QString& anId) const;

    // The nodes in tree order, the root first (its parent empty or unknown). Every node
    // starts expanded.
    void SetNodes(const std::vector<TMlrChartNode>& aNodes);
    // Reads the project's topic tree (the project topic as root).
    void LoadFromProject();
    void Clear();

    void SetSelected(const QString& anId);
    QString Selected() const { return FSelected; }
    bool IsExpanded(const QString& anId) const;
    void SetExpanded(const QString& anId, bool anExpanded, bool aRecursive);
    // Boxes drawn now (collapsed subtrees are not).
    int VisibleCount() const { return FVisible; }

protected:
    void keyPressEvent(QKeyEvent* anEvent) override;
    void mousePressEvent(QMouseEvent* anEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* anEvent) override;

private:
    struct Node {
        TMlrChartNode data;
        std::vector<int> children;
        bool expanded = true;
    };
    void Relayout();
    double Place(int anIndex, int aDepth, double aLeft, double& aCentre);
    QString IdAt(const QPoint& aPos) const;
    int IndexOf(const QString& anId) const;

    QGraphicsScene* FScene = nullptr;
    std::vector<Node> FNodes;
    std::map<QString, int> FIndex;
    QString FSelected;
    int FVisible = 0;
    QRectF FRootRect;
};
