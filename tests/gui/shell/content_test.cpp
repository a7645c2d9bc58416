// The content commands through the real main window and topic editor on the sample
// project: what they store is read back from the saved file by sqlite3, the topic's DOCX
// export by Python's zipfile.
#include "ShellWorld.h"
#include "tests/gui/shell/ActionModuleRoles.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTopics.h"
#include "libs/data/TmodDataConnection.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/platform/autohide/TMlrAutoHide.h"
#include "libs/platform/dataset/MemTable.h"
#include "libs/platform/richtext/RichDocxWriter.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTextTable>
#include <gtest/gtest.h>

// gtest finds this by argument-dependent lookup, as QString lives in the global namespace, and so
// shows readable text when a comparison fails.
void PrintTo(const QString& s, std::ostream* os); // beside the trees' tests

using namespace shelltest;

namespace {

// One call of the dialog hook. The fixture appends them in the order they come and never clears
// them within a test.
struct Notice {
    QString text;
    TMlrMsgDlgType type;
};

// Each test gets its own copy of the sample project in a temporary folder, opened in a fresh
// window. Tests select nodes, trigger actions by name and look at the live objects; for the stored
// result they call SaveAndClose first and then query the file. Dialogs never appear: the hook
// records them and answers.
class Content : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override
    {
        // Set before the world is built and removed only after it is destroyed, so the whole life
        // of the window sees the same program folder.
        qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
        w = std::make_unique<ShellWorld>(true, [] { frmTopicEditor = CreateTopicEditorFrame(); });
        winMain->resize(1200, 760);
        QApplication::setActiveWindow(winMain);
        // Confirmations get the test's current answer, Yes unless changed; other dialogs get OK.
        // The lambda holds this, so TearDown has to remove it before the fixture goes.
        MlrDialogNotifyHook() = [this](const QString& aMessage, TMlrMsgDlgType aType, TMlrMsgDlgButtons) {
            notices.push_back({aMessage, aType});
            return aType == mtConfirmation ? answer : int(mrOk);
        };
        file = SampleCopy(dir.path());
        ASSERT_FALSE(file.isEmpty());
        ASSERT_TRUE(w->Open(file));
    }
    void TearDown() override
    {
        // Both hooks are global and may refer to the fixture or to locals of a test that has
        // already ended, so they are emptied before the window closes.
        MlrDialogNotifyHook() = {};
        mlr::forms::TMlrFileDialog::Runner() = {};
        w.reset();
        qunsetenv("MLR_PROGRAM_FOLDER");
    }
    TMlrContentTrees& T() { return *winMain->Trees(); }
    QModelIndex Node(TMlrContentTree aTree, const QString& anId) { return T().Model(aTree)->IndexOfId(anId); }
    // The first id is focused, all are selected in the order given.
    void Select(TMlrContentTree aTree, const QStringList& anIds)
    {
        TMlrTreeView* view = T().View(aTree);
        view->setFocus();
        // clear() drops the current index as well as the selection, so nothing of an earlier
        // Select in this tree remains.
        view->selectionModel()->clear();
        for (int i = 0; i < anIds.size(); ++i) {
            const QModelIndex node = Node(aTree, anIds[i]);
            EXPECT_TRUE(node.isValid()) << anIds[i].toStdString();
            // Opens every ancestor, from the nearest up to the top, so that the node is laid out
            // and its caption editor can be located by position.
            for (QModelIndex p = node.parent(); p.isValid(); p = p.parent())
                view->expand(p);
            // Only the first id becomes the current index. The plain select() for the others adds
            // rows and leaves the current index where it is.
            if (i == 0)
                view->selectionModel()->setCurrentIndex(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            else
                view->selectionModel()->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        w->Flush();
    }
    void Trigger(const char* aName)
    {
        // Brings the enabled states up to date with the selection just made; trigger() on a
        // disabled action would silently do nothing. A failed ASSERT in here ends only this
        // helper, so the calling test goes on.
        modGeneral->UpdateActions();
        QAction* a = modGeneral->FindAction(aName);
        ASSERT_NE(a, nullptr) << aName;
        ASSERT_TRUE(a->isEnabled()) << aName;
        a->trigger();
        w->Flush();
    }
    // The project file is held exclusively while open: sqlite3 reads it once it is saved
    // and closed.
    void SaveAndClose()
    {
        ASSERT_TRUE(w->Save());
        w->Close();
    }
    QString Sql(const QString& aSql) { return mlrtest::SqliteShell(file, aSql); }
    QStringList Children(const QString& aParentId)
    {
        // One row per line, in stored order. An empty result would still give a list with one
        // empty string, because split() keeps empty parts.
        return Sql(QStringLiteral("select caption from topics where idparent='%1' order by \"order\"").arg(aParentId)).split('\n');
    }
    // The topic shown in the real topic editor, its edit control focused and attached.
    TMlrRichViewEdit* EditTopic(const QString& aCaption)
    {
        // Selecting the topic in the table of contents brings up its content; moving the focus to
        // the edit control then attaches it, which the editor commands rely on. Tests call this
        // again after a step that took the focus away.
        Select(TMlrContentTree::Toc, {TopicByCaption(aCaption)});
        auto* frame = TopicEditorFrame();
        EXPECT_EQ(winMain->CurrentFrame(), frame);
        frame->rvTopicContent->setFocus();
        w->Flush();
        EXPECT_EQ(modGeneral->AttachedEditor(), frame->rvTopicContent);
        return frame->rvTopicContent;
    }
    // The in-place editor of the tree, when one is open on the node.
    QLineEdit* InPlaceEditorOn(TMlrContentTree aTree, const QString& anId)
    {
        TMlrTreeView* view = T().View(aTree);
        auto* editor = view->findChild<QLineEdit*>();
        if (!view->IsEditing() || !editor || !editor->isVisible())
            return nullptr;
        // The editor doesn't tell its node, so the match is by place: its centre has to lie in the
        // node's rectangle. A node that isn't laid out has an empty rectangle and gives null.
        return view->visualRect(Node(aTree, anId)).contains(editor->geometry().center()) ? editor : nullptr;
    }
    // Keeps the order of arrival. Tests compare the whole list, which also proves that no further
    // dialog of that type came up.
    QStringList NoticeTexts(TMlrMsgDlgType aType) const
    {
        QStringList out;
        for (const Notice& n : notices)
            if (n.type == aType)
                out << n.text;
        return out;
    }

    // Declared before the world, so it is destroyed after it and the folder outlives the open
    // project.
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<ShellWorld> w;
    std::vector<Notice> notices;
    int answer = mrYes;
};

// A snapshot; the difference of two taken around a command finds the id of a new topic without
// relying on its caption.
QSet<QString> TopicIds()
{
    QSet<QString> ids;
    for (const auto& t : MlrTopics->GetTopicList(true))
        ids.insert(t.Id);
    return ids;
}

QTextTable* FirstTable(QTextEdit* anEditor)
{
    // Looks only at frames directly under the root, so a table nested in another frame is not
    // found. Null when there is none.
    for (QTextFrame* f : anEditor->document()->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(f))
            return table;
    return nullptr;
}

} // namespace

TEST_F(Content, AddCommandsPlaceTheNewTopicAndOpenItsCaptionEditor)
{
    struct Case {
        const char* action;
        const char* reference; // the selected topic; none: nothing selected
        const char* caption;   // typed into the in-place editor
    };
    // The cases build on one another: each works on the tree the earlier ones left, and the saved
    // order at the end is the sum of all five.
    const Case cases[] = {
        {"actnTocAdd", nullptr, "Added last"},
        {"actnTocAddChild", "Installing Harbor Ledger", "Added child"},
        {"actnTocAddBefore", "Activating your licence", "Added before"},
        {"actnTocAddAfter", "A tour of the main window", "Added after the last"},
        {"actnTocAddAfter", "System requirements", "Added after the first"},
    };
    mlr::data::MemTable* topics = modDataConnection->GetTable("tbl_topics");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        if (c.reference) {
            Select(TMlrContentTree::Toc, {TopicByCaption(c.reference)});
        } else {
            Select(TMlrContentTree::Toc, {TopicByCaption("Glossary")});
            // Removes the selection but leaves Glossary as the current node, so the case shows
            // that the command goes by the selection: the topic lands last at the top level, not
            // next to Glossary.
            T().tvToc->selectionModel()->clearSelection();
        }
        // The id at the table's current row, kept to see whether the command moved the table.
        const QString rowBefore = topics->AsString("idtopics");
        const QSet<QString> before = TopicIds();
        Trigger(c.action);
        const QSet<QString> added = TopicIds() - before;
        // Has to stop the test here, as the next line dereferences begin() of the set.
        ASSERT_EQ(added.size(), 1);
        const QString id = *added.begin();
        if (!c.reference)
            EXPECT_EQ(topics->AsString("idtopics"), rowBefore) << "the table stays where it was";
        else
            EXPECT_EQ(topics->AsString("idtopics"), id) << "the table moves to the new topic";
        QLineEdit* editor = InPlaceEditorOn(TMlrContentTree::Toc, id);
        ASSERT_NE(editor, nullptr) << "the caption editor is open on the new topic";
        EXPECT_EQ(editor->text(), "New topic");
        if (c.reference && QLatin1String(c.action) == QLatin1String("actnTocAddChild"))
            mlrtest::SaveArtifact(winMain->grab().toImage(), "content_add_child_topic");
        // The text is only in the line edit until Return commits it; the caption is then read back
        // from the topics, not from the editor.
        editor->setText(c.caption);
        QTest::keyClick(editor, Qt::Key_Return);
        w->Flush();
        EXPECT_EQ(MlrTopics->GetTopicCaption(id), c.caption);
    }
    // The ids are looked up while the project is still open; the queries after SaveAndClose only
    // need the ids.
    const QString gettingStarted = TopicByCaption("Getting started");
    const QString installing = TopicByCaption("Installing Harbor Ledger");
    SaveAndClose();
    EXPECT_EQ(Children(ProjectTopicId).last(), "Added last");
    EXPECT_EQ(Children(installing),
              (QStringList{"Installing on Windows", "Installing on macOS", "Installing on Linux",
                           "Silent installation for administrators", "Added child"}));
    // "Added before" stands ahead of the licence topic, and the two "after" topics directly follow
    // their references, once in the middle and once at the end of the siblings.
    EXPECT_EQ(Children(gettingStarted),
              (QStringList{"System requirements", "Added after the first", "Installing Harbor Ledger", "Added before",
                           "Activating your licence", "Creating your first company file", "A tour of the main window",
                           "Added after the last"}));
}

