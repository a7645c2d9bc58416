// The dialog windows in the main window on the sample project: driven through their
// controls, shown and grabbed for screenshots; the find window's Find All on text typed in
// the topic editor, and Locate selecting what it found.
#include "DialogsWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTopics.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "gui/editor/dialogs/TMlrTreeCopyView.h"
#include "gui/editor/dialogs/TwinCondition.h"
#include "gui/editor/dialogs/TwinFindAndReplace.h"
#include "gui/editor/dialogs/TwinHyperlink.h"
#include "gui/editor/dialogs/TwinManageBuildTags.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/trees/TMlrContentTrees.h"
#include "tests/support/TestArtifacts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using namespace dialogstest;

namespace {

// Runs aStep once the modal loop has started.
void WhenShown(const std::function<void()>& aStep) { QTimer::singleShot(0, aStep); }

} // namespace

class DialogWindows : public DialogsTest {};

TEST_F(DialogWindows, HyperlinkPagesLockTheTableOfContentsWhileShown)
{
    // Sets a known starting state, so the disabled tree seen later is the dialog's doing and the
    // last check can expect it enabled again.
    winMain->Trees()->tvToc->setEnabled(true);
    TwinHyperlink dialog(winMain);
    dialog.model.HasAction = true;
    dialog.model.InsertNew = false;
    dialog.model.Text = "Company files";
    dialog.model.Target = QStringLiteral("topiclink,%1,details,").arg(Topic("Company files"));
    // PrepareDialog loads the controls from the model, so the model's fields must be set before
    // it. With InsertNew false the title is the one for editing.
    dialog.PrepareDialog();
    EXPECT_EQ(dialog.windowTitle(), "Edit hyperlink");
    EXPECT_EQ(dialog.HeaderTitle(), "Insert / Edit hyperlink settings");
    // Character templates only, sorted, the link's own one selected.
    QStringList styles;
    for (int i = 0; i < dialog.cmbStyle->count(); ++i)
        styles << dialog.cmbStyle->itemText(i);
    QStringList sorted = styles;
    // The expected order uses the same locale-aware comparison a reader would expect in a list. A
    // plain sort by character code would put "heading" after every capitalised name.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(styles, sorted);
    EXPECT_TRUE(styles.contains("Hyperlink"));
    EXPECT_FALSE(styles.contains("heading 1"));
    // show is used instead of a modal call, so the test keeps control and can look at the main
    // window while the dialog is open. The lock is checked once the pending events have run.
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(winMain->TocChangeLocked());
    EXPECT_FALSE(winMain->Trees()->tvToc->isEnabled());
    EXPECT_EQ(dialog.tvTopicLink->FocusedId(), Topic("Company files"));
    EXPECT_EQ(dialog.cmbAnchorLink->currentText(), "details");
    Shot(dialog, "dialogs-hyperlink-topic");

    dialog.ShowPage(TMlrHyperlinkModel::pgNavigation);
    // This button stands for the previous topic, as the next two checks show: its own sibling box
    // becomes usable and the other one stays disabled.
    dialog.rbNavigation[4]->click();
    EXPECT_TRUE(dialog.cbPreviousSibling->isEnabled());
    EXPECT_FALSE(dialog.cbNextSibling->isEnabled());
    Shot(dialog, "dialogs-hyperlink-navigation");
    dialog.ShowPage(TMlrHyperlinkModel::pgInternet);
    // Choosing mail swaps the usable fields: the address box is disabled and the mail fields open
    // for typing.
    dialog.rbEmail->click();
    EXPECT_FALSE(dialog.edInternetUrl->isEnabled());
    EXPECT_TRUE(dialog.edEmailSubject->isEnabled());
    Shot(dialog, "dialogs-hyperlink-internet");
    dialog.ShowPage(TMlrHyperlinkModel::pgFile);
    Shot(dialog, "dialogs-hyperlink-file");
    // Leaving by the cancel path must release the lock and enable the tree again, or the table of
    // contents would stay blocked.
    dialog.reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(winMain->TocChangeLocked());
    EXPECT_TRUE(winMain->Trees()->tvToc->isEnabled());
}

