// Library items: the tree, columns, pending contents and their save, the text codec,
// pictures, the cache with its hints and unique captions.
#include "LibraryWorld.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/server/MlrProjectIds.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace libtest;

namespace {

// toHex writes lower-case digits, so the checksums compared with this must be lower case as well.
QString Md5(const QByteArray& b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex()); }

// Each test starts with its own world and an open project holding the library root and the twenty
// system variables. If opening fails, the ASSERT in SetUp keeps the test body from running.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(w.OpenWith(NewProjectFile(QStringLiteral("P1"))).isEmpty()); }
    LibraryWorld w;
};

} // namespace

// A stored text is a four-byte count, lowest byte first, followed by that many bytes of UTF-8. "A"
// becomes 1 0 0 0 and one byte.
TEST(TextContent, CodecTable)
{
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QString(), QByteArray("\0\0\0\0", 4)},
        {QStringLiteral("A"), QByteArray("\1\0\0\0A", 5)},
        // é is two bytes, € three: the count is of bytes, not characters.
        {QStringLiteral("é€"), QByteArray("\5\0\0\0\xC3\xA9\xE2\x82\xAC", 9)},
    };
    // Both directions are checked, so a change to the stored form fails even if encoding and
    // decoding still agree with each other.
    for (const Case& c : cases) {
        EXPECT_EQ(MlrTextContent::Encode(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(MlrTextContent::Decode(c.bytes), c.text) << c.text.toStdString();
    }
    // These go one way only, since no text encodes to them. A count that doesn't fit the bytes
    // present gives an empty text rather than a partial one, while a count that is too small cuts
    // the text there.
    struct Damaged {
        QByteArray bytes;
        QString text;
    } damaged[] = {
        {QByteArray(), QString()},
        {QByteArray("\1\0\0", 3), QString()},                        // shorter than the count
        {QByteArray("\xFF\xFF\xFF\xFF" "abc", 7), QString()},        // negative count
        {QByteArray("\x00\x00\x00\x7F" "abc", 7), QString()},        // huge count: no read past the end
        {QByteArray("\4\0\0\0ab", 6), QString()},                    // count larger than what follows
        {QByteArray("\2\0\0\0abcd", 8), QStringLiteral("ab")},       // bytes beyond the count are ignored
    };
    for (const Damaged& d : damaged)
        EXPECT_EQ(MlrTextContent::Decode(d.bytes), d.text) << d.bytes.toHex().toStdString();
}

// A base is first filtered, then cut to 45 characters, then numbered until no other item has the
// caption. The items added first are the ones the table's bases collide with.
TEST_F(LibraryTest, UniqueCaptionTable)
{
    const QString sixty = QString(60, QLatin1Char('x'));
    w.AddItem(likPicture, QStringLiteral("Image12"));
    w.AddItem(likPicture, QStringLiteral("Logo"));
    // Exactly what the sixty-character base is cut to, so that case has to make room for its
    // number: 44 characters and "1" are again 45.
    w.AddItem(likPicture, sixty.left(45));
    // The id is kept because one case passes it as an item to leave out, as happens when an item
    // is given its own caption again.
    const QString taken = w.AddItem(likVariable, QStringLiteral("Taken"));
    struct Case {
        QString base;
        QStringList filtered;
        QString expected;
    } cases[] = {
        {QStringLiteral("Image12"), {}, QStringLiteral("Image1213")},        // the number goes after the whole base
        {QStringLiteral("IMAGE12"), {}, QStringLiteral("IMAGE1213")},        // A to Z compared without case
        {QStringLiteral("logo"), {}, QStringLiteral("logo1")},
        {QStringLiteral("Fresh"), {}, QStringLiteral("Fresh")},
        {QStringLiteral("Café/v1.2"), {}, QStringLiteral("Cafv12")},          // accents, dots and slashes go
        {sixty, {}, sixty.left(44) + QStringLiteral("1")},                  // cut to 45 first, then numbered within 45
        {QStringLiteral("Taken"), {taken}, QStringLiteral("Taken")},         // the item's own caption doesn't count
        {QStringLiteral("   "), {}, QStringLiteral("NewItem")},
        {QStringLiteral("éé.."), {}, QStringLiteral("NewItem")},            // nothing left after filtering: as blank
        {QStringLiteral(" ü "), {}, QStringLiteral("NewItem")},
    };
    // Generating a caption reserves nothing, so the cases don't affect one another: three of them
    // get the same "NewItem".
    for (const Case& c : cases)
        EXPECT_EQ(w.cache->GenerateUniqueCaption(c.base, c.filtered), c.expected) << c.base.toStdString();
    // Created items count on: NewItem, NewItem1, NewItem2; a caption filtered away joins them.
    QStringList created;
    for (int i = 0; i < 3; ++i)
        created << w.items->GetItemCaption(w.items->CreateItem());
    // SetItemCaption returns the caption really given. The new item already holds "NewItem3"; the
    // filtered text falls back to "NewItem", the first three are taken, and the item's own caption
    // doesn't stand in its way.
    created << w.items->SetItemCaption(w.items->CreateItem(), QStringLiteral("éé.."));
    EXPECT_EQ(created, (QStringList{"NewItem", "NewItem1", "NewItem2", "NewItem3"}));
}

// The hint title is the caption, two blanks and the kind in brackets. The description depends on
// the item: the source for pictures, documents and movies, the start of the code for HTML, the
// value for a system variable, and nothing for the snippet and the root.
TEST_F(LibraryTest, HintTextsAndMovieSizes)
{
    const QString picture = w.AddItem(likPicture, QStringLiteral("Logo"), lisEmbedded);
    const QString linked = w.AddItem(likDocument, QStringLiteral("Manual"), lisExternalFile);
    w.items->SetItemUrlFile(linked, QStringLiteral("/docs/manual.pdf"));
    const QString html = w.AddItem(likHtmlCode, QStringLiteral("Banner"));
    // Longer than the 50 characters a hint shows, so the expected text is 50 characters followed
    // by three dots.
    const QString longCode = QString(60, QLatin1Char('<'));
    w.items->SetItemContentFromText(html, longCode);
    const QString movie = w.AddItem(likMovie, QStringLiteral("Clip"), lisUrl);
    w.items->SetItemUrlLink(movie, QStringLiteral("https://example.org/clip"));
    const QString sized = w.AddItem(likMovie, QStringLiteral("Sized"), lisUrl);
    // Only the width is stored, which shows that each dimension falls back to its default
    // separately: 640 by 200.
    w.itemsMeta->SetItemMetaIntValue(sized, QStringLiteral("width"), 640);
    const QString snippet = w.AddItem(likSnippet, QStringLiteral("Snip"));
    // The links, the code and the width were set after the items were added, so the cache is told
    // to refresh before its hints are compared. The empty list names no particular item.
    w.cache->InvalidateItems({});

    struct Case {
        QString id;
        QString title;
        QString description;
    } cases[] = {
        {picture, QStringLiteral("Logo  (Picture)"), QStringLiteral("Source: Included file")},
        {linked, QStringLiteral("Manual  (Document)"), QStringLiteral("Source: /docs/manual.pdf")},
        {html, QStringLiteral("Banner  (HTML Code)"), longCode.left(50) + QStringLiteral("...")},
        {movie, QStringLiteral("Clip  (Movie)"), QStringLiteral("Source: https://example.org/clip")},
        {snippet, QStringLiteral("Snip  (Snippet)"), QString()},
        {RootId, QStringLiteral("Library"), QString()},
        {QLatin1String(mlr::server::BuiltInVariables[2].id), QStringLiteral("Project Author  (System Variable)"),
         QStringLiteral("Ann Author")},
    };
    for (const Case& c : cases) {
        const TMlrLibraryItemsCacheInfo* e = w.cache->GetItemFromCache(c.id);
        // An item that isn't cached gives a null pointer, so this has to stop the test before the
        // entry is read.
        ASSERT_NE(e, nullptr) << c.title.toStdString();
        EXPECT_EQ(e->HintTitle, c.title);
        EXPECT_EQ(e->HintDescription, c.description) << c.title.toStdString();
    }
    // A movie without stored dimensions gets 320 by 200.
    EXPECT_EQ(w.cache->GetItemFromCache(movie)->Width, 320);
    EXPECT_EQ(w.cache->GetItemFromCache(movie)->Height, 200);
    EXPECT_EQ(w.cache->GetItemFromCache(sized)->Width, 640);
    EXPECT_EQ(w.cache->GetItemFromCache(sized)->Height, 200);
}

// The items are added out of caption order, so a list in order of creation would fail.
TEST_F(LibraryTest, ListsByKindAreSortedByCaption)
{
    const QString b = w.AddItem(likVariable, QStringLiteral("beta"));
    const QString a = w.AddItem(likVariable, QStringLiteral("Alpha"));
    const QString p = w.AddItem(likPicture, QStringLiteral("Zeta"));
    const QString m = w.AddItem(likHtmlCode, QStringLiteral("Mid"));
    auto ids = [](const TMlrLibraryItemsInfoArray& list) {
        QStringList out;
        for (const auto& i : list)
            out << i.Id;
        return out;
    };
    EXPECT_EQ(ids(w.items->GetItemList({likVariable})), (QStringList{a, b}));
    // Sorting goes across the kinds asked for: "Mid" comes before "Zeta" although the picture kind
    // is named first.
    EXPECT_EQ(ids(w.items->GetItemList({likPicture, likHtmlCode})), (QStringList{m, p}));
    const TMlrLibraryItemsInfoArray all = w.items->GetItemList();
    EXPECT_EQ(all.size(), 25u) << "root, twenty system variables, four items";
    // Neighbours are compared from the second entry on; equal captions are accepted.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(mlr::data::CompareValues(all[i - 1].Caption, all[i].Caption, true), 0) << "the table's order";
    // A kind without items gives an empty list, not an error.
    EXPECT_EQ(w.items->GetItemList({likImageMap}).size(), 0u);
}

// The picture lies two levels below the folder that is deleted, so the deletion must reach the
// whole subtree and not just the direct children.
TEST_F(LibraryTest, DeletingASubtreeMarksEveryStoredContentForDeletion)
{
    const QString folder = w.AddItem(likFolder, QStringLiteral("F"));
    const QString inner = w.AddItem(likFolder, QStringLiteral("G"));
    const QString pic = w.AddItem(likPicture, QStringLiteral("P"));
    ASSERT_TRUE(w.items->MoveItem(inner, folder, mlamAddChild));
    ASSERT_TRUE(w.items->MoveItem(pic, inner, mlamAddChild));
    ASSERT_TRUE(w.items->SetItemContentFromText(pic, QStringLiteral("x")));
    // The name is copied now because deleting the item replaces it with an empty one, and the test
    // still has to check that the file itself is gone.
    const QString pendingFile = *w.items->PendingFile(pic);
    ASSERT_TRUE(QFile::exists(pendingFile));

    // The root can't be deleted, and an unknown id is refused as well.
    EXPECT_FALSE(w.items->DeleteItem(RootId));
    EXPECT_FALSE(w.items->DeleteItem(QStringLiteral("NOSUCHITEM")));
    EXPECT_TRUE(w.items->DeleteItem(folder));
    for (const QString& id : {folder, inner, pic}) {
        EXPECT_EQ(w.items->GetItemKind(id), -1);
        // An entry with an empty file name is a deletion waiting for the next save. It differs
        // from having no entry at all, so the comparison is with an optional that holds an empty
        // string.
        EXPECT_EQ(w.items->PendingFile(id), std::optional<QString>(QString()));
        EXPECT_EQ(w.cache->GetItemFromCache(id), nullptr);
    }
    EXPECT_FALSE(QFile::exists(pendingFile));
    // Content is put on the server behind the library's back, so that the save has something to
    // remove and the last check can tell whether the deletion was sent.
    w.server->Open().library[pic] = "stored";
    w.projects->SaveProject();
    EXPECT_TRUE(w.server->calls.contains("DeleteLibraryItemContent:" + pic));
    EXPECT_EQ(w.server->Open().library.count(pic), 0u);
}

// A system variable may be moved into a folder but not deleted, so the folder holding it must stay
// too, or the variable would lose its parent.
TEST_F(LibraryTest, AFolderHoldingASystemVariableStaysWithWhatWasNotDeleted)
{
    const QString folder = w.AddItem(likFolder, QStringLiteral("F"));
    const QString system = QLatin1String(mlr::server::BuiltInVariables[0].id);
    ASSERT_TRUE(w.items->MoveItem(system, folder, mlamAddChild));
    EXPECT_FALSE(w.items->DeleteItem(folder));
    EXPECT_EQ(w.items->GetItemKind(folder), likFolder);
    EXPECT_EQ(w.items->GetItemKind(system), likSystemVariable);
    // The folder that stays must not carry a deletion mark either, or the next save would delete
    // content of an item that still exists.
    EXPECT_FALSE(w.items->HasPendingContent(folder));
}

// For a move the reference is either the new parent or a neighbour, depending on the mode. A
// reference that isn't a folder stands for the folder it lies in.
TEST_F(LibraryTest, MovesGoIntoTheFolderOfTheReferenceAndNeverBelowThemselves)
{
    const QString f = w.AddItem(likFolder, QStringLiteral("F"));
    const QString g = w.AddItem(likFolder, QStringLiteral("G"));
    const QString inF = w.AddItem(likPicture, QStringLiteral("InF"));
    const QString moved = w.AddItem(likPicture, QStringLiteral("Moved"));
    ASSERT_TRUE(w.items->MoveItem(inF, f, mlamAddChild));
    // This makes G a child of F, which the refused move of F into G below relies on.
    ASSERT_TRUE(w.items->MoveItem(g, f, mlamAddChildFirst));

    EXPECT_TRUE(w.items->MoveItem(moved, inF, mlamAddChild)); // onto a picture: into its folder
    EXPECT_EQ(w.items->GetItemParent(moved), f);
    EXPECT_TRUE(w.items->MoveItem(moved, f, mlamInsert)); // beside F, which is under the root
    EXPECT_EQ(w.items->GetItemParent(moved), RootId);

    EXPECT_FALSE(w.items->MoveItem(f, g, mlamAddChild)) << "F would hang below its own child";
    EXPECT_FALSE(w.items->MoveItem(f, f, mlamAddChild));
    // The refused moves left F where it was.
    EXPECT_EQ(w.items->GetItemParent(f), RootId);
    // The root has no place to go to, and nothing can be put beside it: the next call asks for a
    // sibling of the root, which would leave the item outside the tree.
    EXPECT_FALSE(w.items->MoveItem(RootId, f, mlamAddChild));
    EXPECT_FALSE(w.items->MoveItem(moved, RootId, mlamAdd));
    EXPECT_FALSE(w.items->MoveItem(moved, QStringLiteral("NOSUCHITEM"), mlamAddChild));
    // A value outside the attach modes is refused instead of being taken for one of them.
    EXPECT_FALSE(w.items->MoveItem(moved, f, static_cast<TMlrLibraryItemAttachMode>(7)));
}

// Changed content is kept in a temporary file until the project is saved. Reads prefer that file
// to the stored content, the save sends it and removes it, and closing without a save throws it
// away.
TEST_F(LibraryTest, PendingContentsAreReadBackSavedOnceAndDroppedOnClose)
{
    const QString pic = w.AddItem(likPicture, QStringLiteral("P"));
    // Written straight to the server, so nothing is pending yet and the read below has to fetch
    // it.
    w.server->Open().library[pic] = "old";
    EXPECT_EQ(w.items->GetItemContent(pic).Content, QByteArray("old"));

    ASSERT_TRUE(w.items->SetItemContent(pic, "first"));
    const QString file = *w.items->PendingFile(pic);
    // The file lies in the session's own folder, and its name is 32 upper-case hexadecimal digits
    // without an extension.
    EXPECT_TRUE(file.startsWith(mlr::GetSessionTempFolder(QStringLiteral("lib"))));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/[0-9A-F]{32}$")).match(file).hasMatch()) << file.toStdString();
    ASSERT_TRUE(w.items->SetItemContent(pic, "second"));
    EXPECT_EQ(*w.items->PendingFile(pic), file) << "one temporary file per item";
    EXPECT_EQ(mlrtest::ReadFile(file), QByteArray("second"));
    EXPECT_EQ(w.items->GetItemContent(pic).Content, QByteArray("second"));
    EXPECT_EQ(w.items->GetItemContentChecksum(pic), Md5("old")) << "the checksum is of the stored content";

    w.projects->SaveProject();
    EXPECT_EQ(w.server->Open().library[pic], QByteArray("second"));
    EXPECT_FALSE(w.items->HasPendingContent(pic));
    EXPECT_FALSE(QFile::exists(file));
    // After the save the new content is the stored one, so the checksum changes only now.
    EXPECT_EQ(w.items->GetItemContentChecksum(pic), Md5("second"));

    // An empty text is still content: four zero bytes for a count of zero, not an empty file and
    // not a deletion.
    ASSERT_TRUE(w.items->SetItemContentFromText(pic, QString()));
    EXPECT_EQ(mlrtest::ReadFile(*w.items->PendingFile(pic)), QByteArray("\0\0\0\0", 4));
    // Copied before the project is closed, since the entry that holds the name is gone afterwards.
    const QString dropped = *w.items->PendingFile(pic);
    w.projects->CloseProject();
    EXPECT_FALSE(QFile::exists(dropped));
    EXPECT_FALSE(w.items->HasPendingContent(pic));
    // Without a project a write is refused, and a read reports that there is no content rather
    // than a failed read.
    EXPECT_FALSE(w.items->SetItemContent(pic, "no project"));
    EXPECT_EQ(w.items->GetItemContent(pic).State, TMlrContentState::None);
}

// Each content is forgotten as soon as it has been sent, not at the end of the save, so a failure
// in the middle loses nothing and a second save carries on with the rest.
TEST_F(LibraryTest, AFailedSaveKeepsEveryContentNotYetSent)
{
    const QString a = w.AddItem(likPicture, QStringLiteral("A"));
    const QString b = w.AddItem(likPicture, QStringLiteral("B"));
    const QString c = w.AddItem(likPicture, QStringLiteral("C"));
    // Each item gets its own id as content, so a content stored under the wrong item would be
    // noticed at the end.
    for (const QString& id : {a, b, c})
        ASSERT_TRUE(w.items->SetItemContent(id, id.toUtf8()));
    // The contents go in id order; the second one fails.
    QStringList order{a, b, c};
    // The ids needn't sort in the order the items were made, so the test has to sort them itself
    // to know which one is sent second.
    std::sort(order.begin(), order.end());
    w.server->fail = [&](const QString& op) { return op == "SetLibraryItemContent:" + order[1]; };
    EXPECT_THROW(w.items->_ApplyUpdates(), std::exception);
    // The first was already sent. The one that failed and the one never reached both stay pending,
    // with their files.
    EXPECT_FALSE(w.items->HasPendingContent(order[0]));
    EXPECT_TRUE(w.items->HasPendingContent(order[1]));
    EXPECT_TRUE(w.items->HasPendingContent(order[2]));
    EXPECT_TRUE(QFile::exists(*w.items->PendingFile(order[1])));
    // The rule is taken away before the retry; it would fail the same item again.
    w.server->fail = nullptr;
    w.items->_ApplyUpdates();
    for (const QString& id : {a, b, c})
        EXPECT_EQ(w.server->Open().library[id], id.toUtf8());
}

// A temporary file that can't be removed is only logged. The item is deleted all the same, and the
// save still goes through.
TEST_F(LibraryTest, APendingFileThatCantBeDeletedDoesntStopTheDeleteNorTheSave)
{
    const QString pic = w.AddItem(likPicture, QStringLiteral("P"));
    ASSERT_TRUE(w.items->SetItemContent(pic, "x"));
    const QString file = *w.items->PendingFile(pic);
    // A non-empty folder in the file's place can't be removed as a file.
    ASSERT_TRUE(QFile::remove(file));
    // mkpath makes the folder and a subfolder in one go, which keeps the folder from being empty.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
    EXPECT_TRUE(w.items->DeleteItem(pic));
    EXPECT_TRUE(w.debugLog->errors.join('\n').contains("TMlrLibraryItems.DeleteItem.Delete")) << w.debugLog->errors.join('\n').toStdString();
    EXPECT_NO_THROW(w.projects->SaveProject());
    // The save also clears the deletion mark, although the thing in the file's place is still
    // there.
    EXPECT_FALSE(w.items->HasPendingContent(pic));
    // The library couldn't remove the folder, so the test does.
    QDir(file).removeRecursively();
}

// A failed read has a state of its own. If it passed for empty content, an override would remember
// nothing as the old value, and restoring it would wipe the variable.
TEST_F(LibraryTest, AFailedReadIsNoEmptyContentAndOverridesSkipIt)
{
    const QString v = w.AddItem(likVariable, QStringLiteral("Var"));
    const QString u = w.AddItem(likVariable, QStringLiteral("Other"));
    w.server->Open().library[v] = MlrTextContent::Encode(QStringLiteral("stored"));
    w.server->Open().library[u] = MlrTextContent::Encode(QStringLiteral("kept"));
    // Only reading the second variable fails, so the test can show that the first one is still
    // overridden and restored.
    w.server->fail = [&](const QString& op) { return op == "GetLibraryItemContent:" + u; };

    const TMlrLibraryItemContent failed = w.items->GetItemContent(u);
    EXPECT_EQ(failed.State, TMlrContentState::ReadFailed);
    ASSERT_FALSE(w.notification->history.isEmpty());
    EXPECT_TRUE(w.notification->history.first().Msg.startsWith(
        "An error occurred while fetching the library item content from the project file. Make sure this is a valid Manulore project: "));
    EXPECT_EQ(w.items->GetItemContent(v).State, TMlrContentState::Content);

    // The result holds the old contents of the variables that were really changed, and
    // RestoreVariables needs it to put them back. Of the two asked for only one could be read, so
    // there is one entry.
    auto remembered = w.itemsEx->OverrideVariables({{v, QStringLiteral("during the run")}, {u, QStringLiteral("lost?")}});
    ASSERT_EQ(remembered.size(), 1u);
    EXPECT_EQ(w.items->GetItemContentAsText(v), QStringLiteral("during the run"));
    EXPECT_FALSE(w.items->HasPendingContent(u)) << "a variable that couldn't be read is left alone";
    w.itemsEx->RestoreVariables(remembered);
    // The bytes are compared, not just the text, as the encoded form has to come back unchanged.
    EXPECT_EQ(w.items->GetItemContent(v).Content, MlrTextContent::Encode(QStringLiteral("stored")));
    w.server->fail = nullptr;
    w.projects->SaveProject();
    // The save runs after reading works again and still finds the skipped variable as it was.
    EXPECT_EQ(w.server->Open().library[u], MlrTextContent::Encode(QStringLiteral("kept")));
}

// The name is looked up as given, but a new variable gets the filtered and unique caption. When
// the two differ, the next look-up finds nothing.
TEST_F(LibraryTest, SetVariableValueByNameCreatesOnceAndUpdatesAfterwards)
{
    w.itemsEx->SetVariableValueByName(QStringLiteral("Edition"), QStringLiteral("Pro"));
    w.itemsEx->SetVariableValueByName(QStringLiteral("Edition"), QStringLiteral("Home"));
    ASSERT_EQ(w.items->GetItemList({likVariable}).size(), 1u);
    const QString id = w.items->GetItemByCaption(QStringLiteral("Edition"));
    EXPECT_EQ(w.items->GetItemContentAsText(id), QStringLiteral("Home"));
    // A name the caption filter changes makes a new variable each time.
    w.itemsEx->SetVariableValueByName(QStringLiteral("v1.0"), QStringLiteral("a"));
    // The first call stored "v10" for "v1.0", so this one doesn't find it and adds "v101". With
    // "Edition" that makes three variables.
    w.itemsEx->SetVariableValueByName(QStringLiteral("v1.0"), QStringLiteral("b"));
    EXPECT_EQ(w.items->GetItemList({likVariable}).size(), 3u);
}

// The cache holds items of the open project only, so entries must not survive opening another
// project or closing it.
TEST_F(LibraryTest, TheCacheFollowsTheOpenProject)
{
    const QString mine = w.AddItem(likPicture, QStringLiteral("Mine"));
    w.projects->SaveProject();
    ASSERT_NE(w.cache->GetItemFromCache(mine), nullptr);
    FakeProjectFile other = NewProjectFile(QStringLiteral("P2"));
    // The caption equals that of the first project's item but the id differs, so an entry left
    // over from the first project can be told from the new one.
    other.rows["libraryitems"].push_back(ItemRow(QStringLiteral("OTHERPICTURE00000000000000000000"), RootId, "Mine", likPicture));
    w.OpenWith(other, QStringLiteral("/projects/other.mlr"));
    EXPECT_EQ(w.cache->GetItemFromCache(mine), nullptr);
    ASSERT_NE(w.cache->GetItemFromCache(QStringLiteral("OTHERPICTURE00000000000000000000")), nullptr);
    // The root, twenty system variables and the one picture.
    EXPECT_EQ(w.cache->Count(), 22);
    // The freshly opened project's captions count for unique captions at once.
    EXPECT_EQ(w.cache->GenerateUniqueCaption(QStringLiteral("Mine")), QStringLiteral("Mine1"));
    w.projects->CloseProject();
    EXPECT_EQ(w.cache->Count(), 0);
}

// A listener hears of real caption changes only. For a system variable the caption is fixed, and
// asking for another one simply returns the present one.
TEST_F(LibraryTest, CaptionChangesAreAnnouncedAndSystemVariablesKeepTheirCaptions)
{
    const QString id = w.AddItem(likVariable, QStringLiteral("First"));
    w.items->SetItemCaption(id, QStringLiteral("Second"));
    w.items->SetItemKind(id, likVariable); // same caption: no announcement
    // At least two, since adding the item can announce captions of its own; only the last event is
    // compared exactly.
    ASSERT_GE(w.captionEvents.size(), 2u);
    EXPECT_EQ(w.captionEvents.back(), std::make_pair(id, QStringLiteral("Second")));
    const QString system = QLatin1String(mlr::server::BuiltInVariables[6].id);
    // The return value is how a caller learns that the caption wasn't changed.
    EXPECT_EQ(w.items->SetItemCaption(system, QStringLiteral("Renamed")), QStringLiteral("Date"));
    EXPECT_FALSE(w.items->DeleteItem(system));
}

// A stored name is resolved against the folder of the project file, and the result is used only if
// that file exists; otherwise the stored name comes back as it is.
TEST_F(LibraryTest, UrlFilesResolveAgainstTheProjectFolder)
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("p.mlr"));
    // The project opened by SetUp has a made-up path, so another one is opened under a real folder
    // where files can exist.
    w.OpenWith(NewProjectFile(QStringLiteral("P3")), project);
    QDir(dir.path()).mkpath(QStringLiteral("img"));
    QFile f(dir.filePath(QStringLiteral("img/a.png")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file stays empty: only its existence matters here, not whether it is a picture.
    f.close();
    const QString id = w.AddItem(likPicture, QStringLiteral("A"), lisExternalFile);
    struct Case {
        QString stored, expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("img/a.png"), dir.filePath(QStringLiteral("img/a.png"))},
        {dir.filePath(QStringLiteral("img/a.png")), dir.filePath(QStringLiteral("img/a.png"))},
        {QStringLiteral("img/missing.png"), QStringLiteral("img/missing.png")},
    };
    // An empty name stays empty instead of turning into the project folder, and a name that is
    // already absolute isn't joined to the folder again.
    for (const Case& c : cases) {
        w.items->SetItemUrlFile(id, c.stored);
        EXPECT_EQ(w.items->GetItemUrlFileAbsolute(id), c.expected) << c.stored.toStdString();
    }
}

