// The find and replace window the global object loader makes, on the real topic editor
// frame with a copy of the sample project opened through the real server library: Find
// Next, Replace and Replace All in each scope, clicked with the event loop running between
// the clicks as it runs for a user (the editor's reloads and the trees' refreshes happen
// then), and Ctrl+H and Ctrl+F opening the window.
#include "DialogsWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/editor/dialogs/TwinFindAndReplace.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/EditControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>

using namespace dialogstest;

namespace findwindowtest {

// Three topics at the end of the table of contents, in this order. In "Quokka A" the
// matches of "quokka" (any case) start at 2, 19, 35 and 53; its second paragraph is
// 15..47 and the document ends at 60.
const QStringList kTextA = {"A quokka hops.", "Two quokkas and one Quokka here.", "Last quokka."};
const QStringList kTextB = {"Nothing to see."};
const QStringList kTextC = {"Far away, a quokka."}; // the match at 12

using Scope = TwinFindAndReplace::TScope;

// Where a Find Next or Replace left the editor: the topic ('A', 'B', 'C' or '?') and the
// selection's start.
struct Stop {
    char topic;
    int start;
    bool operator==(const Stop&) const = default;
};

void PrintTo(const Stop& s, std::ostream* os) { *os << s.topic << '@' << s.start; }

const QString kFinished = QStringLiteral("Manulore has finished searching the project.");

} // namespace findwindowtest

using namespace findwindowtest;

class FindWindow : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        a = AddTopic("Quokka A");
        b = AddTopic("Quokka B");
        c = AddTopic("Quokka C");
        ASSERT_TRUE(winFindAndReplace) << "made by the global object loader";
        ASSERT_TRUE(world->frame);
    }

    QString AddTopic(const char* aCaption)
    {
        const QString id = MlrTopics->CreateTopic();
        MlrTopics->SetTopicCaption(id, aCaption);
        world->w->Flush();
        return id;
    }

    static void Store(const QString& aTopicId, const QStringList& aParagraphs)
    {
        mlr::richtext::MlrRichEdit* e = mlrtest::NewEditControl();
        QTextCursor cursor(&e->Document());
        for (int i = 0; i < aParagraphs.size(); ++i) {
            if (i)
                cursor.insertBlock();
            cursor.insertText(aParagraphs[i]);
        }
        MlrEditor->SetAsTopicContent(e, aTopicId);
        delete e;
    }

    // The topic's content as the project holds it (the pending copy of an edited one).
    static QString StoredText(const QString& aTopicId)
    {
        mlr::richtext::MlrRichEdit* e = mlrtest::NewEditControl();
        MlrEditor->InsertTopicContent(e, aTopicId);
        const QString text = e->Document().toPlainText();
        delete e;
        return text;
    }

    TMlrRichViewEdit* Editor() const { return world->frame->CurrentRichEdit(); }

    // The three topics as they were made, "Quokka A" shown with the selection start..end
    // (the caret at start when they are equal), and the window set for the search.
    void Begin(Scope aScope, int aStart, int anEnd, bool isForward, const QString& aReplacement = {})
    {
        winFindAndReplace->close();
        world->Select(b); // what the editor holds of A goes to the project first, then is undone
        Store(a, kTextA);
        Store(b, kTextB);
        Store(c, kTextC);
        world->Select(a);
        TMlrRichViewEdit* rv = Editor();
        ASSERT_TRUE(rv);
        ASSERT_EQ(rv->Document().toPlainText(), kTextA.join('\n'));
        QTextCursor cursor = rv->textCursor();
        cursor.setPosition(aStart);
        cursor.setPosition(anEnd, QTextCursor::KeepAnchor);
        rv->setTextCursor(cursor);

        TwinFindAndReplace& w = *winFindAndReplace;
        w.Open(false);
        world->w->Flush();
        w.edFind->setPlainText("quokka");
        w.edReplace->setPlainText(aReplacement);
        w.cbSearchForward->setChecked(isForward);
        QRadioButton* scope = aScope == Scope::Selection       ? w.rbSelection
                              : aScope == Scope::EntireProject ? w.rbEntireProject
                                                               : w.rbCurrentDocument;
        scope->setChecked(true);
        ASSERT_EQ(w.Scope(), aScope);
        messages.clear();
    }

    // A click of the button, then the messages a user's event loop would run before the next.
    void Click(QPushButton* aButton)
    {
        QTest::mouseClick(aButton, Qt::LeftButton);
        world->w->Flush();
    }

    Stop Where() const
    {
        const QString topic = MlrUI->GetCurrentTopic();
        const char name = topic == a ? 'A' : topic == b ? 'B' : topic == c ? 'C' : '?';
        return {name, Editor() ? Editor()->textCursor().selectionStart() : -1};
    }
    QString Selected() const { return Editor() ? Editor()->textCursor().selectedText() : QString(); }

    QString a, b, c;
};

