/*
 * Turns a list of file paths into editable rows and later makes one library item from each row
 * that can be read. A file's extension gives its kind, and the kind limits what the row can become
 * and whether it can be linked. SetImportAs and SetSource carry that rule, so the toggles go
 * through them. Rows, results and the folder list live on in the object, hence Reset before a new
 * use. Import fixes the parent once, then hands the rows to ImportRow, which either completes an
 * item or deletes it and throws.
 */
#include "gui/editor/dialogs/TwinLibraryImportModel.h"

#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/editor/dialogs/TwinLibraryItemModel.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TwinLibraryImport", aText); }

// The first entry ("description|patterns") of a kind's open filter.
QString FirstFilterEntry(int aKind) { return TwinLibraryItemModel::OpenFilter(aKind).section(QLatin1Char('|'), 0, 1); }

// An image map is left out although it starts from a picture file; that is why it can't be linked,
// see SourceChoices and SetImportAs.
bool IsFileKind(int aKind) { return aKind == likPicture || aKind == likMovie || aKind == likDocument; }

bool InFilter(const QString& anExtension, const QString& aFilter)
{
    // The registered service decides when there is one; without it the library's own pattern test
    // is used, so kinds are still recognised.
    if (auto s = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceStrings>())
        return s->IsExtensionInDialogFilterList(anExtension, aFilter);
    return mlr::ExtensionInFirstFilterPatterns(anExtension, aFilter);
}

} // namespace

// Just the part after the last dot counts: "a.tar.gz" is tested as ".gz". A name without a dot, or
// ending in one, gives 0. The first kind whose filter matches wins, so the order of the list
// matters for an extension named in two filters.
int TwinLibraryImportModel::KindOfFile(const QString& aPath)
{
    const QString suffix = QFileInfo(aPath).suffix();
    if (suffix.isEmpty())
        return 0;
    const QString ext = QLatin1Char('.') + suffix;
    for (int kind : {int(likPicture), int(likDocument), int(likMovie)})
        if (InFilter(ext, FirstFilterEntry(kind)))
            return kind;
    return 0;
}

QString TwinLibraryImportModel::KindText(int aKind)
{
    switch (aKind) {
    case likPicture: return Tr("Picture");
    case likMovie: return Tr("Movie");
    case likDocument: return Tr("Document");
    case likImageMap: return Tr("Image Map");
    default: return {};
    }
}

QString TwinLibraryImportModel::SourceText(int aSource)
{
    switch (aSource) {
    case lisEmbedded: return Tr("Include file in project");
    case lisExternalFile: return Tr("Link to external file");
    default: return {};
    }
}

QString TwinLibraryImportModel::AddFilesFilter()
{
    return mlr::BuildDialogFilter({Tr("All Files  (*.*)|*.*"), FirstFilterEntry(likDocument), FirstFilterEntry(likPicture),
                                   FirstFilterEntry(likMovie)});
}

bool TwinLibraryImportModel::AddFile(const QString& aPath)
{
    const QFileInfo info(aPath);
    if (aPath.isEmpty() || !info.isFile())
        return false;
    const int kind = KindOfFile(aPath);
    if (kind == 0)
        return false;
    // The kind goes in twice: ImportAs may be changed later, while InitialKind keeps what the file
    // was found to be. The name drops just the last suffix, so "plan.v2.png" becomes "plan.v2".
    // Paths aren't compared with earlier rows, so a file added twice gets two rows.
    Rows.push_back({info.completeBaseName(), kind, lisEmbedded, aPath, kind});
    return true;
}

bool TwinLibraryImportModel::AddFiles(const QStringList& aPaths)
{
    bool added = false;
    // AddFile stands on the left of ||, so it runs for every path; the other way round, the first
    // success would skip the remaining files.
    for (const QString& path : aPaths)
        added = AddFile(path) || added;
    return added;
}

