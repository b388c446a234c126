// Registering a weighing (DIF row, carcass weighing row, slaughter record and the half's
// pending occurrences in one transaction), the confirmation without weight, and the quality
// occurrences of a half.

#include "station/U_PesagemDIF.h"

#include "station/CodigoLido.h"
#include "station/FalhaBanco.h"
#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"
#include "forms/DBGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <cmath>
#include <stdexcept>

using karvo::db::Database;
using karvo::db::Query;

namespace {

// A registration failure the operator reads as it stands.
class FalhaRegistro : public std::runtime_error
{
public:
    explicit FalhaRegistro(const QString &texto) : std::runtime_error(texto.toStdString()) {}
};

Database &conexao()
{
    Database *db = Database::find(kDataBase);
    if (!db)
        throw karvo::db::DatabaseError(QStringLiteral("Unknown database: Data_Base"));
    return *db;
}

void aplica(Query *q)
{
    if (q->state() == Query::State::Edit || q->state() == Query::State::Insert)
        q->post();
    q->applyUpdates();
    q->commitUpdates();
}

} // namespace

void TF_PesagemDIF::AjustaModoConfirmacao()
{
    Query *destinos = dados->Q_SiglaTipificacao;
    const bool semPeso = destinos->isActive() && !destinos->isEmpty() &&
                         destinos->fieldByName(QStringLiteral("PESAGEM_CARCACA_DIF")).asFloat() != 0;
    if (semPeso) {
        pnlPeso->hide();
        pnlConfirmaSemPeso->show();
        if (pesagemLigada())
            btnIniciarPesagemClick();
    } else {
        pnlPeso->show();
        pnlConfirmaSemPeso->hide();
    }
}

bool TF_PesagemDIF::EtiquetaImpressaNoDIF()
{
    Query *p = dados->Q_ParametroCompraGado;
    return p->isActive() && !p->isEmpty() && p->fieldByName(QStringLiteral("LOCAL_IMP_ETQ_RASTREABILIDADE")).asFloat() == 1;
}

void TF_PesagemDIF::btnConfirmaClick()
{
    RegistraPesagemDIF(0);
}

void TF_PesagemDIF::Q_GravaPesagemAfterInsert()
{
    Query *g = dados->Q_GravaPesagem;
    Query *r = dados->Q_RegistroAbate;
    idCarcacaPesagem = ProximoSequencial(QStringLiteral("KARVO_PEC.SQ_CARCACA_PESAGEM"));
    g->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).setAsFloat(idCarcacaPesagem);
    g->fieldByName(QStringLiteral("ID_LOTE_ABATE")).setValue(r->fieldByName(QStringLiteral("ID_LOTE_ABATE")).value());
    g->fieldByName(QStringLiteral("ID_ESPECIE_GADO")).setValue(r->fieldByName(QStringLiteral("ID_ESPECIE_GADO")).value());
    g->fieldByName(QStringLiteral("ID_IDADE")).setValue(r->fieldByName(QStringLiteral("ID_IDADE")).value());
    for (const char *campo : {"IMPRESSO", "Número Carcaça1", "Número Carcaça2", "Peso", "PESO1", "PESO2", "SEQUENCIA1",
                              "SEQUENCIA2"})
        g->fieldByName(QString::fromUtf8(campo)).setAsFloat(0);
    g->fieldByName(QStringLiteral("NOME_TERMINAL")).setAsString(NomeEstacao());
    g->fieldByName(QStringLiteral("TARA")).setAsFloat(avaliador->vTara);
    g->fieldByName(QStringLiteral("ID_TIPIFICACAO_CARCACA")).setValue(m_tipificacao->valor());
    g->fieldByName(QStringLiteral("LOCAL_PESAGEM_DIF")).setAsString(QStringLiteral("D"));
}

void TF_PesagemDIF::reabreGridPrincipal()
{
    Query *g = dados->Q_GridPrincipal;
    g->close();
    g->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(FDataAbate.date());
    g->paramByName(QStringLiteral("NOME_TERMINAL")).setAsString(NomeEstacao());
    g->open();
    m_gridDia = FDataAbate.date();
    m_gridTerminal = NomeEstacao();
}

