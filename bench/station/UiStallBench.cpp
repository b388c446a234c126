// How long the screen's thread stays away from its event loop over full weighing cycles:
// badge code read, load on the scale simulator, stable reading, registration and commit, then
// the reports to the traceability service (on a worker) and the half's label (on its own
// thread, to the label printer simulator).
//
// A 5 ms precise timer on the screen's thread records, at each firing, how late it came
// (time since the previous firing less 5 ms): the largest lateness is the longest stretch the
// thread was busy. Three cases, each on its own copy of the bench database and its own
// service simulator:
//   fast: the service answers at once;
//   slow: every operation is answered after --slow-ms (2000 ms) (logins at once);
//   down: the service port is closed (connection refused);
//   large: as fast, on a day that already holds --day-size (100,000) weighings at the station.
// The cycles run at the station's own pace, one after the other, without waiting for the
// reports: the reports of earlier halves run while the next ones are read and weighed. After
// the last cycle the benchmark keeps measuring until every report and label run has ended.
//
// Per case it prints the lateness (median, 99th percentile, maximum) against the goal (at most
// 16 ms, one frame); the longest code read and registration measured directly, with the registration's
// database round trips; the longest events the screen's thread handled, by receiver (every
// event is timed through QApplication::notify); the longest stretches, with what the bench was
// waiting for; and when the reports finished: each half's label is the last step queued after
// its reports, so the label printer's job for a half marks the end of that half's reports.
// Then it checks that each half was registered once and recorded once in the database, and
// that each half got exactly one label (required in the fast case, counted in the others).
//
// Two more cases put the database at fault (services off, a few halves):
//   stall: the station's server process is stopped (SIGSTOP) for 10 s with a code accepted and
//          the half then loaded on the scale;
//   restart: the database server is stopped and started again (3 s down) in the same place.
//   code: the station's server process is stopped for --code-stop-ms (3000) just before a badge
//         code is typed: the longest stall while the code is looked up, and how soon the
//         operator was told.
// Each prints the longest stall of the screen's thread (goal: never longer than the statement
// limit plus 50 ms), the time from the database's return (the stopped process resumed, the
// server accepting connections again) to the next registered weighing, and checks that every
// half ends up recorded once. The restart case restarts the cluster the bench database lives
// in (the folder of its socket directory): run it only on a cluster of the benchmark's own.
//
// Usage: bench_station_ui [--conninfo C] [--cycles N (20)] [--slow-cycles N (16)] [--slow-ms M (2000)]
//                         [--day-size N (100000)] [--cases fast,slow,down,large,stall,restart,code]
//                         [--code-stop-ms M (3000)]
// (KARVO_BENCH_CONNINFO: the superuser on the bench database; KARVO_SOURCE_ROOT: the tree.)

#include "StationBench.h"

#include "../../tests/integration/ServiceSim.h"

#include "labels/U_GeraEtiquetaProducao.h"
#include "station/AvaliadorLeitura.h"
#include "station/ServicosPadrao.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <utility>

namespace {

constexpr double kMetaMs = 16.0;
constexpr int kIntervaloMs = 5;
constexpr double kParadaNotavelMs = 20.0;
constexpr int kPausaLeituraMs = 20;
const char *const kEmail = "ui-bench@frigorifico.example";
const char *const kSenha = "pw-ui-bench";

double ms(qint64 ns) { return double(ns) / 1e6; }

// The timer on the screen's thread and what it saw.
class SondaAtraso
{
public:
    struct Parada
    {
        double atrasoMs;
        qint64 fimNs;
        int ciclo;
        QString fase;
    };

    explicit SondaAtraso(const QElapsedTimer *relogio) : m_relogio(relogio)
    {
        m_timer.setObjectName(QStringLiteral("lateness probe"));
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervaloMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { dispara(); });
    }
    void inicia()
    {
        m_anterior = -1;
        m_timer.start();
    }
    void para() { m_timer.stop(); }

    // What the bench is doing or waiting for, and the cycle (for the notable stretches).
    QString fase;
    int ciclo = -1;
    std::vector<double> atrasosMs;
    std::vector<Parada> paradas; // every lateness of kParadaNotavelMs or more

private:
    void dispara()
    {
        const qint64 agora = m_relogio->nsecsElapsed();
        if (m_anterior >= 0) {
            const double atraso = std::max(0.0, ms(agora - m_anterior) - kIntervaloMs);
            atrasosMs.push_back(atraso);
            if (atraso >= kParadaNotavelMs)
                paradas.push_back({atraso, agora, ciclo, fase});
        }
        m_anterior = agora;
    }

    const QElapsedTimer *m_relogio;
    QTimer m_timer;
    qint64 m_anterior = -1;
};

// Times every event the screen's thread handles while measuring, and keeps those that took
// kParadaNotavelMs or more, with what received them: where the long stretches come from.
struct Despacho
{
    double ms;
    QString quem;
    int profundidade; // 1: dispatched by the bench's own event loop; more: inside another handler
};

class AplicacaoMedida final : public QApplication
{
public:
    using QApplication::QApplication;

    void mede(const QElapsedTimer *relogio) { m_relogio = relogio; }
    // What happened inside the event being handled (a registration, a commit), for its record.
    void anota(const QString &nota)
    {
        if (m_profundidade > 0 && !m_notas.contains(nota))
            m_notas << nota;
    }
    std::vector<Despacho> recolhe()
    {
        m_relogio = nullptr;
        return std::exchange(m_despachos, {});
    }

    bool notify(QObject *receptor, QEvent *evento) override
    {
        if (!m_relogio || QThread::currentThread() != thread())
            return QApplication::notify(receptor, evento);
        // The receiver may be gone after its event (a deferred delete): what describes it is
        // taken before.
        const Quem quem{receptor->metaObject()->className(), receptor->objectName(),
                        receptor->parent() ? receptor->parent()->metaObject()->className() : nullptr,
                        receptor->parent() ? receptor->parent()->objectName() : QString(), evento->type()};
        const QElapsedTimer *relogio = m_relogio;
        ++m_profundidade;
        const qint64 t0 = relogio->nsecsElapsed();
        const bool r = QApplication::notify(receptor, evento);
        const double duracao = ms(relogio->nsecsElapsed() - t0);
        --m_profundidade;
        if (m_relogio && duracao >= kParadaNotavelMs) {
            QString texto = quem.texto();
            if (!m_notas.isEmpty())
                texto += QStringLiteral(" [") + m_notas.join(QStringLiteral(", ")) + QLatin1Char(']');
            m_despachos.push_back({duracao, texto, m_profundidade + 1});
        }
        if (m_profundidade == 0)
            m_notas.clear();
        return r;
    }

private:
    struct Quem
    {
        const char *classe;
        QString nome;
        const char *classePai;
        QString nomePai;
        QEvent::Type tipo;

