// TList (a list of pointers: the instances a script stores, kept alive while listed) and
// TBits.

#include "libs/generation/rtl/classes/RtlClassesInternal.h"

#include <vector>

namespace mlr::rtl::classes {

namespace {

// Bounds what a script may set as Count or Capacity. Count must also stay within kMaxAllocated,
// because it really resizes the list, while Capacity is just a number.
constexpr int64_t kMaxListSize = 134217727;
// What one assignment may allocate: a list's Count, a bit set's Size or highest bit. More
// is a script error rather than a machine out of memory.
constexpr int64_t kMaxAllocated = int64_t(1) << 24;

// `capacity` is what scripts see and does not reserve memory; the vector manages its own storage.
// It must stay at or above the count, because add() and Insert grow it only when the two are
// equal.
struct List : RtlObject {
    using RtlObject::RtlObject;
    std::vector<Value> items;   // each a Pointer: `o` holds the instance, or nothing for nil
    int64_t capacity = 0;

    // Also serves the script's Clear, which calls it without marking the list freed, so the list
    // can be filled again.
    void destroy() override { items.clear(); capacity = 0; }
    void forEachChild(const std::function<void(Obj*)>& f) const override
    {
        for (const Value& v : items)
            if (v.o) f(v.o.get());
    }
    void dropChildren() override { items.clear(); }

