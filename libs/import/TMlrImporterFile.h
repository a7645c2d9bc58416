#pragma once
// One topic made of a whole file, read as the editor reads it (the import window uses it
// for text files).
#include "libs/import/TMlrImporterBase.h"

class TMlrImporterFile : public TMlrImporterBase {
public:
    using TMlrImporterBase::TMlrImporterBase;

protected:
    bool DoImport() override;
};
