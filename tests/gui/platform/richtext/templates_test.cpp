// Style templates: the built-in set, the INI form, and applying or changing templates.
#include "libs/platform/richtext/RichTextFormats.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace mlr::richtext;
using mlr::ini::IniFile;

namespace {

// Throws on an unknown name, so a mistyped template stops the test with that name in the message
// instead of dereferencing null.
const StyleTemplate& Named(const StyleTemplateSet& set, const QString& name)
{
    const StyleTemplate* t = set.FindByName(name);
    if (!t)
        throw std::runtime_error(name.toStdString());
    return *t;
}

// A template that defines every property with a value other than the default.
StyleTemplate EveryProperty()
{
    StyleTemplate t;
    // The "=", ";" and "%s" in the name have a meaning in INI files or in Python's interpolation,
    // so the name has to survive writing and reading unharmed.
    t.name = QStringLiteral("Every = property; %s");
    t.kind = TemplateKind::Paragraph;
    t.parentName = QStringLiteral("Normal");
    t.nextName = QStringLiteral("heading 2");
    t.quickAccess = true;
    t.text.fontFamily = QStringLiteral("DejaVu Sans Mono");
    t.text.sizeHalfPoints = 27;
    t.text.bold = t.text.italic = t.text.underline = t.text.strike = t.text.hidden = true;
    // An absent colour is a value of its own. It is written as "none", which the Python test below
    // reads back.
    t.text.textColor = std::nullopt;
    t.text.backColor = 0x00FF7F;
    t.text.vshift = VShift::Subscript;
    t.para.alignment = ParaAlignment::Justify;
    t.para.leftIndent = 10;
    t.para.rightIndent = 11;
    t.para.firstIndent = -12;
    t.para.spaceBefore = 13;
    t.para.spaceAfter = 14;
    t.para.lineSpacingPercent = 115;
    t.para.backColor = 0x123456;
    // In INI form this becomes "3,none,4,1,2,3,4,1010": the four flags at the end are joined into
    // one field.
    t.para.border = {3, std::nullopt, BorderStyle::Dashed, 1, 2, 3, 4, true, false, true, false};
    // One tab has a leader and one has none. They are written as "50:2:46;90:3:0", where 46 is the
    // character code of "." and 0 stands for the empty leader.
    t.para.tabs = {{50, TabAlignment::Center, QStringLiteral(".")}, {90, TabAlignment::Decimal, {}}};
    t.para.keepWithNext = t.para.keepLinesTogether = true;
    t.para.outlineLevel = 7;
    // Setting a value does not mark it as defined, so each property number below kPropCount is
    // defined explicitly here.
    for (int p = 0; p < kPropCount; ++p)
        t.Define(static_cast<RichProp>(p));
    return t;
}

// Goes through the text form instead of handing over the IniFile, so that quoting and parsing are
// covered along with the keys.
StyleTemplateSet ReadBack(const StyleTemplateSet& set, const QString& section)
{
    IniFile out;
    set.WriteIni(out, section);
    IniFile in;
    in.SetText(out.ToText());
    StyleTemplateSet back;
    back.ReadIni(in, section);
    return back;
}

} // namespace

TEST(RichStyleTemplates, BuiltInSetHoldsTheStandardTemplatesInOrder)
{
    QStringList expected{"Normal", "Normal Indent", "No Spacing"};
    for (int n = 1; n <= 9; ++n)
        expected << QStringLiteral("heading %1").arg(n);
    expected << QStringList{"List Paragraph",    "Hyperlink",         "Title",           "Subtitle",
                            "Emphasis",          "Subtle Emphasis",   "Intense Emphasis", "Strong",
                            "Quote",             "Intense Quote",     "Subtle Reference", "Intense Reference",
                            "Block Text",        "HTML Variable",     "HTML Code",        "HTML Acronym",
                            "HTML Definition",   "HTML Keyboard",     "HTML Sample",      "HTML Typewriter",
                            "HTML Preformatted", "HTML Cite",         "header",           "footer",
                            "page number",       "caption",           "endnote reference", "footnote reference",
                            "endnote text",      "footnote text",     "Sidenote Reference", "Sidenote Text"};
    // Checks the list typed in above: 3 names, 9 headings and 32 further names.
    ASSERT_EQ(expected.size(), 44);

    const StyleTemplateSet set = StyleTemplateSet::BuiltIn();
    QStringList names;
    for (const StyleTemplate& t : set.Items()) {
        // names.size() is the index of the current template because its name is appended only
        // afterwards, so ids must run from 0 without gaps.
        EXPECT_EQ(t.id, names.size()) << t.name.toStdString();
        names << t.name;
    }
    EXPECT_EQ(names, expected);

    for (int n = 1; n <= 9; ++n) {
        const StyleTemplate& h = Named(set, QStringLiteral("heading %1").arg(n));
        EXPECT_EQ(h.para.outlineLevel, n);
        EXPECT_TRUE(h.definedProps & PropBit(RichProp::OutlineLevel));
        EXPECT_EQ(h.parentName, "Normal");
        EXPECT_EQ(h.nextName, "Normal");
    }
    EXPECT_EQ(Named(set, "Hyperlink").kind, TemplateKind::Text);
    EXPECT_EQ(Named(set, "Normal").kind, TemplateKind::Both);
    EXPECT_TRUE(Named(set, "Normal").parentName.isEmpty());
    // A text template may not define paragraph properties. Templates of the other kinds pass
    // without a check.
    for (const StyleTemplate& t : set.Items())
        EXPECT_TRUE(t.kind != TemplateKind::Text || (t.definedProps & kParaProps) == 0) << t.name.toStdString();
}

