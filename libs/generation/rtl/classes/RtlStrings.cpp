// TStrings and TStringList: strings with an object each, sorting, names and values,
// delimited text and files.
//
// One comparer serves sorting, Find, IndexOf and the names of values: case-insensitive it
// compares the Unicode case folding of the strings (code point order); case-sensitive it
// compares the same way first and, for strings equal but for case, puts lower case before
// upper case at the first difference, as the run-time library's locale order does.
//
// Files and streams are read as text in the encoding a byte order mark names (UTF-8 when
// there is none and the bytes are valid UTF-8, else Latin-1) and written as UTF-8 without a
// byte order mark, lines ended by CR LF.

#include "libs/generation/rtl/classes/RtlClassesInternal.h"
#include "libs/common/MlrUtils.h"

#include <QFile>
#include <vector>

namespace mlr::rtl::classes {

namespace {

// Backs the script classes TStrings and TStringList with a single C++ list type, and registers
// their members as lambdas that fetch the instance, read the script's arguments and hand the work
// to that type. Adding a string goes through addObject, which lets find choose the place when the
// list is sorted and otherwise appends; insertItem then does the storing. The sorted flag is a
// promise about the order of the items: lookups rely on it for binary search, and inserting or
// replacing by index is refused while it is set. Code that changes how strings compare must
// therefore sort again before the flag may stand.
enum Dup { dupIgnore, dupAccept, dupError };

// The string and its object travel together: sorting, exchanging and moving handle whole items, so
// an object stays with its string.
struct Item {
    QString s;
    Value obj;   // `o` holds the instance, or nothing
};

// State shared by the methods below. The comparison settings (caseSensitive, sorted, duplicates)
// decide where a string goes and whether it is found; the four format settings (delimiter,
// quoteChar, strictDelimiter, nameValueSeparator) decide how text is split and joined.
struct Strings : RtlObject {
    using RtlObject::RtlObject;
    std::vector<Item> items;
    // A number kept for the Capacity property, not the vector's own reserve. It stays at or above
    // the item count: insertItem raises it when the list is full, and removing items does not
    // lower it.
    int64_t capacity = 0;
    // While this is true, indexOf and addObject trust the items to be in compare's order. Set it
    // only after sorting, because sort returns at once when it is already true.
    bool sorted = false;
    // The script's number is cast straight to Dup, so the order of the enum's names matters: 0
    // ignores, 1 accepts, 2 raises. addObject looks at it only while the list is sorted, but find
    // reads it in both cases.
    Dup duplicates = dupIgnore;
    bool caseSensitive = false;
    QChar delimiter = u',';
    QChar quoteChar = u'"';
    QChar nameValueSeparator = u'=';
    bool strictDelimiter = false;
    // Depth of nested BeginUpdate calls; EndUpdate does not take it below zero.
    int updateCount = 0;

    void destroy() override { items.clear(); capacity = 0; }
    // Reports the objects the items refer to, skipping items without one. A new field that holds
    // an object has to be reported here and released in dropChildren as well.
    void forEachChild(const std::function<void(Obj*)>& f) const override
    {
        for (const Item& it : items)
            if (it.obj.o) f(it.obj.o.get());
    }
    void dropChildren() override { items.clear(); }

    int count() const { return int(items.size()); }
    // Takes the index as 64 bits, so a huge script value is tested before anything narrows it.
    // After this call the casts to size_t elsewhere cannot see a negative number.
    void check(HostCall& c, int64_t i) const
    {
        if (i < 0 || i >= count()) listIndexError(c, "EStringListError", i);
    }

    int compare(const QString& a, const QString& b) const
    {
        // The folded comparison decides first even in case-sensitive mode, so "a" and "B" sort
        // alphabetically whatever their case. Only strings equal but for case reach the loop.
        int r = QString::compare(a, b, Qt::CaseInsensitive);
        if (r || !caseSensitive) return r;
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (a[i] == b[i]) continue;
            if (a[i].isLower() && !b[i].isLower()) return -1;
            if (!a[i].isLower() && b[i].isLower()) return 1;
            // Reached when both characters are lower case or neither is, yet they fold alike, such
            // as the two lower-case forms of the Greek sigma. Code unit order settles it, so in
            // case-sensitive mode 0 is returned only for identical strings.
            return a[i].unicode() < b[i].unicode() ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
    }

