// The topic tree as scripts see it: MlrTopics and, for the topics that take part in the
// running generation, MlrTopicsEx.
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/MlrScriptApiBinder.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/generation/MlrPageNames.h"
#include "libs/generation/TMlrGeneratorBase.h"

namespace mlr::scriptapi {

// Carries one topic's summary to scripts as a plain record. The member list here and the fields in
// kDeclaration stand in the same order, three strings and then three integers, and must be changed
// together.
template <>
struct Conv<TMlrTopicsInfo>
    : RecordConv<TMlrTopicsInfo, &TMlrTopicsInfo::Id, &TMlrTopicsInfo::Caption, &TMlrTopicsInfo::HelpId,
                 &TMlrTopicsInfo::HelpContext, &TMlrTopicsInfo::Kind, &TMlrTopicsInfo::Visibility> {
    // This is the text scripts compile against, so a field renamed here breaks each template that
    // reads it by the old name, even when the C++ member keeps its name.
    static constexpr const char* kDeclaration =
        "TMlrTopicsInfo = record Id: string; Caption: string; HelpId: string; HelpContext: Integer; Kind: Integer; "
        "Visibility: Integer; end;";
};

// Declares the types first and then the two classes whose headers name them. It also leans on
// registrations made earlier by DoRegisterCommon: TMlrIntegerArray, which both index hierarchy
// functions return, the string lists behind the TStrings parameters, and the function base.
// Calling it before those would leave names in the headers unknown.
void RegisterTopics(Library& lib)
{
    // MoveTopic takes this type. A Pascal enumeration counts from zero in the listed order, so
    // mtamAdd is 0, mtamAddChild is 2 and mtamInsert is 4. A new name belongs at the end, because
    // one put in the middle would shift the ordinals after it.
    lib.registerTypes(QStringLiteral("TMlrTopicsAttachMode = (mtamAdd, mtamAddFirst, mtamAddChild, mtamAddChildFirst, mtamInsert);"));
    // Has to come before the array type on the next line, whose element type is this record.
    RegisterRecord<TMlrTopicsInfo>(lib);
    // A named array type is needed because the list functions return it, both the plain ones such
    // as GetTopicList and the generated ones such as GetTopicListGenerated.
    lib.registerTypes(QStringLiteral("TMlrTopicsInfoArray = array of TMlrTopicsInfo;"));

    using T = TMlrTopics;
    // The address of the global pointer is handed over, not the pointer itself. Registration
    // happens once per process, while the object behind MlrTopics may be absent at that time;
    // GetTopicPageName below also allows for it being null.
    ClassInfo* topics = RegisterGlobalClass<T>(lib, "TMlrTopics", "TMlrFuncBase", "MlrTopics", &MlrTopics);
    // Each entry pairs the header a script compiles against with the C++ method that serves it.
    // Names, parameter order and types in a header are therefore a contract with existing
    // templates: renaming GetTopicNextSibbling, for example, would stop those that call it from
    // compiling. Some setters are functions and others procedures, so the header must follow the
    // method: SetTopicHelpId gives a string, SetTopicHelpContext an Integer and SetTopicCaption
    // nothing. DeleteAllTopics is the only entry wrapped in NotDuringGeneration, and the wrapper
    // must stay when its line is edited.
    RegisterMembers(lib, topics, {
        // Structure.
        {"function CreateTopic: string;", Bind(&T::CreateTopic)},
        {"procedure CreateMultipleTopics(aTopicList: TStrings; const aParentTopic: string; aGeneratedIds: TStrings);", Bind(&T::CreateMultipleTopics)},
        {"function DeleteTopic(const aTopicId: string): Boolean;", Bind(&T::DeleteTopic)},
        {"procedure DeleteAllTopics;", NotDuringGeneration("DeleteAllTopics", Bind(&T::DeleteAllTopics))},
        {"function MoveTopic(const aTopicId: string; const aReferencedTopicId: string; oAttachMode: TMlrTopicsAttachMode): Boolean;", Bind(&T::MoveTopic)},
        {"function MoveTopicUp(const aTopicId: string): Boolean;", Bind(&T::MoveTopicUp)},
        {"function MoveTopicDown(const aTopicId: string): Boolean;", Bind(&T::MoveTopicDown)},
        {"function MoveTopicLeft(const aTopicId: string): Boolean;", Bind(&T::MoveTopicLeft)},
        {"function MoveTopicRight(const aTopicId: string): Boolean;", Bind(&T::MoveTopicRight)},
        {"function GetProjectTopic: string;", Bind(&T::GetProjectTopic)},
        {"function GetCurrentTopic: string;", Bind(&T::GetCurrentTopic)},
        {"function SetCurrentTopic(const aTopicId: string): Boolean;", Bind(&T::SetCurrentTopic)},
        {"function GetTopicCount: Integer;", Bind(&T::GetTopicCount)},
        // Navigation.
        {"function GetTopicParent(const aTopicId: string): string;", Bind(&T::GetTopicParent)},
        {"function GetTopicFirst: string;", Bind(&T::GetTopicFirst)},
        {"function GetTopicLast: string;", Bind(&T::GetTopicLast)},
        {"function GetTopicNext(const aTopicId: string): string;", Bind(&T::GetTopicNext)},
        {"function GetTopicPrevious(const aTopicId: string): string;", Bind(&T::GetTopicPrevious)},
        {"function GetTopicNextSibbling(const aTopicId: string): string;", Bind(&T::GetTopicNextSibbling)},
        {"function GetTopicPreviousSibbling(const aTopicId: string): string;", Bind(&T::GetTopicPreviousSibbling)},
        {"function GetTopicDirectChildrenCount(const aParentId: string): Integer;", Bind(&T::GetTopicDirectChildrenCount)},
        {"function GetTopicDirectChildrenList(const aParentId: string): TMlrTopicsInfoArray;", Bind(&T::GetTopicDirectChildrenList)},
        {"function GetTopicList(aIncludingProjectTopic: Boolean): TMlrTopicsInfoArray;", Bind(&T::GetTopicList)},
        {"function GetTopicListWithCaption(const aCaption: string; isPartialCaption: Boolean): TMlrTopicsInfoArray;", Bind(&T::GetTopicListWithCaption)},
        {"function GetTopicLevel(const aTopicId: string): Integer;", Bind(&T::GetTopicLevel)},
        {"function GetTopicIndex(const aTopicId: string; isZeroBased: Boolean): Integer;", Bind(&T::GetTopicIndex)},
        {"function GetTopicIndexHierarchy(const aTopicId: string; isZeroBased: Boolean): TMlrIntegerArray;", Bind(&T::GetTopicIndexHierarchy)},
        // Properties.
        {"function GetTopicCaption(const aTopicId: string): string;", Bind(&T::GetTopicCaption)},
        {"procedure SetTopicCaption(const aTopicId: string; const sNewCaption: string);", Bind(&T::SetTopicCaption)},
        {"function GetTopicKind(const aTopicId: string): Integer;", Bind(&T::GetTopicKind)},
        {"function SetTopicKind(const aTopicId: string; aNewKind: Integer): Integer;", Bind(&T::SetTopicKind)},
        {"function GetTopicOrder(const aTopicId: string): Integer;", Bind(&T::GetTopicOrder)},
        {"function GetTopicUrlLink(const aTopicId: string): string;", Bind(&T::GetTopicUrlLink)},
        {"procedure SetTopicUrlLink(const aTopicId: string; const anUrlLink: string);", Bind(&T::SetTopicUrlLink)},
        {"function GetTopicUrlFile(const aTopicId: string): string;", Bind(&T::GetTopicUrlFile)},
        {"procedure SetTopicUrlFile(const aTopicId: string; const anUrlFile: string);", Bind(&T::SetTopicUrlFile)},
        {"function GetTopicHeaderKind(const aTopicId: string): Integer;", Bind(&T::GetTopicHeaderKind)},
        {"procedure SetTopicHeaderKind(const aTopicId: string; anHeaderKind: Integer);", Bind(&T::SetTopicHeaderKind)},
        {"function GetTopicHeaderText(const aTopicId: string): string;", Bind(&T::GetTopicHeaderText)},
        {"function SetTopicHeaderText(const aTopicId: string; const anHeaderText: string): string;", Bind(&T::SetTopicHeaderText)},
        {"function GetTopicFooterKind(const aTopicId: string): Integer;", Bind(&T::GetTopicFooterKind)},
        {"procedure SetTopicFooterKind(const aTopicId: string; aFooterKind: Integer);", Bind(&T::SetTopicFooterKind)},
        {"function GetTopicFooterText(const aTopicId: string): string;", Bind(&T::GetTopicFooterText)},
        {"function SetTopicFooterText(const aTopicId: string; const aFooterText: string): string;", Bind(&T::SetTopicFooterText)},
        {"function GetTopicHelpId(const aTopicId: string): string;", Bind(&T::GetTopicHelpId)},
        {"function SetTopicHelpId(const aTopicId: string; const aHelpId: string): string;", Bind(&T::SetTopicHelpId)},
        // The name of the topic's page in the running build (without extension): what links
        // to it use; outside a run, the help id made safe.
        {"function GetTopicPageName(const aTopicId: string): string;", [](script::HostCall& c) {
             // This entry is a lambda and not a Bind because its answer comes from one of two
             // sources, the generator or the topic tree, and no single TMlrTopics method covers
             // both. The id is read once and serves either branch.
             const QString topic = c.argStr(0);
             // Asked anew on every call, never at registration, since the routine stays registered
             // while generators come and go. The same script line can thus give a build's page
             // name in one call and the help id form in a later one.
             TMlrGeneratorBase* generator = TMlrGeneratorBase::CurrentGenerator();
             // The running generator has the first say, because links must carry the name that its
             // build gives the page. Without a generator the path is topic id, then
             // GetTopicHelpId, then SafePageName. Without a topic tree either, SafePageName
             // receives a null string, so the null global is never dereferenced.
             c.result().s = generator ? generator->TopicPageName(topic) : SafePageName(MlrTopics ? MlrTopics->GetTopicHelpId(topic) : QString());
         }},
        {"function GetTopicHelpContext(const aTopicId: string): Integer;", Bind(&T::GetTopicHelpContext)},
        {"function SetTopicHelpContext(const aTopicId: string; aHelpContext: Integer): Integer;", Bind(&T::SetTopicHelpContext)},
        {"function GetTopicIconIndex(const aTopicId: string): Integer;", Bind(&T::GetTopicIconIndex)},
        {"procedure SetTopicIconIndex(const aTopicId: string; nIconIndex: Integer);", Bind(&T::SetTopicIconIndex)},
        {"function GetTopicVisibility(const aTopicId: string): Integer;", Bind(&T::GetTopicVisibility)},
        {"procedure SetTopicVisibility(const aTopicId: string; aVisibility: Integer);", Bind(&T::SetTopicVisibility)},
        {"function GetTopicCreationDateTime(const aTopicId: string): TDateTime;", Bind(&T::GetTopicCreationDateTime)},
        {"function GetTopicModificationDateTime(const aTopicId: string): TDateTime;", Bind(&T::GetTopicModificationDateTime)},
        {"function GetTopicHeaderTextCalculated(const aTopicId: string): string;", Bind(&T::GetTopicHeaderTextCalculated)},
        {"function GetTopicFooterTextCalculated(const aTopicId: string): string;", Bind(&T::GetTopicFooterTextCalculated)},
        // Unique values, the listed topics left out.
        {"function GenerateUniqueHelpId(const aBaseHelpId: string; aFilteredTopics: TStrings): string;", Bind(&T::GenerateUniqueHelpId)},
        {"function GenerateUniqueHelpContext(aBaseHelpContext: Integer; aFilteredTopics: TStrings): Integer;", Bind(&T::GenerateUniqueHelpContext)},
        // Contents: the rich-text native stream as a string of bytes.
        {"function GetTopicContent(const aTopicId: string): string;", Bind(&T::GetTopicContent)},
        {"procedure SetTopicContent(const aTopicId: string; const aContentStream: string);", Bind(&T::SetTopicContent)},
        {"function GetTopicContentAsHtml(const aTopicId: string): string;", Bind(&T::GetTopicContentAsHtml)},
        // The clipboard: a subtree with its contents.
        {"procedure CopyTopicToClipboard(const aTopicId: string; isCut: Boolean);", Bind(&T::CopyTopicToClipboard)},
        {"procedure PasteTopicFromClipboard(const aParentId: string);", Bind(&T::PasteTopicFromClipboard)},
    });

    using X = TMlrTopicsEx;
    // To scripts this is a separate class with its own global, declared on TMlrFuncBase and not on
    // TMlrTopics. A template therefore reaches the generated variants through MlrTopicsEx and the
    // plain calls through MlrTopics. Here too the global's address is passed, so the object can be
    // set after registration.
    ClassInfo* topicsEx = RegisterGlobalClass<X>(lib, "TMlrTopicsEx", "TMlrFuncBase", "MlrTopicsEx", &MlrTopicsEx);
    // Most names here mirror a TMlrTopics routine with Generated added, and take
    // doExcludeHiddenInToc as an extra argument. Its place varies: GetTopicIndexGenerated has it
    // last, after isZeroBased, but GetTopicListGenerated has it first, before
    // aIncludingProjectTopic. Since both neighbours are Boolean, swapped arguments still compile,
    // so a header has to keep exactly the order of its C++ method.
    RegisterMembers(lib, topicsEx, {
        {"function FindTopicWithHelpId(const aHelpId: string): string;", Bind(&X::FindTopicWithHelpId)},
        {"procedure SynchronizeAllHelpIds;", Bind(&X::SynchronizeAllHelpIds)},
        {"function GetTopicIsGenerated(const aTopicId: string; doExcludeHiddenInToc: Boolean; doCheckParentVisibilityToo: Boolean): Boolean;", Bind(&X::GetTopicIsGenerated)},
        {"function GetTopicDirectChildrenListGenerated(const aParentId: string; doExcludeHiddenInToc: Boolean): TMlrTopicsInfoArray;", Bind(&X::GetTopicDirectChildrenListGenerated)},
        {"function GetTopicDirectChildrenCountGenerated(const aParentId: string; doExcludeHiddenInToc: Boolean): Integer;", Bind(&X::GetTopicDirectChildrenCountGenerated)},
        {"function GetTopicIndexGenerated(const aTopicId: string; isZeroBased: Boolean; doExcludeHiddenInToc: Boolean): Integer;", Bind(&X::GetTopicIndexGenerated)},
        {"function GetTopicIndexHierarchyGenerated(const aTopicId: string; isZeroBased: Boolean; doExcludeHiddenInToc: Boolean): TMlrIntegerArray;", Bind(&X::GetTopicIndexHierarchyGenerated)},
        {"function GetTopicListGenerated(doExcludeHiddenInToc: Boolean; aIncludingProjectTopic: Boolean): TMlrTopicsInfoArray;", Bind(&X::GetTopicListGenerated)},
        {"function GetTopicNextGenerated(const aTopicId: string; doExcludeHiddenInToc: Boolean): string;", Bind(&X::GetTopicNextGenerated)},
        {"function GetTopicNextSibblingGenerated(const aTopicId: string; doExcludeHiddenInToc: Boolean): string;", Bind(&X::GetTopicNextSibblingGenerated)},
        {"function GetTopicPreviousGenerated(const aTopicId: string; doExcludeHiddenInToc: Boolean): string;", Bind(&X::GetTopicPreviousGenerated)},
        {"function GetTopicPreviousSibblingGenerated(const aTopicId: string; doExcludeHiddenInToc: Boolean): string;", Bind(&X::GetTopicPreviousSibblingGenerated)},
    });
}

} // namespace mlr::scriptapi
