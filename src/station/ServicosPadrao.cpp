#include "station/ServicosPadrao.h"

#include "station/U_PesagemDIF.h"

#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"

#include "common/RotinasBanco.h"
#include "integration/Integracao.h"
#include "integration/TraceabilityWorker.h"
#include "integration/UFMXAutenticacao.h"
#include "integration/UMetodosECOTRACE.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include <memory>

using karvo::db::Database;
using karvo::db::Query;
using karvo::integration::IntegrationError;
using karvo::integration::TFMXAutenticacao;
using karvo::integration::TFMXEcoTrace;
using karvo::integration::TraceabilityWorker;

namespace {

// The classification of one half for the traceability service: the lot's records that are
// classified, crossed with the two band numbers, keeping one record and one band.
const char *const kEnviaClassificacaoAbate = R"(
select * from (
  select r.id_qualidade::integer id_acabamento, r.id_tipificacao_carcaca::integer id_conformacao,
         case when exists (select 1 from karvo_pec.registro_abate_ocorrencia ro
                            where ro.id_registro_abate = r.id_registro_abate
                              and case when ro.banda in ('A', 'AB') then 1 when ro.banda in ('B', 'AB') then 2 end = banda.banda)
              then 1 else 0 end id_contusao,
         r.data_abate, r.id_tipificacao::integer id_destino_abate,
         case when cast(:banda as integer) = 1 then r.procedencia_classfinal
              else coalesce(r.procedencia_classfinal_b, r.procedencia_classfinal) end id_destino_mercado,
         case when r.sexo = 'F' then 'F' when upper(e.descricao) like '%INT%' then 'MI' else 'MC' end st_genero_animal,
         coalesce(pr.cnpj_propriedade, fornecedor.cpf_cnpj) st_forn_cpf_cnpj,
         lote.sequencia::integer id_escala_abate, oc.codigo_empresa id_empresa_abate,
         coalesce(pr.inscricao_produtor, fornecedor.rg_inscricao) st_forn_ie,
         0 id_status_integracao, banda.banda nr_banda, r.id_idade::integer id_maturidade,
         oc.id_ordem_compra_gado || '-' || lote.sequencia nr_lote_abate, r.id_raca::integer id_raca,
         r.sequencia_abate::integer nr_sequencial,
         (min(r.sequencia_abate) over (partition by lote.id_lote_abate) + lote.quantidade_cabecas - 1)::integer nr_sequencial_final,
         r.numero_brinco st_sisbov, r.tag_rfid st_chip, r.id_registro_abate, r.id_lote_abate,
         case when cast(:dif as integer) = 1 then 'S' else 'N' end in_dif,
         case when cast(:dif as integer) = 1 then -1::numeric when banda.banda = 1 then cp.peso1
              when banda.banda = 2 then cp.peso2 else 0 end peso,
         'R' || lpad(r.id_registro_abate::text, 13, '0') cod_barra_ind
    from karvo_pec.registro_abate r
   cross join (select 1 banda union all select 2 banda) banda
    join karvo_pec.especie_gado e on e.id_especie_gado = r.id_especie
    join (select l.id_lote_abate, l.id_ordem_compra_gado, l.numero_lote, l.sequencia, l.id_destino_abate,
                 coalesce(sum(lc.quantidade), 0) quantidade_cabecas
            from karvo_pec.lote_abate l
            left join karvo_pec.lote_abate_curral lc on lc.id_lote_abate = l.id_lote_abate
           where l.id_lote_abate = :id_lote_abate_1
           group by l.id_lote_abate, l.id_ordem_compra_gado, l.numero_lote, l.sequencia, l.id_destino_abate) lote
      on lote.id_lote_abate = r.id_lote_abate
    join karvo_pec.ordem_compra_gado oc on oc.id_ordem_compra_gado = lote.id_ordem_compra_gado
    join karvo_ven.entidade fornecedor on fornecedor.id_entidade = oc.id_entidade_proprietario
    left join karvo_pec.propriedade_rural pr on pr.id_propriedade_rural = oc.id_propriedade_rural
    left join karvo_pec.carcaca_pesagem cp on cp.id_carcaca_pesagem = r.id_carcaca_pesagem
   where r.id_lote_abate = :id_lote_abate_2 and r.classificado = 1
) t
where t.id_registro_abate = :id_registro_abate and t.nr_banda = cast(:banda as integer)
order by t.nr_banda)";

