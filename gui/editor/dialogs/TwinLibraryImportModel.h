#pragma once
// What the library import dialog edits, without its widgets: one row per file to import
// (its name, how it is imported, whether its content goes into the project), the parent
// folder and the relative-path option; and the import itself, which makes one library
// item per row. Messages and questions go through MlrDialogNotify.
//
// A row whose file is gone or can't be read when the import runs is left out: the item
// made for it is deleted again, the other rows are imported, and Failed names the files,
// so that nothing half-made stays in the library.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct TMlrLibraryImportRow {
    QString Name;
    int ImportAs = 0;
    int Source = 1;
    QString FilePath;
    int InitialKind = 0;
};

struct TMlrLibraryImportFolder {
    QString Id;
    QString Caption;
};

class TwinLibraryImportModel {
public:
    // The kind a file is imported as by its extension: 1 a picture, 3 a document, 2 a movie
    // (tested in that order), 0 for a file that isn't supported.
    static int KindOfFile(const QString& aPath);
    // The texts of the "Import As" and "Source" values ("" for others).
    static QString KindText(int aKind);
    static QString SourceText(int aSource);
    // The "Add files..." dialog's filter: all files, then documents, images and movies.
    static QString AddFilesFilter();

    // Appends a row for an existing file of a supported kind; false otherwise (folders too).
    bool AddFile(const QString& aPath);
    // True when at least one file was added.
    bool AddFiles(const QStringList& aPaths);
    // The same, with the warning when files were given and none could be added.
    bool AddFilesOrWarn(const QStringList& aPaths);

    // "Remove items": after "Delete record?" answered Yes, the rows go; false on No.
    bool RemoveRows(QList<int> aRows);
    // Pictures become image maps and image maps pictures; other rows are unchanged.
    void TogglePictureImageMap(const QList<int>& aRows);
    // Included rows become linked and linked ones included. An image map's content is
    // always stored in the project, so its rows stay included.
    void ToggleIncludedExternal(const QList<int>& aRows);
    // What the row's editors offer, and the choices made there: a kind other than a file
    // kind makes the row included; a link is refused for a kind without files.
    static QList<int> ImportAsChoices(int anInitialKind);
    static QList<int> SourceChoices(int anImportAs);
    void SetImportAs(int aRow, int aKind);
    void SetSource(int aRow, int aSource);

    // The dialog's start: no rows, no ids, the option unchecked and allowed only for a
    // project that has been saved, the folder list read anew with the library selected.
    void Reset();
    // "Library items" (the library root) first, then every library folder by caption.
    void ReadFolders();
    // Selects the folder of that id when listed; false otherwise.
    bool SelectFolder(const QString& anId);
    // The parent the import puts the items under: the selected folder, else the library.
    QString ParentId() const;

    // Creates one item per row in row order under the parent; LastImportedIds and Failed
    // say what came of it. aProgress gets each row's index before that row is imported.
    // The data-aware controls are detached meanwhile.
    void Import(const std::function<void(int aRow)>& aProgress = {});
    // The path a linked row stores: relative to the project file's folder when asked and
    // the project has been saved, else the path as given.
    QString StoredPath(const QString& aPath) const;
    // "Some files couldn't be imported: %s" naming Failed, empty when none failed.
    QString FailedMessage() const;

    std::vector<TMlrLibraryImportRow> Rows;
    std::vector<TMlrLibraryImportFolder> Folders;
    int FolderIndex = 0;
    bool RelativePaths = false;
    bool RelativePathsAllowed = false;
    QStringList LastImportedIds;
    QStringList Failed;

private:
    QString ImportRow(const TMlrLibraryImportRow& aRow, const QString& aParent);
    bool ValidRow(int aRow) const { return aRow >= 0 && aRow < static_cast<int>(Rows.size()); }
};
