#include "platform/db/Query.h"

#include "platform/db/Database.h"
#include "platform/db/Exec.h"
#include "platform/db/LocalDateTimes.h"
#include "platform/db/RowValues.h"
#include "platform/db/StatementText.h"

#include <QHash>
#include <QMetaMethod>

#include <algorithm>
#include <cmath>
#include <iterator>

#include <libpq-fe.h>

namespace karvo::db {

// The columns of an answer: names, types and the index by name. A query keeps them from one open
// to the next while its answers bring the same columns, so that reopening a statement builds
// no names nor index again.
struct ColumnSet
{
    struct Column
    {
        DataType type;
        bool zoned; // a date-time with time zone
    };
    std::vector<QByteArray> serverNames; // as the server sent them
    std::vector<Oid> oids;
    QStringList names;
    std::vector<Column> columns;
    QHash<QString, int> index; // upper-cased name -> first column of that name
    // Names as callers spelt them -> column, so that a name asked for again is found without
    // upper-casing it; only names of columns, and a bounded number of spellings.
    mutable QHash<QString, int> spellings;

    explicit ColumnSet(const PGresult *res)
    {
        const int cols = PQnfields(res);
        serverNames.reserve(size_t(cols));
        oids.reserve(size_t(cols));
        names.reserve(cols);
        columns.reserve(size_t(cols));
        for (int c = 0; c < cols; ++c) {
            serverNames.emplace_back(PQfname(res, c));
            const QString name = QString::fromUtf8(serverNames.back());
            names << name;
            const Oid oid = PQftype(res, c);
            oids.push_back(oid);
            columns.push_back({dataTypeOfOid(oid), isZonedOid(oid)});
        }
        for (int c = cols - 1; c >= 0; --c)
            index.insert(names[c].toUpper(), c); // the first column of a name wins
    }

    bool describes(const PGresult *res) const
    {
        const int cols = PQnfields(res);
        if (size_t(cols) != oids.size())
            return false;
        for (int c = 0; c < cols; ++c)
            if (PQftype(res, c) != oids[size_t(c)] || serverNames[size_t(c)] != PQfname(res, c))
                return false;
        return true;
    }

    int find(const QString &name) const
    {
        const auto known = spellings.constFind(name);
        if (known != spellings.cend())
            return *known;
        const int c = index.value(name.toUpper(), -1);
        if (c >= 0 && spellings.size() < 4 * names.size() + 16)
            spellings.insert(name, c);
        return c;
    }
};

// The server's answer to an open: the raw result, read lazily, and its columns.
struct ResultData
{
    ResultPtr result;
    std::shared_ptr<const ColumnSet> columnSet;
    const ColumnSet::Column *columns; // the set's, read at every field
    int columnCount;
    // Reading is const for the query's callers; the builder only remembers a day's offset.
    mutable LocalDateTimes localTimes;

    ResultData(ResultPtr res, std::shared_ptr<const ColumnSet> set)
        : result(std::move(res)), columnSet(std::move(set)), columns(columnSet->columns.data()),
          columnCount(int(columnSet->columns.size()))
    {
    }

    QVariant value(int row, int column) const
    {
        PGresult *r = result.get();
        if (PQgetisnull(r, row, column))
            return QVariant();
        const ColumnSet::Column &c = columns[column];
        return convertValue(PQgetvalue(r, row, column), PQgetlength(r, row, column), c.type, c.zoned, &localTimes);
    }
};

struct Query::Row
{
    int base = -1;                 // row of the server's result; -1 for a row made here
    UpdateStatus status = UpdateStatus::Unmodified;
    RowValues current;             // values when changed here (empty: as read)
    RowValues old;                 // values taken as the row's original after commitUpdates
};

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toString() == b.toString();
}

} // namespace

