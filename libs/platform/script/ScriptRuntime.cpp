// The evaluator's out-of-line parts: calls, exceptions, variants, text conversions and the
// intrinsic routines.

#include "libs/platform/script/ScriptIntrinsics.h"

#include "libs/common/MlrFormatDateTime.h"

#include <cmath>
#include <unordered_set>
#include <cstdio>

namespace mlr::script {

// ---- values -------------------------------------------------------------------------------

Value defaultValue(const Type* t)
{
    // Records and arrays are built recursively, so a record that holds an array of records comes
    // out complete. Both use an ArrayObj; a record has one item per field, in the order of
    // t->fields, and copyValue relies on that order. Other kinds keep the default-constructed
    // Value.
    Value v;
    if (t->kind == TK::Record) {
        auto* r = new ArrayObj;
        r->items.reserve(t->fields.size());
        for (const Field& f : t->fields) r->items.push_back(defaultValue(f.type));
        v.o = Ref<Obj>(r);
    } else if (t->kind == TK::Array) {
        auto* a = new ArrayObj;
        // Both bounds are inclusive: an array from 3 to 7 gets 7 - 3 + 1 = 5 items.
        size_t n = size_t(t->hi - t->lo + 1);
        a->items.reserve(n);
        for (size_t i = 0; i < n; ++i) a->items.push_back(defaultValue(t->elem));
        v.o = Ref<Obj>(a);
    }
    return v;
}

Value copyValue(const Value& v, const Type* t)
{
    // A type that is no value aggregate, or a null object, goes back with its reference shared.
    // The same test applies to the items in the recursion, so nested aggregates are duplicated
    // while items of other types go on sharing their object.
    if (!t->isValueAggregate() || !v.o) return v;
    auto* src = static_cast<ArrayObj*>(v.o.get());
    auto* a = new ArrayObj;
    a->items.reserve(src->items.size());
    for (size_t i = 0; i < src->items.size(); ++i) {
        // The fields of a record differ in type, so the type is picked by position; array items
        // share one element type.
        const Type* et = t->kind == TK::Record ? t->fields[i].type : t->elem;
        a->items.push_back(copyValue(src->items[i], et));
    }
    Value r;
    r.o = Ref<Obj>(a);
    return r;
}

// ---- exceptions ---------------------------------------------------------------------------

static Ref<Instance> makeInstance(Library::Impl* lib, ClassInfo* cls)
{
    // The nearest class up the parent chain that has a factory creates the object, but it is
    // handed the class first asked for, so a descendant without a factory of its own still reaches
    // it as itself. Failing that, exception descendants become an ExceptionObj, the type whose
    // message field raise() fills.
    for (ClassInfo* c = cls; c; c = c->parent)
        if (c->factory) return c->factory(cls);
    if (lib && lib->exceptionClass && cls->inheritsFrom(lib->exceptionClass)) return Ref<Instance>(new ExceptionObj(cls));
    return Ref<Instance>(new Instance(cls));
}

void Machine::raise(const QString& className, const QString& message)
{
    // An unknown name, or one that is no class type, falls back to the library's base exception
    // class. Without a library cls stays null; TryExcept's handlers then cannot match, and just an
    // else part can take the exception.
    ClassInfo* cls = nullptr;
    if (lib) {
        Symbol* s = lib->scope.value(className.toLower());
        if (s && s->kind == Symbol::TypeName && s->type->kind == TK::Class) cls = s->type->cls;
        if (!cls) cls = lib->exceptionClass;
    }
    auto* e = new ExceptionObj(cls);
    e->message = message;
    // Control does not come back from here. Callers count on that: variantToStr, for instance,
    // ends its switch with raise() and has no return after it.
    throw ScriptError{Ref<Obj>(e), line};
}

Flow TryExcept::exec(Machine& m)
{
    try {
        return body->exec(m);
    } catch (ScriptError& e) {
        auto* inst = static_cast<Instance*>(e.exc.get());
        const Handler* h = nullptr;
        // Handlers are tried in their stored order and the first match wins, so a general class
        // placed ahead of one of its descendants takes the exceptions of both.
        for (const Handler& c : handlers)
            if (inst && inst->cls && inst->cls->inheritsFrom(c.cls)) { h = &c; break; }
        // The bare throw passes the same error on to the outer blocks. It comes before the
        // recording, so an exception that is not taken here is not recorded here.
        if (!h && !otherwise) throw;
        if (m.program) m.program->recordException(e, Message::Warning);
        Ref<Obj> exc = e.exc;
        // The stack of handled exceptions is what a raise without an operand reads, and liveBytes
        // counts what it holds. The entry must be there before the handler runs.
        m.handling.push_back(exc);
        // Popping in a destructor removes the entry also when the handler itself raises. Otherwise
        // a later operandless raise outside any handler would find this old exception.
        struct Pop { Machine& m; ~Pop() { m.handling.pop_back(); } } pop{m};
        if (h) {
            // A negative slot means that the handler binds no variable to the exception.
            if (h->slot >= 0) m.frame->cells[h->slot].o = exc;
            return h->body ? runStmt(h->body, m) : Flow::Normal;
        }
        return runStmt(otherwise, m);
    }
}

Flow RaiseStmt::exec(Machine& m)
{
    // Without an operand the innermost handled exception is thrown again. The back of the stack is
    // the right one because nested handlers push theirs on top and pop it when they end. The error
    // carries the line of this statement.
    if (!e) {
        if (m.handling.empty()) m.raise(QStringLiteral("Exception"), QStringLiteral("Re-raising an exception is only allowed in an exception handler"));
        throw ScriptError{m.handling.back(), line};
    }
    Value v = e->eval(m);
    if (!v.o) m.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: raise of a nil exception"));
    throw ScriptError{v.o, line};
}

// ---- calls ------------------------------------------------------------------------------

Value invokeRoutine(Machine& m, Routine* r, Frame* link, Value* cells, int)
{
    // The address of a local stands for the current stack position, and its distance from
    // stackBase for the bytes in use, on a stack that grows downwards. The byte limit is needed
    // beside the depth limit because callers take their cells from the native stack with alloca: a
    // routine with many slots uses up the stack in far fewer calls than a small one.
    char probe;
    if (m.depth + 1 > m.maxDepth || size_t(m.stackBase - &probe) > m.maxStack)
        m.raise(QStringLiteral("EStackOverflow"), QStringLiteral("Stack overflow"));
    // Checking at each call lets a run that does nothing but recurse be stopped.
    m.checkStop();
    // The arguments already sit in the cells at this point, so inits must not name a parameter's
    // slot, or the default would overwrite the argument.
    for (auto& [s, t] : r->inits) cells[s] = defaultValue(t);
    // Two chains meet here. The link comes from the routine value being called and need not be the
    // calling frame; m.frame is stored as the caller, which is the chain liveBytes walks.
    Frame f{cells, link, r->level, m.frame, r->nslots};
    // The destructor puts back frame, depth and line on a normal return and on an exception alike.
    // The guard is built before the depth goes up and the frame changes, so it saves the caller's
    // state.
    struct Restore {
        Machine& m; Frame* saved; int line;
        ~Restore() { m.frame = saved; --m.depth; m.line = line; }
    } restore{m, m.frame, m.line};
    ++m.depth;
    m.frame = &f;
    r->body->exec(m);
    // Cell 0 holds the result of a routine that has one, and can be moved out because the cells
    // end with the call. The Flow returned by the body is dropped, so an early exit ends this
    // routine and does not spread into the caller's statements.
    return r->sig->result ? std::move(cells[0]) : Value();
}

// Common path for host functions. params tells HostCall::arg which slots are references; with a
// null params the slots are used as they are. self is null for plain routines and class-level
// calls.
Value callHost(Machine& m, const HostFn& fn, Value* args, int argc, const std::vector<Param>* params, Value* self, ClassInfo* cls,
               const HostCall::TextPieces* pieces)
{
    Value result;
    HostCall c(m, args, argc, params, self, result, cls);
    c.setTextPieces(pieces);
    try {
        fn(c);
    } catch (const std::exception& e) {
        // A C++ exception from the host becomes a script exception here, so a script's try block
        // can handle it. The text of what() is read as UTF-8.
        m.raise(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
    }
    // The host builds strings the engine never sees being built; they count as they enter.
    if (!result.s.isEmpty()) m.charge(int64_t(result.s.size()) * 2);
    return result;
}

// ---- memory budget ----------------------------------------------------------------------

namespace {
// What the run can still reach: the cells of every frame on the call chain (the globals
// at its bottom) and the exceptions being handled, with the arrays, records and variants
// they hold. Shared strings and arrays count once. Values in host objects and in the
// temporaries of an expression being evaluated are not seen.
int64_t liveBytes(const Machine& m)
{
    // One set serves both string buffers and objects, since both are told apart by address. It
    // keeps shared data from counting twice and also ends the walk on objects that refer to each
    // other in a circle. The explicit work list replaces recursion, so deeply nested data does not
    // use up the native stack.
    std::unordered_set<const void*> seen;
    std::vector<const Value*> todo;
    for (const Frame* f = m.frame; f; f = f->caller)
        for (int i = 0; i < f->count; ++i) todo.push_back(f->cells + i);
    // The work list holds pointers, so the handled exceptions need Values to point at. The vector
    // is filled completely before the next loop takes addresses, because growing it would move its
    // elements.
    std::vector<Value> handled;
    for (const Ref<Obj>& e : m.handling) { Value v; v.o = e; handled.push_back(v); }
    for (const Value& v : handled) todo.push_back(&v);
    int64_t bytes = 0;
    while (!todo.empty()) {
        const Value* v = todo.back();
        todo.pop_back();
        // Capacity counts rather than length, at two bytes per UTF-16 unit plus a flat 32: a
        // buffer with capacity 100 adds 232 bytes, however many cells share it.
        if (!v->s.isEmpty() && seen.insert(v->s.constData()).second)
            bytes += int64_t(v->s.capacity()) * 2 + 32;
        Obj* o = v->o.get();
        if (!o || !seen.insert(o).second) continue;
        // Items are followed for arrays and records, and the inner value for variants. Other
        // objects add nothing and are not looked into.
        if (auto* a = dynamic_cast<ArrayObj*>(o)) {
            bytes += int64_t(a->items.capacity() * sizeof(Value)) + int64_t(sizeof(ArrayObj));
            for (const Value& e : a->items) todo.push_back(&e);
        } else if (auto* vo = dynamic_cast<VariantObj*>(o)) {
            todo.push_back(&vo->v);
        }
    }
    return bytes;
}
} // namespace

// Replaces the running charge by what is really reachable, so memory the script has let go of
// stops counting, and then judges the request for pending more bytes.
void Machine::recountMemory(int64_t pending)
{
    const int64_t live = liveBytes(*this);
    // For example, with a budget of 160 units and 155 live, the next count waits for max(160, 155
    // + 10) = 165; with 40 live it waits for 160.
    memCharged = live;
    // The next count waits for at least a sixteenth of the budget: a run close to its
    // budget is not walked again on every small string.
    memRecount = std::max(memBudget, live + memBudget / 16);
    // The test comes before pending is added, so a refused request is not left in the charge when
    // the script handles the exception and goes on.
    if (live + pending > memBudget) raise(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
    memCharged += pending;
}

// For a var or out parameter the slot holds just a pointer, and the caller's variable is returned,
// so what the host writes reaches it. An index past the declared parameters gives the slot itself;
// PropSet places the assigned value there, after the indexes.
Value& HostCall::arg(int i) const
{
    Value& v = m_args[i];
    if (m_params && size_t(i) < m_params->size()) {
        Param::Mode md = (*m_params)[size_t(i)].mode;
        if (md == Param::Var || md == Param::Out) return *v.ref;
    }
    return v;
}

// A null object is an empty array, for which one shared empty vector is returned. Otherwise the
// reference points into the argument's own object and lasts no longer than that object. The cast
// is unchecked, so the argument must be an array.
const std::vector<Value>& HostCall::argArray(int i) const
{
    static const std::vector<Value> empty;
    Value& v = arg(i);
    return v.o ? static_cast<ArrayObj*>(v.o.get())->items : empty;
}

// The arguments are taken by value, so what the callback writes to its var parameters lands in
// this copy and is not seen by the host function.
Value HostCall::callBack(const Value& routine, std::vector<Value> args)
{
    return callRoutineValue(m_machine, routine, args);
}

uint64_t HostCall::runId() const { return m_machine.runId; }

void HostCall::raise(const QString& className, const QString& message) const
{
    m_machine.raise(className, message);
}

// Calls a routine held in a value, for callers whose arguments the script's own call nodes have
// not prepared. Var and out parameters point straight at the elements of args, so changes show up
// in the caller's vector, which must not be resized during the call.
Value callRoutineValue(Machine& m, const Value& proc, std::vector<Value>& args)
{
    auto* p = static_cast<ProcObj*>(proc.o.get());
    if (!p || !p->routine) m.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: call of a nil routine"));
    Routine* r = p->routine;
    // The count must be right before any slot is filled, because params and paramSlots are indexed
    // by argument number below.
    if (args.size() != r->sig->params.size()) m.raise(QStringLiteral("Exception"), QStringLiteral("Wrong number of arguments in a callback"));
    if (r->host) {
        std::vector<Value> vals(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            Param::Mode md = r->sig->params[i].mode;
            if (md == Param::Var || md == Param::Out) vals[i].ref = &args[i];
            else vals[i] = args[i];
        }
        return callHost(m, r->host, vals.data(), int(vals.size()), &r->sig->params, nullptr, nullptr);
    }
    // alloca hands out raw bytes that last until this function returns, which covers the whole
    // call. The guard takes charge of them before the first cell is assigned, so it has to stay
    // directly after the allocation.
    Value* cells = static_cast<Value*>(alloca(sizeof(Value) * size_t(r->nslots)));
    SlotGuard g(cells, r->nslots);
    for (size_t i = 0; i < args.size(); ++i) {
        Param::Mode md = r->sig->params[i].mode;
        // Parameters go through paramSlots because parameter number and cell number differ: in a
        // routine with a result, cell 0 belongs to the result.
        Value& s = cells[r->paramSlots[i]];
        if (md == Param::Var || md == Param::Out) s.ref = &args[i];
        else s = args[i];
    }
    return invokeRoutine(m, r, p->link, cells, int(args.size()));
}

Value ProcVarCall::eval(Machine& m)
{
    // pv stays alive to the end of the call. p is a bare pointer into it, and evaluating an
    // argument might assign something else to the procedure variable.
    Value pv = proc->eval(m);
    auto* p = static_cast<ProcObj*>(pv.o.get());
    // A nil routine is reported before the arguments are evaluated, so their side effects do not
    // take place.
    if (!p || !p->routine) m.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: call of a nil routine"));
    Routine* r = p->routine;
    int n = int(args.size());
    if (r->host) {
        // With no arguments one slot is still allocated, which avoids an alloca of size zero; the
        // guard covers n slots.
        Value* vals = static_cast<Value*>(alloca(sizeof(Value) * size_t(n ? n : 1)));
        SlotGuard g(vals, n);
        for (int i = 0; i < n; ++i) evalArg(m, args[size_t(i)], vals[i]);
        return callHost(m, r->host, vals, n, &r->sig->params, nullptr, nullptr);
    }
    Value* cells = static_cast<Value*>(alloca(sizeof(Value) * size_t(r->nslots)));
    SlotGuard g(cells, r->nslots);
    // The arguments are evaluated straight into the callee's cells. m.frame is still the caller's
    // here, as the expressions need; invokeRoutine switches it afterwards.
    for (int i = 0; i < n; ++i) evalArg(m, args[size_t(i)], cells[r->paramSlots[size_t(i)]]);
    return invokeRoutine(m, r, p->link, cells, n);
}

// Serves property reads, constructor calls and ordinary methods. The object is evaluated and
// checked before the arguments, and pieces is handed on in the ordinary case alone.
Value MethodCall::evalPieces(Machine& m, const HostCall::TextPieces* pieces)
{
    Value selfv = self->eval(m);
    ClassInfo* cls = staticClass;
    Value* selfp = nullptr;
    if (onClass) {
        // A class reference travels as a ClassInfo address in the integer field, not as an object.
        cls = reinterpret_cast<ClassInfo*>(intptr_t(selfv.i));
        if (!cls) m.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: nil class reference"));
    } else {
        if (!selfv.o) {
            // Calling free on nil does nothing and returns before the arguments are evaluated;
            // other methods and properties raise. The test for method is needed because a property
            // read may come here without one.
            if (method && method->name == QLatin1String("free")) return Value();
            m.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: the object is nil"));
        }
        // The class is taken from the object itself, so the host sees its actual class even if the
        // variable was declared with an ancestor.
        cls = static_cast<Instance*>(selfv.o.get())->cls;
        selfp = &selfv;
    }
    int n = int(args.size());
    Value* vals = static_cast<Value*>(alloca(sizeof(Value) * size_t(n ? n : 1)));
    SlotGuard g(vals, n);
    for (int i = 0; i < n; ++i) evalArg(m, args[size_t(i)], vals[i]);
    if (prop) {
        if (!prop->getter) m.raise(QStringLiteral("EPropWriteOnly"), QStringLiteral("Property is write-only"));
        return callHost(m, prop->getter, vals, n, &prop->indexParams, selfp, cls);
    }
    // On a class reference a constructor gets a new object as self, and that object is the result;
    // what the host function returns is dropped. On an existing object the same constructor falls
    // through to the ordinary call and creates nothing.
    if (method->isConstructor && onClass) {
        Value obj;
        obj.o = makeInstance(m.lib, cls);
        obj.k = VK::Object;
        callHost(m, method->fn, vals, n, &method->sig->params, &obj, cls);
        // The Object tag is there just for the host call; the returned value carries its object
        // with an Empty tag.
        obj.k = VK::Empty;
        return obj;
    }
    return callHost(m, method->fn, vals, n, &method->sig->params, selfp, cls, pieces);
}

Flow PropSet::exec(Machine& m)
{
    // The order is object, nil check, indexes, then the new value, so on a nil object neither the
    // indexes nor the right-hand side are evaluated.
    Value selfv = self->eval(m);
    if (!selfv.o) m.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: the object is nil"));
    ClassInfo* cls = static_cast<Instance*>(selfv.o.get())->cls;
    int n = int(index.size());
    Value* vals = static_cast<Value*>(alloca(sizeof(Value) * size_t(n + 1)));
    SlotGuard g(vals, n + 1);
    for (int i = 0; i < n; ++i) evalArg(m, index[size_t(i)], vals[i]);
    // The new value takes the slot after the indexes: with two indexes it is argument 2, which is
    // why n + 1 slots are set up.
    vals[n] = src->eval(m);
    callHost(m, prop->setter, vals, n + 1, &prop->indexParams, &selfv, cls);
    return Flow::Normal;
}

// ---- text conversions -----------------------------------------------------------------------

// The run-time library's general format: `precision` significant digits, fixed-point unless
// the value is below 1E-5 or has more integer digits than the precision; the exponent has
// no "+" and no leading zeros.
static QString generalFloat(double d, int precision)
{
    // NaN and infinity leave first because their printed text has no exponent to take apart. The
    // early return for zero also drops the sign of a negative zero.
    if (std::isnan(d)) return QStringLiteral("NAN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (d == 0) return QStringLiteral("0");
    precision = std::clamp(precision, 1, 17);
    char buf[64];
    // The scientific form yields rounded digits and exponent in one go. For 1234.5 with precision
    // 15 it gives exponent 3 and, once trailing zeros are cut, the digits 12345. The sign is left
    // out here and put back at the end.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(d));
    QString t = QString::fromLatin1(buf);
    const qsizetype e = t.indexOf(u'e');
    const int exp10 = t.mid(e + 1).toInt();
    QString digits = t.left(e).remove(u'.');
    while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);
    const QString point = mlr::DefaultFormatSettings().DecimalSeparator;
    QString r;
    // With precision 15, 1E15 has exponent 15 and becomes "1E15", and 0.000001 has exponent -6 and
    // becomes "1E-6".
    if (exp10 < -5 || exp10 >= precision) {
        r = digits.left(1);
        if (digits.size() > 1) r += point + digits.mid(1);
        r += u'E';
        if (exp10 < 0) r += u'-';
        r += QString::number(std::abs(exp10));
    } else if (exp10 < 0) {
        // An exponent of -5 needs 5 - 1 = 4 zeros after the point, so 0.00001 is written out in
        // full.
        r = u'0' + point + QString(-exp10 - 1, u'0') + digits;
    } else if (digits.size() <= exp10 + 1) {
        // Zeros cut from the digits are put back in whole numbers: 1200 has the digits 12 and
        // exponent 3, so 3 + 1 - 2 = 2 zeros follow.
        r = digits + QString(exp10 + 1 - digits.size(), u'0');
    } else {
        r = digits.left(exp10 + 1) + point + digits.mid(exp10 + 1);
    }
    if (d < 0) r.prepend(u'-');
    return r;
}

QString floatToStr(double d) { return generalFloat(d, 15); }

// Fixed-point digits rounded half away from zero on the decimal digits of the value, as the
// run-time library does (printf would round the binary value half to even).
static QString fixedText(double x, int prec)
{
    if (std::isnan(x) || std::isinf(x)) return floatToStr(x);
    char buf[64];
    // Rounding first to 15 significant decimal digits is what makes halves behave as in decimal.
    // 2.675 is stored slightly below that value, but its digits here read 267500..., so two
    // decimals give 2.68.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    QString t = QString::fromLatin1(buf);
    int e = t.indexOf(u'e');
    int exp = t.mid(e + 1).toInt();
    QString digits = t.left(e).remove(u'.');            // 15 significant digits
    // Value = 0.d1d2d3... * 10^(exp+1)
    int intDigits = exp + 1;
    int keep = intDigits + prec;                        // digits to keep
    // The value is too small to reach even the rounding digit, so the result is all zeros. 0.0004
    // with two decimals has intDigits -3 and keep -1, and becomes "000" with one integer digit,
    // that is 0.00.
    if (keep < 0) { digits = QStringLiteral("0"); intDigits = 1; keep = 1 + prec; digits = QString(keep, u'0'); }
    else {
        if (keep < digits.size()) {
            bool up = digits[keep].unicode() >= '5';
            digits.truncate(keep);
            if (up) {
                // The carry runs leftwards through nines. If it runs off the front, a new digit 1
                // is added and the integer part grows: 9.995 with two decimals goes from 999 to
                // 1000 and intDigits from 1 to 2, giving 10.00. With keep 0 the loop does not run
                // and the new digit is the whole result: 0.006 becomes 0.01.
                int i = keep - 1;
                for (; i >= 0; --i) {
                    if (digits[i] == u'9') digits[i] = u'0';
                    else { digits[i] = QChar(digits[i].unicode() + 1); break; }
                }
                if (i < 0) { digits.prepend(u'1'); ++intDigits; }
            }
        }
        while (digits.size() < intDigits + prec) digits += u'0';
    }
    QString ip, fp;
    if (intDigits <= 0) { ip = QStringLiteral("0"); fp = QString(-intDigits, u'0') + digits; fp.truncate(prec); }
    else { ip = digits.left(intDigits); fp = digits.mid(intDigits, prec); }
    while (fp.size() < prec) fp += u'0';
    // The point is a plain "." here; formatString looks for it and swaps in the separator from the
    // settings.
    QString r = ip + (prec > 0 ? QStringLiteral(".") + fp : QString());
    // A negative value that rounds to zero loses its sign: -0.001 with two decimals is "0.00".
    bool zero = true;
    for (QChar c : r) if (c != u'0' && c != u'.') zero = false;
    if (x < 0 && !zero) r.prepend(u'-');
    return r;
}

// Write(x) without width: reals in the scientific form " 1.5000000000000000E+000".
static QString writeReal(double d, int width, int decimals)
{
    // A non-negative decimals selects the fixed form. It goes through printf and not fixedText, so
    // it rounds the binary value, and the point does not depend on the format settings.
    char buf[128];
    if (decimals >= 0) {
        std::snprintf(buf, sizeof buf, "%.*f", std::min(decimals, 60), d);
        return QString::fromLatin1(buf);
    }
    // The width decides how many digits follow the point, within 1 to 16: a width of 12 gives 5, a
    // width of 30 is held at 16, and a negative width gives the full 16.
    int digits = width < 0 ? 16 : std::max(1, std::min(16, width - 7));
    std::snprintf(buf, sizeof buf, "%.*E", digits, d);
    QString s = QString::fromLatin1(buf);
    int e = s.indexOf(u'E');
    QString mant = s.left(e), ex = s.mid(e + 1);
    QChar sign = ex[0];
    // The exponent is padded to three digits, so "E+00" becomes "E+000".
    ex = ex.mid(1);
    while (ex.size() < 3) ex.prepend(u'0');
    QString r = mant + u'E' + sign + ex;
    if (d >= 0 || std::signbit(d) == false) r.prepend(u' ');
    return r;
}

QString writeText(const Value& v, const Type* t, int width, int decimals)
{
    // The static type t says which field of the value is meant, since the tag k is consulted for
    // variants alone. Kinds not listed give an empty text, padded like any other.
    QString s;
    switch (t->kind) {
    case TK::Int: s = QString::number(v.i); break;
    case TK::Bool: s = v.i ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
    case TK::Char: s = QString(QChar(char16_t(v.i))); break;
    // An ordinal outside the declared names is written as its number, so a bad enum value does not
    // index past the list.
    case TK::Enum: s = v.i >= 0 && v.i < t->enumNames.size() ? t->enumNames[int(v.i)] : QString::number(v.i); break;
    case TK::Real: s = writeReal(v.d, width, decimals); break;
    case TK::Str: s = v.s; break;
    case TK::Variant: {
        Machine dummy;
        // Unlike variantToStr this does not raise: Null and the other tags not listed are written
        // as empty text.
        switch (v.k) {
        case VK::Int: s = QString::number(v.i); break;
        case VK::Real: s = floatToStr(v.d); break;
        case VK::Bool: s = v.i ? QStringLiteral("True") : QStringLiteral("False"); break;
        case VK::Str: s = v.s; break;
        default: break;
        }
        break;
    }
    default: break;
    }
    // Shorter text is filled with blanks on the left; longer text is left whole.
    if (width > s.size()) s = QString(width - s.size(), u' ') + s;
    return s;
}

// ---- variants -------------------------------------------------------------------------

QString variantToStr(Machine& m, const Value& v)
{
    // Empty converts to an empty string, while Null is an error. The last two cases need no return
    // because raise() throws.
    switch (v.k) {
    case VK::Empty: return QString();
    case VK::Int: return QString::number(v.i);
    case VK::Real: return floatToStr(v.d);
    case VK::Bool: return v.i ? QStringLiteral("True") : QStringLiteral("False");
    case VK::Char: return QString(QChar(char16_t(v.i)));
    case VK::Str: return v.s;
    case VK::Null: m.raise(QStringLiteral("EVariantError"), QStringLiteral("Could not convert variant of type (Null) into type (String)"));
    default: m.raise(QStringLiteral("EVariantError"), QStringLiteral("Invalid variant type conversion"));
    }
}

double variantToReal(Machine& m, const Value& v)
{
    switch (v.k) {
    case VK::Empty: return 0;
    case VK::Int: case VK::Bool: case VK::Char: return double(v.i);
    case VK::Real: return v.d;
    case VK::Str: {
        bool ok = false;
        double d = v.s.trimmed().toDouble(&ok);
        if (!ok) m.raise(QStringLiteral("EVariantError"), QStringLiteral("Could not convert variant of type (String) into type (Double)"));
        return d;
    }
    default: m.raise(QStringLiteral("EVariantError"), QStringLiteral("Invalid variant type conversion"));
    }
}

int64_t variantToInt(Machine& m, const Value& v)
{
    switch (v.k) {
    case VK::Empty: return 0;
    case VK::Int: case VK::Bool: case VK::Char: return v.i;
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
    // gives 4.
    case VK::Real: return int64_t(std::nearbyint(v.d));
    case VK::Str: {
        bool ok = false;
        QString t = v.s.trimmed();
        int64_t i = t.toLongLong(&ok);
        if (!ok) {
            // The words true and false are accepted in any case, with true as -1. They are tried
            // after the number has failed to parse; other text, "1.5" included, raises.
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return -1;
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return 0;
            m.raise(QStringLiteral("EVariantError"), QStringLiteral("Could not convert variant of type (String) into type (Integer)"));
        }
        return i;
    }
    default: m.raise(QStringLiteral("EVariantError"), QStringLiteral("Invalid variant type conversion"));
    }
}

Value variantBinary(Machine& m, Op op, const Value& a, const Value& b)
{
    // This relies on the comparison operators standing last in Op. An operator added behind them
    // would be taken for a comparison and end in the default branch, as "greater or equal".
    bool cmp = op >= Op::Eq;
    // Text rules apply when both sides are text, or one is text and the other Empty. Text against
    // a number is handled as numbers.
    bool strs = (a.k == VK::Str || a.k == VK::Char) && (b.k == VK::Str || b.k == VK::Char || b.k == VK::Empty);
    strs = strs || ((b.k == VK::Str || b.k == VK::Char) && a.k == VK::Empty);
    if (cmp) {
        int c;
        // Two strings compare as text, so "10" is less than "9", whereas "10" against the integer
        // 9 is compared as numbers and is greater.
        if (strs) c = QString::compare(variantToStr(m, a), variantToStr(m, b));
        else if (a.k == VK::Empty && b.k == VK::Empty) c = 0;
        else {
            double x = variantToReal(m, a), y = variantToReal(m, b);
            c = x < y ? -1 : x > y ? 1 : 0;
        }
        bool r;
        switch (op) {
        case Op::Eq: r = c == 0; break;
        case Op::Ne: r = c != 0; break;
        case Op::Lt: r = c < 0; break;
        case Op::Le: r = c <= 0; break;
        case Op::Gt: r = c > 0; break;
        default: r = c >= 0; break;
        }
        return Value::fromBool(r);
    }
    // Addition joins when both sides are text: "1" + "2" is "12", but "1" + 2 goes on to the
    // arithmetic below and is 3.
    if (op == Op::Add && strs) return Value::fromStr(variantToStr(m, a) + variantToStr(m, b));
    bool ints = (a.k == VK::Int || a.k == VK::Bool || a.k == VK::Empty) && (b.k == VK::Int || b.k == VK::Bool || b.k == VK::Empty);
    // A string counts as an integer if all of it parses as one. "1.5" + 1 therefore leaves the
    // integer path and gives the real 2.5.
    if (a.k == VK::Str || b.k == VK::Str) {
        // Numeric strings take part in arithmetic as numbers.
        bool ia = a.k != VK::Str || [&] { bool ok; a.s.trimmed().toLongLong(&ok); return ok; }();
        bool ib = b.k != VK::Str || [&] { bool ok; b.s.trimmed().toLongLong(&ok); return ok; }();
        ints = ia && ib && a.k != VK::Real && b.k != VK::Real;
    }
    // Division with Div takes the real path even for two integers, so 7 / 2 is 3.5.
    if (ints && op != Op::Div) {
        int64_t x = variantToInt(m, a), y = variantToInt(m, b);
        switch (op) {
        case Op::Add: return Value::fromInt(x + y);
        case Op::Sub: return Value::fromInt(x - y);
        case Op::Mul: return Value::fromInt(x * y);
        // The zero check must come first, as an integer division by zero is undefined in C++. The
        // quotient is cut towards zero: -7 and 2 give -3 with remainder -1.
        case Op::IDiv: case Op::Mod:
            if (y == 0) m.raise(QStringLiteral("EDivByZero"), QStringLiteral("Division by zero"));
            return Value::fromInt(op == Op::IDiv ? x / y : x % y);
        case Op::And: return Value::fromInt(x & y);
        case Op::Or: return Value::fromInt(x | y);
        case Op::Xor: return Value::fromInt(x ^ y);
        // Shifting a 64-bit value by 64 or more is undefined in C++, so the count is taken modulo
        // 64: a shift by 65 acts as a shift by 1. The unsigned type makes the right shift below
        // fill with zeros.
        case Op::Shl: return Value::fromInt(int64_t(uint64_t(x) << (y & 63)));
        default: return Value::fromInt(int64_t(uint64_t(x) >> (y & 63)));
        }
    }
    double x = variantToReal(m, a), y = variantToReal(m, b);
    switch (op) {
    case Op::Add: return Value::fromReal(x + y);
    case Op::Sub: return Value::fromReal(x - y);
    case Op::Mul: return Value::fromReal(x * y);
    case Op::Div:
        if (y == 0) m.raise(QStringLiteral("EZeroDivide"), QStringLiteral("Floating point division by zero"));
        return Value::fromReal(x / y);
    // The integer-only operators end here when an operand is real, for example 2.5 with And.
    default: m.raise(QStringLiteral("EVariantError"), QStringLiteral("Invalid variant operation"));
    }
}

// ---- Format ---------------------------------------------------------------------------

static bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The amount (digits with separators) with the currency string where the settings put it.
static QString currencyText(const QString& amount, bool negative, const mlr::TMlrFormatSettings& fs)
{
    // The amount arrives without a sign, and the pattern alone places it. With "$" and 1.00,
    // negative pattern 0 gives "($1.00)" and pattern 8 gives "-1.00 $". Numbers outside the list
    // are treated as pattern 0.
    const QString& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 1: return amount + c;
        case 2: return c + u' ' + amount;
        case 3: return amount + u' ' + c;
        default: return c + amount;
        }
    }
    switch (fs.NegCurrFormat) {
    case 1: return u'-' + c + amount;
    case 2: return c + u'-' + amount;
    case 3: return c + amount + u'-';
    case 4: return u'(' + amount + c + u')';
    case 5: return u'-' + amount + c;
    case 6: return amount + u'-' + c;
    case 7: return amount + c + u'-';
    case 8: return u'-' + amount + u' ' + c;
    case 9: return u'-' + c + u' ' + amount;
    case 10: return amount + u' ' + c + u'-';
    case 11: return c + u' ' + amount + u'-';
    case 12: return c + u' ' + u'-' + amount;
    case 13: return amount + u'-' + u' ' + c;
    case 14: return u'(' + c + u' ' + amount + u')';
    case 15: return u'(' + amount + u' ' + c + u')';
    default: return u'(' + c + amount + u')';
    }
}

// Expands the format text one specifier at a time: optional index, left-align sign, width,
// precision, then the conversion letter. Errors leave as std::runtime_error, since no running
// machine is at hand; rt::format turns them into EConvertError, and callHost would turn them into
// a plain Exception.
QString formatString(const QString& fmt, const std::vector<Value>& args)
{
    Machine m;
    const mlr::TMlrFormatSettings& fs = mlr::DefaultFormatSettings();
    QString out;
    size_t next = 0;
    int n = fmt.size();
    auto bad = [&]() -> QString { throw std::runtime_error(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt).toStdString()); };
    for (int i = 0; i < n; ++i) {
        QChar c = fmt[i];
        if (c != u'%') { out += c; continue; }
        if (++i >= n) bad();
        if (fmt[i] == u'%') { out += u'%'; continue; }
        auto number = [&](int& into) -> bool {
            // A "*" takes the number from the next argument and so uses that argument up.
            if (i < n && fmt[i] == u'*') {
                if (next >= args.size()) bad();
                into = int(args[next++].i);
                ++i;
                return true;
            }
            bool any = false;
            into = 0;
            // The limit is tested after each digit, so into cannot overflow however long the run
            // of digits is.
            while (i < n && fmt[i].isDigit()) { into = into * 10 + fmt[i].digitValue(); ++i; any = true; if (into > 100000) bad(); }
            return any;
        };
        int idx = -1, width = -1, prec = -1;
        bool left = false;
        int v = 0;
        // A leading number can be an index, as in "%2:d", or a width, as in "%5d", and the colon
        // after it decides. Without a colon both the position and the argument counter go back,
        // because a "*" has already used up an argument.
        int save = i;
        size_t saveNext = next;
        if (number(v) && i < n && fmt[i] == u':') { idx = v; ++i; }
        else { i = save; next = saveNext; }
        if (i < n && fmt[i] == u'-') { left = true; ++i; }
        if (!number(width)) width = -1;
        // A point without digits means precision 0, which differs from -1, the mark for no
        // precision given.
        if (i < n && fmt[i] == u'.') { ++i; if (!number(prec)) prec = 0; }
        if (i >= n) bad();
        QChar conv = fmt[i].toLower();
        // An index also moves the running position: in "%1:s %s" the second specifier takes
        // argument 2.
        if (idx >= 0) next = size_t(idx);
        if (next >= args.size()) bad();
        const Value& a = args[next++];
        QString s;
        char buf[512];
        switch (conv.unicode()) {
        // An array of const carries no width: a value that fits 32 bits is taken as an
        // Integer, as the arguments templates pass mostly are.
        case 'd': case 'u': {
            if (a.k != VK::Int) bad();
            // With "%u" the integer -1 becomes 4294967295. The precision pads with zeros before
            // the sign is added, so "%.3d" of -7 is "-007".
            int64_t x = conv == u'u' && fitsInt32(a.i) ? int64_t(uint32_t(a.i)) : a.i;
            s = QString::number(x < 0 ? -x : x);
            if (prec > 0) while (s.size() < prec) s.prepend(u'0');
            if (x < 0) s.prepend(u'-');
            break;
        }
        case 'x': {
            if (a.k != VK::Int) bad();
            s = QString::number(fitsInt32(a.i) ? quint64(uint32_t(a.i)) : quint64(a.i), 16).toUpper();
            if (prec > 0) while (s.size() < prec) s.prepend(u'0');
            break;
        }
        case 's':
            if (a.k == VK::Str) s = a.s;
            else if (a.k == VK::Char) s = QString(QChar(char16_t(a.i)));
            else bad();
            // For strings the precision is a maximum length.
            if (prec >= 0 && s.size() > prec) s.truncate(prec);
            break;
        case 'f': case 'e': case 'g': case 'n': case 'm': {
            double x;
            // Real conversions accept only reals; an integer argument is an error and is not
            // converted.
            if (a.k == VK::Real) x = a.d;
            else bad();
            if (conv == u'e') {
                // Here the precision counts all significant digits, and printf counts those after
                // the point, hence one less: "%.3e" of 1.5 gives 1.50. The exponent is then
                // widened to three digits, for "1.50E+000".
                std::snprintf(buf, sizeof buf, "%.*E", std::min(prec < 0 ? 14 : std::max(prec - 1, 0), 60), x);
                QString t = QString::fromLatin1(buf);
                int e = t.indexOf(u'E');
                QString ex = t.mid(e + 2);
                while (ex.size() < 3) ex.prepend(u'0');
                s = t.left(e + 2) + ex;
                s.replace(u'.', fs.DecimalSeparator);
            } else if (conv == u'g') {
                s = generalFloat(x, prec < 0 ? 15 : prec);
            } else {
                const int digits = std::min(prec < 0 ? (conv == u'm' ? fs.CurrencyDecimals : 2) : prec, 60);
                s = fixedText(x, digits);
                // The sign is taken off so that the grouping below counts digits alone and
                // currencyText can place it by its pattern.
                const bool negative = s.startsWith(u'-');
                if (negative) s.remove(0, 1);
                const qsizetype dot = s.indexOf(u'.');
                if (dot >= 0) s.replace(dot, 1, fs.DecimalSeparator);
                // Separators go in from right to left, so the positions still to come stay valid.
                // In 1234567.89 the point is at 7, and inserts at 4 and then 1 give 1,234,567.
                if (conv == u'n' || conv == u'm')
                    for (qsizetype p = (dot < 0 ? s.size() : dot) - 3; p > 0; p -= 3) s.insert(p, fs.ThousandSeparator);
                if (conv == u'm') s = currencyText(s, negative, fs);
                else if (negative) s.prepend(u'-');
            }
            break;
        }
        case 'p':
            std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.o.get())));
            s = QString::fromLatin1(buf);
            break;
        default:
            bad();
        }
        // The width pads and does not cut; the "-" flag puts the blanks behind the text.
        if (width > s.size()) {
            QString pad(width - s.size(), u' ');
            s = left ? s + pad : pad + s;
        }
        out += s;
    }
    return out;
}


