#pragma once

// The rows the clerk ticked or unticked in the report lookup dialog, known by the values of
// their fields (the selection flag left out), so that a tick outlives the search that listed its
// row: a row listed again shows the clerk's tick, and a ticked row that the current search
// leaves out still counts as ticked.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

namespace karvo::db {
class Query;
}

namespace karvo::forms {

class GradeSelecaoModel;

class MarcasPesquisa
{
public:
    void limpa();
    // The clerk ticked (or unticked) the query's current row; campoSelecao is the flag's index.
    void registra(karvo::db::Query &query, int campoSelecao, bool marcada);
    // Gives each listed row that the clerk ticked or unticked that tick again, in the local cache;
    // the current row stays.
    void reaplica(karvo::db::Query &query, GradeSelecaoModel &model, int campoSelecao);
    // The clerk has some row ticked, listed or not.
    bool algumaMarcada() const;
    // The ticked rows that the query does not list, in the order they were first ticked: the
    // texts of each one's fields, in field order.
    QList<QStringList> marcadasForaDaLista(const karvo::db::Query &query, int campoSelecao) const;

private:
    static QByteArray chave(const karvo::db::Query &query, int row, int campoSelecao);

    struct Marca
    {
        bool marcada = false;
        QStringList textos;
    };
    QHash<QByteArray, Marca> m_marcas;
    QList<QByteArray> m_ordem; // keys in the order they were first ticked or unticked
};

} // namespace karvo::forms
