#pragma once

// Values written as text the way labels and messages show them: numbers in their shortest
// form with a decimal comma, dates as "dd/mm/yyyy" (with the time when it is not midnight).

#include <QString>
#include <QVariant>

QString TextoValor(const QVariant &valor);

// A number written with a mask of '0' (digit always written) and '#' (digit when significant),
// ',' (group separator, written '.') and '.' (decimal separator, written ','); other characters
// are copied. "00000000" writes 123 as "00000123".
QString FormataNumero(double valor, const QString &mascara);
