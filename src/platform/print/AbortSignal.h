#pragma once

// Ends sends that are waiting on a printer from another thread. A label run installs its
// signal for its own thread; every wait of a send on that thread (connecting, writing, the
// printer's close) also watches the signal and ends at once with PrintError when it fires.
// Fired once, a signal stays fired.

#include <memory>

struct pollfd;

namespace karvo::print {

class AbortSignal
{
public:
    AbortSignal();
    ~AbortSignal();
    AbortSignal(const AbortSignal &) = delete;
    AbortSignal &operator=(const AbortSignal &) = delete;

    void fire();
    bool fired() const;
    // Readable once fired, for poll().
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// The signal the calling thread's sends watch (nullptr: none).
AbortSignal *currentAbortSignal();

// poll() on one descriptor that also ends when the calling thread's abort signal fires: then
// it returns -1 with errno ECANCELED. Otherwise as poll() (EINTR is retried).
int pollUnlessAborted(::pollfd &p, int timeoutMs);

// Installs signal for the calling thread while it lives.
class WatchAbortSignal
{
public:
    explicit WatchAbortSignal(std::shared_ptr<AbortSignal> signal);
    ~WatchAbortSignal();
    WatchAbortSignal(const WatchAbortSignal &) = delete;
    WatchAbortSignal &operator=(const WatchAbortSignal &) = delete;

private:
    std::shared_ptr<AbortSignal> m_signal;
    AbortSignal *m_previous;
};

} // namespace karvo::print