TEST_F(Content, PropertiesReachEverySelectedTopicAndTheProjectKeepsItsVisibility)
{
    // The project's own topic is selected along with three ordinary ones. The checks use mid(0, 3)
    // to leave it out and compare its visibility separately.
    const QStringList ids = {TopicByCaption("Glossary"), TopicByCaption("Menus"), TopicByCaption("Tax codes"), ProjectTopicId};
    const int projectVisibility = MlrTopics->GetTopicVisibility(ProjectTopicId);
    RibbonStateRecorder ribbon;
    const std::vector<bool>& headerField = ribbon.headerField;
    const std::vector<bool>& footerField = ribbon.footerField;
    int topicStates = 0;
    // Counts the topic-state broadcasts and passes every event on to QObject, so it changes
    // nothing in their delivery.
    struct Spy : QObject {
        int* count;
        bool event(QEvent* e) override
        {
            if (mlr::TMlrMessageEvent::From(e, CM_UpdateTopicState))
                ++*count;
            return QObject::event(e);
        }
    } spy;
    // event() writes through this pointer, so it is set before the spy is registered and can
    // receive anything.
    spy.count = &topicStates;
    mlr::RegisterFrame(&spy);

    // The getter is a pointer to a member of TMlrTopics, so one loop can check kind, header,
    // footer and visibility alike.
    struct Case {
        const char* action;
        int (TMlrTopics::*get)(const QString&);
        int code;
    };
    // The order matters twice. The last command of each group decides the saved row: kind 1,
    // header 2, footer 1, visibility 1, read below as 1|2|1|1. The order within the header and
    // footer groups is also the order of the recorded ribbon states.
    const Case cases[] = {
        {"actnTopicLinkFile", &TMlrTopics::GetTopicKind, 3},
        {"actnTopicNormal", &TMlrTopics::GetTopicKind, 0},
        {"actnTopicLinkUrl", &TMlrTopics::GetTopicKind, 2},
        {"actnTopicEmpty", &TMlrTopics::GetTopicKind, 1},
        {"actnTopicHeaderCustom", &TMlrTopics::GetTopicHeaderKind, 1},
        {"actnTopicHeaderDefault", &TMlrTopics::GetTopicHeaderKind, 0},
        {"actnTopicHeaderHidden", &TMlrTopics::GetTopicHeaderKind, 2},
        {"actnTopicFooterHidden", &TMlrTopics::GetTopicFooterKind, 2},
        {"actnTopicFooterCustom", &TMlrTopics::GetTopicFooterKind, 1},
        {"actnTopicHidden", &TMlrTopics::GetTopicVisibility, 2},
        {"actnTopicHiddenInToc", &TMlrTopics::GetTopicVisibility, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Selected anew on each pass, so that every command starts with all four topics selected,
        // whatever the caption edit and the command before did to the tree.
        Select(TMlrContentTree::Toc, ids);
        // A caption half typed before the command is dropped, not stored.
        ASSERT_TRUE(TypeIntoTopicCaption(T(), ids[1], "Never stored"));
        Trigger(c.action);
        EXPECT_FALSE(T().tvToc->IsEditing());
        for (const QString& id : ids.mid(0, 3))
            EXPECT_EQ((MlrTopics->*c.get)(id), c.code);
    }
    // The spy is a local object, so its registration ends here, before the checks and before it
    // goes out of scope.
    mlr::RegisterFrame(&spy, true);
    EXPECT_EQ(MlrTopics->GetTopicVisibility(ProjectTopicId), projectVisibility);
    // One entry per header command, in case order: custom gives true, default and hidden give
    // false. The footer list follows the same rule with hidden, then custom.
    EXPECT_EQ(headerField, (std::vector<bool>{true, false, false})) << "enabled exactly for custom text";
    EXPECT_EQ(footerField, (std::vector<bool>{false, true}));
    // Only the two visibility cases count, and each counts once although four topics are selected.
    EXPECT_EQ(topicStates, 2) << "one topic-state broadcast per visibility command";

    SaveAndClose();
    // The caption is read too: "Menus" still being there proves that the text typed before each
    // command never reached the file.
    for (const QString& id : ids.mid(0, 3))
        EXPECT_EQ(Sql(QStringLiteral("select kind, headerkind, footerkind, visibility, caption from topics where idtopics='%1'")
                          .arg(id)),
                  QStringLiteral("1|2|1|1|%1").arg(id == ids[1] ? "Menus" : id == ids[0] ? "Glossary" : "Tax codes"));
    EXPECT_EQ(Sql(QStringLiteral("select visibility from topics where idtopics='%1'").arg(ProjectTopicId)).toInt(),
              projectVisibility);
}

TEST_F(Content, BlocksOfSelectedTopicsMoveInTheirOrder)
{
    const QString gettingStarted = TopicByCaption("Getting started");
    const QString installing = TopicByCaption("Installing Harbor Ledger");
    // Reads the open project, unlike the fixture's Children, so the order can be checked between
    // two moves without saving.
    const auto children = [](const QString& aParent) {
        QStringList out;
        for (const auto& t : MlrTopics->GetTopicDirectChildrenList(aParent))
            out << t.Caption;
        return out;
    };
    // Selected last to first: the order of selection doesn't decide.
    Select(TMlrContentTree::Toc, {TopicByCaption("Creating your first company file"), TopicByCaption("Activating your licence")});
    Trigger("actnMoveDown");
    // The block of two changes places with the one topic below it: the tour goes from fifth to
    // third and the pair keeps its inner order.
    EXPECT_EQ(children(gettingStarted),
              (QStringList{"System requirements", "Installing Harbor Ledger", "A tour of the main window",
                           "Activating your licence", "Creating your first company file"}));
    // Back up as a block.
    Select(TMlrContentTree::Toc, {TopicByCaption("Activating your licence"), TopicByCaption("Creating your first company file")});
    Trigger("actnMoveUp");
    // Only places three to five are compared; the two topics above them take no part in either
    // move.
    EXPECT_EQ(children(gettingStarted).mid(2, 3),
              (QStringList{"Activating your licence", "Creating your first company file", "A tour of the main window"}));
    // Two children left: right after their former parent, in their order.
    Select(TMlrContentTree::Toc, {TopicByCaption("Installing on Linux"), TopicByCaption("Installing on macOS")});
    Trigger("actnMoveLeft");
    SaveAndClose();
    // Linux was selected before macOS, yet macOS comes first: the order in the tree counts. Both
    // stand between their former parent and the sibling that followed it.
    EXPECT_EQ(Children(gettingStarted),
              (QStringList{"System requirements", "Installing Harbor Ledger", "Installing on macOS", "Installing on Linux",
                           "Activating your licence", "Creating your first company file", "A tour of the main window"}));
    EXPECT_EQ(Children(installing), (QStringList{"Installing on Windows", "Silent installation for administrators"}));
}

TEST_F(Content, DeletingATopicWithASelectedChildDeletesBothQuietly)
{
    const QString parent = TopicByCaption("Installing Harbor Ledger");
    const QString child = TopicByCaption("Installing on Linux");
    // Deleting the parent takes the child with it, so the child, selected as well, may already be
    // gone when its own turn comes. That must not raise an error.
    Select(TMlrContentTree::Toc, {parent, child});
    answer = mrNo;
    Trigger("actnTocDelete");
    // One question for the whole selection, not one per topic.
    EXPECT_EQ(NoticeTexts(mtConfirmation),
              QStringList{"Are you sure you want to delete the selected topics and their children ? This action can't be undone."});
    EXPECT_FALSE(TopicByCaption("Installing on Linux").isEmpty()) << "No keeps them";
    answer = mrYes;
    // The second round selects the child first, so the focus is on the child this time.
    Select(TMlrContentTree::Toc, {child, parent});
    Trigger("actnTocDelete");
    EXPECT_TRUE(w->Errors().isEmpty());
    SaveAndClose();
    // The idparent condition also covers the children that were not selected: they have to be gone
    // with their parent.
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from topics where idtopics in ('%1','%2') or idparent='%1'").arg(parent, child)),
              "0");
}

