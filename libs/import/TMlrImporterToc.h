#pragma once
// What the CHM and ePub importers share: a table of contents as a tree of entries, the
// two passes that make it into topics and fill them with their pages, the link rewriter of
// the temporary editors, and the lookup of a file named inside the unpacked help file.
//
// Nothing outside the work folder is read: every path taken from the file goes through
// ConfinedPath into it ("\" read as "/", a leading "/" meaning the work folder itself);
// when the file is missing there, its percent-decoded form is tried, then a match without
// regard to case, component by component (Windows-made files mix cases), still inside.
// A page that leaves the folder gives no content, a picture that does is left out, and
// nothing is fetched from the network or through file: addresses.
#include "libs/import/TMlrImporterBase.h"

#include <QSet>
#include <QString>
#include <algorithm>
#include <map>
#include <vector>

namespace mlr::richtext {
class MlrRichDocument;
struct RichHyperlinkRead;
}

// One entry of a table of contents.
struct TMlrTocItem {
    QString sName;
    QString sUrl;
    QString sAssociatedTopicId;
    qint32 nHelpContext = -1;
    // The anchor the entry points at in its page, when sUrl doesn't carry it.
    QString sAnchor;
};

// A tree of entries, each appended as the last child of its parent (or at top level);
// entries are numbered in the order they were added.
template <class TItem>
class TMlrTocTree {
public:
    // The new entry's number; aParent -1 for the top level.
    int Add(int aParent, TItem anItem = TItem())
    {
        const int index = static_cast<int>(FNodes.size());
        FNodes.push_back({std::move(anItem), aParent, aParent < 0 ? 0 : FNodes[static_cast<size_t>(aParent)].depth + 1, {}});
        (aParent < 0 ? FTop : FNodes[static_cast<size_t>(aParent)].children).push_back(index);
        return index;
    }
    // A new entry right after aSibling, at its level; aSibling -1: the first at top level.
    int InsertAfter(int aSibling, TItem anItem = TItem())
    {
        const int parent = aSibling < 0 ? -1 : Parent(aSibling);
        const int index = Add(parent, std::move(anItem));
        std::vector<int>& siblings = parent < 0 ? FTop : FNodes[static_cast<size_t>(parent)].children;
        siblings.pop_back();
        const auto at = aSibling < 0 ? siblings.begin() : std::find(siblings.begin(), siblings.end(), aSibling) + 1;
        siblings.insert(at, index);
        return index;
    }
    void Clear()
    {
        FNodes.clear();
        FTop.clear();
    }
    int Count() const { return static_cast<int>(FNodes.size()); }
    TItem& Item(int anIndex) { return FNodes[static_cast<size_t>(anIndex)].item; }
    const TItem& Item(int anIndex) const { return FNodes[static_cast<size_t>(anIndex)].item; }
    int Parent(int anIndex) const { return FNodes[static_cast<size_t>(anIndex)].parent; }
    // 0 for a top-level entry.
    int Depth(int anIndex) const { return FNodes[static_cast<size_t>(anIndex)].depth; }
    const std::vector<int>& Children(int anIndex) const
    {
        return anIndex < 0 ? FTop : FNodes[static_cast<size_t>(anIndex)].children;
    }
    // The entries in tree order: each before its children, siblings in order.
    std::vector<int> TreeOrder() const
    {
        std::vector<int> out, stack(FTop.rbegin(), FTop.rend());
        out.reserve(FNodes.size());
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            out.push_back(i);
            const auto& c = FNodes[static_cast<size_t>(i)].children;
            stack.insert(stack.end(), c.rbegin(), c.rend());
        }
        return out;
    }

private:
    struct Node {
        TItem item;
        int parent;
        int depth;
        std::vector<int> children;
    };
    std::vector<Node> FNodes;
    std::vector<int> FTop;
};

// The file a path taken from the help file names inside aWorkFolder, resolved against the
// folder aBase (inside the work folder; empty: the work folder) as described above; empty
// when there is none inside. An anchor or query of aPath is not part of the name.
QString MlrImportFindFile(const QString& aWorkFolder, const QString& aBase, const QString& aPath);

