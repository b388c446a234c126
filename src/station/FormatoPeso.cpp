/*
 * Turns a digit count into a mask: 4 gives "0000.0", 0 gives "0.0".
 */
#include "station/FormatoPeso.h"

QString FormataPeso(double valor, int digitosInteiros, const karvo::lang::Formats &formatos)
{
    return formatos.masked(valor, QString(std::max(1, digitosInteiros), QLatin1Char('0')) + QStringLiteral(".0"));
}
