// The panel's workflow without widgets, against the station's real deliverer, the service
// simulator, the label printer simulator and the plant database: the day's list with what each
// half owes, a resend that delivers a failed report once (and asks first for one sent without an
// answer), a copy of a label that was not confirmed, marked as a copy and recorded with who,
// when and why next to the first print, a half's history with every call and print, and the
// day's totals saved as CSV.

#include "panel/DeliveryPanel.h"

#include "delivery/Deliverer.h"
#include "delivery/PendingWork.h"
#include "integration/ServiceSim.h"
#include "integration/TraceabilityWorker.h"
#include "labels/PrinterSimulator.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/db/Database.h"
#include "platform/ui/EventWait.h"
#include "platform/ui/ScriptedDialogs.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <libpq-fe.h>

namespace {

using namespace karvo::panel;
using namespace karvo::delivery;
using karvo::db::Database;
using karvo::test::ServiceSim;
using karvo::test::SimRequest;
using karvo::test::TestDatabase;

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

bool ate(const std::function<bool()> &condicao, int ms = 30000)
{
    return karvo::ui::processEventsUntil(condicao, ms);
}

class PanelFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim = std::make_unique<ServiceSim>(QStringList{s("--email"), s("dif@frigorifico.example"), s("--password"), s("pw-dif")});
        tdb.exec(s("UPDATE karvo_mat.integracao_api SET url = '%1', usuario = 'dif@frigorifico.example', senha = 'pw-dif'")
                     .arg(sim->baseUrl()));
        ASSERT_TRUE(impressora.started());
        host = tdb.connectRaw();
        station = std::make_unique<Database>(s("Data_Base"));
        station->adopt(host);
        Database::setSessionSetup([](Database &d) { TestDatabase::enableApplicationOrThrow(d.handle()); });
        hoje = QDate::fromString(tdb.scalar(s("SELECT current_date::text")).toString(), Qt::ISODate);
        // Only the operator's resend sends a failed report again here.
        DeliverySettings settings;
        settings.firstRetrySeconds = 600;
        settings.maxRetrySeconds = 600;
        entregas = std::make_unique<Deliverer>(s("Data_Base"), s("DEMO-DIF"), 1, settings);
        entregas->attach(*station);
        DeliveryPanel::Station st;
        st.databaseName = s("Data_Base");
        st.conninfo = entregas->sessionConninfo();
        st.params = entregas->sessionParams();
        st.workstation = s("DEMO-DIF");
        st.day = hoje;
        st.company = 1;
        st.companyName = s("Frigorífico Demonstração Ltda");
        painel = std::make_unique<DeliveryPanel>(st, entregas.get());
    }
    void TearDown() override
    {
        EXPECT_TRUE(ate([&] { return !entregas->busy(); }, 60000));
        EXPECT_TRUE(painel->waitForReads(30000));
        EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(30000));
        EXPECT_TRUE(karvo::integration::TraceabilityWorker::waitForAll(60000));
        painel.reset();
        entregas.reset();
        Database::setSessionSetup({});
        station.reset();
        PQfinish(host);
    }

    // A weighing of half A of a demo half weighed at DEMO-DIF (records 100133..100135) owing its
    // classification and its label, delivered by the station as after its commit.
    qint64 pesada(double registro)
    {
        Registration r;
        r.idRegistroAbate = registro;
        r.idLoteAbate = tdb.scalar(s("SELECT id_lote_abate FROM karvo_pec.registro_abate WHERE id_registro_abate = %1").arg(registro))
                            .toDouble();
        r.idCarcacaPesagem = 200000 + (registro - 100000);
        r.banda = s("A");
        r.peso = 151.5;
        r.dataAbate = hoje;
        r.codigoEmpresa = 1;
        r.workstation = s("DEMO-DIF");
        r.difTerminal = true;
        r.scaleReading = QByteArray("\x02S0001540\x03", 10);
        r.stationMark = entregas->stationMark();
        r.classification = true;
        r.label = true;
        r.labelLayout = 500;
        r.labelPort = impressora.destination();
        const qint64 id = record(*station, r);
        entregas->deliver(id);
        return id;
    }
    bool ocioso() { return !entregas->busy() && TGeraEtiquetaTesteira::ExecucoesAtivas() == 0; }
    void le()
    {
        painel->refresh();
        ASSERT_TRUE(painel->waitForReads(30000));
    }
    // "title: state" of the listed items of half A of that record.
    QStringList listados(double registro) const
    {
        QStringList out;
        for (const PendingHalf &h : painel->pending())
            if (h.idRegistroAbate == registro)
                for (const WorkItem &w : h.items)
                    out << itemTitle(w) + s(": ") + itemState(w, painel->formats()).section(QLatin1Char(','), 0, 0);
        return out;
    }
    WorkItem devido(qint64 registro, Kind kind) const
    {
        for (const WorkItem &w : registrationWork(*station, registro))
            if (w.kind == kind)
                return w;
        ADD_FAILURE() << "nothing owed of that kind";
        return {};
    }
    QList<SimRequest> classificacoes(int status = 0)
    {
        QList<SimRequest> out;
        for (const SimRequest &r : sim->requests())
            if (r.path.endsWith(s("EnviaClassificacaoAbate")) && (status == 0 || r.status == status))
                out << r;
        return out;
    }

    TestDatabase tdb;
    karvo::ui::ScriptedDialogs dialogs;
    std::unique_ptr<ServiceSim> sim;
    karvo::test::PrinterSimulator impressora;
    PGconn *host = nullptr;
    std::unique_ptr<Database> station;
    std::unique_ptr<Deliverer> entregas;
    std::unique_ptr<DeliveryPanel> painel;
    QDate hoje;
};

