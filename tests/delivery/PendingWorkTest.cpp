// The pending work a registration writes and the stations share, on the plant database as the
// operator's login sees it: what each registration owes, claims that two stations never share,
// the waits between failed rounds, labels left by a station that ended, and the day's open work.

#include "delivery/PendingWork.h"

#include "platform/db/Database.h"
#include "support/ApplicationSession.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace karvo::delivery;
using karvo::db::Database;
using karvo::test::TestDatabase;

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Halves of the demo day weighed at DEMO-DIF: records 100133..100135, half A, carcass rows
// 200133..200135; record 100121 has both halves (carcass row 200121).
Registration metade(double registro, const char *banda)
{
    Registration r;
    r.idRegistroAbate = registro;
    r.idLoteAbate = 0;
    // The carcass row number follows from the record number: 100133 gives 200000 + 133 = 200133,
    // and 100121 gives 200121, matching the demo rows named above.
    r.idCarcacaPesagem = 200000 + (registro - 100000);
    r.banda = QString::fromLatin1(banda);
    r.peso = 150.5;
    r.dataAbate = QDate::currentDate();
    r.codigoEmpresa = 1;
    // The name is in lower case here while the tests look rows up as both demo-dif and DEMO-DIF,
    // so they pass only if the store treats the two spellings as one workstation.
    r.workstation = s("demo-dif");
    r.classification = true;
    r.label = true;
    r.labelLayout = 1;
    r.labelPort = s("/tmp/etiqueta");
    return r;
}

// Keeps one station connection for the test body; station() opens another when a test needs two at
// once. tdb is declared before db, so db's connection closes before the test database goes.
class PendingWorkStore : public ::testing::Test
{
protected:
    void SetUp() override { db = station(); }
    // A connection of the plant operator, set up as the station's.
    std::unique_ptr<Database> station() const
    {
        auto d = std::make_unique<Database>(QString());
        karvo::test::openAsStation(*d, tdb);
        return d;
    }
    QStringList owed(qint64 registration) const
    {
        // An item reads as order, kind, service band and state, so the second band's report of a
        // half B is "2 CLASSIFICACAO 2 PENDENTE". The sequence comes from registrationWork and is
        // compared too.
        QStringList out;
        for (const WorkItem &w : registrationWork(*db, registration))
            out << QStringLiteral("%1 %2 %3 %4").arg(w.order).arg(kindText(w.kind)).arg(w.serviceBand).arg(stateText(w.state));
        return out;
    }
    QVariant sql(const QString &statement) const { return tdb.scalar(statement); }

    TestDatabase tdb;
    std::unique_ptr<Database> db;
};

