/*
 * Takes the plant's discount off a weight, in kilograms or as a percentage, as long as three times
 * the configured factor stays below the weight.
 */
#include "station/DescontoPeso.h"

#include <cmath>

double ArredondaBancario(double x)
{
    return std::nearbyint(x); // the default rounding mode takes halves to even
}

double AplicaDesconto(double x, const TParametrosPesagem &p, const QString &sexo)
{
    if (p.tipo_fator == QLatin1String("K"))
        return 3.0 * p.fator < x ? x - p.fator : x;
    const bool belowOneThird = x * (p.fator / 100.0) * 3.0 < x;
    if (p.tipo_fator == QLatin1String("P"))
        return belowOneThird ? x - x * (p.fator * p.k / 100.0) : x;
    if (p.tipo_fator == QLatin1String("A")) {
        if (!belowOneThird)
            return x;
        const double percent = sexo == QLatin1String("M") ? p.fator_macho : p.fator_femea;
        // The discount is rounded to hundredths: 2 percent of 100.3 is 2.006, so 200.6 becomes 201
        // and 2.01 comes off.
        const double d = ArredondaBancario(percent / 100.0 * x * 100.0);
        return x - d / 100.0;
    }
    return x;
}
