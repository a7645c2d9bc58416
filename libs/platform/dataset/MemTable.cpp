/*
 * Keeps table rows in memory and lets cursors walk, edit, search, filter and sort them. The rows,
 * their indexes, the change journal and the pending changes live in a RowStore that a table shares
 * with its clones, while position, state, edit buffer, filter and sort belong to one MemTable.
 * Edit or Insert fills the buffer, SetValue changes it and Post writes it to the store; GetDelta
 * then hands out the pending changes and MergeDelta takes in the answer. Code that changes rows
 * has to raise the store's version counters, since SyncView rebuilds a cursor's view by them, and
 * tell the links afterwards.
 */
#include "libs/platform/dataset/MemTable.h"
#include "libs/platform/dataset/DataError.h"

#include <QHash>
#include <algorithm>

namespace mlr::data {

namespace {

// Factories by rules id; tables and columns have separate id spaces.
struct Registry {
    QHash<QString, RulesRegistry::TableFactory> tables;
    QHash<QString, RulesRegistry::FieldFactory> fields;
};

Registry& TheRegistry()
{
    // Built on first use, so rules can be registered from static initialisers of other sources
    // whatever order those run in.
    static Registry r;
    return r;
}

using JournalOp = RowStore::JournalOp;

// Rows are replaced or reordered wholesale: readers of the journal start again.
void NewEpoch(RowStore& st)
{
    // journalStart counts the entries dropped so far, so positions in the journal go on rising:
    // with a start of 100 and 30 entries the next start is 130. The new epoch tells a reader that
    // what it has read no longer leads up to the present rows.
    st.journalStart += st.journal.size();
    st.journal.clear();
    ++st.epoch;
}

// With 100 rows the journal is dropped once it holds 4096 entries; with 1000 rows only once it
// holds more than 8000. The entry at hand is then the first of the new epoch.
void JournalAdd(RowStore& st, uint64_t recId, JournalOp op)
{
    // A journal much longer than the table is worth less than reading the table again.
    if (st.journal.size() >= 4096 && st.journal.size() > 8 * st.rows.size())
        NewEpoch(st);
    st.journal.push_back({recId, op});
}

// Has to follow any wholesale replacement of st.rows. Both indexes hold raw pointers to records
// that the rows own, so entries left from the former rows could point to freed records.
void Reindex(RowStore& st)
{
    st.byRecId.clear();
    st.byRecId.reserve(static_cast<qsizetype>(st.rows.size()));
    for (const auto& r : st.rows)
        st.byRecId.insert(r->recId, r.get());
    // No stored position counts as right until PositionOf numbers the rows again.
    st.positionsValid = 0;
    st.keyIndexBuilt = false;
    st.keyIndex.clear();
    NewEpoch(st);
}

// Gives a record's index in st.rows, or rows.size() when it is not there. Positions below
// positionsValid are right, and the rest are renumbered when first asked for, so a run of inserts
// and deletes does not renumber each time. After row 5 of 10 is deleted positionsValid is 5: row 2
// is answered at once, row 8 makes the rows from 5 on be numbered first.
size_t PositionOf(RowStore& st, const RowRecord* rec)
{
    // The pointer is compared too, because a record taken out of the rows keeps its last position,
    // which another record may hold by now.
    if (rec->position < st.positionsValid && st.rows[rec->position].get() == rec)
        return rec->position;
    for (size_t i = st.positionsValid; i < st.rows.size(); ++i)
        st.rows[i]->position = i;
    st.positionsValid = st.rows.size();
    if (rec->position < st.rows.size() && st.rows[rec->position].get() == rec)
        return rec->position;
    const auto it = std::find_if(st.rows.begin(), st.rows.end(), [rec](const auto& r) { return r.get() == rec; });
    return static_cast<size_t>(it - st.rows.begin());
}

// The single text column of the primary key, -1 when there is none.
int KeyFieldOf(const Fields& fields)
{
    int key = -1;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].inPrimaryKey) {
            // A second key column rules the index out, since one text would not identify the key.
            if (key >= 0)
                return -1;
            key = static_cast<int>(i);
        }
    return key >= 0 && fields[static_cast<size_t>(key)].type == FieldType::String ? key : -1;
}

// Keys are indexed with the letters A to Z in upper case, so that both an exact look-up and
// one without regard to their case find their rows in one bucket.
QString IndexKey(const QString& key)
{
    // Letters outside a to z stay as they are, so "aé1" is filed under "Aé1" and "é" and "É"
    // remain different.
    QString out = key;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// Even without regard to case, only the letters A to Z are folded.
bool SameKey(const QString& a, const QString& b, bool asciiCaseInsensitive)
{
    return asciiCaseInsensitive ? IndexKey(a) == IndexKey(b) : a == b;
}

// Does nothing until the index has been built, so a table that is not searched by key does not pay
// for it. Rows with a null key are left out.
void KeyIndexAdd(RowStore& st, RowRecord* r)
{
    if (st.keyIndexBuilt && st.keyField >= 0 && r->values.at(st.keyField).isValid())
        st.keyIndex.insert(IndexKey(r->values.at(st.keyField).toString()), r);
}

// The key is passed in because Post calls this when the row already holds its new value, and only
// the old key leads to the bucket where the row is filed.
void KeyIndexRemove(RowStore& st, RowRecord* r, const QVariant& key)
{
    if (st.keyIndexBuilt && key.isValid())
        st.keyIndex.remove(IndexKey(key.toString()), r);
}

void BuildKeyIndex(RowStore& st, int keyField)
{
    st.keyIndex.clear();
    st.keyField = keyField;
    // Set before the rows are added, since KeyIndexAdd ignores a row while the index counts as not
    // built. Without a key column it stays false.
    st.keyIndexBuilt = keyField >= 0;
    if (!st.keyIndexBuilt)
        return;
    st.keyIndex.reserve(static_cast<qsizetype>(st.rows.size()));
    for (const auto& r : st.rows)
        KeyIndexAdd(st, r.get());
}

} // namespace

// Registering an id a second time replaces its factory; rules objects already created are not
// touched.
void RulesRegistry::RegisterTableRules(const QString& id, TableFactory factory) { TheRegistry().tables[id] = std::move(factory); }
void RulesRegistry::RegisterFieldRules(const QString& id, FieldFactory factory) { TheRegistry().fields[id] = std::move(factory); }
bool RulesRegistry::HasTableRules(const QString& id) { return TheRegistry().tables.contains(id); }

