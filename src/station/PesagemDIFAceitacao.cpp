// A code's acceptance on the station's connection: the lookup, the automatic quality, the
// weighing parameters and the transaction's start, off the screen's thread.

#include "station/U_PesagemDIF.h"
#include "station/AceitacaoCodigoDIF.h"
#include "station/FalhaBanco.h"
#include "station/FormatoPeso.h"
#include "station/PesagemDIFDados.h"
#include "common/RotinasBanco.h"
#include "peripherals/DataPacket.h"
#include "peripherals/Rotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"
#include "platform/io/DeploymentSettings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPort>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>
#include <utility>
using karvo::db::Query;

// The code's acceptance runs on the station's connection lent to a worker thread: the lookup,
// then the weighing parameters and the transaction's start (in the same job, or in a second one
// once an outside quality lookup has answered), each step on the message line once it lasts:
// the screen keeps running meanwhile, and what the operator asks for in the meantime is done
// once it has ended. A failing lookup undoes only its own step (savepoint), so the transaction
// the station keeps open stays usable for the next code.
namespace {

struct ContinuacaoLida
{
    TAceitacaoCodigoDIF::Continuacao continuacao;
    std::shared_ptr<karvo::db::DatabaseError> falhaBanco;
    QString falha;
};

struct LocalizacaoLida
{
    TAceitacaoCodigoDIF::Localizacao localizacao;
    std::shared_ptr<karvo::db::DatabaseError> falhaBanco;
    QString falha;
    // The parameters were loaded in the same job (no outside quality to wait for).
    std::optional<ContinuacaoLida> continuacao;
};

template <typename Lida, typename Passo> void noBanco(Lida &lida, Passo passo)
{
    try {
        passo();
    } catch (const karvo::db::DatabaseError &e) {
        lida.falhaBanco = std::make_shared<karvo::db::DatabaseError>(e);
    } catch (const std::exception &e) {
        lida.falha = karvo::ui::exceptionText(e);
    }
}

} // namespace

void TF_PesagemDIF::edtEtiquetaExit()
{
    const QString texto = edtEtiqueta->text().trimmed();
    // The field losing its focus while its own code is accepted adds nothing.
    const bool mesmo = aceitacaoEmCurso() && texto == m_codigoEmAceitacao;
    if (adiaEnquantoBancoOcupado(mesmo ? EventoEstacao::MesmoCodigoLido : EventoEstacao::CodigoLido,
                                 [this] { edtEtiquetaExit(); }))
        return;
    if (texto.isEmpty())
        return;
    m_estado.setState(TrabalhoEstacao::AceitandoCodigo);
    m_codigoEmAceitacao = texto;
    CodBarra = texto;
    m_codigoAceito = false;
    // Until this code's own tare, minimum and quality are loaded no reading is evaluated.
    avaliador->pausa_leitura = true;
    avaliador->descartaPendente();
    mostraPassoAceitacao(TextoEstacao::LocalizandoCodigo);

    TAceitacaoCodigoDIF *aceitacao = m_aceitacao.get();
    const QDate dia = FDataAbate.date();
    const int empresa = vCodigoEmpresa;
    const QString movimentacao = FMovimentacaoPesagem;
    const double classificacaoAutomatica =
        dados->Q_ParametroCompraGado->fieldByName(QStringLiteral("UTILIZA_CLASS_AUTO_CARCACA")).asFloat();
    const bool comParametros = !m_servicos->qualidadeDeFora();
    const double tara = taraInformada;
    const double taraPadrao = dados->Q_Parametro->fieldByName(QStringLiteral("tara_pesagem_carcaca")).asFloat();
    auto lida = std::make_shared<LocalizacaoLida>();
    QPointer<TF_PesagemDIF> tela(this);
    executaNoBanco(
        [aceitacao, texto, dia, empresa, movimentacao, classificacaoAutomatica, comParametros, tara, taraPadrao, lida,
         tela](const karvo::db::LentConnectionWorker::ScreenSteps &passos) {
            noBanco(*lida, [&] {
                karvo::db::Savepoint passo(karvo::db::Database::find(kDataBase));
                lida->localizacao = aceitacao->LocalizaRegistro(texto, dia, empresa, movimentacao, classificacaoAutomatica);
                passo.release();
            });
            if (!comParametros || lida->falhaBanco || !lida->falha.isEmpty() || !lida->localizacao.recusa.isEmpty())
                return;
            passos.post([tela] {
                if (tela)
                    tela->mostraPassoAceitacao(TextoEstacao::CarregandoParametros);
            });
            ContinuacaoLida &c = lida->continuacao.emplace();
            noBanco(c, [&] { c.continuacao = aceitacao->ContinuaAceitacao(empresa, tara, taraPadrao); });
        },
        [this, lida] {
            if (!codigoLocalizado(lida->localizacao, lida->falhaBanco.get(), lida->falha))
                return;
            if (!lida->continuacao) {
                carregaParametros();
                return;
            }
            // Loaded with the lookup: shown now that the quality is known.
            const ContinuacaoLida &c = *lida->continuacao;
            if (c.falhaBanco || !c.falha.isEmpty())
                falhaNaAceitacao(c.falhaBanco.get(), c.falha);
            else
                parametrosCarregados(c.continuacao);
        });
}

