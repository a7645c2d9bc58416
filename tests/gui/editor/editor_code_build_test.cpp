// A code build whose template reaches the editor services: "mlr5 sample.mlr build" runs a
// template that puts a topic of the sample into a temporary editor and prints its text and
// HTML; Python's html.parser reads the HTML back.
#include "libs/core/TMlrCliOptionsSettings.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs a whole code build in a separate process and checks what its template printed. A sample
// project is made first; its Code build is then pointed, by SQL, at a template written into a
// temporary folder, and the saved settings tell the program where that folder is. After the run
// the output is cut at the markers the template prints, the text part is checked directly and the
// HTML part goes through Python. The template path lives in the saved settings, shared with the
// child process, so it is set before the run and cleared after it.
void WriteText(const QString& aPath, const QString& aText)
{
    // Opening a file for writing creates the file but not its folders.
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    // A failed assertion returns from this helper only; the calling test is marked as failed but
    // goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aText.toUtf8());
}

QString Sqlite(const QString& aProject, const QString& aSql)
{
    // The trim drops the newline sqlite3 prints after a value, which the length check on the topic
    // id relies on. An UPDATE prints nothing and gives an empty string.
    const auto r = mlrtest::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), aProject, aSql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

TEST(EditorCodeBuild, ATemplatePrintsATopicsTextAndHtml)
{
    QTemporaryDir keep, tmp, runtime;
    const QString project = keep.filePath(QStringLiteral("sample.mlr"));
    const QStringList env = {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(),
                             QStringLiteral("QT_QPA_PLATFORM=")};
    const auto made = mlrtest::MakeSample(project);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString welcome = Sqlite(project, QStringLiteral("SELECT idtopics FROM topics WHERE helpid = 'welcome';"));
    // A query that finds no row gives an empty string, so the test stops here rather than pasting
    // an empty id into the template.
    ASSERT_EQ(welcome.size(), 32);

    const QString user = keep.filePath(QStringLiteral("templates"));
    WriteText(user + QStringLiteral("/code/editor-text/template.info"), QStringLiteral("[config]\nname=Editor text\nextension=txt\n"));
    // Only %1 is a place for arg(); the template's own <% and %> have no digit after the percent
    // sign and stay as they are.
    WriteText(user + QStringLiteral("/code/editor-text/topic.pas.txt"),
              QStringLiteral("<% var e: TMlrRichEdit; css: string;\n"
                             "   begin e := MlrEditor.CreateTemporaryEditor;\n"
                             "   MlrEditor.InsertTopicContent(e, '%1'); end; %>TEXT-BEGIN\n<%= MlrEditor.GetContentAsText(e) %>\nTEXT-END\n"
                             "HTML-BEGIN\n<%= MlrEditor.GetContentAsHtml(e, css) %>\nHTML-END\n"
                             "<% MlrEditor.DestroyTemporaryEditor(e); %>")
                  .arg(welcome));
    const QString out = keep.filePath(QStringLiteral("out/editor.txt"));
    Sqlite(project, QStringLiteral("UPDATE builds SET template = 'Editor text', output = '%1' WHERE name = 'Code';").arg(out));
    {
        // Saved before the program starts, because a separate process can't see settings that
        // exist only in this one.
        TMlrCliOptionsSettings settings(nullptr, nullptr);
        settings.SetTemplatesUserPath(user);
        settings.SaveToRegistry();
    }
    const auto run = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")),
                                         {project, QStringLiteral("build"), QStringLiteral("-s"), QStringLiteral("-only=Code")}, env);
    {
        // Cleared before the exit code is asserted: a failed ASSERT leaves the test at once and
        // would keep a path to a deleted temporary folder in the settings.
        TMlrCliOptionsSettings settings(nullptr, nullptr);
        settings.SetTemplatesUserPath(QString());
        settings.SaveToRegistry();
    }
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    QFile file(QFileInfo(out).absolutePath() + QStringLiteral("/topic.txt"));
    if (!file.exists())
        file.setFileName(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << QDir(QFileInfo(out).absolutePath()).entryList().join(",").toStdString();
    const QString printed = QString::fromUtf8(file.readAll());
    // The first cut takes all that follows the begin marker, the second what comes before the end
    // marker. Without a begin marker the result is empty and the checks below fail.
    const QString text = printed.section(QStringLiteral("TEXT-BEGIN"), 1).section(QStringLiteral("TEXT-END"), 0, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("Read it from the top, or jump to the details below."))) << printed.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("New to accounting software? Start with"))) << printed.toStdString();

    const QString html = printed.section(QStringLiteral("HTML-BEGIN"), 1).section(QStringLiteral("HTML-END"), 0, 0);
    const QString page = keep.filePath(QStringLiteral("page.html"));
    WriteText(page, html);
    // The script prints two lines: the sorted tag names, then the text with each stretch of white
    // space reduced to one space, so line breaks in the HTML can't split the sentence looked for.
    const auto parsed = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                            {QStringLiteral("-c"),
                                             QStringLiteral("import sys\n"
                                                            "from html.parser import HTMLParser\n"
                                                            "class P(HTMLParser):\n"
                                                            "    tags, text = set(), []\n"
                                                            "    def handle_starttag(self, tag, attrs): self.tags.add(tag)\n"
                                                            "    def handle_data(self, data): self.text.append(data)\n"
                                                            "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
                                                            "print(' '.join(sorted(p.tags))); print(' '.join(''.join(p.text).split()))\n"),
                                             page});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err.toStdString();
    const QStringList lines = QString::fromUtf8(parsed.out).split(QLatin1Char('\n'));
    // Compared as whole names after the split, so a tag such as span doesn't count as p.
    EXPECT_TRUE(lines.value(0).split(QLatin1Char(' ')).contains(QStringLiteral("p"))) << lines.value(0).toStdString();
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral("Read it from the top, or jump to the details below."))) << lines.value(1).toStdString();
}

} // namespace