TEST_F(FindWindow, FindNextSelectsEachMatchInTurnThenFinishes)
{
    struct Case {
        const char* name;
        Scope scope;
        int start, end; // the selection the search starts from
        bool forward;
        std::vector<Stop> stops;
    };
    const std::vector<Case> cases = {
        {"current document", Scope::CurrentDocument, 0, 0, true, {{'A', 2}, {'A', 19}, {'A', 35}, {'A', 53}}},
        {"current document, backward from the end", Scope::CurrentDocument, 60, 60, false,
         {{'A', 53}, {'A', 35}, {'A', 19}, {'A', 2}}},
        {"current document, from a selection that isn't a match", Scope::CurrentDocument, 15, 30, true, {{'A', 35}, {'A', 53}}},
        {"selection of the second paragraph", Scope::Selection, 15, 47, true, {{'A', 19}, {'A', 35}}},
        {"selection of the second paragraph, backward", Scope::Selection, 15, 47, false, {{'A', 35}, {'A', 19}}},
        {"selection cutting the first and the last match", Scope::Selection, 3, 40, true, {{'A', 19}}},
        {"selection cutting them, backward", Scope::Selection, 3, 40, false, {{'A', 19}}},
        {"entire project", Scope::EntireProject, 0, 0, true, {{'A', 2}, {'A', 19}, {'A', 35}, {'A', 53}, {'C', 12}}},
    };
    TwinFindAndReplace& w = *winFindAndReplace;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Begin(k.scope, k.start, k.end, k.forward);
        for (const Stop& stop : k.stops) {
            Click(w.btnFindNext);
            EXPECT_EQ(Where(), stop);
            EXPECT_EQ(Selected().toLower(), "quokka");
            EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        }
        Click(w.btnFindNext);
        EXPECT_EQ(messages, QStringList{kFinished});
        EXPECT_EQ(Where(), k.stops.back()) << "the last match stays selected";
        EXPECT_EQ(Selected().toLower(), "quokka");
    }

    // A new selection is a new stretch to search; the old one is forgotten.
    Begin(Scope::Selection, 15, 47, true);
    Click(w.btnFindNext);
    EXPECT_EQ(Where(), (Stop{'A', 19}));
    QTextCursor third = Editor()->textCursor();
    third.setPosition(48);
    third.setPosition(60, QTextCursor::KeepAnchor);
    Editor()->setTextCursor(third);
    Click(w.btnFindNext);
    EXPECT_EQ(Where(), (Stop{'A', 53}));
    Shot(w, "find-window-selection-scope");
    Click(w.btnFindNext);
    EXPECT_EQ(messages, QStringList{kFinished});

    // Nothing selected: nothing to search in.
    Begin(Scope::Selection, 5, 5, true);
    Click(w.btnFindNext);
    EXPECT_EQ(messages, QStringList{"No text is selected in the topic. Select the text to search in, or choose another scope."});
    EXPECT_EQ(Where(), (Stop{'A', 5}));
    EXPECT_TRUE(Selected().isEmpty());
}

TEST_F(FindWindow, ReplaceReplacesTheMatchSelectedAndMovesOn)
{
    struct Case {
        const char* name;
        Scope scope;
        int start, end;
        QString with;
        std::vector<Stop> stops; // after each click of Replace but the last, which finds nothing more
        QString textA, textC;
    };
    const QString c0 = kTextC.join('\n');
    const std::vector<Case> cases = {
        {"current document", Scope::CurrentDocument, 0, 0, "wombat", {{'A', 2}, {'A', 19}, {'A', 35}, {'A', 53}},
         "A wombat hops.\nTwo wombats and one wombat here.\nLast wombat.", c0},
        // The selection made by hand is no match: Replace searches from it and keeps it.
        {"current document, from a selection that isn't a match", Scope::CurrentDocument, 0, 14, "wombat",
         {{'A', 19}, {'A', 35}, {'A', 53}}, "A quokka hops.\nTwo wombats and one wombat here.\nLast wombat.", c0},
        // Each longer replacement moves the stretch's end on: the second match lies past
        // where the paragraph ended before.
        {"selection, a longer text", Scope::Selection, 15, 47, "eastern grey kangaroo", {{'A', 19}, {'A', 50}},
         "A quokka hops.\nTwo eastern grey kangaroos and one eastern grey kangaroo here.\nLast quokka.", c0},
        // And each removal moves it back: the last paragraph's match comes within the old end.
        {"selection, nothing", Scope::Selection, 15, 47, "", {{'A', 19}, {'A', 29}},
         "A quokka hops.\nTwo s and one  here.\nLast quokka.", c0},
        {"entire project", Scope::EntireProject, 0, 0, "wombat", {{'A', 2}, {'A', 19}, {'A', 35}, {'A', 53}, {'C', 12}},
         "A wombat hops.\nTwo wombats and one wombat here.\nLast wombat.", "Far away, a wombat."},
    };
    TwinFindAndReplace& w = *winFindAndReplace;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Begin(k.scope, k.start, k.end, true, k.with);
        for (const Stop& stop : k.stops) {
            Click(w.btnReplace);
            EXPECT_EQ(Where(), stop);
            EXPECT_EQ(Selected().toLower(), "quokka");
        }
        Click(w.btnReplace);
        EXPECT_TRUE(Selected().isEmpty()) << "the last match replaced, nothing more found";
        EXPECT_TRUE(messages.isEmpty()) << "Replace says nothing: " << messages.join('|').toStdString();
        Click(w.btnFindNext);
        EXPECT_EQ(messages, QStringList{kFinished});
        EXPECT_EQ(Where().topic, k.stops.back().topic);
        EXPECT_EQ(Editor()->Document().toPlainText(), k.stops.back().topic == 'C' ? k.textC : k.textA);
        world->Select(b); // the editor's document goes to the project
        EXPECT_EQ(StoredText(a), k.textA);
        EXPECT_EQ(StoredText(b), kTextB.join('\n'));
        EXPECT_EQ(StoredText(c), k.textC);
    }
}

