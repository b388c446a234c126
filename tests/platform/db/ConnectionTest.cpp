/*
 * Exercises the life of a connection against a real server: transactions, adopted handles,
 * workers, loss and reconnection. Most tests act through the fixture's db and check the outcome
 * through tdb, whose view does not depend on db's open transaction. Tests that adopt a raw handle
 * keep ownership of it, so they close the Database before they call PQfinish(). Where a session
 * has to die, tdb terminates its backend by process id, and the test then watches how the client
 * side finds out.
 */
#include "DbFixture.h"

#include <QDeadlineTimer>
#include <QThread>

#include <libpq-fe.h>

using karvo::db::Database;
using karvo::db::DatabaseError;

TEST_F(DbFixture, CommitAndRollback)
{
    db->startTransaction();
    EXPECT_TRUE(db->inTransaction());
    // Transactions do not nest. The refused second start leaves the first one open, and the
    // rollback below still ends it.
    EXPECT_THROW(db->startTransaction(), DatabaseError);
    // The parameter is given as "ID" and the marker is :id, so names match without regard to case.
    db->execute(QStringLiteral("delete from carcass where id = :id"), {{QStringLiteral("ID"), 1}});
    db->rollback();
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from carcass")).toInt(), 3);

    db->startTransaction();
    // The condition matches ids 2 and 3, hence 2 rows affected and 1 row left after the commit.
    EXPECT_EQ(db->execute(QStringLiteral("delete from carcass where id > :id"), {{QStringLiteral("id"), 1}}), 2);
    db->commit();
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from carcass")).toInt(), 1);
}

TEST_F(DbFixture, ACommitAfterAFailedStatementIsAnErrorAndKeepsNothing)
{
    db->startTransaction();
    db->execute(QStringLiteral("delete from carcass where id = 1"));
    // Id 2 already exists, so the primary key refuses the row and PostgreSQL marks the whole
    // transaction as failed.
    EXPECT_THROW(db->execute(QStringLiteral("insert into carcass (id) values (2)")), DatabaseError);
    // The server answers COMMIT in a failed transaction with a rollback, not with an error.
    // commit() has to throw, or the caller would believe that the delete of row 1 was kept.
    EXPECT_THROW(db->commit(), DatabaseError);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from carcass")).toInt(), 3);
}

TEST_F(DbFixture, AWorkerConnectionIsASessionOfItsOwn)
{
    // The module's connection adopts a handle it does not own.
    PGconn *host = PQconnectdb(tdb->conninfo().toUtf8().constData());
    ASSERT_EQ(PQstatus(host), CONNECTION_OK);
    Database adopted(QStringLiteral("Adopted"));
    bool afterConnectRan = false;
    adopted.afterConnect = [&](Database &) { afterConnectRan = true; };
    adopted.adopt(host);
    // The hook belongs to open(). Adopting a session that is already connected does not run it.
    EXPECT_FALSE(afterConnectRan);
    adopted.params() = QStringList{QStringLiteral("LANGUAGE=3")};

    auto worker = adopted.openWorker();
    EXPECT_TRUE(worker->isConnected());
    EXPECT_TRUE(worker->ownsHandle());
    // The worker takes over the parameters of the connection it came from, and "LANGUAGE=3" is
    // found as "language".
    EXPECT_EQ(worker->paramValue(QStringLiteral("language")), QStringLiteral("3"));
    EXPECT_EQ(Database::find(QString()), nullptr);

    karvo::db::Query who(worker.get(), QStringLiteral("select current_user as u, pg_backend_pid() as pid"));
    who.open();
    EXPECT_EQ(who.fieldByName(QStringLiteral("u")).asString(), QStringLiteral("karvo_op"));
    // Different backend process ids prove that there are two sessions, not one handle shared.
    EXPECT_NE(who.fieldByName(QStringLiteral("pid")).asInteger(), qint64(PQbackendPID(host)));

    adopted.close();
    EXPECT_EQ(PQstatus(host), CONNECTION_OK) << "closing the module's connection leaves the host's session open";
    PQfinish(host);
}

TEST_F(DbFixture, WorkerDoesNotSeeTheOpenTransaction)
{
    db->startTransaction();
    db->execute(QStringLiteral("delete from carcass"));
    auto worker = db->openWorker();
    karvo::db::Query count(worker.get(), QStringLiteral("select count(*) as n from carcass"));
    count.open();
    // The delete is not committed, so another session still counts all 3 rows. Work handed to a
    // worker cannot rely on changes pending in the main connection.
    EXPECT_EQ(count.fieldByName(QStringLiteral("n")).asInteger(), 3);
    db->rollback();
}

TEST_F(DbFixture, OpenRunsAfterConnectAndAFailureThereLeavesItClosed)
{
    Database own(QStringLiteral("Own"));
    // The function does not exist, so the hook throws inside open(), after the connection itself
    // was made.
    own.afterConnect = [](Database &d) { d.execute(QStringLiteral("select no_such_function()")); };
    EXPECT_THROW(own.open(tdb->conninfo()), DatabaseError);
    EXPECT_FALSE(own.isConnected());

    Database bad(QStringLiteral("Bad"));
    try {
        // libpq takes a host that begins with a slash as a socket directory, so this fails without
        // any network.
        bad.open(QStringLiteral("host=/nonexistent-socket-dir port=1 dbname=x connect_timeout=2"));
        FAIL() << "no error";
    } catch (const DatabaseError &e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_TRUE(e.connectionLost());
    }
}