        // "Type to Class 'name' (in Parent 'name')"
        QString texto() const
        {
            const char *nomeTipo = QMetaEnum::fromType<QEvent::Type>().valueToKey(tipo);
            auto objeto = [](const char *c, const QString &n) {
                return QString::fromLatin1(c) + (n.isEmpty() ? QString() : QStringLiteral(" '%1'").arg(n));
            };
            QString t = QString::fromLatin1(nomeTipo ? nomeTipo : "event") + QStringLiteral(" to ") + objeto(classe, nome);
            if (classePai)
                t += QStringLiteral(" (in %1)").arg(objeto(classePai, nomePai));
            return t;
        }
    };

    const QElapsedTimer *m_relogio = nullptr;
    int m_profundidade = 0;
    QStringList m_notas;
    std::vector<Despacho> m_despachos;
};

// tools/label_printer_sim.py on a free loopback port, one file per job in a folder of its own;
// each job's line on its standard output is noted with its arrival time.
class ImpressoraSimulada
{
public:
    struct Trabalho
    {
        qint64 chegadaNs;
        QString arquivo;
    };

    explicit ImpressoraSimulada(const QElapsedTimer *relogio) : m_relogio(relogio)
    {
        if (!m_pasta.isValid()) {
            std::fprintf(stderr, "no temporary folder for the label printer\n");
            std::exit(1);
        }
        porta = bench::startSimulator(m_processo, QStringLiteral("label_printer_sim.py"),
                                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--folder"), m_pasta.path()},
                                      30000)
                    .value(QStringLiteral("port"))
                    .toInt();
        if (porta <= 0) {
            std::fprintf(stderr, "the label printer simulator did not start\n");
            std::exit(1);
        }
        QObject::connect(&m_processo, &QProcess::readyReadStandardOutput, [this] { leLinhas(); });
    }
    ~ImpressoraSimulada()
    {
        m_processo.kill();
        m_processo.waitForFinished(5000);
    }
    QString destino() const { return QStringLiteral("127.0.0.1:%1").arg(porta); }
    void leLinhas()
    {
        const qint64 agora = m_relogio->nsecsElapsed();
        while (m_processo.canReadLine()) {
            const QString linha = QString::fromUtf8(m_processo.readLine()).trimmed();
            const qsizetype fim = linha.indexOf(QLatin1String(": "));
            if (fim > 0 && linha.mid(fim).contains(QLatin1String(" bytes from ")))
                trabalhos.push_back({agora, linha.left(fim)});
        }
    }

    int porta = 0;
    std::vector<Trabalho> trabalhos;

private:
    const QElapsedTimer *m_relogio;
    QTemporaryDir m_pasta;
    QProcess m_processo;
};

enum class Servico { Rapido, Lento, Fora };

struct Ciclo
{
    QString codigo;
    qint64 idRegistro = 0;
    char banda = 'A';
    double carga = 0;
    int registros = 0;        // pesagemRegistrada signals for this half
    double pesoRegistrado = 0; // the weight the signal carried
    qint64 commitNs = -1;
    std::vector<qint64> etiquetasNs; // label jobs for this half, by arrival
};

struct Resultado
{
    QString nome;
    int pedidos = 0;
    std::vector<Ciclo> ciclos;
    std::vector<double> atrasosMs;
    std::vector<SondaAtraso::Parada> paradas;
    double maiorLeituraCodigoMs = 0;
    double maiorRegistroMs = 0; // "Confirmando Pesagem.." until the registration ended
    double maiorAteCommitMs = 0; // ... until its commit (pesagemRegistrada)
    double maiorAposCommitMs = 0; // the commit until the registration returned
    QString registroChamadas; // the service's call log rows of the case, by outcome
    // Database round trips of the station's connection per registration, before and after
    // its commit (the commit counted before).
    std::vector<double> viagensAteCommit;
    std::vector<double> viagensAposCommit;
    std::vector<Despacho> despachos;
    int falhas = 0;
    bool drenou = false;
    qint64 fimRelatoriosNs = -1; // the last relatoriosConcluidos
    int operacoesRecebidas = 0;
    int trabalhosSemCiclo = 0;
    // The database's view.
    bool bancoConfere = false;
    QString bancoResumo;
    QStringList dialogos;
};

QString nomeDoCaso(Servico s)
{
    switch (s) {
    case Servico::Rapido:
        return QStringLiteral("fast");
    case Servico::Lento:
        return QStringLiteral("slow");
    case Servico::Fora:
        return QStringLiteral("down");
    }
    return {};
}

