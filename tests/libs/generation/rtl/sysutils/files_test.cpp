// File handles, share modes, dates and attributes, checked with outside tools: flock(1) sees
// the locks the share modes take, Python's os.stat the dates and modes the routines set.
#include "FpcDifferential.h"
#include "tests/libs/script/ScriptTestUtil.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs scripts that open, lock, date and rename files through the engine, then checks the results
// from outside the engine. LibraryWithProbes adds two routines to the system utilities that start
// flock and python3, so a script can ask for an outside view while its own handle is still open.
// RunIn makes a temporary folder current, so scripts and probes can use the same relative names.
// The first two tests are skipped if ToolExists does not find their tool; the third needs none and
// reads the final bytes through Qt.
bool ToolExists(const char* name) { return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty(); }

// The system utilities, plus what a test needs to look at a file from outside the script.
mlr::script::Library& LibraryWithProbes()
{
    // Built on the first call and never deleted, so the reference stays valid for the whole run.
    // It is separate from SysUtilsLibrary, which keeps the probes out of the differential tests.
    static mlr::script::Library* lib = [] {
        auto* l = new mlr::script::Library;
        mlr::rtl::RegisterSysUtils(*l);
        l->registerRoutine(QStringLiteral("function OutsideCanLock(const Name: string; Shared: Boolean): Boolean;"),
                           [](mlr::script::HostCall& c) {
                               // With -n flock gives up at once instead of waiting for the
                               // script's own handle, which could not be closed while this call
                               // blocks.
                               QStringList args{QStringLiteral("-n")};
                               // Without -s flock asks for an exclusive lock, which any other lock
                               // on the file refuses.
                               if (c.argBool(1)) args << QStringLiteral("-s");
                               // The command "true" does nothing but succeed, so exit code 0 means
                               // that the lock was obtained; it is released when flock ends.
                               args << c.argStr(0) << QStringLiteral("true");
                               QProcess p;
                               p.start(QStringLiteral("flock"), args);
                               p.waitForFinished(30000);
                               c.result().i = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
                           });
        l->registerRoutine(QStringLiteral("function OutsideStat(const Name: string): string;"), [](mlr::script::HostCall& c) {
            QProcess p;
            // The child process inherits the current folder set by RunIn, so a relative name finds
            // the script's file. The answer looks like "2021-06-15 10:20:30 0o644", with the time
            // in local time, as the packed file dates are.
            p.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"), QStringLiteral("import os, sys, time\n"
                                                          "st = os.stat(sys.argv[1])\n"
                                                          "print(time.strftime('%Y-%m-%d %H:%M:%S', time.localtime(st.st_mtime)), oct(st.st_mode & 0o777))"),
                     c.argStr(0)});
            p.waitForFinished(30000);
            c.result().s = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        });
        return l;
    }();
    return *lib;
}

ScriptRun RunIn(const QString& dir, const QString& source)
{
    // The current folder belongs to the whole process, so it is put back before the caller's
    // temporary folder is removed and before other tests run.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir);
    ScriptRun r = runScript(source, LibraryWithProbes());
    QDir::setCurrent(saved);
    return r;
}

} // namespace

