#pragma once

// Sorting a read-only grid by a click on a column title, in the grid and not in its query: the
// first click on a title sorts that column ascending, the next descending, with the arrow on
// the title; numbers sort as numbers and dates as dates (the cells' values, not their text),
// empty cells first. Until a title is clicked the rows keep the query's order.

#include <QSortFilterProxyModel>

namespace karvo::forms {

class DBGrid;

class TitleSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TitleSortProxy(QObject *parent);

    // A model that shows its rows as they are fetched shows all of them first: a sort is over
    // every row.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

// Puts a TitleSortProxy between the grid and its model (a karvo::db::QueryModel) and turns
// title-click sorting on.
void sortByTitleClick(DBGrid *grid);

} // namespace karvo::forms
