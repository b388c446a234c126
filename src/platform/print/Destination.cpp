/*
 * Turns the destination text from the settings into a Destination by pattern matching alone;
 * nothing is opened or looked up here. Trailing options are stripped first, so the patterns see
 * just the bare address. The patterns are then tried in a fixed order, and the first one that
 * matches decides the kind. Text that fits none of them keeps Kind::Unknown, which sendRaw later
 * turns into an error.
 */
#include "platform/print/Destination.h"

#include <QRegularExpression>

namespace karvo::print {

namespace {

// Splits the options (";codepage=NAME", ";status=zpl|none") off the end, in any order.
QString withoutOptions(const QString &porta, Destination *d)
{
    static const QRegularExpression option(
        QStringLiteral("\\s*;\\s*(?:(codepage)\\s*=\\s*([A-Za-z0-9_.:-]+)|(status)\\s*=\\s*(zpl|none))\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = porta;
    // The pattern is anchored at the end, so each round takes off the last option:
    // "COM1;status=zpl;codepage=utf-8" loses the code page first, then the status. When an option
    // is given twice, the leftmost is read last and wins. An option that does not match stops the
    // loop and stays in the text, so "COM1;foo=1" ends up Unknown.
    for (;;) {
        const auto m = option.match(text);
        if (!m.hasMatch())
            return text.trimmed();
        if (!m.captured(1).isEmpty())
            d->codePage = m.captured(2);
        else
            d->asksHostStatus = m.captured(4).compare(QLatin1String("zpl"), Qt::CaseInsensitive) == 0;
        text = text.left(m.capturedStart());
    }
}

} // namespace

Destination destinationFor(const QString &porta)
{
    Destination d;
    const QString text = withoutOptions(porta, &d);
    d.text = text;
    static const QRegularExpression device(QStringLiteral("^(COM|LPT)([1-9][0-9]?):?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tcp(QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9][A-Za-z0-9.-]*):([0-9]{1,5})$"));
    static const QRegularExpression fileUrl(QStringLiteral("^file:(//)?(/.*)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression share(QStringLiteral("^\\\\\\\\[^\\\\/]+\\\\([A-Za-z0-9_.-]+)$"));
    static const QRegularExpression queue(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));

    if (const auto m = device.match(text); m.hasMatch()) {
        // The pattern admits 1 to 99 without a leading zero, so n runs from 0 to 98.
        const int n = m.captured(2).toInt() - 1;
        const bool serial = m.captured(1).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0;
        d.kind = Destination::Kind::Device;
        d.path = (serial ? QStringLiteral("/dev/ttyS") : QStringLiteral("/dev/lp")) + QString::number(n);
        return d;
    }
    if (const auto m = tcp.match(text); m.hasMatch()) {
        const int port = m.captured(2).toInt();
        // Five digits can go up to 99999, so the range is checked before the cast: 65537 would
        // wrap to port 1.
        if (port > 0 && port < 65536) {
            d.kind = Destination::Kind::Tcp;
            d.host = m.captured(1);
            // The brackets just keep the address apart from the port; name resolution wants it
            // bare, so "[::1]:9100" gives the host "::1".
            if (d.host.startsWith(QLatin1Char('[')))
                d.host = d.host.mid(1, d.host.size() - 2);
            d.port = quint16(port);
        }
        return d; // a port out of range names nothing
    }
    if (const auto m = fileUrl.match(text); m.hasMatch()) {
        d.kind = Destination::Kind::File;
        d.path = m.captured(2);
        return d;
    }
    if (text.startsWith(QLatin1Char('/'))) {
        d.kind = text.startsWith(QLatin1String("/dev/")) ? Destination::Kind::Device : Destination::Kind::File;
        d.path = text;
        return d;
    }
    if (const auto m = share.match(text); m.hasMatch()) {
        d.kind = Destination::Kind::Queue;
        d.queue = m.captured(1);
        return d;
    }
    if (queue.match(text).hasMatch() && !text.contains(QLatin1Char(':'))) {
        d.kind = Destination::Kind::Queue;
        d.queue = text;
        return d;
    }
    return d;
}

} // namespace karvo::print
