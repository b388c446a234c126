// The station's cost per badge code, on the demo day and on a day with 10,000 recorded DIF
// weighings at the same workstation:
//   code:    a badge code typed (text set, field left) until the station is ready to weigh
//            (the code accepted, readings no longer paused), with the database round trips;
//   reading: the first stable, loaded reading's arrival on the scale socket until the
//            registration is called (the evaluator's "Confirmando Pesagem.." just before it);
//            this includes the station's pace (a reading waits up to TempoEspera, 50 ms, for
//            its evaluation), so the part from the evaluation's start is printed as well.
// The scale sends every 50 ms give or take 20 ms, so the wait varies from reading to reading as
// it does with a real scale (a steady interval locks the phase between readings and the pace,
// and the wait is then the same for a whole run: ~0 ms in one run, ~50 ms in the next).
// Each day runs on its own copy of the bench database; every day weighs the same halves
// (both halves of sequences 139.., bands A then B), one fresh half per code. The large days
// are 10,000 and 100,000 recorded weighings unless --day-size gives others (comma-separated).
// Usage: bench_station_code [--conninfo C] [--halves N] [--day-size M[,M2...]]
// (KARVO_BENCH_CONNINFO: the superuser on the bench database; KARVO_SOURCE_ROOT: the tree.)

#include "StationBench.h"

#include "station/AvaliadorLeitura.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

namespace {

struct DayResult
{
    std::vector<double> codeUs;
    std::vector<double> readingUs;
    std::vector<double> evaluationUs;
    std::vector<double> registrationUs; // the whole registration: commit, reports queued, grid refreshed
    std::vector<double> codeRoundTrips;
    std::vector<double> weighingRoundTrips;
    int failures = 0;
};

DayResult runDay(const QByteArray &templateConninfo, int extra, int halves)
{
    DayResult out;
    bench::ThrowawayDatabase copy(templateConninfo, QStringLiteral("bench_station_code_%1").arg(extra));
    bench::Admin admin(copy.adminConninfo());
    if (extra > 0)
        admin.exec(bench::diaCheio(extra));
    else
        admin.exec(QStringLiteral("ANALYZE"));
    bench::ScaleSimulator scale({QStringLiteral("--interval"), QStringLiteral("0.05"), QStringLiteral("--jitter"), QStringLiteral("0.02")});
    admin.exec(QStringLiteral("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1")
                   .arg(scale.tcpPort));
    std::printf("  day with %d extra weighings: %s DIF rows today, %s weighings at DEMO-DIF\n", extra,
                admin.scalar(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif d join karvo_pec.registro_abate r"
                                            " using (id_registro_abate) where r.data_abate = current_date"))
                    .toUtf8()
                    .constData(),
                admin.scalar(QStringLiteral("select count(*) from karvo_pec.carcaca_pesagem where nome_terminal = 'DEMO-DIF'"))
                    .toUtf8()
                    .constData());
    std::fflush(stdout);

    bench::OpenStation st(copy.operatorConninfo(), QStringLiteral("DEMO-DIF"));
    TF_PesagemDIF *tela = st.tela.get();
    QElapsedTimer clock;
    clock.start();
    bench::ArrivalProbe probe(tela, &clock);
    qint64 chamada = -1;
    qint64 avaliacao = -1; // the evaluation of the first stable, loaded reading began
    bool registrada = false;
    bool vazia = false;
    QObject::connect(tela->avaliador, &TAvaliadorLeitura::mensagem, tela, [&](bool, const QString &texto) {
        if (chamada < 0 && texto.startsWith(QLatin1String("Confirmando")))
            chamada = clock.nsecsElapsed();
    });
    QObject::connect(tela->avaliador, &TAvaliadorLeitura::exibePeso, tela, [&](const TExibicaoPeso &e) {
        vazia = vazia || e.estado == WeightState::BelowMinimum;
        if (avaliacao < 0 && probe.arrival() >= 0 && (e.estado == WeightState::Stable || e.estado == WeightState::NotArmed))
            avaliacao = clock.nsecsElapsed();
    });
    QObject::connect(tela, &TF_PesagemDIF::pesagemRegistrada, tela, [&] { registrada = true; });
    // The registration has ended: committed, reports queued, grid refreshed.
    qint64 registroFeito = -1;
    QObject::connect(tela, &TF_PesagemDIF::registroConcluido, tela, [&] { registroFeito = clock.nsecsElapsed(); });

