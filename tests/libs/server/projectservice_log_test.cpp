// The project service's debug-log lines, with the server module served in this process.
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/server/MlrSvrDebugLog.h"
#include "libs/server/TServerDataModule.h"
#include "tests/libs/server/ServerModuleSupport.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mlr;
using namespace mlr::contract;

using mlrtest::ModuleChannel;

// Four openings are made to fail through a real client and module while the debug log goes to a
// file. The log must then hold the service's own reason as well as the failure under the
// operation's name, its arguments and the exception's class.
TEST(ProjectServiceLog, RefusalsAndWrappedFailuresAreLoggedUnderTheOperation)
{
    QTemporaryDir dir;
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", dir.path().toUtf8());
    const QString settings = dir.filePath("settings.ini");
    // The login below uses the credentials of the same settings file that the module is built on.
    const LocalCredentials creds = ReadLocalCredentials(settings);
    server::TServerDataModule module(settings);
    const QString logPath = dir.filePath("server.log");
    server::SetServerDebugSink(debuglog::Sink::ToFile(logPath, QStringLiteral("test")));
    ModuleChannel channel(module);
    // The checks below expect the contract's own exception classes on the client side, so the
    // client gets the contract's exception table.
    rpc::Client client(channel, LibraryName, &ContractExceptions());
    UserInfo info;
    ASSERT_TRUE(Tu_Svr_SvcLogin_Proxy(client).Login(creds.userName, creds.password, info));
    Tu_Svr_SvcMlr5_Proxy project(client);

    const QString xml = dir.filePath("old.mlr");
    ASSERT_TRUE(mlrtest::WriteFile(xml, "<?xml version=\"1.0\"?>"));
    const QString newer = dir.filePath("newer.mlr");
    ASSERT_EQ(project.NewProject(newer).size(), 32);
    // An open project is locked against the sqlite3 shell, so it is closed before its version is
    // changed.
    project.CloseProject();
    // 5001 is one above the current 5000, the smallest step that counts as newer.
    ASSERT_EQ(mlrtest::Sqlite3(newer, "UPDATE mlrmeta SET value = '5001' WHERE key = 'SchemaVersion'").exitCode, 0);

    EXPECT_THROW(project.OpenProject(dir.filePath("missing.mlr"), false), EMlrProjectFileDoesntExistException);
    EXPECT_THROW(project.OpenProject(xml, true), EMlrProjectIsTooOldException);
    EXPECT_THROW(project.OpenProject(newer, false), EMlrProjectIsTooNewException);
    EXPECT_THROW(project.NewProject(newer), mlr::Exception);
    // The sink is taken away before the file is read, so nothing after this point is logged to it.
    server::SetServerDebugSink(nullptr);

    const QString log = QString::fromUtf8(mlrtest::ReadFile(logPath));
    for (const QString& line : {
             // Searching with contains leaves room for whatever else stands on a log line. The
             // flags are written False and True, capitalised, and the XML file is reported as
             // version 1.
             QStringLiteral("Project file doesn't exist"),
             QStringLiteral("Tu_Svr_SvcMlr5.OpenProject(\"%1\", False): EMlrProjectFileDoesntExistException: The specified file doesn't exist")
                 .arg(dir.filePath("missing.mlr")),
             QStringLiteral("Project format is too old. Version: \"1\""),
             QStringLiteral("Tu_Svr_SvcMlr5.OpenProject(\"%1\", True): EMlrProjectIsTooOldException: ").arg(xml),
             QStringLiteral("Project is newer. Schema version: 5001. Current Schema version: 5000"),
             QStringLiteral("Tu_Svr_SvcMlr5.NewProject(\"%1\"): Exception: The specified file already exists").arg(newer),
         })
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    // No lock file is left of any attempt.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.lck"}, QDir::Files), QStringList());
    qputenv("TMPDIR", tmpdir);
}
