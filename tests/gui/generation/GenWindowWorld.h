#pragma once
// The generate window on a project opened through the real server library, as the GUI run
// makes it: the program's container and global objects, the window made on top of them.
#include "libs/content/TMlrBuilds.h"
#include "gui/generation/TwinGenerator.h"
#include "tests/gui/shell/ShellWorld.h"
#include "tests/support/RealLibrary.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>

namespace genwintest {

struct GenWindowWorld {
    shelltest::ShellWorld world;
    std::unique_ptr<TwinGenerator> win;
    QStringList questions; // what the window asked, answered Yes

    bool Open(const QString& aFile)
    {
        if (!world.Open(aFile))
            return false;
        win = std::make_unique<TwinGenerator>();
        win->Confirm = [this](const QString& q) {
            questions << q;
            return true;
        };
        win->show();
        QApplication::setActiveWindow(win.get());
        shelltest::ShellWorld::Flush();
        return true;
    }
    // Selects the build's row as a click would.
    void Select(const QString& aName)
    {
        const QString id = MlrBuildsEx->GetBuildByName(aName);
        win->tvBuild->setCurrentIndex(win->BuildModel->index(win->BuildModel->RowOf(id)));
    }
};

// A copy of the sample project opened in the window, in a folder of the test's own.
class SampleWindowTest : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = shelltest::SampleCopy(dir.path());
        ASSERT_FALSE(file.isEmpty()) << "no sample";
        ASSERT_TRUE(w.Open(file)) << w.world.Errors().join("\n").toStdString();
    }
    QTemporaryDir dir;
    QString file;
    GenWindowWorld w;
};

// The rows sqlite3 prints for a query on the file ("a|b" lines). The open project is held
// in exclusive locking mode, so the saved file is read from a copy.
inline QStringList Sql(const QString& aFile, const QString& aQuery)
{
    const QString copy = aFile + QStringLiteral(".read");
    QFile::remove(copy);
    QFile::copy(aFile, copy);
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), copy, aQuery});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The build's meta rows "key|value" for the keys given.
inline QStringList Meta(const QString& aFile, const QString& aBuildName, const QStringList& aKeys)
{
    QStringList quoted;
    for (const QString& k : aKeys)
        quoted << QStringLiteral("'%1'").arg(k);
    return Sql(aFile, QStringLiteral("select key, value from buildsmeta where idbuild = (select idbuilds from builds where name = '%1') "
                                     "and key in (%2) order by key")
                          .arg(aBuildName, quoted.join(QLatin1Char(','))));
}

} // namespace genwintest

// Readable failures of string list comparisons.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& aList, std::ostream* anOut) { *anOut << "[" << aList.join(" ; ").toStdString() << "]"; }
QT_END_NAMESPACE
