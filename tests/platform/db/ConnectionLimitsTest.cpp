// Every connection's waits are bounded, and each expired wait is an error of its own kind.

#include "DbFixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libpq-fe.h>

using karvo::db::ConnectionLimits;
using karvo::db::Database;
using karvo::db::DatabaseError;

namespace {

// The limits' defaults are shared state behind static calls, so a test that changes them would
// also change the connections of later tests. This fixture puts them back after each test.
class LimitsFixture : public DbFixture
{
protected:
    void SetUp() override
    {
        // Saved before the base set-up, which already opens a connection.
        saved = ConnectionLimits::defaults();
        DbFixture::SetUp();
    }
    void TearDown() override
    {
        ConnectionLimits::setDefaults(saved);
        DbFixture::TearDown();
    }

    static ConnectionLimits tight(int statementMs, int lockMs)
    {
        // The other limits keep their values from construction, not those last given to
        // setDefaults().
        ConnectionLimits l;
        l.statementTimeoutMs = statementMs;
        l.lockTimeoutMs = lockMs;
        return l;
    }

    QString show(Database &d, const char *setting)
    {
        karvo::db::Query q(&d, QStringLiteral("select current_setting(:name) as v"));
        q.paramByName(QStringLiteral("name")).setAsString(QString::fromLatin1(setting));
        // The value comes back as the server prints it, unit included, such as "567ms".
        q.open();
        return q.fieldByName(QStringLiteral("v")).asString();
    }

    qint64 backendPid(Database &d)
    {
        karvo::db::Query q(&d, QStringLiteral("select pg_backend_pid() as pid"));
        q.open();
        return q.fieldByName(QStringLiteral("pid")).asInteger();
    }

    // Waits (bounded) until the server no longer lists the backend.
    bool backendGone(qint64 pid)
    {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            // Asked through tdb, because the connection under test has been dropped by the time
            // this is needed.
            if (tdb->scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid)).toInt() == 0)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    ConnectionLimits saved;
};

// A raw session of the cluster's superuser, for holding locks against the connection under test.
struct RawSession
{
    // A failed connect is not reported here. It shows up at the first exec(), whose result then
    // has neither of the accepted statuses.
    explicit RawSession(const QString &conninfo) : conn(PQconnectdb(conninfo.toUtf8().constData())) {}
    ~RawSession() { PQfinish(conn); }
    void exec(const char *sql)
    {
        PGresult *r = PQexec(conn, sql);
        const auto status = PQresultStatus(r);
        // A plain command such as "begin" gives PGRES_COMMAND_OK, while "select ... for update"
        // returns rows and gives PGRES_TUPLES_OK.
        EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << PQresultErrorMessage(r);
        PQclear(r);
    }
    PGconn *conn;
};

} // namespace

TEST_F(LimitsFixture, EveryOpenedWorkerAndAdoptedConnectionGetsTheLimits)
{
    // Neither number is a whole count of seconds, so PostgreSQL prints both in milliseconds. A
    // limit of 5000 would read back as "5s".
    ConnectionLimits limits = tight(1234, 567);
    limits.keepaliveIdleSeconds = 7;
    // Set before the Database objects below are made, so that all four ways of connecting start
    // from these defaults.
    ConnectionLimits::setDefaults(limits);

    Database opened(QStringLiteral("Opened"));
    opened.open(tdb->conninfo());
    auto worker = opened.openWorker();
    PGconn *host = tdb->connectRaw();
    Database adopted(QStringLiteral("Adopted"));
    adopted.adopt(host);
    auto workerOfAdopted = Database::openWorker(adopted.sessionConninfo(), {});

    const std::pair<const char *, Database *> cases[] = {
        {"open", &opened}, {"openWorker", worker.get()}, {"adopt", &adopted}, {"openWorker(conninfo)", workerOfAdopted.get()}};
    for (const auto &[how, d] : cases) {
        SCOPED_TRACE(how);
        EXPECT_EQ(d->limits(), limits);
        EXPECT_EQ(show(*d, "statement_timeout"), QStringLiteral("1234ms"));
        EXPECT_EQ(show(*d, "lock_timeout"), QStringLiteral("567ms"));
        // Only asks that the setting can be read. The 7 seconds are compared through limits()
        // above, since the server reports 0 for this setting on a Unix-domain socket.
        EXPECT_EQ(show(*d, "tcp_keepalives_idle").isEmpty(), false);
    }
    // The adopted handle still belongs to the test: first the Database lets go of it, then
    // PQfinish() frees it.
    adopted.close();
    PQfinish(host);
}

