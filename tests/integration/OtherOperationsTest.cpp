// The operations that serve the plant's other screens: barcode request, slaughter schedule,
// correlation, cancellations, and the call log in connection mode.

#include "IntegrationFixture.h"

#include "integration/Integracao.h"

using namespace karvo::integration;

namespace karvo::test {
namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// The parts are cut by position and joined with slashes, without checking that they form a date.
// "2024/03" has no day, so the result is "/03/2024", and an empty input leaves the two slashes.
TEST(FormataDataBR, DayMonthYearFromItsPositions)
{
    EXPECT_EQ(FormataDataBR(s("2024/03/05")), s("05/03/2024"));
    EXPECT_EQ(FormataDataBR(s("2024/03")), s("/03/2024"));
    EXPECT_EQ(FormataDataBR(QString()), s("//"));
}

class Operations : public IntegrationFixture
{};

TEST_F(Operations, BarcodeRequestStoresTheBarcodeAndLogsTheCarcass)
{
    // The lot holds a blank and an ampersand on purpose, to tell the encoded request text apart
    // from the raw text that is stored and logged.
    auto ds = query(s("SELECT DATE '2024-03-05' dt_abate, 12 nr_sequencial, 'L 1&x' nr_lote_abate, 1 nr_lado, "
                      "555 id_carcaca_pesagem"));
    EXPECT_TRUE(client()->SolicitaCodigoBarrasEcotraceMETODO(ds.get()));

    const auto gets = requestsTo(s("/Ecotrace/SolicitaCodigoBarras"));
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(gets[0].method, s("GET"));
    // The lot's blank and "&" are encoded: they cannot add a parameter.
    EXPECT_EQ(gets[0].path, s("/Ecotrace/SolicitaCodigoBarras?in_dt_abate=2024-03-05&in_nr_sequencial=12"
                              "&in_nr_lote_abate=L%201%26x&in_nr_lado=1"));
    // The row joins values from the dataset with those from the service's answer. The day is
    // stored day first, although the request sent it as 2024-03-05. concat_ws skips nulls, so a
    // null column would shorten the text and fail the comparison.
    EXPECT_EQ(tdb.scalar(s("SELECT concat_ws('|', id_carcaca_pesagem, codigo_barra, data_abate, sequencial, "
                           "numero_lote_abate, tipo_selo, peso_vivo, peso_carcaca, peso_pagadoria, numero_lado) "
                           "FROM karvo_pec.carcaca_pesagem_ecotrace")),
              QVariant(s("555|789123400121|05/03/2024|12|L 1&x|RASTREADO|540.00|287.50|280.00|1")));
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1);
    // The log identifies the carcass by the lot as it was given, not by its encoded form.
    EXPECT_EQ(rows[0].identificador, s("Sequência: 12 Banda: 1 Lote: L 1&x"));
    EXPECT_EQ(rows[0].mensagem, s("Código Solicitado com Sucesso"));
    EXPECT_EQ(rows[0].situacao, s("Executada"));
    EXPECT_EQ(rows[0].recurso, 3);
}

TEST_F(Operations, BarcodeAnswerWithoutItsMembersIsAFailedAttempt)
{
    // The msg member is itself JSON text, here with a barcode but no dt_abate. The rule is good
    // for three answers, one for each attempt the client makes.
    sim->script(R"({"path": "SolicitaCodigoBarras", "json": {"msg": "{\"cod_barra\":\"1\"}", "success": true}, "times": 3})");
    auto ds = query(s("SELECT DATE '2024-03-05' dt_abate, 12 nr_sequencial, 'L1' nr_lote_abate, 2 nr_lado, "
                      "555 id_carcaca_pesagem"));
    EXPECT_FALSE(client()->SolicitaCodigoBarrasEcotraceMETODO(ds.get()));
    // An incomplete answer must leave no barcode row behind, even though cod_barra itself was
    // present.
    EXPECT_EQ(tdb.scalar(s("SELECT count(*) FROM karvo_pec.carcaca_pesagem_ecotrace")), QVariant(s("0")));
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 3);
    // The answer had come: it is what the row shows as sent.
    EXPECT_EQ(rows[0].envio, s("{\"msg\":\"{\\\"cod_barra\\\":\\\"1\\\"}\",\"success\":true}"));
    EXPECT_EQ(rows[0].mensagem, s("Membro dt_abate não encontrado no retorno"));
}

