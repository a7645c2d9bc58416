// The action module through the real main window on the sample project: the action list
// against a fixture transcribed independently, the enabling rules in each state of the
// window, the clipboard routing with topic copies read back by sqlite3, the history, the
// spelling captions and word splitting, the exit processing before modal windows and the
// error display.
#include "ShellWorld.h"
#include "tests/gui/shell/ActionModuleRoles.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/MlrStringRes.h"
#include "libs/data/TmodDataConnection.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/dataset/MemTable.h"
#include "gui/platform/richactions/RichActionDialogs.h"
#include "libs/platform/spell/SpellWords.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestArtifacts.h"
#include "gui/platform/autohide/TMlrAutoHide.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

// Declared at global scope, the namespace of QString, so that googletest finds it by
// argument-dependent lookup and a failed comparison prints the text.
void PrintTo(const QString& s, std::ostream* os); // beside the trees' tests

using namespace shelltest;

namespace {

// The topic editor as far as the action module sees it: an edit control that holds the
// current topic's content, attached to the rich-text actions while it has the focus, whose
// exit processing and SaveContentToDb store what was typed as the topic's pending content.
class StandInEditorFrame : public TfrmBase {
public:
    // The event filter brings the editor's focus events to this frame, which attaches and detaches
    // the editor there. The textChanged connection marks the content as modified on every change,
    // a load included, so UpdateContent has to clear the mark again after loading.
    StandInEditorFrame()
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName("edHelpId");
        editor = new TMlrRichViewEdit(this);
        layout->addWidget(edit);
        layout->addWidget(editor, 1);
        editor->installEventFilter(this);
        QObject::connect(editor, &QTextEdit::textChanged, this, [this] { FModified = true; });
    }
    QString Caption() const override { return "Topic editor"; }
    // Switches the frame to the current topic. The edits of the topic shown so far are stored
    // first, while FTopicId still names it; storing them after the switch would write them into
    // the new topic.
    void UpdateContent() override
    {
        SaveContentToDb();
        // Without MlrUI the id stays empty, and SaveContentToDb then stores nothing.
        FTopicId = MlrUI ? MlrUI->GetCurrentTopic() : QString();
        const TMlrTopicContent c = MlrTopics->GetTopicContent(FTopicId);
        try {
            editor->LoadFromStream(c.HasContent() ? c.Content : QByteArray());
        } catch (const std::exception&) {
            editor->clear(); // the project topic holds no topic content
        }
        // Loading or clearing the editor has just fired textChanged. Left set, the mark would make
        // the next exit write back content that nobody typed, and the count in saves would be
        // wrong.
        FModified = false;
    }
    void OnHide() override { SaveContentToDb(); }
    // Writes only when something was typed since the last load or save, so calling it again from
    // OnHide, from UpdateContent or from the exit processing costs nothing and doesn't raise the
    // count.
    void SaveContentToDb() override
    {
        TfrmBase::SaveContentToDb();
        if (!FModified || FTopicId.isEmpty() || !MlrTopics)
            return;
        // Stored under the topic that was loaded, not under the current one, because the selection
        // may already have moved on when this runs.
        MlrTopics->SetTopicContent(FTopicId, editor->SaveToStream());
        FModified = false;
        ++saves;
    }
    // The editor counts as attached exactly between its FocusIn and its FocusOut. The callback
    // handed over at FocusIn is what lets the action module have the typed text stored without
    // knowing this frame. Losing the focus only detaches and doesn't save. The event is passed on
    // in either case, so the editor still handles it.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == editor && modGeneral) {
            if (e->type() == QEvent::FocusIn)
                modGeneral->AttachEditor(editor, [this] { SaveContentToDb(); });
            else if (e->type() == QEvent::FocusOut)
                modGeneral->DetachEditor(editor);
        }
        return TfrmBase::eventFilter(o, e);
    }
    QLineEdit* edit;
    TMlrRichViewEdit* editor;
    // Counts the real writes, not the calls, so a test can tell one exit processing from two.
    int saves = 0;

private:
    // The topic whose content the editor holds. It lags behind MlrUI's current topic until
    // UpdateContent runs.
    QString FTopicId;
    bool FModified = false;
};

// The cast is unchecked: valid only in tests whose world created a StandInEditorFrame as
// frmTopicEditor, as the Actions fixture does. The last test of the file puts the real frame there
// and must not call this.
StandInEditorFrame* Editor() { return static_cast<StandInEditorFrame*>(frmTopicEditor); }

// The fields stand in the order of the columns of a fixture line; Fixture fills them by position.
struct FixtureRow {
    QString category, name, caption, readyMade, shortcut, rule;
};

// Reads the expected action list, one action per line with six columns separated by a bar; lines
// that start with # are skipped. Empty lines are dropped but empty columns are kept:
// "a|b|c|||open" gives six parts, with readyMade and shortcut empty. A line with another number of
// columns is reported and left out, so the callers' check for 225 rows fails as well.
std::vector<FixtureRow> Fixture()
{
    QFile f(QDir(mlrtest::SourceDir()).filePath("tests/gui/shell/fixtures/actions.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<FixtureRow> rows;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith('#'))
            continue;
        const QStringList p = line.split('|');
        EXPECT_EQ(p.size(), 6) << line.toStdString();
        if (p.size() == 6)
            rows.push_back({p[0], p[1], p[2], p[3], p[4], p[5]});
    }
    return rows;
}

// The plain text of a stored topic content.
QString ContentText(const QString& aTopicId)
{
    // Reads through MlrTopics and a view of its own, never from the editor on screen, so the
    // result shows what has been stored and not what is merely typed. A topic without content
    // gives an empty text.
    const TMlrTopicContent c = MlrTopics->GetTopicContent(aTopicId);
    mlr::richtext::MlrRichView view;
    view.LoadFromStream(c.HasContent() ? c.Content : QByteArray());
    return view.toPlainText();
}

// Searches the library tree depth first, each item before its children, and returns the id of the
// first one of the kind, or an empty string if there is none. Callers have to check for the empty
// result.
QString LibraryItemOfKind(int aKind)
{
    auto* model = winMain->Trees()->Model(TMlrContentTree::Library);
    std::function<QString(const QModelIndex&)> walk = [&](const QModelIndex& parent) -> QString {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            const QString id = model->IdOf(i);
            // The project node is kept away from GetItemKind, but its children are still walked
            // below.
            if (id != mlr::server::ProjectLibraryItemId && MlrLibraryItems->GetItemKind(id) == aKind)
                return id;
            const QString below = walk(i);
            if (!below.isEmpty())
                return below;
        }
        return {};
    };
    return walk(QModelIndex());
}

