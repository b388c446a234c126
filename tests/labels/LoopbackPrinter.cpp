/*
 * Listens on a loopback port chosen by the kernel and, in Printing mode, runs a thread that takes
 * connections one after another and stores the bytes of each as a job. The test thread reads
 * copies of the results under m_mutex, and waitForJobs sleeps on m_changed until enough jobs are
 * stored. A pipe carries the stop signal: the destructor writes one byte, joins the thread, then
 * closes the descriptors. In NeverAnswers mode neither thread nor pipe exists.
 */
#include "LoopbackPrinter.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace karvo::test {

LoopbackPrinter::LoopbackPrinter(Mode mode, int holdMs) : m_mode(mode), m_holdMs(holdMs)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so bind picks a free one; getsockname reads it back below.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, mode == Mode::NeverAnswers ? 0 : 16) != 0)
        throw std::runtime_error("cannot listen on the loopback interface");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    if (mode == Mode::NeverAnswers) {
        // Fill the accept queue: from now on the kernel drops new connection requests.
        for (int i = 0; i < 2; ++i) {
            // On Linux a backlog of 0 still lets one connection complete, so two attempts are
            // made; non-blocking sockets keep the second from hanging the constructor.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            m_fillers.push_back(fd);
        }
        ::usleep(50000);
        return;
    }
    if (::pipe2(m_stop, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    m_thread = std::thread([this] { serve(); });
}

LoopbackPrinter::~LoopbackPrinter()
{
    if (m_thread.joinable()) {
        const char c = 'x';
        [[maybe_unused]] const auto n = ::write(m_stop[1], &c, 1);
        m_thread.join();
    }
    for (int fd : m_fillers)
        ::close(fd);
    for (int fd : {m_listen, m_stop[0], m_stop[1]})
        if (fd >= 0)
            ::close(fd);
}

QString LoopbackPrinter::destination() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

std::vector<QByteArray> LoopbackPrinter::jobs() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs;
}

std::vector<LoopbackPrinter::Clock::time_point> LoopbackPrinter::arrivals() const
{
    std::lock_guard lock(m_mutex);
    return m_arrivals;
}

bool LoopbackPrinter::waitForJobs(size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_jobs.size() >= count; });
}

void LoopbackPrinter::serve()
{
    for (;;) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents)
            return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        QByteArray job;
        Clock::time_point last = Clock::now();
        char buffer[4096];
        for (;;) {
            // The stop byte is not read from the pipe, so after it ends this loop the outer poll
            // sees it too and returns. Five seconds of silence also end a job.
            pollfd q[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(q, 2, 5000) <= 0 || q[1].revents)
                break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            job.append(buffer, n);
            last = Clock::now();
        }
        if (m_holdMs > 0)
            ::usleep(unsigned(m_holdMs) * 1000);
        ::close(fd);
        // Stored after the hold and the close, so waitForJobs sees a job only then. Both vectors
        // grow together and share indexes.
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(job);
        m_arrivals.push_back(last);
        m_changed.notify_all();
    }
}

} // namespace karvo::test
