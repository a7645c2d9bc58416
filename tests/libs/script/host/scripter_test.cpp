// The script host service: loading, compiling, running, messages, printing, showmessage.

#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/generation/TMlrCliServiceScripter.h"
#include "libs/generation/TMlrCliServiceScripter_Registration.h"
#include "libs/platform/script/Script.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include "tests/support/FakeServices.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using FakeDebugLog = mlrtest::FakeDebugLogging;
using mlrtest::FakeNotification;

// Drives the script host through load, compile and run, and checks what comes back through its
// message lists, its print event and the fake log and notification services. The fixture builds
// hosts that share one registration, one log and one notification service, and gathers their
// printed text in a single string. Many cases use a helper that loads, compiles and runs in that
// order and gives up at a failed compile; others call the steps one by one to look at the host in
// between. The file decoding cases need no host, because they pass raw bytes to a static function.
std::string str(const QString& s) { return s.toStdString(); }

class Scripter : public ::testing::Test {
protected:
    // Every host made here appends to the same printed string, so a test with two hosts sees their
    // output in the order the scripts ran.
    std::shared_ptr<TMlrCliServiceScripter_Pax> makeHost()
    {
        auto h = std::make_shared<TMlrCliServiceScripter_Pax>(log, registration, notification);
        h->RegisterAll();
        // The host gets the address of the fixture's pointer, not its present value, so a test can
        // change generatorInfo later and the next run sees it.
        h->SetVariableAddress_GeneratorInfo(&generatorInfo);
        connections.push_back(h->OnPrint().Subscribe([this](QString s) { printed += s; }));
        return h;
    }
    // A false result can mean a failed compile or a failed run; tests that expect false check the
    // runtime messages to tell which. Passing true to both steps asks for failures as a return
    // value instead of an exception.
    bool loadAndRun(TMlrCliServiceScripter_Pax& h, const QString& source, const QString& name = QString())
    {
        h.LoadFromString(source, name);
        if (!h.CompileScript(true)) return false;
        return h.RunScript(true);
    }

    std::shared_ptr<FakeDebugLog> log = std::make_shared<FakeDebugLog>();
    std::shared_ptr<FakeNotification> notification = std::make_shared<FakeNotification>();
    // Built from log, so it must stay declared after it: members are initialized in declaration
    // order.
    std::shared_ptr<TMlrCliServiceScripter_Pax_Registration> registration =
        std::make_shared<TMlrCliServiceScripter_Pax_Registration>(log);
    TMlrGeneratorInfo* generatorInfo = nullptr;
    std::vector<mlr::events::Connection> connections;
    // Not cleared between runs, so a test with several runs compares the text of all of them
    // together.
    QString printed;
};

TEST_F(Scripter, PrintRoutinesAndWriteReachOnPrint)
{
    auto h = makeHost();
    // The width in %5.2f counts the whole number: 2.5 becomes 2.50, four characters, and gets one
    // leading space. Both printfln and WriteLn end the line with CR LF.
    ASSERT_TRUE(loadAndRun(*h, QStringLiteral(
        "program p;\nbegin\n  printf('%s-%d', ['a', 7]);\n  printfln('|%5.2f|', [2.5]);\n  Write('w');\n  WriteLn('l');\nend.")));
    EXPECT_EQ(str(printed), "a-7| 2.50|\r\nwl\r\n");
    EXPECT_TRUE(h->GetMessagesRuntime().isEmpty());
}

// The host puts printf into the global library, so a program outside any host can compile a call
// to it. With no running host to receive the text, printf drops it without an error, while Write
// still goes to the program's own onPrint.
TEST_F(Scripter, PrintfWithoutARunningHostPrintsNothing)
{
    auto h = makeHost();   // registers printf
    mlr::script::Program p(mlr::script::Library::global());
    QString direct;
    p.onPrint = [&](const QString& s) { direct += s; };
    ASSERT_TRUE(p.compile(QStringLiteral("x"), QStringLiteral("program p; begin printf('lost %d', [1]); Write('kept'); end.")));
    EXPECT_TRUE(p.run());
    EXPECT_EQ(str(direct), "kept");
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(TMlrCliServiceScripter_Pax::RunningHost(), nullptr);
}