class Actions : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override
    {
        w = std::make_unique<ShellWorld>(true, [] {
            frmTopicEditor = new StandInEditorFrame;
            frmProjectOptions = new StandInEditorFrame; // any frame: the options frame isn't tested here
        });
        winMain->resize(1200, 760);
        // Keyboard focus belongs to the active window. Without this the focus checks and the focus
        // events that attach the editor wouldn't work.
        QApplication::setActiveWindow(winMain);
        // The clipboard outlives a test; an empty one keeps the paste rules from seeing what an
        // earlier test copied.
        QGuiApplication::clipboard()->setMimeData(new QMimeData);
    }
    void TearDown() override
    {
        // The dictionary source and the apostrophe setting are undone first, so that neither a
        // source from the test nor its way of splitting words carries over into the next test.
        modGeneral->SetActiveDictionarySource(nullptr);
        mlr::spell::SetApostropheInWords(false);
        w.reset();
    }
    // Works on a copy in the test's temporary folder, so saving leaves the sample alone. The path
    // stays in file for tests that reopen the project or read it with sqlite3. A failed assertion
    // here leaves only this helper, not the calling test.
    void OpenSample()
    {
        file = SampleCopy(dir.path());
        ASSERT_FALSE(file.isEmpty());
        ASSERT_TRUE(w->Open(file));
    }
    // Runs an update pass and then reads the state. An unknown name is a test failure and gives
    // false, so a mistyped name can't pass as a disabled action.
    bool Enabled(const char* aName)
    {
        modGeneral->UpdateActions();
        QAction* a = modGeneral->FindAction(aName);
        EXPECT_NE(a, nullptr) << aName;
        return a && a->isEnabled();
    }
    void FocusTopic(const QString& anId)
    {
        auto* toc = winMain->Trees()->tvToc;
        toc->setFocus();
        toc->setCurrentIndex(winMain->Trees()->Model(TMlrContentTree::Toc)->IndexOfId(anId));
        w->Flush();
    }
    // Insists on an enabled action, because Qt silently ignores a trigger on a disabled one and
    // the test would then fail later at a place that doesn't show the cause.
    void Trigger(const char* aName)
    {
        modGeneral->UpdateActions();
        QAction* a = modGeneral->FindAction(aName);
        ASSERT_NE(a, nullptr) << aName;
        ASSERT_TRUE(a->isEnabled()) << aName;
        a->trigger();
        w->Flush();
    }
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<ShellWorld> w;
};

} // namespace

// Compares row by row by position, so the order of the actions counts as well as their properties.
// An action that is added, moved or renamed has to be changed in the fixture too.
TEST_F(Actions, TheListEqualsTheTranscribedFixture)
{
    const std::vector<FixtureRow> rows = Fixture();
    // Checked before the comparison with the list, so that a fixture that lost lines is reported
    // as such. The loop below relies on both sizes being equal, as it indexes the list with the
    // row number.
    ASSERT_EQ(rows.size(), 225u);
    ASSERT_EQ(modGeneral->ActionList.size(), rows.size());
    QSet<QString> categories;
    int readyMade = 0, shortcuts = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* a = qobject_cast<TMlrAction*>(modGeneral->ActionList[i]);
        ASSERT_NE(a, nullptr);
        const FixtureRow& r = rows[i];
        EXPECT_EQ(a->Name(), r.name) << i;
        EXPECT_EQ(a->text(), r.caption) << r.name.toStdString();
        EXPECT_EQ(a->Category, r.category) << r.name.toStdString();
        EXPECT_EQ(a->ReadyMadeClass, r.readyMade) << r.name.toStdString();
        // The portable form doesn't depend on the platform or the language, so the fixture can
        // hold one spelling of each shortcut.
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), r.shortcut) << r.name.toStdString();
        categories << r.category;
        readyMade += !r.readyMade.isEmpty();
        shortcuts += !r.shortcut.isEmpty();
    }
    // These totals come from the fixture rows, so they catch a fixture whose columns were changed
    // together with the list by mistake.
    EXPECT_EQ(categories.size(), 22);
    EXPECT_EQ(readyMade, 72);
    EXPECT_EQ(shortcuts, 18);
    // The radio groups start as the list has them.
    EXPECT_TRUE(modGeneral->FindAction("actnTopicNormal")->isChecked());
    EXPECT_TRUE(modGeneral->FindAction("actnPictureConstrainProportions")->isChecked());
    EXPECT_FALSE(modGeneral->FindAction("actnTopicEmpty")->isChecked());
}

