#pragma once
// A client with every content object of this folder, connected to an in-memory stand-in
// of the project server that keeps projects as rows and contents, answers table fetches
// and updates in the real binary formats and can be told to fail any operation.

#include "content/MlrContentObjects.h"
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

namespace contenttest {

using mlrtest::FakeLogin;
using mlrtest::FakeNotification;
using mlrtest::FakeDebugLogging;

using mlr::data::Row;

struct FakeProjectFile {
    QString id;
    std::map<QString, std::vector<Row>> rows; // by table name
    std::map<QString, QByteArray> contents;   // topic contents by topic id
};

// A row of the table with the named columns set.
Row MakeRow(mlr::schema::Table t, const std::vector<std::pair<QString, QVariant>>& values);
// A project file as a new project starts: its projects row and the project topic.
FakeProjectFile NewProjectFile(const QString& id, const QString& title = QStringLiteral("My project"));
// A topic row.
Row TopicRow(const QString& id, const QString& parent, const QVariant& order, const QString& caption = QString(),
             const QVariant& visibility = QVariant());

class FakeServer : public mlr::contract::Iu_Svr_SvcMlr5 {
public:
    std::map<QString, FakeProjectFile> files;
    QString open; // the file the session has open
    QStringList calls;
    // Raises a plain exception when it returns true for the operation's name.
    std::function<bool(const QString&)> fail;
    // Raised by OpenProject instead of opening, when set.
    std::function<void()> openRefusal;
    int newCount = 0;

    QByteArray GetData(const QStringList& names, const std::vector<mlr::contract::TableRequestInfo>&) override;
    QByteArray UpdateData(const QByteArray& aDelta) override;
    void _GenerateException() override {}
    bool CloseProject() override;
    bool CopyProject(const QString& aNewProjectName, bool OpenNewOne) override;
    bool DeleteLibraryItemContent(const QString&) override { return true; }
    bool DeleteProject(const QString& aProjectName) override;
    QDateTime GetDateTime() override { return {}; }
    QString GetDbVersion() override { return QStringLiteral("5000"); }
    QByteArray GetLibraryItemContent(const QString&) override { return {}; }
    QString GetLibraryItemContentChecksum(const QString&) override { return {}; }
    QStringList GetLibraryItemsWithSameContent(const QString&, const QStringList&) override { return {}; }
    qint64 GetMemoryUsed_FastMM() override { return 0; }
    qint64 GetMemoryUsed_PageFile() override { return 0; }
    QByteArray GetTopicContent(const QString& aTopicId) override;
    mlr::contract::AMlrProjectInfo ListProjects() override { return {}; }
    QStringList MigrateDirectory(const QString&) override { return {}; }
    bool MoveProject(const QString& aNewProjectName) override;
    QString NewProject(const QString& aProjectName) override;
    QString OpenProject(const QString& aProjectName, bool doApplyMigration) override;
    bool SetLibraryItemContent(const QString&, const QByteArray&) override { return true; }
    bool SetTopicContent(const QString& aTopicId, const QByteArray& aTopicContent) override;
    bool VacuumProject() override;

    FakeProjectFile& Open() { return files.at(open); }

private:
    void Enter(const QString& op);
};

// The services, the connection module and the global content objects, torn down in
// reverse. Events of the project life cycle are recorded by name.
class ContentWorld {
public:
    ContentWorld();
    ~ContentWorld();

    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::shared_ptr<FakeLogin> login = std::make_shared<FakeLogin>();
    std::shared_ptr<FakeNotification> notification = std::make_shared<FakeNotification>();
    std::shared_ptr<FakeDebugLogging> debugLog = std::make_shared<FakeDebugLogging>();
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TMlrProjects> projects;
    std::unique_ptr<TMlrProjectsEx> projectsEx;
    std::unique_ptr<TMlrProjectsMeta> projectsMeta;
    std::unique_ptr<TMlrProjectsMetaEx> projectsMetaEx;
    std::unique_ptr<TMlrTopics> topics;
    std::unique_ptr<TMlrTopicsEx> topicsEx;
    std::unique_ptr<TMlrTopicsMeta> topicsMeta;
    std::unique_ptr<TMlrTopicsContent> topicsContent;
    QStringList events;

    // Opens a project file put on the fake server first.
    QString OpenWith(const FakeProjectFile& file, const QString& name = QStringLiteral("/projects/p.mlr"));
    mlr::data::MemTable& Clone(const QString& table) { return *connection->GetAPITable(table); }

private:
    std::vector<mlr::events::Connection> FSubscriptions;
};

} // namespace contenttest
