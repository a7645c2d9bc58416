#pragma once
// Engine internals shared by the compiler, the evaluator and the library: the machine state
// of a run, frames, routines, symbols and the base classes of the executable tree.

#include "libs/platform/script/Script.h"

#include <QHash>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace mlr::script {

struct Frame {
    Value* cells = nullptr;
    Frame* up = nullptr;     // the frame of the lexically enclosing routine
    int level = 0;           // 0: the main program (its cells are the globals)
    Frame* caller = nullptr; // the frame that was running when this one started
    int count = 0;           // cells
};

// Set by requestStopAllRuns; every run tests it with its own stop request.
extern std::atomic<bool> gStopAllRuns;

// Thrown for a script exception: the exception object and where it was raised.
struct ScriptError {
    Ref<Obj> exc;
    int line = 0;
};
// Thrown to end a run on request; scripts cannot catch it.
struct ScriptStop {};

struct Machine {
    Program::Impl* program = nullptr;
    Library::Impl* lib = nullptr;
    Value* globals = nullptr;
    Frame* frame = nullptr;
    int depth = 0;
    int maxDepth = 2000;
    const char* stackBase = nullptr;
    size_t maxStack = 4u << 20;
    qsizetype maxString = qsizetype(1) << 27;
    std::atomic<bool>* stop = nullptr;
    // The memory budget. Growth is charged where arrays are sized and strings built; when
    // the charges pass `memRecount`, what the run really holds is counted again from its
    // frames (see recountMemory), so freed memory comes back without bookkeeping on every
    // release.
    int64_t memBudget = INT64_MAX;
    int64_t memCharged = 0;
    int64_t memRecount = INT64_MAX;
    uint64_t runId = 0;      // 0: not a program run (constant folding)
    int line = 0;
    QString lineEnding = QStringLiteral("\r\n");
    std::function<void(const QString&)>* onPrint = nullptr;
    std::vector<Ref<Obj>> handling;   // exceptions whose handlers run (for a bare `raise;`)
    // Texts printed in pieces are joined in these, kept from print to print (one for each
    // print under way: a part may call a routine that prints); each on its own, so a buffer
    // stays where it is while nested prints add more.
    std::vector<std::unique_ptr<QString>> printBuffers;
    size_t printBuffersInUse = 0;

    [[noreturn]] void raise(const QString& className, const QString& message);
    void checkStop()
    {
        if (stop->load(std::memory_order_relaxed) || gStopAllRuns.load(std::memory_order_relaxed)) throw ScriptStop{};
    }
    // Charges `bytes` about to be allocated; raises EOutOfMemory when the run would hold
    // more than its budget.
    void charge(int64_t bytes)
    {
        memCharged += bytes;
        if (memCharged > memRecount) recountMemory(bytes);
    }
    void recountMemory(int64_t pending);
    // A failing print handler (an output file that cannot be written) is a script error
    // at the printing line.
    void print(const QString& text)
    {
        if (!onPrint || !*onPrint) return;
        try {
            (*onPrint)(text);
        } catch (const std::exception& e) {
            raise(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
        }
    }
};

enum class Flow : uint8_t { Normal, Break, Continue, Exit };

enum class Cat : uint8_t { Int, Real, Str, Other };
inline Cat catOf(const Type* t)
{
    if (t->isOrdinal()) return Cat::Int;
    if (t->kind == TK::Real) return Cat::Real;
    if (t->kind == TK::Str) return Cat::Str;
    return Cat::Other;
}

struct Expr {
    Type* type = nullptr;
    Cat cat = Cat::Other;
    int line = 0;
    int col = 0;
    virtual ~Expr() = default;
    virtual int64_t evalInt(Machine& m) { return eval(m).i; }
    virtual double evalReal(Machine& m) { return eval(m).d; }
    virtual QString evalStr(Machine& m) { return eval(m).s; }
    virtual Value eval(Machine& m)
    {
        switch (cat) {
        case Cat::Int: { Value v; v.i = evalInt(m); return v; }
        case Cat::Real: { Value v; v.d = evalReal(m); return v; }
        case Cat::Str: { Value v; v.s = evalStr(m); return v; }
        default: return Value();
        }
    }
    // The storage of an assignable expression; null for values.
    virtual Value* ref(Machine& m) { return nullptr; }
    // The string the expression holds already (a constant, a variable), to be read at once
    // and not kept; null: evaluate it.
    virtual const QString* heldStr(Machine&) { return nullptr; }
    virtual bool assignable() const { return false; }
    virtual bool isConstant() const { return false; }
};

struct Block;

struct Stmt {
    int line = 0;
    virtual ~Stmt() = default;
    virtual Flow exec(Machine& m) = 0;
};

inline Flow runStmt(Stmt* s, Machine& m)
{
    m.line = s->line;
    return s->exec(m);
}

struct Routine {
    QString name;
    std::shared_ptr<Signature> sig;
    int level = 1;
    int nslots = 0;
    std::vector<int> paramSlots;
    std::vector<std::pair<int, Type*>> inits;   // local cells that need storage
    Stmt* body = nullptr;
    bool forwardOnly = false;
    HostFn host;
    int line = 0;
};

struct HostVariable {
    QString name;
    Type* type = nullptr;
    std::function<Value()> getter;
    std::function<void(const Value&)> setter;
};

struct Symbol {
    enum Kind { Var, Const, TypeName, Routines, HostVar, Intrinsic } kind = Var;
    QString name;
    Type* type = nullptr;
    int level = 0;
    int slot = 0;
    bool byRef = false;                  // var/out parameter
    bool readOnly = false;               // const parameter, for-loop variable
    Value constValue;
    std::vector<Routine*> overloads;
    int intrinsic = 0;
    HostVariable* hostVar = nullptr;
};

using Scope = QHash<QString, Symbol*>;

// Owns what a compilation or the library creates (types, routines, nodes, symbols).
struct Arena {
    std::deque<std::unique_ptr<Type>> types;
    std::deque<std::unique_ptr<Routine>> routines;
    std::deque<std::unique_ptr<Expr>> exprs;
    std::deque<std::unique_ptr<Stmt>> stmts;
    std::deque<std::unique_ptr<Symbol>> symbols;
    std::deque<std::unique_ptr<HostVariable>> hostVars;
    std::deque<std::unique_ptr<ClassInfo>> classes;

