// The station's two sounds: the samples shipped with the module, where they are looked for,
// and which sound each outcome of a weighing asks for.

#include "platform/ui/EventWait.h"
#include "StationFixture.h"

#include "forms/ModuleSounds.h"
#include "platform/io/DeploymentSettings.h"

#include <QDataStream>
#include <QFile>
#include <QSoundEffect>
#include <QTest>
#include <QUrl>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

namespace {

using karvo::forms::Sound;
using karvo::forms::ModuleSounds;

class RecordedSounds : public karvo::forms::SoundSink
{
public:
    RecordedSounds() { install(this); }
    ~RecordedSounds() override { install(nullptr); }
    void play(Sound sound) override { played << sound; }
    QList<Sound> played;
};

struct Wav
{
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    QByteArray data;
    double seconds() const
    {
        return rate && channels && bits ? double(data.size()) / (rate * channels * (bits / 8)) : 0;
    }
    int sample(qsizetype i) const { return int(qint16(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8))); }
    qsizetype samples() const { return data.size() / 2; }
    int peak() const
    {
        int p = 0;
        for (qsizetype i = 0; i < samples(); ++i)
            p = std::max(p, std::abs(sample(i)));
        return p;
    }
    double rms() const
    {
        double sum = 0;
        for (qsizetype i = 0; i < samples(); ++i)
            sum += double(sample(i)) * sample(i);
        return samples() ? std::sqrt(sum / double(samples())) : 0;
    }
    // The sound's bursts: stretches of sound separated by at least 30 ms of near silence.
    int bursts() const
    {
        const qsizetype gap = qsizetype(rate) * 30 / 1000;
        int n = 0;
        qsizetype quiet = gap;
        for (qsizetype i = 0; i < samples(); ++i) {
            if (std::abs(sample(i)) < 1000) {
                ++quiet;
                continue;
            }
            if (quiet >= gap)
                ++n;
            quiet = 0;
        }
        return n;
    }
};

// Reads a RIFF/WAVE file's format and sample data; nothing when it is not one.
std::optional<Wav> readWav(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = f.readAll();
    if (all.size() < 12 || all.left(4) != "RIFF" || all.mid(8, 4) != "WAVE")
        return std::nullopt;
    QDataStream in(all.mid(12));
    in.setByteOrder(QDataStream::LittleEndian);
    Wav w;
    bool fmt = false;
    // Each chunk is a four-byte id, a size and a body. Chunks other than the two wanted are read
    // and dropped, so extra metadata does no harm; a chunk cut short makes the whole file count as
    // unreadable.
    while (!in.atEnd()) {
        char id[4];
        quint32 size = 0;
        if (in.readRawData(id, 4) != 4)
            return std::nullopt;
        in >> size;
        QByteArray body(qsizetype(size), '\0');
        if (in.readRawData(body.data(), int(size)) != int(size))
            return std::nullopt;
        // RIFF pads chunks to an even length without counting the pad: a body of 5 bytes takes 6.
        if (size % 2)
            in.skipRawData(1);
        if (QByteArray(id, 4) == "fmt " && size >= 16) {
            QDataStream b(body);
            b.setByteOrder(QDataStream::LittleEndian);
            quint32 byteRate = 0;
            quint16 align = 0;
            // byteRate and align are read only to reach the bits field behind them.
            b >> w.format >> w.channels >> w.rate >> byteRate >> align >> w.bits;
            fmt = true;
        } else if (QByteArray(id, 4) == "data") {
            w.data = body;
        }
    }
    // The format and some sample data are both needed, in whichever order they came.
    if (!fmt || w.data.isEmpty())
        return std::nullopt;
    return w;
}

