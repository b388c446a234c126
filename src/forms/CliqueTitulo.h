#pragma once

// Sorting a grid's query by a column: the statement's lines are rewritten around the section
// markers the search screens build their statements with, and the query is reopened.

#include <QStringList>

QT_BEGIN_NAMESPACE
class QAbstractItemView;
QT_END_NAMESPACE

namespace karvo::forms {

// The statement lines ordered by fieldName, ascending: everything from the last
// "/* Clausula ORDER BY */" line on (a marker on the first line does not count) is replaced;
// without one, a "/* Clausula WHERE */" line is added first. The name is written as a quoted
// identifier.
QStringList orderedStatement(QStringList lines, const QString &fieldName);

// The field shown in a column of a view over a karvo::db::QueryModel; empty otherwise.
QString columnFieldName(const QAbstractItemView *view, int column);

} // namespace karvo::forms
