#pragma once
// The topic tree of the open project, on the clone of the topics table: creating,
// deleting and moving topics, sibling order, every topic property, reading-order
// navigation, levels and chapter indexes, unique help ids and help contexts, and the door
// to topic contents. TMlrTopicsEx answers the same questions for the topics that take part
// in the generation that is running; TMlrTopicsMeta is the key/value store of a topic.
//
// Every operation leaves the clone's current row, filter and sort order as it found them
// (SetCurrentTopic moves the row for good). With no project open (the table inactive) an
// operation changes nothing and gives its empty result; so does an id that no row has.
// Ids are compared exactly; help ids without regard to case.
//
// Walks up the tree stop at a missing parent row and at a cycle; the tree lists hold
// exactly the topics reachable from the project topic.

#include "libs/content/TMlrTopicsContent.h"
#include "libs/content/TMlrContentBase.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <optional>
#include <vector>
#include <QVector>
#include <memory>

class IMlrBuildInclusionRule;
class IMlrCliServiceStrings;

// The project topic, root of the tree, and the parent value it stores (no row has it).
inline const QString ProjectTopicId = QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC");
inline const QString NoParentId = QStringLiteral("B83B441ACA1447F09375D76FE462A435");

enum TMlrTopicKind { tkNormal = 0, tkEmpty = 1, tkLinkUrl = 2, tkLinkFile = 3 };
enum TMlrTopicVisibility { tvVisible = 0, tvHiddenInToc = 1, tvHidden = 2 };
enum TMlrHeaderFooterKind { hfkDefault = 0, hfkCustom = 1, hfkHidden = 2 };
// The tree control's node attach modes, in its order.
enum TMlrTopicsAttachMode { mtamAdd = 0, mtamAddFirst = 1, mtamAddChild = 2, mtamAddChildFirst = 3, mtamInsert = 4 };

struct TMlrTopicsInfo {
    QString Id;
    QString Caption;
    QString HelpId;
    int HelpContext = 0;
    int Kind = 0;
    int Visibility = 0;
    bool operator==(const TMlrTopicsInfo&) const = default;
};
using TMlrTopicsInfoArray = QVector<TMlrTopicsInfo>;
using TMlrIntegerArray = QVector<int>;

// The tree as the clone's rows give it. TMlrTopics keeps one and brings it up to date
// from the rows' change journal (a topic added or changed is placed again; anything else
// makes it anew), so bulk work doesn't read every row for every step.
struct TMlrTopicTree {
    struct Node {
        TMlrTopicsInfo info;
        QString parent;
        QVariant visibility; // as stored (null counts as visible)
        QVariant order;      // as stored
        bool hasHelpContext = false;
        uint64_t recId = 0;
    };
    std::vector<Node> nodes;             // in the table's row order
    QHash<QString, int> byId;            // first row of each id
    QHash<QString, QVector<int>> children; // by parent id, in sibling order
    QHash<uint64_t, int> byRecId;        // the node of each row
    bool duplicateIds = false;           // some id has more than one row
    // The values taken, with the number of rows holding each: help ids case-folded (empty
    // ones left out), help contexts that are not null.
    QHash<QString, int> helpIds;
    QHash<int, int> helpContexts;
    // Where the last search for a free help id or help context from a base ended: every
    // value before it was taken then. Dropped whenever a value stops being taken.
    mutable QHash<QString, int> helpIdHints;
    mutable QHash<int, int> helpContextHints;

    // Pointers and references into the tree: never asked of a temporary one, which would be
    // gone before the caller read them.
    const Node* Find(const QString& id) const&
    {
        const auto it = byId.constFind(id);
        return it == byId.constEnd() ? nullptr : &nodes[static_cast<size_t>(*it)];
    }
    const Node* Find(const QString& id) const&& = delete;
    const QVector<int>& Children(const QString& id) const&;
    const QVector<int>& Children(const QString& id) const&& = delete;
    // The parent id of an existing row ("" for none).
    QString Parent(const QString& id) const;
    // Position among the siblings, -1 when the row is missing.
    int SiblingIndex(const QString& id) const;
    QString NextSibling(const QString& id) const;
    QString PreviousSibling(const QString& id) const;
    // Reading order (pre-order, children in sibling order).
    QString Next(const QString& id) const;
    QString Previous(const QString& id) const;
    // Every topic reachable from the project topic, in reading order.
    QVector<int> ReadingOrder() const;
    // True when `ancestor` is `id` or one of its ancestors.
    bool IsSelfOrAncestor(const QString& ancestor, const QString& id) const;
    // The rows above `id`, nearest first, up to a parent that no row has or to a row met a
    // second time (a cycle in a damaged tree); empty for an id that no row has.
    QStringList Ancestors(const QString& id) const;

