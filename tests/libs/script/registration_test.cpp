// What the program exposes through the registration interface, as scripts see it.

#include "tests/libs/script/ScriptTestUtil.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace mlr::script;

namespace {

// A host object: a list of strings with a name, as a program class would be.
struct HostList : Instance {
    using Instance::Instance;
    // Zero-based backing store of the script's list. Add, Find, Sort, Joined, Count and Strings
    // work on this one object, so a test can also read it directly from C++.
    QStringList items;
    QString name;
    // Live HostList objects, shared by the tests of the process. The inherited constructors don't
    // raise it, so code that makes a HostList has to add one itself, as the factory and SetUp do;
    // otherwise the destructor's decrement leaves the count too low.
    static int alive;
    ~HostList() override { --alive; }
};
int HostList::alive = 0;

// Each test gets its own library and host state, because gtest makes a new fixture object per
// test. SetUp registers the types first, then the class, then the routines and variables: headers
// are resolved as they are registered, so a type name used in one must be known by then.
class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order of names matters to the handlers below: kTopic, kFolder and kLink have the
        // ordinals 0, 1 and 2, and the fields of TInfo are reached by position, Id at 0, Caption
        // at 1, Kind at 2.
        lib.registerTypes(QStringLiteral(
            "TKind = (kTopic, kFolder, kLink);\n"
            "TKinds = set of TKind;\n"
            "TInfo = record Id: Integer; Caption: string; Kind: TKind; end;\n"
            "TInfoArray = array of TInfo;\n"
            "TIntArray = array of Integer;\n"
            "TCompare = function(const A, B: string): Integer;"));
        lib.registerConstants(QStringLiteral("MaxItems = 100; Greeting = 'hello';"));

