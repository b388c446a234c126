#include "panel/PanelFormats.h"

#include <cmath>

namespace karvo::panel {

PanelFormats::PanelFormats(int language) : m_language(language >= 1 && language <= 3 ? language : 1) {}

QChar PanelFormats::decimalPoint() const
{
    return m_language == 3 ? QLatin1Char('.') : QLatin1Char(',');
}

QString PanelFormats::number(double value, int decimals, bool grouped) const
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::abs(value) * scale) / scale;
    QString digits = QString::number(rounded, 'f', decimals);
    QString integer = digits.section(QLatin1Char('.'), 0, 0);
    const QString fraction = decimals > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    if (grouped) {
        const QChar group = m_language == 3 ? QLatin1Char(',') : QLatin1Char('.');
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, group);
    }
    QString out = (value < 0 && rounded != 0) ? QStringLiteral("-") + integer : integer;
    if (decimals > 0)
        out += decimalPoint() + fraction;
    return out;
}

QString PanelFormats::date(const QDate &d) const
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString PanelFormats::dateTime(const QDateTime &t) const
{
    return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

QString PanelFormats::time(const QDateTime &t) const
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

} // namespace karvo::panel