    // Binary search as the run-time library does it (on an unsorted list too).
    bool find(const QString& s, int& index) const
    {
        // On return, index is the match or, when there is none, the place where the string
        // belongs. In a sorted "a", "c" a search for "b" tests "a" (lo becomes 1), then "c" (hi
        // becomes 0), and gives index 1 with false.
        bool found = false;
        int lo = 0, hi = count() - 1;
        while (lo <= hi) {
            int i = (lo + hi) >> 1;
            int r = compare(items[size_t(i)].s, s);
            if (r < 0) lo = i + 1;
            else {
                hi = i - 1;
                if (r == 0) {
                    found = true;
                    // Without accepted duplicates one match is enough: lo = i with hi = i - 1 ends
                    // the loop. With dupAccept the search goes on to the left and ends at the
                    // first equal string: in "a", "a", "b" a search for "a" gives 0, where the
                    // other settings give 1.
                    if (duplicates != dupAccept) lo = i;
                }
            }
        }
        index = lo;
        return found;
    }

    int indexOf(const QString& s) const
    {
        // A sorted list is searched in halves, an unsorted one from the front, where the first
        // match wins. Both use compare, so caseSensitive applies either way.
        if (sorted) {
            int i;
            return find(s, i) ? i : -1;
        }
        for (int i = 0; i < count(); ++i)
            if (compare(items[size_t(i)].s, s) == 0) return i;
        return -1;
    }

    // The caller must pass a position from 0 to count; it is not checked here. Neither the sorted
    // flag nor duplicates are looked at, so keeping the order is the caller's matter too.
    void insertItem(int i, const QString& s, const Value& obj)
    {
        // Grows the reported capacity only when it is used up. From zero the steps are 4, 8, 12,
        // 28, 44, 60, 76, then a quarter more each time (76 + 19 = 95).
        if (int64_t(items.size()) == capacity) capacity += capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4;
        Item it;
        // The string is copied before the vector is touched, so a reference to one of the list's
        // own strings may be passed in.
        it.s = s;
        it.obj.o = obj.o;
        items.insert(items.begin() + i, std::move(it));
    }

    int addObject(HostCall& c, const QString& s, const Value& obj)
    {
        // The end of the list is the place for an unsorted list. When sorted, find overwrites it
        // with the insertion place even if it returns false, so the call in the condition is
        // needed for its side effect.
        int i = count();
        if (sorted && find(s, i)) {
            // The index of the string already there is returned, and that item keeps its own
            // object; the one passed in is not stored.
            if (duplicates == dupIgnore) return i;
            if (duplicates == dupError)
                c.raise(QStringLiteral("EStringListError"), QStringLiteral("String list does not allow duplicates"));
        }
        insertItem(i, s, obj);
        return i;
    }

    void insertObject(HostCall& c, int64_t i, const QString& s, const Value& obj)
    {
        // A position chosen by the caller could break the order that find relies on, so a sorted
        // list takes strings only through addObject.
        if (sorted) c.raise(QStringLiteral("EStringListError"), QStringLiteral("Operation not allowed on sorted list"));
        // An index equal to count is allowed and appends, which is why check, which refuses it, is
        // not used here.
        if (i < 0 || i > count()) listIndexError(c, "EStringListError", i);
        insertItem(int(i), s, obj);
    }

    void put(HostCall& c, int64_t i, const QString& s)
    {
        // Changing a string in place could leave it out of order, so this is refused before the
        // index is even looked at. The item's object is not touched.
        if (sorted) c.raise(QStringLiteral("EStringListError"), QStringLiteral("Operation not allowed on sorted list"));
        check(c, i);
        items[size_t(i)].s = s;
    }

    // Sorts with a comparison of two indexes, which may be a script's and change the list:
    // every index is checked.
    template <class Cmp> void sortBy(HostCall& c, Cmp cmp)
    {
        // The bounds are inclusive and taken once at the start. If a comparison shortens the list,
        // a later index fails check and raises a list index error instead of reading past the end.
        quickSort(0, count() - 1,
                  [&](int a, int b) {
                      check(c, a);
                      check(c, b);
                      return cmp(a, b);
                  },
                  [&](int a, int b) {
                      check(c, a);
                      check(c, b);
                      std::swap(items[size_t(a)], items[size_t(b)]);
                  });
    }

    void sort(HostCall& c)
    {
        // A list flagged as sorted is left alone. To force a new sort after the comparison rules
        // change, clear the flag first, as the CaseSensitive property does.
        if (sorted || count() < 2) return;
        sortBy(c, [this](int a, int b) { return compare(items[size_t(a)].s, items[size_t(b)].s); });
    }

