/*
 * Picks the user's own working folders from the XDG variables, falling back when one is unset or
 * relative, and creates the chosen folder when asked for it.
 */
#include "platform/io/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace karvo::io {

namespace {

// The mode is set again on a folder that already exists; the path is returned even when creating
// it failed.
QString made(const QString &path)
{
    if (QDir().mkpath(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir::cleanPath(path);
}

} // namespace

QString cacheFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return made(base + QStringLiteral("/karvo"));
}

QString runtimeFolder()
{
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!base.isEmpty() && QDir::isAbsolutePath(base) && QFileInfo(base).isDir() && QFileInfo(base).isWritable())
        return made(base + QStringLiteral("/karvo"));
    return cacheFolder();
}

} // namespace karvo::io
