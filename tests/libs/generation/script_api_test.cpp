// The program's objects in the template script API: scripts run through the real script
// host against a real project, and what they print or change is checked on the C++ objects.
#include "GenWorld.h"
#include "libs/common/MlrDayCount.h"
#include "libs/generation/MlrScriptApiBinder.h"
#include "libs/generation/TMlrGeneratorCode.h"
#include "libs/platform/script/Script.h"

#include <cmath>

using namespace gentest;

namespace {

// Runs scripts on a host of the container, as a generator does.
struct Host {
    // Takes the address of a pointer to the generator info, not the info itself, so that pointer
    // has to stay valid while scripts run. Without an argument the host has no generation context,
    // which suits scripts that don't touch MlrGeneratorInfo.
    explicit Host(TMlrGeneratorInfo** info = nullptr)
        : scripter(mlr::di::GlobalContainer().Resolve<IMlrCliServiceScripter_Pax>())
    {
        scripter->RegisterAll();
        scripter->SetVariableAddress_GeneratorInfo(info);
        // The handler holds this, so a Host must stay where it was built: a copy or a move would
        // leave the handler writing to the old object.
        connection = scripter->OnPrint().Subscribe([this](QString s) { printed += s; });
    }
    // What the script printed (CR LF as "\n"), or its compile or run messages.
    QString Run(const QString& source)
    {
        // A host can run several scripts in turn, and each result holds only the output of its own
        // run.
        printed.clear();
        scripter->LoadFromString(source, QStringLiteral("api"));
        // A script that doesn't compile is not run. Its messages come back in place of the output,
        // so a test that compares the result shows the reason in its failure.
        if (!scripter->CompileScript(true))
            return QStringLiteral("compile: ") + Messages(scripter->GetMessagesCompile());
        const bool ok = scripter->RunScript(true);
        QString out = printed;
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // After a failed run the output so far comes first and the messages follow, which shows
        // how far the script got.
        return ok ? out : out + QStringLiteral("run: ") + Messages(scripter->GetMessagesRuntime());
    }
    // Static, so that a test which builds the scripter itself can format its messages without a
    // Host.
    static QString Messages(const TMlrScriptMessageList& list)
    {
        QStringList lines;
        for (const TMlrScriptMessage& m : list)
            lines << QStringLiteral("(%1, %2): %3").arg(m.line).arg(m.col).arg(m.msg);
        // One message per line, as in "(1, 7): text", with the line before the column.
        return lines.join(QLatin1Char('\n'));
    }
    std::shared_ptr<IMlrCliServiceScripter_Pax> scripter;
    mlr::events::Connection connection;
    QString printed;
};

// A project with a small tree: Intro > Setup, a hidden topic with a child, and a topic
// hidden in the table of contents; three library items.
struct ApiWorld {
    GenWorld w;
    QString intro, setup, hidden, under, last;
    QString alpha, beta, code;
    // Lives in the world rather than in the host, so a test can read what a script wrote to it
    // once the run is over.
    TMlrGeneratorInfo info;
    // Scripts reach the info through the address of this pointer. It refers to the member above,
    // so a copied ApiWorld would still point into the original; build it in place and let it
    // outlive the Host.
    TMlrGeneratorInfo* infoPtr = &info;

    ApiWorld()
    {
        w.WithKeywordsAndTags();
        w.projects->SetProjectTitle(QStringLiteral("The Manual"));
        intro = Topic("Intro", "HID_INTRO", 10);
        setup = Topic("Setup", "HID_SETUP", 20, intro);
        hidden = Topic("Hidden", "HID_HIDDEN", 30);
        under = Topic("Under hidden", "HID_UNDER", 31, hidden);
        last = Topic("Last", "HID_LAST", 40);
        // Under hidden stays visible itself, yet drops out of the generated lists along with its
        // hidden parent.
        w.topics->SetTopicVisibility(hidden, tvHidden);
        // This topic is still generated and is left out only where a list is asked for the table
        // of contents: GetTopicListGenerated(True, False) gives Intro and Setup, with False as the
        // first argument Last is the third.
        w.topics->SetTopicVisibility(last, tvHiddenInToc);
        // The scripts below write the kinds as plain numbers: 5 finds the two variables and 6 the
        // HTML code item.
        alpha = Item("Alpha", likVariable);
        beta = Item("Beta", likVariable);
        code = Item("Code", likHtmlCode);
    }
    // Adds a topic and returns its id; an empty parent puts it at the top level. Help id and
    // context are checked against what the setters return, so a value that was adjusted on the
    // way, for instance because it was already taken, is noticed here and not in a script's
    // output.
    QString Topic(const char* caption, const char* helpId, int context, const QString& parent = QString())
    {
        const QString id = w.AddTopic(QString::fromLatin1(caption), parent);
        EXPECT_EQ(w.topics->SetTopicHelpId(id, QString::fromLatin1(helpId)), QString::fromLatin1(helpId));
        EXPECT_EQ(w.topics->SetTopicHelpContext(id, context), context);
        return id;
    }
    // Creates the item first and then gives it caption and kind through its id. The kind is an int
    // because that is also how scripts pass it.
    QString Item(const char* caption, int kind)
    {
        const QString id = w.items->CreateItem();
        w.items->SetItemCaption(id, QString::fromLatin1(caption));
        w.items->SetItemKind(id, kind);
        return id;
    }
    // The script with %INTRO%, %SETUP%, %LAST%, %BUILD%, %PROJECT% replaced by the ids.
    QString Fill(QString source) const
    {
        // The ids are only known once the project exists, so scripts name them by markers. A
        // marker that isn't in this list stays in the script as it is.
        const std::pair<const char*, QString> names[] = {
            {"%INTRO%", intro}, {"%SETUP%", setup}, {"%LAST%", last}, {"%BUILD%", w.build},
            {"%PROJECT%", w.projects->GetProjectId()},
        };
        // Changes the parameter, which is a copy, so the caller's source can be filled again for
        // another world.
        for (const auto& [key, value] : names)
            source.replace(QLatin1String(key), value);
        return source;
    }
};

// The name labels a failure, the script may hold the markers of ApiWorld::Fill, and expected is
// the whole result of Host::Run, with "\n" as line end. A compile or run message would be part of
// that result, so no case passes with an unexpected error.
struct Case {
    const char* name;
    const char* script;
    const char* expected;
};

} // namespace

