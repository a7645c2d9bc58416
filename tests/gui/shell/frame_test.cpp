// The main window as a frame, on the sample project opened through the real project server
// library: its panes and their saved layout, its placement (the settings file read back by
// Python's configparser), the content frames it switches, its messages and its close.
#include "ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceHintManager.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/MlrStrings.h"
#include "libs/common/MlrRegistry.h"
#include "libs/data/TMlrClientRules.h"
#include "gui/platform/autohide/TMlrAutoHide.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/MlrHelp.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TwinDateTimeFormat.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestLaunches.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <stdexcept>

// Runs the real main window on throwaway settings and sample copies and checks what a user would
// see of it: panes, placement, content frame, titles, focus and the settings left behind. The
// MainFrame fixture builds the window in Start, with RecordingFrame objects in place of the three
// content frames, so a test can read back which hooks ran and in what order. Much of the window's
// work travels in posted messages, so a test acts, calls Flush on the world and then checks; a
// check placed before Flush looks on purpose at the state before those messages arrive. Stop
// closes the window as a user would, and what was saved is then read from the settings file by
// outside programs.
void PrintTo(const QString& s, std::ostream* os); // beside the trees' tests

using namespace shelltest;
using mlr::autohide::TMlrAutoHidePane;

namespace {

// A content frame that records its hooks; the welcome stand-in hides and restores the side
// panes as the welcome page does.
class RecordingFrame : public TfrmBase {
public:
    RecordingFrame(const QString& aCaption, int anImage, bool aWelcome = false)
        : FCaption(aCaption), FImage(anImage), FWelcome(aWelcome)
    {
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(aCaption, this);
        QFont f = label->font();
        f.setPointSize(16);
        label->setFont(f);
        layout->addWidget(label);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
        layout->addStretch(1);
    }
    QString Caption() const override { return FCaption; }
    int ImageIndex() const override { return FImage; }
    void OnFirstTimeShown() override { Record("OnFirstTimeShown"); }
    void OnShow() override
    {
        // Recorded before the base class runs, so whatever the base does in turn comes later in
        // the list.
        Record("OnShow");
        // Posted, not sent: the panes stay as they are until the event loop next runs. Several
        // tests look at them in that gap. The first parameter is 0 to hide the panes and 1, in
        // OnHide, to restore them.
        if (FWelcome)
            mlr::PostMessageToFormsAndFrames(CM_PanelsHideRestore, 0, 0);
        TfrmBase::OnShow();
    }
    void OnHide() override
    {
        Record("OnHide");
        if (FWelcome)
            mlr::PostMessageToFormsAndFrames(CM_PanelsHideRestore, 1, 0);
    }
    // Goes to the hook list only, not through Record, so visibleAtHook has no entry for it and the
    // two lists differ in length.
    void UpdateContent() override { hooks << "UpdateContent"; }
    void Record(const char* hook)
    {
        hooks << QLatin1String(hook);
        // Read at the moment of the hook, which shows whether the hook ran before or after the
        // visibility changed.
        visibleAtHook << isVisible();
    }
    QStringList hooks;
    QList<bool> visibleAtHook;
    // A child that can hold the focus, so a test can see a key take the focus away from the page.
    QLineEdit* edit;

private:
    QString FCaption;
    int FImage;
    bool FWelcome;
};

// An unchecked cast, valid only for the frames that Start puts into the globals. Any other
// TfrmBase passed here would be undefined behaviour.
RecordingFrame* Rec(TfrmBase* f) { return static_cast<RecordingFrame*>(f); }

QString SettingsFile() { return mlr::TMlrRegistry::UserFileName(); }

// Fingerprints the whole settings file, so a test can tell that nothing at all was written. The
// file must exist: md5sum fails on a missing one, and that fails the test.
QString Md5()
{
    const auto r = mlrtest::RunProgram("md5sum", {SettingsFile()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // md5sum prints the hash, then spaces and the file name; the part before the first space is
    // the hash.
    return QString::fromUtf8(r.out).section(' ', 0, 0);
}

// The [Forms] values as Python's configparser reads the file (keys lowercase).
QJsonObject FormsByPython()
{
    // A second, independent reader of the file format. Interpolation is off so that a percent sign
    // in a value is plain text. A missing file or section gives an empty object, while a file that
    // configparser rejects ends Python with an error and fails the check below.
    const auto r = mlrtest::RunProgram(
        "python3", {"-c",
                    "import configparser, json, sys\n"
                    "c = configparser.ConfigParser(interpolation=None)\n"
                    "c.read(sys.argv[1], encoding='utf-8')\n"
                    "print(json.dumps(dict(c['Forms']) if c.has_section('Forms') else {}))\n",
                    SettingsFile()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

int FormsInt(const QJsonObject& forms, const char* key)
{
    // The lookup is in lowercase because configparser lowers the keys. A missing key gives an
    // empty text, which fails the conversion and so the test.
    QString v = forms.value(QString::fromLatin1(key).toLower()).toString();
    bool ok = false;
    // Takes both spellings of a number: after the dword prefix the digits are hexadecimal, so
    // dword:0000044c gives 1100; otherwise the quotes are dropped and the rest is read as decimal.
    const int n = v.startsWith("dword:") ? int(v.mid(6).toUInt(&ok, 16)) : v.remove('"').toInt(&ok);
    EXPECT_TRUE(ok) << key << " = " << v.toStdString();
    return n;
}

class MainFrame : public mlrtest::RealLibraryTest {
protected:
    // Each test starts without stored settings, whatever the one before it left.
    void SetUp() override { QFile::remove(SettingsFile()); }
    // Set only in the second process that the density test starts, where that test measures
    // instead of launching another process.
    static bool ScaledChild() { return qEnvironmentVariableIsSet("MLR_FRAME_SCALED_CHILD"); }
    // Takes the window down also when a failed ASSERT left the test early.
    void TearDown() override { w.reset(); }

    // Call it only while w is empty. The assignment builds the new world before it destroys the
    // old one, so without a reset or Stop first two main windows would exist at once.
    void Start(bool reset = false, const QString& projectPath = {})
    {
        w = std::make_unique<ShellWorld>(true, [reset, projectPath] {
            // Both options are written on every start, also as false and empty, so neither depends
            // on what an earlier Start in the same test chose.
            mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>()->SetResetSettings(reset);
            mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>()->SetProjectPath(projectPath);
            frmWelcome = new RecordingFrame("Welcome", -1, true);
            frmProjectOptions = new RecordingFrame("Project options", 3);
            frmTopicEditor = new RecordingFrame("Topic editor", 5);
        });
    }
    // Closes and forgets the window as the run ends; the settings are written then.
    void Stop()
    {
        if (w && winMain) {
            EXPECT_TRUE(winMain->close());
        }
        w.reset();
    }
    void WriteForms(const QMap<QString, int>& values)
    {
        mlr::TMlrRegistry reg;
        for (auto it = values.begin(); it != values.end(); ++it)
            reg.WriteInteger("Forms", it.key(), it.value());
        // Brings the values into the file before a window or an outside program reads it.
        reg.Sync();
    }
    // These three helpers tell the states of a pane apart: docked in the window, auto-hidden
    // behind a tab, or not shown at all. They use isHidden, which reports the pane's own state,
    // and not isVisible, which would also depend on its parents.
    bool Docked(TMlrAutoHidePane* p) { return !p->AutoHide() && !p->isHidden() && winMain->dockWidgetArea(p) != Qt::NoDockWidgetArea; }
    bool Tabbed(TMlrAutoHidePane* p) { return p->AutoHide() && winMain->Docking()->Tab(p) != nullptr; }
    // Also holds for a pane that was auto-hidden until the welcome page took it away: while it is
    // held hidden it doesn't count as auto-hidden.
    bool Gone(TMlrAutoHidePane* p) { return !p->AutoHide() && p->isHidden(); }
    // The layout of a start without usable stored settings. A start with the reset option differs:
    // there the library and the keywords are tabs.
    void ExpectDesigned()
    {
        EXPECT_TRUE(Docked(winMain->pnlToc));
        EXPECT_TRUE(Docked(winMain->pnlLibrary));
        EXPECT_TRUE(Docked(winMain->pnlKeywords));
        EXPECT_TRUE(Gone(winMain->pnlFindResults));
        // The find results are hidden but still belong to a dock area, so they have a place to
        // appear in.
        EXPECT_NE(winMain->dockWidgetArea(winMain->pnlFindResults), Qt::NoDockWidgetArea);
    }
    QModelIndex TopicNode(const QString& id) { return w->trees->Model(TMlrContentTree::Toc)->IndexOfId(id); }

    QTemporaryDir dir;
    std::unique_ptr<ShellWorld> w;
};

} // namespace

TEST(FrameBase, HooksRunBeforeTheVisibilityFlipsAndOnlyWhenItChanges)
{
    QWidget form;
    auto* frame = new RecordingFrame("Frame", -1);
    EXPECT_FALSE(frame->CreationMode());
    EXPECT_TRUE(frame->isHidden()) << "made invisible";
    EXPECT_EQ(frame->ParentForm(), nullptr);
    frame->setParent(&form);
    EXPECT_EQ(frame->ParentForm(), &form);
    // The form is shown first because a child of a hidden form is never visible, and the flags
    // recorded below would then all be false.
    form.show();
    frame->show();
    // The repeated calls change nothing and must run no hook: the five calls from here on make
    // three changes, show, hide and show.
    frame->show();
    frame->hide();
    frame->hide();
    frame->show();
    EXPECT_EQ(frame->hooks, (QStringList{"OnFirstTimeShown", "OnShow", "UpdateContent", "OnHide", "OnShow", "UpdateContent"}));
    // Four entries for OnFirstTimeShown, OnShow, OnHide and the second OnShow. Only OnHide finds
    // the frame visible, since each hook runs ahead of its change.
    EXPECT_EQ(frame->visibleAtHook, (QList<bool>{false, false, true, false})) << "before the flip";

    // A registered frame hears broadcasts until it goes; its global name goes with it.
    struct Listener : RecordingFrame {
        Listener() : RecordingFrame("L", -1) {}
        bool event(QEvent* e) override
        {
            if (mlr::TMlrMessageEvent::From(e, CM_PanelsHideRestore))
                ++heard;
            // Counting doesn't consume the message; the base class still gets it.
            return TfrmBase::event(e);
        }
        int heard = 0;
    };
    auto* listener = new Listener;
    frmTopicEditor = listener;
    // Sent, not posted, so the listener has counted it when the call returns and no event loop is
    // needed.
    mlr::SendMessageToFormsAndFrames(CM_PanelsHideRestore, 1, 0);
    EXPECT_EQ(listener->heard, 1);
    delete listener;
    EXPECT_EQ(frmTopicEditor, nullptr);
    mlr::SendMessageToFormsAndFrames(CM_PanelsHideRestore, 1, 0); // reaches nothing gone
}

TEST(FrameBase, SavingPostsOnlyTheFocusedEditInsideTheFrame)
{
    struct Edit : QLineEdit, IMlrPostableEdit {
        using QLineEdit::QLineEdit;
        // An empty edit has nothing to post; the last step of the test relies on this.
        bool CanPostEditValue() const override { return !text().isEmpty(); }
        void PostEditValue() override { posted << text(); }
        QStringList posted;
    };
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* frame = new TfrmBase(&form);
    auto* inner = new Edit(frame);
    auto* outside = new Edit(&form);
    layout->addWidget(frame);
    layout->addWidget(outside);
    frame->show();
    form.show();
    // Qt gives the focus only to a widget in the active window, so without this no edit would
    // count as focused.
    QApplication::setActiveWindow(&form);
    inner->setText("half-typed");
    outside->setText("elsewhere");
    outside->setFocus();
    frame->SaveContentToDb();
    EXPECT_TRUE(inner->posted.isEmpty()) << "the focus is outside the frame";
    EXPECT_TRUE(outside->posted.isEmpty());
    inner->setFocus();
    frame->SaveContentToDb();
    EXPECT_EQ(inner->posted, QStringList{"half-typed"});
    inner->clear();
    frame->SaveContentToDb();
    EXPECT_EQ(inner->posted.size(), 1) << "nothing to post";
}

TEST_F(MainFrame, AResetStartShowsTheDesignedPanesAndReadsNoSettings)
{
    // Sizes and a layout that a reset start must ignore. They also make the file exist, which the
    // hash needs.
    WriteForms({{"MainFrmWidth", 1234}, {"MainFrmHeight", 567}, {"MainFrmLeft", 3}, {"MainFrmTop", 4}});
    {
        mlr::TMlrRegistry reg;
        reg.WriteBinary("Docking", "Layout", QByteArray("stored layout"));
        reg.Sync();
    }
    const QString before = Md5();
    Start(true);
    // Checked before Flush, while the message of the welcome page that hides the panes is still
    // waiting.
    EXPECT_TRUE(Docked(winMain->pnlToc));
    EXPECT_TRUE(Tabbed(winMain->pnlLibrary));
    EXPECT_TRUE(Tabbed(winMain->pnlKeywords));
    EXPECT_TRUE(Gone(winMain->pnlFindResults));
    EXPECT_NE(winMain->width(), 1234);
    EXPECT_TRUE(winMain->windowTitle().startsWith("Manulore ")) << winMain->windowTitle().toStdString();
    EXPECT_EQ(winMain->CurrentFrame(), frmWelcome);
    EXPECT_EQ(winMain->MainCaption(), "Welcome");
    // A size that isn't stored anywhere yet, so finding 1100 in the file at the end proves that
    // the close wrote the window's own width.
    winMain->resize(1100, 700);
    mlrtest::SaveArtifact(winMain->grab().toImage(), "main_window_reset_layout");
    w->Flush();
    // The welcome page holds the side panes hidden.
    for (auto* p : {winMain->pnlToc, winMain->pnlLibrary, winMain->pnlKeywords, winMain->pnlFindResults})
        EXPECT_TRUE(Gone(p)) << p->objectName().toStdString();
    mlrtest::SaveArtifact(winMain->grab().toImage(), "main_window_fresh_start");
    EXPECT_EQ(Md5(), before);
    Stop();
    EXPECT_NE(Md5(), before) << "written at the close";
    EXPECT_EQ(FormsInt(FormsByPython(), "MainFrmWidth"), 1100);
}

TEST_F(MainFrame, PlacementFollowsTheStoredFormsValues)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // With a single screen, monitor 0 is the only one and the case with monitor 1 names one that
    // isn't there.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    const QRect area = screen->geometry();
    struct Case {
        const char* name;
        QMap<QString, int> forms;
        bool centred;
        QRect expected; // when not centred
    };
    const QMap<QString, int> normal{{"MainFrmMonitor", 0}, {"MainFrmDpi", 96}, {"MainFrmWidth", 700}, {"MainFrmHeight", 400},
                                    {"MainFrmLeft", 30}, {"MainFrmTop", 40}, {"MainFrmState", 0}};
    // A copy of the normal values with one changed, so each case differs from a good placement in
    // a single point.
    auto with = [&](const QString& key, int value) {
        auto m = normal;
        m[key] = value;
        return m;
    };
    // A restored height is 31 more than the stored one, so 400 comes back as 431. A density of 120
    // scales the size by 96 / 120: 700 becomes 560 and 400 becomes 320, plus 31 is 351, while left
    // and top stay. The last cases give the rectangle before it is fitted into the screen; the
    // loop does that fitting.
    const Case cases[] = {
        {"stored", normal, false, QRect(30, 40, 700, 431)},
        {"a monitor that isn't there", with("MainFrmMonitor", 1), true, {}},
        {"off every monitor", with("MainFrmLeft", -5000), true, {}},
        {"no density", with("MainFrmDpi", 0), true, {}},
        {"density 120 shrinks the size", with("MainFrmDpi", 120), false, QRect(30, 40, 560, 351)},
        {"no width: the current one", with("MainFrmWidth", 0), false, QRect(30, 40, 1024, 431)},
        {"past the right edge", with("MainFrmLeft", area.right() - 300), false, QRect(area.right() - 300, 40, 700, 431)},
        {"taller than the screen", with("MainFrmHeight", 3000), false, QRect(30, 40, 700, 3031)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // WriteForms overwrites only the keys it is given, so the file goes first to keep anything
        // from the previous case out.
        QFile::remove(SettingsFile());
        WriteForms(c.forms);
        Start();
        const QRect g(winMain->pos(), winMain->size()); // the frame's position, as stored
        if (c.centred) {
            // Only the position is compared here; the size is taken from the window as it is.
            EXPECT_EQ(g.x(), area.x() + (area.width() - g.width()) / 2);
            EXPECT_EQ(g.y(), area.y() + (area.height() - g.height()) / 2);
        } else {
            // Kept inside the screen's free area, frame and all: shrunk to it, then moved in.
            const QRect free = screen->availableGeometry();
            // In Qt size leaves the window frame out and frameGeometry includes it, so the
            // difference is what the frame adds on the outside.
            const QSize extra = winMain->frameGeometry().size() - winMain->size();
            QRect want = c.expected;
            // Shrinking comes before moving because the move needs the final size. The right edge
            // gets 1 added since QRect::right is the last column inside. On a free area 1920 wide
            // from 0, with no window frame, a window 700 wide stored at 1619 moves to 1920 - 700 =
            // 1220.
            want.setWidth(std::min(want.width(), free.width() - extra.width()));
            want.setHeight(std::min(want.height(), free.height() - extra.height()));
            want.moveLeft(std::min(want.x(), free.right() + 1 - want.width() - extra.width()));
            want.moveTop(std::min(want.y(), free.bottom() + 1 - want.height() - extra.height()));
            EXPECT_EQ(g, want);
            EXPECT_TRUE(free.contains(winMain->frameGeometry())) << "inside the free area";
        }
        w.reset();
    }

    // Nothing stored (a first run, or settings reset): four fifths of the screen's free
    // area, centred on it.
    const QRect free = screen->availableGeometry();
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "nothing stored");
        QFile::remove(SettingsFile());
        Start(reset);
        // Multiplied before dividing, to round only once: a free width of 1920 gives 1536, and
        // centring leaves 192 on each side.
        EXPECT_EQ(winMain->size(), QSize(free.width() * 4 / 5, free.height() * 4 / 5));
        EXPECT_EQ(winMain->pos(), QPoint(free.x() + (free.width() - winMain->width()) / 2, free.y() + (free.height() - winMain->height()) / 2));
        w.reset();
    }

    // Saving, restoring and saving again gives the same values (the restored height's
    // allowance is taken off again).
    QFile::remove(SettingsFile());
    WriteForms(normal);
    Start();
    Stop();
    const QJsonObject first = FormsByPython();
    Start();
    Stop();
    const QJsonObject second = FormsByPython();
    // Compares all values of the section, also those not looked at below. If the extra 31 weren't
    // taken off at the close, the height would grow with each restart.
    EXPECT_EQ(first, second);
    EXPECT_EQ(FormsInt(first, "MainFrmWidth"), 700);
    EXPECT_EQ(FormsInt(first, "MainFrmHeight"), 400);
    EXPECT_EQ(FormsInt(first, "MainFrmLeft"), 30);
    EXPECT_EQ(FormsInt(first, "MainFrmTop"), 40);
    EXPECT_EQ(FormsInt(first, "MainFrmDpi"), 96);
    EXPECT_EQ(FormsInt(first, "MainFrmMonitor"), 0);
    EXPECT_EQ(FormsInt(first, "MainFrmState"), 0);
}

TEST_F(MainFrame, ADamagedLayoutGivesTheDesignedOneAndAutoHideSurvivesRestarts)
{
    // Garbage, and a record without pnlKeywords beside a layout Qt accepts.
    QByteArray layout;
    Start();
    // A layout that Qt itself wrote, so in the second damaged pair only the record beside it can
    // be at fault.
    layout = winMain->saveState();
    w.reset();
    QByteArray withoutKeywords;
    {
        QDataStream s(&withoutKeywords, QIODevice::WriteOnly);
        // Fixes the stream format, so the bytes don't change with the Qt version the test is built
        // with.
        s.setVersion(QDataStream::Qt_6_0);
        // The 4 is the number of entries that follow. The count agrees with the contents, so the
        // record reads through to its end and is wrong only in the panes it names.
        s << quint32(0x4D4C4148) << qint32(1) << qint32(4);
        for (const char* name : {"pnlToc", "pnlLibrary", "pnlFindResults", "pnlMain"})
            s << QString(name) << (QByteArray(name) == "pnlLibrary") << true << qint32(Qt::LeftDockWidgetArea) << qint32(200);
    }
    // The lengths are given because the second text begins with a zero byte; without a length
    // QByteArray would stop there and be empty.
    const std::pair<QByteArray, QByteArray> damaged[] = {
        {QByteArray("\xde\xad\xbe\xef garbage", 13), QByteArray("\x00\x01\x02", 3)},
        {layout, withoutKeywords},
    };
    for (const auto& [stored, record] : damaged) {
        QFile::remove(SettingsFile());
        {
            mlr::TMlrRegistry reg;
            reg.WriteBinary("Docking", "Layout", stored);
            reg.WriteBinary("Docking", "AutoHide", record);
            reg.Sync();
        }
        Start();
        // Looked at before any Flush, since the welcome page would hide these panes.
        ExpectDesigned();
        w.reset();
    }

    // The library's auto-hide survives a restart, also one closed from the welcome page.
    QFile::remove(SettingsFile());
    Start();
    winMain->Docking()->SetAutoHide(winMain->pnlLibrary, true);
    Stop(); // before the welcome page hid the panes
    Start();
    EXPECT_TRUE(Tabbed(winMain->pnlLibrary));
    EXPECT_TRUE(Docked(winMain->pnlKeywords));
    w->Flush();
    EXPECT_TRUE(Gone(winMain->pnlLibrary)) << "held hidden by the welcome page";
    // Closed while the panes are held hidden. The next start must still bring the tab back, so the
    // state saved is the one from before the welcome page and not what was on the screen.
    Stop();
    Start();
    EXPECT_TRUE(Tabbed(winMain->pnlLibrary));
    EXPECT_TRUE(Docked(winMain->pnlToc));
    Stop();
}

TEST_F(MainFrame, TheFocusedTopicChoosesTheContentFrame)
{
    Start();
    winMain->resize(1200, 760);
    const QString file = SampleCopy(dir.path());
    ASSERT_FALSE(file.isEmpty());
    // Lets the welcome page hide the panes before the project opens, so that their return can be
    // checked below.
    w->Flush();
    ASSERT_TRUE(w->Open(file));
    auto* welcome = Rec(frmWelcome);
    auto* options = Rec(frmProjectOptions);
    auto* editor = Rec(frmTopicEditor);
    EXPECT_EQ(welcome->hooks.mid(0, 2), (QStringList{"OnFirstTimeShown", "OnShow"}));
    // Opening focuses the root topic: the options frame replaces the welcome page.
    EXPECT_EQ(MlrUI->GetCurrentTopic(), mlr::server::ProjectTopicId);
    EXPECT_EQ(winMain->CurrentFrame(), frmProjectOptions);
    EXPECT_EQ(options->hooks, (QStringList{"OnFirstTimeShown", "OnShow", "UpdateContent"}));
    EXPECT_EQ(welcome->hooks.last(), "OnHide");
    EXPECT_EQ(winMain->MainCaption(), "Project options");
    EXPECT_EQ(winMain->MainImageIndex(), 3);
    EXPECT_EQ(winMain->CurrentIdTopic(), mlr::server::ProjectTopicId);
    EXPECT_TRUE(Docked(winMain->pnlToc)) << "back when the welcome page hid";

    const QString a = TopicByCaption("Installing on Windows"), b = TopicByCaption("Glossary"), c = TopicByCaption("Keyboard shortcuts");
    ASSERT_FALSE(c.isEmpty());
    // Only asks for the change; the window follows when Flush lets the posted message run.
    ASSERT_TRUE(MlrUI->SetCurrentTopic(a));
    w->Flush();
    EXPECT_EQ(winMain->CurrentFrame(), frmTopicEditor);
    EXPECT_EQ(options->hooks.last(), "OnHide");
    EXPECT_EQ(winMain->MainCaption(), "Topic editor");
    // Three focus changes posted at once switch once, to the last.
    editor->hooks.clear();
    ASSERT_TRUE(MlrUI->SetCurrentTopic(b));
    ASSERT_TRUE(MlrUI->SetCurrentTopic(c));
    ASSERT_TRUE(MlrUI->SetCurrentTopic(a));
    ASSERT_TRUE(MlrUI->SetCurrentTopic(c));
    w->Flush();
    // Four calls, to b, c, a and c, end in one update. OnShow and OnHide are absent because the
    // editor frame stays on the screen throughout.
    EXPECT_EQ(editor->hooks, QStringList{"UpdateContent"});
    EXPECT_EQ(winMain->CurrentIdTopic(), c);

    // Back at the root only OnShow runs.
    options->hooks.clear();
    ASSERT_TRUE(MlrUI->SetCurrentTopic(mlr::server::ProjectTopicId));
    w->Flush();
    // OnFirstTimeShown is missing, as it runs only once in the life of a frame.
    EXPECT_EQ(options->hooks, (QStringList{"OnShow", "UpdateContent"}));
    w->trees->tvToc->expandAll();
    w->Flush();
    mlrtest::SaveArtifact(winMain->grab().toImage(), "main_window_sample");

    // The welcome page hides the four side panes; leaving it brings back a table of
    // contents that was hidden.
    winMain->pnlToc->SetPaneVisible(false);
    winMain->pnlFindResults->SetPaneVisible(true);
    winMain->SetCurrentFrame(frmWelcome);
    w->Flush();
    for (auto* p : {winMain->pnlToc, winMain->pnlLibrary, winMain->pnlKeywords, winMain->pnlFindResults})
        EXPECT_TRUE(Gone(p)) << p->objectName().toStdString();
    winMain->SetCurrentFrame(frmProjectOptions);
    w->Flush();
    EXPECT_TRUE(Docked(winMain->pnlToc));
    // Hidden in the designed layout but shown by hand above, so it comes back from what was
    // remembered.
    EXPECT_TRUE(Docked(winMain->pnlFindResults));
    EXPECT_TRUE(Docked(winMain->pnlLibrary));

    // Closing the project shows the welcome page.
    w->Close();
    EXPECT_EQ(winMain->CurrentFrame(), frmWelcome);
}

TEST_F(MainFrame, MessagesInvalidateVariablesCancelEditsAndHandOverDroppedFiles)
{
    Start();
    const QString file = SampleCopy(dir.path());
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(w->Open(file));
    // One inner list for each event, so the comparisons check the number of events as well as the
    // ids and their order.
    QList<QStringList> invalidated;
    auto events = mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>();
    mlr::events::ConnectionGroup c;
    c += events->OnLibraryItemCacheInvalidationNeeded().Subscribe([&](QStringList ids) { invalidated << ids; });
    mlr::PostMessageToFormsAndFrames(CMsg_Field_ProjectTitle_Changed, 0, 0);
    w->Flush();
    EXPECT_EQ(invalidated, QList<QStringList>{{"B9235B49A5C64DEEAD6502F78F73EC3D"}});
    invalidated.clear();
    mlr::PostMessageToFormsAndFrames(CMsg_Field_ProjectProperties_Changed, 0, 0);
    w->Flush();
    // Author, version, copyright, summary, comment.
    const QStringList properties{"CF7150479D3B46889E6D1C41742D7173", "EEAE286DB25D4A9AB26A596ED5E76F39",
                                 "AC51F826D7DC46FE87CA564F5541A6B7", "3F8D1A5F6D97428C86FFC2BF75EA047C",
                                 "76216A9BE275454EA7B940F39655BE9E"};
    EXPECT_EQ(invalidated, QList<QStringList>{properties});
    invalidated.clear();
    ASSERT_TRUE(MlrUI->SetCurrentTopic(TopicByCaption("Glossary")));
    w->Flush();
    EXPECT_EQ(invalidated, QList<QStringList>{{"28B12790AD814335B259D5BF8DC67AD1"}}) << "Topic Title follows the topic";

    // An in-place edit ends unstored.
    auto* toc = w->trees->tvToc;
    const QString topic = TopicByCaption("Silent installation for administrators");
    // Leaves the caption editor open with the new text in it, which is the state the cancel
    // message has to end.
    ASSERT_TRUE(TypeIntoTopicCaption(*w->trees, topic, "Never stored"));
    mlr::SendMessageToFormsAndFrames(CM_CancelTocEdit, 0, 0);
    w->Flush();
    EXPECT_FALSE(toc->IsEditing());
    // Looked up in the project and then in the tree, since either of them could have kept the
    // typed text.
    EXPECT_EQ(MlrTopics->GetTopicCaption(topic), "Silent installation for administrators");
    EXPECT_EQ(TopicNode(topic).data(Qt::DisplayRole).toString(), "Silent installation for administrators");

    // Dropped files reach the library import once, and the list empties.
    QStringList imported;
    winMain->ImportLibraryFiles = [&](const QStringList& files) { imported << files; };
    w->trees->FDroppedFileList = QStringList{"/tmp/a.png", "/tmp/b.png"};
    // The message carries no files; they wait in FDroppedFileList, which must be filled first. Qt
    // owns a posted event and deletes it, so it is made with new and not kept.
    QCoreApplication::postEvent(winMain, new mlr::TMlrMessageEvent(CM_LibraryFilesDropped, 0, 0));
    w->Flush();
    EXPECT_EQ(imported, (QStringList{"/tmp/a.png", "/tmp/b.png"}));
    EXPECT_TRUE(w->trees->FDroppedFileList.isEmpty());
    // Also when the import fails: the failure is told, not thrown into the event loop.
    winMain->ImportLibraryFiles = [](const QStringList&) { throw std::runtime_error("the import failed"); };
    w->trees->FDroppedFileList = QStringList{"/tmp/c.png"};
    QCoreApplication::postEvent(winMain, new mlr::TMlrMessageEvent(CM_LibraryFilesDropped, 0, 0));
    w->Flush();
    EXPECT_TRUE(w->trees->FDroppedFileList.isEmpty());
    EXPECT_EQ(w->Errors().last(), "the import failed");
}

TEST_F(MainFrame, ACancelledCloseKeepsTheWindowAndTheSettingsAndKeysActivatePanes)
{
    Start();
    const QString file = SampleCopy(dir.path());
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(w->Open(file));
    // Gives the file some content to compare, as the hash needs an existing file. Anything written
    // by the cancelled close would change it.
    WriteForms({{"MainFrmWidth", 900}});
    const QString before = Md5();
    MlrProjects->SetProjectModified(true);
    auto options = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>();
    options->SetIsRunningFromCommandLine(false); // the question is a dialog now
    bool asked = false;
    // The close doesn't return while the question is open, so the answer must come from inside the
    // dialog's own event loop. The timer looks every 20 ms for an open message box and presses
    // Cancel.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = true;
            box->button(QMessageBox::Cancel)->click();
        }
    });
    answer.start(20);
    EXPECT_FALSE(winMain->close());
    answer.stop();
    // Put back at once, so that no later question in this test waits for a user.
    options->SetIsRunningFromCommandLine(true);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(winMain->isVisible());
    EXPECT_EQ(Md5(), before);
    // Without this the window would have a reason to ask again when the test ends.
    MlrProjects->SetProjectModified(false);

