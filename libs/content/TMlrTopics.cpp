/*
 * Keeps the topic rows of a help project in order in an in-memory table and answers questions
 * about their structure from a tree snapshot. ReadTree hands out that snapshot: it brings the
 * cached one up to date from the row store's journal, or builds a new one when the journal cannot
 * be followed. Property getters read one column of one row through ReadColumn, and setters go
 * through WriteColumns, whose posted change reaches the tree at the next ReadTree. Methods that
 * move the table's cursor save its state first and put it back by a scope guard. TMlrTopicsEx
 * walks the same tree but leaves out topics by visibility and by the rule of the running build.
 */
#include "libs/content/TMlrTopics.h"
#include "libs/content/IMlrBuildInclusionRule.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTags.h"
#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <optional>

using mlr::data::Filter;
using mlr::data::MemTable;
using mlr::TitleArg;
using mlr::TitlePlaceholder;
namespace topics = mlr::schema::topics;

namespace {

constexpr int HelpIdWidth = 32; // the width of the topic id and help id columns

QString Tr(const char* text) { return QCoreApplication::translate("MlrContent", text); }
QString NewTopicCaption() { return Tr("New topic"); }
QString NewTopicHelpId() { return Tr("Newtopic"); }

// Children returns a reference, so a topic without children needs a list that outlives the call.
const QVector<int> kNoChildren;

// Takes a deleted row out of a tree kept up to date; false when the tree must be made
// anew. The node stays in place, with no id, so the indices of the rows after it keep
// their meaning; its children keep their list under its id, as a walk of the rows would
// find them.
bool RemoveRow(TMlrTopicTree& aTree, uint64_t aRecId)
{
    const auto known = aTree.byRecId.constFind(aRecId);
    // With repeated ids the tree cannot tell whether another row should take over the id of the
    // deleted one, so the caller has to build it again.
    if (known == aTree.byRecId.constEnd() || aTree.duplicateIds)
        return false;
    const int index = *known;
    // Moved under a parent no row has and to no help id or context: its sibling place and
    // its counted values go.
    static const QString kGone = QStringLiteral("\x01" "removed");
    // A copy, because Update compares the new node with the one in place and takes the old one's
    // values out of the counts.
    TMlrTopicTree::Node gone = aTree.nodes[static_cast<size_t>(index)];
    const QString id = gone.info.Id;
    gone.parent = kGone;
    gone.info.HelpId.clear();
    gone.hasHelpContext = false;
    // Update takes the old help id and help context out of the counts, which also clears the
    // search hints when a value comes free. The id is unchanged here, as Update demands.
    if (!aTree.Update(index, std::move(gone)))
        return false;
    // Update has just listed the node under the made-up parent. Dropping that list leaves the node
    // in no sibling list at all. For the project topic there is no such list, as PlaceChild does
    // not place it.
    aTree.children.remove(kGone);
    aTree.byId.remove(id);
    aTree.byRecId.remove(aRecId);
    // The emptied node keeps its slot in the vector. Walks over the nodes that test for an empty
    // Id pass over it.
    TMlrTopicTree::Node& node = aTree.nodes[static_cast<size_t>(index)];
    node.info = TMlrTopicsInfo();
    node.recId = 0;
    return true;
}

// The orders of two neighbouring siblings, the first before the second, when no other
// sibling shares either: trading them puts each in the other's place as shifting every
// later sibling would, in two row writes instead of one for each later sibling (a block of
// a thousand chapters moved down wrote millions).
std::optional<std::pair<QVariant, QVariant>> TradableOrders(const TMlrTopicTree& aTree, const QString& aFirst, const QString& aSecond)
{
    // Orders 1 and 2 come back as the pair {1, 2}, and the caller writes 2 to the first topic and
    // 1 to the second. With no pair the caller falls back on a full move.
    const TMlrTopicTree::Node* a = aTree.Find(aFirst);
    const TMlrTopicTree::Node* b = aTree.Find(aSecond);
    if (aTree.duplicateIds || !a || !b || a->parent != b->parent || !a->order.isValid() || !b->order.isValid())
        return std::nullopt;
    // The two must be direct neighbours in the sibling list; with another topic between them a
    // trade would move that one's relative place too.
    const QVector<int>& list = aTree.Children(a->parent);
    const int at = aTree.SiblingIndex(aFirst);
    if (at < 0 || at + 1 >= list.size() || aTree.nodes[static_cast<size_t>(list[at + 1])].info.Id != aSecond)
        return std::nullopt;
    const auto order = [&](int i) -> const QVariant& { return aTree.nodes[static_cast<size_t>(list[i])].order; };
    // The comparisons are strict on both sides. With orders 3, 5, 5, trading the first two would
    // give 5, 3, 5: the first would then share its order with the third, and row order would
    // decide between them.
    if (mlr::data::CompareValues(a->order, b->order) >= 0 || (at > 0 && mlr::data::CompareValues(order(at - 1), a->order) >= 0) ||
        (at + 2 < list.size() && mlr::data::CompareValues(b->order, order(at + 2)) >= 0))
        return std::nullopt;
    // The pair holds copies of the two values, so it stays valid after the snapshot it was read
    // from is released.
    return std::pair{a->order, b->order};
}

} // namespace

// --- the tree snapshot -------------------------------------------------------------------

const QVector<int>& TMlrTopicTree::Children(const QString& id) const&
{
    // The returned reference points into the tree's hash, so it holds while the tree lives and its
    // sibling lists are not changed.
    const auto it = children.constFind(id);
    return it == children.constEnd() ? kNoChildren : *it;
}

// An unknown id gives the same empty string as a row with an empty parent; ask Find first where
// the difference matters.
QString TMlrTopicTree::Parent(const QString& id) const
{
    const Node* n = Find(id);
    return n ? n->parent : QString();
}

// Gives the zero-based place among the children of the same parent, or -1 for an unknown id and
// for a topic in no sibling list, such as the project topic.
int TMlrTopicTree::SiblingIndex(const QString& id) const
{
    const auto it = byId.constFind(id);
    if (it == byId.constEnd())
        return -1;
    return PlaceAmongSiblings(Children(nodes[static_cast<size_t>(*it)].parent), *it);
}

// Two different rows never compare as equal, because the row index breaks ties. That lets a binary
// search land on one exact place.
bool TMlrTopicTree::SiblingLess(int a, int b) const
{
    // Siblings by order (nulls first), rows of the same order in row order.
    const int c = mlr::data::CompareValues(nodes[static_cast<size_t>(a)].order, nodes[static_cast<size_t>(b)].order);
    return c < 0 || (c == 0 && a < b);
}

int TMlrTopicTree::PlaceAmongSiblings(const QVector<int>& list, int index) const
{
    // The search relies on the list being sorted by the orders the nodes hold now. With rows 4, 2,
    // 7 of orders 0, 1, 1, looking for row 7 passes 4 by order and 2 by its smaller index, and
    // stops at place 2.
    const auto it = std::lower_bound(list.begin(), list.end(), index, [this](int a, int b) { return SiblingLess(a, b); });
    if (it != list.end() && *it == index)
        return static_cast<int>(it - list.begin());
    // When the row is not where its order says, a plain search settles it, with -1 for a row that
    // is not in the list.
    return static_cast<int>(list.indexOf(index));
}

// The node must already be in the vector with its final parent and order, since both are read from
// there to find the list and the place in it.
void TMlrTopicTree::PlaceChild(int index)
{
    // The project topic is the root whatever its parent says: a damaged file whose root
    // hangs below one of its own descendants would make every walk down the tree endless.
    if (nodes[static_cast<size_t>(index)].info.Id == ProjectTopicId)
        return;
    // The list is made when missing, even if no row has that parent id. Should the parent's row be
    // appended later, its children are found at once.
    QVector<int>& list = children[nodes[static_cast<size_t>(index)].parent];
    const auto it = std::lower_bound(list.begin(), list.end(), index, [this](int a, int b) { return SiblingLess(a, b); });
    list.insert(it, index);
}

// Call this before the node is overwritten: the old parent finds the list and the old order finds
// the place in it.
void TMlrTopicTree::UnplaceChild(int index)
{
    const auto found = children.find(nodes[static_cast<size_t>(index)].parent);
    if (found == children.end())
        return;
    const int at = PlaceAmongSiblings(*found, index);
    if (at >= 0)
        found->remove(at);
}

// Adds a node's help id and help context to the tally with delta 1, or takes them out with -1. The
// tallies say how many rows hold a value, so a value held twice stays taken when one of its rows
// lets it go.
void TMlrTopicTree::CountValues(const Node& n, int delta)
{
    auto count = [delta](auto& counts, const auto& key, auto& hints) {
        auto it = counts.find(key);
        if (it == counts.end())
            it = counts.insert(key, 0);
        *it += delta;
        // Entries that reach zero are erased, so the hash lists just the values in use; a look-up
        // of an absent value gives 0 all the same.
        if (*it <= 0) {
            counts.erase(it);
            // A value came free: a search may now end earlier than it did.
            hints.clear();
        }
    };
    // Help ids are counted without regard to case: "Intro" and "INTRO" are one key. Look-ups in
    // helpIds must fold their key the same way.
    if (!n.info.HelpId.isEmpty())
        count(helpIds, n.info.HelpId.toCaseFolded(), helpIdHints);
    // A null help context reads as 0 but is not counted, so it does not make the number 0 taken.
    if (n.hasHelpContext)
        count(helpContexts, n.info.HelpContext, helpContextHints);
}

// Used both when the tree is built and when the journal is replayed, so a row gives the same node
// on either way.
TMlrTopicTree::Node TMlrTopicTree::NodeOf(const mlr::data::Row& v, uint64_t recId)
{
    Node n;
    n.info.Id = v[topics::idtopics].toString();
    n.info.Caption = v[topics::caption].toString();
    n.info.HelpId = v[topics::helpid].toString();
    n.info.HelpContext = v[topics::helpcontext].toInt();
    // toInt gives 0 for null, so this flag is what tells an unset help context from a real 0.
    n.hasHelpContext = v[topics::helpcontext].isValid();
    n.info.Kind = v[topics::kind].toInt();
    // The raw value is kept beside the number because VisibilityAllowed lets a null visibility
    // through without looking at its number.
    n.visibility = v[topics::visibility];
    n.info.Visibility = n.info.Id == ProjectTopicId ? 0 : n.visibility.toInt();
    n.parent = v[topics::idparent].toString();
    n.order = v[topics::order];
    n.recId = recId;
    return n;
}

