#include "libs/content/TMlrKeywords.h"
#include "libs/common/MlrUtils.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/schema/MlrSchema.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <algorithm>

TMlrKeywords* MlrKeywords = nullptr;
TMlrTopicsKeywords* MlrTopicsKeywords = nullptr;

using mlr::TitlePlaceholder;
using mlr::data::Filter;
using mlr::data::MemTable;
namespace kw = mlr::schema::keywords;
namespace tk = mlr::schema::topics_keywords;

namespace {
constexpr int CaptionSize = 255;
QString NewKeywordText() { return QCoreApplication::translate("TMlrKeywords", "New keyword"); }

struct Node {
    QString id, parent, caption;
};

bool CaptionLess(const Node* a, const Node* b)
{
    const int c = a->caption.compare(b->caption, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a->caption < b->caption;
}
} // namespace

// The keyword rows at the time of the call, in row order.
struct TMlrKeywords::Snapshot {
    std::vector<Node> nodes;
    QHash<QString, int> byId;

    const Node* Find(const QString& id) const&
    {
        auto it = byId.constFind(id);
        return it == byId.constEnd() ? nullptr : &nodes[static_cast<size_t>(*it)];
    }
    const Node* Find(const QString& id) const&& = delete;
    // Pointers into this snapshot: never asked of a temporary one, whose rows would be gone
    // before the caller read them.
    std::vector<const Node*> Children(const QString& parent) const&
    {
        std::vector<const Node*> list;
        for (const Node& n : nodes)
            if (n.parent == parent)
                list.push_back(&n);
        std::stable_sort(list.begin(), list.end(), CaptionLess);
        return list;
    }
    std::vector<const Node*> Children(const QString& parent) const&& = delete;
    // Each parent's children as Children gives them, and each node's place among its
    // siblings: built once for a walk over all keywords, which would otherwise list and
    // sort the siblings again at every step.
    void IndexChildren() &
    {
        for (const Node& n : nodes)
            childLists[n.parent].push_back(&n);
        for (auto& list : childLists) {
            std::stable_sort(list.begin(), list.end(), CaptionLess);
            for (size_t i = 0; i < list.size(); ++i)
                places.insert(list[i], i);
        }
        indexed = true;
    }
    bool indexed = false;
    QHash<QString, std::vector<const Node*>> childLists;
    QHash<const Node*, size_t> places;
    QString NextSibling(const Node* k) const
    {
        if (indexed) {
            const auto list = childLists.constFind(k->parent);
            const size_t place = places.value(k);
            return list == childLists.constEnd() || place + 1 >= list->size() ? QString() : (*list)[place + 1]->id;
        }
        const auto list = Children(k->parent);
        auto it = std::find(list.begin(), list.end(), k);
        return it == list.end() || it + 1 == list.end() ? QString() : (*(it + 1))->id;
    }
    QString PreviousSibling(const Node* k) const
    {
        const auto list = Children(k->parent);
        auto it = std::find(list.begin(), list.end(), k);
        return it == list.end() || it == list.begin() ? QString() : (*(it - 1))->id;
    }
    // True when `ancestor` is `id` or lies above it.
    bool IsSelfOrAncestor(const QString& ancestor, const QString& id) const
    {
        QSet<QString> seen;
        for (const Node* n = Find(id); n && !seen.contains(n->id); n = Find(n->parent)) {
            if (n->id == ancestor)
                return true;
            seen.insert(n->id);
        }
        return false;
    }
    QString Next(const QString& id) const
    {
        const Node* k = Find(id);
        if (!k)
            return {};
        if (indexed) {
            const auto children = childLists.constFind(k->id);
            if (children != childLists.constEnd() && !children->empty())
                return children->front()->id;
        } else if (const auto children = Children(k->id); !children.empty()) {
            return children.front()->id;
        }
        QString next = NextSibling(k);
        if (!next.isEmpty() || k->id == ProjectKeywordId)
            return next;
        QSet<QString> seen{k->id};
        for (const Node* x = Find(k->parent); x && x->id != ProjectKeywordId && !seen.contains(x->id); x = Find(x->parent)) {
            seen.insert(x->id);
            next = NextSibling(x);
            if (!next.isEmpty())
                return next;
        }
        return {};
    }
};

TMlrKeywords::Snapshot TMlrKeywords::Read()
{
    Snapshot s;
    MemTable& t = *FDataTable;
    t.SetFiltered(false);
    if (!t.SortFieldNames().isEmpty())
        t.SetSort({});
    for (t.First(); !t.Eof(); t.Next()) {
        Node n{t.Value(kw::idkeywords).toString(), t.Value(kw::idparent).toString(), t.Value(kw::caption).toString()};
        s.byId.insert(n.id, static_cast<int>(s.nodes.size()));
        s.nodes.push_back(std::move(n));
    }
    return s;
}

QString TMlrKeywords::GenerateUniqueCaption(const QString& aBaseCaption, const QString& aParentId, const QStringList& aFilteredItems)
{
    return Logged("GenerateUniqueCaption", {aBaseCaption, aParentId, TitlePlaceholder::List}, [&] {
        return Within(QString(), [&] {
            const Snapshot s = Read();
            QSet<QString> excluded;
            for (const QString& id : aFilteredItems)
                if (!id.isEmpty())
                    excluded.insert(id);
            QStringList group;
            for (const Node& n : s.nodes)
                if (!excluded.contains(n.id) && (aParentId.isEmpty() || n.parent == aParentId))
                    group << n.caption;
            auto taken = [&](const QString& c) {
                return std::any_of(group.begin(), group.end(), [&](const QString& g) { return g.compare(c, Qt::CaseInsensitive) == 0; });
            };
            QString base = aBaseCaption.trimmed();
            if (base.isEmpty())
                base = NewKeywordText();
            base.truncate(CaptionSize);
            QString result = base;
            int k = mlr::ExtractTrailingNumber(aBaseCaption);
            if (k < 0)
                k = 0;
            while (taken(result)) {
                ++k;
                const QString suffix = QLatin1Char(' ') + QString::number(k);
                result = base.left(CaptionSize - suffix.size()) + suffix;
            }
            return result;
        });
    });
}

bool TMlrKeywords::SetCaptionAndParent(const QString& aKeywordId, const QString& aCaption, const QString* aParent)
{
    if (!mlr::content::LocateUnfiltered(*FDataTable, QStringLiteral("idkeywords"), aKeywordId))
        return false;
    mlr::content::EditAndPost(*FDataTable, [&] {
        FDataTable->SetValue(kw::caption, aCaption);
        if (aParent)
            FDataTable->SetValue(kw::idparent, *aParent);
    });
    return true;
}

QString TMlrKeywords::CreateKeyword()
{
    return Logged("CreateKeyword", {}, [&] {
        return Within(QString(), [&]() -> QString {
            if (!mlr::content::LocateUnfiltered(*FDataTable, QStringLiteral("idkeywords"), ProjectKeywordId))
                return {};
            const QString id = mlr::NewShortGuid(32);
            mlr::content::AppendAndPost(*FDataTable, [&] {
                FDataTable->SetValue(kw::idkeywords, id);
                FDataTable->SetValue(kw::idparent, ProjectKeywordId);
                FDataTable->SetValue(kw::caption, NewKeywordText());
            });
            SetKeywordCaption(id, NewKeywordText());
            return id;
        });
    });
}

QString TMlrKeywords::SetKeywordCaption(const QString& aKeywordId, const QString& sNewCaption)
{
    return Logged("SetKeywordCaption", {aKeywordId, sNewCaption}, [&] {
        return Within(QString(), [&]() -> QString {
            if (!mlr::content::LocateUnfiltered(*FDataTable, QStringLiteral("idkeywords"), aKeywordId))
                return {};
            const QString parent = FDataTable->Value(kw::idparent).toString();
            const QString caption = GenerateUniqueCaption(sNewCaption, parent, {aKeywordId});
            SetCaptionAndParent(aKeywordId, caption, nullptr);
            return FDataTable->Value(kw::caption).toString();
        });
    });
}

QString TMlrKeywords::GetKeywordCaption(const QString& aKeywordId)
{
    return Within(QString(), [&]() -> QString {
        if (!mlr::content::LocateUnfiltered(*FDataTable, QStringLiteral("idkeywords"), aKeywordId))
            return {};
        return FDataTable->Value(kw::caption).toString();
    });
}

QString TMlrKeywords::GetKeywordByCaption(const QString& aCaption, const QString& aParentId)
{
    return Logged("GetKeywordByCaption", {aCaption, aParentId}, [&] {
        return Within(QString(), [&]() -> QString {
            const QString parent = aParentId.isEmpty() ? ProjectKeywordId : aParentId;
            for (const Node& n : Read().nodes)
                if (n.parent == parent && mlr::SameTextAscii(n.caption, aCaption))
                    return n.id;
            return {};
        });
    });
}

bool TMlrKeywords::DeleteKeywordTree(const QString& aKeywordId, int depth)
{
    QStringList children;
    for (const Node& n : Read().nodes)
        if (n.parent == aKeywordId && n.id != aKeywordId)
            children << n.id;
    // A cycle in stored data can't make the walk endless: no tree is deeper than its rows.
    if (depth > FDataTable->RecordCount() + 1)
        return false;
    for (const QString& child : children)
        if (!DeleteKeywordTree(child, depth + 1))
            return false;
    if (!mlr::content::LocateUnfiltered(*FDataTable, QStringLiteral("idkeywords"), aKeywordId))
        return false;
    FDataTable->Delete();
    return true;
}

bool TMlrKeywords::DeleteKeyword(const QString& aKeywordId)
{
    return Logged("DeleteKeyword", {aKeywordId}, [&] {
        return Within(false, [&] { return aKeywordId != ProjectKeywordId && DeleteKeywordTree(aKeywordId, 0); });
    });
}

void TMlrKeywords::DeleteAllKeywords()
{
    Logged("DeleteAllKeywords", {}, [&] {
        Within([&] {
            Filter f;
            f.And(mlr::data::Condition{QStringLiteral("idkeywords"), mlr::data::Condition::NotEqual, ProjectKeywordId});
            mlr::content::DeleteRows(*FDataTable, f);
        });
    });
}

bool TMlrKeywords::MoveKeywordSteps(const QString& aKeywordId, const QString& aReferencedKeywordId, TMlrKeywordsAttachMode oAttachMode)
{
    const Snapshot s = Read();
    const Node* k = s.Find(aKeywordId);
    const Node* r = s.Find(aReferencedKeywordId);
    if (aKeywordId == ProjectKeywordId || !k || !r)
        return false;
    switch (oAttachMode) {
    case TMlrKeywordsAttachMode::mkamAddChild:
    case TMlrKeywordsAttachMode::mkamAddChildFirst: {
        // Under itself or its own descendant the subtree would leave the tree as a cycle.
        if (s.IsSelfOrAncestor(aKeywordId, aReferencedKeywordId))
            return false;
        const QString caption = GenerateUniqueCaption(k->caption, aReferencedKeywordId, {aKeywordId});
        return SetCaptionAndParent(aKeywordId, caption, &aReferencedKeywordId);
    }
    case TMlrKeywordsAttachMode::mkamAdd:
    case TMlrKeywordsAttachMode::mkamAddFirst:
    case TMlrKeywordsAttachMode::mkamInsert:
        if (aReferencedKeywordId == ProjectKeywordId || r->parent.isEmpty())
            return false;
        return MoveKeywordSteps(aKeywordId, r->parent, TMlrKeywordsAttachMode::mkamAddChild);
    }
    return false;
}

bool TMlrKeywords::MoveKeyword(const QString& aKeywordId, const QString& aReferencedKeywordId, TMlrKeywordsAttachMode oAttachMode)
{
    return Logged("MoveKeyword", {aKeywordId, aReferencedKeywordId, TitlePlaceholder::AttachMode}, [&] {
        return Within(false, [&] { return MoveKeywordSteps(aKeywordId, aReferencedKeywordId, oAttachMode); });
    });
}

bool TMlrKeywords::MoveKeywordLeft(const QString& aKeywordId)
{
    return Logged("MoveKeywordLeft", {aKeywordId}, [&] {
        return Within(false, [&] {
            const Snapshot s = Read();
            const Node* k = s.Find(aKeywordId);
            if (!k || k->parent == NoParentId || k->parent == ProjectKeywordId)
                return false;
            return MoveKeywordSteps(aKeywordId, k->parent, TMlrKeywordsAttachMode::mkamAdd);
        });
    });
}

bool TMlrKeywords::MoveKeywordRight(const QString& aKeywordId)
{
    return Logged("MoveKeywordRight", {aKeywordId}, [&] {
        return Within(false, [&] {
            const Snapshot s = Read();
            const Node* k = s.Find(aKeywordId);
            const QString previous = k ? s.PreviousSibling(k) : QString();
            if (previous.isEmpty() || previous == ProjectKeywordId)
                return false;
            return MoveKeywordSteps(aKeywordId, previous, TMlrKeywordsAttachMode::mkamAddChild);
        });
    });
}

QString TMlrKeywords::GetProjectKeyword()
{
    return Within(QString(), [&] {
        const Snapshot s = Read();
        return s.Find(ProjectKeywordId) ? ProjectKeywordId : QString();
    });
}

QString TMlrKeywords::GetKeywordParent(const QString& aKeywordId)
{
    return Within(QString(), [&] {
        const Snapshot s = Read();
        const Node* k = s.Find(aKeywordId);
        return k ? k->parent : QString();
    });
}

int TMlrKeywords::GetKeywordLevel(const QString& aKeywordId)
{
    return Within(0, [&] {
        const Snapshot s = Read();
        const Node* k = s.Find(aKeywordId);
        if (!k)
            return -1;
        int level = 0;
        QSet<QString> seen{k->id};
        for (const Node* p = s.Find(k->parent); p && !seen.contains(p->id); p = s.Find(p->parent)) {
            seen.insert(p->id);
            ++level;
        }
        return level;
    });
}

int TMlrKeywords::GetKeywordDirectChildrenCount(const QString& aKeywordId)
{
    return Within(0, [&] {
        const Snapshot s = Read();
        return static_cast<int>(s.Children(aKeywordId).size());
    });
}

TMlrKeywordsInfoArray TMlrKeywords::GetKeywordDirectChildrenList(const QString& aParentId)
{
    return Within(TMlrKeywordsInfoArray(), [&] {
        TMlrKeywordsInfoArray list;
        const Snapshot s = Read();
        for (const Node* n : s.Children(aParentId))
            list.push_back({n->id, n->caption, n->parent});
        return list;
    });
}

QString TMlrKeywords::GetKeywordNext(const QString& aKeywordId)
{
    return Within(QString(), [&] { return Read().Next(aKeywordId); });
}

QString TMlrKeywords::GetKeywordNextSibbling(const QString& aKeywordId)
{
    return Within(QString(), [&] {
        const Snapshot s = Read();
        const Node* k = s.Find(aKeywordId);
        return k ? s.NextSibling(k) : QString();
    });
}

QString TMlrKeywords::GetKeywordPreviousSibbling(const QString& aKeywordId)
{
    return Within(QString(), [&] {
        const Snapshot s = Read();
        const Node* k = s.Find(aKeywordId);
        return k ? s.PreviousSibling(k) : QString();
    });
}

TMlrKeywordsInfoArray TMlrKeywords::GetKeywordList(bool aIncludingProjectKeyword)
{
    return Within(TMlrKeywordsInfoArray(), [&] {
        TMlrKeywordsInfoArray list;
        Snapshot s = Read();
        s.IndexChildren();
        const Node* root = s.Find(ProjectKeywordId);
        if (!root)
            return list;
        if (aIncludingProjectKeyword)
            list.push_back({root->id, root->caption, root->parent});
        QSet<QString> seen{root->id};
        for (QString id = s.Next(root->id); !id.isEmpty() && !seen.contains(id); id = s.Next(id)) {
            seen.insert(id);
            const Node* n = s.Find(id);
            list.push_back({n->id, n->caption, n->parent});
        }
        return list;
    });
}

// Links.

std::optional<bool> TMlrTopicsKeywords::IndexedAssociation(const QString& aTopicId, const QString& aKeywordId)
{
    // Locate posts a pending row first and, with the state locked, leaves the cursor on the
    // row it found: those calls take the scan.
    if (FLockStateCount > 0 || !FDataTable || !FDataTable->Active() || FDataTable->State() != mlr::data::TableState::Browse)
        return std::nullopt;
    if (!CatchUpPairs()) {
        // The rows in the store's order, which is the unfiltered table's.
        const mlr::data::RowStore& store = *FDataTable->Store();
        FPairs = {FDataTable->Store(), store.epoch, store.JournalEnd(), {}, {}};
        FPairs.byRecId.reserve(static_cast<qsizetype>(store.rows.size()));
        for (const auto& record : store.rows)
            IndexPair(record->recId, record->values);
    }
    return FPairs.pairs.contains({aTopicId, aKeywordId});
}

void TMlrTopicsKeywords::IndexPair(uint64_t aRecId, const mlr::data::Row& aValues)
{
    const QVariant& topic = aValues[tk::idtopic];
    const QVariant& keyword = aValues[tk::idkeyword];
    // A row with a null link matches no id: the scan compares a null with nothing.
    if (!topic.isValid() || !keyword.isValid())
        return;
    // The scan compares as text whenever one side is text, and the ids asked for are.
    std::pair<QString, QString> key{topic.toString(), keyword.toString()};
    ++FPairs.pairs[key];
    FPairs.byRecId.insert(aRecId, std::move(key));
}

bool TMlrTopicsKeywords::CatchUpPairs()
{
    const mlr::data::RowStore& store = *FDataTable->Store();
    if (FPairs.store.lock() != FDataTable->Store() || FPairs.epoch != store.epoch || FPairs.journalRead < store.journalStart ||
        FPairs.journalRead > store.JournalEnd())
        return false;
    using Op = mlr::data::RowStore::JournalOp;
    auto forget = [&](uint64_t recId) {
        const auto known = FPairs.byRecId.constFind(recId);
        if (known == FPairs.byRecId.constEnd())
            return;
        const auto count = FPairs.pairs.find(*known);
        if (count != FPairs.pairs.end() && --*count <= 0)
            FPairs.pairs.erase(count);
        FPairs.byRecId.erase(known);
    };
    for (uint64_t seq = FPairs.journalRead; seq < store.JournalEnd(); ++seq) {
        const auto& entry = store.journal[static_cast<size_t>(seq - store.journalStart)];
        forget(entry.recId);
        if (entry.op == Op::Removed)
            continue;
        const auto record = store.byRecId.constFind(entry.recId);
        if (record == store.byRecId.constEnd())
            return false;
        IndexPair(entry.recId, (*record)->values);
    }
    FPairs.journalRead = store.JournalEnd();
    return true;
}

bool TMlrTopicsKeywords::AreTopicAndKeywordAssociated(const QString& aTopicId, const QString& aKeywordId)
{
    if (const std::optional<bool> indexed = IndexedAssociation(aTopicId, aKeywordId))
        return *indexed;
    return Within(false, [&] {
        FDataTable->SetFiltered(false);
        return FDataTable->Locate(QStringList{QStringLiteral("idtopic"), QStringLiteral("idkeyword")}, QVariantList{aTopicId, aKeywordId});
    });
}

bool TMlrTopicsKeywords::AssociateTopicWithKeyword(const QString& aTopicId, const QString& aKeywordId)
{
    return Within(false, [&] {
        if (aTopicId == ProjectTopicId || aKeywordId == ProjectKeywordId)
            return false;
        if (!MlrTopics || MlrTopics->GetTopicLevel(aTopicId) < 0 || !MlrKeywords || MlrKeywords->GetKeywordLevel(aKeywordId) < 0)
            return false;
        if (!AreTopicAndKeywordAssociated(aTopicId, aKeywordId))
            mlr::content::AppendAndPost(*FDataTable, [&] {
                FDataTable->SetValue(tk::idtopic, aTopicId);
                FDataTable->SetValue(tk::idkeyword, aKeywordId);
            });
        return true;
    });
}

bool TMlrTopicsKeywords::DissociateTopicFromKeyword(const QString& aTopicId, const QString& aKeywordId)
{
    return Within(false, [&] {
        mlr::content::DeleteRows(*FDataTable, Filter::Where(QStringLiteral("idtopic"), aTopicId).And(QStringLiteral("idkeyword"), aKeywordId));
        return true;
    });
}

QStringList TMlrTopicsKeywords::LinkedIds(const QString& aField, const QString& anId, int anOtherColumn)
{
    const Filter filter = Filter::Where(aField, anId);
    // A keyword index asks this for every keyword: at rest, the rows are read where they
    // are, in the order the unsorted cursor would show them.
    if (FLockStateCount == 0 && FDataTable && FDataTable->Active() && FDataTable->State() == mlr::data::TableState::Browse)
        return mlr::content::StoredColumnValues(*FDataTable, filter, anOtherColumn);
    return Within(QStringList(), [&] {
        if (!FDataTable->SortFieldNames().isEmpty())
            FDataTable->SetSort({});
        return mlr::content::ColumnValues(*FDataTable, filter, anOtherColumn);
    });
}

QStringList TMlrTopicsKeywords::GetKeywordsAssociatedWithTopic(const QString& aTopicId)
{
    return LinkedIds(QStringLiteral("idtopic"), aTopicId, tk::idkeyword);
}

QStringList TMlrTopicsKeywords::GetTopicsAssociatedWithKeyword(const QString& aKeywordId)
{
    return LinkedIds(QStringLiteral("idkeyword"), aKeywordId, tk::idtopic);
}
