// The shelf slot of a production box: the product's own shelves or the shared ones, chosen
// while the kind's slots are locked, so that two workstations never give one slot twice. A box
// already on a shelf keeps its slot.

#include "labels/ItemPrateleira.h"

#include "labels/ErroEtiqueta.h"
#include "labels/Etiqueta.h"
#include "labels/LabelRunContext.h"
#include "labels/LoteEntrada.h"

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

bool atualizaItemPrateleira(LabelRunContext &run, TEtiqueta &etiqueta)
{
    karvo::db::Database &db = run.db();
    const QString tipo = etiqueta.tipoPrateleira;
    if (tipo != QLatin1String("P") && tipo != QLatin1String("A"))
        return true;
    try {
        const QString doTipo = kSlotsDoTipo.arg(condicaoTipo(tipo));
        auto produto = [&](Query &q) {
            if (tipo == QLatin1String("P"))
                q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(etiqueta.sequencialProduto);
        };
        db.startTransaction();
        try {
            // Two runs placing boxes of the same kind at once take turns here: each chooses
            // from what the other has already placed, so no slot is given twice.
            Query trava(&db, QStringLiteral("/*PRG #8214*/ ") + doTipo +
                                   QStringLiteral(" ORDER BY ip.id_item_prateleira FOR UPDATE OF ip"));
            produto(trava);
            trava.open();
            trava.close();
            // The box this label recorded is found by its id: box numbers repeat. A label of an
            // existing box (no new one) finds it by its number, as the plant's screens know it.
            QVariant caixa = etiqueta.idLoteEntradaGerado;
            if (!etiqueta.geraLoteEntrada) {
                Query porNumero(&db, QStringLiteral("/*PRG #8214*/ SELECT id_lote_entrada FROM karvo_pcp.lote_entrada "
                                                      "WHERE numero_caixa = :numero_caixa"));
                porNumero.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
                porNumero.open();
                if (porNumero.recordCount() > 1)
                    throw ErroEtiqueta(QStringLiteral("Há mais de uma caixa com o número ") + etiqueta.numeroCaixa +
                                       QStringLiteral(": não é possível saber qual vai para a prateleira."));
                caixa = porNumero.isEmpty() ? QVariant() : porNumero.fieldByName(QStringLiteral("id_lote_entrada")).value();
            }
            bool nadaAColocar = caixa.isNull(); // no such box, or it is on a shelf already
            if (!nadaAColocar) {
                Query ocupa(&db, QStringLiteral("/*PRG #8214*/ SELECT 1 FROM karvo_pcp.item_prateleira WHERE id_lote_entrada = :id_lote_entrada"));
                ocupa.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(caixa.toDouble());
                ocupa.open();
                nadaAColocar = !ocupa.isEmpty();
            }
            if (nadaAColocar) {
                db.commit();
                return true;
            }
            Query coloca(&db, QStringLiteral(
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
                                    "UPDATE karvo_pcp.item_prateleira SET id_lote_entrada = :id_lote_entrada "
                                    " WHERE id_item_prateleira = (SELECT id_item_prateleira FROM escolhido)")
                                    .arg(doTipo));
            produto(coloca);
            coloca.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(caixa.toDouble());
            coloca.execSql();
            db.commit();
        } catch (...) {
            db.rollback();
            throw;
        }
        return true;
    } catch (const std::exception &e) {
        // The box this label recorded is removed: its label must not be printed.
        if (etiqueta.geraLoteEntrada)
            falhaRegistroCaixa(run, etiqueta, QStringLiteral("01-"), e);
        try {
            run.desfazLoteEntrada(QStringLiteral("01-") + textoDoErro(e));
        } catch (const std::exception &desfazer) {
            qWarning("undoing box %s failed: %s", qUtf8Printable(etiqueta.idLoteEntradaGerado.toString()),
                     qUtf8Printable(textoDoErro(desfazer)));
        }
        return false;
    }
}
