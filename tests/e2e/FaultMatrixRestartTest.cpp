// The fault matrix's row for a database server restart. It restarts the server: this
// executable runs on a cluster of its own (started here on a free port), so no other test's
// database goes down with it.

#include "FaultMatrix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>

#include <unistd.h>

using karvo::test::espera;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr QChar A = QLatin1Char('A');

QString g_pasta;
QString g_porta;

bool cluster(const char *script, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(s("bash"), QStringList{QDir(qEnvironmentVariable("KARVO_SOURCE_ROOT")).filePath(s("scripts/") + QLatin1String(script))} +
                           args);
    return p.waitForFinished(240000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class ClusterProprio : public ::testing::Environment
{
public:
    void SetUp() override
    {
        QTcpServer livre;
        ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
        g_porta = QString::number(livre.serverPort());
        livre.close();
        g_pasta = QDir::temp().filePath(s("karvo-matrix-restart-%1").arg(getpid()));
        ASSERT_TRUE(cluster("test-cluster.sh", {s("start"), g_pasta, g_porta}));
        qputenv("KARVO_PG_DIR", g_pasta.toLocal8Bit());
        qputenv("KARVO_PG_PORT", g_porta.toLocal8Bit());
    }
    void TearDown() override
    {
        cluster("pg-cluster.sh", {s("stop"), g_pasta});
        const QString real = QFileInfo(g_pasta).canonicalFilePath();
        QFile::remove(g_pasta); // the link, when the cluster lives elsewhere
        if (!real.isEmpty())
            QDir(real).removeRecursively();
    }
};

const auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new ClusterProprio);

// The server goes down with a code accepted and its half about to be weighed, stays down a
// while, and comes back: the station tells the operator, tries again with growing waits,
// reconnects on its own, says the half was not recorded, and weighs it once.
void servidorReiniciado(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_TRUE(cluster("pg-cluster.sh", {s("stop"), g_pasta}));
    ASSERT_NO_FATAL_FAILURE(t.carregaEFalha(178, s("Conexão com o banco de dados perdida")));
    EXPECT_TRUE(t.estacao().lblEstadoBanco->text().contains(s("sem conexão"))) << t.estacao().lblEstadoBanco->text().toStdString();
    EXPECT_TRUE(espera([&] { return t.estacao().esperaReconexaoBancoMs() >= 2000; }, 20000)) << t.estacao().esperaReconexaoBancoMs();

    ASSERT_TRUE(cluster("pg-cluster.sh", {s("start"), g_pasta, g_porta}));
    ASSERT_NO_FATAL_FAILURE(t.esperaReconexaoSemRegistro());
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 178));
}

const FalhaDoPiso kReinicio[] = {{"DatabaseRestart", 1, servidorReiniciado}};

TEST_P(FaultMatrix, EachHalfOnceAMessageForEachFailureAndTheNextHalfWeighs)
{
    corrida();
}

INSTANTIATE_TEST_SUITE_P(FloorFaults, FaultMatrix, ::testing::ValuesIn(kReinicio),
                         [](const ::testing::TestParamInfo<FalhaDoPiso> &i) { return std::string(i.param.nome); });

} // namespace
