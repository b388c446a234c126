// What follows a commit at the station, delivered from the pending work written with it: the
// service down for ten weighings and back, a report that fails before its exchange, a station
// opening after one that died with work owed, and a commit that had no answer and was recorded.
// Against the service simulator, the label printer simulator and the plant database.

#include "StationFixture.h"

#include "integration/ServiceSim.h"
#include "labels/PrinterSimulator.h"

#include "delivery/PendingWork.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/db/ConnectionLimits.h"
#include "platform/ui/EventWait.h"
#include "station/ServicosPadrao.h"
#include "support/TcpRelay.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

using karvo::test::ServiceSim;
using karvo::test::SimRequest;

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

bool ate(const std::function<bool()> &condicao, int ms = 30000)
{
    return karvo::ui::processEventsUntil(condicao, ms);
}

class Delivery : public StationFixture
{
protected:
    void SetUp() override
    {
        servicosExternos = true;
        // Failed reports are tried again after 1 s, then 2 s at most.
        qputenv("KARVO_DELIVERY_RETRY_FIRST", "1");
        qputenv("KARVO_DELIVERY_RETRY_MAX", "2");
        StationFixture::SetUp();
        sim = std::make_unique<ServiceSim>(QStringList{s("--email"), s("dif@frigorifico.example"), s("--password"), s("pw-dif")});
        tdb->exec(s("UPDATE karvo_mat.integracao_api SET url = '%1', usuario = 'dif@frigorifico.example', senha = 'pw-dif'")
                      .arg(sim->baseUrl()));
        ASSERT_TRUE(impressora.started());
        tdb->exec(s("UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '%1' WHERE codigo_empresa = 1")
                      .arg(impressora.destination()));
    }
    void TearDown() override
    {
        if (tela)
            aguarda();
        StationFixture::TearDown();
        sim.reset();
        qunsetenv("KARVO_DELIVERY_RETRY_FIRST");
        qunsetenv("KARVO_DELIVERY_RETRY_MAX");
    }
    void abre()
    {
        abreTela();
        tela->setVerificaTerminalDIF(true);
    }
    void pesa(const QString &codigo, double peso)
    {
        le(codigo);
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
        registra(peso);
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
        EXPECT_EQ(tela->lblMensagem->text(), s("Aguardando Leitura Crachá.. "));
    }
    void aguarda()
    {
        EXPECT_TRUE(ate([this] { return !tela->servicos()->ocupado(); }, 60000));
        EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(30000));
    }
    // The operations the service answered with that status (logins left out).
    QList<SimRequest> operacoes(int status = 0)
    {
        QList<SimRequest> out;
        for (const SimRequest &r : sim->requests())
            if (!r.path.endsWith(s("Autenticacao")) && (status == 0 || r.status == status))
                out << r;
        return out;
    }
    // "kind state" of every report row, in the order they were written.
    QStringList relatorios() const
    {
        return tdb->scalar(s("SELECT string_agg(tipo || ' ' || situacao, '|' ORDER BY id_pesagem_dif_entrega)"
                             " FROM karvo_pec.pesagem_dif_entrega WHERE tipo <> 'ETIQUETA'"))
            .toString()
            .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    }
    int contagem(const QString &sql) const { return tdb->scalar(sql).toInt(); }

    std::unique_ptr<ServiceSim> sim;
    karvo::test::PrinterSimulator impressora;
};

TEST_F(Delivery, TheServiceDownForTenWeighingsGetsEveryReportOnceItIsBackWithoutAnotherWeighing)
{
    sim->script(R"({"path": "*", "status": 500, "times": -1, "operations": true})");
    abre();
    for (int k = 0; k < 5; ++k) {
        for (const char *banda : {"A", "B"}) {
            SCOPED_TRACE(QStringLiteral("%1%2").arg(k).arg(QLatin1String(banda)).toStdString());
            ASSERT_NO_FATAL_FAILURE(pesa(QStringLiteral("%1XXXXXXXX%2").arg(1200 + k).arg(QLatin1String(banda)), 140 + k));
        }
    }
    // Recorded and labelled; the reports wait, and the status line says so.
    ASSERT_TRUE(impressora.waitForJobs(10, 30000));
    ASSERT_TRUE(ate([this] { return TGeraEtiquetaTesteira::ExecucoesAtivas() == 0; }));
    ASSERT_TRUE(ate([this] {
        return contagem(s("SELECT count(*) FROM karvo_pec.pesagem_dif_entrega WHERE situacao IN ('PENDENTE', 'IMPRIMINDO')"
                          " AND tipo = 'ETIQUETA'")) == 0;
    }));
    EXPECT_EQ(contagem(s("SELECT count(*) FROM karvo_pec.pesagem_dif_entrega WHERE tipo = 'ETIQUETA' AND situacao = 'IMPRESSA'")), 10);
    // Half A: band 1 and the weights; half B: bands 1 and 2 and the weights.
    ASSERT_EQ(relatorios().size(), 25);
    EXPECT_TRUE(operacoes(200).isEmpty());
    EXPECT_TRUE(ate([this] { return tela->lblEstadoServico->text().contains(s("com falha")); }))
        << tela->lblEstadoServico->text();

    const int registros = contagem(s("SELECT count(*) FROM karvo_pec.pesagem_dif_registro"));
    sim->clearScript();
    ASSERT_TRUE(ate([this] { return !relatorios().join(QLatin1Char(' ')).contains(s("PENDENTE")); }, 30000))
        << relatorios().join(QLatin1Char(' '));
    aguarda();
    for (const QString &r : relatorios())
        EXPECT_TRUE(r.endsWith(s(" ENTREGUE"))) << r;
    // Each report reached the service once, without another weighing.
    EXPECT_EQ(operacoes(200).size(), 25);
    EXPECT_EQ(contagem(s("SELECT count(*) FROM karvo_pec.pesagem_dif_registro")), registros);
    EXPECT_EQ(tela->lblEstadoServico->text(), s("Rastreabilidade: relatórios entregues"));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
}