// An embedded picture is stored in its own file format and read back as the same class. A linked
// one whose file is missing is drawn as a placeholder, and an embedded one without content gives
// no picture at all.
TEST_F(LibraryTest, PicturesRoundTripAndLinkedOnesGetThePlaceholder)
{
    // Width and height differ, so swapping them would be noticed.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    const QString pic = w.AddItem(likPicture, QStringLiteral("Pic"), lisEmbedded);
    TMlrGraphic png(TMlrGraphicClass::PngImage, image, TMlrPictureFormat::Png);
    ASSERT_TRUE(w.itemsEx->SetItemContentGraphic(pic, &png));
    // Pictures are stored as the bare file bytes, without the count that precedes a text.
    EXPECT_TRUE(w.items->GetItemContent(pic).Content.startsWith("\x89PNG"));
    auto back = w.itemsEx->GetItemContentGraphic(pic);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GraphicClass, TMlrGraphicClass::PngImage);
    EXPECT_EQ(back->Image.size(), QSize(7, 5));
    EXPECT_EQ(back->Image.pixelColor(3, 3), QColor(10, 20, 30));
    // There is no picture to store, so the call reports failure.
    EXPECT_FALSE(w.itemsEx->SetItemContentGraphic(pic, nullptr));

    const QString empty = w.AddItem(likPicture, QStringLiteral("Empty"), lisEmbedded);
    // Null means that nothing was ever stored; callers have to check for it before using the
    // result.
    EXPECT_EQ(w.itemsEx->GetItemContentGraphic(empty), nullptr);

    const QString linked = w.AddItem(likPicture, QStringLiteral("Linked"), lisExternalFile);
    w.items->SetItemUrlFile(linked, QStringLiteral("/nowhere/pic.png"));
    auto placeholder = w.itemsEx->GetItemContentGraphic(linked);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->Image.size(), QSize(320, 200));
    EXPECT_EQ(placeholder->Image.pixelColor(0, 0), QColor(235, 215, 163)) << "the frame's line";
    // The opposite corner, at 319 and 199, shows that the frame reaches the last column and row.
    EXPECT_EQ(placeholder->Image.pixelColor(319, 199), QColor(235, 215, 163));
    EXPECT_EQ(placeholder->Image.pixelColor(20, 100), QColor(253, 246, 236)) << "the background";

    // Looked at by an independent reader.
    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("placeholder.png"));
    ASSERT_TRUE(placeholder->Image.save(file, "PNG"));
    const auto r = mlrtest::RunProgram(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), file});
    EXPECT_EQ(r.out.trimmed(), QByteArray("PNG 320 200")) << r.err.toStdString();
    // Reads the same pixel as the background check above, this time from the saved file.
    const auto px = mlrtest::RunProgram(QStringLiteral("convert"), {file, QStringLiteral("-format"),
                                                                    QStringLiteral("%[pixel:p{20,100}]"), QStringLiteral("info:")});
    EXPECT_EQ(px.out.trimmed(), QByteArray("srgb(253,246,236)")) << px.err.toStdString();
}

