// The fault matrix: each floor fault injected into a short run of weighings at one station.
// Afterwards the database holds exactly the halves of the model, each once, with its weight,
// quality and tare; the operator saw a message for each refused or failed step; the station
// asked for the right sound at each; and the station weighed the next halves on the same screen.

#include "FaultMatrix.h"

#include "station/ServicosPadrao.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "station/PesagemDIFDados.h"
#include "support/ApplicationSession.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <csignal>

using karvo::forms::Sound;
using karvo::test::espera;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr QChar A = QLatin1Char('A');
constexpr QChar B = QLatin1Char('B');

// A session of the cluster's superuser that holds its locks until it ends.
class OutraSessao
{
public:
    explicit OutraSessao(const QString &conninfo) : m_conn(PQconnectdb(conninfo.toUtf8().constData())) {}
    ~OutraSessao() { PQfinish(m_conn); }
    void exec(const char *sql)
    {
        PGresult *r = PQexec(m_conn, sql);
        EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) << PQresultErrorMessage(r);
        PQclear(r);
    }

private:
    PGconn *m_conn;
};

// The half's readings are cut in two and glued together while its load stays on the hook
// after the previous half: no piece may read as an emptied scale, and each load registers once.
void leiturasCortadasEColadas(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_NO_FATAL_FAILURE(t.carregaERegistra(k, A, 180.5));

    // Readings slower than the pieces' gap, so that each piece of a cut one arrives alone.
    ASSERT_EQ(t.balanca->comando(s("interval 0.2")), s("ok"));
    ASSERT_EQ(t.balanca->comando(s("split 5 every 2")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, B));
    const int cortadas = t.balanca->contador("cut");
    ASSERT_NO_FATAL_FAILURE(t.nadaRegistraEm(12));
    EXPECT_GE(t.balanca->contador("cut"), cortadas + 4);
    ASSERT_EQ(t.balanca->comando(s("split off")), s("ok"));
    const int coladas = t.balanca->contador("glued");
    ASSERT_EQ(t.balanca->comando(s("chop 11")), s("ok"));
    ASSERT_TRUE(espera([&] { return t.balanca->contador("glued") >= coladas + 3; }, 30000));
    EXPECT_FALSE(t.vaziaVista()) << "a piece of a reading re-armed the weighing with the load on the hook";
    for (const TExibicaoPeso &e : std::as_const(t.exibidas))
        EXPECT_NE(e.estado, WeightState::BelowMinimum);

    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_NO_FATAL_FAILURE(t.carregaERegistra(k, B, 170));
    ASSERT_EQ(t.balanca->comando(s("chop off")), s("ok"));
    ASSERT_EQ(t.balanca->comando(s("interval 0.05")), s("ok"));
}

// A new code is read before the last one was weighed, and its quality lookup is slow: while it
// is pending nothing registers (the half on the hook, CONFIRMAR); the answer registers the half
// with its own quality. Then a lookup fails: the code is not accepted.
void qualidadePendenteOuFalha(FaultMatrix &t)
{
    t.servico->script(R"([{"path": "ConsultaSequencial", "json": {"code": false, "data": {"gradingId": 1, "gradingName": "M"}}},
                          {"path": "ConsultaSequencial", "delay_ms": 5000,
                           "json": {"code": false, "data": {"gradingId": 5, "gradingName": "E"}}}])");
    auto *servicos = dynamic_cast<TServicosPadrao *>(t.estacao().servicos());
    ASSERT_NE(servicos, nullptr);
    const int anterior = t.nova();
    const int k = t.nova();
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(anterior, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());

    t.leCodigo(FaultMatrix::codigo(k, A));
    ASSERT_TRUE(servicos->consultaQualidadePendente());
    EXPECT_TRUE(t.estacao().avaliador->pausa_leitura);
    ASSERT_NO_FATAL_FAILURE(t.confirmaRecusado(s("Aguarde a Qualidade Automática da etiqueta antes de confirmar a pesagem.")));
    ASSERT_EQ(t.balanca->comando(s("load 181")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.nadaRegistraEm(15));
    ASSERT_TRUE(servicos->consultaQualidadePendente()) << "the lookup answered before the half was seen on the scale";
    ASSERT_NO_FATAL_FAILURE(t.registrada(k, A, 181, 5));

    t.servico->script(R"({"path": "ConsultaSequencial", "json": {"code": true, "message": "Sequencial inexistente"}})");
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    const qsizetype desde = t.mostradas();
    t.leCodigo(FaultMatrix::codigo(k, B));
    ASSERT_TRUE(espera([&] { return !servicos->consultaQualidadePendente(); }, 30000));
    const QString falha = s("Atenção! Falha ao obter a Qualidade Automática! Verifique a integração 2 - CLASSIFICACAO_IAErro: "
                            "Sequencial inexistente");
    ASSERT_EQ(t.mensagensTela(desde), QStringList{falha});
    t.esperaMensagem(falha);
    t.esperaSom(Sound::Error);
    EXPECT_TRUE(t.estacao().avaliador->pausa_leitura);
    ASSERT_NO_FATAL_FAILURE(t.confirmaRecusado(s("Etiqueta não aceita. Por favor leia a etiqueta novamente.")));
    ASSERT_EQ(t.balanca->comando(s("load 175")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.nadaRegistraEm(10));
    // Read again, the code's lookup answers and the half weighs.
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, B, 175));
}

