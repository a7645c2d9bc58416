/*
 * Runs the template editor without widgets: it lists the templates, loads the chosen one into an
 * HTML or report model, applies the edits and writes them back. Selecting an entry leads through
 * SetCurrentIndex to LoadCurrent, which refills the models and the asset tree and tells the
 * window. Edits check Editable, change the models in memory and set FModified; Save writes them to
 * the template's info file. Asset edits change the tree at once and also queue an action for
 * saving. Creating, duplicating, renaming and deleting templates work on folders directly, then
 * rebuild the list and select again.
 */
#include "gui/generation/TMlrTemplateEditorPresenter.h"

#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/ini/MlrIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

const QString InfoFileName = QStringLiteral("template.info");
const QString ConfigSection = QStringLiteral("config");
const char* const kDuplicating = "An error occurred while duplicating the template";
const char* const kRenaming = "An error occurred while renaming the template";
const char* const kDeleting = "An error occurred while deleting the template";
const char* const kInvalidName = "Invalid template name";
const char* const kNoTemplate = "No template has been selected. Please select an existing template first";
const char* const kStandard = "Can't modify a Standard template. Please choose another template";
const char* const kNoInfoFile = "Template.info file doesn't exist or is not writable for this template";
const char* const kUnsaved =
    "The template properties have been modified. Unsaved modifications will be lost. Save the modifications to disk ?";
const char* const kSelectAsset = "Select an asset first.";
const char* const kTopAsset = "This asset can't be modified. Please select another asset.";
const char* const kAssetTaken = "There is already an asset with that name in that folder. Please specify a unique name.";
const char* const kAssetName = "The asset's name is empty or contains characters that are not allowed in file names.";
const char* const kAssetIntoItself = "A folder can't be moved into itself or into one of its folders.";

// Kinds are compared after being put in lower case, so entries here must be lower case. Templates
// of any other kind don't get into the list.
const QStringList ListedKinds = {QStringLiteral("chm"),  QStringLiteral("html"), QStringLiteral("epub"), QStringLiteral("mobi"),
                                 QStringLiteral("word"), QStringLiteral("pdf"),  QStringLiteral("qthelp")};

QString Tr(const char* aText) { return QString::fromUtf8(aText); }

// The name and extension of a file name: "style.css" gives "style" and ".css".
void SplitExtension(const QString& aName, QString& aBase, QString& anExtension)
{
    // A dot at position 0 doesn't start an extension: ".htaccess" stays whole with an empty
    // extension. Only the last dot counts, so "a.tar.gz" gives "a.tar" and ".gz".
    const int dot = aName.lastIndexOf(QLatin1Char('.'));
    aBase = dot > 0 ? aName.left(dot) : aName;
    anExtension = dot > 0 ? aName.mid(dot) : QString();
}

