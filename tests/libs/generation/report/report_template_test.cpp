// The report template model: "template.info" cases loaded and saved, the saved file read
// back with Python's configparser; part documents as bytes; the page geometry.

#include "libs/generation/report/TMlrReportTemplate.h"

#include "libs/core/MlrStringRes.h"
#include "libs/common/MlrException.h"
#include "libs/platform/richtext/RichStyle.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// gtest prints a std::string as readable text when a comparison fails, so the tests compare and
// stream through this.
std::string str(const QString& s) { return s.toStdString(); }

// ASSERT_TRUE leaves only this helper when the open fails, not the test that called it; the test
// goes on with the failure recorded. An existing file is overwritten, but a missing folder isn't
// made. The bytes are on disk on return, because the QFile closes as it goes out of scope.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << str(path);
    f.write(bytes);
}

// Sections of an INI file as Python's configparser reads them (key case kept): section ->
// list of [key, value] in file order.
QJsonObject ReadWithConfigParser(const QString& path)
{
    // optionxform = str keeps the case of the keys, which configparser would otherwise lower.
    // interpolation=None leaves a % in a value alone, and strict=True raises on a section or key
    // written twice, so a saver that duplicates one shows up as a non-zero exit code. read()
    // passes over a missing file in silence, which gives an empty object here.
    const QString code = QStringLiteral(
        "import configparser, json, sys\n"
        "c = configparser.ConfigParser(interpolation=None, strict=True)\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-8')\n"
        "print(json.dumps({s: [[k, v] for k, v in c.items(s)] for s in c.sections()}))\n");
    const auto r = mlrtest::RunProgram(QStringLiteral("python3"), {QStringLiteral("-c"), code, path});
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value. After a
    // failure the caller usually gets an empty object, and its lookups then yield no keys and
    // "<absent>".
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // QJsonObject sorts its own keys, so the order of the sections is lost here. The keys inside a
    // section keep their file order, because the script sends them as an array of pairs instead of
    // an object.
    return QJsonDocument::fromJson(r.out).object();
}

// A section that isn't there gives an empty list, the same as a section without keys.
QStringList Keys(const QJsonObject& sections, const QString& section)
{
    QStringList keys;
    for (const QJsonValue& pair : sections.value(section).toArray())
        keys << pair.toArray().at(0).toString();
    return keys;
}

// A missing section or key gives "<absent>", which differs from the empty string of a key written
// without a value. Expecting "" therefore also checks that the key was written.
QString Value(const QJsonObject& sections, const QString& section, const QString& key)
{
    for (const QJsonValue& pair : sections.value(section).toArray())
        if (pair.toArray().at(0).toString() == key)
            return pair.toArray().at(1).toString();
    return QStringLiteral("<absent>");
}

// Each test gets its own temporary folder and runs with the global screen scale set to 96 pixels
// per inch, so the pixel numbers expected below don't depend on the machine. The scale is shared
// by the whole process and has to be put back afterwards.
class ReportTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the assertion below: gtest calls TearDown even after SetUp fails, and it
        // would then restore the 0 that the field starts with.
        m_savedPpp = mlr::ScreenPixelsPerPoint;
        // 96 pixels over 72 points to the inch is 1.333 pixels per point; a length in inches times
        // 96 is its length in pixels.
        mlr::ScreenPixelsPerPoint = 96.0 / 72.0;
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { mlr::ScreenPixelsPerPoint = m_savedPpp; }

    QString Info() const { return m_dir.filePath(QStringLiteral("template.info")); }
    // The part documents lie beside "template.info" under fixed names; loading and saving get only
    // the path of the INI file and find the parts in its folder.
    QString Part(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    double m_savedPpp = 0;
};

// Compared as a whole list, so a missing, added or moved key fails. The order isn't purely
// alphabetical: PageLeaderCharacter stands before NumberingFormat.
const char* const kFontKeys[] = {"Align",       "BackgroundColor", "Bold",           "BorderBottom",       "BorderColor",
                                 "BorderLeft",  "BorderOffsetBottom", "BorderOffsetLeft", "BorderOffsetRight", "BorderOffsetTop",
                                 "BorderRight", "BorderSize",      "BorderTop",      "Color",              "Font",
                                 "Italic",      "LeftIndent",      "PageLeaderCharacter", "NumberingFormat",    "PageBreakBefore",
                                 "RightIndent", "ShowPageNumber",  "Size",           "SpaceAfter",         "SpaceBefore",
                                 "Underline"};

} // namespace

