// Library items through the real project server library: contents saved into the project
// file are read back with the sqlite3 shell and md5sum.
#include "tests/support/TestPaths.h"
#include "LibraryWorld.h"
#include "libs/server/MlrProjectIds.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace libtest;

namespace {

// The two suite hooks are static and run without a fixture object, so the folder they share has to
// be a static pointer.
class RealLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The library makes its own temporary root under TMPDIR: keep it in the test's folder.
        s_tmp = new QTemporaryDir();
        qputenv("TMPDIR", s_tmp->path().toUtf8());
        qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    }
    static void TearDownTestSuite()
    {
        // TMPDIR is unset before the folder is deleted, so later code in this process is not
        // pointed at a path that is gone.
        qunsetenv("MLR_PROGRAM_FOLDER");
        qunsetenv("TMPDIR");
        delete s_tmp;
        s_tmp = nullptr;
    }
    static QTemporaryDir* s_tmp;
};
QTemporaryDir* RealLibraryTest::s_tmp = nullptr;

// Asks the sqlite3 shell in a separate process, so what the library wrote is checked without the
// library's own reading code. A failing statement is recorded as a test failure, and the function
// still returns whatever was printed. Trimming drops the newline after a single value.
QString Sql(const QString& db, const QString& sql)
{
    const auto r = mlrtest::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), db, sql});
    EXPECT_EQ(r.exitCode, 0) << sql.toStdString() << ": " << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

} // namespace

TEST_F(RealLibraryTest, PicturesAndVariablesAreSavedAndReopened)
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("lib.mlr"));
    const QString pngFile = dir.filePath(QStringLiteral("red.png"));
    QImage red(12, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(pngFile, "PNG"));
    // The encoded bytes of the file are kept, not the pixels: length, MD5 and content are all
    // compared with these.
    const QByteArray png = mlrtest::ReadFile(pngFile);

    // The ids outlive the first world, because the shell queries and the second world look the
    // same items up again.
    QString picture, copy, variable;
    {
        LibraryWorld w(nullptr, nullptr);
        ASSERT_FALSE(w.projects->NewProject(project).isEmpty());
        // A new project brings its root and the twenty built-in variables.
        EXPECT_EQ(w.items->GetProjectItem(), RootId);
        EXPECT_EQ(w.items->GetItemList({likSystemVariable}).size(), 20u);
        picture = w.AddItem(likPicture, QStringLiteral("Red"));
        copy = w.AddItem(likPicture, QStringLiteral("Red"));
        // The caption "Red" is already taken by the first picture, so the second item gets a
        // number: "Red1".
        EXPECT_EQ(w.items->GetItemCaption(copy), QStringLiteral("Red1"));
        ASSERT_TRUE(w.items->SetItemContentFromFile(picture, pngFile));
        ASSERT_TRUE(w.items->SetItemContentFromFile(copy, pngFile));
        w.itemsEx->SetVariableValueByName(QStringLiteral("Edition"), QStringLiteral("Édition spéciale"));
        // The test adds no item called Edition itself; after the value is set, one must be found
        // by its caption.
        variable = w.items->GetItemByCaption(QStringLiteral("Edition"));
        ASSERT_FALSE(variable.isEmpty());
        w.projects->SaveProject();
        EXPECT_FALSE(w.items->HasPendingContent(picture));
        EXPECT_EQ(w.items->GetItemContentChecksum(picture),
                  QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Md5).toHex()));
        // The item asked about is not part of its own result, so two pictures with equal bytes
        // give one entry, the other picture.
        const auto same = w.items->GetItemsWithSameContent(picture, {});
        ASSERT_EQ(same.size(), 1u);
        EXPECT_EQ(same[0].Id, copy);
        w.projects->CloseProject();
    }

    // The file as the shell sees it: one blob per content, the text content with its count.
    EXPECT_EQ(Sql(project, QStringLiteral("SELECT length(content) FROM libraryitemscontent WHERE idlibraryitems = '%1'").arg(picture)),
              QString::number(png.size()));
    const QByteArray utf8 = QStringLiteral("Édition spéciale").toUtf8();
    // A text is stored as a four-byte count, lowest byte first, followed by its UTF-8 bytes. Here
    // 16 characters with two accents make 18 bytes, so the blob starts with 12000000 in hex.
    // Building the count from one byte and three zeros works only for texts below 256 bytes.
    EXPECT_EQ(Sql(project, QStringLiteral("SELECT hex(content) FROM libraryitemscontent WHERE idlibraryitems = '%1'").arg(variable)),
              QString::fromLatin1((QByteArray(1, char(utf8.size())) + QByteArray(3, '\0') + utf8).toHex().toUpper()));
    EXPECT_EQ(Sql(project, QStringLiteral("SELECT kind || '|' || caption FROM libraryitems WHERE idlibraryitems = '%1'").arg(variable)),
              QStringLiteral("5|Edition"));
    const QString exported = dir.filePath(QStringLiteral("exported.bin"));
    // writefile is a function of the sqlite3 shell, not of the SQL library, so the export has to
    // go through the shell.
    Sql(project, QStringLiteral("SELECT writefile('%1', content) FROM libraryitemscontent WHERE idlibraryitems = '%2'").arg(exported, picture));
    const auto md5 = mlrtest::RunProgram(QStringLiteral("md5sum"), {exported});
    // md5sum prints 32 hex digits and then the file name; only the digits are kept.
    const QString shellSum = QString::fromLatin1(md5.out.left(32));

    {
        // A new world has nothing in memory from the first, so what it returns comes from the
        // saved file.
        LibraryWorld w(nullptr, nullptr);
        ASSERT_FALSE(w.projects->OpenProject(project, false).isEmpty());
        EXPECT_EQ(w.items->GetItemContentChecksum(picture), shellSum);
        EXPECT_EQ(w.items->GetItemContent(picture).Content, png);
        EXPECT_EQ(w.items->GetItemContentAsText(variable), QStringLiteral("Édition spéciale"));
        auto graphic = w.itemsEx->GetItemContentGraphic(picture);
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->Image.size(), QSize(12, 8));
        // The cache knows the reopened project's items at once.
        ASSERT_NE(w.cache->GetItemFromCache(variable), nullptr);
        EXPECT_EQ(w.cache->GetItemFromCache(variable)->HintDescription, QStringLiteral("Édition spéciale"));
        // Deleting marks the stored content; the save removes it from the file.
        EXPECT_TRUE(w.items->DeleteItem(copy));
        w.projects->SaveProject();
        EXPECT_EQ(w.items->GetItemContentChecksum(copy), QString());
        w.projects->CloseProject();
    }
    // count(*) gives a row even when nothing matches, so a removed content reads as "0" and not as
    // empty output.
    EXPECT_EQ(Sql(project, QStringLiteral("SELECT count(*) FROM libraryitemscontent WHERE idlibraryitems = '%1'").arg(copy)),
              QStringLiteral("0"));
    EXPECT_EQ(Sql(project, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}
