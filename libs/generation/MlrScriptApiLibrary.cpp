// The project library as scripts see it: MlrLibraryItems, MlrLibraryItemsEx,
// MlrLibraryItemsMeta.
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/MlrScriptApiBinder.h"

#include "libs/content/TMlrLibraryItems.h"
#include "libs/core/MlrGraphic.h"

namespace mlr::scriptapi {

// Publishes the project library to scripts through three global objects: the items and their
// contents, a set of extras that includes pictures, and the metadata of items. Most functions are
// bound directly to C++ methods. The two picture functions are written by hand, because a
// TMlrGraphic has to become a script object on the way out, through NewGraphicValue, and be found
// again on the way in, through GraphicOfValue. RegisterGraphics is called first for that reason:
// it creates the picture classes that those functions and their declarations rely on.
template <>
struct Conv<TMlrLibraryItemsInfo>
    : RecordConv<TMlrLibraryItemsInfo, &TMlrLibraryItemsInfo::Id, &TMlrLibraryItemsInfo::Caption,
                 &TMlrLibraryItemsInfo::Extension, &TMlrLibraryItemsInfo::Kind, &TMlrLibraryItemsInfo::Source> {
    // Kind and Source are declared as Integer, so scripts see bare numbers and no named values.
    // The field order has to match the member pointers above.
    static constexpr const char* kDeclaration =
        "TMlrLibraryItemsInfo = record Id: string; Caption: string; Extension: string; Kind: Integer; Source: Integer; end;";
};

// RegisterFuncBase has to have run on the same library, since the classes here name TMlrFuncBase
// and TMlrFuncBaseMetaWithId as parents.
void RegisterLibraryItems(Library& lib)
{
    RegisterGraphics(lib);
    RegisterRecord<TMlrLibraryItemsInfo>(lib);
    // GetItemList and GetItemsWithSameContent return this type, so it is registered before their
    // declarations.
    lib.registerTypes(QStringLiteral("TMlrLibraryItemsInfoArray = array of TMlrLibraryItemsInfo;"));
    // Pascal numbers these from 0 in the order written, so mlamAdd is 0 and mlamInsert is 4. A
    // value inserted in the middle would shift those after it.
    lib.registerTypes(QStringLiteral("TMlrLibraryItemAttachMode = (mlamAdd, mlamAddFirst, mlamAddChild, mlamAddChildFirst, mlamInsert);"));

    using L = TMlrLibraryItems;
    ClassInfo* items = RegisterGlobalClass<L>(lib, "TMlrLibraryItems", "TMlrFuncBase", "MlrLibraryItems", &MlrLibraryItems);
    // SetItemCaption is declared to return a string, whereas the other setters in this table
    // return a Boolean, so a script can't test its result in the same way.
    RegisterMembers(lib, items, {
        {"function CreateItem: string;", Bind(&L::CreateItem)},
        {"function DeleteItem(const anItemId: string): Boolean;", Bind(&L::DeleteItem)},
        {"function MoveItem(const anItemId: string; const aReferencedItemId: string; oAttachMode: TMlrLibraryItemAttachMode): Boolean;", Bind(&L::MoveItem)},
        {"function GetProjectItem: string;", Bind(&L::GetProjectItem)},
        {"function GetItemByCaption(const aCaption: string): string;", Bind(&L::GetItemByCaption)},
        {"function GetItemCaption(const anItemId: string): string;", Bind(&L::GetItemCaption)},
        {"function GetItemExtension(const anItemId: string): string;", Bind(&L::GetItemExtension)},
        {"function GetItemUrlFile(const anItemId: string): string;", Bind(&L::GetItemUrlFile)},
        {"function GetItemUrlLink(const anItemId: string): string;", Bind(&L::GetItemUrlLink)},
        {"function GetItemParent(const anItemId: string): string;", Bind(&L::GetItemParent)},
        {"function GetItemKind(const anItemId: string): Integer;", Bind(&L::GetItemKind)},
        {"function GetItemSource(const anItemId: string): Integer;", Bind(&L::GetItemSource)},
        {"function SetItemCaption(const anItemId: string; const aCaption: string): string;", Bind(&L::SetItemCaption)},
        {"function SetItemExtension(const anItemId: string; const anExtension: string): Boolean;", Bind(&L::SetItemExtension)},
        {"function SetItemKind(const anItemId: string; aKind: Integer): Boolean;", Bind(&L::SetItemKind)},
        {"function SetItemSource(const anItemId: string; aSource: Integer): Boolean;", Bind(&L::SetItemSource)},
        {"function SetItemUrlFile(const anItemId: string; const anUrlFile: string): Boolean;", Bind(&L::SetItemUrlFile)},
        {"function SetItemUrlLink(const anItemId: string; const anUrlLink: string): Boolean;", Bind(&L::SetItemUrlLink)},
        {"function GetItemUrlFileAbsolute(const anItemId: string): string;", Bind(&L::GetItemUrlFileAbsolute)},
        // An open array of kinds (none: every item).
        {"function GetItemList(aIncludingKinds: array of Integer): TMlrLibraryItemsInfoArray;", Bind(&L::GetItemList)},
        // Contents as strings of bytes.
        {"function GetItemContent(const anItemId: string): string;", Bind(&L::GetItemContent)},
        {"function GetItemContentAsText(const anItemId: string): string;", Bind(&L::GetItemContentAsText)},
        {"function SetItemContent(const anItemId: string; const aContent: string): Boolean;", Bind(&L::SetItemContent)},
        {"function SetItemContentFromFile(const anItemId: string; const aContentFile: string): Boolean;", Bind(&L::SetItemContentFromFile)},
        {"function SetItemContentFromText(const anItemId: string; const aContentText: string): Boolean;", Bind(&L::SetItemContentFromText)},
        {"function GetItemContentChecksum(const anItemId: string): string;", Bind(&L::GetItemContentChecksum)},
        {"function GetItemsWithSameContent(const anItemId: string; aFilteredItems: TStrings): TMlrLibraryItemsInfoArray;", Bind(&L::GetItemsWithSameContent)},
        {"procedure _ApplyUpdates;", Bind(&L::_ApplyUpdates)},
        {"procedure _CancelUpdates;", Bind(&L::_CancelUpdates)},
    });

    using X = TMlrLibraryItemsEx;
    ClassInfo* itemsEx = RegisterGlobalClass<X>(lib, "TMlrLibraryItemsEx", "TMlrFuncBase", "MlrLibraryItemsEx", &MlrLibraryItemsEx);
    // The number that closes each handwritten Binding equals the count of parameters in its
    // declaration: 1 for GetItemContentGraphic and 2 for SetItemContentGraphic. Change it along
    // with the declaration.
    RegisterMembers(lib, itemsEx, {
        {"class function FilterCaptionString(const aCaption: string): string;", Bind(&X::FilterCaptionString)},
        {"procedure SetVariableValueByName(const aVariableName: string; const aVariableValue: string);", Bind(&X::SetVariableValueByName)},
        // A new picture the script frees; nil when the item holds none.
        {"function GetItemContentGraphic(const anItemId: string): TGraphic;", Binding([](HostCall& c) {
             // The host's picture is owned by this pointer and goes away when the call ends. That
             // is fine because NewGraphicValue copies it into the script object.
             std::unique_ptr<TMlrGraphic> graphic = Self<X>(c)->GetItemContentGraphic(c.argStr(0));
             c.result() = graphic ? NewGraphicValue(*graphic) : Value();
         }, 1)},
        {"function SetItemContentGraphic(const anItemId: string; aGraphic: TGraphic): Boolean;", Binding([](HostCall& c) {
             // A nil argument, or an object that is not a picture, arrives at the method as a null
             // pointer. A real picture is lent for the length of the call and still belongs to the
             // script.
             c.result() = Value::fromBool(Self<X>(c)->SetItemContentGraphic(c.argStr(0), GraphicOfValue(c, c.arg(1))));
         }, 2)},
    });

    // No members are registered for this class; its functions come from the parent, where they
    // take the item id as first parameter.
    RegisterGlobalClass<TMlrLibraryItemsMeta>(lib, "TMlrLibraryItemsMeta", "TMlrFuncBaseMetaWithId", "MlrLibraryItemsMeta", &MlrLibraryItemsMeta);
}

} // namespace mlr::scriptapi
