#pragma once

// Internal: requests to the server with a bound on the wait for their answers. A request is one
// command, or several sent together in pipeline mode and answered in order.

#include <QByteArray>

#include <memory>
#include <vector>

#include <libpq-fe.h>

namespace karvo::db {

using ResultPtr = std::shared_ptr<PGresult>;

// Parameter values in libpq's form; the arrays belong to the caller.
struct BoundValues
{
    int count = 0;
    const Oid *types = nullptr;
    const char *const *values = nullptr;
    const int *lengths = nullptr;
    const int *formats = nullptr;
};

struct Command
{
    enum class Kind {
        Query,   // sql with values, unnamed
        Prepare, // sql prepared as name, with the values' types
        Execute, // the statement name with values
        Sync,    // ends a part of the pipeline: a failure before it skips the rest of that part only
    };
    Kind kind = Kind::Query;
    QByteArray name;
    QByteArray sql;
    BoundValues values;
};

// Sends one command outside pipeline mode and waits for its answer, at most waitMs (0: without
// end). Returns the result the PQexec functions would (the last one, or the first failure), or
// null when the request could not be sent. A wait that runs out shuts the link and throws.
ResultPtr sendAndWait(PGconn *conn, const Command &command, int waitMs);

// Sends the commands in pipeline mode as one request and waits for every answer, as
// sendAndWait does. Returns one result per command other than Sync, in order: a command skipped
// after a failure in its part answers PGRES_PIPELINE_ABORTED, one never answered (the connection
// failed) a null result. Throws when the commands could not be sent.
std::vector<ResultPtr> runPipeline(PGconn *conn, const std::vector<Command> &commands, int waitMs);

bool succeeded(const PGresult *res);

} // namespace karvo::db
