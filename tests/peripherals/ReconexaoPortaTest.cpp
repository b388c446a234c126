// Reopening a device that drops: growing waits while it stays away, the first wait again once
// it is back, nothing after supervision is switched off; and the capture file's lines.

#include "peripherals/ReconexaoPorta.h"
#include "peripherals/RegistroPorta.h"
#include "platform/io/DeploymentSettings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using karvo::peripherals::ReconexaoPorta;

TEST(ReconexaoPorta, WaitsDoubleWhileTheScaleIsAwayAndStartOverOnceItIsBack)
{
    // A port that refuses: take a free one and close it.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();

    QTcpSocket socket;
    int aberturas = 0;
    ReconexaoPorta reconexao(&socket, [&] {
        ++aberturas;
        socket.abort();
        socket.connectToHost(QHostAddress::LocalHost, port);
    });
    QList<int> esperas;
    QObject::connect(&reconexao, &ReconexaoPorta::estadoMudou, &reconexao, [&](ReconexaoPorta::Estado e, const QString &) {
        if (e == ReconexaoPorta::Estado::Aguardando)
            esperas << reconexao.esperaMs();
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
    reconexao.ligar();
    QTRY_VERIFY_WITH_TIMEOUT(esperas.size() >= 3, 15000);
    EXPECT_EQ(esperas.mid(0, 3), (QList<int>{500, 1000, 2000}));
    EXPECT_GE(aberturas, 2);

    // The scale comes back: connected, and the next drop starts again at the first wait.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    QTRY_COMPARE_WITH_TIMEOUT(reconexao.estado(), ReconexaoPorta::Estado::Conectada, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
    std::unique_ptr<QTcpSocket> lado(server.nextPendingConnection());
    esperas.clear();
    lado->abort();
    QTRY_VERIFY_WITH_TIMEOUT(!esperas.isEmpty(), 10000);
    EXPECT_EQ(esperas.first(), 500);
    QTRY_COMPARE_WITH_TIMEOUT(reconexao.estado(), ReconexaoPorta::Estado::Conectada, 10000);

    // Switched off: a drop stays down.
    reconexao.desligar();
    const int antes = aberturas;
    socket.abort();
    QTest::qWait(1200);
    EXPECT_EQ(aberturas, antes);
    EXPECT_EQ(reconexao.estado(), ReconexaoPorta::Estado::Desligada);
}

TEST(RegistroPorta, OneLinePerEventInAFileNamedSafelyAfterTheWorkstation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    karvo::peripherals::RegistroPorta registro(QStringLiteral("../DIF 01/x"), dir.path());
    const QDateTime quando(QDate(2026, 12, 15), QTime(6, 30, 1, 123));
    registro.rx(QByteArray("\x02S0002485\x03\r\n"), quando);
    registro.evento(QStringLiteral("balança: sem conexão\r\nremote closed"), quando.addMSecs(877));
    registro.rx(QByteArray(), quando); // nothing to write

    const QString arquivo = registro.arquivo(quando.date());
    EXPECT_EQ(arquivo, dir.filePath(QStringLiteral("scale-___DIF_01_x-20261215.log")));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("2026-12-15T06:30:01.123 RX 025330303032343835030d0a\n"
                                      "2026-12-15T06:30:02.000 EVENT balança: sem conexão  remote closed\n"));
}

// The daily capture files do not grow without end: beginning a day's file removes those of the
// folder older than the days kept (the day exactly that old stays), and nothing else.
TEST(RegistroPorta, BeginningADayRemovesTheCapturesOlderThanTheDaysKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList antes{QStringLiteral("scale-DIF-01-20261114.log"), QStringLiteral("scale-DIF-02-20261115.log"),
                            QStringLiteral("scale-DIF-01-20261116.log"), QStringLiteral("scale-DIF-01-20261215.log"),
                            QStringLiteral("scale-notes.log"), QStringLiteral("outro-20200101.log")};
    for (const QString &nome : antes) {
        QFile f(dir.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    karvo::peripherals::RegistroPorta registro(QStringLiteral("DIF-01"), dir.path(), 30);
    registro.evento(QStringLiteral("aberta"), QDateTime(QDate(2026, 12, 15), QTime(6, 0)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("outro-20200101.log"), QStringLiteral("scale-DIF-01-20261116.log"),
                           QStringLiteral("scale-DIF-01-20261215.log"), QStringLiteral("scale-DIF-02-20261115.log"),
                           QStringLiteral("scale-notes.log")}));

    // The setting: the environment, else the settings file, else 30 days.
    QTemporaryDir conf;
    QFile settings(conf.filePath(QStringLiteral("pesagemdif.conf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[diagnostics]\nscale_log_days=7\n");
    settings.close();
    const QByteArray anterior = qgetenv("KARVO_SETTINGS_FILE");
    qputenv("KARVO_SETTINGS_FILE", QFile::encodeName(settings.fileName()));
    karvo::io::settings::reload();
    EXPECT_EQ(karvo::peripherals::RegistroPorta::diasPadrao(), 7);
    qputenv("KARVO_LOG_KEEP_DAYS", "90");
    EXPECT_EQ(karvo::peripherals::RegistroPorta::diasPadrao(), 90);
    qunsetenv("KARVO_LOG_KEEP_DAYS");
    qputenv("KARVO_SETTINGS_FILE", anterior);
    karvo::io::settings::reload();
    EXPECT_EQ(karvo::peripherals::RegistroPorta::diasPadrao(), 30);
}

} // namespace
