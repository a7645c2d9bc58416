// The program options window through the real GUI run: what OK writes into the settings
// file (read back with Python's configparser and md5sum), what Cancel keeps, the actions
// that take effect at once, and the language list over translation files beside the
// program.
#include "LifeWorld.h"

#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceLocalization.h"
#include "libs/common/MlrRegistry.h"
#include "gui/shell/TwinConfiguration.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/TestArtifacts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

// These tests set values and click buttons on the real options window, then check the outcome in
// the widgets, in the settings object from the global container and in the settings file as
// outside programs read it. Most open the window through the fixture's Open(), so no modal loop
// blocks them, and a block scope destroys each window before the next one opens. Messages are
// counted from a history that grows during a test. Answers, pickers, URL handlers and translation
// files must be in place before the click or opening that uses them.
void PrintTo(const QString& s, std::ostream* os); // beside the trees' tests

using namespace shelltest;

// Receives the browser launches of the "Download" links.
class OptionsLaunches : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, because the test compares each entry with the tool of the same
    // index.
    QList<QUrl> urls;
public slots:
    // Qt calls this slot by its name, given as a string to setUrlHandler, so a rename compiles but
    // no launch arrives.
    void open(const QUrl& anUrl) { urls << anUrl; }
};

namespace {

// TimesTold compares whole texts, so this must match the window's message letter for letter; a
// changed wording would let the checks for zero messages pass unnoticed.
const QString kRestart = "Language will be changed next time Manulore is restarted.";
const QString kClearHistory = "Do you want to clear the recent projects, places and web server history ?";

std::shared_ptr<IMlrCliOptionsSettings> Settings()
{
    return mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
}

QString SettingsFile() { return mlr::TMlrRegistry::UserFileName(); }

// The [V5] section of the settings file as Python's configparser reads it: "key=value"
// lines, keys as the file spells them, 32-bit integers ("dword:00001ff5") in decimal.
QString V5Section()
{
    // Each parser option matters: interpolation=None leaves a % in a path alone, strict=False
    // accepts repeated keys, and optionxform=str stops configparser from lowercasing the keys. For
    // "dword:00001ff5", v[6:] drops the prefix and int("00001ff5", 16) gives 8181.
    const auto r = mlrtest::RunProgram(
        "python3", {"-c",
                    "import configparser,sys\n"
                    "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                    "c.optionxform = str\n"
                    "c.read(sys.argv[1])\n"
                    "def value(v):\n"
                    "    v = v.strip('\"')\n"
                    "    return str(int(v[6:], 16)) if v.startswith('dword:') else v\n"
                    "print('\\n'.join(k + '=' + value(v) for k, v in c.items('V5')))",
                    SettingsFile()});
    // The parser's read() skips a missing file silently, but items('V5') then raises, so a missing
    // file or section shows up here as a non-zero exit code.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

// The language stored for the next start ("?" when none is).
QString StoredLanguage()
{
    // Keys keep the parser's default lowercasing here, which applies to the lookup too, so the
    // spelling in the file doesn't matter. The fallback covers a missing file, section or key
    // alike.
    const auto r = mlrtest::RunProgram("python3", {"-c",
                                                   "import configparser,sys\n"
                                                   "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                                                   "c.read(sys.argv[1])\n"
                                                   "print(c.get('Locales', 'Language', fallback='?').strip('\"'))",
                                                   SettingsFile()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

QString Md5(const QString& file)
{
    // The output of md5sum is the digest, then the file name; the first 32 characters are the
    // digest's hex digits.
    return QString::fromLatin1(mlrtest::RunProgram("md5sum", {file}).out.left(32));
}

// Emitting the signal directly saves finding the link's position inside the label for a mouse
// click.
void Trigger(QLabel* aLink) { emit aLink->linkActivated(QStringLiteral("#")); }

class Options : public LifeWorldTest {
protected:
    // The window as the "Options" command shows it, without its modal loop.
    std::unique_ptr<TwinConfiguration> Open()
    {
        // The window has winMain as its Qt parent and the unique_ptr as its owner. That works as
        // long as the pointer goes first: a deleted child leaves its parent's list, so it isn't
        // deleted twice.
        auto window = std::make_unique<TwinConfiguration>(winMain);
        window->show();
        ShellWorld::Flush();
        return window;
    }
    // Counts exact matches since the history began, not since the last call, so a second check in
    // the same test includes the earlier messages.
    int TimesTold(const QString& aText) const
    {
        int n = 0;
        for (const auto& t : History())
            n += t.text == aText;
        return n;
    }
};

TEST_F(Options, OkWritesEveryValueAndCancelNothing)
{
    // The space in the name shows that a path is stored and read back whole.
    const QString projects = Path("my projects");
    {
        auto w = Open();
        EXPECT_EQ(w->pgcOptions->currentIndex(), 0);
        EXPECT_EQ(w->edHttpServerPort->minimum(), 1);
        EXPECT_EQ(w->edHttpServerPort->maximum(), 65535);
        EXPECT_EQ(w->edHttpServerPort->value(), 8080);
        w->edHttpServerPort->setValue(8181);
        w->cbShowRuler->setChecked(true);
        w->FolderEdits[static_cast<size_t>(TMlrConfigurationFolder::Projects)]->setText(projects);
        // Leaves the window on another page, so that the second opening can prove it starts on
        // page 0 again.
        w->pgcOptions->setCurrentIndex(3);
        w->btnOk->click();
        EXPECT_FALSE(w->isVisible());
    }
    const QString v5 = V5Section();
    // Whole lines are compared after the split, so a port of 81810 would not pass for 8181.
    for (const QString& line : {QStringLiteral("HttpServerPort=8181"), QStringLiteral("ShowRuler=1"), "UserPathProjects=" + projects})
        EXPECT_TRUE(v5.split('\n').contains(line)) << line.toStdString() << "\n" << v5.toStdString();
    EXPECT_EQ(TimesTold(kRestart), 0) << "the language stayed";

    // Cancel after changing everything: the file is as it was, and so are the settings.
    const QString before = Md5(SettingsFile());
    {
        auto w = Open();
        EXPECT_EQ(w->pgcOptions->currentIndex(), 0) << "General Settings first, every time";
        EXPECT_EQ(w->edHttpServerPort->value(), 8181);
        EXPECT_TRUE(w->cbShowRuler->isChecked());
        w->edHttpServerPort->setValue(9000);
        w->cbShowRuler->setChecked(false);
        w->cbShowRss->setChecked(true);
        w->edKindleGenPath->setText("/opt/kindlegen");
        w->btnCancel->click();
    }
    // The digest also covers keys the test doesn't name; the checks after it catch values that
    // Cancel left changed in memory only.
    EXPECT_EQ(Md5(SettingsFile()), before);
    EXPECT_EQ(Settings()->GetHttpServerPortDefault(), 8181);
    EXPECT_TRUE(Settings()->GetShowRuler());
    EXPECT_FALSE(Settings()->GetShowRss());
}

TEST_F(Options, ResetAndClearHistoryActAtOnceEvenWhenCancelled)
{
    Settings()->SetProjectsUserPath(Path("elsewhere"));
    Settings()->AddRecentProject(Path("a.mlr"));
    Settings()->AddRecentPlace(dir.path());
    // Finds the default without spelling it out: with an empty path stored, the getter returns the
    // default. The path set before is then put back, so the reset below still has something to
    // change.
    const QString defaultProjects = [] {
        const QString kept = Settings()->GetProjectsUserPath();
        Settings()->SetProjectsUserPath(QString());
        const QString d = Settings()->GetProjectsUserPath();
        Settings()->SetProjectsUserPath(kept);
        return d;
    }();
    // If both paths were equal, the reset would prove nothing.
    ASSERT_NE(Settings()->GetProjectsUserPath(), defaultProjects);
    {
        auto w = Open();
        QLineEdit* edit = w->FolderEdits[static_cast<size_t>(TMlrConfigurationFolder::Projects)];
        // Ties the enum value used as an index to the intended box, so a reordered array fails
        // here.
        EXPECT_EQ(edit->objectName(), "edPathProjects");
        Trigger(w->FolderReset[static_cast<size_t>(TMlrConfigurationFolder::Projects)]);
        EXPECT_EQ(edit->text(), defaultProjects) << "the default shows at once";

        const auto recent = Settings()->GetRecentProjects();
        ASSERT_FALSE(recent.isEmpty());
        // The question is asked inside click(), so its answer has to be set before it.
        boxes->answers = {QMessageBox::No};
        w->btnClearHistory->click();
        EXPECT_EQ(Settings()->GetRecentProjects(), recent) << "No keeps the lists";
        boxes->answers = {QMessageBox::Yes};
        w->btnClearHistory->click();
        w->btnCancel->click();
    }
    EXPECT_EQ(Settings()->GetProjectsUserPath(), defaultProjects) << "stored empty, Cancel notwithstanding";
    EXPECT_TRUE(Settings()->GetRecentProjects().isEmpty());
    EXPECT_TRUE(Settings()->GetRecentPlaces().isEmpty());
    // One question for the No and one for the Yes.
    EXPECT_EQ(TimesTold(kClearHistory), 2);
    for (const auto& t : History())
        if (t.text == kClearHistory) {
            EXPECT_EQ(t.type, mtConfirmation);
            EXPECT_EQ(t.buttons, YesNo);
        }
}

TEST_F(Options, BrowsingFillsTheBoxesThroughTheSharedDialogAndThePicker)
{
    auto w = Open();
    QString pickedFrom;
    // The hook is static and this lambda refers to locals, so it is cleared right after the click;
    // left in place, it would refer to dead variables once the test ends.
    TwinConfiguration::FolderPicker() = [&](QWidget*, const QString& aCaption, const QString& aFolder) {
        EXPECT_EQ(aCaption, "Select a directory");
        pickedFrom = aFolder;
        return Path("styles");
    };
    QLineEdit* styles = w->FolderEdits[static_cast<size_t>(TMlrConfigurationFolder::Styles)];
    // Read before the click, which replaces the text.
    const QString was = styles->text();
    w->FolderBrowse[static_cast<size_t>(TMlrConfigurationFolder::Styles)]->click();
    TwinConfiguration::FolderPicker() = {};
    EXPECT_EQ(pickedFrom, was) << "the picker starts at the box's text";
    EXPECT_EQ(styles->text(), Path("styles"));

    // A recognisable filter, so that the check below can tell a restored dialog from one still set
    // up for applications.
    modGeneral->OpenDialog.Filter = "Manulore project  (*.mlr)|*.mlr";
    QStringList filters;
    // Takes the place of running the dialog: it notes the filters, selects a file and returns true
    // as if the user had accepted.
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        filters = d.nameFilters();
        d.selectFile("/usr/bin/chmcmd");
        return true;
    };
    w->ToolBrowse[static_cast<size_t>(TMlrConfigurationTool::ChmCompiler)]->click();
    EXPECT_EQ(w->edChmCompilerPath->text(), "/usr/bin/chmcmd");
    // value(0) gives an empty string when there are no filters, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(filters.value(0).simplified(), "Application file (*)");
    EXPECT_EQ(modGeneral->OpenDialog.Filter, "Manulore project  (*.mlr)|*.mlr") << "the shared dialog is put back";

    // The "Download" links open the tools' pages in the browser.
    OptionsLaunches launches;
    QDesktopServices::setUrlHandler("https", &launches, "open");
    for (QLabel* link : w->ToolDownload)
        Trigger(link);
    // Removed before the assertion below, which can leave the test early and would otherwise keep
    // a handler pointing at a destroyed object.
    QDesktopServices::unsetUrlHandler("https");
    // The loop below indexes urls by tool, so the count must be right first.
    ASSERT_EQ(launches.urls.size(), MlrConfigurationToolCount);
    for (int i = 0; i < MlrConfigurationToolCount; ++i)
        EXPECT_EQ(launches.urls[i].toString(), TMlrConfigurationPresenter::DownloadAddress(static_cast<TMlrConfigurationTool>(i)));
    w->btnCancel->click();
}

// A translation file beside the program: "mlr5_<code>.qm" in the program folder.
class OptionsLanguages : public Options {
protected:
    void SetUp() override
    {
        // Set before the base set-up, so that whatever it starts already sees this folder;
        // TearDown goes the opposite way and unsets it last.
        qputenv("MLR_PROGRAM_FOLDER", program.path().toUtf8());
        Options::SetUp();
    }
    void TearDown() override
    {
        Options::TearDown();
        qunsetenv("MLR_PROGRAM_FOLDER");
    }
    void AddTranslation(const QString& aCode)
    {
        // The magic number of a .qm file and nothing else: an empty translation.
        QFile f(QDir(program.path()).filePath("mlr5_" + aCode + ".qm"));
        // A failed ASSERT returns only from this helper, not from the calling test. On success the
        // file is closed when f goes out of scope, so it is complete before a window looks for it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd"));
    }
    static QStringList Texts(const QComboBox* aBox)
    {
        QStringList out;
        for (int i = 0; i < aBox->count(); ++i)
            out << aBox->itemText(i);
        return out;
    }
    QTemporaryDir program;
};

TEST_F(OptionsLanguages, AnotherLanguageTellsOnceTheSameOneNothing)
{
    AddTranslation("de");
    {
        auto w = Open();
        // English is listed without a file of its own. The order matters as well: index 0 below
        // picks German and index 1 English.
        EXPECT_EQ(Texts(w->cmbLanguages), QStringList({"Deutsch (German)", "English (English)"}));
        EXPECT_EQ(w->cmbLanguages->currentText(), "English (English)") << "the active language";
        mlrtest::SaveArtifact(w->grab().toImage(), "options-general");
        // Starts at 1 because page 0 was captured just above.
        for (int page = 1; page < w->pgcOptions->count(); ++page) {
            w->pgcOptions->setCurrentIndex(page);
            ShellWorld::Flush();
            mlrtest::SaveArtifact(w->grab().toImage(), QStringLiteral("options-page-%1").arg(page));
        }
        w->cmbLanguages->setCurrentIndex(0);
        w->btnOk->click();
    }
    EXPECT_EQ(TimesTold(kRestart), 1);
    EXPECT_EQ(StoredLanguage(), "de");
    {
        // This run still speaks English: choosing it again changes nothing.
        auto w = Open();
        // The selection follows the language this run uses, not the "de" just stored.
        EXPECT_EQ(w->cmbLanguages->currentText(), "English (English)");
        w->cmbLanguages->setCurrentIndex(1);
        w->btnOk->click();
    }
    // Still the one message from the first OK, as the count runs over the whole test.
    EXPECT_EQ(TimesTold(kRestart), 1);
}

TEST_F(OptionsLanguages, AnActiveLanguageWithoutAnEntryLeavesNoneSelectedAndOkKeepsIt)
{
    // French is loaded at start; its file goes away before the window opens.
    AddTranslation("fr");
    auto localization = mlr::di::GlobalContainer().Resolve<IMlrCliServiceLocalization>();
    localization->SaveAppLocaleToRegistry("fr");
    // Loads the language saved just above, so the file has to exist until this call is done.
    localization->InitLocalizationSystem();
    // Stops the test if the reload didn't take effect, since the rest needs an active language
    // that has no entry.
    ASSERT_EQ(localization->GetActiveLangId(9), 12);
    ASSERT_TRUE(QFile::remove(QDir(program.path()).filePath("mlr5_fr.qm")));
    {
        auto w = Open();
        EXPECT_EQ(Texts(w->cmbLanguages), QStringList({"English (English)"}));
        // With nothing selected, OK must neither announce a change nor overwrite the stored "fr".
        EXPECT_EQ(w->cmbLanguages->currentIndex(), -1);
        w->btnOk->click();
    }
    EXPECT_EQ(TimesTold(kRestart), 0);
    EXPECT_EQ(StoredLanguage(), "fr");
    localization->SaveAppLocaleToRegistry("");
}

TEST_F(Options, ASettingsFileThatCantBeWrittenIsAnErrorWithItsReason)
{
    // A folder where the file is expected (root ignores read-only files).
    const QString file = SettingsFile();
    // mkpath can't create a folder where a file of that name exists. The result isn't checked, as
    // there may be no file yet; the assertion on mkpath decides.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    {
        auto w = Open();
        w->cbShowRuler->setChecked(true);
        w->btnOk->click();
    }
    // Cleared away before the assertions, so that an early exit doesn't leave the folder in the
    // settings file's place.
    QDir(file).removeRecursively();
    const auto all = History();
    // back() on an empty list is undefined, so this has to stop the test.
    ASSERT_FALSE(all.empty());
    const Told& last = all.back();
    EXPECT_EQ(last.type, mtError);
    EXPECT_TRUE(last.text.startsWith("The settings could not be saved: ")) << last.text.toStdString();
    EXPECT_TRUE(last.text.contains("is a folder")) << last.text.toStdString();
    EXPECT_TRUE(Settings()->GetShowRuler()) << "the run keeps the values";
}

TEST_F(Options, TheOptionsCommandOpensTheWindow)
{
    modGeneral->UpdateActions();
    EXPECT_TRUE(modGeneral->FindAction("actnOptions")->isEnabled());
    // The modal window is answered by Cancel as it shows.
    QString caption;
    // Queued before the command runs, because Run doesn't return while the modal window is open;
    // the timer fires inside that window's own event loop. The command creates the window itself,
    // so it is searched for among the top-level widgets.
    QTimer::singleShot(0, [&caption] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<TwinConfiguration*>(top); w && w->isVisible()) {
                // Read while the window is still open, since the click on Cancel ends it.
                caption = w->windowTitle() + " / " + w->HeaderTitle();
                w->btnCancel->click();
            }
    });
    Run("actnOptions");
    // The caption stays empty if no visible options window was found, so this also proves that one
    // opened.
    EXPECT_EQ(caption, "Manulore Options / Manulore options and settings");
}

} // namespace

#include "options_test.moc"
