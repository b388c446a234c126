#pragma once

// Internal: running a statement as one the connection keeps prepared.

#include "platform/db/Request.h"

namespace karvo::db {

class Database;

// Runs sql with the values as the statement prepared for that text and those types, preparing
// it in the same request the first time. A statement the server lost (a session reset behind
// the connection's back) or whose result columns changed (a table altered) is prepared again
// and run once more where that changes nothing the caller would see: outside a transaction, or
// inside one under a savepoint of its own. Returns the result; the caller raises a failure.
ResultPtr runPrepared(Database &db, const QByteArray &sql, const BoundValues &values);

// Runs sql with the values under a savepoint of its own, in one request: SAVEPOINT, the
// statement (prepared as runPrepared does when prepare is true), RELEASE. When it fails, the
// savepoint is rolled back to (one more request), so the transaction is as it was before the
// statement; a prepared statement the server lost or invalidated is prepared again and run once
// more. Only inside an open transaction that has not failed. Returns the statement's result or
// its failure; the caller raises a failure.
ResultPtr runUnderSavepoint(Database &db, const QByteArray &sql, const BoundValues &values, bool prepare);

// The commands that open and release the savepoint of one statement or one batch, and the
// request that undoes what ran under it (rolled back to, then released). undoStatement
// returns false when the connection could not do it.
Command openStatementSavepoint();
Command releaseStatementSavepoint();
bool undoStatement(Database &db);

// Deallocates the statements the connection gave up, when no transaction is open.
void deallocateGivenUp(Database &db);

class StatementCache;

// What a statement is prepared for: its text and its parameters' types.
QByteArray keyOf(const QByteArray &sql, const BoundValues &values);
// The SQLSTATE of a failed result, empty for none.
QByteArray stateOf(const PGresult *res);
// The statement is gone from the server, or its result columns changed since it was prepared.
bool stale(const QByteArray &state);
Command sync();
// Deallocations of the statements the cache gave up, one per part of a pipeline so that one for a
// name the server no longer has fails alone.
void appendDeallocations(std::vector<Command> &commands, StatementCache &cache);

} // namespace karvo::db
