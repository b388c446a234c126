// Raw output to files, device nodes, terminals and network printers: exact bytes, deadlines,
// no job sent twice, and "printed" only when the printer's side said so.

#include "LoopbackPrinter.h"
#include "PrinterSimulator.h"

#include "platform/print/Destination.h"
#include "platform/print/HostStatus.h"
#include "platform/print/PrintError.h"
#include "platform/print/RawOutput.h"

#include "support/TestPrinters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

using karvo::print::Deadlines;
using karvo::print::Delivery;
using karvo::print::Destination;
using karvo::print::HostStatus;
using karvo::print::PrintError;
using karvo::print::Stage;
using karvo::test::LoopbackPrinter;

namespace {

// Every step gets 300 ms, so a test that waits for a deadline stays quick. The timing checks below
// read openMs and writeMs from here.
const Deadlines kShort{300, 300, 300, 300};

// Mixes what a text path would damage: multi-byte characters, a byte that is not valid UTF-8, a
// NUL, a bare line feed and a CR LF pair. The NUL is appended as a single char, because a string
// literal passed as const char* would end there.
QByteArray labelBytes()
{
    QByteArray b("^XA^FDAçúcar ÷ 0xFF:");
    b.append('\xff').append('\0').append("\n^XZ\r\n");
    return b;
}

// A file that cannot be opened reads as empty, so this is only useful for comparing with content
// that is not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Destination, ReadsPortsHostsPathsQueuesAndNothingElse)
{
    using Kind = Destination::Kind;
    // One destination string and what it must parse to. Only the field that belongs to the kind is
    // compared with where, and an Unknown destination must have an empty path.
    struct Case
    {
        const char *porta;
        Kind kind;
        const char *where; // path, host or queue
        int port;
        const char *codePage;
    };
    // Port numbers in COM and LPT names start at 1 and device nodes at 0, so COM1 becomes
    // /dev/ttyS0 and lpt2: becomes /dev/lp1. Among the rejected strings, 91OO holds letters
    // instead of zeros, and 99999 is above the largest TCP port, 65535. A relative path with a
    // slash is rejected, while a bare name such as etiqueta.txt is a queue.
    const Case cases[] = {
        {"COM1", Kind::Device, "/dev/ttyS0", 0, ""},
        {"com3:", Kind::Device, "/dev/ttyS2", 0, ""},
        {"LPT1", Kind::Device, "/dev/lp0", 0, ""},
        {"lpt2:", Kind::Device, "/dev/lp1", 0, ""},
        {"/dev/usb/lp0", Kind::Device, "/dev/usb/lp0", 0, ""},
        {"/tmp/etiqueta.zpl", Kind::File, "/tmp/etiqueta.zpl", 0, ""},
        {"file:/srv/etiquetas/dif.zpl", Kind::File, "/srv/etiquetas/dif.zpl", 0, ""},
        {"FILE:///srv/etiquetas/dif.zpl", Kind::File, "/srv/etiquetas/dif.zpl", 0, ""},
        {"zebra-doca3:9100", Kind::Tcp, "zebra-doca3", 9100, ""},
        {"10.1.2.3:6101", Kind::Tcp, "10.1.2.3", 6101, ""},
        {"[::1]:9100", Kind::Tcp, "::1", 9100, ""},
        {"zebra_dif", Kind::Queue, "zebra_dif", 0, ""},
        {"USB001", Kind::Queue, "USB001", 0, ""},
        {"tsprn", Kind::Queue, "tsprn", 0, ""},
        {"\\\\SRV\\ZEBRA", Kind::Queue, "ZEBRA", 0, ""},
        {"etiqueta.txt", Kind::Queue, "etiqueta.txt", 0, ""}, // a queue name or a failure, never a file
        {"10.0.0.5:9100;codepage=windows-1252", Kind::Tcp, "10.0.0.5", 9100, "windows-1252"},
        {"/tmp/e.txt ; CodePage = CP850", Kind::File, "/tmp/e.txt", 0, "CP850"},
        {"10.0.0.5:9100;status=zpl;codepage=CP850", Kind::Tcp, "10.0.0.5", 9100, "CP850"},
        {"COM2 ; STATUS=ZPL", Kind::Device, "/dev/ttyS1", 0, ""},
        {"10.0.0.5:9100;status=pjl", Kind::Unknown, "", 0, ""}, // an option it does not know names nothing
        // names of nothing: never a file in the working folder
        {"10.0.0.5:91OO", Kind::Unknown, "", 0, ""},
        {"host:99999", Kind::Unknown, "", 0, ""},
        {"etiquetas/dif.zpl", Kind::Unknown, "", 0, ""},
        {"file:etiqueta.txt", Kind::Unknown, "", 0, ""},
        {"\\\\SRV", Kind::Unknown, "", 0, ""},
        {"", Kind::Unknown, "", 0, ""},
    };
    for (const Case &c : cases) {
        const Destination d = karvo::print::destinationFor(QString::fromUtf8(c.porta));
        EXPECT_EQ(d.kind, c.kind) << c.porta;
        const QString where = d.kind == Kind::Tcp ? d.host : d.kind == Kind::Queue ? d.queue : d.path;
        EXPECT_EQ(where, QString::fromUtf8(c.where)) << c.porta;
        EXPECT_EQ(d.port, c.port) << c.porta;
        EXPECT_EQ(d.codePage, QString::fromUtf8(c.codePage)) << c.porta;
        // The expected flag is derived from the string itself, ignoring case: "COM2 ; STATUS=ZPL"
        // must ask, while "status=pjl" must not.
        EXPECT_EQ(d.asksHostStatus, QByteArray(c.porta).toLower().contains("status=zpl")) << c.porta;
    }
}

// What ZPL printers answer to ~HS (three <STX>...<ETX> frames) and what is read from it.
TEST(HostStatus, ReadsTheFlagsThatStopAPrinter)
{
    // Wraps the two frames under test in STX and ETX and adds a fixed third one, so each case
    // spells out only the fields it changes.
    const auto answer = [](const char *one, const char *two) {
        return QByteArray("\x02") + one + "\x03\r\n\x02" + two + "\x03\r\n\x02" + "1234,0\x03\r\n";
    };
    // Counting fields from 0, the cases change these in the first frame: 1 paper out, 2 paused, 4
    // formats waiting, 5 buffer full, 11 over temperature. In the second frame they are 2 head
    // open, 3 ribbon out, 4 thermal transfer mode and 8 labels remaining.
    const char *ready1 = "030,0,0,1218,000,0,0,0,000,0,0,0";
    const char *ready2 = "001,0,0,0,0,2,6,0,00000000,1,000";
    // Starts from a default status and sets only the named flags. The comparison covers the whole
    // value, so a flag raised by mistake fails the case too.
    const auto with = [](auto set) {
        HostStatus s;
        set(s);
        return std::optional<HostStatus>(s);
    };
    // An expected value of nullopt means that the answer must be refused as unreadable; ready is
    // not looked at then.
    struct Case
    {
        const char *name;
        QByteArray answer;
        std::optional<HostStatus> expected;
        bool ready;
    };
    // The ribbon flag counts only together with the transfer mode: fields "1,1" mean ribbon out,
    // while "1,0" is still ready. In the restarted frame the fragment "030,1" carries a paper-out
    // flag that must be dropped when the next STX arrives. The case with two frames cuts the text
    // at the last STX, which removes the third frame.
    const Case cases[] = {
        {"ready", answer(ready1, ready2), HostStatus{}, true},
        {"paper out", answer("030,1,0,1218,000,0,0,0,000,0,0,0", ready2), with([](HostStatus &s) { s.paperOut = true; }), false},
        {"paused, two labels waiting", answer("030,0,1,1218,002,0,0,0,000,0,0,0", ready2),
         with([](HostStatus &s) { s.paused = true; s.formatsInBuffer = 2; }), false},
        {"receive buffer full", answer("030,0,0,1218,009,1,0,0,000,0,0,0", ready2),
         with([](HostStatus &s) { s.bufferFull = true; s.formatsInBuffer = 9; }), false},
        {"over temperature", answer("030,0,0,1218,000,0,0,0,000,0,0,1", ready2),
         with([](HostStatus &s) { s.overTemperature = true; }), false},
        {"head open", answer(ready1, "001,0,1,0,0,2,6,0,00000000,1,000"), with([](HostStatus &s) { s.headOpen = true; }), false},
        {"ribbon out in thermal transfer mode", answer(ready1, "001,0,0,1,1,2,6,0,00000003,1,000"),
         with([](HostStatus &s) { s.ribbonOut = true; s.labelsRemaining = 3; }), false},
        {"ribbon flag in direct thermal mode", answer(ready1, "001,0,0,1,0,2,6,0,00000000,1,000"), HostStatus{}, true},
        {"noise before and between frames", "xx" + answer(ready1, ready2).replace("\r\n\x02" "001", "\r\n#\x02" "001"), HostStatus{},
         true},
        {"a frame cut off and started again", "\x02" "030,1" + answer(ready1, ready2), HostStatus{}, true},
        {"two frames only", answer(ready1, ready2).left(answer(ready1, ready2).lastIndexOf('\x02')), std::nullopt, false},
        {"a field that is not a number", answer("030,0,X,1218,000,0,0,0,000,0,0,0", ready2), std::nullopt, false},
        {"too few fields", answer("030,0,0,1218", ready2), std::nullopt, false},
        {"nothing", QByteArray(), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = karvo::print::parseHostStatus(c.answer);
        // Stops this test on a mismatch, so that both optionals are known to hold a value when
        // they are dereferenced below.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
            EXPECT_EQ(got->ready(), c.ready);
        }
    }
}

TEST(RawOutput, FileReceivesTheExactBytesAndEachJobReplacesTheLast)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("label.zpl"));
    // The first job is longer than the second, so a file opened without truncation would keep a
    // tail of x bytes and fail the comparison.
    karvo::print::sendRaw(karvo::print::destinationFor(path), QByteArray(5000, 'x'), kShort);
    karvo::print::sendRaw(karvo::print::destinationFor(path), labelBytes(), kShort);
    EXPECT_EQ(readAll(path), labelBytes());
}

