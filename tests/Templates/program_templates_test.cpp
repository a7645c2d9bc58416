// The program's own report templates as built: the defaults of the pdf and word kinds,
// their settings read through the report template model, their part documents loaded with
// the program's items (and pictures of them to look at); the part description refusing
// what it can't read.

#include "Templates/parts/ReportParts.h"

#include "libs/content/TMlrTemplates.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/generation/report/TMlrReportTemplate.h"
#include "libs/platform/ini/MlrIniFile.h"
#include "gui/platform/richtext/RichControls.h"
#include "tests/libs/content/library/LibraryWorld.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using namespace mlr::richtext;

// The gtest messages below are streamed as std::string, so each QString put into one goes through
// here.
std::string str(const QString& s) { return s.toStdString(); }

// Variable items carry these ids as their tags. Shown() puts a tag in braces, and the expectations
// below are built the same way, so an id here must match the one stored in the part documents
// character for character.
const QString kTitleId = QStringLiteral("B9235B49A5C64DEEAD6502F78F73EC3D");
const QString kVersionId = QStringLiteral("EEAE286DB25D4A9AB26A596ED5E76F39");
const QString kAuthorId = QStringLiteral("CF7150479D3B46889E6D1C41742D7173");
const QString kCopyrightId = QStringLiteral("AC51F826D7DC46FE87CA564F5541A6B7");
const QString kLongDateId = QStringLiteral("8A6A46D3C9D34B558D829A3EBDF9440D");
const QString kPageNumberId = QStringLiteral("F8E10321CC6B4D6D981EB13776E2AA16");
const QString kPageCountId = QStringLiteral("0A564A207AD24A2C8FA189CD7D5094E5");

// PartDocumentsHoldTheVariables looks each of these names up with shown.at(), which throws for a
// name the map lacks, so a part added here needs an entry there too.
const QStringList kParts = {"cover.mlc",          "header-default.mlc", "header-first.mlc", "header-even.mlc",
                            "footer-default.mlc", "footer-first.mlc",   "footer-even.mlc"};

// The root both for template discovery and for the paths FolderOf() builds, so the discovered
// folder and the expected one can be compared.
QString SystemRoot() { return mlrtest::BinDir() + QStringLiteral("/Templates"); }

// The kind doubles as the folder name under the root, while the extension is separate because the
// two can differ: "word" goes with "docx".
struct Shipped {
    QString kind, extension;
};
// The order matters: entry 0 stands for both where the layout is checked and the pictures are
// drawn. That is enough because PartDocumentsHoldTheVariables requires the parts of both kinds to
// be the same bytes.
const Shipped kShipped[] = {{"pdf", "pdf"}, {"word", "docx"}};

QString FolderOf(const Shipped& s) { return SystemRoot() + QLatin1Char('/') + s.kind + QStringLiteral("/default"); }

// A document as the items view has it: text runs by their text, variables as "{id}", other
// custom items as "<style number>".
struct Loaded {
    // A QTextDocument can't be copied, so neither can this struct; Load() therefore fills one
    // passed by reference instead of returning it.
    QTextDocument doc;
    RichStyle style;
    std::vector<RichItem> items;
    // Gives one string per item in document order, so a whole part can be compared with a plain
    // list. A footer of text, variable, text, variable yields "Page ", "{id}", " of ", "{id}".
    QStringList Shown() const
    {
        QStringList out;
        for (const RichItem& i : items)
            out << (i.kind == RichItemKind::Text ? i.text
                    : i.styleNo == kMlrStyleLibVariable ? QLatin1Char('{') + i.tag + QLatin1Char('}')
                                                         : QStringLiteral("<%1>").arg(i.styleNo));
        return out;
    }
};

// Appends to the items without clearing them, so each document needs a fresh Loaded.
void Load(const QByteArray& bytes, Loaded& into)
{
    LoadStream(bytes, into.doc, into.style);
    // The item view is built over the document and its style table, so it comes after LoadStream
    // has filled both.
    RichItems items(into.style, RichData::Of(into.doc));
    for (int i = 0; i < items.Count(); ++i)
        into.items.push_back(items.Item(i));
}

} // namespace

