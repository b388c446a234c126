// Editing a query's rows and writing the changes back: edit, insert, append, post, cancel and
// delete in the query's own rows, then the update object's statements for every pending change,
// at once (without cached updates) or when the changes are applied.

#include "platform/db/Query.h"

#include "platform/db/Batch.h"
#include "platform/db/Database.h"
#include "platform/db/Exec.h"
#include "platform/db/Query_p.h"
#include "platform/db/Savepoint.h"
#include "platform/db/StatementText.h"

#include <algorithm>

#include <libpq-fe.h>

namespace karvo::db {

// keepRows() has to run before the reference is taken, because the caller writes through it into
// m_rows. m_current counts visible rows while m_rows also holds hidden deleted ones, so physical()
// translates between the two.
Query::Row &Query::currentRow()
{
    if (m_current < 0 || m_current >= recordCount())
        throw DatabaseError(QStringLiteral("No current record"));
    keepRows();
    return m_rows[physical(m_current)];
}

// Needs Edit or Insert state and a column from 0 to fieldCount() - 1. The new value stays in the
// row until post() decides whether it counts as a change.
void Query::setFieldValue(int column, const QVariant &v)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    Row &row = currentRow();
    if (row.current.empty()) {
        // The first write to a row copies all its values, so current is either empty (the row as
        // read) or complete. The copy is built aside because rowValue() must still see the row
        // without values of its own.
        std::vector<QVariant> values(static_cast<size_t>(fieldCount()));
        for (int c = 0; c < fieldCount(); ++c)
            values[size_t(c)] = rowValue(row, c);
        row.current = std::move(values);
    }
    row.current[size_t(column)] = v;
    invalidateKeyIndex();
    emit rowChanged(m_current);
}

