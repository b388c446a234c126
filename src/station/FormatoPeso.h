#pragma once

#include "platform/lang/Formats.h"

#include <QString>

// A weight in a display pattern of the station: "0000.0" (at least four integer digits) or
// "0.0", in the session language's form; negative values carry a leading minus.
QString FormataPeso(double valor, int digitosInteiros, const karvo::lang::Formats &formatos);
