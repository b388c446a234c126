// The operations the DIF station uses, against the simulator over loopback and the plant
// database: what the service receives, what the call log holds, what the operation answers.

#include "Datasets.h"
#include "IntegrationFixture.h"

#include "integration/Integracao.h"
#include "integration/TraceabilityWorker.h"
#include "platform/io/Clock.h"
#include "platform/net/HttpClient.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <functional>

using namespace karvo::integration;

namespace karvo::test {
namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

const QString kSocketLogin = s("Autenticação falhou: Socket Error - Servidor não Localizado");

// The tests compare this text byte for byte, so member order and the absence of blanks are part of
// the expectation. The account repeats the fixture's email() and password(); change them together.
QString loginBody()
{
    return s("{\"cnpj\":\"12345678000195\",\"email\":\"dif.teste@frigorifico.example\",\"password\":\"Pw-9f3K-segredo\"}");
}

class EcoTrace : public IntegrationFixture
{};

// Follows one record from the login to its log row. The request with the token has to come second,
// because the token is the answer to the first.
TEST_F(EcoTrace, ClassificationSuccessSendsExactBytesAndLogsOneRow)
{
    // A clock frozen at 10:11:12 makes the logged time predictable: datahora_texto must read
    // "05/03/2024  10:11:12", with two blanks between date and time.
    io::FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)));
    io::Clock::install(&clock);
    auto ds = query(s(kClassificacao));
    auto c = client();
    const bool ok = c->EnviaClassificaoAbateEcotraceMETODO(ds.get());
    // Uninstalled ahead of the first ASSERT, which returns from the test at once; the installed
    // pointer would otherwise outlive the local clock and reach later tests.
    io::Clock::install(nullptr);
    EXPECT_TRUE(ok);
    // The operation moves the dataset itself and leaves it past the last record, so a second run
    // on the same dataset needs first().
    EXPECT_TRUE(ds->eof());

    const auto reqs = sim->requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].method, s("POST"));
    EXPECT_EQ(reqs[0].path, s("/Ecotrace/Autenticacao"));
    EXPECT_EQ(reqs[0].body, loginBody().toUtf8());
    EXPECT_EQ(reqs[0].header(s("Content-Type")), s("application/json"));
    EXPECT_EQ(reqs[0].header(s("Cache-Control")), s("no-cache"));
    EXPECT_EQ(reqs[1].method, s("POST"));
    EXPECT_EQ(reqs[1].path, s("/Ecotrace/EnviaClassificacaoAbate"));
    EXPECT_EQ(reqs[1].body, QByteArray(kClassificacaoJson));
    EXPECT_EQ(reqs[1].header(s("Content-type")), s("application/json"));
    EXPECT_EQ(reqs[1].header(s("x-access-token")).size(), 32); // the token of that login
    EXPECT_EQ(c->MSGRetorno(), s("{\"msg\":\"Registro recebido\",\"success\":true}"));

    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1);
    // 2 is the id_integracao_recurso of the classification row in integracao_recurso, the same row
    // other tests change by that id.
    EXPECT_EQ(rows[0].recurso, 2);
    EXPECT_EQ(rows[0].chave, 2);
    EXPECT_EQ(rows[0].situacao, s("Executada"));
    EXPECT_EQ(rows[0].mensagem, s("Registro recebido"));
    EXPECT_EQ(rows[0].envio, s(kClassificacaoJson));
    EXPECT_EQ(rows[0].retorno, c->MSGRetorno());
    // This is the text the fixture's client() passes to setIdentificador, not one built from the
    // dataset, although both describe the same half.
    EXPECT_EQ(rows[0].identificador, s("Lote 5501-7 - Sequêncial 139 - Banda 1"));
    EXPECT_EQ(rows[0].datahoraTexto, s("05/03/2024  10:11:12"));
}

// Retries belong to a record, not to the call. Band 1 uses up the rule's three refusals, band 2
// then meets the simulator's normal answer: 3 + 1 = 4 reports, 4 logins and 4 log rows.
TEST_F(EcoTrace, ClassificationOfTwoRecordsGivesEachItsOwnAttempts)
{
    // The first half is refused three times, the second goes through at once.
    sim->script(R"({"path": "EnviaClassificacaoAbate", "status": 500, "json": {"error": "Banda recusada"}, "times": 3})");
    auto ds = query(s(kClassificacaoDuasBandas));
    // The answer is true here although band 1 failed in its three attempts; the failure shows only
    // in the log rows.
    EXPECT_TRUE(client()->EnviaClassificaoAbateEcotraceMETODO(ds.get()));

    const auto posts = requestsTo(s("/EnviaClassificacaoAbate"));
    ASSERT_EQ(posts.size(), 4);
    // The comma in the searched text closes the number, so a band such as 10 would not pass for 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(posts[i].body.contains("\"in_nr_banda\":1,")) << posts[i].body.constData();
    EXPECT_TRUE(posts[3].body.contains("\"in_nr_banda\":2,")) << posts[3].body.constData();
    EXPECT_EQ(requestsTo(s("/Ecotrace/Autenticacao")).size(), 4); // a login per attempt

    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 4);
    // A refused attempt is logged with a rebuilt {"msg":...,"success":false}, not with the
    // service's own {"error":...}, while envio keeps the exact body that was sent.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].situacao, s("Falha na Execução"));
        EXPECT_EQ(rows[i].mensagem, s("Banda recusada"));
        EXPECT_EQ(rows[i].retorno, s("{\"msg\":\"Banda recusada\",\"success\":false}"));
        EXPECT_EQ(rows[i].envio.toUtf8(), posts[0].body);
    }
    EXPECT_EQ(rows[3].situacao, s("Executada"));
    EXPECT_EQ(rows[3].envio.toUtf8(), posts[3].body);
}

