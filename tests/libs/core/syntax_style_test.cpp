// The syntax style files: attributes in the highlighter's order, a hand-written file read
// key by key, and the writer's file as Python's configparser reads it, replaced whole or
// not at all.
#include "libs/core/MlrSyntaxStyle.h"
#include "libs/common/MlrException.h"
#include "tests/support/ConfigParser.h"
#include "tests/support/RefusingWrites.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks TMlrSyntaxStyle from the attribute names it derives for a language's elements to the INI
// files it loads and saves. Tests that load a file start from Cpp(), so a key the file leaves out
// shows as an unchanged built-in value. Input files go to disk through Write, which truncates and
// closes the file before the style opens it; a saved one is read back by the class itself and by
// Python. In these files a colour is a number with red in its lowest byte, and Style is a sum of
// bits.
void Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// The C/C++ highlighter with its built-in colours.
TMlrSyntaxStyle Cpp() { return TMlrSyntaxStyle("C++", mlr::highlight::Elements("cpp.lang")); }

} // namespace

TEST(SyntaxStyle, AttributesKeepTheHighlightersOrder)
{
    const QStringList names = Cpp().AttributeNames();
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.mid(0, 3), QStringList({"Identifier", "Comment", "Reserved Word"}));
    EXPECT_TRUE(names.contains("Label"));
    // Each attribute once, though several elements share it.
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());
}

// Elements name attributes by language; one no table knows is named after itself, and a
// style without attributes colours nothing.
TEST(SyntaxStyle, ElementsTakeTheirLanguagesAttributeNames)
{
    // The same element can differ by language: keyword is Reserved Word in C++, Tag in HTML and
    // Command in LaTeX. The last row is the unknown one, whose name is made from predef_thing by
    // turning the underscore into a blank and raising the first letter.
    const struct { const char* language; const char* element; const char* attribute; } cases[] = {
        {"C++", "keyword", "Reserved Word"},   {"C++", "normal", "Identifier"},  {"C++", "todo", "Comment"},
        {"C++", "cbracket", "Symbol"},          {"HTML", "keyword", "Tag"},        {"HTML", "type", "Attribute Name"},
        {"HTML", "string", "Attribute Value"},  {"HTML", "normal", "Text"},        {"HTML", "number", "Number"},
        {"XML", "preproc", "Entity and Declaration"}, {"JSON", "keyquote", "Key"}, {"LaTeX", "keyword", "Command"},
        {"Diff", "newfile", "Added Line"},      {"Python", "keyword", "Reserved Word"},
        {"C++", "predef_thing", "Predef thing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMlrSyntaxStyle::AttributeName(c.language, c.element), c.attribute) << c.language << " " << c.element;
    // The names follow the order of the elements given, so Attribute Name, from type, comes last.
    // An element left out, such as comment, falls back to the attribute of normal.
    const TMlrSyntaxStyle html("HTML", {"normal", "keyword", "string", "type"});
    EXPECT_EQ(html.AttributeNames(), QStringList({"Text", "Tag", "Attribute Value", "Attribute Name"}));
    EXPECT_EQ(html.AttributeFor("keyword"), "Tag");
    EXPECT_EQ(html.AttributeFor("comment"), "Text") << "not in the definition: plain";
    EXPECT_TRUE(TMlrSyntaxStyle().AttributeNames().isEmpty());
}

// Sections and keys without regard to case, "$" hexadecimal, a leading zero read as
// decimal; keys the file doesn't name and unknown sections change nothing.
TEST(SyntaxStyle, HandWrittenFileChangesOnlyTheKeysItNames)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("C++.ini");
    // 255 is $0000FF, red in the lowest byte, hence QColor(255, 0, 0). 536870911 is the number for
    // no colour and loads as an invalid QColor. A value that isn't a number, like oops, leaves the
    // built-in colour, just as a missing key does.
    Write(file, "; by hand\n[reserved word]\nforeground=255\n\n[Comment]\nStyle=010\n[String]\nBackground=$00FF00\n"
                "Foreground=536870911\n[Nonsense]\nStyle=1\n[Number]\nForeground=oops\n");
    // An untouched second style to compare with, so the test doesn't depend on the actual built-in
    // colours.
    const TMlrSyntaxStyle builtIn = Cpp();
    TMlrSyntaxStyle style = Cpp();
    style.LoadFromFile(file);
    const TMlrSyntaxAttribute& reserved = style.Attribute("Reserved Word");
    EXPECT_EQ(reserved.Foreground, QColor(255, 0, 0));
    EXPECT_EQ(reserved.Bold, builtIn.Attribute("Reserved Word").Bold);
    const TMlrSyntaxAttribute& comment = style.Attribute("Comment");
    EXPECT_EQ(comment.Foreground, builtIn.Attribute("Comment").Foreground);
    // 10 = 2 + 8.
    EXPECT_FALSE(comment.Bold);
    EXPECT_TRUE(comment.Italic);
    EXPECT_FALSE(comment.Underline);
    EXPECT_TRUE(comment.StrikeOut);
    EXPECT_EQ(style.Attribute("String").Background, QColor(0, 0xFF, 0));
    EXPECT_FALSE(style.Attribute("String").Foreground.isValid());
    EXPECT_EQ(style.Attribute("Number").Foreground, builtIn.Attribute("Number").Foreground);
}

TEST(SyntaxStyle, UnreadableFilesRaise)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("folder.ini"));
    Write(dir.filePath("latin1.ini"), "[Comment]\nForeground=1 \xE9\n");
    // A directory can't be read as a file, and \xE9 before a line end isn't valid UTF-8; both have
    // to raise as a missing file does.
    for (const char* name : {"folder.ini", "missing.ini", "latin1.ini"}) {
        TMlrSyntaxStyle style = Cpp();
        EXPECT_THROW(style.LoadFromFile(dir.filePath(name)), mlr::EFileError) << name;
    }
}

