#include "station/WindowSize.h"

#include <QRegularExpression>
#include <QSettings>
#include <QString>

std::optional<QSize> parseWindowSize(const QString &text)
{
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
    const QString fromEnv = qEnvironmentVariable("KARVO_STATION_WINDOW_SIZE");
    if (!fromEnv.isEmpty())
        return parseWindowSize(fromEnv);
    const QSettings settings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("karvo"),
                             QStringLiteral("pesagemdif"));
    return parseWindowSize(settings.value(QStringLiteral("station/window_size")).toString());
}
