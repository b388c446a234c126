#include "labels/U_GeraEtiquetaProducao.h"

#include "labels/BalanceLocks.h"
#include "labels/ErroEtiqueta.h"
#include "labels/LabelBackgroundWork.h"
#include "labels/LabelDelivery.h"
#include "labels/LabelDestination.h"
#include "labels/LoteEntrada.h"
#include "labels/MensagemEtiqueta.h"
#include "labels/NaTela.h"
#include "labels/SecaoImpressao.h"
#include "labels/TextoValor.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/print/AbortSignal.h"
#include "platform/print/PrintError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QWidget>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <libpq-fe.h>
#include <sys/socket.h>

using karvo::db::Database;
using karvo::db::Query;

namespace {

std::mutex g_mutex;
std::condition_variable g_fim;
int g_ativas = 0;
std::set<TGeraEtiquetaTesteira *> g_execucoes; // the runs that have not ended yet
std::set<std::shared_ptr<LabelBackgroundWork>> g_tarefas; // other work that has not ended yet
FabricaConexao g_fabricaPadrao;
std::atomic<int> g_tempoConfirmacao{800};

} // namespace

void BeginLabelBackgroundWork(const std::shared_ptr<LabelBackgroundWork> &work)
{
    std::lock_guard lock(g_mutex);
    ++g_ativas;
    g_tarefas.insert(work);
}

void EndLabelBackgroundWork(const std::shared_ptr<LabelBackgroundWork> &work)
{
    std::lock_guard lock(g_mutex);
    g_tarefas.erase(work);
    --g_ativas;
    g_fim.notify_all();
}

const QString TGeraEtiquetaTesteira::kTextoCancelada =
    QStringLiteral("Etiqueta NÃO impressa: a impressão foi interrompida porque o módulo de pesagem foi encerrado.");

QString AndamentoEtiqueta::falha() const
{
    std::lock_guard lock(m_mutex);
    return m_falha;
}

void AndamentoEtiqueta::registraFalha(const QString &texto)
{
    std::lock_guard lock(m_mutex);
    m_falha = texto;
}

LabelRunEnd AndamentoEtiqueta::end() const
{
    std::lock_guard lock(m_mutex);
    return m_end;
}

void AndamentoEtiqueta::setEnd(const LabelRunEnd &end)
{
    std::lock_guard lock(m_mutex);
    m_end = end;
}

QByteArray AndamentoEtiqueta::conteudo() const
{
    std::lock_guard lock(m_mutex);
    return m_conteudo;
}

void AndamentoEtiqueta::setConteudo(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    m_conteudo = bytes;
}

void DefineFabricaConexaoPadrao(FabricaConexao fabrica)
{
    std::lock_guard lock(g_mutex);
    g_fabricaPadrao = std::move(fabrica);
}

void TGeraEtiquetaTesteira::DefineTempoConfirmacao(int ms)
{
    g_tempoConfirmacao = ms;
}

int TGeraEtiquetaTesteira::ExecucoesAtivas()
{
    std::lock_guard lock(g_mutex);
    return g_ativas;
}