TEST(RichStyleTemplates, PropertiesComeFromTheParentChain)
{
    StyleTemplateSet set = StyleTemplateSet::BuiltIn();
    const int h1 = Named(set, "heading 1").id;
    // Three outcomes of the walk: the template defines the property itself, a parent does, or
    // nobody in the chain does and the result is null.
    EXPECT_EQ(set.Definer(h1, RichProp::Bold)->name, "heading 1");
    EXPECT_EQ(set.Definer(h1, RichProp::FontFamily)->name, "Normal");
    EXPECT_EQ(set.Definer(h1, RichProp::Tabs), nullptr);

    // A and B name each other as parent and neither defines Bold, so a walk that only stops at a
    // missing parent would run forever. Parents are held by name, which lets A refer to B before B
    // is added.
    StyleTemplate a;
    a.name = "A";
    a.parentName = "B";
    StyleTemplate b;
    b.name = "B";
    b.parentName = "A";
    StyleTemplateSet loop;
    const int id = loop.Add(a);
    loop.Add(b);
    EXPECT_EQ(loop.Definer(id, RichProp::Bold), nullptr) << "a loop of parents ends the walk";
}

TEST(RichStyleTemplates, IniFormReadsBackTheSameSet)
{
    StyleTemplateSet set = StyleTemplateSet::BuiltIn();
    set.Add(EveryProperty());
    const StyleTemplateSet back = ReadBack(set, QStringLiteral("Styles"));
    // Stops the test on a different count, because the loop below indexes both sets with the same
    // i.
    ASSERT_EQ(back.Count(), set.Count());
    for (int i = 0; i < set.Count(); ++i)
        EXPECT_EQ(back.Items()[i], set.Items()[i]) << set.Items()[i].name.toStdString();

    EXPECT_TRUE(ReadBack(StyleTemplateSet{}, QStringLiteral("Styles")).IsEmpty());
}

