/*
 * Checks how user notifications are routed by run mode, how the hint manager drives its preview
 * window, and a few screen and language values. The fakes record what reaches them: console lines
 * go to one list, prompts to another, window calls to a third. A notification test sets the mode
 * in the shared options, calls NotifyUser, then compares the returned answer, the recorded output
 * and the service's history. The options are read at each call, so a test may switch modes between
 * two calls on the same service.
 */
#include "libs/core/MlrStringRes.h"
#include "libs/core/TMlrCliServiceHintManager.h"
#include "libs/core/TMlrCliServiceUserNotification.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceLogging.h"
#include "libs/core/IMlrUserNotificationPrompt.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"

#include <gtest/gtest.h>
#include "tests/libs/core/FakeGlobalOptions.h"

namespace {

using Global = FakeGlobalOptions;

// Keeps only the lines sent through LogRaw. The other levels are dropped, so an empty raw list
// proves only that no raw line was written.
class Logging : public TMlrService, public IMlrCliServiceLogging {
public:
    QStringList raw;
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceLogging"); }
    void InitLogging() override {}
    void LogRaw(const QString& value) override { raw << value; }
    void Log(const QString&, TMlrCliServiceLoggingLevel, const QString&) override {}
    void LogInfo(const QString&, const QString&) override {}
    void LogVerbose(const QString&, const QString&) override {}
    void LogWarning(const QString&, const QString&) override {}
    void LogError(const QString&, const QString&) override {}
    void WaitForUserInput() override {}
};

struct Shown {
    QString message;
    TMlrMsgDlgType type = mtCustom;
    // A mask built by OR-ing MlrButton values, so one number holds the whole set offered.
    TMlrMsgDlgButtons buttons = 0;
    int helpCtx = 0;
};

class Prompt : public IMlrUserNotificationPrompt {
public:
    QList<Shown> shown;
    int Ask(const QString& m, TMlrMsgDlgType t, TMlrMsgDlgButtons b, int h) override
    {
        shown << Shown{m, t, b, h};
        // The answer is Yes even when only OK was offered, which lets a test see that the service
        // hands back the prompt's answer unchanged.
        return int(mrYes);
    }
};

class Notification : public ::testing::Test {
protected:
    std::shared_ptr<Global> global = std::make_shared<Global>();
    std::shared_ptr<Logging> logging = std::make_shared<Logging>();
    std::shared_ptr<Prompt> prompt = std::make_shared<Prompt>();
    // An alias into the prompt's own list. Members are initialised in declaration order, so prompt
    // must stay above this line and above svc, and a test must not point prompt at another object.
    QList<Shown>& shown = prompt->shown;
    TMlrCliServiceUserNotification svc{global, logging, prompt};
};

} // namespace

TEST_F(Notification, SilentShowsNothingButKeepsHistory)
{
    global->silent = true;
    EXPECT_EQ(svc.NotifyUser(QStringLiteral("broken"), mtError, MlrButton(mbOK)), -1);
    // Silent is switched off again so that the second call is held back by verySilent alone.
    global->silent = false;
    global->verySilent = true;
    EXPECT_EQ(svc.NotifyUser(QStringLiteral("also"), mtWarning, MlrButton(mbOK)), -1);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(logging->raw.isEmpty());
    ASSERT_EQ(svc.GetPastNotifications().size(), 2);
    // History is newest first: "also" came last and sits at index 0, which moves "broken" to index
    // 1.
    EXPECT_EQ(svc.GetPastNotifications()[1].Msg, QStringLiteral("broken"));
    EXPECT_EQ(svc.GetPastNotifications()[1].Result, -1);
}

TEST_F(Notification, ConsoleLinesCarryThePrefixOfTheirType)
{
    global->commandLine = true;
    const struct {
        TMlrMsgDlgType type;
        const char* line;
    } cases[] = {
        {mtWarning, "/!\\ m"}, {mtError, "[X] m"}, {mtInformation, "-i- m"}, {mtConfirmation, "(?) m"}, {mtCustom, "m"},
    };
    for (const auto& c : cases) {
        // Yes and No are offered, yet a console run asks nothing and answers -1.
        EXPECT_EQ(svc.NotifyUser(QStringLiteral("m"), c.type, MlrButton(mbYes) | MlrButton(mbNo)), -1);
        EXPECT_EQ(logging->raw.last(), QLatin1String(c.line));
    }
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(Notification, GuiAddsTheHelpButtonForAHelpContextAndRecordsTheResult)
{
    EXPECT_EQ(svc.NotifyUser(QStringLiteral("one"), mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo), 0), mrYes);
    // A help context of -1 means none, so the mask stays at OK. Zero in the call above is a real
    // context and does add the Help button.
    EXPECT_EQ(svc.NotifyUser(QStringLiteral("two"), mtInformation, MlrButton(mbOK), -1), mrYes);
    EXPECT_EQ(svc.NotifyUser(QStringLiteral("three"), mtWarning, MlrButton(mbOK), 12), mrYes);
    // ASSERT ends the test here on a wrong count, before the indexing below could run past the end
    // of the list.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].message, QStringLiteral("one"));
    EXPECT_EQ(shown[0].type, mtConfirmation);
    EXPECT_EQ(shown[0].buttons, MlrButton(mbYes) | MlrButton(mbNo) | MlrButton(mbHelp));
    EXPECT_EQ(shown[0].helpCtx, 0);
    EXPECT_EQ(shown[1].buttons, MlrButton(mbOK));
    EXPECT_EQ(shown[2].helpCtx, 12);
    EXPECT_TRUE(logging->raw.isEmpty()) << "a prompt that answers writes no console line";
    const auto& history = svc.GetPastNotifications();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].Msg, QStringLiteral("three"));
    EXPECT_EQ(history[0].HelpCtx, 12);
    // The history stores the mask as shown to the user, with Help added for context 12, not the
    // mask the caller passed.
    EXPECT_EQ(history[0].Buttons, MlrButton(mbOK) | MlrButton(mbHelp));
    EXPECT_EQ(history[2].Msg, QStringLiteral("one"));
    EXPECT_EQ(history[2].Result, mrYes);
}

