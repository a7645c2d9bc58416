/*
 * Gives table values one meaning: Coerce brings a value into its column's type or raises
 * EDataError, and CompareValues puts two values in order, with null (an invalid QVariant) first.
 * Filters rest on that order. A Filter is built with And and Or, or read from text by Parse, as an
 * OR of AND groups; a BoundFilter then looks up its columns through FindField, and Matches tests a
 * row with ConditionHolds, which calls CompareValues for the ordering operators. The functions
 * keep no state between calls.
 */
#include "libs/platform/dataset/DataTypes.h"
#include "libs/platform/dataset/DataError.h"

#include <algorithm>

namespace mlr::data {

// The switch has no default case, so a compiler can warn when a new FieldType is left out here.
QString FieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::SmallInt: return QStringLiteral("SmallInt");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::LargeInt: return QStringLiteral("LargeInt");
    }
    // Reached by a number cast to FieldType that is none of the enumerators; error messages can
    // still be built for it.
    return QStringLiteral("Unknown");
}

int FindField(const Fields& fields, const QString& name)
{
    // Callers mostly give the name as the table spells it: that is looked for first, without
    // folding case. A table has no two fields that differ in case alone.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return static_cast<int>(i);
    // The exact pass found nothing, so case is folded now; the first match in column order wins.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

namespace {

// Being noreturn, it can end a case of Coerce that has no value to return. The three texts go to
// one arg call, which fills all the places in a single pass, so a value that itself contains "%2"
// is shown as it is.
[[noreturn]] void CannotHold(const QVariant& v, FieldType type, const QString& fieldName)
{
    throw EDataError(QStringLiteral("The value \"%1\" is not valid for the %2 field \"%3\"")
                         .arg(v.toString(), FieldTypeName(type), fieldName));
}

// Reads a whole number and checks it against lo and hi, both inclusive. 200 for a SmallInt column
// is read well but lies above 127, so it raises EDataError rather than being cut to fit.
qlonglong ToInteger(const QVariant& v, FieldType type, const QString& fieldName, qlonglong lo, qlonglong hi)
{
    bool ok = false;
    qlonglong n = 0;
    switch (v.typeId()) {
    case QMetaType::Bool: n = v.toBool() ? 1 : 0; ok = true; break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        n = static_cast<qlonglong>(d);
        // A fraction is refused, not rounded: 3.0 becomes 3 and compares equal again, while 3.5
        // becomes 3 and 3.0 differs from 3.5.
        ok = static_cast<double>(n) == d;
        break;
    }
    // Spaces around the number are accepted, so " 42 " gives 42. Empty text and "4.2" leave ok
    // false and end in CannotHold.
    case QMetaType::QString: n = v.toString().trimmed().toLongLong(&ok); break;
    case QMetaType::QByteArray: n = v.toByteArray().trimmed().toLongLong(&ok); break;
    default: n = v.toLongLong(&ok); break;
    }
    if (!ok || n < lo || n > hi)
        CannotHold(v, type, fieldName);
    return n;
}

} // namespace

QVariant Coerce(const QVariant& value, FieldType type, const QString& fieldName)
{
    // A typed variant without a value becomes a plain invalid one, the single form of null that
    // the rest of the code tests for. Text and bytes are let through, so that an empty text stays
    // a text in a String column and does not turn into null.
    if (!value.isValid() || (value.isNull() && value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray))
        return QVariant();
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        if (value.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        // This is the first format that the DateTime case below tries, so a date written to text
        // here can be read back to the millisecond. The text carries no time zone.
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return value.toString();
    case FieldType::Integer: return QVariant(static_cast<int>(ToInteger(value, type, fieldName, INT32_MIN, INT32_MAX)));
    // Held as an int like Integer, but limited to the 8-bit range.
    case FieldType::SmallInt: return QVariant(static_cast<int>(ToInteger(value, type, fieldName, -128, 127)));
    case FieldType::LargeInt: return QVariant(static_cast<qlonglong>(ToInteger(value, type, fieldName, INT64_MIN, INT64_MAX)));
    case FieldType::Boolean:
        if (value.typeId() == QMetaType::Bool)
            return value;
        // Numbers and numeric text count as true unless zero: "1" and -5 give true, "0" gives
        // false. The word "true" is not a number and raises EDataError.
        return QVariant(ToInteger(value, type, fieldName, INT64_MIN, INT64_MAX) != 0);
    case FieldType::Float: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            CannotHold(value, type, fieldName);
        return QVariant(d);
    }
    case FieldType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value;
        // A date alone becomes the start of that day in local time.
        if (value.typeId() == QMetaType::QDate)
            return QVariant(value.toDate().startOfDay());
        const QString s = value.toString().trimmed();
        // Each format has to match the whole text. "2024-05-01 10:20:30" fails the first for want
        // of milliseconds and matches the second; "2024-05-01" gets as far as the last and means
        // the start of the day; "2024-05-01 10:20" matches none and raises EDataError.
        for (const char* fmt : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(s, QLatin1String(fmt));
            if (dt.isValid())
                return QVariant(dt);
        }
        CannotHold(value, type, fieldName);
    }
    case FieldType::Blob:
        // The reverse of the String case, which reads bytes as UTF-8.
        if (value.typeId() == QMetaType::QString)
            return QVariant(value.toString().toUtf8());
        return QVariant(value.toByteArray());
    }
    return value;
}

