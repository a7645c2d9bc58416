// The template editor window and its three dialogs headless: the pages bound to the
// presenter, closing with unsaved changes, a failed save, a standard template shown
// read-only, the duplication and variable dialogs' refusals, and the external-file dialog
// through a launcher of the test's own (md5sum and stat read the results). Screenshots of
// the four pages and the three dialogs go to build/test-artifacts/.
#include "TemplateEditorWorld.h"

#include "libs/common/MlrUtils.h"
#include "gui/generation/TwinEditExternalFile.h"
#include "gui/generation/TwinEditTemplate.h"
#include "gui/generation/TwinTemplateDuplicate.h"
#include "gui/generation/TwinTemplateVariable.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QUrl>
#include <QCommandLinkButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <sys/stat.h>

namespace {

using namespace tpledtest;

// The history has the newest entry first, so prepending gives the messages in the order they were
// shown.
QStringList Notified(const mlrtest::FakeNotification& aNotification)
{
    QStringList list;
    for (const auto& n : aNotification.history)
        list.prepend(n.Msg);
    return list;
}

// Tells a replaced file from an untouched one with the same content, which a hash can't do. Gives
// 0 if the file can't be examined.
ino_t Inode(const QString& aFile)
{
    struct stat st {};
    return ::stat(QFile::encodeName(aFile).constData(), &st) == 0 ? st.st_ino : 0;
}

// Opens the editor over a user HTML template "Site" that has two variables, two scripts and some
// assets. Questions are answered from the fixture's prepared answers, and the launcher of external
// programs is put back after each test.
class TemplateEditorWindowTest : public TemplateEditorTest {
protected:
    void SetUp() override
    {
        TemplateEditorTest::SetUp();
        const QString site = user + "/html/Site/";
        // "Site" inherits from the standard "Default". The enum's values are separated by "|", and
        // a later test checks that saving writes them back in that form.
        ASSERT_TRUE(WriteFile(site + "template.info", "[config]\nname=Site\ncategory=Web site\nextension=html\ninherits=Default\n"
                                                      "linkformattopic=%helpid%.html\nlinkformatanchor=%helpid%.html#%anchorname%\n\n"
                                                      "[var_color]\nname=Colour\nkind=color\ndefault=#336699\n\n"
                                                      "[var_layout]\nname=Layout\nkind=enum\nvalues=wide|narrow\ndefault=wide\n"));
        // The two ".pas.html" files are what the scripts page lists; what lies under "assets"
        // makes up the asset tree.
        ASSERT_TRUE(WriteFile(site + "index.pas.html", "<html></html>"));
        ASSERT_TRUE(WriteFile(site + "topic.pas.html", "<html></html>"));
        ASSERT_TRUE(WriteFile(site + "assets/css/site.css", "body {}"));
        ASSERT_TRUE(WriteFile(site + "assets/js/search.js", "//"));
        ASSERT_TRUE(WriteFile(site + "assets/logo.png", "png"));
        win = std::make_unique<TwinEditTemplate>(nullptr, templates.get());
        // The window's own presenter takes over the fixture's callbacks, so messages and input
        // boxes are answered without blocking the test.
        win->Presenter().Notify = presenter->Notify;
        win->Presenter().InputBox = presenter->InputBox;
        win->show();
        Flush();
    }
    void TearDown() override
    {
        win.reset();
        // The launcher is shared by all dialogs, and a test may have put lambdas there that refer
        // to its own locals.
        TwinEditExternalFile::Launcher() = saved;
        TemplateEditorTest::TearDown();
    }
    void Select(const QString& aName, const QString& aKind)
    {
        win->cmbTemplate->setCurrentIndex(win->Presenter().FindEntry(aName, aKind));
        Flush();
    }

