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
// Each day runs on its own copy of the bench database; both days weigh the same halves
// (both halves of sequences 139.., bands A then B), one fresh half per code.
// Usage: bench_station_code [--conninfo C] [--halves N] [--day-size M]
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

// Extra weighed records of today at DEMO-DIF: half A of each, with its carcass weighing row
// and its DIF row, in lots of 50 animals. Each record has a badge of its own on the day, as in
// the plant (the station finds a code's record by the badge's first four characters and the
// day): 'A000'..'Z999', never a digit first like the weighed halves' badges. A day on which
// each badge stood for many records would make the server estimate many rows for any badge and
// plan the badge lookup anew at every code.
QString diaCheio(int registros)
{
    return QStringLiteral(R"(
INSERT INTO karvo_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, sequencia, numero_lote, id_destino_abate, data)
SELECT 830000 + l, 7001, 10 + l, 9000 + l, 1, CURRENT_DATE FROM generate_series(0, (%1 - 1) / 50) l;
CREATE TEMPORARY TABLE extra AS
SELECT k, 1000000 + k AS id_registro, 1000000 + k AS id_carcaca, 830000 + k / 50 AS id_lote,
       125 + (k * 37) %% 40 + 0.5 * (k %% 2) - 2.5 AS peso,
       LOCALTIMESTAMP(0) - interval '10 hours' + k * (interval '9 hours' / %1) AS hora
  FROM generate_series(0, %1 - 1) k;
INSERT INTO karvo_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, id_especie_gado, carcaca1, carcaca2, peso1, peso2,
        sequencia1, sequencia2, id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, id_endereco_almoxarifado,
        id_tipificacao_carcaca, impresso, tara, nome_terminal, percentual_desconto_peso, id_raca, id_idade,
        local_pesagem_dif, data_criacao)
SELECT e.id_carcaca, e.id_lote, 1, 2 * (e.k %% 50) + 1, 0, e.peso, 0, 0, 0,
       (SELECT c.id_classificacao_pesagem FROM karvo_pec.classificacao_pesagem c
         WHERE c.codigo_empresa = 1 AND c.id_especie_gado = 1 AND e.peso BETWEEN c.peso_inicial AND c.peso_final LIMIT 1),
       1 + e.k %% 5, 1 + e.k %% 4, 11 + e.k %% 4, 1 + e.k %% 5, 1, 2.5, 'DEMO-DIF', 0, 1 + e.k %% 4, 1 + e.k %% 5, 'D', e.hora
  FROM extra e;
INSERT INTO karvo_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, sequencia_abate, id_especie, cracha,
        data_abate, sexo, id_idade, id_raca, id_carcaca_pesagem, id_tipificacao_carcaca, classificado, classificado_dif,
        usuario_classificacao, data_classificacao, data_pesagem_banda_a, id_tipificacao, id_qualidade,
        id_endereco_almoxarifado, ultimo_ponto_atualizado, ultima_banda_classificada, procedencia_classfinal,
        procedencia_classfinal_b, id_classificacao_auto, id_classificacao_auto_b)
SELECT e.id_registro, 1, e.id_lote, 1000 + e.k, 1, chr(65 + (e.k / 1000) %% 26) || lpad((e.k %% 1000)::text, 3, '0'), CURRENT_DATE, 'M', 1 + e.k %% 5,
       1 + e.k %% 4, e.id_carcaca, 1 + e.k %% 5, 1, 1, 'karvo_op', e.hora, e.hora, 1 + e.k %% 4, 1 + e.k %% 5,
       11 + e.k %% 4, 'DIF', 'A', 1, 1, 1 + e.k %% 5, 1 + (e.k + 1) %% 5
  FROM extra e;
INSERT INTO karvo_pec.registro_abate_dif (id_registro_abate_dif, id_registro_abate, id_tipificacao, id_motivo_entrada_dif,
        mutilacao, contusao, peso_banda1_saida)
SELECT 1000000 + e.k, e.id_registro, 1 + e.k %% 4, 1 + e.k %% 6, 0, 0, e.peso FROM extra e;
SELECT setval('karvo_pec.sq_carcaca_pesagem', (SELECT max(id_carcaca_pesagem) FROM karvo_pec.carcaca_pesagem)::bigint);
SELECT setval('karvo_pec.sq_registro_abate_dif', (SELECT max(id_registro_abate_dif) FROM karvo_pec.registro_abate_dif)::bigint);
SELECT setval('karvo_pec.sq_lote_abate', (SELECT max(id_lote_abate) FROM karvo_pec.lote_abate)::bigint);
DROP TABLE extra;
ANALYZE;)")
        .arg(registros)
        .replace(QStringLiteral("%%"), QStringLiteral("%"));
}

DayResult runDay(const QByteArray &templateConninfo, int extra, int halves)
{
    DayResult out;
    bench::ThrowawayDatabase copy(templateConninfo, QStringLiteral("bench_station_code_%1").arg(extra));
    bench::Admin admin(copy.adminConninfo());
    if (extra > 0)
        admin.exec(diaCheio(extra));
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
    const int daySize = bench::intOption(argc, argv, "--day-size", 10000);

    std::printf("station, per badge code: %d halves per day (both halves of sequences 139..%d)\n", halves, 139 + (halves - 1) / 2);
    const DayResult empty = runDay(conninfo, 0, halves);
    const DayResult full = runDay(conninfo, daySize, halves);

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
    line(QStringLiteral("day of %1 weighings:").arg(daySize).toUtf8().constData(), full);
    const double ratioCode = bench::median(full.codeUs) / bench::median(empty.codeUs);
    const double ratioReading = bench::median(full.readingUs) / bench::median(empty.readingUs);
    const double ratioEvaluation = bench::median(full.evaluationUs) / bench::median(empty.evaluationUs);
    std::printf("ratio %d-weighing day / demo day: code->ready %.2f, reading->registration call %.2f"
                " (from the evaluation's start %.2f) (goal: code->ready <= 3 ms on the demo day, ratio <= 1.1;"
                " round trips per weighing, code and registration, <= 10)\n",
                daySize, ratioCode, ratioReading, ratioEvaluation);
    return (empty.failures || full.failures) ? 1 : 0;
}
