// The fields of a query: a column's name and type, its value in the current row read in the type
// asked for (straight from the server's text while the row is as read), and the values of any
// visible row.

#include "platform/db/Query.h"

#include "platform/db/Query_p.h"

#include <cmath>

#include <libpq-fe.h>

namespace karvo::db {

// Inline: every reader of every field asks for it once.
[[gnu::always_inline]] inline Query::ServerCell Query::serverCell(int column) const
{
    // A negative current row (none) casts beyond every count.
    int base = m_current;
    // While the rows are as read, m_rows is not consulted: the current position is itself the row
    // number in the server's result.
    if (m_rowsAsRead) {
        if (unsigned(base) >= unsigned(m_rowsRead))
            return {};
    } else {
        // Positions count visible rows, so the limit is the size of m_visible unless every row is
        // visible; physical() then turns the position into an index of m_rows.
        if (size_t(m_current) >= (m_allVisible ? m_rows.size() : m_visible.size()))
            return {};
        const Row &row = m_rows[physical(m_current)];
        // A row with values of its own (edited, or put in by replaceRows, which fills old) no
        // longer shows the server's text, and a negative base means no server row stands behind
        // it. The empty cell sends the caller to the QVariant's way.
        if (!row.current.empty() || !row.old.empty() || row.base < 0)
            return {};
        base = row.base;
    }
    const ResultData &data = *m_result;
    if (unsigned(column) >= unsigned(data.columnCount))
        return {};
    PGresult *r = data.result.get();
    const ColumnSet::Column &kind = data.columns[column];
    // The cell starts out as a null: fromServer set, no text. libpq gives length 0 for a null and
    // for an empty string alike, so PQgetisnull is asked just for those; an empty string ends with
    // a text pointer and length 0.
    ServerCell cell{true, nullptr, PQgetlength(r, base, column), kind.type, kind.zoned};
    // Only an empty value can be a null one.
    if (cell.length > 0 || !PQgetisnull(r, base, column))
        cell.text = PQgetvalue(r, base, column);
    // The text belongs to the PGresult, so it must be read before that result is released.
    return cell;
}

// ---------------------------------------------------------------------------------------------
// Field

QString Field::name() const
{
    return m_query->fieldName(m_column);
}

DataType Field::type() const
{
    return m_query->m_result ? m_query->m_result->columnSet->columns[size_t(m_column)].type : DataType::Unknown;
}

// PQfsize gives the type's storage size in bytes, negative for types of variable length such as
// text; 0 is also the answer when there is no result.
int Field::serverSize() const
{
    return m_query->m_result && m_query->m_result->result ? PQfsize(m_query->m_result->result.get(), m_column) : 0;
}

QVariant Field::value() const
{
    return m_query->valueAt(m_query->m_current, m_column);
}

QVariant Field::oldValue() const
{
    const Query &q = *m_query;
    if (q.m_current < 0 || q.m_current >= q.recordCount())
        return QVariant();
    // Rows as read carry no edits, so the server's value is the old one.
    if (q.m_rowsAsRead)
        return q.m_result->value(q.m_current, m_column);
    return q.rowOldValue(q.m_rows[q.physical(q.m_current)], m_column);
}

// The readers below convert the server's text of an unchanged row straight to the type asked
// for, with the same result as converting it to its QVariant first; other rows and other
// combinations of column type and reader take the QVariant's way, kept out of line so that the
// direct way saves no registers for it.

namespace {

[[gnu::noinline]] double floatOfValue(const Field &f)
{
    const QVariant v = f.value();
    // Null is taken out first: converting an invalid QVariant reports failure, which would throw
    // below instead of giving 0.
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                                .arg(v.toString(), f.name()));
    return d;
}

[[gnu::noinline]] qint64 integerOfValue(const Field &f)
{
    const QVariant v = f.value();
    if (v.isNull())
        return 0;
    // Doubles are rounded, halves away from zero: 2.5 gives 3 and -2.5 gives -3. Text is not
    // rounded: "2.5" fails toLongLong and throws.
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(v.toString(), f.name()));
    return i;
}