    Type* type(TK k, const QString& name = QString())
    {
        types.push_back(std::make_unique<Type>());
        types.back()->kind = k;
        types.back()->name = name;
        return types.back().get();
    }
    template <class T, class... A> T* expr(A&&... a)
    {
        auto p = std::make_unique<T>(std::forward<A>(a)...);
        T* r = p.get();
        exprs.push_back(std::move(p));
        return r;
    }
    template <class T, class... A> T* stmt(A&&... a)
    {
        auto p = std::make_unique<T>(std::forward<A>(a)...);
        T* r = p.get();
        stmts.push_back(std::move(p));
        return r;
    }
    Symbol* symbol()
    {
        symbols.push_back(std::make_unique<Symbol>());
        return symbols.back().get();
    }
    Routine* routine()
    {
        routines.push_back(std::make_unique<Routine>());
        return routines.back().get();
    }
};

struct Library::Impl {
    Arena arena;
    Scope scope;
    Type *tInteger, *tCardinal, *tInt64, *tByte, *tWord, *tShortInt, *tSmallInt, *tBoolean, *tChar,
        *tDouble, *tString, *tVariant, *tNil, *tPointer, *tVoid, *tArrayOfConst, *tDateTime;
    ClassInfo* exceptionClass = nullptr;
    ClassInfo* rootClass = nullptr;    // TObject
    std::vector<std::function<void(uint64_t)>> runEndHooks;

    Symbol* add(Symbol::Kind kind, const QString& name);
    ClassInfo* newClass(const QString& name, ClassInfo* parent);
};

// Calls a routine value with arguments (from the host or from sort callbacks).
Value callRoutineValue(Machine& m, const Value& proc, std::vector<Value>& args);
// Calls a script routine whose arguments are already evaluated into `args` (var params as refs).
Value invokeRoutine(Machine& m, Routine* r, Frame* link, Value* args, int argc);

// Writes a value as Write/WriteLn does.
QString writeText(const Value& v, const Type* t, int width, int decimals);
// Converts a variant to text, number, Boolean (raising on failure).
QString variantToStr(Machine& m, const Value& v);
double variantToReal(Machine& m, const Value& v);
int64_t variantToInt(Machine& m, const Value& v);
// Real to text as the run-time library's FloatToStr does (15 significant digits).
QString floatToStr(double d);

// Compiles the header of a routine, method or property against a library scope.
struct HeaderInfo {
    enum Kind { Procedure, Function, Constructor, Destructor, Property } kind = Procedure;
    QString name;
    std::shared_ptr<Signature> sig;
    bool isClassMethod = false;
    bool isDefault = false;
    Type* propType = nullptr;
};
struct Program::Impl {
    explicit Impl(Library& l) : lib(l) {}
    Library& lib;
    std::unique_ptr<Arena> arena;
    Scope extraScope;                        // variables this program alone sees
    std::deque<std::unique_ptr<Symbol>> extraSymbols;
    std::deque<std::unique_ptr<HostVariable>> extraVars;
    std::vector<Message> compileErrors;
    std::vector<Message> runMessages;
    Block* main = nullptr;
    int nglobals = 0;
    std::vector<std::pair<int, Type*>> globalInits;
    QString module;
    std::atomic<bool> stop{false};
    int maxDepth = 5000;
    size_t maxStack = 6u << 20;
    qsizetype maxString = qsizetype(1) << 27;
    int64_t memBudget = 0;                   // 0: Program::defaultMemoryBudget()
    QString lineEnding = QStringLiteral("\r\n");
    Program* owner = nullptr;

    void recordException(const ScriptError& e, Message::Kind kind);
};

struct CompileError {
    QString message;
    int line = 0;
    int col = 0;
};
// Compiles a module into the program (throws CompileError).
void compileModule(Program::Impl& prog, const QString& module, const QString& source, bool page);

HeaderInfo parseHeader(Library::Impl& lib, const QString& header);
void parseLibraryDeclarations(Library::Impl& lib, const QString& text, bool constants);

} // namespace mlr::script
