// On a connection whose statements run under savepoints of their own, a statement that fails
// inside the open transaction is undone alone: what ran before it stays, nothing of it is kept,
// the transaction takes the next statement and commits. The savepoints travel in the
// statement's own request, and statements inside the transaction run prepared.

#include "DbFixture.h"

#include "platform/db/Batch.h"
#include "platform/db/Savepoint.h"
#include "support/TcpRelay.h"

#include <functional>

#include <libpq-fe.h>

using karvo::db::Batch;
using karvo::db::Database;
using karvo::db::DatabaseError;
using karvo::db::Query;

namespace {

// Switches statement savepoints on for db, the connection under test. The tests use tdb to act
// from outside db's transaction and to read back what it committed.
class SavepointFixture : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        db->setStatementSavepoints(true);
        // The primary key matters: the tests write marks here around a failure, and a repeated id
        // is itself a way to make a statement fail.
        tdb->exec(QStringLiteral("create table journal (id int primary key)"));
    }

    // The condition is pasted into the SQL as it stands. The count is read through tdb, so db has
    // to commit before its changes can show here.
    int count(const QString &where) const
    {
        return tdb->scalar(QStringLiteral("select count(*) from carcass where ") + where).toInt();
    }

    // Another session that holds a row's lock until it is released.
    struct RowLock
    {
        // The explicit BEGIN keeps the row locked after the select; on its own the select would
        // give the lock up as soon as it finished.
        explicit RowLock(const karvo::test::TestDatabase &tdb, int id)
            : conn(PQconnectdb(tdb.adminConninfo().toUtf8().constData()))
        {
            exec("BEGIN");
            exec(QByteArray("select * from carcass where id = ") + QByteArray::number(id) + " for update");
        }
        // Runs also when the blocked statement throws, so the row is free again before the test
        // goes on with its transaction.
        ~RowLock()
        {
            exec("ROLLBACK");
            PQfinish(conn);
        }
        // BEGIN and ROLLBACK answer with PGRES_COMMAND_OK, the select with PGRES_TUPLES_OK, so
        // both count as success. The error message belongs to the result and has to be read before
        // PQclear.
        void exec(const QByteArray &sql)
        {
            PGresult *r = PQexec(conn, sql.constData());
            EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
                << PQresultErrorMessage(r);
            PQclear(r);
        }
        PGconn *conn;
    };
};

// One step that must fail inside an open transaction, with the SQLSTATE it must report. A null
// leftNothing means there is no such row check for the case.
struct FailureCase
{
    const char *what;
    const char *sqlState;
    // Gets the outside session first and the connection with the open transaction second. It has
    // to let the DatabaseError out, since a normal return is recorded as a test failure.
    std::function<void(const karvo::test::TestDatabase &, Database &)> fails;
    // For a step of several statements: a condition on carcass that none of its rows may meet
    // (what the statements before the failing one wrote).
    const char *leftNothing;
};

} // namespace