// A statement inside the transaction kept open from a code's acceptance fails (its table is
// closed to the application role): the code read is refused with the failure, and the next
// code weighs in the same transaction.
void falhaNoPasso(FaultMatrix &t, const char *tabela, const QString &mensagem)
{
    const int aberto = t.nova();
    const int k = t.nova();
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(aberto, A));
    ASSERT_TRUE(t.banco().inTransaction());
    t.exec(s("REVOKE SELECT ON %1 FROM karvo_user").arg(QLatin1String(tabela)));
    t.recusa(FaultMatrix::codigo(k, A), mensagem);
    t.exec(s("GRANT SELECT ON %1 TO karvo_user").arg(QLatin1String(tabela)));
    EXPECT_FALSE(t.banco().transactionFailed());
    EXPECT_TRUE(t.banco().inTransaction()) << "only the failed step is undone, not the open transaction";
    ASSERT_NO_FATAL_FAILURE(t.ligaBalanca());
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 171));
}

// The occurrences are read again after a registration's commit, and that read fails: the
// operator is told, the half stays registered with its label requested, and the next half
// takes the occurrence noted for it.
void falhaNaConsultaDeOcorrencias(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    // Only the occurrence list reads the occurrence places.
    t.exec(s("REVOKE SELECT ON karvo_pec.local_ocorrencia FROM karvo_user"));
    ASSERT_EQ(t.balanca->comando(s("load 177")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.registrada(k, A, 177, 0, s("permission denied for table local_ocorrencia")));
    t.exec(s("GRANT SELECT ON karvo_pec.local_ocorrencia TO karvo_user"));
    EXPECT_EQ(t.estacao().lblMensagem->text(), s("Pesagem registrada - falha após o registro"));
    // What the half owes after its commit was written with it and handed over for delivery.
    auto *servicos = dynamic_cast<TServicosPadrao *>(t.estacao().servicos());
    ASSERT_NE(servicos, nullptr);
    const QString pendencia =
        t.consulta(s("SELECT id_pesagem_dif_registro FROM karvo_pec.pesagem_dif_registro r JOIN karvo_pec.registro_abate ra"
                     " ON ra.id_registro_abate = r.id_registro_abate AND ra.id_carcaca_pesagem = r.id_carcaca_pesagem"
                     " WHERE r.id_registro_abate = %1 AND r.banda = 'A'")
                       .arg(FaultMatrix::registro(k)))
            .toString();
    ASSERT_FALSE(pendencia.isEmpty());
    EXPECT_TRUE(servicos->chamadas.contains(s("EntregaRegistro(%1)").arg(pendencia)))
        << servicos->chamadas.join(s(" | ")).toStdString();
    ASSERT_NO_FATAL_FAILURE(t.anotaOcorrencia("CT-TR", B));
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, B, 169));
}

