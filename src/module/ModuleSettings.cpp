#include "module/ModuleSettings.h"

#include <QSettings>

namespace ModuleSettings {

QString rolePassword()
{
    const QString fromEnv = qEnvironmentVariable("KARVO_ROLE_PASSWORD");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QSettings settings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("karvo"), QStringLiteral("pesagemdif"));
    return settings.value(QStringLiteral("database/role_password")).toString();
}

} // namespace ModuleSettings
