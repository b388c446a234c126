// The scale and badge-reader simulators against the real port routines, packet splitter and
// scale routine: what the demo station will see.

#include "peripherals/DataPacket.h"
#include "peripherals/RotinaBalanca.h"
#include "peripherals/Rotinas.h"
#include "platform/ui/ScriptedDialogs.h"
#include "support/TestPrinters.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace karvo::peripherals;

namespace {

// With KARVO_SOURCE_ROOT unset, the path would start at /tools/ and no script would be found.
QString tool(const char *name)
{
    return qEnvironmentVariable("KARVO_SOURCE_ROOT") + QStringLiteral("/tools/") + QLatin1String(name);
}

// One simulator process, its "ready" line and its control port.
class Sim
{
public:
    // Blocks until the simulator has printed its first line. Tests pass 0 as a port and read the
    // real one back through value(), so that line must be parsed before anything can connect.
    Sim(const char *script, const QStringList &args)
    {
        m_process.start(QStringLiteral("python3"),
                        QStringList{tool(script)} + args + QStringList{QStringLiteral("--no-stdin")});
        // ADD_FAILURE only records the failure: the test goes on with an empty m_ready and no
        // control connection, which the destructor allows for by checking the socket's state.
        if (!m_process.waitForReadyRead(20000)) {
            ADD_FAILURE() << "simulator did not start: " << m_process.readAllStandardError().toStdString();
            return;
        }
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        // The first two words are skipped and the rest split at their first '=', so pty=/dev/pts/3
        // is stored as pty with /dev/pts/3.
        for (const QString &kv : line.split(QLatin1Char(' ')).mid(2))
            m_ready.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        m_control.connectToHost(QStringLiteral("127.0.0.1"),
                                quint16(value(QStringLiteral("control")).toUInt()));
        EXPECT_TRUE(m_control.waitForConnected(10000));
    }
    // Asks for an orderly end, kills the process if it has not ended in ten seconds, and waits
    // again so that it is gone before m_process is destroyed.
    ~Sim()
    {
        if (m_control.state() == QAbstractSocket::ConnectedState)
            command("quit");
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    QString value(const QString &key) const { return m_ready.value(key); }

    // Waits for the answer before returning, so commands can't overtake each other. ASSERT_TRUE
    // leaves only this method; after a timeout the calling test carries on.
    void command(const char *text)
    {
        m_control.write(QByteArray(text) + '\n');
        m_control.flush();
        while (!m_control.canReadLine())
            ASSERT_TRUE(m_control.waitForReadyRead(10000)) << text;
        EXPECT_EQ(m_control.readLine().trimmed(), QByteArrayLiteral("ok")) << text;
    }

private:
    QProcess m_process;
    QTcpSocket m_control;
    QHash<QString, QString> m_ready;
};

// Feeds every packet to the parser until done() holds (or fails after a generous time).
bool parseUntil(DataPacket &packet, TBalanca &scale, const std::function<bool()> &done)
{
    bool reached = false;
    // Connected before the spy, so the scale has already handled a packet when the spy's wait
    // ends. done() is asked only about packets the scale reports as processed.
    QObject::connect(&packet, &DataPacket::packet, &packet, [&](const QString &text) {
        scale.processarString(text.toLatin1().toStdString());
        if (!reached && scale.StringProcessada() && done())
            reached = true;
    });
    const QDeadlineTimer deadline(20000);
    QSignalSpy spy(&packet, &DataPacket::packet);
    // Each wait runs the event loop, through which the port's data arrives, and ends at a packet
    // or after 200 ms, so the deadline is checked even when nothing comes.
    while (!reached && !deadline.hasExpired())
        spy.wait(200);
    // The lambda refers to locals of this call; left connected, it would write to them after the
    // return when the next packet came.
    QObject::disconnect(&packet, &DataPacket::packet, &packet, nullptr);
    return reached;
}

class Simulators : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_tmp.path()));
        portWaits().reopenPauseMs = 0;
    }
    // portWaits() hands out shared state, so the defaults are put back for the tests that follow.
    void TearDown() override { portWaits() = PortWaits{}; }

    QTemporaryDir m_tmp;
    karvo::ui::ScriptedDialogs m_dialogs;
};

