// make_report_parts DESCRIPTION FOLDER...
//
// Writes the part documents of a report template (cover, headers and footers) described in
// DESCRIPTION into each template FOLDER, through the report template model, so each file is
// replaced whole. Run by the build for the program's own report templates.
//
// Exit code 0 when every folder got its parts, 1 otherwise.

#include "Templates/parts/ReportParts.h"

#include "libs/editor/MlrRVItems.h"
#include "libs/generation/report/TMlrReportTemplate.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fputs("Usage: make_report_parts DESCRIPTION FOLDER...\n", stderr);
        return 1;
    }
    // Documents lay out text, which needs a GUI application, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        RegisterMlrRVItems();
        QFile description(args[1]);
        if (!description.open(QIODevice::ReadOnly))
            throw mlr::Exception(QStringLiteral("The description \"%1\" can't be read: %2").arg(args[1], description.errorString()));
        TMlrReportTemplate parts;
        mlr::templates::ReadReportParts(QString::fromUtf8(description.readAll()), parts);
        for (const QString& folder : args.mid(2)) {
            // The in-memory "template.info" only names the folder: its keys are not written.
            TMlrReportIniFile ini(folder + QStringLiteral("/template.info"));
            parts.Cover().SaveToIni(&ini);
            parts.HeadersInfo().SaveToIni(&ini);
            parts.FootersInfo().SaveToIni(&ini);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_report_parts: %s\n", e.what());
        return 1;
    }
}