    // Ctrl+F3 on the welcome page only activates the central pane; Ctrl+F2 the table of
    // contents; Ctrl+F4 slides the auto-hidden library in.
    winMain->SetCurrentFrame(frmWelcome);
    w->Flush();
    QApplication::setActiveWindow(winMain);
    // The focus starts inside the page, so the check after the key shows that it moved to the pane
    // itself.
    Rec(frmWelcome)->edit->setFocus();
    QTest::keyClick(winMain, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), winMain->pnlMain);
    winMain->SetCurrentFrame(frmProjectOptions);
    w->Flush();
    QTest::keyClick(winMain, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->trees->tvToc);
    winMain->Docking()->SetAutoHide(winMain->pnlLibrary, true);
    QTest::keyClick(winMain, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(winMain->Docking()->SlidPane(), winMain->pnlLibrary);
    // Sliding the pane in isn't enough: the focus must be in its tree, ready for the keyboard.
    EXPECT_EQ(QApplication::focusWidget(), w->trees->tvLibrary);

    // F1 without the manual beside the program tells so.
    QTest::keyClick(winMain, Qt::Key_F1);
    const auto& told = mlr::di::GlobalContainer().Resolve<IMlrCliServiceUserNotification>()->GetPastNotifications();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.first().Msg.contains("Manulore User Manual.chm")) << told.first().Msg.toStdString();
}