// Each cycle's half registered once, and the database holds it once with that weight: one DIF
// row and one carcass weighing row per record, the half's date set, the weight in the half's
// column, no carcass row of this workstation that no record points at.
void confereBanco(bench::Admin &admin, Resultado &r, qint64 linhasCarcacaAntes)
{
    std::map<qint64, std::pair<double, double>> porRegistro; // record -> (weight A, weight B)
    bool sinaisCertos = true;
    for (const Ciclo &c : r.ciclos) {
        sinaisCertos = sinaisCertos && c.registros == 1;
        auto &pesos = porRegistro[c.idRegistro];
        (c.banda == 'A' ? pesos.first : pesos.second) = c.pesoRegistrado;
    }
    int certos = 0;
    QStringList erros;
    for (const auto &[id, pesos] : porRegistro) {
        const QString linha = admin.scalar(
            QStringLiteral("select concat_ws('|', (select count(*) from karvo_pec.registro_abate_dif d where d.id_registro_abate = r.id_registro_abate),"
                           " (select count(*) from karvo_pec.carcaca_pesagem cp where cp.id_carcaca_pesagem = r.id_carcaca_pesagem),"
                           " coalesce(cp.peso1, 0), coalesce(cp.peso2, 0),"
                           " (r.data_pesagem_banda_a is not null)::int, (r.data_pesagem_banda_b is not null)::int)"
                           "  from karvo_pec.registro_abate r left join karvo_pec.carcaca_pesagem cp on cp.id_carcaca_pesagem = r.id_carcaca_pesagem"
                           " where r.id_registro_abate = %1")
                .arg(id));
        const QStringList v = linha.split(QLatin1Char('|'));
        const bool querA = pesos.first > 0;
        const bool querB = pesos.second > 0;
        const bool ok = v.size() == 6 && v[0] == QLatin1String("1") && v[1] == QLatin1String("1") &&
                        (!querA || (qAbs(v[2].toDouble() - pesos.first) < 0.001 && v[4] == QLatin1String("1"))) &&
                        (!querB || (qAbs(v[3].toDouble() - pesos.second) < 0.001 && v[5] == QLatin1String("1")));
        if (ok)
            ++certos;
        else
            erros << QStringLiteral("record %1: %2").arg(id).arg(linha);
    }
    const qint64 novas = admin.scalar(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem where nome_terminal = 'DEMO-DIF'"))
                             .toLongLong() -
                         linhasCarcacaAntes;
    const qint64 orfas = admin.scalar(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem cp where nome_terminal = 'DEMO-DIF'"
                                                     " and not exists (select 1 from karvo_pec.registro_abate r"
                                                     " where r.id_carcaca_pesagem = cp.id_carcaca_pesagem)"))
                             .toLongLong();
    r.bancoConfere = sinaisCertos && certos == int(porRegistro.size()) && novas == qint64(porRegistro.size()) && orfas == 0;
    r.bancoResumo = QStringLiteral("%1 halves, each registered once: %2; %3 of %4 records hold their halves once (one DIF row,"
                                   " one carcass row, the registered weights); new carcass rows %5, unlinked %6")
                        .arg(r.ciclos.size())
                        .arg(sinaisCertos ? QStringLiteral("yes") : QStringLiteral("NO"))
                        .arg(certos)
                        .arg(porRegistro.size())
                        .arg(novas)
                        .arg(orfas);
    for (const QString &e : erros)
        r.bancoResumo += QStringLiteral("\n      ") + e;
}

// Which half a label job was for: its barcode (R + the record id in 13 digits) and its band.
void atribuiEtiquetas(Resultado &r, const std::vector<ImpressoraSimulada::Trabalho> &trabalhos)
{
    static const QRegularExpression codigo(QStringLiteral("R(\\d{13})"));
    static const QRegularExpression banda(QStringLiteral("BANDA ([AB])"));
    for (const auto &t : trabalhos) {
        QFile f(t.arquivo);
        const QString texto = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        const auto mc = codigo.match(texto);
        const auto mb = banda.match(texto);
        Ciclo *dono = nullptr;
        if (mc.hasMatch() && mb.hasMatch()) {
            for (Ciclo &c : r.ciclos)
                if (c.idRegistro == mc.captured(1).toLongLong() && c.banda == mb.captured(1).at(0).toLatin1())
                    dono = &c;
        }
        if (dono)
            dono->etiquetasNs.push_back(t.chegadaNs);
        else
            ++r.trabalhosSemCiclo;
    }
}

