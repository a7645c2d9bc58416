// The template editor's presenter without widgets: creating, duplicating, renaming and
// deleting templates on disk, the unsaved-changes question, the pages' edits and what
// saving writes, read back with python3's configparser, find, cmp and stat.
#include "TemplateEditorWorld.h"

#include "libs/common/MlrUtils.h"

#include <QMimeData>
#include <sys/stat.h>

namespace {

using namespace tpledtest;

// The refusal texts are compared as whole message lists, so a test fails when the wording changes
// and also when a second message appears beside the expected one.
const char* const kInvalid = "Invalid template name: Please use alpha-numeric and underscore characters only.";
const char* const kTaken = "Invalid template name: A template with the same name already exists on this system.";
const char* const kCantRename =
    "An error occurred while renaming the template: Can't rename the template folder. Make sure the folder is not used or read-only.";

// The list shows entries as "[kind] name" and gives system templates the "(Standard)" suffix. The
// two Default entries share a description, so only the value with its kind tells them apart.
TEST_F(TemplateEditorTest, TheListHoldsTheHtmlFamilyAndReportTemplatesMarkingStandardOnes)
{
    // A template of a kind the editor doesn't handle is put on disk so that its absence from the
    // list proves filtering and not an empty folder.
    ASSERT_TRUE(WriteFile(system + "/code/c-consts/template.info", "[config]\nname=C\n"));
    ASSERT_TRUE(WriteFile(user + "/html/Mine/template.info", "[config]\nname=Mine\n"));
    presenter->Show(QString(), QString());
    QStringList values, descriptions;
    for (const auto& e : presenter->Entries()) {
        values << e.Value;
        descriptions << e.Description;
    }
    EXPECT_EQ(values, QStringList({"[html] Default (Standard)", "[html] Mine", "[word] Default (Standard)"})) << "code is not listed";
    EXPECT_EQ(descriptions, QStringList({"Default (Standard)", "Mine", "Default (Standard)"}));
    EXPECT_EQ(Current(), "[html] Default (Standard)") << "no initial template: the first entry";
    EXPECT_TRUE(presenter->IsStandard());
    EXPECT_FALSE(presenter->Editable());

    // The name is given in lower case and the kind in upper case, yet "[html] Mine" is found: the
    // lookup ignores case in both.
    presenter->Show("mine", "HTML");
    EXPECT_EQ(Current(), "[html] Mine");
    EXPECT_TRUE(presenter->Editable());
    ASSERT_EQ(presenter->Pages().size(), 4u);
    EXPECT_EQ(presenter->Pages()[3].Caption, "Assets");
    // Index 2 is the word template in the order checked above. Switching kind replaces the set of
    // pages, so page indexes from the html template no longer hold.
    presenter->SetCurrentIndex(2);
    ASSERT_EQ(presenter->Pages().size(), 5u) << "a report template has the report pages";
    EXPECT_EQ(presenter->Pages()[0].Id, TMlrTemplatePageId::tpPageSettings);
}

// The new folder is a copy of the kind's default in which the name is replaced. The category, the
// extension, an extra key in a variable's section and a nested asset are checked to show that the
// whole tree and description came along.
TEST_F(TemplateEditorTest, CreatingATemplateCopiesTheKindsDefault)
{
    presenter->Show(QString(), QString());
    // The exclamation mark is dropped and the space is kept, so "My Site!" becomes the folder and
    // the template name "My Site".
    inputs.push_back("My Site!");
    presenter->CreateTemplate("html");
    ASSERT_EQ(Current(), "[html] My Site") << messages.join("\n").toStdString();
    const QString info = UserFolder("html", "My Site") + "/template.info";
    EXPECT_EQ(IniValue(info, "config", "name"), "My Site");
    EXPECT_EQ(IniValue(info, "config", "category"), "Web site");
    EXPECT_EQ(IniValue(info, "config", "extension"), "htm");
    EXPECT_EQ(IniValue(info, "var_color", "extra"), "keep") << "the rest of the description is the default's";
    EXPECT_TRUE(QFileInfo(UserFolder("html", "My Site") + "/assets/css/site.css").isFile());
    EXPECT_TRUE(presenter->Editable());

    // This folder has no template.info and so is no template, but its name must still count as
    // taken: creating into it would mix the copy with whatever the folder holds.
    ASSERT_TRUE(QDir().mkpath(UserFolder("html", "Taken")));
    // The name is cleaned before it is judged. "!!!" has nothing left and is refused like the
    // empty name, while "  My Site  " is trimmed to a name that exists.
    const std::pair<const char*, const char*> refused[] = {{"", kInvalid}, {"!!!", kInvalid}, {"  My Site  ", kTaken}, {"Taken", kTaken}};
    for (const auto& [name, message] : refused) {
        messages.clear();
        inputs.push_back(QString::fromUtf8(name));
        // Comparing the listing of the whole user folder before and after catches a half-made
        // folder anywhere in it, not just under the refused name.
        const QStringList before = FindIn(user);
        presenter->CreateTemplate("html");
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(message)}) << name;
        EXPECT_EQ(FindIn(user), before) << name << ": no folder is made";
        EXPECT_EQ(Current(), "[html] My Site");
    }
    messages.clear();
    // There is no default for this kind to copy from. No name is queued for this call, and the
    // missing default is the one message expected.
    presenter->CreateTemplate("chm");
    EXPECT_EQ(messages, QStringList{"Can't create a new template: no default template found."});
}

