// Registering a weighing (DIF row, carcass weighing row, slaughter record and the half's
// pending occurrences in one transaction), the confirmation without weight, and the quality
// occurrences of a half.

#include "station/U_PesagemDIF.h"

#include "station/CodigoLido.h"
#include "station/FalhaBanco.h"
#include "station/FormatoPeso.h"
#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"
#include "station/RegistroPesagemDIF.h"

#include "common/RotinasBanco.h"
#include "platform/db/Batch.h"
#include "platform/db/Database.h"
#include "platform/db/LentConnectionWorker.h"
#include "platform/db/QueryModel.h"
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
#include <QStackedWidget>
#include <QTableView>
#include <QThread>

#include <memory>

using karvo::db::Database;
using karvo::db::Query;

void TF_PesagemDIF::AjustaModoConfirmacao()
{
    Query *destinos = dados->Q_SiglaTipificacao;
    const bool semPeso = destinos->isActive() && !destinos->isEmpty() &&
                         destinos->fieldByName(QStringLiteral("PESAGEM_CARCACA_DIF")).asFloat() != 0;
    // Either takes the other's place: nothing else on the screen moves.
    m_weightSlot->setCurrentWidget(semPeso ? static_cast<QWidget *>(pnlConfirmaSemPeso) : pnlPeso);
    if (semPeso && pesagemLigada())
        btnIniciarPesagemClick();
}

bool TF_PesagemDIF::EtiquetaImpressaNoDIF()
{
    Query *p = dados->Q_ParametroCompraGado;
    return p->isActive() && !p->isEmpty() &&
           p->fieldByName(QStringLiteral("LOCAL_IMP_ETQ_RASTREABILIDADE")).asFloat() == 1;
}

void TF_PesagemDIF::btnConfirmaClick()
{
    // 0 stands for "no weight" throughout RegistraPesagemDIF: it skips the minimum weight test,
    // and the destination's flag decides whether a weight class is still looked up.
    RegistraPesagemDIF(0);
}

void TF_PesagemDIF::reabreGridPrincipal()
{
    Query *g = dados->Q_GridPrincipal;
    g->close();
    g->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(FDataAbate.date());
    g->paramByName(QStringLiteral("NOME_TERMINAL")).setAsString(NomeEstacao());
    g->open();
    // Remembered only after open() has succeeded; atualizaGridCarcaca compares them to know
    // whether the loaded rows still belong to the day and station in use.
    m_gridDia = FDataAbate.date();
    m_gridTerminal = NomeEstacao();
}