    int indexOfName(const QString& name) const
    {
        // Always a walk from the front, even on a sorted list, because the order is that of whole
        // strings and not of names. Strings without a separator are passed over, and "=x" counts
        // as having an empty name.
        for (int i = 0; i < count(); ++i) {
            const QString& s = items[size_t(i)].s;
            qsizetype p = s.indexOf(nameValueSeparator);
            if (p >= 0 && compare(s.left(p), name) == 0) return i;
        }
        return -1;
    }

    QString nameOf(const QString& s) const
    {
        // Only the first separator counts: "a=b=c" has the name "a". A string without one has an
        // empty name.
        qsizetype p = s.indexOf(nameValueSeparator);
        return p >= 0 ? s.left(p) : QString();
    }

    QString text() const
    {
        QString r;
        // The last line gets a line break too, so "a" and "b" give two breaks, and an empty list
        // gives empty text. setText takes such a final break as the end of the last line, so no
        // extra line appears when the text is read back.
        for (const Item& it : items) r += it.s + QStringLiteral("\r\n");
        return r;
    }

    // Lines end at CR LF, LF or CR; a last line break ends the last line.
    void setText(const QString& t)
    {
        items.clear();
        qsizetype i = 0, n = t.size();
        while (i < n) {
            qsizetype start = i;
            while (i < n && t[i] != u'\n' && t[i] != u'\r') ++i;
            // Added even when nothing stood before the break, so empty lines are kept: "a", CR LF,
            // CR LF, "b" gives "a", "", "b".
            insertItem(count(), t.mid(start, i - start), Value());
            // CR is tried before LF so that the pair counts as one break. In the other order, LF
            // then CR, they are two breaks with an empty line between them.
            if (i < n && t[i] == u'\r') ++i;
            if (i < n && t[i] == u'\n') ++i;
        }
    }

    QString quoted(const QString& s) const
    {
        QString q(quoteChar);
        QString r = q;
        for (QChar ch : s) {
            r += ch;
            // A quote character inside the string is doubled, which setDelimitedText turns back
            // into one: a"b becomes "a""b".
            if (ch == quoteChar) r += ch;
        }
        return r + q;
    }

    QString delimitedText() const
    {
        // A single empty string is written as two quote characters, because plain empty text would
        // read back as a list with no items.
        if (count() == 1 && items[0].s.isEmpty()) return QString(quoteChar) + quoteChar;
        QString r;
        for (int i = 0; i < count(); ++i) {
            const QString& s = items[size_t(i)].s;
            // Quotes are added only where reading back would otherwise split the string or take a
            // character as syntax. With a comma as delimiter, the items a b and c give "a b",c
            // normally and a b,c when strictDelimiter is set.
            bool quote = false;
            for (QChar ch : s)
                if (ch == quoteChar || ch == delimiter || ch.unicode() == 0 || (!strictDelimiter && ch.unicode() <= 32)) {
                    quote = true;
                    break;
                }
            if (i) r += delimiter;
            r += quote ? quoted(s) : s;
        }
        return r;
    }

    void setDelimitedText(const QString& v)
    {
        items.clear();
        qsizetype p = 0, n = v.size();
        auto blank = [&](qsizetype i) { return i < n && v[i].unicode() >= 1 && v[i].unicode() <= 32; };
        if (!strictDelimiter) while (blank(p)) ++p;
        while (p < n) {
            QString s;
            if (v[p] == quoteChar) {
                // A quoted string: a doubled quote stands for one; an unclosed one runs to the end.
                ++p;
                while (p < n) {
                    if (v[p] == quoteChar) {
                        if (p + 1 < n && v[p + 1] == quoteChar) { s += quoteChar; p += 2; continue; }
                        ++p;
                        break;
                    }
                    s += v[p++];
                }
            } else {
                qsizetype start = p;
                while (p < n && v[p] != delimiter && (strictDelimiter || v[p].unicode() > 32)) ++p;
                s = v.mid(start, p - start);
            }
            insertItem(count(), s, Value());
            // Without strictDelimiter blanks separate items by themselves and a delimiter is
            // optional: a b, c gives three items. With it the same text gives two, "a b" and " c",
            // blanks kept.
            if (!strictDelimiter) while (blank(p)) ++p;
            if (p < n && v[p] == delimiter) {
                // A delimiter at the very end stands before one more, empty item: "a," gives "a"
                // and "". The outer loop would stop here without adding it.
                if (p + 1 == n) insertItem(count(), QString(), Value());
                ++p;
                if (!strictDelimiter) while (blank(p)) ++p;
            }
        }
    }

