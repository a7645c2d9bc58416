// The registration side (built-in types and classes, host routines, classes, properties,
// variables) and the program object that compiles and runs one module.

#include "libs/platform/script/ScriptIntrinsics.h"

#include <algorithm>
#include <pthread.h>
#include <unistd.h>
#include <stdexcept>

namespace mlr::script {

// ---- classes -------------------------------------------------------------------------------

bool ClassInfo::inheritsFrom(const ClassInfo* other) const
{
    // The walk starts at the class itself, so a class counts as inheriting from itself. A null
    // argument matches nothing and gives false.
    for (const ClassInfo* c = this; c; c = c->parent)
        if (c == other) return true;
    return false;
}

// Expects a lower-case name, as registerMethod stores it. The nearest class that has the name
// supplies the whole list, so its methods hide all overloads of that name in its ancestors. The
// pointer leads into that class's table and should not be kept across further registrations.
const std::vector<std::shared_ptr<HostMethod>>* ClassInfo::findMethods(const QString& lname) const
{
    for (const ClassInfo* c = this; c; c = c->parent) {
        auto it = c->methods.find(lname);
        if (it != c->methods.end()) return &it.value();
    }
    return nullptr;
}

// The nearest class wins here too, so a property registered on a descendant hides one of the same
// name further up. Null means that no class in the chain has it.
std::shared_ptr<HostProperty> ClassInfo::findProperty(const QString& lname) const
{
    for (const ClassInfo* c = this; c; c = c->parent) {
        auto it = c->properties.find(lname);
        if (it != c->properties.end()) return it.value();
    }
    return nullptr;
}

// A class without a default property of its own takes that of its nearest ancestor that has one.
std::shared_ptr<HostProperty> ClassInfo::findDefaultProperty() const
{
    for (const ClassInfo* c = this; c; c = c->parent)
        if (c->defaultProperty) return c->defaultProperty;
    return nullptr;
}

// ---- library ------------------------------------------------------------------------------

Symbol* Library::Impl::add(Symbol::Kind kind, const QString& name)
{
    // The arena owns the symbol and the scope only points to it. Adding a name again redirects the
    // scope to the new symbol, while the old one stays alive for whoever still holds it.
    Symbol* s = arena.symbol();
    s->kind = kind;
    s->name = name.toLower();
    scope.insert(s->name, s);
    return s;
}

// Creates the class with two types, one for its instances and one for references to the class,
// both leading back to it through cls. Only the instance type gets a name in the scope; a name for
// the reference type has to be added with alias, as is done for TClass.
ClassInfo* Library::Impl::newClass(const QString& name, ClassInfo* parent)
{
    arena.classes.push_back(std::make_unique<ClassInfo>());
    ClassInfo* c = arena.classes.back().get();
    c->name = name;
    c->parent = parent;
    c->type = arena.type(TK::Class, name);
    c->type->cls = c;
    c->refType = arena.type(TK::ClassRef, QStringLiteral("class of ") + name);
    c->refType->cls = c;
    Symbol* s = add(Symbol::TypeName, name);
    s->type = c->type;
    return c;
}

namespace {

// Creates a new Type even when another has the same range, and enters it in the scope. With 8 bits
// a signed type runs from -128 to 127 and an unsigned one from 0 to 255.
Type* intType(Library::Impl& L, const char* name, int bits, bool isSigned)
{
    Type* t = L.arena.type(TK::Int, QString::fromLatin1(name));
    t->bits = bits;
    t->isSigned = isSigned;
    // 64 bits are set apart because the shifts below would not fit in an int64_t.
    if (bits == 64) { t->lo = INT64_MIN; t->hi = INT64_MAX; }
    else if (isSigned) { t->lo = -(int64_t(1) << (bits - 1)); t->hi = (int64_t(1) << (bits - 1)) - 1; }
    else { t->lo = 0; t->hi = (int64_t(1) << bits) - 1; }
    L.add(Symbol::TypeName, QString::fromLatin1(name))->type = t;
    return t;
}

// Gives an existing Type one more name. Types are compared by pointer when overloads are matched,
// so an alias is the same type there, and it keeps the name it was created with.
void alias(Library::Impl& L, const char* name, Type* t) { L.add(Symbol::TypeName, QString::fromLatin1(name))->type = t; }

// Turns a parse failure in a host declaration into a std::runtime_error, so callers that register
// things need not know CompileError.
[[noreturn]] void registrationError(const QString& what, const CompileError& e)
{
    throw std::runtime_error(QStringLiteral("%1: %2 (column %3)").arg(what, e.message).arg(e.col).toStdString());
}

} // namespace

// The order matters: headers are parsed against the scope as it stands, so the types they name
// must be entered before the methods that use them. TObject comes before Exception, and Exception
// before the classes derived from it.
Library::Library() : m_impl(std::make_unique<Impl>())
{
    Impl& L = *m_impl;
    L.tInteger = intType(L, "Integer", 32, true);
    alias(L, "LongInt", L.tInteger);
    L.tCardinal = intType(L, "Cardinal", 32, false);
    alias(L, "LongWord", L.tCardinal);
    alias(L, "DWORD", L.tCardinal);
    L.tInt64 = intType(L, "Int64", 64, true);
    // These names share the signed 64-bit type, so their range is that of Int64 too.
    alias(L, "UInt64", L.tInt64);
    alias(L, "NativeInt", L.tInt64);
    alias(L, "NativeUInt", L.tInt64);
    L.tByte = intType(L, "Byte", 8, false);
    L.tWord = intType(L, "Word", 16, false);
    L.tShortInt = intType(L, "ShortInt", 8, true);
    L.tSmallInt = intType(L, "SmallInt", 16, true);
    // A type of its own and not an alias, so an overload taking TColor is kept apart from one
    // taking Integer.
    Type* color = intType(L, "TColor", 32, true);
    (void)color;

    L.tBoolean = L.arena.type(TK::Bool, QStringLiteral("Boolean"));
    L.tBoolean->lo = 0; L.tBoolean->hi = 1;
    // Indexed by the value: 0 is False and 1 is True.
    L.tBoolean->enumNames = {QStringLiteral("False"), QStringLiteral("True")};
    alias(L, "Boolean", L.tBoolean);
    alias(L, "ByteBool", L.tBoolean);
    alias(L, "WordBool", L.tBoolean);
    alias(L, "LongBool", L.tBoolean);
    Symbol* f = L.add(Symbol::Const, QStringLiteral("False")); f->type = L.tBoolean; f->constValue = Value::fromBool(false);
    Symbol* t = L.add(Symbol::Const, QStringLiteral("True")); t->type = L.tBoolean; t->constValue = Value::fromBool(true);

    L.tChar = L.arena.type(TK::Char, QStringLiteral("Char"));
    // A character is one 16-bit UTF-16 unit, hence the range 0 to 65535.
    L.tChar->bits = 16; L.tChar->isSigned = false; L.tChar->lo = 0; L.tChar->hi = 65535;
    alias(L, "Char", L.tChar);
    alias(L, "WideChar", L.tChar);
    alias(L, "AnsiChar", L.tChar);

    L.tDouble = L.arena.type(TK::Real, QStringLiteral("Double"));
    for (const char* n : {"Double", "Extended", "Single", "Real", "Currency"}) alias(L, n, L.tDouble);
    // Also a Real, but a separate Type, so a routine may have one overload for Double and another
    // for TDateTime.
    L.tDateTime = L.arena.type(TK::Real, QStringLiteral("TDateTime"));
    alias(L, "TDateTime", L.tDateTime);
    alias(L, "TDate", L.tDateTime);
    alias(L, "TTime", L.tDateTime);

    L.tString = L.arena.type(TK::Str, QStringLiteral("string"));
    // The name string itself is not entered here; findType answers it directly.
    for (const char* n : {"UnicodeString", "WideString", "AnsiString", "ShortString"}) alias(L, n, L.tString);
    L.tVariant = L.arena.type(TK::Variant, QStringLiteral("Variant"));
    alias(L, "Variant", L.tVariant);
    alias(L, "OleVariant", L.tVariant);
    // Nil, the void type and array of const get no scope entry here; the engine reaches them
    // through these members.
    L.tNil = L.arena.type(TK::Nil, QStringLiteral("Nil"));
    L.tPointer = L.arena.type(TK::Pointer, QStringLiteral("Pointer"));
    alias(L, "Pointer", L.tPointer);
    L.tVoid = L.arena.type(TK::Void, QString());
    L.tArrayOfConst = L.arena.type(TK::ArrayOfConst, QStringLiteral("array of const"));
    alias(L, "TVarRec", L.tVariant);

    Symbol* lb = L.add(Symbol::Const, QStringLiteral("sLineBreak")); lb->type = L.tString; lb->constValue = Value::fromStr(QStringLiteral("\r\n"));
    Symbol* mx = L.add(Symbol::Const, QStringLiteral("MaxInt")); mx->type = L.tInteger; mx->constValue = Value::fromInt(INT32_MAX);

    registerIntrinsics(L);

    L.rootClass = L.newClass(QStringLiteral("TObject"), nullptr);
    // Must precede the InheritsFrom header below, which names TClass as a parameter type.
    alias(L, "TClass", L.rootClass->refType);
    registerMethod(L.rootClass, QStringLiteral("constructor Create;"), [](HostCall&) {});
    registerMethod(L.rootClass, QStringLiteral("destructor Destroy;"), [](HostCall&) {});
    registerMethod(L.rootClass, QStringLiteral("procedure Free;"), [](HostCall& c) {
        // Looks up destroy from the object's actual class, so a descendant's destructor runs even
        // though Free is registered only on TObject. Without an instance the call does nothing.
        auto* inst = c.selfAs<Instance>();
        if (!inst) return;
        if (const auto* d = inst->cls->findMethods(QStringLiteral("destroy")))
            d->front()->fn(c);
    });
    registerMethod(L.rootClass, QStringLiteral("class function ClassName: string;"), [](HostCall& c) {
        c.result().s = c.selfClass() ? c.selfClass()->name : QString();
    });
    registerMethod(L.rootClass, QStringLiteral("class function InheritsFrom(AClass: TClass): Boolean;"), [](HostCall& c) {
        // A class reference travels as an integer that holds the ClassInfo pointer. A null
        // reference yields False through the checks below.
        auto* other = reinterpret_cast<ClassInfo*>(intptr_t(c.argInt(0)));
        c.result().i = c.selfClass() && other && c.selfClass()->inheritsFrom(other);
    });

    L.exceptionClass = L.newClass(QStringLiteral("Exception"), L.rootClass);
    registerMethod(L.exceptionClass, QStringLiteral("constructor Create(const Msg: string);"), [](HostCall& c) {
        c.selfAs<ExceptionObj>()->message = c.argStr(0);
    });
    registerMethod(L.exceptionClass, QStringLiteral("constructor CreateFmt(const Msg: string; const Args: array of const);"), [](HostCall& c) {
        // formatString reports a bad format with a C++ exception. It is turned into a script
        // exception here, so the script can handle it with except.
        try {
            c.selfAs<ExceptionObj>()->message = formatString(c.argStr(0), c.argArray(1));
        } catch (const std::runtime_error& e) {
            c.raise(QStringLiteral("EConvertError"), QString::fromUtf8(e.what()));
        }
    });
    registerProperty(L.exceptionClass, QStringLiteral("property Message: string;"),
                     [](HostCall& c) { c.result().s = c.selfAs<ExceptionObj>()->message; },
                     [](HostCall& c) { c.selfAs<ExceptionObj>()->message = c.arg(0).s; });
    registerProperty(L.exceptionClass, QStringLiteral("property HelpContext: Integer;"),
                     [](HostCall& c) { c.result().i = c.selfAs<ExceptionObj>()->helpContext; },
                     [](HostCall& c) { c.selfAs<ExceptionObj>()->helpContext = c.arg(0).i; });
    alias(L, "ExceptClass", L.exceptionClass->refType);

    // The exceptions the engine itself raises.
    static const std::pair<const char*, const char*> builtins[] = {
        {"EAbort", "Exception"}, {"EOutOfMemory", "Exception"}, {"EIntError", "Exception"},
        {"EDivByZero", "EIntError"}, {"ERangeError", "EIntError"}, {"EIntOverflow", "EIntError"},
        {"EMathError", "Exception"}, {"EInvalidOp", "EMathError"}, {"EZeroDivide", "EMathError"},
        {"EOverflow", "EMathError"}, {"EUnderflow", "EMathError"}, {"EInvalidCast", "Exception"},
        {"EConvertError", "Exception"}, {"EAccessViolation", "Exception"}, {"EStackOverflow", "Exception"},
        {"EVariantError", "Exception"}, {"EPropReadOnly", "Exception"}, {"EPropWriteOnly", "Exception"},
        {"EAssertionFailed", "Exception"},
    };
    // The table lists each parent before its children, for example EIntError before EDivByZero,
    // because registerClass throws when the parent is unknown.
    for (auto& [n, p] : builtins) registerClass(QString::fromLatin1(n), QString::fromLatin1(p));
}

Library::~Library() = default;

// Built on first use and shared by the whole process, so whatever is registered here is visible to
// every program compiled against it.
Library& Library::global()
{
    static Library lib;
    return lib;
}

void Library::registerTypes(const QString& declarations)
{
    try {
        parseLibraryDeclarations(*m_impl, declarations, false);
    } catch (const CompileError& e) {
        registrationError(QStringLiteral("Type declaration"), e);
    }
}

void Library::registerConstants(const QString& declarations)
{
    try {
        parseLibraryDeclarations(*m_impl, declarations, true);
    } catch (const CompileError& e) {
        registrationError(QStringLiteral("Constant declaration"), e);
    }
}

// Registering an existing class again returns the class already there and leaves its parent as it
// was. An empty parent name means TObject, while an unknown one throws even when the class itself
// exists.
ClassInfo* Library::registerClass(const QString& name, const QString& parentName)
{
    ClassInfo* parent = m_impl->rootClass;
    if (!parentName.isEmpty()) {
        parent = findClass(parentName);
        if (!parent) throw std::runtime_error(QStringLiteral("Unknown parent class '%1' of '%2'").arg(parentName, name).toStdString());
    }
    // Only a class counts as already registered. If the name belongs to some other symbol,
    // newClass takes the name over.
    if (Symbol* s = m_impl->scope.value(name.toLower()); s && s->kind == Symbol::TypeName && s->type->kind == TK::Class)
        return s->type->cls;
    return m_impl->newClass(name, parent);
}

// Parses the header, then either replaces a method with the same parameters or adds an overload. A
// malformed header or one that declares a property throws before the class is changed.
void Library::registerMethod(ClassInfo* cls, const QString& header, HostFn fn)
{
    HeaderInfo h;
    try {
        h = parseHeader(*m_impl, header);
    } catch (const CompileError& e) {
        registrationError(header, e);
    }
    if (h.kind == HeaderInfo::Property) throw std::runtime_error(("Not a method header: " + header).toStdString());
    auto m = std::make_shared<HostMethod>();
    m->name = h.name.toLower();
    m->sig = h.sig;
    m->fn = std::move(fn);
    m->isConstructor = h.kind == HeaderInfo::Constructor;
    m->isDestructor = h.kind == HeaderInfo::Destructor;
    m->isClassMethod = h.isClassMethod;
    // The list holds this class's own methods only. Redeclaring an inherited method puts it here,
    // where findMethods meets it before the ancestor's.
    auto& list = cls->methods[m->name];
    // A header that repeats an inherited or earlier one replaces it.
    for (auto& old : list)
        if (old->sig->params.size() == m->sig->params.size() && old->isConstructor == m->isConstructor) {
            bool same = true;
            for (size_t i = 0; i < old->sig->params.size(); ++i)
                if (old->sig->params[i].type != m->sig->params[i].type) same = false;
            // The new method takes the old one's position, so the order of the overloads is kept;
            // Free relies on the first entry. Parameter types and the constructor flag decide the
            // match, not the result type.
            if (same) { old = m; return; }
        }
    list.push_back(m);
}

void Library::registerProperty(ClassInfo* cls, const QString& header, HostFn getter, HostFn setter)
{
    HeaderInfo h;
    try {
        h = parseHeader(*m_impl, header);
    } catch (const CompileError& e) {
        registrationError(header, e);
    }
    if (h.kind != HeaderInfo::Property) throw std::runtime_error(("Not a property header: " + header).toStdString());
    auto p = std::make_shared<HostProperty>();
    p->name = h.name.toLower();
    p->type = h.propType;
    p->indexParams = h.sig->params;
    p->getter = std::move(getter);
    p->setter = std::move(setter);
    p->isDefault = h.isDefault;
    // Properties are not overloaded: a second one of the same name in this class replaces the
    // first, whatever its index parameters are.
    cls->properties.insert(p->name, p);
    if (p->isDefault) cls->defaultProperty = p;
}

// Works like registerMethod but for free routines, whose overloads are gathered in one Routines
// symbol under the lower-case name.
void Library::registerRoutine(const QString& header, HostFn fn)
{
    HeaderInfo h;
    try {
        h = parseHeader(*m_impl, header);
    } catch (const CompileError& e) {
        registrationError(header, e);
    }
    if (h.kind != HeaderInfo::Procedure && h.kind != HeaderInfo::Function)
        throw std::runtime_error(("Not a routine header: " + header).toStdString());
    QString lname = h.name.toLower();
    Symbol* s = m_impl->scope.value(lname);
    // If the name belongs to another kind of symbol, an intrinsic for instance, a new symbol takes
    // its place in the scope and starts with no overloads.
    if (!s || s->kind != Symbol::Routines) s = m_impl->add(Symbol::Routines, lname);
    Routine* r = m_impl->arena.routine();
    r->name = h.name;
    r->sig = h.sig;
    r->host = std::move(fn);
    r->level = 1;
    for (auto& old : s->overloads)
        if (old->sig->params.size() == r->sig->params.size()) {
            bool same = true;
            for (size_t i = 0; i < old->sig->params.size(); ++i)
                if (old->sig->params[i].type != r->sig->params[i].type) same = false;
            // The replaced routine stays in the arena, so pointers to it remain valid. Routines
            // that differ in any parameter type are kept side by side.
            if (same) { old = r; return; }
        }
    s->overloads.push_back(r);
}

void Library::registerVariable(const QString& name, const QString& typeName, std::function<Value()> getter,
                               std::function<void(const Value&)> setter)
{
    // The type is resolved first, so an unknown name throws before anything has been added.
    Type* ty = findType(typeName);
    if (!ty) throw std::runtime_error(QStringLiteral("Unknown type '%1' of variable '%2'").arg(typeName, name).toStdString());
    m_impl->arena.hostVars.push_back(std::make_unique<HostVariable>());
    HostVariable* hv = m_impl->arena.hostVars.back().get();
    hv->name = name;
    hv->type = ty;
    hv->getter = std::move(getter);
    hv->setter = std::move(setter);
    Symbol* s = m_impl->add(Symbol::HostVar, name);
    s->type = ty;
    s->hostVar = hv;
}

// Hooks are kept for the life of the library and called in the order they were added, after runs
// of every program that uses it.
void Library::onRunEnd(std::function<void(uint64_t runId)> hook)
{
    m_impl->runEndHooks.push_back(std::move(hook));
}

Type* Library::findType(const QString& name) const
{
    QString l = name.toLower();
    // string is a keyword to the lexer and the constructor makes no scope entry for it, so the
    // name is answered here.
    if (l == QLatin1String("string")) return m_impl->tString;
    Symbol* s = m_impl->scope.value(l);
    return s && s->kind == Symbol::TypeName ? s->type : nullptr;
}

ClassInfo* Library::findClass(const QString& name) const
{
    Type* t = findType(name);
    // A name for a class reference, such as TClass, is of kind ClassRef and gives null here.
    return t && t->kind == TK::Class ? t->cls : nullptr;
}

// These return the library's own Type objects, which live as long as it does. Comparing such
// pointers is how overload registration tells types apart.
Type* Library::tInteger() const { return m_impl->tInteger; }
Type* Library::tInt64() const { return m_impl->tInt64; }
Type* Library::tString() const { return m_impl->tString; }
Type* Library::tBoolean() const { return m_impl->tBoolean; }
Type* Library::tChar() const { return m_impl->tChar; }
Type* Library::tDouble() const { return m_impl->tDouble; }
Type* Library::tVariant() const { return m_impl->tVariant; }

// ---- program ------------------------------------------------------------------------------

Program::Program(Library& lib) : m_impl(std::make_unique<Impl>(lib))
{
    // The implementation needs the way back to reach the exception callbacks, which are members of
    // Program. The library is held by reference and must outlive the program.
    m_impl->owner = this;
}

Program::~Program() = default;

void Program::addVariable(const QString& name, const QString& typeName, std::function<Value()> getter,
                          std::function<void(const Value&)> setter)
{
    Type* ty = m_impl->lib.findType(typeName);
    if (!ty) throw std::runtime_error(QStringLiteral("Unknown type '%1' of variable '%2'").arg(typeName, name).toStdString());
    addVariable(name, ty, std::move(getter), std::move(setter));
}

// Takes the type directly, for callers that already hold one. The Type is not owned here and must
// stay alive as long as the program uses it.
void Program::addVariable(const QString& name, Type* ty, std::function<Value()> getter,
                          std::function<void(const Value&)> setter)
{
    if (!ty) throw std::runtime_error(QStringLiteral("No type for variable '%1'").arg(name).toStdString());
    // Kept outside the arena because compile replaces the arena each time; variables added once
    // therefore survive recompiling.
    m_impl->extraVars.push_back(std::make_unique<HostVariable>());
    HostVariable* hv = m_impl->extraVars.back().get();
    hv->name = name;
    hv->type = ty;
    hv->getter = std::move(getter);
    hv->setter = std::move(setter);
    m_impl->extraSymbols.push_back(std::make_unique<Symbol>());
    Symbol* s = m_impl->extraSymbols.back().get();
    s->kind = Symbol::HostVar;
    s->name = name.toLower();
    s->type = ty;
    s->hostVar = hv;
    // Adding a name again makes the scope point to the newest variable; the earlier one stays in
    // its deque, so pointers to it remain valid.
    m_impl->extraScope.insert(s->name, s);
}

// Starts from a clean state each time, so a program object can be compiled repeatedly. A
// CompileError is recorded as one message and gives false, so at most one error is reported per
// attempt.
bool Program::compile(const QString& module, const QString& source, SourceKind kind)
{
    Impl& P = *m_impl;
    P.compileErrors.clear();
    // Cleared before the arena is replaced, since main points to a node that the old arena owns.
    P.main = nullptr;
    P.nglobals = 0;
    P.globalInits.clear();
    P.module = module;
    P.arena = std::make_unique<Arena>();
    try {
        compileModule(P, module, source, kind == SourceKind::TemplatePage);
        return true;
    } catch (const CompileError& e) {
        Message msg;
        msg.kind = Message::Error;
        msg.module = module;
        msg.line = e.line;
        msg.col = e.col;
        msg.text = e.message;
        P.compileErrors.push_back(msg);
        // The compiler may have set main before it failed. A null main is what makes run refuse to
        // start.
        P.main = nullptr;
        return false;
    }
}

const std::vector<Message>& Program::compileErrors() const { return m_impl->compileErrors; }
const std::vector<Message>& Program::runMessages() const { return m_impl->runMessages; }
// Concerns the run under way: run clears the flag when it starts, and the script ends when it next
// reaches checkStop.
void Program::requestStop() { m_impl->stop.store(true); }

std::atomic<bool> gStopAllRuns{false};
// A signal handler may only touch lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free);
// Unlike a program's own stop flag, this one is not reset by run. Runs started later also stop at
// their first checkStop until clearStopAllRuns is called.
void requestStopAllRuns() noexcept { gStopAllRuns.store(true); }
void clearStopAllRuns() noexcept { gStopAllRuns.store(false); }
bool stopAllRunsRequested() noexcept { return gStopAllRuns.load(); }

// Zero and negative values both select the default, which memoryBudget works out when it is asked.
void Program::setMemoryBudget(int64_t bytes) { m_impl->memBudget = bytes > 0 ? bytes : 0; }
int64_t Program::memoryBudget() const { return m_impl->memBudget > 0 ? m_impl->memBudget : defaultMemoryBudget(); }
int64_t Program::defaultMemoryBudget()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    // Without an answer from the system, a budget that still stops a runaway script.
    if (pages <= 0 || pageSize <= 0) return int64_t(1) << 30;
    // A quarter of the physical memory: with 16 GiB the budget is 4 GiB. The factors are widened
    // first, so the product does not overflow where long has 32 bits.
    return int64_t(pages) * int64_t(pageSize) / 4;
}
// This limit and the ones below are copied into the Machine when a run starts, so a change made
// during a run takes effect with the next one.
void Program::setMaxCallDepth(int depth) { m_impl->maxDepth = depth; }
void Program::setMaxStackBytes(size_t bytes) { m_impl->maxStack = bytes; }
void Program::setMaxStringLength(qsizetype length) { m_impl->maxString = length; }
void Program::setLineEnding(const QString& eol) { m_impl->lineEnding = eol; }