TEST(RichStyleTemplates, IniReadingSkipsWhatItDoesNotKnow)
{
    IniFile ini;
    // Template0 has one good property, Bold. The rest is an unknown key or a value that must be
    // refused, such as size 0, a colour of five digits, a border with two fields instead of eight,
    // or outline level 10. Template1 has no name, and Template2 claims an id that is already
    // taken.
    ini.SetText(QStringLiteral("[Other]\nCount=1\nTemplate0.Name=Elsewhere\n"
                               "[Styles]\nCount=3\nColour=blue\n"
                               "Template0.Name=Plain\nTemplate0.Kind=text\nTemplate0.Bold=1\nTemplate0.Sparkle=yes\n"
                               "Template0.FontSize=0\nTemplate0.TextColor=#12345\nTemplate0.Border=1,2\n"
                               "Template0.Alignment=4\nTemplate0.VShift=-1\nTemplate0.Tabs=10:9:0\n"
                               "Template0.OutlineLevel=10\nTemplate0.LineSpacing=0\n"
                               "Template1.Kind=both\n"
                               "Template2.Name=Second\nTemplate2.Id=0\nTemplate2.Tabs=\n"));
    StyleTemplateSet set;
    // The section is asked for in lower case although the text says "[Styles]", so section names
    // match regardless of case.
    set.ReadIni(ini, QStringLiteral("styles"));
    ASSERT_EQ(set.Count(), 2) << "a template without a name is skipped";
    const StyleTemplate& plain = set.Items()[0];
    EXPECT_EQ(plain.name, "Plain");
    EXPECT_EQ(plain.kind, TemplateKind::Text);
    EXPECT_EQ(plain.definedProps, PropBit(RichProp::Bold)) << "values that don't parse stay undefined";
    EXPECT_TRUE(plain.text.bold);
    EXPECT_EQ(plain.id, 0);
    const StyleTemplate& second = set.Items()[1];
    // Plain got id 0 on being added, so the 0 that Second asks for is no longer free.
    EXPECT_EQ(second.id, 1) << "a taken id is replaced";
    EXPECT_EQ(second.definedProps, PropBit(RichProp::Tabs)) << "an empty tab list is a defined one";

    // Reading replaces the contents of the set, so a missing section leaves it empty rather than
    // keeping the two templates from before.
    set.ReadIni(ini, QStringLiteral("Missing"));
    EXPECT_TRUE(set.IsEmpty());

    // Count is huge, so reading must not step through each index up to it. Index 7 is found
    // although its key is in lower case and comes before index 0. "Template00" is not another
    // spelling of Template0, and -1 and 2000000001 lie outside the range 0 to Count - 1.
    ini.SetText(QStringLiteral("[Styles]\nCount=2000000000\ntemplate7.name=Later\nTemplate0.Name=First\n"
                               "Template00.Name=Again\nTemplate-1.Name=Minus\nTemplate2000000001.Name=Beyond\n"));
    set.ReadIni(ini, QStringLiteral("Styles"));
    ASSERT_EQ(set.Count(), 2);
    EXPECT_EQ(set.Items()[0].name, "First") << "templates come in index order";
    EXPECT_EQ(set.Items()[1].name, "Later");
}

TEST(RichStyleTemplates, AddingReplacesTakenOrNegativeIds)
{
    StyleTemplateSet ids;
    StyleTemplate t;
    // Each row builds on the ids taken by the rows before it. 5 is free and kept; -1 gets the
    // highest id plus one, 6; the second 5 is taken and becomes 7. Once INT_MAX is in use, highest
    // plus one would overflow, so the last two rows get the lowest free ids, 0 and 1.
    const struct {
        int wanted;
        int got;
    } adds[] = {{5, 5}, {-1, 6}, {5, 7}, {INT_MAX, INT_MAX}, {-1, 0}, {INT_MAX, 1}};
    for (const auto& a : adds) {
        t.id = a.wanted;
        EXPECT_EQ(ids.Add(t), a.got) << a.wanted;
    }
}

TEST(RichStyleTemplates, StyleFileReadsBackAndPythonConfigparserReadsIt)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("default.mls");
    StyleTemplateSet set = StyleTemplateSet::BuiltIn();
    // Added after the 44 built-in templates, so it is written as Template44, the index the script
    // uses.
    set.Add(EveryProperty());
    set.SaveToFile(path);
    StyleTemplateSet loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded, set);
    // Loading a file that does not exist empties the set, so the templates loaded before must be
    // gone.
    loaded.LoadFromFile(QDir(dir.path()).filePath("missing.mls"));
    EXPECT_TRUE(loaded.IsEmpty());

    // configparser lowercases keys unless optionxform is replaced, and with interpolation on it
    // would choke on the "%s" in the last name. The script prints the count, then one name per
    // line, then a line of selected values.
    const auto py = mlrtest::RunProgram("python3", {"-c", R"(
import configparser, sys
c = configparser.RawConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding='utf-8')
s = c['Styles']
n = int(s['Count'])
print(n)
for i in range(n):
    print(s['Template%d.Name' % i])
print(s['Template7.OutlineLevel'], s['Template44.Border'], s['Template44.Tabs'], s['Template44.TextColor'])
)",
                                                  path});
    ASSERT_TRUE(py.finished);
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    QStringList lines = QString::fromUtf8(py.out).split('\n', Qt::SkipEmptyParts);
    // One line for the count, 45 names and one line of values. The two takes below leave only the
    // names, so that lines[i] belongs to template i.
    ASSERT_EQ(lines.size(), 47);
    EXPECT_EQ(lines.takeFirst().toStdString(), "45");
    // The leading 5 is the outline level of Template7: three templates come before heading 1, so
    // index 7 is heading 5.
    EXPECT_EQ(lines.takeLast().toStdString(), "5 3,none,4,1,2,3,4,1010 50:2:46;90:3:0 none");
    for (int i = 0; i < set.Count(); ++i)
        EXPECT_EQ(lines[i].toStdString(), set.Items()[i].name.toStdString());
}

