// Wall time of one search of the lookup dialogs over a large result (generated rows, nothing
// stored), as a dialog runs it: the statement wrapped with its markers, the condition built from
// column, operator and text, the query opened (all rows read), every row's field read once as a
// grid shows it.
//   1. no condition (an empty search: every row);
//   2. "Contendo" on a text column (the server matches);
//   3. "Contendo" on a number column (the rows matched on the text the grid shows);
//   4. "Contendo" on a time stamp column (likewise).
// Usage: bench_search ["<libpq connection string>"] [rows] [repetitions]
// (default: $KARVO_BENCH_CONNINFO, 200000 rows, 9 repetitions). Prints the rows found and the
// median, minimum and maximum of each case.

#include "forms/PesquisaSql.h"
#include "forms/PreparaPesquisa.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using karvo::forms::OpcaoCaixa;

struct Case
{
    const char *name;
    const char *column;
    karvo::db::DataType type;
    const char *op;
    const char *text;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString conninfo =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("KARVO_BENCH_CONNINFO");
    const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200000;
    const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
    if (conninfo.isEmpty()) {
        std::fprintf(stderr, "usage: bench_search \"<libpq connection string>\" [rows] [repetitions]\n");
        return 2;
    }
    karvo::db::Database db(QStringLiteral("Data_Base"));
    db.open(conninfo);
    const QString sql =
        QStringLiteral(
            "SELECT g AS codigo, 'Corte ' || g AS nome, round((g % 10000) / 100.0 + 0.9, 2) AS preco,"
            " TIMESTAMP '2026-12-01 00:00:00' + g * INTERVAL '1 minute' AS cadastro"
            " FROM generate_series(1, %1) g")
            .arg(rows);
    const Case cases[] = {
        {"empty search", "nome", karvo::db::DataType::String, "Contendo", ""},
        {"text column, server match", "nome", karvo::db::DataType::String, "Contendo", "123"},
        {"number column, grid text", "preco", karvo::db::DataType::Float, "Contendo", "45,9"},
        {"time stamp column, grid text", "cadastro", karvo::db::DataType::DateTime, "Contendo", "08:30"},
    };
    karvo::db::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    karvo::db::QueryModel model(&query);
    std::printf("bench_search: %d rows, %d repetitions (ms)\n", rows, repetitions);
    for (const Case &c : cases) {
        std::vector<double> ms;
        int found = 0;
        for (int i = 0; i < repetitions; ++i) {
            QElapsedTimer t;
            t.start();
            const karvo::forms::Comparacao comparacao =
                karvo::forms::montaComparacao(QLatin1String(c.column), c.type, OpcaoCaixa::Maiusculas,
                                              QLatin1String(c.op), QLatin1String(c.text));
            query.setSql(
                karvo::forms::comCondicao(karvo::forms::consultaEnvolvida(QStringLiteral("SELECT * FROM ("),
                                                                          sql, QStringLiteral(") T")),
                                          {QStringLiteral("WHERE ") + comparacao.expressao}));
            karvo::forms::preparaPesquisa(query, model, comparacao);
            query.open();
            found = query.recordCount();
            const int column = query.fieldIndex(QLatin1String(c.column));
            qsizetype shown = 0;
            for (int r = 0; r < found; ++r)
                shown += model.data(model.index(r, column)).toString().size();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            query.close();
            if (shown < 0)
                return 1;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("  %-30s found %7d   median %8.1f   min %8.1f   max %8.1f\n", c.name, found,
                    ms[ms.size() / 2], ms.front(), ms.back());
    }
    return 0;
}
