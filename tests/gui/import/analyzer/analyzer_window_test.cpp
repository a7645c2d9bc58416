// The project analyzer window and the merge dialog in the main window, headless through
// QTest, on a copy of the sample project opened through the real project server library,
// with a link to a deleted topic, an unused picture, a misspelled word, byte-identical
// pictures and a build whose template has a picture setting. The saved file is read back
// with the sqlite3 shell; screenshots of the six pages and the dialog go to the artefacts.
#include "app/startup/MlrImportHost.h"
#include "tests/gui/shell/ActionModuleRoles.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "gui/import/TMlrAnalyzerChart.h"
#include "libs/import/TMlrAnalyzerModifiers.h"
#include "gui/import/TwinAnalyzer.h"
#include "gui/import/TwinAnalyzerMerge.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TmodGeneral.h"
#include "tests/gui/shell/editorframe/FrameWorld.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/content/TMlrTemplates.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/EditControls.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

using namespace mlr::richtext;

namespace {

// Encodes the picture in memory as PNG, with the buffer writing straight into the returned array.
// PNG is lossless, and two equal images encoded here give equal bytes. The tests rely on that when
// they need items that count as byte-identical.
QByteArray Png(const QImage& anImage)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    anImage.save(&buffer, "PNG");
    return bytes;
}

// One plain colour in a square. Colour and size alone decide the bytes that Png makes of it: two
// calls with Qt::blue and the default size give identical pictures, while yellow at size 5 matches
// none of the others.
QImage Filled(QColor aColour, int aSize = 8)
{
    QImage image(aSize, aSize, QImage::Format_RGB32);
    image.fill(aColour);
    return image;
}

// Each test gets a fresh project folder and main window from the members below, and builds its own
// topics, pictures and builds on top of the sample. The helpers change the open project in memory,
// so a test has to save before it reads anything back with Sql.
class AnalyzerWindow : public mlrtest::RealLibraryTest {
protected:
    AnalyzerWindow() : fw(dir.path())
    {
        // A constructor can't end the test, so it only stops its own setup here. That is why each
        // test starts with ASSERT_TRUE(fw.ok).
        if (!fw.ok)
            return;
        // A user template of the web kind with a picture setting.
        QDir().mkpath(dir.filePath(QStringLiteral("templates/html/logosite")));
        QFile info(dir.filePath(QStringLiteral("templates/html/logosite/template.info")));
        info.open(QIODevice::WriteOnly);
        // The name given here is what AddBuild passes as the template, not the folder's name. The
        // section [var_logo] declares the setting that AddBuild fills under the key "logo", and
        // its kind libpicture makes the value a reference to a library item.
        info.write("[config]\nname=Logo site\nextension=htm\n[var_logo]\nname=Logo\nkind=libpicture\n");
        info.close();
        // The path has to be set before the list is refreshed, or the refresh would not find the
        // new template.
        mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>()->SetTemplatesUserPath(dir.filePath(QStringLiteral("templates")));
        MlrTemplates->UpdateTemplateList();
    }
    // The window is held in a global, so it would outlive the test. It is deleted here, before the
    // members go, while the main window and project it works on still exist. Deleting is harmless
    // when a test never opened it.
    ~AnalyzerWindow() override { delete winAnalyzer; }

