#pragma once

// The wait before trying again (a device or the database opened again after it dropped). It
// runs on a timer of its thread unless a RetryClock is installed, which then decides when each
// wait has passed, so that back-offs are tested without being waited out.

#include <QObject>
#include <QTimer>

namespace karvo::io {

class RetryTimer;

class RetryClock
{
public:
    virtual ~RetryClock() = default;
    // A wait of ms started; it passes when the clock calls timer.pass().
    virtual void started(RetryTimer &timer, int ms) = 0;
    // The wait ended without passing: stopped, started again, or its timer is gone.
    virtual void stopped(RetryTimer &timer) = 0;

    static RetryClock *installed();         // nullptr: the threads' timers
    static void install(RetryClock *clock); // not owned
};

class RetryTimer : public QObject
{
    Q_OBJECT
public:
    explicit RetryTimer(QObject *parent = nullptr);
    ~RetryTimer() override;

    // Starts the wait, or starts it again from now.
    void start(int ms);
    void stop();
    bool isActive() const { return m_clock || m_timer.isActive(); }

    // For the clock that holds the wait: it has passed.
    void pass();

signals:
    void timeout();

private:
    QTimer m_timer;
    RetryClock *m_clock = nullptr; // the clock that holds the running wait
};

} // namespace karvo::io
