// Undoing the box of a label that is not printed after all: its shelf slot, the box row (with
// the reason the deletion trigger records) and what refers to it, the generic order item it
// closed, and the reprocessing it wrote.

#include "labels/U_GeraEtiquetaProducao.h"

#include "labels/LoteEntrada.h"
#include "labels/ValidaEtiqueta.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

using karvo::db::Query;

void TGeraEtiquetaTesteira::desfazLoteEntrada(const QString &motivo)
{
    auto idGerado = [this](karvo::db::Param &p) {
        if (etiqueta.idLoteEntradaGerado.isNull())
            p.clear(karvo::db::DataType::Float);
        else
            p.setAsFloat(etiqueta.idLoteEntradaGerado.toDouble());
    };
    if (etiqueta.atualizaPrateleira) {
        Query q(&db(), QStringLiteral("/*PRG #8214*/ UPDATE karvo_pcp.item_prateleira SET id_lote_entrada = NULL "
                                      "WHERE id_lote_entrada = :id_lote_entrada"));
        idGerado(q.paramByName(QStringLiteral("id_lote_entrada")));
        q.execSql();
    }
    if (etiqueta.geraLoteEntrada) {
        // The deletion trigger records why the box was not printed.
        db().startTransaction();
        try {
            Query q(&db(), QStringLiteral("/*PRG #8214*/ SELECT set_config('pkg_lote_entrada.v_cancelando_impressao', '1', true), "
                                          "set_config('pkg_lote_entrada.v_motivo_nao_impressao', CAST(:motivo AS text), true)"));
            q.paramByName(QStringLiteral("motivo")).setAsString(motivo);
            q.open();
            q.close();
            Query del(&db(), QStringLiteral("/*PRG #8214*/ DELETE FROM karvo_pcp.lote_entrada WHERE id_lote_entrada = :id_lote_entrada"));
            idGerado(del.paramByName(QStringLiteral("id_lote_entrada")));
            desfazRegistrosLoteEntrada(db(), etiqueta.idLoteEntradaGerado);
            del.execSql();
            db().execute(QStringLiteral("SELECT set_config('pkg_lote_entrada.v_cancelando_impressao', '0', true)"));
            db().commit();
        } catch (...) {
            db().rollback();
            throw;
        }
    }
    // The generic order item this label closed is open again: the label is not there.
    if (m_itemConcluido) {
        m_itemConcluido = false;
        reabreItemConcluido(db(), etiqueta);
    }
    // Only a reprocessing this box wrote is undone, once: otherwise the movement taken back
    // would be another one of the previous box.
    if (etiqueta.reprocessamento == 1 && m_reprocesso.gravado) {
        m_reprocesso.gravado = false;
        m_reprocesso.daExecucao = false;
        db().startTransaction();
        try {
            auto anterior = [this](karvo::db::Param &p) {
                if (etiqueta.idLoteAnteriorRep.isNull())
                    p.clear(karvo::db::DataType::Float);
                else
                    p.setAsFloat(etiqueta.idLoteAnteriorRep.toDouble());
            };
            Query up(&db(), QStringLiteral("/*PRG #8214*/ UPDATE KARVO_PCP.LOTE_ENTRADA SET REPROCESSAMENTO = 0, CANCELADO = 0 "
                                           "WHERE ID_LOTE_ENTRADA = :id_lote_anterior"));
            anterior(up.paramByName(QStringLiteral("id_lote_anterior")));
            up.execSql();
            Query del(&db(), QStringLiteral(
                                 "/*PRG #8214*/ DELETE FROM karvo_pcp.conta_corrente_lote WHERE id_conta_corrente_lote = "
                                 "(SELECT max(id_conta_corrente_lote) FROM karvo_pcp.conta_corrente_lote "
                                 " WHERE id_lote_entrada = :id_lote_anterior "
                                 "   AND data_criacao BETWEEN karvo.hoje() AND karvo.hoje() + interval '86399 seconds')"));
            anterior(del.paramByName(QStringLiteral("id_lote_anterior")));
            del.execSql();
            db().commit();
        } catch (...) {
            db().rollback();
            throw;
        }
    }
}
