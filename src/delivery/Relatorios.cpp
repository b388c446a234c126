/*
 * Turns one owed report row into a call to the traceability service and an outcome the caller can
 * record. EnviaRelatorio tags the connection's call log with the row and picks the sender for its
 * kind. Each sender builds a client from the company's credentials, reads the report through the
 * connection the database name resolves to, hands the open query to the client, then translates
 * what the client remembers of its last send. A query without rows discards the report, and an
 * exception inside a sender comes back as a failed outcome.
 */
#include "delivery/Relatorios.h"

#include "integration/Integracao.h"
#include "integration/UFMXAutenticacao.h"
#include "integration/UMetodosECOTRACE.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <memory>

namespace karvo::delivery {

namespace {

using db::Query;
using integration::IntegrationError;
using integration::ResultadoEnvio;
using integration::TFMXAutenticacao;
using integration::TFMXEcoTrace;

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

// Reason given with a Discarded outcome by both senders. Discarded is kept apart from Failed
// because there is nothing to send again.
const QString kNadaAEnviar =
    QStringLiteral("Nada a enviar: a meia-carcaça não está mais classificada (a pesagem foi estornada).");

// Spaces around the number are accepted, so " 8080 " gives 8080, while an empty text or "80a"
// throws. The message quotes the text as configured, before trimming.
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
    // Runs inside the senders' try blocks, so a throw here or from the port conversion becomes
    // that report's failure text and no exchange is made.
    TFMXAutenticacao credenciais(nomeBanco, empresa, QStringLiteral("ECOTRACE"), 0);
    auto cliente = std::make_unique<TFMXEcoTrace>(credenciais.HOST(), portaInteira(credenciais.PORTA()));
    cliente->setCodigoEmpresaAutenticacao(empresa);
    cliente->setDataBaseNameLog(nomeBanco);
    return cliente;
}

// Prepares a query on the connection that answers to the name. The caller still has to bind every
// parameter and open it, and owns the result.
std::unique_ptr<Query> consultaDoJob(const QString &databaseName, const char *sql)
{
    auto q = std::make_unique<Query>();
    // A name that resolves to no connection throws, which makes the report Failed. An empty query
    // result, by contrast, makes it Discarded, so the two must not be mixed up.
    db::Database *conexao = integration::ScopedDatabaseName::resolve(databaseName);
    if (!conexao)
        throw IntegrationError(QStringLiteral("Banco de dados não conectado"));
    q->setDatabase(conexao);
    q->setSql(QString::fromUtf8(sql));
    return q;
}

// Reads the client's record of its last send, so it must be called after the send on that same
// client. For example, Falhou with 3 tentativas becomes Failed with attempts 3 and the client's
// motivo as the reason.
ReportOutcome desfechoDoCliente(const TFMXEcoTrace &cliente)
{
    const ResultadoEnvio &envio = cliente.ultimoEnvio();
    ReportOutcome out;
    out.attempts = envio.tentativas;
    out.answer = envio.resposta;
    out.reason = envio.motivo;
    switch (envio.desfecho) {
    case ResultadoEnvio::Desfecho::Entregue: out.kind = ReportOutcome::Kind::Delivered; break;
    // Kept apart from Failed because the service may already hold the report, which a plain
    // failure does not suggest.
    case ResultadoEnvio::Desfecho::SemResposta: out.kind = ReportOutcome::Kind::NoAnswer; break;
    case ResultadoEnvio::Desfecho::Falhou: out.kind = ReportOutcome::Kind::Failed; break;
    case ResultadoEnvio::Desfecho::NaoEnviado:
        out.kind = ReportOutcome::Kind::Failed;
        // A send that never started may carry no motivo; the fallback keeps the recorded failure
        // from having a blank reason.
        if (out.reason.isEmpty())
            out.reason = QStringLiteral("O relatório não foi enviado.");
        break;
    }
    return out;
}

// While a report row is sent, the call log's rows written on the job's connection name it
// (pkg_integracao_log.inserir_log_ecotrace), so that a half's history shows each call made for it.
class ChamadasDoRelatorio
{
public:
    // Scope guard: the constructor sets the mark and the destructor clears it, so it has to live
    // for the whole send.
    ChamadasDoRelatorio(const QString &databaseName, qint64 id) : m_db(integration::ScopedDatabaseName::resolve(databaseName))
    {
        marca(QString::number(id));
    }
    ~ChamadasDoRelatorio() { marca(QString()); }
    // A copy would clear the mark when it died, while the original was still covering a send.
    ChamadasDoRelatorio(const ChamadasDoRelatorio &) = delete;
    ChamadasDoRelatorio &operator=(const ChamadasDoRelatorio &) = delete;

private:
    void marca(const QString &valor)
    {
        // Without a connection there is nothing to mark. The missing connection is reported by
        // consultaDoJob, not here.
        if (!m_db)
            return;
        // Nothing may escape from here: the destructor calls this too, and an exception leaving a
        // destructor ends the process. In the constructor it would bypass the senders' try blocks,
        // since EnviaRelatorio creates the guard outside them.
        try {
            // The last argument, false, makes the setting outlast the current transaction. That is
            // why the destructor has to reset it: otherwise later calls logged on this connection
            // would be linked to this row.
            m_db->execute(QStringLiteral("SELECT set_config('pkg_integracao_log.v_id_pesagem_dif_entrega', :id, false)"),
                          {{QStringLiteral("id"), valor}});
        } catch (const std::exception &e) {
            // The report goes anyway; only the link of its calls is missing.
            qWarning("call log link not set: %s", e.what());
        }
    }
    // Borrowed, not owned; the connection must outlive the guard.
    db::Database *m_db;
};

// Keeps attempts at 0 and carries the exception's text as the reason.
ReportOutcome falha(const std::exception &e)
{
    ReportOutcome out;
    out.kind = ReportOutcome::Kind::Failed;
    out.reason = integration::errorText(e);
    return out;
}

} // namespace

