// The syntax highlighting editor driven through its controls over temporary user and
// system folders: what it shows, what it saves and when, checked with configparser,
// md5sum and the highlighter service's HTML in headless Chromium.
#include "libs/core/TMlrCliServiceSyntaxHighlighter.h"
#include "gui/editor/TwinSyntaxHighlighterEdit.h"
#include "tests/support/ConfigParser.h"
#include "tests/support/RefusingWrites.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/Md5.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using mlrtest::Md5;

// A failed assertion leaves only this helper, so the calling test runs on without the file. QFile
// makes no folders: the one in path has to exist already. The data is flushed and the file closed
// when f is destroyed, before the caller reads it back.
void Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A cross, in place of the program's picture.
QIcon ClearGlyph()
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(QPen(QColor(200, 40, 40), 2));
    painter.drawLine(4, 4, 11, 11);
    painter.drawLine(11, 4, 4, 11);
    return QIcon(p);
}

// The system folder ships C/C++ with a red comment in no font style.
const QByteArray kSystemCpp = "[Comment]\nForeground=255\nStyle=0\n";

// One message the window raised through its callback, kept with all three arguments so that a test
// can check the wording, the kind and the buttons, and by the number of entries how often the
// window spoke.
struct Notice {
    QString message;
    TMlrMsgDlgType type;
    TMlrMsgDlgButtons buttons;
};

// Builds a fresh service and window over a temporary directory for each test. Members are
// destroyed in reverse order of declaration: the window and the service go before the folder
// strings their lambdas read, and the directory goes last, taking its files with it.
class StyleEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only named, not created: tests check that the folder is still missing when nothing was
        // saved.
        userFolder = dir.filePath("docs/Syntax");
        systemFolder = dir.filePath("program/Syntax");
        QDir().mkpath(systemFolder);
        Write(systemFolder + "/C++.ini", kSystemCpp);
        // The lambdas read the strings at every call, so a test may point userFolder elsewhere
        // after the window is built.
        service = std::make_shared<TMlrCliServiceSyntaxHighlighter>([this] { return userFolder; }, [this] { return systemFolder; });
        window = std::make_unique<TwinSyntaxHighlighterEdit>(
            nullptr, service, [this] { return userFolder; }, [this] { return systemFolder; },
            [this](const QString& m, TMlrMsgDlgType t, TMlrMsgDlgButtons b) {
                // Returns at once, with no modal dialog to block the test. A test therefore sets
                // answer before the click that raises the question.
                notices.push_back({m, t, b});
                return answer;
            },
            ClearGlyph(), nullptr);
        window->show();
        QCoreApplication::processEvents();
    }
    // The language goes first, because the attributes searched afterwards are those of the
    // language just made current. A failed assertion returns from here only, and the test goes on
    // with the old selection.
    void Select(const QString& aLanguage, const QString& anAttribute)
    {
        const auto languages = window->lbLanguages->findItems(aLanguage, Qt::MatchExactly);
        ASSERT_EQ(languages.size(), 1) << aLanguage.toStdString();
        window->lbLanguages->setCurrentItem(languages.first());
        const auto attributes = window->lbAttributes->findItems(anAttribute, Qt::MatchExactly);
        ASSERT_EQ(attributes.size(), 1) << anAttribute.toStdString();
        window->lbAttributes->setCurrentItem(attributes.first());
    }
    // Chooses a listed colour by its shown name, as the user does.
    static void Choose(TMlrSyntaxColorBox* aBox, const QString& aName)
    {
        const int i = aBox->Combo()->findText(aName);
        ASSERT_GE(i, 0) << aName.toStdString();
        aBox->Combo()->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // it is sent by hand. The index is set first, so that a slot reading the box finds the new
        // colour.
        emit aBox->Combo()->activated(i);
    }
    QString UserFile() const { return userFolder + "/C++.ini"; }
    QTemporaryDir dir;
    QString userFolder, systemFolder;
    std::shared_ptr<TMlrCliServiceSyntaxHighlighter> service;
    std::unique_ptr<TwinSyntaxHighlighterEdit> window;
    std::vector<Notice> notices;
    int answer = mrOk;
};

