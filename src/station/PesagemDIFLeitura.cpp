// Reading a badge or a traceability label: finding the slaughter record of the day, deciding
// the half, refusing what may not be weighed here, and arming the weighing.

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

void TF_PesagemDIF::edtEtiquetaChange()
{
    if (edtEtiqueta->text().trimmed().isEmpty())
        cmbBanda->setEnabled(true);
}

void TF_PesagemDIF::ckbLeituraManualClick()
{
    const bool manual = ckbLeituraManual->isChecked();
    edtEtiqueta->setReadOnly(!manual);
    QPalette pal = edtEtiqueta->palette();
    pal.setColor(QPalette::Base, manual ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
    edtEtiqueta->setPalette(pal);
    edtEtiqueta->setProperty("leituraManual", manual);
    if (manual) {
        edtEtiqueta->clear();
        if (parametroPeriferico.TipoLeitor == QLatin1String("S")) {
            supervisionaLeitor(false);
            karvo::peripherals::FechaPorta(ComPortLeitor);
        }
    } else if (parametroPeriferico.TipoLeitor == QLatin1String("S")) {
        karvo::peripherals::AbrePortaLeitor(ComPortLeitor, ComDataPacketLeitor, parametroPeriferico);
        supervisionaLeitor(true);
    }
    edtEtiqueta->setFocus();
}

void TF_PesagemDIF::AbreLeitor()
{
    if (parametroPeriferico.TipoLeitor == QLatin1String("S") && !ComPortLeitor->isOpen()) {
        karvo::peripherals::AbrePortaLeitor(ComPortLeitor, ComDataPacketLeitor, parametroPeriferico);
        supervisionaLeitor(true);
    }
}

void TF_PesagemDIF::ComDataPacketLeitorPacket(const QString &texto)
{
    // The reader beeped: a code read while a box is open is taken once the box is closed.
    QWidget *modal = QApplication::activeModalWidget();
    if (!texto.trimmed().isEmpty() && m_codigoRetido.caixaAberta(modal && modal != this)) {
        m_codigoRetido.retem(texto);
        m_timerCodigoRetido->start(100);
        return;
    }
    // The same code again while it is being accepted is the same read.
    const bool mesmo = aceitacaoEmCurso() && texto.trimmed() == m_codigoEmAceitacao;
    if (leituraRepetida(texto.trimmed())) {
        mostrarMensagem(false, TF_PesagemDIF::texto(TextoEstacao::LeituraRepetida));
        adiaEnquantoBancoOcupado(EventoEstacao::LeituraRepetida, [] {});
        return;
    }
    if (adiaEnquantoBancoOcupado(mesmo ? EventoEstacao::MesmoCodigoLido : EventoEstacao::CodigoLido,
                                 [this, texto] { ComDataPacketLeitorPacket(texto); }))
        return;
    anotaLeitura(texto.trimmed());
    CodBarra = texto.trimmed();
    if (CodBarra.isEmpty())
        return;
    SuspendeLeitor();
    const quint64 caixas = m_codigoRetido.caixasMostradas();
    ProcessaCodigoBarras();
    focusNextChild();
    aoFimDaAceitacao([this, caixas] {
        m_lidoDuranteCaixa = m_codigoRetido.caixasMostradas() != caixas;
        LiberaLeitor();
        m_lidoDuranteCaixa = false;
    });
}

namespace {

// How long a repeat of the code last read counts as the same read sent twice (a reader's
// bounce): KARVO_READER_REPEAT_MS, else reader/repeat_window_ms of the settings file; 1500 ms
// unless given, 0 to take every repeat as a new read.
int janelaRepeticaoMs()
{
    bool ok = false;
    const int ms = karvo::io::settings::value("KARVO_READER_REPEAT_MS", QStringLiteral("reader/repeat_window_ms"))
                       .trimmed()
                       .toInt(&ok);
    return ok && ms >= 0 ? ms : 1500;
}

} // namespace

bool TF_PesagemDIF::leituraRepetida(const QString &codigo) const
{
    if (codigo.isEmpty() || codigo != m_ultimaLeitura || !m_desdeUltimaLeitura.isValid())
        return false;
    return m_desdeUltimaLeitura.elapsed() < janelaRepeticaoMs();
}

void TF_PesagemDIF::anotaLeitura(const QString &codigo)
{
    m_ultimaLeitura = codigo;
    m_desdeUltimaLeitura.start();
}

void TF_PesagemDIF::ProcessaCodigoBarras()
{
    if (CodBarra.isEmpty())
        return;
    edtEtiqueta->setText(CodBarra.trimmed());
    edtEtiquetaExit();
}

void TF_PesagemDIF::SuspendeLeitor()
{
    if (parametroPeriferico.TipoLeitor == QLatin1String("S"))
        ComDataPacketLeitor->setDiscardNull(true);
}

void TF_PesagemDIF::LiberaLeitor()
{
    if (parametroPeriferico.TipoLeitor != QLatin1String("S"))
        return;
    // The port does not tell of bytes that arrive while their code's own box is open: a code
    // read meanwhile is still waiting in it, and is taken now as if just read. Otherwise what
    // arrived during the processing is dropped.
    QByteArray lidos;
    if (m_lidoDuranteCaixa && ComPortLeitor->isOpen())
        lidos = ComPortLeitor->readAll();
    if (ComPortLeitor->isOpen())
        ComPortLeitor->clear();
    ComDataPacketLeitor->clear();
    ComDataPacketLeitor->setDiscardNull(false);
    if (!lidos.isEmpty())
        QTimer::singleShot(0, ComDataPacketLeitor, [pacote = QPointer<karvo::peripherals::DataPacket>(ComDataPacketLeitor), lidos] {
            if (pacote)
                pacote->feed(lidos);
        });
}

void TF_PesagemDIF::recusaCodigo()
{
    const QString recusado = CodBarra;
    CodBarra.clear();
    m_codigoAceito = false;
    avaliador->pausa_leitura = true;
    if (pesagemLigada())
        btnIniciarPesagemClick();
    // A code typed while this one was looked up stays for its own reading.
    if (recusado.isEmpty() || edtEtiqueta->text().trimmed() == recusado)
        edtEtiqueta->clear();
    if (edtEtiqueta->isVisible() && edtEtiqueta->isEnabled())
        edtEtiqueta->setFocus();
}

void TF_PesagemDIF::ajustaCabecalho()
{
    Query *q = dados->Q_RegistroAbate;
    const bool tem = q->isActive() && !q->isEmpty();
    lblLote->setText(tem ? q->fieldByName(QStringLiteral("NUMERO_LOTE")).asString() : QString());
    lblPecuarista->setText(tem ? q->fieldByName(QStringLiteral("PECUARISTAS")).asString() : QString());
    lblSeqAbate->setText(tem ? q->fieldByName(QStringLiteral("SEQUENCIA_ABATE")).asString() : QString());
    lblBanda->setText(tem ? q->fieldByName(QStringLiteral("BANDA")).asString() : QString());
    lblGenero->setText(tem ? q->fieldByName(QStringLiteral("DESCRICAO_ESPECIE")).asString() : QString());
}

// The code's acceptance runs on the station's connection lent to a worker thread, in two jobs
// (the lookup, then the weighing parameters and the transaction's start, with the automatic
// quality between them), each with its step on the message line: the screen keeps running
// meanwhile, and what the operator asks for in the meantime is done once it has ended. A
// failing lookup undoes only its own step (savepoint), so the transaction the station keeps
// open stays usable for the next code.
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
// milliseconds, and painting each step would only delay it); a database that takes long is
// named on the line after a second.
void TF_PesagemDIF::mostraPassoAceitacao(TextoEstacao passo)
{
    m_passoAceitacao = passo;
    if (m_passoAceitacaoVisivel) {
        mostrarMensagem(false, texto(passo));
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
        mostrarMensagem(false, texto(m_passoAceitacao) + QStringLiteral(" - ") + texto(TextoEstacao::AguardandoBanco));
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
