// The classes unit against Free Pascal in Delphi mode: each table of cases becomes one
// program (one procedure per case, its exceptions printed by class), compiled once by fpc
// and run by both; every case's output must be the same. Skipped when fpc is not installed.
//
// The cases stay where Free Pascal and Delphi agree; where they differ (and we follow
// Delphi) the behaviour is checked in classes_test.cpp instead.

#include "tests/libs/generation/rtl/classes/ClassesTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// One row of a table. programOf pastes the three texts into a Pascal program without checking
// them, so a mistake in one row stops the whole table's program from compiling, and none of its
// cases are compared.
struct Case {
    // Serves three times: as the suffix of the procedure Case_<name>, as the text of the marker
    // line and as the key that compareTable looks up. It must therefore be usable inside a Pascal
    // identifier and be unique within its table, also when letter case is ignored, since Pascal
    // identifiers don't distinguish it.
    const char* name;
    // Placed at the top level, not inside the case's procedure, so these names share one scope
    // with the decls of every other row in the table and stay visible to later rows. A second
    // function called CmpText in kStringCases, for example, would clash with the one custom_sort
    // declares.
    const char* decls;   // top-level declarations the case needs (callbacks)
    // Has to close its last output line with WriteLn. After a trailing Write('x') the next marker
    // would come out as "x#case find", which splitCases doesn't recognise, and the next case's
    // text would be filed under this one.
    const char* body;    // "var ... begin ... end;" of the case's procedure
};

// ---- string lists ----------------------------------------------------------------------------

