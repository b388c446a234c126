// Statements run as prepared statements of their connection: the same results as unnamed
// ones, prepared once per text and kept within a bound, and prepared again whenever the server
// lost them or their tables changed, without failing the caller's transaction.

#include "DbFixture.h"

#include "platform/db/Savepoint.h"

#include <QDeadlineTimer>
#include <QThread>

#include <libpq-fe.h>

using karvo::db::ConnectionLimits;
using karvo::db::Database;
using karvo::db::DatabaseError;
using karvo::db::Query;

namespace {

class PreparedFixture : public DbFixture
{
protected:
    void SetUp() override
    {
        saved = ConnectionLimits::defaults();
        DbFixture::SetUp();
        ConnectionLimits off = saved;
        off.preparedStatements = 0;
        ConnectionLimits::setDefaults(off);
        unprepared = std::make_unique<Database>(QStringLiteral("Unprepared"));
        unprepared->open(tdb->adminConninfo());
        ConnectionLimits::setDefaults(saved);
    }
    void TearDown() override
    {
        unprepared.reset();
        ConnectionLimits::setDefaults(saved);
        DbFixture::TearDown();
    }

    // The prepared statements of the connection's server session, read on its own handle
    // outside the layer: statement text -> executions.
    static std::map<QString, int> serverStatements(Database &d)
    {
        std::map<QString, int> out;
        PGresult *r = PQexec(d.handle(), "select statement, generic_plans + custom_plans from pg_prepared_statements");
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
        for (int i = 0; i < PQntuples(r); ++i)
            out[QString::fromUtf8(PQgetvalue(r, i, 0))] = std::atoi(PQgetvalue(r, i, 1));
        PQclear(r);
        return out;
    }