bool TwinLibraryImportModel::AddFilesOrWarn(const QStringList& aPaths)
{
    if (aPaths.isEmpty())
        return false;
    if (AddFiles(aPaths))
        return true;
    MlrDialogNotify(Tr("No files were added. Please make sure that those file types are supported."), mtWarning, MlrButton(mbOK));
    return false;
}

bool TwinLibraryImportModel::RemoveRows(QList<int> aRows)
{
    if (aRows.isEmpty() || MlrDialogNotify(Tr("Delete record?"), mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo)) != mrYes)
        return false;
    // Erasing from the highest index down keeps the smaller ones valid: for rows 1 and 3, erasing
    // 3 first leaves row 1 where it was. Duplicates are dropped, or the second erase would hit the
    // row that moved up.
    std::sort(aRows.begin(), aRows.end(), std::greater<int>());
    aRows.erase(std::unique(aRows.begin(), aRows.end()), aRows.end());
    for (int r : aRows)
        if (ValidRow(r))
            Rows.erase(Rows.begin() + r);
    return true;
}

// Going through SetImportAs makes a linked picture included when it becomes an image map. Toggling
// it back doesn't bring the link back.
void TwinLibraryImportModel::TogglePictureImageMap(const QList<int>& aRows)
{
    for (int r : aRows) {
        if (!ValidRow(r))
            continue;
        if (Rows[r].ImportAs == likPicture)
            SetImportAs(r, likImageMap);
        else if (Rows[r].ImportAs == likImageMap)
            SetImportAs(r, likPicture);
    }
}

void TwinLibraryImportModel::ToggleIncludedExternal(const QList<int>& aRows)
{
    for (int r : aRows) {
        if (!ValidRow(r))
            continue;
        // For an image map this asks for a link, which SetSource refuses because SourceChoices
        // doesn't list it; the row stays as it is.
        SetSource(r, Rows[r].Source == lisEmbedded ? lisExternalFile : lisEmbedded);
    }
}

QList<int> TwinLibraryImportModel::ImportAsChoices(int anInitialKind)
{
    switch (anInitialKind) {
    case likPicture: return {likPicture, likImageMap};
    case likMovie: return {likMovie};
    case likDocument: return {likDocument};
    default: return {};
    }
}

QList<int> TwinLibraryImportModel::SourceChoices(int anImportAs)
{
    if (IsFileKind(anImportAs))
        return {lisEmbedded, lisExternalFile};
    return {lisEmbedded};
}

// The kind is stored as given, without asking ImportAsChoices, so callers pass one that suits the
// row's InitialKind.
void TwinLibraryImportModel::SetImportAs(int aRow, int aKind)
{
    if (!ValidRow(aRow))
        return;
    Rows[aRow].ImportAs = aKind;
    if (!IsFileKind(aKind))
        Rows[aRow].Source = lisEmbedded;
}

void TwinLibraryImportModel::SetSource(int aRow, int aSource)
{
    if (ValidRow(aRow) && SourceChoices(Rows[aRow].ImportAs).contains(aSource))
        Rows[aRow].Source = aSource;
}

void TwinLibraryImportModel::Reset()
{
    LastImportedIds.clear();
    Failed.clear();
    Rows.clear();
    RelativePaths = false;
    // Read once per showing; without a projects object relative paths are not allowed.
    RelativePathsAllowed = MlrProjects && !MlrProjects->GetProjectNeverSaved();
    ReadFolders();
}

void TwinLibraryImportModel::ReadFolders()
{
    Folders.clear();
    FolderIndex = 0;
    const QString root = MlrLibraryItems ? MlrLibraryItems->GetProjectItem() : QString();
    // The root entry is added even without a library, so after this call the list is never empty
    // and index 0 is valid.
    Folders.push_back({root.isEmpty() ? ProjectLibraryItemIdText : root, Tr("Library items")});
    if (!MlrLibraryItems)
        return;
    for (const TMlrLibraryItemsInfo& folder : MlrLibraryItems->GetItemList({likFolder}))
        Folders.push_back({folder.Id, folder.Caption});
}