        ClassInfo* cls = lib.registerClass(QStringLiteral("THostList"));
        // Makes the bare object and counts it. The name is filled in by the handler of Create,
        // which finds the object through selfAs.
        cls->factory = [](ClassInfo* c) { ++HostList::alive; return Ref<Instance>(new HostList(c)); };
        lib.registerMethod(cls, QStringLiteral("constructor Create(const AName: string);"),
                           [](HostCall& c) { c.selfAs<HostList>()->name = c.argStr(0); });
        lib.registerMethod(cls, QStringLiteral("function Add(const S: string): Integer; overload;"), [](HostCall& c) {
            auto* l = c.selfAs<HostList>();
            l->items << c.argStr(0);
            // The result is the index of the new item, so the first Add gives 0.
            c.result().i = l->items.size() - 1;
        });
        lib.registerMethod(cls, QStringLiteral("function Add(N: Integer): Integer; overload;"), [](HostCall& c) {
            auto* l = c.selfAs<HostList>();
            // The # marks items that came through the Integer overload: Add(7) stores "#7", which
            // lets the output show which overload was chosen.
            l->items << QStringLiteral("#%1").arg(c.argInt(0));
            c.result().i = l->items.size() - 1;
        });
        lib.registerMethod(cls, QStringLiteral("procedure Sort(Compare: TCompare);"), [](HostCall& c) {
            auto* l = c.selfAs<HostList>();
            Value cmp = c.arg(0);
            // Runs the script's function once per comparison. A negative result puts a before b;
            // for 'a' and 'bb' a length comparison gives 1 - 2 = -1. Items that compare as 0 keep
            // the order they were added in, because the sort is stable.
            std::stable_sort(l->items.begin(), l->items.end(), [&](const QString& a, const QString& b) {
                return c.callBack(cmp, {Value::fromStr(a), Value::fromStr(b)}).i < 0;
            });
        });
        lib.registerMethod(cls, QStringLiteral("function Find(const S: string; out Index: Integer): Boolean;"), [](HostCall& c) {
            int i = c.selfAs<HostList>()->items.indexOf(c.argStr(0));
            // Writing to the argument's Value is how the out parameter gets back to the script. A
            // missing string gives -1 here and False as the result.
            c.arg(1).i = i;
            c.result().i = i >= 0;
        });
        // Throws a plain C++ exception rather than using c.raise, to exercise the path where a
        // host error has no script class of its own.
        lib.registerMethod(cls, QStringLiteral("procedure Fail(const Msg: string);"),
                           [](HostCall& c) { throw std::runtime_error(c.argStr(0).toStdString()); });
        lib.registerMethod(cls, QStringLiteral("class function Version: Integer;"), [](HostCall& c) { c.result().i = 3; });
        // Its items joined: handed on one at a time where the call offers it.
        lib.registerMethod(cls, QStringLiteral("function Joined(const Sep: string): string;"), [this](HostCall& c) {
            const QStringList& items = c.selfAs<HostList>()->items;
            // The pointer is null unless this call can take its text in pieces. With pieces the
            // result string is left alone; otherwise the whole text has to go into it.
            if (const HostCall::TextPieces* pieces = c.textPieces()) {
                // Counts calls, not pieces, so an empty list that hands on nothing still adds one.
                ++piecedCalls;
                // The separator travels in front of each item but the first: a, b, c with '-' go
                // out as "a", "-b", "-c", the same text as the join below.
                for (qsizetype i = 0; i < items.size(); ++i)
                    (*pieces)(i > 0 ? c.argStr(0) + items[i] : items[i]);
            } else {
                c.result().s = items.join(c.argStr(0));
            }
        });
        // Registered with a getter alone, which makes it read-only: an assignment to Count is a
        // compile error.
        lib.registerProperty(cls, QStringLiteral("property Count: Integer;"),
                             [](HostCall& c) { c.result().i = c.selfAs<HostList>()->items.size(); });
        lib.registerProperty(cls, QStringLiteral("property Name: string;"),
                             [](HostCall& c) { c.result().s = c.selfAs<HostList>()->name; },
                             [](HostCall& c) { c.selfAs<HostList>()->name = c.argStr(0); });
        // Being the default property, l[0] and l.Strings[0] mean the same. The getter finds the
        // index in argument 0; the setter finds the index in argument 0 and the new text in
        // argument 1.
        lib.registerProperty(cls, QStringLiteral("property Strings[Index: Integer]: string; default;"),
                             [](HostCall& c) {
                                 auto* l = c.selfAs<HostList>();
                                 int i = int(c.argInt(0));
                                 // Valid indexes run from 0 to size - 1. The check must come
                                 // before the access, since QList does not report a bad index as
                                 // an exception. The class name given here is what a script's "on
                                 // E: ERangeError" matches.
                                 if (i < 0 || i >= l->items.size()) c.raise(QStringLiteral("ERangeError"), QStringLiteral("List index out of bounds (%1)").arg(i));
                                 c.result().s = l->items[i];
                             },
                             [](HostCall& c) { c.selfAs<HostList>()->items[int(c.argInt(0))] = c.argStr(1); });

