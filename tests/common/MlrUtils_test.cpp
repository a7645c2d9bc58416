/*
 * Checks the id generator, the path delimiter helper and the life cycle of the temporary folders.
 * The folder tests work on global state: InitializeUtils comes first, the getters then give paths
 * below the root, and DeleteSessionTempDirectory followed by FinalizeUtils ends the run. The
 * fixture repeats that ending after each folder test, so that no root is carried into the next
 * one.
 */
#include "core/common/MlrUtils.h"
#include "core/common/MlrException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mlr;

TEST(NewShortGuid, GivesUpperHexOfRequestedLengthAndNeverRepeats)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString g = NewShortGuid(32);
        ASSERT_TRUE(hex.match(g).hasMatch()) << g.toStdString();
        seen.insert(g);
    }
    // The set drops duplicates, so a single repeated id would leave 999 or fewer.
    EXPECT_EQ(seen.size(), 1000);
    EXPECT_EQ(NewShortGuid(8).size(), 8);
    EXPECT_EQ(NewShortGuid(0), QString());
}

TEST(AddTrailingDelimiter, Cases)
{
    EXPECT_EQ(AddTrailingDelimiter(QString()), QString());
    EXPECT_EQ(AddTrailingDelimiter(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
    EXPECT_EQ(AddTrailingDelimiter(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
}

class TempFolders : public ::testing::Test {
protected:
    // Also runs after a test that has deleted the folders itself, so the deletion has to bear a
    // second call.
    void TearDown() override
    {
        DeleteSessionTempDirectory();
        FinalizeUtils();
    }
};

TEST_F(TempFolders, RootIsPrivateAndFoldersComeBackAfterRemoval)
{
    InitializeUtils();
    const QString root = GetTempRoot();
    ASSERT_TRUE(root.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(root.startsWith(GetSystemTempFolder() + QLatin1Char('/')));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &st), 0);
    // The mask removes the file type bits; what remains must be access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const QString lib = GetSessionTempFolder(QStringLiteral("lib"));
    EXPECT_EQ(lib, root + QStringLiteral("session/lib/"));
    EXPECT_TRUE(QFileInfo(lib).isDir());
    EXPECT_EQ(GetVolatileTempFolder(), root + QStringLiteral("volatile/"));

    // Someone removes the session folder during the run: the next request makes it again.
    ASSERT_TRUE(QDir(root + QStringLiteral("session")).removeRecursively());
    EXPECT_TRUE(QFileInfo(GetSessionTempFolder(QStringLiteral("x"))).isDir());

    DeleteSessionTempDirectory();
    // The whole root goes, not just its session folder, while the system's folder above it stays.
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo(GetSystemTempFolder()).isDir());
}

TEST_F(TempFolders, EachRunGetsANewRoot)
{
    InitializeUtils();
    const QString first = GetTempRoot();
    DeleteSessionTempDirectory();
    FinalizeUtils();
    InitializeUtils();
    EXPECT_NE(GetTempRoot(), first);
}
