/*
 * Runs SQL as server-side prepared statements, packing commands into one pipeline so that a
 * statement usually costs a single round trip. A key of text and parameter types finds the
 * prepared name in the connection's StatementCache; on a miss, preparation and execution go out
 * together and the name is cached once the server has accepted it. A failure that marks a cached
 * statement as stale drops its entry and repeats the work once under a new name, if the
 * transaction can still go on. Names the cache gave up are deallocated only while the connection
 * is idle.
 */
#include "platform/db/PreparedRun.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/StatementCache.h"

#include <algorithm>

namespace karvo::db {

namespace {

const QByteArray kGuard = QByteArrayLiteral("karvo_preparado");
// A statement's (or a batch's) own savepoint; a user's step (Savepoint) has a name of its own.
const QByteArray kStatement = QByteArrayLiteral("karvo_comando");

Command query(const QByteArray &sql)
{
    return Command{Command::Kind::Query, {}, sql, {}};
}

} // namespace

// Closes a segment of a pipeline: after an error the server skips commands up to the next sync and
// then carries on. A sync has no entry in the results, which is why the indices below count only
// the other commands.
Command sync()
{
    return Command{Command::Kind::Sync, {}, {}, {}};
}

QByteArray keyOf(const QByteArray &sql, const BoundValues &values)
{
    // The zero byte keeps the text and the raw type bytes from running together. "SELECT $1" with
    // one parameter gives 9 + 1 + 4 = 14 bytes, and the same text with another type gives another
    // key.
    QByteArray key;
    key.reserve(sql.size() + 1 + values.count * qsizetype(sizeof(Oid)));
    key.append(sql).append('\0');
    key.append(reinterpret_cast<const char *>(values.types), values.count * qsizetype(sizeof(Oid)));
    return key;
}

QByteArray stateOf(const PGresult *res)
{
    // Empty also for a successful result, so stale() is then false.
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QByteArray(state) : QByteArray();
}

bool stale(const QByteArray &state)
{
    // 26000 means the server does not know the statement's name; 0A000 is what it reports when a
    // cached plan's result type changed.
    return state == "26000" || state == "0A000";
}

// Call it only outside a transaction, where a failed DEALLOCATE has nothing to abort.
void appendDeallocations(std::vector<Command> &commands, StatementCache &cache)
{
    for (const QByteArray &name : cache.takeGivenUp()) {
        commands.push_back(query(QByteArrayLiteral("DEALLOCATE ") + name));
        commands.push_back(sync());
    }
}

namespace {

// When nothing failed it returns the last result, so callers must still test what they get with
// succeeded(). The earliest failure matters because the commands skipped after it carry no error
// of their own.
ResultPtr firstFailure(const std::vector<ResultPtr> &results, size_t from)
{
    for (size_t i = from; i < results.size(); ++i)
        if (!succeeded(results[i].get()))
            return results[i];
    return results.empty() ? nullptr : results.back();
}

} // namespace

ResultPtr runPrepared(Database &db, const QByteArray &sql, const BoundValues &values)
{
    PGconn *conn = db.handle();
    StatementCache &cache = db.statementCache();
    const int waitMs = db.limits().answerWaitMs();
    // Prepared names belong to one server session, so the cache is given the backend's process id
    // before any lookup.
    cache.follow(PQbackendPID(conn));
    const QByteArray key = keyOf(sql, values);
    const PGTransactionStatusType transaction = PQtransactionStatus(conn);
    const bool idle = transaction == PQTRANS_IDLE;
    const bool inTransaction = transaction == PQTRANS_INTRANS;

    std::vector<Command> commands;
    if (PreparedStatement *known = cache.find(key)) {
        const QByteArray name = known->name;
        ResultPtr res;
        // Inside a transaction a statement that returns rows runs under a savepoint of its own:
        // a table altered since it was prepared fails it ("cached plan must not change result
        // type"), and only the savepoint keeps that from aborting the caller's transaction. A
        // statement without result columns cannot fail so.
        const bool guarded = inTransaction && known->returnsRows;
        if (guarded) {
            const auto results = runPipeline(conn,
                                             {query("SAVEPOINT " + kGuard),
                                              Command{Command::Kind::Execute, name, {}, values},
                                              query("RELEASE SAVEPOINT " + kGuard), sync()},
                                             waitMs);
            res = results[1];
            // The statement's own failure stays the transaction's, as it would unprepared.
            if (!stale(stateOf(res.get())))
                return succeeded(res.get()) ? res : firstFailure(results, 0);
            commands = {query("ROLLBACK TO SAVEPOINT " + kGuard), query("RELEASE SAVEPOINT " + kGuard)};
        } else if (idle && cache.hasGivenUp()) {
            // The deallocations travel ahead of the statement in the same request. Its result is
            // the last one, and the list is emptied so that a repeat does not send them again.
            appendDeallocations(commands, cache);
            commands.push_back(Command{Command::Kind::Execute, name, {}, values});
            commands.push_back(sync());
            res = runPipeline(conn, commands, waitMs).back();
            commands.clear();
        } else {
            res = sendAndWait(conn, Command{Command::Kind::Execute, name, {}, values}, waitMs);
        }
        const QByteArray state = stateOf(res.get());
        // A stale failure in an open transaction without the guard has already aborted it, so a
        // repeat could not succeed and the failure is returned.
        if (!stale(state) || (!idle && !guarded)) {
            // PQnfields counts columns, not rows, so a SELECT that finds nothing still counts as
            // returning rows and stays guarded in transactions.
            if (succeeded(res.get()))
                known->returnsRows = PQnfields(res.get()) > 0;
            return res;
        }
        // With 0A000 the server still holds the old statement under its name; with 26000 there is
        // nothing left to deallocate.
        cache.forget(key, state == "0A000");
        db.countRoundTrip();
    }

    if (idle)
        appendDeallocations(commands, cache);
    // Counts the results that come before the PREPARE. With two deallocations the results are D,
    // D, PREPARE, execution: own is 2 and prepared is 4 - 2 = 2. The search for a failure starts
    // there, so a failed deallocation is not reported as the statement's.
    const size_t own = size_t(std::count_if(commands.begin(), commands.end(),
                                            [](const Command &c) { return c.kind != Command::Kind::Sync; }));
    // A fresh name is needed even for a repeat, since the old one may still exist on the server.
    const QByteArray name = cache.nextName();
    commands.push_back(Command{Command::Kind::Prepare, name, sql, values});
    commands.push_back(Command{Command::Kind::Execute, name, {}, values});
    commands.push_back(sync());
    const std::vector<ResultPtr> results = runPipeline(conn, commands, waitMs);
    const size_t prepared = results.size() - 2;
    if (!succeeded(results[prepared].get()))
        return firstFailure(results, own);
    PreparedStatement &entry = cache.add(key, name);
    const ResultPtr &res = results.back();
    // Unknown until it ran: guarded meanwhile.
    entry.returnsRows = !succeeded(res.get()) || PQnfields(res.get()) > 0;
    return res;
}

Command openStatementSavepoint()
{
    return query("SAVEPOINT " + kStatement);
}

Command releaseStatementSavepoint()
{
    return query("RELEASE SAVEPOINT " + kStatement);
}

bool undoStatement(Database &db)
{
    // Rolling back to a savepoint leaves it defined, hence the release after it, which keeps
    // savepoints from piling up in a long transaction.
    PGconn *conn = db.handle();
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    db.countRoundTrip();
    try {
        const std::vector<ResultPtr> results =
            runPipeline(conn, {query("ROLLBACK TO SAVEPOINT " + kStatement), releaseStatementSavepoint(), sync()},
                        db.limits().answerWaitMs());
        return succeeded(results[0].get()) && succeeded(results[1].get());
    } catch (const DatabaseError &) {
        return false; // the caller reports the statement's own failure
    }
}

ResultPtr runUnderSavepoint(Database &db, const QByteArray &sql, const BoundValues &values, bool prepare)
{
    PGconn *conn = db.handle();
    StatementCache &cache = db.statementCache();
    const int waitMs = db.limits().answerWaitMs();
    cache.follow(PQbackendPID(conn));
    const QByteArray key = prepare ? keyOf(sql, values) : QByteArray();
    // Runs at most twice: the repeat needs attempt 0 and a name found in the cache, and forget()
    // makes the second pass prepare anew.
    for (int attempt = 0;; ++attempt) {
        std::vector<Command> commands{openStatementSavepoint()};
        QByteArray name;
        bool prepares = false;
        if (prepare) {
            if (const PreparedStatement *known = cache.find(key)) {
                name = known->name;
            } else {
                name = cache.nextName();
                prepares = true;
                commands.push_back(Command{Command::Kind::Prepare, name, sql, values});
            }
        }
        commands.push_back(name.isEmpty() ? Command{Command::Kind::Query, {}, sql, values}
                                          : Command{Command::Kind::Execute, name, {}, values});
        commands.push_back(releaseStatementSavepoint());
        commands.push_back(sync());
        const std::vector<ResultPtr> results = runPipeline(conn, commands, waitMs);
        // The results are SAVEPOINT, PREPARE if sent, the statement, RELEASE, so the statement is
        // at 2 or 1.
        const size_t statement = prepares ? 2 : 1;
        const ResultPtr &res = results[statement];
        // A statement prepared on the server stays prepared whatever happens to the transaction.
        if (prepares && succeeded(results[1].get()))
            cache.add(key, name).returnsRows = !succeeded(res.get()) || PQnfields(res.get()) > 0;
        // Searched from the start, because a failed SAVEPOINT or RELEASE fails the whole step too.
        const ResultPtr failure = firstFailure(results, 0);
        if (succeeded(failure.get()))
            return res;
        if (PQstatus(conn) != CONNECTION_OK)
            return failure;
        undoStatement(db);
        const QByteArray state = stateOf(failure.get());
        // The stale state must come from the statement itself, so failure and res must be the same
        // result.
        if (attempt == 0 && !prepares && !name.isEmpty() && failure == res && stale(state)) {
            cache.forget(key, state == "0A000");
            db.countRoundTrip();
            continue;
        }
        return failure;
    }
}

void deallocateGivenUp(Database &db)
{
    PGconn *conn = db.handle();
    // Costs no request when the cache has nothing to give up.
    if (!conn || PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE ||
        !db.statementCache().hasGivenUp())
        return;
    std::vector<Command> commands;
    appendDeallocations(commands, db.statementCache());
    db.countRoundTrip();
    runPipeline(conn, commands, db.limits().answerWaitMs());
}

} // namespace karvo::db
