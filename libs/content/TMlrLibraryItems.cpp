/*
 * Keeps the library items table and the contents that belong to its rows. Row columns are read and
 * written with the table's state saved before and restored after, so callers never see its current
 * row move. Contents don't live in the table: a changed one is written to a session temp file and
 * noted in FContentsToSave, which reads consult before they ask the project service. _ApplyUpdates
 * sends the noted changes and _CancelUpdates drops them; with a remote server they are sent right
 * after the change. The picture and variable functions work on top of this through the global
 * MlrLibraryItems.
 */
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/MlrAsciiText.h"
#include "libs/content/MlrBuiltInVariables.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrContentRows.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/content/MlrLibraryItemFrame.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/content/TMlrProjects.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceGraphics.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/container/MlrContainer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QHash>
#include <QSet>
#include <QtEndian>

using mlr::data::MemTable;
namespace li = mlr::schema::libraryitems;

// Null until assigned. The code below tests MlrLibraryItems and MlrLibraryItemsCache before use
// and otherwise gives an empty answer or does without the cache's unique captions.
TMlrLibraryItems* MlrLibraryItems = nullptr;
TMlrLibraryItemsEx* MlrLibraryItemsEx = nullptr;
TMlrLibraryItemsMeta* MlrLibraryItemsMeta = nullptr;
TMlrLibraryItemsCache* MlrLibraryItemsCache = nullptr;

// Made at the first call, so it can be used from other static initialisers whatever their order;
// callers share the one object and may change it through the reference.
TMlrLibrarySeams& LibrarySeams()
{
    static TMlrLibrarySeams seams;
    return seams;
}

namespace {

// Texts are looked up under the fixed context "MlrContent", so a translation filed under a class
// name would not be found.
QString Tr(const char* text) { return QCoreApplication::translate("MlrContent", text); }

const QString kIdField = QStringLiteral("idlibraryitems");

} // namespace

// --- text contents -----------------------------------------------------------------------

namespace MlrTextContent {

// The layout is a 32-bit little-endian count followed by the UTF-8 bytes. The count is in bytes,
// not characters: "Aé" gives 03 00 00 00 41 C3 A9. An empty text gives four zero bytes, not an
// empty array.
QByteArray Encode(const QString& aText)
{
    const QByteArray utf8 = aText.toUtf8();
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(static_cast<qint32>(utf8.size()), out.data());
    return out + utf8;
}

// The reverse of Encode. Anything that can't be such a layout gives an empty text instead of an
// error, so a caller can't tell it from a stored empty text.
QString Decode(const QByteArray& aContent)
{
    if (aContent.size() < 4)
        return QString();
    const qint32 count = qFromLittleEndian<qint32>(aContent.constData());
    // The count comes from stored data and must fit what follows it: ten bytes can hold a count of
    // at most 6, and 7 would read past the end. Bytes after the counted ones are ignored.
    if (count < 0 || count > aContent.size() - 4)
        return QString();
    return QString::fromUtf8(aContent.constData() + 4, count);
}

} // namespace MlrTextContent

// --- TMlrLibraryItems --------------------------------------------------------------------