TEST_F(PendingWorkStore, ARegistrationWritesWhatItOwesInTheOrderItGoes)
{
    // The order number belongs to the kind of work and is not a running count: half A has its
    // label at 4 although it owes nothing at 2 and 3. Weights and labels carry service band 0, and
    // carcaca 0 stands for a registration with no carcass weighing row.
    const struct
    {
        const char *name;
        const char *banda;
        bool classification, weights, label;
        double carcaca;
        QStringList expected;
    } cases[] = {
        {"half A, reports and label", "A", true, false, true, 200133,
         {s("1 CLASSIFICACAO 1 PENDENTE"), s("4 ETIQUETA 0 PENDENTE")}},
        {"half B reports both bands, then the weights, then the label", "B", true, true, true, 200121,
         {s("1 CLASSIFICACAO 1 PENDENTE"), s("2 CLASSIFICACAO 2 PENDENTE"), s("3 PESO 0 PENDENTE"),
          s("4 ETIQUETA 0 PENDENTE")}},
        {"no integration and no label", "B", false, false, false, 200121, {}},
        {"no label without a carcass weighing row", "A", false, false, true, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Registration r = metade(100121, c.banda);
        r.classification = c.classification;
        r.weights = c.weights;
        r.label = c.label;
        r.idCarcacaPesagem = c.carcaca;
        const qint64 id = record(*db, r);
        // A registration that owes nothing must still get a positive id and count as recorded, as
        // the last two cases check with an empty list.
        ASSERT_GT(id, 0);
        EXPECT_TRUE(recorded(*db, id));
        EXPECT_EQ(owed(id), c.expected);
    }
}

TEST_F(PendingWorkStore, TheRegistrationKeepsTheScaleBytesAndItsWorkstation)
{
    Registration r = metade(100133, "A");
    // The length is given because the reading ends in a zero byte, where a plain C string would
    // stop: 1 start byte, 15 characters, CR and LF, 0xff and 0x00 make 20.
    r.scaleReading = QByteArray("\x02ST,GS,+0153.0kg\r\n\xff\x00", 20);
    db->startTransaction();
    const qint64 id = record(*db, r);
    // Nothing of it is there for another session before the commit.
    EXPECT_EQ(sql(s("SELECT count(*) FROM karvo_pec.pesagem_dif_registro WHERE id_pesagem_dif_registro = %1").arg(id)).toInt(), 0);
    db->commit();
    // Hex makes the comparison byte for byte, including the final zero. The name comes back in
    // upper case although it was given as demo-dif.
    EXPECT_EQ(sql(s("SELECT encode(leitura_balanca, 'hex') || ' ' || nome_terminal FROM karvo_pec.pesagem_dif_registro"
                    " WHERE id_pesagem_dif_registro = %1").arg(id)).toString(),
              QString::fromLatin1(r.scaleReading.toHex()) + s(" DEMO-DIF"));
    // The application adds and updates its delivery work, never deletes it.
    EXPECT_THROW(db->execute(s("DELETE FROM karvo_pec.pesagem_dif_registro WHERE id_pesagem_dif_registro = %1").arg(id)),
                 karvo::db::DatabaseError);
}

TEST_F(PendingWorkStore, AClaimedReportIsSkippedByAnotherStationAndLeftPendingWhenItsStationDies)
{
    const qint64 primeira = record(*db, metade(100133, "A"));
    const qint64 segunda = record(*db, metade(100134, "A"));
    const QList<qint64> devidas = dueReports(*db, s("demo-dif"), false);
    ASSERT_EQ(devidas.size(), 2);
    auto outra = station();

    // A report claim lasts as long as the transaction it is made in, so one must be open before
    // claimReportRow and stay open until recordReport and the commit.
    db->startTransaction();
    const auto minha = claimReportRow(*db, devidas[0]);
    ASSERT_TRUE(minha);
    EXPECT_EQ(minha->registrationId, primeira);

    // Both connections are used from this one thread, so the second claim has to come back empty
    // at once; if it waited for the first station's lock, the test would hang.
    outra->startTransaction();
    EXPECT_FALSE(claimReportRow(*outra, devidas[0])) << "the first station holds it";
    const auto dela = claimReportRow(*outra, devidas[1]);
    ASSERT_TRUE(dela);
    EXPECT_EQ(dela->registrationId, segunda);
    recordReport(*outra, *dela, ReportOutcome{ReportOutcome::Kind::Delivered, 1, s("{\"msg\":\"ok\"}"), {}}, 30, 900);
    outra->commit();
    EXPECT_FALSE(claimReportRow(*outra, devidas[1])) << "delivered";

    // The first station dies with its row claimed: the row is pending for whoever looks next.
    db->rollback();
    EXPECT_EQ(dueReports(*outra, s("DEMO-DIF"), false), QList<qint64>{devidas[0]});
    outra->startTransaction();
    const auto deNovo = claimReportRow(*outra, devidas[0]);
    ASSERT_TRUE(deNovo);
    // Claiming alone does not count as an attempt: the count grows when recordReport writes an
    // outcome, and the first station's claim was rolled back without one.
    EXPECT_EQ(deNovo->attempts, 0);
    outra->rollback();
    EXPECT_EQ(owed(segunda).value(0), s("1 CLASSIFICACAO 1 ENTREGUE"));
    EXPECT_EQ(sql(s("SELECT resposta FROM karvo_pec.pesagem_dif_entrega WHERE id_pesagem_dif_entrega = %1").arg(dela->id)).toString(),
              s("{\"msg\":\"ok\"}"));
}

TEST_F(PendingWorkStore, AFailedReportWaitsLongerAfterEachRoundUpToTheBoundAndAResendMakesItDueAtOnce)
{
    // rounds -> seconds, first wait 30 s, at most 900 s
    for (const auto &[rounds, wait] : {std::pair{1, 30}, {2, 60}, {3, 120}, {5, 480}, {6, 900}, {40, 900}})
        EXPECT_EQ(retryWaitSeconds(rounds, 30, 900), wait) << rounds;
    EXPECT_EQ(retryWaitSeconds(1, 0, 0), 1);

    const qint64 registro = record(*db, metade(100133, "A"));
    const qint64 id = registrationWork(*db, registro).first().id;
    for (int round = 1; round <= 2; ++round) {
        // Not due before its wait has passed; a station that opens takes it at once.
        EXPECT_EQ(dueReports(*db, s("DEMO-DIF"), false).size(), round == 1 ? 1 : 0);
        // With true the wait is ignored: in the second round the row failed a moment ago and has
        // about 30 seconds to go, so the call with false finds nothing while this one returns it.
        ASSERT_EQ(dueReports(*db, s("DEMO-DIF"), true), QList<qint64>{id});
        db->startTransaction();
        const auto row = claimReportRow(*db, id);
        ASSERT_TRUE(row) << round;
        // The outcome carries 3 attempts for one round. tentativas adds them up, 3 and then 6,
        // while the wait grows by rounds, 30 and then 60 seconds; counted by attempts, the first
        // wait would already be 120.
        recordReport(*db, *row, ReportOutcome{ReportOutcome::Kind::Failed, 3, {}, s("Erro 500")}, 30, 900);
        db->commit();
        EXPECT_EQ(sql(s("SELECT extract(epoch FROM proxima_tentativa - ultima_tentativa)::int || ' ' || tentativas || ' ' || motivo"
                        " FROM karvo_pec.pesagem_dif_entrega WHERE id_pesagem_dif_entrega = %1").arg(row->id)).toString(),
                  s("%1 %2 Erro 500").arg(30 << (round - 1)).arg(3 * round));
    }
    // The label of this registration is still owed, so pending at 0 shows that this count leaves
    // labels out. nextAttempt lies after now because a wait of 60 seconds was just set.
    const Summary resumo = summary(*db, s("DEMO-DIF"));
    EXPECT_EQ(resumo.failed, 1);
    EXPECT_EQ(resumo.pending, 0);
    EXPECT_TRUE(resumo.nextAttempt > resumo.now);

    EXPECT_FALSE(resend(*db, id, s("DIF-02"))) << "another workstation's row";
    ASSERT_TRUE(resend(*db, id, s("demo-dif")));
    EXPECT_EQ(dueReports(*db, s("DEMO-DIF"), false), QList<qint64>{id});
    // A delivered report is not sent again.
    db->startTransaction();
    const auto claimed = claimReportRow(*db, id);
    ASSERT_TRUE(claimed);
    recordReport(*db, *claimed, ReportOutcome{ReportOutcome::Kind::Delivered, 1, s("ok"), {}}, 30, 900);
    db->commit();
    EXPECT_FALSE(resend(*db, id, s("DEMO-DIF")));
    EXPECT_FALSE(claimReportRow(*db, id));
}

TEST_F(PendingWorkStore, LabelsOfAStationNoLongerOpenAreInterruptedWhileALiveStationsAreLeftAlone)
{
    auto viva = station();
    // The mark is a session-level advisory lock on the pair kStationMarkKey and 4242. PostgreSQL
    // holds it until the session ends, so the lock tells whether the station is alive without any
    // clean-up by the station itself.
    viva->execute(s("SELECT pg_advisory_lock(%1, 4242)").arg(kStationMarkKey));
    Registration daViva = metade(100133, "A");
    daViva.stationMark = 4242;
    Registration daMorta = metade(100134, "A");
    daMorta.stationMark = 777; // nobody holds it
    const qint64 idViva = record(*db, daViva);
    const qint64 idMorta = record(*db, daMorta);
    const qint64 etiquetaViva = registrationWork(*db, idViva).last().id;

    EXPECT_EQ(interruptAbandonedLabels(*db, s("DEMO-DIF")), 1);
    EXPECT_EQ(owed(idMorta).last(), s("4 ETIQUETA 0 INTERROMPIDA"));
    EXPECT_EQ(owed(idViva).last(), s("4 ETIQUETA 0 PENDENTE"));

    // The live station prints it; it dies while printing: the label is interrupted, never printed again by itself.
    const auto impressao = claimLabel(*db, etiquetaViva, s("DEMO-DIF"), 4242);
    ASSERT_TRUE(impressao);
    // No transaction is open around this claim, unlike a report's. The claim outlasts the call, so
    // even the same station with the same mark cannot take the label twice.
    EXPECT_FALSE(claimLabel(*db, etiquetaViva, s("DEMO-DIF"), 4242)) << "taken once";
    EXPECT_EQ(interruptAbandonedLabels(*db, s("DEMO-DIF")), 0);
    viva.reset();
    // Its server process lets go of the mark as it ends, a moment after the connection.
    QDeadlineTimer prazo(10000);
    // pg_locks shows the second key of a two-key advisory lock as objid. Without this wait the
    // next call could still see the mark held and interrupt nothing.
    while (sql(s("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4242")).toInt() != 0 && !prazo.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(interruptAbandonedLabels(*db, s("DEMO-DIF")), 1);
    EXPECT_EQ(owed(idViva).last(), s("4 ETIQUETA 0 INTERROMPIDA"));
    EXPECT_EQ(sql(s("SELECT resultado FROM karvo_pec.pesagem_dif_impressao WHERE id_pesagem_dif_impressao = %1").arg(*impressao)).toString(),
              s("INTERROMPIDA"));
}

TEST_F(PendingWorkStore, OnlyAPrintedLabelMarksTheCarcassRowPrintedAndACopyIsRecordedWithItsReason)
{
    tdb.exec(s("UPDATE karvo_pec.carcaca_pesagem SET impresso = 0 WHERE id_carcaca_pesagem IN (200133, 200134)"));
    const qint64 falha = record(*db, metade(100133, "A"));
    const qint64 boa = record(*db, metade(100134, "A"));
    const qint64 etiquetaFalha = registrationWork(*db, falha).last().id;
    const qint64 etiquetaBoa = registrationWork(*db, boa).last().id;

    recordPrint(*db, *claimLabel(*db, etiquetaFalha, s("DEMO-DIF"), 0), PrintOutcome{State::Failed, s("Impressora sem papel"), {}});
    recordPrint(*db, *claimLabel(*db, etiquetaBoa, s("DEMO-DIF"), 0), PrintOutcome{State::Printed, {}, QByteArray("^XA^XZ")});
    EXPECT_EQ(sql(s("SELECT string_agg(id_carcaca_pesagem || ':' || impresso, ' ' ORDER BY 1) FROM karvo_pec.carcaca_pesagem"
                    " WHERE id_carcaca_pesagem IN (200133, 200134)")).toString(),
              s("200133:0 200134:1"));
    EXPECT_EQ(owed(falha).last(), s("4 ETIQUETA 0 FALHOU"));

    // A copy of the failed one, asked for with a reason; not while it is being printed.
    const auto copia = claimReprint(*db, etiquetaFalha, s("etiqueta rasgada"), s("DEMO-DIF"), 0);
    ASSERT_TRUE(copia);
    // The first copy has been claimed and has no outcome yet, so a second request gets nothing,
    // whatever its reason.
    EXPECT_FALSE(claimReprint(*db, etiquetaFalha, s("de novo"), s("DEMO-DIF"), 0));
    recordPrint(*db, *copia, PrintOutcome{State::Printed, {}, {}});
    // Copy 0 is the first print, with no reason, and copy 1 is the reprint with the operator's.
    // The printer's message about the first failure does not appear in motivo.
    EXPECT_EQ(sql(s("SELECT string_agg(copia || ':' || coalesce(motivo, '-') || ':' || resultado, ' ' ORDER BY id_pesagem_dif_impressao)"
                    " FROM karvo_pec.pesagem_dif_impressao WHERE id_pesagem_dif_entrega = %1").arg(etiquetaFalha)).toString(),
              s("0:-:FALHOU 1:etiqueta rasgada:IMPRESSA"));
    EXPECT_EQ(sql(s("SELECT impresso FROM karvo_pec.carcaca_pesagem WHERE id_carcaca_pesagem = 200133")).toInt(), 1);
}

TEST_F(PendingWorkStore, TheDaysOpenWorkLeavesOutWhatIsDoneReversedOrWeighedAgain)
{
    const qint64 aberta = record(*db, metade(100133, "A"));
    record(*db, metade(100134, "A")); // reversed below
    record(*db, metade(100135, "A")); // weighed again below
    const qint64 nova = record(*db, metade(100135, "A"));
    // The cleared weighing date of band A is what marks the weighing as reversed; the registration
    // and its work rows stay in place.
    tdb.exec(s("UPDATE karvo_pec.registro_abate SET data_pesagem_banda_a = NULL WHERE id_registro_abate = 100134"));
    // The new registration of 100135 delivered its report; its label is still owed.
    db->startTransaction();
    const auto row = claimReportRow(*db, registrationWork(*db, nova).first().id);
    ASSERT_TRUE(row);
    recordReport(*db, *row, ReportOutcome{ReportOutcome::Kind::Delivered, 1, s("ok"), {}}, 30, 900);
    db->commit();

    QStringList obtido;
    // Four registrations owe eight rows, of which three remain: both of 100133 and the label of
    // the newer 100135. The reversed pair, the older 100135 pair and the delivered report drop
    // out.
    for (const WorkItem &w : openWork(*db, s("DEMO-DIF"), QDate::currentDate()))
        obtido << QStringLiteral("%1 %2 %3").arg(w.registrationId).arg(kindText(w.kind)).arg(w.cracha);
    const QString cracha133 = sql(s("SELECT cracha FROM karvo_pec.registro_abate WHERE id_registro_abate = 100133")).toString();
    const QString cracha135 = sql(s("SELECT cracha FROM karvo_pec.registro_abate WHERE id_registro_abate = 100135")).toString();
    EXPECT_EQ(obtido, (QStringList{QStringLiteral("%1 CLASSIFICACAO %2").arg(aberta).arg(cracha133),
                                   QStringLiteral("%1 ETIQUETA %2").arg(aberta).arg(cracha133),
                                   QStringLiteral("%1 ETIQUETA %2").arg(nova).arg(cracha135)}));
    EXPECT_TRUE(openWork(*db, s("DIF-02"), QDate::currentDate()).isEmpty());
    EXPECT_TRUE(openWork(*db, s("DEMO-DIF"), QDate::currentDate().addDays(-1)).isEmpty());
}

} // namespace
