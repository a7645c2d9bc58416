// The current selection of the user interface: topics and keywords by the client tables'
// cursors, and a range or anchor carried over to the next editor that becomes ready.
#include "ShellWorld.h"

#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/generation/IMlrCliServiceScripter.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/server/MlrProjectIds.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/shell/TMlrUI.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/EditControls.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

using namespace shelltest;

namespace {

// The fixture opens a copy of the sample project in a ShellWorld and lets a plain QTextEdit play
// the topic editor: a handler on OnTopicEditorRvEditorNeeded hands out its address. Nothing here
// fires OnTopicEditorReady by itself on that control. The tests do it through Ready(), so they can
// look at the selection both before and after the editor counts as loaded.
class UiSelection : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override
    {
        file = SampleCopy(dir.path());
        ASSERT_FALSE(file.isEmpty());
        w = std::make_unique<ShellWorld>();
        ASSERT_TRUE(w->Open(file));
        events = mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>();
        // Forty lines in a control 120 pixels high give the vertical scroll bar a range. Without
        // one its value would stay 0 and the scrolling test could not tell a jump from no jump.
        for (int i = 0; i < 40; ++i)
            editor.append(QStringLiteral("Line %1 of the topic").arg(i));
        editor.resize(300, 120);
        editor.show();
        editor.moveCursor(QTextCursor::Start);
        editor.verticalScrollBar()->setValue(0);
        // The topic editor frame answers with its control.
        subscriptions += events->OnTopicEditorRvEditorNeeded().Subscribe([this](QObject*& e) { e = &editor; });
    }
    void TearDown() override
    {
        // AnchorPosYLookup() returns a reference to state that outlives the test, and one test
        // stores a lambda there that refers to its own local list. It is cleared so that no later
        // test calls into that dead list.
        TMlrUI::AnchorPosYLookup() = nullptr;
        // The handler captures this fixture and gives out its editor, so it is disconnected before
        // the world is closed and the members are destroyed.
        subscriptions.DisconnectAll();
        w.reset();
    }
    void Ready() { events->OnTopicEditorReady().Invoke(&editor); }
    // Gives start and length, not start and end, to match the arguments of
    // SetCurrentTopicAndSelect: a selection from 5 to 8 reads as {5, 3}, and a bare caret has
    // length 0.
    std::pair<int, int> Selection() const
    {
        const QTextCursor c = editor.textCursor();
        return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    }

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<ShellWorld> w;
    std::shared_ptr<IMlrCliServiceEvents> events;
    QTextEdit editor;
    mlr::events::ConnectionGroup subscriptions;
};

} // namespace

TEST_F(UiSelection, ARangeForAnotherTopicIsSelectedByTheNextReadyEditorOnly)
{
    const QString first = TopicByCaption("Installing on Windows"), other = TopicByCaption("Glossary");
    ASSERT_TRUE(MlrUI->SetCurrentTopic(first));
    EXPECT_EQ(MlrUI->GetCurrentTopic(), first);

    // The topic changes here, so the range 5, 3 has to wait for the editor. It is applied by
    // Ready() below, which also uses it up.
    MlrUI->SetCurrentTopicAndSelect(other, 5, 3);
    EXPECT_EQ(MlrUI->GetCurrentTopic(), other);
    EXPECT_EQ(Selection(), std::make_pair(0, 0)) << "not before the editor has loaded the topic";
    Ready();
    EXPECT_EQ(Selection(), std::make_pair(5, 3));
    // -1 means that nothing is pending. 0 could not serve for that, because it is a valid start,
    // as the call with 0, 0 further down shows.
    EXPECT_EQ(MlrUI->NextSelectionStart(), -1);
    // Once only: the next ready editor keeps its own caret.
    editor.moveCursor(QTextCursor::End);
    Ready();
    EXPECT_EQ(Selection().second, 0);

    // The topic already shown: at once. A start of 0 and a length of 0 is the caret at the start.
    MlrUI->SetCurrentTopicAndSelect(other, 0, 0);
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    MlrUI->SetCurrentTopicAndSelect(other, 2, 4);
    EXPECT_EQ(Selection(), std::make_pair(2, 4));

    // A topic that does not exist drops what was pending: no later topic gets it.
    MlrUI->SetCurrentTopicAndSelect(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), 7, 2);
    EXPECT_EQ(MlrUI->GetCurrentTopic(), other) << "the cursor stays";
    EXPECT_EQ(MlrUI->NextSelectionStart(), -1);
    // With the caret back at the start, a range left over from the failed call would show up as
    // {7, 2} after Ready().
    editor.moveCursor(QTextCursor::Start);
    Ready();
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
}

