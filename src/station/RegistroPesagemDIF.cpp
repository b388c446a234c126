/*
 * Records the weighing of one carcass half leaving the DIF, in a single database transaction.
 * RegistraPesagemDIF checks the request, locks and rereads the slaughter record, then writes the
 * DIF exit, the carcass weighing row, the slaughter record, the occurrences and the work to be
 * delivered afterwards, and commits. The steps pass ids, server time and user to each other
 * through members, so their order matters. An exception in any step ends in one handler that rolls
 * back and describes the failure in the result; restauraAposFalha then brings the shared queries
 * back to a usable state.
 */
#include "station/RegistroPesagemDIF.h"

#include "station/CodigoLido.h"
#include "station/FalhaBanco.h"
#include "station/PesagemDIFDados.h"

#include "common/RotinasBanco.h"
#include "delivery/PendingWork.h"
#include "platform/db/Batch.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <stdexcept>

using karvo::db::Database;
using karvo::db::Query;

namespace {

// A registration failure the operator reads as it stands.
class FalhaRegistro : public std::runtime_error
{
public:
    // Thrown from any depth of the registration, it reaches the same handler as a database error
    // and so undoes what was already written.
    explicit FalhaRegistro(const QString &texto) : std::runtime_error(texto.toStdString()) {}
};

Database &conexao()
{
    // Throws instead of returning null, so callers can use the reference at once; inside
    // RegistraPesagemDIF the exception becomes the failure text.
    Database *db = Database::find(kDataBase);
    if (!db)
        throw karvo::db::DatabaseError(QStringLiteral("Unknown database: Data_Base"));
    return *db;
}

void aplica(Query *q)
{
    // A row still being edited has to be posted first, or its changes would not be among the
    // updates sent. The transaction stays open: only RegistraPesagemDIF commits it, so a later
    // failure still undoes these rows.
    if (q->state() == Query::State::Edit || q->state() == Query::State::Insert)
        q->post();
    q->applyUpdates();
    q->commitUpdates();
}

QString bandaGravada(const QString &banda)
{
    // Only an exact "B" selects half B; an empty or lower-case value counts as A. The result
    // decides which set of columns the writing steps fill.
    return banda == QLatin1String("B") ? QStringLiteral("B") : QStringLiteral("A");
}

} // namespace

TRegistroPesagemDIF::TRegistroPesagemDIF(TPesagemDIFDados &dados) : m_dados(dados)
{
}

// Gives a weighing row just appended by gravaPesagem its id, the data copied from the slaughter
// record and its starting values. It must run before the weights are set, because it zeroes them.
void TRegistroPesagemDIF::Q_GravaPesagemAfterInsert(const TDadosRegistro &pedido)
{
    Query *g = m_dados.Q_GravaPesagem;
    Query *r = m_dados.Q_RegistroAbate;
    // leSobTrava reserves an id only if the record named no weighing row when the code was read.
    // If it named one that was then not found, nothing is reserved and the number is fetched here.
    m_idCarcacaPesagem =
        m_idNovaCarcaca != 0 ? m_idNovaCarcaca : ProximoSequencial(QStringLiteral("KARVO_PEC.SQ_CARCACA_PESAGEM"));
    g->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).setAsFloat(m_idCarcacaPesagem);
    g->fieldByName(QStringLiteral("ID_LOTE_ABATE")).setValue(r->fieldByName(QStringLiteral("ID_LOTE_ABATE")).value());
    g->fieldByName(QStringLiteral("ID_ESPECIE_GADO")).setValue(r->fieldByName(QStringLiteral("ID_ESPECIE_GADO")).value());
    g->fieldByName(QStringLiteral("ID_IDADE")).setValue(r->fieldByName(QStringLiteral("ID_IDADE")).value());
    // With PESO1 and PESO2 at zero, gravaPesagem reads a previous total of 0 for a new carcass.
    // Some of the names have accents, hence the UTF-8 decoding.
    for (const char *campo : {"IMPRESSO", "Número Carcaça1", "Número Carcaça2", "Peso", "PESO1", "PESO2", "SEQUENCIA1",
                              "SEQUENCIA2"})
        g->fieldByName(QString::fromUtf8(campo)).setAsFloat(0);
    g->fieldByName(QStringLiteral("NOME_TERMINAL")).setAsString(pedido.estacao);
    g->fieldByName(QStringLiteral("TARA")).setAsFloat(pedido.tara);
    g->fieldByName(QStringLiteral("ID_TIPIFICACAO_CARCACA")).setValue(pedido.tipificacao);
    g->fieldByName(QStringLiteral("LOCAL_PESAGEM_DIF")).setAsString(QStringLiteral("D"));
}

