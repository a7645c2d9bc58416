/*
 * Builds the start page and keeps its two changing parts current: the recent lists and the news
 * view. The constructor resolves the services, then makes the text styles and the child widgets.
 * Later work arrives as messages: a show sends a feed refresh, which event() turns into
 * DoUpdateRssContent, a download, and at its end DoDisplayRssContent. Gallery entries carry their
 * target in Data (an address, a path or an action name), and the click handlers pass it to the
 * browser service or to modGeneral. The services and modGeneral may be null, so they are tested
 * before use.
 */
#include "gui/shell/TfrmWelcome.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/core/MlrStrings.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/MlrErrorDisplay.h"
#include "gui/shell/MlrShellGuards.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/MlrShellPictures.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TMlrItemGallery.h"
#include "gui/shell/TmodGeneral.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

using mlr::di::Service;

// The caption before the bar and the pattern after it both hold "*.mlr", so AcceptsFiles leaves
// the match to the strings service instead of searching this text.
const QString kProjectFilter = QStringLiteral("Manulore project  (*.mlr)|*.mlr");
// Tag of the activation link in the disabled notice. DoDisplayRssContent writes it and rvRssJump
// compares against it, so both must go on using this constant.
const QString kShowRss = QStringLiteral("ShowRss");
// Serves as the caption of the fourth task and as the key by which OnFirstTimeShown removes it. It
// doesn't pass through tr(), so both uses see the same text whatever the translation.
const QString kConnectToServer = QStringLiteral("Connect to Server...");

// The links of the header and the address each opens.
struct FollowLink {
    // Stays a plain literal here; tr() is applied when BuildControls fills the header gallery, not
    // when this table is initialised.
    const char* caption;
    // A function instead of a string, so that an address is fetched when the gallery is built and
    // not during static initialisation. A lambda without captures converts to this pointer type.
    QString (*address)();
};
// The order of the rows is the order of the gallery's entries; a new row needs no further change
// in BuildControls.
const FollowLink kFollow[] = {
    {"Home page", [] { return MlrStrings::WebSiteAddress(); }},
    {"Facebook page", [] { return QStringLiteral("https://www.facebook.com/Manulore"); }},
    {"Twitter account", [] { return QStringLiteral("https://twitter.com/Manulore"); }},
    {"LinkedIn page", [] { return QStringLiteral("https://www.linkedin.com/company/manulore"); }},
    {"YouTube channel", [] { return QStringLiteral("https://www.youtube.com/@Manulore"); }},
    {"Google Plus page", [] { return QStringLiteral("https://plus.google.com/+Manulore"); }},
};

// Keeps the order of the drag's addresses and leaves out those that aren't local: a web address
// followed by the local file /a/b.mlr gives {"/a/b.mlr"}, and that file then counts as the first.
// Null data gives an empty list.
QStringList LocalFiles(const QMimeData* aData)
{
    QStringList files;
    if (aData)
        for (const QUrl& u : aData->urls())
            if (u.isLocalFile())
                files << u.toLocalFile();
    return files;
}

QIcon Picture(int anIndex) { return QIcon(MlrShellPicture(anIndex, 32)); }

} // namespace

// The frame comes back without a parent, so the caller owns it until it is placed inside another
// widget.
TfrmWelcome* CreateWelcomeFrame() { return new TfrmWelcome(); }

// Creation mode brackets the whole build, so an OnShow or OnHide reached meanwhile sends no
// messages. The styles must exist before text reaches the news view, because RssStyle falls back
// on the first of them.
TfrmWelcome::TfrmWelcome(QWidget* aOwner) : TfrmBase(aOwner)
{
    SetCreationMode(true);
    setObjectName(QStringLiteral("frmWelcome"));
    FOptionsSettings = Service<IMlrCliOptionsSettings>();
    FSvcDebugLogging = Service<IMlrCliServiceDebugLogging>();
    FSvcStrings = Service<IMlrCliServiceStrings>();
    FSvcUtils = Service<IMlrCliServiceUtils>();
    BuildStyles();
    BuildControls();
    // Qt delivers drag events to widgets that accept drops; without this the three drag handlers
    // below would not be called.
    setAcceptDrops(true);
    SetCreationMode(false);
}