void TF_PesagemDIF::atualizaGridCarcaca(double idCarcaca)
{
    Query *g = dados->Q_GridPrincipal;
    if (!g->isActive() || m_gridDia != FDataAbate.date() || m_gridTerminal != NomeEstacao()) {
        reabreGridPrincipal();
        return;
    }
    Query *c = dados->Q_GridCarcaca;
    c->close();
    c->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(m_gridDia);
    c->paramByName(QStringLiteral("NOME_TERMINAL")).setAsString(m_gridTerminal);
    c->paramByName(QStringLiteral("ID_CARCACA_PESAGEM")).setAsFloat(idCarcaca);
    c->open();
    g->replaceRows(QStringLiteral("ID_CARCACA_PESAGEM"), idCarcaca, *c, QStringLiteral("DATA_PESAGEM"),
                   Qt::DescendingOrder);
    c->close();
}

void TF_PesagemDIF::RegistraPesagemDIF(double peso)
{
    Query *r = dados->Q_RegistroAbate;
    Query *dif = dados->Q_RegistroAbateDIF;
    Query *g = dados->Q_GravaPesagem;
    bool gridSuspenso = false;
    bool confirmado = false;
    try {
        Database &db = conexao();
        if (!db.inTransaction())
            db.startTransaction();
        if (edtEtiqueta->text().trimmed().isEmpty())
            throw FalhaRegistro(QStringLiteral("Informe a Etiqueta."));
        // A code whose acceptance has not ended (its automatic quality still being looked up)
        // or has failed would be recorded with what the previous code left on the screen.
        if (m_servicos->consultaQualidadePendente())
            throw FalhaRegistro(QStringLiteral("Aguarde a Qualidade Automática da etiqueta antes de confirmar a pesagem."));
        if (!m_codigoAceito)
            throw FalhaRegistro(QStringLiteral("Etiqueta não aceita. Por favor leia a etiqueta novamente."));
        if (parametroPeriferico.terminalDIF == 0)
            throw FalhaRegistro(QStringLiteral("É Necessário informar o terminal do DIF nos parâmetros de produção."));
        // Without a current carcass there is nothing to record: the code must be read again.
        if (!r->isActive() || r->isEmpty())
            throw FalhaRegistro(QStringLiteral("Informe a Etiqueta."));

        const double idRegistro = r->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).asFloat();
        const QString banda = vBanda == QLatin1String("B") ? QStringLiteral("B") : QStringLiteral("A");

        // Another workstation may have weighed this half since the code was read: lock the
        // slaughter record for this transaction and judge it by what it holds now.
        {
            Query trava(nullptr);
            trava.setDatabaseName(kDataBase);
            trava.setSql(QStringLiteral("SELECT ID_REGISTRO_ABATE FROM KARVO_PEC.REGISTRO_ABATE"
                                        " WHERE ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE FOR UPDATE"));
            trava.paramByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(idRegistro);
            trava.open();
            r->open(); // the same lookup, now under the lock
            if (!r->locate(QStringLiteral("ID_REGISTRO_ABATE"), idRegistro))
                throw FalhaRegistro(QStringLiteral("Informe a Etiqueta."));
            const QString recusa = RecusaPorClassificacao(*r, banda);
            if (!recusa.isEmpty())
                throw FalhaRegistro(recusa);
        }

        const QVariant destino = m_destino->valor();
        const QVariant motivo = m_motivo->valor();
        const QVariant tipificacao = m_tipificacao->valor();
        const QVariant qualidade = m_qualidade->valor();
        const QVariant endereco = m_endereco->valor();
        // A DIF exit is recorded with its destination and reason, or not at all.
        if (destino.isNull())
            throw FalhaRegistro(QStringLiteral("Informe o Destino."));
        if (motivo.isNull())
            throw FalhaRegistro(QStringLiteral("Informe o Motivo de entrada no DIF."));
        const double pesagemSemPeso =
            dados->Q_SiglaTipificacao->isEmpty() ? 0
                                                 : dados->Q_SiglaTipificacao->fieldByName(QStringLiteral("PESAGEM_CARCACA_DIF")).asFloat();

        // The half's exit from the DIF.
        dif->close();
        dif->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(FDataAbate.date());
        dif->paramByName(QStringLiteral("ID_REGISTRO_ABATE_FILTRO")).setAsFloat(idRegistro);
        dif->open();
        if (dif->locate(QStringLiteral("ID_REGISTRO_ABATE"), idRegistro)) {
            dif->edit();
        } else {
            dif->append();
            dif->fieldByName(QStringLiteral("ID_REGISTRO_ABATE_DIF"))
                .setAsFloat(ProximoSequencial(QStringLiteral("KARVO_PEC.SQ_REGISTRO_ABATE_DIF")));
            dif->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(idRegistro);
            dif->fieldByName(QStringLiteral("PESO_BANDA1_ENTRADA")).clear();
            dif->fieldByName(QStringLiteral("PESO_BANDA2_ENTRADA")).clear();
        }
        dif->fieldByName(QStringLiteral("ID_TIPIFICACAO")).setValue(destino);
        dif->fieldByName(QStringLiteral("ID_MOTIVO_ENTRADA_DIF")).setValue(motivo);
        dif->fieldByName(QStringLiteral("MUTILACAO")).setAsFloat(0);
        dif->fieldByName(QStringLiteral("CONTUSAO")).setAsFloat(0);
        for (const char *campo : {"ID_GRAU_MUTILACAO", "ID_QUARTO_MUTILACAO", "ID_GRAU_CONTUSAO", "ID_QUARTO_CONTUSAO"})
            dif->fieldByName(QString::fromLatin1(campo)).clear();
        dif->fieldByName(QStringLiteral("PESO_BANDA1_SAIDA")).setValue(banda == QLatin1String("A") ? QVariant(peso) : QVariant());
        dif->fieldByName(QStringLiteral("PESO_BANDA2_SAIDA")).setValue(banda == QLatin1String("B") ? QVariant(peso) : QVariant());
        dif->fieldByName(QStringLiteral("SEQUENCIA_ABATE")).setValue(r->fieldByName(QStringLiteral("SEQUENCIA_ABATE")).value());
        dif->fieldByName(QStringLiteral("NUMERO_LOTE")).setValue(r->fieldByName(QStringLiteral("NUMERO_LOTE")).value());
        dif->fieldByName(QStringLiteral("DESCRICAO_MOTIVO_ENTRADA_DIF")).setAsString(dbcMotivo->currentText());
        dif->fieldByName(QStringLiteral("DESCRICAO_DESTINO")).setAsString(dbcDestino->currentText());
        dif->fieldByName(QStringLiteral("PESO_SAIDA")).setAsFloat(peso);
        aplica(dif);

        edtEtiqueta->clear();
        CodBarra.clear();
        m_codigoAceito = false;
        gridSuspenso = true;
        cxGridPrincipal->setUpdatesEnabled(false);

        // The carcass weighing row: the record's, or a new one.
        g->close();
        g->paramByName(QStringLiteral("ID_CARCACA_PESAGEM")).setAsFloat(r->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat());
        g->open();
        const bool nova = g->isEmpty();
        if (nova) {
            g->append();
            Q_GravaPesagemAfterInsert();
        } else {
            g->edit();
        }
        const auto fatorAntigo = [g](const char *campo) { return g->fieldByName(QString::fromUtf8(campo)).asFloat(); };
        const double totalAnterior = fatorAntigo("PESO1") + fatorAntigo("PESO2");

        // Stations weighing halves of one lot at the same time number them one after the other:
        // the lot's row stays locked from the count to the commit.
        {
            Query travaLote(nullptr);
            travaLote.setDatabaseName(kDataBase);
            travaLote.setSql(QStringLiteral("SELECT ID_LOTE_ABATE FROM KARVO_PEC.LOTE_ABATE"
                                            " WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE FOR NO KEY UPDATE"));
            travaLote.paramByName(QStringLiteral("ID_LOTE_ABATE"))
                .setAsFloat(r->fieldByName(QStringLiteral("ID_LOTE_ABATE")).asFloat());
            travaLote.open();
        }
        Query *total = dados->Q_TotalCarcaca;
        total->close();
        total->paramByName(QStringLiteral("id_lote_abate")).setAsFloat(r->fieldByName(QStringLiteral("ID_LOTE_ABATE")).asFloat());
        total->open();
        const double n = total->fieldByName(QStringLiteral("QTDE")).asFloat();
        if (banda == QLatin1String("A")) {
            g->fieldByName(QStringLiteral("Peso")).setAsFloat(peso);
            g->fieldByName(QStringLiteral("PESO1")).setAsFloat(peso);
            g->fieldByName(QStringLiteral("SEQUENCIA1")).setAsInteger(avaliador->parametros.fator);
            g->fieldByName(QStringLiteral("ID_QUALIDADE_CARCACA")).setValue(qualidade);
            g->fieldByName(QStringLiteral("ID_TIPIFICACAO_GADO")).setValue(destino);
            g->fieldByName(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).setValue(endereco);
            g->fieldByName(QStringLiteral("Número Carcaça1")).setAsFloat(n + 1);
        } else {
            g->fieldByName(QStringLiteral("PESO2")).setAsFloat(peso);
            g->fieldByName(QStringLiteral("SEQUENCIA2")).setAsInteger(avaliador->parametros.fator);
            g->fieldByName(QStringLiteral("ID_QUALIDADE_CARCACA_B")).setValue(qualidade);
            g->fieldByName(QStringLiteral("ID_TIPIFICACAO_GADO_B")).setValue(destino);
            g->fieldByName(QStringLiteral("ID_ENDERECO_ALMOXARIFADO_B")).setValue(endereco);
            g->fieldByName(QStringLiteral("Número Carcaça2")).setAsFloat(n + 1);
        }
        avaliador->pausa_leitura = true;
        idCarcacaPesagem = g->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat();
        const double totalPeso = peso + totalAnterior;
        g->fieldByName(QStringLiteral("Total")).setAsFloat(totalPeso);

        // The weight class. A destination recorded without weight is classed as a total of 0
        // (looked up as 0.1), whatever its flag's value.
        if (totalPeso > 0 || pesagemSemPeso != 0) {
            const double perc = dados->Q_Parametro->fieldByName(QStringLiteral("perc_desconto_acerto_preco")).asFloat();
            const bool descontoPadrao =
                dados->Q_Parametro->fieldByName(QStringLiteral("utiliza_desconto_default_preco")).asFloat() == 1;
            const double desconto = (descontoPadrao && perc > 0 && pesagemSemPeso == 0) ? totalPeso * perc / 100.0 : 0.0;
            Query *classe = dados->Q_ClassifPeso;
            classe->close();
            classe->paramByName(QStringLiteral("PESO_TOTAL")).setAsFloat(totalPeso - desconto);
            classe->paramByName(QStringLiteral("ID_ESPECIE_GADO")).setAsFloat(r->fieldByName(QStringLiteral("ID_ESPECIE_GADO")).asFloat());
            classe->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(vCodigoEmpresa);
            classe->open();
            if (classe->isEmpty())
                throw FalhaRegistro(QStringLiteral("Classificação Pesagem não cadastrada para a empresa selecionada."));
            g->fieldByName(QStringLiteral("ID_CLASSIFICACAO_PESAGEM"))
                .setValue(classe->fieldByName(QStringLiteral("ID_CLASSIFICACAO_PESAGEM")).value());
            g->fieldByName(QStringLiteral("PERCENTUAL_DESCONTO_PESO")).setAsFloat(perc);
        }

        if (peso > 0 && peso <= avaliador->PesoMinimo) {
            TocaSomErro();
            throw FalhaRegistro(QStringLiteral("Peso miníno inválido para está espécie!"));
        }

        aplica(g);
        gridSuspenso = false;
        cxGridPrincipal->setUpdatesEnabled(true);

        // The slaughter record.
        r->edit();
        r->fieldByName(QStringLiteral("ID_TIPIFICACAO_CARCACA")).setValue(tipificacao);
        if (banda == QLatin1String("A")) {
            r->fieldByName(QStringLiteral("CLASSIFICADO")).setAsFloat(1);
            r->fieldByName(QStringLiteral("CLASSIFICADO_DIF")).setAsFloat(1);
            r->fieldByName(QStringLiteral("DATA_CLASSIFICACAO")).setAsDateTime(DataHoraServidor());
            r->fieldByName(QStringLiteral("DATA_PESAGEM_BANDA_A")).setAsDateTime(DataHoraServidor());
            r->fieldByName(QStringLiteral("USUARIO_CLASSIFICACAO")).setAsString(UsuarioBanco());
            r->fieldByName(QStringLiteral("ID_TIPIFICACAO")).setValue(destino);
            r->fieldByName(QStringLiteral("ID_QUALIDADE")).setValue(qualidade);
            r->fieldByName(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).setValue(endereco);
        } else {
            r->fieldByName(QStringLiteral("CLASSIFICADO_BANDA_B")).setAsFloat(1);
            r->fieldByName(QStringLiteral("CLASSIFICADO_DIF_BANDA_B")).setAsFloat(1);
            r->fieldByName(QStringLiteral("DATA_CLASS_BANDA_B")).setAsDateTime(DataHoraServidor());
            r->fieldByName(QStringLiteral("DATA_PESAGEM_BANDA_B")).setAsDateTime(DataHoraServidor());
            r->fieldByName(QStringLiteral("USUARIO_CLASS_BANDA_B")).setAsString(UsuarioBanco());
            r->fieldByName(QStringLiteral("ID_TIPIFICACAO_B")).setValue(destino);
            r->fieldByName(QStringLiteral("ID_QUALIDADE_B")).setValue(qualidade);
            r->fieldByName(QStringLiteral("ID_ENDERECO_ALMOXARIFADO_B")).setValue(endereco);
        }
        r->fieldByName(QStringLiteral("ULTIMO_PONTO_ATUALIZADO")).setAsString(QStringLiteral("DIF"));
        r->fieldByName(QStringLiteral("ULTIMA_BANDA_CLASSIFICADA")).setAsString(vBanda);
        // The record points at the row that holds its weights.
        r->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).setAsFloat(idCarcacaPesagem);
        aplica(r);
        // The workstation that weighed this half (the weighing row names only the one that
        // created it): a station reverses only its own halves.
        db.execute(banda == QLatin1String("A")
                       ? QStringLiteral("UPDATE KARVO_PEC.REGISTRO_ABATE SET NOME_TERMINAL_BANDA_A = :NOME_TERMINAL"
                                        " WHERE ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE")
                       : QStringLiteral("UPDATE KARVO_PEC.REGISTRO_ABATE SET NOME_TERMINAL_BANDA_B = :NOME_TERMINAL"
                                        " WHERE ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE"),
                   {{QStringLiteral("NOME_TERMINAL"), NomeEstacao()}, {QStringLiteral("ID_REGISTRO_ABATE"), idRegistro}});

        // Pending occurrences belong to the half just weighed.
        Query *oc = dados->Q_OcorrenciaGrid;
        for (oc->first(); !oc->eof(); oc->next()) {
            const auto id = oc->fieldByName(QStringLiteral("ID_REGISTRO_ABATE"));
            if (id.isNull() || id.asFloat() == 0) {
                oc->edit();
                oc->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(idRegistro);
                oc->fieldByName(QStringLiteral("BANDA")).setAsString(vBanda);
                oc->post();
            }
        }
        oc->applyUpdates();

        avaliador->pausa_leitura = true;
        mostrarMensagem(false, QStringLiteral("Aguardando Leitura Crachá.. "));
        TocaSomOK();

        db.commit();
        confirmado = true;
        oc->commitUpdates();
        emit pesagemRegistrada(idRegistro, vBanda, peso);
        // The half is recorded: a failed read of the occurrence list is shown, and the half's
        // reports and label still go.
        try {
            abreOcorrencias(0, vBanda);
        } catch (const karvo::db::DatabaseError &e) {
            if (e.connectionLost() || e.unanswered())
                throw;
            karvo::ui::Dialogs::current().error(QApplication::applicationDisplayName(), TextoFalhaBanco(e));
        }

        // After the commit: reports and the label.
        dados->Q_TestaMetodo->close();
        dados->Q_TestaMetodo->open();
        if (!dados->Q_TestaMetodo->isEmpty()) {
            m_servicos->EnviaClassificacaoRastreabilidade(vBanda);
            m_servicos->EnviaPesoRastreabilidade(r->fieldByName(QStringLiteral("ID_LOTE_ABATE")).asFloat(), idRegistro);
        }
        atualizaGridCarcaca(idCarcacaPesagem);
        edtEtiqueta->clear();
        if (edtEtiqueta->isVisible() && edtEtiqueta->isEnabled())
            edtEtiqueta->setFocus();
        cmbBanda->setEnabled(true);
        m_servicos->ImprimeEtiquetaCarcaca(vBanda, idCarcacaPesagem);
    } catch (const std::exception &e) {
        Database *db = Database::find(kDataBase);
        if (db && db->isConnected() && db->inTransaction())
            db->rollback();
        const auto *erroBanco = dynamic_cast<const karvo::db::DatabaseError *>(&e);
        if (erroBanco && erroBanco->connectionLost() && !confirmado)
            // The commit may or may not have reached the server: looked up after reconnecting.
            m_pesagemIncerta = PesagemIncerta{r->isActive() && !r->isEmpty()
                                                  ? r->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).asFloat()
                                                  : 0,
                                              vBanda == QLatin1String("B") ? QStringLiteral("B") : QStringLiteral("A"), peso};
        falhaRegistro(TextoFalhaBanco(e));
        if (erroBanco && erroBanco->connectionLost())
            confereBanco();
        if (gridSuspenso)
            cxGridPrincipal->setUpdatesEnabled(true);
        try {
            reabreGridPrincipal();
        } catch (const std::exception &) {
            // the connection itself may be gone; the error was shown
        }
        if (!confirmado) {
            // What the lists hold in memory must again be what the database holds; pending
            // occurrences stay pending for the next registration.
            if (r->state() == Query::State::Edit)
                r->cancel();
            g->close();
            try {
                if (r->isActive())
                    r->open();
                dif->close();
                dif->open();
            } catch (const std::exception &) {
                // the connection itself may be gone; the error was shown
            }
        }
        cmbBanda->setEnabled(true);
    }
}

