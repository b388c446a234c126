/*
 * Sends a job to a device node or a file through a non-blocking descriptor, so that waiting
 * happens in polls that a deadline bounds and an abort signal can end. writeToPath opens, writes,
 * asks for the status if wanted and closes; queryDeviceStatus opens and asks without a job. Both
 * go through openForWriting, writeAll and readStatus. A failed open, write or close is thrown as
 * PrintError, while doubt about a job that went out whole is reported in the returned Delivery.
 */
#include "platform/print/DeviceOutput.h"

#include "platform/print/AbortSignal.h"
#include "platform/print/PrintError.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace karvo::print {

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Owns the descriptor so that it is closed when a PrintError leaves the function early. Copying is
// deleted because two owners would close the same number twice, and the second close could hit a
// descriptor opened in between.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor over so that the caller can check the result of close() itself; the
    // destructor then finds -1 and does nothing.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Waits until the terminal has sent its output queue or the deadline passes.
bool drainTerminal(int fd, const QDeadlineTimer &deadline)
{
    // Looks at the queue length every 2 ms instead of calling tcdrain(), which would block with no
    // regard to the deadline or the abort signal. If the queue length cannot be read, the wait
    // ends as if the queue were empty.
    for (;;) {
        int pending = 0;
        if (::ioctl(fd, TIOCOUTQ, &pending) != 0 || pending == 0)
            return true;
        const AbortSignal *abort = currentAbortSignal();
        if (deadline.hasExpired() || (abort && abort->fired()))
            return false;
        ::usleep(2000);
    }
}

// Writes bytes within the deadline; a terminal then sends out what it queued. Throws
// PrintError(Write) when they do not all go out (a terminal's queue is dropped then).
void writeAll(int fd, bool terminal, const QString &path, const QByteArray &bytes, qint64 &written,
              const QDeadlineTimer &deadline)
{
    // done counts within this call, written over the whole connection. With a 500-byte job sent
    // and the 3-byte status query stuck, written is 500 and the message says "500 of 503 bytes".
    qint64 done = 0;
    while (done < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = pollUnlessAborted(p, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == ECANCELED) {
            if (terminal)
                ::tcflush(fd, TCOFLUSH);
            throw PrintError(Stage::Write, path + QStringLiteral(": the send to the printer was cancelled"), written);
        }
        // An error or hang-up reported by the poll is let through to write(), whose errno then
        // names the cause. A timeout, or an event that is none of these, ends the send here.
        if (ready == 0 || (ready > 0 && !(p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP)))) {
            if (terminal)
                ::tcflush(fd, TCOFLUSH);
            throw PrintError(Stage::Write,
                             QStringLiteral("%1: the printer took no more data after %2 of %3 bytes")
                                 .arg(path)
                                 .arg(written)
                                 .arg(written + bytes.size() - done),
                             written);
        }
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            // Nothing was written, so the loop polls again with whatever time is left; retries
            // cannot stretch the deadline.
            if (errno == EAGAIN || errno == EINTR)
                continue;
            // Kept at once, since the calls that build the message may change errno.
            const int err = errno;
            throw PrintError(Stage::Write, path + QStringLiteral(": ") + systemError(err), written);
        }
        done += n;
        written += n;
    }
    // On a terminal write() just fills the kernel's output queue, so a full byte count does not
    // yet mean that the bytes left the port. The same deadline covers both the writing and the
    // draining.
    if (terminal && !drainTerminal(fd, deadline)) {
        ::tcflush(fd, TCOFLUSH);
        throw PrintError(Stage::Write, path + QStringLiteral(": the printer did not take the whole label in time"), written);
    }
}