TEST(RawOutput, AMissingDeviceNodeIsNeverCreated)
{
    // The process id keeps the name from meeting a node that exists or one used by a parallel run.
    const QString node = QStringLiteral("/dev/karvo-no-such-printer-%1").arg(::getpid());
    try {
        karvo::print::sendRaw(karvo::print::destinationFor(node), labelBytes(), kShort);
        FAIL() << "sent to a device that does not exist";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Open);
        EXPECT_EQ(e.bytesWritten(), 0);
    }
    // An open that creates missing files would leave an ordinary file under /dev, and the label
    // would seem to have been delivered.
    EXPECT_FALSE(QFileInfo::exists(node));
}

TEST(RawOutput, ADeviceNobodyReadsFailsWithinTheDeadlineAndIsNeverResent)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("lp"));
    // A FIFO plays the device because the test can control both whether anyone has it open and
    // whether anyone reads it.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    // No reader at all: the device cannot be opened.
    try {
        karvo::print::sendRaw(karvo::print::destinationFor(fifo), labelBytes(), kShort);
        FAIL() << "opened a device with nobody on the other side";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Open);
    }

    // A reader that has stopped reading (a paused printer): the job stalls part-way.
    const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // 300 KiB is well above the usual Linux pipe capacity of 64 KiB, so part of the job is
    // accepted before the write stalls.
    const QByteArray job(300 * 1024, 'L');
    QElapsedTimer t;
    t.start();
    qint64 written = -1;
    try {
        karvo::print::sendRaw(karvo::print::destinationFor(fifo), job, kShort);
        FAIL() << "a stalled device took the whole job";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Write);
        written = e.bytesWritten();
    }
    // With a write deadline of 300 ms the call must last from 280 to under 1300 ms. The 20 ms
    // allow for timer rounding, and the extra second for a busy machine.
    EXPECT_GE(t.elapsed(), kShort.writeMs - 20);
    EXPECT_LT(t.elapsed(), kShort.writeMs + 1000);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, job.size());

    // What reached the device is exactly the part written once.
    QByteArray received;
    char buffer[65536];
    // The reader is non-blocking, so the loop ends when the pipe is drained, whether read() then
    // gives 0 or an error. More bytes than written would mean that part of the job was sent again.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        received.append(buffer, n);
    ::close(reader);
    EXPECT_EQ(received.size(), written);
}