// A report generation in progress that keeps the lines the library writes to its log.
struct ReportRun : IMlrRunningGenerator {
    QStringList log;
    TMlrGeneratorFamily GeneratorFamily() const override { return TMlrGeneratorFamily::Report; }
    QString CurrentBuildId() const override { return {}; }
    QString GetHtmlPieceFromTopicPart(const QString&) const override { return {}; }
    // The prefix keeps warnings and errors apart, so the tests can check how serious a problem was
    // as well as its text.
    void LogContentProblem(const QString& text, bool warning) override { log << (warning ? "W:" : "E:") + text; }
};

// While a report is generated the large placeholder isn't wanted, so a picture that can't be had
// becomes a single pixel and the caller still gets a picture, not null.
TEST_F(LibraryTest, ReportGenerationGetsOnePixelAndAWarningForAMissingLinkedFile)
{
    ReportRun report;
    const QStringList& log = report.log;
    const QString linked = w.AddItem(likPicture, QStringLiteral("Linked"), lisExternalFile);
    w.items->SetItemUrlFile(linked, QStringLiteral("/nowhere/pic.png"));
    const QString url = w.AddItem(likPicture, QStringLiteral("Url"), lisUrl);
    // Declared after the items are set up, so the log holds only what the look-ups below write.
    TMlrRunningGeneratorScope running(report);
    EXPECT_EQ(w.itemsEx->GetItemContentGraphic(linked)->Image.size(), QSize(1, 1));
    EXPECT_EQ(w.itemsEx->GetItemContentGraphic(url)->Image.size(), QSize(1, 1));
    EXPECT_EQ(w.itemsEx->GetItemContentGraphic(QStringLiteral("NOSUCHITEM"))->Image.size(), QSize(1, 1));
    // Three look-ups but one line: only the missing linked file is reported, while the picture
    // given by a web address and the unknown item are replaced silently.
    EXPECT_EQ(log, (QStringList{"W:An error occurred while including external library item \"Linked\". The linked file "
                                "doesn't exist on this system."}));
}