TEST_F(Scripter, CaughtExceptionKeepsWarningAndSucceeds)
{
    auto h = makeHost();
    EXPECT_TRUE(loadAndRun(*h, QStringLiteral(
        "program p;\nbegin\n  try\n    raise Exception.Create('handled here');\n  except\n    printf('ok', []);\n  end;\nend."), QStringLiteral("mod")));
    ASSERT_EQ(h->GetMessagesRuntime().size(), 1);
    const TMlrScriptMessage m = h->GetMessagesRuntime()[0];
    EXPECT_EQ(m.kind, llWarning);
    EXPECT_EQ(str(m.msg), "handled here");
    EXPECT_EQ(str(m.module), "mod");
    // The line is that of the raise statement, not of the except block. Run-time messages carry a
    // line but no column, hence the 0 below.
    EXPECT_EQ(m.line, 4);
    EXPECT_EQ(m.col, 0);
    EXPECT_EQ(str(printed), "ok");
}

// Three runs on one host: text printed before the failure stays printed, and each run replaces the
// messages of the one before.
TEST_F(Scripter, UncaughtExceptionFailsTheRun)
{
    auto h = makeHost();
    EXPECT_FALSE(loadAndRun(*h, QStringLiteral("program p;\nbegin\n  printf('before', []);\n  raise Exception.Create('fatal');\nend.")));
    ASSERT_EQ(h->GetMessagesRuntime().size(), 1);
    EXPECT_EQ(h->GetMessagesRuntime()[0].kind, llError);
    EXPECT_EQ(str(h->GetMessagesRuntime()[0].msg), "fatal");
    EXPECT_EQ(h->GetMessagesRuntime()[0].line, 4);
    EXPECT_EQ(str(printed), "before");

    // A format that does not fit its arguments is a script error too.
    EXPECT_FALSE(loadAndRun(*h, QStringLiteral("program p;\nbegin\n  printf('%d', ['x']);\nend.")));
    ASSERT_EQ(h->GetMessagesRuntime().size(), 1);
    EXPECT_EQ(str(h->GetMessagesRuntime()[0].msg), "Format '%d' invalid or incompatible with argument");
    EXPECT_EQ(h->GetMessagesRuntime()[0].line, 3);

    // The next run starts with empty messages.
    EXPECT_TRUE(loadAndRun(*h, QStringLiteral("program p; begin end.")));
    EXPECT_TRUE(h->GetMessagesRuntime().isEmpty());
}

TEST_F(Scripter, CompileErrorsCarryModuleLineAndColumn)
{
    auto h = makeHost();
    h->LoadFromString(QStringLiteral("program p;\nbegin\n  printf('x', [1]\nend."), QStringLiteral("index.pas"));
    EXPECT_FALSE(h->CompileScript(true));
    TMlrScriptMessageList errors = h->GetMessagesCompile();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(str(errors[0].module), "index.pas");
    EXPECT_EQ(errors[0].line, 4);
    EXPECT_EQ(errors[0].col, 1);
    EXPECT_EQ(errors[0].kind, llError);
    EXPECT_EQ(str(errors[0].msg), "')' expected but 'END' found");
    // After a failed compile there is nothing to run: with true the host logs the exception and
    // returns false, with false it lets the exception out.
    EXPECT_FALSE(h->RunScript(true));
    EXPECT_FALSE(log->exceptions.isEmpty()) << "running an uncompiled script is logged";
    EXPECT_THROW(h->RunScript(false), std::exception);
}

