// The plant database restarts while the station weighs. This executable runs on a cluster of
// its own (started here, restarted by the test), so no other test's database goes down with it.

#include "StationFixture.h"

#include "platform/ui/EventWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

#include <unistd.h>

namespace {

// SetUp fills this in before the test runs; the test stops and restarts the cluster in this same
// directory, and TearDown deletes it.
QString g_clusterDir;
const QString kPort = QStringLiteral("54331");

// The first argument is the script bash runs. The result is true only when it ends normally with
// code 0 within four minutes, so a script that cannot start or hangs counts as a failure.
bool cluster(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("bash"), args);
    return p.waitForFinished(240000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString script(const char *name)
{
    return QDir(qEnvironmentVariable("KARVO_SOURCE_ROOT")).filePath(QStringLiteral("scripts/") + QLatin1String(name));
}

class OwnCluster : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The process id keeps the directories of two runs apart.
        g_clusterDir = QDir::temp().filePath(QStringLiteral("karvo-restart-%1").arg(getpid()));
        ASSERT_TRUE(cluster({script("test-cluster.sh"), QStringLiteral("start"), g_clusterDir, kPort}));
        qputenv("KARVO_PG_DIR", g_clusterDir.toLocal8Bit());
        qputenv("KARVO_PG_PORT", kPort.toLocal8Bit());
    }
    void TearDown() override
    {
        cluster({script("pg-cluster.sh"), QStringLiteral("stop"), g_clusterDir});
        // Resolved before the link goes, because a path that no longer exists has no canonical
        // form. For a plain directory the next removal fails harmlessly and the recursive one does
        // the work.
        const QString real = QFileInfo(g_clusterDir).canonicalFilePath();
        QFile::remove(g_clusterDir); // the link, when the cluster lives elsewhere
        // An empty path would make QDir mean the working directory, which must not be deleted.
        if (!real.isEmpty())
            QDir(real).removeRecursively();
    }
};

// Registered during static initialisation, ahead of the test run; GoogleTest owns the object and
// deletes it.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new OwnCluster);

using DatabaseRestart = StationFixture;

TEST_F(DatabaseRestart, TheStationReconnectsTellsWhatHappenedToTheHalfInFlightAndWeighsOn)
{
    auto contagem = [&](int registro, const char *banda) {
        return sql(QStringLiteral("select count(*) from karvo_pec.registro_abate where id_registro_abate = %1"
                                  " and data_pesagem_banda_%2 is not null")
                       .arg(registro)
                       .arg(QLatin1String(banda)))
            .toInt();
    };
    // Clearing the boxes first ties any message to this half. A failed ASSERT leaves only the
    // lambda, not the test.
    auto pesa = [&](const char *codigo, double peso) {
        dialogs->clear();
        le(QString::fromLatin1(codigo));
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
        registra(peso);
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
    };

    abreTela();
    pesa("1200XXXXXXXXA", 150.5);
    // Read but not yet registered, so this half is in hand when the server stops.
    le(QStringLiteral("1201XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();

    // The server goes down with a half accepted; its weight arrives while it is down.
    ASSERT_TRUE(cluster({script("pg-cluster.sh"), QStringLiteral("stop"), g_clusterDir}));
    registra(131);
    ASSERT_FALSE(dialogs->shown().isEmpty());
    EXPECT_TRUE(dialogs->shown().first().text.contains(QStringLiteral("Conexão com o banco de dados perdida")))
        << dialogs->shown().first().text.toStdString();
    EXPECT_TRUE(tela->lblEstadoBanco->text().contains(QStringLiteral("sem conexão"))) << tela->lblEstadoBanco->text().toStdString();
    // While it stays down the station tries again with growing waits.
    EXPECT_TRUE(karvo::ui::processEventsUntil([&] { return tela->esperaReconexaoBancoMs() >= 2000; }, 20000))
        << tela->esperaReconexaoBancoMs();

    ASSERT_TRUE(cluster({script("pg-cluster.sh"), QStringLiteral("start"), g_clusterDir, kPort}));
    // Both must hold: no retry wait is left and the connection is really up.
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return tela->esperaReconexaoBancoMs() == 0 && db->isConnected(); }, 60000))
        << tela->lblEstadoBanco->text().toStdString();
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return ultimaMensagem().contains(QStringLiteral("NÃO foi registrada")); }, 10000))
        << ultimaMensagem().toStdString();
    // Badge 1201 is record 100201; the 131 kg entered during the outage must have left no weighing
    // date.
    EXPECT_EQ(contagem(100201, "a"), 0);
    EXPECT_TRUE(tela->edtEtiqueta->text().isEmpty()) << "the code of the lost session must be read again";

    // Weighing goes on without reopening the station; each half is recorded once.
    pesa("1201XXXXXXXXA", 131);
    // Completes the carcass whose half A was weighed before the restart.
    pesa("1200XXXXXXXXB", 140);
    EXPECT_EQ(contagem(100200, "a"), 1);
    EXPECT_EQ(contagem(100200, "b"), 1);
    EXPECT_EQ(contagem(100201, "a"), 1);
    // Three weighings give two rows: halves A and B of 100200 share one, and 100201 has its own.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate in (100200, 100201)")).toInt(), 2);
}

} // namespace
