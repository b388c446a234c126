#pragma once

// How the module tells its host how an entry point ended. The entry points return nothing
// and let no exception out, so each one leaves its outcome on the running application
// object, where a host reads it right after the call (karvo-host maps it to its exit code).
// Both sides may carry their own copy of this header: only the property names are shared.

#include <QCoreApplication>
#include <QString>
#include <QVariant>

namespace karvo::module_status {

// The text of the failure of the last entry point called; empty when it succeeded.
inline constexpr char kFailureProperty[] = "_karvo_module_failure";
// True once LibExit could not end a thread the module started: the library then keeps itself
// loaded (unloading it would pull code from under that thread) and the host should exit soon.
inline constexpr char kPinnedProperty[] = "_karvo_module_pinned";

inline void setFailure(const QString &text)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(kFailureProperty, text);
}

inline QString failure()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app ? app->property(kFailureProperty).toString() : QString();
}

inline void setPinned(bool pinned)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(kPinnedProperty, pinned);
}

inline bool pinned()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->property(kPinnedProperty).toBool();
}

} // namespace karvo::module_status
