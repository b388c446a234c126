/*
 * Holds the process-wide default deadlines behind a mutex; callers get a copy, so later changes
 * leave running sends untouched.
 */
#include "platform/print/Deadlines.h"

#include <mutex>

namespace karvo::print {

namespace {
std::mutex g_mutex;
Deadlines g_standard;
} // namespace

Deadlines Deadlines::standard()
{
    std::lock_guard lock(g_mutex);
    return g_standard;
}

void Deadlines::setStandard(const Deadlines &d)
{
    std::lock_guard lock(g_mutex);
    g_standard = d;
}

} // namespace karvo::print
