#pragma once
// A client with the project, topic and library content objects, connected to an in-memory
// stand-in of the project server that keeps rows, topic and library contents, answers in
// the real binary table formats and can be told to fail any operation.

#include "content/MlrContentObjects.h"
#include "content/TMlrLibraryItems.h"
#include "content/TMlrLibraryItemsCache.h"
#include "content/TMlrProjects.h"
#include "content/TMlrTopics.h"
#include "content/TMlrTopicsContent.h"
#include "core/IMlrCliServiceDebugLogging.h"
#include "core/IMlrCliServiceUserNotification.h"
#include "data/TmodDataConnection.h"
#include "tests/support/FakeServices.h"
#include "data/contract/u_Svr_LibMlr5.h"
#include "data/schema/MlrSchema.h"
#include "platform/events/MlrEvent.h"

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

struct FakeProjectFile {
    QString id;
    std::map<QString, std::vector<Row>> rows; // by table name
    std::map<QString, QByteArray> library;    // library contents by item id
};

Row MakeRow(mlr::schema::Table t, const std::vector<std::pair<QString, QVariant>>& values);
Row ItemRow(const QString& id, const QString& parent, const QString& caption, int kind, int source = 1);
// A project as a new one starts: its row (language as given), the project topic, the
// library root and the twenty built-in variables.
FakeProjectFile NewProjectFile(const QString& id, int language = 1033);

class FakeServer : public mlr::contract::Iu_Svr_SvcMlr5 {
public:
    std::map<QString, FakeProjectFile> files;
    QString open;
    QStringList calls;
    // Raises a plain exception when it returns true for the call ("SetLibraryItemContent:<id>").
    std::function<bool(const QString&)> fail;

    QByteArray GetData(const QStringList& names, const std::vector<mlr::contract::TableRequestInfo>&) override;
    QByteArray UpdateData(const QByteArray& aDelta) override;
    void _GenerateException() override {}
    bool CloseProject() override;
    bool CopyProject(const QString&, bool) override { return false; }
    bool DeleteLibraryItemContent(const QString& anItemId) override;
    bool DeleteProject(const QString&) override { return false; }
    QDateTime GetDateTime() override { return {}; }
    QString GetDbVersion() override { return QStringLiteral("5000"); }
    QByteArray GetLibraryItemContent(const QString& anItemId) override;
    QString GetLibraryItemContentChecksum(const QString& anItemId) override;
    QStringList GetLibraryItemsWithSameContent(const QString& anItemId, const QStringList& anExclusions) override;
    qint64 GetMemoryUsed_FastMM() override { return 0; }
    qint64 GetMemoryUsed_PageFile() override { return 0; }
    QByteArray GetTopicContent(const QString&) override { return {}; }
    mlr::contract::AMlrProjectInfo ListProjects() override { return {}; }
    QStringList MigrateDirectory(const QString&) override { return {}; }
    bool MoveProject(const QString&) override { return false; }
    QString NewProject(const QString& aProjectName) override;
    QString OpenProject(const QString& aProjectName, bool) override;
    bool SetLibraryItemContent(const QString& anItemId, const QByteArray& aContent) override;
    bool SetTopicContent(const QString&, const QByteArray&) override { return true; }
    bool VacuumProject() override { return true; }

    FakeProjectFile& Open() { return files.at(open); }

private:
    void Enter(const QString& op);
};

// The services, the connection module and the global content objects, torn down in reverse.
class LibraryWorld {
public:
    // With a server of its own, or with the given services (the real server library).
    LibraryWorld();
    LibraryWorld(std::shared_ptr<mlr::contract::Iu_Svr_SvcMlr5> aService, std::shared_ptr<mlr::contract::Iu_Svr_SvcLogin> aLogin);
    ~LibraryWorld();

    std::shared_ptr<FakeServer> server;
    std::shared_ptr<FakeLogin> login;
    std::shared_ptr<FakeNotification> notification = std::make_shared<FakeNotification>();
    std::shared_ptr<FakeDebugLogging> debugLog = std::make_shared<FakeDebugLogging>();
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TMlrProjects> projects;
    std::unique_ptr<TMlrProjectsEx> projectsEx;
    std::unique_ptr<TMlrProjectsMeta> projectsMeta;
    std::unique_ptr<TMlrProjectsMetaEx> projectsMetaEx;
    std::unique_ptr<TMlrTopics> topics;
    std::unique_ptr<TMlrTopicsContent> topicsContent;
    std::unique_ptr<TMlrLibraryItems> items;
    std::unique_ptr<TMlrLibraryItemsEx> itemsEx;
    std::unique_ptr<TMlrLibraryItemsMeta> itemsMeta;
    std::unique_ptr<TMlrLibraryItemsCache> cache;
    // (id, caption) of every OnLibraryItemCaptionChanged.
    std::vector<std::pair<QString, QString>> captionEvents;

    // Puts the file on the fake server and opens it.
    QString OpenWith(const FakeProjectFile& file, const QString& name = QStringLiteral("/projects/p.mlr"));
    mlr::data::MemTable& Clone(const QString& table) { return *connection->GetAPITable(table); }
    // A new item of the kind under the root, with its caption made unique.
    QString AddItem(int kind, const QString& caption, int source = 1);

private:
    void Build(std::shared_ptr<mlr::contract::Iu_Svr_SvcMlr5> aService, std::shared_ptr<mlr::contract::Iu_Svr_SvcLogin> aLogin);
    std::vector<mlr::events::Connection> FSubscriptions;
};

} // namespace libtest
