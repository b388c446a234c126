// The station's sounds on a real audio output: a private sound server with a null sink (no
// speaker needed) started before Qt Multimedia looks for devices. The sound asked for plays
// through QSoundEffect as a stream of this process on that server, not as the bell.

#include "platform/ui/EventWait.h"
#include "forms/ModuleSounds.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using karvo::forms::Sound;
using karvo::forms::ModuleSounds;

// Starts a pulseaudio process in a temporary directory and checks that both station sounds are
// heard there. The server object publishes its socket's address, which stays empty when the
// process did not start. The test puts that address in PULSE_SERVER before its first Qt Multimedia
// call, then plays each sound through its own effect and asks pactl whether the server has a
// stream.
class PrivateSoundServer
{
public:
    PrivateSoundServer()
    {
        const QString socket = m_dir.path() + QStringLiteral("/native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // With -n the server skips its default script, so the null sink and this socket are what
        // it offers; without daemonizing it stays the child that the destructor can end.
        m_server.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=karvo_test"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
        if (!m_server.waitForStarted(10000))
            return;
        // Waits at most 200 × 50 ms = 10 s for the socket file, since a started process may not
        // listen yet.
        for (int i = 0; i < 200 && !QFile::exists(socket); ++i)
            QTest::qWait(50);
        address = QStringLiteral("unix:") + socket;
    }
    ~PrivateSoundServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
    // Reading drains the buffer: a second call returns only what was written since the first.
    QString log() { return QString::fromLocal8Bit(m_server.readAll()); }

    // The streams playing on the server, one line each.
    QStringList streams() const
    {
        QProcess pactl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), address);
        pactl.setProcessEnvironment(env);
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        // Blocks without running events; if pactl fails, the list is empty and the caller's
        // polling tries again.
        pactl.waitForFinished(10000);
        return QString::fromLocal8Bit(pactl.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString address;

private:
    // Declared before the process so that it is destroyed after it: the directory holds the socket
    // and the server's home.
    QTemporaryDir m_dir;
    QProcess m_server;
};

TEST(StationSoundOutput, EachSoundPlaysOnTheAudioOutput)
{
    PrivateSoundServer server;
    ASSERT_FALSE(server.address.isEmpty()) << server.log().toStdString();
    qputenv("PULSE_SERVER", server.address.toLocal8Bit());
    qunsetenv("KARVO_SOUND_DIR");
    ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty()) << server.log().toStdString();

    QObject station;
    ModuleSounds &sounds = ModuleSounds::of(&station);
    for (const auto &[sound, player] :
         {std::pair{Sound::Ok, "PlayerOK"}, std::pair{Sound::Error, "PlayerErro"}}) {
        // Found by object name among the station's children, so these names must match those
        // ModuleSounds gives its effects.
        auto *effect = station.findChild<QSoundEffect *>(QLatin1String(player));
        ASSERT_NE(effect, nullptr) << player;
        // A sample loads asynchronously, so events must run before it can be played.
        ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return effect->status() == QSoundEffect::Ready; }, 10000))
            << player << " is not ready";
        EXPECT_EQ(sounds.play(sound), ModuleSounds::Route::AudioOutput) << player;
        EXPECT_TRUE(effect->isPlaying()) << player;
        EXPECT_EQ(effect->source(), QUrl::fromLocalFile(ModuleSounds::filePath(sound)));
        // The server plays a stream of ours while the sound lasts, and it ends by itself.
        EXPECT_TRUE(karvo::ui::processEventsUntil([&] { return !server.streams().isEmpty(); }, 5000))
            << player << ": the sound server played nothing";
        // Waiting for the end also keeps the first sound from overlapping the second one's checks.
        EXPECT_TRUE(karvo::ui::processEventsUntil([&] { return !effect->isPlaying(); }, 5000)) << player << " never ended";
    }
    // Later tests in this process must not look for a server that ends with this test.
    qunsetenv("PULSE_SERVER");
}

} // namespace
