// Raw jobs to a private CUPS daemon, read back from the queue's device file.

#include "PrivateCups.h"

#include "platform/print/CupsOutput.h"
#include "platform/print/PrintError.h"
#include "platform/print/RawOutput.h"

#include "support/TestPrinters.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <thread>

using karvo::print::PrintError;
using karvo::print::Stage;
using karvo::test::PrivateCups;

namespace {

class CupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running on a machine where the private daemon
        // cannot be used.
        if (!cups.unavailable().isEmpty())
            GTEST_SKIP() << qPrintable(cups.unavailable());
        karvo::print::setCupsServer(cups.socketPath());
    }
    // The server setting lives outside the fixture, so it is reset before the daemon that owns the
    // socket goes away with the cups member.
    void TearDown() override { karvo::print::setCupsServer(QString()); }

    PrivateCups cups;
};

QByteArray rawLabel()
{
    // The label mixes multi-byte characters with a zero byte, a byte that is not valid UTF-8 and a
    // CR LF pair. A C string, a text conversion or a line end translation on the way would change
    // it.
    QByteArray b = QStringLiteral("^XA^CI28^FDLingüiça ção 日本^FS").toUtf8();
    b.append('\0').append('\xff').append("\r\n^XZ");
    return b;
}

} // namespace

TEST_F(CupsTest, RawJobArrivesByteForByteFromAWorkerThread)
{
    const QString out = cups.addQueue(QStringLiteral("Zebra_GENERIC_doca"));
    int job = 0;
    // libcups keeps its server per thread: the job is sent from a thread that never set one.
    std::thread([&] { job = karvo::print::sendRawJob(QStringLiteral("Zebra_GENERIC_doca"), QStringLiteral("t"), rawLabel()); }).join();
    EXPECT_GT(job, 0);
    EXPECT_EQ(cups.waitForOutput(out, rawLabel(), 10000), rawLabel());
}

TEST_F(CupsTest, FindsQueuesByPartOfTheirNameAndTheDefault)
{
    cups.addQueue(QStringLiteral("office"));
    // The second argument makes this queue the default, which the check of cupsDefaultQueue()
    // relies on.
    cups.addQueue(QStringLiteral("Zebra_Generic_2"), true);
    // The search ignores case, "generic" against "Generic", and passes over the office queue.
    EXPECT_EQ(karvo::print::cupsQueueContaining(QStringLiteral("generic")), QStringLiteral("Zebra_Generic_2"));
    EXPECT_EQ(karvo::print::cupsDefaultQueue(), QStringLiteral("Zebra_Generic_2"));
    try {
        karvo::print::cupsQueueContaining(QStringLiteral("ZPL-9"));
        FAIL() << "found a queue that does not exist";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Queue);
    }
    try {
        // An unknown queue must be refused when the job is sent, with the same stage as the failed
        // search above.
        karvo::print::sendRawJob(QStringLiteral("no_such_queue"), QStringLiteral("t"), rawLabel());
        FAIL() << "sent to a queue that does not exist";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Queue);
    }
}

TEST_F(CupsTest, AServerThatDoesNotAnswerIsAQueueFailure)
{
    karvo::print::setCupsServer(cups.socketPath() + QStringLiteral(".gone"));
    try {
        // Short deadlines are passed with the call so that the test does not wait for the standard
        // ones.
        karvo::print::sendRawJob(QStringLiteral("any"), QStringLiteral("t"), rawLabel(), {300, 300, 300});
        FAIL() << "sent without a print server";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Queue);
    }
}

// A queue's job is printed once the print server finished it (its backend handed the whole job
// to the printer); a job the server still holds is sent and not confirmed; one it gave up is a
// failure.
TEST_F(CupsTest, AJobIsPrintedOnlyOnceThePrintServerFinishedIt)
{
    const karvo::print::Deadlines deadlines{3000, 3000, 3000, 2000};
    const QString out = cups.addQueue(QStringLiteral("zebra_dif"));
    const auto send = [&](const QString &queue) {
        return karvo::print::sendRaw(karvo::print::destinationFor(queue), rawLabel(), deadlines);
    };
    const karvo::print::Delivery done = send(QStringLiteral("zebra_dif"));
    EXPECT_TRUE(done.printed()) << done.detail;
    EXPECT_EQ(done.jobState, 9);
    EXPECT_EQ(cups.waitForOutput(out, rawLabel(), 1000), rawLabel()) << "completed means the device has it";

    ASSERT_TRUE(cups.setEnabled(QStringLiteral("zebra_dif"), false));
    QElapsedTimer t;
    t.start();
    const karvo::print::Delivery held = send(QStringLiteral("zebra_dif"));
    EXPECT_FALSE(held.printed());
    EXPECT_EQ(held.reason, karvo::print::Delivery::Unconfirmed::SpoolerPending);
    EXPECT_EQ(held.jobState, 3) << "pending in the stopped queue";
    EXPECT_GT(held.jobId, done.jobId);
    EXPECT_GE(t.elapsed(), deadlines.confirmMs - 50);
    EXPECT_LT(t.elapsed(), deadlines.confirmMs + 2000);

    // A queue whose device fails is stopped by the server: its job waits there, not confirmed.
    cups.addBrokenQueue(QStringLiteral("zebra_quebrada"));
    t.restart();
    const karvo::print::Delivery stopped = send(QStringLiteral("zebra_quebrada"));
    EXPECT_EQ(stopped.reason, karvo::print::Delivery::Unconfirmed::SpoolerPending);
    EXPECT_EQ(stopped.jobState, 6);
    EXPECT_LT(t.elapsed(), deadlines.confirmMs) << "a stopped job is not waited for";

    // A job cancelled at the print server will never print.
    const int cancelled = karvo::print::sendRawJob(QStringLiteral("zebra_dif"), QStringLiteral("t"), rawLabel(), deadlines);
    ASSERT_TRUE(cups.cancelJob(cancelled));
    try {
        const auto d = karvo::print::confirmRawJob(QStringLiteral("zebra_dif"), cancelled, rawLabel().size(), deadlines);
        FAIL() << "a cancelled job counted as sent: " << d.detail;
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Schedule);
        EXPECT_EQ(e.code(), 7);
    }
}
