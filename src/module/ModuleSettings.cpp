/*
 * Resolves the module's deployment settings from environment variables and the settings file. The
 * text settings are looked up by the shared settings code, while the numeric limits go through a
 * local helper that also applies a minimum and a default. Nothing is cached here, so each call
 * looks the values up again.
 */
#include "module/ModuleSettings.h"

#include "platform/io/DeploymentSettings.h"

namespace ModuleSettings {

namespace {

namespace settings = karvo::io::settings;

// An environment variable, else the settings file's key, else def; below minimum keeps def.
int intSetting(const char *env, const QString &key, int def, int minimum)
{
    bool ok = false;
    int value = qEnvironmentVariableIntValue(env, &ok);
    // The file is consulted when the variable is unset or is not an integer. A variable that
    // parses but is below minimum does not fall back to the file: with minimum 2, a variable of 1
    // and a file value of 10, the result is def.
    if (!ok)
        value = settings::fileValue(key).trimmed().toInt(&ok);
    return ok && value >= minimum ? value : def;
}

} // namespace

QString rolePassword()
{
    return settings::secret("KARVO_ROLE_PASSWORD", QStringLiteral("database/role_password"));
}

QString conninfo()
{
    return settings::value("KARVO_CONNINFO", QStringLiteral("database/conninfo"));
}

QString secretHint()
{
    QString hint = QStringLiteral("the application secret is read from KARVO_ROLE_PASSWORD, else from role_password in "
                                  "[database] of %1")
                       .arg(settings::filePath());
    // Adds what the settings code reports as wrong, if anything; the hint names where the secret
    // is looked up without reading it.
    if (const QString problem = settings::problem(); !problem.isEmpty())
        hint += QStringLiteral(" (%1)").arg(problem);
    return hint;
}

karvo::db::ConnectionLimits connectionLimits()
{
    // Starts from the struct's own defaults and passes each one back as def, so a missing or
    // rejected setting leaves its field unchanged.
    karvo::db::ConnectionLimits l;
    l.connectTimeoutSeconds = intSetting("KARVO_DB_CONNECT_TIMEOUT", QStringLiteral("database/connect_timeout"),
                                         l.connectTimeoutSeconds, 2);
    // A minimum of 0 lets an explicit zero through, while a negative number keeps the default.
    l.statementTimeoutMs = intSetting("KARVO_DB_STATEMENT_TIMEOUT", QStringLiteral("database/statement_timeout"),
                                      l.statementTimeoutMs, 0);
    l.lockTimeoutMs = intSetting("KARVO_DB_LOCK_TIMEOUT", QStringLiteral("database/lock_timeout"), l.lockTimeoutMs, 0);
    l.keepaliveIdleSeconds = intSetting("KARVO_DB_KEEPALIVE_IDLE", QStringLiteral("database/keepalive_idle"),
                                        l.keepaliveIdleSeconds, 1);
    l.keepaliveIntervalSeconds = intSetting("KARVO_DB_KEEPALIVE_INTERVAL", QStringLiteral("database/keepalive_interval"),
                                            l.keepaliveIntervalSeconds, 1);
    l.keepaliveCount = intSetting("KARVO_DB_KEEPALIVE_COUNT", QStringLiteral("database/keepalive_count"),
                                  l.keepaliveCount, 1);
    l.answerGraceMs = intSetting("KARVO_DB_ANSWER_GRACE", QStringLiteral("database/answer_grace"), l.answerGraceMs, 0);
    l.preparedStatements = intSetting("KARVO_DB_PREPARED", QStringLiteral("database/prepared_statements"),
                                      l.preparedStatements, 0);
    return l;
}

} // namespace ModuleSettings
