/*
 * Drives TMlrHtmlBasedTemplate through real template folders on disk: loading the description,
 * scripts and asset tree, editing the model in memory, and saving it back. Most tests build a
 * temporary folder, call LoadFromIniFile, change the model's fields directly, call SaveToIniFile
 * and then compare the disk with what is expected. Scripts are saved as the model holds them,
 * while changes to assets wait in a queue of actions that the save carries out in order. The tests
 * of refused saves list the whole temporary root before and after, so that a partial write or a
 * change outside the template shows up.
 */
#include "libs/generation/templates/TMlrHtmlBasedTemplates.h"

#include "libs/common/MlrException.h"
#include "libs/platform/ini/MlrIniFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <optional>

namespace htmltemplates {

namespace {

using Kind = TMlrHtmlBasedTemplateVariableKind;
using Action = TMlrHtmlBasedTemplateAssetsAction;
using ActionKind = TMlrHtmlBasedTemplateAssetsActionKind;

QString Python() { return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"); }

// Creates the missing parent folders first, since QFile does not. The assertion leaves this helper
// and not the test that called it, which runs on with the failure recorded.
void Put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Every entry below the folder with the content of each file: "dir/", "file=content",
// "link -> target".
QStringList Listing(const QString& folder)
{
    QStringList out;
    // Hidden entries and broken links are asked for explicitly, as they would otherwise be left
    // out. Links are not followed, so one that points back up the tree cannot make the walk
    // endless.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString rel = QDir(folder).relativeFilePath(fi.filePath());
        // Links are tested first because isDir() looks through a link: a link to a folder would
        // otherwise be listed as a plain folder.
        if (fi.isSymLink())
            out << rel + " -> " + fi.symLinkTarget();
        else if (fi.isDir())
            out << rel + "/";
        else
            out << rel + "=" + QString::fromUtf8(mlrtest::ReadFile(fi.filePath()));
    }
    // The iterator promises no order, so sorting is what makes two listings comparable.
    out.sort();
    return out;
}

// A template folder "tpl" inside "parent" inside a temporary root, so that the root shows
// whatever a save would change outside the template.
struct Folder {
    // The members are initialised in this order and each path is built from the one before, so tmp
    // has to stay first. The folder "tpl" does not exist until the first Write().
    QTemporaryDir tmp;
    QString root = tmp.path();
    QString tpl = root + "/parent/tpl";
    QString info = tpl + "/template.info";