QString TfrmWelcome::Caption() const { return tr("Welcome to Manulore"); }


// Derives the styles from the frame's own font, so the font at construction sets the base size:
// from 10 points, a title scaled by 1.25 gets 12.5 and "RSS More" scaled by 0.9 gets 9. The last
// argument is the space below a paragraph.
void TfrmWelcome::BuildStyles()
{
    auto style = [this](const char* name, const QColor& colour, qreal scale, bool bold, bool underline, qreal spaceAfter) {
        TRssStyle s;
        s.name = QLatin1String(name);
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * scale);
        f.setBold(bold);
        f.setUnderline(underline);
        s.text.setFont(f);
        s.text.setForeground(colour);
        s.paragraph.setBottomMargin(spaceAfter);
        FStyles.push_back(s);
    };
    style("Warning Title", QColor(0xB3, 0x5C, 0x00), 1.25, true, false, 2);
    style("Warning", QColor(0x5A, 0x3A, 0x00), 1.0, false, false, 8);
    style("Error Title", QColor(0xB0, 0x1C, 0x1C), 1.25, true, false, 2);
    style("Error", QColor(0x6A, 0x12, 0x12), 1.0, false, false, 8);
    // The space after is 0 because this style is used for runs added to a paragraph that another
    // style has already laid out.
    style("Link", QColor(0x1F, 0x5F, 0xB0), 1.0, false, true, 0);
    style("RSS Title", QColor(0x1F, 0x4F, 0x90), 1.15, true, false, 2);
    style("RSS Body", QColor(0x30, 0x30, 0x30), 1.0, false, false, 2);
    style("RSS More", QColor(0x1F, 0x5F, 0xB0), 0.9, false, true, 12);
}

// The reference points into FStyles, so it holds as long as that vector doesn't change; the
// constructor fills it once.
const TfrmWelcome::TRssStyle& TfrmWelcome::RssStyle(const QString& aName) const
{
    for (const TRssStyle& s : FStyles)
        if (s.name.compare(aName, Qt::CaseInsensitive) == 0)
            return s;
    // front() on an empty vector is undefined, so no lookup may come before BuildStyles.
    return FStyles.front();
}

