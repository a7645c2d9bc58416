/*
 * Defines the shared pointers, all null until the content owner sets them, so users must test
 * before following one.
 */
#include "libs/content/MlrContentObjects.h"

TMlrMeta* MlrMeta = nullptr;
TMlrProjects* MlrProjects = nullptr;
TMlrProjectsEx* MlrProjectsEx = nullptr;
TMlrProjectsMeta* MlrProjectsMeta = nullptr;
TMlrProjectsMetaEx* MlrProjectsMetaEx = nullptr;
TMlrTopics* MlrTopics = nullptr;
TMlrTopicsEx* MlrTopicsEx = nullptr;
TMlrTopicsMeta* MlrTopicsMeta = nullptr;
TMlrTopicsContent* MlrTopicsContent = nullptr;