// The same for a path that must stay inside, whether or not the file exists: the absolute
// path, empty when it leaves the folder.
QString MlrImportInsidePath(const QString& aWorkFolder, const QString& aBase, const QString& aPath);

// A fresh folder of its own in the run's volatile folder for one import, kept until the
// run ends.
QString MlrImportFreshWorkFolder(const QString& aPrefix);

class TMlrImporterToc : public TMlrImporterBase {
public:
    using TMlrImporterBase::TMlrImporterBase;

    // Creates a topic per entry under aParentTopic, placed by the entry's depth, and fills
    // every normal one with its page, links rewritten into topic links.
    void AddTocToProject(const QString& aParentTopic);
    // Its two passes: the topics, placed and named; then the pages.
    void CreateTopics(const QString& aParentTopic);
    void ImportPages();

    // The link rewriter the temporary editors read links through: a link into the help
    // file becomes a topic link, other links an address link; a link of a scheme a reader
    // shouldn't follow from a help page (a script, data) is dropped, its text kept.
    void RewriteLink(mlr::richtext::RichHyperlinkRead& aLink) const;
    // How many links the last run dropped.
    int DroppedLinks() const { return FDroppedLinks; }

protected:
    // The entries as the tree holds them, by number.
    virtual int TocCount() const = 0;
    virtual TMlrTocItem& TocItem(int anIndex) = 0;
    virtual const TMlrTocItem& TocItem(int anIndex) const = 0;
    virtual int TocDepth(int anIndex) const = 0;
    virtual std::vector<int> TocOrder() const = 0;
    // The page file of an entry; empty when there is none.
    virtual QString PageFile(const TMlrTocItem& anItem) const = 0;
    // Whether help contexts of the entries go to their topics.
    virtual bool SetsHelpContext() const = 0;
    // After the pages: what else of the file becomes part of the project (a help file's
    // index).
    virtual void ImportIndex() {}
    // The topic a target inside the file names (the entry whose page it names, the part
    // holding its anchor), anAnchor set to the anchor it keeps; empty when it names none.
    QString TopicOfTarget(const QString& aTarget, QString& anAnchor) const;

    int FTotalItems = 0;
    int FCurrentItemIndex = 0;
    int FInitialTopicLevel = 0;
    QString FPreviousTopic;

private:
    void CreateTopic(TMlrTocItem& anItem, int aDepth);
    void ImportPage(const TMlrTocItem& anItem);
    // Entries in tree order, computed once for the rewriter of a run.
    std::vector<int> FOrder;
    mutable int FDroppedLinks = 0;
    // A page as the entries share it: its anchors in document order and, when entries
    // point into it at different anchors, the topics it is cut into, each from its anchor
    // (-1: the page's top) to the next.
    struct TPage {
        QStringList anchors;
        std::vector<std::pair<int, QString>> parts; // anchor index, topic id; sorted
    };
    std::map<QString, TPage> FPages; // by page file
    std::map<QString, QString> FTopicPage; // topic id -> page file
    // The topic holding the anchor of a page that aTopic's page is; aAnchor cleared when
    // the page has no such anchor.
    QString TopicOfAnchor(const QString& aTopic, QString& aAnchor) const;
    void ImportCutPage(const QString& aPageFile, const TPage& aPage);
    // The link rewriter and the picture lookup of a temporary editor.
    void PrepareEditor(mlr::richtext::MlrRichDocument& anEditor) const;
};

// The base on a tree of a given kind of entry.
template <class TItem>
class TMlrImporterTocOf : public TMlrImporterToc {
public:
    using TMlrImporterToc::TMlrImporterToc;
    const TMlrTocTree<TItem>& TocTree() const { return FTocTree; }

protected:
    int TocCount() const override { return FTocTree.Count(); }
    TMlrTocItem& TocItem(int anIndex) override { return FTocTree.Item(anIndex); }
    const TMlrTocItem& TocItem(int anIndex) const override { return FTocTree.Item(anIndex); }
    int TocDepth(int anIndex) const override { return FTocTree.Depth(anIndex); }
    std::vector<int> TocOrder() const override { return FTocTree.TreeOrder(); }

    TMlrTocTree<TItem> FTocTree;
};