// Puts the header above three columns: recent projects, then recent places over the common tasks,
// then the news. The middle column alone has a stretch factor, since resizeEvent fixes the widths
// of the outer two. The click handlers run their work inside MlrGuarded with a title naming the
// handler.
void TfrmWelcome::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    auto* header = new QHBoxLayout(pnlHeader);
    imgLogo = new QLabel(pnlHeader);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setText(QStringLiteral("<span style='font-size:22pt; font-weight:600; color:#1f4f90'>Manulore</span>"));
    header->addWidget(imgLogo);
    // The stretch takes up the free width and so pushes the link gallery to the right edge.
    header->addStretch(1);
    backViewFollow = new TMlrItemGallery(QString(), pnlHeader);
    backViewFollow->setObjectName(QStringLiteral("backViewFollow"));
    const int follow = backViewFollow->AddGroup();
    // The address functions are called here, so an entry's Data holds the finished address and a
    // click needs no second look at kFollow.
    for (const FollowLink& l : kFollow)
        backViewFollow->AddItem(follow, {QIcon(), tr(l.caption), QString(), l.address()});
    backViewFollow->OnItemClick = [this](int, int anItem, const TMlrGalleryItem& anEntry) {
        MlrGuarded(QStringLiteral("TfrmWelcome.backViewFollowItemClick(OBJECT, %1)").arg(anItem), [&] {
            if (FSvcUtils)
                FSvcUtils->OpenWebBrowser(anEntry.Data.toString());
        });
    };
    header->addWidget(backViewFollow);
    layout->addWidget(pnlHeader);

    auto* columns = new QHBoxLayout();
    pnlRecentProjects = new QWidget(this);
    pnlRecentProjects->setObjectName(QStringLiteral("pnlRecentProjects"));
    auto* projects = new QVBoxLayout(pnlRecentProjects);
    backViewRecentProjects = new TMlrItemGallery(tr("Recent Projects"), pnlRecentProjects);
    backViewRecentProjects->setObjectName(QStringLiteral("backViewRecentProjects"));
    // Nobody has asked about unsaved changes at this point, so alreadyClosed is false and
    // OpenProject puts the question itself.
    backViewRecentProjects->OnItemClick = [](int, int, const TMlrGalleryItem& anEntry) {
        MlrGuarded(QStringLiteral("TfrmWelcome.backViewRecentProjectsItemClick"), [&] {
            if (modGeneral)
                modGeneral->OpenProject(anEntry.Data.toString(), false, false);
        });
    };
    projects->addWidget(backViewRecentProjects);
    columns->addWidget(pnlRecentProjects);

    auto* middle = new QVBoxLayout();
    pnlRecentPlaces = new QWidget(this);
    pnlRecentPlaces->setObjectName(QStringLiteral("pnlRecentPlaces"));
    auto* places = new QVBoxLayout(pnlRecentPlaces);
    backViewRecentPlaces = new TMlrItemGallery(tr("Recent Places"), pnlRecentPlaces);
    backViewRecentPlaces->setObjectName(QStringLiteral("backViewRecentPlaces"));
    backViewRecentPlaces->OnItemClick = [](int, int, const TMlrGalleryItem& anEntry) {
        MlrGuarded(QStringLiteral("TfrmWelcome.backViewRecentPlacesItemClick"), [&] {
            if (!modGeneral)
                return;
            // The dialog starts in the clicked folder because OpenProject() without arguments
            // leaves InitialDir as it finds it.
            modGeneral->OpenDialog.InitialDir = anEntry.Data.toString();
            modGeneral->OpenProject();
        });
    };
    places->addWidget(backViewRecentPlaces);
    middle->addWidget(pnlRecentPlaces);
    backViewCommonTasks = new TMlrItemGallery(tr("Common tasks"), this);
    backViewCommonTasks->setObjectName(QStringLiteral("backViewCommonTasks"));
    const int tasks = backViewCommonTasks->AddGroup();
    backViewCommonTasks->AddItem(tasks, {Picture(0), tr("New Project"), tr("Create a new Manulore project"), QStringLiteral("actnNewProject")});
    backViewCommonTasks->AddItem(tasks, {Picture(1), tr("Open Project"), tr("Open an existing Manulore project"), QStringLiteral("actnOpen")});
    backViewCommonTasks->AddItem(tasks, {Picture(2), tr("Import..."), tr("Import existing files"), QStringLiteral("actnImport")});
    // The design's fourth task; the first show takes it away (the remote server is not
    // offered).
    backViewCommonTasks->AddItem(tasks, {Picture(3), kConnectToServer, tr("Connect to a remote Manulore server"), QStringLiteral("actnServerConnect")});
    // Data is an action name and must match one in the action table: Action() returns null for an
    // unknown name and the click then does nothing. ExecuteAction gives it the same path as a menu
    // command.
    backViewCommonTasks->OnItemClick = [](int, int, const TMlrGalleryItem& anEntry) {
        MlrGuarded(QStringLiteral("TfrmWelcome.backViewCommonTasksItemClick"), [&] {
            if (modGeneral)
                if (TMlrAction* a = modGeneral->Action(anEntry.Data.toString()))
                    modGeneral->ExecuteAction(a);
        });
    };
    middle->addWidget(backViewCommonTasks);
    columns->addLayout(middle, 1);

    pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    auto* right = new QVBoxLayout(pnlRight);
    lblRssNews = new QLabel(tr("Manulore RSS news"), pnlRight);
    lblRssNews->setObjectName(QStringLiteral("lblRssNews"));
    QFont f = lblRssNews->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    lblRssNews->setFont(f);
    right->addWidget(lblRssNews);
    rvRss = new QTextBrowser(pnlRight);
    rvRss->setObjectName(QStringLiteral("rvRss"));
    rvRss->setReadOnly(true);
    // With both options off the view follows no link itself; a click arrives as anchorClicked and
    // rvRssJump decides by the tag.
    rvRss->setOpenLinks(false);
    rvRss->setOpenExternalLinks(false);
    connect(rvRss, &QTextBrowser::anchorClicked, this, [this](const QUrl& aUrl) {
        MlrGuarded(QStringLiteral("TfrmWelcome.rvRssJump"), [&] { rvRssJump(aUrl.toString()); });
    });
    right->addWidget(rvRss, 1);
    columns->addWidget(pnlRight);
    layout->addLayout(columns, 1);
}

