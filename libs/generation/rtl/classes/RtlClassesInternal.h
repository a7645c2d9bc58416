#pragma once
// Shared pieces of the classes unit: the base of its instances, the declaration tables the
// registration is made from, and the errors every class raises.
//
// Life of an instance: the engine counts references; a script's `Free`/`Destroy` releases
// the contents at once (a second `Free`, or any use afterwards, is a clean script error),
// and the instance itself goes with its last reference. Links that point back at an owner
// (component -> owner, item -> collection) are plain pointers that the owner clears, so an
// owner is never kept alive by what it owns. Cycles a script builds through lists of objects
// (a string list holding itself) are broken when the run that made them ends.

#include "libs/platform/script/Script.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

namespace mlr::rtl::classes {

using mlr::script::ClassInfo;
using mlr::script::HostCall;
using mlr::script::HostFn;
using mlr::script::Instance;
using mlr::script::Library;
using mlr::script::Obj;
using mlr::script::Ref;
using mlr::script::Value;

struct RtlObject : Instance {
    explicit RtlObject(ClassInfo* c);
    ~RtlObject() override;
    bool freed = false;
    uint64_t runId = 0;   // the run whose script created it (0: made by the host)
    // The contents that Destroy releases; the instance lives on, unusable, while referenced.
    virtual void destroy() {}
    // The script objects this instance keeps alive, and dropping them (to break a cycle).
    virtual void forEachChild(const std::function<void(Obj*)>&) const {}
    virtual void dropChildren() {}
    // Assign's work: false when this class cannot take the source's contents.
    virtual bool assignFrom(HostCall&, Instance*) { return false; }
    virtual QString namePath() const { return cls->name; }

    // Live instances of the classes unit (a test's leak check).
    static int liveCount();
};

// One line of a class's declaration table: a Pascal header and its binding. A property
// header takes the getter in `fn` and, unless read-only, a setter (arguments: the index
// arguments, then the new value).
struct Decl {
    const char* header;
    HostFn fn;
    HostFn setter = {};
};

// Registers a class with its table. Every binding of the table refuses an instance that was
// freed; constructors stamp the instance with the run that creates it; a `Destroy` line
// frees (a second time is an "Invalid pointer operation").
ClassInfo* defineClass(Library& lib, const char* name, const char* parent, std::function<Ref<Instance>(ClassInfo*)> factory,
                       std::initializer_list<Decl> table);
// Adds lines to a class defined earlier (for headers that name classes defined after it).
void addMembers(Library& lib, ClassInfo* cls, std::initializer_list<Decl> table);
// Routines of the unit by their headers.
void defineRoutines(Library& lib, std::initializer_list<Decl> table);

// The destructor binding: frees once, refuses a second time.
void destroyBinding(HostCall& c);

template <class T> T* self(HostCall& c) { return c.selfAs<T>(); }
template <class T> Ref<Instance> make(ClassInfo* cls) { return Ref<Instance>(new T(cls)); }

// A new instance of a class (or a script's class derived from it), as a constructor makes it.
Ref<Instance> newInstanceOf(ClassInfo* cls);
// The class a class-reference value names (null for nil).
inline ClassInfo* classOf(const Value& v) { return reinterpret_cast<ClassInfo*>(intptr_t(v.i)); }
inline Value classValue(ClassInfo* cls) { Value v; v.i = int64_t(reinterpret_cast<intptr_t>(cls)); return v; }
inline Value objectValue(Obj* o) { Value v; v.o = Ref<Obj>(o); return v; }
// The instance an object argument holds (null for nil).
template <class T = Instance> T* argObject(HostCall& c, int i) { return dynamic_cast<T*>(c.arg(i).o.get()); }
// Refuses a freed object passed as an argument.
void checkAlive(HostCall& c, const Instance* o);

// Errors, with the run-time library's texts.
[[noreturn]] void listIndexError(HostCall& c, const char* cls, int64_t index);
[[noreturn]] void notSupported(HostCall& c, const QString& what);
[[noreturn]] void assignError(HostCall& c, const Instance* source, const Instance* dest);
QString systemErrorText(int err);

// Registration of each part of the unit (in RegisterClasses' order).
void registerBase(Library& lib);        // constants, types, exceptions, TPersistent, routines
void registerLists(Library& lib);       // TList, TBits
void registerStreams(Library& lib);     // TStream and its descendants
void registerStrings(Library& lib);     // TStrings, TStringList
void registerComponents(Library& lib);  // TComponent, TCollection, TCollectionItem, TFiler...
void registerParser(Library& lib);      // TParser

// The stream side that string lists and the parser use.
struct StreamAccess {
    static QByteArray readAll(HostCall& c, Instance* stream);          // from the position to the end
    static void writeAll(HostCall& c, Instance* stream, const QByteArray& bytes);
    static bool isStream(const Instance* o);
    static int64_t position(HostCall& c, Instance* stream);
    static void seek(HostCall& c, Instance* stream, int64_t position);
    static void setSize(HostCall& c, Instance* stream, int64_t size);
    // A whole file, and a file written whole, with the stream classes' errors.
    static QByteArray readFile(HostCall& c, const QString& name);
    static void writeFile(HostCall& c, const QString& name, const QByteArray& bytes);
};

// The run-time library's quicksort (middle pivot, followed through the exchanges), so that
// items the comparison finds equal end up where a Delphi program leaves them. The ranges
// left to sort wait on a heap stack, not the native one: an unlucky order cannot overflow
// it. cmp(a, b) compares the items at two indexes and must refuse an index out of range;
// swap(a, b) exchanges them.
template <class Cmp, class Swap> void quickSort(int lo, int hi, Cmp cmp, Swap swap)
{
    std::vector<std::pair<int, int>> todo{{lo, hi}};
    while (!todo.empty()) {
        auto [l, r] = todo.back();
        todo.pop_back();
        int i, j;
        do {
            i = l;
            j = r;
            int p = (l + r) >> 1;
            do {
                while (cmp(i, p) < 0) ++i;
                while (cmp(j, p) > 0) --j;
                if (i <= j) {
                    if (i != j) swap(i, j);
                    if (p == i) p = j;
                    else if (p == j) p = i;
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (l < j) todo.emplace_back(l, j);
            l = i;
        } while (i < r);
    }
}

} // namespace mlr::rtl::classes
