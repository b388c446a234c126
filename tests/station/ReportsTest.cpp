// What the station does after a registration and when a code is accepted, against the service
// simulator, the plant database and a file as the label printer: the traceability reports and
// their order, the label request, their failures, and the automatic quality in its three modes.

#include "StationFixture.h"

#include "SimuladorBalanca.h"
#include "integration/ServiceSim.h"

#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"
#include "station/PrinterSupervision.h"
#include "station/ServicosPadrao.h"

#include "PrinterSimulator.h"

#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/print/Deadlines.h"
#include "platform/db/Query.h"
#include "platform/ui/EventWait.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>


namespace {

using karvo::test::ServiceSim;
using karvo::test::SimRequest;

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

class Reports : public StationFixture
{
protected:
    void SetUp() override
    {
        servicosExternos = true;
        StationFixture::SetUp();
        sim = std::make_unique<ServiceSim>(QStringList{s("--email"), s("dif@frigorifico.example"), s("--password"), s("pw-dif")});
        tdb->exec(s("UPDATE karvo_mat.integracao_api SET url = '%1', usuario = 'dif@frigorifico.example', senha = 'pw-dif'")
                      .arg(sim->baseUrl()));
        ASSERT_TRUE(dir.isValid());
        etiqueta = dir.filePath(s("etiqueta-dif.zpl"));
        tdb->exec(s("UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '%1' WHERE codigo_empresa = 1").arg(etiqueta));
    }
    void TearDown() override
    {
        if (tela)
            aguarda();
        EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(30000));
        StationFixture::TearDown();
        sim.reset();
    }