// Adds a row at the end of the row order. The first row of an id owns it: a later row with the
// same id gets a node and is counted, but it has no byId entry and no sibling place, and the tree
// is marked as having repeated ids.
void TMlrTopicTree::Append(Node n)
{
    const int index = static_cast<int>(nodes.size());
    // Counted and registered while n still has its values; they are moved into the vector below.
    CountValues(n, 1);
    byRecId.insert(n.recId, index);
    const bool first = !byId.contains(n.info.Id);
    if (first)
        byId.insert(n.info.Id, index);
    else
        duplicateIds = true;
    nodes.push_back(std::move(n));
    // PlaceChild reads the node from the vector, so it has to wait until the node is there.
    if (first)
        PlaceChild(index);
}

// Replaces a node and keeps sibling lists and counts in step. It expects a tree without repeated
// ids, since PlaceChild would list any row it is given; its callers turn away a tree marked so.
bool TMlrTopicTree::Update(int index, Node n)
{
    Node& old = nodes[static_cast<size_t>(index)];
    // A new id would change byId and the place of the topic's children, so this is left to a
    // rebuild, which the callers do on false.
    if (old.info.Id != n.info.Id)
        return false;
    // Null against a value is tested by itself, so gaining or losing an order counts as a move
    // whatever the comparison says of the two. A change of caption alone leaves the sibling lists
    // untouched.
    const bool moved = old.parent != n.parent || old.order.isValid() != n.order.isValid() ||
                       mlr::data::CompareValues(old.order, n.order) != 0;
    if (moved)
        UnplaceChild(index);
    // The new values are counted before the old ones go. An unchanged help id held by one row goes
    // 1, 2, 1; the other way round it would touch 0 and throw away the search hints at each change
    // of a row.
    CountValues(n, 1);
    CountValues(old, -1);
    old = std::move(n);
    if (moved)
        PlaceChild(index);
    return true;
}

// Empty for the last sibling, for an unknown id and for the project topic, which is in no sibling
// list.
QString TMlrTopicTree::NextSibling(const QString& id) const
{
    const int i = SiblingIndex(id);
    if (i < 0)
        return QString();
    const QVector<int>& list = Children(Parent(id));
    return i + 1 < list.size() ? nodes[static_cast<size_t>(list[i + 1])].info.Id : QString();
}

QString TMlrTopicTree::PreviousSibling(const QString& id) const
{
    const int i = SiblingIndex(id);
    // Covers both -1, a topic without a sibling place, and 0, the first sibling.
    if (i <= 0)
        return QString();
    return nodes[static_cast<size_t>(Children(Parent(id))[i - 1])].info.Id;
}

// One step forward in reading order: the first child, else the next sibling, else the next sibling
// of the nearest ancestor that has one. With A holding A1 and A2, followed by B, the steps are A,
// A1, A2, B.
QString TMlrTopicTree::Next(const QString& id) const
{
    if (!Find(id))
        return QString();
    const QVector<int>& own = Children(id);
    if (!own.isEmpty())
        return nodes[static_cast<size_t>(own.first())].info.Id;
    const QString sibling = NextSibling(id);
    if (!sibling.isEmpty())
        return sibling;
    for (const QString& x : Ancestors(id)) {
        // The project topic has no siblings, so the walk upwards is over there.
        if (x == ProjectTopicId)
            break;
        const QString next = NextSibling(x);
        if (!next.isEmpty())
            return next;
    }
    return QString();
}

// The step back that mirrors Next: the deepest last descendant of the previous sibling, or the
// parent when there is no previous sibling. With A holding A1 and A2, followed by B, the topic
// before B is A2 and the one before A1 is A. Before the first topic comes the project topic.
QString TMlrTopicTree::Previous(const QString& id) const
{
    if (id == NoParentId || id == ProjectTopicId || !Find(id))
        return QString();
    QString x = PreviousSibling(id);
    if (x.isEmpty())
        return Parent(id);
    // The descent can take no more steps than there are nodes, so this bound ends it even where
    // parents go round in a loop.
    for (size_t steps = 0; steps <= nodes.size(); ++steps) {
        const QVector<int>& list = Children(x);
        if (list.isEmpty())
            break;
        x = nodes[static_cast<size_t>(list.last())].info.Id;
    }
    return x;
}

// Lists the project topic and what hangs below it, parents before children. A stack of its own
// replaces recursion, so deep nesting does not use up the call stack. Without a row for the
// project topic the list is empty.
QVector<int> TMlrTopicTree::ReadingOrder() const
{
    QVector<int> order;
    const auto root = byId.constFind(ProjectTopicId);
    if (root == byId.constEnd())
        return order;
    QSet<int> seen;
    std::vector<int> stack{*root};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (seen.contains(i))
            continue;
        seen.insert(i);
        order << i;
        const QVector<int>& list = Children(nodes[static_cast<size_t>(i)].info.Id);
        // Pushed last to first, so that the first child is popped next and its subtree is listed
        // before its siblings.
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            stack.push_back(*it);
    }
    return order;
}

// False for an id without a row, even when both ids are the same.
bool TMlrTopicTree::IsSelfOrAncestor(const QString& ancestor, const QString& id) const
{
    return Find(id) && (id == ancestor || Ancestors(id).contains(ancestor));
}

// Nearest first, up to and including the project topic: for A2 below A the list is A, then the
// project topic. It ends early at a parent that has no row.
QStringList TMlrTopicTree::Ancestors(const QString& id) const
{
    QStringList out;
    const Node* n = Find(id);
    if (!n)
        return out;
    // The start is in the set from the outset, so a loop of parents ends when it comes back to the
    // topic, without listing it as its own ancestor.
    QSet<QString> seen{id};
    for (n = Find(n->parent); n && !seen.contains(n->info.Id); n = Find(n->parent)) {
        seen.insert(n->info.Id);
        out << n->info.Id;
    }
    return out;
}

// --- TMlrTopics --------------------------------------------------------------------------

TMlrTopics::TMlrTopics(MemTable* aDataTable)
    : TMlrContentBase(aDataTable), FSvcStrings(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceStrings>())
{
}

TMlrTopics::~TMlrTopics() = default;

bool TMlrTopics::Active() const { return FDataTable && FDataTable->Active(); }

// Moves the cursor and leaves filtering switched off, so callers save the table state beforehand
// and restore it afterwards.
bool TMlrTopics::LocateTopic(const QString& aTopicId)
{
    FDataTable->SetFiltered(false);
    return !aTopicId.isEmpty() && FDataTable->Locate(QStringLiteral("idtopics"), aTopicId);
}

// The caller gets shared ownership of a snapshot: it may keep reading it while the table changes,
// but it will not see those changes. Ask again after a write.
std::shared_ptr<const TMlrTopicTree> TMlrTopics::ReadTree()
{
    // Only a table at rest can be cached: walking it in edit or insert state would post the
    // pending row, which every read must do as before.
    const bool cacheable = Active() && FDataTable->State() == mlr::data::TableState::Browse;
    if (cacheable && CatchUp())
        return FTreeCache.tree;
    auto tree = std::make_shared<TMlrTopicTree>(BuildTree());
    if (cacheable) {
        const auto& store = FDataTable->Store();
        // The position is taken after the build, so the tree stands for the journal up to that end
        // and CatchUp goes on from there.
        FTreeCache = {tree, store.get(), store->epoch, store->JournalEnd()};
    } else {
        FTreeCache = {};
    }
    return tree;
}

// Brings the cached tree to the end of the journal by replaying the entries since the last read.
// On false the tree may be left half replayed, which does no harm because ReadTree replaces it
// straight away.
bool TMlrTopics::CatchUp()
{
    // The cache fits just this store in this epoch, and the journal must still reach back to where
    // the last read ended. With 40 read and a journal that now starts at 50, entries 40 to 49 are
    // lost and nothing can be replayed.
    const mlr::data::RowStore& store = *FDataTable->Store();
    if (!FTreeCache.tree || FTreeCache.store != &store || FTreeCache.epoch != store.epoch ||
        FTreeCache.journalRead < store.journalStart)
        return false;
    if (FTreeCache.journalRead == store.JournalEnd())
        return true;
    // Replay works by id, which is ambiguous once ids repeat.
    if (FTreeCache.tree->duplicateIds)
        return false;
    // A reader still holding the tree keeps the one it read.
    if (FTreeCache.tree.use_count() > 1)
        FTreeCache.tree = std::make_shared<TMlrTopicTree>(*FTreeCache.tree);
    TMlrTopicTree& tree = *FTreeCache.tree;
    using Op = mlr::data::RowStore::JournalOp;
    for (uint64_t seq = FTreeCache.journalRead; seq < store.JournalEnd(); ++seq) {
        // Journal positions keep counting while the list starts at journalStart: position 57 in a
        // journal that starts at 50 is slot 7.
        const auto& entry = store.journal[static_cast<size_t>(seq - store.journalStart)];
        // Rows placed before others shift the row order: made anew.
        if (entry.op == Op::Inserted)
            return false;
        if (entry.op == Op::Removed) {
            if (!RemoveRow(tree, entry.recId))
                return false;
            continue;
        }
        // The node is made from the row as it is now, not as it was at this entry, so several
        // changes of one row all lead to its latest values. If the row is no longer in the store,
        // the replay gives up and the tree is built anew.
        const auto record = store.byRecId.constFind(entry.recId);
        if (record == store.byRecId.constEnd())
            return false;
        TMlrTopicTree::Node node = TMlrTopicTree::NodeOf((*record)->values, entry.recId);
        const auto known = tree.byRecId.constFind(entry.recId);
        // An appended row joins the end, which keeps node indices in row order. One the tree knows
        // already is handled as a change.
        if (entry.op == Op::Appended && known == tree.byRecId.constEnd())
            tree.Append(std::move(node));
        else if (known == tree.byRecId.constEnd() || !tree.Update(*known, std::move(node)))
            return false;
        // The appended row may have brought in an id that another row has.
        if (tree.duplicateIds)
            return false;
    }
    FTreeCache.journalRead = store.JournalEnd();
    return true;
}