// Does not throw for a refusal or a database error: both come back in resultado.falha with
// registrada false, unless the commit had already succeeded. The acompanha calls mark the progress
// between steps, and all of them happen before the commit.
TResultadoRegistro TRegistroPesagemDIF::RegistraPesagemDIF(const TDadosRegistro &pedido,
                                                           TAcompanhaRegistro &acompanha)
{
    m_leituraPausada = false;
    Query *r = m_dados.Q_RegistroAbate;
    TResultadoRegistro resultado;
    resultado.peso = pedido.peso;
    resultado.banda = pedido.banda;
    try {
        Database &db = conexao();
        // A transaction already open is joined, so a failure here rolls back whatever it held
        // before as well.
        if (!db.inTransaction())
            db.startTransaction();
        if (pedido.etiqueta.trimmed().isEmpty())
            throw FalhaRegistro(QStringLiteral("Informe a Etiqueta."));
        // A code whose acceptance has not ended (its automatic quality still being looked up)
        // or has failed would be recorded with what the previous code left on the screen.
        if (pedido.consultaQualidadePendente)
            throw FalhaRegistro(QStringLiteral("Aguarde a Qualidade Automática da etiqueta antes de confirmar a pesagem."));
        if (!pedido.codigoAceito)
            throw FalhaRegistro(QStringLiteral("Etiqueta não aceita. Por favor leia a etiqueta novamente."));
        if (pedido.terminalDIF == 0)
            throw FalhaRegistro(QStringLiteral("É Necessário informar o terminal do DIF nos parâmetros de produção."));
        // Without a current carcass there is nothing to record: the code must be read again.
        if (!r->isActive() || r->isEmpty())
            throw FalhaRegistro(QStringLiteral("Informe a Etiqueta."));

        const double idRegistro = r->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).asFloat();
        resultado.idRegistroAbate = idRegistro;
        const QString banda = bandaGravada(pedido.banda);

        // A DIF exit is recorded with its destination and reason, or not at all.
        if (pedido.destino.isNull())
            throw FalhaRegistro(QStringLiteral("Informe o Destino."));
        if (pedido.motivo.isNull())
            throw FalhaRegistro(QStringLiteral("Informe o Motivo de entrada no DIF."));

        // From here the record is locked. The refusal test below must come after this call, so
        // that it sees a half another station has just recorded and not what was on the screen.
        leSobTrava(pedido, idRegistro, resultado);
        const QString recusa = RecusaPorClassificacao(*r, banda);
        if (!recusa.isEmpty())
            throw FalhaRegistro(recusa);

        gravaSaidaDIF(pedido, idRegistro, banda);
        acompanha.saidaGravada();
        // Must precede gravaRegistroAbate and gravaPendencias: it settles m_idCarcacaPesagem,
        // which both of them store.
        gravaPesagem(pedido, banda, acompanha);
        resultado.idCarcacaPesagem = m_idCarcacaPesagem;
        acompanha.pesagemGravada();
        gravaRegistroAbate(pedido, banda);
        ligaOcorrencias(idRegistro, pedido.banda);
        resultado.idLoteAbate = r->fieldByName(QStringLiteral("ID_LOTE_ABATE")).asFloat();
        // Needs the record and lot ids and the traceability flag, all put into resultado by the
        // lines and steps above. It belongs before the commit, so that the work and the weighing
        // are saved together or not at all.
        resultado.idPesagemDIF = gravaPendencias(pedido, banda, resultado);

        m_leituraPausada = true;
        acompanha.antesDoCommit();
        db.commit();
        // Set only once commit() has returned, so true means the weighing is in the database even
        // if a later line throws.
        resultado.registrada = true;
        // ligaOcorrencias sent these changes without confirming them; that waits until the
        // transaction has been committed.
        m_dados.Q_OcorrenciaGrid->commitUpdates();
    } catch (const std::exception &e) {
        Database *db = Database::find(kDataBase);
        // After a lost connection there is nothing to roll back through, and trying could throw
        // out of this handler.
        if (db && db->isConnected() && db->inTransaction())
            db->rollback();
        const auto *erroBanco = dynamic_cast<const karvo::db::DatabaseError *>(&e);
        // Only a database error can carry this mark; a refusal such as a missing destination
        // leaves both connection flags false.
        resultado.conexaoPerdida = erroBanco && erroBanco->connectionLost();
        // The commit may or may not have reached the server.
        resultado.incerta = resultado.conexaoPerdida;
        resultado.falha = TextoFalhaBanco(e);
        // The record may be closed if the locked reread failed, and its field cannot be read then,
        // so 0 stands for no known record.
        resultado.idRegistroAbate =
            r->isActive() && !r->isEmpty() ? r->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).asFloat() : 0;
    }
    resultado.leituraPausada = m_leituraPausada;
    return resultado;
}

