/*
 * Keeps a table view's column widths in step with stored weights. setColumnShares, resizeEvent and
 * updateGeometries all end in fitColumns, which rewrites the header's section sizes and uses a
 * flag to keep from re-entering itself. The other methods map between the view's current cell, a
 * remembered column and the query's rows, looking through one proxy model at most.
 */
#include "forms/DBGrid.h"

#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QScrollBar>

#include <numeric>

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
    // A valid current cell decides; the remembered column answers only when there is none, and it
    // does not follow the user from cell to cell.
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : m_selectedColumn;
}

void DBGrid::setSelectedIndex(int column)
{
    m_selectedColumn = column;
    const QModelIndex current = currentIndex();
    // The current row is kept, or row 0 taken when no cell is current. Without rows only the
    // remembered column changes.
    if (model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(current.isValid() ? current.row() : 0, column));
}

karvo::db::Query *DBGrid::query() const
{
    QAbstractItemModel *m = model();
    // One layer is unwrapped: a proxy over another proxy ends in nullptr.
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(m))
        m = proxy->sourceModel();
    auto *queryModel = qobject_cast<karvo::db::QueryModel *>(m);
    return queryModel ? queryModel->query() : nullptr;
}

int DBGrid::sourceRow(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model()))
        return proxy->mapToSource(index).row();
    return index.row();
}

void DBGrid::setColumnShares(const QList<int> &shares)
{
    m_shares = shares;
    setHorizontalScrollBarPolicy(shares.isEmpty() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    horizontalHeader()->setStretchLastSection(false);
    fitColumns();
}

void DBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void DBGrid::updateGeometries()
{
    QTableView::updateGeometries();
    fitColumns(); // the vertical scroll bar came or went
}

void DBGrid::fitColumns()
{
    // Resizing a section can make the view update its geometries, which calls this method again;
    // m_fitting stops that recursion.
    if (m_shares.isEmpty() || m_fitting || !model())
        return;
    m_fitting = true;
    const int columns = model()->columnCount();
    const int width = viewport()->width();
    int total = 0;
    // A share that is missing or below 1 weighs 1, and hidden columns weigh nothing, so the
    // visible ones split the whole width.
    for (int c = 0; c < columns; ++c)
        total += horizontalHeader()->isSectionHidden(c) ? 0 : std::max(1, m_shares.value(c, 1));
    int used = 0;
    int last = -1;
    for (int c = 0; c < columns; ++c) {
        if (horizontalHeader()->isSectionHidden(c))
            continue;
        // Integer division rounds down: a width of 500 with shares 1, 2, 3 gives 83, 166 and 250,
        // and the 1 pixel left over makes the last column 251.
        const int w = total > 0 ? width * std::max(1, m_shares.value(c, 1)) / total : 0;
        horizontalHeader()->resizeSection(c, w);
        used += w;
        last = c;
    }
    if (last >= 0) // the rounding's rest goes to the last column
        horizontalHeader()->resizeSection(last, horizontalHeader()->sectionSize(last) + width - used);
    m_fitting = false;
}

} // namespace karvo::forms