// F1 opens the web form of the manual through the desktop's handler of files: its
// contents from the main window, a form's own topic from the form, modal or not; a CHM
// viewer named in the settings gets the CHM instead.
TEST_F(MainFrame, F1OpensTheManualsContentsOrTheTopicOfTheWindow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("manual")));
    // Stub pages; the test compares only which file is opened and never reads its content.
    for (const char* page : {"index.html", "date-time-formats.html"}) {
        QFile f(folder.filePath(QStringLiteral("manual/") + QLatin1String(page)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    MlrSetHelpFolder(folder.path());
    // Collects the files that would be opened, so no browser starts during the test.
    mlrtest::FileLaunches launches;
    Start();
    QApplication::setActiveWindow(winMain);
    QTest::keyClick(winMain, Qt::Key_F1);
    ASSERT_EQ(launches.urls.size(), 1);
    EXPECT_EQ(launches.urls[0].toLocalFile(), folder.filePath(QStringLiteral("manual/index.html")));

    for (const bool modal : {false, true}) {
        TwinDateTimeFormat form(winMain);
        // Set before the form is shown, because Qt applies a change of modality only at the next
        // show.
        form.setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
        form.show();
        QApplication::setActiveWindow(&form);
        w->Flush();
        launches.urls.clear();
        // The key goes to the focused widget as a real key press would, and to the form itself
        // when nothing in it has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_F1);
        ASSERT_EQ(launches.urls.size(), 1) << (modal ? "modal" : "modeless");
        EXPECT_EQ(launches.urls[0].toLocalFile(), folder.filePath(QStringLiteral("manual/date-time-formats.html")));
        form.hide();
    }

    // A named CHM viewer is started on the CHM, with nothing for the browser.
    QFile(folder.filePath(QStringLiteral("Manulore User Manual.chm"))).open(QIODevice::WriteOnly);
    const QString viewer = folder.filePath(QStringLiteral("viewer"));
    {
        // The block closes the script before it is used: Linux refuses to run a file that is still
        // open for writing, and the buffered text might not be on the disk yet.
        QFile script(viewer);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes its first argument to a file beside itself. QString::arg fills in only
        // the %1, so $1 is left for the shell.
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > \"%1.out\"\n").arg(viewer).toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    mlr::TMlrRegistry reg;
    reg.WriteString(QStringLiteral("Help"), QStringLiteral("ChmViewer"), viewer);
    reg.Sync();
    launches.urls.clear();
    QApplication::setActiveWindow(winMain);
    QTest::keyClick(winMain, Qt::Key_F1);
    // The viewer is a separate process, so the test waits for its output, at most 100 times 50 ms,
    // or about 5 seconds.
    for (int i = 0; i < 100 && !QFileInfo::exists(viewer + QStringLiteral(".out")); ++i)
        QTest::qWait(50);
    EXPECT_EQ(QString::fromUtf8(mlrtest::ReadFile(viewer + QStringLiteral(".out"))).trimmed(),
              folder.filePath(QStringLiteral("Manulore User Manual.chm")));
    EXPECT_TRUE(launches.urls.isEmpty());
    // The viewer and the help folder lie in a temporary folder that goes with this test, so
    // neither setting may outlive it.
    reg.WriteString(QStringLiteral("Help"), QStringLiteral("ChmViewer"), QString());
    reg.Sync();
    MlrSetHelpFolder(QString());
}

// Saved at 96 dpi 1000 device pixels wide; restored where the screen has 1.5 device pixels
// to the pixel. The density is the process's (QT_SCALE_FACTOR), so a second run of this
// program measures it and prints what it finds.
TEST_F(MainFrame, AStoredSizeFollowsTheScreenDensity)
{
    // The part that runs in the second process. It checks no sizes itself but prints them in two
    // marked lines for the parent to read.
    if (ScaledChild()) {
        WriteForms({{"MainFrmMonitor", 0}, {"MainFrmDpi", 96}, {"MainFrmWidth", 1000}, {"MainFrmHeight", 600},
                    {"MainFrmLeft", 60}, {"MainFrmTop", 90}, {"MainFrmState", 0}});
        Start();
        // Qt reports sizes in its own pixels; multiplied by this ratio they are device pixels, the
        // unit of the stored values.
        const qreal r = winMain->devicePixelRatio();
        std::printf("MEASURED %g %d %d %d %d\n", r, qRound(winMain->width() * r), qRound(winMain->height() * r),
                    qRound(winMain->x() * r), qRound(winMain->y() * r));
        Stop();
        std::printf("SAVED %d %d %d\n", FormsInt(FormsByPython(), "MainFrmDpi"), FormsInt(FormsByPython(), "MainFrmWidth"),
                    FormsInt(FormsByPython(), "MainFrmLeft"));
        std::fflush(stdout);
        return;
    }
    // A screen large enough for the stored size at that density (it is kept inside the screen).
    QFile screens(dir.filePath("screens.json"));
    ASSERT_TRUE(screens.open(QIODevice::WriteOnly));
    screens.write(R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 3000, "height": 2000}]})");
    screens.close();
    // Runs this same program with only this test. The child variable is essential: without it the
    // second process would start a third, and so on.
    const auto run = mlrtest::RunProgram(QCoreApplication::applicationFilePath(),
                                         {"--gtest_filter=MainFrame.AStoredSizeFollowsTheScreenDensity"},
                                         {"QT_SCALE_FACTOR=1.5", "MLR_FRAME_SCALED_CHILD=1",
                                          "MLR_TEST_PLATFORM=offscreen:configfile=" + screens.fileName()},
                                         120000);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QString out = QString::fromUtf8(run.out);
    // Takes the text between the marker and the end of its line, whatever else the test program
    // printed around it: ratio, width, height, left and top.
    const QStringList measured = out.section("MEASURED ", 1).section('\n', 0, 0).split(' ');
    ASSERT_EQ(measured.size(), 5) << out.toStdString();
    EXPECT_EQ(measured[0], "1.5");
    // The stored 1000 at 96 dpi grows with the density to 144 dpi: 1000 * 144 / 96 = 1500.
    EXPECT_EQ(measured[1].toInt(), 1500);
    // 600 becomes 900, and the extra 31 is added unscaled. One Qt pixel is 1.5 device pixels here,
    // so 931 can't be hit exactly: 621 pixels are 931.5, hence the tolerance of 1.
    EXPECT_NEAR(measured[2].toInt(), 900 + 31, 1);
    EXPECT_EQ(measured[3].toInt(), 60) << "left unchanged";
    EXPECT_EQ(measured[4].toInt(), 90) << "top unchanged";
    // Saved back at the density of that screen, in device pixels.
    EXPECT_EQ(out.section("SAVED ", 1).section('\n', 0, 0), "144 1500 60");
}

