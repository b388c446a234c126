// The port and socket routines against pseudo-terminals and loopback sockets.

#include "peripherals/DataPacket.h"
#include "peripherals/Rotinas.h"
#include "platform/ui/ScriptedDialogs.h"
#include "support/TestPrinters.h"

#include "PortHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace karvo::peripherals;
using karvo::test::DeviceHolder;
using karvo::test::Pty;
using karvo::ui::Icon;
using karvo::ui::ScriptedDialogs;

namespace {

// Exercises the serial-port, socket and packet routines end to end, using pseudo-terminals for
// serial devices and loopback connections for networked scales. The fixture points XDG_CACHE_HOME
// at a fresh temporary folder, so the settings saved on closing a port stay within one case, and
// it collects the warnings the routines raise. Port cases build a settings record, pass it to an
// open routine, then check the port's properties, the bytes received and the dialogs shown. The
// last part feeds byte chunks straight into DataPacket and compares the packets it emits with a
// table. The environment and the wait settings are process-wide, so a case that changes them must
// leave them restored for the next.
const QString kTitle = QStringLiteral(".:: Advertência ::.");

// Expected text of the scale warning. The name is whatever the warning shows: the configured port
// for serial, or host:port for a socket.
QString unavailablePort(const QString &name)
{
    return QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.")
        .arg(name);
}

// Each case gets its own temporary folder (so its own working folder and PORT.INI) and
// scripted dialogs.
class PortsTest : public ::testing::Test
{
protected:
    // A fatal failure here makes the test body be skipped, so no case runs against the real cache
    // folder if the temporary one could not be made. The cache variable has to be set before any
    // routine works out its folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_tmp.path()));
        // Removes the pause before reopening a port, so the cases that open the same device
        // repeatedly don't sleep. TearDown puts the whole structure back to its defaults.
        portWaits().reopenPauseMs = 0;
    }
    void TearDown() override
    {
        qputenv("XDG_CACHE_HOME", m_oldCache);
        portWaits() = PortWaits{};
    }
    // Spelled out here rather than taken from PastaTrabalho(), so that a change in the routine's
    // result is noticed. The trailing slash lets callers append a file name directly.
    QString workFolder() const { return m_tmp.path() + QStringLiteral("/karvo/BOLVERIN/"); }

    // A complete, valid record (9600 baud, 8 data bits, 1 stop bit, no parity, no flow control)
    // that cases alter field by field. Only the scale's fields are filled; the reader has its own,
    // with names ending in Leitor.
    static TParametrizacaoPeriferico scaleOn(const QString &port)
    {
        TParametrizacaoPeriferico p;
        p.Parametrizado = true;
        p.PortaComunicacao = port;
        p.BitsSegundos = 9600;
        p.BitsDados = 8;
        p.BitsParada = 1;
        p.Paridade = ppNenhum;
        p.ControleFluxo = cfNenhum;
        return p;
    }

    // Demands exactly one dialog since the last clear(), so a repeated warning fails too. The
    // ASSERT leaves only this helper, not the calling test, and keeps shown[0] from being read
    // when the list is empty.
    static void expectOneWarning(const ScriptedDialogs &dialogs, const QString &text)
    {
        const auto shown = dialogs.shown();
        ASSERT_EQ(shown.size(), 1) << dialogs.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(shown[0].title, kTitle);
        EXPECT_EQ(shown[0].text, text);
        EXPECT_EQ(shown[0].icon, Icon::Warning);
        EXPECT_EQ(shown[0].buttons, int(karvo::ui::Button::Ok));
    }

    // Outlives TearDown and is deleted with its contents when the fixture is destroyed.
    QTemporaryDir m_tmp;
    QByteArray m_oldCache;
    ScriptedDialogs m_dialogs;
};

