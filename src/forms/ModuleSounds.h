#pragma once

// The module's two sounds: a confirmation when a weighing is recorded and an error sound when a
// step fails or is refused (the station's boxes and the standard message dialog alike). They
// play through the workstation's audio output; the system bell answers only when there is no
// audio output or the sound file is missing.
//
// The files are "ok.wav" and "erro.wav" in the sound folder, or the files the settings name
// (karvo::io::sounds): the sounds shipped with the module unless the
// plant configured its own.

#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QSoundEffect;
QT_END_NAMESPACE

namespace karvo::forms {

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

class ModuleSounds : public QObject
{
    Q_OBJECT
public:
    enum class Route
    {
        Sink,
        AudioOutput,
        Bell
    };

    explicit ModuleSounds(QObject *parent);

    // The player of owner, made its child on first use (which also loads both sounds).
    static ModuleSounds &of(QObject *owner);

    // Plays a sound; answers where it went. Never throws.
    Route play(Sound sound);

    static QString folder();
    static QString filePath(Sound sound);

private:
    QSoundEffect *effect(Sound sound);

    QSoundEffect *m_ok = nullptr;
    QSoundEffect *m_erro = nullptr;
};

} // namespace karvo::forms