TEST_F(UiSelection, AnAnchorScrollsTheEditorThroughTheEditorServices)
{
    QStringList asked;
    // Replaces the lookup of an anchor's vertical position: "install" lies at 200, other names
    // give 0, and the names asked for are recorded in order.
    TMlrUI::AnchorPosYLookup() = [&asked](QTextEdit*, const QString& name) {
        asked << name;
        return name == QLatin1String("install") ? 200 : 0;
    };
    const QString topic = TopicByCaption("Installing on Windows");
    MlrUI->SetCurrentTopicAndShowCheckpoint(topic, QStringLiteral("install"));
    EXPECT_EQ(editor.verticalScrollBar()->value(), 0);
    Ready();
    // A scroll bar clamps its value to its maximum, so the expected value is the smaller of the
    // two. The check for more than 0 below rules out a maximum of 0, with which this comparison
    // would hold without any scrolling.
    EXPECT_EQ(editor.verticalScrollBar()->value(), std::min(200, editor.verticalScrollBar()->maximum()));
    EXPECT_GT(editor.verticalScrollBar()->value(), 0);
    // An anchor that does not exist leaves the scroll position.
    MlrUI->SetCurrentTopicAndShowCheckpoint(topic, QStringLiteral("missing"));
    // The topic is already current, so no Ready() is needed. The lookup answers 0 for "missing",
    // and the view must stay where it was instead of jumping to the top.
    EXPECT_EQ(editor.verticalScrollBar()->value(), std::min(200, editor.verticalScrollBar()->maximum()));
    EXPECT_EQ(asked, (QStringList{"install", "missing"}));
    EXPECT_TRUE(MlrUI->NextCheckpointToShow().isEmpty());
}

TEST_F(UiSelection, KeywordsByTheKeywordTable)
{
    const QString keyword = MlrKeywords->GetKeywordByCaption(QStringLiteral("installation"), QString());
    ASSERT_FALSE(keyword.isEmpty());
    ASSERT_TRUE(MlrUI->SetCurrentKeyword(keyword));
    EXPECT_EQ(MlrUI->GetCurrentKeyword(), keyword);
    EXPECT_EQ(w->trees->FCurrentIdKeyword, keyword) << "the keyword tree follows";
    EXPECT_FALSE(MlrUI->SetCurrentKeyword(QStringLiteral("nope")));
    EXPECT_EQ(MlrUI->GetCurrentKeyword(), keyword);
    // With the project closed the current topic reads as empty, and even the project topic's own
    // id is refused.
    w->Close();
    EXPECT_EQ(MlrUI->GetCurrentTopic(), QString());
    EXPECT_FALSE(MlrUI->SetCurrentTopic(mlr::server::ProjectTopicId));
}

TEST_F(UiSelection, ScriptsReachTheSelectionAsMlrUI)
{
    auto scripter = mlr::di::GlobalContainer().Resolve<IMlrCliServiceScripter_Pax>();
    scripter->RegisterAll();
    QString printed;
    auto printing = scripter->OnPrint().Subscribe([&printed](QString s) { printed += s; });
    const QString topic = TopicByCaption("Glossary");
    // The script reaches the object both through a variable of type TMlrUI and by its global name.
    // It prints the topic's id, a bar and the result for an unknown id, hence the expected id
    // followed by "|FALSE".
    scripter->LoadFromString(QStringLiteral("var ui: TMlrUI; begin ui := MlrUI; if ui.SetCurrentTopic('%1') then "
                                            "Write(MlrUI.GetCurrentTopic); Write('|', MlrUI.SetCurrentTopic('nope')); end.")
                                 .arg(topic),
                             QStringLiteral("ui"));
    ASSERT_TRUE(scripter->CompileScript(true)) << (scripter->GetMessagesCompile().isEmpty() ? std::string()
                                                       : scripter->GetMessagesCompile().first().msg.toStdString());
    ASSERT_TRUE(scripter->RunScript(true));
    EXPECT_EQ(printed, topic + "|FALSE");
    EXPECT_EQ(w->trees->Model(TMlrContentTree::Toc)->IdOf(w->trees->tvToc->currentIndex()), topic);
}

TEST_F(UiSelection, AnAnchorOfARealEditorIsFoundByTheEditorServices)
{
    ASSERT_NE(MlrEditor, nullptr);
    auto* rich = mlrtest::NewEditControl();
    ASSERT_NE(rich, nullptr);
    QWidget frame;
    rich->setParent(&frame);
    frame.resize(300, 120);
    rich->resize(300, 120);
    for (int i = 0; i < 60; ++i)
        rich->append(QStringLiteral("Paragraph %1").arg(i));
    // The anchor goes into block 45 of 60, far below a view 120 pixels high, so it can't be
    // reached without scrolling.
    QTextCursor c(rich->document());
    c.setPosition(rich->document()->findBlockByNumber(45).position());
    rich->setTextCursor(c);
    MlrEditor->InsertAnchorBeforeCurrentItem(rich, QStringLiteral("deep"));
    frame.show();
    // The caret was moved to the anchor's paragraph for the insertion. Caret and view go back to
    // the top so that the final scroll position comes from the anchor alone.
    rich->moveCursor(QTextCursor::Start);
    rich->verticalScrollBar()->setValue(0);
    MlrUI->SetCurrentTopicAndShowCheckpoint(TopicByCaption("Glossary"), QStringLiteral("deep"));
    // The event is fired with rich itself, as Ready() would pass the fixture's editor.
    // AnchorPosYLookup is not set in this test, so the position comes from the real editor.
    events->OnTopicEditorReady().Invoke(rich);
    EXPECT_GT(rich->verticalScrollBar()->value(), 0);
    // rich is taken out of the frame first, which puts its ownership back with the test that
    // deletes it.
    rich->setParent(nullptr);
    delete rich;
}