// Another workstation may have weighed this half since the code was read: the slaughter
// record is locked for this transaction and judged by what it holds now. Everything the
// registration reads goes in one request, each statement after the one before it has
// finished (so the record is read again only once it is locked, and the lot's count only
// once the lot is): the lock (with the transaction's time, the login and whether the
// traceability service is configured), the record, its DIF row, its carcass weighing row, the
// new ids the rows the code found missing will take, and the lot's lock.
void TRegistroPesagemDIF::leSobTrava(const TDadosRegistro &pedido, double idRegistro, TResultadoRegistro &resultado)
{
    Query *r = m_dados.Q_RegistroAbate;
    Query *dif = m_dados.Q_RegistroAbateDIF;
    Query *g = m_dados.Q_GravaPesagem;
    // These three values are taken before the request reopens the record. idCarcacaLida is
    // compared afterwards with the locked value to find out whether another station got there in
    // between.
    const double idCarcacaLida = r->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat();
    const double idLote = r->fieldByName(QStringLiteral("ID_LOTE_ABATE")).asFloat();
    const bool semDIF = r->fieldByName(QStringLiteral("TIPO_MOVIMENTO")).asString() == QLatin1String("N");

    karvo::db::Batch lote(conexao());
    Query trava(nullptr);
    trava.setDatabaseName(kDataBase);
    // FOR UPDATE makes a second station wait here until the first one commits or rolls back. Time
    // and user come from the server, so the dates do not depend on the workstation's clock.
    trava.setSql(QStringLiteral("SELECT ID_REGISTRO_ABATE, karvo.agora() AGORA, session_user USUARIO,"
                                " CASE WHEN EXISTS (select id_integracao_api from karvo_mat.integracao_api"
                                " where nome = 'ECOTRACE') THEN 1 ELSE 0 END RASTREABILIDADE"
                                " FROM KARVO_PEC.REGISTRO_ABATE"
                                " WHERE ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE FOR UPDATE"));
    trava.paramByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(idRegistro);
    lote.add(trava);
    lote.add(*r); // the same lookup, now under the lock
    m_dados.SelecionaSaidasDIF(pedido.dataAbate, idRegistro);
    lote.add(*dif);
    g->close();
    g->paramByName(QStringLiteral("ID_CARCACA_PESAGEM")).setAsFloat(idCarcacaLida);
    lote.add(*g);
    // Declared outside the conditions below because their results are read after run(); one that
    // was not requested simply stays closed.
    Query sequenciaDIF(nullptr), sequenciaCarcaca(nullptr);
    const auto pedeSequencia = [&lote](Query &q, const char *sequencia) {
        q.setDatabaseName(kDataBase);
        // PostgreSQL does not take back a nextval on rollback, so a refused registration leaves a
        // gap in the numbering.
        q.setSql(QStringLiteral("SELECT nextval(CAST(:sequencia AS text)::regclass) SEQUENCIAL"));
        q.paramByName(QStringLiteral("sequencia")).setAsString(QString::fromLatin1(sequencia));
        lote.add(q);
    };
    if (semDIF)
        pedeSequencia(sequenciaDIF, "KARVO_PEC.SQ_REGISTRO_ABATE_DIF");
    if (idCarcacaLida == 0)
        pedeSequencia(sequenciaCarcaca, "KARVO_PEC.SQ_CARCACA_PESAGEM");
    // Stations weighing halves of one lot at the same time number them one after the other:
    // the lot's row stays locked from the count to the commit.
    Query travaLote(nullptr);
    travaLote.setDatabaseName(kDataBase);
    // FOR NO KEY UPDATE conflicts with itself, which makes the stations queue, yet does not block
    // the foreign key checks of other rows that refer to this lot.
    travaLote.setSql(QStringLiteral("SELECT ID_LOTE_ABATE FROM KARVO_PEC.LOTE_ABATE"
                                    " WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE FOR NO KEY UPDATE"));
    travaLote.paramByName(QStringLiteral("ID_LOTE_ABATE")).setAsFloat(idLote);
    lote.add(travaLote);
    // A failed request leaves the record closed: it is read again after the rollback.
    m_registroRelido = true;
    lote.run();
    m_registroRelido = false;

    if (!trava.isEmpty()) {
        m_agora = trava.fieldByName(QStringLiteral("AGORA")).asDateTime();
        m_usuario = trava.fieldByName(QStringLiteral("USUARIO")).asString();
        resultado.rastreabilidade = trava.fieldByName(QStringLiteral("RASTREABILIDADE")).asFloat() != 0;
    }
    // A sequence that was not requested gives 0, which the writing steps take as "no id reserved".
    // This also replaces any id left from an earlier registration.
    const auto valor = [](Query &q) { return q.isActive() ? q.fieldByName(QStringLiteral("SEQUENCIAL")).asFloat() : 0.0; };
    m_idNovoDIF = valor(sequenciaDIF);
    m_idNovaCarcaca = valor(sequenciaCarcaca);
    // The reread leaves the cursor wherever the new result starts, so the record is looked for
    // again; if it is no longer there, the registration is refused.
    if (!r->locate(QStringLiteral("ID_REGISTRO_ABATE"), idRegistro))
        throw FalhaRegistro(QStringLiteral("Informe a Etiqueta."));
    // Another station created the carcass weighing row since the code was read.
    const double idCarcaca = r->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat();
    // The weighing row was requested by the id known before the lock. Say that was 0 and another
    // station has since created row 812: the query is opened again for 812, gravaPesagem finds it
    // and edits it, and the id reserved for a new row goes unused. Without this, the carcass would
    // get a second row.
    if (idCarcaca != idCarcacaLida) {
        g->close();
        g->paramByName(QStringLiteral("ID_CARCACA_PESAGEM")).setAsFloat(idCarcaca);
        g->open();
    }
}

