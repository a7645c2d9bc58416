#pragma once
// The global content objects. The global object loader creates each on the clone of its
// client table and names it here; the objects reach each other through these names (an
// empty one is skipped: its answers are the empty ones).

class TMlrProjects;
class TMlrProjectsEx;
class TMlrProjectsMeta;
class TMlrProjectsMetaEx;
class TMlrTopics;
class TMlrTopicsEx;
class TMlrTopicsMeta;
class TMlrTopicsContent;

extern TMlrProjects* MlrProjects;
extern TMlrProjectsEx* MlrProjectsEx;
extern TMlrProjectsMeta* MlrProjectsMeta;
extern TMlrProjectsMetaEx* MlrProjectsMetaEx;
extern TMlrTopics* MlrTopics;
extern TMlrTopicsEx* MlrTopicsEx;
extern TMlrTopicsMeta* MlrTopicsMeta;
extern TMlrTopicsContent* MlrTopicsContent;
