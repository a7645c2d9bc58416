/*
 * Turns a flat list of topics into a tree and draws it in a graphics scene. SetNodes stores the
 * nodes in FNodes, maps their ids to positions in FIndex and links children by position, with
 * position 0 as the root. Changes of nodes, selection or expansion end in Relayout, which empties
 * the scene and lets Place draw the visible part again. Scene items are therefore short-lived:
 * they carry their topic's id, and the mouse handlers work with that id instead of the item.
 */
#include "gui/import/TMlrAnalyzerChart.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "gui/shell/MlrShellPictures.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPen>

namespace {

// In scene units: a level takes 76 (40 + 36), and neighbouring boxes without children start 166
// apart (150 + 16).
constexpr double kBoxWidth = 150;
constexpr double kBoxHeight = 40;
constexpr double kGapX = 16;
constexpr double kGapY = 36;
// The key under which Place stores the topic id on an item and IdAt reads it back.
constexpr int kIdRole = 0;

} // namespace

TMlrAnalyzerChart::TMlrAnalyzerChart(QWidget* aParent) : QGraphicsView(aParent), FScene(new QGraphicsScene(this))
{
    setObjectName(QStringLiteral("ocChart"));
    setScene(FScene);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHint(QPainter::Antialiasing);
}

QColor TMlrAnalyzerChart::DepthColor(int aDepth)
{
    static const QColor colours[] = {QColor(211, 244, 165), QColor(224, 237, 255), QColor(255, 241, 230), QColor(246, 225, 232),
                                     QColor(234, 237, 255), QColor(225, 247, 236), QColor(233, 236, 243)};
    // The clamp keeps the index inside the seven colours: depth 9 uses entry 6.
    return colours[std::clamp(aDepth, 0, 6)];
}

int TMlrAnalyzerChart::IndexOf(const QString& anId) const
{
    const auto it = FIndex.find(anId);
    return it == FIndex.end() ? -1 : it->second;
}

int TMlrAnalyzerChart::ImageIndexOf(const QString& anId) const
{
    const int i = IndexOf(anId);
    if (i < 0)
        return -1;
    // Tested by position and before the node's own icon, so 42 wins even when the root has one.
    if (i == 0)
        return 42;
    const Node& node = FNodes[i];
    if (node.data.IconIndex >= 0)
        return node.data.IconIndex;
    if (node.children.empty())
        return 8;
    return node.expanded ? 1 : 0;
}

void TMlrAnalyzerChart::SetNodes(const std::vector<TMlrChartNode>& aNodes)
{
    FNodes.clear();
    FIndex.clear();
    FSelected.clear();
    for (const TMlrChartNode& data : aNodes) {
        // With a repeated id the later node takes over the entry.
        FIndex[data.Id] = static_cast<int>(FNodes.size());
        FNodes.push_back({data, {}, true});
    }
    // A second pass, when all ids are known, so a child may come before its parent in the list. It
    // starts at 1 because node 0 is the root whatever its ParentId says.
    for (size_t i = 1; i < FNodes.size(); ++i) {
        const int parent = IndexOf(FNodes[i].data.ParentId);
        // A node whose parent is unknown hangs under the root.
        FNodes[parent < 0 || parent == static_cast<int>(i) ? 0 : parent].children.push_back(static_cast<int>(i));
    }
    Relayout();
    // The chart opens on its root.
    if (!FNodes.empty())
        centerOn(FRootRect.center().x(), FRootRect.top() + height() / 2.0 - 20);
}

void TMlrAnalyzerChart::LoadFromProject()
{
    std::vector<TMlrChartNode> nodes;
    if (MlrTopics)
        for (const TMlrTopicsInfo& topic : MlrTopics->GetTopicList(true))
            nodes.push_back({topic.Id, MlrTopics->GetTopicParent(topic.Id), topic.Caption, MlrTopics->GetTopicIconIndex(topic.Id)});
    SetNodes(nodes);
}

void TMlrAnalyzerChart::Clear() { SetNodes({}); }

void TMlrAnalyzerChart::SetSelected(const QString& anId)
{
    // An unknown id clears the selection.
    FSelected = IndexOf(anId) < 0 ? QString() : anId;
    Relayout();
}

bool TMlrAnalyzerChart::IsExpanded(const QString& anId) const
{
    const int i = IndexOf(anId);
    return i >= 0 && FNodes[i].expanded;
}

void TMlrAnalyzerChart::SetExpanded(const QString& anId, bool anExpanded, bool aRecursive)
{
    const int i = IndexOf(anId);
    if (i < 0)
        return;
    // A stack of positions replaces recursion; without aRecursive only the first node is changed.
    std::vector<int> todo{i};
    while (!todo.empty()) {
        const int k = todo.back();
        todo.pop_back();
        FNodes[k].expanded = anExpanded;
        if (aRecursive)
            todo.insert(todo.end(), FNodes[k].children.begin(), FNodes[k].children.end());
    }
    Relayout();
}

