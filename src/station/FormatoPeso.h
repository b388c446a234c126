#pragma once

#include <QString>

// A weight in a display pattern of the station: "0000.0" (at least four integer digits) or
// "0.0", with the workstation's decimal separator; negative values carry a leading minus.
QString FormataPeso(double valor, int digitosInteiros);