TEST_F(Content, LibraryDeletionStopsAtAReadOnlyItemAndWarns)
{
    QString variable;
    // Takes the first item of kind 4 as the read-only one; the warning expected below names system
    // variables as such items.
    for (const auto& i : MlrLibraryItems->GetItemList())
        if (MlrLibraryItems->GetItemKind(i.Id) == 4) {
            variable = i.Id;
            break;
        }
    ASSERT_FALSE(variable.isEmpty());
    const QString first = MlrLibraryItems->GetItemByCaption("Support box");
    const QString third = MlrLibraryItems->GetItemByCaption("Feedback form");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(third.isEmpty());
    // The read-only item is selected between two that can be deleted. The first goes and the third
    // stays, which tells stopping at the item from merely skipping it.
    Select(TMlrContentTree::Library, {first, variable, third});
    Trigger("actnLibraryDelete");
    EXPECT_EQ(NoticeTexts(mtWarning),
              QStringList{"Some library items couldn't be deleted. Some items such as the system variables are read-only."});
    SaveAndClose();
    const auto exists = [&](const QString& id) {
        return Sql(QStringLiteral("select count(*) from libraryitems where idlibraryitems='%1'").arg(id)) == "1";
    };
    EXPECT_FALSE(exists(first));
    EXPECT_TRUE(exists(variable));
    EXPECT_TRUE(exists(third));
}

