/*
 * Writes a moment as the language's date followed by a 24-hour time with seconds; an invalid one
 * becomes an empty string.
 */
#include "panel/PanelFormats.h"

namespace karvo::panel {

QString PanelFormats::dateTime(const QDateTime &t) const
{
    return t.isValid() ? date(t.date()) + QLatin1Char(' ') + time(t) : QString();
}

QString PanelFormats::time(const QDateTime &t) const
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

} // namespace karvo::panel
