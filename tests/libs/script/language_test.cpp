// Behaviour of the language that Free Pascal cannot check for us: messages with their
// places, run-time failures, limits, variants, page templates.

#include "tests/libs/script/ScriptTestUtil.h"

#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace mlr::script;

namespace {

// Feeds small programs and template pages to the script engine and compares messages, their places
// and the printed text with exact expectations. Some cases create a Program themselves, to hook
// its print and exception callbacks, set a string limit or request a stop. Others go through the
// runScript helper, which returns the compile result, the run result, the output and the errors as
// text. Compile errors come from a table that feeds one parameterized test. In both styles a
// script must compile before it can run, and run messages are read once the run has returned.
struct ErrorCase {
    // Becomes part of the test name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    const char* source;
    // Line and column count from 1 and point at the token the compiler complains about, which may
    // lie after the actual mistake.
    int line;
    int col;
    const char* text;
};

const ErrorCase kCompileErrors[] = {
    {"nested_routine_value", "program p;\ntype TP = procedure;\nvar v: TP;\nprocedure Outer;\n  procedure Inner; begin end;\nbegin\n  v := Inner;\nend;\nbegin\nend.", 7, 8, "Local procedure/function 'Inner' assigned to procedure variable"},
    {"undeclared", "program p;\nbegin\n  WriteLn(Missing);\nend.", 3, 11, "Undeclared identifier: 'Missing'"},
    {"missing_semicolon", "program p;\nvar i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.", 5, 3, "';' expected but identifier 'i' found"},
    {"type_mismatch", "program p;\nvar i: Integer;\nbegin\n  i := 'abc';\nend.", 4, 8, "Incompatible types: 'string' and 'Integer'"},
    {"unterminated_string", "program p;\nbegin\n  WriteLn('abc);\nend.", 3, 11, "Unterminated string"},
    {"not_boolean", "program p;\nbegin\n  if 1 then WriteLn;\nend.", 3, 6, "Type of expression must be BOOLEAN"},
    {"break_outside_loop", "program p;\nbegin\n  Break;\nend.", 3, 3, "BREAK or CONTINUE outside of loop"},
    {"too_many_args", "program p;\nprocedure P1(a: Integer); begin end;\nbegin\n  P1(1, 2);\nend.", 4, 3, "Too many actual parameters"},
    {"var_needs_variable", "program p;\nprocedure P1(var a: Integer); begin end;\nbegin\n  P1(1 + 2);\nend.", 4, 8, "Variable required"},
    {"assign_to_for_variable", "program p;\nvar i: Integer;\nbegin\n  for i := 1 to 2 do i := 5;\nend.", 4, 22, "Left side cannot be assigned to"},
    {"redeclared", "program p;\nvar a: Integer;\n    A: string;\nbegin\nend.", 3, 5, "Identifier redeclared: 'a'"},
    {"missing_end", "program p;\nbegin\n  WriteLn('x');\n", 4, 1, "'END' expected but end of file found"},
};

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

// The module name looks like a page, yet the sources are parsed as plain programs; as a page, text
// without islands would compile and print itself.
TEST_P(CompileErrors, CarryModuleLineAndColumn)
{
    const ErrorCase& c = GetParam();
    Program p(Library::global());
    ASSERT_FALSE(p.compile(QStringLiteral("page.pas.html"), QString::fromUtf8(c.source)));
    // One mistake gives exactly one message, so the compiler must not add follow-up errors.
    ASSERT_EQ(p.compileErrors().size(), 1u);
    const Message& m = p.compileErrors()[0];
    EXPECT_EQ(str(m.module), "page.pas.html");
    EXPECT_EQ(m.line, c.line);
    EXPECT_EQ(m.col, c.col);
    EXPECT_EQ(str(m.text), c.text);
    EXPECT_EQ(m.kind, Message::Error);
    EXPECT_FALSE(p.run()) << "a program that did not compile does not run";
}

// The lambda names each case after its table entry, so a failure shows for example undeclared
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Table, CompileErrors, ::testing::ValuesIn(kCompileErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST(RunMessages, CaughtExceptionLeavesWarningAndRunSucceeds)
{
    Program p(Library::global());
    QString out;
    p.onPrint = [&](const QString& s) { out += s; };
    std::vector<Message> handled;
    // A handled exception is reported twice over: through this callback during the run and as a
    // warning in runMessages afterwards.
    p.onHandledException = [&](const Message& m) { handled.push_back(m); };
    ASSERT_TRUE(p.compile(QStringLiteral("s"), QStringLiteral(
        "program p;\nbegin\n  try\n    raise Exception.Create('soft');\n  except\n    Write('caught');\n  end;\nend.")));
    EXPECT_TRUE(p.run());
    EXPECT_EQ(str(out), "caught");
    ASSERT_EQ(p.runMessages().size(), 1u);
    const Message& m = p.runMessages()[0];
    EXPECT_EQ(m.kind, Message::Warning);
    EXPECT_EQ(str(m.text), "soft");
    EXPECT_EQ(str(m.module), "s");
    EXPECT_EQ(m.line, 4);
    EXPECT_EQ(m.col, 0);
    EXPECT_EQ(handled.size(), 1u);
}

TEST(RunMessages, UncaughtExceptionFailsRunWithError)
{
    struct C { const char* source; int line; const char* text; const char* cls; };
    const C cases[] = {
        {"program p;\nvar i, z: Integer;\nbegin\n  z := 0;\n  i := 10 div z;\nend.", 5, "Division by zero", "EDivByZero"},
        {"program p;\nvar a: array of Integer;\nbegin\n  SetLength(a, 2);\n  a[2] := 1;\nend.", 5, "Range check error", "ERangeError"},
        {"program p;\nvar s: string;\nbegin\n  s := 'ab';\n  WriteLn(s[3]);\nend.", 5, "Range check error", "ERangeError"},
        {"program p;\nbegin\n  WriteLn(StrToInt('x1'));\nend.", 3, "'x1' is not a valid integer value", "EConvertError"},
        {"program p;\nprocedure Deep;\nbegin\n  raise Exception.Create('from deep');\nend;\nbegin\n  Deep;\nend.", 4, "from deep", "Exception"},
        {"program p;\nvar e: Exception;\nbegin\n  e := nil;\n  WriteLn(e.Message);\nend.", 5, "Access violation: the object is nil", "EAccessViolation"},
    };
    for (const C& c : cases) {
        // A new program for each case keeps messages and callbacks of one failure out of the next.
        Program p(Library::global());
        std::vector<Message> unhandled;
        p.onUnhandledException = [&](const Message& m) { unhandled.push_back(m); };
        ASSERT_TRUE(p.compile(QStringLiteral("m"), QString::fromLatin1(c.source))) << describeMessages(p.compileErrors()).toStdString();
        EXPECT_FALSE(p.run()) << c.source;
        ASSERT_EQ(p.runMessages().size(), 1u) << c.source;
        const Message& m = p.runMessages()[0];
        EXPECT_EQ(m.kind, Message::Error);
        EXPECT_EQ(m.line, c.line) << c.source;
        EXPECT_EQ(str(m.text), c.text);
        EXPECT_EQ(str(m.exceptionClass), c.cls);
        EXPECT_EQ(unhandled.size(), 1u);
    }
}

TEST(Limits, EndlessRecursionIsACleanCatchableError)
{
    ScriptRun r = runScript(QStringLiteral(
        "program p;\nfunction F(n: Integer): Integer;\nbegin\n  Result := F(n + 1) + 1;\nend;\nbegin\n  F(0);\nend."));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(str(r.errors), "test(4, 0): Stack overflow\n");

    // The stack is usable again after the overflow is caught.
    r = runScript(QStringLiteral(
        "program p;\nvar depth: Integer;\nprocedure F; var s: string; begin s := 'x'; Inc(depth); F; end;\n"
        "begin\n  try F; except on E: EStackOverflow do WriteLn('caught ', depth > 100); end;\n"
        "  depth := 0;\n  try F; except WriteLn('again'); end;\nend."));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_TRUE(r.ran) << str(r.errors);
    EXPECT_EQ(str(r.output), "caught TRUE\r\nagain\r\n");
}

// The same overflow must be reported on a stack of 256 KiB, so the recursion limit has to fit the
// thread the script runs on and not just a roomy main thread.
TEST(Limits, RecursionOnAThreadWithASmallStackStopsCleanly)
{
    ScriptRun r;
    QThread* t = QThread::create([&] {
        r = runScript(QStringLiteral("program p;\nfunction F(s: string): Integer;\nbegin\n  Result := F(s + 'x') + F(s);\nend;\nbegin\n  F('');\nend."));
    });
    // The size must be set before start, as it has no effect on a thread that is already running.
    t->setStackSize(256u << 10);
    t->start();
    // Waiting also makes the result written by the thread visible here; r must not be read
    // earlier. The thread is deleted only after it has finished.
    ASSERT_TRUE(t->wait());
    delete t;
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(str(r.errors), "test(4, 0): Stack overflow\n");
}

TEST(Limits, RunawayStringsAreAScriptError)
{
    Program p(Library::global());
    // The limit is 65536 characters. s starts with one character and doubles on each pass, so pass
    // 16 reaches 65536 and is still allowed, while pass 17 would need 131072 and is refused. The
    // failed assignment leaves s at its old length.
    p.setMaxStringLength(1 << 16);
    QString out;
    p.onPrint = [&](const QString& s) { out += s; };
    ASSERT_TRUE(p.compile(QStringLiteral("m"), QStringLiteral(
        "program p; var s: string; i: Integer;\nbegin\n  s := 'x';\n  try\n    for i := 1 to 40 do s := s + s;\n"
        "  except\n    on E: EOutOfMemory do WriteLn('stopped at ', i);\n  end;\n  s := s + 'y' + s;\nend.")));
    EXPECT_FALSE(p.run());
    EXPECT_EQ(str(out), "stopped at 17\r\n");
    EXPECT_EQ(str(describeMessages(p.runMessages())), "m(5, 0): Out of memory: string too long\nm(9, 0): Out of memory: string too long\n");
}

TEST(Limits, DeeplyNestedSourceIsACompileErrorNotACrash)
{
    // Brackets nested 5000 deep would take the parser through as many levels of recursion, so it
    // must refuse with a compile error before its stack runs out.
    QString expr = QString(5000, u'(') + QStringLiteral("1") + QString(5000, u')');
    ScriptRun r = runScript(QStringLiteral("program p; begin WriteLn(%1); end.").arg(expr));
    EXPECT_FALSE(r.compiled);
    EXPECT_TRUE(r.errors.contains(QLatin1String("Program too deeply nested"))) << str(r.errors);
}

TEST(Limits, StopRequestEndsAnEndlessLoop)
{
    // Declared before the programs that use it, so it outlives them. A library of its own also
    // keeps Tick out of the global one.
    Library lib;
    Program* running = nullptr;
    int ticks = 0;
    // The routine captures running by reference, so the pointer can be set once the program
    // exists, as long as that happens before the run.
    lib.registerRoutine(QStringLiteral("procedure Tick;"), [&](HostCall&) {
        if (++ticks == 1000) running->requestStop();
    });
    Program p(lib);
    running = &p;
    // The empty except block would swallow an ordinary exception and let the loop go on, which
    // would push ticks past 1000.
    ASSERT_TRUE(p.compile(QStringLiteral("loop"), QStringLiteral(
        "program p;\nbegin\n  while True do\n    try\n      Tick;\n    except\n    end;\nend.")));
    EXPECT_FALSE(p.run());
    EXPECT_EQ(ticks, 1000) << "the stop is not an exception the script can catch";
    ASSERT_EQ(p.runMessages().size(), 1u);
    EXPECT_EQ(str(p.runMessages()[0].text), "The script was stopped");

    // From another thread, whenever it comes.
    Program q(lib);
    // This loop calls no routine and prints nothing, so the stop has to be noticed by the running
    // loop itself.
    ASSERT_TRUE(q.compile(QStringLiteral("spin"), QStringLiteral("program p; var i: Integer; begin i := 0; repeat i := i + 1 until False; end.")));
    // The request may land before the run starts (a run clears old requests): repeat it
    // until the run has ended.
    std::atomic<bool> done{false};
    std::thread stopper([&] { while (!done) { q.requestStop(); std::this_thread::yield(); } });
    bool ok = q.run();
    // Must come before the join: the other thread loops until it sees done, and the join would
    // otherwise not return.
    done = true;
    stopper.join();
    EXPECT_FALSE(ok);
}

// Length counts UTF-16 units, not bytes: the five letters take seven bytes in UTF-8 but give 5.
// Counting from 1, s[3] is ü, and Copy from position 4 takes two characters. Character codes may
// be written in hex, as #$263A, or in decimal, as #233.
TEST(Strings, AreUtf16AndOneBased)
{
    ScriptRun r = runScript(QString::fromUtf8(
        "program p; var s: string; begin s := 'Grüße'; WriteLn(Length(s), ' ', s[3], ' ', Copy(s, 4, 2), ' ', Pos('ß', s)); "
        "s[1] := 'K'; WriteLn(s); WriteLn(#$263A, #233); end."));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_EQ(str(r.output), "5 ü ße 4\r\nKrüße\r\n\u263A\u00E9\r\n");
}

// An unassigned variant prints as empty text. With a number on one side, plus adds: 5 and '7' give
// 12; with two strings it joins them. Assigning to a typed variable converts the text, so '12'
// becomes 12. A variant holding a Boolean prints True, whereas a Boolean expression prints TRUE.
TEST(Variants, HoldAnyValueAndStartUnassigned)
{
    ScriptRun r = runScript(QStringLiteral(
        "program p; var v, w: Variant; i: Integer; s: string; b: Boolean;\n"
        "begin\n"
        "  WriteLn(Assigned(v), '[', v, ']');\n"
        "  v := 5; w := '7'; WriteLn(v + w, ' ', v * 2, ' ', v = 5);\n"
        "  v := 'abc'; s := v; WriteLn(s, ' ', v + 'd');\n"
        "  v := 2.5; WriteLn(v);\n"
        "  v := True; WriteLn(v);\n"
        "  v := '12'; i := v; WriteLn(i + 1);\n"
        "  v := 'True'; b := v; WriteLn(b = True);\n"
        "end."));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_TRUE(r.ran) << str(r.errors);
    EXPECT_EQ(str(r.output), "FALSE[]\r\n12 10 TRUE\r\nabc abcd\r\n2.5\r\nTrue\r\n13\r\nTRUE\r\n");
}

// Appending to a string in place must not show through to another variable that shares its value,
// nor to an operand already read. In g + Change + g the first g is read as old, then Change sets
// it to new, which gives old+new. Branch checks the same for Result: each recursive call has its
// own, so Branch(1) is () and Branch(2) is (())(()).
TEST(Language, StringCaseWithElseAndStringAppendKeepsValueSemantics)
{
    ScriptRun r = runScript(QStringLiteral(
        "program p; var s, t, g, u: string; i: Integer;\n"
        "function Change: string; begin g := 'new'; Result := '+'; end;\n"
        "function Grow: string; begin g := g + '!'; Result := '+'; end;\n"
        "function Wrap(const a: string): string; begin Result := '[' + a + ']'; end;\n"
        "function Branch(n: Integer): string; var k: Integer;\n"
        "begin Result := ''; for k := 1 to n do Result := Result + '(' + Branch(n - 1) + ')'; end;\n"
        "begin\n"
        "  for i := 0 to 2 do begin\n"
        "    case Copy('abc', i + 1, 1) of 'a': s := 'A'; 'b', 'c': s := 'BC'; else s := '?'; end;\n"
        "    Write(s);\n"
        "  end;\n"
        "  s := 'x'; t := s; s := s + 'y'; WriteLn(' ', s, t);\n"
        "  g := 'old'; g := g + Change + g; WriteLn(g);\n"
        "  g := 'old'; u := g; g := g + Grow + g; WriteLn(g, ' ', u);\n"
        "  t := 'w'; u := t; for i := 1 to 3 do t := t + Wrap(IntToStr(i)); WriteLn(t, ' ', u);\n"
        "  WriteLn(Branch(3));\n"
        "end."));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    // The old value is read before the calls that change it; a shared value stays.
    EXPECT_EQ(str(r.output), "ABCBC xyx\r\nold+new\r\nold+old! old\r\nw[1][2][3] w\r\n"
                             "((())(()))((())(()))((())(()))\r\n");
}

// ---- template pages -------------------------------------------------------------------------

TEST(TemplatePage, TextExpressionsAndIslandsFormOneProgram)
{
    const QString page = QStringLiteral(
        "<html><% const Title = 'List'; var i: Integer;\n"
        "function Sq(n: Integer): Integer; begin Result := n * n; end; %>\n"
        "<h1><%= Title %></h1>\n"
        "<% for i := 1 to 3 do begin %><li><%= i %>:<%= Sq(i) %></li><% end; %>\n"
        "<% if i = 3 then %>last=3<% else %>other<% ; %>\n"
        "</html>");
    ScriptRun r = runScript(page, Library::global(), Program::SourceKind::TemplatePage);
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_TRUE(r.ran) << str(r.errors);
    EXPECT_EQ(str(r.output), "<html>\n<h1>List</h1>\n<li>1:1</li><li>2:4</li><li>3:9</li>\nlast=3\n</html>");
}

TEST(TemplatePage, PlainTextAndErrorsKeepTheirLines)
{
    ScriptRun plain = runScript(QStringLiteral("no code here: 100% 'quotes'"), Library::global(), Program::SourceKind::TemplatePage);
    ASSERT_TRUE(plain.compiled) << str(plain.errors);
    EXPECT_EQ(str(plain.output), "no code here: 100% 'quotes'");

    ScriptRun bad = runScript(QStringLiteral("line one\nline two <%= Nothing %>\n"), Library::global(), Program::SourceKind::TemplatePage);
    EXPECT_FALSE(bad.compiled);
    EXPECT_EQ(str(bad.errors), "test(2, 14): Undeclared identifier: 'Nothing'\n");

    ScriptRun open = runScript(QStringLiteral("a <%= 1 "), Library::global(), Program::SourceKind::TemplatePage);
    EXPECT_FALSE(open.compiled);
    EXPECT_TRUE(open.errors.contains(QLatin1String("Missing %> after <%="))) << str(open.errors);

    // Island marks inside a quoted string are plain characters and neither open nor close an
    // island.
    ScriptRun literal = runScript(QStringLiteral("a <%= '<%' %> b <% Write('%>'); %>"), Library::global(), Program::SourceKind::TemplatePage);
    ASSERT_TRUE(literal.compiled) << str(literal.errors);
    EXPECT_EQ(str(literal.output), "a <% b %>");

    // A page may bring its own begin and end; the text between them is still printed in place.
    ScriptRun ended = runScript(QStringLiteral("<% begin %>x<% end. %>"), Library::global(), Program::SourceKind::TemplatePage);
    ASSERT_TRUE(ended.compiled) << str(ended.errors);
    EXPECT_EQ(str(ended.output), "x");
}

} // namespace

// Write of one string: parts joined straight into a print buffer, a variable or constant
// printed as it is held. Each print is one piece, the same text as the parts joined first.
TEST(Printing, AStringIsPrintedAsItsPartsJoined)
{
    struct Case {
        const char* body;
        const char* pieces; // the printed pieces, each ended with "|"
    };
    // The line end of WriteLn belongs to the same piece as its text, and printing an empty string
    // still makes one empty piece. Parts are evaluated from left to right: in s + Change + s the
    // first s gives old and the last gives new, so the piece is old!new.
    const Case cases[] = {
        {"s := 'ab'; Write(s);", "ab|"},
        {"Write('ab');", "ab|"},
        {"s := 'b'; Write('a' + s + 'c');", "abc|"},
        {"s := 'b'; WriteLn('a' + s);", "ab\r\n|"},
        {"s := 'b'; WriteLn(s);", "b\r\n|"},
        {"Write(Up('x') + '-' + Up('y'));", "X-Y|"},
        // A part that prints: its text comes first, the joined text after it.
        {"Write('<' + Echo('in') + '>');", "in|<in>|"},
        // A part that changes a variable read before it: the text it held then.
        {"s := 'old'; Write(s + Change + s);", "old!new|"},
        {"s := ''; Write(s + '' + s);", "|"},
        {"Write(IntToStr(3) + 'x');", "3x|"},
        {"s := 'q'; Write(Copy(s + 'rs', 2, 2));", "rs|"},
    };
    for (const Case& c : cases) {
        const QString source = QStringLiteral(
            "program p; var s: string;\n"
            "function Up(const a: string): string; begin Result := UpperCase(a); end;\n"
            "function Echo(const a: string): string; begin Write(a); Result := a; end;\n"
            "function Change: string; begin s := 'new'; Result := '!'; end;\n"
            "begin %1 end.").arg(QLatin1String(c.body));
        mlr::script::Program p(mlr::script::Library::global());
        QString pieces;
        // The mark after each piece makes a split visible: printing ab as two pieces would give
        // a|b| instead of ab|.
        p.onPrint = [&](const QString& t) { pieces += t + QLatin1Char('|'); };
        ASSERT_TRUE(p.compile(QStringLiteral("m"), source)) << c.body << str(describeMessages(p.compileErrors()));
        EXPECT_TRUE(p.run()) << c.body << str(describeMessages(p.runMessages()));
        EXPECT_EQ(str(pieces), c.pieces) << c.body;
    }
}

TEST(Printing, LongJoinedTextsAndTheLengthLimit)
{
    mlr::script::Program p(mlr::script::Library::global());
    p.setMaxStringLength(5 << 20);
    std::vector<QString> pieces;
    p.onPrint = [&](const QString& t) { pieces.push_back(t); };
    // Longer than the room a print buffer keeps, twice, then short again; then a text over
    // the limit is refused before it is printed, the prints before it stay.
    ASSERT_TRUE(p.compile(QStringLiteral("m"), QStringLiteral(
        "program p; var s: string; i: Integer;\nbegin\n  s := 'ab';\n  for i := 1 to 20 do s := s + s;\n"
        "  Write('<' + s + '>');\n  Write(s + s);\n  Write('x' + 'y');\n  Write(s + s + s);\nend.")));
    EXPECT_FALSE(p.run());
    ASSERT_EQ(pieces.size(), 3u);
    const QString s = QString(QStringLiteral("ab")).repeated(1 << 20);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would write millions of characters to the log
    // on a mismatch.
    EXPECT_TRUE(pieces[0] == QLatin1Char('<') + s + QLatin1Char('>'));
    EXPECT_TRUE(pieces[1] == s + s);
    EXPECT_EQ(str(pieces[2]), "xy");
    EXPECT_EQ(str(describeMessages(p.runMessages())), "m(8, 0): Out of memory: string too long\n");
}