// The operation must not rewind the dataset: after next() the cursor stands on band 2, and band 1
// must not be sent.
TEST_F(EcoTrace, ClassificationStartsAtTheCurrentRecord)
{
    auto ds = query(s(kClassificacaoDuasBandas));
    ds->next();
    EXPECT_TRUE(client()->EnviaClassificaoAbateEcotraceMETODO(ds.get()));
    const auto posts = requestsTo(s("/EnviaClassificacaoAbate"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts[0].body.contains("\"in_nr_banda\":2,"));
}

// The common outcomes of the two reports the station sends after a registration.
struct Operation
{
    // Goes into the generated test name, so it may hold only letters, digits and underscores and
    // has to differ between operations.
    const char *name;
    const char *dataset;
    const char *path;
    // The resource id expected in the recurso column of the log rows.
    int resource;
    std::function<bool(TFMXEcoTrace &, db::Query *)> call;
    // Expected as the body of every attempt, since a retry repeats the same record unchanged.
    const char *firstBody;
};

struct Outcome
{
    const char *name;
    const char *rule;  // simulator rule for the operation's path; nullptr: the server is down
    bool answer;
    int rows;          // call-log rows
    int attempts;      // requests the operation's path received
    const char *situacao;
    const char *mensagem;
    bool retornoIsFailureJson; // json_retorno holds {"msg":<mensagem>,"success":false}
    ResultadoEnvio::Desfecho desfecho; // what the station records of the delivery
};

using Desfecho = ResultadoEnvio::Desfecho;

// Combined with the ten outcomes this gives twenty tests, so a new operation has to meet the whole
// outcome table. The weight query has two rows and expects a single body: 287.5 from the first row
// becomes the text "287.50", and 281.25 is not sent.
const Operation kOperations[] = {
    {"Classification", kClassificacao, "/Ecotrace/EnviaClassificacaoAbate", 2,
     [](TFMXEcoTrace &c, db::Query *q) { return c.EnviaClassificaoAbateEcotraceMETODO(q); }, kClassificacaoJson},
    {"RescueWeight", kPesoResgate, "/Ecotrace/AtualizaPesoResgate", 4,
     [](TFMXEcoTrace &c, db::Query *q) { return c.AtualizaPesoResgateEcotraceMETODO(q); },
     // Only the current (first) row of the two-row query: band 1.
     "{\"in_dt_abate\":\"2024-03-05\",\"in_nr_sequencial\":139,\"in_nr_banda\":1,\"in_peso\":\"287.50\","
     "\"in_nr_lote_abate\":\"5501-7\"}"},
};

const Outcome kOutcomes[] = {
    {"Success", R"({"status": 200, "json": {"msg": "Gravado", "success": true}})", true, 1, 1, "Executada",
     "Gravado", false, Desfecho::Entregue},
    {"RefusedWithError", R"({"status": 422, "json": {"error": "Carcaça já classificada"}, "times": 3})", false, 3,
     3, "Falha na Execução", "Carcaça já classificada", true, Desfecho::Falhou},
    {"RefusedWithMessage", R"({"status": 400, "json": {"message": "Peso inválido", "code": 7}, "times": 3})", false,
     3, 3, "Falha na Execução", "Peso inválido", true, Desfecho::Falhou},
    {"RefusedWithCodeOnly", R"({"status": 400, "json": {"code": 7}, "times": 3})", false, 3, 3,
     "Falha na Execução", "7", true, Desfecho::Falhou},
    {"RefusedNotJson", R"({"status": 503, "body": "Servico em manutencao", "content_type": "text/plain", "times": 3})",
     false, 3, 3, "Falha na Execução", "Servico em manutencao", true, Desfecho::Falhou},
    // The exchange worked: the answer is true, the log keeps the text as the message.
    {"AnswerNotJson", R"({"status": 200, "body": "OK gravado", "content_type": "text/plain"})", true, 1, 1,
     "Falha na Execução", "OK gravado", false, Desfecho::Entregue},
    {"AnswerWithoutSuccess", R"({"status": 200, "json": {"msg": "Gravado"}})", true, 0, 1, "", "", false, Desfecho::Entregue},
    {"EmptyAnswer", R"({"status": 200, "body": ""})", true, 0, 1, "", "", false, Desfecho::Entregue},
    // The server takes the report and closes without a byte of answer: it may have taken it, so
    // it is not sent again, and the log says there was no answer.
    {"ClosedWithoutAnswer", R"({"action": "close", "times": -1})", false, 1, 1, "Sem Resposta",
     "Sem resposta do serviço (Connection Closed Gracefully.): o pedido foi enviado e pode ter sido recebido; "
     "não é enviado de novo",
     true, Desfecho::SemResposta},
    {"ServerDown", nullptr, false, 3, 0, "Falha na Execução",
     "Autenticação falhou: Socket Error - Servidor não Localizado", true, Desfecho::Falhou},
};

// googletest finds this overload through the namespace of the tuple's element types. Without it a
// failing case would be printed as the raw contents of the two structs instead of, say,
// "RescueWeight/ServerDown".
void PrintTo(const std::tuple<Operation, Outcome> &p, std::ostream *os)
{
    *os << std::get<0>(p).name << "/" << std::get<1>(p).name;
}

class StationReport : public IntegrationFixture,
                      public ::testing::WithParamInterface<std::tuple<Operation, Outcome>>
{};

TEST_P(StationReport, AnswerRequestsAndCallLog)
{
    const auto &[op, outcome] = GetParam();
    if (outcome.rule) {
        QByteArray rule(outcome.rule);
        rule.insert(1, QByteArray("\"path\": \"") + op.path + "\", ");
        sim->script(rule);
    } else {
        sim->setListening(false);
    }
    auto ds = query(s(op.dataset));
    auto c = client();
    EXPECT_EQ(op.call(*c, ds.get()), outcome.answer);
    EXPECT_EQ(int(c->ultimoEnvio().desfecho), int(outcome.desfecho));
    EXPECT_EQ(c->ultimoEnvio().tentativas, outcome.attempts ? outcome.attempts : 3);

    if (outcome.rule) {
        const auto sent = requestsTo(s(op.path));
        ASSERT_EQ(sent.size(), outcome.attempts);
        for (const auto &r : sent)
            EXPECT_EQ(r.body, QByteArray(op.firstBody));
        EXPECT_EQ(requestsTo(s("/Ecotrace/Autenticacao")).size(), outcome.rows ? outcome.rows : outcome.attempts);
    }
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), outcome.rows);
    for (const LogRow &row : rows) {
        EXPECT_EQ(row.recurso, op.resource);
        EXPECT_EQ(row.situacao, s(outcome.situacao));
        EXPECT_EQ(row.mensagem, s(outcome.mensagem));
        EXPECT_EQ(row.envio, s(op.firstBody));
        if (outcome.retornoIsFailureJson) {
            EXPECT_EQ(row.retorno, TFMXEcoTrace::JSONFalha(s(outcome.mensagem)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StationReport,
                         ::testing::Combine(::testing::ValuesIn(kOperations), ::testing::ValuesIn(kOutcomes)),
                         [](const auto &p) {
                             // googletest accepts only letters, digits and underscores in these
                             // names and requires them to be unique, as in
                             // "Classification_EmptyAnswer".
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// A request that went out and got no answer within the time-outs (a service that answers late,
// or drips its answer past the deadline) may have been taken: it is sent once, logged as
// unanswered, and the delivery is told there was no answer, not a failure.
TEST_F(EcoTrace, AnOperationWithoutAnAnswerInTimeIsSentOnceAndLoggedAsUnanswered)
{
    const struct
    {
        const char *rule;
        int readMs;
        int totalMs;
        const char *cause;
    } cases[] = {
        {R"({"path": "EnviaClassificacaoAbate", "delay_ms": 1500, "times": -1})", 150, 10000, "Read timed out."},
        // Every byte comes well within the read time-out, the whole answer far past the deadline.
        {R"({"path": "EnviaClassificacaoAbate", "json": {"msg": "Registro recebido com muitos detalhes", "success": true},
            "drip_ms": 100, "times": -1})",
         2000, 800, "Request timed out."},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.cause);
        sim->clearScript();
        clearLog();
        sim->script(tc.rule);
        auto ds = query(s(kClassificacao));
        auto c = client();
        c->setTimeouts(2000, tc.readMs, tc.totalMs);
        EXPECT_FALSE(c->EnviaClassificaoAbateEcotraceMETODO(ds.get()));
        EXPECT_EQ(int(c->ultimoEnvio().desfecho), int(ResultadoEnvio::Desfecho::SemResposta));
        const auto rows = logRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].situacao, TFMXEcoTrace::kSemResposta);
        EXPECT_TRUE(rows[0].mensagem.contains(s(tc.cause))) << rows[0].mensagem.toStdString();
        EXPECT_EQ(requestsTo(s("/Ecotrace/EnviaClassificacaoAbate")).size(), 1);
        sim->clearRequests();
    }
}

