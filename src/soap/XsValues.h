#pragma once

// The XML Schema values the service's types use whose meaning a C++ type would change:
// a dateTime keeps the offset it came with (or the lack of one) and every digit of its
// fraction; a decimal keeps every digit and is never turned into binary floating point.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace karvo::soap {

class XsDateTime
{
public:
    XsDateTime() = default;
    // A date and time at the given offset from UTC in seconds; no offset = unqualified.
    XsDateTime(QDate date, QTime time, std::optional<int> offsetSeconds);
    // Date, time and offset of a QDateTime (a local time gets the offset it has at that moment).
    static XsDateTime fromDateTime(const QDateTime &value);
    // The xs:dateTime lexical form; nullopt when it is not one.
    static std::optional<XsDateTime> parse(const QString &text);

    QDate date() const { return m_date; }
    QTime time() const { return m_time; } // milliseconds; fraction() keeps all digits
    QString fraction() const { return m_fraction; } // digits after the point, maybe empty
    std::optional<int> offsetSeconds() const { return m_offset; }
    bool isUtcDesignator() const { return m_zulu; } // written "Z"
    // A QDateTime at the value's offset (unqualified values are taken as local time).
    QDateTime toDateTime() const;
    QString toString() const;
    // Why xs:dateTime cannot hold the value (no valid date or time, an offset beyond 14 hours
    // or not of whole minutes); empty when it can. Only such values may be written.
    QString whyNotWritable() const;

    bool operator==(const XsDateTime &) const = default;

private:
    QDate m_date;
    QTime m_time;
    QString m_fraction;
    std::optional<int> m_offset;
    bool m_zulu = false;
};

class XsDecimal
{
public:
    XsDecimal() = default;
    // The xs:decimal lexical form ("-12.50", "+.5", "7"); nullopt when it is not one.
    static std::optional<XsDecimal> parse(const QString &text);
    static XsDecimal fromInteger(qint64 value);

    // The text as given, which is also what is written.
    QString toString() const { return m_text; }
    // The same number in canonical form: no sign for zero, no leading or trailing zeros.
    QString canonical() const;
    // Equal numbers compare equal whatever their spelling ("1.50" == "01.5").
    bool operator==(const XsDecimal &other) const { return canonical() == other.canonical(); }

private:
    explicit XsDecimal(QString text) : m_text(std::move(text)) {}
    QString m_text = QStringLiteral("0");
};

} // namespace karvo::soap
