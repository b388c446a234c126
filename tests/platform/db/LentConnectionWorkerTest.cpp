// A connection lent to a worker thread: the job goes on in the caller's open transaction, the
// caller's thread keeps running its events meanwhile and cannot send statements on the link,
// and the connection comes back with the job's end on the caller's thread.

#include "DbFixture.h"

#include "platform/db/LentConnectionWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

using karvo::db::DatabaseError;
using karvo::db::LentConnectionWorker;
using karvo::db::Query;

namespace {

int countNotes(karvo::db::Database &db, const QString &note)
{
    Query q(&db, QStringLiteral("select count(*) as n from carcass where note = :note"));
    q.paramByName(QStringLiteral("note")).setAsString(note);
    q.open();
    return int(q.fieldByName(QStringLiteral("n")).asInteger());
}

// Runs the caller's events until ready() holds or the wait ends.
template <typename Ready> bool waitFor(Ready ready, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!ready() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return ready();
}

} // namespace

TEST_F(DbFixture, ALentConnectionRunsTheJobInTheCallersTransactionWhileTheCallerRuns)
{
    LentConnectionWorker worker;
    db->startTransaction();
    db->execute(QStringLiteral("update carcass set note = 'caller' where id = 1"));

    std::atomic<QThread *> jobThread{nullptr};
    bool sawCallersUpdate = false;
    QThread *doneThread = nullptr;
    bool lentInDone = true;
    ASSERT_TRUE(worker.run(
        *db,
        [&] {
            jobThread = QThread::currentThread();
            sawCallersUpdate = countNotes(*db, QStringLiteral("caller")) == 1;
            db->execute(QStringLiteral("select pg_sleep(0.3)"));
            db->execute(QStringLiteral("update carcass set note = 'job' where id = 2"));
        },
        [&] {
            doneThread = QThread::currentThread();
            lentInDone = db->isLent();
        }));
    EXPECT_FALSE(worker.run(
        *db, [] {}, [] {}))
        << "a second job while one runs";

    // The caller's thread runs its timers while the job sleeps, and its statements are refused.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] { ++ticks; });
    tick.start(10);
    bool refused = false;
    try {
        db->execute(QStringLiteral("update carcass set note = 'intruder' where id = 3"));
    } catch (const DatabaseError &e) {
        refused = e.sqlState() == QLatin1String("55006");
    }
    EXPECT_TRUE(refused);
    EXPECT_THROW(db->checkConnection(), DatabaseError);
    ASSERT_TRUE(waitFor([&] { return !worker.busy(); }));
    EXPECT_GE(ticks, 5) << "the caller's events went on during the job";

    EXPECT_TRUE(sawCallersUpdate);
    EXPECT_NE(jobThread.load(), QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
    EXPECT_FALSE(lentInDone) << "the connection is given back before the end is delivered";
    ASSERT_TRUE(db->inTransaction()) << "the job left the caller's transaction open";
    db->commit();

    Query notes(db.get(), QStringLiteral("select id, coalesce(note, '') as note from carcass order by id"));
    notes.open();
    QStringList got;
    for (notes.first(); !notes.eof(); notes.next())
        got << notes.fieldByName(QStringLiteral("note")).asString();
    EXPECT_EQ(got, (QStringList{QStringLiteral("caller"), QStringLiteral("job"), QStringLiteral("Ímpar")}));
}

TEST_F(DbFixture, FinishingALentConnectionWaitsForTheJobAndDeliversItsEndAtOnce)
{
    LentConnectionWorker worker;
    bool done = false;
    ASSERT_TRUE(worker.run(
        *db, [&] { db->execute(QStringLiteral("select pg_sleep(0.2)")); }, [&] { done = true; }));
    EXPECT_FALSE(worker.finish(0)) << "the job still sleeps";
    EXPECT_TRUE(worker.finish(10000));
    EXPECT_TRUE(done) << "delivered by finish, without the event loop";
    EXPECT_FALSE(db->isLent());
    EXPECT_EQ(countNotes(*db, QStringLiteral("first")), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(worker.busy());

    // A job's end is delivered once: a new job runs after the one finished by hand.
    int ends = 0;
    ASSERT_TRUE(worker.run(
        *db, [] {}, [&] { ++ends; }));
    ASSERT_TRUE(waitFor([&] { return !worker.busy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
}

// The steps a job shows on the caller's thread belong to its run: each runs once, in order,
// before the end, also when the end is taken at once by finish(); none is left queued to run
// after the end (on whatever the caller freed by then), and a worker destroyed first drops them.
TEST_F(DbFixture, AJobsStepsRunInOrderBeforeItsEndAndNeverAfterIt)
{
    std::vector<QString> seen;
    auto worker = std::make_unique<LentConnectionWorker>();
    ASSERT_TRUE(worker->run(
        *db,
        [&](const LentConnectionWorker::ScreenSteps &steps) {
            steps.post([&seen] { seen.push_back(QStringLiteral("row written")); });
            db->execute(QStringLiteral("select pg_sleep(0.1)"));
            steps.post([&seen] { seen.push_back(QStringLiteral("before commit")); });
        },
        [&] { seen.push_back(QStringLiteral("end")); }));
    ASSERT_TRUE(worker->finish(10000));
    const std::vector<QString> inOrder{QStringLiteral("row written"), QStringLiteral("before commit"), QStringLiteral("end")};
    EXPECT_EQ(seen, inOrder);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, inOrder) << "a step ran again after the end";

    // Through the event loop: the same order.
    seen.clear();
    ASSERT_TRUE(worker->run(
        *db,
        [&](const LentConnectionWorker::ScreenSteps &steps) {
            for (int i = 0; i < 3; ++i)
                steps.post([&seen, i] { seen.push_back(QString::number(i)); });
        },
        [&] { seen.push_back(QStringLiteral("end")); }));
    ASSERT_TRUE(waitFor([&] { return !worker->busy(); }));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("end")}));

    // Destroyed while the job runs: what it posted is dropped with the worker.
    seen.clear();
    ASSERT_TRUE(worker->run(
        *db,
        [&](const LentConnectionWorker::ScreenSteps &steps) {
            steps.post([&seen] { seen.push_back(QStringLiteral("late")); });
            db->execute(QStringLiteral("select pg_sleep(0.1)"));
        },
        [&] { seen.push_back(QStringLiteral("end")); }));
    worker.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(db->isLent());
}