TEST_F(Delivery, AReportThatFailsBeforeItsExchangeStaysPendingAndTheLabelStillPrints)
{
    tdb->exec(s("UPDATE karvo_mat.integracao_recurso SET nome_recurso = 'EnviaClassificacaoAbate-fora'"
                " WHERE nome_recurso = 'EnviaClassificacaoAbate'"));
    abre();
    ASSERT_NO_FATAL_FAILURE(pesa(s("1200XXXXXXXXA"), 150.5));
    aguarda();
    // The weighing is recorded and labelled; nothing reads as a failed registration.
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(impressora.jobs().size(), 1);
    EXPECT_EQ(contagem(s("SELECT cp.impresso FROM karvo_pec.carcaca_pesagem cp JOIN karvo_pec.registro_abate r"
                         " ON r.id_carcaca_pesagem = cp.id_carcaca_pesagem WHERE r.id_registro_abate = 100200")), 1);
    // The classification waits for its next try with the reason; the weights went.
    EXPECT_EQ(relatorios(), (QStringList{s("CLASSIFICACAO PENDENTE"), s("PESO ENTREGUE")}));
    EXPECT_EQ(tdb->scalar(s("SELECT motivo FROM karvo_pec.pesagem_dif_entrega WHERE tipo = 'CLASSIFICACAO'")).toString(),
              s("EnviaClassificacaoAbate , Recurso não encontrado/não cadastrado"));
    EXPECT_TRUE(tela->lblEstadoServico->text().startsWith(s("Rastreabilidade: 1 com falha"))) << tela->lblEstadoServico->text();

    tdb->exec(s("UPDATE karvo_mat.integracao_recurso SET nome_recurso = 'EnviaClassificacaoAbate'"
                " WHERE nome_recurso = 'EnviaClassificacaoAbate-fora'"));
    ASSERT_TRUE(ate([this] { return relatorios() == QStringList{s("CLASSIFICACAO ENTREGUE"), s("PESO ENTREGUE")}; }, 20000))
        << relatorios().join(QLatin1Char(' '));
    EXPECT_EQ(impressora.jobs().size(), 1) << "the label is never printed again by itself";
}

TEST_F(Delivery, AStationThatOpensAfterOneDiedTellsWhichHalvesOweSendsTheReportsAndPrintsNoLabel)
{
    // A station that died left half A of 100133 owing its classification and its label, and half
    // A of 100134 with its label being printed (records of DEMO-DIF's day).
    karvo::db::Database *conexao = db.get();
    const auto deixada = [&](double registro) {
        karvo::delivery::Registration r;
        r.idRegistroAbate = registro;
        r.idLoteAbate = tdb->scalar(s("SELECT id_lote_abate FROM karvo_pec.registro_abate WHERE id_registro_abate = %1").arg(registro))
                            .toDouble();
        r.idCarcacaPesagem = 200000 + (registro - 100000);
        r.banda = s("A");
        r.peso = 151;
        r.dataAbate = QDate::currentDate();
        r.codigoEmpresa = 1;
        r.workstation = s("DEMO-DIF");
        r.difTerminal = true;
        r.stationMark = 31337;
        r.classification = registro == 100133;
        r.label = true;
        r.labelLayout = 500;
        r.labelPort = impressora.destination();
        return karvo::delivery::record(*conexao, r);
    };
    deixada(100133);
    const qint64 imprimindo = deixada(100134);
    ASSERT_TRUE(karvo::delivery::claimLabel(*conexao, karvo::delivery::registrationWork(*conexao, imprimindo).last().id,
                                            s("DEMO-DIF"), 31337));

    abre();
    ASSERT_TRUE(ate([this] { return !dialogs->shown().isEmpty(); })) << "the operator was not told";
    const QString aviso = ultimaMensagem();
    EXPECT_EQ(dialogs->shown().last().icon, karvo::ui::Icon::Warning);
    const auto seq = [this](int registro) {
        return tdb->scalar(s("SELECT sequencia_abate FROM karvo_pec.registro_abate WHERE id_registro_abate = %1").arg(registro)).toString();
    };
    EXPECT_TRUE(aviso.contains(s("Seq. %1 - Banda A (151,0 kg): classificação da banda 1 a enviar; etiqueta sem confirmação").arg(seq(100133))))
        << aviso;
    EXPECT_TRUE(aviso.contains(s("Seq. %1 - Banda A (151,0 kg): etiqueta sem confirmação").arg(seq(100134)))) << aviso;
    EXPECT_TRUE(aviso.contains(s("reimprima"))) << aviso;
    aguarda();

    // The report is sent by the station that opened; neither label is printed by itself.
    const auto enviadas = operacoes(200);
    ASSERT_EQ(enviadas.size(), 1);
    EXPECT_TRUE(enviadas[0].body.contains("R0000000100133"));
    EXPECT_EQ(relatorios(), QStringList{s("CLASSIFICACAO ENTREGUE")});
    EXPECT_EQ(contagem(s("SELECT count(*) FROM karvo_pec.pesagem_dif_entrega WHERE tipo = 'ETIQUETA' AND situacao = 'INTERROMPIDA'")), 2);
    EXPECT_TRUE(impressora.jobs().isEmpty());

    // The halves it weighs itself are not reported as left over the next time it looks.
    dialogs->clear();
    ASSERT_NO_FATAL_FAILURE(pesa(s("1200XXXXXXXXA"), 150.5));
    aguarda();
    EXPECT_EQ(impressora.jobs().size(), 1);
}