// Inline: every reader of every field asks for it once.
[[gnu::always_inline]] inline Query::ServerCell Query::serverCell(int column) const
{
    // A negative current row (none) casts beyond every count.
    int base = m_current;
    if (m_rowsAsRead) {
        if (unsigned(base) >= unsigned(m_rowsRead))
            return {};
    } else {
        if (size_t(m_current) >= m_visible.size())
            return {};
        const Row &row = m_rows.data()[m_visible.data()[m_current]];
        if (!row.current.empty() || !row.old.empty() || row.base < 0)
            return {};
        base = row.base;
    }
    const ResultData &data = *m_result;
    if (unsigned(column) >= unsigned(data.columnCount))
        return {};
    PGresult *r = data.result.get();
    const ColumnSet::Column &kind = data.columns[column];
    ServerCell cell{true, nullptr, PQgetlength(r, base, column), kind.type, kind.zoned};
    // Only an empty value can be a null one.
    if (cell.length > 0 || !PQgetisnull(r, base, column))
        cell.text = PQgetvalue(r, base, column);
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
    if (q.m_rowsAsRead)
        return q.m_result->value(q.m_current, m_column);
    return q.rowOldValue(q.m_rows[size_t(q.m_visible[size_t(q.m_current)])], m_column);
}

// The readers below convert the server's text of an unchanged row straight to the type asked
// for, with the same result as converting it to its QVariant first; other rows and other
// combinations of column type and reader take the QVariant's way, kept out of line so that the
// direct way saves no registers for it.

