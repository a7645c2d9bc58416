#pragma once
// The project's list of topic statuses (client table status): caption, colour and an order
// value that nothing sorts by. With no project open nothing changes and the answers are
// empty.

#include "libs/content/MlrContentRows.h"

#include <vector>

struct TMlrStatusInfo {
    QString Id;
    QString Caption;
    int Color = 0; // red in the lowest byte, then green, then blue
    bool operator==(const TMlrStatusInfo&) const = default;
};
using TMlrStatusInfoArray = std::vector<TMlrStatusInfo>;

class TMlrStatus : public TMlrContentRowsBase {
public:
    using TMlrContentRowsBase::TMlrContentRowsBase;
    QString ClassName() const override { return QStringLiteral("TMlrStatus"); }

    QString CreateStatus();
    // False when the row is missing or the delete fails.
    bool DeleteStatus(const QString& aStatusId);
    void DeleteAllStatus();
    QString GetStatusCaption(const QString& aStatusId);
    void SetStatusCaption(const QString& aStatusId, const QString& aCaption);
    int GetStatusColor(const QString& aStatusId);
    void SetStatusColor(const QString& aStatusId, int aColor);
    int GetStatusCount();
    TMlrStatusInfoArray GetStatusList();

private:
    void SetColumn(const QString& aStatusId, int aColumn, const QVariant& aValue);
};

extern TMlrStatus* MlrStatus;