    // Makes an embedded picture item and returns its id, which is how topics and builds refer to
    // it. The caption plays no part in the comparison of contents, so pictures with different
    // captions can still be identical.
    QString AddPicture(const QString& aCaption, const QImage& anImage)
    {
        const QString id = MlrLibraryItems->CreateItem();
        MlrLibraryItems->SetItemKind(id, likPicture);
        MlrLibraryItems->SetItemSource(id, lisEmbedded);
        MlrLibraryItems->SetItemCaption(id, aCaption);
        MlrLibraryItems->SetItemExtension(id, QStringLiteral("png"));
        MlrLibraryItems->SetItemContent(id, Png(anImage));
        return id;
    }
    // A topic under the project topic with the items, each its own paragraph when asked.
    QString AddTopic(const QString& aCaption, const std::vector<RichItem>& anItems)
    {
        const QString id = MlrTopics->CreateTopic();
        MlrTopics->SetTopicCaption(id, aCaption);
        // The content is produced by a real editor control and its own stream format, so the
        // analysis reads topics of the same form as those a user writes.
        MlrRichEdit* editor = mlrtest::NewEditControl();
        for (const RichItem& item : anItems) {
            QTextCursor c(&editor->Document());
            // A new cursor goes to the end for each item, which keeps the items in the order of
            // the list.
            c.movePosition(QTextCursor::End);
            // The first item never opens a paragraph, because the empty document already has one.
            // Otherwise each topic would begin with a blank line.
            InsertItem(editor->Style(), c, item, item.newParagraph && !editor->Document().isEmpty());
        }
        MlrTopics->SetTopicContent(id, editor->SaveToStream());
        // The control belongs to this helper and isn't needed once its content has been streamed.
        delete editor;
        return id;
    }
    static RichItem Run(const QString& aText, bool aNewParagraph = true)
    {
        RichItem r;
        r.text = aText;
        r.newParagraph = aNewParagraph;
        return r;
    }
    // The item's name carries the library item's id. The merge rewrites that name, and
    // AsANewUserWouldTryIt reads it back from the editor to see which picture is shown.
    static RichItem Picture(const QString& anId)
    {
        RichItem p;
        p.kind = RichItemKind::Picture;
        p.styleNo = kPictureStyleNo;
        p.name = anId;
        p.newParagraph = true;
        return p;
    }
    // Gives a picture a place outside the topics: the build's "logo" value holds the item's id.
    // The analyzer lists it as one more place, and a merge has to change it too.
    QString AddBuild(const QString& aName, const QString& aLogo)
    {
        const QString build = MlrBuilds->CreateBuild();
        MlrBuilds->SetBuildName(build, aName);
        MlrBuilds->SetBuildKind(build, QStringLiteral("html"));
        MlrBuilds->SetBuildTemplate(build, QStringLiteral("Logo site"));
        MlrBuildsMeta->SetItemMetaStringValue(build, QStringLiteral("logo"), aLogo);
        return build;
    }
    // Can be called again after the window was closed, as the merge test does to get a second
    // analysis. The expectation doesn't stop the test, since a function that returns a reference
    // can't use the ASSERT macros.
    TwinAnalyzer& Window()
    {
        // As the program opens it, with the start-up's host.
        modGeneral->ExecuteAction(modGeneral->Action(QStringLiteral("actnAnalyze")));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(winAnalyzer.data()));
        return *winAnalyzer;
    }
    // The displayed text of one column for the top-level rows, in the grid's present order. A
    // filter in force shortens the result, and child rows such as a keyword's topics aren't
    // included.
    static QStringList Column(QTreeView* aView, int aColumn)
    {
        QStringList out;
        for (int r = 0; r < aView->model()->rowCount(); ++r)
            out << aView->model()->index(r, aColumn).data().toString();
        return out;
    }
    // The first top-level row whose text matches exactly, or -1. An item used in three places has
    // three rows, and the topmost is returned. Row numbers are valid only until the next filter or
    // analysis, so look them up afresh after either.
    static int RowOf(QTreeView* aView, int aColumn, const QString& aText)
    {
        for (int r = 0; r < aView->model()->rowCount(); ++r)
            if (aView->model()->index(r, aColumn).data().toString() == aText)
                return r;
        return -1;
    }
    // Replaces the selection with the given rows. Whole rows are selected, because selectedRows()
    // reports a row only when all its columns are selected.
    static void SelectRows(QTreeView* aView, const std::vector<int>& aRows)
    {
        aView->selectionModel()->clearSelection();
        for (int r : aRows)
            aView->selectionModel()->select(aView->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The first row becomes the focused one without touching the selection. With rows 4 and 7,
        // both stay selected and 4 is current; setting the current index through the view would
        // leave only one row selected.
        if (!aRows.empty())
            aView->selectionModel()->setCurrentIndex(aView->model()->index(aRows.front(), 0), QItemSelectionModel::NoUpdate);
    }
    // The notifications in reverse of the order in which the service hands them over, so that
    // last() is the newest. A service list of third, second, first comes out as first, second,
    // third.
    QStringList Messages() const
    {
        QStringList out;
        for (const auto& n : mlr::di::GlobalContainer().Resolve<IMlrCliServiceUserNotification>()->GetPastNotifications())
            out.prepend(n.Msg);
        return out;
    }
    void Shot(QWidget* aWidget, const char* aName) { mlrtest::SaveArtifact(aWidget->grab().toImage(), QLatin1String(aName)); }
    // Reads the project file on disk, not the open project. Changes that haven't been saved don't
    // show up here.
    QString Sql(const QString& aStatement) { return mlrtest::SqliteShell(fw.file, aStatement); }

    // Must stay declared before fw, which is built from its path. Members are destroyed in reverse
    // order, so the project goes before its folder is removed.
    QTemporaryDir dir;
    frametest::FrameWorld fw;
};