TEST_F(MainFrame, AProjectNamedOnTheCommandLineOpensWhenItExists)
{
    const QString file = SampleCopy(dir.path());
    ASSERT_FALSE(file.isEmpty());
    // A path to nothing must leave the program as if no project had been named: no open project,
    // the welcome page, and a title of just name and version.
    Start(false, dir.filePath("missing.mlr"));
    EXPECT_TRUE(MlrProjects->GetProjectId().isEmpty());
    EXPECT_EQ(winMain->CurrentFrame(), frmWelcome);
    const QString caption = winMain->windowTitle();
    EXPECT_EQ(caption, "Manulore " + MlrStrings::ProgramVersion());
    // The first window has to be gone before the second is built; see Start.
    w.reset();
    Start(false, file);
    EXPECT_FALSE(MlrProjects->GetProjectId().isEmpty());
    w->Flush();
    EXPECT_EQ(winMain->windowTitle(), "sample.mlr - " + caption);
    EXPECT_EQ(winMain->CurrentFrame(), frmProjectOptions);
}

TEST_F(MainFrame, LeavingTheWindowHidesTheLibraryPreview)
{
    struct Hint : IMlrHintWindow {
        void SetTitle(const QString&) override {}
        void SetSubTitle(const QString&) override {}
        void ShowHintWindow(const QRect&, const QRect&) override {}
        void SetLibraryItem(const QString&, int, int) override {}
        // Only the hiding is counted; the other methods exist because the interface demands them.
        void HideHintWindow() override { ++hidden; }
        int hidden = 0;
    } hint;
    Start();
    auto hints = mlr::di::GlobalContainer().Resolve<IMlrCliServiceHintManager>();
    hints->SetHintWindow(&hint);
    QApplication::setActiveWindow(winMain);
    w->Flush();
    // Counted from here, since starting and activating the window may already have hidden the
    // preview.
    const int before = hint.hidden;
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    w->Flush();
    // More than one hide is fine, as hiding twice does no harm; none at all would leave the
    // preview standing over the other window.
    EXPECT_GT(hint.hidden, before);
    // The hint window is a local of this test while the main window lives until TearDown, so the
    // pointer must be withdrawn before the local goes.
    hints->SetHintWindow(nullptr);
}