// A login that times out has not sent the operation: that attempt fails and the next goes.
TEST_F(EcoTrace, ALoginWithoutAnAnswerIsAFailedAttemptAndTheNextOneSends)
{
    sim->script(R"({"path": "/Ecotrace/Autenticacao", "delay_ms": 1500, "times": 1})");
    auto ds = query(s(kClassificacao));
    auto c = client();
    c->setTimeouts(2000, 300, 10000);
    EXPECT_TRUE(c->EnviaClassificaoAbateEcotraceMETODO(ds.get()));
    EXPECT_EQ(int(c->ultimoEnvio().desfecho), int(ResultadoEnvio::Desfecho::Entregue));
    EXPECT_EQ(c->ultimoEnvio().tentativas, 2);
    EXPECT_EQ(requestsTo(s("/Ecotrace/EnviaClassificacaoAbate")).size(), 1);
}

struct LoginCase
{
    const char *name;
    // A null rule means the simulator stays as it is and the stored password is changed instead.
    const char *rule;
    // The whole mensagem expected in each of the three rows, not just its beginning.
    const char *text;
};

void PrintTo(const LoginCase &c, std::ostream *os) { *os << c.name; }

class TraceabilityLogin : public IntegrationFixture, public ::testing::WithParamInterface<LoginCase>
{};