// Every case is a complete script whose output alone is compared; the test after this one reads
// the changes back in C++. Between them the cases cover the ways a value crosses the border:
// simple values, records, arrays of records, open arrays, variants, enumerations and strings of
// bytes.
TEST_F(GenerationTest, ScriptsSeeTheProgramsObjects)
{
    // Some results need a word. "2:1.1" is the hierarchy of Setup: two levels, first child of the
    // first topic. GetCustomSettingValue('var_Width') + 1 prints 8 because the variable's default
    // '7' is of kind int and counts as a number, and the same lookup works without the var_ prefix
    // for Title. TMlrTopics.Create hands out the program's own object, so t equals MlrTopics and
    // stays usable after Free, whereas TMlrGeneratorInfo.Create makes a separate one.
    const Case cases[] = {
        {"generated topics through MlrTopicsEx",
         "var a: TMlrTopicsInfoArray; i: Integer;\n"
         "begin\n"
         "  a := MlrTopicsEx.GetTopicListGenerated(True, False);\n"
         "  for i := 0 to High(a) do WriteLn(a[i].Caption, '|', a[i].HelpId, '|', a[i].HelpContext, '|', a[i].Visibility);\n"
         "  a := MlrTopicsEx.GetTopicListGenerated(False, False);\n"
         "  WriteLn(Length(a), ' ', a[High(a)].Caption);\n"
         "end.",
         "Intro|HID_INTRO|10|0\nSetup|HID_SETUP|20|0\n3 Last\n"},
        {"project title and tree navigation",
         "var h: TMlrIntegerArray;\n"
         "begin\n"
         "  WriteLn(MlrProjects.GetProjectTitle);\n"
         "  h := MlrTopicsEx.GetTopicIndexHierarchyGenerated('%SETUP%', False, True);\n"
         "  WriteLn(Length(h), ':', h[0], '.', h[1]);\n"
         "  WriteLn(MlrTopics.GetTopicParent('%SETUP%') = '%INTRO%', ' ', MlrTopics.GetTopicLevel('%SETUP%'));\n"
         "  WriteLn(MlrTopicsEx.FindTopicWithHelpId('hid_setup') = '%SETUP%');\n"
         "end.",
         "The Manual\n2:1.1\nTRUE 2\nTRUE\n"},
        {"an open array of kinds, a literal or a dynamic array",
         "var a: TMlrLibraryItemsInfoArray; k: TMlrIntegerArray;\n"
         "begin\n"
         "  a := MlrLibraryItems.GetItemList([5]);\n"
         "  WriteLn(Length(a), ' ', a[0].Caption, ' ', a[1].Caption, ' ', a[0].Kind);\n"
         "  WriteLn(Length(MlrLibraryItems.GetItemList([5, 6])));\n"
         "  SetLength(k, 1); k[0] := 6;\n"
         "  a := MlrLibraryItems.GetItemList(k);\n"
         "  WriteLn(a[0].Caption);\n"
         "end.",
         "2 Alpha Beta 5\n3\nCode\n"},
        {"a record passed in and read back",
         "var s: TMlrProjectSettings;\n"
         "begin\n"
         "  s.Title := 'Override'; s.Author := 'Ann'; s.Version := '2.0'; s.Language := 1036; s.Charset := -1;\n"
         "  MlrBuildsMetaEx.SetProjectSettingsOverrides('%BUILD%', s);\n"
         "  s := MlrBuildsMetaEx.GetProjectSettingsOverrides('%BUILD%', False);\n"
         "  WriteLn(s.Title, '|', s.Author, '|', s.Version, '|', s.Copyright, '|', s.Language, '|', s.Charset);\n"
         "end.",
         "Override|Ann|2.0||1036|-1\n"},
        {"a record holding an array of records, set on the generation context",
         "var t: TMlrTemplateInfo;\n"
         "begin\n"
         "  t.name := 'Mine'; t.standard := True;\n"
         "  SetLength(t.variables, 2);\n"
         "  t.variables[0].id := 'Width'; t.variables[0].kind := 'int'; t.variables[0].default := '7';\n"
         "  t.variables[1].id := 'Title'; t.variables[1].kind := 'string'; t.variables[1].default := 'T';\n"
         "  MlrGeneratorInfo.TemplateInfo := t;\n"
         "  MlrGeneratorInfo.CurrentBuildId := '%BUILD%';\n"
         "  WriteLn(MlrGeneratorInfo.GetCustomSettingValue('var_Width') + 1, ' ', MlrGeneratorInfo.GetCustomSettingValue('Title'));\n"
         "  t := MlrGeneratorInfo.TemplateInfo;\n"
         "  WriteLn(t.name, '|', Length(t.variables), '|', t.variables[1].id, '|', t.standard);\n"
         "  MlrGeneratorInfo.CurrentFile := 'next.txt'; MlrGeneratorInfo.BOMOutput := True;\n"
         "end.",
         "8 T\nMine|2|Title|TRUE\n"},
        {"the generator's own context survives Free; one the script makes is its own",
         "var g: TMlrGeneratorInfo;\n"
         "begin\n"
         "  MlrGeneratorInfo.CurrentFile := 'kept.txt';\n"
         "  MlrGeneratorInfo.Free;\n"
         "  g := TMlrGeneratorInfo.Create;\n"
         "  g.CurrentFile := 'own.txt'; g.LogErrorCount := 3;\n"
         "  WriteLn(MlrGeneratorInfo.CurrentFile, ' ', g.CurrentFile, ' ', g.LogErrorCount, ' ', MlrGeneratorInfo.LogErrorCount);\n"
         "  g.Free;\n"
         "end.",
         "kept.txt own.txt 3 0\n"},
        {"meta values both ways",
         "begin\n"
         "  MlrProjectsMeta.SetItemMetaStringValue('%PROJECT%', 'ScriptKey', 'from script');\n"
         "  MlrProjectsMeta.SetItemMetaIntValue('%PROJECT%', 'ScriptInt', 42);\n"
         "  MlrBuildsMeta.SetItemMetaBoolValue('%BUILD%', 'ScriptBool', True);\n"
         "  WriteLn(MlrProjectsMeta.GetItemMetaStringValue('%PROJECT%', 'CxxKey', 'none'), '|',\n"
         "          MlrBuildsMeta.GetItemMetaIntValue('%BUILD%', 'Missing', -5), '|',\n"
         "          MlrBuildsMetaEx.GetItemMetaBoolValue('%BUILD%', 'ScriptBool', False));\n"
         "end.",
         "from c++|-5|TRUE\n"},
        {"a change by the script is made on the program's object",
         "var t: TMlrTopics;\n"
         "begin\n"
         "  MlrTopics.SetTopicCaption('%INTRO%', 'Renamed by script');\n"
         "  WriteLn(MlrTopics.MoveTopic('%LAST%', '%INTRO%', mtamAddChild), ' ', Ord(mtamInsert));\n"
         "  t := TMlrTopics.Create;\n"
         "  t.Free; MlrTopics.Free;\n"
         "  WriteLn(t = MlrTopics, ' ', MlrTopics.GetTopicCount, ' ', MlrTopics.GetTopicCaption('%INTRO%'));\n"
         "end.",
         "TRUE 4\nTRUE 6 Renamed by script\n"},
        {"contents as strings of bytes",
         "var s: string;\n"
         "begin\n"
         "  MlrTopics.SetTopicContent('%SETUP%', 'ab'#0#255);\n"
         "  s := MlrTopics.GetTopicContent('%SETUP%');\n"
         "  WriteLn(Length(s), ' ', Ord(s[3]), ' ', Ord(s[4]), ' [', MlrTopics.GetTopicContent('NOSUCHTOPIC'), ']');\n"
         "  try MlrTopics.SetTopicContent('%SETUP%', 'x' + Chr(256)); except on E: EConvertError do WriteLn('refused'); end;\n"
         "end.",
         "4 0 255 []\nrefused\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case, because the cases rename and move topics and would
        // otherwise depend on their order.
        ApiWorld a;
        // Set from C++ for the case on meta values, which reads it back as "from c++"; the other
        // cases don't use it.
        a.w.projectsMeta->SetItemMetaStringValue(a.w.projects->GetProjectId(), "CxxKey", "from c++");
        Host host(&a.infoPtr);
        EXPECT_EQ(host.Run(a.Fill(QString::fromLatin1(c.script))).toStdString(), std::string(c.expected));
    }
}

// Here the script prints nothing and the C++ side is asked for the results. The checks share one
// world and follow its life: first changes to the open project, then saved time stamps, then
// closing the project, and last the missing topics object. Each later step destroys what the
// earlier ones need, so new checks on the project belong before the close.
TEST_F(GenerationTest, ScriptChangesReachTheCppObjects)
{
    ApiWorld a;
    Host host(&a.infoPtr);
    // An empty result means more than silence: a compile or run error would have put its message
    // here.
    ASSERT_EQ(host.Run(a.Fill("begin\n"
                              "  MlrTopics.SetTopicCaption('%INTRO%', 'Renamed');\n"
                              "  MlrTopics.SetTopicContent('%SETUP%', 'ab'#0#255);\n"
                              "  MlrProjectsMeta.SetItemMetaIntValue('%PROJECT%', 'ScriptInt', 42);\n"
                              "  MlrBuildsMeta.SetItemMetaBoolValue('%BUILD%', 'ScriptBool', True);\n"
                              "  MlrGeneratorInfo.CurrentFile := 'next.txt'; MlrGeneratorInfo.BOMOutput := True;\n"
                              "  MlrLibraryItems.SetItemContentFromText(MlrLibraryItems.GetItemByCaption('Alpha'), 'a value');\n"
                              "end.")),
              "");
    EXPECT_EQ(a.w.topics->GetTopicCaption(a.intro), "Renamed");
    // The length is given because the content holds a zero byte, at which a plain C string would
    // end. The script's #255 has to arrive as the single byte FF and not as a two-byte UTF-8
    // sequence.
    EXPECT_EQ(a.w.topics->GetTopicContent(a.setup).Content, QByteArray("ab\0\xff", 4));
    // The default passed in differs from the expected value here and in the next check, so a key
    // that was never written can't pass.
    EXPECT_EQ(a.w.projectsMeta->GetItemMetaIntValue(a.w.projects->GetProjectId(), "ScriptInt", 0), 42);
    EXPECT_TRUE(a.w.buildsMeta->GetItemMetaBoolValue(a.w.build, "ScriptBool", false));
    // Read from the world's own info: the script worked on the object behind infoPtr and not on a
    // copy.
    EXPECT_EQ(a.info.CurrentFile, "next.txt");
    EXPECT_TRUE(a.info.BOMOutput);
    EXPECT_EQ(a.w.items->GetItemContentAsText(a.alpha), "a value");

    // A date-time arrives as the day count the run-time library uses (the server stamps
    // the rows when they are saved).
    a.w.projects->SaveProject();
    const double days = mlr::DateTimeToDays(a.w.topics->GetTopicCreationDateTime(a.intro));
    // Day 40000 of this count falls in July 2009. An empty date would give a far smaller number,
    // and the comparison below would then prove nothing.
    ASSERT_GT(days, 40000);
    // Compared in whole seconds, as days times 86400, so the text form of a fraction of a day
    // doesn't matter.
    EXPECT_EQ(host.Run(a.Fill("begin WriteLn(Round(MlrTopics.GetTopicCreationDateTime('%INTRO%') * 86400)); end.")),
              QString::number(std::llround(days * 86400)) + "\n");

    // Without a generation the life cycle is the script's to use.
    EXPECT_EQ(host.Run("begin MlrProjects.CloseProject; WriteLn(MlrProjects.GetProjectName = '', ' ', MlrTopics.GetProjectTopic = ''); end."), "TRUE TRUE\n");
    // With no objects left a call is a script error, not a crash.
    MlrTopics = nullptr;
    // The script variable follows the C++ global, so the null set above is seen by a host that was
    // registered long before.
    EXPECT_EQ(host.Run("begin WriteLn(Assigned(MlrTopics)); end."), "FALSE\n");
    // Create hands out the program's object for this class, and with none there it has nothing to
    // give. Only part of the text is compared, since Run puts its prefix and the position before
    // the message.
    EXPECT_TRUE(host.Run("begin TMlrTopics.Create; end.").contains("TMlrTopics is not available"));
    // This class is refused for another reason: scripts can't create it at all, whether or not the
    // program's objects exist.
    EXPECT_TRUE(host.Run("begin TMlrFuncBaseMeta.Create; end.").contains("TMlrFuncBaseMeta can't be created by a script"));
    // The global outlives this test's use of it, so it gets the world's object back.
    MlrTopics = a.w.topics;
}

namespace {
// Counts how often the common part of the API is registered and leaves the work itself to the base
// class. It is handed to the scripter in place of the real registration.
class CountingRegistration : public TMlrCliServiceScripter_Pax_Registration {
public:
    using TMlrCliServiceScripter_Pax_Registration::TMlrCliServiceScripter_Pax_Registration;
    // Static because the hosts below each get a registration object of their own, and the count
    // has to span them.
    static inline int runs = 0;

protected:
    void DoRegisterCommon(mlr::script::Library& lib) override
    {
        ++runs;
        // Without the base call the names would be missing from the library, and the scripts of
        // the test would not compile.
        TMlrCliServiceScripter_Pax_Registration::DoRegisterCommon(lib);
    }
};
} // namespace

// Two hosts built one after the other, each with its own registration object, share the API in the
// global library. The second must find it there and compile against it without registering it
// again.
TEST_F(GenerationTest, TwoHostsCompileTheApiThatIsRegisteredOnce)
{
    ApiWorld a;
    // Another test in the same process may have registered the API already. Asked before the first
    // host exists, as RegisterAll would change the answer.
    const bool before = mlr::script::Library::global().findClass("TMlrTopics") != nullptr;
    auto log = std::make_shared<mlrtest::FakeDebugLogging>();
    for (int i = 0; i < 2; ++i) {
        auto registration = std::make_shared<CountingRegistration>(log);
        TMlrCliServiceScripter_Pax host(log, registration, std::make_shared<mlrtest::FakeNotification>());
        QString printed;
        auto connection = host.OnPrint().Subscribe([&](QString s) { printed += s; });
        host.RegisterAll();
        // Covers a plain routine and two object calls in one line. The '<' is added to the caption
        // so that HTMLEncode has something to change.
        host.LoadFromString(a.Fill("begin Write(HTMLEncode(MlrTopics.GetTopicCaption('%INTRO%') + '<'), ' ', MlrTopics.GetTopicCount); end."), "s");
        // Asserted, since a script that didn't compile can't be run; the message shows what the
        // host complained about.
        ASSERT_TRUE(host.CompileScript(true)) << Host::Messages(host.GetMessagesCompile()).toStdString();
        ASSERT_TRUE(host.RunScript(true)) << Host::Messages(host.GetMessagesRuntime()).toStdString();
        // The count is 6 although ApiWorld adds five topics, the same number the script cases
        // above expect. Printed is declared inside the loop, so the second host can't pass on the
        // first one's output.
        EXPECT_EQ(printed, "Intro&lt; 6");
    }
    // One registration for two hosts, or none if the API was there before the loop.
    EXPECT_EQ(CountingRegistration::runs, before ? 0 : 1);
}

// Lists cross the border in both directions: as results that belong to the script, and as
// arguments that the program reads or fills. Tags, keywords and files are set up in C++ first, so
// that the script has something to list.
TEST_F(GenerationTest, StringListsTravelAsTStringList)
{
    ApiWorld a;
    Host host(&a.infoPtr);
    a.w.tags->CreateTag("Beta");
    a.w.topicsTags->AssociateTopicWithTag(a.setup, "Beta");
    const QString kw = a.w.keywords->CreateKeyword();
    // The script looks this keyword up as 'install', so the search has to ignore case.
    a.w.keywords->SetKeywordCaption(kw, "Install");
    a.w.topicsKeywords->AssociateTopicWithKeyword(a.setup, kw);
    // GeneratedFiles gives access to the list itself, so the two names appended here are what the
    // script counts.
    a.info.GeneratedFiles() << "/out/a.html" << "/out/b.html";
    // In the first case l.Text ends its only line with a break and WriteLn adds another, hence the
    // empty line after Beta. In the second, a leading tab makes 'Nested new' a child of the line
    // before it and the blank line gives no topic, so two ids come back. ConditionAdd stores the
    // known tag as "BETA" and ignores the unknown one, which leaves one entry. A list used after
    // Free must raise an exception that the script can catch.
    const Case cases[] = {
        {"results are new lists the script frees",
         "var l: TStringList;\n"
         "begin\n"
         "  l := MlrTags.GetTagListSystem; WriteLn(l.Count, ' ', l[0]); l.Free;\n"
         "  l := MlrTopicsTags.GetTagsAssociatedWithTopic('%SETUP%'); WriteLn(l.Text);\n"
         "  l := MlrTopicsKeywords.GetTopicsAssociatedWithKeyword(MlrKeywords.GetKeywordByCaption('install', ''));\n"
         "  WriteLn(l.Count, ' ', l[0] = '%SETUP%');\n"
         "  WriteLn(MlrGeneratorInfo.GeneratedFiles.Count, ' ', MlrGeneratorInfo.GeneratedFiles[1]);\n"
         "end.",
         "8 chm\nBeta\n\n1 TRUE\n2 /out/b.html\n"},
        {"lists given to the program, also ones it fills",
         "var l, ids: TStringList;\n"
         "begin\n"
         "  l := TStringList.Create; ids := TStringList.Create;\n"
         "  l.Add('First new'); l.Add(#9'Nested new'); l.Add('  ');\n"
         "  MlrTopics.CreateMultipleTopics(l, '%SETUP%', ids);\n"
         "  WriteLn(ids.Count, ' ', MlrTopics.GetTopicCaption(ids[1]), ' ', MlrTopics.GetTopicParent(ids[1]) = ids[0]);\n"
         "  l.Clear; MlrBuildsTagsEx.ConditionAdd('beta', l); MlrBuildsTagsEx.ConditionAdd('nosuchtag', l);\n"
         "  WriteLn(l.Count, ' ', l[0]);\n"
         "  MlrProjectsMeta.SetItemMetaListValue('%PROJECT%', 'Lst', l);\n"
         "  WriteLn(MlrProjectsMeta.GetItemMetaListValue('%PROJECT%', 'Lst').Count);\n"
         "  l.Free;\n"
         "  try MlrTopics.GenerateUniqueHelpId('x', l); except on E: Exception do WriteLn('freed list refused'); end;\n"
         "end.",
         "2 Nested new TRUE\n1 BETA\n1\nfreed list refused\n"},
    };
    // Unlike the first table, both cases run in one world and on one host, so a case added here
    // sees the topics and meta values that the earlier ones left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host.Run(a.Fill(QString::fromLatin1(c.script))).toStdString(), std::string(c.expected));
    }
}

