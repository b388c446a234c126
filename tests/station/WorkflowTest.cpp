// The station's workflows driven on the station's connection without any screen: what another
// session sees at each step the operator is shown, and a registration reversed.

#include "station/AceitacaoCodigoDIF.h"
#include "station/AvaliadorLeitura.h"
#include "station/EstornoPesagemDIF.h"
#include "station/PesagemDIFDados.h"
#include "station/RegistroPesagemDIF.h"
#include "station/ServicosPesagemDIF.h"

#include "common/RotinasBanco.h"
#include "peripherals/RotinaBalanca.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/io/Clock.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <memory>

namespace {

// Answers only ClientName, and that name is what the tests expect in the terminal column. Every
// other variable reads as a null string.
class DemoDif : public karvo::io::HostEnvironment
{
public:
    QString variable(const QString &v) const override
    {
        return v == QLatin1String("ClientName") ? QStringLiteral("DEMO-DIF") : QString();
    }
    QString computerName() const override { return QStringLiteral("test-host"); }
};

class SemServicos : public TServicosPesagemDIF
{
public:
    void EntregaRegistro(qint64) override {}
    bool ClassificacaoAutomatica() override { return true; }
};

// Notes, at each step, what a second session can read of record 100200's half A.
class Observador : public TAcompanhaRegistro
{
public:
    // Keeps only a reference, so the test database has to outlive the observer; the fixture
    // destroys it last.
    explicit Observador(const karvo::test::TestDatabase &tdb) : m_tdb(tdb) {}
    void saidaGravada() override { passos << QStringLiteral("saida:") + visto(); }
    void pesagemGravada() override { passos << QStringLiteral("pesagem:") + visto(); }
    void pesoMinimoRecusado() override { passos << QStringLiteral("minimo"); }
    void antesDoCommit() override { passos << QStringLiteral("commit:") + visto(); }
    // Reads through the test database's own session, not the station's, so the station's
    // uncommitted writes don't show here. The two parts are the half's outgoing weight and the
    // terminal that weighed it. A missing row and a null column both give '-': "-/-" before the
    // first commit, "150.5/DEMO-DIF" after it.
    QString visto() const
    {
        return m_tdb
            .scalar(QStringLiteral("select coalesce((select peso_banda1_saida::text from karvo_pec.registro_abate_dif"
                                   " where id_registro_abate = 100200), '-') || '/' ||"
                                   " coalesce((select nome_terminal_banda_a from karvo_pec.registro_abate"
                                   " where id_registro_abate = 100200), '-')"))
            .toString();
    }
    // Notes stay in call order, so comparing the whole list also proves the order of the steps and
    // that no other step was announced.
    QStringList passos;

private:
    const karvo::test::TestDatabase &m_tdb;
};

class StationWorkflow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tdb = std::make_unique<karvo::test::TestDatabase>();
        karvo::io::HostEnvironment::install(&estacao);
        // The raw connection stays the fixture's own: db only adopts it, and TearDown closes it.
        host = tdb->connectRaw();
        db = std::make_unique<karvo::db::Database>(QStringLiteral("Data_Base"));
        db->adopt(host);
        dados = std::make_unique<TPesagemDIFDados>(nullptr);
        // Both parameter queries are opened for company 1, the same company that pedido() puts in
        // the registration.
        for (karvo::db::Query *q : {dados->Q_Parametro, dados->Q_ParametroCompraGado}) {
            q->paramByName(QStringLiteral("codigo_empresa")).setAsInteger(1);
            q->open();
        }
        dados->Q_SiglaTipificacao->open();
        avaliador = std::make_unique<TAvaliadorLeitura>(&balanca, nullptr);
        // Read once and then used for acceptance, registration and reversal, so a test that runs
        // across midnight still works on a single day.
        dia = DataHoraServidor().date();
    }
    void TearDown() override
    {
        // Releases in the reverse order of SetUp: the users of the connection go first, then db,
        // and only then is the adopted connection closed. The test database goes last because the
        // others are connected to it.
        avaliador.reset();
        dados.reset();
        db.reset();
        PQfinish(host);
        // The installed environment is the estacao member, so it is taken out before the fixture
        // is destroyed.
        karvo::io::HostEnvironment::install(nullptr);
        tdb.reset();
    }

    // Reads the code as the screen does; empty when the station is ready to weigh it.
    QString aceita(const QString &codigo)
    {
        // Acceptance has two steps, and either may refuse with a text for the operator. When both
        // pass, the station's transaction is left open and the registration that follows ends it.
        TAceitacaoCodigoDIF aceitacao(*dados);
        const auto l = aceitacao.LocalizaRegistro(codigo, dia, 1, QString());
        if (!l.recusa.isEmpty())
            return l.recusa;
        // Kept for pedido(), which has to name the half that was found. It is set before the
        // second step, so it changes even when that step refuses.
        banda = l.banda;
        const TAceitacaoCodigoDIF::Continuacao c = aceitacao.ContinuaAceitacao(1, 0);
        // Tare, factor and minimum weight reach the evaluator only on acceptance; after a refusal
        // it keeps the values it had.
        if (c.recusa.isEmpty())
            c.parametros.aplicaEm(*avaliador);
        return c.recusa;
    }
    // Call it after a successful aceita(): the half, tare, factor and minimum weight are whatever
    // that acceptance left behind. The label is half A's, so a test that weighs another half
    // replaces it.
    TDadosRegistro pedido(double peso) const
    {
        TDadosRegistro p;
        p.peso = peso;
        p.etiqueta = QStringLiteral("1200XXXXXXXXA");
        p.codigoAceito = true;
        p.banda = banda;
        p.dataAbate = dia;
        p.codigoEmpresa = 1;
        p.terminalDIF = 1;
        // Takes the row the query stands on; nothing in the fixture moves it after opening.
        p.destino = dados->Q_SiglaTipificacao->fieldByName(QStringLiteral("ID_TIPIFICACAO_GADO")).value();
        // The lowest existing ids are looked up instead of written here, so the test doesn't
        // depend on particular numbers in the demo data.
        p.motivo = tdb->scalar(QStringLiteral("select min(id_motivo_entrada_dif) from karvo_pec.motivo_entrada_dif"));
        p.tipificacao = tdb->scalar(QStringLiteral("select min(id_tipificacao_carcaca) from karvo_pec.tipificacao_carcaca"));
        p.tara = avaliador->vTara;
        p.fator = avaliador->parametros.fator;
        p.pesoMinimo = avaliador->PesoMinimo;
        p.estacao = NomeEstacao();
        return p;
    }

    DemoDif estacao;
    std::unique_ptr<karvo::test::TestDatabase> tdb;
    PGconn *host = nullptr;
    std::unique_ptr<karvo::db::Database> db;
    std::unique_ptr<TPesagemDIFDados> dados;
    karvo::peripherals::TBalanca balanca;
    std::unique_ptr<TAvaliadorLeitura> avaliador;
    QDate dia;
    QString banda;
    SemServicos servicos;
};

