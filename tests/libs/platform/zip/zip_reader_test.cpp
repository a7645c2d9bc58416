// Checked extraction of archives Python's zipfile writes: what is extracted, and archives
// refused before anything is written (names, links, encryption, caps, a link in the target
// leading out, a directory that lies about sizes).
#include "libs/platform/zip/ZipReader.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using mlr::zip::ExtractAll;
using mlr::zip::ExtractLimits;
using mlrtest::FilesBelow;

namespace {

// An archive of (name, text) entries; a name ending in "@" is a symbolic link to the text;
// the script may change the raw bytes afterwards (b: the bytes).
QString PythonZip(const QString& aPath, const QStringList& anEntries, const QString& aPatch = QString())
{
    // The arguments are the archive's path and then names and texts in pairs, so anEntries needs
    // an even count. A link is marked by the file type in the upper 16 bits of external_attr,
    // which hold a Unix mode when create_system is 3. The patch runs after the archive is closed
    // and works on b; an empty one writes the same bytes back.
    const QString script = QStringLiteral("import sys, zipfile, stat\n"
                                          "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                          "a = sys.argv[2:]\n"
                                          "for i in range(0, len(a), 2):\n"
                                          "    if a[i].endswith('@'):\n"
                                          "        info = zipfile.ZipInfo(a[i][:-1]); info.create_system = 3\n"
                                          "        info.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                                          "        z.writestr(info, a[i+1])\n"
                                          "    else:\n"
                                          "        z.writestr(a[i], a[i+1])\n"
                                          "z.close()\n"
                                          "b = bytearray(open(sys.argv[1], 'rb').read())\n") +
                           aPatch + QStringLiteral("\nopen(sys.argv[1], 'wb').write(b)\n");
    const auto r = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script, aPath} + anEntries);
    // Python is required here: if it is missing the tests fail, they aren't skipped.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return aPath;
}

TEST(ZipReader, ExtractsEntriesWithTheirFolders)
{
    QTemporaryDir dir;
    // "a/b/c.txt" comes without entries for its folders, so the reader must make them from the
    // name, while "d/" is a folder entry of its own. On Linux zipfile leaves the backslash in
    // "sub\win.txt" as it is.
    const QString zip = PythonZip(dir.filePath("a.zip"), {"a/b/c.txt", "deep", "top.txt", "top", "sub\\win.txt", "win", "d/", ""});
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    QString error;
    ASSERT_TRUE(ExtractAll(zip, out, error)) << error.toStdString();
    EXPECT_EQ(FilesBelow(out), (QStringList{"a", "a/b", "a/b/c.txt", "d", "sub", "sub/win.txt", "top.txt"}));
    EXPECT_EQ(mlrtest::ReadFile(out + "/a/b/c.txt"), "deep");
    EXPECT_EQ(mlrtest::ReadFile(out + "/sub/win.txt"), "win") << "\"\\\" is read as \"/\"";
}