// Deleting a weighed half's occurrence in its reversal fails: the reversal changes nothing and
// is shown; once deletions work again the same reversal goes through.
void falhaNaExclusaoDeOcorrencia(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(t.esperaSegundoNovo());
    ASSERT_NO_FATAL_FAILURE(t.anotaOcorrencia("CT-DI", A));
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 175));
    t.exec(s("CREATE FUNCTION karvo_pec.recusa_exclusao() RETURNS trigger LANGUAGE plpgsql AS"
             " $$ BEGIN RAISE EXCEPTION 'exclusão recusada'; END $$;"
             "CREATE TRIGGER recusa BEFORE DELETE ON karvo_pec.registro_abate_ocorrencia"
             " FOR EACH ROW EXECUTE FUNCTION karvo_pec.recusa_exclusao()"));
    EXPECT_FALSE(t.estorna(k, A));
    t.esperaMensagem(s("exclusão recusada"));
    t.exec(s("DROP TRIGGER recusa ON karvo_pec.registro_abate_ocorrencia"));
    EXPECT_TRUE(t.estorna(k, A));
}

// The occurrence's number cannot be taken (no right on its sequence) when the operator adds
// one with a code accepted: the addition fails with its message, and the transaction
// the code opened stays usable: the same half then weighs without its code being read again.
void falhaAoAnotarOcorrencia(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_TRUE(t.banco().inTransaction());
    t.exec(s("REVOKE USAGE, UPDATE ON SEQUENCE karvo_pec.sq_registro_abate_ocorrencia FROM karvo_user"));
    TF_PesagemDIF &tela = t.estacao();
    tela.dbcOcorrencia->setCurrentIndex(tela.dbcOcorrencia->findText(s("CT-DI - "), Qt::MatchStartsWith));
    const qsizetype desde = t.mostradas();
    tela.btnAdicionarOcorrenciaClick();
    t.exec(s("GRANT USAGE, UPDATE ON SEQUENCE karvo_pec.sq_registro_abate_ocorrencia TO karvo_user"));
    ASSERT_EQ(t.mensagensTela(desde).size(), 1);
    // The station's routine for a sequence's next number names the sequence it could not use.
    EXPECT_TRUE(t.mensagensTela(desde).first().contains(s("SQ_REGISTRO_ABATE_OCORRENCIA"))) << t.mensagensTela(desde).first();
    t.esperaMensagem(s("Sequence KARVO_PEC.SQ_REGISTRO_ABATE_OCORRENCIA"));
    t.esperaSom(karvo::forms::Sound::Error);
    EXPECT_FALSE(t.banco().transactionFailed()) << "the failed number left the code's transaction aborted";
    EXPECT_TRUE(t.banco().inTransaction());
    ASSERT_NO_FATAL_FAILURE(t.carregaERegistra(k, A, 171));
}

// Another session holds the occurrences' table when the registration writes the half's
// occurrence: the registration waits for the lock limit, fails with the operator's text and
// writes nothing; the occurrence stays noted and goes with the half once it weighs.
void ocorrenciaTravada(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_NO_FATAL_FAILURE(t.anotaOcorrencia("CT-DI", A));
    {
        OutraSessao outra(t.conninfoAdmin());
        outra.exec("BEGIN");
        outra.exec("LOCK TABLE karvo_pec.registro_abate_ocorrencia IN SHARE MODE");
        ASSERT_NO_FATAL_FAILURE(
            t.carregaEFalha(173, s("O registro está em uso por outra estação e não foi liberado a tempo. Tente novamente.")));
    }
    EXPECT_EQ(t.consulta(s("SELECT count(*) FROM karvo_pec.registro_abate_dif WHERE id_registro_abate = %1")
                             .arg(FaultMatrix::registro(k)))
                  .toInt(),
              0)
        << "half written";
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 173));
}

// A second session holds the half's slaughter record past the lock limit.
void registroTravado(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    {
        OutraSessao outra(t.conninfoAdmin());
        outra.exec("BEGIN");
        outra.exec(QStringLiteral("SELECT 1 FROM karvo_pec.registro_abate WHERE id_registro_abate = %1 FOR UPDATE")
                       .arg(FaultMatrix::registro(k))
                       .toUtf8()
                       .constData());
        ASSERT_NO_FATAL_FAILURE(
            t.carregaEFalha(172, s("O registro está em uso por outra estação e não foi liberado a tempo. Tente novamente.")));
    }
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 172));
}

// The station's server process stops in the middle of the registration.
void servidorParado(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    const int pid = PQbackendPID(t.banco().handle());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    t.carregaEFalha(173, s("Conexão com o banco de dados perdida"));
    ::kill(pid, SIGCONT);
    ASSERT_NO_FATAL_FAILURE(t.esperaReconexaoSemRegistro());
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 173));
}

