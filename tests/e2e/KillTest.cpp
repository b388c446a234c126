// The station's process killed (SIGKILL) at seeded points between a code's acceptance and the
// last delivery of its half, then started again, as a plant runs it: the host's own code loads
// the real module library (as karvo-host does), the badge comes from the serial reader's
// simulator on a pseudo-terminal, the weight from the scale simulator over TCP, the reports go
// to the service simulator and the labels to the label printer simulator. After each restart
// every half is in the database once or not at all, every recorded half's reports reach the
// service, and every recorded half has its label printed or is listed to the operator as
// missing one.
//
// KARVO_KILL_POINTS sets how many seeded kill points run (the full run has at least kMinimoPontos);
// each prints one line with its seed, where it killed and what the restarted station said.
// KARVO_KILL_DEBUG=1 echoes what the station's process reports (message line, dialogs).

#include "E2eSupport.h"

#include "integration/ServiceSim.h"

#include "HostModule.h"
#include "HostOptions.h"
#include "HostSession.h"

#include "module/ModuleSettings.h"
#include "platform/db/ConnectionLimits.h"
#include "platform/db/DatabaseError.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include <libpq-fe.h>

namespace {

using karvo::test::Simulador;
using karvo::test::espera;

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

constexpr int kPontosPadrao = 24;
constexpr int kMinimoPontos = 20;
constexpr int kPrimeiraSequencia = 139; // the demo day's waiting carcasses

int pontosDeMorte()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KARVO_KILL_POINTS", &ok);
    return ok ? std::max(n, 1) : kPontosPadrao;
}

// --- the station's process ---------------------------------------------------------------------

// What a plant's operator does that the host cannot: starts the scale once the station shows,
// and reads and closes every message. Each message and each change of the message line goes to
// standard output for the test that started this process.
void operadorDoPiso(QTimer &timer)
{
    static bool iniciada = false;
    static QString ultimaLinha;
    static QString ultimaBalanca;
    QObject::connect(&timer, &QTimer::timeout, &timer, [] {
        if (QWidget *modal = QApplication::activeModalWidget();
            modal && QString::fromLatin1(modal->metaObject()->className()) != QLatin1String("TF_PesagemDIF")) {
            QString texto;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                texto = box->text();
                box->accept();
            } else {
                for (const QLabel *l : modal->findChildren<QLabel *>())
                    texto += l->text() + QLatin1Char(' ');
                if (auto *d = qobject_cast<QDialog *>(modal))
                    d->accept();
                else
                    modal->close();
            }
            std::printf("DLG:%s\n", qUtf8Printable(texto.replace(QLatin1Char('\n'), QLatin1String("\\n"))));
            std::fflush(stdout);
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (QString::fromLatin1(w->metaObject()->className()) != QLatin1String("TF_PesagemDIF") || !w->isVisible())
                continue;
            if (!iniciada) {
                if (auto *botao = w->findChild<QAbstractButton *>(QStringLiteral("btnIniciarPesagem"))) {
                    // Clicked from the event loop: what the click shows is read and closed here.
                    QMetaObject::invokeMethod(botao, &QAbstractButton::click, Qt::QueuedConnection);
                    iniciada = true;
                    std::printf("PRONTA\n");
                    std::fflush(stdout);
                }
            }
            if (const auto *linha = w->findChild<QLabel *>(QStringLiteral("lblMensagem")); linha && linha->text() != ultimaLinha) {
                ultimaLinha = linha->text();
                std::printf("MSG:%s\n", qUtf8Printable(ultimaLinha));
                std::fflush(stdout);
            }
            if (const auto *b = w->findChild<QTcpSocket *>(QStringLiteral("ssClientBalanca"))) {
                const QString estado = b->state() == QAbstractSocket::ConnectedState ? QStringLiteral("conectada") : QStringLiteral("-");
                if (estado != ultimaBalanca) {
                    ultimaBalanca = estado;
                    std::printf("BAL:%s\n", qUtf8Printable(estado));
                    std::fflush(stdout);
                }
            }
        }
    });
    timer.start(10);
}