TEST_F(Content, KeywordsComeFromTheEditorSelectionOrTheWordAtTheCaret)
{
    const QString glossary = TopicByCaption("Glossary");
    TMlrRichViewEdit* editor = EditTopic("Glossary");
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText("  Ledger  ");
    QTextCursor c = editor->textCursor();
    // The inserted text is ten characters long, two spaces on each side of the six letters, so the
    // selection is exactly that text. The keyword is expected as "Ledger", without the spaces.
    c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 10);
    editor->setTextCursor(c);
    Trigger("actnKeywordAdd");
    EXPECT_TRUE(T().tvKeywords->IsEditing()) << "the new keyword's caption editor is open";
    // Cancels only the caption edit. The keyword stays with the caption it was created with, as
    // the saved rows show at the end.
    mlr::SendMessageToFormsAndFrames(CM_CancelKeywordsEdit, 0, 0);

    // Without a selection: "New keyword", numbered when taken.
    EditTopic("Glossary");
    editor->moveCursor(QTextCursor::End);
    Trigger("actnKeywordAdd");
    mlr::SendMessageToFormsAndFrames(CM_CancelKeywordsEdit, 0, 0);
    // The new keyword's caption editor had the focus, so the topic's edit control has to be
    // focused and attached again before the next command.
    EditTopic("Glossary");
    editor->moveCursor(QTextCursor::End);
    Trigger("actnKeywordAdd");
    mlr::SendMessageToFormsAndFrames(CM_CancelKeywordsEdit, 0, 0);

    // Ctrl+K on "ledger" in another topic finds the top-level "Ledger".
    const QString menus = TopicByCaption("Menus");
    TMlrRichViewEdit* other = EditTopic("Menus");
    other->moveCursor(QTextCursor::End);
    other->insertPlainText(" the ledger book");
    // Seven steps back from the end pass " book" and "er", so the caret stands inside "ledger",
    // between "ledg" and "er". The command has to find the whole word from there.
    for (int i = 0; i < 7; ++i)
        other->moveCursor(QTextCursor::Left);
    ASSERT_FALSE(other->textCursor().hasSelection());
    Trigger("actnTopicAddToKeywords");
    EXPECT_TRUE(other->toPlainText().endsWith(" the ledger book")) << "the typed text stays";

    SaveAndClose();
    // Keywords linked to Glossary that lie directly under the project's root keyword; a keyword
    // created deeper in the tree would be missing here.
    const QString linked = QStringLiteral("select k.caption from keywords k join topics_keywords tk on tk.idkeyword = k.idkeywords "
                                          "where tk.idtopic = '%1' and k.idparent = '%2' order by k.caption")
                               .arg(glossary, ProjectKeywordId);
    const QStringList captions = Sql(linked).split('\n');
    EXPECT_TRUE(captions.contains("Ledger"));
    EXPECT_TRUE(captions.contains("New keyword"));
    // The first unnamed keyword keeps the plain caption and the second gets a number. Which number
    // is left open.
    EXPECT_EQ(captions.filter(QRegularExpression("^New keyword \\d+$")).size(), 1) << captions.join('|').toStdString();
    // Compared in lower case, so a separate "ledger" made from the Menus text would be counted
    // beside "Ledger" and fail the test.
    EXPECT_EQ(Sql("select count(*) from keywords where lower(caption) = 'ledger'"), "1") << "no second keyword";
    EXPECT_EQ(Sql(QStringLiteral("select k.caption from keywords k join topics_keywords tk on tk.idkeyword = k.idkeywords "
                                 "where tk.idtopic = '%1' and lower(k.caption) = 'ledger'")
                      .arg(menus)),
              "Ledger");
}