TEST(RawOutput, SerialPrinterGetsRawBytesWithoutLineEndTranslation)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // The test keeps the master end and acts as the printer. A terminal normally turns a line feed
    // into CR LF on output, so the result shows whether the writer switched that off.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave); // our writer opens the device by its name, as a printer port
    // Holds both bare line feeds and a CR LF pair, so a translation in either direction would
    // change the bytes.
    const QByteArray job("^XA\n^FDlinha 1\n^XZ\r\n");
    const Delivery d = karvo::print::sendRaw(karvo::print::destinationFor(QString::fromLocal8Bit(name)), job, kShort);
    EXPECT_EQ(d.reason, Delivery::Unconfirmed::SerialLine) << "nothing on the line says the printer took it";
    QByteArray received;
    char buffer[256];
    // Once the writer has closed the slave end and the data is drained, reading the master fails
    // on Linux, so a shortened job ends the loop instead of blocking it.
    while (received.size() < job.size()) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    ::close(master);
    EXPECT_EQ(received, job);
}

// A serial printer whose destination asks for its status answers on the same line: its answer
// decides, and a printer that keeps silent leaves the label not confirmed.
TEST(RawOutput, SerialPrinterAskedForItsStatusDecidesTheLabel)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // The slave end stays open until the printer thread is joined. Otherwise the master would
    // report an error between two jobs, when the sender has closed the device, and the thread
    // would stop early.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The literals are split after \x02 because a hex escape takes in every hex digit that
    // follows, and the leading digits of the frame would become part of it.
    const QByteArray ready("\x02" "030,0,0,1218,001,0,0,0,000,0,0,0\x03\r\n\x02" "001,0,0,0,0,2,6,0,00000000,1,000\x03\r\n\x02" "1234,0\x03\r\n");
    // Changes the third field from 0 to 1, the pause flag, and leaves the rest of the answer as it
    // was.
    QByteArray paused = ready;
    paused.replace("030,0,0,", "030,0,1,");
    const QList<QByteArray> answers{ready, paused, QByteArray()}; // the last query goes unanswered
    QByteArray received;
    // The thread fills received, which the test reads only after join(), so no lock is needed.
    std::thread printer([&] {
        char buffer[256];
        for (int i = 0; i < answers.size(); ++i) {
            // Waits for query number i + 1: for i = 0 until one ~HS has arrived, for i = 2 until
            // three have. Bytes are collected across reads, so a query split between two reads is
            // still found.
            while (received.count("~HS") <= i) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                received.append(buffer, n);
            }
            if (!answers.at(i).isEmpty() && ::write(master, answers.at(i).constData(), size_t(answers.at(i).size())) < 0)
                return;
        }
    });
    const Destination destination = karvo::print::destinationFor(QString::fromLocal8Bit(name) + QStringLiteral(";status=zpl"));
    // The three jobs must run in this order, since the printer thread hands out its answers by
    // position: ready, paused, then silence.
    const Delivery printed = karvo::print::sendRaw(destination, "^XA^FD1^XZ", kShort);
    const Delivery held = karvo::print::sendRaw(destination, "^XA^FD2^XZ", kShort);
    const Delivery silent = karvo::print::sendRaw(destination, "^XA^FD3^XZ", kShort);
    printer.join();
    ::close(slave);
    ::close(master);
    EXPECT_TRUE(printed.printed()) << printed.detail;
    EXPECT_EQ(held.reason, Delivery::Unconfirmed::NotReady);
    EXPECT_TRUE(held.status && held.status->paused);
    EXPECT_EQ(silent.reason, Delivery::Unconfirmed::NoStatusAnswer);
    // Each label is followed by exactly one query, and the silent printer caused neither a second
    // query nor a second copy of the label.
    EXPECT_EQ(received, QByteArray("^XA^FD1^XZ~HS^XA^FD2^XZ~HS^XA^FD3^XZ~HS"));
}

