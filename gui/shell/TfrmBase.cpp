/*
 * Turns a change of a frame's own visibility into the show and hide hooks, and keeps the frame
 * registered for message broadcasts from construction to destruction. setVisible calls
 * VisibleChanging before QWidget changes any state; that runs the first-show hook until it has
 * succeeded once, then OnShow, which reloads through UpdateContent, or OnHide. An exception from a
 * hook is logged and passed on, and the visibility stays as it was.
 */
#include "gui/shell/TfrmBase.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/platform/container/MlrContainer.h"

TfrmBase* frmWelcome = nullptr;
TfrmBase* frmProjectOptions = nullptr;
TfrmBase* frmTopicEditor = nullptr;

TfrmBase::TfrmBase(QWidget* aOwner) : QWidget(aOwner)
{
    // True until the end of this constructor, also when it fails (the object is gone then).
    FCreationMode = true;
    FSvcDebugLogging = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>();
    mlr::RegisterFrame(this);
    FAlreadyShown = false;
    // The qualified call bypasses the override, so no OnHide runs. Hiding explicitly also keeps a
    // parent that is shown later from showing the frame along with its other children.
    QWidget::setVisible(false);
    FCreationMode = false;
}

TfrmBase::~TfrmBase()
{
    mlr::RegisterFrame(this, true);
    for (TfrmBase** name : {&frmWelcome, &frmProjectOptions, &frmTopicEditor})
        if (*name == this)
            *name = nullptr;
}

QWidget* TfrmBase::ParentForm() const
{
    QWidget* w = window();
    return w == this ? nullptr : w;
}

void TfrmBase::OnShow()
{
    try {
        UpdateContent();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TfrmBase.OnShow"));
        throw;
    }
}

void TfrmBase::SaveContentToDb()
{
    try {
        QWidget* form = ParentForm();
        // focusWidget is the window's last focused child, also while another window is active, so
        // a pending value is found then too.
        QWidget* active = form ? form->focusWidget() : nullptr;
        if (!active || !isAncestorOf(active))
            return;
        // The focused control or the edit it is the inner part of.
        for (QWidget* w = active; w && w != this; w = w->parentWidget())
            if (auto* edit = dynamic_cast<IMlrPostableEdit*>(w)) {
                if (edit->CanPostEditValue())
                    edit->PostEditValue();
                return;
            }
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TfrmBase.SaveContentToDb"));
        throw;
    }
}

void TfrmBase::setVisible(bool visible)
{
    // isHidden is the frame's own flag, unlike isVisible, which is also false under a hidden
    // parent. While it is true, setVisible(true) runs the hooks and setVisible(false) doesn't.
    if (visible == isHidden())
        VisibleChanging(visible);
    QWidget::setVisible(visible);
}

void TfrmBase::VisibleChanging(bool aShowing)
{
    try {
        if (aShowing && !FAlreadyShown) {
            OnFirstTimeShown();
            // Set after the hook has returned, so a first-show setup that throws is run again at
            // the next show.
            FAlreadyShown = true;
        }
        if (aShowing)
            OnShow();
        else
            OnHide();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TfrmBase.VisibleChanging"));
        throw;
    }
}
