/*
 * Sends a job to a network printer over a new TCP connection and judges from the printer's answer,
 * its closing and its acknowledgements whether the job was taken. sendToTcp and queryTcpStatus
 * follow the same path: resolve and connect, write, read the status answer, then close the sending
 * side and wait for the printer to close its own. Opening, writing, confirming and draining have
 * separate deadlines. Socket owns the descriptor and Exchange just borrows it, so the Socket must
 * be declared first and live longer.
 */
#include "platform/print/TcpOutput.h"

#include "platform/print/AbortSignal.h"
#include "platform/print/PrintError.h"
#include "platform/print/TcpAcknowledged.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace karvo::print {

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// An own copy of a resolved address, so that it stays valid after freeaddrinfo(). sockaddr_storage
// has room for IPv4 and IPv6 alike.
struct Address
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
};

std::vector<Address> copyAddresses(const addrinfo *list)
{
    std::vector<Address> out;
    for (const addrinfo *a = list; a; a = a->ai_next) {
        Address addr;
        std::memcpy(&addr.storage, a->ai_addr, a->ai_addrlen);
        addr.length = a->ai_addrlen;
        addr.family = a->ai_family;
        out.push_back(addr);
    }
    return out;
}

// Name resolution has no deadline of its own: a name runs on a helper thread that is left to
// finish on its own when the deadline passes. Numeric addresses resolve at once.
std::vector<Address> resolve(const QString &host, quint16 port, const QDeadlineTimer &deadline)
{
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    addrinfo hints{};
    // Without a socket type getaddrinfo() would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    // With AI_NUMERICHOST no name server is asked, so this first call can run on the caller's
    // thread. For a name it fails, and the helper thread below takes over.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &list) == 0) {
        auto out = copyAddresses(list);
        ::freeaddrinfo(list);
        return out;
    }

    // Shared by the caller and the helper thread; mutex guards the result fields, and finished
    // tells that they are filled in.
    struct Lookup
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int status = 0;
        std::vector<Address> addresses;
    };
    // Both sides hold a reference, and the helper has its own copies of name and service. If the
    // caller gives up at the deadline, the helper can still write its late result, and the last
    // one out frees the memory.
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, name, service] {
        addrinfo h{};
        h.ai_socktype = SOCK_STREAM;
        h.ai_flags = AI_NUMERICSERV;
        addrinfo *found = nullptr;
        const int status = ::getaddrinfo(name.constData(), service.constData(), &h, &found);
        std::vector<Address> out;
        if (status == 0) {
            out = copyAddresses(found);
            ::freeaddrinfo(found);
        }
        // The lock is taken after the slow lookup, just to publish the result. Held during the
        // lookup, it would keep the caller from returning at its deadline.
        std::lock_guard lock(lookup->mutex);
        lookup->status = status;
        lookup->addresses = std::move(out);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock lock(lookup->mutex);
    // The predicate covers a helper that finished before the wait began, whose notification would
    // otherwise be missed, as well as spurious wake-ups.
    const bool finished = lookup->done.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime())),
                                                [&] { return lookup->finished; });
    if (!finished)
        throw PrintError(Stage::Open, host + QStringLiteral(": the printer's name did not resolve in time"));
    if (lookup->status != 0)
        throw PrintError(Stage::Open, host + QStringLiteral(": ") + QString::fromLocal8Bit(::gai_strerror(lookup->status)));
    return lookup->addresses;
}

// Closes the connection on every way out of the sending functions, exceptions included; not
// copyable, so that it is closed once.
class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Waits for events on fd until the deadline; false when it passed. Throws PrintError(stage)
// when the thread's abort signal fires.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline, Stage stage, qint64 written, short *revents = nullptr)
{
    pollfd p{fd, events, 0};
    // A deadline that has passed gives a timeout of 0, so data already waiting can still be
    // noticed.
    const int ready = pollUnlessAborted(p, int(qMax<qint64>(0, deadline.remainingTime())));
    if (ready < 0 && errno == ECANCELED)
        throw PrintError(stage, QStringLiteral("the send to the printer was cancelled"), written);
    if (revents)
        *revents = p.revents;
    // True means that something was reported, which may be an error or a hang-up; the send() or
    // recv() that follows finds out which.
    return ready > 0;
}

// Returns a connected, non-blocking descriptor that the caller must close. The addresses are tried
// in the order given and share one deadline with the name lookup. An address that fails at once or
// refuses leads on to the next; one that stays silent uses up the time and ends the attempt.
int connectWithin(const QString &host, quint16 port, const QDeadlineTimer &deadline)
{
    const std::vector<Address> addresses = resolve(host, port, deadline);
    QString lastError = QStringLiteral("no address");
    for (const Address &a : addresses) {
        const int fd = ::socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = systemError(errno);
            continue;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&a.storage), a.length) == 0)
            return fd;
        // EINPROGRESS is the normal result on a non-blocking socket: the connection is still being
        // set up.
        if (errno != EINPROGRESS) {
            lastError = systemError(errno);
            ::close(fd);
            continue;
        }
        bool answered = false;
        // No Socket owns fd yet, so it has to be closed by hand when the wait is aborted.
        try {
            answered = waitFor(fd, POLLOUT, deadline, Stage::Open, 0);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (!answered) {
            ::close(fd);
            throw PrintError(Stage::Open, QStringLiteral("%1:%2: the printer did not answer in time").arg(host).arg(port));
        }
        // Becoming writable just says that the attempt is over; SO_ERROR says how it ended, with 0
        // for a connection that stands.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err == 0)
            return fd;
        lastError = systemError(err);
        ::close(fd);
    }
    throw PrintError(Stage::Open, QStringLiteral("%1:%2: %3").arg(host).arg(port).arg(lastError));
}