TEST(SimulatorTools, HelpDescribesThem)
{
    for (const char *script : {"scale_sim.py", "badge_sim.py"}) {
        QProcess p;
        p.start(QStringLiteral("python3"), {tool(script), QStringLiteral("--help")});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << script;
        EXPECT_TRUE(p.readAllStandardOutput().contains("Commands")) << script;
    }
}

TEST_F(Simulators, DemoLayoutOverTcpGivesStableWeights)
{
    // Declared first and so destroyed last: the socket and the parser are gone before the
    // simulator is told to quit.
    Sim sim("scale_sim.py", {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--control"),
                             QStringLiteral("0"), QStringLiteral("--interval"), QStringLiteral("0.02")});
    // The demo workstation's configuration.
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.balancaComunicacao = QStringLiteral("I");
    p.balancaIP = QStringLiteral("127.0.0.1");
    // int16_t can't hold ports above 32767 as such, but the cast keeps the sixteen bits: 40000 is
    // stored as -25536 and gives 40000 again once read as unsigned.
    p.balancaIpPorta = static_cast<int16_t>(sim.value(QStringLiteral("tcp")).toUShort());
    QTcpSocket socket;
    AbrePortaBalanca(&socket, p);
    ASSERT_TRUE(SocketConectado(&socket));

    DataPacket packet;
    packet.setComPort(&socket);
    packet.setStartString(QStringLiteral("\x02"));
    packet.setStopString(QStringLiteral("\x03"));
    TBalanca scale;
    // The flag stands right before the weight: position 2 must hold S for a stable reading, and
    // the weight takes positions 3 to 9.
    scale.setPosicaoCaracterEstabilizacao(2);
    scale.setCaracterPesoEstavel("S");
    scale.setPosicaoInicioPeso(3);
    scale.setTamanhoPeso(7);
    scale.setCasasDecimaisPeso(1);
    scale.setUtilizaEstabilizacaoBalanca(1);
    scale.setQuantidadeVerificacoesPeso(3);

    sim.command("load 245.5");
    EXPECT_TRUE(parseUntil(packet, scale, [&] { return scale.PesoEstavel() && scale.Peso() == 245.5; }));
    sim.command("garbage 64");
    sim.command("unstable");
    // scale keeps its state between waits, so each condition asks for something the last one ruled
    // out: stable at 245.5, then unstable, then stable at 0.
    EXPECT_TRUE(parseUntil(packet, scale, [&] { return !scale.PesoEstavel(); }));
    sim.command("off");
    EXPECT_TRUE(parseUntil(packet, scale, [&] { return scale.PesoEstavel() && scale.Peso() == 0; }));

    // The spy is in place before the command, so a disconnect that arrives early still counts;
    // waiting is needed only if none has.
    QSignalSpy gone(&socket, &QAbstractSocket::disconnected);
    sim.command("drop");
    EXPECT_TRUE(!gone.isEmpty() || gone.wait(10000));
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

TEST_F(Simulators, SequenceLayoutStartsEachWeighingAtZero)
{
    Sim sim("scale_sim.py",
            {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--control"), QStringLiteral("0"),
             QStringLiteral("--layout"), QStringLiteral("sequence"), QStringLiteral("--digits"),
             QStringLiteral("6"), QStringLiteral("--interval"), QStringLiteral("0.02")});
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), sim.value(QStringLiteral("tcp")).toUShort());
    ASSERT_TRUE(socket.waitForConnected(10000));
    DataPacket packet;
    packet.setComPort(&socket);
    packet.setStopString(QStringLiteral("\r\n"));
    TBalanca scale;
    scale.setFormaEnvioPeso(1);
    scale.setPosicaoInicioIndicadorPesagem(1);
    scale.setTamanhoPeso(6);
    scale.setCasasDecimaisPeso(1);
    scale.setQuantidadeVerificacoesPeso(1);

    sim.command("load 120");
    EXPECT_TRUE(parseUntil(packet, scale, [&] { return scale.Peso() == 120.0; }));
    // Taken before the second load, so that a zero can be tied to the new weighing and not to the
    // first.
    const double first = scale.vSeqPesagemAnterior;
    sim.command("load 80.5");
    bool sawZero = false;
    EXPECT_TRUE(parseUntil(packet, scale, [&] {
        // Zero and 80.5 come in different packets, so the flag must outlast one call. An 80.5 with
        // no zero under a new sequence value before it does not end the wait.
        sawZero = sawZero || (scale.Peso() == 0 && scale.vSeqPesagemAnterior != first);
        return sawZero && scale.Peso() == 80.5;
    }));
}