// The dialog is replaced by a callback that gets the source template and returns the new name and
// kind through its reference parameters. The presenter then makes the copy under the chosen kind,
// here pdf from a word template.
TEST_F(TemplateEditorTest, DuplicatingTakesTheDialogsNameAndKind)
{
    presenter->Show("Default", "word");
    QString shownKind;
    presenter->DuplicateDialog = [&](const TMlrTemplateInfo& t, QString& aName, QString& aKind) {
        shownKind = t.kind;
        // The accented letter is reduced to its base letter and not dropped: the result is "Report
        // copy", not "Rport copy".
        aName = QString::fromUtf8("Réport copy");
        aKind = "pdf";
        return int(mrOk);
    };
    presenter->DuplicateTemplate();
    EXPECT_EQ(shownKind, "word");
    EXPECT_EQ(Current(), "[pdf] Report copy") << messages.join("\n").toStdString();
    const QString info = UserFolder("pdf", "Report copy") + "/template.info";
    EXPECT_EQ(IniValue(info, "config", "name"), "Report copy");
    EXPECT_EQ(IniValue(info, "config", "extension"), "docx") << "pdf has no default: the copy keeps its own";

    // The return value alone decides: with Cancel, nothing may be written to the user folder.
    presenter->DuplicateDialog = [](const TMlrTemplateInfo&, QString&, QString&) { return int(mrCancel); };
    const QStringList before = FindIn(user);
    presenter->DuplicateTemplate();
    EXPECT_EQ(FindIn(user), before);
}

// Renaming and deleting act on the disk at once, without Save. MakeUserTemplate leaves the
// template it made selected, so the renames below work on "Second" and the deletions on what it
// has become.
TEST_F(TemplateEditorTest, RenamingNeverReplacesAFolderAndDeletingRemovesTheTemplate)
{
    presenter->Show(QString(), QString());
    MakeUserTemplate("First");
    MakeUserTemplate("Second");
    // An empty folder is the harder target: on POSIX systems rename() replaces an empty directory
    // without an error, whereas a filled one such as "First" makes it fail by itself.
    ASSERT_TRUE(QDir().mkpath(UserFolder("html", "Empty")));
    for (const char* target : {"Empty", "First"}) {
        messages.clear();
        const QStringList before = FindIn(user);
        inputs.push_back(QString::fromUtf8(target));
        presenter->RenameTemplate();
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(kCantRename)}) << target;
        EXPECT_EQ(FindIn(user), before) << target;
    }
    messages.clear();
    // The folder "Second" exists, as it is the template's own. The unchanged name must be
    // recognised before the check for an existing target, or it would be refused like "First".
    inputs.push_back("Second");
    presenter->RenameTemplate();
    EXPECT_TRUE(messages.isEmpty()) << "an unchanged name does nothing";

    inputs.push_back("Third");
    // A rename has two parts that must agree: the folder moves, and the name inside template.info
    // is rewritten to match it.
    presenter->RenameTemplate();
    EXPECT_EQ(Current(), "[html] Third");
    EXPECT_FALSE(QFileInfo::exists(UserFolder("html", "Second")));
    EXPECT_EQ(IniValue(UserFolder("html", "Third") + "/template.info", "config", "name"), "Third");

    messages.clear();
    answers = {mrNo};
    presenter->DeleteTemplate();
    EXPECT_TRUE(QFileInfo(UserFolder("html", "Third")).isDir()) << "No keeps it";
    // The first answer confirms the deletion and the second closes the message that reports it.
    // Afterwards the selection falls back to the first entry of the list.
    answers = {mrYes, mrOk};
    presenter->DeleteTemplate();
    EXPECT_EQ(messages.last(), "The selected template has been deleted from the file system.");
    EXPECT_FALSE(QFileInfo::exists(UserFolder("html", "Third")));
    EXPECT_EQ(Current(), "[html] Default (Standard)");

    messages.clear();
    // The user's Yes doesn't override the protection of standard templates: the error is shown and
    // the system folder stays.
    answers = {mrYes};
    presenter->DeleteTemplate();
    EXPECT_EQ(messages.last(),
              "An error occurred while deleting the template: Can't modify a Standard template. Please choose another template.");
    EXPECT_TRUE(QFileInfo(system + "/html/default").isDir());
}