// Turns a script exception into a Message, stores it and informs the host. The kind also selects
// the callback: Warning goes to onHandledException, anything else to onUnhandledException.
void Program::Impl::recordException(const ScriptError& e, Message::Kind kind)
{
    Message msg;
    msg.kind = kind;
    msg.module = module;
    msg.line = e.line;
    // ScriptError carries only a line, so no column can be given.
    msg.col = 0;
    auto* inst = static_cast<Instance*>(e.exc.get());
    if (inst && inst->cls) {
        msg.exceptionClass = inst->cls->name;
        // The message text exists only in objects derived from Exception, so the cast to
        // ExceptionObj must wait for this test. For an object of another class its class name
        // serves as the text.
        if (lib.impl()->exceptionClass && inst->cls->inheritsFrom(lib.impl()->exceptionClass))
            msg.text = static_cast<ExceptionObj*>(inst)->message;
        else msg.text = inst->cls->name;
    }
    // Stored before the callback runs, so a handler that reads runMessages finds this entry
    // already there.
    runMessages.push_back(msg);
    auto& cb = kind == Message::Warning ? owner->onHandledException : owner->onUnhandledException;
    if (cb) cb(msg);
}

// The native stack left to this thread below `here`, less a reserve for host code that
// runs on top of the deepest script call (a thread may have a smaller stack than the main one).
static size_t usableStack(const char* here)
{
    pthread_attr_t attr;
    // The largest size_t stands for no answer. The caller takes the minimum with its own limit, so
    // that limit then applies unchanged.
    size_t usable = size_t(-1);
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) {
            const char* low = static_cast<const char*>(addr);
            // The stack grows downwards, and addr is its lowest address, so the distance from here
            // down to it is what remains.
            size_t left = here > low ? size_t(here - low) : 0;
            const size_t reserve = 256u << 10;
            // With 1024 KiB left, 768 KiB are usable. At 512 KiB or less the full reserve would
            // take too much, so half is kept back: 400 KiB give 200 KiB.
            usable = left > 2 * reserve ? left - reserve : left / 2;
        }
        // pthread_getattr_np fills attr with resources of its own, so it is destroyed whenever
        // that call succeeded, even if the stack query failed.
        pthread_attr_destroy(&attr);
    }
    return usable;
}

