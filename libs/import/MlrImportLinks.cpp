/*
 * Settles what becomes of the hyperlinks in imported documents, in two stages. While a document is
 * being read, the handler made by MlrImportDocumentLinks drops a link or gives it a tag; a link to
 * a sibling file gets only a relative address, because that file's topics may not exist yet.
 * Importers report each finished file to the current run through AddFile. LinkFiles then goes
 * through the collected topics and turns the relative addresses into topic links, so it has to be
 * called after the last AddFile.
 */
#include "libs/import/MlrImportLinks.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/import/MlrImportLoad.h"
#include "libs/platform/html/MlrHtmlUtils.h"
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichHooks.h"
#include "libs/platform/richtext/RichStream.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

using namespace mlr::richtext;

namespace {

// Returns a reference to the one static pointer, so that the constructor and destructor can assign
// through it.
TMlrImportRunLinks*& CurrentRun()
{
    static TMlrImportRunLinks* run = nullptr;
    return run;
}

void Drop(RichHyperlinkRead& aLink)
{
    aLink.target.clear();
    aLink.tag.clear();
}

// A path as the run's files are known by.
QString Key(const QString& aPath) { return QDir::cleanPath(QFileInfo(aPath).absoluteFilePath()); }

} // namespace

QString MlrImportCleanTarget(const QString& aTarget) { return mlr::LinkTargetAsRead(aTarget); }

QString MlrImportLinkScheme(const QString& aTarget) { return mlr::LinkScheme(aTarget); }

bool MlrImportKeepsLink(const QString& aTarget, const QStringList& anOwnSchemes) { return mlr::IsKeptOutsideLink(aTarget, anOwnSchemes); }

std::function<void(RichHyperlinkRead&)> MlrImportDocumentLinks(const QString& aFolder)
{
    // Normalised once and captured by value, so the handler doesn't depend on aFolder after this
    // function returns.
    const QString folder = Key(aFolder);
    return [folder](RichHyperlinkRead& aLink) {
        if (aLink.target.isEmpty() || !MlrEditorHelper)
            return;
        QString target = MlrImportCleanTarget(aLink.target);
        // A file: address passes this test only provisionally; the branch further down keeps it or
        // drops it by folder.
        if (target.isEmpty() || !MlrImportKeepsLink(target, {QStringLiteral("file")})) {
            Drop(aLink);
            return;
        }
        // "#setup" becomes a link to anchor "setup" in whatever topic is current at this moment,
        // so the importer must make its topic current before it loads the document.
        if (target.startsWith(QLatin1Char('#'))) {
            aLink.tag = MlrEditorHelper->SetHyperlinkInfoToString(
                {mlkTopic, MlrTopics ? MlrTopics->GetCurrentTopic() : QString(), target.mid(1), {}});
            return;
        }
        if (MlrImportLinkScheme(target) == QLatin1String("file")) {
            // An office program writes a link to a sibling document as the file's address:
            // inside the document's folder it is the relative link the author wrote, anywhere
            // else the author's disk.
            const QUrl url(target);
            const QString relative = QDir(folder).relativeFilePath(Key(url.toLocalFile()));
            if (!url.isLocalFile() || relative.isEmpty() || relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative)) {
                Drop(aLink);
                return;
            }
            // The path is encoded again, except for its slashes, so that a "#", "?" or "%" in a
            // file name isn't taken for link syntax when LinkFiles splits and decodes the address:
            // "my page.htm" becomes "my%20page.htm".
            target = QString::fromUtf8(QUrl::toPercentEncoding(relative, "/")) + (url.hasFragment() ? QLatin1Char('#') + url.fragment() : QString());
            aLink.target = target;
        }
        // Relative file links get the same kind as web and mail links; LinkFiles tells them apart
        // by their missing scheme.
        aLink.tag = MlrEditorHelper->SetHyperlinkInfoToString({mlkInternetMail, target, aLink.extras, {}});
    };
}

// ---------------------------------------------------------------------------------------

TMlrImportRunLinks::TMlrImportRunLinks() : FOuter(CurrentRun()) { CurrentRun() = this; }

// Puts back the run that was current before this one, so nested runs must end in the reverse order
// of their creation.
TMlrImportRunLinks::~TMlrImportRunLinks() { CurrentRun() = FOuter; }

TMlrImportRunLinks* TMlrImportRunLinks::Current() { return CurrentRun(); }

void TMlrImportRunLinks::AddFile(const QString& aFileName, const QStringList& aTopicIds)
{
    // A file without topics gets no entry, which lets LinkFiles take front() of any list it finds.
    if (aTopicIds.isEmpty())
        return;
    const QString key = Key(aFileName);
    FTopicsOfFile[key] = aTopicIds;
    for (const QString& id : aTopicIds)
        FFileOfTopic[id] = key;
}

