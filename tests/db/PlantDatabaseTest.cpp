// The plant database of db/: session scoping, server routines, privileges, the demo day and the
// integrity rules the station's flows rely on. Each test works on its own copy of the template
// built from db/*.sql, through raw libpq as the demo operator (karvo_op) or the superuser.

#include "support/TestDatabase.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using karvo::test::TestDatabase;
using Value = std::optional<std::string>;

// Outcome of one statement, copied out of libpq so that it stays valid after the library's result
// is freed. On failure ok is false, sqlState and error are filled, and rows is empty.
struct Result
{
    bool ok = false;
    std::string sqlState;
    std::string error;
    std::vector<std::vector<Value>> rows;
    // Rows touched by an insert, update or delete, and the row count of a select; 0 for commands
    // that report no count, such as begin.
    long affected = 0;

    // Gives nullopt for a cell outside the result as well as for a null value, so a test that must
    // tell the two apart checks rows.size() first.
    Value at(int row = 0, int col = 0) const
    {
        if (row >= int(rows.size()) || col >= int(rows[row].size()))
            return std::nullopt;
        return rows[row][col];
    }
};

// One connection; statements with positional parameters bound as text (nullopt = null).
// An operator's connection is set up as the host and the module set theirs up (Setup::Application)
// or left as a login used outside the module leaves it (Setup::None).
class Conn
{
public:
    enum class Setup { None, Application };
    explicit Conn(const QString &conninfo, Setup setup = Setup::None) : m_conn(PQconnectdb(conninfo.toUtf8().constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            ADD_FAILURE() << "connect: " << PQerrorMessage(m_conn);
        else if (setup == Setup::Application)
            TestDatabase::enableApplication(m_conn);
    }
    ~Conn() { PQfinish(m_conn); }
    Conn(const Conn &) = delete;
    Conn &operator=(const Conn &) = delete;

    Result run(const std::string &sql, const std::vector<Value> &params = {}) const
    {
        // Holds pointers into params, not copies, so params must outlive the call below. A null
        // pointer is how libpq is told of an SQL null.
        std::vector<const char *> values;
        for (const auto &p : params)
            values.push_back(p ? p->c_str() : nullptr);
        // No parameter types are given, so the server infers them, and some statements need a cast
        // such as $1::numeric. Values travel as text in both directions, which is why true is
        // compared as "t". This form takes a single command per call, and without an explicit
        // begin each call commits on its own.
        PGresult *res = PQexecParams(m_conn, sql.c_str(), int(values.size()), nullptr, values.data(),
                                     nullptr, nullptr, 0);
        Result r;
        const auto status = PQresultStatus(res);
        // A command without rows and one with rows report success differently; both count as ok.
        r.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!r.ok) {
            // An error raised by the client library itself, such as a lost connection, may carry
            // no state, and a std::string must not be built from a null pointer.
            const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
            r.sqlState = state ? state : "";
            r.error = PQresultErrorMessage(res);
        }
        for (int i = 0; i < PQntuples(res); ++i) {
            // Nulls are asked for separately because PQgetvalue returns an empty text for them,
            // which would look like a real empty value.
            std::vector<Value> row;
            for (int j = 0; j < PQnfields(res); ++j)
                row.push_back(PQgetisnull(res, i, j) ? Value() : Value(PQgetvalue(res, i, j)));
            r.rows.push_back(std::move(row));
        }
        // Commands without a row count give an empty text here, on which std::stol would throw.
        const char *tuples = PQcmdTuples(res);
        r.affected = (tuples && *tuples) ? std::stol(tuples) : 0;
        // The values above point into res until they are copied, so it is freed last.
        PQclear(res);
        return r;
    }

    // Runs a statement that must succeed; returns its first value.
    Value one(const std::string &sql, const std::vector<Value> &params = {}) const
    {
        const Result r = run(sql, params);
        // A non-fatal check, because the method returns a value: after a failure the test goes on
        // with nullopt. Statements that return no row, such as an insert, give nullopt too.
        EXPECT_TRUE(r.ok) << sql << "\n" << r.error;
        return r.at();
    }

    // Lets a test imitate a reused pid and build a role name that does not clash.
    int backendPid() const { return PQbackendPID(m_conn); }

private:
    PGconn *m_conn;
};

// A value of db/demo-settings.env, the deployment settings the template was built with.
std::string demoSetting(const char *key)
{
    // The environment variable wins; otherwise the root is this source's path without its last
    // three parts, so /x/tests/db/PlantDatabaseTest.cpp gives /x.
    QString root = QString::fromLocal8Bit(qgetenv("KARVO_SOURCE_ROOT"));
    if (root.isEmpty()) // this file is tests/db/ of the source tree
        root = QStringLiteral(__FILE__).section(QLatin1Char('/'), 0, -4);
    QFile f(root + QStringLiteral("/db/demo-settings.env"));
    // A file that cannot be opened and a key that is absent both give an empty text, so callers
    // check what they got.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // With the equals sign in the prefix, a longer key that starts with the same letters does not
    // match.
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray &line : f.readAll().split('\n')) {
        // Trimming also removes a carriage return left by Windows line ends.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().toStdString();
    }
    return {};
}

class PlantDatabase : public ::testing::Test
{
protected:
    TestDatabase db;
    Conn admin{db.adminConninfo()};
    Conn op{db.conninfo(), Conn::Setup::Application};
};

// ---------------------------------------------------------------------------------------------
// Session rows