TEST_F(PanelFlow, AFailedReportIsListedAndAResendDeliversItOnceWithEveryCallInTheHalfsHistory)
{
    sim->script(R"({"path": "EnviaClassificacaoAbate", "status": 500, "times": -1})");
    const qint64 r133 = pesada(100133);
    ASSERT_TRUE(ate([&] { return ocioso(); }));
    le();
    EXPECT_EQ(listados(100133), QStringList{s("Classificação banda 1: Falhou (3 tentativas)")});
    const WorkItem relatorio = devido(r133, Kind::Classification);
    EXPECT_EQ(painel->reprint(relatorio.id, s("motivo")).kind, DeliveryPanel::Answer::Kind::Refused) << "a report is not a label";

    sim->clearScript();
    ASSERT_EQ(painel->resend(relatorio.id).kind, DeliveryPanel::Answer::Kind::Started);
    ASSERT_TRUE(ate([&] { return listados(100133).isEmpty() && !painel->reading(); }));
    EXPECT_EQ(painel->message(), s("Relatório reenviado: vai ao serviço de rastreabilidade agora."));
    EXPECT_EQ(classificacoes(200).size(), 1);
    EXPECT_EQ(classificacoes().size(), 4);
    // Delivered: nothing more to resend.
    EXPECT_EQ(painel->resend(relatorio.id).kind, DeliveryPanel::Answer::Kind::Refused);

    // The half's history names each of the four calls, in order, with the service's answer.
    painel->search(SearchKind::Badge, s("1133XXXXXXXXA"));
    ASSERT_TRUE(painel->waitForReads(30000));
    ASSERT_EQ(painel->histories().size(), 1);
    QStringList chamadas;
    for (const HistoryEntry &e : painel->histories().first().entries)
        if (e.kind == HistoryEntry::Kind::ServiceCall)
            chamadas << e.fields.value(0).second;
    EXPECT_EQ(chamadas, (QStringList{s("Falha na Execução"), s("Falha na Execução"), s("Falha na Execução"), s("Executada")}));
}

TEST_F(PanelFlow, AReportSentWithoutAnAnswerIsResentOnlyOnceConfirmed)
{
    // Answered after the client's read time-out: the service may have taken it.
    sim->script(R"({"path": "EnviaClassificacaoAbate", "delay_ms": 1600, "times": 1})");
    const qint64 r = pesada(100134);
    ASSERT_TRUE(ate([&] { return ocioso(); }));
    le();
    const WorkItem relatorio = devido(r, Kind::Classification);
    ASSERT_EQ(relatorio.state, State::NoAnswer);
    const DeliveryPanel::Answer pergunta = painel->resend(relatorio.id);
    EXPECT_EQ(pergunta.kind, DeliveryPanel::Answer::Kind::NeedsConfirmation);
    EXPECT_TRUE(pergunta.text.contains(s("pode já tê-lo recebido"))) << pergunta.text;
    EXPECT_EQ(classificacoes().size(), 1) << "nothing sent before the answer";

    ASSERT_EQ(painel->resend(relatorio.id, true).kind, DeliveryPanel::Answer::Kind::Started);
    ASSERT_TRUE(ate([&] { return devido(r, Kind::Classification).state == State::Delivered; }));
    EXPECT_EQ(classificacoes().size(), 2);
}

