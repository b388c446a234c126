/*
 * Opens, probes and closes the serial ports and TCP sockets behind the scale and the barcode-style
 * reader, and keeps serial settings in an INI file between sessions. Both open routines close the
 * device first, which saves the settings of an open serial port to the same file they may then
 * load from. A serial port passes an availability probe before it is opened, and the result is
 * final. A socket is only told to connect, and SocketConectado later waits for the outcome. The
 * host and port travel between those two steps as dynamic properties on the socket itself.
 */
#include "peripherals/Rotinas.h"

#include "peripherals/DataPacket.h"
#include "platform/io/UserFolders.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>

#include <exception>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace karvo::peripherals {

namespace {

const QString kSettingsFile = QStringLiteral("PORT.INI");
const QString kSettingsGroup = QStringLiteral("ComPort");
// AbrePortaBalanca writes these two properties on the socket and SocketConectado reads them back
// for its warning text, so both must use the same keys.
const char kHostProperty[] = "karvoScaleHost";
const char kPortProperty[] = "karvoScalePort";

void warn(const QString &text)
{
    ui::Dialogs::current().message({QStringLiteral(".:: Advertência ::."),
                                    text,
                                    ui::Icon::Warning,
                                    int(ui::Button::Ok),
                                    ui::Button::Ok,
                                    {}});
}

void warnUnknownDevice()
{
    warn(QStringLiteral("Dispositivo desconhecido.") + QLatin1Char('\r') +
         QStringLiteral("Entre em contato com o suporte técnico!"));
}

// Lets the event loop run for ms milliseconds: the screen keeps painting and devices keep
// delivering their events.
void runEventsFor(int ms)
{
    // Zero or a negative wait still handles the events already pending, then returns without
    // starting a loop.
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    // Slots run inside this nested loop, so an object the caller holds may be deleted before it
    // returns; callers that touch one afterwards guard it with a QPointer.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Comparing doubles with == is exact here because 1 and 1.5 have exact binary forms. Every other
// value, 0 included, gives two stop bits.
QSerialPort::StopBits stopBitsOf(double bits)
{
    if (bits == 1)
        return QSerialPort::OneStop;
    if (bits == 1.5)
        return QSerialPort::OneAndHalfStop;
    return QSerialPort::TwoStop;
}

QSerialPort::Parity parityOf(TParidadePeriferico p)
{
    switch (p) {
    case ppNenhum:
        return QSerialPort::NoParity;
    case ppPar:
        return QSerialPort::EvenParity;
    case ppImpar:
        return QSerialPort::OddParity;
    case ppMarca:
        return QSerialPort::MarkParity;
    // Space parity also catches values outside the four named ones, whereas flowOf falls back to
    // no flow control.
    default:
        return QSerialPort::SpaceParity;
    }
}

QSerialPort::FlowControl flowOf(TControleFluxo f)
{
    switch (f) {
    case cfHardware:
        return QSerialPort::HardwareControl;
    case cfSoftware:
        return QSerialPort::SoftwareControl;
    default:
        return QSerialPort::NoFlowControl;
    }
}

struct LineSettings
{
    QString name;
    int32_t speed;
    int32_t dataBits;
    double stopBits;
    TParidadePeriferico parity;
    TControleFluxo flow;
};

// Applies the settings to a port without opening it. A speed missing from the list, or data bits
// outside 5 to 8, is skipped silently and the port keeps its earlier value: 115200 is accepted for
// the scale, but with the reader's list, which ends at 38400, it changes nothing.
void configure(QSerialPort &port, const LineSettings &s, std::initializer_list<int> speeds)
{
    port.setPortName(serialDevicePath(s.name));
    for (int allowed : speeds)
        if (s.speed == allowed)
            port.setBaudRate(s.speed);
    if (s.dataBits >= 5 && s.dataBits <= 8)
        port.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
    port.setStopBits(stopBitsOf(s.stopBits));
    port.setParity(parityOf(s.parity));
    port.setFlowControl(flowOf(s.flow));
}

// The full device path of an open or configured QSerialPort.
QString locationOf(const QSerialPort &port)
{
    // QSerialPort reports a port under /dev by its short name, so the prefix is put back: ttyS2
    // becomes /dev/ttyS2. An empty name stays empty instead of turning into the bare folder.
    const QString name = port.portName();
    return name.isEmpty() || name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

QString settingsPath(const QString &folder, const QString &file)
{
    // A blank folder means the working folder; FechaPorta relies on this by passing an empty
    // string.
    QString dir = folder.trimmed().isEmpty() ? PastaTrabalho() : folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + file;
}

} // namespace

// One shared instance, built on first use. It is returned by reference, so a changed wait applies
// from the next open or connection check.
PortWaits &portWaits()
{
    static PortWaits waits;
    return waits;
}

// Only ASCII digits pass, not the digits of other scripts that QChar::isDigit would accept.
// Separators and signs are dropped too, so "-12,5 kg" gives "125".
QString SomenteNumeros(const QString &texto)
{
    QString out;
    for (QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

// Turns a configured port name into a device path. COM names count from 1 and ttyS devices from 0,
// so "com3" gives /dev/ttyS2. An absolute path is kept, and other names get the prefix, as ttyUSB0
// does in /dev/ttyUSB0. Blank input gives an empty path, which PortaSerialDisponivel treats as
// unavailable.
QString serialDevicePath(const QString &portName)
{
    const QString name = portName.trimmed();
    if (name.isEmpty())
        return {};
    // At most four digits are matched, so the conversion to int cannot overflow.
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,4})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(name);
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        // COM0 has no ttyS counterpart; it falls through and is treated as a plain device name.
        if (n >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return QStringLiteral("/dev/") + name;
}

// Creates the folder when needed on each call. Both candidate paths end in a slash, so callers
// append a file name directly.
QString PastaTrabalho()
{
    const QString fallback = QStringLiteral("/tmp/KARVO/");
    QString folder = fallback;
    // The user's cache folder, not the temporary folder every user shares.
    const QString cache = karvo::io::cacheFolder();
    if (!cache.isEmpty())
        folder = cache + QStringLiteral("/BOLVERIN/");
    if (!QDir().mkpath(folder)) {
        folder = fallback;
        QDir().mkpath(folder);
    }
    return folder;
}

// Tells whether a port exists, is a terminal and is free, by trying each way another program may
// hold it. The caller's own port must be closed first, or it can count as the holder. The answer
// holds only for this moment, so callers still check the result of their own open.
bool PortaSerialDisponivel(const QString &porta)
{
    const QString path = serialDevicePath(porta);
    if (path.isEmpty())
        return false;
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the device
    // from becoming this process's controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false; // missing, no permission, or held exclusively by another program
    // A regular file or another kind of device can open as well, but only a terminal passes here.
    bool available = ::isatty(fd) == 1;
#ifdef TIOCGEXCL
    // An exclusive open by another program (serial-port libraries set it); the superuser
    // could open it anyway, so ask for the mode itself.
    int exclusive = 0;
    // If the driver does not answer this query, the result so far stands and the later checks
    // decide.
    if (available && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        available = false;
#endif
    if (available) {
        // LOCK_NB makes the attempt return at once instead of waiting for the holder. A lock
        // gained here is only a test and is released straight away.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            available = false; // a terminal program holds the device lock
        else
            ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    if (available) {
        // Serial-port programs built on Qt also leave a lock file; the port's own open
        // honours it.
        QSerialPort probe;
        // The descriptor above is already closed, so this open competes only with other holders.
        probe.setPortName(path);
        available = probe.open(QIODevice::ReadWrite);
        if (available)
            probe.close();
    }
    return available;
}

// Reads each setting on its own: a missing or invalid entry leaves the port's present value, and
// the rest still apply. True therefore means the file was readable, not that it held any usable
// setting. The port is not opened.
bool loadPortSettings(QSerialPort &port, const QString &filePath)
{
    if (!QFileInfo(filePath).isFile())
        return false;
    QSettings ini(filePath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return false;
    ini.beginGroup(kSettingsGroup);
    bool ok = false;
    const QString name = ini.value(QStringLiteral("Port")).toString().trimmed();
    if (!name.isEmpty())
        port.setPortName(serialDevicePath(name));
    // ok belongs to the latest conversion, so it is tested before the next toInt overwrites it.
    // Any positive speed is taken here, without the fixed lists used by configure.
    const int speed = ini.value(QStringLiteral("BaudRate")).toString().toInt(&ok);
    if (ok && speed > 0)
        port.setBaudRate(speed);
    const int data = ini.value(QStringLiteral("DataBits")).toString().toInt(&ok);
    if (ok && data >= 5 && data <= 8)
        port.setDataBits(static_cast<QSerialPort::DataBits>(data));
    const QString stop = ini.value(QStringLiteral("StopBits")).toString().trimmed();
    if (stop == QLatin1String("1"))
        port.setStopBits(QSerialPort::OneStop);
    else if (stop == QLatin1String("1.5"))
        port.setStopBits(QSerialPort::OneAndHalfStop);
    else if (stop == QLatin1String("2"))
        port.setStopBits(QSerialPort::TwoStop);
    // Lowercasing lets the capitalised names written by GravaConfiguracaoPorta, such as "Even",
    // match this table. A text outside it changes nothing.
    const QString parity = ini.value(QStringLiteral("Parity")).toString().trimmed().toLower();
    static const QList<std::pair<QString, QSerialPort::Parity>> parities = {
        {QStringLiteral("none"), QSerialPort::NoParity},
        {QStringLiteral("even"), QSerialPort::EvenParity},
        {QStringLiteral("odd"), QSerialPort::OddParity},
        {QStringLiteral("mark"), QSerialPort::MarkParity},
        {QStringLiteral("space"), QSerialPort::SpaceParity}};
    for (const auto &[text, value] : parities)
        if (parity == text)
            port.setParity(value);
    const QString flow = ini.value(QStringLiteral("FlowControl")).toString().trimmed().toLower();
    if (flow == QLatin1String("none"))
        port.setFlowControl(QSerialPort::NoFlowControl);
    else if (flow == QLatin1String("hardware"))
        port.setFlowControl(QSerialPort::HardwareControl);
    else if (flow == QLatin1String("software"))
        port.setFlowControl(QSerialPort::SoftwareControl);
    return true;
}

// Writes the port's current settings under the keys and texts that loadPortSettings understands; a
// new value must be added in both places. Objects other than a QSerialPort, null included, are
// ignored.
void GravaConfiguracaoPorta(QObject *porta, const QString &pasta, const QString &arquivo)
{
    auto *port = qobject_cast<QSerialPort *>(porta);
    if (!port)
        return;
    try {
        QSettings ini(settingsPath(pasta, arquivo), QSettings::IniFormat);
        ini.beginGroup(kSettingsGroup);
        // The full path is stored, and serialDevicePath returns it unchanged when it is loaded.
        ini.setValue(QStringLiteral("Port"), locationOf(*port));
        ini.setValue(QStringLiteral("BaudRate"), port->baudRate());
        ini.setValue(QStringLiteral("DataBits"), int(port->dataBits()));
        // Stop bits are stored as text because 1.5 is one of the choices and the loader compares
        // strings.
        const QString stop = port->stopBits() == QSerialPort::OneStop          ? QStringLiteral("1")
                             : port->stopBits() == QSerialPort::OneAndHalfStop ? QStringLiteral("1.5")
                                                                               : QStringLiteral("2");
        ini.setValue(QStringLiteral("StopBits"), stop);
        QString parity;
        switch (port->parity()) {
        case QSerialPort::EvenParity:
            parity = QStringLiteral("Even");
            break;
        case QSerialPort::OddParity:
            parity = QStringLiteral("Odd");
            break;
        case QSerialPort::MarkParity:
            parity = QStringLiteral("Mark");
            break;
        case QSerialPort::SpaceParity:
            parity = QStringLiteral("Space");
            break;
        default:
            parity = QStringLiteral("None");
            break;
        }
        ini.setValue(QStringLiteral("Parity"), parity);
        const QString flow = port->flowControl() == QSerialPort::HardwareControl ? QStringLiteral("Hardware")
                             : port->flowControl() == QSerialPort::SoftwareControl
                                 ? QStringLiteral("Software")
                                 : QStringLiteral("None");
        ini.setValue(QStringLiteral("FlowControl"), flow);
        ini.endGroup();
        ini.sync();
    } catch (const std::exception &) {
        // Settings that cannot be stored are not worth stopping the station for.
    }
}

// Closes either kind of device and does nothing for null, other objects or a device already
// closed. Only a serial port that was open has its settings saved.
void FechaPorta(QObject *componente)
{
    if (auto *port = qobject_cast<QSerialPort *>(componente)) {
        if (!port->isOpen())
            return;
        GravaConfiguracaoPorta(port, QString(), kSettingsFile);
        // Clearing needs an open port, so it comes before close; bytes still waiting in either
        // direction are discarded.
        port->clear(QSerialPort::AllDirections);
        port->close();
        return;
    }
    if (auto *socket = qobject_cast<QTcpSocket *>(componente)) {
        // abort drops the connection at once without sending pending data, and also cancels a
        // connect in progress.
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
    }
}

// For a serial port, true means it is open and ready. For a socket the result is false even when
// connecting has started, so the caller must ask SocketConectado for the outcome.
bool AbrePortaBalanca(QObject *componente, TParametrizacaoPeriferico parametro)
{
    const QString folder = PastaTrabalho();
    // Closing comes first for two reasons: it may write the file loaded below, and a port still
    // open here could fail its own availability probe.
    FechaPorta(componente);

    if (auto *port = qobject_cast<QSerialPort *>(componente)) {
        if (parametro.Parametrizado) {
            configure(*port,
                      {parametro.PortaComunicacao, parametro.BitsSegundos, parametro.BitsDados,
                       parametro.BitsParada, parametro.Paridade, parametro.ControleFluxo},
                      {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200,
                       128000, 256000});
        } else {
            loadPortSettings(*port, folder + kSettingsFile);
        }
        if (parametro.PortaComunicacao.isEmpty())
            return false;
        if (!PortaSerialDisponivel(parametro.PortaComunicacao)) {
            warn(QStringLiteral("Porta de Comunicação parametrizada \"") + parametro.PortaComunicacao +
                 QStringLiteral("\" não existe ou está indisponível."));
            return false;
        }
        try {
            if (!port->open(QIODevice::ReadWrite))
                return false;
            // Bytes that were queued before this session are thrown away, so reading starts with
            // fresh data.
            port->clear(QSerialPort::AllDirections);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    // The cast wraps modulo 65536, so a port held as -15536 becomes 50000.
    if (auto *socket = qobject_cast<QTcpSocket *>(componente)) {
        // The port is a 16-bit number; read it unsigned so ports above 32767 survive.
        const auto tcpPort = static_cast<quint16>(parametro.balancaIpPorta);
        try {
            socket->abort();
            // The pause below runs events, and one of them may delete the socket.
            const QPointer<QTcpSocket> alive(socket);
            runEventsFor(portWaits().reopenPauseMs);
            if (!alive)
                return false;
            // Recorded before connecting, so a failed attempt can still be reported with its
            // target.
            socket->setProperty(kHostProperty, parametro.balancaIP);
            socket->setProperty(kPortProperty, int(tcpPort));
            socket->connectToHost(parametro.balancaIP, tcpPort);
        } catch (const std::exception &e) {
            warn(QStringLiteral("Não foi possível abrir a porta de comunicação \"") + parametro.balancaIP +
                 QLatin1Char(':') + QString::number(tcpPort) + QLatin1Char('\r') +
                 QString::fromLocal8Bit(e.what()));
        }
        return false;
    }

    warnUnknownDevice();
    return false;
}

// Waits for a connection that AbrePortaBalanca started and warns the user when there is none. A
// socket already connected or unconnected is judged at once, without waiting. Null returns false
// with no warning.
bool SocketConectado(QTcpSocket *socket)
{
    if (!socket)
        return false;
    const QPointer<QTcpSocket> alive(socket);
    if (socket->state() != QAbstractSocket::ConnectedState &&
        socket->state() != QAbstractSocket::UnconnectedState) {
        // Wait for the connect to finish, at most connectWaitMs, painting all the while.
        QEventLoop loop;
        QTimer::singleShot(portWaits().connectWaitMs, &loop, &QEventLoop::quit);
        // The loop is the context object, so this connection ends with it and the lambda cannot
        // use a dead reference. Intermediate states such as host lookup do not end the wait.
        QObject::connect(
            socket, &QAbstractSocket::stateChanged, &loop, [&loop](QAbstractSocket::SocketState s) {
                if (s == QAbstractSocket::ConnectedState || s == QAbstractSocket::UnconnectedState)
                    loop.quit();
            });
        // Deleting the socket ends the wait early; alive is then null and is tested before any
        // further use.
        QObject::connect(socket, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // After a timeout the socket may still be connecting. That counts as not connected, but the
    // attempt is not cancelled.
    if (alive && socket->state() == QAbstractSocket::ConnectedState)
        return true;

    QString host;
    int port = 0;
    if (alive) {
        // A socket that was not prepared by AbrePortaBalanca lacks the properties, so its peer
        // name and port are shown instead.
        const QVariant h = socket->property(kHostProperty);
        host = h.isValid() ? h.toString() : socket->peerName();
        const QVariant p = socket->property(kPortProperty);
        port = p.isValid() ? p.toInt() : int(socket->peerPort());
    }
    warn(QStringLiteral("Porta de Comunicação parametrizada \"") + host + QLatin1Char(':') +
         QString::number(port) + QStringLiteral("\" não existe ou está indisponível."));
    return false;
}

// Opens the reader's serial port and attaches the packet to it. Sockets are not supported: one
// passed here is disconnected by FechaPorta and then reported as an unknown device.
bool AbrePortaLeitor(QObject *porta, DataPacket *pacote, TParametrizacaoPeriferico parametro)
{
    const QString folder = PastaTrabalho();
    FechaPorta(porta);

    auto *port = qobject_cast<QSerialPort *>(porta);
    if (!port) {
        warnUnknownDevice();
        return false;
    }
    QString name = parametro.PortaComunicacaoLeitor;
    if (!parametro.Parametrizado) {
        loadPortSettings(*port, folder + kSettingsFile);
        // The name is taken back from the port, so the probe and the warning refer to the device
        // that will really be opened, even when no file was loaded.
        name = locationOf(*port);
    }
    if (!PortaSerialDisponivel(name)) {
        warn(QStringLiteral("Leitor Serial parametrizado \"") + name +
             QStringLiteral("\" não existe ou está indisponível."));
        return false;
    }
    try {
        if (parametro.Parametrizado) {
            configure(*port,
                      {name, parametro.BitsSegundosLeitor, parametro.BitsDadosLeitor,
                       parametro.BitsParadaLeitor, parametro.ParidadeLeitor, parametro.ControleFluxoLeitor},
                      {2400, 4800, 9600, 14400, 19200, 38400});
        }
        // Without a packet the port stays closed and no warning is shown, though its settings may
        // already have changed.
        if (!pacote)
            return false;
        // Port and delimiters are set before the open, so they are in place when the first byte
        // arrives.
        pacote->setComPort(port);
        pacote->setStartString(parametro.StringInicioLeitor);
        pacote->setStopString(parametro.StringFimLeitor);
        if (!port->open(QIODevice::ReadWrite))
            return false;
        port->clear(QSerialPort::AllDirections);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace karvo::peripherals