TMlrLibraryItems::TMlrLibraryItems(MemTable* aDataTable)
    : TMlrContentBase(aDataTable),
      FSvcUserNotification(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
{
    // The table rules need the captions of system variables but get them through this hook, which
    // the destructor takes away again. The lambda captures nothing, so it doesn't depend on this
    // object.
    ClientRulesEnvironment().systemVariableCaption = [](const QString& id) { return GetSystemVariableCaption(id); };
}

TMlrLibraryItems::~TMlrLibraryItems()
{
    ClientRulesEnvironment().systemVariableCaption = nullptr;
}

bool TMlrLibraryItems::Active() const { return FDataTable && FDataTable->Active(); }

// Moves the table's current row, so callers save the state first. It also uses FDataTable
// unchecked: Active() has to be tested before the call.
bool TMlrLibraryItems::LocateItem(const QString& anItemId)
{
    return !anItemId.isEmpty() && mlr::content::LocateUnfiltered(*FDataTable, kIdField, anItemId);
}

// Two kinds of nothing are kept apart: nullopt means there is no such row (or no usable table), an
// invalid QVariant inside means the row exists with a null column. Asking for idlibraryitems
// therefore serves as the existence test throughout this class.
std::optional<QVariant> TMlrLibraryItems::ReadColumn(const QString& anItemId, int aColumn)
{
    TMlrFuncTableState state;
    if (!Active() || !SaveState(state))
        return std::nullopt;
    auto restore = qScopeGuard([&] { RestoreState(state); });
    if (!LocateItem(anItemId))
        return std::nullopt;
    // The value is taken before the guard runs, while the located row is still the current one.
    return FDataTable->Value(aColumn);
}

// False when the row can't be reached. An exception from posting passes on to the caller, and the
// guard still restores the table.
bool TMlrLibraryItems::WriteColumn(const QString& anItemId, int aColumn, const QVariant& aValue)
{
    TMlrFuncTableState state;
    if (!Active() || !SaveState(state))
        return false;
    auto restore = qScopeGuard([&] { RestoreState(state); });
    if (!LocateItem(anItemId))
        return false;
    mlr::content::EditAndPost(*FDataTable, [&] { FDataTable->SetValue(aColumn, aValue); });
    return true;
}

namespace {
QString TextOf(const std::optional<QVariant>& v) { return v ? v->toString() : QString(); }
// A missing row and a null column both give -1, so a caller that must tell them apart needs
// ReadColumn.
int IntOf(const std::optional<QVariant>& v) { return v && v->isValid() ? v->toInt() : -1; }
} // namespace

QString TMlrLibraryItems::CreateItem()
{
    return Logged("CreateItem", {}, [&]() -> QString {
        TMlrFuncTableState state;
        if (!Active() || !SaveState(state))
            return QString();
        auto restore = qScopeGuard([&] { RestoreState(state); });
        // The new row gets the root as its parent; without a root row it would hang on a parent
        // that doesn't exist, so nothing is created.
        if (!LocateItem(ProjectLibraryItemIdText))
            return QString();
        const QString caption = MlrLibraryItemsCache ? MlrLibraryItemsCache->GenerateUniqueCaption(Tr("NewItem"))
                                                     : Tr("NewItem");
        const QString id = mlr::NewShortGuid(32);
        // Id, parent and caption go into one post, so no row is ever stored without its place in
        // the tree. Kind and source are left for the caller to set.
        mlr::content::AppendAndPost(*FDataTable, [&] {
            FDataTable->SetValue(li::idlibraryitems, id);
            FDataTable->SetValue(li::idparent, ProjectLibraryItemIdText);
            FDataTable->SetValue(li::caption, caption);
        });
        return id;
    });
}

bool TMlrLibraryItems::DeleteItem(const QString& anItemId)
{
    return Logged("DeleteItem", {anItemId}, [&] {
        const bool result = DeleteItemSteps(anItemId, 0);
        // Called once after the whole subtree, and also after a refusal: children deleted before
        // the refusal have left their marks in FContentsToSave, and these have to reach the server
        // too.
        ApplyAtOnceWithRemoteServer();
        return result;
    });
}

// Deletes the children before the item, so no row loses its parent. If a child is refused, its
// ancestors stay, but siblings deleted before it remain deleted. The root is never deleted. The
// depth is 0 for the item asked for and grows by one per level.
bool TMlrLibraryItems::DeleteItemSteps(const QString& anItemId, int aDepth)
{
    // A damaged tree may hold a cycle: no real library is this deep.
    if (!Active() || anItemId.isEmpty() || anItemId == ProjectLibraryItemIdText || aDepth > 1000)
        return false;
    TMlrFuncTableState state;
    if (!SaveState(state))
        return false;
    auto restore = qScopeGuard([&] { RestoreState(state); });

    // The child ids are collected first, because the deletions below change the table that a
    // running scan would walk over. A row that names itself as parent is skipped as its own child.
    const QStringList children = mlr::content::ColumnValues(
        *FDataTable, mlr::data::Filter::Where(QStringLiteral("idparent"), anItemId), li::idlibraryitems);
    for (const QString& child : children)
        if (child != anItemId && !DeleteItemSteps(child, aDepth + 1))
            return false;

    try {
        if (!LocateItem(anItemId))
            return false;
        // Deletes whatever row is current, so nothing that moves the table may come between the
        // locate and this line.
        FDataTable->Delete();
    } catch (...) {
        // The rules refuse system variables: that is an answer, not a failure.
        LogException(mlr::DebugTitle(QStringLiteral("TMlrLibraryItems.DeleteItem"), {anItemId}));
        return false;
    }
    const auto pending = FContentsToSave.find(anItemId);
    if (pending != FContentsToSave.end() && !pending->second.isEmpty() && QFile::exists(pending->second)
        && !QFile::remove(pending->second) && FSvcDebugLogging)
        // The row is gone already; a leftover file in the session folder harms nothing.
        FSvcDebugLogging->LogError(QStringLiteral("TMlrLibraryItems.DeleteItem.Delete(\"%1\")").arg(pending->second));
    // An empty path marks the content as deleted: reads then give empty content, and _ApplyUpdates
    // has the service delete the stored one. The mark is set even if nothing was pending, since
    // the service may still hold a content for this id.
    FContentsToSave[anItemId] = QString();
    return true;
}

bool TMlrLibraryItems::MoveItem(const QString& anItemId, const QString& aReferencedItemId, TMlrLibraryItemAttachMode oAttachMode)
{
    return Logged("MoveItem", {anItemId, aReferencedItemId, mlr::TitleArg(mlr::TitlePlaceholder::AttachMode)},
                  [&] { return MoveItemSteps(anItemId, aReferencedItemId, oAttachMode); });
}

// Gives the item a new parent and changes nothing else. The child modes climb from the reference
// to the nearest folder; the sibling modes turn into a child move on the reference's parent. Both
// items must have rows, and the root can't be moved.
bool TMlrLibraryItems::MoveItemSteps(const QString& anItemId, const QString& aReferencedItemId, TMlrLibraryItemAttachMode oAttachMode)
{
    if (!Active() || anItemId == ProjectLibraryItemIdText || !ReadColumn(anItemId, li::idlibraryitems)
        || !ReadColumn(aReferencedItemId, li::idlibraryitems))
        return false;
    switch (oAttachMode) {
    case mlamAddChild:
    case mlamAddChildFirst: {
        // The folder that is or holds the reference (the root at the latest).
        QString target = aReferencedItemId;
        QSet<QString> seen;
        // With a picture P in folder F, a drop on P climbs one step and ends at F; a drop on F
        // stays there. The set of visited ids ends the climb when parents form a cycle.
        while (target != ProjectLibraryItemIdText && GetItemKind(target) != likFolder) {
            if (seen.contains(target))
                return false;
            seen.insert(target);
            const std::optional<QVariant> parent = ReadColumn(target, li::idparent);
            // A broken chain has no folder to move into: an item never gets a parent
            // that no row has.
            if (!parent || !ReadColumn(parent->toString(), li::idlibraryitems))
                return false;
            target = parent->toString();
        }
        // Never into the item's own subtree: that would cut it off from the tree.
        seen.clear();
        // Moving folder A onto its own subfolder B: the walk starts at B, reaches A and refuses.
        // Dropping a folder on itself is refused at the first step. A missing parent reads as
        // empty and ends the walk.
        for (QString up = target; !up.isEmpty() && up != ProjectLibraryItemIdText; up = GetItemParent(up)) {
            if (up == anItemId || seen.contains(up))
                return false;
            seen.insert(up);
        }
        return WriteColumn(anItemId, li::idparent, target);
    }
    case mlamAdd:
    case mlamAddFirst:
    case mlamInsert:
        // Nothing can stand beside the root, as it has no parent to share.
        if (aReferencedItemId == ProjectLibraryItemIdText)
            return false;
        // Dropping X beside P in folder F becomes adding X to F. The second call uses a child
        // mode, so this goes one level deep. If the reference has no parent, the empty id fails
        // the row test there.
        return MoveItemSteps(anItemId, GetItemParent(aReferencedItemId), mlamAddChild);
    }
    return false;
}

// Empty when the root has no row, so the answer also tells whether there is a tree to work with.
QString TMlrLibraryItems::GetProjectItem()
{
    return ReadColumn(ProjectLibraryItemIdText, li::idlibraryitems) ? ProjectLibraryItemIdText : QString();
}

QString TMlrLibraryItems::GetItemByCaption(const QString& aCaption)
{
    return Logged("GetItemByCaption", {aCaption}, [&]() -> QString {
        TMlrFuncTableState state;
        if (!Active() || !SaveState(state))
            return QString();
        auto restore = qScopeGuard([&] { RestoreState(state); });
        // The locate leaves the found row current, and its id is read before the guard moves the
        // table back.
        return mlr::content::LocateUnfiltered(*FDataTable, QStringLiteral("caption"), aCaption)
            ? FDataTable->Value(li::idlibraryitems).toString()
            : QString();
    });
}

// These getters fold a missing row and a null column into one answer: an empty text here, -1 for
// kind and source.
QString TMlrLibraryItems::GetItemCaption(const QString& anItemId) { return TextOf(ReadColumn(anItemId, li::caption)); }
QString TMlrLibraryItems::GetItemExtension(const QString& anItemId) { return TextOf(ReadColumn(anItemId, li::extension)); }
QString TMlrLibraryItems::GetItemUrlFile(const QString& anItemId) { return TextOf(ReadColumn(anItemId, li::urlfile)); }
QString TMlrLibraryItems::GetItemUrlLink(const QString& anItemId) { return TextOf(ReadColumn(anItemId, li::urllink)); }
QString TMlrLibraryItems::GetItemParent(const QString& anItemId) { return TextOf(ReadColumn(anItemId, li::idparent)); }
int TMlrLibraryItems::GetItemKind(const QString& anItemId) { return IntOf(ReadColumn(anItemId, li::kind)); }
int TMlrLibraryItems::GetItemSource(const QString& anItemId) { return IntOf(ReadColumn(anItemId, li::source)); }

// The stored caption may differ from the one asked for, because it is filtered or made unique
// first. Callers must go on with the returned text, which is read back from the row; an empty one
// means that nothing was stored or that no characters were left.
QString TMlrLibraryItems::SetItemCaption(const QString& anItemId, const QString& aCaption)
{
    return Logged("SetItemCaption", {anItemId, aCaption}, [&]() -> QString {
        if (!ReadColumn(anItemId, li::idlibraryitems))
            return QString();
        const QString caption = MlrLibraryItemsCache ? MlrLibraryItemsCache->GenerateUniqueCaption(aCaption, {anItemId})
                                                     : TMlrLibraryItemsEx::FilterCaptionString(aCaption);
        if (!WriteColumn(anItemId, li::caption, caption))
            return QString();
        return GetItemCaption(anItemId);
    });
}

// Like the other plain setters, false means that the row wasn't found or the table can't be used.
bool TMlrLibraryItems::SetItemExtension(const QString& anItemId, const QString& anExtension)
{
    return Logged("SetItemExtension", {anItemId, anExtension}, [&] { return WriteColumn(anItemId, li::extension, anExtension); });
}

bool TMlrLibraryItems::SetItemKind(const QString& anItemId, int aKind)
{
    return Logged("SetItemKind", {anItemId, aKind}, [&] { return WriteColumn(anItemId, li::kind, aKind); });
}

bool TMlrLibraryItems::SetItemSource(const QString& anItemId, int aSource)
{
    return Logged("SetItemSource", {anItemId, aSource}, [&] { return WriteColumn(anItemId, li::source, aSource); });
}

bool TMlrLibraryItems::SetItemUrlFile(const QString& anItemId, const QString& anUrlFile)
{
    return Logged("SetItemUrlFile", {anItemId, anUrlFile}, [&] { return WriteColumn(anItemId, li::urlfile, anUrlFile); });
}

bool TMlrLibraryItems::SetItemUrlLink(const QString& anItemId, const QString& anUrlLink)
{
    return Logged("SetItemUrlLink", {anItemId, anUrlLink}, [&] { return WriteColumn(anItemId, li::urllink, anUrlLink); });
}

// A stored path that names a file is used as it is; otherwise it is tried below the project's
// folder. With the project in /docs/guide, "pics/a.png" becomes /docs/guide/pics/a.png if that
// file exists. If neither does, the stored text comes back unchanged, so the result may name no
// file and callers have to test it.
QString TMlrLibraryItems::GetItemUrlFileAbsolute(const QString& anItemId)
{
    const QString stored = GetItemUrlFile(anItemId);
    if (stored.isEmpty() || QFileInfo(stored).isFile())
        return stored;
    const QString project = MlrProjects ? MlrProjects->GetProjectName() : QString();
    if (!project.isEmpty()) {
        const QString joined = mlr::AddTrailingDelimiter(QFileInfo(project).absolutePath()) + stored;
        if (QFileInfo(joined).isFile())
            return joined;
    }
    return stored;
}

// An empty kind list means no restriction. The rows come in caption order, which
// SetVariableValuesByName relies on to pick the first of several variables with one caption.
TMlrLibraryItemsInfoArray TMlrLibraryItems::GetItemList(const std::vector<int>& aIncludingKinds)
{
    return Logged("GetItemList", {mlr::TitleArg(mlr::TitlePlaceholder::List)}, [&] {
        TMlrLibraryItemsInfoArray result;
        TMlrFuncTableState state;
        if (!Active() || !SaveState(state))
            return result;
        auto restore = qScopeGuard([&] { RestoreState(state); });
        // A filter left on by another user of the shared table would hide items from the list. The
        // guard above puts the table's state back after this change and the sort.
        FDataTable->SetFiltered(false);
        FDataTable->SetSort({QStringLiteral("caption")});
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            const QVariant kind = FDataTable->Value(li::kind);
            // A null kind counts as likUnset, so such items can be asked for by that value.
            const int k = kind.isValid() ? kind.toInt() : likUnset;
            if (!aIncludingKinds.empty() && std::find(aIncludingKinds.begin(), aIncludingKinds.end(), k) == aIncludingKinds.end())
                continue;
            const QVariant source = FDataTable->Value(li::source);
            result.push_back({FDataTable->Value(li::idlibraryitems).toString(), FDataTable->Value(li::caption).toString(),
                              FDataTable->Value(li::extension).toString(), k, source.isValid() ? source.toInt() : lisUnset});
        }
        return result;
    });
}

