// Reopening a device that drops: growing waits while it stays away, the first wait again once
// it is back, nothing after supervision is switched off; and the capture file's lines.

#include "peripherals/ReconexaoPorta.h"
#include "peripherals/RegistroPorta.h"
#include "platform/io/DeploymentSettings.h"
#include "support/ManualRetryClock.h"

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
    // The waits pass when this test says so; everything else is a real socket.
    karvo::test::ManualRetryClock relogio;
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
    socket.connectToHost(QHostAddress::LocalHost, port);
    reconexao.ligar();
    // Each refusal starts the next wait, twice as long, and only its end opens again.
    for (int tentativa = 0; tentativa < 4; ++tentativa) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return relogio.pending() == 1; }, 10000));
        EXPECT_EQ(reconexao.estado(), ReconexaoPorta::Estado::Aguardando);
        EXPECT_EQ(aberturas, tentativa);
        relogio.passAll();
        EXPECT_EQ(aberturas, tentativa + 1);
    }
    EXPECT_EQ(relogio.waits(), (QList<int>{500, 1000, 2000, 4000}));

    // The scale comes back: connected, and the next drop starts again at the first wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relogio.pending() == 1; }, 10000));
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    relogio.passAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reconexao.estado() == ReconexaoPorta::Estado::Conectada; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    std::unique_ptr<QTcpSocket> lado(server.nextPendingConnection());
    lado->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relogio.pending() == 1; }, 10000));
    EXPECT_EQ(relogio.waits().last(), 500);
    relogio.passAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reconexao.estado() == ReconexaoPorta::Estado::Conectada; }, 10000));

    // Switched off while a wait runs: its end opens nothing, and a drop starts no wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    lado.reset(server.nextPendingConnection());
    lado->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relogio.pending() == 1; }, 10000));
    reconexao.desligar();
    EXPECT_EQ(relogio.pending(), 0);
    const int antes = aberturas;
    EXPECT_EQ(relogio.passAll(), 0);
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    socket.abort();
    EXPECT_EQ(relogio.pending(), 0);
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
