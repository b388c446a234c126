// Registering weighings through the real screen: what the four tables hold afterwards, the
// refusals, the rollback of a failure, occurrences, and two stations racing for one half.

#include "StationFixture.h"

#include "forms/DBGrid.h"
#include "station/PesagemDIFDados.h"
#include "station/ServicosPadrao.h"

#include "platform/db/Query.h"
#include "platform/ui/EventWait.h"
#include "support/ApplicationSession.h"

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

namespace {

using Registration = StationFixture;

// Puts a carcass's weighing row into one string: row id, both weights, place, terminal and whether
// the record points at it. A null weight shows as "-", which keeps it apart from a stored 0. After
// half A alone the tail reads ":150.5:0:D:DEMO-DIF:true".
const char *const kCarcaca =
    "select cp.id_carcaca_pesagem || ':' || coalesce(cp.peso1::text, '-') || ':' || coalesce(cp.peso2::text, '-') || ':' ||"
    " cp.local_pesagem_dif || ':' || cp.nome_terminal || ':' || (r.id_carcaca_pesagem = cp.id_carcaca_pesagem)"
    " from karvo_pec.registro_abate r join karvo_pec.carcaca_pesagem cp on cp.id_carcaca_pesagem = r.id_carcaca_pesagem"
    " where r.id_registro_abate = %1";

// Weighs both halves of one carcass and follows the row id through: half A creates the row, and
// half B has to fill the second weight of that same row.
TEST_F(Registration, FirstHalfCreatesTheWeighingRowAndTheSecondUpdatesIt)
{
    abreTela();
    // Counts the halves of the lot weighed so far, band A plus band B, because carcass numbers run
    // per half and not per carcass. If 0 were weighed before, half A gets number 1 and half B
    // number 2.
    const int antes = sql(QStringLiteral("select count(*) from karvo_pec.registro_abate where id_lote_abate = 804"
                                         " and data_pesagem_banda_a is not null")).toInt() +
                      sql(QStringLiteral("select count(*) from karvo_pec.registro_abate where id_lote_abate = 804"
                                         " and data_pesagem_banda_b is not null")).toInt();
    le(QStringLiteral("1200XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    registra(150.5);
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    // A transaction left open here would take the next registration into it.
    EXPECT_FALSE(db->inTransaction());
    const QString primeira = sql(QString::fromLatin1(kCarcaca).arg(100200)).toString();
    // The database assigns the id, so it is taken from the result and used to recognise the row
    // after the second half.
    const QString id = primeira.section(QLatin1Char(':'), 0, 0);
    EXPECT_EQ(primeira, id + QStringLiteral(":150.5:0:D:DEMO-DIF:true"));
    EXPECT_EQ(sql(QStringLiteral("select carcaca1 from karvo_pec.carcaca_pesagem where id_carcaca_pesagem = %1").arg(id)).toInt(),
              antes + 1);
    EXPECT_EQ(sql(QStringLiteral("select classificado || ':' || classificado_dif || ':' || ultimo_ponto_atualizado || ':' ||"
                                 " ultima_banda_classificada || ':' || usuario_classificacao"
                                 " from karvo_pec.registro_abate where id_registro_abate = 100200")).toString(),
              QStringLiteral("1:1:DIF:A:karvo_op"));
    EXPECT_EQ(sql(QStringLiteral("select coalesce(peso_banda1_saida::text, '-') || ':' || coalesce(peso_banda2_saida::text, '-')"
                                 " from karvo_pec.registro_abate_dif where id_registro_abate = 100200")).toString(),
              QStringLiteral("150.5:-"));
    // The screen has to be back at waiting for a badge, or the second half could not be read.
    EXPECT_TRUE(tela->edtEtiqueta->text().isEmpty());
    EXPECT_TRUE(tela->avaliador->pausa_leitura);
    EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Aguardando Leitura Crachá.. "));

    le(QStringLiteral("1200XXXXXXXXB"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    registra(140);
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(sql(QString::fromLatin1(kCarcaca).arg(100200)).toString(), id + QStringLiteral(":150.5:140:D:DEMO-DIF:true"));
    // Half B is the lot's next weighed half too.
    EXPECT_EQ(sql(QStringLiteral("select carcaca1 || '/' || carcaca2 from karvo_pec.carcaca_pesagem where id_carcaca_pesagem = %1")
                      .arg(id))
                  .toString(),
              QStringLiteral("%1/%2").arg(antes + 1).arg(antes + 2));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem where id_carcaca_pesagem in"
                                 " (select id_carcaca_pesagem from karvo_pec.registro_abate where id_registro_abate = 100200)")).toInt(), 1);
    // The second half's exit weight replaces the first's in the DIF row.
    EXPECT_EQ(sql(QStringLiteral("select coalesce(peso_banda1_saida::text, '-') || ':' || coalesce(peso_banda2_saida::text, '-')"
                                 " from karvo_pec.registro_abate_dif where id_registro_abate = 100200")).toString(),
              QStringLiteral("-:140"));
    // The weight class is the one of the whole carcass.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem cp join karvo_pec.classificacao_pesagem c"
                                 " on c.id_classificacao_pesagem = cp.id_classificacao_pesagem"
                                 " where cp.id_carcaca_pesagem = %1 and 290.5 between c.peso_inicial and c.peso_final").arg(id)).toInt(),
              1);
    // The grid has one row per weighed half, so a carcass with both halves counts twice: once
    // through classificado_dif and once through classificado_dif_banda_b. This is why two counts
    // are added.
    EXPECT_EQ(tela->dados->Q_GridPrincipal->recordCount(),
              sql(QStringLiteral("select count(*) from karvo_pec.registro_abate r join karvo_pec.carcaca_pesagem cp"
                                 " on cp.id_carcaca_pesagem = r.id_carcaca_pesagem where upper(cp.nome_terminal) = 'DEMO-DIF'"
                                 " and r.classificado_dif = 1")).toInt() +
                  sql(QStringLiteral("select count(*) from karvo_pec.registro_abate r join karvo_pec.carcaca_pesagem cp"
                                     " on cp.id_carcaca_pesagem = r.id_carcaca_pesagem where upper(cp.nome_terminal) = 'DEMO-DIF'"
                                     " and r.classificado_dif_banda_b = 1")).toInt());
    // This suite leaves the station with its standard services, which list their calls by name in
    // chamadas. The cast gives access to that list.
    auto *servicos = dynamic_cast<TServicosPadrao *>(tela->servicos());
    ASSERT_NE(servicos, nullptr);
    // Each registration left its row of pending work for the weighing row and handed it over.
    const QString pendencia = sql(QStringLiteral("select id_pesagem_dif_registro from karvo_pec.pesagem_dif_registro"
                                                 " where id_registro_abate = 100200 and banda = 'B' and id_carcaca_pesagem = %1")
                                      .arg(id))
                                  .toString();
    // Checked first, because without a row the text searched for below would carry no id.
    ASSERT_FALSE(pendencia.isEmpty());
    EXPECT_TRUE(servicos->chamadas.contains(QStringLiteral("EntregaRegistro(%1)").arg(pendencia)))
        << servicos->chamadas.join(QLatin1Char(' ')).toStdString();
}