    void abre(bool terminalDIF = true)
    {
        abreTela();
        tela->setVerificaTerminalDIF(terminalDIF);
        servicos = dynamic_cast<TServicosPadrao *>(tela->servicos());
        ASSERT_NE(servicos, nullptr);
    }
    // Reads the code and weighs its half; the screen's answer must be immediate.
    void pesa(const QString &codigo, double peso)
    {
        le(codigo);
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
        ASSERT_FALSE(tela->avaliador->pausa_leitura);
        registra(peso);
    }
    // Until every report step and label run has ended.
    void aguarda()
    {
        EXPECT_TRUE(karvo::ui::processEventsUntil([&] { return !servicos || !servicos->ocupado(); }, 30000))
            << "the reports and labels did not end";
        EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(30000));
    }
    // The operations the simulator received (logins left out): path end and JSON body.
    QList<QPair<QString, QJsonObject>> operacoes()
    {
        QList<QPair<QString, QJsonObject>> out;
        for (const SimRequest &r : pedidos()) {
            if (r.path.endsWith(s("Autenticacao")) || r.path.endsWith(s("get-token")))
                continue;
            out.append({r.path.section(QLatin1Char('/'), -1), QJsonDocument::fromJson(r.body).object()});
        }
        return out;
    }
    QList<SimRequest> pedidos()
    {
        return sim->requests();
    }
    void roteiro(const char *regras)
    {
        sim->script(regras);
    }
    void escuta(bool on)
    {
        sim->setListening(on);
    }
    QString idCarcaca(int registro)
    {
        return sql(s("select id_carcaca_pesagem from karvo_pec.registro_abate where id_registro_abate = %1").arg(registro)).toString();
    }
    QByteArray impresso()
    {
        QFile f(etiqueta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<ServiceSim> sim;
    QTemporaryDir dir;
    QString etiqueta;
    TServicosPadrao *servicos = nullptr;
};

TEST_F(Reports, HalfASendsBandOneAndHalfBBothBandsThenTheWeightsThenTheLabel)
{
    abre();
    pesa(s("1200XXXXXXXXA"), 150.5);
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    aguarda();
    // The company reports final weights (mode 2) and this is a DIF terminal: after the
    // classification of band 1 goes the carcass weight report, whichever half was weighed.
    auto ops = operacoes();
    ASSERT_EQ(ops.size(), 2);
    EXPECT_EQ(ops[1].first, s("AtualizaPesoResgate"));
    EXPECT_EQ(ops[0].first, s("EnviaClassificacaoAbate"));
    EXPECT_EQ(ops[0].second.value(s("in_nr_banda")).toInt(), 1);
    EXPECT_EQ(ops[0].second.value(s("in_dif")).toString(), s("S"));
    EXPECT_EQ(ops[0].second.value(s("in_cod_barra_ind")).toString(), s("R0000000100200"));
    EXPECT_EQ(ops[0].second.value(s("in_nr_sequencial")).toInt(),
              sql(s("select sequencia_abate from karvo_pec.registro_abate where id_registro_abate = 100200")).toInt());
    // On a DIF terminal the classification carries no weight (-1).
    EXPECT_EQ(ops[0].second.value(s("in_peso")).toVariant().toDouble(), -1);
    // The DIF request: this carcass's weighing row, band A, the company's layout and port.
    const QByteArray primeira = impresso();
    EXPECT_TRUE(primeira.contains("BANDA A")) << primeira.constData();
    EXPECT_TRUE(primeira.contains("Peso: 150.5 kg")) << primeira.constData();
    EXPECT_TRUE(primeira.contains("R0000000100200")) << primeira.constData();

    sim->clearRequests();
    pesa(s("1200XXXXXXXXB"), 140);
    aguarda();
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    ops = operacoes();
    ASSERT_EQ(ops.size(), 3);
    EXPECT_EQ(ops[0].first, s("EnviaClassificacaoAbate"));
    EXPECT_EQ(ops[0].second.value(s("in_nr_banda")).toInt(), 1);
    EXPECT_EQ(ops[1].first, s("EnviaClassificacaoAbate"));
    EXPECT_EQ(ops[1].second.value(s("in_nr_banda")).toInt(), 2);
    EXPECT_EQ(ops[2].first, s("AtualizaPesoResgate"));
    // The weight report carries the query's current row: the carcass's first half.
    EXPECT_EQ(ops[2].second.value(s("in_nr_banda")).toInt(), 1);
    EXPECT_EQ(ops[2].second.value(s("in_peso")).toVariant().toDouble(), 150.5);
    // Each report left its call-log row.
    EXPECT_GE(sql(s("select count(*) from karvo_mat.integracao_log")).toInt(), 5);
    // The second label went to the same port, for the other half.
    const QByteArray segunda = impresso();
    EXPECT_TRUE(segunda.contains("BANDA B")) << segunda.constData();
    EXPECT_TRUE(segunda.contains("Peso: 140.0 kg")) << segunda.constData();
}

TEST_F(Reports, OutsideADifTerminalTheHalfCarriesItsWeightAndNoWeightReportGoes)
{
    abre(false);
    pesa(s("1200XXXXXXXXA"), 150.5);
    pesa(s("1200XXXXXXXXB"), 140);
    aguarda();
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    const auto ops = operacoes();
    ASSERT_EQ(ops.size(), 3);
    for (const auto &op : ops) {
        EXPECT_EQ(op.first, s("EnviaClassificacaoAbate"));
        EXPECT_EQ(op.second.value(s("in_dif")).toString(), s("N"));
    }
    EXPECT_EQ(ops[0].second.value(s("in_peso")).toVariant().toDouble(), 150.5);
    EXPECT_EQ(ops[2].second.value(s("in_nr_banda")).toInt(), 2);
    EXPECT_EQ(ops[2].second.value(s("in_peso")).toVariant().toDouble(), 140);
}

TEST_F(Reports, WithoutTheIntegrationRowNothingIsSentAndTheLabelStillPrints)
{
    tdb->exec(s("UPDATE karvo_mat.integracao_api SET nome = 'OUTRA' WHERE nome = 'ECOTRACE'"));
    abre();
    pesa(s("1200XXXXXXXXA"), 150.5);
    aguarda();
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_TRUE(pedidos().isEmpty());
    EXPECT_FALSE(impresso().isEmpty());
}

TEST_F(Reports, NoLabelUnlessTheCompanyPrintsItAtTheDif)
{
    tdb->exec(s("UPDATE karvo_pec.parametros SET local_imp_etq_rastreabilidade = 0 WHERE codigo_empresa = 1"));
    abre();
    pesa(s("1200XXXXXXXXA"), 150.5);
    aguarda();
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(operacoes().size(), 2);
    EXPECT_FALSE(QFile::exists(etiqueta));
}

TEST_F(Reports, ADeadServiceLeavesCallLogRowsAndItsReportsPendingAndTheLabelPrints)
{
    escuta(false);
    abre();
    pesa(s("1200XXXXXXXXA"), 150.5);
    aguarda();
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(sql(s("select count(*) from karvo_mat.integracao_log")).toInt(), 6) << "three attempts of each report";
    EXPECT_EQ(sql(s("select string_agg(tipo || ' ' || situacao || ' ' || tentativas, ', ' order by ordem)"
                    " from karvo_pec.pesagem_dif_entrega")).toString(),
              s("CLASSIFICACAO PENDENTE 3, PESO PENDENTE 3, ETIQUETA IMPRESSA 1"));
    EXPECT_FALSE(impresso().isEmpty());
}

// --- automatic quality -----------------------------------------------------------------------

class Quality : public Reports
{
protected:
    void modo(int m, const char *idApi = "2")
    {
        tdb->exec(s("UPDATE karvo_pec.parametros SET utiliza_class_auto_carcaca = %1, id_api_class_auto_carcaca = %2"
                    " WHERE codigo_empresa = 1").arg(m).arg(QString::fromLatin1(idApi)));
    }
    QString qualidade() const { return tela->dbcQualidade->currentText(); }
    // Reads a code whose quality the outside classifier gives, and waits for the lookup.
    bool leEAguarda(const QString &codigo)
    {
        QSignalSpy fim(servicos, &TServicosPadrao::consultaQualidadeConcluida);
        le(codigo);
        // The screen is not held by the lookup: the code waits with the readings paused.
        EXPECT_TRUE(tela->avaliador->pausa_leitura);
        EXPECT_FALSE(db->inTransaction());
        if (!fim.wait(30000))
            return false;
        return fim.takeFirst().at(0).toBool();
    }
};

TEST_F(Quality, ByOperatorOrFromTheSlaughterRecord)
{
    // Mode 1: the record's quality, when the list holds it; otherwise the selection stays.
    modo(1);
    tdb->exec(s("UPDATE karvo_pec.registro_abate SET id_classificacao_auto = 7, id_qualidade = 5 WHERE id_registro_abate = 100200"));
    abre();
    const QString inicial = qualidade();
    le(s("1200XXXXXXXXA"));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(qualidade(), s("Gordura excessiva"));
    EXPECT_FALSE(tela->avaliador->pausa_leitura);
    EXPECT_TRUE(pedidos().isEmpty());

    tela.reset();
    tdb->exec(s("UPDATE karvo_pec.registro_abate SET id_qualidade = 99 WHERE id_registro_abate = 100200"));
    abre();
    le(s("1200XXXXXXXXA"));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(qualidade(), inicial);

    // Mode 0: the operator's choice stays and the code is accepted at once.
    tela.reset();
    modo(0);
    abre();
    tela->dbcQualidade->setCurrentText(s("Gordura escassa"));
    le(s("1200XXXXXXXXA"));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(qualidade(), s("Gordura escassa"));
    EXPECT_FALSE(tela->avaliador->pausa_leitura);
    EXPECT_TRUE(db->inTransaction());
}

TEST_F(Quality, TheOutsideClassifierSelectsTheGradeAndTheCodeResumes)
{
    modo(2);
    roteiro(R"({"path": "ConsultaSequencial", "json": {"code": false, "message": "", "data": {"gradingId": 5, "gradingName": "Excessiva"}}})");
    abre();
    ASSERT_TRUE(leEAguarda(s("1200XXXXXXXXA")));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(qualidade(), s("Gordura excessiva"));
    EXPECT_FALSE(tela->avaliador->pausa_leitura);
    EXPECT_TRUE(db->inTransaction());
    EXPECT_EQ(tela->lblMensagem->text(), s("Aguardando Pesagem .. "));
    const auto reqs = pedidos();
    ASSERT_FALSE(reqs.isEmpty());
    EXPECT_TRUE(reqs.last().path.contains(s("ConsultaSequencial"))) << reqs.last().path.toStdString();
    EXPECT_TRUE(reqs.last().path.contains(s("1200"))) << reqs.last().path.toStdString();
}

TEST_F(Quality, AFailedLookupAbandonsTheCodeAndTheNextLookupWorksAgain)
{
    modo(2);
    struct Caso
    {
        const char *regra;
        const char *texto;
    };
    const Caso casos[] = {
        {R"({"path": "ConsultaSequencial", "json": {"code": true, "message": "Sequencial inexistente"}})",
         "Atenção! Falha ao obter a Qualidade Automática! Verifique a integração 2 - CLASSIFICACAO_IAErro: Sequencial inexistente"},
        {R"({"path": "ConsultaSequencial", "json": {"code": false, "message": ""}})",
         "Atenção! Falha ao obter a Qualidade Automática! Verifique a integração 2 - CLASSIFICACAO_IAErro: Bloco Data não encontrado."},
        {R"({"path": "ConsultaSequencial", "json": {"code": false, "data": {"gradingId": 42, "gradingName": "Desconhecida"}}})",
         "Atenção! Qualidade da carcaça não localizada! 42 - Desconhecida"},
    };
    abre();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        dialogs->clear();
        roteiro(c.regra);
        EXPECT_FALSE(leEAguarda(s("1200XXXXXXXXA")));
        EXPECT_EQ(ultimaMensagem(), s(c.texto));
        EXPECT_TRUE(tela->avaliador->pausa_leitura);
        EXPECT_FALSE(db->inTransaction());
        EXPECT_FALSE(tela->dados->Q_QualidadeCarcaca->isActive());
        // The code was not accepted: CONFIRMAR records nothing for it.
        confirma();
        EXPECT_EQ(ultimaMensagem(), s("Etiqueta não aceita. Por favor leia a etiqueta novamente."));
        EXPECT_EQ(sql(s("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100200")).toInt(), 0);
        EXPECT_FALSE(db->inTransaction());
    }
    // The list closed by the failure is open again for the next code.
    dialogs->clear();
    ASSERT_TRUE(leEAguarda(s("1200XXXXXXXXA")));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(qualidade(), s("Gordura mediana"));
    EXPECT_FALSE(tela->avaliador->pausa_leitura);
}