    // Building and keeping up to date.
    static Node NodeOf(const mlr::data::Row& values, uint64_t recId);
    void Append(Node n);
    // False when the change needs the tree made anew (the id changed).
    bool Update(int index, Node n);

private:
    bool SiblingLess(int a, int b) const;
    int PlaceAmongSiblings(const QVector<int>& list, int index) const;
    void PlaceChild(int index);
    void UnplaceChild(int index);
    void CountValues(const Node& n, int delta);
};

class TMlrTopics : public TMlrContentBase {
public:
    explicit TMlrTopics(mlr::data::MemTable* aDataTable);
    ~TMlrTopics() override;
    QString ClassName() const override { return QStringLiteral("TMlrTopics"); }

    // Structure.
    QString CreateTopic();
    // One topic per non-blank line, under aParentTopic: lines without a TAB are its children
    // (in line order), each leading TAB one level deeper (at most one deeper than the line
    // before). aGeneratedIds, when given, receives the new ids in line order.
    void CreateMultipleTopics(const QStringList& aTopicList, const QString& aParentTopic, QStringList* aGeneratedIds = nullptr);
    // A topic goes with its subtree and with what hangs on each: keyword and tag links, meta
    // rows, the pending content and, when the deletion is saved, the stored content.
    bool DeleteTopic(const QString& aTopicId);
    void DeleteAllTopics();
    // Refused (false, nothing changed) for the project topic, for a reference that no row
    // has and for a place inside the topic's own subtree.
    bool MoveTopic(const QString& aTopicId, const QString& aReferencedTopicId, TMlrTopicsAttachMode oAttachMode);
    bool MoveTopicUp(const QString& aTopicId);
    bool MoveTopicDown(const QString& aTopicId);
    bool MoveTopicLeft(const QString& aTopicId);
    bool MoveTopicRight(const QString& aTopicId);
    QString GetProjectTopic();
    QString GetCurrentTopic();
    bool SetCurrentTopic(const QString& aTopicId);
    int GetTopicCount();

    // Navigation.
    QString GetTopicParent(const QString& aTopicId);
    QString GetTopicFirst();
    QString GetTopicLast();
    QString GetTopicNext(const QString& aTopicId);
    QString GetTopicPrevious(const QString& aTopicId);
    QString GetTopicNextSibbling(const QString& aTopicId);
    QString GetTopicPreviousSibbling(const QString& aTopicId);
    int GetTopicDirectChildrenCount(const QString& aParentId);
    TMlrTopicsInfoArray GetTopicDirectChildrenList(const QString& aParentId);
    TMlrTopicsInfoArray GetTopicList(bool aIncludingProjectTopic);
    // The topics no walk from the project topic reaches (their parents are missing or loop
    // among themselves): what a build leaves out, in the table's order.
    TMlrTopicsInfoArray GetTopicsOutsideTree();
    // Captions matched as plain text, without regard to case; nothing for a blank text.
    TMlrTopicsInfoArray GetTopicListWithCaption(const QString& aCaption, bool isPartialCaption);
    int GetTopicLevel(const QString& aTopicId);
    int GetTopicIndex(const QString& aTopicId, bool isZeroBased);
    TMlrIntegerArray GetTopicIndexHierarchy(const QString& aTopicId, bool isZeroBased);

