// File-name, file and folder routines give what Free Pascal's SysUtils gives on Linux
// (Delphi mode), run in the same prepared folder.
#include "FpcDifferential.h"

#include <sys/stat.h>

namespace {

// Compares file-name, file and folder routines with fpc's by running the same expressions on both
// sides. The entries of kNames need no prepared files and take the plain ExpectSameAsFpc route.
// Those of kFiles change the disk and run in order inside one program, so later entries rely on
// earlier ones: made.bin must be written by RoundTrip before it can be renamed. For them the test
// calls RunFpc, RunOurs and ExpectSameLines itself, giving each side a folder filled by Prepare
// and its own version of RoundTrip and Seeks.
const char* const kNames[] = {
    "ChangeFileExt('/a/b.txt', '.html')", "ChangeFileExt('/a/b', '.html')", "ChangeFileExt('/a.d/b', '.x')", "ChangeFileExt('b.tar.gz', '')",
    "ChangeFileExt('.bashrc', '.x')", "ExtractFileExt('.bashrc')", "ExtractFileExt('/a/.b.txt')", "ChangeFileExt('/a/.b', '.c')", "ChangeFileExt('a\\b.txt', '.y')",
    "ExtractFilePath('/a/b/c.txt')", "ExtractFilePath('c.txt')", "ExtractFilePath('/')", "ExtractFilePath('a\\b\\c')",
    "ExtractFileDir('/a/b/c.txt')", "ExtractFileDir('/c.txt')", "ExtractFileDir('c.txt')", "ExtractFileDir('/a/b/')", "ExtractFileDir('a//b')",
    "ExtractFileName('/a/b/c.txt')", "ExtractFileName('/a/b/')", "ExtractFileName('c')", "ExtractFileName('a\\b')",
    "ExtractFileExt('/a/b/c.txt')", "ExtractFileExt('/a.b/c')", "ExtractFileExt('c.')", "ExtractFileExt('x.tar.gz')",
    "ExtractFileDrive('/a/b')", "ExtractFileDrive('//server/share/dir/f')", "ExtractFileDrive('\\\\server\\share\\f')",
    "ExpandFileName('/a/./b/../c')", "ExpandFileName('/a/b/')", "ExpandFileName('/..')", "ExpandFileName('/a//b')",
    "B(ExpandFileName('sub/f.txt') = GetCurrentDir + '/sub/f.txt')", "B(ExpandFileName('.') = GetCurrentDir)", "B(ExpandUNCFileName('a/../b') = GetCurrentDir + '/b')", "ExpandUNCFileName('/x/./y')",
    "ExtractRelativePath('/a/b/c.txt', '/a/b/d.txt')", "ExtractRelativePath('/a/b/c.txt', '/a/x/d.txt')", "ExtractRelativePath('/a/b/', '/a/b/c/d.txt')",
    "ExtractRelativePath('/a/b/c/', '/a/d.txt')",
    // the constants
    "I(fmOpenRead) + I(fmOpenWrite) + I(fmOpenReadWrite)", "I(fmShareCompat) + ' ' + I(fmShareExclusive) + ' ' + I(fmShareDenyWrite)",
    "I(fmShareDenyRead) + ' ' + I(fmShareDenyNone)", "I(faReadOnly + faHidden + faSysFile + faVolumeID + faDirectory + faArchive)", "I(faAnyFile)",
    "I(fmClosed) + ' ' + I(fmInput) + ' ' + I(fmOutput) + ' ' + I(fmInOut)", "I(SecsPerDay) + ' ' + I(MSecsPerDay) + ' ' + I(DateDelta)",
};

// The prepared folder: plain.txt (5 bytes), .hidden, readonly.txt (mode 0444), sub/.
const char* const kFiles[] = {
    "B(FileExists('plain.txt'))", "B(FileExists('sub'))", "B(FileExists('missing'))",
    "I(FileGetAttr('plain.txt'))", "I(FileGetAttr('.hidden'))", "I(FileGetAttr('readonly.txt'))", "I(FileGetAttr('sub'))", "I(FileGetAttr('missing'))",
    "I(FileGetAttr('/dev/null'))",
    "B(FileGetDate(-1) = -1)", "B(FileAge('missing') = -1)",
    "RoundTrip('made.bin', 'Hello'#0#255'!')", "RoundTrip('made2.bin', '')", "Seeks('plain.txt')",
    "I(FileOpen('missing', fmOpenRead))", "I(FileOpen('sub', fmOpenRead))", "I(FileOpen('sub', fmOpenReadWrite))", "I(FileCreate('sub'))", "B(FileOpen('plain.txt', fmOpenRead) >= 0)",
    "B(CreateDir('newdir'))", "B(CreateDir('newdir'))", "B(CreateDir('no/such/parent'))", "B(RemoveDir('newdir'))", "B(RemoveDir('sub2'))",
    "B(DeleteFile('made2.bin'))", "B(DeleteFile('made2.bin'))", "B(DeleteFile('sub'))",
    "B(RenameFile('made.bin', 'renamed.bin'))", "B(FileExists('renamed.bin'))", "B(RenameFile('missing', 'x'))",
    "B(SetCurrentDir('sub'))", "ExtractFileName(GetCurrentDir)", "B(SetCurrentDir('..'))", "B(SetCurrentDir('missing'))",
    "ExtractFileName(FileSearch('plain.txt', ''))", "ExtractFileName(FileSearch('inner.txt', GetCurrentDir + '/sub'))",
    "FileSearch('nowhere.txt', GetCurrentDir + '/sub')",
};

// In the engine, FileWrite takes the string itself and FileRead sizes Back to what was read, so no
// SetLength is needed. Seeks on the five bytes "abcde" goes to the end (5), to 1 from the start,
// then 2 further on (3), and reads the rest, giving "5 1 3 de". RoundTrip's text contains #0 and
// #255, so a copy that stops at a zero or converts characters would show.
const char* const kOurFilePrelude = R"(
function RoundTrip(const Name, Text: string): string;
var H: THandle; Back: string; N: Integer;
begin
  H := FileCreate(Name);
  N := FileWrite(H, Text, Length(Text));
  FileSeek(H, 0, 0);
  FileRead(H, Back, 100);
  FileClose(H);
  Result := IntToStr(N) + ' ' + IntToStr(Length(Back)) + ' ' + B(Back = Text);
end;
function Seeks(const Name: string): string;
var H: THandle; Back: string;
begin
  H := FileOpen(Name, fmOpenRead);
  Result := IntToStr(FileSeek(H, 0, 2)) + ' ' + IntToStr(FileSeek(H, 1, 0)) + ' ' + IntToStr(FileSeek(H, 2, 1));
  FileRead(H, Back, 10);
  FileClose(H);
  Result := Result + ' ' + Back;
end;
)";