// A template folder may be a symbolic link. Deleting recursively through it would empty the folder
// it points at, so the presenter has to refuse and report an error even after Yes.
TEST_F(TemplateEditorTest, DeletingALinkedTemplateFolderLeavesWhatItPointsAt)
{
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(WriteFile(elsewhere + "/template.info", "[config]\nname=Linked\n"));
    ASSERT_TRUE(QDir().mkpath(user + "/html"));
    // QFile::link takes the existing target first and the name of the new link second.
    ASSERT_TRUE(QFile::link(elsewhere, UserFolder("html", "Linked")));
    presenter->Show("Linked", "html");
    ASSERT_EQ(Current(), "[html] Linked");
    answers = {mrYes, mrOk};
    presenter->DeleteTemplate();
    EXPECT_EQ(messages.last(),
              "An error occurred while deleting the template: Can't delete the template folder. Make sure the folder is not used or "
              "read-only.");
    EXPECT_TRUE(QFileInfo(elsewhere + "/template.info").isFile());
}

// The asset rows by place, depth first.
QStringList Places(TMlrTemplateAssetModel& aModel)
{
    QStringList places;
    for (const TMlrTemplateAssetNode* n : aModel.AllNodes())
        places << n->RelativePath();
    return places;
}

// Finds a node by its exact place, or gives nullptr. Folders are written with a closing slash, so
// "/assets/css/" matches and "/assets/css" doesn't. Tests look nodes up again after a move or
// rename because the place has changed.
TMlrTemplateAssetNode* Node(TMlrTemplateAssetModel& aModel, const QString& aPlace)
{
    for (TMlrTemplateAssetNode* n : aModel.AllNodes())
        if (n->RelativePath() == aPlace)
            return n;
    return nullptr;
}

// Drops the nodes on a row (aRow -1) or between rows of the parent, as the view would.
bool Drop(TMlrTemplateAssetModel& aModel, const std::vector<TMlrTemplateAssetNode*>& aNodes, int aRow, TMlrTemplateAssetNode* aParent)
{
    QModelIndexList dragged;
    for (TMlrTemplateAssetNode* n : aNodes)
        dragged << aModel.IndexOf(n);
    // mimeData() hands a new object to the caller, which must delete it. dropMimeData() only reads
    // it, so it can go at the end of this function.
    std::unique_ptr<QMimeData> data(aModel.mimeData(dragged));
    return aModel.dropMimeData(data.get(), Qt::MoveAction, aRow, 0, aModel.IndexOf(aParent));
}