// Runs one file through the whole cycle: load and check the values in memory, save over the same
// file, check the stored text through Python, then load it once more. The input mixes good, odd
// and bad values, and leaves out [level4] and above so that their defaults show.
TEST_F(ReportTemplateTest, ValuesReadAsWrittenAndComeBackInTheStoredForm)
{
    WriteFile(Info(), "[config]\n"
                      "name=My report\n"
                      "extension=pdf\n"
                      "MarginLeft=12,5\n"
                      "MarginTop=60.25\n"
                      "HeaderFromTop=junk\n"
                      "PageSize=a4\n"
                      "Landscape=1\n"
                      "\n"
                      "[var_TocTitle]\n"
                      "name=Title of the table\n"
                      "kind=string\n"
                      "default=Contents | \"quoted\"\n"
                      "\n"
                      "[level1]\n"
                      "Align=Center\n"
                      "Color=#000\n"
                      "BorderColor=red\n"
                      "Size=20\n"
                      "Bold=1\n"
                      "PageBreakBefore=1\n"
                      "NumberingFormat=n\n"
                      "\n"
                      "[level2]\n"
                      "Align=center\n"
                      "Color=rgb(255,0,0)\n"
                      "BackgroundColor=hsl(120,100%,25%)\n"
                      "Size=abc\n"
                      "\n"
                      "[level3]\n"
                      "Align=justify\n"
                      "Color=00ff00\n"
                      "BackgroundColor=#ffffff\n"
                      "BorderColor=\n"
                      "\n"
                      "[toclevel1]\n"
                      "IndentLeft=20\n"
                      "RightIndent=7\n"
                      "LeaderChar=-\n"
                      "ShowPageNumber=0\n"
                      "\n"
                      "[HeadersAndFooters]\n"
                      "header-FirstAsDefault=0\n");

    TMlrReportTemplate t;
    t.LoadFromIniFile(Info());
    const auto& page = t.PageInfo();
    // A comma is read as the decimal separator, as in "12,5", and so is a dot, as in the next
    // value.
    EXPECT_DOUBLE_EQ(page.MarginLeft(), 12.5);
    EXPECT_DOUBLE_EQ(page.MarginTop(), 60.25);
    EXPECT_DOUBLE_EQ(page.HeaderFromTop(), 40); // junk keeps the default
    EXPECT_TRUE(page.Landscape());
    EXPECT_EQ(str(page.PaperSize()), "a4");

    // The level is the index in the list, which starts at 0, while the section names start at 1:
    // level 0 is [level1].
    struct Expect {
        int level;
        TMlrHorizontalAlignment align;
        TMlrReportColor color, background, border;
    };
    // An empty optional means no colour is set, which comes from a missing key as well as from an
    // empty one ([level3] has "BorderColor="). hsl(120,100%,25%) is pure green at half strength:
    // 0.5 * 255 rounds to 128, or 0x80, hence 0x008000.
    const Expect levels[] = {
        {0, TMlrHorizontalAlignment::hhaLeft, 0x000000, std::nullopt, 0xff0000},        // "Center" is no word
        {1, TMlrHorizontalAlignment::hhaCenter, 0xff0000, 0x008000, std::nullopt},
        {2, TMlrHorizontalAlignment::hhaJustify, 0x000000, 0xffffff, std::nullopt},    // "00ff00" keeps black
    };
    for (const Expect& e : levels) {
        const auto& f = t.FontForLevels().GetFontInfoForItem(e.level);
        EXPECT_EQ(f.Align, e.align) << e.level;
        EXPECT_EQ(f.Color, e.color) << e.level;
        EXPECT_EQ(f.BackgroundColor, e.background) << e.level;
        EXPECT_EQ(f.BorderColor, e.border) << e.level;
    }
    EXPECT_EQ(t.FontForLevels().GetFontInfoForItem(0).Size, 20);
    EXPECT_EQ(t.FontForLevels().GetFontInfoForItem(1).Size, 12); // "abc" keeps the default
    EXPECT_TRUE(t.FontForLevels().GetFontInfoForItem(0).PageBreakBefore);
    // [toclevel1] uses the former names for the left indent and the leader next to the documented
    // RightIndent; both spellings are taken from one section.
    const auto& toc = t.FontForTocLevels().GetFontInfoForItem(0);
    EXPECT_EQ(toc.IndentLeft, 20);
    EXPECT_EQ(toc.IndentRight, 7);
    EXPECT_EQ(str(toc.LeaderChar), "-");
    EXPECT_FALSE(toc.ShowPageNumber);
    // Only the header's first-page switch is in the file; the one for even pages isn't, and stays
    // on.
    EXPECT_FALSE(t.HeadersInfo().FirstPageSameAsDefault());
    EXPECT_TRUE(t.HeadersInfo().EvenPagesSameAsDefault());

    // Saving goes over the file that was loaded, since the checks below need its other content:
    // "name", "extension" and [var_TocTitle] have to survive the rewrite.
    t.SaveToIniFile(Info());
    // The file is read by something other than the model, so that a mistake made alike in loading
    // and saving can't cancel itself out.
    const QJsonObject ini = ReadWithConfigParser(Info());
    // Sections of template discovery stay as they were, in their places; the model's come after.
    QStringList sections = ini.keys();
    ASSERT_TRUE(sections.contains(QStringLiteral("var_TocTitle")));
    EXPECT_EQ(str(Value(ini, QStringLiteral("config"), QStringLiteral("name"))), "My report");
    EXPECT_EQ(str(Value(ini, QStringLiteral("config"), QStringLiteral("extension"))), "pdf");
    EXPECT_EQ(Keys(ini, QStringLiteral("var_TocTitle")), (QStringList{"name", "kind", "default"}));
    // The bar and the quotes come back exactly as written, with no escaping or extra quoting
    // added.
    EXPECT_EQ(str(Value(ini, QStringLiteral("var_TocTitle"), QStringLiteral("default"))), "Contents | \"quoted\"");
    // The page keys in their order, after those the file had first.
    EXPECT_EQ(Keys(ini, QStringLiteral("config")),
              (QStringList{"name", "extension", "MarginLeft", "MarginTop", "HeaderFromTop", "PageSize", "Landscape",
                           "FooterFromBottom", "MarginBottom", "MarginRight", "PageWidth", "PageHeight"}));
    // "12,5" went in with a comma and is stored with a dot. The next line shows that "junk" is
    // replaced in the file by the default that was used in its place.
    EXPECT_EQ(str(Value(ini, QStringLiteral("config"), QStringLiteral("MarginLeft"))), "12.5");
    EXPECT_EQ(str(Value(ini, QStringLiteral("config"), QStringLiteral("HeaderFromTop"))), "40");
    EXPECT_EQ(str(Value(ini, QStringLiteral("config"), QStringLiteral("Landscape"))), "1");
    // A section the model makes holds its keys in the stored order and form.
    QStringList fontKeys;
    for (const char* k : kFontKeys)
        fontKeys << QString::fromLatin1(k);
    // Neither section is in the input, so the key order is the saver's own, without the mixing
    // seen in [config], where keys already in the file keep their places.
    for (const char* s : {"level5", "toclevel9"})
        EXPECT_EQ(Keys(ini, QString::fromLatin1(s)), fontKeys) << s;
    struct Stored {
        const char* section;
        const char* key;
        const char* value;
    };
    // Shows the stored form of each kind of value: colours as six lower-case hex digits, an unset
    // colour as an empty value, switches as 0 or 1. The [level4] rows are defaults, as the input
    // has no such section; [toclevel1] LeftIndent holds the 20 that was read from IndentLeft.
    const Stored stored[] = {
        {"level1", "Align", "left"},           {"level1", "Color", "#000000"},         {"level1", "BorderColor", "#ff0000"},
        {"level1", "BackgroundColor", ""},     {"level1", "Bold", "1"},                {"level1", "Size", "20"},
        {"level2", "Align", "center"},         {"level2", "BackgroundColor", "#008000"}, {"level2", "Color", "#ff0000"},
        {"level3", "BackgroundColor", "#ffffff"}, {"level3", "Color", "#000000"},      {"level3", "Align", "justify"},
        {"level4", "Font", "Arial"},           {"level4", "PageLeaderCharacter", "."},          {"level4", "ShowPageNumber", "1"},
        {"level4", "BorderOffsetTop", "2"},    {"level4", "BorderSize", "1"},          {"level4", "NumberingFormat", ""},
        {"toclevel1", "LeftIndent", "20"},     {"toclevel1", "RightIndent", "7"},      {"toclevel1", "PageLeaderCharacter", "-"},
        {"HeadersAndFooters", "header-EvenAsDefault", "1"}, {"HeadersAndFooters", "header-FirstAsDefault", "0"},
        {"HeadersAndFooters", "footer-EvenAsDefault", "1"}, {"HeadersAndFooters", "footer-FirstAsDefault", "1"},
    };
    for (const Stored& s : stored)
        EXPECT_EQ(str(Value(ini, QString::fromLatin1(s.section), QString::fromLatin1(s.key))), s.value) << s.section << "." << s.key;
    // The former names, read above, are written under the documented ones only.
    for (const char* former : {"IndentLeft", "LeaderChar"})
        EXPECT_FALSE(Keys(ini, QStringLiteral("toclevel1")).contains(QString::fromLatin1(former))) << former;

    // What was saved reads back the same.
    TMlrReportTemplate again;
    again.LoadFromIniFile(Info());
    for (int i = 0; i < 9; ++i) {
        // The colours are optionals, so an unset background, stored as an empty value, must come
        // back unset and not as black.
        EXPECT_EQ(again.FontForLevels().GetFontInfoForItem(i).BackgroundColor, t.FontForLevels().GetFontInfoForItem(i).BackgroundColor);
        EXPECT_EQ(again.FontForLevels().GetFontInfoForItem(i).Color, t.FontForLevels().GetFontInfoForItem(i).Color);
    }
    EXPECT_DOUBLE_EQ(again.PageInfo().MarginLeft(), 12.5);
    // Every part document was written, empty ones too.
    for (const char* name : {"cover.mlc", "header-default.mlc", "header-first.mlc", "header-even.mlc", "footer-default.mlc",
                             "footer-first.mlc", "footer-even.mlc"})
        EXPECT_TRUE(QFile::exists(Part(name))) << name;
}

