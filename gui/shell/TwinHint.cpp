/*
 * Shows a small frameless popup with a title, a preview and a subtitle next to a caller's
 * rectangle, and hides it after five seconds or when the pointer enters it. SetLibraryItem hands
 * the item to FPresenter, which answers through OnShow; Display then puts a large icon, the
 * loading animation or a picture into imgPreview. ShowHintWindow takes the window's place from the
 * presenter and restarts the hide timer. Project and library events remove entries from the
 * presenter's cache.
 */
#include "gui/shell/TwinHint.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/MlrErrorDisplay.h"
#include "gui/shell/MlrShellPictures.h"
#include "gui/shell/TmodGeneral.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used for the body margins and again in PreviewWidth, which must agree: a window 220 wide leaves
// 220 - 2 * 4 = 212 for the preview.
constexpr int kPadding = 4;

// A one-line label that ends with an ellipsis when its text is too long.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own painting, so only plain text is drawn. The text is shortened at each
    // paint to the current width, and text() keeps the whole string.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::ToolTipText));
        p.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

} // namespace

// Cleared by the destructor of the window it points to, so it can be null and must be tested
// before use.
TwinHint* winHint = nullptr;

TwinHint::TwinHint(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winHint"))
{
    // Together with WA_ShowWithoutActivating and the NoFocus policies, this lets the hint appear
    // while the keyboard stays with the window the user is working in.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The tooltip colours are put into the general window roles, so the automatic background fill
    // uses them too.
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);

    Body()->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    Body()->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setSpacing(4);
    imgTitle = new QLabel(this);
    imgTitle->setObjectName(QStringLiteral("imgTitle"));
    imgTitle->setFixedSize(16, 16);
    lblTitle = new ElidedLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    header->addWidget(imgTitle);
    header->addWidget(lblTitle, 1);
    auto* headerHost = new QWidget(this);
    headerHost->setFixedHeight(24);
    headerHost->setLayout(header);
    header->setContentsMargins(0, 0, 0, 0);
    Body()->addWidget(headerHost);

    imgPreview = new QLabel(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setMinimumSize(1, 1);
    // Keeps the pixmap's size out of the layout; a large picture would otherwise press the window
    // to grow beyond the square it was given.
    imgPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Body()->addWidget(imgPreview, 1);

    lblSubtitle = new ElidedLabel(this);
    lblSubtitle->setObjectName(QStringLiteral("lblSubtitle"));
    lblSubtitle->setFixedHeight(24);
    Body()->addWidget(lblSubtitle);

    tmrAutoHide = new QTimer(this);
    tmrAutoHide->setObjectName(QStringLiteral("tmrAutoHide"));
    tmrAutoHide->setInterval(5000);
    tmrAutoHide->setSingleShot(true);
    connect(tmrAutoHide, &QTimer::timeout, this, [this] { hide(); });

    FImgGifLoader = new QMovie(QStringLiteral(":/shell/LoaderAnimated.gif"), QByteArray(), this);
    // The transparent parts of the animation are drawn on the tooltip colour.
    FImgGifLoader->setBackgroundColor(pal.color(QPalette::ToolTipBase));

    // Must come after the child widgets are made: one added later isn't reached by this loop.
    for (QWidget* w : findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);

    FPresenter.OnShow = [this](const TMlrHintPresenter::TShow& aShow) { Display(aShow); };
    // Without the events service the hint still works, but nothing here removes entries from the
    // presenter's cache. Project close passes an empty list, the two library events pass the ids
    // they were given.
    if (auto events = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>()) {
        FEvents += events->OnBeforeProjectClose().Subscribe([this] { FPresenter.RemoveFromCache({}); });
        FEvents += events->OnLibraryItemCacheDeletionNeeded().Subscribe([this](QStringList ids) { FPresenter.RemoveFromCache(ids); });
        FEvents += events->OnLibraryItemCacheInvalidationNeeded().Subscribe([this](QStringList ids) { FPresenter.RemoveFromCache(ids); });
    }
    resize(220, 220);
}

// Another hint window may have taken over winHint, so it is cleared only when it points to this
// one.
TwinHint::~TwinHint()
{
    if (winHint == this)
        winHint = nullptr;
}

int TwinHint::HintSize() const { return mlr::ScaleByPixelsPerInch(200, logicalDpiX()); }
int TwinHint::LargeIconSize() const { return mlr::ScaleByPixelsPerInch(128, logicalDpiX()); }
// Never below 1, even for a window narrower than its margins.
int TwinHint::PreviewWidth() const { return qMax(1, width() - 2 * kPadding); }
// The movie is attached only for the Loading state, and Display detaches it for the others.
bool TwinHint::ShowsLoading() const { return imgPreview->movie() != nullptr; }

void TwinHint::SetTitle(const QString& aTitle)
{
    lblTitle->setText(aTitle);
    lblTitle->setVisible(!aTitle.isEmpty());
}

// A hidden subtitle gives its height to the preview. The title differs: its header row has a fixed
// height and keeps it.
void TwinHint::SetSubTitle(const QString& aSubTitle)
{
    lblSubtitle->setText(aSubTitle);
    lblSubtitle->setVisible(!aSubTitle.isEmpty());
}

// Without an owner there is no main window edge to pass, and INT_MIN stands in for it.
void TwinHint::ShowHintWindow(const QRect& aCallerBounds, const QRect& aCallerRect)
{
    const QWidget* mainForm = parentWidget() ? parentWidget()->window() : nullptr;
    const int mainLeft = mainForm ? mainForm->frameGeometry().left() : INT_MIN;
    const QRect r = TMlrHintPresenter::Placement(aCallerBounds, aCallerRect, mainLeft, HintSize());
    // Calling show on a visible window raises no showEvent, so the timer is restarted here to give
    // a hint that only moves its full five seconds.
    tmrAutoHide->start();
    // Set before show because showEvent reads this geometry and puts it back after the form base
    // has run.
    setGeometry(r);
    show();
}

// The type icon is replaced only when its index changes. The presenter gets the preview width of
// the window as it is at the time of the call.
void TwinHint::SetLibraryItem(const QString& anItemId, int anItemKind, int anItemSource)
{
    const int icon = TMlrHintPresenter::KindImageIndex(anItemKind);
    if (icon != FCurrentTypeIconIndex) {
        FCurrentTypeIconIndex = icon;
        // The small image list's picture; drawn here for an index it doesn't hold.
        const QPixmap listed = modGeneral ? modGeneral->ilSmallImages.Pixmap(icon) : QPixmap();
        imgTitle->setPixmap(listed.isNull() ? MlrShellPicture(icon, 16) : listed);
    }
    FPresenter.SetLibraryItem(anItemId, anItemKind, anItemSource, PreviewWidth());
}

void TwinHint::HideHintWindow() { hide(); }

// Puts the presenter's answer on screen. FShownPictureItem and FShownLargeIcon are reset first, so
// at most one of them tells what is shown, and neither does while loading.
void TwinHint::Display(const TMlrHintPresenter::TShow& aShow)
{
    // A repeated Loading leaves the running movie attached; any other state stops it before the
    // pixmap is set.
    if (aShow.What != TMlrHintPresenter::TShow::Loading) {
        FImgGifLoader->stop();
        imgPreview->setMovie(nullptr);
    }
    FShownPictureItem.clear();
    FShownLargeIcon = -1;
    switch (aShow.What) {
    case TMlrHintPresenter::TShow::LargeIcon:
        FShownLargeIcon = aShow.Icon;
        imgPreview->setPixmap(MlrShellPicture(aShow.Icon, LargeIconSize()));
        break;
    case TMlrHintPresenter::TShow::Loading:
        imgPreview->setMovie(FImgGifLoader);
        FImgGifLoader->start();
        break;
    case TMlrHintPresenter::TShow::Picture: {
        FShownPictureItem = aShow.ItemId;
        QImage image = aShow.Image;
        // Before the first layout the label may have no useful size, so the square of PreviewWidth
        // is used. In a 212 by 212 area a 400 by 200 image becomes 212 by 106; a smaller one isn't
        // enlarged.
        const QSize area = imgPreview->size().isValid() && imgPreview->width() > 1 ? imgPreview->size() : QSize(PreviewWidth(), PreviewWidth());
        // An external file comes unscaled: it is fitted here, keeping its proportions.
        if (image.width() > area.width() || image.height() > area.height())
            image = image.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        imgPreview->setPixmap(QPixmap::fromImage(image));
        break;
    }
    }
}

void TwinHint::paintEvent(QPaintEvent* event)
{
    TMlrForm::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::ToolTipText));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both are
    // reduced by 1 to keep the right and bottom edges inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TwinHint::showEvent(QShowEvent* event)
{
    tmrAutoHide->start();
    // Read before the base handler, which may change the size.
    const QRect placed = geometry();
    TMlrForm::showEvent(event);
    // The form base makes the design size the smallest and may apply a kept size; the
    // preview is always the square its placement gave.
    setMinimumSize(0, 0);
    setGeometry(placed);
}

// Stops the countdown however the window was hidden, so no timeout is left pending.
void TwinHint::hideEvent(QHideEvent* event)
{
    tmrAutoHide->stop();
    TMlrForm::hideEvent(event);
}

// The hint gives way as soon as the pointer reaches it, uncovering what lies beneath.
void TwinHint::enterEvent(QEnterEvent* event)
{
    hide();
    TMlrForm::enterEvent(event);
}