// Both answers are about stored contents, so they need a save before and a connection to the
// server; without a login they come back empty.
TEST_F(LibraryTest, SameContentAndChecksumComeFromTheServer)
{
    const QString a = w.AddItem(likPicture, QStringLiteral("A"));
    const QString b = w.AddItem(likPicture, QStringLiteral("B"));
    const QString c = w.AddItem(likPicture, QStringLiteral("C"));
    for (const QString& id : {a, b, c})
        w.items->SetItemContent(id, "same");
    // Until this point the contents are only pending, and the server couldn't compare them.
    w.projects->SaveProject();
    // The item asked about isn't in its own result, and the third one is left out on request,
    // which leaves just the second.
    const auto same = w.items->GetItemsWithSameContent(a, {c});
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].Id, b);
    // Only the id is filled in; a caller that needs the caption has to look it up.
    EXPECT_TRUE(same[0].Caption.isEmpty());
    EXPECT_EQ(w.items->GetItemContentChecksum(a), Md5("same"));
    // Logins are refused before logging out, so that the connection can't simply be made again by
    // the next call.
    w.login->accept = false;
    w.connection->Logout();
    EXPECT_EQ(w.items->GetItemContentChecksum(a), QString());
    EXPECT_TRUE(w.items->GetItemsWithSameContent(a, {}).empty());
}

