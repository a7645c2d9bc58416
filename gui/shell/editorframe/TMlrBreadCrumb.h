#pragma once
// The breadcrumb above the topic editor: the path from the project topic down to the
// current topic, one button per topic. A click on a crumb selects its topic; the arrow
// beside a crumb lists that topic's children, and choosing one selects it. It reads the
// topics through the content objects and is rebuilt when the topic or a caption changes.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace mlr::data {
class MemTable;
}

class QHBoxLayout;
class QMenu;
class QToolButton;

class TMlrBreadCrumb : public QWidget {
    Q_OBJECT
public:
    explicit TMlrBreadCrumb(QWidget* parent = nullptr);
    ~TMlrBreadCrumb() override;

    // The fields of the tree it walks: the root value (the "no parent" id above the
    // project topic), the key, caption, parent and image index fields.
    QString RootValue;
    QString KeyField = QStringLiteral("idtopics");
    QString NameField = QStringLiteral("caption");
    QString ParentKeyField = QStringLiteral("idparent");
    QString ImageIndexField = QStringLiteral("iconindex");

    // The topics table it follows: a changed caption, parent or picture of any topic
    // rebuilds the path once the change is done (a rename in the tree, a move).
    void SetDataSet(mlr::data::MemTable* aTable);
    // Shows the path to the topic (nothing for an empty id or one no row has).
    void SetTopic(const QString& aTopicId);
    QString Topic() const { return FTopicId; }
    // The ids of the crumbs, from the project topic to the current topic.
    QStringList Path() const { return FPath; }
    // The children the crumb's drop-down lists: (id, caption).
    QList<QPair<QString, QString>> ChildrenOf(const QString& aTopicId) const;

    // Selects a topic (the frame points it at the current-selection object).
    std::function<void(const QString& aTopicId)> OnSelectTopic;
    // The picture of a topic by its image index (the action module's image list).
    std::function<QIcon(int anImageIndex)> TopicIcon;

private:
    struct Link;
    void DataChanged(const std::vector<int>& aFields);
    void Rebuild();
    std::unique_ptr<Link> FLink;
    bool FRefreshPending = false;
    void Select(const QString& aTopicId);
    QHBoxLayout* FLayout;
    QString FTopicId;
    QStringList FPath;
};
