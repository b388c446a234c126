// Reversing the workstation's last weighing through the real screen.

#include "StationFixture.h"

#include "station/PesagemDIFDados.h"

#include "platform/db/Query.h"

#include <QComboBox>
#include <QTest>
#include <QLabel>
#include <QLineEdit>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

class Reversal : public StationFixture
{
protected:
    void pesa(const char *codigo, double peso)
    {
        le(QString::fromLatin1(codigo));
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
        registra(peso);
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    }

    // Half A of the record was weighed a minute earlier (halves weighed within one second have
    // no order of their own).
    void antecipaBandaA(int registro)
    {
        tdb->exec(QStringLiteral("alter table karvo_pec.registro_abate disable trigger registro_abate_protege_banda_a;"
                                 "update karvo_pec.registro_abate set data_pesagem_banda_a = data_pesagem_banda_a - interval '1 minute'"
                                 " where id_registro_abate = %1;"
                                 "alter table karvo_pec.registro_abate enable trigger registro_abate_protege_banda_a;")
                      .arg(registro));
    }

    // The answer must be queued before the click, because the question comes up inside
    // btnEstornarClick.
    void estorna()
    {
        dialogs->answer(karvo::ui::Button::Yes);
        tela->btnEstornarClick();
    }

    // Gives weighing row id, weight A, weight B, class flag A, class flag B and number of DIF
    // rows, joined by '|', with '-' for null. A record with half A alone at 150 reads
    // "id|150|0|1|-|1", and one never weighed reads "-|-|-|-|-|0".
    QString estado(int registro)
    {
        // The left join keeps a record that has no weighing row; an inner join would return no
        // line for it and a full reversal could not be checked.
        return sql(QStringLiteral(
                       "select coalesce(r.id_carcaca_pesagem::text, '-') || '|' || coalesce(cp.peso1::text, '-') || '|' ||"
                       " coalesce(cp.peso2::text, '-') || '|' || coalesce(r.classificado_dif::text, '-') || '|' ||"
                       " coalesce(r.classificado_dif_banda_b::text, '-') || '|' ||"
                       " (select count(*) from karvo_pec.registro_abate_dif d where d.id_registro_abate = r.id_registro_abate)"
                       " from karvo_pec.registro_abate r left join karvo_pec.carcaca_pesagem cp"
                       " on cp.id_carcaca_pesagem = r.id_carcaca_pesagem where r.id_registro_abate = %1")
                       .arg(registro))
            .toString();
    }
};

TEST_F(Reversal, TheOnlyHalfGoesWithItsRowsAndCanBeWeighedAgain)
{
    abreTela();
    pesa("1220XXXXXXXXA", 150);
    tela->btnAdicionarOcorrenciaClick(); // an occurrence noted after the weighing goes nowhere yet
    const int ocorrencias = sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_ocorrencia")).toInt();
    // The question names the weighing it undoes: lot, sequence, band, weight and time.
    const QString detalhe = sql(QStringLiteral("select 'Carcaça: lote ' || l.numero_lote || ', seq. ' || r.sequencia_abate ||"
                                               " ' - banda A - 150,0 kg - pesada às ' || to_char(r.data_pesagem_banda_a, 'HH24:MI:SS')"
                                               " from karvo_pec.registro_abate r join karvo_pec.lote_abate l"
                                               " on l.id_lote_abate = r.id_lote_abate where r.id_registro_abate = 100220"))
                                .toString();
    estorna();
    EXPECT_EQ(dialogs->shown().last().text, QStringLiteral("Deseja estornar a ultima pesagem?\n") + detalhe);
    EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Pesagem Estornada .."));
    EXPECT_EQ(estado(100220), QStringLiteral("-|-|-|-|-|0")) << "no weighing row, no link, no DIF row";
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_ocorrencia")).toInt(), ocorrencias);
    EXPECT_FALSE(tela->avaliador->pausa_leitura);
    EXPECT_FALSE(db->inTransaction());

    dialogs->clear();
    pesa("1220XXXXXXXXA", 151);
    const QString depois = estado(100220);
    EXPECT_TRUE(depois.endsWith(QStringLiteral("|151|0|1|-|1"))) << depois.toStdString();
}