// diaExtra: weighed records added to the copy's day before the station opens (0: the demo day).
Resultado rodaCaso(const QByteArray &modelo, Servico servico, int ciclos, int lentoMs, int diaExtra = 0)
{
    Resultado out;
    out.nome = diaExtra > 0 ? QStringLiteral("large") : nomeDoCaso(servico);
    QElapsedTimer relogio;
    relogio.start();

    karvo::test::ServiceSim sim({QStringLiteral("--email"), QString::fromLatin1(kEmail), QStringLiteral("--password"),
                                 QString::fromLatin1(kSenha)});
    if (servico == Servico::Lento)
        sim.script(QStringLiteral(R"({"path": "*", "delay_ms": %1, "times": -1, "operations": true})").arg(lentoMs).toUtf8());
    if (servico == Servico::Fora)
        sim.setListening(false);
    ImpressoraSimulada impressora(&relogio);

    bench::ThrowawayDatabase copia(modelo, QStringLiteral("bench_station_ui_%1").arg(out.nome));
    bench::Admin admin(copia.adminConninfo());
    // The copy comes with the outside services off: this benchmark wants them on, pointed at
    // this case's simulators.
    admin.exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET nome = 'ECOTRACE', url = '%1', usuario = '%2', senha = '%3'"
                              " WHERE nome = 'ECOTRACE-BENCH'")
                   .arg(sim.baseUrl(), QString::fromLatin1(kEmail), QString::fromLatin1(kSenha)));
    admin.exec(QStringLiteral("UPDATE karvo_pec.parametros SET local_imp_etq_rastreabilidade = 1, porta_impressao_etq_abate = '%1'"
                              " WHERE codigo_empresa = 1")
                   .arg(impressora.destino()));
    if (diaExtra > 0)
        admin.exec(bench::diaCheio(diaExtra));
    else
        admin.exec(QStringLiteral("ANALYZE"));
    bench::ScaleSimulator balanca({QStringLiteral("--interval"), QStringLiteral("0.05")});
    admin.exec(QStringLiteral("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1")
                   .arg(balanca.tcpPort));
    const QString logAntes = admin.scalar(QStringLiteral("select coalesce(max(id_integracao_log), 0) from karvo_mat.integracao_log"));
    const qint64 linhasCarcacaAntes =
        admin.scalar(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem where nome_terminal = 'DEMO-DIF'")).toLongLong();

    auto st = std::make_unique<bench::OpenStation>(copia.operatorConninfo(), QStringLiteral("DEMO-DIF"));
    TF_PesagemDIF *tela = st->tela.get();
    auto *servicos = dynamic_cast<TServicosPadrao *>(tela->servicos());
    if (!servicos) {
        std::fprintf(stderr, "the station does not run its own reports\n");
        std::exit(1);
    }
    SondaAtraso sonda(&relogio);
    // Messages the station showed (a report's failure shows the registration's failure texts).
    auto anotaDialogos = [&] {
        for (const auto &d : st->dialogs.shown())
            if (!out.dialogos.contains(d.text))
                out.dialogos << d.text;
    };

    // The registration, timed: the evaluator says "Confirmando Pesagem.." just before it starts
    // the registration, and the screen signals its end once it shows the outcome.
    bool vazia = false;
    qint64 confirmando = -1;
    quint64 viagensConfirmando = 0;
    quint64 viagensCommit = 0;
    karvo::db::Database *banco = st->db.get();
    auto *aplicacao = static_cast<AplicacaoMedida *>(QCoreApplication::instance());
    QObject::connect(tela->avaliador, &TAvaliadorLeitura::mensagem, tela, [&](bool, const QString &texto) {
        if (texto.startsWith(QLatin1String("Confirmando"))) {
            confirmando = relogio.nsecsElapsed();
            viagensConfirmando = banco->roundTrips();
            aplicacao->anota(QStringLiteral("registration"));
        }
    });
    qint64 commit = -1;
    QObject::connect(tela, &TF_PesagemDIF::registroConcluido, tela, [&] {
        const qint64 agora = relogio.nsecsElapsed();
        if (confirmando >= 0)
            out.maiorRegistroMs = std::max(out.maiorRegistroMs, ms(agora - confirmando));
        if (confirmando >= 0 && commit >= confirmando) {
            out.maiorAteCommitMs = std::max(out.maiorAteCommitMs, ms(commit - confirmando));
            out.maiorAposCommitMs = std::max(out.maiorAposCommitMs, ms(agora - commit));
            out.viagensAteCommit.push_back(double(viagensCommit - viagensConfirmando));
            out.viagensAposCommit.push_back(double(banco->roundTrips() - viagensCommit));
        }
        confirmando = -1;
    });
    QObject::connect(tela->avaliador, &TAvaliadorLeitura::exibePeso, tela, [&](const TExibicaoPeso &e) {
        vazia = vazia || e.estado == WeightState::BelowMinimum;
    });
    QObject::connect(tela, &TF_PesagemDIF::pesagemRegistrada, tela, [&](double id, const QString &banda, double peso) {
        commit = relogio.nsecsElapsed();
        viagensCommit = banco->roundTrips();
        for (Ciclo &c : out.ciclos) {
            if (c.idRegistro == qint64(id) && QString(QLatin1Char(c.banda)) == banda) {
                ++c.registros;
                c.pesoRegistrado = peso;
                if (c.commitNs < 0)
                    c.commitNs = relogio.nsecsElapsed();
            }
        }
    });
    QObject::connect(servicos, &TServicosPadrao::relatoriosConcluidos, tela, [&] {
        out.fimRelatoriosNs = relogio.nsecsElapsed();
        aplicacao->anota(QStringLiteral("report queue emptied"));
    });

    balanca.command(QStringLiteral("off"));
    tela->btnIniciarPesagemClick();
    if (!bench::OpenStation::waitFor([&] { return tela->ssClientBalanca->state() == QAbstractSocket::ConnectedState; }, 10000)) {
        std::fprintf(stderr, "the station did not connect to the scale\n");
        std::exit(1);
    }

    out.ciclos.reserve(size_t(ciclos));
    for (int i = 0; i < ciclos; ++i) {
        Ciclo c;
        const int seq = 139 + i / 2;
        c.banda = i % 2 == 0 ? 'A' : 'B';
        c.codigo = QStringLiteral("%1XXXXXXXX%2").arg(1000 + seq).arg(QLatin1Char(c.banda));
        c.idRegistro = 100000 + seq;
        c.carga = 150.5 + (i % 40);
        out.ciclos.push_back(c);
    }
    aplicacao->mede(&relogio);
    sonda.inicia();
    for (int i = 0; i < ciclos; ++i) {
        Ciclo &c = out.ciclos[size_t(i)];
        sonda.ciclo = i;
        balanca.command(QStringLiteral("off"));
        anotaDialogos();
        st->dialogs.clear();
        vazia = false;
        // The next badge is read in an event of its own, after the screen has gone back to its
        // loop once (the bench would otherwise add the code read to the registration's time).
        sonda.fase = QStringLiteral("before the code");
        bench::OpenStation::waitFor([] { return false; }, kPausaLeituraMs);
        sonda.fase = QStringLiteral("code read");
        const qint64 t0 = relogio.nsecsElapsed();
        const bool pronta = st->le(c.codigo);
        out.maiorLeituraCodigoMs = std::max(out.maiorLeituraCodigoMs, ms(relogio.nsecsElapsed() - t0));
        if (!pronta || !st->dialogs.shown().isEmpty()) {
            std::fprintf(stderr, "  %s: code %s not accepted: %s\n", qPrintable(out.nome), qPrintable(c.codigo),
                         qPrintable(st->ultimaMensagem()));
            ++out.falhas;
            if (!tela->pesagemLigada())
                tela->btnIniciarPesagemClick();
            continue;
        }
        sonda.fase = QStringLiteral("empty scale");
        if (!bench::OpenStation::waitFor([&] { return vazia; }, 10000)) {
            std::fprintf(stderr, "  %s: no empty reading after %s\n", qPrintable(out.nome), qPrintable(c.codigo));
            ++out.falhas;
            continue;
        }
        sonda.fase = QStringLiteral("load until registered");
        balanca.command(QStringLiteral("load %1").arg(c.carga, 0, 'f', 1));
        if (!bench::OpenStation::waitFor([&] { return c.registros > 0; }, 20000)) {
            std::fprintf(stderr, "  %s: %s not registered: %s\n", qPrintable(out.nome), qPrintable(c.codigo),
                         qPrintable(st->ultimaMensagem() + QLatin1Char(' ') + tela->lblMensagem->text()));
            ++out.falhas;
            continue;
        }
    }
    // Until every report and label run has ended, and the printer has told of its jobs.
    sonda.ciclo = -1;
    sonda.fase = QStringLiteral("reports draining");
    out.drenou = bench::OpenStation::waitFor([&] { return !tela->registroEmCurso() && !servicos->ocupado() && TGeraEtiquetaTesteira::ExecucoesAtivas() == 0; },
                                             600000);
    bench::OpenStation::waitFor([&] { return impressora.trabalhos.size() >= out.ciclos.size(); }, 2000);
    bench::OpenStation::waitFor([] { return false; }, 200);
    sonda.para();
    out.despachos = aplicacao->recolhe();
    impressora.leLinhas();
    anotaDialogos();

    if (tela->pesagemLigada())
        tela->btnIniciarPesagemClick();
    TGeraEtiquetaTesteira::AguardaTermino(30000);
    st.reset();

    out.atrasosMs = std::move(sonda.atrasosMs);
    out.paradas = std::move(sonda.paradas);
    atribuiEtiquetas(out, impressora.trabalhos);
    for (const karvo::test::SimRequest &r : sim.requests())
        if (!r.path.endsWith(QLatin1String("Autenticacao")) && !r.path.endsWith(QLatin1String("get-token")))
            ++out.operacoesRecebidas;
    confereBanco(admin, out, linhasCarcacaAntes);
    out.registroChamadas = admin.scalar(
        QStringLiteral("select string_agg(format('%s: %s (%s)', situacao, n, mensagem), '; ' order by situacao) from ("
                       " select coalesce(situacao, '-') situacao, count(*) n, mode() within group (order by mensagem_retorno) mensagem"
                       "   from karvo_mat.integracao_log where id_integracao_log > %1 group by 1) t")
            .arg(logAntes));
    return out;
}