// Fills the tree in one pass and sorts each sibling list once at the end, instead of searching a
// place for each row as Append does. Both ways must lead to the same tree, so a change of the
// rules in Append, CountValues or PlaceChild belongs here too.
TMlrTopicTree TMlrTopics::BuildTree()
{
    TMlrTopicTree tree;
    if (!Active())
        return tree;
    // Read straight from the row store, in its order (that of the table unfiltered and
    // unsorted): the clone's cursor, filter and sort order are never touched, and no view
    // is rebuilt for a walk.
    const mlr::data::RowStore& store = *FDataTable->Store();
    const size_t count = store.rows.size();
    tree.nodes.reserve(count);
    tree.byId.reserve(static_cast<qsizetype>(count));
    tree.byRecId.reserve(static_cast<qsizetype>(count));
    for (const auto& record : store.rows) {
        TMlrTopicTree::Node n = TMlrTopicTree::NodeOf(record->values, record->recId);
        const int index = static_cast<int>(tree.nodes.size());
        // The first row of an id owns it, as in Append; a later one is just kept as a node and
        // counted.
        if (!tree.byId.contains(n.info.Id)) {
            tree.byId.insert(n.info.Id, index);
            // As PlaceChild: the project topic is nobody's child.
            if (n.info.Id != ProjectTopicId)
                tree.children[n.parent].push_back(index);
        } else {
            tree.duplicateIds = true;
        }
        if (!n.info.HelpId.isEmpty())
            ++tree.helpIds[n.info.HelpId.toCaseFolded()];
        if (n.hasHelpContext)
            ++tree.helpContexts[n.info.HelpContext];
        tree.byRecId.insert(n.recId, index);
        tree.nodes.push_back(std::move(n));
    }
    // The indices went in ascending, and a stable sort keeps them so among equal orders. That is
    // the order of SiblingLess, which the binary search in PlaceAmongSiblings depends on.
    for (auto it = tree.children.begin(); it != tree.children.end(); ++it)
        std::stable_sort(it->begin(), it->end(), [&](int a, int b) {
            return mlr::data::CompareValues(tree.nodes[static_cast<size_t>(a)].order, tree.nodes[static_cast<size_t>(b)].order) < 0;
        });
    return tree;
}

// Finds a topic's row without moving the cursor. anAnswered false means this way is not open and
// the caller must use the cursor; anAnswered true with a null result means that no row has the id.
const mlr::data::RowRecord* TMlrTopics::RestingTopicRow(const QString& aTopicId, bool& anAnswered) const
{
    anAnswered = false;
    const mlr::data::MemTable& t = *FDataTable;
    // A sort order could make another row the first match, and a row being edited holds values
    // that are not posted yet. These cases, and a held lock count, go the way of the cursor.
    if (FLockStateCount > 0 || !t.Active() || t.State() != mlr::data::TableState::Browse || !t.SortFieldNames().isEmpty())
        return nullptr;
    // The row the locate finds by the text key: the id must be that key, the one column of
    // the primary key.
    const mlr::data::Fields& fields = t.GetFields();
    // Demands that the id column is in the primary key and that no other column is.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].inPrimaryKey != (int(i) == topics::idtopics))
            return nullptr;
    // The loop above never meets the id column when the table has too few fields, so its presence
    // is checked here as well as its type.
    if (size_t(topics::idtopics) >= fields.size() || fields[size_t(topics::idtopics)].type != mlr::data::FieldType::String)
        return nullptr;
    const std::shared_ptr<mlr::data::RowStore>& held = t.Store();
    const mlr::data::RowStore& store = *held;
    RowCache& cache = FRowCache;
    // Compares ownership instead of addresses: a new store that happens to lie where a former one
    // was is not taken for it.
    const bool sameStore = !cache.store.owner_before(held) && !held.owner_before(cache.store);
    // Any difference in these marks means rows may have moved, gone or changed, so the remembered
    // row pointers are dropped before one can be used.
    if (!sameStore || cache.epoch != store.epoch || cache.journalEnd != store.JournalEnd()
        || cache.structure != store.structureVersion || cache.values != store.valueVersion) {
        cache.rows.clear();
        cache.lastId.clear();
        cache.store = held;
        cache.epoch = store.epoch;
        cache.journalEnd = store.JournalEnd();
        cache.structure = store.structureVersion;
        cache.values = store.valueVersion;
    }
    // A shortcut for several questions in a row about one topic, as when its properties are read
    // one after another. An empty lastId means nothing is remembered.
    if (!cache.lastId.isEmpty() && cache.lastId == aTopicId) {
        anAnswered = true;
        return cache.lastRow;
    }
    const auto remember = [&](const mlr::data::RowRecord* aRow) {
        anAnswered = true;
        cache.lastId = aTopicId;
        cache.lastRow = aRow;
        return aRow;
    };
    // The map also holds null pointers, for ids found to have no row, so asking again for a
    // missing topic needs no new search.
    if (const auto it = cache.rows.constFind(aTopicId); it != cache.rows.constEnd())
        return remember(*it);
    std::vector<const mlr::data::RowRecord*> rows;
    if (!t.RowsWithKey(aTopicId, false, rows))
        return nullptr;
    // Should several rows carry the key, the first counts, as it does for byId in the tree.
    const mlr::data::RowRecord* row = rows.empty() ? nullptr : rows.front();
    cache.rows.insert(aTopicId, row);
    return remember(row);
}

// An empty optional means there is no such topic or no open table; an optional holding an invalid
// QVariant means the row is there and the column is null. TextOr and IntOr build on this
// difference.
std::optional<QVariant> TMlrTopics::ReadColumn(const QString& aTopicId, int aColumn)
{
    if (aTopicId.isEmpty() || !FDataTable)
        return std::nullopt;
    // At rest, unfiltered and in load order, the locate would come to the first row of the
    // id and the cursor would go back where it was: the row is read without the moves.
    bool answered = false;
    const mlr::data::RowRecord* row = RestingTopicRow(aTopicId, answered);
    if (answered) {
        if (!row)
            return std::nullopt;
        return row->values.at(aColumn);
    }
    TMlrFuncTableState state;
    if (!SaveState(state) || !Active())
        return std::nullopt;
    auto restore = qScopeGuard([&] { RestoreState(state); });
    if (!LocateTopic(aTopicId))
        return std::nullopt;
    // The result is made before the guard runs, so it is the value of the located row and not of
    // the one the cursor returns to.
    return FDataTable->Value(aColumn);
}

// Writes the given columns of one topic in a single edit and post, so a pair such as parent and
// order changes together. False means that nothing was written, for instance because the topic has
// no row.
bool TMlrTopics::WriteColumns(const QString& aTopicId, const std::vector<std::pair<int, QVariant>>& aValues)
{
    TMlrFuncTableState state;
    if (!SaveState(state) || !Active())
        return false;
    auto restore = qScopeGuard([&] { RestoreState(state); });
    if (!LocateTopic(aTopicId))
        return false;
    FDataTable->Edit();
    try {
        for (const auto& [column, value] : aValues)
            FDataTable->SetValue(column, value);
        FDataTable->Post();
    } catch (...) {
        // The half-filled edit is dropped before the exception goes on; the guard then puts the
        // cursor back as the stack unwinds.
        FDataTable->Cancel();
        throw;
    }
    return true;
}

// Without the string service, ASCII letters, digits, hyphen and underscore are kept and the rest
// is dropped: "Read me, 2-a" becomes "Readme2-a". The result can be empty, which
// GenerateUniqueHelpId provides for.
QString TMlrTopics::FilterHelpId(const QString& aText) const
{
    if (FSvcStrings)
        return FSvcStrings->FilterHelpId(aText);
    QString out;
    for (QChar c : aText)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-') || c == QLatin1Char('_'))
            out += c;
    return out;
}

// --- structure ---------------------------------------------------------------------------

QString TMlrTopics::CreateTopic()
{
    return Logged("CreateTopic", {}, [&]() -> QString {
        TMlrFuncTableState state;
        if (!SaveState(state) || !Active())
            return QString();
        QString id;
        {
            auto restore = qScopeGuard([&] { RestoreState(state); });
            // A new topic hangs below the project topic, so without that row none is made and the
            // id comes back empty.
            if (!LocateTopic(ProjectTopicId))
                return QString();
            id = mlr::NewShortGuid(32);
            FDataTable->Append();
            try {
                FDataTable->SetValue(topics::idtopics, id);
                FDataTable->SetValue(topics::caption, NewTopicCaption());
                FDataTable->SetValue(topics::idparent, ProjectTopicId);
                FDataTable->Post();
            } catch (...) {
                FDataTable->Cancel();
                throw;
            }
        }
        // The new row has no order yet and so stands first among the children. The move gives it
        // the largest order plus 1, say 7 after 6, or 0 when it is the only child.
        MoveTopic(id, ProjectTopicId, mtamAddChild);
        // Runs after the row is posted, since both setters look the topic up. The help id is made
        // unique, and the help context becomes the first free number from 0.
        SetTopicHelpId(id, NewTopicCaption());
        SetTopicHelpContext(id, 0);
        return id;
    });
}

void TMlrTopics::CreateMultipleTopics(const QStringList& aTopicList, const QString& aParentTopic, QStringList* aGeneratedIds)
{
    Logged("CreateMultipleTopics", {TitleArg(TitlePlaceholder::List), aParentTopic, TitleArg(TitlePlaceholder::List)}, [&] {
        if (!Active())
            return;
        // parents[k] is the topic that takes the lines of depth k: the given parent for the
        // lines without a TAB, then the last line of each depth above.
        QStringList parents{aParentTopic};
        // With the lines A, TAB B, TAB TAB C and D, the parents grow from the given one to A, then
        // B, then C; at D the list is cut back to the given parent, so D becomes a sibling of A.
        for (const QString& line : aTopicList) {
            int k = 0;
            while (k < line.size() && line[k] == QLatin1Char('\t'))
                ++k;
            const QString text = line.mid(k).trimmed();
            if (text.isEmpty())
                continue;
            const QString id = CreateTopic();
            // A failure ends the run; the topics made so far stay, and their ids are already in
            // the list for the caller.
            if (id.isEmpty())
                return;
            SetTopicCaption(id, text);
            // Set here as well because SetTopicCaption leaves the help id alone when the project
            // does not synchronize the two.
            SetTopicHelpId(id, text);
            if (aGeneratedIds)
                aGeneratedIds->append(id);
            // A line indented too deeply goes one level below the line before it at most: three
            // TABs straight after an unindented line count as one.
            k = qMin(k, static_cast<int>(parents.size()) - 1);
            // CreateTopic made it the last child of the project topic already.
            if (GetTopicParent(id) != parents[k])
                MoveTopic(id, parents[k], mtamAddChild);
            // Drops the parents of deeper levels, so a later line cannot be hung below a topic of
            // a branch that has ended.
            parents.resize(k + 1);
            parents << id;
        }
    });
}

