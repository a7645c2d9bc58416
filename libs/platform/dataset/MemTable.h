#pragma once
// In-memory tables with shared rows and independent cursors.
//
// A MemTable is a cursor over a RowStore. A clone (CloneCursor) shares the store of its
// source: the rows, their pending changes and the deleted rows kept for the delta, while
// it keeps its own current row, filter, sort order and edit buffer. Changes made through
// any cursor are seen by all of them.
//
// Editing follows the usual data-set cycle: Edit or Insert/Append put the cursor in edit
// or insert state with a buffer; SetValue writes the buffer; Post stores it in the shared
// row (refusing a row whose required columns are null), Cancel drops it. Rows remember
// their values as loaded (or as last merged), so a delta of the changes can be built at
// any time: several edits of one row give one change; a row inserted and then deleted
// gives none.
//
// Business rules: a table whose rules id is set gets one rules object of the class
// registered under that id (RulesRegistry), with hooks around post, delete, refresh, edit
// and insert; column rules ids give change hooks per column. A clone takes over the
// source's column definitions, column hooks and rules id, and gets its own rules object.
// Typed access: As<I>() asks the rules object for interface I.
//
// Data links: a TMlrDataLink set on a cursor is told of rows inserted, deleted and changed
// through any cursor of the store, of resets (the cursor opened or closed, rows loaded or
// cancelled, a save's answer merged, the cursor's filter or sort changed) and of its own
// cursor's current-row moves. While that cursor's controls are disabled nothing arrives;
// the EnableControls that brings the count to 0 delivers one reset and one move.

#include "libs/platform/dataset/DataTypes.h"

#include <QHash>
#include <QMultiHash>
#include <functional>
#include <memory>
#include <optional>

namespace mlr::data {

class MemTable;
struct RowRecord;

class TMlrDataLink {
public:
    TMlrDataLink() = default;
    virtual ~TMlrDataLink();
    TMlrDataLink(const TMlrDataLink&) = delete;
    TMlrDataLink& operator=(const TMlrDataLink&) = delete;

    // Attaches to the cursor (nullptr detaches); a reset follows when it is open.
    void SetDataSet(MemTable* cursor);
    MemTable* DataSet() const { return m_cursor; }

protected:
    // The row is in the store already (MemTable::FindRecord finds it).
    virtual void RowInserted(uint64_t recId) { (void)recId; }
    // The row has left the store.
    virtual void RowDeleted(uint64_t recId) { (void)recId; }
    virtual void RowChanged(uint64_t recId, const std::vector<int>& fields)
    {
        (void)recId;
        (void)fields;
    }
    // Read everything again.
    virtual void DataSetReset() {}
    // 0: no current row.
    virtual void CurrentRowMoved(uint64_t recId) { (void)recId; }

private:
    friend class MemTable;
    MemTable* m_cursor = nullptr;
    uint64_t m_lastCurrent = 0;
};

enum class RowState : uint8_t { Unchanged, Inserted, Modified };
enum class TableState : uint8_t { Inactive, Browse, Edit, Insert };
enum class SortDirection : uint8_t { Ascending, Descending };

struct RowRecord {
    uint64_t recId = 0;
    Row values;
    Row original;   // as loaded or last merged; empty for an inserted row
    RowState state = RowState::Unchanged;
    QString message; // why the last save of this row failed
    size_t position = 0; // in RowStore::rows, while RowStore::positionsValid covers it
};

class TableRules {
public:
    virtual ~TableRules() = default;
    MemTable& Table() const { return *m_table; }

    // Hooks; an exception from a "before" hook aborts the operation.
    virtual void OnNewRecord() {}   // after Insert/Append, defaults already applied
    virtual void BeforeEdit() {}
    virtual void AfterEdit() {}
    virtual void BeforePost() {}
    virtual void AfterPost() {}
    virtual void BeforeDelete() {}
    virtual void AfterDelete() {}
    virtual void AfterRefresh() {}

private:
    friend class MemTable;
    MemTable* m_table = nullptr;
};

// Column rules: a change hook for one column, created per table for the column's rules id.
class FieldRules {
public:
    virtual ~FieldRules() = default;
    virtual void OnChange(MemTable& table, int field, const QVariant& oldValue) = 0;
};

class RulesRegistry {
public:
    using TableFactory = std::function<std::unique_ptr<TableRules>()>;
    using FieldFactory = std::function<std::unique_ptr<FieldRules>()>;
    // Registering an id again replaces its class.
    static void RegisterTableRules(const QString& id, TableFactory factory);
    static void RegisterFieldRules(const QString& id, FieldFactory factory);
    static bool HasTableRules(const QString& id);
    static std::unique_ptr<TableRules> CreateTableRules(const QString& id); // raises for an unknown id
    static std::unique_ptr<FieldRules> CreateFieldRules(const QString& id); // nullptr for an unknown id
};

struct RowStore {
    Fields fields;
    std::vector<std::shared_ptr<RowRecord>> rows;
    std::vector<std::shared_ptr<RowRecord>> deleted; // loaded rows deleted since, for the delta
    // Rows inserted or modified since loading (or the last merge), in the order they first
    // changed: a save looks at these, not at every row.
    std::vector<std::shared_ptr<RowRecord>> changed;
    uint64_t nextRecId = 1;
    uint64_t structureVersion = 0; // rows added or removed
    uint64_t valueVersion = 0;     // values changed

