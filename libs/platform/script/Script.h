#pragma once
// The template script engine: a compiler and runner for a Pascal dialect (Delphi-like
// Object Pascal), with a registration interface through which the program exposes its
// routines, classes, types, constants and variables to scripts.
//
// Use:
//   mlr::script::Library& lib = mlr::script::Library::global();       // process-wide symbols
//   lib.registerRoutine("function Twice(const S: string): string;",
//                       [](HostCall& c) { c.result().s = c.arg(0).s + c.arg(0).s; });
//   mlr::script::Program p(lib);
//   p.onPrint = [](const QString& text) { ... };
//   if (p.compile("module", source)) p.run();
//   p.compileErrors(), p.runMessages()   // module, line, column and text of each
//
// Host headers are written in the script language itself ("function X(a: Integer): string;",
// "property Items[Index: Integer]: string; default;", "TKind = (kA, kB);") and parsed by
// the same compiler, so what a script sees is exactly what the header says.
//
// The compiler resolves every name at compile time (variables to frame cells, calls to
// routines, members to their bindings): running a script does no lookups by name.
//
// Host values: ordinals travel in Value::i, reals in d, strings in s; class instances,
// records (fields in order), arrays and sets in o (see ScriptValue.h). A host class's
// instances derive from Instance; its ClassInfo::factory makes them for constructors,
// whose registered function then initialises the new instance (HostCall::self). Instances
// are reference counted: what a script creates is released when the last reference goes,
// at the latest when the run ends; `Free` calls the class's `Destroy` if one is registered.
//
// Threads: register before compiling; a program runs on one thread at a time.
//
// Limits: call depth and native stack use are bounded (a run-time error, "Stack overflow",
// which a script may catch); `Program::requestStop` ends a run from any thread at the next
// loop turn or call (an error the script cannot catch), and `requestStopAllRuns` does that
// for every run of the process (what a signal handler calls). What a run holds in dynamic
// arrays and strings is bounded by its memory budget (an EOutOfMemory, which a script may
// catch).

#include "libs/platform/script/ScriptValue.h"

#include <QHash>
#include <atomic>

namespace mlr::script {

class Library;
class Program;
struct Machine;

// One compile or run message.
struct Message {
    enum Kind { Error, Warning } kind = Error;
    QString module;
    int line = 0;
    int col = 0;
    QString text;
    QString exceptionClass;  // run messages: the class of the exception
};

// The arguments and result of a call into the host.
class HostCall {
public:
    HostCall(Machine& m, Value* args, int argc, const std::vector<Param>* params, Value* self, Value& result,
             ClassInfo* selfClass)
        : m_machine(m), m_args(args), m_argc(argc), m_params(params), m_self(self), m_result(result),
          m_selfClass(selfClass) {}
    int count() const { return m_argc; }
    // Argument i; a var/out parameter is its argument's own storage.
    Value& arg(int i) const;
    // Integer/real/string/Boolean shorthand.
    int64_t argInt(int i) const { return arg(i).i; }
    double argReal(int i) const { return arg(i).d; }
    const QString& argStr(int i) const { return arg(i).s; }
    bool argBool(int i) const { return arg(i).i != 0; }
    // Open-array and array-of-const arguments: their elements (tagged for array of const).
    const std::vector<Value>& argArray(int i) const;
    // The instance a method is called on (its `o`); for class methods and constructors
    // called on the class, null, and selfClass() names the class.
    Value* self() const { return m_self; }
    template <class T> T* selfAs() const { return static_cast<T*>(m_self ? m_self->o.get() : nullptr); }
    ClassInfo* selfClass() const { return m_selfClass; }
    Value& result() const { return m_result; }
    Machine& machine() const { return m_machine; }
    // Calls a routine value (a script callback) with arguments; returns its result.
    Value callBack(const Value& routine, std::vector<Value> args);
    // Raises a script exception of the named class (Exception when unknown).
    [[noreturn]] void raise(const QString& className, const QString& message) const;
    // The run this call belongs to: unique per Program::run, never reused (0 outside a run).
    uint64_t runId() const;
    // Where a string result may go in pieces instead (null: nowhere). A Write whose one
    // item is a method call offers it; a host that hands its text on so, one piece after
    // the other, leaves the result empty.
    using TextPieces = std::function<void(const QString&)>;
    const TextPieces* textPieces() const { return m_pieces; }
    void setTextPieces(const TextPieces* aPieces) { m_pieces = aPieces; }

private:
    Machine& m_machine;
    Value* m_args;
    int m_argc;
    const std::vector<Param>* m_params;
    Value* m_self;
    Value& m_result;
    ClassInfo* m_selfClass;
    const TextPieces* m_pieces = nullptr;
};

using HostFn = std::function<void(HostCall&)>;

struct HostMethod {
    QString name;
    std::shared_ptr<Signature> sig;
    HostFn fn;
    bool isConstructor = false;
    bool isClassMethod = false;   // callable on the class (constructors too)
    bool isDestructor = false;
};

struct HostProperty {
    QString name;
    Type* type = nullptr;
    std::vector<Param> indexParams;
    HostFn getter;   // args: the index arguments; result: the value
    HostFn setter;   // args: the index arguments, then the new value
    bool isDefault = false;
};

struct ClassInfo {
    QString name;
    ClassInfo* parent = nullptr;
    Type* type = nullptr;        // the class type
    Type* refType = nullptr;     // "class of" it
    QHash<QString, std::vector<std::shared_ptr<HostMethod>>> methods;   // lower-case name
    QHash<QString, std::shared_ptr<HostProperty>> properties;
    std::shared_ptr<HostProperty> defaultProperty;
    // Makes a new instance for a constructor; by default an ExceptionObj for exception
    // classes and a plain Instance otherwise.
    std::function<Ref<Instance>(ClassInfo*)> factory;