// A linked file that exists is loaded even during a report. One that exists but can't be decoded
// is logged as an error, not as a warning like a missing file, and replaced by one pixel.
TEST_F(LibraryTest, ReportGenerationLoadsLinkedPicturesAndTurnsDamagedOnesIntoOnePixel)
{
    ReportRun report;
    const QStringList& log = report.log;
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.png"));
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(good, "PNG"));
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    QByteArray damaged = mlrtest::ReadFile(good).left(60); // a PNG signature and a cut header
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
    f.close();
    const QString a = w.AddItem(likPicture, QStringLiteral("Good"), lisExternalFile);
    w.items->SetItemUrlFile(a, good);
    const QString b = w.AddItem(likPicture, QStringLiteral("Bad"), lisExternalFile);
    w.items->SetItemUrlFile(b, bad);
    TMlrRunningGeneratorScope running(report);
    auto loaded = w.itemsEx->GetItemContentGraphic(a);
    EXPECT_EQ(loaded->GraphicClass, TMlrGraphicClass::PngImage);
    EXPECT_EQ(loaded->Image.size(), QSize(4, 3));
    EXPECT_EQ(w.itemsEx->GetItemContentGraphic(b)->Image.size(), QSize(1, 1));
    // The good picture wrote nothing, so the single line belongs to the damaged one.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("E:An exception occurred: [ EMlrGraphicsException: ")) << log[0].toStdString();
}

