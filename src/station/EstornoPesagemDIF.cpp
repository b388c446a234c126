/*
 * Undoes the newest weighing of one workstation on a slaughter day, and reports it beforehand so
 * that the operator can confirm it. UltimaPesagem only reads; Estorna takes the same data back as
 * esperada and goes on only if the query still returns that weighing. Both read through the shared
 * query Q_UltimoPeso, which Estorna opens again once the slaughter record is locked. The changes
 * then run in one transaction: DIF row, occurrences, carcass weighing, slaughter record and
 * history. A carcass with both halves weighed keeps its weighing row with one weight zeroed,
 * otherwise the row is deleted.
 */
#include "station/EstornoPesagemDIF.h"

#include "station/PesagemDIFDados.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

using karvo::db::Database;
using karvo::db::Query;

namespace {

// Half A's classification sits in the columns without a band suffix, half B's in its own set, so
// each statement leaves the other half's values alone. Both find the record through
// ID_CARCACA_PESAGEM and must run before kDesligaPesagem clears that link, or they would match no
// row.
const char *const kLimpaBandaA =
    "update karvo_pec.registro_abate set DATA_PESAGEM_BANDA_A = null, CLASSIFICADO = 0, CLASSIFICADO_DIF = null,"
    " USUARIO_CLASSIFICACAO = null, ID_TIPIFICACAO = null, NOME_TERMINAL_BANDA_A = null where ID_CARCACA_PESAGEM = :ID_CARCACA_PESAGEM";
const char *const kLimpaBandaB =
    "update karvo_pec.registro_abate set DATA_PESAGEM_BANDA_B = null, CLASSIFICADO_BANDA_B = 0,"
    " USUARIO_CLASS_BANDA_B = null, DATA_CLASS_BANDA_B = null, ID_TIPIFICACAO_B = null,"
    " CLASSIFICADO_DIF_BANDA_B = null, NOME_TERMINAL_BANDA_B = null where ID_CARCACA_PESAGEM = :ID_CARCACA_PESAGEM";
// A record never points at a weighing row that no longer exists: the link goes with the row.
const char *const kDesligaPesagem =
    "update karvo_pec.registro_abate set ID_CARCACA_PESAGEM = null where ID_CARCACA_PESAGEM = :ID_CARCACA_PESAGEM";
// Runs after kDesligaPesagem, when no slaughter record points at the row any more.
const char *const kApagaPesagem = "delete from karvo_pec.carcaca_pesagem where id_carcaca_pesagem = :id_carcaca_pesagem";
// For a carcass whose other half stays weighed: the row survives, this half's weight becomes 0
// rather than null, and the class is replaced by the one for the remaining weight.
const char *const kZeraPeso1 =
    "update karvo_pec.carcaca_pesagem set PESO1 = 0, SEQUENCIAL_CONTA_CORRENTE1 = null,"
    " ID_CLASSIFICACAO_PESAGEM = :ID_CLASSIFICACAO_PESAGEM where ID_CARCACA_PESAGEM = :ID_CARCACA_PESAGEM";
const char *const kZeraPeso2 =
    "update karvo_pec.carcaca_pesagem set PESO2 = 0, SEQUENCIAL_CONTA_CORRENTE2 = null,"
    " ID_CLASSIFICACAO_PESAGEM = :ID_CLASSIFICACAO_PESAGEM where ID_CARCACA_PESAGEM = :ID_CARCACA_PESAGEM";
// The half's history keeps the reversal with the registration it undoes (the newest of the half
// not reversed yet; a half weighed before registrations were kept has none).
const char *const kMarcaEstorno =
    "update karvo_pec.pesagem_dif_registro set estornado_em = karvo.agora(),"
    " usuario_estorno = session_user, terminal_estorno = upper(cast(:nome_terminal as text))"
    " where id_pesagem_dif_registro = (select max(id_pesagem_dif_registro) from karvo_pec.pesagem_dif_registro"
    "  where id_registro_abate = :id_registro_abate and banda = cast(:banda as text) and estornado_em is null)";

} // namespace

// Keeps a reference only, so dados must outlive this object.
TEstornoPesagemDIF::TEstornoPesagemDIF(TPesagemDIFDados &dados) : m_dados(dados) {}

