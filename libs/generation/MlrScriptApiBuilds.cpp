// Builds as scripts see them: MlrBuilds, MlrBuildsEx, the per-build store MlrBuildsMeta /
// MlrBuildsMetaEx, and the tags of builds MlrBuildsTags / MlrBuildsTagsEx.
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/MlrScriptApiBinder.h"
#include "libs/generation/MlrScriptApiRecords.h"

#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrTags.h"

namespace mlr::scriptapi {

// Maps fields by position: the third pointer here and the third field in kDeclaration are both
// Name. A new field goes into both lists at the same place, since RegisterRecord compares just
// their lengths, seven each. A script value with another number of items converts to a default
// TMlrBuildInfo.
template <>
struct Conv<TMlrBuildInfo>
    : RecordConv<TMlrBuildInfo, &TMlrBuildInfo::Id, &TMlrBuildInfo::Kind, &TMlrBuildInfo::Name, &TMlrBuildInfo::Enabled,
                 &TMlrBuildInfo::Order, &TMlrBuildInfo::Output, &TMlrBuildInfo::Template> {
    static constexpr const char* kDeclaration =
        "TMlrBuildInfo = record Id: string; Kind: string; Name: string; Enabled: Boolean; Order: Integer; "
        "Output: string; Template: string; end;";
};
// Makes builds, their metadata and their tags reachable for scripts, registering a parent before
// its descendant. The classes TMlrFuncBase and TMlrFuncBaseMetaWithId and the project settings and
// date format records are named here but have to be registered separately.
void RegisterBuilds(Library& lib)
{
    RegisterRecord<TMlrBuildInfo>(lib);
    // Comes after the record it is made of and before GetBuildList, whose header names it. Two
    // builds reach the script as an array of two items, themselves arrays of seven field values.
    lib.registerTypes(QStringLiteral("TMlrBuildInfoArray = array of TMlrBuildInfo;"));

    using B = TMlrBuilds;
    // Takes the address of the global pointer, not its value, so registration works while
    // MlrBuilds is still null. Until it is set, the script variable reads as an empty value and a
    // bound method called on the handle raises.
    ClassInfo* builds = RegisterGlobalClass<B>(lib, "TMlrBuilds", "TMlrFuncBase", "MlrBuilds", &MlrBuilds);
    // RegisterMembers compares parameter counts: SetBuildEnabled has two on both sides, and a
    // third added to one side alone would make registration throw. Types are not compared, so a
    // change of type has to be made in the header and in C++ together.
    RegisterMembers(lib, builds, {
        {"function CreateBuild: string;", Bind(&B::CreateBuild)},
        {"procedure DeleteBuild(const aBuildId: string);", Bind(&B::DeleteBuild)},
        {"procedure DeleteAllBuilds;", Bind(&B::DeleteAllBuilds)},
        {"function GetBuildEnabled(const aBuildId: string): Boolean;", Bind(&B::GetBuildEnabled)},
        {"function GetBuildKind(const aBuildId: string): string;", Bind(&B::GetBuildKind)},
        {"function GetBuildName(const aBuildId: string): string;", Bind(&B::GetBuildName)},
        {"function GetBuildOutput(const aBuildId: string): string;", Bind(&B::GetBuildOutput)},
        {"function GetBuildTemplate(const aBuildId: string): string;", Bind(&B::GetBuildTemplate)},
        {"function GetBuildOrder(const aBuildId: string): Integer;", Bind(&B::GetBuildOrder)},
        {"procedure SetBuildEnabled(const aBuildId: string; aIsEnabled: Boolean);", Bind(&B::SetBuildEnabled)},
        {"procedure SetBuildKind(const aBuildId: string; const aBuildKind: string);", Bind(&B::SetBuildKind)},
        {"procedure SetBuildName(const aBuildId: string; const aName: string);", Bind(&B::SetBuildName)},
        {"procedure SetBuildOutput(const aBuildId: string; const aOutput: string);", Bind(&B::SetBuildOutput)},
        {"procedure SetBuildTemplate(const aBuildId: string; const aTemplateName: string);", Bind(&B::SetBuildTemplate)},
        {"function GetBuildList: TMlrBuildInfoArray;", Bind(&B::GetBuildList)},
        {"function GetBuildFirst: string;", Bind(&B::GetBuildFirst)},
        {"function GetBuildLast: string;", Bind(&B::GetBuildLast)},
        {"function GetBuildNext(const aBuildId: string): string;", Bind(&B::GetBuildNext)},
        {"function GetBuildPrevious(const aBuildId: string): string;", Bind(&B::GetBuildPrevious)},
        {"function GetBuildFirstOfKind(const aBuildKind: string): string;", Bind(&B::GetBuildFirstOfKind)},
        {"function GetBuildWithName(const aBuildName: string): string;", Bind(&B::GetBuildWithName)},
        {"procedure MoveBuildAfter(const aBuildId: string; const aAfterBuildId: string);", Bind(&B::MoveBuildAfter)},
        {"procedure MoveBuildBefore(const aBuildId: string; const aBeforeBuildId: string);", Bind(&B::MoveBuildBefore)},
        {"procedure MoveBuildFirst(const aBuildId: string);", Bind(&B::MoveBuildFirst)},
        {"procedure MoveBuildLast(const aBuildId: string);", Bind(&B::MoveBuildLast)},
    });

    using X = TMlrBuildsEx;
    // For a method inherited from TMlrBuilds, Self casts the object behind this handle down to
    // TMlrBuilds. The C++ classes must therefore derive in the same way as the Pascal ones;
    // otherwise the cast gives null and the call raises.
    ClassInfo* buildsEx = RegisterGlobalClass<X>(lib, "TMlrBuildsEx", "TMlrBuilds", "MlrBuildsEx", &MlrBuildsEx);
    RegisterMembers(lib, buildsEx, {
        {"function GetBuildByName(const aBuildName: string): string;", Bind(&X::GetBuildByName)},
        {"function GetBuildListFilteredByName(aOnlyBuildsNamed: TStrings; aExceptBuildsNamed: TStrings): TMlrBuildInfoArray;", Bind(&X::GetBuildListFilteredByName)},
        {"function GetBuildTemplateOrDefault(const aBuildId: string): string;", Bind(&X::GetBuildTemplateOrDefault)},
        {"function GetValidBuildOutput(const aBuildId: string; const aBuildOutput: string): string;", Bind(&X::GetValidBuildOutput)},
    });

    // Gets no members here beyond Create, so scripts use what its parent declares. It still has to
    // be registered, and before TMlrBuildsMetaEx, which names it as parent.
    RegisterGlobalClass<TMlrBuildsMeta>(lib, "TMlrBuildsMeta", "TMlrFuncBaseMetaWithId", "MlrBuildsMeta", &MlrBuildsMeta);

    using M = TMlrBuildsMetaEx;
    ClassInfo* metaEx = RegisterGlobalClass<M>(lib, "TMlrBuildsMetaEx", "TMlrBuildsMeta", "MlrBuildsMetaEx", &MlrBuildsMetaEx);
    // Records are converted by value: editing the result of GetProjectSettingsOverrides changes
    // nothing in the program until the script passes it to SetProjectSettingsOverrides. The date
    // format setter is called SetProjectDateTimeOverrides, without the "Format" its getter and
    // reset carry.
    RegisterMembers(lib, metaEx, {
        {"function GetChmButtonVisibilityHex(const aBuildId: string): string;", Bind(&M::GetChmButtonVisibilityHex)},
        {"function GetChmNavigationPaneStyleHex(const aBuildId: string): string;", Bind(&M::GetChmNavigationPaneStyleHex)},
        {"function GetProjectSettingsOverrides(const aBuildId: string; doIncludeDefaultProjectSettings: Boolean): TMlrProjectSettings;", Bind(&M::GetProjectSettingsOverrides)},
        {"procedure SetProjectSettingsOverrides(const aBuildId: string; const aProjectSettings: TMlrProjectSettings);", Bind(&M::SetProjectSettingsOverrides)},
        {"procedure ResetProjectSettingsOverrides(const aBuildId: string);", Bind(&M::ResetProjectSettingsOverrides)},
        {"function GetProjectDateTimeFormatOverrides(const aBuildId: string; doIncludeDefaultProjectFormat: Boolean): TMlrProjectDateTimeFormat;", Bind(&M::GetProjectDateTimeFormatOverrides)},
        {"procedure SetProjectDateTimeOverrides(const aBuildId: string; const aDateTimeFormat: TMlrProjectDateTimeFormat);", Bind(&M::SetProjectDateTimeOverrides)},
        {"procedure ResetProjectDateTimeFormatOverrides(const aBuildId: string);", Bind(&M::ResetProjectDateTimeFormatOverrides)},
    });

    using T = TMlrBuildsTags;
    ClassInfo* tags = RegisterGlobalClass<T>(lib, "TMlrBuildsTags", "TMlrFuncBase", "MlrBuildsTags", &MlrBuildsTags);
    // The two list functions give a new TStringList per call, filled through Create and Add, so
    // changing it leaves the associations alone. PrepareStringLists must have run before a script
    // calls them.
    RegisterMembers(lib, tags, {
        {"function AreBuildAndTagAssociated(const aBuildId: string; const aTagName: string): Boolean;", Bind(&T::AreBuildAndTagAssociated)},
        {"function AssociateBuildWithTag(const aBuildId: string; const aTagName: string): Boolean;", Bind(&T::AssociateBuildWithTag)},
        {"function DissociateBuildFromTag(const aBuildId: string; const aTagName: string): Boolean;", Bind(&T::DissociateBuildFromTag)},
        {"procedure DissociateAllForBuild(const aBuildId: string);", Bind(&T::DissociateAllForBuild)},
        {"procedure DissociateAllForTag(const aTagName: string);", Bind(&T::DissociateAllForTag)},
        {"function GetTagsAssociatedWithBuild(const aBuildId: string): TStringList;", Bind(&T::GetTagsAssociatedWithBuild)},
        {"function GetBuildsAssociatedWithTag(const aTagName: string): TStringList;", Bind(&T::GetBuildsAssociatedWithTag)},
    });

    // Condition lists belong to the caller; a nil list is left alone.
    using E = TMlrBuildsTagsEx;
    // The handle and Self both work out RootOf<E>, so the lookup finds the object whether or not E
    // derives from TMlrFuncBase.
    ClassInfo* tagsEx = RegisterGlobalClass<E>(lib, "TMlrBuildsTagsEx", "", "MlrBuildsTagsEx", &MlrBuildsTagsEx);
    // The C++ side works on a copy of the items. With three conditions, ConditionInvert gets three
    // strings, and afterwards the script's own list object is cleared and refilled from the copy.
    // ConditionRemove's Boolean is stored before that write-back.
    RegisterMembers(lib, tagsEx, {
        {"procedure ConditionAdd(const aCondition: string; var aConditionList: TStringList);", Bind(&E::ConditionAdd)},
        {"function ConditionRemove(const aCondition: string; var aConditionList: TStringList): Boolean;", Bind(&E::ConditionRemove)},
        {"procedure ConditionInvert(var aConditionList: TStringList);", Bind(&E::ConditionInvert)},
        {"procedure ConditionReset(var aConditionList: TStringList);", Bind(&E::ConditionReset)},
        {"function IsTopicIncludedInBuild(const aTopicId: string; const aBuildId: string): Boolean;", Bind(&E::IsTopicIncludedInBuild)},
    });
}

} // namespace mlr::scriptapi
