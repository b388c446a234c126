#pragma once

#include <QString>

// The carcass's weighing parameters: the plant's weight discount and the minimum and tare.
struct TParametrosPesagem
{
    QString tipo_fator; // "K" kilograms, "P" percentage, "A" percentage by sex; else none
    int fator = 0;
    double k = 0;
    double fator_macho = 0;
    double fator_femea = 0;
};

// The weight after the plant's discount; sexo is the slaughter record's SEXO ("M" male).
double AplicaDesconto(double x, const TParametrosPesagem &p, const QString &sexo);

// Rounds to the nearest whole number with halves to the even one.
double ArredondaBancario(double x);