// Each case gets a transaction of its own: a journal mark, the failing step, a second mark, then
// the commit. Both marks must be there afterwards. The cases share their tables, so a new one has
// to allow for rows that earlier ones committed.
TEST_F(SavepointFixture, AStatementThatFailsInsideTheTransactionIsUndoneAloneAndTheTransactionGoesOn)
{
    const QString insert = QStringLiteral("insert into carcass (id, band, note) values (:id, 'C', :note)");
    const std::vector<FailureCase> cases = {
        {"an insert on a taken key, the first time its text runs", "23505",
         [&](const karvo::test::TestDatabase &, Database &d) {
             // The literal note makes this text differ from insert, so this case does not prepare
             // the text that the next one wants to run for the first time itself.
             d.execute(QStringLiteral("insert into carcass (id, note) values (:id, 'first run')"),
                       {{QStringLiteral("id"), 1}});
         },
         nullptr},
        {"the same insert, prepared on the connection by a run before", "23505",
         [&](const karvo::test::TestDatabase &, Database &d) {
             // Key 70 is free, so this run succeeds and makes the text known to the connection;
             // the run after it then fails on the taken key 2.
             d.execute(insert, {{QStringLiteral("id"), 70}, {QStringLiteral("note"), QStringLiteral("ran")}});
             d.execute(insert,
                       {{QStringLiteral("id"), 2}, {QStringLiteral("note"), QStringLiteral("known")}});
         },
         nullptr},
        {"an update that wrote rows before it failed", "22012",
         [](const karvo::test::TestDatabase &, Database &d) {
             // Row 1 gets 1 / (1 - 2) = -1, while row 2 divides by zero, so the statement fails
             // with part of its work possible.
             d.execute(
                 QStringLiteral("update carcass set note = 'half' , weight = 1 / (id - 2) where id <= 3"));
         },
         nullptr},
        {"a query that fails while it is read", "22012",
         [](const karvo::test::TestDatabase &, Database &d) {
             Query q(&d, QStringLiteral("select id, 10 / (id - :n) as x from carcass order by id"));
             // With n = 2, row 1 gives 10 / -1 = -10 and row 2 divides by zero.
             q.paramByName(QStringLiteral("n")).setAsInteger(2);
             q.open();
         },
         nullptr},
        {"a batch whose second statement fails", "23505",
         [&](const karvo::test::TestDatabase &, Database &d) {
             Batch batch(d);
             // This update succeeds by itself. Its note must be gone after the commit, which shows
             // that the batch is undone as a whole and not just its failing insert.
             batch.add(QStringLiteral("update carcass set note = 'batch' where id = 1"));
             batch.add(insert,
                       {{QStringLiteral("id"), 3}, {QStringLiteral("note"), QStringLiteral("batch")}});
             batch.run();
         },
         "note = 'batch'"},
        {"cached inserts applied together, the second on a taken key", "23505",
         [](const karvo::test::TestDatabase &, Database &d) {
             Query q(&d, QStringLiteral("select id, band, note from carcass where id = 1"));
             karvo::db::UpdateSql upd;
             upd.insertSql =
                 QStringLiteral("insert into carcass (id, band, note) values (:id, :band, :note)");
             q.setUpdateObject(&upd);
             q.setCachedUpdates(true);
             q.open();
             // 60 is free and 1 is taken, so the first insert works and the second fails. No row
             // noted 'cached' may remain, so row 60 has to be undone with it.
             for (int id : {60, 1}) {
                 q.append();
                 q.fieldByName(QStringLiteral("id")).setAsInteger(id);
                 q.fieldByName(QStringLiteral("note")).setAsString(QStringLiteral("cached"));
                 q.post();
             }
             // The pending state can be checked only while q is alive, so the error is caught here
             // and thrown on for the loop below to check its SQLSTATE.
             try {
                 q.applyUpdates();
             } catch (const DatabaseError &) {
                 EXPECT_TRUE(q.updatesPending()) << "the changes stay pending, to be applied again";
                 throw;
             }
         },
         "note = 'cached'"},
        {"cached changes applied together, one of whose rows another session deleted", "40001",
         [](const karvo::test::TestDatabase &admin, Database &d) {
             Query q(&d, QStringLiteral("select id, band, note from carcass where id in (1, 2) order by id"));
             karvo::db::UpdateSql upd;
             upd.modifySql = QStringLiteral("update carcass set note = :note where id = :OLD_id");
             q.setUpdateObject(&upd);
             q.setCachedUpdates(true);
             q.open();
             for (q.first(); !q.eof(); q.next()) {
                 q.edit();
                 q.fieldByName(QStringLiteral("note")).setAsString(QStringLiteral("edited"));
                 q.post();
             }
             // The edits are still cached, so db's transaction holds no lock on row 2 and the
             // delete goes through. Had they been sent already, it would wait for a transaction
             // that cannot end before this call returns.
             admin.exec(QStringLiteral("delete from carcass where id = 2"));
             q.applyUpdates();
         },
         "note = 'edited'"},
        {"an update that waits past the lock limit on a row another session holds", "55P03",
         [](const karvo::test::TestDatabase &admin, Database &d) {
             RowLock lock(admin, 1);
             // The limit is in milliseconds and, being local, ends with the transaction. It runs
             // as a statement of its own, so undoing the update leaves it in place.
             d.execute(QStringLiteral("set local lock_timeout = 200"));
             d.execute(QStringLiteral("update carcass set note = 'waited' where id in (3, 1)"));
         },
         nullptr},
    };
    // Each case uses two journal keys: 100 and 101 for the first, 102 and 103 for the second.
    int id = 100;
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.what);
        db->startTransaction();
        db->execute(QStringLiteral("insert into journal values (:id)"), {{QStringLiteral("id"), id}});
        try {
            c.fails(*tdb, *db);
            ADD_FAILURE() << "it did not fail";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.sqlState(), QString::fromLatin1(c.sqlState)) << e.message().toStdString();
        }
        // After an error PostgreSQL refuses further statements until a rollback, whole or to a
        // savepoint, so the second mark can be written only if the failure was undone.
        EXPECT_FALSE(db->transactionFailed());
        db->execute(QStringLiteral("insert into journal values (:id)"), {{QStringLiteral("id"), id + 1}});
        db->commit();
        EXPECT_EQ(
            tdb->scalar(
                   QStringLiteral("select count(*) from journal where id in (%1, %2)").arg(id).arg(id + 1))
                .toInt(),
            2)
            << "what ran before and after the failure was committed";
        if (c.leftNothing) {
            EXPECT_EQ(count(QString::fromLatin1(c.leftNothing)), 0)
                << "nothing of the failed step was committed";
        }
        // The outside session's delete of row 2 is not part of db's transaction and stays. This
        // puts the row back for later cases and does nothing when it is there.
        tdb->exec(QStringLiteral("insert into carcass (id, band) select 2, 'B' where not exists (select 1 "
                                 "from carcass where id = 2)"));
        id += 2;
    }
}