    // Kept by MemTable, so that a row is found without walking the rows: every row by its
    // id, the positions of the rows (right below positionsValid, renumbered on demand after
    // a row is inserted or removed before the end), and the rows by the value of the key
    // column (a single text column of the primary key), built on first use.
    QHash<uint64_t, RowRecord*> byRecId;
    size_t positionsValid = 0;
    int keyField = -1;
    bool keyIndexBuilt = false;
    QMultiHash<QString, RowRecord*> keyIndex;

    // The journal of single-row changes, for readers that keep something derived from the
    // rows up to date instead of reading them all again. A reader remembers the epoch and
    // the sequence number it has read up to; a new epoch (rows loaded, cancelled, merged,
    // or the journal grown long) means: read everything again.
    enum class JournalOp : uint8_t { Appended, Inserted, Changed, Removed };
    struct JournalEntry {
        uint64_t recId;
        JournalOp op;
    };
    std::vector<JournalEntry> journal;
    uint64_t journalStart = 0; // the sequence number of journal[0]
    uint64_t epoch = 0;
    uint64_t JournalEnd() const { return journalStart + journal.size(); }

    // The data links of every cursor on the store, in the order they were attached.
    std::vector<TMlrDataLink*> links;
};

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

class MemTable {
public:
    explicit MemTable(QString name = QString());
    ~MemTable();
    MemTable(const MemTable&) = delete;
    MemTable& operator=(const MemTable&) = delete;

    const QString& Name() const { return m_name; }
    QString LogicalName() const { return m_logicalName.isEmpty() ? m_name : m_logicalName; }
    void SetLogicalName(const QString& n) { m_logicalName = n; }

    // Columns (only while inactive, or on a table without rows).
    void SetFields(const Fields& fields);
    const Fields& GetFields() const { return m_store->fields; }
    Fields& MutableFields() { return m_store->fields; }
    int FieldCount() const { return static_cast<int>(m_store->fields.size()); }
    int FieldIndex(const QString& name) const; // raises for an unknown column

    // Activation. Loading replaces every row with unchanged ones.
    void Open();
    void Close();
    bool Active() const { return m_active; }
    void LoadRows(std::vector<Row> rows);
    void LoadData(const TableData& data); // columns and rows
    // Shares the rows of source; takes over its column definitions, hooks and rules id.
    void CloneCursor(MemTable& source);

    // Navigation over the rows visible under the filter, in the sort order.
    int RecordCount() const;
    int RecNo() const; // 1-based; 0 on an empty table
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    // The current row's identity (0 for none); the same row has one id in every cursor.
    uint64_t CurrentRecId() const;
    bool GotoRecId(uint64_t recId);

    // Values of the current row (the edit buffer while editing).
    QVariant Value(int field) const;
    QVariant Value(const QString& field) const { return Value(FieldIndex(field)); }
    QString AsString(const QString& field) const { return Value(field).toString(); }
    int AsInteger(const QString& field) const { return Value(field).toInt(); }
    bool IsNull(int field) const { return !Value(field).isValid(); }
    bool IsNull(const QString& field) const { return IsNull(FieldIndex(field)); }
    void SetValue(int field, const QVariant& value);
    void SetValue(const QString& field, const QVariant& value) { SetValue(FieldIndex(field), value); }
    void SetNull(int field) { SetValue(field, QVariant()); }
    // The value the column had before the current edit began (the stored row's value).
    QVariant OldValue(int field) const;

    TableState State() const { return m_state; }
    void Edit();
    void Insert(); // a new row before the current one
    void Append(); // a new row at the end
    void Post();
    void Cancel();
    void Delete();

    bool Locate(const QStringList& fields, const QVariantList& values, LocateOptions options = {});
    bool Locate(const QString& field, const QVariant& value, LocateOptions options = {})
    {
        return Locate(QStringList{field}, QVariantList{value}, options);
    }
    QVariant Lookup(const QStringList& keyFields, const QVariantList& keyValues, const QString& resultField);
    // The rows (of every cursor: no filter applies) whose key column (the single text column
    // of the primary key) holds the text, exactly or with the letters A to Z in either case,
    // in row order; false when the table has no such column.
    bool RowsWithKey(const QString& aKey, bool asciiCaseInsensitive, std::vector<const RowRecord*>& rows) const;

