/*
 * Collects retry timers as they start and fires them on demand, so tests need not wait.
 */
#include "support/ManualRetryClock.h"

#include <utility>

namespace karvo::test {

ManualRetryClock::ManualRetryClock()
{
    install(this);
}

ManualRetryClock::~ManualRetryClock()
{
    // Ends only if stop() comes back through stopped(), which removes the timer, so this clock
    // must still be installed here.
    while (!m_pending.isEmpty())
        m_pending.first()->stop();
    if (installed() == this)
        install(nullptr);
}

void ManualRetryClock::started(karvo::io::RetryTimer &timer, int ms)
{
    m_waits << ms;
    m_pending << &timer;
}

void ManualRetryClock::stopped(karvo::io::RetryTimer &timer)
{
    m_pending.removeAll(&timer);
}

int ManualRetryClock::passAll()
{
    const QList<karvo::io::RetryTimer *> due = std::exchange(m_pending, {});
    for (karvo::io::RetryTimer *timer : due)
        timer->pass();
    return int(due.size());
}

} // namespace karvo::test