TEST_F(Scripter, ScriptNamesDefaultToScriptOrTheFileName)
{
    auto h = makeHost();
    // A name made of blanks counts as no name.
    h->LoadFromString(QStringLiteral("x"), QStringLiteral("   "));
    EXPECT_EQ(str(h->CurrentScriptName()), "script");

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("toc.pas.hhc"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a<%= 1 + 1 %>b");
    // Closing flushes the buffered bytes, so the host finds the full text when it opens the path.
    f.close();
    // With an empty name the script takes the file name without its directory.
    ASSERT_TRUE(h->LoadFromFile(path, QString()));
    EXPECT_EQ(str(h->CurrentScriptName()), "toc.pas.hhc");
    ASSERT_TRUE(h->CompileScript(true));
    ASSERT_TRUE(h->RunScript(true));
    EXPECT_EQ(str(printed), "a2b") << "a name with .pas. makes a template page";

    // A missing file leaves the loaded script as it was.
    EXPECT_FALSE(h->LoadFromFile(dir.filePath(QStringLiteral("missing.pas")), QStringLiteral("m")));
    EXPECT_EQ(str(h->CurrentScriptName()), "toc.pas.hhc");
    EXPECT_EQ(str(h->ScriptContent()), "a<%= 1 + 1 %>b");
}

TEST(ScripterFiles, EncodingFollowsTheByteOrderMarkElseUtf8ElseWindows1252)
{
    struct C { QByteArray bytes; QString text; };
    // The literals are split after a hex escape because a following letter such as c or a would be
    // read as another hex digit. The UTF-16 cases give their length, 6, since their zero bytes
    // would otherwise end the array early. In the third case E9 is followed by a space, which is
    // not valid UTF-8, so the bytes are read as Windows-1252.
    const C cases[] = {
        {QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9"), QString::fromUtf8("café")},
        {QByteArray("caf\xC3\xA9"), QString::fromUtf8("café")},
        {QByteArray("caf\xE9 \x80 \x96"), QString::fromUtf8("café € –")},
        {QByteArray("\xFF\xFE" "a\0\xE9\0", 6), QString::fromUtf8("aé")},
        {QByteArray("\xFE\xFF" "\0a\0\xE9", 6), QString::fromUtf8("aé")},
        {QByteArray(), QString()},
    };
    for (const C& c : cases)
        EXPECT_EQ(str(TMlrCliServiceScripter_Pax::DecodeScriptFile(c.bytes)), str(c.text)) << c.bytes.toHex().constData();
}

// The bytes begin with 0x80, which cannot start a UTF-8 character, so the decoder has to fall back
// to the code page. Needs python3 on the path; without it the test fails rather than skips.
TEST(ScripterFiles, Windows1252AgreesWithPython)
{
    // Every byte from 0x80 that the code page assigns, decoded by Python's own codec.
    QByteArray bytes;
    // The five bytes left out have no character in the code page, and Python's strict decoding
    // would raise an error on them.
    for (int b = 0x80; b <= 0xFF; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) bytes += char(b);
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"),
        QStringLiteral("import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('cp1252').encode('utf-8'))")});
    ASSERT_TRUE(py.waitForStarted());
    py.write(bytes);
    // Python reads its input to the end before it writes, so it would wait forever if the channel
    // stayed open.
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished());
    EXPECT_EQ(str(TMlrCliServiceScripter_Pax::DecodeScriptFile(bytes)), py.readAllStandardOutput().toStdString());
}

TEST_F(Scripter, ShowMessageGoesToTheUserAsInformation)
{
    auto h = makeHost();
    ASSERT_TRUE(loadAndRun(*h, QStringLiteral("program p; begin showmessage('Hello user'); end.")));
    ASSERT_EQ(notification->history.size(), 1);
    EXPECT_EQ(str(notification->history[0].Msg), "Hello user");
    EXPECT_EQ(notification->history[0].DlgType, mtInformation);
    EXPECT_EQ(notification->history[0].Buttons, MlrButton(mbOK));
    EXPECT_EQ(notification->history[0].HelpCtx, -1);
}