// Here the buffers are untyped, so the first character is passed to stand for the memory behind
// it. Back must be sized before the read, or fpc would write past the string, and is cut to R
// afterwards so that its length can be compared. An empty text has no Text[1]; N then serves as a
// dummy buffer with a count of 0.
const char* const kFpcFilePrelude = R"(
function RoundTrip(const Name, Text: string): string;
var H: THandle; Back: string; N, R: Integer;
begin
  H := FileCreate(Name);
  if Length(Text) > 0 then N := FileWrite(H, Text[1], Length(Text)) else N := FileWrite(H, N, 0);
  FileSeek(H, 0, 0);
  SetLength(Back, 100);
  R := FileRead(H, Back[1], 100);
  SetLength(Back, R);
  FileClose(H);
  Result := IntToStr(N) + ' ' + IntToStr(Length(Back)) + ' ' + B(Back = Text);
end;
function Seeks(const Name: string): string;
var H: THandle; Back: string; R: Integer;
begin
  H := FileOpen(Name, fmOpenRead);
  Result := IntToStr(FileSeek(H, 0, 2)) + ' ' + IntToStr(FileSeek(H, 1, 0)) + ' ' + IntToStr(FileSeek(H, 2, 1));
  SetLength(Back, 10);
  R := FileRead(H, Back[1], 10);
  SetLength(Back, R);
  FileClose(H);
  Result := Result + ' ' + Back;
end;
)";

// Builds the starting state that kFiles counts on, so a change to a name, size or mode here
// changes what its entries test. It returns void because the ASSERT macros can only be used in
// such functions.
void Prepare(const QString& dir)
{
    auto write = [&](const QString& name, const QByteArray& data) {
        // The file closes at the end of the lambda, so its data is written out before the mode is
        // changed or another process looks at it.
        QFile f(dir + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(QStringLiteral("plain.txt"), "abcde");
    write(QStringLiteral(".hidden"), "h");
    // Has to be written before the chmod below: an ordinary user could not open it for writing
    // once its mode is 0444.
    write(QStringLiteral("readonly.txt"), "r");
    ::chmod(QFile::encodeName(dir + QStringLiteral("/readonly.txt")).constData(), 0444);
    // The folder must come before inner.txt, as opening a QFile does not create missing folders.
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("sub")));
    write(QStringLiteral("sub/inner.txt"), "i");
}

} // namespace

TEST(SysUtilsDifferential, FileNames)
{
    // Without a work folder both sides run in the current one, which lets the entries with
    // relative names compare against GetCurrentDir.
    rtltest::ExpectSameAsFpc(kNames);
}

TEST(SysUtilsDifferential, FilesAndFolders)
{
    // ExpectSameAsFpc has this check built in, but this test does not go through it.
    if (rtltest::Fpc().isEmpty()) GTEST_SKIP() << "fpc is not installed";
    // Each side runs in a fresh copy of the same folder, since the cases change it.
    QTemporaryDir forFpc, forUs;
    Prepare(forFpc.path());
    Prepare(forUs.path());
    QString failure;
    // The program is compiled in a temporary folder of its own, so sources and binary never appear
    // among the prepared files.
    const QStringList fpc = rtltest::RunFpc(rtltest::DifferentialProgram(kFiles, QLatin1String(kFpcFilePrelude), {}), forFpc.path(), failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // RunOurs moves the test process into the folder and puts the old one back afterwards, which
    // also undoes the SetCurrentDir calls of the table. It appends to the same failure text, so
    // that text must have been found empty first.
    QStringList ours = rtltest::RunOurs(rtltest::DifferentialProgram(kFiles, QLatin1String(kOurFilePrelude), {}), forUs.path(), failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    rtltest::ExpectSameLines(kFiles, ours, fpc);
}
