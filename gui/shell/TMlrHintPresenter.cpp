/*
 * Picks what the preview of a library item shows and reports it through OnShow. SetLibraryItem
 * notes the item, cancels the task before it and goes one of three ways: a kind icon, an external
 * file loaded on the spot, or a stored picture taken from the cache or sent through StartTask. The
 * task's result comes back to HandOver, the one place that fills FCache. FTask is the task of the
 * item shown and FScaling holds the latest task by item, so a late result can still be cached
 * without being shown. The maps have no lock: they are used on the GUI thread only.
 */
#include "gui/shell/TMlrHintPresenter.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceGraphics.h"
#include "libs/platform/container/MlrContainer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

namespace {

using mlr::di::Service;

} // namespace

std::function<void(const QString& anItemId)>& TMlrHintPresenter::HandOverLatch()
{
    // One latch serves all presenters. It starts empty, and tasks then skip it.
    static std::function<void(const QString&)> latch;
    return latch;
}

TMlrHintPresenter::TMlrHintPresenter()
    : FSvcDebugLogging(Service<IMlrCliServiceDebugLogging>()), FSvcGraphics(Service<IMlrCliServiceGraphics>()),
      FAlive(std::make_shared<Alive>(Alive{this}))
{
}

TMlrHintPresenter::~TMlrHintPresenter()
{
    // A task already running holds the token itself, so setting the flag reaches it even after the
    // presenter is gone.
    if (FTask)
        FTask->cancelled = true;
    // A queued hand-over may hold Alive at this moment; the null owner tells it to stop. The
    // pointer is plain, so the presenter has to be destroyed on the thread that runs the
    // hand-overs.
    FAlive->owner = nullptr;
}

int TMlrHintPresenter::KindImageIndex(int aKind)
{
    switch (aKind) {
    case 1: return 32;
    case 2: return 33;
    case 3: return 29;
    case 4: return 248;
    case 5: return 76;
    case 6: return 31;
    case 7: return 25;
    case 8: return 195;
    case 9: return 196;
    default: return 22;
    }
}

// Example: bounds from 0 with height 600, a row at left 400, top 580 and width 150, aSize 200.
// Left is 400 - 200 - 5 = 195; top starts at 580 - 100 = 480, and as 480 + 200 passes 600 it
// becomes 400. With the main form's left edge at 250, 195 is too far left and the window goes to
// 400 + 150 = 550.
QRect TMlrHintPresenter::Placement(const QRect& aCallerBounds, const QRect& aCallerRect, int aMainFormLeft, int aSize)
{
    int top = qMax(aCallerRect.top() - aSize / 2, aCallerBounds.top());
    int left = aCallerRect.left() - aSize - 5;
    if (left < aMainFormLeft)
        left = aCallerRect.left() + aCallerRect.width(); // the row's right edge, no gap
    // Rectangles of Qt end one pixel before their right and bottom ("bottom()"); the
    // window's own bottom edge meets the bounds' bottom edge.
    const int boundsBottom = aCallerBounds.top() + aCallerBounds.height();
    if (top + aSize > boundsBottom)
        top = boundsBottom - aSize;
    return QRect(left, top, aSize, aSize);
}

void TMlrHintPresenter::Show(const TShow& aShow)
{
    if (OnShow)
        OnShow(aShow);
}

void TMlrHintPresenter::ShowPicture(const QString& anItemId, const QImage& aPicture)
{
    TShow s;
    s.What = TShow::Picture;
    s.Image = aPicture;
    s.ItemId = anItemId;
    Show(s);
}

void TMlrHintPresenter::ShowLargeIcon(int anIndex)
{
    // A negative index changes nothing, so the preview before it stays.
    if (anIndex < 0)
        return;
    TShow s;
    s.What = TShow::LargeIcon;
    s.Icon = anIndex;
    Show(s);
}