// One long pass in which later steps use what earlier ones left behind: the filters are cleared
// before rows are looked up, and the second analysis is compared with the first. A step moved or
// inserted has to leave the grids unfiltered.
TEST_F(AnalyzerWindow, EveryPageOfTheSampleProject)
{
    ASSERT_TRUE(fw.ok);
    // Created only for its id, which the link below needs. It is deleted once the topic with the
    // link exists, and that leaves the link pointing nowhere.
    const QString gone = AddTopic(QStringLiteral("Soon gone"), {Run(QStringLiteral("x"))});
    RichItem link;
    link.text = QStringLiteral("dead link");
    link.linkTarget = QStringLiteral("topiclink,%1,,").arg(gone);
    link.newParagraph = true;
    const QString shared = AddPicture(QStringLiteral("Shared picture"), Filled(Qt::green));
    // Two items with the same bytes but different ids, each used in one topic. They are the pair
    // that the similar-items step must find, without the green picture.
    const QString same1 = AddPicture(QStringLiteral("Same one"), Filled(Qt::blue));
    const QString same2 = AddPicture(QStringLiteral("Same two"), Filled(Qt::blue));
    // Not put into any topic or build, so it must appear under the unused filter.
    const QString unused = AddPicture(QStringLiteral("Nobody's picture"), Filled(Qt::yellow, 5));
    const QString holder = AddTopic(QStringLiteral("Analyzer checks"),
                                    {link, Run(QStringLiteral("Misspeled word here")), Picture(shared), Picture(same1)});
    AddTopic(QStringLiteral("Second holder"), {Picture(shared), Picture(same2)});
    AddBuild(QStringLiteral("Logo build"), shared);
    ASSERT_TRUE(MlrTopics->DeleteTopic(gone));
    // Stored, so that the similar-items rule sees the contents.
    ASSERT_TRUE(fw.w->Save());

    TwinAnalyzer& w = Window();
    // Opening the window doesn't analyse anything: the figures stay at this placeholder until the
    // button is pressed.
    EXPECT_EQ(w.GeneralValue(QStringLiteral("Number of topics :")), QStringLiteral("<unknown>"));
    EXPECT_EQ(w.btnAnalyze->text(), QStringLiteral("Analyze"));
    // The analysis is finished when the click returns, so the results can be checked straight away
    // without waiting.
    QTest::mouseClick(w.btnAnalyze, Qt::LeftButton);
    EXPECT_EQ(w.btnAnalyze->text(), QStringLiteral("Refresh"));
    EXPECT_FALSE(w.ProgressBar->isVisible());
    const int topics = int(MlrTopics->GetTopicList(false).size());
    EXPECT_EQ(w.GeneralValue(QStringLiteral("Number of topics :")), QString::number(topics));
    EXPECT_EQ(int(w.Analyzer().TopicList().size()), topics);
    EXPECT_NE(w.GeneralValue(QStringLiteral("Number of pictures :")).toInt(), 0);
    EXPECT_TRUE(w.ocChart->isEnabled());
    EXPECT_EQ(w.ocChart->VisibleCount(), topics + 1) << "every topic and the project";
    for (int page = 0; page < w.pcPages->count(); ++page) {
        w.pcPages->setCurrentIndex(page);
        // Lets the event loop run briefly so that the page just switched to is laid out and
        // painted before its screenshot.
        QTest::qWait(10);
        Shot(&w, ("analyzer-page-" + std::to_string(page)).c_str());
    }

    // Hyperlinks: the broken link stays under the filter, its action in red.
    const int rowsBefore = w.tvHyperlinks->model()->rowCount();
    w.actnLinkShowBroken->trigger();
    const QStringList broken = Column(w.tvHyperlinks, 1);
    EXPECT_TRUE(broken.contains(QStringLiteral("dead link"))) << broken.join(", ").toStdString();
    // No row without the broken mark may survive the filter, so each remaining row is checked and
    // not just the planted one.
    for (int r = 0; r < w.tvHyperlinks->model()->rowCount(); ++r) {
        EXPECT_EQ(w.tvHyperlinks->model()->index(r, 2).data().toString(), QStringLiteral("<Broken>"));
        EXPECT_EQ(w.tvHyperlinks->model()->index(r, 2).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    }
    w.actnLinkClearFilter->trigger();
    EXPECT_EQ(w.tvHyperlinks->model()->rowCount(), rowsBefore);
    // Focusing a link selects its topic.
    const int dead = RowOf(w.tvHyperlinks, 1, QStringLiteral("dead link"));
    w.tvHyperlinks->setCurrentIndex(w.tvHyperlinks->model()->index(dead, 0));
    fw.w->Flush();
    EXPECT_EQ(winMain->CurrentIdTopic(), holder);

    // Library items: one row per place, the unused filter.
    QStringList ids = Column(w.tvLibraryItems, 0);
    // The three rows are "Analyzer checks", "Second holder" and the "logo" value of "Logo build".
    EXPECT_EQ(ids.count(shared), 3) << "two topics and a build";
    w.actnLibShowUnused->trigger();
    ids = Column(w.tvLibraryItems, 0);
    EXPECT_TRUE(ids.contains(unused));
    // System variables are left out of the unused list even though nothing may refer to them.
    EXPECT_FALSE(Column(w.tvLibraryItems, 1).contains(QStringLiteral("System variable")));
    EXPECT_FALSE(ids.contains(shared));
    w.actnLibClearFilter->trigger();

    // Similar items: exactly the byte-identical pictures.
    const int first = RowOf(w.tvLibraryItems, 0, same1);
    // One row is enough to look for similar items but too few to merge, so exactly one of the two
    // actions is enabled.
    SelectRows(w.tvLibraryItems, {first});
    EXPECT_TRUE(w.actnLibSelectSimilar->isEnabled());
    EXPECT_FALSE(w.actnLibMerge->isEnabled());
    w.actnLibSelectSimilar->trigger();
    QStringList selected;
    // selectedRows() gives the index in the first column, which holds the id. Both lists are
    // sorted, since the order of the two rows in the grid isn't part of the rule.
    for (const QModelIndex& index : w.tvLibraryItems->selectionModel()->selectedRows())
        selected << index.data().toString();
    selected.sort();
    QStringList expected{same1, same2};
    expected.sort();
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(Messages().last(), QStringLiteral("2 similar items have been found and selected."));
    EXPECT_EQ(w.tvLibraryItems->currentIndex().row(), first) << "the focused row stays";

    // Keywords: expanding shows the associated topics, through the posted message.
    const int keywordRow = [&] {
        for (int r = 0; r < w.tvKeywords->model()->rowCount(); ++r)
            if (w.tvKeywords->model()->index(r, 2).data().toInt() > 0)
                return r;
        return -1;
    }();
    ASSERT_GE(keywordRow, 0);
    const QModelIndex keyword = w.tvKeywords->model()->index(keywordRow, 0);
    w.tvKeywords->expand(keyword);
    // The children are filled in by a message posted on expansion, so it has to be delivered
    // before they are counted.
    QCoreApplication::processEvents();
    const int details = w.tvKeywords->model()->rowCount(keyword);
    // The children must agree with the count shown in the row: a keyword that says 2 has two topic
    // rows beneath it.
    EXPECT_EQ(details, w.tvKeywords->model()->index(keywordRow, 2).data().toInt());
    const QString topicOfKeyword = w.tvKeywords->model()->index(0, 0, keyword).data().toString();
    EXPECT_EQ(w.tvKeywords->model()->index(0, 1, keyword).data().toString(), MlrTopics->GetTopicCaption(topicOfKeyword));
    w.tvKeywords->collapse(keyword);
    // After collapsing, a single child row is left, however many topics had been listed.
    EXPECT_EQ(w.tvKeywords->model()->rowCount(keyword), 1) << "the detail is released";

    // Spelling: the word ends up selected in the topic editor.
    const int misspelled = RowOf(w.tvSpelling, 0, QStringLiteral("Misspeled"));
    // On failure this prints the words that were found, which tells a missing word from an empty
    // grid.
    ASSERT_GE(misspelled, 0) << Column(w.tvSpelling, 0).join(", ").toStdString();
    SelectRows(w.tvSpelling, {misspelled});
    w.actnSpellSelect->trigger();
    fw.w->Flush();
    QTest::qWait(50);
    ASSERT_NE(fw.frame->CurrentRichEdit(), nullptr);
    EXPECT_EQ(fw.frame->CurrentRichEdit()->textCursor().selectedText(), QStringLiteral("Misspeled"));

    // A second analysis replaces every grid.
    const int links = w.tvHyperlinks->model()->rowCount(), items = w.tvLibraryItems->model()->rowCount(),
              keywords = w.tvKeywords->model()->rowCount(), words = w.tvSpelling->model()->rowCount();
    QTest::mouseClick(w.btnAnalyze, Qt::LeftButton);
    EXPECT_EQ(w.tvHyperlinks->model()->rowCount(), links);
    EXPECT_EQ(w.tvLibraryItems->model()->rowCount(), items);
    EXPECT_EQ(w.tvKeywords->model()->rowCount(), keywords);
    EXPECT_EQ(w.tvSpelling->model()->rowCount(), words);
    // Hidden, the window forgets its results.
    w.hide();
    EXPECT_EQ(w.GeneralValue(QStringLiteral("Number of topics :")), QStringLiteral("<unknown>"));
    EXPECT_EQ(w.tvLibraryItems->model()->rowCount(), 0);
}

// Merges A and C into B and follows the result through the dialog, the topics awaiting storage, a
// second analysis and the saved file. The three topics cover a mix of both, a source alone and the
// target alone.
TEST_F(AnalyzerWindow, MergingThreePicturesThroughTheDialog)
{
    ASSERT_TRUE(fw.ok);
    const QString a = AddPicture(QStringLiteral("Picture A"), Filled(Qt::red));
    const QString b = AddPicture(QStringLiteral("Picture B"), Filled(Qt::red));
    const QString c = AddPicture(QStringLiteral("Picture C"), Filled(Qt::red));
    const QString t1 = AddTopic(QStringLiteral("Uses A and B"), {Picture(a), Run(QStringLiteral("text")), Picture(b)});
    const QString t2 = AddTopic(QStringLiteral("Uses C"), {Picture(c)});
    const QString t3 = AddTopic(QStringLiteral("Uses B only"), {Picture(b)});
    const QString build = AddBuild(QStringLiteral("Logo build"), a);
    ASSERT_TRUE(fw.w->Save());

    TwinAnalyzer& w = Window();
    QTest::mouseClick(w.btnAnalyze, Qt::LeftButton);
    std::vector<int> rows;
    for (const QString& id : {a, b, c})
        rows.push_back(RowOf(w.tvLibraryItems, 0, id));
    SelectRows(w.tvLibraryItems, rows);
    EXPECT_TRUE(w.actnLibMerge->isEnabled());
    bool dialogSeen = false;
    // Triggering the action blocks in the dialog's own event loop, so the steps inside the dialog
    // are queued beforehand and run from that loop. Queued after the trigger, they would come too
    // late.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TwinAnalyzerMerge*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // An ASSERT inside the lambda leaves only the lambda. This flag lets the test itself
        // notice that the steps never ran.
        dialogSeen = true;
        EXPECT_EQ(dialog->HeaderTitle(), QStringLiteral("Merge multiple library items into one"));
        ASSERT_EQ(dialog->tlItems->topLevelItemCount(), 3);
        EXPECT_EQ(dialog->tlItems->topLevelItem(0)->text(0), QStringLiteral("Picture A"));
        // Merging with nothing chosen is refused.
        QTest::mouseClick(dialog->btnMerge, Qt::LeftButton);
        EXPECT_EQ(Messages().last(), QStringLiteral("No item has been selected. Select an item to merge to."));
        QTreeWidgetItem* itemB = dialog->tlItems->topLevelItem(1);
        dialog->tlItems->setCurrentItem(itemB);
        EXPECT_EQ(itemB->checkState(0), Qt::Checked) << "focusing checks";
        Shot(dialog, "analyzer-merge-dialog");
        // With B checked this click carries out the merge and ends the dialog, which lets the
        // trigger below return.
        QTest::mouseClick(dialog->btnMerge, Qt::LeftButton);
    });
    w.actnLibMerge->trigger();
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(Messages().last(), QStringLiteral("Items have been merged throughout the project."));
    // The save before the analysis left no content pending, so whatever is pending here was
    // written by the merge. Check it before the next save, which clears it.
    EXPECT_TRUE(MlrTopicsContent->HasPendingContent(t1));
    EXPECT_TRUE(MlrTopicsContent->HasPendingContent(t2));
    EXPECT_FALSE(MlrTopicsContent->HasPendingContent(t3)) << "held neither A nor C";
    w.close();
    ASSERT_TRUE(fw.w->Save());

    // A new analysis: B with every former place, nothing broken.
    TwinAnalyzer& again = Window();
    QTest::mouseClick(again.btnAnalyze, Qt::LeftButton);
    // Worked out by place: "Uses A and B" now holds B twice, "Uses C" once, "Uses B only" once and
    // the build once, so 2 + 1 + 1 + 1 = 5.
    EXPECT_EQ(Column(again.tvLibraryItems, 0).count(b), 5) << "two in t1 before, t2, t3 and the build";
    EXPECT_FALSE(Column(again.tvLibraryItems, 2).contains(QStringLiteral("<Broken>")));

    fw.w->Close();
    const QString in = QStringLiteral("('%1','%2')").arg(a, c);
    // The merged items must leave both tables. A row left in the content table would keep the
    // picture's bytes in the file with no item to own them.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM libraryitems WHERE idlibraryitems IN %1;").arg(in)), QStringLiteral("0"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM libraryitemscontent WHERE idlibraryitems IN %1;").arg(in)), QStringLiteral("0"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM libraryitems WHERE idlibraryitems = '%1';").arg(b)), QStringLiteral("1"));
    // The build was made with A, so finding B here shows that the merge also reaches the values of
    // template settings.
    EXPECT_EQ(Sql(QStringLiteral("SELECT value FROM buildsmeta WHERE idbuild = '%1' AND key = 'logo';").arg(build)), b);
}