// A windowed run with no prompt (the service made without one) asks no one: each message is
// the console line a console run writes, the answer -1, and the history keeps it.
TEST(NotificationWithoutPrompt, WritesTheConsoleLineAndAnswersNothing)
{
    auto global = std::make_shared<Global>();
    auto logging = std::make_shared<Logging>();
    TMlrCliServiceUserNotification svc(global, logging);
    ASSERT_FALSE(global->commandLine);
    EXPECT_EQ(svc.NotifyUser(QStringLiteral("Save the project?"), mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo), 7), -1);
    EXPECT_EQ(svc.NotifyUser(QStringLiteral("Broken"), mtError, MlrButton(mbOK)), -1);
    EXPECT_EQ(logging->raw, (QStringList{"(?) Save the project?", "[X] Broken"}));
    ASSERT_EQ(svc.GetPastNotifications().size(), 2);
    EXPECT_EQ(svc.GetPastNotifications()[1].Result, -1);
    // Index 1 is the older question. It was given context 7, but without a prompt the mask is
    // recorded as passed.
    EXPECT_EQ(svc.GetPastNotifications()[1].Buttons, MlrButton(mbYes) | MlrButton(mbNo)) << "no help button is shown";
    global->silent = true;
    EXPECT_EQ(svc.NotifyUser(QStringLiteral("quiet"), mtWarning, MlrButton(mbOK)), -1);
    EXPECT_EQ(logging->raw.size(), 2) << "silent stays silent";
}

namespace {
// All calls go into one list, so a test can check their order across methods as well as their
// arguments.
class HintWindow : public IMlrHintWindow {
public:
    QStringList calls;
    bool failLoad = false;
    void SetTitle(const QString& t) override { calls << "title:" + t; }
    void SetSubTitle(const QString& t) override { calls << "sub:" + t; }
    void ShowHintWindow(const QRect&, const QRect& item) override { calls << QStringLiteral("show:%1").arg(item.x()); }
    void SetLibraryItem(const QString& id, int kind, int) override
    {
        // Throws before recording, so a failed load leaves no "item" entry.
        if (failLoad)
            throw mlr::EFileError(QStringLiteral("no picture"));
        calls << QStringLiteral("item:%1:%2").arg(id).arg(kind);
    }
    void HideHintWindow() override { calls << "hide"; }
};
} // namespace

TEST(HintManager, DrivesThePreviewWindowInOrderAndPassesFailuresOn)
{
    TMlrCliServiceHintManager hints(nullptr);
    EXPECT_NO_THROW(hints.Hide()); // no window yet
    HintWindow w;
    hints.SetHintWindow(&w);
    hints.ShowLibrayItemPreview(QStringLiteral("ID1"), 1, 1, QStringLiteral("Top"), QStringLiteral("Bottom"),
                                QRect(0, 0, 100, 100), QRect(5, 5, 10, 10));
    hints.Hide();
    // "show:5" is the x of the second rectangle, QRect(5, 5, 10, 10); the picture is loaded only
    // after the window is shown.
    EXPECT_EQ(w.calls, (QStringList{"title:Top", "sub:Bottom", "show:5", "item:ID1:1", "hide"}));
    w.failLoad = true;
    EXPECT_THROW(hints.ShowLibrayItemPreview(QStringLiteral("ID2"), 1, 1, {}, {}, {}, {}), mlr::EFileError);
}

TEST(StringRes, ScreenValuesAndLanguageList)
{
    mlr::InitializeStringRes();
    EXPECT_GT(mlr::ScreenPixelsPerInch, 0);
    // A point is 1/72 inch, so 96 pixels per inch would give about 1.333. The 72.0 keeps the
    // division in floating point.
    EXPECT_DOUBLE_EQ(mlr::ScreenPixelsPerPoint, mlr::ScreenPixelsPerInch / 72.0);
    EXPECT_FALSE(mlr::LanguageList().isEmpty());
    mlr::FreeLanguageList();
}