// Hooks.

void TfrmWelcome::OnFirstTimeShown()
{
    MlrLogged(QStringLiteral("TfrmWelcome.OnFirstTimeShown"), [this] { backViewCommonTasks->RemoveItem(kConnectToServer); });
}

// In creation mode it stops after the base class's part. Otherwise the refresh message comes back
// to this frame through event() and starts a new download if the setting allows one.
void TfrmWelcome::OnShow()
{
    MlrLogged(QStringLiteral("TfrmWelcome.OnShow"), [this] {
        TfrmBase::OnShow();
        if (CreationMode())
            return;
        mlr::PostMessageToFormsAndFrames(CM_PanelsHideRestore, 0, 0);
        mlr::PostMessageToFormsAndFrames(CM_RefreshRssFeedDisplay, 0, 0);
    });
}

void TfrmWelcome::OnHide()
{
    MlrLogged(QStringLiteral("TfrmWelcome.OnHide"), [this] {
        // Counterpart of the 0 that OnShow sends with the same message; both are held back in
        // creation mode.
        if (!CreationMode())
            mlr::PostMessageToFormsAndFrames(CM_PanelsHideRestore, 1, 0);
    });
}

// Renews the recent lists and leaves the news alone, which have a message of their own.
void TfrmWelcome::UpdateContent()
{
    MlrLogged(QStringLiteral("TfrmWelcome.UpdateContent"), [this] { DoRefreshHistory(); });
}

void TfrmWelcome::DoRefreshHistory()
{
    MlrLogged(QStringLiteral("TfrmWelcome.DoRefreshHistory"), [this] {
        // Clears the gallery first, so repeated calls don't pile up entries. The path is given
        // twice: once as the text shown under the name, once as the Data the click handlers read.
        const auto fill = [](TMlrItemGallery* aGallery, const TMlrCliOptionsSettingsRecentList& aList, const QIcon& anImage) {
            aGallery->ClearGroups();
            const int group = aGallery->AddGroup();
            // Shows three entries at the most: five recent items give rows 0, 1 and 2, one item
            // gives one row, and an empty list leaves an empty group.
            for (int i = 0; i < qMin(3, int(aList.size())); ++i)
                aGallery->AddItem(group, {anImage, aList[i].name, aList[i].path, aList[i].path});
        };
        // The project's own picture (the table of contents' root) for projects.
        fill(backViewRecentProjects, FOptionsSettings ? FOptionsSettings->GetRecentProjects() : TMlrCliOptionsSettingsRecentList(),
             QIcon(MlrTopicPicture(42, 32)));
        // Without the options service both galleries receive an empty list, so old entries are
        // cleared and don't linger.
        fill(backViewRecentPlaces, FOptionsSettings ? FOptionsSettings->GetRecentPlaces() : TMlrCliOptionsSettingsRecentList(), Picture(1));
    });
}

