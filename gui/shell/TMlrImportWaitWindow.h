#pragma once
// The importers' wait window answered by the shell: the program's TwinWait (winWait), made
// on the first message of a run and freed at its end.
#include "libs/import/TMlrImporterBase.h"

class TMlrImportWaitWindow : public IMlrImportWait {
public:
    void Create() override;
    void Free() override;
    bool Exists() const override;
    void ShowMessage(const QString& aTitle, const QString& aMessage) override;
    void SetLog(const QString& aText, int aPos, int aMax) override;
    void ForceClose() override;
    void SetCancellable(bool aValue) override;
    bool CancelRequested() const override;
};
