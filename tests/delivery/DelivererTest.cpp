// The station's deliverer against the service simulator and the plant database: a report sent
// without an answer is not sent again by itself, and two stations of one workstation opened one
// after the other over the same pending rows send each row once.

#include "delivery/Deliverer.h"

#include "integration/ServiceSim.h"
#include "integration/TraceabilityWorker.h"
#include "platform/db/Database.h"
#include "platform/ui/EventWait.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

#include <libpq-fe.h>

namespace {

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

class Delivery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim = std::make_unique<ServiceSim>(QStringList{s("--email"), s("dif@frigorifico.example"), s("--password"), s("pw-dif")});
        tdb.exec(s("UPDATE karvo_mat.integracao_api SET url = '%1', usuario = 'dif@frigorifico.example', senha = 'pw-dif'")
                     .arg(sim->baseUrl()));
        host = tdb.connectRaw();
        station = std::make_unique<Database>(s("Data_Base"));
        station->adopt(host);
        Database::setSessionSetup([](Database &d) { TestDatabase::enableApplicationOrThrow(d.handle()); });
    }
    void TearDown() override
    {
        for (const auto &d : deliverers)
            EXPECT_TRUE(ate([&] { return !d->busy(); }, 60000));
        deliverers.clear();
        EXPECT_TRUE(karvo::integration::TraceabilityWorker::waitForAll(60000));
        Database::setSessionSetup({});
        station.reset();
        PQfinish(host);
    }

    Deliverer &abre()
    {
        DeliverySettings settings;
        settings.firstRetrySeconds = 1;
        settings.maxRetrySeconds = 2;
        deliverers.push_back(std::make_unique<Deliverer>(s("Data_Base"), s("DEMO-DIF"), 1, settings));
        Deliverer &d = *deliverers.back();
        d.attach(*station);
        d.start(QDate::currentDate());
        return d;
    }
    // The classification of half A of a demo half weighed at DEMO-DIF, owed by a station gone.
    qint64 deve(double registro)
    {
        Registration r;
        r.idRegistroAbate = registro;
        r.idLoteAbate = tdb.scalar(s("SELECT id_lote_abate FROM karvo_pec.registro_abate WHERE id_registro_abate = %1").arg(registro))
                            .toDouble();
        r.idCarcacaPesagem = 200000 + (registro - 100000);
        r.banda = s("A");
        r.dataAbate = QDate::currentDate();
        r.codigoEmpresa = 1;
        r.workstation = s("DEMO-DIF");
        r.difTerminal = true;
        r.classification = true;
        return record(*station, r);
    }
    QString situacao(qint64 registration) const
    {
        return tdb.scalar(s("SELECT string_agg(situacao || '/' || tentativas, ' ' ORDER BY ordem) FROM karvo_pec.pesagem_dif_entrega"
                            " WHERE id_pesagem_dif_registro = %1").arg(registration))
            .toString();
    }
    QList<SimRequest> operacoes()
    {
        QList<SimRequest> out;
        for (const SimRequest &r : sim->requests())
            if (r.path.endsWith(s("EnviaClassificacaoAbate")))
                out << r;
        return out;
    }
    bool ociosos() const
    {
        return std::all_of(deliverers.begin(), deliverers.end(), [](const auto &d) { return !d->busy(); });
    }

    TestDatabase tdb;
    std::unique_ptr<ServiceSim> sim;
    PGconn *host = nullptr;
    std::unique_ptr<Database> station;
    std::vector<std::unique_ptr<Deliverer>> deliverers;
};

TEST_F(Delivery, AReportSentWithoutAnAnswerIsNotSentAgainByItselfAndAResendDeliversIt)
{
    // Answered after the client's read time-out (1000 ms).
    sim->script(R"({"path": "EnviaClassificacaoAbate", "delay_ms": 1600, "times": 1})");
    const qint64 registro = deve(100133);
    Deliverer &primeira = abre();
    ASSERT_TRUE(ate([&] { return ociosos() && situacao(registro) != s("PENDENTE/0"); }));
    EXPECT_EQ(situacao(registro), s("SEM_RESPOSTA/1"));
    EXPECT_EQ(operacoes().size(), 1);
    EXPECT_EQ(tdb.scalar(s("SELECT string_agg(situacao, ' ') FROM karvo_mat.integracao_log")).toString(), s("Sem Resposta"));
    // Not a failure on the status line: unanswered.
    EXPECT_EQ(primeira.lastSummary().unanswered, 1);
    EXPECT_EQ(primeira.lastSummary().failed, 0);

    // Another station of the workstation opens, which sends every pending report at once: it is
    // still not sent again.
    abre();
    ASSERT_TRUE(ate([&] { return ociosos(); }));
    EXPECT_EQ(operacoes().size(), 1);

    // The operator resends it.
    const qint64 id = tdb.scalar(s("SELECT id_pesagem_dif_entrega FROM karvo_pec.pesagem_dif_entrega WHERE id_pesagem_dif_registro = %1")
                                     .arg(registro))
                          .toLongLong();
    primeira.resend(id);
    ASSERT_TRUE(ate([&] { return ociosos() && situacao(registro) == s("ENTREGUE/2"); })) << situacao(registro).toStdString();
    EXPECT_EQ(operacoes().size(), 2);
    EXPECT_EQ(primeira.lastSummary().unanswered, 0);
}

TEST_F(Delivery, TwoStationsOfOneWorkstationOpenedOneAfterTheOtherSendEachRowOnce)
{
    QList<qint64> registros;
    for (const double r : {100133.0, 100134.0, 100135.0, 100133.0, 100134.0, 100135.0})
        registros << deve(r);
    // The first row takes its time; the second station opens meanwhile.
    sim->script(R"({"path": "EnviaClassificacaoAbate", "delay_ms": 700, "times": 1})");
    abre();
    ASSERT_TRUE(ate([&] { return operacoes().size() == 1; }));
    abre();
    // The second station sends the other rows while the first one waits for its answer.
    int enviadasDuranteAPrimeira = 0;
    ASSERT_TRUE(ate([&] {
        if (situacao(registros[0]) == s("PENDENTE/0"))
            enviadasDuranteAPrimeira = int(operacoes().size()) - 1;
        return ociosos();
    }));
    EXPECT_GE(enviadasDuranteAPrimeira, 1) << "the second station waited for the first one's row";

    for (const qint64 r : registros)
        EXPECT_EQ(situacao(r), s("ENTREGUE/1")) << r;
    const auto enviadas = operacoes();
    EXPECT_EQ(enviadas.size(), registros.size());
    for (const SimRequest &r : enviadas)
        EXPECT_EQ(r.status, 200);
    EXPECT_EQ(tdb.scalar(s("SELECT count(*) FROM karvo_mat.integracao_log WHERE situacao = 'Executada'")).toInt(), registros.size());
}

} // namespace