// The half's exit from the DIF.
void TRegistroPesagemDIF::gravaSaidaDIF(const TDadosRegistro &pedido, double idRegistro, const QString &banda)
{
    Query *r = m_dados.Q_RegistroAbate;
    Query *dif = m_dados.Q_RegistroAbateDIF;
    // A record has its exit row edited if it has one; otherwise a new row is appended, with its
    // entry weights left null.
    if (dif->locate(QStringLiteral("ID_REGISTRO_ABATE"), idRegistro)) {
        dif->edit();
    } else {
        dif->append();
        dif->fieldByName(QStringLiteral("ID_REGISTRO_ABATE_DIF"))
            .setAsFloat(m_idNovoDIF != 0 ? m_idNovoDIF : ProximoSequencial(QStringLiteral("KARVO_PEC.SQ_REGISTRO_ABATE_DIF")));
        dif->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(idRegistro);
        dif->fieldByName(QStringLiteral("PESO_BANDA1_ENTRADA")).clear();
        dif->fieldByName(QStringLiteral("PESO_BANDA2_ENTRADA")).clear();
    }
    const double peso = pedido.peso;
    dif->fieldByName(QStringLiteral("ID_TIPIFICACAO")).setValue(pedido.destino);
    dif->fieldByName(QStringLiteral("ID_MOTIVO_ENTRADA_DIF")).setValue(pedido.motivo);
    dif->fieldByName(QStringLiteral("MUTILACAO")).setAsFloat(0);
    dif->fieldByName(QStringLiteral("CONTUSAO")).setAsFloat(0);
    for (const char *campo : {"ID_GRAU_MUTILACAO", "ID_QUARTO_MUTILACAO", "ID_GRAU_CONTUSAO", "ID_QUARTO_CONTUSAO"})
        dif->fieldByName(QString::fromLatin1(campo)).clear();
    dif->fieldByName(QStringLiteral("PESO_BANDA1_SAIDA")).setValue(banda == QLatin1String("A") ? QVariant(peso) : QVariant());
    dif->fieldByName(QStringLiteral("PESO_BANDA2_SAIDA")).setValue(banda == QLatin1String("B") ? QVariant(peso) : QVariant());
    dif->fieldByName(QStringLiteral("SEQUENCIA_ABATE")).setValue(r->fieldByName(QStringLiteral("SEQUENCIA_ABATE")).value());
    dif->fieldByName(QStringLiteral("NUMERO_LOTE")).setValue(r->fieldByName(QStringLiteral("NUMERO_LOTE")).value());
    dif->fieldByName(QStringLiteral("DESCRICAO_MOTIVO_ENTRADA_DIF")).setAsString(pedido.descricaoMotivo);
    dif->fieldByName(QStringLiteral("DESCRICAO_DESTINO")).setAsString(pedido.descricaoDestino);
    dif->fieldByName(QStringLiteral("PESO_SAIDA")).setAsFloat(peso);
    // Sent before the weighing row is handled; if gravaPesagem then refuses the weight, the
    // rollback removes this exit too.
    aplica(dif);
}