// Lays the subtree out from aLeft; answers the right edge it used and sets the centre of
// the node's box.
double TMlrAnalyzerChart::Place(int anIndex, int aDepth, double aLeft, double& aCentre)
{
    Node& node = FNodes[anIndex];
    double right = aLeft + kBoxWidth;
    double x = aLeft;
    const double y = aDepth * (kBoxHeight + kGapY);
    // Children are placed first because the parent is centred over them. Two leaves from left 0
    // stand at 0 and 166 with centres 75 and 241, so the parent's x is 158 - 75 = 83 and the right
    // edge is 316.
    if (node.expanded && !node.children.empty()) {
        double childLeft = aLeft;
        std::vector<double> centres;
        for (int child : node.children) {
            double centre = 0;
            const double childRight = Place(child, aDepth + 1, childLeft, centre);
            centres.push_back(centre);
            childLeft = childRight + kGapX;
        }
        // childLeft includes a gap after the last child, which is taken off here.
        right = std::max(right, childLeft - kGapX);
        x = (centres.front() + centres.back()) / 2 - kBoxWidth / 2;
        const QPen line(QColor(140, 140, 140));
        const double top = y + kBoxHeight;
        const double mid = top + kGapY / 2;
        const double own = x + kBoxWidth / 2;
        FScene->addLine(own, top, own, mid, line);
        FScene->addLine(std::min(own, centres.front()), mid, std::max(own, centres.back()), mid, line);
        for (double centre : centres)
            FScene->addLine(centre, mid, centre, top + kGapY, line);
    }
    aCentre = x + kBoxWidth / 2;
    ++FVisible;
    const bool selected = node.data.Id == FSelected;
    auto* box = FScene->addRect(x, y, kBoxWidth, kBoxHeight,
                                QPen(selected ? QColor(0, 84, 166) : QColor(120, 120, 120), selected ? 2.5 : 1), DepthColor(aDepth));
    box->setData(kIdRole, node.data.Id);
    // SetNodes centres the view on this. The item stays at position 0, so its rect is already in
    // scene coordinates.
    if (anIndex == 0)
        FRootRect = box->rect();
    auto* picture = FScene->addPixmap(MlrTopicPicture(ImageIndexOf(node.data.Id), 16));
    picture->setPos(x + 6, y + (kBoxHeight - 16) / 2);
    picture->setData(kIdRole, node.data.Id);
    // The text starts 26 in and is cut to 118, which leaves 6 free at the right edge.
    auto* text = FScene->addSimpleText(fontMetrics().elidedText(node.data.Caption, Qt::ElideRight, int(kBoxWidth - 32)));
    text->setPos(x + 26, y + (kBoxHeight - text->boundingRect().height()) / 2);
    text->setData(kIdRole, node.data.Id);
    return right;
}

void TMlrAnalyzerChart::Relayout()
{
    FScene->clear();
    FVisible = 0;
    double centre = 0;
    if (!FNodes.empty())
        Place(0, 0, 0, centre);
    // Set explicitly so that the scene shrinks after a collapse; its automatic rectangle only
    // grows.
    FScene->setSceneRect(FScene->itemsBoundingRect().adjusted(-10, -10, 10, 10));
}

QString TMlrAnalyzerChart::IdAt(const QPoint& aPos) const
{
    // Connecting lines carry no id and are passed over.
    for (QGraphicsItem* item : items(aPos))
        if (const QString id = item->data(kIdRole).toString(); !id.isEmpty())
            return id;
    return {};
}

void TMlrAnalyzerChart::mousePressEvent(QMouseEvent* anEvent)
{
    setFocus();
    // The id is a copy, so it survives SetSelected, which deletes the clicked item while
    // redrawing.
    if (const QString id = IdAt(anEvent->pos()); !id.isEmpty())
        SetSelected(id);
    QGraphicsView::mousePressEvent(anEvent);
}

void TMlrAnalyzerChart::mouseDoubleClickEvent(QMouseEvent* anEvent)
{
    if (const QString id = IdAt(anEvent->pos()); !id.isEmpty())
        SetExpanded(id, !IsExpanded(id), false);
}

void TMlrAnalyzerChart::keyPressEvent(QKeyEvent* anEvent)
{
    // Compares the typed text, so the keypad and the main keys both work.
    if (!FSelected.isEmpty() && (anEvent->text() == QLatin1String("*") || anEvent->text() == QLatin1String("/"))) {
        SetExpanded(FSelected, anEvent->text() == QLatin1String("*"), true);
        anEvent->accept();
        return;
    }
    QGraphicsView::keyPressEvent(anEvent);
}
