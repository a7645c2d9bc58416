#pragma once
// One command of the action list: a QAction with the name, category, hint, radio group and
// auto-check of its row in the action table, an update handler (its enabling rule, run
// when the program is idle) and an execute handler (run on trigger by the action module,
// which catches what it raises).
//
// Checking: members of a radio group (GroupIndex above 0) and auto-check actions are
// checkable. An auto-check action checks itself on trigger (a group member unchecks the
// others); any other checkable one keeps its state on trigger: SetChecked sets it, and
// unchecks the other members of its group.
#include "gui/shell/MlrActionTable.h"

#include <QAction>
#include <functional>

class TMlrAction : public QAction {
    Q_OBJECT
public:
    TMlrAction(const TMlrActionDef& aDef, QObject* aParent);

    QString Name() const { return objectName(); }
    QString Category;
    QString Hint;
    int GroupIndex = 0;
    bool AutoCheck = false;
    // The class of a ready-made rich-text action; empty for the module's own commands.
    QString ReadyMadeClass;
    TMlrUpdateRule Rule = TMlrUpdateRule::None;
    // Set while the window or part its command needs is not there: the action stays
    // disabled whatever its rule says.
    bool Waiting = false;

    std::function<void(TMlrAction& anAction)> OnExecute;

    // Checks (unchecking the rest of the group) or unchecks the action.
    void SetChecked(bool aValue);

signals:
    // Emitted on trigger, after the check state was settled.
    void Execute(TMlrAction* anAction);

private:
    void Triggered(bool aChecked);
};