// The children of a keyword as a script lists them: every record names its own keyword.
TEST_F(GenerationTest, AScriptListsAKeywordsChildren)
{
    ApiWorld a;
    Host host(&a.infoPtr);
    QStringList expected;
    const QString parent = a.w.keywords->CreateKeyword();
    a.w.keywords->SetKeywordCaption(parent, "Parent");
    // Deliberately out of alphabetical order, so that a list in order of creation would not match
    // the expected one.
    const char* captions[] = {"Golf", "Alpha", "Foxtrot", "Charlie", "Echo", "Bravo"};
    // The map sorts by caption, and this gives the order the script has to print: Alpha, Bravo,
    // Charlie, Echo, Foxtrot, Golf.
    std::map<QString, QString> ids; // caption -> id
    for (const char* c : captions) {
        const QString id = a.w.keywords->CreateKeyword();
        // The keyword is moved under its parent before it gets its caption, so the order of the
        // children has to follow the later change of name.
        ASSERT_TRUE(a.w.keywords->MoveKeyword(id, parent, TMlrKeywordsAttachMode::mkamAddChild));
        // Keyed by the caption that the setter returns, which is the one the script will read.
        ids[a.w.keywords->SetKeywordCaption(id, QString::fromLatin1(c))] = id;
    }
    for (const auto& [caption, id] : ids)
        expected << caption + "|" + id + "|" + parent;
    // Caption, id and parent are printed from the same record. If the fields were filled from
    // different rows, the captions alone could still look right, but the ids would not fit them.
    EXPECT_EQ(host.Run("var a: TMlrKeywordsInfoArray; i: Integer;\n"
                       "begin\n"
                       "  a := MlrKeywords.GetKeywordDirectChildrenList('" + parent + "');\n"
                       "  for i := 0 to High(a) do WriteLn(a[i].Caption, '|', a[i].Id, '|', a[i].ParentId);\n"
                       "end."),
              expected.join("\n") + "\n");
}