// A failed login uses up an attempt like a failed report does: three log rows, while the report
// itself is not sent.
TEST_P(TraceabilityLogin, FailureTextIsLoggedPerAttempt)
{
    // Without a rule the database gets a password the simulator was not started with, so the
    // refusal is the simulator's own. Only API row 1 is changed, the one this report logs in with.
    if (GetParam().rule)
        sim->script(QByteArray(GetParam().rule));
    else
        tdb.exec(s("UPDATE karvo_mat.integracao_api SET senha = 'outra-senha' WHERE id_integracao_api = 1"));
    auto ds = query(s(kPesoResgate));
    EXPECT_FALSE(client()->AtualizaPesoResgateEcotraceMETODO(ds.get()));
    EXPECT_EQ(requestsTo(s("/AtualizaPesoResgate")).size(), 0);
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 3);
    for (const LogRow &row : rows) {
        EXPECT_EQ(row.mensagem, s(GetParam().text));
        EXPECT_EQ(row.situacao, s("Falha na Execução"));
    }
}

// Shows which text wins. "error" goes before "message", so the "x" in ErrorMember is not logged.
// Texts taken from either member stand alone, while a body that is not JSON, or an answer without
// a token, is logged behind "Autenticação falhou: ".
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceabilityLogin,
    ::testing::Values(
        LoginCase{"WrongPassword", nullptr, "Usuário ou senha inválidos"},
        LoginCase{"ErrorMember", R"({"path": "/Ecotrace/Autenticacao", "status": 403, "json": {"error": "Usuário bloqueado", "message": "x"}, "times": 3})",
                  "Usuário bloqueado"},
        LoginCase{"MessageMember", R"({"path": "/Ecotrace/Autenticacao", "status": 401, "json": {"message": "Expirado"}, "times": 3})",
                  "Expirado"},
        LoginCase{"NotJson", R"({"path": "/Ecotrace/Autenticacao", "status": 500, "body": "pane geral", "times": 3})",
                  "Autenticação falhou: pane geral"},
        // A service that echoes the password never gets it into the log.
        LoginCase{"EchoesPassword", R"({"path": "/Ecotrace/Autenticacao", "status": 401, "json": {"error": "senha Pw-9f3K-segredo recusada"}, "times": 3})",
                  "senha *** recusada"},
        LoginCase{"AnswerWithoutToken", R"({"path": "/Ecotrace/Autenticacao", "status": 200, "json": {"ok": 1}, "times": 3})",
                  "Autenticação falhou: resposta sem token"}),
    [](const auto &p) { return std::string(p.param.name); });

// A resource absent from the catalogue is a set-up error, not a failed attempt: it comes out as an
// IntegrationError instead of false, with no retry, no login and no log row.
TEST_F(EcoTrace, MissingResourceReachesTheCallerBeforeAnyRequest)
{
    // The three rows go at once because the test calls all three operations; one left in place
    // would let its call go on to the simulator and break the checks for no requests and no log
    // rows.
    tdb.exec(s("DELETE FROM karvo_mat.integracao_recurso WHERE nome_recurso IN ('EnviaClassificacaoAbate', "
               "'AtualizaPesoResgate', 'ConsultaSequencial')"));
    auto ds = query(s(kClassificacao));
    auto c = client();
    // Caught by hand because the text is compared too; EXPECT_THROW, used for the next two calls,
    // checks only the type.
    try {
        c->EnviaClassificaoAbateEcotraceMETODO(ds.get());
        FAIL() << "no error";
    } catch (const IntegrationError &e) {
        EXPECT_EQ(e.message(), s("EnviaClassificacaoAbate , Recurso não encontrado/não cadastrado"));
    }
    EXPECT_THROW(c->AtualizaPesoResgateEcotraceMETODO(ds.get()), IntegrationError);
    QString answer;
    auto quality = client(2);
    EXPECT_THROW(quality->ConsultaSequencialMETODO_IA(QDate(2024, 3, 5), s("0012"), 2, answer), IntegrationError);
    EXPECT_TRUE(sim->requests().isEmpty());
    EXPECT_TRUE(logRows().isEmpty());
}

