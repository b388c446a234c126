// Wall time of the station panel's reads on a busy day, as the panel's worker runs them on a
// connection of its own: a day of `halves` more halves weighed at the demo's workstation
// (DEMO-DIF), every tenth with a registration that still owes its classification (failed, with
// three calls in the call log) and its label (sent and not confirmed, with its bytes), all
// written inside one transaction that is rolled back at the end (the database is left as it was).
//   1. the day's halves that still owe something (the list);
//   2. the day's totals per lot, destination and reason;
//   3. one half found by its badge, with its history.
// Usage: bench_panel_reads ["<libpq connection string>"] [halves] [repetitions]
// (default: $KARVO_BENCH_CONNINFO, 10000 halves, 9 repetitions). Prints the rows read and the
// median, minimum and maximum of each read.

#include "panel/DayTotals.h"
#include "panel/HalfHistory.h"
#include "panel/PanelFormats.h"
#include "panel/PendingHalves.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using karvo::db::Database;

void day(Database &db, int halves)
{
    const QVariantMap n{{QStringLiteral("n"), halves}};
    db.execute(QStringLiteral(
                   "INSERT INTO karvo_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, id_especie_gado, peso1, peso2,"
                   " nome_terminal, id_tipificacao_gado, impresso)"
                   " SELECT 7000000 + s, 801 + s % 6, 1, 120 + s % 40, 0, 'DEMO-DIF', 1 + s % 4, 0 FROM generate_series(1, :n) s"),
               n);
    db.execute(QStringLiteral(
                   "INSERT INTO karvo_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, sequencia_abate, id_especie,"
                   " cracha, data_abate, id_carcaca_pesagem, classificado, classificado_dif, data_pesagem_banda_a, nome_terminal_banda_a)"
                   " SELECT 7000000 + s, 1, 801 + s % 6, 1000 + s, 1, lpad((s % 9000 + 1000)::text, 4, '0') || 'X',"
                   " current_date, 7000000 + s, 1, 1, localtimestamp(0), 'DEMO-DIF' FROM generate_series(1, :n) s"),
               n);
    db.execute(QStringLiteral("INSERT INTO karvo_pec.registro_abate_dif (id_registro_abate_dif, id_registro_abate, id_tipificacao,"
                              " id_motivo_entrada_dif, peso_banda1_saida)"
                              " SELECT 7000000 + s, 7000000 + s, 1, 1 + s % 6, 117.5 FROM generate_series(1, :n) s"),
               n);
    db.execute(QStringLiteral(
                   "WITH r AS (INSERT INTO karvo_pec.pesagem_dif_registro (id_registro_abate, id_lote_abate, id_carcaca_pesagem, banda,"
                   " peso, data_abate, codigo_empresa, nome_terminal, leitura_balanca)"
                   " SELECT 7000000 + s, 801 + s % 6, 7000000 + s, 'A', 120, current_date, 1, 'DEMO-DIF', '\\x0253303030313230300d0a'::bytea"
                   " FROM generate_series(1, :n) s WHERE s % 10 = 0 RETURNING id_pesagem_dif_registro),"
                   " e AS (INSERT INTO karvo_pec.pesagem_dif_entrega (id_pesagem_dif_registro, ordem, tipo, banda_servico, nome_terminal,"
                   " situacao, tentativas, rodadas, proxima_tentativa, motivo, id_layout, porta_impressora)"
                   " SELECT r.id_pesagem_dif_registro, d.ordem, d.tipo, d.banda, 'DEMO-DIF', d.situacao, 3, 1,"
                   " localtimestamp(0) + interval '5 minutes', 'Erro 500', 500, '127.0.0.1:9100' FROM r,"
                   " (VALUES (1, 'CLASSIFICACAO', 1, 'PENDENTE'), (4, 'ETIQUETA', NULL, 'NAO_CONFIRMADA')) d (ordem, tipo, banda, situacao)"
                   " RETURNING id_pesagem_dif_entrega, tipo),"
                   " p AS (INSERT INTO karvo_pec.pesagem_dif_impressao (id_pesagem_dif_entrega, nome_terminal, resultado, conteudo)"
                   " SELECT id_pesagem_dif_entrega, 'DEMO-DIF', 'NAO_CONFIRMADA', convert_to(repeat('^FDLOTE 2401^FS', 30), 'UTF8')"
                   " FROM e WHERE tipo = 'ETIQUETA')"
                   " INSERT INTO karvo_mat.integracao_log (id_integracao_recurso, identificador, chave, situacao, json_envio, json_retorno,"
                   " id_pesagem_dif_entrega)"
                   " SELECT 2, 'Lote - Banda 1', 2, 'Falha na Execução', repeat('{\"in_id\":1}', 40), '{\"msg\":\"Erro 500\"}',"
                   " e.id_pesagem_dif_entrega FROM e, generate_series(1, 3) WHERE e.tipo = 'CLASSIFICACAO'"),
               n);
    db.execute(QStringLiteral("ANALYZE"));
}

struct Figures
{
    double median, min, max;
};

Figures time(int repetitions, const std::function<void()> &read)
{
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer t;
        t.start();
        read();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString conninfo = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("KARVO_BENCH_CONNINFO");
    const int halves = argc > 2 ? std::max(10, std::atoi(argv[2])) : 10000;
    const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
    if (conninfo.isEmpty()) {
        std::fprintf(stderr, "usage: bench_panel_reads \"<libpq connection string>\" [halves] [repetitions]\n");
        return 2;
    }
    Database db(QStringLiteral("Data_Base"));
    db.open(conninfo);
    db.startTransaction();
    day(db, halves);
    const QDate today = QDate::currentDate();
    const QString ws = QStringLiteral("DEMO-DIF");
    const karvo::panel::PanelFormats formats(1);
    std::printf("bench_panel_reads: %d halves weighed today, %d owing, %d repetitions (ms)\n", halves, halves / 10, repetitions);

    int rows = 0;
    const auto print = [&](const char *name, const Figures &f) {
        std::printf("  %-38s %6d rows  median %8.2f  min %8.2f  max %8.2f\n", name, rows, f.median, f.min, f.max);
    };
    print("day's halves owing something", time(repetitions, [&] {
              rows = int(karvo::panel::pendingHalves(db, ws, today).size());
          }));
    print("day's totals", time(repetitions, [&] {
              const karvo::panel::DayTotals t = karvo::panel::dayTotals(db, ws, today, 1);
              rows = int(t.byLot.size() + t.byDestination.size() + t.byReason.size()) + 1;
          }));
    print("a half by badge, with its history", time(repetitions, [&] {
              rows = 0;
              for (const karvo::panel::FoundHalf &h :
                   karvo::panel::findHalves(db, karvo::panel::SearchKind::Badge, QStringLiteral("1500XXXXXXXXA"), today, 1))
                  rows += int(karvo::panel::halfHistory(db, h, formats).entries.size());
          }));
    db.rollback();
    return 0;
}