// A folder moved without ever replacing what is at the target: a plain rename would
// replace an empty target folder.
bool MoveFolderNoReplace(const QString& aFrom, const QString& aTo, QString& aReason)
{
    const QByteArray from = QFile::encodeName(aFrom);
    const QByteArray to = QFile::encodeName(aTo);
    // RENAME_NOREPLACE makes the test for an existing target and the rename one step in the
    // kernel, so nothing can appear at the target in between. As with any rename, both paths must
    // be on the same file system.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // errno is read at once, before another call can overwrite it.
    aReason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

// A null list falls back to the global one, which may be null too, hence the checks of FTemplates
// elsewhere. The services are resolved without demanding them, so each use has to allow for a
// missing one.
TMlrTemplateEditorPresenter::TMlrTemplateEditorPresenter(TMlrTemplates* aTemplates)
    : FTemplates(aTemplates ? aTemplates : MlrTemplates), FHtmlTemplate(std::make_unique<TMlrHtmlBasedTemplate>()),
      FReportTemplate(std::make_unique<TMlrReportTemplate>()),
      FAssetModel(std::make_unique<TMlrTemplateAssetModel>())
{
    auto& c = mlr::di::GlobalContainer();
    FSvcStrings = c.TryResolve<IMlrCliServiceStrings>();
    FSvcUtils = c.TryResolve<IMlrCliServiceUtils>();
    FSvcUserNotification = c.TryResolve<IMlrCliServiceUserNotification>();
    // Without a notification service each question is answered with Cancel. Callers act only on an
    // explicit Yes, or on No for unsaved edits, so nothing is deleted or replaced unasked.
    Notify = [this](const QString& aMessage, TMlrMsgDlgType aType, TMlrMsgDlgButtons aButtons) {
        return FSvcUserNotification ? FSvcUserNotification->NotifyUser(aMessage, aType, aButtons) : int(mrCancel);
    };
    // In-place renames and drops in the tree view run through the same checks and the same action
    // queue as the presenter's own commands.
    FAssetModel->OnRename = [this](TMlrTemplateAssetNode* aNode, const QString& aName) { return RenameAsset(aNode, aName); };
    FAssetModel->OnDrop = [this](const std::vector<TMlrTemplateAssetNode*>& aNodes, TMlrTemplateAssetNode* aFolder) {
        MoveAssets(aNodes, aFolder);
    };
}

TMlrTemplateEditorPresenter::~TMlrTemplateEditorPresenter() = default;

int TMlrTemplateEditorPresenter::Ask(const QString& aQuestion, TMlrMsgDlgButtons aButtons, TMlrMsgDlgType aType)
{
    return Notify ? Notify(aQuestion, aType, aButtons) : int(mrCancel);
}

void TMlrTemplateEditorPresenter::Error(const QString& aMessage)
{
    if (Notify)
        Notify(aMessage, mtError, MlrButton(mbOK));
}

QString TMlrTemplateEditorPresenter::Message(const QString& aWhat, const QString& aReason)
{
    // Reasons come from many sources, some ending in a period. Stripping them first gives one
    // period at the end: "Access denied." becomes "...: Access denied." The two-argument arg()
    // replaces both places in one pass, so a "%1" inside a text is left alone.
    QString reason = aReason.trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return QStringLiteral("%1: %2.").arg(aWhat, reason);
}

QString TMlrTemplateEditorPresenter::FilterName(const QString& aName, bool aKeepSpaces) const
{
    return FSvcStrings ? FSvcStrings->FilterAlphaNumericString(aName, aKeepSpaces, true, false).trimmed() : aName.trimmed();
}

bool TMlrTemplateEditorPresenter::IsValidFileName(const QString& aName)
{
    // The name becomes the last part of a path, so a separator, "." or ".." would make it point at
    // another folder. Blanks are trimmed only for the test of emptiness; a name with a leading
    // blank is accepted as it is.
    return !aName.trimmed().isEmpty() && !aName.contains(QLatin1Char('/')) && !aName.contains(QLatin1Char('\\')) &&
           !aName.contains(QChar(0)) && aName != QLatin1String(".") && aName != QLatin1String("..");
}

// --- The template list ------------------------------------------------------------------------

void TMlrTemplateEditorPresenter::UpdateTemplateList()
{
    FEntries.clear();
    if (!FTemplates)
        return;
    FTemplates->UpdateTemplateList();
    const QString suffix = QStringLiteral(" (%1)").arg(QStringLiteral("Standard"));
    for (const TMlrTemplateInfo& t : FTemplates->GetTemplateList()) {
        if (!ListedKinds.contains(t.kind.toLower()))
            continue;
        const QString s = t.standard ? suffix : QString();
        // A standard template "Basic" of kind "html" gives the texts "Basic (Standard)" and
        // "[html] Basic (Standard)"; the entry also keeps a copy of the template info.
        FEntries.push_back({t.name + s, QStringLiteral("[%1] %2%3").arg(t.kind, t.name, s), t});
    }
    std::stable_sort(FEntries.begin(), FEntries.end(), [](const TMlrTemplateListEntry& a, const TMlrTemplateListEntry& b) {
        return a.Value.compare(b.Value, Qt::CaseInsensitive) < 0;
    });
    // Rows shift when the list is rebuilt, so the current template is found again by its folder,
    // which is unique where names are not. If it is gone the index is -1, while FCurrentTemplate
    // keeps its old value until another selection is made.
    FCurrentIndex = -1;
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (HasCurrentTemplate() && FEntries[i].Template.folder == FCurrentTemplate.folder)
            FCurrentIndex = static_cast<int>(i);
}

// Gives the first entry matching both name and kind without regard to case, or -1.
int TMlrTemplateEditorPresenter::FindEntry(const QString& aName, const QString& aKind) const
{
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Template.name.compare(aName, Qt::CaseInsensitive) == 0 &&
            FEntries[i].Template.kind.compare(aKind, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

bool TMlrTemplateEditorPresenter::SetCurrentIndex(int anIndex)
{
    // Choosing the current entry again does nothing, not even a reload. Callers that need one
    // first set FCurrentIndex to -2, which no list position and no "nothing selected" value
    // equals.
    if (anIndex == FCurrentIndex)
        return true;
    // A false result means the user cancelled or saving failed, and the old selection stays. After
    // a No the edits are dropped, since LoadCurrent resets the models that hold them.
    if (!AskUnsavedChanges())
        return false;
    FModified = false;
    // An index outside the list selects nothing: -1 with an empty template info.
    FCurrentIndex = anIndex >= 0 && anIndex < static_cast<int>(FEntries.size()) ? anIndex : -1;
    FCurrentTemplate = FCurrentIndex >= 0 ? FEntries[static_cast<size_t>(FCurrentIndex)].Template : TMlrTemplateInfo();
    LoadCurrent();
    // Cleared once more because LoadCurrent calls OnTemplateChanged, and anything the handler sets
    // while filling its controls must not count as an edit.
    FModified = false;
    return true;
}

void TMlrTemplateEditorPresenter::Show(const QString& anInitialName, const QString& anInitialKind)
{
    UpdateTemplateList();
    // The first entry is the fallback when no initial template is given or the given one isn't
    // listed; an empty list selects nothing.
    int index = FEntries.empty() ? -1 : 0;
    if (!anInitialName.isEmpty() && !anInitialKind.isEmpty() && FindEntry(anInitialName, anInitialKind) >= 0)
        index = FindEntry(anInitialName, anInitialKind);
    FModified = false;
    FCurrentIndex = -2; // forces the load
    SetCurrentIndex(index);
}

void TMlrTemplateEditorPresenter::SelectTemplate(const QString& aName, const QString& aKind)
{
    // The question was asked by the operation that leads here.
    FModified = false;
    FCurrentIndex = -2;
    // The list must have been updated before this, as the name is looked up in FEntries. A
    // template that isn't there gives way to the first entry.
    const int index = FindEntry(aName, aKind);
    SetCurrentIndex(index >= 0 ? index : (FEntries.empty() ? -1 : 0));
}

QString TMlrTemplateEditorPresenter::InfoFile() const { return QDir(FCurrentTemplate.folder).filePath(InfoFileName); }

// The gate before each change of the template's content. A failed load closes it as well, so
// emptied models can't be saved over a file that couldn't be read.
bool TMlrTemplateEditorPresenter::Editable() const { return HasCurrentTemplate() && !FCurrentTemplate.standard && !FLoadFailed; }

// Brings the models and the asset tree to what is on disk, dropping edits and queued actions still
// held in memory. It destroys all asset nodes, so pointers to them must not be kept across a call.
// FModified is left to the callers.
void TMlrTemplateEditorPresenter::LoadCurrent()
{
    FLoadFailed = false;
    FHtmlTemplate->Reset();
    FReportTemplate->Reset();
    FAssetModel->Clear();
    // With no template the code group is used, which loads nothing and leaves the models empty.
    const TMlrTemplateGroup group = HasCurrentTemplate() ? GetTemplateGroup(FCurrentTemplate) : TMlrTemplateGroup::tgCode;
    if (group == TMlrTemplateGroup::tgHtml || group == TMlrTemplateGroup::tgReport) {
        try {
            if (group == TMlrTemplateGroup::tgHtml)
                FHtmlTemplate->LoadFromIniFile(InfoFile());
            else
                FReportTemplate->LoadFromIniFile(InfoFile());
        } catch (const std::exception& e) {
            // Nothing of it may be written back over what couldn't be read.
            FLoadFailed = true;
            FHtmlTemplate->Reset();
            FReportTemplate->Reset();
            Error(QStringLiteral("An error occurred while loading the template: ") + QString::fromUtf8(e.what()));
        }
        FAssetModel->Load(FHtmlTemplate->FAssets.FFileTree);
    }
    // Must follow the load, because Editable depends on FLoadFailed.
    FAssetModel->SetReadOnly(!Editable());
    if (OnTemplateChanged)
        OnTemplateChanged();
}

bool TMlrTemplateEditorPresenter::Save()
{
    // Having nothing to save counts as success, so callers can go on. False is returned only when
    // writing failed, and then FModified stays set and the edits remain for another try.
    if (!FModified || !Editable())
        return true;
    const TMlrTemplateGroup group = GetTemplateGroup(FCurrentTemplate);
    try {
        if (group == TMlrTemplateGroup::tgHtml)
            FHtmlTemplate->SaveToIniFile(InfoFile());
        else if (group == TMlrTemplateGroup::tgReport) {
            // The report model writes nothing without its file: the edits would be lost
            // while the window closed as saved.
            if (!QFileInfo(InfoFile()).isFile())
                throw mlr::Exception(Tr(kNoInfoFile));
            FReportTemplate->SaveToIniFile(InfoFile());
        }
    } catch (const std::exception& e) {
        Error(QStringLiteral("An error occurred while saving the template: ") + QString::fromUtf8(e.what()));
        return false;
    }
    FModified = false;
    // What is on disk now: the applied asset actions are off the queue, the tree is the
    // folder's.
    LoadCurrent();
    return true;
}

bool TMlrTemplateEditorPresenter::AskUnsavedChanges()
{
    // True means the caller may go on. No also gives true but leaves FModified set; operations
    // that then drop the edits clear it themselves. Yes passes on the result of Save, so a failed
    // save stops the caller.
    if (!FModified || !Editable())
        return true;
    switch (Ask(Tr(kUnsaved), MlrButton(mbYes) | MlrButton(mbNo) | MlrButton(mbCancel), mtWarning)) {
    case mrYes:
        return Save();
    case mrNo:
        return true;
    // Cancel and any unexpected answer keep the user where they are.
    default:
        return false;
    }
}

// --- Template management ----------------------------------------------------------------------

std::vector<std::pair<QString, QString>> TMlrTemplateEditorPresenter::NewTemplateKinds()
{
    // Each kind here must also be in ListedKinds, or a template created with it would not appear
    // in the list.
    return {{QStringLiteral("chm"), QStringLiteral("Create CHM template")},
            {QStringLiteral("html"), QStringLiteral("Create HTML template")},
            {QStringLiteral("epub"), QStringLiteral("Create ePub template")},
            {QStringLiteral("mobi"), QStringLiteral("Create MobiPocket/Kindle template")},
            {QStringLiteral("pdf"), QStringLiteral("Create PDF template")},
            {QStringLiteral("word"), QStringLiteral("Create Word template")},
            {QStringLiteral("qthelp"), QStringLiteral("Create Qt Help template")}};
}

void TMlrTemplateEditorPresenter::CreateTemplate(const QString& aKind)
{
    if (!AskUnsavedChanges() || !FTemplates)
        return;
    // A new template is a copy of the kind's default one; an empty folder means there is none to
    // copy.
    const TMlrTemplateInfo def = FTemplates->GetDefaultTemplateFor(aKind);
    if (def.folder.isEmpty()) {
        Error(QStringLiteral("%1.").arg(QStringLiteral("Can't create a new template: no default template found")));
        return;
    }
    QString name;
    if (!InputBox || !InputBox(QStringLiteral("New template name"), QStringLiteral("New name"), name))
        name.clear();
    CopyTemplate(def, name, aKind);
}

void TMlrTemplateEditorPresenter::DuplicateTemplate()
{
    if (!AskUnsavedChanges())
        return;
    if (!HasCurrentTemplate()) {
        Error(Message(Tr(kDuplicating), Tr(kNoTemplate)));
        return;
    }
    // A copy, because CopyTemplate ends by selecting the new template and so overwrites
    // FCurrentTemplate.
    const TMlrTemplateInfo current = FCurrentTemplate;
    UpdateTemplateList();
    QString name, kind;
    // The dialog fills in name and kind, and the kind may differ from the source's. Any answer but
    // OK leaves everything as it was.
    if (DuplicateDialog && DuplicateDialog(current, name, kind) == mrOk)
        CopyTemplate(current, name, kind);
}

// Copies the template's folder to the user root under kind and name, writes the new identity into
// its info file, then selects it. The caller must already have dealt with unsaved edits, since
// SelectTemplate drops them without asking.
void TMlrTemplateEditorPresenter::CopyTemplate(const TMlrTemplateInfo& aTemplate, const QString& aName, const QString& aKind)
{
    const QString name = FilterName(aName, true);
    if (name.isEmpty()) {
        Error(Message(Tr(kInvalidName), QStringLiteral("Please use alpha-numeric and underscore characters only")));
        return;
    }
    // With the name "My Site" and the kind "html" the folder is "html/My Site" below the user
    // root.
    const QString folder = mlr::AddTrailingDelimiter(FTemplates->UserRoot()) + aKind + QLatin1Char('/') + name;
    const QFileInfo target(folder);
    // The name may belong to a template stored elsewhere, so the template list is asked as well as
    // the disk. isSymLink is needed for a link whose target is missing, for which exists() is
    // false.
    if (!FTemplates->GetTemplateFromName(name, aKind).folder.isEmpty() || target.exists() || target.isSymLink()) {
        Error(Message(Tr(kInvalidName), QStringLiteral("A template with the same name already exists on this system")));
        return;
    }
    if (!QDir().mkpath(folder)) {
        Error(QStringLiteral("%1: %2 \"%3\".").arg(Tr(kDuplicating), QStringLiteral("Couldn't create template directory"), folder + QLatin1Char('/')));
        return;
    }
    const QString info = QDir(folder).filePath(InfoFileName);
    try {
        mlr::CopyDirectory(aTemplate.folder, folder);
        // The new name, category and extension are written into this file, so a copy without it
        // can't be completed.
        if (!QFileInfo(info).isFile()) {
            Error(Message(Tr(kDuplicating), Tr(kNoInfoFile)));
            return;
        }
        mlr::ini::IniFile ini;
        ini.LoadFromFile(info);
        // The copied file still carries the name of the template it came from.
        ini.SetValue(ConfigSection, QStringLiteral("name"), name);
        // The source may be of another kind, such as a "pdf" template duplicated as "word", so
        // category and extension are taken from the default template of the new kind. Without a
        // default the copied values stay.
        const TMlrTemplateInfo def = FTemplates->GetDefaultTemplateFor(aKind);
        if (!def.folder.isEmpty()) {
            ini.SetValue(ConfigSection, QStringLiteral("category"), def.category);
            ini.SetValue(ConfigSection, QStringLiteral("extension"), def.extension);
        }
        ini.SaveToFile(info);
    } catch (const std::exception& e) {
        Error(Message(Tr(kDuplicating), QString::fromUtf8(e.what())));
        return;
    }
    // Updated first, because SelectTemplate can only find entries of the current list.
    UpdateTemplateList();
    SelectTemplate(name, aKind);
}

void TMlrTemplateEditorPresenter::RenameTemplate()
{
    if (!AskUnsavedChanges())
        return;
    if (!HasCurrentTemplate()) {
        Error(Message(Tr(kRenaming), Tr(kNoTemplate)));
        return;
    }
    QString answer = FCurrentTemplate.name;
    if (!InputBox || !InputBox(QStringLiteral("New template name"), QStringLiteral("New name"), answer))
        return;
    const QString name = FilterName(answer, true);
    // An unchanged name ends quietly, before any check that would show an error. The comparison
    // minds case, so a change of case alone goes on as a rename.
    if (name == FCurrentTemplate.name)
        return;
    if (name.isEmpty()) {
        Error(Message(Tr(kInvalidName), QStringLiteral("Please use alpha-numeric and underscore characters only")));
        return;
    }
    if (FCurrentTemplate.standard) {
        Error(Message(Tr(kRenaming), Tr(kStandard)));
        return;
    }
    // Kept in a variable because FCurrentTemplate is replaced by the selection at the end.
    const QString kind = FCurrentTemplate.kind;
    const QString kindFolder = mlr::AddTrailingDelimiter(FTemplates->UserRoot()) + kind;
    const QString target = kindFolder + QLatin1Char('/') + name;
    QString reason;
    // The kind's folder is created first, since a rename doesn't create missing parents. An
    // existing target makes the move fail rather than be overwritten.
    if (!QDir().mkpath(kindFolder) || !MoveFolderNoReplace(FCurrentTemplate.folder, target, reason)) {
        Error(Message(Tr(kRenaming), QStringLiteral("Can't rename the template folder. Make sure the folder is not used or read-only")));
        UpdateTemplateList();
        return;
    }
    // The folder the edits belonged to is gone under its old name, so a later save must not try to
    // write there.
    FModified = false;
    const QString info = QDir(target).filePath(InfoFileName);
    // The folder has already moved by now. A failure to write the name is only reported, and the
    // list is still rebuilt to match the disk.
    if (QFileInfo(info).isFile()) {
        try {
            mlr::ini::IniFile ini;
            ini.LoadFromFile(info);
            ini.SetValue(ConfigSection, QStringLiteral("name"), name);
            ini.SaveToFile(info);
        } catch (const std::exception& e) {
            Error(Message(Tr(kRenaming), QString::fromUtf8(e.what())));
        }
    } else
        Error(Message(Tr(kRenaming), Tr(kNoInfoFile)));
    UpdateTemplateList();
    SelectTemplate(name, kind);
}

void TMlrTemplateEditorPresenter::DeleteTemplate()
{
    // The only question asked: unsaved edits are not offered for saving, as they would go with the
    // template. Any answer but Yes leaves the selection and the edits alone.
    if (Ask(QStringLiteral("The selected template will be deleted from the file system. This action can't be undone. Delete the template ?"),
            MlrButton(mbYes) | MlrButton(mbNo)) != mrYes)
        return;
    if (!HasCurrentTemplate())
        Error(Message(Tr(kDeleting), Tr(kNoTemplate)));
    else if (FCurrentTemplate.standard)
        Error(Message(Tr(kDeleting), Tr(kStandard)));
    else {
        FModified = false;
        const bool deleted = mlr::DeleteDirectory(FCurrentTemplate.folder);
        // Updated whether or not the deletion worked, so that the list shows what is really on
        // disk.
        UpdateTemplateList();
        if (deleted)
            Notify(QStringLiteral("%1.").arg(QStringLiteral("The selected template has been deleted from the file system")), mtInformation,
                   MlrButton(mbOK));
        else
            Error(Message(Tr(kDeleting), QStringLiteral("Can't delete the template folder. Make sure the folder is not used or read-only")));
    }
    FModified = false;
    // The old index may now belong to another template or to none, so a reload is forced even if
    // the first entry was already selected.
    FCurrentIndex = -2;
    SetCurrentIndex(FEntries.empty() ? -1 : 0);
}

// The result says only whether the user agreed to go on. A missing folder or service opens nothing
// and still gives true.
bool TMlrTemplateEditorPresenter::OpenLocation()
{
    if (!AskUnsavedChanges())
        return false;
    if (HasCurrentTemplate() && QFileInfo(FCurrentTemplate.folder).isDir() && FSvcUtils)
        FSvcUtils->OpenFolderInExplorer(FCurrentTemplate.folder);
    FModified = false;
    return true;
}

// --- Pages ------------------------------------------------------------------------------------

std::vector<TMlrTemplatePage> TMlrTemplateEditorPresenter::PagesFor(TMlrTemplateGroup aGroup)
{
    switch (aGroup) {
    case TMlrTemplateGroup::tgHtml:
        return {{TMlrTemplatePageId::tpGeneral, QStringLiteral("General settings"), QStringLiteral("File extension and inheritance")},
                {TMlrTemplatePageId::tpVariables, QStringLiteral("Variables"), QStringLiteral("Customizable variables in build settings")},
                {TMlrTemplatePageId::tpScripts, QStringLiteral("Script files"), QStringLiteral("Used to generate the final documentation")},
                {TMlrTemplatePageId::tpAssets, QStringLiteral("Assets"), QStringLiteral("Static files deployed with the generated output")}};
    case TMlrTemplateGroup::tgReport:
        return {{TMlrTemplatePageId::tpPageSettings, QStringLiteral("Page settings"), QStringLiteral("Page sizes and orientation")},
                {TMlrTemplatePageId::tpCoverPage, QStringLiteral("Cover page"), QStringLiteral("Layout and content of the cover page")},
                {TMlrTemplatePageId::tpHeadersFooters, QStringLiteral("Headers / Footers"), QStringLiteral("Headers and footers settings")},
                {TMlrTemplatePageId::tpTocLevels, QStringLiteral("Table of contents"), QStringLiteral("Font and paragraph settings")},
                {TMlrTemplatePageId::tpTitleLevels, QStringLiteral("Topic titles"), QStringLiteral("Font and paragraph settings")}};
    // Other groups have no pages to edit, so the window gets an empty list.
    default:
        return {};
    }
}

std::vector<TMlrTemplatePage> TMlrTemplateEditorPresenter::Pages() const
{
    return HasCurrentTemplate() ? PagesFor(GetTemplateGroup(FCurrentTemplate)) : std::vector<TMlrTemplatePage>();
}

QStringList TMlrTemplateEditorPresenter::InheritsChoices() const
{
    // The empty first choice stands for no inheritance. The others are templates of the same kind
    // except the current one, told apart by folder. A name shared by two templates is offered
    // once, because only the name is stored.
    QStringList choices{QString()};
    if (!FTemplates || !HasCurrentTemplate())
        return choices;
    for (const TMlrTemplateInfo& t : FTemplates->GetTemplateList())
        if (t.kind.compare(FCurrentTemplate.kind, Qt::CaseInsensitive) == 0 && t.folder != FCurrentTemplate.folder &&
            !choices.contains(t.name))
            choices << t.name;
    return choices;
}

int TMlrTemplateEditorPresenter::InheritsIndex() const
{
    const int i = InheritsChoices().indexOf(FHtmlTemplate->FGlobalSettings.FInheritsFrom);
    // A stored parent that isn't among the choices shows as the empty entry; the stored value
    // itself is not changed by this.
    return i < 0 ? 0 : i;
}

namespace {

// Tells whether the value really changed, so a control writing back the text it was just given
// doesn't mark the template as modified.
bool Change(QString& aField, const QString& aValue)
{
    if (aField == aValue)
        return false;
    aField = aValue;
    return true;
}

} // namespace

void TMlrTemplateEditorPresenter::SetFileExtension(const QString& aValue)
{
    // Editable must come first: the short circuit keeps Change from touching the field of a
    // standard template or of one that failed to load. The other setters follow the same pattern.
    if (Editable() && Change(FHtmlTemplate->FGlobalSettings.FFileExtension, aValue))
        FModified = true;
}

void TMlrTemplateEditorPresenter::SetInheritsFrom(const QString& aValue)
{
    if (Editable() && Change(FHtmlTemplate->FGlobalSettings.FInheritsFrom, aValue))
        FModified = true;
}

void TMlrTemplateEditorPresenter::SetLinkFormatTopics(const QString& aValue)
{
    if (Editable() && Change(FHtmlTemplate->FGlobalSettings.FLinkFormatTopics, aValue))
        FModified = true;
}

void TMlrTemplateEditorPresenter::SetLinkFormatAnchors(const QString& aValue)
{
    if (Editable() && Change(FHtmlTemplate->FGlobalSettings.FLinkFormatAnchors, aValue))
        FModified = true;
}

// --- Variables --------------------------------------------------------------------------------

std::vector<TMlrTemplateVariableRow> TMlrTemplateEditorPresenter::VariableRows() const
{
    // The rows are copies in list order, so a row's number is the index EditVariable and
    // DeleteVariable expect. After a change to the list the rows must be fetched again.
    std::vector<TMlrTemplateVariableRow> rows;
    const auto& list = FHtmlTemplate->FVariableList;
    for (int i = 0; i < list.Count(); ++i) {
        const TMlrHtmlBasedTemplateVariable& v = list.Item(i);
        rows.push_back({v.FId, v.FName, v.GetKindAsString(), v.FDefaultValue});
    }
    return rows;
}

void TMlrTemplateEditorPresenter::NewVariable()
{
    if (!Editable() || !NewVariableDialog)
        return;
    // The dialog gets the list so that it can refuse an id already in use. A null result means it
    // was cancelled; otherwise the list takes over the variable.
    if (std::unique_ptr<TMlrHtmlBasedTemplateVariable> v = NewVariableDialog(FHtmlTemplate->FVariableList)) {
        FHtmlTemplate->FVariableList.FItems.push_back(std::move(v));
        FModified = true;
    }
}

void TMlrTemplateEditorPresenter::EditVariable(int anIndex)
{
    auto& list = FHtmlTemplate->FVariableList;
    // The index is checked before Item is called. The dialog then edits the variable in place, so
    // its true result only has to mark the template as modified.
    if (!Editable() || !EditVariableDialog || anIndex < 0 || anIndex >= list.Count())
        return;
    if (EditVariableDialog(list, list.Item(anIndex)))
        FModified = true;
}

void TMlrTemplateEditorPresenter::DeleteVariable(int anIndex)
{
    auto& list = FHtmlTemplate->FVariableList;
    if (!Editable() || anIndex < 0 || anIndex >= list.Count())
        return;
    if (Ask(QStringLiteral("Do you want to delete the selected variables ?"), MlrButton(mbYes) | MlrButton(mbNo)) != mrYes)
        return;
    const int found = list.FindById(list.Item(anIndex).FId);
    list.Delete(found >= 0 ? found : anIndex);
    FModified = true;
}

// --- Scripts ----------------------------------------------------------------------------------

QStringList TMlrTemplateEditorPresenter::ScriptNames() const { return FHtmlTemplate->FScripts.FScripts.keys(); }

bool TMlrTemplateEditorPresenter::ScriptNameTaken(const QString& aName, const QString& anExcept) const
{
    // The excepted name lets a script keep its own name or change only its case: renaming
    // "page.pas.html" to "Page.pas.html" matches the script itself, which is skipped. With no
    // exception given, every match counts as taken.
    for (const QString& name : FHtmlTemplate->FScripts.FScripts.keys())
        if (name.compare(aName, Qt::CaseInsensitive) == 0 && (anExcept.isEmpty() || name.compare(anExcept, Qt::CaseInsensitive) != 0))
            return true;
    return false;
}

void TMlrTemplateEditorPresenter::NewScript()
{
    if (!Editable() || !ScriptEditor)
        return;
    QString name, content;
    // The editor calls the check back while it is open, to refuse a name in use before OK is
    // accepted. Nothing is stored on any other answer.
    if (ScriptEditor(name, content, [this](const QString& n) { return !ScriptNameTaken(n); }) != mrOk)
        return;
    FHtmlTemplate->FScripts.FScripts.insert(name, content);
    FModified = true;
}

void TMlrTemplateEditorPresenter::EditScript(const QString& aName)
{
    auto& scripts = FHtmlTemplate->FScripts.FScripts;
    if (!Editable() || !ScriptEditor || !scripts.contains(aName))
        return;
    QString name = aName, content = scripts.value(aName);
    // The callback gets its own copy of the old name and excludes it, so the script may stay under
    // that name.
    if (ScriptEditor(name, content, [this, aName](const QString& n) { return !ScriptNameTaken(n, aName); }) != mrOk)
        return;
    // Scripts are keyed by name, so without this a renamed script would remain under its old name
    // too.
    if (name != aName)
        scripts.remove(aName);
    scripts.insert(name, content);
    FModified = true;
}

// True only when the script was renamed. Each refusal shows one message, except for an unchanged
// name and a template that can't be edited, which return false silently.
bool TMlrTemplateEditorPresenter::RenameScript(const QString& anOldName, const QString& aNewName)
{
    auto& scripts = FHtmlTemplate->FScripts.FScripts;
    if (!Editable())
        return false;
    if (anOldName.isEmpty() || !scripts.contains(anOldName)) {
        Error(QStringLiteral("Select a script first."));
        return false;
    }
    if (aNewName == anOldName)
        return false;
    if (!IsValidFileName(aNewName)) {
        Error(QStringLiteral("Invalid script name. Please make sure that it is a valid file name."));
        return false;
    }
    if (ScriptNameTaken(aNewName, anOldName)) {
        Error(QStringLiteral("There is already a script with that name in that folder. Please specify a unique name."));
        return false;
    }
    // The text must have a dot on both sides: "index.pas.html" passes, "index.pas" does not.
    if (!aNewName.contains(QLatin1String(".pas."))) {
        Error(QStringLiteral("Invalid script name. Please make sure that it includes \".pas.\" in its name."));
        return false;
    }
    // take() removes the entry and returns its content, which is then stored under the new name.
    const QString content = scripts.take(anOldName);
    scripts.insert(aNewName, content);
    FModified = true;
    return true;
}

void TMlrTemplateEditorPresenter::DeleteScripts(const QStringList& aNames)
{
    if (!Editable() || aNames.isEmpty())
        return;
    if (Ask(QStringLiteral("Do you want to delete the selected scripts ?"), MlrButton(mbYes) | MlrButton(mbNo)) != mrYes)
        return;
    // Names that are no longer in the map are simply ignored.
    for (const QString& name : aNames)
        FHtmlTemplate->FScripts.FScripts.remove(name);
    FModified = true;
}

// --- Assets -----------------------------------------------------------------------------------

void TMlrTemplateEditorPresenter::Record(TMlrHtmlBasedTemplateAssetsActionKind aKind, const QString& aPath, bool isFolder)
{
    // Puts an asset action at the end of the queue; the disk isn't touched here. Callers add the
    // path that belongs to the kind of action through back() straight afterwards, so nothing else
    // may be recorded in between.
    TMlrHtmlBasedTemplateAssetsAction a;
    a.kind = aKind;
    a.path = aPath;
    a.is_folder = isFolder;
    AssetActions().push_back(a);
    FModified = true;
}

TMlrTemplateAssetNode* TMlrTemplateEditorPresenter::AddAsset(const QString& aName, bool isFolder, const QString& aSource)
{
    // New and imported assets go directly into the top folder. Callers make sure there is one and
    // that the name is free.
    TMlrTemplateAssetNode* top = FAssetModel->Top();
    const QString place = top->RelativePath() + aName + (isFolder ? QStringLiteral("/") : QString());
    // A new item has no source, so its place in the tree stands in as its full path: for a folder
    // "New Folder" that is "/assets/New Folder/".
    TMlrTemplateAssetNode* node = FAssetModel->Add(top, aName, isFolder, aSource.isEmpty() ? place : aSource);
    Record(TMlrHtmlBasedTemplateAssetsActionKind::akAddFile, place, isFolder);
    // Stays empty for an item made here and names the chosen file for an import.
    AssetActions().back().added_FilePath = aSource;
    return node;
}

void TMlrTemplateEditorPresenter::ImportAsset()
{
    if (!Editable() || !FAssetModel->Top() || !ChooseImportFile)
        return;
    const QString file = ChooseImportFile();
    if (file.isEmpty())
        return;
    QString name = QFileInfo(file).fileName();
    QString base, extension;
    SplitExtension(name, base, extension);
    // Counts up until the name is free: with "style.css" and "style-1.css" taken, the result is
    // "style-2.css". Base and extension come from the original name, so the numbers don't pile up.
    for (int n = 1; TMlrTemplateAssetModel::FindChild(FAssetModel->Top(), name); ++n)
        name = QStringLiteral("%1-%2%3").arg(base).arg(n).arg(extension);
    TMlrTemplateAssetNode* node = AddAsset(name, false, file);
    // The flag is false for imported and moved assets and true for a newly made item, which still
    // has its provisional name.
    if (OnAssetFocused)
        OnAssetFocused(node, false);
}

void TMlrTemplateEditorPresenter::NewAssetFile() { NewAssetItem(false); }
void TMlrTemplateEditorPresenter::NewAssetFolder() { NewAssetItem(true); }

void TMlrTemplateEditorPresenter::NewAssetItem(bool isFolder)
{
    if (!Editable() || !FAssetModel->Top())
        return;
    const QString text = isFolder ? QStringLiteral("New Folder") : QStringLiteral("New File");
    QString name = text;
    // The first item is plain "New File", the next "New File-1", then "New File-2". Case is
    // ignored in the search, so "new file" also counts as taken.
    for (int n = 1; TMlrTemplateAssetModel::FindChild(FAssetModel->Top(), name); ++n)
        name = QStringLiteral("%1-%2").arg(text).arg(n);
    TMlrTemplateAssetNode* node = AddAsset(name, isFolder, QString());
    if (OnAssetFocused)
        OnAssetFocused(node, true);
}

bool TMlrTemplateEditorPresenter::RenameAsset(TMlrTemplateAssetNode* aNode, const QString& aNewName)
{
    if (!Editable())
        return false;
    if (!aNode) {
        Error(Tr(kSelectAsset));
        return false;
    }
    // The top folder is fixed; its place is the start of every asset path.
    if (!aNode->Parent) {
        Error(Tr(kTopAsset));
        return false;
    }
    if (aNewName == aNode->Name)
        return false;
    if (!IsValidFileName(aNewName)) {
        Error(Tr(kAssetName));
        return false;
    }
    const TMlrTemplateAssetNode* sibling = TMlrTemplateAssetModel::FindChild(aNode->Parent, aNewName);
    // Finding the node itself is no clash: it happens when only the case of its name changes.
    if (sibling && sibling != aNode) {
        Error(Tr(kAssetTaken));
        return false;
    }
    // Recorded before the tree changes, because RelativePath is built from the current name and
    // would otherwise give the new place as the old one.
    Record(TMlrHtmlBasedTemplateAssetsActionKind::akRenameFile, aNode->RelativePath(), aNode->IsFolder);
    AssetActions().back().renamed_NewFileName = aNode->Parent->RelativePath() + aNewName;
    FAssetModel->Rename(aNode, aNewName);
    return true;
}

void TMlrTemplateEditorPresenter::DeleteAssets(const std::vector<TMlrTemplateAssetNode*>& aSelected, TMlrTemplateAssetNode* aFocused)
{
    if (!Editable())
        return;
    // Gathers selection and focused node without doubles and without the top folder, as a node met
    // twice would be used after its removal.
    std::vector<TMlrTemplateAssetNode*> nodes;
    for (TMlrTemplateAssetNode* n : aSelected)
        if (n && n->Parent && std::find(nodes.begin(), nodes.end(), n) == nodes.end())
            nodes.push_back(n);
    if (aFocused && aFocused->Parent && std::find(nodes.begin(), nodes.end(), aFocused) == nodes.end())
        nodes.push_back(aFocused);
    if (nodes.empty()) {
        // With a focused node but nothing left to delete, only the top folder was chosen;
        // otherwise there was no choice at all.
        Error(aFocused ? Tr(kTopAsset) : Tr(kSelectAsset));
        return;
    }
    if (Ask(QStringLiteral("Do you want to delete the selected assets ?"), MlrButton(mbYes) | MlrButton(mbNo)) != mrYes)
        return;
    // Deepest first: a folder goes after what it holds, so no node is used after its folder
    // went.
    std::stable_sort(nodes.begin(), nodes.end(), [](const TMlrTemplateAssetNode* a, const TMlrTemplateAssetNode* b) {
        // "/assets/css/site.css" has depth 2 and "/assets/css/" depth 1, so the file goes first.
        // Nodes of equal depth keep their selected order.
        return a->Depth() > b->Depth();
    });
    for (TMlrTemplateAssetNode* n : nodes) {
        // The path must be read before Remove destroys the node.
        Record(TMlrHtmlBasedTemplateAssetsActionKind::akDeleteFile, n->RelativePath(), n->IsFolder);
        FAssetModel->Remove(n);
    }
}

void TMlrTemplateEditorPresenter::MoveAssets(const std::vector<TMlrTemplateAssetNode*>& aNodes, TMlrTemplateAssetNode* aFolder)
{
    if (!Editable() || !aFolder || !aFolder->IsFolder)
        return;
    TMlrTemplateAssetNode* last = nullptr;
    for (TMlrTemplateAssetNode* node : aNodes) {
        if (!node || !node->Parent)
            continue;
        // Refuses only this node; the remaining ones are still tried.
        if (aFolder->IsWithin(node)) {
            Error(Tr(kAssetIntoItself));
            continue;
        }
        const QString oldPath = node->RelativePath();
        const QString newPath = aFolder->RelativePath() + node->Name + (node->IsFolder ? QStringLiteral("/") : QString());
        // The node already lies in that folder, so there is nothing to move or to ask. Without
        // this it would be found below as its own clash.
        if (newPath.compare(oldPath, Qt::CaseInsensitive) == 0)
            continue;
        if (TMlrTemplateAssetNode* existing = TMlrTemplateAssetModel::FindChild(aFolder, node->Name)) {
            // The asset to be replaced may hold the one being moved: taking "/assets/css/css/" up
            // to "/assets/" meets "/assets/css/". Replacing it would delete the moved folder as
            // well.
            if (node->IsWithin(existing)) {
                Error(Tr(kAssetIntoItself));
                continue;
            }
            // Anything but Yes ends the whole operation; nodes moved before this question stay
            // moved.
            if (Ask(QStringLiteral("There is already an asset with that name in that folder. Do you want to replace that asset ?"),
                    MlrButton(mbYes) | MlrButton(mbNo)) != mrYes)
                break;
            Record(TMlrHtmlBasedTemplateAssetsActionKind::akDeleteFile, existing->RelativePath(), existing->IsFolder);
            FAssetModel->Remove(existing);
        }
        Record(TMlrHtmlBasedTemplateAssetsActionKind::akMoveFile, oldPath, node->IsFolder);
        // Old and new path were both worked out before the move, since afterwards RelativePath
        // gives only the new one.
        AssetActions().back().moved_NewPath = newPath;
        FAssetModel->Move(node, aFolder);
        last = node;
    }
    // Only the last node that really moved gets the focus; if none did, the window isn't told.
    if (last && OnAssetFocused)
        OnAssetFocused(last, false);
}

void TMlrTemplateEditorPresenter::EditAsset(TMlrTemplateAssetNode* aNode, bool aChooseProgram)
{
    if (!Editable() || !aNode || aNode->IsFolder || !ExternalFileDialog)
        return;
    // An existing working copy is opened again, so changes made to it earlier are kept. A new one
    // is made only at the first edit or when the copy has vanished.
    if (aNode->WorkingCopy.isEmpty() || !QFileInfo(aNode->WorkingCopy).isFile()) {
        const QFileInfo source(aNode->FullPath);
        // The copy gets a random name but keeps the extension, so the system can still pick a
        // program by file type: "site.css" gives a name ending in ".css".
        const QString extension = source.isFile() ? source.suffix() : QFileInfo(aNode->Name).suffix();
        const QString copy = mlr::GetSessionTempFolder() + mlr::NewShortGuid() + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
        // QFile::copy refuses to overwrite, so a leftover file of that name has to go first.
        QFile::remove(copy);
        bool made = false;
        if (source.isFile())
            made = QFile::copy(aNode->FullPath, copy);
        else {
            // An item without a file on disk, such as one just created, starts as an empty working
            // copy.
            QFile f(copy);
            made = f.open(QIODevice::WriteOnly);
        }
        if (!made) {
            Error(QStringLiteral("Couldn't create temporary file for external editor."));
            return;
        }
        aNode->WorkingCopy = copy;
    }
    // Without OK nothing is queued, but the working copy stays with the node and is used for the
    // next edit.
    if (ExternalFileDialog(aNode->WorkingCopy, aChooseProgram) != mrOk)
        return;
    // The action names the asset by its place in the tree and points to the working copy as its
    // new content; the asset's own file isn't changed here.
    Record(TMlrHtmlBasedTemplateAssetsActionKind::akUpdateFile, aNode->RelativePath());
    AssetActions().back().updated_ContentPath = aNode->WorkingCopy;
}