    void SetFilter(const Filter& filter);
    const Filter& GetFilter() const { return m_filter; }
    void SetFiltered(bool on);
    bool Filtered() const { return m_filtered; }
    // Stable sort by the named columns; an empty list restores load order.
    void SetSort(const QStringList& fields, const std::vector<SortDirection>& directions = {});
    const QStringList& SortFieldNames() const { return m_sortFields; }
    const std::vector<SortDirection>& SortDirections() const { return m_sortDirections; }

    // Rules.
    void SetBusinessRulesId(const QString& id);
    const QString& BusinessRulesId() const { return m_rulesId; }
    TableRules* Rules() const { return m_rules.get(); }
    template <class I>
    I* As() const
    {
        return dynamic_cast<I*>(m_rules.get());
    }

    // Event hooks, each called in the order added.
    using Hook = std::function<void(MemTable&)>;
    using FieldHook = std::function<void(MemTable&, int field, const QVariant& oldValue)>;
    void AddAfterEditHook(Hook h) { m_afterEdit.push_back(std::move(h)); }
    void AddAfterInsertHook(Hook h) { m_afterInsert.push_back(std::move(h)); }
    void AddAfterPostHook(Hook h) { m_afterPost.push_back(std::move(h)); }
    void AddAfterDeleteHook(Hook h) { m_afterDelete.push_back(std::move(h)); }
    void AddFieldChangeHook(const QString& field, FieldHook h);

    // Refreshes: runs the after-refresh hook (rows reloaded by the owner first).
    void Refresh();

    // Pending changes and merging the server's answer.
    bool HasChanges() const;
    Delta GetDelta() const;
    // Resolved changes take the answer's new values and become unchanged; failed ones stay
    // pending with their message.
    void MergeDelta(const Delta& answer);
    void CancelUpdates(); // drops every pending change

    // Data-aware controls follow the table unless disabled (a nesting count).
    void DisableControls() { ++m_controlsDisabled; }
    void EnableControls();
    bool ControlsDisabled() const { return m_controlsDisabled > 0; }

    const std::shared_ptr<RowStore>& Store() const { return m_store; }
    // The row with that identity, in any cursor's terms; nullptr when the store has none.
    const RowRecord* FindRecord(uint64_t recId) const;

private:
    void RequireActive() const;
    void RequireBrowse(const char* what) const;
    void SyncView() const;
    void RebuildView() const;
    // The view: the store's rows themselves while no filter or sort applies.
    bool IdentityWanted() const { return !(m_filtered && !m_filter.IsEmpty()) && m_sortFields.isEmpty(); }
    int ViewSize() const;
    RowRecord* ViewAt(int i) const;
    int ViewIndexOf(uint64_t recId) const; // -1 when not in the view
    bool LocateByKey(int field, const QVariant& value, bool& found);
    const RowRecord* CurrentRecord() const;
    void StructureChanged();
    void ValuesChanged();
    void ApplyDefaults(Row& row) const;
    void CheckRequired(const Row& row) const;
    void CreateFieldRules();
    void FireFieldChange(int field, const QVariant& oldValue);
    void BeginInsert(bool append);
    // Data links: every link of the store (those of cursors with disabled controls skip),
    // this cursor's links only, and this cursor's links when its current row changed.
    template <class F>
    void NotifyAll(F&& f);
    void NotifyOwnReset();
    void NotifyMoved();
    void ResetAllLinks();
    void DetachLinks();
    bool LocateImpl(const QStringList& fields, const QVariantList& values, LocateOptions options);
    friend class TMlrDataLink;

    QString m_name;
    QString m_logicalName;
    std::shared_ptr<RowStore> m_store;
    // The cursor's own view.
    mutable std::vector<RowRecord*> m_view;
    mutable uint64_t m_viewStructure = ~0ull;
    mutable uint64_t m_viewValues = ~0ull;
    mutable bool m_viewDirty = true;
    mutable bool m_viewIdentity = false;
    mutable int m_pos = -1;          // index in m_view
    mutable uint64_t m_currentId = 0; // recId of the current row, kept across rebuilds
    bool m_bof = true;
    bool m_eof = true;

    bool m_active = false;
    TableState m_state = TableState::Inactive;
    Row m_buffer;
    std::shared_ptr<RowRecord> m_editing; // the row being edited (null while inserting)
    int m_insertAt = -1;                  // view index of an inserted row, -1 to append

    Filter m_filter;
    bool m_filtered = false;
    QStringList m_sortFields;
    std::vector<SortDirection> m_sortDirections;

    QString m_rulesId;
    std::unique_ptr<TableRules> m_rules;
    std::vector<std::unique_ptr<FieldRules>> m_fieldRules; // per column, may be null
    std::vector<std::vector<FieldHook>> m_fieldHooks;     // per column
    std::vector<Hook> m_afterEdit, m_afterInsert, m_afterPost, m_afterDelete;
    int m_controlsDisabled = 0;
    int m_quietMoves = 0; // moves that are taken back before the caller returns
};

} // namespace mlr::data
