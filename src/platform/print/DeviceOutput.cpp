/*
 * Writes one job to a path through a non-blocking descriptor, so that waiting happens in poll(),
 * where the deadline and the thread's abort signal can end it. Terminals are switched to raw mode
 * first and drained afterwards, because write() returns once the kernel has queued the bytes.
 * Failures leave as PrintError with the count of bytes the descriptor had accepted, and the
 * descriptor is closed on those paths too.
 */
#include "platform/print/DeviceOutput.h"

#include "platform/print/AbortSignal.h"
#include "platform/print/PrintError.h"

#include <QDeadlineTimer>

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
    for (;;) {
        int pending = 0;
        // A descriptor that cannot report its queue counts as drained. The queue is checked before
        // the deadline, so one that has just emptied still succeeds.
        if (::ioctl(fd, TIOCOUTQ, &pending) != 0 || pending == 0)
            return true;
        const AbortSignal *abort = currentAbortSignal();
        if (deadline.hasExpired() || (abort && abort->fired()))
            return false;
        ::usleep(2000);
    }
}

} // namespace

void writeToPath(const QString &path, const QByteArray &data, const Deadlines &deadlines)
{
    if (path.trimmed().isEmpty())
        throw PrintError(Stage::Open, QStringLiteral("no printer destination given"));
    const QByteArray native = path.toLocal8Bit();
    const bool deviceNode = path.startsWith(QLatin1String("/dev/"));
    // O_NONBLOCK keeps open() from waiting for a modem line and makes a full write() return
    // EAGAIN; O_NOCTTY keeps a serial port from becoming the process's controlling terminal.
    int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (!deviceNode)
        flags |= O_CREAT | O_TRUNC;
    FileDescriptor fd(::open(native.constData(), flags, 0644));
    if (fd.get() < 0)
        throw PrintError(Stage::Open, path + QStringLiteral(": ") + systemError(errno));

    const bool terminal = ::isatty(fd.get());
    if (terminal) {
        termios tio{};
        if (::tcgetattr(fd.get(), &tio) == 0) {
            ::cfmakeraw(&tio); // keeps the line's speed
            ::tcsetattr(fd.get(), TCSANOW, &tio);
        }
    }

    // One deadline covers the write loop and the drain: if writing took 5000 of 8000 ms, 3000 ms
    // are left for draining.
    const QDeadlineTimer deadline(deadlines.writeMs);
    qint64 written = 0;
    while (written < data.size()) {
        pollfd p{fd.get(), POLLOUT, 0};
        const int ready = pollUnlessAborted(p, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == ECANCELED) {
            // Drops what the terminal has queued but not yet sent, so the rest of an abandoned
            // label does not come out later.
            if (terminal)
                ::tcflush(fd.get(), TCOFLUSH);
            throw PrintError(Stage::Write, path + QStringLiteral(": the send to the printer was cancelled"), written);
        }
        // Time ran out, or poll() reported neither room nor an error. On POLLERR or POLLHUP the
        // code goes on to write(), whose errno gives the actual reason.
        if (ready == 0 || (ready > 0 && !(p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP)))) {
            if (terminal)
                ::tcflush(fd.get(), TCOFLUSH);
            throw PrintError(Stage::Write,
                             QStringLiteral("%1: the printer took no more data after %2 of %3 bytes")
                                 .arg(path)
                                 .arg(written)
                                 .arg(data.size()),
                             written);
        }
        const ssize_t n = ::write(fd.get(), data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            // No byte was taken; the loop polls again with the time that remains.
            if (errno == EAGAIN || errno == EINTR)
                continue;
            const int err = errno;
            throw PrintError(Stage::Write, path + QStringLiteral(": ") + systemError(err), written);
        }
        // write() may take only a part: after 4096 of 10000 bytes the next round offers the
        // remaining 5904.
        written += n;
    }
    if (terminal && !drainTerminal(fd.get(), deadline)) {
        ::tcflush(fd.get(), TCOFLUSH);
        throw PrintError(Stage::Write, path + QStringLiteral(": the printer did not take the whole label in time"), written);
    }
    // Released first, so the destructor cannot close the same number again after another thread
    // may have reused it. Closing by hand also lets a late write error be reported.
    if (::close(fd.release()) != 0)
        throw PrintError(Stage::Close, path + QStringLiteral(": ") + systemError(errno), written);
}

} // namespace karvo::print