    std::unique_ptr<TwinEditTemplate> win;
    // Read when the fixture is constructed, before a test body can replace the launcher.
    TMlrExternalLauncher saved = TwinEditExternalFile::Launcher();
};

TEST_F(TemplateEditorWindowTest, ThePagesShowTheUserTemplate)
{
    Select("Site", "html");
    ASSERT_EQ(win->cmbTemplate->currentText(), "[html] Site");
    EXPECT_FALSE(win->lblStandard->isVisible());
    // An HTML template has four pages here, where a PDF template has five others.
    ASSERT_EQ(win->lbGallery->count(), 4);
    EXPECT_EQ(win->edExtension->text(), "html");
    EXPECT_EQ(win->cbInherits->currentText(), "Default");
    EXPECT_EQ(win->tvVariables->topLevelItemCount(), 2);
    EXPECT_EQ(win->tvVariables->topLevelItem(1)->text(2), "enum");
    EXPECT_EQ(win->lbScripts->count(), 2);
    EXPECT_FALSE(win->Presenter().Modified()) << "filling the pages changes nothing";
    const std::pair<TMlrTemplatePageId, const char*> pages[] = {{TMlrTemplatePageId::tpGeneral, "template_editor_general"},
                                                                 {TMlrTemplatePageId::tpVariables, "template_editor_variables"},
                                                                 {TMlrTemplatePageId::tpScripts, "template_editor_scripts"},
                                                                 {TMlrTemplatePageId::tpAssets, "template_editor_assets"}};
    for (const auto& [page, name] : pages) {
        win->ShowPage(page);
        // The tree starts folded, and the picture should show the files inside the folders too.
        if (page == TMlrTemplatePageId::tpAssets)
            win->tvAssets->expandAll();
        EXPECT_FALSE(Shot(win.get(), QString::fromUtf8(name)).isEmpty());
    }
    win->edExtension->setText("xhtml");
    EXPECT_TRUE(win->Presenter().Modified());
}

TEST_F(TemplateEditorWindowTest, RenamingInPlace)
{
    Select("Site", "html");
    auto names = [this] {
        QStringList list;
        for (int i = 0; i < win->lbScripts->count(); ++i)
            list << win->lbScripts->item(i)->text();
        return list;
    };
    // Row 1 is "topic.pas.html". Under its new name it sorts before "index.pas.html", so it moves
    // to row 0.
    win->lbScripts->item(1)->setText("index.pas.htm");
    Flush();
    EXPECT_EQ(names(), QStringList({"index.pas.htm", "index.pas.html"}));
    // Differs from the other script only in case. That counts as the same name, so two scripts
    // can't end up distinguished by case alone.
    win->lbScripts->item(0)->setText("INDEX.pas.html");
    Flush();
    EXPECT_EQ(messages.last(), "There is already a script with that name in that folder. Please specify a unique name.");
    EXPECT_EQ(names(), QStringList({"index.pas.htm", "index.pas.html"})) << "a refused name goes back";

    auto& model = win->Presenter().AssetModel();
    // Row 0 is the assets folder itself, and its children are sorted by name: css, js, logo.png.
    // Hence the logo is child 2.
    const QModelIndex logo = model.index(2, 0, model.index(0, 0));
    ASSERT_EQ(model.data(logo).toString(), "logo.png");
    EXPECT_TRUE(model.setData(logo, "a-logo.png"));
    // "a-logo.png" now comes before the css folder, as files and folders are sorted together. The
    // item is looked up again by position, since the earlier index was taken before the move.
    EXPECT_EQ(model.data(model.index(0, 0, model.index(0, 0))).toString(), "a-logo.png") << "sorted into place";
    // The top folder can't be renamed, because the template's assets are found under that fixed
    // name; the model refuses and says so.
    EXPECT_FALSE(model.setData(model.index(0, 0), "top"));
    EXPECT_EQ(messages.last(), "This asset can't be modified. Please select another asset.");
    EXPECT_TRUE(win->Presenter().Modified());
}

TEST_F(TemplateEditorWindowTest, AStandardTemplateIsReadOnly)
{
    Select("Default", "html");
    EXPECT_TRUE(win->lblStandard->isVisible());
    EXPECT_FALSE(win->btnSave->isEnabled());
    EXPECT_FALSE(win->actnTemplateRename->isEnabled());
    EXPECT_FALSE(win->actnTemplateDelete->isEnabled());
    // Duplicating stays possible, since it only reads the standard template and writes a new one
    // for the user.
    EXPECT_TRUE(win->actnTemplateDuplicate->isEnabled());
    EXPECT_FALSE(win->edExtension->isEnabled());
    EXPECT_FALSE(win->tvVariables->isEnabled());
    EXPECT_FALSE(win->lbScripts->isEnabled());
    EXPECT_FALSE(win->tvAssets->isEnabled());
    EXPECT_FALSE(win->actnNewScript->isEnabled());
    Shot(win.get(), "template_editor_standard");
}

TEST_F(TemplateEditorWindowTest, ClosingWithUnsavedChanges)
{
    Select("Site", "html");
    const QString info = user + "/html/Site/template.info";
    const QString md5 = Md5(info);
    win->edLinkTopics->setText("%topicid%.htm");
    // The answers prepared for the question about unsaved changes. Cancel keeps both the window
    // and the edit, so the second click below asks again.
    answers = {mrCancel};
    win->btnCancel->click();
    Flush();
    EXPECT_TRUE(win->isVisible()) << "Cancel keeps the window";
    answers = {mrNo};
    win->btnCancel->click();
    Flush();
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(Md5(info), md5) << "No writes nothing";
    // One question for each of the two clicks, and no error message besides.
    EXPECT_EQ(messages.size(), 2);

    // A save that fails keeps the window open and says why.
    win->show();
    Flush();
    Select("Site", "html");
    win->edLinkTopics->setText("%topicid%.htm");
    ASSERT_TRUE(QFile::remove(info));
    // A folder with the file's name makes the save fail for any user; taking away write permission
    // wouldn't stop root.
    ASSERT_TRUE(QDir().mkpath(info));
    messages.clear();
    win->btnSave->click();
    Flush();
    EXPECT_TRUE(win->isVisible());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("An error occurred while saving the template: "));
    // Put right, "Save" writes and closes.
    ASSERT_TRUE(QDir(info).removeRecursively());
    // A file with just a name is enough to save into. The window still holds the edit from the
    // failed attempt, so pressing "Save" again writes it.
    ASSERT_TRUE(WriteFile(info, "[config]\nname=Site\n"));
    win->btnSave->click();
    Flush();
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(win->result(), mrOk);
    EXPECT_EQ(IniValue(info, "config", "linkformattopic"), "%topicid%.htm");
}

