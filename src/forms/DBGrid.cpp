/*
 * Extends a table view with a read-only switch and a column selection that outlives the current
 * cell. The current index wins while it is valid, and the stored column answers otherwise.
 */
#include "forms/DBGrid.h"

#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

namespace karvo::forms {

DBGrid::DBGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
}

void DBGrid::setReadOnly(bool on)
{
    m_readOnly = on;
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
}

int DBGrid::selectedIndex() const
{
    const QModelIndex current = currentIndex();
    // Moving the current cell doesn't update m_selectedColumn, so once there is no current cell
    // the answer is the column last passed to setSelectedIndex.
    return current.isValid() ? current.column() : m_selectedColumn;
}

void DBGrid::setSelectedIndex(int column)
{
    // Stored before the row check so that an empty grid still remembers the column. With rows but
    // no current cell, row 0 is used.
    m_selectedColumn = column;
    const QModelIndex current = currentIndex();
    if (model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(current.isValid() ? current.row() : 0, column));
}

karvo::db::Query *DBGrid::query() const
{
    auto *m = qobject_cast<karvo::db::QueryModel *>(model());
    return m ? m->query() : nullptr;
}

} // namespace karvo::forms
