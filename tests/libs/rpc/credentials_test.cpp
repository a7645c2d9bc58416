// The server library only reads the local credentials the program stored.
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mlr::contract;

// Gives the server library an empty settings folder and checks that it refuses logins without
// creating settings of its own. ReadLocalCredentials then stores credentials, and the library,
// still loaded, must accept them. The environment has to be set before the channel loads the
// library, and the inner block ends channel and client before the old settings folder is restored.
TEST(StoredCredentials, NothingStoredMeansNoLoginAndNothingWritten)
{
    QTemporaryDir config, tmp;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("TMPDIR", tmp.path().toUtf8());
    {
        mlr::rpc::DllChannel channel(mlrtest::BinPath("libmlr5lsvr.so"));
        mlr::rpc::Client client(channel, LibraryName, &ContractExceptions());
        Tu_Svr_SvcLogin_Proxy login(client);
        UserInfo info;
        // An empty password must not match the missing one, neither with an empty user name nor
        // with the real one.
        for (const auto& [user, password] : {std::pair{QString(), QString()}, std::pair{DefaultLocalUserName, QString()},
                                             std::pair{DefaultLocalUserName, QStringLiteral("guess")}})
            EXPECT_FALSE(login.Login(user, password, info));
        EXPECT_FALSE(QFile::exists(config.filePath("Orvane Software/Manulore/V5.ini"))) << "the library wrote settings";

        // Once the program has stored them, the same library accepts them.
        const LocalCredentials creds = ReadLocalCredentials();
        // ReadLocalCredentials creates the credentials when there are none; the stored variant
        // must then find the same password.
        EXPECT_EQ(ReadStoredLocalCredentials().password, creds.password);
        EXPECT_TRUE(login.Login(creds.userName, creds.password, info));
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
}