// Walks the window through nine states and checks the enabled state of the actions in each against
// a table of rules. The states build on one another: the project opened in the second stays open,
// and the topic and keyword chosen in the third are used by the later ones. They can't be
// reordered or run alone.
TEST_F(Actions, EnablingRulesFollowTheMainWindowInEveryState)
{
    // The commands whose window or generator another part of the program brings: disabled
    // until their opener is there.
    const QSet<QString> waiting = {"actnOptions", "actnLaunchWebServer",
                                   "actnGenerate", "actnGenerateChmDoc", "actnGenerateHtmlDoc", "actnGenerateWordDoc",
                                   "actnGeneratePdfDoc", "actnGenerateEpubDoc", "actnGenerateMobiDoc", "actnGenerateQtHelp"};
    // The order is the order of the walk and also the index into stateNames, so a new state has to
    // be entered at the same place in both and in the loop below.
    enum State { NoProject, ProjectNode, Topic, RootKeyword, BuiltInVariable, Folder, Picture, EditorNoSelection, EditorSelection };
    const char* stateNames[] = {"no project", "project node", "topic below the top", "root keyword", "built-in variable",
                                "folder", "picture", "editor without selection", "editor with selection"};
    // Where each rule of the fixture holds. In the library states a topic below the top is
    // current; in the editor states too, with the focus in the editor.
    const QSet<State> open = {ProjectNode, Topic, RootKeyword, BuiltInVariable, Folder, Picture, EditorNoSelection, EditorSelection};
    const QSet<State> topicBelow = {Topic, RootKeyword, BuiltInVariable, Folder, Picture, EditorNoSelection, EditorSelection};
    const QSet<State> editor = {EditorNoSelection, EditorSelection};
    // Maps each rule name of the fixture to the states in which it is to hold; the empty name
    // stands for actions without a condition. A rule name that is in the fixture but not here
    // stops the test. "keyword", for example, leaves out RootKeyword, and "topicAndLibrary" leaves
    // out Folder, although a topic is current in both.
    const std::map<QString, QSet<State>> holds = {
        {"", {NoProject, ProjectNode, Topic, RootKeyword, BuiltInVariable, Folder, Picture, EditorNoSelection, EditorSelection}},
        {"open", open},
        {"topic", topicBelow},
        {"tocDelete", topicBelow},
        {"topicOrProject", open},
        {"tocRename", open},
        {"keyword", {Topic, BuiltInVariable, Folder, Picture, EditorNoSelection, EditorSelection}},
        {"topicAndKeyword", {Topic, BuiltInVariable, Folder, Picture, EditorNoSelection, EditorSelection}},
        {"libraryNotSystem", {Folder, Picture}},
        {"topicAndLibrary", {BuiltInVariable, Picture, EditorNoSelection, EditorSelection}},
        {"editor", editor},
        {"specialChars", editor},
        // The table of contents focused on a topic below the top, or a selection in the editor.
        {"copy", {Topic, RootKeyword, BuiltInVariable, Folder, Picture, EditorSelection}},
        {"paste", {}}, // the clipboard is empty
        {"save", {}},  // nothing changed
        {"saveAs", open},
        {"historyPrevious", topicBelow}, // the project node was visited before
        {"historyNext", {}},
        {"clearResults", {}},
        {"locate", {}},
        {"serverConnected", {}},
        // No remote server is connected in any of them.
        {"serverDisconnected", {NoProject, ProjectNode, Topic, RootKeyword, BuiltInVariable, Folder, Picture, EditorNoSelection, EditorSelection}},
    };
    const std::vector<FixtureRow> rows = Fixture();
    ASSERT_EQ(rows.size(), 225u);

    // Set in the Topic state and read by later ones, which is why they live outside the lambda.
    QString topic, childKeyword;
    // Brings the window from the previous state to s. A failed assertion inside only leaves the
    // lambda, so the loop asks HasFatalFailure after each call.
    auto enter = [&](State s) {
        auto* trees = winMain->Trees();
        switch (s) {
        case NoProject:
            break;
        case ProjectNode:
            OpenSample();
            FocusTopic(mlr::server::ProjectTopicId);
            break;
        case Topic: {
            topic = TopicByCaption("Getting started");
            FocusTopic(topic);
            auto* keywords = trees->Model(TMlrContentTree::Keywords);
            const QModelIndex root = keywords->index(0, 0);
            ASSERT_GT(keywords->rowCount(root), 0);
            // The first child, not the root: the keyword rules hold for a keyword below the root
            // only.
            trees->tvKeywords->setCurrentIndex(keywords->index(0, 0, root));
            childKeyword = keywords->IdOf(keywords->index(0, 0, root));
            break;
        }
        case RootKeyword:
            trees->tvKeywords->setCurrentIndex(trees->Model(TMlrContentTree::Keywords)->index(0, 0));
            break;
        case BuiltInVariable:
        case Folder:
        case Picture: {
            // The RootKeyword state left the root selected. The child has to come back, or the
            // keyword rules would be off in the library states and in the editor states after
            // them.
            trees->tvKeywords->setCurrentIndex(trees->Model(TMlrContentTree::Keywords)->IndexOfId(childKeyword));
            const QString id = mlr::server::BuiltInVariables[0].id;
            const QString item = s == BuiltInVariable ? id : LibraryItemOfKind(s == Folder ? likFolder : likPicture);
            ASSERT_FALSE(item.isEmpty()) << stateNames[s];
            trees->tvLibrary->setCurrentIndex(trees->Model(TMlrContentTree::Library)->IndexOfId(item));
            ASSERT_EQ(winMain->CurrentIdLibraryItem(), item);
            break;
        }
        case EditorNoSelection:
            // Replaces the picture of the previous state by a built-in variable, so
            // "libraryNotSystem" is off again in the editor states while "topicAndLibrary" stays
            // on.
            trees->tvLibrary->setCurrentIndex(trees->Model(TMlrContentTree::Library)->IndexOfId(mlr::server::BuiltInVariables[0].id));
            ASSERT_EQ(winMain->CurrentFrame(), frmTopicEditor);
            Editor()->editor->setFocus();
            w->Flush();
            ASSERT_EQ(QApplication::focusWidget(), Editor()->editor);
            // Moving the cursor without an anchor also drops a selection, which this state must
            // not have.
            Editor()->editor->moveCursor(QTextCursor::End);
            break;
        case EditorSelection:
            // Relies on the focus that the previous state gave the editor, and on the topic having
            // some content to select.
            Editor()->editor->selectAll();
            break;
        }
        w->Flush();
    };
    for (State s : {NoProject, ProjectNode, Topic, RootKeyword, BuiltInVariable, Folder, Picture, EditorNoSelection, EditorSelection}) {
        enter(s);
        if (HasFatalFailure())
            return;
        modGeneral->UpdateActions();
        int enabled = 0;
        for (const FixtureRow& r : rows) {
            const auto rule = holds.find(r.rule);
            ASSERT_NE(rule, holds.end()) << r.rule.toStdString();
            // The ready-made actions enable themselves on the attached editor (their own tests);
            // without one they are all off.
            if (!r.readyMade.isEmpty() && (s == EditorNoSelection || s == EditorSelection))
                continue;
            // An action is expected on only if it isn't ready-made, doesn't wait for an opener and
            // its rule holds in this state. Of the 225 rows 72 are ready-made: in the two editor
            // states they are skipped and 153 rows get here, in the other seven all 225 do and the
            // 72 must be off.
            const bool expected = r.readyMade.isEmpty() && !waiting.contains(r.name) && rule->second.contains(s);
            EXPECT_EQ(modGeneral->FindAction(r.name)->isEnabled(), expected) << stateNames[s] << ": " << r.name.toStdString();
            enabled += expected;
        }
        // Keeps the comparison from passing on a table that expects everything to be off.
        EXPECT_GT(enabled, 0);
    }
    // A change makes "Save" available.
    MlrTopics->SetTopicCaption(topic, "Getting started!");
    EXPECT_TRUE(Enabled("actnSave"));
}

