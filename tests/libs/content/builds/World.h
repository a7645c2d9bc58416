#pragma once
#include "tests/support/FakeServices.h"
// The client tables of keywords, statuses, tags, builds and their neighbours as standalone
// in-memory tables with the client rules, each content object on a clone of its table, the
// global names set for the life of the world. A new world holds the project topic and the
// root keyword.

#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrStatus.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/schema/MlrSchema.h"

#include <QTemporaryDir>
#include <map>
#include <memory>

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace contentbuilds {

using mlrtest::FakeDebugLogging;

// Writes the text (UTF-8) to the file, making its folders.
void WriteFile(const QString& path, const QByteArray& text);

class World {
public:
    // Inactive tables stand for "no project open". The global container holds a settings
    // service (output folder under a temporary folder) while the world lives.
    explicit World(bool active = true);
    ~World();

    mlr::data::MemTable& Base(mlr::schema::Table t) { return *FBase.at(t); }
    mlr::data::MemTable& Clone(mlr::schema::Table t) { return *FClone.at(t); }
    int Rows(mlr::schema::Table t);

    QString AddTopic(const QString& id, const QString& parent = ProjectTopicId, int order = 0);
    // A build row with the given name, kind and order (an invalid order is null).
    QString AddBuild(const QString& id, const QString& name, const QString& kind, const QVariant& order = QVariant());

    std::shared_ptr<IMlrCliOptionsSettings> settings;
    std::shared_ptr<FakeDebugLogging> debugLog = std::make_shared<FakeDebugLogging>();
    std::unique_ptr<TMlrTopics> topics;
    std::unique_ptr<TMlrProjects> projects;
    std::unique_ptr<TMlrKeywords> keywords;
    std::unique_ptr<TMlrTopicsKeywords> topicsKeywords;
    std::unique_ptr<TMlrStatus> status;
    std::unique_ptr<TMlrTags> tags;
    std::unique_ptr<TMlrTopicsTags> topicsTags;
    std::unique_ptr<TMlrBuildsTags> buildsTags;
    std::unique_ptr<TMlrBuildsTagsEx> buildsTagsEx;
    std::unique_ptr<TMlrBuildsEx> builds;
    std::unique_ptr<TMlrBuildsMetaEx> buildsMeta;

private:
    std::map<mlr::schema::Table, std::unique_ptr<mlr::data::MemTable>> FBase, FClone;
};

} // namespace contentbuilds
