// Benchmark (not a test): the HTML export pipeline of an html build over 1,000 and 10,000
// topics of 5 paragraphs of 60 words each (topic rows and contents written straight into
// the project file with sqlite3), each phase timed on its own: the merge (topics appended
// between their separators, conditional sections, library items), the one export of the
// merged document to HTML and CSS, and the cut into topic pieces. The per-topic times tell
// whether the pipeline stays linear.
//
// "bench_html_pipeline" runs both sizes; "bench_html_pipeline N" one size.
#include "HtmlWorld.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

using namespace htmltest;

namespace {

// The html generator with a clock at each phase boundary.
class TimedGenerator : public TMlrGeneratorHtml {
public:
    QElapsedTimer clock;
    qint64 mergeStart = -1, exportStart = -1, exportEnd = -1, cutStart = -1, cutEnd = -1;
    qsizetype pieces = 0;

    TimedGenerator()
    {
        OnLog = [this](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            if (type == ltError || type == ltWarning)
                std::printf("  log: %s\n", qPrintable(text));
            if (text.startsWith(QLatin1String("Extracting HTML content")))
                exportStart = clock.elapsed();
        };
    }

protected:
    void DoBeforeAddTopics(QWidget*) override { mergeStart = clock.elapsed(); }
    void DoProcessCss(QString& aCss) override
    {
        exportEnd = clock.elapsed();
        TMlrGeneratorHtml::DoProcessCss(aCss);
    }
    void DoBeforeParseHtml() override { cutStart = clock.elapsed(); }
    void DoAfterParseHtml() override { cutEnd = clock.elapsed(); }
    void AddHtmlPiece(const QString& aKey, const QString& aHtml) override
    {
        TMlrGeneratorHtml::AddHtmlPiece(aKey, aHtml);
        if (aHtml.isEmpty())
            ++pieces; // each topic's piece is created with an empty append first
    }
};

// Five paragraphs of sixty words, as the editor stores them.
QByteArray ContentStream(HtmlWorld& w)
{
    static const char* const words[] = {"ledger", "invoice", "balance", "account", "payment", "report", "company", "customer",
                                        "vendor", "tax", "journal", "period"};
    MlrRichEdit edit;
    w.helper->SetupEditorProperties(&edit);
    QTextCursor c(&edit.Document());
    for (int p = 0; p < 5; ++p) {
        QStringList text;
        for (int i = 0; i < 60; ++i)
            text << QLatin1String(words[(p * 60 + i) % 12]);
        RichItem item;
        item.newParagraph = true;
        item.text = text.join(QLatin1Char(' ')) + QLatin1Char('.');
        c.movePosition(QTextCursor::End);
        InsertItem(edit.Style(), c, item, p > 0);
    }
    return edit.SaveToStream();
}

struct Figures {
    qint64 merge, exportHtml, cut;
};

Figures RunSize(int count)
{
    HtmlWorld w;
    const QByteArray stream = ContentStream(w);
    w.projects->SaveProject();
    w.projects->CloseProject();
    // Twenty chapters, the topics under them.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1),"
        " root AS (SELECT idtopics AS id, idproject AS p FROM topics WHERE idparent NOT IN (SELECT idtopics FROM topics))"
        " INSERT INTO topics (idtopics, idparent, `order`, kind, caption, helpid, helpcontext, visibility, idproject)"
        " SELECT printf('C%031X', i), root.id, i, 0, 'Chapter ' || i, 'chapter_' || i, 10000000 + i, 0, root.p FROM n, root WHERE i <= 20"
        " UNION ALL SELECT printf('T%031X', i), printf('C%031X', (i - 1) % 20 + 1), i, 0, 'Topic ' || i, 'topic_' || i, i, 0, root.p"
        "   FROM n, root WHERE i <= %2;"
        " INSERT INTO topicscontent (idtopics, content, idproject) SELECT idtopics, X'@CONTENT@', idproject FROM topics"
        "   WHERE idparent IN (SELECT idtopics FROM topics);")
                            .arg(count)
                            .arg(count - 20)
                            .replace(QLatin1String("@CONTENT@"), QString::fromLatin1(stream.toHex()));
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {w.projectFile});
    sqlite.waitForStarted();
    sqlite.write(sql.toUtf8());
    sqlite.closeWriteChannel();
    sqlite.waitForFinished(-1);
    if (sqlite.exitCode() != 0)
        std::printf("sqlite3: %s\n", sqlite.readAllStandardError().constData());
    w.projects->OpenProject(w.projectFile, false);
    const QString empty = w.userRoot + QStringLiteral("/html/empty/");
    gentest::WriteFile(empty + QStringLiteral("template.info"), "[config]\nname=Empty\nextension=html\n");
    w.templates->UpdateTemplateList();

    TimedGenerator g;
    g.GeneratorInfo().SetCurrentBuildId(w.build);
    g.clock.start();
    const bool ok = g.Compile(w.output, empty);
    const Figures f{g.exportStart - g.mergeStart, g.exportEnd - g.exportStart, g.cutEnd - g.cutStart};
    std::printf("%6d topics (%lld pieces%s): merge %6lld ms, export %6lld ms, cut %5lld ms; together %6lld ms, %.3f ms a topic\n",
                w.topics->GetTopicCount() - 1, static_cast<long long>(g.pieces), ok ? "" : ", run failed",
                static_cast<long long>(f.merge), static_cast<long long>(f.exportHtml), static_cast<long long>(f.cut),
                static_cast<long long>(f.merge + f.exportHtml + f.cut), double(f.merge + f.exportHtml + f.cut) / count);
    std::fflush(stdout);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    mlrtest::UsePrivateFolders(tmp.path());
    QApplication app(argc, argv);
    qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    mlr::InitializeUtils();
    if (argc > 1) {
        RunSize(QByteArray(argv[1]).toInt());
    } else {
        const Figures small = RunSize(1000);
        const Figures large = RunSize(10000);
        const double perSmall = double(small.merge + small.exportHtml + small.cut) / 1000;
        const double perLarge = double(large.merge + large.exportHtml + large.cut) / 10000;
        std::printf("per-topic time at 10,000 / at 1,000: %.2f\n", perSmall > 0 ? perLarge / perSmall : 0.0);
    }
    mlr::DeleteSessionTempDirectory();
    mlr::FinalizeUtils();
    return 0;
}
