// Request bodies built from datasets with the mapping lists: the exact text the services receive.

#include "Datasets.h"
#include "IntegrationFixture.h"

#include "integration/UMapeamentoDadosParaJSON.h"

using namespace karvo::integration;

namespace karvo::test {
namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

class Mapping : public IntegrationFixture
{
protected:
    // Replaces the fixture's SetUp without calling it, so the tests of this class must not use
    // anything it prepares. They need no more than query().
    void SetUp() override {} // no simulator needed
};

// Members are written in list order, so a lost, added or moved entry changes the request text. The
// counts and the position of PESO catch that before the body comparisons do.
TEST(MappingLists, SizesAndOrderAsBuiltAtLoad)
{
    EXPECT_EQ(MapeamentoEscalaAbate.Count(), 36);
    EXPECT_EQ(MapeamentoNotaFiscal.Count(), 3);
    EXPECT_EQ(MapeamentoClassificacaoAbate.Count(), 23);
    EXPECT_EQ(MapeamentoPesoResgate.Count(), 5);
    EXPECT_EQ(MapeamentoAtualizaPeso.Count(), 4);
    EXPECT_EQ(MapeamentoCancelaPeso.Count(), 4);
    EXPECT_EQ(MapeamentoCorrelacionamentoAbate.Count(), 8);
    EXPECT_EQ(MapeamentoCodigoBarras.Count(), 4);
    EXPECT_EQ(MapeamentoClassificacaoAbate.IndexOf(s("PESO")), 20);
    EXPECT_EQ(MapeamentoClassificacaoAbate.Entry(20).NomeColunaAPI(), s("in_peso"));
    EXPECT_EQ(MapeamentoClassificacaoAbate.Entry(20).TipoDoCampoJSON(), TJSONTipoCampo::tpNumeric);
}

TEST_F(Mapping, ClassificationRecordByteForByte)
{
    auto q = query(s(kClassificacao));
    EXPECT_EQ(MontaJSONRegistro(q.get(), MapeamentoClassificacaoAbate), s(kClassificacaoJson));
    // Without a dataset the result is an empty text, not an object filled with defaults.
    EXPECT_EQ(MontaJSONRegistro(nullptr, MapeamentoClassificacaoAbate), QString());
}

TEST_F(Mapping, ColumnKindsAndMissingColumns)
{
    // No cod_barra_ind, peso in a float column, a null slaughter day, an integer-typed tpNumeric.
    auto q = query(s("SELECT 287.5::float8 peso, NULL::date data_abate, 287 id_destino_mercado"));
    const QString body = MontaJSONRegistro(q.get(), MapeamentoClassificacaoAbate);
    // A column absent from the dataset still yields its member: an empty string for a text kind, 0
    // for the numeric in_id_acabamento below.
    EXPECT_TRUE(body.contains(s("\"in_cod_barra_ind\":\"\""))) << body.toStdString();
    EXPECT_TRUE(body.contains(s("\"in_peso\":\"287.50\""))) << body.toStdString();
    EXPECT_TRUE(body.contains(s("\"in_dt_abate\":null"))) << body.toStdString();
    // The comma is part of the check: with it, neither a quoted "287.00" nor a longer number can
    // match.
    EXPECT_TRUE(body.contains(s("\"in_id_destino_mercado\":287,"))) << body.toStdString();
    EXPECT_TRUE(body.contains(s("\"in_id_acabamento\":0,"))) << body.toStdString();
    EXPECT_TRUE(body.startsWith(s("{\"in_id_acabamento\":0,\"in_id_conformacao\":0,"))) << body.toStdString();

    // A text that is not a whole number in an integer member is an error, not a silent 0.
    auto bad = query(s("SELECT 'x' nr_banda"));
    // The conversion must raise, so that a wrong value in nr_banda stops the body from being
    // built.
    EXPECT_ANY_THROW(MontaJSONRegistro(bad.get(), MapeamentoClassificacaoAbate));
}

// The column's database type decides the form of a numeric member. int2 and int4 give a bare 287,
// while int8, numeric and float8 give a quoted text with two decimals, even when the value is
// whole.
TEST_F(Mapping, NumericMemberIsAPlainIntegerOnlyFor32BitOrNarrowerColumns)
{
    const struct
    {
        const char *column;
        const char *member;
    } cases[] = {
        {"287::int2", "287"},
        {"287::int4", "287"},
        {"287::int8", "\"287.00\""},
        {"287::numeric", "\"287.00\""},
        {"287.5::float8", "\"287.50\""},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.column);
        // The cast in the SQL text sets the column type, so the same member is built from each
        // type in turn.
        auto q = query(s("SELECT %1 id_destino_mercado").arg(s(tc.column)));
        const QString body = MontaJSONRegistro(q.get(), MapeamentoClassificacaoAbate);
        EXPECT_TRUE(body.contains(s("\"in_id_destino_mercado\":%1,").arg(s(tc.member)))) << body.toStdString();
    }
}