// stored_procedure normally holds a path that is joined to the API's address. When it holds a full
// address, the request goes there instead, while the login stays with the API row.
TEST_F(EcoTrace, FullAddressInTheCatalogueIsUsedAsItStands)
{
    // Same account but a separate simulator, so it has not issued the tokens it is shown and
    // refuses the three attempts.
    auto other = std::make_unique<ServiceSim>(QStringList{s("--email"), email(), s("--password"), password()});
    tdb.exec(s("UPDATE karvo_mat.integracao_recurso SET stored_procedure = '%1/outro/Classificacao' "
               "WHERE id_integracao_recurso = 2")
                 .arg(other->baseUrl()));
    auto ds = query(s(kClassificacao));
    // The token comes from the API's own login; the other server does not know it.
    EXPECT_FALSE(client()->EnviaClassificaoAbateEcotraceMETODO(ds.get()));
    ASSERT_EQ(other->requests().size(), 3);
    EXPECT_EQ(other->requests()[0].path, s("/outro/Classificacao"));
    EXPECT_EQ(logRows()[0].mensagem, s("Token inválido"));
}

// --- the automatic quality lookup (classification service, bearer token) ------------------

class QualityLookup : public IntegrationFixture
{
protected:
    // API 2 logs in for a bearer token. The sequence is passed as text because its leading zeros
    // have to survive: the request must say sequenceNr=0012.
    bool lookup(QString &answer) { return client(2)->ConsultaSequencialMETODO_IA(QDate(2024, 3, 5), s("0012"), 2, answer); }
};

TEST_F(QualityLookup, SuccessReturnsTheBodyAndSendsTheQueryWithTheBearerToken)
{
    // A value that cannot come from the service, so an answer left untouched by the call would
    // show.
    QString answer = s("stale");
    EXPECT_TRUE(lookup(answer));
    EXPECT_EQ(answer, s("{\"code\":false,\"message\":\"\",\"data\":{\"gradingId\":3,\"gradingName\":\"Padrão\"}}"));

    const auto reqs = sim->requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].path, s("/auth/get-token"));
    // This login carries no cnpj, unlike the one for the classification and weight reports.
    EXPECT_EQ(reqs[0].body, QByteArray("{\"email\":\"dif.teste@frigorifico.example\",\"password\":\"Pw-9f3K-segredo\"}"));
    EXPECT_EQ(reqs[1].method, s("GET"));
    // Compared as one string, so the order of the parameters and the yyyy-MM-dd date are part of
    // the expectation.
    EXPECT_EQ(reqs[1].path, s("/classificacao/ConsultaSequencial?sequenceNr=0012&sideNr=2&slaughterDt=2024-03-05"));
    EXPECT_TRUE(reqs[1].header(s("Authorization")).startsWith(s("Bearer ")));
    // 7 is the length of "Bearer " with its blank, 32 the length of the simulator's token, as in
    // the x-access-token check.
    EXPECT_EQ(reqs[1].header(s("Authorization")).size(), 7 + 32);
    // The answer has neither "msg" nor "error": no log row.
    EXPECT_TRUE(logRows().isEmpty());
}

struct LookupCase
{
    const char *name;
    const char *rule; // nullptr: server down
    bool answer;
    // Empty after a failure: the call must clear the caller's text and not leave "stale" behind.
    const char *retorno;  // the out answer
    int rows;
    // Only the beginning is compared, because some messages end in text from the JSON reader or
    // the socket layer.
    const char *mensagem; // of every row
};

void PrintTo(const LookupCase &c, std::ostream *os) { *os << c.name; }

class QualityLookupCases : public IntegrationFixture, public ::testing::WithParamInterface<LookupCase>
{};

TEST_P(QualityLookupCases, AnswerAndCallLog)
{
    const LookupCase &tc = GetParam();
    if (tc.rule)
        sim->script(QByteArray(tc.rule));
    else
        sim->setListening(false);
    QString answer = s("stale");
    EXPECT_EQ(client(2)->ConsultaSequencialMETODO_IA(QDate(2024, 3, 5), s("0012"), 2, answer), tc.answer);
    EXPECT_EQ(answer, s(tc.retorno));
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), tc.rows);
    for (const LogRow &row : rows) {
        EXPECT_EQ(row.recurso, 9);
        // A GET has no body, so the log keeps the query string as what was sent.
        EXPECT_EQ(row.envio, s("sequenceNr=0012&sideNr=2&slaughterDt=2024-03-05"));
        EXPECT_TRUE(row.mensagem.startsWith(s(tc.mensagem))) << row.mensagem.toStdString();
    }
}

