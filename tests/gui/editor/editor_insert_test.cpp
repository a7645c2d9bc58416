// Inserting files through the editor services, on a project of the real server library:
// text in its encodings, RTF, HTML with a picture, unknown types as text, pictures made
// library items (read back after a save with sqlite3, md5sum and file), and word-processor
// documents through LibreOffice, a hanging one stopped at the timeout.
#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "tests/libs/content/library/LibraryWorld.h"
#include "tests/gui/editor/EditorWorld.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/EditControls.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextCursor>

using namespace mlr::richtext;

namespace {

// Runs each test on a fresh project in a temporary folder. The constructor body publishes the
// editor services through their global pointers, and tests then go through editor and world. Setup
// failures throw, because the ASSERT macros cannot be used in a constructor.
class InsertFiles : public mlrtest::RealLibraryTest {
protected:
    InsertFiles()
    {
        project = dir.filePath(QStringLiteral("insert.mlr"));
        if (world.projects->NewProject(project).isEmpty())
            throw std::runtime_error("the test project can't be made");
        RegisterMlrRVItems();
        world.objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
        editor = world.objects.Make<TMlrEditor>(&MlrEditor);
        // What is published is the address of the struct, so a test can swap one of its pointers
        // later and the editor sees the change, as the hanging converter test does.
        world.objects.Publish(&MlrEditorComponents, &components);
    }
    ~InsertFiles() override
    {
        // Deleted in the destructor body, so the controls go while the members they may still use,
        // such as world, importer and styleTemplates, are alive.
        for (QWidget* e : editors)
            delete e;
    }
    // The fixture owns the control, so the reference stays valid until the end of the test and
    // callers must not delete it.
    MlrRichEdit& NewEditor()
    {
        editors.push_back(mlrtest::NewEditControl());
        return *static_cast<MlrRichEdit*>(editors.back());
    }
    QString Write(const QString& aName, const QByteArray& aBytes)
    {
        const QString path = dir.filePath(aName);
        // Creates missing parent folders, so names such as "notes/rel.txt" or "bin/soffice" can be
        // written directly.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A short write counts as a failure too. The file is closed when f goes out of scope, so
        // it is complete once the path is returned.
        if (!f.open(QIODevice::WriteOnly) || f.write(aBytes) != aBytes.size())
            throw std::runtime_error("a fixture file can't be written");
        return path;
    }
    std::vector<RichItem> Pictures(MlrRichView& aView) { return editortest::PicturesOf(aView); }
    // A non-zero exit code is recorded as a test failure, but the test goes on with whatever the
    // program printed.
    QString Run(const QString& aProgram, const QStringList& anArgs)
    {
        const auto r = mlrtest::RunProgram(aProgram, anArgs);
        EXPECT_EQ(r.exitCode, 0) << aProgram.toStdString() << ": " << r.err.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    }

