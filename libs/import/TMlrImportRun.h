#pragma once
// What the import window does, without its widgets: the folder scan, the split-level rules,
// the extension table, the file list and the import run.
#include "libs/import/TMlrImporterDocument.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IMlrCliServiceDebugLogging;
class IMlrCliServiceUserNotification;

// --- the folder page

// The extensions the folder scan lists, compared with their case kept (GUIDE.CHM is not).
bool MlrImportIsListedExtension(const QString& aFileName);
// The importable files below aFolder (its sub-folders too when asked), each as its path
// less the folder ("/guide.chm", "/sub/part.doc"), sorted. Every real folder is a folder,
// links to folders are not followed (so a link to a parent ends nowhere), entries whose
// names start with a dot are listed like any other.
QStringList MlrImportScanFolder(const QString& aFolder, bool includeSubFolders);

// --- the file page

// Whether the split check box may be checked for that path: .htm, .html, .doc, .docx,
// .rtf and .rvf, in any case.
bool MlrImportCanSplit(const QString& aPath);

// The nine rows of the split levels: a check box and a value whose meaning follows the
// mode. Checked rows always form a prefix.
class TMlrImportSplitLevels {
public:
    static constexpr int RowCount = 9;
    TMlrImportSplitLevels();

    TMlrImporterDocumentSplitMode Mode() const { return FMode; }
    // Sets the mode and the values of every row: outline levels 1 to 9, font sizes 20 to 12.
    void SetMode(TMlrImporterDocumentSplitMode aMode);
    // "Outline level" or "Font size".
    QString ValueCaption() const;
    bool Checked(int aRow) const { return FChecked[static_cast<size_t>(aRow)]; }
    // Checking a row checks the rows above it, unchecking one unchecks the rows below.
    void SetChecked(int aRow, bool aValue);
    int Value(int aRow) const { return FValue[static_cast<size_t>(aRow)]; }
    void SetValue(int aRow, int aValue) { FValue[static_cast<size_t>(aRow)] = aValue; }
    // One entry per checked row from the top, up to the first unchecked row.
    std::vector<TMlrImporterDocumentSplitLevel> Levels() const;

private:
    TMlrImporterDocumentSplitMode FMode = smOutlineLevel;
    std::vector<bool> FChecked;
    std::vector<int> FValue;
};

// --- the list and the run

// The files to import: on the file page the trimmed path when not empty; on the folder page
// the folder followed by each checked entry, trimmed, when not empty.
QStringList MlrImportFileList(bool isFilePage, const QString& aFilePath, const QString& aFolder,
                              const QStringList& aCheckedEntries);

struct TMlrImportOptions {
    bool Split = false;
    TMlrImporterDocumentSplitMode SplitMode = smOutlineLevel;
    std::vector<TMlrImporterDocumentSplitLevel> SplitLevels;
};

// The extension table: which importer a file's lower-cased extension selects and what
// follows its successful import. The importers of later formats add their rows.
struct TMlrImporterKind {
    QStringList Extensions; // lower case, with the dot
    std::function<std::unique_ptr<TMlrImporterBase>(const QString& aFileName, const TMlrImportOptions& anOptions)> Create;
    // After a successful Import (a table of contents added, ...); may be empty.
    std::function<void(TMlrImporterBase& anImporter)> AfterImport;
};
std::vector<TMlrImporterKind>& MlrImporterKinds();
// The row of a path's extension, null when no importer takes it.
const TMlrImporterKind* MlrImporterKindOf(const QString& aFileName);

class TMlrImportRun {
public:
    TMlrImportRun();
    // Imports the files in order into the open project, a new one when none is open. The
    // result is that of the last file handled; a file that doesn't exist is skipped and
    // makes it false. The data-aware controls are detached and the wait window shown
    // meanwhile, both undone on every path; an exception of an importer ends the run with
    // an error message and false, and never reaches the caller.
    bool Run(const QStringList& aFiles, const TMlrImportOptions& anOptions);
    // What the window's "Import" does with its file list: an empty list, or a picked file
    // that doesn't exist, is an error and false; otherwise the run. The window closes only
    // on true.
    bool Confirm(const QStringList& aFiles, bool isFilePage, const TMlrImportOptions& anOptions);

private:
    void Error(const QString& aText);
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
};
