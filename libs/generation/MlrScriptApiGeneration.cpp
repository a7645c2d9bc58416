// The generation context of a run as scripts see it (MlrGeneratorInfo).
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/MlrScriptApiBinder.h"

#include "libs/content/TMlrGeneratorInfo.h"

namespace mlr::scriptapi {

// Gives scripts access to the context of a generation run: two record conversions, one script
// class with its members, and a function that wraps a live context in a script value.
// RegisterGeneratorInfo has to run before GeneratorInfoValue can yield an object, because the
// class it registers is kept in a file-wide pointer that the wrapper reads. An instance reaches a
// script either through the class factory, as an owned handle, or through GeneratorInfoValue, as a
// borrowed handle around the host's own context. The same member table serves both.
template <>
struct Conv<TMlrTemplateVariableInfo>
    : RecordConv<TMlrTemplateVariableInfo, &TMlrTemplateVariableInfo::id, &TMlrTemplateVariableInfo::name,
                 &TMlrTemplateVariableInfo::name_de, &TMlrTemplateVariableInfo::name_fr, &TMlrTemplateVariableInfo::kind,
                 &TMlrTemplateVariableInfo::default_, &TMlrTemplateVariableInfo::values, &TMlrTemplateVariableInfo::description,
                 &TMlrTemplateVariableInfo::description_de, &TMlrTemplateVariableInfo::description_fr,
                 &TMlrTemplateVariableInfo::extra> {
    // The member pointers given to RecordConv carry no script names, so position ties them to the
    // fields declared here. Add, remove or move a field in both lists together. The C++ member is
    // spelled default_ because default is a C++ keyword.
    static constexpr const char* kDeclaration =
        "TMlrTemplateVariableInfo = record id: string; name: string; name_de: string; name_fr: string; kind: string; "
        "default: string; values: string; description: string; description_de: string; description_fr: string; "
        "extra: string; end;";
};

template <>
struct Conv<TMlrTemplateInfo>
    : RecordConv<TMlrTemplateInfo, &TMlrTemplateInfo::category, &TMlrTemplateInfo::name, &TMlrTemplateInfo::folder,
                 &TMlrTemplateInfo::kind, &TMlrTemplateInfo::extension, &TMlrTemplateInfo::inherits,
                 &TMlrTemplateInfo::standard, &TMlrTemplateInfo::variables> {
    // The last field uses the array type by name, so that name must already be registered when
    // this declaration is read.
    static constexpr const char* kDeclaration =
        "TMlrTemplateInfo = record category: string; name: string; folder: string; kind: string; extension: string; "
        "inherits: string; standard: Boolean; variables: TMlrTemplateVariableInfoArray; end;";
};

namespace {
// Null until RegisterGeneratorInfo has run; a later registration overwrites it, so new values then
// belong to the class registered last.
ClassInfo* gGeneratorInfoClass = nullptr;
}

ClassInfo* RegisterGeneratorInfo(Library& lib)
{
    using G = TMlrGeneratorInfo;
    RegisterRecord<TMlrTemplateVariableInfo>(lib);
    // The order goes from the inside out: the variable record, the array of it, then the template
    // record that has a field of that array type.
    lib.registerTypes(QStringLiteral("TMlrTemplateVariableInfoArray = array of TMlrTemplateVariableInfo;"));
    RegisterRecord<TMlrTemplateInfo>(lib);

    ClassInfo* cls = lib.registerClass(QStringLiteral("TMlrGeneratorInfo"));
    // A script may make a context of its own (for the routines that take one); the
    // generator's own context is only lent to scripts, so Free leaves it alone.
    cls->factory = [](ClassInfo* c) { return script::Ref<script::Instance>(new OwnedHandle<G>(c)); };
    // A row with a getter and no setter is read-only to scripts, as with the two lists. Create and
    // Destroy have empty bodies because the factory above supplies the object.
    RegisterMembers(lib, cls, {
        {"constructor Create;", [](HostCall&) {}},
        {"destructor Destroy;", [](HostCall&) {}},
        {"function GetCustomSettingValue(const aCustomSetting: string): Variant;", Bind(&G::GetCustomSettingValue)},
        // Copies of the lists: what a script changes in them stays in the script.
        {"property AssetsList: TStringList;", Getter(&G::AssetsList)},
        {"property GeneratedFiles: TStringList;", Getter(&G::GeneratedFiles)},
        {"property CurrentBuildId: string;", Getter(&G::CurrentBuildId), Setter(&G::SetCurrentBuildId)},
        {"property CurrentTopic: string;", Getter(&G::CurrentTopic), Setter(&G::SetCurrentTopic)},
        {"property LogInfoCount: Integer;", Getter(&G::LogInfoCount), Setter(&G::SetLogInfoCount)},
        {"property LogWarningCount: Integer;", Getter(&G::LogWarningCount), Setter(&G::SetLogWarningCount)},
        {"property LogErrorCount: Integer;", Getter(&G::LogErrorCount), Setter(&G::SetLogErrorCount)},
        {"property TemplateInfo: TMlrTemplateInfo;", Getter(&G::TemplateInfo), Setter(&G::SetTemplateInfo)},
        // Fields.
        {"property BOMOutput: Boolean;", FieldGetter(&G::BOMOutput), FieldSetter(&G::BOMOutput)},
        {"property CurrentFile: string;", FieldGetter(&G::CurrentFile), FieldSetter(&G::CurrentFile)},
        {"property ForceOutputEncoding: Boolean;", FieldGetter(&G::ForceOutputEncoding), FieldSetter(&G::ForceOutputEncoding)},
        {"property ManuloreVersion: string;", FieldGetter(&G::ManuloreVersion), FieldSetter(&G::ManuloreVersion)},
        {"property OutputDir: string;", FieldGetter(&G::OutputDir), FieldSetter(&G::OutputDir)},
        {"property OutputFile: string;", FieldGetter(&G::OutputFile), FieldSetter(&G::OutputFile)},
    });
    gGeneratorInfoClass = cls;
    return cls;
}

// The handle keeps the raw pointer and does not take ownership, so the context has to outlive the
// script values made from it.
Value GeneratorInfoValue(TMlrGeneratorInfo* info)
{
    Value v;
    // With a null context, or before registration, the result stays a default Value that holds no
    // object.
    if (info && gGeneratorInfoClass)
        v.o = script::Ref<script::Obj>(new BorrowedHandle<TMlrGeneratorInfo>(gGeneratorInfoClass, info));
    return v;
}

} // namespace mlr::scriptapi
