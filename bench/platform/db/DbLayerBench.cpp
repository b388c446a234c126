// Data-access layer against raw libpq on the same cluster, in one run:
//   1. a one-row select round trip (statement with one bound parameter), also against raw libpq
//      running a statement it prepared;
//   2. opening a 10,000-row query and reading every field;
//   3. the same without the date-time column, whose local-time values Qt builds with a C library
//      time-zone conversion each (the floor of that column's cost in the layer).
// Usage: bench_db_layer "<libpq connection string>" [repetitions]
// Prints the median of each case for both and the ratio layer/raw. For the 10,000 rows raw libpq
// runs twice: copying the texts, the date-time's included, into std::string (the first baseline),
// and reading each value into the type the layer gives (QString, a local QDateTime), so that the
// second ratio is the layer's own per-field cost without the cost of Qt's types. The open alone
// and the reading of an answer already taken in are then timed apart.

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <libpq-fe.h>
#include <sys/resource.h>

namespace {

// Takes a copy, so sorting leaves the caller's samples in run order. The vector must not be empty;
// for an even count the upper middle value is returned.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double micros(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1000.0;
}

// Runs the two alternately so that drift of a shared machine hits both alike; medians.
std::pair<double, double> compare(int repetitions, const std::function<void()> &raw, const std::function<void()> &layer)
{
    // a holds the raw times and b the layer's. Each round runs raw first and then the layer, and
    // the key sequence of the first case depends on that.
    std::vector<double> a, b;
    for (int i = 0; i < repetitions; ++i) {
        a.push_back(micros(raw));
        b.push_back(micros(layer));
    }
    return {median(a), median(b)};
}

std::vector<double> compareAll(int repetitions, const std::vector<std::function<void()>> &runs)
{
    std::vector<std::vector<double>> times(runs.size());
    for (int i = 0; i < repetitions; ++i)
        for (size_t k = 0; k < runs.size(); ++k)
            times[k].push_back(micros(runs[k]));
    std::vector<double> medians;
    for (const auto &t : times)
        medians.push_back(median(t));
    return medians;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

int digits(const char *s, int n)
{
    int v = 0;
    std::from_chars(s, s + n, v);
    return v;
}

// For setup and cleanup statements: an error ends the whole program, so callers need no check.
// Results with rows are accepted too, and are discarded.
void exec(PGconn *c, const char *sql)
{
    PGresult *r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
        std::exit(1);
    }
    PQclear(r);
}

// Used by both sides, so the server does the same work for each. The raw loop reads columns by
// position, so a change of order here must be carried over to its index lists.
const char *kRowSql = "select id_registro_abate, sequencia_abate, cracha, data_abate, peso1, peso2, descricao"
                      " from bench_rows order by id_registro_abate";

} // namespace