// The station's process: what karvo-host does (the operator's session set up and left in the
// session rows, the module loaded and its station opened, modal), with the operator above.
TEST(KilledStationProcess, RunsTheStation)
{
    if (qEnvironmentVariableIsEmpty("KARVO_KILL_CHILD"))
        GTEST_SKIP() << "started by KilledStation.EveryHalfOnceItsReportsDeliveredItsLabelPrintedOrListed";
    HostOptions options;
    options.conninfo = qEnvironmentVariable("KARVO_KILL_CONNINFO");
    PGconn *conn = karvo::db::connectWithin(options.conninfo, ModuleSettings::connectionLimits());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    QString error;
    ASSERT_TRUE(prepareSession(conn, options, error)) << error.toStdString();
    ASSERT_TRUE(writeSessionRows(conn, options, error)) << error.toStdString();
    QTimer timer;
    operadorDoPiso(timer);
    EXPECT_EQ(runModule(QStringLiteral(KARVO_MODULE_PATH), conn, true, error), ExitOk) << error.toStdString();
    PQfinish(conn);
}

// --- the test ------------------------------------------------------------------------------------

enum class Ponto {
    Aceito,     // the code accepted, before the load
    Carga,      // some time after the load went on the scale (the registration, its commit)
    Gravado,    // the half's commit visible
    Relatorio,  // a report of the half on its way to the service
    Etiqueta,   // the half's label being printed
    Entregue,   // the half's label done
};
const char *nome(Ponto p)
{
    switch (p) {
    case Ponto::Aceito: return "code accepted";
    case Ponto::Carga: return "load on the scale";
    case Ponto::Gravado: return "commit visible";
    case Ponto::Relatorio: return "report on its way";
    case Ponto::Etiqueta: return "label printing";
    case Ponto::Entregue: return "label done";
    }
    return "";
}

class Estacao
{
public:
    explicit Estacao(const QProcessEnvironment &env)
    {
        m_processo.setProcessEnvironment(env);
        m_processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_processo, &QProcess::readyReadStandardOutput, &m_processo, [this] {
            m_resto += m_processo.readAllStandardOutput();
            qsizetype fim;
            while ((fim = m_resto.indexOf('\n')) >= 0) {
                const QString linha = QString::fromUtf8(m_resto.left(fim));
                m_resto.remove(0, fim + 1);
                if (qEnvironmentVariableIsSet("KARVO_KILL_DEBUG"))
                    std::fprintf(stderr, "child: %s\n", qUtf8Printable(linha));
                if (linha == QLatin1String("PRONTA"))
                    pronta = true;
                else if (linha.startsWith(QLatin1String("MSG:")))
                    mensagem = linha.mid(4);
                else if (linha.startsWith(QLatin1String("BAL:")))
                    balanca = linha.mid(4);
                else if (linha.startsWith(QLatin1String("DLG:")))
                    dialogos << linha.mid(4).replace(QLatin1String("\\n"), QLatin1String("\n"));
            }
        });
        m_processo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KilledStationProcess.RunsTheStation")});
        m_processo.waitForStarted(10000);
    }
    ~Estacao()
    {
        if (m_processo.state() != QProcess::NotRunning)
            mata();
    }
    void mata()
    {
        ::kill(pid_t(m_processo.processId()), SIGKILL);
        m_processo.waitForFinished(10000);
    }
    bool viva() const { return m_processo.state() == QProcess::Running; }

    bool pronta = false;
    QString mensagem;
    QString balanca; // "conectada" while the station's scale socket is connected
    QStringList dialogos;

private:
    QProcess m_processo;
    QByteArray m_resto;
};