        lib.registerRoutine(QStringLiteral("function Twice(const S: string): string;"),
                            [](HostCall& c) { c.result().s = c.argStr(0) + c.argStr(0); });
        // Shares its name with the string version, and the argument type decides: Twice('ab')
        // gives abab, Twice(21) gives 42. A Boolean fits neither.
        lib.registerRoutine(QStringLiteral("function Twice(N: Integer): Integer;"),
                            [](HostCall& c) { c.result().i = c.argInt(0) * 2; });
        // Returns the separator itself, since the point is the defaults: a bare Join sees ', ' and
        // False in its arguments just as if they had been written out.
        lib.registerRoutine(QStringLiteral("function Join(const Sep: string = ', '; const Upper: Boolean = False): string;"),
                            [](HostCall& c) { c.result().s = c.argBool(1) ? c.argStr(0).toUpper() : c.argStr(0); });
        lib.registerRoutine(QStringLiteral("function SumAll(Values: array of Integer): Integer;"), [](HostCall& c) {
            int64_t s = 0;
            for (const Value& v : c.argArray(0)) s += v.i;
            c.result().i = s;
        });
        lib.registerRoutine(QStringLiteral("function Describe(const Args: array of const): string;"), [](HostCall& c) {
            QStringList parts;
            for (const Value& v : c.argArray(0)) {
                // The kind tells which member holds the value. A Boolean uses the integer member,
                // so True comes out as "bool:1".
                switch (v.k) {
                case VK::Int: parts << QStringLiteral("int:%1").arg(v.i); break;
                case VK::Real: parts << QStringLiteral("real:%1").arg(v.d); break;
                case VK::Bool: parts << QStringLiteral("bool:%1").arg(v.i); break;
                case VK::Str: parts << QStringLiteral("str:%1").arg(v.s); break;
                default: parts << QStringLiteral("other"); break;
                }
            }
            c.result().s = parts.join(u' ');
        });
        lib.registerRoutine(QStringLiteral("function MakeInfos(Count: Integer): TInfoArray;"), [this](HostCall& c) {
            auto* arr = new ArrayObj;
            for (int i = 0; i < c.argInt(0); ++i) {
                // A record value is an ArrayObj with one item per field, already given the
                // defaults of its type, so the fields can be set by index without adding items.
                Value rec = defaultValue(lib.findType(QStringLiteral("TInfo")));
                auto* fields = static_cast<ArrayObj*>(rec.o.get());
                fields->items[0].i = i + 1;
                fields->items[1].s = QStringLiteral("Item %1").arg(i + 1);
                // Keeps Kind within the three ordinals of TKind. With Count 4 the kinds are 0, 1,
                // 2 and 0 again.
                fields->items[2].i = i % 3;
                arr->items.push_back(rec);
            }
            c.result().o = Ref<Obj>(arr);
        });
        lib.registerRoutine(QStringLiteral("function KindsOf(const Info: TInfo): TKinds;"), [](HostCall& c) {
            auto* s = new SetObj;
            // A set holds one bit per ordinal. For a record of Kind 2 this sets bit 2, and the
            // next line adds bit 0, giving [kTopic, kLink].
            s->bits.set(size_t(static_cast<ArrayObj*>(c.arg(0).o.get())->items[2].i));
            s->bits.set(0);
            c.result().o = Ref<Obj>(s);
        });
        // Adds into the argument itself, so the caller's variable changes: from 1, Bump(n) makes 2
        // and Bump(n, 10) makes 12.
        lib.registerRoutine(QStringLiteral("procedure Bump(var N: Integer; Step: Integer = 1);"),
                            [](HostCall& c) { c.arg(0).i += c.argInt(1); });

        // Needs THostList registered already, because findClass looks it up. The object is built
        // without the factory, so the next line counts it by hand.
        shared.o = Ref<Obj>(new HostList(lib.findClass(QStringLiteral("THostList"))));
        ++HostList::alive;
        static_cast<HostList*>(shared.o.get())->name = QStringLiteral("shared");
        lib.registerVariable(QStringLiteral("Shared"), QStringLiteral("THostList"), [this] { return shared; });
        // The getter and setter work on the fixture's counter, so the test can check after the run
        // what the script assigned.
        lib.registerVariable(QStringLiteral("Counter"), QStringLiteral("Integer"), [this] { return Value::fromInt(counter); },
                             [this](const Value& v) { counter = int(v.i); });
    }

    ScriptRun run(const char* body) { return runScript(QString::fromUtf8(body), lib); }

    Library lib;
    // Holds the object behind the script variable Shared, so it outlives the run. Declared after
    // lib, it is destroyed before the library whose ClassInfo it was built with.
    Value shared;
    int counter = 5;
    int piecedCalls = 0;
};

TEST_F(Registration, ClassesWithMethodsPropertiesOverloadsAndDefaultProperty)
{
    ScriptRun r = run(R"(program p;
var l: THostList; i: Integer; o: TObject;
begin
  l := THostList.Create('mine');
  l.Add('b'); l.Add(7); l.Add('a');
  WriteLn(l.Name, ' ', l.Count, ' ', l[0], l.Strings[1], l[2]);
  l[0] := 'z'; l.Name := 'renamed';
  WriteLn(l.Name, ' ', l[0], ' ', THostList.Version, ' ', l.ClassName, ' ', l is THostList);
  if l.Find('a', i) then WriteLn('found at ', i);
  if not l.Find('q', i) then WriteLn('missing ', i);
  o := l;
  (o as THostList).Add('via as');
  (o as THostList).Name := 'cast';
  WriteLn(l.Count, ' ', l.Name);
  l.Free;
end.)");
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_TRUE(r.ran) << str(r.errors);
    // The three Adds leave b, #7 and a. After l[0] := 'z' the 'a' is still at index 2, and the Add
    // through the TObject variable makes the count 4, which shows that both variables refer to one
    // object.
    EXPECT_EQ(str(r.output), "mine 3 b#7a\r\nrenamed z 3 THostList TRUE\r\nfound at 2\r\nmissing -1\r\n4 cast\r\n");
}