TEST_F(Simulators, BracketLayoutOnAPseudoTerminal)
{
    Sim sim("scale_sim.py",
            {QStringLiteral("--tcp"), QStringLiteral("-1"), QStringLiteral("--pty"),
             QStringLiteral("--control"), QStringLiteral("0"), QStringLiteral("--layout"),
             QStringLiteral("bracket"), QStringLiteral("--interval"), QStringLiteral("0.02")});
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacao = sim.value(QStringLiteral("pty"));
    p.BitsSegundos = 9600;
    p.BitsDados = 8;
    p.BitsParada = 1;
    QSerialPort port;
    ASSERT_TRUE(AbrePortaBalanca(&port, p)) << m_dialogs.texts().join(QLatin1Char('|')).toStdString();
    DataPacket packet;
    packet.setComPort(&port);
    packet.setStartString(QStringLiteral("["));
    packet.setStopString(QStringLiteral("]"));
    TBalanca scale;
    scale.setProtocoloCapturaPeso(2);
    scale.setUtilizaEstabilizacaoBalanca(1);

    sim.command("load 310.5");
    EXPECT_TRUE(parseUntil(packet, scale, [&] { return scale.PesoEstavel() && scale.Peso() == 310.5; }));
    FechaPorta(&port);
}

TEST_F(Simulators, BadgeReaderDeliversCodesBetweenItsTexts)
{
    // The doubled backslashes pass the escapes as plain text for the script to decode, while the
    // parameters below hold the real bytes.
    Sim sim("badge_sim.py", {QStringLiteral("--control"), QStringLiteral("0"), QStringLiteral("--start"),
                             QStringLiteral("\\x02"), QStringLiteral("--stop"), QStringLiteral("\\r\\n")});
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.TipoLeitor = QStringLiteral("S");
    p.PortaComunicacaoLeitor = sim.value(QStringLiteral("pty"));
    p.BitsSegundosLeitor = 9600;
    p.BitsDadosLeitor = 8;
    p.BitsParadaLeitor = 1;
    p.StringInicioLeitor = QStringLiteral("\x02");
    p.StringFimLeitor = QStringLiteral("\r\n");
    QSerialPort port;
    DataPacket packet;
    // Takes the parser as well: the test sets neither its port nor its start and stop strings, so
    // they have to come from this call.
    ASSERT_TRUE(AbrePortaLeitor(&port, &packet, p)) << m_dialogs.texts().join(QLatin1Char('|')).toStdString();
    QSignalSpy codes(&packet, &DataPacket::packet);
    sim.command("0001XXXXXXXXA");
    sim.command("badge R0000000012345");
    const QDeadlineTimer deadline(20000);
    while (codes.size() < 2 && !deadline.hasExpired())
        codes.wait(200);
    ASSERT_EQ(codes.size(), 2);
    // The literal is split because a hex escape takes every hex digit after it: unsplit, \x02
    // would swallow 0001 too.
    EXPECT_EQ(codes.at(0).at(0).toString(), QStringLiteral("\x02"
                                                           "0001XXXXXXXXA\r\n"));
    // trimmed() drops the line end but not \x02, which is not white space, so the start byte is
    // still compared.
    EXPECT_EQ(codes.at(1).at(0).toString().trimmed(), QStringLiteral("\x02"
                                                                     "R0000000012345")
                                                          .trimmed());
    FechaPorta(&port);
}

} // namespace
