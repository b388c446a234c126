#pragma once

// Sorting a grid's query by a column: the statement's lines are rewritten around the section
// markers the search screens build their statements with, and the query is reopened.

#include <QStringList>

#include <optional>

QT_BEGIN_NAMESPACE
class QAbstractItemView;
class QHeaderView;
class QObject;
QT_END_NAMESPACE

namespace karvo::forms {

// The statement lines ordered by fieldName: everything from the last "/* Clausula ORDER BY */"
// line on (a marker on the first line does not count) is replaced; without one, a
// "/* Clausula WHERE */" line is added first. The name is written as a quoted identifier.
QStringList orderedStatement(QStringList lines, const QString &fieldName,
                             Qt::SortOrder order = Qt::AscendingOrder);

struct SortColumn
{
    QString fieldName;
    Qt::SortOrder order = Qt::AscendingOrder;
};

// The sort of statement lines that orderedStatement wrote (the line after the last ORDER BY
// marker); none when they are not sorted that way.
std::optional<SortColumn> statementSort(const QStringList &lines);

// What a title click on fieldName asks of the statement: descending when it is sorted ascending
// by that field already, ascending otherwise.
Qt::SortOrder clickedSortOrder(const QStringList &lines, const QString &fieldName);

// Readies a header for the sort arrow: none shown yet, and an ascending sort drawn pointing up
// (as the plant's other grids draw it; Qt's own styles draw it pointing down). The style that
// draws it belongs to owner, which must outlive the header (the form holding it).
void prepareSortArrow(QHeaderView *header, QObject *owner);

// The arrow of the sort on the view's header, over the column that shows the field; no arrow
// when the rows are not sorted by a column of the view.
void showSort(QAbstractItemView *view, const std::optional<SortColumn> &sort);

// The field shown in a column of a view over a karvo::db::QueryModel; empty otherwise.
QString columnFieldName(const QAbstractItemView *view, int column);

} // namespace karvo::forms
