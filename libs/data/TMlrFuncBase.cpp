/*
 * Finds and changes rows of a client table on behalf of content objects, then puts the table's
 * filter, sort order and position back. A typed getter asks the raw getter for text, which locates
 * the row by its key columns inside WithSavedState, and MlrMetaCodec turns that text into a bool,
 * number or list. Setters take the reverse path and end in one edit or append. The lock counter is
 * shared by these operations and switches saving and restoring off together.
 */
#include "libs/data/TMlrFuncBase.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/common/DebugTitle.h"
#include "libs/platform/container/MlrContainer.h"

using mlr::data::LocateOptions;
using mlr::data::MemTable;
using mlr::data::TableState;

// The table is not owned and must outlive this object. The logging service is optional: when it
// cannot be resolved, LogException does nothing.
TMlrFuncBase::TMlrFuncBase(MemTable* aDataTable)
    : FDataTable(aDataTable), FSvcDebugLogging(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
{
}

TMlrFuncBase::~TMlrFuncBase() = default;

void TMlrFuncBase::LogException(const QString& title) const
{
    if (FSvcDebugLogging)
        FSvcDebugLogging->LogException(title);
}

bool TMlrFuncBase::SaveState(TMlrFuncTableState& aState, MemTable* aDataTable) const
{
    // Answers true while locked so that WithSavedState still runs its work. The state is left
    // untouched, and its null DataTable makes a later RestoreState do nothing, even if the lock
    // has gone by then.
    if (FLockStateCount > 0)
        return true;
    MemTable* t = aDataTable ? aDataTable : FDataTable;
    if (!t || !t->Active())
        return false;
    aState.DataTable = t;
    aState.RecNo = t->RecNo();
    aState.Filter = t->GetFilter();
    aState.Filtered = t->Filtered();
    aState.SortDirections = t->SortDirections();
    aState.SortFieldNames = t->SortFieldNames();
    return true;
}

void TMlrFuncBase::RestoreState(const TMlrFuncTableState& aState) const
{
    MemTable* t = aState.DataTable;
    if (!t || FLockStateCount > 0 || !t->Active())
        return;
    // Filter and sort order come back before the record number, because that number is a position
    // among the rows they show.
    t->SetFilter(aState.Filter);
    t->SetFiltered(aState.Filtered);
    if (t->SortFieldNames() != aState.SortFieldNames || t->SortDirections() != aState.SortDirections)
        t->SetSort(aState.SortFieldNames, aState.SortDirections);
    // Moves only while browsing, so a row still being edited or inserted stays current. A RecNo of
    // 0 means there was no row to go back to.
    if (t->State() == TableState::Browse && aState.RecNo > 0)
        t->SetRecNo(aState.RecNo);
}

namespace MlrMetaCodec {

// True is stored as "-1"; DecodeBool accepts any number other than 0 as true.
QString EncodeBool(bool v) { return v ? QStringLiteral("-1") : QStringLiteral("0"); }
QString EncodeInt(int v) { return QString::number(v); }

QString EncodeList(const QStringList& items, bool strictDelimiter) { return EncodeDelimited(items, QLatin1Char('|'), strictDelimiter); }

QString EncodeDelimited(const QStringList& items, QChar delimiter, bool strictDelimiter)
{
    // Keeps a list of one empty item apart from an empty list, which gives an empty text.
    // DecodeDelimited reads the two quotes back as one empty item.
    if (items.size() == 1 && items[0].isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    for (const QString& s : items) {
        bool quote = false;
        // Non-strict encoding also quotes blanks and control characters: the items "a b" and "c"
        // become "a b"|c with the quotes, and strict encoding gives a b|c without them.
        for (QChar c : s)
            if (c == QLatin1Char('"') || c == delimiter || c.unicode() == 0 || (!strictDelimiter && c.unicode() <= ' ')) {
                quote = true;
                break;
            }
        if (quote) {
            QString q = s;
            // Inner quotes are doubled so the reader can tell them from the closing one: a"b is
            // stored as "a""b".
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            parts << s;
        }
    }
    return parts.join(delimiter);
}

QString DecodeString(const QString& stored, const QString& aDefault)
{
    // A stored empty text cannot be told from a missing row; both give the default.
    if (stored.isEmpty())
        return aDefault;
    // Removes one final line break: "x\r\n" gives "x". A text that is nothing but a line break is
    // returned unchanged.
    if (stored.size() > 2 && stored.endsWith(QLatin1String("\r\n")))
        return stored.left(stored.size() - 2);
    return stored;
}

namespace {
// Takes decimal text or hexadecimal with a "$" or "0x" prefix, with blanks around it allowed:
// "$1F" and "0x1f" both give 31. Returns false when the text is not a whole number that fits 64
// bits.
bool ReadInteger(const QString& text, qlonglong& out)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1Char('$')))
        out = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        out = t.mid(2).toLongLong(&ok, 16);
    else
        out = t.toLongLong(&ok, 10);
    return ok;
}
} // namespace

