/*
 * Turns the current topic's chain of parents into a row of buttons. SetTopic walks up from the
 * topic to fill FPath, and Rebuild then replaces the buttons. Changes in the followed table arrive
 * through Link at DataChanged, which drops those that don't matter and queues one new SetTopic for
 * the same id. Clicks go the other way: Select only reports the id to OnSelectTopic, and the path
 * changes when SetTopic is called again.
 */
#include "gui/shell/editorframe/TMlrBreadCrumb.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/platform/dataset/MemTable.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

// Inserts, deletes and resets pass an empty field list, which DataChanged takes as "anything may
// have changed" and doesn't filter.
struct TMlrBreadCrumb::Link : mlr::data::TMlrDataLink {
    explicit Link(TMlrBreadCrumb& anOwner) : owner(anOwner) {}
    void RowChanged(uint64_t, const std::vector<int>& aFields) override { owner.DataChanged(aFields); }
    void RowInserted(uint64_t) override { owner.DataChanged({}); }
    void RowDeleted(uint64_t) override { owner.DataChanged({}); }
    void DataSetReset() override { owner.DataChanged({}); }
    TMlrBreadCrumb& owner;
};

TMlrBreadCrumb::TMlrBreadCrumb(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BreadCrumbTopic"));
    FLayout = new QHBoxLayout(this);
    FLayout->setContentsMargins(4, 2, 4, 2);
    FLayout->setSpacing(0);
    // This stretch stays the last item: it pushes the crumbs to the left, and Rebuild counts on it
    // when it clears the layout.
    FLayout->addStretch(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

// Defined here because unique_ptr needs the complete Link to delete it, and the header only
// declares that type.
TMlrBreadCrumb::~TMlrBreadCrumb() = default;

void TMlrBreadCrumb::SetDataSet(mlr::data::MemTable* aTable)
{
    // Stops following the table; the crumbs shown stay as they are.
    if (!aTable) {
        FLink.reset();
        return;
    }
    if (!FLink)
        FLink = std::make_unique<Link>(*this);
    FLink->SetDataSet(aTable);
}

void TMlrBreadCrumb::DataChanged(const std::vector<int>& aFields)
{
    // Content stored on every save changes nothing the crumbs show.
    if (!aFields.empty() && FLink && FLink->DataSet()) {
        const mlr::data::MemTable& table = *FLink->DataSet();
        const int shown[] = {table.FieldIndex(NameField), table.FieldIndex(ParentKeyField), table.FieldIndex(ImageIndexField)};
        if (std::none_of(aFields.begin(), aFields.end(), [&](int f) { return std::find(std::begin(shown), std::end(shown), f) != std::end(shown); }))
            return;
    }
    // Once, after the change: several rows may change in one go, and a crumb's own click
    // may be what changed them.
    if (FRefreshPending)
        return;
    // Three rows changed in one go give one rebuild. The topic id is read when the timer fires, so
    // a SetTopic made in between counts, and the timer is dropped if this widget is destroyed
    // first.
    FRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        FRefreshPending = false;
        SetTopic(FTopicId);
    });
}

void TMlrBreadCrumb::SetTopic(const QString& aTopicId)
{
    // Kept even when the topic isn't found: the path is then empty, but a later change of the
    // table tries the same id again.
    FTopicId = aTopicId;
    FPath.clear();
    if (MlrTopics && !aTopicId.isEmpty() && !MlrTopics->GetTopicCaption(aTopicId).isNull()) {
        // Up to the root value, and never round a cycle of a damaged tree.
        QString id = aTopicId;
        while (!id.isEmpty() && id != RootValue && !FPath.contains(id)) {
            // For project P, chapter C and topic T the walk meets T, C, P, and prepending gives P,
            // C, T.
            FPath.prepend(id);
            id = MlrTopics->GetTopicParent(id);
        }
    }
    Rebuild();
}

QList<QPair<QString, QString>> TMlrBreadCrumb::ChildrenOf(const QString& aTopicId) const
{
    QList<QPair<QString, QString>> out;
    if (!MlrTopics)
        return out;
    for (const TMlrTopicsInfo& t : MlrTopics->GetTopicDirectChildrenList(aTopicId))
        out.append({t.Id, t.Caption});
    return out;
}

void TMlrBreadCrumb::Select(const QString& aTopicId)
{
    if (OnSelectTopic)
        OnSelectTopic(aTopicId);
}

void TMlrBreadCrumb::Rebuild()
{
    // A layout item doesn't own its widget, so both are deleted. The menu of an arrow goes with
    // the arrow, its parent.
    while (FLayout->count() > 1) {
        QLayoutItem* item = FLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const QString& id : FPath) {
        auto* crumb = new QToolButton(this);
        crumb->setObjectName(QStringLiteral("crumb"));
        crumb->setAutoRaise(true);
        // MlrTopics isn't tested here because SetTopic, the one caller, fills FPath only when it
        // is set.
        crumb->setText(MlrTopics->GetTopicCaption(id));
        crumb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        if (TopicIcon)
            crumb->setIcon(TopicIcon(MlrTopics->GetTopicIconIndex(id)));
        if (id == FTopicId) {
            QFont f = crumb->font();
            f.setBold(true);
            crumb->setFont(f);
        }
        connect(crumb, &QToolButton::clicked, this, [this, id] { Select(id); });
        // The index counts arrows too: P and C with children and T without give P, arrow, C,
        // arrow, T, then the stretch.
        FLayout->insertWidget(at++, crumb);
        // The arrow lists the children; a topic without children has none.
        const auto children = ChildrenOf(id);
        if (children.isEmpty())
            continue;
        auto* arrow = new QToolButton(this);
        arrow->setObjectName(QStringLiteral("crumbChildren"));
        arrow->setAutoRaise(true);
        arrow->setArrowType(Qt::RightArrow);
        arrow->setPopupMode(QToolButton::InstantPopup);
        arrow->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        auto* menu = new QMenu(arrow);
        for (const auto& [childId, caption] : children) {
            QAction* a = menu->addAction(caption);
            a->setData(childId);
            // The init-capture makes a copy under the same name, since C++17 doesn't let a lambda
            // capture a structured binding directly.
            connect(a, &QAction::triggered, this, [this, childId = childId] { Select(childId); });
        }
        arrow->setMenu(menu);
        FLayout->insertWidget(at++, arrow);
    }
}
