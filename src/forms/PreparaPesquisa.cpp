/*
 * Turns a Comparacao into the state of one query: its value becomes the bound parameter, its
 * shown-text match a row filter run on the client.
 */
#include "forms/PreparaPesquisa.h"

#include "forms/PesquisaExibida.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QPointer>

namespace karvo::forms {

void preparaPesquisa(karvo::db::Query &query, const karvo::db::QueryModel &model,
                     const Comparacao &comparacao)
{
    if (comparacao.valor)
        query.paramByName(kParametroPesquisa) = *comparacao.valor;
    if (!comparacao.exibido) {
        // Without this, the filter of an earlier search would go on dropping rows.
        query.setRowFilter({});
        return;
    }
    // The match is copied because the filter outlives this call; once the model is gone no row
    // passes.
    query.setRowFilter([match = *comparacao.exibido, model = QPointer<const karvo::db::QueryModel>(&model)](
                           const karvo::db::Query &q, int row) {
        const int campo = q.fieldIndex(match.campo);
        const QVariant valor = q.valueAt(row, campo);
        // A null shows nothing, where no typed text is found.
        return campo >= 0 && !valor.isNull() && model &&
               match.corresponde(model->displayTextOf(match.campo, valor));
    });
}

} // namespace karvo::forms
