/*
 * Checks how template folders are found, described, inherited and merged, and how the INI class
 * beneath their description files reads and writes text. Most template tests write a system and a
 * user folder tree to a temporary directory, let TMlrTemplates scan it, and then query the result
 * by name, kind or path. The INI tests feed text directly and, like the merge test, have Python's
 * configparser read the written file, so that an error shared by reader and writer can't hide.
 * Expected lists spell out the order as well as the content, because sorting is part of what is
 * tested.
 */
#include "World.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/platform/ini/MlrIniFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace contentbuilds {

namespace {

// The system's interpreter starts fastest; any python3 will do.
QString Python() { return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"); }

// Flattens the list to strings such as "html:Standard*", where the star marks a system template,
// so that one comparison covers kind, name, origin and order.
QStringList TemplateNames(const TMlrTemplateInfoArray& list)
{
    QStringList n;
    for (const auto& t : list)
        n << t.kind + ":" + t.name + (t.standard ? "*" : "");
    return n;
}

// Keeps the order of the variables, which lets the tests check sorting by name although they
// compare ids.
QStringList VariableIds(const TMlrTemplateInfo& t)
{
    QStringList ids;
    for (const auto& v : t.variables)
        ids << v.id;
    return ids;
}

// A system and a user template root written by the test.
struct Trees {
    // Must stay the first member: sys and user are initialised from tmp.path(), and members are
    // initialised in the order of their declaration. The directory is deleted together with this
    // object, so it has to outlive the lookups that read from it.
    QTemporaryDir tmp;
    QString sys = tmp.path() + "/sys";
    QString user = tmp.path() + "/user";
    Trees()
    {
        // This description combines a byte order mark, CRLF and plain LF line ends, and section
        // names in mixed case, all of which the reader has to accept. Bold has no name.de, which
        // exercises the fallback to name.
        WriteFile(sys + "/html/zeta/template.info",
                  "\xEF\xBB\xBF[Config]\r\nName=Zeta\r\ncategory=Modern\r\nextension=html\r\n"
                  "[var_Color]\r\nname=Colour\r\nname.de=Farbe\r\ndescription=The colour\r\nkind=color\r\ndefault=#FF0000\r\n"
                  "[VAR_Bold]\nname=bold text\nkind=bool\ndefault=-1\nvalues=a|b, c\n");
        WriteFile(sys + "/html/Default/template.info", "[config]\nname=Standard\nextension=htm\n");
        WriteFile(sys + "/html/child/template.info",
                  "[config]\nname=Child\ninherits=Zeta\ncategory=Modern\n"
                  "[var_Color]\nname=Colour\nkind=color\ndefault=#00FF00\n[var_Extra]\nname=Another\nkind=string\n");
        // The parent named here exists nowhere in the trees; the template must still load with its
        // own variable.
        WriteFile(sys + "/html/orphan/template.info", "[config]\nname=Orphan\ninherits=Nobody\n[var_Own]\nname=Own\n");
        // A folder without a template.info is still listed, under its folder name.
        WriteFile(sys + "/html/bare/readme.txt", "no description");
        WriteFile(sys + "/pdf/b-report/template.info", "[config]\nname=B report\nextension=pdf\n");
        WriteFile(sys + "/pdf/a-report/template.info", "[config]\nname=A report\nextension=pdf\n");
        WriteFile(user + "/html/mine/template.info", "[config]\nname=zeta\nextension=xhtml\n");
        // The bytes FF FE are not valid UTF-8, so this description can't be read and the template
        // falls back to the folder name "broken".
        WriteFile(user + "/html/broken/template.info", "[config]\nname=\xFF\xFE broken\n");
        WriteFile(user + "/code/c-consts/template.info", "[config]\nname=Constants\nextension=h\n");
        WriteFile(user + "/code/a-first/template.info", "[config]\nname=First\n");
        // A kind folder without templates: it adds nothing to the list and has no default
        // template.
        QDir().mkpath(user + "/qthelp");
    }
};

} // namespace

TEST(Templates, Discovery)
{
    Trees trees;
    TMlrTemplates templates(trees.sys, trees.user);
    // Within a root the folder names decide the order, not the template names: a-first puts
    // "First" ahead of "Constants" from c-consts, and the folder Default puts "Standard" ahead of
    // "bare".
    const TMlrTemplateInfoArray list = templates.GetTemplateList();
    // Kinds: the system root's (sorted), then the user root's new ones; system before user.
    EXPECT_EQ(TemplateNames(list), (QStringList{"html:Standard*", "html:bare*", "html:Child*", "html:Orphan*", "html:Zeta*",
                                                "html:broken", "html:zeta", "pdf:A report*", "pdf:B report*", "code:First",
                                                "code:Constants"}));

    // The lookup ignores case in both name and kind, so it matches the system's "Zeta" and the
    // user's "zeta" alike.
    const TMlrTemplateInfo zeta = templates.GetTemplateFromName("ZETA", "HTML");
    EXPECT_TRUE(zeta.standard) << "a system template beats a user one of the same name";
    EXPECT_EQ(zeta.folder, QDir::cleanPath(trees.sys) + "/html/zeta");
    EXPECT_EQ(zeta.category, "Modern");
    EXPECT_EQ(zeta.extension, "html");
    // Stops the test on a wrong size, because the references below index into the vector.
    ASSERT_EQ(zeta.variables.size(), 2u);
    const TMlrTemplateVariableInfo& bold = zeta.variables[0]; // sorted by name in lower case
    const TMlrTemplateVariableInfo& color = zeta.variables[1];
    EXPECT_EQ(bold.id, "Bold");
    EXPECT_EQ(bold.values, "a|b, c") << "raw values";
    EXPECT_EQ(bold.name_de, "bold text") << "name.de falls back to name";
    EXPECT_EQ(color.id, "Color");
    EXPECT_EQ(color.name_de, "Farbe");
    EXPECT_EQ(color.name_fr, "Colour");
    EXPECT_EQ(color.description_fr, "The colour");
    EXPECT_EQ(color.default_, "#FF0000");

    const TMlrTemplateInfo bare = templates.GetTemplateFromName("bare", "html");
    EXPECT_TRUE(bare.category.isEmpty() && bare.extension.isEmpty() && bare.inherits.isEmpty() && bare.variables.empty());
    EXPECT_EQ(templates.GetTemplateFromName("broken", "html").extension, "") << "an unreadable description is skipped";
    // A name that exists only under another kind is not found, and the result is an empty
    // description.
    EXPECT_EQ(templates.GetTemplateFromName("Zeta", "pdf").name, "");
}

TEST(Templates, InheritanceDefaultsAndHierarchy)
{
    Trees trees;
    TMlrTemplates templates(trees.sys, trees.user);
    const TMlrTemplateInfo child = templates.GetTemplateFromName("Child", "html");
    // Color and Extra are the child's own and Bold comes from Zeta. The merged set is sorted by
    // name, so Extra, named "Another", comes first.
    EXPECT_EQ(VariableIds(child), (QStringList{"Extra", "Bold", "Color"})) << "Another, bold text, Colour";
    EXPECT_EQ(child.variables[2].default_, "#00FF00") << "the child's own variable wins";
    // A parent that can't be found adds no variables and leaves the child's own in place.
    EXPECT_EQ(VariableIds(templates.GetTemplateFromName("Orphan", "html")), QStringList{"Own"});

    struct Case {
        QString kind, want;
    } cases[] = {
        {"html", "Standard"},  // the folder named default, capital D
        {"HTML", "Standard"},
        {"code", "Constants"}, // c-consts, though another comes first
        {"pdf", "A report"},   // no default folder: the kind's first template
        {"qthelp", ""},
        {"word", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(templates.GetDefaultTemplateFor(c.kind).name, c.want) << c.kind.toStdString();

    // A category becomes one node with its templates below it; a template without a category
    // stands at the top level itself. Of the 11 templates, Child and Zeta go under "Modern" and 9
    // stay outside, which gives 10 top entries. The user's "zeta" has no category and so is not
    // below "Modern".
    const TMlrTemplateHierarchyArray h = templates.GetTemplateCategoryHierarchy();
    QStringList top;
    for (const auto& n : h)
        top << n.name;
    EXPECT_EQ(top, (QStringList{"A report", "B report", "bare", "broken", "Constants", "First", "Modern", "Orphan", "Standard", "zeta"}));
    const auto modern = std::find_if(h.begin(), h.end(), [](const auto& n) { return n.name == "Modern"; });
    ASSERT_NE(modern, h.end());
    ASSERT_EQ(modern->subtemplates.size(), 2u);
    EXPECT_EQ(modern->subtemplates[0].name, "Child");
    EXPECT_EQ(modern->subtemplates[1].name, "Zeta");
    EXPECT_EQ(GetTemplateGroup(child), TMlrTemplateGroup::tgHtml);
    EXPECT_EQ(GetTemplateGroup(templates.GetTemplateFromName("A report", "pdf")), TMlrTemplateGroup::tgReport);
    EXPECT_EQ(GetTemplateGroup(templates.GetTemplateFromName("First", "code")), TMlrTemplateGroup::tgCode);
}

TEST(Templates, GeneratorVariablesJoinBeforeSorting)
{
    Trees trees;
    // The hook has to be set before the constructor runs, since the variables it adds are part of
    // the scan. They remain in the scanned templates after the hook is cleared.
    TemplateSeams().addCustomVariables = [](const QString& kind, TMlrTemplateVariableInfoArray& vars) {
        TMlrTemplateVariableInfo v;
        v.id = "HideToc";
        v.name = "Appearance " + kind;
        vars.push_back(v);
    };
    TMlrTemplates templates(trees.sys, trees.user);
    // The hooks are shared state that outlives the test; left in place, they would add HideToc to
    // the templates of later tests.
    TemplateSeams() = {};
    // Sorted by name, "Appearance html" comes before "bold text" and "Colour", so the added
    // variable is not simply appended.
    EXPECT_EQ(VariableIds(templates.GetTemplateFromName("Zeta", "html")), (QStringList{"HideToc", "Bold", "Color"}));
    EXPECT_TRUE(templates.GetTemplateFromName("bare", "html").variables.empty()) << "only described templates";
}

TEST(Templates, PathLookups)
{
    Trees trees;
    TMlrTemplates templates(trees.sys, trees.user);
    TMlrTemplatesEx ex(&templates);
    const QString folder = QDir::cleanPath(trees.user) + "/code/c-consts";
    EXPECT_EQ(ex.GetTemplateInfoFromPath(folder + "/").name, "Constants");
    EXPECT_EQ(ex.GetTemplateKindFromPath(folder), "code");
    EXPECT_EQ(ex.GetTemplateInfoFromPath(folder.toUpper()).name, "") << "paths compare exactly";
    struct Case {
        // One trailing slash is ignored, so "/a/b/name/" gives "name". With two, "/a/b//" still
        // ends in a slash after the first is dropped, and the part behind it is empty.
        QString path, want;
    } cases[] = {{"/a/b/name/", "name"}, {"/a/b/name", "name"}, {"name", "name"}, {"", ""}, {"/a/b//", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(TMlrTemplatesEx::GetTemplateRawNameFromPath(c.path), c.want) << c.path.toStdString();
}

TEST(Templates, CopyAndMergeKeepsTheTargetsKeysAndLetTheTemplateWin)
{
    Trees trees;
    TMlrTemplates templates(trees.sys, trees.user);
    TMlrTemplatesEx ex(&templates);
    QTemporaryDir out;
    const QString target = out.path() + "/merged";
    // Parent first, then the child over it, as generation builds an inheriting template.
    WriteFile(trees.sys + "/html/zeta/css/site.css", "parent");
    // Both templates carry css/site.css, so the content in the target shows which copy came last.
    WriteFile(trees.sys + "/html/child/css/site.css", "child");
    ASSERT_TRUE(ex.CopyAndMergeTemplateToFolder(templates.GetTemplateFromName("Zeta", "html"), target));
    // Copies into the folder the first call filled, and template.info is merged key by key instead
    // of replaced. Child sets no extension, so Zeta's "html" stays, while name and the default of
    // Color are taken from Child. Swapping the two calls would let the parent win.
    ASSERT_TRUE(ex.CopyAndMergeTemplateToFolder(templates.GetTemplateFromName("Child", "html"), target));
    EXPECT_EQ(mlrtest::ReadFile(target + "/css/site.css"), "child");

    // Python's reader is the independent judge of the merged file.
    const auto r = mlrtest::RunProgram(Python(), {"-c", R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.read(sys.argv[1], encoding='utf-8')
print(c['Config']['name'], c['Config']['extension'], c['Config']['inherits'], c['Config']['category'])
print(c['var_Color']['default'], c['VAR_Bold']['values'], c['var_Extra']['kind'])
print(','.join(c.sections()))
)", target + "/template.info"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // configparser tells section names apart by case, so this also shows that the merged file
    // keeps the first spelling, "Config", although Child writes "[config]". The new section
    // var_Extra goes to the end.
    EXPECT_EQ(QString::fromUtf8(r.out),
              "Child html Zeta Modern\n#00FF00 a|b, c string\nConfig,var_Color,VAR_Bold,var_Extra\n");

    EXPECT_FALSE(ex.CopyAndMergeTemplateToFolder(TMlrTemplateInfo{}, target)) << "no folder: false, not a raise";
}

TEST(IniFile, ReadsRawValuesAndWritesWhatPythonReads)
{
    mlr::ini::IniFile ini;
    // Puts the awkward input into one text: a byte order mark, comments, a key before the first
    // section, blanks around a key, a repeated key, a line without "=" and a section repeated in
    // another case.
    ini.SetText(QString::fromUtf8("\xEF\xBB\xBF; comment\nlost=outside\n[One]\n Key = a=b \n# more\nkey=second\n"
                                  "novalue\n[two]\nx=\"quoted\", list\n[ONE]\nother=1\n"));
    EXPECT_EQ(ini.Sections(), (QStringList{"One", "two"}));
    EXPECT_EQ(ini.Keys("one"), (QStringList{"Key", "other"})) << "a repeated key and section are one";
    // The line is split at its first "=", so the value is "a=b"; the later "key=second" does not
    // replace it.
    EXPECT_EQ(ini.Value("ONE", "KEY"), "a=b");
    EXPECT_EQ(ini.Value("two", "x"), "\"quoted\", list");
    EXPECT_EQ(ini.Value("two", "y", "dflt"), "dflt");
    // Changes the existing key in place: "X" finds "x", and the spelling of the file stays.
    ini.SetValue("two", "X", "new");
    ini.SetValue("Three", "Ümlaut", "ä|ö");
    ini.RemoveKey("one", "other");
    // Writing normalises the text. Comments, the stray key and the line without "=" are gone,
    // blanks around "=" are removed, and one empty line separates the sections.
    EXPECT_EQ(ini.ToText(), QString::fromUtf8("[One]\nKey=a=b\n\n[two]\nx=new\n\n[Three]\nÜmlaut=ä|ö\n"));

    QTemporaryDir tmp;
    const QString path = tmp.path() + "/t.info";
    ini.SaveToFile(path);
    const auto r = mlrtest::RunProgram(Python(), {"-c", R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding='utf-8')
print(c['Three']['Ümlaut'], c['One']['Key'])
)", path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out), QString::fromUtf8("ä|ö a=b\n"));

    mlr::ini::IniFile back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.ToText(), ini.ToText());
    // A missing file is no error, but it does empty the object, which still held the sections of
    // the previous load.
    back.LoadFromFile(tmp.path() + "/missing.info");
    EXPECT_TRUE(back.Sections().isEmpty());
    // C3 opens a two-byte UTF-8 sequence and 28 can't continue it, so loading must throw instead
    // of guessing a character.
    WriteFile(tmp.path() + "/bad.info", "[a]\nk=\xC3\x28\n");
    EXPECT_THROW(back.LoadFromFile(tmp.path() + "/bad.info"), mlr::ini::EIniError);
}

TEST(IniFile, SectionLookUpsFollowRemovedAndAddedSections)
{
    mlr::ini::IniFile ini;
    // The letters b and e are written as \x62 and \x65 because a hex escape takes in as many hex
    // digits as follow; a plain "be" would become part of the escape before it. The fourth section
    // repeats the second in another case, so its value is ignored.
    ini.SetText(QString::fromUtf8("[a]\nk=1\n[var_\xC3\x9C\x62\x65r]\nk=2\n[c]\nk=3\n[VAR_\xC3\xBC\x62\x65R]\nk=repeated\n"));
    EXPECT_EQ(ini.Value(QString::fromUtf8("var_\xC3\xBC\x62\x65r"), "K"), "2") << "names folded beyond A to Z";
    // Removing the first section moves the others up by one. The look-ups after it check that a
    // name still leads to its own section.
    ini.RemoveSection("A");
    EXPECT_FALSE(ini.HasSection("a"));
    EXPECT_EQ(ini.Value("C", "k"), "3");
    // A removed section that is set again is new and goes to the end, not back to its old place.
    ini.SetValue("a", "k", "again");
    EXPECT_EQ(ini.Sections(), (QStringList{QString::fromUtf8("var_\xC3\x9C\x62\x65r"), "c", "a"}));
    EXPECT_EQ(ini.Value("A", "k"), "again");
    ini.RemoveSection(QString::fromUtf8("VAR_\xC3\x9C\x62\x65R"));
    EXPECT_EQ(ini.Value("c", "k"), "3");
    EXPECT_EQ(ini.Value("a", "k"), "again");
    ini.Clear();
    EXPECT_FALSE(ini.HasSection("c"));
    // After Clear the name "c" must not lead to the old section; a new one is made, holding just
    // this key.
    ini.SetValue("C", "k", "new");
    EXPECT_EQ(ini.Keys("c"), QStringList{"k"});
}

} // namespace contentbuilds

namespace contentbuilds {

TEST(Templates, FollowTheUserFolderSetting)
{
    // Provides the settings service that the templates object takes its two roots from, so it has
    // to be created before it.
    World w;
    Trees trees;
    TMlrTemplates templates; // roots from the settings service
    EXPECT_EQ(templates.SystemRoot(), w.settings->GetTemplatesSystemPath());
    EXPECT_EQ(templates.GetTemplateFromName("Constants", "code").name, "");
    // The templates object already exists here, and the setting alone makes it scan the new user
    // root. The trailing slash is accepted.
    w.settings->SetTemplatesUserPath(trees.user + "/");
    EXPECT_EQ(templates.GetTemplateFromName("Constants", "code").name, "Constants") << "rescanned on the change";
    EXPECT_FALSE(templates.GetTemplateFromName("Constants", "code").standard);
}

} // namespace contentbuilds
