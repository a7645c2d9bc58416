/*
 * Builds and empties a ribbon menu and decides which clicks leave it open. Opening it emits
 * aboutToShow, which leads through Rebuild to the owner's OnRebuild. Marks set on the actions as
 * dynamic properties (tag, object, keep-open, captioned) are read back later by the event
 * handlers, Captions and the static getters. Whether a removed entry is also destroyed depends on
 * its parent.
 */
#include "gui/platform/ribbon/TMlrRibbonMenu.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidgetAction>

namespace mlr::ribbon {

namespace {
const char* const kTag = "mlrEntryTag";
const char* const kObject = "mlrEntryObject";
const char* const kKeepOpen = "mlrKeepOpen";
const char* const kCaptioned = "mlrCaptionedSeparator";
} // namespace

TMlrRibbonMenu::TMlrRibbonMenu(const QString& aCaption, QWidget* aParent) : QMenu(aCaption, aParent)
{
    // A sub-item is a TMlrRibbonMenu too, so it makes this connection for itself and rebuilds when
    // it opens itself.
    connect(this, &QMenu::aboutToShow, this, &TMlrRibbonMenu::Rebuild);
}

void TMlrRibbonMenu::Rebuild()
{
    if (OnRebuild)
        OnRebuild(*this);
}

QAction* TMlrRibbonMenu::AddEntry(const QString& aCaption, const QIcon& anIcon)
{
    auto* a = new QAction(anIcon, aCaption, this);
    addAction(a);
    return a;
}

QAction* TMlrRibbonMenu::AddCheckEntry(const QString& aCaption, bool aChecked, bool aKeepOpen)
{
    QAction* a = AddEntry(aCaption);
    a->setCheckable(true);
    a->setChecked(aChecked);
    a->setProperty(kKeepOpen, aKeepOpen);
    return a;
}

QAction* TMlrRibbonMenu::InsertCheckButton(QAction* aBefore, const QString& aCaption, const QIcon& anIcon)
{
    auto* a = new QAction(anIcon, aCaption, this);
    // Qt flips a checkable action before it emits triggered, so a click on a pressed button
    // unchecks it and the handler then checks it again.
    a->setCheckable(true);
    // A click presses it again rather than toggling it off.
    connect(a, &QAction::triggered, a, [a] { a->setChecked(true); });
    insertAction(aBefore, a);
    return a;
}

QAction* TMlrRibbonMenu::AddCaptionedSeparator(const QString& aCaption)
{
    auto* a = new QWidgetAction(this);
    auto* label = new QLabel(aCaption);
    label->setStyleSheet(QStringLiteral("QLabel { background: #E8E8E8; color: #444; font-weight: bold; padding: 3px 8px; }"));
    a->setDefaultWidget(label);
    a->setText(aCaption);
    a->setEnabled(false);
    a->setProperty(kCaptioned, true);
    addAction(a);
    return a;
}

QAction* TMlrRibbonMenu::AddPlaceholder(const QString& aCaption)
{
    QAction* a = AddEntry(aCaption);
    a->setEnabled(false);
    return a;
}

TMlrRibbonMenu* TMlrRibbonMenu::AddSubItem(const QString& aCaption, const QIcon& anIcon)
{
    auto* sub = new TMlrRibbonMenu(aCaption, this);
    sub->setIcon(anIcon);
    addMenu(sub);
    return sub;
}

void TMlrRibbonMenu::BeginGroup(QAction* anEntry)
{
    const int at = actions().indexOf(anEntry);
    // An entry at 0 or not in this menu (-1) gets no separator, and a plain separator already in
    // front isn't doubled.
    if (at > 0 && !actions().at(at - 1)->isSeparator())
        insertSeparator(anEntry)->setParent(this);
}

void TMlrRibbonMenu::RemoveEntry(QAction* anEntry)
{
    // removeAction only detaches the action. A sub-item's action belongs to its menu, so the menu
    // is deleted, once control is back in the event loop; a plain entry is deleted at once and its
    // pointer is dead afterwards.
    removeAction(anEntry);
    // Entries this menu made (and sub-items' actions) go with their removal; actions of
    // others stay theirs.
    if (QMenu* sub = anEntry->menu(); sub && sub->parent() == this)
        sub->deleteLater();
    else if (anEntry->parent() == this)
        delete anEntry;
}

void TMlrRibbonMenu::DeleteFrom(int aPosition)
{
    const QList<QAction*> all = actions();
    for (int i = all.size() - 1; i >= qMax(0, aPosition); --i)
        RemoveEntry(all[i]);
}

void TMlrRibbonMenu::DeleteAfter(QAction* aMarker)
{
    const int at = actions().indexOf(aMarker);
    if (at >= 0)
        DeleteFrom(at + 1);
}

void TMlrRibbonMenu::KeepLast(int aCount)
{
    const QList<QAction*> all = actions();
    // With 5 entries and aCount 2, indexes 0 to 2 go. A negative count is taken as 0 and removes
    // them all.
    for (int i = 0; i < all.size() - qMax(0, aCount); ++i)
        RemoveEntry(all[i]);
}

void TMlrRibbonMenu::SetEntryTag(QAction* anEntry, int aTag) { anEntry->setProperty(kTag, aTag); }
int TMlrRibbonMenu::EntryTag(QAction* anEntry) { return anEntry ? anEntry->property(kTag).toInt() : 0; }

void TMlrRibbonMenu::SetEntryObject(QAction* anEntry, TMlrStrObj* anObject)
{
    // Only the bare pointer is stored: removing the entry doesn't destroy the object, and its
    // owner must keep it alive meanwhile.
    anEntry->setProperty(kObject, QVariant::fromValue(static_cast<void*>(anObject)));
}

TMlrStrObj* TMlrRibbonMenu::EntryObject(QAction* anEntry)
{
    return anEntry ? static_cast<TMlrStrObj*>(anEntry->property(kObject).value<void*>()) : nullptr;
}

bool TMlrRibbonMenu::KeepsOpen(QAction* anEntry) { return anEntry && anEntry->property(kKeepOpen).toBool(); }

QStringList TMlrRibbonMenu::Captions() const
{
    QStringList out;
    for (QAction* a : actions()) {
        if (a->property(kCaptioned).toBool())
            out << a->text();
        else if (a->isSeparator())
            out << QStringLiteral("-");
        else
            out << a->text();
    }
    return out;
}

void TMlrRibbonMenu::mouseReleaseEvent(QMouseEvent* anEvent)
{
    QAction* a = actionAt(anEvent->position().toPoint());
    // KeepsOpen is false for null, so a click beside the entries goes on to QMenu, whose handler
    // closes the menu after a trigger.
    if (KeepsOpen(a) && a->isEnabled()) {
        a->trigger();
        return;
    }
    QMenu::mouseReleaseEvent(anEvent);
}

void TMlrRibbonMenu::keyPressEvent(QKeyEvent* anEvent)
{
    QAction* a = activeAction();
    if ((anEvent->key() == Qt::Key_Return || anEvent->key() == Qt::Key_Enter || anEvent->key() == Qt::Key_Space) && KeepsOpen(a) &&
        a->isEnabled()) {
        a->trigger();
        return;
    }
    QMenu::keyPressEvent(anEvent);
}

} // namespace mlr::ribbon
