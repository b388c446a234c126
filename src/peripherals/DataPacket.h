#pragma once

// Cuts the byte stream of a serial port or a socket into packets between a start text and a
// stop text, both included in the packet. An empty start text means a packet starts with the
// first byte after the previous one; an empty stop text means everything received so far after
// the start text is one packet, unless packets end at line endings (setLineEndStop). A start
// text met again before the stop begins the packet anew: the bytes before it were a broken
// frame. Bytes are read as 8-bit characters (each byte one character).

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>

namespace karvo::peripherals {

class DataPacket : public QObject
{
    Q_OBJECT
public:
    explicit DataPacket(QObject *parent = nullptr);

    // Reads what the device receives (a serial port); nullptr detaches. Not owned.
    void setComPort(QIODevice *device);
    QIODevice *comPort() const { return m_device; }

    void setStartString(const QString &text) { m_start = text.toLatin1(); }
    void setStopString(const QString &text) { m_stop = text.toLatin1(); }
    QString startString() const { return QString::fromLatin1(m_start); }
    QString stopString() const { return QString::fromLatin1(m_stop); }
    // Start and stop texts of one character each, given as character codes; 0 means none.
    void setFrameCodes(int startCode, int stopCode);
    // With no stop text, a packet ends at a line ending (CR, LF or CR LF, kept in the packet);
    // line endings with nothing before them are skipped.
    void setLineEndStop(bool on) { m_lineEnd = on; }
    bool lineEndStop() const { return m_lineEnd; }
    // Drops NUL bytes as they arrive (while the station processes a code).
    void setDiscardNull(bool on) { m_discardNull = on; }
    bool discardNull() const { return m_discardNull; }
    // A packet that grows past this size without its stop text is dropped.
    void setMaxPacketSize(int bytes) { m_maxSize = bytes; }

    // Hands received bytes to the splitter (the attached port does this by itself).
    void feed(const QByteArray &data);
    // Forgets a partial packet.
    void clear() { m_buffer.clear(); }

signals:
    void packet(const QString &text);
    // The raw bytes read from the device, before packet framing (for a capture log).
    void recebidos(const QByteArray &bytes);

private:
    void readDevice();

    QPointer<QIODevice> m_device;
    QMetaObject::Connection m_connection;
    QByteArray m_start;
    QByteArray m_stop;
    QByteArray m_buffer;
    bool m_discardNull = false;
    bool m_lineEnd = false;
    int m_maxSize = 4096;
};

} // namespace karvo::peripherals
