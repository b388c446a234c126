// 200 carcass-label requests made back to back, as a DIF station makes them, printed to a
// loopback network printer. Checks that every label arrives once, in request order and whole,
// and prints the time from each request to the last byte of its label at the printer.
//
//   KARVO_BENCH_CONNINFO="host=... dbname=..." bench_labels [requests]
// (scripts/bench.sh sets the connection to a fresh demo database.)

#include "LoopbackPrinter.h"

#include "labels/MensagemEtiqueta.h"
#include "labels/U_GeraEtiquetaProducao.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QDate>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

using karvo::test::LoopbackPrinter;
using Clock = std::chrono::steady_clock;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString conninfo = qEnvironmentVariable("KARVO_BENCH_CONNINFO");
    if (conninfo.isEmpty()) {
        std::fprintf(stderr, "KARVO_BENCH_CONNINFO is not set (run through scripts/bench.sh)\n");
        return 2;
    }
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    std::mutex messagesMutex;
    QStringList messages;
    // The lock lets the handler be called from a thread other than this one. Messages are only
    // collected here; at the end each is printed and counted as a failure.
    DefineExibeMensagemEtiqueta([&](const QString &t, int, bool) {
        std::lock_guard lock(messagesMutex);
        messages << t;
    });
    TGeraEtiquetaTesteira::DefineTempoConfirmacao(0);

    // The carcasses weighed today, both halves each, as the station would ask for them.
    karvo::db::Database db{QString()};
    db.open(conninfo);
    // The code is the text later searched for in the label: id 139 becomes R0000000000139, an R
    // and 13 digits. The ORDER BY gives the plan the same order on each run over the same data.
    karvo::db::Query q(&db, QStringLiteral("select cp.id_carcaca_pesagem, 'R' || lpad(r.id_registro_abate::text, 13, '0') cod, "
                                           "r.data_abate from karvo_pec.carcaca_pesagem cp join karvo_pec.registro_abate r "
                                           "on r.id_carcaca_pesagem = cp.id_carcaca_pesagem order by cp.id_carcaca_pesagem"));
    q.open();
    // One planned label. The carcass, date and band make the request; the code and band are what
    // the printed label is checked against.
    struct Request
    {
        double carcass;
        QByteArray code;
        int band;
        QDate date;
    };
    std::vector<Request> plan;
    // Both loops test the size, so an odd count stops between two halves: 5 requests take both
    // bands of two carcasses and band 1 of the third.
    for (q.first(); !q.eof() && int(plan.size()) < requests; q.next())
        for (int band = 1; band <= 2 && int(plan.size()) < requests; ++band)
            plan.push_back({q.fieldByName(QStringLiteral("id_carcaca_pesagem")).asFloat(),
                            q.fieldByName(QStringLiteral("cod")).asString().toLatin1(), band,
                            q.fieldByName(QStringLiteral("data_abate")).asDateTime().date()});
    q.close();
    // Too few halves ends the run before a label is requested, so the figures always describe the
    // full number asked for.
    if (int(plan.size()) < requests) {
        std::fprintf(stderr, "the database has only %zu carcass halves\n", plan.size());
        return 2;
    }

    LoopbackPrinter printer;
    // Atomic because the factory adds to it from whichever thread calls it, possibly several at
    // once.
    std::atomic<long long> connectingUs{0};
    // Gives each caller a connection of its own and adds the time spent opening it. The connection
    // string is captured by value, but the counter by reference, so it must outlive the runs that
    // use the factory.
    const auto factory = [conninfo, &connectingUs] {
        const Clock::time_point t0 = Clock::now();
        auto c = std::make_unique<karvo::db::Database>(QString());
        c->open(conninfo);
        connectingUs += std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
        return c;
    };
    std::vector<Clock::time_point> asked;
    // Reserved up front so that no reallocation falls inside the timed loop.
    asked.reserve(plan.size());
    const Clock::time_point start = Clock::now();
    for (const Request &r : plan) {
        TEtiqueta etq;
        etq.imprimeTesteira = true;
        etq.qtdEtiquetas = 1;
        etq.numeroCaixa = QStringLiteral("ISENTO");
        etq.idCarcacaPesagem = r.carcass;
        etq.dataAbate = r.date;
        etq.idLayoutImpressao = 500;
        etq.portaImpressora = printer.destination();
        etq.banda = r.band;
        // Taken before the call, so the latency includes the time CriarEtq itself takes. asked[i]
        // belongs to plan[i], and the checks below rely on that pairing.
        asked.push_back(Clock::now());
        TGeraEtiquetaTesteira::CriarEtq(etq, false, factory);
    }
    // Two waits in this order: up to 10 minutes for the label runs to end, then up to 10 seconds
    // for the printer to have received as many jobs as were planned.
    const bool ended = TGeraEtiquetaTesteira::AguardaTermino(600000);
    const bool arrived = printer.waitForJobs(plan.size(), 10000);
    const Clock::time_point end = Clock::now();

    const auto jobs = printer.jobs();
    const auto arrivals = printer.arrivals();
    int failures = 0;
    // A wrong total counts as one failure, and the labels that did arrive are still checked one by
    // one below.
    if (!ended || !arrived || jobs.size() != plan.size()) {
        std::printf("FAIL: %zu labels arrived of %zu requested\n", jobs.size(), plan.size());
        ++failures;
    }
    std::vector<double> latencies;
    for (size_t i = 0; i < std::min(jobs.size(), plan.size()); ++i) {
        const QByteArray &job = jobs[i];
        const QByteArray band = plan[i].band == 1 ? "BANDA A" : "BANDA B";
        // Whole means one ZPL format from ^XA to ^XZ and the line end. The count catches two
        // labels run together in one job, which would still start and end correctly.
        const bool whole = job.startsWith("^XA") && job.endsWith("^XZ\r\n") && job.count("^XA") == 1;
        // Comparing by position is what checks the order: if two labels change places, both fail.
        // The band test is needed because the two halves of a carcass have the same code.
        if (!whole || !job.contains(plan[i].code) || !job.contains(band)) {
            // Every failure is counted but only the first few are printed: five lines, or four if
            // the total was already wrong.
            if (failures++ < 5)
                std::printf("FAIL: label %zu is not the one requested, or not whole\n", i + 1);
            continue;
        }
        // Reached only by labels that passed, so failed ones are left out of the latency figures
        // and latencies.size() is the number of good labels.
        latencies.push_back(std::chrono::duration<double, std::milli>(arrivals[i] - asked[i]).count());
    }
    {
        std::lock_guard lock(messagesMutex);
        for (const QString &m : messages)
            std::printf("message: %s\n", qPrintable(m));
        failures += int(messages.size());
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    const double maximum = latencies.empty() ? 0 : latencies.back();
    std::printf("labels: %zu requested, %zu arrived once, in order and whole\n", plan.size(), latencies.size());
    std::printf("request to last byte at the printer: median %.1f ms, maximum %.1f ms\n", median, maximum);
    // The first figure runs from the first request to the start of the last one, so it is 0 for a
    // single request.
    std::printf("requests made in %.1f ms; all labels printed in %.1f ms (%.1f labels/s)\n",
                std::chrono::duration<double, std::milli>(asked.back() - asked.front()).count(),
                std::chrono::duration<double, std::milli>(end - start).count(),
                1000.0 * double(latencies.size()) / std::chrono::duration<double, std::milli>(end - start).count());
    // A sum over all connections, shared out per label. Openings that overlap are each counted in
    // full, so this is not a part of the elapsed time above.
    std::printf("opening the runs' database connections: %.1f ms per label\n", double(connectingUs) / 1000.0 / double(plan.size()));
    return failures == 0 ? 0 : 1;
}
