#pragma once
// A client with every content object of this folder, connected to the in-memory stand-in
// of the project server.

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/data/TmodDataConnection.h"
#include "tests/support/PendingContents.h"
#include "tests/support/FakeProjectServer.h"
#include "tests/support/FakeServices.h"
#include "tests/support/GlobalObjects.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/events/MlrEvent.h"

#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace contenttest {

using mlrtest::FakeLogin;
using mlrtest::FakeNotification;
using mlrtest::FakeDebugLogging;

using mlr::data::Row;

using mlrtest::FakeProjectFile;
using mlrtest::MakeRow;
using FakeServer = mlrtest::FakeProjectServer;

// A project file as a new project starts: its projects row and the project topic.
FakeProjectFile NewProjectFile(const QString& id, const QString& title = QStringLiteral("My project"));
// A topic row.
Row TopicRow(const QString& id, const QString& parent, const QVariant& order, const QString& caption = QString(),
             const QVariant& visibility = QVariant());

// The services, the connection module and the global content objects, torn down in
// reverse. Events of the project life cycle are recorded by name.
class ContentWorld {
public:
    ContentWorld();
    ~ContentWorld();

    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>([](const QString& id) { return NewProjectFile(id); });
    std::shared_ptr<FakeLogin> login = std::make_shared<FakeLogin>();
    std::shared_ptr<FakeNotification> notification = std::make_shared<FakeNotification>();
    std::shared_ptr<FakeDebugLogging> debugLog = std::make_shared<FakeDebugLogging>();
    mlrtest::PendingContents pendingContents;
    std::unique_ptr<TmodDataConnection> connection;
    mlrtest::GlobalObjects objects; // what follows, published in the program's globals
    TMlrProjects* projects = nullptr;
    TMlrProjectsEx* projectsEx = nullptr;
    TMlrProjectsMeta* projectsMeta = nullptr;
    TMlrProjectsMetaEx* projectsMetaEx = nullptr;
    TMlrTopics* topics = nullptr;
    TMlrTopicsEx* topicsEx = nullptr;
    TMlrTopicsMeta* topicsMeta = nullptr;
    TMlrTopicsContent* topicsContent = nullptr;
    QStringList events;

    // Opens a project file put on the fake server first.
    QString OpenWith(const FakeProjectFile& file, const QString& name = QStringLiteral("/projects/p.mlr"));
    mlr::data::MemTable& Clone(const QString& table) { return *connection->GetAPITable(table); }

private:
    std::vector<mlr::events::Connection> FSubscriptions;
};

} // namespace contenttest