// Three answers: nullopt when the content has no unsaved change, an empty text when it is to be
// deleted, otherwise the path of the file with the new content.
std::optional<QString> TMlrLibraryItems::PendingFile(const QString& anItemId) const
{
    const auto found = FContentsToSave.find(anItemId);
    if (found == FContentsToSave.end())
        return std::nullopt;
    return found->second;
}

// An id without a row gives a default result, and neither the pending files nor the service are
// asked. ReadItemContent itself doesn't test for the row.
TMlrLibraryItemContent TMlrLibraryItems::GetItemContent(const QString& anItemId)
{
    return Logged("GetItemContent", {anItemId}, [&] {
        if (!ReadColumn(anItemId, li::idlibraryitems))
            return TMlrLibraryItemContent();
        return ReadItemContent(anItemId);
    });
}

// A pending change wins over the stored content, so what was set before is read back before any
// save.
TMlrLibraryItemContent TMlrLibraryItems::ReadItemContent(const QString& anItemId)
{
    TMlrLibraryItemContent result;
    const auto pending = FContentsToSave.find(anItemId);
    if (pending != FContentsToSave.end()) {
        if (pending->second.isEmpty()) {
            result.State = TMlrContentState::Content; // deleted: nothing until the save
            return result;
        }
        QFile file(pending->second);
        if (file.open(QIODevice::ReadOnly)) {
            // readAll returns what it got up to an error. Those bytes are cleared below, since a
            // caller might otherwise keep half a content as the whole one.
            result.Content = file.readAll();
            result.State = file.error() == QFileDevice::NoError ? TMlrContentState::Content : TMlrContentState::ReadFailed;
            if (result.State != TMlrContentState::Content)
                result.Content.clear();
        } else {
            // The pending file is gone: whatever is read now is not the item's content.
            result.State = TMlrContentState::ReadFailed;
        }
        return result;
    }
    return ReadServerContent([&] { return modDataConnection->ServiceMlr5().GetLibraryItemContent(anItemId); },
                             FSvcUserNotification.get(),
                             Tr("An error occurred while fetching the library item content from the project file. "
                                "Make sure this is a valid Manulore project: %1"));
}

