/*
 * Keeps a thread's events flowing while it waits for a condition those events may bring about.
 */
#include "platform/ui/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace karvo::ui {

bool processEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Its timeouts wake WaitForMoreEvents, which could otherwise sleep past the deadline.
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace karvo::ui