// Edits change the tree in memory and queue actions; the disk is compared only after Save. The
// steps build on each other: folders made early are targets later, and the listing after saving
// shows the combined result of imports, renames, moves, a replacement and a deletion.
TEST_F(TemplateEditorTest, AssetEditsAreQueuedAndSavingMakesExactlyTheTree)
{
    presenter->Show(QString(), QString());
    MakeUserTemplate("Site");
    auto& model = presenter->AssetModel();
    EXPECT_EQ(Places(model), QStringList({"/assets/", "/assets/css/", "/assets/css/site.css", "/assets/logo.txt"}));

    const QString source = dir.filePath("import/style.css");
    // The length is given because the data is binary: 17 characters of text with the line break,
    // then the bytes 01 and FF, make 19. FF can't occur in UTF-8, so a copy that went through text
    // would differ in the cmp below.
    const QByteArray bytes("p { color: red }\n\x01\xff", 19);
    ASSERT_TRUE(WriteFile(source, bytes));
    presenter->ChooseImportFile = [&] { return source; };
    // Importing or creating the same name twice doesn't replace anything: the second one gets
    // "-1", placed before the extension for a file, as in "style-1.css".
    presenter->ImportAsset();
    presenter->ImportAsset();
    presenter->NewAssetFolder();
    presenter->NewAssetFolder();
    presenter->NewAssetFile();
    // Siblings are sorted by name without regard to case, files and folders together: css,
    // logo.txt, New File, style. A plain byte order would put the capitals first.
    EXPECT_EQ(Places(model), QStringList({"/assets/", "/assets/css/", "/assets/css/site.css", "/assets/logo.txt", "/assets/New File",
                                          "/assets/New Folder/", "/assets/New Folder-1/", "/assets/style-1.css", "/assets/style.css"}));
    EXPECT_TRUE(presenter->Modified());

    // A file dropped on another file's row goes into that file's folder.
    EXPECT_FALSE(Drop(model, {Node(model, "/assets/style.css")}, -1, Node(model, "/assets/css/site.css")))
        << "the view never removes the dragged rows itself";
    ASSERT_NE(Node(model, "/assets/css/style.css"), nullptr);
    // A folder dropped on itself or its child is refused.
    TMlrTemplateAssetNode* folder = Node(model, "/assets/New Folder/");
    // The second folder is renamed and nested in the first, giving "/assets/New Folder/inner/", a
    // child on which its own parent can then be dropped.
    EXPECT_TRUE(presenter->RenameAsset(Node(model, "/assets/New Folder-1/"), "inner"));
    Drop(model, {Node(model, "/assets/inner/")}, -1, folder);
    messages.clear();
    // The results are ignored because a successful drop returns false too; the refusal shows in
    // the messages, one for each of the two drops.
    Drop(model, {folder}, -1, Node(model, "/assets/New Folder/inner/"));
    Drop(model, {folder}, -1, folder);
    EXPECT_EQ(messages, QStringList(2, "A folder can't be moved into itself or into one of its folders."));
    // Renaming: refusals, then an accepted name sorted into place.
    messages.clear();
    EXPECT_FALSE(presenter->RenameAsset(model.Top(), "x"));
    // "CSS" collides with the folder "css": names are compared without regard to case, and a file
    // and a folder in the same place can't share one.
    EXPECT_FALSE(presenter->RenameAsset(Node(model, "/assets/logo.txt"), "CSS"));
    EXPECT_FALSE(presenter->RenameAsset(Node(model, "/assets/logo.txt"), "a/b"));
    EXPECT_FALSE(presenter->RenameAsset(nullptr, "x"));
    EXPECT_EQ(messages, QStringList({"This asset can't be modified. Please select another asset.",
                                     "There is already an asset with that name in that folder. Please specify a unique name.",
                                     "The asset's name is empty or contains characters that are not allowed in file names.",
                                     "Select an asset first."}));
    EXPECT_TRUE(presenter->RenameAsset(Node(model, "/assets/style-1.css"), "a.css"));
    // A replaced asset: No ends the move, Yes deletes the one there.
    ASSERT_TRUE(WriteFile(dir.filePath("import/logo.txt"), "other"));
    TMlrTemplateAssetNode* logo = Node(model, "/assets/logo.txt");
    // Moving the template's own logo away first frees its name at the top, so the import below
    // becomes "logo.txt" and not "logo-1.txt". The two files then differ in content, which shows
    // later which one survived.
    presenter->MoveAssets({logo}, folder);
    presenter->ChooseImportFile = [&] { return dir.filePath("import/logo.txt"); };
    presenter->ImportAsset(); // "/assets/logo.txt" again
    // No leaves both files where they are. Yes removes the one in the target folder and moves the
    // other into its place.
    answers = {mrNo};
    presenter->MoveAssets({Node(model, "/assets/logo.txt")}, folder);
    EXPECT_NE(Node(model, "/assets/logo.txt"), nullptr);
    answers = {mrYes};
    presenter->MoveAssets({Node(model, "/assets/logo.txt")}, folder);
    EXPECT_EQ(Node(model, "/assets/logo.txt"), nullptr);
    // Deleting takes the deepest first and never the top folder.
    answers = {mrYes};
    // The top folder is passed along with a file to show that it is skipped. If it were deleted
    // with its contents, the listing after saving would be empty.
    presenter->DeleteAssets({model.Top(), Node(model, "/assets/New File")}, nullptr);

    ASSERT_TRUE(presenter->Save()) << messages.join("\n").toStdString();
    const QString assets = UserFolder("html", "Site") + "/assets";
    // The new file that was created and then deleted must not reach the disk, and "style-1.css"
    // must appear only under its later name "a.css".
    EXPECT_EQ(FindIn(assets), QStringList({"d New Folder", "d New Folder/inner", "d css", "f New Folder/logo.txt", "f a.css",
                                           "f css/site.css", "f css/style.css"}));
    // Starting at -1 keeps a cmp that never ran from passing as 0, its exit code for identical
    // files.
    int rc = -1;
    tpledtest::Run("cmp", {source, assets + "/css/style.css"}, &rc);
    EXPECT_EQ(rc, 0);
    tpledtest::Run("cmp", {dir.filePath("import/logo.txt"), assets + "/New Folder/logo.txt"}, &rc);
    EXPECT_EQ(rc, 0) << "the replacing file";
    EXPECT_TRUE(presenter->AssetActions().empty());
    // The seven entries found on disk and the top folder itself make eight nodes.
    EXPECT_EQ(Places(model).size(), 8u) << "the tree is the folder's again";
}

