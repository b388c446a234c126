// A label run: the labels of one request in turn (box number, checks, box records, shelf slot,
// second copy, printing, the caller's screen brought up to date) and how the run ends. The print
// step is ImprimeEtiqueta.cpp's, the steps on the screen LabelRunScreen.cpp's, the runs in
// progress LabelRunRegistry.cpp's.

#include "labels/U_GeraEtiquetaProducao.h"

#include "labels/BalanceLocks.h"
#include "labels/ErroEtiqueta.h"
#include "labels/ItemPrateleira.h"
#include "labels/LabelDelivery.h"
#include "labels/LabelDestination.h"
#include "labels/LoteEntrada.h"
#include "labels/SecaoImpressao.h"
#include "labels/TextoValor.h"
#include "labels/ValidaEtiqueta.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/print/AbortSignal.h"
#include "platform/print/PrintError.h"

#include <QThread>
#include <QWidget>

using karvo::db::Database;
using karvo::db::Query;

namespace {

// Milliseconds. Atomic because label threads read it while another thread may set it; it is read
// again for each label, so a change also reaches runs in progress.
std::atomic<int> g_tempoConfirmacao{800};

} // namespace

// The text is copied while the lock is held, because the run's thread may replace it while a
// caller is watching. The other accessors guarded by m_mutex work the same way.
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