TEST(ProgramReportTemplates, AreTheDefaultsOfTheirKinds)
{
    // An empty folder in the place of the user's templates: whatever is found as a default must
    // come from the system root.
    QTemporaryDir user;
    TMlrTemplates templates(SystemRoot(), user.path());
    for (const Shipped& s : kShipped) {
        const TMlrTemplateInfo t = templates.GetDefaultTemplateFor(s.kind);
        EXPECT_EQ(t.name, "Default") << str(s.kind);
        EXPECT_EQ(t.extension, s.extension) << str(s.kind);
        EXPECT_EQ(t.kind, s.kind);
        EXPECT_TRUE(t.standard) << str(s.kind);
        // Canonical paths are compared so that symbolic links or ".." in either spelling of the
        // folder make no difference.
        EXPECT_EQ(QFileInfo(t.folder).canonicalFilePath(), QFileInfo(FolderOf(s)).canonicalFilePath()) << str(t.folder);
        EXPECT_EQ(GetTemplateGroup(t), TMlrTemplateGroup::tgReport) << str(s.kind);
    }
}

TEST(ProgramReportTemplates, SettingsReadThroughTheModel)
{
    // What is expected of one heading level; the array index is the level less one, so headings[0]
    // describes level 1.
    struct Heading {
        int size;
        QString numbering;
        bool pageBreak;
    };
    const Heading headings[9] = {{20, "n", true},  {16, "n.n", false}, {13, "n.n.n", false}, {12, "", false}, {12, "", false},
                                 {12, "", false},  {12, "", false},    {12, "", false},       {12, "", false}};
    for (const Shipped& s : kShipped) {
        // Names the template kind in every failure of this pass, since the checks themselves are
        // the same for both.
        SCOPED_TRACE(str(s.kind));
        TMlrReportTemplate t;
        t.LoadFromIniFile(FolderOf(s) + QStringLiteral("/template.info"));
        const TMlrReportTemplatePageInfo& page = t.PageInfo();
        EXPECT_EQ(page.PaperSize(), "A4");
        EXPECT_FALSE(page.Landscape());
        EXPECT_EQ(page.MarginLeft(), 80);
        EXPECT_EQ(page.MarginTop(), 80);
        EXPECT_EQ(page.MarginRight(), 80);
        EXPECT_EQ(page.MarginBottom(), 80);
        EXPECT_EQ(page.HeaderFromTop(), 40);
        EXPECT_EQ(page.FooterFromBottom(), 40);
        // Items are counted from 0 and levels from 1, hence i + 1 in the messages. One index
        // serves both the heading and the table of contents entry of a level.
        for (int i = 0; i < 9; ++i) {
            const TMlrReportTemplateFontInfo& h = t.FontForLevels().GetFontInfoForItem(i);
            EXPECT_EQ(h.Size, headings[i].size) << "level " << i + 1;
            EXPECT_EQ(h.NumberingFormat, headings[i].numbering) << "level " << i + 1;
            EXPECT_EQ(h.PageBreakBefore, headings[i].pageBreak) << "level " << i + 1;
            EXPECT_TRUE(h.Bold) << "level " << i + 1;
            const TMlrReportTemplateFontInfo& toc = t.FontForTocLevels().GetFontInfoForItem(i);
            // Each level steps in by 20 from the one above: 0 for level 1, 40 for level 3, 160 for
            // level 9.
            EXPECT_EQ(toc.IndentLeft, 20 * i) << "toc level " << i + 1;
            EXPECT_EQ(toc.LeaderChar, ".") << "toc level " << i + 1;
            EXPECT_TRUE(toc.ShowPageNumber) << "toc level " << i + 1;
            // Unlike the headings, which are bold at all nine levels, only the top level is bold
            // in the table of contents.
            EXPECT_EQ(toc.Bold, i == 0) << "toc level " << i + 1;
        }
        // The first page takes its own header and footer, while even pages follow the default
        // ones.
        EXPECT_FALSE(t.HeadersInfo().FirstPageSameAsDefault());
        EXPECT_FALSE(t.FootersInfo().FirstPageSameAsDefault());
        EXPECT_TRUE(t.HeadersInfo().EvenPagesSameAsDefault());
        EXPECT_TRUE(t.FootersInfo().EvenPagesSameAsDefault());
    }
}