    void Write(const QString& rel, const QByteArray& bytes) { Put(tpl + "/" + rel, bytes); }
    QByteArray Read(const QString& rel) const { return mlrtest::ReadFile(tpl + "/" + rel); }
    bool Has(const QString& rel) const { return QFileInfo::exists(tpl + "/" + rel); }
};

// Returns the message of an mlr::Exception, or nothing when the call went through. Exceptions of
// other types pass on to the test framework. Callers assert that there is a value before they read
// it.
template <class F>
std::optional<QString> ErrorOf(F&& f)
{
    try {
        f();
    } catch (const mlr::Exception& e) {
        return e.Message();
    }
    return std::nullopt;
}

QString Utf8(const char* s) { return QString::fromUtf8(s); }

const QByteArray Accents("\xC3\xA9\xE2\x82\xAC\xC5\xBE"); // é€ž in UTF-8
// € é ž in windows-1252 and UTF-8 (é€ž itself, E9 80 9E, happens to be valid UTF-8).
const QByteArray Ansi("\x80 \xE9 \x9E");
// The same three characters in the order of Ansi: 80 becomes E2 82 AC, E9 becomes C3 A9 and 9E
// becomes C5 BE.
const QByteArray AnsiAsUtf8("\xE2\x82\xAC \xC3\xA9 \xC5\xBE");

} // namespace

// --- Loading --------------------------------------------------------------------------------

TEST(HtmlBasedTemplateLoad, TableOfTemplateFolders)
{
    // Each row gives one variable section, which is written after a fixed [config] section, and
    // what the loaded variable must hold.
    struct Case {
        const char* name;
        const char* info; // nullptr: the folder has no template.info
        QString id;
        Kind kind;
        QStringList values;
    };
    // Splitting keeps empty parts: "a|b||c" gives four values with the third empty, and "|" gives
    // two empty ones, but an empty text gives no values at all. An unknown or missing kind falls
    // back to a string. The "b" after \x9C is written as \x62 because a hex escape takes in every
    // hex digit that follows it.
    const Case cases[] = {
        {"an upper-case prefix", "[VAR_Color]\nkind=color\n", "Color", Kind::vkColor, {}},
        {"a kind in capitals", "[var_Bold]\nkind=BOOL\n", "Bold", Kind::vkBoolean, {}},
        {"an unknown kind", "[var_Tint]\nkind=colour\n", "Tint", Kind::vkString, {}},
        {"no kind at all", "[var_Free]\nname=x\n", "Free", Kind::vkString, {}},
        {"enum values with an empty one", "[var_E]\nkind=enum\nvalues=a|b||c\n", "E", Kind::vkEnum, {"a", "b", "", "c"}},
        {"a lone delimiter", "[var_E]\nkind=Enum\nvalues=|\n", "E", Kind::vkEnum, {"", ""}},
        {"empty values", "[var_E]\nkind=enum\nvalues=\n", "E", Kind::vkEnum, {}},
        {"an id beyond ASCII", "[Var_\xC3\x9C\x62ung]\nkind=MeMo\n", Utf8("\xC3\x9C\x62ung"), Kind::vkMemo, {}},
        {"no template.info", nullptr, {}, Kind::vkString, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        f.Write("index.pas.html", "script");
        f.Write("assets/site.css", "css");
        if (c.info)
            f.Write("template.info", QByteArray("[config]\nextension=htm\n") + c.info);
        TMlrHtmlBasedTemplate model;
        // A script left from an earlier use of the model: loading has to drop it whether or not
        // the file exists.
        model.FScripts.FScripts.insert("stale.pas.x", "from before");
        model.LoadFromIniFile(f.info);
        // The folder does hold a script and an asset here, yet without template.info neither is
        // read, and the earlier contents are gone all the same.
        if (!c.info) {
            EXPECT_EQ(model.FVariableList.Count(), 0);
            EXPECT_TRUE(model.FScripts.FScripts.isEmpty()) << "reset, and nothing read without the file";
            EXPECT_TRUE(model.FAssets.FFileTree.empty());
            EXPECT_EQ(model.FGlobalSettings.FFileExtension, "");
            continue;
        }
        ASSERT_EQ(model.FVariableList.Count(), 1);
        const auto& v = model.FVariableList.Item(0);
        EXPECT_EQ(v.FId, c.id);
        EXPECT_EQ(v.FKind, c.kind);
        EXPECT_EQ(v.FEnumValues, c.values);
        EXPECT_EQ(model.FGlobalSettings.FFileExtension, "htm");
        EXPECT_EQ(model.FScripts.FScripts.keys(), QStringList{"index.pas.html"});
        // The tree has a single root, the assets folder itself, and the files hang below it.
        ASSERT_EQ(model.FAssets.FFileTree.size(), 1u);
    }
}

TEST(HtmlBasedTemplateLoad, SettingsVariablesInFileOrderAndFindById)
{
    Folder f;
    // The section [other] lacks the prefix and gives no variable, so three remain, in file order.
    // The keys with .de and .fr must land in their own fields and not overwrite the plain ones.
    f.Write("template.info", "[config]\nname=N\nextension=htm\ninherits=Base\nlinkformattopic=%helpid%.htm\n"
                             "linkformatanchor=%helpid%.htm#%anchorname%\n"
                             "[var_Zeta]\nname=Z\nname.de=Z de\nname.fr=Z fr\ndescription=D\ndescription.de=D de\n"
                             "description.fr=D fr\ndefault=#FF0000\nkind=color\n"
                             "[other]\nk=v\n[VAR_Color]\n[var_\xC3\x9C\x62ung]\n");
    TMlrHtmlBasedTemplate model;
    model.LoadFromIniFile(f.info);
    const auto& g = model.FGlobalSettings;
    EXPECT_EQ(QStringList({g.FFileExtension, g.FInheritsFrom, g.FLinkFormatTopics, g.FLinkFormatAnchors}),
              QStringList({"htm", "Base", "%helpid%.htm", "%helpid%.htm#%anchorname%"}));
    const auto& list = model.FVariableList;
    ASSERT_EQ(list.Count(), 3);
    const auto& z = list.Item(0);
    EXPECT_EQ(QStringList({z.FId, z.FName, z.FNameDE, z.FNameFR, z.FDescription, z.FDescriptionDE, z.FDescriptionFR, z.FDefaultValue}),
              QStringList({"Zeta", "Z", "Z de", "Z fr", "D", "D de", "D fr", "#FF0000"}));

    // Ids are compared without regard to case, beyond ASCII too: the lower-case form finds the
    // third variable. Part of an id, or an empty one, gives -1, which is not a valid index for
    // Item() or Delete().
    const struct {
        QString id;
        int index;
    } finds[] = {{"color", 1}, {"COLOR", 1}, {"Zeta", 0}, {Utf8("\xC3\xBC\x42UNG"), 2}, {"Colo", -1}, {"", -1}};
    for (const auto& c : finds)
        EXPECT_EQ(list.FindById(c.id), c.index) << c.id.toStdString();
}

TEST(HtmlBasedTemplateLoad, KindTexts)
{
    // The third column is the text written back: the known kinds come out in lower case whatever
    // their spelling, and an unknown one comes out as "string", so the original word is lost.
    const struct {
        const char* text;
        Kind kind;
        const char* written;
    } cases[] = {
        {"color", Kind::vkColor, "color"},     {"BOOL", Kind::vkBoolean, "bool"},          {"Enum", Kind::vkEnum, "enum"},
        {"iNt", Kind::vkInteger, "int"},       {"STRING", Kind::vkString, "string"},        {"LibPicture", Kind::vkLibraryPicture, "libpicture"},
        {"memo", Kind::vkMemo, "memo"},        {"colour", Kind::vkString, "string"},        {"", Kind::vkString, "string"},
        {"boolean", Kind::vkString, "string"},
    };
    for (const auto& c : cases) {
        TMlrHtmlBasedTemplateVariable v("x");
        // Starting from another kind shows that an unknown text really sets the string kind and
        // does not just leave the old value standing.
        v.FKind = Kind::vkMemo;
        v.SetKindFromString(c.text);
        EXPECT_EQ(v.FKind, c.kind) << c.text;
        EXPECT_EQ(v.GetKindAsString(), c.written) << c.text;
    }
}

TEST(HtmlBasedTemplateLoad, AssetTreeSortedByBytesWithFolderPaths)
{
    Folder f;
    f.Write("template.info", "[config]\n");
    f.Write("assets/b.css", "");
    f.Write("assets/B/inner.txt", "");
    f.Write("assets/.hidden", "");
    f.Write(Utf8("assets/\xC3\xA9.txt"), "");
    QDir().mkpath(f.tpl + "/assets/a");
    // The link is expected in the tree as a folder without children.
    ASSERT_TRUE(QFile::link(f.tpl, f.tpl + "/assets/up")) << "a link back up must not be walked";
    TMlrHtmlBasedTemplate model;
    model.LoadFromIniFile(f.info);
    ASSERT_EQ(model.FAssets.FFileTree.size(), 1u);
    QStringList seen;
    // Visits a node before its children and notes name, path and kind as one line.
    // relativeFilePath() drops a trailing slash, so it is put back by hand, because the slash at
    // the end of a folder's path is part of what is checked.
    std::function<void(const TMlrHtmlBasedTemplateAssetsFileItem&)> walk = [&](const TMlrHtmlBasedTemplateAssetsFileItem& i) {
        seen << QString("%1|%2|%3").arg(i.sName, QDir(f.tpl).relativeFilePath(i.sFullPath) + (i.sFullPath.endsWith('/') ? "/" : ""),
                                        i.isFolder ? "D" : "F");
        for (const auto& c : i.children)
            walk(c);
    };
    walk(model.FAssets.FFileTree.front());
    // Files and folders are sorted together by byte value: "." (2E), "B" (42), "a" (61), "b" (62),
    // "u" (75), then the accented letter (C3). Capitals therefore come before small letters.
    EXPECT_EQ(seen, QStringList({"assets|assets/|D", ".hidden|assets/.hidden|F", "B|assets/B/|D", "inner.txt|assets/B/inner.txt|F",
                                 "a|assets/a/|D", "b.css|assets/b.css|F", "up|assets/up/|D", Utf8("\xC3\xA9.txt|assets/\xC3\xA9.txt|F")}));
    EXPECT_TRUE(model.FAssets.FFileTree.front().sFullPath.startsWith('/'));
}

// --- Saving the description -----------------------------------------------------------------

TEST(HtmlBasedTemplateSave, PythonReadsKeptConfigVariableKeysInOrderAndExtras)
{
    Folder f;
    // The sections carry keys the model has no field for. After the save, those in [config] must
    // still be there and "extra" must follow the known keys of its variable, while "obsolete" must
    // be gone.
    f.Write("template.info", "[config]\nname=My Template\ncategory=Modern\nCustom=keep me\nextension=htm\ninherits=Base\n"
                             "linkformattopic=%helpid%.htm\n"
                             "[VAR_Color]\nname=Colour\nkind=colour\nobsolete=dropped\nextra=notsorted\n"
                             "[var_Gone]\nname=Gone\nextra=x\n"
                             "[var_Plain]\nname=Plain\nkind=BOOL\ndefault=1\n");
    TMlrHtmlBasedTemplate model;
    model.LoadFromIniFile(f.info);
    model.FGlobalSettings.FFileExtension = "html";
    model.FGlobalSettings.FLinkFormatAnchors = "%helpid%.html#%anchorname%";
    // Deleting the variable must take its whole section out of the file, the extra key included.
    model.FVariableList.Delete(model.FVariableList.FindById("gone"));
    // The index is looked up after the deletion because later variables move up: "plain" goes from
    // 2 to 1.
    model.FVariableList.Item(model.FVariableList.FindById("plain")).FDefaultValue = "0";
    auto& added = model.FVariableList.Add("New");
    added.FName = "New one";
    added.FNameDE = Utf8("Neu \xC3\xA4");
    added.FKind = Kind::vkEnum;
    added.FEnumValues = {"a", "", "b"};
    model.SaveToIniFile(f.info);

    // An independent reader checks the file. Interpolation is off because the percent signs in the
    // link formats would otherwise be taken as placeholders, and strict mode raises on a section
    // or key that occurs twice. The reader puts key names in lower case, hence "custom" in the
    // expected list.
    const auto r = mlrtest::RunProgram(Python(), {"-c", R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None, strict=True)
with open(sys.argv[1], encoding='utf-8') as f:
    c.read_file(f)
for s in c.sections():
    for k, v in c[s].items():
        print(s + '|' + k + '=' + v)
)", f.info});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The nine keys written for a variable, in their order; empty ones are written too.
    auto variable = [](const QString& s, const QString& name, const QString& de, const QString& def, const QString& kind,
                       const QString& values) {
        return QStringList({s + "|name=" + name, s + "|name.de=" + de, s + "|name.fr=", s + "|description=", s + "|description.de=",
                            s + "|description.fr=", s + "|default=" + def, s + "|kind=" + kind, s + "|values=" + values});
    };
    // Known [config] keys keep their place, and the one the file lacked goes last. The variables
    // follow in model order with the new one at the end, the prefix is written in lower case, and
    // the unknown kind "colour" has become "string". The enum values a, empty, b are joined as
    // "a||b".
    const QStringList expected = QStringList({"config|name=My Template", "config|category=Modern", "config|custom=keep me",
                                              "config|extension=html", "config|inherits=Base", "config|linkformattopic=%helpid%.htm",
                                              "config|linkformatanchor=%helpid%.html#%anchorname%"})
        + variable("var_Color", "Colour", "", "", "string", "") + QStringList{"var_Color|extra=notsorted"}
        + variable("var_Plain", "Plain", "", "0", "bool", "") + variable("var_New", "New one", Utf8("Neu \xC3\xA4"), "", "enum", "a||b");
    EXPECT_EQ(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts), expected);
}

TEST(HtmlBasedTemplateSave, LineBreaksAndRepeatedIdsAreRefusedBeforeAnythingIsWritten)
{
    // A line break in a value would start a new line of the file, and one in an id could open a
    // second section, as "Y" followed by [config] would. The message has to name the section and
    // the key. The quote after var_Y is left open because the id goes on after the break. The id
    // "x" repeats "X", as ids ignore case.
    const struct {
        const char* name;
        std::function<void(TMlrHtmlBasedTemplate&)> edit;
        QStringList named;
    } cases[] = {
        {"a default value", [](auto& m) { m.FVariableList.Item(0).FDefaultValue = "a\nb"; }, {"\"var_X\"", "\"default\""}},
        {"a description with CR LF", [](auto& m) { m.FVariableList.Item(0).FDescriptionFR = "a\r\nb"; }, {"\"var_X\"", "\"description.fr\""}},
        {"a lone CR in an enum value", [](auto& m) { m.FVariableList.Item(0).FEnumValues = {"a\rb"}; }, {"\"var_X\"", "\"values\""}},
        {"a config key", [](auto& m) { m.FGlobalSettings.FLinkFormatTopics = "x\ny"; }, {"\"config\"", "\"linkformattopic\""}},
        {"an id", [](auto& m) { m.FVariableList.Add("Y\n[config]"); }, {"\"var_Y"}},
        {"an id twice", [](auto& m) { m.FVariableList.Add("x"); }, {"\"x\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        f.Write("template.info", "[config]\nname=T\n[var_X]\nname=X\n");
        f.Write("a.pas.html", "old script");
        f.Write("gone.pas.html", "removed from the model");
        TMlrHtmlBasedTemplate model;
        model.LoadFromIniFile(f.info);
        // These three changes are valid in themselves: a changed script, a removed one and a
        // folder to create. If the save began any of them before it had checked the description,
        // the listing would differ.
        model.FScripts.FScripts["a.pas.html"] = "new script";
        model.FScripts.FScripts.remove("gone.pas.html");
        model.FAssets.FActionList.push_back(Action{ActionKind::akAddFile, "\\assets\\made\\", true});
        c.edit(model);
        const QStringList before = Listing(f.root);
        const auto error = ErrorOf([&] { model.SaveToIniFile(f.info); });
        ASSERT_TRUE(error);
        for (const QString& n : c.named)
            EXPECT_TRUE(error->contains(n)) << error->toStdString();
        EXPECT_EQ(Listing(f.root), before);
    }
}

// --- Scripts --------------------------------------------------------------------------------

TEST(HtmlBasedTemplateScripts, EncodingsComeBackAsUtf8AndRemovedScriptsGo)
{
    // The byte order mark FF FE announces little-endian UTF-16. The three characters take two
    // bytes each, hence 6, copied in the machine's own byte order, which has to be little-endian
    // for the mark to be true.
    const QByteArray utf16 = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(Utf8(Accents).utf16()), 6);
    // The last column is the file after a save. A UTF-8 file keeps its byte order mark or its lack
    // of one, the single-byte file becomes UTF-8 without a mark, and the UTF-16 file becomes UTF-8
    // with one.
    const struct {
        const char* file;
        QByteArray bytes;
        QString text;
        QByteArray saved;
    } cases[] = {
        {"utf8.pas.html", Accents, Utf8(Accents), Accents},
        {"bom.pas.html", "\xEF\xBB\xBF" + Accents, Utf8(Accents), "\xEF\xBB\xBF" + Accents},
        {"ansi.pas.js", Ansi, Utf8(AnsiAsUtf8), AnsiAsUtf8},
        {"utf16.pas.txt", utf16, Utf8(Accents), "\xEF\xBB\xBF" + Accents},
        {".hidden.pas.css", "plain", "plain", "plain"},
    };
    Folder f;
    f.Write("template.info", "[config]\n");
    f.Write("toc.pas.hhc", "toc");
    f.Write("notes.txt", "not a script");
    // A folder whose name looks like a script's: it must be neither loaded as a script nor removed
    // by the save.
    QDir().mkpath(f.tpl + "/folder.pas.d");
    for (const auto& c : cases)
        f.Write(c.file, c.bytes);

    TMlrHtmlBasedTemplate model;
    model.LoadFromIniFile(f.info);
    QStringList names{"toc.pas.hhc"};
    for (const auto& c : cases) {
        names << c.file;
        EXPECT_EQ(model.FScripts.FScripts.value(c.file), c.text) << c.file;
    }
    // The two lists are compared in order, so the expected names are sorted like the keys.
    names.sort();
    EXPECT_EQ(model.FScripts.FScripts.keys(), names) << "files directly in the folder, no folders";

    // Taking a script out of the model is how its file gets deleted: the save removes script files
    // the model no longer holds, and leaves notes.txt, which is not a script, alone.
    model.FScripts.FScripts.remove("toc.pas.hhc");
    model.SaveToIniFile(f.info);
    for (const auto& c : cases)
        EXPECT_EQ(f.Read(c.file), c.saved) << c.file;
    EXPECT_FALSE(f.Has("toc.pas.hhc"));
    EXPECT_EQ(f.Read("notes.txt"), "not a script");
    EXPECT_TRUE(QFileInfo(f.tpl + "/folder.pas.d").isDir());
}

TEST(HtmlBasedTemplateScripts, NamesThatAreNotPlainScriptFileNamesAreRefused)
{
    // Two names step into another folder, one does so with a backslash, one lacks the ".pas."
    // part, one is empty and one holds a zero character that would cut the name short in a C-style
    // file call.
    const QString names[] = {"../up.pas.html", "sub/x.pas.html", "..\\x.pas.html", "index.html", "", QString("a.pas.b") + QChar(0) + "c"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        Folder f;
        f.Write("template.info", "[config]\nextension=htm\n");
        f.Write("a.pas.html", "old");
        TMlrHtmlBasedTemplate model;
        model.LoadFromIniFile(f.info);
        // Valid changes beside the bad name: the new extension and the removal of a.pas.html must
        // not reach the disk either.
        model.FGlobalSettings.FFileExtension = "html";
        model.FScripts.FScripts.remove("a.pas.html");
        model.FScripts.FScripts.insert(name, "text");
        const QStringList before = Listing(f.root);
        const auto error = ErrorOf([&] { model.SaveToIniFile(f.info); });
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains("\"" + name + "\"")) << error->toStdString();
        EXPECT_EQ(Listing(f.root), before);
        // SaveToFolder can be called on its own, so it has to make the same check itself and write
        // nothing.
        EXPECT_THROW(model.FScripts.SaveToFolder(f.tpl), mlr::EFileError);
        EXPECT_EQ(Listing(f.root), before);
    }
}

TEST(HtmlBasedTemplateSave, AFailedWriteLeavesTheDescriptionAndScriptsWhole)
{
    Folder f;
    const QByteArray info = "[config]\nextension=htm\n[var_X]\nname=X\n";
    f.Write("template.info", info);
    f.Write("a.pas.html", "\xEF\xBB\xBF" + Accents);
    f.Write("old.pas.txt", "no longer in the model");
    // A folder where the new script's file is to go: the write fails for root too.
    QDir().mkpath(f.tpl + "/z.pas.html");
    TMlrHtmlBasedTemplate model;
    model.LoadFromIniFile(f.info);
    // The edits of the description are valid, and so is the removal below. What fails is the
    // writing of one script, and neither the description nor the other scripts may change because
    // of it.
    model.FGlobalSettings.FFileExtension = "html";
    model.FVariableList.Item(0).FName = "changed";
    model.FScripts.FScripts.remove("old.pas.txt");
    model.FScripts.FScripts.insert("z.pas.html", "new");
    const auto error = ErrorOf([&] { model.SaveToIniFile(f.info); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains("z.pas.html")) << error->toStdString();
    EXPECT_EQ(f.Read("template.info"), info);
    EXPECT_EQ(f.Read("a.pas.html"), "\xEF\xBB\xBF" + Accents);
    // Scripts missing from the model may not be deleted when the save as a whole fails.
    EXPECT_EQ(f.Read("old.pas.txt"), "no longer in the model");
    EXPECT_TRUE(QFileInfo(f.tpl + "/z.pas.html").isDir());
}

// --- Assets ---------------------------------------------------------------------------------

namespace {

// An empty source asks for a new empty file or, with the folder flag, a new folder; otherwise the
// source is a file to copy in. Paths count from the template folder and start with the assets
// folder.
Action Add(const QString& path, const QString& source, bool folder = false)
{
    Action a{ActionKind::akAddFile, path, folder};
    a.added_FilePath = source;
    return a;
}
Action Delete(const QString& path) { return Action{ActionKind::akDeleteFile, path}; }
Action Move(const QString& path, const QString& to)
{
    Action a{ActionKind::akMoveFile, path};
    a.moved_NewPath = to;
    return a;
}
// The new name is given as a whole path like the old one, not as a bare file name.
Action Rename(const QString& path, const QString& to)
{
    Action a{ActionKind::akRenameFile, path};
    a.renamed_NewFileName = to;
    return a;
}
// The second argument is the path of a file whose bytes replace the target's, not the new text
// itself.
Action Update(const QString& path, const QString& content)
{
    Action a{ActionKind::akUpdateFile, path};
    a.updated_ContentPath = content;
    return a;
}

// A template with a few assets, and files beside it for the actions to take in.
struct AssetFolder : Folder {
    // The base class is constructed first, so root is already set when these paths are built from
    // it.
    QString source = root + "/source.css";
    QString content = root + "/update.txt";
    QString missing = root + "/missing.txt";
    // What Assets() gives for the files the constructor writes; keep the two in step, since the
    // expected results are worked out from this list.
    QStringList initial{"css/", "css/img/", "css/img/a.png=png", "css/site.css=body{}", "readme.txt=hello"};
    TMlrHtmlBasedTemplate model;

    AssetFolder()
    {
        Write("template.info", "[config]\nextension=htm\n");
        Write("assets/css/site.css", "body{}");
        Write("assets/css/img/a.png", "png");
        Write("assets/readme.txt", "hello");
        Put(source, "from outside");
        Put(content, "new content");
        // This is where "../../x" leads from the template folder: two levels up from parent/tpl is
        // the root.
        Put(root + "/x", "outside");
        model.LoadFromIniFile(info);
        // Leaves an unsaved change to the description in the model, so a refused save that wrote
        // template.info after all would show in the listing.
        model.FGlobalSettings.FFileExtension = "html";
    }
    QStringList Assets() const { return Listing(tpl + "/assets"); }
};

} // namespace

TEST(HtmlBasedTemplateAssets, ActionsApplyInOrder)
{
    AssetFolder paths; // for the outside paths only
    // The expected result is the initial listing without "removed" and with "added". Order matters
    // in the row of moves: readme.txt first goes into css/img, then that folder moves to img, so
    // the file ends as img/readme.txt. A missing source or target is passed over without an error,
    // and so is an update aimed at a folder.
    const struct {
        const char* name;
        std::vector<Action> actions;
        QStringList added, removed;
    } cases[] = {
        {"add, rename, then delete one file",
         {Add("\\assets\\new.css", paths.source), Rename("\\assets\\new.css", "\\assets\\renamed.css"), Delete("\\assets\\renamed.css")},
         {},
         {}},
        {"add, then rename", {Add("\\assets\\new.css", paths.source), Rename("\\assets\\new.css", "\\assets\\renamed.css")},
         {"renamed.css=from outside"}, {}},
        {"add from a missing source", {Add("\\assets\\none.css", paths.missing)}, {}, {}},
        {"empty adds: a folder with its parents, a file",
         {Add("\\assets\\fonts\\deep\\", "", true), Add("/assets/fonts/deep/empty.txt", "")},
         {"fonts/", "fonts/deep/", "fonts/deep/empty.txt="}, {}},
        {"a folder delete takes its tree", {Delete("\\assets\\css\\")}, {}, {"css/", "css/img/", "css/img/a.png=png", "css/site.css=body{}"}},
        {"moves of a file and of a folder",
         {Move("\\assets\\readme.txt", "\\assets\\css\\img\\readme.txt"), Move("\\assets\\css\\img\\", "\\assets\\img\\")},
         {"img/", "img/a.png=png", "img/readme.txt=hello"}, {"css/img/", "css/img/a.png=png", "readme.txt=hello"}},
        {"update only when both files exist",
         {Update("\\assets\\readme.txt", paths.content), Update("\\assets\\none.txt", paths.content),
          Update("\\assets\\css\\site.css", paths.missing), Update("\\assets\\css\\", paths.content)},
         {"readme.txt=new content"}, {"readme.txt=hello"}},
        {"missing targets", {Delete("\\assets\\none"), Move("\\assets\\none", "\\assets\\x"), Rename("\\assets\\none\\", "\\assets\\y\\")},
         {}, {}},
        {"forward slashes without a leading delimiter", {Rename("assets/readme.txt", "assets/read.txt")}, {"read.txt=hello"},
         {"readme.txt=hello"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The actions change the disk, so every case starts from a fresh folder. The outside files
        // still belong to "paths", which outlives the loop.
        AssetFolder f;
        f.model.FAssets.FActionList = c.actions;
        f.model.SaveToIniFile(f.info);
        QStringList expected = f.initial;
        for (const QString& r : c.removed)
            expected.removeAll(r);
        expected += c.added;
        expected.sort();
        EXPECT_EQ(f.Assets(), expected);
        EXPECT_TRUE(f.model.FAssets.FActionList.empty()) << "applied actions leave the queue";
        // An add copies its source and an update reads from its own file; the source outside must
        // remain as it was.
        EXPECT_EQ(mlrtest::ReadFile(paths.source), "from outside");
    }
}

TEST(HtmlBasedTemplateAssets, AFailingActionRaisesAndKeepsTheEarlierOnes)
{
    // The failing action is built by a function because the path of the source is known only once
    // the case has its folder.
    const struct {
        const char* name;
        std::function<Action(const AssetFolder&)> failing;
    } cases[] = {
        {"a copy onto an existing file", [](const AssetFolder& f) { return Add("\\assets\\css\\site.css", f.source); }},
        {"a new empty file over an existing one", [](const AssetFolder&) { return Add("\\assets\\css\\site.css", ""); }},
        {"a move onto an existing file", [](const AssetFolder&) { return Move("\\assets\\readme.txt", "\\assets\\css\\site.css"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AssetFolder f;
        // One action that works, one that fails and one that must not be reached. The first leaves
        // the queue when it is done, so 3 - 1 = 2 remain.
        f.model.FAssets.FActionList = {Add("\\assets\\made\\", "", true), c.failing(f), Delete("\\assets\\readme.txt")};
        const auto error = ErrorOf([&] { f.model.SaveToIniFile(f.info); });
        ASSERT_TRUE(error);
        // The message gives the full path on disk of the file in the way, not the path as written
        // in the action.
        EXPECT_TRUE(error->contains(f.tpl + "/assets/css/site.css")) << error->toStdString();
        EXPECT_TRUE(QFileInfo(f.tpl + "/assets/made").isDir()) << "the action before stays applied";
        EXPECT_EQ(f.Read("assets/css/site.css"), "body{}");
        EXPECT_EQ(f.Read("assets/readme.txt"), "hello") << "nothing after the failure";
        EXPECT_EQ(f.model.FAssets.FActionList.size(), 2u) << "the failed action and the rest stay queued";
        EXPECT_THROW(f.model.FAssets.SaveToFolder(f.tpl), mlr::EFileError) << "saving again goes on from the failed one";
    }
}

TEST(HtmlBasedTemplateAssets, PlacesOutsideTheAssetsFolderAreRefused)
{
    // These paths are refused for where they lead, before the first action runs. The last row
    // shows the difference from a failure during the work: its good first action must leave no
    // trace, because the whole queue is checked beforehand.
    const struct {
        const char* name;
        std::function<std::vector<Action>(const AssetFolder&)> actions;
        std::function<QString(const AssetFolder&)> named;
    } cases[] = {
        {"a path up and out", [](auto&) { return std::vector{Delete("../../x")}; }, [](auto&) { return QString("../../x"); }},
        {"a path through assets and out", [](auto&) { return std::vector{Delete("\\assets\\..\\..\\..\\x")}; },
         [](auto&) { return QString("\\assets\\..\\..\\..\\x"); }},
        {"an absolute new place", [](auto& f) { return std::vector{Move("\\assets\\readme.txt", f.root + "/moved.txt")}; },
         [](auto& f) { return f.root + "/moved.txt"; }},
        {"a rename up", [](auto&) { return std::vector{Rename("\\assets\\readme.txt", "../x")}; }, [](auto&) { return QString("../x"); }},
        {"the assets folder itself", [](auto&) { return std::vector{Delete("\\assets\\")}; }, [](auto&) { return QString("\\assets\\"); }},
        {"another folder of the template", [](auto&) { return std::vector{Delete("\\scripts\\")}; }, [](auto&) { return QString("\\scripts\\"); }},
        {"through a link out of the folder", [](auto&) { return std::vector{Delete("\\assets\\out\\x")}; },
         [](auto&) { return QString("\\assets\\out\\x"); }},
        {"a good action before a bad one", [](auto&) { return std::vector{Add("\\assets\\made\\", "", true), Rename("\\assets\\readme.txt", "../x")}; },
         [](auto&) { return QString("../x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AssetFolder f;
        // The link leads to the temporary root, where a file "x" really exists. As text,
        // \assets\out\x stays inside the assets folder; resolving the link is what reveals that it
        // does not.
        ASSERT_TRUE(QFile::link(f.root, f.tpl + "/assets/out"));
        f.Write("scripts/keep.txt", "keep");
        f.model.FAssets.FActionList = c.actions(f);
        const QStringList before = Listing(f.root);
        const auto error = ErrorOf([&] { f.model.SaveToIniFile(f.info); });
        ASSERT_TRUE(error);
        // The message quotes the path just as the action gave it, so the entry can be found in the
        // queue.
        EXPECT_TRUE(error->contains("\"" + c.named(f) + "\"")) << error->toStdString();
        EXPECT_EQ(Listing(f.root), before);
        // The direct call has to check for itself as well, without help from SaveToIniFile.
        EXPECT_THROW(f.model.FAssets.SaveToFolder(f.tpl), mlr::EFileError);
        EXPECT_EQ(Listing(f.root), before);
    }
}

TEST(HtmlBasedTemplateAssets, NothingHappensWithoutTheTemplateFolder)
{
    AssetFolder f;
    f.model.FAssets.FActionList = {Add("\\assets\\made\\", "", true)};
    const QStringList before = Listing(f.root);
    // A missing template folder is no error: the call returns and creates neither the folder nor
    // what the action asks for.
    f.model.FAssets.SaveToFolder(f.root + "/absent");
    EXPECT_EQ(Listing(f.root), before);
}

// --- Copies ---------------------------------------------------------------------------------

TEST(HtmlBasedTemplateAssign, DeepCopyWithoutTheAssetQueue)
{
    AssetFolder f;
    f.Write("a.pas.html", "\xEF\xBB\xBF" "script");
    f.Write("template.info", "[config]\nextension=htm\n[var_X]\nname=X\nkind=enum\nvalues=a|b\n");
    // The constructor has already loaded the model once, before these two files were written.
    // Loading again takes them in and also puts the extension back from "html" to "htm", which the
    // copy is checked for below.
    f.model.LoadFromIniFile(f.info);
    f.model.FAssets.FActionList = {Delete("\\assets\\readme.txt")};

    TMlrHtmlBasedTemplate copy;
    // The target has a queue of its own that differs from the source's, so the test can tell
    // whether Assign took over the other queue, emptied this one or left it alone.
    copy.FAssets.FActionList = {Delete("\\assets\\css\\")};
    copy.Assign(f.model);
    // The source is changed after the copy; anything the two still shared would show the new
    // values in the copy.
    f.model.FVariableList.Item(0).FName = "changed";
    f.model.FVariableList.Add("Y");
    f.model.FScripts.FScripts["a.pas.html"] = "changed";
    f.model.FGlobalSettings.FFileExtension = "changed";

    ASSERT_EQ(copy.FVariableList.Count(), 1);
    EXPECT_EQ(copy.FVariableList.Item(0).FName, "X");
    EXPECT_EQ(copy.FVariableList.Item(0).FEnumValues, (QStringList{"a", "b"}));
    EXPECT_EQ(copy.FScripts.FScripts.value("a.pas.html"), "script");
    EXPECT_TRUE(copy.FScripts.FByteOrderMarks.contains("a.pas.html"));
    EXPECT_EQ(copy.FGlobalSettings.FFileExtension, "htm");
    ASSERT_EQ(copy.FAssets.FActionList.size(), 1u) << "the assets copy nothing of their own";
    EXPECT_EQ(copy.FAssets.FActionList.front().path, "\\assets\\css\\");

    // Unlike Assign, Reset reaches the assets too: the queue and the tree are emptied with the
    // rest.
    copy.Reset();
    EXPECT_EQ(copy.FVariableList.Count(), 0);
    EXPECT_TRUE(copy.FScripts.FScripts.isEmpty() && copy.FScripts.FByteOrderMarks.isEmpty());
    EXPECT_TRUE(copy.FAssets.FActionList.empty() && copy.FAssets.FFileTree.empty());
    EXPECT_EQ(copy.FGlobalSettings.FFileExtension, "");

    TMlrHtmlBasedTemplateVariable v("Keep");
    v.Assign(f.model.FVariableList.Item(0));
    v.Reset();
    EXPECT_EQ(v.FId, "X") << "Assign takes the id, Reset keeps it";
    EXPECT_TRUE(v.FName.isEmpty() && v.FEnumValues.isEmpty() && v.FKind == Kind::vkString);
}

} // namespace htmltemplates