// Items may be deleted only after every topic has been walked. If one topic can't be read, its
// references are unknown, and deleting an item could leave that topic pointing at nothing.
TEST_F(AnalyzerWindow, AFailedMergeKeepsEveryItem)
{
    ASSERT_TRUE(fw.ok);
    const QString a = AddPicture(QStringLiteral("Picture A"), Filled(Qt::red));
    const QString b = AddPicture(QStringLiteral("Picture B"), Filled(Qt::red));
    const QString c = AddPicture(QStringLiteral("Picture C"), Filled(Qt::red));
    AddTopic(QStringLiteral("Uses A"), {Picture(a)});
    const QString damaged = AddTopic(QStringLiteral("Uses C"), {Picture(c)});
    ASSERT_TRUE(fw.w->Save());
    // A content that can't be loaded ends the walk.
    const QByteArray good = MlrTopics->GetTopicContent(damaged).Content;
    MlrTopics->SetTopicContent(damaged, QByteArray(64, '\xff'));

    // The dialog is given a bare pointer to the host. Declared first, the host is destroyed after
    // the dialog.
    const auto host = MakeImportHost();
    // Built and shown directly, not through the action, so it isn't modal and the steps can follow
    // in plain order without a timer.
    TwinAnalyzerMerge dialog(winMain, host.get());
    dialog.Fill({a, b, c});
    dialog.show();
    // Checks B as the target, as focusing does in the dialog test. Without a choice the click
    // would be refused before any topic was read.
    dialog.tlItems->setCurrentItem(dialog.tlItems->topLevelItem(1));
    QTest::mouseClick(dialog.btnMerge, Qt::LeftButton);
    EXPECT_EQ(Messages().last(), QStringLiteral("An error occurred while analyzing this project"));
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    // The button works again after the failure, so the user can retry from the same dialog.
    EXPECT_TRUE(dialog.btnMerge->isEnabled());
    MlrTopics->SetTopicContent(damaged, good);
    ASSERT_TRUE(fw.w->Save());
    fw.w->Close();
    // All three must remain, including A, whose own topic could be read without trouble. Whether
    // that topic was rewritten before the failure isn't checked here.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM libraryitems WHERE idlibraryitems IN ('%1','%2','%3');").arg(a, b, c)),
              QStringLiteral("3"));
}

