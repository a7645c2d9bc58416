#pragma once
// The project library: a tree of items (pictures, movies, documents, variables, the
// built-in system variables, HTML code, snippets, image maps) in folders under one root
// item, kept in the libraryitems client table, with per-item settings in libraryitemsmeta
// and each item's content (a blob) on the project server.
//
// Changed contents wait in temporary files of the session folder ("lib") until the project
// is saved (_ApplyUpdates) or closed (_CancelUpdates); a content read while a change is
// pending is the pending one. With a remote server they are sent at once.
//
// Text contents (variables, HTML code, SetItemContentFromText) are a 32-bit little-endian
// byte count followed by that many bytes of UTF-8.
//
// With no project open (tables inactive) getters give their defaults (empty, -1, false)
// and setters change nothing; unknown ids are no errors.

#include "libs/content/TMlrContentBase.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/MlrGraphic.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class IMlrCliServiceGraphics;
class IMlrCliServiceUserNotification;
class TMlrLibraryItemsCache;

enum TMlrLibraryItemKind {
    likUnset = -1,
    likPicture = 1,
    likMovie = 2,
    likDocument = 3,
    likSystemVariable = 4,
    likVariable = 5,
    likHtmlCode = 6,
    likSnippet = 7,
    likFolder = 8,
    likImageMap = 9,
};
enum TMlrLibraryItemSource { lisUnset = -1, lisEmbedded = 1, lisExternalFile = 2, lisUrl = 3 };
enum TMlrLibraryItemAttachMode { mlamAdd = 0, mlamAddFirst = 1, mlamAddChild = 2, mlamAddChildFirst = 3, mlamInsert = 4 };

struct TMlrLibraryItemsInfo {
    QString Id;
    QString Caption;
    QString Extension;
    int Kind = likUnset;
    int Source = lisUnset;
};
using TMlrLibraryItemsInfoArray = std::vector<TMlrLibraryItemsInfo>;

// A content read: nothing (no project, no such item), a content (possibly empty), or a
// failed read, which is never an empty content (writing it back would wipe the stored one).
using TMlrLibraryItemContent = TMlrTopicContent;

// The fixed id of the library root.
inline const QString ProjectLibraryItemIdText = QStringLiteral("0DD8935649914C1C90BDAF93AE2E51BF");

// What the library needs of the generators and the user interface, reduced to the least
// it calls. The owners of those subsystems fill them in; an empty entry does nothing.
struct TMlrLibrarySeams {
    // The id of the topic selected in the user interface.
    std::function<QString()> uiCurrentTopic;
};
TMlrLibrarySeams& LibrarySeams();

namespace MlrTextContent {
// "" gives the four bytes 00 00 00 00.
QByteArray Encode(const QString& aText);
// Empty for a content shorter than four bytes, a negative count or a count larger than
// the bytes that follow (a damaged content never makes a huge read).
QString Decode(const QByteArray& aContent);
} // namespace MlrTextContent

class TMlrLibraryItems : public TMlrContentBase {
public:
    // Binds the libraryitems clone; while it lives it is what the save sends after the
    // table deltas and what a closing project drops.
    explicit TMlrLibraryItems(mlr::data::MemTable* aDataTable);
    ~TMlrLibraryItems() override;
    QString ClassName() const override { return QStringLiteral("TMlrLibraryItems"); }

    // A new item under the root with a unique caption from "NewItem"; empty without a root.
    QString CreateItem();
    // Deletes the item with its whole subtree and marks their stored contents for deletion
    // at the next save. False for the root, an unknown item, or when an item of the
    // subtree can't be deleted (a system variable): the items not yet deleted stay.
    bool DeleteItem(const QString& anItemId);
    // Moves the item into the folder (or the root) that holds or is the reference. False
    // for the root, unknown items, other modes and a folder inside the item's own subtree.
    bool MoveItem(const QString& anItemId, const QString& aReferencedItemId, TMlrLibraryItemAttachMode oAttachMode);

    QString GetProjectItem();
    QString GetItemByCaption(const QString& aCaption);
    QString GetItemCaption(const QString& anItemId);
    QString GetItemExtension(const QString& anItemId);
    QString GetItemUrlFile(const QString& anItemId);
    QString GetItemUrlLink(const QString& anItemId);
    QString GetItemParent(const QString& anItemId);
    int GetItemKind(const QString& anItemId);
    int GetItemSource(const QString& anItemId);

    // Stores the caption made unique (the item's own one not counting) and returns the
    // caption as stored; empty for an unknown item.
    QString SetItemCaption(const QString& anItemId, const QString& aCaption);
    bool SetItemExtension(const QString& anItemId, const QString& anExtension);
    bool SetItemKind(const QString& anItemId, int aKind);
    bool SetItemSource(const QString& anItemId, int aSource);
    bool SetItemUrlFile(const QString& anItemId, const QString& anUrlFile);
    bool SetItemUrlLink(const QString& anItemId, const QString& anUrlLink);

