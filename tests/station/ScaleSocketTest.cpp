// The station weighing from the scale simulator over a loopback socket.

#include "StationFixture.h"

#include "platform/db/Query.h"
#include "platform/ui/EventWait.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>
#include <QDate>

#include "peripherals/ReconexaoPorta.h"

namespace {

class ScaleSimulator
{
public:
    // extra: more options, after the defaults (a later option wins).
    explicit ScaleSimulator(const QStringList &extra = {})
    {
        const QString script = qEnvironmentVariable("KARVO_SOURCE_ROOT") + QStringLiteral("/tools/scale_sim.py");
        m_process.start(QStringLiteral("python3"), QStringList{script, QStringLiteral("--tcp"), QStringLiteral("0"),
                                                               QStringLiteral("--control"), QStringLiteral("0"),
                                                               QStringLiteral("--interval"), QStringLiteral("0.05"),
                                                               QStringLiteral("--no-stdin")} +
                                                       extra);
        if (!m_process.waitForStarted(10000))
            return;
        while (m_process.waitForReadyRead(10000)) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("scale_sim ready"))) {
                for (const QString &part : line.split(QLatin1Char(' '))) {
                    if (part.startsWith(QLatin1String("tcp=")))
                        tcpPort = part.mid(4).toInt();
                    if (part.startsWith(QLatin1String("control=")))
                        controlPort = part.mid(8).toInt();
                }
                break;
            }
        }
    }
    ~ScaleSimulator()
    {
        command("quit");
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    // The simulator's answer ("ok ...").
    QByteArray command(const char *text)
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), quint16(controlPort));
        if (!s.waitForConnected(3000))
            return {};
        s.write(QByteArray(text) + '\n');
        s.waitForBytesWritten(3000);
        while (!s.canReadLine() && s.waitForReadyRead(3000)) {
        }
        return s.readLine().trimmed();
    }
    // A counter of the "status" answer (frames, cut, glued).
    int counter(const char *name)
    {
        for (const QByteArray &field : command("status").split(' '))
            if (field.startsWith(QByteArray(name) + '='))
                return field.mid(int(qstrlen(name)) + 1).toInt();
        return -1;
    }

    int tcpPort = 0;
    int controlPort = 0;

private:
    QProcess m_process;
};

using ScaleSocket = StationFixture;