TEST_F(Actions, CopyAndPasteOfTopicsFollowTheFocusAndReachTheProjectFile)
{
    OpenSample();
    FocusTopic(mlr::server::ProjectTopicId);
    // The project node has the focus; it can be neither cut nor copied, although it is the current
    // row.
    EXPECT_FALSE(Enabled("actnCut"));
    EXPECT_FALSE(Enabled("actnCopy"));
    QGuiApplication::clipboard()->setText("plain text");
    w->Flush();
    EXPECT_FALSE(Enabled("actnPaste")) << "text is no topic";
    // An edit box of the frame the project node shows.
    ASSERT_EQ(winMain->CurrentFrame(), frmProjectOptions);
    QLineEdit* edit = static_cast<StandInEditorFrame*>(frmProjectOptions)->edit;
    // With the focus in a plain edit box the clipboard commands go to that box, so the same text
    // that was no use to the tree can now be pasted.
    edit->setFocus();
    w->Flush();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    EXPECT_TRUE(Enabled("actnPaste"));
    EXPECT_FALSE(Enabled("actnCopy")) << "nothing selected";
    Trigger("actnPaste");
    EXPECT_EQ(edit->text(), "plain text") << "the edit box's own paste";
    edit->selectAll();
    EXPECT_TRUE(Enabled("actnCopy"));

    const QString started = TopicByCaption("Getting started"), concepts = TopicByCaption("Concepts");
    // The number of topics before the paste, compared with the number after it.
    const int below = MlrTopics->GetTopicList(true).size();
    FocusTopic(started);
    Trigger("actnCopy");
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(mlr::TopicClipboardFormat()));
    FocusTopic(concepts);
    Trigger("actnPaste");
    // The copied topic alone would give exactly below + 1; more than that means that its subtopics
    // came along.
    EXPECT_GT(MlrTopics->GetTopicList(true).size(), below + 1) << "with its subtree";
    EXPECT_FALSE(modDataConnection->GetTable("tbl_topics")->ControlsDisabled());
    ASSERT_TRUE(w->Save());
    w->Close(); // the file is held exclusively while open
    // Two rows: the topic that was copied and its copy. The count is read from the saved file, so
    // it also shows that the paste reached the database and not just the tree.
    EXPECT_EQ(mlrtest::SqliteShell(file, "select count(*) from topics where caption='Getting started'"), "2");
}

// The text typed last is still only in the editor when the topic is cut. If the command took the
// stored content without asking the frame to save first, the pasted topic would lose it.
TEST_F(Actions, CutWritesTheTypedEditsFirst)
{
    OpenSample();
    // Despite its name, faq holds the topic "Glossary".
    const QString faq = TopicByCaption("Glossary"), concepts = TopicByCaption("Concepts");
    ASSERT_FALSE(faq.isEmpty());
    FocusTopic(faq);
    ASSERT_EQ(winMain->CurrentFrame(), frmTopicEditor);
    Editor()->editor->setFocus();
    Editor()->editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(Editor()->editor, "cut-edit");
    FocusTopic(faq); // the table of contents has the focus again, the edits still pending in the frame
    Trigger("actnCut");
    FocusTopic(concepts);
    Trigger("actnPaste");
    ASSERT_TRUE(w->Save());
    w->Close();
    // Reopened so that the checks below read what the file holds, not what was left in memory.
    ASSERT_TRUE(w->Open(file));
    // Found by its caption and not by the id noted before the cut, so the test doesn't depend on
    // whether a paste keeps the id.
    const QString moved = TopicByCaption("Glossary");
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(MlrTopics->GetTopicParent(moved), concepts);
    EXPECT_TRUE(ContentText(moved).contains("cut-edit")) << ContentText(moved).toStdString();
}

// Previous and Next move between topics without counting as a choice of their own. The walk is a,
// b, back to a, on to b, back to a, and then c is chosen from the tree, which must empty Next
// because b no longer follows.
TEST_F(Actions, HistoryReturnsToTheStartAndANewChoiceEmptiesNext)
{
    OpenSample();
    const QString a = TopicByCaption("Getting started"), b = TopicByCaption("Concepts"), c = TopicByCaption("Glossary");
    FocusTopic(a);
    FocusTopic(b);
    EXPECT_TRUE(Enabled("actnHistoryPrevious"));
    EXPECT_FALSE(Enabled("actnHistoryNext"));
    Trigger("actnHistoryPrevious");
    EXPECT_EQ(MlrUI->GetCurrentTopic(), a);
    Trigger("actnHistoryNext");
    EXPECT_EQ(MlrUI->GetCurrentTopic(), b) << "back at the start";
    Trigger("actnHistoryPrevious");
    EXPECT_TRUE(Enabled("actnHistoryNext"));
    FocusTopic(c);
    EXPECT_FALSE(Enabled("actnHistoryNext")) << "a new choice after Previous";
    // a was current when c was chosen, so a is the topic to return to.
    EXPECT_EQ(modGeneral->HistoryPrevious.last(), a);
}