void TGeraEtiquetaTesteira::DefineTempoConfirmacao(int ms)
{
    g_tempoConfirmacao = ms;
}

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta &etq, bool etqInterna, FabricaConexao fabrica)
    : etiqueta(etq), m_fabrica(std::move(fabrica)), m_andamento(std::make_shared<AndamentoEtiqueta>()),
      m_interrompe(std::make_shared<karvo::print::AbortSignal>())
{
    if (etqInterna) {
        etiqueta.etiquetaInterna = true;
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        // An internal request becomes a single pass of the label loop, with its count kept aside:
        // a request for 5 gives quantidadeEtiquetasInternas 5 and qtdEtiquetas 1.
        etiqueta.qtdEtiquetas = 1;
    } else {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
    dataBaseNameThread = etiqueta.dataBaseName.trimmed();
    if (dataBaseNameThread.isEmpty())
        dataBaseNameThread = QStringLiteral("data_base");
    // A spooler run takes no place, so m_lugar stays empty and tomaLockImpressao returns at once
    // for it.
    if (!etiqueta.usaSpoolImpressora)
        m_lugar = SecaoImpressao.Reserva(); // the line is kept in request order
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() = default;

// Call this only between a successful abreConexao and fechaConexao, since m_db is dereferenced
// without a test.
Database &TGeraEtiquetaTesteira::db()
{
    return *m_db;
}

// Runs the labels and then the closing step. Everything thrown by executaEtiquetas is caught here,
// so the connection, the balances and the place in the print line are given back however the
// labels ended.
void TGeraEtiquetaTesteira::Execute()
{
    const karvo::print::WatchAbortSignal vigia(m_interrompe);
    // The print lock is taken right before the run's first send: the connection and the first
    // label's queries run outside it, so a run whose database stalls holds up the labels after
    // it only as long as its bounded waits last.
    const AntesDeEnviarEtiqueta lock([this] { tomaLockImpressao(); });
    // Lives on this stack frame, so m_entregas must be set back to null before the function
    // returns.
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
    // The balances were taken through the run's connection, so they are let go before it closes.
    m_saldos.reset();
    fechaConexao();
    // addLabelEnd clears this flag, so finding it set means an exception left the print step
    // before the label's end was added.
    if (m_imprimindo) // a label whose print step was cut off by an error
        addLabelEnd(LabelEnd(false, entregas.take(), m_andamento->falha()));
    if (cancelado() && !etiquetaImpressa) {
        etiqueta.retornoValidacaoTesteira = false;
        m_andamento->registraFalha(m_textoCancelada);
        qWarning("%s", qUtf8Printable(m_textoCancelada));
        m_labelsEnd = LabelEnd(false, {}, m_textoCancelada); // whatever its cut-off send said
    }
    // Reached when no print step began, for instance after a failed connection, when the checks
    // refused the labels or when printing was not requested. The end is then a failure carrying
    // the last failure text, or the general sentence if there is none.
    if (!m_labelsEnd) {
        const QString falha = m_andamento->falha();
        addLabelEnd(LabelEnd(false, {}, falha.isEmpty() ? QStringLiteral("Nenhuma etiqueta impressa.") : falha));
    }
    m_andamento->setEnd(*m_labelsEnd);
    m_andamento->setConteudo(entregas.sent());
    m_entregas = nullptr;
    m_andamento->retornoValidacaoTesteira = etiqueta.retornoValidacaoTesteira;
    m_andamento->etiquetaImpressa = etiquetaImpressa;
    // Set after the end, the bytes and the other results, so a watcher that sees it true can read
    // them all as complete.
    m_andamento->processoTerminado = true;
    // A run that reserved a place but never got the lock must cancel it, or the runs behind it
    // would go on waiting for its turn.
    if (m_comLock)
        SecaoImpressao.Release();
    else if (m_lugar)
        SecaoImpressao.Cancela(*m_lugar);
}

// Folds one label's end into the run's, keeping the worse of the two, so a failed label between
// two printed ones still decides how the run ends.
void TGeraEtiquetaTesteira::addLabelEnd(const LabelRunEnd &end)
{
    m_imprimindo = false;
    if (end.outcome == LabelOutcome::NotConfirmed)
        qWarning("%s", qUtf8Printable(end.text));
    m_labelsEnd = m_labelsEnd ? WorseEnd(*m_labelsEnd, end) : end;
}

void TGeraEtiquetaTesteira::tomaLockImpressao()
{
    // This is called ahead of sends, and m_comLock makes every call after the first successful one
    // do nothing. The lock is thus held until Execute releases it.
    if (etiqueta.usaSpoolImpressora || m_comLock)
        return;
    if (!m_lugar) // the run gave up its turn earlier: it joins the end of the line
        m_lugar = SecaoImpressao.Reserva();
    // The cancellation flag goes along so that a run still waiting in line can be stopped.
    m_comLock = SecaoImpressao.Acquire(*m_lugar, m_andamento->cancelado);
    if (!m_comLock) {
        // Without this, Execute would cancel a place that has already been given up.
        m_lugar.reset(); // given up by Acquire
        throw karvo::print::PrintError(karvo::print::Stage::Open, QStringLiteral("the label run was cancelled"));
    }
}

void TGeraEtiquetaTesteira::executaEtiquetas()
{
    // Must come before qtdEtiquetas is read below, because it turns a count of zero or less into
    // 1.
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
        // The request to stop is looked at only here, so a label already under way is completed
        // first.
        if (m_andamento->terminar) {
            FprocessoTerminado = true;
            break;
        }
        ++etiqueta.iteracaoEtiquetas;
        m_andamento->iteracaoEtiquetas = etiqueta.iteracaoEtiquetas;
        if (i == 0) {
            etiqueta.idLoteEntradaGerado = QVariant(); // the caller's value is no box of this run
            try {
                // The texts are checked once per run, before the first box number is drawn from
                // the sequence.
                recusaTextosComControle(etiqueta);
            } catch (const ErroEtiqueta &e) {
                falhaRegistroCaixa(*this, etiqueta, QStringLiteral("05-"), e);
            }
        }

        // A box number given by the caller serves only the first label: with "00000123" and three
        // labels, the second and third draw new numbers. "ISENTO", in any letter case, is kept for
        // all of them.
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
                // Failing to reserve a balance refuses this label only, and the loop goes on to
                // the next, unless it is a raw-material return, which ends the run below.
                validouEtq = false;
                mostra(QStringLiteral("Não foi possível reservar o saldo desta etiqueta: outra estação pode estar usando o mesmo saldo. "
                                      "Tente novamente.\r\r") +
                           textoDoErro(e),
                       18);
            }
            if (validouEtq) {
                const ValidacaoEtiqueta validacao = validaEtiqueta(*this, etiqueta);
                validouEtq = validacao.valida;
                m_itemConcluido = validacao.itemConcluido;
            }
            if (etiqueta.etiquetaRetornoMateriaPrima) {
                // The remainder goes down before the verdict is looked at: with 100 and 3 labels
                // left, a net weight of 25 leaves 75 and 2.
                etiqueta.pesoRetornoMateriaPrima -= double(etiqueta.pesoLiquido);
                etiqueta.qtdeEtiquetaRetorno -= 1;
                if (!validouEtq) {
                    etiqueta.retornoValidacaoTesteira = false; // the caller must not take the refused return as done
                    // Leaves the loop with the balances still held; the closing step in Execute
                    // lets them go.
                    break;
                }
            }
        }
        if (validouEtq && etiqueta.geraLoteEntrada) {
            etiqueta.producao = 1;
            gravaLoteEntrada(*this, etiqueta, m_reprocesso);
        }
        // Let go as soon as the box is recorded, so that other stations do not wait for this
        // label's printing.
        m_saldos.reset();
        if (validouEtq && etiqueta.atualizaLoteAbate == 1)
            gravaLoteEntradaLoteAbate(*this, etiqueta);
        if (validouEtq && etiqueta.atualizaPrateleira)
            atualizaItemPrateleira(*this, etiqueta);

        bool impressa = false;
        if (validouEtq && etiqueta.imprimeTesteira) {
            // The second copy is marked before printing, and the mark is taken back below when
            // imprimeEtiqueta returns false.
            if (etiqueta.seta2ViaImpressa)
                marcaSegundaVia(1);
            // The result is dropped on purpose: it clears earlier deliveries so that the take
            // after printing covers this label alone.
            m_entregas->take();
            // Comparing this count after printing tells whether a failure text was shown for this
            // label; otherwise falha() could still hold the text of an earlier one.
            const int mostradasAntes = m_mostradas;
            m_imprimindo = true;
            // The primary layout goes first, and the secondary is tried only when it succeeded.
            // The label counts as printed only if both calls return true.
            bool ok = imprimeEtiqueta(false);
            if (ok)
                ok = imprimeEtiqueta(true);
            addLabelEnd(
                LabelEnd(ok, m_entregas->take(), m_mostradas != mostradasAntes ? m_andamento->falha() : QString()));
            if (!ok && etiqueta.seta2ViaImpressa)
                marcaSegundaVia(0);
            impressa = ok;
        }
        // With printing switched off, a label that passed its checks counts here too.
        if (validouEtq && (impressa || !etiqueta.imprimeTesteira))
            ++m_andamento->etiquetasImpressas;
        etiqueta.retornoValidacaoTesteira = validouEtq;

        atualizaTelaAposEtiqueta();

        if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira)) {
            // The wait only serves the panel's visibility.
            if (etiqueta.pnlConfirmaPesagem && !cancelado()) {
                mostraPainelConfirmacao();
                // A negative time is raised to 0 before the cast, since -1 as unsigned would sleep
                // for 4294967295 ms, about 49 days.
                QThread::msleep(unsigned(qMax(0, g_tempoConfirmacao.load())));
                escondePainelConfirmacao();
            }
        } else {
            etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
        }
        // Copied after each label so that a watcher can follow the run before it ends.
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