// While the classifier has not answered, the previous code's quality, tare and minimum are
// still on the screen: nothing registers (readings paused, CONFIRMAR refused). The answer then
// lets a half already hanging register as usual; an answer before the half does the same.
TEST_F(Quality, NothingRegistersWhileTheLookupIsPending)
{
    SimuladorBalanca balanca;
    ASSERT_GT(balanca.portaTcp, 0);
    tdb->exec(s("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1").arg(balanca.portaTcp));
    modo(2);
    roteiro(R"([{"path": "ConsultaSequencial", "json": {"code": false, "data": {"gradingId": 1, "gradingName": "M"}}},
                {"path": "ConsultaSequencial", "delay_ms": 5000, "json": {"code": false, "data": {"gradingId": 5, "gradingName": "E"}}},
                {"path": "ConsultaSequencial", "json": {"code": false, "data": {"gradingId": 2, "gradingName": "G"}}}])");
    abre();
    QSignalSpy registros(tela.get(), &TF_PesagemDIF::pesagemRegistrada);
    QSignalSpy exibidos(tela.get(), &TF_PesagemDIF::pesoExibido);
    tela->btnIniciarPesagemClick();
    ASSERT_TRUE(tela->pesagemLigada());
    // A code accepted with its quality (the scale is empty): readings are evaluated.
    ASSERT_TRUE(leEAguarda(s("1201XXXXXXXXA")));
    ASSERT_FALSE(tela->avaliador->pausa_leitura);

    // The half first: the next code's lookup is slow and the half hangs meanwhile.
    QSignalSpy fim(servicos, &TServicosPadrao::consultaQualidadeConcluida);
    le(s("1200XXXXXXXXA"));
    EXPECT_TRUE(tela->avaliador->pausa_leitura);
    dialogs->clear();
    confirma();
    EXPECT_EQ(ultimaMensagem(), s("Aguarde a Qualidade Automática da etiqueta antes de confirmar a pesagem."));
    ASSERT_TRUE(balanca.comando("load 180.5"));
    exibidos.clear();
    ASSERT_TRUE(karvo::ui::processEventsUntil([&exibidos] { return exibidos.size() >= 20; }, 20000));
    ASSERT_TRUE(fim.isEmpty()) << "the lookup answered before the half was seen on the scale";
    EXPECT_TRUE(registros.isEmpty());
    EXPECT_EQ(sql(s("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate in (100200, 100201)")).toInt(), 0);

    ASSERT_TRUE(fim.wait(30000));
    EXPECT_TRUE(fim.first().at(0).toBool());
    ASSERT_TRUE(registros.wait(20000)) << tela->lblMensagem->text() << " " << dialogs->texts().join(QLatin1Char('|'));
    EXPECT_DOUBLE_EQ(registros.at(0).at(0).toDouble(), 100200);
    EXPECT_DOUBLE_EQ(registros.at(0).at(2).toDouble(), 178.0);
    EXPECT_EQ(sql(s("select id_qualidade from karvo_pec.registro_abate where id_registro_abate = 100200")).toInt(), 5);

    // The answer first: the scale is emptied, the code accepted, then the half hangs.
    ASSERT_TRUE(balanca.comando("off"));
    bool vazia = false;
    QObject escuta; // ends the connection before vazia goes, while the station still reads
    QObject::connect(tela.get(), &TF_PesagemDIF::pesoExibido, &escuta,
                     [&vazia](const TExibicaoPeso &e) { vazia = vazia || e.estado == WeightState::BelowMinimum; });
    ASSERT_TRUE(leEAguarda(s("1202XXXXXXXXA")));
    ASSERT_TRUE(karvo::ui::processEventsUntil([&vazia] { return vazia; }, 20000));
    ASSERT_TRUE(balanca.comando("load 170"));
    ASSERT_TRUE(registros.wait(20000)) << tela->lblMensagem->text() << " " << dialogs->texts().join(QLatin1Char('|'));
    ASSERT_EQ(registros.size(), 2);
    EXPECT_DOUBLE_EQ(registros.at(1).at(0).toDouble(), 100202);
    EXPECT_DOUBLE_EQ(registros.at(1).at(2).toDouble(), 167.5);
    EXPECT_EQ(sql(s("select id_qualidade from karvo_pec.registro_abate where id_registro_abate = 100202")).toInt(), 2);
    EXPECT_EQ(sql(s("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100201")).toInt(), 0);
}