// The savepoints go in the statement's own request: inside the transaction a statement, a
// query and a batch each take one round trip, as without savepoints (counted on the wire);
// a failure takes one more, to undo it. Known statements that return rows run prepared there.
TEST_F(SavepointFixture, TheSavepointsAddNoRoundTripAndStatementsInsideTheTransactionRunPrepared)
{
    // Builds the path of the server's Unix socket from the host and port of db, so /tmp and 5432
    // give /tmp/.s.PGSQL.5432. This needs db to be connected through a socket directory.
    karvo::test::TcpRelay relay(
        QStringLiteral("%1/.s.PGSQL.%2")
            .arg(QString::fromLocal8Bit(PQhost(db->handle())), QString::fromLocal8Bit(PQport(db->handle()))));
    Database wire(QStringLiteral("Wire"));
    wire.open(QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=postgres sslmode=disable")
                  .arg(relay.port())
                  .arg(tdb->name()));
    const QString lookup = QStringLiteral("select id, note from carcass where id = :id");
    // pg_prepared_statements shows only the asking session's statements, hence the query on wire's
    // own handle. It bypasses the layer and its count, and is called outside work, whose request
    // count it would otherwise raise. The result is -1 unless exactly one statement has this text.
    const auto lookupRuns = [&] {
        PGresult *r =
            PQexec(wire.handle(), "select generic_plans + custom_plans from pg_prepared_statements"
                                  " where statement = 'select id, note from carcass where id = $1'");
        const int n = PQntuples(r) == 1 ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        return n;
    };

    // One weighing's worth of work inside a transaction: its requests on the wire.
    const auto work = [&](Database &d, int key) {
        const int before = relay.requests();
        d.startTransaction();
        d.execute(QStringLiteral("insert into journal values (:id)"), {{QStringLiteral("id"), key}});
        Query one(&d, lookup);
        one.paramByName(QStringLiteral("id")).setAsInteger(1);
        one.open();
        EXPECT_EQ(one.fieldByName(QStringLiteral("note")).asString(), QStringLiteral("first"));
        Query two(&d, lookup);
        two.paramByName(QStringLiteral("id")).setAsInteger(2);
        Batch batch(d);
        // The batch runs in order, so two reads the note just written: with key 10 it must see 10.
        batch.add(QStringLiteral("update carcass set note = :n where id = 2"), {{QStringLiteral("n"), key}});
        batch.add(two);
        batch.add(QStringLiteral("insert into journal values (:id)"), {{QStringLiteral("id"), key + 1}});
        batch.run();
        EXPECT_EQ(two.fieldByName(QStringLiteral("note")).asInteger(), key);
        d.commit();
        return relay.requests() - before;
    };
    const quint64 layerBefore = wire.roundTrips();
    wire.setStatementSavepoints(false);
    const int plain = work(wire, 10);
    EXPECT_EQ(plain, 5) << "begin, insert, query, batch, commit";
    const int runsBefore = lookupRuns();
    // Without this check a lookup not yet prepared would count as -1, and a later 3 would pass for
    // the four runs expected below.
    ASSERT_GE(runsBefore, 1) << "the lookup was prepared once";
    wire.setStatementSavepoints(true);
    // The runs take journal keys 20 to 23, clear of the 10 and 11 committed by the plain run.
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(work(wire, 20 + 2 * run), plain) << "run " << run;
    EXPECT_EQ(wire.roundTrips() - layerBefore, quint64(3 * plain))
        << "the layer counts what the wire carries";
    // Inside the transaction the lookup ran as the connection's prepared statement, in the batch
    // as well as alone.
    EXPECT_EQ(lookupRuns() - runsBefore, 4) << "two runs a weighing, two weighings";

    wire.startTransaction();
    // Read after the transaction has begun, so that only the failing insert and its undoing are
    // counted. Key 10 is taken since the first call of work.
    const int before = relay.requests();
    EXPECT_THROW(
        wire.execute(QStringLiteral("insert into journal values (:id)"), {{QStringLiteral("id"), 10}}),
        DatabaseError);
    EXPECT_EQ(relay.requests() - before, 2) << "the statement, then its undoing";
    EXPECT_FALSE(wire.transactionFailed());
    wire.commit();
}