// The computed colour of the first comment span of a page, as Chromium lays it out; empty
// when Chromium is not installed.
QString ChromiumCommentColor(const QByteArray& aPage, const QString& aFolder)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        return {};
    QByteArray page = aPage;
    // The script goes in just before the body closes, when the spans already exist, and stores the
    // computed colour as an attribute of body. The dump is printed after the script ran, so the
    // value can be read from it as text.
    page.replace("</body>", "<script>document.body.setAttribute('data-comment-color', "
                            "getComputedStyle(document.querySelector('span.Comment')).color);</script></body>");
    const QString file = aFolder + "/code.html";
    Write(file, page);
    const auto r = mlrtest::RunProgram(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                                  "--user-data-dir=" + aFolder + "/profile", "--dump-dom",
                                                  QUrl::fromLocalFile(file).toString()},
                                       {}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The script's own text is in the dump too, but there a single quote follows the attribute
    // name, so the pattern matches only the attribute itself.
    const auto m = QRegularExpression("data-comment-color=\"([^\"]*)\"").match(QString::fromUtf8(r.out));
    EXPECT_TRUE(m.hasMatch()) << r.out.toStdString();
    return m.captured(1);
}

} // namespace

TEST_F(StyleEditor, ShowsLanguagesAttributesAndValuesWithoutCountingThemAsChanges)
{
    EXPECT_EQ(window->windowTitle(), "Syntax highlighting editor");
    EXPECT_EQ(window->HeaderTitle(), "Customize syntax highlighters");
    EXPECT_EQ(window->HeaderSubtitle(), "Customize the style of available syntax highlighters");
    QStringList friendly;
    for (const auto& h : service->GetAvailableHighlighters())
        friendly << h.FriendlyName;
    ASSERT_EQ(window->lbLanguages->count(), friendly.size());
    for (int i = 0; i < friendly.size(); ++i)
        EXPECT_EQ(window->lbLanguages->item(i)->text(), friendly[i]);
    // Nothing selected: the style group is off and empty.
    EXPECT_FALSE(window->grpStyle->isEnabled());
    EXPECT_EQ(window->cmbColorForeground->Combo()->currentIndex(), -1);
    EXPECT_EQ(window->cmbColorForeground->Combo()->placeholderText(), "Default color");
    EXPECT_EQ(window->cmbColorBackground->Combo()->placeholderText(), "Transparent");
    Select("C/C++", "Comment");
    QStringList attributes;
    for (int i = 0; i < window->lbAttributes->count(); ++i)
        attributes << window->lbAttributes->item(i)->text();
    EXPECT_EQ(attributes, service->CreateHighlighter("C++").AttributeNames());
    EXPECT_TRUE(window->grpStyle->isEnabled());
    // Pure red (Windows value 255) from the system folder's file.
    EXPECT_EQ(window->cmbColorForeground->Combo()->currentText(), "#0000FF");
    // The same colour in both forms: 255 is 0x0000FF with red in the lowest byte, and the shown
    // name writes the bytes in that order.
    EXPECT_EQ(window->cmbColorForeground->Color(), 255);
    EXPECT_EQ(window->cmbColorBackground->Color(), kSyntaxColorNone);
    EXPECT_FALSE(window->cbItalic->isChecked());
    Select("C/C++", "Reserved Word");
    // The system file does not name this attribute, so bold and navy are the highlighter's
    // built-in style.
    EXPECT_TRUE(window->cbBold->isChecked());
    EXPECT_EQ(window->cmbColorForeground->Combo()->currentText(), "#800000"); // navy
    // A language change leaves no attribute selected.
    window->lbLanguages->setCurrentRow(0);
    EXPECT_FALSE(window->grpStyle->isEnabled());
    EXPECT_FALSE(window->cbBold->isChecked());
    // The selections above filled the colour boxes and check boxes from code. None of that may
    // reach the model as an edit, or Cancel would raise a question.
    EXPECT_FALSE(window->model.Modified());
    window->btnCancel->click();
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(StyleEditor, CommentBlueAndBoldIsSavedWholeAndColoursTheServicesHtml)
{
    const QString systemMd5 = Md5(systemFolder + "/C++.ini");
    Select("C/C++", "Comment");
    Choose(window->cmbColorForeground, "#FF0000"); // blue
    // click() toggles. The system file's Style=0 leaves bold off, so this turns it on and gives
    // Style=1.
    window->cbBold->click();
    mlrtest::SaveArtifact(window->grab().toImage(), "syntax-highlighter-editor");
    window->btnOk->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_TRUE(notices.empty());
    const QStringList sections = mlrtest::ConfigParserSections(UserFile());
    const QStringList cpp = service->CreateHighlighter("C++").AttributeNames();
    // The file holds a section for each attribute of the highlighter, not just the edited one, in
    // the highlighter's order. The sizes are compared first because the loop indexes both lists.
    ASSERT_EQ(sections.size(), cpp.size());
    for (int i = 0; i < sections.size(); ++i)
        EXPECT_TRUE(sections[i].startsWith(cpp[i] + "|")) << sections[i].toStdString();
    // The blue chosen as #FF0000 is 0xFF0000, in decimal 16711680, with blue in the highest byte.
    // The background was left at none, which is written as 536870911 and not left out.
    EXPECT_TRUE(sections.contains("Comment|Background=536870911,Foreground=16711680,Style=1"));
    EXPECT_EQ(Md5(systemFolder + "/C++.ini"), systemMd5);
    EXPECT_EQ(mlrtest::ReadFile(systemFolder + "/C++.ini"), kSystemCpp);
    // Only the changed language is written.
    EXPECT_EQ(QDir(userFolder).entryList(QDir::Files), QStringList({"C++.ini"}));

    QBuffer html;
    html.open(QIODevice::ReadWrite);
    // This service was made before the save, so the blue expected below shows that it works with
    // the newly saved settings and not with those it started with.
    ASSERT_TRUE(service->HighlightCodeToHTMLStream("/* a C comment */\nint x;", "C++", html));
    const QString color = ChromiumCommentColor(html.data(), dir.path());
    if (color.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    EXPECT_EQ(color, "rgb(0, 0, 255)");
}

// Each language lists its own highlighter's attributes, as the service makes them, and a
// change is saved under that language's own section names.
TEST_F(StyleEditor, EachLanguageListsItsHighlightersAttributes)
{
    // The window lists friendly names, while the service takes the short one: MS-DOS Batch is
    // shown, Batch is passed to CreateHighlighter.
    const struct {
        const char* friendly;
        const char* name;
        QStringList first;      // the list starts so
        QStringList absent;     // and has none of these
    } cases[] = {
        {"HTML", "HTML", {"Text", "Tag", "Attribute Value", "Attribute Name"}, {"Label", "Identifier", "Reserved Word"}},
        {"XML", "XML", {"Text", "Entity and Declaration", "Attribute Value", "Attribute Name"}, {"Label", "Number"}},
        {"C/C++", "C++", {"Identifier", "Comment", "Reserved Word"}, {"Tag"}},
        {"JSON", "JSON", {"Text", "Key"}, {"Label", "Comment"}},
        {"Diff", "Diff", {"Text", "Removed Line", "Added Line", "Line Range"}, {"Identifier"}},
        {"MS-DOS Batch", "Batch", {"Identifier", "Comment", "Label", "Path"}, {"Tag"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.friendly);
        const auto found = window->lbLanguages->findItems(c.friendly, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        window->lbLanguages->setCurrentItem(found.first());
        QStringList shown;
        for (int i = 0; i < window->lbAttributes->count(); ++i)
            shown << window->lbAttributes->item(i)->text();
        EXPECT_EQ(shown, service->CreateHighlighter(c.name).AttributeNames());
        // The comparison above would pass if service and window were wrong in the same way, so the
        // start of each list is also checked against names written out here.
        EXPECT_EQ(shown.mid(0, c.first.size()), c.first) << shown.join(", ").toStdString();
        for (const QString& a : c.absent)
            EXPECT_FALSE(shown.contains(a)) << a.toStdString();
    }

    Select("HTML", "Tag");
    Choose(window->cmbColorForeground, "#0000FF"); // red
    window->btnOk->click();
    const QStringList sections = mlrtest::ConfigParserSections(userFolder + "/HTML.ini");
    ASSERT_EQ(sections.size(), service->CreateHighlighter("HTML").AttributeNames().size());
    // The test did not set Style=1. Neither folder had an HTML.ini before the save, so the bold is
    // the built-in style of Tag, written along with the new colour 255.
    EXPECT_TRUE(sections.contains("Tag|Background=536870911,Foreground=255,Style=1")) << sections.join("\n").toStdString();
    QBuffer html;
    html.open(QIODevice::ReadWrite);
    ASSERT_TRUE(service->HighlightCodeToHTMLStream("<p>text</p>", "HTML", html));
    EXPECT_TRUE(html.data().contains(".Tag { color: #ff0000; font-weight: bold; }")) << html.data().toStdString();
    EXPECT_TRUE(html.data().contains("<span class=\"Tag\">&lt;p&gt;</span>")) << html.data().toStdString();
}

TEST_F(StyleEditor, OkWithoutChangeWritesNothing)
{
    Select("C/C++", "Comment");
    window->btnOk->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QFileInfo::exists(userFolder));
}

// Two attributes of one language: one complete file; an emptied background is none.
TEST_F(StyleEditor, OneLanguageChangedTwiceIsWrittenOnceAndCompletely)
{
    Select("C/C++", "String");
    Choose(window->cmbColorBackground, "#00FFFF"); // yellow
    EXPECT_EQ(window->cmbColorBackground->Color(), 0x00FFFF);
    Select("C/C++", "Comment");
    Choose(window->cmbColorBackground, "#00FFFF");
    window->cmbColorBackground->ClearButton()->click();
    EXPECT_EQ(window->cmbColorBackground->Combo()->currentIndex(), -1);
    EXPECT_EQ(window->model.UpdatedLanguages(), QStringList({"C++"}));
    window->btnOk->click();
    const QStringList sections = mlrtest::ConfigParserSections(UserFile());
    EXPECT_EQ(sections.size(), service->CreateHighlighter("C++").AttributeNames().size());
    // Foreground=255 and Style=0 come from the system file and survive the edit of the background.
    EXPECT_TRUE(sections.contains("Comment|Background=536870911,Foreground=255,Style=0"));
    // 65535 is the yellow 0x00FFFF. The foreground 1381795, or 0x1515A3, was neither chosen here
    // nor named in the system file: it is the built-in colour, written so that the file is
    // complete.
    EXPECT_TRUE(sections.contains("String|Background=65535,Foreground=1381795,Style=0"));
}

TEST_F(StyleEditor, CancelAsksAndKeepsTheWindowOnCancelAndWritesNothingOnNo)
{
    window->btnCancel->click(); // no change: no question
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(window->isVisible());
    window->show();
    Select("C/C++", "Comment");
    window->cbUnderline->click();
    answer = mrCancel;
    window->btnCancel->click();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, "Some syntax highlighters have been modified. Do you want to save the modifications ?");
    EXPECT_EQ(notices[0].type, mtWarning);
    EXPECT_EQ(notices[0].buttons, MlrButton(mbYes) | MlrButton(mbNo) | MlrButton(mbCancel));
    EXPECT_TRUE(window->isVisible());
    answer = mrNo;
    window->close(); // the window's close button asks the same, once
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QFileInfo::exists(userFolder));
    // Yes saves.
    window->show();
    Select("Python", "Comment");
    window->cbUnderline->click();
    answer = mrYes;
    window->btnCancel->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(userFolder + "/Python.ini"));
}