// A misspelt key would be kept by the model's reader and silently do nothing: every key of
// the shipped files is one the model writes, spelt alike; a key or section named twice
// (which our reader would take the first of) is refused by Python's strict configparser.
TEST(ProgramReportTemplates, KeysAreTheModelsOwn)
{
    QTemporaryDir dir;
    const QString info = dir.path() + QStringLiteral("/template.info");
    {
        // The inner scope closes the file, and so flushes it, before SaveToIniFile works on the
        // same path.
        QFile f(info);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[config]\n");
    }
    // A default-constructed template is enough here, as only the names of the sections and keys it
    // writes are used, not their values.
    TMlrReportTemplate().SaveToIniFile(info);
    mlr::ini::IniFile model;
    model.LoadFromFile(info);
    for (const Shipped& s : kShipped) {
        const QString path = FolderOf(s) + QStringLiteral("/template.info");
        mlr::ini::IniFile shipped;
        shipped.LoadFromFile(path);
        EXPECT_EQ(shipped.Value("config", "name"), "Default");
        EXPECT_EQ(shipped.Value("config", "extension"), s.extension);
        // The comparison runs one way: a shipped section or key must be known to the model, but a
        // shipped file may leave out keys the model writes.
        for (const QString& section : shipped.Sections()) {
            EXPECT_TRUE(model.Sections().contains(section)) << str(s.kind) << " [" << str(section) << "]";
            for (const QString& key : shipped.Keys(section)) {
                // These two are exempt from the model's list, but their values have been checked
                // just above.
                if (section == QLatin1String("config") && (key == QLatin1String("name") || key == QLatin1String("extension")))
                    continue; // template discovery's own
                EXPECT_TRUE(model.Keys(section).contains(key)) << str(s.kind) << " [" << str(section) << "] " << str(key);
            }
        }
        // Setting optionxform to str keeps the case of keys, which configparser would otherwise
        // lower, and without interpolation a percent sign is plain text. A duplicate raises an
        // error, so Python exits with a nonzero code and its message shows in the failure.
        const auto r = mlrtest::RunProgram(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import configparser, sys\n"
                            "c = configparser.ConfigParser(interpolation=None, strict=True)\n"
                            "c.optionxform = str\n"
                            "c.read(sys.argv[1], encoding='utf-8')\n"
                            "print(len(c.sections()))\n"),
             path});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The count also catches a file that wasn't read: configparser's read() skips a file it
        // can't open without an error, and the script would then print 0.
        EXPECT_EQ(r.out.trimmed(), "20") << str(s.kind);
    }
}

TEST(ProgramReportTemplates, PartDocumentsHoldTheVariables)
{
    // Done before any part is loaded, because the variables in the parts are the program's own
    // kind of item and not text.
    RegisterMlrRVItems();
    const QString space = QStringLiteral("");
    // The expected items of each part in document order, in the form Shown() gives them.
    const std::map<QString, QStringList> shown = {
        {"cover.mlc",
         {space, "{" + kTitleId + "}", "Version ", "{" + kVersionId + "}", "{" + kAuthorId + "}", "{" + kCopyrightId + "}",
          "{" + kLongDateId + "}"}},
        {"header-default.mlc", {"{" + kTitleId + "}"}},
        {"footer-default.mlc", {"Page ", "{" + kPageNumberId + "}", " of ", "{" + kPageCountId + "}"}},
        {"header-first.mlc", {space}},
        {"footer-first.mlc", {space}},
        {"header-even.mlc", {space}},
        {"footer-even.mlc", {space}},
    };
    for (const QString& part : kParts) {
        // Holds the bytes of the part from the first kind, for the second to be compared with. It
        // starts anew for each part.
        QByteArray first;
        for (const Shipped& s : kShipped) {
            SCOPED_TRACE(str(s.kind + QLatin1Char('/') + part));
            const QByteArray bytes = mlrtest::ReadFile(FolderOf(s) + QLatin1Char('/') + part);
            // Stops the test on a missing or empty file. It also keeps the isEmpty() test below
            // sound, as that takes an empty "first" to mean that no kind has been read yet.
            ASSERT_FALSE(bytes.isEmpty()) << "an empty part is still a document";
            Loaded loaded;
            ASSERT_NO_THROW(Load(bytes, loaded));
            EXPECT_EQ(loaded.Shown(), shown.at(part));
            if (first.isEmpty())
                first = bytes;
            else
                EXPECT_EQ(bytes, first) << "both templates have the same parts";
        }
    }
    // The cover's title is large and centred; the header's title stands over a thin rule.
    Loaded cover, header;
    Load(mlrtest::ReadFile(FolderOf(kShipped[0]) + QStringLiteral("/cover.mlc")), cover);
    // An assertion rather than an expectation, since items[1] is read next.
    ASSERT_GE(cover.items.size(), 2u);
    const RichItem& title = cover.items[1];
    EXPECT_EQ(cover.style.Para(title.paraStyleNo).alignment, ParaAlignment::Center);
    // Sizes are kept in half points, so 2 * 30 asks for at least 30 points. The title is a
    // variable, whose styleNo tells the item's type, so its font is found through textStyleNo.
    EXPECT_GE(cover.style.Text(title.textStyleNo).sizeHalfPoints, 2 * 30);
    EXPECT_TRUE(cover.style.Text(title.textStyleNo).bold);
    EXPECT_GE(cover.style.Para(cover.items[0].paraStyleNo).spaceAfter, 200) << "the title a good way down";
    Load(mlrtest::ReadFile(FolderOf(kShipped[0]) + QStringLiteral("/header-default.mlc")), header);
    ASSERT_FALSE(header.items.empty());
    const ParaBorder& rule = header.style.Para(header.items[0].paraStyleNo).border;
    EXPECT_EQ(rule.style, BorderStyle::Single);
    EXPECT_EQ(rule.width, 1);
    // The line is on the bottom side alone, so it runs beneath the title and doesn't box it in.
    EXPECT_TRUE(rule.bottom && !rule.top && !rule.left && !rule.right);
}