// A table altered under a statement prepared on the connection: inside the transaction, alone
// or in a batch, it is prepared again under its savepoint and answers with the new columns,
// and the transaction keeps what it did before.
TEST_F(SavepointFixture, AStatementWhoseTableChangedIsPreparedAgainInsideTheTransaction)
{
    Query all(db.get(), QStringLiteral("select * from carcass where id = :id"));
    all.paramByName(QStringLiteral("id")).setAsInteger(1);
    all.open();
    // The added order by makes this a different text with a prepared statement of its own, so the
    // batch's renewal of the other one cannot help it.
    Query alone(db.get(), QStringLiteral("select * from carcass where id = :id order by id"));
    alone.paramByName(QStringLiteral("id")).setAsInteger(1);
    alone.open();
    db->startTransaction();
    db->execute(QStringLiteral("insert into journal values (1)"));
    // The open transaction has touched only journal so far. Had it read carcass, its lock would
    // make this alter table wait for a commit that comes later in the same thread.
    tdb->exec(QStringLiteral("alter table carcass add column grade int default 4"));
    Batch batch(*db);
    batch.add(QStringLiteral("insert into journal values (2)"));
    batch.add(all);
    // PostgreSQL rejects a prepared statement whose result columns have changed, and without a
    // savepoint that error would fail the whole transaction.
    batch.run();
    EXPECT_EQ(all.fieldByName(QStringLiteral("grade")).asInteger(), 4);
    alone.open();
    EXPECT_EQ(alone.fieldByName(QStringLiteral("grade")).asInteger(), 4);
    EXPECT_FALSE(db->transactionFailed());
    db->commit();
    // Mark 1 was written before the renewal and mark 2 in the batch that met it; both must
    // survive, once each.
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from journal")).toInt(), 2);
}
