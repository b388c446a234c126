/*
 * Delivers one byte array over a non-blocking TCP socket, where waits on the socket go through
 * waitFor so that a deadline or the abort signal can end them. sendToTcp drives the sequence:
 * connectWithin resolves the host and returns the first descriptor that connects, Socket owns it
 * from then on, and the send and drain loops follow. Each phase starts its own timer when it
 * begins, so time saved in one is not carried into the next. The running byte count goes into
 * write-stage errors, which lets a caller tell a job that never started from a partial one.
 */
#include "platform/print/TcpOutput.h"

#include "platform/print/AbortSignal.h"
#include "platform/print/PrintError.h"

#include <QDeadlineTimer>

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

// Holds its own copy of a socket address, because the list from getaddrinfo is freed before
// connectWithin uses the result. sockaddr_storage is large enough for IPv4 and IPv6 alike, and
// length keeps the size connect needs.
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
    // Asking for stream sockets keeps getaddrinfo from listing the same address once per socket
    // type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &list) == 0) {
        auto out = copyAddresses(list);
        ::freeaddrinfo(list);
        return out;
    }

    struct Lookup
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int status = 0;
        std::vector<Address> addresses;
    };
    // Shared ownership lets this function return on a timeout while the helper thread is still
    // inside getaddrinfo; the last of the two to finish frees the state. For the same reason the
    // lambda captures name and service by value.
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
        // The lock is taken only after the slow lookup, so the waiting caller can still time out.
        // The results are stored before finished is set, and the caller reads them under the same
        // mutex.
        std::lock_guard lock(lookup->mutex);
        lookup->status = status;
        lookup->addresses = std::move(out);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock lock(lookup->mutex);
    // The predicate covers both a spurious wakeup and a lookup that finished before the wait
    // began.
    const bool finished = lookup->done.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime())),
                                                [&] { return lookup->finished; });
    if (!finished)
        throw PrintError(Stage::Open, host + QStringLiteral(": the printer's name did not resolve in time"));
    if (lookup->status != 0)
        throw PrintError(Stage::Open, host + QStringLiteral(": ") + QString::fromLocal8Bit(::gai_strerror(lookup->status)));
    return lookup->addresses;
}

// Closes the descriptor on every way out of sendToTcp, thrown errors included. Copying is disabled
// because two owners would close the same descriptor twice.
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
    const int ready = pollUnlessAborted(p, int(qMax<qint64>(0, deadline.remainingTime())));
    if (ready < 0 && errno == ECANCELED)
        throw PrintError(stage, QStringLiteral("the send to the printer was cancelled"), written);
    if (revents)
        *revents = p.revents;
    return ready > 0;
}

// Returns a connected descriptor that the caller must close. Addresses are tried in order against
// one shared deadline: a refused one moves on to the next, but one that stays silent until the
// deadline ends the whole attempt, as no time is left for the others.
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
        // A non-blocking connect normally reports EINPROGRESS and completes later; any other error
        // is final for this address.
        if (errno != EINPROGRESS) {
            lastError = systemError(errno);
            ::close(fd);
            continue;
        }
        bool answered = false;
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
        // Writability only says that the connection attempt has ended. SO_ERROR tells how: 0 means
        // connected, otherwise it holds the error, such as ECONNREFUSED.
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

} // namespace

void sendToTcp(const QString &host, quint16 port, const QByteArray &data, const Deadlines &deadlines)
{
    Socket socket(connectWithin(host, port, QDeadlineTimer(deadlines.openMs)));
    // Without TCP_NODELAY a short last segment could be held back until earlier data is
    // acknowledged.
    const int one = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    // One deadline covers the whole job, so a printer that accepts data in small portions does not
    // gain extra time with each one.
    const QDeadlineTimer writeDeadline(deadlines.writeMs);
    qint64 written = 0;
    while (written < data.size()) {
        short revents = 0;
        if (!waitFor(socket.get(), POLLOUT, writeDeadline, Stage::Write, written, &revents))
            throw PrintError(Stage::Write,
                             QStringLiteral("%1:%2: the printer took no more data after %3 of %4 bytes")
                                 .arg(host)
                                 .arg(port)
                                 .arg(written)
                                 .arg(data.size()),
                             written);
        // send may take only part of what is offered: if 4096 of 10000 bytes go out, the next
        // round starts at offset 4096 with 5904 left. MSG_NOSIGNAL turns a closed connection into
        // an EPIPE error instead of a SIGPIPE that could end the process.
        const ssize_t n = ::send(socket.get(), data.constData() + written, size_t(data.size() - written), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            // Saved first, since building the message may change errno.
            const int err = errno;
            throw PrintError(Stage::Write, QStringLiteral("%1:%2: %3").arg(host).arg(port).arg(systemError(err)), written);
        }
        written += n;
    }

    // The whole job is out. Let the printer finish before the next job may connect: it closes
    // its side once it has read the job. A reset instead means it dropped the connection with
    // the job unread (the job sat in its socket buffer): the label was not printed.
    ::shutdown(socket.get(), SHUT_WR);
    const QDeadlineTimer drainDeadline(deadlines.drainMs);
    char buffer[512];
    // Whatever the printer sends back is discarded; only the end of the stream or an error
    // matters. Running out of drain time ends the loop without an error, whereas a cancellation
    // still throws, with written equal to the full job size.
    while (waitFor(socket.get(), POLLIN, drainDeadline, Stage::Write, written)) {
        const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            const int err = errno;
            throw PrintError(Stage::Write,
                             QStringLiteral("%1:%2: the printer dropped the connection without taking the job (%3)")
                                 .arg(host)
                                 .arg(port)
                                 .arg(systemError(err)),
                             written);
        }
    }
}

} // namespace karvo::print