// After a weighing only the weighed carcass's rows of the day's grid are read again; the grid
// must still be exactly the day as a full read gives it.
TEST_F(Registration, TheGridAfterEachWeighingIsTheDayAsReadAgain)
{
    abreTela();
    karvo::db::Query *grid = tela->dados->Q_GridPrincipal;
    // A second query with the grid's own statement, so a difference between the two comes from how
    // the grid was refreshed and not from the SQL.
    karvo::db::Query diaInteiro(nullptr);
    diaInteiro.setDatabaseName(QStringLiteral("Data_Base"));
    diaInteiro.setSql(grid->statementText());
    // Turns each row into "field=value" pairs joined by "|", so a difference in any field shows,
    // and the failure message names the field.
    auto linhas = [](karvo::db::Query &q) {
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList linha;
            for (int c = 0; c < q.fieldCount(); ++c)
                linha << q.fieldName(c) + QLatin1Char('=') + q.valueAt(r, c).toString();
            out << linha.join(QLatin1Char('|'));
        }
        return out;
    };
    // The order matters. The third weighing returns to the carcass of the first after another was
    // weighed in between, so the refresh has to handle a carcass that already has a row in the
    // grid.
    const struct
    {
        const char *codigo;
        double peso;
        const char *banda;
    } pesagens[] = {{"1200XXXXXXXXA", 150.5, "A"}, {"1201XXXXXXXXA", 131, "A"}, {"1200XXXXXXXXB", 140, "B"}};
    for (const auto &p : pesagens) {
        SCOPED_TRACE(p.codigo);
        le(QString::fromLatin1(p.codigo));
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
        registra(p.peso);
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
        // Closed and opened again for each weighing, so that it reads the rows as they are now.
        // The date comes from the grid's own parameter, which keeps both queries on the same day.
        diaInteiro.close();
        diaInteiro.paramByName(QStringLiteral("DATA_ABATE")).setAsDate(grid->paramByName(QStringLiteral("DATA_ABATE")).value().toDate());
        diaInteiro.paramByName(QStringLiteral("NOME_TERMINAL")).setAsString(QStringLiteral("DEMO-DIF"));
        diaInteiro.open();
        // Halves weighed in one second may come in either order: compare the rows as a set.
        QStringList tem = linhas(*grid);
        QStringList deve = linhas(diaInteiro);
        std::sort(tem.begin(), tem.end());
        std::sort(deve.begin(), deve.end());
        EXPECT_EQ(tem, deve);
        // The half just weighed is among the rows of the latest second, on top of the grid.
        ASSERT_GT(grid->recordCount(), 0);
        const int colData = grid->fieldIndex(QStringLiteral("DATA_PESAGEM"));
        const QDateTime ultima = grid->valueAt(0, colData).toDateTime();
        // Looks through the rows that share the first row's time and stops at the first with
        // another. The weights can be compared with == because 150.5, 131 and 140 are all exact in
        // binary.
        bool noTopo = false;
        for (int r = 0; r < grid->recordCount() && grid->valueAt(r, colData).toDateTime() == ultima; ++r)
            noTopo = noTopo || (grid->valueAt(r, grid->fieldIndex(QStringLiteral("BANDA"))).toString() == QLatin1String(p.banda) &&
                                grid->valueAt(r, grid->fieldIndex(QStringLiteral("Peso"))).toDouble() == p.peso);
        EXPECT_TRUE(noTopo);
        // From the second row on, no row may be later than the top one.
        for (int r = 1; r < grid->recordCount(); ++r)
            EXPECT_LE(grid->valueAt(r, colData).toDateTime(), ultima) << r;
        // The visible grid has to follow the query behind it, not just the query itself be right.
        EXPECT_EQ(tela->cxGridPrincipal->model()->rowCount(), diaInteiro.recordCount());
    }
}

