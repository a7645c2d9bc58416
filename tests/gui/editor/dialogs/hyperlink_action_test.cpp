// The editor's insert-hyperlink command on the sample's topic editor: the program's own
// hyperlink window answers by default and a library variable keeps its link in its tag;
// with the standard action chosen, the rich-text pack's form asks instead.
#include "DialogsWorld.h"

#include "libs/editor/MlrRVItems.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "gui/editor/dialogs/TwinHyperlink.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/platform/richactions/RichInsertActions.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TmodGeneral.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace dialogstest;
using mlr::richtext::RichData;
using mlr::richtext::RichItemRef;

namespace {

// Each test selects an item in the topic by index, triggers the insert-hyperlink action, and then
// reads the items again to see what the link did to them. The windows are modal, so a test queues
// its answers before the trigger. The editor and the action are fetched anew in SetUp, while the
// choice between the two windows outlasts a test and is put back in TearDown.
class HyperlinkAction : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        world->Select(Topic("Installing on Windows"));
        rv = world->frame->rvTopicContent;
        modGeneral->AttachEditor(rv);
        action = modGeneral->Action("rvActionInsertHyperlink");
        ASSERT_NE(action, nullptr);
    }
    void TearDown() override
    {
        // The runner a test installs captures that test's locals by reference, so it must go
        // before another form could call it. The switch below goes back to the program's own
        // window for the next test.
        mlr::richactions::TMlrRichActionPanel::Runner() = {};
        modGeneral->SetHyperlinkUseStandardAction(false);
        DialogsTest::TearDown();
    }
    // Returns the index of the first match in document order, or -1; callers assert on that before
    // using it as an item index.
    int FirstItem(const std::function<bool(const mlr::richtext::RichItem&)>& aWanted)
    {
        auto items = rv->Items();
        for (int i = 0; i < items.Count(); ++i)
            if (aWanted(items.Item(i)))
                return i;
        return -1;
    }
    RichItemRef Ref(int anIndex) { return {RichData::Of(*rv->document()), anIndex}; }
    // Triggers the command with the program's window answering through its controls, if
    // it comes; returns whether it came.
    bool TriggerWithOwnWindow(const QString& anUrl)
    {
        bool shown = false;
        // Queued before the trigger because trigger() doesn't return while the modal window is
        // open; the zero timer fires inside the window's own event loop.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TwinHyperlink*>(QApplication::activeModalWidget());
            if (!d)
                return;
            shown = true;
            d->galLinkTo->setCurrentRow(2);
            // An item that already has a link opens with its address filled in, and typing without
            // clearing would join the two.
            d->edInternetUrl->clear();
            QTest::keyClicks(d->edInternetUrl, anUrl);
            d->cbNewWindow->setChecked(true);
            d->btnOk->click();
        });
        action->trigger();
        // If no window came, the timer may still be pending. Running it here, while the locals it
        // refers to are alive, lets it find no window and leave the result false.
        QCoreApplication::processEvents();
        return shown;
    }

    TMlrRichViewEdit* rv = nullptr;
    TMlrAction* action = nullptr;
};

} // namespace

TEST_F(HyperlinkAction, OwnWindowLinksALibraryVariableThroughItsTag)
{
    const int index = FirstItem([](const auto& it) { return it.styleNo == kMlrStyleLibVariable; });
    ASSERT_GE(index, 0);
    // Taken before any link exists, so the later checks can build the expected tag from the bare
    // id.
    const QString id = TMlrRVItemBase::TagAsString(rv->Items().Item(index).tag);
    rv->SelectItem(Ref(index));
    ASSERT_TRUE(action->isEnabled());
    ASSERT_TRUE(TriggerWithOwnWindow("https://example.com/a"));
    auto item = rv->Items().Item(index);
    EXPECT_EQ(item.styleNo, kMlrStyleLibVariable) << "the variable stays, it is not replaced by text";
    EXPECT_EQ(item.tag, id + "#/urltopic,https://example.com/a,blank,\\#");
    EXPECT_EQ(TMlrRVItemBase::TargetAsString(item.tag), "urltopic,https://example.com/a,blank,");

    // Editing it again starts from its link and replaces the tail rather than adding one.
    rv->SelectItem(Ref(index));
    ASSERT_TRUE(TriggerWithOwnWindow("https://example.com/b"));
    EXPECT_EQ(rv->Items().Item(index).tag, id + "#/urltopic,https://example.com/b,blank,\\#");
    EXPECT_TRUE(rv->CanUndo()) << "the tag change is an undoable edit";
}