TEST_F(PlantDatabase, SessionRowsAreSeenAndDeletedOnlyByTheirSession)
{
    Conn other{db.conninfo(), Conn::Setup::Application};
    const std::string insert = "insert into karvo.karvo_session (name, n_value, c_value) values ($1, $2, $3)";
    ASSERT_TRUE(op.run(insert, {"*BDE*LANGUAGE", "1", "3"}).ok);
    ASSERT_TRUE(other.run(insert, {"*BDE*LANGUAGE", "1", "1"}).ok);
    ASSERT_TRUE(other.run(insert, {"*BDE*DEFAULT COMPANY", "2", "2"}).ok);

    const std::string read = "select name, c_value from karvo.karvo_session where name like '*BDE*%' order by n_value";
    const Result mine = op.run(read);
    ASSERT_EQ(mine.rows.size(), 1u);
    EXPECT_EQ(mine.at(0, 1), Value("3"));
    EXPECT_EQ(other.run(read).rows.size(), 2u);

    // The host's reading deletes its own rows only.
    const Result del = op.run("delete from karvo.karvo_session where name like '*BDE*%'");
    ASSERT_TRUE(del.ok) << del.error;
    EXPECT_EQ(del.affected, 1);
    EXPECT_TRUE(op.run(read).rows.empty());
    EXPECT_EQ(other.run(read).rows.size(), 2u);
    EXPECT_EQ(admin.one("select count(*) from karvo.karvo_session_linha"), Value("2"));

    // An update through the view cannot reach the other session's rows either.
    EXPECT_EQ(op.run("update karvo.karvo_session set c_value = 'x'").affected, 0);
    EXPECT_EQ(other.one("select count(*) from karvo.karvo_session where c_value = 'x'"), Value("0"));

    // The rows of all sessions are not reachable directly.
    const Result direct = op.run("select * from karvo.karvo_session_linha");
    EXPECT_FALSE(direct.ok);
    EXPECT_EQ(direct.sqlState, "42501");
}

TEST_F(PlantDatabase, RowsOfAnEndedSessionStayInvisibleWhenItsPidIsReused)
{
    {
        Conn gone{db.conninfo(), Conn::Setup::Application};
        ASSERT_TRUE(gone.run("insert into karvo.karvo_session (name, c_value) values ('*BDE*USER NAME', 'velho')").ok);
    }
    // The operating system hands the ended session's pid to a new session.
    admin.one("update karvo.karvo_session_linha set backend_pid = $1", {std::to_string(op.backendPid())});
    EXPECT_EQ(op.one("select count(*) from karvo.karvo_session"), Value("0"));

    // Housekeeping removes the dead session's row and leaves the live session's.
    ASSERT_TRUE(op.run("insert into karvo.karvo_session (name, c_value) values ('*BDE*USER NAME', 'novo')").ok);
    EXPECT_EQ(op.one("select karvo.limpa_sessoes_encerradas()"), Value("1"));
    EXPECT_EQ(op.one("select c_value from karvo.karvo_session"), Value("novo"));
}

// ---------------------------------------------------------------------------------------------
// Company of the session, rights, error texts

TEST_F(PlantDatabase, CompanyIsPerSessionWithCompanyOneAsDefault)
{
    Conn other{db.conninfo(), Conn::Setup::Application};
    EXPECT_EQ(op.one("select pkg_karvo.get_empresa() empresa from dual"), Value("1"));
    ASSERT_TRUE(op.run("call pkg_karvo.set_empresa($1)", {"2"}).ok);
    EXPECT_EQ(op.one("select pkg_karvo.get_empresa()"), Value("2"));
    EXPECT_EQ(other.one("select pkg_karvo.get_empresa()"), Value("1"));

    // The module binds the company as a floating-point number.
    ASSERT_TRUE(other.run("call pkg_karvo.set_empresa($1::float8::numeric)", {"3"}).ok);
    EXPECT_EQ(other.one("select pkg_karvo.get_empresa()"), Value("3"));
    EXPECT_EQ(op.one("select pkg_karvo.get_empresa()"), Value("2"));

    const Result fraction = op.run("call pkg_karvo.set_empresa($1)", {"1.5"});
    EXPECT_FALSE(fraction.ok);
    EXPECT_EQ(op.one("select pkg_karvo.get_empresa()"), Value("2"));
}

TEST_F(PlantDatabase, PermissionFlagsFollowTheLoginsRow)
{
    const std::string flags = "SELECT COALESCE(pkg_karvo.get_no_insert(),0) NO_INSERT, "
                              "COALESCE(pkg_karvo.get_no_update(),0) NO_UPDATE, "
                              "COALESCE(pkg_karvo.get_no_delete(),0) NO_DELETE from DUAL";
    struct Case
    {
        const char *setup;
        std::vector<Value> expected;
    };
    const std::vector<Case> cases = {
        {"delete from karvo.permissao_usuario", {"0", "0", "0"}},
        {"insert into karvo.permissao_usuario values ('KARVO_OP', 1, 0, 1)", {"1", "0", "1"}},
        {"update karvo.permissao_usuario set no_insert = 0, no_update = 1, no_delete = 0", {"0", "1", "0"}},
    };
    for (const Case &c : cases) {
        admin.one(c.setup);
        const Result r = op.run(flags);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.rows.at(0), c.expected) << c.setup;
    }
    // Rights are the person's: the application role the session switched to does not lift them.
    EXPECT_EQ(op.one("select current_user"), Value("karvo_user"));
    EXPECT_EQ(op.one("select pkg_karvo.get_no_update()"), Value("1"));
    // Only the administrator changes rights.
    EXPECT_EQ(op.run("update karvo.permissao_usuario set no_update = 0").sqlState, "42501");
}

TEST_F(PlantDatabase, ErrorTextsMapToUserTextsOrNull)
{
    // Real errors of the operator's session.
    const Result missingParent = op.run(
        "insert into karvo_pec.registro_abate_dif (id_registro_abate_dif, id_registro_abate) values (999999, 424242)");
    ASSERT_FALSE(missingParent.ok);
    // A superuser passes the permission checks, so what stops this deletion is the reference from
    // other rows, the error the test needs.
    const Result referenced = admin.run("delete from karvo_pec.lote_abate where id_lote_abate = 801");
    ASSERT_FALSE(referenced.ok);
    const Result duplicate = op.run(
        "insert into karvo_pec.registro_abate_dif (id_registro_abate_dif, id_registro_abate) values (999998, 100121)");
    ASSERT_FALSE(duplicate.ok);

    struct Case
    {
        Value raw;
        Value expected;
    };
    // The first three texts come from the server itself, so the mapping is tried on its real
    // wording. The upper-case one shows that letter case does not matter. A text without a known
    // error, an empty one and a null all give null, not a general message.
    const std::vector<Case> cases = {
        {missingParent.error, "Registro relacionado não cadastrado. Verifique os códigos informados."},
        {referenced.error, "Este registro está sendo usado em outros cadastros e não pode ser excluído."},
        {duplicate.error, "Registro já cadastrado."},
        {"ERROR:  PERMISSION DENIED for table x", "Usuário sem permissão para esta operação. Procure o administrador do sistema."},
        {"Sequence X não existe!", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const Result r = op.run("select pkg_erro.mensagem_erro($1) mensagem from dual", {c.raw});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.at(), c.expected) << c.raw.value_or("<null>");
    }
}