// Covers the way without the scale: the destination chosen decides that the confirmation panel
// appears in place of the weight panel, and confirma then registers the half.
TEST_F(Registration, ConfirmationWithoutWeightLooksTheClassUpAtPointOne)
{
    abreTela();
    le(QStringLiteral("1201XXXXXXXXA"));
    escolheDestino(5); // "Graxaria": recorded without weight
    EXPECT_TRUE(tela->pnlConfirmaSemPeso->isVisibleTo(tela.get()));
    EXPECT_FALSE(tela->pnlPeso->isVisibleTo(tela.get()));
    confirma();
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    // The stored weight is 0 while the class is the one whose range holds 0.1. The class therefore
    // cannot be checked against peso1, as is done for a weighed half.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate r join karvo_pec.carcaca_pesagem cp"
                                 " on cp.id_carcaca_pesagem = r.id_carcaca_pesagem join karvo_pec.classificacao_pesagem c"
                                 " on c.id_classificacao_pesagem = cp.id_classificacao_pesagem"
                                 " where r.id_registro_abate = 100201 and cp.peso1 = 0 and 0.1 between c.peso_inicial and c.peso_final")).toInt(),
              1);
    EXPECT_EQ(sql(QStringLiteral("select id_tipificacao from karvo_pec.registro_abate where id_registro_abate = 100201")).toInt(), 5);
}