namespace {

[[gnu::noinline]] double floatOfValue(const Field &f)
{
    const QVariant v = f.value();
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
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

[[gnu::noinline]] QDateTime dateTimeOfValue(const Field &f)
{
    const QVariant v = f.value();
    if (v.isNull())
        return QDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

} // namespace

bool Field::isNull() const
{
    const Query::ServerCell cell = m_query->serverCell(m_column);
    return cell.fromServer ? cell.text == nullptr : value().isNull();
}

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

Query::Query(QObject *parent) : QObject(parent) {}

Query::Query(Database *db, const QString &sql, QObject *parent) : QObject(parent)
{
    setDatabase(db);
    setSql(sql);
}

Query::~Query()
{
    if (m_db)
        m_db->detach(this);
}

void Query::connectNotify(const QMetaMethod &signal)
{
    // Possibly from another thread, which connects to this query.
    if (signal == QMetaMethod::fromSignal(&Query::currentChanged))
        m_currentChangedConnected.store(true, std::memory_order_relaxed);
}

void Query::setDatabaseName(const QString &name)
{
    m_databaseName = name;
    m_db = nullptr;
}

void Query::setDatabase(Database *db)
{
    m_db = db;
    m_databaseName = db ? db->name() : QString();
}

Database *Query::database() const
{
    return m_db ? m_db.data() : Database::find(m_databaseName);
}

Database *Query::resolveDatabase()
{
    if (!m_db)
        m_db = Database::find(m_databaseName);
    if (!m_db)
        throw DatabaseError(QStringLiteral("Unknown database: %1").arg(m_databaseName));
    m_db->attach(this);
    return m_db;
}

void Query::setSql(const QString &text)
{
    close();
    m_lines = text.split(QLatin1Char('\n'));
    m_dirtySql = true;
    reparse();
}

void Query::setSql(const QStringList &lines)
{
    close();
    m_lines = lines;
    m_dirtySql = true;
    reparse();
}

void Query::addSql(const QString &line)
{
    close();
    m_lines << line;
    m_dirtySql = true;
    reparse();
}

void Query::reparse()
{
    if (!m_dirtySql)
        return;
    const ParsedStatement parsed = parseStatement(statementText());
    m_parsedSql = parsed.text.toUtf8();
    m_paramOrder = parsed.names;
    // Values already bound to a name that is still there are kept.
    std::vector<Param> params;
    params.reserve(parsed.names.size());
    for (const QString &name : parsed.names) {
        Param p(name);
        for (const Param &old : m_params)
            if (old.name().compare(name, Qt::CaseInsensitive) == 0)
                p = old;
        params.push_back(std::move(p));
    }
    m_params = std::move(params);
    m_dirtySql = false;
}

Param &Query::paramByName(const QString &name)
{
    if (auto p = findParam(name))
        return p->get();
    throw DatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

std::optional<std::reference_wrapper<Param>> Query::findParam(const QString &name)
{
    reparse();
    for (Param &p : m_params)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return std::ref(p);
    return std::nullopt;
}

void Query::open()
{
    // The previous answer is released once the new one is in. Released first, it would leave
    // free memory at the top of the heap, which the C library gives back to the system just
    // before the new answer takes as much again: a page fault every 4 KB of a large answer.
    const std::shared_ptr<ResultData> previous = m_result;
    close();
    Database *db = resolveDatabase();
    reparse();
    takeResult(runStatement(*db, m_parsedSql, pointersTo(m_params)));
}

void Query::takeResult(const ResultPtr &res)
{
    if (PQresultStatus(res.get()) != PGRES_TUPLES_OK)
        throw DatabaseError(QStringLiteral("The statement returned no result set"));

    if (!m_columns || !m_columns->describes(res.get()))
        m_columns = std::make_shared<const ColumnSet>(res.get());
    m_result = std::make_shared<ResultData>(res, m_columns);

    const int rows = PQntuples(res.get());
    m_rows.clear();
    m_visible.clear();
    m_rowsAsRead = true;
    m_rowsRead = rows;
    if (m_rowFilter) {
        // The filter reads the answer's rows as read; the rows it accepts become the query's.
        std::vector<Row> accepted;
        for (int r = 0; r < rows; ++r) {
            if (m_rowFilter(*this, r)) {
                Row row;
                row.base = r;
                accepted.push_back(std::move(row));
            }
        }
        m_rows = std::move(accepted);
        m_rowsAsRead = false;
        m_rowsRead = 0;
        rebuildVisible();
    }
    m_state = State::Browse;
    m_rowsAffected = recordCount();
    m_current = recordCount() == 0 ? -1 : 0;
    m_bof = true;
    m_eof = recordCount() == 0;
    emit opened();
    emit rowsReset();
    if (afterOpen)
        afterOpen(*this);
    emit currentChanged(m_current);
    if (afterScroll)
        afterScroll(*this);
}

namespace {

// Ordering of two values of one column; a null is greater than any value.
int compareForOrder(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? 1 : -1);
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    if (o == QPartialOrdering::Equivalent)
        return 0;
    return QString::compare(a.toString(), b.toString());
}

} // namespace

void Query::replaceRows(const QString &keyField, const QVariant &key, const Query &source, const QString &orderField,
                        Qt::SortOrder order)
{
    if (m_state != State::Browse || !source.isActive())
        throw DatabaseError(QStringLiteral("replaceRows: both queries must be open and not being edited"));
    if (updatesPending())
        throw DatabaseError(QStringLiteral("replaceRows: the query has pending changes"));
    const int cols = fieldCount();
    bool sameColumns = source.fieldCount() == cols;
    for (int c = 0; sameColumns && c < cols; ++c)
        sameColumns = fieldName(c).compare(source.fieldName(c), Qt::CaseInsensitive) == 0;
    if (!sameColumns)
        throw DatabaseError(QStringLiteral("replaceRows: the source's columns differ"));
    const int keyCol = fieldIndex(keyField);
    const int orderCol = fieldIndex(orderField);
    if (keyCol < 0 || orderCol < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(keyCol < 0 ? keyField : orderField));
    keepRows();

    // Compared by value (a day's grid has thousands of rows: no text formatting per row).
    std::erase_if(m_rows, [&](const Row &row) {
        const QVariant v = rowValue(row, keyCol);
        if (v.isNull() || key.isNull())
            return v.isNull() == key.isNull();
        const QPartialOrdering o = QVariant::compare(v, key);
        return o == QPartialOrdering::Unordered ? sameValue(v, key) : o == QPartialOrdering::Equivalent;
    });
    // Both lists are in order: merge them, the source's rows keeping their own order and going
    // ahead of rows with the same value.
    const int sign = order == Qt::DescendingOrder ? -1 : 1;
    std::vector<Row> merged;
    merged.reserve(m_rows.size() + size_t(source.recordCount()));
    auto kept = m_rows.begin();
    for (int r = 0; r < source.recordCount(); ++r) {
        std::vector<QVariant> values;
        values.reserve(size_t(cols));
        for (int c = 0; c < cols; ++c)
            values.push_back(source.valueAt(r, c));
        Row row;
        row.old = std::move(values);
        const QVariant &at = row.old[size_t(orderCol)];
        while (kept != m_rows.end() && sign * compareForOrder(rowValue(*kept, orderCol), at) < 0)
            merged.push_back(std::move(*kept++));
        merged.push_back(std::move(row));
    }
    std::move(kept, m_rows.end(), std::back_inserter(merged));
    m_rows = std::move(merged);
    rebuildVisible();
    m_current = -2; // so that the move below always reports the new current row
    emit rowsReset();
    setCurrent(0);
}

void Query::execSql()
{
    close();
    Database *db = resolveDatabase();
    reparse();
    ResultPtr res = runStatement(*db, m_parsedSql, pointersTo(m_params));
    const char *tuples = PQcmdTuples(res.get());
    m_rowsAffected = tuples && *tuples ? QByteArray(tuples).toInt() : 0;
}

void Query::close()
{
    if (m_state == State::Inactive)
        return;
    m_state = State::Inactive;
    m_result.reset();
    m_rows.clear();
    m_visible.clear();
    m_rowsAsRead = false;
    m_rowsRead = 0;
    m_current = -1;
    m_eof = m_bof = true;
    m_editBackup.reset();
    m_insertedAt = -1;
    emit closed();
    emit rowsReset();
}

// Rows as read have no entries: m_visible stays empty for them.
void Query::rebuildVisible()
{
    m_visible.clear();
    m_visible.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].status != UpdateStatus::Deleted)
            m_visible.push_back(int(i));
}

