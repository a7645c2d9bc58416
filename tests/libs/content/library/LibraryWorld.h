#pragma once
// A client with the project, topic and library content objects, connected to the in-memory
// stand-in of the project server (or to the real server library).

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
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

namespace libtest {

using mlrtest::FakeLogin;
using mlrtest::FakeNotification;
using mlrtest::FakeDebugLogging;

using mlr::data::Row;

inline const QString RootId = QStringLiteral("0DD8935649914C1C90BDAF93AE2E51BF");

using mlrtest::FakeProjectFile;
using mlrtest::MakeRow;
using FakeServer = mlrtest::FakeProjectServer;

Row ItemRow(const QString& id, const QString& parent, const QString& caption, int kind, int source = 1);
// A project as a new one starts: its row (language as given), the project topic, the
// library root and the twenty built-in variables.
FakeProjectFile NewProjectFile(const QString& id, int language = 1033);

// The services, the connection module and the global content objects, torn down in reverse.
class LibraryWorld {
public:
    // With a server of its own, or with the given services (the real server library).
    LibraryWorld();
    // aMoreServices registers what a test adds to the core services before the container is built.
    LibraryWorld(std::shared_ptr<mlr::contract::Iu_Svr_SvcMlr5> aService, std::shared_ptr<mlr::contract::Iu_Svr_SvcLogin> aLogin,
                 const std::function<void(mlr::di::Container&)>& aMoreServices = {});
    ~LibraryWorld();

    std::shared_ptr<FakeServer> server;
    std::shared_ptr<FakeLogin> login;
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
    TMlrTopicsContent* topicsContent = nullptr;
    TMlrLibraryItems* items = nullptr;
    TMlrLibraryItemsEx* itemsEx = nullptr;
    TMlrLibraryItemsMeta* itemsMeta = nullptr;
    TMlrLibraryItemsCache* cache = nullptr;
    // (id, caption) of every OnLibraryItemCaptionChanged.
    std::vector<std::pair<QString, QString>> captionEvents;

    // Puts the file on the fake server and opens it.
    QString OpenWith(const FakeProjectFile& file, const QString& name = QStringLiteral("/projects/p.mlr"));
    mlr::data::MemTable& Clone(const QString& table) { return *connection->GetAPITable(table); }
    // A new item of the kind under the root, with its caption made unique.
    QString AddItem(int kind, const QString& caption, int source = 1);

private:
    void Build(std::shared_ptr<mlr::contract::Iu_Svr_SvcMlr5> aService, std::shared_ptr<mlr::contract::Iu_Svr_SvcLogin> aLogin,
               const std::function<void(mlr::di::Container&)>& aMoreServices);
    std::vector<mlr::events::Connection> FSubscriptions;
};

} // namespace libtest