// The carcass weighing row: the record's, or a new one.
void TRegistroPesagemDIF::gravaPesagem(const TDadosRegistro &pedido, const QString &banda, TAcompanhaRegistro &acompanha)
{
    Query *r = m_dados.Q_RegistroAbate;
    Query *g = m_dados.Q_GravaPesagem;
    const double peso = pedido.peso;
    const double pesagemSemPeso = pedido.pesagemSemPeso;
    // Empty means the carcass has no weighing row yet and this is its first half; otherwise the
    // other half's row is completed.
    if (g->isEmpty()) {
        g->append();
        Q_GravaPesagemAfterInsert(pedido);
    } else {
        g->edit();
    }
    const auto fatorAntigo = [g](const char *campo) { return g->fieldByName(QString::fromUtf8(campo)).asFloat(); };
    // Read before this half's column is overwritten, or the new weight would be counted twice.
    // With half A stored at 120.5 and half B now at 118.0, the previous total is 120.5 and the new
    // one 238.5.
    const double totalAnterior = fatorAntigo("PESO1") + fatorAntigo("PESO2");

    const double totalPeso = peso + totalAnterior;
    Query *parametro = m_dados.Q_Parametro;
    const double perc = parametro->fieldByName(QStringLiteral("perc_desconto_acerto_preco")).asFloat();
    const bool descontoPadrao = parametro->fieldByName(QStringLiteral("utiliza_desconto_default_preco")).asFloat() == 1;
    // The discount only shifts the weight used to look up the class; the stored total stays whole.
    // At 2 percent, 238.5 kg gives a discount of 4.77, and the class is looked up for 233.73.
    const double desconto = (descontoPadrao && perc > 0 && pesagemSemPeso == 0) ? totalPeso * perc / 100.0 : 0.0;
    Query *total = m_dados.Q_TotalCarcaca;
    // Opened now because the lot's lock is already held: the count includes halves other stations
    // have committed and cannot change before this commit.
    total->close();
    total->paramByName(QStringLiteral("id_lote_abate")).setAsFloat(r->fieldByName(QStringLiteral("ID_LOTE_ABATE")).asFloat());
    total->paramByName(QStringLiteral("PESO_TOTAL")).setAsFloat(totalPeso - desconto);
    total->paramByName(QStringLiteral("ID_ESPECIE_GADO")).setAsFloat(r->fieldByName(QStringLiteral("ID_ESPECIE_GADO")).asFloat());
    total->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(pedido.codigoEmpresa);
    total->open();
    const double n = total->fieldByName(QStringLiteral("QTDE")).asFloat();
    if (banda == QLatin1String("A")) {
        g->fieldByName(QStringLiteral("Peso")).setAsFloat(peso);
        g->fieldByName(QStringLiteral("PESO1")).setAsFloat(peso);
        g->fieldByName(QStringLiteral("SEQUENCIA1")).setAsInteger(pedido.fator);
        g->fieldByName(QStringLiteral("ID_QUALIDADE_CARCACA")).setValue(pedido.qualidade);
        g->fieldByName(QStringLiteral("ID_TIPIFICACAO_GADO")).setValue(pedido.destino);
        g->fieldByName(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).setValue(pedido.endereco);
        // The half takes the next number after those counted: a count of 41 gives 42. Half B gets
        // its number the same way, in its own column.
        g->fieldByName(QStringLiteral("Número Carcaça1")).setAsFloat(n + 1);
    } else {
        g->fieldByName(QStringLiteral("PESO2")).setAsFloat(peso);
        g->fieldByName(QStringLiteral("SEQUENCIA2")).setAsInteger(pedido.fator);
        g->fieldByName(QStringLiteral("ID_QUALIDADE_CARCACA_B")).setValue(pedido.qualidade);
        g->fieldByName(QStringLiteral("ID_TIPIFICACAO_GADO_B")).setValue(pedido.destino);
        g->fieldByName(QStringLiteral("ID_ENDERECO_ALMOXARIFADO_B")).setValue(pedido.endereco);
        g->fieldByName(QStringLiteral("Número Carcaça2")).setAsFloat(n + 1);
    }
    // Set ahead of the checks below, so a refusal for a missing class or for too little weight
    // also reports the reading as paused.
    m_leituraPausada = true;
    // Read back from the row because it may be new or already there; only for a new one has
    // Q_GravaPesagemAfterInsert set the member.
    m_idCarcacaPesagem = g->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat();
    g->fieldByName(QStringLiteral("Total")).setAsFloat(totalPeso);

    // The weight class (read with the count). A destination recorded without weight is classed
    // as a total of 0 (looked up as 0.1), whatever its flag's value.
    if (totalPeso > 0 || pesagemSemPeso != 0) {
        if (total->fieldByName(QStringLiteral("tem_classificacao")).asFloat() == 0)
            throw FalhaRegistro(QStringLiteral("Classificação Pesagem não cadastrada para a empresa selecionada."));
        g->fieldByName(QStringLiteral("ID_CLASSIFICACAO_PESAGEM"))
            .setValue(total->fieldByName(QStringLiteral("ID_CLASSIFICACAO_PESAGEM")).value());
        g->fieldByName(QStringLiteral("PERCENTUAL_DESCONTO_PESO")).setAsFloat(perc);
    }

    // The minimum itself is refused: with 50 as the limit, 50 fails and 50.1 passes. A weight of 0
    // skips the test, which lets an exit without weight through.
    if (peso > 0 && peso <= pedido.pesoMinimo) {
        // Called before the throw, since afterwards this refusal reaches the caller only as a
        // failure text like the others.
        acompanha.pesoMinimoRecusado();
        throw FalhaRegistro(QStringLiteral("Peso miníno inválido para está espécie!"));
    }
    aplica(g);
}

