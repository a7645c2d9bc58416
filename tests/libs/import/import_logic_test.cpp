// The import window's rules without its widgets: the folder scan on a fixture tree (links
// to files outside it skipped), the split check box's extensions, the split-level rows, the
// file list and the extension table.
#include "libs/import/MlrImportLinks.h"
#include "libs/import/TMlrImportRun.h"
#include "tests/libs/import/ImportWorld.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using importtest::WriteFile;

namespace {

TEST(ImportFolderScan, ListsKnownFilesWithTheirCaseKeptAndEnds)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* name : {"guide.chm", "GUIDE.CHM", "sub/part.doc", "x.rvf", "notes.pdf", ".hidden/inner.txt", "sub/deeper/a.htm"})
        WriteFile(root + QLatin1Char('/') + QLatin1String(name), "x");
    // A link to its own parent: followed, the scan would never end.
    ASSERT_EQ(symlink("..", (root + QStringLiteral("/sub/up")).toLocal8Bit().constData()), 0);
    // The relative target is resolved from the link's own folder, so this points at
    // root/guide.chm. The scan lists it under the link's name, beside the file itself.
    ASSERT_EQ(symlink("guide.chm", (root + QStringLiteral("/link.chm")).toLocal8Bit().constData()), 0);
    // A link to a file outside the folder is skipped, one inside is listed.
    QTemporaryDir outside;
    // The target has to exist: a dangling link could be left out for that reason alone, and the
    // case would no longer show that being outside the folder is what counts.
    WriteFile(outside.filePath(QStringLiteral("secret.txt")), "outside");
    ASSERT_EQ(symlink(outside.filePath(QStringLiteral("secret.txt")).toLocal8Bit().constData(),
                      (root + QStringLiteral("/escape.txt")).toLocal8Bit().constData()),
              0);
    // Expected paths are relative to the scanned folder and start with a slash, so scanning /sub
    // gives "/part.doc", not "/sub/part.doc". A trailing slash on the folder changes nothing, and
    // a missing or empty folder gives an empty list. The lists are compared whole, so their order
    // counts too.
    struct Case {
        QString folder;
        bool subFolders;
        QStringList expected;
    } cases[] = {
        {root, true, {"/.hidden/inner.txt", "/guide.chm", "/link.chm", "/sub/deeper/a.htm", "/sub/part.doc", "/x.rvf"}},
        {root + QLatin1Char('/'), false, {"/guide.chm", "/link.chm", "/x.rvf"}},
        {root + QStringLiteral("/sub"), true, {"/deeper/a.htm", "/part.doc"}},
        {root + QStringLiteral("/missing"), true, {}},
        {QString(), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString() + (c.subFolders ? " with sub-folders" : ""));
        EXPECT_EQ(MlrImportScanFolder(c.folder, c.subFolders), c.expected);
    }
    // The window's list joins the folder and each entry.
    EXPECT_EQ(MlrImportFileList(false, QString(), root, {"/sub/part.doc", "/x.rvf"}),
              QStringList({root + "/sub/part.doc", root + "/x.rvf"}));
}

TEST(ImportRules, SplitCheckBoxExtensionsAndTheImporterOfEachExtension)
{
    // Extensions match in any case, and only the last path part is searched for one:
    // "/a.rtf/noext" has none, although its folder ends in .rtf.
    struct Case {
        const char* path;
        bool canSplit;
        const char* importer; // "document", "file" or "" for none
    } cases[] = {
        {"/a/manual.rtf", true, "document"}, {"/a/PAGE.HTM", true, "document"}, {"/a/p.html", true, "document"},
        {"/a/w.Docx", true, "document"},     {"/a/w.doc", true, "document"},    {"/a/own.rvf", true, "document"},
        {"/a/notes.txt", false, "file"},     {"/a/NOTES.TXT", false, "file"},   {"/a/paper.pdf", false, ""},
        {"/a.rtf/noext", false, ""},         {"", false, ""},                   {"/a/book.mobi", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MlrImportCanSplit(QString::fromUtf8(c.path)), c.canSplit);
        const TMlrImporterKind* kind = MlrImporterKindOf(QString::fromUtf8(c.path));
        // An empty importer name means the lookup must return null, so the loop moves on before
        // kind is dereferenced.
        if (!*c.importer) {
            EXPECT_EQ(kind, nullptr);
            continue;
        }
        ASSERT_NE(kind, nullptr);
        // The split settings are filled in for every kind, and the importer is created but never
        // run. A document importer must hand back the same mode and levels; the one for .txt is no
        // TMlrImporterDocument, so the cast gives null and the checks are skipped.
        TMlrImportOptions options;
        options.Split = true;
        options.SplitMode = smFontSize;
        options.SplitLevels = {{18, 0}};
        const auto importer = kind->Create(QStringLiteral("f"), options);
        const auto* document = dynamic_cast<TMlrImporterDocument*>(importer.get());
        EXPECT_EQ(document != nullptr, std::string(c.importer) == "document");
        if (document) {
            EXPECT_TRUE(document->Split());
            EXPECT_EQ(document->SplitMode(), smFontSize);
            EXPECT_EQ(document->SplitLevels(), options.SplitLevels);
        }
    }
    // With true as first argument the single file name is used and trimmed, so a blank name gives
    // an empty list instead of one empty path.
    EXPECT_TRUE(MlrImportFileList(true, QStringLiteral("   "), QString(), {}).isEmpty());
    EXPECT_EQ(MlrImportFileList(true, QStringLiteral(" /a/b.rtf "), QString(), {}), QStringList{"/a/b.rtf"});
}

