#pragma once

// Item models over a query, for grids and selectors. The model's rows are the query's
// visible rows; choosing a row in a view moves the query's current row, so the current
// row of a selector list is the operator's choice.

#include "platform/lang/Formats.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVariantList>

namespace karvo::db {

class Query;

class QueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;         // field name (case-insensitive)
        QString caption;       // header text; the field name when empty
        QString displayFormat; // e.g. "##,###,##0.0" for numbers; empty: as is
    };

    // Role that returns a row's raw value of the column (display role gives formatted text).
    static constexpr int ValueRole = Qt::UserRole + 1;

    explicit QueryModel(Query *query, QList<Column> columns = {}, QObject *parent = nullptr);

    void setColumns(QList<Column> columns);
    const QList<Column> &columns() const { return m_columns; }
    Query *query() const { return m_query; }

    // With a fetch size the model gives a view the query's first rows only, and as many more at
    // each fetchMore (the view asks when it is scrolled to its end), so a view holds the rows it
    // was shown, not the whole query: on a query of many rows, rows coming and going then cost
    // the view the same whatever the query holds. A row that comes into the rows shown (at or
    // before their end) is shown; the query's current row is always among them. 0 (the default):
    // every row.
    void setFetchSize(int rows);
    int fetchSize() const { return m_fetchSize; }
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Shows every row of the query (before sorting them all, say).
    void fetchAll();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Moves the query to the row (the view's selection changed).
    void selectRow(int row);
    // The row of the first record whose field equals value, or -1.
    int findRow(const QString &field, const QVariant &value) const;

    // While frozen the model shows the rows it showed when frozen and ignores its query, which
    // another thread may then change (a registration running on a lent connection); the
    // view's row choices do not move the query. thaw() shows the query again.
    void freeze();
    void thaw();
    bool isFrozen() const { return m_frozen; }

    // The language numbers and dates are shown in (Portuguese until set): numbers with a
    // display format as it gives, other numbers as stored with the language's decimal
    // separator, dates as dd/mm/yyyy, date-times as dd/mm/yyyy hh:mm:ss.
    void setFormats(const karvo::lang::Formats &formats);
    const karvo::lang::Formats &formats() const { return m_formats; }

    // The text a grid shows for a value in a column of the display format (empty: the value as
    // it is), in a language's forms. Every cell's text comes from here, and so does the text that
    // searches on what a grid shows match.
    static QString displayText(const QVariant &value, const QString &displayFormat = {},
                               const karvo::lang::Formats &formats = karvo::lang::Formats());
    // The text this model shows for a value of the field (in the column that shows it).
    QString displayTextOf(const QString &field, const QVariant &value) const;

    // Formats a number with a mask of '#', '0', ',' and '.' the way the grids show it in
    // Portuguese (group separator '.', decimal ',').
    static QString formatNumber(double value, const QString &mask);

signals:
    void currentRowChanged(int row);

private:
    int fieldColumn(int section) const;
    // The query's rows the model shows while not frozen.
    int shown() const;
    void showUpTo(int rows);

    QVariant valueAt(int row, int section) const;

    QPointer<Query> m_query;
    QList<Column> m_columns;
    karvo::lang::Formats m_formats;
    bool m_frozen = false;
    // The raw values (ValueRole) shown while frozen, row by row.
    QList<QVariantList> m_frozenRows;
    int m_frozenColumns = 0;
    QStringList m_frozenFieldNames;
    int m_fetchSize = 0;
    int m_fetched = 0;        // rows shown when there is a fetch size
    bool m_changing = false;  // rows told as coming or going, until the query says they did
};

} // namespace karvo::db