// Runs each refusal on a freshly opened screen and then weighs successfully, to show that a
// refusal leaves neither rows nor an open transaction in the way.
TEST_F(Registration, RefusalsAndFailuresLeaveNothingBehind)
{
    abreTela();
    // Sums up a record as "DIF rows:weighing row id:DIF flag". An untouched record gives "0:-:0".
    // All three come from one statement, so they describe the same moment.
    const auto nadaGravado = [this](int registro) {
        return sql(QStringLiteral("select (select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = %1) ||"
                                  " ':' || coalesce((select id_carcaca_pesagem::text from karvo_pec.registro_abate"
                                  " where id_registro_abate = %1), '-') || ':' || (select coalesce(classificado_dif, 0)"
                                  " from karvo_pec.registro_abate where id_registro_abate = %1)").arg(registro)).toString();
    };
    // The preparations add up, since nothing is restored between the cases; the terminal parameter
    // is set back after the loop. In the first case a weight equal to the minimum, 60, is refused,
    // while further down 61 is accepted for the same code.
    const struct
    {
        const char *preparo;
        const char *codigo;
        double peso;
        QString mensagem;
    } casos[] = {
        {"", "1202XXXXXXXXA", 60, QStringLiteral("Peso miníno inválido para está espécie!")}, // BOI: minimum 60
        {"delete from karvo_pec.classificacao_pesagem where id_especie_gado = 2", "1252XXXXXXXXA", 120,
         QStringLiteral("Classificação Pesagem não cadastrada para a empresa selecionada.")},
        {"update karvo_pcp.parametro_balanca set terminal_dif = 0 where estacao = 'DEMO-DIF'", "1204XXXXXXXXA", 120,
         QStringLiteral("É Necessário informar o terminal do DIF nos parâmetros de produção.")},
    };
    for (const auto &c : casos) {
        if (*c.preparo)
            tdb->exec(QString::fromLatin1(c.preparo));
        // The old screen is destroyed before the next is opened, so each case starts on a screen
        // created after its preparation. The dialogs are cleared so that the single message
        // counted below belongs to this case.
        tela.reset();
        abreTela();
        dialogs->clear();
        le(QString::fromLatin1(c.codigo));
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
        // The record number follows from the first four digits of the code: 1202 gives 100000 +
        // 1202 - 1000 = 100202.
        const int registro = 100000 + QString::fromLatin1(c.codigo).left(4).toInt() - 1000;
        registra(c.peso);
        ASSERT_EQ(dialogs->shown().size(), 1) << c.codigo;
        EXPECT_EQ(dialogs->shown()[0].text, c.mensagem);
        EXPECT_EQ(dialogs->shown()[0].icon, karvo::ui::Icon::Error);
        EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Erro ao Registrar Pesagem"));
        // The refusal has to end its transaction as well, because the same connection serves the
        // cases that follow.
        EXPECT_FALSE(db->inTransaction());
        EXPECT_EQ(nadaGravado(registro), QStringLiteral("0:-:0")) << c.codigo;
    }
    // The station weighs again without being reopened.
    tdb->exec(QStringLiteral("update karvo_pcp.parametro_balanca set terminal_dif = 1 where estacao = 'DEMO-DIF'"));
    // The screen is created anew here too, so this weighing starts with the terminal parameter
    // already set back.
    tela.reset();
    abreTela();
    dialogs->clear();
    le(QStringLiteral("1202XXXXXXXXA"));
    registra(61);
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    // Just the first part is compared, because after a successful weighing the second is an id the
    // database assigned.
    EXPECT_EQ(nadaGravado(100202).section(QLatin1Char(':'), 0, 0), QStringLiteral("1"));
}