// Prints one case's figures and checks; true when the checks hold (the timing goal is printed,
// not enforced).
bool imprime(const Resultado &r, Servico servico, int lentoMs)
{
    const double maximo = bench::percentile(r.atrasosMs, 1.0);
    const double p99 = bench::percentile(r.atrasosMs, 0.99);
    const double mediana = bench::median(r.atrasosMs);
    int registrados = 0;
    std::vector<double> aposCommit;   // commit -> the half's label job, s
    std::vector<double> naFila;       // the time the queue spent on the half, s
    int comEtiqueta = 0;
    int umaEtiqueta = 0;
    qint64 fimAnterior = -1;
    qint64 ultimoCommit = -1;
    for (const Ciclo &c : r.ciclos) {
        if (c.commitNs < 0)
            continue;
        ++registrados;
        ultimoCommit = std::max(ultimoCommit, c.commitNs);
        if (c.etiquetasNs.empty())
            continue;
        ++comEtiqueta;
        umaEtiqueta += c.etiquetasNs.size() == 1 ? 1 : 0;
        const qint64 fim = c.etiquetasNs.front();
        aposCommit.push_back(double(fim - c.commitNs) / 1e9);
        naFila.push_back(double(fim - std::max(c.commitNs, fimAnterior)) / 1e9);
        fimAnterior = fim;
    }
    std::printf("== %s: %s\n", qPrintable(r.nome),
                servico == Servico::Rapido ? "the service answers at once"
                : servico == Servico::Lento
                    ? qPrintable(QStringLiteral("the service answers each operation after %1 ms").arg(lentoMs))
                    : "the service port is closed");
    std::printf("   cycles %d registered of %zu (failures %d); operations received by the service %d\n", registrados,
                r.ciclos.size(), r.falhas, r.operacoesRecebidas);
    std::printf("   UI thread lateness over %zu ticks of %d ms: max UI stall %.1f ms, p99 %.1f ms, median %.2f ms"
                "  (goal: max at most %.0f ms) -> %s\n",
                r.atrasosMs.size(), kIntervaloMs, maximo, p99, mediana, kMetaMs, maximo <= kMetaMs ? "met" : "NOT MET");
    std::printf("   measured directly: longest code read %.1f ms; longest registration %.1f ms (up to its commit %.1f ms,"
                " after the commit: reports and label queued, grid refreshed %.1f ms); database round trips per registration:"
                " %.0f up to the commit, %.0f after it (medians)\n",
                r.maiorLeituraCodigoMs, r.maiorRegistroMs, r.maiorAteCommitMs, r.maiorAposCommitMs,
                bench::median(r.viagensAteCommit), bench::median(r.viagensAposCommit));
    if (!r.despachos.empty()) {
        std::vector<Despacho> d = r.despachos;
        std::sort(d.begin(), d.end(), [](const auto &a, const auto &b) { return a.ms > b.ms; });
        std::printf("   events that took %.0f ms or more to handle: %zu; longest:", kParadaNotavelMs, d.size());
        for (size_t i = 0; i < std::min<size_t>(5, d.size()); ++i)
            std::printf("%s %.1f ms %s%s", i ? ";" : "", d[i].ms, qPrintable(d[i].quem),
                        d[i].profundidade > 1 ? " (nested)" : "");
        std::printf("\n");
    }
    std::vector<SondaAtraso::Parada> paradas = r.paradas;
    std::sort(paradas.begin(), paradas.end(), [](const auto &a, const auto &b) { return a.atrasoMs > b.atrasoMs; });
    if (!paradas.empty()) {
        std::printf("   stretches of %.0f ms or more: %zu; longest:", kParadaNotavelMs, paradas.size());
        for (size_t i = 0; i < std::min<size_t>(5, paradas.size()); ++i) {
            const auto &p = paradas[i];
            QString quando = p.ciclo >= 0 ? QStringLiteral("cycle %1, %2").arg(p.ciclo + 1).arg(p.fase) : p.fase;
            int antes = -1; // the last half committed before the stretch ended
            for (size_t k = 0; k < r.ciclos.size(); ++k)
                if (r.ciclos[k].commitNs >= 0 && r.ciclos[k].commitNs <= p.fimNs)
                    antes = int(k);
            if (antes >= 0)
                quando += QStringLiteral(", ended %1 ms after the commit of cycle %2")
                              .arg(ms(p.fimNs - r.ciclos[size_t(antes)].commitNs), 0, 'f', 0)
                              .arg(antes + 1);
            std::printf("%s %.1f ms (%s)", i ? ";" : "", p.atrasoMs, qPrintable(quando));
        }
        std::printf("\n");
    }
    if (aposCommit.empty()) {
        std::printf("   reports: no half's label arrived, so no end of reports to time\n");
    } else {
        std::printf("   reports + label finished after the commit: first half %.2f s, median %.2f s, max %.2f s;"
                    " time the queue spent per half: median %.2f s, min %.2f s, max %.2f s\n",
                    aposCommit.front(), bench::median(aposCommit), bench::percentile(aposCommit, 1.0), bench::median(naFila),
                    bench::percentile(naFila, 0.0), bench::percentile(naFila, 1.0));
    }
    if (r.fimRelatoriosNs >= 0 && ultimoCommit >= 0)
        std::printf("   report queue empty %.2f s after the last commit%s\n", double(r.fimRelatoriosNs - ultimoCommit) / 1e9,
                    r.drenou ? "" : " (NOT drained within 600 s)");
    std::printf("   service call log: %s\n", r.registroChamadas.isEmpty() ? "no rows" : qPrintable(r.registroChamadas));
    std::printf("   labels: %d of %d halves got a label (%d exactly one), %d jobs for no half -> %s\n", comEtiqueta, registrados,
                umaEtiqueta, r.trabalhosSemCiclo,
                servico == Servico::Rapido ? (umaEtiqueta == int(r.ciclos.size()) && r.trabalhosSemCiclo == 0 ? "ok" : "MISSING")
                                           : "(counted, required only in the fast case)");
    std::printf("   database: %s -> %s\n", qPrintable(r.bancoResumo), r.bancoConfere ? "ok" : "WRONG");
    if (!r.dialogos.isEmpty())
        std::printf("   messages shown: %s\n", qPrintable(r.dialogos.join(QStringLiteral(" | "))));
    std::fflush(stdout);
    bool ok = r.falhas == 0 && r.drenou && r.bancoConfere && registrados == int(r.ciclos.size());
    if (servico == Servico::Rapido)
        ok = ok && umaEtiqueta == int(r.ciclos.size()) && r.trabalhosSemCiclo == 0;
    if (servico == Servico::Lento)
        ok = ok && !aposCommit.empty() && bench::percentile(naFila, 0.0) * 1000.0 >= lentoMs;
    return ok;
}

} // namespace