bool TGeraEtiquetaTesteira::AguardaTermino(int timeoutMs)
{
    const QDeadlineTimer prazo(timeoutMs);
    QCoreApplication *app = QCoreApplication::instance();
    const bool naTela = app && QThread::currentThread() == app->thread();
    for (;;) {
        {
            std::unique_lock lock(g_mutex);
            if (g_ativas == 0)
                return true;
            if (prazo.hasExpired())
                return false;
            if (!naTela) {
                g_fim.wait_for(lock, std::chrono::milliseconds(qMin<qint64>(50, prazo.remainingTime())));
                continue;
            }
        }
        // Runs may be waiting for this thread to show something.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

void TGeraEtiquetaTesteira::CancelaTodas()
{
    CancelaTodas(kTextoCancelada);
}

void TGeraEtiquetaTesteira::CancelaTodas(const QString &texto)
{
    {
        std::lock_guard lock(g_mutex);
        for (TGeraEtiquetaTesteira *run : g_execucoes)
            run->interrompe(texto);
        for (const auto &work : g_tarefas) {
            work->cancelled = true;
            work->abort->fire();
        }
    }
    SecaoImpressao.Acorda();
    AguardaTermino(2000);
}

void TGeraEtiquetaTesteira::interrompe(const QString &texto)
{
    if (!m_andamento->cancelado)
        m_textoCancelada = texto;
    m_andamento->cancelado = true;
    m_andamento->terminar = true;
    m_interrompe->fire();
    // A statement waiting on the server (even one that never answers) ends with a connection
    // error; shutdown, unlike close, leaves the descriptor to its owner.
    if (m_socketBanco >= 0)
        ::shutdown(m_socketBanco, SHUT_RDWR);
}

std::shared_ptr<AndamentoEtiqueta> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta &etq, bool etqInterna, FabricaConexao fabrica)
{
    auto *run = new TGeraEtiquetaTesteira(etq, etqInterna, std::move(fabrica));
    std::shared_ptr<AndamentoEtiqueta> andamento = run->m_andamento;
    {
        std::lock_guard lock(g_mutex);
        ++g_ativas;
        g_execucoes.insert(run);
    }
    const auto encerra = [run] {
        {
            std::lock_guard lock(g_mutex);
            g_execucoes.erase(run);
        }
        delete run; // the run frees itself
        std::lock_guard lock(g_mutex);
        --g_ativas;
        g_fim.notify_all();
    };
    try {
        std::thread([run, encerra] {
            run->Execute();
            encerra();
        }).detach();
    } catch (...) {
        if (run->m_lugar)
            SecaoImpressao.Cancela(*run->m_lugar);
        andamento->processoTerminado = true;
        encerra();
        throw;
    }
    return andamento;
}

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta &etq, bool etqInterna, FabricaConexao fabrica)
    : etiqueta(etq), m_fabrica(std::move(fabrica)), m_andamento(std::make_shared<AndamentoEtiqueta>()),
      m_interrompe(std::make_shared<karvo::print::AbortSignal>())
{
    if (etqInterna) {
        etiqueta.etiquetaInterna = true;
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        etiqueta.qtdEtiquetas = 1;
    } else {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
    dataBaseNameThread = etiqueta.dataBaseName.trimmed();
    if (dataBaseNameThread.isEmpty())
        dataBaseNameThread = QStringLiteral("data_base");
    if (!etiqueta.usaSpoolImpressora)
        m_lugar = SecaoImpressao.Reserva(); // the line is kept in request order
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() = default;

Database &TGeraEtiquetaTesteira::db()
{
    return *m_db;
}

void TGeraEtiquetaTesteira::Execute()
{
    const karvo::print::WatchAbortSignal vigia(m_interrompe);
    // The print lock is taken right before the run's first send: the connection and the first
    // label's queries run outside it, so a run whose database stalls holds up the labels after
    // it only as long as its bounded waits last.
    const AntesDeEnviarEtiqueta lock([this] { tomaLockImpressao(); });
    LabelDeliveries entregas;
    m_entregas = &entregas;
    try {
        executaEtiquetas();
    } catch (const AbortaExecucaoEtiqueta &) {
        // the failing step has shown its message
    } catch (const std::exception &e) {
        mostra(QStringLiteral("Erro ao gerar a etiqueta!\r\r") + textoDoErro(e), 20);
    } catch (...) {
        mostra(QStringLiteral("Erro ao gerar a etiqueta!"), 20);
    }
    // Closing step: always.
    FprocessoTerminado = true;
    m_saldos.reset();
    fechaConexao();
    if (m_imprimindo) // a label whose print step was cut off by an error
        addLabelEnd(LabelEnd(false, entregas.take(), m_andamento->falha()));
    if (cancelado() && !etiquetaImpressa) {
        etiqueta.retornoValidacaoTesteira = false;
        m_andamento->registraFalha(m_textoCancelada);
        qWarning("%s", qUtf8Printable(m_textoCancelada));
        m_labelsEnd = LabelEnd(false, {}, m_textoCancelada); // whatever its cut-off send said
    }
    if (!m_labelsEnd) {
        const QString falha = m_andamento->falha();
        addLabelEnd(LabelEnd(false, {}, falha.isEmpty() ? QStringLiteral("Nenhuma etiqueta impressa.") : falha));
    }
    m_andamento->setEnd(*m_labelsEnd);
    m_andamento->setConteudo(entregas.sent());
    m_entregas = nullptr;
    m_andamento->retornoValidacaoTesteira = etiqueta.retornoValidacaoTesteira;
    m_andamento->etiquetaImpressa = etiquetaImpressa;
    m_andamento->processoTerminado = true;
    if (m_comLock)
        SecaoImpressao.Release();
    else if (m_lugar)
        SecaoImpressao.Cancela(*m_lugar);
}

void TGeraEtiquetaTesteira::addLabelEnd(const LabelRunEnd &end)
{
    m_imprimindo = false;
    if (end.outcome == LabelOutcome::NotConfirmed)
        qWarning("%s", qUtf8Printable(end.text));
    m_labelsEnd = m_labelsEnd ? WorseEnd(*m_labelsEnd, end) : end;
}

void TGeraEtiquetaTesteira::tomaLockImpressao()
{
    if (etiqueta.usaSpoolImpressora || m_comLock)
        return;
    if (!m_lugar) // the run gave up its turn earlier: it joins the end of the line
        m_lugar = SecaoImpressao.Reserva();
    m_comLock = SecaoImpressao.Acquire(*m_lugar, m_andamento->cancelado);
    if (!m_comLock) {
        m_lugar.reset(); // given up by Acquire
        throw karvo::print::PrintError(karvo::print::Stage::Open, QStringLiteral("the label run was cancelled"));
    }
}

void TGeraEtiquetaTesteira::abreConexao()
{
    FabricaConexao fabrica = m_fabrica;
    if (!fabrica) {
        std::lock_guard lock(g_mutex);
        fabrica = g_fabricaPadrao;
    }
    std::unique_ptr<Database> conexao;
    if (fabrica) {
        conexao = fabrica();
    } else {
        Database *origem = Database::find(dataBaseNameThread);
        if (!origem)
            throw ErroEtiqueta(QStringLiteral("Banco de dados ") + dataBaseNameThread + QStringLiteral(" não conectado."));
        conexao = origem->openWorker();
    }
    if (!conexao || !conexao->handle())
        throw ErroEtiqueta(QStringLiteral("Banco de dados não conectado."));
    std::lock_guard lock(g_mutex);
    m_db = std::move(conexao);
    m_socketBanco = PQsocket(m_db->handle());
    if (cancelado() && m_socketBanco >= 0)
        ::shutdown(m_socketBanco, SHUT_RDWR);
}

void TGeraEtiquetaTesteira::fechaConexao()
{
    {
        std::lock_guard lock(g_mutex);
        m_socketBanco = -1;
    }
    m_db.reset();
}

void TGeraEtiquetaTesteira::executaEtiquetas()
{
    iniciaProcesso();

    try {
        abreConexao();
    } catch (const std::exception &e) {
        mostra(QStringLiteral("Não foi possível conectar ao banco de dados para imprimir a etiqueta!\r\r") + textoDoErro(e), 20);
        return;
    }

    const int total = etiqueta.qtdEtiquetas;
    m_andamento->qtdEtiquetas = total;
    for (int i = 0; i < total; ++i) {
        if (m_andamento->terminar) {
            FprocessoTerminado = true;
            break;
        }
        ++etiqueta.iteracaoEtiquetas;
        m_andamento->iteracaoEtiquetas = etiqueta.iteracaoEtiquetas;
        if (i == 0) {
            etiqueta.idLoteEntradaGerado = QVariant(); // the caller's value is no box of this run
            try {
                recusaTextosComControle();
            } catch (const ErroEtiqueta &e) {
                falhaRegistroCaixa(QStringLiteral("05-"), e);
            }
        }

        if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO") &&
            (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
            etiqueta.numeroCaixa = geraNumeroCaixa();

        validouEtq = true;
        etiqueta.retornoValidacaoTesteira = true;
        m_itemConcluido = false;

        // What the checks find stays so until this label's box is recorded.
        m_saldos = std::make_unique<BalanceLocks>(db());
        if (etiqueta.validaTesteira) {
            try {
                m_saldos->take(etiqueta);
            } catch (const std::exception &e) {
                validouEtq = false;
                mostra(QStringLiteral("Não foi possível reservar o saldo desta etiqueta: outra estação pode estar usando o mesmo saldo. "
                                      "Tente novamente.\r\r") +
                           textoDoErro(e),
                       18);
            }
            if (validouEtq)
                validaEtiqueta();
            if (etiqueta.etiquetaRetornoMateriaPrima) {
                etiqueta.pesoRetornoMateriaPrima -= double(etiqueta.pesoLiquido);
                etiqueta.qtdeEtiquetaRetorno -= 1;
                if (!validouEtq) {
                    etiqueta.retornoValidacaoTesteira = false; // the caller must not take the refused return as done
                    break;
                }
            }
        }
        if (validouEtq && etiqueta.geraLoteEntrada) {
            etiqueta.producao = 1;
            gravaLoteEntrada();
        }
        m_saldos.reset();
        if (etiqueta.atualizaLoteAbate == 1)
            gravaLoteEntradaLoteAbate();
        if (validouEtq && etiqueta.atualizaPrateleira)
            atualizaItemPrateleira();

        bool impressa = false;
        if (validouEtq && etiqueta.imprimeTesteira) {
            if (etiqueta.seta2ViaImpressa)
                marcaSegundaVia(1);
            m_entregas->take();
            const int mostradasAntes = m_mostradas;
            m_imprimindo = true;
            bool ok = imprimeEtiqueta(false);
            if (ok)
                ok = imprimeEtiqueta(true);
            addLabelEnd(
                LabelEnd(ok, m_entregas->take(), m_mostradas != mostradasAntes ? m_andamento->falha() : QString()));
            if (!ok && etiqueta.seta2ViaImpressa)
                marcaSegundaVia(0);
            impressa = ok;
        }
        if (validouEtq && (impressa || !etiqueta.imprimeTesteira))
            ++m_andamento->etiquetasImpressas;
        etiqueta.retornoValidacaoTesteira = validouEtq;

        atualizaTelaAposEtiqueta();

        if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira)) {
            // The wait only serves the panel's visibility.
            if (etiqueta.pnlConfirmaPesagem && !cancelado()) {
                mostraPainelConfirmacao();
                QThread::msleep(unsigned(qMax(0, g_tempoConfirmacao.load())));
                escondePainelConfirmacao();
            }
        } else {
            etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
        }
        m_andamento->retornoValidacaoTesteira = etiqueta.retornoValidacaoTesteira;
        m_andamento->etiquetaImpressa = etiquetaImpressa;
    }
}

void TGeraEtiquetaTesteira::iniciaProcesso()
{
    FprocessoTerminado = false;
    etiqueta.iteracaoEtiquetas = 0;
    iniciaBarraStatus();
    if (etiqueta.qtdEtiquetas <= 0)
        etiqueta.qtdEtiquetas = 1;
    iniciaBarraProgresso();
}

void TGeraEtiquetaTesteira::marcaSegundaVia(int valor)
{
    Query q(&db(), QStringLiteral("/*PRG #8214*/ UPDATE karvo_pcp.lote_entrada SET segunda_via = :segunda_via "
                                  "WHERE numero_caixa = :numero_caixa"));
    q.paramByName(QStringLiteral("segunda_via")).setAsInteger(valor);
    q.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
    q.execSql();
    if (valor != 1)
        return;
    Query ins(&db(), QStringLiteral("/*PRG #8214*/ INSERT INTO KARVO_PCP.SEGUNDA_VIA (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, ESTACAO) "
                                    "VALUES (:ID_LOTE_ENTRADA, :ID_MOTIVO_SEGUNDA_VIA, :ESTACAO)"));
    auto asFloat = [](karvo::db::Param &p, const QVariant &v) {
        if (v.isNull())
            p.clear(karvo::db::DataType::Float);
        else
            p.setAsFloat(v.toDouble());
    };
    asFloat(ins.paramByName(QStringLiteral("ID_LOTE_ENTRADA")), etiqueta.idLoteEntrada);
    asFloat(ins.paramByName(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA")), etiqueta.idMotivoSegundaVia);
    ins.paramByName(QStringLiteral("ESTACAO")).setAsString(etiqueta.nomeTerminal);
    ins.execSql();
}

QString TGeraEtiquetaTesteira::geraNumeroCaixa()
{
    const double linha = double(etiqueta.idLinhaProducao);
    try {
        Query q(&db(), QStringLiteral("/*PRG #8214*/ SELECT codigo_fabrica FROM karvo_pcp.linha_producao "
                                      "WHERE id_linha_producao = :id_linha_producao"));
        q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(linha);
        q.open();
        if (!q.isEmpty())
            etiqueta.codigoFabricaCodBar = q.fieldByName(QStringLiteral("codigo_fabrica")).asString();
    } catch (const std::exception &) {
        // the factory code stays as it was
    }
    try {
        const QVariant empresa = BuscaValorTabela(QStringLiteral("KARVO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                                  QStringLiteral("ID_LINHA_PRODUCAO"), QString(), linha, &db());
        Query p(&db(), QStringLiteral("/*PRG #8214*/ SELECT * FROM karvo_pcp.parametro_numero_etiqueta p "
                                      "JOIN karvo_fis.empresa e ON e.codigo_empresa = p.codigo_empresa "
                                      "WHERE p.codigo_empresa = :codigo_empresa"));
        if (empresa.isNull())
            p.paramByName(QStringLiteral("codigo_empresa")).clear(karvo::db::DataType::Float);
        else
            p.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa.toDouble());
        p.open();
        QString formato;
        int imprimeEmpresa = 0;
        if (!p.isEmpty()) {
            formato = p.fieldByName(QStringLiteral("formato_numero_caixa")).asString();
            imprimeEmpresa = int(p.fieldByName(QStringLiteral("imprime_empresa")).asInteger());
        }
        const double sequencial = ProximoSequencial(QStringLiteral("KARVO_PCP.SQ_NUMERO_CAIXA"), &db());
        if (formato.isEmpty())
            formato = QStringLiteral("00000000");
        QString numero = FormataNumero(sequencial, formato);
        if (imprimeEmpresa == 1) {
            bool ok = false;
            const double fabrica = etiqueta.codigoFabricaCodBar.trimmed().toDouble(&ok);
            if (!ok)
                return QString();
            numero += FormataNumero(fabrica, QStringLiteral("000"));
        }
        return numero;
    } catch (const std::exception &) {
        return QString();
    }
}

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
        reabreItemConcluido();
    }
    // Only a reprocessing this box wrote is undone, once: otherwise the movement taken back
    // would be another one of the previous box.
    if (etiqueta.reprocessamento == 1 && m_reprocessoGravado) {
        m_reprocessoGravado = false;
        m_reprocessoDaExecucao = false;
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
                                 "   AND data_criacao BETWEEN CURRENT_DATE AND CURRENT_DATE + interval '86399 seconds')"));
            anterior(del.paramByName(QStringLiteral("id_lote_anterior")));
            del.execSql();
            db().commit();
        } catch (...) {
            db().rollback();
            throw;
        }
    }
}