    static QVariantList row(Database &d, const QString &sql, const QVariantMap &params = {})
    {
        Query q(&d, sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.paramByName(it.key()).setValue(it.value());
        q.open();
        QVariantList values;
        for (int c = 0; c < q.fieldCount(); ++c)
            values << q.field(c).value() << q.field(c).asString() << int(q.field(c).type()) << q.field(c).serverSize();
        return values;
    }

    ConnectionLimits saved;
    std::unique_ptr<Database> unprepared;
};

struct TypeCase
{
    const char *sql;
    QVariant value;
};

} // namespace

// Every kind of value bound and every column type read gives what the unnamed statement gives,
// on the run that prepares the statement and on the runs that reuse it.
TEST_F(PreparedFixture, PreparedAndUnnamedStatementsGiveTheSameResultsForEveryType)
{
    const QDateTime moment(QDate(2026, 12, 15), QTime(8, 5, 30, 250));
    const std::vector<TypeCase> cases = {
        {"select :v as x", 1.25},
        {"select :v as x", qint64(7)},
        {"select :v as x", qint64(50000000000)},
        {"select :v as x", QStringLiteral("Carcaça Ímpar")},
        {"select :v as x", moment},
        {"select :v as x", QDate(2026, 12, 15)},
        {"select :v as x", true},
        {"select :v as x", QByteArray("a\0b\xff", 4)},
        {"select :v as x", QVariant()},
        {"select round(:v, 2) as x, :v * 3 as y", 2.345},
        {"select 1::int2 + :v as x", qint64(3)},
        {"select :v::float4 as x, :v::float8 as y", 0.1},
        {"select 'Infinity'::float8 + :v as x, 'NaN'::numeric::text as y", qint64(1)},
        {"select timestamptz '2026-12-15 10:00:00+00' + :v * interval '1 hour' as x", qint64(2)},
        {"select * from carcass where id = :v", QStringLiteral("1")},
        {"select * from carcass where band = :v", QStringLiteral("AB")},
        {"select count(*) as n, max(weight) as w from carcass where weighed_at < :v", moment},
        {"select * from carcass where day = :v order by id", QDate(2026, 12, 15)},
        {"select id from carcass where (weight > :v) is not true order by id", 100.0},
    };
    for (const TypeCase &c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        const QVariantMap params{{QStringLiteral("v"), c.value}};
        const QVariantList expected = row(*unprepared, sql, params);
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(row(*db, sql, params), expected) << c.sql << " with " << c.value.toString().toStdString()
                                                       << ", run " << run;
    }
    EXPECT_TRUE(serverStatements(*unprepared).empty()) << "preparing was off on that connection";
}

// A text is prepared once per connection and its later runs reuse it; beyond the bound the least
// recently used statement is deallocated. Session and transaction commands run unnamed.
TEST_F(PreparedFixture, AStatementIsPreparedOncePerTextAndTheBoundDeallocatesTheOldest)
{
    const QString badge = QStringLiteral("select band from carcass where id = $1");
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(row(*db, QStringLiteral("select band from carcass where id = :id"), {{QStringLiteral("id"), id}}).size(), 4);
    EXPECT_EQ(serverStatements(*db)[badge], 3) << "one statement ran three times";

    db->startTransaction();
    db->execute(QStringLiteral("SET LOCAL work_mem = '8MB'"));
    db->execute(QStringLiteral("update carcass set note = :n where id = 1"), {{QStringLiteral("n"), QStringLiteral("x")}});
    db->commit();
    db->execute(QStringLiteral("CALL pg_catalog.pg_sleep(0)").replace(QLatin1String("CALL"), QLatin1String("select")));
    for (const auto &[text, runs] : serverStatements(*db)) {
        EXPECT_FALSE(text.startsWith(QLatin1String("SET")) || text.startsWith(QLatin1String("BEGIN")) ||
                     text.startsWith(QLatin1String("COMMIT")))
            << text.toStdString();
        (void)runs;
    }

    ConnectionLimits two = db->limits();
    two.preparedStatements = 2;
    db->setLimits(two);
    EXPECT_LE(serverStatements(*db).size(), 2u) << "a smaller bound deallocates at once";
    const QStringList texts = {QStringLiteral("select 1 as a"), QStringLiteral("select 2 as b"),
                               QStringLiteral("select 3 as c"), QStringLiteral("select 4 as d")};
    for (const QString &t : texts)
        row(*db, t);
    row(*db, texts[3]);
    const auto kept = serverStatements(*db);
    EXPECT_EQ(kept.count(texts[0]), 0u);
    EXPECT_EQ(kept.count(texts[1]), 0u) << "the oldest statements were deallocated";
    EXPECT_EQ(kept.count(texts[2]), 1u);
    EXPECT_EQ(kept.at(texts[3]), 2);
}

// A table altered under a prepared statement changes its result columns: the statement is
// prepared again and answers with the new columns, outside a transaction and inside one whose
// step runs under a savepoint, and the transaction keeps what it did before.
TEST_F(PreparedFixture, AStatementIsPreparedAgainAfterItsTableChanged)
{
    tdb->exec(QStringLiteral("create table journal (id int)"));
    const QString sql = QStringLiteral("select * from carcass where id = :id");
    const QVariantMap one{{QStringLiteral("id"), 1}};
    row(*db, sql, one);

    tdb->exec(QStringLiteral("alter table carcass alter column band type varchar(10)"));
    EXPECT_EQ(row(*db, sql, one), row(*unprepared, sql, one));

    row(*db, sql, one);
    db->startTransaction();
    db->execute(QStringLiteral("insert into journal values (1)"));
    tdb->exec(QStringLiteral("alter table carcass add column grade int default 4"));
    {
        karvo::db::Savepoint step(db.get());
        const QVariantList values = row(*db, sql, one);
        ASSERT_EQ(values.size(), 8 * 4) << "the new column is read";
        EXPECT_EQ(values[7 * 4].toInt(), 4);
        step.release();
    }
    EXPECT_FALSE(db->transactionFailed());
    db->execute(QStringLiteral("insert into journal values (2)"));
    db->commit();
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from journal")).toInt(), 2);
}

// The server session ends (terminated and made again by the reconnection, or reset by the
// handle's owner behind the layer's back): its statements are gone and are prepared again.
TEST_F(PreparedFixture, StatementsArePreparedAgainOnANewServerSession)
{
    const QString sql = QStringLiteral("select note from carcass where id = :id");
    const QVariantMap two{{QStringLiteral("id"), 2}};
    const QVariantList expected = row(*db, sql, two);
    tdb->exec(QStringLiteral("select pg_terminate_backend(%1)").arg(PQbackendPID(db->handle())));
    QDeadlineTimer deadline(30000);
    while (db->checkConnection() && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_FALSE(db->isConnected());
    db->reconnect();
    EXPECT_EQ(row(*db, sql, two), expected);

    PGconn *host = PQconnectdb(tdb->adminConninfo().toUtf8().constData());
    Database adopted(QStringLiteral("Adopted"));
    adopted.adopt(host);
    EXPECT_EQ(row(adopted, sql, two), expected);
    PQreset(host);
    ASSERT_EQ(PQstatus(host), CONNECTION_OK);
    EXPECT_EQ(row(adopted, sql, two), expected);

    // The host's session keeps none of the module's statements once the module lets it go.
    EXPECT_FALSE(serverStatements(adopted).empty());
    adopted.close();
    PGresult *r = PQexec(host, "select count(*) from pg_prepared_statements");
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "0");
    PQclear(r);
    PQfinish(host);
}

// A prepared statement that fails inside a transaction fails it as an unnamed one does; a step
// under a savepoint undoes only itself and the transaction goes on.
TEST_F(PreparedFixture, AFailingPreparedStatementInsideATransactionLeavesItAsAnUnnamedOneWould)
{
    const QString divide = QStringLiteral("select 10 / :d as x");
    row(*db, divide, {{QStringLiteral("d"), 2}});

    db->startTransaction();
    db->execute(QStringLiteral("delete from carcass where id = 1"));
    {
        karvo::db::Savepoint step(db.get());
        EXPECT_THROW(row(*db, divide, {{QStringLiteral("d"), 0}}), DatabaseError);
    }
    EXPECT_FALSE(db->transactionFailed());
    EXPECT_EQ(row(*db, divide, {{QStringLiteral("d"), 5}})[0].toInt(), 2);
    db->commit();
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from carcass")).toInt(), 2);

    for (Database *d : {db.get(), unprepared.get()}) {
        d->startTransaction();
        d->execute(QStringLiteral("delete from carcass where id = 2"));
        try {
            row(*d, divide, {{QStringLiteral("d"), 0}});
            ADD_FAILURE() << "division by zero answered";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.sqlState(), QStringLiteral("22012")) << e.message().toStdString();
        }
        EXPECT_TRUE(d->transactionFailed()) << d->name().toStdString();
        EXPECT_THROW(d->commit(), DatabaseError);
    }
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from carcass")).toInt(), 2);
}