// --- the database at fault ---------------------------------------------------------------

enum class FalhaBanco { Parada, Reinicio };

struct ResultadoFalha
{
    QString nome;
    double maiorAtrasoMs = 0;
    double limiteMs = 0;
    double retornoAteRegistroMs = 0; // negative: weighed again before the database came back
    double falhaAteRegistroMs = 0;
    bool registrouAposFalha = false;
    QStringList mensagens;
    QStringList erros;
};

// The folder of the cluster the bench database lives in: the parent of its socket directory.
QString pastaDoCluster(const QByteArray &conninfo)
{
    const QRegularExpression host(QStringLiteral("host=(\\S+)"));
    const auto m = host.match(QString::fromUtf8(conninfo));
    return m.hasMatch() ? QFileInfo(m.captured(1)).dir().absolutePath() : QString();
}

QString portaDoCluster(const QByteArray &conninfo)
{
    const auto m = QRegularExpression(QStringLiteral("port=(\\d+)")).match(QString::fromUtf8(conninfo));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("5432");
}

ResultadoFalha rodaFalhaBanco(const QByteArray &modelo, FalhaBanco tipo)
{
    ResultadoFalha out;
    out.nome = tipo == FalhaBanco::Parada ? QStringLiteral("stall") : QStringLiteral("restart");
    // The registration and the reconnection wait for the database off the screen's thread: a
    // database at fault leaves the screen's thread the same frame as a working one.
    out.limiteMs = 16.0;
    QElapsedTimer relogio;
    relogio.start();

    bench::ThrowawayDatabase copia(modelo, QStringLiteral("bench_station_ui_%1").arg(out.nome));
    bench::ScaleSimulator balanca({QStringLiteral("--interval"), QStringLiteral("0.05")});
    {
        bench::Admin admin(copia.adminConninfo());
        admin.exec(QStringLiteral("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1")
                       .arg(balanca.tcpPort));
    }
    auto st = std::make_unique<bench::OpenStation>(copia.operatorConninfo(), QStringLiteral("DEMO-DIF"));
    TF_PesagemDIF *tela = st->tela.get();
    QHash<QString, int> registros;
    QHash<QString, qint64> quando;
    QObject::connect(tela, &TF_PesagemDIF::pesagemRegistrada, tela, [&](double id, const QString &banda, double) {
        const QString chave = QString::number(qint64(id)) + banda;
        ++registros[chave];
        quando[chave] = relogio.nsecsElapsed();
    });
    bool vazia = false;
    QObject::connect(tela->avaliador, &TAvaliadorLeitura::exibePeso, tela,
                     [&](const TExibicaoPeso &e) { vazia = vazia || e.estado == WeightState::BelowMinimum; });
    balanca.command(QStringLiteral("off"));
    tela->btnIniciarPesagemClick();
    if (!bench::OpenStation::waitFor([&] { return tela->ssClientBalanca->state() == QAbstractSocket::ConnectedState; }, 10000)) {
        out.erros << QStringLiteral("the station did not connect to the scale");
        return out;
    }
    auto anota = [&] {
        for (const auto &d : st->dialogs.shown())
            if (!out.mensagens.contains(d.text))
                out.mensagens << d.text;
        st->dialogs.clear();
    };
    auto le = [&](int seq, char banda) {
        balanca.command(QStringLiteral("off"));
        anota();
        // A failed registration may have stopped the weighing, as the operator would see.
        if (!tela->pesagemLigada())
            tela->btnIniciarPesagemClick();
        vazia = false;
        bench::OpenStation::waitFor([] { return false; }, kPausaLeituraMs);
        const bool pronta = st->le(QStringLiteral("%1XXXXXXXX%2").arg(1000 + seq).arg(QLatin1Char(banda)));
        return pronta && st->dialogs.shown().isEmpty() && bench::OpenStation::waitFor([&] { return vazia; }, 10000);
    };
    auto carrega = [&](int seq, char banda, int esperaMs) {
        balanca.command(QStringLiteral("load %1").arg(150.5 + seq % 40, 0, 'f', 1));
        const QString chave = QString::number(100000 + seq) + QLatin1Char(banda);
        return bench::OpenStation::waitFor([&] { return registros.value(chave) > 0; }, esperaMs);
    };
    auto conectada = [&] { return tela->esperaReconexaoBancoMs() == 0 && st->db->isConnected(); };

    SondaAtraso sonda(&relogio);
    sonda.inicia();
    if (!le(139, 'A') || !carrega(139, 'A', 20000))
        out.erros << QStringLiteral("the first half did not weigh");

    // The fault strikes with the next code accepted; its load arrives during the fault.
    if (!le(139, 'B'))
        out.erros << QStringLiteral("the second code was not accepted");
    qint64 retorno = -1;
    const qint64 falha = relogio.nsecsElapsed();
    QProcess servidor;
    const QString script = QDir(qEnvironmentVariable("KARVO_SOURCE_ROOT")).filePath(QStringLiteral("scripts/pg-cluster.sh"));
    const QString pasta = pastaDoCluster(modelo);
    if (tipo == FalhaBanco::Parada) {
        const int pid = PQbackendPID(st->db->handle());
        ::kill(pid, SIGSTOP);
        QTimer::singleShot(10000, tela, [&, pid] {
            ::kill(pid, SIGCONT);
            retorno = relogio.nsecsElapsed();
        });
    } else {
        // Stopped and started by a process of its own, so the screen's thread never waits for it.
        QObject::connect(&servidor, &QProcess::finished, tela, [&](int, QProcess::ExitStatus) {
            if (servidor.property("etapa").toString() == QLatin1String("stop")) {
                QTimer::singleShot(3000, tela, [&] {
                    servidor.setProperty("etapa", QStringLiteral("start"));
                    servidor.start(QStringLiteral("bash"), {script, QStringLiteral("start"), pasta, portaDoCluster(modelo)});
                });
            } else {
                retorno = relogio.nsecsElapsed();
            }
        });
        servidor.setProperty("etapa", QStringLiteral("stop"));
        servidor.start(QStringLiteral("bash"), {script, QStringLiteral("stop"), pasta});
        bench::OpenStation::waitFor([&] { return servidor.property("etapa").toString() == QLatin1String("start"); }, 60000);
    }
    // The load arrives during the fault: registered, or refused with the operator's message.
    balanca.command(QStringLiteral("load %1").arg(150.5 + 139 % 40, 0, 'f', 1));
    bench::OpenStation::waitFor([&] { return registros.value(QStringLiteral("100139B")) > 0 || !st->dialogs.shown().isEmpty(); },
                                20000);
    bool pesou = registros.value(QStringLiteral("100139B")) > 0;
    // Until the half is recorded: whenever the station is connected again, the code is read
    // again and the half weighed (as the operator does after the message).
    QDeadlineTimer limite(120000);
    while (!pesou && !limite.hasExpired()) {
        bench::OpenStation::waitFor(conectada, 30000);
        if (registros.value(QStringLiteral("100139B")) > 0) {
            pesou = true;
            break;
        }
        if (conectada() && le(139, 'B'))
            pesou = carrega(139, 'B', 15000);
        else
            bench::OpenStation::waitFor([] { return false; }, 500);
        if (!pesou)
            std::fprintf(stderr, "  %s: not weighed yet: %s | %s | %s\n", qPrintable(out.nome), qPrintable(st->ultimaMensagem()),
                         qPrintable(tela->lblMensagem->text()), qPrintable(tela->lblEstadoBanco->text()));
    }
    out.registrouAposFalha = pesou;
    bench::OpenStation::waitFor([&] { return retorno >= 0; }, 60000);
    if (pesou && retorno >= 0) {
        out.retornoAteRegistroMs = ms(quando.value(QStringLiteral("100139B")) - retorno);
        out.falhaAteRegistroMs = ms(quando.value(QStringLiteral("100139B")) - falha);
    }
    // And weighing goes on.
    if (!bench::OpenStation::waitFor(conectada, 30000) || !le(140, 'A') || !carrega(140, 'A', 20000))
        out.erros << QStringLiteral("the station did not weigh on after the fault");
    sonda.para();
    anota();
    for (const double a : sonda.atrasosMs)
        out.maiorAtrasoMs = std::max(out.maiorAtrasoMs, a);
    if (tela->pesagemLigada())
        tela->btnIniciarPesagemClick();
    st.reset();

    for (const char *chave : {"100139A", "100139B", "100140A"})
        if (registros.value(QLatin1String(chave)) != 1)
            out.erros << QStringLiteral("%1 registered %2 times").arg(QLatin1String(chave)).arg(registros.value(QLatin1String(chave)));
    bench::Admin admin(copia.adminConninfo());
    const QString gravadas = admin.scalar(QStringLiteral(
        "select (select count(*) from karvo_pec.registro_abate where id_registro_abate = 100139 and data_pesagem_banda_a is not null"
        " and data_pesagem_banda_b is not null) || ':' || (select count(*) from karvo_pec.registro_abate"
        " where id_registro_abate = 100140 and data_pesagem_banda_a is not null) || ':' ||"
        " (select count(*) from karvo_pec.registro_abate_dif where id_registro_abate in (100139, 100140))"));
    if (gravadas != QLatin1String("1:1:2"))
        out.erros << QStringLiteral("database holds %1 (halves of 139, half of 140, DIF rows), expected 1:1:2").arg(gravadas);
    return out;
}