// The answer and the log are independent. AnswerNotJson returns true and still logs a row,
// EmptyAnswer returns true and logs none, and the failures give three rows each. Blanks count in
// the messages: the empty login body gives two before "Erro desconhecido", the empty lookup body
// only one.
INSTANTIATE_TEST_SUITE_P(
    Cases, QualityLookupCases,
    ::testing::Values(
        LookupCase{"EmptyErrorBody", R"({"path": "ConsultaSequencial", "status": 500, "body": "", "times": 3})", false,
                   "", 3, "O Serviço (/classificacao/ConsultaSequencial) falhou. Código: 500 Mensagem: Erro desconhecido"},
        LookupCase{"Refused", R"({"path": "ConsultaSequencial", "status": 404, "json": {"message": "Sequencial sem classificação"}, "times": 3})",
                   false, "", 3,
                   "O Serviço (/classificacao/ConsultaSequencial) falhou. Código: 404 Mensagem: Sequencial sem classificação"},
        // The JSON reader's own text follows "Mensagem: ".
        LookupCase{"RefusedNotJson", R"({"path": "ConsultaSequencial", "status": 502, "body": "Bad gateway", "times": 3})",
                   false, "", 3, "O Serviço (/classificacao/ConsultaSequencial) falhou. Código: 502 Mensagem: "},
        LookupCase{"AnswerNotJson", R"({"path": "ConsultaSequencial", "status": 200, "body": "classe 3"})", true,
                   "classe 3", 1, "classe 3"},
        LookupCase{"EmptyAnswer", R"({"path": "ConsultaSequencial", "status": 200, "body": ""})", true, "", 0, ""},
        LookupCase{"LoginRefused", R"({"path": "/auth/get-token", "status": 401, "json": {"message": "Credenciais inválidas"}, "times": 3})",
                   false, "", 3, "Autenticação falhou. Código: 401 Mensagem: Credenciais inválidas"},
        LookupCase{"LoginEmptyBody", R"({"path": "/auth/get-token", "status": 403, "body": "", "times": 3})", false, "",
                   3, "Autenticação falhou. Código: 403 Mensagem:  Erro desconhecido"},
        LookupCase{"ServerDown", nullptr, false, "", 3, "Socket Error"}),
    [](const auto &p) { return std::string(p.param.name); });

// --- transport security and threads -------------------------------------------------------

class SecureService : public IntegrationFixture
{
protected:
    // Replaces the fixture's SetUp, so the simulator starts once, with TLS. The database needs
    // nothing here, as it was opened while the fixture was constructed. KARVO_SOURCE_ROOT must
    // name the source tree, or the certificate and key are looked for under the file system's
    // root.
    void SetUp() override
    {
        const QString data = qEnvironmentVariable("KARVO_SOURCE_ROOT") + s("/tests/integration/data/");
        cert = data + s("sim-cert.pem");
        startSim({s("--tls-cert"), cert, s("--tls-key"), data + s("sim-key.pem")});
    }
    // Kept for the test, which loads the simulator's own certificate as the extra authority.
    QString cert;
};

TEST_F(SecureService, CertificateIsVerifiedAndAnExtraAuthorityCanBeTrusted)
{
    // Makes sure the run really uses TLS; over plain http the certificate checks below would prove
    // nothing.
    ASSERT_TRUE(sim->baseUrl().startsWith(s("https://")));
    auto ds = query(s(kClassificacao));
    auto untrusted = client();
    EXPECT_FALSE(untrusted->EnviaClassificaoAbateEcotraceMETODO(ds.get()));
    EXPECT_TRUE(requestsTo(s("/Ecotrace/Autenticacao")).isEmpty()); // nothing got through
    const auto failed = logRows();
    ASSERT_EQ(failed.size(), 3);
    // Only the start is fixed; the rest of the text is left open and printed if the check fails.
    EXPECT_TRUE(failed[0].mensagem.startsWith(s("Autenticação falhou: SSL negotiation failed"))) << failed[0].mensagem.toStdString();

    auto trusted = client();
    trusted->setExtraCaCertificates(net::loadCertificates(cert));
    // The first client has moved the dataset past its record, and the operation starts from the
    // current one, so without this the second client would have nothing to send.
    ds->first();
    EXPECT_TRUE(trusted->EnviaClassificaoAbateEcotraceMETODO(ds.get()));
    EXPECT_EQ(requestsTo(s("/EnviaClassificacaoAbate")).size(), 1);
}