// A template script that would close, replace, empty or save the project while the build
// runs (a save would keep the build's overrides) fails the build and leaves the project as
// it was.
TEST_F(GenerationTest, AGenerationCantCloseOrReplaceItsProject)
{
    // Each call is put into a template of its own and compiled by a new generator. It must fail
    // with one error that names the method, and the project must be the same afterwards. The last
    // part shows the limit of the rule: a copy that isn't opened is allowed.
    GenWorld w;
    w.AddTopic("Kept");
    // Target of the move and copy calls. It must not exist after a refused call, and is created
    // only by the permitted copy at the end.
    const QString copy = w.dir.filePath("Copy.mlr");
    // The script call on the left, the method name as it appears in the error message on the
    // right. The markers are filled with the project's file and the path of the copy.
    const std::pair<const char*, const char*> calls[] = {
        {"MlrProjects.CloseProject", "CloseProject"},
        {"MlrProjects.NewProject('')", "NewProject"},
        {"MlrProjects.OpenProject('%FILE%', False)", "OpenProject"},
        {"MlrProjects.DeleteProject", "DeleteProject"},
        {"MlrProjects.MoveProject('%COPY%')", "MoveProject"},
        {"MlrProjects.CopyProject('%COPY%', True)", "CopyProject"},
        {"MlrTopics.DeleteAllTopics", "DeleteAllTopics"},
        {"MlrProjects.SaveProject", "SaveProject"},
        {"MlrProjects.VacuumProject", "VacuumProject"},
    };
    // Taken before the first run and compared after each, so damage shows at the call that caused
    // it.
    const QString projectId = w.projects->GetProjectId();
    const int topics = w.topics->GetTopicCount();
    // The template's folder holds this description and a page; the page named page.pas.txt
    // produces page.txt.
    WriteFile(w.userRoot + "/code/guard/template.info", "[config]\nname=Guard\nextension=txt\n");
    for (const auto& [call, method] : calls) {
        SCOPED_TRACE(call);
        // The call stands between two pieces of plain text, so the output shows where the run
        // stopped: "before" is written, "after" must not be.
        QString script = QStringLiteral("before<% %1; %>after").arg(QString::fromLatin1(call));
        script.replace("%FILE%", w.projectFile).replace("%COPY%", copy);
        WriteFile(w.userRoot + "/code/guard/page.pas.txt", script.toUtf8());
        w.templates->UpdateTemplateList();
        TMlrGeneratorCode g;
        LogLines log;
        // Only errors get the prefix "E:", so the check below can tell them from other lines that
        // carry the same text.
        g.OnLog = [&log](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            log.lines << (type == ltError ? "E:" : "-:") + text;
        };
        // The build is set before Compile, since the generation runs on its behalf.
        g.GeneratorInfo().SetCurrentBuildId(w.build);
        EXPECT_FALSE(g.Compile(w.outputRoot + "/guard/x.txt", w.userRoot + "/code/guard"));
        const QString expected = QStringLiteral("%1 is not allowed while a generation runs").arg(QLatin1String(method));
        EXPECT_EQ(log.Errors().filter(QRegularExpression(R"(^E:\[Error\] page\.pas\.txt\(1, \d+\): )" + QRegularExpression::escape(expected) + "$")).size(), 1)
            << log.lines.join('\n').toStdString();
        EXPECT_EQ(w.projects->GetProjectId(), projectId);
        // The project's name is the path of its file, so this notices a project that was moved or
        // replaced by its copy.
        EXPECT_EQ(w.projects->GetProjectName(), w.projectFile);
        EXPECT_EQ(w.topics->GetTopicCount(), topics);
        EXPECT_FALSE(QFileInfo::exists(copy));
        // The text before the refused call still reaches the file, although the build as a whole
        // fails.
        EXPECT_EQ(ReadFile(w.outputRoot + "/guard/page.txt"), "before");
    }
    // A copy that stays closed leaves the run alone.
    WriteFile(w.userRoot + "/code/guard/page.pas.txt",
              QStringLiteral("<%= MlrProjects.CopyProject('%1', False) %>").arg(copy).toUtf8());
    // A new generator and another output folder, so nothing from the refused runs can be mistaken
    // for this result.
    TMlrGeneratorCode g;
    g.GeneratorInfo().SetCurrentBuildId(w.build);
    EXPECT_TRUE(g.Compile(w.outputRoot + "/guard2/x.txt", w.userRoot + "/code/guard"));
    // The page prints what CopyProject returns, so the call was not merely tolerated but
    // succeeded.
    EXPECT_EQ(ReadFile(w.outputRoot + "/guard2/page.txt"), "TRUE");
    EXPECT_TRUE(QFileInfo::exists(copy));
    // The second argument False leaves the copy closed, and the build goes on in the original
    // project.
    EXPECT_EQ(w.projects->GetProjectName(), w.projectFile);
}