// A system variable has a computed value and no stored content, so it is answered before any
// content is read. For the others, missing, unreadable and empty contents all give an empty text.
QString TMlrLibraryItems::GetItemContentAsText(const QString& anItemId)
{
    return Logged("GetItemContentAsText", {anItemId}, [&]() -> QString {
        if (GetItemKind(anItemId) == likSystemVariable)
            return GetSystemVariableValue(anItemId);
        const TMlrLibraryItemContent content = GetItemContent(anItemId);
        return content.HasContent() ? MlrTextContent::Decode(content.Content) : QString();
    });
}

bool TMlrLibraryItems::SetItemContent(const QString& anItemId, const QByteArray& aContent)
{
    return Logged("SetItemContent", {anItemId, mlr::TitleArg(mlr::TitlePlaceholder::Stream)}, [&] {
        if (!ReadColumn(anItemId, li::idlibraryitems))
            return false;
        auto entry = FContentsToSave.find(anItemId);
        // An entry with an empty path is a deletion mark and has no file to reuse. Otherwise a
        // second change overwrites the file of the first, so an item has one pending file at most.
        const bool fresh = entry == FContentsToSave.end() || entry->second.isEmpty();
        const QString path = fresh ? mlr::GetSessionTempFolder(QStringLiteral("lib")) + mlr::NewShortGuid(32) : entry->second;
        // Written aside and renamed over: a failed write leaves the earlier pending content.
        QSaveFile file(path);
        // An exception here leaves FContentsToSave as it was, because the entry is set only after
        // the commit has put the complete file in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(aContent) != aContent.size() || !file.commit())
            throw mlr::EFileError(Tr("The library item content can't be written to \"%1\": %2").arg(path, file.errorString()));
        FContentsToSave[anItemId] = path;
        ApplyAtOnceWithRemoteServer();
        return true;
    });
}