class KilledStation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pasta.isValid());
        servico = std::make_unique<karvo::test::ServiceSim>(
            QStringList{s("--email"), s("dif@frigorifico.example"), s("--password"), s("pw-dif"), s("--quiet")});
        balanca = std::make_unique<Simulador>(s("scale_sim.py"), QStringList{s("--tcp"), s("0"), s("--control"), s("0"),
                                                                            s("--interval"), s("0.05"), s("--no-stdin")});
        impressora = std::make_unique<Simulador>(s("label_printer_sim.py"),
                                                 QStringList{s("--port"), s("0"), s("--control"), s("0"), s("--folder"), pasta.filePath(s("etiquetas"))});
        const QString pty = pasta.filePath(s("leitor"));
        ligaLeitor();
        ASSERT_GT(balanca->porta("tcp"), 0);
        ASSERT_GT(impressora->porta("port"), 0);
        ASSERT_GT(leitor->porta("control"), 0);
        // Operations take a while to answer, so that a kill can land while one is on its way.
        servico->script(R"({"path": "*", "operations": true, "delay_ms": 250, "times": -1})");

        tdb.exec(s("UPDATE karvo_mat.integracao_api SET url = '%1', usuario = 'dif@frigorifico.example', senha = 'pw-dif'")
                     .arg(servico->baseUrl()));
        tdb.exec(s("UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '127.0.0.1:%1' WHERE codigo_empresa = 1")
                     .arg(impressora->porta("port")));
        tdb.exec(s("UPDATE karvo_pcp.parametro_balanca_item SET ip_porta = %1 WHERE id_parametro_balanca = 1").arg(balanca->porta("tcp")));
        tdb.exec(s("UPDATE karvo_pcp.parametro_balanca SET tipo_leitor = 'S', porta_leitor = '%1', bits_segundos_leitor = 9600,"
                   " bits_dados_leitor = 8, bits_parada_leitor = 1, paridade_leitor = 'NENHUM', controle_fluxo_leitor = 'NENHUM',"
                   " string_inicio_leitor = '', string_fim_leitor = E'\\r\\n' WHERE id_parametro_balanca = 1")
                     .arg(pty));

        env = QProcessEnvironment::systemEnvironment();
        env.insert(s("KARVO_KILL_CHILD"), s("1"));
        env.insert(s("KARVO_KILL_CONNINFO"), tdb.conninfo());
        env.insert(s("ClientName"), s("DEMO-DIF"));
        env.insert(s("KARVO_DELIVERY_RETRY_FIRST"), s("1"));
        env.insert(s("KARVO_DELIVERY_RETRY_MAX"), s("2"));
        env.insert(s("QT_QPA_PLATFORM"), s("offscreen"));
    }

    // The operations the service received for the carcass of sequence `sequencia` (both reports
    // carry it), with the status they were answered with (0 while unanswered).
    QList<int> operacoes(int sequencia)
    {
        QList<int> out;
        const QByteArray marca = QByteArray("\"in_nr_sequencial\":") + QByteArray::number(sequencia);
        for (const karvo::test::SimRequest &r : servico->requests()) {
            if (r.path.endsWith(QLatin1String("Autenticacao")) || !r.body.contains(marca))
                continue;
            const char depois = r.body.size() > r.body.indexOf(marca) + marca.size() ? r.body.at(r.body.indexOf(marca) + marca.size()) : 0;
            if (depois == ',' || depois == '}')
                out << r.status;
        }
        return out;
    }
    // The badge reader on a pseudo-terminal behind the same path. Started again after each kill:
    // the simulator keeps its side of the terminal open, and with it the exclusive mode the dead
    // station had set, which a real adapter loses when its last user goes.
    void ligaLeitor()
    {
        leitor.reset();
        leitor = std::make_unique<Simulador>(s("badge_sim.py"), QStringList{s("--pty-link"), pasta.filePath(s("leitor")), s("--control"),
                                                                           s("0"), s("--no-stdin"), s("--stop"), s("\\r\\n")});
    }
    QVariant sql(const QString &statement) const { return tdb.scalar(statement); }
    // The printer's jobs for half `banda` of the record.
    int trabalhosDaImpressora(int registro, QChar banda) const
    {
        int n = 0;
        const QDir dir(pasta.filePath(QStringLiteral("etiquetas")));
        const QByteArray codigo = QStringLiteral("R%1").arg(registro, 13, 10, QLatin1Char('0')).toLatin1();
        for (const QString &nome : dir.entryList({QStringLiteral("job-*.prn")}, QDir::Files)) {
            QFile f(dir.filePath(nome));
            const QByteArray texto = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            if (texto.contains(codigo) && texto.contains(QByteArray("BANDA ") + char(banda.toLatin1())))
                ++n;
        }
        return n;
    }
    int numero(const QString &statement) const { return sql(statement).toInt(); }

    static int registro(int k) { return 100000 + kPrimeiraSequencia + k; }
    static QString codigo(int k, QChar banda) { return QStringLiteral("%1XXXXXXXX%2").arg(1000 + kPrimeiraSequencia + k).arg(banda); }
    bool registrada(int k, QChar banda) const
    {
        return numero(s("SELECT count(*) FROM karvo_pec.registro_abate WHERE id_registro_abate = %1 AND data_pesagem_banda_%2 IS NOT NULL")
                          .arg(registro(k))
                          .arg(banda.toLower())) == 1;
    }
    // Nothing of the carcass is being delivered any more: its reports are delivered (the
    // service answers) and its labels printed, failed or interrupted.
    bool assentada(int k) const
    {
        return numero(s("SELECT count(*) FROM karvo_pec.pesagem_dif_entrega e JOIN karvo_pec.pesagem_dif_registro r"
                        " ON r.id_pesagem_dif_registro = e.id_pesagem_dif_registro WHERE r.id_registro_abate = %1"
                        " AND e.situacao IN ('PENDENTE', 'IMPRIMINDO')")
                          .arg(registro(k))) == 0;
    }

    std::unique_ptr<Estacao> abre()
    {
        auto e = std::make_unique<Estacao>(env);
        const bool pronta = espera([&] { return e->pronta || !e->viva(); }, 60000) && e->pronta;
        EXPECT_TRUE(pronta) << "the station did not open: " << e->dialogos.join(s(" | ")).toStdString();
        EXPECT_TRUE(espera([&] { return e->balanca == QLatin1String("conectada"); }, 20000))
            << e->balanca.toStdString() << " " << e->dialogos.join(s(" | ")).toStdString();
        return e;
    }

    karvo::test::TestDatabase tdb;
    QTemporaryDir pasta;
    std::unique_ptr<karvo::test::ServiceSim> servico;
    std::unique_ptr<Simulador> balanca, impressora, leitor;
    QProcessEnvironment env;
};

