#pragma once
// Row steps the content objects of keywords, statuses, tags and builds share. They work on
// the cursor they are given and leave filter, sort and position changed: callers run them
// inside a saved cursor state.

#include "libs/content/TMlrContentBase.h"
#include "libs/platform/dataset/MemTable.h"

#include <QScopeGuard>

#include <QStringList>
#include <functional>

namespace mlr::content {

// Edits the current row, lets `write` fill it and posts; a failure cancels the edit and
// travels on.
void EditAndPost(mlr::data::MemTable& t, const std::function<void()>& write);
// Appends a row, lets `write` fill it and posts; a failure cancels the row and travels on.
void AppendAndPost(mlr::data::MemTable& t, const std::function<void()>& write);
// Moves to the row whose column equals the value exactly, with the filter switched off.
bool LocateUnfiltered(mlr::data::MemTable& t, const QString& field, const QVariant& value);
// The column's values of the rows the filter lets through, in the cursor's order.
QStringList ColumnValues(mlr::data::MemTable& t, const mlr::data::Filter& filter, int column);
// The same read where the rows rest (the store every cursor shares, in load order), leaving
// every cursor as it was: what ColumnValues gives on an unsorted cursor.
QStringList StoredColumnValues(const mlr::data::MemTable& t, const mlr::data::Filter& filter, int column);
// Deletes the rows the filter lets through (every row for an empty filter).
void DeleteRows(mlr::data::MemTable& t, const mlr::data::Filter& filter);

} // namespace mlr::content

// A content object whose operations run inside the saved cursor state of its table: with
// the table inactive (no project) an operation gives its empty answer.
class TMlrContentRowsBase : public TMlrContentBase {
public:
    using TMlrContentBase::TMlrContentBase;

protected:
    template <class R, class F>
    R Within(R anEmpty, F&& f)
    {
        TMlrFuncTableState state;
        if (!SaveState(state))
            return anEmpty;
        auto restore = qScopeGuard([&] { RestoreState(state); });
        return f();
    }
    template <class F>
    void Within(F&& f)
    {
        TMlrFuncTableState state;
        if (!SaveState(state))
            return;
        auto restore = qScopeGuard([&] { RestoreState(state); });
        f();
    }
};
