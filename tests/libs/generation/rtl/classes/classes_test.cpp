// The classes unit as scripts use it: misuse gives clean script errors, forgotten objects
// are released after the run (cycles too), components and collections own what they hold,
// files and descriptors, the parser, and the places where we follow Delphi rather than
// Free Pascal.

#include "tests/libs/generation/rtl/classes/ClassesTestUtil.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Runs statements inside a try block; prints the exception's class and text, or "no error".
std::string outcome(const QString& statements)
{
    // The statements replace %1, so a case can use just the variables declared here and must end
    // in a semicolon, because the WriteLn that follows would otherwise not parse. That WriteLn is
    // reached when nothing was raised, so "no error" proves that the statements ran to their end.
    QString src = QStringLiteral(
        "program p;\n"
        "var sl, sl2: TStringList; l: TList; b: TBits; ms: TMemoryStream; fs: TFileStream; st: TStream;\n"
        "    ss: TStringStream; c, c2: TComponent; col: TCollection; ci: TCollectionItem; pr: TParser; i: Integer;\n"
        "begin\n"
        "  try\n%1\n    WriteLn('no error');\n"
        "  except\n    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);\n  end;\n"
        "end.\n").arg(statements);
    ScriptRun r = runClasses(src);
    // A helper that returns a string cannot use the ASSERT macros. A script that fails to compile,
    // or that ends outside the handler, therefore comes back as prefixed text, which then differs
    // from the expected line and shows the errors in the failed comparison.
    if (!r.compiled) return "compile: " + str(r.errors);
    if (!r.ran) return "run: " + str(r.errors);
    return lfText(r.output);
}