// The caption of the language action and the splitting of words at an apostrophe both depend on
// the active dictionaries. Changing the list tells nobody; the module takes it over when the event
// is invoked, so each change below is followed by one.
TEST_F(Actions, SpellingCaptionAndApostropheFollowTheActiveDictionaries)
{
    auto events = mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>();
    ActiveDictionariesStandIn source;
    QList<TMlrActiveDictionary>& active = source.active;
    events->OnActiveDictionariesChange().Invoke();
    EXPECT_EQ(modGeneral->FindAction("actnSpellLanguage")->text(), "No dictionaries enabled");
    active = {{"English (United States)", 1033}, {"French (Canada)", 3084}};
    events->OnActiveDictionariesChange().Invoke();
    EXPECT_EQ(modGeneral->FindAction("actnSpellLanguage")->text(), "English (United States); French (Canada)");
    // One French dictionary among the active ones is enough to keep the word whole, even with
    // English beside it.
    EXPECT_EQ(mlr::spell::Words("l'exemple"), QStringList{"l'exemple"});
    // The typographic apostrophe has to count like the plain one.
    EXPECT_EQ(mlr::spell::Words(QString::fromUtf8("l\u2019exemple")).size(), 1);
    // With 3084 above, these make five identifiers listed as French under which "l'exemple" stays
    // one word.
    for (int lcid : {1036, 2060, 4108, 5132}) {
        active = {{"French", lcid}};
        events->OnActiveDictionariesChange().Invoke();
        EXPECT_EQ(mlr::spell::Words("l'exemple").size(), 1) << lcid;
    }
    active = {{"English (United States)", 1033}};
    events->OnActiveDictionariesChange().Invoke();
    // With English alone the apostrophe separates again, which shows that the setting is also
    // taken back and not just switched on.
    EXPECT_EQ(mlr::spell::Words("l'exemple"), (QStringList{"l", "exemple"}));
}

// Opening a modal window must store the text typed in the attached editor, since the window may
// read the project. Nothing in the test saves explicitly: the only thing that happens between the
// two content checks is the dialog.
TEST_F(Actions, AModalWindowRunsTheEditorsExitProcessingFirst)
{
    OpenSample();
    const QString topic = TopicByCaption("Glossary");
    FocusTopic(topic);
    Editor()->editor->setFocus();
    w->Flush();
    ASSERT_EQ(modGeneral->AttachedEditor(), Editor()->editor);
    Editor()->editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(Editor()->editor, "typed before the dialog");
    EXPECT_FALSE(ContentText(topic).contains("typed before the dialog"));
    QDialog dialog(winMain);
    // Queued before exec, so it fires inside the dialog's own event loop and closes it at once;
    // otherwise exec would wait for a user.
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    dialog.exec();
    EXPECT_TRUE(ContentText(topic).contains("typed before the dialog"));
    // Exactly one write: the exit processing ran, and whatever else was called around the dialog
    // found nothing left to store.
    EXPECT_EQ(Editor()->saves, 1);
}

TEST_F(Actions, ACommandThatRaisesShowsTheErrorAndResumesTheControls)
{
    OpenSample();
    const int before = MlrTopics->GetTopicList(true).size();
    FocusTopic(TopicByCaption("Concepts"));
    // Any program can offer the topic format: this payload isn't even text.
    auto* mime = new QMimeData;
    // The length is given because the payload holds a zero byte, at which a C string would end: 3
    // bytes and the 7 letters of "garbage" make 10.
    mime->setData(mlr::TopicClipboardFormat(), QByteArray("\xff\xfe\x00garbage", 10));
    QGuiApplication::clipboard()->setMimeData(mime);
    w->Flush();
    // Trigger insists on an enabled action, so this also shows that the paste rule goes by the
    // offered format; the payload is examined only when the command runs.
    Trigger("actnPaste");
    const QStringList errors = w->Errors();
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().contains("not UTF-8")) << errors.last().toStdString();
    EXPECT_EQ(MlrTopics->GetTopicList(true).size(), before) << "nothing inserted";
    // The error must not leave a table with its controls disabled, or the window would stop
    // following the data. Every table is checked, not just the one of the topics.
    for (const QString& t : modDataConnection->TableNames())
        EXPECT_FALSE(modDataConnection->GetTable(t)->ControlsDisabled()) << t.toStdString();
    // The program goes on.
    FocusTopic(TopicByCaption("Glossary"));
    EXPECT_TRUE(Enabled("actnCopy"));
}

