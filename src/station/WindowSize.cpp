/*
 * Reads the station's window size from the deployment settings and accepts it only as two whole
 * numbers joined by an x.
 */
#include "station/WindowSize.h"

#include "platform/io/DeploymentSettings.h"

#include <QRegularExpression>
#include <QString>

std::optional<QSize> parseWindowSize(const QString &text)
{
    // At most five digits, so toInt cannot overflow; "150x768" matches here and falls to the 200
    // check.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{3,5})\\s*[xX]\\s*(\\d{3,5})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    if (size.width() < 200 || size.height() < 200)
        return std::nullopt;
    return size;
}

std::optional<QSize> configuredWindowSize()
{
    return parseWindowSize(karvo::io::settings::value("KARVO_STATION_WINDOW_SIZE", QStringLiteral("station/window_size")));
}
