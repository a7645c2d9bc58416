#pragma once
// The editor dialogs' fixture: a copy of the sample project opened through the real
// project server library with the topic editor frame in the main window; the dialogs'
// messages are recorded and answered by a scripted answer instead of shown.
#include "tests/gui/shell/editorframe/FrameWorld.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/Md5.h"
#include "tests/support/TestSupport.h"

#include "gui/editor/dialogs/MlrDialogNotify.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

void PrintTo(const QString& s, std::ostream* os);

namespace dialogstest {

using mlrtest::Md5;

// A picture of the window into build/test-artifacts/.
inline void Shot(QWidget& aWidget, const QString& aName)
{
    QCoreApplication::processEvents();
    const QImage image = aWidget.grab().toImage();
    EXPECT_GT(image.width(), 300);
    EXPECT_FALSE(mlrtest::SaveArtifact(image, aName).isEmpty());
}

class DialogsTest : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override { Start(); }
    void TearDown() override
    {
        MlrDialogNotifyHook() = {};
        world.reset();
    }
    void Start(const QString& aFile = {})
    {
        world = std::make_unique<frametest::FrameWorld>(dir.path(), aFile);
        ASSERT_TRUE(world->ok);
        file = world->file;
        MlrDialogNotifyHook() = [this](const QString& m, TMlrMsgDlgType, TMlrMsgDlgButtons) {
            messages << m;
            return answer;
        };
    }
    void Reopen(const std::function<void()>& aRead)
    {
        MlrDialogNotifyHook() = {};
        world.reset();
        aRead();
        Start(file);
    }
    QString Topic(const char* aCaption)
    {
        const QString id = world->Topic(QString::fromUtf8(aCaption));
        EXPECT_FALSE(id.isEmpty()) << aCaption;
        return id;
    }
    QString Sql(const QString& aStatement) { return mlrtest::SqliteShell(file, aStatement); }
    // What md5sum says of the sqlite3 shell's output for the statement.
    QString SqlMd5(const QString& aStatement)
    {
        const auto r = mlrtest::RunProgram(
            "sh", {"-c", "sqlite3 -batch -noheader \"$0\" \"$1\" | md5sum", file, aStatement});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).section(' ', 0, 0);
    }

    // The stored content of the library item, written out by the sqlite3 shell.
    QString StoredContentFile(const QString& anId)
    {
        const QString out = QDir(dir.path()).filePath(QStringLiteral("stored-%1").arg(anId));
        Sql(QStringLiteral("select writefile('%1', content) from libraryitemscontent where idlibraryitems='%2'").arg(out, anId));
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<frametest::FrameWorld> world;
    QString file;
    QStringList messages;
    int answer = mrOk;
};

} // namespace dialogstest
