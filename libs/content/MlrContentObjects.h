#pragma once
// The content objects TMlrProjectContent owns, and the global names of those without a
// header of their own (TMlrProjectContent sets and clears them); the objects reach each
// other through these names (an empty one is skipped: its answers are the empty ones).

class TMlrMeta;
class TMlrProjects;
class TMlrProjectsEx;
class TMlrProjectsMeta;
class TMlrProjectsMetaEx;
class TMlrBuilds;
class TMlrBuildsEx;
class TMlrBuildsMeta;
class TMlrBuildsMetaEx;
class TMlrBuildsTags;
class TMlrBuildsTagsEx;
class TMlrTemplates;
class TMlrTemplatesEx;
class TMlrTopics;
class TMlrTopicsEx;
class TMlrTopicsContent;
class TMlrTopicsMeta;
class TMlrTopicsTags;
class TMlrKeywords;
class TMlrTopicsKeywords;
class TMlrLibraryItems;
class TMlrLibraryItemsEx;
class TMlrLibraryItemsCache;
class TMlrLibraryItemsMeta;
class TMlrStatus;
class TMlrStyles;
class TMlrTags;

extern TMlrMeta* MlrMeta;
extern TMlrProjects* MlrProjects;
extern TMlrProjectsEx* MlrProjectsEx;
extern TMlrProjectsMeta* MlrProjectsMeta;
extern TMlrProjectsMetaEx* MlrProjectsMetaEx;
extern TMlrTopics* MlrTopics;
extern TMlrTopicsEx* MlrTopicsEx;
extern TMlrTopicsMeta* MlrTopicsMeta;
extern TMlrTopicsContent* MlrTopicsContent;