TEST_F(Quality, WithoutTheClassifierIntegrationTheCodeStaysAccepted)
{
    modo(2, "NULL");
    abre();
    const QString inicial = qualidade();
    le(s("1200XXXXXXXXA"));
    EXPECT_EQ(ultimaMensagem(), s("Atenção! Api Classificação Automatizada 2.0 não informada nos Parâmetros de Matéria-Prima"
                                  " - Aba Abate - Rastreabilidade - Ponto de Controle"));
    EXPECT_EQ(qualidade(), inicial);
    EXPECT_FALSE(tela->avaliador->pausa_leitura);
    EXPECT_TRUE(pedidos().isEmpty());
}

TEST_F(Quality, ANewerCodeReplacesASlowLookupAndADeadClassifierAbandonsTheCode)
{
    modo(2);
    roteiro(R"([{"path": "ConsultaSequencial", "delay_ms": 1500, "json": {"code": false, "data": {"gradingId": 5, "gradingName": "E"}}},
                    {"path": "ConsultaSequencial", "json": {"code": false, "data": {"gradingId": 1, "gradingName": "M"}}}])");
    abre();
    QSignalSpy fim(servicos, &TServicosPadrao::consultaQualidadeConcluida);
    le(s("1200XXXXXXXXA"));
    // The slow answer must go to A's lookup: B is read once A's request has arrived.
    auto consultas = [this] {
        int n = 0;
        for (const SimRequest &r : pedidos())
            n += r.path.contains(s("ConsultaSequencial")) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return consultas() >= 1; }, 30000)) << "no lookup was sent";
    EXPECT_EQ(consultas(), 1);
    le(s("1200XXXXXXXXB"));
    ASSERT_TRUE(fim.wait(30000));
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return servicos->consultasEmCurso() == 0; }, 30000))
        << "a lookup is still running";
    EXPECT_EQ(fim.size(), 1);
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(tela->vBanda, s("B"));
    EXPECT_EQ(qualidade(), s("Magra - ausente"));

    tela->close();
    tela.reset();
    escuta(false);
    abre();
    EXPECT_FALSE(leEAguarda(s("1200XXXXXXXXA")));
    EXPECT_TRUE(ultimaMensagem().startsWith(s("Atenção! Falha ao obter a Qualidade Automática!"))) << ultimaMensagem().toStdString();
    EXPECT_TRUE(tela->avaliador->pausa_leitura);
}

} // namespace