    // Members are destroyed in reverse order, so the folder, being first, outlasts world, which
    // works on the project inside it.
    QTemporaryDir dir;
    QString project;
    libtest::LibraryWorld world{nullptr, nullptr};
    TMlrEditor* editor = nullptr;
    mlr::richtext::RichStyle styleTemplates;
    TMlrHtmlViewImporter importer;
    TMlrOfficeConverter converter;
    TMlrEditorComponents components{&styleTemplates, &importer, &converter};
    std::vector<QWidget*> editors;
};

TEST_F(InsertFiles, ByExtension)
{
    QImage dot(8, 6, QImage::Format_RGB32);
    dot.fill(QColor(0x10, 0x80, 0x20));
    // Saved beside page.html, so the relative src="dot.png" in that page can be found.
    ASSERT_TRUE(dot.save(dir.filePath(QStringLiteral("dot.png")), "PNG"));
    // In the byte strings an "e" after an escape is written \x65, because a hex escape takes in
    // every hex digit that follows. In ansi.txt the byte E8 is followed by a plain "m", which is
    // not valid UTF-8, so the text has to be read as windows-1252, where 80 is the euro sign.
    struct Case {
        const char* name;
        QString file; // as given to InsertFile
        QByteArray bytes;
        bool inserted;
        QString text;
        int pictures; // new picture library items in the document
    } cases[] = {
        {"a name relative to the project folder, with blanks", "  notes/rel.txt ", "Relative text", true, "Relative text", 0},
        {"UTF-8 text", "utf8.txt", "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65", true, QStringLiteral("Crème brûlée"), 0},
        {"windows-1252 text", "ansi.txt", "Cr\xe8me br\xfbl\xe9\x65 \x80", true, QStringLiteral("Crème brûlée €"), 0},
        {"RTF", "letter.rtf", "{\\rtf1\\ansi Dear {\\b reader}\\par}", true, "Dear reader", 0},
        {"HTML with a picture", "page.html", "<p>Page with <img src=\"dot.png\"> a dot</p>", true, "Page with  a dot", 1},
        {"an extension nothing converts", "data.xyz", "plain xyz text", true, "plain xyz text", 0},
        {"a missing file", "missing.txt", QByteArray(), false, "", 0},
    };
    for (const Case& c : cases) {
        // Empty bytes mean that no file is written, which makes the missing file case. The name is
        // trimmed for writing, while InsertFile gets it with its blanks and must trim it itself.
        if (!c.bytes.isEmpty())
            Write(c.file.trimmed(), c.bytes);
        MlrRichEdit& edit = NewEditor();
        EXPECT_EQ(editor->InsertFile(&edit, c.file), c.inserted) << c.name;
        EXPECT_EQ(editor->GetContentAsText(&edit).trimmed(), c.text) << c.name;
        const auto pictures = Pictures(edit);
        ASSERT_EQ(int(pictures.size()), c.pictures) << c.name;
        for (const RichItem& p : pictures) {
            EXPECT_EQ(world.items->GetItemKind(p.name), likPicture) << c.name;
            EXPECT_TRUE(p.picture.data.isEmpty()) << c.name << ": known by its library item";
        }
    }
}

TEST_F(InsertFiles, PicturesBecomeLibraryItemsCompressedOrAsTheyAre)
{
    QImage shot(20, 10, QImage::Format_RGB32);
    shot.fill(QColor(0xC0, 0x40, 0x10));
    const QString bmp = dir.filePath(QStringLiteral("screen shot.bmp"));
    ASSERT_TRUE(shot.save(bmp, "BMP"));
    struct Case {
        bool compress;
        QString extension, fileSays, caption;
    } cases[] = {{true, "png", "PNG image data", "screen shot"},
                 {false, "bmp", "PC bitmap", "screen shot1"}}; // captions are made unique
    QStringList ids;
    for (const Case& c : cases) {
        // The same bitmap goes in twice with the project setting switched in between, so the two
        // items differ by compression alone.
        world.projectsMeta->SetItemMetaBoolValue(world.projects->GetProjectId(), QStringLiteral("CompressIncludedPics"), c.compress);
        MlrRichEdit& edit = NewEditor();
        ASSERT_TRUE(editor->InsertFile(&edit, bmp));
        const auto pictures = Pictures(edit);
        ASSERT_EQ(pictures.size(), 1u);
        // Kept in the order of cases, so ids[i] belongs to cases[i] in the checks below.
        ids << pictures[0].name;
    }
    // The rows are read by an outside program, so the project has to be saved to its file before
    // it is closed.
    world.projects->SaveProject();
    world.projects->CloseProject(); // the file is the sqlite3 shell's now
    // md5sum prints the hash, blanks and the file name; the part before the first blank is the
    // hash.
    const QString md5 = Run(QStringLiteral("md5sum"), {bmp}).section(QLatin1Char(' '), 0, 0);
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        // The columns are joined with "|" into one line. For the compressed picture the expected
        // row is "1|1|png|screen shot", for the other "1|1|bmp|screen shot1".
        EXPECT_EQ(mlrtest::SqliteShell(project, QStringLiteral("SELECT kind || '|' || source || '|' || extension || '|' || caption "
                                                               "FROM libraryitems WHERE idlibraryitems = '%1'")
                                                    .arg(ids[i])),
                  QStringLiteral("1|1|%1|%2").arg(c.extension, c.caption));
        const QString content = dir.filePath(QStringLiteral("content%1.bin").arg(i));
        // writefile is a function of the sqlite3 shell; it puts the stored blob into a file so
        // that file and md5sum can examine it.
        mlrtest::SqliteShell(project, QStringLiteral("SELECT writefile('%1', content) FROM libraryitemscontent WHERE idlibraryitems = '%2'")
                                          .arg(content, ids[i]));
        // With -b the file name is left out, so the output begins with the type.
        EXPECT_TRUE(Run(QStringLiteral("file"), {QStringLiteral("-b"), content}).startsWith(c.fileSays));
        const QString stored = Run(QStringLiteral("md5sum"), {content}).section(QLatin1Char(' '), 0, 0);
        if (c.compress)
            EXPECT_NE(stored, md5);
        else
            EXPECT_EQ(stored, md5) << "the bytes as they were";
    }
}