// Pending occurrences live in the screen's grid until a half is weighed. The test adds two,
// removes one and checks that the table changes at the registration and not before.
TEST_F(Registration, PendingOccurrencesGoWithTheNextWeighedHalf)
{
    abreTela();
    // Noted before any code is read: the band box's band.
    tela->cmbBanda->setCurrentText(QStringLiteral("AB"));
    tela->btnAdicionarOcorrenciaClick();
    tela->btnAdicionarOcorrenciaClick(); // the same occurrence twice for one band
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown()[0].text, QStringLiteral("Ocorrência já informada para essa banda!"));
    tela->cmbBanda->setCurrentText(QStringLiteral("B"));
    tela->btnAdicionarOcorrenciaClick();
    // AB and B count as different bands, so the same occurrence may be pending for both. Two rows
    // also show that the refused repeat added none.
    EXPECT_EQ(tela->dados->Q_OcorrenciaGrid->recordCount(), 2);
    // Compares all stored occurrences with those tied to a record. Equal counts mean that no
    // pending one was written without its record.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_ocorrencia")).toInt(),
              sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_ocorrencia where id_registro_abate is not null")).toInt());
    const int antes = sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_ocorrencia")).toInt();

    // Removing one pending row writes nothing.
    dialogs->answer(karvo::ui::Button::Yes);
    tela->dados->Q_OcorrenciaGrid->last();
    tela->cxGridDBOcorrenciaCellDblClick();
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_ocorrencia")).toInt(), antes);

    // Drops the earlier messages, so that the check after the weighing sees what the weighing
    // itself showed.
    dialogs->clear();
    le(QStringLiteral("1205XXXXXXXXA"));
    registra(130);
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    // The pending rows were noted for AB and for B, yet the one left is stored with A, the band of
    // the half just weighed. A second row would show in the list as well, for example "A,A".
    EXPECT_EQ(sql(QStringLiteral("select string_agg(banda, ',') from karvo_pec.registro_abate_ocorrencia"
                                 " where id_registro_abate = 100205")).toString(),
              QStringLiteral("A"));
    EXPECT_EQ(tela->dados->Q_OcorrenciaGrid->recordCount(), 0);
}