// A missing id raises EDataError here, while CreateFieldRules answers it with null and the column
// simply has no rules.
std::unique_ptr<TableRules> RulesRegistry::CreateTableRules(const QString& id)
{
    auto it = TheRegistry().tables.constFind(id);
    if (it == TheRegistry().tables.constEnd())
        throw EDataError(QStringLiteral("Business rules \"%1\" are not registered").arg(id));
    return (*it)();
}

std::unique_ptr<FieldRules> RulesRegistry::CreateFieldRules(const QString& id)
{
    auto it = TheRegistry().fields.constFind(id);
    return it == TheRegistry().fields.constEnd() ? nullptr : (*it)();
}

// Starts with a store of its own; CloneCursor exchanges it for a shared one.
MemTable::MemTable(QString name) : m_name(std::move(name)), m_store(std::make_shared<RowStore>()) {}

// The store may live on in clones together with its list of links, so the links of this cursor
// must be taken off it and told that their cursor is gone.
MemTable::~MemTable() { DetachLinks(); }

TMlrDataLink::~TMlrDataLink() { SetDataSet(nullptr); }

void TMlrDataLink::SetDataSet(MemTable* cursor)
{
    if (cursor == m_cursor)
        return;
    // Links are listed in the store, not in the cursor, so that a change made through one cursor
    // reaches the links of its clones. The link has to leave the old store's list before it joins
    // the new one.
    if (m_cursor) {
        auto& links = m_cursor->m_store->links;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    m_cursor = cursor;
    m_lastCurrent = 0;
    if (!cursor)
        return;
    cursor->m_store->links.push_back(this);
    // A new link first hears of a reset and then of the current row. While controls are disabled
    // it hears nothing yet: EnableControls sends the reset when the last disabling ends.
    if (!cursor->ControlsDisabled()) {
        m_lastCurrent = cursor->CurrentRecId();
        DataSetReset();
        CurrentRowMoved(m_lastCurrent);
    }
}

template <class F>
void MemTable::NotifyAll(F&& f)
{
    // A copy: a link may detach itself while it is told.
    const std::vector<TMlrDataLink*> links = m_store->links;
    // Each link is judged by its own cursor, as the list covers the clones too. The cursor is
    // tested at each step because an earlier callback may have detached a link later in the copy.
    for (TMlrDataLink* link : links)
        if (link->m_cursor && !link->m_cursor->ControlsDisabled())
            f(*link);
}

// Tells only the links of this cursor, for changes that concern its view alone, such as its filter
// or sort. ResetAllLinks does the same for every cursor of the store that has links.
void MemTable::NotifyOwnReset()
{
    if (ControlsDisabled())
        return;
    const std::vector<TMlrDataLink*> links = m_store->links;
    const uint64_t current = CurrentRecId();
    for (TMlrDataLink* link : links)
        if (link->m_cursor == this) {
            // Stored before the callbacks, so that a NotifyMoved they bring about does not report
            // the same row again.
            link->m_lastCurrent = current;
            link->DataSetReset();
            link->CurrentRowMoved(current);
        }
}

void MemTable::NotifyMoved()
{
    // The cheap tests come first, because CurrentRecId may rebuild the view.
    if (ControlsDisabled() || m_quietMoves > 0 || m_store->links.empty())
        return;
    const uint64_t current = CurrentRecId();
    const std::vector<TMlrDataLink*> links = m_store->links;
    // Compared by record id, not by position: Next on the last row reports nothing, and neither
    // does a row whose index shifts because another one was inserted before it.
    for (TMlrDataLink* link : links)
        if (link->m_cursor == this && link->m_lastCurrent != current) {
            link->m_lastCurrent = current;
            link->CurrentRowMoved(current);
        }
}

void MemTable::ResetAllLinks()
{
    const std::vector<TMlrDataLink*> links = m_store->links;
    // A cursor may have several links, and NotifyOwnReset already tells all of them, so a cursor
    // handled once is passed over.
    std::vector<MemTable*> done;
    for (TMlrDataLink* link : links)
        if (link->m_cursor && std::find(done.begin(), done.end(), link->m_cursor) == done.end()) {
            done.push_back(link->m_cursor);
            link->m_cursor->NotifyOwnReset();
        }
}

void MemTable::DetachLinks()
{
    auto& links = m_store->links;
    links.erase(std::remove_if(links.begin(), links.end(),
                               [this](TMlrDataLink* l) {
                                   // Links of clones on the same store stay attached.
                                   if (l->m_cursor != this)
                                       return false;
                                   l->m_cursor = nullptr;
                                   return true;
                               }),
                links.end());
}

void MemTable::EnableControls()
{
    if (m_controlsDisabled == 0)
        return;
    // Disabling is counted, so nested callers do not switch each other's controls back on. The
    // last one sends a single reset in place of what was held back.
    if (--m_controlsDisabled == 0)
        NotifyOwnReset();
}

// Searches the whole store, so it also finds rows that this cursor's filter hides. Null when there
// is no such row.
const RowRecord* MemTable::FindRecord(uint64_t recId) const
{
    const auto it = m_store->byRecId.constFind(recId);
    return it == m_store->byRecId.constEnd() ? nullptr : *it;
}

void MemTable::SetFields(const Fields& fields)
{
    // Rows are laid out by column index, so new columns under existing rows would give their
    // values a wrong meaning.
    if (m_active && !m_store->rows.empty())
        throw EDataError(QStringLiteral("Cannot change the columns of the open table %1").arg(m_name));
    m_store->fields = fields;
    m_store->keyIndexBuilt = false;
    m_store->keyIndex.clear();
    NewEpoch(*m_store);
    // Hooks are kept by column index and are dropped with the old columns; they have to be added
    // again after this call.
    m_fieldHooks.assign(fields.size(), {});
    CreateFieldRules();
    m_viewDirty = true;
}

int MemTable::FieldIndex(const QString& name) const
{
    const int i = FindField(m_store->fields, name);
    if (i < 0)
        throw EDataError(QStringLiteral("Field \"%1\" not found in %2").arg(name, m_name));
    return i;
}

// Makes rules objects for the columns that name an id; the other slots stay null, and
// FireFieldChange skips them.
void MemTable::CreateFieldRules()
{
    m_fieldRules.clear();
    m_fieldRules.resize(m_store->fields.size());
    for (size_t i = 0; i < m_store->fields.size(); ++i)
        if (!m_store->fields[i].businessRulesId.isEmpty())
            m_fieldRules[i] = RulesRegistry::CreateFieldRules(m_store->fields[i].businessRulesId);
    if (m_fieldHooks.size() != m_store->fields.size())
        m_fieldHooks.resize(m_store->fields.size());
}

void MemTable::AddFieldChangeHook(const QString& field, FieldHook h)
{
    const int i = FieldIndex(field);
    // The columns belong to the store and may have been set through another cursor, so the list is
    // brought to size before it is indexed.
    if (m_fieldHooks.size() != m_store->fields.size())
        m_fieldHooks.resize(m_store->fields.size());
    m_fieldHooks[i].push_back(std::move(h));
}

void MemTable::Open()
{
    if (m_active)
        return;
    m_active = true;
    m_state = TableState::Browse;
    m_viewDirty = true;
    m_currentId = 0;
    // First would report a move; it is kept quiet because the reset below already carries the
    // current row.
    ++m_quietMoves;
    First();
    --m_quietMoves;
    NotifyOwnReset();
}

// Drops the edit under way and the cursor's place. Rows and pending changes stay in the store, and
// Open finds them again.
void MemTable::Close()
{
    m_active = false;
    m_state = TableState::Inactive;
    m_buffer.clear();
    m_editing.reset();
    m_view.clear();
    m_pos = -1;
    m_currentId = 0;
    NotifyOwnReset();
}

void MemTable::LoadRows(std::vector<Row> rows)
{
    // First below requires browse state, and the row being edited is about to go.
    if (m_state == TableState::Edit || m_state == TableState::Insert)
        Cancel();
    // Pending changes go with the old rows. Record ids carry on from nextRecId, so an id held from
    // before the load cannot name one of the new rows.
    auto& st = *m_store;
    st.rows.clear();
    st.deleted.clear();
    st.changed.clear();
    st.rows.reserve(rows.size());
    const int n = static_cast<int>(st.fields.size());
    for (auto& r : rows) {
        auto rec = std::make_shared<RowRecord>();
        rec->recId = st.nextRecId++;
        // Fits the row to the columns: with three columns, a row of two gets a null at its end and
        // a row of four loses its last value.
        r.resize(n);
        for (int i = 0; i < n; ++i)
            r[i] = Coerce(r[i], st.fields[i].type, st.fields[i].name);
        // Qt shares the data between values and original until one of them is written to, so
        // keeping the original costs little for rows that are not edited.
        rec->values = r;
        rec->original = std::move(r);
        st.rows.push_back(std::move(rec));
    }
    Reindex(st);
    // Other cursors' views hold raw pointers to the records just replaced; the raised version
    // makes them rebuild before they are read again.
    StructureChanged();
    ++m_quietMoves;
    if (m_active)
        First();
    --m_quietMoves;
    ResetAllLinks();
}

void MemTable::LoadData(const TableData& data)
{
    if (!data.fields.empty()) {
        const bool wasActive = m_active;
        // SetFields refuses to change an open table that has rows. Here LoadRows replaces those
        // rows straight after, so the table passes as closed for the length of the call.
        m_active = false;
        SetFields(data.fields);
        m_active = wasActive;
    }
    LoadRows(data.rows);
}

// Makes this cursor a second view of the source's store: rows and pending changes are shared, so
// what one posts the other sees. Hooks are copied as they are at this moment. The filter and sort
// start empty, and an edit under way in the source is not taken over.
void MemTable::CloneCursor(MemTable& source)
{
    if (m_store != source.m_store) {
        // This cursor's links follow it to the other store.
        std::vector<TMlrDataLink*> mine;
        for (TMlrDataLink* link : m_store->links)
            if (link->m_cursor == this)
                mine.push_back(link);
        // This clears the cursor of each link, which is why they were collected first; the loop
        // below attaches them to the source's store.
        DetachLinks();
        for (TMlrDataLink* link : mine) {
            link->m_cursor = this;
            source.m_store->links.push_back(link);
        }
    }
    m_store = source.m_store;
    m_fieldHooks = source.m_fieldHooks;
    m_afterEdit = source.m_afterEdit;
    m_afterInsert = source.m_afterInsert;
    m_afterPost = source.m_afterPost;
    m_afterDelete = source.m_afterDelete;
    CreateFieldRules();
    // Rules objects point back to their table, so a clone needs one of its own. Clearing the id
    // first stops SetBusinessRulesId from returning early on an equal id.
    m_rulesId.clear();
    m_rules.reset();
    if (!source.m_rulesId.isEmpty())
        SetBusinessRulesId(source.m_rulesId);
    m_active = source.m_active;
    m_state = m_active ? TableState::Browse : TableState::Inactive;
    m_filter = Filter();
    m_filtered = false;
    m_sortFields.clear();
    m_sortDirections.clear();
    m_viewDirty = true;
    m_currentId = 0;
    ++m_quietMoves;
    if (m_active)
        First();
    --m_quietMoves;
    NotifyOwnReset();
}

void MemTable::SetBusinessRulesId(const QString& id)
{
    if (id == m_rulesId && (m_rules || id.isEmpty()))
        return;
    // Created before the old rules are let go, so an unregistered id raises EDataError and leaves
    // the table with the rules it had.
    std::unique_ptr<TableRules> rules;
    if (!id.isEmpty()) {
        rules = RulesRegistry::CreateTableRules(id);
        rules->m_table = this;
    }
    m_rules = std::move(rules);
    m_rulesId = id;
}

void MemTable::RequireActive() const
{
    if (!m_active)
        throw EDataError(QStringLiteral("Table %1 is not open").arg(m_name));
}

void MemTable::RequireBrowse(const char* what) const
{
    RequireActive();
    if (m_state != TableState::Browse)
        throw EDataError(QStringLiteral("Table %1 is in edit mode: cannot %2").arg(m_name, QLatin1String(what)));
}

// One counter is for rows that come, go or change order, the other for changed values. They are
// apart so that a view without filter or sort can ignore new values, as SyncView does.
void MemTable::StructureChanged() { ++m_store->structureVersion; }
void MemTable::ValuesChanged() { ++m_store->valueVersion; }

// Has to run before ViewSize, ViewAt or ViewIndexOf are used, because those trust the view as it
// stands. An unfiltered, unsorted view is the store's row list itself, so changed values cannot
// alter which rows it has or their order.
void MemTable::SyncView() const
{
    const bool identity = IdentityWanted();
    if (m_viewDirty || identity != m_viewIdentity || m_viewStructure != m_store->structureVersion ||
        (!identity && m_viewValues != m_store->valueVersion))
        RebuildView();
}

int MemTable::ViewSize() const
{
    return static_cast<int>(m_viewIdentity ? m_store->rows.size() : m_view.size());
}

RowRecord* MemTable::ViewAt(int i) const
{
    return m_viewIdentity ? m_store->rows[static_cast<size_t>(i)].get() : m_view[static_cast<size_t>(i)];
}

// Quick when the rows are the view, through the record id index; otherwise a scan of the view.
// Gives -1 for a row that is absent or filtered out.
int MemTable::ViewIndexOf(uint64_t recId) const
{
    if (m_viewIdentity) {
        const auto it = m_store->byRecId.constFind(recId);
        return it == m_store->byRecId.constEnd() ? -1 : static_cast<int>(PositionOf(*m_store, *it));
    }
    for (size_t i = 0; i < m_view.size(); ++i)
        if (m_view[i]->recId == recId)
            return static_cast<int>(i);
    return -1;
}

void MemTable::RebuildView() const
{
    const auto& st = *m_store;
    m_view.clear();
    // Set first, because ViewIndexOf below chooses its way by it.
    m_viewIdentity = IdentityWanted();
    if (m_viewIdentity) {
        // Nothing to build: the rows are the view.
        m_viewStructure = st.structureVersion;
        m_viewValues = st.valueVersion;
        m_viewDirty = false;
        const int found = m_currentId != 0 ? ViewIndexOf(m_currentId) : -1;
        if (found >= 0)
            m_pos = found;
        else if (st.rows.empty())
            m_pos = -1;
        else
            m_pos = std::clamp(m_pos, 0, static_cast<int>(st.rows.size()) - 1);
        // When the old row is gone the clamped position decides: position 7 in a table that now
        // has 5 rows becomes 4, and -1 becomes 0 once there are rows.
        m_currentId = m_pos >= 0 ? st.rows[static_cast<size_t>(m_pos)]->recId : 0;
        return;
    }
    m_view.reserve(st.rows.size());
    const bool useFilter = m_filtered && !m_filter.IsEmpty();
    const BoundFilter filter(m_filter, st.fields);
    for (const auto& r : st.rows)
        if (!useFilter || filter.Matches(r->values))
            m_view.push_back(r.get());
    if (!m_sortFields.isEmpty()) {
        std::vector<int> cols;
        for (const QString& f : m_sortFields)
            cols.push_back(FindField(st.fields, f));
        // The sort is stable, so rows equal in every sort column keep the order they have in the
        // store. Nulls come first in ascending order and last in descending order.
        std::stable_sort(m_view.begin(), m_view.end(), [&](const RowRecord* a, const RowRecord* b) {
            for (size_t k = 0; k < cols.size(); ++k) {
                // SetSort checked the names, but the columns may have changed since; one that is
                // gone does not take part.
                if (cols[k] < 0)
                    continue;
                int c = CompareValues(a->values.at(cols[k]), b->values.at(cols[k]), true);
                if (c == 0)
                    continue;
                // Directions may be fewer than the fields; the remaining fields sort ascending.
                const bool desc = k < m_sortDirections.size() && m_sortDirections[k] == SortDirection::Descending;
                return desc ? c > 0 : c < 0;
            }
            return false;
        });
    }
    m_viewStructure = st.structureVersion;
    m_viewValues = st.valueVersion;
    m_viewDirty = false;
    // Stay on the same row when it is still visible, else on the same position.
    int found = -1;
    if (m_currentId != 0)
        for (size_t i = 0; i < m_view.size(); ++i)
            if (m_view[i]->recId == m_currentId) {
                found = static_cast<int>(i);
                break;
            }
    if (found >= 0)
        m_pos = found;
    else if (m_view.empty())
        m_pos = -1;
    else
        m_pos = std::clamp(m_pos, 0, static_cast<int>(m_view.size()) - 1);
    m_currentId = m_pos >= 0 ? m_view[m_pos]->recId : 0;
}

// Null when the cursor is on no row. The pointer belongs to the store and must not be kept across
// a load or a delete.
const RowRecord* MemTable::CurrentRecord() const
{
    SyncView();
    if (m_pos < 0 || m_pos >= ViewSize())
        return nullptr;
    return ViewAt(m_pos);
}

int MemTable::RecordCount() const
{
    if (!m_active)
        return 0;
    SyncView();
    return ViewSize();
}

// Counts from 1, with 0 for no row. During an insert it answers from the position kept, without
// bringing the view up to date.
int MemTable::RecNo() const
{
    if (!m_active)
        return 0;
    if (m_state == TableState::Insert)
        return m_pos + 1;
    SyncView();
    return m_pos < 0 ? 0 : m_pos + 1;
}

void MemTable::SetRecNo(int recNo)
{
    RequireBrowse("move");
    SyncView();
    if (ViewSize() == 0) {
        m_pos = -1;
        m_currentId = 0;
        m_bof = m_eof = true;
        return;
    }
    // Out of range numbers go to the nearest row: with 5 rows, 99 leads to the fifth and 0 to the
    // first.
    m_pos = std::clamp(recNo - 1, 0, ViewSize() - 1);
    m_currentId = ViewAt(m_pos)->recId;
    m_bof = m_eof = false;
    NotifyMoved();
}

// Bof is set although the cursor stands on a row; Eof is set only when there is none.
void MemTable::First()
{
    RequireBrowse("move");
    SyncView();
    m_pos = ViewSize() == 0 ? -1 : 0;
    m_currentId = m_pos >= 0 ? ViewAt(0)->recId : 0;
    m_bof = true;
    m_eof = ViewSize() == 0;
    NotifyMoved();
}

void MemTable::Last()
{
    RequireBrowse("move");
    SyncView();
    m_pos = ViewSize() - 1;
    m_currentId = m_pos >= 0 ? ViewAt(m_pos)->recId : 0;
    m_eof = true;
    m_bof = ViewSize() == 0;
    NotifyMoved();
}

void MemTable::Next()
{
    RequireBrowse("move");
    SyncView();
    if (m_pos + 1 < ViewSize()) {
        ++m_pos;
        m_currentId = ViewAt(m_pos)->recId;
        m_bof = false;
        m_eof = false;
    } else {
        // The cursor stays on the last row and only the flag changes. A loop of First, then Next
        // until Eof, thus handles a single row once, and NotifyMoved finds the same record and
        // stays silent.
        m_eof = true;
    }
    NotifyMoved();
}

void MemTable::Prior()
{
    RequireBrowse("move");
    SyncView();
    if (m_pos > 0) {
        --m_pos;
        m_currentId = ViewAt(m_pos)->recId;
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
    NotifyMoved();
}

// The flag is tested before RecordCount, which may have to rebuild the view.
bool MemTable::Eof() const { return !m_active || m_eof || RecordCount() == 0; }
bool MemTable::Bof() const { return !m_active || m_bof || RecordCount() == 0; }

uint64_t MemTable::CurrentRecId() const
{
    const RowRecord* r = m_active ? CurrentRecord() : nullptr;
    return r ? r->recId : 0;
}

bool MemTable::GotoRecId(uint64_t recId)
{
    RequireBrowse("move");
    SyncView();
    const int i = ViewIndexOf(recId);
    // A row hidden by the filter counts as not found, and the cursor stays where it was.
    if (i < 0)
        return false;
    m_pos = i;
    m_currentId = recId;
    m_bof = m_eof = false;
    NotifyMoved();
    return true;
}

QVariant MemTable::Value(int field) const
{
    RequireActive();
    if (field < 0 || field >= FieldCount())
        throw EDataError(QStringLiteral("Field index %1 out of range in %2").arg(field).arg(m_name));
    // During an edit the caller sees its own unposted values; clones go on seeing the stored ones.
    if (m_state == TableState::Edit || m_state == TableState::Insert)
        return m_buffer[field];
    const RowRecord* r = CurrentRecord();
    return r ? r->values.at(field) : QVariant();
}

// The value before the edit under way, that is the last one posted, not the one first loaded. Null
// during an insert, which has nothing before it.
QVariant MemTable::OldValue(int field) const
{
    RequireActive();
    if (field < 0 || field >= FieldCount())
        throw EDataError(QStringLiteral("Field index %1 out of range in %2").arg(field).arg(m_name));
    if (m_state == TableState::Insert)
        return QVariant();
    if (m_state == TableState::Edit)
        return m_editing ? m_editing->values.at(field) : QVariant();
    const RowRecord* r = CurrentRecord();
    return r ? r->values.at(field) : QVariant();
}

void MemTable::SetValue(int field, const QVariant& value)
{
    RequireActive();
    if (m_state != TableState::Edit && m_state != TableState::Insert)
        throw EDataError(QStringLiteral("Table %1 is not in edit or insert mode").arg(m_name));
    if (field < 0 || field >= FieldCount())
        throw EDataError(QStringLiteral("Field index %1 out of range in %2").arg(field).arg(m_name));
    const FieldDef& def = m_store->fields[field];
    const QVariant coerced = Coerce(value, def.type, def.name);
    const QVariant old = m_buffer[field];
    // Setting the value a field already has fires nothing. That also lets change hooks that set
    // each other's fields come to rest once the values agree.
    if (old.isValid() == coerced.isValid() && SameValue(old, coerced) && old.typeId() == coerced.typeId())
        return;
    m_buffer[field] = coerced;
    FireFieldChange(field, old);
}

// The column's rules run before the hooks, and the hooks in the order they were added. The buffer
// already holds the new value, so the old one is passed along.
void MemTable::FireFieldChange(int field, const QVariant& oldValue)
{
    if (field < static_cast<int>(m_fieldRules.size()) && m_fieldRules[field])
        m_fieldRules[field]->OnChange(*this, field, oldValue);
    if (field < static_cast<int>(m_fieldHooks.size()))
        for (const auto& h : m_fieldHooks[field])
            h(*this, field, oldValue);
}

void MemTable::Edit()
{
    RequireActive();
    if (m_state == TableState::Edit || m_state == TableState::Insert)
        return;
    const RowRecord* cur = CurrentRecord();
    if (!cur)
        throw EDataError(QStringLiteral("Cannot edit: table %1 has no current row").arg(m_name));
    // Runs before anything is touched, so rules that raise an error here keep the table in browse
    // state.
    if (m_rules)
        m_rules->BeforeEdit();
    // A shared pointer, so the record stays alive until the edit ends even if another cursor
    // deletes the row in the meantime.
    m_editing = m_store->rows[PositionOf(*m_store, cur)];
    m_buffer = cur->values;
    m_state = TableState::Edit;
    if (m_rules)
        m_rules->AfterEdit();
    for (const auto& h : m_afterEdit)
        h(*this);
}

void MemTable::ApplyDefaults(Row& row) const
{
    // Fills only columns that are still null, and converts the default, which may have been given
    // in another type.
    for (size_t i = 0; i < m_store->fields.size(); ++i)
        if (!row[i].isValid() && m_store->fields[i].defaultValue.isValid())
            row[i] = Coerce(m_store->fields[i].defaultValue, m_store->fields[i].type, m_store->fields[i].name);
}

void MemTable::BeginInsert(bool append)
{
    RequireActive();
    // An edit under way is posted, not dropped; if that raises an error, no insert begins.
    if (m_state == TableState::Edit || m_state == TableState::Insert)
        Post();
    SyncView();
    // A position in this cursor's view; -1 means at the end. Post turns it into a place in the
    // store.
    m_insertAt = append || m_pos < 0 ? -1 : m_pos;
    m_buffer = Row(FieldCount());
    ApplyDefaults(m_buffer);
    m_editing.reset();
    // Set before the rules and hooks run, because SetValue refuses to work in browse state and
    // they may want to fill in fields.
    m_state = TableState::Insert;
    if (m_rules)
        m_rules->OnNewRecord();
    for (const auto& h : m_afterInsert)
        h(*this);
}

void MemTable::Insert() { BeginInsert(false); }
void MemTable::Append() { BeginInsert(true); }

// Only null counts as missing; an empty text is a value and passes.
void MemTable::CheckRequired(const Row& row) const
{
    for (size_t i = 0; i < m_store->fields.size(); ++i)
        if (m_store->fields[i].required && !row[i].isValid())
            throw EDataError(QStringLiteral("Field '%1' must have a value").arg(m_store->fields[i].Label()));
}

void MemTable::Post()
{
    RequireActive();
    if (m_state != TableState::Edit && m_state != TableState::Insert)
        return;
    // Rules may still fill in fields here, so the required columns are checked afterwards. An
    // error from either leaves the table in edit or insert state with its buffer, and the caller
    // can correct the values or cancel.
    if (m_rules)
        m_rules->BeforePost();
    CheckRequired(m_buffer);
    auto& st = *m_store;
    uint64_t inserted = 0, changedRow = 0;
    std::vector<int> changedFields;
    if (m_state == TableState::Insert) {
        auto rec = std::make_shared<RowRecord>();
        rec->recId = st.nextRecId++;
        rec->values = m_buffer;
        rec->state = RowState::Inserted;
        // Place it before the current row of this cursor's view, or at the end.
        size_t at = st.rows.size();
        // In a filtered or sorted view the index differs from that in the store, so the place is
        // found through the record shown there.
        if (m_insertAt >= 0 && m_insertAt < ViewSize())
            at = PositionOf(st, ViewAt(m_insertAt));
        const bool atEnd = at >= st.rows.size();
        st.rows.insert(st.rows.begin() + static_cast<std::ptrdiff_t>(at), rec);
        rec->position = at;
        // With 10 rows all numbered, an append at 10 extends the valid part to 11, while an insert
        // at 3 cuts it back to 3, because the rows behind have moved up by one.
        if (atEnd && st.positionsValid == at)
            st.positionsValid = at + 1;
        else
            st.positionsValid = std::min(st.positionsValid, at);
        st.byRecId.insert(rec->recId, rec.get());
        KeyIndexAdd(st, rec.get());
        JournalAdd(st, rec->recId, atEnd ? JournalOp::Appended : JournalOp::Inserted);
        inserted = rec->recId;
        st.changed.push_back(rec);
        m_currentId = rec->recId;
        StructureChanged();
        ValuesChanged();
    } else if (m_editing) {
        // Compares with the stored record, so a value changed and then set back does not count. If
        // nothing differs, the row is not marked as modified, and the journal and delta get no
        // entry.
        for (int i = 0; i < m_buffer.size(); ++i)
            if (m_editing->values.at(i).isValid() != m_buffer[i].isValid() || !SameValue(m_editing->values.at(i), m_buffer[i]))
                changedFields.push_back(i);
        if (!changedFields.empty()) {
            changedRow = m_editing->recId;
            // Taken before the values are replaced, as it is needed to find the row's old bucket.
            const QVariant oldKey = st.keyField >= 0 ? m_editing->values.at(st.keyField) : QVariant();
            m_editing->values = m_buffer;
            if (st.keyIndexBuilt && !SameValue(oldKey, m_buffer[st.keyField])) {
                KeyIndexRemove(st, m_editing.get(), oldKey);
                KeyIndexAdd(st, m_editing.get());
            }
            JournalAdd(st, m_editing->recId, JournalOp::Changed);
            // A row enters the changed list once. One that was inserted keeps that state, so later
            // edits still go out as a single insert with the latest values.
            if (m_editing->state == RowState::Unchanged) {
                m_editing->state = RowState::Modified;
                st.changed.push_back(m_editing);
            }
            // The message belonged to the values that were refused before.
            m_editing->message.clear();
            ValuesChanged();
        }
        m_currentId = m_editing->recId;
    }
    m_state = TableState::Browse;
    m_buffer.clear();
    m_editing.reset();
    // The new values may move the row in the sort or hide it behind the filter, so the view is
    // made ready before links and hooks look at it.
    m_viewDirty = true;
    SyncView();
    m_bof = m_eof = false;
    if (inserted)
        NotifyAll([inserted](TMlrDataLink& l) { l.RowInserted(inserted); });
    else if (changedRow)
        NotifyAll([changedRow, &changedFields](TMlrDataLink& l) { l.RowChanged(changedRow, changedFields); });
    // Follows the row's own notice, so links know the new row before they hear that it is the
    // current one.
    NotifyMoved();
    if (m_rules)
        m_rules->AfterPost();
    for (const auto& h : m_afterPost)
        h(*this);
}

// Nothing has to be undone in the store: the edits were in the buffer alone, and a row being
// inserted was not yet among the rows.
void MemTable::Cancel()
{
    if (m_state != TableState::Edit && m_state != TableState::Insert)
        return;
    m_state = TableState::Browse;
    m_buffer.clear();
    m_editing.reset();
    m_viewDirty = true;
}

void MemTable::Delete()
{
    RequireActive();
    if (m_state == TableState::Insert) {
        // The row exists only in the buffer, so dropping that is the whole deletion; the delete
        // rules and hooks do not run.
        Cancel();
        return;
    }
    if (m_state == TableState::Edit)
        Cancel();
    const RowRecord* cur = CurrentRecord();
    if (!cur)
        throw EDataError(QStringLiteral("Cannot delete: table %1 is empty").arg(m_name));
    if (m_rules)
        m_rules->BeforeDelete();
    auto& st = *m_store;
    uint64_t removed = 0;
    const size_t at = PositionOf(st, cur);
    if (at < st.rows.size()) {
        // Keeps the record alive past the erase, which may release the last other reference to it.
        std::shared_ptr<RowRecord> rec = st.rows[at];
        removed = rec->recId;
        st.rows.erase(st.rows.begin() + static_cast<std::ptrdiff_t>(at));
        st.positionsValid = std::min(st.positionsValid, at);
        st.byRecId.remove(rec->recId);
        if (st.keyField >= 0)
            KeyIndexRemove(st, rec.get(), rec->values.at(st.keyField));
        JournalAdd(st, rec->recId, JournalOp::Removed);
        // A row inserted and deleted before it was sent leaves no trace in the delta. One that was
        // modified leaves the changed list and goes to the deleted list instead, so it goes out as
        // a delete only.
        if (rec->state != RowState::Unchanged)
            st.changed.erase(std::remove(st.changed.begin(), st.changed.end(), rec), st.changed.end());
        if (rec->state != RowState::Inserted)
            st.deleted.push_back(rec);
    }
    // The next row takes the deleted one's place.
    const int pos = m_pos;
    m_currentId = 0;
    StructureChanged();
    SyncView();
    const int size = ViewSize();
    // Deleting the last of 5 rows, at position 4, leaves 4 rows and puts the cursor on position 3.
    m_pos = size == 0 ? -1 : std::min(pos, size - 1);
    m_currentId = m_pos >= 0 ? ViewAt(m_pos)->recId : 0;
    m_eof = size == 0;
    m_bof = size == 0;
    // All links of the store hear of the removal, those of clones too; the move concerns this
    // cursor alone.
    if (removed)
        NotifyAll([removed](TMlrDataLink& l) { l.RowDeleted(removed); });
    NotifyMoved();
    if (m_rules)
        m_rules->AfterDelete();
    for (const auto& h : m_afterDelete)
        h(*this);
}

// The notice is kept out of LocateImpl so that Lookup can search with the same code. When nothing
// is found, the cursor has not moved.
bool MemTable::Locate(const QStringList& fields, const QVariantList& values, LocateOptions options)
{
    const bool found = LocateImpl(fields, values, options);
    if (found)
        NotifyMoved();
    return found;
}

bool MemTable::LocateImpl(const QStringList& fields, const QVariantList& values, LocateOptions options)
{
    RequireActive();
    // An edit under way is posted first, since the search reads the stored values and moves the
    // cursor.
    if (m_state != TableState::Browse)
        Post();
    std::vector<int> cols;
    for (const QString& f : fields)
        cols.push_back(FieldIndex(f));
    SyncView();
    bool found = false;
    // The index holds exact text keys, so a search that ignores case or matches beginnings takes
    // the scan below.
    if (cols.size() == 1 && !values.isEmpty() && !options.caseInsensitive && !options.partialKey &&
        LocateByKey(cols[0], values[0], found))
        return found;
    const int count = ViewSize();
    for (int i = 0; i < count; ++i) {
        const Row& row = ViewAt(i)->values;
        bool all = true;
        for (size_t k = 0; k < cols.size() && all; ++k) {
            const QVariant& v = row[cols[k]];
            // A field without a value in the list is searched for as null, and a null matches only
            // null cells.
            const QVariant want = k < static_cast<size_t>(values.size()) ? values[k] : QVariant();
            if (!want.isValid()) {
                all = !v.isValid();
            } else if (!v.isValid()) {
                all = false;
            } else if (options.partialKey && (v.typeId() == QMetaType::QString)) {
                // Only text columns can match by their beginning; other types are compared whole
                // even with partialKey.
                all = v.toString().startsWith(want.toString(), options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
            } else {
                all = CompareValues(v, want, options.caseInsensitive) == 0;
            }
        }
        if (all) {
            m_pos = i;
            m_currentId = ViewAt(i)->recId;
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

// Returns whether the index could answer at all, and puts the answer in found. False sends the
// caller to the scan, so it must not be taken for "no such row".
bool MemTable::LocateByKey(int field, const QVariant& value, bool& found)
{
    // Only what the scan would answer the same: the rows themselves as the view and an
    // exact text compared with the text key column.
    auto& st = *m_store;
    if (!m_viewIdentity || value.typeId() != QMetaType::QString)
        return false;
    const int keyField = KeyFieldOf(st.fields);
    // Also leaves when the table has no usable key: keyField is then -1, which no field index
    // equals.
    if (field != keyField)
        return false;
    if (!st.keyIndexBuilt || st.keyField != keyField)
        BuildKeyIndex(st, keyField);
    // Starts at rows.size() as "none found". Several rows may carry the same key, and the lowest
    // position is the one a scan from the top would reach first.
    size_t best = st.rows.size();
    const QString key = value.toString();
    const auto range = st.keyIndex.equal_range(IndexKey(key));
    // A bucket mixes keys that differ in the case of A to Z, so the exact text is compared again.
    for (auto it = range.first; it != range.second; ++it)
        if ((*it)->values.at(keyField).toString() == key)
            best = std::min(best, PositionOf(st, *it));
    found = best < st.rows.size();
    if (found) {
        m_pos = static_cast<int>(best);
        m_currentId = st.rows[best]->recId;
        m_bof = m_eof = false;
    }
    return true;
}

// Takes its rows from the whole store, ignoring this cursor's filter and sort. True with no rows
// means the key is absent; false means the table has no single text key column and the caller has
// to search otherwise.
bool MemTable::RowsWithKey(const QString& aKey, bool asciiCaseInsensitive, std::vector<const RowRecord*>& rows) const
{
    auto& st = *m_store;
    rows.clear();
    const int keyField = KeyFieldOf(st.fields);
    if (keyField < 0)
        return false;
    if (!st.keyIndexBuilt || st.keyField != keyField)
        BuildKeyIndex(st, keyField);
    std::vector<std::pair<size_t, const RowRecord*>> found;
    const auto range = st.keyIndex.equal_range(IndexKey(aKey));
    for (auto it = range.first; it != range.second; ++it)
        if (SameKey((*it)->values.at(keyField).toString(), aKey, asciiCaseInsensitive))
            found.emplace_back(PositionOf(st, *it), *it);
    // A bucket has no useful order, so the rows are put in table order by the position at the
    // front of each pair.
    std::sort(found.begin(), found.end());
    for (const auto& f : found)
        rows.push_back(f.second);
    return true;
}

QVariant MemTable::Lookup(const QStringList& keyFields, const QVariantList& keyValues, const QString& resultField)
{
    const int result = FieldIndex(resultField);
    // Zero when there is no current row; then there is no place to go back to.
    const uint64_t keep = CurrentRecId();
    QVariant found;
    // The cursor comes back where it was: its controls see no move.
    ++m_quietMoves;
    try {
        if (LocateImpl(keyFields, keyValues, {}))
            found = Value(result);
        if (keep)
            GotoRecId(keep);
    } catch (...) {
        // The count has to come down on this path as well, or the cursor would stay silent about
        // its moves from then on.
        --m_quietMoves;
        throw;
    }
    --m_quietMoves;
    return found;
}

void MemTable::SetFilter(const Filter& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    m_viewDirty = true;
    // While filtering is off the new filter is merely kept, and the visible rows do not change.
    if (m_filtered)
        NotifyOwnReset();
}

void MemTable::SetFiltered(bool on)
{
    if (on == m_filtered)
        return;
    m_filtered = on;
    m_viewDirty = true;
    NotifyOwnReset();
}

void MemTable::SetSort(const QStringList& fields, const std::vector<SortDirection>& directions)
{
    // Called for its error: an unknown name raises EDataError before the old sort is given up.
    for (const QString& f : fields)
        FieldIndex(f);
    m_sortFields = fields;
    m_sortDirections = directions;
    m_viewDirty = true;
    NotifyOwnReset();
}

void MemTable::Refresh()
{
    // Fetches nothing; the view is rebuilt when it is next read.
    m_viewDirty = true;
    if (m_rules)
        m_rules->AfterRefresh();
}

bool MemTable::HasChanges() const { return !m_store->deleted.empty() || !m_store->changed.empty(); }

// Describes the pending changes without altering them, so it can be called again if sending fails.
// Deletes come first, so whoever applies the changes in order has freed a key before an insert
// uses it again.
Delta MemTable::GetDelta() const
{
    Delta d;
    d.tableName = LogicalName();
    d.fields = m_store->fields;
    for (const auto& r : m_store->deleted) {
        Change c;
        c.recId = r->recId;
        c.type = ChangeType::Delete;
        // The row as it was loaded or last merged, even if it was modified before it was deleted.
        c.oldValues = r->original;
        d.changes.push_back(std::move(c));
    }
    for (const auto& r : m_store->changed) {
        if (r->state == RowState::Unchanged)
            continue;
        Change c;
        c.recId = r->recId;
        c.type = r->state == RowState::Inserted ? ChangeType::Insert : ChangeType::Update;
        c.oldValues = r->original;
        c.newValues = r->values;
        c.message = r->message;
        d.changes.push_back(std::move(c));
    }
    return d;
}

// Takes in the answer to a delta. Resolved changes stop being pending, the others keep their place
// and receive the message, and ids that are not pending here are passed over.
void MemTable::MergeDelta(const Delta& answer)
{
    auto& st = *m_store;
    const int n = FieldCount();
    // The pending rows by id, so that a large answer is merged in one pass; a row is
    // looked up by its first entry, as a scan would find it.
    QHash<uint64_t, size_t> deletedAt, changedAt;
    // Counting down matters because insert replaces an earlier entry, so the lowest index is the
    // one that remains.
    for (size_t i = st.deleted.size(); i-- > 0;)
        deletedAt.insert(st.deleted[i]->recId, i);
    for (size_t i = st.changed.size(); i-- > 0;)
        changedAt.insert(st.changed[i]->recId, i);
    // Resolved deletes are only marked in the loop; erasing them at once would shift the indexes
    // that deletedAt holds.
    std::vector<bool> resolvedDeletes(st.deleted.size(), false);
    for (const Change& c : answer.changes) {
        if (c.type == ChangeType::Delete) {
            const auto it = deletedAt.constFind(c.recId);
            if (it == deletedAt.constEnd())
                continue;
            if (c.status == ChangeStatus::Resolved) {
                resolvedDeletes[*it] = true;
                deletedAt.erase(it);
            } else {
                st.deleted[*it]->message = c.message;
            }
            continue;
        }
        const auto it = changedAt.constFind(c.recId);
        if (it == changedAt.constEnd())
            continue;
        RowRecord& r = *st.changed[*it];
        if (c.status == ChangeStatus::Resolved) {
            // The answer may bring back a full row, which then replaces the local one. With any
            // other number of values, the local values stand as accepted.
            if (c.newValues.size() == n) {
                Row v(n);
                for (int i = 0; i < n; ++i)
                    v[i] = Coerce(c.newValues[i], st.fields[i].type, st.fields[i].name);
                r.values = v;
            }
            // The accepted values become the base for the next delta and for CancelUpdates.
            r.original = r.values;
            r.state = RowState::Unchanged;
            r.message.clear();
        } else {
            // The row stays pending and goes into the next delta with this message, until a Post
            // with changed values clears it.
            r.message = c.message;
        }
    }
    st.changed.erase(std::remove_if(st.changed.begin(), st.changed.end(),
                                    [](const auto& r) { return r->state == RowState::Unchanged; }),
                     st.changed.end());
    // Closes the gaps in order: of a, b and c with b resolved, a and c remain.
    size_t kept = 0;
    for (size_t i = 0; i < st.deleted.size(); ++i)
        if (!resolvedDeletes[i])
            st.deleted[kept++] = std::move(st.deleted[i]);
    st.deleted.resize(kept);
    // The answer may change any value, the key too.
    st.keyIndexBuilt = false;
    st.keyIndex.clear();
    NewEpoch(st);
    // Rows were neither added nor moved, so views without a filter or sort remain valid.
    ValuesChanged();
    ResetAllLinks();
}

// Puts every row back to its original values: inserted rows vanish, modified ones are reset and
// deleted ones return.
void MemTable::CancelUpdates()
{
    auto& st = *m_store;
    std::vector<std::shared_ptr<RowRecord>> kept;
    for (auto& r : st.rows) {
        if (r->state == RowState::Inserted)
            continue;
        if (r->state == RowState::Modified) {
            r->values = r->original;
            r->state = RowState::Unchanged;
        }
        kept.push_back(r);
    }
    for (auto& r : st.deleted) {
        r->values = r->original;
        r->state = RowState::Unchanged;
        kept.push_back(r);
    }
    st.deleted.clear();
    st.changed.clear();
    // Deleted rows were added at the end. Sorting by record id, which rises as rows are created,
    // brings them back among their neighbours in load order.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->recId < b->recId; });
    st.rows = std::move(kept);
    // The indexes and positions still describe the old row list, so they are rebuilt before the
    // versions go up and the links start reading.
    Reindex(st);
    StructureChanged();
    ValuesChanged();
    ResetAllLinks();
}

} // namespace mlr::data
