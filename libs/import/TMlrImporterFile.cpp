/*
 * Imports a file as one topic: it checks that the file exists, leaves the reading to
 * MlrImportAsOneTopic, and reports either failure through DoError.
 */
#include "libs/import/TMlrImporterFile.h"

#include "libs/import/MlrImportLoad.h"

#include <QCoreApplication>
#include <QFileInfo>

bool TMlrImporterFile::DoImport()
{
    if (!QFileInfo(FileName()).isFile()) {
        DoError(QCoreApplication::translate("TMlrImporterDocument", "Error importing file - Input file doesn't exist"));
        return false;
    }
    QString error;
    if (!MlrImportAsOneTopic(FileName(), error)) {
        DoError(error);
        return false;
    }
    return true;
}