TEST_F(Reversal, OneOfTwoHalvesKeepsTheOtherAndItsClass)
{
    abreTela();
    pesa("1221XXXXXXXXA", 150);
    // Half A was weighed a minute before half B.
    antecipaBandaA(100221);
    pesa("1221XXXXXXXXB", 140);
    const QString id = estado(100221).section(QLatin1Char('|'), 0, 0);
    estorna();
    // Half B was the later one, so its weight goes back to 0 and its flag to null, while the row
    // keeps its id and half A its 150.
    EXPECT_EQ(estado(100221), id + QStringLiteral("|150|0|1|-|1"));
    // The weighing row must point to a weight class whose range holds 150, the weight that is
    // left.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem cp join karvo_pec.classificacao_pesagem c"
                                 " on c.id_classificacao_pesagem = cp.id_classificacao_pesagem where cp.id_carcaca_pesagem = %1"
                                 " and 150 between c.peso_inicial and c.peso_final").arg(id)).toInt(),
              1);
    // Pressing again reverses the half before it.
    estorna();
    EXPECT_EQ(estado(100221), QStringLiteral("-|-|-|-|-|0"));
}

TEST_F(Reversal, NothingToReverseHereOrNoAnswer)
{
    // The demo's weighings of this workstation belong to another one now.
    tdb->exec(QStringLiteral("update karvo_pec.carcaca_pesagem set nome_terminal = 'DIF-02' where nome_terminal = 'DEMO-DIF';"
                             "update karvo_pec.registro_abate set nome_terminal_banda_a = 'DIF-02'"
                             " where nome_terminal_banda_a = 'DEMO-DIF';"
                             "update karvo_pec.registro_abate set nome_terminal_banda_b = 'DIF-02'"
                             " where nome_terminal_banda_b = 'DEMO-DIF'"));
    abreTela();
    // A fingerprint of the tables in one text: weighing rows, total weight, DIF rows and
    // classified records. Comparing it before and after covers the whole data set, not just one
    // record.
    const QString pesagens = QStringLiteral(
        "select count(*) || ':' || sum(coalesce(cp.peso1, 0) + coalesce(cp.peso2, 0)) || ':' ||"
        " (select count(*) from karvo_pec.registro_abate_dif) || ':' ||"
        " (select count(*) from karvo_pec.registro_abate where classificado_dif = 1 or classificado_dif_banda_b = 1)"
        " from karvo_pec.carcaca_pesagem cp");
    const QString antes = sql(pesagens).toString();
    estorna();
    EXPECT_EQ(dialogs->shown().last().text,
              QStringLiteral("Atenção! Não foi possível localizar pesagens realizadas por esta Estação de Trabalho ou não foi "
                             "realizada nenhuma pesagem."));
    EXPECT_EQ(dialogs->shown().last().icon, karvo::ui::Icon::Error);
    EXPECT_EQ(sql(pesagens).toString(), antes) << "nothing to reverse changes nothing";

    dialogs->clear();
    pesa("1222XXXXXXXXA", 150);
    dialogs->clear();
    dialogs->answer(karvo::ui::Button::No);
    tela->btnEstornarClick();
    // One dialog means that the question was asked and that no message followed the refusal.
    EXPECT_EQ(dialogs->shown().size(), 1);
    EXPECT_TRUE(estado(100222).endsWith(QStringLiteral("|150|0|1|-|1")));
    EXPECT_FALSE(tela->avaliador->pausa_leitura);

    // The weighing stays but its DIF row is gone, so the reversal must stop with a message and
    // leave the weight and the flag as they were.
    tdb->exec(QStringLiteral("delete from karvo_pec.registro_abate_dif where id_registro_abate = 100222"));
    dialogs->clear();
    estorna();
    EXPECT_EQ(dialogs->shown().last().text,
              QStringLiteral("ATENÇÃO! Não foi encontrado nenhum Registro Abate D.I.F. para estorno. Por favor verifique."));
    EXPECT_TRUE(estado(100222).endsWith(QStringLiteral("|150|0|1|-|0"))) << "nothing changed";
}