TEST(SysUtilsFiles, ShareModesAreLocksOtherProgramsSee)
{
    if (!ToolExists("flock")) GTEST_SKIP() << "flock is not installed";
    QTemporaryDir dir;
    const ScriptRun r = RunIn(dir.path(), QStringLiteral(R"(
var H, H2: THandle;
begin
  FileClose(FileCreate('locked.txt'));
  H := FileOpen('locked.txt', fmOpenRead or fmShareExclusive);
  H2 := FileOpen('locked.txt', fmOpenRead or fmShareDenyWrite);
  WriteLn(H >= 0, ' ', OutsideCanLock('locked.txt', True), ' ', H2);
  FileClose(H);
  H := FileOpen('locked.txt', fmOpenRead or fmShareDenyWrite);
  WriteLn(OutsideCanLock('locked.txt', True), ' ', OutsideCanLock('locked.txt', False));
  FileClose(H);
  H := FileOpen('locked.txt', fmOpenReadWrite or fmShareDenyNone);
  WriteLn(OutsideCanLock('locked.txt', False));
  FileClose(H);
  // the default mode shares nothing, as on the systems templates come from
  H := FileOpen('locked.txt', fmOpenRead);
  WriteLn(OutsideCanLock('locked.txt', True), ' ', FileOpen('locked.txt', fmOpenRead));
  FileClose(H);
  WriteLn(OutsideCanLock('locked.txt', False));
end.)"));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    // Line by line: an exclusive handle refuses even a shared lock and a second open (-1);
    // fmShareDenyWrite admits a shared lock but no exclusive one; fmShareDenyNone admits an
    // exclusive one; the default mode acts like the exclusive one; and closing the handle frees
    // the file.
    EXPECT_EQ(str(r.output), "TRUE FALSE -1\r\nTRUE FALSE\r\nTRUE\r\nFALSE -1\r\nTRUE\r\n");
}

TEST(SysUtilsFiles, DatesAndAttributesAsTheSystemSeesThem)
{
    if (!ToolExists("python3")) GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    // The packed date counts years from 1980 and seconds in pairs: 41 is 2021 and 15 is 30
    // seconds. Age + 1 is therefore two seconds later, which is why the later lines expect
    // 10:20:32.
    const ScriptRun r = RunIn(dir.path(), QStringLiteral(R"(
var H: THandle; Age: Integer; D: TDateTime;
begin
  FileClose(FileCreate('dated.txt'));
  // 2021-06-15 10:20:30, packed
  Age := (41 shl 25) or (6 shl 21) or (15 shl 16) or (10 shl 11) or (20 shl 5) or 15;
  WriteLn(FileSetDate('dated.txt', Age));
  WriteLn(OutsideStat('dated.txt'));
  WriteLn(FileAge('dated.txt') = Age, ' ', FileAge('dated.txt', D), ' ', FormatDateTime('yyyy-mm-dd hh:nn:ss', D));
  H := FileOpen('dated.txt', fmOpenReadWrite);
  WriteLn(FileGetDate(H) = Age, ' ', FileSetDate(H, Age + 1), ' ', FileGetDate(H) = Age + 1);
  FileClose(H);
  WriteLn(FileSetAttr('dated.txt', faReadOnly), ' ', FileGetAttr('dated.txt') and faReadOnly, ' ', OutsideStat('dated.txt'));
  WriteLn(FileSetAttr('dated.txt', 0), ' ', FileGetAttr('dated.txt') and faReadOnly, ' ', OutsideStat('dated.txt'));
  WriteLn(FileSetDate('missing.txt', Age) <> 0, ' ', FileSetAttr('missing.txt', 0) <> 0);
end.)"));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_TRUE(r.ran) << str(r.errors);
    // The file is made with 0666 less the umask; the read-only flag takes every write bit.
    const QStringList lines = r.output.split(QStringLiteral("\r\n"));
    // Must stop the test if lines are missing, since the checks below index up to lines[6].
    ASSERT_GE(lines.size(), 7) << str(r.output);
    EXPECT_EQ(str(lines[0]), "0");
    // Only the date is compared, because the mode that follows it still depends on the umask.
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("2021-06-15 10:20:30 "))) << str(lines[1]);
    EXPECT_EQ(str(lines[2]), "TRUE TRUE 2021-06-15 10:20:30");
    EXPECT_EQ(str(lines[3]), "TRUE 0 TRUE");
    EXPECT_TRUE(lines[4].startsWith(QLatin1String("0 1 2021-06-15 10:20:32 0o444"))) << str(lines[4]);
    // Clearing the flag after 0444 gives the write bit back to the owner alone.
    EXPECT_TRUE(lines[5].startsWith(QLatin1String("0 0 2021-06-15 10:20:32 0o644"))) << str(lines[5]);
    EXPECT_EQ(str(lines[6]), "TRUE TRUE");
}

TEST(SysUtilsFiles, BuffersAreBytesAndRenamingNeverReplaces)
{
    QTemporaryDir dir;
    const ScriptRun r = RunIn(dir.path(), QStringLiteral(R"(
var H: THandle; B, Back: TBytes; S: string; i: Integer;
begin
  SetLength(B, 4);
  for i := 0 to 3 do B[i] := 250 + i;
  H := FileCreate('bytes.bin');
  WriteLn(FileWrite(H, B, 10), ' ', FileWrite(H, 'AB', 1));
  FileSeek(H, 0, 0);
  WriteLn(FileRead(H, Back, 100), ' ', Back[0], ' ', Back[3], ' ', Back[4]);
  FileSeek(H, 1, 0);
  WriteLn(FileRead(H, S, 2), ' ', Ord(S[1]), ' ', Ord(S[2]));
  FileSeek(H, 0, 0);
  WriteLn(FileRead(H, S, MaxInt), ' ', Length(S));
  try FileWrite(H, 'x' + #$263A, 2); except on E: EConvertError do WriteLn(E.ClassName); end;
  FileClose(H);
  WriteLn(FileRead(H, S, 1));
  FileClose(FileCreate('other.bin'));
  WriteLn(RenameFile('bytes.bin', 'other.bin'), ' ', FileExists('bytes.bin'));
  WriteLn(RenameFile('bytes.bin', 'third.bin'), ' ', FileExists('bytes.bin'), ' ', FileExists('third.bin'));
end.)"));
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_TRUE(r.ran) << str(r.errors);
    // B holds 4 bytes, so asking for 10 writes 4, and one byte of 'AB' adds 65, making 5 in all.
    // Reading 100 or MaxInt bytes returns those 5, and two bytes from offset 1 are 251 and 252.
    // The character #$263A does not fit a byte and raises; a closed handle reads -1. Renaming onto
    // other.bin fails and leaves the source in place.
    EXPECT_EQ(str(r.output), "4 1\r\n5 250 253 65\r\n2 251 252\r\n5 5\r\nEConvertError\r\n-1\r\nFALSE TRUE\r\nTRUE FALSE TRUE\r\n");
    QFile f(dir.filePath(QStringLiteral("third.bin")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The literal is split because "\xFDA" would be read as one hex escape. Five bytes also show
    // that the write that raised left nothing behind.
    EXPECT_EQ(f.readAll(), QByteArray("\xFA\xFB\xFC\xFD" "A"));
}
