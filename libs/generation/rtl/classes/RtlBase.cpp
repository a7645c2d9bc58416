// The unit's common ground: instance bookkeeping, declaration tables, errors, the end of a
// run, and the constants, types, exceptions, TPersistent and routines of the unit.

#include "libs/generation/rtl/classes/RtlClassesInternal.h"

#include <QHash>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace mlr::rtl::classes {

using mlr::script::ArrayObj;

// ---- instances -----------------------------------------------------------------------------

namespace {

// The set holds plain pointers and no references: the RtlObject constructor adds an entry and the
// destructor removes it, so being listed here does not keep an object alive.
struct LiveSet {
    std::mutex lock;
    std::unordered_set<RtlObject*> all;
};
LiveSet& live()
{
    static LiveSet* s = new LiveSet;   // outlives every static instance
    return *s;
}

// Cycles among the objects a run created: an object whose references all come from other
// objects of the run is unreachable once the run is over (trial deletion), and dropping what
// such objects hold releases them all. Objects the host still holds keep their contents.
void collectRun(uint64_t runId)
{
    std::vector<RtlObject*> objs;
    {
        // The lock covers only the copying of pointers. Releasing the garbage below runs
        // ~RtlObject, which takes the same non-recursive mutex, so holding it any longer would
        // deadlock.
        std::lock_guard g(live().lock);
        for (RtlObject* o : live().all)
            if (o->runId == runId) objs.push_back(o);
    }
    if (objs.empty()) return;
    std::unordered_map<Obj*, int> inner;
    // Starts from the full reference count and takes one off for each reference found inside the
    // run; what is left above 0 comes from outside. With A and B referring to each other and the
    // host holding A, the counts 2 and 1 become 1 and 0. Without the host both end at 0.
    for (RtlObject* o : objs) inner.emplace(o, o->refs);
    for (RtlObject* o : objs)
        o->forEachChild([&](Obj* child) {
            // Children that are not objects of this run have no entry and are passed over.
            auto it = inner.find(child);
            if (it != inner.end()) --it->second;
        });
    // A count of 0 alone does not make garbage: in the example above B is at 0 but is still held
    // by the live A. So everything that can be reached from the objects with outside references is
    // marked first.
    std::unordered_set<Obj*> reachable;
    std::vector<Obj*> todo;
    for (auto& [o, n] : inner)
        if (n > 0) todo.push_back(o);
    while (!todo.empty()) {
        Obj* o = todo.back();
        todo.pop_back();
        // An object can be queued by several holders before its turn comes; only the first visit
        // goes on, which also ends the walk on cycles.
        if (!reachable.insert(o).second) continue;
        if (auto* r = dynamic_cast<RtlObject*>(o))
            r->forEachChild([&](Obj* child) { if (inner.count(child) && !reachable.count(child)) todo.push_back(child); });
    }
    // These references keep each unreachable object alive while the others drop their children.
    // Without them, dropping the children of one could delete another that the loop has yet to
    // visit.
    std::vector<Ref<Obj>> garbage;
    for (RtlObject* o : objs)
        if (!reachable.count(o)) garbage.emplace_back(o);
    for (auto& g : garbage) static_cast<RtlObject*>(g.get())->dropChildren();
    garbage.clear();
}

} // namespace

RtlObject::RtlObject(ClassInfo* c) : Instance(c)
{
    std::lock_guard g(live().lock);
    live().all.insert(this);
}

RtlObject::~RtlObject()
{
    std::lock_guard g(live().lock);
    live().all.erase(this);
}

int RtlObject::liveCount()
{
    std::lock_guard g(live().lock);
    return int(live().all.size());
}

// The nearest class up the parent chain that has a factory builds the instance, but the factory is
// given cls itself, so the object carries the derived class. A descendant of TPersistent without a
// factory of its own thus becomes an RtlObject.
Ref<Instance> newInstanceOf(ClassInfo* cls)
{
    for (ClassInfo* c = cls; c; c = c->parent)
        if (c->factory) return c->factory(cls);
    // With no factory in the chain the result is a plain Instance, which is not in the live set
    // and has no freed flag for checkAlive to test.
    return Ref<Instance>(new Instance(cls));
}

// Null and instances that are not RtlObjects pass without an error, so callers that need an object
// must test for null themselves.
void checkAlive(HostCall& c, const Instance* o)
{
    if (auto* r = dynamic_cast<const RtlObject*>(o); r && r->freed)
        c.raise(QStringLiteral("EAccessViolation"),
                QStringLiteral("Access violation: the %1 was freed and cannot be used").arg(o->cls->name));
}

