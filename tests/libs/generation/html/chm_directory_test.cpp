// The compiled help file's directory after chmcmd, made here by chmcmd itself and read by
// chmlib's own tools (enum_chmLib, extract_chmLib).
#include "libs/generation/html/MlrChmDirectory.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A project of aCount pages "Chapter<n>.html" compiled by chmcmd; the .chm's path.
QString CompileChm(const QTemporaryDir& aDir, int aCount)
{
    // These names are used twice, for the files written here and for the [FILES] section of the
    // project.
    QStringList pages;
    for (int i = 0; i < aCount; ++i) {
        pages << QStringLiteral("Chapter%1.html").arg(i);
        QFile f(aDir.filePath(pages.last()));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<html><head><title>C%1</title></head><body><h1>Chapter %1</h1></body></html>").arg(i).toUtf8());
    }
    QFile hhp(aDir.filePath(QStringLiteral("p.hhp")));
    EXPECT_TRUE(hhp.open(QIODevice::WriteOnly));
    // The default topic is Chapter0.html, so aCount should be at least 1.
    hhp.write("[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=p.chm\nDefault topic=Chapter0.html\nTitle=T\n\n[FILES]\n");
    hhp.write(pages.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Flushes the project file to disk before chmcmd reads it; each page file was closed by its
    // destructor at the end of its loop turn.
    hhp.close();
    QProcess chmcmd;
    // The project names its pages and its output without a folder, so they resolve against this
    // directory.
    chmcmd.setWorkingDirectory(aDir.path());
    chmcmd.start(QStringLiteral("chmcmd"), {QStringLiteral("p.hhp")});
    const auto r = mlrtest::Finish(chmcmd, 120000);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // the path is returned even after a failed compile.
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    return aDir.filePath(QStringLiteral("p.chm"));
}

// Counts only lines that end in a page name, so other entries in the tool's listing do not matter.
int ListedPages(const QString& aChm)
{
    const auto r = mlrtest::RunProgram(QStringLiteral("enum_chmLib"), {aChm});
    return int(QString::fromUtf8(r.out).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("/Chapter\\d+\\.html$"))).size());
}

// Must build the same names as CompileChm.
QStringList Pages(int aCount)
{
    QStringList pages;
    for (int i = 0; i < aCount; ++i)
        pages << QStringLiteral("Chapter%1.html").arg(i);
    return pages;
}

} // namespace

TEST(ChmDirectory, ALargeFileListsWholeOnceItsHeaderIsMended)
{
    QTemporaryDir dir;
    const QString chm = CompileChm(dir, 301);
    // As chmcmd leaves it: the first listing chunk is hidden.
    ASSERT_LT(ListedPages(chm), 301);
    EXPECT_FALSE(ChmNamesNotReadable(chm, Pages(301)).isEmpty());

    QString reason;
    // The checks below only make sense on a mended file, so a failure stops the test here.
    ASSERT_TRUE(RepairChmListing(chm, reason)) << reason.toStdString();
    EXPECT_EQ(ListedPages(chm), 301);
    EXPECT_EQ(ChmNamesNotReadable(chm, Pages(301)), QStringList());
    QTemporaryDir out;
    const auto extracted = mlrtest::RunProgram(QStringLiteral("extract_chmLib"), {chm, out.path()});
    EXPECT_EQ(extracted.exitCode, 0);
    int files = 0;
    // The iterator advances in the loop header; the body only counts.
    for (QDirIterator it(out.path(), {QStringLiteral("Chapter*.html")}, QDir::Files); it.hasNext(); it.next())
        ++files;
    EXPECT_EQ(files, 301);
}

TEST(ChmDirectory, ASmallFileStaysAsItIsAndADamagedOneIsRefused)
{
    QTemporaryDir dir;
    const QString chm = CompileChm(dir, 5);
    const QByteArray before = mlrtest::ReadFile(chm);
    QString reason;
    ASSERT_TRUE(RepairChmListing(chm, reason)) << reason.toStdString();
    // Success here means nothing needed mending: the file is the same byte for byte.
    EXPECT_EQ(mlrtest::ReadFile(chm), before);
    EXPECT_EQ(ChmNamesNotReadable(chm, Pages(5)), QStringList());
    // A name that was never compiled comes back, so the empty list above is a real result.
    EXPECT_EQ(ChmNamesNotReadable(chm, {QStringLiteral("Chapter9.html")}), QStringList{QStringLiteral("Chapter9.html")});

    QFile cut(chm);
    // Keeps just the first 96 bytes.
    ASSERT_TRUE(cut.resize(0x60));
    EXPECT_FALSE(RepairChmListing(chm, reason));
    EXPECT_EQ(reason, QStringLiteral("its directory is damaged"));
    // For a file it cannot read, the function returns all the names asked for, in their order, not
    // an empty list.
    EXPECT_EQ(ChmNamesNotReadable(chm, Pages(2)), Pages(2));
}