bool imprimeFalha(const ResultadoFalha &r)
{
    std::printf("\n[%s] %s\n", qPrintable(r.nome),
                r.nome == QLatin1String("stall") ? "the station's server process stopped for 10 s, a half loaded meanwhile"
                                                 : "the database server stopped for 3 s and started again, a half loaded meanwhile");
    std::printf("  longest stall of the screen's thread: %.1f ms (goal: at most one frame, %.0f ms) %s\n",
                r.maiorAtrasoMs, r.limiteMs, r.maiorAtrasoMs <= r.limiteMs ? "ok" : "OVER");
    if (r.registrouAposFalha) {
        std::printf("  from the database's return to the next registered weighing: %.0f ms%s\n", r.retornoAteRegistroMs,
                    r.retornoAteRegistroMs < 0 ? " (weighed again on a new connection before the stopped process resumed)" : "");
        std::printf("  from the fault to that weighing: %.0f ms\n", r.falhaAteRegistroMs);
    }
    for (const QString &m : r.mensagens)
        std::printf("  operator saw: %s\n", qPrintable(m));
    for (const QString &e : r.erros)
        std::printf("  FAILED: %s\n", qPrintable(e));
    std::fflush(stdout);
    return r.erros.isEmpty() && r.registrouAposFalha;
}

// The code case: the station's server process is stopped (SIGSTOP) for 3 s just before a badge
// code is typed. The code's lookup waits for the database off the screen's thread: the screen's
// thread's longest stall from the code to its acceptance, how soon the message line told the
// operator that the code is being looked up, and how long the acceptance took; then the half
// weighs once.
struct ResultadoCodigo
{
    double maiorAtrasoMs = 0;
    double avisoMs = -1;     // from the code typed to the first text on the message line
    double aceitoMs = -1;    // from the code typed to its acceptance's end
    QStringList linhas;      // what the message line showed meanwhile
    QStringList erros;
};