void Query::keepRows()
{
    if (!m_rowsAsRead)
        return;
    m_rows.assign(size_t(m_rowsRead), Row{});
    for (int r = 0; r < m_rowsRead; ++r)
        m_rows[size_t(r)].base = r;
    m_rowsAsRead = false;
    rebuildVisible();
}

int Query::recordCount() const
{
    return m_rowsAsRead ? m_rowsRead : int(m_visible.size());
}

void Query::setCurrent(int row)
{
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    const int count = recordCount();
    m_bof = row < 0 || count == 0;
    m_eof = row >= count || count == 0;
    const int clamped = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    if (clamped != m_current) {
        m_current = clamped;
        if (m_currentChangedConnected.load(std::memory_order_relaxed))
            emit currentChanged(m_current);
        if (afterScroll)
            afterScroll(*this);
    }
}

void Query::first()
{
    setCurrent(0);
}

void Query::last()
{
    setCurrent(recordCount() - 1);
    m_eof = recordCount() == 0;
}

void Query::next()
{
    if (m_current + 1 >= recordCount()) {
        if (m_state == State::Edit || m_state == State::Insert)
            post();
        m_eof = true;
        return;
    }
    setCurrent(m_current + 1);
}

void Query::prior()
{
    if (m_current <= 0) {
        m_bof = true;
        return;
    }
    setCurrent(m_current - 1);
}

void Query::moveTo(int row)
{
    setCurrent(row);
}

bool Query::locate(const QString &fields, const QVariantList &values, LocateOptions options)
{
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw DatabaseError(QStringLiteral("Locate: %1 fields and %2 values").arg(names.size()).arg(values.size()));
    std::vector<int> cols;
    for (const QString &n : names) {
        const int c = fieldIndex(n.trimmed());
        if (c < 0)
            throw DatabaseError(QStringLiteral("Field '%1' not found").arg(n.trimmed()));
        cols.push_back(c);
    }
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0; r < recordCount(); ++r) {
        bool match = true;
        for (size_t k = 0; k < cols.size() && match; ++k) {
            const QVariant have = valueAt(r, cols[k]);
            const QVariant &want = values[qsizetype(k)];
            if (have.isNull() || want.isNull()) {
                match = have.isNull() && want.isNull();
            } else if (dataTypeOf(have) == DataType::Float || dataTypeOf(have) == DataType::Integer) {
                bool ok = false;
                const double w = want.toDouble(&ok);
                match = ok && have.toDouble() == w;
            } else {
                const QString h = have.toString();
                const QString w = want.toString();
                match = options.partialKey ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
            }
        }
        if (match) {
            setCurrent(r);
            return true;
        }
    }
    return false;
}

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
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
        return QVariant();
    if (m_rowsAsRead)
        return m_result->value(row, column);
    return rowValue(m_rows[size_t(m_visible[size_t(row)])], column);
}

Query::Row &Query::currentRow()
{
    if (m_current < 0 || m_current >= recordCount())
        throw DatabaseError(QStringLiteral("No current record"));
    keepRows();
    return m_rows[size_t(m_visible[size_t(m_current)])];
}

