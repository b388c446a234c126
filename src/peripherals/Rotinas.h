#pragma once

// Opening, checking and closing the station's peripherals: the scale on a serial port or a
// TCP socket, the serial badge reader with its packet splitter, the serial-port settings file
// "PORT.INI" and the module's working folder. The routines tell the operator about trouble
// themselves (warning boxes through the dialogs interface) and answer true or false.
//
// Port names: "COMn" is /dev/ttyS(n-1); a name that is a path (/dev/ttyUSB0,
// /dev/serial/by-id/...) is used as it stands; any other name is looked up under /dev.

#include "peripherals/ParametrizacaoPeriferico.h"

#include <QString>

QT_BEGIN_NAMESPACE
class QObject;
class QSerialPort;
class QTcpSocket;
QT_END_NAMESPACE

namespace karvo::peripherals {

class DataPacket;

// The working folder (ends with "/"), created when missing: the user's cache folder
// (karvo::io::cacheFolder) + "BOLVERIN/", or "/tmp/KARVO/" when that cannot be used.
QString PastaTrabalho();

// True when the serial device exists and no other program holds it (an exclusive open, a
// lock on the device, or the lock file that serial-port programs leave).
bool PortaSerialDisponivel(const QString &porta);

// Opens the scale: component is a QSerialPort (answers whether it opened) or a QTcpSocket
// (starts connecting and answers false; ask SocketConectado). Anything else: warning, false.
bool AbrePortaBalanca(QObject *componente, TParametrizacaoPeriferico parametro);

// Gives the socket time to connect while the screen keeps running (up to about 600 ms,
// less when it connects or fails sooner); warns and answers false when it is not connected.
bool SocketConectado(QTcpSocket *socket);

// Opens the serial badge reader and attaches the packet splitter with the reader's start and
// stop texts.
bool AbrePortaLeitor(QObject *porta, DataPacket *pacote, TParametrizacaoPeriferico parametro);

// Closes a serial port (after saving its settings in PORT.INI) or a socket; nothing for
// anything else or a device that is not open.
void FechaPorta(QObject *componente);

// Stores the serial port's settings in folder + file (the working folder when folder is blank).
void GravaConfiguracaoPorta(QObject *porta, const QString &pasta, const QString &arquivo);

// The digits "0" to "9" of text, in their order.
QString SomenteNumeros(const QString &texto);

// --- platform helpers --------------------------------------------------------------------

// The device path of a port name ("COM3" -> "/dev/ttyS2"); empty for an empty name.
QString serialDevicePath(const QString &portName);

// Loads the settings stored by GravaConfiguracaoPorta into port; values missing or malformed
// leave the port's setting as it was. Answers whether the file could be read at all.
bool loadPortSettings(QSerialPort &port, const QString &filePath);

// How long the routines let the event loop run where the station waits on a device. Tests
// shorten the pause before reconnecting a socket.
struct PortWaits
{
    int reopenPauseMs = 250;
    int connectWaitMs = 600;
};
PortWaits &portWaits();

} // namespace karvo::peripherals
