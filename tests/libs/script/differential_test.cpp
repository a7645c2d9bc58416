// The same programs compiled by Free Pascal in Delphi mode and run by our engine must print
// the same text. Skipped when fpc is not installed.

#include "tests/libs/script/ScriptTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <memory>

namespace {

// Runs every chosen program of kCases twice, once built by Free Pascal and once in our engine, and
// compares the printed text. SetUpTestSuite does the whole Free Pascal side before the first test:
// it writes the sources, starts the compilers side by side, runs what they built and stores the
// output in results under the case name. Each test then looks up its entry, runs the same source
// through runScript and compares. The results and the temporary directory are static because the
// set-up and all tests of the suite share them. Without fpc the set-up does nothing and the tests
// skip.
struct Case {
    const char* name;
    const char* source;
};

// No expected text is kept here, since the compiler supplies it; a new program needs only a name
// and a source that both sides accept. The name becomes a file name, the key in results and part
// of the test's name, so it must be unique and made of letters, digits and underscores. Many lines
// probe edges where two implementations may differ: in "integers" the Byte 250 + 10 wraps to 4,
// and in "control" the first loop adds 1, 3, 5 and 7, skips 8 and breaks at 9, printing "16 9".
const Case kCases[] = {
{"integers", R"(program p;
var i, j: Integer; b: Byte; w: Word; c: Cardinal; s: ShortInt; x: Int64;
begin
  i := 17; j := -5;
  WriteLn(i + j, ' ', i - j, ' ', i * j, ' ', i div j, ' ', i mod j, ' ', j div 2, ' ', j mod 3);
  WriteLn(i and 3, ' ', i or 8, ' ', i xor 5, ' ', i shl 3, ' ', i shr 2, ' ', not i);
  b := 250; b := b + 10; WriteLn(b);
  w := 65535; w := w + 2; WriteLn(w);
  s := 127; s := s + 1; WriteLn(s);
  c := 4294967295; WriteLn(c);
  i := 2147483647; i := i + 1; WriteLn(i);
  x := 2147483647; x := x * 4; WriteLn(x);
  WriteLn($FF, ' ', $7fffffff, ' ', High(Integer), ' ', Low(Integer), ' ', High(Byte));
  WriteLn(Abs(-4), ' ', Sqr(7), ' ', Odd(3), ' ', Odd(4), ' ', Succ(4), ' ', Pred(4));
  WriteLn(i:12, '|', 42:1, '|', -3:4, '|');
  i := 1073741824; WriteLn(i * 4, ' ', i + i + i);
  c := 4000000000; WriteLn(c + c);
  b := 200; WriteLn(b + b);
  i := -7; WriteLn(i shr 1, ' ', i div 2, ' ', i mod 2);
end.)"},
{"reals", R"(program p;
var d: Double; i: Integer;
begin
  d := 7 / 2; WriteLn(d:0:3);
  d := 1.5e3; WriteLn(d);
  WriteLn(Trunc(3.7), ' ', Round(3.5), ' ', Round(2.5), ' ', Round(-3.5), ' ', Trunc(-3.7));
  WriteLn(Int(3.7):0:1, ' ', Frac(3.75):0:2, ' ', Sqrt(16):0:4);
  i := 3; d := i * 0.5 + 1; WriteLn(d:8:2);
  WriteLn(1/3);
  WriteLn(-2.5:10:4, '|');
end.)"},
{"strings", R"(program p;
uses SysUtils;
var s, t: string; c: Char; i: Integer;
begin
  s := 'Hello'; t := 'World';
  WriteLn(s + ', ' + t + '!', ' ', Length(s));
  WriteLn(s[1], s[Length(s)], ' ', Copy(t, 2, 3), ' ', Copy(t, 4, 100), '|', Copy(t, 9, 2), '|');
  WriteLn(Pos('l', s), ' ', Pos('lo', s), ' ', Pos('z', s));
  Delete(s, 2, 2); WriteLn(s);
  Insert('el', s, 2); WriteLn(s);
  s[1] := 'J'; WriteLn(s);
  c := 'a'; WriteLn(UpCase(c), Ord(c), ' ', Chr(66));
  WriteLn('it''s', #65#66, #$43, ' ', 'abc' < 'abd', ' ', 'b' > 'abc', ' ', 'x' = 'x');
  WriteLn(UpperCase('MixEd'), ' ', LowerCase('MixEd'), ' [', Trim('  pad  '), ']');
  WriteLn(IntToStr(-42), ' ', StrToInt('123') + 1, ' ', StringOfChar('*', 5));
  t := '';
  for i := 1 to 5 do t := t + IntToStr(i);
  WriteLn(t);
  s := 'abc';
  for c in s do Write(Ord(c), ' ');
  WriteLn;
end.)"},
{"control", R"(program p;
var i, j, n: Integer;
begin
  n := 0;
  for i := 1 to 10 do begin
    if i mod 2 = 0 then continue;
    if i > 7 then break;
    n := n + i;
  end;
  WriteLn(n, ' ', i);
  for i := 5 downto 1 do Write(i);
  WriteLn;
  i := 0;
  while i < 100 do begin i := i * 2 + 1; if i = 15 then Continue; Write(i, ' '); end;
  WriteLn;
  j := 0;
  repeat Inc(j, 3); Dec(j) until j >= 9;
  WriteLn(j);
  for i := 0 to 12 do
    case i of
      0: Write('zero ');
      1, 2: Write('small ');
      3..5: Write('mid ');
      10..11, 7: Write('odd-set ');
    else
      Write('other ');
    end;
  WriteLn;
  for i := 3 to 1 do WriteLn('never');
end.)"},
{"routines", R"(program p;
var g: Integer;

function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

procedure Swap(var a, b: Integer);
var t: Integer;
begin
  t := a; a := b; b := t;
end;

function Sum(a: Integer; b: Integer = 10; c: Integer = 100): Integer;
begin
  Sum := a + b + c;
end;

function Describe(i: Integer): string; overload;
begin
  Result := 'int ' + Chr(48 + i);
end;

function Describe(const s: string): string; overload;
begin
  Result := 'str ' + s;
end;

procedure Later(n: Integer); forward;

procedure Earlier(n: Integer);
begin
  Write('E', n, ' ');
  if n > 0 then Later(n - 1);
end;

procedure Later(n: Integer);
begin
  Write('L', n, ' ');
  if n > 0 then Earlier(n - 1);
end;

function Outer(n: Integer): Integer;
var acc: Integer;
  procedure Add(k: Integer);
  begin
    acc := acc + k * n;
    g := g + 1;
  end;
begin
  acc := 0;
  Add(1); Add(2); Add(3);
  Result := acc;
end;

function FirstOver(limit: Integer): Integer;
var i: Integer;
begin
  for i := 1 to 100 do
    if i * i > limit then Exit(i);
  Result := -1;
end;

procedure Fill(out x: Integer);
begin
  x := 99;
end;

var a, b: Integer;
begin
  WriteLn(Fib(20));
  a := 1; b := 2; Swap(a, b); WriteLn(a, ' ', b);
  WriteLn(Sum(1), ' ', Sum(1, 2), ' ', Sum(1, 2, 3));
  WriteLn(Describe(5), ' / ', Describe('x5'));
  Earlier(4); WriteLn;
  g := 0; WriteLn(Outer(10), ' ', g);
  WriteLn(FirstOver(50), ' ', FirstOver(100000));
  Fill(a); WriteLn(a);
end.)"},
{"records_arrays", R"(program p;
type
  TPoint = record X, Y: Integer; Name: string; end;
  TGrid = array[1..3, 1..2] of Integer;
  TInts = array of Integer;
var
  a, b: TPoint; g: TGrid; d, e: TInts; i, j, sum: Integer; m2: array of array of Integer; pts: array[0..1] of TPoint;

function Total(const v: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := Low(v) to High(v) do Result := Result + v[k];
end;

procedure Bump(p: TPoint);
begin
  p.X := p.X + 100;
end;

procedure BumpVar(var p: TPoint);
begin
  p.X := p.X + 100;
end;

begin
  a.X := 1; a.Y := 2; a.Name := 'a';
  b := a; b.X := 50; b.Name := 'b';
  WriteLn(a.X, ' ', a.Name, ' ', b.X, ' ', b.Name);
  Bump(a); WriteLn(a.X);
  BumpVar(a); WriteLn(a.X);
  for i := 1 to 3 do for j := 1 to 2 do g[i, j] := i * 10 + j;
  WriteLn(g[2, 1], ' ', g[3][2], ' ', Length(g), ' ', High(g), ' ', Low(g));
  SetLength(d, 5);
  for i := 0 to High(d) do d[i] := i * i;
  e := d; e[0] := 77;
  WriteLn(d[0], ' ', Length(d), ' ', Total(d), ' ', Total([1, 2, 3]));
  e := Copy(d, 1, 2); e[0] := -1;
  WriteLn(d[1], ' ', e[0], ' ', e[1], ' ', Length(e));
  SetLength(d, 2); WriteLn(Length(d), ' ', d[1]);
  sum := 0;
  for i in d do sum := sum + i;
  WriteLn(sum);
  pts[0].X := 5; pts[1] := pts[0]; pts[1].X := 6;
  WriteLn(pts[0].X, pts[1].X);
  SetLength(m2, 3, 4);
  for i := 0 to High(m2) do for j := 0 to High(m2[i]) do m2[i][j] := i * j;
  SetLength(m2[1], 6);
  WriteLn(Length(m2), ' ', Length(m2[0]), ' ', Length(m2[1]), ' ', m2[2, 3], ' ', m2[1][5]);
end.)"},
{"sets_enums", R"(program p;
type
  TColour = (cRed, cGreen, cBlue, cYellow);
  TColours = set of TColour;
  TDigits = set of 0..9;
var
  c: TColour; s, t: TColours; d: TDigits; i: Integer;
begin
  s := [cRed, cBlue];
  t := [cBlue..cYellow];
  for c := Low(TColour) to High(TColour) do
    Write(Ord(c), ':', c in s, ':', c in (s + t), ':', c in (s * t), ':', c in (t - s), ' ');
  WriteLn;
  Include(s, cGreen); Exclude(s, cRed);
  WriteLn(cRed in s, ' ', cGreen in s, ' ', s = [cGreen, cBlue], ' ', [cBlue] <= s);
  c := cGreen; Inc(c); WriteLn(Ord(c), ' ', Ord(Succ(cRed)), ' ', c = cBlue, ' ', c > cGreen);
  WriteLn(c);
  d := [1, 3, 5..7];
  for i := 0 to 9 do if i in d then Write(i);
  WriteLn;
  if 4 in [1..5] then WriteLn('in range');
  case c of
    cRed: WriteLn('red');
    cBlue, cYellow: WriteLn('blue or yellow');
  end;
end.)"},
{"exceptions", R"(program p;
uses SysUtils;
type
  EMine = class(Exception);
var
  i: Integer;

procedure Fail(n: Integer);
begin
  if n = 1 then raise EMine.Create('mine ' + IntToStr(n));
  if n = 2 then raise Exception.Create('plain');
  WriteLn('no failure');
end;

function Divide(a, b: Integer): Integer;
begin
  Result := a div b;
end;

begin
  for i := 0 to 2 do
    try
      Fail(i);
    except
      on E: EMine do WriteLn('caught mine: ', E.Message);
      on E: Exception do WriteLn('caught ', E.ClassName, ': ', E.Message);
    end;
  try
    try
      WriteLn(Divide(1, 0));
    finally
      WriteLn('finally runs');
    end;
  except
    on E: EDivByZero do WriteLn('div by zero caught');
  end;
  try
    raise EMine.Create('outer');
  except
    WriteLn('bare handler');
  end;
  try
    try
      raise EMine.Create('again');
    except
      on E: Exception do begin WriteLn('first ', E.Message); raise; end;
    end;
  except
    on E: EMine do WriteLn('second ', E.Message, ' ', E is EMine, ' ', E is Exception);
  end;
  WriteLn('done');
end.)"},
{"callbacks", R"(program p;
type
  TCompare = function(a, b: Integer): Integer;
  TAction = procedure(const s: string);
var
  data: array of Integer; i: Integer; act: TAction;

function Ascending(a, b: Integer): Integer;
begin
  Result := a - b;
end;

function Descending(a, b: Integer): Integer;
begin
  Result := b - a;
end;

procedure Sort(var v: array of Integer; cmp: TCompare);
var i, j, t: Integer;
begin
  for i := 0 to High(v) - 1 do
    for j := i + 1 to High(v) do
      if cmp(v[i], v[j]) > 0 then begin t := v[i]; v[i] := v[j]; v[j] := t; end;
end;

procedure Shout(const s: string);
begin
  WriteLn(UpCase(s[1]), Copy(s, 2, 100), '!');
end;

begin
  SetLength(data, 6);
  for i := 0 to 5 do data[i] := (i * 7) mod 5;
  Sort(data, Ascending);
  for i := 0 to 5 do Write(data[i]);
  WriteLn;
  Sort(data, @Descending);
  for i := 0 to 5 do Write(data[i]);
  WriteLn;
  act := Shout;
  act('hello');
  if Assigned(act) then WriteLn('assigned');
  act := nil;
  if not Assigned(act) then WriteLn('cleared');
end.)"},
{"format", R"(program p;
uses SysUtils;
var s: string;
begin
  WriteLn(Format('%d|%5d|%-5d|%.3d|%x|%4X', [42, 42, 42, 7, 255, 171]));
  WriteLn(Format('%s|%8s|%-8s|%.2s', ['abc', 'abc', 'abc', 'abc']));
  WriteLn(Format('%.2f|%8.3f|%.0f|%.1f|%.2f', [3.14159, 2.5, 2.5, -0.05, 1.005]));
  WriteLn(Format('%n|%.1n', [1234567.891, 999.95]));
  WriteLn(Format('%1:s %0:s %%', ['a', 'b']));
  WriteLn(Format('%g|%g|%g', [0.5, 1e20, 123.456]));
  s := Format('%s=%d', ['x', -3]);
  WriteLn(s, ' ', Length(s));
end.)"},
{"scoping_consts", R"(program p;
const
  Max = 10;
  Half = Max div 2;
  Greeting = 'Hi';
  Rate: Double = 1.5;
  Limit: Integer = 3;
type
  TSmall = 1..5;
var
  x: Integer; sm: TSmall; total: Integer;

procedure Shadow;
var x: Integer;
begin
  x := 1;
  WriteLn('inner ', x);
end;

begin
  x := 7;
  Shadow;
  WriteLn('outer ', x, ' ', Max, ' ', Half, ' ', Greeting, ' ', Rate:0:2, ' ', Limit);
  Limit := Limit + 1;
  WriteLn(Limit);
  total := 0;
  for sm := Low(TSmall) to High(TSmall) do total := total + sm;
  WriteLn(total, ' ', High(TSmall));
end.)"},
{"lexis_typed_constants", R"(program p;
{$H+} // a directive, then comments of the three kinds
uses SysUtils;
(* a (* star comment *)
{ a brace comment }
type
  TPair = record Key: string; Value: Integer; end;
  EOwn = class(Exception);
const
  Names: array[1..3] of string = ('one', 'two', 'three');
  Grid: array[0..1, 0..2] of Integer = ((1, 2, 3), (4, 5, 6));
  Pair: TPair = (Key: 'k'; Value: 42);
  HexVal = $1F;
  Big = 1.25E2;
var
  MixedCase: Integer; i: Integer; e: Exception; o: TObject;
begin
  mixedcase := HEXVAL + 1; WRITELN(MixedCase, ' ', Big:0:1, ' ', 2e-2:0:3);
  for I := Low(Names) to High(Names) do Write(Names[i], ' ');
  WriteLn(Grid[1, 2], Grid[0][1], ' ', Pair.Key, Pair.Value);
  e := EOwn.Create('own');
  o := e;
  if o is Exception then WriteLn('is exception ', (o as Exception).Message, ' ', o.ClassName);
  try
    raise e;
  except
    on x: EOwn do WriteLn('caught ', x.Message);
  end;
end.)"},
{"with_and_char_sets", R"(program p;
uses SysUtils;
type
  TInner = record A, B: Integer; end;
  TOuter = record Name: string; Inner: TInner; end;
  TChars = set of Char;
var
  o: TOuter; e: Exception; s: string; c: Char; vowels: TChars; n: Integer;
begin
  with o do begin
    Name := 'outer';
    with Inner do begin A := 1; B := A + 1; end;
  end;
  WriteLn(o.Name, ' ', o.Inner.A, ' ', o.Inner.B);
  e := Exception.Create('in with');
  with e do WriteLn(Message, ' ', ClassName);
  e.Free;
  vowels := ['a', 'e', 'i', 'o', 'u'];
  s := 'template scripting'; n := 0;
  for c in s do if c in vowels then Inc(n);
  WriteLn(n, ' ', 'x' in ['a'..'z'], ' ', '#' in ['a'..'z']);
end.)"},
};

// Looks through PATH and gives an empty string when there is no fpc. The set-up and the tests both
// ask this way, so they agree on whether to skip.
QString fpcPath() { return QStandardPaths::findExecutable(QStringLiteral("fpc")); }

struct FpcResult {
    // Set once the compiler has succeeded and the program has been started and waited for. An
    // entry that was never filled stays false and so fails its test.
    bool ok = false;
    QString output;
    // What the compiler printed, kept only when it failed, to be shown by the test.
    QString log;
};

// Compiles every program with fpc at once (the compiler is slow to start), then runs each.
class Differential : public ::testing::TestWithParam<Case> {
public:
    // Called by gtest once, before the first test of the suite. It works in two passes: the first
    // starts a compiler for each wanted program without waiting, the second collects them one by
    // one and runs the finished programs. Waiting inside the first pass would put the slow
    // compiler starts one after another.
    static void SetUpTestSuite()
    {
        // Static data outlives the suite, so a repeated run in the same process would otherwise
        // begin with the old entries.
        results.clear();
        if (fpcPath().isEmpty()) return;
        // The directory and all in it are deleted when this object goes, so it has to last until
        // the built programs have run.
        dir = std::make_unique<QTemporaryDir>();
        // Only the programs of the tests that will run (ctest runs one test per process).
        std::set<std::string> wanted;
        // gtest has set the current suite by the time it calls the set-up. Were it null, the set
        // would stay empty and no program would be compiled.
        if (const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite())
            for (int k = 0; k < suite->total_test_count(); ++k) {
                const ::testing::TestInfo* info = suite->GetTestInfo(k);
                std::string n = info->name();
                // A parameterised test is called "SameOutputAsFreePascal/integers"; the part after
                // the slash, "integers", is the case name. With no slash, npos + 1 wraps to 0 and
                // the whole name is kept. should_run takes the test filter into account.
                if (info->should_run()) wanted.insert(n.substr(n.find('/') + 1));
            }
        // QProcess can be neither copied nor moved, so the vector holds it by pointer. The Case
        // pointers stay good because kCases lives as long as the program.
        std::vector<std::pair<const Case*, std::unique_ptr<QProcess>>> compilers;
        for (const Case& c : kCases) {
            if (!wanted.count(c.name)) continue;
            QString name = QString::fromLatin1(c.name);
            QString src = dir->filePath(name + QStringLiteral(".pas"));
            QFile f(src);
            // A source that cannot be written leaves no entry in results; its test then finds a
            // default one with ok false and fails rather than passing unnoticed.
            if (!f.open(QIODevice::WriteOnly)) continue;
            f.write(c.source);
            // Writes out what QFile still buffers; the compiler opens the file by name and could
            // otherwise read it cut short.
            f.close();
            // The compilers run at the same time, so each gets its own directory for unit output,
            // passed below with -FU.
            QDir().mkpath(dir->filePath(name + QStringLiteral(".units")));
            auto p = std::make_unique<QProcess>();
            // Puts both output channels into one, so that readAll below gets the compiler's
            // messages whichever channel they went to.
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->setWorkingDirectory(dir->path());
            // start returns at once, which is what lets the compilers overlap. -Mdelphi selects
            // the Delphi dialect, -O- turns optimisation off and -v0 keeps the compiler quiet
            // except for errors. The executable takes the bare case name, which clashes with
            // neither the .pas source nor the .units directory.
            p->start(fpcPath(), {QStringLiteral("-Mdelphi"), QStringLiteral("-O-"), QStringLiteral("-v0"),
                                 QStringLiteral("-FU") + dir->filePath(name + QStringLiteral(".units")), src,
                                 QStringLiteral("-o") + dir->filePath(name)});
            compilers.emplace_back(&c, std::move(p));
        }
        // Waiting in starting order costs little: while one compiler is waited for, the others go
        // on working.
        for (auto& [cp, proc] : compilers) {
            const Case& c = *cp;
            QProcess& p = *proc;
            // In milliseconds: two minutes here and one minute for the built program below, both
            // above Qt's default of 30 seconds, as many compilers may be sharing the machine.
            p.waitForFinished(120000);
            // Creates the entry with ok false, so the failure branch below only has to add the
            // log.
            FpcResult& r = results[c.name];
            // A crash or a non-zero exit code means there is no program to run. The log is kept
            // and the loop goes on, so one bad source fails its own test and not the others.
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) { r.log = QString::fromUtf8(p.readAll()); continue; }
            QProcess run;
            run.start(dir->filePath(QString::fromLatin1(c.name)), {});
            run.waitForFinished(60000);
            r.ok = true;
            // Only standard output is compared; the channels are not merged for this process, so
            // text on standard error stays out of it.
            r.output = QString::fromUtf8(run.readAllStandardOutput());
        }
    }
    // Deletes the sources and executables. The tests do not need them, since results holds the
    // output as plain strings. Resetting is harmless when fpc was absent and dir was never set.
    static void TearDownTestSuite() { dir.reset(); }

    // Filled by the set-up and keyed by Case::name. Being inline, these static members need no
    // definition outside the class.
    static inline std::map<std::string, FpcResult> results;
    static inline std::unique_ptr<QTemporaryDir> dir;
};

// Runs once for each case. The Free Pascal output is already there, so only our engine works here.
TEST_P(Differential, SameOutputAsFreePascal)
{
    // Has to come before the lookup: without fpc results is empty, and the check of ok would fail
    // the test instead of skipping it.
    if (fpcPath().isEmpty()) GTEST_SKIP() << "fpc is not installed";
    const Case& c = GetParam();
    // For an unknown name the lookup adds a default entry, whose ok is false, so the next line
    // ends the test. The reference stays valid because a std::map does not move its entries.
    const FpcResult& expected = results[c.name];
    ASSERT_TRUE(expected.ok) << str(expected.log);
    ScriptRun r = runScript(QString::fromUtf8(c.source));
    // Fatal, as a source that does not compile prints nothing worth comparing; r.errors then holds
    // the compile messages with their positions.
    ASSERT_TRUE(r.compiled) << str(r.errors);
    // Not fatal, so that after a run error the texts are still compared and the difference shows
    // how far our engine got.
    EXPECT_TRUE(r.ran) << str(r.errors);
    QString ours = r.output;
    // Our WriteLn ends a line with a carriage return and a line feed, while a Free Pascal program
    // on Linux writes the line feed alone. "16 9\r\n" becomes "16 9\n" on our side; the expected
    // text is left as it came.
    ours.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    EXPECT_EQ(str(ours), str(expected.output));
}

// Gives each test its case name in place of gtest's default, the index. SetUpTestSuite depends on
// this: with names such as "SameOutputAsFreePascal/0" the wanted set would hold "0", match no
// case, and nothing would be compiled.
INSTANTIATE_TEST_SUITE_P(Programs, Differential, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
