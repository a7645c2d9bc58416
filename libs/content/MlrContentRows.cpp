/*
 * Row steps on a table cursor: editing, appending, finding, reading a column and deleting. Except
 * for StoredColumnValues they move the cursor or change its filter and put nothing back, so the
 * caller has to save and restore its state.
 */
#include "libs/content/MlrContentRows.h"

namespace mlr::content {

using mlr::data::Filter;
using mlr::data::MemTable;

namespace {
// Posts the row the cursor is editing once `write` has filled it; cancels it on failure.
void WriteAndPost(MemTable& t, const std::function<void()>& write)
{
    // The cursor must already be in edit or append state. Post is inside the try as well, so a
    // refused post is cancelled like a failed `write`.
    try {
        write();
        t.Post();
    } catch (...) {
        t.Cancel();
        throw;
    }
}
} // namespace

void EditAndPost(MemTable& t, const std::function<void()>& write)
{
    t.Edit();
    WriteAndPost(t, write);
}

void AppendAndPost(MemTable& t, const std::function<void()>& write)
{
    t.Append();
    WriteAndPost(t, write);
}

bool LocateUnfiltered(MemTable& t, const QString& field, const QVariant& value)
{
    t.SetFiltered(false);
    return t.Locate(field, value);
}

namespace {
void ApplyFilter(MemTable& t, const Filter& filter)
{
    // An empty filter means every row, so a filter left on by an earlier step has to be switched
    // off.
    if (filter.IsEmpty()) {
        t.SetFiltered(false);
        return;
    }
    t.SetFilter(filter);
    t.SetFiltered(true);
}
} // namespace

QStringList ColumnValues(MemTable& t, const Filter& filter, int column)
{
    ApplyFilter(t, filter);
    QStringList values;
    for (t.First(); !t.Eof(); t.Next())
        values << t.Value(column).toString();
    return values;
}

QStringList StoredColumnValues(const MemTable& t, const Filter& filter, int column)
{
    // Goes past the cursor to the shared rows, so the filter, sort and position of `t` play no
    // part in the result.
    const mlr::data::RowStore& store = *t.Store();
    const mlr::data::BoundFilter bound(filter, store.fields);
    QStringList values;
    for (const auto& row : store.rows)
        if (bound.Matches(row->values))
            values << row->values.at(column).toString();
    return values;
}

void DeleteRows(MemTable& t, const Filter& filter)
{
    ApplyFilter(t, filter);
    t.First();
    while (!t.IsEmpty()) {
        // Each pass deletes the first row still visible: three matches count 3, 2, 1 and the loop
        // ends at 0. If the count does not fall, the rows still visible stay.
        const int before = t.RecordCount();
        t.First();
        t.Delete();
        if (t.RecordCount() >= before)
            break; // a row the rules kept: don't loop for ever
    }
}

} // namespace mlr::content
