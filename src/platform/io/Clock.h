#pragma once

// The local clock and the workstation's identity, behind seams that tests replace.

#include <QDateTime>
#include <QString>

namespace karvo::io {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The installed clock (the system clock unless a test installed another).
    static Clock &current();
    static void install(Clock *clock); // not owned; nullptr restores the system clock
};

// A clock that stands still until told to move.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime t) : m_now(std::move(t)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

// What the workstation tells about itself: environment variables and the computer name.
class HostEnvironment
{
public:
    virtual ~HostEnvironment() = default;
    virtual QString variable(const QString &name) const = 0;
    virtual QString computerName() const = 0;

    static HostEnvironment &current();
    static void install(HostEnvironment *env); // not owned; nullptr restores the real one
};

} // namespace karvo::io