// The slaughter record.
void TRegistroPesagemDIF::gravaRegistroAbate(const TDadosRegistro &pedido, const QString &banda)
{
    Query *r = m_dados.Q_RegistroAbate;
    // The record is the one locked and located by leSobTrava. Apart from the carcass type, the
    // fields common to both halves are written further down, after those of the half.
    r->edit();
    r->fieldByName(QStringLiteral("ID_TIPIFICACAO_CARCACA")).setValue(pedido.tipificacao);
    if (banda == QLatin1String("A")) {
        r->fieldByName(QStringLiteral("CLASSIFICADO")).setAsFloat(1);
        r->fieldByName(QStringLiteral("CLASSIFICADO_DIF")).setAsFloat(1);
        // m_agora was read along with the lock, so classification and weighing carry exactly the
        // same time.
        r->fieldByName(QStringLiteral("DATA_CLASSIFICACAO")).setAsDateTime(m_agora);
        r->fieldByName(QStringLiteral("DATA_PESAGEM_BANDA_A")).setAsDateTime(m_agora);
        r->fieldByName(QStringLiteral("USUARIO_CLASSIFICACAO")).setAsString(m_usuario);
        r->fieldByName(QStringLiteral("ID_TIPIFICACAO")).setValue(pedido.destino);
        r->fieldByName(QStringLiteral("ID_QUALIDADE")).setValue(pedido.qualidade);
        r->fieldByName(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).setValue(pedido.endereco);
    } else {
        r->fieldByName(QStringLiteral("CLASSIFICADO_BANDA_B")).setAsFloat(1);
        r->fieldByName(QStringLiteral("CLASSIFICADO_DIF_BANDA_B")).setAsFloat(1);
        r->fieldByName(QStringLiteral("DATA_CLASS_BANDA_B")).setAsDateTime(m_agora);
        r->fieldByName(QStringLiteral("DATA_PESAGEM_BANDA_B")).setAsDateTime(m_agora);
        r->fieldByName(QStringLiteral("USUARIO_CLASS_BANDA_B")).setAsString(m_usuario);
        r->fieldByName(QStringLiteral("ID_TIPIFICACAO_B")).setValue(pedido.destino);
        r->fieldByName(QStringLiteral("ID_QUALIDADE_B")).setValue(pedido.qualidade);
        r->fieldByName(QStringLiteral("ID_ENDERECO_ALMOXARIFADO_B")).setValue(pedido.endereco);
    }
    // The workstation that weighed this half (the weighing row names only the one that
    // created it): a station reverses only its own halves.
    r->fieldByName(banda == QLatin1String("A") ? QStringLiteral("NOME_TERMINAL_BANDA_A") : QStringLiteral("NOME_TERMINAL_BANDA_B"))
        .setAsString(pedido.estacao);
    r->fieldByName(QStringLiteral("ULTIMO_PONTO_ATUALIZADO")).setAsString(QStringLiteral("DIF"));
    r->fieldByName(QStringLiteral("ULTIMA_BANDA_CLASSIFICADA")).setAsString(pedido.banda);
    // The record points at the row that holds its weights.
    r->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).setAsFloat(m_idCarcacaPesagem);
    // The update object is chosen by half and has to be set before aplica, which sends the row
    // through it.
    r->setUpdateObject(&m_dados.updRegistroAbateDaBanda(banda));
    aplica(r);
}

