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

// Deallocates the statements the connection gave up, when no transaction is open.
void deallocateGivenUp(Database &db);

} // namespace karvo::db
