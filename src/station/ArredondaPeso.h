#pragma once

// Rounding of a weight to the scale's step, as the plant database's rounding statement does
// it, computed here in exact decimal arithmetic so that no reading costs a round trip:
//   interval 5:    round(w, d) when it is a multiple of the step, else w rounded to one
//                  decimal less (whole units for one decimal);
//   interval 1, 2: round(w, d) + mod(round(w, d), step);
// with step = interval / 10^d. Other intervals, and interval 5 with d outside 1..3, return w.
// Rounding is half away from zero and mod takes the sign of the dividend, as on the server.

#include <QString>

double ArredondaPeso(int decimais, int intervalo, double peso);

// The server statement the program computation stands for (parameters :peso, :decimais,
// :fator_intervalo); empty when the interval needs no statement.
QString ArredondaPesoSql(int intervalo);
