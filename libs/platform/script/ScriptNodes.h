/*
 * Runs a script as a tree of nodes: statements go through exec and return a Flow that tells the
 * enclosing statement whether to go on, while expressions compute a value against the Machine
 * passed to them. The Machine holds what nodes share: globals, the current frame with its up
 * links, the string limit, the charge for new text and the reusable print buffers. Plain
 * assignments compute the source first and then ask the target for its cell through ref, where
 * null means there is no lasting cell. Calls fill argument cells on the native stack before
 * handing them on. Errors go through Machine::raise, and the code after a raise relies on it not
 * returning.
 */
#pragma once
// The executable tree the compiler builds. Every node knows its static type, so each one
// evaluates through the method of its category (evalInt for ordinals, evalReal, evalStr,
// eval for the rest) without looking at tags; names are already cells and bindings.

#include "libs/platform/script/ScriptInternal.h"

#include <alloca.h>
#include <QVarLengthArray>
#include <cmath>

namespace mlr::script {

// ---- constants and variables --------------------------------------------------------------

struct ConstExpr : Expr {
    // The evaluators read just the member of their category, so the constant must be stored in
    // that one: i for ordinals, d for reals, s for strings.
    Value v;
    int64_t evalInt(Machine&) override { return v.i; }
    double evalReal(Machine&) override { return v.d; }
    QString evalStr(Machine&) override { return v.s; }
    // Points at the node's own text, so a caller can read the constant without making a copy.
    const QString* heldStr(Machine&) override { return &v.s; }
    Value eval(Machine&) override { return v; }
    bool isConstant() const override { return true; }
};

// Tells where a variable's cell lies: among the globals, in the running frame, or in the frame of
// an enclosing routine.
enum class Where { Global, Local, Outer };

// One variable access, specialised at compile time so that no test for the kind of storage is left
// at run time. With ByRef the cell belongs to a parameter and holds the address of the caller's
// cell, as evalArg stores it, so one more step leads to the real value.
template <Where W, bool ByRef>
struct VarExpr : Expr {
    int slot = 0;
    // Used just for Outer: the nesting level of the routine whose frame owns the slot.
    int level = 0;
    Value* ref(Machine& m) override
    {
        Value* v;
        if constexpr (W == Where::Global) v = m.globals + slot;
        else if constexpr (W == Where::Local) v = m.frame->cells + slot;
        else {
            // Follows the links until the level fits: from a frame of level 3 to a variable of
            // level 1 it passes the level 2 frame on the way. The walk has no other end, so a
            // frame of that level must be in the chain.
            Frame* f = m.frame;
            while (f->level != level) f = f->up;
            v = f->cells + slot;
        }
        if constexpr (ByRef) v = v->ref;
        return v;
    }
    int64_t evalInt(Machine& m) override { return ref(m)->i; }
    double evalReal(Machine& m) override { return ref(m)->d; }
    QString evalStr(Machine& m) override { return ref(m)->s; }
    // The address of the live text, not a snapshot: a later assignment to the variable shows
    // through it, so it has to be read before other script code runs.
    const QString* heldStr(Machine& m) override { return &ref(m)->s; }
    Value eval(Machine& m) override { return *ref(m); }
    bool assignable() const override { return true; }
};

// Each read calls the host's getter, so two reads in one expression may differ. No cell stands
// behind it; writing goes through AssignHostVar and the setter.
struct HostVarExpr : Expr {
    HostVariable* hv = nullptr;
    Value eval(Machine&) override { return hv->getter(); }
    int64_t evalInt(Machine& m) override { return eval(m).i; }
    double evalReal(Machine& m) override { return eval(m).d; }
    QString evalStr(Machine& m) override { return eval(m).s; }
};

// ---- arithmetic -----------------------------------------------------------------------

enum class Op { Add, Sub, Mul, Div, IDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Le, Gt, Ge };

// Works on both operands as 64-bit values, left one first, and gives 1 or 0 for comparisons. Shift
// counts use their low six bits, so a shift by 64 leaves the value as it is, and a right shift
// fills with zeros from the top.
template <Op O>
struct IntBin : Expr {
    Expr* a; Expr* b;
    int64_t evalInt(Machine& m) override
    {
        int64_t x = a->evalInt(m), y = b->evalInt(m);
        // Signed overflow is undefined in C++, so the sum is made on unsigned values and wraps:
        // the largest int64 plus 1 gives the smallest. Sub and Mul do the same.
        if constexpr (O == Op::Add) return int64_t(uint64_t(x) + uint64_t(y));
        else if constexpr (O == Op::Sub) return int64_t(uint64_t(x) - uint64_t(y));
        else if constexpr (O == Op::Mul) return int64_t(uint64_t(x) * uint64_t(y));
        else if constexpr (O == Op::IDiv || O == Op::Mod) {
            if (y == 0) m.raise(QStringLiteral("EDivByZero"), QStringLiteral("Division by zero"));
            // The smallest int64 divided by -1 does not fit into 64 bits and can trap in the
            // processor, so this divisor never reaches the division: the quotient is the wrapped
            // negation and the remainder is 0.
            if (y == -1) return O == Op::IDiv ? int64_t(0 - uint64_t(x)) : 0;
            // Division cuts toward zero and the remainder takes the sign of x: for -7 and 2 the
            // quotient is -3 and the remainder -1.
            return O == Op::IDiv ? x / y : x % y;
        }
        else if constexpr (O == Op::And) return x & y;
        else if constexpr (O == Op::Or) return x | y;
        else if constexpr (O == Op::Xor) return x ^ y;
        else if constexpr (O == Op::Shl) return (y & 63) ? int64_t(uint64_t(x) << (y & 63)) : x;
        else if constexpr (O == Op::Shr) return int64_t(uint64_t(x) >> (y & 63));
        else if constexpr (O == Op::Eq) return x == y;
        else if constexpr (O == Op::Ne) return x != y;
        else if constexpr (O == Op::Lt) return x < y;
        else if constexpr (O == Op::Le) return x <= y;
        else if constexpr (O == Op::Gt) return x > y;
        else return x >= y;
    }
};

// shr of a 32-bit operand shifts its 32-bit pattern (as the other compilers do), so
// negative Integers do not drag 32 extra one-bits in.
struct ShrNarrow : Expr {
    Expr* a; Expr* b;
    // For -1 shr 28 the operand becomes 0xFFFFFFFF and the result is 15; the 64-bit shift of
    // IntBin would leave 36 one-bits.
    int64_t evalInt(Machine& m) override
    {
        uint32_t x = uint32_t(a->evalInt(m));
        int64_t y = b->evalInt(m);
        // Counts of 32 to 63 give 0 here, because shifting a uint32_t by 32 or more is undefined
        // in C++. Counts start again at 64, so 65 shifts by one.
        return (y & 63) >= 32 ? 0 : int64_t(x >> (y & 31));
    }
};

// 32-bit operands wrap like the native Integer of the other compilers would not: results
// are computed in 64 bits and narrowed when stored, which is what assignment does.

template <Op O>
struct RealBin : Expr {
    Expr* a; Expr* b;
    // Add, Sub and Mul follow the floating point rules as they are; any other operator this is
    // instantiated with takes the division branch.
    double evalReal(Machine& m) override
    {
        double x = a->evalReal(m), y = b->evalReal(m);
        if constexpr (O == Op::Add) return x + y;
        else if constexpr (O == Op::Sub) return x - y;
        else if constexpr (O == Op::Mul) return x * y;
        else {
            // Caught before dividing, so the script gets an exception where C++ would give an
            // infinity or a NaN. A divisor of -0.0 equals 0 and is caught too.
            if (y == 0) {
                // 0/0 and NaN/0 raise EInvalidOp, and this raise leaves the method; 5/0 passes the
                // test and raises EZeroDivide on the next line.
                if (x == 0 || std::isnan(x)) m.raise(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
                m.raise(QStringLiteral("EZeroDivide"), QStringLiteral("Floating point division by zero"));
            }
            return x / y;
        }
    }
};

// With a NaN on either side every comparison gives 0, except Ne, which gives 1.
template <Op O>
struct RealCmp : Expr {
    Expr* a; Expr* b;
    int64_t evalInt(Machine& m) override
    {
        double x = a->evalReal(m), y = b->evalReal(m);
        if constexpr (O == Op::Eq) return x == y;
        else if constexpr (O == Op::Ne) return x != y;
        else if constexpr (O == Op::Lt) return x < y;
        else if constexpr (O == Op::Le) return x <= y;
        else if constexpr (O == Op::Gt) return x > y;
        else return x >= y;
    }
};

// Turns the sign of one comparison into the wanted relation. The order is that of the character
// codes and not of a locale, so 'Z' (90) comes before 'a' (97).
template <Op O>
struct StrCmp : Expr {
    Expr* a; Expr* b;
    int64_t evalInt(Machine& m) override
    {
        int c = QString::compare(a->evalStr(m), b->evalStr(m), Qt::CaseSensitive);
        if constexpr (O == Op::Eq) return c == 0;
        else if constexpr (O == Op::Ne) return c != 0;
        else if constexpr (O == Op::Lt) return c < 0;
        else if constexpr (O == Op::Le) return c <= 0;
        else if constexpr (O == Op::Gt) return c > 0;
        else return c >= 0;
    }
};

// Strings stop well before memory does: a script doubling a string in a loop gets an
// EOutOfMemory it can see instead of taking the program down.
inline void checkLength(Machine& m, qsizetype a, qsizetype b)
{
    // Lengths count UTF-16 units, and a result of exactly maxString still passes.
    if (a + b > m.maxString) m.raise(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory: string too long"));
}

// The parts evaluated left to right, each length checked as it comes, then joined into
// one string of the right size: appending one by one would copy the text so far each time
// the string outgrows its room.
struct JoinedParts {
    // Up to eight parts are held without a heap allocation for the list; longer joins move it to
    // the heap.
    QVarLengthArray<QString, 8> values;
    // Counts aBefore as well, so after evaluate it is the length of the finished text and not just
    // of the parts when a leading text was given.
    qsizetype total = 0;

    // aBefore: the length of a text the parts go after (-1: none, the first part leads).
    void evaluate(Machine& m, Expr* const* aParts, size_t aCount, qsizetype aBefore = -1)
    {
        total = std::max<qsizetype>(aBefore, 0);
        for (size_t i = 0; i < aCount; ++i) {
            QString p = aParts[i]->evalStr(m);
            // A first part with nothing before it is no growth, so it goes unchecked. With aBefore
            // 10 and parts of 3 and 4 characters the checks see 10 + 3 and then 13 + 4, and total
            // ends at 17.
            if (i > 0 || aBefore >= 0) checkLength(m, total, p.size());
            total += p.size();
            values.push_back(std::move(p));
        }
    }
    // Appended to aTarget; a part alone onto nothing is taken as it is (it shares its
    // text). A target with text grows by its own steps (sized exactly, a loop of appends
    // would copy every time).
    void appendTo(QString& aTarget) const
    {
        // The test is for null and not for empty: a target that is empty but not null goes on to
        // the loop below and is appended to.
        if (values.size() == 1 && aTarget.isNull()) {
            aTarget = values[0];
            return;
        }
        // For an empty target total is the full length to come, so one allocation is enough for
        // all the parts.
        if (aTarget.isEmpty()) aTarget.reserve(total);
        for (const QString& v : values) aTarget += v;
    }
};

// Gives its text in two ways: evalStr makes a new string, while appendTo writes the parts straight
// into a string of the caller, which spares a join when the text is just to be printed.
struct StrConcat : Expr {
    // Needs at least one part: evalStr reads the first joined value when the total is 0.
    std::vector<Expr*> parts;
    QString evalStr(Machine& m) override
    {
        // A lone part is passed through with no charge, since no new string is made. appendTo
        // keeps to this by charging from two parts on.
        if (parts.size() == 1) return parts[0]->evalStr(m);
        JoinedParts joined;
        joined.evaluate(m, parts.data(), parts.size());
        QString r;
        // Nothing to join: the first part as the appends would leave it (null or empty).
        if (joined.total == 0) {
            r = joined.values[0];
            for (qsizetype i = 1; i < joined.values.size(); ++i) r += joined.values[i];
        } else {
            joined.appendTo(r);
        }
        // A new string.
        m.charge(int64_t(r.size()) * 2);
        return r;
    }
    // Appends what evalStr gives, with the same checks and charge, each part read where it
    // is held or as it comes (a variable read now is what evalStr's copy would hold).
    void appendTo(Machine& m, QString& out)
    {
        // Counts this expression's own text and not what out already holds, so the length limit
        // strikes at the same point as in evalStr.
        qsizetype total = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            QString value;
            // Null means the part has no text held anywhere that can be pointed at. It is then
            // computed into value, which has to live until the append below.
            const QString* p = parts[i]->heldStr(m);
            if (!p) {
                value = parts[i]->evalStr(m);
                p = &value;
            }
            if (i > 0) checkLength(m, total, p->size());
            total += p->size();
            out.append(*p);
        }
        // Two for each character, as a QString character takes two bytes.
        if (parts.size() > 1) m.charge(int64_t(total) * 2);
    }
};

// A buffer of Machine::printBuffers for one print, emptied (its room kept) for it.
class PrintBuffer {
public:
    explicit PrintBuffer(Machine& m) : m_m(m)
    {
        // The buffers work as a stack: printBuffersInUse is both the number taken and the index of
        // the next one. With 2 in use out of 2 a third is added, so a print that runs while the
        // parts of another are evaluated gets a text of its own.
        if (m.printBuffersInUse == m.printBuffers.size()) m.printBuffers.push_back(std::make_unique<QString>());
        // The list holds pointers, so this address stays good when a nested print makes the list
        // grow.
        m_text = m.printBuffers[m.printBuffersInUse++].get();
        // Setting the size to 0 keeps the allocated room, which clear() would give up.
        m_text->resize(0);
    }
    // Also runs when an exception passes through, so the count stays right. Buffers must go back
    // in the reverse of the order they were taken in, which holds as long as this object is a
    // local variable. Room for more than 1048576 characters, two megabytes, is let go.
    ~PrintBuffer()
    {
        // A page of text is room worth keeping; a site's whole index is not.
        if (m_text->capacity() > (qsizetype(1) << 20)) *m_text = QString();
        --m_m.printBuffersInUse;
    }
    // A copy would lower the count a second time for the same buffer.
    PrintBuffer(const PrintBuffer&) = delete;
    PrintBuffer& operator=(const PrintBuffer&) = delete;
    QString& text() { return *m_text; }

private:
    Machine& m_m;
    QString* m_text;
};

struct CharToStr : Expr {
    Expr* a;
    // Keeps the low 16 bits and gives a string of length 1, for character 0 as well.
    QString evalStr(Machine& m) override { return QString(QChar(char16_t(a->evalInt(m)))); }
};

struct IntToReal : Expr {
    Expr* a;
    // Exact up to 2^53 in magnitude; larger integers are rounded to a double near them.
    double evalReal(Machine& m) override { return double(a->evalInt(m)); }
};

struct NegInt : Expr {
    Expr* a;
    // Negated as an unsigned value, so the smallest int64 wraps to itself instead of overflowing.
    int64_t evalInt(Machine& m) override { return int64_t(0 - uint64_t(a->evalInt(m))); }
};
struct NegReal : Expr {
    Expr* a;
    // Negation keeps the sign of zero: 0.0 becomes -0.0, where a subtraction from 0 would give
    // 0.0.
    double evalReal(Machine& m) override { return -a->evalReal(m); }
};
// Works on truth and not on bits: 1 becomes 0 here, while the flip in NotInt turns 1 into -2,
// which would still count as true.
struct NotBool : Expr {
    Expr* a;
    int64_t evalInt(Machine& m) override { return a->evalInt(m) ? 0 : 1; }
};
struct NotInt : Expr {
    Expr* a;
    int64_t evalInt(Machine& m) override { return ~a->evalInt(m); }
};
// The right side is not evaluated when the left one gives 0, so a test on the left can guard an
// index or a call on the right. IntBin with And evaluates both sides.
struct AndThen : Expr {
    Expr* a; Expr* b;
    int64_t evalInt(Machine& m) override { return a->evalInt(m) && b->evalInt(m); }
};
// The right side is evaluated just when the left one gives 0.
struct OrElse : Expr {
    Expr* a; Expr* b;
    int64_t evalInt(Machine& m) override { return a->evalInt(m) || b->evalInt(m); }
};
struct BoolXor : Expr {
    Expr* a; Expr* b;
    // Both sides are reduced to true or false first: 1 and 2 are both true and give 0, where a
    // bitwise xor would give 3.
    int64_t evalInt(Machine& m) override { return (a->evalInt(m) != 0) != (b->evalInt(m) != 0); }
};
// Narrows an ordinal to a type's width (typecasts such as Byte(x)).
struct WrapInt : Expr {
    Expr* a;
    // The width comes from this node's own type, the target of the cast, and not from the
    // operand's.
    int64_t evalInt(Machine& m) override { return wrapInt(type, a->evalInt(m)); }
};
struct Trunc : Expr {
    Expr* a;
    // False cuts toward zero, so -2.7 gives -2. True goes through nearbyint, which in the default
    // rounding mode sends halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    bool round = false;
    int64_t evalInt(Machine& m) override
    {
        double d = a->evalReal(m);
        // Converting a double that does not fit into an int64 is undefined in C++. The range ends
        // near 9.22e18, so the limit lies just inside it; infinities fail the same test.
        if (std::isnan(d) || std::fabs(d) > 9.2e18) m.raise(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
        return round ? int64_t(std::nearbyint(d)) : int64_t(d);
    }
};

// Identity of two objects (classes, routine values, nil) and of other heap values.
struct RefCmp : Expr {
    Expr* a; Expr* b;
    // False turns the node into the test for inequality.
    bool equal = true;
    int64_t evalInt(Machine& m) override
    {
        Value x = a->eval(m), y = b->eval(m);
        bool same = x.o.get() == y.o.get();
        // ProcValue makes a new ProcObj each time it is evaluated, so two values of one routine
        // have different addresses. They count as the same when the routine matches; their links
        // are not compared.
        if (!same && x.o && y.o) {
            auto* px = dynamic_cast<ProcObj*>(x.o.get());
            auto* py = dynamic_cast<ProcObj*>(y.o.get());
            if (px && py) same = px->routine == py->routine;
        }
        return same == equal;
    }
};

// Any value to a Variant and back.
struct ToVariant : Expr {
    Expr* a;
    Value eval(Machine& m) override
    {
        // The operand's static type picks the conversion, so the operand's value itself needs no
        // tag.
        const Type* t = a->type;
        switch (t->kind) {
        case TK::Variant: return a->eval(m);
        case TK::Bool: return Value::fromBool(a->evalInt(m));
        // A character turns into a string of length 1; FromVariant takes the first character on
        // the way back.
        case TK::Char: { Value v = Value::fromStr(QString(QChar(char16_t(a->evalInt(m))))); return v; }
        // An enum goes in as its number, and its type is not kept.
        case TK::Int: case TK::Enum: return Value::fromInt(a->evalInt(m));
        case TK::Real: return Value::fromReal(a->evalReal(m));
        case TK::Str: return Value::fromStr(a->evalStr(m));
        case TK::Nil: { Value v; v.k = VK::Null; return v; }
        case TK::Class: case TK::ClassRef: { Value v = a->eval(m); v.k = VK::Object; return v; }
        default: {
            // Whatever has no variant form of its own is boxed together with its static type,
            // which FromVariant compares before it opens the box.
            auto* box = new VariantObj;
            box->v = a->eval(m);
            box->type = a->type;
            Value v; v.o = Ref<Obj>(box); v.k = VK::Other;
            return v;
        }
        }
    }
};
struct FromVariant : Expr {
    Expr* a;
    int64_t evalInt(Machine& m) override
    {
        Value v = a->eval(m);
        // An empty text gives character 0, and a longer one its first character, so 'abc' gives
        // 'a'.
        if (type->kind == TK::Char) { QString s = variantToStr(m, v); return s.isEmpty() ? 0 : s[0].unicode(); }
        // Any non-zero number becomes 1, so a variant of 5 reads as true with the ordinal 1.
        if (type->kind == TK::Bool) return variantToInt(m, v) != 0;
        return variantToInt(m, v);
    }
    double evalReal(Machine& m) override { return variantToReal(m, a->eval(m)); }
    QString evalStr(Machine& m) override { return variantToStr(m, a->eval(m)); }
    Value eval(Machine& m) override
    {
        // Ordinals, reals and strings go through the typed methods above, which convert; the rest
        // has to match what the variant holds.
        switch (cat) {
        case Cat::Int: { Value v; v.i = evalInt(m); return v; }
        case Cat::Real: { Value v; v.d = evalReal(m); return v; }
        case Cat::Str: { Value v; v.s = evalStr(m); return v; }
        default: {
            Value v = a->eval(m);
            if (v.k == VK::Other) {
                auto* box = static_cast<VariantObj*>(v.o.get());
                // Types are compared by address, so the box opens for the same Type object and not
                // for one that is merely built alike. With another type the value runs on to the
                // raise at the end.
                if (box->type == type) return box->v;
            }
            // Takes off the Object tag that ToVariant put on, as ordinary object cells go without
            // it.
            if (v.k == VK::Object && (type->kind == TK::Class || type->kind == TK::ClassRef)) { v.k = VK::Empty; return v; }
            // A null or unset variant is no error here; it gives the default value of the target
            // type.
            if (v.k == VK::Null || v.k == VK::Empty) return defaultValue(type);
            m.raise(QStringLiteral("EVariantError"), QStringLiteral("Invalid variant type conversion"));
        }
        }
    }
};
Value variantBinary(Machine& m, Op op, const Value& a, const Value& b);
struct VariantBin : Expr {
    Expr* a; Expr* b; Op op;
    Value eval(Machine& m) override { return variantBinary(m, op, a->eval(m), b->eval(m)); }
    // Used where an ordinal is wanted, such as the condition of an if: reads i of the result as it
    // is, with no conversion.
    int64_t evalInt(Machine& m) override { return eval(m).i; }
};

// ---- indexing and fields --------------------------------------------------------------

struct StrIndex : Expr {
    Expr* s; Expr* idx;
    int64_t evalInt(Machine& m) override
    {
        // The index comes first because evaluating it may run script code that changes the string;
        // the reference taken below is then up to date and stays good until it is read.
        int64_t i = idx->evalInt(m);
        if (s->assignable()) {
            const QString& str = s->ref(m)->s;
            // Strings count from 1: in a text of 3 characters the indices 1 to 3 are good, while 0
            // and 4 raise.
            if (i < 1 || i > str.size()) m.raise(QStringLiteral("ERangeError"), QStringLiteral("Range check error"));
            return str[int(i - 1)].unicode();
        }
        QString str = s->evalStr(m);
        if (i < 1 || i > str.size()) m.raise(QStringLiteral("ERangeError"), QStringLiteral("Range check error"));
        return str[int(i - 1)].unicode();
    }
};

struct ArrayIndex : Expr {
    Expr* arr; Expr* idx;
    // The index of the first element: with lo 5, index 7 picks item 2.
    int64_t lo = 0;
    Value holder;  // not used for storage; arrays are always reached by reference
    // When the array is a temporary result, tmp is what keeps it alive. An element pointer leads
    // into it, so the caller's tmp has to outlive the use of that pointer.
    ArrayObj* array(Machine& m, Value& tmp)
    {
        if (arr->assignable()) return static_cast<ArrayObj*>(arr->ref(m)->o.get());
        tmp = arr->eval(m);
        return static_cast<ArrayObj*>(tmp.o.get());
    }
    Value* element(Machine& m, Value& tmp)
    {
        // Evaluated before the array is fetched, since code in the index may assign or resize that
        // array.
        int64_t i = idx->evalInt(m) - lo;
        ArrayObj* a = array(m, tmp);
        // An array that was never set counts as empty, so any index raises.
        if (!a || i < 0 || size_t(i) >= a->items.size())
            m.raise(QStringLiteral("ERangeError"), QStringLiteral("Range check error"));
        return &a->items[size_t(i)];
    }
    Value* ref(Machine& m) override
    {
        Value tmp;
        Value* v = element(m, tmp);
        // A temporary array (a function result) dies here: its elements are read-only.
        return tmp.o ? nullptr : v;
    }
    int64_t evalInt(Machine& m) override { Value t; return element(m, t)->i; }
    double evalReal(Machine& m) override { Value t; return element(m, t)->d; }
    QString evalStr(Machine& m) override { Value t; return element(m, t)->s; }
    Value eval(Machine& m) override { Value t; return *element(m, t); }
    bool assignable() const override { return arr->assignable(); }
};

// A record is held as an ArrayObj with one item for each field, so reading a field means taking
// the item at a fixed index.
struct FieldExpr : Expr {
    Expr* rec;
    int index = 0;
    Value* field(Machine& m, Value& tmp)
    {
        ArrayObj* r;
        if (rec->assignable()) r = static_cast<ArrayObj*>(rec->ref(m)->o.get());
        else { tmp = rec->eval(m); r = static_cast<ArrayObj*>(tmp.o.get()); }
        // Relies on the record cell already holding its object and on index fitting the record's
        // type.
        return &r->items[size_t(index)];
    }
    // Null for a field of a temporary record, such as a function result, which tells assignments
    // and var arguments that there is nothing lasting to write to.
    Value* ref(Machine& m) override { Value t; Value* v = field(m, t); return t.o ? nullptr : v; }
    int64_t evalInt(Machine& m) override { Value t; return field(m, t)->i; }
    double evalReal(Machine& m) override { Value t; return field(m, t)->d; }
    QString evalStr(Machine& m) override { Value t; return field(m, t)->s; }
    Value eval(Machine& m) override { Value t; return *field(m, t); }
    bool assignable() const override { return rec->assignable(); }
};

// ---- sets and array constructors ------------------------------------------------------

struct SetCons : Expr {
    // A null hi stands for a single member instead of a range.
    struct Item { Expr* lo; Expr* hi; };
    std::vector<Item> items;
    Value eval(Machine& m) override
    {
        auto* s = new SetObj;
        // Handed to a Ref before the items are evaluated, so an exception from one of them does
        // not leave the set behind.
        Value v; v.o = Ref<Obj>(s);
        for (const Item& it : items) {
            int64_t a = it.lo->evalInt(m), b = it.hi ? it.hi->evalInt(m) : a;
            // Members outside 0 to 255 are left out without an error: 250..300 sets 250 to 255,
            // and a range whose end lies below its start adds nothing.
            for (int64_t x = std::max<int64_t>(a, 0); x <= b && x < 256; ++x) s->bits.set(size_t(x));
        }
        return v;
    }
};
struct InSet : Expr {
    Expr* elem; Expr* set;
    int64_t evalInt(Machine& m) override
    {
        int64_t e = elem->evalInt(m);
        Value s = set->eval(m);
        // An element outside 0 to 255 is simply not in the set, and an unset cell counts as the
        // empty set. The range test has to come first, as bitset::test throws beyond its size.
        return e >= 0 && e < 256 && s.o && static_cast<SetObj*>(s.o.get())->bits.test(size_t(e));
    }
};
struct SetBin : Expr {
    Expr* a; Expr* b; Op op;
    Value eval(Machine& m) override
    {
        Value x = a->eval(m), y = b->eval(m);
        // An unset operand counts as the empty set. The bits are copied, so the operands stay as
        // they were.
        std::bitset<256> p = x.o ? static_cast<SetObj*>(x.o.get())->bits : std::bitset<256>();
        std::bitset<256> q = y.o ? static_cast<SetObj*>(y.o.get())->bits : std::bitset<256>();
        auto* r = new SetObj;
        Value v; v.o = Ref<Obj>(r);
        // Add is the union, Sub the difference and any other operator the intersection: {1, 2} and
        // {2, 3} give {1, 2, 3}, {1} and {2}.
        if (op == Op::Add) r->bits = p | q;
        else if (op == Op::Sub) r->bits = p & ~q;
        else r->bits = p & q;
        return v;
    }
};
struct SetCmp : Expr {
    Expr* a; Expr* b; Op op;
    int64_t evalInt(Machine& m) override
    {
        Value x = a->eval(m), y = b->eval(m);
        std::bitset<256> p = x.o ? static_cast<SetObj*>(x.o.get())->bits : std::bitset<256>();
        std::bitset<256> q = y.o ? static_cast<SetObj*>(y.o.get())->bits : std::bitset<256>();
        switch (op) {
        case Op::Eq: return p == q;
        case Op::Ne: return p != q;
        // p lies within q when nothing is left of p once the members of q are taken out, so {1} <=
        // {1, 2} holds. The default case is the same test the other way round.
        case Op::Le: return (p & ~q).none();
        default: return (q & ~p).none();
        }
    }
};
// [a, b, c] passed as an open array (typed) or an array of const (tagged elements).
struct ArrayCons : Expr {
    std::vector<Expr*> items;
    Value eval(Machine& m) override
    {
        auto* a = new ArrayObj;
        Value v; v.o = Ref<Obj>(a);
        a->items.reserve(items.size());
        // Elements go in just as their nodes give them; for an array of const the nodes must
        // already deliver tagged values.
        for (Expr* e : items) a->items.push_back(e->eval(m));
        return v;
    }
};

// A record constant (X: 1; Y: 2): fields not named get their default value.
struct RecordCons : Expr {
    // One entry for each field of the record type, in the type's order; null marks a field the
    // constant does not name.
    std::vector<Expr*> fields;
    Value eval(Machine& m) override
    {
        auto* r = new ArrayObj;
        Value v; v.o = Ref<Obj>(r);
        r->items.reserve(fields.size());
        for (size_t i = 0; i < fields.size(); ++i)
            r->items.push_back(fields[i] ? copyValue(fields[i]->eval(m), type->fields[i].type) : defaultValue(type->fields[i].type));
        return v;
    }
};

// ---- calls ----------------------------------------------------------------------------

// Slots of a frame built on the native stack, destroyed however the call ends.
struct SlotGuard {
    Value* cells; int n;
    // The cells come as raw stack memory, so each Value has to be constructed in place before an
    // argument is stored in it.
    SlotGuard(Value* s, int count) : cells(s), n(count) { for (int i = 0; i < n; ++i) new (cells + i) Value(); }
    // Placement new has no automatic counterpart, so strings and object references in the cells
    // are let go here, also when a call raises.
    ~SlotGuard() { for (int i = 0; i < n; ++i) cells[i].~Value(); }
};

struct Arg {
    Expr* e = nullptr;
    Param::Mode mode = Param::ByValue;
    bool copy = false;      // records and static arrays passed by value
};

// Fills one freshly built cell for a call. Var and out arguments store the address of the caller's
// cell, which a ByRef VarExpr follows later; other arguments fill the member of their category,
// and objects are shared with the source unless copy is set.
inline void evalArg(Machine& m, const Arg& a, Value& into)
{
    if (a.mode == Param::Var || a.mode == Param::Out) {
        into.ref = a.e->ref(m);
        // ref gives null for something without a lasting cell, such as an element of a function
        // result.
        if (!into.ref) m.raise(QStringLiteral("Exception"), QStringLiteral("Variable required"));
        return;
    }
    switch (a.e->cat) {
    case Cat::Int: into.i = a.e->evalInt(m); break;
    case Cat::Real: into.d = a.e->evalReal(m); break;
    case Cat::Str: into.s = a.e->evalStr(m); break;
    default: into = a.copy ? copyValue(a.e->eval(m), a.e->type) : a.e->eval(m); break;
    }
}

struct ScriptCall : Expr {
    Routine* r = nullptr;
    std::vector<Arg> args;
    Value eval(Machine& m) override
    {
        // Memory from alloca lives until this function returns, so it has to be taken here and not
        // in a helper.
        Value* cells = static_cast<Value*>(alloca(sizeof(Value) * size_t(r->nslots)));
        // Builds all slots and not just the parameters, before any argument is evaluated: an
        // argument that raises then finds every cell ready to be destroyed.
        SlotGuard g(cells, r->nslots);
        // m.frame is still the caller's frame here, so the arguments see the caller's variables.
        // paramSlots maps an argument's position to its cell.
        for (size_t i = 0; i < args.size(); ++i) evalArg(m, args[i], cells[r->paramSlots[i]]);
        // Finds the frame the routine is nested in, the nearest with a lower level: when one level
        // 2 routine calls another, the caller's own frame is passed over and the level 1 frame
        // around both becomes the link. Null means there is no enclosing frame.
        Frame* link = m.frame;
        while (link && link->level >= r->level) link = link->up;
        return invokeRoutine(m, r, link, cells, -1);
    }
    int64_t evalInt(Machine& m) override { return eval(m).i; }
    double evalReal(Machine& m) override { return eval(m).d; }
    // The result is a temporary, so its text can be moved out instead of shared.
    QString evalStr(Machine& m) override { return std::move(eval(m).s); }
};

Value callHost(Machine& m, const HostFn& fn, Value* args, int argc, const std::vector<Param>* params, Value* self,
               ClassInfo* cls, const HostCall::TextPieces* pieces = nullptr);

struct HostRoutineCall : Expr {
    const HostFn* fn = nullptr;
    const std::vector<Param>* params = nullptr;
    std::vector<Arg> args;
    Value eval(Machine& m) override
    {
        int n = int(args.size());
        // Asks for at least one cell, so that alloca is not called with a size of zero; the guard
        // still builds just n.
        Value* vals = static_cast<Value*>(alloca(sizeof(Value) * size_t(n ? n : 1)));
        SlotGuard g(vals, n);
        for (int i = 0; i < n; ++i) evalArg(m, args[size_t(i)], vals[i]);
        // No self and no class are passed, since this is a plain routine and not a method.
        return callHost(m, *fn, vals, n, params, nullptr, nullptr);
    }
    int64_t evalInt(Machine& m) override { return eval(m).i; }
    double evalReal(Machine& m) override { return eval(m).d; }
    QString evalStr(Machine& m) override { return std::move(eval(m).s); }
};

// A method, property read or constructor of a host class.
struct MethodCall : Expr {
    Expr* self = nullptr;          // the instance, or a class reference for class methods
    bool onClass = false;          // self is a class reference value
    ClassInfo* staticClass = nullptr;
    const HostMethod* method = nullptr;
    const HostProperty* prop = nullptr;
    std::vector<Arg> args;
    // The plain evaluation is the same call with no receiver for pieces.
    Value eval(Machine& m) override { return evalPieces(m, nullptr); }
    // The call, its string result perhaps handed on in pieces (see HostCall::textPieces).
    Value evalPieces(Machine& m, const HostCall::TextPieces* pieces);
    int64_t evalInt(Machine& m) override { return eval(m).i; }
    double evalReal(Machine& m) override { return eval(m).d; }
    QString evalStr(Machine& m) override { return std::move(eval(m).s); }
};

// A call through a routine value (a procedural variable).
struct ProcVarCall : Expr {
    Expr* proc = nullptr;
    std::vector<Arg> args;
    Value eval(Machine& m) override;
    int64_t evalInt(Machine& m) override { return eval(m).i; }
    double evalReal(Machine& m) override { return eval(m).d; }
    QString evalStr(Machine& m) override { return std::move(eval(m).s); }
};

struct ProcValue : Expr {
    Routine* r = nullptr;
    Value eval(Machine& m) override
    {
        auto* p = new ProcObj;
        p->routine = r;
        // The same search as in ScriptCall, but made when the value is created: the link records
        // the frames around this spot and not those around a later call.
        Frame* link = m.frame;
        while (link && link->level >= r->level) link = link->up;
        p->link = link;
        Value v; v.o = Ref<Obj>(p);
        return v;
    }
};

struct ClassRefConst : Expr {
    ClassInfo* cls = nullptr;
    Value eval(Machine&) override
    {
        // A class reference is held as a null instance pointer with the class in `i`.
        Value v; v.i = int64_t(reinterpret_cast<intptr_t>(cls));
        return v;
    }
};

struct IsExpr : Expr {
    Expr* a; Expr* clsExpr; ClassInfo* cls = nullptr;
    int64_t evalInt(Machine& m) override
    {
        Value v = a->eval(m);
        auto* inst = static_cast<Instance*>(v.o.get());
        // nil is an instance of no class, so the test gives false for it instead of raising.
        return inst && inst->cls->inheritsFrom(cls);
    }
};
struct AsExpr : Expr {
    Expr* a; ClassInfo* cls = nullptr;
    Value eval(Machine& m) override
    {
        Value v = a->eval(m);
        // A Pointer may hold a routine value as well as an instance.
        auto* inst = dynamic_cast<Instance*>(v.o.get());
        // nil passes a cast to any class unchanged. What raises is an object that is no Instance
        // at all, or one whose class does not inherit from cls.
        if (v.o && (!inst || !inst->cls->inheritsFrom(cls))) m.raise(QStringLiteral("EInvalidCast"), QStringLiteral("Invalid class typecast"));
        return v;
    }
};

// Intrinsic routines of the language (Length, Copy, Pos, Ord, ...).
struct Intrinsic : Expr {
    using Fn = Value (*)(Machine&, Intrinsic&);
    // Receives the whole node and not evaluated arguments, so an intrinsic can choose to take the
    // reference of an argument instead of its value.
    Fn fn = nullptr;
    std::vector<Expr*> args;
    const Type* argType = nullptr;
    Value eval(Machine& m) override { return fn(m, *this); }
    int64_t evalInt(Machine& m) override { return fn(m, *this).i; }
    double evalReal(Machine& m) override { return fn(m, *this).d; }
    QString evalStr(Machine& m) override { return std::move(fn(m, *this).s); }
};

// ---- statements -----------------------------------------------------------------------

struct Block : Stmt {
    std::vector<Stmt*> list;
    Flow exec(Machine& m) override
    {
        for (Stmt* s : list) {
            Flow f = runStmt(s, m);
            // The first statement that does not end normally stops the block, and its Flow goes up
            // unchanged: a loop takes Break, while Exit is passed on by loops as well.
            if (f != Flow::Normal) return f;
        }
        return Flow::Normal;
    }
};

struct ExprStmt : Stmt {
    Expr* e;
    Flow exec(Machine& m) override { e->eval(m); return Flow::Normal; }
};

// A short way for an ordinal in a known slot, without the virtual call to ref. Anything but Global
// is taken as a slot of the running frame, so Outer variables and by-reference parameters need
// AssignInt.
template <Where W>
struct AssignIntVar : Stmt {
    int slot; Expr* src; const Type* t;
    Flow exec(Machine& m) override
    {
        int64_t v = wrapInt(t, src->evalInt(m));
        if constexpr (W == Where::Global) m.globals[slot].i = v;
        else m.frame->cells[slot].i = v;
        return Flow::Normal;
    }
};

struct AssignInt : Stmt {
    Expr* dst; Expr* src; const Type* t;
    Flow exec(Machine& m) override
    {
        // The value is computed before the target is looked up: the source may run script code
        // that resizes an array, which would leave a cell address taken earlier dangling.
        // AssignReal, AssignStr and AssignValue keep the same order.
        int64_t v = wrapInt(t, src->evalInt(m));
        Value* r = dst->ref(m);
        if (!r) m.raise(QStringLiteral("Exception"), QStringLiteral("Variable required"));
        r->i = v;
        return Flow::Normal;
    }
};
struct AssignReal : Stmt {
    Expr* dst; Expr* src;
    Flow exec(Machine& m) override
    {
        double v = src->evalReal(m);
        Value* r = dst->ref(m);
        if (!r) m.raise(QStringLiteral("Exception"), QStringLiteral("Variable required"));
        r->d = v;
        return Flow::Normal;
    }
};
struct AssignStr : Stmt {
    Expr* dst; Expr* src;
    Flow exec(Machine& m) override
    {
        QString v = src->evalStr(m);
        Value* r = dst->ref(m);
        if (!r) m.raise(QStringLiteral("Exception"), QStringLiteral("Variable required"));
        r->s = std::move(v);
        return Flow::Normal;
    }
};
// s := s + a + b ...: appends in place instead of copying s each time.
struct AppendStr : Stmt {
    Expr* dst; std::vector<Expr*> parts;
    Flow exec(Machine& m) override
    {
        // All parts are read before the target is touched, so in s := s + s + 'x' the second s
        // still gives the old text.
        JoinedParts joined;
        joined.evaluate(m, parts.data(), parts.size());
        QString& target = dst->ref(m)->s;
        // evaluate was given no leading length, so the sum with the target is checked here. As for
        // the charge, a target of 100 characters and two parts of 10 in total cost 2 * 20 = 40
        // when the target owns its text alone, and 2 * (20 + 100) = 240 when it is shared.
        checkLength(m, target.size(), joined.total);
        // The growth, the parts joined into a new string, and a shared target's copy.
        m.charge(2 * (int64_t(joined.total) * (parts.size() > 1 ? 2 : 1) + (target.isDetached() ? 0 : int64_t(target.size()))));
        joined.appendTo(target);
        return Flow::Normal;
    }
};
// s := s + ... where script code runs while the parts are evaluated: s is read first, as the
// expression reads it. When s still holds that same text afterwards (the same characters
// in the same place: the copy kept here stops any other text from taking it), the parts
// go onto s in place instead of into a copy of it, so a loop building a string this way
// stays linear; otherwise s gets the old text and the parts.
struct AppendStrAfterCalls : Stmt {
    Expr* dst; std::vector<Expr*> parts;
    Flow exec(Machine& m) override
    {
        // Shares the text, so no characters are copied, and a write to s in the meantime moves s
        // to a text of its own and leaves this one as it was.
        QString old = dst->ref(m)->s;
        JoinedParts joined;
        joined.evaluate(m, parts.data(), parts.size(), old.size());
        // Looked up again, since the code that ran may have moved the cell.
        QString& target = dst->ref(m)->s;
        // total counts the old text here, so 100 old characters and 10 new ones are charged as
        // 220, whichever branch follows.
        m.charge(int64_t(joined.total) * 2);
        if (target.constData() == old.constData() && target.size() == old.size()) {
            // Gives up the second hold on the text before appending; with it still there, the
            // append would copy the whole text first.
            old = QString();
            joined.appendTo(target);
        } else {
            // s was changed while the parts were evaluated. The result is still the text read
            // first plus the parts, so that change is overwritten.
            QString r = old;
            joined.appendTo(r);
            target = std::move(r);
        }
        return Flow::Normal;
    }
};
struct AssignValue : Stmt {
    // With copy set the target gets a value from copyValue; without it both sides refer to the
    // same object.
    Expr* dst; Expr* src; bool copy = false;
    Flow exec(Machine& m) override
    {
        Value v = copy ? copyValue(src->eval(m), src->type) : src->eval(m);
        Value* r = dst->ref(m);
        if (!r) m.raise(QStringLiteral("Exception"), QStringLiteral("Variable required"));
        *r = std::move(v);
        return Flow::Normal;
    }
};
struct AssignStrChar : Stmt {
    Expr* str; Expr* idx; Expr* src;
    Flow exec(Machine& m) override
    {
        int64_t i = idx->evalInt(m);
        int64_t c = src->evalInt(m);
        QString& s = str->ref(m)->s;
        if (i < 1 || i > s.size()) m.raise(QStringLiteral("ERangeError"), QStringLiteral("Range check error"));
        // Writing through the index first separates a shared text, so other strings that share it
        // keep their old character. Just the low 16 bits of c are used.
        s[int(i - 1)] = QChar(char16_t(c));
        return Flow::Normal;
    }
};
struct AssignHostVar : Stmt {
    HostVariable* hv; Expr* src;
    Flow exec(Machine& m) override
    {
        // Tested before the source is evaluated, so a refused assignment has no side effects.
        if (!hv->setter) m.raise(QStringLiteral("Exception"), QStringLiteral("Cannot assign to a read-only variable"));
        hv->setter(src->eval(m));
        return Flow::Normal;
    }
};
struct PropSet : Stmt {
    Expr* self; const HostProperty* prop; std::vector<Arg> index; Expr* src;
    Flow exec(Machine& m) override;
};

struct IfStmt : Stmt {
    Expr* cond; Stmt* then = nullptr; Stmt* otherwise = nullptr;
    Flow exec(Machine& m) override
    {
        // A null branch stands for an empty one and ends normally; a Break or Exit from a branch
        // goes up unchanged.
        if (cond->evalInt(m)) return then ? runStmt(then, m) : Flow::Normal;
        return otherwise ? runStmt(otherwise, m) : Flow::Normal;
    }
};

struct WhileStmt : Stmt {
    Expr* cond; Stmt* body = nullptr;
    Flow exec(Machine& m) override
    {
        while (cond->evalInt(m)) {
            // Comes before the test for an empty body, so an endless loop without a body still
            // reaches it in each round.
            m.checkStop();
            if (!body) continue;
            Flow f = runStmt(body, m);
            // Break belongs to the innermost loop and ends here, so the loop itself ends normally.
            // Exit is passed on, and any other Flow starts the next round.
            if (f == Flow::Break) break;
            if (f == Flow::Exit) return f;
        }
        return Flow::Normal;
    }
};

struct RepeatStmt : Stmt {
    Block* body; Expr* cond;
    Flow exec(Machine& m) override
    {
        for (;;) {
            m.checkStop();
            Flow f = body->exec(m);
            if (f == Flow::Break) break;
            if (f == Flow::Exit) return f;
            // Tested after the body, so the body runs at least once. True ends the loop, the
            // reverse of WhileStmt.
            if (cond->evalInt(m)) break;
        }
        return Flow::Normal;
    }
};

struct ForStmt : Stmt {
    Expr* var; Expr* from; Expr* to; bool down = false; Stmt* body = nullptr;
    Flow exec(Machine& m) override
    {
        // Both bounds are read once, so a change to the end value inside the body does not alter
        // the number of rounds.
        int64_t a = from->evalInt(m), b = to->evalInt(m);
        // The address is kept for the whole loop, so the variable's cell must not move while the
        // body runs.
        Value* v = var->ref(m);
        // An empty range leaves the variable as it was.
        if (down ? a < b : a > b) return Flow::Normal;
        for (int64_t i = a;; down ? --i : ++i) {
            // The loop counts in i and writes it to the variable in each round, so a value the
            // body stores there does not change the count.
            v->i = i;
            m.checkStop();
            if (body) {
                Flow f = runStmt(body, m);
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
            }
            // Tested before the step and not in the loop head: with b at the largest int64 the
            // test i <= b could not fail and the step would overflow. For 1 to 3 the body runs
            // three times and the variable is left at 3.
            if (i == b) break;
        }
        return Flow::Normal;
    }
};

struct ForInStmt : Stmt {
    Expr* var; Expr* coll; Stmt* body = nullptr; const Type* elemType = nullptr; int kind = 0; // 0 array, 1 string, 2 set
    Flow exec(Machine& m) override
    {
        // Evaluated once; c keeps an array or set alive even if the body assigns something else to
        // the variable it came from.
        Value c = coll->eval(m);
        Value* v = var->ref(m);
        // Runs the body for one element and returns 0 to go on, 1 for Break and 2 for Exit, as a
        // lambda cannot leave the loop around it.
        auto step = [&]() -> int {
            m.checkStop();
            if (!body) return 0;
            Flow f = runStmt(body, m);
            if (f == Flow::Break) return 1;
            if (f == Flow::Exit) return 2;
            return 0;
        };
        if (kind == 1) {
            QString s = c.s;
            for (QChar ch : s) { v->i = ch.unicode(); int r = step(); if (r == 1) break; if (r == 2) return Flow::Exit; }
        } else if (kind == 2) {
            // Works on a copy of the bits, so the body may change the set without disturbing the
            // walk. Members come in rising order.
            std::bitset<256> bits = c.o ? static_cast<SetObj*>(c.o.get())->bits : std::bitset<256>();
            for (int i = 0; i < 256; ++i) {
                if (!bits.test(size_t(i))) continue;
                v->i = i; int r = step(); if (r == 1) break; if (r == 2) return Flow::Exit;
            }
        } else if (c.o) {
            auto* a = static_cast<ArrayObj*>(c.o.get());
            // The size is read again in each round and elements are reached by index, so the walk
            // follows if the body changes the length of this array.
            for (size_t i = 0; i < a->items.size(); ++i) {
                *v = copyValue(a->items[i], elemType);
                int r = step(); if (r == 1) break; if (r == 2) return Flow::Exit;
            }
        }
        return Flow::Normal;
    }
};

struct CaseStmt : Stmt {
    // lo and hi are both included, and a single value has them equal. s is compared just in string
    // cases.
    struct Label { int64_t lo, hi; QString s; };
    struct Branch { std::vector<Label> labels; Stmt* body; };
    Expr* sel; bool isString = false;
    std::vector<Branch> branches; Stmt* otherwise = nullptr;
    Flow exec(Machine& m) override
    {
        if (isString) {
            // Compared exactly, with upper and lower case kept apart.
            QString v = sel->evalStr(m);
            for (Branch& b : branches)
                for (Label& l : b.labels)
                    if (l.s == v) return b.body ? runStmt(b.body, m) : Flow::Normal;
        } else {
            // The first label that fits decides and no other branch runs: with 1..5 in one branch
            // and 3 in a later one, the value 3 takes the earlier.
            int64_t v = sel->evalInt(m);
            for (Branch& b : branches)
                for (Label& l : b.labels)
                    if (v >= l.lo && v <= l.hi) return b.body ? runStmt(b.body, m) : Flow::Normal;
        }
        return otherwise ? runStmt(otherwise, m) : Flow::Normal;
    }
};

// Does nothing but return its fixed Flow, which blocks and if statements pass up to whoever acts
// on it.
struct FlowStmt : Stmt {
    Flow f;
    explicit FlowStmt(Flow fl) : f(fl) {}
    Flow exec(Machine&) override { return f; }
};
// Exit(value): sets Result, then leaves.
struct ExitValue : Stmt {
    Stmt* assign;
    Flow exec(Machine& m) override { assign->exec(m); return Flow::Exit; }
};

struct TryExcept : Stmt {
    struct Handler { ClassInfo* cls = nullptr; int slot = -1; Stmt* body = nullptr; };
    Block* body; std::vector<Handler> handlers; Stmt* otherwise = nullptr; bool bare = false;
    Flow exec(Machine& m) override;
};
struct TryFinally : Stmt {
    Block* body; Block* fin;
    Flow exec(Machine& m) override
    {
        Flow f;
        try {
            // Break and Exit are return values and not C++ exceptions, so they arrive here as f
            // and the finally part still runs.
            f = body->exec(m);
        } catch (...) {
            // The Flow of the finally part is dropped here and the first exception goes on; an
            // exception raised inside fin takes its place.
            fin->exec(m);
            throw;
        }
        Flow g = fin->exec(m);
        // A Break or Exit from the finally part outranks the one from the body.
        return g != Flow::Normal ? g : f;
    }
};
struct RaiseStmt : Stmt {
    Expr* e = nullptr;   // null: re-raise the exception being handled
    Flow exec(Machine& m) override;
};

struct WriteStmt : Stmt {
    struct Item { Expr* e; Expr* width = nullptr; Expr* decimals = nullptr; };
    std::vector<Item> items; bool newline = false;
    // One string printed as it stands (set by prepare): the pages of a site are printed
    // so, mostly as joined parts, which then go straight into a print buffer.
    Expr* text = nullptr;
    StrConcat* joined = nullptr;
    // A host method's result, which the host may hand on in pieces (a site's search index
    // is tens of MB: it then never stands whole in memory).
    MethodCall* pieced = nullptr;
    // Picks the printing path once, from the node types. It reads items and newline, so both must
    // be set before; if it has not run, the three pointers are null and exec takes the general
    // path.
    void prepare()
    {
        text = nullptr;
        joined = nullptr;
        pieced = nullptr;
        if (items.size() != 1 || items[0].width || items[0].decimals) return;
        Expr* e = items[0].e;
        if (e->type->kind != TK::Str || e->cat != Cat::Str) return;
        text = e;
        joined = dynamic_cast<StrConcat*>(e);
        // The path for pieces prints no line end, so a statement with newline must not take it.
        if (auto* call = dynamic_cast<MethodCall*>(e); call && !newline && call->method && !call->prop && !call->method->isConstructor)
            pieced = call;
    }
    Flow exec(Machine& m) override
    {
        if (pieced) {
            // Tells a host that printed its text in pieces from one that returned it whole.
            bool handed = false;
            const HostCall::TextPieces pieces = [&](const QString& aPiece) {
                handed = true;
                m.print(aPiece);
            };
            const Value v = pieced->evalPieces(m, &pieces);
            // With no piece handed on, the text is in v.s and is printed even when empty. After
            // pieces, v.s is printed just when it holds something more.
            if (!handed || !v.s.isEmpty()) m.print(v.s);
            return Flow::Normal;
        }
        if (text) {
            // One text and no line end: it can go out from where it is held, without a buffer.
            if (!joined && !newline) {
                if (const QString* held = text->heldStr(m)) m.print(*held);
                else m.print(text->evalStr(m));
                return Flow::Normal;
            }
            // Gathers the text and the line end for a single print call. It is taken before the
            // parts are evaluated, since a function called in them may print and then needs the
            // next buffer.
            PrintBuffer buffer(m);
            if (joined) joined->appendTo(m, buffer.text());
            else if (const QString* held = text->heldStr(m)) buffer.text() += *held;
            else buffer.text() += text->evalStr(m);
            if (newline) buffer.text() += m.lineEnding;
            m.print(buffer.text());
            return Flow::Normal;
        }
        // The whole line is built before anything goes out: if a later item raises, nothing of the
        // line is printed, and text printed by a function called in an item comes out ahead of it.
        QString out;
        for (Item& it : items) {
            // -1 says that no width was given, and the same holds for the decimals. Both are
            // evaluated before the item's value.
            int w = it.width ? int(it.width->evalInt(m)) : -1;
            int d = it.decimals ? int(it.decimals->evalInt(m)) : -1;
            out += writeText(it.e->eval(m), it.e->type, w, d);
        }
        if (newline) out += m.lineEnding;
        m.print(out);
        return Flow::Normal;
    }
};
// A piece of page text printed as it stands.
struct PrintText : Stmt {
    QString text;
    Flow exec(Machine& m) override { m.print(text); return Flow::Normal; }
};

struct IncDec : Stmt {
    Expr* var; Expr* delta = nullptr; bool dec = false; const Type* t;
    Flow exec(Machine& m) override
    {
        // Computed before the cell is looked up, as in the assignments. Without a delta the step
        // is 1.
        int64_t d = delta ? delta->evalInt(m) : 1;
        Value* r = var->ref(m);
        // The step is made on unsigned values, so passing the 64-bit range wraps instead of being
        // undefined, and the result is then narrowed to t as an assignment would do.
        r->i = wrapInt(t, dec ? int64_t(uint64_t(r->i) - uint64_t(d)) : int64_t(uint64_t(r->i) + uint64_t(d)));
        return Flow::Normal;
    }
};

} // namespace mlr::script