    bool inheritsFrom(const ClassInfo* other) const;
    const std::vector<std::shared_ptr<HostMethod>>* findMethods(const QString& lname) const;
    std::shared_ptr<HostProperty> findProperty(const QString& lname) const;
    std::shared_ptr<HostProperty> findDefaultProperty() const;
};

// The process-wide (or any separate) set of host registrations. Registration is not
// thread-safe; do it before compiling.
class Library {
public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    static Library& global();

    // Declares types by their Pascal text, one or more "Name = definition;" (enumerations,
    // sets, subranges, records, arrays, procedural types, aliases).
    void registerTypes(const QString& declarations);
    // Declares constants by their Pascal text, "Name = value;" ...
    void registerConstants(const QString& declarations);
    // A host class; parentName empty for a root class.
    ClassInfo* registerClass(const QString& name, const QString& parentName = QString());
    // A method of a class by its header ("constructor Create(AOwner: TComponent);",
    // "class function X: Integer;", "procedure Free;", "function Get(i: Integer): string; overload;").
    void registerMethod(ClassInfo* cls, const QString& header, HostFn fn);
    // A property by its header ("property Count: Integer;", "property Strings[Index: Integer]: string; default;").
    // A property without setter is read-only; a field is a property with both.
    void registerProperty(ClassInfo* cls, const QString& header, HostFn getter, HostFn setter = HostFn());
    // A routine by its header ("function HTMLEncode(const AStr: string): string;").
    void registerRoutine(const QString& header, HostFn fn);
    // A global variable of a registered type, read and written through the host.
    void registerVariable(const QString& name, const QString& typeName, std::function<Value()> getter,
                          std::function<void(const Value&)> setter = {});
    // Called after each run of a program of this library, once the run has released what it
    // held, with the run's id (HostCall::runId): per-run host state ends here.
    void onRunEnd(std::function<void(uint64_t runId)> hook);

    Type* findType(const QString& name) const;
    ClassInfo* findClass(const QString& name) const;
    // The built-in types and classes every script has.
    Type* tInteger() const; Type* tInt64() const; Type* tString() const; Type* tBoolean() const;
    Type* tChar() const; Type* tDouble() const; Type* tVariant() const;

    struct Impl;
    Impl* impl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};

class Program {
public:
    explicit Program(Library& lib);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // A variable that only this program sees (set before compile).
    void addVariable(const QString& name, const QString& typeName, std::function<Value()> getter,
                     std::function<void(const Value&)> setter = {});
    void addVariable(const QString& name, Type* type, std::function<Value()> getter,
                     std::function<void(const Value&)> setter = {});

    enum class SourceKind { Program, TemplatePage };
    // Compiles one module; false with compileErrors() on failure. A template page (text
    // outside <% %> printed as it stands, <%= e %> prints e) is compiled as one program.
    bool compile(const QString& module, const QString& source, SourceKind kind = SourceKind::Program);
    const std::vector<Message>& compileErrors() const;

    // Runs the compiled program. True unless an exception escaped the script (or the run
    // was stopped). Handled exceptions leave warnings in runMessages(); an unhandled one
    // leaves an error.
    bool run();
    const std::vector<Message>& runMessages() const;
    // Asks a running script to stop; safe from any thread and from host callbacks.
    void requestStop();

    // Limits: script call depth, and native stack bytes a run may use.
    void setMaxCallDepth(int depth);
    void setMaxStackBytes(size_t bytes);
    // The longest string a script may build (characters); longer is an EOutOfMemory.
    void setMaxStringLength(qsizetype length);
    // The bytes a run may hold in dynamic arrays and strings; more is an EOutOfMemory.
    // Default: defaultMemoryBudget(). 0 or less: the default.
    void setMemoryBudget(int64_t bytes);
    int64_t memoryBudget() const;
    // A quarter of the machine's physical memory.
    static int64_t defaultMemoryBudget();
    // The line end WriteLn prints.
    void setLineEnding(const QString& eol);

    // Text printed by Write/WriteLn (and by host routines through printText). One Write may
    // come in several calls: a host method's text written alone may be handed on in pieces
    // (HostCall::textPieces).
    std::function<void(const QString&)> onPrint;
    // Called as each handled (caught) or unhandled exception is recorded.
    std::function<void(const Message&)> onHandledException;
    std::function<void(const Message&)> onUnhandledException;

    struct Impl;
    Impl* impl() const { return m_impl.get(); }

private:
    bool runOnce(uint64_t runId);
    std::unique_ptr<Impl> m_impl;
};

// Asks every run of every program in the process to stop, the running one and any later
// one, until clearStopAllRuns: async-signal-safe (one lock-free atomic store).
void requestStopAllRuns() noexcept;
void clearStopAllRuns() noexcept;
bool stopAllRunsRequested() noexcept;

// Formats like the run-time library's Format with an array of const (tagged values);
// throws std::runtime_error for a format that does not fit its arguments.
QString formatString(const QString& format, const std::vector<Value>& args);
// The run-time library's FloatToStr: fifteen significant digits, the exponent form from
// 1E15 on and below 1E-4.
QString floatToStr(double d);

} // namespace mlr::script