// Frees the object for the script only: the C++ object stays until its last reference goes, and
// the freed flag lets later calls on it be refused. Destroying it a second time raises
// EInvalidPointer.
void destroyBinding(HostCall& c)
{
    auto* o = c.self() ? dynamic_cast<RtlObject*>(c.self()->o.get()) : nullptr;
    if (!o) return;
    if (o->freed) c.raise(QStringLiteral("EInvalidPointer"), QStringLiteral("Invalid pointer operation"));
    // Set before destroy() runs, so guarded members reached during the release already see the
    // object as freed.
    o->freed = true;
    Ref<Obj> keep(o);   // what destroy releases may hold the last other reference
    o->destroy();
}

// ---- declaration tables ----------------------------------------------------------------------

namespace {

// Wraps a member function with the check that has to run before it. A constructor stamps the
// object with the current run, which is how collectRun finds it later; other members refuse a
// freed object. Calls without an instance, or on one that is not an RtlObject, go straight to fn.
HostFn guarded(HostFn fn, bool constructor)
{
    return [fn = std::move(fn), constructor](HostCall& c) {
        if (c.self()) {
            if (auto* o = dynamic_cast<RtlObject*>(c.self()->o.get())) {
                if (constructor) {
                    // Only the first constructor call stamps the object, so an inherited
                    // constructor, or one called again later, leaves it with the run it already
                    // belongs to.
                    if (!o->runId) o->runId = c.runId();
                } else if (o->freed) {
                    checkAlive(c, o);
                }
            }
        }
        fn(c);
    };
}

} // namespace

// The kind of member is told from the first word of its header. The comparison is case-sensitive
// and includes the space, so table entries must begin exactly with "property ", "destructor " or
// "constructor "; other headers are registered as ordinary methods.
void addMembers(Library& lib, ClassInfo* cls, std::initializer_list<Decl> table)
{
    for (const Decl& d : table) {
        QString header = QString::fromUtf8(d.header);
        if (header.startsWith(QLatin1String("property "))) {
            // A missing setter is passed on as an empty HostFn; wrapping it would produce a
            // non-empty function and hide that there is none.
            lib.registerProperty(cls, header, guarded(d.fn, false), d.setter ? guarded(d.setter, false) : HostFn());
        } else if (header.startsWith(QLatin1String("destructor "))) {
            // Left unguarded so that a second Destroy reaches destroyBinding and its own error;
            // the guard would raise EAccessViolation first.
            lib.registerMethod(cls, header, d.fn);
        } else {
            lib.registerMethod(cls, header, guarded(d.fn, header.startsWith(QLatin1String("constructor "))));
        }
    }
}

ClassInfo* defineClass(Library& lib, const char* name, const char* parent, std::function<Ref<Instance>(ClassInfo*)> factory,
                       std::initializer_list<Decl> table)
{
    ClassInfo* cls = lib.registerClass(QString::fromUtf8(name), QString::fromUtf8(parent));
    if (factory) cls->factory = std::move(factory);
    addMembers(lib, cls, table);
    return cls;
}

// Routines have no instance and are registered without the guard, so one that works on an object
// argument has to call checkAlive itself.
void defineRoutines(Library& lib, std::initializer_list<Decl> table)
{
    for (const Decl& d : table) lib.registerRoutine(QString::fromUtf8(d.header), d.fn);
}

// ---- errors -------------------------------------------------------------------------------

void listIndexError(HostCall& c, const char* cls, int64_t index)
{
    // cls names the exception class to raise, not the class of the list.
    c.raise(QString::fromLatin1(cls), QStringLiteral("List index out of bounds (%1)").arg(index));
}

void notSupported(HostCall& c, const QString& what)
{
    c.raise(QStringLiteral("ENotSupportedException"), QStringLiteral("%1 is not supported on this platform").arg(what));
}

void assignError(HostCall& c, const Instance* source, const Instance* dest)
{
    // A null source is shown as "nil"; dest must not be null.
    c.raise(QStringLiteral("EConvertError"), QStringLiteral("Cannot assign a %1 to a %2")
                                                 .arg(source ? source->cls->name : QStringLiteral("nil"), dest->cls->name));
}

QString systemErrorText(int err)
{
    char buf[256];
    // This relies on the variant of strerror_r that returns the text. The returned pointer need
    // not point into buf, so it is the one to read.
    const char* text = strerror_r(err, buf, sizeof buf);
    return QString::fromLocal8Bit(text);
}


// ---- the unit's common declarations ----------------------------------------------------------