// Each row is a small program of its own, so an object freed or left broken by one row cannot
// affect the next. What is compared is the exact exception class and text, which makes the wording
// of these messages part of what scripts may rely on.
TEST(ClassesMisuse, FreeTwiceUseAfterFreeAndBadIndexesAreScriptErrors)
{
    // The name serves just to label a failure. The expected text leaves out the line end that
    // WriteLn adds; the loop below puts it back.
    struct C { const char* name; const char* statements; const char* expected; };
    const C cases[] = {
        {"free twice", "sl := TStringList.Create; sl.Free; sl.Free;", "EInvalidPointer: Invalid pointer operation"},
        {"destroy twice", "l := TList.Create; l.Destroy; l.Destroy;", "EInvalidPointer: Invalid pointer operation"},
        {"free then destroy", "ms := TMemoryStream.Create; ms.Free; ms.Destroy;", "EInvalidPointer: Invalid pointer operation"},
        {"free and nil, then free", "sl := TStringList.Create; FreeAndNil(sl); sl.Free;", "no error"},
        {"method after free", "sl := TStringList.Create; sl.Free; sl.Add('x');",
         "EAccessViolation: Access violation: the TStringList was freed and cannot be used"},
        {"property after free", "b := TBits.Create; b.Free; i := b.Size;",
         "EAccessViolation: Access violation: the TBits was freed and cannot be used"},
        {"stream read after free", "ms := TMemoryStream.Create; ms.Free; ms.Read(i, 4);",
         "EAccessViolation: Access violation: the TMemoryStream was freed and cannot be used"},
        {"freed argument", "sl := TStringList.Create; sl2 := TStringList.Create; sl2.Free; sl.Assign(sl2);",
         "EAccessViolation: Access violation: the TStringList was freed and cannot be used"},
        {"list index", "l := TList.Create; l.Add(nil); l.Delete(5);", "EListError: List index out of bounds (5)"},
        {"list first of empty", "l := TList.Create; l.First;", "EListError: List index out of bounds (0)"},
        {"list last of empty", "l := TList.Create; l.Last;", "EListError: List index out of bounds (-1)"},
        {"list count", "l := TList.Create; l.Count := -1;", "EListError: List count out of bounds (-1)"},
        {"list capacity", "l := TList.Create; l.Add(nil); l.Add(nil); l.Capacity := 1;", "EListError: List capacity out of bounds (1)"},
        {"list count too large", "l := TList.Create; l.Count := 100000000;", "EOutOfMemory: Out of memory"},
        {"memory stream written far away", "ms := TMemoryStream.Create; ms.Position := 2000000000; ms.Write(i, 4);",
         "EStreamError: Out of memory while expanding memory stream"},
        {"string list index", "sl := TStringList.Create; sl.Add('a'); WriteLn(sl[3]);", "EStringListError: List index out of bounds (3)"},
        {"objects index", "sl := TStringList.Create; sl.Objects[0] := nil;", "EStringListError: List index out of bounds (0)"},
        {"duplicates refused", "sl := TStringList.Create; sl.Sorted := True; sl.Duplicates := dupError; sl.Add('a'); sl.Add('A');",
         "EStringListError: String list does not allow duplicates"},
        {"sorted insert", "sl := TStringList.Create; sl.Sorted := True; sl.Insert(0, 'a');",
         "EStringListError: Operation not allowed on sorted list"},
        {"bits index", "b := TBits.Create; b[-1] := True;", "EBitsError: Bits index out of range"},
        {"bits read past size", "b := TBits.Create; b.Size := 4; WriteLn(b[4]);", "EBitsError: Bits index out of range"},
        {"open missing file", "fs := TFileStream.Create('/nonexistent/none.txt', fmOpenRead);",
         "EFOpenError: Cannot open file \"/nonexistent/none.txt\". No such file or directory"},
        {"create in missing folder", "fs := TFileStream.Create('/nonexistent/dir/x.txt', fmCreate);",
         "EFCreateError: Cannot create file \"/nonexistent/dir/x.txt\". No such file or directory"},
        {"read buffer past end", "ms := TMemoryStream.Create; ms.WriteBuffer(i, 2); ms.Position := 0; ms.ReadBuffer(i, 4);",
         "EReadError: Stream read error"},
        {"abstract stream", "st := TStream.Create; st.Read(i, 4);", "EAbstractError: Abstract Error"},
        {"read component", "ms := TMemoryStream.Create; ms.ReadComponent(nil);",
         "ENotSupportedException: TStream.ReadComponent is not supported on this platform"},
        {"write component", "ms := TMemoryStream.Create; ms.WriteComponent(TComponent.Create(nil));",
         "ENotSupportedException: TStream.WriteComponent is not supported on this platform"},
        {"resource header", "ms := TMemoryStream.Create; ms.WriteResourceHeader('X', i);",
         "ENotSupportedException: TStream.WriteResourceHeader is not supported on this platform"},
        {"resource stream", "st := TResourceStream.Create(0, 'DATA', 'RT_RCDATA');",
         "ENotSupportedException: TResourceStream is not supported on this platform"},
        {"collection index", "col := TCollection.Create(TCollectionItem); col.Add; WriteLn(col.Items[3].ID);",
         "EListError: List index out of bounds (3)"},
        {"duplicate component name",
         "c := TComponent.Create(nil); c2 := TComponent.Create(c); c2.Name := 'Button'; TComponent.Create(c).Name := 'button';",
         "EComponentError: A component named button already exists"},
        {"invalid component name", "c := TComponent.Create(nil); c.Name := '1st';", "EComponentError: '1st' is not a valid component name"},
        {"owned component after owner's free", "c := TComponent.Create(nil); c2 := TComponent.Create(c); c.Free; c2.Name := 'x';",
         "EAccessViolation: Access violation: the TComponent was freed and cannot be used"},
        {"item after collection's free", "col := TCollection.Create(TCollectionItem); ci := col.Add; col.Free; WriteLn(ci.Index);",
         "EAccessViolation: Access violation: the TCollectionItem was freed and cannot be used"},
        {"unknown class", "FindClass('TNope');", "EClassNotFound: Class TNope not found"},
        {"incompatible assign", "sl := TStringList.Create; sl.Assign(TComponent.Create(nil));",
         "EConvertError: Cannot assign a TComponent to a TStringList"},
        {"assign nil", "sl := TStringList.Create; sl.Assign(nil);", "EConvertError: Cannot assign a nil to a TStringList"},
        {"parser", "ss := TStringStream.Create('42 x'); pr := TParser.Create(ss); pr.CheckToken(toSymbol);",
         "EParserError: Identifier expected on line 1"},
        {"parser string", "ss := TStringStream.Create(#10'''open'); pr := TParser.Create(ss);",
         "EParserError: Invalid string constant on line 2"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one changed
    // message does not hide others.
    for (const C& c : cases) EXPECT_EQ(outcome(QString::fromUtf8(c.statements)), std::string(c.expected) + "\n") << c.name;
}

// A sort calls back into the script, which may answer inconsistently or change the list while it
// is being sorted. Both must end in a list error that the script can catch, with the entries still
// in the list unless the script itself removed them.
TEST(ClassesMisuse, RefusedMovesAndUnsoundComparisonsLoseNothingAndDoNotCrash)
{
    // Sorting on turns 'b,a,c' into a,b,c before the Move. The Move has to be refused before the
    // entry is taken out: if it were removed first and the insertion then refused, 'a' would be
    // missing from the CommaText printed next.
    ScriptRun r = runClasses(QStringLiteral(R"(program p;
var sl: TStringList;
function Meddle(List: TStringList; Index1, Index2: Integer): Integer;
begin
  List.Clear;
  Result := 0;
end;
function AlwaysLess(List: TStringList; Index1, Index2: Integer): Integer;
begin
  Result := -1;
end;
function AlwaysMore(Item1, Item2: Pointer): Integer;
begin
  Result := 1;
end;
var l: TList;
begin
  l := TList.Create;
  l.Add(nil); l.Add(nil);
  try l.Sort(AlwaysMore); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  sl := TStringList.Create;
  sl.CommaText := 'b,a,c';
  sl.Sorted := True;
  try sl.Move(0, 2); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  WriteLn(sl.CommaText);
  sl.Sorted := False;
  try sl.CustomSort(AlwaysLess); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  WriteLn(sl.Count);
  try sl.CustomSort(Meddle); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  WriteLn(sl.Count);
end.)"));
    ASSERT_TRUE(r.ran) << str(r.errors);
    // AlwaysMore drives the sort of two entries down to index -1, and AlwaysLess drives the sort
    // of three up to index 3, one past the last; the count stays 3 afterwards. Meddle empties the
    // list during a comparison, so the sort's next access, at index 2, fails and the count is 0.
    EXPECT_EQ(lfText(r.output),
              "EListError: List index out of bounds (-1)\n"
              "EStringListError: Operation not allowed on sorted list\na,b,c\n"
              "EStringListError: List index out of bounds (3)\n3\n"
              "EStringListError: List index out of bounds (2)\n0\n");
}

// A TList stores plain pointers, so the type is lost on the way in and has to be checked on the
// way out. Delphi's own hard cast does no such check; here a wrong one raises EInvalidCast instead
// of treating one kind of object as another.
TEST(ClassesMisuse, PointersGiveBackOnlyTheInstancesTheyHold)
{
    // The three entries cover the cases of a cast: an instance, which comes back as the same
    // object but cannot become an unrelated class; the address of a procedure, which is no object
    // at all; and nil, which casts to nil without an error.
    ScriptRun r = runClasses(QStringLiteral(R"(program p;
type TAction = procedure;
procedure Nothing;
begin
end;
var l: TList; sl: TStringList; action: TAction; p: Pointer;
begin
  l := TList.Create;
  sl := TStringList.Create;
  action := Nothing;
  p := action;
  l.Add(sl); l.Add(p); l.Add(nil);
  WriteLn(TStringList(l[0]) = sl, ' ', TStringList(l[2]) = nil);
  try TComponent(l[0]).Name := 'x'; except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  try TStringList(l[1]).Add('x'); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
end.)"));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    ASSERT_TRUE(r.ran) << str(r.errors);
    EXPECT_EQ(lfText(r.output), "TRUE TRUE\nEInvalidCast: Invalid class typecast\nEInvalidCast: Invalid class typecast\n");
}

TEST(ClassesLifetime, ForgottenObjectsAndCyclesAreReleasedAfterTheRun)
{
    QTemporaryDir dir;
    // The test compares with the count at its start, not with zero, so instances that are alive
    // for other reasons do not disturb it.
    int before = mlr::rtl::LiveClassesInstances();
    // The first script builds the shapes that simple reference counting cannot release: a list
    // holding itself, two lists holding each other, and a TList holding both itself and one of
    // those. It also leaves a file stream open and a parser on a stream that no variable names.
    // The third mixes explicit frees with the final release, so an object freed by hand, by its
    // owner or by its collection must be counted off exactly once.
    const char* scripts[] = {
        // Everything forgotten, the run completing.
        R"(program p;
var sl, other: TStringList; l: TList; c, owner: TComponent; col: TCollection; fs: TFileStream; i: Integer;
begin
  sl := TStringList.Create;
  for i := 1 to 5 do sl.AddObject('s' + IntToStr(i), TMemoryStream.Create);
  sl.AddObject('me', sl);
  other := TStringList.Create;
  other.AddObject('back', sl);
  sl.AddObject('there', other);
  l := TList.Create;
  l.Add(l); l.Add(TStringStream.Create('x')); l.Add(sl);
  owner := TComponent.Create(nil);
  c := TComponent.Create(owner);
  TComponent.Create(c);
  TComponent.Create(owner).Name := 'Second';
  col := TCollection.Create(TCollectionItem);
  col.Add; col.Add;
  TBits.Create[10] := True;
  fs := TFileStream.Create('@DIR@/f.bin', fmCreate);
  fs.Write(i, 4);
  TParser.Create(TStringStream.Create('a b c'));
end.)",
        // The same, the run ending in an exception.
        R"(program p;
var sl: TStringList; l: TList;
begin
  sl := TStringList.Create;
  sl.AddObject('me', sl);
  l := TList.Create;
  l.Add(l);
  l.Add(TComponent.Create(TComponent.Create(nil)));
  raise Exception.Create('stop');
end.)",
        // Objects freed, and freed owners.
        R"(program p;
var c: TComponent; col: TCollection; sl: TStringList;
begin
  c := TComponent.Create(nil);
  TComponent.Create(c);
  c.Free;
  col := TCollection.Create(TCollectionItem);
  col.Add.Free;
  col.Add;
  col.Free;
  sl := TStringList.Create;
  sl.AddObject('self', sl);
  sl.Free;
end.)",
    };
    // The folder is filled in for the script that writes a file; the other two lack the
    // placeholder and pass through unchanged.
    for (const char* s : scripts) {
        QString src = QString::fromUtf8(s).replace(QLatin1String("@DIR@"), dir.path());
        ScriptRun r = runClasses(src);
        // Only compilation is asserted, since the second script ends in an exception on purpose
        // and its run is not expected to succeed.
        ASSERT_TRUE(r.compiled) << str(r.errors);
        // The result r is still alive here, so the release must already have happened when
        // runClasses returned, not when the result is destroyed.
        EXPECT_EQ(mlr::rtl::LiveClassesInstances(), before) << s;
    }
    // The file stream was closed when released: its data is on disk.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("f.bin"))).size(), 4);
}

// This is the counterpart of the release after a run: clearing cycles must spare whatever can
// still be reached from a value held outside the script. The list holds itself, so a release that
// broke every cycle without looking for outside holders would empty it.
TEST(ClassesLifetime, ObjectsTheHostStillHoldsKeepTheirContents)
{
    // A host routine keeps what the script hands it; the end of the run leaves it whole.
    mlr::script::Library lib;
    // A library of its own is needed because the two routines below capture a local variable by
    // reference. Registered in the shared library, they would outlive this test and refer to a
    // variable that is gone.
    mlr::rtl::RegisterClasses(lib);
    mlr::script::Value kept;
    lib.registerRoutine(QStringLiteral("procedure Keep(O: TObject);"), [&](mlr::script::HostCall& c) { kept = c.arg(0); });
    lib.registerRoutine(QStringLiteral("function Kept: TObject;"), [&](mlr::script::HostCall& c) { c.result() = kept; });
    ScriptRun r = runScript(QStringLiteral(R"(program p;
var sl: TStringList;
begin
  sl := TStringList.Create;
  sl.AddObject('self', sl);
  sl.AddObject('list', TStringList.Create);
  Keep(sl);
end.)"), lib);
    ASSERT_TRUE(r.ran) << str(r.errors);
    // The second program shares nothing with the first but the library and the kept value. It
    // checks that both entries are there, that the self reference still leads to the same object,
    // and that the inner list, which nothing but the outer one held, is still a TStringList.
    r = runScript(QStringLiteral(R"(program p;
var sl: TStringList;
begin
  sl := TStringList(Kept);
  WriteLn(sl.Count, ' ', sl.Objects[0] = sl, ' ', sl.Objects[1] is TStringList);
end.)"), lib);
    ASSERT_TRUE(r.ran) << str(r.errors);
    EXPECT_EQ(lfText(r.output), "2 TRUE TRUE\n");
    kept = mlr::script::Value();
}

// Ownership is checked from both sides after each change: the owner's count and order, and the
// child's Owner or Collection and its index. The two must never disagree, whichever side the
// change was made from.
TEST(ClassesComponents, OwnersHoldTheirComponentsAndCollectionsTheirItems)
{
    // Removing a component from its owner must not free it, as the script goes on to insert it
    // under another one. After that the chain is Form, Beta, Alpha, so Destroying on Form has to
    // pass through Beta to mark Alpha.
    ScriptRun r = runClasses(QStringLiteral(R"(program p;
var owner, a, b, orphan: TComponent; col: TCollection; it: TCollectionItem; i: Integer;
begin
  owner := TComponent.Create(nil);
  owner.Name := 'Form';
  a := TComponent.Create(owner); a.Name := 'Alpha';
  b := TComponent.Create(owner); b.Name := 'Beta'; b.Tag := 7;
  WriteLn(owner.ComponentCount, ' ', owner.Components[1].Name, ' ', b.ComponentIndex, ' ', b.Owner.Name, ' ', owner.Owner = nil);
  WriteLn(owner.FindComponent('beta').Tag, ' ', owner.FindComponent('gamma') = nil, ' ', owner.FindComponent('') = nil);
  b.ComponentIndex := 0;
  WriteLn(owner.Components[0].Name, ' ', a.ComponentIndex);
  owner.RemoveComponent(a);
  WriteLn(owner.ComponentCount, ' ', a.Owner = nil);
  b.InsertComponent(a);
  WriteLn(a.Owner.Name, ' ', b.ComponentCount, ' ', owner.ComponentCount, ' ', a.GetNamePath, ' ', csInheritable in a.ComponentStyle);
  owner.Destroying;
  WriteLn(csDestroying in owner.ComponentState, ' ', csDestroying in a.ComponentState);
  // An owner nobody holds goes; what it owned stays with the script, without owner.
  orphan := TComponent.Create(TComponent.Create(nil));
  WriteLn(orphan.Owner = nil);

  col := TCollection.Create(TCollectionItem);
  for i := 1 to 3 do col.Add.DisplayName := 'item' + IntToStr(i);
  it := col.Insert(1);
  WriteLn(col.Count, ' ', it.Index, ' ', it.ID, ' ', it.DisplayName, ' ', col.Items[2].DisplayName, ' ', col.FindItemID(2).DisplayName);
  WriteLn(it.GetNamePath, ' ', col.GetNamePath, ' ', col.ItemClass.ClassName, ' ', it.Collection = col);
  it.Index := 3;
  WriteLn(col.Items[3] = it);
  col.Delete(0);
  it.Collection := nil;
  WriteLn(col.Count, ' ', it.Collection = nil, ' ', it.Index);
  it.Collection := col;
  WriteLn(col.Count, ' ', it.Index);
  col.Clear;
  WriteLn(col.Count);
end.)"));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    ASSERT_TRUE(r.ran) << str(r.errors);
    // Item IDs count up from 0 and are not positions: three Adds take 0 to 2, so the item inserted
    // at index 1 gets ID 3 and pushes item2 to index 2, while ID 2 still finds item3. An item
    // without a display name shows its class name. Deleting the first and detaching the inserted
    // one leaves 4 - 2 = 2 items and index -1; joining again appends it at index 2.
    EXPECT_EQ(lfText(r.output),
              "2 Beta 1 Form TRUE\n"
              "7 TRUE TRUE\n"
              "Beta 1\n"
              "1 TRUE\n"
              "Beta 1 1 Alpha TRUE\n"
              "TRUE TRUE\n"
              "TRUE\n"
              "4 1 3 TCollectionItem item2 item3\n"
              "TCollection[1] TCollection TCollectionItem TRUE\n"
              "TRUE\n"
              "2 TRUE -1\n"
              "3 2\n"
              "0\n");
}

TEST(ClassesFiles, FileAndHandleStreamsAndStringListFiles)
{
    QTemporaryDir dir;
    auto path = [&](const char* n) { return dir.filePath(QString::fromLatin1(n)); };
    // An ASSERT inside the lambda leaves just the lambda, so a file that cannot be written is
    // reported and the test goes on. The file is closed at the end of each call, which puts its
    // bytes on disk before the script reads them.
    auto put = [&](const char* n, const QByteArray& bytes) {
        QFile f(path(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The literal is split after the byte order mark because a hex escape takes in all hex digits
    // that follow, and the c, a and f of "caf" would be read as part of it. The same holds for
    // "ber" below.
    put("utf8bom.txt", QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\nline 2"));
    // The length is given because the text contains zero bytes, at the first of which the
    // constructor would otherwise stop: 2 bytes of mark and 5 UTF-16 units of 2 bytes make 12.
    put("utf16le.txt", QByteArray("\xFF\xFE" "h\0i\0\r\0\n\0\xE9\0", 12));
    // The byte EF followed by "v" is not valid UTF-8, so without a mark this file has to be read
    // as Latin-1, whereas the next one is valid UTF-8 and must be recognised as such.
    put("latin1.txt", QByteArray("na\xEFve\n"));
    put("plain.txt", QByteArray("\xC3\xBC" "ber\n"));
    // The descriptor is opened for reading and writing because the script writes a number through
    // it, goes back to the start and reads it again.
    int fd = ::open(QFile::encodeName(path("handle.bin")).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);

    // The lock checks depend on order: the exclusive stream has to be open when the second one is
    // tried, and freed before the deny-write open after it, which would end the run with an
    // uncaught exception if the lock had stayed.
    QString src = QStringLiteral(R"(program p;
var sl: TStringList; fs, fs2: TFileStream; hs: THandleStream; i, j: Integer;
begin
  sl := TStringList.Create;
  sl.LoadFromFile('@DIR@/utf8bom.txt'); WriteLn(sl.Count, ' ', sl[0], ' ', Length(sl[0]));
  sl.LoadFromFile('@DIR@/utf16le.txt'); WriteLn(sl.Count, ' ', sl[0], ' ', sl[1]);
  sl.LoadFromFile('@DIR@/latin1.txt'); WriteLn(sl[0], ' ', Length(sl[0]));
  sl.LoadFromFile('@DIR@/plain.txt'); WriteLn(sl[0], ' ', Length(sl[0]));
  sl.Clear; sl.Add('één'); sl.Add('two');
  sl.SaveToFile('@DIR@/saved.txt');

  fs := TFileStream.Create('@DIR@/data.bin', fmCreate);
  i := 1234; fs.WriteBuffer(i, 4); i := 5678; fs.WriteBuffer(i, 4);
  WriteLn(fs.Size, ' ', fs.Position, ' ', fs.FileName = '@DIR@/data.bin');
  fs.Free;
  fs := TFileStream.Create('@DIR@/data.bin', fmOpenRead or fmShareDenyNone);
  fs.Position := 4; fs.ReadBuffer(j, 4);
  WriteLn(j, ' ', fs.Write(i, 4));
  try fs.WriteBuffer(i, 4); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  fs.Free;
  fs := TFileStream.Create('@DIR@/data.bin', fmOpenReadWrite);
  fs.Seek(0, soFromEnd); i := 9; fs.WriteBuffer(i, 1);
  fs.Size := 6;
  WriteLn(fs.Size, ' ', fs.Position);
  fs.Free;
  fs := TFileStream.Create('@DIR@/data.bin', fmOpenRead or fmShareExclusive);
  try
    fs2 := TFileStream.Create('@DIR@/data.bin', fmOpenRead or fmShareDenyWrite);
    WriteLn('opened twice');
  except
    on E: EFOpenError do WriteLn('locked');
  end;
  fs.Free;
  fs2 := TFileStream.Create('@DIR@/data.bin', fmOpenRead or fmShareDenyWrite);
  fs2.Free;
  // The compatible mode is exclusive, as for FileOpen: a file stream opens the same way.
  fs := TFileStream.Create('@DIR@/data.bin', fmOpenRead);
  i := FileOpen('@DIR@/data.bin', fmOpenRead or fmShareDenyNone);
  WriteLn(FileOpen('@DIR@/data.bin', fmOpenRead or fmShareDenyWrite), ' ', i >= 0);
  FileClose(i);
  fs.Free;

  hs := THandleStream.Create(@FD@);
  i := 42; hs.WriteBuffer(i, 4);
  hs.Position := 0; j := 0; hs.ReadBuffer(j, 4);
  WriteLn(hs.Handle = @FD@, ' ', j, ' ', hs.Size);
  hs.Free;
end.)");
    // Plain replacement puts the folder and the descriptor number into the script at each place
    // they are named, as the source is fixed text otherwise.
    src.replace(QLatin1String("@DIR@"), dir.path()).replace(QLatin1String("@FD@"), QString::number(fd));
    ScriptRun r = runClasses(src);
    ASSERT_TRUE(r.compiled) << str(r.errors);
    ASSERT_TRUE(r.ran) << str(r.errors);
    // The lengths show the decoding: "café" is 4 characters, so neither the mark nor the two bytes
    // of é are counted separately. Write on a read-only stream returns 0, which WriteBuffer turns
    // into an exception. The file of 8 bytes grows to 9 and is then cut, and "6 6" shows that the
    // position does not stay past the new end.
    EXPECT_EQ(lfText(r.output),
              "2 café 4\n"
              "2 hi é\n"
              "naïve 5\n"
              "über 4\n"
              "8 8 TRUE\n"
              "5678 0\n"
              "EWriteError: Stream write error\n"
              "6 6\n"
              "locked\n"
              "-1 TRUE\n"
              "TRUE 42 4\n");
    // Saved as UTF-8 without a byte order mark, lines ended by CR LF.
    EXPECT_EQ(mlrtest::ReadFile(path("saved.txt")), QByteArray("\xC3\xA9\xC3\xA9n\r\ntwo\r\n"));
    // The handle stream leaves the descriptor to its owner.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4);
    ::close(fd);
}

TEST(ClassesParser, TokenizesFormText)
{
    // Some calls move the parser themselves. For Owner, two NextToken calls step over the name and
    // the equals sign to reach the dotted name. HexToBinary stops on the closing brace, so the
    // loop continues without NextToken; otherwise that brace would be skipped and not printed.
    ScriptRun r = runClasses(QStringLiteral(R"(program p;
var ss: TStringStream; p: TParser; bin: TMemoryStream; b: Byte;
begin
  ss := TStringStream.Create('object Form1: TForm1'#10 +
    '  Caption = ''It''''s''#65''b'''#10 +
    '  Left = $1F'#10 +
    '  Top = -12'#10 +
    '  Scale = 1.5e2s Ratio = 2.25'#10 +
    '  Owner = Form1.Panel_2.Button'#10 +
    '  Data = { 0A ff 10 }'#10 +
    'end');
  p := TParser.Create(ss);
  while p.Token <> toEOF do begin
    case p.Token of
      toSymbol: if p.TokenSymbolIs('owner') then begin
                  p.NextToken; p.NextToken;
                  Write('ident(', p.TokenComponentIdent, ') ');
                end else Write('sym(', p.TokenString, ') ');
      toString: Write('str(', p.TokenString, ') ');
      toInteger: Write('int(', p.TokenInt, ') ');
      toFloat: Write('float(', p.TokenFloat:0:2, ' ', Ord(p.FloatType), ') ');
    else
      if p.Token = '{' then begin
        bin := TMemoryStream.Create;
        p.HexToBinary(bin);
        bin.Position := 0;
        Write('bin(');
        while bin.Read(b, 1) = 1 do Write(b, ' ');
        Write(') ');
        Continue;
      end;
      Write('char(', p.Token, ') ');
    end;
    if p.Token = toSymbol then
      if p.TokenString = 'end' then WriteLn('line ', p.SourceLine, ' pos ', p.SourcePos);
    p.NextToken;
  end;
  WriteLn;
  p.Free;
  // A parser that goes leaves its source at the token it stopped on.
  ss := TStringStream.Create('first second third');
  p := TParser.Create(ss);
  p.NextToken;
  p.Free;
  WriteLn(ss.Position, ' ', ss.ReadString(6));
end.)"));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    ASSERT_TRUE(r.ran) << str(r.errors);
    // Quoted parts and #65 join into one string, It'sAb. The float type is the suffix character,
    // 115 for "s", or 0 without one. SourcePos is where the current token begins: the seven lines
    // before "end" take 21 + 26 + 13 + 12 + 30 + 31 + 22 = 155 characters with their line ends.
    // Likewise the last parser goes back to 6, the start of "second", although it had already read
    // that word.
    EXPECT_EQ(lfText(r.output),
              "sym(object) sym(Form1) char(:) sym(TForm1) sym(Caption) char(=) str(It'sAb) sym(Left) char(=) int(31) "
              "sym(Top) char(=) int(-12) sym(Scale) char(=) float(150.00 115) sym(Ratio) char(=) float(2.25 0) "
              "ident(Form1.Panel_2.Button) sym(Data) char(=) bin(10 255 16 ) char(}) sym(end) line 8 pos 155\n\n"
              "6 second\n");
}

TEST(ClassesDelphi, WhereDelphiAndFreePascalDiffer)
{
    // Setting a value to '' deletes the whole line, so 'plain' becomes entry 0. A sorted list
    // refuses Insert, yet assigning through Values must work there and put each new line in its
    // sorted place.
    ScriptRun r = runClasses(QStringLiteral(R"(program p;
var sl: TStringList; l: TList; i: Integer;
begin
  sl := TStringList.Create;
  sl.CommaText := 'b,B,a,A,ab,Ab,aB';
  sl.CaseSensitive := True;
  sl.Sort;
  WriteLn(sl.CommaText);
  WriteLn(sl.IndexOf('ab'), ' ', sl.IndexOf('AB'));
  sl.Clear;
  sl.Add('Key=v'); sl.Add('plain');
  sl.Values['Key'] := '';
  WriteLn(sl.Count, ' [', sl.ValueFromIndex[0], ']');
  sl.Text := 'a'#10'b';
  WriteLn(Length(sl.Text));
  sl.Clear; sl.Sorted := True;
  sl.Values['b'] := '2'; sl.Values['a'] := '1';
  WriteLn(sl.CommaText);
  sl.Free;
end.)"));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    ASSERT_TRUE(r.ran) << str(r.errors);
    // Ordering by character code would put A, Ab and B before every lower-case entry; here case
    // decides just between strings that are otherwise equal. The length 6 is two lines of one
    // character plus two for the line end, so the last line gets one too.
    EXPECT_EQ(lfText(r.output),
              "a,A,ab,aB,Ab,b,B\n"      // lower case first, as Delphi's locale order
              "2 -1\n"
              "1 []\n"                  // an empty value removes the name; no separator, no value
              "6\n"                     // lines end with CR LF
              "a=1,b=2\n");
}

TEST(ClassesRoutines, PointsRectsAndTheClassRegistry)
{
    // The registry ignores the case of names and takes classes declared by the script as well as
    // built-in ones. TStringList is registered again at the end so that both classes are still
    // registered when the run finishes, which the second program depends on.
    ScriptRun r = runClasses(QStringLiteral(R"(program p;
type TMine = class(TStringList);
var pt: TPoint; rc: TRect; m: TStringList;
begin
  pt := Point(3, 4); rc := Rect(1, 2, 3, 4); WriteLn(pt.X, pt.Y, ' ', rc.Left, rc.Top, rc.Right, rc.Bottom);
  rc := Bounds(10, 20, 5, 6); WriteLn(rc.Right, ' ', rc.Bottom);
  WriteLn(GetClass('TStringList') = nil);
  RegisterClass(TStringList);
  RegisterClass(TMine);
  WriteLn(GetClass('tstringlist').ClassName, ' ', FindClass('TMine').ClassName);
  m := TMine.Create;
  m.Add('mine');
  WriteLn(m.ClassName, ' ', m is TStringList, ' ', m[0]);
  UnRegisterClass(TStringList);
  WriteLn(GetClass('TStringList') = nil);
  RegisterClass(TStringList);
end.)"));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    ASSERT_TRUE(r.ran) << str(r.errors);
    EXPECT_EQ(lfText(r.output), "34 1234\n15 26\nTRUE\nTStringList TMine\nTMine TRUE mine\nTRUE\n");
    // What a run registers ends with it.
    r = runClasses(QStringLiteral("program p; begin WriteLn(GetClass('TMine') = nil, GetClass('TStringList') = nil); end."));
    // WriteLn puts nothing between its arguments, so the two answers appear as one word.
    ASSERT_TRUE(r.ran) << str(r.errors);
    EXPECT_EQ(lfText(r.output), "TRUETRUE\n");
}

} // namespace