    int count() const { return int(items.size()); }
    // Accepts 0 to count - 1; on an empty list every index is refused.
    void check(HostCall& c, int64_t i) const
    {
        if (i < 0 || i >= count()) listIndexError(c, "EListError", i);
    }
    void grow()
    {
        // The run-time library's growth steps.
        int64_t delta = capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4;
        // Starting from 0 the capacity goes 4, 8, 12, 28, 44, 60, 76, 95: steps of 4 up to 8, of
        // 16 up to 64, then a quarter of the current value.
        capacity += delta;
    }
    int add(const Value& v)
    {
        if (int64_t(items.size()) == capacity) grow();
        items.push_back(pointer(v));
        return count() - 1;
    }
    // Reduces a value to its object reference, so nothing else it carried is stored. A value
    // without an object becomes nil.
    static Value pointer(const Value& v) { Value p; p.o = v.o; return p; }
    // Compares object identity, not contents, and returns the first match. Searching for nil finds
    // the first empty slot.
    int indexOf(const Value& v) const
    {
        for (int i = 0; i < count(); ++i)
            if (items[size_t(i)].o.get() == v.o.get()) return i;
        return -1;
    }
};

// Holds no script objects, so the defaults for visiting and dropping children suffice.
struct Bits : RtlObject {
    using RtlObject::RtlObject;
    std::vector<bool> bits;
    void destroy() override { bits.clear(); }
};

[[noreturn]] void bitsError(HostCall& c) { c.raise(QStringLiteral("EBitsError"), QStringLiteral("Bits index out of range")); }

} // namespace

void registerLists(Library& lib)
{
    ClassInfo* list = defineClass(lib, "TList", "TObject", make<List>, {
        {"constructor Create;", [](HostCall&) {}},
        {"destructor Destroy;", destroyBinding},
        {"function Add(Item: Pointer): Integer;", [](HostCall& c) { c.result().i = self<List>(c)->add(c.arg(0)); }},
        {"procedure Clear;", [](HostCall& c) { self<List>(c)->destroy(); }},
        {"procedure Delete(Index: Integer);", [](HostCall& c) {
            auto* l = self<List>(c);
            l->check(c, c.argInt(0));
            l->items.erase(l->items.begin() + c.argInt(0));
        }},
        {"procedure Exchange(Index1, Index2: Integer);", [](HostCall& c) {
            auto* l = self<List>(c);
            l->check(c, c.argInt(0));
            l->check(c, c.argInt(1));
            std::swap(l->items[size_t(c.argInt(0))], l->items[size_t(c.argInt(1))]);
        }},
        {"function Expand: TList;", [](HostCall& c) {
            auto* l = self<List>(c);
            // Grows a full list by one step and otherwise changes nothing; either way the list
            // itself is the result.
            if (l->count() == l->capacity) l->grow();
            c.result() = *c.self();
        }},
        {"function Extract(Item: Pointer): Pointer;", [](HostCall& c) {
            auto* l = self<List>(c);
            int i = l->indexOf(c.arg(0));
            // An item that is not listed leaves the result unset. Otherwise the result takes its
            // reference before the erase, so the object survives leaving the list.
            if (i < 0) return;
            c.result() = l->items[size_t(i)];
            l->items.erase(l->items.begin() + i);
        }},
        {"function First: Pointer;", [](HostCall& c) {
            auto* l = self<List>(c);
            // On an empty list this refuses index 0, so front() is not reached without an element.
            l->check(c, 0);
            c.result() = l->items.front();
        }},
        {"function IndexOf(Item: Pointer): Integer;", [](HostCall& c) { c.result().i = self<List>(c)->indexOf(c.arg(0)); }},
        {"procedure Insert(Index: Integer; Item: Pointer);", [](HostCall& c) {
            auto* l = self<List>(c);
            int64_t i = c.argInt(0);
            if (i < 0 || i > l->count()) listIndexError(c, "EListError", i);
            if (l->count() == l->capacity) l->grow();
            l->items.insert(l->items.begin() + i, List::pointer(c.arg(1)));
        }},
        {"function Last: Pointer;", [](HostCall& c) {
            auto* l = self<List>(c);
            // An empty list gives index -1, which the check refuses.
            l->check(c, l->count() - 1);
            c.result() = l->items.back();
        }},
        {"procedure Move(CurIndex, NewIndex: Integer);", [](HostCall& c) {
            auto* l = self<List>(c);
            int64_t from = c.argInt(0), to = c.argInt(1);
            if (from == to) return;
            // Both indexes are checked before the list changes. The target counts in the list
            // without the moved item: moving 0 to 2 in A, B, C gives B, C, A.
            l->check(c, to);
            l->check(c, from);
            Value v = l->items[size_t(from)];
            l->items.erase(l->items.begin() + from);
            l->items.insert(l->items.begin() + to, v);
        }},
        {"function Remove(Item: Pointer): Integer;", [](HostCall& c) {
            auto* l = self<List>(c);
            int i = l->indexOf(c.arg(0));
            if (i >= 0) l->items.erase(l->items.begin() + i);
            c.result().i = i;
        }},
        {"procedure Pack;", [](HostCall& c) {
            auto& items = self<List>(c)->items;
            // Drops the nil slots and keeps the order of the rest; the capacity stays as it was.
            std::erase_if(items, [](const Value& v) { return !v.o; });
        }},
        {"procedure Sort(Compare: TListSortCompare);", [](HostCall& c) {
            auto* l = self<List>(c);
            // Keeps the list alive if the comparison drops the script's last reference to it. If
            // the comparison frees or shortens the list, the next index out of range ends the sort
            // with a list error.
            Ref<Obj> keep(l);
            Value compare = c.arg(0);
            // The comparison is the script's and may change the list: every index is checked.
            if (l->count() > 1)
                quickSort(0, l->count() - 1,
                          [&](int a, int b) {
                              l->check(c, a);
                              l->check(c, b);
                              return c.callBack(compare, {l->items[size_t(a)], l->items[size_t(b)]}).i;
                          },
                          [&](int a, int b) {
                              l->check(c, a);
                              l->check(c, b);
                              std::swap(l->items[size_t(a)], l->items[size_t(b)]);
                          });
        }},
        {"property Capacity: Integer;", [](HostCall& c) { c.result().i = self<List>(c)->capacity; },
         [](HostCall& c) {
             auto* l = self<List>(c);
             int64_t n = c.argInt(0);
             // Going below the count is refused, not treated as a request to cut items off.
             if (n < l->count() || n > kMaxListSize)
                 c.raise(QStringLiteral("EListError"), QStringLiteral("List capacity out of bounds (%1)").arg(n));
             l->capacity = n;
         }},
        {"property Count: Integer;", [](HostCall& c) { c.result().i = self<List>(c)->count(); },
         [](HostCall& c) {
             auto* l = self<List>(c);
             int64_t n = c.argInt(0);
             if (n < 0 || n > kMaxListSize)
                 c.raise(QStringLiteral("EListError"), QStringLiteral("List count out of bounds (%1)").arg(n));
             // Counts above 16777216 but within kMaxListSize end here, before resize() tries to
             // allocate them.
             if (n > kMaxAllocated) c.raise(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
             // Raises the capacity to exactly the new count, without growth steps. Shrinking
             // leaves it alone, and slots added by the resize are nil.
             if (n > l->capacity) l->capacity = n;
             l->items.resize(size_t(n));
         }},
        {"property Items[Index: Integer]: Pointer; default;",
         [](HostCall& c) {
             auto* l = self<List>(c);
             l->check(c, c.argInt(0));
             c.result() = l->items[size_t(c.argInt(0))];
         },
         [](HostCall& c) {
             auto* l = self<List>(c);
             l->check(c, c.argInt(0));
             l->items[size_t(c.argInt(0))] = List::pointer(c.arg(1));
         }},
        {"property List: TPointerList;", [](HostCall& c) {
            auto* arr = new mlr::script::ArrayObj;
            // The array gets its own copy of the items, so later changes to the list's slots do
            // not show in it, while it keeps the listed objects alive.
            arr->items = self<List>(c)->items;
            c.result().o = Ref<Obj>(arr);
        }},
    });
    (void)list;

    defineClass(lib, "TBits", "TObject", make<Bits>, {
        {"constructor Create;", [](HostCall&) {}},
        {"destructor Destroy;", destroyBinding},
        {"function OpenBit: Integer;", [](HostCall& c) {
            const auto& b = self<Bits>(c)->bits;
            // Finds the first clear bit. When all are set, or there are none, the result is the
            // size, an index that a write can then use to extend the set.
            size_t i = 0;
            while (i < b.size() && b[i]) ++i;
            c.result().i = int64_t(i);
        }},
        {"property Bits[Index: Integer]: Boolean; default;",
         [](HostCall& c) {
             const auto& b = self<Bits>(c)->bits;
             int64_t i = c.argInt(0);
             // Reading beyond the size is an error, whereas writing there extends the set.
             if (i < 0 || i >= int64_t(b.size())) bitsError(c);
             c.result().i = b[size_t(i)];
         },
         [](HostCall& c) {
             auto& b = self<Bits>(c)->bits;
             int64_t i = c.argInt(0);
             // The limit is 8 * 16777216 = 134217728 bits, which take 16 MiB at eight bits to a
             // byte.
             if (i < 0 || i >= kMaxAllocated * 8) bitsError(c);
             // Grows just far enough to hold the index, with the bits between cleared: writing bit
             // 9 of an empty set makes its size 10, even when the value is False.
             if (i >= int64_t(b.size())) b.resize(size_t(i) + 1);
             b[size_t(i)] = c.argBool(1);
         }},
        {"property Size: Integer;", [](HostCall& c) { c.result().i = int64_t(self<Bits>(c)->bits.size()); },
         [](HostCall& c) {
             int64_t n = c.argInt(0);
             // A size may equal the limit, while the highest index is one less.
             if (n < 0 || n > kMaxAllocated * 8) bitsError(c);
             self<Bits>(c)->bits.resize(size_t(n));
         }},
    });
}

} // namespace mlr::rtl::classes