// ---------------------------------------------------------------------------------------------
// Application role

// What an operator's login can do to the plant's tables from any client (psql, a spreadsheet's
// database link) before the module's session set-up, after it with a wrong secret, and after it
// with the deployment's secret.
struct Access
{
    const char *what;
    std::string sql;
};

const std::vector<Access> &plantAccess()
{
    static const std::vector<Access> cases = {
        {"read", "select count(*) from karvo_pec.registro_abate where id_registro_abate = 100139"},
        {"write", "update karvo_pec.registro_abate set cracha = cracha where id_registro_abate = 100139"},
        {"add", "insert into karvo_pec.motivo_entrada_dif (id_motivo_entrada_dif, codigo_motivo_entrada_dif, descricao_motivo_entrada_dif) values (990, 'T', 'x')"},
        {"remove", "delete from karvo_pec.carcaca_pesagem where id_carcaca_pesagem = 200121"},
        {"call a routine", "select pkg_karvo.get_empresa()"},
        {"call a procedure", "call pkg_integracao_log.inserir_log_ecotrace(1, 'x', 'x', 1, 'x', '{}', '', 'x')"},
        {"draw a number", "select nextval('karvo_pec.sq_carcaca_pesagem')"},
    };
    return cases;
}

// Each statement in a transaction rolled back, so that the cases leave the demo day as it was.
Result tryInRollback(const Conn &c, const std::string &sql)
{
    c.run("begin");
    Result r = c.run(sql);
    c.run("rollback");
    return r;
}

TEST_F(PlantDatabase, AnOperatorsLoginReachesThePlantTablesOnlyThroughTheSetUpWithTheSecret)
{
    const std::string secret = demoSetting("KARVO_ROLE_PASSWORD");
    ASSERT_EQ(secret.size(), 29u) << "db/demo-settings.env must hold KARVO_ROLE_PASSWORD";
    ASSERT_TRUE(admin.run("delete from karvo_pec.motivo_entrada_dif where id_motivo_entrada_dif = 990").ok);

    Conn outside{db.conninfo()};
    auto everythingRefused = [&](const char *when) {
        for (const Access &a : plantAccess())
            EXPECT_EQ(tryInRollback(outside, a.sql).sqlState, "42501") << when << ": " << a.what;
        // Neither the role's nor the rights' own doors are open.
        EXPECT_EQ(outside.run("set role karvo_user").sqlState, "42501") << when;
        EXPECT_EQ(outside.one("select current_user"), Value("karvo_op")) << when;
    };
    everythingRefused("before the set-up");

    const std::vector<Value> wrong = {std::nullopt, "", secret.substr(0, 28), secret + "X",
                                      QString::fromStdString(secret).toLower().toStdString(), std::string(29, 'A')};
    for (const Value &w : wrong) {
        const Result r = outside.run("select karvo.habilita_role_aplicacao($1)", {w});
        EXPECT_FALSE(r.ok) << w.value_or("<null>");
        EXPECT_EQ(r.sqlState, "28P01") << r.error;
    }
    everythingRefused("after wrong secrets");
    // The routine that grants the membership refuses a caller other than the set-up, so a
    // membership can never be left committed behind it.
    outside.run("begin");
    EXPECT_EQ(outside.run("select karvo.concede_role_aplicacao($1)", {secret}).sqlState, "42501");
    outside.run("rollback");
    everythingRefused("after calling the grant directly");

    // The set-up inside a transaction that rolls back leaves nothing enabled.
    outside.run("begin");
    ASSERT_TRUE(outside.run("select karvo.habilita_role_aplicacao($1)", {secret}).ok);
    outside.run("rollback");
    everythingRefused("after a rolled-back set-up");

    ASSERT_TRUE(outside.run("select karvo.habilita_role_aplicacao($1)", {secret}).ok);
    for (const Access &a : plantAccess()) {
        const Result r = tryInRollback(outside, a.sql);
        EXPECT_TRUE(r.ok) << a.what << ": " << r.error;
    }
    EXPECT_EQ(outside.one("select current_user"), Value("karvo_user"));
    EXPECT_EQ(outside.one("select session_user"), Value("karvo_op"));
    // Enabling twice is harmless.
    EXPECT_TRUE(outside.run("select karvo.habilita_role_aplicacao($1)", {secret}).ok);

    // The login itself gained nothing: no membership is left, and its other sessions stay shut.
    EXPECT_EQ(admin.one("select pg_has_role('karvo_op', 'karvo_user', 'MEMBER')"), Value("f"));
    Conn second{db.conninfo()};
    EXPECT_EQ(second.run(plantAccess().front().sql).sqlState, "42501");
    // Leaving the role ends the rights for good: a member no longer, the session cannot go back.
    ASSERT_TRUE(outside.run("reset role").ok);
    everythingRefused("after reset role");
}