// Numbers are tried first, then the two words in any letter case. "2" is true, and a text such as
// "yes" gives the default.
bool DecodeBool(const QString& stored, bool aDefault)
{
    if (stored.isEmpty())
        return aDefault;
    qlonglong n;
    if (ReadInteger(stored, n))
        return n != 0;
    if (stored.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (stored.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return aDefault;
}

int DecodeInt(const QString& stored, int aDefault)
{
    if (stored.isEmpty())
        return aDefault;
    qlonglong n;
    if (!ReadInteger(stored, n))
        return aDefault;
    // A hexadecimal text names the 32 bits (so $FFFFFFFF is -1); a decimal one must fit.
    const bool hex = stored.trimmed().startsWith(QLatin1Char('$')) || stored.trimmed().startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    // "$100000000" needs 33 bits and gives the default; the detour through uint32_t keeps the bit
    // pattern of the values that fit.
    if (hex)
        return n >= 0 && n <= 0xFFFFFFFFLL ? static_cast<int>(static_cast<uint32_t>(n)) : aDefault;
    // 2147483648 is one past the int range and gives the default instead of wrapping to a negative
    // number.
    return n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : aDefault;
}

QStringList DecodeList(const QString& text, bool strict) { return DecodeDelimited(text, QLatin1Char('|'), strict); }

// Reads one item per round, quoted or plain, then steps over the delimiter after it. With a comma
// as delimiter, a,"b,c", gives three items: a, then b,c and an empty one. An empty text gives an
// empty list.
QStringList DecodeDelimited(const QString& text, QChar delimiter, bool strict)
{
    QStringList list;
    const int n = text.size();
    int i = 0;
    auto isSpace = [&](int k) { return k < n && text[k].unicode() >= 1 && text[k].unicode() <= ' '; };
    // Starts on the opening quote and leaves i just past the closing one. A doubled quote adds one
    // quote to the item; without a closing quote the item runs to the end of the text.
    auto quoted = [&]() {
        QString s;
        ++i; // opening quote
        while (i < n) {
            if (text[i] == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    s += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            s += text[i++];
        }
        return s;
    };
    if (!strict)
        while (isSpace(i))
            ++i;
    while (i < n) {
        QString s;
        if (text[i] == QLatin1Char('"')) {
            s = quoted();
        } else {
            const int start = i;
            while (i < n && text[i] != delimiter && (strict || text[i].unicode() > ' '))
                ++i;
            s = text.mid(start, i - start);
        }
        list << s;
        if (!strict)
            while (isSpace(i))
                ++i;
        if (i < n && text[i] == delimiter) {
            // A delimiter at the very end announces one more, empty item, which the loop would not
            // reach: "|" gives two empty items.
            if (i + 1 == n)
                list << QString();
            ++i;
            if (!strict)
                while (isSpace(i))
                    ++i;
        }
    }
    return list;
}

} // namespace MlrMetaCodec

// --- meta rows, shared by both variants ---------------------------------------------

namespace {

// The value of the row whose key columns equal the given values (without regard to case),
// among the rows visible under the table's filter; empty when there is none.
QString ReadMetaValue(MemTable& t, const QStringList& keyFields, const QVariantList& keyValues)
{
    // A missing row and a row with an empty value give the same result, so the typed getters
    // return their default for both.
    if (t.Locate(keyFields, keyValues, LocateOptions{true, false}))
        return t.Value(QStringLiteral("value")).toString();
    return QString();
}

// Sets the value of that row, appending it when there is none; a failed edit or append is
// cancelled.
void WriteMetaValue(MemTable& t, const QStringList& keyFields, const QVariantList& keyValues, const QString& value)
{
    // Locate sees only the visible rows, so the table's filter must not hide the wanted row: a
    // write would then append a second one. The two key lists run in parallel, one value per
    // field.
    try {
        if (t.Locate(keyFields, keyValues, LocateOptions{true, false})) {
            t.Edit();
        } else {
            // Only the keys and the value are set here. The project id of the per-item meta tables
            // comes from their before-post rule when Post runs.
            t.Append();
            for (qsizetype i = 0; i < keyFields.size(); ++i)
                t.SetValue(keyFields[i], keyValues[i]);
        }
        t.SetValue(QStringLiteral("value"), value);
        t.Post();
    } catch (...) {
        t.Cancel();
        throw;
    }
}

} // namespace

// The saved state is local to the call, so each call restores what it found itself. On failure the
// table is restored before the title is built and logged, and the bare throw passes on the
// original exception.
bool TMlrFuncBase::WithSavedState(const std::function<QString()>& title, const std::function<void()>& work)
{
    TMlrFuncTableState state;
    if (!SaveState(state))
        return false;
    try {
        work();
        RestoreState(state);
        return true;
    } catch (...) {
        RestoreState(state);
        LogException(title());
        throw;
    }
}

// --- owner-less meta -----------------------------------------------------------------

QString TMlrFuncBaseMeta::GetItemMetaRawValue(const QString& aKey)
{
    // Stays empty when the table is not open, because the work is then skipped; the typed getters
    // turn that into their default.
    QString result;
    WithSavedState([&] { return mlr::DebugTitle(ClassName() + QStringLiteral(".GetItemMetaRawValue"), {aKey}); },
                   [&] { result = ReadMetaValue(*FDataTable, {QStringLiteral("key")}, {aKey}); });
    return result;
}

void TMlrFuncBaseMeta::SetItemMetaRawValue(const QString& aKey, const QString& aValue)
{
    // An empty key is ignored silently: no row is written and no exception raised.
    if (aKey.isEmpty())
        return;
    WithSavedState([&] { return mlr::DebugTitle(ClassName() + QStringLiteral(".SetItemMetaRawValue"), {aKey, aValue}); },
                   [&] { WriteMetaValue(*FDataTable, {QStringLiteral("key")}, {aKey}, aValue); });
}

QString TMlrFuncBaseMeta::GetItemMetaStringValue(const QString& aKey, const QString& aDefaultValue)
{
    return MlrMetaCodec::DecodeString(GetItemMetaRawValue(aKey), aDefaultValue);
}

bool TMlrFuncBaseMeta::GetItemMetaBoolValue(const QString& aKey, bool aDefaultValue)
{
    // Asks for the text with an empty default, so a missing row reaches DecodeBool as empty text
    // and only there becomes aDefaultValue. The int getter works the same way.
    return MlrMetaCodec::DecodeBool(GetItemMetaStringValue(aKey, QString()), aDefaultValue);
}

int TMlrFuncBaseMeta::GetItemMetaIntValue(const QString& aKey, int aDefaultValue)
{
    return MlrMetaCodec::DecodeInt(GetItemMetaStringValue(aKey, QString()), aDefaultValue);
}

QStringList TMlrFuncBaseMeta::GetItemMetaListValue(const QString& aKey, const QStringList& aDefaultValue)
{
    const QString raw = GetItemMetaRawValue(aKey);
    // Works on the raw text, without DecodeString. A stored empty list is empty text too, so it
    // reads back as the default. Strict splitting keeps unquoted blanks inside an item.
    return raw.isEmpty() ? aDefaultValue : MlrMetaCodec::DecodeList(raw, true);
}

// --- per-item meta -------------------------------------------------------------------

QString TMlrFuncBaseMetaWithId::GetItemMetaRawValue(const QString& anItemId, const QString& aKey)
{
    QString result;
    WithSavedState([&] { return mlr::DebugTitle(ClassName() + QStringLiteral(".GetItemMetaRawValue"), {anItemId, aKey}); },
                   [&] { result = ReadMetaValue(*FDataTable, {GetIdFieldName(), QStringLiteral("key")}, {anItemId, aKey}); });
    return result;
}

void TMlrFuncBaseMetaWithId::SetItemMetaRawValue(const QString& anItemId, const QString& aKey, const QString& aValue)
{
    const QString idField = GetIdFieldName();
    // The id field name comes from the derived class; if it, the id or the key is empty, nothing
    // is written.
    if (anItemId.isEmpty() || aKey.isEmpty() || idField.isEmpty())
        return;
    WithSavedState(
        [&] { return mlr::DebugTitle(ClassName() + QStringLiteral(".SetItemMetaRawValue"), {anItemId, aKey, aValue}); },
        [&] { WriteMetaValue(*FDataTable, {idField, QStringLiteral("key")}, {anItemId, aKey}, aValue); });
}

QString TMlrFuncBaseMetaWithId::GetItemMetaStringValue(const QString& anItemId, const QString& aKey, const QString& aDefaultValue)
{
    return MlrMetaCodec::DecodeString(GetItemMetaRawValue(anItemId, aKey), aDefaultValue);
}

bool TMlrFuncBaseMetaWithId::GetItemMetaBoolValue(const QString& anItemId, const QString& aKey, bool aDefaultValue)
{
    return MlrMetaCodec::DecodeBool(GetItemMetaStringValue(anItemId, aKey, QString()), aDefaultValue);
}

int TMlrFuncBaseMetaWithId::GetItemMetaIntValue(const QString& anItemId, const QString& aKey, int aDefaultValue)
{
    return MlrMetaCodec::DecodeInt(GetItemMetaStringValue(anItemId, aKey, QString()), aDefaultValue);
}

QStringList TMlrFuncBaseMetaWithId::GetItemMetaListValue(const QString& anItemId, const QString& aKey,
                                                         const QStringList& aDefaultValue)
{
    const QString raw = GetItemMetaRawValue(anItemId, aKey);
    // Splits at unquoted blanks as well, unlike the owner-less variant: a b|c gives a, b and c.
    // Items with blanks survive only if written with the default, non-strict encoding, which
    // quotes them.
    return raw.isEmpty() ? aDefaultValue : MlrMetaCodec::DecodeList(raw, false);
}

void TMlrFuncBaseMetaWithId::DeleteAllKeysForItemId(const QString& anItemId)
{
    // An id made of blanks counts as empty and deletes nothing.
    const QString id = anItemId.trimmed();
    const QString idField = GetIdFieldName();
    if (id.isEmpty() || idField.isEmpty())
        return;
    WithSavedState([&] { return mlr::DebugTitle(ClassName() + QStringLiteral(".DeleteAllKeysForItemId"), {anItemId}); },
                   [&] {
                       // Replaces the caller's filter, which WithSavedState puts back afterwards.
                       // While the state is locked it is not put back, and the table stays
                       // filtered to this item.
                       FDataTable->SetFilter(mlr::data::Filter::Where(idField, id));
                       FDataTable->SetFiltered(true);
                       FDataTable->First();
                       // There is no step to a next row: each Delete takes a row out of the
                       // filtered view until it is empty. An exception from a rule ends the loop,
                       // leaving the rows not yet reached.
                       while (!FDataTable->IsEmpty())
                           FDataTable->Delete();
                   });
}
