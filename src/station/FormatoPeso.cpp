/*
 * Builds the text from the absolute value rounded to one decimal, pads the integer part with zeros
 * and puts the sign back last.
 */
#include "station/FormatoPeso.h"

#include <QLocale>

#include <cmath>

QString FormataPeso(double valor, int digitosInteiros)
{
    const QLocale locale;
    const double rounded = std::round(std::abs(valor) * 10.0) / 10.0;
    QString text = QString::number(rounded, 'f', 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString integer = text.left(point);
    while (integer.size() < digitosInteiros)
        integer.prepend(QLatin1Char('0'));
    // The sign depends on the rounded value too: -0.04 shows as zero without a minus.
    const bool negative = valor < 0 && rounded != 0.0;
    return (negative ? QStringLiteral("-") : QString()) + integer + locale.decimalPoint() + text.mid(point + 1);
}