TEST_F(StyleEditor, FailedSaveShowsTheMessageKeepsTheWindowAndTheOldFile)
{
    QDir().mkpath(userFolder);
    Write(UserFile(), "[Comment]\nForeground=65280\n");
    const QString oldMd5 = Md5(UserFile());
    // The window was built in SetUp, before this file existed, so it has to load the styles again.
    window->LoadHighlighters();
    Select("C/C++", "Comment");
    // The system file names the comment as well, with 255 and Style=0, but is not mixed in: the
    // Style=3 at the end is bold, 1, plus the built-in italic, 2, while a merged Style=0 would
    // have left just 1.
    EXPECT_EQ(window->cmbColorForeground->Color(), 0x00FF00); // the user's file wins
    window->cbBold->click();
    {
        // Writes are refused only while this object lives, so the second OK, after the block, can
        // succeed.
        mlrtest::RefusingWrites refusing(userFolder);
        window->btnOk->click();
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].message.startsWith("The syntax highlighter settings couldn't be saved: ")) << notices[0].message.toStdString();
    EXPECT_EQ(notices[0].type, mtError);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Md5(UserFile()), oldMd5);
    EXPECT_EQ(QDir(userFolder).entryList(QDir::Files), QStringList({"C++.ini"}));
    // The changes are still there: a second OK saves them.
    window->btnOk->click();
    EXPECT_FALSE(window->isVisible());
    // Bold over the built-in italic, which the old file did not name.
    EXPECT_TRUE(mlrtest::ConfigParserSections(UserFile()).contains("Comment|Background=536870911,Foreground=65280,Style=3"));
}

TEST_F(StyleEditor, UserFolderBelowARegularFileIsReported)
{
    QDir().mkpath(dir.filePath("docs"));
    // No folder can be made below a regular file, whatever the user's rights, so the save fails
    // even when the tests run as root.
    Write(dir.filePath("docs/plain"), "x");
    userFolder = dir.filePath("docs/plain/Syntax");
    Select("C/C++", "Comment");
    window->cbItalic->click();
    window->btnOk->click();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].message.startsWith("The syntax highlighter settings couldn't be saved: "));
    EXPECT_TRUE(window->isVisible());
}

TEST(StyleEditorModel, ColourNamesAreBlueGreenRed)
{
    // The hex digits keep the order of the integer, so 0x1E140A is #1E140A. The values 255 and 0
    // show the padding to six digits.
    const std::pair<int, const char*> cases[] = {{255, "#0000FF"}, {0xFF0000, "#FF0000"}, {0x1E140A, "#1E140A"}, {0, "#000000"}};
    for (const auto& [value, name] : cases)
        EXPECT_EQ(TwinSyntaxHighlighterEditModel::ColorName(value), name);
}