TEST_F(Operations, ScheduleIsOneArrayWithInvoicesAndPlainCharacters)
{
    // The second name part holds a backslash followed by the letter u. Code that undoes Unicode
    // escapes by plain search would take it for the start of one, so this name checks that an
    // escaped backslash is passed over as a pair.
    auto ds = query(s("SELECT * FROM (VALUES ('OP-1', 'Jos\xC3\xA9 \"Z\\u\" da Silva'), ('OP-2', 'Ana')) "
                      "v(numero_ordem_producao, nome_produtor) ORDER BY 1"));
    auto nf = query(s("SELECT '3524' chave_acesso, '101' numero_nota_fiscal_produtor, '1' serie"));
    EXPECT_TRUE(client()->EscalaAbateEcotraceMETODO(ds.get(), nf.get()));
    const auto posts = requestsTo(s("/Ecotrace/EscalaAbate"));
    ASSERT_EQ(posts.size(), 1);
    const QString body = QString::fromUtf8(posts[0].body);
    EXPECT_TRUE(body.startsWith(s("[{\"nr_op\":\"OP-1\","))) << body.toStdString();
    // The closing brackets show the nesting: the invoice array ends inside the last record, which
    // in turn ends the outer array.
    EXPECT_TRUE(body.endsWith(s("\"notas_fiscais\":[{\"chave\":\"3524\",\"numero\":\"101\",\"serie\":\"1\"}]}]")));
    // Escapes of plain characters are undone; quote and backslash stay escaped.
    EXPECT_TRUE(body.contains(s("\"prod_nome_razaosocial\":\"Jos\xC3\xA9 \\\"Z\\\\u\\\" da Silva\""))) << body.toStdString();
    // Both schedule rows travel in the one request, which is why a single log row is expected for
    // the call.
    EXPECT_EQ(body.count(s("\"nr_op\"")), 2);
    EXPECT_EQ(logRows().size(), 1);
}

TEST_F(Operations, ScheduleWithoutRecordsLogsAndAnswersFalse)
{
    // The false condition gives an open dataset with its column but no rows, a different case from
    // a null dataset.
    auto ds = query(s("SELECT 'x' numero_ordem_producao WHERE false"));
    EXPECT_FALSE(client()->EscalaAbateEcotraceMETODO(ds.get(), nullptr));
    // The operation gives up before any HTTP call, so the simulator has seen nothing, not even a
    // request for a token.
    EXPECT_TRUE(sim->requests().isEmpty());
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].envio, s("Problema com a geração do JSON em EscalaAbateEcotraceMETODO"));
    EXPECT_EQ(rows[0].mensagem, s("Não foi possível gerar o JSON em EscalaAbateEcotraceMETODO."));
}

TEST_F(Operations, CorrelationRaisesAfterTheThirdFailureAndLogsAMissingResource)
{
    // Three scripted failures use up all attempts of the call. Each is logged, and the last one
    // surfaces as an exception carrying the text of the error member.
    sim->script(R"({"path": "EnviaCorrelacionamentoAbate", "status": 500, "json": {"error": "Lote fechado"}, "times": 3})");
    auto ds = query(s("SELECT DATE '2024-03-05' data_abate, '5501-7' nr_lote_abate, 139 nr_sequencial"));
    auto c = client();
    try {
        c->EnviaCorrelacionamentoAbateEcotraceMETODO(ds.get());
        FAIL() << "no error";
    } catch (const IntegrationError &e) {
        EXPECT_EQ(e.message(), s("Lote fechado"));
    }
    EXPECT_EQ(logRows().size(), 3);

    // The same client has already used this resource. Removing its row now shows that the next
    // call looks it up in the database again.
    tdb.exec(s("DELETE FROM karvo_mat.integracao_recurso WHERE nome_recurso = 'EnviaCorrelacionamentoAbate'"));
    // A missing resource is reported by the result and one log row, whereas a failing service
    // raises an exception.
    EXPECT_FALSE(c->EnviaCorrelacionamentoAbateEcotraceMETODO(ds.get()));
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3].envio, s("Problema com a geração do JSON em EnviaCorrelacionamentoAbateMETODO"));
    EXPECT_EQ(rows[3].mensagem, s("EnviaCorrelacionamentoAbate , Recurso não encontrado/não cadastrado"));
    EXPECT_EQ(rows[3].situacao, s("Falha na Execução")); // "success" is the text "false"
    // With no resource found there is no key to log, so the row carries 0.
    EXPECT_EQ(rows[3].recurso, 0);
}