// Goes through the window as a user would, with a topic open in the editor the whole time. The
// concern is how the window and the editor affect each other: unsaved typing, the selected topic,
// and content changed beneath the open editor.
TEST_F(AnalyzerWindow, AsANewUserWouldTryIt)
{
    ASSERT_TRUE(fw.ok);
    const QString one = AddPicture(QStringLiteral("Duplicate one"), Filled(Qt::cyan));
    const QString two = AddPicture(QStringLiteral("Duplicate two"), Filled(Qt::cyan));
    const QString topic = AddTopic(QStringLiteral("Duplicates"), {Picture(one), Picture(two)});
    ASSERT_TRUE(fw.w->Save());
    fw.Select(topic);
    // Typed, not yet stored: the window stores the editor's edits before it analyses.
    ASSERT_NE(fw.frame->CurrentRichEdit(), nullptr);
    // A word no dictionary holds, so the spelling page must list it. The trailing space keeps it
    // from running into what follows. The test doesn't save it, so it can reach the grid only
    // through the window's own storing.
    fw.frame->CurrentRichEdit()->textCursor().insertText(QStringLiteral("Zzyzxqw "));

    // "Analyze project" opens the one window; a second use shows the same one.
    modGeneral->UpdateActions();
    TMlrAction* command = modGeneral->Action(QStringLiteral("actnAnalyze"));
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    ASSERT_NE(winAnalyzer.data(), nullptr);
    TwinAnalyzer* first = winAnalyzer;
    command->trigger();
    EXPECT_EQ(winAnalyzer.data(), first);
    TwinAnalyzer& w = *winAnalyzer;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.pcPages->currentIndex(), 0);
    QTest::mouseClick(w.btnAnalyze, Qt::LeftButton);
    for (int page = 0; page < w.pcPages->count(); ++page)
        w.pcPages->setCurrentIndex(page);
    EXPECT_TRUE(Column(w.tvSpelling, 0).contains(QStringLiteral("Zzyzxqw")));
    // The walk moved the topics table's cursor: the user's topic stays selected.
    fw.w->Flush();
    EXPECT_EQ(winMain->CurrentIdTopic(), topic);

    // A filter, then a locate by double-click on a place in a topic.
    w.pcPages->setCurrentIndex(3);
    w.actnLibShowBroken->trigger();
    const QStringList broken = Column(w.tvLibraryItems, 2);
    // Also holds for an empty list: the test doesn't need a broken item in the sample, only that
    // no other row passes the filter.
    EXPECT_TRUE(std::all_of(broken.begin(), broken.end(), [](const QString& c) { return c == QStringLiteral("<Broken>"); }));
    w.actnLibClearFilter->trigger();
    const QString welcome = fw.Topic(QStringLiteral("Welcome to Harbor Ledger"));
    int row = -1;
    for (int r = 0; r < w.tvLibraryItems->model()->rowCount() && row < 0; ++r)
        if (w.tvLibraryItems->model()->index(r, 4).data().toString() == QStringLiteral("topic://") + welcome)
            row = r;
    ASSERT_GE(row, 0);
    // The view's double-click (QTest's offscreen double-click doesn't reach the view's
    // pressed-index check, so the row is pressed and the signal given as the view does).
    const QModelIndex cell = w.tvLibraryItems->model()->index(row, 2);
    w.tvLibraryItems->setCurrentIndex(cell);
    emit w.tvLibraryItems->doubleClicked(cell);
    fw.w->Flush();
    EXPECT_EQ(winMain->CurrentIdTopic(), welcome);

    // Merging the two duplicates into the second, with their topic in the editor.
    fw.Select(topic);
    SelectRows(w.tvLibraryItems, {RowOf(w.tvLibraryItems, 0, one), RowOf(w.tvLibraryItems, 0, two)});
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TwinAnalyzerMerge*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTreeWidgetItem* second = dialog->tlItems->topLevelItem(1);
        // A real click on the row, where the earlier test sets the current item in code. Item
        // views take mouse events on their viewport, and visualItemRect is in its coordinates.
        QTest::mouseClick(dialog->tlItems->viewport(), Qt::LeftButton, {}, dialog->tlItems->visualItemRect(second).center());
        EXPECT_EQ(second->checkState(0), Qt::Checked);
        QTest::mouseClick(dialog->btnMerge, Qt::LeftButton);
    });
    w.actnLibMerge->trigger();
    fw.w->Flush();
    EXPECT_EQ(winMain->CurrentIdTopic(), topic);
    EXPECT_EQ(Messages().last(), QStringLiteral("Items have been merged throughout the project."));
    // A deleted item has no kind any more, so asking for it returns likUnset.
    EXPECT_EQ(MlrLibraryItems->GetItemKind(one), likUnset);
    EXPECT_EQ(MlrLibraryItems->GetItemKind(two), likPicture);
    // The editor shows the merged content at once.
    QStringList shown;
    RichItems items = fw.frame->CurrentRichEdit()->Items();
    for (int i = 0; i < items.Count(); ++i)
        if (items.Item(i).kind == RichItemKind::Picture)
            shown << items.Item(i).name;
    // The topic held one and then two. After the merge both pictures remain in place and both name
    // the second item.
    EXPECT_EQ(shown, (QStringList{two, two}));
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(Messages().contains(QStringLiteral("An error occurred while analyzing this project")));
}