namespace {

// A "Normal" paragraph "plain bold" whose second word was made bold by the user.
struct NormalParagraph {
    RichStyle style;
    QTextDocument doc;
    NormalParagraph()
    {
        // The templates must be in place before the lookup of "Normal" below, which throws on a
        // set without it.
        style.AssignStyleTemplates(StyleTemplateSet::BuiltIn());
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("plain bold"), CharFormatOf(style, 0));
        c.select(QTextCursor::Document);
        ApplyStyleTemplate(style, c, Named(style.StyleTemplates(), "Normal").id);
        QTextCursor word(&doc);
        // "plain " takes positions 0 to 5, so the selection from 6 to 10 covers exactly "bold".
        word.setPosition(6);
        word.setPosition(10, QTextCursor::KeepAnchor);
        // Goes through the style conversion rather than setting a font weight on the cursor,
        // because the conversion is what marks bold as a local change. The handler ignores its
        // value, hence the 0.
        ApplyStyleConversion(style, word, [](TextStyle& s, int) { s.bold = true; }, 0);
    }
    // QTextCursor::charFormat() describes the character before the cursor, so the cursor is placed
    // one past pos. The const_cast is needed because QTextCursor takes a non-const document;
    // nothing is changed through it.
    QTextCharFormat At(int pos) const
    {
        QTextCursor c(const_cast<QTextDocument*>(&doc));
        c.setPosition(pos + 1);
        return c.charFormat();
    }
    // The format in the document leads to a style number and the number to a table entry, so this
    // shows what the tables say, while At shows what Qt displays.
    const TextStyle& TextAt(int pos) const { return style.Text(TextStyleNoOf(style, At(pos))); }
    const ParaStyle& Para() const { return style.Para(ParaStyleNoOf(style, doc.begin().blockFormat())); }
};

} // namespace

TEST(RichStyleTemplates, ApplyingATemplateKeepsOrDropsLocalChangesByKind)
{
    NormalParagraph d;
    // Normal is the first built-in template and therefore has id 0.
    EXPECT_EQ(d.TextAt(0).paraStyleTemplateId, 0);
    EXPECT_TRUE(d.TextAt(6).bold);
    EXPECT_EQ(d.TextAt(6).localProps, PropBit(RichProp::Bold));

    QTextCursor all(&d.doc);
    all.select(QTextCursor::Document);
    ApplyStyleTemplate(d.style, all, Named(d.style.StyleTemplates(), "heading 2").id);
    EXPECT_EQ(d.Para().outlineLevel, 2);
    // The level is checked twice, in the style table and as Qt's own heading level on the block,
    // since both have to follow the template.
    EXPECT_EQ(d.doc.begin().blockFormat().headingLevel(), 2);
    EXPECT_EQ(d.TextAt(0).sizeHalfPoints, 28);
    EXPECT_TRUE(d.TextAt(0).bold) << "heading 2 is bold";
    // Sizes are kept in half points: 28 in the table is 14 points in the Qt format.
    EXPECT_DOUBLE_EQ(d.At(0).fontPointSize(), 14.0);

    QTextCursor word(&d.doc);
    word.setPosition(0);
    // Selects "plain" only, so the second word must stay untouched by Emphasis.
    word.setPosition(5, QTextCursor::KeepAnchor);
    ApplyStyleTemplate(d.style, word, Named(d.style.StyleTemplates(), "Emphasis").id);
    EXPECT_TRUE(d.TextAt(0).italic);
    EXPECT_TRUE(d.TextAt(0).bold) << "what Emphasis doesn't define still comes from the paragraph";
    EXPECT_FALSE(d.TextAt(6).italic);
}

