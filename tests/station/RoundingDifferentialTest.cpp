// The program's rounding to the scale step against the database's own statement: both must
// give the same number for every weight, decimals and interval.

#include "station/ArredondaPeso.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include "support/ApplicationSession.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>

// Runs a grid of weights, intervals and decimals through ArredondaPeso and through the statement
// from ArredondaPesoSql, executed on a test database in a station session. Where no statement
// applies, the weight must come back unchanged. Fixed examples at the end pin the results without
// the database.
TEST(ArredondaPeso, EqualsTheDatabaseStatement)
{
    karvo::test::TestDatabase tdb;
    karvo::db::Database db(QStringLiteral("Data_Base"));
    karvo::test::openAsStation(db, tdb);

    std::vector<double> pesos{0, 0.05, 0.15, 0.25, 1.45, 99.95, 100, 100.05, 100.1, 100.15, 100.2, 100.25, 100.26,
                              100.3, 100.35, 100.45, 100.5, 100.75, 100.999, 101.004, 101.005, 250.125, 250.375,
                              -0.25, -100.26, -100.25, -100.75, 1234.5678, 0.0049, 99999.95};
    // Adds 200 weights from 37.0 to 381.469, each brought back to three decimals after the
    // multiplication.
    for (int i = 0; i < 200; ++i)
        pesos.push_back(std::round((37.0 + i * 1.731) * 1000.0) / 1000.0);

    int compared = 0;
    for (int intervalo : {1, 2, 5, 3, 0, 10}) {
        const QString sql = ArredondaPesoSql(intervalo);
        for (int decimais : {0, 1, 2, 3, 4}) {
            for (double peso : pesos) {
                const double programa = ArredondaPeso(decimais, intervalo, peso);
                // Interval 5 has a statement but is compared only for 1 to 3 decimals.
                const bool semConsulta = sql.isEmpty() || (intervalo == 5 && (decimais < 1 || decimais > 3));
                if (semConsulta) {
                    EXPECT_EQ(programa, peso) << "interval " << intervalo << " decimals " << decimais;
                    continue;
                }
                karvo::db::Query q(&db, sql);
                q.paramByName(QStringLiteral("peso")).setAsFloat(peso);
                q.paramByName(QStringLiteral("decimais")).setAsInteger(decimais);
                // The step in weight units: interval 2 with 1 decimal gives 0.2.
                q.paramByName(QStringLiteral("fator_intervalo")).setAsFloat(intervalo / std::pow(10.0, decimais));
                q.open();
                // Exact equality, so even a last-bit difference fails.
                EXPECT_EQ(programa, q.fieldByName(QStringLiteral("peso")).asFloat())
                    << "weight " << peso << " interval " << intervalo << " decimals " << decimais;
                ++compared;
            }
        }
    }
    // Guards against skipped comparisons: 230 weights give 1150 per full interval and 690 for
    // interval 5, so two full intervals are needed.
    EXPECT_GT(compared, 2000);
    // The documented examples.
    EXPECT_DOUBLE_EQ(ArredondaPeso(1, 2, 100.26), 100.4);
    // Not the nearest multiple of 0.5, which would be 100.5.
    EXPECT_DOUBLE_EQ(ArredondaPeso(1, 5, 100.26), 100.0);
    EXPECT_DOUBLE_EQ(ArredondaPeso(1, 1, 100.26), 100.3);
    EXPECT_DOUBLE_EQ(ArredondaPeso(0, 5, 100.26), 100.26);
}