// A plant whose logins were members of the application role (before the secret was a gate)
// keeps working after the upgrade until the administrator moves them behind the secret.
TEST_F(PlantDatabase, LoginsOfTheOldLayoutAreMovedBehindTheSecret)
{
    const std::string secret = demoSetting("KARVO_ROLE_PASSWORD");
    const std::string login = "karvo_t_antigo_" + std::to_string(op.backendPid());
    ASSERT_TRUE(admin.run("create role " + login + " login").ok);
    ASSERT_TRUE(admin.run("grant karvo_user to " + login).ok);
    const QString conninfo =
        db.adminConninfo().replace(QStringLiteral("user=postgres"), QString::fromStdString("user=" + login));
    const std::string read = plantAccess().front().sql;
    {
        Conn old{conninfo};
        EXPECT_TRUE(old.run(read).ok) << "a member inherits the rights";
        EXPECT_EQ(old.run("select karvo.habilita_role_aplicacao($1)", {std::string(29, 'W')}).sqlState, "28P01");
        EXPECT_TRUE(old.run("select karvo.habilita_role_aplicacao($1)", {secret}).ok);
        EXPECT_EQ(admin.one("select pg_has_role('" + login + "', 'karvo_user', 'MEMBER')"), Value("t"))
            << "the set-up leaves a membership it did not grant";
    }
    const Result moved = admin.run("select karvo.separa_logins_role_aplicacao()");
    ASSERT_TRUE(moved.ok) << moved.error;
    EXPECT_EQ(moved.rows, (std::vector<std::vector<Value>>{{login}}));
    {
        Conn after{conninfo};
        EXPECT_EQ(after.run(read).sqlState, "42501");
        EXPECT_EQ(after.run("set role karvo_user").sqlState, "42501");
        ASSERT_TRUE(after.run("select karvo.habilita_role_aplicacao($1)", {secret}).ok);
        EXPECT_TRUE(after.run(read).ok);
    }
    EXPECT_TRUE(admin.run("drop role " + login).ok);
}

TEST_F(PlantDatabase, RolePasswordIsKeptOnlyAsAHashOutOfTheOperatorsReach)
{
    const std::string password = demoSetting("KARVO_ROLE_PASSWORD");
    const Value hash = admin.one("select hash_senha from karvo.senha_role_aplicacao where role_aplicacao = 'karvo_user'");
    ASSERT_TRUE(hash.has_value());
    EXPECT_EQ(hash->find(password), std::string::npos);
    EXPECT_EQ(hash->rfind("$2a$", 0), 0u) << *hash;

    EXPECT_EQ(op.run("select * from karvo.senha_role_aplicacao").sqlState, "42501");
    EXPECT_EQ(op.run("call karvo.define_senha_role_aplicacao($1)", {std::string(29, 'A')}).sqlState, "42501");
    EXPECT_EQ(op.run("select karvo.separa_logins_role_aplicacao()").sqlState, "42501");

    // The administrator sets a new password; the old one stops working.
    ASSERT_TRUE(admin.run("call karvo.define_senha_role_aplicacao($1)", {std::string(29, 'B')}).ok);
    Conn next{db.conninfo()};
    EXPECT_FALSE(next.run("select karvo.habilita_role_aplicacao($1)", {password}).ok);
    EXPECT_TRUE(next.run("select karvo.habilita_role_aplicacao($1)", {std::string(29, 'B')}).ok);
    // Passwords that are not 29 upper-case letters and digits are refused.
    EXPECT_FALSE(admin.run("call karvo.define_senha_role_aplicacao($1)", {std::string(28, 'B')}).ok);
}

TEST_F(PlantDatabase, NothingIsReachableWithoutTheApplicationRole)
{
    // Roles belong to the whole server, not to one database copy, so the name carries a backend
    // pid to keep parallel runs apart.
    const std::string outsider = "karvo_t_fora_" + std::to_string(op.backendPid());
    ASSERT_TRUE(admin.run("create role " + outsider + " login").ok);
    {
        // Built by replacing the superuser's name in the connection text. The block closes this
        // connection before the role is dropped.
        Conn stranger{db.adminConninfo().replace(QStringLiteral("user=postgres"),
                                                 QString::fromStdString("user=" + outsider))};
        // One probe per kind of access: tables, the session view, a package function, the
        // integration's credentials and a sequence.
        for (const char *sql : {"select count(*) from karvo_pec.registro_abate",
                                "select count(*) from karvo.karvo_session",
                                "select pkg_karvo.get_empresa()",
                                "select usuario, senha from karvo_mat.integracao_api",
                                "select nextval('karvo_pec.sq_carcaca_pesagem')"}) {
            EXPECT_EQ(stranger.run(sql).sqlState, "42501") << sql;
        }
    }
    // The role would outlive the database copy, so it is removed here.
    admin.run("drop role " + outsider);
}

// ---------------------------------------------------------------------------------------------
// Package routines

TEST_F(PlantDatabase, CallLogProcedureWritesOneRowPerCall)
{
    // Eight positional parameters, all sent as text; the date too, so the procedure has to parse
    // it.
    const std::string call = "call pkg_integracao_log.inserir_log_ecotrace($1, $2, $3, $4, $5, $6, $7, $8)";
    ASSERT_TRUE(op.run(call, {"2", "25/12/2024  13:45:10", "Lote 7003-3 - Sequêncial 121 - Banda 1", "2",
                              "Executada", "{\"nr_banda\":1}", "{\"msg\":\"ok\",\"success\":true}", "ok"}).ok);
    // Another workstation writes its date with other separators; an unreadable date keeps its text.
    ASSERT_TRUE(op.run(call, {"2", "25.12.2024  13-45-11", "x", "2", "Falha na Execução", "{}", "", "recusado"}).ok);
    ASSERT_TRUE(op.run(call, {"0", "??", "x", "0", "Falha na Execução", "{}", std::nullopt, "sem recurso"}).ok);

    const Result rows = op.run("select id_integracao_recurso, to_char(datahora, 'YYYY-MM-DD HH24:MI:SS'), datahora_texto, "
                               "identificador, situacao, json_envio, mensagem_retorno, usuario "
                               "from karvo_mat.integracao_log order by id_integracao_log");
    ASSERT_TRUE(rows.ok) << rows.error;
    // Three calls, three rows, read back in id order, which is the order of the calls.
    ASSERT_EQ(rows.rows.size(), 3u);
    // The parsed date and the text as sent are both stored. The user comes from the session, as
    // the call does not pass one.
    EXPECT_EQ(rows.rows[0], (std::vector<Value>{"2", "2024-12-25 13:45:10", "25/12/2024  13:45:10",
                                                "Lote 7003-3 - Sequêncial 121 - Banda 1", "Executada",
                                                "{\"nr_banda\":1}", "ok", "karvo_op"}));
    // Dots and hyphens are read like slashes and colons: 25.12.2024 13-45-11 becomes 2024-12-25
    // 13:45:11.
    EXPECT_EQ(rows.at(1, 1), Value("2024-12-25 13:45:11"));
    EXPECT_EQ(rows.at(2, 2), Value("??"));
    EXPECT_TRUE(rows.at(2, 1).has_value());

    // The log is append-only for the application.
    EXPECT_EQ(op.run("delete from karvo_mat.integracao_log").sqlState, "42501");
}

