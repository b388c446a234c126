#pragma once

// The station's two sounds: a short confirmation when a weighing is recorded and an error
// sound when a step fails. They play through the workstation's audio output; the system bell
// answers only when there is no audio output or the sound file is missing.
//
// The files are "ok.wav" and "erro.wav" in the sound folder: the folder of the environment
// variable KARVO_SOUND_DIR, else the key sounds/folder of the module settings file
// (/etc/xdg/karvo/pesagemdif.ini), else the sounds shipped with the module (installed beside the
// module's library or at the configured prefix, or in the build tree when running from it).

#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QSoundEffect;
QT_END_NAMESPACE

namespace karvo::station {

enum class Sound
{
    Ok,
    Error
};

// Takes the sounds instead of the audio output: tests install one to observe what was asked.
class SoundSink
{
public:
    virtual ~SoundSink() = default;
    virtual void play(Sound sound) = 0;

    static SoundSink *installed();
    // Not owned; nullptr gives the sounds back to the audio output.
    static void install(SoundSink *sink);
};

class StationSounds : public QObject
{
    Q_OBJECT
public:
    enum class Route
    {
        Sink,
        AudioOutput,
        Bell
    };

    explicit StationSounds(QObject *parent);

    // The player of owner, made its child on first use (which also loads both sounds).
    static StationSounds &of(QObject *owner);

    // Plays a sound; answers where it went. Never throws.
    Route play(Sound sound);

    static QString folder();
    static QString fileName(Sound sound);
    static QString filePath(Sound sound) { return folder() + QLatin1Char('/') + fileName(sound); }

private:
    QSoundEffect *effect(Sound sound);

    QSoundEffect *m_ok = nullptr;
    QSoundEffect *m_erro = nullptr;
};

} // namespace karvo::station