// The weights of both halves of one record, band 1 first.
const char *const kEnviaPesoResgate = R"(
select * from (
  select r.sequencia_abate::integer sequencia, lote.numero_lote::integer numero_lote, banda.banda carcaca, r.data_abate,
         case when banda.banda = 1 then cp.peso1 else cp.peso2 end peso, r.id_registro_abate,
         oc.id_ordem_compra_gado || '-' || lote.sequencia id_lote_ecotrace
    from karvo_pec.registro_abate r
   cross join (select 1 banda union all select 2 banda) banda
    join karvo_pec.especie_gado e on e.id_especie_gado = r.id_especie
    join karvo_pec.lote_abate lote on lote.id_lote_abate = r.id_lote_abate and lote.id_lote_abate = :id_lote_abate
    join karvo_pec.ordem_compra_gado oc on oc.id_ordem_compra_gado = lote.id_ordem_compra_gado
    join karvo_ven.entidade fornecedor on fornecedor.id_entidade = oc.id_entidade_proprietario
    left join karvo_pec.carcaca_pesagem cp on cp.id_carcaca_pesagem = r.id_carcaca_pesagem
   where r.id_lote_abate = :id_lote_abate
) t
where t.id_registro_abate = :id_registro_abate
order by t.carcaca)";

QString titulo()
{
    return QApplication::applicationDisplayName();
}

int portaInteira(const QString &porta)
{
    bool ok = false;
    const int valor = porta.trimmed().toInt(&ok);
    if (!ok)
        throw IntegrationError(QStringLiteral("'%1' is not a valid integer value").arg(porta));
    return valor;
}

// The traceability client of a report, from the company's "ECOTRACE" integration row (a port
// that is not a number is an error); its call log goes to the job's connection.
std::unique_ptr<TFMXEcoTrace> clienteRastreabilidade(const QString &nomeBanco, int empresa)
{
    TFMXAutenticacao credenciais(nomeBanco, empresa, QStringLiteral("ECOTRACE"), 0);
    auto cliente = std::make_unique<TFMXEcoTrace>(credenciais.HOST(), portaInteira(credenciais.PORTA()));
    cliente->setCodigoEmpresaAutenticacao(empresa);
    cliente->setDataBaseNameLog(nomeBanco);
    return cliente;
}

// A query of the job, on the connection the database name means on this thread.
std::unique_ptr<Query> consultaDoJob(const QString &databaseName, const char *sql)
{
    auto q = std::make_unique<Query>();
    Database *conexao = karvo::integration::ScopedDatabaseName::resolve(databaseName);
    if (!conexao)
        throw IntegrationError(QStringLiteral("Banco de dados não conectado"));
    q->setDatabase(conexao);
    q->setSql(QString::fromUtf8(sql));
    return q;
}

} // namespace

TServicosPadrao::TServicosPadrao(TF_PesagemDIF *tela) : m_tela(tela) {}

TServicosPadrao::~TServicosPadrao() = default;

void TServicosPadrao::enfileira(Etapa etapa)
{
    m_fila.push_back(std::move(etapa));
    if (!m_emExecucao)
        executaProxima();
}