// A known paper name fixes the size and overrides PageWidth and PageHeight; its case doesn't
// matter. Any other name in the table, such as "A6", "Custom" or an empty one, uses the two given
// sizes, here 5 by 7 inches.
TEST_F(ReportTemplateTest, PaperNamesSelectTheirSizes)
{
    struct Case {
        const char* pageSize;
        double width, height; // inches
    };
    const Case cases[] = {
        {"A4", 8.2677, 11.6929},   {"a4", 8.2677, 11.6929},  {"LETTER", 8.5, 11},     {"Letter", 8.5, 11},
        {"ps11x17", 11, 17},       {"EnvC4", 9.0157, 12.7559}, {"Custom", 5, 7},       {"A6", 5, 7},
        {"", 5, 7},
    };
    // The same file is overwritten for every case, but the model is new each time, so no size
    // carries over from the case before.
    for (const Case& c : cases) {
        WriteFile(Info(), QStringLiteral("[config]\nPageSize=%1\nPageWidth=5\nPageHeight=7\n").arg(QLatin1String(c.pageSize)).toUtf8());
        TMlrReportTemplate t;
        t.LoadFromIniFile(Info());
        // The tolerance is tight enough to pin the inch values themselves: A4 is 8.2677 * 96 =
        // 793.6992 pixels wide, while an exact 210 mm would give about 793.7008 and fail.
        EXPECT_NEAR(t.PageInfo().CalculatedWidth(), c.width * 96, 1e-9) << c.pageSize;
        EXPECT_NEAR(t.PageInfo().CalculatedHeight(), c.height * 96, 1e-9) << c.pageSize;
    }
}