TEST_F(Content, KeywordBlocksMoveAndTheAssociationToggles)
{
    // Two children moved left become top-level keywords together.
    const QString menus = MlrKeywords->GetKeywordByCaption("menus", QString());
    // In this test file is a keyword id and hides the fixture's project path of the same name.
    const QString file = MlrKeywords->GetKeywordByCaption("File", menus);
    const QString edit = MlrKeywords->GetKeywordByCaption("Edit", menus);
    ASSERT_FALSE(file.isEmpty());
    ASSERT_FALSE(edit.isEmpty());
    Select(TMlrContentTree::Keywords, {edit, file});
    Trigger("actnKeywordMoveLeft");
    EXPECT_EQ(MlrKeywords->GetKeywordParent(file), ProjectKeywordId);
    EXPECT_EQ(MlrKeywords->GetKeywordParent(edit), ProjectKeywordId);

    // The toggle: the current topic gets both, then loses both.
    const QString topic = TopicByCaption("Glossary");
    // The two trees keep their own selections: the topic stays the current one while the second
    // Select moves on to the keywords.
    Select(TMlrContentTree::Toc, {topic});
    Select(TMlrContentTree::Keywords, {file, edit});
    Trigger("actnKeywordAssociation");
    EXPECT_TRUE(MlrTopicsKeywords->AreTopicAndKeywordAssociated(topic, file));
    EXPECT_TRUE(MlrTopicsKeywords->AreTopicAndKeywordAssociated(topic, edit));
    // The trees keep their own record of the current topic's keywords, which has to follow the
    // change as well.
    EXPECT_TRUE(T().FCurrentKeywordsAssociated.contains(file));
    Trigger("actnKeywordAssociation");
    EXPECT_FALSE(MlrTopicsKeywords->AreTopicAndKeywordAssociated(topic, file));
    EXPECT_FALSE(MlrTopicsKeywords->AreTopicAndKeywordAssociated(topic, edit));
}