bool TF_PesagemDIF::codigoLocalizado(const TAceitacaoCodigoDIF::Localizacao &l, const karvo::db::DatabaseError *falhaBanco,
                                     const QString &falha)
{
    if (m_estado.encerrando()) {
        fimDaAceitacao();
        return false;
    }
    if (falhaBanco || !falha.isEmpty()) {
        falhaNaAceitacao(falhaBanco, falha);
        return false;
    }
    vBanda = l.banda;
    if (l.bandaDefinida) {
        cmbBanda->setCurrentText(vBanda);
        cmbBanda->setEnabled(false);
    } else {
        cmbBanda->setEnabled(true);
    }
    ajustaCabecalho();
    if (!l.recusa.isEmpty()) {
        if (l.encontrado)
            avisa(karvo::ui::Icon::Error, l.recusa, meiaEmTela());
        else
            avisa(karvo::ui::Icon::Warning, l.recusa);
        recusaCodigo();
        fimDaAceitacao();
        return false;
    }

    // Accepted; an automatic quality still being looked up resumes through continuaAceitacao.
    // Until then (or for good when the lookup fails) no reading is evaluated: the previous
    // carcass's tare, minimum and quality must not register this one.
    if (!m_servicos->ClassificacaoAutomatica()) {
        avaliador->pausa_leitura = true;
        fimDaAceitacao();
        return false;
    }
    return true;
}

void TF_PesagemDIF::falhaNaAceitacao(const karvo::db::DatabaseError *falhaBanco, const QString &falha)
{
    if (falhaBanco) {
        falhaBancoNaLeitura(*falhaBanco);
    } else {
        avisa(karvo::ui::Icon::Error, falha, meiaEmTela());
        recusaCodigo();
    }
    fimDaAceitacao();
}

void TF_PesagemDIF::falhaBancoNaLeitura(const karvo::db::DatabaseError &e)
{
    // Without a savepoint (no transaction was open yet) a failed statement may still have
    // left the new transaction aborted: nothing in it was written, so end it.
    karvo::db::Database *db = karvo::db::Database::find(kDataBase);
    if (db && db->transactionFailed())
        db->rollback();
    avisa(karvo::ui::Icon::Error, TextoFalhaBanco(e));
    recusaCodigo();
    if (e.connectionLost())
        confereBanco();
}