TEST_F(Mapping, ScheduleWithInvoicesAndFixedDefaults)
{
    auto schedule = query(s("SELECT 'OP-1' numero_ordem_producao, DATE '2024-03-05' data_abate, "
                            "'Jos\xC3\xA9 da Silva' nome_produtor, 12 quantidade"));
    auto invoices = query(s("SELECT * FROM (VALUES ('3524', '101', '1'), ('3525', '102', '2')) "
                            "v(chave_acesso, numero_nota_fiscal_produtor, serie) ORDER BY 1"));
    // The invoices are turned into text first, because the schedule record below takes them as a
    // finished JSON array.
    const QString notas = MontaJSONLista(invoices.get(), MapeamentoNotaFiscal);
    EXPECT_EQ(notas, s("[{\"chave\":\"3524\",\"numero\":\"101\",\"serie\":\"1\"},"
                       "{\"chave\":\"3525\",\"numero\":\"102\",\"serie\":\"2\"}]"));
    // Building the list reads the dataset to its end; a caller that needs the invoices again has
    // to reposition or reopen it.
    EXPECT_TRUE(invoices->eof());

    const QString body = MontaJSONRegistro(schedule.get(), MapeamentoEscalaAbate, notas, true);
    EXPECT_TRUE(body.startsWith(s("{\"nr_op\":\"OP-1\",\"dt_abate\":\"2024-03-05\",\"cnpj_emp_destino\":\"\",")));
    // None of the columns behind the empty members is in the dataset: text members fall back to
    // "", the change date to null. The quantity comes out as a bare 12 because its column is an
    // integer.
    for (const char *member : {"\"faz_num_lar_lau\":\"\"", "\"faz_num_licenca_ambiental\":\"\"",
                               "\"faz_num_licenca_operacao\":\"\"", "\"faz_num_sisbov\":\"\"",
                               "\"dt_alteracao_escala\":null", "\"qtde\":12",
                               "\"prod_nome_razaosocial\":\"Jos\\u00E9\\u0020da\\u0020Silva\""})
        EXPECT_TRUE(body.contains(s(member))) << member << " in " << body.toStdString();
    // The invoice array closes the object as its last member and is inserted as it stands.
    // Escaping it again would turn the array into a string.
    EXPECT_TRUE(body.endsWith(s("\"id_monitoramento\":\"\",\"notas_fiscais\":") + notas + s("}")));

    // An object in place of the invoice array is refused with an exception rather than placed in
    // the body.
    EXPECT_ANY_THROW(MontaJSONRegistro(schedule.get(), MapeamentoEscalaAbate, s("{\"a\":1}"), true));
    EXPECT_EQ(MontaJSONLista(nullptr, MapeamentoNotaFiscal), QString());
}

TEST_F(Mapping, DateTimeAndBooleanKinds)
{
    TMapeamentoDadosParaJSON list;
    list.Add(s("quando"), s("quando"), TJSONTipoCampo::tpDateTime);
    list.Add(s("ok"), s("ok"), TJSONTipoCampo::tpBoolean);
    // No column named falta is selected below, so this entry shows the default of a missing
    // boolean, false.
    list.Add(s("falta"), s("falta"), TJSONTipoCampo::tpBoolean);
    // The tpMoney entry has a matching column, yet the expected text has no valor member: this
    // kind is left out of the record.
    list.Add(s("valor"), s("valor"), TJSONTipoCampo::tpMoney);
    // The same column is mapped a second time under another member name and in upper case. It is
    // found all the same, and tpDate keeps just the day of the timestamp.
    list.Add(s("QUANDO"), s("de_novo"), TJSONTipoCampo::tpDate);
    auto q = query(s("SELECT TIMESTAMP '2024-03-05 07:08:09.045' quando, true ok, 10.5 valor"));
    EXPECT_EQ(MontaJSONRegistro(q.get(), list),
              // ":" is not among the characters written plain.
              s("{\"quando\":\"2024-03-05T07\\u003A08\\u003A09.045\",\"ok\":true,\"falta\":false,\"de_novo\":\"2024-03-05\"}"));
}

} // namespace
} // namespace karvo::test