void TServicosPadrao::executaProxima()
{
    while (!m_fila.empty()) {
        Etapa etapa = std::move(m_fila.front());
        m_fila.pop_front();
        if (etapa.local) {
            etapa.local();
            continue;
        }
        m_emExecucao = true;
        const quint64 registro = etapa.registro;
        auto *worker = TraceabilityWorker::start(Database::find(kDataBase), std::move(etapa.job), this);
        connect(worker, &TraceabilityWorker::finished, this,
                [this, registro](bool ok, const QString &, const QString &erro) {
                    m_emExecucao = false;
                    if (!ok) {
                        // The rest of that registration's steps (its label request) is not made.
                        while (!m_fila.empty() && m_fila.front().registro == registro)
                            m_fila.pop_front();
                        m_tela->falhaRegistro(erro);
                    }
                    executaProxima();
                });
        return;
    }
    emit relatoriosConcluidos();
}

void TServicosPadrao::EnviaClassificacaoRastreabilidade(const QString &banda)
{
    chamadas << QStringLiteral("EnviaClassificacaoRastreabilidade(%1)").arg(banda);
    // A registration's reports start with its classification.
    ++m_registro;
    m_registroAberto = true;

    Query *parametros = m_tela->dados->Q_ParametroCompraGado;
    Query *registro = m_tela->dados->Q_RegistroAbate;
    const QString nomeBanco = parametros->databaseName();
    const int empresa = m_tela->vCodigoEmpresa;
    const qint64 lote = registro->fieldByName(QStringLiteral("ID_LOTE_ABATE")).asInteger();
    const qint64 idRegistro = registro->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).asInteger();
    const int dif = m_tela->VerificaTerminalDIF() ? 1 : 0;
    const bool duasBandas = banda == QLatin1String("B") || banda == QLatin1String("AB");

    Etapa etapa;
    etapa.registro = m_registro;
    etapa.job = [nomeBanco, empresa, lote, idRegistro, dif, duasBandas](const QString &) {
        const std::unique_ptr<TFMXEcoTrace> cliente = clienteRastreabilidade(nomeBanco, empresa);
        auto q = consultaDoJob(nomeBanco, kEnviaClassificacaoAbate);
        auto envia = [&](int numeroBanda) {
            q->close();
            q->paramByName(QStringLiteral("id_lote_abate_1")).setAsInteger(lote);
            q->paramByName(QStringLiteral("id_lote_abate_2")).setAsInteger(lote);
            q->paramByName(QStringLiteral("id_registro_abate")).setAsInteger(idRegistro);
            q->paramByName(QStringLiteral("dif")).setAsInteger(dif);
            q->paramByName(QStringLiteral("banda")).setAsInteger(numeroBanda);
            q->open();
            cliente->setIdentificador(QStringLiteral("Lote %1 - Sequêncial %2 - Banda %3")
                                         .arg(q->fieldByName(QStringLiteral("nr_lote_abate")).asString(),
                                              q->fieldByName(QStringLiteral("nr_sequencial")).asString(),
                                              q->fieldByName(QStringLiteral("nr_banda")).asString()));
            cliente->EnviaClassificaoAbateEcotraceMETODO(q.get());
        };
        envia(1);
        if (duasBandas)
            envia(2);
        return QString();
    };
    enfileira(std::move(etapa));
}