// Calls the merge directly, without window or dialog, to pin two rules in the saved content: a
// variable's extra data after the id survives the change of id, and a system variable is never
// deleted, even when it is among the merged items.
TEST_F(AnalyzerWindow, VariablesKeepTheirTailAndTheSystemVariableStays)
{
    ASSERT_TRUE(fw.ok);
    const auto variable = [](const QString& anId, const QString& aTail) {
        TMlrRVItemLibVariable v(QStringLiteral("label"), 0);
        // The tag is the bare id, or the id with its tail between "#/" and "\\#". For the id V and
        // the tail x it reads V#/x\\#, so a merge must replace the part before "#/" and leave the
        // rest.
        v.item.tag = aTail.isEmpty() ? anId : anId + QStringLiteral("#/") + aTail + QStringLiteral("\\#");
        v.item.newParagraph = true;
        return v.item;
    };
    const QString v1 = MlrLibraryItems->CreateItem();
    const QString v2 = MlrLibraryItems->CreateItem();
    for (const QString& id : {v1, v2}) {
        MlrLibraryItems->SetItemKind(id, likVariable);
        MlrLibraryItems->SetItemSource(id, lisEmbedded);
        MlrLibraryItems->SetItemCaption(id, QStringLiteral("Twin %1").arg(id.left(4)));
        MlrLibraryItems->SetItemContentFromText(id, QStringLiteral("Harbor"));
    }
    // The sample project has to contain a system variable, as the first one found is used without
    // a check.
    const QString system = MlrLibraryItems->GetItemList({likSystemVariable}).front().Id;
    const QString tail = QStringLiteral("urltopic,http://example.com/,,blank,");
    AddTopic(QStringLiteral("Variables"), {variable(v1, tail), variable(system, QString()), variable(v2, QString())});
    ASSERT_TRUE(fw.w->Save());
    ASSERT_TRUE(MlrMergeLibraryItems({v1, v2, system}, v2));
    ASSERT_TRUE(fw.w->Save());
    fw.w->Close();

    // The topic's content is stored as CBOR, which the sqlite3 shell can't unpack, so a short
    // script reads the blob and joins the tags of its items with "|".
    const auto r = mlrtest::RunProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import cbor2, sqlite3, sys\n"
                        "db = sqlite3.connect(sys.argv[1])\n"
                        "blob = db.execute(\"SELECT c.content FROM topics t JOIN topicscontent c ON c.idtopics = t.idtopics"
                        " WHERE t.caption = 'Variables'\").fetchone()[0]\n"
                        "print('|'.join(i['tag'] for i in cbor2.loads(blob)['items'] if 'tag' in i))\n"),
         fw.file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The order is that of the topic: the former v1 with its tail intact, the system variable's
    // place, then v2 itself. All three now carry the id of v2.
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), QStringList({v2 + QStringLiteral("#/") + tail + QStringLiteral("\\#"), v2, v2}).join('|'));
    // Its use in the topic went over to v2 like the others, yet the item itself stays, while v1 is
    // gone.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM libraryitems WHERE idlibraryitems = '%1';").arg(system)), QStringLiteral("1"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM libraryitems WHERE idlibraryitems = '%1';").arg(v1)), QStringLiteral("0"));
}

} // namespace

