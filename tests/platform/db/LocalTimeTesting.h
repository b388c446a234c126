/*
 * Switches the process to a named zone for the length of a scope and turns a QDateTime into text,
 * so that two values equal under operator== but differing in spec, offset or serialized bytes
 * still compare as different.
 */
#pragma once

// Test helpers for local date-times: a process time zone for one test, and everything a caller
// can tell of a QDateTime as one string.

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QIODevice>

#include <ctime>

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Changing TZ alone is not enough: tzset() makes the C library take up the new zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    // Tells an unset TZ from one set to empty, so the destructor restores either state exactly.
    bool m_had;
    QByteArray m_old;
};

inline std::string describeDateTime(const QDateTime &dt)
{
    QByteArray stream;
    QDataStream out(&stream, QIODevice::WriteOnly);
    out << dt;
    return QStringLiteral("%1 valid=%2 timeSpec=%3 offset=%4 utc=%5 dst=%6 zone=%7 date=%8 time=%9 stream=%10")
        .arg(dt.toString(Qt::ISODateWithMs))
        .arg(dt.isValid())
        .arg(int(dt.timeSpec()))
        .arg(dt.offsetFromUtc())
        .arg(dt.toMSecsSinceEpoch())
        .arg(dt.isDaylightTime())
        .arg(dt.timeZoneAbbreviation(), dt.date().toString(Qt::ISODate), dt.time().toString(Qt::ISODateWithMs),
             QString::fromLatin1(stream.toHex()))
        .toStdString();
}