// Takes out two of the program's messages; true tells Qt they are dealt with. Everything else must
// go on to the base class, or handlers such as resizeEvent and dropEvent would no longer be
// reached.
bool TfrmWelcome::event(QEvent* e)
{
    using mlr::TMlrMessageEvent;
    if (TMlrMessageEvent::From(e, CM_RefreshHistory)) {
        MlrGuarded(QStringLiteral("TfrmWelcome.CM_RefreshHistory"), [this] { DoRefreshHistory(); });
        return true;
    }
    if (TMlrMessageEvent::From(e, CM_RefreshRssFeedDisplay)) {
        // Goes through DoUpdateRssContent and not straight to the download, so the setting is read
        // anew at each message.
        MlrGuarded(QStringLiteral("TfrmWelcome.CM_RefreshRssFeedDisplay"), [this] { DoUpdateRssContent(); });
        return true;
    }
    return TfrmBase::event(e);
}

void TfrmWelcome::resizeEvent(QResizeEvent* e)
{
    TfrmBase::resizeEvent(e);
    // Integer division: at a width of 1000 the outer columns get 333 each and the middle takes
    // what is left after margins and spacing.
    const int third = width() / 3;
    pnlRight->setFixedWidth(third);
    pnlRecentProjects->setFixedWidth(third);
}

// Drops.

bool TfrmWelcome::AcceptsFiles(const QStringList& aFiles) const
{
    // The first file decides, since DropFiles opens that one alone: {"a.mlr", "b.txt"} can pass,
    // {"b.txt", "a.mlr"} can't. Without the strings service nothing is accepted.
    if (aFiles.isEmpty() || !FSvcStrings)
        return false;
    // suffix() is the text after the last dot, so "book.v2.mlr" gives "mlr"; the dot is put back
    // for the filter test. A name without a suffix is refused.
    const QString suffix = QFileInfo(aFiles.first()).suffix();
    // One of the filter's patterns, not merely a part of its text.
    return !suffix.isEmpty() && FSvcStrings->IsExtensionInDialogFilterList(QLatin1Char('.') + suffix, kProjectFilter);
}

void TfrmWelcome::DropFiles(const QStringList& aFiles)
{
    // The save question stands last, so a drop that can't be opened anyway asks nothing. As it is
    // settled here, OpenProject gets alreadyClosed = true and doesn't ask again.
    if (!AcceptsFiles(aFiles) || !modGeneral || !modGeneral->CanCloseCurrentProject())
        return;
    modGeneral->OpenProject(aFiles.first(), true, false);
}

