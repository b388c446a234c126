#include "forms/PesquisaExibida.h"

#include "forms/PesquisaSql.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QPointer>

namespace karvo::forms {

namespace {

QString comparavel(OpcaoCaixa caixa, QString texto, bool numero)
{
    if (numero)
        texto.replace(QLatin1Char(','), QLatin1Char('.'));
    return textoNaCaixa(caixa, texto);
}

} // namespace

QString textoNaCaixa(OpcaoCaixa caixa, const QString &texto)
{
    switch (caixa) {
    case OpcaoCaixa::Maiusculas:
        return texto.toUpper();
    case OpcaoCaixa::Minusculas:
        return texto.toLower();
    case OpcaoCaixa::Identico:
        break;
    }
    return texto;
}

bool TextoExibido::corresponde(const QString &mostrado) const
{
    const QString em = comparavel(caixa, mostrado, numero);
    const QString procurado = comparavel(caixa, texto, numero);
    switch (posicao) {
    case Posicao::Contem:
        return em.contains(procurado);
    case Posicao::Inicia:
        return em.startsWith(procurado);
    case Posicao::Termina:
        return em.endsWith(procurado);
    }
    return false;
}

void preparaPesquisa(karvo::db::Query &query, const karvo::db::QueryModel &model,
                     const Comparacao &comparacao)
{
    if (comparacao.valor)
        query.paramByName(kParametroPesquisa) = *comparacao.valor;
    if (!comparacao.exibido) {
        query.setRowFilter({});
        return;
    }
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