TEST_F(FindWindow, ReplaceAllReplacesEveryMatchOfTheScopeAndReloadsTheEditor)
{
    struct Case {
        const char* name;
        Scope scope;
        int start, end;
        int results;
        QString textA, textC;
    };
    const std::vector<Case> cases = {
        {"current document", Scope::CurrentDocument, 0, 0, 4, "A roo hops.\nTwo roos and one roo here.\nLast roo.", kTextC.join('\n')},
        {"selection", Scope::Selection, 15, 47, 2, "A quokka hops.\nTwo roos and one roo here.\nLast quokka.", kTextC.join('\n')},
        {"selection cutting the first and the last match", Scope::Selection, 3, 40, 1,
         "A quokka hops.\nTwo roos and one Quokka here.\nLast quokka.", kTextC.join('\n')},
        {"entire project", Scope::EntireProject, 0, 0, 5, "A roo hops.\nTwo roos and one roo here.\nLast roo.", "Far away, a roo."},
    };
    TwinFindAndReplace& w = *winFindAndReplace;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Begin(k.scope, k.start, k.end, true, "roo");
        Click(w.btnReplaceAll);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_FALSE(w.isVisible()) << "the window closes";
        ASSERT_GE(winMain->lbFindResults->count(), 1);
        EXPECT_EQ(winMain->lbFindResults->item(0)->text(), QStringLiteral("Search results: %1 items found...").arg(k.results));
        EXPECT_EQ(Where().topic, 'A');
        EXPECT_EQ(Editor()->Document().toPlainText(), k.textA) << "the editor shows what was stored";
        EXPECT_EQ(StoredText(a), k.textA);
        EXPECT_EQ(StoredText(b), kTextB.join('\n'));
        EXPECT_EQ(StoredText(c), k.textC);
    }
}

TEST_F(FindWindow, CtrlHOpensTheWindowToReplaceAndCtrlFToFind)
{
    world->Select(a);
    QApplication::setActiveWindow(winMain);
    Editor()->setFocus();
    modGeneral->UpdateActions();
    QAction* replace = modGeneral->SearchReplaceShortcut;
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->shortcut().toString(QKeySequence::PortableText), "Ctrl+H");
    EXPECT_TRUE(replace->isEnabled()) << "as find and replace, with a project open";
    TwinFindAndReplace& w = *winFindAndReplace;
    w.close();
    w.edFind->clear();

    struct Case {
        const char* name;
        Qt::Key key;
        QString findText;
        bool replaceDefault;
        QPlainTextEdit* TwinFindAndReplace::*focus;
    };
    const Case cases[] = {
        {"Ctrl+H with no text to find yet", Qt::Key_H, "", true, &TwinFindAndReplace::edFind},
        {"Ctrl+H with a text to find", Qt::Key_H, "quokka", true, &TwinFindAndReplace::edReplace},
        {"Ctrl+F", Qt::Key_F, "quokka", false, &TwinFindAndReplace::edFind},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w.close();
        w.edFind->setPlainText(k.findText);
        w.pcReplace->setCurrentIndex(1);
        QApplication::setActiveWindow(winMain);
        Editor()->setFocus();
        const QString before = Editor()->Document().toPlainText();
        QTest::keyClick(Editor(), k.key, Qt::ControlModifier); // typed while writing the topic
        world->w->Flush();
        EXPECT_EQ(Editor()->Document().toPlainText(), before) << "the keys type nothing";
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.pcReplace->currentIndex(), 0) << "the replace text's page";
        EXPECT_EQ(w.btnReplace->isDefault(), k.replaceDefault);
        EXPECT_EQ(w.btnFindNext->isDefault(), !k.replaceDefault);
        EXPECT_EQ(w.focusWidget(), static_cast<QWidget*>(w.*k.focus));
    }
    w.close();
    world->w->Close();
    modGeneral->UpdateActions();
    EXPECT_FALSE(replace->isEnabled()) << "no project, nothing to replace";
}
