// Registering a weighing (DIF row, carcass weighing row, slaughter record and the half's
// pending occurrences in one transaction), the confirmation without weight, and the quality
// occurrences of a half.

#include "station/U_PesagemDIF.h"

#include "station/CodigoLido.h"
#include "station/FalhaBanco.h"
#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"
#include "station/RegistroPesagemDIF.h"

#include "common/RotinasBanco.h"
#include "platform/db/Batch.h"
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


using karvo::db::Database;
using karvo::db::Query;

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

bool TF_PesagemDIF::gridDoDia() const
{
    return dados->Q_GridPrincipal->isActive() && m_gridDia == FDataAbate.date() && m_gridTerminal == NomeEstacao();
}

void TF_PesagemDIF::preparaGridCarcaca(double idCarcaca)
{
    Query *c = dados->Q_GridCarcaca;
    c->close();
    c->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(m_gridDia);
    c->paramByName(QStringLiteral("NOME_TERMINAL")).setAsString(m_gridTerminal);
    c->paramByName(QStringLiteral("ID_CARCACA_PESAGEM")).setAsFloat(idCarcaca);
}

// After a commit, in one request: the occurrences list starts again for the next half, and the
// grid's rows of the weighed carcass are read (or the whole day, when the grid was read for
// another). True when the whole grid was read again; else atualizaGridCarcaca puts the rows in.
bool TF_PesagemDIF::releAposRegistro(double idCarcaca)
{
    Database *db = Database::find(kDataBase);
    if (!db)
        throw karvo::db::DatabaseError(QStringLiteral("Unknown database: Data_Base"));
    karvo::db::Batch lote(*db);
    Query *oc = dados->Q_OcorrenciaGrid;
    oc->paramByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(0);
    oc->paramByName(QStringLiteral("BANDA")).setAsString(vBanda);
    lote.add(*oc);
    const bool completo = !gridDoDia();
    if (completo) {
        Query *g = dados->Q_GridPrincipal;
        g->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(FDataAbate.date());
        g->paramByName(QStringLiteral("NOME_TERMINAL")).setAsString(NomeEstacao());
        lote.add(*g);
    } else {
        preparaGridCarcaca(idCarcaca);
        lote.add(*dados->Q_GridCarcaca);
    }
    lote.run();
    if (completo) {
        m_gridDia = FDataAbate.date();
        m_gridTerminal = NomeEstacao();
    }
    return completo;
}

void TF_PesagemDIF::atualizaGridCarcaca(double idCarcaca)
{
    Query *g = dados->Q_GridPrincipal;
    if (!gridDoDia()) {
        reabreGridPrincipal();
        return;
    }
    Query *c = dados->Q_GridCarcaca;
    if (!c->isActive()) {
        preparaGridCarcaca(idCarcaca);
        c->open();
    }
    g->replaceRows(QStringLiteral("ID_CARCACA_PESAGEM"), idCarcaca, *c, QStringLiteral("DATA_PESAGEM"),
                   Qt::DescendingOrder);
    c->close();
}

namespace {

// The registration's steps as the operator sees them on the screen.
class AcompanhaNaTela final : public TAcompanhaRegistro
{
public:
    explicit AcompanhaNaTela(TF_PesagemDIF &tela) : m_tela(tela) {}
    ~AcompanhaNaTela() override { liberaGrid(); }

    void saidaGravada() override
    {
        m_tela.edtEtiqueta->clear();
        m_tela.CodBarra.clear();
        m_codigoUsado = true;
        m_gridSuspenso = true;
        m_tela.cxGridPrincipal->setUpdatesEnabled(false);
    }
    void pesagemGravada() override { liberaGrid(); }
    void pesoMinimoRecusado() override { m_tela.TocaSomErro(); }
    void antesDoCommit() override
    {
        m_tela.mostrarMensagem(false, QStringLiteral("Aguardando Leitura Crachá.. "));
    }
    // The code on the screen was used up by this registration, committed or not.
    bool codigoUsado() const { return m_codigoUsado; }
    void liberaGrid()
    {
        if (m_gridSuspenso)
            m_tela.cxGridPrincipal->setUpdatesEnabled(true);
        m_gridSuspenso = false;
    }

private:
    TF_PesagemDIF &m_tela;
    bool m_gridSuspenso = false;
    bool m_codigoUsado = false;
};

} // namespace