TEST_F(Operations, CancellationsSendTheirRecordAndTheDeadWeightPostsAnEmptyBody)
{
    // Two rows go in, with carcaca 1 and 2, and the body expected below is a single record with
    // in_nr_banda 2, that of the second row.
    auto ds = query(s(
        "SELECT DATE '2024-03-05' data_abate, 139 sequencia, c carcaca, '5501-7' id_lote_ecotrace FROM (VALUES (1), (2)) v(c) ORDER BY c"));
    auto c = client();
    EXPECT_TRUE(c->CancelaPesoEcotraceMETODO(ds.get()));
    const auto cancel = requestsTo(s("/Ecotrace/CancelaPeso"));
    ASSERT_EQ(cancel.size(), 1);
    EXPECT_EQ(cancel[0].body, QByteArray("{\"in_dt_abate\":\"2024-03-05\",\"in_nr_sequencial\":139,\"in_nr_banda\":2,"
                                         "\"in_nr_lote_abate\":\"5501-7\"}"));

    EXPECT_TRUE(c->CancelaPesoMortoEcotraceMETODO());
    const auto dead = requestsTo(s("/Ecotrace/CancelaPesoMorto"));
    ASSERT_EQ(dead.size(), 1);
    EXPECT_TRUE(dead[0].body.isEmpty());
    EXPECT_EQ(logRows().size(), 1); // the cancellation's row only: no row for the dead weight's success

    // Closes the service port while the control port stays usable, so the next call cannot even
    // get a token.
    sim->setListening(false);
    // The result is true although nothing could be sent; the failure shows in the log rows alone.
    EXPECT_TRUE(c->CancelaPesoMortoEcotraceMETODO());
    const auto rows = logRows();
    // One row from the first cancellation, three for the failed authentication attempts and one
    // for the missing token make five.
    ASSERT_EQ(rows.size(), 5);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(rows[i].envio, s("Não foi possível autenticar o serviço. Verifique as credenciais cadastradas. "));
        EXPECT_EQ(rows[i].mensagem, s("Socket Error - Servidor não Localizado"));
    }
    // Without a token: the client's last answer (the dead weight's) goes with the row.
    EXPECT_EQ(rows[4].envio, s("Problema com a geração do Token"));
    EXPECT_EQ(rows[4].mensagem, s("Registro recebido"));
}

TEST_F(Operations, ConnectionModeLogsEverySituationAsExecuted)
{
    // Both answers say success false. The first explains itself in msg, the second has an error
    // member instead, which leads to the two different log messages checked below.
    sim->script(R"([{"path": "EnviaClassificacaoAbate", "json": {"msg": "Recusado", "success": false}},
                    {"path": "AtualizaPeso", "json": {"error": "x", "success": false}}])");
    auto c = client();
    // Hands the client a connection for its log, after which the log's database name reads as
    // empty.
    c->setSQLConexao(&database);
    EXPECT_EQ(c->DataBaseNameLog(), QString());
    auto ds = query(s("SELECT 1 nr_banda"));
    EXPECT_TRUE(c->EnviaClassificaoAbateEcotraceMETODO(ds.get()));
    auto peso = query(s("SELECT 139 sequencia"));
    EXPECT_TRUE(c->AtualizaPesoEcotraceMETODO(peso.get()));
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].situacao, s("Executada"));
    EXPECT_EQ(rows[0].mensagem, s("Recusado"));
    // The dataset has no lot or sequence column, so these parts of the identifier do not come from
    // it.
    EXPECT_EQ(rows[0].identificador, s("Lote 5501-7 - Sequêncial 139 - Banda 1"));
    // Outside the four operations the connection mode leaves situation and identifier empty,
    // and the message falls back to the whole answer.
    EXPECT_EQ(rows[1].situacao, QString());
    EXPECT_EQ(rows[1].identificador, QString());
    EXPECT_EQ(rows[1].mensagem, s("{\"error\":\"x\",\"success\":false}"));
}

TEST_F(Operations, KeySetAfterTheDatabaseNameLeavesTheCatalogueOnTheNamedApi)
{
    // The client is built by hand here because the order of the setters is what the test is about:
    // the database name first, the API key after it.
    auto c = std::make_unique<TFMXEcoTrace>(QString(), 0);
    c->setCodigoEmpresaAutenticacao(1);
    c->setDataBaseNameLog(s("Data_Base"));
    c->setIdApiIntegracao(2);
    QString answer;
    // The key changed last does not move the catalogue lookup to API 2, and the query ends in an
    // IntegrationError.
    EXPECT_THROW(c->ConsultaSequencialMETODO_IA(QDate(2024, 3, 5), s("0012"), 1, answer), IntegrationError);
}

} // namespace
} // namespace karvo::test