    // Properties.
    QString GetTopicCaption(const QString& aTopicId);
    void SetTopicCaption(const QString& aTopicId, const QString& sNewCaption);
    int GetTopicKind(const QString& aTopicId);
    int SetTopicKind(const QString& aTopicId, int aNewKind);
    int GetTopicOrder(const QString& aTopicId);
    QString GetTopicUrlLink(const QString& aTopicId);
    void SetTopicUrlLink(const QString& aTopicId, const QString& anUrlLink);
    QString GetTopicUrlFile(const QString& aTopicId);
    void SetTopicUrlFile(const QString& aTopicId, const QString& anUrlFile);
    int GetTopicHeaderKind(const QString& aTopicId);
    void SetTopicHeaderKind(const QString& aTopicId, int anHeaderKind);
    QString GetTopicHeaderText(const QString& aTopicId);
    QString SetTopicHeaderText(const QString& aTopicId, const QString& anHeaderText);
    int GetTopicFooterKind(const QString& aTopicId);
    void SetTopicFooterKind(const QString& aTopicId, int aFooterKind);
    QString GetTopicFooterText(const QString& aTopicId);
    QString SetTopicFooterText(const QString& aTopicId, const QString& aFooterText);
    QString GetTopicHelpId(const QString& aTopicId);
    QString SetTopicHelpId(const QString& aTopicId, const QString& aHelpId);
    int GetTopicHelpContext(const QString& aTopicId);
    int SetTopicHelpContext(const QString& aTopicId, int aHelpContext);
    int GetTopicIconIndex(const QString& aTopicId);
    void SetTopicIconIndex(const QString& aTopicId, int nIconIndex);
    int GetTopicVisibility(const QString& aTopicId);
    void SetTopicVisibility(const QString& aTopicId, int aVisibility);
    QDateTime GetTopicCreationDateTime(const QString& aTopicId);
    QDateTime GetTopicModificationDateTime(const QString& aTopicId);
    QString GetTopicHeaderTextCalculated(const QString& aTopicId);
    QString GetTopicFooterTextCalculated(const QString& aTopicId);

    // Unique values, ignoring the listed topics.
    QString GenerateUniqueHelpId(const QString& aBaseHelpId, const QStringList& aFilteredTopics);
    int GenerateUniqueHelpContext(int aBaseHelpContext, const QStringList& aFilteredTopics);

    // Contents. No value at all (state None) when no project is open or no row has the id.
    TMlrTopicContent GetTopicContent(const QString& aTopicId);
    // The contents of many topics, in their order, each as GetTopicContent gives it, the
    // stored ones read from the server in as few calls as their size allows.
    std::vector<TMlrTopicContent> GetTopicContents(const QStringList& aTopicIds);
    void SetTopicContent(const QString& aTopicId, const QByteArray& aContentStream);
    QString GetTopicContentAsHtml(const QString& aTopicId);

    // Copy and paste of a subtree through the clipboard (TMlrTopicsCopy.h gives the
    // payload). Copying puts the topic and its descendants there with their contents;
    // nothing when no row has the id. Pasting appends the topics as the last child of the
    // parent (the project topic when no row has it) with new ids, help ids and help
    // contexts made unique and topic links among them pointing to the copies; a cut comes
    // back with its own ids, its help ids, contexts, keyword and tag links, and replaces
    // the cut topics. The whole payload is checked first: a damaged one, and a cut pasted
    // into its own subtree, raise with the project unchanged. Nothing when the clipboard
    // holds no topics or no project is open.
    void CopyTopicToClipboard(const QString& aTopicId, bool isCut);
    void PasteTopicFromClipboard(const QString& aParentId);