// Sends the classification of one band. The query yields at most the row of the requested band,
// and that row also supplies the identifier given to the client.
ReportOutcome EnviaClassificacaoRastreabilidade(const QString &databaseName, int empresa, qint64 idLoteAbate,
                                                qint64 idRegistroAbate, bool terminalDif, int banda)
{
    try {
        const std::unique_ptr<TFMXEcoTrace> cliente = clienteRastreabilidade(databaseName, empresa);
        // The inner select covers the whole lot's classified records and the outer one picks the
        // record. The last sequence number depends on this: with a lowest sequence of 101 and 40
        // head it is 101 + 40 - 1 = 140. Filtering by record inside would start the count from the
        // record's own sequence.
        auto q = consultaDoJob(databaseName, kEnviaClassificacaoAbate);
        // The lot is bound twice because the query uses two names for it, one in the head count
        // and one in the record filter.
        q->paramByName(QStringLiteral("id_lote_abate_1")).setAsInteger(idLoteAbate);
        q->paramByName(QStringLiteral("id_lote_abate_2")).setAsInteger(idLoteAbate);
        q->paramByName(QStringLiteral("id_registro_abate")).setAsInteger(idRegistroAbate);
        // With 1 the query reports in_dif 'S' and a peso of -1 for either band; with 0 it reports
        // 'N' and the band's own weight.
        q->paramByName(QStringLiteral("dif")).setAsInteger(terminalDif ? 1 : 0);
        // The band picks the row and also the market destination: band 2 uses
        // procedencia_classfinal_b and falls back to procedencia_classfinal when that is null.
        q->paramByName(QStringLiteral("banda")).setAsInteger(banda);
        q->open();
        if (q->isEmpty())
            return ReportOutcome{ReportOutcome::Kind::Discarded, 0, {}, kNadaAEnviar};
        cliente->setIdentificador(QStringLiteral("Lote %1 - Sequêncial %2 - Banda %3")
                                      .arg(q->fieldByName(QStringLiteral("nr_lote_abate")).asString(),
                                           q->fieldByName(QStringLiteral("nr_sequencial")).asString(),
                                           q->fieldByName(QStringLiteral("nr_banda")).asString()));
        // The client gets a plain pointer; the query stays owned here and open until the function
        // returns.
        cliente->EnviaClassificaoAbateEcotraceMETODO(q.get());
        return desfechoDoCliente(*cliente);
    } catch (const std::exception &e) {
        return falha(e);
    }
}

// Sends both weights in one call, so unlike the classification it takes no band. The query gives
// one row per band, ordered 1 then 2.
ReportOutcome EnviaPesoRastreabilidade(const QString &databaseName, int empresa, qint64 idLoteAbate,
                                       qint64 idRegistroAbate)
{
    try {
        const std::unique_ptr<TFMXEcoTrace> cliente = clienteRastreabilidade(databaseName, empresa);
        auto q = consultaDoJob(databaseName, kEnviaPesoResgate);
        q->paramByName(QStringLiteral("id_registro_abate")).setAsInteger(idRegistroAbate);
        // One binding serves both places where this query names the lot.
        q->paramByName(QStringLiteral("id_lote_abate")).setAsInteger(idLoteAbate);
        q->open();
        if (q->isEmpty())
            return ReportOutcome{ReportOutcome::Kind::Discarded, 0, {}, kNadaAEnviar};
        // Lot number and sequence are the same on both band rows, so the first row is enough for
        // the identifier.
        q->first();
        cliente->setIdentificador(QStringLiteral("Lote %1 - Banda 1 e 2 - Sequência %2")
                                      .arg(q->fieldByName(QStringLiteral("NUMERO_LOTE")).asString(),
                                           q->fieldByName(QStringLiteral("SEQUENCIA")).asString()));
        cliente->AtualizaPesoResgateEcotraceMETODO(q.get());
        return desfechoDoCliente(*cliente);
    } catch (const std::exception &e) {
        return falha(e);
    }
}

ReportOutcome EnviaRelatorio(const WorkItem &row, const QString &databaseName)
{
    // The row carries its ids as double while the queries bind integers; the conversion drops any
    // fraction.
    const auto lote = qint64(row.idLoteAbate);
    const auto registro = qint64(row.idRegistroAbate);
    // Must stay a named local. An unnamed temporary would be destroyed at the semicolon and clear
    // the mark before the send; this one is destroyed after the return value has been built.
    const ChamadasDoRelatorio chamadas(databaseName, row.id);
    switch (row.kind) {
    case Kind::Classification:
        return EnviaClassificacaoRastreabilidade(databaseName, row.codigoEmpresa, lote, registro, row.difTerminal,
                                                 row.serviceBand);
    case Kind::Weights:
        return EnviaPesoRastreabilidade(databaseName, row.codigoEmpresa, lote, registro);
    // Labels are printed, not sent, so a label row falls through to the failed outcome below
    // without contacting the service.
    case Kind::Label:
        break;
    }
    return ReportOutcome{ReportOutcome::Kind::Failed, 0, {}, QStringLiteral("Não é um relatório.")};
}

} // namespace karvo::delivery
