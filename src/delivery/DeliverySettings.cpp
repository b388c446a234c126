/*
 * Reads the delivery timings from the environment and the system-wide INI file, and keeps the
 * struct's defaults for values that are missing or below 1.
 */
#include "delivery/DeliverySettings.h"

#include <QSettings>

namespace karvo::delivery {

namespace {

// An integer in the environment ends the search even when it is below 1: 0 gives the default,
// without a look at the file.
int setting(const QSettings &settings, const char *env, const char *key, int def)
{
    bool ok = false;
    int value = qEnvironmentVariableIntValue(env, &ok);
    if (!ok)
        value = settings.value(QString::fromLatin1(key)).toString().trimmed().toInt(&ok);
    return ok && value >= 1 ? value : def;
}

} // namespace

DeliverySettings DeliverySettings::fromEnvironment()
{
    const QSettings s(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("karvo"), QStringLiteral("pesagemdif"));
    DeliverySettings d;
    d.firstRetrySeconds = setting(s, "KARVO_DELIVERY_RETRY_FIRST", "delivery/retry_first", d.firstRetrySeconds);
    d.maxRetrySeconds = setting(s, "KARVO_DELIVERY_RETRY_MAX", "delivery/retry_max", d.maxRetrySeconds);
    // With a first wait of 1200 and the default maximum of 900, the maximum becomes 1200.
    if (d.maxRetrySeconds < d.firstRetrySeconds)
        d.maxRetrySeconds = d.firstRetrySeconds;
    d.scanSeconds = setting(s, "KARVO_DELIVERY_SCAN", "delivery/scan", d.scanSeconds);
    return d;
}

} // namespace karvo::delivery
