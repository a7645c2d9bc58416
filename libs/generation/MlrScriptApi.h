#pragma once
// The program's own classes in the template script API, one registration per family, called
// in this order (later declarations use the earlier types): the generation context, the
// content objects' common bases, projects, builds, keywords and tags, topics, the library.
// Each family's file holds the declaration table of its classes: the API reference.

#include "libs/platform/script/ScriptValue.h"

#include <functional>

class TMlrGeneratorInfo;
class TMlrGraphic;
namespace mlr::script { class Library; struct ClassInfo; class HostCall; }

namespace mlr::scriptapi {

// TMlrGeneratorInfo with its records TMlrTemplateVariableInfo and TMlrTemplateInfo.
script::ClassInfo* RegisterGeneratorInfo(script::Library& lib);
// The handle through which a script reaches a generation context its owner keeps (nil for null).
script::Value GeneratorInfoValue(TMlrGeneratorInfo* info);

// TMlrFuncTableState, TMlrFuncBase, TMlrFuncBaseMeta, TMlrFuncBaseMetaWithId.
void RegisterFuncBase(script::Library& lib);
// TMlrProjects, TMlrProjectsMeta (with the records their neighbours use).
void RegisterProjects(script::Library& lib);
// TMlrBuildInfo, TMlrBuilds, TMlrBuildsEx, TMlrBuildsMeta, TMlrBuildsMetaEx, TMlrBuildsTags,
// TMlrBuildsTagsEx.
void RegisterBuilds(script::Library& lib);
// TMlrKeywordsInfo, TMlrKeywords, TMlrTopicsKeywords, TMlrTags, TMlrTopicsTags.
void RegisterKeywordsAndTags(script::Library& lib);
// TMlrTopicsAttachMode, TMlrTopicsInfo, TMlrTopics, TMlrTopicsEx.
void RegisterTopics(script::Library& lib);
// TMlrLibraryItemsInfo, TMlrLibraryItems, TMlrLibraryItemsEx, TMlrLibraryItemsMeta; it
// registers the picture classes first (TGraphic and its kinds), which its methods take and give.
void RegisterLibraryItems(script::Library& lib);
void RegisterGraphics(script::Library& lib);
// A new script picture holding a copy of the picture, of the script class of its kind.
script::Value NewGraphicValue(const TMlrGraphic& aGraphic);
// The picture a script value holds; null for nil or another object; a freed one raises.
const TMlrGraphic* GraphicOfValue(script::HostCall& c, const script::Value& v);

// Classes of the libraries that build on this one (the editor's): each registration runs
// once, after the program's own classes, in the order added; one added after the
// registration ran runs at once. Adding the same function twice registers it once.
void AddScriptApiExtension(void (*aRegister)(script::Library& lib));
void RegisterScriptApiExtensions(script::Library& lib);

// Told when a script run starts and when it ends (also when it fails), so that what a
// script made and left behind can be freed with its run.
struct TScriptRunHandlers {
    std::function<void()> started;
    std::function<void()> ended;
};
void AddScriptRunHandlers(TScriptRunHandlers aHandlers);
void NotifyScriptRunStarted();
void NotifyScriptRunEnded();

} // namespace mlr::scriptapi