// Two stations on two sessions accept the same half; the one that registers second must be
// refused and write nothing. The other station runs in a child process of this test.
TEST_F(Registration, TwoStationsRaceForOneHalfAndOneWins)
{
    cadastraEstacao(90, QStringLiteral("DIF-02-TESTE"));
    abreTela();
    // The code is read before the other station starts, so this screen accepts the half while it
    // is still unweighed and holds an outdated view when it registers.
    le(QStringLiteral("1210XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();

    const auto outra = iniciaOutraEstacao(QStringLiteral("DIF-02-TESTE"), QStringLiteral("1210XXXXXXXXA"), 155);
    // Waiting for the child to finish fixes the outcome: the other station's 155 is committed
    // before this one tries 150. A failed check in the child gives a non-zero exit code, and its
    // output is shown.
    ASSERT_TRUE(outra->waitForFinished(60000));
    ASSERT_EQ(outra->exitCode(), 0) << outra->readAll().toStdString();
    ASSERT_EQ(sql(QStringLiteral("select peso1 from karvo_pec.carcaca_pesagem cp join karvo_pec.registro_abate r"
                                 " on r.id_carcaca_pesagem = cp.id_carcaca_pesagem where r.id_registro_abate = 100210")).toDouble(),
              155.0);

    registra(150);
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown()[0].text, QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada."));
    // Both weights are searched for in the whole lot, so a 150 written to a separate, unlinked
    // weighing row would be found too.
    EXPECT_EQ(sql(QStringLiteral("select string_agg(cp.peso1::text, ',') from karvo_pec.carcaca_pesagem cp"
                                 " where cp.id_lote_abate = 804 and cp.peso1 in (150, 155)")).toString(),
              QStringLiteral("155"));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100210")).toInt(), 1);
}

// A half weighed a second time in the same second, with the flags the station checks cleared
// behind its back (so that neither the code's checks nor the registration's re-check under the
// record's lock refuse it): the database alone refuses the second weighing, the operator reads
// why, and nothing of it is written. A trigger of this test stands for a server clock that
// reads the first weighing's second again.
TEST_F(Registration, TheDatabaseAloneRefusesASecondWeighingOfAHalfInTheSameSecond)
{
    // The first weighing passes through unchanged, because the old date is still null. On a second
    // one the new date is replaced by the old, so both carry the same time. Each band has its own
    // date and is handled by itself.
    tdb->exec(QStringLiteral(
        "create function karvo_pec.relogio_parado() returns trigger language plpgsql as $$ begin"
        " if old.data_pesagem_banda_a is not null and new.data_pesagem_banda_a is not null then"
        "   new.data_pesagem_banda_a := old.data_pesagem_banda_a; end if;"
        " if old.data_pesagem_banda_b is not null and new.data_pesagem_banda_b is not null then"
        "   new.data_pesagem_banda_b := old.data_pesagem_banda_b; end if;"
        " return new; end $$;"
        // Fires before the guard (triggers fire in the order of their names).
        "create trigger a_relogio_parado before update on karvo_pec.registro_abate"
        " for each row execute function karvo_pec.relogio_parado()"));
    // One case per band, because each has its own flag columns and its own weight column.
    // limpaFlags is the SET list that clears the flags, and flags is the expression that reads
    // them back.
    const struct
    {
        const char *codigo;
        int registro;
        const char *banda;
        const char *limpaFlags;
        const char *flags; // as cleared: "0/-"
        const char *pesoDaBanda;
    } casos[] = {
        {"1213XXXXXXXXA", 100213, "A", "classificado = 0, classificado_dif = null",
         "classificado || '/' || coalesce(classificado_dif::text, '-')", "cp.peso1"},
        {"1214XXXXXXXXB", 100214, "B", "classificado_banda_b = 0, classificado_dif_banda_b = null",
         "classificado_banda_b || '/' || coalesce(classificado_dif_banda_b::text, '-')", "cp.peso2"},
    };
    abreTela();
    for (const auto &c : casos) {
        SCOPED_TRACE(c.codigo);
        // Captures what a second weighing would change: the half's weight, both exit weights, the
        // weighing date and the number of weighing rows. Taken after the first weighing and again
        // after the refusal, the two strings have to be identical.
        const auto gravado = [&] {
            return sql(QStringLiteral("select %1 || '|' || coalesce(d.peso_banda1_saida::text, '-') || '|' ||"
                                      " coalesce(d.peso_banda2_saida::text, '-') || '|' || r.data_pesagem_banda_%2 || '|' ||"
                                      " (select count(*) from karvo_pec.carcaca_pesagem x where x.id_lote_abate = cp.id_lote_abate"
                                      "   and x.id_carcaca_pesagem = cp.id_carcaca_pesagem)"
                                      " from karvo_pec.registro_abate r"
                                      " join karvo_pec.carcaca_pesagem cp on cp.id_carcaca_pesagem = r.id_carcaca_pesagem"
                                      " join karvo_pec.registro_abate_dif d on d.id_registro_abate = r.id_registro_abate"
                                      " where r.id_registro_abate = %3")
                           .arg(QString::fromLatin1(c.pesoDaBanda), QString::fromLatin1(c.banda).toLower())
                           .arg(c.registro))
                .toString();
        };
        dialogs->clear();
        le(QString::fromLatin1(c.codigo));
        registra(150.5);
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
        const QString primeira = gravado();
        ASSERT_TRUE(primeira.startsWith(QStringLiteral("150.5|"))) << primeira;

        // Written past the station, through the test's own access. With the flags cleared, the
        // station takes the half for an unweighed one.
        tdb->exec(QStringLiteral("update karvo_pec.registro_abate set %1 where id_registro_abate = %2")
                      .arg(QString::fromLatin1(c.limpaFlags))
                      .arg(c.registro));
        le(QString::fromLatin1(c.codigo));
        ASSERT_TRUE(dialogs->shown().isEmpty()) << "the station's checks were not bypassed: " << ultimaMensagem();
        // A weight other than the first 150.5, so that a write that got through would show in
        // gravado.
        registra(151);
        ASSERT_EQ(dialogs->shown().size(), 1);
        EXPECT_EQ(dialogs->shown()[0].text, QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Banda %1 do Registro Abate %2 já foi pesada."
                                                           " Somente o estorno libera uma nova pesagem.")
                                                .arg(QString::fromLatin1(c.banda))
                                                .arg(c.registro));
        EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Erro ao Registrar Pesagem"));
        EXPECT_EQ(gravado(), primeira) << "the second weighing was written";
        // The flags have to be as cleared above and not as a weighing sets them, which shows that
        // the refusal undid the whole registration and not just the weight.
        EXPECT_EQ(sql(QStringLiteral("select %1 from karvo_pec.registro_abate where id_registro_abate = %2")
                          .arg(QString::fromLatin1(c.flags))
                          .arg(c.registro))
                      .toString(),
                  QStringLiteral("0/-"))
            << "the flags the second weighing set stayed";
        EXPECT_FALSE(db->inTransaction());
    }
}

// Two stations weigh halves of one lot at the same moment: each half gets its own carcass
// number. Both stations run in child processes; a gate (an advisory lock this test holds,
// which the weighing row's trigger waits for) keeps the first one between its count and its
// commit until the second has reached its count too.
TEST_F(Registration, TwoStationsOnOneLotDrawDifferentCarcassNumbers)
{
    cadastraEstacao(91, QStringLiteral("DIF-03-TESTE"));
    cadastraEstacao(92, QStringLiteral("DIF-04-TESTE"));
    // The trigger asks for the lock in shared mode. It waits while the test holds the lock
    // exclusively, and once that is released both stations can hold it together, so the gate does
    // not put them in order itself. Each gives it back when its transaction ends.
    tdb->exec(QStringLiteral(
        "create function karvo_pec.portao_teste() returns trigger language plpgsql as"
        " $$ begin perform pg_advisory_xact_lock_shared(74110); return new; end $$;"
        "create trigger portao_teste before insert or update on karvo_pec.carcaca_pesagem"
        " for each row execute function karvo_pec.portao_teste();"));
    // The lock belongs to the session that took it, so the gate has a connection of its own, apart
    // from those the test uses for its queries.
    PGconn *portao = PQconnectdb(tdb->adminConninfo().toUtf8().constData());
    ASSERT_EQ(PQstatus(portao), CONNECTION_OK);
    PQclear(PQexec(portao, "select pg_advisory_lock(74110)"));
    // Counts the sessions of this database that wait for a lock of whatever kind, so a station at
    // the gate and one at the lot's lock both count.
    const auto aguardandoTrava = [this] {
        return sql(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database()"
                                  " and wait_event_type = 'Lock'")).toInt();
    };

    // Records 100208 and 100209 are halves of lot 804, where nothing is weighed yet.
    const auto primeira = iniciaOutraEstacao(QStringLiteral("DIF-03-TESTE"), QStringLiteral("1208XXXXXXXXA"), 150);
    const auto segunda = iniciaOutraEstacao(QStringLiteral("DIF-04-TESTE"), QStringLiteral("1209XXXXXXXXA"), 151);
    // Both stations wait: one at the gate, the other at the gate too or at the lot's lock.
    QElapsedTimer desdeConsulta;
    int paradas = 0;
    // Asks the database at most every 200 ms, and at once the first time, when the timer is not
    // yet valid. The wait also stops when either child ends, so a station that fails early does
    // not cost the full 90 seconds.
    const bool ambasParadas = karvo::ui::processEventsUntil(
        [&] {
            if (!desdeConsulta.isValid() || desdeConsulta.elapsed() >= 200) {
                desdeConsulta.restart();
                paradas = aguardandoTrava();
            }
            return paradas >= 2 || primeira->state() == QProcess::NotRunning || segunda->state() == QProcess::NotRunning;
        },
        90000);
    // The gate opens before the outcome of the wait is checked. Otherwise the children would stay
    // blocked and could not finish.
    PQclear(PQexec(portao, "select pg_advisory_unlock(74110)"));
    PQfinish(portao);
    EXPECT_TRUE(ambasParadas);
    ASSERT_TRUE(primeira->waitForFinished(60000));
    ASSERT_TRUE(segunda->waitForFinished(60000));
    ASSERT_EQ(primeira->exitCode(), 0) << primeira->readAll().toStdString();
    ASSERT_EQ(segunda->exitCode(), 0) << segunda->readAll().toStdString();
    // The lot starts at 0, so the first station takes 1, and the second has to count that half and
    // take 2. Had both counted before either committed, the result would be "1,1". Sorting by
    // number leaves open which station came first.
    EXPECT_EQ(sql(QStringLiteral("select string_agg(cp.carcaca1::text, ',' order by cp.carcaca1)"
                                 " from karvo_pec.carcaca_pesagem cp join karvo_pec.registro_abate r"
                                 " on r.id_carcaca_pesagem = cp.id_carcaca_pesagem"
                                 " where r.id_registro_abate in (100208, 100209)")).toString(),
              QStringLiteral("1,2"));
}

