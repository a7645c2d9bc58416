// A build whose files the system refuses part way (a full disk, a file size limit) fails
// with the system's reason and the file's name; it never reports success. The child runs
// under a low RLIMIT_FSIZE with SIGXFSZ ignored, so a write past the limit gets EFBIG as a
// full disk gives ENOSPC: root is bound by the limit too.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

mlrtest::ProcessResult BuildUnderSizeLimit(const QStringList& args, rlim_t aLimit)
{
    QProcess process;
    process.setProgram(mlrtest::BinPath("mlr5"));
    process.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "");
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([aLimit] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{aLimit, aLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start();
    return mlrtest::Finish(process);
}

} // namespace

TEST(ConsoleBuild, FilesTheSystemRefusesFailTheBuild)
{
    struct Case {
        rlim_t limit;       // what fits in this many bytes, and the first file that doesn't
        const char* build;
        const char* output; // relative to the case's folder
        const char* named;  // the end of the name the error line gives ("": an outside tool's words)
        const char* reason = "File too large";
    };
    // The limits fall between the sample's file sizes, so some files are whole before one is
    // refused; at 20000 bytes every file of the book fits and the book (48 KB) doesn't. The
    // web template's largest files (its script, the search index) change with the template:
    // whichever comes first is named.
    const Case cases[] = {
        {16000, "Web", "web/index.html", ""},
        {4096, "EPUB", "epub/book.epub", ".xhtml"},
        {20000, "EPUB", "book/book.epub", "/book.epub"},
        {2048, "Code", "code/help.h", "/help.h"},
        {4096, "QtHelp", "qthelp/help.qhc", "/help.qhp"},
        {4096, "Word", "word/help.docx", "/help.docx"},
        {4096, "PDF", "pdf/help.pdf", "/help.pdf"},
        // The compilers and converters write their files themselves: the log has their
        // words (chmcmd's has no errno).
        {30000, "CHM", "chm/help.chm", "", "EWriteError: Stream write error"},
        {30000, "Kindle", "kindle/help.mobi", "", "OSError: [Errno 27] File too large"},
    };
    QTemporaryDir dir;
    const QString project = dir.filePath("p.mlr");
    const auto made = mlrtest::MakeSample(project);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " " + c.output);
        const QString output = dir.filePath(c.output);
        const auto r = BuildUnderSizeLimit({project, "build", "-s", QStringLiteral("-only=%1").arg(c.build),
                                            QStringLiteral("-output=%1:%2").arg(c.build, output)},
                                           c.limit);
        const QString log = QString::fromUtf8(r.out + r.err);
        EXPECT_EQ(r.exitCode, 1) << log.toStdString();
        EXPECT_FALSE(log.contains("Generation successful")) << log.toStdString();
        const QRegularExpression refused("\\[X\\] .*" + QRegularExpression::escape(c.named) + "\"[^\\n]*: " + QRegularExpression::escape(c.reason));
        EXPECT_TRUE(*c.named ? refused.match(log).hasMatch() : log.contains(c.reason)) << log.toStdString();
        // The e-book and the help compiler work in a folder of the run's own: what they
        // leave behind after a failure is nothing.
        const QString build = QString::fromLatin1(c.build);
        if (build == "EPUB" || build == "QtHelp" || build == "CHM" || build == "Kindle")
            EXPECT_TRUE(QDir(QFileInfo(output).path()).isEmpty()) << QDir(QFileInfo(output).path()).entryList().join(' ').toStdString();
    }
}