// Goes through the module's state without a project: the starting values, what the setters report,
// the colour pickers and dialog, the keyword pictures, and the events that set check marks. The
// steps share the one module, so some later ones depend on values set earlier.
TEST_F(Actions, PropertiesStartAsDescribedAndSettersIgnoreUnchangedValues)
{
    EXPECT_EQ(modGeneral->CurrentTextColor(), 0);
    EXPECT_EQ(modGeneral->CurrentHighlightColor(), 0x1FFFFFFF);
    EXPECT_EQ(modGeneral->CurrentParaColor(), 0x1FFFFFFF);
    EXPECT_EQ(modGeneral->CurrentPictureBackColor(), 0x1FFFFFFF);
    EXPECT_EQ(modGeneral->CurrentStyleTemplateId(), 0);
    EXPECT_FALSE(modGeneral->IsHistoryAction);
    EXPECT_FALSE(modGeneral->HyperlinkUseStandardAction());
    auto ribbon = std::make_unique<RibbonStateRecorder>();
    // Refers into the recorder, so it must not be read once the recorder has been reset below.
    const QStringList& told = ribbon->colors;
    modGeneral->SetCurrentTextColor(0);
    modGeneral->SetCurrentHighlightColor(0x1FFFFFFF);
    modGeneral->SetCurrentParaColor(0xFF);
    modGeneral->SetCurrentParaColor(0xFF);
    modGeneral->SetCurrentStyleTemplateId(3);
    // Five calls, two reports: the text and highlight colours were set to the values they already
    // had, and the second 0xFF changed nothing either.
    EXPECT_EQ(told, (QStringList{"CurrentParaColor", "CurrentStyleTemplateId"}));
    ribbon.reset();
    // A colour command hands its colour to its picker; without one it does nothing.
    QList<int> picked;
    modGeneral->SetColorPicker("actnParaBackColor", [&](TMlrColor c) { picked << c; });
    modGeneral->SetColorPicker("actnFontHighlight", [&](TMlrColor c) { picked << c; });
    auto* paragraph = qobject_cast<TMlrAction*>(modGeneral->FindAction("actnParaBackColor"));
    // OnExecute is called directly because triggering would depend on the enabled state, which
    // isn't the subject here.
    paragraph->OnExecute(*paragraph);
    auto* highlight = qobject_cast<TMlrAction*>(modGeneral->FindAction("actnFontHighlight"));
    highlight->OnExecute(*highlight);
    auto* text = qobject_cast<TMlrAction*>(modGeneral->FindAction("actnFontColor"));
    text->OnExecute(*text);
    // The paragraph colour is the 0xFF set above and the highlight still has its starting value.
    // The font colour has no picker and adds nothing.
    EXPECT_EQ(picked, (QList<int>{0xFF, 0x1FFFFFFF}));
    // The colour dialog's custom colours go back to the settings at every close.
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    settings->SetCustomColors("ColorB=336699");
    // Takes the custom colours from the settings over into the dialog object, as the next line
    // checks.
    modGeneral->_DoFinishLoading();
    EXPECT_EQ(modGeneral->ColorDialog.CustomColors, "ColorB=336699");
    // Runs in place of the visible dialog. It changes the first custom colour and returns false,
    // so the colours have to be written back even when the dialog wasn't accepted.
    mlr::forms::TMlrColorDialog::Runner() = [](QColorDialog&) {
        QColorDialog::setCustomColor(0, QColor(0x11, 0x22, 0x33));
        return false;
    };
    modGeneral->ColorDialog.Execute();
    // The runner is shared by all colour dialogs and would stay in force for later ones if it
    // weren't emptied.
    mlr::forms::TMlrColorDialog::Runner() = {};
    // Slot 0 is ColorA and has the new 0x11, 0x22, 0x33, written as 112233. Slot 1 is ColorB and
    // keeps the 336699 loaded from the settings. Only the start is compared, as more may follow.
    EXPECT_TRUE(settings->GetCustomColors().startsWith("ColorA=112233\nColorB=336699\n")) << settings->GetCustomColors().toStdString();
    // The keyword tree's four pictures.
    EXPECT_EQ(modGeneral->ilKeywordIcons.Count(), 4);
    EXPECT_NE(modGeneral->ilKeywordIcons.Pixmap(1).toImage(), modGeneral->ilKeywordIcons.Pixmap(2).toImage()) << "unchecked, checked";
    // The first and the last keyword picture are the same as pictures 56 and 23 of the small
    // images, so a change in the order of that list shows up here.
    EXPECT_EQ(modGeneral->ilKeywordIcons.Pixmap(0).toImage(), modGeneral->ilSmallImages.Pixmap(56).toImage());
    EXPECT_EQ(modGeneral->ilKeywordIcons.Pixmap(3).toImage(), modGeneral->ilSmallImages.Pixmap(23).toImage());
    // Localization renames the anchors action; topic events check their radio members.
    auto events = mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>();
    events->OnLocalizationNeeded().Invoke();
    EXPECT_EQ(modGeneral->FindAction("rvActionBookmarks")->text(), "Anchors...");
    // The last argument, the new kind, decides which member is checked: 2 is Hidden and 1 is
    // Custom. The next call goes from 2 to 1 and must also uncheck Hidden.
    events->OnTopicHeaderKindChanged().Invoke(QString(), 0, 2);
    EXPECT_TRUE(modGeneral->FindAction("actnTopicHeaderHidden")->isChecked());
    events->OnTopicHeaderKindChanged().Invoke(QString(), 2, 1);
    EXPECT_TRUE(modGeneral->FindAction("actnTopicHeaderCustom")->isChecked());
    EXPECT_FALSE(modGeneral->FindAction("actnTopicHeaderHidden")->isChecked());
    events->OnTopicFooterKindChanged().Invoke(QString(), 0, 1);
    EXPECT_TRUE(modGeneral->FindAction("actnTopicFooterCustom")->isChecked());
    // Visibility has one action instead of a group: the new value 2 checks it and 1 unchecks it.
    events->OnTopicVisibilityChanged().Invoke(QString(), 0, 2);
    EXPECT_TRUE(modGeneral->FindAction("actnTopicVisibility")->isChecked());
    events->OnTopicVisibilityChanged().Invoke(QString(), 2, 1);
    EXPECT_FALSE(modGeneral->FindAction("actnTopicVisibility")->isChecked());
    // A trigger doesn't check a member that isn't auto-checked; an auto-check one checks
    // itself and unchecks its group.
    modGeneral->FindAction("actnTopicFooterHidden")->trigger();
    EXPECT_FALSE(modGeneral->FindAction("actnTopicFooterHidden")->isChecked());
    QAction* filter = modGeneral->FindAction("actnKeywordFilter");
    filter->trigger();
    EXPECT_TRUE(filter->isChecked()) << "toggles itself";
    filter->trigger();
    EXPECT_FALSE(filter->isChecked());
    modGeneral->FindAction("actnPictureLeft")->trigger();
    modGeneral->FindAction("actnPictureRight")->trigger();
    EXPECT_TRUE(modGeneral->FindAction("actnPictureRight")->isChecked());
    EXPECT_FALSE(modGeneral->FindAction("actnPictureLeft")->isChecked());
}

