#pragma once
// What the library-item preview does, without its widgets: where the window goes, which
// kind icon an item shows, and the thumbnails of pictures with their cache by item id.
//
// Thumbnails: a stored picture's bytes are read on the GUI thread (icons made JPEG first)
// and only its header is checked there; a task of QThreadPool::globalInstance() decodes
// it at the preview's size (the reader scales while decoding). A cached picture wider than
// the preview is scaled by a task from its own QImage value (implicitly shared: scaling
// makes a new image, so the cached one is never touched while it is scaled, and two tasks
// never scale the same object). The task tests its cancellation token before decoding or
// scaling and before the hand-over, and hands the result over by a queued call to the GUI
// thread. There the result enters the cache for the task's own item (a picture is cached
// only once it decoded), and it is shown only when the task is still the current one for
// the item shown; a hand-over that fails removes the task's own item.
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class IMlrCliServiceDebugLogging;
class IMlrCliServiceGraphics;

class TMlrHintPresenter {
public:
    TMlrHintPresenter();
    ~TMlrHintPresenter();
    TMlrHintPresenter(const TMlrHintPresenter&) = delete;
    TMlrHintPresenter& operator=(const TMlrHintPresenter&) = delete;

    // The picture index of a kind in the small and large image lists.
    static int KindImageIndex(int aKind);
    // The window's rectangle for an item row (screen coordinates): a square of aSize,
    // left of the row by 5 pixels, or right of it without a gap when that would pass the
    // main form's left edge; not above the bounds' top nor below their bottom.
    static QRect Placement(const QRect& aCallerBounds, const QRect& aCallerRect, int aMainFormLeft, int aSize);

    // What the preview shows.
    struct TShow {
        enum Kind { LargeIcon, Loading, Picture };
        Kind What = LargeIcon;
        int Icon = -1;     // LargeIcon
        QImage Image;      // Picture
        QString ItemId;    // Picture: whose picture it is
    };
    // Called for every change of the preview (at once or from a hand-over).
    std::function<void(const TShow& aShow)> OnShow;

    // Loads the item's preview for a picture area aPreviewWidth pixels wide; cancels the
    // task before.
    void SetLibraryItem(const QString& anItemId, int aKind, int aSource, int aPreviewWidth);

    // Cache upkeep: the listed ids (all for none) go.
    void RemoveFromCache(const QStringList& anIds);
    int CacheCount() const { return static_cast<int>(FCache.size()); }
    bool IsCached(const QString& anItemId) const { return FCache.contains(anItemId); }
    QImage Cached(const QString& anItemId) const { return FCache.value(anItemId); }
    qint64 CacheBytes() const;

    // Diagnostics: tasks started and pictures converted to JPEG first, since creation.
    int TasksStarted() const { return FTasksStarted; }
    int JpegConversions() const { return FJpegConversions; }

    // Tests: runs in the task after its last cancellation test, right before the hand-over
    // is queued, with the task's item id.
    static std::function<void(const QString& anItemId)>& HandOverLatch();

private:
    struct Token {
        std::atomic<bool> cancelled{false};
    };
    struct Alive {
        TMlrHintPresenter* owner;
    };
    void Show(const TShow& aShow);
    void ShowLargeIcon(int anIndex);
    void ShowPicture(const QString& anItemId, const QImage& aPicture);
    void DisplayStoredThumbnail(const QString& anItemId, int aPreviewWidth);
    void DisplayExternalFile(const QString& anItemId);
    // Scales aPicture, or decodes and scales aBytes when they are given.
    void StartTask(const QString& anItemId, const QImage& aPicture, const QByteArray& aBytes, int aPreviewWidth);
    void HandOver(const std::shared_ptr<Token>& aToken, const QString& anItemId, const QImage& aScaled);
    // The stored picture's bytes (icons as JPEG); false when there is none or no reader
    // knows it.
    bool LoadStoredPicture(const QString& anItemId, QByteArray& aBytes);

    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceGraphics> FSvcGraphics;
    QHash<QString, QImage> FCache;
    // The last task started for an item, the only one whose result the cache takes.
    QHash<QString, std::shared_ptr<Token>> FScaling;
    std::shared_ptr<Token> FTask;
    QString FItemId;
    int FItemKind = 0;
    int FTasksStarted = 0;
    int FJpegConversions = 0;
    // What the queued hand-overs hold on to: cleared when the presenter goes.
    std::shared_ptr<Alive> FAlive;
};
