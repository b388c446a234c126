/*
 * Runs one wait at a time, on the installed RetryClock or else on the object's own QTimer; a wait
 * that passes emits timeout() either way.
 */
#include "platform/io/RetryTimer.h"

#include <utility>

namespace karvo::io {

namespace {

RetryClock *g_retryClock = nullptr;

} // namespace

RetryClock *RetryClock::installed()
{
    return g_retryClock;
}

void RetryClock::install(RetryClock *clock)
{
    g_retryClock = clock;
}

RetryTimer::RetryTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RetryTimer::timeout);
}

RetryTimer::~RetryTimer()
{
    stop();
}

void RetryTimer::start(int ms)
{
    stop();
    if (RetryClock *clock = RetryClock::installed()) {
        m_clock = clock;
        clock->started(*this, ms);
    } else {
        m_timer.start(ms);
    }
}

void RetryTimer::stop()
{
    m_timer.stop();
    // Cleared before the call, so the timer already reads as inactive inside stopped().
    if (RetryClock *clock = std::exchange(m_clock, nullptr))
        clock->stopped(*this);
}

void RetryTimer::pass()
{
    if (!m_clock)
        return;
    // Cleared before the signal, so a slot may call start() without stopped() being reported for
    // the wait that just passed.
    m_clock = nullptr;
    emit timeout();
}

} // namespace karvo::io