// Deletes the subtree from the bottom up, so a topic's row goes after those of its children. If
// one deletion fails the rest is left in place, and the rows deleted before that stay deleted.
bool TMlrTopics::DeleteTopicRecursive(const QString& aTopicId, QSet<QString>& aPath)
{
    const auto snapshot = ReadTree();
    const TMlrTopicTree& tree = *snapshot;
    if (!tree.Find(aTopicId))
        return false;
    aPath.insert(aTopicId);
    QStringList children;
    for (int i : tree.Children(aTopicId))
        children << tree.nodes[static_cast<size_t>(i)].info.Id;
    // A child already on the way down is a cycle in a damaged tree: it is deleted there.
    for (const QString& child : children)
        if (!aPath.contains(child) && !DeleteTopicRecursive(child, aPath))
            return false;
    // The deletions below have moved the cursor, so the topic is located again just before its row
    // is deleted.
    if (!LocateTopic(aTopicId))
        return false;
    DeleteTopicRow();
    return true;
}

void TMlrTopics::DeleteTopicRow()
{
    // Read before the deletion, after which the cursor no longer stands on this row.
    const QString id = FDataTable->Value(topics::idtopics).toString();
    FDataTable->Delete();
    // Links of a topic that is gone would keep it listed under its keywords and tags (the
    // client rules take its meta rows and pending content, the server its stored content).
    if (MlrTopicsKeywords)
        for (const QString& keyword : MlrTopicsKeywords->GetKeywordsAssociatedWithTopic(id))
            MlrTopicsKeywords->DissociateTopicFromKeyword(id, keyword);
    if (MlrTopicsTags)
        MlrTopicsTags->DissociateAllForTopic(id);
}

// The project topic is refused, as the root the other topics hang from.
bool TMlrTopics::DeleteTopic(const QString& aTopicId)
{
    return Logged("DeleteTopic", {aTopicId}, [&] {
        TMlrFuncTableState state;
        if (aTopicId == ProjectTopicId || !SaveState(state) || !Active())
            return false;
        auto restore = qScopeGuard([&] { RestoreState(state); });
        QSet<QString> path;
        return DeleteTopicRecursive(aTopicId, path);
    });
}

void TMlrTopics::DeleteAllTopics()
{
    Logged("DeleteAllTopics", {}, [&] {
        TMlrFuncTableState state;
        if (!SaveState(state) || !Active())
            return;
        auto restore = qScopeGuard([&] { RestoreState(state); });
        FDataTable->SetFiltered(false);
        // The row ids are gathered first, because deleting during the walk would move the cursor
        // under it. Going by rows instead of the tree also reaches topics outside the tree and
        // further rows of a repeated id.
        std::vector<uint64_t> rows;
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
            if (FDataTable->Value(topics::idtopics).toString() != ProjectTopicId)
                rows.push_back(FDataTable->CurrentRecId());
        for (uint64_t rec : rows)
            if (FDataTable->GotoRecId(rec))
                DeleteTopicRow();
    });
}

// Makes the topic the last child of the parent, with the largest order there plus 1: after 0, 3
// and 7 it gets 8. Gaps in the numbering do no harm, since just the sequence counts.
bool TMlrTopics::AppendUnder(const TMlrTopicTree& aTree, const QString& aTopicId, const QString& aParentId)
{
    QVariant largest;
    if (!aTree.duplicateIds) {
        // The siblings are in order, nulls first: the last one has the largest.
        const QVector<int>& list = aTree.Children(aParentId);
        if (!list.isEmpty())
            largest = aTree.nodes[static_cast<size_t>(list.last())].order;
    } else {
        // Every row counts, those that repeat an id too.
        FDataTable->SetFilter(Filter::Where(QStringLiteral("idparent"), aParentId));
        FDataTable->SetFiltered(true);
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            const QVariant order = FDataTable->Value(topics::order);
            if (order.isValid() && (!largest.isValid() || order.toInt() > largest.toInt()))
                largest = order;
        }
    }
    // Without children, or with children that have no order, the numbering starts at 0.
    const int newOrder = largest.isValid() ? largest.toInt() + 1 : 0;
    return WriteColumns(aTopicId, {{topics::idparent, aParentId}, {topics::order, newOrder}});
}

// Puts the topic in the place of the reference and shifts the siblings from there on by one. With
// orders 0, 1 and 2, an insert before the second turns 1 into 2 and 2 into 3, and the topic gets
// 1.
bool TMlrTopics::InsertAt(const TMlrTopicTree& aTree, const QString& aTopicId, const QString& aReferenceId)
{
    const std::optional<QVariant> parent = ReadColumn(aReferenceId, topics::idparent);
    const std::optional<QVariant> order = ReadColumn(aReferenceId, topics::order);
    if (!parent || parent->toString().isEmpty())
        return false;
    const QString p = parent->toString();
    // A reference without an order counts as 0: siblings that have an order of 0 or more move up,
    // and those without one keep their null.
    const int place = order ? order->toInt() : 0;
    std::vector<uint64_t> later;
    if (!aTree.duplicateIds) {
        // The siblings from the place on, shifted in row order as a walk of the rows would.
        std::vector<int> nodes;
        const QVector<int>& list = aTree.Children(p);
        // Walked from the end, because the siblings to shift are the tail of the sorted list; the
        // first one below the place, or without an order, ends the search.
        for (auto it = list.crbegin(); it != list.crend(); ++it) {
            const QVariant& o = aTree.nodes[static_cast<size_t>(*it)].order;
            if (!o.isValid() || o.toInt() < place)
                break;
            nodes.push_back(*it);
        }
        std::sort(nodes.begin(), nodes.end());
        for (int i : nodes)
            later.push_back(aTree.nodes[static_cast<size_t>(i)].recId);
    } else {
        FDataTable->SetFilter(Filter::Where(QStringLiteral("idparent"), p));
        FDataTable->SetFiltered(true);
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            const QVariant o = FDataTable->Value(topics::order);
            if (o.isValid() && o.toInt() >= place)
                later.push_back(FDataTable->CurrentRecId());
        }
    }
    // The moved topic may be among these when it already has this parent. Its shifted order is
    // then overwritten by the last write below.
    for (uint64_t rec : later) {
        if (!FDataTable->GotoRecId(rec))
            continue;
        FDataTable->Edit();
        try {
            FDataTable->SetValue(topics::order, FDataTable->Value(topics::order).toInt() + 1);
            FDataTable->Post();
        } catch (...) {
            FDataTable->Cancel();
            throw;
        }
    }
    return WriteColumns(aTopicId, {{topics::idparent, p}, {topics::order, place}});
}

// The five modes come down to two writes: AppendUnder for the end of a list and InsertAt for a
// place within it. The sibling modes turn into child modes on the reference's parent, and adding
// as the first child turns into an insert before the present first child. The caller saves and
// restores the table state.
bool TMlrTopics::MoveTopicChecked(const QString& aTopicId, const QString& aReferencedTopicId, TMlrTopicsAttachMode oAttachMode)
{
    const auto snapshot = ReadTree();
    const TMlrTopicTree& tree = *snapshot;
    if (aTopicId == ProjectTopicId || !tree.Find(aTopicId) || !tree.Find(aReferencedTopicId))
        return false;
    // A topic never goes below itself: that would cut its subtree off into a cycle.
    auto placeable = [&](const QString& newParent) {
        return !newParent.isEmpty() && tree.Find(newParent) && !tree.IsSelfOrAncestor(aTopicId, newParent);
    };
    switch (oAttachMode) {
    case mtamAdd:
    case mtamAddFirst: {
        // The project topic has no siblings, so nothing can be placed beside it.
        if (aReferencedTopicId == ProjectTopicId)
            return false;
        const QString parent = tree.Parent(aReferencedTopicId);
        if (!placeable(parent))
            return false;
        return MoveTopicChecked(aTopicId, parent, oAttachMode == mtamAdd ? mtamAddChild : mtamAddChildFirst);
    }
    case mtamAddChild:
        return placeable(aReferencedTopicId) && AppendUnder(tree, aTopicId, aReferencedTopicId);
    case mtamAddChildFirst: {
        if (!placeable(aReferencedTopicId))
            return false;
        const QVector<int>& list = tree.Children(aReferencedTopicId);
        if (list.isEmpty())
            return AppendUnder(tree, aTopicId, aReferencedTopicId);
        return MoveTopicChecked(aTopicId, tree.nodes[static_cast<size_t>(list.first())].info.Id, mtamInsert);
    }
    case mtamInsert:
        if (aReferencedTopicId == ProjectTopicId || !placeable(tree.Parent(aReferencedTopicId)))
            return false;
        return InsertAt(tree, aTopicId, aReferencedTopicId);
    }
    // Reached with a mode that the switch does not handle; nothing is moved then.
    return false;
}

bool TMlrTopics::MoveTopic(const QString& aTopicId, const QString& aReferencedTopicId, TMlrTopicsAttachMode oAttachMode)
{
    TMlrFuncTableState state;
    if (!SaveState(state) || !Active())
        return false;
    auto restore = qScopeGuard([&] { RestoreState(state); });
    return MoveTopicChecked(aTopicId, aReferencedTopicId, oAttachMode);
}

// Tries the cheap trade first: with orders 4 and 5 the previous sibling gets 5 and this topic gets
// 4.
bool TMlrTopics::MoveTopicUp(const QString& aTopicId)
{
    const QString previous = GetTopicPreviousSibbling(aTopicId);
    if (previous.isEmpty() || previous == ProjectTopicId)
        return false;
    if (const auto orders = TradableOrders(*ReadTree(), previous, aTopicId))
        return WriteColumns(previous, {{topics::order, orders->second}}) && WriteColumns(aTopicId, {{topics::order, orders->first}});
    // Needed for instance when both share an order. With 1 and 1 the insert shifts both to 2 and
    // then gives this topic 1, so it comes first.
    return MoveTopic(aTopicId, previous, mtamInsert);
}