// A path that names no file is answered with false, while a file that exists but can't be read
// throws.
bool TMlrLibraryItems::SetItemContentFromFile(const QString& anItemId, const QString& aContentFile)
{
    return Logged("SetItemContentFromFile", {anItemId, aContentFile}, [&] {
        if (!QFileInfo(aContentFile).isFile())
            return false;
        QFile file(aContentFile);
        if (!file.open(QIODevice::ReadOnly))
            throw mlr::EFileError(Tr("The file \"%1\" can't be read: %2").arg(aContentFile, file.errorString()));
        const QByteArray bytes = file.readAll();
        // A read that breaks off still returns bytes, so the error state has to be checked before
        // they replace the item's content.
        if (file.error() != QFileDevice::NoError)
            throw mlr::EFileError(Tr("The file \"%1\" can't be read: %2").arg(aContentFile, file.errorString()));
        return SetItemContent(anItemId, bytes);
    });
}

bool TMlrLibraryItems::SetItemContentFromText(const QString& anItemId, const QString& aContentText)
{
    return Logged("SetItemContentFromText", {anItemId, aContentText},
                  [&] { return SetItemContent(anItemId, MlrTextContent::Encode(aContentText)); });
}

// Only the id goes to the service; a content still waiting in FContentsToSave isn't sent first.
QString TMlrLibraryItems::GetItemContentChecksum(const QString& anItemId)
{
    return Logged("GetItemContentChecksum", {anItemId}, [&]() -> QString {
        if (!Active() || !TMlrCliFuncServer::EnforceLogin())
            return QString();
        return modDataConnection->ServiceMlr5().GetLibraryItemContentChecksum(anItemId);
    });
}

TMlrLibraryItemsInfoArray TMlrLibraryItems::GetItemsWithSameContent(const QString& anItemId, const QStringList& aFilteredItems)
{
    return Logged("GetItemsWithSameContent", {anItemId, mlr::TitleArg(mlr::TitlePlaceholder::List)}, [&] {
        TMlrLibraryItemsInfoArray result;
        if (!Active() || !TMlrCliFuncServer::EnforceLogin())
            return result;
        for (const QString& id : modDataConnection->ServiceMlr5().GetLibraryItemsWithSameContent(anItemId, aFilteredItems)) {
            TMlrLibraryItemsInfo info;
            // Just the id is filled in; callers fetch caption, kind and the rest themselves when
            // they need them.
            info.Id = id;
            result.push_back(info);
        }
        return result;
    });
}