bool TwinLibraryImportModel::SelectFolder(const QString& anId)
{
    for (size_t i = 0; i < Folders.size(); ++i)
        if (Folders[i].Id == anId) {
            FolderIndex = static_cast<int>(i);
            return true;
        }
    return false;
}

// The fallback serves an index outside the list, such as before ReadFolders has filled it.
QString TwinLibraryImportModel::ParentId() const
{
    if (FolderIndex >= 0 && FolderIndex < static_cast<int>(Folders.size()))
        return Folders[FolderIndex].Id;
    return MlrLibraryItems ? MlrLibraryItems->GetProjectItem() : ProjectLibraryItemIdText;
}

QString TwinLibraryImportModel::StoredPath(const QString& aPath) const
{
    const QString project = MlrProjects ? MlrProjects->GetProjectName() : QString();
    if (!RelativePaths || !RelativePathsAllowed || project.isEmpty())
        return aPath;
    // Both paths are made absolute first. With the project in /work/book, the file /work/img/a.png
    // is stored as ../img/a.png.
    return QDir(QFileInfo(project).absolutePath()).relativeFilePath(QFileInfo(aPath).absoluteFilePath());
}

QString TwinLibraryImportModel::ImportRow(const TMlrLibraryImportRow& aRow, const QString& aParent)
{
    // Outside the try block on purpose: when no item was made there is none to delete. This
    // exception isn't the file error that Import catches by type, so it is meant for Import's
    // caller.
    const QString id = MlrLibraryItems->CreateItem();
    if (id.isEmpty())
        throw mlr::Exception(Tr("The library item can't be created."));
    try {
        if (!QFileInfo(aRow.FilePath).isFile())
            throw mlr::EFileError(Tr("The file \"%1\" doesn't exist.").arg(aRow.FilePath));
        MlrLibraryItems->SetItemCaption(id, aRow.Name);
        MlrLibraryItems->SetItemKind(id, aRow.ImportAs);
        MlrLibraryItems->SetItemSource(id, aRow.Source);
        MlrLibraryItems->SetItemExtension(id, QFileInfo(aRow.FilePath).suffix().toLower());
        MlrLibraryItems->MoveItem(id, aParent, mlamAddChild);
        // A linked row stores just its path; an included one has its content read now, and a
        // failed read counts as a file error.
        if (aRow.Source == lisExternalFile)
            MlrLibraryItems->SetItemUrlFile(id, StoredPath(aRow.FilePath));
        else if (aRow.Source == lisEmbedded && !MlrLibraryItems->SetItemContentFromFile(id, aRow.FilePath))
            throw mlr::EFileError(Tr("The file \"%1\" can't be read.").arg(aRow.FilePath));
    } catch (const std::exception&) {
        // The half-made item goes before the exception travels on, whatever its type.
        MlrLibraryItems->DeleteItem(id);
        throw;
    }
    return id;
}

void TwinLibraryImportModel::Import(const std::function<void(int aRow)>& aProgress)
{
    LastImportedIds.clear();
    Failed.clear();
    if (!MlrLibraryItems)
        return;
    // Lives until the function is left, also by an exception, so it spans the whole loop.
    TMlrDataControlsDetached detached;
    const QString parent = ParentId();
    for (int r = 0; r < static_cast<int>(Rows.size()); ++r) {
        if (aProgress)
            aProgress(r);
        try {
            // An id is listed only after its row is complete. A file error is noted and the loop
            // goes on; another exception ends the import, with the ids made so far still listed.
            LastImportedIds << ImportRow(Rows[r], parent);
        } catch (const mlr::EFileError&) {
            Failed << Rows[r].FilePath;
        }
    }
}

QString TwinLibraryImportModel::FailedMessage() const
{
    if (Failed.isEmpty())
        return {};
    return Tr("Some files couldn't be imported: %1").arg(Failed.join(QStringLiteral(", ")));
}