// Pending occurrences belong to the half just weighed.
void TRegistroPesagemDIF::ligaOcorrencias(double idRegistro, const QString &banda)
{
    // Rows that already carry a record id are left alone; only those with null or 0 are tied to
    // this record and half. The updates are sent inside the transaction, and RegistraPesagemDIF
    // confirms them after its commit.
    Query *oc = m_dados.Q_OcorrenciaGrid;
    for (oc->first(); !oc->eof(); oc->next()) {
        const auto id = oc->fieldByName(QStringLiteral("ID_REGISTRO_ABATE"));
        if (id.isNull() || id.asFloat() == 0) {
            oc->edit();
            oc->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(idRegistro);
            oc->fieldByName(QStringLiteral("BANDA")).setAsString(banda);
            oc->post();
        }
    }
    oc->applyUpdates();
}

// For use after a failed registration, when the rollback is done: drops unsaved edits and reads
// the record and its DIF rows again, so that the screen's queries no longer hold values that were
// never committed.
void TRegistroPesagemDIF::restauraAposFalha()
{
    Query *r = m_dados.Q_RegistroAbate;
    // gravaRegistroAbate may have failed between edit() and the post, and the half-filled row must
    // be dropped before the query is opened again.
    if (r->state() == Query::State::Edit)
        r->cancel();
    m_dados.Q_GravaPesagem->close();
    try {
        // The flag is still set if the locked reread threw, and then the record is opened although
        // it is inactive. A record closed for another reason stays closed.
        if (r->isActive() || m_registroRelido)
            r->open();
        // Not reached if open() throws, so a later call tries the reread again.
        m_registroRelido = false;
        m_dados.Q_RegistroAbateDIF->close();
        m_dados.Q_RegistroAbateDIF->open();
    } catch (const std::exception &) {
        // the connection itself may be gone; the failure was told
    }
}