TEST_F(DbFixture, QueriesFindTheirDatabaseByNameAndCloseWithIt)
{
    // Lookup by name ignores case, which is also how the fixture's queries, set to "data_base",
    // reach "Data_Base".
    EXPECT_EQ(Database::find(QStringLiteral("DATA_BASE")), db.get());
    auto q = query(QStringLiteral("select 1 as one"));
    q->open();
    EXPECT_TRUE(q->isActive());
    // Closing the database closes its open queries too, so none stays active on a session that has
    // ended.
    db->close();
    EXPECT_FALSE(q->isActive());

    karvo::db::Query orphan;
    orphan.setDatabaseName(QStringLiteral("Nowhere"));
    orphan.setSql(QStringLiteral("select 1"));
    // The unknown name is accepted when it is set. The error comes at open(), when the database is
    // needed.
    EXPECT_THROW(orphan.open(), DatabaseError);
}

TEST_F(DbFixture, ALostConnectionIsReportedAsSuch)
{
    auto pid = db->execute(QStringLiteral("select 1")); // connection works
    (void)pid;
    karvo::db::Query mine(db.get(), QStringLiteral("select pg_backend_pid() as pid"));
    mine.open();
    tdb->exec(QStringLiteral("select pg_terminate_backend(%1)").arg(mine.fieldByName(QStringLiteral("pid")).asInteger()));
    try {
        // The client learns of the terminated backend through this statement, and the error must
        // tell that loss from an ordinary SQL error.
        db->execute(QStringLiteral("select 1"));
        FAIL() << "no error";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.connectionLost()) << e.message().toStdString() << " " << e.sqlState().toStdString();
    }
}

TEST_F(DbFixture, ZonedTimestampsReadAsLocalTime)
{
    karvo::db::Query q(db.get(), QStringLiteral("select '2026-12-15 10:00:00+00'::timestamptz as t"));
    q.open();
    // Compared in UTC, so the result does not depend on the time zone of the machine or the
    // session.
    EXPECT_EQ(q.fieldByName(QStringLiteral("t")).asDateTime().toUTC(),
              QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC));
}

// The application's session set-up runs on every connection made from a session (workers, a
// reconnection), and a reconnection notices the loss without a round trip and makes the
// same handle work again.
TEST_F(DbFixture, WorkersAndReconnectionsGetTheSessionSetUp)
{
    Database::setSessionSetup(
        [](Database &d) { d.execute(QStringLiteral("select set_config('application_name', 'karvo-set-up', false)")); });
    // The set-up is shared by all connections, so it must not outlast this test. A destructor
    // clears it even when an ASSERT returns early.
    struct Clear
    {
        ~Clear() { Database::setSessionSetup({}); }
    } clear;
    auto appName = [](Database &d) {
        karvo::db::Query q(&d, QStringLiteral("select current_setting('application_name') as v, pg_backend_pid() as pid"));
        q.open();
        return std::make_pair(q.fieldByName(QStringLiteral("v")).asString(), q.fieldByName(QStringLiteral("pid")).asInteger());
    };
    PGconn *host = tdb->connectRaw();
    Database adopted(QStringLiteral("Adopted"));
    adopted.adopt(host);
    EXPECT_NE(appName(adopted).first, QStringLiteral("karvo-set-up")) << "an adopted session is the host's to set up";
    auto worker = adopted.openWorker();
    auto fromConninfo = Database::openWorker(adopted.sessionConninfo(), {});
    EXPECT_EQ(appName(*worker).first, QStringLiteral("karvo-set-up"));
    EXPECT_EQ(appName(*fromConninfo).first, QStringLiteral("karvo-set-up"));

    const qint64 before = appName(adopted).second;
    tdb->exec(QStringLiteral("select pg_terminate_backend(%1)").arg(before));
    QDeadlineTimer deadline(30000);
    // Terminating a backend only sends it a signal, so the loss may take a moment to reach the
    // client. Hence the polling, with a deadline.
    while (adopted.checkConnection() && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_FALSE(adopted.checkConnection()) << "the server's farewell went unnoticed";
    adopted.reconnect();
    EXPECT_EQ(adopted.handle(), host) << "the host's handle is made again, not replaced";
    const auto after = appName(adopted);
    // A new process id means a new session, in which settings made in the old one are gone. That
    // is why set-up and limits must be applied again.
    EXPECT_NE(after.second, before);
    EXPECT_EQ(after.first, QStringLiteral("karvo-set-up"));
    karvo::db::Query limit(&adopted, QStringLiteral("select current_setting('lock_timeout') as v"));
    limit.open();
    // For PostgreSQL a lock_timeout of 0 means no limit.
    EXPECT_NE(limit.fieldByName(QStringLiteral("v")).asString(), QStringLiteral("0")) << "the limits are set again";
    adopted.close();
    PQfinish(host);
}
