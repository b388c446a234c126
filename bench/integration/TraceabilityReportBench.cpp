// Wall time of one classification report (one record: login, send, call-log row) against the
// service simulator on loopback:
//   1. the simulator answers at once;
//   2. the server is down (nothing listens: each of the three attempts fails at connect);
//   3. the server accepts but never answers (each attempt waits for the read time-out).
// Usage: bench_traceability_report ["<libpq connection string>"] [repetitions]
// (default: $KARVO_BENCH_CONNINFO). The database gets its integration rows pointed at the
// simulator and call-log rows written. Prints the median, minimum and maximum of each case.

#include "ServiceSim.h"

#include "integration/UMetodosECOTRACE.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Holds milliseconds, all three taken from the same sorted set of samples in measure().
struct Figures
{
    double median, min, max;
};

// Times each call of f by itself and reads the figures from the sorted samples. Needs repetitions
// >= 1, because an empty vector has no front or middle; main passes at least 1. For an even count
// the median is the upper of the two middle samples: with 30 runs it is ms[15], the 16th smallest.
Figures measure(int repetitions, const std::function<void()> &f)
{
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// A literal row with no FROM clause, so the reported record is the same whatever the database
// holds. The casts fix the column types the client reads, for example numeric where a bare 2 would
// be an integer.
const char *const kRecord =
    "SELECT 3 id_acabamento, 2 id_conformacao, 0 id_contusao, DATE '2024-03-05' data_abate, 1 id_destino_abate, "
    "2::numeric id_destino_mercado, 'MC' st_genero_animal, '123.456.789-01' st_forn_cpf_cnpj, 7 id_escala_abate, "
    "1::numeric id_empresa_abate, '12/345' st_forn_ie, 0 id_status_integracao, 1 nr_banda, 4 id_maturidade, "
    "'5501-7' nr_lote_abate, 2 id_raca, 139 nr_sequencial, 150 nr_sequencial_final, NULL::text st_sisbov, "
    "NULL::text st_chip, -1::numeric peso, 'S' in_dif, 'R0000000100139' cod_barra_ind";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString conninfo = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("KARVO_BENCH_CONNINFO");
    // atoi gives 0 for text that is not a number, and max raises that to 1, which keeps the
    // precondition of measure().
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    if (conninfo.isEmpty()) {
        std::fprintf(stderr, "usage: bench_traceability_report \"<libpq connection string>\" [repetitions]\n");
        return 2;
    }
    try {
        // The simulator is started with the same e-mail and password that the UPDATE below stores
        // in the integration row; change them in both places together.
        karvo::test::ServiceSim sim({QStringLiteral("--email"), QStringLiteral("bench@frigorifico.example"),
                                     QStringLiteral("--password"), QStringLiteral("bench-password")});
        karvo::db::Database db(QStringLiteral("Data_Base"));
        db.open(conninfo);
        db.execute(QStringLiteral("UPDATE karvo_mat.integracao_api SET url = :URL, usuario = :U, senha = :S "
                                  "WHERE upper(nome) = 'ECOTRACE'"),
                   {{QStringLiteral("URL"), sim.baseUrl()},
                    {QStringLiteral("U"), QStringLiteral("bench@frigorifico.example")},
                    {QStringLiteral("S"), QStringLiteral("bench-password")}});
        karvo::db::Query record(&db, QString::fromUtf8(kRecord));

        // Shared with the lambda by reference and overwritten by each report, so it holds the
        // result of the latest run only.
        bool answer = false;
        // The timed unit is more than the exchange with the service: it includes reopening the
        // record query and building a client. A new client on each call means nothing held in the
        // object carries over from one run to the next.
        auto report = [&] {
            record.close();
            record.open();
            karvo::integration::TFMXEcoTrace client(QString(), 0);
            client.setCodigoEmpresaAutenticacao(1);
            client.setDataBaseNameLog(QStringLiteral("Data_Base"));
            client.setIdentificador(QStringLiteral("Lote 5501-7 - Sequêncial 139 - Banda 1"));
            answer = client.EnviaClassificaoAbateEcotraceMETODO(&record);
        };

        const Figures up = measure(repetitions, report);
        // Copied here because the next measure() overwrites answer.
        const bool upAnswer = answer;
        sim.setListening(false);
        const Figures down = measure(repetitions, report);
        const bool downAnswer = answer;
        // Listening has to resume first: with the port still closed the connection would be
        // refused, and the third case would measure the second one again.
        sim.setListening(true);
        // The 5000 ms delay is longer than the 1000 ms without data after which an exchange is
        // given up, so the attempts end by time-out and not by a late answer.
        sim.script(R"({"path": "*", "delay_ms": 5000, "times": -1})");
        // One run is enough, as the time-outs dominate it (about 3 x 1000 ms when the login is
        // silent). With a single sample the median, minimum and maximum are the same value.
        const Figures silent = measure(1, report);

        std::printf("classification report, one record (login + send + call-log row), %d runs, wall time in ms\n",
                    repetitions);
        std::printf("  service answering at once     median %8.2f  min %8.2f  max %8.2f  (answer %s)\n", up.median,
                    up.min, up.max, upAnswer ? "true" : "false");
        std::printf("  server down (refused)         median %8.2f  min %8.2f  max %8.2f  (answer %s)\n", down.median,
                    down.min, down.max, downAnswer ? "true" : "false");
        std::printf("  server silent (1 run)                %8.2f                            (answer %s)\n",
                    silent.median, answer ? "true" : "false");
        // These limits are fixed text, not read from the client: if its attempts or time-outs
        // change, this text must follow. The worst case comes to 3 x 2 x 2000 = 12000 ms.
        std::printf("  a failing report is bound by the time-outs: 3 attempts, each a login and a send, each exchange\n"
                    "  at most 1000 ms to connect and 1000 ms without data (a silent login: 3 x 1000 ms; worst case\n"
                    "  3 x 2 x 2000 ms). A refused connection fails at once: that case costs 3 logins tried and\n"
                    "  3 call-log rows.\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_traceability_report: %s\n", e.what());
        return 1;
    }
    // A report answered with false is printed but does not change the exit status; only an
    // exception gives 1, and a missing connection string 2.
    return 0;
}
