#pragma once
// The welcome page: the content frame the main window shows while no project is open. It
// offers the first three recent projects and places, three common tasks and the maker's
// links, opens a project file dropped on it, and shows the maker's news feed when the user
// allows it (setting ShowRSS), downloaded anew at each show on a worker thread.
//
// The feed view (rvRss) holds eight named styles; its links carry their tag as address:
// "ShowRss" turns the feed on, an http or https address opens in the browser.
#include "gui/shell/MlrRssFeed.h"
#include "gui/shell/TfrmBase.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <map>

class QLabel;
class QTextBrowser;
class TMlrItemGallery;
class IMlrCliOptionsSettings;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceStrings;
class IMlrCliServiceUtils;

class TfrmWelcome : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmWelcome(QWidget* aOwner = nullptr);

    QString Caption() const override;
    void OnFirstTimeShown() override;
    void OnHide() override;
    void OnShow() override;
    void UpdateContent() override;

    QWidget* pnlHeader = nullptr;
    QLabel* imgLogo = nullptr;
    TMlrItemGallery* backViewFollow = nullptr;
    QWidget* pnlRight = nullptr;
    QLabel* lblRssNews = nullptr;
    QTextBrowser* rvRss = nullptr;
    QWidget* pnlRecentProjects = nullptr;
    TMlrItemGallery* backViewRecentProjects = nullptr;
    QWidget* pnlRecentPlaces = nullptr;
    TMlrItemGallery* backViewRecentPlaces = nullptr;
    TMlrItemGallery* backViewCommonTasks = nullptr;

    // The feed view's content: the disabled notice, the error notice (no items) or the
    // items after the new-version notice.
    void DoDisplayRssContent(const QList<TMlrRssItem>& anItems, const QString& aLatestVersion, bool isDisabled);
    // Starts the download (the disabled notice when ShowRSS is off).
    void DoUpdateRssContent();
    // A click on a link of the feed view, by its tag.
    void rvRssJump(const QString& aTag);
    // How many downloads are under way.
    int PendingDownloads() const { return FPendingDownloads; }
    // The project file of a drag, when it is one the page accepts (the first file's
    // extension is a pattern of the project filter).
    bool AcceptsFiles(const QStringList& aFiles) const;
    // A drop: the first file opens after the save question.
    void DropFiles(const QStringList& aFiles);

    // The named styles of the feed view ("Warning Title", ...), found without regard to
    // case; the first one for a name it lacks.
    struct TRssStyle {
        QString name;
        QTextCharFormat text;
        QTextBlockFormat paragraph;
    };
    const TRssStyle& RssStyle(const QString& aName) const;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void DoRefreshHistory();
    void DownloadRssContent();
    void DownloadDone(const mlr::rss::TMlrRssResult& aResult);
    void BuildControls();
    void BuildStyles();
    void AddParagraph(const QString& aText, const QString& aStyle, const QString& aParagraphStyle = QString(),
                      const QString& aLinkTag = QString());
    void AddRun(const QString& aText, const QString& aStyle, const QString& aLinkTag = QString());

    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceStrings> FSvcStrings;
    std::shared_ptr<IMlrCliServiceUtils> FSvcUtils;
    bool FDropAcceptMlr = false;
    int FPendingDownloads = 0;
    std::vector<TRssStyle> FStyles;
};

TfrmWelcome* CreateWelcomeFrame();
