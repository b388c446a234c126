/*
 * Connects the weighing screen to the background deliverer and to the outside quality lookup.
 * Opening the station creates the deliverer, whose signals are passed on to the screen; after
 * that, registrations are handed to it by id. An accepted code goes through
 * ClassificacaoAutomatica, which either picks the quality from the record already loaded or starts
 * a worker and holds the code. The worker's answer comes back to respostaQualidade, which selects
 * the quality and resumes the acceptance, or ends in falhaQualidade. The counter m_consulta ties
 * an answer to its code, so a late one is dropped.
 */
#include "station/ServicosPadrao.h"
#include "station/ServicosDaEstacao.h"

#include "station/U_PesagemDIF.h"

#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"

#include "common/RotinasBanco.h"
#include "integration/Integracao.h"
#include "delivery/Deliverer.h"
#include "delivery/TextoPendencias.h"
#include "integration/TraceabilityWorker.h"
#include "integration/UFMXAutenticacao.h"
#include "integration/UMetodosECOTRACE.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>

#include <memory>

using karvo::db::Database;
using karvo::db::Query;
using karvo::delivery::Deliverer;
using karvo::delivery::DeliverySettings;
using karvo::delivery::PrintOutcome;
using karvo::delivery::Summary;
using karvo::delivery::WorkItem;
using karvo::integration::TFMXAutenticacao;
using karvo::integration::TFMXEcoTrace;
using karvo::integration::TraceabilityWorker;

TServicosPadrao::TServicosPadrao(TF_PesagemDIF *tela) : m_tela(tela) {}

TServicosPadrao::~TServicosPadrao() = default;

// Stale lookups count too: a replaced lookup still has a worker running, and m_consultasEmCurso
// falls when that worker finishes, not when a newer code takes over.
bool TServicosPadrao::ocupado() const
{
    return (m_entregas && m_entregas->busy()) || m_consultasEmCurso > 0;
}

int TServicosPadrao::MarcaEstacao() const
{
    return m_entregas ? m_entregas->stationMark() : 0;
}

// Needs the deliverer and a connected station connection that is not lent to another thread;
// otherwise it does nothing. A failure is logged and not thrown, so opening or reconnecting the
// station goes on.
void TServicosPadrao::prendeMarca()
{
    Database *db = Database::find(kDataBase);
    if (!m_entregas || !db || !db->isConnected() || db->isLent())
        return;
    try {
        m_entregas->attach(*db);
    } catch (const std::exception &e) {
        // Without the session's parameters the deliveries wait for the connection to be made again.
        qWarning("delivery: %s", qUtf8Printable(karvo::ui::exceptionText(e)));
    }
}

void TServicosPadrao::EstacaoAberta()
{
    // A second opening keeps the first deliverer; a new one would connect the screen's handlers
    // twice.
    if (m_entregas)
        return;
    m_entregas = new Deliverer(kDataBase, NomeEstacao(), m_tela->vCodigoEmpresa, DeliverySettings::fromEnvironment(), this);
    connect(m_entregas, &Deliverer::summaryChanged, m_tela, [this](const Summary &s) { m_tela->resultadoEntregas(s); });
    connect(m_entregas, &Deliverer::labelEnded, m_tela,
            [this](const PrintOutcome &, const LabelRunEnd &fim) { m_tela->resultadoEtiqueta(fim); });
    // An empty text means there is nothing to tell the operator, so no box is shown.
    connect(m_entregas, &Deliverer::openWorkFound, m_tela, [this](const QList<WorkItem> &itens) {
        const QString texto = TextoPendencias(itens, m_tela->formatos());
        if (!texto.isEmpty())
            m_tela->avisa(karvo::ui::Icon::Warning, texto);
    });
    connect(m_entregas, &Deliverer::idle, this, &TServicosPadrao::relatoriosConcluidos);
    // The signals are connected and the mark is attached before start, so that what the deliverer
    // finds on starting already has its listeners.
    prendeMarca();
    m_entregas->start(m_tela->DataAbate().date());
}

void TServicosPadrao::EstacaoFechando()
{
    Database *db = Database::find(kDataBase);
    if (m_entregas && db)
        m_entregas->detach(*db);
}

// The attachment belongs to the database session, so a connection made again needs it anew; the
// deliverer itself is kept.
void TServicosPadrao::ConexaoRefeita()
{
    prendeMarca();
}

void TServicosPadrao::EntregaRegistro(qint64 idPesagemDIF)
{
    // Recorded before the check for a deliverer, so the call shows in the diagnostics even when
    // nothing can deliver it.
    chamadas << QStringLiteral("EntregaRegistro(%1)").arg(idPesagemDIF);
    if (m_entregas)
        m_entregas->deliver(idPesagemDIF);
}

bool TServicosPadrao::qualidadeDeFora() const
{
    return m_tela->dados->Q_ParametroCompraGado->fieldByName(QStringLiteral("UTILIZA_CLASS_AUTO_CARCACA")).asFloat() == 2;
}