// The job must run on a thread of its own, with its own database connection, and its result must
// come back on the caller's thread, whose event loop keeps turning meanwhile.
TEST_F(EcoTrace, WorkerRunsTheReportWithItsOwnConnectionWhileTheCallerLoopRuns)
{
    // The 300 ms hold leaves room for about fifteen ticks of the 20 ms timer. The check asks for
    // only five, so a slow machine still passes, while a blocked caller loop would not.
    sim->script(R"({"path": "EnviaClassificacaoAbate", "delay_ms": 300})");
    QThread *const caller = QThread::currentThread();
    QThread *jobThread = nullptr;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] { ++ticks; });
    tick.start();

    QObject owner;
    QEventLoop loop;
    bool delivered = false;
    bool ok = false;
    QString result;
    QThread *deliveredOn = nullptr;
    auto *worker = TraceabilityWorker::start(&database, [&](const QString &dbName) {
        jobThread = QThread::currentThread();
        // Built inside the job so that it lives on the worker's thread and logs through dbName;
        // the fixture's client() is tied to the caller's connection "Data_Base".
        auto c = std::make_unique<TFMXEcoTrace>(QString(), 0);
        c->setCodigoEmpresaAutenticacao(1);
        c->setDataBaseNameLog(dbName);
        c->setIdentificador(s("Lote 5501-7 - Sequêncial 139 - Banda 1"));
        db::Query ds;
        ds.setDatabaseName(dbName);
        ds.setSql(s(kClassificacao));
        // The name resolves to the worker's connection on this thread.
        ds.setDatabase(ScopedDatabaseName::resolve(dbName));
        ds.open();
        return c->EnviaClassificaoAbateEcotraceMETODO(&ds) ? s("sent") : s("not sent");
    }, &owner);
    // With owner as the context object Qt runs this lambda on owner's thread, the caller's. That
    // is why it can write these locals and quit the loop without a lock, and deliveredOn proves
    // it.
    QObject::connect(worker, &TraceabilityWorker::finished, &owner, [&](bool success, const QString &text, const QString &) {
        delivered = true;
        ok = success;
        result = text;
        deliveredOn = QThread::currentThread();
        loop.quit();
    });
    // Ends the wait after 10 seconds if no result comes, so a lost signal fails the delivered
    // check instead of hanging the run.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();

    ASSERT_TRUE(delivered);
    EXPECT_TRUE(ok);
    EXPECT_EQ(result, s("sent"));
    EXPECT_NE(jobThread, caller);
    EXPECT_EQ(deliveredOn, caller);
    EXPECT_GE(ticks, 5); // the caller's loop kept running while the service took 300 ms
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].situacao, s("Executada"));
}

// Stops a job in the middle of a request, then checks that a job started afterwards is refused,
// and that both results still reach their receivers.
TEST_F(EcoTrace, StopAllCancelsAJobWaitingOnASlowServiceAndJoinsItsThread)
{
    // The service would hold each of the three attempts for a minute.
    sim->script(R"({"path": "EnviaClassificacaoAbate", "delay_ms": 60000, "times": -1})");
    QObject owner;
    auto job = [&](const QString &dbName) {
        auto c = std::make_unique<TFMXEcoTrace>(QString(), 0);
        // The read limit of 90 s and the total of 120 s both lie above the service's 60 s delay,
        // so within this test only the cancellation can end the request.
        c->setTimeouts(3000, 90000, 120000);
        c->setCodigoEmpresaAutenticacao(1);
        c->setDataBaseNameLog(dbName);
        db::Query ds;
        ds.setDatabase(ScopedDatabaseName::resolve(dbName));
        ds.setSql(s(kClassificacao));
        ds.open();
        return c->EnviaClassificaoAbateEcotraceMETODO(&ds) ? s("sent") : s("not sent");
    };
    QString result;
    auto *worker = TraceabilityWorker::start(&database, job, &owner);
    QObject::connect(worker, &TraceabilityWorker::finished, &owner,
                     [&](bool, const QString &text, const QString &) { result = text; });
    // Until the report is on the wire and the service sits on it.
    QEventLoop wait;
    QTimer poll;
    // Asks the simulator every 50 ms from inside an event loop, so the caller's events go on being
    // handled during the wait. Stopping earlier could cancel the job before it had sent anything
    // and would not test a waiting request.
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (!requestsTo(s("/EnviaClassificacaoAbate")).isEmpty())
            wait.quit();
    });
    poll.start(50);
    QTimer::singleShot(20000, &wait, &QEventLoop::quit);
    wait.exec();
    ASSERT_EQ(requestsTo(s("/EnviaClassificacaoAbate")).size(), 1);

    // True means the job's thread ended within the 10 seconds given, far sooner than the service
    // would have answered.
    EXPECT_TRUE(TraceabilityWorker::stopAll(10000));
    EXPECT_EQ(TraceabilityWorker::running(), 0);
    // Once stopped, no job runs: a new one ends at once without reaching the service.
    bool refusedDelivered = false;
    QString refusal;
    auto *late = TraceabilityWorker::start(&database, job, &owner);
    QObject::connect(late, &TraceabilityWorker::finished, &owner, [&](bool ok, const QString &, const QString &error) {
        refusedDelivered = !ok;
        refusal = error;
    });
    // Joins the refused job as well, so that its result is waiting before events are delivered
    // below.
    EXPECT_TRUE(TraceabilityWorker::stopAll(10000));
    // The stop is held by the class, not by one worker, so it has to be lifted here or later tests
    // in the same process would have their jobs refused.
    TraceabilityWorker::allowJobs();
    // No event loop has run since the stop, so the queued finished signals are still pending; this
    // delivers them, and without it result and refusal would be empty.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(result, s("not sent"));
    EXPECT_TRUE(refusedDelivered);
    EXPECT_TRUE(refusal.contains(s("cancelada"))) << refusal.toStdString();
    // Still the single report from before the stop: attempts two and three are logged as failed
    // but did not reach the service.
    EXPECT_EQ(requestsTo(s("/EnviaClassificacaoAbate")).size(), 1);
    // Every attempt is on record as failed: the classification did not reach the service.
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].mensagem, s("Operation cancelled."));
    for (const LogRow &row : rows)
        EXPECT_EQ(row.situacao, s("Falha na Execução"));
}

