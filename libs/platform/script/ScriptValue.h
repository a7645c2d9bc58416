#pragma once
// Values and types of the template script language.
//
// The language is statically typed, so the compiler knows the type of every expression and
// of every variable slot. A slot is a `Value`; which of its members is live follows from the
// slot's type, not from a tag: ordinals (integers, Boolean, Char, enumerations) live in `i`,
// reals in `d`, strings in `s`, everything that needs the heap (records, arrays, sets, class
// instances, routine values, the insides of a Variant) in `o`. Only Variants and the elements
// of `array of const` carry a tag (`k`) that says which member holds their value.
//
// Heap objects are reference counted without atomics: a script run belongs to one thread.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>
#include <bitset>
#include <memory>
#include <functional>

namespace mlr::script {

struct Obj {
    int refs = 0;
    virtual ~Obj() = default;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* p) : m_p(p) { if (m_p) ++m_p->refs; }
    Ref(const Ref& r) : m_p(r.m_p) { if (m_p) ++m_p->refs; }
    Ref(Ref&& r) noexcept : m_p(r.m_p) { r.m_p = nullptr; }
    template <class U> Ref(const Ref<U>& r) : m_p(r.get()) { if (m_p) ++m_p->refs; }
    ~Ref() { release(); }
    Ref& operator=(const Ref& r) { if (r.m_p) ++r.m_p->refs; release(); m_p = r.m_p; return *this; }
    Ref& operator=(Ref&& r) noexcept { if (this != &r) { release(); m_p = r.m_p; r.m_p = nullptr; } return *this; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset() { release(); m_p = nullptr; }

private:
    void release() { if (m_p && --m_p->refs == 0) delete m_p; }
    T* m_p = nullptr;
};

// Tag of a Variant or an `array of const` element.
enum class VK : uint8_t { Empty, Null, Int, Real, Bool, Char, Str, Object, Other };

struct Value {
    union {
        int64_t i;
        double d;
        Value* ref;      // a `var` / `out` parameter slot points at its argument
    };
    QString s;
    Ref<Obj> o;
    VK k = VK::Empty;

    Value() : i(0) {}
    static Value fromInt(int64_t v, VK kind = VK::Int) { Value r; r.i = v; r.k = kind; return r; }
    static Value fromReal(double v) { Value r; r.d = v; r.k = VK::Real; return r; }
    static Value fromBool(bool v) { Value r; r.i = v ? 1 : 0; r.k = VK::Bool; return r; }
    static Value fromStr(QString v) { Value r; r.s = std::move(v); r.k = VK::Str; return r; }
    static Value fromObj(Ref<Obj> v) { Value r; r.o = std::move(v); r.k = VK::Object; return r; }
};

struct Type;
struct ClassInfo;
struct Routine;

// Heap objects.
struct ArrayObj : Obj {        // static and dynamic arrays and records (fields in order)
    std::vector<Value> items;
};
struct SetObj : Obj {
    std::bitset<256> bits;
};
struct VariantObj : Obj {      // the value of a Variant that holds a record, array or set
    Value v;
    Type* type = nullptr;
};
struct ProcObj : Obj {         // a routine value: a script routine with its context, or a host routine
    Routine* routine = nullptr;
    struct Frame* link = nullptr;
};
// Base of every class instance a script can hold. Host classes derive their own.
struct Instance : Obj {
    ClassInfo* cls = nullptr;
    explicit Instance(ClassInfo* c) : cls(c) {}
};
// The instance of the built-in Exception class and its descendants.
struct ExceptionObj : Instance {
    QString message;
    int64_t helpContext = 0;
    using Instance::Instance;
};

enum class TK : uint8_t {
    Int, Bool, Char, Enum, Real, Str, Variant, Set, Array, DynArray, OpenArray, Record,
    Class, ClassRef, Proc, Pointer, Nil, Void, ArrayOfConst
};

struct Field {
    QString name;     // lower case
    QString display;
    Type* type;
};

struct Param {
    QString name;
    Type* type = nullptr;
    enum Mode : uint8_t { ByValue, Var, Const, Out } mode = ByValue;
    bool hasDefault = false;
    Value defaultValue;
};

struct Signature {
    std::vector<Param> params;
    Type* result = nullptr;         // nullptr: procedure
    bool isMethodPointer = false;   // "of object"
};

struct Type {
    TK kind;
    QString name;
    int64_t lo = 0, hi = 0;         // ordinals: range; static arrays: index range
    int bits = 64;                  // integers: storage width
    bool isSigned = true;
    Type* elem = nullptr;           // arrays and sets: element type; subranges: base type
    Type* index = nullptr;          // static arrays: index type
    std::vector<Field> fields;      // records
    QStringList enumNames;          // enumerations
    ClassInfo* cls = nullptr;       // classes and class references
    std::shared_ptr<Signature> sig; // procedural types

    bool isOrdinal() const { return kind == TK::Int || kind == TK::Bool || kind == TK::Char || kind == TK::Enum; }
    bool isValueAggregate() const { return kind == TK::Record || kind == TK::Array; }
};

// Wraps an integer to the width of its type, as storing into a variable of that type does.
inline int64_t wrapInt(const Type* t, int64_t v)
{
    switch (t->bits) {
    case 8: return t->isSigned ? int64_t(int8_t(v)) : int64_t(uint8_t(v));
    case 16: return t->isSigned ? int64_t(int16_t(v)) : int64_t(uint16_t(v));
    case 32: return t->isSigned ? int64_t(int32_t(v)) : int64_t(uint32_t(v));
    default: return v;
    }
}

// A fresh value of a type: records and static arrays get their storage.
Value defaultValue(const Type* t);
// The copy that assignment makes: records and static arrays are copied deeply.
Value copyValue(const Value& v, const Type* t);

} // namespace mlr::script
