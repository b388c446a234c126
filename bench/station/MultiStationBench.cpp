// Several stations weighing at once against one cluster: each station is its own process (the
// "Data_Base" registry is per process) with its own connection, its own workstation rows, its
// own scale simulator and its own badges; each weighs both halves of its carcasses.
//   parent: for each station count, a fresh copy of the bench database with the day's extra
//           slaughter records, N children started, released together, their samples
//           aggregated: weighings per second, median and 99th percentile from the stable
//           reading's arrival on the scale socket to the registration's commit signal, round
//           trips per weighing; then the database is checked: every half recorded exactly once.
//   child:  bench_station_multi --station K --conninfo C --first F --halves H [--painted]
// The stations are headless (shown, never painted): in a plant each station draws its screen
// on its own computer, here every station shares the database's two cores, and drawing 16
// screens would be measured as database contention. --painted draws them all offscreen.
// Usage: bench_station_multi [--conninfo C] [--stations 1,4,16] [--halves 100] [--painted]
// (100 halves per station by default; 16 x 200 takes about three minutes on a 2-core machine.)

#include "StationBench.h"

#include "station/AvaliadorLeitura.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>
#include <numeric>

namespace {

// These two bases place the run's carcasses. Carcass index c becomes record 2000000 + c, the range
// the checks in rodada count over, and badge 2000 + c. The badge has to stay at four digits,
// because the code typed at the station is the badge, eight X's and the band letter; main
// therefore refuses runs of more than 7999 carcasses.
constexpr int kPrimeiroRegistro = 2000000;
constexpr int kPrimeiroCracha = 2000;

using bench::hasFlag;
using bench::option;

// Debug messages and the size-hint warnings are dropped; everything else goes to stderr. A child's
// stdout is its line protocol with the parent, so nothing may be logged there.
void filtraAvisos(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtDebugMsg || msg.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", msg.toUtf8().constData());
}

// --- child: one station --------------------------------------------------------------------

int estacao(int argc, char **argv)
{
    // Installed before QApplication is built, so that messages from its construction are filtered
    // as well.
    qInstallMessageHandler(filtraAvisos);
    QApplication app(argc, argv);
    // The parent numbers stations from 1, while --first is a zero-based carcass index. With 100
    // halves per station, station 3 gets --first 100 and weighs carcasses 100 to 149.
    const int k = option(argc, argv, "--station").toInt();
    const QByteArray conninfo = option(argc, argv, "--conninfo");
    const int primeiro = option(argc, argv, "--first").toInt();
    const int metades = option(argc, argv, "--halves").toInt();
    const QString nome = QStringLiteral("BENCH-%1").arg(k);

    // 50 ms give or take 20: a steady interval would lock the phase between the readings and
    // the station's 50 ms pace, and every weighing of a run would wait alike.
    bench::ScaleSimulator scale({QStringLiteral("--interval"), QStringLiteral("0.05"), QStringLiteral("--jitter"), QStringLiteral("0.02")});
    {
        // The workstation: DEMO-DIF's scale and reader settings, its own name and scale port.
        bench::Admin admin(conninfo);
        // Each row is copied through a temporary table, so that columns not named in the UPDATE
        // keep DEMO-DIF's values. Temporary tables are private to their session, so pb and pbi do
        // not clash between stations; the permanent rows are kept apart by the ids 1000 + k. The
        // port is the one this process's own simulator listens on.
        admin.exec(QStringLiteral(R"(
CREATE TEMPORARY TABLE pb AS SELECT * FROM karvo_pcp.parametro_balanca WHERE id_parametro_balanca = 1;
UPDATE pb SET id_parametro_balanca = %1, estacao = '%2', terminal_dif = 1, tipo_leitor = 'L';
INSERT INTO karvo_pcp.parametro_balanca SELECT * FROM pb;
CREATE TEMPORARY TABLE pbi AS SELECT * FROM karvo_pcp.parametro_balanca_item WHERE id_parametro_balanca = 1;
UPDATE pbi SET id_parametro_balanca_item = %1, id_parametro_balanca = %1, comunicacao = 'I', ip = '127.0.0.1', ip_porta = %3;
INSERT INTO karvo_pcp.parametro_balanca_item SELECT * FROM pbi;)")
                       .arg(1000 + k)
                       .arg(nome)
                       .arg(scale.tcpPort));
    }

    bench::OpenStation st(bench::conninfoWith(conninfo, {}, "karvo_op"), nome,
                          hasFlag(argc, argv, "--painted") ? bench::OpenStation::Painted::Yes : bench::OpenStation::Painted::No);
    TF_PesagemDIF *tela = st.tela.get();
    QElapsedTimer clock;
    clock.start();
    bench::ArrivalProbe probe(tela, &clock);
    // A value of -1 means the current half has not been registered yet. The loop resets it before
    // each code, and the pesagemRegistrada handler below stores the time.
    qint64 commit = -1;
    bool vazia = false;
    // The flag latches: once a below-minimum weight has been shown it stays true until the loop
    // clears it for the next half.
    QObject::connect(tela->avaliador, &TAvaliadorLeitura::exibePeso, tela, [&](const TExibicaoPeso &e) {
        vazia = vazia || e.estado == WeightState::BelowMinimum;
    });
    QObject::connect(tela, &TF_PesagemDIF::pesagemRegistrada, tela, [&] { commit = clock.nsecsElapsed(); });
    scale.command(QStringLiteral("off"));
    tela->btnIniciarPesagemClick();
    // On failure the child still sends a DONE line with all its halves as failed, so the parent's
    // totals stay complete and the run is reported as a mismatch instead of waiting for this
    // station.
    if (!bench::OpenStation::waitFor([&] { return tela->ssClientBalanca->state() == QAbstractSocket::ConnectedState; }, 10000)) {
        std::printf("FAIL scale not connected\nDONE 0 %d\n", metades);
        return 1;
    }
    // Set-up ends here. The flush is needed because stdout is a pipe and therefore fully buffered;
    // without it the parent would wait for a READY line still held in this process. The read below
    // then blocks until the parent's GO, or ends the child if the pipe is closed.
    std::printf("READY\n");
    std::fflush(stdout);
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;

    // The process's resident memory, at the start and every 1,000 halves.
    const auto memoria = [](int metadesFeitas) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return;
        // The kernel reports the value in kB, as in "VmRSS:   123456 kB". Skipping the six
        // characters of the label, trimming and taking the first word leaves 123456, which the
        // parent divides by 1024 to print MB.
        for (const QByteArray &l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:"))
                std::printf("M %d %lld\n", metadesFeitas, l.mid(6).trimmed().split(' ').first().toLongLong());
        std::fflush(stdout);
    };
    memoria(0);
    int ok = 0;
    int falhas = 0;
    for (int i = 0; i < metades; ++i) {
        // Index 0 is left out because the start has just been reported, and the end is reported
        // after the loop. A run of 2000 halves gives lines for 0, 1000 and 2000.
        if (i > 0 && i % 1000 == 0)
            memoria(i);
        // Two consecutive halves share a carcass, band A first. With primeiro 50, i = 2 and i = 3
        // both give carcass 51, typed as 2051XXXXXXXXA and then 2051XXXXXXXXB.
        const int carcaca = primeiro + i / 2;
        const QString codigo = QStringLiteral("%1XXXXXXXX%2")
                                   .arg(kPrimeiroCracha + carcaca)
                                   .arg(i % 2 == 0 ? QLatin1Char('A') : QLatin1Char('B'));
        scale.command(QStringLiteral("off"));
        st.dialogs.clear();
        vazia = false;
        commit = -1;
        // Taken before the code is typed, so the round trips reported for a half cover reading the
        // code as well as the registration.
        const quint64 rt0 = st.db->roundTrips();
        // A dialog counts as a refusal even when le reports the station ready. A refused code may
        // also leave weighing switched off, so it is switched on again below; otherwise the
        // remaining halves would fail too.
        if (!st.le(codigo) || !st.dialogs.shown().isEmpty()) {
            std::printf("FAIL code %s: %s\n", codigo.toUtf8().constData(), st.ultimaMensagem().toUtf8().constData());
            ++falhas;
            if (!tela->pesagemLigada())
                tela->btnIniciarPesagemClick();
            continue;
        }
        // The load may go on only after an empty reading has been shown. The flag was cleared
        // before the code was typed, so an empty reading shown during le already satisfies this
        // wait.
        if (!bench::OpenStation::waitFor([&] { return vazia; }, 20000)) {
            std::printf("FAIL no empty reading for %s\n", codigo.toUtf8().constData());
            ++falhas;
            continue;
        }
        // Armed before the load command, so that the arrival it records belongs to this half. The
        // loads run from 150.5 to 189.5 and start again after 40 halves, so two successive halves
        // never carry the same weight.
        probe.arm();
        scale.command(QStringLiteral("load %1").arg(150.5 + (i % 40), 0, 'f', 1));
        if (!bench::OpenStation::waitFor([&] { return commit >= 0; }, 30000) || probe.arrival() < 0) {
            std::printf("FAIL %s not registered: %s %s\n", codigo.toUtf8().constData(),
                        st.ultimaMensagem().toUtf8().constData(), tela->lblMensagem->text().toUtf8().constData());
            ++falhas;
            continue;
        }
        ++ok;
        // One sample line: microseconds from the reading's arrival to the commit signal, then the
        // round trips. It is not flushed here, so the parent may receive samples in batches; the
        // flush after DONE delivers the rest.
        std::printf("S %.1f %llu\n", double(commit - probe.arrival()) / 1000.0,
                    static_cast<unsigned long long>(st.db->roundTrips() - rt0));
    }
    if (tela->pesagemLigada())
        tela->btnIniciarPesagemClick();
    memoria(metades);
    std::printf("DONE %d %d\n", ok, falhas);
    std::fflush(stdout);
    return falhas ? 1 : 0;
}

// --- parent --------------------------------------------------------------------------------

// Today's carcasses of the run, in lots of 50: records kPrimeiroRegistro.., badges 2000..
QString carcacasDoDia(int carcacas)
{
    // For 120 carcasses the series 0 to 119 / 50 gives lots 840000 to 840002, the last holding 20
    // carcasses. The sequence is moved up to the highest lot id, since the ids were given by hand,
    // and ANALYZE gives the planner statistics on the new rows. Keep the space in expressions such
    // as "k % 5": without it QString::arg would take the text for a placeholder.
    return QStringLiteral(R"(
INSERT INTO karvo_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, sequencia, numero_lote, id_destino_abate, data)
SELECT 840000 + l, 7001, 10 + l, 8000 + l, 1, CURRENT_DATE FROM generate_series(0, (%1 - 1) / 50) l;
INSERT INTO karvo_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, sequencia_abate, id_especie, cracha,
        data_abate, sexo, id_idade, id_raca, procedencia_classfinal, procedencia_classfinal_b, id_classificacao_auto,
        id_classificacao_auto_b, id_qualidade, id_qualidade_b)
SELECT %2 + k, 1, 840000 + k / 50, 1000 + k, 1, (%3 + k)::text, CURRENT_DATE, 'M', 1 + k % 5, 1 + k % 4, 1, 1,
       1 + k % 5, 1 + (k + 1) % 5, 1 + k % 5, 1 + (k + 1) % 5
  FROM generate_series(0, %1 - 1) k;
SELECT setval('karvo_pec.sq_lote_abate', (SELECT max(id_lote_abate) FROM karvo_pec.lote_abate)::bigint);
ANALYZE;)")
        .arg(carcacas)
        .arg(kPrimeiroRegistro)
        .arg(kPrimeiroCracha);
}