// Covers the two ways a secret could leave in the clear: the password with the login to the API's
// address, and the token with the report to the operation's address.
TEST_F(EcoTrace, PasswordAndTokenTravelOnlyEncryptedOrToThisComputer)
{
    const QString refused = s("Endereço sem criptografia recusado");
    const struct
    {
        const char *name;
        QString apiUrl;      // the API row's address
        QString resourceUrl; // a full address for the operation, or empty
        bool allowHttp;
        bool answer;
        bool refused;        // the call log says the address was refused
        // Counts logins and reports together: 2 is one login and one report, 3 is a login for each
        // of three attempts with no report after it.
        int requestsToSim;
    } cases[] = {
        {"loopback by name", s("http://localhost:%1").arg(sim->port()), {}, false, true, false, 2},
        {"another host over http", s("http://192.0.2.10:%1").arg(sim->port()), {}, false, false, true, 0},
        // The deployment allows it: the login is tried (and finds nobody there).
        {"another host allowed", s("http://192.0.2.10:%1").arg(sim->port()), {}, true, false, false, 0},
        // The login stays on this computer, but the token would go elsewhere in the clear.
        {"token to another host", sim->baseUrl(), s("http://192.0.2.10/Ecotrace/EnviaClassificacaoAbate"), false,
         false, true, 3},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        clearLog();
        sim->clearRequests();
        pointApisAt(tc.apiUrl);
        // A case without an address of its own writes the usual path back, because a value set by
        // another case would stay in the shared database.
        tdb.exec(s("UPDATE karvo_mat.integracao_recurso SET stored_procedure = '%1' WHERE id_integracao_recurso = 2")
                     .arg(tc.resourceUrl.isEmpty() ? s("/Ecotrace/EnviaClassificacaoAbate") : tc.resourceUrl));
        auto ds = query(s(kClassificacao));
        auto c = client();
        // Short limits, since the allowed host belongs to a range reserved for documentation and
        // nobody answers there; with the fixture's 3000 ms the three attempts could take far
        // longer.
        c->setTimeouts(300, 300, 2000);
        c->setPermiteHttp(tc.allowHttp);
        EXPECT_EQ(c->EnviaClassificaoAbateEcotraceMETODO(ds.get()), tc.answer);
        const auto rows = logRows();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows[0].mensagem.contains(refused), tc.refused) << rows[0].mensagem.toStdString();
        // Only logins reach the simulator when the operation's address is refused.
        EXPECT_EQ(sim->requests().size(), tc.requestsToSim);
    }
}

TEST_F(EcoTrace, SimulatorLogFileMasksPasswordsAndTokens)
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(s("service.log"));
    // Replaces the simulator that SetUp started by one that writes a log file; startSim also
    // points the API rows at the new address.
    startSim({s("--log"), logPath});
    auto ds = query(s(kClassificacao));
    EXPECT_TRUE(client()->EnviaClassificaoAbateEcotraceMETODO(ds.get()));
    const auto sent = sim->requests();
    ASSERT_EQ(sent.size(), 2);
    const QString token = sent[1].header(s("x-access-token"));
    // An empty token would make the search below report a leak, since every string contains the
    // empty one.
    ASSERT_FALSE(token.isEmpty());

    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(log.contains(password()));
    EXPECT_FALSE(log.contains(token));
    // A request body stored in Base64 would still give the password away, so that form is searched
    // for too.
    EXPECT_FALSE(log.contains(QString::fromLatin1(password().toUtf8().toBase64())));
    EXPECT_TRUE(log.contains(s(R"(\"password\":\"***\")"))) << log.toStdString(); // inside the JSON text of "body"
    EXPECT_TRUE(log.contains(s("[\"x-access-token\", \"***\"]"))) << log.toStdString();
    EXPECT_TRUE(log.contains(email())) << "the rest of the login stays readable";
}

} // namespace
} // namespace karvo::test