void TServicosPadrao::EnviaPesoRastreabilidade(double idLoteAbate, double idRegistroAbate)
{
    chamadas << QStringLiteral("EnviaPesoRastreabilidade(%1,%2)").arg(idLoteAbate).arg(idRegistroAbate);
    Query *parametros = m_tela->dados->Q_ParametroCompraGado;
    if (parametros->fieldByName(QStringLiteral("MODO_CLASSIFICACAO_FINAL")).asFloat() != 2 || !m_tela->VerificaTerminalDIF())
        return;
    if (!m_registroAberto) {
        ++m_registro;
        m_registroAberto = true;
    }
    const QString nomeBanco = parametros->databaseName();
    const int empresa = m_tela->vCodigoEmpresa;
    const auto lote = static_cast<qint64>(idLoteAbate);
    const auto idRegistro = static_cast<qint64>(idRegistroAbate);

    Etapa etapa;
    etapa.registro = m_registro;
    etapa.job = [nomeBanco, empresa, lote, idRegistro](const QString &) {
        const std::unique_ptr<TFMXEcoTrace> cliente = clienteRastreabilidade(nomeBanco, empresa);
        auto q = consultaDoJob(nomeBanco, kEnviaPesoResgate);
        q->paramByName(QStringLiteral("id_registro_abate")).setAsInteger(idRegistro);
        q->paramByName(QStringLiteral("id_lote_abate")).setAsInteger(lote);
        q->open();
        q->first();
        cliente->setIdentificador(QStringLiteral("Lote %1 - Banda 1 e 2 - Sequência %2")
                                     .arg(q->fieldByName(QStringLiteral("NUMERO_LOTE")).asString(),
                                          q->fieldByName(QStringLiteral("SEQUENCIA")).asString()));
        cliente->AtualizaPesoResgateEcotraceMETODO(q.get());
        return QString();
    };
    enfileira(std::move(etapa));
}

void TServicosPadrao::ImprimeEtiquetaCarcaca(const QString &banda, double idCarcacaPesagem)
{
    chamadas << QStringLiteral("ImprimeEtiquetaCarcaca(%1,%2)").arg(banda).arg(idCarcacaPesagem);
    // The label request closes the registration's steps.
    if (!m_registroAberto)
        ++m_registro;
    m_registroAberto = false;
    if (idCarcacaPesagem <= 0 || !m_tela->EtiquetaImpressaNoDIF())
        return;

    Query *parametros = m_tela->dados->Q_ParametroCompraGado;
    TEtiqueta etq;
    etq.imprimeTesteira = true;
    etq.qtdEtiquetas = 1;
    etq.numeroCaixa = QStringLiteral("ISENTO");
    etq.idCarcacaPesagem = idCarcacaPesagem;
    etq.dataAbate = m_tela->DataAbate();
    etq.idLayoutImpressao = parametros->fieldByName(QStringLiteral("ID_LAYOUT_ETQ_ABATE")).asFloat();
    etq.portaImpressora = parametros->fieldByName(QStringLiteral("PORTA_IMPRESSAO_ETQ_ABATE")).asString();
    etq.banda = banda == QLatin1String("A") ? 1 : 2;

    // The run opens its own connection on its thread, from this session's parameters, set up as
    // every connection of the module (application role, national settings), working for the
    // station's company.
    Database *db = Database::find(kDataBase);
    const QString conninfo = db ? db->sessionConninfo() : QString();
    const int empresa = m_tela->vCodigoEmpresa;
    FabricaConexao fabrica = [conninfo, empresa] {
        auto conexao = Database::openWorker(conninfo, {});
        conexao->execute(QStringLiteral("CALL pkg_karvo.set_empresa(:e)"), {{QStringLiteral("e"), empresa}});
        return conexao;
    };

    Etapa etapa;
    etapa.registro = m_registro;
    etapa.local = [this, etq, fabrica] {
        // The run goes on by itself; its outcome only feeds the printer's state on the screen.
        std::shared_ptr<AndamentoEtiqueta> andamento = TGeraEtiquetaTesteira::CriarEtq(etq, false, fabrica);
        if (!andamento)
            return;
        auto *acompanha = new QTimer(this);
        acompanha->setInterval(200);
        connect(acompanha, &QTimer::timeout, this, [this, acompanha, andamento] {
            if (!andamento->processoTerminado)
                return;
            acompanha->deleteLater();
            m_tela->resultadoEtiqueta(andamento->end());
        });
        acompanha->start();
    };
    enfileira(std::move(etapa));
}