void Query::setFieldValue(int column, const QVariant &v)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    Row &row = currentRow();
    if (row.current.empty()) {
        std::vector<QVariant> values(static_cast<size_t>(fieldCount()));
        for (int c = 0; c < fieldCount(); ++c)
            values[size_t(c)] = rowValue(row, c);
        row.current = std::move(values);
    }
    row.current[size_t(column)] = v;
    emit rowChanged(m_current);
}

void Query::edit()
{
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_state == State::Inactive)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (recordCount() == 0) {
        insert();
        return;
    }
    m_editBackup = currentRow().current.toVector();
    m_state = State::Edit;
}

void Query::insert()
{
    if (m_state == State::Inactive)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    keepRows();
    const int at = std::max(0, m_current);
    Row row;
    row.current = std::vector<QVariant>(size_t(fieldCount()));
    row.status = UpdateStatus::Inserted;
    // Physical position: before the current visible row, or at the end.
    const size_t phys = at < recordCount() ? size_t(m_visible[size_t(at)]) : m_rows.size();
    m_rows.insert(m_rows.begin() + qsizetype(phys), std::move(row));
    rebuildVisible();
    m_insertedAt = at;
    m_state = State::Insert;
    m_current = at;
    m_eof = m_bof = false;
    emit rowsReset();
    emit currentChanged(m_current);
    if (afterInsert)
        afterInsert(*this);
}

void Query::append()
{
    if (m_state == State::Inactive)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    keepRows();
    Row row;
    row.current = std::vector<QVariant>(size_t(fieldCount()));
    row.status = UpdateStatus::Inserted;
    m_rows.push_back(std::move(row));
    rebuildVisible();
    m_insertedAt = recordCount() - 1;
    m_state = State::Insert;
    m_current = m_insertedAt;
    m_eof = m_bof = false;
    emit rowsReset();
    emit currentChanged(m_current);
    if (afterInsert)
        afterInsert(*this);
}

void Query::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (beforePost)
        beforePost(*this);
    Row &row = currentRow();
    if (m_state == State::Edit && !row.current.empty() && row.status == UpdateStatus::Unmodified) {
        bool changed = false;
        for (int c = 0; c < fieldCount() && !changed; ++c)
            changed = !sameValue(row.current[size_t(c)], rowOldValue(row, c));
        if (changed)
            row.status = UpdateStatus::Modified;
        else
            row.current.clear();
    }
    m_state = State::Browse;
    m_editBackup.reset();
    m_insertedAt = -1;
    if (!m_cached && m_update)
        writeThrough();
    emit rowChanged(m_current);
    if (afterPost)
        afterPost(*this);
}

void Query::cancel()
{
    if (m_state == State::Edit) {
        currentRow().current = m_editBackup.value_or(std::vector<QVariant>{});
        m_editBackup.reset();
        m_state = State::Browse;
        emit rowChanged(m_current);
    } else if (m_state == State::Insert) {
        const size_t phys = size_t(m_visible[size_t(m_current)]);
        m_rows.erase(m_rows.begin() + qsizetype(phys));
        rebuildVisible();
        m_state = State::Browse;
        m_insertedAt = -1;
        const int count = recordCount();
        m_current = count == 0 ? -1 : std::min(m_current, count - 1);
        m_eof = m_bof = count == 0;
        emit rowsReset();
        emit currentChanged(m_current);
    }
}

void Query::deleteRecord()
{
    if (m_state == State::Inactive)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (recordCount() == 0)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (beforeDelete)
        beforeDelete(*this);
    keepRows();
    const size_t phys = size_t(m_visible[size_t(m_current)]);
    Row &row = m_rows[phys];
    if (row.status == UpdateStatus::Inserted) {
        m_rows.erase(m_rows.begin() + qsizetype(phys));
    } else {
        if (!m_cached && m_update) {
            applyRow(*resolveDatabase(), m_update->deleteSql, row, true);
            m_rows.erase(m_rows.begin() + qsizetype(phys));
        } else {
            row.status = UpdateStatus::Deleted;
        }
    }
    rebuildVisible();
    const int count = recordCount();
    m_current = count == 0 ? -1 : std::min(m_current, count - 1);
    m_eof = m_bof = count == 0;
    emit rowsReset();
    emit currentChanged(m_current);
    if (afterDelete)
        afterDelete(*this);
}

bool Query::updatesPending() const
{
    for (const Row &r : m_rows)
        if (r.status != UpdateStatus::Unmodified)
            return true;
    return false;
}