TEST_F(ScaleSocket, AStableLoadRegistersOnceAndTheNextNeedsAnEmptyScale)
{
    ScaleSimulator scale;
    ASSERT_GT(scale.tcpPort, 0);
    tdb->exec(QStringLiteral("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1")
                  .arg(scale.tcpPort));
    abreTela();
    QSignalSpy registros(tela.get(), &TF_PesagemDIF::pesagemRegistrada);
    tela->btnIniciarPesagemClick();
    ASSERT_TRUE(tela->pesagemLigada());
    le(QStringLiteral("1230XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    scale.command("load 180.5");
    ASSERT_TRUE(registros.wait(20000)) << tela->lblMensagem->text() << " readings " << tela->avaliador->leiturasRecebidas()
                                       << "/" << tela->avaliador->leiturasAvaliadas() << " gross "
                                       << tela->lblPesoBruto->text() << " " << dialogs->texts().join(QLatin1Char('|'));
    EXPECT_DOUBLE_EQ(registros.at(0).at(2).toDouble(), 178.0);
    EXPECT_EQ(sql(QStringLiteral("select cp.peso1 from karvo_pec.carcaca_pesagem cp join karvo_pec.registro_abate r"
                                 " on r.id_carcaca_pesagem = cp.id_carcaca_pesagem where r.id_registro_abate = 100230")).toDouble(),
              178.0);
    // The same load stays on the scale and a new code is read: nothing until the scale empties.
    le(QStringLiteral("1230XXXXXXXXB"));
    EXPECT_FALSE(registros.wait(1500));
    scale.command("off");
    // The empty scale is seen (the net turns red) before the next load goes on.
    bool vazia = false;
    QObject escuta; // the connection ends with this scope, before what it writes to
    QObject::connect(tela.get(), &TF_PesagemDIF::pesoExibido, &escuta,
                     [&vazia](const TExibicaoPeso &e) { vazia = vazia || e.estado == WeightState::BelowMinimum; });
    ASSERT_TRUE(karvo::ui::processEventsUntil([&vazia] { return vazia; }, 20000));
    scale.command("load 170");
    ASSERT_TRUE(registros.wait(20000));
    EXPECT_EQ(registros.size(), 2);
    EXPECT_DOUBLE_EQ(registros.at(1).at(2).toDouble(), 167.5);
    // Garbage and a dropped connection leave the screen working: the station sees the drop,
    // connects again by itself and evaluates the readings that follow (the next code shows the
    // load still on the hook), registers nothing more and shows the operator nothing.
    auto *reconexao = tela->reconexaoBalanca();
    ASSERT_NE(reconexao, nullptr);
    bool caiu = false;
    QObject::connect(reconexao, &karvo::peripherals::ReconexaoPorta::estadoMudou, &escuta,
                     [&caiu](karvo::peripherals::ReconexaoPorta::Estado e, const QString &) {
                         caiu = caiu || e != karvo::peripherals::ReconexaoPorta::Estado::Conectada;
                     });
    ASSERT_EQ(scale.command("garbage 64"), QByteArray("ok"));
    ASSERT_EQ(scale.command("drop"), QByteArray("ok"));
    ASSERT_TRUE(karvo::ui::processEventsUntil([&caiu] { return caiu; }, 10000)) << "the drop was not seen";
    ASSERT_TRUE(karvo::ui::processEventsUntil(
        [&] { return reconexao->estado() == karvo::peripherals::ReconexaoPorta::Estado::Conectada; }, 15000));
    EXPECT_TRUE(tela->pesagemLigada());
    le(QStringLiteral("1233XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    bool cargaVista = false;
    QObject::connect(tela.get(), &TF_PesagemDIF::pesoExibido, &escuta,
                     [&cargaVista](const TExibicaoPeso &e) { cargaVista = cargaVista || e.bruto == 170.0; });
    EXPECT_TRUE(karvo::ui::processEventsUntil([&cargaVista] { return cargaVista; }, 20000))
        << "no reading was evaluated after the drop; gross " << tela->lblPesoBruto->text();
    EXPECT_EQ(registros.size(), 2);
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
}

// The scale drops while a load is on it: the station shows it, reopens it by itself, does not
// register that load again, and the capture file holds the bytes and the port events.
TEST_F(ScaleSocket, ADroppedScaleIsReopenedAndItsLoadIsNotRegisteredTwice)
{
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    qputenv("KARVO_LOG_DIR", logs.path().toUtf8());
    ScaleSimulator scale;
    ASSERT_GT(scale.tcpPort, 0);
    tdb->exec(QStringLiteral("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1")
                  .arg(scale.tcpPort));
    tdb->exec(QStringLiteral("update karvo_pcp.parametro_balanca set log_leituras = 1 where id_parametro_balanca = 1"));
    abreTela();
    QSignalSpy registros(tela.get(), &TF_PesagemDIF::pesagemRegistrada);
    tela->btnIniciarPesagemClick();
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return tela->lblEstadoBalanca->text() == QStringLiteral("Balança conectada"); }, 10000))
        << tela->lblEstadoBalanca->text();
    le(QStringLiteral("1231XXXXXXXXA"));
    scale.command("load 180.5");
    ASSERT_TRUE(registros.wait(20000));

    // The next half is read with the first load still on; the connection drops twice.
    le(QStringLiteral("1231XXXXXXXXB"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    auto *reconexao = tela->reconexaoBalanca();
    ASSERT_NE(reconexao, nullptr);
    QSignalSpy estados(reconexao, &karvo::peripherals::ReconexaoPorta::estadoMudou);
    for (int queda = 0; queda < 2; ++queda) {
        scale.command("drop");
        ASSERT_TRUE(karvo::ui::processEventsUntil(
            [&] {
                return tela->lblEstadoBalanca->text().startsWith(QStringLiteral("Balança sem conexão - nova tentativa em")) ||
                       reconexao->estado() != karvo::peripherals::ReconexaoPorta::Estado::Conectada;
            },
            10000))
            << "drop " << queda << " not seen";
        ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return tela->lblEstadoBalanca->text() == QStringLiteral("Balança conectada"); },
                                                  15000))
            << tela->lblEstadoBalanca->text();
    }
    bool viuAguardando = false;
    for (const auto &e : estados)
        viuAguardando = viuAguardando || e.at(0).value<karvo::peripherals::ReconexaoPorta::Estado>() ==
                                             karvo::peripherals::ReconexaoPorta::Estado::Aguardando;
    EXPECT_TRUE(viuAguardando);
    // Readings of the same load arrive again after the reconnection: no second registration.
    EXPECT_FALSE(registros.wait(1500));
    EXPECT_EQ(registros.size(), 1);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100231")).toInt(), 1);

    // Once the scale has emptied, the next load registers the half that waits.
    bool vazia = false;
    QObject escuta; // the connection ends with this scope, before what it writes to
    QObject::connect(tela.get(), &TF_PesagemDIF::pesoExibido, &escuta,
                     [&vazia](const TExibicaoPeso &e) { vazia = vazia || e.estado == WeightState::BelowMinimum; });
    scale.command("off");
    ASSERT_TRUE(karvo::ui::processEventsUntil([&vazia] { return vazia; }, 20000));
    scale.command("load 160");
    ASSERT_TRUE(registros.wait(20000));
    EXPECT_EQ(registros.last().at(1).toString(), QStringLiteral("B"));

    // Stopping the weighing ends the supervision: a drop is not reopened.
    ASSERT_TRUE(esperaFimDoRegistro(*tela));
    tela->btnIniciarPesagemClick();
    EXPECT_EQ(reconexao->estado(), karvo::peripherals::ReconexaoPorta::Estado::Desligada);
    EXPECT_TRUE(tela->lblEstadoBalanca->text().isEmpty());

    QFile captura(QStringLiteral("%1/scale-DEMO-DIF-%2.log").arg(logs.path(), QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    qunsetenv("KARVO_LOG_DIR");
    ASSERT_TRUE(captura.open(QIODevice::ReadOnly)) << captura.fileName();
    QByteArray recebidos;
    int eventos = 0;
    for (const QByteArray &linha : captura.readAll().split('\n')) {
        const QList<QByteArray> campos = linha.split(' ');
        if (campos.size() >= 3 && campos[1] == "RX")
            recebidos += QByteArray::fromHex(campos[2]);
        else if (campos.size() >= 3 && campos[1] == "EVENT")
            ++eventos;
    }
    // The demo layout: STX, status, seven digits with one decimal, ETX, CR LF.
    EXPECT_TRUE(recebidos.contains("\x02S0001805\x03\r\n")) << recebidos.left(200).toStdString();
    EXPECT_GE(eventos, 4); // connected, dropped, reconnecting, connected...
}

// A serial-to-Ethernet converter cuts readings in two and glues them together. The first
// piece of a cut reading ("\x02S000") would read as a stable empty scale: the station sees
// whole readings only, so a load still on the hook is never taken for an emptied scale and
// each load registers once.
TEST_F(ScaleSocket, CutAndGluedReadingsRegisterEachLoadOnce)
{
    // The pieces of a cut reading arrive further apart than the workstation's wait, so each
    // piece reaches the evaluation on its own.
    ScaleSimulator scale({QStringLiteral("--interval"), QStringLiteral("0.2"), QStringLiteral("--piece-gap"),
                          QStringLiteral("0.12")});
    ASSERT_GT(scale.tcpPort, 0);
    tdb->exec(QStringLiteral("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1")
                  .arg(scale.tcpPort));
    abreTela();
    QSignalSpy registros(tela.get(), &TF_PesagemDIF::pesagemRegistrada);
    QList<TExibicaoPeso> exibidos;
    QObject escuta; // the connection ends with this scope, before what it writes to
    QObject::connect(tela.get(), &TF_PesagemDIF::pesoExibido, &escuta,
                     [&exibidos](const TExibicaoPeso &e) { exibidos << e; });
    tela->btnIniciarPesagemClick();
    le(QStringLiteral("1232XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    scale.command("load 180.5");
    ASSERT_TRUE(registros.wait(20000)) << tela->lblMensagem->text();

    // Every other reading now comes in two pieces, with the load still on the hook.
    ASSERT_EQ(scale.command("split 5 every 2"), QByteArray("ok"));
    le(QStringLiteral("1232XXXXXXXXB"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    exibidos.clear();
    const int cortadas = scale.counter("cut");
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return scale.counter("cut") >= cortadas + 6 && exibidos.size() >= 10; },
                                              30000))
        << "readings shown " << exibidos.size();
    EXPECT_EQ(registros.size(), 1);
    for (const TExibicaoPeso &e : exibidos) {
        EXPECT_DOUBLE_EQ(e.bruto, 180.5);
        EXPECT_NE(e.estado, WeightState::BelowMinimum);
    }

    // Random cuts and glues while the scale empties and the next load goes on.
    ASSERT_EQ(scale.command("split off"), QByteArray("ok"));
    const int coladas = scale.counter("glued");
    ASSERT_EQ(scale.command("chop 11"), QByteArray("ok"));
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return scale.counter("glued") >= coladas + 3; }, 30000));
    scale.command("off");
    ASSERT_TRUE(karvo::ui::processEventsUntil(
        [&] { return !exibidos.isEmpty() && exibidos.last().estado == WeightState::BelowMinimum; }, 20000));
    scale.command("load 170");
    ASSERT_TRUE(registros.wait(20000)) << tela->lblMensagem->text();
    EXPECT_DOUBLE_EQ(registros.at(1).at(2).toDouble(), 167.5);
    EXPECT_EQ(registros.at(1).at(1).toString(), QStringLiteral("B"));
    // The load stays on: nothing more, and the database holds each half once.
    EXPECT_FALSE(registros.wait(2000));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100232")).toInt(), 1);
    EXPECT_EQ(sql(QStringLiteral("select cp.peso1 || '/' || cp.peso2 from karvo_pec.carcaca_pesagem cp join karvo_pec.registro_abate r"
                                 " on r.id_carcaca_pesagem = cp.id_carcaca_pesagem where r.id_registro_abate = 100232"))
                  .toString(),
              QStringLiteral("178/167.5"));
}

} // namespace
