// A query's statement and parameters, opening and executing it, and navigation over its rows.

#include "platform/db/Query.h"

#include "platform/db/Database.h"
#include "platform/db/Exec.h"
#include "platform/db/Query_p.h"
#include "platform/db/StatementText.h"

#include <QMetaMethod>

#include <algorithm>

#include <libpq-fe.h>

namespace karvo::db {

Query::Query(QObject *parent) : QObject(parent) {}

Query::Query(Database *db, const QString &sql, QObject *parent) : QObject(parent)
{
    setDatabase(db);
    setSql(sql);
}

Query::~Query()
{
    // m_db is a QPointer, so it is null here if the database was destroyed first.
    if (m_db)
        m_db->detach(this);
}

// Lets setCurrent skip the signal while nobody listens. Relaxed order is enough because the flag
// publishes no other data.
void Query::connectNotify(const QMetaMethod &signal)
{
    // Possibly from another thread, which connects to this query.
    if (signal == QMetaMethod::fromSignal(&Query::currentChanged))
        m_currentChangedConnected.store(true, std::memory_order_relaxed);
}

void Query::setDatabaseName(const QString &name)
{
    m_databaseName = name;
    // Forgets the old pointer so that the next lookup goes by the new name.
    m_db = nullptr;
}

void Query::setDatabase(Database *db)
{
    m_db = db;
    // The name is kept beside the pointer, so the database can be looked up again if the object
    // goes away.
    m_databaseName = db ? db->name() : QString();
}

Database *Query::database() const
{
    return m_db ? m_db.data() : Database::find(m_databaseName);
}

// Unlike database(), it remembers the database it found, throws when there is none, and attaches
// the query, which the destructor undoes.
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
    // Parsed after each line, so parameters can be bound between two calls; later lines keep their
    // values.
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
        // The whole old Param is taken, with its name as first spelt. With a = 1 bound, new text
        // naming A and c gives a parameter still called "a" with value 1, and an unbound c.
        for (const Param &old : m_params)
            if (old.name().compare(name, Qt::CaseInsensitive) == 0)
                p = old;
        params.push_back(std::move(p));
    }
    m_params = std::move(params);
    m_dirtySql = false;
}

// The reference points into m_params, so it holds only until the SQL is changed; opening or
// executing unchanged SQL leaves it valid.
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
    // Closed before the statement runs, so the query stays inactive if the lookup or the statement
    // throws.
    close();
    Database *db = resolveDatabase();
    reparse();
    takeResult(runStatement(*db, m_parsedSql, pointersTo(m_params)));
}