TEST(RawOutput, NetworkPrinterReceivesTheExactBytes)
{
    LoopbackPrinter printer;
    EXPECT_TRUE(karvo::print::sendRaw(karvo::print::destinationFor(printer.destination()), labelBytes(), kShort).printed())
        << "the printer took every byte and closed";
    karvo::print::sendRaw(karvo::print::destinationFor(printer.destination()), QByteArray("^XA^XZ"), kShort);
    // Sending can return before the printer has stored the job, so both are awaited before jobs()
    // is indexed.
    ASSERT_TRUE(printer.waitForJobs(2, 2000));
    const auto jobs = printer.jobs();
    EXPECT_EQ(jobs.at(0), labelBytes());
    EXPECT_EQ(jobs.at(1), QByteArray("^XA^XZ"));
}

// Printers that end each connection with a reset instead of a close: once the printer had
// acknowledged every byte the job is its own and counts as printed (the operator must not
// print it again); a reset with bytes still unacknowledged is a label not printed.
TEST(RawOutput, NetworkPrinterResetIsPrintedOnlyWhenEveryByteWasAcknowledged)
{
    karvo::test::PrinterSimulator printer;
    ASSERT_TRUE(printer.started());
    const Deadlines deadlines{3000, 5000, 3000};
    const Destination destination = karvo::print::destinationFor(printer.destination());

    ASSERT_EQ(printer.command(QStringLiteral("reset")), QStringLiteral("ok"));
    const QByteArray large(2 * 1024 * 1024, 'L'); // more than one window, still all acknowledged
    // The short job may fit in one segment, while the 2 MiB one shows that the result also holds
    // when the acknowledgements arrive in many steps.
    for (const QByteArray &job : {labelBytes(), large})
        EXPECT_TRUE(karvo::print::sendRaw(destination, job, deadlines).printed()) << job.size() << " bytes";
    ASSERT_TRUE(printer.waitForJobs(2, 5000));
    EXPECT_EQ(printer.jobs().at(0), labelBytes());
    EXPECT_EQ(printer.jobs().at(1).size(), large.size());

    ASSERT_EQ(printer.command(QStringLiteral("cut")), QStringLiteral("ok"));
    try {
        // 4 MiB is far more than the printer takes before it cuts the connection, so bytes are
        // still unacknowledged and the sender must throw.
        karvo::print::sendRaw(destination, QByteArray(4 * 1024 * 1024, 'C'), deadlines);
        // ADD_FAILURE lets the test go on, so the job count below is checked as well; FAIL would
        // return here.
        ADD_FAILURE() << "a job the printer cut off counted as printed";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Write);
    }
    // The broken job must not show up as a complete one, so only the two earlier jobs count.
    EXPECT_EQ(printer.jobs().size(), 2);
}

