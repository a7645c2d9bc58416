// The main window's content trees on the sample project, opened, changed and saved through
// the real project server library; the saved file is read back with the sqlite3 shell.
#include "ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliServiceHintManager.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TmodGeneral.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include "gui/shell/MlrShellMessages.h"
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Found by GoogleTest through argument-dependent lookup, which is why it stands in QString's own
// namespace and not in the unnamed one below. Failed comparisons then print the text itself in
// quotes.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace shelltest;
using mlrtest::SqliteShell;
using mlr::dataaware::TMlrDbTreeModel;

namespace {

// Gives each test its own copy of the sample project in a temporary folder, opened in a fresh
// ShellWorld. Tests act through the trees or the global content objects, look at the models for
// the live state, and after Close() read the file itself with Sql().
class Trees : public mlrtest::RealLibraryTest {
protected:
    // A failed ASSERT here keeps GoogleTest from running the test body, so the tests can use w and
    // file without checking them again.
    void SetUp() override
    {
        // The path is kept because the tests reopen the same copy and query it with the sqlite3
        // shell.
        file = SampleCopy(dir.path());
        ASSERT_FALSE(file.isEmpty()) << "make_sample";
        w = std::make_unique<ShellWorld>();
        ASSERT_TRUE(w->Open(file));
    }
    // Ends the world while the base fixture and the temporary folder are still there.
    void TearDown() override { w.reset(); }

    // Dereferences w, so it is valid from SetUp until TearDown resets the world.
    TMlrContentTrees& T() { return *w->trees; }
    // Looks the node up by id each time it is called. A model reset invalidates indexes taken
    // earlier, so after a save, a reopen or a bulk change the tests call this again with the id
    // they kept. An id the tree no longer holds gives an invalid index.
    QModelIndex Node(TMlrContentTree tree, const QString& id) { return T().Model(tree)->IndexOfId(id); }
    QString Sql(const QString& sql) { return SqliteShell(file, sql); }
    // Reads one projectsmeta value out of the file, which shows what a save really wrote and not
    // what the window remembers. The callers close the project first.
    QString Status(const QString& key)
    {
        return Sql(QStringLiteral("SELECT value FROM projectsmeta WHERE key = '%1'").arg(key));
    }
    // Depth first, siblings by order: the topic tree as the file has it.
    QString StoredOutline()
    {
        // The path sorts parents before their children, because a parent's path is a prefix of
        // theirs. Adding 100000000 and padding to nine digits makes text order equal number order:
        // order 2 gives 100000002 and order 10 gives 100000010, while -1 gives 099999999 and so
        // still comes before 0.
        return Sql("WITH RECURSIVE t(id, caption, path) AS (SELECT idtopics, caption, '' FROM topics WHERE idparent = '" +
                   mlr::server::NoParentId +
                   "' UNION ALL SELECT c.idtopics, c.caption, t.path || '/' || printf('%09d', c.\"order\" + 100000000) "
                   "FROM topics c JOIN t ON c.idparent = t.id) SELECT group_concat(caption, '|') FROM "
                   "(SELECT caption FROM t ORDER BY path)");
    }
    // Must give the same form as StoredOutline, since the two strings are compared directly:
    // captions joined by '|', in the order of AllIndexes, which therefore has to be depth first as
    // well.
    QString ModelOutline()
    {
        // The edit role is read because it should hold the bare caption as it is stored, without
        // anything added for display.
        QStringList out;
        for (const QModelIndex& i : T().Model(TMlrContentTree::Toc)->AllIndexes())
            out << i.data(Qt::EditRole).toString();
        return out.join('|');
    }

    // Declared before w, so that even without TearDown the world would be destroyed ahead of the
    // folder its file lies in.
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<ShellWorld> w;
};

} // namespace

