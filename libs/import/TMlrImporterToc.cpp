/*
 * Turns the entries of a table of contents into project topics and fills the normal ones from page
 * files. AddTocToProject runs the passes in order: CreateTopics stores each new topic's id in its
 * entry and the tree order in FOrder, and ImportPages relies on both. ImportPages first maps pages
 * to topics in FPages and FTopicPage and only then loads pages into temporary editors, because
 * RewriteLink looks into those maps while a page is being read. Pictures named in a page go
 * through MlrImportFindFile, confined to the work folder.
 */
#include "libs/import/TMlrImporterToc.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/import/MlrImportLinks.h"
#include "libs/import/MlrImportLoad.h"
#include "libs/platform/html/MlrHtmlUtils.h"
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>
#include <algorithm>
#include <set>

using mlr::richtext::RichHyperlinkRead;

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrImporterChm", aText); }

// Every id and name a page gives its elements, in document order: the anchors its topic will
// have.
QStringList AnchorsOf(const QString& aPage)
{
    QStringList anchors;
    QFile f(aPage);
    if (aPage.isEmpty() || !f.open(QIODevice::ReadOnly))
        return anchors;
    static const QRegularExpression attribute(QStringLiteral("\\s(?:id|name)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(f.readAll());
    for (auto it = attribute.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Just one of the three alternatives takes part in a match and the other groups are empty,
        // so joining them gives the value however it was quoted.
        anchors << m.captured(1) + m.captured(2) + m.captured(3);
    }
    return anchors;
}

// aPath relative to the work folder as written, "\" read as "/", a leading "/" meaning
// the work folder; empty when it leaves the folder.
QString InsideRelative(const QString& aWorkFolder, const QString& aBase, QString aPath)
{
    aPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString joined;
    if (aPath.startsWith(QLatin1Char('/')))
        joined = aPath.mid(1);
    else
        joined = aBase.isEmpty() ? aPath : aBase + QLatin1Char('/') + aPath;
    // Inner steps are folded first: with base "text", "../images/a.png" becomes "images/a.png" and
    // is accepted. A bare ".." is refused below, and longer climbs are left to ConfinedPath, whose
    // exception becomes an empty result.
    joined = QDir::cleanPath(joined);
    if (joined.isEmpty() || joined == QLatin1String(".."))
        return {};
    if (joined == QLatin1String("."))
        joined.clear();
    try {
        mlr::ConfinedPath(aWorkFolder, joined);
    } catch (const std::exception&) {
        return {};
    }
    // "." stands for the work folder itself, which keeps the empty string free to mean failure.
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

// The existing entry of a folder whose name equals aName without regard to case, the
// first in byte order; empty when none.
QString CaseMatch(const QString& aFolder, const QString& aName)
{
    QStringList names = QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Sorted so that the choice doesn't depend on the order the file system lists names in: of
    // "Readme" and "README" the second is taken, as "E" sorts before "e".
    std::sort(names.begin(), names.end());
    for (const QString& n : names)
        if (n.compare(aName, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

// Gives a path just for an existing regular file, not for a folder. It confines the path itself
// because MlrImportFindFile also passes one put together from names on disk, which InsideRelative
// hasn't checked.
QString ExistingInside(const QString& aWorkFolder, const QString& aRelative)
{
    if (aRelative.isEmpty())
        return {};
    try {
        const QString path = mlr::ConfinedPath(aWorkFolder, aRelative == QLatin1String(".") ? QString() : aRelative);
        if (QFileInfo(path).isFile())
            return path;
    } catch (const std::exception&) {
    }
    return {};
}

// The text before the first "#" and before the first "?".
QString WithoutAnchorAndQuery(const QString& aPath)
{
    return aPath.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
}

} // namespace

QString MlrImportInsidePath(const QString& aWorkFolder, const QString& aBase, const QString& aPath)
{
    const QString relative = InsideRelative(aWorkFolder, aBase, aPath);
    if (relative.isEmpty())
        return {};
    try {
        return mlr::ConfinedPath(aWorkFolder, relative == QLatin1String(".") ? QString() : relative);
    } catch (const std::exception&) {
        return {};
    }
}

QString MlrImportFindFile(const QString& aWorkFolder, const QString& aBase, const QString& aPath)
{
    // Cut before any decoding, so an encoded "#" stays part of the name: "a%231.htm#top" becomes
    // "a%231.htm", which decodes to "a#1.htm".
    const QString path = WithoutAnchorAndQuery(aPath);
    if (path.trimmed().isEmpty() || mlr::IsUrl(path) || mlr::IsMailtoUrl(path) ||
        path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return {};
    // As written, percent sequences decoded, then "+" read as a blank too.
    const QStringList forms{path, mlr::PercentDecodeFull(path), mlr::URLDecode(path)};
    // All forms are tried as exact names first, so an exact match of a decoded form beats a
    // case-blind match of the written one.
    for (const QString& form : forms) {
        const QString relative = InsideRelative(aWorkFolder, aBase, form);
        if (const QString found = ExistingInside(aWorkFolder, relative); !found.isEmpty())
            return found;
    }
    for (const QString& form : forms) {
        const QString relative = InsideRelative(aWorkFolder, aBase, form);
        if (relative.isEmpty() || relative == QLatin1String("."))
            continue;
        QString folder = QDir(aWorkFolder).absolutePath();
        QString matched;
        bool ok = true;
        // Goes down one component at a time, taking each name as it is on disk: "Text/CH1.htm" can
        // become "text/ch1.htm". A component without a match ends this form, and the next is
        // tried.
        for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QString name = CaseMatch(folder, part);
            if (name.isEmpty()) {
                ok = false;
                break;
            }
            matched += (matched.isEmpty() ? QString() : QStringLiteral("/")) + name;
            folder += QLatin1Char('/') + name;
        }
        if (ok)
            if (const QString found = ExistingInside(aWorkFolder, matched); !found.isEmpty())
                return found;
    }
    return {};
}

QString MlrImportFreshWorkFolder(const QString& aPrefix)
{
    const QString folder = QDir(mlr::GetVolatileTempFolder())
                               .filePath(aPrefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128));
    // mkdir also fails when the folder exists already, so a returned folder is one this call has
    // made.
    if (!QDir().mkdir(folder))
        return {};
    return mlr::AddTrailingDelimiter(folder);
}

// ---------------------------------------------------------------------------------------

void TMlrImporterToc::AddTocToProject(const QString& aParentTopic)
{
    if (!MlrTopics)
        return;
    const TMlrDataControlsDetached detached;
    CreateTopics(aParentTopic);
    ImportPages();
    ImportIndex();
}

void TMlrImporterToc::CreateTopics(const QString& aParentTopic)
{
    if (!MlrTopics)
        return;
    FPreviousTopic = aParentTopic;
    FInitialTopicLevel = std::max(0, MlrTopics->GetTopicLevel(aParentTopic));
    FTotalItems = TocCount();
    // Tree order puts a parent before its children, which CreateTopic needs since it places each
    // topic relative to the one before. ImportPages and TopicOfTarget walk the same list later.
    FOrder = TocOrder();
    FCurrentItemIndex = 0;
    for (int i : FOrder) {
        TMlrTocItem& item = TocItem(i);
        DoLog(Tr("Creating topic \"%1\"").arg(item.sName), FCurrentItemIndex, FTotalItems);
        CreateTopic(item, TocDepth(i));
        ++FCurrentItemIndex;
    }
}

void TMlrImporterToc::ImportPages()
{
    if (!MlrTopics)
        return;
    FCurrentItemIndex = 0;
    FDroppedLinks = 0;
    FPages.clear();
    FTopicPage.clear();
    const QString project = MlrTopics->GetProjectTopic();
    // Entries that point into one page at different anchors share it: the page is cut at
    // those anchors, each entry's topic holding its part, where importing it once per entry
    // would repeat the page.
    for (int i : FOrder) {
        const TMlrTocItem& item = TocItem(i);
        if (item.sAssociatedTopicId.isEmpty() || item.sAssociatedTopicId == project ||
            MlrTopics->GetTopicKind(item.sAssociatedTopicId) != tkNormal)
            continue;
        const QString file = PageFile(item);
        if (file.isEmpty())
            continue;
        auto [page, added] = FPages.try_emplace(file);
        if (added)
            page->second.anchors = AnchorsOf(file);
        // The entry's own sAnchor wins over the fragment of sUrl. "ch1.htm#s2" gives "s2", whose
        // index in the page's list is the cut point; no anchor, or one the page lacks, gives -1,
        // the top.
        const QString anchor = !item.sAnchor.isEmpty() ? item.sAnchor : item.sUrl.section(QLatin1Char('#'), 1);
        const int at = anchor.isEmpty() ? -1 : static_cast<int>(page->second.anchors.indexOf(anchor));
        auto& parts = page->second.parts;
        // The first entry in tree order gets a cut point, and later entries at the same one add no
        // part. This keeps the indexes in parts distinct.
        if (std::none_of(parts.begin(), parts.end(), [&](const auto& p) { return p.first == at; }))
            parts.emplace_back(at, item.sAssociatedTopicId);
        FTopicPage[item.sAssociatedTopicId] = file;
    }
    // TopicOfAnchor and ImportCutPage both build on this order. It has to be ready for all pages
    // before the first is loaded, since a link there may point into the last.
    for (auto& [file, page] : FPages)
        std::sort(page.parts.begin(), page.parts.end());
    std::set<QString> cutDone;
    for (int i : FOrder) {
        const TMlrTocItem& item = TocItem(i);
        const bool normal = !item.sAssociatedTopicId.isEmpty() && item.sAssociatedTopicId != project &&
                            MlrTopics->GetTopicKind(item.sAssociatedTopicId) == tkNormal;
        const QString file = normal ? PageFile(item) : QString();
        // The page being read and its number: reading a large page takes a while.
        DoLog(file.isEmpty() ? Tr("Updating topic \"%1\"").arg(item.sName)
                             : Tr("Updating topic \"%1\" (%2, %3 of %4)")
                                   .arg(item.sName, QFileInfo(file).fileName())
                                   .arg(FCurrentItemIndex + 1)
                                   .arg(FTotalItems),
              FCurrentItemIndex, FTotalItems);
        ++FCurrentItemIndex;
        if (!normal)
            continue;
        const auto page = FPages.find(file);
        if (page != FPages.end() && page->second.parts.size() > 1) {
            // Entries for "ch1.htm" and "ch1.htm#s2" make two parts. The first entry met fills the
            // topics of both, and cutDone keeps the second from cutting the page again.
            if (cutDone.insert(page->first).second)
                ImportCutPage(page->first, page->second);
            continue;
        }
        // Entries that name the page without an anchor, or at the same one, share its one
        // part: the first of them holds the page, the others stay empty (a book's contents
        // list a chapter's page again as its first section), where each would repeat it.
        if (page != FPages.end() && page->second.parts.front().second != item.sAssociatedTopicId)
            continue;
        // A normal topic without a page file comes here too and gets the content of an untouched
        // temporary document.
        ImportPage(item);
    }
    if (FDroppedLinks > 0)
        DoLog(Tr("Links dropped (not web, mail or the book's own): %1").arg(FDroppedLinks), -1, -1);
}

// Places the new topic by comparing its level t with the level p of the topic made before. Under a
// parent at level 1, an entry at depth 0 has t = 2 and becomes the parent's child; the next, at
// depth 1, has t = 3 against p = 2 and goes below it; another at depth 0 has t = 2 against p = 3,
// climbs one step and is added next to that ancestor. Without a usable previous topic the new one
// stays where MlrTopics->CreateTopic put it.
void TMlrImporterToc::CreateTopic(TMlrTocItem& anItem, int aDepth)
{
    const QString project = MlrTopics->GetProjectTopic();
    const int p = FPreviousTopic.isEmpty() ? -1 : MlrTopics->GetTopicLevel(FPreviousTopic);
    const QString id = MlrTopics->CreateTopic();
    // A failed creation leaves the entry without an id and FPreviousTopic as it was, so the next
    // entry is placed against the last topic that was made.
    if (id.isEmpty())
        return;
    if (p > 0 && !FPreviousTopic.isEmpty() && FPreviousTopic != project) {
        const int t = aDepth + FInitialTopicLevel + 1;
        if (t < p) {
            QString ancestor = FPreviousTopic;
            for (int n = 0; n < p - t; ++n) {
                const QString parent = MlrTopics->GetTopicParent(ancestor);
                if (parent.isEmpty() || parent == project)
                    break;
                ancestor = parent;
            }
            MlrTopics->MoveTopic(id, ancestor, mtamAdd);
        } else if (t == p) {
            MlrTopics->MoveTopic(id, FPreviousTopic, mtamAdd);
        } else {
            MlrTopics->MoveTopic(id, FPreviousTopic, mtamAddChild);
        }
    }
    MlrTopics->SetTopicCaption(id, anItem.sName);
    if (mlr::IsUrl(anItem.sUrl)) {
        // This kind also makes ImportPages skip the entry, as it fills tkNormal topics only.
        MlrTopics->SetTopicKind(id, tkLinkUrl);
        MlrTopics->SetTopicUrlLink(id, anItem.sUrl);
    } else {
        MlrTopics->SetTopicHelpId(id, anItem.sName);
        if (SetsHelpContext() && anItem.nHelpContext != -1)
            MlrTopics->SetTopicHelpContext(id, anItem.nHelpContext);
    }
    anItem.sAssociatedTopicId = id;
    FPreviousTopic = id;
}

void TMlrImporterToc::PrepareEditor(mlr::richtext::MlrRichDocument& anEditor) const
{
    // The hook holds a pointer to this importer, so the editor must be destroyed before the
    // importer is. Both hooks have to be set before InsertFile reads a page.
    anEditor.hooks.readHyperlink = [this](RichHyperlinkRead& aLink) { RewriteLink(aLink); };
    // Pictures a page names are looked up as its links are: inside the work folder only.
    const QString work = OutputPath();
    anEditor.hooks.localFile = [work](const QString& aSrc, const QString& aBaseFolder) {
        // With the work folder "/t/w", "/t/w/text" gives "text", while "/t/x" gives "../x" and is
        // refused. On Windows a folder on another drive comes back as an absolute path and is
        // refused too.
        const QString base = QDir(QDir(work).absolutePath()).relativeFilePath(QDir(aBaseFolder).absolutePath());
        if (base.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(base))
            return QString();
        return MlrImportFindFile(work, base == QLatin1String(".") ? QString() : base, aSrc);
    };
}

void TMlrImporterToc::ImportPage(const TMlrTocItem& anItem)
{
    // Must come before the page is read: RewriteLink takes the current topic as the starting point
    // for links that are a bare "#anchor".
    MlrTopics->SetCurrentTopic(anItem.sAssociatedTopicId);
    if (!MlrEditor)
        return;
    const QString page = PageFile(anItem);
    mlr::richtext::MlrRichDocument* editor = MlrEditor->CreateTemporaryDocument();
    const auto destroy = qScopeGuard([&] { MlrEditor->DestroyTemporaryDocument(editor); });
    if (!editor)
        return;
    PrepareEditor(*editor);
    if (!page.isEmpty())
        MlrEditor->InsertFile(editor, page);
    MlrImportStoreContent(anItem.sAssociatedTopicId, editor);
}

QString TMlrImporterToc::TopicOfAnchor(const QString& aTopic, QString& aAnchor) const
{
    const auto file = FTopicPage.find(aTopic);
    if (file == FTopicPage.end())
        return aTopic;
    // The key is there, because ImportPages enters a file in FPages before it names it in
    // FTopicPage.
    const TPage& page = FPages.at(file->second);
    const int at = aAnchor.isEmpty() ? -1 : static_cast<int>(page.anchors.indexOf(aAnchor));
    // A link to an anchor the page doesn't have goes to the top of the page's topic.
    if (at < 0)
        aAnchor.clear();
    if (page.parts.size() < 2)
        return aTopic;
    // The part that begins last at or before the anchor; the text before the first cut
    // belongs to the first part.
    QString topic = page.parts.front().second;
    // With parts from -1, 2 and 5, anchor 3 belongs to the second and anchor 5 to the third. The
    // last part that fits wins, so parts must be sorted.
    for (const auto& [from, id] : page.parts)
        if (from <= at)
            topic = id;
    return topic;
}

void TMlrImporterToc::ImportCutPage(const QString& aPageFile, const TPage& aPage)
{
    const QString first = aPage.parts.front().second;
    // One current topic serves the whole page: a "#anchor" link is looked up from the first part's
    // topic, and TopicOfAnchor then picks the part that holds the anchor.
    MlrTopics->SetCurrentTopic(first);
    if (!MlrEditor)
        return;
    mlr::richtext::MlrRichDocument* editor = MlrEditor->CreateTemporaryDocument();
    const auto destroy = qScopeGuard([&] { MlrEditor->DestroyTemporaryDocument(editor); });
    if (!editor)
        return;
    PrepareEditor(*editor);
    MlrEditor->InsertFile(editor, aPageFile);
    // Where each part's anchor sits in the loaded page.
    std::map<QString, int> positions;
    IterateItems(editor->Style(), mlr::richtext::RichData::Of(editor->Document()), [&](mlr::richtext::RichItems& in, int index) {
        const mlr::richtext::RichItem it = in.Item(index);
        if (it.checkpoint && !it.checkpoint->name.isEmpty() && !positions.count(it.checkpoint->name))
            positions[it.checkpoint->name] = in.Range(index).first;
        return true;
    });
    std::vector<std::pair<int, QString>> starts; // position, topic
    for (const auto& [at, topic] : aPage.parts) {
        // The test of at comes first because -1 can't index the list. An anchor that left no
        // checkpoint in the loaded document starts its part at 0.
        const auto found = at < 0 ? positions.end() : positions.find(aPage.anchors[at]);
        starts.emplace_back(at < 0 || found == positions.end() ? 0 : found->second, topic);
    }
    starts.front().first = 0;
    std::stable_sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // characterCount includes the separator that ends the document, so an empty document counts 1
    // and ends at 0.
    const int end = editor->Document().characterCount() - 1;
    // Starts 0, 120 and 300 with end 450 give 0-120, 120-300 and 300-450, the first ending at 119
    // if character 119 is a paragraph separator. Of two parts with the same start, the earlier is
    // stored empty and the later gets the text.
    for (size_t k = 0; k < starts.size(); ++k) {
        int to = k + 1 < starts.size() ? starts[k + 1].first : end;
        // A part that ends where the next paragraph begins ends with the paragraph before.
        if (k + 1 < starts.size() && to > starts[k].first && editor->Document().characterAt(to - 1) == QChar::ParagraphSeparator)
            --to;
        MlrImportStoreContent(starts[k].second, *editor, starts[k].first, std::max(to, starts[k].first));
    }
}

QString TMlrImporterToc::TopicOfTarget(const QString& aTarget, QString& anAnchor) const
{
    // "../text/ch2.htm?p=1#s1" gives the anchor "s1" and the document "ch2.htm"; the folders of
    // the link play no part in the search.
    const qsizetype hash = aTarget.indexOf(QLatin1Char('#'));
    anAnchor = hash < 0 ? QString() : aTarget.mid(hash + 1);
    QString path = WithoutAnchorAndQuery(aTarget);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString document = path.section(QLatin1Char('/'), -1);
    // A link without a document name (a query, a folder) would be contained in every
    // entry's page: it matches none.
    if (document.isEmpty())
        return {};
    // The first matching entry in tree order decides, even when it has no topic.
    for (int i : FOrder) {
        const TMlrTocItem& item = TocItem(i);
        if (item.sUrl.contains(document, Qt::CaseInsensitive))
            return item.sAssociatedTopicId.isEmpty() ? QString() : TopicOfAnchor(item.sAssociatedTopicId, anAnchor);
    }
    return {};
}

void TMlrImporterToc::RewriteLink(RichHyperlinkRead& aLink) const
{
    const QString target = MlrImportCleanTarget(aLink.target);
    if (aLink.target.isEmpty() || !MlrEditorHelper)
        return;
    // A compiled help file's pages link to each other by ms-its: and mk:@MSITStore:.
    if (target.isEmpty() || !MlrImportKeepsLink(target, {QStringLiteral("ms-its"), QStringLiteral("its"), QStringLiteral("mk")})) {
        // An emptied target and tag mark the link as dropped. The counter is mutable because this
        // hook runs on a const importer, and ImportPages logs its total.
        aLink.target.clear();
        aLink.tag.clear();
        ++FDroppedLinks;
        return;
    }
    TMlrHyperlinkInfo info;
    const TMlrHyperlinkInfo address{mlkInternetMail, target, aLink.extras, {}};
    if (target.startsWith(QLatin1Char('#'))) {
        info = {mlkTopic, MlrTopics ? MlrTopics->GetCurrentTopic() : QString(), target.mid(1), {}};
        // Param2 is passed by reference: TopicOfAnchor empties it when the page has no such
        // anchor, and the link then leads to the top of the topic.
        info.Param1 = TopicOfAnchor(info.Param1, info.Param2);
    } else if (mlr::IsUrl(target) || mlr::IsMailtoUrl(target)) {
        info = address;
    } else {
        // Stays an address link unless an entry's page matches, so a link to a file that isn't in
        // the contents keeps its target.
        info = address;
        QString anchor;
        if (const QString topic = TopicOfTarget(target, anchor); !topic.isEmpty())
            info = {mlkTopic, topic, anchor, {}};
    }
    const QString tag = MlrEditorHelper->SetHyperlinkInfoToString(info);
    if (!tag.isEmpty())
        aLink.tag = tag;
}