// A network printer's job counts as printed only when the printer said so: it took every byte
// and closed, or, asked for its status after the job (";status=zpl"), it answered ready. A
// printer that takes the connection and never reads, or that holds the job (paused, out of
// labels), leaves it sent and not confirmed, within the deadlines; what it holds comes out once
// it prints again.
TEST(RawOutput, NetworkPrinterJobIsPrintedOnlyWhenThePrinterSaysSo)
{
    karvo::test::PrinterSimulator printer;
    ASSERT_TRUE(printer.started());
    const Deadlines deadlines{3000, 3000, 400, 400};
    using Unconfirmed = Delivery::Unconfirmed;
    // What the sender reports and when the label comes out are kept apart. In the "paused" row
    // without the question, expected is None although printsAtOnce is false: the delivery counts
    // as printed while the label is still held.
    struct Case
    {
        const char *mode;
        bool ask;
        Unconfirmed expected; // None: printed
        bool paused, paperOut, headOpen;
        bool printsAtOnce;
    };
    const Case cases[] = {
        {"ok", false, Unconfirmed::None, false, false, false, true},
        {"ok", true, Unconfirmed::None, false, false, false, true},
        // Without the question a paused printer that reads and closes looks like one that prints.
        {"paused", false, Unconfirmed::None, false, false, false, false},
        {"paused", true, Unconfirmed::NotReady, true, false, false, false},
        {"paperout", true, Unconfirmed::NotReady, false, true, false, false},
        {"headopen", true, Unconfirmed::NotReady, false, false, true, false},
        {"noread", false, Unconfirmed::NoClose, false, false, false, false},
        {"noread", true, Unconfirmed::NoStatusAnswer, false, false, false, false},
    };
    // One simulator serves all cases and its job list keeps growing, so this is the running total;
    // every case adds exactly one.
    int printed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.ask ? " asked" : " not asked"));
        ASSERT_EQ(printer.command(QString::fromLatin1(c.mode)), QStringLiteral("ok"));
        // The mode and the sign make each label unique, for example "paused+" and "paused-", so a
        // label left over from another case cannot pass as this one.
        const QByteArray label = "^XA^FD" + QByteArray(c.mode) + (c.ask ? "+" : "-") + "^FS^XZ";
        const Destination destination =
            karvo::print::destinationFor(printer.destination() + (c.ask ? QStringLiteral(";status=zpl") : QString()));
        QElapsedTimer t;
        t.start();
        const Delivery d = karvo::print::sendRaw(destination, label, deadlines);
        // Opening and writing take next to no time on loopback, so the bound counts only the waits
        // after the job plus one second of slack.
        EXPECT_LT(t.elapsed(), deadlines.confirmMs + deadlines.drainMs + 1000);
        EXPECT_EQ(d.reason, c.expected);
        EXPECT_EQ(d.printed(), c.expected == Unconfirmed::None);
        EXPECT_EQ(d.bytes, label.size());
        // A status exists only when it was asked for and answered, so the "noread" row that asks
        // has none. Stopping here also keeps a wrong case from adding misleading failures.
        ASSERT_EQ(d.status.has_value(), c.ask && c.expected != Unconfirmed::NoStatusAnswer);
        if (d.status) {
            EXPECT_EQ(d.status->paused, c.paused);
            EXPECT_EQ(d.status->paperOut, c.paperOut);
            EXPECT_EQ(d.status->headOpen, c.headOpen);
        }
        // TCP acknowledges bytes once the receiving system has buffered them, even if the program
        // never reads. For the 19-byte label with "noread-" all 19 are acknowledged, yet that must
        // not count as printed.
        if (c.expected == Unconfirmed::NoClose) {
            EXPECT_EQ(d.acknowledged, quint64(label.size())) << "the printer's side took the bytes, it never read them";
        }
        // The total goes up either here or after the switch back to "ok", never in both places,
        // because printsAtOnce does not change within a case.
        if (c.printsAtOnce) {
            EXPECT_TRUE(printer.waitForJobs(++printed, 5000));
        }
        // Back to printing: what the printer held comes out, once, without the status query.
        ASSERT_EQ(printer.command(QStringLiteral("ok")), QStringLiteral("ok"));
        if (!c.printsAtOnce) {
            EXPECT_TRUE(printer.waitForJobs(++printed, 5000));
        }
        // An exact count catches a label that was printed twice, which waiting for a minimum
        // number of jobs could miss.
        ASSERT_EQ(printer.jobs().size(), printed);
        EXPECT_EQ(printer.jobs().last(), label);
    }
}