namespace {

// Classes a script registered by name (RegisterClass), for FindClass and GetClass. Each
// run has its own registry: one template's registrations do not reach the next, and a
// script's own classes end with its run.
struct ClassRegistry {
    std::mutex lock;
    // The outer key is the run id, the inner key the class name in lower case. An entry appears
    // with the first RegisterClass of a run and is erased when the run ends.
    std::unordered_map<uint64_t, QHash<QString, ClassInfo*>> perRun;
};
ClassRegistry& registry()
{
    static ClassRegistry* r = new ClassRegistry;
    return *r;
}

// Finds a class regardless of the case of its name; null when the name is unknown or the run has
// registered nothing.
ClassInfo* registeredClass(HostCall& c, const QString& name)
{
    std::lock_guard g(registry().lock);
    auto it = registry().perRun.find(c.runId());
    return it == registry().perRun.end() ? nullptr : it->second.value(name.toLower());
}

// Fills a record in the order its fields are declared: TPoint with {3, 4} gets X = 3 and Y = 4.
// The type must be a registered record with at least as many fields as values given, since neither
// is checked here.
Value recordOf(Library& lib, const char* type, std::initializer_list<int64_t> fields)
{
    Value v = mlr::script::defaultValue(lib.findType(QString::fromLatin1(type)));
    auto* rec = static_cast<ArrayObj*>(v.o.get());
    size_t i = 0;
    for (int64_t f : fields) rec->items[i++].i = f;
    return v;
}

} // namespace

