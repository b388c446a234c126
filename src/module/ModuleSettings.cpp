#include "module/ModuleSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <dlfcn.h>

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

namespace {

bool hasSounds(const QString &dir)
{
    return QFileInfo::exists(dir + QStringLiteral("/ok.wav")) && QFileInfo::exists(dir + QStringLiteral("/erro.wav"));
}

// The folder this code was loaded from (the module's library, or the program it is linked into).
QString ownFolder()
{
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void *>(&hasSounds), &self) || !self.dli_fname)
        return {};
    // A program started through a link (/usr/bin/karvo-host) is in the folder the link points to.
    const QFileInfo file(QString::fromLocal8Bit(self.dli_fname));
    const QString real = file.canonicalFilePath();
    return real.isEmpty() ? file.absolutePath() : QFileInfo(real).absolutePath();
}

} // namespace

QString soundFolder()
{
    const QString fromEnv = qEnvironmentVariable("KARVO_SOUND_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString configured = moduleSettings().value(QStringLiteral("sounds/folder")).toString().trimmed();
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    // Installed, the module lives in lib/karvo and its sounds in share/karvo/sounds of the same
    // prefix, wherever the prefix is; then where this build meant to install them.
    const QString own = ownFolder();
    if (!own.isEmpty()) {
        const QString installed = QDir::cleanPath(own + QStringLiteral("/" KARVO_SOUNDS_FROM_MODULE));
        if (hasSounds(installed))
            return installed;
    }
    if (hasSounds(QStringLiteral(KARVO_SOUND_INSTALL_DIR)))
        return QStringLiteral(KARVO_SOUND_INSTALL_DIR);
    return QStringLiteral(KARVO_SOUND_BUILD_DIR);
}

QString soundFile(const QString &key, const QString &defaultName)
{
    const QString configured = moduleSettings().value(QStringLiteral("sounds/") + key).toString().trimmed();
    if (configured.isEmpty())
        return soundFolder() + QLatin1Char('/') + defaultName;
    if (QFileInfo(configured).isAbsolute())
        return QDir::cleanPath(configured);
    return soundFolder() + QLatin1Char('/') + configured;
}

int scaleSilenceLimitMs()
{
    return intSetting(moduleSettings(), "KARVO_SCALE_NO_READING_MS", QStringLiteral("scale/no_reading_limit_ms"), 3000, 200);
}

} // namespace ModuleSettings