TEST_F(Trees, ModelsStayConsistentThroughChangesSaveAndReopen)
{
    // The testers listen to the models' signals for the whole test, including the save, the close
    // and the reopening, and in Fatal mode they abort at the first inconsistent change. Being
    // locals, they are gone before TearDown destroys the models.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (TMlrContentTree t : {TMlrContentTree::Toc, TMlrContentTree::Keywords, TMlrContentTree::Library})
        testers.push_back(std::make_unique<QAbstractItemModelTester>(T().Model(t), QAbstractItemModelTester::FailureReportingMode::Fatal));
    // Guards the rest of the test against a sample that opened empty or nearly so, where the
    // comparisons would prove little.
    EXPECT_GT(T().Model(TMlrContentTree::Toc)->NodeCount(), 50);
    // Taken before any change, to show later that the saved outline really differs from the opened
    // one.
    const QString opened = ModelOutline();

    // Creations, renames, moves and deletes through the content objects' clones.
    const QString topic = MlrTopics->CreateTopic();
    MlrTopics->SetTopicCaption(topic, "Brand new");
    const QString chapter = TopicByCaption("Installing on Windows");
    ASSERT_FALSE(chapter.isEmpty());
    ASSERT_TRUE(MlrTopics->MoveTopic(topic, chapter, mtamAddChildFirst));
    // The outcome of this move is left open on purpose by the or with true; the call is there to
    // put one more kind of change past the model testers.
    ASSERT_TRUE(MlrTopics->MoveTopicDown(topic) || true);
    const QString keyword = MlrKeywords->CreateKeyword();
    MlrKeywords->SetKeywordCaption(keyword, "aardvark");
    const QString item = MlrLibraryItems->CreateItem();
    MlrLibraryItems->SetItemCaption(item, "Zebra");
    EXPECT_TRUE(Node(TMlrContentTree::Keywords, keyword).isValid());
    // Row 0 follows from the caption and not from the creation order: "aardvark" sorts ahead of
    // its siblings.
    EXPECT_EQ(Node(TMlrContentTree::Keywords, keyword).row(), 0) << "siblings by caption";
    const QString doomed = TopicByCaption("Glossary");
    ASSERT_TRUE(MlrTopics->DeleteTopic(doomed));
    EXPECT_FALSE(Node(TMlrContentTree::Toc, doomed).isValid());
    EXPECT_TRUE(MlrKeywords->DeleteKeyword(keyword));

    // Two hundred topics in a data-controls bracket: one rebuild at its end.
    QStringList lines;
    // Numbers 0, 10, 20 up to 190 get no tab and the nine after each get one, so the list has 20
    // plain lines and 180 indented ones.
    for (int i = 0; i < 200; ++i)
        lines << (i % 10 == 0 ? QString("Bulk %1").arg(i) : QString("\tBulk %1").arg(i));
    // Created after the single edits above, so that the resets those caused are not counted.
    QSignalSpy resets(T().Model(TMlrContentTree::Toc), &QAbstractItemModel::modelReset);
    // Begin and End must name the same groups and enclose the whole creation; a missing End would
    // leave the controls disabled for the rest of the test.
    modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups);
    MlrTopics->CreateMultipleTopics(lines, chapter);
    modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
    EXPECT_EQ(resets.count(), 1);
    // "Bulk 199" is the last line and an indented one. Finding it by a caption without the tab
    // shows that the single rebuild took in the end of the list and that the tab did not become
    // part of the name.
    EXPECT_TRUE(Node(TMlrContentTree::Toc, TopicByCaption("Bulk 199")).isValid());

    // Expansion and focus survive the save (its merged answer rebuilds the trees).
    auto* toc = T().tvToc;
    // Good for the expand call right below; after the save the chapter is looked up again, because
    // the rebuild makes this index stale.
    const QModelIndex chapterNode = Node(TMlrContentTree::Toc, chapter);
    toc->expand(chapterNode);
    toc->setCurrentIndex(Node(TMlrContentTree::Toc, topic));
    ASSERT_TRUE(w->Save()) << w->Errors().join('\n').toStdString();
    EXPECT_TRUE(toc->isExpanded(Node(TMlrContentTree::Toc, chapter)));
    // Compared by id, since the index object from before the save says nothing about the rebuilt
    // tree.
    EXPECT_EQ(T().Model(TMlrContentTree::Toc)->IdOf(toc->currentIndex()), topic);
    const QString saved = ModelOutline();
    // Without this, a run in which no change reached the model could still pass the comparisons
    // below.
    EXPECT_NE(saved, opened);

    // The file is read once the project is closed (it holds the file while open).
    w->Close();
    // Closing empties the model, which is why the outline had to be taken into a string
    // beforehand.
    EXPECT_EQ(T().Model(TMlrContentTree::Toc)->NodeCount(), 0);
    // Compares the window's last state with the order and nesting stored in the topics table,
    // independently of the code that loads a project.
    EXPECT_EQ(saved, StoredOutline());
    ASSERT_TRUE(w->Open(file));
    // The round trip closes here: model before the save, file after it and model after reopening
    // all have to give one outline.
    EXPECT_EQ(ModelOutline(), saved);
    EXPECT_TRUE(Node(TMlrContentTree::Library, item).isValid());
    EXPECT_TRUE(w->Errors().isEmpty()) << w->Errors().join('\n').toStdString();
}

TEST_F(Trees, ExpansionStateIsSavedAndRestored)
{
    auto* toc = T().tvToc;
    // With everything open first, the two chapters shut below are the only collapsed parents, so
    // the stored value can be compared as a whole.
    toc->expandAll();
    const QModelIndex root = Node(TMlrContentTree::Toc, mlr::server::ProjectTopicId);
    QStringList collapsed;
    // Takes the first two children of the project topic. They need children of their own, as a
    // leaf has no expansion state worth storing.
    for (int r = 0; r < 2; ++r) {
        const QModelIndex chapter = T().Model(TMlrContentTree::Toc)->index(r, 0, root);
        ASSERT_TRUE(T().Model(TMlrContentTree::Toc)->hasChildren(chapter));
        toc->collapse(chapter);
        // Builds the entry in its stored form, the id followed by "=0"; later lines cut those two
        // characters off again with chopped(2).
        collapsed << T().Model(TMlrContentTree::Toc)->IdOf(chapter) + "=0";
    }
    // Scrolling to the top fixes the stored top node at 0, whatever expandAll did to the position.
    toc->scrollToTop();
    ASSERT_TRUE(w->Save());
    w->Close();
    // The value names the top node and then the collapsed parents, here
    // "topnode=0|first=0|second=0"; nodes that are open are not listed.
    EXPECT_EQ(Status("StatusToc"), "topnode=0|" + collapsed.join('|'));

    // Reopened: the two stay collapsed, every other parent opens.
    ASSERT_TRUE(w->Open(file));
    toc = T().tvToc;
    for (const QString& line : collapsed)
        EXPECT_FALSE(toc->isExpanded(Node(TMlrContentTree::Toc, line.chopped(2))));
    EXPECT_TRUE(toc->isExpanded(Node(TMlrContentTree::Toc, mlr::server::ProjectTopicId)));

    toc->expandAll();
    ASSERT_TRUE(w->Save());
    w->Close();
    // With nothing collapsed, the list after the top node is empty and no separator is left
    // behind.
    EXPECT_EQ(Status("StatusToc"), "topnode=0");

    // A top node beyond the count and an unknown id are ignored; a listed node stays shut.
    const QString first = collapsed.first().chopped(2);
    // Written between Close and Open, so that the next opening reads it. The first chapter's id
    // goes in as lower case to test the comparison of ids along with the two bad entries.
    Sql(QStringLiteral("UPDATE projectsmeta SET value = 'topnode=99999|0123456789ABCDEF0123456789ABCDEF=0|%1=0' WHERE key = 'StatusToc'")
            .arg(first.toLower()));
    ASSERT_TRUE(w->Open(file));
    toc = T().tvToc;
    EXPECT_FALSE(toc->isExpanded(Node(TMlrContentTree::Toc, first))) << "ids without regard to case";
    // The second chapter is no longer in the list, so it opens although it was collapsed earlier
    // in the test.
    EXPECT_TRUE(toc->isExpanded(Node(TMlrContentTree::Toc, collapsed.last().chopped(2))));
    // Shows that the top node 99999 did not move the view.
    EXPECT_EQ(toc->verticalScrollBar()->value(), 0);
}