void registerBase(Library& lib)
{
    lib.onRunEnd([](uint64_t runId) {
        // Runs before the registry lock is taken, so the lock of the live set and that of the
        // registry are not held together.
        collectRun(runId);
        std::lock_guard g(registry().lock);
        registry().perRun.erase(runId);
    });

    lib.registerConstants(QStringLiteral(
        "MaxListSize = 134217727;\n"
        "soFromBeginning = 0;\n"
        "soFromCurrent = 1;\n"
        "soFromEnd = 2;\n"
        "fmCreate = 65280;\n"
        "toEOF = #0;\n"
        "toSymbol = #1;\n"
        "toString = #2;\n"
        "toInteger = #3;\n"
        "toFloat = #4;\n"
        "toWString = #5;\n"));

    // Declarations that build on others come after them. TLeftRight relies on the order of
    // TAlignment: the range leaves out taCenter because that value is declared last.
    lib.registerTypes(QStringLiteral(
        "TAlignment = (taLeftJustify, taRightJustify, taCenter);\n"
        "TLeftRight = taLeftJustify..taRightJustify;\n"
        "TBiDiMode = (bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly);\n"
        "TShiftStateItem = (ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble);\n"
        "TShiftState = set of TShiftStateItem;\n"
        "THelpContext = Integer;\n"
        "TDuplicates = (dupIgnore, dupAccept, dupError);\n"
        "TListNotification = (lnAdded, lnExtracted, lnDeleted);\n"
        "TComponentStateItem = (csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor,\n"
        "  csUpdating, csFixups, csFreeNotification, csInline, csDesignInstance);\n"
        "TComponentState = set of TComponentStateItem;\n"
        "TComponentStyleItem = (csInheritable, csCheckPropAvail, csSubComponent, csTransient);\n"
        "TComponentStyle = set of TComponentStyleItem;\n"
        "TPointerList = array of Pointer;\n"
        "PPointerList = ^TPointerList;\n"
        "TListSortCompare = function(Item1, Item2: Pointer): Integer;\n"));
    // Types the system utilities declare as well (the same declarations): whichever unit
    // registers first declares them.
    static const std::pair<const char*, const char*> shared[] = {
        {"PChar", "PChar = string;"},   // no pointers: a PChar is a string
        {"THandle", "THandle = Integer;"},   // a POSIX file descriptor
        {"TPoint", "TPoint = record X, Y: Longint; end;"},
        {"TRect", "TRect = record Left, Top, Right, Bottom: Longint; end;"},
    };
    for (auto& [name, declaration] : shared)
        if (!lib.findType(QString::fromLatin1(name))) lib.registerTypes(QString::fromLatin1(declaration));

    // The unit's exceptions (some are the system unit's; registering one twice is harmless).
    static const std::pair<const char*, const char*> exceptions[] = {
        {"EAbstractError", "Exception"}, {"EInvalidPointer", "Exception"},
        {"ENotSupportedException", "Exception"},
        {"EListError", "Exception"}, {"EStringListError", "Exception"}, {"EBitsError", "Exception"},
        {"EComponentError", "Exception"}, {"EParserError", "Exception"}, {"EInvalidOperation", "Exception"},
        {"EStreamError", "Exception"}, {"EFileStreamError", "EStreamError"},
        {"EFCreateError", "EFileStreamError"}, {"EFOpenError", "EFileStreamError"},
        {"EFilerError", "EStreamError"}, {"EReadError", "EFilerError"}, {"EWriteError", "EFilerError"},
        {"EClassNotFound", "EFilerError"}, {"EMethodNotFound", "EFilerError"}, {"EInvalidImage", "EFilerError"},
        {"EResNotFound", "Exception"},
    };
    // The table lists a parent before the entries derived from it, such as EStreamError, then
    // EFileStreamError, then EFOpenError; keep that order when adding one.
    for (auto& [name, parent] : exceptions) lib.registerClass(QString::fromLatin1(name), QString::fromLatin1(parent));

    defineClass(lib, "TPersistent", "TObject", make<RtlObject>, {
        {"constructor Create;", [](HostCall&) {}},
        {"destructor Destroy;", destroyBinding},
        {"procedure Assign(Source: TPersistent);", [](HostCall& c) {
            auto* dest = self<RtlObject>(c);
            auto* src = argObject(c, 0);
            // The guard has checked only the destination, so the source is checked here. A nil
            // source passes this check and is reported by assignError below, as is a source that
            // assignFrom turns down.
            checkAlive(c, src);
            if (!src || !dest->assignFrom(c, src)) assignError(c, src, dest);
        }},
        {"function GetNamePath: string;", [](HostCall& c) { c.result().s = self<RtlObject>(c)->namePath(); }},
    });
    // Has to follow the definition of TPersistent, which it names, and precede the routines whose
    // headers use it.
    lib.registerTypes(QStringLiteral("TPersistentClass = class of TPersistent;"));

    defineRoutines(lib, {
        {"function Point(AX, AY: Integer): TPoint;", [&lib](HostCall& c) {
            // The lambda keeps a reference to lib and looks the type up at each call, so the
            // library must outlive its routines.
            c.result() = recordOf(lib, "TPoint", {c.argInt(0), c.argInt(1)});
        }},
        {"function Rect(ALeft, ATop, ARight, ABottom: Integer): TRect;", [&lib](HostCall& c) {
            c.result() = recordOf(lib, "TRect", {c.argInt(0), c.argInt(1), c.argInt(2), c.argInt(3)});
        }},
        {"function Bounds(ALeft, ATop, AWidth, AHeight: Integer): TRect;", [&lib](HostCall& c) {
            // Turns a size into edges: Bounds(10, 20, 30, 40) gives Right = 40 and Bottom = 60. A
            // negative width or height is not refused and puts Right before Left or Bottom above
            // Top.
            c.result() = recordOf(lib, "TRect", {c.argInt(0), c.argInt(1), c.argInt(0) + c.argInt(2), c.argInt(1) + c.argInt(3)});
        }},
        {"procedure RegisterClass(AClass: TPersistentClass);", [](HostCall& c) {
            ClassInfo* cls = classOf(c.arg(0));
            if (!cls) return;
            std::lock_guard g(registry().lock);
            // A second class with the same name replaces the first.
            registry().perRun[c.runId()].insert(cls->name.toLower(), cls);
        }},
        {"procedure UnRegisterClass(AClass: TPersistentClass);", [](HostCall& c) {
            ClassInfo* cls = classOf(c.arg(0));
            if (!cls) return;
            std::lock_guard g(registry().lock);
            auto it = registry().perRun.find(c.runId());
            // Removes the name only while it still stands for this very class, so unregistering a
            // class that was replaced leaves its successor in place.
            if (it != registry().perRun.end() && it->second.value(cls->name.toLower()) == cls) it->second.remove(cls->name.toLower());
        }},
        {"function GetClass(const AClassName: string): TPersistentClass;", [](HostCall& c) {
            // An unknown name yields the class value of null here, where FindClass raises
            // EClassNotFound.
            c.result() = classValue(registeredClass(c, c.argStr(0)));
        }},
        {"function FindClass(const ClassName: string): TPersistentClass;", [](HostCall& c) {
            ClassInfo* cls = registeredClass(c, c.argStr(0));
            if (!cls) c.raise(QStringLiteral("EClassNotFound"), QStringLiteral("Class %1 not found").arg(c.argStr(0)));
            c.result() = classValue(cls);
        }},
    });
}

} // namespace mlr::rtl::classes