namespace {

// Closes the query first so that open runs it anew; Estorna depends on this to see what changed
// while it waited for the lock.
void abreUltimoPeso(Query *ultimo, const QDate &dataAbate)
{
    ultimo->close();
    ultimo->paramByName(QStringLiteral("data_abate")).setAsDate(dataAbate);
    ultimo->paramByName(QStringLiteral("nome_terminal")).setAsString(NomeEstacao());
    ultimo->open();
}

} // namespace

// Copies the fields into a plain struct, so the answer stays valid when the shared query is opened
// again. The caller can hand it to Estorna as esperada.
std::optional<TUltimaPesagem> TEstornoPesagemDIF::UltimaPesagem(const QDate &dataAbate)
{
    Query *ultimo = m_dados.Q_UltimoPeso;
    abreUltimoPeso(ultimo, dataAbate);
    if (ultimo->isEmpty())
        return std::nullopt;
    TUltimaPesagem u;
    u.idRegistroAbate = ultimo->fieldByName(QStringLiteral("id_registro_abate")).asFloat();
    u.banda = ultimo->fieldByName(QStringLiteral("banda")).asString();
    u.peso = ultimo->fieldByName(QStringLiteral("peso")).asFloat();
    u.dataPesagem = ultimo->fieldByName(QStringLiteral("data_pesagem")).asDateTime();
    u.numeroLote = ultimo->fieldByName(QStringLiteral("numero_lote")).asString();
    u.sequenciaAbate = ultimo->fieldByName(QStringLiteral("sequencia_abate")).asString();
    return u;
}

