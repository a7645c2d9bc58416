#pragma once
// An in-memory stand-in of the project server for the content tests: it keeps project
// files as rows, topic contents and library contents, answers table fetches and updates in
// the real binary formats, records every call and can be told to fail any of them.

#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"

#include <QStringList>
#include <functional>
#include <map>

namespace mlrtest {

using mlr::data::Row;

struct FakeProjectFile {
    QString id;
    std::map<QString, std::vector<Row>> rows; // by table name
    std::map<QString, QByteArray> contents;   // topic contents by topic id
    std::map<QString, QByteArray> library;    // library contents by item id
};

// A row of the table with the named columns set (an unknown column is a test's mistake).
Row MakeRow(mlr::schema::Table t, const std::vector<std::pair<QString, QVariant>>& values);

class FakeProjectServer : public mlr::contract::Iu_Svr_SvcMlr5 {
public:
    // What NewProject puts in a new file, given its project id.
    explicit FakeProjectServer(std::function<FakeProjectFile(const QString& id)> newFile) : FNewFile(std::move(newFile)) {}

    std::map<QString, FakeProjectFile> files;
    QString open; // the file the session has open
    // Every call by name; calls about one item or topic as "Name:<id>".
    QStringList calls;
    // Raises a plain exception when it returns true for the call's recorded name.
    std::function<bool(const QString&)> fail;
    // Raised by OpenProject instead of opening, when set.
    std::function<void()> openRefusal;
    // The most contents one GetTopicContents answer holds (a real server stops at a size).
    int contentsPerAnswer = 2;

    QByteArray GetData(const QStringList& names, const std::vector<mlr::contract::TableRequestInfo>&) override;
    QByteArray UpdateData(const QByteArray& aDelta) override;
    void _GenerateException() override {}
    bool CloseProject() override;
    bool CopyProject(const QString& aNewProjectName, bool OpenNewOne) override;
    bool DeleteLibraryItemContent(const QString& anItemId) override;
    bool DeleteProject(const QString& aProjectName) override;
    QDateTime GetDateTime() override { return {}; }
    QString GetDbVersion() override { return QStringLiteral("5000"); }
    QByteArray GetLibraryItemContent(const QString& anItemId) override;
    QString GetLibraryItemContentChecksum(const QString& anItemId) override;
    QStringList GetLibraryItemsWithSameContent(const QString& anItemId, const QStringList& anExclusions) override;
    qint64 GetMemoryUsed_FastMM() override { return 0; }
    qint64 GetMemoryUsed_PageFile() override { return 0; }
    QByteArray GetTopicContent(const QString& aTopicId) override;
    std::vector<QByteArray> GetTopicContents(const QStringList& aTopicIds) override;
    mlr::contract::AMlrProjectInfo ListProjects() override { return {}; }
    QStringList MigrateDirectory(const QString&) override { return {}; }
    bool MoveProject(const QString& aNewProjectName) override;
    QString NewProject(const QString& aProjectName) override;
    QString OpenProject(const QString& aProjectName, bool doApplyMigration) override;
    bool SetLibraryItemContent(const QString& anItemId, const QByteArray& aContent) override;
    bool SetTopicContent(const QString& aTopicId, const QByteArray& aTopicContent) override;
    bool VacuumProject() override;

    FakeProjectFile& Open() { return files.at(open); }

private:
    void Enter(const QString& op);
    std::function<FakeProjectFile(const QString&)> FNewFile;
    int FNewCount = 0;
};

} // namespace mlrtest
