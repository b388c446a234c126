/*
 * Remembers ticks by the contents of rows, in a hash of marks and a list that keeps their order.
 * registra stores the current row's mark; after another search, reaplica writes the marks into the
 * rows listed now, and marcadasForaDaLista picks out the ticked ones that are absent. Keys match
 * only while the query keeps the same fields in the same order and campoSelecao points to the same
 * flag.
 */
#include "forms/MarcasPesquisa.h"

#include "forms/GradeSelecao.h"
#include "platform/db/Query.h"

#include <QDataStream>
#include <QIODevice>
#include <QSet>

namespace karvo::forms {

void MarcasPesquisa::limpa()
{
    m_marcas.clear();
    m_ordem.clear();
}

QByteArray MarcasPesquisa::chave(const karvo::db::Query &query, int row, int campoSelecao)
{
    // Every value with its type, exactly as read: rows that show alike but differ stay apart.
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    // The flag is left out because ticking changes it, and the key would then no longer match.
    // Rows equal in all other fields share one mark.
    for (int c = 0; c < query.fieldCount(); ++c)
        if (c != campoSelecao)
            out << query.valueAt(row, c);
    return key;
}

void MarcasPesquisa::registra(karvo::db::Query &query, int campoSelecao, bool marcada)
{
    const int row = query.recNo();
    if (row < 0)
        return;
    const QByteArray key = chave(query, row, campoSelecao);
    auto it = m_marcas.find(key);
    if (it == m_marcas.end()) {
        it = m_marcas.insert(key, Marca{});
        // An unticked row keeps its entry, so its place holds: tick A, tick B, untick A, tick A
        // again, and the order is still A, B.
        m_ordem.append(key);
    }
    it->marcada = marcada;
    // The texts are copied now because the row may not be listed when they are asked for; they
    // include the flag's own field.
    it->textos.clear();
    for (int c = 0; c < query.fieldCount(); ++c)
        it->textos << query.field(c).asString();
}

void MarcasPesquisa::reaplica(karvo::db::Query &query, GradeSelecaoModel &model, int campoSelecao)
{
    if (m_marcas.isEmpty() || !query.isActive())
        return;
    const int lembrada = query.recNo();
    for (int row = 0; row < query.recordCount(); ++row) {
        const auto it = m_marcas.constFind(chave(query, row, campoSelecao));
        // Unticked marks are applied too, clearing a flag that the search returned as set. Rows
        // that already agree are skipped, which spares an edit and a signal.
        if (it != m_marcas.cend() && it->marcada != model.marcada(row))
            model.marca(row, it->marcada);
    }
    // marca moves the query to each row it changes.
    if (lembrada >= 0 && query.recNo() != lembrada)
        query.moveTo(lembrada);
}

bool MarcasPesquisa::algumaMarcada() const
{
    for (const Marca &m : m_marcas)
        if (m.marcada)
            return true;
    return false;
}

QList<QStringList> MarcasPesquisa::marcadasForaDaLista(const karvo::db::Query &query, int campoSelecao) const
{
    QSet<QByteArray> listadas;
    // An inactive query lists nothing, so every ticked row then counts as left out.
    for (int row = 0; query.isActive() && row < query.recordCount(); ++row)
        listadas.insert(chave(query, row, campoSelecao));
    QList<QStringList> fora;
    for (const QByteArray &key : m_ordem) {
        const Marca m = m_marcas.value(key);
        if (m.marcada && !listadas.contains(key))
            fora << m.textos;
    }
    return fora;
}

} // namespace karvo::forms
