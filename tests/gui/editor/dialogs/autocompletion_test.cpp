// The auto-completion pop-up: the mode a typed word gives, the rows and the filter on the
// sample's topics and library, and the pop-up driven through the keys and the mouse from
// the topic editor, the chosen entry replacing the typed word.
#include "DialogsWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTopics.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/editor/dialogs/TwinAutoCompletion.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "libs/platform/richtext/RichDocument.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

using namespace dialogstest;
using mlr::richtext::RichItem;
using mlr::richtext::RichItemKind;

namespace {

// Checks the completion model on its own first, then the pop-up in the running main window. The
// model tests feed words and rows straight in and read back the mode, the visible rows and the
// current index. The window tests share a fixture that opens the Glossary topic and puts the caret
// at its end; each then types a word, asks for completion with Ctrl+Space and works the pop-up's
// filter box or list. What was inserted is judged by the editor's plain text and, for pictures and
// links, by its items.
struct ModeCase {
    const char* word;
    TwinAutoCompletionMode mode;
    const char* filter;
};

QStringList Captions(const std::vector<TwinAutoCompletionModel::Row>& aRows)
{
    QStringList result;
    for (const auto& r : aRows)
        result << r.Caption;
    return result;
}

} // namespace

TEST(AutoCompletionModel, TheTypedWordGivesTheMode)
{
    const ModeCase cases[] = {
        {"!logo", amInsertLibraryItem, "logo"},
        {"!", amInsertLibraryItem, ""},
        {"http://x", amInsertHyperlink, "http://x"},
        {"http:", amInsertTopicLink, "http:"},
        {"MAILTO://a", amInsertHyperlink, "MAILTO://a"},
        {"ftp://", amInsertHyperlink, "ftp://"},
        {"Https://e", amInsertHyperlink, "Https://e"},
        {"sftp://h", amInsertHyperlink, "sftp://h"},
        {"ftps://h", amInsertHyperlink, "ftps://h"},
        {"sftp:/", amInsertTopicLink, "sftp:/"},
        {"file://abc", amInsertTopicLink, "file://abc"},
        {"mailto:a@b.c", amInsertTopicLink, "mailto:a@b.c"},
        {"exa", amInsertTopicLink, "exa"},
    };
    for (const ModeCase& c : cases) {
        QString filter;
        EXPECT_EQ(TwinAutoCompletionModel::ModeOf(c.word, &filter), c.mode) << c.word;
        EXPECT_EQ(filter, c.filter) << c.word;
    }
    EXPECT_EQ(TwinAutoCompletionModel::CaptionOf(amInsertTopicLink), "Auto-completion: link to topic...");
    EXPECT_EQ(TwinAutoCompletionModel::CaptionOf(amInsertLibraryItem), "Auto-completion: insert library item...");
    EXPECT_EQ(TwinAutoCompletionModel::CaptionOf(amInsertHyperlink), "Auto-completion: insert hyperlink...");
}

TEST(AutoCompletionModel, HyperlinkRowPassesEveryFilterAndTakesItsText)
{
    TwinAutoCompletionModel m;
    m.Start("http://x");
    ASSERT_EQ(m.Mode(), amInsertHyperlink);
    ASSERT_EQ(m.Visible().size(), 1u);
    EXPECT_EQ(m.Visible()[0].Id, "{5B1D61A8-4999-433E-9FEA-9317D6E141D8}");
    EXPECT_EQ(m.Visible()[0].Caption, "Insert hyperlink to http://x");
    // In hyperlink mode the filter text is the address itself, so the single row stays visible and
    // current even for an empty text, and its caption is rewritten on each change.
    for (const char* typed : {"zzz", "", "%", "http://example.org/a_b"}) {
        m.SetFilter(typed);
        ASSERT_EQ(m.Visible().size(), 1u) << typed;
        EXPECT_EQ(m.Visible()[0].Caption, QStringLiteral("Insert hyperlink to ") + typed);
        EXPECT_EQ(m.Current(), 0);
    }
    const auto chosen = m.Accept();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Mode, amInsertHyperlink);
    EXPECT_EQ(chosen->Text, "http://example.org/a_b") << "the typed text, not the caption";
}

