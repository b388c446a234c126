#include "platform/io/SoundFolder.h"

#include "platform/io/DeploymentSettings.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace karvo::io::sounds {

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

QString folder()
{
    const QString fromEnv = qEnvironmentVariable("KARVO_SOUND_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString configured = settings::fileValue(QStringLiteral("sounds/folder")).trimmed();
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

QString file(const QString &key, const QString &defaultName)
{
    const QString configured = settings::fileValue(QStringLiteral("sounds/") + key).trimmed();
    if (configured.isEmpty())
        return folder() + QLatin1Char('/') + defaultName;
    if (QFileInfo(configured).isAbsolute())
        return QDir::cleanPath(configured);
    return folder() + QLatin1Char('/') + configured;
}

} // namespace karvo::io::sounds