// Checks the pixel geometry of an A4 page with 80 px margins and the header and footer 40 px from
// the edges, and how it follows the setters and Assign.
TEST_F(ReportTemplateTest, DefaultGeometryAtNinetySixPixelsPerInch)
{
    TMlrReportTemplatePageInfo page;
    EXPECT_NEAR(page.CalculatedWidth(), 793.7, 0.05);
    EXPECT_NEAR(page.CalculatedHeight(), 1122.5, 0.05);
    EXPECT_EQ(page.CalculatedDocLeftRounded(), 80);
    EXPECT_EQ(page.CalculatedDocTopRounded(), 80);
    // 793.6992 less two margins of 80 is 633.6992, rounded to 634. The height is 1122.5184 - 160 =
    // 962.5184, rounded to 963.
    EXPECT_EQ(page.CalculatedDocWidthRounded(), 634);
    EXPECT_EQ(page.CalculatedDocHeightRounded(), 963);
    const QRect header = page.CalculatedHeaderRectRounded();
    EXPECT_EQ(header.top(), 40);
    // Top plus height, because QRect::bottom() is one less than that for historical reasons. The
    // header fills the space from its distance down to the top margin, 40 to 80.
    EXPECT_EQ(header.top() + header.height(), 80);
    EXPECT_EQ(header.left(), 80);
    EXPECT_EQ(header.left() + header.width(), 714);
    const QRect footer = page.CalculatedFooterRectRounded();
    // 1122.5184 - 40 = 1082.5184 rounds to 1083, and the lower end is the page's own edge,
    // 1122.5184, rounded to 1123.
    EXPECT_EQ(footer.top(), 1083);
    EXPECT_EQ(footer.top() + footer.height(), 1123);

    // Every setter recalculates: landscape swaps the sides.
    page.SetLandscape(true);
    EXPECT_NEAR(page.CalculatedWidth(), 1122.5, 0.05);
    EXPECT_NEAR(page.CalculatedHeight(), 793.7, 0.05);
    // As all four margins are 80, the body's width and height simply trade places.
    EXPECT_EQ(page.CalculatedDocWidthRounded(), 963);
    EXPECT_EQ(page.CalculatedDocHeightRounded(), 634);
    page.SetLandscape(false);
    page.SetPaperSize(QStringLiteral("Letter"));
    EXPECT_DOUBLE_EQ(page.CalculatedWidth(), 816);
    page.SetFooterFromBottom(60);
    // Letter is 11 inches high, 11 * 96 = 1056 pixels, and the footer starts 60 above that edge.
    EXPECT_EQ(page.CalculatedFooterRectRounded().top(), 1056 - 60);

    // A header reaching below the top margin starts at the margin, with no height; a
    // footer beyond the bottom margin starts at the margin.
    TMlrReportTemplatePageInfo deep;
    // A header at 100 would start 20 px below the margin at 80; it is held at 80 with height 0,
    // not a negative height.
    deep.SetHeaderFromTop(100);
    EXPECT_EQ(deep.CalculatedHeaderRectRounded().top(), 80);
    EXPECT_EQ(deep.CalculatedHeaderRectRounded().height(), 0);
    deep.SetFooterFromBottom(120);
    // 120 from the edge would be 1122.5184 - 120 = 1002.5184, inside the body. The footer is held
    // at the body's end instead, 1122.5184 - 80 = 1042.5184, which rounds to 1043.
    EXPECT_EQ(deep.CalculatedFooterRectRounded().top(), qRound(deep.CalculatedDocBottom()));

    // Assign copies the stored values and the geometry follows.
    TMlrReportTemplatePageInfo copy;
    copy.Assign(deep);
    // Compares derived rectangles, not the stored values: a copy that didn't recalculate would
    // still have the default header, 40 px high, where this one has height 0.
    EXPECT_EQ(copy.CalculatedHeaderRectRounded(), deep.CalculatedHeaderRectRounded());
    EXPECT_EQ(copy.CalculatedFooterRectRounded(), deep.CalculatedFooterRectRounded());
}

