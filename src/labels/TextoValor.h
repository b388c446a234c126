#pragma once

// Values written as text the way labels and messages show them: numbers in their shortest
// form with a decimal comma, dates as "dd/mm/yyyy" (with the time when it is not midnight).

#include <QString>
#include <QVariant>

QString TextoValor(const QVariant &valor);

// A number written with a mask: '0' and '#' digit places, '.' decimal point, ',' grouping,
// quoted and other literal text, ';' sections for positive, negative and zero values (see
// FormataNumero.cpp). "00000000" writes 123 as "00000123", "000-000" 123456 as "123-456".
QString FormataNumero(double valor, const QString &mascara);