// The weighing row names the station that created it; half B weighed on it at another station
// is that station's to reverse. Here only this station's own half A is.
TEST_F(Reversal, AHalfWeighedElsewhereOnThisStationsRowIsNotReversedHere)
{
    cadastraEstacao(90, QStringLiteral("DIF-02-TESTE"));
    abreTela();
    pesa("1224XXXXXXXXA", 150);
    // Makes the other station's half B the latest on the row, so a reversal that went by time
    // alone would pick the wrong half.
    antecipaBandaA(100224);
    // The other station runs as a process of its own, so its exit code is checked before its
    // weighing is relied on.
    const auto outra = iniciaOutraEstacao(QStringLiteral("DIF-02-TESTE"), QStringLiteral("1224XXXXXXXXB"), 140);
    ASSERT_TRUE(outra->waitForFinished(60000));
    ASSERT_EQ(outra->exitCode(), 0) << outra->readAll().toStdString();
    const QString id = estado(100224).section(QLatin1Char('|'), 0, 0);
    ASSERT_EQ(estado(100224), id + QStringLiteral("|150|140|1|1|1"));

    estorna();
    EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Pesagem Estornada .."));
    // Weight A becomes 0 and its flag null, but the weighing row and the DIF row stay because half
    // B still uses them.
    EXPECT_EQ(estado(100224), id + QStringLiteral("|0|140|-|1|1"));
    // Half B is not this station's: nothing is left here to reverse.
    dialogs->clear();
    estorna();
    EXPECT_EQ(estado(100224), id + QStringLiteral("|0|140|-|1|1"));
    EXPECT_EQ(sql(QStringLiteral("select nome_terminal_banda_b from karvo_pec.registro_abate where id_registro_abate = 100224"))
                  .toString(),
              QStringLiteral("DIF-02-TESTE"));
}