// When a temporary file has vanished, there is nothing left to send or to try again. The save goes
// on with the other items, then throws an exception naming the lost one, and drops its entry.
TEST_F(LibraryTest, ALostPendingFileFailsTheSaveOnceAndKeepsTheStoredContent)
{
    const QString a = w.AddItem(likPicture, QStringLiteral("A"));
    const QString b = w.AddItem(likPicture, QStringLiteral("B"));
    w.server->Open().library[a] = "stored";
    ASSERT_TRUE(w.items->SetItemContent(a, "changed"));
    ASSERT_TRUE(w.items->SetItemContent(b, "fine"));
    ASSERT_TRUE(QFile::remove(*w.items->PendingFile(a)));
    // Falling back to the stored content here would hide that the change was lost.
    EXPECT_EQ(w.items->GetItemContent(a).State, TMlrContentState::ReadFailed) << "a missing pending file is no empty content";
    try {
        w.items->_ApplyUpdates();
        // Reached only if nothing was thrown. It marks the test as failed but lets the checks
        // below run.
        ADD_FAILURE() << "the save reported success";
    } catch (const std::exception& e) {
        EXPECT_TRUE(mlr::ExceptionMessage(e).contains(a)) << mlr::ExceptionMessage(e).toStdString();
    }
    EXPECT_EQ(w.server->Open().library[a], QByteArray("stored"));
    // The intact item arrived even though the save as a whole reported a failure.
    EXPECT_EQ(w.server->Open().library[b], QByteArray("fine"));
    // Unlike content the server refused, this entry isn't kept, or each later save would fail on
    // it again.
    EXPECT_FALSE(w.items->HasPendingContent(a));
    EXPECT_NO_THROW(w.items->_ApplyUpdates());
}