// Works in two passes, because a link may point to an anchor in a topic that comes later in the
// map: the first collects the anchors of all readable topics and notes which topics have links to
// run files, the second rewrites only those.
void TMlrImportRunLinks::LinkFiles()
{
    if (!MlrTopics || !MlrEditorHelper || FFileOfTopic.empty())
        return;
    // The file a link of a topic names and the anchor in it; empty when it names none of the
    // run's files.
    const auto named = [&](const QString& aTag, const QString& aTopicFile, QString& anAnchor) -> const QStringList* {
        const TMlrHyperlinkInfo info = MlrEditorHelper->GetHyperlinkInfoFromString(aTag);
        if (info.Kind != mlkInternetMail || !MlrImportLinkScheme(info.Param1).isEmpty())
            return nullptr;
        const qsizetype hash = info.Param1.indexOf(QLatin1Char('#'));
        // The address is cut at "#" and "?" before it is decoded, so encoded ones stay part of the
        // name: "sub/a%20b.htm?x=1#top" gives the path "sub/a b.htm" and the anchor "top".
        const QString path = QUrl::fromPercentEncoding(info.Param1.left(hash < 0 ? info.Param1.size() : hash).section(QLatin1Char('?'), 0, 0).toUtf8());
        if (path.isEmpty())
            return nullptr;
        anAnchor = hash < 0 ? QString() : info.Param1.mid(hash + 1);
        // Resolved against the folder of the file the topic came from and normalised like the
        // map's keys: "../b/x.htm" in a topic of /docs/a/y.htm gives /docs/b/x.htm.
        const QString key = Key(QFileInfo(aTopicFile).absolutePath() + QLatin1Char('/') + path);
        auto found = FTopicsOfFile.find(key);
        // Pages written on Windows name their siblings in any case.
        if (found == FTopicsOfFile.end())
            found = std::find_if(FTopicsOfFile.begin(), FTopicsOfFile.end(),
                                 [&](const auto& entry) { return entry.first.compare(key, Qt::CaseInsensitive) == 0; });
        // The pointer leads into FTopicsOfFile and stays valid because LinkFiles doesn't change
        // that map.
        return found == FTopicsOfFile.end() ? nullptr : &found->second;
    };
    // The anchors each topic holds, and the topics with a link to rewrite.
    std::map<QString, std::set<QString>> anchors;
    std::map<QString, QByteArray> linking;
    for (const auto& [topic, file] : FFileOfTopic) {
        const TMlrTopicContent content = MlrTopics->GetTopicContent(topic);
        if (!content.HasContent())
            continue;
        QTextDocument doc;
        RichStyle style;
        try {
            LoadStream(content.Content, doc, style);
        } catch (const RichStreamError&) {
            // A topic that can't be read adds no anchors and isn't rewritten, but links from other
            // topics can still lead to it.
            continue;
        }
        bool links = false;
        IterateItems(style, RichData::Of(doc), [&](RichItems& in, int index) {
            const RichItem it = in.Item(index);
            if (it.checkpoint && !it.checkpoint->name.isEmpty())
                anchors[topic].insert(it.checkpoint->name);
            QString anchor;
            // Once one link is found the lookup is skipped, but the walk goes on for the
            // checkpoints further down.
            links = links || (!it.tag.isEmpty() && named(it.tag, file, anchor));
            return true;
        });
        if (links)
            linking[topic] = content.Content;
    }
    for (const auto& [topic, stream] : linking) {
        const QString& file = FFileOfTopic.at(topic);
        MlrImportRewriteItems(topic, stream, [&](RichItem& it) {
            // The first pass looked at tags on items of every kind, so a topic can get here and
            // have nothing changed; it is then not stored again.
            if (it.tag.isEmpty() || (it.kind != RichItemKind::Text && it.kind != RichItemKind::Picture))
                return false;
            QString anchor;
            const QStringList* topics = named(it.tag, file, anchor);
            if (!topics)
                return false;
            // If a file became topics T1 and T2 and only T2 holds "setup", "page.htm#setup" leads
            // to T2 with its anchor and "page.htm#other" to T1 without one. When several topics
            // hold the anchor, the first in the file's order wins.
            QString to = topics->front();
            if (!anchor.isEmpty()) {
                const auto holder = std::find_if(topics->begin(), topics->end(), [&](const QString& t) { return anchors[t].count(anchor); });
                if (holder != topics->end())
                    to = *holder;
                else
                    anchor.clear(); // an anchor the file doesn't have: its top
            }
            it.tag = MlrEditorHelper->SetHyperlinkInfoToString({mlkTopic, to, anchor, {}});
            return true;
        });
    }
}