// Half A goes through to the commit, then half B of the same record is refused for its weight. The
// second part relies on the first, because A's committed values are what the observer sees while B
// is being refused.
TEST_F(StationWorkflow, AnotherSessionSeesTheHalfOnlyAfterTheLastStepShown)
{
    ASSERT_EQ(aceita(QStringLiteral("1200XXXXXXXXA")), QString());
    EXPECT_EQ(banda, QStringLiteral("A"));
    EXPECT_TRUE(db->inTransaction());
    // Fails only when tare and minimum weight are both zero, that is, when the acceptance brought
    // no parameters to the evaluator.
    EXPECT_FALSE(avaliador->vTara == 0 && avaliador->PesoMinimo == 0);

    Observador observador(*tdb);
    TRegistroPesagemDIF registro(*dados);
    const TResultadoRegistro r = registro.RegistraPesagemDIF(pedido(150.5), observador);
    ASSERT_TRUE(r.registrada) << r.falha.toStdString();
    EXPECT_FALSE(db->inTransaction());
    // All three steps are announced before the commit, so the other session still sees nothing at
    // the last of them.
    EXPECT_EQ(observador.passos, QStringList({QStringLiteral("saida:-/-"), QStringLiteral("pesagem:-/-"),
                                              QStringLiteral("commit:-/-")}));
    EXPECT_EQ(observador.visto(), QStringLiteral("150.5/DEMO-DIF"));
    EXPECT_EQ(r.idRegistroAbate, 100200);
    // The record has to point to the same carcass weighing row that the registration reported.
    EXPECT_EQ(tdb->scalar(QStringLiteral("select id_carcaca_pesagem from karvo_pec.registro_abate where id_registro_abate = 100200"))
                  .toDouble(),
              r.idCarcacaPesagem);

    // A weight at or under the species' minimum is refused after the DIF row was written in
    // the transaction: nothing of it reaches the database.
    ASSERT_EQ(aceita(QStringLiteral("1200XXXXXXXXB")), QString());
    Observador recusado(*tdb);
    // Uses the minimum itself, not a value below it, to pin the limit: a weight equal to the
    // minimum is already refused.
    TDadosRegistro leve = pedido(avaliador->PesoMinimo);
    leve.etiqueta = QStringLiteral("1200XXXXXXXXB");
    const TResultadoRegistro falha = registro.RegistraPesagemDIF(leve, recusado);
    EXPECT_FALSE(falha.registrada);
    EXPECT_FALSE(falha.incerta);
    EXPECT_EQ(falha.falha, QStringLiteral("Peso miníno inválido para está espécie!"));
    // The 150.5 is half A's, committed earlier. The refusal follows the first step directly, with
    // neither the weighing nor the commit step announced.
    EXPECT_EQ(recusado.passos, QStringList({QStringLiteral("saida:150.5/DEMO-DIF"), QStringLiteral("minimo")}));
    EXPECT_FALSE(db->inTransaction());
    registro.restauraAposFalha();
    // Half B's weighing date is still null, which the query turns into '-'.
    EXPECT_EQ(tdb->scalar(QStringLiteral("select coalesce(data_pesagem_banda_b::text, '-') from karvo_pec.registro_abate"
                                         " where id_registro_abate = 100200")).toString(),
              QStringLiteral("-"));
}

