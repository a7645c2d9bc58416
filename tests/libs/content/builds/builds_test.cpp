/*
 * Checks how builds are ordered, created, filtered and turned into output paths, and how a
 * generator reads a template's custom settings. A test builds its own World, adds rows straight to
 * the builds table where it needs them, drives the content objects and reads the result back
 * through them, and at places through the stored row or raw meta value. The meta tests use only a
 * build id such as B1, with no build row behind it. The output and generator tests also depend on
 * program globals: the world sets its own, while the templates global is set and cleared by the
 * test that uses it.
 */
#include "World.h"
#include "libs/content/TMlrGeneratorInfo.h"
#include "libs/content/TMlrTemplates.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mlr::schema;

namespace contentbuilds {

namespace {
// "A1 C2 B3": names and orders in build order.
QString Orders(World& w)
{
    QStringList parts;
    // The texts are joined in the order the list returns them and not sorted here, so a comparison
    // checks the sequence of the builds as well as their numbers.
    for (const TMlrBuildInfo& b : w.builds->GetBuildList())
        parts << b.Name + QString::number(b.Order);
    return parts.join(' ');
}

QStringList Names(const TMlrBuildInfoArray& list)
{
    QStringList n;
    for (const auto& b : list)
        n << b.Name;
    return n;
}
} // namespace

TEST(Builds, OrderMoves)
{
    // Only the builds that must shift get new numbers. Moving A to the end gives it the last order
    // plus one, so 1, 2, 3 becomes B2 C3 A4 with a gap at the front. C gets 4 even though it was
    // last already. An unknown build or anchor, or a build moved before itself, changes nothing.
    struct Case {
        const char* what;
        std::function<void(TMlrBuilds&)> move;
        QString want;
    } cases[] = {
        {"C after A", [](TMlrBuilds& b) { b.MoveBuildAfter("C", "A"); }, "A1 C2 B3"},
        {"C before A", [](TMlrBuilds& b) { b.MoveBuildBefore("C", "A"); }, "C1 A2 B3"},
        {"A last", [](TMlrBuilds& b) { b.MoveBuildLast("A"); }, "B2 C3 A4"},
        {"C last", [](TMlrBuilds& b) { b.MoveBuildLast("C"); }, "A1 B2 C4"},
        {"C first", [](TMlrBuilds& b) { b.MoveBuildFirst("C"); }, "C1 A2 B3"},
        {"A first", [](TMlrBuilds& b) { b.MoveBuildFirst("A"); }, "A1 B2 C3"},
        {"A after C", [](TMlrBuilds& b) { b.MoveBuildAfter("A", "C"); }, "B2 C3 A4"},
        {"B before B", [](TMlrBuilds& b) { b.MoveBuildBefore("B", "B"); }, "A1 B2 C3"},
        {"unknown anchor", [](TMlrBuilds& b) { b.MoveBuildAfter("A", "X"); }, "A1 B2 C3"},
        {"unknown build", [](TMlrBuilds& b) { b.MoveBuildBefore("X", "A"); }, "A1 B2 C3"},
    };
    for (const Case& c : cases) {
        World w;
        // The rows are appended as B, A, C while their orders say A, B, C, so a list that followed
        // the append order would fail even in the cases that move nothing.
        w.AddBuild("B", "B", "html", 2);
        w.AddBuild("A", "A", "chm", 1);
        w.AddBuild("C", "C", "pdf", 3);
        c.move(*w.builds);
        EXPECT_EQ(Orders(w), c.want) << c.what;
    }
    World w;
    // A to F start with orders 0, 10, 20, 30, 40 and 50. Moving A after B leaves B at 10, gives A
    // 11 and pulls C to F down to 12 to 15. The wide gaps matter: rows change their sort position
    // relative to old values while the builds behind the anchor are still being numbered.
    for (int i = 0; i < 6; ++i)
        w.AddBuild(QString(QChar('A' + i)), QString(QChar('A' + i)), "html", i * 10);
    w.builds->MoveBuildAfter("A", "B");
    EXPECT_EQ(Orders(w), "B10 A11 C12 D13 E14 F15") << "the walk isn't disturbed by its own renumbering";
}

TEST(Builds, CreateAndColumns)
{
    World w;
    // Both the name and the order are left empty. The null order makes N sort before order 0, so
    // it stays the first build below, and the new build's number can't come from adding one to a
    // stored value.
    w.AddBuild("N", "", "html", QVariant());
    const QString id = w.builds->CreateBuild();
    EXPECT_EQ(w.builds->GetBuildName(id), "New build");
    EXPECT_EQ(w.builds->GetBuildOrder(id), 0) << "the last build's order is null";
    const QString second = w.builds->CreateBuild();
    EXPECT_EQ(w.builds->GetBuildOrder(second), 1);
    EXPECT_EQ(w.builds->GetBuildName("N"), "Build html documentation") << "an unnamed build reads through the rules";
    // The lookup by name compares with the name that the rules supply for N, not with the empty
    // name passed in, and ignores case.
    EXPECT_EQ(w.builds->GetBuildWithName("build HTML documentation"), "N");
    EXPECT_EQ(w.builds->GetBuildByName("NEW BUILD"), id);

    EXPECT_FALSE(w.builds->GetBuildEnabled(id)) << "the column's default";
    // An unknown id counts as enabled, the opposite of the default a freshly created row gets.
    EXPECT_TRUE(w.builds->GetBuildEnabled("missing"));
    w.builds->SetBuildEnabled(id, true);
    EXPECT_TRUE(w.builds->GetBuildEnabled(id));
    ASSERT_TRUE(w.Base(Table::builds).Locate("idbuilds", id));
    // True is stored as -1, so code that reads the raw column must not compare it with 1.
    EXPECT_EQ(w.Base(Table::builds).Value(builds::enabled).toInt(), -1);
    w.builds->SetBuildKind(id, "EPUB");
    w.builds->SetBuildOutput(id, "/out/x.epub");
    w.builds->SetBuildTemplate(id, "Plain");
    // Renaming an unknown build neither raises nor adds a row; the row count further down would
    // show an extra one.
    w.builds->SetBuildName("missing", "x");
    EXPECT_EQ(w.builds->GetBuildFirstOfKind("epub"), id);
    EXPECT_EQ(w.builds->GetBuildFirstOfKind("word"), "");
    // The kind keeps the spelling it was set with, EPUB, although the lookup by kind finds it as
    // epub. Index 1 is right because N, with its null order, takes index 0.
    EXPECT_EQ(w.builds->GetBuildList().at(1), (TMlrBuildInfo{id, "EPUB", "New build", true, 0, "/out/x.epub", "Plain"}));
    EXPECT_EQ(w.builds->GetBuildFirst(), "N");
    EXPECT_EQ(w.builds->GetBuildLast(), second);
    EXPECT_EQ(w.builds->GetBuildNext("N"), id);
    EXPECT_EQ(w.builds->GetBuildPrevious("N"), "");
    EXPECT_EQ(w.builds->GetBuildNext(second), "");
    w.builds->DeleteBuild(id);
    // An empty id deletes nothing: three builds existed, one was deleted by id, and two must
    // remain.
    w.builds->DeleteBuild("");
    EXPECT_EQ(w.Rows(Table::builds), 2);
    w.builds->DeleteAllBuilds();
    EXPECT_EQ(w.builds->GetBuildFirst(), "");
}

TEST(Builds, OnlyAndExceptSelection)
{
    World w;
    w.AddBuild("1", "Web", "html", 1);
    w.AddBuild("2", "Manual", "pdf", 2);
    w.AddBuild("3", "Kindle", "mobi", 3);
    w.builds->SetBuildEnabled("3", false);
    w.AddBuild("4", "Ärger", "word", 4);
    // An empty only list means no restriction, while a list whose names match nothing gives an
    // empty result. Except is applied on top of only: with Web and Manual wanted and web excluded,
    // just Manual remains.
    struct Case {
        QStringList only, except, want;
    } cases[] = {
        {{}, {}, {"Web", "Manual", "Kindle", "Ärger"}},        // disabled builds too
        {{"WEB"}, {}, {"Web"}},                                  // A-Z case ignored
        {{"Web "}, {}, {}},                                      // a trailing blank is not
        {{"ärger"}, {}, {}},                                     // other letters must match exactly
        {{"Ärger", "kindle"}, {}, {"Kindle", "Ärger"}},          // build order, not list order
        {{}, {"manual"}, {"Web", "Kindle", "Ärger"}},
        {{"Web", "Manual"}, {"web"}, {"Manual"}},                // except wins over only
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(w.builds->GetBuildListFilteredByName(c.only, c.except)), c.want) << c.only.join(',').toStdString();
}

TEST(Builds, ChmWindowWords)
{
    // Each word starts from the value for no stored settings, and stored values switch bits in it.
    // The third case sets 0x80800 and clears 0x2 in the buttons: 0x304E becomes 0x8384C. Hiding
    // the caption adds 0x40 to the style, 0x61520 to 0x61560, and the three false values of the
    // last case clear 0x41400, which gives 0x20120.
    struct Case {
        std::vector<std::pair<QString, bool>> stored;
        QString buttons, style;
    } cases[] = {
        {{}, "0x304E", "0x61520"},
        {{{"WinBtnCaptionVisible", false}}, "0x304E", "0x61560"},
        {{{"WinBtnLocateVisible", true}, {"WinBtnJump2Visible", true}, {"WinBtnShowHideVisible", false}}, "0x8384C", "0x61520"},
        {{{"WinPosSave", false}, {"WinTabSearchVisible", false}, {"WinTabFavoriteVisible", false}}, "0x304E", "0x20120"},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps the settings stored by one case from changing the words
        // of the next.
        World w;
        for (const auto& [key, value] : c.stored)
            w.buildsMeta->SetItemMetaBoolValue("B1", key, value);
        EXPECT_EQ(w.buildsMeta->GetChmButtonVisibilityHex("B1"), c.buttons);
        EXPECT_EQ(w.buildsMeta->GetChmNavigationPaneStyleHex("B1"), c.style);
    }
}

TEST(Builds, Overrides)
{
    World w;
    // With nothing stored, numbers read as -1 and texts as empty. That is the mark for "not
    // overridden", and the reset below must lead back to the same value.
    const TMlrProjectSettings none = w.buildsMeta->GetProjectSettingsOverrides("B1", false);
    EXPECT_EQ(none.Language, -1);
    EXPECT_EQ(none.Charset, -1);
    EXPECT_EQ(none.Title, "");

    // The last number is 0 and not -1, so the round trip also shows that zero survives as a real
    // override and isn't taken for an unset one.
    TMlrProjectSettings s{"Title", "Author", "T1", "2.0", "(c)", "Sum", "Comment", 1031, 0};
    w.buildsMeta->SetProjectSettingsOverrides("B1", s);
    EXPECT_EQ(w.buildsMeta->GetProjectSettingsOverrides("B1", false), s);
    EXPECT_EQ(w.buildsMeta->GetItemMetaRawValue("B1", "ProjectSettingsOverride_caption"), "Title");
    EXPECT_EQ(w.buildsMeta->GetItemMetaRawValue("B1", "ProjectSettingsOverride_language"), "1031");
    w.buildsMeta->ResetProjectSettingsOverrides("B1");
    EXPECT_EQ(w.buildsMeta->GetProjectSettingsOverrides("B1", false), none);
    EXPECT_EQ(w.buildsMeta->GetItemMetaRawValue("B1", "ProjectSettingsOverride_charset"), "-1") << "reset keeps the rows";

    TMlrProjectDateTimeFormat f;
    // Just two fields are set. The comparison of the whole format below therefore also covers the
    // fields left at their defaults.
    f.Date = "dd.mm.yyyy";
    f.YearLong = "yyyy";
    w.buildsMeta->SetProjectDateTimeOverrides("B1", f);
    EXPECT_EQ(w.buildsMeta->GetItemMetaRawValue("B1", "DateTimeOverride_Date"), "dd.mm.yyyy");
    EXPECT_EQ(w.buildsMeta->GetProjectDateTimeFormatOverrides("B1", false), f);
    EXPECT_EQ(w.buildsMeta->GetProjectDateTimeFormatOverrides("B2", false), TMlrProjectDateTimeFormat{}) << "per build";
    w.buildsMeta->ResetProjectDateTimeFormatOverrides("B1");
    EXPECT_EQ(w.buildsMeta->GetProjectDateTimeFormatOverrides("B1", false), TMlrProjectDateTimeFormat{});
}

TEST(Builds, DefaultOutputStaysInTheOutputFolder)
{
    World w;
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/Templates";
    // The folder name and the name in the config differ on purpose: default holds Standard.
    // Templates are chosen by the config name, and the extension of the output file comes from the
    // config too, htm for Zeta and html for Standard.
    WriteFile(root + "/html/zeta/template.info", "[config]\nname=Zeta\nextension=htm\n");
    WriteFile(root + "/html/default/template.info", "[config]\nname=Standard\nextension=html\n");
    TMlrTemplates templates(root, QString());
    MlrTemplates = &templates;
    w.settings->SetOutputUserPath(tmp.path() + "/out");
    const QString out = w.settings->GetOutputUserPath();
    // The path was set without a final slash and must come back with one, because the expected
    // paths below are formed by appending directly to it.
    ASSERT_TRUE(out.endsWith('/'));

    // A given path wins and is only trimmed. Otherwise the path is output folder, build name, then
    // title with the template's extension. Slashes and the NUL character become underscores inside
    // a name, and a name of two dots becomes two underscores, so the title ../../etc/passwd ends
    // as the single file name .._.._etc_passwd.html.
    struct Case {
        QString name, kind, templ, title, given, want;
    } cases[] = {
        {"Web", "html", "", "My manual", "  /x/given.htm ", "/x/given.htm"},
        {" Web ", "html", "", " My manual ", "", out + "Web/My manual.html"},
        {"Web", "html", "Zeta", "My manual", "", out + "Web/My manual.htm"},
        {"Web", "html", "Missing", "My manual", "", out + "Web/My manual.html"},  // generated with the default template
        {"", "html", "", "T", "", out + "Build html documentation/T.html"},     // the rules' name
        {"..", "html", "", "../../etc/passwd", "", out + "__/.._.._etc_passwd.html"},
        {"a/b", "html", "", "", "", out + "a_b/a_b.html"},                        // an empty title: the build name
        {"Web", "html", "", QString("x") + QChar(0) + "y", "", out + "Web/x_y.html"},
    };
    for (const Case& c : cases) {
        // The world is shared by the cases, so the build row is made anew each time under the same
        // id.
        w.builds->DeleteAllBuilds();
        w.AddBuild("B", c.name, c.kind, 1);
        w.builds->SetBuildTemplate("B", c.templ);
        w.topics->SetTopicCaption(ProjectTopicId, c.title);
        const QString got = w.builds->GetValidBuildOutput("B", c.given);
        EXPECT_EQ(got, c.want) << c.name.toStdString();
        // A given path may lie anywhere, so only derived ones are held to the output folder. Both
        // sides are cleaned first, which resolves any .. parts before the comparison, and the
        // added slash keeps a neighbour folder that merely begins with the same name from
        // matching.
        if (c.given.isEmpty()) {
            EXPECT_TRUE(QDir::cleanPath(got).startsWith(QDir::cleanPath(out) + '/')) << got.toStdString();
        }
    }
    EXPECT_EQ(w.builds->GetBuildTemplateOrDefault("B"), "Standard") << "the kind's default template";
    // The templates object is local to this test, so the global must not outlast it.
    MlrTemplates = nullptr;
}

TEST(GeneratorInfo, CustomSettingValues)
{
    World w;
    TMlrGeneratorInfo info;
    EXPECT_EQ(info.LogInfoCount() + info.LogWarningCount() + info.LogErrorCount(), 0);
    EXPECT_TRUE(info.AssetsList().isEmpty() && info.GeneratedFiles().isEmpty() && info.CurrentBuildId().isEmpty());
    TMlrTemplateInfo t;
    // Builds a variable from the three fields the lookup of values needs here: id, kind and
    // default text.
    auto var = [](const QString& id, const QString& kind, const QString& def) {
        TMlrTemplateVariableInfo v;
        v.id = id;
        v.kind = kind;
        v.default_ = def;
        return v;
    };
    // The defaults are texts and are converted by kind. An empty bool counts as true. A color has
    // its red byte lowest, so #FF0000 gives 255 and 00FF00 gives 65280; the hash is optional, but
    // the three-digit form and bad digits give 0. A kind that isn't known gives an empty string,
    // while an unknown variable gives an invalid value.
    t.variables = {var("HideToc", "bool", "0"),     var("Empty", "bool", ""),        var("Red", "color", "#FF0000"),
                   var("Green", "color", "00FF00"), var("Short", "color", "#F00"),   var("Bad", "color", "#GG0000"),
                   var("Count", "int", "12"),       var("NotInt", "int", "twelve"), var("Title", "string", "Hello"),
                   var("Pick", "enum", "b"),        var("Odd", "weird", "x")};
    info.SetTemplateInfo(t);
    // Stored values are looked up for the current build, so this id must match the one used with
    // buildsMeta below.
    info.SetCurrentBuildId("B1");
    struct Case {
        QString name;
        QVariant want;
    } cases[] = {
        {"HideToc", false},  {"var_hidetoc", false}, {"Empty", true},      {"Red", 255},       {"Green", 65280},
        {"Short", 0},        {"Bad", 0},             {"Count", 12},        {"NotInt", 0},      {"Title", QString("Hello")},
        {"VAR_Pick", QString("b")}, {"Odd", QString()}, {"Unknown", QVariant()},
    };
    for (const Case& c : cases) {
        const QVariant got = info.GetCustomSettingValue(c.name);
        // The type is compared on its own because QVariant can find values of different numeric
        // types equal, such as 0 and false.
        EXPECT_EQ(got.typeId(), c.want.typeId()) << c.name.toStdString();
        EXPECT_EQ(got, c.want) << c.name.toStdString();
    }
    // Stored values are read under the name as asked for: the id and var_id are two keys.
    w.buildsMeta->SetItemMetaBoolValue("B1", "HideToc", true);
    // A stored number is returned as it is, 7 for 7, and replaces the value converted from the
    // default text.
    w.buildsMeta->SetItemMetaIntValue("B1", "Red", 7);
    w.buildsMeta->SetItemMetaStringValue("B1", "Unknown", "stored");
    EXPECT_EQ(info.GetCustomSettingValue("HideToc"), QVariant(true));
    EXPECT_EQ(info.GetCustomSettingValue("var_HideToc"), QVariant(false));
    EXPECT_EQ(info.GetCustomSettingValue("Red"), QVariant(7));
    EXPECT_FALSE(info.GetCustomSettingValue("Unknown").isValid()) << "no such variable, whatever is stored";

    const QString topic = w.AddTopic("T1");
    info.SetCurrentTopic(topic);
    EXPECT_EQ(info.CurrentTopic(), topic);
    EXPECT_EQ(w.topics->GetCurrentTopic(), topic) << "the topics cursor follows";
}

} // namespace contentbuilds
