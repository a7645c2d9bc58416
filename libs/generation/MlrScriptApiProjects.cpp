// The content objects' common bases and the open project as scripts see them
// (MlrProjects, MlrProjectsMeta).
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/MlrScriptApiBinder.h"
#include "libs/generation/MlrScriptApiRecords.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"

namespace mlr::scriptapi {

// Registers the base classes that the content objects share, and then the open project with its
// metadata. RegisterFuncBase has to run before RegisterProjects and the other registrations that
// name one of its classes as parent. In the project table, functions that would close, replace,
// save or rewrite the project are wrapped so that they are refused while a generation runs.
// Reading the project and setting its properties is bound without that guard and stays open to
// templates.
void RegisterFuncBase(Library& lib)
{
    // Declared for scripts that name it; the content objects keep their cursor states themselves.
    lib.registerTypes(QStringLiteral(
        "TMlrFuncTableState = record DataTable: Pointer; RecNo: Integer; Filter: string; Filtered: Boolean; "
        "SortDirections: TMlrIntegerArray; SortFieldNames: array of string; end;"));

    using B = TMlrFuncBase;
    // Comes first because both metadata bases below name it as their parent. A base class gets no
    // global object, so scripts meet these members through the classes derived from it.
    ClassInfo* base = RegisterBaseClass(lib, "TMlrFuncBase", "");
    RegisterMembers(lib, base, {
        {"procedure LockState;", Bind(&B::LockState)},
        {"procedure UnlockState;", Bind(&B::UnlockState)},
    });

    using M = TMlrFuncBaseMeta;
    // The form for metadata that belongs to one thing as a whole: its functions take a key and no
    // item id.
    ClassInfo* meta = RegisterBaseClass(lib, "TMlrFuncBaseMeta", "TMlrFuncBase");
    // Default values such as nil and False have to be written in the declaration, because a
    // pointer to a C++ method carries no default arguments. They let a script call
    // GetItemMetaListValue with the key alone.
    RegisterMembers(lib, meta, {
        {"function GetItemMetaBoolValue(const aKey: string; aDefaultValue: Boolean): Boolean;", Bind(&M::GetItemMetaBoolValue)},
        {"function GetItemMetaIntValue(const aKey: string; aDefaultValue: Integer): Integer;", Bind(&M::GetItemMetaIntValue)},
        {"function GetItemMetaListValue(const aKey: string; aDefaultValue: TStrings = nil): TStringList;", Bind(&M::GetItemMetaListValue)},
        {"function GetItemMetaStringValue(const aKey: string; const aDefaultValue: string): string;", Bind(&M::GetItemMetaStringValue)},
        {"procedure SetItemMetaBoolValue(const aKey: string; aValue: Boolean);", Bind(&M::SetItemMetaBoolValue)},
        {"procedure SetItemMetaIntValue(const aKey: string; aValue: Integer);", Bind(&M::SetItemMetaIntValue)},
        {"procedure SetItemMetaListValue(const aKey: string; aListValue: TStrings; strictDelimiter: Boolean = False);", Bind(&M::SetItemMetaListValue)},
        {"procedure SetItemMetaStringValue(const aKey: string; const aValue: string);", Bind(&M::SetItemMetaStringValue)},
    });

    using W = TMlrFuncBaseMetaWithId;
    // Descends from TMlrFuncBase and not from TMlrFuncBaseMeta. The two share function names but
    // differ in their parameters, so neither inherits the other's, and a change to one table
    // usually needs its twin in the other.
    ClassInfo* withId = RegisterBaseClass(lib, "TMlrFuncBaseMetaWithId", "TMlrFuncBase");
    // The item id comes before the key in each function that takes both. All of these are strings,
    // so a script that mixes them up gets no type error. DeleteAllKeysForItemId has no counterpart
    // in the table above.
    RegisterMembers(lib, withId, {
        {"procedure DeleteAllKeysForItemId(const anItemId: string);", Bind(&W::DeleteAllKeysForItemId)},
        {"function GetItemMetaBoolValue(const anItemId: string; const aKey: string; aDefaultValue: Boolean): Boolean;", Bind(&W::GetItemMetaBoolValue)},
        {"function GetItemMetaIntValue(const anItemId: string; const aKey: string; aDefaultValue: Integer): Integer;", Bind(&W::GetItemMetaIntValue)},
        {"function GetItemMetaListValue(const anItemId: string; const aKey: string; aDefaultValue: TStrings = nil): TStringList;", Bind(&W::GetItemMetaListValue)},
        {"function GetItemMetaStringValue(const anItemId: string; const aKey: string; const aDefaultValue: string): string;", Bind(&W::GetItemMetaStringValue)},
        {"procedure SetItemMetaBoolValue(const anItemId: string; const aKey: string; aValue: Boolean);", Bind(&W::SetItemMetaBoolValue)},
        {"procedure SetItemMetaIntValue(const anItemId: string; const aKey: string; aValue: Integer);", Bind(&W::SetItemMetaIntValue)},
        {"procedure SetItemMetaListValue(const anItemId: string; const aKey: string; aListValue: TStrings; strictDelimiter: Boolean = False);", Bind(&W::SetItemMetaListValue)},
        {"procedure SetItemMetaStringValue(const anItemId: string; const aKey: string; const aValue: string);", Bind(&W::SetItemMetaStringValue)},
    });
}

void RegisterProjects(Library& lib)
{
    // None of the functions below takes or returns these two records; registering them makes the
    // type names known to scripts.
    RegisterRecord<TMlrProjectSettings>(lib);
    RegisterRecord<TMlrProjectDateTimeFormat>(lib);

    using P = TMlrProjects;
    ClassInfo* projects = RegisterGlobalClass<P>(lib, "TMlrProjects", "TMlrFuncBase", "MlrProjects", &MlrProjects);
    // The guard is given the function's name as text next to the binding it wraps, so keep that
    // name equal to the one in the declaration. A new function that closes, replaces or rewrites
    // the project needs the same wrapper, since a plain Bind would let a template pull the project
    // away from the run that is using it.
    RegisterMembers(lib, projects, {
        // Life cycle; what would close or replace the open project is refused during a run.
        {"function NewProject(const aProjectName: string): string;", NotDuringGeneration("NewProject", Bind(&P::NewProject))},
        {"function OpenProject(const aProjectName: string; doApplyMigrations: Boolean): string;", NotDuringGeneration("OpenProject", Bind(&P::OpenProject))},
        // A save during a run would store the build's temporary overrides as the project's own.
        {"procedure SaveProject;", NotDuringGeneration("SaveProject", Bind(&P::SaveProject))},
        {"procedure CloseProject;", NotDuringGeneration("CloseProject", Bind(&P::CloseProject))},
        {"function CopyProject(const aNewProjectName: string; OpenNewOne: Boolean): Boolean;",
         [copy = Bind(&P::CopyProject)](HostCall& c) {
             // A copy that stays closed leaves the run alone; one that is opened replaces the project.
             if (c.argBool(1) && GenerationRuns())
                 RaiseNotDuringGeneration(c, "CopyProject");
             // NotDuringGeneration would refuse on the run alone, but here the answer also depends
             // on the second argument, index 1. During a run, CopyProject('B', True) is refused,
             // while CopyProject('B', False) stops at the first half of the condition and copies.
             // No return stands between the refusal and this call, so RaiseNotDuringGeneration
             // itself has to leave the function. The binding is captured by value because the
             // lambda is kept after this registration ends.
             copy.fn(c);
         }},
        {"function MoveProject(const aNewProjectName: string): Boolean;", NotDuringGeneration("MoveProject", Bind(&P::MoveProject))},
        {"function DeleteProject: Boolean;", NotDuringGeneration("DeleteProject", Bind(&P::DeleteProject))},
        // Compacting rewrites the project file under the run that reads it.
        {"function VacuumProject: Boolean;", NotDuringGeneration("VacuumProject", Bind(&P::VacuumProject))},
        // State.
        {"function GetProjectId: string;", Bind(&P::GetProjectId)},
        {"function GetProjectName: string;", Bind(&P::GetProjectName)},
        {"function GetProjectModified: Boolean;", Bind(&P::GetProjectModified)},
        {"procedure SetProjectModified(IsModified: Boolean);", Bind(&P::SetProjectModified)},
        {"function GetProjectNeverSaved: Boolean;", Bind(&P::GetProjectNeverSaved)},
        {"procedure SetProjectNeverSaved(IsProjectNeverSaved: Boolean);", Bind(&P::SetProjectNeverSaved)},
        {"function GetProjectCreating: Boolean;", Bind(&P::GetProjectCreating)},
        {"function GetProjectOpenning: Boolean;", Bind(&P::GetProjectOpenning)},
        {"function GetProjectClosing: Boolean;", Bind(&P::GetProjectClosing)},
        {"function GetProjectBusy: Boolean;", Bind(&P::GetProjectBusy)},
        // Properties.
        {"function GetProjectTitle: string;", Bind(&P::GetProjectTitle)},
        {"procedure SetProjectTitle(const aProjectTitle: string);", Bind(&P::SetProjectTitle)},
        {"function GetProjectAuthor: string;", Bind(&P::GetProjectAuthor)},
        {"procedure SetProjectAuthor(const anAuthor: string);", Bind(&P::SetProjectAuthor)},
        {"function GetProjectSummary: string;", Bind(&P::GetProjectSummary)},
        {"procedure SetProjectSummary(const aSummary: string);", Bind(&P::SetProjectSummary)},
        {"function GetProjectCopyright: string;", Bind(&P::GetProjectCopyright)},
        {"procedure SetProjectCopyright(const aCopyrightValue: string);", Bind(&P::SetProjectCopyright)},
        {"function GetProjectComment: string;", Bind(&P::GetProjectComment)},
        {"procedure SetProjectComment(const aComment: string);", Bind(&P::SetProjectComment)},
        {"function GetProjectVersion: string;", Bind(&P::GetProjectVersion)},
        {"procedure SetProjectVersion(const aProjectVersion: string);", Bind(&P::SetProjectVersion)},
        {"function GetProjectLanguage: Integer;", Bind(&P::GetProjectLanguage)},
        {"procedure SetProjectLanguage(aLanguage: Integer);", Bind(&P::SetProjectLanguage)},
        {"function GetProjectCharset: Integer;", Bind(&P::GetProjectCharset)},
        {"procedure SetProjectCharset(aCharSet: Integer);", Bind(&P::SetProjectCharset)},
        {"function GetProjectDefaultTopic: string;", Bind(&P::GetProjectDefaultTopic)},
        {"procedure SetProjectDefaultTopic(const aDefaultTopic: string);", Bind(&P::SetProjectDefaultTopic)},
        // Derived values for generation and templates.
        {"function GetProjectCharsetAsHtml: string;", Bind(&P::GetProjectCharsetAsHtml)},
        {"function GetProjectLanguageCode: string;", Bind(&P::GetProjectLanguageCode)},
        {"function GetProjectLanguageCodeAsHtml(ShortFormat: Boolean): string;", Bind(&P::GetProjectLanguageCodeAsHtml)},
        {"function GetProjectCssContent: string;", Bind(&P::GetProjectCssContent)},
    });

    // Registered without members of its own: the metadata functions are inherited from
    // TMlrFuncBaseMetaWithId, so scripts pass an item id here too. The parent has to be registered
    // by then, which RegisterFuncBase does.
    RegisterGlobalClass<TMlrProjectsMeta>(lib, "TMlrProjectsMeta", "TMlrFuncBaseMetaWithId", "MlrProjectsMeta", &MlrProjectsMeta);
}

} // namespace mlr::scriptapi
