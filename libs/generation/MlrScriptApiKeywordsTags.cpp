// Keywords and tags as scripts see them: MlrKeywords, MlrTopicsKeywords, MlrTags,
// MlrTopicsTags.
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/MlrScriptApiBinder.h"

#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTags.h"

namespace mlr::scriptapi {

// Publishes four host objects to scripts: keywords, tags, and the links of each to topics. For
// each one, RegisterGlobalClass declares the script class with its parent and its global name, and
// RegisterMembers then attaches a table that pairs Pascal declarations with bound C++ methods. No
// work on keywords or tags is done here; calls go straight to the bound methods. The types used in
// the declarations are registered first, and the parent TMlrFuncBase, which RegisterFuncBase
// provides, has to be known to the library as well.
template <>
struct Conv<TMlrKeywordsInfo> : RecordConv<TMlrKeywordsInfo, &TMlrKeywordsInfo::Id, &TMlrKeywordsInfo::Caption, &TMlrKeywordsInfo::ParentId> {
    // The fields stand in the order of the member pointers above, which is what matches them up.
    // As Id and ParentId travel together, a script can rebuild the tree from a flat array of these
    // records.
    static constexpr const char* kDeclaration = "TMlrKeywordsInfo = record Id: string; Caption: string; ParentId: string; end;";
};

void RegisterKeywordsAndTags(Library& lib)
{
    RegisterRecord<TMlrKeywordsInfo>(lib);
    // The array needs a name of its own because GetKeywordDirectChildrenList and GetKeywordList
    // declare it as their result type. It comes after the record, which it refers to.
    lib.registerTypes(QStringLiteral("TMlrKeywordsInfoArray = array of TMlrKeywordsInfo;"));
    // Keyword siblings are sorted by caption: an attach mode only picks the parent.
    lib.registerTypes(QStringLiteral("TMlrKeywordsAttachMode = (mkamAdd, mkamAddFirst, mkamAddChild, mkamAddChildFirst, mkamInsert);"));

    using K = TMlrKeywords;
    // Naming TMlrFuncBase as parent gives the object LockState and UnlockState without rows for
    // them here. The same holds for the three classes registered below.
    ClassInfo* keywords = RegisterGlobalClass<K>(lib, "TMlrKeywords", "TMlrFuncBase", "MlrKeywords", &MlrKeywords);
    // The declarations are plain text to the C++ compiler, so it can't compare them with the
    // methods beside them. Keep the parameter order the same by hand: GetKeywordByCaption takes
    // the caption and then the parent id, both strings, and a swap would not show as a type error.
    // The names are what scripts call, so the spelling "Sibbling" has to stay for scripts that use
    // it.
    RegisterMembers(lib, keywords, {
        {"function CreateKeyword: string;", Bind(&K::CreateKeyword)},
        {"function DeleteKeyword(const aKeywordId: string): Boolean;", Bind(&K::DeleteKeyword)},
        {"procedure DeleteAllKeywords;", Bind(&K::DeleteAllKeywords)},
        {"function SetKeywordCaption(const aKeywordId: string; const sNewCaption: string): string;", Bind(&K::SetKeywordCaption)},
        {"function GetKeywordCaption(const aKeywordId: string): string;", Bind(&K::GetKeywordCaption)},
        {"function GetKeywordByCaption(const aCaption: string; const aParentId: string): string;", Bind(&K::GetKeywordByCaption)},
        {"function GenerateUniqueCaption(const aBaseCaption: string; const aParentId: string; aFilteredItems: TStrings): string;", Bind(&K::GenerateUniqueCaption)},
        {"function MoveKeyword(const aKeywordId: string; const aReferencedKeywordId: string; oAttachMode: TMlrKeywordsAttachMode): Boolean;", Bind(&K::MoveKeyword)},
        {"function MoveKeywordLeft(const aKeywordId: string): Boolean;", Bind(&K::MoveKeywordLeft)},
        {"function MoveKeywordRight(const aKeywordId: string): Boolean;", Bind(&K::MoveKeywordRight)},
        {"function GetProjectKeyword: string;", Bind(&K::GetProjectKeyword)},
        {"function GetKeywordParent(const aKeywordId: string): string;", Bind(&K::GetKeywordParent)},
        {"function GetKeywordLevel(const aKeywordId: string): Integer;", Bind(&K::GetKeywordLevel)},
        {"function GetKeywordDirectChildrenCount(const aKeywordId: string): Integer;", Bind(&K::GetKeywordDirectChildrenCount)},
        {"function GetKeywordDirectChildrenList(const aParentId: string): TMlrKeywordsInfoArray;", Bind(&K::GetKeywordDirectChildrenList)},
        {"function GetKeywordNext(const aKeywordId: string): string;", Bind(&K::GetKeywordNext)},
        {"function GetKeywordNextSibbling(const aKeywordId: string): string;", Bind(&K::GetKeywordNextSibbling)},
        {"function GetKeywordPreviousSibbling(const aKeywordId: string): string;", Bind(&K::GetKeywordPreviousSibbling)},
        {"function GetKeywordList(aIncludingProjectKeyword: Boolean): TMlrKeywordsInfoArray;", Bind(&K::GetKeywordList)},
    });

    using TK = TMlrTopicsKeywords;
    // Links are handled by an object separate from the keywords themselves, with its own global
    // name in scripts.
    ClassInfo* topicsKeywords = RegisterGlobalClass<TK>(lib, "TMlrTopicsKeywords", "TMlrFuncBase", "MlrTopicsKeywords", &MlrTopicsKeywords);
    // Wherever a function takes both ids, the topic comes first. Both are strings, so a script
    // that swaps them gets no type error. The two list functions cover the two directions: from a
    // topic to its keywords, and from a keyword to its topics.
    RegisterMembers(lib, topicsKeywords, {
        {"function AreTopicAndKeywordAssociated(const aTopicId: string; const aKeywordId: string): Boolean;", Bind(&TK::AreTopicAndKeywordAssociated)},
        {"function AssociateTopicWithKeyword(const aTopicId: string; const aKeywordId: string): Boolean;", Bind(&TK::AssociateTopicWithKeyword)},
        {"function DissociateTopicFromKeyword(const aTopicId: string; const aKeywordId: string): Boolean;", Bind(&TK::DissociateTopicFromKeyword)},
        {"function GetKeywordsAssociatedWithTopic(const aTopicId: string): TStringList;", Bind(&TK::GetKeywordsAssociatedWithTopic)},
        {"function GetTopicsAssociatedWithKeyword(const aKeywordId: string): TStringList;", Bind(&TK::GetTopicsAssociatedWithKeyword)},
    });

    using G = TMlrTags;
    // Tags are addressed by name, where keywords are addressed by id, so no function here turns a
    // name into an id.
    ClassInfo* tags = RegisterGlobalClass<G>(lib, "TMlrTags", "TMlrFuncBase", "MlrTags", &MlrTags);
    // Pascal lets a script call a class function on the class itself as well as on an object, and
    // the two rows about system tags are declared that way. Deletion is offered under names for
    // custom tags alone; how a system tag's name is treated there is up to the bound method.
    RegisterMembers(lib, tags, {
        {"function CreateTag(const aTagName: string): string;", Bind(&G::CreateTag)},
        {"procedure DeleteCustomTag(const aTagName: string);", Bind(&G::DeleteCustomTag)},
        {"procedure DeleteAllCustomTags;", Bind(&G::DeleteAllCustomTags)},
        {"function GetTagCount(doIncludeSystemTags: Boolean): Integer;", Bind(&G::GetTagCount)},
        {"function GetTagListAll: TStringList;", Bind(&G::GetTagListAll)},
        {"function GetTagListCustom: TStringList;", Bind(&G::GetTagListCustom)},
        {"class function GetTagListSystem: TStringList;", Bind(&G::GetTagListSystem)},
        {"class function IsSystemTag(const aTagName: string): Boolean;", Bind(&G::IsSystemTag)},
    });

    using TT = TMlrTopicsTags;
    ClassInfo* topicsTags = RegisterGlobalClass<TT>(lib, "TMlrTopicsTags", "TMlrFuncBase", "MlrTopicsTags", &MlrTopicsTags);
    // The order is again topic first, then tag, but the second value is a name and not an id. The
    // two DissociateAll procedures have no counterpart in the keyword table, and being procedures
    // they return nothing to the script.
    RegisterMembers(lib, topicsTags, {
        {"function AreTopicAndTagAssociated(const aTopicId: string; const aTagName: string): Boolean;", Bind(&TT::AreTopicAndTagAssociated)},
        {"function AssociateTopicWithTag(const aTopicId: string; const aTagName: string): Boolean;", Bind(&TT::AssociateTopicWithTag)},
        {"function DissociateTopicFromTag(const aTopicId: string; const aTagName: string): Boolean;", Bind(&TT::DissociateTopicFromTag)},
        {"procedure DissociateAllForTopic(const aTopicId: string);", Bind(&TT::DissociateAllForTopic)},
        {"procedure DissociateAllForTag(const aTagName: string);", Bind(&TT::DissociateAllForTag)},
        {"function GetTagsAssociatedWithTopic(const aTopicId: string): TStringList;", Bind(&TT::GetTagsAssociatedWithTopic)},
        {"function GetTopicsAssociatedWithTag(const aTagName: string): TStringList;", Bind(&TT::GetTopicsAssociatedWithTag)},
    });
}

} // namespace mlr::scriptapi
