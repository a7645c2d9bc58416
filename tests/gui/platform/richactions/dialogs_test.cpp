// The dialogs of the actions, with a screenshot of each, and the translated texts.
#include "RichActionsWorld.h"
#include "tests/support/TestArtifacts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace richactionstest {
namespace {

// Runs actions of the panel with the answers to their dialogs prepared in advance, then looks at
// what the dialogs showed and at what the document holds afterwards. An answer has to be set up
// before the action runs, because the callback works on the form while the action is still under
// way. The language test opens no dialog and reads the actions' texts directly.
class Dialogs : public RichActionsWorld {};

TEST_F(Dialogs, AnchorsDialogAsTheProgramNamesIt)
{
    // The program's hook renames the bookmark dialog's texts whenever it is made.
    panel->OnCreateForm = [](QDialog& form, const QString& kind) {
        // The hook is told the kind of the form it gets, and has to leave for other kinds before
        // the cast, since a dynamic_cast to a reference throws std::bad_cast on another class.
        if (kind != QLatin1String("Bookmarks"))
            return;
        auto& f = dynamic_cast<TrvBookmarksForm&>(form);
        f.setWindowTitle(QStringLiteral("Anchors"));
        f.lblName->setText(QStringLiteral("Anchor name") + QStringLiteral(":"));
    };
    Type({QStringLiteral("First paragraph"), QStringLiteral("Second paragraph")});
    CaretAt(3);
    QString title, label;
    Answering<TrvBookmarksForm>("richactions_anchors", [&](TrvBookmarksForm& f) {
        title = f.windowTitle();
        label = f.lblName->text();
        EXPECT_TRUE(f.font().families().contains(QStringLiteral("Tahoma")));
        EXPECT_TRUE(f.AddBookmark(QStringLiteral("details")));
        EXPECT_FALSE(f.AddBookmark(QStringLiteral("details"))) << "a taken name";
        EXPECT_EQ(f.lstBookmarks->count(), 1);
    });
    Run("TrvActionBookmarks");
    EXPECT_EQ(title, QStringLiteral("Anchors"));
    EXPECT_EQ(label, QStringLiteral("Anchor name:"));
    // Go to, then delete.
    CaretAt(edit->Document().toPlainText().size());
    Answering<TrvBookmarksForm>("richactions_anchors_listed", [&](TrvBookmarksForm& f) {
        EXPECT_EQ(f.Names(), QStringList{QStringLiteral("details")});
        f.GoToBookmark(QStringLiteral("details"));
    });
    Run("TrvActionBookmarks");
    // The bookmark was made with the caret at 3, and the caret then went to the end at 32 (15 + 1
    // + 16 characters), so a position below 4 shows that the jump took place.
    EXPECT_LT(edit->textCursor().position(), 4);
    Answering<TrvBookmarksForm>("richactions_anchors_deleted", [&](TrvBookmarksForm& f) {
        f.DeleteBookmark(QStringLiteral("details"));
        EXPECT_TRUE(f.Names().isEmpty());
    });
    Run("TrvActionBookmarks");
}

TEST_F(Dialogs, InsertTableDialog)
{
    Answering<TrvInsertTableForm>("richactions_insert_table", [](TrvInsertTableForm& f) {
        f.seRows->setValue(4);
        f.seColumns->setValue(3);
    });
    Run("TrvActionInsertTable");
    QTextTable* t = edit->textCursor().currentTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 4);
    EXPECT_EQ(t->columns(), 3);
    // Cancelled: nothing inserted.
    CaretAt(edit->Document().characterCount() - 1);
    // The caret now stands on the last valid position: characterCount() includes the closing
    // paragraph separator, hence the minus one there. Comparing whole streams also notices changes
    // that leave the text alone.
    const QByteArray before = edit->SaveToStream();
    Answering<TrvInsertTableForm>("richactions_insert_table_cancel", [](TrvInsertTableForm&) {}, false);
    Run("TrvActionInsertTable");
    EXPECT_EQ(edit->SaveToStream(), before);
}

TEST_F(Dialogs, GermanAndFrenchTextsAndBackToEnglish)
{
    EXPECT_EQ(A("TrvActionFontBold")->text(), QStringLiteral("&Bold"));
    // The action is looked up again after each switch, and the way back to English shows that no
    // text depends on the language that was set before it.
    panel->SetLanguage(RichActionLanguage::German);
    EXPECT_EQ(A("TrvActionFontBold")->text(), QStringLiteral("&Fett"));
    EXPECT_EQ(A("TrvActionUndo")->text(), QStringLiteral("&Rückgängig"));
    panel->SetLanguage(RichActionLanguage::French);
    EXPECT_EQ(A("TrvActionFontBold")->text(), QStringLiteral("&Gras"));
    panel->SetLanguage(RichActionLanguage::English);
    EXPECT_EQ(A("TrvActionFontBold")->text(), QStringLiteral("&Bold"));
}

} // namespace
} // namespace richactionstest