// What must follow the commit is written with it: delivered from there, it is not lost if the
// process dies after the commit.
qint64 TRegistroPesagemDIF::gravaPendencias(const TDadosRegistro &pedido, const QString &banda,
                                            const TResultadoRegistro &resultado)
{
    // In this method r is the delivery entry, not the slaughter record's query as in the other
    // steps.
    karvo::delivery::Registration r;
    r.idRegistroAbate = resultado.idRegistroAbate;
    r.idLoteAbate = resultado.idLoteAbate;
    r.idCarcacaPesagem = m_idCarcacaPesagem;
    r.banda = banda;
    r.peso = pedido.peso;
    r.dataAbate = pedido.dataAbate;
    r.codigoEmpresa = pedido.codigoEmpresa;
    r.workstation = pedido.estacao;
    r.difTerminal = pedido.relatorioDIF;
    // An exit without weight gets an empty reading, so that whatever the scale last sent is not
    // stored as its proof.
    r.scaleReading = pedido.peso > 0 ? pedido.leituraBalanca : QByteArray();
    r.stationMark = pedido.marcaEstacao;
    r.classification = resultado.rastreabilidade;
    // The weights go out only if the traceability service is configured and the request asks for
    // them too; the classification depends on the service alone.
    r.weights = resultado.rastreabilidade && pedido.relatorioPesos;
    r.label = pedido.etiquetaNoDIF;
    r.labelLayout = pedido.layoutEtiqueta;
    r.labelPort = pedido.portaEtiqueta;
    // Uses the connection that holds the open transaction, so a rollback removes the entry as
    // well. The returned id becomes resultado.idPesagemDIF.
    return karvo::delivery::record(conexao(), r);
}