TEST_F(DialogWindows, HyperlinkProcessThroughTheControls)
{
    // fill drives the open dialog and must end by closing it. ok is the expected return value of
    // Process, and messages are the texts shown on the way, in order.
    struct Case {
        const char* name;
        std::function<void(TwinHyperlink&)> fill;
        bool ok;
        QString target;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"url typed",
         [](TwinHyperlink& d) {
             // The rows of the list on the left choose the page: row 2 is the Internet page and
             // row 3 the file page.
             d.galLinkTo->setCurrentRow(2);
             QTest::keyClicks(d.edInternetUrl, "https://example.com/a");
             d.cbNewWindow->setChecked(true);
             d.btnOk->click();
         },
         true, "urltopic,https://example.com/a,blank,", {}},
        {"empty file path, then cancel",
         [](TwinHyperlink& d) {
             d.galLinkTo->setCurrentRow(3);
             // The displayed text is filled in because an empty one would be reported first and
             // hide the message about the path.
             QTest::keyClicks(d.edDisplayedText, "words");
             d.btnOk->click();
             // The refused OK leaves the dialog open. Without this click Process would never
             // return and the test would hang.
             d.btnCancel->click();
         },
         false, "", {"The file path specified is empty. Please specify a file path."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        TwinHyperlink dialog(winMain);
        // Process blocks in its own event loop, so the steps have to be queued before it is
        // called. Capturing by reference works because c and dialog live until Process has
        // returned.
        WhenShown([&] { c.fill(dialog); });
        // text and target are filled by Process and stay empty after a cancel. The style goes in
        // as "Emphasis" and must come back as "Hyperlink", the one preselected for a new link.
        QString style = "Emphasis", text, target;
        EXPECT_EQ(dialog.Process(&style, true, text, target), c.ok);
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(messages, c.messages);
        if (c.ok) {
            // Nobody typed a displayed text in this case, so the typed address was taken over as
            // the text.
            EXPECT_EQ(text, "https://example.com/a");
            EXPECT_EQ(style, "Hyperlink");
        }
        EXPECT_FALSE(winMain->TocChangeLocked());
    }
    // Without an action only the target is edited.
    TwinHyperlink image(winMain);
    // A null style pointer makes Process run without an action. Visibility is tested inside the
    // queued step because isVisible is true only while the dialog itself is shown. OK also
    // succeeds here without any displayed text.
    WhenShown([&] {
        EXPECT_FALSE(image.edDisplayedText->isVisible());
        EXPECT_FALSE(image.btnClearLink->isVisible());
        image.galLinkTo->setCurrentRow(3);
        QTest::keyClicks(image.edFilePath, "docs/manual.pdf");
        image.btnOk->click();
    });
    QString text, target;
    EXPECT_TRUE(image.Process(nullptr, true, text, target));
    EXPECT_EQ(target, "filelink,docs/manual.pdf,,");
}

TEST_F(DialogWindows, ConditionAndBuildTagWindows)
{
    TwinCondition dialog(winMain);
    WhenShown([&] {
        EXPECT_EQ(dialog.windowTitle(), "Insert conditional operation");
        // The items are found by their text, so the test does not depend on where a tag stands in
        // the list.
        for (int i = 0; i < dialog.lbConditions->count(); ++i)
            if (dialog.lbConditions->item(i)->text() == "html" || dialog.lbConditions->item(i)->text() == "chm")
                dialog.lbConditions->item(i)->setCheckState(Qt::Checked);
        Shot(dialog, "dialogs-condition");
        dialog.btnOk->click();
    });
    QString operation, condition;
    // Runs the dialog modally and fills both strings when it is accepted.
    EXPECT_EQ(dialog.InsertOperation(operation, condition), QDialog::Accepted);
    EXPECT_EQ(operation, "IF");
    EXPECT_EQ(condition, "CHM,HTML");

    TwinManageBuildTags tags(winMain);
    WhenShown([&] {
        QTest::keyClicks(tags.edAddTag, "draft");
        tags.btnAddTag->click();
        // An index into model.list is used as a row of the list control, so both must keep the
        // same order. The row is looked up after the new tag has been added, as adding can shift
        // positions.
        tags.lbTagList->setCurrentRow(tags.model.list.indexOf("beta"));
        tags.DeleteTag();
        Shot(tags, "dialogs-build-tags");
        tags.btnCancel->click();
    });
    EXPECT_EQ(tags.exec(), QDialog::Rejected);
    // Both edits were made to the window's own list. Cancel drops them together: beta is still a
    // tag and draft never became one.
    EXPECT_TRUE(MlrTags->GetTagListCustom().contains("beta"));
    EXPECT_FALSE(MlrTags->GetTagListCustom().contains("draft"));
}

TEST_F(DialogWindows, FindAllFindsTypedTextAndLocateSelectsIt)
{
    const QString topic = Topic("Company files");
    world->Select(topic);
    auto* frame = world->frame;
    TMlrRichViewEdit* rv = frame->CurrentRichEdit();
    ASSERT_TRUE(rv);
    // Typing at the end puts the word after the existing text, and the leading space keeps it a
    // word of its own.
    rv->moveCursor(QTextCursor::End);
    QTest::keyClicks(rv, " quokka");

    winFindAndReplace = new TwinFindAndReplace(winMain);
    TwinFindAndReplace& w = *winFindAndReplace;
    w.show();
    QCoreApplication::processEvents();
    Shot(w, "dialogs-find-and-replace");
    // An empty search text is reported and starts no search. The window stays usable, so the same
    // button works once a text is entered.
    w.btnFindAll->click();
    EXPECT_EQ(messages, QStringList{"The text to find is empty. Specify which text to find."});
    w.edFind->setPlainText("quokka");
    w.btnFindAll->click();
    // One headline plus one row for each match. The word was only typed and not saved by the test,
    // so the search has to see the editor's current text.
    ASSERT_EQ(winMain->lbFindResults->count(), 2);
    EXPECT_EQ(winMain->lbFindResults->item(0)->text(), "Search results: 1 items found...");
    EXPECT_TRUE(winMain->lbFindResults->item(1)->text().startsWith("... in topic \"Company files\" at Line: "));
    EXPECT_FALSE(w.isVisible()) << "the window closes";

    // After each Flush the editor is asked for again instead of keeping the old pointer, so the
    // checks look at the one that is current then.
    world->w->Flush();
    rv = frame->CurrentRichEdit();
    const int start = rv->Document().toPlainText().indexOf("quokka");
    QTextCursor c = rv->textCursor();
    // Moves the cursor away from the match, so a selection beginning at start can only come from
    // Locate.
    c.setPosition(0);
    rv->setTextCursor(c);
    winMain->lbFindResults->setCurrentRow(1);
    ASSERT_TRUE(winMain->lbFindResults->currentItem());
    // The result row carries its location as a map in UserRole, and an empty map would give Locate
    // nothing to go to.
    ASSERT_FALSE(winMain->lbFindResults->currentItem()->data(Qt::UserRole).toMap().isEmpty());
    ASSERT_TRUE(modGeneral->Action("actnSearchLocate")->OnExecute);
    EXPECT_EQ(static_cast<QObject*>(rv), static_cast<QObject*>(frame->rvTopicContent));
    modGeneral->ExecuteAction(modGeneral->Action("actnSearchLocate"));
    // Checked before and again after the Flush, because work still waiting in the queue could
    // otherwise move the selection away.
    EXPECT_EQ(rv->textCursor().selectionStart(), start) << "at once";
    world->w->Flush();
    rv = frame->CurrentRichEdit();
    EXPECT_EQ(rv->textCursor().selectionStart(), start);
    EXPECT_EQ(rv->textCursor().selectedText(), "quokka");

    // Find Next in the current document: the match, then the finished information.
    messages.clear();
    // The search runs from the cursor, so it starts before the match. The first click finds the
    // word and the second finds no other.
    c.setPosition(0);
    rv->setTextCursor(c);
    w.show();
    w.btnFindNext->click();
    EXPECT_EQ(rv->textCursor().selectedText(), "quokka");
    w.btnFindNext->click();
    EXPECT_EQ(messages, QStringList{"Manulore has finished searching the project."});
    EXPECT_EQ(rv->textCursor().selectedText(), "quokka") << "the selection stays";
    w.close();
}

TEST_F(DialogWindows, HyperlinkStyleTemplateAddedByTheDialogIsSelected)
{
    using namespace mlr::richtext;
    // A copy of the built-in set that lacks only the Hyperlink template, to put the dialog in the
    // position of having to add it.
    StyleTemplateSet without;
    const StyleTemplateSet builtIn = StyleTemplateSet::BuiltIn();
    for (const StyleTemplate& t : builtIn.Items())
        if (t.name != "Hyperlink")
            without.Add(t);
    modGeneral->RVStyleTemplates.AssignStyleTemplates(without);
    TwinHyperlink dialog(winMain);
    dialog.model.InsertNew = true;
    dialog.PrepareDialog();
    // Looked up after PrepareDialog, which adds the missing template to the module's set. It is
    // added without quick access and preselected for the new link.
    const StyleTemplate* added = modGeneral->RVStyleTemplates.StyleTemplates().FindByName("Hyperlink");
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->quickAccess);
    EXPECT_EQ(dialog.cmbStyle->currentText(), "Hyperlink");
    EXPECT_EQ(dialog.windowTitle(), "Insert hyperlink");
}