void TfrmWelcome::dragEnterEvent(QDragEnterEvent* e)
{
    // Kept for dragMoveEvent, which Qt calls repeatedly while the pointer moves, so the files
    // needn't be examined at each step.
    FDropAcceptMlr = AcceptsFiles(LocalFiles(e->mimeData()));
    if (FDropAcceptMlr)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TfrmWelcome::dragMoveEvent(QDragMoveEvent* e)
{
    if (FDropAcceptMlr)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TfrmWelcome::dropEvent(QDropEvent* e)
{
    // The files are examined again because the remembered verdict belongs to the data of the enter
    // event; both tests must pass.
    const QStringList files = LocalFiles(e->mimeData());
    if (!FDropAcceptMlr || !AcceptsFiles(files)) {
        e->ignore();
        return;
    }
    // Accepted before the opening is tried: a drop whose save question is then cancelled still
    // counts as taken.
    e->acceptProposedAction();
    MlrGuarded(QStringLiteral("TfrmWelcome.dropTargetMlrDrop"), [&] { DropFiles(files); });
}

// The news feed.

void TfrmWelcome::DoUpdateRssContent()
{
    MlrLogged(QStringLiteral("TfrmWelcome.DoUpdateRssContent"), [this] {
        // A missing options service counts as a disabled feed, so no request goes out unless the
        // setting was read as on.
        if (!FOptionsSettings || !FOptionsSettings->GetShowRss())
            DoDisplayRssContent({}, QString(), true);
        else
            DownloadRssContent();
    });
}

// Doesn't read the setting itself: DoUpdateRssContent has tested it, and rvRssJump calls this when
// the user has just asked for the news. The count goes up before the start and comes down in
// DownloadDone or, if nothing started, in the branch below.
void TfrmWelcome::DownloadRssContent()
{
    ++FPendingDownloads;
    const bool started = mlr::rss::DownloadRssContent(QUrl(MlrStrings::NewsFeedAddress()), this,
                                                      [this](const mlr::rss::TMlrRssResult& r) { DownloadDone(r); });
    if (!started) {
        --FPendingDownloads;
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogError(QStringLiteral("TfrmWelcome.DownloadRssContent"));
        // An empty list with isDisabled = false is what makes DoDisplayRssContent show the error
        // notice.
        DoDisplayRssContent({}, QString(), false);
    }
}

// Lowers the count outside the guard, so trouble while displaying can't leave it raised. A failed
// result is passed on as an empty list and so ends in the error notice. The display replaces the
// whole view, so of two overlapping downloads the later to finish stays visible.
void TfrmWelcome::DownloadDone(const mlr::rss::TMlrRssResult& aResult)
{
    --FPendingDownloads;
    if (!aResult.ok && FSvcDebugLogging)
        FSvcDebugLogging->LogError(QStringLiteral("TfrmWelcome.DownloadRssContentThread: ") + aResult.error);
    MlrGuarded(QStringLiteral("TfrmWelcome.DownloadRssContentThread"), [&] {
        DoDisplayRssContent(aResult.ok ? aResult.feed.Items : QList<TMlrRssItem>(), aResult.feed.LatestVersion, false);
    });
}

// Lays out a new paragraph and lets AddRun write into it, so text and spacing can come from
// different styles: "Warning Title" with "Warning" writes the bold title but leaves 8 below it in
// place of the title's own 2. An empty paragraph style means that of the text.
void TfrmWelcome::AddParagraph(const QString& aText, const QString& aStyle, const QString& aParagraphStyle, const QString& aLinkTag)
{
    QTextCursor c(rvRss->document());
    c.movePosition(QTextCursor::End);
    const bool first = rvRss->document()->isEmpty();
    const QTextBlockFormat block = RssStyle(aParagraphStyle.isEmpty() ? aStyle : aParagraphStyle).paragraph;
    // An empty document already owns one block; formatting that one avoids a blank line above the
    // first paragraph.
    if (first)
        c.setBlockFormat(block);
    else
        c.insertBlock(block);
    AddRun(aText, aStyle, aLinkTag);
}

// Continues the last paragraph without starting a block, which is how a link follows its sentence
// on the same line. The tag becomes the link's address and returns through anchorClicked to
// rvRssJump; an empty tag gives text without a link.
void TfrmWelcome::AddRun(const QString& aText, const QString& aStyle, const QString& aLinkTag)
{
    QTextCursor c(rvRss->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat f = RssStyle(aStyle).text;
    if (!aLinkTag.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(aLinkTag);
    }
    // Feed texts are text, never markup.
    c.insertText(aText, f);
}

void TfrmWelcome::DoDisplayRssContent(const QList<TMlrRssItem>& anItems, const QString& aLatestVersion, bool isDisabled)
{
    // Cleared before anything is added, so AddParagraph finds an empty document and reuses its
    // first block.
    rvRss->clear();
    // Laid out anew at the end, also when the content is left half-made.
    const auto formatted = qScopeGuard([this] { rvRss->viewport()->update(); });
    MlrLogged(QStringLiteral("TfrmWelcome.DoDisplayRssContent(LIST, \"%1\", %2)").arg(aLatestVersion, isDisabled ? "True" : "False"), [&] {
        if (isDisabled) {
            AddParagraph(tr("The RSS news feed is disabled"), QStringLiteral("Warning Title"), QStringLiteral("Warning"));
            AddParagraph(tr("Please consider activating the RSS news feed to be informed about Manulore news and updates:") + QLatin1Char(' '),
                         QStringLiteral("Warning"));
            // The space added to the sentence above keeps it apart from this link, which continues
            // the same paragraph.
            AddRun(tr("Activate the RSS news feed."), QStringLiteral("Link"), kShowRss);
            AddParagraph(tr("This may trigger the Windows firewall as an attempt to connect to Manulore's web-site will be made."),
                         QStringLiteral("Warning"));
            return;
        }
        // A failed download and a feed without items look the same here, and both end in this
        // notice. The disabled case has returned before, so it wins over an empty list.
        if (anItems.isEmpty()) {
            AddParagraph(tr("An error occurred while requesting Manulore's RSS Feed"), QStringLiteral("Error Title"), QStringLiteral("Error"));
            AddParagraph(tr("Please make sure that you are connected to the Internet and your firewall doesn't prohibit Manulore from "
                            "accessing online resources."),
                         QStringLiteral("Error"));
            AddParagraph(tr("You can stay informed about Manulore news by browsing the Manulore home page at") + QLatin1Char(' '),
                         QStringLiteral("Error"));
            AddRun(MlrStrings::WebSiteAddress(), QStringLiteral("Link"), MlrStrings::WebSiteAddress());
            return;
        }
        if (!aLatestVersion.isEmpty() && aLatestVersion != QLatin1String("0.0.0.0")
            && mlr::CompareVersionStrings(aLatestVersion, MlrStrings::ProgramVersion()) > 0) {
            AddParagraph(tr("A new version is available"), QStringLiteral("Warning Title"), QStringLiteral("Warning"));
            AddParagraph(tr("This version of Manulore is not up-to-date: a new version is available with new features and bug fixes.")
                             + QLatin1Char(' '),
                         QStringLiteral("Warning"));
            AddRun(tr("Download the new version now."), QStringLiteral("Link"), MlrStrings::DownloadPageAddress());
            AddParagraph(QString(), QStringLiteral("RSS Body"));
        }
        // Three paragraphs an item: the title and the closing line carry the item's address, the
        // body carries none. An empty address leaves them as unlinked text.
        for (const TMlrRssItem& item : anItems) {
            AddParagraph(item.Title, QStringLiteral("RSS Title"), QString(), item.Url);
            AddParagraph(item.Body, QStringLiteral("RSS Body"));
            AddParagraph(tr("Read more") + QStringLiteral("..."), QStringLiteral("RSS More"), QString(), item.Url);
        }
    });
}

void TfrmWelcome::rvRssJump(const QString& aTag)
{
    MlrLogged(QStringLiteral("TfrmWelcome.rvRssJump(%1)").arg(aTag), [&] {
        if (aTag.compare(kShowRss, Qt::CaseInsensitive) == 0) {
            // The download follows at once and doesn't wait for the next show. Without the options
            // service the choice isn't stored, yet the news are still fetched this time.
            if (FOptionsSettings)
                FOptionsSettings->SetShowRss(true);
            DownloadRssContent();
            return;
        }
        // The prefix test alone would let "httpfoo:x" through; its parsed scheme is "httpfoo",
        // which equals neither of the two allowed ones. What fails is logged and not opened.
        const QUrl url(aTag);
        const QString scheme = url.scheme().toLower();
        // Only a web address: a feed could carry any other kind.
        if (aTag.startsWith(QLatin1String("http"), Qt::CaseInsensitive) && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            if (FSvcUtils)
                FSvcUtils->OpenWebBrowser(aTag);
            return;
        }
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogWarning(QStringLiteral("Unknown URL \"%1\" for item #%2").arg(aTag).arg(-1));
    });
}