// Pictures of the parts as a viewer shows them, for a person to judge.
TEST(ProgramReportTemplates, PicturesOfCoverHeaderAndFooter)
{
    // In a project, whose library holds the built-in variables, as an author sees them.
    libtest::LibraryWorld w;
    ASSERT_FALSE(w.OpenWith(libtest::NewProjectFile(QStringLiteral("P1"))).isEmpty());
    w.cache->InvalidateItems({});
    // Makes sure, by one of the built-in variables, that the library can supply them before
    // anything is drawn.
    ASSERT_TRUE(w.cache->GetItemFromCache(kPageCountId));
    RegisterMlrRVItems();
    struct Picture {
        QString part;
        int height;
    } pictures[] = {{"cover.mlc", 963}, {"header-default.mlc", 60}, {"footer-default.mlc", 60}};
    for (const Picture& p : pictures) {
        MlrRichView view;
        view.resize(640, p.height);
        view.LoadFromStream(mlrtest::ReadFile(FolderOf(kShipped[0]) + QLatin1Char('/') + p.part));
        view.show();
        view.Format();
        const QImage image = view.grab().toImage();
        // Something is drawn besides the background.
        const QRgb background = image.pixel(image.width() / 2, image.height() - 4);
        // The background is sampled in the middle column, four rows above the bottom edge: at
        // (320, 56) for a 640 by 60 image. One pixel of another colour sets the flag, which ends
        // both loops.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = image.pixel(x, y) != background;
        EXPECT_TRUE(drawn) << str(p.part);
        // remove() changes the string it is called on, so it works on a copy of the part's name.
        // "cover.mlc" gives "report-template-cover".
        const QString name = QStringLiteral("report-template-") + QString(p.part).remove(QStringLiteral(".mlc"));
        EXPECT_FALSE(mlrtest::SaveArtifact(image, name).isEmpty()) << str(name);
    }
}

TEST(ReportPartDescription, WritesTheLayoutItDescribes)
{
    RegisterMlrRVItems();
    TMlrReportTemplate t;
    // Set before the description is read, so that the last check of this test can tell whether
    // reading touched it.
    t.HeadersInfo().SetFirstPageSameAsDefault(false);
    // The sample has a comment line, an indented line, blanks at a line's end and a paragraph with
    // nothing after its bar. The blank between "Page" and the brace belongs to the text and must
    // survive, while those after the closing brace must not become an item.
    mlr::templates::ReadReportParts(QStringLiteral("# a footer\n"
                                                   "[footer-default.mlc]\n"
                                                   "  right 10 bold italic before=2 after=4 | Page {Current Page Number}  \n"
                                                   "left 8 |\n"),
                                    t);
    Loaded footer;
    Load(t.FootersInfo().DefaultRVF(), footer);
    ASSERT_EQ(footer.Shown(), (QStringList{"Page ", "{" + kPageNumberId + "}", ""}));
    // For a text item styleNo itself is the index of its text style; the variable checked below
    // needs textStyleNo instead.
    const TextStyle& text = footer.style.Text(footer.items[0].styleNo);
    // The description gives points and the style holds half points, so 10 becomes 20, and the 8 of
    // the second paragraph becomes 16.
    EXPECT_EQ(text.sizeHalfPoints, 20);
    EXPECT_TRUE(text.bold && text.italic);
    EXPECT_EQ(footer.style.Text(footer.items[1].textStyleNo), text) << "the variable's label in the paragraph's font";
    const ParaStyle& para = footer.style.Para(footer.items[0].paraStyleNo);
    EXPECT_EQ(para.alignment, ParaAlignment::Right);
    EXPECT_EQ(para.spaceBefore, 2);
    EXPECT_EQ(para.spaceAfter, 4);
    EXPECT_EQ(para.border.style, BorderStyle::None);
    EXPECT_TRUE(footer.items[2].newParagraph) << "an empty paragraph of its own";
    EXPECT_EQ(footer.style.Text(footer.items[2].styleNo).sizeHalfPoints, 16);
    // The parts it leaves out are empty documents; the flags stay as they were.
    for (QByteArray* other : {&t.Cover().CoverRVF(), &t.HeadersInfo().DefaultRVF(), &t.FootersInfo().EvenPagesRVF()}) {
        Loaded empty;
        // A part without content is still a stream with bytes in it, which must load as an empty
        // document; zero bytes would mean the part was never written.
        ASSERT_FALSE(other->isEmpty());
        Load(*other, empty);
        EXPECT_TRUE(empty.doc.isEmpty());
    }
    EXPECT_FALSE(t.HeadersInfo().FirstPageSameAsDefault());
}