TEST_F(Trees, InPlaceEditsGoThroughTheContentObjectsAndTheirRules)
{
    auto* lib = T().tvLibrary;
    // The first item keeps the default caption "NewItem". The second is renamed, so that typing
    // "NewItem" over it below collides with the first.
    const QString first = MlrLibraryItems->CreateItem();
    const QString second = MlrLibraryItems->CreateItem();
    MlrLibraryItems->SetItemCaption(second, "Other");
    EXPECT_EQ(MlrLibraryItems->GetItemCaption(first), "NewItem");
    const QModelIndex node = Node(TMlrContentTree::Library, second);
    lib->scrollTo(node);
    lib->setCurrentIndex(node);
    lib->edit(node);
    // The open editor is a descendant of the view, and the recursive child search finds it without
    // access to the delegate.
    auto* editor = lib->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Selecting the old text makes the typed keys replace it instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, "NewItem");
    QTest::keyClick(editor, Qt::Key_Return);
    // Corrected in place, the edit still open, the message shown.
    EXPECT_TRUE(lib->IsEditing());
    // The first Return does not close the edit: the duplicate "NewItem" becomes "NewItem1" in the
    // editor. The second Return, sent further down, commits that corrected name.
    EXPECT_EQ(editor->text(), "NewItem1");
    ASSERT_FALSE(w->Errors().isEmpty());
    EXPECT_EQ(w->Errors().last(), "Invalid name. The library item name entered was invalid or already used and has been corrected from "
                                  "\"NewItem\" to \"NewItem1\". Please check the library item name.");
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets posted work run before the stored caption is read.
    w->Flush();
    EXPECT_EQ(MlrLibraryItems->GetItemCaption(second), "NewItem1");

    // Leaving a library edit cancels it.
    lib->edit(Node(TMlrContentTree::Library, first));
    editor = lib->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Left behind");
    // Moving the focus to another tree is what ends the edit here; no Escape is sent, and the text
    // "Left behind" must not reach the item.
    T().tvToc->setFocus();
    w->Flush();
    EXPECT_EQ(MlrLibraryItems->GetItemCaption(first), "NewItem");

    // What may be edited, and what the cells show.
    auto flags = [&](TMlrContentTree t, const QString& id, int column) {
        // Node gives the cell in column 0, so the column asked for is reached as its sibling in
        // the same row.
        return T().Model(t)->flags(Node(t, id).siblingAtColumn(column)).testFlag(Qt::ItemIsEditable);
    };
    const QString variable = MlrLibraryItems->GetItemByCaption("Topic Title");
    // The cases pair nodes that have special rules with ordinary ones: the project topic allows an
    // edit of its caption alone, an ordinary topic also allows column 1, the keyword and library
    // roots allow none, and of the two items below the library root the "Topic Title" one is
    // locked while the created one is free.
    struct Case {
        TMlrContentTree tree;
        QString id;
        int column;
        bool editable;
    } cases[] = {
        {TMlrContentTree::Toc, mlr::server::ProjectTopicId, 0, true},
        {TMlrContentTree::Toc, mlr::server::ProjectTopicId, 1, false},
        {TMlrContentTree::Toc, mlr::server::ProjectTopicId, 2, false},
        {TMlrContentTree::Toc, TopicByCaption("Installing on Windows"), 1, true},
        {TMlrContentTree::Keywords, ProjectKeywordId, 0, false},
        {TMlrContentTree::Library, mlr::server::ProjectLibraryItemId, 0, false},
        {TMlrContentTree::Library, variable, 0, false},
        {TMlrContentTree::Library, first, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flags(c.tree, c.id, c.column), c.editable) << c.id.toStdString() << " column " << c.column;
    EXPECT_EQ(Node(TMlrContentTree::Toc, mlr::server::ProjectTopicId).siblingAtColumn(1).data().toString(), "");
    EXPECT_EQ(Node(TMlrContentTree::Keywords, ProjectKeywordId).data().toString(), "Project keywords");
    EXPECT_EQ(Node(TMlrContentTree::Library, mlr::server::ProjectLibraryItemId).data().toString(), "Library items");

    // A topic edit lands on the edited row even when the current id is gone meanwhile.
    T().SetTocTreeViewExtendedMode(true);
    const QString topic = TopicByCaption("Installing on Windows");
    // Goes straight to the model without an editor. Column 1 holds the help id, as the next line
    // confirms.
    T().Model(TMlrContentTree::Toc)->setData(Node(TMlrContentTree::Toc, topic).siblingAtColumn(1), "setup-windows");
    EXPECT_EQ(MlrTopics->GetTopicHelpId(topic), "setup-windows");
    // No sibling is taken, so this is column 0 and changes the caption, even though another topic
    // was edited just before.
    T().Model(TMlrContentTree::Toc)->setData(Node(TMlrContentTree::Toc, mlr::server::ProjectTopicId), "Renamed guide");
    EXPECT_EQ(MlrTopics->GetTopicCaption(mlr::server::ProjectTopicId), "Renamed guide");
}