// With a remote server a content change isn't held back for a later save. In the other modes it
// waits in FContentsToSave until _ApplyUpdates is called.
void TMlrLibraryItems::ApplyAtOnceWithRemoteServer()
{
    if (modDataConnection && modDataConnection->IsServerMode())
        _ApplyUpdates();
}

// Sends the pending contents one by one and forgets each as soon as it is dealt with. If one
// throws, it and those after it are still noted, and the next call goes on from there.
void TMlrLibraryItems::_ApplyUpdates()
{
    Logged("_ApplyUpdates", {}, [&] {
        // Without a login nothing is sent and nothing is dropped: the changes stay pending.
        if (FContentsToSave.empty() || !TMlrCliFuncServer::EnforceLogin())
            return;
        mlr::contract::Iu_Svr_SvcMlr5& service = modDataConnection->ServiceMlr5();
        QStringList lost;
        for (auto it = FContentsToSave.begin(); it != FContentsToSave.end();) {
            // Copies, not references: the entry is erased below, while the id and path may be
            // needed for messages up to then.
            const QString id = it->first;
            const QString path = it->second;
            if (path.isEmpty()) {
                service.DeleteLibraryItemContent(id);
                it = FContentsToSave.erase(it);
                continue;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                // Nothing is left to send; the stored content stays as it was.
                lost << id;
                it = FContentsToSave.erase(it);
                continue;
            }
            const QByteArray bytes = file.readAll();
            // Closed before the removal below, because Windows doesn't delete a file that is open.
            file.close();
            if (!service.SetLibraryItemContent(id, bytes))
                throw mlr::Exception(Tr("The project server didn't store the content of the library item %1.").arg(id));
            if (!QFile::remove(path) && QFile::exists(path)) {
                // Kept: sending it again next time does no harm.
                if (FSvcDebugLogging)
                    FSvcDebugLogging->LogError(QStringLiteral("TMlrLibraryItems._ApplyUpdates.Delete(\"%1\")").arg(path));
                ++it;
                continue;
            }
            it = FContentsToSave.erase(it);
        }
        // Reported only after the loop, so one lost file doesn't keep the other contents from
        // being sent.
        if (!lost.isEmpty())
            throw mlr::EFileError(Tr("The changed contents of the library items %1 were lost before saving; their stored "
                                     "contents are kept.")
                                      .arg(lost.join(QStringLiteral(", "))));
    });
}

// Drops deletion marks as well as new contents, so the stored contents stay as they are. Rows
// aren't touched here. A file that can't be removed is logged and forgotten, and doesn't stop the
// others.
void TMlrLibraryItems::_CancelUpdates()
{
    for (const auto& [id, path] : FContentsToSave)
        if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path) && FSvcDebugLogging)
            FSvcDebugLogging->LogError(QStringLiteral("TMlrLibraryItems._CancelUpdates.Delete(\"%1\")").arg(path));
    FContentsToSave.clear();
}

// --- TMlrLibraryItemsEx ------------------------------------------------------------------

TMlrLibraryItemsEx::TMlrLibraryItemsEx(MemTable* aDataTable)
    : TMlrContentBase(aDataTable), FSvcGraphics(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceGraphics>())
{
}

// Keeps blanks, hyphens, underscores, ASCII digits and ASCII letters and drops the rest without a
// replacement: "Größe 1.2" becomes "Gre 12". The result isn't trimmed and can be empty.
QString TMlrLibraryItemsEx::FilterCaptionString(const QString& aCaption)
{
    QString out;
    for (QChar c : aCaption)
        if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            out += c;
    return out;
}

QImage TMlrLibraryItemsEx::PlaceholderPicture(const QString& aTitle, const QString& aDescription)
{
    QImage image(320, 200, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the ground has to be filled before the frame is
    // drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawLibraryItemFrame(painter, aTitle, aDescription, 0, 0, 319, 199, 32, QColor(253, 246, 236), QColor(235, 215, 163),
                         TMlrFrameDrawStyle::Normal);
    return image;
}

namespace {

// The comparison is exact: "jpg" is known, while "JPG" and "jpeg" give None. Extensions have to
// come in the short lower-case form.
TMlrPictureFormat FormatOfExtension(const QString& ext)
{
    static const std::pair<const char*, TMlrPictureFormat> table[] = {
        {"tif", TMlrPictureFormat::Tiff}, {"bmp", TMlrPictureFormat::Bmp}, {"jpg", TMlrPictureFormat::Jpeg},
        {"png", TMlrPictureFormat::Png},  {"wmf", TMlrPictureFormat::Wmf}, {"emf", TMlrPictureFormat::Emf},
        {"gif", TMlrPictureFormat::Gif},  {"ico", TMlrPictureFormat::Icon},
    };
    for (const auto& [name, format] : table)
        if (ext == QLatin1String(name))
            return format;
    return TMlrPictureFormat::None;
}

// Handed out where a caller should get a picture object although there is nothing to show.
std::unique_ptr<TMlrGraphic> OnePixel()
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    return std::make_unique<TMlrGraphic>(TMlrGraphicClass::Bitmap, image, TMlrPictureFormat::Bmp);
}

