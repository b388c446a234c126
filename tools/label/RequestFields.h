#pragma once

// Fills a label request from named values: the TEtiqueta field names, each with its type
// (switches, counts, weights, dates, texts, values that may be null). References to screens
// and datasets cannot be given.

#include "labels/Etiqueta.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Sets one field from its text ("true"/"false" or 1/0 for switches, ISO 8601 for dates,
// "null" or nothing for a null value). Returns an error text, empty on success.
QString SetRequestField(TEtiqueta &etq, const QString &name, const QString &value);

// Sets every member of a JSON object; numbers, booleans, strings and null as they stand.
// Returns the error texts of the members that could not be set.
QStringList SetRequestFields(TEtiqueta &etq, const QJsonObject &fields);

QStringList RequestFieldNames();