    // The tree as it is now. It is kept and brought up to date with the rows, so the many
    // reads of one operation (and of a bulk creation) don't walk the table; a tree still
    // held by a reader is left as it was.
    std::shared_ptr<const TMlrTopicTree> ReadTree();

private:
    struct TreeCache {
        std::shared_ptr<TMlrTopicTree> tree;
        const void* store = nullptr;
        uint64_t epoch = 0;
        uint64_t journalRead = 0; // the journal's sequence number read up to
    } FTreeCache;
    bool CatchUp();
    bool Active() const;
    bool LocateTopic(const QString& aTopicId);
    std::optional<QVariant> ReadColumn(const QString& aTopicId, int aColumn);
    // The topic's row found by its key, the cursor left alone, where a locate would find the
    // same (anAnswered true; nullptr then: no such topic); anAnswered false otherwise.
    const mlr::data::RowRecord* RestingTopicRow(const QString& aTopicId, bool& anAnswered) const;
    // Its answers while the rows stay as they were (the same store, epoch, journal and
    // versions): a build reads the same topics many times.
    mutable struct RowCache {
        std::weak_ptr<const mlr::data::RowStore> store; // a store made anew is another one
        uint64_t epoch = 0, journalEnd = 0, structure = 0, values = 0;
        QHash<QString, const mlr::data::RowRecord*> rows;
        // The last id asked: a template asks several columns of one topic in a row.
        QString lastId;
        const mlr::data::RowRecord* lastRow = nullptr;
    } FRowCache;
    bool WriteColumns(const QString& aTopicId, const std::vector<std::pair<int, QVariant>>& aValues);
    bool MoveTopicChecked(const QString& aTopicId, const QString& aReferencedTopicId, TMlrTopicsAttachMode oAttachMode);
    TMlrTopicTree BuildTree();
    bool AppendUnder(const TMlrTopicTree& aTree, const QString& aTopicId, const QString& aParentId);
    bool InsertAt(const TMlrTopicTree& aTree, const QString& aTopicId, const QString& aReferenceId);
    bool DeleteTopicRecursive(const QString& aTopicId, QSet<QString>& aPath);
    void DeleteTopicRow();
    QString FilterHelpId(const QString& aText) const;

    std::shared_ptr<IMlrCliServiceStrings> FSvcStrings;
};

class TMlrTopicsEx : public TMlrContentBase {
public:
    // While a build runs, the rule (null: none) leaves out the topics the build doesn't take;
    // it outlives this object.
    explicit TMlrTopicsEx(mlr::data::MemTable* aDataTable, IMlrBuildInclusionRule* aBuildInclusionRule = nullptr);
    ~TMlrTopicsEx() override;
    QString ClassName() const override { return QStringLiteral("TMlrTopicsEx"); }

    QString FindTopicWithHelpId(const QString& aHelpId);
    // Every topic but the project topic, which has no help id.
    void SynchronizeAllHelpIds();

    bool GetTopicIsGenerated(const QString& aTopicId, bool doExcludeHiddenInToc, bool doCheckParentVisibilityToo);
    TMlrTopicsInfoArray GetTopicDirectChildrenListGenerated(const QString& aParentId, bool doExcludeHiddenInToc);
    int GetTopicDirectChildrenCountGenerated(const QString& aParentId, bool doExcludeHiddenInToc);
    int GetTopicIndexGenerated(const QString& aTopicId, bool isZeroBased, bool doExcludeHiddenInToc);
    TMlrIntegerArray GetTopicIndexHierarchyGenerated(const QString& aTopicId, bool isZeroBased, bool doExcludeHiddenInToc);
    TMlrTopicsInfoArray GetTopicListGenerated(bool doExcludeHiddenInToc, bool aIncludingProjectTopic);
    QString GetTopicNextGenerated(const QString& aTopicId, bool doExcludeHiddenInToc);
    QString GetTopicNextSibblingGenerated(const QString& aTopicId, bool doExcludeHiddenInToc);
    QString GetTopicPreviousGenerated(const QString& aTopicId, bool doExcludeHiddenInToc);
    QString GetTopicPreviousSibblingGenerated(const QString& aTopicId, bool doExcludeHiddenInToc);

private:
    // The global topics object, or one of our own on the same clone.
    TMlrTopics& Topics();
    template <class Step>
    QString StepGenerated(const QString& aTopicId, bool doExcludeHiddenInToc, Step step);
    std::unique_ptr<TMlrTopics> FOwnTopics;
    IMlrBuildInclusionRule* FBuildInclusionRule = nullptr;
};

class TMlrTopicsMeta : public TMlrFuncBaseMetaWithId {
public:
    // Fills the client rules' topic-meta deletion entry while it lives.
    explicit TMlrTopicsMeta(mlr::data::MemTable* aDataTable);
    ~TMlrTopicsMeta() override;
    QString ClassName() const override { return QStringLiteral("TMlrTopicsMeta"); }
    QString GetIdFieldName() const override { return QStringLiteral("idtopic"); }
};