TEST(ZipReader, RefusedArchivesWriteNothing)
{
    // Where "ok.txt" comes first, an entry with nothing wrong stands before the bad one. An empty
    // target afterwards shows that the whole archive is checked before the first file is written.
    struct Case {
        const char* what;
        QStringList entries;
        QString patch;
        // In the order number of entries, bytes for one entry, bytes for all together, as the
        // cases below use them.
        ExtractLimits limits;
        // Runs on the target before its contents are recorded, so what it puts there doesn't count
        // as written by the reader.
        std::function<void(const QString& target)> prepare;
        QString error; // empty: any reason
    };
    const ExtractLimits normal;
    // Python's zipfile writes the uncompressed size at offset 22 of a local header and 24 of
    // a central directory entry.
    const QString lie = QStringLiteral("import struct\n"
                                       "for sig, off in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
                                       "    i = b.find(sig, 0)\n"
                                       "    while i >= 0:\n"
                                       "        b[i+off:i+off+4] = struct.pack('<I', 10)\n"
                                       "        i = b.find(sig, i + 4)\n");
    // The caps are tried just past their edge: 100 bytes against 99, 3 entries against 2. For the
    // total, two entries of 60 bytes each stay below 100 but make 120 together. In the last case
    // the patch declares 10 bytes for each entry, which fits the cap of 1000, while "big" really
    // unpacks to 5000, so the declared sizes can't be what decides.
    const std::vector<Case> cases{
        {"a \"..\" part", {"ok.txt", "x", "a/../../x", "evil"}, {}, normal, {}, "The entry \"a/../../x\" has a \".\" or \"..\" in its path"},
        {"a \".\" part", {"ok.txt", "x", "./x", "evil"}, {}, normal, {}, "The entry \"./x\" has a \".\" or \"..\" in its path"},
        {"an absolute name", {"ok.txt", "x", "/etc/x", "evil"}, {}, normal, {}, "The entry \"/etc/x\" has an absolute path"},
        {"a Windows absolute name", {"ok.txt", "x", "\\x", "evil"}, {}, normal, {}, "The entry \"\\x\" has an absolute path"},
        {"a drive letter", {"ok.txt", "x", "C:x", "evil"}, {}, normal, {}, "The entry \"C:x\" names a drive"},
        {"a link", {"ok.txt", "x", "l@", "/etc"}, {}, normal, {}, "The entry \"l\" is a link"},
        {"an entry past the cap", {"ok.txt", "x", "big", QString(100, 'a')}, {}, {100, 99, 1000}, {},
         "The entry \"big\" inflates to 100 bytes, more than the 99 allowed"},
        {"a total past the cap", {"a", QString(60, 'a'), "b", QString(60, 'b')}, {}, {100, 100, 100}, {},
         "The entries up to \"b\" inflate to more than the 100 bytes allowed"},
        {"too many entries", {"a", "1", "b", "2", "c", "3"}, {}, {2, 100, 100}, {}, "The archive has 3 entries, more than the 2 allowed"},
        {"a link in the target leading out", {"ok.txt", "x", "out/x", "evil"}, {}, normal,
         [](const QString& aTarget) { QFile::link(QDir::tempPath(), aTarget + "/out"); }, "The entry \"out/x\" leaves the folder"},
        {"a directory that lies about sizes", {"ok.txt", "x", "big", QString(5000, 'a')}, lie, {100, 1000, 100000}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so nothing left by one case can show up in the next.
        QTemporaryDir dir;
        const QString zip = PythonZip(dir.filePath("bad.zip"), c.entries, c.patch);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        if (c.prepare)
            c.prepare(out);
        // Taken after prepare, so the link it makes is in both listings.
        const QStringList before = FilesBelow(out);
        QString error;
        EXPECT_FALSE(ExtractAll(zip, out, error, c.limits));
        // The lying directory leaves the wording open, but some reason must still be given.
        if (!c.error.isEmpty())
            EXPECT_EQ(error, c.error);
        else
            EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(FilesBelow(out), before) << "nothing is written";
    }
}

TEST(ZipReader, NoArchiveOrNoFolder)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("not.zip"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no zip at all");
    f.close();
    QString error;
    // The target folder exists, so the refusal can come from the file alone.
    EXPECT_FALSE(ExtractAll(dir.filePath("not.zip"), dir.path(), error));
    EXPECT_TRUE(error.startsWith("The file is no zip archive that can be read")) << error.toStdString();
    const QString zip = PythonZip(dir.filePath("a.zip"), {"a", "1"});
    // Now the archive is good and the folder is missing: the reader reports it and doesn't create
    // it. The string still holds the first message, so the exact comparison also shows that it is
    // replaced.
    EXPECT_FALSE(ExtractAll(zip, dir.filePath("missing"), error));
    EXPECT_EQ(error, QStringLiteral("The folder \"%1\" doesn't exist").arg(dir.filePath("missing")));
}

} // namespace
