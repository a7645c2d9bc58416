// The decoded help file written as a help project: .hpj, one .rtf and the pictures.
#include "libs/platform/winhelp/HlpReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unicode/ucnv.h>

namespace mlr::winhelp {

namespace {

// Text of the help file's code page as a QString, through ICU's converters (Latin-1 when the
// code page is unknown to them).
QString FromCodePage(const QByteArray& text, int codePage)
{
    // Both spellings are tried in turn, for code page 1252 "windows-1252" and then "cp1252". A
    // converter that opens but fails on the text also moves on to the next name.
    for (const QByteArray& name : {"windows-" + QByteArray::number(codePage), "cp" + QByteArray::number(codePage)}) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* conv = ucnv_open(name.constData(), &status);
        if (U_FAILURE(status))
            continue;
        // Room for two UTF-16 units per byte and two spare, so 10 bytes get 22. A text that still
        // doesn't fit gives a failure status and is not returned cut short.
        QString out(text.size() * 2 + 2, Qt::Uninitialized);
        status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                        text.constData(), int32_t(text.size()), &status);
        ucnv_close(conv);
        if (U_SUCCESS(status)) {
            out.truncate(n);
            return out;
        }
    }
    return QString::fromLatin1(text);
}

// One line of the project file: no line breaks inside.
QString OneLine(QString s)
{
    // CR and LF each become a space, so a CR LF pair leaves two. A break left in a title would
    // turn the rest of it into a separate line of the project file.
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QFile buffers what it is given, so a full disk may show only at the flush.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw HlpError(QStringLiteral("can't write %1: %2").arg(QFileInfo(path).fileName(), f.errorString()));
}

} // namespace

// Both texts are built whole in memory before the first file is opened, and the pictures are
// written last. A failed write raises HlpError and leaves the files written before it in place.
void WriteHelpProject(const HlpDocument& doc, const QString& folder, const QString& baseName,
                      const MetafileRenderer& render)
{
    const QString rtfName = baseName + QStringLiteral(".rtf");
    QString hpj;
    hpj += QStringLiteral("[OPTIONS]\n");
    hpj += QStringLiteral("TITLE=") + OneLine(FromCodePage(doc.title, doc.codePage)) + QLatin1Char('\n');
    hpj += QStringLiteral("COPYRIGHT=") + OneLine(FromCodePage(doc.copyright, doc.codePage)) + QLatin1Char('\n');
    hpj += QStringLiteral("\n[FILES]\n") + rtfName + QLatin1Char('\n');
    if (!doc.map.isEmpty()) {
        hpj += QStringLiteral("\n[MAP]\n");
        for (const HlpMapEntry& m : doc.map)
            hpj += m.name + QLatin1Char(' ') + QString::number(m.number) + QLatin1Char('\n');
    }

    // The group opened here stays open over all topics and is closed by the last brace added
    // below.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg" + QByteArray::number(doc.codePage) + "\\deff0\n";
    rtf += doc.fontTable + '\n' + doc.colorTable + '\n';
    for (qsizetype i = 0; i < doc.topics.size(); ++i) {
        const HlpTopic& t = doc.topics[i];
        // The break stands between topics, so three topics get two.
        if (i > 0)
            rtf += "\\page\n";
        rtf += "#{\\footnote # " + t.name.toLatin1() + "}\n";
        if (!t.title.isEmpty())
            rtf += "${\\footnote $ " + RtfText(t.title) + "}\n";
        if (!t.keywords.isEmpty()) {
            // All keywords of a topic share one footnote, with semicolons between them, as in
            // "open;close".
            QByteArray k;
            for (const QByteArray& kw : t.keywords)
                k += (k.isEmpty() ? "" : ";") + RtfText(kw);
            rtf += "K{\\footnote K " + k + "}\n";
        }
        rtf += t.rtf;
        // A topic without a body still gets one empty paragraph after its footnotes.
        if (t.rtf.isEmpty())
            rtf += "\\pard\\par\n";
    }
    rtf += "}\n";

    // The project file goes out as UTF-8, while the RTF is already a byte string in the help
    // file's code page and is written unchanged.
    WriteFile(QDir(folder).filePath(baseName + QStringLiteral(".hpj")), hpj.toUtf8());
    WriteFile(QDir(folder).filePath(rtfName), rtf);
    for (const HlpPicture& p : doc.pictures) {
        // Without a renderer a metafile picture falls back to its bmp, which is empty until drawn,
        // so the test below skips it. A renderer that returns nothing has the same effect.
        const QByteArray bytes = !p.metafile.isEmpty() && render ? render(p.metafile) : p.bmp;
        if (!bytes.isEmpty())
            WriteFile(QDir(folder).filePath(p.fileName), bytes);
    }
}

void DecompileHelpFile(const QString& helpFilePath, const QString& folder, const MetafileRenderer& render)
{
    QFile f(helpFilePath);
    if (!f.open(QIODevice::ReadOnly))
        throw HlpError(QStringLiteral("can't read the help file: %1").arg(f.errorString()));
    constexpr qint64 kMaxHelpFile = 1024LL * 1024 * 1024;
    // Tested before readAll, so a file over the cap is never loaded into memory.
    if (f.size() > kMaxHelpFile)
        throw HlpError(QStringLiteral("help file of %1 bytes beyond the cap").arg(f.size()));
    const QByteArray data = f.readAll();
    const HlpDocument doc = DecodeHelpFile(data);
    // The output is named after the help file, without any folder of it.
    QString base = QFileInfo(helpFilePath).completeBaseName();
    // completeBaseName cuts at the last dot: "guide.v2.hlp" gives "guide.v2", while ".hlp" gives
    // an empty name and so becomes "help".
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
        base = QStringLiteral("help");
    WriteHelpProject(doc, folder, base, render);
}

} // namespace mlr::winhelp
