/*
 * Turns socket state changes, serial port errors and direct checks of the device into one small
 * state machine. A drop goes through caiu, which starts the timer; the timeout runs tenta, which
 * calls the reopening function and checks the result, so a failure leads back to caiu. Device
 * signals are ignored until ligar is called and again after desligar.
 */
#include "peripherals/ReconexaoPorta.h"

#include <QAbstractSocket>
#include <QSerialPort>

#include <algorithm>

namespace karvo::peripherals {

ReconexaoPorta::ReconexaoPorta(QIODevice *dispositivo, std::function<void()> reabre, QObject *parent)
    : QObject(parent), m_dispositivo(dispositivo), m_reabre(std::move(reabre))
{
    connect(&m_timer, &karvo::io::RetryTimer::timeout, this, &ReconexaoPorta::tenta);
    if (auto *socket = qobject_cast<QAbstractSocket *>(dispositivo)) {
        connect(socket, &QAbstractSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState s) {
            if (!m_ligada)
                return;
            if (s == QAbstractSocket::ConnectedState)
                muda(Estado::Conectada, QString());
            else if (s == QAbstractSocket::UnconnectedState)
                caiu(socket->errorString());
        });
    } else if (auto *serial = qobject_cast<QSerialPort *>(dispositivo)) {
        connect(serial, &QSerialPort::errorOccurred, this, [this, serial](QSerialPort::SerialPortError e) {
            // A device unplugged or gone: the port is useless until it is opened again.
            if (!m_ligada || (e != QSerialPort::ResourceError && e != QSerialPort::DeviceNotFoundError &&
                              e != QSerialPort::PermissionError))
                return;
            // The text is taken before close, which clears the device's error string.
            const QString motivo = serial->errorString();
            if (serial->isOpen())
                serial->close();
            caiu(motivo);
        });
    }
}

void ReconexaoPorta::ligar()
{
    m_ligada = true;
    m_espera = kPrimeiraEsperaMs;
    m_tentativas = 0;
    // A device that is already open is reported as connected at once; a closed one gets its first
    // retry scheduled.
    confere();
}

void ReconexaoPorta::desligar()
{
    m_ligada = false;
    m_timer.stop();
    muda(Estado::Desligada, QString());
}

void ReconexaoPorta::confere()
{
    if (!m_ligada)
        return;
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_dispositivo)) {
        switch (socket->state()) {
        case QAbstractSocket::ConnectedState: muda(Estado::Conectada, QString()); break;
        case QAbstractSocket::UnconnectedState: caiu(socket->errorString()); break;
        default: muda(Estado::Conectando, QString()); break; // the state change decides
        }
        return;
    }
    // A null device counts as closed and gives an empty reason.
    if (m_dispositivo && m_dispositivo->isOpen())
        muda(Estado::Conectada, QString());
    else
        caiu(m_dispositivo ? m_dispositivo->errorString() : QString());
}

void ReconexaoPorta::caiu(const QString &motivo)
{
    // One drop can be reported twice, by a signal and by confere; while a wait is running, further
    // reports neither restart nor lengthen it.
    if (!m_ligada || m_timer.isActive())
        return;
    muda(Estado::Aguardando, motivo);
    m_timer.start(m_espera);
}

void ReconexaoPorta::tenta()
{
    if (!m_ligada)
        return;
    ++m_tentativas;
    const int esperou = m_espera;
    // Doubled before the reopening, because a failure inside it may already start the next wait:
    // 500, 1000, 2000, 4000, 8000, then 10000 ms.
    m_espera = std::min(m_espera * 2, kEsperaMaximaMs);
    muda(Estado::Conectando, QString::number(esperou));
    if (m_reabre)
        m_reabre();
    confere();
}

void ReconexaoPorta::muda(Estado e, const QString &detalhe)
{
    if (e == Estado::Conectada) {
        m_timer.stop();
        m_espera = kPrimeiraEsperaMs;
        m_tentativas = 0;
    }
    // Repeated states are silent except Aguardando, since each failed attempt may bring a new
    // reason.
    if (e == m_estado && e != Estado::Aguardando)
        return;
    m_estado = e;
    emit estadoMudou(e, detalhe);
}

} // namespace karvo::peripherals
