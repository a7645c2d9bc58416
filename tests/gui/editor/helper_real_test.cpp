// The editor helper's content changes through the real project server library: after a
// save the sqlite3 shell finds the imported picture items, and cbor2 reads the rewritten
// links out of the stored topic content.
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/platform/richtext/RichControls.h"
#include "tests/libs/content/library/LibraryWorld.h"
#include "tests/support/RealLibrary.h"

#include <QTemporaryDir>
#include <QTextCursor>

using namespace mlr::richtext;

namespace {

class HelperRealLibrary : public mlrtest::RealLibraryTest {};

TEST_F(HelperRealLibrary, ImportedPicturesAndRemappedLinksAreSaved)
{
    // Declared outside the inner block, so the project file outlives the library and editor
    // objects and can be examined by the external programs.
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("helper.mlr"));
    const QString bmp = dir.filePath(QStringLiteral("screen.bmp"));
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x60, 0x90));
    ASSERT_TRUE(image.save(bmp, "BMP"));

    QString picture, topic, variable;
    {
        // The inner block destroys the library, the helper and the editor before the checks, which
        // therefore see only what reached the file.
        libtest::LibraryWorld w(nullptr, nullptr);
        ASSERT_FALSE(w.projects->NewProject(project).isEmpty());
        RegisterMlrRVItems();
        TMlrEditorHelper helper;
        MlrRichEdit edit;
        helper.SetupEditorProperties(&edit);
        QTextCursor cursor(&edit.Document());
        // The picture starts with just a file name; the import below must create the library item
        // and put its id into the item's name.
        RichItem shot;
        shot.kind = RichItemKind::Picture;
        shot.styleNo = kPictureStyleNo;
        shot.picture.imageFileName = bmp;
        InsertItem(edit.Style(), cursor, shot, false);
        RichItem link;
        link.text = QStringLiteral("See");
        link.linkTarget = QStringLiteral("#a");
        link.tag = QStringLiteral("topiclink,OLDTOPIC,a");
        InsertItem(edit.Style(), cursor, link, false);
        variable = w.AddItem(likVariable, QStringLiteral("Product"));
        TMlrRVItemLibVariable v(QStringLiteral("Product"), 0);
        // The second place where a link can sit: in the tail of a library item's tag. The
        // remapping must change the topic there and keep the variable's id in front.
        v.item.tag = variable + QStringLiteral("#/topiclink,OLDTOPIC,,\\#");
        InsertItem(edit.Style(), cursor, v.item, false);

        helper.ImportImagesToLibrary(&edit);
        helper.ReplaceHyperlinksToTopicIds(&edit, {{QStringLiteral("OLDTOPIC"), QStringLiteral("NEWTOPIC")}});
        RichItems items = edit.Items();
        // The picture was inserted first, so it is item 0. An empty name would mean that nothing
        // was imported, and the query below would have no id to look for.
        picture = items.Item(0).name;
        ASSERT_FALSE(picture.isEmpty());
        topic = w.topics->CreateTopic();
        // Stored only after the import and the remapping, since the stream is a snapshot of the
        // editor's content.
        w.topics->SetTopicContent(topic, edit.SaveToStream());
        w.projects->SaveProject();
        w.projects->CloseProject();
    }

    // The BMP file is recorded with the extension png, and the caption is the file name without
    // its extension.
    EXPECT_EQ(mlrtest::SqliteShell(project, QStringLiteral("SELECT kind || '|' || source || '|' || extension || '|' || caption "
                                                           "FROM libraryitems WHERE idlibraryitems = '%1'")
                                                .arg(picture)),
              QStringLiteral("1|1|png|screen"));
    const QString content = dir.filePath(QStringLiteral("content.bin"));
    // The content is binary, so the shell writes it to a file instead of printing it, and Python
    // reads it from there.
    mlrtest::SqliteShell(project, QStringLiteral("SELECT writefile('%1', content) FROM topicscontent WHERE idtopics = '%2'").arg(content, topic));
    const auto r = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral("-c"),
                                        QStringLiteral("import cbor2, sys\n"
                                                       "d = cbor2.loads(open(sys.argv[1], 'rb').read())\n"
                                                       "print('|'.join(i.get('name', '') + '=' + i.get('tag', '') for i in d['items']))\n"),
                                        content});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The three items print as name=tag in the order of insertion. The text link was put in
    // without a final comma and comes back with one, because a remapped link is encoded anew with
    // its three fields.
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(),
              picture + "=|=topiclink,NEWTOPIC,a,|" + "=" + variable + "#/topiclink,NEWTOPIC,,\\#");
}

} // namespace