// Sets or clears the second-copy mark of the current box. Only setting it, with 1, also adds a row
// with the reason and the station.
void TGeraEtiquetaTesteira::marcaSegundaVia(int valor)
{
    Query q(&db(), QStringLiteral("/*PRG #8214*/ UPDATE karvo_pcp.lote_entrada SET segunda_via = :segunda_via "
                                  "WHERE numero_caixa = :numero_caixa"));
    q.paramByName(QStringLiteral("segunda_via")).setAsInteger(valor);
    q.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
    q.execSql();
    // Clearing the mark stops here, so a row inserted by an earlier call with 1 stays in
    // SEGUNDA_VIA.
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

// Builds the next box number from a database sequence, the company's format and, if so configured,
// the factory code. It reports failure as an empty text, not as an exception.
QString TGeraEtiquetaTesteira::geraNumeroCaixa()
{
    const double linha = double(etiqueta.idLinhaProducao);
    // This lookup may fail without stopping the number, since the factory code is used only when
    // the company's parameters ask for it.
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
        // A NULL company matches no row in the comparison, so the number falls back to the default
        // format without a factory code.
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
        // Drawn after the parameters have been read, so a failure in those queries uses up no
        // number.
        const double sequencial = ProximoSequencial(QStringLiteral("KARVO_PCP.SQ_NUMERO_CAIXA"), &db());
        // Covers both a company without a parameter row and a row whose format is empty.
        if (formato.isEmpty())
            formato = QStringLiteral("00000000");
        QString numero = FormataNumero(sequencial, formato);
        // With sequence 123, the default format and factory code "7", the result is "00000123"
        // followed by "007", that is "00000123007". A code that is not a number, such as "A1",
        // gives an empty text instead of a number lacking its factory part.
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