TEST_F(DialogWindows, TreeCopyKeysAndSearch)
{
    TMlrTreeCopyView view;
    auto* source = winMain->Trees()->Model(TMlrContentTree::Toc);
    // The role tells the copy where to read each node's id. IdOf, IndexOfId and FocusedId below
    // depend on it.
    view.CopyFrom(source, mlr::dataaware::TMlrDbTreeModel::IdRole);
    view.resize(300, 400);
    view.show();
    const QModelIndex project = view.Model().index(0, 0);
    EXPECT_EQ(view.IdOf(project), ProjectTopicId);
    const QModelIndex start = view.IndexOfId(Topic("Getting started"));
    const QModelIndex installing = view.IndexOfId(Topic("Installing Harbor Ledger"));
    ASSERT_TRUE(start.isValid() && installing.isValid());
    // The keys act on the current node, so it has to be set first. The star opens the node with
    // everything below it, while plus and minus change the node alone.
    view.setCurrentIndex(start);
    QTest::keyClicks(&view, "*");
    EXPECT_TRUE(view.isExpanded(start));
    EXPECT_TRUE(view.isExpanded(installing));
    QTest::keyClicks(&view, "-");
    EXPECT_FALSE(view.isExpanded(start));
    // The tree remembers the open state of each node, so a node below a closed one can still count
    // as expanded.
    EXPECT_TRUE(view.isExpanded(installing)) << "only the node";
    QTest::keyClicks(&view, "+");
    EXPECT_TRUE(view.isExpanded(start));
    // Unlike minus, the slash also closes the inner node that had stayed expanded.
    QTest::keyClicks(&view, "/");
    EXPECT_FALSE(view.isExpanded(start));
    EXPECT_FALSE(view.isExpanded(installing));
    view.expandAll();
    view.setCurrentIndex(project);
    // The keys add up to one search text, including the space, and the search starts from the
    // project node selected above.
    QTest::keyClicks(&view, "SYSTEM R");
    EXPECT_EQ(view.FocusedId(), Topic("System requirements")) << "the caption searched without regard to case";
    EXPECT_GE(view.columnWidth(0), view.viewport()->width());
}