// The parent's view of one child. Output arrives in arbitrary pieces, so pendente keeps an
// unfinished line until its newline comes; pronto and fim are set by READY and DONE.
struct Filho
{
    std::unique_ptr<QProcess> processo;
    QByteArray pendente;
    bool pronto = false;
    bool fim = false;
};

// Returns true only when the children finished, no half failed and the database holds what was
// expected. The number of halves must be even, as main ensures, since carcasses are shared out as
// metades / 2 per station.
bool rodada(const QByteArray &conninfo, int n, int metades, bool pintadas)
{
    const int carcacas = n * metades / 2;
    bench::ThrowawayDatabase copia(conninfo, QStringLiteral("bench_station_multi"));
    bench::Admin admin(copia.adminConninfo());
    admin.exec(carcacasDoDia(carcacas));

    // Sized once and never grown: le works out a station's number from the element's address
    // within this vector.
    std::vector<Filho> filhos(static_cast<size_t>(n));
    std::vector<double> amostras;
    std::vector<double> viagens;
    int ok = 0;
    int falhas = 0;
    // Takes in whatever the child has written and handles the complete lines. Lines that fit no
    // known form, the FAIL ones among them, are passed on to stderr and not counted; failures
    // enter the totals through DONE. A child that dies before DONE therefore adds to neither
    // total, and the ok count falls short in the final check.
    auto le = [&](Filho &f) {
        f.pendente += f.processo->readAllStandardOutput();
        qsizetype fimLinha;
        while ((fimLinha = f.pendente.indexOf('\n')) >= 0) {
            const QByteArray linha = f.pendente.left(fimLinha).trimmed();
            f.pendente.remove(0, fimLinha + 1);
            const QList<QByteArray> partes = linha.split(' ');
            if (linha == "READY") {
                f.pronto = true;
            } else if (partes.size() == 3 && partes[0] == "S") {
                amostras.push_back(partes[1].toDouble());
                viagens.push_back(partes[2].toDouble());
            } else if (partes.size() == 3 && partes[0] == "M") {
                std::printf("  station %d: resident memory after %d halves %.1f MB\n", int(&f - filhos.data()) + 1,
                            partes[1].toInt(), partes[2].toDouble() / 1024.0);
                std::fflush(stdout);
            } else if (partes.size() == 3 && partes[0] == "DONE") {
                ok += partes[1].toInt();
                falhas += partes[2].toInt();
                f.fim = true;
            } else if (!linha.isEmpty()) {
                std::fprintf(stderr, "  station: %s\n", linha.constData());
            }
        }
    };
    for (int k = 0; k < n; ++k) {
        Filho &f = filhos[size_t(k)];
        f.processo = std::make_unique<QProcess>();
        f.processo->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral("--station"), QString::number(k + 1), QStringLiteral("--conninfo"),
                         QString::fromUtf8(copia.adminConninfo()), QStringLiteral("--first"),
                         QString::number(k * metades / 2), QStringLiteral("--halves"), QString::number(metades)};
        if (pintadas)
            args << QStringLiteral("--painted");
        f.processo->start(QCoreApplication::applicationFilePath(), args);
        // One station set up at a time (set-up is not measured; 16 at once starve this machine).
        bench::OpenStation::waitFor([&] { le(f); return f.pronto || f.processo->state() == QProcess::NotRunning; }, 120000);
    }
    // True when each child has set the given flag or is no longer running, so a child that died
    // cannot hold up the run. The search stops at the first child still to come; output of the
    // later ones waits in their QProcess until a later poll.
    auto todos = [&](bool Filho::*campo) {
        for (Filho &f : filhos) {
            le(f);
            if (!(f.*campo) && f.processo->state() != QProcess::NotRunning)
                return false;
        }
        return true;
    };
    // The children were already waited for one by one, so this mostly confirms it. On the early
    // return filhos is destroyed before copia, being declared later, so the children are killed
    // before the database copy is given up.
    if (!bench::OpenStation::waitFor([&] { return todos(&Filho::pronto); }, 180000)) {
        std::fprintf(stderr, "stations did not get ready\n");
        return false;
    }
    // The wall clock runs from the release until the last station is done, so the printed rate is
    // that of the whole group, including any stretch in which some stations had already finished.
    QElapsedTimer parede;
    parede.start();
    for (Filho &f : filhos)
        f.processo->write("GO\n");
    const bool terminou = bench::OpenStation::waitFor([&] { return todos(&Filho::fim); }, 3600000);
    const double segundos = double(parede.nsecsElapsed()) / 1e9;
    // A process can end between the last poll and its exit with output still unread; this final
    // read collects its last samples and its DONE line.
    for (Filho &f : filhos) {
        f.processo->waitForFinished(30000);
        le(f);
    }
    if (!terminou)
        std::fprintf(stderr, "stations did not finish\n");

    // Fills both placeholders in each query. The two queries on carcaca_pesagem do not need the
    // range, so they carry "%1 > 0 and %2 > 0" merely to use the arguments up. QString::arg leaves
    // their "%%" as it is, and LIKE reads two wildcards like one.
    const auto n1 = [&](const char *sql) { return admin.scalar(QString::fromUtf8(sql).arg(kPrimeiroRegistro).arg(carcacas)).toLongLong(); };
    const qint64 metadeA = n1("select count(*) from karvo_pec.registro_abate where id_registro_abate between %1 and %1 + %2 - 1"
                              " and classificado_dif = 1 and data_pesagem_banda_a is not null");
    const qint64 metadeB = n1("select count(*) from karvo_pec.registro_abate where id_registro_abate between %1 and %1 + %2 - 1"
                              " and classificado_dif_banda_b = 1 and data_pesagem_banda_b is not null");
    const qint64 pesosAmbos = n1("select count(*) from karvo_pec.registro_abate r join karvo_pec.carcaca_pesagem cp"
                                 " on cp.id_carcaca_pesagem = r.id_carcaca_pesagem where r.id_registro_abate between %1 and"
                                 " %1 + %2 - 1 and cp.peso1 > 0 and cp.peso2 > 0");
    const qint64 linhasCarcaca = n1("select count(*) from karvo_pec.carcaca_pesagem where nome_terminal like 'BENCH-%%'"
                                    " and %1 > 0 and %2 > 0");
    const qint64 orfas = n1("select count(*) from karvo_pec.carcaca_pesagem cp where nome_terminal like 'BENCH-%%' and %1 > 0"
                            " and %2 > 0 and not exists (select 1 from karvo_pec.registro_abate r"
                            " where r.id_carcaca_pesagem = cp.id_carcaca_pesagem)");
    // One DIF row per carcass, holding the exit weight of the half weighed last.
    const qint64 linhasDif = n1("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate between %1 and"
                                " %1 + %2 - 1 and coalesce(peso_banda1_saida, peso_banda2_saida) > 0");
    // The counts work together. The two half counts and pesosAmbos show that nothing is missing on
    // the records; the number of carcass rows shows that no second row was made for a carcass, and
    // orfas that none was left without its record.
    const bool certo = terminou && falhas == 0 && ok == 2 * carcacas && metadeA == carcacas && metadeB == carcacas &&
                       pesosAmbos == carcacas && linhasCarcaca == carcacas && orfas == 0 && linhasDif == carcacas;

    std::printf("%2d station(s) x %d halves: %d weighed, %d failed in %.1f s = %.1f weighings/s;"
                " stable reading->commit median %.1f ms, p99 %.1f ms, max %.1f ms; round trips per weighing %.1f (median %.0f)\n",
                n, metades, ok, falhas, segundos, double(ok) / segundos, bench::median(amostras) / 1000.0,
                bench::percentile(amostras, 0.99) / 1000.0, bench::percentile(amostras, 1.0) / 1000.0,
                viagens.empty() ? 0.0 : std::accumulate(viagens.begin(), viagens.end(), 0.0) / double(viagens.size()),
                bench::median(viagens));
    std::printf("   check: %d carcasses, %d halves expected; half A recorded on %lld records, half B on %lld, both weights"
                " on the linked row %lld, carcass rows %lld (unlinked %lld), DIF rows %lld -> %s\n",
                carcacas, 2 * carcacas, static_cast<long long>(metadeA), static_cast<long long>(metadeB),
                static_cast<long long>(pesosAmbos), static_cast<long long>(linhasCarcaca), static_cast<long long>(orfas),
                static_cast<long long>(linhasDif), certo ? "every half exactly once" : "MISMATCH");
    std::fflush(stdout);
    if (n == 1)
        std::printf("   (single-station median: the 16-station p99 goal is at most 2x %.1f ms = %.1f ms)\n",
                    bench::median(amostras) / 1000.0, 2 * bench::median(amostras) / 1000.0);
    return certo;
}

} // namespace