// Mode 1 takes the quality stored in the slaughter record, mode 2 asks the outside classifier, and
// other values leave the quality untouched and accept the code.
bool TServicosPadrao::ClassificacaoAutomatica()
{
    karvo::db::Query *parametros = m_tela->dados->Q_ParametroCompraGado;
    karvo::db::Query *registro = m_tela->dados->Q_RegistroAbate;
    const double modo = parametros->fieldByName(QStringLiteral("UTILIZA_CLASS_AUTO_CARCACA")).asFloat();
    // A lookup still waiting belongs to an older code.
    ++m_consulta;
    m_consultaPendente = false;
    if (modo == 1) {
        // "AB" takes the quality of side A. A classification id of 0 means no automatic grading
        // was recorded, and the current selection stays as it is.
        const QString &banda = m_tela->vBanda;
        if (registro->fieldByName(QStringLiteral("ID_CLASSIFICACAO_AUTO")).asFloat() != 0 &&
            (banda == QLatin1String("A") || banda == QLatin1String("AB")))
            m_tela->m_qualidade->selecionaValor(registro->fieldByName(QStringLiteral("ID_QUALIDADE")).value());
        if (registro->fieldByName(QStringLiteral("ID_CLASSIFICACAO_AUTO_B")).asFloat() != 0 && banda == QLatin1String("B"))
            m_tela->m_qualidade->selecionaValor(registro->fieldByName(QStringLiteral("ID_QUALIDADE_B")).value());
    } else if (modo == 2) {
        // The sequence is the first four characters of the trimmed badge: "01234567" gives "0123".
        // A shorter badge is used whole.
        const QString sequencia = m_tela->edtEtiqueta->text().trimmed().left(4);
        const int banda = m_tela->vBanda == QLatin1String("A") ? 1 : 2;
        const QDate dia = m_tela->DataAbate().date();
        m_tela->vSequencia = sequencia;
        // Without an integration id there is nothing to ask: the operator is warned and true lets
        // the code go on without an automatic quality.
        if (parametros->fieldByName(QStringLiteral("ID_API_CLASS_AUTO_CARCACA")).asFloat() == 0) {
            m_tela->avisa(karvo::ui::Icon::Error,
                          QStringLiteral("Atenção! Api Classificação Automatizada 2.0 não informada nos Parâmetros de "
                                         "Matéria-Prima - Aba Abate - Rastreabilidade - Ponto de Controle"),
                          m_tela->meiaEmTela());
            return true;
        }
        ConsultaQualidadeAutomatica(sequencia, banda, dia);
        return false; // the answer resumes the code's acceptance
    }
    return true;
}

// Does not advance m_consulta itself: it relies on ClassificacaoAutomatica having done so for this
// code. If the quality list cannot be reopened, it ends in falhaQualidade with no worker started
// and no lookup pending.
void TServicosPadrao::ConsultaQualidadeAutomatica(const QString &sequencia, int banda, const QDate &dataAbate)
{
    Query *parametros = m_tela->dados->Q_ParametroCompraGado;
    // A failed lookup closed the quality list; it is reopened for the next one.
    Query *qualidades = m_tela->dados->Q_QualidadeCarcaca;
    try {
        if (!qualidades->isActive())
            qualidades->open();
    } catch (const std::exception &e) {
        falhaQualidade(karvo::ui::exceptionText(e));
        return;
    }

    // Everything the worker needs is copied here, because its function runs off the screen's
    // thread and must not touch the screen or its queries.
    const QString nomeBanco = parametros->databaseName();
    const int empresa = m_tela->vCodigoEmpresa;
    const int idApi = static_cast<int>(parametros->fieldByName(QStringLiteral("ID_API_CLASS_AUTO_CARCACA")).asInteger());
    const QString nomeApi = parametros->fieldByName(QStringLiteral("DESC_API_CLASS_AUTO_CARCACA")).asString();
    const QString identificador = QStringLiteral("Data Abate %1 - Sequêncial %2 - Banda %3")
                                      .arg(QLocale().toString(dataAbate, QLocale::ShortFormat), sequencia)
                                      .arg(banda);
    // Serial and code identify the request: if lookup 7 is running and a new code raises
    // m_consulta to 8, the answer carrying 7 no longer matches.
    const quint64 serial = m_consulta;
    const QString codigo = m_tela->CodBarra;
    m_consultaPendente = true;
    ++m_consultasEmCurso;

    auto *worker = TraceabilityWorker::start(
        Database::find(kDataBase),
        [nomeBanco, empresa, idApi, identificador, sequencia, banda, dataAbate](const QString &) {
            TFMXAutenticacao credenciais(nomeBanco, empresa, QStringLiteral("ECOTRACE"), idApi);
            bool ok = false;
            // A port that is empty or not a number is passed on as 0.
            const int porta = credenciais.PORTA().trimmed().toInt(&ok);
            TFMXEcoTrace cliente(credenciais.HOST(), ok ? porta : 0);
            cliente.setIdApiIntegracao(idApi);
            cliente.setCodigoEmpresaAutenticacao(empresa);
            cliente.setDataBaseNameLog(nomeBanco);
            cliente.setIdentificador(identificador);
            QString resposta;
            cliente.ConsultaSequencialMETODO_IA(dataAbate, sequencia, banda, resposta);
            return resposta;
        },
        this);
    connect(worker, &TraceabilityWorker::finished, this,
            [this, serial, codigo, idApi, nomeApi](bool ok, const QString &resposta, const QString &erro) {
                // Lowered before the answer is handled and for stale answers as well, so listeners
                // to consultaQualidadeConcluida no longer find this lookup counted in ocupado.
                --m_consultasEmCurso;
                respostaQualidade(serial, codigo, ok, resposta, erro, idApi, nomeApi);
            });
}