// The weighing parameters are missing, then their factor is null: the code is refused (a
// BÚFALO after a BOI, whose tare and minimum the screen still holds) and nothing registers for
// it; with the parameters back it weighs with its own tare.
void semParametrosDePesagem(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_EQ(FaultMatrix::tara(k), 3.0);
    const QString sem = s("OPERAÇÃO NÃO PERMITIDA! Parâmetros de Pesagem (tipo de fator e fator de desconto) não cadastrados. "
                          "Por favor verifique.");
    t.exec(s("CREATE TABLE karvo_pec.parametro_pesagem_guardado AS SELECT * FROM karvo_pec.parametro_pesagem;"
             "DELETE FROM karvo_pec.parametro_pesagem"));
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.recusa(FaultMatrix::codigo(k, A), sem));
    ASSERT_NO_FATAL_FAILURE(t.ligaBalanca());
    ASSERT_EQ(t.balanca->comando(s("load 183")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.nadaRegistraEm(10));
    ASSERT_NO_FATAL_FAILURE(t.confirmaRecusado(s("Informe a Etiqueta.")));

    t.exec(s("INSERT INTO karvo_pec.parametro_pesagem SELECT * FROM karvo_pec.parametro_pesagem_guardado;"
             "UPDATE karvo_pec.parametro_pesagem SET fator = NULL"));
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.recusa(FaultMatrix::codigo(k, A), sem));
    t.exec(s("DELETE FROM karvo_pec.parametro_pesagem;"
             "INSERT INTO karvo_pec.parametro_pesagem SELECT * FROM karvo_pec.parametro_pesagem_guardado;"
             "DROP TABLE karvo_pec.parametro_pesagem_guardado"));
    ASSERT_NO_FATAL_FAILURE(t.ligaBalanca());
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 183));
}

// Another station registers a half of the same lot while this one has a code accepted: the
// two halves get different carcass numbers.
void duasEstacoesNoLote(FaultMatrix &t)
{
    const int k = t.nova();
    const int outra = t.nova();
    ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_TRUE(t.pesaNoutraEstacao(91, s("DIF-03-TESTE"), FaultMatrix::codigo(outra, A), 160));
    t.pesadaNoutra(outra, A, 160, s("DIF-03-TESTE"));
    ASSERT_NO_FATAL_FAILURE(t.carregaERegistra(k, A, 171));
    EXPECT_EQ(t.consulta(s("SELECT count(DISTINCT cp.carcaca1) FROM karvo_pec.carcaca_pesagem cp JOIN karvo_pec.registro_abate r"
                           " ON r.id_carcaca_pesagem = cp.id_carcaca_pesagem WHERE r.id_registro_abate IN (%1, %2)")
                            .arg(FaultMatrix::registro(k))
                            .arg(FaultMatrix::registro(outra)))
                  .toInt(),
              2);
}

// Half B is weighed by another station on the weighing row this station created: this
// station's reversal takes its own half A and leaves B alone.
void estornoDeMetadePesadaNoutra(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(t.esperaSegundoNovo());
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 174));
    ASSERT_TRUE(t.pesaNoutraEstacao(90, s("DIF-02-TESTE"), FaultMatrix::codigo(k, B), 150));
    t.pesadaNoutra(k, B, 150, s("DIF-02-TESTE"));
    EXPECT_TRUE(t.estorna(k, A));
}

// No destination, then no reason: the half is refused; a DIF row left without both by another
// program is updated by the other half and stays in the day's grid.
void semDestinoOuMotivo(FaultMatrix &t)
{
    const int k = t.nova();
    const struct
    {
        QComboBox *seletor;
        QString mensagem;
    } casos[] = {{t.estacao().dbcDestino, s("Informe o Destino.")}, {t.estacao().dbcMotivo, s("Informe o Motivo de entrada no DIF.")}};
    for (const auto &c : casos) {
        ASSERT_EQ(t.balanca->comando(s("off")), s("ok"));
        ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
        ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
        const int escolhido = c.seletor->currentIndex();
        c.seletor->setCurrentIndex(-1);
        ASSERT_NO_FATAL_FAILURE(t.carregaEFalha(176, c.mensagem));
        c.seletor->setCurrentIndex(escolhido);
    }
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 176));
    t.exec(s("UPDATE karvo_pec.registro_abate_dif SET id_tipificacao = NULL, id_motivo_entrada_dif = NULL WHERE id_registro_abate = %1")
               .arg(FaultMatrix::registro(k)));
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, B, 168));
    karvo::db::Query *grid = t.estacao().dados->Q_GridPrincipal;
    const double carcaca = t.consulta(s("SELECT id_carcaca_pesagem FROM karvo_pec.registro_abate WHERE id_registro_abate = %1")
                                          .arg(FaultMatrix::registro(k)))
                               .toDouble();
    int linhas = 0;
    for (int r = 0; r < grid->recordCount(); ++r)
        linhas += grid->valueAt(r, grid->fieldIndex(s("ID_CARCACA_PESAGEM"))).toDouble() == carcaca ? 1 : 0;
    EXPECT_EQ(linhas, 2) << "both halves in the day's grid";
}

