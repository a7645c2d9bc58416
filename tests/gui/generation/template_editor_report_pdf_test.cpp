// A report template edited in the template editor and then used by the PDF generator on a
// project made through the real server library: pdfinfo reads the page size the editor
// chose, pdftotext the table-of-contents numbering the editor's preview showed.
#include "TemplateEditorWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/generation/TMlrGeneratorBase.h"
#include "gui/generation/TMlrReportLevelPreview.h"
#include "gui/generation/TMlrReportPages.h"
#include "gui/generation/TwinEditTemplate.h"
#include "tests/gui/shell/ShellWorld.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

namespace {

// Adds nothing to RealLibraryTest. The test body sets up a temporary folder, a user template, a
// project and a build, edits the template in a window, and then generates from the same folder.
class ReportTemplatePdfTest : public mlrtest::RealLibraryTest {};

TEST_F(ReportTemplatePdfTest, TheEditedTemplateGivesItsPageAndNumbering)
{
    // Declared first, so it is destroyed last: the template, the project and the PDF all live in
    // it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString user = dir.filePath("user");
    const QString folder = user + "/pdf/Wide/";
    ASSERT_TRUE(tpledtest::WriteFile(folder + "template.info", "[config]\nname=Wide\ncategory=Documents\nextension=pdf\nPageSize=Letter\n\n"
                                                              "[toclevel4]\nNumberingFormat=R.r n.a\nIndentLeft=60\n"));
    shelltest::ShellWorld world;
    ASSERT_FALSE(MlrProjects->NewProject(dir.filePath("Book.mlr")).isEmpty());
    // The fourth level's last topic is chapter 1.2.3.4.
    const QStringList lines = {"Alpha", "\tA one", "\tA two", "\t\tB one", "\t\tB two", "\t\tB three",
                               "\t\t\tC one", "\t\t\tC two", "\t\t\tC three", "\t\t\tC four", "Omega"};
    modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups);
    // Tabs give the depth. "C four" has three, so it is on the fourth level, as fourth child of "B
    // three", itself third child of "A two", the second child of "Alpha".
    MlrTopics->CreateMultipleTopics(lines, MlrTopics->GetProjectTopic());
    modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
    const QString build = MlrBuilds->CreateBuild();
    MlrBuilds->SetBuildKind(build, "pdf");
    MlrBuilds->SetBuildTemplate(build, "Wide");

    // The editor: A4, landscape, saved.
    TMlrTemplates templates(dir.filePath("system"), user);
    // Copied out of the preview, because the line belongs to a window that is gone when the PDF is
    // read.
    QString sample;
    {
        TwinEditTemplate win(nullptr, &templates);
        win.show();
        shelltest::ShellWorld::Flush();
        win.cmbTemplate->setCurrentIndex(win.Presenter().FindEntry("Wide", "pdf"));
        shelltest::ShellWorld::Flush();
        ASSERT_EQ(win.cmbTemplate->currentText(), "[pdf] Wide");
        win.ReportPages().cmbPaperSize->setCurrentText("A4");
        win.ReportPages().rbLandscape->click();
        const TMlrReportPreviewLine& level4 = win.ReportPages().pbTocPreview->Lines().at(3);
        ASSERT_TRUE(level4.Text.endsWith("  Level 4")) << level4.Text.toStdString();
        // The line is number, two spaces, "Level 4". Chopping the caption with one space leaves
        // "I.ii 3.d " with a trailing space, so that a topic title can be appended directly.
        sample = level4.Text.chopped(QStringLiteral(" Level 4").size());
        win.btnSave->click();
        shelltest::ShellWorld::Flush();
        // A failed save would leave the window open, and the generator would then read the
        // unedited Letter template.
        ASSERT_FALSE(win.isVisible());
    }
    EXPECT_EQ(sample, "I.ii 3.d ");

    const QString pdf = dir.filePath("out/Book.pdf");
    std::unique_ptr<TMlrGeneratorBase> generator = TMlrGeneratorBase::GetGeneratorClassFromBuildKind("pdf")();
    QStringList log;
    generator->OnLog = [&](TMlrGeneratorBase&, const QString& aText, TMlrGeneratorLogType) { log << aText; };
    generator->SetFileName(pdf);
    generator->SetTemplatePath(folder);
    generator->GeneratorInfo().SetCurrentBuildId(build);
    ASSERT_TRUE(generator->Compile()) << log.join("\n").toStdString();

    const auto info = mlrtest::RunProgram("pdfinfo", {pdf});
    ASSERT_EQ(info.exitCode, 0);
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(QString::fromUtf8(info.out));
    ASSERT_TRUE(size.hasMatch()) << info.out.toStdString();
    // A4 is 297 x 210 mm; at 72 points to 25.4 mm that is about 841.9 x 595.3, the long side first
    // for landscape. Letter would give 792 x 612 and fail.
    EXPECT_NEAR(size.captured(1).toDouble(), 842, 1.5);
    EXPECT_NEAR(size.captured(2).toDouble(), 595, 1.5);
    const auto text = mlrtest::RunProgram("pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0);
    // Looks for "I.ii 3.d C four", the preview's number in front of the real topic's title.
    EXPECT_TRUE(QString::fromUtf8(text.out).contains(sample + "C four")) << text.out.toStdString();
}

} // namespace
