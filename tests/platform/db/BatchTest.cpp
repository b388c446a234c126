// Statements sent together in one request run in order, open their queries, and keep the
// meaning they have one by one: all or nothing outside a transaction, the transaction's own
// statements inside one.

#include "DbFixture.h"

#include "platform/db/Batch.h"
#include "platform/db/Savepoint.h"

using karvo::db::Batch;
using karvo::db::DatabaseError;
using karvo::db::Query;

namespace {

const QString kUpdate = QStringLiteral("update carcass set note = :note where id = :id");
const QString kInsert = QStringLiteral("insert into carcass (id, band) values (:id, 'C')");

} // namespace

TEST_F(DbFixture, ABatchRunsInOneRoundTripInOrderAndOpensItsQueries)
{
    // The first run has to prepare the statements, the second finds them prepared; both must cost
    // one round trip.
    for (int run = 0; run < 2; ++run) {
        Query notes(db.get(), QStringLiteral("select id, note from carcass where id <= :max order by id"));
        notes.paramByName(QStringLiteral("max")).setAsInteger(2);
        Query count(db.get(), QStringLiteral("select count(*) as n from carcass"));
        Batch batch(*db);
        batch.add(kUpdate, {{QStringLiteral("note"), QStringLiteral("run %1").arg(run)}, {QStringLiteral("id"), 2}});
        // The batch opens this very object in run(), so the query has to stay alive until then.
        batch.add(notes);
        batch.add(kInsert, {{QStringLiteral("id"), 10 + run}});
        batch.add(count);
        batch.add(kUpdate, {{QStringLiteral("note"), QStringLiteral("after")}, {QStringLiteral("id"), 99}});
        const quint64 before = db->roundTrips();
        batch.run();
        EXPECT_EQ(db->roundTrips() - before, 1u) << "run " << run;

        ASSERT_TRUE(notes.isActive());
        ASSERT_EQ(notes.recordCount(), 2);
        notes.last();
        EXPECT_EQ(notes.fieldByName(QStringLiteral("note")).asString(), QStringLiteral("run %1").arg(run))
            << "the query saw the update sent before it";
        // The table starts with three rows, and outside a transaction each run keeps its insert: 4
        // with row 10, then 5 with row 11.
        EXPECT_EQ(count.fieldByName(QStringLiteral("n")).asInteger(), 4 + run);
        // Indexes follow the order of add(). A query counts the rows it returned, here ids 1 and
        // 2, and an update that meets no row, id 99, reports 0 without failing.
        EXPECT_EQ(batch.rowsAffected(0), 1);
        EXPECT_EQ(batch.rowsAffected(1), 2);
        EXPECT_EQ(batch.rowsAffected(4), 0);
    }
    // pg_prepared_statements lists the current session only, so this goes through db's own handle.
    PGresult *r = PQexec(db->handle(), "select count(*) from pg_prepared_statements where statement like 'update carcass%'");
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "1") << "the same text was prepared once, in the batch";
    PQclear(r);
}

TEST_F(DbFixture, AFailedBatchKeepsNothingOutsideATransactionAndFailsTheOneItRunsIn)
{
    Query count(db.get(), QStringLiteral("select count(*) as n from carcass"));
    Batch batch(*db);
    batch.add(kInsert, {{QStringLiteral("id"), 20}});
    batch.add(kInsert, {{QStringLiteral("id"), 1}}); // the key is taken
    batch.add(count);
    try {
        batch.run();
        ADD_FAILURE() << "a duplicate key was accepted";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("23505")) << e.message().toStdString();
    }
    // count stood after the failing insert, so it was not opened; the insert of id 20 before it is
    // undone as well.
    EXPECT_FALSE(count.isActive());
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from carcass")).toInt(), 3) << "nothing of the batch was kept";

    db->startTransaction();
    db->execute(QStringLiteral("delete from carcass where id = 3"));
    {
        // Leaving the block destroys the savepoint, which rolls back to it and clears the failed
        // state, while the delete before it stays in the transaction.
        karvo::db::Savepoint step(db.get());
        EXPECT_THROW(batch.run(), DatabaseError);
        EXPECT_TRUE(db->transactionFailed());
    }
    EXPECT_FALSE(db->transactionFailed()) << "the step's savepoint undid the batch alone";
    // This time no savepoint catches the failure: commit() throws and the delete is lost too, so
    // the count is 3 again.
    EXPECT_THROW(batch.run(), DatabaseError);
    EXPECT_THROW(db->commit(), DatabaseError) << "a failed batch fails its transaction";
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from carcass")).toInt(), 3);
}

TEST_F(DbFixture, ABatchPreparesAgainAStatementWhoseTableChanged)
{
    Query all(db.get(), QStringLiteral("select * from carcass where id = :id"));
    all.paramByName(QStringLiteral("id")).setAsInteger(1);
    for (int run = 0; run < 2; ++run) {
        Batch batch(*db);
        batch.add(kUpdate, {{QStringLiteral("note"), QStringLiteral("x")}, {QStringLiteral("id"), 1}});
        batch.add(all);
        batch.run();
        EXPECT_EQ(all.fieldCount(), 7);
    }
    // The new column changes what select * returns, and PostgreSQL refuses to run a statement
    // prepared for the old result. The batch must prepare it again and still keep the update sent
    // before it.
    tdb->exec(QStringLiteral("alter table carcass add column grade int default 4"));
    Batch batch(*db);
    batch.add(kUpdate, {{QStringLiteral("note"), QStringLiteral("y")}, {QStringLiteral("id"), 1}});
    batch.add(all);
    batch.run();
    EXPECT_EQ(all.fieldByName(QStringLiteral("grade")).asInteger(), 4);
    EXPECT_EQ(all.fieldByName(QStringLiteral("note")).asString(), QStringLiteral("y"));
    EXPECT_EQ(tdb->scalar(QStringLiteral("select note from carcass where id = 1")).toString(), QStringLiteral("y"));
}