TEstornoPesagemDIF::Resultado TEstornoPesagemDIF::Estorna(const QDate &dataAbate, int codigoEmpresa,
                                                          const std::optional<TUltimaPesagem> &esperada)
{
    Database *db = Database::find(kDataBase);
    try {
        Query *ultimo = m_dados.Q_UltimoPeso;
        abreUltimoPeso(ultimo, dataAbate);
        // No weighing left means a change if the operator was asked about one, and simply nothing
        // to reverse if not.
        if (ultimo->isEmpty())
            return esperada ? Resultado::Mudou : Resultado::SemPesagem;
        // The record is locked before what the reversal does is read from it: a station weighing
        // the other half at this moment holds it to its commit, and the reversal then sees that
        // half (read before, it would take the carcass's weighing row, the other half's weight
        // with it).
        const bool jaAberta = db->inTransaction();
        // Ends the attempt without a reversal. Only a transaction begun here is rolled back; one
        // the caller had already open is left to the caller.
        const auto desiste = [&](Resultado r) {
            if (!jaAberta && db->inTransaction())
                db->rollback();
            return r;
        };
        if (!jaAberta)
            db->startTransaction();
        db->execute(QStringLiteral("SELECT ID_REGISTRO_ABATE FROM KARVO_PEC.REGISTRO_ABATE"
                                   " WHERE ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE FOR UPDATE"),
                    {{QStringLiteral("ID_REGISTRO_ABATE"), ultimo->fieldByName(QStringLiteral("id_registro_abate")).asFloat()}});
        // Remembers which record the lock covers, because opening the query again may bring up a
        // different weighing.
        const double idTravado = ultimo->fieldByName(QStringLiteral("id_registro_abate")).asFloat();
        abreUltimoPeso(ultimo, dataAbate);
        // If another record is now the newest, the lock is on the wrong row, so the attempt ends
        // instead of changing an unlocked record.
        if (ultimo->isEmpty() || ultimo->fieldByName(QStringLiteral("id_registro_abate")).asFloat() != idTravado)
            return desiste(esperada ? Resultado::Mudou : Resultado::SemPesagem);
        const QString banda = ultimo->fieldByName(QStringLiteral("banda")).asString();
        const double idCarcaca = ultimo->fieldByName(QStringLiteral("id_carcaca_pesagem")).asFloat();
        const double idRegistro = ultimo->fieldByName(QStringLiteral("id_registro_abate")).asFloat();
        // The time is compared as well as record and band: a half reversed and weighed again has
        // the same record and band but a new time.
        if (esperada && (esperada->idRegistroAbate != idRegistro || esperada->banda != banda ||
                         esperada->dataPesagem != ultimo->fieldByName(QStringLiteral("data_pesagem")).asDateTime()))
            return desiste(Resultado::Mudou);
        const bool duasBandas = ultimo->fieldByName(QStringLiteral("possui_duas_bandas")).asFloat() == 2;

        Query *dif = m_dados.Q_RegistroAbateDIF;
        m_dados.SelecionaSaidasDIF(dataAbate, idRegistro);
        dif->open();
        // The last check that can end the attempt; up to here nothing has been written.
        if (!dif->locate(QStringLiteral("ID_REGISTRO_ABATE"), idRegistro))
            return desiste(Resultado::SemRegistroDIF);

        const double idDif = dif->fieldByName(QStringLiteral("ID_REGISTRO_ABATE_DIF")).asFloat();
        // The DIF row goes as a whole when its own band count is 0 or less; otherwise it stays and
        // loses only this half's output weight.
        if (dif->fieldByName(QStringLiteral("POSSUI_DUAS_BANDAS")).asFloat() <= 0) {
            db->execute(QStringLiteral("DELETE FROM  KARVO_PEC.REGISTRO_ABATE_DIF\n"
                                       " WHERE ID_REGISTRO_ABATE_DIF = :ID_REGISTRO_ABATE_DIF"),
                        {{QStringLiteral("ID_REGISTRO_ABATE_DIF"), idDif}});
        } else {
            // Any band other than "A" is treated as the second half, here and in the statements
            // below.
            db->execute(QStringLiteral("UPDATE KARVO_PEC.REGISTRO_ABATE_DIF\n") +
                            (banda == QLatin1String("A") ? QStringLiteral(" SET PESO_BANDA1_SAIDA = NULL\n")
                                                         : QStringLiteral(" SET PESO_BANDA2_SAIDA = NULL\n")) +
                            QStringLiteral(" WHERE ID_REGISTRO_ABATE_DIF = :ID_REGISTRO_ABATE_DIF"),
                        {{QStringLiteral("ID_REGISTRO_ABATE_DIF"), idDif}});
        }

        m_dados.AbreOcorrencias(idRegistro, banda);
        Query *oc = m_dados.Q_OcorrenciaGrid;
        // Takes the first row until the list is empty, applying each deletion before the next; the
        // loop ends only because every pass shortens the list.
        while (!oc->isEmpty()) {
            oc->first();
            oc->deleteRecord();
            oc->applyDeletions();
        }

        QVariantMap p{{QStringLiteral("ID_CARCACA_PESAGEM"), idCarcaca}};
        if (duasBandas) {
            Query *classe = m_dados.Q_ClassifPeso;
            classe->close();
            // The class is looked up for the weight that remains: with a total of 250.0 and a
            // reversed half of 120.0, the query gets 130.0.
            classe->paramByName(QStringLiteral("PESO_TOTAL"))
                .setAsFloat(ultimo->fieldByName(QStringLiteral("peso_total")).asFloat() -
                            ultimo->fieldByName(QStringLiteral("peso")).asFloat());
            classe->paramByName(QStringLiteral("ID_ESPECIE_GADO"))
                .setAsFloat(ultimo->fieldByName(QStringLiteral("id_especie_gado")).asFloat());
            classe->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(codigoEmpresa);
            classe->open();
            // With no class for the remaining weight, 0 is stored.
            p.insert(QStringLiteral("ID_CLASSIFICACAO_PESAGEM"),
                     classe->isEmpty() ? 0.0 : classe->fieldByName(QStringLiteral("ID_CLASSIFICACAO_PESAGEM")).asFloat());
            db->execute(QString::fromLatin1(banda == QLatin1String("A") ? kZeraPeso1 : kZeraPeso2), p);
            db->execute(QString::fromLatin1(banda == QLatin1String("A") ? kLimpaBandaA : kLimpaBandaB), p);
        } else {
            // The order matters: the half's columns are cleared while the link still identifies
            // the record, then the link is removed, then the weighing row.
            db->execute(QString::fromLatin1(banda == QLatin1String("A") ? kLimpaBandaA : kLimpaBandaB), p);
            db->execute(QString::fromLatin1(kDesligaPesagem), p);
            db->execute(QString::fromLatin1(kApagaPesagem), p);
        }
        // Written in the same transaction, so the history never shows a reversal that was rolled
        // back.
        db->execute(QString::fromLatin1(kMarcaEstorno), {{QStringLiteral("id_registro_abate"), idRegistro},
                                                         {QStringLiteral("banda"), banda},
                                                         {QStringLiteral("nome_terminal"), NomeEstacao()}});
        // Makes all the changes visible together and releases the record to a station waiting for
        // it.
        db->commit();
        return Resultado::Estornada;
    } catch (...) {
        // No rollback is tried on a lost connection; the original exception reaches the caller
        // either way.
        if (db && db->isConnected() && db->inTransaction())
            db->rollback();
        throw;
    }
}
