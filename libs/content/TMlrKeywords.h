#pragma once
// The keyword tree (client table keywords) under its fixed root keyword, and the links of
// topics to keywords (topics_keywords). Keywords have no stored order: siblings are always
// listed by caption, and captions are kept unique among siblings without regard to case.
// With no project open every operation changes nothing and gives its empty answer.
//
// Caption order: captions compared without regard to case (Unicode folding), equal ones
// by their exact text; the same order serves sorting and both sibling neighbours.
// Walks up the tree stop at a missing parent row or a cycle; a move into the keyword's own
// subtree is refused.

#include "libs/content/MlrContentRows.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

inline const QString ProjectKeywordId = QStringLiteral("C674637898DE49E3BB4167F6BFCE2FEB");

struct TMlrKeywordsInfo {
    QString Id;
    QString Caption;
    QString ParentId;
    bool operator==(const TMlrKeywordsInfo&) const = default;
};
using TMlrKeywordsInfoArray = std::vector<TMlrKeywordsInfo>;

// The tree control's node attach modes; siblings are sorted, so a mode only picks the parent.
enum class TMlrKeywordsAttachMode { mkamAdd = 0, mkamAddFirst = 1, mkamAddChild = 2, mkamAddChildFirst = 3, mkamInsert = 4 };

class TMlrKeywords : public TMlrContentRowsBase {
public:
    using TMlrContentRowsBase::TMlrContentRowsBase;
    QString ClassName() const override { return QStringLiteral("TMlrKeywords"); }

    QString CreateKeyword();
    bool DeleteKeyword(const QString& aKeywordId);
    void DeleteAllKeywords();
    QString SetKeywordCaption(const QString& aKeywordId, const QString& sNewCaption);
    QString GetKeywordCaption(const QString& aKeywordId);
    // The first child of the parent (the root keyword when empty), in row order, whose
    // caption equals the text with the letters A to Z folded.
    QString GetKeywordByCaption(const QString& aCaption, const QString& aParentId);
    // A caption no keyword of the group has (the parent's children, or every keyword when
    // the parent is empty; the listed ids left out): the trimmed base ("New keyword" when
    // blank), or base, a blank and a number counting up from the base's trailing number.
    // Kept within the column's 255 characters by shortening the base.
    QString GenerateUniqueCaption(const QString& aBaseCaption, const QString& aParentId, const QStringList& aFilteredItems);
    bool MoveKeyword(const QString& aKeywordId, const QString& aReferencedKeywordId, TMlrKeywordsAttachMode oAttachMode);
    bool MoveKeywordLeft(const QString& aKeywordId);
    bool MoveKeywordRight(const QString& aKeywordId);
    QString GetProjectKeyword();
    QString GetKeywordParent(const QString& aKeywordId);
    // 0 for the root keyword, -1 for an id that no row has.
    int GetKeywordLevel(const QString& aKeywordId);
    int GetKeywordDirectChildrenCount(const QString& aKeywordId);
    TMlrKeywordsInfoArray GetKeywordDirectChildrenList(const QString& aParentId);
    QString GetKeywordNext(const QString& aKeywordId);
    QString GetKeywordNextSibbling(const QString& aKeywordId);
    QString GetKeywordPreviousSibbling(const QString& aKeywordId);
    TMlrKeywordsInfoArray GetKeywordList(bool aIncludingProjectKeyword);

private:
    struct Snapshot;
    Snapshot Read();
    bool SetCaptionAndParent(const QString& aKeywordId, const QString& aCaption, const QString* aParent);
    bool DeleteKeywordTree(const QString& aKeywordId, int depth);
    bool MoveKeywordSteps(const QString& aKeywordId, const QString& aReferencedKeywordId, TMlrKeywordsAttachMode oAttachMode);
};

class TMlrTopicsKeywords : public TMlrContentRowsBase {
public:
    using TMlrContentRowsBase::TMlrContentRowsBase;
    QString ClassName() const override { return QStringLiteral("TMlrTopicsKeywords"); }

    bool AreTopicAndKeywordAssociated(const QString& aTopicId, const QString& aKeywordId);
    // Refused for the project topic, the root keyword and ids that no row has.
    bool AssociateTopicWithKeyword(const QString& aTopicId, const QString& aKeywordId);
    bool DissociateTopicFromKeyword(const QString& aTopicId, const QString& aKeywordId);
    QStringList GetKeywordsAssociatedWithTopic(const QString& aTopicId);
    QStringList GetTopicsAssociatedWithKeyword(const QString& aKeywordId);

private:
    // The (topic, keyword) pairs of the rows, kept up to date from the row store's journal:
    // an import associates thousands of topics, and a scan of every link for each would make
    // it quadratic.
    struct PairIndex {
        // Weak: a store made anew at the same address is another store.
        std::weak_ptr<const mlr::data::RowStore> store;
        uint64_t epoch = 0, journalRead = 0;
        QHash<uint64_t, std::pair<QString, QString>> byRecId;
        QHash<std::pair<QString, QString>, int> pairs;
    };
    // Whether the pair has a row, when the index can answer as the scan would; nullopt when
    // not (the table not at rest, or its state locked by a caller).
    std::optional<bool> IndexedAssociation(const QString& aTopicId, const QString& aKeywordId);
    bool CatchUpPairs();
    void IndexPair(uint64_t aRecId, const mlr::data::Row& aValues);
    // The other column of the links whose column holds the id, in load order.
    QStringList LinkedIds(const QString& aField, const QString& anId, int anOtherColumn);
    PairIndex FPairs;
};

extern TMlrKeywords* MlrKeywords;
extern TMlrTopicsKeywords* MlrTopicsKeywords;
