#pragma once
// What the dictionaries ask of the rich-text controls for live spelling (the misspelled
// words underlined as the author types). The editor's widgets answer it over the program's
// rich-text controls; the start-up hands it to the dictionaries when there are windows, so
// a run without one (a console build, a test without windows) still checks words but
// marks none.
//
// A control is named by its object and only ever handed back; an object that is no
// rich-text control is one that never has the focus and is never spelled. GUI thread only.
#include <QString>
#include <functional>

class QObject;

class IMlrLiveSpellViews {
public:
    using TMisspelledCheck = std::function<bool(const QString& aWord)>;
    using TFocusHandler = std::function<void(QObject* aLeft, QObject* aEntered)>;

    virtual ~IMlrLiveSpellViews() = default;
    // The rich-text control that has the focus or holds the widget that has it; null when
    // none does.
    virtual QObject* FocusedControl() = 0;
    virtual bool HasFocus(QObject* aControl) = 0;
    // Starts (or restarts, forgetting earlier answers) the control's live spelling; one
    // that has no spelling check of its own gets aCheck. A control that a negative "Tag"
    // (its own or a parent's) excludes is left alone.
    virtual void Start(QObject* aControl, const TMisspelledCheck& aCheck) = 0;
    // Drops every mark of the control and stops its live spelling.
    virtual void Clear(QObject* aControl) = 0;
    // The control asks again about one word (after it was added to a dictionary or ignored).
    virtual void Revalidate(QObject* aControl, const QString& aWord) = 0;
    // From now on every move of the focus that leaves or enters a rich-text control is
    // told as the two controls (either null: not one); an empty handler stops it.
    virtual void WatchFocus(TFocusHandler aHandler) = 0;
};
