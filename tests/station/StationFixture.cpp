#include "StationFixture.h"

#include <QPointer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "station/PesagemDIFDados.h"

#include "integration/TraceabilityWorker.h"

#include "platform/db/Query.h"
#include "support/ApplicationSession.h"
#include "support/TcpRelay.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>

void StationFixture::SetUp()
{
    // Readings are handed to the screen by the tests: the scale's silence between them is not
    // what these tests are about (a test of it sets the evaluator's limit itself).
    qputenv("KARVO_SCALE_NO_READING_MS", "3600000");
    tdb = std::make_unique<karvo::test::TestDatabase>();
    // The demo workstation's scale is the demo's fixed port, where a demo or another suite's
    // simulator may be running and sending readings of its own: here nothing answers (port 1 of
    // loopback); a test that wants a scale gives its own.
    tdb->exec(QStringLiteral("UPDATE karvo_pcp.parametro_balanca_item SET ip_porta = 1 WHERE ip = '127.0.0.1' AND ip_porta = 9101"));
    if (!servicosExternos) {
        tdb->exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET nome = 'ECOTRACE-TESTE' WHERE nome = 'ECOTRACE'"));
        tdb->exec(QStringLiteral("UPDATE karvo_pec.parametros SET local_imp_etq_rastreabilidade = 0"));
    }
    karvo::io::HostEnvironment::install(&workstation);
    dialogs = std::make_unique<karvo::ui::ScriptedDialogs>();
    host = tdb->connectRaw();
    db = std::make_unique<karvo::db::Database>(QStringLiteral("Data_Base"));
    db->adopt(host);
    // The connections the station makes from the host's session (label runs, reports,
    // reconnections) are set up as the module sets them up.
    karvo::db::Database::setSessionSetup([](karvo::db::Database &d) { karvo::test::TestDatabase::enableApplicationOrThrow(d.handle()); });
}

void StationFixture::TearDown()
{
    // The station's background work (deliveries, label runs) ends before its database goes.
    if (tela && tela->servicos()) {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !tela->servicos()->ocupado(); }, 60000));
    }
    tela.reset();
    EXPECT_TRUE(karvo::integration::TraceabilityWorker::waitForAll(60000));
    karvo::db::Database::setSessionSetup({});
    db.reset();
    if (host)
        PQfinish(host);
    dialogs.reset();
    karvo::io::HostEnvironment::install(nullptr);
    tdb.reset();
    qunsetenv("KARVO_SCALE_NO_READING_MS");
}

void StationFixture::abreTela(karvo::lang::LanguageDispatcher *idioma)
{
    tela = std::make_unique<TF_PesagemDIF>(idioma, nullptr);
    tela->show();
    QApplication::processEvents();
}

void StationFixture::le(const QString &codigo)
{
    // The operator reads the next code once the screen has shown the last registration's end.
    EXPECT_TRUE(esperaFimDoRegistro(*tela)) << "the registration did not end";
    tela->edtEtiqueta->setText(codigo);
    tela->edtEtiquetaExit();
    EXPECT_TRUE(esperaAceitacao(*tela)) << "the code's acceptance did not end";
}

QString StationFixture::ultimaMensagem() const
{
    const auto shown = dialogs->shown();
    return shown.isEmpty() ? QString() : shown.last().text;
}

void StationFixture::conectaPeloRele(const karvo::test::TcpRelay &relay)
{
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
}

QString StationFixture::socketDoServidor() const
{
    return QStringLiteral("%1/.s.PGSQL.%2").arg(QString::fromLocal8Bit(PQhost(host)), QString::fromLocal8Bit(PQport(host)));
}

void StationFixture::escolheDestino(int id)
{
    karvo::db::Query *q = tela->dados->Q_SiglaTipificacao;
    // The row number doubles as the selector index, so the query and the selector must keep the
    // same order.
    for (int row = 0; row < q->recordCount(); ++row) {
        if (q->valueAt(row, q->fieldIndex(QStringLiteral("ID_TIPIFICACAO_GADO"))).toInt() == id) {
            tela->dbcDestino->setCurrentIndex(row);
            return;
        }
    }
    ADD_FAILURE() << "no destination " << id;
}

void StationFixture::cadastraEstacao(int id, const QString &estacao)
{
    tdb->exec(QStringLiteral("insert into karvo_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao,"
                             " id_balanca, terminal_dif, tipo_leitor) values (%1, 1, '%2', 1, 1, 'L')")
                  .arg(id)
                  .arg(estacao));
}

// Returns without waiting for the child; the caller owns the process and must wait for its exit
// code.
std::unique_ptr<QProcess> StationFixture::iniciaOutraEstacao(const QString &estacao, const QString &codigo, double peso)
{
    auto outra = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KARVO_RACE_DATABASE"), tdb->name());
    env.insert(QStringLiteral("KARVO_RACE_STATION"), estacao);
    env.insert(QStringLiteral("KARVO_RACE_CODE"), codigo);
    env.insert(QStringLiteral("KARVO_RACE_WEIGHT"), QString::number(peso));
    outra->setProcessEnvironment(env);
    outra->setProcessChannelMode(QProcess::MergedChannels);
    outra->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OtherStation.RegistersTheRaceCode")});
    return outra;
}

bool esperaFimDoRegistro(TF_PesagemDIF &tela, int timeoutMs)
{
    QPointer<TF_PesagemDIF> viva(&tela);
    return QTest::qWaitFor(
        [&] { return !viva || (!viva->aceitacaoEmCurso() && !viva->registroEmCurso() && !viva->reconexaoEmCurso()); },
        timeoutMs);
}

bool esperaAceitacao(TF_PesagemDIF &tela, int timeoutMs)
{
    if (!tela.aceitacaoEmCurso())
        return true;
    // Returns as the end is shown, before any later event (a code kept meanwhile) runs.
    QEventLoop espera;
    bool terminou = false;
    const auto fim = QObject::connect(&tela, &TF_PesagemDIF::aceitacaoConcluida, &espera, [&] {
        terminou = true;
        espera.quit();
    });
    QTimer::singleShot(timeoutMs, &espera, &QEventLoop::quit);
    espera.exec();
    QObject::disconnect(fim);
    return terminou;
}

void registraEEspera(TF_PesagemDIF &tela, double peso)
{
    tela.RegistraPesagemDIF(peso);
    EXPECT_TRUE(esperaFimDoRegistro(tela)) << "the registration did not end";
}

void StationFixture::confirma()
{
    tela->btnConfirmaClick();
    EXPECT_TRUE(esperaFimDoRegistro(*tela)) << "the registration did not end";
}