// ---- intrinsics -------------------------------------------------------------------------

namespace rt {

static ArrayObj* arrOf(const Value& v) { return static_cast<ArrayObj*>(v.o.get()); }

// An argument that names a variable is read in place through its reference; other expressions have
// to be evaluated to a string first.
Value lengthStr(Machine& m, Intrinsic& n)
{
    if (n.args[0]->assignable()) return Value::fromInt(n.args[0]->ref(m)->s.size());
    return Value::fromInt(n.args[0]->evalStr(m).size());
}
Value lengthArr(Machine& m, Intrinsic& n)
{
    Value v = n.args[0]->eval(m);
    return Value::fromInt(v.o ? int64_t(arrOf(v)->items.size()) : 0);
}
// An empty or unset array gives -1, so a loop from 0 to High does not run.
Value highArr(Machine& m, Intrinsic& n) { Value v = lengthArr(m, n); v.i -= 1; return v; }
// Positions start at 1. A start below 1 is moved to 1 without shortening the count, so
// Copy('abcdef', -2, 3) is 'abc'. The count is cut to the string's size before the cast, so a
// large value still fits an int.
Value copyStr(Machine& m, Intrinsic& n)
{
    QString s = n.args[0]->evalStr(m);
    int64_t i = n.args[1]->evalInt(m);
    int64_t c = n.args.size() > 2 ? n.args[2]->evalInt(m) : INT32_MAX;
    if (i < 1) i = 1;
    if (i > s.size() || c <= 0) return Value::fromStr(QString());
    return Value::fromStr(s.mid(int(i - 1), int(std::min<int64_t>(c, s.size()))));
}
// Positions start at 0 here. The result is a new array even when nothing is copied, and the items
// go through copyValue, so records in it are separate from the source.
Value copyArr(Machine& m, Intrinsic& n)
{
    Value v = n.args[0]->eval(m);
    auto* r = new ArrayObj;
    Value out; out.o = Ref<Obj>(r);
    if (!v.o) return out;
    auto& items = arrOf(v)->items;
    int64_t size = int64_t(items.size());
    int64_t i = n.args.size() > 1 ? n.args[1]->evalInt(m) : 0;
    int64_t c = n.args.size() > 2 ? n.args[2]->evalInt(m) : size;
    if (i < 0) i = 0;
    // With 5 items, start 3 and count 10, c becomes 2. A start past the end makes c negative, and
    // then nothing is charged or copied.
    if (c > size - i) c = size - i;
    if (c > 0) m.charge(c * int64_t(sizeof(Value)));
    for (int64_t k = 0; k < c; ++k) r->items.push_back(copyValue(items[size_t(i + k)], n.type->elem));
    return out;
}
// The result is 1-based, and 0 means not found: indexOf returns -1 in that case, and the added 1
// covers both.
Value pos(Machine& m, Intrinsic& n)
{
    QString sub = n.args[0]->evalStr(m);
    QString s = n.args[1]->evalStr(m);
    int64_t from = n.args.size() > 2 ? n.args[2]->evalInt(m) : 1;
    if (sub.isEmpty() || from < 1 || from > s.size()) return Value::fromInt(0);
    return Value::fromInt(s.indexOf(sub, int(from - 1)) + 1);
}
Value succ(Machine& m, Intrinsic& n) { return Value::fromInt(n.args[0]->evalInt(m) + 1); }
Value pred(Machine& m, Intrinsic& n) { return Value::fromInt(n.args[0]->evalInt(m) - 1); }
Value absInt(Machine& m, Intrinsic& n) { int64_t x = n.args[0]->evalInt(m); return Value::fromInt(x < 0 ? -x : x); }
Value absReal(Machine& m, Intrinsic& n) { return Value::fromReal(std::fabs(n.args[0]->evalReal(m))); }
Value sqrInt(Machine& m, Intrinsic& n) { int64_t x = n.args[0]->evalInt(m); return Value::fromInt(x * x); }
Value sqrReal(Machine& m, Intrinsic& n) { double x = n.args[0]->evalReal(m); return Value::fromReal(x * x); }
Value math(Machine& m, Intrinsic& n)
{
    double x = n.args[0]->evalReal(m);
    // For these functions argType carries the number of the intrinsic, not a pointer to a type, so
    // it must not be dereferenced. In setLength the same field is a real type.
    switch (int(reinterpret_cast<intptr_t>(n.argType))) {
    case I_Sqrt:
        // Arguments outside the domain raise a script exception, where the C library would return
        // NaN or infinity.
        if (x < 0) m.raise(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
        return Value::fromReal(std::sqrt(x));
    case I_Sin: return Value::fromReal(std::sin(x));
    case I_Cos: return Value::fromReal(std::cos(x));
    case I_Exp: return Value::fromReal(std::exp(x));
    case I_Ln:
        if (x <= 0) m.raise(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
        return Value::fromReal(std::log(x));
    default: return Value::fromReal(std::atan(x));
    }
}
Value intPart(Machine& m, Intrinsic& n) { return Value::fromReal(std::trunc(n.args[0]->evalReal(m))); }
// The fraction keeps the sign of the argument: -2.75 splits into -2 and -0.75.
Value fracPart(Machine& m, Intrinsic& n) { double x = n.args[0]->evalReal(m); return Value::fromReal(x - std::trunc(x)); }
Value odd(Machine& m, Intrinsic& n) { return Value::fromBool(n.args[0]->evalInt(m) & 1); }
Value upCase(Machine& m, Intrinsic& n)
{
    int64_t c = n.args[0]->evalInt(m);
    return Value::fromInt(c >= 'a' && c <= 'z' ? c - 32 : c, VK::Char);
}
// What counts as assigned depends on how the type is stored: class references in the integer
// field, variants by their tag, everything else by the object reference.
Value assigned(Machine& m, Intrinsic& n)
{
    Value v = n.args[0]->eval(m);
    if (n.args[0]->type->kind == TK::ClassRef) return Value::fromBool(v.i != 0);
    if (n.args[0]->type->kind == TK::Variant) return Value::fromBool(v.k != VK::Empty && v.k != VK::Null);
    return Value::fromBool(bool(v.o));
}
Value stringOfChar(Machine& m, Intrinsic& n)
{
    int64_t c = n.args[0]->evalInt(m), k = n.args[1]->evalInt(m);
    // The limit is tested before the charge and before the cast to int, so the count fits. The
    // charge is two bytes per UTF-16 unit.
    if (k > (1 << 28)) m.raise(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
    if (k > 0) m.charge(k * 2);
    return Value::fromStr(k > 0 ? QString(int(k), QChar(char16_t(c))) : QString());
}
Value intToStr(Machine& m, Intrinsic& n) { return Value::fromStr(QString::number(n.args[0]->evalInt(m))); }
Value intToHex(Machine& m, Intrinsic& n)
{
    // A negative Integer shows its 32 bits, a negative Int64 its 64.
    const int64_t v = n.args[0]->evalInt(m);
    QString s = QString::number(n.args[0]->type->bits <= 32 ? quint64(uint32_t(v)) : quint64(v), 16).toUpper();
    // The second argument is a minimum: 255 with 4 gives "00FF", while longer values are not cut.
    // Padding stops at 64 digits whatever was asked.
    int64_t d = n.args[1]->evalInt(m);
    while (s.size() < d && s.size() < 64) s.prepend(u'0');
    return Value::fromStr(s);
}
// As the run-time library reads an Integer: leading blanks, a sign, decimal digits or $/0x
// hexadecimal ones (up to 32 bits, so $FFFFFFFF is -1), and nothing after them.
static bool parseInt(const QString& text, int64_t& out)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int base = 10;
    if (i < n && text[i] == u'$') { base = 16; ++i; }
    else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) { base = 16; i += 2; }
    uint64_t v = 0;
    qsizetype digits = 0;
    for (; i < n; ++i, ++digits) {
        // digitValue also knows the digits of other scripts, so characters outside ASCII are ruled
        // out first.
        const int d = text[i].unicode() < 128 ? QChar(text[i]).digitValue() : -1;
        const char16_t c = text[i].unicode() | 0x20;
        const int h = base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10 : d;
        if (h < 0 || h >= base) return false;
        v = v * uint64_t(base) + uint64_t(h);
        // Testing after each digit keeps v within 32 bits, so the next multiplication cannot
        // overflow its 64.
        if (v > 0xFFFFFFFFull) return false;
    }
    // This rejects an empty text and a lone sign or hexadecimal prefix.
    if (digits == 0) return false;
    if (base == 16) {
        out = int64_t(int32_t(uint32_t(v)));
        if (negative) out = -out;
        return true;
    }
    // The negative range reaches one further: 2147483648 is accepted only with a minus sign.
    if (v > (negative ? 2147483648ull : 2147483647ull)) return false;
    out = negative ? -int64_t(v) : int64_t(v);
    return true;
}
Value strToInt(Machine& m, Intrinsic& n)
{
    QString s = n.args[0]->evalStr(m);
    int64_t v;
    if (!parseInt(s, v)) m.raise(QStringLiteral("EConvertError"), QStringLiteral("'%1' is not a valid integer value").arg(s));
    return Value::fromInt(v);
}
Value strToIntDef(Machine& m, Intrinsic& n)
{
    QString s = n.args[0]->evalStr(m);
    int64_t v;
    // The fallback expression is evaluated just when the text does not parse, so its side effects
    // are conditional.
    if (!parseInt(s, v)) v = n.args[1]->evalInt(m);
    return Value::fromInt(v);
}
// Only the 26 ASCII letters change; accented and other letters pass through as they are.
static QString asciiCase(QString s, bool upper)
{
    for (QChar& c : s) {
        if (upper && c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
        else if (!upper && c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    }
    return s;
}
Value upperCase(Machine& m, Intrinsic& n) { return Value::fromStr(asciiCase(n.args[0]->evalStr(m), true)); }
Value lowerCase(Machine& m, Intrinsic& n) { return Value::fromStr(asciiCase(n.args[0]->evalStr(m), false)); }
// Everything up to and including the blank is trimmed, so tabs, line ends and other control
// characters go too.
Value trim(Machine& m, Intrinsic& n)
{
    QString s = n.args[0]->evalStr(m);
    int b = 0, e = s.size();
    while (b < e && s[b].unicode() <= ' ') ++b;
    while (e > b && s[e - 1].unicode() <= ' ') --e;
    return Value::fromStr(s.mid(b, e - b));
}
// An unset argument array counts as no arguments. The finished text is charged after it is built,
// since its length is not known before.
Value format(Machine& m, Intrinsic& n)
{
    QString f = n.args[0]->evalStr(m);
    Value a = n.args[1]->eval(m);
    static const std::vector<Value> none;
    try {
        Value r = Value::fromStr(formatString(f, a.o ? arrOf(a)->items : none));
        m.charge(int64_t(r.s.size()) * 2);
        return r;
    } catch (const std::runtime_error& e) {
        m.raise(QStringLiteral("EConvertError"), QString::fromUtf8(e.what()));
    }
}
Value floatToStrFn(Machine& m, Intrinsic& n) { return Value::fromStr(floatToStr(n.args[0]->evalReal(m))); }
Value boolToStr(Machine& m, Intrinsic& n)
{
    bool b = n.args[0]->evalInt(m);
    bool useText = n.args.size() > 1 && n.args[1]->evalInt(m);
    // Without the second argument, or with it false, the numeric form is used, in which true is
    // -1.
    if (useText) return Value::fromStr(b ? QStringLiteral("True") : QStringLiteral("False"));
    return Value::fromStr(b ? QStringLiteral("-1") : QStringLiteral("0"));
}
// Resizes the array in *r of type t to lens[0], its elements to lens[1], and so on.
static void resize(Machine& m, Value* r, const Type* t, const int64_t* lens, size_t dims)
{
    int64_t len = std::max<int64_t>(lens[0], 0);
    if (len > (1 << 26)) m.raise(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
    auto* old = arrOf(*r);
    // The old items go with this copy unless someone else shares them.
    const int64_t kept = old && old->refs == 1 ? int64_t(old->items.size()) : 0;
    if (len > kept) m.charge((len - kept) * int64_t(sizeof(Value)));
    auto* a = new ArrayObj;
    // The reference owns the new array while it is being filled, so an exception from an inner
    // resize releases it. The variable is assigned last and keeps its old array in that case.
    Ref<Obj> keep(a);
    a->items.reserve(size_t(len));
    // A dynamic array is shared by reference; SetLength gives this variable its own copy.
    for (int64_t i = 0; i < len; ++i)
        a->items.push_back(old && size_t(i) < old->items.size() ? old->items[size_t(i)] : defaultValue(t->elem));
    // The items taken over still share their inner arrays with the old array; resizing each one
    // gives this variable its own.
    if (dims > 1)
        for (Value& v : a->items) resize(m, &v, t->elem, lens + 1, dims - 1);
    r->o = keep;
}

Value setLength(Machine& m, Intrinsic& n)
{
    Value* r = n.args[0]->ref(m);
    int64_t lens[8];
    size_t dims = n.args.size() - 1;
    for (size_t i = 0; i < dims; ++i) lens[i] = n.args[i + 1]->evalInt(m);
    // The product is checked before anything is allocated: 10000 by 10000 is refused although
    // either length alone would pass. A length of zero or less counts as 1, so it does not hide
    // the size of the other dimensions.
    int64_t total = 1;
    for (size_t i = 0; i < dims; ++i) {
        total *= std::max<int64_t>(lens[i], 1);
        if (total > (1 << 26)) m.raise(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
    }
    resize(m, r, n.argType, lens, dims);
    return Value();
}
Value setLengthStr(Machine& m, Intrinsic& n)
{
    Value* r = n.args[0]->ref(m);
    int64_t len = n.args[1]->evalInt(m);
    if (len < 0) len = 0;
    if (len > (1 << 28)) m.raise(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
    // Growth alone is charged, and the new places are filled with blanks.
    if (len > r->s.size()) m.charge((len - r->s.size()) * 2);
    if (len < r->s.size()) r->s.truncate(int(len));
    else r->s += QString(int(len) - r->s.size(), QChar(u' '));
    return Value();
}
static void setBit(Machine& m, Intrinsic& n, bool on)
{
    Value* r = n.args[0]->ref(m);
    int64_t e = n.args[1]->evalInt(m);
    // A changed set is written to a new object, because the old one may be shared with other
    // variables. An unset variable counts as the empty set, and elements outside 0 to 255 are
    // ignored.
    auto* s = new SetObj;
    if (r->o) s->bits = static_cast<SetObj*>(r->o.get())->bits;
    if (e >= 0 && e < 256) s->bits.set(size_t(e), on);
    r->o = Ref<Obj>(s);
}
Value include(Machine& m, Intrinsic& n) { setBit(m, n, true); return Value(); }
Value exclude(Machine& m, Intrinsic& n) { setBit(m, n, false); return Value(); }
// A start outside the string leaves it unchanged, whereas copyStr moves a low start to 1. A count
// past the end removes the rest.
Value deleteStr(Machine& m, Intrinsic& n)
{
    Value* r = n.args[0]->ref(m);
    int64_t i = n.args[1]->evalInt(m), c = n.args[2]->evalInt(m);
    if (i >= 1 && i <= r->s.size() && c > 0) r->s.remove(int(i - 1), int(std::min<int64_t>(c, r->s.size())));
    return Value();
}
Value insertStr(Machine& m, Intrinsic& n)
{
    QString src = n.args[0]->evalStr(m);
    Value* r = n.args[1]->ref(m);
    int64_t i = n.args[2]->evalInt(m);
    if (i < 1) i = 1;
    // The position length + 1 means appending, and anything beyond is moved there. The length
    // check and the charge come before the insert, so the variable is unchanged if either raises.
    if (i > r->s.size() + 1) i = r->s.size() + 1;
    checkLength(m, r->s.size(), src.size());
    m.charge(int64_t(src.size()) * 2);
    r->s.insert(int(i - 1), src);
    return Value();
}
Value freeAndNil(Machine& m, Intrinsic& n)
{
    Value* r = n.args[0]->ref(m);
    Ref<Obj> o = r->o;
    // The variable is cleared before destroy runs, so code reached from there already finds it
    // nil. The local reference o keeps the object alive until the call is over.
    r->o.reset();
    if (o) {
        auto* inst = static_cast<Instance*>(o.get());
        // The method is looked up from the object's own class, not the declared type of the
        // variable, and called without arguments. A class without destroy just loses this
        // reference.
        if (const auto* d = inst->cls->findMethods(QStringLiteral("destroy"))) {
            Value self; self.o = o;
            callHost(m, d->front()->fn, nullptr, 0, nullptr, &self, inst->cls);
        }
    }
    return Value();
}

} // namespace rt

// Enters the built-in routine names into the library, each with its number. The names are in lower
// case, matching the lower-cased lookup that raise() does in the library scope, so a new entry
// must be lower case too.
void registerIntrinsics(Library::Impl& lib)
{
    static const std::pair<const char*, int> names[] = {
        {"write", I_Write}, {"writeln", I_WriteLn}, {"inc", I_Inc}, {"dec", I_Dec}, {"exit", I_Exit},
        {"break", I_Break}, {"continue", I_Continue}, {"setlength", I_SetLength}, {"include", I_Include},
        {"exclude", I_Exclude}, {"delete", I_Delete}, {"insert", I_Insert}, {"freeandnil", I_FreeAndNil},
        {"length", I_Length}, {"high", I_High}, {"low", I_Low}, {"copy", I_Copy}, {"pos", I_Pos}, {"ord", I_Ord},
        {"chr", I_Chr}, {"succ", I_Succ}, {"pred", I_Pred}, {"abs", I_Abs}, {"sqr", I_Sqr}, {"sqrt", I_Sqrt},
        {"sin", I_Sin}, {"cos", I_Cos}, {"exp", I_Exp}, {"ln", I_Ln}, {"arctan", I_ArcTan}, {"trunc", I_Trunc},
        {"round", I_Round}, {"int", I_Int}, {"frac", I_Frac}, {"odd", I_Odd}, {"upcase", I_UpCase},
        {"assigned", I_Assigned}, {"stringofchar", I_StringOfChar}, {"inttostr", I_IntToStr},
        {"strtoint", I_StrToInt}, {"strtointdef", I_StrToIntDef}, {"uppercase", I_UpperCase},
        {"lowercase", I_LowerCase}, {"trim", I_Trim}, {"format", I_Format}, {"floattostr", I_FloatToStr},
        {"concat", I_Concat}, {"pi", I_Pi}, {"booltostr", I_BoolToStr}, {"inttohex", I_IntToHex},
    };
    for (auto& [n, id] : names) {
        Symbol* s = lib.add(Symbol::Intrinsic, QString::fromLatin1(n));
        s->intrinsic = id;
    }
}

} // namespace mlr::script