[[gnu::noinline]] QString stringOfValue(const Field &f)
{
    const QVariant v = f.value();
    if (v.isNull())
        return QString();
    // Shortest means the fewest digits that read back as the same double, so 0.1 gives "0.1".
    // asString formats a Float column's text the same way; change both together.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

[[gnu::noinline]] QDateTime dateTimeOfValue(const Field &f)
{
    const QVariant v = f.value();
    if (v.isNull())
        return QDateTime();
    // A date has no time of day and becomes midnight, local time, of that day.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

} // namespace

bool Field::isNull() const
{
    const Query::ServerCell cell = m_query->serverCell(m_column);
    // An empty string from the server has a text pointer, so it is not null.
    return cell.fromServer ? cell.text == nullptr : value().isNull();
}

// Float and Integer columns are parsed directly. Any other column type, and any row whose cell is
// not the server's, falls through to floatOfValue, which can throw.
double Field::asFloat() const
{
    const Query::ServerCell cell = m_query->serverCell(m_column);
    if (cell.fromServer) {
        if (!cell.text)
            return 0;
        if (cell.type == DataType::Float)
            return parseFloat(cell.text, cell.length);
        if (cell.type == DataType::Integer)
            return double(parseInteger(cell.text, cell.length));
    }
    return floatOfValue(*this);
}

qint64 Field::asInteger() const
{
    const Query::ServerCell cell = m_query->serverCell(m_column);
    if (cell.fromServer) {
        if (!cell.text)
            return 0;
        if (cell.type == DataType::Integer)
            return parseInteger(cell.text, cell.length);
        // Same rounding as integerOfValue, so a value gives the same integer before and after its
        // row is edited.
        if (cell.type == DataType::Float)
            return qint64(std::llround(parseFloat(cell.text, cell.length)));
    }
    return integerOfValue(*this);
}

QString Field::asString() const
{
    const Query::ServerCell cell = m_query->serverCell(m_column);
    if (cell.fromServer) {
        if (!cell.text)
            return QString();
        if (cell.type == DataType::String)
            return QString::fromUtf8(cell.text, cell.length);
        if (cell.type == DataType::Float)
            return QString::number(parseFloat(cell.text, cell.length), 'g', QLocale::FloatingPointShortest);
        if (cell.type == DataType::Integer)
            return QString::number(parseInteger(cell.text, cell.length));
    }
    return stringOfValue(*this);
}

QDateTime Field::asDateTime() const
{
    const Query::ServerCell cell = m_query->serverCell(m_column);
    if (cell.fromServer) {
        if (!cell.text)
            return QDateTime();
        // m_result needs no test here: a cell from the server was read out of it. Columns of other
        // types go through dateTimeOfValue.
        if (cell.type == DataType::DateTime)
            return parseTimestamp(cell.text, cell.length, cell.zoned, &m_query->m_result->localTimes);
    }
    return dateTimeOfValue(*this);
}

bool Field::asBoolean() const
{
    const Query::ServerCell cell = m_query->serverCell(m_column);
    if (cell.fromServer) {
        if (!cell.text)
            return false;
        // PostgreSQL writes booleans in text form as "t" and "f", so the first character decides.
        if (cell.type == DataType::Boolean)
            return cell.length > 0 && cell.text[0] == 't';
        if (cell.type == DataType::Integer)
            return parseInteger(cell.text, cell.length) != 0;
        if (cell.type == DataType::Float)
            return parseFloat(cell.text, cell.length) != 0;
    }
    const QVariant v = value();
    return !v.isNull() && (v.typeId() == QMetaType::Bool ? v.toBool() : v.toDouble() != 0);
}

void Field::setValue(const QVariant &v)
{
    m_query->setFieldValue(m_column, v);
}

// ---------------------------------------------------------------------------------------------
// Query

int Query::fieldCount() const
{
    return m_result ? int(m_result->columnSet->names.size()) : 0;
}

QString Query::fieldName(int column) const
{
    return m_result ? m_result->columnSet->names.value(column) : QString();
}

int Query::fieldIndex(const QString &name) const
{
    return m_result ? m_result->columnSet->find(name) : -1;
}

// Throws on an unknown name, where findField returns nullopt. The Field keeps the query and a
// column number, not a value, so its readers follow the query's current row as it moves.
Field Query::fieldByName(const QString &name)
{
    const int c = fieldIndex(name);
    if (c < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, c);
}

std::optional<Field> Query::findField(const QString &name)
{
    const int c = fieldIndex(name);
    if (c < 0)
        return std::nullopt;
    return Field(this, c);
}

// The newest values win: the row's edited ones, then those kept in old, then the server's row at
// base. Rows put in by replaceRows have their values in old.
QVariant Query::rowValue(const Row &row, int column) const
{
    if (!row.current.empty())
        return row.current[size_t(column)];
    if (!row.old.empty())
        return row.old[size_t(column)];
    if (row.base >= 0)
        return m_result->value(row.base, column);
    return QVariant();
}

QVariant Query::rowOldValue(const Row &row, int column) const
{
    // An inserted row has no earlier state, so its old value is null whatever it holds now.
    if (row.status == UpdateStatus::Inserted)
        return QVariant();
    if (!row.old.empty())
        return row.old[size_t(column)];
    if (row.base >= 0)
        return m_result->value(row.base, column);
    return QVariant();
}

QVariant Query::valueAt(int row, int column) const
{
    // Row is a position among the visible rows. Out of range gives a null QVariant, which lets
    // Field::value() pass a negative current row when there is none.
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
        return QVariant();
    if (m_rowsAsRead)
        return m_result->value(row, column);
    return rowValue(m_rows[physical(row)], column);
}

} // namespace karvo::db