// Inside a build the generated topics are those the running build includes by its tags.
TEST_F(GenerationTest, ATemplateWalksTheTopicsItsBuildIncludes)
{
    // The same call, GetTopicListGenerated(True, False), is made twice: by a template within a
    // build and by a script without one. The difference between the two results is the effect of
    // the build's tags.
    GenWorld w;
    w.WithKeywordsAndTags();
    // Caption, tag and help context; an empty tag leaves the topic without one.
    const std::tuple<const char*, const char*, int> topics[] = {
        {"Everywhere", "", 1}, {"Html only", "html", 2}, {"Code too", "code", 3}, {"Hidden", "", 4}};
    // Takes the id of each topic in turn and so ends with that of the last row, which has to stay
    // the one named Hidden.
    QString hidden;
    for (const auto& [caption, tag, context] : topics) {
        const QString id = w.AddTopic(QString::fromLatin1(caption));
        w.topics->SetTopicHelpContext(id, context);
        if (*tag) {
            ASSERT_TRUE(w.topicsTags->AssociateTopicWithTag(id, QString::fromLatin1(tag)));
        }
        hidden = id;
    }
    w.topics->SetTopicVisibility(hidden, tvHidden);
    WriteFile(w.userRoot + "/code/walk/template.info", "[config]\nname=Walk\nextension=txt\n");
    // The code blocks of a page form one program, so the loop opened in one block is closed in a
    // later one, and the text and values between them are written once for each topic. A line
    // break inside a block is code; the one after the closing mark goes into the file.
    WriteFile(w.userRoot + "/code/walk/page.pas.txt",
              "<% var a: TMlrTopicsInfoArray; i: Integer; %><% begin a := MlrTopicsEx.GetTopicListGenerated(True, False);\n"
              "for i := 0 to High(a) do begin %><%= a[i].Caption %>=<%= a[i].HelpContext %>;<% end; end; %>\n"
              "<%= MlrGeneratorInfo.CurrentFile %>|<%= MlrGeneratorInfo.OutputDir %>|<%= MlrProjects.GetProjectTitle %>");
    w.projects->SetProjectTitle("Walked");
    w.templates->UpdateTemplateList();
    TMlrGeneratorCode g;
    LogLines log;
    g.OnLog = [&log](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType) { log.lines << text; };
    g.GeneratorInfo().SetCurrentBuildId(w.build);
    // Asserted with the log attached, since a failed build leaves no page worth comparing.
    ASSERT_TRUE(g.Compile(w.outputRoot + "/walk/x.txt", w.userRoot + "/code/walk")) << log.lines.join('\n').toStdString();
    // Everywhere has no tag and is in, Code too has a tag this build includes, Html only has one
    // it doesn't, and Hidden is out by its visibility. The path is asked from the generator, so
    // the script must see the same folder as the C++ side.
    EXPECT_EQ(ReadFile(w.outputRoot + "/walk/page.txt"),
              ("Everywhere=1;Code too=3;\npage.txt|" + g.OutputPath() + "|Walked").toUtf8());

    // Outside a build no build's tags apply.
    Host host;
    // Html only now appears as well, while Hidden stays out: visibility counts with or without a
    // build. Write adds no line end, so the result ends with the last semicolon.
    EXPECT_EQ(host.Run("var a: TMlrTopicsInfoArray; i: Integer; begin a := MlrTopicsEx.GetTopicListGenerated(True, False);"
                       " for i := 0 to High(a) do Write(a[i].Caption, ';'); end."),
              "Everywhere;Html only;Code too;");
}