// An index below 0 gives the first entry and one past the end gives the last, so a heading nested
// deeper than nine levels gets the look of level 9.
TEST_F(ReportTemplateTest, FontInfoForAnIndexIsClampedIntoTheList)
{
    TMlrReportTemplate t;
    const auto& levels = t.FontForLevels();
    EXPECT_EQ(str(levels.GetFontInfoForItem(-5).ItemName), "level1");
    EXPECT_EQ(str(levels.GetFontInfoForItem(100).ItemName), "level9");
    EXPECT_EQ(str(t.FontForTocLevels().GetFontInfoForItem(3).ItemName), "toclevel4");
    TMlrReportTemplateFontInfoList empty;
    // An empty list has no entry to clamp to, so it throws. The exception is caught by hand
    // because its message is checked too.
    try {
        empty.GetFontInfoForItem(0);
        FAIL() << "no exception";
    } catch (const mlr::Exception& e) {
        EXPECT_EQ(str(e.Message()), "No font info in the list");
    }
}

TEST_F(ReportTemplateTest, WithoutTemplateInfoNothingIsReadOrWritten)
{
    // Part documents lying in the folder are not loaded without "template.info".
    WriteFile(Part("cover.mlc"), "cover bytes");
    TMlrReportTemplate t;
    t.LoadFromIniFile(Info());
    EXPECT_TRUE(t.Cover().CoverRVF().isEmpty());
    EXPECT_DOUBLE_EQ(t.PageInfo().MarginLeft(), 80);

    // A second folder, as the fixture's own already holds cover.mlc; anything found in this one
    // was made by the save.
    QTemporaryDir empty;
    // A part's accessor returns the stored bytes by reference, so they are changed by assignment.
    // With a cover set, the save has something it could write.
    t.Cover().CoverRVF() = "new cover";
    t.SaveToIniFile(empty.filePath(QStringLiteral("template.info")));
    EXPECT_TRUE(QDir(empty.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Parts go from disk to memory, through Assign to a second model and back to disk. After that, one
// part is made unreadable to check how loading and saving fail.
TEST_F(ReportTemplateTest, PartDocumentsTravelAsTheyAre)
{
    // Bytes the rich-text layer would refuse (an old format) come back unchanged.
    const QByteArray oldFormat = QByteArray("-8 1 3\n") + QByteArray(1, '\0') + QByteArray("\xff\xfe binary");
    WriteFile(Info(), "[config]\nname=Parts\n");
    WriteFile(Part("cover.mlc"), oldFormat);
    WriteFile(Part("header-default.mlc"), "header");
    WriteFile(Part("footer-even.mlc"), "even footer");

    TMlrReportTemplate t;
    t.LoadFromIniFile(Info());
    // The cover holds a zero byte, where a C string would end, and \xff\xfe, which isn't valid
    // UTF-8; going through either would change it.
    EXPECT_EQ(t.Cover().CoverRVF(), oldFormat);
    EXPECT_EQ(t.HeadersInfo().DefaultRVF(), QByteArray("header"));
    // No header-first.mlc exists yet: a missing part loads as empty and is no error, unlike the
    // unreadable one further down.
    EXPECT_TRUE(t.HeadersInfo().FirstPageRVF().isEmpty());
    EXPECT_EQ(t.FootersInfo().EvenPagesRVF(), QByteArray("even footer"));

    TMlrReportTemplate copy;
    copy.Assign(t);
    EXPECT_EQ(copy.Cover().CoverRVF(), oldFormat);
    copy.FootersInfo().FirstPageRVF() = "first footer";
    // This save also creates header-first.mlc as an empty file, which the removal below relies on.
    copy.SaveToIniFile(Info());
    EXPECT_EQ(mlrtest::ReadFile(Part("cover.mlc")), oldFormat);
    EXPECT_EQ(mlrtest::ReadFile(Part("footer-first.mlc")), QByteArray("first footer"));
    EXPECT_EQ(mlrtest::ReadFile(Part("footer-even.mlc")), QByteArray("even footer"));

    // A part that can't be read (a folder where the file should be) is an error, and the
    // template file stays as it was.
    ASSERT_TRUE(QFile::remove(Part("header-first.mlc")));
    // The folder takes the name of the part, so the path exists but can't be opened as a file,
    // neither for reading nor for writing.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("header-first.mlc")));
    const QByteArray before = mlrtest::ReadFile(Info());
    TMlrReportTemplate broken;
    EXPECT_THROW(broken.LoadFromIniFile(Info()), mlr::Exception);
    EXPECT_THROW(copy.SaveToIniFile(Info()), mlr::Exception);
    EXPECT_EQ(mlrtest::ReadFile(Info()), before);
}

TEST_F(ReportTemplateTest, LayoutGoesToFontsAndRichTextStyles)
{
    TMlrReportTemplateFontInfo f(QStringLiteral("level2"));
    f.Font = QStringLiteral("Liberation Serif");
    f.Size = 16;
    f.Bold = true;
    f.Underline = true;
    f.Color = 0x123456;
    f.BackgroundColor = 0xeeeeee;
    f.BorderColor = 0x0000ff;
    f.BorderBottom = true;
    f.BorderSize = 3;
    f.BorderOffsetBottom = 5;
    f.Align = TMlrHorizontalAlignment::hhaRight;
    f.IndentLeft = 20;
    f.IndentRight = 4;
    f.SpaceBefore = 8;
    f.SpaceAfter = 6;

    // The font starts with settings that the template's level doesn't have: italic and strikeout
    // must be cleared by ApplyToFont, not just left alone.
    QFont font(QStringLiteral("Courier"), 30);
    font.setItalic(true);
    font.setStrikeOut(true);
    f.ApplyToFont(font);
    EXPECT_EQ(str(font.family()), "Liberation Serif");
    EXPECT_EQ(font.pointSize(), 16);
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_FALSE(font.strikeOut());

    mlr::richtext::RichStyle styles;
    mlr::richtext::TextStyle text;
    mlr::richtext::ParaStyle para;
    // The number a style will get is the size of its list before it is added. Both numbers are
    // taken first and handed to ApplyToTextAndParaStyle, which records them in f; adding another
    // style in between would make them wrong.
    const int textNo = static_cast<int>(styles.TextStyles().size());
    const int paraNo = static_cast<int>(styles.ParaStyles().size());
    f.ApplyToTextAndParaStyle(&text, textNo, &para, paraNo, true, 2);
    // The styles are added only now, and each must land at the number that f already holds.
    EXPECT_EQ(styles.AddStandardText(text), f.TextStyleNo);
    EXPECT_EQ(styles.AddStandardPara(para), f.ParaStyleNo);
    const auto& t = styles.Text(f.TextStyleNo);
    EXPECT_EQ(str(t.fontFamily), "Liberation Serif");
    // Rich text counts in half points: 16 pt is 32. The jump flag checked below comes from the
    // true passed above, and the outline level from the 2.
    EXPECT_EQ(t.sizeHalfPoints, 32);
    EXPECT_TRUE(t.bold);
    EXPECT_TRUE(t.underline);
    EXPECT_FALSE(t.italic);
    EXPECT_TRUE(t.jump);
    EXPECT_EQ(t.textColor, TMlrReportColor(0x123456));
    const auto& p = styles.Para(f.ParaStyleNo);
    EXPECT_EQ(p.outlineLevel, 2);
    EXPECT_EQ(p.alignment, mlr::richtext::ParaAlignment::Right);
    EXPECT_EQ(p.backColor, TMlrReportColor(0xeeeeee));
    // Of the four sides only the bottom one is on, and that is enough to give the paragraph a
    // single border.
    EXPECT_EQ(p.border.style, mlr::richtext::BorderStyle::Single);
    EXPECT_EQ(p.border.color, TMlrReportColor(0x0000ff));
    EXPECT_EQ(p.border.width, 3);
    EXPECT_TRUE(p.border.bottom);
    EXPECT_FALSE(p.border.top);
    EXPECT_EQ(p.border.offsetBottom, 5);
    EXPECT_EQ(p.leftIndent, 20);
    EXPECT_EQ(p.rightIndent, 4);
    EXPECT_EQ(p.spaceBefore, 8);
    EXPECT_EQ(p.spaceAfter, 6);
    // The values survive a change of the document's style templates.
    styles.ChangeStyleTemplates(mlr::richtext::StyleTemplateSet::BuiltIn());
    // Looked up again by number, not through t and p, which were taken before the change.
    EXPECT_EQ(styles.Text(f.TextStyleNo).sizeHalfPoints, 32);
    EXPECT_EQ(styles.Para(f.ParaStyleNo).leftIndent, 20);

    // One style alone; no outline level for 0 and below.
    TMlrReportTemplateFontInfo toc(QStringLiteral("toclevel1"));
    mlr::richtext::ParaStyle tocPara;
    // With no text style to fill, the 0 passed for its number is ignored and TextStyleNo stays -1.
    // The paragraph's 7 is recorded just as given, without a style list to check it against.
    toc.ApplyToTextAndParaStyle(nullptr, 0, &tocPara, 7, false, -101);
    EXPECT_EQ(toc.TextStyleNo, -1);
    EXPECT_EQ(toc.ParaStyleNo, 7);
    EXPECT_EQ(tocPara.outlineLevel, 0);

    // Assign copies every field, the numbers too; from a font its face.
    TMlrReportTemplateFontInfo copy(QStringLiteral("other"));
    copy.Assign(f);
    EXPECT_EQ(str(copy.ItemName), "level2");
    EXPECT_EQ(copy.TextStyleNo, f.TextStyleNo);
    EXPECT_EQ(copy.BorderColor, f.BorderColor);
    QFont italic(QStringLiteral("Liberation Mono"), 9);
    italic.setItalic(true);
    // This overload also takes over the attributes that are off: Bold was true from f and becomes
    // false, as the font isn't bold.
    copy.Assign(italic);
    EXPECT_EQ(str(copy.Font), "Liberation Mono");
    EXPECT_EQ(copy.Size, 9);
    EXPECT_TRUE(copy.Italic);
    EXPECT_FALSE(copy.Bold);
    // Reset returns the layout and both style numbers to their defaults but keeps ItemName, which
    // ties the entry to its section.
    copy.Reset();
    EXPECT_EQ(str(copy.ItemName), "level2");
    EXPECT_EQ(copy.Size, 12);
    EXPECT_FALSE(copy.BorderColor.has_value());
    EXPECT_EQ(copy.TextStyleNo, -1);
}

// The shipped report templates name the contents' indent and leader as the documentation
// does; a template written with the former names ("IndentLeft", "LeaderChar") reads the
// same, and one with only the documented names gives the same contents layout.
TEST_F(ReportTemplateTest, ShippedTemplatesUseTheDocumentedKeysAndFormerNamesReadTheSame)
{
    for (const char* kind : {"pdf", "word"}) {
        SCOPED_TRACE(kind);
        const QString shipped = mlrtest::BinDir() + QStringLiteral("/Templates/%1/default/template.info").arg(kind);
        QFile f(shipped);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << str(shipped);
        const QByteArray text = f.readAll();
        // The leading line break ties each match to the start of a line, so a key that merely ends
        // in the same letters doesn't count.
        EXPECT_TRUE(text.contains("\nLeftIndent=") && text.contains("\nPageLeaderCharacter="));
        EXPECT_FALSE(text.contains("\nIndentLeft=") || text.contains("\nLeaderChar="));
        QByteArray former = text;
        // replace() changes the array in place and returns it, so the calls can be chained. Only
        // the key names differ afterwards; the values are the shipped ones.
        former.replace("\nLeftIndent=", "\nIndentLeft=").replace("\nPageLeaderCharacter=", "\nLeaderChar=");
        // The changed copy goes to the test's own folder; the shipped file is only read.
        WriteFile(Info(), former);
        TMlrReportTemplate fromFormer;
        fromFormer.LoadFromIniFile(Info());
        TMlrReportTemplate fromShipped;
        fromShipped.LoadFromIniFile(shipped);
        int indented = 0;
        for (int i = 0; i < 9; ++i) {
            const auto& a = fromShipped.FontForTocLevels().GetFontInfoForItem(i);
            const auto& b = fromFormer.FontForTocLevels().GetFontInfoForItem(i);
            EXPECT_EQ(a.IndentLeft, b.IndentLeft) << i;
            EXPECT_EQ(str(a.LeaderChar), str(b.LeaderChar)) << i;
            EXPECT_EQ(str(a.LeaderChar), ".") << i;
            indented += a.IndentLeft > 0;
        }
        // Equal indents alone would also come from two loads that both missed the key, so some
        // levels must really be indented.
        EXPECT_GE(indented, 2) << "the deeper levels stand further in";
    }
}