// Ticked rows always run from row 0 without a gap: ticking a row ticks those above it, and
// unticking one clears it and those below.
TEST(ImportRules, SplitLevelRowsStayAPrefixAndFollowTheMode)
{
    TMlrImportSplitLevels rows;
    EXPECT_EQ(rows.Mode(), smOutlineLevel);
    EXPECT_EQ(rows.ValueCaption(), QStringLiteral("Outline level"));
    EXPECT_EQ(rows.Levels(), (std::vector<TMlrImporterDocumentSplitLevel>{{0, 1}})) << "Level 1 starts ticked";
    auto checked = [&] {
        QString s;
        for (int r = 0; r < TMlrImportSplitLevels::RowCount; ++r)
            s += rows.Checked(r) ? QLatin1Char('x') : QLatin1Char('.');
        return s;
    };
    // The steps share one object, so each starts from the row states the previous one left.
    // Unticking row 2 of "xxxxx...." leaves "xx.......".
    struct Step {
        int row;
        bool check;
        const char* after;
    } steps[] = {{4, true, "xxxxx...."}, {2, false, "xx......."}, {8, true, "xxxxxxxxx"}, {0, false, "........."},
                 {0, true, "x........"}};
    for (const Step& s : steps) {
        rows.SetChecked(s.row, s.check);
        EXPECT_EQ(checked(), QString::fromLatin1(s.after)) << s.row << (s.check ? " checked" : " unchecked");
    }
    rows.SetChecked(4, true);
    rows.SetChecked(2, false);
    EXPECT_EQ(rows.Levels(), (std::vector<TMlrImporterDocumentSplitLevel>{{0, 1}, {0, 2}})) << "unchecking Level 3 of 1 to 5";
    // Changing the mode keeps the ticks but swaps the values. Rows 0 and 1 are still ticked here,
    // so Levels() gives two entries, now with the font size first and 0 as outline level.
    rows.SetMode(smFontSize);
    EXPECT_EQ(rows.ValueCaption(), QStringLiteral("Font size"));
    EXPECT_EQ(rows.Value(0), 20);
    EXPECT_EQ(rows.Value(8), 12);
    rows.SetValue(1, 15);
    EXPECT_EQ(rows.Levels(), (std::vector<TMlrImporterDocumentSplitLevel>{{20, 0}, {15, 0}}));
    // The 15 typed for row 1 belongs to the font sizes; back in outline mode that row reads 2
    // again.
    rows.SetMode(smOutlineLevel);
    EXPECT_EQ(rows.Value(1), 2) << "the values follow the mode";
    EXPECT_EQ(TMlrImporterDocument::DefaultSplitLevels().size(), 9u);
    EXPECT_EQ(TMlrImporterDocument::DefaultSplitLevels()[8], (TMlrImporterDocumentSplitLevel{12, 9}));
}

} // namespace

// The schemes an import keeps, read as a browser reads a target.
TEST(ImportRules, LinksKeptOnlyForTheWebMailTopicsAndFiles)
{
    // The scheme comes back in lower case, with leading blanks and control characters dropped and
    // tabs or line breaks inside it removed, so " \x01java\tscript:" reads as javascript. Relative
    // targets and fragments have no scheme and are kept, as is "C:\help\page.htm", whose drive
    // letter doesn't count as one.
    const struct {
        const char* target;
        const char* scheme;
        bool kept;
    } cases[] = {
        {"https://example.org/", "https", true}, {"HTTP://example.org/", "http", true}, {"ftp://example.org/f", "ftp", true},
        {"mailto:a@example.org", "mailto", true}, {"other.html#x", "", true},         {"#top", "", true},
        {"C:\\help\\page.htm", "", true},         {"javascript:alert(1)", "javascript", false},
        {"JaVaScRiPt:alert(1)", "javascript", false}, {" \x01java\tscript:alert(1)", "javascript", false},
        {"java\nscript:alert(1)", "javascript", false}, {"vbscript:msgbox(1)", "vbscript", false},
        {"data:text/html,<b>x</b>", "data", false},    {"file:///etc/passwd", "file", false},
        {"ms-its:help.chm::/page.htm", "ms-its", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(MlrImportLinkScheme(QString::fromLatin1(c.target)), QLatin1String(c.scheme));
        EXPECT_EQ(MlrImportKeepsLink(QString::fromLatin1(c.target)), c.kept);
    }
    // The second argument names further schemes to keep for this call: the same ms-its target is
    // refused in the table above.
    EXPECT_TRUE(MlrImportKeepsLink(QStringLiteral("ms-its:help.chm::/page.htm"), {QStringLiteral("ms-its")}));
}