    // The linked file: as stored when empty or existing, else joined to the project
    // file's folder when that exists, else as stored.
    QString GetItemUrlFileAbsolute(const QString& anItemId);
    // The items of the given kinds (every row, the root included, for none), by caption.
    TMlrLibraryItemsInfoArray GetItemList(const std::vector<int>& aIncludingKinds = {});

    // The pending content, else the stored one. None for an unknown item or no project;
    // a failed server read tells the user and gives ReadFailed.
    TMlrLibraryItemContent GetItemContent(const QString& anItemId);
    // The same without looking the item up (the cache and the generators know it exists).
    TMlrLibraryItemContent ReadItemContent(const QString& anItemId);
    // For a system variable its current value; otherwise the text content (empty when the
    // content is empty, unreadable or not a text content).
    QString GetItemContentAsText(const QString& anItemId);
    bool SetItemContent(const QString& anItemId, const QByteArray& aContent);
    bool SetItemContentFromFile(const QString& anItemId, const QString& aContentFile);
    bool SetItemContentFromText(const QString& anItemId, const QString& aContentText);

    // The stored content's MD5 (pending contents don't count); empty when nothing is stored
    // or the client is not logged in.
    QString GetItemContentChecksum(const QString& anItemId);
    // The items whose stored content equals this one's, the given ids left out; only Id is set.
    TMlrLibraryItemsInfoArray GetItemsWithSameContent(const QString& anItemId, const QStringList& aFilteredItems);

    // Sends the pending contents. A failure raises and keeps every entry not yet sent; an
    // entry goes only once it was sent and its file deleted.
    void _ApplyUpdates();
    // Drops the pending contents and deletes their files.
    void _CancelUpdates();

    bool HasPendingContent(const QString& anItemId) const { return FContentsToSave.count(anItemId) != 0; }
    // The pending file of the item ("" for a pending deletion); nullopt when none is pending.
    std::optional<QString> PendingFile(const QString& anItemId) const;

private:
    bool Active() const;
    bool LocateItem(const QString& anItemId);
    std::optional<QVariant> ReadColumn(const QString& anItemId, int aColumn);
    bool WriteColumn(const QString& anItemId, int aColumn, const QVariant& aValue);
    bool DeleteItemSteps(const QString& anItemId, int aDepth);
    bool MoveItemSteps(const QString& anItemId, const QString& aReferencedItemId, TMlrLibraryItemAttachMode oAttachMode);
    void ApplyAtOnceWithRemoteServer();

    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    // Item id -> pending file ("" means: delete the stored content at the next save).
    std::map<QString, QString> FContentsToSave;
};

class TMlrLibraryItemsEx : public TMlrContentBase {
public:
    explicit TMlrLibraryItemsEx(mlr::data::MemTable* aDataTable);
    QString ClassName() const override { return QStringLiteral("TMlrLibraryItemsEx"); }

    // Keeps blanks, "-", "_", the digits and the letters A to Z in either case.
    static QString FilterCaptionString(const QString& aCaption);
    // A picture for the item, or nullptr (see the cases in the source).
    std::unique_ptr<TMlrGraphic> GetItemContentGraphic(const QString& anItemId);
    // Stores the picture in its own format (PNG where that format can't be written).
    bool SetItemContentGraphic(const QString& anItemId, const TMlrGraphic* aGraphic);
    // The first variable (by caption) named exactly so gets the value; without one a new
    // variable is made under that name.
    void SetVariableValueByName(const QString& aVariableName, const QString& aVariableValue);
    // The same for each pair in turn, with the variables looked up once for all of them.
    void SetVariableValuesByName(const std::vector<std::pair<QString, QString>>& aValues);

    // A generation run's variable overrides: each variable's raw content is remembered and
    // replaced by the value's text content. Restoring writes the remembered bytes back; a
    // variable whose content couldn't be read is neither overridden nor restored.
    struct TMlrRememberedContent {
        QString Id;
        QByteArray Content;
    };
    std::vector<TMlrRememberedContent> OverrideVariables(const std::vector<std::pair<QString, QString>>& anOverrides);
    void RestoreVariables(const std::vector<TMlrRememberedContent>& aRemembered);

    // The 320x200 placeholder of a picture that isn't in the project.
    static QImage PlaceholderPicture(const QString& aTitle, const QString& aDescription);

private:
    std::shared_ptr<IMlrCliServiceGraphics> FSvcGraphics;
};

class TMlrLibraryItemsMeta : public TMlrFuncBaseMetaWithId {
public:
    using TMlrFuncBaseMetaWithId::TMlrFuncBaseMetaWithId;
    QString ClassName() const override { return QStringLiteral("TMlrLibraryItemsMeta"); }
    QString GetIdFieldName() const override { return QStringLiteral("idlibraryitem"); }
};

// The global library objects (TMlrProjectContent owns them).
extern TMlrLibraryItems* MlrLibraryItems;
extern TMlrLibraryItemsEx* MlrLibraryItemsEx;
extern TMlrLibraryItemsMeta* MlrLibraryItemsMeta;
extern TMlrLibraryItemsCache* MlrLibraryItemsCache;