// The other workstation's update runs in this same thread while the station's acceptance is still
// open, so it would hang if acceptance kept a lock on the record.
TEST_F(StationWorkflow, AHalfWeighedElsewhereAfterTheCodeWasReadSharesItsCarcassRow)
{
    ASSERT_EQ(aceita(QStringLiteral("1200XXXXXXXXA")), QString());
    // Makes sure that no carcass row was linked at acceptance, so the link the registration must
    // use appears only afterwards.
    ASSERT_EQ(tdb->scalar(QStringLiteral("select count(*) from karvo_pec.registro_abate where id_registro_abate = 100200"
                                         " and id_carcaca_pesagem is null")).toInt(),
              1);
    // Counted before the other workstation's insert, so the one row more expected at the end is
    // that insert's and the registration added none.
    const int carcacas = tdb->scalar(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem")).toInt();
    // Another workstation weighs half B meanwhile and creates the carcass weighing row.
    tdb->exec(QStringLiteral(
        "with c as (insert into karvo_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, id_especie_gado, peso1, peso2,"
        " carcaca1, carcaca2, nome_terminal, local_pesagem_dif)"
        " select nextval('karvo_pec.sq_carcaca_pesagem'), id_lote_abate, id_especie, 0, 140, 0, 1, 'DIF-2', 'D'"
        " from karvo_pec.registro_abate where id_registro_abate = 100200 returning id_carcaca_pesagem)"
        " update karvo_pec.registro_abate set id_carcaca_pesagem = (select id_carcaca_pesagem from c),"
        " data_pesagem_banda_b = localtimestamp(0), classificado_banda_b = 1, classificado_dif_banda_b = 1"
        " where id_registro_abate = 100200"));

    TAcompanhaRegistro nada;
    const TResultadoRegistro r = TRegistroPesagemDIF(*dados).RegistraPesagemDIF(pedido(150.5), nada);
    ASSERT_TRUE(r.registrada) << r.falha.toStdString();
    // The station fills in peso1 only: the other half's 140 and the terminal name DIF-2 stay as
    // the other workstation wrote them.
    EXPECT_EQ(tdb->scalar(QStringLiteral("select cp.peso1 || ':' || cp.peso2 || ':' || cp.nome_terminal"
                                         " from karvo_pec.registro_abate ra join karvo_pec.carcaca_pesagem cp"
                                         " on cp.id_carcaca_pesagem = ra.id_carcaca_pesagem where ra.id_registro_abate = 100200"))
                  .toString(),
              QStringLiteral("150.5:140:DIF-2"));
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem")).toInt(), carcacas + 1);
}

TEST_F(StationWorkflow, ARecordLockedElsewhereFailsTheRegistrationAndTheSameCodeRegistersOnceFreed)
{
    ASSERT_EQ(aceita(QStringLiteral("1200XXXXXXXXA")), QString());
    // Waits for a lock end after 300 ms. Without a limit the registration would block for good, as
    // the lock is released by this same thread after the call returns.
    db->execute(QStringLiteral("select set_config('lock_timeout', '300', false)"));
    PGconn *outra = tdb->connectRaw();
    PQclear(PQexec(outra, "BEGIN"));
    // The row lock lasts as long as the transaction opened just above, until the ROLLBACK below.
    PQclear(PQexec(outra, "SELECT 1 FROM karvo_pec.registro_abate WHERE id_registro_abate = 100200 FOR UPDATE"));

    TAcompanhaRegistro nada;
    TRegistroPesagemDIF registro(*dados);
    const TResultadoRegistro travado = registro.RegistraPesagemDIF(pedido(150.5), nada);
    EXPECT_FALSE(travado.registrada);
    // The failure came before any commit, so the outcome is known: nothing was registered.
    EXPECT_FALSE(travado.incerta);
    EXPECT_FALSE(travado.falha.isEmpty());
    registro.restauraAposFalha();
    PQclear(PQexec(outra, "ROLLBACK"));
    PQfinish(outra);

    // Registers without calling aceita() again: after restauraAposFalha() the code accepted
    // earlier is still good.
    const TResultadoRegistro r = registro.RegistraPesagemDIF(pedido(150.5), nada);
    EXPECT_TRUE(r.registrada) << r.falha.toStdString();
    EXPECT_EQ(tdb->scalar(QStringLiteral("select peso_banda1_saida from karvo_pec.registro_abate_dif"
                                         " where id_registro_abate = 100200")).toDouble(),
              150.5);
}

TEST_F(StationWorkflow, ReversalUndoesTheWorkstationsLastHalf)
{
    // Puts the weighing date, the carcass link and the number of DIF rows in one text, so a single
    // comparison shows whether the record is back as it was.
    const auto estado = [this] {
        return tdb->scalar(QStringLiteral("select coalesce(data_pesagem_banda_a::text, '-') || ':' ||"
                                          " coalesce(id_carcaca_pesagem::text, '-') || ':' ||"
                                          " (select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100200)"
                                          " from karvo_pec.registro_abate where id_registro_abate = 100200"))
            .toString();
    };
    const QString antes = estado();
    const int carcacas = tdb->scalar(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem")).toInt();
    ASSERT_EQ(aceita(QStringLiteral("1200XXXXXXXXA")), QString());
    TAcompanhaRegistro nada;
    ASSERT_TRUE(TRegistroPesagemDIF(*dados).RegistraPesagemDIF(pedido(150.5), nada).registrada);
    // Without this check the test would also pass if the registration had changed nothing.
    ASSERT_NE(estado(), antes);

    EXPECT_EQ(TEstornoPesagemDIF(*dados).Estorna(dia, 1), TEstornoPesagemDIF::Resultado::Estornada);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(estado(), antes);
    // The reversal leaves no extra carcass weighing row behind.
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem")).toInt(), carcacas);
}

} // namespace