void TF_PesagemDIF::continuaAceitacao()
{
    if (adiaEnquantoBancoOcupado(EventoEstacao::QualidadeRespondida, [this] { continuaAceitacao(); }))
        return;
    m_estado.setState(TrabalhoEstacao::AceitandoCodigo);
    m_codigoEmAceitacao = CodBarra;
    carregaParametros();
}

void TF_PesagemDIF::carregaParametros()
{
    mostraPassoAceitacao(TextoEstacao::CarregandoParametros);
    TAceitacaoCodigoDIF *aceitacao = m_aceitacao.get();
    const int empresa = vCodigoEmpresa;
    const double tara = taraInformada;
    const double taraPadrao = dados->Q_Parametro->fieldByName(QStringLiteral("tara_pesagem_carcaca")).asFloat();
    auto lida = std::make_shared<ContinuacaoLida>();
    executaNoBanco(
        [aceitacao, empresa, tara, taraPadrao, lida] {
            noBanco(*lida, [&] { lida->continuacao = aceitacao->ContinuaAceitacao(empresa, tara, taraPadrao); });
        },
        [this, lida] {
            if (m_estado.encerrando()) {
                fimDaAceitacao();
                return;
            }
            if (lida->falhaBanco || !lida->falha.isEmpty()) {
                falhaNaAceitacao(lida->falhaBanco.get(), lida->falha);
                return;
            }
            parametrosCarregados(lida->continuacao);
        });
}

void TF_PesagemDIF::parametrosCarregados(const TAceitacaoCodigoDIF::Continuacao &c)
{
    if (!c.recusa.isEmpty()) {
        avisa(karvo::ui::Icon::Error, c.recusa, meiaEmTela());
        recusaCodigo();
        fimDaAceitacao();
        return;
    }
    c.parametros.aplicaEm(*avaliador);
    mostrarMensagem(false, QStringLiteral("Aguardando Pesagem .. "));
    // The next half: the one recorded before leaves the display.
    avaliador->liberaLeitura();
    m_codigoAceito = true;
    exibeTara(avaliador->vTara);
    perguntaEstadoImpressora(); // its label is due once the half is weighed
    fimDaAceitacao();
}

// A step is shown once it lasts long enough to be seen (a code is usually accepted within a few
// milliseconds, and painting each step would only delay it); after a second of waiting the line
// says that the database is slow to answer, until the next step.
void TF_PesagemDIF::mostraPassoAceitacao(TextoEstacao passo)
{
    m_passoAceitacao = passo;
    if (m_passoAceitacaoVisivel) {
        mostrarMensagem(false, texto(passo));
        m_timerAceitacaoLenta->start();
    } else if (!m_timerPassoAceitacao->isActive()) {
        m_timerPassoAceitacao->start();
        m_timerAceitacaoLenta->start();
    }
}

void TF_PesagemDIF::passoAceitacaoDemorou()
{
    if (!aceitacaoEmCurso())
        return;
    m_passoAceitacaoVisivel = true;
    mostrarMensagem(false, texto(m_passoAceitacao));
}

void TF_PesagemDIF::aceitacaoLenta()
{
    if (aceitacaoEmCurso() && m_conexaoEmprestada->busy())
        mostrarMensagem(false, texto(TextoEstacao::AguardandoBanco));
}

void TF_PesagemDIF::fimDaAceitacao()
{
    m_timerAceitacaoLenta->stop();
    m_timerPassoAceitacao->stop();
    m_passoAceitacaoVisivel = false;
    m_estado.fimDoTrabalho();
    m_codigoEmAceitacao.clear();
    std::vector<std::function<void()>> aoFim = std::exchange(m_aoFimDaAceitacao, {});
    for (const auto &f : aoFim)
        f();
    emit aceitacaoConcluida();
    executaAdiados();
}

void TF_PesagemDIF::aoFimDaAceitacao(std::function<void()> acao)
{
    if (aceitacaoEmCurso())
        m_aoFimDaAceitacao.push_back(std::move(acao));
    else
        acao();
}
