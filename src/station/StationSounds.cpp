#include "station/StationSounds.h"

#include "platform/io/DeploymentSettings.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <dlfcn.h>

namespace karvo::station {

namespace {

SoundSink *g_sink = nullptr;

// Qt Multimedia ties its clean-up to the application object, which outlives this module: were
// the library unloaded with the module, the application's end would call into unmapped code.
// Once the station has used it, it stays loaded for the rest of the process.
void keepMultimediaLoaded()
{
    static const bool kept = [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void *>(&QMediaDevices::defaultAudioOutput), &info) || !info.dli_fname)
            return false;
        return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    (void)kept;
}

bool hasBothSounds(const QString &dir)
{
    return QFileInfo::exists(dir + QStringLiteral("/ok.wav")) &&
           QFileInfo::exists(dir + QStringLiteral("/erro.wav"));
}

} // namespace

SoundSink *SoundSink::installed()
{
    return g_sink;
}

void SoundSink::install(SoundSink *sink)
{
    g_sink = sink;
}

StationSounds::StationSounds(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("StationSounds"));
}

StationSounds &StationSounds::of(QObject *owner)
{
    auto *sounds =
        owner->findChild<StationSounds *>(QStringLiteral("StationSounds"), Qt::FindDirectChildrenOnly);
    if (!sounds) {
        keepMultimediaLoaded();
        sounds = new StationSounds(owner);
        // Loaded now, so that the first sound plays without waiting for its file.
        sounds->effect(Sound::Ok);
        sounds->effect(Sound::Error);
    }
    return *sounds;
}

QString StationSounds::folder()
{
    const QString fromEnv = qEnvironmentVariable("KARVO_SOUND_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString configured = karvo::io::settings::fileValue(QStringLiteral("sounds/folder"));
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    // Installed: next to the module's library (an installation moved to another prefix), then
    // where the build meant to install them; else the build tree.
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&hasBothSounds), &self) && self.dli_fname) {
        const QString besideModule = QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath() +
                                                     QStringLiteral("/../share/karvo/sounds"));
        if (hasBothSounds(besideModule))
            return besideModule;
    }
    const QString installed = QStringLiteral(KARVO_SOUND_INSTALL_DIR);
    if (hasBothSounds(installed))
        return installed;
    return QStringLiteral(KARVO_SOUND_BUILD_DIR);
}

QString StationSounds::fileName(Sound sound)
{
    return sound == Sound::Ok ? QStringLiteral("ok.wav") : QStringLiteral("erro.wav");
}

QSoundEffect *StationSounds::effect(Sound sound)
{
    QSoundEffect *&e = sound == Sound::Ok ? m_ok : m_erro;
    const QUrl source = QUrl::fromLocalFile(filePath(sound));
    if (!e) {
        e = new QSoundEffect(QMediaDevices::defaultAudioOutput(), this);
        e->setObjectName(sound == Sound::Ok ? QStringLiteral("PlayerOK") : QStringLiteral("PlayerErro"));
    }
    if (e->source() != source) // the folder setting may change while the station runs
        e->setSource(source);
    return e;
}

StationSounds::Route StationSounds::play(Sound sound)
{
    if (SoundSink *sink = SoundSink::installed()) {
        sink->play(sound);
        return Route::Sink;
    }
    try {
        if (!QMediaDevices::audioOutputs().isEmpty() && QFileInfo::exists(filePath(sound))) {
            QSoundEffect *e = effect(sound);
            if (e->status() != QSoundEffect::Error) {
                if (e->audioDevice() != QMediaDevices::defaultAudioOutput())
                    e->setAudioDevice(QMediaDevices::defaultAudioOutput());
                e->play();
                return Route::AudioOutput;
            }
        }
    } catch (...) {
        // a sound never stops the weighing
    }
    QApplication::beep();
    return Route::Bell;
}

} // namespace karvo::station
