// On a busy day the statements the station sends for one half (the code's lookup, badge and
// traceability label, and the reads of the registration and after it) find their rows through
// indexes: the server's plan of each, with the parameters the station bound, scans none of the
// large tables; nor does the plan the server keeps for the statement once it has run a few
// times as the connection's prepared statement (the generic plan, made without the values).

#include "StationFixture.h"

#include "station/PesagemDIFDados.h"

#include "platform/db/Param.h"
#include "platform/db/Query.h"
#include "platform/db/StatementText.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using BusyDay = StationFixture;

// The server's plan of the statement the query last ran, with the values it was bound to.
QString plano(const karvo::db::Query &q)
{
    karvo::db::Query explain(nullptr);
    explain.setDatabaseName(QStringLiteral("Data_Base"));
    explain.setSql(QStringLiteral("EXPLAIN ") + q.statementText());
    for (const karvo::db::Param &p : q.params())
        explain.paramByName(p.name()) = p;
    explain.open();
    QStringList linhas;
    for (explain.first(); !explain.eof(); explain.next())
        linhas << explain.field(0).asString();
    return linhas.join(QLatin1Char('\n'));
}

// A value as an SQL literal, for EXECUTE.
QString literal(const karvo::db::Param &p)
{
    const QVariant &v = p.value();
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (p.type()) {
    case karvo::db::DataType::Float:
    case karvo::db::DataType::Integer:
        return QString::number(v.toDouble(), 'g', 17);
    case karvo::db::DataType::Date:
        return QLatin1Char('\'') + v.toDate().toString(Qt::ISODate) + QLatin1Char('\'');
    case karvo::db::DataType::DateTime:
        return QLatin1Char('\'') + v.toDateTime().toString(Qt::ISODate) + QLatin1Char('\'');
    default:
        return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
}

Oid oidOf(karvo::db::DataType type)
{
    switch (type) {
    case karvo::db::DataType::Float: return 1700;    // numeric
    case karvo::db::DataType::Integer: return 20;    // bigint
    case karvo::db::DataType::Date: return 1082;
    case karvo::db::DataType::DateTime: return 1114; // timestamp
    case karvo::db::DataType::Boolean: return 16;
    default: return 0;                               // as the statement gives it
    }
}

// The plan the server keeps for the query's statement prepared with its parameters' types, as
// the station's connection prepares it, made without the values (as after its fifth run).
QString planoGenerico(const karvo::test::TestDatabase &tdb, const karvo::db::Query &q)
{
    const karvo::db::ParsedStatement parsed = karvo::db::parseStatement(q.statementText());
    std::vector<Oid> tipos;
    QStringList valores;
    for (const QString &nome : parsed.names) {
        const auto p = std::find_if(q.params().begin(), q.params().end(),
                                    [&](const karvo::db::Param &x) { return x.name().compare(nome, Qt::CaseInsensitive) == 0; });
        tipos.push_back(p == q.params().end() ? 0 : oidOf(p->type()));
        valores << (p == q.params().end() ? QStringLiteral("NULL") : literal(*p));
    }
    PGconn *c = PQconnectdb(tdb.adminConninfo().toUtf8().constData());
    QStringList linhas;
    PQclear(PQexec(c, "SET plan_cache_mode = force_generic_plan"));
    PGresult *r = PQprepare(c, "sonda", parsed.text.toUtf8().constData(), int(tipos.size()), tipos.data());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    PQclear(r);
    r = PQexec(c, (QStringLiteral("EXPLAIN EXECUTE sonda(") + valores.join(QStringLiteral(", ")) + QLatin1Char(')'))
                      .toUtf8()
                      .constData());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    for (int i = 0; i < PQntuples(r); ++i)
        linhas << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    PQfinish(c);
    return linhas.join(QLatin1Char('\n'));
}

TEST_F(BusyDay, TheStationsStatementsForOneHalfUseIndexes)
{
    // 10,000 more animals weighed today, with their weighing rows, DIF rows and occurrences.
    tdb->exec(QStringLiteral(
        "insert into karvo_pec.carcaca_pesagem"
        " (id_carcaca_pesagem, id_lote_abate, id_especie_gado, peso1, peso2, nome_terminal)"
        " select 300000 + s, 806, 1, 120, 121, 'DIF-' || (s % 7) from generate_series(1, 10000) s;"
        "insert into karvo_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate,"
        " sequencia_abate, id_especie, cracha, data_abate, id_carcaca_pesagem, classificado,"
        " classificado_dif, data_pesagem_banda_a)"
        " select 300000 + s, 1, 806, 1000 + s, 1, 'Z' || lpad((s % 999)::text, 3, '0') || 'X',"
        " current_date, 300000 + s, 1, 1, localtimestamp(0) from generate_series(1, 10000) s;"
        "insert into karvo_pec.registro_abate_dif"
        " (id_registro_abate_dif, id_registro_abate, id_tipificacao, peso_banda1_saida)"
        " select 300000 + s, 300000 + s, 1, 117.5 from generate_series(1, 10000) s;"
        "insert into karvo_pec.registro_abate_ocorrencia"
        " (id_registro_abate_ocorrencia, id_registro_abate, id_ocorrencia_qualidade, banda)"
        " select 300000 + s, 300000 + s, 1 + s % 8, 'A' from generate_series(1, 10000) s;"
        "analyze"));
    abreTela();
    const QRegularExpression varreGrande(QStringLiteral(
        "Seq Scan on (registro_abate|registro_abate_dif|carcaca_pesagem|registro_abate_ocorrencia) "));
    const auto confere = [&](const char *qual, const karvo::db::Query &q) {
        for (const QString &p : {plano(q), planoGenerico(*tdb, q)}) {
            EXPECT_TRUE(p.contains(QStringLiteral(" on "))) << qual << ": no plan\n" << p.toStdString();
            EXPECT_FALSE(p.contains(varreGrande)) << qual << "\n" << p.toStdString();
        }
    };

    le(QStringLiteral("R0000000100241"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    confere("the traceability label's lookup", *tela->dados->Q_RegistroAbate);
    le(QStringLiteral("1241XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    confere("the badge's lookup", *tela->dados->Q_RegistroAbate);
    registra(150.5);
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    confere("the record under its lock", *tela->dados->Q_RegistroAbate);
    confere("the record's DIF row", *tela->dados->Q_RegistroAbateDIF);
    confere("the carcass weighing row", *tela->dados->Q_GravaPesagem);
    confere("the lot's weighed halves", *tela->dados->Q_TotalCarcaca);
    confere("the half's occurrences", *tela->dados->Q_OcorrenciaGrid);
    confere("the weighed carcass's grid rows", *tela->dados->Q_GridCarcaca);
}

} // namespace
