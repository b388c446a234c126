// The shelf slot of a production box: the product's own shelves or the shared ones, chosen
// while the kind's slots are locked, so that two workstations never give one slot twice.

#include "labels/ErroEtiqueta.h"
#include "labels/U_GeraEtiquetaProducao.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

using karvo::db::Query;

namespace {

// The slots of one kind of shelf: a product's own ("P") or the shared ones ("A").
const QString kSlotsDoTipo = QStringLiteral(
    "SELECT ip.id_item_prateleira, ip.ordem, ip.id_lote_entrada, p.numero_prateleira, p.corredor "
    "  FROM karvo_pcp.item_prateleira ip JOIN karvo_pcp.prateleira p ON p.id_prateleira = ip.id_prateleira "
    " WHERE %1");

QString condicaoTipo(const QString &tipo)
{
    return tipo == QLatin1String("P") ? QStringLiteral("p.sequencial_produto = :sequencial_produto")
                                      : QStringLiteral("p.sequencial_produto IS NULL");
}

} // namespace

bool TGeraEtiquetaTesteira::atualizaItemPrateleira()
{
    const QString tipo = etiqueta.tipoPrateleira;
    if (tipo != QLatin1String("P") && tipo != QLatin1String("A"))
        return true;
    try {
        const QString doTipo = kSlotsDoTipo.arg(condicaoTipo(tipo));
        auto produto = [&](Query &q) {
            if (tipo == QLatin1String("P"))
                q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(etiqueta.sequencialProduto);
        };
        db().startTransaction();
        try {
            // Two runs placing boxes of the same kind at once take turns here: each chooses
            // from what the other has already placed, so no slot is given twice.
            Query trava(&db(), QStringLiteral("/*PRG #8214*/ ") + doTipo +
                                   QStringLiteral(" ORDER BY ip.id_item_prateleira FOR UPDATE OF ip"));
            produto(trava);
            trava.open();
            trava.close();
            Query coloca(&db(), QStringLiteral(
                                    "/*PRG #8214*/ WITH slots AS (%1), "
                                    "ultimo AS (SELECT DISTINCT ON (numero_prateleira) numero_prateleira, id_lote_entrada "
                                    "             FROM slots ORDER BY numero_prateleira, id_item_prateleira DESC), "
                                    "cheia AS (SELECT EXISTS (SELECT 1 FROM ultimo WHERE id_lote_entrada IS NOT NULL) AS cheia), "
                                    "menor_livre AS (SELECT numero_prateleira, min(ordem) AS ordem FROM slots "
                                    "                 WHERE id_lote_entrada IS NULL GROUP BY numero_prateleira), "
                                    "proxima AS (SELECT coalesce(max(ordem), 0) + 1 AS ordem FROM slots WHERE id_lote_entrada IS NOT NULL), "
                                    "escolhido AS (SELECT s.id_item_prateleira FROM slots s CROSS JOIN cheia c "
                                    "               WHERE s.id_lote_entrada IS NULL "
                                    "                 AND s.ordem = CASE WHEN c.cheia "
                                    "                     THEN (SELECT m.ordem FROM menor_livre m WHERE m.numero_prateleira = s.numero_prateleira) "
                                    "                     ELSE (SELECT ordem FROM proxima) END "
                                    "               ORDER BY s.corredor, s.numero_prateleira, s.id_item_prateleira LIMIT 1) "
                                    "UPDATE karvo_pcp.item_prateleira SET id_lote_entrada = "
                                    "       (SELECT le.id_lote_entrada FROM karvo_pcp.lote_entrada le WHERE le.numero_caixa = :numero_caixa) "
                                    " WHERE id_item_prateleira = (SELECT id_item_prateleira FROM escolhido)")
                                    .arg(doTipo));
            produto(coloca);
            coloca.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
            coloca.execSql();
            db().commit();
        } catch (...) {
            db().rollback();
            throw;
        }
        return true;
    } catch (const std::exception &e) {
        try {
            desfazLoteEntrada(QStringLiteral("01-") + textoDoErro(e));
        } catch (const std::exception &desfazer) {
            qWarning("undoing box %s failed: %s", qUtf8Printable(etiqueta.idLoteEntradaGerado.toString()),
                     qUtf8Printable(textoDoErro(desfazer)));
        }
        return false;
    }
}
