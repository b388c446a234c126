#pragma once

// The grid of the report lookup dialog: a view of named columns bound to fields of the query
// (a tick column for the selection flag, data columns, a hidden active-flag column), with the
// ticks kept in the query's local cache and rows of inactive records in red.

#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QObject>

namespace karvo::forms {

// One column of the grid's table view: the field it shows, its caption, whether it shows.
class GridColumn : public QObject
{
    Q_OBJECT
public:
    GridColumn(const QString &objectName, QObject *view);

    QString fieldName;
    QString caption;
    bool visible = true;
    int width = 0; // 0: as the content needs
};

// The table view's settings and its columns in order.
class GridTableView : public QObject
{
    Q_OBJECT
public:
    explicit GridTableView(const QString &objectName, QObject *grid) : QObject(grid) { setObjectName(objectName); }

    QList<GridColumn *> columns;
    bool groupByBox = false;
    bool columnAutoWidth = true;
};

// A flag read as a truth value: a boolean as it is, a number when it is 1, a text when it is "1";
// null is false.
bool valorVerdadeiro(const QVariant &value);

class GradeSelecaoModel : public karvo::db::QueryModel
{
    Q_OBJECT
public:
    GradeSelecaoModel(karvo::db::Query *query, QObject *parent);

    // Takes the columns of view in order; the first is the selection column (no field: none).
    void vincula(const GridTableView &view);
    // The field whose value other than 1 paints a row red; empty: none.
    void setCampoAtivo(const QString &field) { m_campoAtivo = field; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Sets the selection flag of a row in the local cache.
    void marca(int row, bool selecionado);
    // Whether the row's selection flag is set.
    bool marcada(int row) const;

signals:
    // A row's selection flag was set or cleared (by marca).
    void marcacaoAlterada(int row, bool selecionado);

private:
    QString m_campoSelecao;
    QString m_campoAtivo;
};

} // namespace karvo::forms