    scale.command(QStringLiteral("off"));
    tela->btnIniciarPesagemClick();
    if (!bench::OpenStation::waitFor([&] { return tela->ssClientBalanca->state() == QAbstractSocket::ConnectedState; }, 10000)) {
        std::fprintf(stderr, "the station did not connect to the scale\n");
        std::exit(1);
    }
    for (int i = 0; i < halves; ++i) {
        const int seq = 139 + i / 2;
        const QString codigo = QStringLiteral("%1XXXXXXXX%2").arg(1000 + seq).arg(i % 2 == 0 ? QLatin1Char('A') : QLatin1Char('B'));
        scale.command(QStringLiteral("off"));
        st.dialogs.clear();
        vazia = false;
        registrada = false;
        chamada = -1;
        avaliacao = -1;
        registroFeito = -1;
        const quint64 rt0 = st.db->roundTrips();
        const qint64 t0 = clock.nsecsElapsed();
        const bool pronta = st.le(codigo);
        const qint64 t1 = clock.nsecsElapsed();
        const quint64 rt1 = st.db->roundTrips();
        if (!pronta || !st.dialogs.shown().isEmpty()) {
            std::fprintf(stderr, "  code %s not accepted: %s\n", codigo.toUtf8().constData(), st.ultimaMensagem().toUtf8().constData());
            ++out.failures;
            if (!tela->pesagemLigada())
                tela->btnIniciarPesagemClick();
            continue;
        }
        out.codeUs.push_back(double(t1 - t0) / 1000.0);
        out.codeRoundTrips.push_back(double(rt1 - rt0));
        // The empty scale re-arms the weighing; then the load goes on.
        if (!bench::OpenStation::waitFor([&] { return vazia; }, 10000)) {
            std::fprintf(stderr, "  no empty reading after %s\n", codigo.toUtf8().constData());
            ++out.failures;
            continue;
        }
        probe.arm();
        scale.command(QStringLiteral("load %1").arg(150.5 + (i % 40), 0, 'f', 1));
        if (!bench::OpenStation::waitFor([&] { return registrada && registroFeito >= 0; }, 20000) || probe.arrival() < 0 ||
            chamada < 0) {
            std::fprintf(stderr, "  %s not registered: %s\n", codigo.toUtf8().constData(),
                         (st.ultimaMensagem() + QLatin1Char(' ') + tela->lblMensagem->text()).toUtf8().constData());
            ++out.failures;
            continue;
        }
        out.readingUs.push_back(double(chamada - probe.arrival()) / 1000.0);
        if (avaliacao >= 0)
            out.evaluationUs.push_back(double(chamada - avaliacao) / 1000.0);
        out.registrationUs.push_back(double(registroFeito - chamada) / 1000.0);
        out.weighingRoundTrips.push_back(double(st.db->roundTrips() - rt1));
    }
    if (tela->pesagemLigada())
        tela->btnIniciarPesagemClick();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    const QByteArray conninfo = bench::benchConninfo(argc, argv);
    if (conninfo.isEmpty()) {
        std::fprintf(stderr, "usage: %s [--conninfo C] [--halves N] [--day-size M] (or set KARVO_BENCH_CONNINFO)\n", argv[0]);
        return 2;
    }
    const int halves = std::clamp(bench::intOption(argc, argv, "--halves", 120), 2, 312);
    std::vector<int> daySizes;
    for (const QByteArray &size : bench::option(argc, argv, "--day-size", "10000,100000").split(','))
        daySizes.push_back(size.toInt());

    std::printf("station, per badge code: %d halves per day (both halves of sequences 139..%d)\n", halves, 139 + (halves - 1) / 2);
    const DayResult empty = runDay(conninfo, 0, halves);
    std::vector<DayResult> days;
    for (int size : daySizes)
        days.push_back(runDay(conninfo, size, halves));

    auto line = [](const char *what, const DayResult &r) {
        std::printf("%-26s code->ready median %8.1f us (p90 %8.1f), round trips per code %.0f (max %.0f);"
                    " stable reading->registration call median %8.1f us (from the evaluation's start %6.1f us);"
                    " whole registration (to the commit, then the grid refreshed) %8.1f us;"
                    " round trips per registration %.0f; failures %d\n",
                    what, bench::median(r.codeUs), bench::percentile(r.codeUs, 0.9), bench::median(r.codeRoundTrips),
                    bench::percentile(r.codeRoundTrips, 1.0), bench::median(r.readingUs), bench::median(r.evaluationUs),
                    bench::median(r.registrationUs),
                    bench::median(r.weighingRoundTrips),
                    r.failures);
    };
    line("demo day:", empty);
    bool failed = empty.failures > 0;
    for (size_t d = 0; d < days.size(); ++d) {
        line(QStringLiteral("day of %1 weighings:").arg(daySizes[d]).toUtf8().constData(), days[d]);
        failed = failed || days[d].failures > 0;
    }
    for (size_t d = 0; d < days.size(); ++d) {
        const DayResult &full = days[d];
        std::printf("ratio %d-weighing day / demo day: code->ready %.2f, reading->registration call %.2f"
                    " (from the evaluation's start %.2f), whole registration %.2f (goal: code->ready <= 3 ms on the"
                    " demo day, ratios <= 1.1; round trips per weighing, code and registration, <= 10)\n",
                    daySizes[d], bench::median(full.codeUs) / bench::median(empty.codeUs),
                    bench::median(full.readingUs) / bench::median(empty.readingUs),
                    bench::median(full.evaluationUs) / bench::median(empty.evaluationUs),
                    bench::median(full.registrationUs) / bench::median(empty.registrationUs));
    }
    return failed ? 1 : 0;
}