bool TF_PesagemDIF::gridDoDia() const
{
    return dados->Q_GridPrincipal->isActive() && m_gridDia == FDataAbate.date() &&
           m_gridTerminal == NomeEstacao();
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
// another). The request is made ready here and runs on the lent connection; the whole grid
// is frozen on the screen meanwhile when it is read again.
TF_PesagemDIF::ReleituraAposRegistro TF_PesagemDIF::preparaReleitura(double idCarcaca)
{
    ReleituraAposRegistro releitura;
    Database *db = Database::find(kDataBase);
    if (!db)
        throw karvo::db::DatabaseError(QStringLiteral("Unknown database: Data_Base"));
    releitura.lote = std::make_shared<karvo::db::Batch>(*db);
    Query *oc = dados->Q_OcorrenciaGrid;
    oc->paramByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(0);
    oc->paramByName(QStringLiteral("BANDA")).setAsString(vBanda);
    releitura.lote->add(*oc);
    releitura.completa = !gridDoDia();
    if (releitura.completa) {
        Query *g = dados->Q_GridPrincipal;
        g->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(FDataAbate.date());
        g->paramByName(QStringLiteral("NOME_TERMINAL")).setAsString(NomeEstacao());
        releitura.lote->add(*g);
        m_modeloGrid->freeze();
    } else {
        preparaGridCarcaca(idCarcaca);
        releitura.lote->add(*dados->Q_GridCarcaca);
    }
    return releitura;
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

// The registration's steps as the operator sees them on the screen. The transaction tells them
// on the thread it runs on; each is shown on the screen's thread, in order, before the
// transaction's end is: they belong to the job's run, so none can come after its end.
class AcompanhaNaTela final : public TAcompanhaRegistro
{
public:
    // What the steps shown so far did, read on the screen's thread with the end.
    struct Estado
    {
        // The code on the screen was used up by this registration, committed or not.
        bool codigoUsado = false;
    };

    AcompanhaNaTela(TF_PesagemDIF &tela, const QString &etiqueta, karvo::db::LentConnectionWorker::ScreenSteps passos,
                    std::shared_ptr<Estado> estado)
        : m_tela(&tela), m_etiqueta(etiqueta), m_passos(std::move(passos)), m_estado(std::move(estado))
    {
    }

    void saidaGravada() override
    {
        m_passos.post([tela = m_tela, etiqueta = m_etiqueta, estado = m_estado] {
            estado->codigoUsado = true;
            if (!tela)
                return;
            // Typed meanwhile, another code stays.
            if (tela->edtEtiqueta->text() == etiqueta)
                tela->edtEtiqueta->clear();
            tela->CodBarra.clear();
        });
    }
    void antesDoCommit() override
    {
        m_passos.post([tela = m_tela] {
            if (tela)
                tela->mostrarMensagem(false, QStringLiteral("Aguardando Leitura Crachá.. "));
        });
    }

private:
    QPointer<TF_PesagemDIF> m_tela;
    QString m_etiqueta;
    karvo::db::LentConnectionWorker::ScreenSteps m_passos;
    std::shared_ptr<Estado> m_estado;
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
    Query *destinos = dados->Q_SiglaTipificacao;
    d.pesagemSemPeso = destinos->isActive() && !destinos->isEmpty()
                           ? destinos->fieldByName(QStringLiteral("PESAGEM_CARCACA_DIF")).asFloat()
                           : 0;
    d.consultaQualidadePendente = m_servicos->consultaQualidadePendente();
    // What the registration will owe after its commit besides the traceability reports.
    Query *parametros = dados->Q_ParametroCompraGado;
    const bool comParametros = parametros->isActive() && !parametros->isEmpty();
    d.relatorioDIF = FVerificaTerminalDIF;
    d.relatorioPesos = comParametros &&
                       parametros->fieldByName(QStringLiteral("MODO_CLASSIFICACAO_FINAL")).asFloat() == 2 &&
                       FVerificaTerminalDIF;
    d.etiquetaNoDIF = const_cast<TF_PesagemDIF *>(this)->EtiquetaImpressaNoDIF();
    if (comParametros) {
        d.layoutEtiqueta = parametros->fieldByName(QStringLiteral("ID_LAYOUT_ETQ_ABATE")).asFloat();
        d.portaEtiqueta = parametros->fieldByName(QStringLiteral("PORTA_IMPRESSAO_ETQ_ABATE")).asString();
    }
    d.leituraBalanca = avaliador->leituraRegistrada().toLatin1();
    d.marcaEstacao = m_servicos->MarcaEstacao();
    d.tara = avaliador->vTara;
    d.fator = avaliador->parametros.fator;
    d.pesoMinimo = avaliador->PesoMinimo;
    d.estacao = NomeEstacao();
    return d;
}

bool TF_PesagemDIF::registroEmCurso() const
{
    return m_estado.emCurso() == TrabalhoEstacao::Registrando;
}

bool TF_PesagemDIF::adiaEnquantoBancoOcupado(EventoEstacao evento, std::function<void()> acao)
{
    return m_estado.trata(evento, std::move(acao));
}

void TF_PesagemDIF::executaAdiados()
{
    m_estado.executaGuardados();
}

void TF_PesagemDIF::executaNoBanco(std::function<void()> job, std::function<void()> fim)
{
    executaNoBanco([job = std::move(job)](const karvo::db::LentConnectionWorker::ScreenSteps &) { job(); },
                   std::move(fim));
}

void TF_PesagemDIF::executaNoBanco(std::function<void(const karvo::db::LentConnectionWorker::ScreenSteps &)> job,
                                   std::function<void()> fim)
{
    Database *db = Database::find(kDataBase);
    if (db && m_conexaoEmprestada->run(*db, job, fim))
        return;
    // Run in place: its steps are shown at once.
    job(karvo::db::LentConnectionWorker::ScreenSteps{});
    fim();
}

// The transaction runs on the station's connection lent to a worker thread: the screen keeps
// painting and showing the weight it confirms with "Confirmando Pesagem.." meanwhile;
// what the operator asks for in the meantime (a code, a button) is done once the registration
// has ended, in order, as if it had been asked for then.
void TF_PesagemDIF::RegistraPesagemDIF(double peso)
{
    if (adiaEnquantoBancoOcupado(EventoEstacao::Registrar, [this, peso] { RegistraPesagemDIF(peso); }))
        return;
    m_estado.setState(TrabalhoEstacao::Registrando);
    m_meiaRegistro = meiaEmTela();
    mostrarMensagem(false, QStringLiteral("Confirmando Pesagem.."));
    const TDadosRegistro pedido = dadosRegistro(peso);
    m_etiquetaRegistrada = pedido.etiqueta;
    // The half's occurrences are linked and read again by the transaction.
    m_modeloOcorrencia->freeze();
    avaliador->descartaPendente();
    auto estado = std::make_shared<AcompanhaNaTela::Estado>();
    auto resultado = std::make_shared<TResultadoRegistro>();
    executaNoBanco(
        [this, pedido, estado, resultado](const karvo::db::LentConnectionWorker::ScreenSteps &passos) {
            AcompanhaNaTela acompanha(*this, pedido.etiqueta, passos, estado);
            *resultado = m_registro->RegistraPesagemDIF(pedido, acompanha);
        },
        [this, peso, estado, resultado] {
            if (resultado->leituraPausada)
                avaliador->pausa_leitura = true;
            if (estado->codigoUsado)
                m_codigoAceito = false;
            if (resultado->registrada)
                registroGravado(*resultado, peso);
            else
                registroRecusado(*resultado, peso);
        });
}

void TF_PesagemDIF::registroRecusado(const TResultadoRegistro &resultado, double peso)
{
    avaliador->esqueceRegistrado(false);
    if (resultado.incerta)
        m_pesagemIncerta =
            PesagemIncerta{resultado.idRegistroAbate,
                           vBanda == QLatin1String("B") ? QStringLiteral("B") : QStringLiteral("A"), peso,
                           m_meiaRegistro, false, resultado.idPesagemDIF};
    falhaRegistro(resultado.falha);
    if (resultado.conexaoPerdida)
        confereBanco();
    cmbBanda->setEnabled(true);
    // What the screen shows is read again; the grid stays as it was shown meanwhile.
    m_modeloGrid->freeze();
    executaNoBanco(
        [this] {
            try {
                reabreGridPrincipal();
            } catch (const std::exception &) {
                // the connection itself may be gone; the error was shown
            }
            m_registro->restauraAposFalha();
        },
        [this] { fimDoRegistro(); });
}

void TF_PesagemDIF::registroGravado(const TResultadoRegistro &resultado, double peso)
{
    idCarcacaPesagem = resultado.idCarcacaPesagem;
    // The confirmation sound only once the commit went through: a failed commit sounds the error
    // alone, so the operator never hears the half accepted and then refused. The weight stays
    // on the display, marked as recorded.
    TocaSomOK();
    avaliador->registroGravado();
    m_ultimaRegistrada = {vBanda == QLatin1String("B") ? QStringLiteral("B") : QStringLiteral("A"), peso};
    try {
        emit pesagemRegistrada(resultado.idRegistroAbate, vBanda, peso);
        auto releitura = std::make_shared<ReleituraAposRegistro>();
        try {
            *releitura = preparaReleitura(idCarcacaPesagem);
        } catch (const karvo::db::DatabaseError &e) {
            releitura->falha = std::make_shared<karvo::db::DatabaseError>(e);
            registroRelido(resultado, *releitura);
            return;
        }
        executaNoBanco(
            [releitura] {
                try {
                    releitura->lote->run();
                } catch (const karvo::db::DatabaseError &e) {
                    releitura->falha = std::make_shared<karvo::db::DatabaseError>(e);
                }
            },
            [this, resultado, releitura] { registroRelido(resultado, *releitura); });
    } catch (const std::exception &e) {
        falhaAposCommit(e, PassoAposCommit::Releitura);
    }
}

void TF_PesagemDIF::registroRelido(const TResultadoRegistro &resultado,
                                   const ReleituraAposRegistro &releitura)
{
    PassoAposCommit passo = PassoAposCommit::Releitura;
    try {
        // The half is recorded: a failed read of the occurrence list or of the grid is shown,
        // and the half's reports and label still go.
        bool gridRelido = false;
        bool conexaoPerdida = false;
        const auto mostraFalhaLeitura = [&](const karvo::db::DatabaseError &e) {
            conexaoPerdida = conexaoPerdida || e.connectionLost() || e.unanswered();
            falhaAposRegistro(PassoAposCommit::Releitura, TextoFalhaBanco(e), m_ultimaRegistrada.banda, m_ultimaRegistrada.peso);
        };
        if (releitura.falha) {
            mostraFalhaLeitura(*releitura.falha);
        } else {
            gridRelido = releitura.completa;
            if (releitura.completa) {
                m_gridDia = FDataAbate.date();
                m_gridTerminal = NomeEstacao();
            }
        }
        m_modeloGrid->thaw();
        m_modeloOcorrencia->thaw();
        // After the commit: what the registration owes (its reports, then its label), written
        // with it, is delivered from the database.
        passo = PassoAposCommit::Entrega;
        m_servicos->EntregaRegistro(resultado.idPesagemDIF);
        passo = PassoAposCommit::Releitura;
        if (!gridRelido && !conexaoPerdida) {
            try {
                atualizaGridCarcaca(idCarcacaPesagem);
            } catch (const karvo::db::DatabaseError &e) {
                mostraFalhaLeitura(e);
            }
        }
        if (conexaoPerdida)
            confereBanco();
        // A code typed while the registration ran stays for its own reading.
        if (edtEtiqueta->text() == m_etiquetaRegistrada)
            edtEtiqueta->clear();
        if (edtEtiqueta->isVisible() && edtEtiqueta->isEnabled())
            edtEtiqueta->setFocus();
        cmbBanda->setEnabled(true);
    } catch (const std::exception &e) {
        falhaAposCommit(e, passo);
        return;
    }
    fimDoRegistro();
}

void TF_PesagemDIF::falhaAposCommit(const std::exception &e, PassoAposCommit passo)
{
    m_modeloGrid->thaw();
    m_modeloOcorrencia->thaw();
    karvo::db::Database *db = karvo::db::Database::find(kDataBase);
    if (db && db->isConnected() && db->inTransaction())
        db->rollback();
    const auto *erroBanco = dynamic_cast<const karvo::db::DatabaseError *>(&e);
    falhaAposRegistro(passo, TextoFalhaBanco(e), m_ultimaRegistrada.banda, m_ultimaRegistrada.peso);
    if (erroBanco && erroBanco->connectionLost())
        confereBanco();
    try {
        reabreGridPrincipal();
    } catch (const std::exception &) {
        // the connection itself may be gone; the error was shown
    }
    cmbBanda->setEnabled(true);
    fimDoRegistro();
}

// The registration has ended: the screen shows its queries again, and what was asked for
// meanwhile is done now (a request that starts another registration holds back the rest).
void TF_PesagemDIF::fimDoRegistro()
{
    m_modeloGrid->thaw();
    m_modeloOcorrencia->thaw();
    m_estado.fimDoTrabalho();
    emit registroConcluido();
    executaAdiados();
}

void TF_PesagemDIF::falhaRegistro(const QString &falha)
{
    avisa(karvo::ui::Icon::Error, falha, m_meiaRegistro);
    mostrarMensagem(true, QStringLiteral("Erro ao Registrar Pesagem"));
}

// The half is in the database whatever failed after its commit: the operator is told so, and
// what failed, never that the registration failed.
void TF_PesagemDIF::falhaAposRegistro(PassoAposCommit passo, const QString &erro, const QString &banda, double peso)
{
    const TextoEstacao nomePasso =
        passo == PassoAposCommit::Entrega ? TextoEstacao::PassoEntrega : TextoEstacao::PassoReleitura;
    // The line says it while the box is up.
    mostrarMensagem(false, texto(TextoEstacao::LinhaRegistradaFalhouDepois));
    avisa(karvo::ui::Icon::Error,
          texto(TextoEstacao::RegistradaFalhouDepois).arg(banda, FormataPeso(peso, 1, formatos()), texto(nomePasso), erro),
          m_meiaRegistro);
}