TEST_F(TemplateEditorWindowTest, OpenLocationOpensTheFolderAndCloses)
{
    UrlRecorder recorder;
    // Takes over the opening of file URLs, so no file manager starts and the recorder keeps the
    // URL. The slot is found by its name, "Open".
    QDesktopServices::setUrlHandler("file", &recorder, "Open");
    Select("Site", "html");
    win->edExtension->setText("x");
    answers = {mrCancel};
    win->actnTemplateOpenLocation->trigger();
    Flush();
    EXPECT_TRUE(win->isVisible()) << "Cancel to the question stops it";
    EXPECT_TRUE(recorder.urls.isEmpty());
    // No drops the edit and goes on: the folder opens and the window closes.
    answers = {mrNo};
    win->actnTemplateOpenLocation->trigger();
    Flush();
    // Done before the ASSERT below, which could leave the test early while the handler still
    // points at the local recorder.
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_FALSE(win->isVisible());
    // Exactly one, so the cancelled attempt opened nothing.
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls[0].toLocalFile(), user + "/html/Site");
}

// --- the duplication dialog

TEST_F(TemplateEditorWindowTest, TheDuplicationDialog)
{
    const TMlrTemplateInfo html = templates->GetTemplateFromName("Default", "html");
    const TMlrTemplateInfo word = templates->GetTemplateFromName("Default", "word");
    TwinTemplateDuplicate dialog;
    QString name, kind;
    bool kindShown = true;
    // The dialog is the timer's context, so the work is dropped if the dialog is gone. It runs
    // inside DuplicateTemplate, which blocks until the dialog closes.
    QTimer::singleShot(0, &dialog, [&] {
        kindShown = dialog.grpKind->isVisible();
        // Nothing usable is left of this name, so the first click is refused and the dialog stays
        // open for the second. "Copy é_1" passes as "Copy e_1": the accent goes, while the space
        // and the underscore stay.
        dialog.edName->setText(" ?! ");
        dialog.btnDuplicate->click();
        dialog.edName->setText(QString::fromUtf8("Copy é_1"));
        dialog.btnDuplicate->click();
    });
    EXPECT_EQ(dialog.DuplicateTemplate(html, name, kind), mrOk);
    EXPECT_FALSE(kindShown) << "an HTML template has no kind choice";
    EXPECT_EQ(name, "Copy e_1");
    EXPECT_EQ(kind, "html");
    // One message only, from the first click.
    EXPECT_EQ(Notified(*notification), QStringList{"The new template name is empty. Please specify a new template name."});

    // The same dialog object is used again, so it has to set itself up anew for the Word template,
    // including the kind choice it hid before.
    QTimer::singleShot(0, &dialog, [&] {
        kindShown = dialog.grpKind->isVisible();
        EXPECT_TRUE(dialog.rbWord->isChecked()) << "a Word template starts on Word";
        dialog.edName->setText("Printed");
        dialog.rbPdf->setChecked(true);
        Shot(&dialog, "template_duplicate_dialog");
        dialog.btnDuplicate->click();
    });
    EXPECT_EQ(dialog.DuplicateTemplate(word, name, kind), mrOk);
    EXPECT_TRUE(kindShown);
    EXPECT_EQ(kind, "pdf");

    // Through the window: the Word default becomes a PDF template of the user.
    Select("Default", "word");
    // Replaces the dialog by fixed answers, so this part tests what the window does with them.
    win->Presenter().DuplicateDialog = [](const TMlrTemplateInfo&, QString& aName, QString& aKind) {
        aName = "Printed";
        aKind = "pdf";
        return int(mrOk);
    };
    win->actnTemplateDuplicate->trigger();
    Flush();
    // The kind chosen in the dialog decides the folder: the copy of a Word template lands under
    // "pdf".
    EXPECT_TRUE(QFileInfo(user + "/pdf/Printed/template.info").isFile());
    EXPECT_EQ(win->cmbTemplate->currentText(), "[pdf] Printed");
}