bool TMlrTopics::MoveTopicDown(const QString& aTopicId)
{
    const QString next = GetTopicNextSibbling(aTopicId);
    if (next.isEmpty())
        return false;
    if (const auto orders = TradableOrders(*ReadTree(), aTopicId, next))
        return WriteColumns(aTopicId, {{topics::order, orders->second}}) && WriteColumns(next, {{topics::order, orders->first}});
    const QString afterNext = GetTopicNextSibbling(next);
    // The next sibling goes before this one: placed before the one after the next, this one
    // stayed where it was when those two shared an order. A topic of no order is placed
    // itself, as an insert before it would leave it first.
    if (!afterNext.isEmpty()) {
        const auto snapshot = ReadTree();
        const TMlrTopicTree::Node* self = snapshot->Find(aTopicId);
        if (self && self->order.isValid())
            return MoveTopic(next, aTopicId, mtamInsert);
        return MoveTopic(aTopicId, afterNext, mtamInsert);
    }
    // The next sibling is the last one, so going behind it means going to the end of the list.
    return MoveTopic(aTopicId, GetTopicParent(aTopicId), mtamAddChild);
}

// Moves the topic up a level, right behind its former parent, in two steps: first into the
// parent's place, then down by one. With the parent at 3, the topic takes 3 and the parent becomes
// 4; the step down then trades the two.
bool TMlrTopics::MoveTopicLeft(const QString& aTopicId)
{
    const QString parent = GetTopicParent(aTopicId);
    // A topic directly below the project topic is already at the highest level a topic can have.
    if (aTopicId == ProjectTopicId || parent.isEmpty() || parent == ProjectTopicId)
        return false;
    if (!MoveTopic(aTopicId, parent, mtamInsert))
        return false;
    return MoveTopicDown(aTopicId);
}

// Moves the topic down a level by making it the last child of its previous sibling. The first
// sibling has none to go under and stays.
bool TMlrTopics::MoveTopicRight(const QString& aTopicId)
{
    const QString previous = GetTopicPreviousSibbling(aTopicId);
    if (previous.isEmpty() || previous == ProjectTopicId)
        return false;
    return MoveTopic(aTopicId, previous, mtamAddChild);
}

QString TMlrTopics::GetProjectTopic()
{
    return ReadColumn(ProjectTopicId, topics::idtopics) ? ProjectTopicId : QString();
}

// Reads the row the cursor is on, so the answer depends on the table's present position.
QString TMlrTopics::GetCurrentTopic()
{
    if (!Active() || FDataTable->IsEmpty())
        return QString();
    return FDataTable->Value(topics::idtopics).toString();
}

// Moving the cursor is the purpose here, so no state is saved or restored. Unlike LocateTopic, it
// does not switch the filter off.
bool TMlrTopics::SetCurrentTopic(const QString& aTopicId)
{
    return Logged("SetCurrentTopic", {aTopicId}, [&] {
        return Active() && !aTopicId.isEmpty() && FDataTable->Locate(QStringLiteral("idtopics"), aTopicId);
    });
}

// Counts table rows with the filter off, so the project topic and rows outside the tree are
// included.
int TMlrTopics::GetTopicCount()
{
    TMlrFuncTableState state;
    if (!SaveState(state) || !Active())
        return 0;
    auto restore = qScopeGuard([&] { RestoreState(state); });
    FDataTable->SetFiltered(false);
    return FDataTable->RecordCount();
}

// --- navigation --------------------------------------------------------------------------

namespace {

// Copies the entries, so the result does not depend on the snapshot.
TMlrTopicsInfoArray Infos(const TMlrTopicTree& tree, const QVector<int>& rows)
{
    TMlrTopicsInfoArray out;
    out.reserve(rows.size());
    for (int i : rows)
        out << tree.nodes[static_cast<size_t>(i)].info;
    return out;
}

} // namespace

// Declares treeSnapshot and tree in the calling scope, so it must stand as a statement of its own
// and not as the body of an if. The shared pointer keeps the tree alive until that scope ends,
// even if the table changes meanwhile.
#define MLR_WITH_TREE(emptyResult) \
    if (!Active())                 \
        return emptyResult;        \
    const auto treeSnapshot = ReadTree(); \
    const TMlrTopicTree& tree = *treeSnapshot

QString TMlrTopics::GetTopicParent(const QString& aTopicId)
{
    const std::optional<QVariant> v = ReadColumn(aTopicId, topics::idparent);
    return v ? v->toString() : QString();
}

// The step after the project topic in reading order is its first child, or empty when it has none.
QString TMlrTopics::GetTopicFirst() { return GetTopicNext(ProjectTopicId); }

// The end of the whole reading order, which may be a topic nested several levels deep and not the
// last chapter.
QString TMlrTopics::GetTopicLast()
{
    const TMlrTopicsInfoArray list = GetTopicList(false);
    return list.isEmpty() ? QString() : list.last().Id;
}

QString TMlrTopics::GetTopicNext(const QString& aTopicId)
{
    MLR_WITH_TREE(QString());
    return tree.Next(aTopicId);
}

QString TMlrTopics::GetTopicPrevious(const QString& aTopicId)
{
    MLR_WITH_TREE(QString());
    return tree.Previous(aTopicId);
}

QString TMlrTopics::GetTopicNextSibbling(const QString& aTopicId)
{
    MLR_WITH_TREE(QString());
    return tree.NextSibling(aTopicId);
}

QString TMlrTopics::GetTopicPreviousSibbling(const QString& aTopicId)
{
    MLR_WITH_TREE(QString());
    return tree.PreviousSibling(aTopicId);
}

int TMlrTopics::GetTopicDirectChildrenCount(const QString& aParentId)
{
    MLR_WITH_TREE(0);
    return static_cast<int>(tree.Children(aParentId).size());
}

TMlrTopicsInfoArray TMlrTopics::GetTopicDirectChildrenList(const QString& aParentId)
{
    MLR_WITH_TREE(TMlrTopicsInfoArray());
    return Infos(tree, tree.Children(aParentId));
}

TMlrTopicsInfoArray TMlrTopics::GetTopicList(bool aIncludingProjectTopic)
{
    MLR_WITH_TREE(TMlrTopicsInfoArray());
    QVector<int> rows = tree.ReadingOrder();
    // The project topic is where the walk starts, so in a list that is not empty it is the first
    // entry.
    if (!aIncludingProjectTopic && !rows.isEmpty())
        rows.removeFirst();
    return Infos(tree, rows);
}

// Finds what a walk from the project topic does not reach: topics whose parent has no row, topics
// in a loop of parents, and further rows of a repeated id.
TMlrTopicsInfoArray TMlrTopics::GetTopicsOutsideTree()
{
    MLR_WITH_TREE(TMlrTopicsInfoArray());
    const QVector<int> order = tree.ReadingOrder();
    const QSet<int> placed(order.cbegin(), order.cend());
    QVector<int> rows;
    for (int i = 0; i < static_cast<int>(tree.nodes.size()); ++i)
        if (!placed.contains(i))
            rows << i;
    return Infos(tree, rows);
}

TMlrTopicsInfoArray TMlrTopics::GetTopicListWithCaption(const QString& aCaption, bool isPartialCaption)
{
    // A blank caption finds nothing; without this test a partial search for an empty text would
    // match each topic.
    if (aCaption.trimmed().isEmpty())
        return {};
    MLR_WITH_TREE(TMlrTopicsInfoArray());
    TMlrTopicsInfoArray out;
    // Matches come in row order, not in reading order, and topics outside the tree are found too.
    for (const auto& n : tree.nodes) {
        if (n.info.Id.isEmpty() || n.info.Id == ProjectTopicId)
            continue;
        const bool match = isPartialCaption ? n.info.Caption.contains(aCaption, Qt::CaseInsensitive)
                                            : n.info.Caption.compare(aCaption, Qt::CaseInsensitive) == 0;
        if (match)
            out << n.info;
    }
    return out;
}

// The level is the number of ancestors: 0 for the project topic, 1 for its children. An unknown
// topic gives -1.
int TMlrTopics::GetTopicLevel(const QString& aTopicId)
{
    MLR_WITH_TREE(-1);
    if (!tree.Find(aTopicId))
        return -1;
    return static_cast<int>(tree.Ancestors(aTopicId).size());
}

int TMlrTopics::GetTopicIndex(const QString& aTopicId, bool isZeroBased)
{
    MLR_WITH_TREE(-1);
    if (aTopicId == ProjectTopicId)
        return -1;
    const int i = tree.SiblingIndex(aTopicId);
    return i < 0 ? -1 : i + (isZeroBased ? 0 : 1);
}

// The places from the top level down to the topic, as for a chapter number: the second child of
// the third chapter gives 3, 2 when counting from one. Ancestors come nearest first, hence the
// prepend.
TMlrIntegerArray TMlrTopics::GetTopicIndexHierarchy(const QString& aTopicId, bool isZeroBased)
{
    MLR_WITH_TREE(TMlrIntegerArray());
    TMlrIntegerArray out;
    if (aTopicId == ProjectTopicId || tree.SiblingIndex(aTopicId) < 0)
        return out;
    for (const QString& x : QStringList{aTopicId} + tree.Ancestors(aTopicId)) {
        const int i = x == ProjectTopicId ? -1 : tree.SiblingIndex(x);
        if (i >= 0)
            out.prepend(i + (isZeroBased ? 0 : 1));
    }
    return out;
}

// --- properties --------------------------------------------------------------------------

namespace {
QString TextOr(const std::optional<QVariant>& v) { return v ? v->toString() : QString(); }
// Keeps a topic that does not exist (missing) apart from one whose column is empty (null). Callers
// that pass the same number for both give up that difference.
int IntOr(const std::optional<QVariant>& v, int missing, int null)
{
    if (!v)
        return missing;
    return v->isValid() ? v->toInt() : null;
}
} // namespace

QString TMlrTopics::GetTopicCaption(const QString& aTopicId) { return TextOr(ReadColumn(aTopicId, topics::caption)); }

// Changes the caption and, unless the project's setting says otherwise, the help id made from it.
// Both go out in one write.
void TMlrTopics::SetTopicCaption(const QString& aTopicId, const QString& sNewCaption)
{
    Logged("SetTopicCaption", {aTopicId, sNewCaption}, [&] {
        if (!ReadColumn(aTopicId, topics::idtopics))
            return;
        // Without the project services the help id follows the caption.
        bool synchronize = true;
        if (MlrProjectsMeta && MlrProjects)
            synchronize = MlrProjectsMeta->GetItemMetaBoolValue(MlrProjects->GetProjectId(), QStringLiteral("SynchronizeHelpId"), true);
        // The project topic is no page: its caption is the project title and it has no help id.
        const QString helpId = synchronize && aTopicId != ProjectTopicId ? GenerateUniqueHelpId(sNewCaption, {aTopicId}) : QString();
        std::vector<std::pair<int, QVariant>> values{{topics::caption, sNewCaption}};
        // An empty result leaves the stored help id as it is.
        if (!helpId.isEmpty())
            values.emplace_back(topics::helpid, helpId);
        WriteColumns(aTopicId, values);
    });
}

