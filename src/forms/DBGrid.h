#pragma once

// The data grid of entry screens: a table view over a query model with a read-only switch and
// a selected column that exists even while the grid has no rows.

#include <QTableView>

namespace karvo::db {
class Query;
}

namespace karvo::forms {

class DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent);

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);

    // The selected column (0-based).
    int selectedIndex() const;
    void setSelectedIndex(int column);

    // The query behind the grid's model (a karvo::db::QueryModel, also under a sorting
    // proxy), or nullptr.
    karvo::db::Query *query() const;
    // The query model's row of a cell of the grid (the grid may show its rows sorted); -1
    // for an invalid index.
    int sourceRow(const QModelIndex &index) const;

    // Gives each column a share of the grid's width (shares in column order, as weights),
    // kept as the grid is resized, so that every column shows and no horizontal scroll bar
    // ever appears; texts too wide for their column are cut.
    void setColumnShares(const QList<int> &shares);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void fitColumns();

    bool m_readOnly = false;
    int m_selectedColumn = 0;
    QList<int> m_shares;
    bool m_fitting = false;
};

} // namespace karvo::forms
