#include "module/ModuleSettings.h"

#include <QSettings>

namespace ModuleSettings {

namespace {

QSettings moduleSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("karvo"), QStringLiteral("pesagemdif"));
}

// An environment variable, else the settings file's key, else def; below minimum keeps def.
int intSetting(const QSettings &settings, const char *env, const QString &key, int def, int minimum)
{
    bool ok = false;
    int value = qEnvironmentVariableIntValue(env, &ok);
    if (!ok)
        value = settings.value(key).toString().trimmed().toInt(&ok);
    return ok && value >= minimum ? value : def;
}

} // namespace

QString rolePassword()
{
    const QString fromEnv = qEnvironmentVariable("KARVO_ROLE_PASSWORD");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return moduleSettings().value(QStringLiteral("database/role_password")).toString();
}

karvo::db::ConnectionLimits connectionLimits()
{
    const QSettings s = moduleSettings();
    karvo::db::ConnectionLimits l;
    l.connectTimeoutSeconds = intSetting(s, "KARVO_DB_CONNECT_TIMEOUT", QStringLiteral("database/connect_timeout"),
                                         l.connectTimeoutSeconds, 2);
    l.statementTimeoutMs = intSetting(s, "KARVO_DB_STATEMENT_TIMEOUT", QStringLiteral("database/statement_timeout"),
                                      l.statementTimeoutMs, 0);
    l.lockTimeoutMs = intSetting(s, "KARVO_DB_LOCK_TIMEOUT", QStringLiteral("database/lock_timeout"), l.lockTimeoutMs, 0);
    l.keepaliveIdleSeconds = intSetting(s, "KARVO_DB_KEEPALIVE_IDLE", QStringLiteral("database/keepalive_idle"),
                                        l.keepaliveIdleSeconds, 1);
    l.keepaliveIntervalSeconds = intSetting(s, "KARVO_DB_KEEPALIVE_INTERVAL", QStringLiteral("database/keepalive_interval"),
                                            l.keepaliveIntervalSeconds, 1);
    l.keepaliveCount = intSetting(s, "KARVO_DB_KEEPALIVE_COUNT", QStringLiteral("database/keepalive_count"),
                                  l.keepaliveCount, 1);
    l.answerGraceMs = intSetting(s, "KARVO_DB_ANSWER_GRACE", QStringLiteral("database/answer_grace"), l.answerGraceMs, 0);
    l.preparedStatements = intSetting(s, "KARVO_DB_PREPARED", QStringLiteral("database/prepared_statements"),
                                      l.preparedStatements, 0);
    return l;
}

} // namespace ModuleSettings