TEST_F(PlantDatabase, InconsistenciesAreCopiedForTheSessionsCompanyAndCleared)
{
    admin.one("insert into karvo_fis.inconsistencia_contabil_pendente "
              "(id_inconsistencia, codigo_empresa, data, chave, especie, documento, descricao_erro) values "
              "(1, 1, current_date, 10, 'NF', '123', repeat('x', 300)), "
              "(2, 1, current_date - 1, 11, 'NF', '124', 'conta sem contrapartida'), "
              "(3, 2, current_date, 12, 'NF', '900', 'filial')");
    Conn other{db.conninfo(), Conn::Setup::Application};

    ASSERT_TRUE(op.run("call pkg_inconsistencia_contabil.grava_inconsistencia()").ok);
    const Result report = op.run("select i.*, substr(i.descricao_erro, 1, 250) descricao "
                                 "from karvo_fis.inconsistencia_contabilizacao i order by i.data, i.especie");
    ASSERT_TRUE(report.ok) << report.error;
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.at(0, 2), Value("11"));
    EXPECT_EQ(report.at(1, 6)->size(), 250u);
    EXPECT_EQ(other.one("select count(*) from karvo_fis.inconsistencia_contabilizacao"), Value("0"));

    ASSERT_TRUE(op.run("call pkg_inconsistencia_contabil.zera_inconsistencia()").ok);
    ASSERT_TRUE(op.run("delete from karvo_fis.inconsistencia_contabilizacao").ok);
    EXPECT_EQ(op.one("select count(*) from karvo_fis.inconsistencia_contabilizacao"), Value("0"));
    // The shown inconsistencies are gone; the other company's wait for its own users.
    EXPECT_EQ(admin.one("select string_agg(codigo_empresa::text, ',') from karvo_fis.inconsistencia_contabil_pendente"),
              Value("2"));
}

TEST_F(PlantDatabase, ProductionOrderStateFollowsItsLatestMark)
{
    // Four orders cover no mark, started, started then paused, and started again after a pause.
    admin.one("insert into karvo_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa) values (1, 1), (2, 1), (3, 1), (4, 1)");
    admin.one("insert into karvo_pcp.historico_horas_tabela_pcp (id_tabela_pcp, situacao, data_hora) values "
              "(2, 'I', current_date), "
              "(3, 'I', current_date), (3, 'P', current_date + time '10:00'), "
              "(4, 'I', current_date), (4, 'P', current_date + time '10:00'), (4, 'I', current_date + time '11:00')");
    const std::vector<std::pair<const char *, Value>> cases = {
        {"1", "Não Iniciada"}, {"2", "Iniciada"}, {"3", "Pausada"}, {"4", "Iniciada"}, {"99", std::nullopt}};
    for (const auto &[id, expected] : cases) {
        EXPECT_EQ(op.one("select substr(pkg_historico_horas_tabela_pcp.situacao_tabela_pcp($1), 1, 30) from dual", {id}),
                  expected) << id;
    }
}

// A transaction held open for seconds, as the station's is from a code's acceptance to its
// registration: the server's clock, the stamps of the routines and the column defaults are the
// time of the statement, in whole seconds, not the start of the transaction.
TEST_F(PlantDatabase, StoredTimesAreTheClockAtTheStatementInsideALongTransaction)
{
    ASSERT_TRUE(op.run("begin").ok);
    ASSERT_TRUE(op.run("select pg_sleep(2.1)").ok);
    ASSERT_TRUE(op.run("call pkg_layout_exp.setar_data_utilizacao($1)", {"500"}).ok);
    ASSERT_TRUE(op.run("call pkg_integracao_log.inserir_log_ecotrace(1, 'sem data', 'relogio', 1, 'OK', '{}', '{}', '')").ok);
    ASSERT_TRUE(op.run("insert into karvo_pcp.segunda_via (id_lote_entrada) select min(id_lote_entrada) from karvo_pcp.lote_entrada").ok);
    // Each stamp is at least the wait after the transaction's start and falls on a whole second.
    for (const char *stamp : {"(select data_utilizacao from karvo_ven.layout_exp where id_layout_exp = 500)",
                              "(select datahora from karvo_mat.integracao_log where identificador = 'relogio')",
                              "(select max(data) from karvo_pcp.segunda_via)", "karvo.agora()"}) {
        SCOPED_TRACE(stamp);
        // localtimestamp is the transaction's start; the stamp is cut to its second.
        EXPECT_EQ(op.one(std::string("select ") + stamp + " >= date_trunc('second', localtimestamp) + interval '2 seconds'"),
                  Value("t"));
        EXPECT_EQ(op.one(std::string("select extract(microseconds from ") + stamp + ")::bigint % 1000000"), Value("0"));
    }
    EXPECT_EQ(op.one("select karvo.hoje() = karvo.agora()::date"), Value("t"));
    ASSERT_TRUE(op.run("rollback").ok);
}

TEST_F(PlantDatabase, LayoutUseIsRecorded)
{
    ASSERT_TRUE(op.run("call pkg_layout_exp.setar_data_utilizacao($1)", {"500"}).ok);
    // The server compares the dates, so the test does not depend on the client's clock; "t" is the
    // text form of true.
    EXPECT_EQ(op.one("select data_utilizacao::date = current_date from karvo_ven.layout_exp where id_layout_exp = 500"),
              Value("t"));
    // A count of 1 shows that no other layout was stamped along with this one.
    EXPECT_EQ(op.one("select count(*) from karvo_ven.layout_exp where data_utilizacao is not null"), Value("1"));
}