TDadosRegistro TF_PesagemDIF::dadosRegistro(double peso) const
{
    TDadosRegistro d;
    d.peso = peso;
    d.etiqueta = edtEtiqueta->text();
    d.codigoAceito = m_codigoAceito;
    d.banda = vBanda;
    d.dataAbate = FDataAbate.date();
    d.codigoEmpresa = vCodigoEmpresa;
    d.terminalDIF = parametroPeriferico.terminalDIF;
    d.destino = m_destino->valor();
    d.motivo = m_motivo->valor();
    d.tipificacao = m_tipificacao->valor();
    d.qualidade = m_qualidade->valor();
    d.endereco = m_endereco->valor();
    d.descricaoMotivo = dbcMotivo->currentText();
    d.descricaoDestino = dbcDestino->currentText();
    return d;
}

void TF_PesagemDIF::RegistraPesagemDIF(double peso)
{
    AcompanhaNaTela acompanha(*this);
    const TResultadoRegistro resultado = m_registro->RegistraPesagemDIF(dadosRegistro(peso), *m_servicos, acompanha);
    if (acompanha.codigoUsado())
        m_codigoAceito = false;
    if (!resultado.registrada) {
        if (resultado.incerta)
            m_pesagemIncerta = PesagemIncerta{resultado.idRegistroAbate,
                                              vBanda == QLatin1String("B") ? QStringLiteral("B") : QStringLiteral("A"), peso};
        falhaRegistro(resultado.falha);
        if (resultado.conexaoPerdida)
            confereBanco();
        acompanha.liberaGrid();
        try {
            reabreGridPrincipal();
        } catch (const std::exception &) {
            // the connection itself may be gone; the error was shown
        }
        m_registro->restauraAposFalha();
        cmbBanda->setEnabled(true);
        return;
    }
    idCarcacaPesagem = resultado.idCarcacaPesagem;
    // The confirmation sound only once the commit went through: a failed commit sounds the error
    // alone, so the operator never hears the half accepted and then refused.
    TocaSomOK();
    try {
        emit pesagemRegistrada(resultado.idRegistroAbate, vBanda, peso);
        // The half is recorded: a failed read of the occurrence list or of the grid is shown,
        // and the half's reports and label still go.
        bool gridRelido = false;
        bool conexaoPerdida = false;
        const auto mostraFalhaLeitura = [&](const karvo::db::DatabaseError &e) {
            conexaoPerdida = conexaoPerdida || e.connectionLost() || e.unanswered();
            karvo::ui::Dialogs::current().error(QApplication::applicationDisplayName(), TextoFalhaBanco(e));
        };
        try {
            gridRelido = releAposRegistro(idCarcacaPesagem);
        } catch (const karvo::db::DatabaseError &e) {
            mostraFalhaLeitura(e);
        }
        // After the commit: reports and the label.
        TResultadoRegistro relatado = resultado;
        relatado.banda = vBanda;
        m_registro->EnviaRelatorios(relatado, *m_servicos);
        if (!gridRelido && !conexaoPerdida) {
            try {
                atualizaGridCarcaca(idCarcacaPesagem);
            } catch (const karvo::db::DatabaseError &e) {
                mostraFalhaLeitura(e);
            }
        }
        if (conexaoPerdida)
            confereBanco();
        edtEtiqueta->clear();
        if (edtEtiqueta->isVisible() && edtEtiqueta->isEnabled())
            edtEtiqueta->setFocus();
        cmbBanda->setEnabled(true);
        m_servicos->ImprimeEtiquetaCarcaca(vBanda, idCarcacaPesagem);
    } catch (const std::exception &e) {
        karvo::db::Database *db = karvo::db::Database::find(kDataBase);
        if (db && db->isConnected() && db->inTransaction())
            db->rollback();
        const auto *erroBanco = dynamic_cast<const karvo::db::DatabaseError *>(&e);
        falhaRegistro(TextoFalhaBanco(e));
        if (erroBanco && erroBanco->connectionLost())
            confereBanco();
        try {
            reabreGridPrincipal();
        } catch (const std::exception &) {
            // the connection itself may be gone; the error was shown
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
    dados->AbreOcorrencias(idRegistroAbate, banda);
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
