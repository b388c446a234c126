// Raw output to files, device nodes, terminals and network printers: exact bytes, deadlines,
// and no job sent twice.

#include "LoopbackPrinter.h"

#include "platform/print/Destination.h"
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
using karvo::print::Destination;
using karvo::print::PrintError;
using karvo::print::Stage;
using karvo::test::LoopbackPrinter;

namespace {

// Short enough that the stalled cases end in a fraction of a second; the tests check elapsed times
// against openMs and writeMs.
const Deadlines kShort{300, 300, 300};

// Bytes that a text conversion would damage: UTF-8 accents, a lone 0xFF, a NUL, a bare line feed
// and a CR LF pair.
QByteArray labelBytes()
{
    QByteArray b("^XA^FDAçúcar ÷ 0xFF:");
    // The NUL is appended as a single char because a C string would end at it.
    b.append('\xff').append('\0').append("\n^XZ\r\n");
    return b;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Destination, ReadsPortsHostsPathsQueuesAndNothingElse)
{
    using Kind = Destination::Kind;
    // One porta text and the destination expected from it; where is matched with host, queue or
    // path, whichever the kind selects.
    struct Case
    {
        const char *porta;
        Kind kind;
        const char *where; // path, host or queue
        int port;
        const char *codePage;
    };
    // Serial and parallel names count from 1 and device nodes from 0, so COM1 is ttyS0 and com3:
    // is ttyS2; case and the trailing colon do not matter. Text after the semicolon sets the code
    // page. A port with letters (91OO) or above 65535 makes the whole text Unknown instead of a
    // queue name.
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
        // Unknown takes the last branch, so those rows also check that path stays empty.
        const QString where = d.kind == Kind::Tcp ? d.host : d.kind == Kind::Queue ? d.queue : d.path;
        EXPECT_EQ(where, QString::fromUtf8(c.where)) << c.porta;
        EXPECT_EQ(d.port, c.port) << c.porta;
        EXPECT_EQ(d.codePage, QString::fromUtf8(c.codePage)) << c.porta;
    }
}

TEST(RawOutput, FileReceivesTheExactBytesAndEachJobReplacesTheLast)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("label.zpl"));
    // The first job is longer than the second, so bytes left over from it would show if the file
    // were not cut to length.
    karvo::print::sendRaw(karvo::print::destinationFor(path), QByteArray(5000, 'x'), kShort);
    karvo::print::sendRaw(karvo::print::destinationFor(path), labelBytes(), kShort);
    EXPECT_EQ(readAll(path), labelBytes());
}

TEST(RawOutput, AMissingDeviceNodeIsNeverCreated)
{
    // The process id makes a clash with a real node unlikely. An open that creates missing files
    // would leave a plain file under this name.
    const QString node = QStringLiteral("/dev/karvo-no-such-printer-%1").arg(::getpid());
    try {
        karvo::print::sendRaw(karvo::print::destinationFor(node), labelBytes(), kShort);
        FAIL() << "sent to a device that does not exist";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Open);
        EXPECT_EQ(e.bytesWritten(), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(node));
}

TEST(RawOutput, ADeviceNobodyReadsFailsWithinTheDeadlineAndIsNeverResent)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("lp"));
    // A FIFO behaves like a device here: with no reader a non-blocking open for writing fails, and
    // with an idle reader its buffer fills up.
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
    // 300 KiB is 307200 bytes, more than the 65536 a Linux pipe holds by default, so the write
    // must stall with part of the job delivered.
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
    // With a write deadline of 300 ms the failure has to come after at least 280 and before 1300
    // ms; the lower limit leaves 20 ms for timer inaccuracy.
    EXPECT_GE(t.elapsed(), kShort.writeMs - 20);
    EXPECT_LT(t.elapsed(), kShort.writeMs + 1000);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, job.size());

    // What reached the device is exactly the part written once.
    QByteArray received;
    char buffer[65536];
    // The reader is non-blocking, so the loop ends once the FIFO is drained. A second attempt
    // would leave more bytes here than bytesWritten reports.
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
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave); // our writer opens the device by its name, as a printer port
    // A terminal's default output mode turns LF into CR LF. This job has 20 bytes with three line
    // feeds, so translation would yield 23 and the comparison would fail.
    const QByteArray job("^XA\n^FDlinha 1\n^XZ\r\n");
    karvo::print::sendRaw(karvo::print::destinationFor(QString::fromLocal8Bit(name)), job, kShort);
    QByteArray received;
    char buffer[256];
    // A terminal marks no end of job, so reading stops at the expected size; an error ends the
    // loop too and leaves a short result for the check.
    while (received.size() < job.size()) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    ::close(master);
    EXPECT_EQ(received, job);
}

TEST(RawOutput, NetworkPrinterReceivesTheExactBytes)
{
    // Each sendRaw call has to use a connection of its own, because the printer stores one job per
    // connection, in the order served.
    LoopbackPrinter printer;
    karvo::print::sendRaw(karvo::print::destinationFor(printer.destination()), labelBytes(), kShort);
    karvo::print::sendRaw(karvo::print::destinationFor(printer.destination()), QByteArray("^XA^XZ"), kShort);
    ASSERT_TRUE(printer.waitForJobs(2, 2000));
    const auto jobs = printer.jobs();
    EXPECT_EQ(jobs.at(0), labelBytes());
    EXPECT_EQ(jobs.at(1), QByteArray("^XA^XZ"));
}

// A printer in trouble accepts the connection and resets it without reading the job: the
// bytes went into its socket buffer only, so the label was not printed.
TEST(RawOutput, NetworkPrinterThatResetsWithTheJobUnreadIsAFailure)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(server, reinterpret_cast<sockaddr *>(&addr), &len);
    std::thread printer([server] {
        const int conn = ::accept(server, nullptr, nullptr);
        if (conn < 0)
            return;
        pollfd p{conn, POLLIN, 0};
        ::poll(&p, 1, 5000); // the job has arrived, unread
        // Linger switched on with a time of 0 makes close send a reset instead of an orderly end.
        const linger reset{1, 0};
        ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(conn);
    });
    try {
        karvo::print::sendRaw(karvo::print::destinationFor(QStringLiteral("127.0.0.1:%1").arg(ntohs(addr.sin_port))), labelBytes(),
                              kShort);
        // FAIL would return from the test with the thread still joinable, and destroying such a
        // std::thread ends the program; ADD_FAILURE lets join run.
        ADD_FAILURE() << "a job the printer never read counted as printed";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Write);
    }
    printer.join();
    ::close(server);
}

TEST(RawOutput, NetworkPrinterThatIsOffOrSilentFailsToOpenWithinTheDeadline)
{
    quint16 closedPort = 0;
    {
        // The destructor at the end of the block closes the listening socket, which leaves a port
        // number that was just valid but has no listener.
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
    // A refused connection is reported at once, so this must end before the 300 ms are used up.
    EXPECT_LT(t.elapsed(), kShort.openMs);

    LoopbackPrinter silent(LoopbackPrinter::Mode::NeverAnswers);
    t.restart();
    try {
        karvo::print::sendRaw(karvo::print::destinationFor(silent.destination()), labelBytes(), kShort);
        FAIL() << "sent to a printer that never answers";
    } catch (const PrintError &e) {
        EXPECT_EQ(e.stage(), Stage::Open);
        EXPECT_EQ(e.bytesWritten(), 0);
    }
    // Here nothing is refused, so the open waits out its deadline: at least 280 and less than 1300
    // ms are accepted.
    EXPECT_GE(t.elapsed(), kShort.openMs - 20);
    EXPECT_LT(t.elapsed(), kShort.openMs + 1000);
}