// Returns true only when the main block ended without an uncaught exception or a stop request.
// Messages from the previous run are dropped first.
bool Program::run()
{
    Impl& P = *m_impl;
    P.runMessages.clear();
    P.stop.store(false);
    // Nothing has been compiled, or the last compile failed. No run id is used up and no end hook
    // is called.
    if (!P.main) return false;
    static std::atomic<uint64_t> lastRunId{0};
    // Unique across all programs and threads of the process. The first id is 1, because 0 marks
    // evaluation outside a run.
    const uint64_t runId = ++lastRunId;
    // A separate function, so that its locals are destroyed before the hooks below are called.
    bool ok = runOnce(runId);
    // Everything the run held (globals, frames, the exception) is released by now; what the
    // host keeps per run can go.
    for (const auto& hook : P.lib.impl()->runEndHooks) hook(runId);
    return ok;
}

bool Program::runOnce(uint64_t runId)
{
    Impl& P = *m_impl;
    // Sized once and not resized afterwards, because the Machine and the main frame both keep
    // pointers to its cells.
    std::vector<Value> globals(size_t(P.nglobals));
    for (auto& [slot, ty] : P.globalInits) globals[size_t(slot)] = defaultValue(ty);
    Machine m;
    m.program = &P;
    m.lib = P.lib.impl();
    m.runId = runId;
    m.globals = globals.data();
    // The main program's frame: level 0, with no enclosing routine and no caller. Its cells are
    // the globals themselves.
    Frame f{globals.data(), nullptr, 0, nullptr, P.nglobals};
    m.frame = &f;
    m.memBudget = memoryBudget();
    // Starting at the full budget means that nothing is recounted until the charges alone exceed
    // it.
    m.memRecount = m.memBudget;
    m.maxDepth = P.maxDepth;
    m.maxStack = P.maxStack;
    m.maxString = P.maxString;
    m.stop = &P.stop;
    m.lineEnding = P.lineEnding;
    m.onPrint = &onPrint;
    char probe;
    // The address of a local marks where the run begins on the native stack, the point from which
    // the stack limit below is counted.
    m.stackBase = &probe;
    // The configured limit is cut down on a thread with a small stack: 6 MiB stay 6 MiB when 8 MiB
    // are free, but become 768 KiB when only 1 MiB is left.
    m.maxStack = std::min(P.maxStack, usableStack(&probe));
    try {
        P.main->exec(m);
        return true;
    } catch (ScriptError& e) {
        // No script handler caught the exception, so it ends the run and is recorded as an error.
        P.recordException(e, Message::Error);
    } catch (ScriptStop&) {
        Message msg;
        msg.kind = Message::Error;
        msg.module = P.module;
        // A stop has no exception object, so the message is put together by hand. The line is that
        // of the last statement started, which is why the Machine is declared outside the try
        // block.
        msg.line = m.line;
        msg.text = QStringLiteral("The script was stopped");
        msg.exceptionClass = QStringLiteral("EAbort");
        P.runMessages.push_back(msg);
        if (onUnhandledException) onUnhandledException(msg);
    }
    return false;
}

} // namespace mlr::script
