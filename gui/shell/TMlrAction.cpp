/*
 * Builds a command from its table row and settles its check state on a trigger before passing the
 * trigger on through Execute. Radio groups are kept by hand, among the direct children of one
 * parent that share a GroupIndex.
 */
#include "gui/shell/TMlrAction.h"

#include <QKeySequence>

TMlrAction::TMlrAction(const TMlrActionDef& aDef, QObject* aParent) : QAction(aParent)
{
    setObjectName(QLatin1String(aDef.name));
    setText(QString::fromUtf8(aDef.caption));
    Category = QString::fromUtf8(aDef.category);
    GroupIndex = aDef.groupIndex;
    AutoCheck = aDef.autoCheck;
    ReadyMadeClass = QLatin1String(aDef.readyMadeClass);
    Rule = aDef.rule;
    if (aDef.shortcut[0])
        setShortcut(QKeySequence(QLatin1String(aDef.shortcut), QKeySequence::PortableText));
    setCheckable(GroupIndex > 0 || AutoCheck);
    QAction::setChecked(aDef.checked);
    connect(this, &QAction::triggered, this, &TMlrAction::Triggered);
}

void TMlrAction::SetChecked(bool aValue)
{
    // QAction ignores setChecked on an action that isn't checkable.
    if (!isCheckable())
        setCheckable(true);
    if (aValue && GroupIndex > 0 && parent())
        for (TMlrAction* other : parent()->findChildren<TMlrAction*>(QString(), Qt::FindDirectChildrenOnly))
            if (other != this && other->GroupIndex == GroupIndex)
                other->QAction::setChecked(false);
    QAction::setChecked(aValue);
}

void TMlrAction::Triggered(bool aChecked)
{
    // QAction flips a checkable action before it emits triggered, so aChecked is already the new
    // state.
    if (isCheckable()) {
        if (!AutoCheck)
            QAction::setChecked(!aChecked); // the trigger flipped it: back
        else if (GroupIndex > 0)
            SetChecked(true); // a radio member stays checked when triggered again
    }
    emit Execute(this);
}