TEST_F(Content, InsertContentInTopicReadsHtmlAndWordAndWarnsOfADamagedFile)
{
    const QString topic = TopicByCaption("Glossary");
    QFile html(dir.filePath("part.html"));
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write("<html><body><p>Harbour words from HTML</p></body></html>");
    html.close();
    QFile source(dir.filePath("word.html"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("<html><body><p>Quay words from Word</p></body></html>");
    source.close();
    // The converter names its result after the source, so word.html becomes docx/word.docx. The
    // wait is limited to 180,000 ms, three minutes.
    const auto soffice = mlrtest::RunOffice({"--convert-to", "docx:MS Word 2007 XML", "--outdir", dir.filePath("docx"), source.fileName()}, 180000);
    ASSERT_TRUE(soffice.finished);
    const QString docx = dir.filePath("docx/word.docx");
    ASSERT_TRUE(QFile::exists(docx)) << soffice.err.toStdString();
    QFile damaged(dir.filePath("damaged.docx"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("this is no zip archive");
    damaged.close();

    // The dialog object is shared with other commands. A recognizable filter is put in first, to
    // see that the command restores it after using its own five.
    modGeneral->OpenDialog.Filter = "Manulore project (*.mlr)|*.mlr";
    modGeneral->OpenDialog.FilterIndex = 1;
    QString chosen;
    QStringList shownFilters;
    // Stands in for showing the dialog: it notes the filters, picks the file held in chosen at
    // that moment and accepts. chosen is captured by reference, so it has to be set before each
    // Trigger.
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        shownFilters = d.nameFilters();
        d.selectFile(chosen);
        return true;
    };
    for (const QString& f : {html.fileName(), docx}) {
        chosen = f;
        TMlrRichViewEdit* editor = EditTopic("Glossary");
        editor->moveCursor(QTextCursor::End);
        Trigger("actnInsertDocumentInTopic");
    }
    EXPECT_EQ(shownFilters.size(), 5);
    EXPECT_TRUE(shownFilters.value(0).startsWith("All documents")) << shownFilters.join('|').toStdString();
    EXPECT_EQ(modGeneral->OpenDialog.Filter, "Manulore project (*.mlr)|*.mlr") << "the dialog's own filter comes back";
    // The reload replaces what the control shows, so the text checked next comes from the topic's
    // content and not from the editing just done.
    TopicEditorFrame()->ReloadTopicContent();
    const QString text = TopicEditorFrame()->rvTopicContent->toPlainText();
    EXPECT_TRUE(text.contains("Harbour words from HTML"));
    EXPECT_TRUE(text.contains("Quay words from Word"));
    EXPECT_TRUE(NoticeTexts(mtWarning).isEmpty());

    const QByteArray stored = MlrTopics->GetTopicContent(topic).Content;
    chosen = damaged.fileName();
    EditTopic("Glossary");
    Trigger("actnInsertDocumentInTopic");
    EXPECT_EQ(NoticeTexts(mtWarning), QStringList{"Some imported files are not recognized by Manulore or already open by other "
                                                  "programs. They couldn't be added to the topic."});
    // Writes the editor's present document to the topic first; otherwise a change left only in the
    // control would escape the byte comparison.
    TopicEditorFrame()->SaveContentToDb();
    EXPECT_EQ(MlrTopics->GetTopicContent(topic).Content, stored) << "the native stream is unchanged";
}

TEST_F(Content, AConditionInsideATableCellIsRefused)
{
    TMlrRichViewEdit* editor = EditTopic("System requirements");
    QTextTable* table = FirstTable(editor);
    ASSERT_NE(table, nullptr);
    // Row and column count from 0, so (1, 1) is the second cell of the second row. The caret in it
    // makes the command meet a table.
    editor->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    // The serialized document before the command; equal bytes afterwards mean that the refusal
    // changed nothing.
    const QByteArray before = editor->SaveToStream();
    Trigger("actnInsertCondition");
    EXPECT_EQ(NoticeTexts(mtError), QStringList{"Inserting a condition within a table is not yet supported."});
    EXPECT_EQ(editor->SaveToStream(), before);
}

TEST_F(Content, PictureResetAndCellAlignmentReachTheDocument)
{
    TMlrRichViewEdit* editor = EditTopic("Glossary");
    const QString logo = MlrLibraryItems->GetItemByCaption("Logo");
    editor->moveCursor(QTextCursor::End);
    MlrEditor->InsertLibraryItem(editor, logo, false);
    // As inserted the picture shows at its own size (width and height 0).
    const int width = MlrEditor->GetCurrentPictureWidth(editor);
    const int height = MlrEditor->GetCurrentPictureHeight(editor);
    ASSERT_GT(width, 0);
    // Each property gets a value of its own, twice the width, three times the height, then 7, 5
    // and 6, so a property that is not reset or is mixed up with another shows in the checks.
    MlrEditor->SetCurrentPictureWidth(editor, width * 2, false);
    MlrEditor->SetCurrentPictureHeight(editor, height * 3, false);
    MlrEditor->SetCurrentPictureVAlign(editor, mlrVaAbsMiddle);
    MlrEditor->SetCurrentPicturePadding(editor, 7);
    MlrEditor->SetCurrentPictureMarginLeftRight(editor, 5);
    MlrEditor->SetCurrentPictureMarginTopBottom(editor, 6);
    MlrEditor->SetCurrentPictureAltText(editor, "The logo");
    // Created only after the direct setter calls, so it records just what the triggered commands
    // report.
    RibbonStateRecorder ribbon;
    const int& pictureInfo = ribbon.pictureInfos;
    Trigger("actnPictureAbsTop");
    EXPECT_EQ(MlrEditor->GetCurrentPictureVAlign(editor), mlrVaAbsTop);
    Trigger("actnPictureResetProperties");
    // The getters give the displayed size: after the reset the picture's own one.
    EXPECT_EQ(MlrEditor->GetCurrentPictureWidth(editor), width);
    EXPECT_EQ(MlrEditor->GetCurrentPictureHeight(editor), height);
    EXPECT_EQ(MlrEditor->GetCurrentPictureVAlign(editor), mlrVaBaseline);
    EXPECT_EQ(MlrEditor->GetCurrentPicturePadding(editor), 1);
    EXPECT_EQ(MlrEditor->GetCurrentPictureMarginLeftRight(editor), 0);
    EXPECT_EQ(MlrEditor->GetCurrentPictureMarginTopBottom(editor), 0);
    EXPECT_EQ(MlrEditor->GetCurrentPictureAltText(editor), QString());
    // A single picture report for the two commands so far, the alignment and the reset.
    EXPECT_EQ(pictureInfo, 1);
    MlrEditor->SetCurrentPictureWidth(editor, width * 2, false);
    Trigger("actnPictureResetSize");
    EXPECT_EQ(MlrEditor->GetCurrentPictureWidth(editor), width);
    EXPECT_EQ(pictureInfo, 2);

    // Bottom right in the second row's second cell of the table.
    TMlrRichViewEdit* tableTopic = EditTopic("System requirements");
    QTextTable* table = FirstTable(tableTopic);
    ASSERT_NE(table, nullptr);
    // The cell's text, called at once to fill a constant; it serves to find the same cell in the
    // exported document.
    const QString cellText = [&] {
        QTextCursor c = table->cellAt(1, 1).firstCursorPosition();
        c.setPosition(table->cellAt(1, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return c.selectedText();
    }();
    ASSERT_FALSE(cellText.isEmpty());
    tableTopic->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    Trigger("actnTableAlignBottomRight");
    const QString out = dir.filePath("topic.docx");
    // Exports straight from the edit control's document and style, so the alignment is tested
    // without saving the project.
    mlr::richtext::DocxWriter writer(tableTopic->Document(), tableTopic->Style(), tableTopic->hooks);
    ASSERT_TRUE(writer.Write(out)) << writer.ErrorString().toStdString();
    // The script goes through the table cells of the document and prints a line for each that
    // contains the text, with jc for right and va for bottom alignment. The plain substring search
    // needs the text in one run and without characters that XML escapes. The result "jc va" also
    // proves that a single cell matched.
    const auto r = mlrtest::RunProgram(
        "python3", {"-c",
                    "import re, sys, zipfile\n"
                    "xml = zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode()\n"
                    "for cell in re.findall(r'<w:tc>.*?</w:tc>', xml, re.S):\n"
                    "    if sys.argv[2] in cell:\n"
                    "        print(('jc' if '<w:jc w:val=\"right\"/>' in cell else '-') + ' ' +\n"
                    "              ('va' if '<w:vAlign w:val=\"bottom\"/>' in cell else '-'))\n",
                    out, cellText});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), "jc va");
}

namespace {

// The library item window as the commands see it: edits confirm as told.
class StandInItemWindow : public IMlrLibraryItemWindow {
public:
    // Keeps a reference to the caller's list, so the log outlives the window, which the command
    // owns and destroys; the list has to live longer than the window.
    explicit StandInItemWindow(QStringList& aLog) : FLog(aLog) {}
    bool EditLibraryItem(const QString& anId) override
    {
        FLog << anId;
        // True stands for a confirmed edit, which makes the command go on to reload the open
        // topic.
        return true;
    }

private:
    QStringList& FLog;
};

} // namespace

TEST_F(Content, RenameViewIconsBuildsAndTheLibraryItemWindow)
{
    // Rename: the focused node's caption editor, in the keyword pane that was hidden.
    const QString menus = MlrKeywords->GetKeywordByCaption("menus", QString());
    Select(TMlrContentTree::Keywords, {menus});
    Trigger("actnKeywordRename");
    EXPECT_NE(InPlaceEditorOn(TMlrContentTree::Keywords, menus), nullptr);
    mlr::SendMessageToFormsAndFrames(CM_CancelKeywordsEdit, 0, 0);

    // Compact / Extended view: checked exactly in extended mode.
    QAction* view = modGeneral->FindAction("actnTocExtendedView");
    // The starting mode is read, not assumed; two toggles bring it back, so the rest of the test
    // runs in the mode it began with.
    const bool extended = T().TocTreeViewExtendedMode();
    Trigger("actnTocExtendedView");
    EXPECT_EQ(T().TocTreeViewExtendedMode(), !extended);
    EXPECT_EQ(view->isChecked(), !extended);
    Trigger("actnTocExtendedView");
    EXPECT_EQ(view->isChecked(), extended);

    // Default icon and all builds on two selected topics.
    const QString silent = TopicByCaption("Silent installation for administrators");
    const QString commands = TopicByCaption("Command-line options");
    // Without a tag to begin with, the later check for an empty list would prove nothing for this
    // topic.
    ASSERT_FALSE(MlrTopicsTags->GetTagsAssociatedWithTopic(silent).isEmpty());
    MlrTopics->SetTopicIconIndex(silent, 4);
    MlrTopics->SetTopicIconIndex(commands, 7);
    RibbonStateRecorder ribbon;
    const int& allBuilds = ribbon.allBuilds;
    Select(TMlrContentTree::Toc, {silent, commands});
    Trigger("actnTocSetDefaultIcon");
    Trigger("actnTopicIncludedInBuildAll");
    // One report for the command although two topics were changed.
    EXPECT_EQ(allBuilds, 1);
    for (const QString& id : {silent, commands}) {
        EXPECT_EQ(MlrTopics->GetTopicIconIndex(id), -1);
        EXPECT_TRUE(MlrTopicsTags->GetTagsAssociatedWithTopic(id).isEmpty());
    }

    // Item properties: the open topic is stored, reloaded, and its selection kept.
    QStringList edited;
    // The factory is global and the lambda refers to the local list, so it is emptied again right
    // after the command.
    TopicEditorFactories().LibraryItem = [&] { return std::make_unique<StandInItemWindow>(edited); };
    const QString logo = MlrLibraryItems->GetItemByCaption("Logo");
    TMlrRichViewEdit* editor = EditTopic("Glossary");
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(" typed before the edit");
    QTextCursor c = editor->textCursor();
    // Five characters back from the end select " edit", the text expected to be selected again
    // after the reload.
    c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 5);
    editor->setTextCursor(c);
    Select(TMlrContentTree::Library, {logo});
    Trigger("actnLibraryEdit");
    TopicEditorFactories().LibraryItem = {};
    EXPECT_EQ(edited, QStringList{logo});
    EXPECT_TRUE(MlrTopics->GetTopicContent(TopicByCaption("Glossary")).HasContent());
    EXPECT_TRUE(editor->toPlainText().endsWith(" typed before the edit")) << "stored before the reload";
    EXPECT_EQ(editor->textCursor().selectedText(), " edit") << "the selection comes back";
    // Fails if the command left painting of the control switched off after restoring the content
    // and selection.
    EXPECT_TRUE(editor->updatesEnabled());

    // Insert in topic: every selected item at the caret, the selection of the tree kept;
    // insert another: the window's new item.
    const QString map = MlrLibraryItems->GetItemByCaption("Main window map");
    editor->moveCursor(QTextCursor::End);
    Select(TMlrContentTree::Library, {logo, map});
    const int before = editor->document()->characterCount();
    Trigger("actnLibraryInsert");
    // Each inserted item takes one character in the document, so two selected items add two.
    EXPECT_EQ(editor->document()->characterCount(), before + 2);
    EXPECT_EQ(T().GetSelectedLibraryItemsIds().size(), 2);
    QString parent;
    auto dialogs = std::make_unique<ContentDialogsStandIn>();
    // Gives the logo only when asked for a picture, so a command passing another mode would get an
    // empty id and insert nothing of use to the count below. The parent is noted to check where
    // the new item would go.
    dialogs->createLibraryItem = [&](TmodGeneral::TMlrLibraryItemCreation aMode, const QString& aParent) {
        parent = aParent;
        return aMode == TmodGeneral::TMlrLibraryItemCreation::Picture ? logo : QString();
    };
    EditTopic("Glossary");
    editor->moveCursor(QTextCursor::End);
    const int before2 = editor->document()->characterCount();
    Trigger("actnInsertPictureOther");
    // Returning to the topic left the library tree's current item alone, and that item is what the
    // command passes as the parent.
    EXPECT_EQ(parent, winMain->CurrentIdLibraryItem());
    EXPECT_EQ(editor->document()->characterCount(), before2 + 1) << "a picture at the caret";
    EXPECT_EQ(MlrEditor->GetCurrentPictureWidth(editor) > 0, true);
    dialogs.reset();
}