TEST(ReportPartDescription, RefusesWhatItCantRead)
{
    struct Case {
        QString description, message;
    } cases[] = {
        {"left 12 | x", "Line 1 of the report part description: a paragraph before the first part's name"},
        {"[back.mlc]", "Line 1 of the report part description: \"back.mlc\" is no part document of a report template"},
        {"[cover.mlc\n", "Line 1 of the report part description: a part's name ends with \"]\""},
        {"[cover.mlc]\n\n[cover.mlc]", "Line 3 of the report part description: the part \"cover.mlc\" is described twice"},
        {"[cover.mlc]\nleft 12 x", "Line 2 of the report part description: a paragraph's layout and content are parted by \"|\""},
        {"[cover.mlc]\n12 | x", "Line 2 of the report part description: a paragraph needs its alignment and font size before the \"|\""},
        {"[cover.mlc]\nmiddle 12 | x", "Line 2 of the report part description: \"middle\" is no alignment (left, center, right or justify)"},
        {"[cover.mlc]\nleft big | x", "Line 2 of the report part description: \"big\" is no font size in points"},
        {"[cover.mlc]\nleft 0 | x", "Line 2 of the report part description: \"0\" is no font size in points"},
        {"[cover.mlc]\nleft 12 shiny | x", "Line 2 of the report part description: \"shiny\" is no paragraph setting"},
        {"[cover.mlc]\nleft 12 bold=1 | x", "Line 2 of the report part description: \"bold=1\" is no paragraph setting"},
        {"[cover.mlc]\nleft 12 after=-3 | x", "Line 2 of the report part description: \"after=-3\" needs a number of pixels"},
        {"[cover.mlc]\nleft 12 | {Project Name}", "Line 2 of the report part description: \"Project Name\" is no built-in variable"},
        {"[cover.mlc]\nleft 12 | {project title}", "Line 2 of the report part description: \"project title\" is no built-in variable"},
        {"[cover.mlc]\nleft 12 | {Project Title", "Line 2 of the report part description: a \"{\" without its \"}\""},
        {"[cover.mlc]\nleft 12 | a } b", "Line 2 of the report part description: a \"}\" without its \"{\""},
    };
    RegisterMlrRVItems();
    for (const Case& c : cases) {
        TMlrReportTemplate t;
        // A marker that reading must leave alone. It is only compared, never loaded as a document.
        t.Cover().CoverRVF() = "kept";
        // Caught by hand rather than with EXPECT_THROW because the text is checked as well. An
        // exception of another type passes this handler and fails the test.
        try {
            mlr::templates::ReadReportParts(c.description, t);
            ADD_FAILURE() << "accepted: " << str(c.description);
        } catch (const mlr::Exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
        }
        // A refused description changes nothing, even when the fault comes after a valid
        // "[cover.mlc]" line.
        EXPECT_EQ(t.Cover().CoverRVF(), "kept") << str(c.description);
        // A successful read writes an empty document into each part the description leaves out, so
        // a header still without bytes shows that nothing was stored.
        EXPECT_TRUE(t.HeadersInfo().DefaultRVF().isEmpty()) << str(c.description);
    }
}
