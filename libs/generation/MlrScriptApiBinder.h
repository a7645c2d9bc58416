#pragma once
// How the program's own objects are bound into the template script API.
//
// A script reaches a C++ object through a handle (an engine Instance): on one of the
// program's global variables (read on each use, so it follows the objects the loader creates
// and frees), on an object its owner keeps (the generation context of a generator), or on an
// object the script created. Calls on a handle whose object is gone raise a script error.
//
// Each class is one declaration table of members: the Pascal header a script sees and the
// C++ binding, one line each. Bind(&TMlrTopics::GetTopicCaption) converts the arguments
// and the result by their C++ types (Conv<T>), so the table is also the API reference:
//   QString <-> string            int <-> Integer        bool <-> Boolean      double <-> Double
//   enumerations <-> their Pascal enumeration (ordinal)   QDateTime <-> TDateTime (local days
//   since 1899-12-30)             QVariant -> Variant    records <-> records (fields in order)
//   QVector / std::vector <-> dynamic and open arrays     QStringList <-> TStrings/TStringList
//   QByteArray and contents <-> a string of bytes (one character #0..#255 per byte)

#include "libs/data/TMlrFuncBase.h"
#include "libs/platform/script/Script.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

struct TMlrTopicContent;

namespace mlr::scriptapi {

using script::ClassInfo;
using script::HostCall;
using script::HostFn;
using script::Library;
using script::Value;

// ---- handles --------------------------------------------------------------------------------

// Content objects are reached as their common base (and cast down per call); other classes
// as themselves.
template <class C>
using RootOf = std::conditional_t<std::is_base_of_v<TMlrFuncBase, C>, TMlrFuncBase, C>;

template <class R>
struct ApiRef : script::Instance {
    using Instance::Instance;
    // The object now, or null when it is gone.
    virtual R* Get() const = 0;
};

// On a global variable of the program, read on each use.
template <class C>
struct GlobalHandle : ApiRef<RootOf<C>> {
    GlobalHandle(ClassInfo* cls, C* const* aSlot) : ApiRef<RootOf<C>>(cls), slot(aSlot) {}
    RootOf<C>* Get() const override { return *slot; }
    C* const* slot;
};

// On an object its owner keeps alive while scripts can see it.
template <class C>
struct BorrowedHandle : ApiRef<RootOf<C>> {
    BorrowedHandle(ClassInfo* cls, C* p) : ApiRef<RootOf<C>>(cls), object(p) {}
    RootOf<C>* Get() const override { return object; }
    C* object;
};

// On an object a script created: freed with the last reference.
template <class C>
struct OwnedHandle : ApiRef<RootOf<C>> {
    OwnedHandle(ClassInfo* cls) : ApiRef<RootOf<C>>(cls), object(std::make_unique<C>()) {}
    RootOf<C>* Get() const override { return object.get(); }
    std::unique_ptr<C> object;
};

// Raises "<Class> is not available ..." for a call on a handle whose object is gone.
[[noreturn]] void RaiseNotAvailable(HostCall& c);

// The C++ object a method is called on.
template <class C>
C* Self(HostCall& c)
{
    using R = RootOf<C>;
    script::Obj* o = c.self() ? c.self()->o.get() : nullptr;
    auto* handle = dynamic_cast<ApiRef<R>*>(o);
    R* root = handle ? handle->Get() : nullptr;
    C* p = nullptr;
    if constexpr (std::is_same_v<R, C>)
        p = root;
    else
        p = dynamic_cast<C*>(root);
    if (!p)
        RaiseNotAvailable(c);
    return p;
}

// ---- conversions ----------------------------------------------------------------------------

template <class T, class = void>
struct Conv; // a type without a conversion does not compile

template <>
struct Conv<QString> {
    static QString from(HostCall&, const Value& v) { return v.s; }
    static Value to(HostCall&, const QString& s) { return Value::fromStr(s); }
};
template <>
struct Conv<int> {
    static int from(HostCall&, const Value& v) { return int(v.i); }
    static Value to(HostCall&, int x) { return Value::fromInt(x); }
};
template <>
struct Conv<bool> {
    static bool from(HostCall&, const Value& v) { return v.i != 0; }
    static Value to(HostCall&, bool x) { return Value::fromBool(x); }
};
template <>
struct Conv<double> {
    static double from(HostCall&, const Value& v) { return v.d; }
    static Value to(HostCall&, double x) { return Value::fromReal(x); }
};
template <class E>
struct Conv<E, std::enable_if_t<std::is_enum_v<E>>> {
    static E from(HostCall&, const Value& v) { return static_cast<E>(v.i); }
    static Value to(HostCall&, E x) { return Value::fromInt(static_cast<int64_t>(x)); }
};
// TDateTime: local days since 1899-12-30; an invalid date-time is 0.
template <>
struct Conv<QDateTime> {
    static QDateTime from(HostCall&, const Value& v);
    static Value to(HostCall&, const QDateTime& x);
};
// Variant: unassigned for an invalid value.
template <>
struct Conv<QVariant> {
    static Value to(HostCall&, const QVariant& x);
};
// A string of bytes; a character above #255 in it is a script error.
template <>
struct Conv<QByteArray> {
    static QByteArray from(HostCall& c, const Value& v);
    static Value to(HostCall&, const QByteArray& x);
};
// A content read: its bytes; '' when there is none; a failed read is a script error (an empty
// answer would look like an empty content and could be written back over the stored one).
template <>
struct Conv<TMlrTopicContent> {
    static Value to(HostCall& c, const TMlrTopicContent& x);
};

template <class T>
struct ArrayConv {
    template <class Container>
    static Value to(HostCall& c, const Container& xs)
    {
        auto* a = new script::ArrayObj;
        a->items.reserve(size_t(xs.size()));
        for (const auto& x : xs)
            a->items.push_back(Conv<T>::to(c, x));
        Value v;
        v.o = script::Ref<script::Obj>(a);
        return v;
    }
    template <class Container>
    static Container from(HostCall& c, const Value& v)
    {
        Container xs;
        if (auto* a = static_cast<script::ArrayObj*>(v.o.get()))
            for (const Value& item : a->items)
                xs.push_back(Conv<T>::from(c, item));
        return xs;
    }
};
template <class T>
struct Conv<QVector<T>> {
    static QVector<T> from(HostCall& c, const Value& v) { return ArrayConv<T>::template from<QVector<T>>(c, v); }
    static Value to(HostCall& c, const QVector<T>& xs) { return ArrayConv<T>::to(c, xs); }
};
template <class T>
struct Conv<std::vector<T>> {
    static std::vector<T> from(HostCall& c, const Value& v) { return ArrayConv<T>::template from<std::vector<T>>(c, v); }
    static Value to(HostCall& c, const std::vector<T>& xs) { return ArrayConv<T>::to(c, xs); }
};

template <class T, class U>
U MemberTypeOf(U T::*);

// A record: its Pascal declaration and its fields in declaration order, e.g.
//   template <> struct Conv<TMlrKeywordsInfo>
//       : RecordConv<TMlrKeywordsInfo, &TMlrKeywordsInfo::Id, &TMlrKeywordsInfo::Caption, ...> {
//       static constexpr const char* kDeclaration = "TMlrKeywordsInfo = record ... end;"; };
template <class T, auto... Fields>
struct RecordConv {
    static constexpr size_t kFieldCount = sizeof...(Fields);
    static Value to(HostCall& c, const T& x)
    {
        auto* a = new script::ArrayObj;
        a->items.reserve(kFieldCount);
        (a->items.push_back(Conv<decltype(MemberTypeOf(Fields))>::to(c, x.*Fields)), ...);
        Value v;
        v.o = script::Ref<script::Obj>(a);
        return v;
    }
    static T from(HostCall& c, const Value& v)
    {
        T x{};
        auto* a = static_cast<script::ArrayObj*>(v.o.get());
        if (!a || a->items.size() != kFieldCount)
            return x;
        size_t i = 0;
        ((x.*Fields = Conv<decltype(MemberTypeOf(Fields))>::from(c, a->items[i++])), ...);
        return x;
    }
};

// Declares a record type by its Conv's declaration; raises when the Pascal record and the
// C++ field list differ in length.
void RegisterRecordDeclaration(Library& lib, const char* declaration, size_t fieldCount);
template <class T>
void RegisterRecord(Library& lib)
{
    RegisterRecordDeclaration(lib, Conv<T>::kDeclaration, Conv<T>::kFieldCount);
}

// ---- arguments ------------------------------------------------------------------------------

// One argument for the C++ call: converted before it, written back after it where the C++
// side changes what it was given (string lists passed by pointer).
template <class A>
struct ArgOf {
    using T = std::remove_cvref_t<A>;
    ArgOf(HostCall& c, int i) : value(Conv<T>::from(c, c.arg(i))) {}
    A get() { return value; }
    void done(HostCall&, int) {}
    T value;
};

// String lists are the run-time library's TStringList objects. They are made and read
// through that class's own script members (Create, Add, Clear, Count, Strings), so the
// API does not depend on how the classes unit keeps them.
// Finds those members; raises when the run-time library registered no usable TStringList.
void PrepareStringLists(Library& lib);
// A new TStringList holding the items.
Value NewStringList(HostCall& c, const QStringList& items);
// The items of a TStrings object; none for nil.
QStringList ReadStringList(HostCall& c, const Value& list);
// Replaces the items of a TStrings object (nothing for nil).
void WriteStringList(HostCall& c, const Value& list, const QStringList& items);

template <>
struct Conv<QStringList> {
    static QStringList from(HostCall& c, const Value& v) { return ReadStringList(c, v); }
    static Value to(HostCall& c, const QStringList& xs) { return NewStringList(c, xs); }
};
// A list the C++ side fills or changes: nil is passed as null; the script's object gets the
// items back after the call.
template <>
struct ArgOf<QStringList*> {
    ArgOf(HostCall& c, int i) : list(c.arg(i))
    {
        if (list.o)
            items = ReadStringList(c, list);
    }
    QStringList* get() { return list.o ? &items : nullptr; }
    void done(HostCall& c, int)
    {
        if (list.o)
            WriteStringList(c, list, items);
    }
    Value list;
    QStringList items;
};

// ---- bindings -------------------------------------------------------------------------------

// A host function and the number of script arguments it reads (-1: a hand-written one that
// checks for itself).
struct Binding {
    Binding() = default;
    Binding(HostFn f, int n = -1) : fn(std::move(f)), arity(n) {}
    template <class F, class = std::enable_if_t<std::is_invocable_v<F, HostCall&>>>
    Binding(F f) : fn(std::move(f)) {}
    HostFn fn;
    int arity = -1;
};

template <class R, class... A, class F, size_t... I>
void CallConverted(HostCall& c, F&& f, std::index_sequence<I...>)
{
    std::tuple<ArgOf<A>...> args{ArgOf<A>(c, int(I))...};
    if constexpr (std::is_void_v<R>)
        f(std::get<I>(args).get()...);
    else
        c.result() = Conv<std::remove_cvref_t<R>>::to(c, f(std::get<I>(args).get()...));
    (std::get<I>(args).done(c, int(I)), ...);
}

template <class C, class R, class... A>
Binding Bind(R (C::*method)(A...))
{
    return Binding(
        [method](HostCall& c) {
            C* self = Self<C>(c);
            CallConverted<R, A...>(c, [&](auto&&... a) -> decltype(auto) { return (self->*method)(std::forward<decltype(a)>(a)...); },
                                   std::index_sequence_for<A...>{});
        },
        int(sizeof...(A)));
}
template <class C, class R, class... A>
Binding Bind(R (C::*method)(A...) const)
{
    return Binding(
        [method](HostCall& c) {
            const C* self = Self<C>(c);
            CallConverted<R, A...>(c, [&](auto&&... a) -> decltype(auto) { return (self->*method)(std::forward<decltype(a)>(a)...); },
                                   std::index_sequence_for<A...>{});
        },
        int(sizeof...(A)));
}
// A static member or free function, called as a method (the instance is not used).
template <class R, class... A>
Binding Bind(R (*fn)(A...))
{
    return Binding([fn](HostCall& c) { CallConverted<R, A...>(c, fn, std::index_sequence_for<A...>{}); }, int(sizeof...(A)));
}

// A property's getter and setter from a C++ getter and setter pair.
template <class C, class G>
Binding Getter(G (C::*get)() const)
{
    return Binding([get](HostCall& c) { c.result() = Conv<std::remove_cvref_t<G>>::to(c, (Self<C>(c)->*get)()); }, 0);
}
template <class C, class G>
Binding Getter(G (C::*get)())
{
    return Binding([get](HostCall& c) { c.result() = Conv<std::remove_cvref_t<G>>::to(c, (Self<C>(c)->*get)()); }, 0);
}
template <class C, class S>
Binding Setter(void (C::*set)(S))
{
    return Binding([set](HostCall& c) { (Self<C>(c)->*set)(Conv<std::remove_cvref_t<S>>::from(c, c.arg(0))); }, 1);
}
// A public field, read and written.
template <class C, class T>
Binding FieldGetter(T C::*field)
{
    return Binding([field](HostCall& c) { c.result() = Conv<T>::to(c, Self<C>(c)->*field); }, 0);
}
template <class C, class T>
Binding FieldSetter(T C::*field)
{
    return Binding([field](HostCall& c) { Self<C>(c)->*field = Conv<T>::from(c, c.arg(0)); }, 1);
}

// The same binding, refused with a script error "<Method> is not allowed while a generation
// runs" while one does: it would close, replace or empty what the run is generating.
Binding NotDuringGeneration(const char* method, Binding b);
[[noreturn]] void RaiseNotDuringGeneration(HostCall& c, const char* method);
bool GenerationRuns();

// ---- declaration tables ---------------------------------------------------------------------

// One member of a class: a method header ("function X(...): T;", "constructor Create;") with
// its binding, or a property header ("property X: T;") with its getter and setter (none:
// read-only).
struct Member {
    const char* header;
    Binding fn;
    Binding setter = {};
};

// Registers the members in order; raises when a binding takes another number of arguments
// than its header declares.
void RegisterMembers(Library& lib, ClassInfo* cls, std::initializer_list<Member> members);

// A class whose script instances stand for one of the program's global objects: its
// constructor gives that object (a script can't make another one; Free leaves it alone),
// and the script variable of the same object is bound to the global pointer.
template <class C>
ClassInfo* RegisterGlobalClass(Library& lib, const char* className, const char* parentName, const char* variableName, C* const* slot)
{
    ClassInfo* cls = lib.registerClass(QString::fromLatin1(className), QString::fromLatin1(parentName));
    script::Ref<script::Instance> handle(new GlobalHandle<C>(cls, slot));
    cls->factory = [handle](ClassInfo*) { return handle; };
    lib.registerMethod(cls, QStringLiteral("constructor Create;"), [](HostCall& c) { Self<C>(c); });
    lib.registerVariable(QString::fromLatin1(variableName), QString::fromLatin1(className), [slot, handle]() {
        Value v;
        if (*slot)
            v.o = handle;
        return v;
    });
    return cls;
}

// A class of the program's object hierarchy that scripts only meet through its descendants:
// creating one raises.
ClassInfo* RegisterBaseClass(Library& lib, const char* className, const char* parentName);

} // namespace mlr::scriptapi