// Cancelling goes through the whole list: a file that can't be removed is logged, the other file
// is still deleted, and neither item stays pending.
TEST_F(LibraryTest, CancellingLogsAFileThatCantBeDeletedAndForgetsEverything)
{
    const QString a = w.AddItem(likPicture, QStringLiteral("A"));
    const QString b = w.AddItem(likPicture, QStringLiteral("B"));
    ASSERT_TRUE(w.items->SetItemContent(a, "a"));
    ASSERT_TRUE(w.items->SetItemContent(b, "b"));
    const QString stuck = *w.items->PendingFile(a);
    const QString other = *w.items->PendingFile(b);
    ASSERT_TRUE(QFile::remove(stuck));
    // A folder with something in it takes the file's place, which a file deletion can't remove.
    ASSERT_TRUE(QDir().mkpath(stuck + QStringLiteral("/inside")));
    w.items->_CancelUpdates();
    EXPECT_FALSE(w.items->HasPendingContent(a));
    EXPECT_FALSE(w.items->HasPendingContent(b));
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_TRUE(w.debugLog->errors.join('\n').contains("TMlrLibraryItems._CancelUpdates.Delete"));
    QDir(stuck).removeRecursively();
}

// Setting many variables in one call has to give the same captions and values as setting them
// singly, including when names repeat, differ only in case, are changed by the filter or are
// empty.
TEST(LibraryVariables, ABatchOfOverridesEndsAsTheSameCallsOneByOne)
{
    const std::vector<std::pair<QString, QString>> values{
        {"Edition", "a"}, {"Edition", "b"}, {"edition", "c"}, {"v1.0", "d"}, {"v1.0", "e"},
        {"Edition1", "f"}, {"edition1", "g"}, {"NewItem", "h"}, {"", "i"}, {"", "j"}};
    // Caption and value are joined into one line per variable, so a value that landed on the wrong
    // variable makes the lists differ.
    auto variables = [](LibraryWorld& w) {
        QStringList out;
        for (const TMlrLibraryItemsInfo& v : w.items->GetItemList({likVariable}))
            out << v.Caption + "=" + w.items->GetItemContentAsText(v.Id);
        return out;
    };
    QStringList oneByOne;
    {
        // This world ends with the block: a world publishes its objects in the program's globals,
        // so the first has to be gone before the second is built.
        LibraryWorld w;
        w.OpenWith(NewProjectFile("P1"));
        for (const auto& [name, value] : values)
            w.itemsEx->SetVariableValueByName(name, value);
        oneByOne = variables(w);
    }
    LibraryWorld w;
    w.OpenWith(NewProjectFile("P1"));
    w.itemsEx->SetVariableValuesByName(values);
    EXPECT_EQ(variables(w), oneByOne);
    // Ten values give eight variables: "Edition" is updated once, and "edition" isn't found and
    // becomes "edition1", which the later "edition1" then updates. "Edition1" becomes "Edition11",
    // the two "v1.0" become "v10" and "v101", and "NewItem" and the two empty names make three
    // more.
    EXPECT_EQ(oneByOne.size(), 8);
}

