/*
 * Keeps a combo box and the current record of a query in step, in both directions. A choice in the
 * box moves the query and emits escolhido; a move or reload of the query sets the box. Index
 * changes made by code are wrapped in m_sincronizando, so they are neither sent back to the query
 * nor reported as a choice.
 */
#include "station/LookupCombo.h"

#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QComboBox>

namespace {

// One column: the display field and, when the row has one, " - " and the detail field.
class ModeloComDetalhe final : public karvo::db::QueryModel
{
public:
    ModeloComDetalhe(karvo::db::Query *lista, const QString &campoTexto, const QString &campoDetalhe, QObject *parent)
        : QueryModel(lista, {{campoTexto, {}, {}}}, parent), m_campoDetalhe(campoDetalhe)
    {
    }
    // Only the display text is extended. A missing detail field or a blank detail leaves the main
    // text without the separator.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant texto = QueryModel::data(index, role);
        if (role != Qt::DisplayRole || !index.isValid() || isFrozen())
            return texto;
        const int coluna = query()->fieldIndex(m_campoDetalhe);
        const QString detalhe = coluna < 0 ? QString() : query()->valueAt(index.row(), coluna).toString().trimmed();
        return detalhe.isEmpty() ? texto : texto.toString() + QStringLiteral(" - ") + detalhe;
    }

private:
    QString m_campoDetalhe;
};

} // namespace

TLookupCombo::TLookupCombo(QComboBox *combo, karvo::db::Query *lista, const QString &campoChave,
                           const QString &campoTexto, const QString &campoDetalhe)
    : QObject(combo), m_combo(combo), m_lista(lista),
      m_modelo(campoDetalhe.isEmpty() ? new karvo::db::QueryModel(lista, {{campoTexto, {}, {}}}, this)
                                      : new ModeloComDetalhe(lista, campoTexto, campoDetalhe, this)),
      m_campoChave(campoChave), m_campoTexto(campoTexto)
{
    combo->setModel(m_modelo);
    connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_sincronizando)
            return;
        if (index >= 0)
            m_modelo->selectRow(index);
        // Also emitted when the box becomes empty (index -1), although the query then keeps its
        // record.
        emit escolhido();
    });
    connect(lista, &karvo::db::Query::currentChanged, this, [this] { sincronizaCombo(); });
    connect(lista, &karvo::db::Query::rowsReset, this, [this] { sincronizaCombo(); });
}

void TLookupCombo::sincronizaCombo()
{
    if (!m_combo || !m_lista)
        return;
    // The record number serves directly as the box index; a closed query gives -1, no selection.
    const int row = m_lista->isActive() ? m_lista->recNo() : -1;
    if (m_combo->currentIndex() == row)
        return;
    m_sincronizando = true;
    m_combo->setCurrentIndex(row);
    m_sincronizando = false;
}

QVariant TLookupCombo::valor() const
{
    // The box is checked too, because after limpa the query still has a current record that must
    // not count as chosen.
    if (!m_lista || !m_lista->isActive() || !m_combo || m_combo->currentIndex() < 0 || m_lista->isEmpty())
        return QVariant();
    return m_lista->fieldByName(m_campoChave).value();
}

QString TLookupCombo::texto() const
{
    if (!m_lista || !m_lista->isActive() || !m_combo || m_combo->currentIndex() < 0 || m_lista->isEmpty())
        return QString();
    return m_lista->fieldByName(m_campoTexto).asString();
}

bool TLookupCombo::selecionaValor(const QVariant &chave)
{
    if (!m_lista || !m_lista->isActive())
        return false;
    // An unknown key returns false and leaves both box and query as they were.
    const int row = m_modelo->findRow(m_campoChave, chave);
    if (row < 0)
        return false;
    m_lista->moveTo(row);
    m_sincronizando = true;
    m_combo->setCurrentIndex(row);
    m_sincronizando = false;
    return true;
}

void TLookupCombo::selecionaPrimeiro()
{
    if (!m_lista || !m_lista->isActive() || m_lista->isEmpty())
        return;
    m_lista->first();
    m_sincronizando = true;
    m_combo->setCurrentIndex(0);
    m_sincronizando = false;
}

// Empties the box only; the query stays on its record and escolhido is not emitted.
void TLookupCombo::limpa()
{
    m_sincronizando = true;
    if (m_combo)
        m_combo->setCurrentIndex(-1);
    m_sincronizando = false;
}