// ---- user-interface steps -------------------------------------------------------------------

void TGeraEtiquetaTesteira::mostra(const QString &texto, int fonte)
{
    m_andamento->registraFalha(texto);
    ++m_mostradas;
    // A label with something to show takes nothing more from its balances: other workstations
    // need not wait while the operator reads.
    if (m_saldos)
        m_saldos->release();
    if (cancelado()) {
        // The module is closing: nobody is left to close a dialog.
        qWarning("%s", qUtf8Printable(texto));
        return;
    }
    // A run that has not printed yet gives up its turn while the operator reads its message,
    // so the labels requested after it are not held up by the dialog.
    if (m_lugar && !m_comLock) {
        SecaoImpressao.Cancela(*m_lugar);
        m_lugar.reset();
    }
    mensagemSincronizada = texto;
    tamanhoFonteMsg = fonte;
    disparaSomErro = true;
    mostraMensagemSincronizada();
}

void TGeraEtiquetaTesteira::mostraMensagemSincronizada()
{
    ExibeMensagemEtiqueta(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
}

void TGeraEtiquetaTesteira::iniciaBarraStatus()
{
    if (!etiqueta.BarraStatus)
        return;
    const QPointer<QStatusBar> barra = etiqueta.BarraStatus;
    const int total = etiqueta.qtdEtiquetas;
    ExecutaNaTela([barra, total] {
        if (!barra)
            return;
        for (QWidget *w : barra->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            barra->removeWidget(w);
        barra->showMessage(QStringLiteral("Etiquetas : 1 de ") + QString::number(total));
    });
}

void TGeraEtiquetaTesteira::iniciaBarraProgresso()
{
    if (!etiqueta.BarraProgressao)
        return;
    const QPointer<QProgressBar> barra = etiqueta.BarraProgressao;
    const int total = etiqueta.qtdEtiquetas;
    ExecutaNaTela([barra, total] {
        if (!barra)
            return;
        barra->setMaximum(total);
        barra->setValue(0);
    });
}

namespace {
void reabre(Query *q)
{
    q->close();
    q->open();
}
} // namespace

void TGeraEtiquetaTesteira::atualizaTelaAposEtiqueta()
{
    const TEtiqueta &e = etiqueta;
    if (cancelado() ||
        (!e.BarraProgressao && !e.BarraStatus && !e.Q_Rastreabilidade && !e.Q_Resumo && !e.Q_BuscaPallet && !e.Q_SaldoProducao))
        return;
    bool falhouPallet = false;
    const int feitas = e.iteracaoEtiquetas;
    const int total = e.qtdEtiquetas;
    ExecutaNaTela([&e, &falhouPallet, feitas, total] {
        // avancaBarraProgresso
        if (QProgressBar *b = e.BarraProgressao)
            b->setValue(b->value() + 1);
        // atualizaBarraStatus
        if (QStatusBar *s = e.BarraStatus)
            s->showMessage(QStringLiteral("Etiquetas Impressas: ") + QString::number(feitas) + QStringLiteral(" de ") +
                           QString::number(total));
        // atualizaQRastreabilidade, atualizaQResumo
        for (Query *q : {e.Q_Rastreabilidade.data(), e.Q_Resumo.data()}) {
            if (!q)
                continue;
            try {
                reabre(q);
            } catch (const std::exception &) {
            }
        }
        // atualizaQBuscaPallet
        if (Query *q = e.Q_BuscaPallet) {
            try {
                q->close();
            } catch (const std::exception &) {
            }
            try {
                q->open();
            } catch (const std::exception &) {
                falhouPallet = true;
            }
        }
        // atualizaQSaldoProducao
        if (Query *q = e.Q_SaldoProducao) {
            try {
                QVariant produto;
                if (q->isActive() && !q->isEmpty())
                    if (auto f = q->findField(QStringLiteral("CODIGO_PRODUTO")))
                        produto = f->value();
                reabre(q);
                if (!produto.isNull())
                    q->locate(QStringLiteral("CODIGO_PRODUTO"), produto);
                if (q->isEmpty())
                    q->close();
            } catch (const std::exception &) {
            }
        }
    });
    if (falhouPallet)
        mostra(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20);
}

void TGeraEtiquetaTesteira::mostraPainelConfirmacao()
{
    const QPointer<QWidget> painel = etiqueta.pnlConfirmaPesagem;
    ExecutaNaTela([painel] {
        if (painel) {
            painel->setVisible(true);
            painel->repaint();
        }
    });
}

void TGeraEtiquetaTesteira::escondePainelConfirmacao()
{
    const QPointer<QWidget> painel = etiqueta.pnlConfirmaPesagem;
    ExecutaNaTela([painel] {
        if (painel)
            painel->setVisible(false);
    });
}