TEST(StationSoundFiles, TwoLoudDistinctSamplesShipWithTheModule)
{
    qunsetenv("KARVO_SOUND_DIR");
    const auto ok = readWav(ModuleSounds::filePath(Sound::Ok));
    const auto erro = readWav(ModuleSounds::filePath(Sound::Error));
    ASSERT_TRUE(ok) << ModuleSounds::filePath(Sound::Ok);
    ASSERT_TRUE(erro) << ModuleSounds::filePath(Sound::Error);
    for (const Wav &w : {*ok, *erro}) {
        EXPECT_EQ(w.format, 1); // PCM: every backend plays it
        EXPECT_EQ(w.bits, 16);
        // Long enough to be heard on a noisy floor, over before the next half comes.
        EXPECT_GE(w.seconds(), 1.0);
        EXPECT_LE(w.seconds(), 2.5);
        // Loud: near full scale at its peak and over its length, not a faint beep.
        EXPECT_GE(w.peak(), 29000);
        EXPECT_GE(w.rms(), 12000.0);
    }
    // Told apart by their pattern, not only by their pitch.
    EXPECT_EQ(ok->bursts(), 3);
    EXPECT_EQ(erro->bursts(), 5);

    // Qt Multimedia reads them (with or without an audio output).
    for (Sound s : {Sound::Ok, Sound::Error}) {
        QSoundEffect effect;
        effect.setSource(QUrl::fromLocalFile(ModuleSounds::filePath(s)));
        EXPECT_TRUE(karvo::ui::processEventsUntil(
            [&] { return effect.status() == QSoundEffect::Ready || effect.status() == QSoundEffect::Error; }, 10000))
            << ModuleSounds::filePath(s) << " never loaded";
        EXPECT_EQ(effect.status(), QSoundEffect::Ready) << ModuleSounds::filePath(s);
    }
}

TEST(StationSoundFiles, TheFolderIsASettingAndAMissingFileRingsTheBell)
{
    QTemporaryDir settingsDir;
    QTemporaryDir soundsDir;
    ASSERT_TRUE(settingsDir.isValid() && soundsDir.isValid());
    const QByteArray oldSettings = qgetenv("KARVO_SETTINGS_FILE");
    const QString conf = settingsDir.filePath(QStringLiteral("pesagemdif.conf"));
    {
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[sounds]\nfolder=" + QFile::encodeName(soundsDir.path()) + "\n");
    }
    qputenv("KARVO_SETTINGS_FILE", QFile::encodeName(conf));
    karvo::io::settings::reload();
    qunsetenv("KARVO_SOUND_DIR");
    EXPECT_EQ(ModuleSounds::folder(), soundsDir.path());
    EXPECT_EQ(ModuleSounds::filePath(Sound::Error), soundsDir.path() + QStringLiteral("/erro.wav"));
    // The environment comes before the settings file.
    qputenv("KARVO_SOUND_DIR", QFile::encodeName(settingsDir.path()));
    EXPECT_EQ(ModuleSounds::filePath(Sound::Ok), settingsDir.path() + QStringLiteral("/ok.wav"));
    // A plant's own file for one sound: a name in the folder, or a path of its own.
    {
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[sounds]\nfolder=" + QFile::encodeName(soundsDir.path()) + "\nerror_file=sirene.wav\nok_file=" +
                   QFile::encodeName(soundsDir.path()) + "/sino.wav\n");
    }
    karvo::io::settings::reload();
    EXPECT_EQ(ModuleSounds::filePath(Sound::Error), settingsDir.path() + QStringLiteral("/sirene.wav"));
    EXPECT_EQ(ModuleSounds::filePath(Sound::Ok), soundsDir.path() + QStringLiteral("/sino.wav"));

    // No file in the folder: the bell, whatever the audio output.
    QObject owner;
    ModuleSounds &sounds = ModuleSounds::of(&owner);
    EXPECT_EQ(&sounds, &ModuleSounds::of(&owner));
    EXPECT_EQ(sounds.play(Sound::Error), ModuleSounds::Route::Bell);
    EXPECT_EQ(sounds.play(Sound::Ok), ModuleSounds::Route::Bell);
    qunsetenv("KARVO_SOUND_DIR");
    qputenv("KARVO_SETTINGS_FILE", oldSettings);
    karvo::io::settings::reload();
}

using StationSoundCues = StationFixture;

TEST_F(StationSoundCues, ARecordedWeighingSoundsOkAndARefusedOneTheError)
{
    RecordedSounds sounds;
    abreTela();
    le(QStringLiteral("1233XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    registra(150.5);
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(sounds.played, QList<Sound>{Sound::Ok});

    // Under the species' minimum: refused with the error sound, no confirmation.
    le(QStringLiteral("1233XXXXXXXXB"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    sounds.played.clear();
    registra(10);
    ASSERT_FALSE(dialogs->shown().isEmpty());
    EXPECT_EQ(dialogs->shown().last().text, QStringLiteral("Peso miníno inválido para está espécie!"));
    EXPECT_FALSE(sounds.played.isEmpty());
    EXPECT_FALSE(sounds.played.contains(Sound::Ok));
}

} // namespace
