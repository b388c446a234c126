#include "platform/db/Database.h"

#include "platform/db/Exec.h"
#include "platform/db/PreparedRun.h"
#include "platform/db/Query.h"
#include "platform/db/StatementCache.h"
#include "platform/db/StatementText.h"

#include <QMutex>
#include <QThread>

#include <algorithm>

#include <libpq-fe.h>

namespace karvo::db {

namespace {

QMutex g_registryMutex;
QMutex g_setupMutex;
std::shared_ptr<const Database::SessionSetup> g_sessionSetup;

// The copied pointer keeps the function alive for a caller that runs it after the lock is
// released, even if setSessionSetup replaces it meanwhile.
std::shared_ptr<const Database::SessionSetup> sessionSetup()
{
    QMutexLocker lock(&g_setupMutex);
    return g_sessionSetup;
}
std::vector<Database *> &registry()
{
    static std::vector<Database *> list;
    return list;
}

// Backslashes are doubled first; done second, that step would also double the ones put before
// quotes. For example, it's becomes 'it\'s'.
QString conninfoQuote(const char *value)
{
    QString v = QString::fromUtf8(value);
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

} // namespace

// Our values are read as ISO date-times in UTF-8; the session's waits are bounded by the limits,
// and the server probes the link as the client does, so that it ends a dead station's session
// (and frees its locks) as soon as the station notices the loss.
void Database::prepareSession()
{
    // libpq knows the current encoding locally, so a session already in UTF-8 is spared a request.
    if (PQclientEncoding(m_conn) != pg_char_to_encoding("UTF8"))
        PQsetClientEncoding(m_conn, "UTF8");
    const char *style = PQparameterStatus(m_conn, "DateStyle");
    if (!style || qstrncmp(style, "ISO", 3) != 0)
        execute(QStringLiteral("SET DateStyle TO ISO, DMY"));
    // The false makes each setting last for the whole session instead of the current transaction.
    // Bare numbers are milliseconds for the three time-outs and seconds for idle and interval.
    execute(QStringLiteral("select set_config('statement_timeout', :statement, false),"
                           " set_config('lock_timeout', :lock, false),"
                           " set_config('tcp_keepalives_idle', :idle, false),"
                           " set_config('tcp_keepalives_interval', :interval, false),"
                           " set_config('tcp_keepalives_count', :count, false),"
                           " set_config('tcp_user_timeout', :user, false)"),
            {{QStringLiteral("statement"), QString::number(m_limits.statementTimeoutMs)},
             {QStringLiteral("lock"), QString::number(m_limits.lockTimeoutMs)},
             {QStringLiteral("idle"), QString::number(m_limits.keepaliveIdleSeconds)},
             {QStringLiteral("interval"), QString::number(m_limits.keepaliveIntervalSeconds)},
             {QStringLiteral("count"), QString::number(m_limits.keepaliveCount)},
             {QStringLiteral("user"), QString::number(m_limits.userTimeoutMs())}});
}

void Database::newSession()
{
    m_released = nullptr;
    m_statements->clear();
    m_statements->setCapacity(m_limits.preparedStatements);
}

void Database::setLimits(const ConnectionLimits &limits)
{
    m_limits = limits;
    m_statements->setCapacity(m_limits.preparedStatements);
    if (isConnected()) {
        applySocketLimits(m_conn, m_limits);
        prepareSession();
        deallocateGivenUp(*this);
    }
}

Database::Database(const QString &name, QObject *parent)
    : QObject(parent), m_name(name), m_statements(std::make_unique<StatementCache>())
{
    if (!m_name.isEmpty()) {
        QMutexLocker lock(&g_registryMutex);
        registry().push_back(this);
    }
}

// The registry lock is taken only after close(), because close() sends connectionChanged and a
// slot that calls find() would otherwise wait on the same mutex.
Database::~Database()
{
    try {
        close();
    } catch (...) {
        // closing never throws for an owned connection; an adopted one is only forgotten
    }
    QMutexLocker lock(&g_registryMutex);
    auto &list = registry();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The first one registered wins when two share a name. The lock covers the search only, so the
// caller must know that the object outlives its use of the pointer.
Database *Database::find(const QString &name)
{
    QMutexLocker lock(&g_registryMutex);
    for (Database *db : registry())
        if (db->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return db;
    return nullptr;
}

void Database::adopt(PGconn *handle)
{
    close();
    m_conn = handle;
    m_owned = false;
    m_roundTrips = 0;
    m_limits = ConnectionLimits::defaults();
    // The first statement finds out whether the session is still the one the given-up
    // statements were prepared on, and deallocates them then.
    if (handle != m_released)
        m_statements->clear();
    m_statements->setCapacity(m_limits.preparedStatements);
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK) {
        applySocketLimits(m_conn, m_limits);
        prepareSession();
    }
    emit connectionChanged();
}

void Database::open(const QString &conninfo)
{
    close();
    m_limits = ConnectionLimits::defaults();
    PGconn *conn = connectWithin(conninfo, m_limits);
    if (PQstatus(conn) != CONNECTION_OK) {
        // libpq's text names the host and the reason; it never repeats the password.
        const QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        throw DatabaseError(DatabaseError::Kind::ConnectFailed, text, QStringLiteral("08001"));
    }
    m_conn = conn;
    m_owned = true;
    m_roundTrips = 0;
    newSession();
    try {
        prepareSession();
        if (afterConnect)
            afterConnect(*this);
    } catch (...) {
        close();
        throw;
    }
    emit connectionChanged();
}

void Database::close()
{
    closeQueries();
    if (!m_conn)
        return;
    if (m_owned) {
        PQfinish(m_conn);
        m_statements->clear();
        m_released = nullptr;
    } else {
        // The handle may be gone once it is the host's alone: our statements on its session
        // are deallocated if the host hands the same session over again, and otherwise end
        // with it (their names never meet the host's).
        m_statements->setCapacity(0);
        m_released = m_conn;
    }
    m_conn = nullptr;
    m_owned = false;
    emit connectionChanged();
}

// This is the state libpq last saw; a link that broke silently still counts as connected until
// something is read or written.
bool Database::isConnected() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

// Only the first "=" splits a line: "opt=a=b" gives "a=b" for the key OPT. A line without "=" is a
// name with an empty value, which is returned instead of def.
QString Database::paramValue(const QString &key, const QString &def) const
{
    for (const QString &line : m_params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QStringView name = eq < 0 ? QStringView(line) : QStringView(line).left(eq);
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return def;
}

void Database::requireUsableHere() const
{
    QThread *const lentTo = m_lentTo.load(std::memory_order_acquire);
    if (lentTo && lentTo != QThread::currentThread())
        throw DatabaseError(QStringLiteral("The connection %1 is in use by another thread").arg(m_name),
                            QStringLiteral("55006"));
}

bool Database::checkConnection()
{
    requireUsableHere();
    if (!m_conn)
        return false;
    if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_ACTIVE)
        PQconsumeInput(m_conn);
    return isConnected();
}

void Database::reconnect()
{
    requireUsableHere();
    if (!m_conn)
        throw DatabaseError(DatabaseError::Kind::ConnectFailed,
                            QStringLiteral("Database %1 has no connection to make again").arg(m_name), QStringLiteral("08003"));
    // Open queries keep the rows they read (the screen still shows them); they are read again by
    // their owners.
    PQreset(m_conn);
    newSession();
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw DatabaseError(DatabaseError::Kind::ConnectFailed, QString::fromUtf8(PQerrorMessage(m_conn)).trimmed(),
                            QStringLiteral("08001"));
    applySocketLimits(m_conn, m_limits);
    prepareSession();
    if (const auto setup = sessionSetup(); setup && *setup)
        (*setup)(*this);
    else if (afterConnect)
        afterConnect(*this);
    emit connectionChanged();
}

void Database::setSessionSetup(SessionSetup setup)
{
    auto shared = setup ? std::make_shared<const SessionSetup>(std::move(setup)) : nullptr;
    QMutexLocker lock(&g_setupMutex);
    g_sessionSetup = std::move(shared);
}

bool Database::transactionFailed() const
{
    return m_conn && PQtransactionStatus(m_conn) == PQTRANS_INERROR;
}

bool Database::guardsStatements() const
{
    return m_statementSavepoints && m_conn && PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
}

// A failed block still counts, as it needs a rollback, and so does a command in progress. A broken
// connection reports an unknown state and gives false.
bool Database::inTransaction() const
{
    if (!m_conn)
        return false;
    const auto s = PQtransactionStatus(m_conn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void Database::simple(const char *sql)
{
    runStatement(*this, QString::fromLatin1(sql), {});
}

void Database::startTransaction()
{
    if (inTransaction())
        throw DatabaseError(QStringLiteral("Transaction already active on %1").arg(m_name));
    simple("BEGIN");
}

void Database::commit()
{
    if (!m_conn)
        throw DatabaseError(QStringLiteral("Database %1 is not connected").arg(m_name), QStringLiteral("08003"));
    // Read before COMMIT is sent, because COMMIT ends the failed block and clears this state.
    const bool failedBefore = PQtransactionStatus(m_conn) == PQTRANS_INERROR;
    ResultPtr res = runStatement(*this, QStringLiteral("COMMIT"), {});
    // The server answers COMMIT of a failed transaction with ROLLBACK: that is no commit.
    if (failedBefore || qstrcmp(PQcmdStatus(res.get()), "ROLLBACK") == 0)
        throw DatabaseError(QStringLiteral("The transaction was rolled back because a statement in it failed"),
                            QStringLiteral("40000"));
}

// An idle session sends nothing, so this may be called when no transaction is open.
void Database::rollback()
{
    if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        simple("ROLLBACK");
}

// The string includes the session's password if it has one, so keep it out of logs and messages.
// Leaving out replication makes the new connection an ordinary one.
QString Database::sessionConninfo() const
{
    if (!m_conn)
        throw DatabaseError(QStringLiteral("Database %1 is not connected").arg(m_name), QStringLiteral("08003"));
    PQconninfoOption *options = PQconninfo(m_conn);
    QStringList parts;
    for (PQconninfoOption *o = options; o && o->keyword; ++o) {
        if (o->val && *o->val && qstrcmp(o->keyword, "replication") != 0)
            parts << QString::fromLatin1(o->keyword) + QLatin1Char('=') + conninfoQuote(o->val);
    }
    PQconninfoFree(options);
    return parts.join(QLatin1Char(' '));
}

std::unique_ptr<Database> Database::openWorker() const
{
    return openWorker(sessionConninfo(), m_params);
}

// The worker belongs to the thread that calls this, as any QObject does. Time-outs already in
// conninfo win over the current default limits.
std::unique_ptr<Database> Database::openWorker(const QString &conninfo, const QStringList &params)
{
    auto worker = std::make_unique<Database>(QString());
    worker->m_params = params;
    if (const auto setup = sessionSetup(); setup && *setup)
        worker->afterConnect = *setup;
    worker->open(conninfo);
    // With the copy dropped, a later reconnect() uses the set-up installed at that moment and
    // cannot run one that has been removed.
    worker->afterConnect = nullptr;
    return worker;
}

int Database::execute(const QString &sql, const QVariantMap &params)
{
    const ParsedStatement parsed = parseStatement(sql);
    const std::vector<Param> values = paramsByName(parsed.names, params);
    ResultPtr res = runStatement(*this, parsed.text, pointersTo(values));
    const char *tuples = PQcmdTuples(res.get());
    return tuples && *tuples ? QByteArray(tuples).toInt() : 0;
}

void Database::attach(Query *q)
{
    std::lock_guard lock(m_queriesMutex);
    if (!m_queries.contains(q))
        m_queries.push_back(q);
}

void Database::detach(Query *q)
{
    std::lock_guard lock(m_queriesMutex);
    m_queries.removeAll(q);
}

void Database::closeQueries()
{
    QList<QPointer<Query>> queries;
    {
        std::lock_guard lock(m_queriesMutex);
        queries = m_queries;
    }
    for (const QPointer<Query> &q : queries)
        if (q)
            q->close();
    std::lock_guard lock(m_queriesMutex);
    m_queries.removeAll(nullptr);
}

} // namespace karvo::db