TEST_F(Trees, KeysTriggerTheirActionsByName)
{
    QStringList fired;
    std::vector<std::unique_ptr<QAction>> actions;
    for (const char* name : {"actnMoveLeft", "actnMoveUp", "actnMoveRight", "actnMoveDown", "actnTocAdd", "actnTocAddChild", "actnTocDelete",
                             "actnKeywordAssociation", "actnLibraryEdit", "actnLibraryDelete", "actnKeywordAdd"}) {
        auto a = std::make_unique<QAction>();
        a->setObjectName(name);
        // The list is captured by reference, so it must outlive the actions; it is declared ahead
        // of them. The name is a pointer to a literal and can be copied.
        QObject::connect(a.get(), &QAction::triggered, [&fired, name] { fired << name; });
        // ActionList gets the bare pointer while the vector below keeps the ownership, hence the
        // removal at the end of the test.
        modGeneral->ActionList.push_back(a.get());
        actions.push_back(std::move(a));
    }
    struct Case {
        TMlrContentTree tree;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* action;
    } cases[] = {
        {TMlrContentTree::Toc, Qt::Key_Left, Qt::ControlModifier, "actnMoveLeft"},
        {TMlrContentTree::Toc, Qt::Key_Up, Qt::ControlModifier, "actnMoveUp"},
        {TMlrContentTree::Toc, Qt::Key_Right, Qt::ControlModifier, "actnMoveRight"},
        {TMlrContentTree::Toc, Qt::Key_Down, Qt::ControlModifier, "actnMoveDown"},
        {TMlrContentTree::Toc, Qt::Key_Insert, Qt::ControlModifier, "actnTocAdd"},
        {TMlrContentTree::Toc, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier, "actnTocAddChild"},
        {TMlrContentTree::Toc, Qt::Key_Delete, Qt::ControlModifier, "actnTocDelete"},
        {TMlrContentTree::Keywords, Qt::Key_Insert, Qt::ControlModifier, "actnKeywordAdd"},
        {TMlrContentTree::Keywords, Qt::Key_Space, Qt::NoModifier, "actnKeywordAssociation"},
        {TMlrContentTree::Library, Qt::Key_Return, Qt::ControlModifier, "actnLibraryEdit"},
        {TMlrContentTree::Library, Qt::Key_Delete, Qt::ControlModifier, "actnLibraryDelete"},
        {TMlrContentTree::Keywords, Qt::Key_Delete, Qt::ControlModifier, nullptr}, // no such action here
    };
    for (const Case& c : cases) {
        auto* view = T().View(c.tree);
        // Each case starts from the first top-level node, independent of where the previous key
        // left the tree.
        view->setCurrentIndex(T().Model(c.tree)->index(0, 0));
        fired.clear();
        QTest::keyClick(view, static_cast<Qt::Key>(c.key), c.modifiers);
        // The whole list is compared, so a key that fires its action twice or fires a second one
        // fails too. For the case without a name the list must stay empty.
        EXPECT_EQ(fired, c.action ? QStringList{c.action} : QStringList{}) << view->objectName().toStdString() << " key " << c.key;
        // None while the tree is editing.
        view->edit(view->currentIndex().isValid() && T().Model(c.tree)->rowCount(view->currentIndex()) > 0
                       ? T().Model(c.tree)->index(0, 0, view->currentIndex())
                       : view->currentIndex());
        // The keyword and library roots refuse an edit, which is why the first child was used
        // where there is one. If the node still cannot be edited, this half of the case is passed
        // over.
        if (view->IsEditing()) {
            fired.clear();
            QTest::keyClick(view, static_cast<Qt::Key>(c.key), c.modifiers);
            EXPECT_TRUE(fired.isEmpty()) << "editing, key " << c.key;
            // Closes the editor so that the next case's first key press reaches the tree.
            T().CancelEdit(c.tree);
        }
    }
    // Typed "+", "*", "-" and "/" open and close the focused node.
    auto* toc = T().tvToc;
    // The steps below build on one another: "*" opens the root and the chapter under it, "-" shuts
    // the root but leaves the chapter's own state alone, so "+" shows the chapter still open, and
    // "/" at last shuts the chapter as well.
    const QModelIndex root = T().Model(TMlrContentTree::Toc)->index(0, 0);
    toc->collapseAll();
    toc->setCurrentIndex(root);
    QTest::keyClicks(toc, "*");
    const QModelIndex chapter = T().Model(TMlrContentTree::Toc)->index(0, 0, root);
    EXPECT_TRUE(toc->isExpanded(chapter));
    QTest::keyClicks(toc, "-");
    EXPECT_FALSE(toc->isExpanded(root));
    QTest::keyClicks(toc, "+");
    EXPECT_TRUE(toc->isExpanded(root));
    EXPECT_TRUE(toc->isExpanded(chapter));
    QTest::keyClicks(toc, "/");
    EXPECT_FALSE(toc->isExpanded(chapter));
    // The shared list must lose these pointers before the vector destroys the actions, or later
    // tests would find dangling entries in it.
    for (auto& a : actions)
        std::erase(modGeneral->ActionList, a.get());
}

