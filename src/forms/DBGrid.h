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

    // The query behind the grid's model (a karvo::db::QueryModel), or nullptr.
    karvo::db::Query *query() const;

private:
    bool m_readOnly = false;
    int m_selectedColumn = 0;
};

} // namespace karvo::forms