void Query::takeResult(const ResultPtr &res)
{
    if (PQresultStatus(res.get()) != PGRES_TUPLES_OK)
        throw DatabaseError(QStringLiteral("The statement returned no result set"));

    // A repeated open with the same columns shares the column set already built.
    if (!m_columns || !m_columns->describes(res.get()))
        m_columns = std::make_shared<const ColumnSet>(res.get());
    m_result = std::make_shared<ResultData>(res, m_columns);

    const int rows = PQntuples(res.get());
    m_rows.clear();
    m_visible.clear();
    m_allVisible = true;
    m_mayHaveChanges = false;
    invalidateKeyIndex();
    m_rowsAsRead = true;
    m_rowsRead = rows;
    if (m_rowFilter) {
        // The filter reads the answer's rows as read; the rows it accepts become the query's.
        std::deque<Row> accepted;
        for (int r = 0; r < rows; ++r) {
            // The filter runs while m_rowsAsRead is still true, so position r means row r of the
            // answer; that is why accepted rows are gathered apart. If it accepts rows 1 and 3 of
            // five, m_rows gets two entries with base 1 and 3.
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
    // Done after the filter, so only the rows kept are counted. A field the answer lacks is passed
    // over without an error.
    if (!m_indexedField.isEmpty()) {
        const int column = fieldIndex(m_indexedField);
        if (column >= 0)
            indexKeys(column);
    }
    m_state = State::Browse;
    m_rowsAffected = recordCount();
    // Set directly rather than through setCurrent, so the signal and afterScroll below come after
    // every open, with -1 for an empty answer unless a handler moved.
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

void Query::execSql()
{
    close();
    Database *db = resolveDatabase();
    reparse();
    ResultPtr res = runStatement(*db, m_parsedSql, pointersTo(m_params));
    const char *tuples = PQcmdTuples(res.get());
    // PQcmdTuples gives "3" for an UPDATE of three rows and an empty string for commands without a
    // count, such as CREATE TABLE, which reads as 0.
    m_rowsAffected = tuples && *tuples ? QByteArray(tuples).toInt() : 0;
}

void Query::close()
{
    // Closing twice emits nothing the second time. Rows and unapplied changes are dropped, while
    // parameters and m_columns stay for the next open.
    if (m_state == State::Inactive)
        return;
    m_state = State::Inactive;
    m_result.reset();
    m_rows.clear();
    m_visible.clear();
    m_allVisible = true;
    m_mayHaveChanges = false;
    invalidateKeyIndex();
    m_rowsAsRead = false;
    m_rowsRead = 0;
    m_current = -1;
    m_eof = m_bof = true;
    m_editBackup.reset();
    m_insertedAt = -1;
    emit closed();
    emit rowsReset();
}

// Rows as read have no entries, and while no row is deleted m_visible is not needed either.
void Query::rebuildVisible()
{
    m_visible.clear();
    m_allVisible = std::none_of(m_rows.begin(), m_rows.end(), [](const Row &r) { return r.status == UpdateStatus::Deleted; });
    if (m_allVisible)
        return;
    // With row 1 of four deleted the list is 0, 2, 3, so visible position 1 is entry 2 of m_rows.
    m_visible.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].status != UpdateStatus::Deleted)
            m_visible.push_back(int(i));
}

void Query::keepRows()
{
    if (!m_rowsAsRead)
        return;
    // Each entry points to its row of the answer through base. Order and count stay the same, so
    // m_current remains valid.
    m_rows.assign(size_t(m_rowsRead), Row{});
    for (int r = 0; r < m_rowsRead; ++r)
        m_rows[size_t(r)].base = r;
    m_rowsAsRead = false;
    m_visible.clear();
    m_allVisible = true;
}

int Query::recordCount() const
{
    if (m_rowsAsRead)
        return m_rowsRead;
    return m_allVisible ? int(m_rows.size()) : int(m_visible.size());
}

void Query::setCurrent(int row)
{
    // Leaving a row posts its edit first, and the count is taken afterwards because a post may
    // change it.
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    const int count = recordCount();
    m_bof = row < 0 || count == 0;
    m_eof = row >= count || count == 0;
    // With three rows, asking for 5 lands on row 2 with eof set, and asking for -1 lands on row 0
    // with bof set. The flags change even when the row does not, but the signal and afterScroll
    // need a real move.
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
    // At the last row, or on an empty query where -1 + 1 >= 0, only eof is raised and the position
    // stays. A loop that runs until eof therefore sees the last row once.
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
    // Covers row 0 and the empty query at -1.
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
    // Searches from the first row, not the current one; when nothing matches, the position and
    // flags stay as they were.
    for (int r = 0; r < recordCount(); ++r) {
        bool match = true;
        for (size_t k = 0; k < cols.size() && match; ++k) {
            const QVariant have = valueAt(r, cols[k]);
            const QVariant &want = values[qsizetype(k)];
            // Null matches only null, not 0 or an empty text.
            if (have.isNull() || want.isNull()) {
                match = have.isNull() && want.isNull();
            } else if (dataTypeOf(have) == DataType::Float || dataTypeOf(have) == DataType::Integer) {
                // A numeric field compares by value, so the text "12" finds 12 and text that is no
                // number matches nothing; partialKey has no effect here.
                bool ok = false;
                const double w = want.toDouble(&ok);
                match = ok && have.toDouble() == w;
            } else {
                const QString h = have.toString();
                const QString w = want.toString();
                // With partialKey "Mar" finds "Maria"; every other type is compared through its
                // text form.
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

} // namespace karvo::db
