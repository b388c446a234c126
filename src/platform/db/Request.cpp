#include "platform/db/Request.h"

#include "platform/db/DatabaseError.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <poll.h>
#include <sys/socket.h>

namespace karvo::db {

namespace {

ResultPtr own(PGresult *r)
{
    return ResultPtr(r, [](PGresult *p) { PQclear(p); });
}

// Waits until the connection's socket is ready for what events asks, or the deadline passes.
bool waitSocket(PGconn *conn, short events, const QDeadlineTimer &deadline)
{
    pollfd pfd{PQsocket(conn), events, 0};
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        const int rc = ::poll(&pfd, 1, left < 0 ? -1 : int(std::min<qint64>(left, std::numeric_limits<int>::max())));
        if (rc > 0)
            return true;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return true; // let libpq find the socket's fault
    }
}

// The server gave no answer in time: it is stopped, hung or unreachable. The link is shut so
// that the server ends the session (and rolls its transaction back) whenever it runs again, and
// so that nothing later reads this request's late answer as the answer to another.
[[noreturn]] void giveUp(PGconn *conn, int waitMs)
{
    ::shutdown(PQsocket(conn), SHUT_RDWR);
    PQconsumeInput(conn); // reads the end of the stream: the handle is now marked broken
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF)
        PQexitPipelineMode(conn);
    DatabaseError error(DatabaseError::Kind::ConnectionLost,
                        QStringLiteral("The database gave no answer within %1 ms; the connection was closed").arg(waitMs),
                        QStringLiteral("08006"));
    error.setUnanswered(true);
    throw error;
}

// The next result, waiting at most until the deadline; null at the end of a command's results.
PGresult *nextResult(PGconn *conn, const QDeadlineTimer &deadline, int waitMs)
{
    while (PQisBusy(conn)) {
        if (!waitSocket(conn, POLLIN, deadline))
            giveUp(conn, waitMs);
        if (!PQconsumeInput(conn))
            break; // the connection failed: PQgetResult reports it
    }
    return PQgetResult(conn);
}

// Every result of the current command: the last one, or the first failure.
ResultPtr collect(PGconn *conn, const QDeadlineTimer &deadline, int waitMs)
{
    ResultPtr kept;
    while (PGresult *r = nextResult(conn, deadline, waitMs)) {
        if (kept && !succeeded(kept.get()) && succeeded(r))
            PQclear(r);
        else
            kept = own(r);
        if (PQstatus(conn) == CONNECTION_BAD)
            break;
    }
    return kept;
}

bool send(PGconn *conn, const Command &c)
{
    const BoundValues &v = c.values;
    switch (c.kind) {
    case Command::Kind::Query:
        return PQsendQueryParams(conn, c.sql.constData(), v.count, v.types, v.values, v.lengths, v.formats, 0);
    case Command::Kind::Prepare:
        return PQsendPrepare(conn, c.name.constData(), c.sql.constData(), v.count, v.types);
    case Command::Kind::Execute:
        return PQsendQueryPrepared(conn, c.name.constData(), v.count, v.values, v.lengths, v.formats, 0);
    case Command::Kind::Sync:
        return PQpipelineSync(conn);
    }
    return false;
}

QDeadlineTimer deadlineOf(int waitMs)
{
    return waitMs > 0 ? QDeadlineTimer(waitMs) : QDeadlineTimer(QDeadlineTimer::Forever);
}

} // namespace

bool succeeded(const PGresult *res)
{
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

ResultPtr sendAndWait(PGconn *conn, const Command &command, int waitMs)
{
    const QDeadlineTimer deadline = deadlineOf(waitMs);
    if (!send(conn, command))
        return nullptr;
    return collect(conn, deadline, waitMs);
}

std::vector<ResultPtr> runPipeline(PGconn *conn, const std::vector<Command> &commands, int waitMs)
{
    const QDeadlineTimer deadline = deadlineOf(waitMs);
    if (!PQenterPipelineMode(conn))
        throw DatabaseError(QString::fromUtf8(PQerrorMessage(conn)).trimmed(),
                            PQstatus(conn) == CONNECTION_BAD ? QStringLiteral("08006") : QString());
    bool sent = true;
    for (const Command &c : commands)
        sent = sent && send(conn, c);
    if (!sent || commands.empty() || commands.back().kind != Command::Kind::Sync)
        sent = PQpipelineSync(conn) && sent;

    std::vector<ResultPtr> results;
    for (const Command &c : commands) {
        if (PQstatus(conn) == CONNECTION_BAD) {
            if (c.kind != Command::Kind::Sync)
                results.push_back(nullptr);
            continue;
        }
        if (c.kind == Command::Kind::Sync) {
            // The sync point's own result ends that part of the pipeline.
            PQclear(nextResult(conn, deadline, waitMs));
            continue;
        }
        results.push_back(collect(conn, deadline, waitMs));
    }
    if (PQstatus(conn) != CONNECTION_BAD && commands.back().kind != Command::Kind::Sync)
        PQclear(nextResult(conn, deadline, waitMs));
    PQexitPipelineMode(conn);
    if (!sent && PQstatus(conn) != CONNECTION_BAD)
        throw DatabaseError(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    return results;
}

} // namespace karvo::db