TEST(RawOutput, NetworkPrinterThatIsOffOrSilentFailsToOpenWithinTheDeadline)
{
    quint16 closedPort = 0;
    {
        // The printer takes a free port and gives it up at the end of this block, so nothing
        // listens there and the connection is refused.
        LoopbackPrinter gone;
        closedPort = gone.port();
    }
    QElapsedTimer t;
    t.start();
    try {
        karvo::print::sendRaw(karvo::print::destinationFor(QStringLiteral("127.0.0.1:%1").arg(closedPort)), labelBytes(), kShort);
        FAIL() << "sent to a closed port";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Open);
    }
    // A refusal arrives at once and must be reported at once, without using up the open deadline.
    EXPECT_LT(t.elapsed(), kShort.openMs);

    LoopbackPrinter silent(LoopbackPrinter::Mode::NeverAnswers);
    // Restarted after the silent printer is set up, so that only the connection attempt is
    // measured.
    t.restart();
    try {
        karvo::print::sendRaw(karvo::print::destinationFor(silent.destination()), labelBytes(), kShort);
        FAIL() << "sent to a printer that never answers";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Open);
        EXPECT_EQ(e.bytesWritten(), 0);
    }
    // Here nothing refuses the connection, so the sender has to wait out the deadline: from 280 to
    // under 1300 ms with openMs at 300.
    EXPECT_GE(t.elapsed(), kShort.openMs - 20);
    EXPECT_LT(t.elapsed(), kShort.openMs + 1000);
}