// Compiles once and runs twice with the pointer changed in between. Getting nil and then set shows
// that the value is not fixed at compile time.
TEST_F(Scripter, GeneratorInfoIsReadFromTheOwnersVariableAtRunTime)
{
    auto h = makeHost();
    h->LoadFromString(QStringLiteral("program p; begin if Assigned(MlrGeneratorInfo) then printf('set', []) else printf('nil', []); end."), QString());
    ASSERT_TRUE(h->CompileScript(true)) << str(h->GetMessagesCompile().value(0).msg);
    ASSERT_TRUE(h->RunScript(true));
    int dummy = 0;
    generatorInfo = reinterpret_cast<TMlrGeneratorInfo*>(&dummy);   // only held, never used
    ASSERT_TRUE(h->RunScript(true));
    EXPECT_EQ(str(printed), "nilset");
}

// The pointer is null here, so the else branch prints preview. The lone semicolon in the last
// island ends the if statement, which keeps the closing html text outside the condition.
TEST_F(Scripter, TheGuidesPageExampleWorks)
{
    auto h = makeHost();
    h->LoadFromString(QStringLiteral(
        "<html><% var i: Integer; %>\n"
        "<ul><% for i := 1 to 3 do begin %><li>Item <%= i %></li><% end; %></ul>\n"
        "<% if MlrGeneratorInfo <> nil then %>generated<% else %>preview<% ; %>\n"
        "</html>\n"), QStringLiteral("index.pas.html"));
    ASSERT_TRUE(h->CompileScript(true)) << str(h->GetMessagesCompile().value(0).msg);
    ASSERT_TRUE(h->RunScript(true));
    EXPECT_EQ(str(printed), "<html>\n<ul><li>Item 1</li><li>Item 2</li><li>Item 3</li></ul>\npreview\n</html>\n");
}

// Both hosts are alive at once, so registering a second time must not disturb the types and
// routines the first one uses.
TEST_F(Scripter, TwoHostsCompileWithOneRegistration)
{
    auto a = makeHost();
    auto b = makeHost();
    EXPECT_TRUE(loadAndRun(*a, QStringLiteral("program p; var x: TMlrIntegerArray; begin SetLength(x, 2); printf('%d', [Length(x)]); end.")));
    EXPECT_TRUE(loadAndRun(*b, QStringLiteral("program p; begin printf('b', []); end.")));
    EXPECT_EQ(str(printed), "2b");
}

TEST_F(Scripter, StopAndPrintFailuresEndTheRun)
{
    auto h = makeHost();
    int lines = 0;
    // Stops from inside the print callback, while the script is still running. The count of
    // exactly 3 shows that no further printf ran after the request.
    auto c = h->OnPrint().Subscribe([&](QString) { if (++lines == 3) h->StopScript(); });
    EXPECT_FALSE(loadAndRun(*h, QStringLiteral("program p; begin while True do printf('x', []); end.")));
    EXPECT_EQ(lines, 3);
    ASSERT_EQ(h->GetMessagesRuntime().size(), 1);
    EXPECT_EQ(str(h->GetMessagesRuntime()[0].msg), "The script was stopped");
    c.Disconnect();

    // An exception thrown by a subscriber becomes a script error placed at the printf that caused
    // it. The run also shows that the earlier stop request does not carry over.
    auto failing = h->OnPrint().Subscribe([](QString) { throw std::runtime_error("Couldn't write to file"); });
    EXPECT_FALSE(loadAndRun(*h, QStringLiteral("program p;\nbegin\n  printf('x', []);\nend.")));
    ASSERT_EQ(h->GetMessagesRuntime().size(), 1);
    EXPECT_EQ(str(h->GetMessagesRuntime()[0].msg), "Couldn't write to file");
    EXPECT_EQ(h->GetMessagesRuntime()[0].line, 3);
}

} // namespace
