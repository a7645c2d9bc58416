/*
 * Imports files into the project, from choosing them to reporting the outcome. A folder scan or a
 * single path gives the file list, the extension picks an importer from a table, and the run feeds
 * the files through one after another while a wait window is shown. Snapshots of the topic,
 * library item and keyword ids, taken before the run and before a file's import, tell later what
 * was added, so that it can be removed on failure or cancellation. Linking between topics and
 * merging of equal pictures come after the last file. A run needs an open project, and creates one
 * if there is none, before the first snapshot is taken.
 */
#include "libs/import/TMlrImportRun.h"

#include "libs/content/TMlrProjects.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/MlrEditorComponents.h"
#include "libs/import/MlrImportLinks.h"
#include "libs/import/MlrImportLoad.h"
#include "libs/import/TMlrImporterChm.h"
#include "libs/import/TMlrImporterEPub.h"
#include "libs/import/TMlrImporterFile.h"
#include "libs/import/TMlrImporterHlp.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/dataset/MemTable.h"
#include "libs/platform/richtext/RichDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <optional>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TwinImport", aText); }

QString LowerExtension(const QString& aFileName)
{
    // Only the part after the last dot counts: "Notes.old.HTM" gives ".htm". A name without a
    // suffix gives an empty string, not a lone dot.
    const QString suffix = QFileInfo(aFileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

// aCanonicalRoot: the scanned folder's canonical path with a trailing "/".
void Scan(const QString& aFolder, int aCut, bool includeSubFolders, const QString& aCanonicalRoot, QStringList& anOut)
{
    const QFileInfoList entries =
        QDir(aFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Paths are made by plain joining, so aFolder must end with "/"; the recursive call below
        // adds it for a subfolder.
        const QString path = aFolder + entry.fileName();
        // A link is an entry, never a folder to go into: a link to a parent would loop.
        if (entry.isDir() && !entry.isSymLink()) {
            // With subfolders left out, a folder still ends in this branch, so one named "old.htm"
            // is not taken for a file.
            if (includeSubFolders)
                Scan(path + QLatin1Char('/'), aCut, includeSubFolders, aCanonicalRoot, anOut);
        } else if (entry.isSymLink() && !entry.canonicalFilePath().startsWith(aCanonicalRoot)) {
            // A link to a file outside the folder is not the folder's: a system file would
            // become a topic.
        } else if (MlrImportIsListedExtension(entry.fileName())) {
            // The cut falls just before the root's trailing "/", so entries start with one: for
            // the root "/home/u/docs/" of 13 characters the cut is 12, and
            // "/home/u/docs/sub/a.htm" is listed as "/sub/a.htm".
            anOut << path.mid(aCut);
        }
    }
}

// The ids of a table's rows with their parents' ids, read through a cursor of its own so
// that the project's current rows stay where they are.
QHash<QString, QString> RowParents(const QString& aTable, const QString& anIdField)
{
    QHash<QString, QString> rows;
    // A missing or closed table gives an empty map, which a later comparison can't tell from a
    // table without rows.
    mlr::data::MemTable* table = modDataConnection ? modDataConnection->GetTable(aTable) : nullptr;
    if (!table || !table->Active())
        return rows;
    mlr::data::MemTable cursor;
    cursor.CloneCursor(*table);
    const int id = cursor.FieldIndex(anIdField), parent = cursor.FieldIndex(QStringLiteral("idparent"));
    for (cursor.First(); !cursor.Eof(); cursor.Next())
        rows.insert(cursor.Value(id).toString(), cursor.Value(parent).toString());
    return rows;
}

// The rows added since aBefore whose parent is no such row: removing them removes the rest.
QStringList AddedRoots(const QHash<QString, QString>& aBefore, const QHash<QString, QString>& aNow)
{
    // If P was there before and the import added A under P and B under A, only A is returned: A's
    // parent is an old row, while B's is itself new. A new row whose parent is in neither map,
    // such as an empty parent id, counts as a root too.
    QStringList roots;
    for (auto it = aNow.begin(); it != aNow.end(); ++it)
        if (!aBefore.contains(it.key()) && (aBefore.contains(it.value()) || !aNow.contains(it.value())))
            roots << it.key();
    // A hash has no dependable order; sorting makes the removal run in the same order each time.
    roots.sort();
    return roots;
}

// What an import adds to the project, so that a failed or cancelled import can take it away
// again: its topics (with their contents and links), library items (the pictures of its
// pages) and keywords (of a help file's topics).
class TImportUndo {
public:
    // The snapshot is the moment of construction. Make it only when the project's tables are open:
    // with an empty snapshot Undo would take every row of the project for an added one.
    TImportUndo()
        : FTopics(RowParents(QStringLiteral("tbl_topics"), QStringLiteral("idtopics"))),
          FItems(RowParents(QStringLiteral("tbl_libraryitems"), QStringLiteral("idlibraryitems"))),
          FKeywords(RowParents(QStringLiteral("tbl_keywords"), QStringLiteral("idkeywords")))
    {
    }
    // Removes what was added since; true when there was something to remove.
    bool Undo() const
    {
        // All three lists are worked out before the first deletion, so that what a deletion does
        // to other tables can't change them.
        const QStringList topics = AddedRoots(FTopics, RowParents(QStringLiteral("tbl_topics"), QStringLiteral("idtopics")));
        const QStringList items =
            AddedRoots(FItems, RowParents(QStringLiteral("tbl_libraryitems"), QStringLiteral("idlibraryitems")));
        const QStringList keywords = AddedRoots(FKeywords, RowParents(QStringLiteral("tbl_keywords"), QStringLiteral("idkeywords")));
        if (MlrTopics)
            for (const QString& id : topics)
                MlrTopics->DeleteTopic(id);
        if (MlrLibraryItems)
            for (const QString& id : items)
                MlrLibraryItems->DeleteItem(id);
        if (MlrKeywords)
            for (const QString& id : keywords)
                MlrKeywords->DeleteKeyword(id);
        // Tells whether added rows were found, not whether the deletions succeeded.
        return !topics.isEmpty() || !items.isEmpty() || !keywords.isEmpty();
    }

    // Folds the picture items the run added that hold the same bytes into the first of
    // them: a page showing one picture twenty times (or pages sharing an icon) gives one
    // item, not "minus", "minus1" ... "minus19".
    void MergeSamePictures() const
    {
        if (!MlrLibraryItems || !MlrTopics)
            return;
        const QHash<QString, QString> items = RowParents(QStringLiteral("tbl_libraryitems"), QStringLiteral("idlibraryitems"));
        QStringList added;
        // Only pictures added since the snapshot are candidates; one the user already had is
        // neither replaced nor used as the item to keep.
        for (auto it = items.begin(); it != items.end(); ++it)
            if (!FItems.contains(it.key()) && MlrLibraryItems->GetItemKind(it.key()) == likPicture)
                added << it.key();
        // Of each content the item of the plainest name stays ("minus" before "minus1"), the
        // same whatever order the table gives them in.
        std::sort(added.begin(), added.end(), [](const QString& a, const QString& b) {
            const QString ca = MlrLibraryItems->GetItemCaption(a), cb = MlrLibraryItems->GetItemCaption(b);
            // Shorter captions come first, then the alphabet decides, then the id: "minus",
            // "minus1", "minus2", "minus10". Comparing ids last gives two items of the same
            // caption a fixed order.
            return ca.size() != cb.size() ? ca.size() < cb.size() : ca != cb ? ca < cb : a < b;
        });
        QHash<QByteArray, QString> byContent;
        QHash<QString, QString> replaced; // item -> the item holding the same bytes
        for (const QString& id : added) {
            const TMlrLibraryItemContent content = MlrLibraryItems->GetItemContent(id);
            // Items without stored bytes are passed over; otherwise all empty ones would count as
            // the same picture and be folded into one.
            if (!content.HasContent() || content.Content.isEmpty())
                continue;
            // The first item of a content in the sorted order is kept and later ones point to it.
            // A kept item is never itself replaced, so one lookup gives the final id and there are
            // no chains to follow.
            if (const auto kept = byContent.constFind(content.Content); kept != byContent.constEnd())
                replaced.insert(id, kept.value());
            else
                byContent.insert(content.Content, id);
        }
        if (replaced.isEmpty())
            return;
        const QHash<QString, QString> topics = RowParents(QStringLiteral("tbl_topics"), QStringLiteral("idtopics"));
        for (auto t = topics.begin(); t != topics.end(); ++t) {
            // Topics from before the run are left alone: the replaced items were made by this run.
            if (FTopics.contains(t.key()))
                continue;
            const TMlrTopicContent content = MlrTopics->GetTopicContent(t.key());
            // A search for the ids in the raw bytes spares the topics that mention none of the
            // replaced items the rewrite.
            if (!content.HasContent() ||
                std::none_of(replaced.keyBegin(), replaced.keyEnd(), [&](const QString& id) { return content.Content.contains(id.toUtf8()); }))
                continue;
            MlrImportRewriteItems(t.key(), content.Content, [&](mlr::richtext::RichItem& anItem) {
                if (anItem.kind != mlr::richtext::RichItemKind::Picture || !replaced.contains(anItem.name))
                    return false;
                anItem.name = replaced.value(anItem.name);
                return true;
            });
        }
        // Deleted last, once the pages show the kept items; the other way round, pages would for a
        // time name items that are gone.
        for (auto it = replaced.begin(); it != replaced.end(); ++it)
            MlrLibraryItems->DeleteItem(it.key());
    }

private:
    QHash<QString, QString> FTopics, FItems, FKeywords;
};

// While a run lasts, the HTML reader reads each page on a worker and hands the page's
// hooks back; the wait window offers Cancel.
class TRunSeams {
public:
    explicit TRunSeams(IMlrImportWait* aWait) : FWait(aWait)
    {
        // This setting is shared by the whole program, so it must be taken back when the run ends,
        // which the destructor does on an exception too.
        MlrHtmlReadRunner() = {[](const std::function<void(const std::atomic<bool>&)>& aRead) { MlrImportOnWorker(QString(), aRead); },
                               MlrImportOnGuiThread};
        if (FWait)
            FWait->SetCancellable(true);
    }
    ~TRunSeams()
    {
        MlrHtmlReadRunner() = {};
        if (FWait)
            FWait->SetCancellable(false);
    }
    // A copy's destructor would clear the shared runner while the run still needs it.
    TRunSeams(const TRunSeams&) = delete;
    TRunSeams& operator=(const TRunSeams&) = delete;

private:
    IMlrImportWait* FWait;
};

} // namespace

bool MlrImportIsListedExtension(const QString& aFileName)
{
    static const QStringList listed{QStringLiteral("chm"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("epub"),
                                    QStringLiteral("hlp"), QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("rtf"),
                                    QStringLiteral("rvf"), QStringLiteral("txt")};
    // The extension is compared as written: "page.htm" is listed and "page.HTM" is not, unlike in
    // MlrImporterKindOf, which lowers it first. A name without a dot is never listed.
    const int dot = aFileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && listed.contains(aFileName.mid(dot + 1), Qt::CaseSensitive);
}

QStringList MlrImportScanFolder(const QString& aFolder, bool includeSubFolders)
{
    QStringList out;
    if (aFolder.isEmpty())
        return out;
    const QString root = aFolder.endsWith(QLatin1Char('/')) ? aFolder : aFolder + QLatin1Char('/');
    // The canonical path is empty when the folder doesn't exist, and the list is then empty too.
    const QString canonical = QFileInfo(root).canonicalFilePath();
    if (canonical.isEmpty())
        return out;
    Scan(root, static_cast<int>(root.size()) - 1, includeSubFolders, canonical + QLatin1Char('/'), out);
    // Byte order, as every listing of the program.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return out;
}

bool MlrImportCanSplit(const QString& aPath)
{
    // The same extensions as the first entry of MlrImporterKinds, the one whose importer is given
    // the split options. Keep the two lists in step.
    static const QStringList splittable{QStringLiteral(".htm"), QStringLiteral(".html"), QStringLiteral(".doc"),
                                        QStringLiteral(".docx"), QStringLiteral(".rtf"), QStringLiteral(".rvf")};
    return splittable.contains(LowerExtension(aPath.trimmed()));
}

// ---------------------------------------------------------------------------------------

// Level 1 starts ticked: with no row ticked a split import finds no heading to split at.
TMlrImportSplitLevels::TMlrImportSplitLevels() : FChecked(RowCount, false), FValue(RowCount, 0)
{
    FChecked[0] = true;
    SetMode(smOutlineLevel);
}

void TMlrImportSplitLevels::SetMode(TMlrImporterDocumentSplitMode aMode)
{
    FMode = aMode;
    // Outline levels count up from 1 and font sizes down from 20, so the first three rows hold 1,
    // 2, 3 or 20, 19, 18. Changing the mode rewrites the values and leaves the ticks.
    for (int row = 0; row < RowCount; ++row)
        FValue[static_cast<size_t>(row)] = aMode == smOutlineLevel ? row + 1 : 20 - row;
}

QString TMlrImportSplitLevels::ValueCaption() const
{
    return FMode == smOutlineLevel ? Tr("Outline level") : Tr("Font size");
}

void TMlrImportSplitLevels::SetChecked(int aRow, bool aValue)
{
    if (aRow < 0 || aRow >= RowCount)
        return;
    // The ticked rows form one unbroken run from the top, as a level makes no sense without those
    // above it. Ticking row 2 ticks rows 0 to 2; unticking row 1 clears it and all rows below. The
    // end of a fill is exclusive, hence the + 1.
    if (aValue)
        std::fill(FChecked.begin(), FChecked.begin() + aRow + 1, true);
    else
        std::fill(FChecked.begin() + aRow, FChecked.end(), false);
}

std::vector<TMlrImporterDocumentSplitLevel> TMlrImportSplitLevels::Levels() const
{
    std::vector<TMlrImporterDocumentSplitLevel> levels;
    // Stops at the first unticked row, which by SetChecked's rule loses none. Only the field of
    // the current mode is set; the other keeps its default.
    for (int row = 0; row < RowCount && FChecked[static_cast<size_t>(row)]; ++row) {
        TMlrImporterDocumentSplitLevel level;
        (FMode == smOutlineLevel ? level.OutlineLevel : level.FontSize) = FValue[static_cast<size_t>(row)];
        levels.push_back(level);
    }
    return levels;
}

// ---------------------------------------------------------------------------------------

QStringList MlrImportFileList(bool isFilePage, const QString& aFilePath, const QString& aFolder, const QStringList& aCheckedEntries)
{
    QStringList files;
    if (isFilePage) {
        if (!aFilePath.trimmed().isEmpty())
            files << aFilePath.trimmed();
        return files;
    }
    for (const QString& entry : aCheckedEntries) {
        // Scanned entries begin with "/", so the folder is put in front without a separator.
        const QString file = (aFolder + entry).trimmed();
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

// A help file's or book's table of contents becomes topics under the project topic.
static void AddTableOfContents(TMlrImporterBase& anImporter)
{
    // The cast is not checked at run time: this hook may be set only for a kind whose Create
    // returns a TMlrImporterToc.
    if (MlrTopics)
        static_cast<TMlrImporterToc&>(anImporter).AddTocToProject(MlrTopics->GetProjectTopic());
}

std::vector<TMlrImporterKind>& MlrImporterKinds()
{
    // Handed out by reference, so a caller can change the table for the whole program. Extensions
    // are written in lower case with their dot, the form MlrImporterKindOf looks them up in.
    static std::vector<TMlrImporterKind> kinds{
        {{QStringLiteral(".doc"), QStringLiteral(".docx"), QStringLiteral(".htm"), QStringLiteral(".html"), QStringLiteral(".rtf"),
          QStringLiteral(".rvf")},
         [](const QString& aFileName, const TMlrImportOptions& anOptions) -> std::unique_ptr<TMlrImporterBase> {
             auto importer = std::make_unique<TMlrImporterDocument>(aFileName);
             importer->SetSplit(anOptions.Split);
             importer->SetSplitMode(anOptions.SplitMode);
             importer->SetSplitLevels(anOptions.SplitLevels);
             return importer;
         },
         {}},
        {{QStringLiteral(".txt")},
         [](const QString& aFileName, const TMlrImportOptions&) -> std::unique_ptr<TMlrImporterBase> {
             return std::make_unique<TMlrImporterFile>(aFileName);
         },
         {}},
        {{QStringLiteral(".hlp")},
         [](const QString& aFileName, const TMlrImportOptions&) -> std::unique_ptr<TMlrImporterBase> {
             return std::make_unique<TMlrImporterHlp>(aFileName);
         },
         {}},
        {{QStringLiteral(".chm")},
         [](const QString& aFileName, const TMlrImportOptions&) -> std::unique_ptr<TMlrImporterBase> {
             return std::make_unique<TMlrImporterChm>(aFileName);
         },
         AddTableOfContents},
        {{QStringLiteral(".epub")},
         [](const QString& aFileName, const TMlrImportOptions&) -> std::unique_ptr<TMlrImporterBase> {
             return std::make_unique<TMlrImporterEPub>(aFileName);
         },
         AddTableOfContents},
    };
    return kinds;
}

const TMlrImporterKind* MlrImporterKindOf(const QString& aFileName)
{
    // The first kind listing the extension wins. The result points into the table, so it must not
    // be kept across a change to it.
    const QString extension = LowerExtension(aFileName);
    if (extension.isEmpty())
        return nullptr;
    for (const TMlrImporterKind& kind : MlrImporterKinds())
        if (kind.Extensions.contains(extension))
            return &kind;
    return nullptr;
}

// ---------------------------------------------------------------------------------------

TMlrImportRun::TMlrImportRun()
    : FSvcUserNotification(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>()),
      FSvcDebugLogging(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
{
}

void TMlrImportRun::Error(const QString& aText)
{
    if (IMlrImportWait* wait = MlrImportWait(); wait && wait->Exists())
        wait->ForceClose();
    if (FSvcUserNotification)
        FSvcUserNotification->NotifyUser(aText, mtError, MlrButton(mbOK));
}

bool TMlrImportRun::Confirm(const QStringList& aFiles, bool isFilePage, const TMlrImportOptions& anOptions)
{
    // Only the single file is checked here. For a folder's entries a file that has vanished is
    // skipped by Run, so that the others are still imported.
    if (aFiles.isEmpty() || (isFilePage && !QFileInfo(aFiles.front()).isFile())) {
        Error(Tr("Error importing file. No file specified or file doesn't exist. Please specify a valid file to import."));
        return false;
    }
    return Run(aFiles, anOptions);
}

bool TMlrImportRun::Run(const QStringList& aFiles, const TMlrImportOptions& anOptions)
{
    if (!MlrTopics || !MlrProjects)
        return false;
    const mlr::data::MemTable* topics = modDataConnection ? modDataConnection->GetTable(QStringLiteral("tbl_topics")) : nullptr;
    // A project is created only when no topics table is open; one that is open is imported into.
    // This has to precede the snapshots below, so that the new project's own rows don't count as
    // imported.
    if ((!topics || !topics->Active()) && MlrProjects->NewProject(QString()).isEmpty()) {
        Error(Tr("An error occurred while trying to create a new project"));
        return false;
    }
    // The wait processes events: a second click on the window's "Import" meanwhile must not
    // start a second run inside this one.
    static bool running = false;
    if (running)
        return false;
    running = true;
    // Clears the flag on each way out, exceptions included; left set, it would block later imports
    // until the program ends.
    const auto notRunning = qScopeGuard([] { running = false; });
    bool result = true;
    if (modDataConnection)
        modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups);
    IMlrImportWait* wait = MlrImportWait();
    if (wait)
        wait->Create();
    // Held in an optional so that it can be ended before the wait window is freed.
    std::optional<TRunSeams> seams(std::in_place, wait);
    // The run's closing steps, not a removal of imported rows: that is undoRun's work. The seams
    // go first because their destructor still calls the wait window, which is freed right after.
    // Each path that leaves the run from here on must call this once, or the data controls stay
    // locked.
    const auto undo = [&] {
        seams.reset();
        if (wait) {
            wait->ForceClose();
            wait->Free();
        }
        if (modDataConnection)
            modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
    };
    const TImportUndo undoRun;
    // Drops warnings left from earlier, so that the message at the end speaks of this run only.
    MlrImportTakeWarnings();
    const auto dropWarnings = qScopeGuard([] { MlrImportTakeWarnings(); });
    TMlrImportRunLinks links;
    try {
        if (const QStringList words = MlrImportWordFiles(aFiles); !words.isEmpty()) {
            if (wait && wait->Exists())
                wait->ShowMessage(Tr("Importing a file"), Tr("Manulore is currently importing a file. This can take some time."));
            MlrImportOnWorker(Tr("Converting the Word documents with LibreOffice"),
                              [&](const std::atomic<bool>& aStop) { MlrImportConvertAhead(words, &aStop); });
        }
        for (const QString& file : aFiles) {
            if (!QFileInfo(file).isFile()) {
                result = false;
                continue;
            }
            const TMlrImporterKind* kind = MlrImporterKindOf(file);
            if (!kind) {
                Error(Tr("Error importing file - Unknown file type: %1").arg(file));
                result = false;
                continue;
            }
            if (wait)
                wait->ShowMessage(Tr("Importing a file"), Tr("Manulore is currently importing a file. This can take some time."));
            std::unique_ptr<TMlrImporterBase> importer = kind->Create(file, anOptions);
            // A snapshot per file lets a failed file be taken back while those imported before it
            // stay.
            const TImportUndo undoFile;
            try {
                result = importer->Import();
                // Within the same try as the import, so that topics already made from a table of
                // contents go too if this step throws.
                if (result && kind->AfterImport)
                    kind->AfterImport(*importer);
            } catch (...) {
                // Removes this file's rows, then passes the exception on: a cancellation goes on
                // to remove the whole run, while other errors leave the earlier files in the
                // project.
                undoFile.Undo();
                throw;
            }
            // Undo runs only after a failed import, and the message appears only when there was
            // something to remove.
            if (!result && undoFile.Undo())
                Error(Tr("The topics and library items the failed import made were removed: the project is as it was before."));
            MlrImportCheckCancel();
        }
        links.LinkFiles();
        // Waits for the last file, since the same picture may have come in with several files.
        undoRun.MergeSamePictures();
    } catch (const TMlrImportCancelled&) {
        // Every file of the run goes, not only the one being read: the project is as the
        // user had it before clicking "Import".
        undoRun.Undo();
        // Called after the removal, so the data controls are still held while the rows go, and
        // before the message, so the wait window is closed by then.
        undo();
        if (FSvcUserNotification)
            FSvcUserNotification->NotifyUser(Tr("The import was cancelled: the project is as it was before."), mtInformation,
                                             MlrButton(mbOK));
        return false;
    } catch (const std::exception& e) {
        // The importer is gone and its temporary editor with it; nothing may cross the event
        // loop, which would end the program with the user's unsaved work.
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TMlrImportRun.Run"));
        undo();
        Error(Tr("Error importing file - %1").arg(QString::fromUtf8(e.what())));
        return false;
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(QStringLiteral("TMlrImportRun.Run"));
        undo();
        Error(Tr("Error importing file - %1").arg(Tr("an unexpected failure")));
        return false;
    }
    undo();
    // Taken before the guard above drops them. They are shown as one message with a line per
    // warning, after the wait window is gone.
    if (const QStringList warnings = MlrImportTakeWarnings(); !warnings.isEmpty() && FSvcUserNotification)
        FSvcUserNotification->NotifyUser(warnings.join(QLatin1Char('\n')), mtWarning, MlrButton(mbOK));
    return result;
}