// The enabled states have to follow the window without anyone asking for a pass, as they do in the
// running program.
TEST_F(Actions, UpdatesRunWhenTheEventLoopIsAboutToWait)
{
    OpenSample();
    FocusTopic(mlr::server::ProjectTopicId);
    auto* toc = winMain->Trees()->tvToc;
    QAction* del = modGeneral->FindAction("actnTocDelete");
    modGeneral->UpdateActions();
    EXPECT_FALSE(del->isEnabled());
    // Selected directly and not through FocusTopic, whose flush might already run a pass and hide
    // what is tested here.
    toc->setCurrentIndex(winMain->Trees()->Model(TMlrContentTree::Toc)->IndexOfId(TopicByCaption("Concepts")));
    // No explicit pass: the event loop's idle turn runs it.
    QEventLoop loop;
    // Gives the loop 50 ms in which it runs out of events and turns idle, then ends it.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    // Read directly: the Enabled helper would run a pass of its own and make the check pointless.
    EXPECT_TRUE(del->isEnabled());
}

// Fills the result list by hand in the shape the locate command reads: a heading without data, and
// a hit that carries its topic and its text range under Qt::UserRole. Only a line of the second
// sort can be located.
TEST_F(Actions, SearchResultsClearAndLocate)
{
    OpenSample();
    const QString a = TopicByCaption("Getting started"), b = TopicByCaption("Glossary");
    FocusTopic(a);
    QListWidget* list = winMain->lbFindResults;
    EXPECT_FALSE(Enabled("actnSearchClearResults"));
    list->addItem("Results for \"the\"");
    auto* line = new QListWidgetItem("Glossary: the");
    line->setData(Qt::UserRole, QVariantMap{{"NodeId", b}, {"NodeCaption", "Glossary"}, {"SelStart", 12}, {"SelLength", 3}});
    list->addItem(line);
    list->setCurrentRow(0);
    EXPECT_TRUE(Enabled("actnSearchClearResults"));
    EXPECT_FALSE(Enabled("actnSearchLocate")) << "the heading";
    list->setCurrentRow(1);
    Trigger("actnSearchLocate");
    EXPECT_EQ(MlrUI->GetCurrentTopic(), b);
    // The stand-in editor doesn't announce itself ready: the range waits for it.
    EXPECT_EQ(MlrUI->NextSelectionStart(), 12);
    EXPECT_EQ(MlrUI->NextSelectionLength(), 3);
    Trigger("actnSearchClearResults");
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(Enabled("actnSearchClearResults"));
}

