#include "platform/io/Clock.h"

#include "platform/io/DeploymentSettings.h"

#include <QHostInfo>
#include <QtGlobal>

namespace karvo::io {

namespace {

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class RealEnvironment final : public HostEnvironment
{
public:
    QString variable(const QString &name) const override
    {
        const QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
        // A desktop session started from the menu has no ClientName of its own: the
        // workstation's settings file may name it.
        if (value.isEmpty() && name == QLatin1String("ClientName"))
            return settings::fileValue(QStringLiteral("workstation/client_name"));
        return value;
    }
    QString computerName() const override { return QHostInfo::localHostName(); }
};

// Neither pointer owns its object: an installed one must stay alive until another, or nullptr,
// takes its place.
Clock *g_clock = nullptr;
HostEnvironment *g_env = nullptr;

} // namespace

Clock &Clock::current()
{
    static SystemClock system;
    return g_clock ? *g_clock : system;
}

void Clock::install(Clock *clock)
{
    g_clock = clock;
}

HostEnvironment &HostEnvironment::current()
{
    static RealEnvironment real;
    return g_env ? *g_env : real;
}

void HostEnvironment::install(HostEnvironment *env)
{
    g_env = env;
}

} // namespace karvo::io