// The commit reaches the server and the connection goes before its answer comes back: the
// station reconnects, finds the registration recorded, says so, and delivers it like any other
// commit: its reports and its label, once.
TEST_F(Delivery, ACommitWithoutAnAnswerThatWasRecordedIsDeliveredLikeAnyOther)
{
    // The commit takes a while on the server (a deferred check), long enough to cut the link.
    tdb->exec(s("CREATE FUNCTION karvo_pec.commit_lento() RETURNS trigger LANGUAGE plpgsql AS $$"
                " BEGIN PERFORM pg_sleep(0.8); RETURN new; END $$;"
                " CREATE CONSTRAINT TRIGGER commit_lento AFTER INSERT ON karvo_pec.registro_abate_dif"
                " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION karvo_pec.commit_lento()"));
    const QString socket = QStringLiteral("%1/.s.PGSQL.%2").arg(QString::fromLocal8Bit(PQhost(host)), QString::fromLocal8Bit(PQport(host)));
    karvo::test::TcpRelay relay(socket);
    PGconn *pelaRede = PQconnectdb(QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 connect_timeout=2 sslmode=disable")
                                       .arg(relay.port())
                                       .arg(QString::fromLocal8Bit(PQdb(host)), QString::fromLocal8Bit(PQuser(host)))
                                       .toUtf8()
                                       .constData());
    ASSERT_EQ(PQstatus(pelaRede), CONNECTION_OK) << PQerrorMessage(pelaRede);
    karvo::test::TestDatabase::enableApplication(pelaRede);
    db->adopt(pelaRede);
    PQfinish(host);
    host = pelaRede;
    karvo::db::ConnectionLimits limites;
    limites.statementTimeoutMs = 1500;
    limites.lockTimeoutMs = 300;
    db->setLimits(limites);
    abre();
    aguarda();

    le(s("1200XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    tela->RegistraPesagemDIF(150.5);
    ASSERT_TRUE(ate([this] {
        return tdb->scalar(s("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND query = 'COMMIT'")).toInt() == 1;
    }, 10000));
    relay.silence();
    ASSERT_TRUE(esperaFimDoRegistro(*tela));
    ASSERT_FALSE(dialogs->shown().isEmpty());
    EXPECT_TRUE(dialogs->shown().first().text.contains(s("Conexão com o banco de dados perdida"))) << dialogs->shown().first().text;

    relay.relay();
    ASSERT_TRUE(ate([this] { return ultimaMensagem().contains(s("FOI registrada")); }, 60000)) << ultimaMensagem();
    aguarda();
    // Delivered once: both reports and the label.
    EXPECT_EQ(contagem(s("SELECT count(*) FROM karvo_pec.registro_abate WHERE id_registro_abate = 100200"
                         " AND data_pesagem_banda_a IS NOT NULL")), 1);
    EXPECT_EQ(relatorios(), (QStringList{s("CLASSIFICACAO ENTREGUE"), s("PESO ENTREGUE")}));
    EXPECT_EQ(operacoes(200).size(), 2);
    ASSERT_EQ(impressora.jobs().size(), 1);
    EXPECT_TRUE(impressora.jobs().first().contains("BANDA A"));
    EXPECT_EQ(contagem(s("SELECT count(*) FROM karvo_pec.pesagem_dif_entrega WHERE tipo = 'ETIQUETA' AND situacao = 'IMPRESSA'")), 1);
}

} // namespace