TEST(AutoCompletionModel, FilterIsLiteralAndSelectionWraps)
{
    TwinAutoCompletionModel m;
    // The rows hold the characters that SQL's LIKE would treat as wildcards, one pair differing
    // only in case, and an umlaut, so that "öl" finding "Ölfarbe" proves case is ignored beyond
    // ASCII as well.
    m.SetRows({{"1", "Alpha"}, {"2", "100% sure"}, {"3", "a_b"}, {"4", "ALPHABET"}, {"5", "Ölfarbe"}});
    m.SetFilter("alpha");
    EXPECT_EQ(Captions(m.Visible()), QStringList({"Alpha", "ALPHABET"}));
    m.SetFilter("%");
    EXPECT_EQ(Captions(m.Visible()), QStringList({"100% sure"})) << "'%' is no wildcard";
    m.SetFilter("_");
    EXPECT_EQ(Captions(m.Visible()), QStringList({"a_b"})) << "'_' is no wildcard";
    m.SetFilter("öl");
    EXPECT_EQ(Captions(m.Visible()), QStringList({"Ölfarbe"}));
    m.SetFilter("nothing");
    // With no visible row the current index is -1, Accept returns nothing, and moving the
    // selection must leave the index at -1 instead of wrapping into an empty list.
    EXPECT_EQ(m.Current(), -1);
    EXPECT_FALSE(m.Accept());
    m.SelectNext();
    EXPECT_EQ(m.Current(), -1);

    m.SetFilter("");
    EXPECT_EQ(m.Current(), 0);
    m.SelectPrevious();
    EXPECT_EQ(m.Current(), 4) << "Up on the first row selects the last";
    m.SelectNext();
    EXPECT_EQ(m.Current(), 0) << "Down on the last row selects the first";
    // Select takes a zero-based index into the visible rows: 2 is the third row, whose id is "3".
    // Accept leaves the selection as it is, so calling it twice gives the same row.
    m.Select(2);
    EXPECT_EQ(m.Accept()->Text, "a_b");
    EXPECT_EQ(m.Accept()->Id, "3");
}

namespace {

class AutoCompletion : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        popup = winMain->findChild<TwinAutoCompletion*>();
        ASSERT_NE(popup, nullptr) << "the main window makes the pop-up";
        world->Select(Topic("Glossary"));
        // The main window's posted notice of the new topic reloads the editor: let it come
        // before the caret is placed.
        QCoreApplication::processEvents();
        rv = world->frame->rvTopicContent;
        // The fixture makes the frame before the global objects, so its editor lacks the
        // editor helper's keys; the program's loader makes the helper first.
        if (!rv->keyPress) {
            ASSERT_NE(MlrEditorHelper, nullptr);
            // A local copy lets the lambdas hold the editor's pointer itself; naming the member rv
            // inside them would capture the fixture instead. The helper is global and is looked up
            // at each key, not stored.
            TMlrRichViewEdit* edit = rv;
            rv->keyDown = [edit](QKeyEvent& e) { return MlrEditorHelper->DoOnKeyDown(*edit, e); };
            rv->keyPress = [edit](QChar k, Qt::KeyboardModifiers m) { return MlrEditorHelper->DoOnKeyPress(*edit, k, m); };
        }
        rv->setFocus();
        // With the caret at the end, typed text is appended to the topic, which is why the tests
        // can compare the result with the earlier text by its start or its end.
        rv->moveCursor(QTextCursor::End);
    }
    // Ctrl+Space at the caret, as the author asks for completion.
    void Complete(const QString& aTyped)
    {
        // The tests begin the typed text with a space, which keeps the word apart from the topic's
        // last word. Waiting for the pop-up to become active matters because the keys that follow
        // are meant for its filter box, and because it hides again when another window takes the
        // activation.
        QTest::keyClicks(rv, aTyped);
        CtrlSpace();
        ASSERT_TRUE(popup->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(popup));
    }
    void CtrlSpace()
    {
        // The events go straight to the editor, whichever widget has the focus, and carry the text
        // " " as a real Ctrl+Space may. sendEvent returns only after the key is handled;
        // processEvents then runs what the handling posted, such as showing the window.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
        QApplication::sendEvent(rv, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
        QApplication::sendEvent(rv, &release);
        QCoreApplication::processEvents();
    }
    QString PlainText() { return rv->document()->toPlainText(); }
    std::vector<RichItem> Items()
    {
        // Copies the items into a vector so that the tests can search them with standard
        // algorithms and range loops.
        std::vector<RichItem> result;
        auto items = rv->Items();
        for (int i = 0; i < items.Count(); ++i)
            result.push_back(items.Item(i));
        return result;
    }

    TwinAutoCompletion* popup = nullptr;
    TMlrRichViewEdit* rv = nullptr;
};

} // namespace