int main(int argc, char **argv)
{
    // As karvo-host does: local-time conversions without a system call each.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    const QByteArray conninfo = argc > 1 ? QByteArray(argv[1]) : qgetenv("KARVO_BENCH_CONNINFO");
    if (conninfo.isEmpty()) {
        std::fprintf(stderr, "usage: %s CONNINFO [repetitions] (or set KARVO_BENCH_CONNINFO)\n", argv[0]);
        return 2;
    }
    const int reps = argc > 2 ? std::atoi(argv[2]) : 200;
    PGconn *raw = PQconnectdb(conninfo.constData());
    if (PQstatus(raw) != CONNECTION_OK) {
        std::fprintf(stderr, "%s\n", PQerrorMessage(raw));
        return 1;
    }
    exec(raw, "drop table if exists bench_rows");
    exec(raw, "create table bench_rows (id_registro_abate numeric primary key, sequencia_abate numeric, cracha varchar(20),"
              " data_abate timestamp(0), peso1 numeric(12,3), peso2 numeric(12,3), descricao varchar(60))");
    exec(raw, "insert into bench_rows select g, g % 500, lpad(g::text, 4, '0') || 'A', timestamp '2026-12-15 06:00'"
              " + g * interval '2 second', 100 + (g % 97) / 4.0, 95 + (g % 89) / 4.0, 'Carcaça ' || g from generate_series(1, 10000) g");
    exec(raw, "analyze bench_rows");

    karvo::db::Database db(QStringLiteral("Data_Base"));
    db.open(QString::fromUtf8(conninfo));

    // 1. One-row round trip.
    int key = 0;
    karvo::db::Query one(&db, QStringLiteral("select cracha, peso1 from bench_rows where id_registro_abate = :id"));
    const auto layerOneRun = [&] {
        one.paramByName(QStringLiteral("id")).setAsFloat(1 + (key++ % 10000));
        one.open();
        volatile double w = one.fieldByName(QStringLiteral("peso1")).asFloat();
        (void)w;
    };
    const Oid oneTypes[1] = {1700};
    const auto [rawOne, layerOne] = compare(reps * 5, [&] {
        const std::string k = std::to_string(1 + (key++ % 10000));
        const char *values[1] = {k.c_str()};
        PGresult *r = PQexecParams(raw, "select cracha, peso1 from bench_rows where id_registro_abate = $1", 1, oneTypes,
                                   values, nullptr, nullptr, 0);
        volatile double w = std::strtod(PQgetvalue(r, 0, 1), nullptr);
        (void)w;
        PQclear(r);
    }, layerOneRun);
    // The same against raw libpq running a statement it prepared once, as the layer does: what
    // separates the two is the layer's own cost per execution.
    PQclear(PQprepare(raw, "bench_one", "select cracha, peso1 from bench_rows where id_registro_abate = $1", 1, oneTypes));
    const auto [rawPreparedOne, layerOneAgain] = compare(reps * 5, [&] {
        const std::string k = std::to_string(1 + (key++ % 10000));
        const char *values[1] = {k.c_str()};
        PGresult *r = PQexecPrepared(raw, "bench_one", 1, values, nullptr, nullptr, 0);
        volatile double w = std::strtod(PQgetvalue(r, 0, 1), nullptr);
        (void)w;
        PQclear(r);
    }, layerOneRun);

    // 2. 10,000 rows, every field read in its type; 3. the same but the date-time.
    karvo::db::Query many(&db, QString::fromUtf8(kRowSql));
    auto rawRows = [&](bool withDate) {
        PGresult *r = PQexecParams(raw, kRowSql, 0, nullptr, nullptr, nullptr, nullptr, 0);
        const int rows = PQntuples(r);
        double sum = 0;
        size_t chars = 0;
        for (int i = 0; i < rows; ++i) {
            double d = 0;
            for (int c : {0, 1, 4, 5}) {
                const char *s = PQgetvalue(r, i, c);
                std::from_chars(s, s + PQgetlength(r, i, c), d);
                sum += d;
            }
            for (int c : {2, 3, 6})
                if (c != 3 || withDate)
                    chars += std::string(PQgetvalue(r, i, c), size_t(PQgetlength(r, i, c))).size();
        }
        volatile double keep = sum + double(chars);
        (void)keep;
        PQclear(r);
    };
    auto layerRead = [&](bool withDate) {
        double sum = 0;
        qsizetype chars = 0;
        const auto id = many.fieldByName(QStringLiteral("id_registro_abate"));
        const auto seq = many.fieldByName(QStringLiteral("sequencia_abate"));
        const auto badge = many.fieldByName(QStringLiteral("cracha"));
        const auto day = many.fieldByName(QStringLiteral("data_abate"));
        const auto p1 = many.fieldByName(QStringLiteral("peso1"));
        const auto p2 = many.fieldByName(QStringLiteral("peso2"));
        const auto text = many.fieldByName(QStringLiteral("descricao"));
        for (many.first(); !many.eof(); many.next()) {
            sum += id.asFloat() + seq.asFloat() + p1.asFloat() + p2.asFloat();
            chars += badge.asString().size() + text.asString().size();
            if (withDate)
                sum += day.asDateTime().time().second();
        }
        volatile double keep = sum + double(chars);
        (void)keep;
    };
    auto layerRows = [&](bool withDate) {
        many.open();
        layerRead(withDate);
    };
    // Raw libpq reading each value into the layer's types: what a program of ours on libpq
    // itself would have to do with the values.
    auto rawTypedRead = [&](PGresult *r, bool withDate) {
        const int rows = PQntuples(r);
        double sum = 0;
        qsizetype chars = 0;
        for (int i = 0; i < rows; ++i) {
            double d = 0;
            for (int c : {0, 1, 4, 5}) {
                const char *s = PQgetvalue(r, i, c);
                std::from_chars(s, s + PQgetlength(r, i, c), d);
                sum += d;
            }
            for (int c : {2, 6})
                chars += QString::fromUtf8(PQgetvalue(r, i, c), PQgetlength(r, i, c)).size();
            if (withDate) {
                const char *s = PQgetvalue(r, i, 3); // YYYY-MM-DD HH:MM:SS
                const QDateTime at(QDate(digits(s, 4), digits(s + 5, 2), digits(s + 8, 2)),
                                   QTime(digits(s + 11, 2), digits(s + 14, 2), digits(s + 17, 2)));
                sum += at.time().second();
            }
        }
        volatile double keep = sum + double(chars);
        (void)keep;
    };
    auto rawTypedRows = [&](bool withDate) {
        PGresult *r = PQexecParams(raw, kRowSql, 0, nullptr, nullptr, nullptr, nullptr, 0);
        rawTypedRead(r, withDate);
        PQclear(r);
    };
    const int manyReps = reps / 10 + 1;
    const auto many3 = compareAll(manyReps, {[&] { rawRows(true); }, [&] { rawTypedRows(true); }, [&] { layerRows(true); }});
    const auto noDate3 =
        compareAll(manyReps, {[&] { rawRows(false); }, [&] { rawTypedRows(false); }, [&] { layerRows(false); }});
    // The two halves of the 10,000-row cases apart: the open (the request, the answer taken in,
    // the result released) and the reading of every field of an answer already taken in.
    const auto opens = compareAll(manyReps, {[&] { PQclear(PQexecParams(raw, kRowSql, 0, nullptr, nullptr, nullptr, nullptr, 0)); },
                                             [&] { many.open(); }});
    // The same opens with each side's repetitions one after another: alternating, each side
    // takes its answer into memory and caches the other's answer has just used.
    // The page faults counted over them show memory given back to the system and taken again.
    long faults = minorFaults();
    const auto rawOpens = compareAll(manyReps, {[&] { PQclear(PQexecParams(raw, kRowSql, 0, nullptr, nullptr, nullptr, nullptr, 0)); }});
    const double rawFaults = double(minorFaults() - faults) / manyReps;
    faults = minorFaults();
    const auto layerOpens = compareAll(manyReps, {[&] { many.open(); }});
    const double layerFaults = double(minorFaults() - faults) / manyReps;
    PGresult *kept = PQexecParams(raw, kRowSql, 0, nullptr, nullptr, nullptr, nullptr, 0);
    many.open();
    const auto reads = compareAll(manyReps, {[&] { rawTypedRead(kept, true); }, [&] { layerRead(true); }});
    const auto readsNoDate = compareAll(manyReps, {[&] { rawTypedRead(kept, false); }, [&] { layerRead(false); }});
    PQclear(kept);

    std::printf("one-row select round trip: raw libpq %.1f us, layer %.1f us, ratio %.2f\n", rawOne, layerOne,
                layerOne / rawOne);
    std::printf("  the same, raw libpq with a statement prepared once: raw libpq %.1f us, layer %.1f us, ratio %.2f\n",
                rawPreparedOne, layerOneAgain, layerOneAgain / rawPreparedOne);
    const auto printMany = [](const char *what, const std::vector<double> &m) {
        std::printf("%s raw libpq copying texts %.1f us, raw libpq into the layer's types %.1f us, layer %.1f us,"
                    " ratio to the text copies %.2f, ratio to the layer's types %.2f\n",
                    what, m[0], m[1], m[2], m[2] / m[0], m[2] / m[1]);
    };
    printMany("10,000 rows, every field:", many3);
    printMany("  the same but the date-time:", noDate3);
    const auto printPair = [](const char *what, const std::vector<double> &m) {
        std::printf("%s raw libpq %.1f us, layer %.1f us, ratio %.2f\n", what, m[0], m[1], m[1] / m[0]);
    };
    printPair("  the open alone (request, answer, release):", opens);
    printPair("  the same, each side's opens one after another:", {rawOpens[0], layerOpens[0]});
    std::printf("    page faults an open: raw libpq %.0f, layer %.0f\n", rawFaults, layerFaults);
    printPair("  reading every field of an open answer, into the layer's types:", reads);
    printPair("  the same but the date-time:", readsNoDate);
    std::printf("round trips counted by the layer: %llu\n", static_cast<unsigned long long>(db.roundTrips()));
    exec(raw, "drop table bench_rows");
    PQfinish(raw);
    return 0;
}