// configparser sees every attribute with its three keys; "Reserved Word" keeps its blank.
TEST(SyntaxStyle, WrittenFileReadsBackAndInPython)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("C++.ini");
    TMlrSyntaxStyle style = Cpp();
    TMlrSyntaxAttribute a = style.Attribute("Comment");
    a.Foreground = QColor(0, 0, 255);
    a.Background = QColor();
    a.Bold = true;
    a.Italic = false;
    a.StrikeOut = true;
    style.SetAttribute("Comment", a);
    style.SaveToFile(file);
    TMlrSyntaxStyle back = Cpp();
    back.LoadFromFile(file);
    EXPECT_EQ(back.Attribute("Comment").Foreground, QColor(0, 0, 255));
    EXPECT_TRUE(back.Attribute("Comment").Bold && back.Attribute("Comment").StrikeOut && !back.Attribute("Comment").Italic);
    const QStringList lines = mlrtest::ConfigParserSections(file);
    // Has to stop the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(lines.size(), style.AttributeNames().size());
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(style.AttributeNames()[i] + "|Background=")) << lines[i].toStdString();
    // Blue is the third byte: 255 * 65536 = 16711680. Style 9 is 1 for bold plus 8 for strike-out,
    // and the invalid background is written as 536870911.
    EXPECT_TRUE(lines.contains("Comment|Background=536870911,Foreground=16711680,Style=9"));
    // An attribute the test didn't touch is written in full too: 8388608 is 128 * 65536, a dark
    // blue, and 1 is bold.
    EXPECT_TRUE(lines.contains("Reserved Word|Background=536870911,Foreground=8388608,Style=1"));
}

// The old file stays as it was when the new one can't be written.
TEST(SyntaxStyle, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("C++.ini");
    Write(file, "[Comment]\nForeground=255\n");
    {
        // Lives only in this block, so that the last check of the test can fail for its path alone
        // and not for refused writes.
        mlrtest::RefusingWrites refusing(dir.path());
        EXPECT_THROW(Cpp().SaveToFile(file), mlr::EFileError);
    }
    EXPECT_EQ(mlrtest::ReadFile(file), "[Comment]\nForeground=255\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"C++.ini"}));
    // A path below a regular file.
    EXPECT_THROW(Cpp().SaveToFile(file + "/Python.ini"), mlr::EFileError);
}

TEST(SyntaxStyle, LoadFromFoldersTakesTheFirstFolderThatHasTheFile)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("user"));
    QDir().mkpath(dir.filePath("system"));
    Write(dir.filePath("system/C++.ini"), "[Comment]\nForeground=255\n");
    Write(dir.filePath("system/SQL.ini"), "[Comment]\nForeground=255\n");
    Write(dir.filePath("user/SQL.ini"), "[Comment]\nForeground=65280\n");
    const QStringList folders = {QString(), dir.filePath("user"), dir.filePath("system")};
    // C++.ini is only in system, giving red; SQL.ini is in both, and user comes first, giving
    // 65280 = 255 * 256, green; Python.ini is in neither, so the built-in colour stays. The style
    // is built as the C++ one throughout, and the language passed decides which file is read.
    const struct { const char* language; QColor comment; } cases[] = {
        {"C++", QColor(255, 0, 0)}, {"SQL", QColor(0, 255, 0)}, {"Python", Cpp().Attribute("Comment").Foreground}};
    for (const auto& c : cases) {
        TMlrSyntaxStyle style = Cpp();
        style.LoadFromFolders(c.language, folders);
        EXPECT_EQ(style.Attribute("Comment").Foreground, c.comment) << c.language;
    }
}