void TF_PesagemDIF::falhaRegistro(const QString &texto)
{
    karvo::ui::Dialogs::current().error(QApplication::applicationDisplayName(), texto);
    mostrarMensagem(true, QStringLiteral("Erro ao Registrar Pesagem"));
    TocaSomErro();
}

// --- quality occurrences -------------------------------------------------------------------

void TF_PesagemDIF::abreOcorrencias(double idRegistroAbate, const QString &banda)
{
    Query *oc = dados->Q_OcorrenciaGrid;
    karvo::db::Savepoint passo(Database::find(kDataBase));
    oc->close();
    oc->paramByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(idRegistroAbate);
    oc->paramByName(QStringLiteral("BANDA")).setAsString(banda);
    oc->open();
    passo.release();
}

void TF_PesagemDIF::Q_OcorrenciaGridAfterInsert()
{
    Query *oc = dados->Q_OcorrenciaGrid;
    if (!edtEtiqueta->text().isEmpty() && dados->Q_RegistroAbate->isActive() && !dados->Q_RegistroAbate->isEmpty())
        oc->fieldByName(QStringLiteral("ID_REGISTRO_ABATE"))
            .setValue(dados->Q_RegistroAbate->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).value());
    else
        oc->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).clear();
    oc->fieldByName(QStringLiteral("ID_REGISTRO_ABATE_OCORRENCIA"))
        .setAsFloat(ProximoSequencial(QStringLiteral("KARVO_PEC.SQ_REGISTRO_ABATE_OCORRENCIA")));
}