void TMlrHintPresenter::SetLibraryItem(const QString& anItemId, int aKind, int aSource, int aPreviewWidth)
{
    // Both are set before any display starts, because HandOver compares the id and takes the icon
    // from the kind.
    FItemId = anItemId;
    FItemKind = aKind;
    // Cancelling is a request: a task past its last test still hands over. With FTask reset, that
    // result no longer counts as current.
    if (FTask) {
        FTask->cancelled = true;
        FTask.reset();
    }
    if (aKind != likPicture && aKind != likImageMap)
        ShowLargeIcon(KindImageIndex(aKind));
    else if (aSource == lisEmbedded)
        DisplayStoredThumbnail(anItemId, aPreviewWidth);
    else if (aSource == lisExternalFile)
        DisplayExternalFile(anItemId);
    else
        ShowLargeIcon(KindImageIndex(aKind));
}

void TMlrHintPresenter::DisplayExternalFile(const QString& anItemId)
{
    const QString file = MlrLibraryItems ? MlrLibraryItems->GetItemUrlFileAbsolute(anItemId) : QString();
    QImage picture;
    // An empty path, a folder or a file no reader can load all end in the icon. The picture is
    // loaded at full size and doesn't enter the cache.
    if (!file.isEmpty() && QFileInfo(file).isFile() && picture.load(file)) {
        ShowPicture(anItemId, picture);
        return;
    }
    ShowLargeIcon(9);
}

bool TMlrHintPresenter::LoadStoredPicture(const QString& anItemId, QByteArray& aBytes)
{
    if (!MlrLibraryItems)
        return false;
    const TMlrLibraryItemContent content = MlrLibraryItems->GetItemContent(anItemId);
    if (!content.HasContent())
        return false;
    aBytes = content.Content;
    TMlrGraphicClass graphicClass = TMlrGraphicClass::None;
    QString detected;
    if (FSvcGraphics)
        FSvcGraphics->FindGraphicClass(aBytes.constData(), aBytes.size(), graphicClass, detected);
    const QString extension = MlrLibraryItems->GetItemExtension(anItemId);
    // Either sign is enough, the item's extension or the type detected from the bytes. Without the
    // graphics service the bytes go on unconverted.
    if (FSvcGraphics && (extension.compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0
                         || detected.compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0)) {
        // Counted before the attempt, so a failed conversion counts too.
        ++FJpegConversions;
        if (!FSvcGraphics->ConvertPictureToJpeg(aBytes))
            return false;
    }
    // Only the header is read here; the task decodes.
    QBuffer buffer(&aBytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).canRead();
}

// Example with a preview 200 wide: a cached picture 150 wide is shown as it is, one 300 wide goes
// to a task as an image with no bytes, and an uncached one goes as bytes with a null image.
// StartTask tells the last two apart by whether the bytes are empty.
void TMlrHintPresenter::DisplayStoredThumbnail(const QString& anItemId, int aPreviewWidth)
{
    QImage picture;
    QByteArray bytes;
    try {
        const auto it = FCache.constFind(anItemId);
        if (it != FCache.constEnd()) {
            picture = it.value();
            if (picture.width() <= aPreviewWidth) {
                ShowPicture(anItemId, picture);
                return;
            }
        } else if (!LoadStoredPicture(anItemId, bytes)) {
            // Nothing is cached: a bad content is read again next time.
            if (FSvcDebugLogging)
                FSvcDebugLogging->LogError(QStringLiteral("TwinHint.DoDisplayThumbnailContent(%1): no readable picture").arg(anItemId));
            return;
        }
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinHint.DoDisplayThumbnailContent"));
        return;
    }
    // The result arrives by a queued call, so it can't overtake this Loading state.
    TShow loading;
    loading.What = TShow::Loading;
    Show(loading);
    StartTask(anItemId, picture, bytes, aPreviewWidth);
}