TEST_F(LimitsFixture, ALockWaitEndsAsALockTimeoutAndTheConnectionWorksOn)
{
    // The lock limit is far below the statement limit, so it must expire first. With the two close
    // together the error could be of either kind.
    db->setLimits(tight(5000, 300));
    RawSession other(tdb->adminConninfo());
    other.exec("begin");
    // The row lock lasts until this session's transaction ends, so the update below can only wait.
    other.exec("select * from carcass where id = 1 for update");

    try {
        db->execute(QStringLiteral("update carcass set note = 'mine' where id = 1"));
        FAIL() << "the lock wait did not end";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::LockTimeout) << e.message().toStdString();
        EXPECT_TRUE(e.timedOut());
        EXPECT_FALSE(e.connectionLost());
    }
    other.exec("rollback");
    // The same update now finds the row free and changes one row, which shows that the session
    // outlived its timeout.
    EXPECT_EQ(db->execute(QStringLiteral("update carcass set note = 'mine' where id = 1")), 1);
    EXPECT_EQ(tdb->scalar(QStringLiteral("select note from carcass where id = 1")).toString(), QStringLiteral("mine"));
}

TEST_F(LimitsFixture, AStatementPastItsLimitEndsAsAStatementTimeout)
{
    // pg_sleep() waits for no lock, so the equal lock limit cannot be the one that expires.
    db->setLimits(tight(300, 300));
    try {
        db->execute(QStringLiteral("select pg_sleep(20)"));
        FAIL() << "the statement was not stopped";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::StatementTimeout) << e.message().toStdString();
        EXPECT_FALSE(e.unanswered()) << "the server answered the limit itself";
        EXPECT_FALSE(e.connectionLost());
    }
    EXPECT_TRUE(db->isConnected());
    EXPECT_EQ(db->execute(QStringLiteral("select 1")), 1);
}

// A backend that stops answering (stopped process, hung server, cut link) is given up after
// the statement limit, and the link is shut so that the resumed backend rolls back the open
// transaction instead of going on with it. (A COMMIT already sent may still land when the
// server resumes: an unanswered commit's outcome is for the caller to look up.)
TEST_F(LimitsFixture, AServerThatGivesNoAnswerIsGivenUpAndItsTransactionIsLost)
{
    db->setLimits(tight(400, 300));
    // Fetched while the server still answers. Once the process is stopped, there is no way to ask
    // it.
    const qint64 pid = backendPid(*db);
    db->startTransaction();
    db->execute(QStringLiteral("insert into carcass (id, note) values (9, 'in flight')"));

    // A signal reaches only a process on this machine, so the test needs a local server that its
    // user may signal. Otherwise it ends here.
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    try {
        db->execute(QStringLiteral("insert into carcass (id, note) values (10, 'sent to a stopped server')"));
        // Not FAIL(), which would return at once and leave the backend stopped, without the
        // SIGCONT below.
        ADD_FAILURE() << "a stopped server answered";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.unanswered()) << e.message().toStdString();
        EXPECT_TRUE(e.connectionLost());
        EXPECT_TRUE(e.timedOut());
    }
    // Read before the backend is resumed, so that only the wait for the stopped server is
    // measured.
    const qint64 waited = clock.elapsed();
    ::kill(pid_t(pid), SIGCONT);
    // Much longer than the 400 ms limit, to allow for a slow machine, yet it still tells a bounded
    // wait from an endless one.
    EXPECT_LT(waited, 20000) << "the wait for the answer had no bound";
    EXPECT_FALSE(db->isConnected());
    EXPECT_FALSE(db->inTransaction());
    try {
        db->execute(QStringLiteral("select 1"));
        ADD_FAILURE() << "a dropped connection ran a statement";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.connectionLost()) << e.message().toStdString();
    }

    // The rows are counted only after the backend has ended. Until then its transaction might
    // still be open, and a count of 0 would prove nothing.
    ASSERT_TRUE(backendGone(pid)) << "the resumed backend kept the dropped session";
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from carcass where id in (9, 10)")).toInt(), 0);
}

TEST_F(LimitsFixture, AConnectToAServerThatNeverAnswersEndsAtTheConnectLimit)
{
    // A listening socket nobody accepts from: the kernel completes the handshake, no server speaks.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Port 0, from the zeroed structure, lets the kernel pick a free port. getsockname() then
    // reads back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);

    ConnectionLimits limits = tight(1000, 1000);
    limits.connectTimeoutSeconds = 2;
    ConnectionLimits::setDefaults(limits);
    Database silent(QStringLiteral("Silent"));
    QElapsedTimer clock;
    clock.start();
    try {
        // The string sets no connect_timeout of its own, so the 2 seconds have to come from the
        // defaults.
        silent.open(QStringLiteral("host=127.0.0.1 port=%1 dbname=x user=x sslmode=disable").arg(ntohs(address.sin_port)));
        // Not FAIL(), so that the listening socket is still closed at the end.
        ADD_FAILURE() << "connected to nothing";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::ConnectFailed) << e.message().toStdString();
        EXPECT_TRUE(e.connectionLost());
    }
    EXPECT_LT(clock.elapsed(), 20000) << "the connect had no bound";
    ::close(listener);
}