TEST_F(DialogWindows, FindNextAcrossTheProject)
{
    const QString first = Topic("Company files");
    world->Select(first);
    winFindAndReplace = new TwinFindAndReplace(winMain);
    TwinFindAndReplace& w = *winFindAndReplace;
    w.show();
    // Without this choice the search would stay in the current document and never reach another
    // topic.
    w.rbEntireProject->setChecked(true);
    w.edFind->setPlainText("Tax codes"); // the next topics' own title, and See-also links
    auto* frame = world->frame;
    w.btnFindNext->click();
    world->w->Flush();
    EXPECT_NE(MlrUI->GetCurrentTopic(), first) << "moved on to a later topic";
    // Compared in lower case, so a match written with other capitals passes as well.
    EXPECT_EQ(frame->CurrentRichEdit()->textCursor().selectedText().toLower(), "tax codes");
    // Backward: each earlier topic starts at its end.
    w.cbSearchForward->setChecked(false);
    const QString here = MlrUI->GetCurrentTopic();
    w.edFind->setPlainText("Company files");
    // With the cursor at the start nothing lies before it in this topic, so a backward search must
    // move on to an earlier one.
    frame->CurrentRichEdit()->moveCursor(QTextCursor::Start);
    w.btnFindNext->click();
    world->w->Flush();
    const QString back = MlrUI->GetCurrentTopic();
    EXPECT_NE(back, here);
    EXPECT_EQ(frame->CurrentRichEdit()->textCursor().selectedText(), "Company files");
    // Both searches found their text, so neither the finished information nor any other message
    // may have appeared.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    w.close();
}