Query::UpdateStatus Query::updateStatus() const
{
    if (m_rowsAsRead || m_current < 0 || m_current >= recordCount())
        return UpdateStatus::Unmodified;
    return m_rows[size_t(m_visible[size_t(m_current)])].status;
}

void Query::applyRow(Database &db, const QString &sql, const Row &row, bool mustTouchRow)
{
    if (sql.trimmed().isEmpty())
        return; // no statement for this kind of change: nothing is written
    const ParsedStatement parsed = parseStatement(sql);
    std::vector<Param> values;
    values.reserve(parsed.names.size());
    for (const QString &name : parsed.names) {
        Param p(name);
        int column = fieldIndex(name);
        if (column >= 0) {
            p.setValue(rowValue(row, column));
        } else if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive) &&
                   (column = fieldIndex(name.mid(4))) >= 0) {
            p.setValue(rowOldValue(row, column));
        }
        values.push_back(std::move(p));
    }
    ResultPtr res = runStatement(db, parsed.text, pointersTo(values));
    const char *tuples = PQcmdTuples(res.get());
    if (mustTouchRow && tuples && qstrcmp(tuples, "0") == 0)
        throw DatabaseError(QStringLiteral("Record changed or deleted by another user"), QStringLiteral("40001"));
}

void Query::applyUpdates()
{
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    if (!updatesPending())
        return;
    if (!m_update)
        throw DatabaseError(QStringLiteral("The dataset has changes but no update statements"));
    Database &db = *resolveDatabase();
    for (const Row &row : m_rows)
        if (row.status == UpdateStatus::Deleted)
            applyRow(db, m_update->deleteSql, row, true);
    for (const Row &row : m_rows) {
        if (row.status == UpdateStatus::Modified)
            applyRow(db, m_update->modifySql, row, true);
        else if (row.status == UpdateStatus::Inserted)
            applyRow(db, m_update->insertSql, row, false);
    }
}

void Query::applyDeletions()
{
    bool any = false;
    for (const Row &row : m_rows)
        any = any || row.status == UpdateStatus::Deleted;
    if (!any)
        return;
    if (!m_update)
        throw DatabaseError(QStringLiteral("The dataset has changes but no update statements"));
    Database &db = *resolveDatabase();
    for (const Row &row : m_rows)
        if (row.status == UpdateStatus::Deleted)
            applyRow(db, m_update->deleteSql, row, true);
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [](const Row &row) { return row.status == UpdateStatus::Deleted; }),
                 m_rows.end());
    rebuildVisible();
    emit rowsReset();
}

void Query::commitUpdates()
{
    std::vector<Row> kept;
    kept.reserve(m_rows.size());
    for (Row &row : m_rows) {
        if (row.status == UpdateStatus::Deleted)
            continue;
        if (!row.current.empty()) {
            row.old = std::move(row.current);
            row.current.clear();
        }
        row.status = UpdateStatus::Unmodified;
        kept.push_back(std::move(row));
    }
    m_rows = std::move(kept);
    rebuildVisible();
    emit rowsReset();
}

void Query::cancelUpdates()
{
    if (m_state == State::Edit || m_state == State::Insert)
        cancel();
    std::vector<Row> kept;
    for (Row &row : m_rows) {
        if (row.status == UpdateStatus::Inserted)
            continue;
        row.current.clear();
        row.status = UpdateStatus::Unmodified;
        kept.push_back(std::move(row));
    }
    m_rows = std::move(kept);
    rebuildVisible();
    const int count = recordCount();
    m_current = count == 0 ? -1 : std::clamp(m_current, 0, count - 1);
    m_eof = m_bof = count == 0;
    emit rowsReset();
    emit currentChanged(m_current);
}

void Query::writeThrough()
{
    Row &row = currentRow();
    if (row.status == UpdateStatus::Unmodified)
        return;
    Database &db = *resolveDatabase();
    const bool inserted = row.status == UpdateStatus::Inserted;
    applyRow(db, inserted ? m_update->insertSql : m_update->modifySql, row, !inserted);
    if (!row.current.empty()) {
        row.old = std::move(row.current);
        row.current.clear();
    }
    row.status = UpdateStatus::Unmodified;
}

} // namespace karvo::db