// Here -1 means that there is no such topic, while a topic whose kind is not set counts as 0.
int TMlrTopics::GetTopicKind(const QString& aTopicId) { return IntOr(ReadColumn(aTopicId, topics::kind), -1, 0); }

int TMlrTopics::SetTopicKind(const QString& aTopicId, int aNewKind)
{
    return Logged("SetTopicKind", {aTopicId, aNewKind}, [&] {
        return WriteColumns(aTopicId, {{topics::kind, aNewKind}}) ? GetTopicKind(aTopicId) : -1;
    });
}

// Gives -1 both for an unknown topic and for one that has no order yet.
int TMlrTopics::GetTopicOrder(const QString& aTopicId) { return IntOr(ReadColumn(aTopicId, topics::order), -1, -1); }

QString TMlrTopics::GetTopicUrlLink(const QString& aTopicId) { return TextOr(ReadColumn(aTopicId, topics::urllink)); }

void TMlrTopics::SetTopicUrlLink(const QString& aTopicId, const QString& anUrlLink)
{
    Logged("SetTopicUrlLink", {aTopicId, anUrlLink}, [&] { WriteColumns(aTopicId, {{topics::urllink, anUrlLink}}); });
}

QString TMlrTopics::GetTopicUrlFile(const QString& aTopicId) { return TextOr(ReadColumn(aTopicId, topics::urlfile)); }

void TMlrTopics::SetTopicUrlFile(const QString& aTopicId, const QString& anUrlFile)
{
    Logged("SetTopicUrlFile", {aTopicId, anUrlFile}, [&] { WriteColumns(aTopicId, {{topics::urlfile, anUrlFile}}); });
}

int TMlrTopics::GetTopicHeaderKind(const QString& aTopicId) { return IntOr(ReadColumn(aTopicId, topics::headerkind), 0, 0); }

void TMlrTopics::SetTopicHeaderKind(const QString& aTopicId, int anHeaderKind)
{
    Logged("SetTopicHeaderKind", {aTopicId, anHeaderKind}, [&] { WriteColumns(aTopicId, {{topics::headerkind, anHeaderKind}}); });
}

QString TMlrTopics::GetTopicHeaderText(const QString& aTopicId) { return TextOr(ReadColumn(aTopicId, topics::headertext)); }

// Returns the text as read back from the table, or the given text unchanged when nothing was
// written.
QString TMlrTopics::SetTopicHeaderText(const QString& aTopicId, const QString& anHeaderText)
{
    return Logged("SetTopicHeaderText", {aTopicId, anHeaderText}, [&] {
        return WriteColumns(aTopicId, {{topics::headertext, anHeaderText}}) ? GetTopicHeaderText(aTopicId) : anHeaderText;
    });
}

int TMlrTopics::GetTopicFooterKind(const QString& aTopicId) { return IntOr(ReadColumn(aTopicId, topics::footerkind), 0, 0); }

void TMlrTopics::SetTopicFooterKind(const QString& aTopicId, int aFooterKind)
{
    Logged("SetTopicFooterKind", {aTopicId, aFooterKind}, [&] { WriteColumns(aTopicId, {{topics::footerkind, aFooterKind}}); });
}

QString TMlrTopics::GetTopicFooterText(const QString& aTopicId) { return TextOr(ReadColumn(aTopicId, topics::footertext)); }

QString TMlrTopics::SetTopicFooterText(const QString& aTopicId, const QString& aFooterText)
{
    return Logged("SetTopicFooterText", {aTopicId, aFooterText}, [&] {
        return WriteColumns(aTopicId, {{topics::footertext, aFooterText}}) ? GetTopicFooterText(aTopicId) : aFooterText;
    });
}

QString TMlrTopics::GetTopicHelpId(const QString& aTopicId) { return TextOr(ReadColumn(aTopicId, topics::helpid)); }

// Returns the help id that is meant to be stored, which can differ from the one asked for: with
// "Intro" taken by another topic it becomes "Intro1". An unknown topic gives an empty string.
QString TMlrTopics::SetTopicHelpId(const QString& aTopicId, const QString& aHelpId)
{
    return Logged("SetTopicHelpId", {aTopicId, aHelpId}, [&]() -> QString {
        if (!ReadColumn(aTopicId, topics::idtopics))
            return QString();
        const QString unique = GenerateUniqueHelpId(aHelpId, {aTopicId});
        WriteColumns(aTopicId, {{topics::helpid, unique}});
        return unique;
    });
}

int TMlrTopics::GetTopicHelpContext(const QString& aTopicId) { return IntOr(ReadColumn(aTopicId, topics::helpcontext), 0, 0); }

// Returns the number chosen, the first free one from the given value up, or -1 for an unknown
// topic.
int TMlrTopics::SetTopicHelpContext(const QString& aTopicId, int aHelpContext)
{
    return Logged("SetTopicHelpContext", {aTopicId, aHelpContext}, [&] {
        if (!ReadColumn(aTopicId, topics::idtopics))
            return -1;
        const int unique = GenerateUniqueHelpContext(aHelpContext, {aTopicId});
        WriteColumns(aTopicId, {{topics::helpcontext, unique}});
        return unique;
    });
}

int TMlrTopics::GetTopicIconIndex(const QString& aTopicId) { return IntOr(ReadColumn(aTopicId, topics::iconindex), -1, -1); }

void TMlrTopics::SetTopicIconIndex(const QString& aTopicId, int nIconIndex)
{
    Logged("SetTopicIconIndex", {aTopicId, nIconIndex}, [&] { WriteColumns(aTopicId, {{topics::iconindex, nIconIndex}}); });
}

// The project topic gives 0 whatever its row holds, which agrees with NodeOf; the setter ignores
// it for the same topic.
int TMlrTopics::GetTopicVisibility(const QString& aTopicId)
{
    return Logged("GetTopicVisibility", {aTopicId}, [&] {
        if (aTopicId == ProjectTopicId)
            return 0;
        return IntOr(ReadColumn(aTopicId, topics::visibility), 0, 0);
    });
}

void TMlrTopics::SetTopicVisibility(const QString& aTopicId, int aVisibility)
{
    Logged("SetTopicVisibility", {aTopicId, aVisibility}, [&] {
        if (aTopicId != ProjectTopicId)
            WriteColumns(aTopicId, {{topics::visibility, aVisibility}});
    });
}

QDateTime TMlrTopics::GetTopicCreationDateTime(const QString& aTopicId)
{
    const std::optional<QVariant> v = ReadColumn(aTopicId, topics::datecreated);
    return v ? v->toDateTime() : QDateTime();
}

QDateTime TMlrTopics::GetTopicModificationDateTime(const QString& aTopicId)
{
    const std::optional<QVariant> v = ReadColumn(aTopicId, topics::datemodified);
    return v ? v->toDateTime() : QDateTime();
}

// The header as it should appear: the topic's own text for the custom kind, nothing for the hidden
// kind, and the caption for any other kind.
QString TMlrTopics::GetTopicHeaderTextCalculated(const QString& aTopicId)
{
    switch (GetTopicHeaderKind(aTopicId)) {
    case hfkCustom: return GetTopicHeaderText(aTopicId);
    case hfkHidden: return QString();
    default: return GetTopicCaption(aTopicId);
    }
}

QString TMlrTopics::GetTopicFooterTextCalculated(const QString& aTopicId)
{
    switch (GetTopicFooterKind(aTopicId)) {
    case hfkCustom: return GetTopicFooterText(aTopicId);
    case hfkHidden: return QString();
    default: return MlrProjects ? MlrProjects->GetProjectCopyright() : QString();
    }
}

// --- unique values -----------------------------------------------------------------------

namespace {

// The rows of the listed topics.
template <class Visit>
void ForListedTopics(const TMlrTopicTree& tree, const QStringList& ids, Visit visit)
{
    if (ids.isEmpty())
        return;
    // With repeated ids Find shows just the first row of an id, so the nodes are walked to reach
    // the others as well.
    if (tree.duplicateIds) {
        for (const auto& n : tree.nodes)
            if (!n.info.Id.isEmpty() && ids.contains(n.info.Id))
                visit(n);
        return;
    }
    // An id listed twice must be visited once; counted double, it would make a value look free
    // that another topic still holds.
    const QSet<QString> distinct(ids.begin(), ids.end());
    for (const QString& id : distinct)
        if (const TMlrTopicTree::Node* n = tree.Find(id))
            visit(*n);
}

// The values the listed topics hold, with how many of their rows hold each, and whether
// leaving them out frees any value.
template <class Key>
struct LeftOut {
    QHash<Key, int> counts;
    bool freesAny = false;
    // To be called once counts is complete and before freesAny is read. A value comes free when
    // the listed rows hold all of its uses: counted 2 times in the tree and 2 times here, it is
    // free; counted 3 times in the tree, it is not.
    template <class Counts>
    void Settle(const Counts& taken)
    {
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (taken.value(it.key()) <= *it)
                freesAny = true;
    }
    // True when some row outside the list holds the value: 3 uses less 1 left out gives 2, so it
    // is taken.
    template <class Counts>
    bool Taken(const Counts& taken, const Key& key) const
    {
        return taken.value(key) - counts.value(key) > 0;
    }
};

} // namespace

