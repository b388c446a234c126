#pragma once

// The process-wide print lock. Runs that print straight to a port hold it for their whole run,
// so the label texts of two runs never interleave on a printer. Places are taken in request
// order when a run is requested and the lock is granted in that order, so labels come out in
// the order they were asked for. The lock lives on a cache line of its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

class alignas(128) TFixCriticalSection
{
public:
    // A place in line; every place must later be acquired and released, or cancelled.
    std::uint64_t Reserva();
    // Waits until it is this place's turn; false (and the place is given up) when desiste
    // became true first. Acorda makes waiters look at their desiste flag again.
    bool Acquire(std::uint64_t lugar, const std::atomic<bool> &desiste);
    void Acorda();
    void Release();
    // A reserved place that will never be used (its run could not start).
    void Cancela(std::uint64_t lugar);

private:
    void avanca(); // with m_mutex held

    std::mutex m_mutex;
    std::condition_variable m_vez;
    std::uint64_t m_proximo = 0;
    std::uint64_t m_atendendo = 0;
    std::set<std::uint64_t> m_cancelados;
};

extern TFixCriticalSection SecaoImpressao;