int main(int argc, char **argv)
{
    bench::prepareEnvironment();
    // The child branch comes before the QApplication below because estacao creates its own, and a
    // process may hold only one.
    if (!option(argc, argv, "--station").isEmpty())
        return estacao(argc, argv);
    QApplication app(argc, argv);
    const QByteArray conninfo = bench::benchConninfo(argc, argv);
    if (conninfo.isEmpty()) {
        std::fprintf(stderr, "usage: %s [--conninfo C] [--stations 1,4,16] [--halves N] (or set KARVO_BENCH_CONNINFO)\n",
                     argv[0]);
        return 2;
    }
    // Rounded down to an even number and at least 2: 101 becomes 100, and 1 or unreadable text
    // becomes 2. Both halves of each carcass are then weighed, which the check in rodada relies
    // on.
    const int metades = std::max(2, option(argc, argv, "--halves", "100").toInt() / 2 * 2);
    bool certo = true;
    const QList<QByteArray> contagens = option(argc, argv, "--stations", "1,4,16").split(',');
    for (const QByteArray &c : contagens) {
        const int n = c.toInt();
        // All counts are checked before the first run starts. The last permitted carcass index is
        // 7998, badge 9998; 16 stations with 100 halves need just 800 carcasses.
        if (n < 1 || n * metades / 2 > 7999) {
            std::fprintf(stderr, "station count %d with %d halves: badges run out (at most 7999 carcasses)\n", n, metades);
            return 2;
        }
    }
    const bool pintadas = hasFlag(argc, argv, "--painted");
    std::printf("stations weighing at once, each its own process, connection and scale simulator (%s):\n",
                pintadas ? "screens painted offscreen" : "headless: screens never painted");
    std::fflush(stdout);
    // The run stands on the left of the &&, so the remaining station counts are still measured
    // after one has failed.
    for (const QByteArray &c : contagens)
        certo = rodada(conninfo, c.toInt(), metades, pintadas) && certo;
    return certo ? 0 : 1;
}