// The order of the cases matters: text is tried before numbers, so a text against a number is
// compared as text, and "10" comes before 9. Callers may rely on the sign of the result but not on
// its size, since the text cases return what QString::compare gives.
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    // Two nulls are equal, and a null comes before whatever has a value.
    const bool an = !a.isValid(), bn = !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const int ta = a.typeId(), tb = b.typeId();
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Filters and sorts compare ids for every row: two texts are read where they are.
    if (ta == QMetaType::QString && tb == QMetaType::QString)
        return static_cast<const QString*>(a.constData())->compare(*static_cast<const QString*>(b.constData()), cs);
    if (ta == QMetaType::QString || tb == QMetaType::QString)
        return a.toString().compare(b.toString(), cs);
    if (ta == QMetaType::QDateTime && tb == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray) {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // One Double is enough to compare both sides as doubles. With 2 and 2.5 the integer comparison
    // below would lose the fraction.
    if (ta == QMetaType::Double || tb == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Integers of different widths and booleans meet here as 64-bit numbers, false as 0 and true
    // as 1.
    const qlonglong x = a.toLongLong(), y = b.toLongLong();
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Letter case counts: "a" and "A" are different values, so a change of case alone is a change.
bool SameValue(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return CompareValues(a, b) == 0;
}

Filter Filter::Where(const QString& field, const QVariant& value, bool caseInsensitive)
{
    Filter f;
    f.And(field, value, caseInsensitive);
    return f;
}

// The condition joins the last group only. Where(a).Or(Where(b)).And(c) therefore means a, or b
// and c together.
Filter& Filter::And(const Condition& c)
{
    if (m_groups.empty())
        m_groups.emplace_back();
    m_groups.back().push_back(c);
    return *this;
}

Filter& Filter::And(const QString& field, const QVariant& value, bool caseInsensitive)
{
    Condition c;
    c.field = field;
    // A null value has to become IsNull: ConditionHolds rejects a null cell for Equal before it
    // looks at the value.
    c.op = value.isValid() ? Condition::Equal : Condition::IsNull;
    c.value = value;
    c.caseInsensitive = caseInsensitive;
    return And(c);
}

// Appends the other filter's groups as further alternatives. If this filter was empty, the result
// is just the other's groups; if the other is empty, nothing changes.
Filter& Filter::Or(const Filter& other)
{
    for (const auto& g : other.m_groups)
        m_groups.push_back(g);
    return *this;
}

namespace {

bool ConditionHolds(const Condition& c, int i, const Row& row)
{
    // An unknown column (-1) or a row too short fails the condition, whatever the operator, IsNull
    // included.
    if (i < 0 || i >= row.size())
        return false;
    const QVariant& v = row[i];
    switch (c.op) {
    case Condition::IsNull: return !v.isValid();
    case Condition::NotNull: return v.isValid();
    default: break;
    }
    // From here on a null cell matches nothing, NotEqual included: name <> "x" does not select a
    // row whose name is null.
    if (!v.isValid())
        return false;
    const Qt::CaseSensitivity cs = c.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (c.op) {
    // Both sides are taken as text, so a column holding 123 starts with "12".
    case Condition::StartsWith: return v.toString().startsWith(c.value.toString(), cs);
    case Condition::Contains: return v.toString().contains(c.value.toString(), cs);
    default: break;
    }
    // The cell has a value here. Should the condition's value be null, the comparison gives 1, so
    // NotEqual, Greater and GreaterOrEqual hold and the others do not.
    const int cmp = CompareValues(v, c.value, c.caseInsensitive);
    switch (c.op) {
    case Condition::Equal: return cmp == 0;
    case Condition::NotEqual: return cmp != 0;
    case Condition::Less: return cmp < 0;
    case Condition::LessOrEqual: return cmp <= 0;
    case Condition::Greater: return cmp > 0;
    case Condition::GreaterOrEqual: return cmp >= 0;
    default: return false;
    }
}

// Parse reads back only "=" and "<>"; the other forms are for people to read.
const char* OpText(Condition::Op op)
{
    switch (op) {
    case Condition::Equal: return "=";
    case Condition::NotEqual: return "<>";
    case Condition::Less: return "<";
    case Condition::LessOrEqual: return "<=";
    case Condition::Greater: return ">";
    case Condition::GreaterOrEqual: return ">=";
    case Condition::IsNull: return "is null";
    case Condition::NotNull: return "is not null";
    case Condition::StartsWith: return "starts with";
    case Condition::Contains: return "contains";
    }
    return "?";
}

} // namespace

// Keeps pointers to the filter's own conditions and column indexes into these fields. After
// conditions are added to the filter or the columns change, a new BoundFilter has to be made.
BoundFilter::BoundFilter(const Filter& filter, const Fields& fields)
{
    m_groups.reserve(filter.m_groups.size());
    for (const auto& g : filter.m_groups) {
        auto& bound = m_groups.emplace_back();
        bound.reserve(g.size());
        for (const Condition& c : g)
            bound.push_back({&c, FindField(fields, c.field)});
    }
}

bool BoundFilter::Matches(const Row& row) const
{
    // No groups means no restriction, whereas an OR over nothing would reject the row.
    if (m_groups.empty())
        return true;
    for (const auto& g : m_groups)
        if (std::all_of(g.begin(), g.end(), [&](const Bound& b) { return ConditionHolds(*b.condition, b.column, row); }))
            return true;
    return false;
}

// Needs no brackets, since "and" binds tighter than "or", just as the groups are nested. The
// caseInsensitive flag leaves no trace in the text.
QString Filter::ToText() const
{
    QStringList groups;
    for (const auto& g : m_groups) {
        QStringList parts;
        for (const auto& c : g) {
            QString t = c.field + QLatin1Char(' ') + QLatin1String(OpText(c.op));
            if (c.op != Condition::IsNull && c.op != Condition::NotNull) {
                const bool number = c.value.typeId() == QMetaType::Int || c.value.typeId() == QMetaType::LongLong;
                QString v = c.value.toString();
                // A quote inside a value is doubled, the way Parse reads it: say "hi" is written
                // as "say ""hi""".
                t += number ? QLatin1Char(' ') + v
                            : QStringLiteral(" \"") + v.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            }
            parts << t;
        }
        groups << parts.join(QStringLiteral(" and "));
    }
    return groups.join(QStringLiteral(" or "));
}

// Reads the text in one pass, with i as the place reached. a = 1 and b <> "x" or c = 2 gives two
// groups, the first with a and b, the second with c. Blank text gives an empty filter, which
// matches every row.
Filter Filter::Parse(const QString& text)
{
    Filter f;
    int i = 0;
    const int n = text.size();
    auto skipSpace = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    auto fail = [&]() -> void { throw EDataError(QStringLiteral("Invalid filter: %1").arg(text)); };
    skipSpace();
    if (i >= n)
        return f;
    for (;;) {
        skipSpace();
        const int start = i;
        while (i < n && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_')))
            ++i;
        if (i == start)
            fail();
        Condition c;
        c.field = text.mid(start, i - start);
        skipSpace();
        if (text.mid(i, 2) == QLatin1String("<>")) {
            c.op = Condition::NotEqual;
            i += 2;
        } else if (i < n && text[i] == QLatin1Char('=')) {
            c.op = Condition::Equal;
            ++i;
        } else {
            fail();
        }
        skipSpace();
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
            const QChar q = text[i++];
            QString v;
            for (;;) {
                if (i >= n)
                    fail();
                if (text[i] == q) {
                    // Two quotes of the opening kind stand for one in the value: 'it''s' reads as
                    // it's. A text that ends before its closing quote is refused.
                    if (i + 1 < n && text[i + 1] == q) {
                        v += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                v += text[i++];
            }
            c.value = v;
        } else {
            const int vs = i;
            // Without quotes only a whole number is accepted. A lone "-" fails the conversion; of
            // 1.5 the 1 is read, and ".5" is then refused as it is neither "and" nor "or".
            if (i < n && text[i] == QLatin1Char('-'))
                ++i;
            while (i < n && text[i].isDigit())
                ++i;
            bool ok = false;
            const qlonglong num = text.mid(vs, i - vs).toLongLong(&ok);
            if (!ok)
                fail();
            c.value = num;
        }
        f.And(c);
        skipSpace();
        if (i >= n)
            break;
        const QString rest = text.mid(i);
        // The blank after the word is part of the match, so a text ending in "and" fails here, and
        // one ending in "and " fails at the next round for lack of a field name.
        if (rest.startsWith(QLatin1String("and "), Qt::CaseInsensitive)) {
            i += 4;
        } else if (rest.startsWith(QLatin1String("or "), Qt::CaseInsensitive)) {
            i += 3;
            // Opens an empty group for the next condition, because f.And adds to the last one.
            f.m_groups.emplace_back();
        } else {
            fail();
        }
    }
    return f;
}

// Order counts: a or b is not equal to b or a, although both select the same rows.
bool Filter::operator==(const Filter& o) const
{
    if (m_groups.size() != o.m_groups.size())
        return false;
    for (size_t g = 0; g < m_groups.size(); ++g) {
        if (m_groups[g].size() != o.m_groups[g].size())
            return false;
        for (size_t k = 0; k < m_groups[g].size(); ++k) {
            const auto &a = m_groups[g][k], &b = o.m_groups[g][k];
            if (a.field != b.field || a.op != b.op || a.caseInsensitive != b.caseInsensitive || !SameValue(a.value, b.value))
                return false;
        }
    }
    return true;
}

} // namespace mlr::data
