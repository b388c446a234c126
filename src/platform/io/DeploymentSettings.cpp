/*
 * Reads the settings file once, at the first lookup that needs it, and answers later lookups from
 * memory. File lookups and problem() take g_mutex and then go through loaded(), which refuses an
 * unsuitable file, parses an accepted one and keeps the outcome in g_loaded. In value() and
 * secret() a non-empty environment variable wins before the file is consulted. A changed file is
 * noticed only after reload() has dropped the kept state.
 */
#include "platform/io/DeploymentSettings.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <cstdio>

#include <sys/stat.h>

namespace karvo::io::settings {

namespace {

struct Loaded
{
    bool done = false;
    QString path;
    QHash<QString, QString> values; // "group/key" -> value
    // Holds back only what secret() returns; fileValue() still answers from such a file.
    bool othersMayRead = false;
    QString problem;
    bool secretWarned = false;
};

QMutex g_mutex;
Loaded g_loaded;

void warn(const QString &text)
{
    std::fprintf(stderr, "karvo: %s\n", qUtf8Printable(text));
}

// Only the first '=' splits a line, and a later duplicate of a key replaces the earlier one: under
// [a], the line b = "c=d" is kept as a/b with the value c=d.
QHash<QString, QString> parse(const QByteArray &content)
{
    QHash<QString, QString> values;
    QString group;
    for (const QByteArray &raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips a line without '=' as well as one with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        values.insert(group.isEmpty() ? key : group + QLatin1Char('/') + key, value);
    }
    return values;
}

// The caller must hold g_mutex, since g_loaded is filled here without locking.
Loaded &loaded()
{
    if (g_loaded.done)
        return g_loaded;
    g_loaded = Loaded{};
    // Set before the checks, so a missing or refused file is remembered too and its warning is not
    // repeated at each lookup.
    g_loaded.done = true;
    g_loaded.path = filePath();
    const QByteArray native = QFile::encodeName(g_loaded.path);
    struct stat st{};
    if (::stat(native.constData(), &st) != 0)
        return g_loaded; // no settings file: every setting keeps its default
    if (!S_ISREG(st.st_mode)) {
        g_loaded.problem = QStringLiteral("%1 is not a regular file: it is not read").arg(g_loaded.path);
        warn(g_loaded.problem);
        return g_loaded;
    }
    // Only the write bit for others counts: mode 0666 is refused, 0664 is read.
    if (st.st_mode & S_IWOTH) {
        g_loaded.problem = QStringLiteral("%1 can be changed by every user of this computer: it is not read; "
                                          "chmod o-w %1")
                               .arg(g_loaded.path);
        warn(g_loaded.problem);
        return g_loaded;
    }
    QFile file(g_loaded.path);
    if (!file.open(QIODevice::ReadOnly)) {
        g_loaded.problem = QStringLiteral("%1 cannot be read (%2)").arg(g_loaded.path, file.errorString());
        warn(g_loaded.problem);
        return g_loaded;
    }
    g_loaded.values = parse(file.readAll());
    g_loaded.othersMayRead = (st.st_mode & S_IROTH) != 0;
    return g_loaded;
}

} // namespace

QString filePath()
{
    const QString override = qEnvironmentVariable("KARVO_SETTINGS_FILE");
    return override.isEmpty() ? QStringLiteral("/etc/xdg/karvo/pesagemdif.conf") : override;
}

QString fileValue(const QString &key)
{
    QMutexLocker lock(&g_mutex);
    return loaded().values.value(key);
}

QString value(const char *env, const QString &key)
{
    const QString fromEnv = qEnvironmentVariable(env);
    return fromEnv.isEmpty() ? fileValue(key) : fromEnv;
}

QString secret(const char *env, const QString &key)
{
    const QString fromEnv = qEnvironmentVariable(env);
    if (!fromEnv.isEmpty())
        return fromEnv;
    // Goes to loaded() directly because fileValue() would lock g_mutex a second time, and QMutex
    // is not recursive.
    QMutexLocker lock(&g_mutex);
    Loaded &l = loaded();
    const QString v = l.values.value(key);
    // With mode 0644 a non-empty secret is held back, with 0640 it is returned; a missing one
    // comes back empty without a complaint.
    if (v.isEmpty() || !l.othersMayRead)
        return v;
    // As libpq does with a ~/.pgpass that others may read: the secret is not used.
    const QString text = QStringLiteral("%1 can be read by every user of this computer and holds the application secret "
                                        "(%2): the secret is not used; chmod 640 %1 and give it to root and the "
                                        "operators' group (chgrp)")
                             .arg(l.path, key);
    if (!l.secretWarned) {
        l.secretWarned = true;
        warn(text);
    }
    l.problem = text;
    return QString();
}

QString problem()
{
    QMutexLocker lock(&g_mutex);
    return loaded().problem;
}

void reload()
{
    QMutexLocker lock(&g_mutex);
    g_loaded = Loaded{};
}

} // namespace karvo::io::settings