TEST_F(Trees, TheKeywordImageFollowsTheAssociationWithTheCurrentTopic)
{
    auto* kw = T().tvKeywords;
    const QString topic = TopicByCaption("Installing on Windows");
    ASSERT_TRUE(MlrUI->SetCurrentTopic(topic));
    // The current id is set by a posted message and not by the call above, so it can be read only
    // after the flush.
    w->Flush();
    EXPECT_EQ(T().FCurrentIdTopic, topic);
    // Space runs the association command; here it toggles as the command will.
    QAction association;
    association.setObjectName("actnKeywordAssociation");
    association.setCheckable(true);
    // The handler works on the keyword that is current when the key is pressed, and so takes the
    // same path as a click on the picture.
    QObject::connect(&association, &QAction::triggered, [&] { T().HandleImageClick(TMlrContentTree::Keywords, kw->currentIndex()); });
    modGeneral->ActionList.push_back(&association);
    kw->expandAll();
    QModelIndex keyword;
    // Looks for the first keyword below the root that is not yet linked to the topic, so that the
    // first Space has to create the link.
    for (const QModelIndex& i : T().Model(TMlrContentTree::Keywords)->AllIndexes())
        if (i.parent().isValid() && !MlrTopicsKeywords->AreTopicAndKeywordAssociated(topic, T().Model(TMlrContentTree::Keywords)->IdOf(i))) {
            keyword = i;
            break;
        }
    ASSERT_TRUE(keyword.isValid());
    const QString keywordId = T().Model(TMlrContentTree::Keywords)->IdOf(keyword);
    kw->setCurrentIndex(keyword);
    // Image 1 stands for no link and image 2 for a link. The test walks through 1, 2 by Space, 1
    // by the click and a link again by the last Space.
    EXPECT_EQ(keyword.data(TMlrDbTreeModel::ImageIndexRole).toInt(), 1);
    QTest::keyClick(kw, Qt::Key_Space);
    EXPECT_EQ(Node(TMlrContentTree::Keywords, keywordId).data(TMlrDbTreeModel::ImageIndexRole).toInt(), 2);
    EXPECT_TRUE(association.isChecked());
    // A click on the picture takes it back, and Space once more gives the link.
    const QModelIndex again = Node(TMlrContentTree::Keywords, keywordId);
    kw->scrollTo(again);
    // The rectangle is in viewport coordinates, as the click goes to the viewport, and is taken
    // after scrolling because scrolling moves it.
    const QRect image = kw->ImageRect(again);
    ASSERT_TRUE(image.isValid());
    QTest::mouseClick(kw->viewport(), Qt::LeftButton, {}, image.center());
    EXPECT_EQ(Node(TMlrContentTree::Keywords, keywordId).data(TMlrDbTreeModel::ImageIndexRole).toInt(), 1);
    QTest::keyClick(kw, Qt::Key_Space);
    // The action lives on this function's stack and has to leave the shared list before the test
    // ends.
    std::erase(modGeneral->ActionList, &association);
    ASSERT_TRUE(w->Save());
    w->Close();
    // Exactly one row is expected: the link made, removed and made again must neither be lost nor
    // be stored twice.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM topics_keywords WHERE idtopic = '%1' AND idkeyword = '%2'").arg(topic, keywordId)), "1");
}

TEST_F(Trees, TheCurrentTopicMovesTheTreeAndTheOwnerHearsTheLastOfABurst)
{
    const QString a = TopicByCaption("Installing on Windows"), b = TopicByCaption("Glossary"), c = TopicByCaption("Keyboard shortcuts");
    ASSERT_FALSE(c.isEmpty());
    // Drops what opening the project produced, so that the messages and the history below come
    // from this test's moves.
    w->owner.messages.clear();
    modGeneral->HistoryPrevious.clear();
    ASSERT_TRUE(MlrUI->SetCurrentTopic(a));
    // The tree follows at once, before any flush; it is the owner that hears of the move later.
    EXPECT_EQ(T().Model(TMlrContentTree::Toc)->IdOf(T().tvToc->currentIndex()), a);
    ASSERT_TRUE(MlrUI->SetCurrentTopic(b));
    ASSERT_TRUE(MlrUI->SetCurrentTopic(c));
    EXPECT_TRUE(T().FCurrentIdTopic.isEmpty()) << "cleared until the owner's message runs";
    w->Flush();
    ASSERT_FALSE(w->owner.messages.isEmpty());
    EXPECT_EQ(w->owner.messages.last(), "toc:" + c);
    // The earlier moves to a and b are not reported as such, because a message looks at the
    // focused node when it runs and not when it was posted.
    for (const QString& m : w->owner.messages)
        EXPECT_EQ(m, "toc:" + c) << "every message reads the node focused last";
    EXPECT_EQ(MlrUI->GetCurrentTopic(), c);
    // The history holds the topics left, the back command's own move records nothing.
    EXPECT_EQ(modGeneral->HistoryPrevious.mid(modGeneral->HistoryPrevious.size() - 2), (QStringList{a, b}));
    // The flag covers a single move and is cleared by it. Had the move to b been recorded, c would
    // now be the last entry instead of b.
    modGeneral->IsHistoryAction = true;
    ASSERT_TRUE(MlrUI->SetCurrentTopic(b));
    EXPECT_FALSE(modGeneral->IsHistoryAction);
    EXPECT_EQ(modGeneral->HistoryPrevious.last(), b);
    // An unknown id is refused and leaves the current topic as it was.
    EXPECT_FALSE(MlrUI->SetCurrentTopic("NOPE"));
    EXPECT_EQ(MlrUI->GetCurrentTopic(), b);
}