TEST_F(HyperlinkAction, StandardActionUsesThePacksFormUntilSwitchedBack)
{
    // Trimming comes first, so the text needs at least four characters besides the spaces around
    // it: " abc " is passed over, "abcd" is taken.
    const auto unlinkedWords = [](const mlr::richtext::RichItem& it) {
        return it.kind == mlr::richtext::RichItemKind::Text && it.text.trimmed().size() > 3 && it.linkTarget.isEmpty();
    };
    const int index = FirstItem(unlinkedWords);
    ASSERT_GE(index, 0);
    const QString word = rv->Items().Item(index).text;

    modGeneral->SetHyperlinkUseStandardAction(true);
    EXPECT_TRUE(modGeneral->HyperlinkUseStandardAction());
    QString formText;
    int standardForms = 0;
    // Answers the pack's form without showing it: notes the text it was offered, fills in the
    // target and returns true to accept. Any other dialog gets false and isn't counted.
    mlr::richactions::TMlrRichActionPanel::Runner() = [&](QDialog& aDialog) {
        auto* form = qobject_cast<mlr::richactions::TrvHyperlinkForm*>(&aDialog);
        if (!form)
            return false;
        ++standardForms;
        formText = form->txtText->text();
        form->txtTarget->setText("https://example.org/std");
        return true;
    };
    rv->SelectItem(Ref(index));
    // This address is never typed: the helper looks for the program's window alone, and false
    // means it didn't come.
    EXPECT_FALSE(TriggerWithOwnWindow("https://example.com/own"));
    EXPECT_EQ(standardForms, 1);
    EXPECT_EQ(formText, word);
    // Found by its target, so the check doesn't depend on the index the linked words end up at.
    const int linked = FirstItem([this](const auto& it) { return LinkTargetOf(rv->Style(), it) == "https://example.org/std"; });
    EXPECT_GE(linked, 0);

    // Back to false: the program's window asks again, the pack's form no more.
    modGeneral->SetHyperlinkUseStandardAction(false);
    const int other = FirstItem(unlinkedWords);
    ASSERT_GE(other, 0);
    rv->SelectItem(Ref(other));
    EXPECT_TRUE(TriggerWithOwnWindow("https://example.com/own"));
    // The runner is still installed, so a second form from the pack would have raised the count to
    // 2.
    EXPECT_EQ(standardForms, 1);
}

// The style chosen in the window is what the link's words get ("Strong": bold, and still a
// link), and the next link starts from that choice; "Clear link" on a linked variable leaves
// the variable's id alone in its tag, with no empty link tail.
TEST_F(HyperlinkAction, ChosenStyleGoesToTheLinkTextAndClearingLeavesNoMarker)
{
    const auto unlinkedWords = [](const mlr::richtext::RichItem& it) {
        return it.kind == mlr::richtext::RichItemKind::Text && it.text.trimmed().size() > 3 && it.linkTarget.isEmpty();
    };
    const int index = FirstItem(unlinkedWords);
    ASSERT_GE(index, 0);
    const mlr::richtext::StyleTemplate* strong = rv->Style().StyleTemplates().FindByName(QStringLiteral("Strong"));
    ASSERT_NE(strong, nullptr);
    const int strongId = strong->id;
    QString offered;
    // Not the shared helper, because the style offered must be read before another is chosen. If
    // the window never comes, the text stays empty and the check on it fails.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TwinHyperlink*>(QApplication::activeModalWidget());
        if (!d)
            return;
        offered = d->cmbStyle->currentText();
        d->cmbStyle->setCurrentIndex(d->cmbStyle->findText(QStringLiteral("Strong")));
        d->galLinkTo->setCurrentRow(2);
        QTest::keyClicks(d->edInternetUrl, QStringLiteral("https://example.com/strong"));
        d->btnOk->click();
    });
    rv->SelectItem(Ref(index));
    action->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(offered, QStringLiteral("Hyperlink")) << "a new link starts from the link style";
    const int linked = FirstItem([this](const auto& it) { return LinkTargetOf(rv->Style(), it).contains("https://example.com/strong"); });
    ASSERT_GE(linked, 0);
    const mlr::richtext::TextStyle& looks = rv->Style().Text(rv->Items().Item(linked).styleNo);
    EXPECT_EQ(looks.styleTemplateId, strongId);
    // Choosing another template must not cost the words their link: the style has to carry both
    // Strong's id and the jump flag.
    EXPECT_TRUE(looks.jump);
    // Resolve fills in the template's properties in place, so it works on a copy and the
    // document's own style stays as stored.
    mlr::richtext::TextStyle resolved = looks;
    rv->Style().Resolve(resolved);
    EXPECT_TRUE(resolved.bold) << "the template's looks";

    // Looked up after the first link is made, since that edit may have moved the items.
    const int variable = FirstItem([](const auto& it) { return it.styleNo == kMlrStyleLibVariable; });
    ASSERT_GE(variable, 0);
    const QString id = TMlrRVItemBase::TagAsString(rv->Items().Item(variable).tag);
    rv->SelectItem(Ref(variable));
    ASSERT_TRUE(TriggerWithOwnWindow("https://example.com/v"));
    ASSERT_EQ(rv->Items().Item(variable).tag, id + "#/urltopic,https://example.com/v,blank,\\#");
    // The reply to the confirmation that clearing asks for; it has to be set before the trigger,
    // as the question comes while the window is open.
    answer = mrYes;
    bool cleared = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TwinHyperlink*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // Read before the click, because clicking a disabled button does nothing. OK isn't
        // pressed: clearing has to end the window by itself for trigger() to return.
        cleared = d->btnClearLink->isEnabled();
        d->btnClearLink->click();
    });
    rv->SelectItem(Ref(variable));
    action->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(cleared);
    // Equal to the bare id, so neither "#/" nor the closing "\#" is left behind.
    EXPECT_EQ(rv->Items().Item(variable).tag, id);
    EXPECT_EQ(TMlrRVItemBase::TargetAsString(rv->Items().Item(variable).tag), QString());
    EXPECT_TRUE(messages.contains(QStringLiteral("Are you sure you want to clear the link associated with the selected text ?")));
}