TEST_F(AutoCompletion, LibraryItemReplacesTheTypedWordAndItsMark)
{
    // The text before typing is the baseline: after the choice the document must begin with it
    // unchanged, followed by " see " and the inserted item.
    const QString before = PlainText();
    Complete(" see !log");
    EXPECT_EQ(popup->windowTitle(), "Auto-completion: insert library item...");
    EXPECT_EQ(popup->edFilter->text(), "log");
    EXPECT_TRUE(popup->edFilter->hasFocus());
    EXPECT_EQ(popup->edFilter->cursorPosition(), 3) << "rows pass: the caret at the end";
    EXPECT_FALSE(popup->edFilter->hasSelectedText());
    EXPECT_EQ(popup->lblFilter->text(), "Filter :");
    ASSERT_EQ(popup->grdItems->topLevelItemCount(), 1);
    EXPECT_EQ(popup->grdItems->topLevelItem(0)->text(1), "Logo");
    EXPECT_EQ(popup->grdItems->currentItem(), popup->grdItems->topLevelItem(0));
    // Qt::Tool is made of several bits, some of them shared with other window types, so the masked
    // value is compared with the whole flag; a test for non-zero would pass for an ordinary window
    // too.
    EXPECT_TRUE((popup->windowFlags() & Qt::Tool) == Qt::Tool);
    EXPECT_NEAR(popup->frameGeometry().center().x(), winMain->frameGeometry().center().x(), 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mlrtest::SaveArtifact(popup->grab().toImage(), "autocompletion-library").isEmpty());

    QTest::keyClick(popup->edFilter, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(rv->hasFocus()) << "closing gives the focus back to the editor";
    const QString text = PlainText();
    EXPECT_FALSE(text.contains("!log"));
    // U+FFFC is the character Qt's plain text shows for an embedded object, here the picture. It
    // stands where "!log" was, mark included, and a space follows it so the author can type on.
    EXPECT_TRUE(text.startsWith(before + " see \uFFFC ")) << text.right(30).toStdString();
    const QString logo = MlrLibraryItems->GetItemByCaption("Logo");
    const auto items = Items();
    // The plain text can't tell which picture went in, so the items are searched for a picture
    // whose name is the library id of "Logo".
    const auto picture = std::find_if(items.begin(), items.end(), [&](const RichItem& it) {
        return it.kind == RichItemKind::Picture && it.name == logo;
    });
    EXPECT_NE(picture, items.end()) << "the Logo picture went in";
}

TEST_F(AutoCompletion, TopicChoiceInsertsATopicLinkAndKeysWrap)
{
    Complete(" Install");
    EXPECT_EQ(popup->windowTitle(), "Auto-completion: link to topic...");
    QCoreApplication::processEvents();
    EXPECT_FALSE(mlrtest::SaveArtifact(popup->grab().toImage(), "autocompletion-topics").isEmpty());
    const int rows = popup->grdItems->topLevelItemCount();
    // At least two rows are needed: with one, first and last would be the same and the wrapping
    // below would prove nothing.
    ASSERT_GE(rows, 2);
    for (int i = 0; i < rows; ++i)
        EXPECT_TRUE(popup->grdItems->topLevelItem(i)->text(1).contains("install", Qt::CaseInsensitive));
    // The keys go to the filter box, which keeps the focus, yet the current row of the list moves.
    // Up from the first row lands on rows - 1, and Down from there returns to 0.
    QTest::keyClick(popup->edFilter, Qt::Key_Up);
    EXPECT_EQ(popup->grdItems->indexOfTopLevelItem(popup->grdItems->currentItem()), rows - 1);
    QTest::keyClick(popup->edFilter, Qt::Key_Down);
    EXPECT_EQ(popup->grdItems->indexOfTopLevelItem(popup->grdItems->currentItem()), 0) << "Down on the last row";
    // Column 0 holds the topic id and column 1 the caption. Both are read before Enter closes the
    // pop-up, and the id is looked up in the topics to show that the row pairs them rightly.
    const QString caption = popup->grdItems->topLevelItem(0)->text(1);
    const QString id = popup->grdItems->topLevelItem(0)->text(0);
    EXPECT_EQ(MlrTopics->GetTopicCaption(id), caption);

    QTest::keyClick(popup->edFilter, Qt::Key_Return);
    QCoreApplication::processEvents();
    const QString text = PlainText();
    EXPECT_TRUE(text.endsWith(" " + caption + " ")) << text.right(40).toStdString();
    EXPECT_FALSE(text.contains(" Install\u2029"));
    int links = 0;
    // A topic link is recognised by its target, "topiclink," with the id and two closing commas.
    // The inserted text must be the topic's full caption, not the typed part of it.
    for (const RichItem& it : Items())
        if (mlr::richtext::LinkTargetOf(rv->Style(), it) == QStringLiteral("topiclink,%1,,").arg(id)) {
            ++links;
            EXPECT_EQ(it.text, caption);
        }
    EXPECT_EQ(links, 1);
}

TEST_F(AutoCompletion, ClickOnARowAcceptsAClickOutsideOnlyHides)
{
    Complete(" Glos");
    ASSERT_GE(popup->grdItems->topLevelItemCount(), 1);
    // Another window takes the activation, as a click outside the pop-up does.
    const QString typed = PlainText();
    // Only the activation changes here; no key or click reaches the pop-up. Hiding must therefore
    // come from losing the activation, and the text must stay as typed.
    winMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(winMain));
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(PlainText(), typed) << "nothing was inserted";

    // The pop-up opens again for the same word; a click on its row accepts.
    rv->setFocus();
    // The caret still stands behind "Glos", so the same word is picked up again without typing.
    CtrlSpace();
    ASSERT_TRUE(popup->isVisible());
    QTreeWidgetItem* row = popup->grdItems->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    // The caption is copied first because the row belongs to the tree and need not outlive the
    // choice.
    const QString caption = row->text(1);
    // Item views take their mouse events on the viewport, and visualItemRect gives the row's place
    // in the viewport's coordinates, so the two fit together.
    QTest::mouseClick(popup->grdItems->viewport(), Qt::LeftButton, {}, popup->grdItems->visualItemRect(row).center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(PlainText().endsWith(" " + caption + " ")) << PlainText().right(40).toStdString();
}

TEST_F(AutoCompletion, EscapeClosesWithoutInsertingAndHyperlinkGoesInAsTyped)
{
    const QString before = PlainText();
    Complete(" https://example.org/x");
    EXPECT_EQ(popup->windowTitle(), "Auto-completion: insert hyperlink...");
    QTest::keyClicks(popup->edFilter, "yz");
    ASSERT_EQ(popup->grdItems->topLevelItemCount(), 1);
    EXPECT_EQ(popup->grdItems->topLevelItem(0)->text(1), "Insert hyperlink to https://example.org/xyz");
    QTest::keyClick(popup->edFilter, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(PlainText(), before + " https://example.org/x");

    CtrlSpace();
    ASSERT_TRUE(popup->isVisible());
    // Key_Enter is the keypad's key, while the other tests send Key_Return; both have to accept
    // the row.
    QTest::keyClick(popup->edFilter, Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(PlainText(), before + " https://example.org/x ");
    int links = 0;
    // A target counts when it contains the address, so other parts of the target string don't
    // matter. Text alone wouldn't show a link, as the inserted text equals the typed one.
    for (const RichItem& it : Items())
        links += mlr::richtext::LinkTargetOf(rv->Style(), it).contains("https://example.org/x") ? 1 : 0;
    EXPECT_EQ(links, 1);
}

TEST_F(AutoCompletion, NoRowPassingSelectsTheFilterText)
{
    Complete(" zzqq");
    EXPECT_EQ(popup->grdItems->topLevelItemCount(), 0);
    // With no match the whole filter text is selected, so the next letter typed replaces it; when
    // rows pass, the caret goes to the end instead and nothing is selected.
    EXPECT_EQ(popup->edFilter->selectedText(), "zzqq");
    const QString typed = PlainText();
    // Down on an empty list must not create a selection, so the Enter after it has nothing to
    // accept and just closes the pop-up.
    QTest::keyClick(popup->edFilter, Qt::Key_Down);
    QTest::keyClick(popup->edFilter, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(PlainText(), typed) << "Enter without a row inserts nothing";
}