TEST_F(PlantDatabase, UndoneBoxIsRecordedWithTheGeneratorsReason)
{
    admin.one("insert into karvo_pcp.lote_entrada (id_lote_entrada, numero_caixa) values (1, '00000001'), (2, '00000002')");

    // The explicit transaction is needed: set_config with true lasts until the transaction ends,
    // and without begin the settings would be gone before the delete ran.
    ASSERT_TRUE(op.run("begin").ok);
    op.one("select set_config('pkg_lote_entrada.v_cancelando_impressao', '1', true), "
           "set_config('pkg_lote_entrada.v_motivo_nao_impressao', $1, true)", {"04-Falha na impressão"});
    ASSERT_TRUE(op.run("delete from karvo_pcp.lote_entrada where id_lote_entrada = $1", {"1"}).ok);
    ASSERT_TRUE(op.run("commit").ok);
    // The variables were the transaction's: a later deletion is an ordinary one.
    ASSERT_TRUE(op.run("delete from karvo_pcp.lote_entrada where id_lote_entrada = $1", {"2"}).ok);

    const Result log = op.run("select id_lote_entrada, numero_caixa, cancelando_impressao, motivo "
                              "from karvo_pcp.lote_entrada_exclusao order by id_lote_entrada");
    ASSERT_EQ(log.rows.size(), 2u);
    // The deletion inside the transaction carries the flag and the reason; the one after the
    // commit is logged with 0 and a null reason.
    EXPECT_EQ(log.rows[0], (std::vector<Value>{"1", "00000001", "1", "04-Falha na impressão"}));
    EXPECT_EQ(log.rows[1], (std::vector<Value>{"2", "00000002", "0", std::nullopt}));
}

TEST_F(PlantDatabase, BoxMovementIsBookedWithTheGeneratorsArguments)
{
    // The reprocessing call: the box, five nulls, product, store, number, date, weight, the box
    // again, movement type and kind, null, 'S' and 0.
    const Result r = op.run("call pkg_conta_corrente_lote.incluir($1, null, null, null, null, null, $2, $3, $4, $5, $6, $1, "
                            "$7, $8, null, 'S', 0)",
                            {"77", "15", "30", "00000077", "2024-12-24 00:00:00", "18.25", "3", "PR"});
    ASSERT_TRUE(r.ok) << r.error;
    // $1 is used twice in the call, so 77 appears both as the box and as its origin. The box
    // number keeps its leading zeros because it is text. concat_ws skips nulls, so a missing value
    // would shorten the joined text and fail the comparison.
    EXPECT_EQ(op.one("select concat_ws('|', id_lote_entrada, sequencial_produto, codigo_almoxarifado, numero_caixa, "
                     "data_producao::date, peso, id_lote_origem, tipo_movimento, especie_movimento, entrada_saida, estorno) "
                     "from karvo_pcp.conta_corrente_lote"),
              Value("77|15|30|00000077|2024-12-24|18.25|77|3|PR|S|0"));
    // Without a box, a production date and an origin box the booking must be refused, not stored
    // half empty.
    EXPECT_FALSE(op.run("call pkg_conta_corrente_lote.incluir(null, null, null, null, null, null, 1, 1, '1', null, 1, "
                        "null, 1, 'PR', null, 'S', 0)").ok);
}

// ---------------------------------------------------------------------------------------------
// Integrity of the weighing flows

TEST_F(PlantDatabase, ReversingTheOnlyWeighedHalfUnlinksTheRecord)
{
    // Sequence 133: half A weighed at DEMO-DIF. The reversal of an only half, as one transaction.
    const std::string carcass = *op.one("select id_carcaca_pesagem from karvo_pec.registro_abate where id_registro_abate = 100133");
    ASSERT_TRUE(op.run("begin").ok);
    ASSERT_TRUE(op.run("DELETE FROM karvo_pec.registro_abate_dif WHERE id_registro_abate = 100133").ok);
    ASSERT_TRUE(op.run("delete from karvo_pec.registro_abate_ocorrencia where id_registro_abate = 100133 and banda = 'A'").ok);
    // Clears the weighing and classification marks of half A but leaves id_carcaca_pesagem alone;
    // the link is emptied by the deletion that follows.
    ASSERT_TRUE(op.run("update karvo_pec.registro_abate set data_pesagem_banda_a = null, classificado = 0, "
                       "classificado_dif = null, usuario_classificacao = null, id_tipificacao = null "
                       "where id_carcaca_pesagem = $1", {carcass}).ok);
    // Must succeed although the record still points to this row at that moment.
    const Result del = op.run("delete from karvo_pec.carcaca_pesagem where id_carcaca_pesagem = $1", {carcass});
    ASSERT_TRUE(del.ok) << del.error;
    ASSERT_TRUE(op.run("commit").ok);

    // Joining text with a null gives null, so coalesce spells the missing link out as a word; the
    // expected text means no carcass and not classified.
    EXPECT_EQ(op.one("select coalesce(id_carcaca_pesagem::text, 'null') || '/' || classificado "
                     "from karvo_pec.registro_abate where id_registro_abate = 100133"),
              Value("null/0"));
}

TEST_F(PlantDatabase, AHalfWeighedElsewhereIsNotOverwritten)
{
    // One DIF row per record: a second station's insert for the same record is refused.
    const Result second = op.run("insert into karvo_pec.registro_abate_dif (id_registro_abate_dif, id_registro_abate) "
                                 "values (nextval('karvo_pec.sq_registro_abate_dif'), 100127)");
    EXPECT_EQ(second.sqlState, "23505");

    // Record 100127: half A weighed on DIF-02, half B not; 100121: both halves weighed. A weighing
    // date written over a weighed half's is refused whatever it says, only a reversal clears it.
    struct Case
    {
        const char *what;
        const char *id;
        const char *set;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"half A weighed again in the same second", "100127", "data_pesagem_banda_a = data_pesagem_banda_a", false},
        {"half A weighed again a minute later", "100127", "data_pesagem_banda_a = data_pesagem_banda_a + interval '1 minute'", false},
        {"half A weighed again by a clock set back", "100127", "data_pesagem_banda_a = data_pesagem_banda_a - interval '1 hour'", false},
        {"half B weighed again in the same second", "100121", "data_pesagem_banda_b = data_pesagem_banda_b", false},
        {"half B registration naming its own columns", "100127",
         "classificado_banda_b = 1, classificado_dif_banda_b = 1, data_pesagem_banda_b = localtimestamp(0)", true},
        {"half B registration rewriting half A as it was", "100127",
         "data_pesagem_banda_a = data_pesagem_banda_a, classificado_dif_banda_b = 1, data_pesagem_banda_b = localtimestamp(0)", false},
        {"reversal clearing half A", "100127", "data_pesagem_banda_a = null, classificado = 0, classificado_dif = null", true},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(op.run("begin").ok);
        const Result r = op.run(std::string("update karvo_pec.registro_abate set ") + c.set + " where id_registro_abate = $1", {c.id});
        EXPECT_EQ(r.ok, c.allowed) << c.what << ": " << r.error;
        if (!c.allowed) {
            EXPECT_EQ(r.sqlState, "40001") << c.what;
        }
        op.run("rollback");
    }

    // Once reversed, the half is weighed again.
    ASSERT_TRUE(op.run("begin").ok);
    ASSERT_TRUE(op.run("update karvo_pec.registro_abate set data_pesagem_banda_a = null where id_registro_abate = 100127").ok);
    const Result again = op.run("update karvo_pec.registro_abate set data_pesagem_banda_a = localtimestamp(0) where id_registro_abate = 100127");
    EXPECT_TRUE(again.ok) << again.error;
    op.run("rollback");
}