bool TServicosPadrao::ClassificacaoAutomatica()
{
    karvo::db::Query *parametros = m_tela->dados->Q_ParametroCompraGado;
    karvo::db::Query *registro = m_tela->dados->Q_RegistroAbate;
    const double modo = parametros->fieldByName(QStringLiteral("UTILIZA_CLASS_AUTO_CARCACA")).asFloat();
    // A lookup still waiting belongs to an older code.
    ++m_consulta;
    m_consultaPendente = false;
    if (modo == 1) {
        const QString &banda = m_tela->vBanda;
        if (registro->fieldByName(QStringLiteral("ID_CLASSIFICACAO_AUTO")).asFloat() != 0 &&
            (banda == QLatin1String("A") || banda == QLatin1String("AB")))
            m_tela->m_qualidade->selecionaValor(registro->fieldByName(QStringLiteral("ID_QUALIDADE")).value());
        if (registro->fieldByName(QStringLiteral("ID_CLASSIFICACAO_AUTO_B")).asFloat() != 0 && banda == QLatin1String("B"))
            m_tela->m_qualidade->selecionaValor(registro->fieldByName(QStringLiteral("ID_QUALIDADE_B")).value());
    } else if (modo == 2) {
        const QString sequencia = m_tela->edtEtiqueta->text().trimmed().left(4);
        const int banda = m_tela->vBanda == QLatin1String("A") ? 1 : 2;
        const QDate dia = m_tela->DataAbate().date();
        m_tela->vSequencia = sequencia;
        if (parametros->fieldByName(QStringLiteral("ID_API_CLASS_AUTO_CARCACA")).asFloat() == 0) {
            karvo::ui::Dialogs::current().error(
                titulo(), QStringLiteral("Atenção! Api Classificação Automatizada 2.0 não informada nos Parâmetros de "
                                         "Matéria-Prima - Aba Abate - Rastreabilidade - Ponto de Controle"));
            return true;
        }
        ConsultaQualidadeAutomatica(sequencia, banda, dia);
        return false; // the answer resumes the code's acceptance
    }
    return true;
}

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

    const QString nomeBanco = parametros->databaseName();
    const int empresa = m_tela->vCodigoEmpresa;
    const int idApi = static_cast<int>(parametros->fieldByName(QStringLiteral("ID_API_CLASS_AUTO_CARCACA")).asInteger());
    const QString nomeApi = parametros->fieldByName(QStringLiteral("DESC_API_CLASS_AUTO_CARCACA")).asString();
    const QString identificador = QStringLiteral("Data Abate %1 - Sequêncial %2 - Banda %3")
                                      .arg(QLocale().toString(dataAbate, QLocale::ShortFormat), sequencia)
                                      .arg(banda);
    const quint64 serial = m_consulta;
    const QString codigo = m_tela->CodBarra;
    m_consultaPendente = true;
    ++m_consultasEmCurso;

    auto *worker = TraceabilityWorker::start(
        Database::find(kDataBase),
        [nomeBanco, empresa, idApi, identificador, sequencia, banda, dataAbate](const QString &) {
            TFMXAutenticacao credenciais(nomeBanco, empresa, QStringLiteral("ECOTRACE"), idApi);
            bool ok = false;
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
                --m_consultasEmCurso;
                respostaQualidade(serial, codigo, ok, resposta, erro, idApi, nomeApi);
            });
}

void TServicosPadrao::falhaQualidade(const QString &texto)
{
    karvo::ui::Dialogs::current().error(titulo(), texto);
    m_tela->m_qualidade->limpa();
    m_tela->dados->Q_QualidadeCarcaca->close();
    emit consultaQualidadeConcluida(false);
}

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
    for (int row = 0; row < qualidades->recordCount(); ++row) {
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
    m_tela->m_qualidade->selecionaValor(qualidade);
    try {
        m_tela->continuaAceitacao();
    } catch (const std::exception &e) {
        karvo::ui::Dialogs::current().error(titulo(), karvo::ui::exceptionText(e));
    }
    emit consultaQualidadeConcluida(true);
}
