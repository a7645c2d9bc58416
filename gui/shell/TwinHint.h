#pragma once
// The library-item preview the hint manager drives (IMlrHintWindow, installed with
// SetHintWindow): a frameless, stay-on-top window in tooltip colours that is shown without
// activation, so it never takes the focus. The kind icon and the caption at the top, the
// picture in the middle, the description at the bottom; it hides after five seconds or as
// soon as the mouse enters it. The logic sits in TMlrHintPresenter.
#include "libs/core/IMlrCliServiceHintManager.h"
#include "libs/platform/events/MlrEvent.h"
#include "gui/platform/forms/TMlrForm.h"
#include "gui/shell/TMlrHintPresenter.h"

class QLabel;
class QMovie;
class QTimer;

class TwinHint : public mlr::forms::TMlrForm, public IMlrHintWindow {
    Q_OBJECT
public:
    explicit TwinHint(QWidget* anOwner = nullptr);
    ~TwinHint() override;

    void SetTitle(const QString& aTitle) override;
    void SetSubTitle(const QString& aSubTitle) override;
    void ShowHintWindow(const QRect& aCallerBounds, const QRect& aCallerRect) override;
    void SetLibraryItem(const QString& anItemId, int anItemKind, int anItemSource) override;
    void HideHintWindow() override;

    // The square's side: 200 pixels at 96 dpi.
    int HintSize() const;
    // The large kind icons' side: 128 pixels at 96 dpi.
    int LargeIconSize() const;

    TMlrHintPresenter& Presenter() { return FPresenter; }
    // What the preview shows now: the item id of a picture, the large icon's index (-1
    // for none), and whether the loading animation runs.
    QString ShownPictureItem() const { return FShownPictureItem; }
    int ShownLargeIcon() const { return FShownLargeIcon; }
    bool ShowsLoading() const;
    int CurrentTypeIconIndex() const { return FCurrentTypeIconIndex; }

    QLabel* imgTitle = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* imgPreview = nullptr;
    QLabel* lblSubtitle = nullptr;
    QTimer* tmrAutoHide = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void Display(const TMlrHintPresenter::TShow& aShow);
    int PreviewWidth() const;

    TMlrHintPresenter FPresenter;
    QMovie* FImgGifLoader = nullptr;
    int FCurrentTypeIconIndex = -1;
    QString FShownPictureItem;
    int FShownLargeIcon = -1;
    mlr::events::ConnectionGroup FEvents;
};

// The one preview window of the GUI run (null otherwise); its destructor clears it.
extern TwinHint* winHint;