// --- the variable dialog

TEST_F(TemplateEditorWindowTest, TheVariableDialog)
{
    TMlrHtmlBasedTemplateVariableList list;
    list.Add("color").FName = "Colour";
    TwinTemplateVariable dialog;
    TMlrHtmlBasedTemplateVariable fresh;
    dialog.Load(list, fresh, true);
    // The dialog isn't shown at this point, so isVisible would be false in any case; isVisibleTo
    // tells whether the field would show with it.
    EXPECT_FALSE(dialog.edOptions->isVisibleTo(&dialog));
    dialog.cbKind->setCurrentText("enum");
    EXPECT_TRUE(dialog.edOptions->isVisibleTo(&dialog));
    dialog.cbKind->setCurrentText("int");
    EXPECT_FALSE(dialog.edOptions->isVisibleTo(&dialog));

    const char* const enter = " Please enter a valid ID for this variable.";
    // Blanks alone count as an empty ID, but " x" is refused and not trimmed. The ID becomes part
    // of a section name such as [var_width], where "]" would end the name early. "Color" clashes
    // with the existing "color", so case doesn't make an ID unique.
    const std::pair<const char*, QString> refused[] = {
        {"  ", QStringLiteral("Variable's ID field is empty.") + enter},
        {"a=b", QStringLiteral("Variable's ID field contains characters that can't be used.") + enter},
        {"a]", QStringLiteral("Variable's ID field contains characters that can't be used.") + enter},
        {"x|y", QStringLiteral("Variable's ID field contains characters that can't be used.") + enter},
        {" x", QStringLiteral("Variable's ID field contains characters that can't be used.") + enter},
        {"Color", QStringLiteral("Variable's ID field is already used by another variable.") + enter},
    };
    std::unique_ptr<TMlrHtmlBasedTemplateVariable> made;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TwinTemplateVariable*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // Filled in first, so that each refusal below is about the ID and not about an empty name.
        d->edName->setText("Name");
        for (const auto& [id, message] : refused) {
            d->edId->setText(QString::fromUtf8(id));
            d->btnSave->click();
            // A refused save leaves the dialog open for the next ID, and its message is the
            // newest, at position 0.
            EXPECT_EQ(notification->history.value(0).Msg, message) << id;
        }
        d->edId->setText("size");
        d->edName->setText(" ");
        d->btnSave->click();
        EXPECT_EQ(notification->history.value(0).Msg, "Variable's Name field is empty. Please enter a valid Name for this variable.");
        d->edName->setText("Size");
        d->edDescription->setText("How big");
        d->cbKind->setCurrentText("enum");
        // Split at "|" into the three values checked below.
        d->edOptions->setText("s|m|l");
        d->edDefault->setText("m");
        d->edNameDE->setText(QString::fromUtf8("Größe"));
        d->edDescriptionFR->setText("Taille");
        Shot(d, "template_variable_dialog");
        d->btnSave->click();
    });
    made = TwinTemplateVariable::NewVariable(list);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->FId, "size");
    EXPECT_EQ(made->GetKindAsString(), "enum");
    EXPECT_EQ(made->FEnumValues, QStringList({"s", "m", "l"}));
    EXPECT_EQ(made->FNameDE, QString::fromUtf8("Größe"));
    EXPECT_EQ(made->FDescriptionFR, "Taille");

    // Editing never changes the id and keeps a kind the list doesn't offer.
    TMlrHtmlBasedTemplateVariable& memo = list.Add("notes");
    // The list of kinds doesn't offer "memo", so the dialog has to keep it although it can't show
    // it as a normal choice.
    memo.SetKindFromString("memo");
    memo.FName = "Notes";
    memo.FEnumValues = {"kept"};
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TwinTemplateVariable*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->edId->isEnabled());
        // Setting text from code works on a disabled field too, so this shows that saving ignores
        // the field and doesn't merely rely on it being disabled.
        d->edId->setText("color");
        d->edDefault->setText("text");
        d->btnSave->click();
    });
    EXPECT_TRUE(TwinTemplateVariable::EditVariable(list, memo));
    EXPECT_EQ(memo.FId, "notes");
    EXPECT_EQ(memo.GetKindAsString(), "memo");
    EXPECT_EQ(memo.FDefaultValue, "text");
    EXPECT_EQ(memo.FEnumValues, QStringList{"kept"}) << "options are stored only for enum";

    // Through the window: the saved section holds the dialog's values.
    Select("Site", "html");
    // Hands over a finished variable in place of the dialog; the window takes ownership of it
    // through the returned pointer.
    win->Presenter().NewVariableDialog = [](TMlrHtmlBasedTemplateVariableList&) {
        auto v = std::make_unique<TMlrHtmlBasedTemplateVariable>("width");
        v->FName = "Width";
        v->SetKindFromString("int");
        v->FDefaultValue = "800";
        return v;
    };
    win->actnNewVariable->trigger();
    EXPECT_EQ(win->tvVariables->topLevelItemCount(), 3);
    win->btnSave->click();
    Flush();
    const QString info = user + "/html/Site/template.info";
    EXPECT_EQ(IniValue(info, "var_width", "name"), "Width");
    EXPECT_EQ(IniValue(info, "var_width", "kind"), "int");
    EXPECT_EQ(IniValue(info, "var_width", "default"), "800");
    // A variable that wasn't edited is saved with its options as they were.
    EXPECT_EQ(IniValue(info, "var_layout", "values"), "wide|narrow");
}