// Cleans the wanted help id, cuts it to the column width and, if another topic has it, counts a
// number at its end upwards until the result is free. Topics in the filter list do not count as
// holders. A closed table gives an empty string.
QString TMlrTopics::GenerateUniqueHelpId(const QString& aBaseHelpId, const QStringList& aFilteredTopics)
{
    return Logged("GenerateUniqueHelpId", {aBaseHelpId, TitleArg(TitlePlaceholder::List)}, [&]() -> QString {
        MLR_WITH_TREE(QString());
        LeftOut<QString> leftOut;
        ForListedTopics(tree, aFilteredTopics, [&](const TMlrTopicTree::Node& n) {
            if (!n.info.HelpId.isEmpty())
                ++leftOut.counts[n.info.HelpId.toCaseFolded()];
        });
        leftOut.Settle(tree.helpIds);
        QString base = FilterHelpId(aBaseHelpId);
        if (base.trimmed().isEmpty())
            base = NewTopicHelpId();
        base = base.left(HelpIdWidth);
        QString result = base;
        // A number already at the end is carried on: "Intro7" is split into "Intro" and 7, stays
        // "Intro7" if that is free, and otherwise goes on with "Intro8". Without a number the
        // first try after the plain text ends in 1.
        int n = mlr::ExtractTrailingNumber(result);
        if (n < 0)
            n = 0;
        else
            base.chop(QString::number(n).size());
        auto numbered = [&](int number) {
            const QString digits = QString::number(number);
            // The text gives way to the digits, so the number is never cut off: a text of 32
            // characters with number 12 keeps its first 30.
            return base.left(HelpIdWidth - digits.size()) + digits;
        };
        // Every candidate before the last search's end is still taken, unless leaving the
        // listed topics out frees one.
        const QString hintKey = result + QChar(0) + base;
        const auto hint = tree.helpIdHints.constFind(hintKey);
        if (!leftOut.freesAny && hint != tree.helpIdHints.constEnd() && *hint > n) {
            n = *hint;
            result = numbered(n);
        }
        while (leftOut.Taken(tree.helpIds, result.toCaseFolded()))
            result = numbered(++n);
        // Correct even when topics were left out: a candidate taken without them is also taken
        // with them. CountValues clears the hints once a value comes free.
        tree.helpIdHints.insert(hintKey, n);
        return result;
    });
}

// Gives the lowest free number from the wanted one up, with negative wishes raised to 0: if 0, 1
// and 2 are in use, a wish for 0 gives 3. The two branches find the taken numbers differently, one
// from the tree and one by a walk of the rows.
int TMlrTopics::GenerateUniqueHelpContext(int aBaseHelpContext, const QStringList& aFilteredTopics)
{
    return Logged("GenerateUniqueHelpContext", {aBaseHelpContext, TitleArg(TitlePlaceholder::List)}, [&] {
        if (Active() && FDataTable->State() == mlr::data::TableState::Browse && FLockStateCount == 0) {
            const auto treeSnapshot = ReadTree();
            const TMlrTopicTree& tree = *treeSnapshot;
            LeftOut<int> leftOut;
            ForListedTopics(tree, aFilteredTopics, [&](const TMlrTopicTree::Node& n) {
                if (n.hasHelpContext)
                    ++leftOut.counts[n.info.HelpContext];
            });
            leftOut.Settle(tree.helpContexts);
            int v = qMax(aBaseHelpContext, 0);
            const int base = v;
            const auto hint = tree.helpContextHints.constFind(base);
            if (!leftOut.freesAny && hint != tree.helpContextHints.constEnd() && *hint > v)
                v = *hint;
            while (leftOut.Taken(tree.helpContexts, v))
                ++v;
            // Remembered for the start value, so that the next search from there can skip the
            // numbers known to be taken, as with the help ids.
            tree.helpContextHints.insert(base, v);
            return v;
        }
        // A row being edited, or a caller keeping the cursor where the walk leaves it.
        TMlrFuncTableState state;
        if (!SaveState(state) || !Active())
            return -1;
        auto restore = qScopeGuard([&] { RestoreState(state); });
        FDataTable->SetFiltered(false);
        QSet<int> taken;
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            const QVariant v = FDataTable->Value(topics::helpcontext);
            // A null help context takes no number, the same rule as hasHelpContext in the tree.
            if (v.isValid() && !aFilteredTopics.contains(FDataTable->Value(topics::idtopics).toString()))
                taken.insert(v.toInt());
        }
        int v = qMax(aBaseHelpContext, 0);
        while (taken.contains(v))
            ++v;
        return v;
    });
}

// --- contents ----------------------------------------------------------------------------

TMlrTopicContent TMlrTopics::GetTopicContent(const QString& aTopicId)
{
    if (!ReadColumn(aTopicId, topics::idtopics))
        return {};
    // An unknown topic gives a default result, while a missing content service is reported as a
    // failed read, so the caller can tell them apart.
    if (!MlrTopicsContent)
        return {TMlrContentState::ReadFailed, {}};
    return MlrTopicsContent->GetTopicContent(aTopicId);
}

// The results stand at the same positions as the ids asked for. Ids that are empty or have no row
// keep a default entry instead of being left out.
std::vector<TMlrTopicContent> TMlrTopics::GetTopicContents(const QStringList& aTopicIds)
{
    std::vector<TMlrTopicContent> results(static_cast<size_t>(aTopicIds.size()));
    if (!Active())
        return results;
    // A row being edited is posted by the look-up of each id, as GetTopicContent does.
    if (FDataTable->State() != mlr::data::TableState::Browse) {
        for (qsizetype i = 0; i < aTopicIds.size(); ++i)
            results[static_cast<size_t>(i)] = GetTopicContent(aTopicIds[i]);
        return results;
    }
    // The ids that rows have, by one walk of the kept tree instead of a look-up each.
    const auto treeSnapshot = ReadTree();
    QStringList known;
    std::vector<size_t> places;
    for (qsizetype i = 0; i < aTopicIds.size(); ++i)
        if (!aTopicIds[i].isEmpty() && treeSnapshot->Find(aTopicIds[i])) {
            known << aTopicIds[i];
            // Remembers where each known id stood: if just the second and third of three ids
            // exist, the places are 1 and 2, and the answers go back there.
            places.push_back(static_cast<size_t>(i));
        }
    if (known.isEmpty())
        return results;
    if (!MlrTopicsContent) {
        for (size_t place : places)
            results[place].State = TMlrContentState::ReadFailed;
        return results;
    }
    std::vector<TMlrTopicContent> read = MlrTopicsContent->GetTopicContents(known);
    // Bounded by both sizes, so a shorter answer leaves the remaining entries at their default.
    for (size_t k = 0; k < places.size() && k < read.size(); ++k)
        results[places[k]] = std::move(read[k]);
    return results;
}

// Does nothing when there is no content service or no such topic, so content is not stored for an
// id without a row.
void TMlrTopics::SetTopicContent(const QString& aTopicId, const QByteArray& aContentStream)
{
    Logged("SetTopicContent", {aTopicId, TitleArg(TitlePlaceholder::Stream)}, [&] {
        if (MlrTopicsContent && ReadColumn(aTopicId, topics::idtopics))
            MlrTopicsContent->SetTopicContent(aTopicId, aContentStream);
    });
}

QString TMlrTopics::GetTopicContentAsHtml(const QString& aTopicId)
{
    const IMlrRunningGenerator* generator = RunningGenerator();
    // Such a piece exists just while an HTML generator is running; at other times the caller gets
    // an HTML comment that says so, which shows nothing on a page.
    if (generator && generator->GeneratorFamily() == TMlrGeneratorFamily::Html)
        return generator->GetHtmlPieceFromTopicPart(aTopicId + QStringLiteral("-C"));
    return QStringLiteral("<!-- %1 -->")
        .arg(Tr("This HTML content is not available yet: it is only available when generating an HTML related documentation."));
}

// --- TMlrTopicsEx ------------------------------------------------------------------------

namespace {

// A topic without a stored visibility counts as visible. Topics hidden in the table of contents
// pass unless the caller excludes them, and any other value is refused.
bool VisibilityAllowed(const TMlrTopicTree::Node& n, bool doExcludeHiddenInToc)
{
    if (n.info.Id == ProjectTopicId || !n.visibility.isValid())
        return true;
    const int v = n.visibility.toInt();
    return v == tvVisible || (!doExcludeHiddenInToc && v == tvHiddenInToc);
}

// Outside a running build, or without a rule, there is nothing to exclude by, so the topic counts
// as included.
bool IncludedInRunningBuild(IMlrBuildInclusionRule* aRule, const QString& id)
{
    const IMlrRunningGenerator* generator = RunningGenerator();
    return !generator || !aRule || aRule->IsTopicIncludedInBuild(id, generator->CurrentBuildId());
}

bool Taken(IMlrBuildInclusionRule* aRule, const TMlrTopicTree::Node& n, bool doExcludeHiddenInToc)
{
    return VisibilityAllowed(n, doExcludeHiddenInToc) && IncludedInRunningBuild(aRule, n.info.Id);
}

// An id without a row counts as generated, as does the project topic; neither is put to the rule.
bool IsGenerated(IMlrBuildInclusionRule* aRule, const TMlrTopicTree& tree, const QString& id, bool doExcludeHiddenInToc,
                 bool doCheckParentVisibilityToo)
{
    const TMlrTopicTree::Node* n = tree.Find(id);
    if (id == ProjectTopicId || !n)
        return true;
    if (!Taken(aRule, *n, doExcludeHiddenInToc))
        return false;
    if (!doCheckParentVisibilityToo)
        return true;
    // The ancestors nearest first, as Ancestors gives them, without a list for each of a
    // build's many asks: in a damaged tree whose parents go round, the walk meets the same
    // rows again and asks them the same, so as many steps as rows settle it.
    const TMlrTopicTree::Node* x = n;
    for (size_t steps = 0; steps < tree.nodes.size(); ++steps) {
        x = tree.Find(x->parent);
        if (!x || x->info.Id == ProjectTopicId)
            return true;
        if (!Taken(aRule, *x, doExcludeHiddenInToc))
            return false;
    }
    return true;
}

// Tests each child by itself and not the parent, so children of a topic that is left out are still
// listed.
QVector<int> GeneratedChildren(IMlrBuildInclusionRule* aRule, const TMlrTopicTree& tree, const QString& parent,
                               bool doExcludeHiddenInToc)
{
    QVector<int> out;
    for (int i : tree.Children(parent))
        if (Taken(aRule, tree.nodes[static_cast<size_t>(i)], doExcludeHiddenInToc))
            out << i;
    return out;
}

// The place among the siblings that are taken. A topic that is left out itself gets the place
// behind the last of them: with three taken siblings that is 3, or 4 when counting from one. An
// unknown topic and the project topic give -1.
int GeneratedIndex(IMlrBuildInclusionRule* aRule, const TMlrTopicTree& tree, const QString& id, bool isZeroBased,
                   bool doExcludeHiddenInToc)
{
    const auto it = tree.byId.constFind(id);
    if (id == ProjectTopicId || it == tree.byId.constEnd())
        return -1;
    const QVector<int> list = GeneratedChildren(aRule, tree, tree.Parent(id), doExcludeHiddenInToc);
    const qsizetype pos = list.indexOf(*it);
    return static_cast<int>(pos < 0 ? list.size() : pos) + (isZeroBased ? 0 : 1);
}

} // namespace