TEST_F(PanelFlow, ALabelNotConfirmedIsListedAndItsCopyIsMarkedAndRecordedWithWhoWhenAndWhy)
{
    tdb.exec(s("UPDATE karvo_pec.carcaca_pesagem SET impresso = 0 WHERE id_carcaca_pesagem = 200135"));
    // A printer that takes the connection and never reads: the label goes out unconfirmed.
    ASSERT_TRUE(impressora.command(s("noread")).startsWith(s("ok")));
    const qint64 r = pesada(100135);
    ASSERT_TRUE(ate([&] { return ocioso(); }, 60000));
    const WorkItem etiqueta = devido(r, Kind::Label);
    EXPECT_EQ(etiqueta.state, State::NotConfirmed) << "sent and not confirmed is never printed";
    EXPECT_EQ(tdb.scalar(s("SELECT impresso FROM karvo_pec.carcaca_pesagem WHERE id_carcaca_pesagem = 200135")).toInt(), 0);
    le();
    EXPECT_EQ(listados(100135), QStringList{s("Etiqueta: Enviada sem confirmação")});

    // A copy needs a reason.
    const DeliveryPanel::Answer semMotivo = painel->reprint(etiqueta.id, s("   "));
    EXPECT_EQ(semMotivo.kind, DeliveryPanel::Answer::Kind::Refused);
    EXPECT_EQ(semMotivo.text, s("Informe o motivo da reimpressão."));
    // The printer put right gives the held label; the supervisor asks for a copy anyway.
    ASSERT_TRUE(impressora.command(s("ok")).startsWith(s("ok")));
    ASSERT_TRUE(impressora.waitForJobs(1, 30000));
    ASSERT_EQ(painel->reprint(etiqueta.id, s("Etiqueta não saiu")).kind, DeliveryPanel::Answer::Kind::Started);
    ASSERT_TRUE(ate([&] { return painel->message() == s("Cópia da etiqueta impressa."); }, 60000)) << painel->message();
    ASSERT_TRUE(impressora.waitForJobs(2, 30000));
    const QList<QByteArray> jobs = impressora.jobs();
    EXPECT_FALSE(jobs.at(0).contains(QStringLiteral("CÓPIA").toUtf8()));
    EXPECT_TRUE(jobs.at(1).contains(QStringLiteral("^FDCÓPIA^FS").toUtf8())) << jobs.at(1).constData();

    // Next to the first print: the copy with its reason, the login that asked and when, and the
    // bytes each print sent.
    const QString login = tdb.scalar(s("SELECT usuario FROM karvo_pec.pesagem_dif_registro WHERE id_pesagem_dif_registro = %1").arg(r))
                              .toString();
    EXPECT_EQ(tdb.scalar(s("SELECT string_agg(copia || '|' || coalesce(motivo, '-') || '|' || usuario || '|' || resultado"
                           " || '|' || (pedida_em IS NOT NULL), ' ' ORDER BY id_pesagem_dif_impressao)"
                           " FROM karvo_pec.pesagem_dif_impressao WHERE id_pesagem_dif_entrega = %1").arg(etiqueta.id))
                  .toString(),
              s("0|-|%1|NAO_CONFIRMADA|true 1|Etiqueta não saiu|%1|IMPRESSA|true").arg(login));
    EXPECT_EQ(tdb.scalar(s("SELECT impresso FROM karvo_pec.carcaca_pesagem WHERE id_carcaca_pesagem = 200135")).toInt(), 1);
    le();
    EXPECT_TRUE(listados(100135).isEmpty());

    painel->search(SearchKind::Label, s("R0000000100135"));
    ASSERT_TRUE(painel->waitForReads(30000));
    ASSERT_EQ(painel->histories().size(), 1);
    QList<QByteArray> impressas;
    for (const HistoryEntry &e : painel->histories().first().entries)
        if (e.kind == HistoryEntry::Kind::Print)
            impressas << e.bytes;
    // The printer wrote what it took; a job ends with the line end the label carries.
    ASSERT_EQ(impressas.size(), 2);
    EXPECT_EQ(impressas.at(0), jobs.at(0));
    EXPECT_EQ(impressas.at(1), jobs.at(1));
    // From the history too, a copy of a printed label can be asked for.
    const std::optional<WorkItem> daHistoria = painel->work(etiqueta.id);
    ASSERT_TRUE(daHistoria);
    EXPECT_EQ(actionFor(*daHistoria), ItemAction::Reprint);
}

TEST_F(PanelFlow, TheDaysTotalsAreReadOffTheScreensThreadAndSavedAsCsv)
{
    le();
    // DEMO-DIF weighed half A of 133..135 earlier today.
    EXPECT_EQ(painel->totals().all.halves, 3);
    EXPECT_EQ(painel->totals().byLot.size(), 1);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString arquivo = dir.filePath(s("totais.csv"));
    EXPECT_EQ(painel->saveTotalsCsv(arquivo), QString());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "\xEF\xBB\xBF" + painel->totalsCsv().toUtf8());
    EXPECT_TRUE(painel->totalsCsv().endsWith(s(";Total;;3;%1\r\n").arg(painel->formats().number(painel->totals().all.kg, 1, false))));
    EXPECT_FALSE(painel->saveTotalsCsv(dir.filePath(s("não/existe/totais.csv"))).isEmpty());
}

} // namespace
