/*
 * Turns numbers, dates and times into screen text for one language. number() and masked() only
 * choose decimals, padding and grouping and leave the rounding and assembly to digits(), while
 * plain() keeps the value unrounded. Non-finite numbers and invalid dates or times give an empty
 * string.
 */
#include "platform/lang/Formats.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace karvo::lang {

Formats::Formats(int language)
    : m_language(language >= kPortuguese && language <= kEnglish ? language : kPortuguese)
{
}

// Copies the language at this moment; the result does not follow a later change in the dispatcher.
Formats Formats::of(const LanguageDispatcher *dispatcher)
{
    return Formats(dispatcher ? dispatcher->activeLanguage() : kPortuguese);
}

QChar Formats::decimalPoint() const
{
    return m_language == kEnglish ? QLatin1Char('.') : QLatin1Char(',');
}

QChar Formats::groupSeparator() const
{
    return m_language == kEnglish ? QLatin1Char(',') : QLatin1Char('.');
}

// Works on the digits of the scaled whole number: 2.25 with one decimal becomes 22.5, rounds to 23
// and is split into "2" and "3".
QString Formats::digits(double value, int decimals, int minIntegerDigits, bool grouped) const
{
    if (!std::isfinite(value))
        return QString();
    decimals = std::clamp(decimals, 0, 15);
    const double scale = std::pow(10.0, decimals);
    // Halves away from zero on the decimal value the operator reads (2.25 shows as 2,3), not
    // on the nearest binary double.
    const double scaled = std::round(std::abs(value) * scale * (1 + 4 * std::numeric_limits<double>::epsilon()));
    const QString all = QString::number(scaled, 'f', 0);
    QString integer = all.size() > decimals ? all.left(all.size() - decimals) : QStringLiteral("0");
    // Padding restores zeros lost in scaling: 0.05 with two decimals is the whole number 5, giving
    // "0" and "05".
    QString fraction = decimals > 0 ? all.right(decimals).rightJustified(decimals, QLatin1Char('0')) : QString();
    while (integer.size() < minIntegerDigits)
        integer.prepend(QLatin1Char('0'));
    if (grouped)
        for (qsizetype at = integer.size() - 3; at > 0; at -= 3)
            integer.insert(at, groupSeparator());
    // Tests the rounded number, so -0.04 with one decimal reads as zero without a minus.
    QString out = scaled != 0 && value < 0 ? QStringLiteral("-") : QString();
    out += integer;
    if (decimals > 0)
        out += decimalPoint() + fraction;
    return out;
}

QString Formats::number(double value, int decimals, bool grouped) const
{
    return digits(value, decimals, 1, grouped);
}

// For "##,###,##0.00" the point is at 10 of 13 characters, which gives two decimals, one integer
// digit at least and grouping.
QString Formats::masked(double value, const QString &mask) const
{
    const qsizetype point = mask.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? mask : mask.left(point);
    const int decimals = point < 0 ? 0 : int(mask.size() - point - 1);
    const int minIntegerDigits = std::max(1, int(integerPart.count(QLatin1Char('0'))));
    return digits(value, decimals, minIntegerDigits, integerPart.contains(QLatin1Char(',')));
}

QString Formats::plain(double value) const
{
    if (!std::isfinite(value))
        return QString();
    // The shortest form that reads back as the same double, so 12.5 gains no trailing zeros.
    QString text = QString::number(value, std::abs(value) < 1e15 ? 'f' : 'g', QLocale::FloatingPointShortest);
    if (decimalPoint() != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), decimalPoint());
    return text;
}

QString Formats::date(const QDate &d) const
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString Formats::dateTime(const QDateTime &t, bool seconds) const
{
    return t.isValid() ? t.toString(seconds ? QStringLiteral("dd/MM/yyyy HH:mm:ss") : QStringLiteral("dd/MM/yyyy HH:mm"))
                       : QString();
}

QString Formats::time(const QTime &t) const
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString();
}

} // namespace karvo::lang
