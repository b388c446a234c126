#pragma once

// Retry waits that pass only when the test says so: installed while it lives.

#include "platform/io/RetryTimer.h"

#include <QList>

namespace karvo::test {

class ManualRetryClock final : public karvo::io::RetryClock
{
public:
    ManualRetryClock();
    ~ManualRetryClock() override;
    ManualRetryClock(const ManualRetryClock &) = delete;
    ManualRetryClock &operator=(const ManualRetryClock &) = delete;

    void started(karvo::io::RetryTimer &timer, int ms) override;
    void stopped(karvo::io::RetryTimer &timer) override;

    // Every wait started since the clock was installed, in order (ms).
    const QList<int> &waits() const { return m_waits; }
    int pending() const { return int(m_pending.size()); }
    // Lets the waits pending now pass, oldest first; a wait started meanwhile stays pending.
    // Returns how many passed.
    int passAll();

private:
    QList<int> m_waits;
    QList<karvo::io::RetryTimer *> m_pending;
};

} // namespace karvo::test