// "Manage associated topics" on a keyword row: the keyword is located in the main window and
// the keyword association window opens on it.
TEST_F(AnalyzerWindow, ManageAssociatedTopicsOpensTheAssociationWindowOnTheKeyword)
{
    ASSERT_TRUE(fw.ok);
    TwinAnalyzer& w = Window();
    QTest::mouseClick(w.btnAnalyze, Qt::LeftButton);
    ASSERT_GT(w.tvKeywords->model()->rowCount(), 0);
    const QString keyword = w.tvKeywords->model()->index(0, 0).data().toString();
    ASSERT_FALSE(keyword.isEmpty());
    SelectRows(w.tvKeywords, {0});
    // Finds the page by the grid it contains, so the test doesn't depend on the order of the
    // pages.
    for (int page = 0; page < w.pcPages->count(); ++page)
        if (w.pcPages->widget(page)->isAncestorOf(w.tvKeywords))
            w.pcPages->setCurrentIndex(page);
    QCoreApplication::processEvents();
    QString shownOn;
    ASSERT_TRUE(modGeneral->ContentDialogs()) << "the program's association window is wired";
    {
        shelltest::ContentDialogsStandIn dialogs;
        dialogs.showKeywordAssociation = [&](const QString& aKeywordId) {
            shownOn = aKeywordId;
            return false;
        };
        ASSERT_TRUE(w.actnKeyManageTopics->isEnabled());
        w.actnKeyManageTopics->trigger();
    }
    EXPECT_EQ(shownOn, keyword);
    EXPECT_EQ(winMain->CurrentIdKeyword(), keyword) << "located first";
}