// With no generator running there is no log to write to, and the text is dropped.
void LogToGenerator(const QString& text, bool warning)
{
    if (IMlrRunningGenerator* generator = RunningGenerator())
        generator->LogContentProblem(text, warning);
}

} // namespace

// The caller owns the result. It is nullptr when MlrLibraryItems is unset, or when an embedded
// item has no content or one of unknown format; the other cases give a real, a placeholder or a
// one-pixel picture.
std::unique_ptr<TMlrGraphic> TMlrLibraryItemsEx::GetItemContentGraphic(const QString& anItemId)
{
    return Logged("GetItemContentGraphic", {anItemId}, [&]() -> std::unique_ptr<TMlrGraphic> {
        if (!MlrLibraryItems)
            return nullptr;
        const IMlrRunningGenerator* generator = RunningGenerator();
        // Linked files are loaded only while a report is generated. At other times a placeholder
        // with the caption and the path or link is drawn, so a missing file costs nothing then.
        const bool report = generator && generator->GeneratorFamily() == TMlrGeneratorFamily::Report;
        // Decodes a picture whose format the signature table knows; nullptr otherwise.
        auto decode = [&](const QByteArray& bytes) -> std::unique_ptr<TMlrGraphic> {
            TMlrGraphicClass graphicClass = TMlrGraphicClass::None;
            QString extension;
            if (!FSvcGraphics || bytes.isEmpty() || !FSvcGraphics->FindGraphicClass(bytes.constData(), bytes.size(), graphicClass, extension))
                return nullptr;
            QImage image;
            if (graphicClass == TMlrGraphicClass::Metafile) {
                if (!FSvcGraphics->EmfWmfToBitmap(bytes, image))
                    throw mlr::EMlrGraphicsException(Tr("The metafile can't be drawn."));
            } else {
                QBuffer buffer;
                buffer.setData(bytes);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                // The limit is in megabytes, and in Qt it is a static setting that holds for the
                // whole process. A picture of 10000 by 10000 pixels at four bytes each needs about
                // 381 MB, so the read gives a null image and ends in the exception below.
                reader.setAllocationLimit(256);
                image = reader.read();
                if (image.isNull())
                    throw mlr::EMlrGraphicsException(Tr("The picture can't be read: %1").arg(reader.errorString()));
            }
            return std::make_unique<TMlrGraphic>(graphicClass, image, FormatOfExtension(extension));
        };
        // Folds both failures of decode into one pixel: an unknown format without a word, a
        // damaged picture after a log entry that isn't marked as a warning.
        auto loadOrOnePixel = [&](const QByteArray& bytes) -> std::unique_ptr<TMlrGraphic> {
            try {
                if (auto g = decode(bytes))
                    return g;
            } catch (const std::exception& e) {
                LogToGenerator(QStringLiteral("An exception occurred: [ %1 ]").arg(QStringLiteral("%1: %2").arg(mlr::ExceptionClassName(e), mlr::ExceptionMessage(e))), false);
            }
            return OnePixel();
        };
        const QString caption = MlrLibraryItems->GetItemCaption(anItemId);
        const QString title = QStringLiteral("%1 (%2)").arg(caption, Tr("Picture"));
        switch (MlrLibraryItems->GetItemSource(anItemId)) {
        case lisExternalFile: {
            if (!report)
                return std::make_unique<TMlrGraphic>(TMlrGraphicClass::Bitmap,
                                                     PlaceholderPicture(title, MlrLibraryItems->GetItemUrlFile(anItemId)),
                                                     TMlrPictureFormat::Bmp);
            const QString path = MlrLibraryItems->GetItemUrlFileAbsolute(anItemId);
            QFile file(path);
            // The path may come back unresolved, so it is tested here. The test for a regular file
            // comes before the open, which keeps folders out.
            if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
                LogToGenerator(Tr("An error occurred while including external library item \"%1\". The linked file doesn't "
                                  "exist on this system.")
                                   .arg(caption),
                               true);
                return OnePixel();
            }
            return loadOrOnePixel(file.readAll());
        }
        case lisUrl:
            if (report)
                return OnePixel();
            return std::make_unique<TMlrGraphic>(TMlrGraphicClass::Bitmap,
                                                 PlaceholderPicture(title, MlrLibraryItems->GetItemUrlLink(anItemId)),
                                                 TMlrPictureFormat::Bmp);
        case lisEmbedded: {
            const TMlrLibraryItemContent content = MlrLibraryItems->GetItemContent(anItemId);
            // Nothing stored is answered with nullptr, unlike a damaged picture, which gives one
            // pixel below.
            if (!content.HasContent() || content.Content.isEmpty())
                return nullptr;
            try {
                return decode(content.Content);
            } catch (const std::exception& e) {
                LogToGenerator(QStringLiteral("An exception occurred: [ %1: %2 ]").arg(mlr::ExceptionClassName(e), mlr::ExceptionMessage(e)), false);
                return OnePixel();
            }
        }
        // Source values other than the three above end here. A report gets one pixel, so the
        // notice about a deleted item doesn't get into its pages.
        default:
            if (report)
                return OnePixel();
            try {
                return std::make_unique<TMlrGraphic>(TMlrGraphicClass::Bitmap,
                                                     PlaceholderPicture(Tr("Associated library item has been deleted"), QString()),
                                                     TMlrPictureFormat::Bmp);
            } catch (...) {
                return OnePixel();
            }
        }
    });
}

