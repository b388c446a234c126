#include "platform/print/Destination.h"

#include <QRegularExpression>

namespace karvo::print {

Destination destinationFor(const QString &porta)
{
    Destination d;
    static const QRegularExpression device(QStringLiteral("^(COM|LPT)([1-9][0-9]?):?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tcp(QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9][A-Za-z0-9.-]*):([0-9]{1,5})$"));
    const QString text = porta.trimmed();
    if (const auto m = device.match(text); m.hasMatch()) {
        const int n = m.captured(2).toInt() - 1;
        const bool serial = m.captured(1).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0;
        d.path = (serial ? QStringLiteral("/dev/ttyS") : QStringLiteral("/dev/lp")) + QString::number(n);
        return d;
    }
    if (const auto m = tcp.match(text); m.hasMatch()) {
        const int port = m.captured(2).toInt();
        if (port > 0 && port < 65536) {
            d.kind = Destination::Kind::Tcp;
            d.host = m.captured(1);
            if (d.host.startsWith(QLatin1Char('[')))
                d.host = d.host.mid(1, d.host.size() - 2);
            d.port = quint16(port);
            return d;
        }
    }
    d.path = porta;
    return d;
}

} // namespace karvo::print
