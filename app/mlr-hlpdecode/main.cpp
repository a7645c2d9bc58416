// The helper that turns a WinHelp file into a help project in the current folder: one
// argument, the help file's path; exit code 0 on success. On a damaged file it prints the
// reason and exits with 1, so a decoder fault never takes the program down with it.
#include "libs/platform/metafile/Metafile.h"
#include "libs/platform/winhelp/WinHelp.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <exception>

namespace {

// A metafile drawn on white, as a BMP file.
QByteArray DrawMetafile(const QByteArray& wmf)
{
    QImage drawn;
    if (!mlr::metafile::Render(wmf, mlr::metafile::Kind::Wmf, drawn))
        return {};
    QImage flat(drawn.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, drawn);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    return flat.save(&buffer, "BMP") ? bmp : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: mlr-hlpdecode <help file>\n", stderr);
        return 2;
    }
    const QString helpFile = QString::fromLocal8Bit(argv[1]);
    // Metafiles are drawn with fonts, which need a GUI application; no display is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // What this program prints is the reason of a failure, read by the importer: Qt's own
    // warnings (such as a missing runtime folder) stay out of it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    try {
        mlr::winhelp::DecompileHelpFile(helpFile, QDir::currentPath(), DrawMetafile);
    } catch (const std::exception& e) {
        std::fprintf(stdout, "%s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