bool TMlrLibraryItemsEx::SetItemContentGraphic(const QString& anItemId, const TMlrGraphic* aGraphic)
{
    return Logged("SetItemContentGraphic", {anItemId, mlr::TitleArg(mlr::TitlePlaceholder::Object)}, [&] {
        if (!aGraphic || !MlrLibraryItems)
            return false;
        QString extension = FSvcGraphics ? FSvcGraphics->FindGraphicExtension(*aGraphic) : QString();
        // Qt names two of these formats differently: "jpg" has to be asked for as "jpeg" and "tif"
        // as "tiff". The others keep their extension as the writer's format name.
        QByteArray writerFormat = extension == QLatin1String("jpg") ? QByteArray("jpeg")
            : extension == QLatin1String("tif")                     ? QByteArray("tiff")
                                                                    : extension.toLatin1();
        // Formats Qt can't write (GIF, metafiles) are kept as PNG.
        if (writerFormat.isEmpty() || !QImageWriter::supportedImageFormats().contains(writerFormat))
            writerFormat = "png";
        // The picture is encoded in memory first, so a failed encoding throws before the item's
        // content is changed.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, writerFormat);
        if (!writer.write(aGraphic->Image))
            throw mlr::EMlrGraphicsException(Tr("The picture can't be written: %1").arg(writer.errorString()));
        return MlrLibraryItems->SetItemContent(anItemId, bytes);
    });
}

void TMlrLibraryItemsEx::SetVariableValueByName(const QString& aVariableName, const QString& aVariableValue)
{
    SetVariableValuesByName({{aVariableName, aVariableValue}});
}

// Sets each variable's text by caption and makes those that don't exist. The pairs are handled in
// order, so when a caption is given twice, the later value stays.
void TMlrLibraryItemsEx::SetVariableValuesByName(const std::vector<std::pair<QString, QString>>& aValues)
{
    if (!MlrLibraryItems || aValues.empty())
        return;
    // The variables by caption, read once: of the variables with one caption the first by
    // caption order is the first in row order, and the variables made here come last.
    QHash<QString, QString> byCaption;
    // This reading step is logged under the first pair, which then gets a second entry for its own
    // change.
    Logged("SetVariableValueByName", {aValues.front().first, aValues.front().second}, [&] {
        for (const TMlrLibraryItemsInfo& info : MlrLibraryItems->GetItemList({likVariable}))
            if (!byCaption.contains(info.Caption))
                byCaption.insert(info.Caption, info.Id);
    });
    for (const auto& [name, value] : aValues)
        Logged("SetVariableValueByName", {name, value}, [&] {
            QString id = byCaption.value(name);
            if (id.isEmpty()) {
                id = MlrLibraryItems->CreateItem();
                // Ends this pair only; the loop goes on with the next one.
                if (id.isEmpty())
                    return;
                MlrLibraryItems->SetItemKind(id, likVariable);
                const QString stored = MlrLibraryItems->SetItemCaption(id, name);
                // Filed under the stored caption, which may differ from the asked name, so a later
                // pair with that caption finds the variable. An existing entry is kept, as the
                // first holder of a caption wins.
                if (!byCaption.contains(stored))
                    byCaption.insert(stored, id);
            }
            MlrLibraryItems->SetItemContentFromText(id, value);
        });
}

// The pairs hold item ids, not captions. The returned list has to be handed to RestoreVariables
// after the run; it leaves out the ids that were skipped and so kept their value.
std::vector<TMlrLibraryItemsEx::TMlrRememberedContent>
TMlrLibraryItemsEx::OverrideVariables(const std::vector<std::pair<QString, QString>>& anOverrides)
{
    std::vector<TMlrRememberedContent> remembered;
    if (!MlrLibraryItems)
        return remembered;
    for (const auto& [id, value] : anOverrides) {
        // This reads a pending change before the stored content, so an unsaved edit is remembered
        // too and comes back after the run.
        const TMlrLibraryItemContent content = MlrLibraryItems->GetItemContent(id);
        // Without the old bytes the value couldn't be put back after the run.
        if (!content.HasContent())
            continue;
        remembered.push_back({id, content.Content});
        MlrLibraryItems->SetItemContentFromText(id, value);
    }
    return remembered;
}

void TMlrLibraryItemsEx::RestoreVariables(const std::vector<TMlrRememberedContent>& aRemembered)
{
    if (!MlrLibraryItems)
        return;
    // The remembered bytes already carry the length prefix, so they go back as they are;
    // SetItemContentFromText would add a second one. The item still counts as changed afterwards,
    // with its old content as the pending one, unless a remote server takes it at once.
    for (const TMlrRememberedContent& r : aRemembered)
        MlrLibraryItems->SetItemContent(r.Id, r.Content);
}
