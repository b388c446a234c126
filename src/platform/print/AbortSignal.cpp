/*
 * Turns an eventfd into a stop signal that poll() can watch beside a printer's descriptor. A
 * thread-local pointer, set and restored by scope objects, selects the signal a thread's waits
 * watch, so firing it from another thread wakes them.
 */
#include "platform/print/AbortSignal.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace karvo::print {

namespace {
thread_local AbortSignal *t_current = nullptr;
} // namespace

AbortSignal::AbortSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_fd < 0)
        throw std::runtime_error("eventfd failed");
}

AbortSignal::~AbortSignal()
{
    ::close(m_fd);
}

void AbortSignal::fire()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_fd, &one, sizeof one); // never read: stays readable
}

bool AbortSignal::fired() const
{
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int pollUnlessAborted(pollfd &p, int timeoutMs)
{
    for (;;) {
        AbortSignal *signal = t_current;
        pollfd fds[2] = {p, {signal ? signal->fd() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, signal ? 2 : 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // Looked at before the descriptor's own result, so the abort wins when both are ready;
        // callers tell it from a failed poll() by ECANCELED.
        if (signal && (fds[1].revents & POLLIN)) {
            errno = ECANCELED;
            return -1;
        }
        p.revents = fds[0].revents;
        return ready;
    }
}

AbortSignal *currentAbortSignal()
{
    return t_current;
}

// Shared ownership keeps the signal alive behind the raw thread pointer. Nested scopes must end in
// reverse order on the thread that made them.
WatchAbortSignal::WatchAbortSignal(std::shared_ptr<AbortSignal> signal) : m_signal(std::move(signal)), m_previous(t_current)
{
    t_current = m_signal.get();
}

WatchAbortSignal::~WatchAbortSignal()
{
    t_current = m_previous;
}

} // namespace karvo::print