// One job on a connected socket.
class Exchange
{
public:
    Exchange(int fd, QString host, quint16 port) : m_fd(fd), m_host(std::move(host)), m_port(port) {}

    // Writes all of bytes within the deadline. Throws PrintError(Write) when they do not all go out.
    void write(const QByteArray &bytes, const QDeadlineTimer &deadline)
    {
        // done starts again with each call while m_written goes on counting. If 600 bytes of a
        // 1000-byte job went out, the message works out 600 + 1000 - 600 and says "600 of 1000
        // bytes".
        qint64 done = 0;
        while (done < bytes.size()) {
            if (!waitFor(m_fd, POLLOUT, deadline, Stage::Write, m_written))
                throw PrintError(Stage::Write,
                                 QStringLiteral("%1: the printer took no more data after %2 of %3 bytes")
                                     .arg(where())
                                     .arg(m_written)
                                     .arg(m_written + bytes.size() - done),
                                 m_written);
            // MSG_NOSIGNAL turns a connection the printer has closed into an EPIPE error; without
            // it SIGPIPE would by default end the process.
            const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                const int err = errno;
                throw PrintError(Stage::Write, QStringLiteral("%1: %2").arg(where(), systemError(err)), m_written);
            }
            done += n;
            m_written += n;
        }
    }

    // Reads into answer until it holds a whole status answer, the printer closes or resets its
    // side, or the deadline passes.
    void readStatus(QByteArray &answer, const QDeadlineTimer &deadline)
    {
        // The flags are tested before the wait because a closed side keeps reporting itself
        // readable, and the loop would spin on it until the deadline.
        while (!m_closed && !m_reset && completeStatusFrames(answer) < 3 &&
               waitFor(m_fd, POLLIN, deadline, Stage::Write, m_written))
            receive(&answer);
    }

    // Closes our side and reads until the printer closes its own, resets, or the deadline
    // passes; what arrives goes to answer while it is incomplete.
    void finish(QByteArray *answer, const QDeadlineTimer &deadline)
    {
        ::shutdown(m_fd, SHUT_WR);
        // The half-close tells the printer that the job has ended while leaving us able to read.
        // Even unwanted bytes must be read: the printer's close is seen only after them, and
        // closing a socket with unread data would send a reset.
        while (!m_closed && !m_reset && waitFor(m_fd, POLLIN, deadline, Stage::Write, m_written))
            receive(answer && completeStatusFrames(*answer) < 3 ? answer : nullptr);
    }

    bool closed() const { return m_closed; }
    bool reset() const { return m_reset; }
    qint64 written() const { return m_written; }
    std::optional<quint64> acknowledged() const
    {
        // After a reset the count saved by receive() is used, so the answer is that of the moment
        // the reset was seen.
        return m_reset ? m_acknowledgedAtReset : acknowledgedBytes(m_fd);
    }
    QString where() const { return QStringLiteral("%1:%2").arg(m_host).arg(m_port); }

private:
    // Does one recv() and records what it meant: 0 is the printer's orderly close, data is kept or
    // dropped, and EAGAIN or EINTR changes nothing, so the caller's loop waits again. A reset is
    // recorded rather than thrown, because the job may still have been taken whole.
    void receive(QByteArray *into)
    {
        char buffer[512];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            m_closed = true;
        } else if (n > 0) {
            if (into)
                into->append(buffer, n);
        } else if (errno != EAGAIN && errno != EINTR) {
            // Saved first, since acknowledgedBytes() makes a system call that may overwrite errno.
            const int err = errno;
            m_acknowledgedAtReset = acknowledgedBytes(m_fd);
            if (err != ECONNRESET)
                throw PrintError(Stage::Write, QStringLiteral("%1: %2").arg(where(), systemError(err)), m_written);
            m_reset = true;
        }
    }

    int m_fd;
    QString m_host;
    quint16 m_port;
    // Counts everything sent on this connection, the status query included.
    qint64 m_written = 0;
    bool m_closed = false;
    bool m_reset = false;
    std::optional<quint64> m_acknowledgedAtReset;
};