// The external program works on a copy in the session's temporary folder. After OK the node keeps
// the path of that copy, and Save writes its content into the template; until then the template's
// own file is untouched.
TEST_F(TemplateEditorTest, AnAssetEditedElsewhereIsWrittenBySaving)
{
    mlr::InitializeUtils();
    presenter->Show(QString(), QString());
    MakeUserTemplate("Site");
    auto& model = presenter->AssetModel();
    QStringList edited;
    // The callback captures this by reference, so changing it further down turns the same dialog
    // from OK to Cancel.
    int result = mrOk;
    presenter->ExternalFileDialog = [&](const QString& aFile, bool aChooseProgram) {
        edited << aFile + (aChooseProgram ? " with" : "");
        // The copy is changed even when the dialog is then cancelled, so the unchanged logo at the
        // end proves that the presenter discards the edit.
        WriteFile(aFile, "edited " + QFileInfo(aFile).suffix().toUtf8());
        return result;
    };
    presenter->EditAsset(Node(model, "/assets/css/site.css"), false);
    presenter->NewAssetFile();
    // The rename comes before the edit because the temporary file takes its extension from the
    // node's current name, and programs are commonly chosen by extension.
    presenter->RenameAsset(Node(model, "/assets/New File"), "notes.txt");
    presenter->EditAsset(Node(model, "/assets/notes.txt"), true);
    result = mrCancel;
    presenter->EditAsset(Node(model, "/assets/logo.txt"), false);
    presenter->EditAsset(Node(model, "/assets/css/"), false); // a folder: nothing
    // Three calls for four edits: the folder didn't open the dialog.
    ASSERT_EQ(edited.size(), 3);
    EXPECT_TRUE(edited[0].startsWith(mlr::GetSessionTempFolder()) && edited[0].endsWith(".css")) << edited[0].toStdString();
    EXPECT_TRUE(edited[1].endsWith(".txt with")) << "a new file takes its extension from its name";
    EXPECT_EQ(Node(model, "/assets/css/site.css")->WorkingCopy, edited[0]);
    ASSERT_TRUE(presenter->Save()) << messages.join("\n").toStdString();
    const QString assets = UserFolder("html", "Site") + "/assets/";
    auto content = [](const QString& aFile) {
        QFile f(aFile);
        // The marker keeps a file that can't be opened apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(content(assets + "css/site.css"), "edited css");
    EXPECT_EQ(content(assets + "notes.txt"), "edited txt");
    EXPECT_EQ(content(assets + "logo.txt"), "logo") << "a cancelled edit changes nothing";
}

// Without an assets folder the tree has no top node and so no place to put anything. The import
// source is a real file, so the import can't have failed for want of one. Nothing may be queued or
// marked as modified.
TEST_F(TemplateEditorTest, ATemplateWithoutAssetsGetsNone)
{
    ASSERT_TRUE(WriteFile(user + "/html/Bare/template.info", "[config]\nname=Bare\n"));
    presenter->Show("Bare", "html");
    presenter->ChooseImportFile = [&] { return user + "/html/Bare/template.info"; };
    presenter->ImportAsset();
    presenter->NewAssetFile();
    presenter->NewAssetFolder();
    EXPECT_EQ(presenter->AssetModel().rowCount(), 0);
    EXPECT_TRUE(presenter->AssetActions().empty());
    EXPECT_FALSE(presenter->Modified());
}

// Scripts and variables are edited in memory and reach the folder with Save. The editor dialog
// gets a check function that tells whether a name is free; the test keeps a copy of it to call
// after the dialog has returned.
TEST_F(TemplateEditorTest, ScriptsAndVariablesAreWrittenBySaving)
{
    presenter->Show(QString(), QString());
    MakeUserTemplate("Site");
    const QString folder = UserFolder("html", "Site");
    std::function<bool(const QString&)> check;
    presenter->ScriptEditor = [&](QString& aName, QString& aContent, std::function<bool(const QString&)> aCheck) {
        check = aCheck;
        aName = "page.pas.html";
        aContent = "<p><%= 'x' %></p>";
        return int(mrOk);
    };
    presenter->NewScript();
    EXPECT_FALSE(check("INDEX.pas.html")) << "names are compared without regard to case";
    EXPECT_TRUE(check("other.pas.html"));
    EXPECT_EQ(presenter->ScriptNames(), QStringList({"index.pas.html", "page.pas.html"}));
    presenter->ScriptEditor = [&](QString& aName, QString&, std::function<bool(const QString&)> aCheck) {
        check = aCheck;
        // The dialog changes the name and then cancels. The change must be thrown away: the script
        // is still saved as "page.pas.html".
        aName = "Page.pas.html";
        return int(mrCancel);
    };
    presenter->EditScript("page.pas.html");
    // When an existing script is edited, the check leaves that script out of the comparison, so
    // changing only the case of its name is allowed.
    EXPECT_TRUE(check("PAGE.pas.html")) << "its own name in another case";
    EXPECT_FALSE(check("index.pas.html"));

    messages.clear();
    EXPECT_FALSE(presenter->RenameScript(QString(), "x.pas.html"));
    EXPECT_FALSE(presenter->RenameScript("index.pas.html", "PAGE.pas.html"));
    EXPECT_FALSE(presenter->RenameScript("index.pas.html", "index.html"));
    // A blank name also lacks ".pas.", yet it gets the message about file names: that test comes
    // first.
    EXPECT_FALSE(presenter->RenameScript("index.pas.html", " "));
    EXPECT_EQ(messages, QStringList({"Select a script first.",
                                     "There is already a script with that name in that folder. Please specify a unique name.",
                                     "Invalid script name. Please make sure that it includes \".pas.\" in its name.",
                                     "Invalid script name. Please make sure that it is a valid file name."}));
    EXPECT_TRUE(presenter->RenameScript("index.pas.html", "home.pas.html"));

    presenter->NewVariableDialog = [](TMlrHtmlBasedTemplateVariableList&) {
        // The constructor's argument is the identifier and FName is the display name. On disk the
        // identifier gives the section, "var_size", and the display name is a key within it.
        auto v = std::make_unique<TMlrHtmlBasedTemplateVariable>("size");
        v->FName = "Size";
        v->SetKindFromString("int");
        v->FDefaultValue = "12";
        return v;
    };
    presenter->NewVariable();
    // The copy of the default already brought one variable, so the new one is the second row.
    ASSERT_EQ(presenter->VariableRows().size(), 2u);
    EXPECT_EQ(presenter->VariableRows()[1].Kind, "int");
    presenter->SetInheritsFrom("Default");
    presenter->SetLinkFormatTopics("%topicid%.htm");

    ASSERT_TRUE(presenter->Save()) << messages.join("\n").toStdString();
    QFile page(folder + "/page.pas.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), "<p><%= 'x' %></p>");
    EXPECT_TRUE(QFileInfo(folder + "/home.pas.html").isFile());
    // Saving a renamed script must also remove the old file, or the template would hold both after
    // the next load.
    EXPECT_FALSE(QFileInfo::exists(folder + "/index.pas.html"));
    const QString info = folder + "/template.info";
    EXPECT_EQ(IniValue(info, "var_size", "name"), "Size");
    EXPECT_EQ(IniValue(info, "var_size", "kind"), "int");
    EXPECT_EQ(IniValue(info, "var_size", "default"), "12");
    EXPECT_EQ(IniValue(info, "config", "inherits"), "Default");
    EXPECT_EQ(IniValue(info, "config", "linkformattopic"), "%topicid%.htm");
    EXPECT_EQ(IniValue(info, "config", "name"), "Site");

    answers = {mrYes};
    presenter->DeleteVariable(0);
    EXPECT_EQ(presenter->VariableRows().size(), 1u);
}

// Cancel returns false and stops the caller, while No returns true without writing. The steps
// share one pending edit, the extension "xhtml": No doesn't clear it from memory, and the failed
// save further down relies on it still being there.
TEST_F(TemplateEditorTest, TheUnsavedChangesQuestion)
{
    presenter->Show(QString(), QString());
    MakeUserTemplate("Site");
    const QString info = UserFolder("html", "Site") + "/template.info";
    // The modification time is taken with its nanoseconds because a rewrite within the same second
    // would leave the seconds equal.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(info).constData(), &before), 0);

    presenter->SetFileExtension("xhtml");
    messages.clear();
    answers = {mrCancel};
    EXPECT_FALSE(presenter->AskUnsavedChanges());
    EXPECT_EQ(messages, QStringList{"The template properties have been modified. Unsaved modifications will be lost. Save the "
                                    "modifications to disk ?"});
    answers = {mrCancel};
    EXPECT_FALSE(presenter->SetCurrentIndex(0)) << "Cancel stops the switch";
    EXPECT_EQ(Current(), "[html] Site");
    answers = {mrNo};
    EXPECT_TRUE(presenter->AskUnsavedChanges());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(info).constData(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "No writes nothing";
    EXPECT_EQ(IniValue(info, "config", "extension"), "htm");

    // A description that can't be written: the error is shown, the switch stops, the edits stay.
    ASSERT_TRUE(QFile::remove(info));
    ASSERT_TRUE(QDir().mkpath(info));
    messages.clear();
    EXPECT_FALSE(presenter->Save());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("An error occurred while saving the template: ")) << messages[0].toStdString();
    EXPECT_TRUE(presenter->Modified());
    // Yes answers the question and Ok closes the error message. A failed save has to count like
    // Cancel, or the switch would lose the edits.
    answers = {mrYes, mrOk};
    EXPECT_FALSE(presenter->SetCurrentIndex(0));
    EXPECT_EQ(Current(), "[html] Site");
    EXPECT_EQ(presenter->HtmlTemplate().FGlobalSettings.FFileExtension, "xhtml");

    // A standard template never asks.
    ASSERT_TRUE(QDir(info).removeRecursively());
    ASSERT_TRUE(WriteFile(info, "[config]\nname=Site\n"));
    ASSERT_TRUE(presenter->Save());
    presenter->SetCurrentIndex(0);
    presenter->SetFileExtension("x");
    EXPECT_FALSE(presenter->Modified());
    messages.clear();
    EXPECT_TRUE(presenter->AskUnsavedChanges());
    EXPECT_TRUE(messages.isEmpty());
}

// The choices start with an empty entry for no parent, followed by the plain names of the html
// templates. The current one, "Two", is left out so that it can't inherit from itself. "One" is
// therefore at index 2, after the empty entry and "Default".
TEST_F(TemplateEditorTest, GeneralSettingsOfferTheOtherTemplatesOfTheKind)
{
    presenter->Show(QString(), QString());
    MakeUserTemplate("One");
    MakeUserTemplate("Two");
    EXPECT_EQ(presenter->InheritsChoices(), QStringList({"", "Default", "One"}));
    EXPECT_EQ(presenter->InheritsIndex(), 0);
    presenter->SetInheritsFrom("One");
    EXPECT_EQ(presenter->InheritsIndex(), 2);
}

} // namespace
