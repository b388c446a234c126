#pragma once

// Bounds on every wait of a database connection: how long a connect may take, how soon a
// dead link is noticed (TCP keepalives and the user time-out), how long a statement or a
// lock wait may run on the server, and how long the client waits for an answer beyond the
// statement limit before it gives the connection up; and how many statements the connection
// keeps prepared on the server.

#include <QString>

#include <vector>
#include <utility>

typedef struct pg_conn PGconn;

namespace karvo::db {

struct ConnectionLimits
{
    int connectTimeoutSeconds = 5;  // libpq's connect_timeout (it enforces at least 2 s)
    int keepaliveIdleSeconds = 5;   // idle time before the first keepalive probe
    int keepaliveIntervalSeconds = 2;
    int keepaliveCount = 3;         // unanswered probes before the link counts as dead
    int statementTimeoutMs = 8000;  // server-side statement_timeout; 0 = none
    int lockTimeoutMs = 4000;       // server-side lock_timeout; 0 = none
    int answerGraceMs = 25;         // client waits this long past the statement limit for an answer
    int preparedStatements = 100;   // statements the connection keeps prepared on the server; 0 = none

    // Unacknowledged data on a dead link is given up after the keepalive time (TCP_USER_TIMEOUT).
    int userTimeoutMs() const
    {
        return (keepaliveIdleSeconds + keepaliveIntervalSeconds * keepaliveCount) * 1000;
    }
    // How long the client waits for the answer to one request; 0 = without end.
    int answerWaitMs() const { return statementTimeoutMs > 0 ? statementTimeoutMs + answerGraceMs : 0; }

    bool operator==(const ConnectionLimits &) const = default;

    // The limits every connection gets that is made or adopted from now on (process-wide).
    static ConnectionLimits defaults();
    static void setDefaults(const ConnectionLimits &limits);
};

// Connection keywords (connect time-out, keepalives, user time-out) added to a libpq
// connection string; a keyword the string already sets keeps its value.
std::vector<std::pair<QByteArray, QByteArray>> connectKeywords(const QString &conninfo, const ConnectionLimits &limits);

// Connects with conninfo and the keywords above (PQconnectdbParams); the caller checks the
// status and finishes the handle. Throws DatabaseError for a connection string libpq cannot read.
PGconn *connectWithin(const QString &conninfo, const ConnectionLimits &limits);

// Keepalives and the user time-out on an open connection's TCP socket (a handle made by
// somebody else); nothing for a unix-domain socket. Returns false when a setting failed.
bool applySocketLimits(PGconn *conn, const ConnectionLimits &limits);

} // namespace karvo::db