// The other station of the races above (skipped unless one of them runs it).
TEST(OtherStation, RegistersTheRaceCode)
{
    // The starting test passes the database, station, code and weight in environment variables.
    // Without a database this is an ordinary run of the suite, and the test skips itself.
    const QString database = qEnvironmentVariable("KARVO_RACE_DATABASE");
    if (database.isEmpty())
        GTEST_SKIP() << "run by TwoStationsRaceForOneHalfAndOneWins";
    Workstation workstation;
    workstation.name = qEnvironmentVariable("KARVO_RACE_STATION", QStringLiteral("DIF-02-TESTE"));
    // Installed before the connection and the screen are created, so both see this process as the
    // other station.
    karvo::io::HostEnvironment::install(&workstation);
    karvo::ui::ScriptedDialogs dialogs;
    karvo::db::Database db(QStringLiteral("Data_Base"));
    // Has to come before open, since it acts on connecting.
    karvo::test::enableOnConnect(db);
    // Connects as karvo_op instead of postgres, so the registration runs with that user's rights
    // and is recorded under its name.
    db.open(karvo::test::TestDatabase::clusterConninfo(database).replace(QStringLiteral("user=postgres"),
                                                                          QStringLiteral("user=karvo_op")));
    TF_PesagemDIF tela(nullptr, nullptr);
    tela.show();
    tela.edtEtiqueta->setText(qEnvironmentVariable("KARVO_RACE_CODE"));
    // No key or focus change takes place here, so the handler for leaving the badge field is
    // called directly to have the code read.
    tela.edtEtiquetaExit();
    registraEEspera(tela, qEnvironmentVariable("KARVO_RACE_WEIGHT").toDouble());
    // A refusal reaches the operator as a dialog, so one shown here fails the test, and the
    // starting process sees that in the exit code.
    EXPECT_TRUE(dialogs.shown().isEmpty()) << (dialogs.shown().isEmpty() ? std::string() : dialogs.shown().last().text.toStdString());
    // The environment points at the local workstation, so it is removed before that object goes
    // out of scope.
    karvo::io::HostEnvironment::install(nullptr);
}

} // namespace