TEST_F(InsertFiles, WordDocumentsThroughLibreOffice)
{
    if (converter.ImportConverters().empty())
        GTEST_SKIP() << "soffice is not installed";
    EXPECT_EQ(converter.ImportConverters().size(), 1u) << "one import converter, no HTML";
    // A document LibreOffice writes itself from a small page.
    const QString page = Write(QStringLiteral("source/minutes.html"), "<html><body><p>Minutes of the harbour meeting</p></body></html>");
    const QString out = dir.filePath(QStringLiteral("docx"));
    // The text after the colon names the export filter. The result takes the base name of its
    // input, so minutes.html becomes minutes.docx in the output folder.
    const auto made = mlrtest::RunOffice({QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("--outdir"), out, page}, 180000);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString docx = out + QStringLiteral("/minutes.docx");
    ASSERT_TRUE(QFileInfo(docx).isFile());
    MlrRichEdit& edit = NewEditor();
    ASSERT_TRUE(editor->InsertFile(&edit, docx));
    EXPECT_TRUE(editor->GetContentAsText(&edit).contains(QStringLiteral("Minutes of the harbour meeting")))
        << editor->GetContentAsText(&edit).toStdString();
}

TEST_F(InsertFiles, AHangingConverterIsStoppedAndTheFileGoesInAsText)
{
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString pidFile = dir.filePath(QStringLiteral("soffice.pid"));
    // The script writes its own process id, then exec replaces the shell with sleep under that
    // same id. Without exec the recorded id would be the shell's, and its end would say nothing
    // about a sleep still running as a child.
    const QString fake = Write(QStringLiteral("bin/soffice"), QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 60\n").arg(pidFile).toUtf8());
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front, so the script is found before an installed soffice. The program is
    // looked up while the converter is constructed, so PATH can be put back straight afterwards.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    TMlrOfficeConverter hanging;
    qputenv("PATH", path);
    ASSERT_EQ(hanging.Program(), fake) << "found on the PATH";
    // One second against the script's sixty, so the timeout ends the run and not the script.
    hanging.TimeoutMs = 1000;
    components.RVOfficeConverter = &hanging;

    const QString file = Write(QStringLiteral("report.docx"), "not really a word document");
    MlrRichEdit& edit = NewEditor();
    EXPECT_TRUE(editor->InsertFile(&edit, file));
    EXPECT_EQ(editor->GetContentAsText(&edit), QStringLiteral("not really a word document"));
    EXPECT_TRUE(hanging.LastError().contains(QStringLiteral("stopped"))) << hanging.LastError().toStdString();
    // On a loaded machine the shell may be stopped before its first line: then nothing ran.
    QFile pid(pidFile);
    // On Linux /proc has an entry for each process id, including an ended process that has not
    // been waited for. A missing entry therefore means that the converter is gone and was reaped.
    if (pid.open(QIODevice::ReadOnly))
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid.readAll().trimmed())))
            << "the converter was killed";
    // hanging is a local, so the published struct must point at the fixture's converter again
    // before it is destroyed.
    components.RVOfficeConverter = &converter;
}

} // namespace
