/*
 * Keeps a combo box and a query's current row in step in both directions. A change of index by the
 * operator moves the query through the model and emits escolhido, while a move or reset of the
 * query comes back through sincronizaCombo. Changes made by code raise m_sincronizando first, so
 * the index handler neither moves the query again nor reports a choice.
 */
#include "station/LookupCombo.h"

#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QComboBox>

TLookupCombo::TLookupCombo(QComboBox *combo, karvo::db::Query *lista, const QString &campoChave,
                           const QString &campoTexto)
    : QObject(combo), m_combo(combo), m_lista(lista),
      m_modelo(new karvo::db::QueryModel(lista, {{campoTexto, {}, {}}}, this)), m_campoChave(campoChave)
{
    combo->setModel(m_modelo);
    connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_sincronizando)
            return;
        if (index >= 0)
            m_modelo->selectRow(index);
        emit escolhido();
    });
    connect(lista, &karvo::db::Query::currentChanged, this, [this] { sincronizaCombo(); });
    connect(lista, &karvo::db::Query::rowsReset, this, [this] { sincronizaCombo(); });
}

void TLookupCombo::sincronizaCombo()
{
    if (!m_combo || !m_lista)
        return;
    // A closed list maps to index -1, which shows no choice.
    const int row = m_lista->isActive() ? m_lista->recNo() : -1;
    if (m_combo->currentIndex() == row)
        return;
    m_sincronizando = true;
    m_combo->setCurrentIndex(row);
    m_sincronizando = false;
}

QVariant TLookupCombo::valor() const
{
    // limpa leaves the query on its row, so the combo's index has to be tested as well.
    if (!m_lista || !m_lista->isActive() || !m_combo || m_combo->currentIndex() < 0 || m_lista->isEmpty())
        return QVariant();
    return m_lista->fieldByName(m_campoChave).value();
}

bool TLookupCombo::selecionaValor(const QVariant &chave)
{
    if (!m_lista || !m_lista->isActive())
        return false;
    const int row = m_modelo->findRow(m_campoChave, chave);
    if (row < 0)
        return false;
    // Moving the query can run sincronizaCombo, which lowers the flag when it ends; the flag is
    // therefore raised after the move, not before it.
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

void TLookupCombo::limpa()
{
    m_sincronizando = true;
    if (m_combo)
        m_combo->setCurrentIndex(-1);
    m_sincronizando = false;
}