void TF_PesagemDIF::Q_OcorrenciaGridBeforePost()
{
    Query *oc = dados->Q_OcorrenciaGrid;
    oc->fieldByName(QStringLiteral("CODIGO")).setAsString(dbcOcorrencia->currentText());
    const QVariant tipo = BuscaValorTabela(
        QStringLiteral("KARVO_PEC.TIPO_OCORRENCIA_QUALIDADE TOQ , KARVO_PEC.OCORRENCIA_QUALIDADE OQ"),
        QStringLiteral("TOQ.DESCRICAO"), QStringLiteral("OQ.ID_OCORRENCIA_QUALIDADE"),
        QStringLiteral("TOQ.ID_TIPO_OCORRENCIA_QUALIDADE = OQ.ID_TIPO_OCORRENCIA_QUALIDADE"),
        oc->fieldByName(QStringLiteral("ID_OCORRENCIA_QUALIDADE")).value());
    oc->fieldByName(QStringLiteral("DESCRICAO_TIPO")).setAsString(tipo.isNull() ? QString() : tipo.toString());
}

// A removed occurrence that was stored is deleted at once. Occurrences still waiting for their
// half stay pending: written now they would belong to no slaughter record.
void TF_PesagemDIF::Q_OcorrenciaGridAfterDelete()
{
    karvo::db::Savepoint passo(Database::find(kDataBase));
    dados->Q_OcorrenciaGrid->applyDeletions();
    passo.release();
}

