#pragma once

// A named database connection. The module's connection adopts the host's libpq handle and
// never closes it; a worker connection is opened with the adopted session's parameters and
// owned. Databases register by name (case-insensitive) so queries can name their database.

#include "platform/db/ConnectionLimits.h"
#include "platform/db/DatabaseError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

typedef struct pg_conn PGconn;

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace karvo::db {

class Query;
class StatementCache;

class Database : public QObject
{
    Q_OBJECT
public:
    // Registers under name; an empty name stays out of the registry (worker connections).
    explicit Database(const QString &name, QObject *parent = nullptr);
    ~Database() override;

    const QString &name() const { return m_name; }
    static Database *find(const QString &name); // nullptr when none has that name

    // Every connection made or adopted gets the process-wide ConnectionLimits::defaults():
    // connect time-out and keepalives on its link, statement and lock limits on its session,
    // and a bound on the client's wait for each answer.

    // Works on the host's open session; the handle stays the host's.
    void adopt(PGconn *handle);
    // Opens a connection of our own with a libpq connection string, then runs afterConnect.
    void open(const QString &conninfo);
    // The limits in force on this connection; setLimits applies new ones to an open session.
    const ConnectionLimits &limits() const { return m_limits; }
    void setLimits(const ConnectionLimits &limits);
    // Closes every query on this database, then the connection (an adopted handle is only forgotten).
    void close();
    bool isConnected() const;
    PGconn *handle() const { return m_conn; }
    bool ownsHandle() const { return m_owned; }

    // Runs after open() has connected, and after reconnect() when no session set-up is
    // installed (never on adopt()); an exception fails it.
    std::function<void(Database &)> afterConnect;

    // The application's session set-up (company, language, application role), run on every
    // connection made from an existing session: openWorker() and reconnect(). Process-wide; an
    // empty function removes it. Whoever installs it removes it before its code goes away.
    using SessionSetup = std::function<void(Database &)>;
    static void setSessionSetup(SessionSetup setup);

    // The connection's parameter list: name=value lines.
    QStringList &params() { return m_params; }
    const QStringList &params() const { return m_params; }
    // The value of the first line named key (case-insensitive), or def.
    QString paramValue(const QString &key, const QString &def = {}) const;

    // Reads what the server sent without waiting (a server that restarted sends its farewell
    // and closes), then tells whether the connection still stands. No round trip.
    bool checkConnection();
    // Makes a lost connection again on the same handle (an adopted handle stays the host's),
    // then sets the session up as open() does: limits, afterConnect. Throws on failure.
    void reconnect();

    // While on, every statement run inside an open transaction runs under a savepoint of its
    // own, sent in the same request (SAVEPOINT, the statement, RELEASE): a statement that fails
    // is undone alone (ROLLBACK TO, one more request) and the transaction stays usable for the
    // next one. A batch is one step under one savepoint, and so are a query's cached updates
    // applied together: a failure undoes all of it and nothing of it is kept. Statements that
    // open, end or divide a transaction run as they are. Off until switched on; it stays with
    // the connection object across reconnections and adoptions.
    void setStatementSavepoints(bool on) { m_statementSavepoints = on; }
    bool statementSavepoints() const { return m_statementSavepoints; }
    // A statement sent now would run under its own savepoint.
    bool guardsStatements() const;

    bool inTransaction() const;
    // True when a statement failed inside the open transaction and only a rollback ends it.
    bool transactionFailed() const;
    void startTransaction();
    void commit();
    void rollback();

    // A new connection of its own, opened with this session's parameters (user, database,
    // host, port...), for a worker thread. It is unregistered and owned by the caller.
    std::unique_ptr<Database> openWorker() const;
    // The same from a session's parameters read earlier (sessionConninfo() and params()), for a
    // thread that must not touch this connection while its owner uses it.
    static std::unique_ptr<Database> openWorker(const QString &conninfo, const QStringList &params);
    // The libpq connection string of this session (user, database, host, port...), from which
    // another thread can open a connection of its own.
    QString sessionConninfo() const;

    // Runs one statement with parameters bound by name; returns the rows affected.
    int execute(const QString &sql, const QVariantMap &params = {});

    // Requests sent to the server since the connection was made (for benchmarks and tests).
    quint64 roundTrips() const { return m_roundTrips; }
    void countRoundTrip() { ++m_roundTrips; }

    void closeQueries();

    // Lends the connection to another thread (LentConnectionWorker): until it is given back,
    // statements, checks and reconnects from any other thread fail at once with a
    // DatabaseError instead of sharing the link. nullptr gives it back.
    void lendTo(QThread *thread) { m_lentTo.store(thread, std::memory_order_release); }
    bool isLent() const { return m_lentTo.load(std::memory_order_acquire) != nullptr; }
    // Throws when the connection is lent to a thread other than the calling one.
    void requireUsableHere() const;

    // The statements this connection keeps prepared (for the layer's statement execution).
    StatementCache &statementCache() { return *m_statements; }

signals:
    void connectionChanged();

private:
    friend class Query;
    void attach(Query *q);
    void detach(Query *q);
    void simple(const char *sql);
    void prepareSession();
    // A new server session on the handle: the statements prepared on the old one are gone.
    void newSession();

    QString m_name;
    PGconn *m_conn = nullptr;
    bool m_owned = false;
    ConnectionLimits m_limits = ConnectionLimits::defaults();
    QStringList m_params;
    // Queries come and go on the thread the connection is lent to as well.
    std::mutex m_queriesMutex;
    QList<QPointer<Query>> m_queries;
    quint64 m_roundTrips = 0;
    std::unique_ptr<StatementCache> m_statements;
    PGconn *m_released = nullptr; // the adopted handle last let go of, never touched
    std::atomic<QThread *> m_lentTo{nullptr};
    bool m_statementSavepoints = false;
};

} // namespace karvo::db