TMlrTopicsEx::TMlrTopicsEx(mlr::data::MemTable* aDataTable, IMlrBuildInclusionRule* aBuildInclusionRule)
    : TMlrContentBase(aDataTable), FBuildInclusionRule(aBuildInclusionRule)
{
}

TMlrTopicsEx::~TMlrTopicsEx() = default;

// The global topics object is preferred, so that its cached tree is shared. Without it, one of its
// own is made on first use over the same table and kept.
TMlrTopics& TMlrTopicsEx::Topics()
{
    if (MlrTopics)
        return *MlrTopics;
    if (!FOwnTopics)
        FOwnTopics = std::make_unique<TMlrTopics>(FDataTable);
    return *FOwnTopics;
}

// The counterpart of MLR_WITH_TREE for this class, with the tree taken from Topics(). An empty
// argument makes the early exit a plain return, as a void method needs.
#define MLR_WITH_TOPICS_TREE(emptyResult)      \
    if (!FDataTable || !FDataTable->Active()) \
        return emptyResult;                    \
    const auto treeSnapshot = Topics().ReadTree(); \
    const TMlrTopicTree& tree = *treeSnapshot

QString TMlrTopicsEx::FindTopicWithHelpId(const QString& aHelpId)
{
    return Logged("FindTopicWithHelpId", {aHelpId}, [&]() -> QString {
        if (aHelpId.isEmpty())
            return QString();
        MLR_WITH_TOPICS_TREE(QString());
        // Compares without regard to case and returns the first match in row order, wherever the
        // topic stands in the tree.
        for (const auto& n : tree.nodes)
            if (!n.info.Id.isEmpty() && n.info.HelpId.compare(aHelpId, Qt::CaseInsensitive) == 0)
                return n.info.Id;
        return QString();
    });
}

void TMlrTopicsEx::SynchronizeAllHelpIds()
{
    QStringList ids;
    {
        // The inner block lets go of the snapshot before the writes start. Held any longer, it
        // would make CatchUp copy the whole tree for the first change.
        MLR_WITH_TOPICS_TREE();
        for (const auto& n : tree.nodes)
            if (!n.info.Id.isEmpty() && n.info.Id != ProjectTopicId)
                ids << n.info.Id;
    }
    TMlrTopics& t = Topics();
    for (const QString& id : ids) {
        const QString unique = t.GenerateUniqueHelpId(t.GetTopicCaption(id), {id});
        // Topics whose help id already fits are not written, so they do not show up as changed
        // rows.
        if (unique != t.GetTopicHelpId(id))
            t.SetTopicHelpId(id, unique);
    }
}

bool TMlrTopicsEx::GetTopicIsGenerated(const QString& aTopicId, bool doExcludeHiddenInToc, bool doCheckParentVisibilityToo)
{
    return Logged("GetTopicIsGenerated", {aTopicId, doExcludeHiddenInToc, doCheckParentVisibilityToo}, [&] {
        MLR_WITH_TOPICS_TREE(false);
        return IsGenerated(FBuildInclusionRule, tree, aTopicId, doExcludeHiddenInToc, doCheckParentVisibilityToo);
    });
}

TMlrTopicsInfoArray TMlrTopicsEx::GetTopicDirectChildrenListGenerated(const QString& aParentId, bool doExcludeHiddenInToc)
{
    return Logged("GetTopicDirectChildrenListGenerated", {aParentId, doExcludeHiddenInToc}, [&] {
        MLR_WITH_TOPICS_TREE(TMlrTopicsInfoArray());
        return Infos(tree, GeneratedChildren(FBuildInclusionRule, tree, aParentId, doExcludeHiddenInToc));
    });
}

int TMlrTopicsEx::GetTopicDirectChildrenCountGenerated(const QString& aParentId, bool doExcludeHiddenInToc)
{
    return Logged("GetTopicDirectChildrenCountGenerated", {aParentId, doExcludeHiddenInToc}, [&] {
        return static_cast<int>(GetTopicDirectChildrenListGenerated(aParentId, doExcludeHiddenInToc).size());
    });
}

int TMlrTopicsEx::GetTopicIndexGenerated(const QString& aTopicId, bool isZeroBased, bool doExcludeHiddenInToc)
{
    MLR_WITH_TOPICS_TREE(-1);
    return GeneratedIndex(FBuildInclusionRule, tree, aTopicId, isZeroBased, doExcludeHiddenInToc);
}

TMlrIntegerArray TMlrTopicsEx::GetTopicIndexHierarchyGenerated(const QString& aTopicId, bool isZeroBased, bool doExcludeHiddenInToc)
{
    MLR_WITH_TOPICS_TREE(TMlrIntegerArray());
    TMlrIntegerArray out;
    // Stops for the project topic and for unknown ids. A topic that is left out still gets a list,
    // as GeneratedIndex gives it the place behind its taken siblings.
    if (GeneratedIndex(FBuildInclusionRule, tree, aTopicId, isZeroBased, doExcludeHiddenInToc) < 0)
        return out;
    for (const QString& x : QStringList{aTopicId} + tree.Ancestors(aTopicId)) {
        const int i = GeneratedIndex(FBuildInclusionRule, tree, x, isZeroBased, doExcludeHiddenInToc);
        // The project topic at the end of the ancestors gives -1 and is left out of the numbers.
        if (i >= 0)
            out.prepend(i);
    }
    return out;
}

TMlrTopicsInfoArray TMlrTopicsEx::GetTopicListGenerated(bool doExcludeHiddenInToc, bool aIncludingProjectTopic)
{
    return Logged("GetTopicListGenerated", {doExcludeHiddenInToc, aIncludingProjectTopic}, [&] {
        MLR_WITH_TOPICS_TREE(TMlrTopicsInfoArray());
        TMlrTopicsInfoArray out;
        const auto root = tree.byId.constFind(ProjectTopicId);
        if (root == tree.byId.constEnd())
            return out;
        // Pre-order; a topic that is not taken leaves out its whole subtree.
        QSet<int> seen{*root};
        std::vector<int> stack;
        auto pushChildren = [&](int i) {
            const QVector<int>& list = tree.Children(tree.nodes[static_cast<size_t>(i)].info.Id);
            for (auto it = list.crbegin(); it != list.crend(); ++it)
                stack.push_back(*it);
        };
        if (aIncludingProjectTopic) {
            // When the project topic is asked for, the build rule is put to it as well, and a
            // refusal empties the whole list. When it is not asked for, its children are listed
            // without that test.
            if (!Taken(FBuildInclusionRule, tree.nodes[static_cast<size_t>(*root)], doExcludeHiddenInToc))
                return out;
            out << tree.nodes[static_cast<size_t>(*root)].info;
        }
        pushChildren(*root);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            if (seen.contains(i))
                continue;
            seen.insert(i);
            // Its children are not pushed, which is what drops the subtree.
            if (!Taken(FBuildInclusionRule, tree.nodes[static_cast<size_t>(i)], doExcludeHiddenInToc))
                continue;
            out << tree.nodes[static_cast<size_t>(i)].info;
            pushChildren(i);
        }
        return out;
    });
}

// Repeats a step through the tree until it reaches a topic that is generated together with its
// ancestors, or runs out. From A, followed by a refused H with child H1 and then B, Next meets H
// and H1, passes over both and returns B.
template <class Step>
QString TMlrTopicsEx::StepGenerated(const QString& aTopicId, bool doExcludeHiddenInToc, Step step)
{
    MLR_WITH_TOPICS_TREE(QString());
    QString x = aTopicId;
    // No more steps than nodes plus one, so a damaged tree whose steps go round ends with an empty
    // result.
    for (size_t steps = 0; steps <= tree.nodes.size(); ++steps) {
        x = step(tree, x);
        if (x.isEmpty() || IsGenerated(FBuildInclusionRule, tree, x, doExcludeHiddenInToc, true))
            return x;
    }
    return QString();
}

QString TMlrTopicsEx::GetTopicNextGenerated(const QString& aTopicId, bool doExcludeHiddenInToc)
{
    return Logged("GetTopicNextGenerated", {aTopicId, doExcludeHiddenInToc}, [&] {
        return StepGenerated(aTopicId, doExcludeHiddenInToc, [](const TMlrTopicTree& t, const QString& x) { return t.Next(x); });
    });
}

// Siblings share their ancestors, so below a refused topic this finds none, and the result is
// empty.
QString TMlrTopicsEx::GetTopicNextSibblingGenerated(const QString& aTopicId, bool doExcludeHiddenInToc)
{
    return Logged("GetTopicNextSibblingGenerated", {aTopicId, doExcludeHiddenInToc}, [&] {
        return StepGenerated(aTopicId, doExcludeHiddenInToc,
                             [](const TMlrTopicTree& t, const QString& x) { return t.NextSibling(x); });
    });
}

QString TMlrTopicsEx::GetTopicPreviousGenerated(const QString& aTopicId, bool doExcludeHiddenInToc)
{
    return StepGenerated(aTopicId, doExcludeHiddenInToc, [](const TMlrTopicTree& t, const QString& x) { return t.Previous(x); });
}

QString TMlrTopicsEx::GetTopicPreviousSibblingGenerated(const QString& aTopicId, bool doExcludeHiddenInToc)
{
    return StepGenerated(aTopicId, doExcludeHiddenInToc,
                         [](const TMlrTopicTree& t, const QString& x) { return t.PreviousSibling(x); });
}

// --- TMlrTopicsMeta ----------------------------------------------------------------------

TMlrTopicsMeta::TMlrTopicsMeta(MemTable* aDataTable) : TMlrFuncBaseMetaWithId(aDataTable)
{
    // The client rules call this hook to delete a topic's meta rows. It captures this object, so
    // it must not outlive it; the destructor clears it.
    ClientRulesEnvironment().deleteTopicMeta = [this](const QString& id) { DeleteAllKeysForItemId(id); };
}

TMlrTopicsMeta::~TMlrTopicsMeta() { ClientRulesEnvironment().deleteTopicMeta = nullptr; }
