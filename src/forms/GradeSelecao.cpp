/*
 * Shows a query's rows with a check box in column 0 whose state is a field of the query itself.
 * vincula names that field and has to run before rows can be ticked. A click reaches setData,
 * which calls marca to write the field and emit marcacaoAlterada; data reads the state back
 * through marcada, so the model holds no second copy of the ticks.
 */
#include "forms/GradeSelecao.h"

#include "platform/db/Query.h"

#include <QColor>

namespace karvo::forms {

GridColumn::GridColumn(const QString &objectName, QObject *view) : QObject(view)
{
    setObjectName(objectName);
}

bool valorVerdadeiro(const QVariant &value)
{
    if (value.isNull())
        return false;
    // Numbers such as 2 or -1 are false, and so is the text "true". Integer types not listed, such
    // as UInt, go through the text branch, where 1 still reads as "1".
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toDouble() == 1;
    default:
        return value.toString() == QLatin1String("1");
    }
}

GradeSelecaoModel::GradeSelecaoModel(karvo::db::Query *query, QObject *parent) : QueryModel(query, {}, parent) {}

void GradeSelecaoModel::vincula(const GridTableView &view)
{
    QList<Column> colunas;
    for (const GridColumn *c : view.columns)
        colunas << Column{c->fieldName, c->caption.isEmpty() ? QStringLiteral(" ") : c->caption, QString()};
    m_campoSelecao = view.columns.isEmpty() ? QString() : view.columns.first()->fieldName;
    setColumns(colunas);
}

QVariant GradeSelecaoModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !query())
        return {};
    if (index.column() == 0) {
        if (m_campoSelecao.isEmpty())
            return {};
        if (role == Qt::CheckStateRole)
            return marcada(index.row()) ? Qt::Checked : Qt::Unchecked;
        // Keeps the flag's raw value from being written beside the check box.
        if (role == Qt::DisplayRole)
            return {};
    }
    if (role == Qt::ForegroundRole) {
        const int campo = m_campoAtivo.isEmpty() ? -1 : query()->fieldIndex(m_campoAtivo);
        // A null flag counts as inactive and turns the row red; a field index below 0 leaves the
        // rows black.
        if (campo >= 0 && !valorVerdadeiro(query()->valueAt(index.row(), campo)))
            return QColor(Qt::red);
        return QColor(Qt::black);
    }
    return QueryModel::data(index, role);
}

Qt::ItemFlags GradeSelecaoModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && !m_campoSelecao.isEmpty())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool GradeSelecaoModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != 0 || m_campoSelecao.isEmpty())
        return false;
    // A partially checked state clears the flag.
    marca(index.row(), value.toInt() == Qt::Checked);
    return true;
}

void GradeSelecaoModel::marca(int row, bool selecionado)
{
    karvo::db::Query *q = query();
    if (!q || !q->isActive() || row < 0 || row >= q->recordCount())
        return;
    // The edit applies to the current record, so the query is moved to the row and left there; a
    // caller that needs the old position restores it, as MarcasPesquisa::reaplica does.
    if (q->recNo() != row)
        q->moveTo(row);
    q->edit();
    q->fieldByName(m_campoSelecao).setValue(selecionado ? 1 : 0);
    q->post();
    // Sent for calls from code as well as for clicks, and even when the flag already had this
    // value.
    emit marcacaoAlterada(row, selecionado);
}

bool GradeSelecaoModel::marcada(int row) const
{
    const karvo::db::Query *q = query();
    const int campo = q && !m_campoSelecao.isEmpty() ? q->fieldIndex(m_campoSelecao) : -1;
    return campo >= 0 && valorVerdadeiro(q->valueAt(row, campo));
}

} // namespace karvo::forms
