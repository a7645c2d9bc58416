// The desktop verbs against an application of the test's own: a .desktop file in a private
// XDG_DATA_HOME, made the default for text/plain in the private settings folder's
// mimeapps.list, whose program writes the file it was given into a marker file.
#include "gui/platform/desktop/MlrDesktopLaunch.h"
#include "gui/platform/desktop/TMlrOpenWithDialog.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace mlr::desktop;

// Makes the folders on the way, replaces an existing file and answers false on a failed open or a
// short write. The file is closed on return, so a program started afterwards reads all of it.
bool Write(const QString& aPath, const QByteArray& aBytes)
{
    QDir().mkpath(QFileInfo(aPath).path());
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly) && f.write(aBytes) == aBytes.size();
}

// One private folder, script and desktop entry serve all the tests of the suite, since setting
// them up once is enough. Only the marker belongs to a single test.
class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir();
        const QString data = root->filePath("data");
        // Set before the first desktop call of the suite, so that the lookups find the private
        // application.
        qputenv("XDG_DATA_HOME", data.toUtf8());
        program = root->filePath("editor.sh");
        marker = root->filePath("marker");
        // The script writes a temporary file and then renames it, so the marker appears with its
        // content complete and Launched can't read half a name. printf adds no newline, which lets
        // the tests compare the path exactly.
        Write(program, QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(marker).toUtf8());
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Write(data + "/applications/mlr-test-editor.desktop",
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Test Editor\nExec=%1 %f\nMimeType=text/plain;\n").arg(program).toUtf8());
        // The variable is only read here, so the test environment has to set it to a private
        // folder before the suite starts.
        Write(QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")) + "/mimeapps.list",
              "[Default Applications]\ntext/plain=mlr-test-editor.desktop\n");
    }
    static void TearDownTestSuite() { delete root; }
    // A marker left by the test before would make Launched answer at once with the wrong file.
    void SetUp() override { QFile::remove(marker); }
    // What the program was given, once it ran (empty after 20 s).
    static QString Launched()
    {
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(marker) && t.elapsed() < 20000)
            QThread::msleep(20);
        QFile f(marker);
        // If the program never ran there is no marker to open, and the empty answer fails the
        // caller's comparison.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static inline QTemporaryDir* root = nullptr;
    static inline QString program, marker;
};

TEST_F(DesktopTest, EditingTextOfAnyKindUsesTheTextEditor)
{
    const std::pair<const char*, const char*> cases[] = {
        {"page.html", "text/plain"}, {"site.css", "text/plain"}, {"notes.txt", "text/plain"}, {"logo.png", "image/png"}};
    // page.html isn't written until further down, so the type has to come from the name. HTML and
    // CSS count as plain text for editing, while a picture keeps its own type.
    for (const auto& [name, type] : cases)
        EXPECT_EQ(EditMimeTypeOf(root->filePath(name)), QString::fromUtf8(type)) << name;
    EXPECT_EQ(DefaultApplicationFor("text/plain").Id, "mlr-test-editor.desktop");
    const QList<TMlrDesktopApplication> apps = ApplicationsFor("text/plain");
    ASSERT_FALSE(apps.isEmpty());
    EXPECT_EQ(apps[0].Name, "Test Editor");

    const QString page = root->filePath("page.html");
    ASSERT_TRUE(Write(page, "<p>x</p>"));
    QString error;
    ASSERT_TRUE(EditFile(page, error)) << error.toStdString();
    EXPECT_EQ(Launched(), page) << "an HTML file opens in the editor, not a browser";
}

TEST_F(DesktopTest, ProgramsAreStartedWithTheFileAsOneArgument)
{
    // Blanks, a semicolon and $( ) would be split or expanded by a shell; the marker matches only
    // if the name arrives whole as one argument.
    const QString file = root->filePath("a file; with $(blanks).txt");
    ASSERT_TRUE(Write(file, "x"));
    QString error;
    ASSERT_TRUE(LaunchProgram(program, file, error));
    EXPECT_EQ(Launched(), file) << "no shell reads the name";
    EXPECT_FALSE(LaunchProgram(root->filePath("no-such-program"), file, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(LaunchApplication("mlr-no-such-app.desktop", file, error));
    EXPECT_EQ(error, "The application \"mlr-no-such-app.desktop\" isn't installed.");
}

TEST_F(DesktopTest, TheOpenWithChooserListsTheTypesApplicationsAndAnyProgram)
{
    const QString file = root->filePath("notes.txt");
    ASSERT_TRUE(Write(file, "x"));
    TMlrOpenWithDialog dialog;
    dialog.SetFile(file);
    // The machine may offer more applications for text, so only the first entry is fixed: the
    // default one.
    ASSERT_GE(dialog.lbApplications->count(), 1);
    EXPECT_EQ(dialog.lbApplications->item(0)->text(), "Test Editor");
    dialog.show();
    QApplication::processEvents();
    mlrtest::SaveArtifact(dialog.grab().toImage(), "desktop_open_with");
    // No row was clicked, so the first one has to be selected already for the button to choose it.
    dialog.btnOpen->click();
    EXPECT_EQ(dialog.ChosenApplication(), "mlr-test-editor.desktop");

    // Answers the file dialog in the user's place. It captures nothing, because program is a
    // static member of the fixture.
    mlr::forms::TMlrFileDialog::Runner() = [](QFileDialog& aDialog) {
        aDialog.selectFile(program);
        return true;
    };
    TMlrOpenWithDialog other;
    other.SetFile(file);
    other.btnOther->click();
    // This fixture doesn't clear the Runner itself, so it is taken back right after its one use.
    mlr::forms::TMlrFileDialog::Runner() = nullptr;
    EXPECT_EQ(other.result(), QDialog::Accepted);
    EXPECT_EQ(other.ChosenProgram(), program);
    // A program picked by hand and an application from the list exclude each other, so a caller
    // can tell which was chosen.
    EXPECT_TRUE(other.ChosenApplication().isEmpty());
}

} // namespace