    bool assignFrom(HostCall& c, Instance* src) override
    {
        // Returning false tells the caller that the source is not a string list and nothing was
        // changed.
        auto* from = dynamic_cast<Strings*>(src);
        if (!from) return false;
        checkAlive(c, from);
        if (from == this) return true;
        std::vector<Item> copy = from->items;
        items.clear();
        delimiter = from->delimiter;
        quoteChar = from->quoteChar;
        nameValueSeparator = from->nameValueSeparator;
        strictDelimiter = from->strictDelimiter;
        // The format settings are taken over, but sorted, duplicates and caseSensitive remain this
        // list's own. Going through addObject makes them apply: a sorted target puts the strings
        // in its own order and may drop or refuse duplicates.
        for (const Item& it : copy) addObject(c, it.s, it.obj);
        return true;
    }
};

Strings* sl(HostCall& c) { return self<Strings>(c); }

Strings* stringsArg(HostCall& c, int i)
{
    // A null result raises the script's access violation, so callers can use the returned pointer
    // without a test of their own.
    auto* s = argObject<Strings>(c, i);
    if (!s) c.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: the string list is nil"));
    checkAlive(c, s);
    return s;
}

Value objectArg(HostCall& c, int i)
{
    // Takes over only the object reference, which is the one part of a Value that an Item stores.
    Value v;
    v.o = c.arg(i).o;
    return v;
}

// Keeps the low 16 bits of the number, one UTF-16 unit.
QChar charArg(HostCall& c, int i) { return QChar(char16_t(c.argInt(i))); }

} // namespace

// The base class must be registered before TStringList, which names it as its parent. Lambdas
// answer through the result's field for the type: `i` for integers, Booleans and characters, `s`
// for strings, `o` for objects. Where a property has two lambdas, the first reads and the second
// writes.
void registerStrings(Library& lib)
{
    // TStrings is usable on its own here: it is the list without sorting.
    defineClass(lib, "TStrings", "TPersistent", make<Strings>, {
        {"constructor Create;", [](HostCall&) {}},
        {"function Add(const S: string): Integer;", [](HostCall& c) { c.result().i = sl(c)->addObject(c, c.argStr(0), Value()); }},
        {"function AddObject(const S: string; AObject: TObject): Integer;",
         [](HostCall& c) { c.result().i = sl(c)->addObject(c, c.argStr(0), objectArg(c, 1)); }},
        {"procedure Append(const S: string);", [](HostCall& c) { sl(c)->addObject(c, c.argStr(0), Value()); }},
        {"procedure AddStrings(Strings: TStrings);", [](HostCall& c) {
            // A copy, because a list may be added to itself: inserting into the vector being
            // walked would invalidate the loop's iterators.
            std::vector<Item> copy = stringsArg(c, 0)->items;
            for (const Item& it : copy) sl(c)->addObject(c, it.s, it.obj);
        }},
        {"procedure BeginUpdate;", [](HostCall& c) { ++sl(c)->updateCount; }},
        {"procedure EndUpdate;", [](HostCall& c) { if (sl(c)->updateCount > 0) --sl(c)->updateCount; }},
        {"procedure Clear;", [](HostCall& c) { sl(c)->items.clear(); }},
        {"procedure Delete(Index: Integer);", [](HostCall& c) {
            // Must come before the iterator arithmetic, since erasing at a position outside the
            // vector is undefined.
            sl(c)->check(c, c.argInt(0));
            sl(c)->items.erase(sl(c)->items.begin() + c.argInt(0));
        }},
        {"function Equals(Strings: TStrings): Boolean;", [](HostCall& c) {
            const auto& a = sl(c)->items;
            const auto& b = stringsArg(c, 0)->items;
            bool same = a.size() == b.size();
            // The sizes are compared first, so b[i] stays in range. Strings must match exactly
            // here, whatever caseSensitive says, and objects are not compared.
            for (size_t i = 0; same && i < a.size(); ++i) same = a[i].s == b[i].s;
            c.result().i = same;
        }},
        {"procedure Exchange(Index1, Index2: Integer);", [](HostCall& c) {
            Strings* l = sl(c);
            // Both indexes are checked before the swap, so a bad second index leaves the list as
            // it was.
            l->check(c, c.argInt(0));
            l->check(c, c.argInt(1));
            std::swap(l->items[size_t(c.argInt(0))], l->items[size_t(c.argInt(1))]);
        }},
        {"function GetText: PChar;", [](HostCall& c) { c.result().s = sl(c)->text(); }},
        {"procedure SetText(Text: PChar);", [](HostCall& c) { sl(c)->setText(c.argStr(0)); }},
        {"function IndexOf(const S: string): Integer;", [](HostCall& c) { c.result().i = sl(c)->indexOf(c.argStr(0)); }},
        {"function IndexOfName(const Name: string): Integer;", [](HostCall& c) { c.result().i = sl(c)->indexOfName(c.argStr(0)); }},
        {"function IndexOfObject(AObject: TObject): Integer;", [](HostCall& c) {
            // Compares object identity, not content. An argument without an object finds the first
            // item that has none.
            const auto& items = sl(c)->items;
            c.result().i = -1;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].obj.o.get() == c.arg(0).o.get()) { c.result().i = int64_t(i); break; }
        }},
        {"procedure Insert(Index: Integer; const S: string);",
         [](HostCall& c) { sl(c)->insertObject(c, c.argInt(0), c.argStr(1), Value()); }},
        {"procedure InsertObject(Index: Integer; const S: string; AObject: TObject);",
         [](HostCall& c) { sl(c)->insertObject(c, c.argInt(0), c.argStr(1), objectArg(c, 2)); }},
        {"procedure LoadFromFile(const FileName: string);", [](HostCall& c) {
            // The file is opened before the list is touched, so a file that cannot be opened
            // leaves the old strings in place.
            QFile f(c.argStr(0));
            if (!f.open(QIODevice::ReadOnly))
                c.raise(QStringLiteral("EFOpenError"), QStringLiteral("Cannot open file \"%1\". %2").arg(c.argStr(0), f.errorString()));
            sl(c)->setText(mlr::DecodeTextFile(f.readAll()));
        }},
        {"procedure LoadFromStream(Stream: TStream);",
         [](HostCall& c) { sl(c)->setText(mlr::DecodeTextFile(StreamAccess::readAll(c, argObject(c, 0)))); }},
        {"procedure Move(CurIndex, NewIndex: Integer);", [](HostCall& c) {
            Strings* l = sl(c);
            int64_t from = c.argInt(0), to = c.argInt(1);
            if (from == to) return;
            // Checked before anything moves, so a refused move loses nothing.
            l->check(c, from);
            if (l->sorted) c.raise(QStringLiteral("EStringListError"), QStringLiteral("Operation not allowed on sorted list"));
            // The new index is the final position, counted after the item is taken out, so count
            // itself is refused. Moving 0 to 2 in a, b, c first leaves b, c and then inserts at 2,
            // giving b, c, a.
            if (to < 0 || to >= l->count()) listIndexError(c, "EStringListError", to);
            Item it = l->items[size_t(from)];
            l->items.erase(l->items.begin() + from);
            l->items.insert(l->items.begin() + to, it);
        }},
        {"procedure SaveToFile(const FileName: string);", [](HostCall& c) {
            QFile f(c.argStr(0));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                c.raise(QStringLiteral("EFCreateError"), QStringLiteral("Cannot create file \"%1\". %2").arg(c.argStr(0), f.errorString()));
            QByteArray bytes = sl(c)->text().toUtf8();
            // An empty list writes zero bytes, which equals the expected size and leaves an empty
            // file.
            if (f.write(bytes) != bytes.size()) c.raise(QStringLiteral("EWriteError"), QStringLiteral("Stream write error"));
        }},
        {"procedure SaveToStream(Stream: TStream);",
         [](HostCall& c) { StreamAccess::writeAll(c, argObject(c, 0), sl(c)->text().toUtf8()); }},
        {"property Capacity: Integer;", [](HostCall& c) { c.result().i = std::max<int64_t>(sl(c)->capacity, sl(c)->count()); },
         [](HostCall& c) {
             // Setting a capacity below the item count is refused rather than cutting off items.
             // An accepted value is only remembered; no memory is reserved.
             int64_t n = c.argInt(0);
             if (n < sl(c)->count() || n > 134217727)
                 c.raise(QStringLiteral("EStringListError"), QStringLiteral("List capacity out of bounds (%1)").arg(n));
             sl(c)->capacity = n;
         }},
        {"property CommaText: string;",
         [](HostCall& c) {
             // delimitedText reads its format from the fields, so the fixed comma format is put in
             // place for the call and the list's own settings are restored afterwards. A list with
             // ";" as its delimiter thus still gives commas here.
             Strings* l = sl(c);
             QChar d = l->delimiter, q = l->quoteChar;
             bool strict = l->strictDelimiter;
             l->delimiter = u','; l->quoteChar = u'"'; l->strictDelimiter = false;
             c.result().s = l->delimitedText();
             l->delimiter = d; l->quoteChar = q; l->strictDelimiter = strict;
         },
         [](HostCall& c) {
             // The same exchange of settings as for reading, around setDelimitedText. The caller's
             // settings must be back in place before returning, or DelimitedText would change its
             // format after a use of CommaText.
             Strings* l = sl(c);
             QChar d = l->delimiter, q = l->quoteChar;
             bool strict = l->strictDelimiter;
             l->delimiter = u','; l->quoteChar = u'"'; l->strictDelimiter = false;
             l->setDelimitedText(c.argStr(0));
             l->delimiter = d; l->quoteChar = q; l->strictDelimiter = strict;
         }},
        {"property DelimitedText: string;", [](HostCall& c) { c.result().s = sl(c)->delimitedText(); },
         [](HostCall& c) { sl(c)->setDelimitedText(c.argStr(0)); }},
        {"property Delimiter: Char;", [](HostCall& c) { c.result().i = sl(c)->delimiter.unicode(); },
         [](HostCall& c) { sl(c)->delimiter = charArg(c, 0); }},
        {"property QuoteChar: Char;", [](HostCall& c) { c.result().i = sl(c)->quoteChar.unicode(); },
         [](HostCall& c) { sl(c)->quoteChar = charArg(c, 0); }},
        {"property NameValueSeparator: Char;", [](HostCall& c) { c.result().i = sl(c)->nameValueSeparator.unicode(); },
         [](HostCall& c) { sl(c)->nameValueSeparator = charArg(c, 0); }},
        {"property StrictDelimiter: Boolean;", [](HostCall& c) { c.result().i = sl(c)->strictDelimiter; },
         [](HostCall& c) { sl(c)->strictDelimiter = c.argBool(0); }},
        {"property Count: Integer;", [](HostCall& c) { c.result().i = sl(c)->count(); }},
        {"property Names[Index: Integer]: string;", [](HostCall& c) {
            sl(c)->check(c, c.argInt(0));
            c.result().s = sl(c)->nameOf(sl(c)->items[size_t(c.argInt(0))].s);
        }},
        {"property ValueFromIndex[Index: Integer]: string;",
         [](HostCall& c) {
             Strings* l = sl(c);
             l->check(c, c.argInt(0));
             const QString& s = l->items[size_t(c.argInt(0))].s;
             // Everything after the first separator is the value, later separators included:
             // "a=b=c" gives "b=c".
             qsizetype p = s.indexOf(l->nameValueSeparator);
             c.result().s = p >= 0 ? s.mid(p + 1) : QString();
         },
         [](HostCall& c) {
             Strings* l = sl(c);
             l->check(c, c.argInt(0));
             // Keeps the name and replaces the rest: "a=1" set to "2" becomes "a=2". As it goes
             // through put, a sorted list refuses it.
             l->put(c, c.argInt(0), l->nameOf(l->items[size_t(c.argInt(0))].s) + l->nameValueSeparator + c.argStr(1));
         }},
        {"property Objects[Index: Integer]: TObject;",
         [](HostCall& c) {
             sl(c)->check(c, c.argInt(0));
             c.result().o = sl(c)->items[size_t(c.argInt(0))].obj.o;
         },
         [](HostCall& c) {
             // Allowed on a sorted list too, because the order depends on the strings alone.
             sl(c)->check(c, c.argInt(0));
             sl(c)->items[size_t(c.argInt(0))].obj.o = c.arg(1).o;
         }},
        {"property Values[const Name: string]: string;",
         [](HostCall& c) {
             Strings* l = sl(c);
             int i = l->indexOfName(c.argStr(0));
             // Skips the name and one separator: for the name "a" in "a=1" the value starts at
             // index 2. An unknown name leaves the result unset.
             if (i >= 0) c.result().s = l->items[size_t(i)].s.mid(c.argStr(0).size() + 1);
         },
         [](HostCall& c) {
             Strings* l = sl(c);
             const QString& name = c.argStr(0);
             const QString& value = c.argStr(1);
             // An empty value removes the name's line, or does nothing if there is none. An
             // existing line is replaced through put, which a sorted list refuses, and takes the
             // name as spelled in this call.
             int i = l->indexOfName(name);
             if (!value.isEmpty()) {
                 // A new name is added whole, so a sorted list takes it in its place.
                 if (i < 0) l->addObject(c, name + l->nameValueSeparator + value, Value());
                 else l->put(c, i, name + l->nameValueSeparator + value);
             } else if (i >= 0) {
                 // Taking an item out leaves the rest in order, so a sorted list needs no special
                 // case.
                 l->items.erase(l->items.begin() + i);
             }
         }},
        {"property Strings[Index: Integer]: string; default;",
         [](HostCall& c) {
             sl(c)->check(c, c.argInt(0));
             c.result().s = sl(c)->items[size_t(c.argInt(0))].s;
         },
         [](HostCall& c) { sl(c)->put(c, c.argInt(0), c.argStr(1)); }},
        {"property Text: string;", [](HostCall& c) { c.result().s = sl(c)->text(); },
         [](HostCall& c) { sl(c)->setText(c.argStr(0)); }},
    });

    // Uses the same C++ type as its parent; what this class adds is script access to sorting,
    // duplicates and case.
    defineClass(lib, "TStringList", "TStrings", make<Strings>, {
        {"constructor Create;", [](HostCall&) {}},
        {"function Find(const S: string; var Index: Integer): Boolean;", [](HostCall& c) {
            // The index goes back through the var parameter even when the result is False; it is
            // then the place where the string would be inserted.
            int i = 0;
            c.result().i = sl(c)->find(c.argStr(0), i);
            c.arg(1).i = i;
        }},
        {"procedure Sort;", [](HostCall& c) { sl(c)->sort(c); }},
        {"property Duplicates: TDuplicates;", [](HostCall& c) { c.result().i = sl(c)->duplicates; },
         [](HostCall& c) { sl(c)->duplicates = Dup(c.argInt(0)); }},
        {"property Sorted: Boolean;", [](HostCall& c) { c.result().i = sl(c)->sorted; },
         [](HostCall& c) {
             Strings* l = sl(c);
             if (l->sorted == c.argBool(0)) return;
             // Sorting has to come before the flag is set, because sort does nothing once it is.
             // Switching the flag off leaves the items in their present order.
             if (c.argBool(0)) l->sort(c);
             l->sorted = c.argBool(0);
         }},
        {"property CaseSensitive: Boolean;", [](HostCall& c) { c.result().i = sl(c)->caseSensitive; },
         [](HostCall& c) {
             Strings* l = sl(c);
             if (l->caseSensitive == c.argBool(0)) return;
             l->caseSensitive = c.argBool(0);
             // The new setting changes what compare returns, so the old order may no longer hold:
             // "A" before "a" is possible when case is ignored, but wrong when it counts. The flag
             // is lowered only so that sort will run.
             if (l->sorted) {
                 l->sorted = false;
                 l->sort(c);
                 l->sorted = true;
             }
         }},
    });
    // The comparison type names the class, so it comes after it.
    lib.registerTypes(QStringLiteral("TStringListSortCompare = function(List: TStringList; Index1, Index2: Integer): Integer;"));
    addMembers(lib, lib.findClass(QStringLiteral("TStringList")), {
        {"procedure CustomSort(Compare: TStringListSortCompare);", [](HostCall& c) {
            Strings* l = sl(c);
            // A list flagged as sorted keeps compare's order, which a script's comparison could
            // break, so nothing is done for it.
            if (l->sorted || l->count() < 2) return;
            // The comparison is script code and could let go of the list; this reference keeps it
            // alive until the sort is over.
            Ref<Obj> keep(l);
            Value compare = c.arg(0);
            Value list = *c.self();
            // The script receives the list and two indexes, not strings, so it can compare objects
            // or values as well. The sorted flag stays off afterwards, and indexOf goes on
            // searching from the front.
            l->sortBy(c, [&](int a, int b) {
                return c.callBack(compare, {list, Value::fromInt(a), Value::fromInt(b)}).i;
            });
        }},
    });
}

} // namespace mlr::rtl::classes