// The other half weighed on another station at the very moment of the reversal: that station's
// registration holds the record (here held up at the lot's lock) while the reversal is asked;
// the reversal waits for it and undoes only its own half, the other half's weight kept.
TEST_F(Reversal, AReversalDuringTheOtherHalfsRegistrationKeepsThatHalf)
{
    cadastraEstacao(90, QStringLiteral("DIF-02-TESTE"));
    abreTela();
    pesa("1224XXXXXXXXA", 150);
    antecipaBandaA(100224);
    const QString id = estado(100224).section(QLatin1Char('|'), 0, 0);

    PGconn *lote = tdb->connectRaw();
    PGconn *olha = tdb->connectRaw();
    const auto executa = [](PGconn *c, const char *comando) {
        PGresult *r = PQexec(c, comando);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        return ok;
    };
    const auto esperando = [olha] {
        PGresult *r = PQexec(olha, "select count(*) from pg_locks where not granted");
        const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        return n;
    };
    ASSERT_TRUE(executa(lote, "begin"));
    ASSERT_TRUE(executa(lote, "select 1 from karvo_pec.lote_abate where id_lote_abate ="
                              " (select id_lote_abate from karvo_pec.registro_abate where id_registro_abate = 100224) for update"));
    const auto outra = iniciaOutraEstacao(QStringLiteral("DIF-02-TESTE"), QStringLiteral("1224XXXXXXXXB"), 140);
    ASSERT_TRUE(QTest::qWaitFor([&] { return esperando() >= 1 || outra->state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(outra->state(), QProcess::Running) << "the other station did not wait at the lot: " << outra->readAll().toStdString();
    // Once the reversal waits too, the other station's registration goes on to its commit.
    std::atomic<bool> soltou = false;
    std::jthread solta([&] {
        for (int i = 0; i < 3000 && esperando() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        soltou = executa(lote, "commit");
    });
    estorna();
    solta.join();
    PQfinish(lote);
    PQfinish(olha);
    ASSERT_TRUE(soltou);
    ASSERT_TRUE(outra->waitForFinished(60000));
    EXPECT_EQ(outra->exitCode(), 0) << outra->readAll().toStdString();

    EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Pesagem Estornada .."));
    EXPECT_EQ(estado(100224), id + QStringLiteral("|0|140|-|1|1")) << "half B's weighing is lost or half A kept";
}

// A DIF row without destination or reason (written before they were required, or by another
// program) stays in the day's lists: the other half updates it and the reversal finds it.
TEST_F(Reversal, ADifRowWithoutDestinationOrReasonStaysVisibleAndReversible)
{
    abreTela();
    // The station itself records no half without them.
    const struct
    {
        QComboBox *seletor;
        QString mensagem;
    } recusas[] = {{tela->dbcDestino, QStringLiteral("Informe o Destino.")},
                   {tela->dbcMotivo, QStringLiteral("Informe o Motivo de entrada no DIF.")}};
    for (const auto &r : recusas) {
        dialogs->clear();
        le(QStringLiteral("1226XXXXXXXXA"));
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
        r.seletor->setCurrentIndex(-1);
        registra(150);
        ASSERT_EQ(dialogs->shown().size(), 1);
        EXPECT_EQ(ultimaMensagem(), r.mensagem);
        EXPECT_EQ(estado(100226), QStringLiteral("-|-|-|-|-|0"));
        r.seletor->setCurrentIndex(0);
    }

    dialogs->clear();
    pesa("1226XXXXXXXXA", 150);
    const QString semClassificacao = QStringLiteral(
        "update karvo_pec.registro_abate_dif set id_tipificacao = null, id_motivo_entrada_dif = null where id_registro_abate = 100226");
    tdb->exec(semClassificacao);
    antecipaBandaA(100226);
    pesa("1226XXXXXXXXB", 140);
    const QString id = estado(100226).section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(estado(100226), id + QStringLiteral("|150|140|1|1|1"));

    tdb->exec(semClassificacao);
    estorna();
    EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Pesagem Estornada .."));
    EXPECT_EQ(estado(100226), id + QStringLiteral("|150|0|1|-|1"));
    // The half left is in the day's grid, reason and all empty.
    karvo::db::Query *grid = tela->dados->Q_GridPrincipal;
    int linhas = 0;
    for (int r = 0; r < grid->recordCount(); ++r)
        linhas += grid->valueAt(r, grid->fieldIndex(QStringLiteral("Rastreabilidade"))).toInt() == 226 ? 1 : 0;
    EXPECT_EQ(linhas, 1);
    estorna();
    EXPECT_EQ(estado(100226), QStringLiteral("-|-|-|-|-|0"));
}

TEST_F(Reversal, AFailureChangesNothing)
{
    abreTela();
    // A single half is weighed on purpose: its reversal deletes the weighing row and so fires the
    // trigger below, while with two halves the row would be kept.
    pesa("1223XXXXXXXXA", 150);
    const QString antes = estado(100223);
    // The weighing row cannot be deleted: the last statement of the reversal fails.
    tdb->exec(QStringLiteral("create function karvo_pec.recusa_exclusao() returns trigger language plpgsql as"
                             " $$ begin raise exception 'exclusão recusada'; end $$;"
                             "create trigger recusa before delete on karvo_pec.carcaca_pesagem"
                             " for each row execute function karvo_pec.recusa_exclusao();"));
    dialogs->answer(karvo::ui::Button::Yes);
    EXPECT_THROW(tela->btnEstornarClick(), std::exception);
    // The steps done before the failing delete must be rolled back too, so the whole state text
    // has to match, and the transaction must be closed despite the exception.
    EXPECT_EQ(estado(100223), antes);
    EXPECT_FALSE(db->inTransaction());
}

} // namespace