int connectSocket(const QString &host, quint16 port, const Deadlines &deadlines)
{
    const int fd = connectWithin(host, port, QDeadlineTimer(deadlines.openMs));
    // Turns off Nagle's algorithm, so a short last piece, such as the status query, does not wait
    // for the acknowledgement of earlier data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

Delivery sendToTcp(const QString &host, quint16 port, const QByteArray &data, const Deadlines &deadlines, bool askStatus)
{
    Socket socket(connectSocket(host, port, deadlines));
    Exchange exchange(socket.get(), host, port);
    // The query goes out in the same write as the label, under the same deadline, but d.bytes
    // counts the label alone.
    exchange.write(askStatus ? data + hostStatusQuery() : data, QDeadlineTimer(deadlines.writeMs));

    // The whole job is out. A printer asked for its status answers once it has read the job
    // (the query comes after it). Then the printer finishes before the next job may connect: it
    // closes its side once it has read the job; some printers end with a reset instead.
    Delivery d;
    d.bytes = data.size();
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    if (askStatus)
        exchange.readStatus(answer, QDeadlineTimer(deadlines.confirmMs));
    // A printer that let the status query go unanswered is not going to close soon either.
    const bool silent = askStatus && completeStatusFrames(answer) < 3;
    // Even with a deadline of 0 finish() closes our side and takes in what has already arrived, so
    // an answer that came just too late for readStatus is still used.
    exchange.finish(askStatus ? &answer : nullptr, QDeadlineTimer(silent ? 0 : deadlines.drainMs));
    d.waitedMs = int(waited.elapsed());
    // For a 500-byte label sent with the 3-byte query, 503 acknowledged bytes are cut to 500,
    // while 498 stays 498 and shows that the label is incomplete.
    if (const std::optional<quint64> acknowledged = exchange.acknowledged())
        d.acknowledged = qMin(*acknowledged, quint64(data.size())); // of the label: no query, no FIN

    // Once the printer's side had acknowledged every byte of the label, the job is the
    // printer's (sending it again would print the label twice); a reset with bytes of it still
    // unacknowledged means the label was not printed.
    const bool tookAll = d.acknowledged && *d.acknowledged >= quint64(data.size());
    if (exchange.reset() && !tookAll)
        throw PrintError(Stage::Write,
                         QStringLiteral("%1: the printer dropped the connection before taking the whole job (%2 of %3 bytes "
                                        "acknowledged)")
                             .arg(exchange.where())
                             .arg(d.acknowledged ? QString::number(*d.acknowledged) : QStringLiteral("?"))
                             .arg(data.size()),
                         exchange.written());

    if (askStatus) {
        // Needs the three frames whole: a printer that closed after one or two counts as not
        // having answered.
        d.status = parseHostStatus(answer);
        if (!d.status) {
            d.outcome = Delivery::Outcome::NotConfirmed;
            d.reason = Delivery::Unconfirmed::NoStatusAnswer;
            d.deadlineMs = deadlines.confirmMs;
            d.detail = QStringLiteral("%1: no status answer within %2 ms after the job (%3 bytes received)")
                           .arg(exchange.where())
                           .arg(deadlines.confirmMs)
                           .arg(answer.size());
        } else if (!d.status->ready()) {
            d.outcome = Delivery::Outcome::NotConfirmed;
            d.reason = Delivery::Unconfirmed::NotReady;
            d.detail = QStringLiteral("%1: the printer holds the job: %2").arg(exchange.where(), d.status->describe());
        } else {
            d.detail = QStringLiteral("%1: the printer read the job and answered ready").arg(exchange.where());
        }
        return d;
    }
    // A reset that gets this far came after the whole label was acknowledged; the others were
    // thrown above.
    if (exchange.closed() || exchange.reset()) {
        d.detail = QStringLiteral("%1: the printer took the job and closed").arg(exchange.where());
        return d;
    }
    // The connection is still open. Acknowledgements come from the printer's network stack and do
    // not show that the job was read, so even a full count stays unconfirmed.
    d.outcome = Delivery::Outcome::NotConfirmed;
    d.reason = Delivery::Unconfirmed::NoClose;
    d.deadlineMs = deadlines.drainMs;
    d.detail = QStringLiteral("%1: the printer acknowledged %2 of %3 bytes and did not close within %4 ms")
                   .arg(exchange.where())
                   .arg(d.acknowledged ? QString::number(*d.acknowledged) : QStringLiteral("?"))
                   .arg(data.size())
                   .arg(deadlines.drainMs);
    return d;
}

std::optional<HostStatus> queryTcpStatus(const QString &host, quint16 port, const Deadlines &deadlines)
{
    Socket socket(connectSocket(host, port, deadlines));
    Exchange exchange(socket.get(), host, port);
    exchange.write(hostStatusQuery(), QDeadlineTimer(deadlines.writeMs));
    QByteArray answer;
    exchange.readStatus(answer, QDeadlineTimer(deadlines.confirmMs));
    const bool silent = completeStatusFrames(answer) < 3;
    // As after a job, a silent printer is given no time to close. A reset does not matter here:
    // frames that arrived before it are still parsed.
    exchange.finish(&answer, QDeadlineTimer(silent ? 0 : deadlines.drainMs));
    return parseHostStatus(answer);
}

} // namespace karvo::print