// Reads the printer's status answer from fd until it is whole or the deadline passes.
std::optional<HostStatus> readStatus(int fd, const QDeadlineTimer &deadline)
{
    QByteArray answer;
    char buffer[256];
    // The answer may arrive in pieces, so the frames are counted again after each read. A timeout,
    // a hang-up without data or an end of file leaves the loop with fewer than three frames, and
    // parseHostStatus then gives nullopt.
    while (completeStatusFrames(answer) < 3) {
        pollfd p{fd, POLLIN, 0};
        const int ready = pollUnlessAborted(p, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == ECANCELED)
            throw PrintError(Stage::Write, QStringLiteral("the status query was cancelled"));
        if (ready <= 0 || !(p.revents & POLLIN))
            break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    return parseHostStatus(answer);
}

// A plain carrier that does not close anything: the caller must put fd into a FileDescriptor right
// away.
struct Opened
{
    int fd = -1;
    bool terminal = false;
    bool readable = false; // opened for reading too (a status answer can be read)
};

Opened openForWriting(const QString &path, bool wantRead)
{
    if (path.trimmed().isEmpty())
        throw PrintError(Stage::Open, QStringLiteral("no printer destination given"));
    const QByteArray native = path.toLocal8Bit();
    const bool deviceNode = path.startsWith(QLatin1String("/dev/"));
    // O_NONBLOCK also keeps open() from waiting for the carrier signal of a serial line, and
    // O_NOCTTY keeps the port from becoming the controlling terminal of the process.
    int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (!deviceNode)
        flags |= O_CREAT | O_TRUNC;
    Opened o;
    if (deviceNode && wantRead) {
        o.fd = ::open(native.constData(), O_RDWR | flags, 0644);
        o.readable = o.fd >= 0;
    }
    // A device that refuses to be opened for reading and writing is tried again for writing alone,
    // so the job can still print; readable then stays false and no answer is expected.
    if (o.fd < 0)
        o.fd = ::open(native.constData(), O_WRONLY | flags, 0644);
    if (o.fd < 0)
        throw PrintError(Stage::Open, path + QStringLiteral(": ") + systemError(errno));
    o.terminal = ::isatty(o.fd);
    if (o.terminal) {
        // If the settings of the line cannot be read, the port is used as it stands.
        termios tio{};
        if (::tcgetattr(o.fd, &tio) == 0) {
            ::cfmakeraw(&tio); // keeps the line's speed
            ::tcsetattr(o.fd, TCSANOW, &tio);
        }
        if (o.readable)
            ::tcflush(o.fd, TCIFLUSH); // an answer to an earlier question is not this one's
    }
    return o;
}

} // namespace

Delivery writeToPath(const QString &path, const QByteArray &data, const Deadlines &deadlines, bool askStatus)
{
    const bool deviceNode = path.startsWith(QLatin1String("/dev/"));
    const Opened opened = openForWriting(path, askStatus);
    FileDescriptor fd(opened.fd);

    qint64 written = 0;
    writeAll(fd.get(), opened.terminal, path, data, written, QDeadlineTimer(deadlines.writeMs));

    Delivery d;
    d.bytes = data.size();
    // For a plain file askStatus has no effect, as there is nobody to answer.
    if (deviceNode && askStatus) {
        QElapsedTimer waited;
        waited.start();
        // The query goes out after the job, so the answer speaks of the printer after it was sent
        // the label. Query and answer have fresh deadlines of their own: with a status asked, the
        // writing and waiting can take up to twice writeMs plus confirmMs.
        if (opened.readable) {
            writeAll(fd.get(), opened.terminal, path, hostStatusQuery(), written, QDeadlineTimer(deadlines.writeMs));
            d.status = readStatus(fd.get(), QDeadlineTimer(deadlines.confirmMs));
        }
        d.waitedMs = int(waited.elapsed());
        if (!d.status) {
            d.outcome = Delivery::Outcome::NotConfirmed;
            d.reason = Delivery::Unconfirmed::NoStatusAnswer;
            d.deadlineMs = deadlines.confirmMs;
            d.detail = opened.readable ? QStringLiteral("%1: no status answer within %2 ms after the job").arg(path).arg(deadlines.confirmMs)
                                       : QStringLiteral("%1: the device cannot be read, so the printer cannot answer").arg(path);
        } else if (!d.status->ready()) {
            d.outcome = Delivery::Outcome::NotConfirmed;
            d.reason = Delivery::Unconfirmed::NotReady;
            d.detail = QStringLiteral("%1: the printer holds the job: %2").arg(path, d.status->describe());
        } else {
            d.detail = QStringLiteral("%1: the printer read the job and answered ready").arg(path);
        }
    } else if (opened.terminal) {
        // The bytes left the port; a printer that is off or deaf loses them without a word.
        d.outcome = Delivery::Outcome::NotConfirmed;
        d.reason = Delivery::Unconfirmed::SerialLine;
        d.detail = QStringLiteral("%1: the job left the serial port; the printer does not confirm it").arg(path);
    } else {
        d.detail = deviceNode ? QStringLiteral("%1: the port took the whole job").arg(path)
                              : QStringLiteral("%1: the job was written to the file").arg(path);
    }
    // Closed by hand because close() can report a write error that surfaced late, which the
    // destructor would discard.
    if (::close(fd.release()) != 0)
        throw PrintError(Stage::Close, path + QStringLiteral(": ") + systemError(errno), written);
    return d;
}

std::optional<HostStatus> queryDeviceStatus(const QString &path, const Deadlines &deadlines)
{
    // Must come before the open: openForWriting would create or empty a plain file at this path.
    if (!path.startsWith(QLatin1String("/dev/")))
        return std::nullopt;
    const Opened opened = openForWriting(path, true);
    FileDescriptor fd(opened.fd);
    // A write-only device cannot return an answer, so the query is not even sent.
    if (!opened.readable)
        return std::nullopt;
    qint64 written = 0;
    writeAll(fd.get(), opened.terminal, path, hostStatusQuery(), written, QDeadlineTimer(deadlines.writeMs));
    return readStatus(fd.get(), QDeadlineTimer(deadlines.confirmMs));
}

} // namespace karvo::print