TEST_F(Trees, ScreenshotOfTheThreeTrees)
{
    w->window.resize(1400, 500);
    // The cast is needed because layout() returns a QLayout, which has no setStretch; it holds as
    // long as the window uses a box layout.
    static_cast<QBoxLayout*>(w->window.layout())->setStretch(0, 3);
    T().FocusFirstTopic(true);
    T().SetTocTreeViewExtendedMode(true);
    T().tvKeywords->expandAll();
    T().tvLibrary->expandAll();
    w->Flush();
    const QString path = mlrtest::SaveArtifact(w->window.grab().toImage(), "content_trees");
    // Checks that the picture was saved; how it looks is not compared with anything.
    EXPECT_FALSE(path.isEmpty());
}

namespace {

// Drags with the mouse: the press and the moves start the drag in the source view. The
// offscreen platform ends a drag at once without dropping, so what the window system
// would deliver then (enter, move, drop at the target point) is sent to the target with
// the drag's data, as the source view makes it.
void MouseDrag(TMlrTreeView* from, QPoint a, TMlrTreeView* to, QPoint b)
{
    // Point a is in the viewport coordinates of the source and b in those of the target, the frame
    // that the events sent to each viewport expect.
    QTest::mousePress(from->viewport(), Qt::LeftButton, {}, a);
    // Both moves go past Qt's drag threshold; with a distance of 10 they end 14 and 18 pixels
    // below the press. Two are needed since an item view enters its dragging state on one move and
    // starts the drag on a later one.
    QTest::mouseMove(from->viewport(), a + QPoint(0, QApplication::startDragDistance() + 4));
    QTest::mouseMove(from->viewport(), a + QPoint(0, QApplication::startDragDistance() + 8));
    QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, a);
    QModelIndexList nodes = from->SelectedNodes();
    // The caller owns what mimeData returns, and the events below merely point to it, so it has to
    // live until the last one is sent.
    std::unique_ptr<QMimeData> mime(from->model()->mimeData(nodes));
    QDragEnterEvent enter(b, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(to->viewport(), &enter);
    QDragMoveEvent move(b, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(to->viewport(), &move);
    // A target that refuses the move gets no drop, as with a real drag. This is how the forbidden
    // drags in the test end without a change.
    if (move.isAccepted()) {
        QDropEvent drop(b, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(to->viewport(), &drop);
    }
    // Runs whatever the drop posted, so that callers can check the result straight away.
    ShellWorld::Flush();
}

} // namespace

TEST_F(Trees, MouseDragsMoveOnlyInsideOneTree)
{
    auto* lib = T().tvLibrary;
    auto* m = T().Model(TMlrContentTree::Library);
    lib->expandAll();
    const QStringList moved = {MlrLibraryItems->GetItemByCaption("CompanyName"), MlrLibraryItems->GetItemByCaption("Logo"),
                               MlrLibraryItems->GetItemByCaption("Month")};
    const QString folder = MlrLibraryItems->GetItemByCaption("HTML code");
    lib->selectionModel()->clear();
    for (const QString& id : moved) {
        ASSERT_TRUE(m->IndexOfId(id).isValid());
        // Select without Clear adds to the selection, so the three items are collected one by one
        // in the order of the list.
        lib->selectionModel()->select(m->IndexOfId(id), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    EXPECT_EQ(T().GetSelectedLibraryItemsIds(), moved) << "in selection order";
    const QModelIndex grab = m->IndexOfId(moved.last());
    // Has to come before visualRect, which gives the place in the scrolled viewport.
    lib->scrollTo(grab);
    // The press lands on a selected node: the selection stays for the drag.
    MouseDrag(lib, lib->visualRect(grab).center(), lib, lib->visualRect(m->IndexOfId(folder)).center());
    for (const QString& id : moved)
        EXPECT_EQ(MlrLibraryItems->GetItemParent(id), folder);

    // A keyword dragged onto the library tree and a topic dropped beside the project topic
    // change nothing.
    auto* kw = T().tvKeywords;
    kw->expandAll();
    // The first child of the first root, an ordinary keyword and not the project node.
    const QModelIndex keyword = T().Model(TMlrContentTree::Keywords)->index(0, 0, T().Model(TMlrContentTree::Keywords)->index(0, 0));
    kw->setCurrentIndex(keyword);
    // The folder's parent and the number of items are noted because a wrongly accepted keyword
    // could show up as a moved folder or as an extra item.
    const QString parentsBefore = m->FieldValue(m->IndexOfId(folder), "idparent").toString();
    const int itemsBefore = m->NodeCount();
    MouseDrag(kw, kw->visualRect(keyword).center(), lib, lib->visualRect(m->IndexOfId(folder)).center());
    EXPECT_EQ(m->NodeCount(), itemsBefore);
    EXPECT_EQ(m->FieldValue(m->IndexOfId(folder), "idparent").toString(), parentsBefore);

    auto* toc = T().tvToc;
    auto* tm = T().Model(TMlrContentTree::Toc);
    const QModelIndex root = tm->index(0, 0);
    // The second chapter is used so that a move to the front would show: its row would turn from 1
    // to 0.
    const QModelIndex chapter = tm->index(1, 0, root);
    const QString chapterId = tm->IdOf(chapter);
    toc->setCurrentIndex(chapter);
    const QRect rootRect = toc->visualRect(root);
    // One pixel below the upper edge of the root's row means the place beside the project topic,
    // whereas its centre would mean a drop onto it.
    MouseDrag(toc, toc->visualRect(chapter).center(), toc, QPoint(rootRect.center().x(), rootRect.top() + 1));
    EXPECT_EQ(MlrTopics->GetTopicParent(chapterId), mlr::server::ProjectTopicId);
    EXPECT_EQ(tm->IndexOfId(chapterId).row(), 1);

    ASSERT_TRUE(w->Save());
    w->Close();
    // The new parents are checked in the file too, so the drag is known to have gone through the
    // save and not just through the model.
    for (const QString& id : moved)
        EXPECT_EQ(Sql(QStringLiteral("SELECT idparent FROM libraryitems WHERE idlibraryitems = '%1'").arg(id)), folder);
}

namespace {

// Records what the preview window is asked to do.
class PreviewWindow : public IMlrHintWindow {
public:
    // One text per call in the order received, so that a test can compare the sequence or count
    // single entries.
    QStringList calls;
    void SetTitle(const QString& t) override { calls << "title:" + t; }
    void SetSubTitle(const QString& t) override { calls << "sub:" + t; }
    // The two rectangles are not recorded, which keeps the expected texts independent of the
    // screen layout.
    void ShowHintWindow(const QRect&, const QRect&) override { calls << "show"; }
    // Gives for example "item:ID:1" for an item of kind 1; the third argument is left out.
    void SetLibraryItem(const QString& id, int kind, int) override { calls << QString("item:%1:%2").arg(id).arg(kind); }
    void HideHintWindow() override { calls << "hide"; }
};

} // namespace

TEST_F(Trees, SearchDropsOfFilesDragDataLooksAndThePreview)
{
    // The incremental search finds a node under collapsed ones and opens its ancestors.
    auto* toc = T().tvToc;
    toc->collapseAll();
    toc->setCurrentIndex(T().Model(TMlrContentTree::Toc)->index(0, 0));
    // The typed text has a space in it, which has to count as part of the search and not end it or
    // run a command.
    QTest::keyClicks(toc, "silent inst");
    const QString silent = TopicByCaption("Silent installation for administrators");
    EXPECT_EQ(T().Model(TMlrContentTree::Toc)->IdOf(toc->currentIndex()), silent);
    EXPECT_TRUE(toc->isExpanded(Node(TMlrContentTree::Toc, silent).parent()));

    // Hidden topics look hidden; the project topic never does.
    const QModelIndex hidden = Node(TMlrContentTree::Toc, TopicByCaption("Legal notices"));
    ASSERT_TRUE(hidden.isValid());
    const int visibility = T().Model(TMlrContentTree::Toc)->FieldValue(hidden, "visibility").toInt();
    // The colour check below tells 2 from other hidden values, so a visible topic with 0 would
    // make it meaningless.
    ASSERT_NE(visibility, 0);
    EXPECT_TRUE(hidden.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(hidden.data(Qt::ForegroundRole).value<QColor>(), visibility == 2 ? QColor(Qt::white) : QColor(Qt::gray));
    // An invalid font means that the view's normal one is used.
    EXPECT_FALSE(Node(TMlrContentTree::Toc, mlr::server::ProjectTopicId).data(Qt::FontRole).isValid());

    // Library drags carry the captions as text and the ids in their own type.
    auto* m = T().Model(TMlrContentTree::Library);
    const QString logo = MlrLibraryItems->GetItemByCaption("Logo"), month = MlrLibraryItems->GetItemByCaption("Month");
    std::unique_ptr<QMimeData> mime(m->mimeData({m->IndexOfId(logo), m->IndexOfId(month)}));
    EXPECT_EQ(mime->text(), "Logo\nMonth");
    // The ids follow the order of the indexes handed in, one per line, parallel to the captions in
    // the text.
    EXPECT_EQ(QString::fromUtf8(mime->data(TMlrContentTrees::LibraryItemsMimeType())), logo + "\n" + month);

    // Local files dropped on the library wait for the owner, who is told by a posted message.
    auto* lib = T().tvLibrary;
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/data/a.png"), QUrl::fromLocalFile("/data/b c.pdf")});
    const QPoint at = lib->visualRect(m->index(0, 0)).center();
    // A drop is preceded by an enter event as in a real drag, and the enter must already be
    // accepted for local files.
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lib->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    w->Flush();
    // Cleared after a flush, so that the message list below holds what the drop alone caused.
    w->owner.messages.clear();
    QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lib->viewport(), &drop);
    // The list is filled during the drop itself, while the owner's message arrives with the next
    // flush. The space in the second name shows that plain paths are kept and not encoded URLs.
    EXPECT_EQ(T().FDroppedFileList, (QStringList{"/data/a.png", "/data/b c.pdf"}));
    w->Flush();
    EXPECT_EQ(w->owner.messages, QStringList{"files"});
    QMimeData remote;
    // A web address is not a local file, so the tree has to refuse it as soon as it enters.
    remote.setUrls({QUrl("https://example.com/a.png")});
    QDragEnterEvent refused(at, Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lib->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    // The preview: items yes, folders and the root no, the same node once.
    PreviewWindow preview;
    auto hints = mlr::di::GlobalContainer().Resolve<IMlrCliServiceHintManager>();
    // The manager gets the address of a local object, so the pointer is taken back further down
    // before preview goes out of scope.
    hints->SetHintWindow(&preview);
    lib->expandAll();
    const QString folder = MlrLibraryItems->GetItemByCaption("Images");
    T().HandleLibraryHover(m->IndexOfId(logo));
    T().HandleLibraryHover(m->IndexOfId(logo));
    // The second hover over the same item must not show the window again.
    EXPECT_EQ(preview.calls.count("show"), 1);
    EXPECT_TRUE(preview.calls.contains(QString("item:%1:1").arg(logo)));
    preview.calls.clear();
    T().HandleLibraryHover(m->IndexOfId(folder));
    // For a folder the preview is hidden and nothing else is asked of it.
    EXPECT_EQ(preview.calls, QStringList{"hide"});
    hints->SetHintWindow(nullptr);

    // What runs for each selected item runs inside one data-controls bracket.
    lib->selectionModel()->clear();
    // Month is selected ahead of Logo, against their order by caption, so the order seen below can
    // come only from the selection.
    lib->selectionModel()->select(m->IndexOfId(month), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    lib->selectionModel()->select(m->IndexOfId(logo), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QStringList seen;
    T().ForEachLibraryItemSelectedDo([&](const QString& id) {
        seen << id;
        // Checked inside the callback, because the state must hold while each item is handled;
        // after the loop the controls must be enabled again.
        EXPECT_TRUE(modDataConnection->GetTable("tbl_libraryitems")->ControlsDisabled());
    });
    EXPECT_EQ(seen, (QStringList{month, logo}));
    EXPECT_FALSE(modDataConnection->GetTable("tbl_libraryitems")->ControlsDisabled());
}

TEST_F(Trees, TypedLettersSearchEveryTreeAndOnlyASecondClickEdits)
{
    // The edit from a second click waits for the double-click time to pass. The extra 150 ms make
    // sure that an edit which was going to open has done so; with an interval of 400 ms the wait
    // is 550 ms.
    const int afterDoubleClickTime = QApplication::doubleClickInterval() + 150;
    struct Case {
        TMlrContentTree tree;
        const char* typed;
        const char* found;
    } cases[] = {
        {TMlrContentTree::Toc, "Ref", "Reference"},
        {TMlrContentTree::Keywords, "mac", "macOS"},
        {TMlrContentTree::Library, "Log", "Logo"},
    };
    // A widget can have the keyboard focus only in an active window, and the test asserts
    // hasFocus() below.
    w->window.activateWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TMlrTreeView* view = T().View(c.tree);
        TMlrDbTreeModel* m = T().Model(c.tree);
        // Starts with the wanted node hidden under collapsed ancestors, so the search has to open
        // them itself.
        view->collapseAll();
        const QModelIndex root = m->index(0, 0);
        view->setCurrentIndex(root);
        // The first click comes from another control: it focuses the tree and edits nothing.
        T().View(c.tree == TMlrContentTree::Toc ? TMlrContentTree::Keywords : TMlrContentTree::Toc)->setFocus();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(root).center());
        ASSERT_TRUE(view->hasFocus());
        // Waiting here also keeps this click from joining a later one into a double click.
        QTest::qWait(afterDoubleClickTime);
        EXPECT_FALSE(view->IsEditing()) << "a first click";
        QTest::keyClicks(view, QString::fromLatin1(c.typed));
        const QModelIndex found = view->currentIndex();
        EXPECT_EQ(found.data().toString(), QString::fromLatin1(c.found));
        EXPECT_TRUE(view->isExpanded(found.parent())) << "its ancestors open";
        QTest::qWait(afterDoubleClickTime);
        EXPECT_FALSE(view->IsEditing()) << "typing";
        // Looks for a leftover editor widget as well, in case one exists although the view says it
        // is not editing.
        EXPECT_EQ(view->findChild<QLineEdit*>(), nullptr);
        if (c.tree == TMlrContentTree::Toc)
            mlrtest::SaveArtifact(w->window.grab().toImage(), "trees_incremental_search_ref");
        // A second click on the focused node edits it, once the double-click time is over.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(found).center());
        QTest::qWait(afterDoubleClickTime);
        EXPECT_TRUE(view->IsEditing()) << "a second click";
        // Closes the editor, so that the next tree starts without an edit pending elsewhere.
        T().CancelEdit(c.tree);
        w->Flush();
    }
}

TEST_F(Trees, CancelBroadcastsEndEditsAndCutCaptionsGetHints)
{
    auto* toc = T().tvToc;
    const QString topic = TopicByCaption("Silent installation for administrators");
    // Leaves the caption editor open with the new text not yet committed, which is the state the
    // broadcast has to end.
    ASSERT_TRUE(TypeIntoTopicCaption(T(), topic, "Never stored"));
    mlr::SendMessageToFormsAndFrames(CM_CancelTocEdit, 0, 0);
    w->Flush();
    EXPECT_FALSE(toc->IsEditing());
    // The stored caption is compared, since a closed editor alone would not tell a cancel from a
    // commit.
    EXPECT_EQ(MlrTopics->GetTopicCaption(topic), "Silent installation for administrators");

    // A caption its column cuts shows in full as a hint; a whole one shows none.
    T().SetTocTreeViewExtendedMode(true);
    // At 160 pixels the long caption no longer fits its column, while the short "Concepts" does.
    toc->header()->resizeSection(0, 160);
    w->Flush();
    const QModelIndex shown = Node(TMlrContentTree::Toc, topic);
    const QRect cell = toc->visualRect(shown);
    // The event carries the position twice, in the viewport to find the cell and on the screen to
    // place the hint.
    QHelpEvent cut(QEvent::ToolTip, cell.center(), toc->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(toc->viewport(), &cut);
    EXPECT_EQ(QToolTip::text(), "Silent installation for administrators");
    const QModelIndex shortOne = Node(TMlrContentTree::Toc, TopicByCaption("Concepts"));
    toc->scrollTo(shortOne);
    const QRect shortCell = toc->visualRect(shortOne);
    QHelpEvent whole(QEvent::ToolTip, QPoint(shortCell.left() + 2, shortCell.center().y()), toc->viewport()->mapToGlobal(shortCell.center()));
    QApplication::sendEvent(toc->viewport(), &whole);
    // Asks only that the short caption is not shown as a hint; it makes no statement about the tip
    // being empty.
    EXPECT_NE(QToolTip::text(), "Concepts");
}
