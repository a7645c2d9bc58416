// bench_content_commands: the table of contents' delete and move-down commands on many selected
// topics of a 20,000-topic project made through the real project server library, and the
// save of many changed topic contents, each size on a freshly opened copy. Prints one line
// per figure with its floor beside it: sqlite3 making the same change to a copy of the file
// in one transaction; the time per topic tells whether a command grows with the square of
// the selection. The last line gives the ratios at 5,000 topics.
#include "ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"

#include "libs/data/TmodDataConnection.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <memory>

using namespace shelltest;

namespace {

// Adds nothing to TfrmBase: three instances fill the frame pointers in Opened, so no real editor,
// welcome or options page takes part in the timings.
class Frame : public TfrmBase {};

// The main window's world with stand-in frames, the project open.
std::unique_ptr<ShellWorld> Opened(const QString& aFile)
{
    auto w = std::make_unique<ShellWorld>(true, [] {
        frmWelcome = new Frame;
        frmProjectOptions = new Frame;
        frmTopicEditor = new Frame;
    });
    if (!w->Open(aFile))
        throw std::runtime_error("not opened");
    return w;
}

// Selects the topics with these captions in one go and runs the command; milliseconds.
double Run(const QString& aFile, const char* anAction, const QStringList& aCaptions)
{
    // The world is opened before the clock starts and closed when the function returns, so neither
    // step is part of the figure.
    const auto world = Opened(aFile);
    auto* trees = winMain->Trees();
    auto* model = trees->Model(TMlrContentTree::Toc);
    QHash<QString, QString> byCaption;
    // insert() replaces an earlier entry of the same key, so the captions have to be unique here;
    // of two topics with one caption, only the later listed could be selected.
    for (const auto& t : MlrTopics->GetTopicList(false))
        byCaption.insert(t.Caption, t.Id);
    QItemSelection selection;
    for (const QString& caption : aCaptions) {
        const QModelIndex node = model->IndexOfId(byCaption.value(caption));
        if (!node.isValid())
            throw std::runtime_error("no topic " + caption.toStdString());
        selection.select(node, node);
    }
    QApplication::setActiveWindow(winMain);
    trees->tvToc->setFocus();
    trees->tvToc->setCurrentIndex(model->IndexOfId(byCaption.value(aCaptions.first())));
    // ClearAndSelect replaces whatever setCurrentIndex selected, while the current index stays on
    // the first caption; Rows widens the single-cell ranges to whole rows. One call means one
    // selection change instead of thousands.
    trees->tvToc->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ShellWorld::Flush();
    modGeneral->UpdateActions();
    QAction* action = modGeneral->FindAction(QLatin1String(anAction));
    // trigger() on a disabled action does nothing, which would otherwise be reported as a very
    // fast run.
    if (!action || !action->isEnabled())
        throw std::runtime_error(std::string(anAction) + " is not enabled");
    const int before = MlrTopics->GetTopicCount();
    QElapsedTimer t;
    t.start();
    action->trigger();
    const double ms = t.nsecsElapsed() / 1e6;
    // Only the delete can be checked by count, since a move leaves it unchanged. The equality also
    // requires that the selected topics have no unselected children that go with them.
    if (QLatin1String(anAction) == QLatin1String("actnTocDelete") && MlrTopics->GetTopicCount() != before - aCaptions.size())
        throw std::runtime_error("not every selected topic was deleted");
    return ms;
}

// sqlite3 running the statements on the file in one transaction; milliseconds.
double Floor(const QString& aFile, const QString& aStatements)
{
    QProcess sqlite;
    QElapsedTimer t;
    // The clock starts before the process does, so the floor includes starting sqlite3 and waiting
    // for its exit.
    t.start();
    sqlite.start(QStringLiteral("sqlite3"), {aFile});
    sqlite.write(("BEGIN;\n" + aStatements + "COMMIT;\n").toUtf8());
    // End of input is what makes sqlite3 leave; with the channel open it would wait for more
    // statements.
    sqlite.closeWriteChannel();
    sqlite.waitForFinished(600000);
    if (sqlite.exitCode() != 0)
        throw std::runtime_error("sqlite3: " + sqlite.readAllStandardError().toStdString());
    return t.nsecsElapsed() / 1e6;
}

// An SQL text literal: a quote inside is doubled, so It's becomes 'It''s'. replace() works in
// place, hence the copy.
QString Quoted(const QString& aText) { return QLatin1Char('\'') + QString(aText).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

QString IdsOf(const QString& aFile, const QStringList& aCaptions)
{
    QStringList quoted;
    for (const QString& c : aCaptions)
        quoted << Quoted(c);
    // A subquery, not the ids themselves: sqlite3 looks the captions up while it runs the
    // statement, so that search is part of the floor.
    return QStringLiteral("SELECT idtopics FROM topics WHERE caption IN (%1)").arg(quoted.join(QLatin1Char(',')));
}

// Sets a new content on the topics with these captions and saves; milliseconds of the save.
double RunSave(const QString& aFile, const QStringList& aCaptions, QByteArray& aContent)
{
    const auto world = Opened(aFile);
    ShellWorld& w = *world;
    QHash<QString, QString> byCaption;
    for (const auto& t : MlrTopics->GetTopicList(false))
        byCaption.insert(t.Caption, t.Id);
    {
        using namespace mlr::richtext;
        QTextDocument doc;
        RichStyle style;
        QTextCursor c(&doc);
        // A new document already holds one empty block, so insertBlock is skipped on the first
        // pass and six passes give six paragraphs.
        for (int p = 0; p < 6; ++p) {
            if (p)
                c.insertBlock();
            c.insertText(QStringLiteral("A rewritten paragraph of about three hundred and thirty characters, as a merge "
                                        "or a replace leaves them: ledger invoice account balance payment customer vendor "
                                        "report company tax bank journal entry period budget asset ledger invoice account "
                                        "balance payment customer vendor report company tax bank journal entry period."));
        }
        aContent = SaveStream(doc, style);
    }
    // The contents are set inside one begin/end pair and before the clock starts; only Save() is
    // measured.
    modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups);
    for (const QString& caption : aCaptions)
        MlrTopics->SetTopicContent(byCaption.value(caption), aContent);
    modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
    QElapsedTimer t;
    t.start();
    if (!w.Save())
        throw std::runtime_error("not saved");
    return t.nsecsElapsed() / 1e6;
}

void Report(const char* aWhat, int aCount, double aMs, double aFloorMs)
{
    std::printf("%-44s %6d topics %10.1f ms %8.3f ms/topic   floor (sqlite3) %8.1f ms\n", aWhat, aCount, aMs, aMs / aCount, aFloorMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Every dialog is answered with Yes, so the delete's confirmation neither blocks the run nor
    // cancels the command.
    MlrDialogNotifyHook() = [](const QString&, TMlrMsgDlgType, TMlrMsgDlgButtons) { return int(mrYes); };
    return RunOnLargeProject(argc, argv, "bench_content_commands", [](const QString& file) {
        // Each run on a copy: the saved project stays as made.
        const QString copy = file + QStringLiteral(".run.mlr");
        const auto fresh = [&] {
            // QFile::copy doesn't overwrite an existing file, so the copy of the run before has to
            // go first.
            QFile::remove(copy);
            if (!QFile::copy(file, copy))
                throw std::runtime_error("no copy");
            return copy;
        };
        // sections(2, 1) gives "Section 0.1" and "Section 1.1": the same place k in each of the
        // first n chapters.
        const auto sections = [](int n, int k) {
            QStringList list;
            for (int c = 0; c < n; ++c)
                list << QStringLiteral("Section %1.%2").arg(c).arg(k);
            return list;
        };
        // Each pass of a loop overwrites these, so the last line uses the figures of the 5,000
        // pass. The block of chapters keeps its own values and isn't in the ratios.
        double deleted = 0, moved = 0, saved = 0, deleteFloor = 0, moveFloor = 0, saveFloor = 0;
        // Four times the topics: a linear command keeps its ms/topic, one that grows with the
        // square shows about four times as much.
        for (int n : {1250, 5000}) {
            const QStringList selected = sections(n, 1);
            deleted = Run(fresh(), "actnTocDelete", selected);
            deleteFloor = Floor(fresh(), QStringLiteral("DELETE FROM topics WHERE idtopics IN (%1);\n").arg(IdsOf(copy, selected)));
            Report("delete selected sections (one per chapter)", n, deleted, deleteFloor);
        }
        {
            QStringList chapters;
            for (int c = 1000; c < 2000; ++c)
                chapters << QStringLiteral("Chapter %1").arg(c);
            const double ms = Run(fresh(), "actnMoveDown", chapters);
            // The statement only raises the number of the selected rows and leaves the neighbours
            // they pass alone, so it is less work than a complete move.
            const double floor = Floor(fresh(), QStringLiteral("UPDATE topics SET \"order\" = \"order\" + 1 WHERE idtopics IN (%1);\n")
                                                    .arg(IdsOf(copy, chapters)));
            Report("move down a block of adjacent chapters", 1000, ms, floor);
        }
        for (int n : {1250, 5000}) {
            const QStringList selected = sections(n, 0);
            moved = Run(fresh(), "actnMoveDown", selected);
            moveFloor = Floor(fresh(), QStringLiteral("UPDATE topics SET \"order\" = \"order\" + 1 WHERE idtopics IN (%1);\n")
                                           .arg(IdsOf(copy, selected)));
            Report("move down selected sections (one per chapter)", n, moved, moveFloor);
        }
        for (int n : {1250, 5000}) {
            const QStringList selected = sections(n, 2);
            QByteArray content;
            saved = RunSave(fresh(), selected, content);
            // X'...' is a blob literal with two hex digits per byte. The two-value arg() fills
            // both places in one pass, so the text put in for %1 is not searched for %2.
            saveFloor = Floor(fresh(), QStringLiteral("INSERT OR REPLACE INTO topicscontent (idtopics, content, idproject) "
                                                      "SELECT idtopics, X'%1', idproject FROM topics WHERE idtopics IN (%2);\n")
                                           .arg(QString::fromLatin1(content.toHex()), IdsOf(copy, selected)));
            Report("save changed topic contents", n, saved, saveFloor);
        }
        std::printf("ratio at 5000 topics to the floor: delete %.1f, move down %.1f, save %.1f (goals: delete and move under "
                    "2000 ms, save under 3000 ms)\n",
                    deleted / deleteFloor, moved / moveFloor, saved / saveFloor);
    });
}
