#pragma once
// A small dictionary with text keys compared without regard to case (Unicode folding).
// Keeps the order in which keys were first added; adding a key that is there replaces
// its value in place.

#include <QString>
#include <utility>
#include <vector>

template <class V>
class CaseInsensitiveMap {
public:
    using Pair = std::pair<QString, V>;

    void Add(const QString& key, V value)
    {
        for (auto& p : m_items)
            if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
                p.second = std::move(value);
                return;
            }
        m_items.emplace_back(key, std::move(value));
    }
    const V* Find(const QString& key) const
    {
        for (const auto& p : m_items)
            if (p.first.compare(key, Qt::CaseInsensitive) == 0)
                return &p.second;
        return nullptr;
    }
    bool Contains(const QString& key) const { return Find(key) != nullptr; }
    void Clear() { m_items.clear(); }
    size_t Count() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }

    typename std::vector<Pair>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<Pair>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<Pair> m_items;
};