// The captions in use must be kept in step with each rename, deletion and refresh, or a free
// caption would get a number and a taken one would be given out twice.
TEST_F(LibraryTest, UniqueCaptionsFollowRenamesDeletionsAndIdsOfEitherCase)
{
    const QString logo = w.AddItem(likPicture, "Logo");
    EXPECT_EQ(w.cache->GenerateUniqueCaption("logo"), "logo1");
    EXPECT_EQ(w.items->SetItemCaption(logo, "Brand"), "Brand");
    // The rename frees the old caption at once and takes the new one, as the next line shows.
    EXPECT_EQ(w.cache->GenerateUniqueCaption("Logo"), "Logo");
    EXPECT_EQ(w.cache->GenerateUniqueCaption("BRAND"), "BRAND1");
    EXPECT_TRUE(w.items->DeleteItem(logo));
    EXPECT_EQ(w.cache->GenerateUniqueCaption("Brand"), "Brand");

    // Two rows whose ids differ only in the case of A to Z are one item to the cache's
    // look-ups: posting either refreshes both, leaving either out leaves out both.
    mlr::data::MemTable& table = w.Clone("tbl_libraryitems");
    const QString upper = "CASEITEM000000000000000000000000", lower = upper.toLower();
    // The rows are written to the table directly, past the library's methods, so both can have the
    // same caption, which the library itself would have made unique.
    for (const QString& id : {upper, lower}) {
        table.Append();
        table.SetValue("idlibraryitems", id);
        table.SetValue("idparent", RootId);
        table.SetValue("caption", "Twin");
        table.SetValue("kind", likPicture);
        table.Post();
    }
    // Includes both twins; the counts below are compared with it.
    const int count = w.cache->Count();
    EXPECT_EQ(w.cache->GenerateUniqueCaption("Twin"), "Twin1");
    // Naming one id leaves out both rows, otherwise the other twin would still hold the caption
    // and the result would be "Twin1".
    EXPECT_EQ(w.cache->GenerateUniqueCaption("Twin", {upper}), "Twin");
    ASSERT_TRUE(table.Locate("idlibraryitems", upper));
    table.Edit();
    table.SetValue("caption", "Single");
    table.Post();
    // The two entries remain separate, each with its own row's caption, even though either id
    // selects both for refreshing and leaving out.
    EXPECT_EQ(w.cache->GetItemFromCache(lower)->Caption, "Twin");
    EXPECT_EQ(w.cache->GetItemFromCache(upper)->Caption, "Single");
    // The caption belongs to the row with the upper-case id, yet leaving out the lower-case one is
    // enough to free it.
    EXPECT_EQ(w.cache->GenerateUniqueCaption("single", {lower}), "single");
    w.cache->DeleteItems({lower});
    // One id given, two entries gone, and both of their captions are free again.
    EXPECT_EQ(w.cache->Count(), count - 2);
    EXPECT_EQ(w.cache->GenerateUniqueCaption("Twin"), "Twin");
    EXPECT_EQ(w.cache->GenerateUniqueCaption("Single"), "Single");
    // The rows are still in the table, so refreshing one id brings both entries back along with
    // their captions.
    w.cache->InvalidateItems({upper});
    EXPECT_EQ(w.cache->Count(), count);
    EXPECT_EQ(w.cache->GenerateUniqueCaption("Twin"), "Twin1");
    // Clearing drops the captions in use together with the entries: "Twin" counts as free although
    // the row is still in the table.
    w.cache->Clear();
    EXPECT_EQ(w.cache->GenerateUniqueCaption("Twin"), "Twin");
}