TEST_F(Registration, ScriptCallbacksSortHostLists)
{
    ScriptRun r = run(R"(program p;
function ByLengthThenText(const A, B: string): Integer;
begin
  Result := Length(A) - Length(B);
  if Result = 0 then
    if A < B then Result := -1 else if A > B then Result := 1;
end;
var l: THostList; i: Integer;
begin
  l := THostList.Create('x');
  l.Add('ccc'); l.Add('a'); l.Add('bb'); l.Add('aa');
  l.Sort(ByLengthThenText);
  for i := 0 to l.Count - 1 do Write(l[i], ' ');
  WriteLn;
end.)");
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_TRUE(r.ran) << str(r.errors);
    // Length decides first, so a leads and ccc is last; aa and bb tie at length 2 and are ordered
    // by text. The trailing space comes from the Write in the loop.
    EXPECT_EQ(str(r.output), "a aa bb ccc \r\n");
}

TEST_F(Registration, RoutinesRecordsEnumsSetsArraysAndConstants)
{
    ScriptRun r = run(R"(program p;
var infos: TInfoArray; info: TInfo; k: TKind; n: Integer; ks: TKinds;
begin
  WriteLn(Twice('ab'), ' ', Twice(21), ' [', Join, '] [', Join('-', True), ']');
  WriteLn(SumAll([1, 2, 3, 4]), ' ', Describe([1, 'two', 3.5, True]));
  infos := MakeInfos(4);
  for info in infos do Write(info.Id, ':', info.Caption, ':', Ord(info.Kind), ' ');
  WriteLn;
  info := infos[2];
  ks := KindsOf(info);
  for k := Low(TKind) to High(TKind) do Write(k in ks, ' ');
  WriteLn(kFolder in [kTopic, kFolder], ' ', MaxItems, ' ', Greeting);
  n := 1; Bump(n); Bump(n, 10); WriteLn(n);
end.)");
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_TRUE(r.ran) << str(r.errors);
    // infos[2] is the third record, of Kind 2, so the loop over TKind prints TRUE FALSE TRUE; the
    // fourth TRUE on that line is the test of kFolder against a set literal.
    EXPECT_EQ(str(r.output),
              "abab 42 [, ] [-]\r\n10 int:1 str:two real:3.5 bool:1\r\n"
              "1:Item 1:0 2:Item 2:1 3:Item 3:2 4:Item 4:0 \r\nTRUE FALSE TRUE TRUE 100 hello\r\n12\r\n");
}

TEST_F(Registration, GlobalVariablesReachProgramObjects)
{
    ScriptRun r = run(R"(program p;
begin
  Shared.Add('from script');
  WriteLn(Shared.Name, ' ', Shared.Count, ' ', Counter);
  Counter := Counter + 10;
end.)");
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_TRUE(r.ran) << str(r.errors);
    EXPECT_EQ(str(r.output), "shared 1 5\r\n");
    EXPECT_EQ(counter, 15);
    // Read from the host side after the script has ended: the item went into the fixture's own
    // object.
    EXPECT_EQ(str(static_cast<HostList*>(shared.o.get())->items.join(u',')), "from script");
}

TEST_F(Registration, HostFailuresBecomeScriptExceptions)
{
    ScriptRun r = run(R"(program p;
var l: THostList;
begin
  l := THostList.Create('x');
  try
    l.Fail('host says no');
  except
    on E: Exception do WriteLn('caught: ', E.Message);
  end;
  try
    WriteLn(l[5]);
  except
    on E: ERangeError do WriteLn('range: ', E.Message);
  end;
  l.Fail('uncaught');
end.)");
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(str(r.output), "caught: host says no\r\nrange: List index out of bounds (5)\r\n");
    EXPECT_TRUE(r.errors.endsWith(QLatin1String("test(15, 0): uncaught\n"))) << str(r.errors);
}