TEST(SerialDevicePath, MapsNames)
{
    // COM names count from 1 and ttyS devices from 0, so COM12 becomes ttyS11, and the prefix
    // matches in either case.
    EXPECT_EQ(serialDevicePath(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(serialDevicePath(QStringLiteral("com12")), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(serialDevicePath(QStringLiteral("/dev/serial/by-id/usb-FTDI_A1-if00")),
              QStringLiteral("/dev/serial/by-id/usb-FTDI_A1-if00"));
    EXPECT_EQ(serialDevicePath(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    // COM0 would give index -1, so it is not treated as a COM name and just gets the /dev/ prefix
    // like any other bare name.
    EXPECT_EQ(serialDevicePath(QStringLiteral("COM0")), QStringLiteral("/dev/COM0"));
    EXPECT_EQ(serialDevicePath(QStringLiteral("  ")), QString());
}

TEST(SomenteNumeros, KeepsDigits)
{
    // Only ASCII digits count: the fraction sign and the Arabic-Indic three are dropped, though
    // Unicode classes both as numeric.
    EXPECT_EQ(SomenteNumeros(QStringLiteral("R-12.3a4 ½٣")), QStringLiteral("1234"));
}

// The working folder is the user's own (nothing left in the shared /tmp), kept from other users.
TEST_F(PortsTest, WorkingFolderIsCreatedInTheUsersCacheFolder)
{
    const QString folder = PastaTrabalho();
    EXPECT_EQ(folder, workFolder());
    EXPECT_TRUE(QDir(folder).exists());
    // The mask leaves just the group and other read bits, so the owner's own permissions don't
    // affect the comparison.
    EXPECT_EQ(QFileInfo(m_tmp.path() + QStringLiteral("/karvo")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions{});

    // Without XDG_CACHE_HOME: ~/.cache.
    QTemporaryDir home;
    // TearDown restores only XDG_CACHE_HOME, so HOME is saved and put back inside this test. The
    // check in between is an EXPECT, which lets the restore run even when it fails.
    const QByteArray oldHome = qgetenv("HOME");
    qunsetenv("XDG_CACHE_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    EXPECT_EQ(PastaTrabalho(), home.path() + QStringLiteral("/.cache/karvo/BOLVERIN/"));
    qputenv("HOME", oldHome);
}

TEST_F(PortsTest, WorkingFolderFallsBackWhenTheCacheFolderIsUnusable)
{
    QFile blocker(m_tmp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker.fileName())); // a file cannot hold a folder
    EXPECT_EQ(PastaTrabalho(), QStringLiteral("/tmp/KARVO/"));
}

TEST_F(PortsTest, AvailabilityOfDevices)
{
    Pty pty;
    QFile regular(m_tmp.path() + QStringLiteral("/not-a-port"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();

    EXPECT_TRUE(PortaSerialDisponivel(pty.slavePath()));
    EXPECT_FALSE(PortaSerialDisponivel(QStringLiteral("COM99")));
    EXPECT_FALSE(PortaSerialDisponivel(QStringLiteral("/dev/serial/by-id/no-such-adapter")));
    EXPECT_FALSE(PortaSerialDisponivel(QString()));
    // The null device and a regular file can both be opened, so a successful open alone must not
    // make a name count as a serial port.
    EXPECT_FALSE(PortaSerialDisponivel(QStringLiteral("/dev/null")));
    EXPECT_FALSE(PortaSerialDisponivel(regular.fileName()));
    // Checking leaves the port free.
    EXPECT_TRUE(PortaSerialDisponivel(pty.slavePath()));
}

TEST_F(PortsTest, PortHeldByAnotherProgramIsUnavailable)
{
    // Both ways of claiming a device have to be noticed, each on a new pseudo-terminal so that one
    // claim can't influence the other.
    for (auto mode : {DeviceHolder::Mode::Exclusive, DeviceHolder::Mode::Flock}) {
        Pty pty;
        DeviceHolder holder(pty.slavePath(), mode);
        EXPECT_FALSE(PortaSerialDisponivel(pty.slavePath())) << int(mode);

        QSerialPort port;
        EXPECT_FALSE(AbrePortaBalanca(&port, scaleOn(pty.slavePath())));
        EXPECT_FALSE(port.isOpen());
        expectOneWarning(m_dialogs, unavailablePort(pty.slavePath()));
        // expectOneWarning counts every dialog collected so far, so without this the second pass
        // would find two.
        m_dialogs.clear();

        // Checking the same device again after the release shows that the holder was the reason
        // for the refusal, not the pseudo-terminal itself.
        holder.release();
        EXPECT_TRUE(PortaSerialDisponivel(pty.slavePath())) << int(mode);
    }
}

TEST_F(PortsTest, PortOpenInThisProgramIsUnavailable)
{
    Pty pty;
    QSerialPort first;
    ASSERT_TRUE(AbrePortaBalanca(&first, scaleOn(pty.slavePath())));
    // The check refuses a device this same process holds open, so code must not ask whether a port
    // is available after opening it.
    EXPECT_FALSE(PortaSerialDisponivel(pty.slavePath()));
    FechaPorta(&first);
    EXPECT_TRUE(PortaSerialDisponivel(pty.slavePath()));
}

TEST_F(PortsTest, ScalePortOpensWithTheWorkstationSettingsAndReceives)
{
    Pty pty;
    TParametrizacaoPeriferico p = scaleOn(pty.slavePath());
    // Every value differs from those in scaleOn, so each property checked below must have come
    // from this record.
    p.BitsSegundos = 19200;
    p.BitsDados = 7;
    p.BitsParada = 2;
    p.Paridade = ppImpar;
    p.ControleFluxo = cfSoftware;

    QSerialPort port;
    ASSERT_TRUE(AbrePortaBalanca(&port, p));
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
    EXPECT_EQ(port.baudRate(), 19200);
    EXPECT_EQ(port.dataBits(), QSerialPort::Data7);
    EXPECT_EQ(port.stopBits(), QSerialPort::TwoStop);
    EXPECT_EQ(port.parity(), QSerialPort::OddParity);
    EXPECT_EQ(port.flowControl(), QSerialPort::SoftwareControl);

    // Bytes written before the open are not read: the input was cleared.
    QSignalSpy ready(&port, &QIODevice::readyRead);
    // Serial data may arrive in pieces, so the loop collects until it has all 8 bytes (S, six
    // digits and the carriage return). It looks at bytesAvailable() first because the spy waits
    // only for a new signal; 5 seconds without one ends the loop and the comparison fails.
    pty.write(QByteArrayLiteral("S001234\r"));
    QByteArray got;
    while (got.size() < 8 && (port.bytesAvailable() > 0 || ready.wait(5000)))
        got += port.readAll();
    EXPECT_EQ(got, QByteArrayLiteral("S001234\r"));
}

TEST_F(PortsTest, ScaleSettingsOutsideTheListsLeaveThePortAsItWas)
{
    Pty pty;
    QSerialPort port;
    // Non-default values, so that a skipped setting can be told from one reset to its default.
    port.setBaudRate(4800);
    port.setDataBits(QSerialPort::Data6);
    TParametrizacaoPeriferico p = scaleOn(pty.slavePath());
    p.BitsSegundos = 31250;
    p.BitsDados = 9;
    p.BitsParada = 3;
    p.Paridade = ppEspaco;
    ASSERT_TRUE(AbrePortaBalanca(&port, p));
    EXPECT_EQ(port.baudRate(), 4800);
    EXPECT_EQ(port.dataBits(), QSerialPort::Data6);
    // Not every odd value is skipped: 31250 baud and 9 data bits leave 4800 and 6 in place, but a
    // stop value of 3 still selects two stop bits. Space parity is an accepted choice.
    EXPECT_EQ(port.stopBits(), QSerialPort::TwoStop);
    EXPECT_EQ(port.parity(), QSerialPort::SpaceParity);
}

TEST_F(PortsTest, MissingScalePortWarnsWithItsName)
{
    QSerialPort port;
    // The warning carries the configured name COM99, not the device path it maps to, /dev/ttyS98.
    EXPECT_FALSE(AbrePortaBalanca(&port, scaleOn(QStringLiteral("COM99"))));
    expectOneWarning(m_dialogs, unavailablePort(QStringLiteral("COM99")));
}

TEST_F(PortsTest, UnknownComponentWarns)
{
    // A plain QObject is neither a serial port nor a socket. Both open routines must refuse it
    // with the same text, whose line break is a bare carriage return, so two identical entries are
    // expected.
    QObject other;
    EXPECT_FALSE(AbrePortaBalanca(&other, scaleOn(QStringLiteral("COM1"))));
    DataPacket packet;
    EXPECT_FALSE(AbrePortaLeitor(&other, &packet, scaleOn(QStringLiteral("COM1"))));
    const QString text = QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!");
    EXPECT_EQ(m_dialogs.texts(), QStringList({text, text}));
}

TEST_F(PortsTest, ClosingSavesSettingsThatAnUnconfiguredWorkstationLoads)
{
    Pty pty;
    {
        QSerialPort port;
        TParametrizacaoPeriferico p = scaleOn(pty.slavePath());
        p.BitsSegundos = 38400;
        p.Paridade = ppPar;
        p.ControleFluxo = cfHardware;
        ASSERT_TRUE(AbrePortaBalanca(&port, p));
        // Closing an open port is what writes PORT.INI, and the rest of the test depends on it. It
        // also frees the pseudo-terminal that the reader opens later.
        FechaPorta(&port);
        EXPECT_FALSE(port.isOpen());
    }
    ASSERT_TRUE(QFile::exists(workFolder() + QStringLiteral("PORT.INI")));

    // Scale: configured from PORT.INI, but its port name in the record is empty: not opened.
    QSerialPort scale;
    EXPECT_FALSE(AbrePortaBalanca(&scale, TParametrizacaoPeriferico{}));
    EXPECT_FALSE(scale.isOpen());
    // A new QSerialPort starts at 9600 baud without parity or flow control, so these three values
    // can only come from the saved file.
    EXPECT_EQ(scale.baudRate(), 38400);
    EXPECT_EQ(scale.parity(), QSerialPort::EvenParity);
    EXPECT_EQ(scale.flowControl(), QSerialPort::HardwareControl);

    // Reader: configured from PORT.INI and opened on the port name found there.
    QSerialPort reader;
    DataPacket packet;
    EXPECT_TRUE(AbrePortaLeitor(&reader, &packet, TParametrizacaoPeriferico{}));
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.baudRate(), 38400);
    EXPECT_TRUE(m_dialogs.shown().isEmpty()) << m_dialogs.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(PortsTest, MalformedSettingsFileChangesNothing)
{
    QDir().mkpath(workFolder());
    // Three kinds of bad file: a readable section whose values are all unusable, binary noise with
    // an unclosed section header, and an empty file. None may alter the port or stop the routines.
    const QList<QByteArray> contents = {
        QByteArrayLiteral(
            "[ComPort]\nPort=\nBaudRate=fast\nDataBits=12\nStopBits=7\nParity=maybe\nFlowControl=\x01\x02\n"),
        QByteArrayLiteral("\x00\xff\xfe garbage [[[ = = \n\n[ComPort\nBaudRate"),
        QByteArray(),
    };
    for (const QByteArray &content : contents) {
        QFile f(workFolder() + QStringLiteral("PORT.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();

        QSerialPort port;
        // Values set by hand that are not the class defaults, so falling back to defaults would be
        // caught as well as loading something from the file.
        port.setBaudRate(2400);
        port.setDataBits(QSerialPort::Data7);
        port.setParity(QSerialPort::MarkParity);
        EXPECT_FALSE(AbrePortaBalanca(&port, TParametrizacaoPeriferico{}));
        EXPECT_EQ(port.baudRate(), 2400);
        EXPECT_EQ(port.dataBits(), QSerialPort::Data7);
        EXPECT_EQ(port.parity(), QSerialPort::MarkParity);

        DataPacket packet;
        // Of the two open attempts in a pass only this one warns; the scale routine returns false
        // silently when there is no port name. That is why the dialog count afterwards equals the
        // number of contents, 3.
        EXPECT_FALSE(AbrePortaLeitor(&port, &packet, TParametrizacaoPeriferico{}));
    }
    // The reader found no port name: the warning names an empty port.
    EXPECT_EQ(m_dialogs.texts().size(), contents.size());
    EXPECT_EQ(m_dialogs.texts().value(0),
              QStringLiteral("Leitor Serial parametrizado \"\" não existe ou está indisponível."));
}

TEST_F(PortsTest, SettingsFileInAGivenFolder)
{
    Pty pty;
    QSerialPort port;
    // The port is only named and configured, never opened: saving works from its properties.
    port.setPortName(pty.slavePath());
    port.setBaudRate(1200);
    port.setStopBits(QSerialPort::OneAndHalfStop);
    GravaConfiguracaoPorta(&port, m_tmp.path(), QStringLiteral("X.INI"));
    // Read back through QSettings on its own, which pins the group, the key names and the stored
    // text. One and a half stop bits are saved as 1.5.
    QSettings ini(m_tmp.path() + QStringLiteral("/X.INI"), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("ComPort/Port")).toString(), pty.slavePath());
    EXPECT_EQ(ini.value(QStringLiteral("ComPort/BaudRate")).toInt(), 1200);
    EXPECT_EQ(ini.value(QStringLiteral("ComPort/StopBits")).toString(), QStringLiteral("1.5"));

    // A folder that cannot be written: nothing happens, nothing is thrown.
    GravaConfiguracaoPorta(&port, QStringLiteral("/proc/no-such-folder"), QStringLiteral("PORT.INI"));
    QObject notAPort;
    // An object that is not a serial port has nothing to save, so no PORT.INI may appear in the
    // working folder.
    GravaConfiguracaoPorta(&notAPort, QString(), QStringLiteral("PORT.INI"));
    EXPECT_FALSE(QFile::exists(workFolder() + QStringLiteral("PORT.INI")));
}

TEST_F(PortsTest, ReaderDeliversPacketsBetweenItsTexts)
{
    Pty pty;
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacaoLeitor = pty.slavePath();
    p.BitsSegundosLeitor = 115200; // not a reader speed: stays as it was
    p.BitsDadosLeitor = 8;
    p.BitsParadaLeitor = 1;
    p.StringInicioLeitor = QStringLiteral("\x02");
    p.StringFimLeitor = QStringLiteral("\x03");

    QSerialPort port;
    DataPacket packet;
    ASSERT_TRUE(AbrePortaLeitor(&port, &packet, p));
    // The speed stays at 9600, the QSerialPort default, because 115200 was not accepted.
    EXPECT_EQ(port.baudRate(), 9600);
    QSignalSpy packets(&packet, &DataPacket::packet);
    // The literal is split after \x02 because a hex escape takes every hex digit that follows it,
    // so the digits 0123 would otherwise become part of the escape. The text before the start byte
    // is to be dropped, and the packet stays open at the end of this write.
    pty.write(QByteArrayLiteral("noise\x02"
                                "0123"));
    // Completes the first packet with 45678901A and the stop byte, then begins another that never
    // ends. The first packet emitted is therefore the start byte, 012345678901A and the stop byte,
    // with both marker bytes kept.
    pty.write(QByteArrayLiteral("45678901A\x03\x02"
                                "9999"));
    // The writes can be delivered in any number of reads, so the wait is for the signal and not
    // for a byte count. A timeout fails the ASSERT and leaves the test, which keeps at(0) from
    // being called on an empty list.
    while (packets.isEmpty())
        ASSERT_TRUE(packets.wait(5000));
    EXPECT_EQ(packets.at(0).at(0).toString(), QStringLiteral("\x02"
                                                             "012345678901A\x03"));
}

TEST_F(PortsTest, MissingReaderWarns)
{
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    // The reader takes its port from its own field and has its own warning text, different from
    // the scale's.
    p.PortaComunicacaoLeitor = QStringLiteral("COM42");
    QSerialPort port;
    DataPacket packet;
    EXPECT_FALSE(AbrePortaLeitor(&port, &packet, p));
    expectOneWarning(
        m_dialogs, QStringLiteral("Leitor Serial parametrizado \"COM42\" não existe ou está indisponível."));
}

TEST_F(PortsTest, ClosingWhatIsNotOpenDoesNothing)
{
    QSerialPort port;
    QTcpSocket socket;
    QObject other;
    FechaPorta(&port);
    FechaPorta(&socket);
    FechaPorta(&other);
    FechaPorta(nullptr);
    // Settings are saved only when an open serial port is closed. Writing them here would replace
    // a good PORT.INI with the values of a port that was never used.
    EXPECT_FALSE(QFile::exists(workFolder() + QStringLiteral("PORT.INI")));
}

// --- sockets -------------------------------------------------------------------------------

TParametrizacaoPeriferico scaleAt(const QString &ip, quint16 port)
{
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.balancaComunicacao = QStringLiteral("I");
    p.balancaIP = ip;
    // The record holds the port as a signed 16-bit number, so ports above 32767 turn negative:
    // 40000 is stored as -25536. The open routine has to read it back as unsigned.
    p.balancaIpPorta = static_cast<int16_t>(port);
    return p;
}

// A loopback port with nothing listening on it.
quint16 closedPort()
{
    // Listening without a port number lets the system pick a free one, which is then closed again.
    // The check is an EXPECT because gtest's ASSERT macros can't be used in a function that
    // returns a value.
    QTcpServer s;
    EXPECT_TRUE(s.listen(QHostAddress::LocalHost));
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

TEST_F(PortsTest, SocketConnectsToAListeningScale)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket socket;
    // For a socket the return value is false even when the connection works out. Callers have to
    // ask SocketConectado for the result.
    EXPECT_FALSE(AbrePortaBalanca(&socket, scaleAt(QStringLiteral("127.0.0.1"), server.serverPort())));
    EXPECT_TRUE(SocketConectado(&socket));
    EXPECT_TRUE(m_dialogs.shown().isEmpty());

    // The scale's readings arrive.
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(5000));
    // The server owns this connection object, so the test doesn't delete it.
    QTcpSocket *peer = server.nextPendingConnection();
    peer->write("[12.5]");
    // Sends the bytes now instead of waiting for the event loop.
    peer->flush();
    QSignalSpy ready(&socket, &QIODevice::readyRead);
    // The bytes may already have arrived before the spy existed, and then no further signal would
    // come, so the buffer is checked first.
    ASSERT_TRUE(socket.bytesAvailable() > 0 || ready.wait(5000));
    EXPECT_EQ(socket.readAll(), QByteArrayLiteral("[12.5]"));

    FechaPorta(&socket);
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
}

TEST_F(PortsTest, RefusedSocketWarnsWithHostAndPort)
{
    const quint16 port = closedPort();
    QTcpSocket socket;
    AbrePortaBalanca(&socket, scaleAt(QStringLiteral("127.0.0.7"), port));
    EXPECT_FALSE(SocketConectado(&socket));
    expectOneWarning(m_dialogs, unavailablePort(QStringLiteral("127.0.0.7:%1").arg(port)));
}

TEST_F(PortsTest, SocketToAHostThatDoesNotAnswerGivesUpAfterTheWait)
{
    // A listener whose queue of pending connections is full drops further connection
    // attempts without an answer, as a host that is off the network would.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // With a backlog of 0, Linux still queues one connection. The filler below takes that place
    // and is never accepted, so the queue stays full for the rest of the test.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    // The bind asked for port 0, so the number the kernel chose has to be read back.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const quint16 port = ntohs(addr.sin_port);
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(filler.waitForConnected(5000));

    QTcpSocket socket;
    AbrePortaBalanca(&socket, scaleAt(QStringLiteral("127.0.0.1"), port));
    QElapsedTimer timer;
    // Started after the open routine returns, so the time measured is the wait inside
    // SocketConectado alone, which must last at least half a second before giving up.
    timer.start();
    EXPECT_FALSE(SocketConectado(&socket));
    EXPECT_GE(timer.elapsed(), 500);
    expectOneWarning(m_dialogs, unavailablePort(QStringLiteral("127.0.0.1:%1").arg(port)));
    FechaPorta(&socket);
    ::close(listener);
}

TEST_F(PortsTest, SocketWithoutAddressWarns)
{
    QTcpSocket socket;
    AbrePortaBalanca(&socket, scaleAt(QString(), 0));
    EXPECT_FALSE(SocketConectado(&socket));
    // With no host configured the warning still uses the host:port form, which leaves just the
    // colon and the port.
    expectOneWarning(m_dialogs, unavailablePort(QStringLiteral(":0")));
}

TEST_F(PortsTest, SocketPortAbove32767)
{
    QTcpServer server;
    // Find a free high port.
    quint16 port = 0;
    // Takes the first port from 40000 to 40099 that can be bound; a non-zero port ends the loop.
    // The range lies wholly above 32767, so scaleAt always stores a negative number here.
    for (quint16 candidate = 40000; candidate < 40100 && port == 0; ++candidate)
        if (server.listen(QHostAddress::LocalHost, candidate))
            port = candidate;
    ASSERT_NE(port, 0);
    QTcpSocket socket;
    AbrePortaBalanca(&socket, scaleAt(QStringLiteral("127.0.0.1"), port));
    // Connects only if the stored negative value is turned back into the same port, for example
    // -25536 into 40000.
    EXPECT_TRUE(SocketConectado(&socket));
}

// --- packet splitter -------------------------------------------------------------------------

struct PacketCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as gtest requires.
    const char *name;
    QByteArray start;
    QByteArray stop;
    bool discardNull;
    // Each entry is one call to feed(), so where the entries are cut decides what has to be
    // carried from one call to the next.
    QList<QByteArray> chunks;
    QStringList packets;
    bool lineEnd = false; // packets end at line endings when there is no stop text (scale sockets)
};

// gtest picks this up by its name and signature to show a parameter, in place of a dump of the
// structure's raw bytes.
void PrintTo(const PacketCase &c, std::ostream *os)
{
    *os << c.name;
}

class PacketSplitting : public ::testing::TestWithParam<PacketCase>
{
};

TEST_P(PacketSplitting, Splits)
{
    const PacketCase &c = GetParam();
    DataPacket packet;
    // Latin-1 turns each byte into exactly one character, so bytes such as 0xE9 survive the
    // conversion in the texts and in the expected packets alike.
    packet.setStartString(QString::fromLatin1(c.start));
    packet.setStopString(QString::fromLatin1(c.stop));
    packet.setDiscardNull(c.discardNull);
    packet.setLineEndStop(c.lineEnd);
    // Small enough for the runs of 100 x characters in the table to exceed it, while the ordinary
    // packets stay well below.
    packet.setMaxPacketSize(64);
    QStringList got;
    // Sender and receiver live in the same thread, so the lambda runs inside feed() and the list
    // is complete when the loop ends, without an event loop.
    QObject::connect(&packet, &DataPacket::packet, &packet, [&got](const QString &t) { got << t; });
    for (const QByteArray &chunk : c.chunks)
        packet.feed(chunk);
    EXPECT_EQ(got, c.packets);
}

// With line ends on, a packet closes at the carriage return without waiting for more: "S0012\r" is
// emitted at once, and the "\n" opening the next chunk is swallowed as its other half, while
// "S0015\r\n" arriving whole keeps both. Blank lines yield nothing and an unfinished "S00" stays
// pending. In the broken frame, a second start byte discards the "S000" collected so far. Arrays
// holding a NUL byte pass their length, since the constructor would otherwise stop at the NUL.
const PacketCase kPackets[] = {
    {"StartAndStop",
     "\x02",
     "\x03",
     false,
     {"xx\x02"
      "AB",
      "C\x03\x02"
      "D\x03"
      "yy"},
     {QStringLiteral("\x02"
                     "ABC\x03"),
      QStringLiteral("\x02"
                     "D\x03")}},
    {"MultiByteTextsSplitAcrossChunks",
     "<<",
     ">>",
     false,
     {"noise<", "<1234>", ">tail<<5", ">>"},
     {QStringLiteral("<<1234>>"), QStringLiteral("<<5>>")}},
    {"StopOnly",
     "",
     "\r\n",
     false,
     {"S0012\r\nS00", "13\r\n"},
     {QStringLiteral("S0012\r\n"), QStringLiteral("S0013\r\n")}},
    {"NoTextsGiveEachChunk", "", "", false, {"abc", "de"}, {QStringLiteral("abc"), QStringLiteral("de")}},
    {"NulBytesDiscarded",
     "\x02",
     "\x03",
     true,
     {QByteArray("\x02"
                 "1\0"
                 "2\x03",
                 5)},
     {QStringLiteral("\x02"
                     "12\x03")}},
    {"NulBytesKept",
     "",
     "\x03",
     false,
     {QByteArray("1\0"
                 "2\x03",
                 4)},
     {QString::fromLatin1(QByteArray("1\0"
                                     "2\x03",
                                     4))}},
    {"EightBitBytesAreCharacters", "", "\n", false, {"\xe9\xff\n"}, {QString::fromLatin1("\xe9\xff\n")}},
    {"OverlongPacketDropped",
     "\x02",
     "\x03",
     false,
     {"\x02" + QByteArray(100, 'x'), "\x03\x02"
                                     "ok\x03"},
     {QStringLiteral("\x02"
                     "ok\x03")}},
    {"BrokenFrameRestartsAtTheNextStart",
     "\x02",
     "\x03",
     false,
     {"\x02S000", "\x02S0001805\x03\r\n"},
     {QStringLiteral("\x02S0001805\x03")}},
    {"LineEndsCloseReadingsCutAnywhere",
     "",
     "",
     false,
     {"S0012\r", "\nS00", "13\n\r\n", "S0014\rS0015\r\n", "S00"},
     {QStringLiteral("S0012\r"), QStringLiteral("S0013\n"), QStringLiteral("S0014\r"), QStringLiteral("S0015\r\n")},
     true},
    {"StartTextWithLineEnd",
     "\x02",
     "",
     false,
     {"\r\n\x02S00", "01805\r\n\x02S1\r"},
     {QStringLiteral("\x02S0001805\r\n"), QStringLiteral("\x02S1\r")},
     true},
    {"StopTextWinsOverLineEnd", "\x02", "\x03", false, {"\x02"
                                                                "A\r\nB\x03"},
     {QStringLiteral("\x02"
                     "A\r\nB\x03")},
     true},
    {"LineOfNoiseDropped", "", "", false, {QByteArray(100, 'x'), "ok\n"}, {QStringLiteral("ok\n")}, true},
};

// The generator names each case after its row, so a failure reads as Splits/StartAndStop and not
// as an index, and a single row can be selected with a filter.
INSTANTIATE_TEST_SUITE_P(DataPacket, PacketSplitting, ::testing::ValuesIn(kPackets),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
