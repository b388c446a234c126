/*
 * Turns bytes that arrive in chunks of any size into whole packets. Bytes from the attached device
 * go out raw through recebidos and then into feed, which appends them to m_buffer and cuts out as
 * many packets as it holds; an unfinished packet waits there for the next call. The start, stop
 * and line-end settings are read again on each feed, so a change also applies to bytes already
 * buffered.
 */
#include "peripherals/DataPacket.h"

#include <QIODevice>

namespace karvo::peripherals {

DataPacket::DataPacket(QObject *parent) : QObject(parent) {}

void DataPacket::setComPort(QIODevice *device)
{
    if (m_connection)
        disconnect(m_connection);
    m_device = device;
    // A partial packet from the former device must not be joined to the new one's bytes.
    m_buffer.clear();
    if (device)
        m_connection = connect(device, &QIODevice::readyRead, this, &DataPacket::readDevice);
}

void DataPacket::setFrameCodes(int startCode, int stopCode)
{
    // Codes outside 1 to 255 give an empty text, so 0 and 300 both mean no delimiter, while 2
    // gives the single byte 0x02.
    const auto text = [](int code) { return code > 0 && code < 256 ? QByteArray(1, char(code)) : QByteArray(); };
    m_start = text(startCode);
    m_stop = text(stopCode);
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
        } else if (m_lineEnd && m_stop.isEmpty()) {
            qsizetype blank = 0;
            while (blank < m_buffer.size() && (m_buffer.at(blank) == '\r' || m_buffer.at(blank) == '\n'))
                ++blank;
            m_buffer.remove(0, blank);
        }
        if (m_buffer.isEmpty())
            return;
        qsizetype end = m_buffer.size();
        if (!m_stop.isEmpty() || m_lineEnd) {
            qsizetype stop = -1;
            qsizetype stopSize = m_stop.size();
            if (!m_stop.isEmpty()) {
                stop = m_buffer.indexOf(m_stop, m_start.size());
            } else {
                for (qsizetype i = m_start.size(); i < m_buffer.size() && stop < 0; ++i)
                    if (m_buffer.at(i) == '\r' || m_buffer.at(i) == '\n')
                        stop = i;
                stopSize = stop >= 0 && m_buffer.mid(stop, 2) == "\r\n" ? 2 : 1;
            }
            if (stop < 0) {
                if (m_buffer.size() > m_maxSize)
                    m_buffer.clear(); // never completed: a line of noise
                return;
            }
            // Looks for a later start text that ends before the stop. With start S and stop E,
            // S12S34E has its stop at 6 and a second start at 3, so S12 is dropped and S34E is cut
            // on the next pass.
            if (!m_start.isEmpty() && stop > m_start.size()) {
                const qsizetype again = m_buffer.lastIndexOf(m_start, stop - m_start.size());
                if (again >= m_start.size()) {
                    m_buffer.remove(0, again); // the frame before it lost its end
                    continue;
                }
            }
            end = stop + stopSize;
        }
        const QByteArray p = m_buffer.left(end);
        // Removed before the signal goes out, so a receiver that calls feed or clear finds the
        // buffer consistent.
        m_buffer.remove(0, end);
        const QPointer<DataPacket> alive(this);
        emit packet(QString::fromLatin1(p));
        if (!alive)
            return; // a receiver deleted the splitter
    }
}

} // namespace karvo::peripherals