TEST_F(PlantDatabase, AnOccurrenceMayWaitForItsRecordButNeedsAKnownCodeAndBand)
{
    const std::string insert = "insert into karvo_pec.registro_abate_ocorrencia "
                               "(id_registro_abate_ocorrencia, id_registro_abate, id_ocorrencia_qualidade, banda) "
                               "values (nextval('karvo_pec.sq_registro_abate_ocorrencia'), $1, $2, $3)";
    // An occurrence without a record is accepted, here for both halves at once.
    EXPECT_TRUE(op.run(insert, {std::nullopt, "1", "AB"}).ok);
    EXPECT_TRUE(op.run(insert, {"100139", "1", "A"}).ok);
    // 23514 is check_violation: the band is limited by a rule on the column, not by a lookup
    // table.
    EXPECT_EQ(op.run(insert, {"100139", "1", "C"}).sqlState, "23514");
    // 23503 is foreign_key_violation: code 999 is not in the table of occurrences.
    EXPECT_EQ(op.run(insert, {"100139", "999", "A"}).sqlState, "23503");
}

// ---------------------------------------------------------------------------------------------
// The demo day

TEST_F(PlantDatabase, DemoDayHasTodaysRecordsInTheirStates)
{
    // As many distinct badges as records means that a four-character badge identifies one animal
    // of the day.
    EXPECT_EQ(op.one("select count(*) || '/' || count(distinct substr(trim(cracha), 1, 4)) from karvo_pec.registro_abate "
                     "where codigo_empresa = 1 and data_abate = current_date and length(trim(cracha)) = 4"),
              Value("300/300"));

    // The station's badge lookup with its movement type, per demo state.
    const std::string lookup =
        "SELECT RA.ID_REGISTRO_ABATE, CASE WHEN DIF.ID_REGISTRO_ABATE_DIF IS NULL THEN 'N' "
        "WHEN (COALESCE(DIF.PESO_BANDA1_SAIDA, 0) + COALESCE(DIF.PESO_BANDA2_SAIDA, 0)) = 0 THEN 'E' ELSE 'S' END TIPO_MOVIMENTO, "
        "COALESCE(RA.CLASSIFICADO, 0), COALESCE(RA.CLASSIFICADO_DIF, 0), COALESCE(RA.CLASSIFICADO_DIF_BANDA_B, 0), "
        "C.NOME_TERMINAL "
        "FROM KARVO_PEC.REGISTRO_ABATE RA LEFT JOIN KARVO_PEC.REGISTRO_ABATE_DIF DIF ON RA.ID_REGISTRO_ABATE = DIF.ID_REGISTRO_ABATE "
        "LEFT JOIN KARVO_PEC.CARCACA_PESAGEM C ON C.ID_CARCACA_PESAGEM = RA.ID_CARCACA_PESAGEM "
        "WHERE RA.CODIGO_EMPRESA = $1 AND RA.DATA_ABATE = $2::date AND SUBSTR(TRIM(RA.CRACHA),1,4 ) = TRIM($3)";
    // Taken from the server, whose date the demo records are checked against, so a client in
    // another time zone does not miss them.
    const std::string today = *op.one("select current_date::text");
    struct Case
    {
        const char *badge;
        std::vector<Value> expected;
    };
    // N means no DIF row, E a DIF row whose two exit weights add up to 0, S at least one exit
    // weight. Badge 1001 is N although it is classified and has a carcass row from LINHA-01,
    // because no DIF row exists. Badges 1127 and 1133 have just half A done and differ in the
    // workstation that weighed it.
    const std::vector<Case> cases = {
        {"1001", {"100001", "N", "1", "0", "0", "LINHA-01"}},
        {"1121", {"100121", "S", "1", "1", "1", "DIF-02"}},
        {"1127", {"100127", "S", "1", "1", "0", "DIF-02"}},
        {"1133", {"100133", "S", "1", "1", "0", "DEMO-DIF"}},
        {"1136", {"100136", "E", "0", "0", "0", std::nullopt}},
        {"1139", {"100139", "N", "0", "0", "0", std::nullopt}},
    };
    for (const Case &c : cases) {
        const Result r = op.run(lookup, {"1", today, c.badge});
        ASSERT_TRUE(r.ok) << r.error;
        // Exactly one row is expected, so neither join may multiply the record.
        ASSERT_EQ(r.rows.size(), 1u) << c.badge;
        EXPECT_EQ(r.rows[0], c.expected) << c.badge;
    }
    // Company 2 has the same badges today; company 1 sees only its own.
    EXPECT_EQ(op.run(lookup, {"2", today, "1001"}).at(), Value("900001"));
}