const Case kStringCases[] = {
{"sort_case_insensitive", "", R"(
var l: TStringList; i: Integer;
begin
  l := TStringList.Create;
  l.Add('pear'); l.Add('Apple'); l.Add('banana'); l.Add('_under'); l.Add('a-b'); l.Add('A1'); l.Add('zed'); l.Add('Cherry');
  l.Sort;
  for i := 0 to l.Count - 1 do Write(l[i], ' ');
  WriteLn;
  WriteLn(l.IndexOf('APPLE'), ' ', l.IndexOf('cherry'), ' ', l.IndexOf('none'));
  l.Free;
end;)"},
{"sorted_add_keeps_order", "", R"(
var l: TStringList; i: Integer;
begin
  l := TStringList.Create;
  l.Sorted := True;
  WriteLn(l.Add('m'), l.Add('c'), l.Add('x'), l.Add('a'), l.Add('d'));
  for i := 0 to l.Count - 1 do Write(l[i]);
  WriteLn(' ', l.Sorted);
  l.Sorted := False;
  l.Add('b');
  for i := 0 to l.Count - 1 do Write(l[i]);
  WriteLn;
  l.Free;
end;)"},
{"duplicates", "", R"(
var l: TStringList;
begin
  l := TStringList.Create;
  l.Sorted := True;
  l.Duplicates := dupIgnore;
  WriteLn(l.Add('b'), ' ', l.Add('a'), ' ', l.Add('b'), ' ', l.Add('B'), ' ', l.Count, ' ', l.CommaText);
  l.Duplicates := dupAccept;
  l.Add('a'); l.Add('c');
  WriteLn(l.Count, ' ', l.CommaText);
  l.Duplicates := dupError;
  try
    l.Add('c');
    WriteLn('added');
  except
    on E: EStringListError do WriteLn('refused ', l.Count);
  end;
  l.Free;
end;)"},
{"find", "", R"(
var l: TStringList; i: Integer;
begin
  l := TStringList.Create;
  l.CommaText := 'delta,alpha,echo,charlie,bravo';
  l.Sorted := True;
  WriteLn(l.Find('charlie', i), ' ', i);
  WriteLn(l.Find('CHARLIE', i), ' ', i);
  WriteLn(l.Find('aaa', i), ' ', i);
  WriteLn(l.Find('c', i), ' ', i);
  WriteLn(l.Find('zulu', i), ' ', i);
  l.Duplicates := dupAccept;
  l.Add('charlie'); l.Add('charlie');
  WriteLn(l.Find('charlie', i), ' ', i, ' ', l.Count);
  l.Free;
end;)"},
{"custom_sort", R"(
function CmpText(const A, B: string): Integer;
begin
  if A < B then Result := -1 else if A > B then Result := 1 else Result := 0;
end;
function ByLength(List: TStringList; Index1, Index2: Integer): Integer;
begin
  Result := Length(List[Index1]) - Length(List[Index2]);
  if Result = 0 then Result := CmpText(List[Index1], List[Index2]);
end;
function Backwards(List: TStringList; Index1, Index2: Integer): Integer;
begin
  Result := CmpText(List[Index2], List[Index1]);
end;)", R"(
var l: TStringList;
begin
  l := TStringList.Create;
  l.CommaText := 'ccc,a,bb,dddd,ee,f,ggg';
  l.CustomSort(ByLength);
  WriteLn(l.CommaText);
  l.CustomSort(Backwards);
  WriteLn(l.CommaText);
  l.Free;
end;)"},
{"sorted_list_refuses_insert", "", R"(
var l: TStringList;
begin
  l := TStringList.Create;
  l.Sorted := True;
  l.Add('b');
  try l.Insert(0, 'a'); except on E: Exception do WriteLn(E.ClassName); end;
  try l[0] := 'z'; except on E: Exception do WriteLn(E.ClassName); end;
  WriteLn(l.CommaText);
  l.Free;
end;)"},
{"objects", "", R"(
var l: TStringList; a, b: TStringList;
begin
  l := TStringList.Create;
  a := TStringList.Create; a.Add('inner a');
  b := TStringList.Create; b.Add('inner b');
  l.AddObject('one', a);
  l.AddObject('two', b);
  l.Add('three');
  WriteLn(TStringList(l.Objects[1])[0], ' ', l.IndexOfObject(a), ' ', l.IndexOfObject(b), ' ', l.Objects[2] = nil);
  l.Objects[2] := a;
  WriteLn(l.IndexOfObject(a), ' ', TStringList(l.Objects[2])[0]);
  l.Exchange(0, 1);
  WriteLn(l[0], ' ', TStringList(l.Objects[0])[0]);
  l.Free; a.Free; b.Free;
end;)"},
{"names_values", "", R"(
var l: TStringList;
begin
  l := TStringList.Create;
  l.Add('Name=Alice');
  l.Add('City=Paris=France');
  l.Add('novalue');
  l.Add('Empty=');
  WriteLn(l.Names[0], '|', l.Names[1], '|', l.Names[2], '|', l.Names[3], '|');
  WriteLn(l.Values['name'], '|', l.Values['CITY'], '|', l.Values['novalue'], '|', l.Values['Empty'], '|', l.Values['x'], '|');
  WriteLn(l.IndexOfName('city'), ' ', l.IndexOfName('novalue'), ' ', l.IndexOfName('empty'));
  l.Values['Name'] := 'Bob';
  l.Values['Zip'] := '75001';
  WriteLn(l.CommaText);
  WriteLn(l.ValueFromIndex[0], ' ', l.ValueFromIndex[1]);
  l.NameValueSeparator := ':';
  l.Add('key:val');
  WriteLn(l.Values['key'], ' ', l.Names[5], ' ', l.IndexOfName('Name'));
  l.Free;
end;)"},
{"comma_text_quoting", "", R"(
var l: TStringList;
begin
  l := TStringList.Create;
  l.Add('plain'); l.Add('with space'); l.Add('with,comma'); l.Add('say "hi"'); l.Add(''); l.Add('tab'#9'x');
  WriteLn(l.CommaText);
  l.Clear; l.Add('');
  WriteLn('[', l.CommaText, ']');
  l.Clear;
  WriteLn('[', l.CommaText, ']');
  l.Free;
end;)"},
{"comma_text_parsing", "", R"(
var l: TStringList; i: Integer;
procedure Show;
var k: Integer;
begin
  Write(l.Count, ':');
  for k := 0 to l.Count - 1 do Write(' [', l[k], ']');
  WriteLn;
end;
begin
  l := TStringList.Create;
  l.CommaText := 'a,b c,"d e",  f  ,"g""h",,i,'; Show;
  l.CommaText := '"x,y",z'; Show;
  l.CommaText := '  lead'; Show;
  l.CommaText := ','; Show;
  l.CommaText := ''; Show;
  l.CommaText := '"a"b,c'; Show;
  l.CommaText := '"",""'; Show;
  l.Free;
end;)"},
{"delimited_text", "", R"(
var l: TStringList; k: Integer;
begin
  l := TStringList.Create;
  l.Delimiter := ';';
  l.QuoteChar := '''';
  l.DelimitedText := 'a;''b;c'';d e;''it''''s''';
  for k := 0 to l.Count - 1 do Write('[', l[k], ']');
  WriteLn(' ', l.Count);
  WriteLn(l.DelimitedText);
  l.Delimiter := '|';
  l.QuoteChar := '"';
  WriteLn(l.DelimitedText);
  WriteLn(l.CommaText);
  l.StrictDelimiter := True;
  l.DelimitedText := 'one two| three |"q|x"';
  for k := 0 to l.Count - 1 do Write('[', l[k], ']');
  WriteLn(' ', l.Count);
  l.Free;
end;)"},
{"text_line_breaks", "", R"(
var l: TStringList; k: Integer;
procedure Show;
var j: Integer;
begin
  Write(l.Count, ':');
  for j := 0 to l.Count - 1 do Write(' [', l[j], ']');
  WriteLn;
end;
begin
  l := TStringList.Create;
  l.Text := 'a'#13#10'b'#10'c'#13'd'; Show;
  l.Text := 'x'#13#10; Show;
  l.Text := #13#10#13#10'y'; Show;
  l.Text := 'p'#10#13'q'; Show;
  l.Text := ''; Show;
  l.SetText('s1'#10's2'); Show;
  l.Text := 'one'#10'two';
  Write(l.Text);
  WriteLn(l.GetText = l.Text);
  l.Free;
end;)"},
{"edit_operations", "", R"(
var l, m: TStringList;
begin
  l := TStringList.Create;
  l.CommaText := 'a,b,c,d,e';
  l.Delete(1);
  l.Insert(0, 'first');
  l.Move(0, 3);
  l.Exchange(0, 4);
  l.Append('f');
  WriteLn(l.CommaText, ' ', l.Count);
  m := TStringList.Create;
  m.Assign(l);
  WriteLn(m.CommaText, ' ', m.Equals(l));
  m[0] := 'changed';
  WriteLn(m.Equals(l));
  m.AddStrings(l);
  WriteLn(m.Count);
  try l.Delete(10); except on E: Exception do WriteLn(E.ClassName); end;
  try WriteLn(l[-1]); except on E: Exception do WriteLn(E.ClassName); end;
  try l.Insert(99, 'x'); except on E: Exception do WriteLn(E.ClassName); end;
  l.Clear;
  WriteLn(l.Count);
  l.Free; m.Free;
end;)"},
};

// ---- lists and bits --------------------------------------------------------------------------

const Case kListCases[] = {
{"list_basics", "", R"(
var l: TList; a, b, c: TStringList;
begin
  l := TList.Create;
  a := TStringList.Create; a.Add('A');
  b := TStringList.Create; b.Add('B');
  c := TStringList.Create; c.Add('C');
  WriteLn(l.Add(a), l.Add(b), l.Add(nil), l.Add(c), ' ', l.Count);
  WriteLn(l.IndexOf(b), ' ', l.IndexOf(nil), ' ', TStringList(l[3])[0], ' ', TStringList(l.First)[0], ' ', TStringList(l.Last)[0]);
  l.Insert(1, c);
  l.Delete(0);
  WriteLn(l.Count, ' ', TStringList(l[0])[0], ' ', l.IndexOf(c));
  l.Exchange(0, 1);
  l.Move(0, 3);
  WriteLn(l.IndexOf(b), l.IndexOf(c), l.IndexOf(nil));
  WriteLn(l.Remove(c), ' ', l.Count, ' ', l.Remove(a));
  l.Pack;
  WriteLn(l.Count);
  WriteLn(l.Extract(b) = b, ' ', l.Count, ' ', l.Extract(b) = nil);
  l.Free; a.Free; b.Free; c.Free;
end;)"},
{"list_count_and_capacity", "", R"(
var l: TList; o: TObject;
begin
  l := TList.Create;
  o := TObject.Create;
  l.Count := 3;
  WriteLn(l.Count, ' ', l[0] = nil, ' ', l[2] = nil);
  l[1] := o;
  l.Count := 2;
  WriteLn(l.Count, ' ', l[1] = o);
  l.Capacity := 50;
  WriteLn(l.Capacity, ' ', l.Count);
  try l.Capacity := 1; except on E: Exception do WriteLn(E.ClassName); end;
  l.Clear;
  WriteLn(l.Count);
  l.Free; o.Free;
end;)"},
{"list_errors", "", R"(
var l: TList;
begin
  l := TList.Create;
  l.Add(nil);
  try WriteLn(l[1] = nil); except on E: Exception do WriteLn(E.ClassName); end;
  try l.Delete(-1); except on E: Exception do WriteLn(E.ClassName); end;
  try l.Insert(5, nil); except on E: Exception do WriteLn(E.ClassName); end;
  try l.Exchange(0, 3); except on E: Exception do WriteLn(E.ClassName); end;
  try l.Move(0, 2); except on E: Exception do WriteLn(E.ClassName); end;
  try l[2] := nil; except on E: Exception do WriteLn(E.ClassName); end;
  WriteLn(l.Count);
  try l.Count := -1; except on E: Exception do WriteLn(E.ClassName); end;
  l.Free;
end;)"},
{"list_sort", R"(
function ByText(Item1, Item2: Pointer): Integer;
var A, B: string;
begin
  A := TStringList(Item1)[0]; B := TStringList(Item2)[0];
  if A < B then Result := -1 else if A > B then Result := 1 else Result := 0;
end;)", R"(
var l: TList; i: Integer; s: TStringList;
begin
  l := TList.Create;
  for i := 0 to 9 do begin
    s := TStringList.Create;
    s.Add(Chr(Ord('a') + (i * 7) mod 10) + IntToStr(i));
    l.Add(s);
  end;
  l.Sort(ByText);
  for i := 0 to l.Count - 1 do Write(TStringList(l[i])[0], ' ');
  WriteLn;
  for i := 0 to l.Count - 1 do TStringList(l[i]).Free;
  l.Free;
end;)"},
{"bits", "", R"(
var b: TBits; i: Integer;
begin
  b := TBits.Create;
  WriteLn(b.Size, ' ', b.OpenBit);
  b[0] := True; b[1] := True; b[3] := True;
  WriteLn(b.Size, ' ', b.OpenBit, ' ', b[0], ' ', b[2], ' ', b.Bits[3]);
  b[2] := True;
  WriteLn(b.OpenBit);
  b[40] := False;
  WriteLn(b.Size, ' ', b.OpenBit);
  b.Size := 2;
  WriteLn(b.Size, ' ', b.OpenBit);
  try WriteLn(b[5]); except on E: Exception do WriteLn(E.ClassName); end;
  for i := 0 to 99 do b[i] := i mod 3 <> 1;
  WriteLn(b.OpenBit, ' ', b.Size);
  b.Free;
end;)"},
};

// ---- streams ---------------------------------------------------------------------------------

const Case kStreamCases[] = {
{"memory_stream_read_write_seek", "", R"(
var m: TMemoryStream; i, j: Integer; b: Byte; w: Word; x: Int64; d: Double;
begin
  m := TMemoryStream.Create;
  i := 305419896; b := 200; w := 65000; x := 1234567890123; d := 2.5;
  WriteLn(m.Write(i, 4), m.Write(b, 1), m.Write(w, 2), m.Write(x, 8), m.Write(d, 8), ' ', m.Size, ' ', m.Position);
  WriteLn(m.Seek(0, soFromBeginning), ' ', m.Seek(3, soFromCurrent), ' ', m.Seek(-4, soFromEnd));
  m.Position := 0;
  i := 0; b := 0; w := 0; x := 0; d := 0;
  WriteLn(m.Read(i, 4), m.Read(b, 1), m.Read(w, 2), m.Read(x, 8), m.Read(d, 8));
  WriteLn(i, ' ', b, ' ', w, ' ', x, ' ', d:0:2);
  WriteLn(m.Read(j, 4), ' ', m.Position);
  m.Position := 1;
  b := 0;
  m.Read(b, 1);
  WriteLn(b);
  m.Position := 30;
  b := 7;
  m.Write(b, 1);
  WriteLn(m.Size);
  m.Position := 28;
  m.Read(w, 2);
  WriteLn(w);
  m.SetSize(4);
  WriteLn(m.Size, ' ', m.Position);
  m.Clear;
  WriteLn(m.Size, ' ', m.Position);
  m.Free;
end;)"},
{"read_buffer_errors", "", R"(
var m: TMemoryStream; i: Integer;
begin
  m := TMemoryStream.Create;
  i := 7;
  m.WriteBuffer(i, 4);
  m.Position := 2;
  try m.ReadBuffer(i, 4); WriteLn('read'); except on E: Exception do WriteLn(E.ClassName); end;
  m.Position := 0;
  m.ReadBuffer(i, 4);
  WriteLn(i);
  m.Free;
end;)"},
{"string_stream", "", R"(
var s: TStringStream; m: TMemoryStream; i: Integer;
begin
  s := TStringStream.Create('hello world');
  WriteLn(s.Size, ' ', s.Position, ' ', s.DataString);
  WriteLn(s.ReadString(5), '|', s.Position);
  s.Seek(1, soFromCurrent);
  WriteLn(s.ReadString(100), '|', s.Position);
  s.Position := 6;
  s.WriteString('there, friends');
  WriteLn(s.DataString, ' ', s.Size);
  s.Position := s.Size;
  i := 33;
  s.Write(i, 1);
  WriteLn(s.DataString);
  s.Position := 0;
  m := TMemoryStream.Create;
  m.CopyFrom(s, 5);
  WriteLn(m.Size, ' ', s.Position);
  m.CopyFrom(s, 0);
  WriteLn(m.Size);
  m.Position := 0;
  s.Free;
  s := TStringStream.Create('');
  s.CopyFrom(m, 0);
  WriteLn(s.DataString);
  s.Free; m.Free;
end;)"},
{"streams_and_string_lists", "", R"(
var l: TStringList; m: TMemoryStream; s: TStringStream;
begin
  l := TStringList.Create;
  l.Add('first'); l.Add('second');
  m := TMemoryStream.Create;
  l.SaveToStream(m);
  m.Position := 0;
  l.Clear;
  l.LoadFromStream(m);
  WriteLn(l.Count, ' ', l[0], ' ', l[1]);
  s := TStringStream.Create('x'#10'y'#10'z');
  l.LoadFromStream(s);
  WriteLn(l.CommaText);
  m.Clear;
  s.Position := 2;
  m.LoadFromStream(s);
  WriteLn(m.Size, ' ', m.Position, ' ', s.Position);
  l.Free; m.Free; s.Free;
end;)"},
};

// Gives an empty string when no executable is found, which compareTable takes as the signal to
// skip. The search is repeated on each call, once for that check and once more to start the
// compiler.
QString fpcPath() { return QStandardPaths::findExecutable(QStringLiteral("fpc")); }

// The program of a table: a procedure per case; the main block runs each after a marker line.
QString programOf(const Case* cases, size_t n)
{
    // The mode is set in the source as well as on the fpc command line, so the text handed to our
    // side carries it too. SysUtils supplies Exception and IntToStr, Classes the lists, bits and
    // streams.
    QString src = QStringLiteral("program cases;\n{$mode delphi}\nuses SysUtils, Classes;\n");
    for (size_t i = 0; i < n; ++i) {
        // The decls come before the procedure because Pascal needs a name declared before it is
        // used: custom_sort can pass ByLength to CustomSort only if that function is already
        // known.
        src += QString::fromUtf8(cases[i].decls) + QStringLiteral("\n");
        // The procedure takes no parameters and the row's body follows directly, so the body can
        // open with its own var section.
        src += QStringLiteral("procedure Case_%1;\n").arg(QString::fromLatin1(cases[i].name));
        // Trimming drops the line break that each raw literal starts with; the body's own "end;"
        // then closes the procedure.
        src += QString::fromUtf8(cases[i].body).trimmed() + QStringLiteral("\n\n");
    }
    // The main block calls the procedures in table order, after all of them have been declared.
    src += QStringLiteral("begin\n");
    for (size_t i = 0; i < n; ++i) {
        QString name = QString::fromLatin1(cases[i].name);
        // One arg() call fills both places of %1, the marker and the call. The try block belongs
        // to the single case, so an exception that escapes one body is printed by class name and
        // the following cases still run. What the body wrote before the exception is kept and
        // compared too.
        src += QStringLiteral("  WriteLn('#case %1');\n  try\n    Case_%1;\n  except\n"
                              "    on E: Exception do WriteLn('uncaught ', E.ClassName);\n  end;\n").arg(name);
    }
    return src + QStringLiteral("end.\n");
}

// Cuts a program's output into one text per case, keyed by the name in the marker line. For
// example, "#case a\n1\n2\n#case b\n3\n" gives a = "1\n2\n" and b = "3\n". Text ahead of the first
// marker lands under the empty key, and a case that prints nothing gets no entry at all.
std::map<std::string, std::string> splitCases(const std::string& out)
{
    std::map<std::string, std::string> r;
    std::string current;
    size_t p = 0;
    while (p < out.size()) {
        size_t e = out.find('\n', p);
        // A last line without a line break runs to the end of the text. The step to e + 1 then
        // goes past the size and ends the loop, and since each stored line gets a "\n", the
        // missing break makes no difference to the comparison.
        if (e == std::string::npos) e = out.size();
        std::string line = out.substr(p, e - p);
        // With position 0, rfind can match only at the start of the line, so this is a prefix
        // test. The prefix is 6 characters long, hence substr(6): "#case bits" yields "bits". No
        // case may print a line that begins this way itself, as it would be taken for a marker.
        if (line.rfind("#case ", 0) == 0) current = line.substr(6);
        else r[current] += line + "\n";
        p = e + 1;
    }
    return r;
}

// Result of the Free Pascal side. ok tells that the compile went through, not how the program
// ended; output is filled only when ok is set, and log only when the compiler reported failure. If
// the source file can't be opened, ok stays false and both texts are empty.
struct Fpc {
    bool ok = false;
    std::string output;
    std::string log;
};

// Writes the source to a temporary directory, compiles it there and runs the result. Everything it
// creates lives in that directory, which is deleted on return; the QProcess objects are declared
// after it, so they are destroyed first and no child process outlives its files.
Fpc compileAndRun(const QString& source)
{
    Fpc r;
    QTemporaryDir dir;
    QString src = dir.filePath(QStringLiteral("cases.pas"));
    QFile f(src);
    if (!f.open(QIODevice::WriteOnly)) return r;
    f.write(source.toUtf8());
    // Closing flushes the buffered text, so that the compiler, a separate process, sees the
    // complete source.
    f.close();
    // The directory named by -FU below receives the compiler's unit output, so it has to exist
    // before fpc starts.
    QDir().mkpath(dir.filePath(QStringLiteral("units")));
    QProcess p;
    // Merging puts the compiler's error stream into the same text as its standard output, so the
    // single readAll below collects both for the log.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(dir.path());
    // The arguments go over as a list, without a shell, so a temporary path containing spaces
    // needs no quoting. -O- turns optimisation off, -v0 silences routine messages, and -o fixes
    // the path of the executable that is started further down.
    p.start(fpcPath(), {QStringLiteral("-Mdelphi"), QStringLiteral("-O-"), QStringLiteral("-v0"),
                        QStringLiteral("-FU") + dir.filePath(QStringLiteral("units")), src,
                        QStringLiteral("-o") + dir.filePath(QStringLiteral("cases"))});
    // The limit is in milliseconds, so three minutes. The exit status and code tested next have a
    // meaning only once the process has ended.
    p.waitForFinished(180000);
    // The status is checked before the code because an exit code is valid only after a normal
    // exit.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        r.log = p.readAll().toStdString();
        return r;
    }
    QProcess run;
    run.setWorkingDirectory(dir.path());
    run.start(dir.filePath(QStringLiteral("cases")), {});
    run.waitForFinished(60000);
    r.ok = true;
    // Channels are not merged for this run, so anything the program writes to its error stream
    // stays out of the compared text.
    r.output = run.readAllStandardOutput().toStdString();
    return r;
}

// Feeds one generated source to both sides and compares the outputs case by case. It returns void
// because GTEST_SKIP and the ASSERT macros leave the function with a plain return; being the last
// statement of each test, it leaves nothing behind it to run by mistake.
void compareTable(const Case* cases, size_t n)
{
    if (fpcPath().isEmpty()) GTEST_SKIP() << "fpc is not installed";
    QString source = programOf(cases, n);
    Fpc expected = compileAndRun(source);
    // Without the reference output there is nothing to compare with, so the function stops here
    // and shows the compiler's messages.
    ASSERT_TRUE(expected.ok) << expected.log;
    ScriptRun ours = runClasses(source);
    ASSERT_TRUE(ours.compiled) << str(ours.errors);
    // Unlike the compile check, this one doesn't stop the function: after a failed run the loop
    // below still compares what was printed, which helps to show the case where things went wrong.
    EXPECT_TRUE(ours.ran) << str(ours.errors);
    auto want = splitCases(expected.output);
    auto got = splitCases(lfText(ours.output));
    // operator[] yields an empty string for a missing key, so a case silent on both sides counts
    // as equal, while one missing on a single side shows up as a difference. Going through the
    // table rather than the maps leaves text under the empty key out of the comparison. EXPECT
    // lets the remaining cases be checked after a mismatch.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(got[cases[i].name], want[cases[i].name]) << "case " << cases[i].name;
}

// Each table is a program of its own, so a row that doesn't compile fails only its own test, and
// names in decls have to be unique only within one table. std::size keeps the count in step when
// rows are added.
TEST(ClassesDifferential, StringListsMatchFreePascal) { compareTable(kStringCases, std::size(kStringCases)); }
TEST(ClassesDifferential, ListsAndBitsMatchFreePascal) { compareTable(kListCases, std::size(kListCases)); }
// Some of these results depend on byte order: 305419896 is 0x12345678, so the single byte read
// back at position 1 prints as 86 (0x56) on a little-endian machine. The expected text comes from
// a fresh fpc run, not from a stored copy.
TEST(ClassesDifferential, StreamsMatchFreePascal) { compareTable(kStreamCases, std::size(kStreamCases)); }

} // namespace
