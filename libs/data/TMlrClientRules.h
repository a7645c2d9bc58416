#pragma once
// Business rules of the client tables: they run whenever a row is posted, deleted or
// refreshed, or a watched column changes, through the table and through its clones alike.
// They stamp rows with the open project's id, clean captions, normalise extensions, keep
// fixed rows fixed, refuse to delete system rows, keep the library-item cache informed and
// tell the windows when the project's title or properties change.

#include "libs/data/schema/MlrSchemaRules.h"

#include <functional>

// Typed client interfaces: what content objects ask a table (clone) for.
class IAdvancedMlrMeta : public virtual Imlrmeta {};
class IAdvancedBuilds : public virtual Ibuilds {};
class IAdvancedBuildsMeta : public virtual Ibuildsmeta {};
class IAdvancedBuildsTags : public virtual Ibuilds_tags {};
class IAdvancedKeywords : public virtual Ikeywords {};
class IAdvancedKeywordsMeta : public virtual Ikeywordsmeta {};
class IAdvancedLibraryItems : public virtual Ilibraryitems {};
class IAdvancedLibraryItemsMeta : public virtual Ilibraryitemsmeta {};
class IAdvancedProjects : public virtual Iprojects {};
class IAdvancedProjectsMeta : public virtual Iprojectsmeta {};
class IAdvancedstatus : public virtual Istatus {};
class IAdvancedTags : public virtual Itags {};
class IAdvancedTopics : public virtual Itopics {};
class IAdvancedTopicsMeta : public virtual Itopicsmeta {};
class IAdvancedTopicsKeywords : public virtual Itopics_keywords {};
class IAdvancedTopicsTags : public virtual Itopics_tags {};

// Window messages the column rules post to every form and registered frame.
constexpr int CMsg_Field_ProjectTitle_Changed = 0x8038;
constexpr int CMsg_Field_ProjectProperties_Changed = 0x8049;

// Fixed identifiers the rules compare with.
inline const QString ProjectTopicIdText = QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC");
inline const QString ProjectKeywordIdText = QStringLiteral("C674637898DE49E3BB4167F6BFCE2FEB");

// What the rules call outside the data layer. The program's start-up fills these in with
// the content objects and services; an empty entry does nothing (the project id is then
// empty, a built-in caption empty, the library-item events are fired through the events
// service when there is one).
struct TMlrClientRulesEnvironment {
    std::function<QString()> projectId;                                  // the open project's id
    std::function<void(const QString& topicId)> dropTopicContent;        // pending content of a topic
    std::function<void(const QString& topicId)> deleteTopicMeta;         // every meta row of a topic
    std::function<QString(const QString& itemId)> systemVariableCaption; // built-in variable caption
    std::function<void(int message)> postMessageToFormsAndFrames;
    std::function<void(const QStringList& ids)> libraryItemCacheInvalidationNeeded;
    std::function<void(const QStringList& ids)> libraryItemCacheDeletionNeeded;
};
TMlrClientRulesEnvironment& ClientRulesEnvironment();

// Registers the 16 table rules and 6 column rules classes under their client rules ids.
void RegisterClientRules();