void TMlrHintPresenter::StartTask(const QString& anItemId, const QImage& aPicture, const QByteArray& aBytes, int aPreviewWidth)
{
    auto token = std::make_shared<Token>();
    FTask = token;
    // Replacing the entry makes an earlier task for the same item stale; HandOver will drop its
    // result.
    FScaling.insert(anItemId, token);
    ++FTasksStarted;
    // Weak, so that tasks waiting in the pool don't keep Alive after the presenter has let go of
    // it.
    std::weak_ptr<Alive> alive = FAlive;
    auto debug = FSvcDebugLogging;
    // The task's own values: a cached picture is scaled into a new image and never
    // written to; stored bytes are decoded by the task alone, the reader scaling while it
    // decodes (JPEG decodes at a fraction of its size).
    auto body = [token, alive, debug, anItemId, picture = aPicture, bytes = aBytes, aPreviewWidth] {
        try {
            if (token->cancelled)
                return;
            QImage scaled;
            if (!bytes.isEmpty()) {
                QBuffer buffer;
                buffer.setData(bytes);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                // Some formats don't tell their size before decoding. The picture is then read in
                // full and fitted afterwards. Example: 1600 x 800 for a width of 200 is read as
                // 200 x 100, while a picture already smaller keeps its size.
                const QSize size = reader.size();
                if (size.isValid() && qMax(size.width(), size.height()) > aPreviewWidth)
                    reader.setScaledSize(size.scaled(aPreviewWidth, aPreviewWidth, Qt::KeepAspectRatio));
                // Broken data gives a null image of width 0. It skips the scaling and is still
                // handed over, so that HandOver can log it and show the icon.
                scaled = reader.read();
                // A reader that ignored the size still gets the picture fitted.
                if (qMax(scaled.width(), scaled.height()) > aPreviewWidth)
                    scaled = scaled.scaled(aPreviewWidth, aPreviewWidth, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            } else {
                scaled = picture.scaled(aPreviewWidth, aPreviewWidth, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            if (token->cancelled)
                return;
            if (HandOverLatch())
                HandOverLatch()(anItemId);
            // The call is addressed to the application object, not to the presenter, which may be
            // gone when it runs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [token, alive, anItemId, scaled] {
                    const auto a = alive.lock();
                    if (a && a->owner)
                        a->owner->HandOver(token, anItemId, scaled);
                },
                Qt::QueuedConnection);
        } catch (const std::exception& e) {
            if (debug)
                debug->LogException(e, QStringLiteral("TwinHint.DoDisplayThumbnailContent.TTask.Create"));
        }
    };
    try {
        QThreadPool::globalInstance()->start(body);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinHint.DoDisplayThumbnailContent.TTask.Start"));
    }
}

void TMlrHintPresenter::HandOver(const std::shared_ptr<Token>& aToken, const QString& anItemId, const QImage& aScaled)
{
    try {
        // Only the last task started for the item stores its result: an item that left the
        // cache while the task ran (invalidated), or was started again, keeps the newer one.
        if (FScaling.value(anItemId) != aToken)
            return;
        FScaling.remove(anItemId);
        // A result is shown only if its task is the current one and its item is still selected;
        // otherwise it goes to the cache alone.
        const bool current = aToken == FTask && anItemId == FItemId;
        if (current)
            FTask.reset();
        if (aScaled.isNull()) {
            // Its header read but its data didn't: nothing is cached, the kind's icon shows.
            if (FSvcDebugLogging)
                FSvcDebugLogging->LogError(QStringLiteral("TwinHint.DoDisplayThumbnailContent(%1): the picture can't be decoded").arg(anItemId));
            if (current)
                ShowLargeIcon(KindImageIndex(FItemKind));
            return;
        }
        FCache.insert(anItemId, aScaled);
        if (current)
            ShowPicture(anItemId, aScaled);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinHint.DoDisplayThumbnailContent.TThread.Synchronize"));
        FCache.remove(anItemId);
        FScaling.remove(anItemId);
    }
}

void TMlrHintPresenter::RemoveFromCache(const QStringList& anIds)
{
    // An empty list clears everything. Dropping the FScaling entries as well keeps a running task
    // from putting an outdated picture back.
    if (anIds.isEmpty()) {
        FCache.clear();
        FScaling.clear();
        return;
    }
    for (const QString& id : anIds) {
        FCache.remove(id);
        FScaling.remove(id);
    }
}

qint64 TMlrHintPresenter::CacheBytes() const
{
    qint64 bytes = 0;
    for (const QImage& image : FCache)
        bytes += image.sizeInBytes();
    return bytes;
}