TEST_F(PlantDatabase, DemoConfigurationLetsTheStationOpenAndRegister)
{
    // Storage addresses in sequestration chambers with room left today (else the screen closes).
    EXPECT_EQ(op.one("select count(*) from karvo_mat.endereco_almoxarifado ea "
                     "join karvo_mat.camara c on c.id_camara = ea.id_camara "
                     "where ea.ativo = 1 and c.ativo = 1 and c.tipo_camara = 'S' and ea.codigo_almoxarifado in "
                     "(select codigo_almoxarifado_producao from karvo_pcp.linha_producao where codigo_empresa = 1 and ativa = 1) "
                     "and c.capacidade - (select count(*) from karvo_pec.carcaca_pesagem cp "
                     "  join karvo_pec.lote_abate l on l.id_lote_abate = cp.id_lote_abate "
                     "  where cp.id_endereco_almoxarifado = ea.id_endereco_almoxarifado and l.data = current_date) > 0"),
              Value("7"));

    // Every species of company 1 has exactly one weight class for any total up to 1000 kg.
    EXPECT_EQ(op.one("select count(*) from karvo_pec.especie_gado e cross join (values (0.1), (179.9999), (180), (240.05), "
                     "(299.9999), (1000)) w(peso) where (select count(*) from karvo_pec.classificacao_pesagem c "
                     "where c.codigo_empresa = 1 and c.id_especie_gado = e.id_especie_gado and c.ativo = 1 "
                     "and w.peso between c.peso_inicial and c.peso_final) <> 1"),
              Value("0"));

    // The workstation's peripheral configuration: TCP scale, generic routine, DIF terminal.
    const Result scale = op.run(
        "SELECT NVL_ROTINA, COMUNICACAO, IP, IP_PORTA, TERMINAL_DIF, POSICOES_PESO, TAMANHO_STRING, NUMERO_DECIMAIS "
        "FROM (SELECT COALESCE(B.ROTINA, 'G') NVL_ROTINA, PBI.COMUNICACAO, PBI.IP, PBI.IP_PORTA, P.TERMINAL_DIF, "
        "COALESCE(PBI.POSICOES_PESO, P.POSICOES_PESO) POSICOES_PESO, COALESCE(PBI.TAMANHO_STRING, P.TAMANHO_STRING) TAMANHO_STRING, "
        "COALESCE(PBI.NUMERO_DECIMAIS, P.NUMERO_DECIMAIS) NUMERO_DECIMAIS "
        "FROM KARVO_PCP.PARAMETRO_BALANCA P LEFT JOIN KARVO_PCP.PARAMETRO_BALANCA_ITEM PBI "
        "ON P.ID_PARAMETRO_BALANCA = PBI.ID_PARAMETRO_BALANCA LEFT JOIN KARVO_PCP.BALANCA B ON PBI.ID_BALANCA = B.ID_BALANCA "
        "WHERE P.ESTACAO = $1 AND P.CODIGO_EMPRESA = $2 AND COALESCE(PBI.PADRAO, 1) = 1) T",
        {"DEMO-DIF", "1"});
    ASSERT_TRUE(scale.ok) << scale.error;
    ASSERT_EQ(scale.rows.size(), 1u);
    EXPECT_EQ(scale.rows[0], (std::vector<Value>{"G", "I", "127.0.0.1", "9101", "1", "3", "7", "1"}));

    // The traceability integration is configured, with a resource for each operation the station uses.
    EXPECT_EQ(op.one("select id_integracao_api from karvo_mat.integracao_api where nome = 'ECOTRACE'"), Value("1"));
    EXPECT_EQ(op.one("select string_agg(r.stored_procedure, ',' order by r.nome_recurso) from karvo_mat.integracao_recurso r "
                     "join karvo_mat.integracao_api a on a.id_integracao_api = r.id_integracao_api "
                     "where r.nome_recurso in ('EnviaClassificacaoAbate', 'AtualizaPesoResgate', 'ConsultaSequencial')"),
              Value("/Ecotrace/AtualizaPesoResgate,/classificacao/ConsultaSequencial,/Ecotrace/EnviaClassificacaoAbate"));

    // The operator's staff row, looked up by the login (the session runs as the application role).
    EXPECT_EQ(op.one("SELECT F.IMPRIMIR_PESAGEM_CARCACA FROM KARVO_RH.FUNCIONARIO F WHERE F.USERNAME = session_user"), Value("1"));
}

TEST_F(PlantDatabase, DemoLabelLayoutFillsEveryPlaceholderOfItsTemplate)
{
    const Result layout = op.run("select sql, layout_etiqueta, layout_etiqueta_300dpi from karvo_ven.layout_exp "
                                 "where id_layout_exp = (select id_layout_etq_abate from karvo_pec.parametros where codigo_empresa = 1) "
                                 "and novo_layout = 1 and ativo = 1");
    ASSERT_EQ(layout.rows.size(), 1u);
    // Bind the layout's parameters as the label generator does (band 2, carcass of record 121,
    // a copy).
    std::string sql = *layout.at(0, 0);
    for (const auto &[name, pos] : {std::pair<std::string, std::string>{":ID_CARCACA_PESAGEM", "$1"}, {":BANDA", "$2::bigint"},
                                    {":REIMPRESSAO", "$3::bigint"}}) {
        for (size_t at = sql.find(name); at != std::string::npos; at = sql.find(name))
            sql.replace(at, name.size(), pos);
    }
    const Result data = op.run(sql, {"200121", "2", "1"});
    ASSERT_TRUE(data.ok) << data.error;
    ASSERT_EQ(data.rows.size(), 1u);

    PGconn *raw = db.connectRaw();
    PGresult *desc = PQexecParams(raw, sql.c_str(), 3, nullptr,
                                  std::vector<const char *>{"200121", "2", "1"}.data(), nullptr, nullptr, 0);
    std::vector<std::string> columns;
    for (int i = 0; i < PQnfields(desc); ++i)
        columns.push_back(PQfname(desc, i));
    PQclear(desc);
    PQfinish(raw);

    for (int t = 1; t <= 2; ++t) {
        std::string text = *layout.at(0, t);
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string placeholder = "<<" + columns[i] + ">>";
            for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
                text.replace(at, placeholder.size(), data.at(0, int(i)).value_or(""));
        }
        EXPECT_EQ(text.find("<<"), std::string::npos) << text;
        EXPECT_NE(text.find("BANDA B"), std::string::npos) << text;
        EXPECT_NE(text.find("R0000000100121"), std::string::npos) << text;
        EXPECT_NE(text.find("^FDCÓPIA^FS"), std::string::npos) << text;
    }
}

} // namespace
