#pragma once
// The importers over a new project of the real server library: the editor services with
// their shared components (the built-in style templates, the HTML importer, LibreOffice
// when installed), a notification service that records, and readers of the saved file:
// the sqlite3 shell for the topic tree and counts, Python's sqlite3 and cbor2 for the text
// of each stored topic content.
#include "libs/content/TMlrTopics.h"
#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/import/TMlrImportRun.h"
#include "libs/platform/richtext/RichStyleTemplates.h"
#include "tests/libs/content/library/LibraryWorld.h"
#include "tests/support/RealLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>

namespace importtest {

// Writes a file, making its folders; returns its path.
inline QString WriteFile(const QString& aPath, const QByteArray& aBytes)
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(aBytes) != aBytes.size())
        throw std::runtime_error("a fixture file can't be written");
    return aPath;
}

// What the wait window is asked to do, in order.
class RecordingWait : public IMlrImportWait {
public:
    void Create() override { calls << QStringLiteral("create"), FExists = true; }
    void Free() override { calls << QStringLiteral("free"), FExists = false; }
    bool Exists() const override { return FExists; }
    void ShowMessage(const QString& aTitle, const QString& aMessage) override { calls << "show " + aTitle + " / " + aMessage; }
    void SetLog(const QString& aText, int aPos, int aMax) override
    {
        calls << QStringLiteral("log %1 %2 %3").arg(aText).arg(aPos).arg(aMax);
    }
    void ForceClose() override { calls << QStringLiteral("close"); }
    // The user's click on "Cancel", as a rule over what the window was asked so far.
    bool CancelRequested() const override { return cancelWhen && cancelWhen(); }
    std::function<bool()> cancelWhen;
    QStringList calls;

private:
    bool FExists = false;
};

class ImportWorld : public mlrtest::RealLibraryTest {
protected:
    ImportWorld()
    {
        project = dir.filePath(QStringLiteral("import.mlr"));
        RegisterMlrRVItems();
        styleTemplates.AssignStyleTemplates(mlr::richtext::StyleTemplateSet::BuiltIn());
        Renew();
        MlrImportWait() = &wait;
    }
    // A program that starts afresh, without the project file (with the services a test adds).
    void Renew(const std::function<void(mlr::di::Container&)>& aMoreServices = {})
    {
        world.reset();
        QFile::remove(project);
        world = std::make_unique<libtest::LibraryWorld>(nullptr, nullptr, aMoreServices);
        world->objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
        world->objects.Make<TMlrEditor>(&MlrEditor);
        world->objects.Publish(&MlrEditorComponents, &components);
    }
    ~ImportWorld() override { MlrImportWait() = nullptr; }

    void NewProject()
    {
        if (world->projects->NewProject(project).isEmpty())
            throw std::runtime_error("the test project can't be made");
    }
    // Saves and closes the project, so that other readers may open the file.
    void Save()
    {
        world->projects->SaveProject();
        world->projects->CloseProject();
    }
    QString Fixture(const QString& aName, const QByteArray& aBytes) { return WriteFile(dir.filePath(aName), aBytes); }

    // The saved topic tree below the project topic, one caption a line, "." per level below
    // the first.
    QString Tree() const
    {
        const QString sql = QStringLiteral("WITH RECURSIVE t(id, depth, path) AS ("
                                           " SELECT idtopics, 0, '' FROM topics WHERE idtopics = '%1'"
                                           " UNION ALL SELECT c.idtopics, t.depth + 1, t.path || printf('%2', c.\"order\" + 1000000)"
                                           " FROM topics c JOIN t ON c.idparent = t.id)"
                                           " SELECT substr('........', 1, depth - 1) || caption FROM t"
                                           " JOIN topics ON topics.idtopics = t.id WHERE depth > 0 ORDER BY path;")
                                .arg(ProjectTopicId, QStringLiteral("%010d/"));
        return mlrtest::SqliteShell(project, sql);
    }
    int TopicCount() const { return mlrtest::SqliteShell(project, QStringLiteral("SELECT count(*) FROM topics;")).toInt(); }
    // "caption=text" of every stored topic content in caption order, paragraphs joined by
    // "/", as Python reads the saved file.
    QString Texts() const
    {
        return Contents(QStringLiteral("    paras = []\n"
                                       "    for i in items:\n"
                                       "        if 'para' in i or not paras: paras.append('')\n"
                                       "        paras[-1] += i.get('text', '')\n"
                                       "    print(caption + '=' + '/'.join(paras))\n"));
    }
    // "caption=tag|tag" of the items with a tag of every stored topic content.
    QString Tags() const
    {
        return Contents(QStringLiteral("    print(caption + '=' + '|'.join(i['tag'] for i in items if 'tag' in i))\n"));
    }
    // The id of the saved topic of that caption.
    QString IdOf(const QString& aCaption) const
    {
        return mlrtest::SqliteShell(project, QStringLiteral("SELECT idtopics FROM topics WHERE caption = '%1';").arg(aCaption));
    }
    // Runs a Python body over (caption, items) of every stored content, in caption order.
    QString Contents(const QString& aBody) const
    {
        const auto r = mlrtest::RunProgram(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import cbor2, sqlite3, sys\n"
                            "db = sqlite3.connect(sys.argv[1])\n"
                            "rows = db.execute('SELECT t.caption, c.content FROM topics t JOIN topicscontent c"
                            " ON c.idtopics = t.idtopics ORDER BY t.caption').fetchall()\n"
                            "for caption, blob in rows:\n"
                            "    items = cbor2.loads(blob)['items']\n") + aBody,
             project});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    }
    // The messages shown to the user, oldest first.
    QStringList Messages() const
    {
        QStringList out;
        for (const auto& n : world->notification->history)
            out.prepend(n.Msg);
        return out;
    }

    QTemporaryDir dir;
    QString project;
    std::unique_ptr<libtest::LibraryWorld> world;
    mlr::richtext::RichStyle styleTemplates;
    TMlrHtmlViewImporter htmlImporter;
    TMlrOfficeConverter converter;
    TMlrEditorComponents components{&styleTemplates, &htmlImporter, &converter};
    RecordingWait wait;
};

// Levels of a mode from values, first = top.
inline std::vector<TMlrImporterDocumentSplitLevel> Levels(TMlrImporterDocumentSplitMode aMode, std::initializer_list<int> aValues)
{
    std::vector<TMlrImporterDocumentSplitLevel> out;
    for (int v : aValues)
        out.push_back(aMode == smOutlineLevel ? TMlrImporterDocumentSplitLevel{0, v} : TMlrImporterDocumentSplitLevel{v, 0});
    return out;
}

} // namespace importtest
