#pragma once
// Shows and hides the floating preview of a library item (the library pane calls it when
// the mouse rests on an item). It only drives the preview window, which the shell makes
// and installs with SetHintWindow; without one, both operations do nothing.
#include "libs/core/MlrService.h"

#include <QRect>
#include <QString>

// What the hint manager needs of the preview window.
class IMlrHintWindow {
public:
    virtual ~IMlrHintWindow() = default;
    // The top caption, hidden when empty.
    virtual void SetTitle(const QString& title) = 0;
    // The bottom caption, hidden when empty.
    virtual void SetSubTitle(const QString& title) = 0;
    // Places the window next to the caller's item within the caller's bounds and shows it
    // on top without taking the focus (screen coordinates).
    virtual void ShowHintWindow(const QRect& callerBounds, const QRect& callerItem) = 0;
    // Loads the preview: a thumbnail for pictures and image maps, a kind icon otherwise.
    virtual void SetLibraryItem(const QString& libraryItemId, int kind, int source) = 0;
    virtual void HideHintWindow() = 0;
};

class IMlrCliServiceHintManager : public virtual IMlrService {
public:
    virtual void Hide() = 0;
    // Sets the titles, shows and places the window, then loads the item, in this order. A
    // failure is written to the debug log with the arguments and raised again.
    virtual void ShowLibrayItemPreview(const QString& libraryItemId, int kind, int source, const QString& topTitle,
                                       const QString& bottomTitle, const QRect& callerBounds,
                                       const QRect& callerItem) = 0;
    // The preview window (nullptr to remove it); not owned.
    virtual void SetHintWindow(IMlrHintWindow* window) = 0;
};
