#pragma once
// A small dictionary with text keys compared without regard to case (Unicode folding, or
// only the letters A to Z with AsciiCaseFold). Keeps the order in which keys were first
// added; adding a key that is there replaces its value in place. Keys are found through an
// index of their folded forms, so adding thousands of them (one -variable option each)
// stays linear.

#include "libs/common/MlrUtils.h"

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

struct UnicodeCaseFold {
    QString operator()(const QString& key) const { return key.toCaseFolded(); }
};
// The rule of names compared "without regard to the case of the letters A to Z".
struct AsciiCaseFold {
    QString operator()(const QString& key) const { return mlr::AsciiLowerCase(key); }
};

template <class V, class Fold = UnicodeCaseFold>
class CaseInsensitiveMap {
public:
    using Pair = std::pair<QString, V>;

    void Add(const QString& key, V value)
    {
        const QString folded = Fold()(key);
        const auto it = m_index.constFind(folded);
        if (it != m_index.constEnd()) {
            m_items[*it].second = std::move(value);
            return;
        }
        m_index.insert(folded, m_items.size());
        m_items.emplace_back(key, std::move(value));
    }
    const V* Find(const QString& key) const
    {
        const auto it = m_index.constFind(Fold()(key));
        return it == m_index.constEnd() ? nullptr : &m_items[*it].second;
    }
    bool Contains(const QString& key) const { return Find(key) != nullptr; }
    void Clear()
    {
        m_items.clear();
        m_index.clear();
    }
    size_t Count() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }

    typename std::vector<Pair>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<Pair>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<Pair> m_items;
    QHash<QString, size_t> m_index;
};