TEST_F(Actions, NonPrintingCharactersFollowTheAttachedEditor)
{
    OpenSample();
    FocusTopic(TopicByCaption("Glossary"));
    // The topic is current but the focus is in the tree, so no editor is attached and the command
    // has nothing to act on.
    EXPECT_FALSE(Enabled("actnShowSpecialChars"));
    Editor()->editor->setFocus();
    w->Flush();
    // The command has to do two things, which are checked separately: change the attached editor
    // and keep the choice in the settings.
    Trigger("actnShowSpecialChars");
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    EXPECT_TRUE(Editor()->editor->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
    EXPECT_TRUE(settings->GetShowSpecialChars());
    modGeneral->UpdateActions();
    EXPECT_TRUE(modGeneral->FindAction("actnShowSpecialChars")->isChecked());
    // Paste as text in the rich-text control: the clipboard's text only.
    auto* mime = new QMimeData;
    // Both forms of the same words are offered, so the font weight after a paste tells which one
    // was used.
    mime->setText("as plain text");
    mime->setHtml("<b>as plain text</b>");
    QGuiApplication::clipboard()->setMimeData(mime);
    w->Flush();
    Trigger("actnPasteAsText");
    const int at = Editor()->editor->toPlainText().indexOf("as plain text");
    ASSERT_GE(at, 0);
    QTextCursor pasted(Editor()->editor->document());
    // charFormat describes the character before the cursor. At position at that would be the one
    // in front of the pasted text; two further on it is surely inside it.
    pasted.setPosition(at + 2);
    EXPECT_NE(pasted.charFormat().fontWeight(), QFont::Bold) << "not the HTML";
    // Paste special: the ready-made action's dialog, HTML chosen.
    mlr::richactions::TMlrRichActionPanel::Runner() = [](QDialog& d) {
        // Any other dialog gives null here and so a false result, which leaves the paste undone
        // and the check below failing.
        auto* form = dynamic_cast<mlr::richactions::TrvPasteSpecialForm*>(&d);
        return form && form->ChooseFormat("HTML");
    };
    // Pasted at the end, so that the second copy follows the first and lastIndexOf finds it.
    Editor()->editor->moveCursor(QTextCursor::End);
    Trigger("actnPasteSpecial");
    mlr::richactions::TMlrRichActionPanel::Runner() = {};
    pasted.setPosition(Editor()->editor->toPlainText().lastIndexOf("as plain text") + 2);
    EXPECT_EQ(pasted.charFormat().fontWeight(), QFont::Bold) << "the HTML";
    Trigger("actnShowSpecialChars");
    EXPECT_FALSE(Editor()->editor->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
    EXPECT_FALSE(settings->GetShowSpecialChars());
    modGeneral->UpdateActions();
    EXPECT_FALSE(modGeneral->FindAction("actnShowSpecialChars")->isChecked());
}

TEST_F(Actions, OpenersAndGenerationWaitForTheirPartsAndRunInOneSuspension)
{
    OpenSample();
    FocusTopic(TopicByCaption("Glossary"));
    EXPECT_FALSE(Enabled("actnOptions"));
    int opened = 0;
    // An opener makes its command available, and setting an empty one, as done further down, takes
    // it away again.
    modGeneral->SetWindowOpener("actnOptions", [&] { ++opened; });
    Trigger("actnOptions");
    EXPECT_EQ(opened, 1);
    modGeneral->SetWindowOpener("actnAnalyze", [&] { opened += 10; });
    Trigger("actnTopicStats"); // runs "Analyze project"
    // 1 from the options opener and 10 from the analysis opener, so the sum tells which ones ran
    // and that each ran once.
    EXPECT_EQ(opened, 11);
    modGeneral->SetWindowOpener("actnOptions", {});
    EXPECT_FALSE(Enabled("actnOptions"));

    EXPECT_FALSE(Enabled("actnGenerateHtmlDoc"));
    QStringList kinds;
    bool suspended = false;
    // The generate commands depend on this window: they were off before it was created and are off
    // again after its reset at the end.
    auto window = std::make_unique<GenerateWindowStandIn>();
    window->quickGenerate = [&](const TMlrGeneratorBase::TMlrGeneratorClass& aClass, const QString& aTemplate) {
        ASSERT_TRUE(aClass);
        kinds << aClass()->Kind();
        EXPECT_TRUE(aTemplate.isEmpty());
        // Noted while the generation is running, because by the time Trigger returns the controls
        // have to be resumed.
        suspended = modDataConnection->GetTable("tbl_topics")->ControlsDisabled();
        // The first command, html, has left one entry and returns normally; the second, qthelp,
        // makes it two and throws, to show that a failure also ends the suspension.
        if (kinds.size() == 2)
            throw std::runtime_error("The generation failed on purpose");
    };
    Trigger("actnGenerateHtmlDoc");
    EXPECT_TRUE(suspended);
    Trigger("actnGenerateQtHelp");
    EXPECT_EQ(kinds, (QStringList{"html", "qthelp"}));
    EXPECT_EQ(w->Errors().last(), "The generation failed on purpose");
    EXPECT_FALSE(modDataConnection->GetTable("tbl_topics")->ControlsDisabled()) << "resumed after the failure";
    window.reset();
    EXPECT_FALSE(Enabled("actnGenerateHtmlDoc"));
}

TEST_F(Actions, TheTreesShowTheModulesPictures)
{
    // Emptied first, so that a valid function afterwards can only have come from _DoFinishLoading.
    winMain->Trees()->NodeIcon = {};
    modGeneral->_DoFinishLoading();
    ASSERT_TRUE(winMain->Trees()->NodeIcon);
    OpenSample();
    FocusTopic(TopicByCaption("Getting started"));
    // The keyword panel is brought up and the trees are opened out so that their pictures can be
    // seen in the saved image. Nothing here compares that image; the check is the one on the
    // keyword icon.
    winMain->pnlKeywords->Activate();
    winMain->Trees()->tvLibrary->expandAll();
    winMain->Trees()->tvKeywords->expandAll();
    w->Flush();
    const QIcon keyword = winMain->Trees()->NodeIcon(TMlrContentTree::Keywords, 0);
    EXPECT_EQ(keyword.pixmap(16, 16).toImage(), modGeneral->ilKeywordIcons.Pixmap(0).toImage());
    mlrtest::SaveArtifact(winMain->grab().toImage(), "main_window_pictures");
}

TEST(ActionsWithTheTopicEditor, AModalWindowRunsTheRealFramesExitProcessingFirst)
{
    QTemporaryDir dir;
    // Set before the world is built, so that it is already in place when the real frame is
    // created.
    qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    ShellWorld w(true, [] { frmTopicEditor = CreateTopicEditorFrame(); });
    winMain->resize(1200, 760);
    QApplication::setActiveWindow(winMain);
    const QString file = SampleCopy(dir.path());
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(w.Open(file));
    const QString topic = TopicByCaption("Glossary");
    auto* toc = winMain->Trees()->tvToc;
    toc->setFocus();
    toc->setCurrentIndex(winMain->Trees()->Model(TMlrContentTree::Toc)->IndexOfId(topic));
    ShellWorld::Flush();
    // A checked cast, unlike the one in Editor, so a factory that returns another frame fails here
    // with a clear message.
    auto* frame = dynamic_cast<TfrmTopicEditor*>(frmTopicEditor);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(winMain->CurrentFrame(), frame);
    frame->rvTopicContent->setFocus();
    ShellWorld::Flush();
    EXPECT_EQ(modGeneral->AttachedEditor(), frame->rvTopicContent);
    modGeneral->UpdateActions();
    EXPECT_TRUE(modGeneral->FindAction("actnInsertCondition")->isEnabled()) << "an editor is attached";
    frame->rvTopicContent->moveCursor(QTextCursor::End);
    QTest::keyClicks(frame->rvTopicContent, "typed into the real editor");
    QDialog dialog(winMain);
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    dialog.exec();
    EXPECT_TRUE(ContentText(topic).contains("typed into the real editor"));
    EXPECT_EQ(modGeneral->AttachedEditor(), nullptr) << "detached on exit";

    // The frame's open dialog is the module's shared one, whose own settings come back.
    modGeneral->OpenDialog.Filter = "Manulore project (*.mlr)|*.mlr";
    // Values that differ from those asked for below, so that the check at the end can tell
    // restored settings from leftover ones.
    modGeneral->OpenDialog.FilterIndex = 1;
    QString shownFilter;
    // Stands in for the user: it notes the filter the dialog opens with, picks the project file
    // and accepts.
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        shownFilter = d.selectedNameFilter();
        d.selectFile(file);
        return true;
    };
    // The filter index counts from 1: "Text" is 1 and "Rich text" is 2, so the dialog has to open
    // with "Rich text (*.rtf)".
    const QString chosen = MakeMainWindowTopicEditorHost()->ExecuteOpenDialog("rtf", "Text|*.txt|Rich text|*.rtf", 2);
    mlr::forms::TMlrFileDialog::Runner() = {};
    EXPECT_EQ(shownFilter, "Rich text (*.rtf)");
    EXPECT_EQ(chosen, file);
    EXPECT_EQ(modGeneral->OpenDialog.Filter, "Manulore project (*.mlr)|*.mlr");
    EXPECT_EQ(modGeneral->OpenDialog.FilterIndex, 1);
    // The variable belongs to the whole process, so it is removed again for the tests that run
    // after this one.
    qunsetenv("MLR_PROGRAM_FOLDER");
}