// Does not resume the acceptance, so the code stays held. Callers reach it with m_consultaPendente
// already false. Closing the list leaves no quality to choose until the next lookup reopens it.
void TServicosPadrao::falhaQualidade(const QString &texto)
{
    m_tela->avisa(karvo::ui::Icon::Error, texto, m_tela->meiaEmTela());
    m_tela->m_qualidade->limpa();
    m_tela->dados->Q_QualidadeCarcaca->close();
    emit consultaQualidadeConcluida(false);
}

// The serial rejects answers to older lookups, the pending flag a lookup already concluded, and
// the two code comparisons a badge field changed since the question. What remains is checked from
// the outside in: worker error, empty text, reported error, missing data, unknown grading.
void TServicosPadrao::respostaQualidade(quint64 serial, const QString &codigo, bool ok, const QString &resposta,
                                        const QString &erro, int idApi, const QString &nomeApi)
{
    // Only the answer for the code still on the screen counts.
    if (serial != m_consulta || !m_consultaPendente || m_tela->CodBarra != codigo ||
        m_tela->edtEtiqueta->text().trimmed() != codigo)
        return;
    m_consultaPendente = false;
    if (!ok) {
        falhaQualidade(erro);
        return;
    }
    const QString prefixo = QStringLiteral("Atenção! Falha ao obter a Qualidade Automática! Verifique a integração ") +
                            QString::number(idApi) + QStringLiteral(" - ") + nomeApi;
    if (resposta.isEmpty()) {
        falhaQualidade(prefixo + QStringLiteral("Erro: Retorno vazio."));
        return;
    }
    // Text that is not a JSON object gives an empty object here, which then fails as a missing
    // "data" block.
    const QJsonObject json = QJsonDocument::fromJson(resposta.toUtf8()).object();
    if (json.value(QStringLiteral("code")).toBool()) {
        falhaQualidade(prefixo + QStringLiteral("Erro: ") + json.value(QStringLiteral("message")).toString());
        return;
    }
    if (!json.contains(QStringLiteral("data"))) {
        falhaQualidade(prefixo + QStringLiteral("Erro: Bloco Data não encontrado."));
        return;
    }
    const QJsonObject data = json.value(QStringLiteral("data")).toObject();
    const int gradingId = data.value(QStringLiteral("gradingId")).toInt();
    const QString gradingName = data.value(QStringLiteral("gradingName")).toString();
    Query *qualidades = m_tela->dados->Q_QualidadeCarcaca;
    const int colClassificacao = qualidades->fieldIndex(QStringLiteral("ID_CLASSIFICACAO"));
    const int colQualidade = qualidades->fieldIndex(QStringLiteral("ID_QUALIDADE_CARCACA"));
    QVariant qualidade;
    // Translates the classifier's grading into the station's quality; the first matching row wins.
    // With gradingId 3, a row with ID_CLASSIFICACAO 3 and ID_QUALIDADE_CARCACA 12 selects 12.
    for (int row = 0; row < qualidades->recordCount(); ++row) {
        // The null test matters because a null converts to 0 and would match a gradingId of 0.
        const QVariant v = qualidades->valueAt(row, colClassificacao);
        if (!v.isNull() && v.toDouble() == gradingId) {
            qualidade = qualidades->valueAt(row, colQualidade);
            break;
        }
    }
    if (qualidade.isNull()) {
        falhaQualidade(QStringLiteral("Atenção! Qualidade da carcaça não localizada! ") + QString::number(gradingId) +
                       QStringLiteral(" - ") + gradingName);
        return;
    }
    // Selected before the acceptance resumes, so the remaining steps already find the quality
    // chosen.
    m_tela->m_qualidade->selecionaValor(qualidade);
    try {
        // Caught here because this runs inside a signal handler, and exceptions must not pass
        // through Qt's event loop.
        m_tela->continuaAceitacao();
    } catch (const std::exception &e) {
        m_tela->avisa(karvo::ui::Icon::Error, karvo::ui::exceptionText(e));
    }
    // Concluded once the rest of the code's acceptance has ended.
    m_tela->aoFimDaAceitacao([guarda = QPointer<TServicosPadrao>(this)] {
        // The screen may run this callback after the service is gone; the QPointer is null by then
        // and nothing is emitted.
        if (guarda)
            emit guarda->consultaQualidadeConcluida(true);
    });
}

std::unique_ptr<TServicosPesagemDIF> CriaServicosPadrao(TF_PesagemDIF &tela)
{
    // The caller owns the service, which keeps a plain pointer to the screen: the screen must
    // outlive its use.
    return std::make_unique<TServicosPadrao>(&tela);
}