const FalhaDoPiso kFalhas[] = {
    {"CutAndGluedScaleReadings", 1, leiturasCortadasEColadas},
    {"QualityLookupPendingThenFailed", 2, qualidadePendenteOuFalha},
    {"FailedBadgeLookup", 1, [](FaultMatrix &t) { falhaNoPasso(t, "karvo_pec.registro_abate", s("permission denied")); }},
    {"FailedWeighingParametersRead", 1,
     [](FaultMatrix &t) {
         falhaNoPasso(t, "karvo_pec.parametro_pesagem", s("OPERAÇÃO NÃO PERMITIDA! Não foi possível carregar os Parâmetros de Pesagem: "));
     }},
    {"FailedDifRowRead", 1, [](FaultMatrix &t) { falhaNoPasso(t, "karvo_pec.registro_abate_dif", s("permission denied")); }},
    {"FailedOccurrenceLookup", 1, falhaNaConsultaDeOcorrencias},
    {"FailedOccurrenceDeletion", 1, falhaNaExclusaoDeOcorrencia},
    {"FailedOccurrenceNumber", 1, falhaAoAnotarOcorrencia},
    {"OccurrenceInsertLockedPastTheLimit", 1, ocorrenciaTravada},
    {"RecordLockedByAnotherSession", 1, registroTravado},
    {"StoppedServerProcess", 1, servidorParado},
    {"MissingWeighingParameters", 1, semParametrosDePesagem},
    {"TwoStationsOnOneLot", 1, duasEstacoesNoLote},
    {"ReversalOfAHalfWeighedElsewhere", 1, estornoDeMetadePesadaNoutra},
    {"MissingDestinationOrReason", 1, semDestinoOuMotivo},
};

TEST_P(FaultMatrix, EachHalfOnceAMessageForEachFailureAndTheNextHalfWeighs)
{
    corrida();
}

INSTANTIATE_TEST_SUITE_P(FloorFaults, FaultMatrix, ::testing::ValuesIn(kFalhas),
                         [](const ::testing::TestParamInfo<FalhaDoPiso> &i) { return std::string(i.param.nome); });

// The other station of the rows above, in a child process of this test binary (skipped
// unless a row runs it).
TEST(FaultMatrixOtherStation, RegistersItsCode)
{
    const QString database = qEnvironmentVariable("KARVO_OTHER_STATION_DATABASE");
    if (database.isEmpty())
        GTEST_SKIP() << "run by the fault matrix's rows with a second station";
    Workstation workstation;
    workstation.name = qEnvironmentVariable("KARVO_OTHER_STATION");
    karvo::io::HostEnvironment::install(&workstation);
    karvo::ui::ScriptedDialogs dialogs;
    karvo::db::Database db(QStringLiteral("Data_Base"));
    karvo::test::enableOnConnect(db);
    db.open(karvo::test::TestDatabase::clusterConninfo(database).replace(QStringLiteral("user=postgres"),
                                                                          QStringLiteral("user=karvo_op")));
    TF_PesagemDIF tela(nullptr, nullptr);
    tela.show();
    tela.edtEtiqueta->setText(qEnvironmentVariable("KARVO_OTHER_STATION_CODE"));
    tela.edtEtiquetaExit();
    registraEEspera(tela, qEnvironmentVariable("KARVO_OTHER_STATION_WEIGHT").toDouble());
    EXPECT_TRUE(dialogs.shown().isEmpty()) << (dialogs.shown().isEmpty() ? std::string() : dialogs.shown().last().text.toStdString());
    karvo::io::HostEnvironment::install(nullptr);
}

} // namespace
