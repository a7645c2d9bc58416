/*
 * Applies live spelling to a control passed as a plain QObject: Start, Clear and Revalidate cast
 * it to MlrRichView and do nothing for null or another kind of object. Focus is traced the other
 * way, from the focused widget up through its parents to the rich view around it.
 */
#include "gui/editor/TMlrRichLiveSpellViews.h"

#include "gui/platform/richtext/RichControls.h"
#include "gui/platform/richtext/RichLiveSpell.h"

#include <QApplication>

using mlr::richtext::MlrRichView;

namespace {

MlrRichView* RichViewOf(QWidget* aWidget)
{
    for (QWidget* w = aWidget; w; w = w->parentWidget())
        if (auto* v = qobject_cast<MlrRichView*>(w))
            return v;
    return nullptr;
}

} // namespace

QObject* TMlrRichLiveSpellViews::FocusedControl() { return QApplication::instance() ? RichViewOf(QApplication::focusWidget()) : nullptr; }

bool TMlrRichLiveSpellViews::HasFocus(QObject* aControl)
{
    auto* view = qobject_cast<MlrRichView*>(aControl);
    if (!view)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return view->hasFocus() || (focus && view->isAncestorOf(focus));
}

void TMlrRichLiveSpellViews::Start(QObject* aControl, const TMisspelledCheck& aCheck)
{
    auto* view = qobject_cast<MlrRichView*>(aControl);
    if (!view || mlr::richtext::IsSpellCheckExcluded(view))
        return;
    // A check already set on the view stays: a later Start with another aCheck starts the spelling
    // again but keeps the first check.
    if (!view->LiveSpell().isMisspelled)
        view->LiveSpell().isMisspelled = aCheck;
    view->LiveSpell().Start();
}

void TMlrRichLiveSpellViews::Clear(QObject* aControl)
{
    if (auto* view = qobject_cast<MlrRichView*>(aControl))
        view->LiveSpell().Clear();
}

void TMlrRichLiveSpellViews::Revalidate(QObject* aControl, const QString& aWord)
{
    if (auto* view = qobject_cast<MlrRichView*>(aControl))
        view->LiveSpell().Revalidate(aWord);
}

void TMlrRichLiveSpellViews::WatchFocus(TFocusHandler aHandler)
{
    // Destroying the old context object disconnects the earlier handler, so two watches never run
    // together; an empty aHandler just ends the watch.
    FFocusWatch.reset();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!aHandler || !app)
        return;
    FFocusWatch = std::make_unique<QObject>();
    QObject::connect(app, &QApplication::focusChanged, FFocusWatch.get(), [handler = std::move(aHandler)](QWidget* anOld, QWidget* aNew) {
        handler(RichViewOf(anOld), RichViewOf(aNew));
    });
}