ResultadoCodigo rodaCodigoComBancoParado(const QByteArray &modelo, int paradaMs)
{
    ResultadoCodigo out;
    QElapsedTimer relogio;
    relogio.start();
    bench::ThrowawayDatabase copia(modelo, QStringLiteral("bench_station_ui_code"));
    bench::ScaleSimulator balanca({QStringLiteral("--interval"), QStringLiteral("0.05")});
    {
        bench::Admin admin(copia.adminConninfo());
        admin.exec(QStringLiteral("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1")
                       .arg(balanca.tcpPort));
    }
    auto st = std::make_unique<bench::OpenStation>(copia.operatorConninfo(), QStringLiteral("DEMO-DIF"));
    TF_PesagemDIF *tela = st->tela.get();
    int registros = 0;
    QObject::connect(tela, &TF_PesagemDIF::pesagemRegistrada, tela, [&](double, const QString &, double) { ++registros; });
    balanca.command(QStringLiteral("off"));
    tela->btnIniciarPesagemClick();
    if (!bench::OpenStation::waitFor([&] { return tela->ssClientBalanca->state() == QAbstractSocket::ConnectedState; }, 10000)) {
        out.erros << QStringLiteral("the station did not connect to the scale");
        return out;
    }
    const QString antes = tela->lblMensagem->text();
    qint64 lido = -1;
    QTimer olho;
    olho.setTimerType(Qt::PreciseTimer);
    olho.setInterval(1);
    QObject::connect(&olho, &QTimer::timeout, tela, [&] {
        const QString linha = tela->lblMensagem->text();
        if (lido >= 0 && (out.linhas.isEmpty() || out.linhas.last() != linha) && linha != antes) {
            if (out.avisoMs < 0)
                out.avisoMs = ms(relogio.nsecsElapsed() - lido);
            out.linhas << linha;
        }
    });
    olho.start();

    SondaAtraso sonda(&relogio);
    sonda.inicia();
    const int pid = PQbackendPID(st->db->handle());
    ::kill(pid, SIGSTOP);
    QTimer::singleShot(paradaMs, tela, [pid] { ::kill(pid, SIGCONT); });
    bench::OpenStation::waitFor([] { return false; }, kPausaLeituraMs);
    lido = relogio.nsecsElapsed();
    tela->edtEtiqueta->setText(QStringLiteral("1139XXXXXXXXA"));
    tela->edtEtiquetaExit();
    if (!bench::OpenStation::waitFor([&] { return !tela->aceitacaoEmCurso(); }, 30000))
        out.erros << QStringLiteral("the code's acceptance did not end");
    out.aceitoMs = ms(relogio.nsecsElapsed() - lido);
    sonda.para();
    olho.stop();
    for (const double a : sonda.atrasosMs)
        out.maiorAtrasoMs = std::max(out.maiorAtrasoMs, a);
    for (const auto &d : st->dialogs.shown())
        out.erros << QStringLiteral("box: %1").arg(d.text);
    if (tela->avaliador->pausa_leitura)
        out.erros << QStringLiteral("the code was not accepted");
    balanca.command(QStringLiteral("load 160.5"));
    if (!bench::OpenStation::waitFor([&] { return registros > 0; }, 20000))
        out.erros << QStringLiteral("the half did not weigh");
    if (tela->pesagemLigada())
        tela->btnIniciarPesagemClick();
    st.reset();
    bench::Admin admin(copia.adminConninfo());
    const QString gravadas = admin.scalar(QStringLiteral(
        "select count(*) from karvo_pec.registro_abate where id_registro_abate = 100139 and data_pesagem_banda_a is not null"));
    if (registros != 1 || gravadas != QLatin1String("1"))
        out.erros << QStringLiteral("registered %1 times, recorded %2").arg(registros).arg(gravadas);
    return out;
}

bool imprimeCodigo(const ResultadoCodigo &r, int paradaMs)
{
    std::printf("\n[code] the station's server process stopped for %d ms just before a badge code was typed\n", paradaMs);
    std::printf("  longest stall of the screen's thread from the code to its acceptance: %.1f ms (goal: at most %.0f ms) %s\n",
                r.maiorAtrasoMs, kMetaMs, r.maiorAtrasoMs <= kMetaMs ? "ok" : "OVER");
    std::printf("  operator told after %.1f ms (goal: within 1000 ms) %s; code accepted after %.0f ms\n", r.avisoMs,
                r.avisoMs >= 0 && r.avisoMs <= 1000 ? "ok" : "OVER", r.aceitoMs);
    for (const QString &l : r.linhas)
        std::printf("  message line: %s\n", qPrintable(l));
    for (const QString &e : r.erros)
        std::printf("  FAILED: %s\n", qPrintable(e));
    std::fflush(stdout);
    return r.erros.isEmpty() && r.maiorAtrasoMs <= kMetaMs && r.avisoMs >= 0 && r.avisoMs <= 1000;
}

int main(int argc, char **argv)
{
    bench::prepareEnvironment();
    AplicacaoMedida app(argc, argv);
    const QByteArray conninfo = bench::benchConninfo(argc, argv);
    if (conninfo.isEmpty()) {
        std::fprintf(stderr, "usage: %s [--conninfo C] [--cycles N] [--slow-cycles N] [--slow-ms M] [--day-size N] [--cases fast,slow,down,large,stall,restart,code] [--code-stop-ms M]"
                             " (or set KARVO_BENCH_CONNINFO)\n",
                     argv[0]);
        return 2;
    }
    const int ciclos = std::clamp(bench::intOption(argc, argv, "--cycles", 20), 1, 312);
    // Reports run one after the other: with the slow service each half holds the queue for
    // several seconds, so the slow case weighs fewer halves to keep the run short.
    const int ciclosLento = std::clamp(bench::intOption(argc, argv, "--slow-cycles", 16), 1, 312);
    const int lentoMs = std::max(0, bench::intOption(argc, argv, "--slow-ms", 2000));
    const int diaGrande = std::max(1, bench::intOption(argc, argv, "--day-size", 100000));
    const QList<QByteArray> casos = bench::option(argc, argv, "--cases", "fast,slow,down,large,stall,restart,code").split(',');

    std::printf("UI thread stalls over full weighing cycles at DEMO-DIF (%d cycles in the fast and down cases, %d in the slow"
                " one: both halves of sequences 139..); goal: the longest stall at most %.0f ms in every case\n",
                ciclos, ciclosLento, kMetaMs);
    std::fflush(stdout);
    bool ok = true;
    try {
        for (const QByteArray &caso : casos) {
            if (caso == "code") {
                const int paradaMs = std::max(0, bench::intOption(argc, argv, "--code-stop-ms", 3000));
                ok = imprimeCodigo(rodaCodigoComBancoParado(conninfo, paradaMs), paradaMs) && ok;
                continue;
            }
            if (caso == "stall" || caso == "restart") {
                ok = imprimeFalha(rodaFalhaBanco(conninfo, caso == "stall" ? FalhaBanco::Parada : FalhaBanco::Reinicio)) && ok;
                continue;
            }
            Servico s;
            if (caso == "fast" || caso == "large")
                s = Servico::Rapido;
            else if (caso == "slow")
                s = Servico::Lento;
            else if (caso == "down")
                s = Servico::Fora;
            else {
                std::fprintf(stderr, "unknown case %s (fast, slow, down, large, stall, restart, code)\n", caso.constData());
                return 2;
            }
            const Resultado r =
                rodaCaso(conninfo, s, s == Servico::Lento ? ciclosLento : ciclos, lentoMs, caso == "large" ? diaGrande : 0);
            ok = imprime(r, s, lentoMs) && ok;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return ok ? 0 : 1;
}