TEST_F(KilledStation, EveryHalfOnceItsReportsDeliveredItsLabelPrintedOrListed)
{
    const int pontos = pontosDeMorte();
    if (!qEnvironmentVariableIsSet("KARVO_KILL_POINTS")) {
        ASSERT_GE(pontos, kMinimoPontos);
    }
    std::unique_ptr<Estacao> estacao = abre();
    ASSERT_TRUE(estacao->pronta);

    for (int k = 0; k < pontos; ++k) {
        // The seed decides where this carcass's station dies.
        QRandomGenerator sorte(quint32(1000 + k));
        const auto ponto = Ponto(k % 6);
        const QChar bandaDaMorte = sorte.bounded(2) ? QLatin1Char('B') : QLatin1Char('A');
        const int atrasoMs = int(sorte.bounded(ponto == Ponto::Carga ? 400 : 200));
        SCOPED_TRACE(QStringLiteral("carcass %1 (seed %2): kill at \"%3\" of half %4 + %5 ms")
                         .arg(registro(k)).arg(1000 + k).arg(QLatin1String(nome(ponto))).arg(bandaDaMorte).arg(atrasoMs)
                         .toStdString());
        ASSERT_EQ(impressora->comando(ponto == Ponto::Etiqueta ? s("pause 0.6") : s("pause 0")), s("ok"));
        const int sequencia = kPrimeiraSequencia + k;

        // Weighs half `banda`; at the seeded point of the seeded half the station dies.
        bool morta = false;
        const auto morteAgora = [&](QChar banda, Ponto onde) {
            if (morta || banda != bandaDaMorte || onde != ponto)
                return false;
            espera([] { return false; }, atrasoMs);
            estacao->mata();
            morta = true;
            return true;
        };
        const auto pesa = [&](QChar banda) {
            ASSERT_EQ(balanca->comando(s("off")), s("ok"));
            ASSERT_EQ(leitor->comando(codigo(k, banda)), s("ok"));
            ASSERT_TRUE(espera([&] { return estacao->mensagem.startsWith(QLatin1String("Aguardando Pesagem")) || !estacao->dialogos.isEmpty(); },
                               20000))
                << estacao->mensagem.toStdString();
            ASSERT_TRUE(estacao->dialogos.isEmpty()) << estacao->dialogos.join(s(" | ")).toStdString();
            if (morteAgora(banda, Ponto::Aceito))
                return;
            // The station has seen the empty scale since the code: the next stable load registers.
            ASSERT_TRUE(espera([&] { return estacao->mensagem == QLatin1String("Aguardando Pesagem.."); }, 20000))
                << estacao->mensagem.toStdString();
            ASSERT_EQ(balanca->comando(s("load 150.5")), s("ok"));
            if (morteAgora(banda, Ponto::Carga))
                return;
            ASSERT_TRUE(espera([&] { return registrada(k, banda); }, 20000)) << estacao->mensagem.toStdString();
            if (morteAgora(banda, Ponto::Gravado))
                return;
            if (ponto == Ponto::Relatorio && banda == bandaDaMorte) {
                // One of the half's reports has reached the service and waits for its answer.
                const qsizetype antes = operacoes(sequencia).size();
                ASSERT_TRUE(espera([&] {
                    const QList<int> agora = operacoes(sequencia);
                    return agora.size() > antes && agora.last() == 0;
                }, 20000));
                morteAgora(banda, Ponto::Relatorio);
                return;
            }
            if (ponto == Ponto::Etiqueta && banda == bandaDaMorte) {
                ASSERT_TRUE(espera([&] {
                    return numero(s("SELECT count(*) FROM karvo_pec.pesagem_dif_entrega e JOIN karvo_pec.pesagem_dif_registro r"
                                    " ON r.id_pesagem_dif_registro = e.id_pesagem_dif_registro WHERE r.id_registro_abate = %1"
                                    " AND r.banda = '%2' AND e.tipo = 'ETIQUETA' AND e.situacao = 'IMPRIMINDO'")
                                      .arg(registro(k))
                                      .arg(banda)) == 1;
                }, 20000));
                morteAgora(banda, Ponto::Etiqueta);
                return;
            }
            ASSERT_TRUE(espera([&] { return assentada(k); }, 30000));
            morteAgora(banda, Ponto::Entregue);
        };
        for (const QChar banda : {QLatin1Char('A'), QLatin1Char('B')}) {
            if (morta)
                break;
            ASSERT_NO_FATAL_FAILURE(pesa(banda));
        }
        ASSERT_TRUE(morta);

        // Started again: it says what the carcass still owes, sends what it can, and the operator
        // weighs what was not recorded.
        ligaLeitor();
        estacao = abre();
        ASSERT_TRUE(estacao->pronta);
        ASSERT_TRUE(espera([&] { return assentada(k); }, 30000));
        espera([] { return false; }, 300); // the start-up message follows the start-up's reading
        const QStringList ditoAoAbrir = estacao->dialogos;
        estacao->dialogos.clear();
        QStringList refeitas;
        morta = true; // no more kills in this round
        for (const QChar banda : {QLatin1Char('A'), QLatin1Char('B')}) {
            if (registrada(k, banda))
                continue;
            // Only a half killed before its commit may be missing; the operator weighs it again.
            if (banda == bandaDaMorte && ponto != Ponto::Aceito && ponto != Ponto::Carga)
                ADD_FAILURE() << "half " << banda.toLatin1() << " lost after its commit";
            refeitas << QString(banda);
            ASSERT_NO_FATAL_FAILURE(pesa(banda));
            ASSERT_TRUE(espera([&] { return assentada(k); }, 30000));
        }

        // --- what the round left ---
        // Each half once: one registration, one weighing row with both weights, one DIF row.
        const int r = registro(k);
        EXPECT_EQ(numero(s("SELECT count(*) FROM karvo_pec.pesagem_dif_registro WHERE id_registro_abate = %1 AND banda = 'A'").arg(r)), 1);
        EXPECT_EQ(numero(s("SELECT count(*) FROM karvo_pec.pesagem_dif_registro WHERE id_registro_abate = %1 AND banda = 'B'").arg(r)), 1);
        EXPECT_EQ(sql(s("SELECT cp.peso1::float8 || '/' || cp.peso2::float8 FROM karvo_pec.registro_abate ra"
                        " JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = ra.id_carcaca_pesagem"
                        " WHERE ra.id_registro_abate = %1").arg(r)).toString(),
                  s("148/148"));
        EXPECT_EQ(numero(s("SELECT count(*) FROM karvo_pec.carcaca_pesagem cp WHERE cp.id_lote_abate ="
                           " (SELECT id_lote_abate FROM karvo_pec.registro_abate WHERE id_registro_abate = %1)"
                           " AND (SELECT count(*) FROM karvo_pec.registro_abate x WHERE x.id_carcaca_pesagem = cp.id_carcaca_pesagem) = 0").arg(r)),
                  0)
            << "a weighing row belongs to no record";
        EXPECT_EQ(numero(s("SELECT count(*) FROM karvo_pec.registro_abate_dif WHERE id_registro_abate = %1").arg(r)), 1);
        // Every report delivered; the service took each once, twice at most for one that was on
        // its way when the station died.
        EXPECT_EQ(numero(s("SELECT count(*) FROM karvo_pec.pesagem_dif_entrega e JOIN karvo_pec.pesagem_dif_registro g"
                           " ON g.id_pesagem_dif_registro = e.id_pesagem_dif_registro WHERE g.id_registro_abate = %1"
                           " AND e.tipo <> 'ETIQUETA' AND e.situacao <> 'ENTREGUE'").arg(r)),
                  0);
        const int devidos = numero(s("SELECT count(*) FROM karvo_pec.pesagem_dif_entrega e JOIN karvo_pec.pesagem_dif_registro g"
                                     " ON g.id_pesagem_dif_registro = e.id_pesagem_dif_registro WHERE g.id_registro_abate = %1"
                                     " AND e.tipo <> 'ETIQUETA'").arg(r));
        EXPECT_EQ(devidos, 5) << "half A: band 1 and the weights; half B: bands 1 and 2 and the weights";
        const int aceitos = int(operacoes(sequencia).count(200));
        // A report on its way when the station died was taken by the service without its answer
        // being recorded: the next station sends it again (at least once, never lost). That can
        // only happen when the kill came after the half's commit and before its label.
        const bool podiaEstarACaminho = ponto == Ponto::Carga || ponto == Ponto::Gravado || ponto == Ponto::Relatorio;
        EXPECT_GE(aceitos, devidos);
        EXPECT_LE(aceitos, devidos + (podiaEstarACaminho ? 1 : 0));
        // Each half printed, or listed to the operator as having no confirmed label; never
        // printed twice by itself.
        QStringList etiquetas;
        for (const QChar banda : {QLatin1Char('A'), QLatin1Char('B')}) {
            EXPECT_LE(trabalhosDaImpressora(r, banda), 1) << "half " << banda.toLatin1() << " printed twice";
            const QString estado = sql(s("SELECT e.situacao FROM karvo_pec.pesagem_dif_entrega e JOIN karvo_pec.pesagem_dif_registro g"
                                         " ON g.id_pesagem_dif_registro = e.id_pesagem_dif_registro WHERE g.id_registro_abate = %1"
                                         " AND g.banda = '%2' AND e.tipo = 'ETIQUETA'").arg(r).arg(banda))
                                       .toString();
            etiquetas << QString(banda) + QLatin1Char(' ') + estado;
            const QString linha = s("Seq. %1 - Banda %2").arg(sequencia).arg(banda);
            if (estado == QLatin1String("IMPRESSA")) {
                EXPECT_EQ(trabalhosDaImpressora(r, banda), 1) << "half " << banda.toLatin1() << " recorded printed, not at the printer";
                EXPECT_EQ(numero(s("SELECT impresso FROM karvo_pec.carcaca_pesagem cp JOIN karvo_pec.registro_abate ra"
                                   " ON ra.id_carcaca_pesagem = cp.id_carcaca_pesagem WHERE ra.id_registro_abate = %1").arg(r)),
                          1);
            } else {
                EXPECT_TRUE(ditoAoAbrir.join(QLatin1Char('\n')).contains(linha))
                    << "half " << banda.toLatin1() << " (" << estado.toStdString() << ") not listed: "
                    << ditoAoAbrir.join(s(" | ")).toStdString();
            }
        }
        std::printf("kill point %2d seed %d: %-18s half %c +%3d ms -> weighed again: %s; reports owed %d, taken by the service %d;"
                    " labels: %s; told at the restart: %s\n",
                    k + 1, 1000 + k, nome(ponto), bandaDaMorte.toLatin1(), atrasoMs,
                    refeitas.isEmpty() ? "none" : qUtf8Printable(refeitas.join(QLatin1Char(','))), devidos, aceitos,
                    qUtf8Printable(etiquetas.join(s(", "))),
                    ditoAoAbrir.isEmpty() ? "nothing" : qUtf8Printable(ditoAoAbrir.join(s(" | ")).left(160).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        std::fflush(stdout);
    }
    estacao->mata();
}

} // namespace