// --- the external-file dialog

TEST_F(TemplateEditorWindowTest, TheExternalFileDialog)
{
    mlr::InitializeUtils();
    const QString file = dir.filePath("edit/page.css");
    ASSERT_TRUE(WriteFile(file, "a {}"));
    QString working;
    QByteArray written;
    bool chooser = false;
    // Stands in for the external program: notes the working copy it was given, writes to it if the
    // test asks, and returns true for "started".
    TwinEditExternalFile::Launcher().edit = [&](const QString& aFile, QString&) {
        working = aFile;
        if (!written.isEmpty())
            WriteFile(aFile, written);
        return true;
    };
    TwinEditExternalFile::Launcher().openWith = [&](QWidget*, const QString& aFile, QString&, bool&) {
        chooser = true;
        working = aFile;
        return true;
    };
    // Presses the given button once the dialog is up, and is called just before the dialog runs.
    // The lambda copies the arguments because this helper has returned when the timer fires.
    auto answer = [](QCommandLinkButton* TwinEditExternalFile::*aButton, const char* aShot = nullptr) {
        QTimer::singleShot(0, [aButton, aShot] {
            auto* d = qobject_cast<TwinEditExternalFile*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            if (aShot)
                Shot(d, QString::fromUtf8(aShot));
            (d->*aButton)->click();
        });
    };

    // Finish: the file is replaced even when the other program saved nothing.
    const ino_t before = Inode(file);
    const QString md5 = Md5(file);
    {
        // The block ends the dialog's life before the checks, so the working copy must be gone by
        // then.
        TwinEditExternalFile dialog;
        answer(&TwinEditExternalFile::btnFinish, "template_external_file_dialog");
        EXPECT_EQ(dialog.EditFile(file), mrOk);
    }
    EXPECT_TRUE(working.startsWith(mlr::GetSessionTempFolder())) << working.toStdString();
    // The extension is kept so that the system can choose a program by the file's type.
    EXPECT_TRUE(working.endsWith(".css"));
    EXPECT_FALSE(QFileInfo::exists(working)) << "the working copy is gone";
    // Same content but another inode: Finish puts a new file in the old one's place even without a
    // change.
    EXPECT_NE(Inode(file), before) << "replaced";
    EXPECT_EQ(Md5(file), md5);

    // Cancel leaves the file as it was, whatever the other program wrote.
    written = "b {}";
    {
        TwinEditExternalFile dialog;
        answer(&TwinEditExternalFile::btnCancel);
        EXPECT_EQ(dialog.EditFileWith(file), mrCancel);
    }
    EXPECT_TRUE(chooser);
    EXPECT_EQ(Md5(file), md5);
    EXPECT_FALSE(QFileInfo::exists(working));
    {
        TwinEditExternalFile dialog;
        answer(&TwinEditExternalFile::btnFinish);
        EXPECT_EQ(dialog.EditFile(file), mrOk);
    }
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    EXPECT_EQ(edited.readAll(), "b {}");

    // No source, no program.
    notification->history.clear();
    // The missing source gives 0, which differs from the mrCancel of a dialog that was closed. No
    // button press is prepared, because no dialog may open.
    EXPECT_EQ(TwinEditExternalFile().EditFile(dir.filePath("edit/missing.css")), 0);
    EXPECT_EQ(Notified(*notification), QStringList{"Couldn't create temporary file for external editor."});
    TwinEditExternalFile::Launcher().edit = [&](const QString& aFile, QString& anError) {
        working = aFile;
        anError = "no editor";
        return false;
    };
    notification->history.clear();
    // A program that can't start ends the call with mrCancel at once, without waiting for a
    // button. The launcher's own error text is added to the message.
    EXPECT_EQ(TwinEditExternalFile().EditFile(file), mrCancel);
    EXPECT_EQ(Notified(*notification), QStringList{"Couldn't start an external application to edit the file. no editor"});
    // The copy had already been made when the start failed, so it has to be removed on this path
    // too.
    EXPECT_FALSE(QFileInfo::exists(working));
}

} // namespace
