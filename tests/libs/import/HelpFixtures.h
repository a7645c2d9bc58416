#pragma once
// Fixtures of the CHM and ePub importer tests, made here: compiled help files from chmcmd
// and halibut, books written with Python's zipfile, and the tree of a contents file as
// Python's html.parser reads it.
#include "ImportWorld.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <map>

namespace importtest {

using mlrtest::FilesBelow;
using Files = std::map<QString, QByteArray>;

inline QString RunTool(const QString& aProgram, const QStringList& anArgs, const QString& aWhat)
{
    const auto r = mlrtest::RunProgram(aProgram, anArgs, {}, 300000);
    if (r.exitCode != 0)
        throw std::runtime_error((aWhat + QStringLiteral(" failed: ")).toStdString() + r.out.toStdString() + r.err.toStdString());
    return QString::fromUtf8(r.out);
}

// A CHM compiled by chmcmd from the files (paths relative to the project) with the contents
// file toc.hhc and, when given, the index index.hhk; the [FILES] list names every other file.
inline QString CompileChm(const QString& aFolder, const Files& aFiles, const QString& aName = QStringLiteral("help.chm"))
{
    QString list;
    for (const auto& [path, bytes] : aFiles) {
        WriteFile(aFolder + QLatin1Char('/') + path, bytes);
        if (path != QLatin1String("toc.hhc") && path != QLatin1String("index.hhk"))
            list += path + QLatin1Char('\n');
    }
    WriteFile(aFolder + QStringLiteral("/help.hhp"),
              (QStringLiteral("[OPTIONS]\nCompiled file=%1\nContents file=toc.hhc\n%2Language=0x409 English (United States)\n"
                              "Title=Fixture\n\n[FILES]\n")
                   .arg(aName, aFiles.count(QStringLiteral("index.hhk")) ? QStringLiteral("Index file=index.hhk\n") : QString()) +
               list)
                  .toUtf8());
    const QString chm = aFolder + QLatin1Char('/') + aName;
    QProcess p;
    p.setWorkingDirectory(aFolder);
    p.start(QStringLiteral("chmcmd"), {QStringLiteral("help.hhp")});
    mlrtest::Finish(p, 300000);
    if (!QFileInfo(chm).isFile())
        throw std::runtime_error("chmcmd wrote no CHM");
    return chm;
}

// A sitemap contents file: one line per entry, "\t" per level, "Name|Local".
inline QByteArray Sitemap(const QStringList& aLines)
{
    QString out = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML><HEAD></HEAD><BODY>\n"
                                 "<OBJECT type=\"text/site properties\"><param name=\"Window Styles\" value=\"0x800025\"></OBJECT>\n<UL>\n");
    int depth = 0;
    for (const QString& line : aLines) {
        const int d = static_cast<int>(line.size() - QString(line).remove(QLatin1Char('\t')).size());
        for (; depth < d; ++depth)
            out += QStringLiteral("<UL>\n");
        for (; depth > d; --depth)
            out += QStringLiteral("</UL>\n");
        const QStringList parts = line.trimmed().split(QLatin1Char('|'));
        out += QStringLiteral("<LI> <OBJECT type=\"text/sitemap\">\n<param name=\"Name\" value=\"%1\">\n"
                              "<param name=\"Local\" value=\"%2\">\n</OBJECT>\n")
                   .arg(parts.value(0), parts.value(1));
    }
    for (; depth > 0; --depth)
        out += QStringLiteral("</UL>\n");
    return (out + QStringLiteral("</UL>\n</BODY></HTML>\n")).toUtf8();
}

inline QByteArray Page(const QString& aBody) { return ("<html><body>" + aBody + "</body></html>").toUtf8(); }

// A small PNG.
inline QByteArray Png()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs Python with the script and arguments; its output trimmed.
inline QString Python(const QString& aScript, const QStringList& anArgs = {})
{
    return RunTool(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), aScript} + anArgs, QStringLiteral("python3"))
        .trimmed();
}

// Writes a zip with Python's zipfile: entries as (name, bytes); "mimetype" stored first when
// given. Symbolic links: a name ending in "@" holds the link's target.
inline QString PythonZip(const QString& aPath, const std::vector<std::pair<QString, QByteArray>>& anEntries)
{
    QStringList args{aPath};
    for (const auto& [name, bytes] : anEntries)
        args << name << QString::fromLatin1(bytes.toBase64());
    Python(QStringLiteral("import sys, zipfile, base64, stat\n"
                          "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                          "a = sys.argv[2:]\n"
                          "for i in range(0, len(a), 2):\n"
                          "    name, data = a[i], base64.b64decode(a[i+1])\n"
                          "    if name.endswith('@'):\n"
                          "        info = zipfile.ZipInfo(name[:-1]); info.create_system = 3\n"
                          "        info.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                          "        z.writestr(info, data)\n"
                          "    elif name == 'mimetype':\n"
                          "        z.writestr(name, data, compress_type=zipfile.ZIP_STORED)\n"
                          "    else:\n"
                          "        z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)\n"
                          "z.close()\n"),
           args);
    return aPath;
}

// The tree of a sitemap contents file as Python's html.parser reads it: the entries after
// the first UL, one "Name" a line, "." per level below the first.
inline QString PythonSitemapTree(const QString& aHhc)
{
    return Python(QStringLiteral("import sys\n"
                                 "from html.parser import HTMLParser\n"
                                 "class P(HTMLParser):\n"
                                 "    def __init__(s):\n"
                                 "        super().__init__(); s.seen=False; s.depth=-1; s.out=[]; s.cur=None\n"
                                 "    def handle_starttag(s, tag, attrs):\n"
                                 "        a = {k.lower(): v for k, v in attrs}\n"
                                 "        if tag == 'ul':\n"
                                 "            s.depth += 1; s.seen = True\n"
                                 "        elif tag == 'object' and s.seen:\n"
                                 "            s.cur = [s.depth, '']; s.out.append(s.cur)\n"
                                 "        elif tag == 'param' and s.cur is not None and (a.get('name') or '').upper() == 'NAME':\n"
                                 "            s.cur[1] = a.get('value') or ''\n"
                                 "    def handle_endtag(s, tag):\n"
                                 "        if tag == 'ul': s.depth -= 1\n"
                                 "p = P(); p.feed(open(sys.argv[1], encoding='utf-8', errors='replace').read())\n"
                                 "print('\\n'.join('.' * d + n for d, n in p.out))\n"),
                  {aHhc});
}

// The import world with the run of one file through the import window's table (Import,
// then the table of contents under the project topic) into a new project, saved.
class HelpImportWorld : public ImportWorld {
protected:
    bool ImportAndSave(const QString& aFile)
    {
        NewProject();
        const bool ok = TMlrImportRun().Run({aFile}, {});
        Save();
        return ok;
    }
    QString Sql(const QString& aSql) const { return mlrtest::SqliteShell(project, aSql); }
};

} // namespace importtest