TEST(RichStyleTemplates, EmptyParagraphsTypeWithTheirTemplate)
{
    NormalParagraph d;
    QTextCursor end(&d.doc);
    end.movePosition(QTextCursor::End);
    // Two blocks are added at the end, giving empty blocks 1 and 2 after the text in block 0.
    end.insertBlock();
    end.insertBlock();
    QTextCursor all(&d.doc);
    all.select(QTextCursor::Document);
    ApplyStyleTemplate(d.style, all, Named(d.style.StyleTemplates(), "heading 1").id);
    for (int block : {1, 2}) {
        QTextCursor c(d.doc.findBlockByNumber(block));
        // An empty block has no character to carry the format, so applying the template must also
        // set the format that the next typed text will use.
        EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 16.0) << block;
        EXPECT_EQ(d.style.Text(TextStyleNoOf(d.style, c.charFormat())).paraStyleTemplateId,
                  Named(d.style.StyleTemplates(), "heading 1").id);
    }

    // This cursor has no selection. The paragraph around it is the target all the same.
    QTextCursor caret(d.doc.findBlockByNumber(2));
    const int before = ParaStyleNoOf(d.style, caret.blockFormat());
    ApplyStyleTemplate(d.style, caret, 1000);
    EXPECT_EQ(ParaStyleNoOf(d.style, caret.blockFormat()), before) << "an unknown template changes nothing";
    ApplyStyleTemplate(d.style, caret, Named(d.style.StyleTemplates(), "Normal").id);
    EXPECT_EQ(d.Para().outlineLevel, 1) << "a caret changes its own paragraph only";
    EXPECT_EQ(caret.blockFormat().headingLevel(), 0);
    // Typing proves that the new format is really used: the inserted character sits just before
    // the caret and has Normal's 10 points, no longer heading 1's 16.
    caret.insertText(QStringLiteral("x"));
    EXPECT_DOUBLE_EQ(d.At(caret.position() - 1).fontPointSize(), 10.0);
}

TEST(RichStyleTemplates, ChangeStyleTemplatesKeepsLocalChanges)
{
    NormalParagraph d;
    // The new set has other ids (a template in front) and a new Normal font.
    StyleTemplateSet changed;
    StyleTemplate extra;
    extra.name = "Extra";
    changed.Add(extra);
    const StyleTemplateSet builtIn = StyleTemplateSet::BuiltIn();
    // Iterates by value, so that the font, spacing and id can be altered without touching the
    // built-in set.
    for (StyleTemplate t : builtIn.Items()) {
        if (t.name == "Normal") {
            t.text.fontFamily = "Times New Roman";
            t.para.spaceAfter = 10;
        }
        // A negative id makes Add hand out a fresh one. The ids in the existing styles then no
        // longer fit, and templates have to be matched by name.
        t.id = -1;
        changed.Add(t);
    }
    // The order matters: the first call rewrites the style entries behind the numbers already used
    // in the document, and the second brings the document's Qt formats in line with them.
    d.style.ChangeStyleTemplates(changed);
    RefreshFormats(d.style, d.doc);

    // Position 0 lies in the untouched word and 6 in the one made bold by hand. Both must take the
    // new font, and only the second may stay bold.
    const struct {
        int pos;
        bool bold;
    } runs[] = {{0, false}, {6, true}};
    for (const auto& r : runs) {
        EXPECT_EQ(d.TextAt(r.pos).fontFamily, "Times New Roman") << r.pos;
        EXPECT_EQ(d.At(r.pos).fontFamilies().toStringList(), QStringList{"Times New Roman"}) << r.pos;
        EXPECT_EQ(d.TextAt(r.pos).bold, r.bold) << r.pos;
        EXPECT_EQ(d.At(r.pos).fontWeight(), r.bold ? QFont::Bold : QFont::Normal) << r.pos;
        EXPECT_EQ(d.TextAt(r.pos).paraStyleTemplateId, Named(changed, "Normal").id) << r.pos;
    }
    EXPECT_EQ(d.Para().spaceAfter, 10);
    EXPECT_EQ(d.doc.begin().blockFormat().bottomMargin(), 10);

    // A set without Normal leaves the runs without template: defaults, local bold kept.
    StyleTemplateSet none;
    none.Add(extra);
    // RefreshFormats is not called this time, so the checks below look only at the style entries,
    // reached through the unchanged numbers in the document.
    d.style.ChangeStyleTemplates(none);
    EXPECT_EQ(d.TextAt(6).paraStyleTemplateId, -1);
    EXPECT_EQ(d.TextAt(6).fontFamily, "Arial");
    // Bold survives because it is marked in localProps; the font and the paragraph spacing came
    // from Normal and fall back to the defaults.
    EXPECT_TRUE(d.TextAt(6).bold);
    EXPECT_EQ(d.Para().spaceAfter, 0);
}
