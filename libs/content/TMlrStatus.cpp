/*
 * Creates, reads, edits and deletes topic statuses as rows of FDataTable. Public methods do their
 * work inside Within, directly or through SetColumn, and those with an answer pass the value that
 * stands for no result first. Work on a single status places the cursor on the row with the given
 * id and then acts on the current row, so nothing may move the cursor in between.
 */
#include "libs/content/TMlrStatus.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/schema/MlrSchema.h"

#include <QCoreApplication>

TMlrStatus* MlrStatus = nullptr;

namespace st = mlr::schema::status;

namespace {
const QString IdField = QStringLiteral("idstatus");
}

QString TMlrStatus::CreateStatus()
{
    return Within(QString(), [&] {
        const QString id = mlr::NewShortGuid(32);
        // The id is made before the append so that the same value goes into the row and back to
        // the caller.
        mlr::content::AppendAndPost(*FDataTable, [&] {
            FDataTable->SetValue(st::idstatus, id);
            FDataTable->SetValue(st::caption, QCoreApplication::translate("TMlrStatus", "New status"));
            FDataTable->SetValue(st::color, 0);
        });
        return id;
    });
}

bool TMlrStatus::DeleteStatus(const QString& aStatusId)
{
    return Within(false, [&] {
        if (!mlr::content::LocateUnfiltered(*FDataTable, IdField, aStatusId))
            return false;
        // A failed delete ends here as false, the same answer as for an unknown id.
        try {
            FDataTable->Delete();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
}

void TMlrStatus::DeleteAllStatus()
{
    Within([&] { mlr::content::DeleteRows(*FDataTable, {}); });
}

QString TMlrStatus::GetStatusCaption(const QString& aStatusId)
{
    return Within(QString(), [&] {
        return mlr::content::LocateUnfiltered(*FDataTable, IdField, aStatusId) ? FDataTable->Value(st::caption).toString() : QString();
    });
}

// An unknown id changes nothing and the caller isn't told.
void TMlrStatus::SetColumn(const QString& aStatusId, int aColumn, const QVariant& aValue)
{
    Within([&] {
        if (mlr::content::LocateUnfiltered(*FDataTable, IdField, aStatusId))
            mlr::content::EditAndPost(*FDataTable, [&] { FDataTable->SetValue(aColumn, aValue); });
    });
}

void TMlrStatus::SetStatusCaption(const QString& aStatusId, const QString& aCaption) { SetColumn(aStatusId, st::caption, aCaption); }
void TMlrStatus::SetStatusColor(const QString& aStatusId, int aColor) { SetColumn(aStatusId, st::color, aColor); }

int TMlrStatus::GetStatusColor(const QString& aStatusId)
{
    // 0 is the answer for an unknown id and also for a stored black, so it doesn't prove that the
    // row exists.
    return Within(0, [&] { return mlr::content::LocateUnfiltered(*FDataTable, IdField, aStatusId) ? FDataTable->Value(st::color).toInt() : 0; });
}

int TMlrStatus::GetStatusCount()
{
    return Within(0, [&] {
        FDataTable->SetFiltered(false);
        return FDataTable->RecordCount();
    });
}

TMlrStatusInfoArray TMlrStatus::GetStatusList()
{
    return Within(TMlrStatusInfoArray(), [&] {
        TMlrStatusInfoArray list;
        FDataTable->SetFiltered(false);
        // The walk follows the current view, so filter and sort are cleared before First;
        // otherwise rows could be left out or come in a sort set earlier.
        if (!FDataTable->SortFieldNames().isEmpty())
            FDataTable->SetSort({});
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
            list.push_back({FDataTable->Value(st::idstatus).toString(), FDataTable->Value(st::caption).toString(), FDataTable->Value(st::color).toInt()});
        return list;
    });
}
