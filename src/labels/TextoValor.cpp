/*
 * Writes a variant as text according to the type it holds, leaving types without a rule here to
 * QVariant's own conversion.
 */
#include "labels/TextoValor.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

QString TextoValor(const QVariant &valor)
{
    // Caught first because a null number would otherwise be written as 0.
    if (valor.isNull() || !valor.isValid())
        return QString();
    switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // The shortest form that reads back as the same number: 12.50 gives 12,5.
        QString t = QString::number(valor.toDouble(), 'g', QLocale::FloatingPointShortest);
        t.replace(QLatin1Char('.'), QLatin1Char(','));
        return t;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = valor.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QDate:
        return valor.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    default:
        return valor.toString();
    }
}