// Waits until the line shows texto.
static bool mostra(QLabel *linha, const QString &texto)
{
    return karvo::ui::processEventsUntil([&] { return linha->text() == texto; }, 10000);
}

// The status line tells a label known to be printed from one the printer holds (asked after
// the job, it says paused): that one may be missing and is shown so, without a box in the
// operator's way. The printer's own state is asked when the station opens and when the next
// code is accepted, before its label is due, and again while the printer is not ready.
TEST_F(Reports, TheStatusLineShowsTheLabelThePrinterHoldsAndThePrintersState)
{
    karvo::test::PrinterSimulator printer;
    ASSERT_TRUE(printer.started());
    tdb->exec(s("UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '%1;status=zpl' WHERE codigo_empresa = 1")
                  .arg(printer.destination()));
    PrinterSupervision::setRecheckInterval(300);
    struct Restore
    {
        ~Restore() { PrinterSupervision::setRecheckInterval(10000); }
    } restore;
    abre();
    QLabel *linha = tela->lblEstadoImpressora;
    EXPECT_TRUE(mostra(linha, s("Impressora pronta"))) << linha->text();

    pesa(s("1200XXXXXXXXA"), 150.5);
    aguarda();
    EXPECT_TRUE(mostra(linha, s("Impressora pronta: etiqueta impressa"))) << linha->text();
    EXPECT_TRUE(linha->styleSheet().contains(s("#007A00"))) << linha->styleSheet();
    ASSERT_TRUE(printer.waitForJobs(1, 5000));

    ASSERT_EQ(printer.command(s("paused")), s("ok"));
    pesa(s("1200XXXXXXXXB"), 140);
    aguarda();
    EXPECT_TRUE(mostra(linha, s("Impressora em pausa: etiqueta SEM CONFIRMAÇÃO - confira"))) << linha->text();
    EXPECT_TRUE(linha->styleSheet().contains(s("#D00000"))) << linha->styleSheet();
    EXPECT_EQ(linha->toolTip(), s("Etiqueta enviada sem confirmação (a impressora está em pausa): pode estar faltando."));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(printer.jobs().size(), 1) << "held by the paused printer";

    // Put right at the printer: the held label comes out, the line shows the printer ready and
    // still does not call that label printed.
    ASSERT_EQ(printer.command(s("ok")), s("ok"));
    ASSERT_TRUE(printer.waitForJobs(2, 5000));
    EXPECT_TRUE(mostra(linha, s("Impressora pronta: etiqueta SEM CONFIRMAÇÃO - confira"))) << linha->text();

    // Out of labels before the next half is weighed: reading its code shows it.
    ASSERT_EQ(printer.command(s("paperout")), s("ok"));
    le(s("1201XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_TRUE(mostra(linha, s("Impressora sem etiquetas: etiqueta SEM CONFIRMAÇÃO - confira"))) << linha->text();
    ASSERT_EQ(printer.command(s("ok")), s("ok"));
    EXPECT_TRUE(karvo::ui::processEventsUntil([&] { return !tela->supervisaoImpressora()->asking(); }, 10000));
}

// A printer on port 9100 that takes the connection and never reads: the label is not called
// printed once the wait for the printer to close has run out.
TEST_F(Reports, ALabelToAPrinterThatNeverReadsIsShownAsMaybeMissing)
{
    karvo::test::PrinterSimulator printer;
    ASSERT_TRUE(printer.started());
    ASSERT_EQ(printer.command(s("noread")), s("ok"));
    tdb->exec(s("UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '%1' WHERE codigo_empresa = 1").arg(printer.destination()));
    const karvo::print::Deadlines before = karvo::print::Deadlines::standard();
    karvo::print::Deadlines::setStandard({3000, 3000, 500, 500});
    struct Restore
    {
        karvo::print::Deadlines deadlines;
        ~Restore() { karvo::print::Deadlines::setStandard(deadlines); }
    } restore{before};
    abre();
    pesa(s("1200XXXXXXXXA"), 150.5);
    aguarda();
    QLabel *linha = tela->lblEstadoImpressora;
    EXPECT_TRUE(mostra(linha, s("Impressora: etiqueta SEM CONFIRMAÇÃO - confira"))) << linha->text();
    EXPECT_TRUE(linha->toolTip().contains(s("não encerrou a conexão em 0,5 s"))) << linha->toolTip();
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    ASSERT_EQ(printer.command(s("ok")), s("ok"));
    EXPECT_TRUE(printer.waitForJobs(1, 5000)) << "the label it held comes out once the printer reads";
}
