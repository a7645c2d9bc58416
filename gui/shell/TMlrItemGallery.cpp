/*
 * Shows captioned groups of items as rows of labels and buttons. FGroups is the only record of the
 * content: the methods that change it then call Rebuild, which throws the rows away and makes them
 * anew. A click on a button goes with its indexes through ClickItem, which gives the entry to
 * OnItemClick.
 */
#include "gui/shell/TMlrItemGallery.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TMlrItemGallery::TMlrItemGallery(const QString& aCaption, QWidget* aParent) : QWidget(aParent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    FCaption = new QLabel(aCaption, this);
    QFont f = FCaption->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    FCaption->setFont(f);
    // Without a caption the label is hidden but kept, since Caption() reads it.
    FCaption->setVisible(!aCaption.isEmpty());
    layout->addWidget(FCaption);
    FItems = new QWidget(this);
    FItemsLayout = new QVBoxLayout(FItems);
    FItemsLayout->setContentsMargins(0, 0, 0, 0);
    FItemsLayout->setSpacing(2);
    layout->addWidget(FItems);
    layout->addStretch(1);
}

QString TMlrItemGallery::Caption() const { return FCaption->text(); }

void TMlrItemGallery::ClearGroups()
{
    FGroups.clear();
    Rebuild();
}

int TMlrItemGallery::AddGroup(const QString& aCaption)
{
    FGroups.append({aCaption, {}});
    Rebuild();
    return int(FGroups.size()) - 1;
}

void TMlrItemGallery::AddItem(int aGroup, const TMlrGalleryItem& anItem)
{
    // An index that names no group is ignored, so AddGroup has to come first.
    if (aGroup < 0 || aGroup >= FGroups.size())
        return;
    FGroups[aGroup].Items.append(anItem);
    Rebuild();
}

// The comparison is exact and takes case into account; with equal captions the first one in group
// order is found.
QPair<int, int> TMlrItemGallery::FindItem(const QString& aCaption) const
{
    for (int g = 0; g < FGroups.size(); ++g)
        for (int i = 0; i < FGroups[g].Items.size(); ++i)
            if (FGroups[g].Items[i].Caption == aCaption)
                return {g, i};
    return {-1, -1};
}

bool TMlrItemGallery::RemoveItem(const QString& aCaption)
{
    const auto [g, i] = FindItem(aCaption);
    if (g < 0)
        return false;
    FGroups[g].Items.removeAt(i);
    Rebuild();
    return true;
}

void TMlrItemGallery::ClickItem(int aGroup, int anItem)
{
    if (aGroup < 0 || aGroup >= FGroups.size() || anItem < 0 || anItem >= FGroups[aGroup].Items.size())
        return;
    // A copy: the handler may rebuild the gallery.
    const TMlrGalleryItem entry = FGroups[aGroup].Items[anItem];
    if (OnItemClick)
        OnItemClick(aGroup, anItem, entry);
}

void TMlrItemGallery::Rebuild()
{
    // takeAt passes the layout item to this loop, and deleting it leaves its widget alive, so the
    // widget is dealt with separately. deleteLater is needed because a click handler may rebuild
    // the gallery while the clicked button is still sending its signal.
    while (QLayoutItem* child = FItemsLayout->takeAt(0)) {
        if (QWidget* w = child->widget()) {
            // Hidden at once: until the event loop deletes it, it would show under the new rows.
            w->hide();
            w->deleteLater();
        }
        delete child;
    }
    for (int g = 0; g < FGroups.size(); ++g) {
        const TMlrGalleryGroup& group = FGroups[g];
        if (!group.Caption.isEmpty()) {
            auto* caption = new QLabel(group.Caption, FItems);
            QFont f = caption->font();
            f.setBold(true);
            caption->setFont(f);
            FItemsLayout->addWidget(caption);
        }
        for (int i = 0; i < group.Items.size(); ++i) {
            const TMlrGalleryItem& item = group.Items[i];
            auto* button = new QToolButton(FItems);
            button->setAutoRaise(true);
            button->setToolButtonStyle(item.Image.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
            button->setIcon(item.Image);
            button->setIconSize(QSize(32, 32));
            button->setText(item.Description.isEmpty() ? item.Caption : item.Caption + QLatin1Char('\n') + item.Description);
            button->setToolTip(item.Description);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setCursor(Qt::PointingHandCursor);
            // The captured indexes stay right only because a change of FGroups makes the buttons
            // anew; changing the list without Rebuild would make clicks hit the wrong item.
            connect(button, &QToolButton::clicked, this, [this, g, i] { ClickItem(g, i); });
            FItemsLayout->addWidget(button);
        }
    }
}