void TF_PesagemDIF::btnAdicionarOcorrenciaClick()
{
    Query *oc = dados->Q_OcorrenciaGrid;
    try {
        // A failed read may have left the list closed.
        if (!oc->isActive())
            abreOcorrencias(0, vBanda);
        const QString banda = edtEtiqueta->text().trimmed().isEmpty() ? cmbBanda->currentText() : vBanda;
        const QVariant ocorrencia = m_ocorrencia->valor();
        for (int row = 0; row < oc->recordCount(); ++row) {
            const int colOcorrencia = oc->fieldIndex(QStringLiteral("ID_OCORRENCIA_QUALIDADE"));
            const int colBanda = oc->fieldIndex(QStringLiteral("BANDA"));
            if (!ocorrencia.isNull() && oc->valueAt(row, colOcorrencia).toDouble() == ocorrencia.toDouble() &&
                oc->valueAt(row, colBanda).toString() == banda) {
                karvo::ui::Dialogs::current().error(QApplication::applicationDisplayName(),
                                                    QStringLiteral("Ocorrência já informada para essa banda!"));
                return;
            }
        }
        oc->append();
        Q_OcorrenciaGridAfterInsert();
        oc->fieldByName(QStringLiteral("ID_OCORRENCIA_QUALIDADE")).setValue(ocorrencia);
        oc->fieldByName(QStringLiteral("BANDA")).setAsString(banda);
        Q_OcorrenciaGridBeforePost();
        oc->post();
    } catch (const std::exception &e) {
        karvo::ui::Dialogs::current().error(QApplication::applicationDisplayName(), karvo::ui::exceptionText(e));
        if (oc->state() == Query::State::Insert)
            oc->cancel();
    }
}

void TF_PesagemDIF::cxGridDBOcorrenciaCellDblClick()
{
    Query *oc = dados->Q_OcorrenciaGrid;
    if (!oc->isActive() || oc->isEmpty())
        return;
    if (!karvo::ui::Dialogs::current().confirm(QApplication::applicationDisplayName(),
                                               QStringLiteral("Deseja Excluir a Ocorrência?")))
        return;
    oc->deleteRecord();
    Q_OcorrenciaGridAfterDelete();
}
