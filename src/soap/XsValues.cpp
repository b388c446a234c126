/*
 * Parses and writes xs:dateTime and xs:decimal text, keeping distinctions a QDateTime or a double
 * would lose. A date-time holds milliseconds in m_time and the digits to be written in m_fraction,
 * so both are set together; no offset, an offset of zero and Z stay three distinct states.
 * toString formats whatever it holds, so whyNotWritable has to be asked first. Decimals stay text,
 * and equality rests on canonical.
 */
#include "soap/XsValues.h"

#include <QRegularExpression>

#include <cstdlib>

namespace karvo::soap {

namespace {

// Bounded so that a hostile reply cannot make a single value arbitrarily long.
constexpr int kMaxFractionDigits = 12;
constexpr int kMaxDecimalDigits = 64;

} // namespace

XsDateTime::XsDateTime(QDate date, QTime time, std::optional<int> offsetSeconds)
    : m_date(date), m_time(QTime(time.hour(), time.minute(), time.second(), time.msec())), m_offset(offsetSeconds)
{
    // Padded to three digits because the place matters: 5 ms becomes 005, where a bare 5 would
    // read as half a second.
    if (time.msec() != 0)
        m_fraction = QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
}

XsDateTime XsDateTime::fromDateTime(const QDateTime &value)
{
    XsDateTime out(value.date(), value.time(), value.offsetFromUtc());
    // The constructor sees UTC only as offset 0, which toString would write as +00:00; the flag
    // makes it Z.
    out.m_zulu = value.timeSpec() == Qt::UTC;
    return out;
}

std::optional<XsDateTime> XsDateTime::parse(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^(-?\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,%1}))?(Z|[+-]\\d{2}:\\d{2})?$")
                                           .arg(kMaxFractionDigits));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    const int hour = m.capturedView(4).toInt();
    const int minute = m.capturedView(5).toInt();
    const int second = m.capturedView(6).toInt();
    const QString fraction = m.captured(7);
    // 24:00:00, with no fraction or only zeros in it, is the midnight ending the day:
    // 2024-02-29T24:00:00 is stored as 2024-03-01 at 00:00:00. Any other time in hour 24 fails the
    // validity check below.
    const bool endOfDay = hour == 24 && minute == 0 && second == 0 && fraction.count(QLatin1Char('0')) == fraction.size();
    // Padded on the right, being a fraction: 5 gives 500 ms, while 1234 is cut to 123 and keeps
    // its last digit only in m_fraction.
    const int msec = fraction.isEmpty() ? 0 : QStringView(fraction).left(3).toString().leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(endOfDay ? 0 : hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    XsDateTime out;
    out.m_date = endOfDay ? date.addDays(1) : date;
    out.m_time = time;
    out.m_fraction = endOfDay ? QString() : fraction;
    const QStringView zone = m.capturedView(8);
    if (zone == u"Z") {
        out.m_offset = 0;
        out.m_zulu = true;
    } else if (!zone.isEmpty()) {
        const int h = zone.mid(1, 2).toInt();
        const int mi = zone.mid(4, 2).toInt();
        // The range ends at 14:00 exactly: +14:00 passes, +14:01 does not.
        if (h > 14 || mi > 59 || (h == 14 && mi != 0))
            return std::nullopt;
        out.m_offset = (zone.front() == u'-' ? -1 : 1) * (h * 3600 + mi * 60);
    }
    return out;
}

QDateTime XsDateTime::toDateTime() const
{
    if (!m_offset)
        return QDateTime(m_date, m_time);
    if (m_zulu)
        return QDateTime(m_date, m_time, Qt::UTC);
    return QDateTime(m_date, m_time, Qt::OffsetFromUTC, *m_offset);
}

QString XsDateTime::toString() const
{
    // A year before 1 keeps four digits after its sign (-0044), as the lexical form asks.
    const int year = m_date.year();
    QString out = QStringLiteral("%1%2-%3-%4T%5")
                      .arg(year < 0 ? QStringLiteral("-") : QString())
                      .arg(std::abs(year), 4, 10, QLatin1Char('0'))
                      .arg(m_date.month(), 2, 10, QLatin1Char('0'))
                      .arg(m_date.day(), 2, 10, QLatin1Char('0'))
                      .arg(m_time.toString(QStringLiteral("HH:mm:ss")));
    if (!m_fraction.isEmpty())
        out += QLatin1Char('.') + m_fraction;
    if (m_zulu) {
        out += QLatin1Char('Z');
    } else if (m_offset) {
        // Sign and size are split, since dividing a negative offset would put a minus in both
        // fields: -12600 gives 3 and 30, written -03:30.
        const int abs = std::abs(*m_offset);
        out += QStringLiteral("%1%2:%3")
                   .arg(*m_offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(abs / 3600, 2, 10, QLatin1Char('0'))
                   .arg(abs % 3600 / 60, 2, 10, QLatin1Char('0'));
    }
    return out;
}

QString XsDateTime::whyNotWritable() const
{
    if (!m_date.isValid())
        return QStringLiteral("data inválida");
    if (!m_time.isValid())
        return QStringLiteral("hora inválida");
    if (m_offset) {
        if (std::abs(*m_offset) > 14 * 3600)
            return QStringLiteral("diferença de UTC além de 14 horas");
        // toString would cut the seconds: -11188 would go out as -03:06, a different moment.
        if (*m_offset % 60 != 0)
            return QStringLiteral("diferença de UTC com segundos");
    }
    return {};
}

std::optional<XsDecimal> XsDecimal::parse(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString t = text.trimmed();
    // Length comes first, so the pattern never runs on an overlong text; the 2 spare characters
    // are for sign and point.
    if (t.size() > kMaxDecimalDigits + 2 || !re.match(t).hasMatch())
        return std::nullopt;
    return XsDecimal(t);
}

XsDecimal XsDecimal::fromInteger(qint64 value)
{
    return XsDecimal(QString::number(value));
}

QString XsDecimal::canonical() const
{
    QStringView t = m_text;
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    const qsizetype dot = t.indexOf(u'.');
    QStringView whole = dot < 0 ? t : t.left(dot);
    QStringView fraction = dot < 0 ? QStringView() : t.mid(dot + 1);
    while (whole.size() > 1 && whole.front() == u'0')
        whole = whole.mid(1);
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    QString out = whole.isEmpty() ? QStringLiteral("0") : whole.toString();
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction.toString();
    // Zero is tested after stripping, so -0.00 ends as 0, while -00.50 becomes -0.5.
    if (negative && out != QLatin1String("0"))
        out.prepend(QLatin1Char('-'));
    return out;
}

} // namespace karvo::soap
