#pragma once

#include <functional>

namespace karvo::ui {

// Runs the thread's event loop until done() holds or timeoutMs have passed; true when done()
// held. Between events the thread sleeps (it wakes at least every 10 ms to look at done()),
// so a wait costs no processor time, unlike processEvents(flags, ms), which returns at once
// when nothing is pending and turns a waiting loop into a busy one.
bool processEventsUntil(const std::function<bool()> &done, int timeoutMs);

} // namespace karvo::ui
