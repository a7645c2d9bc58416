/*
 * Joins the rows of the module's action list to ready-made rich-text actions held by a panel.
 * BindRichActions makes the panel and the actions; from then on state flows from the ready-made
 * action to its row, and a trigger flows from the row to the ready-made action. Both carry the
 * same name, by which LocalizeRichActions finds the row again. The hyperlink hooks can be attached
 * and detached at any later time; before the panel exists, attaching and localizing do nothing.
 */
#include "gui/shell/MlrRichActionBinding.h"

#include "libs/editor/MlrRVItems.h"
#include "gui/editor/dialogs/MlrEditorDialogs.h"
#include "gui/platform/richactions/RichActionDialogs.h"
#include "gui/platform/richactions/RichActions.h"
#include "gui/platform/richactions/RichInsertActions.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TmodGeneral.h"

#include <QLabel>

using namespace mlr::richactions;
using mlr::richtext::MlrRichView;
using mlr::richtext::RichItem;
using mlr::richtext::RichItemRef;

namespace {

bool IsLibVariable(MlrRichView& aControl, const RichItemRef& anItem)
{
    return aControl.Item(anItem).styleNo == kMlrStyleLibVariable;
}

bool GetHyperlinkTargetFromItem(MlrRichView& aControl, const RichItemRef& anItem, QString& aTarget)
{
    // Other items are declined with false, and aTarget stays as it was.
    if (!IsLibVariable(aControl, anItem))
        return false;
    aTarget = TMlrRVItemBase::TargetAsString(aControl.Item(anItem).tag);
    return true;
}

void ApplyHyperlinkToItem(MlrRichView& aControl, const RichItemRef& anItem, const QString& aTarget)
{
    if (!IsLibVariable(aControl, anItem))
        return;
    // The window may have moved the caret: the change goes to the item it was asked about.
    aControl.SelectItem(anItem);
    // No target: the variable keeps its id alone, no empty link tail.
    aControl.ChangeCurrentItem([&](RichItem& item) {
        // The tag is built anew from the id, so a new target replaces the old one instead of being
        // added to it. With id 12 and target 34 it becomes 12#/34\#, and with an empty target just
        // 12.
        const QString id = TMlrRVItemBase::TagAsString(item.tag);
        item.tag = aTarget.isEmpty() ? id : id + QStringLiteral("#/") + aTarget + QStringLiteral("\\#");
    });
}

} // namespace

void BindRichActions(TmodGeneral& aModule)
{
    aModule.RichActionPanel = std::make_unique<TMlrRichActionPanel>();
    TMlrRichActionPanel& panel = *aModule.RichActionPanel;
    panel.ColorDialog = &aModule.ColorDialog;
    panel.ProjectStyles = &aModule.RVStyleTemplates;
    // The bookmark dialog is the anchors dialog here.
    panel.OnCreateForm = [](QDialog& aForm, const QString& aKind) {
        // The kind is what makes the unchecked cast below valid, so this test has to come first.
        if (aKind != QLatin1String("Bookmarks"))
            return;
        auto& form = static_cast<TrvBookmarksForm&>(aForm);
        form.setWindowTitle(QStringLiteral("Anchors"));
        form.lblName->setText(QStringLiteral("Anchor name") + QStringLiteral(":"));
    };
    for (QAction* q : aModule.ActionList) {
        auto* a = qobject_cast<TMlrAction*>(q);
        if (!a || a->ReadyMadeClass.isEmpty())
            continue;
        TrvAction* rich = CreateRichAction(a->ReadyMadeClass, panel, &panel);
        if (!rich)
            continue;
        rich->setObjectName(a->Name());
        // Checkable is only ever switched on here, and the checked state is copied after it
        // because a QAction that isn't checkable ignores setChecked.
        const auto mirror = [a, rich] {
            a->setEnabled(rich->isEnabled());
            if (rich->isCheckable()) {
                a->setCheckable(true);
                a->setChecked(rich->isChecked());
            }
        };
        QObject::connect(rich, &QAction::changed, a, mirror);
        // The signal reports later changes only, so the starting state is copied by hand.
        mirror();
        a->OnExecute = [rich](TMlrAction&) { rich->ExecuteTarget(); };
    }
    // This comes after the loop because the hooks are set on the actions the loop has made.
    AttachHyperlinkHooks(aModule, !aModule.HyperlinkUseStandardAction());
}

void AttachHyperlinkHooks(TmodGeneral& aModule, bool anAttach)
{
    if (!aModule.RichActionPanel)
        return;
    for (const auto& rich : aModule.RichActionPanel->Actions()) {
        auto* link = qobject_cast<TrvActionInsertHyperlink*>(rich.data());
        if (!link)
            continue;
        if (!anAttach) {
            link->OnHyperlinkForm = {};
            link->OnGetHyperlinkTargetFromItem = {};
            link->OnApplyHyperlinkToItem = {};
            // The style chosen in the program's window goes too, so that it doesn't carry over
            // into the standard form.
            link->StyleTemplateName.clear();
            continue;
        }
        // The window chooses the style template of the link text, which the action gives
        // the text; the last choice is the next one's start.
        link->OnHyperlinkForm = [link, styleTemplateName = QString()](bool anInsertNew, QString& aText, QString& aTarget) mutable {
            const bool ok = MlrHyperlinkForm(styleTemplateName, anInsertNew, aText, aTarget);
            if (ok)
                link->StyleTemplateName = styleTemplateName;
            return ok;
        };
        link->OnGetHyperlinkTargetFromItem = GetHyperlinkTargetFromItem;
        link->OnApplyHyperlinkToItem = ApplyHyperlinkToItem;
    }
}

void LocalizeRichActions(TmodGeneral& aModule, int aPrimaryLanguage)
{
    if (!aModule.RichActionPanel)
        return;
    TMlrRichActionPanel& panel = *aModule.RichActionPanel;
    if (aPrimaryLanguage == 7)
        panel.SetLanguage(RichActionLanguage::German);
    else if (aPrimaryLanguage == 12)
        panel.SetLanguage(RichActionLanguage::French);
    else
        panel.Localize();
    // The rows show their actions' texts in the language now active.
    for (const auto& rich : panel.Actions())
        if (rich)
            if (TMlrAction* a = aModule.Action(rich->objectName()))
                a->setText(rich->text());
}
