#include "peripherals/DataPacket.h"

#include <QIODevice>

namespace karvo::peripherals {

DataPacket::DataPacket(QObject *parent) : QObject(parent) {}

void DataPacket::setComPort(QIODevice *device)
{
    if (m_connection)
        disconnect(m_connection);
    m_device = device;
    m_buffer.clear();
    if (device)
        m_connection = connect(device, &QIODevice::readyRead, this, &DataPacket::readDevice);
}

void DataPacket::readDevice()
{
    if (!m_device)
        return;
    const QByteArray data = m_device->readAll();
    emit recebidos(data);
    feed(data);
}

void DataPacket::feed(const QByteArray &data)
{
    if (m_discardNull) {
        QByteArray clean = data;
        clean.replace('\0', QByteArray());
        m_buffer.append(clean);
    } else {
        m_buffer.append(data);
    }

    for (;;) {
        if (!m_start.isEmpty()) {
            const qsizetype at = m_buffer.indexOf(m_start);
            if (at < 0) {
                // Keep only what may be the beginning of a start text.
                const qsizetype keep = qMin<qsizetype>(m_buffer.size(), m_start.size() - 1);
                m_buffer = m_buffer.right(keep);
                return;
            }
            m_buffer.remove(0, at);
        }
        if (m_buffer.isEmpty())
            return;
        qsizetype end = m_buffer.size();
        if (!m_stop.isEmpty()) {
            const qsizetype stop = m_buffer.indexOf(m_stop, m_start.size());
            if (stop < 0) {
                if (m_buffer.size() > m_maxSize)
                    m_buffer.clear(); // never completed: a line of noise
                return;
            }
            end = stop + m_stop.size();
        }
        const QByteArray p = m_buffer.left(end);
        m_buffer.remove(0, end);
        const QPointer<DataPacket> alive(this);
        emit packet(QString::fromLatin1(p));
        if (!alive)
            return; // a receiver deleted the splitter
    }
}

} // namespace karvo::peripherals