// On an empty dataset this starts an insert instead, and a second call while editing changes
// nothing.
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
    // An empty backup is meaningful: it says the row had no values of its own, and cancel()
    // restores just that.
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
    // With no current row (-1) the new one goes to visible position 0. If visible row 2 is
    // physical row 3 because one deleted row is hidden before it, the new row enters m_rows at 3
    // and shows up as visible row 2.
    const int at = std::max(0, m_current);
    Row row;
    row.current = std::vector<QVariant>(size_t(fieldCount()));
    row.status = UpdateStatus::Inserted;
    // Physical position: before the current visible row, or at the end.
    const size_t phys = at < recordCount() ? physical(at) : m_rows.size();
    m_rows.insert(m_rows.begin() + qsizetype(phys), std::move(row));
    rebuildVisible();
    // Only a hint that a scan is worthwhile; updatesPending() still looks at the rows themselves.
    m_mayHaveChanges = true;
    invalidateKeyIndex();
    m_insertedAt = at;
    m_state = State::Insert;
    m_current = at;
    m_eof = m_bof = false;
    emit rowsReset();
    emit currentChanged(m_current);
    // Called last, with the state already Insert and the new row current, so the handler can fill
    // in defaults through setFieldValue().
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
    // The end of m_rows is also the last visible position, even when hidden deleted rows come
    // before it.
    m_rows.push_back(std::move(row));
    rebuildVisible();
    m_mayHaveChanges = true;
    invalidateKeyIndex();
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
    // Runs while the state is still Edit or Insert, so the handler can set fields; if it throws,
    // the edit stays open.
    if (beforePost)
        beforePost(*this);
    Row &row = currentRow();
    // Only a row that was Unmodified is compared with its original. A field changed from 10 to 12
    // and back to 10 leaves no difference, so the row's own values are dropped and no statement is
    // sent. A row already Modified or Inserted keeps its status.
    if (m_state == State::Edit && !row.current.empty() && row.status == UpdateStatus::Unmodified) {
        bool changed = false;
        for (int c = 0; c < fieldCount() && !changed; ++c)
            changed = !sameValue(row.current[size_t(c)], rowOldValue(row, c));
        if (changed) {
            row.status = UpdateStatus::Modified;
            m_mayHaveChanges = true;
        }
        else
            row.current.clear();
    }
    // The edit ends before anything is written. If writeThrough() throws, the row stays pending
    // with its new values, and cancelUpdates() rather than cancel() takes them back.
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
        const size_t phys = physical(m_current);
        m_rows.erase(m_rows.begin() + qsizetype(phys));
        rebuildVisible();
        invalidateKeyIndex();
        m_state = State::Browse;
        m_insertedAt = -1;
        const int count = recordCount();
        // The index now points at the row that followed the dropped one, or at the last row.
        // Cancelling an append to three rows gives min(3, 2) = 2.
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
    // Abandoning the edit first makes the delete statement see the row's values from before it.
    if (m_state == State::Edit)
        cancel();
    if (recordCount() == 0)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (beforeDelete)
        beforeDelete(*this);
    keepRows();
    invalidateKeyIndex();
    const size_t phys = physical(m_current);
    Row &row = m_rows[phys];
    // A row still marked Inserted is dropped from memory alone, with no delete statement.
    if (row.status == UpdateStatus::Inserted) {
        m_rows.erase(m_rows.begin() + qsizetype(phys));
    } else {
        if (!m_cached && m_update) {
            // The statement goes first: if it fails or touches no row, the exception leaves the
            // row in place.
            applyRow(*resolveDatabase(), m_update->deleteSql, row, true);
            m_rows.erase(m_rows.begin() + qsizetype(phys));
        } else {
            // The row is hidden but kept, since its values are needed as parameters when the
            // deletion is applied.
            row.status = UpdateStatus::Deleted;
            m_mayHaveChanges = true;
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
    // A false flag spares the scan; a true one may be out of date, for example after a cancelled
    // insert.
    if (!m_mayHaveChanges)
        return false;
    for (const Row &r : m_rows)
        if (r.status != UpdateStatus::Unmodified)
            return true;
    return false;
}

Query::UpdateStatus Query::updateStatus() const
{
    // Rows still as read have no status of their own, and asking for it must not make the query
    // keep them.
    if (m_rowsAsRead || m_current < 0 || m_current >= recordCount())
        return UpdateStatus::Unmodified;
    return m_rows[physical(m_current)].status;
}

// Gives one parameter per name, in the order of names. A column of that exact name wins, then OLD_
// plus a column name gives the original value; a name matching neither gets no value here. If id
// was changed from 5 to 7, "id" yields 7 and "OLD_id" yields 5, which is how an update finds its
// row by the old key.
std::vector<Param> Query::rowParams(const QStringList &names, const Row &row) const
{
    std::vector<Param> values;
    values.reserve(size_t(names.size()));
    for (const QString &name : names) {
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
    return values;
}

namespace {

// An update or delete must reach its row: one that touches none means another session changed
// or removed it, and writing on would lose that change.
void requireTouched(bool touched)
{
    if (!touched)
        throw DatabaseError(QStringLiteral("Record changed or deleted by another user"), QStringLiteral("40001"));
}

} // namespace

void Query::applyRow(Database &db, const QString &sql, const Row &row, bool mustTouchRow)
{
    if (sql.trimmed().isEmpty())
        return; // no statement for this kind of change: nothing is written
    const ParsedStatement parsed = parseStatement(sql);
    // Must outlive the call below, which receives pointers into it.
    const std::vector<Param> values = rowParams(parsed.names, row);
    ResultPtr res = runStatement(db, parsed.text, pointersTo(values));
    // libpq gives the count as text, and an empty string for commands that report none. Only "0"
    // is refused, so a statement touching three rows passes.
    const char *tuples = PQcmdTuples(res.get());
    if (mustTouchRow)
        requireTouched(!tuples || qstrcmp(tuples, "0") != 0);
}

// Writes the pending changes but leaves every row's status as it is, so they stay pending until
// commitUpdates() accepts them or cancelUpdates() drops them.
void Query::applyUpdates()
{
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    if (!updatesPending())
        return;
    if (!m_update)
        throw DatabaseError(QStringLiteral("The dataset has changes but no update statements"));
    Database &db = *resolveDatabase();
    // Deletions first, then changed and new rows in row order.
    struct Change
    {
        const QString *sql;
        const Row *row;
        bool mustTouchRow;
    };
    // The entries point into m_rows and m_update, so neither may change before the last one is
    // written.
    std::vector<Change> changes;
    // Going first lets a new row reuse the unique key of a deleted one. Rows whose statement is
    // blank are left out, so the count below covers only real statements.
    for (const Row &row : m_rows)
        if (row.status == UpdateStatus::Deleted && !m_update->deleteSql.trimmed().isEmpty())
            changes.push_back({&m_update->deleteSql, &row, true});
    for (const Row &row : m_rows) {
        if (row.status == UpdateStatus::Modified && !m_update->modifySql.trimmed().isEmpty())
            changes.push_back({&m_update->modifySql, &row, true});
        else if (row.status == UpdateStatus::Inserted && !m_update->insertSql.trimmed().isEmpty())
            changes.push_back({&m_update->insertSql, &row, false});
    }
    // A single change needs no grouping. Without guarded statements, a failure at the third change
    // comes after the first two have already run, and undoing them is left to the caller's
    // transaction.
    if (changes.size() < 2 || !db.guardsStatements()) {
        for (const Change &c : changes)
            applyRow(db, *c.sql, *c.row, c.mustTouchRow);
        return;
    }
    // On a connection whose statements each have a savepoint, several changes go in one request
    // as one step, so that a failure keeps none of them: the batch's savepoint when nothing needs
    // looking at before it is kept, else a step that the checks of the rows touched can undo.
    Batch batch(db);
    bool checked = false;
    for (const Change &c : changes) {
        const ParsedStatement parsed = parseStatement(*c.sql);
        batch.add(parsed.text.toUtf8(), rowParams(parsed.names, *c.row));
        checked = checked || c.mustTouchRow;
    }
    // Inserts alone have no row count to check, so the batch's own savepoint is enough.
    if (!checked) {
        batch.run();
        return;
    }
    // Opened before the batch so that a throw from the checks undoes all of it: if the first
    // update touches one row and the second none, both are rolled back.
    Savepoint step(&db);
    batch.run();
    // Statements were added in the order of changes, so index i means the same change in both.
    for (size_t i = 0; i < changes.size(); ++i)
        if (changes[i].mustTouchRow)
            requireTouched(batch.rowsAffected(int(i)) != 0);
    step.release();
}

// Writes only the deletions and forgets those rows; modified and inserted rows stay pending.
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
    // Reached only when every deletion succeeded; a failure leaves all of them still marked. These
    // rows were already hidden, so the visible positions and m_current do not move.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [](const Row &row) { return row.status == UpdateStatus::Deleted; }),
                 m_rows.end());
    rebuildVisible();
    invalidateKeyIndex();
    emit rowsReset();
}

