#pragma once

// The hourglass cursor for the rest of a scope; the previous cursor comes back also when the
// scope is left by an exception.

#include <QApplication>

namespace karvo::forms {

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace karvo::forms
