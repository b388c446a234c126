#include "forms/ModuleSounds.h"

#include "platform/io/SoundFolder.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <dlfcn.h>

namespace karvo::forms {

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

} // namespace

SoundSink *SoundSink::installed()
{
    return g_sink;
}

void SoundSink::install(SoundSink *sink)
{
    g_sink = sink;
}

ModuleSounds::ModuleSounds(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ModuleSounds"));
}

ModuleSounds &ModuleSounds::of(QObject *owner)
{
    auto *sounds =
        owner->findChild<ModuleSounds *>(QStringLiteral("ModuleSounds"), Qt::FindDirectChildrenOnly);
    if (!sounds) {
        keepMultimediaLoaded();
        sounds = new ModuleSounds(owner);
        // Loaded now, so that the first sound plays without waiting for its file.
        sounds->effect(Sound::Ok);
        sounds->effect(Sound::Error);
    }
    return *sounds;
}

QString ModuleSounds::folder()
{
    return karvo::io::sounds::folder();
}

QString ModuleSounds::filePath(Sound sound)
{
    return sound == Sound::Ok ? karvo::io::sounds::file(QStringLiteral("ok_file"), QStringLiteral("ok.wav"))
                              : karvo::io::sounds::file(QStringLiteral("error_file"), QStringLiteral("erro.wav"));
}

QSoundEffect *ModuleSounds::effect(Sound sound)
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

ModuleSounds::Route ModuleSounds::play(Sound sound)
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

} // namespace karvo::forms