// Sends nothing to the server: it takes the changes as written. The current values become the
// originals, so after a key went from 5 to 7 the next update looks for OLD_id 7.
void Query::commitUpdates()
{
    std::deque<Row> kept;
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
    m_mayHaveChanges = false;
    invalidateKeyIndex();
    emit rowsReset();
}

// Drops inserted rows, brings deleted ones back and returns modified ones to their last accepted
// values, which may come from an earlier commitUpdates() rather than from the result.
void Query::cancelUpdates()
{
    if (m_state == State::Edit || m_state == State::Insert)
        cancel();
    std::deque<Row> kept;
    for (Row &row : m_rows) {
        if (row.status == UpdateStatus::Inserted)
            continue;
        row.current.clear();
        row.status = UpdateStatus::Unmodified;
        kept.push_back(std::move(row));
    }
    m_rows = std::move(kept);
    rebuildVisible();
    m_mayHaveChanges = false;
    invalidateKeyIndex();
    const int count = recordCount();
    // When every row had been deleted m_current is -1, and the rows brought back need a current
    // one, hence the lower bound of 0.
    m_current = count == 0 ? -1 : std::clamp(m_current, 0, count - 1);
    m_eof = m_bof = count == 0;
    emit rowsReset();
    emit currentChanged(m_current);
}

// Called by post() once it knows there is an update object. An edit that changed nothing has left
// the row Unmodified and ends here.
void Query::writeThrough()
{
    Row &row = currentRow();
    if (row.status == UpdateStatus::Unmodified)
        return;
    Database &db = *resolveDatabase();
    const bool inserted = row.status == UpdateStatus::Inserted;
    applyRow(db, inserted ? m_update->insertSql : m_update->modifySql, row, !inserted);
    // Only after the statement succeeded do the new values become the originals; an exception
    // above keeps the row pending.
    if (!row.current.empty()) {
        row.old = std::move(row.current);
        row.current.clear();
    }
    row.status = UpdateStatus::Unmodified;
}

} // namespace karvo::db