// The names templates are written against: every class of the API with every member a script
// may call. (Not yet in the program: TMlrUI, TMlrEditor, TMlrJsSearchEngine, the topic
// clipboard and the library's picture objects.)
TEST_F(GenerationTest, EveryNameOfTheApiIsThere)
{
    GenWorld w;
    // Not only for the script at the end: its constructor registers the API, without which the
    // lookups in the global library would find nothing.
    Host host;
    // One row for each class, with its members separated by spaces. Methods and properties are
    // mixed, as the check accepts either. A member that is renamed or dropped in the binder fails
    // here by name, before a template stumbles over it.
    const std::pair<const char*, const char*> classes[] = {
        {"TMlrGeneratorInfo", "Create Destroy GetCustomSettingValue AssetsList CurrentBuildId CurrentTopic GeneratedFiles "
                              "LogInfoCount LogWarningCount LogErrorCount TemplateInfo BOMOutput CurrentFile ForceOutputEncoding "
                              "ManuloreVersion OutputDir OutputFile"},
        {"TMlrFuncBase", "Create LockState UnlockState"},
        {"TMlrFuncBaseMeta", "GetItemMetaBoolValue GetItemMetaIntValue GetItemMetaListValue GetItemMetaStringValue "
                             "SetItemMetaBoolValue SetItemMetaIntValue SetItemMetaListValue SetItemMetaStringValue"},
        {"TMlrProjects", "Create CloseProject CopyProject DeleteProject GetProjectAuthor GetProjectBusy GetProjectCharset "
                         "GetProjectCharsetAsHtml GetProjectClosing GetProjectComment GetProjectCopyright GetProjectCreating "
                         "GetProjectCssContent GetProjectDefaultTopic GetProjectId GetProjectLanguage GetProjectLanguageCode "
                         "GetProjectLanguageCodeAsHtml GetProjectModified GetProjectName GetProjectNeverSaved GetProjectOpenning "
                         "GetProjectSummary GetProjectTitle GetProjectVersion MoveProject NewProject OpenProject SaveProject "
                         "SetProjectAuthor SetProjectCharset SetProjectComment SetProjectCopyright SetProjectDefaultTopic "
                         "SetProjectLanguage SetProjectModified SetProjectNeverSaved SetProjectSummary SetProjectTitle "
                         "SetProjectVersion VacuumProject"},
        {"TMlrBuilds", "CreateBuild DeleteAllBuilds DeleteBuild GetBuildEnabled GetBuildFirst GetBuildFirstOfKind GetBuildKind "
                       "GetBuildLast GetBuildList GetBuildName GetBuildNext GetBuildOrder GetBuildOutput GetBuildPrevious "
                       "GetBuildTemplate GetBuildWithName MoveBuildAfter MoveBuildBefore MoveBuildFirst MoveBuildLast "
                       "SetBuildEnabled SetBuildKind SetBuildName SetBuildOutput SetBuildTemplate"},
        {"TMlrBuildsEx", "Create GetBuildByName GetBuildListFilteredByName GetBuildTemplateOrDefault GetValidBuildOutput"},
        {"TMlrBuildsMetaEx", "GetChmButtonVisibilityHex GetChmNavigationPaneStyleHex GetProjectDateTimeFormatOverrides "
                             "GetProjectSettingsOverrides ResetProjectDateTimeFormatOverrides ResetProjectSettingsOverrides "
                             "SetProjectDateTimeOverrides SetProjectSettingsOverrides"},
        {"TMlrBuildsTags", "AreBuildAndTagAssociated AssociateBuildWithTag DissociateAllForBuild DissociateAllForTag "
                           "DissociateBuildFromTag GetBuildsAssociatedWithTag GetTagsAssociatedWithBuild"},
        {"TMlrBuildsTagsEx", "ConditionAdd ConditionInvert ConditionRemove ConditionReset IsTopicIncludedInBuild"},
        {"TMlrKeywords", "CreateKeyword DeleteAllKeywords DeleteKeyword GenerateUniqueCaption GetKeywordByCaption "
                         "GetKeywordCaption GetKeywordDirectChildrenCount GetKeywordDirectChildrenList GetKeywordLevel "
                         "GetKeywordList GetKeywordNext GetKeywordNextSibbling GetKeywordParent GetKeywordPreviousSibbling "
                         "GetProjectKeyword MoveKeyword MoveKeywordLeft MoveKeywordRight SetKeywordCaption"},
        {"TMlrTopicsKeywords", "AreTopicAndKeywordAssociated AssociateTopicWithKeyword DissociateTopicFromKeyword "
                               "GetKeywordsAssociatedWithTopic GetTopicsAssociatedWithKeyword"},
        {"TMlrTags", "CreateTag DeleteAllCustomTags DeleteCustomTag GetTagCount GetTagListAll GetTagListCustom GetTagListSystem IsSystemTag"},
        {"TMlrTopicsTags", "AreTopicAndTagAssociated AssociateTopicWithTag DissociateAllForTag DissociateAllForTopic "
                           "DissociateTopicFromTag GetTagsAssociatedWithTopic GetTopicsAssociatedWithTag"},
        {"TMlrTopics", "CopyTopicToClipboard Create CreateMultipleTopics CreateTopic DeleteAllTopics DeleteTopic GenerateUniqueHelpContext "
                       "GenerateUniqueHelpId GetCurrentTopic GetProjectTopic GetTopicCaption GetTopicContent GetTopicContentAsHtml "
                       "GetTopicCount GetTopicCreationDateTime GetTopicDirectChildrenCount GetTopicDirectChildrenList GetTopicFirst "
                       "GetTopicFooterKind GetTopicFooterText GetTopicFooterTextCalculated GetTopicHeaderKind GetTopicHeaderText "
                       "GetTopicHeaderTextCalculated GetTopicHelpContext GetTopicHelpId GetTopicIconIndex GetTopicIndex "
                       "GetTopicIndexHierarchy GetTopicKind GetTopicLast GetTopicLevel GetTopicList GetTopicListWithCaption "
                       "GetTopicModificationDateTime GetTopicNext GetTopicNextSibbling GetTopicOrder GetTopicParent "
                       "GetTopicPrevious GetTopicPreviousSibbling GetTopicUrlFile GetTopicUrlLink GetTopicVisibility MoveTopic "
                       "MoveTopicDown MoveTopicLeft MoveTopicRight MoveTopicUp PasteTopicFromClipboard SetCurrentTopic SetTopicCaption SetTopicContent "
                       "SetTopicFooterKind SetTopicFooterText SetTopicHeaderKind SetTopicHeaderText SetTopicHelpContext "
                       "SetTopicHelpId SetTopicIconIndex SetTopicKind SetTopicUrlFile SetTopicUrlLink SetTopicVisibility"},
        {"TMlrTopicsEx", "FindTopicWithHelpId GetTopicDirectChildrenCountGenerated GetTopicDirectChildrenListGenerated "
                         "GetTopicIndexGenerated GetTopicIndexHierarchyGenerated GetTopicIsGenerated GetTopicListGenerated "
                         "GetTopicNextGenerated GetTopicNextSibblingGenerated GetTopicPreviousGenerated "
                         "GetTopicPreviousSibblingGenerated SynchronizeAllHelpIds"},
        {"TMlrLibraryItems", "Create Destroy CreateItem DeleteItem GetItemByCaption GetItemCaption GetItemContent "
                             "GetItemContentAsText GetItemContentChecksum GetItemExtension GetItemKind GetItemList GetItemParent "
                             "GetItemSource GetItemsWithSameContent GetItemUrlFile GetItemUrlFileAbsolute GetItemUrlLink "
                             "GetProjectItem MoveItem SetItemCaption SetItemContent SetItemContentFromFile SetItemContentFromText "
                             "SetItemExtension SetItemKind SetItemSource SetItemUrlFile SetItemUrlLink _ApplyUpdates _CancelUpdates"},
        {"TMlrLibraryItemsEx", "Create FilterCaptionString SetVariableValueByName"},
    };
    // Shared by the four classes that keep meta values by item id. TMlrFuncBaseMeta has its own
    // row above because DeleteAllKeysForItemId is not expected of it.
    const QString meta = "DeleteAllKeysForItemId GetItemMetaBoolValue GetItemMetaIntValue GetItemMetaListValue "
                         "GetItemMetaStringValue SetItemMetaBoolValue SetItemMetaIntValue SetItemMetaListValue SetItemMetaStringValue";
    std::vector<std::pair<QString, QString>> expected;
    for (const auto& [cls, names] : classes)
        expected.emplace_back(QString::fromLatin1(cls), QString::fromLatin1(names));
    for (const char* cls : {"TMlrFuncBaseMetaWithId", "TMlrProjectsMeta", "TMlrBuildsMeta", "TMlrLibraryItemsMeta"})
        expected.emplace_back(QString::fromLatin1(cls), meta);
    auto& lib = mlr::script::Library::global();
    for (const auto& [cls, names] : expected) {
        const mlr::script::ClassInfo* info = lib.findClass(cls);
        // Asserted, as the lookups below use the pointer; a missing class therefore ends the test
        // at once, while missing members are reported one after another.
        ASSERT_NE(info, nullptr) << cls.toStdString();
        // The members are looked up in lower case, whereas the table keeps the spelling that
        // templates use. Empty parts are skipped, so a stray space between two names does no harm.
        for (const QString& name : names.split(' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(info->findMethods(name.toLower()) || info->findProperty(name.toLower())) << (cls + "." + name).toStdString();
    }
    // The types and variables, each variable of its class.
    for (const char* type : {"TMlrIntegerArray", "TMlrFuncTableState", "TMlrBuildInfo", "TMlrBuildInfoArray", "TMlrKeywordsInfo",
                             "TMlrKeywordsInfoArray", "TMlrTopicsAttachMode", "TMlrTopicsInfo", "TMlrTopicsInfoArray",
                             "TMlrLibraryItemsInfo", "TMlrLibraryItemsInfoArray"})
        EXPECT_NE(lib.findType(type), nullptr) << type;
    // Each name is that of its class without the leading T, and the script built below relies on
    // this.
    const char* variables[] = {"MlrProjects", "MlrProjectsMeta", "MlrBuilds", "MlrBuildsEx", "MlrBuildsMeta", "MlrBuildsMetaEx",
                               "MlrBuildsTags", "MlrBuildsTagsEx", "MlrKeywords", "MlrTopicsKeywords", "MlrTags", "MlrTopicsTags",
                               "MlrTopics", "MlrTopicsEx", "MlrLibraryItems", "MlrLibraryItemsEx", "MlrLibraryItemsMeta"};
    // Each variable holds the program's object of its class.
    w.WithKeywordsAndTags();
    // The script and its expected output grow together, one line for each variable:
    // WriteLn(MlrTopics.ClassName) has to print "TMlrTopics".
    QString script = "begin\n", expectedOut;
    for (const char* v : variables) {
        script += QStringLiteral("  WriteLn(%1.ClassName);\n").arg(QLatin1String(v));
        expectedOut += QStringLiteral("T%1\n").arg(QLatin1String(v));
    }
    // One run covers them all. A variable bound to the wrong object prints another class name, and
    // one without an object ends the script with a message in place of the remaining lines.
    EXPECT_EQ(host.Run(script + "end."), expectedOut);
}