TEST_F(Registration, ObjectsAScriptCreatesAreReleasedAfterTheRun)
{
    // Taken after SetUp, so it includes the shared object. Comparing with this value rather than a
    // fixed number keeps the test independent of the others that use the same counter.
    int before = HostList::alive;
    ScriptRun r = run(R"(program p;
var keep: THostList; i: Integer;
begin
  keep := THostList.Create('kept');
  for i := 1 to 10 do THostList.Create('forgotten').Add('x');
end.)");
    ASSERT_TRUE(r.ran) << str(r.errors);
    // The script frees nothing: one object is still in a global variable at the end and ten were
    // dropped at once. All eleven must be gone while r and the library still exist.
    EXPECT_EQ(HostList::alive, before);
}

// A Write of a method's string alone lets the host hand the text on in pieces; what is
// printed is the same whichever way the text comes.
TEST_F(Registration, AWrittenMethodResultMayComeInPieces)
{
    const struct {
        const char* name;
        const char* statement;
        int pieced;
        const char* printed;
    } cases[] = {
        {"Write of the call alone", "Write(L.Joined('-'));", 1, "a-b-c"},
        {"print tag of the call alone", "%><%= L.Joined('+') %><%", 1, "a+b+c"},
        {"Writeln: the whole with its line end", "Writeln(L.Joined('-'));", 0, "a-b-c\r\n"},
        {"inside an expression", "Write('[' + L.Joined('-') + ']');", 0, "[a-b-c]"},
        {"assigned first", "S := L.Joined('-'); Write(S);", 0, "a-b-c"},
        {"no pieces handed prints nothing", "Write(E.Joined('-')); Write('.');", 1, "."},
    };
    // The cases share one fixture, so the count has to start again for each.
    for (const auto& c : cases) {
        piecedCalls = 0;
        // The statement is placed inside a code block with no text outside the tags, so only its
        // own output is printed. The print tag case closes that block and opens it again, which
        // keeps the outer tags paired. E stays empty for the last case.
        const QString page = QStringLiteral("<%\nvar L, E: THostList; S: string;\nbegin\n"
                                            "L := THostList.Create('x'); L.Add('a'); L.Add('b'); L.Add('c');\n"
                                            "E := THostList.Create('y');\n%1\nL.Free; E.Free;\nend;\n%>")
                                 .arg(QString::fromUtf8(c.statement));
        const ScriptRun r = runScript(page, lib, Program::SourceKind::TemplatePage);
        EXPECT_TRUE(r.ran) << c.name << ": " << str(r.errors);
        EXPECT_EQ(str(r.output), c.printed) << c.name;
        EXPECT_EQ(piecedCalls, c.pieced) << c.name;
    }
}

TEST_F(Registration, MisuseIsReportedAtCompileTime)
{
    struct C { const char* src; const char* text; };
    const C cases[] = {
        {"program p; begin Shared.Count := 3; end.", "Cannot assign to a read-only property"},
        {"program p; begin Shared.Nope; end.", "Undeclared identifier: 'Nope'"},
        {"program p; begin THostList.Add('x'); end.", "Method needs an instance: 'Add'"},
        {"program p; begin Twice(True); end.", "There is no overloaded version that can be called with these arguments"},
        {"program p; var k: TKind; begin k := 1; end.", "Incompatible types: 'Integer' and 'TKind'"},
    };
    for (const C& c : cases) {
        ScriptRun r = run(c.src);
        EXPECT_FALSE(r.compiled) << c.src;
        // Looks for the message within the error text, so whatever stands around it does not
        // matter.
        EXPECT_TRUE(r.errors.contains(QString::fromUtf8(c.text))) << c.src << " -> " << str(r.errors);
    }
}

TEST(RegistrationHeaders, BadHeadersFailRegistration)
{
    Library lib;
    // Headers are checked when they are registered, before a script is compiled: here an unknown
    // type, then a property header given as a routine, then a parent class that was not
    // registered. The handlers are not reached.
    EXPECT_THROW(lib.registerRoutine(QStringLiteral("function Broken(a: NoSuchType): Integer;"), [](HostCall&) {}), std::runtime_error);
    EXPECT_THROW(lib.registerRoutine(QStringLiteral("property X: Integer;"), [](HostCall&) {}), std::runtime_error);
    EXPECT_THROW(lib.registerClass(QStringLiteral("TChild"), QStringLiteral("TNoParent")), std::runtime_error);
}

} // namespace
